#include "server/store/postgres/pg_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qx {

namespace {
constexpr auto kStallPause = std::chrono::seconds(2);
}  // namespace

int64_t PgResult::Int(int row, int col) const {
  const char* text = PQgetvalue(result_.get(), row, col);
  return text && *text ? std::stoll(text) : 0;
}

int64_t PgResult::Affected() const {
  const char* text = PQcmdTuples(result_.get());
  return text && *text ? std::stoll(text) : 0;
}

PgConnection::PgConnection(const std::string& url, int replySeconds) : replySeconds_(replySeconds) {
  // A server that accepts but never answers fails the connection after 5
  // seconds (the reply time where that is bounded); keep-alives find a peer that vanished. The url's own values
  // come last and win.
  const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "dbname", nullptr};
  const std::string connectSeconds = std::to_string(replySeconds > 0 ? std::max(2, replySeconds) : 5);
  const char* values[] = {connectSeconds.c_str(), "1", "30", "10", "3", url.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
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
  // A transaction left open by a stuck client does not hold its locks for
  // long either, and where replies are bounded the database gives up on a
  // statement too.
  try {
    ExecScript("SET lock_timeout = '3s'; SET idle_in_transaction_session_timeout = '60s'");
    if (replySeconds_ > 0)
      ExecScript(("SET statement_timeout = '" + std::to_string(replySeconds_) + "s'").c_str());
  } catch (...) {
    PQfinish(conn_);  // the destructor does not run for a throwing constructor
    throw;
  }
}

PgConnection::~PgConnection() { PQfinish(conn_); }

void PgConnection::ExecScript(const char* sql) {
  PGresult* raw = Reply(conn_ && PQsendQuery(conn_, sql));
  bool ok = raw && PQresultStatus(raw) == PGRES_COMMAND_OK;
  std::string message = raw ? PQresultErrorMessage(raw) : lostWhy_.empty() ? PQerrorMessage(conn_) : lostWhy_;
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlstate = state ? state : "";
  PQclear(raw);
  if (!ok) throw PgError("database: " + message, sqlstate);
}

bool PgConnection::AwaitResult(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const int unsent = PQflush(conn_);
    if (unsent < 0) return false;
    if (unsent == 0 && !PQisBusy(conn_)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{PQsocket(conn_), short(POLLIN | (unsent ? POLLOUT : 0)), 0};
    const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 60000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn_)) return false;
  }
  // The database may be frozen: the connection is given up, not cancelled
  // (a cancel request would wait on the same server).
  lostWhy_ = "the database did not answer within " + std::to_string(replySeconds_) + " seconds";
  PQfinish(conn_);
  conn_ = nullptr;
  return false;
}

PGresult* PgConnection::Reply(bool sent) {
  if (!sent) return nullptr;
  const auto deadline = replySeconds_ > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(replySeconds_)
                                          : std::chrono::steady_clock::time_point::max();
  // Several statements of a script give several results: the last one
  // tells, as PQexec's does.
  PGresult* last = nullptr;
  while (AwaitResult(deadline)) {
    PGresult* next = PQgetResult(conn_);
    if (!next) return last;
    PQclear(last);
    last = next;
  }
  PQclear(last);
  return nullptr;
}

PGresult* PgConnection::Run(const char* sql, const std::vector<const char*>& values) {
  if (!conn_) return nullptr;
  if (values.empty()) return Reply(PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    std::string name = "qx" + std::to_string(prepared_.size());
    PGresult* made = Reply(PQsendPrepare(conn_, name.c_str(), sql, int(values.size()), nullptr));
    bool ok = made && PQresultStatus(made) == PGRES_COMMAND_OK;
    PQclear(made);
    if (!conn_) return nullptr;
    // A statement that does not prepare fails the same way when run, and
    // that run reports why.
    if (!ok)
      return Reply(PQsendQueryParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    it = prepared_.emplace(sql, std::move(name)).first;
  }
  return Reply(PQsendQueryPrepared(conn_, it->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0));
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
  std::string message = raw ? PQresultErrorMessage(raw) : lostWhy_.empty() ? PQerrorMessage(conn_) : lostWhy_;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  PQclear(raw);
  throw PgError("database: " + message, std::move(state));
}

void PgConnection::RollbackQuietly() {
  if (!Broken() && PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(Reply(PQsendQuery(conn_, "ROLLBACK")));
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
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(replySeconds_ > 0 ? replySeconds_ : 30);
  while (true) {
    // Checked again after each wait: a request that queued for a connection
    // while the others found the database frozen is refused now, not after
    // a connection attempt of its own.
    if (stalledAt_ && std::chrono::steady_clock::now() - *stalledAt_ < kStallPause)
      throw PgError("the database stalled a moment ago; not asked again yet", "");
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
        return Lease(*this, std::make_unique<PgConnection>(url_, replySeconds_));
      } catch (...) {
        lock.lock();
        --open_;
        if (replySeconds_ > 0) stalledAt_ = std::chrono::steady_clock::now();
        returned_.notify_one();
        throw;
      }
    }
    if (returned_.wait_until(lock, deadline) == std::cv_status::timeout)
      throw PgError("no database connection free in time", "");
  }
}

void PgPool::BoundReplies(int seconds) {
  std::lock_guard lock(mutex_);
  replySeconds_ = seconds;
  open_ -= int(idle_.size());
  idle_.clear();
}

void PgPool::Return(std::unique_ptr<PgConnection> conn) {
  conn->RollbackQuietly();
  std::lock_guard lock(mutex_);
  if (conn->TimedOut()) stalledAt_ = std::chrono::steady_clock::now();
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
