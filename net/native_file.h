// Opening a file by the path the program holds in a std::string: on Windows
// that path is UTF-8 and goes to the wide-character call, so a folder named
// in Chinese opens whatever the system's code page; elsewhere it is the file
// system's own bytes. One file per platform: native_file_posix.cpp,
// native_file_windows.cpp.
#pragma once

#include <cstdio>
#include <string>

// std::fopen's modes; null when the file cannot be opened.
std::FILE* OpenNativeFile(const std::string& path, const char* mode);
