#include "net/c_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstring>

namespace {

_locale_t CLocale() {
  static const _locale_t c = _create_locale(LC_ALL, "C");
  return c;
}

}  // namespace

long long CLocaleStrtoll(const char* text) { return _strtoi64_l(text, nullptr, 10, CLocale()); }

// msvcrt's strtod reads no hexadecimal numbers ("0x1p3"), which the C
// standard's and glibc's do: from_chars reads both forms, in no locale at
// all, once the white space, the one sign and the "0x" that it does not take
// are read here.
double CLocaleStrtod(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '+' || *p == '-') return 0;  // a second sign: no number
  const char* end = p + std::strlen(p);
  double value = 0;
  std::from_chars_result read{};
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '-' && p[2] != '+') {
    read = std::from_chars(p + 2, end, value, std::chars_format::hex);
  } else {
    read = std::from_chars(p, end, value);
  }
  // Too large or too small for a double: strtod's answer (HUGE_VAL, or what
  // is left of the tiny number).
  if (read.ec == std::errc::result_out_of_range) return _strtod_l(text, nullptr, CLocale());
  // "0x" without a digit after it is the 0 before the x.
  if (read.ec != std::errc()) value = 0;
  return negative ? -value : value;
}
