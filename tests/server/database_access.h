// A second connection to a test server's database, for tests that write what
// only a hand edit or an old version could.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/store/postgres/pg_connection.h"
#include "server/store/sqlite/sqlite_connection.h"
#include "tests/support/server_process.h"

namespace qxtest {

// A second connection to the server's database, as an operator's tool has:
// the SQLite file, or the PostgreSQL database of the run on PostgreSQL.
class Database {
 public:
  explicit Database(const std::string& db)
      : postgres_(qx::IsPostgresUrl(db)),
        pool_(postgres_ ? std::unique_ptr<qx::sql::Pool>(std::make_unique<qx::PgPool>(db, 1))
                        : qx::OpenSqlitePool(db)) {}
  bool postgres() const { return postgres_; }
  // SQL of the two dialects where they differ.
  std::string Today() const { return postgres_ ? "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD')" : "date('now')"; }
  std::string Now() const { return postgres_ ? "extract(epoch from now())::bigint" : "strftime('%s', 'now')"; }
  std::string Char(int code) const { return (postgres_ ? "chr(" : "char(") + std::to_string(code) + ")"; }

  qx::sql::Result Query(const std::string& sql) { return pool_->Acquire()->Exec(sql); }
  // The rows of a query, each row's columns joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    const qx::sql::Result result = Query(sql);
    std::vector<std::string> rows;
    const std::vector<qx::sql::Field> fields = result.Fields();
    for (const qx::sql::Row row : result) {
      std::string line;
      for (size_t c = 0; c < fields.size(); ++c) line += (c ? "|" : "") + row.String(fields[c]);
      rows.push_back(line);
    }
    return rows;
  }
  long long Number(const std::string& sql) { return std::stoll(Rows(sql).at(0)); }
  void Run(const std::string& sql) { pool_->Acquire()->ExecScript(sql); }

 private:
  bool postgres_;
  std::unique_ptr<qx::sql::Pool> pool_;
};

}  // namespace qxtest
