// The one SQL layer under the store: a narrow connection that SQLite and
// PostgreSQL each implement, so the store's statements, its schema and its
// migrations are written once. Statements use PostgreSQL's placeholders
// ($1, $2, ...); a connection rewrites them for its database, together with
// the few hooks where the two spell a thing differently:
//
//   {id}               an integer key the database numbers itself
//   {now}              the current UTC time as "YYYY-MM-DD HH:MM:SS"
//   {for_update}       a lock on the rows read, held to the end of the
//   {for_no_key_update}  transaction (nothing on SQLite, whose write
//                      transactions take turns anyway)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "server/store/store.h"

namespace qx::sql {

// A parameter or a column's value: NULL, a whole number or a text.
using Value = std::variant<std::monostate, int64_t, std::string>;

template <class Number>
Value Maybe(const std::optional<Number>& value) {
  return value ? Value(int64_t(*value)) : Value();
}

class Result;

// A column of a result, found by its name once per result (Result::Named).
// Rows are read through it, never by position: a column added to a
// statement cannot shift the meaning of the others.
class Field {
 private:
  friend class Result;
  friend class Row;
  explicit Field(int at) : at_(at) {}
  int at_;
};

// One row of a result, valid while the result lives.
class Row {
 public:
  bool IsNull(Field field) const { return std::holds_alternative<std::monostate>(At(field)); }
  // A text is read as a number (PostgreSQL sends every value as text); NULL
  // is 0.
  int64_t Int(Field field) const;
  std::optional<int64_t> MaybeInt(Field field) const {
    return IsNull(field) ? std::nullopt : std::optional<int64_t>(Int(field));
  }
  // A number is read as its decimal text; NULL is "".
  std::string String(Field field) const;

  // The same by the column's name, looked up at each call: for a query of
  // one row. A loop over many rows finds its Fields once, before the loop.
  bool IsNull(std::string_view name) const;
  int64_t Int(std::string_view name) const;
  std::optional<int64_t> MaybeInt(std::string_view name) const;
  std::string String(std::string_view name) const;

 private:
  friend class Result;
  Row(const Result& result, int row) : result_(&result), row_(row) {}
  const Value& At(Field field) const;
  const Result* result_;
  int row_;
};

// The rows of a statement, read whole, their columns' names, and the rows
// it changed.
class Result {
 public:
  Result() = default;
  // names: the columns' names, shared by the results of one prepared
  // statement; cells: row after row.
  using Names = std::shared_ptr<const std::vector<std::string>>;
  Result(Names names, std::vector<Value> cells, int64_t affected)
      : names_(std::move(names)), cells_(std::move(cells)), affected_(affected) {}

  int Columns() const { return names_ ? int(names_->size()) : 0; }
  int Rows() const { return Columns() ? int(cells_.size() / size_t(Columns())) : 0; }
  bool Empty() const { return cells_.empty(); }
  // The column of that name. None, or two of that name (an alias is
  // missing), is a fault of the statement: StoreError.
  Field Named(std::string_view name) const;
  // Every column in order, for code that copies or shows whatever rows a
  // statement gives (a table of any shape); the store's queries use Named.
  std::vector<Field> Fields() const;
  // Row i, 0 <= i < Rows() (std::out_of_range otherwise, at the first read).
  // Not of a temporary result: the row would outlive its cells.
  Row operator[](int i) const& { return Row(*this, i); }
  Row operator[](int i) const&& = delete;
  // Rows inserted, updated or deleted; 0 for a query.
  int64_t Affected() const { return affected_; }

  class Iterator {
   public:
    Iterator(const Result& result, int row) : result_(&result), row_(row) {}
    Row operator*() const { return Row(*result_, row_); }
    Iterator& operator++() {
      ++row_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return row_ == other.row_; }

   private:
    const Result* result_;
    int row_;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, Rows()); }

 private:
  friend class Row;
  Names names_;
  std::vector<Value> cells_;
  int64_t affected_ = 0;
};

inline const Value& Row::At(Field field) const {
  return result_->cells_.at(size_t(row_) * size_t(result_->Columns()) + size_t(field.at_));
}

// How a database spells the hooks, and whether it numbers placeholders ?N.
struct Dialect {
  std::string_view id, now, forUpdate, forNoKeyUpdate;
  bool questionMarks = false;
};

// sql with the hooks filled in and, for questionMarks, $N as ?N. Quoted
// text and names are left as they are. An unknown hook is a fault of the program.
std::string Expand(std::string_view sql, const Dialect& dialect);

// A write transaction takes the database's write turn (SQLite) or row locks
// as it goes (PostgreSQL); a snapshot reads one consistent state.
enum class Kind { kWrite, kSnapshot };

// Checks that span many rows (the schema, an invite cycle, the draws that
// must follow the stored ones, folding old start counts, the day's cap of
// versions) run one at a time across every server on the database. The
// order is fixed: PostgreSQL's lock keys follow it, and servers of earlier
// versions on the same database use the same keys.
enum class Turn { kSchema, kInvites, kDraws, kTidy, kStarts };

// A column of a bulk insert: its name, and its type as PostgreSQL names it.
struct Column {
  std::string_view name, type;
};

class Connection {
 public:
  virtual ~Connection() = default;

  // One statement; prepared once per connection and text.
  virtual Result Exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Several statements of the program's own text, without parameters.
  virtual void ExecScript(std::string_view sql) = 0;

  virtual void Begin(Kind kind) = 0;
  virtual void Commit() = 0;
  // Ends an open transaction without reporting; used on the way out of one.
  virtual void RollbackQuietly() = 0;
  // True when the transaction that failed so may simply run again
  // (PostgreSQL's deadlocks and serialisation failures).
  virtual bool Retryable(const StoreError&) const { return false; }
  // Inside a transaction: waits for the turn until the transaction ends.
  virtual void TakeTurn(Turn turn) = 0;

  // Many rows into one table inside a transaction; PostgreSQL sends them as
  // one statement of column arrays, SQLite runs one prepared insert.
  virtual void InsertRows(std::string_view table, const std::vector<Column>& columns,
                          const std::vector<std::vector<Value>>& rows) = 0;

  // The version of the schema the database holds (0 for a new one; reads
  // only), and setting it inside the migration's transaction.
  virtual int SchemaVersion() = 0;
  virtual void SetSchemaVersion(int version) = 0;
};

// Where connections come from: SQLite's one connection (callers take turns),
// PostgreSQL's pool. A lease gives the connection back when it ends.
class Pool {
 public:
  class Lease {
   public:
    Lease(Pool& pool, Connection& connection) : pool_(&pool), connection_(&connection) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), connection_(std::exchange(other.connection_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (connection_) pool_->Release(*connection_);
    }
    Connection* operator->() const { return connection_; }
    Connection& operator*() const { return *connection_; }

   private:
    Pool* pool_;
    Connection* connection_;
  };

  virtual ~Pool() = default;
  // Fails as busy when no connection is free in a bounded time.
  virtual Lease Acquire() = 0;

  // Acquisitions that found no connection free and waited, and the time
  // they waited in all, in microseconds (the operator's metrics).
  uint64_t waits() const { return waits_.load(std::memory_order_relaxed); }
  uint64_t waitedMicros() const { return waitedMicros_.load(std::memory_order_relaxed); }

 protected:
  virtual void Release(Connection& connection) = 0;
  void CountWait(std::chrono::steady_clock::time_point since) {
    waits_.fetch_add(1, std::memory_order_relaxed);
    waitedMicros_.fetch_add(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - since)
                                         .count()),
                            std::memory_order_relaxed);
  }

 private:
  std::atomic<uint64_t> waits_{0}, waitedMicros_{0};
};

// Runs body(connection) inside one transaction of the kind and commits. A
// transaction that may run again (Retryable) does, up to five times; any
// other failure rolls back and throws, and so does a failed COMMIT, so no
// caller reports a change that was lost.
template <class Body>
auto InTransaction(Pool& pool, Kind kind, Body&& body) -> decltype(body(std::declval<Connection&>())) {
  for (int attempt = 1;; ++attempt) {
    Pool::Lease c = pool.Acquire();
    try {
      c->Begin(kind);
      auto result = body(*c);
      c->Commit();
      return result;
    } catch (const StoreError& e) {
      c->RollbackQuietly();
      if (!c->Retryable(e) || attempt >= 5) throw;
    } catch (...) {
      c->RollbackQuietly();
      throw;
    }
  }
}

}  // namespace qx::sql
