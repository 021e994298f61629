// The lane of pages that cost CPU on its own, with jobs that record when
// they run: clients take turns, a flood gives way to a newcomer, a site of
// many IPv6 /64s counts as one client, and the lane runs below the process.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/heavy_lane.h"

namespace qx {
namespace {

// What the lane did with each request, in the order it happened.
class Record {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Waits (bounded) until `count` events are in and gives them.
  std::vector<std::string> Wait(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// A job that holds its lane thread until let go.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

HeavyLane::Admission Submit(HeavyLane& lane, Record& record, const std::string& client, const std::string& name) {
  return lane.Submit(
      client, [&record, name] { record.Add("gave way " + name); }, [&record, name] { record.Add("ran " + name); });
}

// One thread held by a gate; `waiting` places behind it.
struct HeldLane {
  explicit HeldLane(size_t waiting, size_t perClient) : lane(1, waiting, perClient) {
    std::promise<void> started;
    lane.Submit("holder", nullptr, [this, &started] {
      started.set_value();
      gate.Pass();
    });
    started.get_future().wait();
  }
  ~HeldLane() { gate.Open(); }
  Gate gate;
  HeavyLane lane;  // after the gate: joined before the gate goes
};

TEST(HeavyLane, ClientsTakeTurnsAndAFloodGivesWayToANewcomer) {
  Record record;
  HeldLane held(4, 8);
  using A = HeavyLane::Admission;
  for (const char* name : {"a1", "a2", "a3", "a4"}) EXPECT_EQ(Submit(held.lane, record, "flood", name), A::kTaken);
  // The queue is full of one client's requests: the newcomer's is taken and
  // the flood's newest gives way.
  EXPECT_EQ(Submit(held.lane, record, "visitor", "v1"), A::kTaken);
  EXPECT_EQ(record.Wait(1), std::vector<std::string>{"gave way a4"});
  // A second of the newcomer's is let in too (the flood still has more), a
  // third not: then neither holds two more than the other.
  EXPECT_EQ(Submit(held.lane, record, "visitor", "v2"), A::kTaken);
  EXPECT_EQ(Submit(held.lane, record, "visitor", "v3"), A::kFull);
  EXPECT_EQ(Submit(held.lane, record, "flood", "a5"), A::kFull);
  held.gate.Open();
  // Turns alternate: the newcomer waits for one of the flood's, not all.
  const std::vector<std::string> expected = {"gave way a4", "gave way a3", "ran a1", "ran v1", "ran a2", "ran v2"};
  EXPECT_EQ(record.Wait(expected.size()), expected);
}

TEST(HeavyLane, AClientHoldsOnlyItsShareAndManySlash64sOfOneSlash48AreOneClient) {
  Record record;
  HeldLane held(16, 2);
  using A = HeavyLane::Admission;
  EXPECT_EQ(Submit(held.lane, record, "192.0.2.1", "x1"), A::kTaken);
  EXPECT_EQ(Submit(held.lane, record, "192.0.2.1", "x2"), A::kTaken);
  EXPECT_EQ(Submit(held.lane, record, "192.0.2.1", "x3"), A::kClientFull);
  // Each /64 is a client of its own until several of one /48 are in the lane.
  const char* subnets[] = {"2001:db8:7:1::/64", "2001:db8:7:2::/64", "2001:db8:7:3::/64"};
  for (const char* subnet : subnets) {
    EXPECT_EQ(Submit(held.lane, record, subnet, "a"), A::kTaken) << subnet;
    EXPECT_EQ(Submit(held.lane, record, subnet, "b"), A::kTaken) << subnet;
  }
  // A fourth makes them one client, whose share its three /64s have taken;
  // another /48 is not affected.
  EXPECT_EQ(Submit(held.lane, record, "2001:db8:7:4::/64", "a"), A::kClientFull);
  EXPECT_EQ(Submit(held.lane, record, "2001:db8:7:ff::/64", "a"), A::kClientFull);
  EXPECT_EQ(Submit(held.lane, record, "2001:db8:8:1::/64", "a"), A::kTaken);
}

TEST(HeavyLane, RunsBelowThePriorityOfTheThreadThatStartedIt) {
  // A thread of the test stands for a server started under `nice -n 3`.
  std::thread starter([] {
    const id_t self = static_cast<id_t>(gettid());
    const int started = std::min(19, getpriority(PRIO_PROCESS, self) + 3);
    ASSERT_EQ(setpriority(PRIO_PROCESS, self, started), 0);
    HeavyLane lane(1, 1, 1);
    std::promise<int> seen;
    lane.Submit("c", nullptr, [&seen] { seen.set_value(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))); });
    EXPECT_EQ(seen.get_future().get(), std::min(19, started + HeavyLane::kLowerBy));
  });
  starter.join();
}

}  // namespace
}  // namespace qx
