// libpq underneath the PostgreSQL store and the migration: one connection
// with parameterised statements only, and a bounded pool of them. A lost
// connection is dropped, never reused; the next lease opens a fresh one.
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

#include "server/store/store.h"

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

using PgParam = std::optional<std::string>;  // nullopt is SQL NULL
inline PgParam Param(const std::string& text) { return text; }
inline PgParam Param(int64_t value) { return std::to_string(value); }
inline PgParam Param(int value) { return std::to_string(value); }

class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, PQclear) {}
  int Rows() const { return PQntuples(result_.get()); }
  bool IsNull(int row, int col) const { return PQgetisnull(result_.get(), row, col); }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(result_.get(), row, col), size_t(PQgetlength(result_.get(), row, col)));
  }
  int64_t Int(int row, int col) const;
  int64_t Affected() const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class PgConnection {
 public:
  // With replySeconds > 0, a statement the database has not answered in that
  // long (a stalled or frozen server) closes the connection and fails as
  // busy; 0 waits as long as the database takes (operator commands).
  explicit PgConnection(const std::string& url, int replySeconds = 0);  // throws StoreError
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgResult Exec(const char* sql, const std::vector<PgParam>& params = {});
  // Several statements of the program's own text, no parameters (schema).
  void ExecScript(const char* sql);
  // Ends an open transaction without reporting; used on the way out of one.
  void RollbackQuietly();
  bool Broken() const;
  // False when the server closed the connection while it sat idle (a
  // restart, an administrator): checked before a lease hands it out.
  bool StillOpen();
  // True when it was given up for a reply that did not come in time.
  bool TimedOut() const { return !lostWhy_.empty(); }

 private:
  PGresult* Run(const char* sql, const std::vector<const char*>& values);
  // The last result of a query sent (sent false: it could not be), or
  // nullptr when the connection failed or the reply did not come in time.
  PGresult* Reply(bool sent);
  // Waits, within the reply time, until a whole result can be read.
  bool AwaitResult(std::chrono::steady_clock::time_point deadline);

  PGconn* conn_ = nullptr;
  const int replySeconds_;
  std::string lostWhy_;  // why the connection was given up, when it was
  // Statements with parameters are prepared once per connection: parsing
  // and planning would otherwise cost the database more than running them.
  std::unordered_map<std::string, std::string> prepared_;  // text -> name
};

// Up to `limit` connections, opened on demand; a caller beyond the limit
// waits for one to come back.
class PgPool {
 public:
  PgPool(std::string url, int limit) : url_(std::move(url)), limit_(limit < 1 ? 1 : limit) {}
  // From now on, connections bound their replies (the idle ones are closed
  // and opened anew). Set after the schema is migrated, which may take long.
  void BoundReplies(int seconds);

  class Lease {
   public:
    Lease(PgPool& pool, std::unique_ptr<PgConnection> conn) : pool_(&pool), conn_(std::move(conn)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease() {
      if (conn_) pool_->Return(std::move(conn_));
    }
    PgConnection* operator->() { return conn_.get(); }
    PgConnection& operator*() { return *conn_; }

   private:
    PgPool* pool_;
    std::unique_ptr<PgConnection> conn_;
  };

  Lease Acquire();

 private:
  void Return(std::unique_ptr<PgConnection> conn);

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
