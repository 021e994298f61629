/*
 * Gathers the server's counters and renders them as Prometheus text for GET /metrics. Each network
 * thread calls BindThread once to get a shard it alone writes with plain relaxed stores; threads
 * that never bind count into one shared fallback shard with atomic additions. Text sums all shards
 * under shardsMutex_, then appends the single counters, the gauges, each collector's series and
 * two figures read from /proc. RefreshStarted and RefreshEnded stamp each reload so that
 * StoreHealthy can judge the store, and ServerMetrics hands out the one process-wide instance.
 */
#include "server/http/metrics.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>

namespace qx {

namespace {

// The statuses counted apart; any other is "other".
constexpr std::array<int, 15> kStatuses = {200, 206, 304, 400, 403, 404, 405, 413, 416, 429, 431, 499, 500, 503, 0};
// The order follows the Lane enum (network 0, blocking 1, heavy 2), because CountRequest indexes
// these arrays by size_t(lane).
constexpr std::array<std::string_view, 3> kLanes = {"network", "blocking", "heavy"};

// Returns the position of status in kStatuses and must stay in step with it: 429 gives 9, while an
// uncounted status such as 418 gives 14, the trailing 0 that Text prints as "other".
size_t StatusIndex(int status) {
  switch (status) {
    case 200:
      return 0;
    case 206:
      return 1;
    case 304:
      return 2;
    case 400:
      return 3;
    case 403:
      return 4;
    case 404:
      return 5;
    case 405:
      return 6;
    case 413:
      return 7;
    case 416:
      return 8;
    case 429:
      return 9;
    case 431:
      return 10;
    case 499:
      return 11;
    case 500:
      return 12;
    case 503:
      return 13;
    default:
      return 14;
  }
}

// A steady-clock reading in the clock's own ticks; the refresh stamps only ever compare
// differences of these readings.
int64_t SteadyNs() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// 24 characters hold any uint64_t, whose largest value has 20 digits; only the digits that
// to_chars wrote are appended.
void AppendNumber(std::string& out, uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// %.9g keeps up to nine significant digits without trailing zeros, so a bound of 2500 µs divided
// by 1e6 prints as 0.0025.
void AppendDouble(std::string& out, double value) {
  char digits[32];
  const int n = std::snprintf(digits, sizeof digits, "%.9g", value);
  out.append(digits, size_t(n));
}

// A label value as the format escapes it: backslash, double quote, newline.
void AppendLabel(std::string& out, std::string_view value) {
  // Example: a"b becomes a\"b; a newline becomes the two characters \n and is not copied itself,
  // hence the continue.
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
}

// Every metric family gets its HELP line and then its TYPE line before any of its samples.
void AppendHeader(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Pages and files of the process, read from /proc when scraped.
double ResidentBytes() {
  // The second field of statm is the resident size in pages, so it is multiplied by the page size;
  // any failure to open or parse the file reports 0.
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(file, "%lu %lu", &size, &resident);
  std::fclose(file);
  return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) : 0;
}

// Counts every entry not starting with '.', which skips "." and ".."; a folder that cannot be
// opened reports 0.
double OpenFiles() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return 0;
  double files = 0;
  while (dirent* entry = readdir(folder))
    if (entry->d_name[0] != '.') ++files;
  closedir(folder);
  return files - 1;  // the folder's own descriptor
}

}  // namespace

// Counts of one network thread. Only that thread writes them, with a
// relaxed load and store (no locked instruction); the scrape reads them.
struct alignas(64) Metrics::Shard {
  // shared is true only for the fallback shard that the constructor creates.
  explicit Shard(bool shared) : shared(shared) {}
  const bool shared;  // the fallback of unbound threads: atomic additions
  // Indexed [route][status]. CountRequest clamps route to routeCount_, so the row just past the
  // named routes gathers the unrouted requests, and rows beyond it stay zero.
  std::array<std::array<std::atomic<uint64_t>, kStatuses.size()>, kMostRoutes + 1> requests{};
  // One slot per bucket bound and one more for durations above the last bound (+Inf), for each
  // lane.
  std::array<std::array<std::atomic<uint64_t>, kBucketsUs.size() + 1>, kLanes.size()> buckets{};
  std::array<std::atomic<uint64_t>, kLanes.size()> sumNs{};

  // The load-then-store is correct only while a single thread writes the shard; the fallback shard
  // is written by many threads and so needs fetch_add.
  void Add(std::atomic<uint64_t>& counter, uint64_t n) {
    if (shared)
      counter.fetch_add(n, std::memory_order_relaxed);
    else
      counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  }
};

namespace {
// owner is stored as well, so a thread bound to one Metrics instance falls back when it counts
// into another instance.
struct Binding {
  const Metrics* owner = nullptr;
  void* shard = nullptr;
};
thread_local Binding tBinding;
}  // namespace

// The fallback shard is created first, which keeps it at shards_.front() for Fallback.
Metrics::Metrics() { shards_.push_back(std::make_unique<Shard>(true)); }

Metrics::Shard& Metrics::Fallback() { return *shards_.front(); }

// Names past kMostRoutes are dropped, and any route index at or above routeCount_ is then counted
// as "none".
void Metrics::SetRoutes(std::vector<std::string> names) {
  if (names.size() > kMostRoutes) names.resize(kMostRoutes);
  routes_ = std::move(names);
  routeCount_ = routes_.size();
}

// Every call adds a new shard, even for a thread that is already bound, and no shard is ever
// removed, so counts outlive their thread. The unique_ptr keeps the Shard's address fixed when the
// vector grows.
void Metrics::BindThread() {
  std::lock_guard lock(shardsMutex_);
  shards_.push_back(std::make_unique<Shard>(false));
  tBinding = {this, shards_.back().get()};
}

// A negative duration counts as 0 ns; the duration is also truncated to whole microseconds to pick
// a bucket, so 1500 ns lands in the first bucket whose bound is at least 1.
void Metrics::CountRequest(size_t route, int status, Lane lane, std::chrono::steady_clock::duration took) {
  if (!countingRequests_) return;
  Shard& shard = tBinding.owner == this ? *static_cast<Shard*>(tBinding.shard) : Fallback();
  shard.Add(shard.requests[std::min(route, routeCount_)][StatusIndex(status)], 1);
  const size_t l = size_t(lane);
  assert(l < kLanes.size());
  const int64_t ns = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
  const uint64_t us = uint64_t(ns / 1000);
  size_t bucket = 0;
  while (bucket < kBucketsUs.size() && us > kBucketsUs[bucket]) ++bucket;
  shard.Add(shard.buckets[l][bucket], 1);
  shard.Add(shard.sumNs[l], uint64_t(ns));
}

// A reason that is not in kLoginReasons is counted under its last entry.
void Metrics::LoginRefused(std::string_view reason) {
  size_t i = 0;
  while (i + 1 < kLoginReasons.size() && kLoginReasons[i] != reason) ++i;
  loginRefusals_[i].fetch_add(1, std::memory_order_relaxed);
}

// Keeps the Unix time the caller passes, with the default sequentially consistent store.
void Metrics::FeedSync(bool ok, int64_t unixTime) { (ok ? feedSuccess_ : feedFailure_).store(unixTime); }

void Metrics::RefreshStarted() { refreshStarted_.store(SteadyNs(), std::memory_order_relaxed); }

// The exchange resets the start stamp to 0, so StoreHealthy stops seeing a reload in progress; a
// failed reload leaves refreshOk_ untouched, and the store then turns unhealthy once that stamp
// grows stale.
void Metrics::RefreshEnded(bool ok) {
  const int64_t now = SteadyNs();
  const int64_t started = refreshStarted_.exchange(0, std::memory_order_relaxed);
  if (ok && started > 0) {
    refreshOkTook_.store(now - started, std::memory_order_relaxed);
    refreshOk_.store(now, std::memory_order_relaxed);
  }
}

// Unhealthy when a reload has been running for over a second, when the last good reload is too
// old, when none has succeeded yet, or when the last one took over a second. With a one-second
// period, "too old" means more than 3 s ago.
bool Metrics::StoreHealthy() const {
  using std::chrono::nanoseconds;
  constexpr int64_t kSecond = 1'000'000'000;
  const int64_t now = SteadyNs();
  const int64_t started = refreshStarted_.load(std::memory_order_relaxed);
  if (started > 0 && now - started > kSecond) return false;  // a reload waits on the store right now
  const int64_t ok = refreshOk_.load(std::memory_order_relaxed);
  // Within two periods and a second: one reload may be on its way.
  const int64_t fresh = 2 * nanoseconds(refreshPeriod_).count() + kSecond;
  return ok > 0 && now - ok <= fresh && refreshOkTook_.load(std::memory_order_relaxed) <= kSecond;
}

void Metrics::AddCollector(Collector collector) {
  std::lock_guard lock(collectorsMutex_);
  collectors_.push_back(std::move(collector));
}

void Metrics::AppendSeries(std::string& out, std::string_view name, std::string_view type, std::string_view help,
                           double value) {
  AppendHeader(out, name, type, help);
  out.append(name).append(" ");
  AppendDouble(out, value);
  out += '\n';
}

std::string Metrics::Text() const {
  std::string out;
  out.reserve(16 * 1024);
  // Sums over the shards, read as they are: a request counted meanwhile
  // shows in the next scrape.
  std::array<std::array<uint64_t, kStatuses.size()>, kMostRoutes + 1> requests{};
  std::array<std::array<uint64_t, kBucketsUs.size() + 1>, kLanes.size()> buckets{};
  std::array<uint64_t, kLanes.size()> sumNs{};
  {
    // Holding shardsMutex_ stops BindThread from growing shards_ while it is walked.
    std::lock_guard lock(shardsMutex_);
    for (const auto& shard : shards_) {
      for (size_t r = 0; r <= kMostRoutes; ++r)
        for (size_t s = 0; s < kStatuses.size(); ++s)
          requests[r][s] += shard->requests[r][s].load(std::memory_order_relaxed);
      for (size_t l = 0; l < kLanes.size(); ++l) {
        for (size_t b = 0; b <= kBucketsUs.size(); ++b)
          buckets[l][b] += shard->buckets[l][b].load(std::memory_order_relaxed);
        sumNs[l] += shard->sumNs[l].load(std::memory_order_relaxed);
      }
    }
  }

  AppendHeader(out, "qamrotix_http_requests_total", "counter", "Requests answered, by route and status.");
  // Only nonzero route and status pairs are written; row routeCount_ carries the label "none".
  for (size_t r = 0; r <= routeCount_; ++r)
    for (size_t s = 0; s < kStatuses.size(); ++s) {
      if (requests[r][s] == 0) continue;
      out += "qamrotix_http_requests_total{route=\"";
      AppendLabel(out, r < routeCount_ ? std::string_view(routes_[r]) : "none");
      out += "\",status=\"";
      if (kStatuses[s] == 0)
        out += "other";
      else
        AppendNumber(out, unsigned(kStatuses[s]));
      out += "\"} ";
      AppendNumber(out, requests[r][s]);
      out += '\n';
    }

  AppendHeader(out,
               "qamrotix_http_request_duration_seconds",
               "histogram",
               "Time from a request's arrival to its answer, by the lane it ran in.");
  for (size_t l = 0; l < kLanes.size(); ++l) {
    uint64_t cumulative = 0;
    // Bucket values are cumulative, as a histogram requires, so the +Inf bucket equals the _count
    // written below.
    for (size_t b = 0; b <= kBucketsUs.size(); ++b) {
      cumulative += buckets[l][b];
      out.append("qamrotix_http_request_duration_seconds_bucket{lane=\"").append(kLanes[l]).append("\",le=\"");
      if (b < kBucketsUs.size())
        AppendDouble(out, kBucketsUs[b] / 1e6);
      else
        out += "+Inf";
      out += "\"} ";
      AppendNumber(out, cumulative);
      out += '\n';
    }
    out.append("qamrotix_http_request_duration_seconds_sum{lane=\"").append(kLanes[l]).append("\"} ");
    // The summed nanoseconds are printed in seconds.
    AppendDouble(out, double(sumNs[l]) / 1e9);
    out.append("\nqamrotix_http_request_duration_seconds_count{lane=\"").append(kLanes[l]).append("\"} ");
    AppendNumber(out, cumulative);
    out += '\n';
  }

  AppendSeries(out,
               "qamrotix_connections_refused_total",
               "counter",
               "Connections closed at once for want of room (no idle one to give way).",
               double(connectionsRefused_.load(std::memory_order_relaxed)));
  AppendSeries(out,
               "qamrotix_heavy_lane_queued",
               "gauge",
               "Pages that cost CPU waiting for a thread of their lane.",
               double(std::max<int64_t>(0, heavyQueued_.load(std::memory_order_relaxed))));
  AppendSeries(out,
               "qamrotix_heavy_lane_running",
               "gauge",
               "Pages that cost CPU being worked out by their lane.",
               double(std::max<int64_t>(0, heavyRunning_.load(std::memory_order_relaxed))));
  AppendHeader(out, "qamrotix_heavy_lane_refused_total", "counter", "Pages refused with 503 by the lane being full.");
  out.append("qamrotix_heavy_lane_refused_total{reason=\"full\"} ");
  AppendNumber(out, heavyRefused_[0].load(std::memory_order_relaxed));
  out.append("\nqamrotix_heavy_lane_refused_total{reason=\"client_full\"} ");
  AppendNumber(out, heavyRefused_[1].load(std::memory_order_relaxed));
  out += '\n';
  AppendHeader(out,
               "qamrotix_store_refusals_total",
               "counter",
               "Answers refused because the database was busy (503) or failed (500).");
  out.append("qamrotix_store_refusals_total{kind=\"busy\"} ");
  AppendNumber(out, storeRefusals_[0].load(std::memory_order_relaxed));
  out.append("\nqamrotix_store_refusals_total{kind=\"fault\"} ");
  AppendNumber(out, storeRefusals_[1].load(std::memory_order_relaxed));
  out += '\n';
  AppendHeader(out, "qamrotix_login_refusals_total", "counter", "Logins refused, by reason.");
  for (size_t i = 0; i < kLoginReasons.size(); ++i) {
    out.append("qamrotix_login_refusals_total{reason=\"").append(kLoginReasons[i]).append("\"} ");
    AppendNumber(out, loginRefusals_[i].load(std::memory_order_relaxed));
    out += '\n';
  }
  AppendSeries(out,
               "qamrotix_feed_sync_last_success_timestamp_seconds",
               "gauge",
               "When the draw feed was last synced without an error (Unix time; 0: never).",
               double(feedSuccess_.load()));
  AppendSeries(out,
               "qamrotix_feed_sync_last_failure_timestamp_seconds",
               "gauge",
               "When a sync of the draw feed last failed (Unix time; 0: never).",
               double(feedFailure_.load()));
  {
    std::lock_guard lock(collectorsMutex_);
    // Each collector appends its own series while collectorsMutex_ is held, so an AddCollector
    // call during a scrape waits until the scrape is done.
    for (const Collector& collect : collectors_) collect(out);
  }
  AppendSeries(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.", ResidentBytes());
  AppendSeries(out, "process_open_fds", "gauge", "Number of open file descriptors.", OpenFiles());
  return out;
}

// A function-local static: one instance, built on the first call with thread-safe initialization.
Metrics& ServerMetrics() {
  static Metrics metrics;
  return metrics;
}

}  // namespace qx
