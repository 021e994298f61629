// The checks of check-db, written once over the SQL layer: each query
// returns only the rows that break a rule, so a sound site of any size costs
// a few scans.
#include "server/store/ledger_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "server/core/draws.h"
#include "server/core/server_text.h"
#include "server/store/postgres/pg_connection.h"
#include "server/store/schema.h"
#include "server/store/sqlite/sqlite_connection.h"
#include "server/store/store.h"

namespace qx {

namespace {

// Collects the violations of every check into one LedgerReport, keeping at most `limit` of them.
// Each query that lists offending rows asks for `limit + 1` rows, so one row too many is enough
// for Add to set `more`.
class Checker {
 public:
  Checker(LedgerReport& report, size_t limit) : report_(report), limit_(limit) {}

  // The first `limit` violations are kept and any later one only sets `more`. With a limit of 20,
  // the 21st sets `more`; with a limit of 0, nothing is kept and the first violation sets `more`.
  void Add(std::string violation) {
    if (report_.violations.size() < limit_)
      report_.violations.push_back(std::move(violation));
    else
      report_.more = true;
  }

  // The five checks read in turn, so the caller opens a snapshot transaction first; otherwise the
  // totals and the checks could see different commits.
  void Run(sql::Connection& c) {
    Totals(c);
    Balances(c);
    Rebates(c);
    Invites(c);
    Draws(c);
  }

 private:
  // Returns one row of six figures. COALESCE turns the SUM over an empty table into 0 instead of
  // NULL.
  void Totals(sql::Connection& c) {
    sql::Result r = c.Exec(
        "SELECT (SELECT COUNT(*) FROM members) AS members, "
        "(SELECT COALESCE(SUM(balance_cents), 0) FROM members) AS balance_cents, "
        "(SELECT COUNT(*) FROM rebates) AS rebates, (SELECT COALESCE(SUM(cents), 0) FROM rebates) AS rebate_cents, "
        "(SELECT COUNT(*) FROM withdrawals WHERE status IN ('pending', 'paid')) AS withdrawals, "
        "(SELECT COALESCE(SUM(cents), 0) FROM withdrawals WHERE status IN ('pending', 'paid')) AS withdrawn_cents");
    // A SELECT of scalar subqueries with no FROM always yields exactly one row, so r[0] exists
    // even when the tables are empty.
    const sql::Row row = r[0];
    report_.members = row.Int("members");
    report_.balanceCents = row.Int("balance_cents");
    report_.rebates = row.Int("rebates");
    report_.rebateCents = row.Int("rebate_cents");
    report_.withdrawals = row.Int("withdrawals");
    report_.withdrawnCents = row.Int("withdrawn_cents");
  }

  // A rejected withdrawal went back to the balance; pending and paid ones
  // left it.
  void Balances(sql::Connection& c) {
    // The WHERE keeps only broken members. Example: rebates 500 cents, a pending withdrawal of 200
    // and a balance of 400 give 500 − 200 = 300 ≠ 400, so that member is returned; a rejected
    // withdrawal would be left out of the 200.
    sql::Result r = c.Exec(
        "SELECT m.account, m.balance_cents, COALESCE(r.total, 0) AS credited, COALESCE(w.total, 0) AS asked "
        "FROM members m "
        "LEFT JOIN (SELECT member_id, SUM(cents) AS total FROM rebates GROUP BY member_id) r ON r.member_id = m.id "
        "LEFT JOIN (SELECT member_id, SUM(cents) AS total FROM withdrawals WHERE status IN ('pending', 'paid') "
        "GROUP BY member_id) w ON w.member_id = m.id "
        "WHERE m.balance_cents < 0 OR m.balance_cents <> COALESCE(r.total, 0) - COALESCE(w.total, 0) "
        "ORDER BY m.id LIMIT $1",
        {int64_t(limit_ + 1)});
    const sql::Field account = r.Named("account"), balanceCents = r.Named("balance_cents"),
                     creditedCents = r.Named("credited"), askedCents = r.Named("asked");
    for (const sql::Row row : r) {
      const std::string who = "member " + TerminalSafe(row.String(account), kShownChars);
      const int64_t balance = row.Int(balanceCents), credited = row.Int(creditedCents), asked = row.Int(askedCents);
      // A single member can add two violations here: a negative balance that also differs from the
      // sum.
      if (balance < 0) Add(who + ": balance " + YuanText(balance) + " yuan is below zero");
      if (balance != credited - asked)
        Add(who + ": balance " + YuanText(balance) + " yuan, but rebates " + YuanText(credited) +
            " minus withdrawals " + YuanText(asked) + " make " + YuanText(credited - asked) + " yuan");
    }
  }

  void Rebates(sql::Connection& c) {
    // The LEFT JOINs keep rebates whose payment or sending member is gone; their NULL ids match
    // the first tests of the WHERE.
    sql::Result r = c.Exec(
        "SELECT r.id AS rebate, r.cents AS rebate_cents, p.id AS payment, p.member_id AS payer, "
        "p.cents AS payment_cents, r.from_member_id AS from_member, f.id AS from_found, f.inviter_id AS from_inviter, "
        "r.member_id AS receiver "
        "FROM rebates r LEFT JOIN payments p ON p.id = r.payment_id "
        "LEFT JOIN members f ON f.id = r.from_member_id "
        "WHERE p.id IS NULL OR p.member_id <> r.from_member_id OR f.id IS NULL OR f.inviter_id IS NULL "
        "OR f.inviter_id <> r.member_id OR r.cents <= 0 OR r.cents > p.cents ORDER BY r.id LIMIT $1",
        {int64_t(limit_ + 1)});
    const sql::Field id = r.Named("rebate"), cents = r.Named("rebate_cents"), payment = r.Named("payment"),
                     payer = r.Named("payer"), paymentCents = r.Named("payment_cents"), from = r.Named("from_member"),
                     fromFound = r.Named("from_found"), fromInviter = r.Named("from_inviter"),
                     receiver = r.Named("receiver");
    for (const sql::Row row : r) {
      const std::string rebate = "rebate " + std::to_string(row.Int(id));
      // The branches test the WHERE conditions in the same order, and the first match alone names
      // the fault. The last branch is left with amounts of zero or below, or above the payment.
      if (row.IsNull(payment)) {
        Add(rebate + ": its payment is missing");
      } else if (row.Int(payer) != row.Int(from)) {
        Add(rebate + ": its payment " + std::to_string(row.Int(payment)) + " was made by another member");
      } else if (row.IsNull(fromFound) || row.IsNull(fromInviter) || row.Int(fromInviter) != row.Int(receiver)) {
        Add(rebate + ": it went to a member who is not the payer's inviter");
      } else {
        Add(rebate + ": " + YuanText(row.Int(cents)) + " yuan on a payment of " + YuanText(row.Int(paymentCents)) +
            " yuan");
      }
    }
  }

  // Every chain of inviters ends at a member without one.
  void Invites(sql::Connection& c) {
    // Only members with an inviter enter the maps. A walk that reaches a member without an
    // inviter, or an id that is not a member, finds no entry and stops there as a sound end.
    sql::Result r = c.Exec("SELECT id, inviter_id, account FROM members WHERE inviter_id IS NOT NULL");
    std::map<int64_t, int64_t> inviter;
    std::map<int64_t, std::string> account;
    const sql::Field id = r.Named("id"), inviterId = r.Named("inviter_id"), name = r.Named("account");
    for (const sql::Row row : r) {
      inviter[row.Int(id)] = row.Int(inviterId);
      account[row.Int(id)] = row.String(name);
    }
    // 0: not seen, 1: on the chain being followed, 2: ends well or reported.
    std::map<int64_t, int> state;
    for (const auto& [start, unused] : inviter) {
      std::vector<int64_t> chain;
      int64_t at = start;
      // Marks each new member 1 until the walk leaves the map or meets a member already seen.
      // Meeting a 1 means the walk came back into its own path. Example: A→B, B→C, C→B; starting
      // at A marks A, B and C, then meets B again, and the cycle B -> C -> B is reported once.
      while (inviter.count(at) && state[at] == 0) {
        state[at] = 1;
        chain.push_back(at);
        at = inviter[at];
      }
      if (inviter.count(at) && state[at] == 1) {
        std::string names;
        const int64_t first = at;
        do {
          names += (names.empty() ? "" : " -> ") + TerminalSafe(account[at], kShownChars);
          at = inviter[at];
        } while (at != first && names.size() < 200);
        Add("invite cycle: " + names + " -> " + TerminalSafe(account[first], kShownChars));
      }
      // Later walks stop at members marked 2, so each member is followed at most once in total.
      for (int64_t id : chain) state[id] = 2;
    }
  }

  void Draws(sql::Connection& c) {
    // report_.draws and the first and latest issues count every row, sound or not.
    sql::Result r = c.Exec("SELECT issue, date, r1, r2, r3, r4, r5, r6, blue FROM draws ORDER BY issue");
    report_.draws = r.Rows();
    const DrawReader read(r);
    std::optional<Draw> previous;
    bool first = true;
    for (const sql::Row row : r) {
      Draw draw = read(row);
      // std::exchange returns true only for the first row.
      if (std::exchange(first, false)) report_.firstIssue = draw.issue;
      report_.latestIssue = draw.issue;
      std::string reason = CheckDraw(draw);
      if (reason.empty() && previous) reason = CheckOrder(*previous, draw);
      if (!reason.empty()) {
        // An unsound row is left out, as every reader of the draws does.
        Add("draw " + std::to_string(draw.issue) + ": " + TerminalSafe(reason, kShownChars));
        continue;
      }
      // previous holds only sound draws, so the gap check compares each draw with the last sound
      // one before it.
      if (previous && !IssueFollows(previous->issue, draw.issue))
        Add("draw " + std::to_string(draw.issue) + ": draws missing after " + std::to_string(previous->issue));
      previous = draw;
    }
  }

  LedgerReport& report_;
  size_t limit_;
};

}  // namespace

LedgerReport CheckLedger(const std::string& db, size_t limit) {
  LedgerReport report;
  Checker checker(report, limit);
  // On PostgreSQL the checks run in a snapshot transaction that is rolled back. A StoreError from
  // a query is not caught here and reaches the caller.
  if (IsPostgresUrl(db)) {
    PgConnection c(db);
    c.Begin(sql::Kind::kSnapshot);
    checker.Run(c);
    c.RollbackQuietly();
    return report;
  }
  std::error_code error;
  // A missing path throws instead of being reported as a violation.
  if (!std::filesystem::is_regular_file(db, error)) throw StoreError("no SQLite database file " + db);
  auto pool = OpenSqlitePool(db, /*readOnly=*/true);
  auto c = pool->Acquire();
  try {
    // Passing `limit` caps how many findings SQLite returns.
    sql::Result integrity = c->Exec("PRAGMA integrity_check(" + std::to_string(limit) + ")");
    // SQLite gives its findings as rows, or as one row of lines.
    const sql::Field finding = integrity.Named("integrity_check");
    for (const sql::Row row : integrity) {
      const std::string text = row.String(finding);
      if (text == "ok") continue;
      size_t start = 0;
      while (start < text.size()) {
        // find gives npos when there is no further newline; std::min clamps it to the end of the
        // text, so the last line is taken and start moves past the end.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        // Empty lines and lines that start with "***" are skipped.
        if (!line.empty() && !line.starts_with("***")) checker.Add("integrity: " + TerminalSafe(line, kShownChars));
        start = end + 1;
      }
    }
  } catch (const StoreError& e) {
    // An integrity check that cannot run counts as damage, so the ledger checks are not tried.
    checker.Add(std::string("integrity: ") + e.what());
    return report;
  }
  if (!report.violations.empty()) return report;  // the rows of a damaged file prove nothing
  try {
    // Violations recorded before a failure stay in the report, and the failing read is added as
    // one more violation.
    c->Begin(sql::Kind::kSnapshot);
    checker.Run(*c);
    c->RollbackQuietly();
  } catch (const StoreError& e) {
    c->RollbackQuietly();
    checker.Add(std::string("cannot read the ledger: ") + e.what());
  }
  return report;
}

}  // namespace qx
