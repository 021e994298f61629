// The draw feed from the network or a saved file, and one sync of it into
// the store: what `sync-draws` runs once and `serve --sync-draws` on its
// schedule.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/draw_sync.h"
#include "server/store/store.h"

namespace qx::cli {

struct FeedAnswer {
  std::string body;
  std::string error;  // "" when body is the whole answer
};

// The answer of an http:// or https:// URL (libcurl, the system's
// certificates, a browser's User-Agent and a Referer of the feed's own site,
// bounded in time and to kMostFeedBytes; redirects followed only to http(s)
// on the same host, at its port or the scheme's own), or the content of a
// saved file.
// cancel, when given and set, ends a transfer early.
FeedAnswer ReadFeedSource(const std::string& source, const std::atomic<bool>* cancel = nullptr);

struct SyncOutcome {
  std::vector<Draw> added;
  std::vector<int> filled;           // stored issues whose unknown prizes were filled
  std::vector<std::string> skipped;  // feed draws that did not fit, with the reason (PlanSync)
  std::string error;                 // "" on success; then nothing was written
};

// Reads answer and brings the store up to it in one transaction (PlanSync
// with today, "YYYY-MM-DD" in China), recording the next featured pick when
// draws came. Another writer doing the same at once makes it look again;
// what the other wrote is not written twice.
SyncOutcome SyncDraws(Store& store, const std::string& answer, const std::string& today);

// "added draw 2026097 of 2026-08-23: 03 09 14 22 27 32+01" lines and the
// filled prizes, or that nothing was new (the skipped draws apart).
std::string SyncReport(const SyncOutcome& outcome);

// serve --sync-draws: syncs from url at once and then on the draw schedule
// (SecondsToNextSync), or every testSeconds when that is above 0, on a
// thread of its own until it goes. Every change and every failure is logged
// on stderr; a failure is tried again at the next turn, at most 10 minutes
// later, and never touches serving.
class FeedFollower {
 public:
  FeedFollower(Store& store, std::string url, int testSeconds);
  ~FeedFollower();  // ends a running transfer and waits for the thread
  FeedFollower(const FeedFollower&) = delete;
  FeedFollower& operator=(const FeedFollower&) = delete;

 private:
  void Run();
  // One look at the feed; false when it failed.
  bool SyncOnce();

  Store& store_;
  const std::string url_;
  const int testSeconds_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace qx::cli
