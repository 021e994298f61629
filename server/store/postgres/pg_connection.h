// PostgreSQL under the SQL layer: a libpq connection with parameterised
// statements only, and a bounded pool of them. A lost connection is dropped,
// never reused; the next lease opens a fresh one.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/sql/sql.h"

namespace qx {

// A failed statement; sqlstate is PostgreSQL's error code ("23505", ...),
// empty when the connection itself failed.
struct PgError : StoreError {
  PgError(const std::string& message, std::string state)
      : StoreError(message, FailureOf(state)), sqlstate(std::move(state)) {}
  bool Retryable() const { return sqlstate == "40001" || sqlstate == "40P01"; }
  std::string sqlstate;

  // No state (the connection failed), a lost or refused connection (class
  // 08, 57P01..57P03), a lock not had in time (55P03) and a server short of
  // resources (53) are busy: a later request may pass. Serialisation
  // failures, deadlocks and broken constraints (class 23) are conflicts.
  // The rest is broken.
  static StoreFailure FailureOf(const std::string& state) {
    if (state.empty() || state.starts_with("08") || state.starts_with("53") || state.starts_with("57P") ||
        state == "55P03")
      return StoreFailure::kBusy;
    if (state == "40001" || state == "40P01" || state.starts_with("23")) return StoreFailure::kConflict;
    return StoreFailure::kBroken;
  }
};

class PgConnection final : public sql::Connection {
 public:
  // With replySeconds > 0, a statement the database has not answered in that
  // long (a stalled or frozen server) closes the connection and fails as
  // busy; 0 waits as long as the database takes (operator commands).
  explicit PgConnection(const std::string& url, int replySeconds = 0);  // throws StoreError
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  sql::Result Exec(std::string_view sql, const std::vector<sql::Value>& params = {}) override;
  void ExecScript(std::string_view sql) override;
  void Begin(sql::Kind kind) override;
  void Commit() override { ExecScript("COMMIT"); }
  void RollbackQuietly() override;
  bool Retryable(const StoreError& e) const override {
    const auto* pg = dynamic_cast<const PgError*>(&e);
    return pg && pg->Retryable();
  }
  void TakeTurn(sql::Turn turn) override;
  void InsertRows(std::string_view table, const std::vector<sql::Column>& columns,
                  const std::vector<std::vector<sql::Value>>& rows) override;
  int SchemaVersion() override;
  void SetSchemaVersion(int version) override;

  bool Broken() const;
  // False when the server closed the connection while it sat idle (a
  // restart, an administrator): checked before a lease hands it out.
  bool StillOpen();
  // True when it was given up for a reply that did not come in time.
  bool TimedOut() const { return !lostWhy_.empty(); }

 private:
  PGresult* Run(const std::string& sql, const std::vector<const char*>& values);
  // The last result of a query sent (sent false: it could not be), or
  // nullptr when the connection failed or the reply did not come in time.
  PGresult* Reply(bool sent);
  // Waits, within the reply time, until a whole result can be read.
  bool AwaitResult(std::chrono::steady_clock::time_point deadline);
  // Throws the failure of raw (nullptr: of the connection) and frees it.
  [[noreturn]] void Fail(PGresult* raw);

  PGconn* conn_ = nullptr;
  const int replySeconds_;
  std::string lostWhy_;  // why the connection was given up, when it was
  // Statements with parameters are prepared once per connection: parsing
  // and planning would otherwise cost the database more than running them.
  struct Prepared {
    std::string text, name;  // the statement as PostgreSQL reads it, and its name
  };
  std::unordered_map<std::string, Prepared> prepared_;  // keyed by the text as written
};

// Up to `limit` connections, opened on demand; a caller beyond the limit
// waits for one to come back.
class PgPool final : public sql::Pool {
 public:
  PgPool(std::string url, int limit) : url_(std::move(url)), limit_(limit < 1 ? 1 : limit) {}
  ~PgPool() override = default;
  // From now on, connections bound their replies (the idle ones are closed
  // and opened anew). Set after the schema is migrated, which may take long.
  void BoundReplies(int seconds);

  Lease Acquire() override;

 protected:
  void Release(sql::Connection& connection) override;

 private:
  std::string url_;
  int limit_;
  // Bounds each statement (see PgConnection) and the wait for a free
  // connection; 0: statements wait as long as they take, a free connection
  // 30 seconds.
  int replySeconds_ = 0;
  // When a reply last did not come in time: for a moment after, callers are
  // refused at once instead of each waiting out a stalled database.
  std::optional<std::chrono::steady_clock::time_point> stalledAt_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  int open_ = 0;
};

// postgresql://... or postgres://...: a PostgreSQL database, else a path.
bool IsPostgresUrl(const std::string& db);

}  // namespace qx
