/*
 * A byte budget is shared by every answer, as a whole-server total and a per-client share. Take
 * checks both under one mutex and records the bytes in a State that grants also point to, so the
 * budget outlives the AnswerMemory. The bytes are returned when a Grant is destroyed, or partly
 * through Keep. Body ties a grant's life to a shared string.
 */
#include "server/site/answer_memory.h"

#include <cassert>

namespace qx::site {

struct AnswerMemory::Grant::State {
  std::mutex mutex;
  size_t whole = 0, perClient = 0;
  size_t held = 0;
  std::unordered_map<std::string, size_t> byClient;
};

AnswerMemory::Grant::Grant(std::shared_ptr<State> state, std::string client, size_t bytes)
    : state_(std::move(state)), client_(std::move(client)), bytes_(bytes) {}

AnswerMemory::Grant::Grant(Grant&& other) noexcept
    : state_(std::move(other.state_)), client_(std::move(other.client_)), bytes_(other.bytes_) {
  other.bytes_ = 0;
}

AnswerMemory::Grant::~Grant() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  assert(state_->held >= bytes_);
  state_->held -= bytes_;
  auto mine = state_->byClient.find(client_);
  // A client's entry is erased when it reaches zero, so the map holds only clients that still hold
  // bytes.
  if (mine != state_->byClient.end() && (mine->second -= bytes_) == 0) state_->byClient.erase(mine);
}

void AnswerMemory::Grant::Keep(size_t bytes) {
  // Keep can only shrink a grant; a larger or equal size, or a moved-from grant, changes nothing.
  if (!state_ || bytes >= bytes_) return;
  std::lock_guard lock(state_->mutex);
  state_->held -= bytes_ - bytes;
  state_->byClient[client_] -= bytes_ - bytes;
  bytes_ = bytes;
}

AnswerMemory::AnswerMemory(size_t whole, size_t perClient) : state_(std::make_shared<Grant::State>()) {
  Limit(whole, perClient);
}

void AnswerMemory::Limit(size_t whole, size_t perClient) {
  std::lock_guard lock(state_->mutex);
  state_->whole = whole;
  state_->perClient = perClient;
}

std::optional<AnswerMemory::Grant> AnswerMemory::Take(const std::string& client, size_t bytes) {
  std::lock_guard lock(state_->mutex);
  Grant::State& s = *state_;
  auto mine = s.byClient.find(client);
  const size_t own = mine == s.byClient.end() ? 0 : mine->second;
  // The min keeps the subtraction from wrapping when Limit has lowered a budget below what is
  // held: whole 100 with 120 held leaves 0 free.
  if (bytes > s.whole - std::min(s.whole, s.held) || bytes > s.perClient - std::min(s.perClient, own))
    return std::nullopt;
  s.held += bytes;
  s.byClient[client] += bytes;
  return Grant(state_, client, bytes);
}

size_t AnswerMemory::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

std::shared_ptr<const std::string> AnswerMemory::Body(std::string text, Grant grant) {
  // The text goes before the grant: the budget never counts bytes as free
  // that are still allocated.
  struct Held {
    Grant grant;
    std::string text;
  };
  auto held = std::make_shared<Held>(Held{std::move(grant), std::move(text)});
  // The aliasing constructor hands out a pointer to the text while sharing ownership of the whole
  // Held, so the grant lives exactly as long as the body.
  return std::shared_ptr<const std::string>(held, &held->text);
}

}  // namespace qx::site
