// Member credentials: Argon2id hashes (libsodium), an in-memory cache of
// successful verifications so that data requests, which carry the password
// every time, do not pay Argon2 each time, a limiter of failed logins, and
// session tokens. Never stores or logs a password in the clear.
#pragma once

#include <condition_variable>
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
  int64_t generation = 0;  // of the password hash that verified; stale once it changes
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

// Bounds the Argon2 work in flight: at most `active` runs at once and
// `waiting` more queued; a further one is refused at once, so a flood of
// password checks turns into quick refusals instead of minutes of queue,
// and the pool threads left over keep serving requests that need no hashing.
class HashingGate {
 public:
  HashingGate(int active, int waiting) : active_(active), waiting_(waiting) {}
  bool Enter();
  void Leave();
  int threadsNeeded() const { return active_ + waiting_; }

 private:
  const int active_, waiting_;
  std::mutex mutex_;
  std::condition_variable free_;
  int running_ = 0, queued_ = 0;
};

}  // namespace qx
