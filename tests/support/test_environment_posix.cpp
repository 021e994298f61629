/*
 * POSIX forms of the test helpers: setenv and unsetenv change the process environment, mkdtemp
 * makes the scratch folder, and a read-only file shows owner_read alone.
 */
#include "tests/support/test_environment.h"

#include <stdlib.h>

#include <stdexcept>

void SetEnvironment(const char* name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
}

std::filesystem::path NewScratchFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  // mkdtemp replaces the trailing six X characters in place, so pattern then holds the created
  // folder's path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::filesystem::perms OwnerReadOnly() { return std::filesystem::perms::owner_read; }
