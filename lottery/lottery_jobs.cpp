/*
 * Runs one lottery job at a time: a job arriving meanwhile is queued or replaces a queued job with
 * its key, and the first caller drains the queue.
 */
#include "lottery/lottery_jobs.h"

#include <deque>
#include <utility>

namespace {

struct Waiting {
  std::string key;
  std::function<void()> job;
};

bool running = false;
std::deque<Waiting> waiting;

}  // namespace

bool RunLotteryJob(const std::string& key, std::function<void()> job) {
  if (running) {
    for (Waiting& queued : waiting) {
      // Empty keys never match, so each keyless job gets its own queue entry.
      if (!key.empty() && queued.key == key) {
        queued.job = std::move(job);
        return false;
      }
    }
    waiting.push_back({key, std::move(job)});
    return false;
  }
  running = true;
  job();
  // Jobs queued by a draining job also run in this loop.
  while (!waiting.empty()) {
    Waiting next = std::move(waiting.front());
    waiting.pop_front();
    next.job();
  }
  running = false;
  return true;
}

bool LotteryJobRunning() { return running; }

size_t LotteryJobsWaiting() { return waiting.size(); }
