#include "server/store/postgres/pg_connection.h"

#include <poll.h>

#include <chrono>

namespace qx {

int64_t PgResult::Int(int row, int col) const {
  const char* text = PQgetvalue(result_.get(), row, col);
  return text && *text ? std::stoll(text) : 0;
}

int64_t PgResult::Affected() const {
  const char* text = PQcmdTuples(result_.get());
  return text && *text ? std::stoll(text) : 0;
}

PgConnection::PgConnection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    // libpq's message names host and port, never the password.
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    PQfinish(conn_);
    conn_ = nullptr;
    throw PgError("cannot connect to the PostgreSQL database: " + message, "");
  }
  // Notices (an index that exists already, ...) are not worth a log line.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // A lock held elsewhere (an operator's session, a stuck instance) turns
  // into a refusal after this long, as SQLite's busy timeout does, instead
  // of a request that waits for as long as the lock is held.
  try {
    ExecScript("SET lock_timeout = '3s'");
  } catch (...) {
    PQfinish(conn_);  // the destructor does not run for a throwing constructor
    throw;
  }
}

PgConnection::~PgConnection() { PQfinish(conn_); }

void PgConnection::ExecScript(const char* sql) {
  PGresult* raw = PQexec(conn_, sql);
  bool ok = raw && PQresultStatus(raw) == PGRES_COMMAND_OK;
  std::string message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn_);
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlstate = state ? state : "";
  PQclear(raw);
  if (!ok) throw PgError("database: " + message, sqlstate);
}

PGresult* PgConnection::Run(const char* sql, const std::vector<const char*>& values) {
  if (values.empty()) return PQexecParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    std::string name = "qx" + std::to_string(prepared_.size());
    PGresult* made = PQprepare(conn_, name.c_str(), sql, int(values.size()), nullptr);
    bool ok = made && PQresultStatus(made) == PGRES_COMMAND_OK;
    PQclear(made);
    // A statement that does not prepare fails the same way when run, and
    // that run reports why.
    if (!ok) return PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    it = prepared_.emplace(sql, std::move(name)).first;
  }
  return PQexecPrepared(conn_, it->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
}

PgResult PgConnection::Exec(const char* sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const PgParam& p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult* raw = Run(sql, values);
  ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(raw);
  // Copied before PQclear frees the result they point into.
  const char* field = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  std::string state = field ? field : "";
  std::string message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  PQclear(raw);
  throw PgError("database: " + message, std::move(state));
}

void PgConnection::RollbackQuietly() {
  if (!Broken() && PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
}

bool PgConnection::Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

bool PgConnection::StillOpen() {
  if (Broken()) return false;
  pollfd p{PQsocket(conn_), POLLIN, 0};
  // Readable while idle means the server said goodbye (or sent a
  // notification); reading it tells which.
  if (::poll(&p, 1, 0) > 0 && (!PQconsumeInput(conn_) || Broken())) return false;
  while (PGnotify* n = PQnotifies(conn_)) PQfreemem(n);
  return true;
}

PgPool::Lease PgPool::Acquire() {
  std::unique_lock lock(mutex_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (true) {
    while (!idle_.empty()) {
      std::unique_ptr<PgConnection> conn = std::move(idle_.back());
      idle_.pop_back();
      if (conn->StillOpen()) return Lease(*this, std::move(conn));
      --open_;  // dropped; a fresh one is opened below
    }
    if (open_ < limit_) {
      ++open_;
      lock.unlock();
      try {
        return Lease(*this, std::make_unique<PgConnection>(url_));
      } catch (...) {
        lock.lock();
        --open_;
        returned_.notify_one();
        throw;
      }
    }
    if (returned_.wait_until(lock, deadline) == std::cv_status::timeout)
      throw PgError("no database connection free for 30 seconds", "");
  }
}

void PgPool::Return(std::unique_ptr<PgConnection> conn) {
  conn->RollbackQuietly();
  std::lock_guard lock(mutex_);
  if (conn->Broken())
    --open_;
  else
    idle_.push_back(std::move(conn));
  returned_.notify_one();
}

bool IsPostgresUrl(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

}  // namespace qx
