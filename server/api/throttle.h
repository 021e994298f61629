// The limits on password work: failed logins per address, per account and
// address, and per account from strangers; registrations per address;
// password changes. The counters live in the store, shared by every server
// on the database. A try is counted before it is made, in one step with its
// limit check, so concurrent tries cannot slip past a limit; a Reservation
// takes each count back unless the try turns out to be a guess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/store.h"

namespace qx {

// What a counter limits. The stored key is a short prefix and the subject;
// the prefixes are those of databases written before, so their rows still count.
enum class ThrottleKind {
  kAddress,          // failed logins of a client address, over all accounts
  kPair,             // failed logins of an address on one account
  kAccount,          // failed logins of an account from anywhere: slows its checks
  kStrangerDay,      // an account's daily budget of guesses from addresses it does not know
  kStrangerSlot,     // past that budget, one further guess per slot
  kKnownPlace,       // an address that logged in to the account
  kRegistration,     // new accounts made from an address
  kChangeByAccount,  // password changes of an account
  kChangeByAddress,  // password changes from an address
};

struct ThrottleKey {
  ThrottleKind kind;
  std::string subject;  // an address, an account, or both

  static ThrottleKey Of(ThrottleKind kind, std::string_view subject) { return {kind, std::string(subject)}; }
  // The account is UTF-8 without control characters, so "\n" cannot occur in it.
  static ThrottleKey Of(ThrottleKind kind, std::string_view account, std::string_view address) {
    return {kind, std::string(account) + "\n" + std::string(address)};
  }
  // The key as the store keeps it.
  std::string Stored() const;
};

struct ThrottleLimits {
  // Failed password checks within the window: an address is refused on one
  // account after pairFailures and on every account after addressFailures;
  // an account alone is never refused, each check of it is slowed instead.
  int pairFailures = 5;
  int addressFailures = 20;
  int failureWindowSeconds = 900;
  int accountFailuresBeforeDelay = 5;
  int accountDelayFirstMs = 250;  // doubled for each further failure
  int accountDelayMostMs = 4000;
  // Wrong passwords an account takes in a day from addresses that never
  // logged in to it, and past those one more per strangerSlotSeconds: the
  // owner from a new address waits a slot at most, while guesses from any
  // number of addresses stay within the two. An address that logged in to
  // the account (within knownPlaceDays of its last login there) is held only
  // by the limits above.
  int strangerGuessesPerDay = 30;
  int strangerSlotSeconds = 900;
  int knownPlaceDays = 90;
  int registrationsPerAddressHour = 30;
  int passwordChangesPerAccountHour = 3;
  int passwordChangesPerAddressHour = 10;
};

// Counted events that go back when this goes, unless kept: a try that turns
// out not to be a guess (refused for load or form, or right) costs nothing.
class Reservation {
 public:
  explicit Reservation(Store& store);
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation();

  void Add(ThrottleKey key) { keys_.push_back(std::move(key)); }
  // The counts stand: the try was a guess.
  void Keep() { keys_.clear(); }
  void Keep(ThrottleKind kind);
  // Every event of the keys of this kind goes, not only this one's: a right
  // password wipes the failures before it.
  void Clear(ThrottleKind kind);

 private:
  Store& store_;
  std::vector<ThrottleKey> keys_;
  int exceptions_;  // in flight when made: a store failure unwinding leaves the counts as they are
};

class Throttle {
 public:
  Throttle(Store& store, ThrottleLimits limits) : store_(store), limits_(limits) {}

  // Each Admit counts the try in `held` and gives 0, or gives the seconds
  // until it may be tried again. A refused try writes no row: the limits
  // are looked at first, the cheapest key first, and counted only when none
  // refuses (a race that a count still loses is taken back).

  // The wait of a client address, counting nothing: looked at before
  // anything else is read.
  int64_t AddressWait(const std::string& address, int64_t now);
  // A try on a name that is no member: it costs the address alone.
  int64_t AdmitUnknown(Reservation& held, const std::string& address, int64_t now);
  // A password check of an existing account from address.
  struct Guess {
    int64_t waitSeconds = 0;
    int delayMs = 0;  // the check answers this late: the account has failed often
  };
  Guess AdmitGuess(Reservation& held, const std::string& account, const std::string& address, int64_t now);
  // The password was right: the failures of the address on the account and
  // of the account go, and the address becomes one the account knows.
  void Succeeded(Reservation& held, const std::string& account, const std::string& address, int64_t now);
  int64_t AdmitRegistration(Reservation& held, const std::string& address, int64_t now);
  // Counted for good: each change costs Argon2 whatever comes of it.
  int64_t AdmitPasswordChange(const std::string& account, const std::string& address, int64_t now);
  // What a login that needs no check (a remembered verification) still
  // meets, counting nothing: a refused address must not tell a right
  // password from a wrong one.
  int64_t Peek(const std::string& account, const std::string& address, int64_t now);

  const ThrottleLimits& limits() const { return limits_; }

 private:
  // Counts key in `held` within its limit; the wait when refused.
  int64_t Admit(Reservation& held, ThrottleKey key, int limit, int64_t windowSeconds, int64_t now);
  int64_t Wait(const ThrottleKey& key, int limit, int64_t now);
  // Past the day's budget of strangers, the wait for the next slot.
  int64_t StrangerWait(const std::string& account, int64_t now);
  bool KnownPlace(const std::string& account, const std::string& address, int64_t now);

  Store& store_;
  const ThrottleLimits limits_;
};

}  // namespace qx
