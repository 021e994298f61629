// What the server counts for the operator's monitoring, written out in
// Prometheus' text exposition format on a listener of its own. One registry
// per process: each network thread counts its requests into a shard of its
// own (no lock, no shared cache line, no allocation); rarer events are
// atomics; values kept elsewhere (connections, draws, the database pool,
// the process) are read by collectors when the page is asked for.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/message.h"

namespace qx {

class Metrics {
 public:
  // Routes beyond this many are counted as the last one's neighbour "none".
  static constexpr size_t kMostRoutes = 63;
  // Upper bounds of the latency histogram's buckets, in microseconds.
  static constexpr std::array<uint32_t, 14> kBucketsUs =
      {100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000, 5000000};
  // Reasons a login is refused, as the login refusals series names them.
  static constexpr std::array<std::string_view, 9> kLoginReasons =
      {"bad_form", "empty", "too_long", "unknown_account", "wrong_password", "limited", "busy", "session", "other"};

  Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // The route names (index as HttpHandler::RouteOf gives them); the index
  // names.size() and beyond count as route "none". Call before serving.
  void SetRoutes(std::vector<std::string> names);
  size_t NoRoute() const { return routeCount_; }

  // Requests are counted only while a metrics listener is open; without one
  // the network threads pay nothing for them.
  void SetCountingRequests(bool counting) { countingRequests_ = counting; }
  bool countingRequests() const { return countingRequests_; }

  // Gives the calling thread a shard of its own for CountRequest; network
  // threads call it once when they start.
  void BindThread();
  // One answered request: its route, status, lane and the time from its
  // arrival to its answer. Lock-free on a bound thread.
  void CountRequest(size_t route, int status, Lane lane, std::chrono::steady_clock::duration took);

  void ConnectionRefused() { connectionsRefused_.fetch_add(1, std::memory_order_relaxed); }
  // Kept by the lane itself, under its lock, so a scrape sees each page
  // either waiting or running.
  void HeavyQueued(int delta) { heavyQueued_.fetch_add(delta, std::memory_order_relaxed); }
  void HeavyRunning(int delta) { heavyRunning_.fetch_add(delta, std::memory_order_relaxed); }
  void HeavyRefused(bool clientFull) { heavyRefused_[clientFull].fetch_add(1, std::memory_order_relaxed); }
  // An answer refused because the store was busy, or failed (a fault).
  void StoreRefusal(bool fault) { storeRefusals_[fault].fetch_add(1, std::memory_order_relaxed); }
  // reason: one of kLoginReasons; any other counts as "other".
  void LoginRefused(std::string_view reason);
  // The end of a look at the draw feed, at unixTime.
  void FeedSync(bool ok, int64_t unixTime);

  // The periodic reload from the store, which tells whether the store
  // answers: started, and ended (ok: without an error).
  void SetRefreshPeriod(std::chrono::seconds period) { refreshPeriod_ = period; }
  void RefreshStarted();
  void RefreshEnded(bool ok);
  // True when the last reload succeeded within a second, recently enough,
  // and none has run for longer than a second since.
  bool StoreHealthy() const;

  // Lines a collector appends when the page is asked for (a "# HELP",
  // "# TYPE" and the samples, each ending in "\n").
  using Collector = std::function<void(std::string& out)>;
  void AddCollector(Collector collector);

  // The whole page.
  std::string Text() const;

  // Helpers for collectors: one gauge or counter with its header.
  static void AppendSeries(std::string& out, std::string_view name, std::string_view type, std::string_view help,
                           double value);

 private:
  struct Shard;
  Shard& Fallback();

  bool countingRequests_ = false;
  size_t routeCount_ = 0;
  std::vector<std::string> routes_;
  mutable std::mutex shardsMutex_;  // taken when a thread binds and when scraped
  std::vector<std::unique_ptr<Shard>> shards_;
  std::atomic<uint64_t> connectionsRefused_{0};
  std::atomic<int64_t> heavyQueued_{0};
  std::atomic<int64_t> heavyRunning_{0};
  std::array<std::atomic<uint64_t>, 2> heavyRefused_{};
  std::array<std::atomic<uint64_t>, 2> storeRefusals_{};
  std::array<std::atomic<uint64_t>, kLoginReasons.size()> loginRefusals_{};
  std::atomic<int64_t> feedSuccess_{0}, feedFailure_{0};
  std::chrono::seconds refreshPeriod_{1};
  std::atomic<int64_t> refreshStarted_{0};  // steady ns; 0 when none runs
  std::atomic<int64_t> refreshOk_{0};       // steady ns of the last good end
  std::atomic<int64_t> refreshOkTook_{0};   // its duration, ns
  mutable std::mutex collectorsMutex_;
  std::vector<Collector> collectors_;
};

// The process's registry.
Metrics& ServerMetrics();

}  // namespace qx
