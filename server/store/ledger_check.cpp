// The checks of check-db, written once over the SQL layer: each query
// returns only the rows that break a rule, so a sound site of any size costs
// a few scans.
#include "server/store/ledger_check.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "server/core/draws.h"
#include "server/core/server_text.h"
#include "server/store/postgres/pg_connection.h"
#include "server/store/sqlite/sqlite_connection.h"
#include "server/store/store.h"

namespace qx {

namespace {

class Checker {
 public:
  Checker(LedgerReport& report, size_t limit) : report_(report), limit_(limit) {}

  void Add(std::string violation) {
    if (report_.violations.size() < limit_)
      report_.violations.push_back(std::move(violation));
    else
      report_.more = true;
  }

  void Run(sql::Connection& c) {
    Totals(c);
    Balances(c);
    Rebates(c);
    Invites(c);
    Draws(c);
  }

 private:
  void Totals(sql::Connection& c) {
    sql::Result r = c.Exec(
        "SELECT (SELECT COUNT(*) FROM members), (SELECT COALESCE(SUM(balance_cents), 0) FROM members), "
        "(SELECT COUNT(*) FROM rebates), (SELECT COALESCE(SUM(cents), 0) FROM rebates), "
        "(SELECT COUNT(*) FROM withdrawals WHERE status IN ('pending', 'paid')), "
        "(SELECT COALESCE(SUM(cents), 0) FROM withdrawals WHERE status IN ('pending', 'paid'))");
    report_.members = r.Int(0, 0);
    report_.balanceCents = r.Int(0, 1);
    report_.rebates = r.Int(0, 2);
    report_.rebateCents = r.Int(0, 3);
    report_.withdrawals = r.Int(0, 4);
    report_.withdrawnCents = r.Int(0, 5);
  }

  // A rejected withdrawal went back to the balance; pending and paid ones
  // left it.
  void Balances(sql::Connection& c) {
    sql::Result r = c.Exec(
        "SELECT m.account, m.balance_cents, COALESCE(r.total, 0), COALESCE(w.total, 0) FROM members m "
        "LEFT JOIN (SELECT member_id, SUM(cents) AS total FROM rebates GROUP BY member_id) r ON r.member_id = m.id "
        "LEFT JOIN (SELECT member_id, SUM(cents) AS total FROM withdrawals WHERE status IN ('pending', 'paid') "
        "GROUP BY member_id) w ON w.member_id = m.id "
        "WHERE m.balance_cents < 0 OR m.balance_cents <> COALESCE(r.total, 0) - COALESCE(w.total, 0) "
        "ORDER BY m.id LIMIT $1",
        {int64_t(limit_ + 1)});
    for (int i = 0; i < r.Rows(); ++i) {
      const std::string who = "member " + TerminalSafe(r.Text(i, 0), kShownChars);
      const int64_t balance = r.Int(i, 1), credited = r.Int(i, 2), asked = r.Int(i, 3);
      if (balance < 0) Add(who + ": balance " + YuanText(balance) + " yuan is below zero");
      if (balance != credited - asked)
        Add(who + ": balance " + YuanText(balance) + " yuan, but rebates " + YuanText(credited) +
            " minus withdrawals " + YuanText(asked) + " make " + YuanText(credited - asked) + " yuan");
    }
  }

  void Rebates(sql::Connection& c) {
    sql::Result r = c.Exec(
        "SELECT r.id, r.cents, p.id, p.member_id, p.cents, r.from_member_id, f.id, f.inviter_id, r.member_id "
        "FROM rebates r LEFT JOIN payments p ON p.id = r.payment_id "
        "LEFT JOIN members f ON f.id = r.from_member_id "
        "WHERE p.id IS NULL OR p.member_id <> r.from_member_id OR f.id IS NULL OR f.inviter_id IS NULL "
        "OR f.inviter_id <> r.member_id OR r.cents <= 0 OR r.cents > p.cents ORDER BY r.id LIMIT $1",
        {int64_t(limit_ + 1)});
    for (int i = 0; i < r.Rows(); ++i) {
      const std::string rebate = "rebate " + std::to_string(r.Int(i, 0));
      if (r.IsNull(i, 2)) {
        Add(rebate + ": its payment is missing");
      } else if (r.Int(i, 3) != r.Int(i, 5)) {
        Add(rebate + ": its payment " + std::to_string(r.Int(i, 2)) + " was made by another member");
      } else if (r.IsNull(i, 6) || r.IsNull(i, 7) || r.Int(i, 7) != r.Int(i, 8)) {
        Add(rebate + ": it went to a member who is not the payer's inviter");
      } else {
        Add(rebate + ": " + YuanText(r.Int(i, 1)) + " yuan on a payment of " + YuanText(r.Int(i, 4)) + " yuan");
      }
    }
  }

  // Every chain of inviters ends at a member without one.
  void Invites(sql::Connection& c) {
    sql::Result r = c.Exec("SELECT id, inviter_id, account FROM members WHERE inviter_id IS NOT NULL");
    std::map<int64_t, int64_t> inviter;
    std::map<int64_t, std::string> account;
    for (int i = 0; i < r.Rows(); ++i) {
      inviter[r.Int(i, 0)] = r.Int(i, 1);
      account[r.Int(i, 0)] = r.Text(i, 2);
    }
    // 0: not seen, 1: on the chain being followed, 2: ends well or reported.
    std::map<int64_t, int> state;
    for (const auto& [start, unused] : inviter) {
      std::vector<int64_t> chain;
      int64_t at = start;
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
      for (int64_t id : chain) state[id] = 2;
    }
  }

  void Draws(sql::Connection& c) {
    sql::Result r = c.Exec("SELECT issue, date, r1, r2, r3, r4, r5, r6, blue FROM draws ORDER BY issue");
    report_.draws = r.Rows();
    std::optional<Draw> previous;
    for (int i = 0; i < r.Rows(); ++i) {
      Draw draw;
      draw.issue = int(r.Int(i, 0));
      draw.date = r.Text(i, 1);
      for (int k = 0; k < 6; ++k) draw.reds[size_t(k)] = int(r.Int(i, 2 + k));
      draw.blue = int(r.Int(i, 8));
      if (i == 0) report_.firstIssue = draw.issue;
      report_.latestIssue = draw.issue;
      std::string reason = CheckDraw(draw);
      if (reason.empty() && previous) reason = CheckOrder(*previous, draw);
      if (!reason.empty()) {
        // An unsound row is left out, as every reader of the draws does.
        Add("draw " + std::to_string(draw.issue) + ": " + TerminalSafe(reason, kShownChars));
        continue;
      }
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
  if (IsPostgresUrl(db)) {
    PgConnection c(db);
    c.Begin(sql::Kind::kSnapshot);
    checker.Run(c);
    c.RollbackQuietly();
    return report;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(db, error)) throw StoreError("no SQLite database file " + db);
  auto pool = OpenSqlitePool(db, /*readOnly=*/true);
  auto c = pool->Acquire();
  try {
    sql::Result integrity = c->Exec("PRAGMA integrity_check(" + std::to_string(limit) + ")");
    // SQLite gives its findings as rows, or as one row of lines.
    for (int i = 0; i < integrity.Rows(); ++i) {
      const std::string text = integrity.Text(i, 0);
      if (text == "ok") continue;
      size_t start = 0;
      while (start < text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (!line.empty() && !line.starts_with("***")) checker.Add("integrity: " + TerminalSafe(line, kShownChars));
        start = end + 1;
      }
    }
  } catch (const StoreError& e) {
    checker.Add(std::string("integrity: ") + e.what());
    return report;
  }
  if (!report.violations.empty()) return report;  // the rows of a damaged file prove nothing
  try {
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
