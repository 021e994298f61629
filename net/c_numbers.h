// Numbers read as the "C" locale reads them, whatever the user's locale says:
// Qt switches the C library to the user's locale, where "4.2" may read as 4.
// strtoll and strtod with the "C" locale; one file per platform
// (c_numbers_posix.cpp, c_numbers_windows.cpp).
#pragma once

long long CLocaleStrtoll(const char* text);
double CLocaleStrtod(const char* text);
