// One SQLite connection guarded by a mutex (the server's hot answers come
// from memory, so the database sees only member and money requests).
// Statements are prepared once per text; write transactions are IMMEDIATE so
// that other processes (the operator commands) take turns too.
#include "server/store/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <unordered_map>

namespace qx {

namespace {

constexpr auto kLockWait = std::chrono::seconds(3);  // for the connection, and for another process's lock

constexpr sql::Dialect kDialect{.id = "integer PRIMARY KEY",
                                .now = "(datetime('now'))",
                                .forUpdate = "",
                                .forNoKeyUpdate = "",
                                .questionMarks = true};

// Another connection holding the database is busy; a broken constraint is a
// conflict with rows written meanwhile; anything else will not pass by waiting.
StoreFailure FailureOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreFailure::kBusy;
    case SQLITE_CONSTRAINT:
      return StoreFailure::kConflict;
    default:
      return StoreFailure::kBroken;
  }
}

struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

class SqliteConnection final : public sql::Connection {
 public:
  SqliteConnection(const std::string& path, bool readOnly) {
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, int(std::chrono::milliseconds(kLockWait).count()));
    if (!readOnly) ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }
  ~SqliteConnection() override {
    for (auto& [text, statement] : prepared_) sqlite3_finalize(statement.handle);
    sqlite3_close(db_);
  }

  sql::Result Exec(std::string_view text, const std::vector<sql::Value>& params = {}) override {
    Statement& statement = Prepared(text);
    sqlite3_stmt* s = statement.handle;
    // Ready for this run whatever the last one left behind.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (size_t i = 0; i < params.size(); ++i) Bind(s, int(i + 1), params[i]);
    const int columns = sqlite3_column_count(s);
    // Read once per statement. SQLite prepares a statement again by itself
    // after a change of the schema; a count of columns that changed with it
    // (a SELECT * of a table that grew) reads them again.
    if (!statement.names || int(statement.names->size()) != columns) {
      auto names = std::make_shared<std::vector<std::string>>();
      for (int col = 0; col < columns; ++col) names->emplace_back(sqlite3_column_name(s, col));
      statement.names = std::move(names);
    }
    std::vector<sql::Value> cells;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int col = 0; col < columns; ++col) {
        switch (sqlite3_column_type(s, col)) {
          case SQLITE_NULL:
            cells.emplace_back();
            break;
          case SQLITE_INTEGER:
            cells.emplace_back(int64_t(sqlite3_column_int64(s, col)));
            break;
          default: {
            const unsigned char* p = sqlite3_column_text(s, col);
            cells.emplace_back(std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s, col))));
          }
        }
      }
    }
    if (rc != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(db_);
      sqlite3_reset(s);
      throw StoreError("database: " + message, FailureOf(rc));
    }
    const int64_t affected = sqlite3_stmt_readonly(s) ? 0 : sqlite3_changes64(db_);
    sqlite3_reset(s);  // a finished statement holds no read lock
    return sql::Result(statement.names, std::move(cells), affected);
  }

  void ExecScript(std::string_view text) override {
    const std::string expanded = sql::Expand(text, kDialect);
    char* error = nullptr;
    if (int rc = sqlite3_exec(db_, expanded.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError("database: " + message, FailureOf(rc));
    }
  }

  // A write takes the write lock at once, so two writers never both read
  // and then fail to upgrade; a snapshot starts at its first read.
  void Begin(sql::Kind kind) override { ExecScript(kind == sql::Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"); }
  void Commit() override { ExecScript("COMMIT"); }
  void RollbackQuietly() override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Write transactions hold the whole database: they take turns already.
  void TakeTurn(sql::Turn) override {}

  void InsertRows(std::string_view table, const std::vector<sql::Column>& columns,
                  const std::vector<std::vector<sql::Value>>& rows) override {
    std::string names, places;
    for (size_t i = 0; i < columns.size(); ++i) {
      names += (i ? ", " : "") + std::string(columns[i].name);
      places += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    const std::string insert = "INSERT INTO " + std::string(table) + "(" + names + ") VALUES(" + places + ")";
    for (const auto& row : rows) Exec(insert, row);
  }

  int SchemaVersion() override {
    const sql::Result r = Exec("PRAGMA user_version");
    return int(r[0].Int("user_version"));
  }
  void SetSchemaVersion(int version) override { ExecScript("PRAGMA user_version = " + std::to_string(version)); }

 private:
  struct Statement {
    sqlite3_stmt* handle;
    sql::Result::Names names;  // its columns' names, once read
  };

  Statement& Prepared(std::string_view text) {
    if (auto it = prepared_.find(text); it != prepared_.end()) return it->second;
    const std::string expanded = sql::Expand(text, kDialect);
    sqlite3_stmt* s = nullptr;
    if (int rc = sqlite3_prepare_v2(db_, expanded.c_str(), -1, &s, nullptr); rc != SQLITE_OK)
      throw StoreError("database: " + std::string(sqlite3_errmsg(db_)) + " in: " + expanded, FailureOf(rc));
    return prepared_.emplace(std::string(text), Statement{s, nullptr}).first->second;
  }

  void Bind(sqlite3_stmt* s, int at, const sql::Value& value) {
    int rc = SQLITE_OK;
    if (const int64_t* number = std::get_if<int64_t>(&value))
      rc = sqlite3_bind_int64(s, at, *number);
    else if (const std::string* text = std::get_if<std::string>(&value))
      rc = sqlite3_bind_text(s, at, text->data(), int(text->size()), SQLITE_TRANSIENT);
    else
      rc = sqlite3_bind_null(s, at);
    if (rc != SQLITE_OK) throw StoreError("database: " + std::string(sqlite3_errmsg(db_)));
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Statement, Hash, std::equal_to<>> prepared_;
};

class SqlitePool final : public sql::Pool {
 public:
  SqlitePool(const std::string& path, bool readOnly) : connection_(path, readOnly) {}

  Lease Acquire() override {
    if (!mutex_.try_lock()) {
      const auto since = std::chrono::steady_clock::now();
      const bool got = mutex_.try_lock_for(kLockWait);
      CountWait(since);
      if (!got) throw StoreError("database busy", StoreFailure::kBusy);
    }
    return Lease(*this, connection_);
  }

 protected:
  void Release(sql::Connection& connection) override {
    connection.RollbackQuietly();
    mutex_.unlock();
  }

 private:
  std::timed_mutex mutex_;
  SqliteConnection connection_;
};

}  // namespace

std::unique_ptr<sql::Pool> OpenSqlitePool(const std::string& path, bool readOnly) {
  return std::make_unique<SqlitePool>(path, readOnly);
}

}  // namespace qx
