// The run-time wheel searches the whole server runs at once, given in turn:
// a visitor refused while others searched is owed a turn, and the next free
// slot is kept for the first one owed for a while, so one visitor asking
// back to back cannot hold the slot every time.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace qx::site {

class SearchTurns {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a turn owed is kept after the visitor last asked or the slot
  // came free, whichever is later; past it the next visitor may take it.
  static constexpr auto kKept = std::chrono::seconds(10);
  // Visitors owed a turn at once; further ones are refused without one.
  static constexpr size_t kMostOwed = 64;

  explicit SearchTurns(int slots) : free_(slots) {}

  // True when client (by its limit key) may search now; Give must follow.
  bool Take(const std::string& client, Clock::time_point now);
  void Give(Clock::time_point now);

 private:
  struct Owed {
    std::string client;
    Clock::time_point until;
  };
  std::mutex mutex_;
  int free_;
  std::deque<Owed> owed_;  // the first owed first
};

}  // namespace qx::site
