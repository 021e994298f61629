// Code page conversions on MultiByteToWideChar and WideCharToMultiByte. A
// whole text converts in one call; only a text with a fault goes again
// character by character, so the faults come out as iconv's do elsewhere.
#include "net/codepage_platform.h"

#include <windows.h>

namespace {

UINT SystemCodePage(CodePage codePage) { return codePage == kCodePageUtf8 ? CP_UTF8 : 936; }

// Units of text in one strict call; false when any byte is unreadable.
bool DecodeStrict(UINT page, std::string_view text, std::u16string* out) {
  out->clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(page,
                             MB_ERR_INVALID_CHARS,
                             text.data(),
                             size,
                             reinterpret_cast<wchar_t*>(out->data()),
                             n) == n;
}

// Bytes of units in one strict call; false when a unit has no character in
// the code page.
bool EncodeStrict(UINT page, std::u16string_view units, std::string* out) {
  out->clear();
  if (units.empty()) return true;
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int size = static_cast<int>(units.size());
  BOOL usedDefault = FALSE;
  // UTF-8 takes neither a default character nor its flag; it reports a lone
  // surrogate as an error instead.
  const DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL* used = page == CP_UTF8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(page, flags, wide, size, nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return false;
  out->resize(static_cast<size_t>(n));
  return WideCharToMultiByte(page, flags, wide, size, out->data(), n, nullptr, used) == n && !usedDefault;
}

// The longest a character of the code page can be, and whether a byte can
// follow the first of a character.
size_t LongestCharacter(UINT page) { return page == CP_UTF8 ? 4 : 2; }
bool CanFollow(UINT page, unsigned char byte) {
  return page == CP_UTF8 ? (byte & 0xC0) == 0x80 : byte >= 0x40 && byte != 0x7F && byte != 0xFF;
}

// A text that ends inside a character: every byte after the first could
// still belong to it.
bool CutOffAtEnd(UINT page, std::string_view rest) {
  if (rest.size() >= LongestCharacter(page)) return false;
  const unsigned char first = static_cast<unsigned char>(rest[0]);
  if (page == CP_UTF8 ? first < 0xC2 || first > 0xF4 : first < 0x81 || first > 0xFE) return false;
  for (size_t i = 1; i < rest.size(); ++i)
    if (!CanFollow(page, static_cast<unsigned char>(rest[i]))) return false;
  return true;
}

}  // namespace

std::u16string DecodeToUtf16(std::string_view text, CodePage codePage) {
  const UINT page = SystemCodePage(codePage);
  std::u16string units;
  if (DecodeStrict(page, text, &units)) return units;
  units.clear();
  std::u16string one;
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    size_t length = 1;
    while (length <= LongestCharacter(page) && length <= rest.size() &&
           !DecodeStrict(page, rest.substr(0, length), &one))
      ++length;
    if (length <= LongestCharacter(page) && length <= rest.size()) {
      units += one;
      at += length;
      continue;
    }
    units += u'\xFFFD';
    if (CutOffAtEnd(page, rest)) break;
    ++at;
  }
  return units;
}

std::string EncodeFromUtf16(std::u16string_view units, CodePage codePage) {
  const UINT page = SystemCodePage(codePage);
  std::string bytes;
  if (EncodeStrict(page, units, &bytes)) return bytes;
  bytes.clear();
  std::string one;
  for (size_t at = 0; at < units.size();) {
    const char16_t unit = units[at];
    const bool pair =
        unit >= 0xD800 && unit < 0xDC00 && at + 1 < units.size() && units[at + 1] >= 0xDC00 && units[at + 1] < 0xE000;
    const size_t length = pair ? 2 : 1;
    bytes += EncodeStrict(page, units.substr(at, length), &one) ? one : std::string("?");
    at += length;
  }
  return bytes;
}
