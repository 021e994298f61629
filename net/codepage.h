// Conversions between code page 936, UTF-8 and UTF-16 on the system's
// converters (codepage_platform.h). Output is complete for well-formed input
// of any length; malformed input and characters that code page 936 lacks
// become a substitute character.
#pragma once

#include <string>
#include <string_view>

#include "net/text.h"

enum CodePage : int { kCodePage936 = 936, kCodePageUtf8 = 65001 };

// Code page 936 text <-> UTF-16 (the units of Qt's strings and of the
// system's wide-character calls).
std::u16string ToUtf16(const Text& text);
Text FromUtf16(std::u16string_view units);
// UTF-8 bytes <-> UTF-16.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 answer of the server -> code page 936 text.
Text Utf8ToLocal(std::string_view utf8);
// Code page 936 text -> its UTF-8 bytes.
std::string LocalToUtf8(const Text& text);

// A literal of the (UTF-8) source as code page 936 text: Local("双色球").
inline Text Local(std::string_view utf8Literal) { return Utf8ToLocal(utf8Literal); }
