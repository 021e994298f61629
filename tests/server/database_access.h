// A second connection to a test server's database, for tests that write what
// only a hand edit or an old version could.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/store/postgres/pg_connection.h"
#include "tests/support/server_process.h"

namespace qxtest {

// A second connection to the server's database, as an operator's tool has:
// the SQLite file, or the PostgreSQL database of the run on PostgreSQL.
class Database {
 public:
  explicit Database(const std::string& db) {
    if (TestDatabase::OnPostgres()) {
      pg_ = std::make_unique<qx::PgConnection>(db);
      return;
    }
    if (sqlite3_open(db.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + db);
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Database() {
    if (db_) sqlite3_close(db_);
  }
  bool postgres() const { return pg_ != nullptr; }
  // SQL of the two dialects where they differ.
  std::string Today() const {
    return pg_ ? "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD')" : "date('now')";
  }
  std::string Now() const { return pg_ ? "extract(epoch from now())::bigint" : "strftime('%s', 'now')"; }
  std::string Char(int code) const { return (pg_ ? "chr(" : "char(") + std::to_string(code) + ")"; }

  // The rows of a query, each row's columns joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    if (pg_) {
      qx::PgResult result = pg_->Exec(sql.c_str());
      for (int r = 0; r < result.Rows(); ++r) rows.push_back(result.Text(r, 0));
      return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  long long Number(const std::string& sql) { return std::stoll(Rows(sql).at(0)); }
  void Run(const std::string& sql) {
    if (pg_) {
      pg_->Exec(sql.c_str());
      return;
    }
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<qx::PgConnection> pg_;
};

}  // namespace qxtest
