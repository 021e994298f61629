// What the tests need of the process and the file system beyond the
// standard library: environment variables and a fresh scratch folder. One
// file per platform: test_environment_posix.cpp, test_environment_windows.cpp.
#pragma once

#include <filesystem>
#include <string>

// Sets a variable of the process's environment; an empty value removes it.
void SetEnvironment(const char* name, const std::string& value);
// A new empty folder in the system's temporary folder, named after prefix.
std::filesystem::path NewScratchFolder(const char* prefix);
// The permissions std::filesystem shows for a file that only its owner may
// read and nobody may write (Windows shows its read-only attribute to all).
std::filesystem::perms OwnerReadOnly();
