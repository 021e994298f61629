// Switches the C library's number locale to one that writes decimals with a
// comma (as Qt does for a German, French or Russian user when the
// application object is made) for the life of the object, and back after.
// scripts/setup generates de_DE.UTF-8; Active() says whether one was found
// and really prints "4,2".
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

class CommaLocale {
 public:
  CommaLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = current != nullptr ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
      char printed[16];
      std::snprintf(printed, sizeof printed, "%.1f", 4.2);
      if (std::string(printed) == "4,2") {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_NUMERIC, saved_.c_str());
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool Active() const { return !name_.empty(); }
  // For a failure message.
  static const char* Missing() { return "no comma locale: run scripts/setup (it generates de_DE.UTF-8)"; }

 private:
  std::string saved_;
  std::string name_;
};
