// A consistent copy of a SQLite database while servers keep writing to it.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

struct BackupResult {
  int64_t bytes = 0;
  int64_t pages = 0;
};

// Copies the SQLite database at `from` to the file `to` through SQLite's online
// backup: one read transaction, so the copy is the database as one commit left
// it, and writers go on meanwhile (WAL). The copy is written under a temporary
// name beside `to` with mode 600, made a single file (no WAL of its own),
// fsynced, then renamed over `to` and the folder fsynced: `to` is either the
// old file or the whole new copy. Throws StoreError.
BackupResult BackupSqlite(const std::string& from, const std::string& to);

}  // namespace qx
