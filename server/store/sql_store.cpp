// The store, written once over the SQL layer for SQLite and PostgreSQL.
//
// Every rule holds with several servers on one database. On SQLite a write
// transaction holds the whole database, so the checks inside it cannot be
// overtaken. On PostgreSQL a money movement locks the member row first
// ({for_update}), then the withdrawal, always in that order, inside one READ
// COMMITTED transaction; checks that span many rows (an invite cycle, the
// draws that must follow the stored ones, the day's cap of versions, folding
// old start counts) take a turn; a deadlock or serialisation failure runs
// the transaction again.
#include <stdexcept>

#include "server/core/draw_rules.h"
#include "server/store/postgres/pg_connection.h"
#include "server/store/schema.h"
#include "server/store/sqlite/sqlite_connection.h"
#include "server/store/store.h"

namespace qx {

namespace {

using sql::Connection;
using sql::Field;
using sql::InTransaction;
using sql::Kind;
using sql::Result;
using sql::Row;
using sql::Value;

// "2026-08-23 03 09 14 22 27 32+01", as a correction records a draw.
std::string StoredDrawText(const Draw& draw) {
  // Pads a number below 10 with a leading zero, so 3 becomes "03" and 14 stays "14"; the text is
  // the date, then each red after a space, then "+" and the blue.
  auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  std::string text = draw.date;
  for (int red : draw.reds) text += " " + two(red);
  return text + "+" + two(draw.blue);
}

// Converts the column's nullable integer to std::optional<long long>, so a NULL figure stays empty
// instead of becoming zero.
std::optional<long long> Figure(const Row& row, Field field) {
  auto value = row.MaybeInt(field);
  return value ? std::optional<long long>(*value) : std::nullopt;
}

// A member's id and inviter, as binding and crediting read them.
struct MemberLink {
  int64_t id = 0;
  // Empty when the member has no inviter: BindInviter binds only an empty one, and Credit writes a
  // rebate only for a set one.
  std::optional<int64_t> inviterId;
};

// Implements Store over one connection pool. Each method either runs one statement on a connection
// it acquires for that call, or wraps several statements in InTransaction, whose lambda result
// becomes the method's result.
class SqlStore final : public Store {
 public:
  // The schema is migrated before the store is usable, so every query below can rely on the
  // current tables.
  explicit SqlStore(std::unique_ptr<sql::Pool> pool) : pool_(std::move(pool)) { MigrateSchema(*pool_); }
  // Reports how many times, and for how many microseconds in all, callers waited for a pooled
  // connection.
  PoolWaits Waits() const override { return {pool_->waits(), pool_->waitedMicros()}; }

  std::vector<Draw> LoadDraws() override {
    // Ordered by issue, so the returned history ascends by issue; one DrawReader built from the
    // result then maps every row.
    Result r = pool_->Acquire()->Exec("SELECT issue, date, r1, r2, r3, r4, r5, r6, blue FROM draws ORDER BY issue");
    const DrawReader read(r);
    std::vector<Draw> draws;
    draws.reserve(size_t(r.Rows()));
    for (const Row row : r) draws.push_back(read(row));
    return draws;
  }

  StoredDraws DrawsVersion() override {
    // coalesce makes an empty table report latest issue 0 and count 0. AddFeed compares its
    // caller's latest issue against the same coalesced value.
    Result r = pool_->Acquire()->Exec("SELECT coalesce(max(issue), 0) AS latest, count(*) AS draws FROM draws");
    return {.latestIssue = int(r[0].Int("latest")), .count = r[0].Int("draws")};
  }

  void AddDraws(const std::vector<Draw>& draws) override {
    // An empty batch returns before any transaction, because InsertDraws reads draws.front() and
    // needs at least one draw.
    if (draws.empty()) return;
    // The lambda returns 0 only to give InTransaction a result; AddDraws discards it.
    InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // The turn is taken before InsertDraws, so its order checks see the draws that other servers
      // have committed.
      c.TakeTurn(sql::Turn::kDraws);
      InsertDraws(c, draws);
      return 0;
    });
  }

  std::vector<DrawPrizes> LoadPrizes(int fromIssue, int toIssue) override {
    auto c = pool_->Acquire();
    // Two queries are merged. Prize rows come first, then grade rows are attached by one forward
    // cursor. Both queries are sorted by issue, so the merge takes a single pass.
    Result p = c->Exec(
        "SELECT issue, pool_yuan, sales_yuan FROM draw_prizes WHERE issue BETWEEN $1 AND $2 "
        "ORDER BY issue",
        {fromIssue, toIssue});
    std::vector<DrawPrizes> prizes;
    // Fields are looked up once by name, outside the row loop.
    const Field drawIssue = p.Named("issue"), pool = p.Named("pool_yuan"), sales = p.Named("sales_yuan");
    for (const Row row : p)
      prizes.push_back({.issue = int(row.Int(drawIssue)),
                        .poolYuan = Figure(row, pool),
                        .salesYuan = Figure(row, sales),
                        .grades = {}});
    Result g = c->Exec(
        "SELECT issue, type, winners, yuan_per_bet FROM prize_grades WHERE issue BETWEEN $1 AND $2 "
        "ORDER BY issue, type",
        {fromIssue, toIssue});
    const Field gradeIssue = g.Named("issue"), type = g.Named("type"), winners = g.Named("winners"),
                yuanPerBet = g.Named("yuan_per_bet");
    // at indexes prizes. Grades arrive in ascending issue order and prizes stay sorted, so at only
    // moves forward.
    size_t at = 0;
    for (const Row row : g) {
      const int issue = int(row.Int(gradeIssue));
      while (at < prizes.size() && prizes[at].issue < issue) ++at;
      // A grade with no draw_prizes row gets an empty entry at its sorted position. Example:
      // prizes for issues 5 and 7 and a grade for 6: at stops at index 1 (issue 7), 6 is inserted
      // there, and 7 moves to index 2.
      if (at == prizes.size() || prizes[at].issue != issue)
        prizes.insert(prizes.begin() + long(at),
                      DrawPrizes{.issue = issue, .poolYuan = {}, .salesYuan = {}, .grades = {}});
      // Within one issue, grades arrive ordered by type.
      prizes[at].grades.push_back(
          {.type = int(row.Int(type)), .winners = Figure(row, winners), .yuanPerBet = Figure(row, yuanPerBet)});
    }
    return prizes;
  }

  // Returns false, writing nothing, when another writer got ahead. Returns true once this call's
  // draws and figures are written.
  bool AddFeed(int latestIssue, const std::vector<Draw>& added, const std::vector<DrawPrizes>& prizes) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // Servers syncing at once take turns; the later one finds the draws
      // in and writes nothing new.
      c.TakeTurn(sql::Turn::kDraws);
      // latestIssue is the latest draw the caller saw. A different value means draws were stored
      // since then, so the caller's batch may be stale.
      if (Result latest = c.Exec("SELECT coalesce(max(issue), 0) AS latest FROM draws");
          latest[0].Int("latest") != latestIssue)
        return false;
      // A draw filling a gap may have come from the other writer too.
      for (const Draw& draw : added)
        if (!c.Exec("SELECT 1 FROM draws WHERE issue = $1", {draw.issue}).Empty()) return false;
      // InsertDraws needs a non-empty batch. A feed that carries only prize figures skips it.
      if (!added.empty()) InsertDraws(c, added);
      // Known figures stay: only NULLs are filled.
      for (const DrawPrizes& draw : prizes) {
        // excluded is the proposed row, and coalesce keeps a stored non-NULL value. Example:
        // stored pool NULL and sales 100, incoming pool 50 and sales 90, gives pool 50 and sales
        // 100.
        c.Exec(
            "INSERT INTO draw_prizes(issue, pool_yuan, sales_yuan) VALUES($1, $2, $3) ON CONFLICT(issue) "
            "DO UPDATE SET pool_yuan = coalesce(draw_prizes.pool_yuan, excluded.pool_yuan), "
            "sales_yuan = coalesce(draw_prizes.sales_yuan, excluded.sales_yuan)",
            {draw.issue, sql::Maybe(draw.poolYuan), sql::Maybe(draw.salesYuan)});
        // Each grade follows the same fill-only-NULL rule, keyed by issue and type.
        for (const PrizeGrade& g : draw.grades)
          c.Exec(
              "INSERT INTO prize_grades(issue, type, winners, yuan_per_bet) VALUES($1, $2, $3, $4) "
              "ON CONFLICT(issue, type) DO UPDATE SET winners = coalesce(prize_grades.winners, excluded.winners), "
              "yuan_per_bet = coalesce(prize_grades.yuan_per_bet, excluded.yuan_per_bet)",
              {draw.issue, g.type, sql::Maybe(g.winners), sql::Maybe(g.yuanPerBet)});
      }
      return true;
    });
  }

  // Returns the draw as it was before the fix, or nullopt when the issue is not stored; in that
  // case nothing is written or logged.
  std::optional<Draw> FixDraw(const Draw& fixed) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) -> std::optional<Draw> {
      c.TakeTurn(sql::Turn::kDraws);
      Result r = c.Exec("SELECT issue, date, r1, r2, r3, r4, r5, r6, blue FROM draws WHERE issue = $1", {fixed.issue});
      if (r.Empty()) return std::nullopt;
      const Draw old = DrawReader(r)(r[0]);
      // The neighbours are found by issue, excluding this issue itself. Keeping the draw's own
      // date therefore passes the check.
      Result before = c.Exec("SELECT date FROM draws WHERE issue < $1 ORDER BY issue DESC LIMIT 1", {fixed.issue});
      Result after = c.Exec("SELECT date FROM draws WHERE issue > $1 ORDER BY issue LIMIT 1", {fixed.issue});
      // The fixed date must lie strictly between the neighbours' dates. Dates are compared as
      // strings, as everywhere in this store.
      if ((!before.Empty() && before[0].String("date") >= fixed.date) ||
          (!after.Empty() && after[0].String("date") <= fixed.date))
        throw StoreError("draw " + std::to_string(fixed.issue) + " of " + fixed.date +
                         " would be out of order among the stored draws");
      // reds[0] to reds[5] fill r1 to r6.
      c.Exec(
          "UPDATE draws SET date = $1, r1 = $2, r2 = $3, r3 = $4, r4 = $5, r5 = $6, r6 = $7, blue = $8 "
          "WHERE issue = $9",
          {fixed.date,
           fixed.reds[0],
           fixed.reds[1],
           fixed.reds[2],
           fixed.reds[3],
           fixed.reds[4],
           fixed.reds[5],
           fixed.blue,
           fixed.issue});
      // The correction log keeps both the old and the new draw in the text form of StoredDrawText.
      c.Exec("INSERT INTO corrections(issue, what, old_value, new_value) VALUES($1, 'draw', $2, $3)",
             {fixed.issue, StoredDrawText(old), StoredDrawText(fixed)});
      return old;
    });
  }

  // Returns nullopt for an issue with no draw. Otherwise returns the previous per-bet figure,
  // which is empty if the grade row was missing or held NULL.
  std::optional<ReplacedPrize> FixPrize(int issue, int type, std::optional<long long> yuanPerBet) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) -> std::optional<ReplacedPrize> {
      c.TakeTurn(sql::Turn::kDraws);
      if (c.Exec("SELECT 1 FROM draws WHERE issue = $1", {issue}).Empty()) return std::nullopt;
      Result r = c.Exec("SELECT yuan_per_bet FROM prize_grades WHERE issue = $1 AND type = $2", {issue, type});
      std::optional<long long> old;
      if (!r.Empty()) old = Figure(r[0], r.Named("yuan_per_bet"));
      // A missing grade is created with NULL winners. Unlike AddFeed, this overwrites a known
      // figure, and an empty yuanPerBet stores NULL.
      c.Exec(
          "INSERT INTO prize_grades(issue, type, winners, yuan_per_bet) VALUES($1, $2, NULL, $3) "
          "ON CONFLICT(issue, type) DO UPDATE SET yuan_per_bet = excluded.yuan_per_bet",
          {issue, type, sql::Maybe(yuanPerBet)});
      // An empty figure is logged as "-".
      auto text = [](const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string("-"); };
      c.Exec("INSERT INTO corrections(issue, what, old_value, new_value) VALUES($1, $2, $3, $4)",
             {issue, PrizeTypeName(type) + " per bet", text(old), text(yuanPerBet)});
      return ReplacedPrize{.yuanPerBet = old};
    });
  }

  std::vector<Correction> Corrections() override {
    // Ordered by id, the order in which rows were inserted.
    Result r =
        pool_->Acquire()->Exec("SELECT id, issue, what, old_value, new_value, created FROM corrections ORDER BY id");
    const Field id = r.Named("id"), issue = r.Named("issue"), what = r.Named("what"), oldValue = r.Named("old_value"),
                newValue = r.Named("new_value"), created = r.Named("created");
    std::vector<Correction> list;
    for (const Row row : r)
      list.push_back({.id = row.Int(id),
                      .issue = int(row.Int(issue)),
                      .what = row.String(what),
                      .oldValue = row.String(oldValue),
                      .newValue = row.String(newValue),
                      .created = row.String(created)});
    return list;
  }

  int64_t CorrectionCount() override {
    Result r = pool_->Acquire()->Exec("SELECT count(*) AS corrections FROM corrections");
    return r[0].Int("corrections");
  }

  std::optional<std::string> Setting(const std::string& key) override {
    Result r = pool_->Acquire()->Exec("SELECT value FROM settings WHERE key = $1", {key});
    // nullopt when the key has no row.
    if (r.Empty()) return std::nullopt;
    return r[0].String("value");
  }

  void SetSetting(const std::string& key, const std::optional<std::string>& value) override {
    auto c = pool_->Acquire();
    // An empty value deletes the key, so Setting then returns nullopt. Each branch is a single
    // statement, so no transaction is needed.
    if (value)
      c->Exec("INSERT INTO settings(key, value) VALUES($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {key, *value});
    else
      c->Exec("DELETE FROM settings WHERE key = $1", {key});
  }

  void RecordPick(int issue, int depthMonths, const Pick& pick) override {
    // The first pick issued for an issue stands, whichever server made it;
    // and none is written once that issue or a later one is drawn, checked
    // in the same statement, so a server with a stale view of the draws
    // cannot record a pick after its draw.
    pool_->Acquire()->Exec(
        "INSERT INTO picks(issue, depth, reds, blue) "
        "SELECT CAST($1 AS integer), CAST($2 AS integer), CAST($3 AS text), CAST($4 AS integer) "
        "WHERE NOT EXISTS (SELECT 1 FROM draws WHERE issue >= CAST($1 AS integer)) ON CONFLICT(issue) DO NOTHING",
        {issue, depthMonths, StoredPickReds(pick), pick.blue});
  }

  std::optional<Pick> RecordedPick(int issue) override {
    // nullopt when no pick was recorded for the issue.
    Result r = pool_->Acquire()->Exec("SELECT reds, blue FROM picks WHERE issue = $1", {issue});
    if (r.Empty()) return std::nullopt;
    return StoredPick(r[0].String("reds"), r[0].Int("blue"));
  }

  std::vector<IssuedPick> RecordedPicks() override {
    // Ordered by issue; each row's reds text is parsed back by StoredPick.
    Result r = pool_->Acquire()->Exec("SELECT issue, reds, blue FROM picks ORDER BY issue");
    const Field issue = r.Named("issue"), reds = r.Named("reds"), blue = r.Named("blue");
    std::vector<IssuedPick> picks;
    picks.reserve(size_t(r.Rows()));
    for (const Row row : r)
      picks.push_back({.issue = int(row.Int(issue)), .pick = StoredPick(row.String(reds), row.Int(blue))});
    return picks;
  }

  void CountStart(const std::string& version, const std::string& day, int versionsPerDay) override {
    // A version counted that day already: one statement.
    if (pool_->Acquire()
            ->Exec("UPDATE starts SET count = count + 1 WHERE version = $1 AND day = $2", {version, day})
            .Affected() == 1)
      return;
    // A version new that day: servers take turns, so the cap holds exactly.
    InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      c.TakeTurn(sql::Turn::kStarts);
      // The version keeps its own row if that row appeared meanwhile, or if fewer than
      // versionsPerDay named versions exist that day; otherwise the start counts under 'other'.
      // Example: with a cap of 3 and versions a, b and c stored, d adds 1 to 'other'. WHERE true
      // gives SQLite the WHERE clause it requires to parse INSERT ... SELECT with ON CONFLICT.
      c.Exec(
          "INSERT INTO starts(version, day, count) SELECT CASE WHEN "
          "EXISTS(SELECT 1 FROM starts WHERE version = $1 AND day = $2) OR "
          "(SELECT count(*) FROM starts WHERE day = $2 AND version <> 'other') < CAST($3 AS bigint) "
          "THEN $1 ELSE 'other' END, $2, 1 WHERE true "
          "ON CONFLICT(version, day) DO UPDATE SET count = starts.count + 1",
          {version, day, versionsPerDay});
      return 0;
    });
  }

  std::vector<StartCount> StartCounts() override {
    // Ordered by day, then version; both daily rows and folded month rows are returned.
    Result r = pool_->Acquire()->Exec("SELECT version, day, count FROM starts ORDER BY day, version");
    const Field version = r.Named("version"), day = r.Named("day"), count = r.Named("count");
    std::vector<StartCount> counts;
    for (const Row row : r)
      counts.push_back({.version = row.String(version), .day = row.String(day), .count = row.Int(count)});
    return counts;
  }

  StoreTotals Totals() override {
    // One snapshot, so the figures add up even while money moves.
    return InTransaction(*pool_, Kind::kSnapshot, [](Connection& c) {
      StoreTotals t;
      // count(inviter_id) counts only members with an inviter, and coalesce turns the sum over an
      // empty table into 0.
      Result m = c.Exec(
          "SELECT count(*) AS members, count(inviter_id) AS invited, coalesce(sum(balance_cents), 0) AS balance "
          "FROM members");
      t.members = m[0].Int("members");
      t.invitedMembers = m[0].Int("invited");
      t.balanceCents = m[0].Int("balance");
      Result paid = c.Exec(
          "SELECT (SELECT coalesce(sum(cents), 0) FROM payments) AS payments, "
          "(SELECT coalesce(sum(cents), 0) FROM rebates) AS rebates");
      t.paymentsCents = paid[0].Int("payments");
      t.rebatesCents = paid[0].Int("rebates");
      // A CASE with no ELSE gives NULL for other statuses, which sum ignores, so rejected
      // withdrawals count in neither figure.
      Result w = c.Exec(
          "SELECT coalesce(sum(CASE WHEN status = 'pending' THEN cents END), 0) AS pending, "
          "coalesce(sum(CASE WHEN status = 'paid' THEN cents END), 0) AS withdrawn FROM withdrawals");
      t.pendingCents = w[0].Int("pending");
      t.withdrawnCents = w[0].Int("withdrawn");
      return t;
    });
  }

  std::optional<Member> FindMember(const std::string& account) override {
    // The member's pending and paid withdrawal totals are summed per member in subqueries;
    // coalesce reports 0 when there are none.
    Result r = pool_->Acquire()->Exec(R"sql(
      SELECT m.id, m.account, m.password_hash, m.inviter_id, m.depth_months, m.balance_cents, m.payee,
        coalesce((SELECT sum(cents) FROM withdrawals w WHERE w.member_id = m.id AND w.status = 'pending'), 0)
          AS pending_cents,
        coalesce((SELECT sum(cents) FROM withdrawals w WHERE w.member_id = m.id AND w.status = 'paid'), 0)
          AS withdrawn_cents,
        m.password_gen
      FROM members m WHERE m.account = $1)sql",
                                      {account});
    if (r.Empty()) return std::nullopt;
    const Row row = r[0];
    return Member{.id = row.Int("id"),
                  .account = row.String("account"),
                  .passwordHash = row.String("password_hash"),
                  .inviterId = row.MaybeInt("inviter_id"),
                  .depthMonths = int(row.Int("depth_months")),
                  .balanceCents = row.Int("balance_cents"),
                  .pendingCents = row.Int("pending_cents"),
                  .withdrawnCents = row.Int("withdrawn_cents"),
                  .payee = row.String("payee"),
                  .passwordGeneration = row.Int("password_gen")};
  }

  bool CreateMember(const std::string& account, const std::string& passwordHash, int depthMonths) override {
    // Returns false when the account is taken: DO NOTHING leaves Affected() at 0.
    return pool_->Acquire()
               ->Exec(
                   "INSERT INTO members(account, password_hash, depth_months) VALUES($1, $2, $3) "
                   "ON CONFLICT(account) DO NOTHING",
                   {account, passwordHash, depthMonths})
               .Affected() == 1;
  }

  std::optional<int64_t> PasswordGeneration(int64_t memberId) override {
    // nullopt for an unknown member id.
    Result r = pool_->Acquire()->Exec("SELECT password_gen FROM members WHERE id = $1", {memberId});
    if (r.Empty()) return std::nullopt;
    return r[0].Int("password_gen");
  }

  bool ChangePasswordHash(int64_t memberId, int64_t generation, const std::string& passwordHash) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // Compare-and-set: the update succeeds only if the caller read the current generation.
      // Raising the generation stops SessionMember from accepting older sessions and makes a
      // RequestWithdrawal with the old generation fail; the member's sessions are deleted in the
      // same transaction.
      if (c.Exec("UPDATE members SET password_hash = $1, password_gen = password_gen + 1 "
                 "WHERE id = $2 AND password_gen = $3",
                 {passwordHash, memberId, generation})
              .Affected() != 1)
        return false;
      c.Exec("DELETE FROM sessions WHERE member_id = $1", {memberId});
      return true;
    });
  }

  BindResult BindInviter(const std::string& account, const std::string& inviterAccount) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // Two binds on different servers could each see no cycle and close one
      // together; binds are rare, so they simply take turns.
      c.TakeTurn(sql::Turn::kInvites);
      // The checks run in this order, and the first one that fails decides the result: unknown
      // member, already bound, unknown inviter, self, cycle.
      auto member = LinkOf(c, account);
      if (!member) return BindResult::kUnknownMember;
      if (member->inviterId) return BindResult::kAlreadyBound;
      auto inviter = LinkOf(c, inviterAccount);
      if (!inviter) return BindResult::kUnknownInviter;
      if (inviter->id == member->id) return BindResult::kSelf;
      // Walk up from the inviter; meeting the member would close a cycle.
      std::optional<int64_t> next = inviter->inviterId;
      // Example: the member is A and the inviter is B, whose inviter is A; the first step meets A
      // and returns kCycle. A chain longer than 100000 steps is also reported as a cycle.
      for (int steps = 0; next; ++steps) {
        if (*next == member->id || steps > 100000) return BindResult::kCycle;
        Result up = c.Exec("SELECT inviter_id FROM members WHERE id = $1", {*next});
        next = up[0].MaybeInt("inviter_id");
      }
      // IS NULL keeps an inviter that is already set from being replaced.
      c.Exec("UPDATE members SET inviter_id = $1 WHERE id = $2 AND inviter_id IS NULL", {inviter->id, member->id});
      return BindResult::kBound;
    });
  }

  std::vector<Rebate> Rebates(int64_t memberId) override {
    // Ordered by rebate id; each entry names the account whose payment earned it.
    Result r = pool_->Acquire()->Exec(
        "SELECT f.account, r.cents FROM rebates r JOIN members f ON f.id = r.from_member_id "
        "WHERE r.member_id = $1 ORDER BY r.id",
        {memberId});
    const Field from = r.Named("account"), cents = r.Named("cents");
    std::vector<Rebate> rebates;
    for (const Row row : r) rebates.push_back({.fromAccount = row.String(from), .cents = row.Int(cents)});
    return rebates;
  }

  // Returns nullopt for an unknown account. Otherwise the payment is always recorded, and a rebate
  // row and balance credit follow only for an invited member with a positive rebate.
  std::optional<CreditResult> Credit(const std::string& account, int64_t cents, double share) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) -> std::optional<CreditResult> {
      auto member = LinkOf(c, account);
      if (!member) return std::nullopt;
      CreditResult result;
      Result payment =
          c.Exec("INSERT INTO payments(member_id, cents) VALUES($1, $2) RETURNING id", {member->id, cents});
      result.paymentId = payment[0].Int("id");
      // Without an inviter, the result carries only the payment id.
      if (!member->inviterId) return result;
      const int64_t inviter = *member->inviterId;
      // When RebateCents gives 0, no rebate row or balance change is written, but inviterAccount
      // is still filled.
      result.rebateCents = RebateCents(cents, share);
      Result inviterRow = c.Exec("SELECT account FROM members WHERE id = $1", {inviter});
      result.inviterAccount = inviterRow[0].String("account");
      if (result.rebateCents > 0) {
        c.Exec("INSERT INTO rebates(member_id, from_member_id, payment_id, cents) VALUES($1, $2, $3, $4)",
               {inviter, member->id, result.paymentId, result.rebateCents});
        c.Exec("UPDATE members SET balance_cents = balance_cents + $1 WHERE id = $2", {result.rebateCents, inviter});
      }
      return result;
    });
  }

  WithdrawResult RequestWithdrawal(int64_t memberId, int64_t generation, int64_t cents,
                                   const std::string& payee) override {
    // The precondition is checked before any transaction opens: zero or negative amounts throw.
    if (cents <= 0) throw std::invalid_argument("a withdrawal of " + std::to_string(cents) + " cents");
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // The member row's lock orders every money movement of this member,
      // and a password change, whichever server runs it.
      Result m = c.Exec("SELECT balance_cents, password_gen FROM members WHERE id = $1{for_update}", {memberId});
      if (m.Empty()) return WithdrawResult::kUnknownMember;
      // A different generation means the password changed after the caller's session read it.
      if (m[0].Int("password_gen") != generation) return WithdrawResult::kPasswordChanged;
      // At most one pending withdrawal per member.
      if (!c.Exec("SELECT 1 FROM withdrawals WHERE member_id = $1 AND status = 'pending'", {memberId}).Empty())
        return WithdrawResult::kPendingExists;
      // The first balance check uses the locked row; the guarded UPDATE below repeats it in the
      // statement itself.
      if (cents > m[0].Int("balance_cents")) return WithdrawResult::kOverBalance;
      // The payee is also kept on the member row, where FindMember reads it.
      if (c.Exec("UPDATE members SET balance_cents = balance_cents - $1, payee = $2 "
                 "WHERE id = $3 AND balance_cents >= $1",
                 {cents, payee, memberId})
              .Affected() != 1)
        return WithdrawResult::kOverBalance;
      // The cents move from the balance into a pending withdrawal, which Totals reports in
      // pendingCents.
      c.Exec("INSERT INTO withdrawals(member_id, cents, payee, status) VALUES($1, $2, $3, 'pending')",
             {memberId, cents, payee});
      return WithdrawResult::kAccepted;
    });
  }

  std::vector<Withdrawal> Withdrawals(bool pendingOnly) override {
    // With pendingOnly true, $1 is 1 and only pending rows match; with false, $1 = 0 matches every
    // row.
    Result r = pool_->Acquire()->Exec(
        "SELECT w.id, m.account, w.cents, w.payee, w.status, w.created FROM withdrawals w "
        "JOIN members m ON m.id = w.member_id WHERE w.status = 'pending' OR $1 = 0 ORDER BY w.id",
        {int64_t(pendingOnly)});
    const Field id = r.Named("id"), account = r.Named("account"), cents = r.Named("cents"), payee = r.Named("payee"),
                status = r.Named("status"), created = r.Named("created");
    std::vector<Withdrawal> list;
    for (const Row row : r)
      list.push_back({.id = row.Int(id),
                      .account = row.String(account),
                      .cents = row.Int(cents),
                      .payee = row.String(payee),
                      .status = row.String(status),
                      .created = row.String(created)});
    return list;
  }

  // Returns false for an unknown id, or for a withdrawal that is no longer pending.
  bool DecideWithdrawal(int64_t id, bool pay) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // This unlocked read only finds the owner, so the member row can be locked before the
      // withdrawal.
      Result owner = c.Exec("SELECT member_id FROM withdrawals WHERE id = $1", {id});
      if (owner.Empty()) return false;
      // Member first, then the withdrawal: the order RequestWithdrawal uses.
      c.Exec("SELECT 1 FROM members WHERE id = $1{for_update}", {owner[0].Int("member_id")});
      Result w =
          c.Exec("SELECT member_id, cents FROM withdrawals WHERE id = $1 AND status = 'pending'{for_update}", {id});
      if (w.Empty()) return false;  // decided meanwhile, by this or another server
      c.Exec("UPDATE withdrawals SET status = $1, decided = {now} WHERE id = $2",
             {std::string(pay ? "paid" : "rejected"), id});
      // A rejection returns the cents to the balance. A payment changes only the status, because
      // the balance was already lowered at the request.
      if (!pay)
        c.Exec("UPDATE members SET balance_cents = balance_cents + $1 WHERE id = $2",
               {w[0].Int("cents"), w[0].Int("member_id")});
      return true;
    });
  }

  bool AddSession(const std::string& tokenHash, int64_t memberId, int64_t generation, int64_t expiresAt,
                  int perMember) override {
    return InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
      // The member row's lock waits for a password change in flight, and
      // makes logins of one member take turns: with a shared lock two of them
      // each kept their own new row past the cap, unseen by the other.
      if (c.Exec("INSERT INTO sessions(token_hash, member_id, generation, expires_at) "
                 "SELECT $1, id, password_gen, CAST($2 AS bigint) FROM members WHERE id = $3 AND password_gen = $4"
                 "{for_no_key_update} ON CONFLICT(token_hash) DO UPDATE SET member_id = excluded.member_id, "
                 "generation = excluded.generation, expires_at = excluded.expires_at",
                 {tokenHash, expiresAt, memberId, generation})
              .Affected() != 1)
        return false;
      // Served by sessions_member: only this member's few rows are read.
      c.Exec(
          "DELETE FROM sessions WHERE member_id = $1 AND token_hash NOT IN "
          "(SELECT token_hash FROM sessions WHERE member_id = $1 ORDER BY expires_at DESC LIMIT CAST($2 AS bigint))",
          {memberId, perMember});
      return true;
    });
  }

  std::optional<int64_t> SessionMember(const std::string& tokenHash, int64_t now) override {
    // A session counts only if it expires strictly after now and was issued under the current
    // password generation.
    Result r = pool_->Acquire()->Exec(
        "SELECT s.member_id FROM sessions s JOIN members m ON m.id = s.member_id "
        "WHERE s.token_hash = $1 AND s.expires_at > CAST($2 AS bigint) AND s.generation = m.password_gen",
        {tokenHash, now});
    if (r.Empty()) return std::nullopt;
    return r[0].Int("member_id");
  }

  EventCount CountEvent(const std::string& key, int limit, int64_t windowSeconds, int64_t now) override {
    // Returns the new count when the event was allowed. Otherwise it reports the current count and
    // wait time through Peek.
    auto c = pool_->Acquire();
    // One statement: the check and the count cannot be split by another
    // request or another server (the upsert's row lock on PostgreSQL).
    Result r = c->Exec(R"sql(
      INSERT INTO events(key, count, expires) VALUES($1, 1, CAST($2 AS bigint) + CAST($3 AS bigint))
      ON CONFLICT(key) DO UPDATE SET
        count = CASE WHEN events.expires <= CAST($2 AS bigint) THEN 1 ELSE events.count + 1 END,
        expires = CASE WHEN events.expires <= CAST($2 AS bigint) THEN CAST($2 AS bigint) + CAST($3 AS bigint)
                       ELSE events.expires END
      WHERE events.expires <= CAST($2 AS bigint) OR events.count < CAST($4 AS bigint)
      RETURNING count)sql",
                       {key, now, windowSeconds, limit});
    if (!r.Empty()) return {.count = r[0].Int("count")};
    return Peek(*c, key, limit, now);
  }

  EventCount PeekEvents(const std::string& key, int limit, int64_t now) override {
    // Reads without counting, using the same rules as the fallback in CountEvent.
    return Peek(*pool_->Acquire(), key, limit, now);
  }

  void UncountEvent(const std::string& key, bool all) override {
    // With all, the key is removed. Otherwise one count is taken back, never going below zero.
    pool_->Acquire()->Exec(all ? "DELETE FROM events WHERE key = $1"
                               : "UPDATE events SET count = count - 1 WHERE key = $1 AND count > 0",
                           {key});
  }

  // Returns the number of expired sessions and events removed, plus the number of daily start rows
  // folded into months.
  int64_t Tidy(int64_t now, const std::string& foldBeforeDay, int batch) override {
    int64_t removed = 0;
    {
      auto c = pool_->Acquire();
      // Each step looks first: on SQLite a write takes the database's write
      // lock even when it changes nothing, and this runs every few seconds.
      auto purge = [&](const char* any, const char* remove) {
        // batch limits each delete, so a large backlog is cleared over several runs.
        return c->Exec(any, {now}).Empty() ? 0 : c->Exec(remove, {now, batch}).Affected();
      };
      removed += purge("SELECT 1 FROM sessions WHERE expires_at <= CAST($1 AS bigint) LIMIT 1",
                       "DELETE FROM sessions WHERE token_hash IN (SELECT token_hash FROM sessions "
                       "WHERE expires_at <= CAST($1 AS bigint) LIMIT CAST($2 AS bigint))");
      removed += purge("SELECT 1 FROM events WHERE expires <= CAST($1 AS bigint) LIMIT 1",
                       "DELETE FROM events WHERE key IN "
                       "(SELECT key FROM events WHERE expires <= CAST($1 AS bigint) LIMIT CAST($2 AS bigint))");
      // Daily rows have 10-character days and folded rows have 7. With nothing to fold, the method
      // returns without a transaction; the block also releases c before InTransaction acquires a
      // connection.
      if (c->Exec("SELECT 1 FROM starts WHERE length(day) = 10 AND day < $1 LIMIT 1", {foldBeforeDay}).Empty())
        return removed;
    }
    // Folding reads and deletes the same rows: servers take turns, or two
    // would add the same days twice.
    return removed + InTransaction(*pool_, Kind::kWrite, [&](Connection& c) {
             c.TakeTurn(sql::Turn::kTidy);
             // Sums each version's daily counts per month prefix and adds them into any month row
             // already present. Example: days of one month with counts 2 and 3 add 5.
             c.Exec(
                 "INSERT INTO starts(version, day, count) SELECT version, substr(day, 1, 7), sum(count) "
                 "FROM starts WHERE length(day) = 10 AND day < $1 GROUP BY version, substr(day, 1, 7) "
                 "ON CONFLICT(version, day) DO UPDATE SET count = starts.count + excluded.count",
                 {foldBeforeDay});
             // The delete runs after the insert in the same transaction, so no count is lost; its
             // row count joins removed.
             return c.Exec("DELETE FROM starts WHERE length(day) = 10 AND day < $1", {foldBeforeDay}).Affected();
           });
  }

 private:
  // Inside a transaction holding the draws' turn: draws that must stand in
  // order among the stored ones, checked again here since another server or
  // command may have added draws since the caller validated against the
  // history. The usual batch follows the latest stored draw; one that fills
  // a gap is checked against the neighbours of each of its draws.
  static void InsertDraws(Connection& c, const std::vector<Draw>& draws) {
    // Within a batch, both issue and date must rise strictly from draw to draw.
    for (size_t i = 1; i < draws.size(); ++i)
      if (draws[i].issue <= draws[i - 1].issue || draws[i].date <= draws[i - 1].date)
        throw StoreError("draw " + std::to_string(draws[i].issue) + " does not follow draw " +
                         std::to_string(draws[i - 1].issue) + " of the same batch");
    Result latest = c.Exec("SELECT issue, date FROM draws ORDER BY issue DESC LIMIT 1");
    // When the batch starts after the latest stored draw, or the table is empty, only the first
    // draw's date needs checking, since the batch is ordered among itself.
    const bool afterLatest = latest.Empty() || latest[0].Int("issue") < draws.front().issue;
    if (afterLatest && !latest.Empty() && latest[0].String("date") >= draws.front().date)
      throw StoreError("draw " + std::to_string(draws.front().issue) + " does not follow the stored draw " +
                       latest[0].String("issue") + " of " + latest[0].String("date"));
    // Runs only for a batch that reaches into stored issues. Each draw must be new and lie between
    // its stored neighbours; the batch's own draws are checked against each other above.
    for (size_t i = 0; !afterLatest && i < draws.size(); ++i) {
      const Draw& draw = draws[i];
      if (!c.Exec("SELECT 1 FROM draws WHERE issue = $1", {draw.issue}).Empty())
        throw StoreError("draw " + std::to_string(draw.issue) + " is stored already");
      Result before = c.Exec("SELECT date FROM draws WHERE issue < $1 ORDER BY issue DESC LIMIT 1", {draw.issue});
      Result after = c.Exec("SELECT date FROM draws WHERE issue > $1 ORDER BY issue LIMIT 1", {draw.issue});
      if ((!before.Empty() && before[0].String("date") >= draw.date) ||
          (!after.Empty() && after[0].String("date") <= draw.date))
        throw StoreError("draw " + std::to_string(draw.issue) + " of " + draw.date +
                         " is out of order among the stored draws");
    }
    // The column order matches the order in which values are appended below: issue, date, six
    // reds, blue.
    static const std::vector<sql::Column> kColumns = {{"issue", "integer"},
                                                      {"date", "text"},
                                                      {"r1", "integer"},
                                                      {"r2", "integer"},
                                                      {"r3", "integer"},
                                                      {"r4", "integer"},
                                                      {"r5", "integer"},
                                                      {"r6", "integer"},
                                                      {"blue", "integer"}};
    std::vector<std::vector<Value>> rows;
    rows.reserve(draws.size());
    for (const Draw& draw : draws) {
      std::vector<Value>& row = rows.emplace_back();
      row.reserve(kColumns.size());
      row.emplace_back(int64_t(draw.issue));
      row.emplace_back(draw.date);
      // Every red is added, one value for each of r1 to r6.
      for (int red : draw.reds) row.emplace_back(int64_t(red));
      row.emplace_back(int64_t(draw.blue));
    }
    // All rows go in through one InsertRows call.
    c.InsertRows("draws", kColumns, rows);
  }

  static EventCount Peek(Connection& c, const std::string& key, int limit, int64_t now) {
    Result r = c.Exec("SELECT count, expires FROM events WHERE key = $1", {key});
    // A missing or expired key gives a default EventCount.
    if (r.Empty()) return {};
    const int64_t count = r[0].Int("count"), expires = r[0].Int("expires");
    if (expires <= now) return {};
    // waitSeconds is nonzero only once the count has reached limit, and is then the time left
    // until the window expires.
    return {.count = count, .waitSeconds = count >= limit ? expires - now : 0};
  }

  static std::optional<MemberLink> LinkOf(Connection& c, const std::string& account) {
    // Runs on the caller's connection, inside its transaction.
    Result r = c.Exec("SELECT id, inviter_id FROM members WHERE account = $1", {account});
    if (r.Empty()) return std::nullopt;
    return MemberLink{.id = r[0].Int("id"), .inviterId = r[0].MaybeInt("inviter_id")};
  }

  std::unique_ptr<sql::Pool> pool_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
  return std::make_unique<SqlStore>(OpenSqlitePool(path));
}

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections, int replySeconds) {
  auto pool = std::make_unique<PgPool>(url, connections);
  PgPool& pg = *pool;
  // A reference to the pool is kept before ownership moves into the store. The constructor
  // migrates first, so BoundReplies applies only after migration.
  auto store = std::make_unique<SqlStore>(std::move(pool));
  pg.BoundReplies(replySeconds);
  return store;
}

}  // namespace qx
