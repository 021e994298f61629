// The SQLite store: WAL mode, one connection guarded by a mutex (the server's
// hot answers come from memory, so the database sees only member and money
// requests), parameterised statements only, money moved in IMMEDIATE
// transactions so that other processes (the operator commands) serialise too.
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "server/store.h"

namespace qx {

namespace {

// Owns one prepared statement and finalizes it on destruction, which is why it cannot be copied.
// Failures in prepare, bind and step become StoreError. Bind positions count from 1, column
// positions from 0.
class Statement {
 public:
  // Length -1 reads up to the terminating NUL; only the first statement in sql is compiled, so
  // multi-statement text goes through Exec instead.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("prepare: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, int64_t v) { Check(sqlite3_bind_int64(stmt_, i, v)); return *this; }
  Statement& Bind(int i, int v) { return Bind(i, int64_t(v)); }
  Statement& Bind(int i, double v) { Check(sqlite3_bind_double(stmt_, i, v)); return *this; }
  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
    Check(sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindNull(int i) { Check(sqlite3_bind_null(stmt_, i)); return *this; }

  // True while a row is available.
  bool Step() {
    // SQLITE_ROW and SQLITE_DONE are the only non-error results; anything else, including busy
    // once the timeout has run out, throws.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("step: ") + sqlite3_errmsg(db_));
  }
  void Run() {
    while (Step()) {
    }
  }
  // Ready to run again with new bindings.
  void Reset() {
    // Rewinds the statement and clears every binding so nothing carries over; AddDraws and
    // BindInviter reuse one statement in a loop this way.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    // Copies by the column's byte count so embedded NULs survive; a NULL column yields an empty
    // string.
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw StoreError("exec: " + message);
  }
}

// Commits at Commit(); rolls back when left by an exception or early return.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at BEGIN, so a read followed by a write inside the transaction
  // cannot interleave with a writer in another process; it waits up to the busy timeout for that
  // lock.
  explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The rollback's result is ignored because a destructor cannot throw.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec(db_, "COMMIT");
    // Set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// CHECK(balance_cents >= 0) makes any update that would overdraw a member fail, and the partial
// unique index allows at most one pending withdrawal per member. Each statement is IF NOT EXISTS,
// so running the text again changes nothing.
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

constexpr int kSchemaVersion = 1;

// The connection is opened with NOMUTEX, so SQLite does no locking of its own and every public
// method takes mutex_ first. The private helpers take no lock and run with it held, or from the
// constructor.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open can still leave a handle carrying the error message; it is null only when
      // memory ran out, and it is closed either way.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open database " + path + ": " + message);
    }
    // Statements and BEGIN IMMEDIATE wait up to 10 seconds for another process's lock before
    // failing.
    sqlite3_busy_timeout(db_, 10000);
    // WAL lets readers go on while one process writes. foreign_keys is a per-connection setting,
    // so each open sets it.
    Exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    Migrate();
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  std::vector<Draw> LoadDraws() override {
    std::lock_guard lock(mutex_);
    std::vector<Draw> draws;
    Statement s(db_, "SELECT issue, date, r1, r2, r3, r4, r5, r6, blue FROM draws ORDER BY issue");
    while (s.Step()) {
      Draw draw;
      draw.issue = int(s.Int(0));
      draw.date = s.Text(1);
      for (int i = 0; i < 6; ++i) draw.reds[i] = int(s.Int(2 + i));
      draw.blue = int(s.Int(8));
      draws.push_back(std::move(draw));
    }
    return draws;
  }

  std::pair<int, int64_t> DrawsVersion() override {
    std::lock_guard lock(mutex_);
    // Highest issue (0 on an empty table) and row count, both of which rise when draws are added.
    // An aggregate always yields one row, so Step's result is not checked.
    Statement s(db_, "SELECT coalesce(max(issue), 0), count(*) FROM draws");
    s.Step();
    return {int(s.Int(0)), s.Int(1)};
  }

  void AddDraws(const std::vector<Draw>& draws) override {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    // The transaction opens first; an empty batch leaves it uncommitted and the destructor rolls
    // it back with nothing written.
    if (draws.empty()) return;
    // Checked again inside the transaction: another process may have added
    // draws since the caller validated against the history.
    Statement latest(db_, "SELECT issue, date FROM draws ORDER BY issue DESC LIMIT 1");
    // Only the first new draw is compared with the newest stored one, and both its issue and its
    // date must be strictly greater, the dates compared as strings. Within the batch, a repeated
    // issue fails the primary key and the throw rolls back every row.
    if (latest.Step() && (latest.Int(0) >= draws.front().issue || latest.Text(1) >= draws.front().date))
      throw StoreError("draw " + std::to_string(draws.front().issue) + " does not follow the stored draw " +
                       std::to_string(latest.Int(0)) + " of " + latest.Text(1));
    Statement s(db_, "INSERT INTO draws(issue, date, r1, r2, r3, r4, r5, r6, blue) VALUES(?,?,?,?,?,?,?,?,?)");
    for (const Draw& draw : draws) {
      s.Bind(1, draw.issue).Bind(2, draw.date);
      for (int i = 0; i < 6; ++i) s.Bind(3 + i, draw.reds[i]);
      s.Bind(9, draw.blue).Run();
      s.Reset();
    }
    t.Commit();
  }

  std::optional<std::string> Setting(const std::string& key) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT value FROM settings WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  void SetSetting(const std::string& key, const std::optional<std::string>& value) override {
    std::lock_guard lock(mutex_);
    // nullopt deletes the key; a value inserts it or overwrites the old one.
    if (value) {
      Statement s(db_, "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      s.Bind(1, key).Bind(2, *value).Run();
    } else {
      Statement s(db_, "DELETE FROM settings WHERE key = ?");
      s.Bind(1, key).Run();
    }
  }

  void RecordPick(int issue, int depthMonths, const Pick& pick) override {
    std::lock_guard lock(mutex_);
    // The first pick issued for an issue stands; it is never rewritten later.
    // The draw check sits in the same statement: a server whose view of the
    // draws is a moment old cannot record a pick for an issue another
    // process has just added, so every row was written before its draw.
    Statement s(db_, "INSERT OR IGNORE INTO picks(issue, depth, reds, blue) SELECT ?1, ?2, ?3, ?4 "
                     "WHERE NOT EXISTS (SELECT 1 FROM draws WHERE issue >= ?1)");
    // ?1 appears twice in the SQL but is bound once. With issue as primary key, OR IGNORE makes
    // any later call for the same issue a no-op.
    s.Bind(1, issue).Bind(2, depthMonths).Bind(3, StoredPickReds(pick)).Bind(4, pick.blue).Run();
  }

  std::optional<Pick> RecordedPick(int issue) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT reds, blue FROM picks WHERE issue = ?");
    s.Bind(1, issue);
    if (!s.Step()) return std::nullopt;
    return StoredPick(s.Text(0), s.Int(1));
  }

  std::vector<std::pair<int, Pick>> RecordedPicks() override {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<int, Pick>> picks;
    Statement s(db_, "SELECT issue, reds, blue FROM picks ORDER BY issue");
    while (s.Step()) picks.emplace_back(int(s.Int(0)), StoredPick(s.Text(1), s.Int(2)));
    return picks;
  }

  void CountStart(const std::string& version, const std::string& day) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO starts(version, day, count) VALUES(?, ?, 1) "
                     "ON CONFLICT(version, day) DO UPDATE SET count = count + 1");
    s.Bind(1, version).Bind(2, day).Run();
  }

  std::vector<StartCount> StartCounts() override {
    std::lock_guard lock(mutex_);
    std::vector<StartCount> counts;
    Statement s(db_, "SELECT version, day, count FROM starts ORDER BY day, version");
    while (s.Step()) counts.push_back({s.Text(0), s.Text(1), s.Int(2)});
    return counts;
  }

  StoreTotals Totals() override {
    std::lock_guard lock(mutex_);
    StoreTotals t;
    // count(inviter_id) skips NULLs, so it counts only members who have an inviter.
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
    // A CASE without ELSE yields NULL for the other statuses, which sum skips; coalesce turns an
    // empty sum into 0.
    Statement w(db_, "SELECT coalesce(sum(CASE WHEN status = 'pending' THEN cents END), 0), "
                     "coalesce(sum(CASE WHEN status = 'paid' THEN cents END), 0) FROM withdrawals");
    w.Step();
    t.pendingCents = w.Int(0);
    t.withdrawnCents = w.Int(1);
    return t;
  }

  std::optional<Member> FindMember(const std::string& account) override {
    std::lock_guard lock(mutex_);
    // The member's row plus the sums of their pending and paid withdrawals, each 0 when there are
    // none.
    Statement s(db_, R"sql(
      SELECT m.id, m.account, m.password_hash, m.inviter_id, m.depth_months, m.balance_cents, m.payee,
        coalesce((SELECT sum(cents) FROM withdrawals w WHERE w.member_id = m.id AND w.status = 'pending'), 0),
        coalesce((SELECT sum(cents) FROM withdrawals w WHERE w.member_id = m.id AND w.status = 'paid'), 0)
      FROM members m WHERE m.account = ?)sql");
    s.Bind(1, account);
    if (!s.Step()) return std::nullopt;
    Member member;
    member.id = s.Int(0);
    member.account = s.Text(1);
    member.passwordHash = s.Text(2);
    if (!s.IsNull(3)) member.inviterId = s.Int(3);
    member.depthMonths = int(s.Int(4));
    member.balanceCents = s.Int(5);
    member.payee = s.Text(6);
    member.pendingCents = s.Int(7);
    member.withdrawnCents = s.Int(8);
    return member;
  }

  bool CreateMember(const std::string& account, const std::string& passwordHash, int depthMonths) override {
    std::lock_guard lock(mutex_);
    // OR IGNORE turns a duplicate account into no new row, so changes() is 0 and the call returns
    // false instead of throwing.
    Statement s(db_, "INSERT OR IGNORE INTO members(account, password_hash, depth_months) VALUES(?, ?, ?)");
    s.Bind(1, account).Bind(2, passwordHash).Bind(3, depthMonths).Run();
    return sqlite3_changes(db_) == 1;
  }

  bool SetPasswordHash(const std::string& account, const std::string& passwordHash) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE members SET password_hash = ? WHERE account = ?");
    s.Bind(1, passwordHash).Bind(2, account).Run();
    return sqlite3_changes(db_) == 1;
  }

  BindResult BindInviter(const std::string& account, const std::string& inviterAccount) override {
    std::lock_guard lock(mutex_);
    // All checks and the update run in one IMMEDIATE transaction; each early return leaves it
    // uncommitted, so nothing is written.
    Transaction t(db_);
    auto member = IdAndInviter(account);
    if (!member) return BindResult::kUnknownMember;
    if (member->second) return BindResult::kAlreadyBound;
    auto inviter = IdAndInviter(inviterAccount);
    if (!inviter) return BindResult::kUnknownInviter;
    if (inviter->first == member->first) return BindResult::kSelf;
    // Walk up from the inviter; meeting the member would close a cycle.
    Statement up(db_, "SELECT inviter_id FROM members WHERE id = ?");
    std::optional<int64_t> next = inviter->second;
    for (int steps = 0; next; ++steps) {
      // Passing 100000 steps also returns kCycle, which bounds the walk.
      if (*next == member->first || steps > 100000) return BindResult::kCycle;
      up.Bind(1, *next);
      next = up.Step() && !up.IsNull(0) ? std::optional<int64_t>(up.Int(0)) : std::nullopt;
      up.Reset();
    }
    // The IS NULL test repeats the unbound check inside the statement itself.
    Statement s(db_, "UPDATE members SET inviter_id = ? WHERE id = ? AND inviter_id IS NULL");
    s.Bind(1, inviter->first).Bind(2, member->first).Run();
    t.Commit();
    return BindResult::kBound;
  }

  std::vector<Rebate> Rebates(int64_t memberId) override {
    std::lock_guard lock(mutex_);
    std::vector<Rebate> rebates;
    Statement s(db_, "SELECT f.account, r.cents FROM rebates r JOIN members f ON f.id = r.from_member_id "
                     "WHERE r.member_id = ? ORDER BY r.id");
    s.Bind(1, memberId);
    while (s.Step()) rebates.push_back({s.Text(0), s.Int(1)});
    return rebates;
  }

  std::optional<CreditResult> Credit(const std::string& account, int64_t cents, double share) override {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    auto member = IdAndInviter(account);
    if (!member) return std::nullopt;
    CreditResult result;
    Statement pay(db_, "INSERT INTO payments(member_id, cents) VALUES(?, ?)");
    // The payments CHECK(cents > 0) makes a zero or negative amount throw here, rolling the
    // transaction back.
    pay.Bind(1, member->first).Bind(2, cents).Run();
    result.paymentId = sqlite3_last_insert_rowid(db_);
    if (member->second) {
      // Rounded down to the fen, in whole numbers: cents * 0.29 in floating
      // point gives 28.999... for one yuan and would lose a fen.
      int64_t shareMillionths = std::llround(share * 1e6);
      // Integer division floors for positive amounts: 100 cents at share 0.29 gives
      // shareMillionths 290000 and 100 × 290000 / 1000000 = 29.
      result.rebateCents = cents * shareMillionths / 1000000;
      Statement name(db_, "SELECT account FROM members WHERE id = ?");
      name.Bind(1, *member->second);
      // inviter_id references members with foreign keys on, so the inviter's row is read without
      // checking Step.
      name.Step();
      result.inviterAccount = name.Text(0);
      // A zero rebate writes no row and leaves the balance alone, though inviterAccount is still
      // filled in.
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

  WithdrawResult RequestWithdrawal(int64_t memberId, int64_t cents, const std::string& payee) override {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    Statement m(db_, "SELECT balance_cents FROM members WHERE id = ?");
    m.Bind(1, memberId);
    // Checks run in order: unknown member, an existing pending request, then the balance.
    if (!m.Step()) return WithdrawResult::kUnknownMember;
    int64_t balance = m.Int(0);
    Statement pending(db_, "SELECT 1 FROM withdrawals WHERE member_id = ? AND status = 'pending'");
    pending.Bind(1, memberId);
    if (pending.Step()) return WithdrawResult::kPendingExists;
    if (cents > balance) return WithdrawResult::kOverBalance;
    // The money leaves the balance at request time and the payee is saved on the member; the WHERE
    // repeats the balance test, so a row left unchanged is answered as over balance.
    Statement take(db_, "UPDATE members SET balance_cents = balance_cents - ?, payee = ? WHERE id = ? AND balance_cents >= ?");
    take.Bind(1, cents).Bind(2, payee).Bind(3, memberId).Bind(4, cents).Run();
    if (sqlite3_changes(db_) != 1) return WithdrawResult::kOverBalance;
    // A non-positive amount fails this insert's CHECK, and the throw undoes the balance update
    // above.
    Statement add(db_, "INSERT INTO withdrawals(member_id, cents, payee, status) VALUES(?, ?, ?, 'pending')");
    add.Bind(1, memberId).Bind(2, cents).Bind(3, payee).Run();
    t.Commit();
    return WithdrawResult::kAccepted;
  }

  std::vector<Withdrawal> Withdrawals(bool pendingOnly) override {
    std::lock_guard lock(mutex_);
    std::vector<Withdrawal> list;
    Statement s(db_, pendingOnly
                         ? "SELECT w.id, m.account, w.cents, w.payee, w.status, w.created FROM withdrawals w "
                           "JOIN members m ON m.id = w.member_id WHERE w.status = 'pending' ORDER BY w.id"
                         : "SELECT w.id, m.account, w.cents, w.payee, w.status, w.created FROM withdrawals w "
                           "JOIN members m ON m.id = w.member_id ORDER BY w.id");
    while (s.Step()) list.push_back({s.Int(0), s.Text(1), s.Int(2), s.Text(3), s.Text(4), s.Text(5)});
    return list;
  }

  // Only a pending row can be decided, so deciding twice returns false instead of refunding twice.
  // Paying keeps the money already taken; rejecting puts it back on the balance.
  bool DecideWithdrawal(int64_t id, bool pay) override {
    std::lock_guard lock(mutex_);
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

  void AddSession(const std::string& tokenHash, int64_t memberId, int64_t expiresAt) override {
    std::lock_guard lock(mutex_);
    Statement purge(db_, "DELETE FROM sessions WHERE expires_at < ?");
    // Removes sessions that expired more than 30 days before the new one's expiry: with times in
    // seconds the cut-off is expiresAt - 2592000.
    purge.Bind(1, expiresAt - 30 * 86400).Run();
    Statement s(db_, "INSERT OR REPLACE INTO sessions(token_hash, member_id, expires_at) VALUES(?, ?, ?)");
    s.Bind(1, tokenHash).Bind(2, memberId).Bind(3, expiresAt).Run();
  }

  std::optional<int64_t> SessionMember(const std::string& tokenHash, int64_t now) override {
    std::lock_guard lock(mutex_);
    // expires_at must be strictly greater than now; at equality the session is over.
    Statement s(db_, "SELECT member_id FROM sessions WHERE token_hash = ? AND expires_at > ?");
    s.Bind(1, tokenHash).Bind(2, now);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  void DropSessions(int64_t memberId) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM sessions WHERE member_id = ?");
    s.Bind(1, memberId).Run();
  }

 private:
  // Id and optional inviter id for an account, or nullopt when there is none; it takes no lock of
  // its own.
  std::optional<std::pair<int64_t, std::optional<int64_t>>> IdAndInviter(const std::string& account) {
    Statement s(db_, "SELECT id, inviter_id FROM members WHERE account = ?");
    s.Bind(1, account);
    if (!s.Step()) return std::nullopt;
    return std::make_pair(s.Int(0), s.IsNull(1) ? std::nullopt : std::optional<int64_t>(s.Int(1)));
  }

  void Migrate() {
    Statement v(db_, "PRAGMA user_version");
    v.Step();
    int version = int(v.Int(0));
    if (version > kSchemaVersion)
      throw StoreError("database schema " + std::to_string(version) + " is newer than this server");
    // A new file has user_version 0. The schema and the version number are written in one
    // transaction, so a failure leaves 0 and the next open runs it again.
    if (version < 1) {
      Transaction t(db_);
      Exec(db_, kSchema);
      Exec(db_, "PRAGMA user_version = 1");
      t.Commit();
    }
    // Later versions add their steps here, each in its own transaction.
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

// Throws StoreError when the database cannot be opened or is numbered newer than kSchemaVersion.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace qx
