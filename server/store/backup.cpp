// SQLite's online backup into a private temporary file, renamed into place
// once it is whole and on disk.
#include "server/store/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "server/store/store.h"

namespace qx {

namespace {

// Another process's write turn is waited for this long per step.
constexpr int kBusyMilliseconds = 10000;

struct Db {
  sqlite3* handle = nullptr;
  ~Db() { sqlite3_close_v2(handle); }
};

std::string Failed(const std::string& what, sqlite3* db) {
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

void SyncPath(const std::string& path, int flags, const std::string& what) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw StoreError("cannot open " + what + " " + path + ": " + std::strerror(errno));
  int rc = ::fsync(fd);
  int error = errno;
  ::close(fd);
  if (rc != 0) throw StoreError("cannot write " + what + " " + path + " to disk: " + std::strerror(error));
}

}  // namespace

BackupResult BackupSqlite(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_regular_file(from, error)) throw StoreError("no SQLite database file " + from);
  const fs::path target = fs::absolute(to);
  const fs::path folder = target.parent_path();
  if (!fs::is_directory(folder, error)) throw StoreError("no folder " + folder.string() + " for the backup");
  // A copy renamed over the database itself would cut a running server off
  // from the file it writes.
  if (fs::exists(target, error) && fs::equivalent(from, target, error))
    throw StoreError("the backup would replace the database itself: " + target.string());
  const std::string temporary = (folder / ("." + target.filename().string() + ".part")).string();

  Db source;
  if (sqlite3_open_v2(from.c_str(), &source.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    throw StoreError(Failed("cannot open " + from, source.handle));
  sqlite3_busy_timeout(source.handle, kBusyMilliseconds);

  // A part left by a backup that died is ours to replace; the new one is
  // made private before a byte of the ledger is in it.
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw StoreError("cannot create " + temporary + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // whatever the umask
  ::close(fd);
  struct Cleanup {
    const std::string& path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) ::unlink(path.c_str());
    }
  } cleanup{temporary};

  BackupResult result;
  {
    Db copy;
    if (sqlite3_open_v2(temporary.c_str(), &copy.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      throw StoreError(Failed("cannot open " + temporary, copy.handle));
    sqlite3_backup* backup = sqlite3_backup_init(copy.handle, "main", source.handle, "main");
    if (!backup) throw StoreError(Failed("cannot start the backup", copy.handle));
    // All pages in one step: one read transaction on the source, so the copy
    // is one consistent state however the writers go on.
    int rc = sqlite3_backup_step(backup, -1);
    result.pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      throw StoreError(std::string("the backup failed: ") + sqlite3_errstr(rc),
                       rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? StoreFailure::kBusy : StoreFailure::kBroken);
    }
    // The copy carries the source's WAL mark; one file is what an operator
    // moves around and restores.
    char* message = nullptr;
    if (sqlite3_exec(copy.handle, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "";
      sqlite3_free(message);
      throw StoreError("cannot finish the backup: " + text);
    }
  }
  SyncPath(temporary, O_RDONLY, "the backup");
  result.bytes = int64_t(fs::file_size(temporary, error));
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    throw StoreError("cannot rename the backup to " + target.string() + ": " + std::strerror(errno));
  cleanup.keep = true;
  SyncPath(folder.string(), O_RDONLY | O_DIRECTORY, "the folder");
  return result;
}

}  // namespace qx
