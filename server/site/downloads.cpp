/*
 * Serves a folder of downloads by bare file name. A name must pass IsPlainName, is opened without
 * following links, and is checked by fstat on the open descriptor. Its bytes are cached per name,
 * keyed on size and nanosecond modification time under one mutex. List enumerates the folder with
 * lstat, then reads each file through Read so its SHA-256 is of the cached bytes, and stores the
 * hash beside them. ReadRange turns a single-range Range header into a part of a file.
 */
#include "server/site/downloads.h"

#include <charconv>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::site {

namespace fs = std::filesystem;

namespace {

// 512 MiB (536,870,912 bytes); larger files fail IsServable, which also bounds the buffer ReadAll
// allocates.
constexpr uintmax_t kLargestFile = 512ull << 20;

std::string UtcMinute(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &tm);
  return buffer;
}

// Only a file that lives in the folder is served: a symlink (refused by
// O_NOFOLLOW and lstat) or a hard link (a second name, which may be a file from
// anywhere on the same disk) is not.
bool IsServable(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && uintmax_t(st.st_size) <= kLargestFile;
}

// Closes the descriptor on every return path of Read.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAll(int fd, uintmax_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    // Interrupted reads are retried; end of file or any other error stops the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // A file cut short while it was read is served as read.
  out.resize(done);
  return true;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace

// The enum's order Windows, Debian, Other is also List's sort order.
DownloadSystem SystemOf(std::string_view name) {
  if (EndsWith(name, ".exe") || EndsWith(name, ".zip")) return DownloadSystem::kWindows;
  if (EndsWith(name, ".deb")) return DownloadSystem::kDebian;
  return DownloadSystem::kOther;
}

DownloadsFolder::DownloadsFolder(std::string folder) : folder_(std::move(folder)) {}

bool DownloadsFolder::IsPlainName(std::string_view name) {
  // With no "/" allowed a name cannot leave the folder, and a leading "." rules out ".", ".." and
  // hidden files.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

const char* DownloadsFolder::ContentType(std::string_view name) {
  struct Type {
    const char* ending;
    const char* type;
  };
  static const Type kTypes[] = {
      {".deb", "application/vnd.debian.binary-package"},
      {".zip", "application/zip"},
      {".exe", "application/vnd.microsoft.portable-executable"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".sha256", "text/plain; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
  };
  // The first matching ending wins; an unknown ending is served as octet-stream.
  for (const Type& type : kTypes)
    if (EndsWith(name, type.ending)) return type.type;
  return "application/octet-stream";
}

std::shared_ptr<const std::string> DownloadsFolder::Read(std::string_view name) {
  if (!IsPlainName(name) || folder_.empty()) return nullptr;
  const std::string path = (fs::path(folder_) / std::string(name)).string();
  // The checks are made on the opened file, so a name swapped for a link
  // between a check and the read is still refused.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !IsServable(st)) return nullptr;
  const uintmax_t size = uintmax_t(st.st_size);
  // Nanoseconds, so two writes within the same second still change the key.
  const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  // The lock is held through the read, so reads of any files happen one at a time.
  std::lock_guard lock(mutex_);
  auto& cached = cache_[std::string(name)];
  if (cached.bytes && cached.size == size && cached.modified == modified) return cached.bytes;
  std::string content;
  ReadAll(file.get(), size, content);
  // A file replaced while it was read is served as read; the next request
  // sees the new time and reads it again.
  cached = {size, modified, std::make_shared<const std::string>(std::move(content)), {}};
  return cached.bytes;
}

std::vector<DownloadFile> DownloadsFolder::List() {
  std::vector<DownloadFile> files;
  std::error_code ec;
  if (folder_.empty() || !fs::is_directory(folder_, ec)) return files;
  // An error stops the listing, keeping the files already found.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    struct stat st {};
    // lstat reports a symlink as a link, not a regular file, so it is skipped here as Read would
    // refuse it.
    if (!IsPlainName(name) || ::lstat(it->path().c_str(), &st) != 0 || !IsServable(st)) continue;
    files.push_back({name, uintmax_t(st.st_size), UtcMinute(st.st_mtim.tv_sec), {}});
  }
  // The hash is of the bytes Read serves, so it always matches a download;
  // it is made once per version of a file, like the bytes themselves.
  for (DownloadFile& file : files) {
    std::shared_ptr<const std::string> bytes = Read(file.name);
    if (!bytes) continue;
    std::lock_guard lock(mutex_);
    Cached& cached = cache_[file.name];
    if (cached.bytes == bytes && cached.sha256.empty()) cached.sha256 = Sha256Hex(*bytes);
    // If a newer version reached the cache between Read and the lock, the hash is made from the
    // bytes in hand and not stored.
    file.sha256 = cached.bytes == bytes ? cached.sha256 : Sha256Hex(*bytes);
    // Taken from the bytes served, since the file may have changed after lstat.
    file.size = bytes->size();
  }
  std::erase_if(files, [](const DownloadFile& file) { return file.sha256.empty(); });
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::pair(SystemOf(a.name), a.name) < std::pair(SystemOf(b.name), b.name);
  });
  return files;
}

// Examples for a 1000-byte file: "bytes=0-499" is from 0 count 500, "bytes=900-" from 900 count
// 100, "bytes=-200" from 800 count 200, "bytes=-5000" from 0 count 1000, "bytes=1000-"
// unsatisfiable, and "bytes=500-10" the whole file.
ByteRange ReadRange(std::string_view header, size_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return {};
  const std::string_view spec = header.substr(kUnit.size());
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  auto number = [](std::string_view digits, size_t& value) {
    // Numbers longer than 18 digits are refused before parsing, and any trailing non-digit fails
    // the end check.
    if (digits.empty() || digits.size() > 18) return false;
    auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return failed == std::errc() && end == digits.data() + digits.size();
  };
  size_t first = 0, last = 0;
  if (dash == 0) {  // the last N bytes
    size_t suffix = 0;
    if (!number(spec.substr(1), suffix)) return {};
    if (suffix == 0 || size == 0) return {ByteRange::kUnsatisfiable, 0, 0};
    suffix = std::min(suffix, size);
    return {ByteRange::kPart, size - suffix, suffix};
  }
  if (!number(spec.substr(0, dash), first)) return {};
  if (dash + 1 == spec.size()) {
    // For an empty file last is 0, and the check below then finds first >= 0 unsatisfiable.
    last = size == 0 ? 0 : size - 1;
  } else if (!number(spec.substr(dash + 1), last) || last < first) {
    return {};
  }
  if (first >= size) return {ByteRange::kUnsatisfiable, 0, 0};
  last = std::min(last, size - 1);
  return {ByteRange::kPart, first, last - first + 1};
}

}  // namespace qx::site
