// The downloads folder served under /soft/<code>/: plain file names only, so a
// request can never name a path outside the folder.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::site {

struct DownloadFile {
  std::string name;
  uintmax_t size = 0;
  std::string modified;  // "2026-12-13 00:42" UTC
  std::string sha256;    // 64 lowercase hex digits of the bytes served
};

// Which system a download is for, by its name: the installer and zip are the
// Windows client, a .deb the Debian one.
enum class DownloadSystem { kWindows, kDebian, kOther };
DownloadSystem SystemOf(std::string_view name);

// What a Range header asks of a file of `size` bytes. One range of bytes
// ("bytes=A-B", "bytes=A-", "bytes=-N") is served as a part; no header, or
// one this server serves whole (several ranges, another unit, a malformed
// one), the whole file; a range that starts past the end, nothing (416).
struct ByteRange {
  enum Kind { kWhole, kPart, kUnsatisfiable } kind = kWhole;
  size_t from = 0;
  size_t count = 0;
};
ByteRange ReadRange(std::string_view header, size_t size);

class DownloadsFolder {
 public:
  explicit DownloadsFolder(std::string folder);

  // Letters, digits, ".", "_" and "-", not starting with "."; at most 128 bytes.
  static bool IsPlainName(std::string_view name);
  static const char* ContentType(std::string_view name);

  // The bytes of a regular file of the folder (not a symlink, not a hard
  // link), or nullptr. Kept in memory until the file's size or time changes.
  std::shared_ptr<const std::string> Read(std::string_view name);
  // The files Read serves with their SHA-256: Windows first, then Debian,
  // then the rest, each by name.
  std::vector<DownloadFile> List();
  const std::string& folder() const { return folder_; }

 private:
  struct Cached {
    uintmax_t size = 0;
    int64_t modified = 0;  // nanoseconds
    std::shared_ptr<const std::string> bytes;
    std::string sha256;  // of bytes, made when the folder is first listed
  };
  std::string folder_;
  std::mutex mutex_;
  std::unordered_map<std::string, Cached> cache_;
};

}  // namespace qx::site
