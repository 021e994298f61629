#include "ui/native_path.h"

#include <QDir>

#include <windows.h>

// UTF-8: the file calls convert it back to wide characters, so no character
// of the path depends on the system's code page.
std::string NativePath(const QString& path) { return QDir::toNativeSeparators(path).toUtf8().toStdString(); }

void MarkHidden(const QString& path) {
  const QString native = QDir::toNativeSeparators(path);
  const auto* wide = reinterpret_cast<const wchar_t*>(native.utf16());
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(wide, attributes | FILE_ATTRIBUTE_HIDDEN);
}
