// What the books of a site must satisfy, checked on a SQLite file or a
// PostgreSQL database as it is: the file's own integrity, every balance equal
// to the rebates credited minus the withdrawals asked, every rebate tied to its
// payment and to the payer's inviter, invites without a cycle, and the draws
// sound and in issue order with none missing. Reads only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct LedgerReport {
  // The first violations found, each in words naming its rows; empty when
  // the books hold.
  std::vector<std::string> violations;
  bool more = false;  // violations beyond `limit` were found and left out
  int64_t members = 0, rebates = 0, withdrawals = 0, draws = 0;
  int64_t balanceCents = 0, rebateCents = 0, withdrawnCents = 0;  // withdrawn: pending and paid
  int firstIssue = 0, latestIssue = 0;
};

// Throws StoreError when the database cannot be opened at all (no such file,
// no connection); a file SQLite finds damaged is a violation.
LedgerReport CheckLedger(const std::string& db, size_t limit = 20);

}  // namespace qx
