#include "net/codepage.h"

#include "net/codepage_platform.h"

std::u16string ToUtf16(std::string_view text, CodePage codePage) {
  return DecodeToUtf16(text.substr(0, text.find('\0')), codePage);
}

Text FromUtf16(std::u16string_view units, CodePage codePage) {
  size_t end = units.find(u'\0');
  if (end != std::u16string_view::npos) units = units.substr(0, end);
  return EncodeFromUtf16(units, codePage);
}

Text Utf8ToLocal(std::string_view utf8) { return FromUtf16(ToUtf16(utf8, kCodePageUtf8), kCodePage936); }

Text LocalToUtf8(std::string_view text) { return FromUtf16(ToUtf16(text, kCodePage936), kCodePageUtf8); }
