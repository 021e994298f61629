// The system's part of the code page conversions, one file per platform
// (codepage_posix.cpp on iconv, codepage_windows.cpp on the Windows calls),
// with one behaviour on input without zero bytes: a byte that starts no
// readable character becomes U+FFFD and reading goes on after it; a
// sequence cut off by the end of the input becomes one U+FFFD; a character
// the code page lacks (a surrogate pair is one) or a lone surrogate becomes
// "?".
#pragma once

#include <string>
#include <string_view>

#include "net/codepage.h"

std::u16string DecodeToUtf16(std::string_view text, CodePage codePage);
std::string EncodeFromUtf16(std::u16string_view units, CodePage codePage);
