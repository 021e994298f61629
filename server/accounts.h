// Member credentials: Argon2id hashes (libsodium), an in-memory cache of
// successful verifications so that data requests, which carry the password
// every time, do not pay Argon2 each time, a limiter of failed logins, and
// session tokens. Never stores or logs a password in the clear.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qx {

// Must run once before any other call here.
bool InitCrypto();

// Argon2id with libsodium's interactive limits (about 64 MB, tens of ms).
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);

// Random session token (hex) and the hash the store keeps of it.
std::string NewSessionToken();
std::string SessionTokenHash(const std::string& token);

// account -> keyed hash of the password that verified last. A process-wide
// random key makes the cached values useless outside this process.
struct VerifiedMember {
  int64_t id = 0;
  int depthMonths = 0;
};
class VerificationCache {
 public:
  VerificationCache();
  std::optional<VerifiedMember> Find(const std::string& account, const std::string& password);
  void Remember(const std::string& account, const std::string& password, VerifiedMember member);
  void Forget(const std::string& account);

 private:
  struct Entry {
    std::string digest;
    VerifiedMember member;
  };
  std::string Digest(const std::string& account, const std::string& password) const;
  unsigned char key_[32];
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// Failed logins per key (an account or a client address): after `limit`
// failures within `window`, the key is refused until the window has passed
// since its first failure.
class FailureLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  FailureLimiter(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}
  // Seconds to wait, or 0 when the key may try.
  int64_t WaitSeconds(const std::string& key);
  void Fail(const std::string& key);
  void Clear(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point first;
  };
  void Prune(Clock::time_point now);
  int limit_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  Clock::time_point lastPrune_{};
};

}  // namespace qx
