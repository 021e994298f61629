// The check of a member's credentials (zh/mm) that the member endpoints and
// a member's data request share: their form, the throttle, a remembered
// verification or Argon2 through the hashing gate, and registration of an
// unknown account where the caller allows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/api/accounts.h"
#include "server/api/throttle.h"
#include "server/core/server_text.h"
#include "server/store/store.h"

namespace qx {

enum class AuthStatus { kOk, kBadForm, kEmpty, kTooLong, kUnknown, kWrongPassword, kLimited, kBusy };

struct Auth {
  AuthStatus status = AuthStatus::kUnknown;
  VerifiedMember member;
  std::string account;
  int64_t waitSeconds = 0;
  int delayMs = 0;
  bool registered = false;
};

// The refusal for a check that did not pass, after the endpoint's status word.
std::string AuthMessage(AuthStatus status, int64_t waitSeconds = 0);
// Whole minutes to wait, at least one.
std::string Minutes(int64_t seconds);
int64_t UnixNow();

class Credentials {
 public:
  // hashingAtOnce 0: one Argon2 run per core.
  Credentials(Store& store, Throttle& throttle, int memberMonths, int hashingAtOnce, int hashingQueue);

  // Decodes and checks zh/mm and verifies them (cache first, Argon2 after);
  // registers an unknown account when mayRegister.
  Auth Authenticate(const Query& query, const std::string& address, bool mayRegister);
  // Argon2 through the gate; nullopt when the gate is full.
  std::optional<std::string> GatedHash(const std::string& password);
  // The remembered verifications of account are no longer good.
  void Forget(const std::string& account) { verified_.Forget(account); }
  // Threads the blocking pool needs so that requests without hashing never
  // wait behind queued Argon2 work.
  int HashingThreads() const { return hashing_.threadsNeeded(); }

 private:
  Auth CheckPassword(Auth auth, const std::string& password, const std::string& address, bool mayRegister);
  std::optional<bool> GatedVerify(const std::string& hash, const std::string& password);

  Store& store_;
  Throttle& throttle_;
  const int memberMonths_;
  VerificationCache verified_;
  HashingGate hashing_;
};

}  // namespace qx
