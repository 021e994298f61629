#include "server/site/downloads.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx::site {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kLargestFile = 512ull << 20;

int64_t ModifiedSeconds(const fs::file_time_type& time) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(time).time_since_epoch())
      .count();
}

std::string UtcMinute(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &tm);
  return buffer;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

DownloadsFolder::DownloadsFolder(std::string folder) : folder_(std::move(folder)) {}

bool DownloadsFolder::IsPlainName(std::string_view name) {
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
  for (const Type& type : kTypes)
    if (EndsWith(name, type.ending)) return type.type;
  return "application/octet-stream";
}

std::shared_ptr<const std::string> DownloadsFolder::Read(std::string_view name) {
  if (!IsPlainName(name) || folder_.empty()) return nullptr;
  const fs::path path = fs::path(folder_) / std::string(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return nullptr;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kLargestFile) return nullptr;
  const int64_t modified = ModifiedSeconds(fs::last_write_time(path, ec));
  if (ec) return nullptr;
  std::lock_guard lock(mutex_);
  auto& cached = cache_[std::string(name)];
  if (cached.bytes && cached.size == size && cached.modified == modified) return cached.bytes;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  if (!file.good() && !file.eof()) return nullptr;
  // A file replaced while it was read is served as read; the next request
  // sees the new time and reads it again.
  cached = {size, modified, std::make_shared<const std::string>(std::move(content).str())};
  return cached.bytes;
}

std::vector<DownloadFile> DownloadsFolder::List() const {
  std::vector<DownloadFile> files;
  std::error_code ec;
  if (folder_.empty() || !fs::is_directory(folder_, ec)) return files;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code fileError;
    if (!IsPlainName(name) || !it->is_regular_file(fileError)) continue;
    uintmax_t size = it->file_size(fileError);
    auto time = it->last_write_time(fileError);
    if (fileError) continue;
    files.push_back({name, size, UtcMinute(ModifiedSeconds(time))});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return files;
}

}  // namespace qx::site
