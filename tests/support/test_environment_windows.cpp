/*
 * Windows forms of the test helpers: each variable is set in both environment copies, and a
 * scratch folder is named from the process id and the tick count, retried until a name is free. A
 * read-only file shows read permission for owner, group and others.
 */
#include "tests/support/test_environment.h"

#include <stdlib.h>
#include <windows.h>

#include <stdexcept>

void SetEnvironment(const char* name, const std::string& value) {
  // The C runtime's copy (getenv) and the system's (what Qt reads) both.
  _putenv_s(name, value.c_str());
  // A null value removes the variable from the system copy, so an empty value unsets it there.
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

std::filesystem::path NewScratchFolder(const char* prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory fails when the name already exists, so each attempt adds its count to the
  // tick to try a new name; after 1000 misses it throws.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path folder =
        base / (prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount() + attempt));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  throw std::runtime_error("no scratch folder");
}

std::filesystem::perms OwnerReadOnly() {
  using std::filesystem::perms;
  return perms::owner_read | perms::group_read | perms::others_read;
}
