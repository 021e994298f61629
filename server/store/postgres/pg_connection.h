// libpq underneath the PostgreSQL store and the migration: one connection
// with parameterised statements only, and a bounded pool of them. A lost
// connection is dropped, never reused; the next lease opens a fresh one.
#pragma once

#include <libpq-fe.h>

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
  explicit PgConnection(const std::string& url);  // throws StoreError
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

 private:
  PGresult* Run(const char* sql, const std::vector<const char*>& values);

  PGconn* conn_ = nullptr;
  // Statements with parameters are prepared once per connection: parsing
  // and planning would otherwise cost the database more than running them.
  std::unordered_map<std::string, std::string> prepared_;  // text -> name
};

// Up to `limit` connections, opened on demand; a caller beyond the limit
// waits for one to come back.
class PgPool {
 public:
  PgPool(std::string url, int limit) : url_(std::move(url)), limit_(limit < 1 ? 1 : limit) {}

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
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  int open_ = 0;
};

// postgresql://... or postgres://...: a PostgreSQL database, else a path.
bool IsPostgresUrl(const std::string& db);

}  // namespace qx
