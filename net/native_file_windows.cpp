/*
 * Converts the UTF-8 path and mode to UTF-16 and opens through _wfopen, so the active code page
 * never applies.
 */
#include "net/native_file.h"

#include "net/codepage.h"

std::FILE* OpenNativeFile(const std::string& path, const char* mode) {
  // An empty path gives null without any call.
  if (path.empty()) return nullptr;
  const std::u16string widePath = Utf8ToUtf16(path);
  const std::u16string wideMode = Utf8ToUtf16(mode);
  return _wfopen(reinterpret_cast<const wchar_t*>(widePath.c_str()),
                 reinterpret_cast<const wchar_t*>(wideMode.c_str()));
}
