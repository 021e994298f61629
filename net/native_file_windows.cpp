#include "net/native_file.h"

#include "net/codepage.h"

std::FILE* OpenNativeFile(const std::string& path, const char* mode) {
  if (path.empty()) return nullptr;
  const std::u16string widePath = ToUtf16(path, kCodePageUtf8);
  const std::u16string wideMode = ToUtf16(mode, kCodePageUtf8);
  return _wfopen(reinterpret_cast<const wchar_t*>(widePath.c_str()),
                 reinterpret_cast<const wchar_t*>(wideMode.c_str()));
}
