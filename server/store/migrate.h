// Moving a site from its SQLite file to a shared PostgreSQL database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct CopiedTable {
  std::string name;
  int64_t rows = 0;  // copied
};

struct MigrationReport {
  std::vector<CopiedTable> tables;
  std::vector<std::string> skipped;  // draws left out, "issue: reason"
};

// Copies every table of the SQLite file into the PostgreSQL database at url
// in one transaction; refuses (StoreError, nothing written) a target that
// holds any row. A draw that is not sound (KeepSoundDraws) is not copied.
MigrationReport MigrateSqliteToPostgres(const std::string& from, const std::string& to);

}  // namespace qx
