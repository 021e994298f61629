// The saved login's files on a POSIX file system: private while written,
// read-only to their owner after.
#include "account/saved_login_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

bool WriteProtectedFile(const std::string& path, const Bytes& content) {
  // A writable file first, so one left read-only by the last write can be replaced.
  ::chmod(path.c_str(), 0600);
  // The new content goes to a private file that replaces the old one in one
  // step: a failed write leaves the old content, and the saved password is
  // never readable by other users of the machine, not even for a moment.
  const std::string temporary = path + ".new";
  ::chmod(temporary.c_str(), 0600);  // one left behind by a crash
  bool written = false;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    written = ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; written && done < content.size();) {
      const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        written = false;
      else
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) written = false;
  }
  if (written) written = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) std::remove(temporary.c_str());
  // Read-only for its owner alone: the files sit in the user's own folder.
  ::chmod(path.c_str(), 0400);
  return written;
}

bool ReadWholeFile(const std::string& path, Bytes* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *content = buffer.str();
  return true;
}
