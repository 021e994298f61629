// Code page conversions on iconv (glibc's GBK is code page 936).
#include "net/codepage_platform.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

namespace {

// A UTF-16LE surrogate pair stands for one character and is skipped whole.
bool IsSurrogatePair(const char* in, size_t left) {
  if (left < 4) return false;
  unsigned high = static_cast<unsigned char>(in[0]) | static_cast<unsigned char>(in[1]) << 8;
  unsigned low = static_cast<unsigned char>(in[2]) | static_cast<unsigned char>(in[3]) << 8;
  return high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000;
}

// One conversion descriptor per thread and direction: iconv_open is costly
// and a descriptor must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of input; a sequence that cannot be read or written is
  // replaced by substitute and conversion goes on after one input unit.
  std::string Run(std::string_view input, size_t unit, std::string_view substitute) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t written = 0;
    while (inLeft > 0) {
      char* outPtr = out.data() + written;
      size_t outLeft = out.size() - written;
      size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      written = out.size() - outLeft;
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
      } else {
        // EILSEQ (unreadable or unwritable) or EINVAL (a sequence cut off by
        // the end of the input, which ends the conversion).
        if (out.size() - written < substitute.size()) out.resize(out.size() * 2);
        std::memcpy(out.data() + written, substitute.data(), substitute.size());
        written += substitute.size();
        if (errno == EINVAL) break;
        size_t skip = std::min(unit == 2 && IsSurrogatePair(in, inLeft) ? 4 : unit, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    out.resize(written);
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& ToUtf16Converter(CodePage codePage) {
  thread_local Converter fromGbk("UTF-16LE", "GBK");
  thread_local Converter fromUtf8("UTF-16LE", "UTF-8");
  return codePage == kCodePageUtf8 ? fromUtf8 : fromGbk;
}

Converter& FromUtf16Converter(CodePage codePage) {
  thread_local Converter toGbk("GBK", "UTF-16LE");
  thread_local Converter toUtf8("UTF-8", "UTF-16LE");
  return codePage == kCodePageUtf8 ? toUtf8 : toGbk;
}

}  // namespace

std::u16string DecodeToUtf16(std::string_view text, CodePage codePage) {
  static const char kReplacement[2] = {'\xFD', '\xFF'};  // U+FFFD, little-endian
  std::string bytes = ToUtf16Converter(codePage).Run(text, 1, std::string_view(kReplacement, 2));
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

std::string EncodeFromUtf16(std::u16string_view units, CodePage codePage) {
  std::string_view bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  return FromUtf16Converter(codePage).Run(bytes, 2, "?");
}
