// The saved login's files on Windows: written whole through a file beside
// them, then given the read-only attribute. Paths are UTF-8 and go to the
// wide-character calls, so a user folder named in Chinese works.
#include "account/saved_login_file.h"

#include <windows.h>

#include <algorithm>

#include "net/codepage.h"

namespace {

std::wstring WidePath(const std::string& path) {
  const std::u16string units = Utf8ToUtf16(path);
  return std::wstring(units.begin(), units.end());
}

bool WriteAll(const std::wstring& path, const Bytes& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (size_t done = 0; written && done < content.size();) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
    written = WriteFile(file, content.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  if (!CloseHandle(file)) written = false;
  return written;
}

}  // namespace

bool WriteProtectedFile(const std::string& path, const Bytes& content) {
  if (path.empty()) return false;
  const std::wstring target = WidePath(path);
  const std::wstring temporary = WidePath(path + ".new");
  // Writable first, so one left read-only by the last write (or a crash)
  // can be replaced.
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A failed write leaves the old content: the new one replaces it in one step.
  bool written = WriteAll(temporary, content) &&
                 MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!written) DeleteFileW(temporary.c_str());
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  return written;
}

bool ReadWholeFile(const std::string& path, Bytes* content) {
  if (path.empty()) return false;
  HANDLE file = CreateFileW(WidePath(path).c_str(),
                            GENERIC_READ,
                            FILE_SHARE_READ,
                            nullptr,
                            OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  Bytes read;
  char buffer[65536];
  DWORD n = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) read.append(buffer, n);
  CloseHandle(file);
  if (!ok) return false;
  *content = std::move(read);
  return true;
}
