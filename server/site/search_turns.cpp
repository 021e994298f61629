/*
 * Take and Give share one free-slot count and a queue of owed turns under one mutex: Take lets a
 * caller in when no one else is owed first, and otherwise queues it.
 */
#include "server/site/search_turns.h"

#include <algorithm>

namespace qx::site {

bool SearchTurns::Take(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  while (!owed_.empty() && owed_.front().until < now) owed_.pop_front();
  // The first client in the queue gets the free slot; anyone else waits while a turn is owed.
  if (free_ > 0 && (owed_.empty() || owed_.front().client == client)) {
    if (!owed_.empty()) owed_.pop_front();
    --free_;
    return true;
  }
  auto mine = std::find_if(owed_.begin(), owed_.end(), [&client](const Owed& o) { return o.client == client; });
  if (mine != owed_.end())
    mine->until = std::max(mine->until, now + kKept);
  else if (owed_.size() < kMostOwed)
    owed_.push_back({client, now + kKept});
  return false;
}

void SearchTurns::Give(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  ++free_;
  if (!owed_.empty()) owed_.front().until = std::max(owed_.front().until, now + kKept);
}

}  // namespace qx::site
