// A lane of its own for pages that cost CPU (the ticket check, the wheels,
// the trend chart): a few threads at a lower priority and a bounded queue in
// which one client holds only a few places. A request that finds no room is
// refused at once instead of waiting, so a flood of these pages can neither
// take the threads that members and data requests run on, nor pile up work
// and memory without end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qx {

class HeavyLane {
 public:
  // waiting: requests queued beyond the running ones; perClient: requests of
  // one client (by its limit key) queued or running at once; pause (tests):
  // how long each job waits before it runs, standing for a slow page.
  HeavyLane(int threads, size_t waiting, size_t perClient, std::chrono::milliseconds pause = {});
  ~HeavyLane();  // drops what waits, lets what runs finish
  HeavyLane(const HeavyLane&) = delete;
  HeavyLane& operator=(const HeavyLane&) = delete;

  enum class Admission { kTaken, kFull, kClientFull };
  // Queues work for client unless the lane, or the client's share of it, is
  // full; nothing runs then.
  Admission Submit(const std::string& client, std::function<void()> work);

 private:
  struct Job {
    std::string client;
    std::function<void()> work;
  };
  void Work();

  const size_t waiting_, perClient_;
  const std::chrono::milliseconds pause_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  std::unordered_map<std::string, size_t> perClientCount_;  // queued and running
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qx
