/*
 * Wraps the platform's DecodeToUtf16 and EncodeFromUtf16 for code page 936 and UTF-8, cutting each
 * input at its first zero. Utf8ToLocal and LocalToUtf8 convert between 936 and UTF-8 in two steps
 * through UTF-16.
 */
#include "net/codepage.h"

#include "net/codepage_platform.h"

namespace {

// Both directions end at the first zero, as a text does.
std::u16string Decode(std::string_view bytes, CodePage codePage) {
  return DecodeToUtf16(bytes.substr(0, bytes.find('\0')), codePage);
}

std::string Encode(std::u16string_view units, CodePage codePage) {
  // With no zero present, find gives npos and the whole view is kept, just as substr(0, npos)
  // keeps all bytes in Decode.
  size_t end = units.find(u'\0');
  if (end != std::u16string_view::npos) units = units.substr(0, end);
  return EncodeFromUtf16(units, codePage);
}

}  // namespace

std::u16string ToUtf16(const Text& text) { return Decode(text.view(), kCodePage936); }

Text FromUtf16(std::u16string_view units) { return Text(Encode(units, kCodePage936)); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return Decode(utf8, kCodePageUtf8); }

std::string Utf16ToUtf8(std::u16string_view units) { return Encode(units, kCodePageUtf8); }

Text Utf8ToLocal(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

std::string LocalToUtf8(const Text& text) { return Utf16ToUtf8(ToUtf16(text)); }
