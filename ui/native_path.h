// The file system's side of a path the windows hold as a QString. One file
// per platform: native_path_posix.cpp, native_path_windows.cpp.
#pragma once

#include <QString>

#include <string>

// The path in the form net/native_file.h and the saved login's file calls
// take.
std::string NativePath(const QString& path);
// Hides a file from the folder's usual listing: the hidden attribute on
// Windows; elsewhere the leading dot of the name already does.
void MarkHidden(const QString& path);
