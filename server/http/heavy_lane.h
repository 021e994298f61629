// A lane of its own for pages that cost CPU (the ticket check, the wheels,
// the trend chart): a few threads at a lower priority than the rest of the
// process and a bounded queue in which one client holds only a few places.
// Clients take turns: each client's waiting requests queue behind those of
// the others, so one that sends many waits for them, not everyone else. A
// request that finds no room is refused at once instead of waiting, unless
// another client holds more of the queue: then that client's newest waiting
// request gives way. So a flood of these pages can neither take the threads
// that members and data requests run on, nor pile up work and memory without
// end, nor keep a new visitor out.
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

  // How far below the process's own priority the lane runs (nice steps).
  static constexpr int kLowerBy = 5;
  // An IPv6 client is its /64; once this many /64s of one /48 are in the
  // lane at once, that /48 takes its turns and its share as one client.
  static constexpr size_t kSubnetsGrouped = 4;

  enum class Admission { kTaken, kFull, kClientFull };
  // Queues work for client unless the lane, or the client's share of it, is
  // full; nothing runs then. A request taken may later give way to another
  // client's: then gaveWay runs instead of work (on the thread of that
  // client's Submit), and it must answer the request.
  Admission Submit(const std::string& client, std::function<void()> gaveWay, std::function<void()> work);

 private:
  struct Job {
    std::string client;  // its limit key
    std::string share;   // whose turn it takes: the client, or its /48
    std::function<void()> work, gaveWay;
  };
  struct Share {
    std::deque<Job> queue;
    size_t held = 0;  // queued and running
  };
  void Work();
  std::string ShareOf(const std::string& client, const std::string& site) const;
  void Release(const Job& job);  // under the mutex: the job left the lane

  const size_t waiting_, perClient_;
  const std::chrono::milliseconds pause_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::unordered_map<std::string, Share> shares_;
  std::deque<std::string> turns_;  // the shares with a queued job, the next to run first
  size_t queued_ = 0;
  // The /64 clients in the lane by their /48: client -> jobs held.
  std::unordered_map<std::string, std::unordered_map<std::string, size_t>> sites_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qx
