#include "server/http/heavy_lane.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace qx {

namespace {

// Below the network threads and the blocking pool: when the cores are busy
// with these pages, members and data answers still get them first.
constexpr int kNiceness = 5;

}  // namespace

HeavyLane::HeavyLane(int threads, size_t waiting, size_t perClient, std::chrono::milliseconds pause)
    : waiting_(waiting), perClient_(std::max<size_t>(1, perClient)), pause_(pause) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

HeavyLane::~HeavyLane() {
  std::deque<Job> dropped;  // let go outside the lock: a job holds its connection
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

HeavyLane::Admission HeavyLane::Submit(const std::string& client, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= waiting_) return Admission::kFull;
    size_t& mine = perClientCount_[client];
    if (mine >= perClient_) return Admission::kClientFull;
    ++mine;
    queue_.push_back({client, std::move(work)});
  }
  ready_.notify_one();
  return Admission::kTaken;
}

void HeavyLane::Work() {
  // On Linux a thread's niceness is its own: this lowers only the lane.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    job.work();
    std::lock_guard lock(mutex_);
    auto count = perClientCount_.find(job.client);
    if (count != perClientCount_.end() && --count->second == 0) perClientCount_.erase(count);
  }
}

}  // namespace qx
