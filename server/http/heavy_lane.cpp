#include "server/http/heavy_lane.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "server/http/address.h"
#include "server/http/metrics.h"

namespace qx {

namespace {

// Below the network threads and the blocking pool: when the cores are busy
// with these pages, members and data answers still get them first. Relative
// to the thread that starts the lane, so a server started under `nice` keeps
// its lane below its own members' work.
void LowerThisThread() {
  const id_t self = static_cast<id_t>(gettid());
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, self);
  if (own == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, self, std::min(19, own + HeavyLane::kLowerBy));
}

}  // namespace

HeavyLane::HeavyLane(int threads, size_t waiting, size_t perClient, std::chrono::milliseconds pause)
    : waiting_(waiting), perClient_(std::max<size_t>(1, perClient)), pause_(pause) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

HeavyLane::~HeavyLane() {
  std::unordered_map<std::string, Share> dropped;  // let go outside the lock: a job holds its connection
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(shares_);
    turns_.clear();
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::string HeavyLane::ShareOf(const std::string& client, const std::string& site) const {
  if (site.empty()) return client;
  auto active = sites_.find(site);
  if (active == sites_.end()) return client;
  const size_t subnets = active->second.size() + (active->second.count(client) ? 0 : 1);
  return subnets >= kSubnetsGrouped ? site : client;
}

void HeavyLane::Release(const Job& job) {
  // Not found only once the lane stops: the destructor took the shares.
  auto share = shares_.find(job.share);
  assert(share == shares_.end() || share->second.held > 0);
  if (share != shares_.end() && --share->second.held == 0) shares_.erase(share);
  const std::string site = SiteKey(job.client);
  if (site.empty()) return;
  auto active = sites_.find(site);
  if (active == sites_.end()) return;
  auto mine = active->second.find(job.client);
  if (mine != active->second.end() && --mine->second == 0) active->second.erase(mine);
  if (active->second.empty()) sites_.erase(active);
}

HeavyLane::Admission HeavyLane::Submit(const std::string& client, std::function<void()> gaveWay,
                                       std::function<void()> work) {
  Job displaced;  // answered and let go outside the lock
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return Admission::kFull;
    const std::string site = SiteKey(client);
    const std::string key = ShareOf(client, site);
    auto found = shares_.find(key);
    size_t held = found == shares_.end() ? 0 : found->second.held;
    // A grouped /48 holds what all its /64s hold, queued under either key.
    if (key == site) {
      held = 0;
      for (const auto& [subnet, jobs] : sites_.at(site)) held += jobs;
    }
    const size_t queued = found == shares_.end() ? 0 : found->second.queue.size();
    if (held >= perClient_) return Admission::kClientFull;
    if (queued_ >= waiting_) {
      // The client with the most waiting gives up its newest request, when
      // it has at least two more waiting than this one: a flood gives way
      // to a newcomer, never a newcomer to a flood.
      Share* victim = nullptr;
      std::string victimKey;
      for (auto& [name, share] : shares_)
        if (!victim || share.queue.size() > victim->queue.size()) {
          victim = &share;
          victimKey = name;
        }
      if (!victim || victim->queue.size() < queued + 2) return Admission::kFull;
      displaced = std::move(victim->queue.back());
      victim->queue.pop_back();
      --queued_;
      if (victim->queue.empty()) turns_.erase(std::find(turns_.begin(), turns_.end(), victimKey));
      Release(displaced);
      ServerMetrics().HeavyQueued(-1);
    }
    Share& mine = shares_[key];
    ++mine.held;
    mine.queue.push_back({client, key, std::move(work), std::move(gaveWay)});
    if (mine.queue.size() == 1) turns_.push_back(key);
    ++queued_;
    ServerMetrics().HeavyQueued(1);
    if (!site.empty()) ++sites_[site][client];
  }
  ready_.notify_one();
  if (displaced.gaveWay) displaced.gaveWay();
  return Admission::kTaken;
}

void HeavyLane::Work() {
  pthread_setname_np(pthread_self(), "heavy-lane");
  LowerThisThread();
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
      if (stopping_) return;
      // The share whose turn it is runs its oldest request and, if it has
      // more, goes to the back of the turns.
      const std::string key = std::move(turns_.front());
      turns_.pop_front();
      Share& share = shares_.at(key);
      job = std::move(share.queue.front());
      share.queue.pop_front();
      --queued_;
      if (!share.queue.empty()) turns_.push_back(key);
      ServerMetrics().HeavyQueued(-1);
      ServerMetrics().HeavyRunning(1);
    }
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    job.work();
    std::lock_guard lock(mutex_);
    Release(job);
    ServerMetrics().HeavyRunning(-1);
  }
}

}  // namespace qx
