// Code page conversions on any bytes: no zero byte comes out, output is whole
// characters, and text that came out of a conversion converts back unchanged.
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (n == 0 || i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string bytes = fuzz::BytesOf(data, size);

  // An answer of the server, whatever it holds.
  const Text local = Utf8ToLocal(bytes);
  FUZZ_CHECK(local.bytes().find('\0') == std::string::npos);
  FUZZ_CHECK(fuzz::WholeCharacters(local));
  FUZZ_CHECK(Utf8ToLocal(LocalToUtf8(local)) == local);
  FUZZ_CHECK(FromUtf16(ToUtf16(local)) == local);

  // A member text, whatever it holds.
  const std::string utf8 = LocalToUtf8(TextFromBytes(bytes));
  FUZZ_CHECK(utf8.find('\0') == std::string::npos);
  FUZZ_CHECK(ValidUtf8(utf8));
  const Text back = Utf8ToLocal(utf8);
  FUZZ_CHECK(LocalToUtf8(Utf8ToLocal(LocalToUtf8(back))) == LocalToUtf8(back));

  // UTF-16 both ways.
  const std::u16string units = Utf8ToUtf16(bytes);
  FUZZ_CHECK(units.find(u'\0') == std::u16string::npos);
  const std::string again = Utf16ToUtf8(units);
  FUZZ_CHECK(ValidUtf8(again));
  FUZZ_CHECK(Utf16ToUtf8(Utf8ToUtf16(again)) == again);
  std::u16string raw(size / 2, u'\0');
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  FUZZ_CHECK(fuzz::WholeCharacters(FromUtf16(raw)));
  FUZZ_CHECK(ValidUtf8(Utf16ToUtf8(raw)));
  return 0;
}
