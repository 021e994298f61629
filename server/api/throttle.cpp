/*
 * Keeps the limits on password work as event counters in the store, each stored as a kind prefix
 * plus its subject. Limits are looked at with PeekEvents, which counts nothing, and tries are
 * counted with CountEvent, which checks and counts in one call; each key counted goes into a
 * Reservation. The caller makes the Reservation first, then keeps or clears its keys; its
 * destructor takes back any still held, unless an exception is unwinding.
 */
#include "server/api/throttle.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace qx {

namespace {

constexpr int64_t kDaySeconds = 86400;

const char* Prefix(ThrottleKind kind) {
  switch (kind) {
    case ThrottleKind::kAddress:
      return "a:";
    case ThrottleKind::kPair:
      return "p:";
    case ThrottleKind::kAccount:
      return "m:";
    case ThrottleKind::kStrangerDay:
      return "d:";
    case ThrottleKind::kStrangerSlot:
      return "s:";
    case ThrottleKind::kKnownPlace:
      return "k:";
    case ThrottleKind::kRegistration:
      return "r:";
    case ThrottleKind::kChangeByAccount:
      return "c:";
    case ThrottleKind::kChangeByAddress:
      return "c@";
  }
  return "?:";
}

}  // namespace

std::string ThrottleKey::Stored() const { return Prefix(kind) + subject; }

Reservation::Reservation(Store& store) : store_(store), exceptions_(std::uncaught_exceptions()) {}

Reservation::~Reservation() {
  // Unwinding from a failed store call, the counts stay: the database is
  // busy or gone, and a count that stands only errs on the side of refusing.
  if (std::uncaught_exceptions() > exceptions_) return;
  // false takes back one event, where Clear passes true for all of a key's events; the first store
  // failure leaves the remaining keys counted.
  for (const ThrottleKey& key : keys_) {
    try {
      store_.UncountEvent(key.Stored(), false);
    } catch (const StoreError&) {
      return;  // debt: a count that could not go back stands until its window ends
    }
  }
}

void Reservation::Keep(ThrottleKind kind) {
  // Dropped keys are no longer taken back when the reservation goes.
  std::erase_if(keys_, [kind](const ThrottleKey& key) { return key.kind == kind; });
}

void Reservation::Clear(ThrottleKind kind) {
  // Each key is dropped once cleared, so the destructor does not take it back again; a store
  // failure here reaches the caller.
  for (const ThrottleKey& key : keys_)
    if (key.kind == kind) store_.UncountEvent(key.Stored(), true);
  Keep(kind);
}

int64_t Throttle::Admit(Reservation& held, ThrottleKey key, int limit, int64_t windowSeconds, int64_t now) {
  EventCount counted = store_.CountEvent(key.Stored(), limit, windowSeconds, now);
  if (counted.waitSeconds > 0) return counted.waitSeconds;
  // Only an admitted key is held; a refused one returns its wait and adds nothing.
  held.Add(std::move(key));
  return 0;
}

int64_t Throttle::Wait(const ThrottleKey& key, int limit, int64_t now) {
  return store_.PeekEvents(key.Stored(), limit, now).waitSeconds;
}

int64_t Throttle::StrangerWait(const std::string& account, int64_t now) {
  // While the day's budget has room there is no wait; past it, the slot key with limit 1 allows
  // one guess per slot.
  if (Wait(ThrottleKey::Of(ThrottleKind::kStrangerDay, account), limits_.strangerGuessesPerDay, now) == 0) return 0;
  return Wait(ThrottleKey::Of(ThrottleKind::kStrangerSlot, account), 1, now);
}

bool Throttle::KnownPlace(const std::string& account, const std::string& address, int64_t now) {
  return store_.PeekEvents(ThrottleKey::Of(ThrottleKind::kKnownPlace, account, address).Stored(), 1, now).count > 0;
}

int64_t Throttle::AddressWait(const std::string& address, int64_t now) {
  return Wait(ThrottleKey::Of(ThrottleKind::kAddress, address), limits_.addressFailures, now);
}

int64_t Throttle::AdmitUnknown(Reservation& held, const std::string& address, int64_t now) {
  return Admit(held,
               ThrottleKey::Of(ThrottleKind::kAddress, address),
               limits_.addressFailures,
               limits_.failureWindowSeconds,
               now);
}

Throttle::Guess Throttle::AdmitGuess(Reservation& held, const std::string& account, const std::string& address,
                                     int64_t now) {
  const int64_t window = limits_.failureWindowSeconds;
  const ThrottleKey addressKey = ThrottleKey::Of(ThrottleKind::kAddress, address);
  const ThrottleKey pairKey = ThrottleKey::Of(ThrottleKind::kPair, account, address);
  Guess guess;
  // Looked at first, so that a refused try writes nothing.
  guess.waitSeconds =
      std::max(Wait(addressKey, limits_.addressFailures, now), Wait(pairKey, limits_.pairFailures, now));
  // From an address that never logged in to the account, a guess also
  // spends the account's budget of strangers, whatever address it comes from.
  const bool known = KnownPlace(account, address, now);
  // The stranger budget is looked at only for an unknown address, and only when the address and
  // pair already allow the try.
  if (guess.waitSeconds == 0 && !known) guess.waitSeconds = StrangerWait(account, now);
  if (guess.waitSeconds > 0) return guess;

  // Counted, each in one step with its check: a concurrent try may have
  // taken the last place since.
  if ((guess.waitSeconds = Admit(held, addressKey, limits_.addressFailures, window, now)) > 0) return guess;
  // The slot is counted only when the day's budget refuses, so a guess within the budget never
  // uses a slot; a key counted before a later refusal stays in held and goes back with it.
  if (!known &&
      Admit(held,
            ThrottleKey::Of(ThrottleKind::kStrangerDay, account),
            limits_.strangerGuessesPerDay,
            kDaySeconds,
            now) > 0 &&
      (guess.waitSeconds =
           Admit(held, ThrottleKey::Of(ThrottleKind::kStrangerSlot, account), 1, limits_.strangerSlotSeconds, now)) > 0)
    return guess;
  if ((guess.waitSeconds = Admit(held, pairKey, limits_.pairFailures, window, now)) > 0) return guess;
  const ThrottleKey accountKey = ThrottleKey::Of(ThrottleKind::kAccount, account);
  // The account count has no limit, so it never refuses and only sets the delay. With the
  // defaults, count 6 gives 250 ms, count 8 gives 1000 and count 10 reaches the 4000 cap; the
  // shift is capped at 20 so it stays small.
  const EventCount byAccount = store_.CountEvent(accountKey.Stored(), std::numeric_limits<int>::max(), window, now);
  held.Add(accountKey);
  const int64_t over = byAccount.count - limits_.accountFailuresBeforeDelay;
  if (over > 0)
    guess.delayMs = int(std::min<int64_t>(limits_.accountDelayMostMs,
                                          int64_t(limits_.accountDelayFirstMs) << std::min<int64_t>(over - 1, 20)));
  return guess;
}

void Throttle::Succeeded(Reservation& held, const std::string& account, const std::string& address, int64_t now) {
  // Clear takes every failure of the pair and account keys, not only this try's.
  held.Clear(ThrottleKind::kPair);
  held.Clear(ThrottleKind::kAccount);
  const std::string place = ThrottleKey::Of(ThrottleKind::kKnownPlace, account, address).Stored();
  // Removing and recounting restarts the known-place window from now: 90 days is 7,776,000
  // seconds.
  store_.UncountEvent(place, true);  // the place is known for its days from now
  store_.CountEvent(place, 1, int64_t(limits_.knownPlaceDays) * kDaySeconds, now);
}

int64_t Throttle::AdmitRegistration(Reservation& held, const std::string& address, int64_t now) {
  return Admit(held,
               ThrottleKey::Of(ThrottleKind::kRegistration, address),
               limits_.registrationsPerAddressHour,
               3600,
               now);
}

int64_t Throttle::AdmitPasswordChange(const std::string& account, const std::string& address, int64_t now) {
  // Counted outside any Reservation, so these counts stand; a refusal by account counts nothing
  // for the address, while a refusal by address leaves the account count in place.
  EventCount byAccount = store_.CountEvent(ThrottleKey::Of(ThrottleKind::kChangeByAccount, account).Stored(),
                                           limits_.passwordChangesPerAccountHour,
                                           3600,
                                           now);
  if (byAccount.waitSeconds > 0) return byAccount.waitSeconds;
  return store_
      .CountEvent(ThrottleKey::Of(ThrottleKind::kChangeByAddress, address).Stored(),
                  limits_.passwordChangesPerAddressHour,
                  3600,
                  now)
      .waitSeconds;
}

int64_t Throttle::Peek(const std::string& account, const std::string& address, int64_t now) {
  int64_t wait = std::max(Wait(ThrottleKey::Of(ThrottleKind::kPair, account, address), limits_.pairFailures, now),
                          Wait(ThrottleKey::Of(ThrottleKind::kAddress, address), limits_.addressFailures, now));
  if (!KnownPlace(account, address, now)) wait = std::max(wait, StrangerWait(account, now));
  return wait;
}

}  // namespace qx
