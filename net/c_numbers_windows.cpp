#include "net/c_numbers.h"

#include <locale.h>
#include <stdlib.h>

namespace {

_locale_t CLocale() {
  static const _locale_t c = _create_locale(LC_ALL, "C");
  return c;
}

}  // namespace

long long CLocaleStrtoll(const char* text) { return _strtoi64_l(text, nullptr, 10, CLocale()); }

double CLocaleStrtod(const char* text) { return _strtod_l(text, nullptr, CLocale()); }
