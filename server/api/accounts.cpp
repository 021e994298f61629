/*
 * Wraps libsodium for member credentials: Argon2id password strings, random hex session tokens
 * with their unkeyed hashes, a verification cache under a per-process random key, and a gate on
 * how many callers hash at once. The cache keeps a keyed digest of account and password, so Find
 * matches only the password last given to Remember for that account. Each Enter on HashingGate
 * that returns true is paired with one Leave.
 */
#include "server/api/accounts.h"

#include <sodium.h>

#include <stdexcept>

namespace qx {

// sodium_init returns 1 when already initialised, so repeat calls still count as success.
bool InitCrypto() { return sodium_init() >= 0; }

std::string HashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash,
                            password.data(),
                            password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  // The library writes a NUL-terminated string into the buffer, and the conversion copies up to
  // that NUL.
  return hash;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

namespace {
std::string Hex(const unsigned char* data, size_t size) {
  // bin2hex also writes a terminating NUL, hence the extra byte, which is dropped again below: 32
  // raw bytes give 64 hex characters.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}
}  // namespace

std::string NewSessionToken() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

std::string SessionTokenHash(const std::string& token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest,
                     sizeof digest,
                     reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(),
                     nullptr,
                     0);
  return Hex(digest, sizeof digest);
}

VerificationCache::VerificationCache() { randombytes_buf(key_, sizeof key_); }

std::string VerificationCache::Digest(const std::string& account, const std::string& password) const {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash_state state;
  crypto_generichash_init(&state, key_, sizeof key_, sizeof digest);
  // Length-prefixed, so ("ab","c") and ("a","bc") differ.
  uint32_t length = uint32_t(account.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(account.data()), account.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
  crypto_generichash_final(&state, digest, sizeof digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::optional<VerifiedMember> VerificationCache::Find(const std::string& account, const std::string& password) {
  // The digest is computed before the lock is taken, so the mutex is held only for the lookup;
  // sodium_memcmp compares the two 32-byte digests in constant time.
  std::string digest = Digest(account, password);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(account);
  if (it == entries_.end() || sodium_memcmp(it->second.digest.data(), digest.data(), digest.size()) != 0)
    return std::nullopt;
  return it->second.member;
}

void VerificationCache::Remember(const std::string& account, const std::string& password, VerifiedMember member) {
  std::string digest = Digest(account, password);
  std::lock_guard lock(mutex_);
  // Bounded: a flood of accounts restarts the cache rather than growing it.
  // debt: cleared whole, not by age: after a flood every member pays Argon2 once more.
  if (entries_.size() > 200000) entries_.clear();
  // Replaces any earlier entry, so only the password remembered last for an account can hit.
  entries_[account] = Entry{std::move(digest), member};
}

void VerificationCache::Forget(const std::string& account) {
  std::lock_guard lock(mutex_);
  entries_.erase(account);
}

bool HashingGate::Enter() {
  std::unique_lock lock(mutex_);
  // Once active_ callers are hashing, up to waiting_ more queue for a free slot, and any beyond
  // that get false at once. The wait predicate rechecks the count after each wakeup.
  if (running_ >= active_) {
    if (queued_ >= waiting_) return false;
    ++queued_;
    free_.wait(lock, [this] { return running_ < active_; });
    --queued_;
  }
  ++running_;
  return true;
}

void HashingGate::Leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // The notify comes after the lock is released, so the woken waiter can take the mutex straight
  // away.
  free_.notify_one();
}

}  // namespace qx
