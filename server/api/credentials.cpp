/*
 * Checks a member's account and password from start to end. Authenticate validates the encoded zh
 * and mm, answers from the verification cache while the member's password generation still
 * matches, and otherwise passes the check to CheckPassword. CheckPassword consults the throttle
 * before each Argon2 run, registers an unknown account when the caller allows it, and puts each
 * success in the cache. Every Argon2 run goes through the shared hashing gate, so a full gate
 * shows up as kBusy rather than a wait. AuthMessage turns a status into the client's refusal text.
 */
#include "server/api/credentials.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/core/figures.h"

namespace qx {

namespace {

// Runs one Argon2 job through the gate; nullopt when the gate is full.
template <class Job>
auto ThroughGate(HashingGate& gate, Job job) -> std::optional<decltype(job())> {
  // The guard is built only after Enter succeeds, and its destructor calls Leave even if the job
  // throws, so each admitted run frees its slot exactly once.
  if (!gate.Enter()) return std::nullopt;
  struct Leave {
    HashingGate& gate;
    ~Leave() { gate.Leave(); }
  } leave{gate};
  return job();
}

}  // namespace

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Rounds up to whole minutes with a floor of one: 61 seconds gives 2, and 0 or a negative wait
// gives 1.
std::string Minutes(int64_t seconds) { return std::to_string(std::max<int64_t>(1, (seconds + 59) / 60)); }

std::string AuthMessage(AuthStatus status, int64_t waitSeconds) {
  switch (status) {
    case AuthStatus::kBadForm:
      return "账号或密码格式不正确！";
    case AuthStatus::kEmpty:
      return "账号和密码不能为空！";
    case AuthStatus::kTooLong:
      return "账号最多6个字节（3个汉字），密码最多5个字节！";
    case AuthStatus::kUnknown:
      return "账号不存在，请先登录注册！";
    case AuthStatus::kWrongPassword:
      return "密码错误，请重新输入！";
    case AuthStatus::kLimited:
      return "登录失败次数过多，请" + Minutes(waitSeconds) + "分钟后再试！";
    case AuthStatus::kBusy:
      return "服务器繁忙，请稍后重试！";
    case AuthStatus::kOk:
      break;
  }
  // kOk has no refusal of its own and ends up with this general text.
  return "账号或密码错误！";
}

Credentials::Credentials(Store& store, Throttle& throttle, int memberMonths, int hashingAtOnce, int hashingQueue)
    : store_(store),
      throttle_(throttle),
      memberMonths_(memberMonths),
      hashing_(hashingAtOnce > 0 ? hashingAtOnce : int(std::max(1u, std::thread::hardware_concurrency())),
               hashingQueue) {}

Auth Credentials::Authenticate(const Query& query, const std::string& address, bool mayRegister) {
  Auth auth;
  auto zh = QueryValue(query, "zh");
  auto mm = QueryValue(query, "mm");
  // A missing or empty raw value is kEmpty. Values that decode to empty are caught again after
  // decoding, since their raw text was not empty.
  if (!zh || !mm || zh->empty() || mm->empty()) {
    auth.status = AuthStatus::kEmpty;
    return auth;
  }
  auto account = DecodeCredential(*zh);
  auto password = DecodeCredential(*mm);
  if (!account || !password) {
    auth.status = AuthStatus::kBadForm;
    return auth;
  }
  if (account->empty() || password->empty()) {
    auth.status = AuthStatus::kEmpty;
    return auth;
  }
  // Lengths are counted in code page 936 bytes, the unit of the kTooLong message. Text that cannot
  // be counted that way is kBadForm.
  auto accountLength = CodePage936Length(*account);
  auto passwordLength = CodePage936Length(*password);
  if (!accountLength || !passwordLength) {
    auth.status = AuthStatus::kBadForm;
    return auth;
  }
  if (*accountLength > kAccountBytes || *passwordLength > kPasswordBytes) {
    auth.status = AuthStatus::kTooLong;
    return auth;
  }
  auth.account = *account;
  // A verification remembered for the member's current password generation
  // needs no Argon2; the refusals of the address still come first, or a
  // refused address could tell a right guess from a wrong one.
  if (auto cached = verified_.Find(*account, *password)) {
    auth.waitSeconds = throttle_.Peek(*account, address, UnixNow());
    if (auth.waitSeconds > 0) {
      auth.status = AuthStatus::kLimited;
      return auth;
    }
    // A changed generation means the stored hash was replaced after this entry verified. The hit
    // is then ignored, and the check goes on to Argon2.
    if (store_.PasswordGeneration(cached->id) == cached->generation) {
      auth.status = AuthStatus::kOk;
      auth.member = *cached;
      return auth;
    }
  }
  return CheckPassword(std::move(auth), *password, address, mayRegister);
}

// A password check with Argon2. Whatever the throttle counted for it goes
// back when `held` goes, unless the try was a guess: a wrong password, or a
// name that is no member.
Auth Credentials::CheckPassword(Auth auth, const std::string& password, const std::string& address, bool mayRegister) {
  const std::string& account = auth.account;
  const int64_t now = UnixNow();
  // finish sets the status and the wait on auth and returns a copy of it, so every exit also
  // carries the account, member and delayMs set so far.
  auto finish = [&auth](AuthStatus status, int64_t waitSeconds = 0) {
    auth.status = status;
    auth.waitSeconds = waitSeconds;
    return auth;
  };
  // The address's own wait is checked before the reservation and the member lookup, so a limited
  // address stops here.
  if (int64_t wait = throttle_.AddressWait(address, now)) return finish(AuthStatus::kLimited, wait);
  Reservation held(store_);
  auto member = store_.FindMember(account);
  if (!member && mayRegister) {
    // A name that is not sound for a new account is refused before any registration is counted.
    if (!SoundNewAccount(account)) return finish(AuthStatus::kBadForm);
    if (int64_t wait = throttle_.AdmitRegistration(held, address, now)) return finish(AuthStatus::kLimited, wait);
    auto hash = GatedHash(password);
    if (!hash) return finish(AuthStatus::kBusy);
    auth.registered = store_.CreateMember(account, *hash, memberMonths_);
    // The registration count is kept only when CreateMember really made the account; otherwise it
    // goes back when held goes.
    if (auth.registered) held.Keep(ThrottleKind::kRegistration);
    member = store_.FindMember(account);  // a racing registration of the same account is verified below
    if (member && auth.registered) {
      throttle_.Succeeded(held, account, address, now);
      auth.member = {member->id, member->depthMonths, member->passwordGeneration};
      verified_.Remember(account, password, auth.member);
      return finish(AuthStatus::kOk);
    }
  }
  // Reached for an unknown name when registration is off, or when a registration created nothing
  // and no member exists.
  if (!member) {
    if (int64_t wait = throttle_.AdmitUnknown(held, address, now)) return finish(AuthStatus::kLimited, wait);
    held.Keep();
    return finish(AuthStatus::kUnknown);
  }
  // Only a try at an existing member's password counts as a guess. Its delayMs is returned in auth
  // for the endpoint to apply.
  const Throttle::Guess guess = throttle_.AdmitGuess(held, account, address, now);
  if (guess.waitSeconds > 0) return finish(AuthStatus::kLimited, guess.waitSeconds);
  auth.delayMs = guess.delayMs;
  auto right = GatedVerify(member->passwordHash, password);
  // A full gate returns kBusy without Keep, so whatever the throttle counted for this try goes
  // back.
  if (!right) return finish(AuthStatus::kBusy);
  if (!*right) {
    held.Keep();
    return finish(AuthStatus::kWrongPassword);
  }
  throttle_.Succeeded(held, account, address, now);
  auth.member = {member->id, member->depthMonths, member->passwordGeneration};
  // The cache is updated only after a real success, so later requests with the same password skip
  // Argon2 until the generation changes or Forget runs.
  verified_.Remember(account, password, auth.member);
  return finish(AuthStatus::kOk);
}

std::optional<std::string> Credentials::GatedHash(const std::string& password) {
  return ThroughGate(hashing_, [&] { return HashPassword(password); });
}

std::optional<bool> Credentials::GatedVerify(const std::string& hash, const std::string& password) {
  return ThroughGate(hashing_, [&] { return VerifyPassword(hash, password); });
}

}  // namespace qx
