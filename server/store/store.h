// What the endpoints and the operator commands need from the database. One
// implementation over the SQL layer (server/store/sql/) for SQLite and
// PostgreSQL; SQL stays behind this interface. Every money movement is one
// transaction inside the store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/core/draw_feed.h"
#include "server/core/draws.h"
#include "server/core/engine.h"

namespace qx {

// Why a store call failed. Busy and conflict pass (another writer, a lost
// connection, a transaction that lost a race): the caller may refuse this
// request and serve the next. Broken does not pass by waiting (a malformed
// statement, a full disk, a damaged file, a schema from a newer server).
enum class StoreFailure { kBusy, kConflict, kBroken };

struct StoreError : std::runtime_error {
  explicit StoreError(const std::string& message, StoreFailure failure = StoreFailure::kBroken)
      : std::runtime_error(message), failure(failure) {}
  StoreFailure failure;
};

struct Member {
  int64_t id = 0;
  std::string account;       // UTF-8
  std::string passwordHash;  // Argon2id string
  std::optional<int64_t> inviterId;
  int depthMonths = 0;
  int64_t balanceCents = 0;
  int64_t pendingCents = 0;    // of the one pending withdrawal, 0 when none
  int64_t withdrawnCents = 0;  // paid out so far
  std::string payee;           // UTF-8, as the client sent it
  // Bumped by every password change. Sessions and cached verifications made
  // against an older generation are refused, so a check that raced a change
  // never outlives it.
  int64_t passwordGeneration = 0;
};

struct Rebate {
  std::string fromAccount;  // the invited member whose payment earned it
  int64_t cents = 0;
};

struct Withdrawal {
  int64_t id = 0;
  std::string account;
  int64_t cents = 0;
  std::string payee;
  std::string status;  // "pending", "paid", "rejected"
  std::string created;
};

struct StartCount {
  std::string version;
  std::string day;
  int64_t count = 0;
};

struct StoreTotals {
  int64_t members = 0;
  int64_t invitedMembers = 0;
  int64_t paymentsCents = 0;
  int64_t rebatesCents = 0;
  int64_t balanceCents = 0;
  int64_t pendingCents = 0;
  int64_t withdrawnCents = 0;
};

enum class BindResult { kBound, kAlreadyBound, kUnknownInviter, kSelf, kCycle, kUnknownMember };
enum class WithdrawResult { kAccepted, kPendingExists, kOverBalance, kUnknownMember, kPasswordChanged };

// Events counted under a key within a window that starts at the first of
// them (failed logins, registrations, password changes).
struct EventCount {
  int64_t count = 0;        // events in the current window
  int64_t waitSeconds = 0;  // > 0: refused, the window ends in that many seconds
};

// One operator's correction of a stored draw or prize ("fix-draw",
// "fix-prize"), with the value it replaced.
struct Correction {
  int64_t id = 0;
  int issue = 0;
  std::string what;  // "draw" or "一等奖 per bet" ...
  std::string oldValue;
  std::string newValue;
  std::string created;
};

// What draws are stored: the latest issue (0 for none) and how many.
struct StoredDraws {
  int latestIssue = 0;
  int64_t count = 0;
  bool operator==(const StoredDraws&) const = default;
};

// A featured pick as recorded for the issue it was issued for.
struct IssuedPick {
  int issue = 0;
  Pick pick;
};

// What a prize correction replaced: the amount a winning bet was, nullopt
// when it was not known.
struct ReplacedPrize {
  std::optional<long long> yuanPerBet;
};

struct CreditResult {
  int64_t paymentId = 0;
  std::optional<std::string> inviterAccount;
  int64_t rebateCents = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // Waits for a free database connection so far: how many, and how long in
  // all (microseconds), for the operator's metrics.
  struct PoolWaits {
    uint64_t waits = 0;
    uint64_t micros = 0;
  };
  virtual PoolWaits Waits() const { return {}; }

  // Draws, oldest first.
  virtual std::vector<Draw> LoadDraws() = 0;
  // Latest issue and number of draws: a cheap check whether others added draws.
  virtual StoredDraws DrawsVersion() = 0;
  // Adds draws, all or none, each in order among the stored ones (after the
  // latest, or in a gap in its place). The caller has validated them against
  // the stored history.
  virtual void AddDraws(const std::vector<Draw>& draws) = 0;

  // The stored prizes of the draws fromIssue..toIssue, in issue order.
  virtual std::vector<DrawPrizes> LoadPrizes(int fromIssue, int toIssue) = 0;
  // One sync of the draw feed, in one transaction: adds `added` (draws that
  // follow the stored ones) and writes `prizes` of stored or added draws. A
  // figure already known stays as it is; only unknown ones are filled, so a
  // second writer with the same feed changes nothing. Writes nothing and
  // gives false when the latest stored issue is no longer latestIssue (0 for
  // none) or an added issue is stored already: another writer came first,
  // and the caller looks again.
  virtual bool AddFeed(int latestIssue, const std::vector<Draw>& added, const std::vector<DrawPrizes>& prizes) = 0;

  // Replaces the stored draw of fixed.issue and records the correction, in
  // one transaction; gives the draw it replaced, nullopt when that issue is
  // not stored. The fixed draw must stay in order among its neighbours
  // (StoreError otherwise, nothing written).
  virtual std::optional<Draw> FixDraw(const Draw& fixed) = 0;
  // Sets the amount a winning bet of prize type `type` of a stored draw
  // (nullopt: not known) and records the correction, in one transaction;
  // gives the amount it replaced, or nullopt when the draw is not stored.
  virtual std::optional<ReplacedPrize> FixPrize(int issue, int type, std::optional<long long> yuanPerBet) = 0;
  virtual std::vector<Correction> Corrections() = 0;
  // How many corrections were made: a running server reloads its draws when
  // this changes, as when draws are added.
  virtual int64_t CorrectionCount() = 0;

  virtual std::optional<std::string> Setting(const std::string& key) = 0;
  virtual void SetSetting(const std::string& key, const std::optional<std::string>& value) = 0;

  // Records the featured pick issued for an issue that is not drawn yet. Does
  // nothing when a pick is recorded for it already (the first one stands) or
  // when that issue or a later one is drawn: the check and the write are one
  // statement, so every recorded pick was issued before its draw.
  virtual void RecordPick(int issue, int depthMonths, const Pick& pick) = 0;
  virtual std::optional<Pick> RecordedPick(int issue) = 0;
  // Every recorded pick, in issue order.
  virtual std::vector<IssuedPick> RecordedPicks() = 0;

  // One program start. A day keeps at most versionsPerDay version rows; the
  // starts of further versions that day count under "other".
  virtual void CountStart(const std::string& version, const std::string& day, int versionsPerDay) = 0;
  virtual std::vector<StartCount> StartCounts() = 0;
  virtual StoreTotals Totals() = 0;

  virtual std::optional<Member> FindMember(const std::string& account) = 0;
  // Inserts a member; false when the account exists already.
  virtual bool CreateMember(const std::string& account, const std::string& passwordHash, int depthMonths) = 0;
  // The current password generation of a member, nullopt when unknown.
  virtual std::optional<int64_t> PasswordGeneration(int64_t memberId) = 0;
  // Replaces the hash if the password is still at `generation`, bumps the
  // generation and drops every session of the member, in one transaction.
  // False when another change came first (or the member is unknown).
  virtual bool ChangePasswordHash(int64_t memberId, int64_t generation, const std::string& passwordHash) = 0;
  virtual BindResult BindInviter(const std::string& account, const std::string& inviterAccount) = 0;
  virtual std::vector<Rebate> Rebates(int64_t memberId) = 0;

  // A payment by a member; credits the inviter RebateCents of it in the same
  // transaction. nullopt when the account is unknown.
  virtual std::optional<CreditResult> Credit(const std::string& account, int64_t cents, double share) = 0;
  // Balance -> pending and the payee saved, in one transaction, provided the
  // password checked for it is still at `generation`. cents > 0: another
  // amount is the caller's fault (std::invalid_argument).
  virtual WithdrawResult RequestWithdrawal(int64_t memberId, int64_t generation, int64_t cents,
                                           const std::string& payee) = 0;
  virtual std::vector<Withdrawal> Withdrawals(bool pendingOnly) = 0;
  // pending -> paid (to the total withdrawn) or rejected (back to the
  // balance). False when the id is not a pending withdrawal.
  virtual bool DecideWithdrawal(int64_t id, bool pay) = 0;

  // Sessions keep only a hash of their token. A session is stored only when
  // the member's password is still at `generation` (the one the login
  // checked), else false; the member keeps at most perMember sessions, the
  // oldest go.
  virtual bool AddSession(const std::string& tokenHash, int64_t memberId, int64_t generation, int64_t expiresAt,
                          int perMember) = 0;
  // The member of a live session made under the current password generation.
  virtual std::optional<int64_t> SessionMember(const std::string& tokenHash, int64_t now) = 0;

  // Throttling counters, shared by every server on the database. Counts one
  // event under key unless `limit` were counted in the window already: check
  // and count are one atomic step, so concurrent tries cannot overshoot.
  virtual EventCount CountEvent(const std::string& key, int limit, int64_t windowSeconds, int64_t now) = 0;
  // The same check without counting.
  virtual EventCount PeekEvents(const std::string& key, int limit, int64_t now) = 0;
  // Takes back one counted event (a try that succeeded), or all of them.
  virtual void UncountEvent(const std::string& key, bool all) = 0;

  // Housekeeping, run off the request path now and then: removes at most
  // `batch` expired sessions and expired counters, and folds the per-day
  // start counts of days before foldBeforeDay into one row per version and
  // month. Gives the number of rows removed.
  virtual int64_t Tidy(int64_t now, const std::string& foldBeforeDay, int batch) = 0;
};

// Opens (creating and migrating when needed) the SQLite database at path.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
// Opens the PostgreSQL database at url (postgresql://user@host:port/name),
// creating and migrating its tables; up to `connections` at once. With
// replySeconds > 0 a statement the database does not answer in that long
// (a stalled server) fails as busy, and so does waiting that long for a
// free connection.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections, int replySeconds = 0);
// A postgresql:// or postgres:// URL opens PostgreSQL, anything else is a
// SQLite file (which bounds its waits by itself).
std::unique_ptr<Store> OpenStore(const std::string& db, int connections, int replySeconds = 0);
// The database as messages may show it: a URL without its password.
std::string ShownDatabase(const std::string& db);

// The inviter's part of a payment: share/1 of it, the share taken to the
// nearest millionth (so that 100 fen at 0.29 are 29 fen, not the 28.999...
// of floating point), rounded down to the fen.
int64_t RebateCents(int64_t cents, double share);

// A recorded pick as the store keeps it: the reds as one text of two-digit
// numbers apart by single spaces ("01 02 03 04 05 06"), the blue in a column
// of its own.
std::string StoredPickReds(const Pick& pick);
Pick StoredPick(const std::string& reds, int64_t blue);

}  // namespace qx
