// What the answers read from memory: the sound draws and the answers worked
// out from them per library depth, the version notice and the discovery
// answer, reloaded when another process changes them. The client's
// endpoints and the website read it through these few calls.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/core/draws_in_force.h"
#include "server/store/store.h"

namespace qx {

// The default announcement of the version in use.
std::string DefaultNotice(const std::string& siteUrl, const std::string& productCode);
// Records the default-depth featured pick for the issue after the latest draw,
// unless one is recorded already. Called whenever draws are added.
void RecordNextPick(Store& store, const std::vector<Draw>& draws, int months);
// Adds the bundled history when the store holds no draws; returns how many.
size_t SeedDraws(Store& store, int pickMonths);

class DrawCache : public DrawsInForce {
 public:
  // pickMonths: the library of the recorded picks; siteUrl and productCode
  // make the default notice and the discovery answer.
  DrawCache(Store& store, int pickMonths, std::string siteUrl, std::string productCode);
  ~DrawCache();

  // Reloads draws and settings when another process changed them. Touches
  // the database: never call it on a thread that serves connections.
  void Reload();
  // The site named in the default notice, from the next reload on.
  void SetSiteUrl(const std::string& url);

  // The past draws (recommend false) or the recommendation of the latest
  // `months`, worked out once per set of draws; "" when no draw is known.
  std::shared_ptr<const std::string> Answer(int months, bool recommend);
  // Months from the first to the latest draw, plus one: deeper libraries all
  // hold the whole history, so they share one answer.
  int HistoryMonths() const { return historyMonths_.load(std::memory_order_relaxed); }
  std::shared_ptr<const std::string> Discovery();
  std::shared_ptr<const std::vector<Draw>> SoundDraws() override;
  std::shared_ptr<const std::string> CurrentNotice() override;

 private:
  struct DrawState;
  std::shared_ptr<const std::string> SharedAnswer(int months, bool recommend);
  std::shared_ptr<const DrawState> Draws();
  void LoadDraws();

  Store& store_;
  const int pickMonths_;
  std::string siteUrl_;
  const std::string productCode_;

  std::mutex stateMutex_;
  std::shared_ptr<const DrawState> draws_;
  std::shared_ptr<const std::string> notice_;
  std::shared_ptr<const std::string> discovery_;
  StoredDraws drawsVersion_{.latestIssue = -1, .count = -1};
  int64_t drawCorrections_ = -1;  // a fix-draw changes no version: reload then too
  // A new one, unique in the process, whenever draws_ is replaced: threads
  // drop their copies of answers.
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> historyMonths_{1};
};

}  // namespace qx
