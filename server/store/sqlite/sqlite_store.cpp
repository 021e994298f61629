// The SQLite store: WAL mode, one connection guarded by a mutex (the server's
// hot answers come from memory, so the database sees only member and money
// requests), parameterised statements only, money moved in IMMEDIATE
// transactions so that other processes (the operator commands) serialise too.
// A call waits a bounded time for the connection and for another process's
// lock, then fails, so a held database turns into refusals instead of a queue.
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "server/store/store.h"

namespace qx {

namespace {

// Another connection holding the database is busy; a broken constraint is a
// conflict with rows written meanwhile; anything else will not pass by waiting.
StoreFailure FailureOf(int rc) {
  // Extended result codes carry the primary code in their low byte, so masking with 0xff maps, for
  // example, SQLITE_CONSTRAINT_UNIQUE (2067) to SQLITE_CONSTRAINT (19) and SQLITE_BUSY_SNAPSHOT to
  // SQLITE_BUSY before the switch.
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

// Owns one prepared statement for the length of a scope. Copying is deleted so that finalize runs
// exactly once per handle. Bind indexes start at 1, as SQLite's do, and column indexes start at 0.
// Each Bind returns the statement, so calls can be chained.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // When the constructor throws, the destructor does not run. sqlite3_prepare_v2 leaves stmt_
    // null on failure, so nothing is left to finalize.
    if (int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); rc != SQLITE_OK)
      throw StoreError(std::string("prepare: ") + sqlite3_errmsg(db), FailureOf(rc));
  }
  // Finalizing also ends a result that was only partly read, as in DrawsVersion, which steps once.
  // The statement's hold on the database ends when it leaves scope.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Every integer binds as a 64-bit value. The int overload below only widens to this one.
  Statement& Bind(int i, int64_t v) { Check(sqlite3_bind_int64(stmt_, i, v)); return *this; }
  Statement& Bind(int i, int v) { return Bind(i, int64_t(v)); }
  Statement& Bind(int i, double v) { Check(sqlite3_bind_double(stmt_, i, v)); return *this; }
  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may change or die before the
    // step. Passing the length keeps any embedded zero bytes.
    Check(sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindNull(int i) { Check(sqlite3_bind_null(stmt_, i)); return *this; }

  // True while a row is available.
  bool Step() {
    // A busy or constraint failure surfaces here and is classified by FailureOf. Inside a
    // Transaction, the exception's unwinding rolls the work back.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("step: ") + sqlite3_errmsg(db_), FailureOf(rc));
  }
  // Drains every row for statements run only for their effect. With a RETURNING clause, the
  // returned rows would simply be discarded.
  void Run() {
    while (Step()) {
    }
  }
  // Ready to run again with new bindings.
  void Reset() {
    // Clearing the bindings sets every parameter to NULL. A parameter that a later run does not
    // bind again is NULL, not the previous run's value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // A NULL column reads as 0 here, so callers that must tell the two apart ask IsNull first.
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    // The text pointer is fetched before the byte count, the order SQLite requires for the count
    // to describe that text. A NULL column gives a null pointer, which becomes an empty string.
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }

 private:
  // Bind errors carry no failure category from FailureOf, unlike prepare and step errors.
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw StoreError("exec: " + message, FailureOf(rc));
  }
}

// Commits at Commit(); rolls back when left by an exception or early return.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout for another
  // process. Two writers therefore never both read and then fail to upgrade.
  explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The result is ignored because a destructor must not throw. This runs for every early return
    // and exception before Commit.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    // done_ is set only after COMMIT succeeds. A COMMIT that throws, for instance as busy, still
    // leaves the destructor to roll back.
    Exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS draws(
  issue INTEGER PRIMARY KEY, date TEXT NOT NULL,
  r1 INTEGER NOT NULL, r2 INTEGER NOT NULL, r3 INTEGER NOT NULL,
  r4 INTEGER NOT NULL, r5 INTEGER NOT NULL, r6 INTEGER NOT NULL, blue INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS picks(
  issue INTEGER PRIMARY KEY, depth INTEGER NOT NULL, reds TEXT NOT NULL, blue INTEGER NOT NULL,
  created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS starts(
  version TEXT NOT NULL, day TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(version, day));
CREATE TABLE IF NOT EXISTS members(
  id INTEGER PRIMARY KEY, account TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  inviter_id INTEGER REFERENCES members(id), depth_months INTEGER NOT NULL,
  balance_cents INTEGER NOT NULL DEFAULT 0 CHECK(balance_cents >= 0),
  payee TEXT NOT NULL DEFAULT '', created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS payments(
  id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  cents INTEGER NOT NULL CHECK(cents > 0), created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS rebates(
  id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  from_member_id INTEGER NOT NULL REFERENCES members(id),
  payment_id INTEGER NOT NULL REFERENCES payments(id), cents INTEGER NOT NULL,
  created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE INDEX IF NOT EXISTS rebates_member ON rebates(member_id);
CREATE TABLE IF NOT EXISTS withdrawals(
  id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  cents INTEGER NOT NULL CHECK(cents > 0), payee TEXT NOT NULL,
  status TEXT NOT NULL CHECK(status IN ('pending','paid','rejected')),
  created TEXT NOT NULL DEFAULT (datetime('now')), decided TEXT);
CREATE UNIQUE INDEX IF NOT EXISTS one_pending_withdrawal ON withdrawals(member_id)
  WHERE status = 'pending';
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  expires_at INTEGER NOT NULL);
)sql";

// Password generations, session indexes and the shared throttling counters.
const char* kSchema2 = R"sql(
ALTER TABLE members ADD COLUMN password_gen INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sessions ADD COLUMN generation INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE INDEX IF NOT EXISTS sessions_member ON sessions(member_id, expires_at);
CREATE TABLE IF NOT EXISTS events(
  key TEXT PRIMARY KEY, count INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS events_expiry ON events(expires);
)sql";

// The prizes the publisher's feed announces: per draw the pool and the
// sales, per draw and prize type the winning bets and the yuan per bet. An
// unknown figure (not announced yet) is NULL.
const char* kSchema3 = R"sql(
CREATE TABLE IF NOT EXISTS draw_prizes(
  issue INTEGER PRIMARY KEY REFERENCES draws(issue), pool_yuan INTEGER, sales_yuan INTEGER);
CREATE TABLE IF NOT EXISTS prize_grades(
  issue INTEGER NOT NULL REFERENCES draws(issue), type INTEGER NOT NULL,
  winners INTEGER, yuan_per_bet INTEGER, PRIMARY KEY(issue, type));
)sql";

// Must equal the last user_version that Migrate writes. A file stamped higher is refused when it
// is opened.
constexpr int kSchemaVersion = 3;
// Used twice, as the wait for mutex_ in Lock and as SQLite's busy timeout. A call can therefore
// wait about this long at each of the two points.
constexpr auto kLockWait = std::chrono::seconds(3);  // for the connection, and for another process's lock

// Each public method takes Lock() first and only then opens a Transaction. Locals die in reverse
// order, so the rollback or commit always finishes before the mutex is released. Statements are
// prepared afresh on each call and finalized when they leave scope.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    // NOMUTEX turns off SQLite's own locking of this connection. mutex_ is what keeps two threads
    // from using db_ at once.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // db_ can still be set after a failed open and must then be closed. When allocation itself
      // failed, db_ is null, and sqlite3_close accepts null.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open database " + path + ": " + message);
    }
    // A lock held by another process is waited on for up to 3000 ms. After that, SQLite returns
    // SQLITE_BUSY, which surfaces as kBusy.
    sqlite3_busy_timeout(db_, int(std::chrono::milliseconds(kLockWait).count()));
    // foreign_keys is off by default and is set per connection, so it is issued on every open. WAL
    // lets readers go on while one writer works.
    Exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    // Runs without Lock: no other thread can reach the object while it is still being constructed.
    Migrate();
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  std::vector<Draw> LoadDraws() override {
    auto lock = Lock();
    std::vector<Draw> draws;
    Statement s(db_, "SELECT issue, date, r1, r2, r3, r4, r5, r6, blue FROM draws ORDER BY issue");
    while (s.Step()) {
      Draw draw;
      // Columns 2 to 7 hold r1 to r6 in order, and blue is column 8.
      draw.issue = int(s.Int(0));
      draw.date = s.Text(1);
      for (int i = 0; i < 6; ++i) draw.reds[i] = int(s.Int(2 + i));
      draw.blue = int(s.Int(8));
      draws.push_back(std::move(draw));
    }
    return draws;
  }

  std::pair<int, int64_t> DrawsVersion() override {
    auto lock = Lock();
    // coalesce turns the empty table's NULL maximum into 0, so an empty history reads as (0, 0).
    // New draws are only added above the top issue, so any addition changes both numbers.
    Statement s(db_, "SELECT coalesce(max(issue), 0), count(*) FROM draws");
    s.Step();
    return {int(s.Int(0)), s.Int(1)};
  }

  void AddDraws(const std::vector<Draw>& draws) override {
    auto lock = Lock();
    // The transaction starts before the empty check. An empty list returns without Commit, and the
    // destructor rolls back, so nothing is written.
    Transaction t(db_);
    if (draws.empty()) return;
    InsertDraws(draws);
    t.Commit();
  }

  // Merges two ordered result sets into one list sorted by issue. A draw appears if it has a
  // draw_prizes row, a prize_grades row, or both.
  std::vector<DrawPrizes> LoadPrizes(int fromIssue, int toIssue) override {
    auto lock = Lock();
    std::vector<DrawPrizes> prizes;
    Statement p(db_, "SELECT issue, pool_yuan, sales_yuan FROM draw_prizes WHERE issue BETWEEN ? AND ? ORDER BY issue");
    p.Bind(1, fromIssue).Bind(2, toIssue);
    // A NULL figure, one not announced yet, becomes an empty optional rather than 0.
    auto figure = [](const Statement& s, int col) {
      return s.IsNull(col) ? std::nullopt : std::optional<long long>(s.Int(col));
    };
    while (p.Step()) prizes.push_back({int(p.Int(0)), figure(p, 1), figure(p, 2), {}});
    // Ordered by issue and then type, so a single forward index over prizes can match each grade
    // row.
    Statement g(db_, "SELECT issue, type, winners, yuan_per_bet FROM prize_grades WHERE issue BETWEEN ? AND ? "
                     "ORDER BY issue, type");
    g.Bind(1, fromIssue).Bind(2, toIssue);
    size_t at = 0;
    while (g.Step()) {
      const int issue = int(g.Int(0));
      while (at < prizes.size() && prizes[at].issue < issue) ++at;
      // A grade whose issue has no pool row gets a placeholder with unknown pool and sales,
      // inserted at at so the order holds. For example, with prizes at issues [101, 103], a grade
      // for issue 102 stops at at=1 and inserts 102 there.
      if (at == prizes.size() || prizes[at].issue != issue) prizes.insert(prizes.begin() + long(at), DrawPrizes{issue, {}, {}, {}});
      prizes[at].grades.push_back({int(g.Int(1)), figure(g, 2), figure(g, 3)});
    }
    return prizes;
  }

  // latestIssue is the top issue the caller believed was stored. If another process has added
  // draws since, nothing is written and false is returned. Otherwise, the new draws and all their
  // figures commit together or not at all.
  bool AddFeed(int latestIssue, const std::vector<Draw>& added, const std::vector<DrawPrizes>& prizes) override {
    auto lock = Lock();
    Transaction t(db_);
    Statement latest(db_, "SELECT coalesce(max(issue), 0) FROM draws");
    latest.Step();
    // The return leaves the transaction uncommitted, so its destructor rolls it back.
    if (latest.Int(0) != latestIssue) return false;
    if (!added.empty()) InsertDraws(added);
    // Known figures stay: only NULLs are filled.
    Statement pool(db_, "INSERT INTO draw_prizes(issue, pool_yuan, sales_yuan) VALUES(?, ?, ?) ON CONFLICT(issue) "
                        "DO UPDATE SET pool_yuan = coalesce(pool_yuan, excluded.pool_yuan), "
                        "sales_yuan = coalesce(sales_yuan, excluded.sales_yuan)");
    // Follows the same rule as pool: a figure already stored is never overwritten, and only NULLs
    // take the incoming value.
    Statement grade(db_, "INSERT INTO prize_grades(issue, type, winners, yuan_per_bet) VALUES(?, ?, ?, ?) "
                         "ON CONFLICT(issue, type) DO UPDATE SET winners = coalesce(winners, excluded.winners), "
                         "yuan_per_bet = coalesce(yuan_per_bet, excluded.yuan_per_bet)");
    // An absent figure binds as NULL, so the coalesce in the upserts keeps whatever is stored.
    auto bind = [](Statement& s, int i, const std::optional<long long>& figure) {
      if (figure) s.Bind(i, int64_t(*figure));
      else s.BindNull(i);
    };
    for (const DrawPrizes& draw : prizes) {
      pool.Bind(1, draw.issue);
      bind(pool, 2, draw.poolYuan);
      bind(pool, 3, draw.salesYuan);
      // One prepared statement serves every draw. Reset after each run readies it for the next
      // draw's bindings.
      pool.Run();
      pool.Reset();
      for (const PrizeGrade& g : draw.grades) {
        // issue and type form the key. A repeated grade updates the existing row instead of
        // failing.
        grade.Bind(1, draw.issue).Bind(2, g.type);
        bind(grade, 3, g.winners);
        bind(grade, 4, g.yuanPerBet);
        grade.Run();
        grade.Reset();
      }
    }
    t.Commit();
    return true;
  }

  // An absent key returns nullopt. An empty stored value returns an empty string.
  std::optional<std::string> Setting(const std::string& key) override {
    auto lock = Lock();
    Statement s(db_, "SELECT value FROM settings WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  // An empty optional deletes the key. Otherwise the value is inserted or replaced. Each branch is
  // a single statement, which SQLite applies atomically without a Transaction.
  void SetSetting(const std::string& key, const std::optional<std::string>& value) override {
    auto lock = Lock();
    if (value) {
      Statement s(db_, "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      s.Bind(1, key).Bind(2, *value).Run();
    } else {
      Statement s(db_, "DELETE FROM settings WHERE key = ?");
      s.Bind(1, key).Run();
    }
  }

  void RecordPick(int issue, int depthMonths, const Pick& pick) override {
    auto lock = Lock();
    // The first pick issued for an issue stands; it is never rewritten later.
    // The draw check sits in the same statement: a server whose view of the
    // draws is a moment old cannot record a pick for an issue another
    // process has just added, so every row was written before its draw.
    Statement s(db_, "INSERT OR IGNORE INTO picks(issue, depth, reds, blue) SELECT ?1, ?2, ?3, ?4 "
                     "WHERE NOT EXISTS (SELECT 1 FROM draws WHERE issue >= ?1)");
    // ?1 appears twice in the SQL but is bound once. A pick for an issue that already has a row,
    // or that has a draw at or above it, changes nothing and raises no error.
    s.Bind(1, issue).Bind(2, depthMonths).Bind(3, StoredPickReds(pick)).Bind(4, pick.blue).Run();
  }

  std::optional<Pick> RecordedPick(int issue) override {
    auto lock = Lock();
    Statement s(db_, "SELECT reds, blue FROM picks WHERE issue = ?");
    s.Bind(1, issue);
    if (!s.Step()) return std::nullopt;
    // The reds are read back through StoredPick, the inverse of the StoredPickReds form written by
    // RecordPick.
    return StoredPick(s.Text(0), s.Int(1));
  }

  std::vector<std::pair<int, Pick>> RecordedPicks() override {
    auto lock = Lock();
    std::vector<std::pair<int, Pick>> picks;
    Statement s(db_, "SELECT issue, reds, blue FROM picks ORDER BY issue");
    while (s.Step()) picks.emplace_back(int(s.Int(0)), StoredPick(s.Text(1), s.Int(2)));
    return picks;
  }

  // Caps how many distinct versions are counted per day, with starts beyond the cap pooled under
  // 'other'. For example, with versionsPerDay 3 and versions a, b and c already stored for the
  // day, version d is counted as 'other'. The transaction keeps the check and the count together
  // against another process.
  void CountStart(const std::string& version, const std::string& day, int versionsPerDay) override {
    auto lock = Lock();
    Transaction t(db_);
    std::string counted = version;
    Statement known(db_, "SELECT 1 FROM starts WHERE version = ? AND day = ?");
    known.Bind(1, version).Bind(2, day);
    // A version already stored for the day keeps counting under its own name, even after the cap
    // is reached.
    if (!known.Step()) {
      Statement versions(db_, "SELECT count(*) FROM starts WHERE day = ? AND version <> 'other'");
      versions.Bind(1, day).Step();
      if (versions.Int(0) >= versionsPerDay) counted = "other";
    }
    // The first start of a pair inserts count 1, and later starts add 1.
    Statement s(db_, "INSERT INTO starts(version, day, count) VALUES(?, ?, 1) "
                     "ON CONFLICT(version, day) DO UPDATE SET count = count + 1");
    s.Bind(1, counted).Bind(2, day).Run();
    t.Commit();
  }

  std::vector<StartCount> StartCounts() override {
    auto lock = Lock();
    std::vector<StartCount> counts;
    Statement s(db_, "SELECT version, day, count FROM starts ORDER BY day, version");
    while (s.Step()) counts.push_back({s.Text(0), s.Text(1), s.Int(2)});
    return counts;
  }

  StoreTotals Totals() override {
    auto lock = Lock();
    StoreTotals t;
    // count(inviter_id) counts only non-NULL values, that is, members who have an inviter.
    // coalesce makes an empty table sum to 0. The queries run one after another, each on its own,
    // outside a transaction.
    Statement m(db_, "SELECT count(*), count(inviter_id), coalesce(sum(balance_cents), 0) FROM members");
    m.Step();
    t.members = m.Int(0);
    t.invitedMembers = m.Int(1);
    t.balanceCents = m.Int(2);
    Statement p(db_, "SELECT coalesce(sum(cents), 0) FROM payments");
    p.Step();
    t.paymentsCents = p.Int(0);
    Statement r(db_, "SELECT coalesce(sum(cents), 0) FROM rebates");
    r.Step();
    t.rebatesCents = r.Int(0);
    // A CASE without ELSE gives NULL for other statuses, and sum skips NULLs. Rejected withdrawals
    // therefore count in neither total.
    Statement w(db_, "SELECT coalesce(sum(CASE WHEN status = 'pending' THEN cents END), 0), "
                     "coalesce(sum(CASE WHEN status = 'paid' THEN cents END), 0) FROM withdrawals");
    w.Step();
    t.pendingCents = w.Int(0);
    t.withdrawnCents = w.Int(1);
    return t;
  }

  std::optional<Member> FindMember(const std::string& account) override {
    auto lock = Lock();
    // The two subqueries add up this member's pending and paid withdrawals, and coalesce gives 0
    // when there are none. The column order fixes the indexes read below.
    Statement s(db_, R"sql(
      SELECT m.id, m.account, m.password_hash, m.inviter_id, m.depth_months, m.balance_cents, m.payee,
        coalesce((SELECT sum(cents) FROM withdrawals w WHERE w.member_id = m.id AND w.status = 'pending'), 0),
        coalesce((SELECT sum(cents) FROM withdrawals w WHERE w.member_id = m.id AND w.status = 'paid'), 0),
        m.password_gen
      FROM members m WHERE m.account = ?)sql");
    s.Bind(1, account);
    if (!s.Step()) return std::nullopt;
    Member member;
    member.id = s.Int(0);
    member.account = s.Text(1);
    member.passwordHash = s.Text(2);
    // When the stored inviter is NULL, inviterId is left at its default.
    if (!s.IsNull(3)) member.inviterId = s.Int(3);
    member.depthMonths = int(s.Int(4));
    member.balanceCents = s.Int(5);
    member.payee = s.Text(6);
    member.pendingCents = s.Int(7);
    member.withdrawnCents = s.Int(8);
    member.passwordGeneration = s.Int(9);
    return member;
  }

  bool CreateMember(const std::string& account, const std::string& passwordHash, int depthMonths) override {
    auto lock = Lock();
    // A taken account makes the insert do nothing instead of throwing. This is reported as false
    // through the change count below.
    Statement s(db_, "INSERT OR IGNORE INTO members(account, password_hash, depth_months) VALUES(?, ?, ?)");
    s.Bind(1, account).Bind(2, passwordHash).Bind(3, depthMonths).Run();
    // Counts only the last statement on this connection. The lock ensures no other statement ran
    // in between.
    return sqlite3_changes(db_) == 1;
  }

  std::optional<int64_t> PasswordGeneration(int64_t memberId) override {
    auto lock = Lock();
    Statement s(db_, "SELECT password_gen FROM members WHERE id = ?");
    s.Bind(1, memberId);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  // A compare-and-set on the password generation. If the caller read generation 4 and another
  // change has since made it 5, no row matches and the method returns false. On success, the
  // generation rises by one and every session of the member is deleted in the same transaction.
  bool ChangePasswordHash(int64_t memberId, int64_t generation, const std::string& passwordHash) override {
    auto lock = Lock();
    Transaction t(db_);
    Statement s(db_, "UPDATE members SET password_hash = ?, password_gen = password_gen + 1 "
                     "WHERE id = ? AND password_gen = ?");
    s.Bind(1, passwordHash).Bind(2, memberId).Bind(3, generation).Run();
    if (sqlite3_changes(db_) != 1) return false;
    Statement drop(db_, "DELETE FROM sessions WHERE member_id = ?");
    drop.Bind(1, memberId).Run();
    t.Commit();
    return true;
  }

  BindResult BindInviter(const std::string& account, const std::string& inviterAccount) override {
    auto lock = Lock();
    // Every lookup and the final update share one transaction. The tree cannot change between the
    // cycle check and the write.
    Transaction t(db_);
    auto member = IdAndInviter(account);
    if (!member) return BindResult::kUnknownMember;
    if (member->second) return BindResult::kAlreadyBound;
    auto inviter = IdAndInviter(inviterAccount);
    if (!inviter) return BindResult::kUnknownInviter;
    if (inviter->first == member->first) return BindResult::kSelf;
    // Walk up from the inviter; meeting the member would close a cycle.
    Statement up(db_, "SELECT inviter_id FROM members WHERE id = ?");
    // The walk starts at the inviter's own inviter, since the inviter itself was just compared.
    // For example, if B's inviter is A, binding A to inviter B starts at A, which is the member,
    // so the result is kCycle.
    std::optional<int64_t> next = inviter->second;
    for (int steps = 0; next; ++steps) {
      // A chain longer than 100000 steps is also reported as a cycle. This bounds the walk even if
      // stored rows already loop.
      if (*next == member->first || steps > 100000) return BindResult::kCycle;
      up.Bind(1, *next);
      // A missing row or a NULL inviter ends the chain. Reset clears the binding for the next
      // step.
      next = up.Step() && !up.IsNull(0) ? std::optional<int64_t>(up.Int(0)) : std::nullopt;
      up.Reset();
    }
    // The IS NULL condition repeats, inside the statement, the kAlreadyBound check made above.
    Statement s(db_, "UPDATE members SET inviter_id = ? WHERE id = ? AND inviter_id IS NULL");
    s.Bind(1, inviter->first).Bind(2, member->first).Run();
    t.Commit();
    return BindResult::kBound;
  }

  std::vector<Rebate> Rebates(int64_t memberId) override {
    auto lock = Lock();
    std::vector<Rebate> rebates;
    // Listed in rebate id order, which is the order in which the rebates were inserted.
    Statement s(db_, "SELECT f.account, r.cents FROM rebates r JOIN members f ON f.id = r.from_member_id "
                     "WHERE r.member_id = ? ORDER BY r.id");
    s.Bind(1, memberId);
    while (s.Step()) rebates.push_back({s.Text(0), s.Int(1)});
    return rebates;
  }

  // An unknown account returns nullopt and writes nothing. A cents value of 0 or below breaks the
  // payments CHECK, and the insert throws with kConflict.
  std::optional<CreditResult> Credit(const std::string& account, int64_t cents, double share) override {
    auto lock = Lock();
    Transaction t(db_);
    auto member = IdAndInviter(account);
    if (!member) return std::nullopt;
    CreditResult result;
    Statement pay(db_, "INSERT INTO payments(member_id, cents) VALUES(?, ?)");
    pay.Bind(1, member->first).Bind(2, cents).Run();
    result.paymentId = sqlite3_last_insert_rowid(db_);
    if (member->second) {
      // Rounded down to the fen, in whole numbers: cents * 0.29 in floating
      // point gives 28.999... for one yuan and would lose a fen.
      int64_t shareMillionths = std::llround(share * 1e6);
      result.rebateCents = cents * shareMillionths / 1000000;
      Statement name(db_, "SELECT account FROM members WHERE id = ?");
      name.Bind(1, *member->second);
      name.Step();
      // The inviter's account is filled in even when the rebate rounds to 0.
      result.inviterAccount = name.Text(0);
      // A zero rebate writes no rebate row and leaves the inviter's balance unchanged.
      if (result.rebateCents > 0) {
        Statement rebate(db_, "INSERT INTO rebates(member_id, from_member_id, payment_id, cents) VALUES(?, ?, ?, ?)");
        rebate.Bind(1, *member->second).Bind(2, member->first).Bind(3, result.paymentId).Bind(4, result.rebateCents).Run();
        Statement balance(db_, "UPDATE members SET balance_cents = balance_cents + ? WHERE id = ?");
        balance.Bind(1, result.rebateCents).Bind(2, *member->second).Run();
      }
    }
    t.Commit();
    return result;
  }

  // The checks run in this order, and the first failure is returned: unknown member, changed
  // password, an existing pending request, then balance. The amount is taken from the balance now,
  // when the request is made, and DecideWithdrawal returns it on rejection.
  WithdrawResult RequestWithdrawal(int64_t memberId, int64_t generation, int64_t cents,
                                   const std::string& payee) override {
    auto lock = Lock();
    Transaction t(db_);
    Statement m(db_, "SELECT balance_cents, password_gen FROM members WHERE id = ?");
    m.Bind(1, memberId);
    if (!m.Step()) return WithdrawResult::kUnknownMember;
    if (m.Int(1) != generation) return WithdrawResult::kPasswordChanged;
    int64_t balance = m.Int(0);
    Statement pending(db_, "SELECT 1 FROM withdrawals WHERE member_id = ? AND status = 'pending'");
    pending.Bind(1, memberId);
    if (pending.Step()) return WithdrawResult::kPendingExists;
    if (cents > balance) return WithdrawResult::kOverBalance;
    // The balance_cents >= ? condition repeats the balance check inside the update. The payee
    // given here is also stored on the member.
    Statement take(db_, "UPDATE members SET balance_cents = balance_cents - ?, payee = ? WHERE id = ? AND balance_cents >= ?");
    take.Bind(1, cents).Bind(2, payee).Bind(3, memberId).Bind(4, cents).Run();
    if (sqlite3_changes(db_) != 1) return WithdrawResult::kOverBalance;
    // The partial unique index would also refuse a second pending row for the member, failing as
    // kConflict.
    Statement add(db_, "INSERT INTO withdrawals(member_id, cents, payee, status) VALUES(?, ?, ?, 'pending')");
    add.Bind(1, memberId).Bind(2, cents).Bind(3, payee).Run();
    t.Commit();
    return WithdrawResult::kAccepted;
  }

  std::vector<Withdrawal> Withdrawals(bool pendingOnly) override {
    auto lock = Lock();
    std::vector<Withdrawal> list;
    Statement s(db_, pendingOnly
                         ? "SELECT w.id, m.account, w.cents, w.payee, w.status, w.created FROM withdrawals w "
                           "JOIN members m ON m.id = w.member_id WHERE w.status = 'pending' ORDER BY w.id"
                         : "SELECT w.id, m.account, w.cents, w.payee, w.status, w.created FROM withdrawals w "
                           "JOIN members m ON m.id = w.member_id ORDER BY w.id");
    while (s.Step()) list.push_back({s.Int(0), s.Text(1), s.Int(2), s.Text(3), s.Text(4), s.Text(5)});
    return list;
  }

  // Only a pending withdrawal can be decided, so deciding the same id a second time returns false.
  // Paying only marks the row, because the amount already left the balance at request time.
  // Rejecting also credits the amount back.
  bool DecideWithdrawal(int64_t id, bool pay) override {
    auto lock = Lock();
    Transaction t(db_);
    Statement w(db_, "SELECT member_id, cents FROM withdrawals WHERE id = ? AND status = 'pending'");
    w.Bind(1, id);
    if (!w.Step()) return false;
    int64_t memberId = w.Int(0), cents = w.Int(1);
    Statement mark(db_, "UPDATE withdrawals SET status = ?, decided = datetime('now') WHERE id = ?");
    mark.Bind(1, std::string(pay ? "paid" : "rejected")).Bind(2, id).Run();
    if (!pay) {
      Statement back(db_, "UPDATE members SET balance_cents = balance_cents + ? WHERE id = ?");
      back.Bind(1, cents).Bind(2, memberId).Run();
    }
    t.Commit();
    return true;
  }

  bool AddSession(const std::string& tokenHash, int64_t memberId, int64_t generation, int64_t expiresAt,
                  int perMember) override {
    auto lock = Lock();
    Transaction t(db_);
    // The SELECT yields a row only when the member exists and its password generation still
    // matches. Otherwise no row is written and false is returned. A token hash already stored is
    // replaced.
    Statement s(db_, "INSERT OR REPLACE INTO sessions(token_hash, member_id, generation, expires_at) "
                     "SELECT ?, id, password_gen, ? FROM members WHERE id = ? AND password_gen = ?");
    s.Bind(1, tokenHash).Bind(2, expiresAt).Bind(3, memberId).Bind(4, generation).Run();
    if (sqlite3_changes(db_) != 1) return false;
    // Served by sessions_member: only this member's few rows are read.
    Statement cap(db_, "DELETE FROM sessions WHERE member_id = ?1 AND rowid NOT IN "
                       "(SELECT rowid FROM sessions WHERE member_id = ?1 ORDER BY expires_at DESC LIMIT ?2)");
    cap.Bind(1, memberId).Bind(2, perMember).Run();
    t.Commit();
    return true;
  }

  std::optional<int64_t> SessionMember(const std::string& tokenHash, int64_t now) override {
    auto lock = Lock();
    // A session counts only while it is unexpired and its generation equals the member's current
    // password generation. A password change therefore ends older sessions even without deleting
    // them.
    Statement s(db_, "SELECT s.member_id FROM sessions s JOIN members m ON m.id = s.member_id "
                     "WHERE s.token_hash = ? AND s.expires_at > ? AND s.generation = m.password_gen");
    s.Bind(1, tokenHash).Bind(2, now);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  // Worked through with limit 5, a window of 60 and now 1000. No row inserts count 1 expiring at
  // 1060. A row with expires at or before 1000 restarts at 1. A live row below the limit adds 1. A
  // live row at 5 fails the WHERE, so RETURNING gives no row and Peek reports the wait.
  EventCount CountEvent(const std::string& key, int limit, int64_t windowSeconds, int64_t now) override {
    auto lock = Lock();
    // One statement: the check and the count cannot be split by another
    // request or another server.
    Statement s(db_, R"sql(
      INSERT INTO events(key, count, expires) VALUES(?1, 1, ?2 + ?3)
      ON CONFLICT(key) DO UPDATE SET
        count = CASE WHEN expires <= ?2 THEN 1 ELSE count + 1 END,
        expires = CASE WHEN expires <= ?2 THEN ?2 + ?3 ELSE expires END
      WHERE expires <= ?2 OR count < ?4
      RETURNING count)sql");
    s.Bind(1, key).Bind(2, now).Bind(3, windowSeconds).Bind(4, limit);
    // Accepted events report their new count and no wait.
    if (s.Step()) return {s.Int(0), 0};
    return Peek(key, limit, now);
  }

  EventCount PeekEvents(const std::string& key, int limit, int64_t now) override {
    auto lock = Lock();
    return Peek(key, limit, now);
  }

  void UncountEvent(const std::string& key, bool all) override {
    auto lock = Lock();
    // Removing one event never takes the count below 0, and it leaves the expiry as it is. all
    // deletes the key outright.
    Statement s(db_, all ? "DELETE FROM events WHERE key = ?" : "UPDATE events SET count = count - 1 WHERE key = ? AND count > 0");
    s.Bind(1, key).Run();
  }

  int64_t Tidy(int64_t now, const std::string& foldBeforeDay, int batch) override {
    auto lock = Lock();
    // Each step looks first: a write takes the database's write lock even
    // when it changes nothing, and this runs every few seconds.
    auto any = [&](const char* sql, auto bind) {
      Statement s(db_, sql);
      bind(s);
      // Reports only whether at least one row exists. The probe statement is finalized when the
      // lambda returns.
      return s.Step();
    };
    int64_t removed = 0;
    // At most batch rows go per call, and each delete commits on its own, so a large backlog is
    // cleared over several calls.
    if (any("SELECT 1 FROM sessions WHERE expires_at <= ? LIMIT 1", [&](Statement& s) { s.Bind(1, now); })) {
      Statement sessions(db_, "DELETE FROM sessions WHERE rowid IN "
                              "(SELECT rowid FROM sessions WHERE expires_at <= ? LIMIT ?)");
      sessions.Bind(1, now).Bind(2, batch).Run();
      removed += sqlite3_changes(db_);
    }
    if (any("SELECT 1 FROM events WHERE expires <= ? LIMIT 1", [&](Statement& s) { s.Bind(1, now); })) {
      Statement events(db_, "DELETE FROM events WHERE rowid IN (SELECT rowid FROM events WHERE expires <= ? LIMIT ?)");
      events.Bind(1, now).Bind(2, batch).Run();
      removed += sqlite3_changes(db_);
    }
    // Daily rows (10-character day) before foldBeforeDay are merged into one row per version and
    // month, keyed by the first 7 characters. Month rows already folded have length 7 and are
    // never selected again.
    if (any("SELECT 1 FROM starts WHERE day < ? AND length(day) = 10 LIMIT 1",
            [&](Statement& s) { s.Bind(1, foldBeforeDay); })) {
      // The insert and the delete must commit together. Apart, a failure between them would count
      // the same starts twice, or lose them.
      Transaction t(db_);
      Statement fold(db_, "INSERT INTO starts(version, day, count) SELECT version, substr(day, 1, 7), sum(count) "
                          "FROM starts WHERE length(day) = 10 AND day < ? GROUP BY version, substr(day, 1, 7) "
                          "ON CONFLICT(version, day) DO UPDATE SET count = count + excluded.count");
      fold.Bind(1, foldBeforeDay).Run();
      Statement folded(db_, "DELETE FROM starts WHERE length(day) = 10 AND day < ?");
      folded.Bind(1, foldBeforeDay).Run();
      // Counts the daily rows removed, not the month rows written or updated.
      removed += sqlite3_changes(db_);
      t.Commit();
    }
    return removed;
  }

 private:
  // Inside a transaction: draws that must follow the stored ones. Checked
  // here again, since another process may have added draws since the caller
  // validated against the history.
  void InsertDraws(const std::vector<Draw>& draws) {
    // Callers pass a non-empty list, since front() is read. The first new draw must be above the
    // stored top in both issue and date, with dates compared as text. A repeated issue inside the
    // list fails on the primary key.
    Statement latest(db_, "SELECT issue, date FROM draws ORDER BY issue DESC LIMIT 1");
    if (latest.Step() && (latest.Int(0) >= draws.front().issue || latest.Text(1) >= draws.front().date))
      throw StoreError("draw " + std::to_string(draws.front().issue) + " does not follow the stored draw " +
                       std::to_string(latest.Int(0)) + " of " + latest.Text(1));
    Statement s(db_, "INSERT INTO draws(issue, date, r1, r2, r3, r4, r5, r6, blue) VALUES(?,?,?,?,?,?,?,?,?)");
    for (const Draw& draw : draws) {
      s.Bind(1, draw.issue).Bind(2, draw.date);
      // Each red binds to parameters 3 to 8, matching r1 to r6.
      for (int i = 0; i < 6; ++i) s.Bind(3 + i, draw.reds[i]);
      s.Bind(9, draw.blue).Run();
      s.Reset();
    }
  }

  // A missing or expired row reads as a count of 0 with no wait. At or above the limit, the wait
  // is the seconds left, for example expires 1060 at now 1010 gives 50.
  EventCount Peek(const std::string& key, int limit, int64_t now) {
    Statement s(db_, "SELECT count, expires FROM events WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step() || s.Int(1) <= now) return {0, 0};
    return {s.Int(0), s.Int(0) >= limit ? s.Int(1) - now : 0};
  }

  // Returns the member's id and, when set, its inviter's id. It takes no lock of its own and runs
  // inside the caller's lock and transaction.
  std::optional<std::pair<int64_t, std::optional<int64_t>>> IdAndInviter(const std::string& account) {
    Statement s(db_, "SELECT id, inviter_id FROM members WHERE account = ?");
    s.Bind(1, account);
    if (!s.Step()) return std::nullopt;
    return std::make_pair(s.Int(0), s.IsNull(1) ? std::nullopt : std::optional<int64_t>(s.Int(1)));
  }

  // Each step applies its script and stamps its version in one transaction, so an interrupted run
  // resumes at the step that did not commit. A new file (version 0) runs all three steps. The
  // ALTER TABLE lines in kSchema2 would fail if run twice, so the stamp is what keeps each step to
  // a single run.
  void Migrate() {
    Statement v(db_, "PRAGMA user_version");
    v.Step();
    int version = int(v.Int(0));
    // A file written by a later schema is refused, not opened with tables this code does not know.
    if (version > kSchemaVersion)
      throw StoreError("database schema " + std::to_string(version) + " is newer than this server");
    if (version < 1) {
      Transaction t(db_);
      Exec(db_, kSchema);
      Exec(db_, "PRAGMA user_version = 1");
      t.Commit();
    }
    if (version < 2) {
      Transaction t(db_);
      Exec(db_, kSchema2);
      Exec(db_, "PRAGMA user_version = 2");
      t.Commit();
    }
    if (version < 3) {
      Transaction t(db_);
      Exec(db_, kSchema3);
      Exec(db_, "PRAGMA user_version = 3");
      t.Commit();
    }
    // Later versions add their steps here, each in its own transaction.
  }

  // Waits at most kLockWait for the other threads and then fails as busy instead of queueing. The
  // lock moves out to the caller and is released when the caller's local goes out of scope.
  std::unique_lock<std::timed_mutex> Lock() {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(kLockWait)) throw StoreError("database busy", StoreFailure::kBusy);
    return lock;
  }

  std::timed_mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

// Construction opens the file and migrates it, so a database that cannot be opened or is too new
// throws StoreError here.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace qx
