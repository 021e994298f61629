/*
 * Calls strtoll_l (base 10) and strtod_l with one "C" locale, created on first use and never
 * freed.
 */
#include "net/c_numbers.h"

#include <cstdlib>

#include <locale.h>

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

long long CLocaleStrtoll(const char* text) { return strtoll_l(text, nullptr, 10, CLocale()); }

double CLocaleStrtod(const char* text) { return strtod_l(text, nullptr, CLocale()); }
