/*
 * Keeps the store's draws in memory and serves the answers worked out from them, reloading only
 * when the draw version or correction count moves. Reload compares those counters under
 * stateMutex_; on a change, LoadDraws builds a fresh DrawState and swaps it in whole with a new
 * process-wide generation. Answer looks first in per-thread maps tied to that generation, then
 * SharedAnswer looks in the state's mutex-guarded maps and computes on a miss. Readers hold a
 * shared_ptr to the state they got, so a swap never frees one still in use.
 */
#include "server/api/draw_cache.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <unordered_map>

#include "server/core/engine.h"

namespace qx {

namespace {

// Wraps text as an immutable shared string, so one body can be handed to many readers.
std::shared_ptr<const std::string> Shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Generations count over every cache of the process, so that a cache made
// where a destroyed one lived never meets a thread's copies of the old one.
std::atomic<uint64_t> lastGeneration{0};

}  // namespace

// Draws and the answers computed from them; replaced as a whole when draws
// are added, which drops every cached answer with it.
struct DrawCache::DrawState {
  std::vector<Draw> draws;
  // The issue after the latest draw, which Recommend predicts for; it stays 0 when no draw is
  // sound.
  int targetIssue = 0;
  // Guards only the two answer maps; draws and targetIssue never change once the state is
  // published, so they are read without it.
  mutable std::mutex mutex;
  mutable std::unordered_map<int, std::shared_ptr<const std::string>> past;
  mutable std::unordered_map<int, std::shared_ptr<const std::string>> recommendations;

  // The tail of draws from WindowStart on; SharedAnswer turns its size into the start index of the
  // past-draws answer.
  std::span<const Draw> Window(int months) const {
    size_t start = WindowStart(draws, months);
    return std::span<const Draw>(draws).subspan(start);
  }
};

std::string DefaultNotice(const std::string& siteUrl, const std::string& productCode) {
  return "Qalmor双色球荐号器 最新版本v4.2，修正了已知问题。下载地址：" + siteUrl + "/soft/" + productCode + "/" +
         productCode + "4.2.zip。";
}

// With no draws there is no latest draw for NextIssue, so nothing is recorded.
void RecordNextPick(Store& store, const std::vector<Draw>& draws, int months) {
  if (draws.empty()) return;
  int target = NextIssue(draws.back());
  store.RecordPick(target, months, FeaturedPick(draws, months, target));
}

size_t SeedDraws(Store& store, int pickMonths) {
  // The count is checked first, so a store that is already seeded costs no CSV parse.
  if (store.DrawsVersion().count > 0) return 0;
  std::optional<CsvError> error;
  std::vector<Draw> draws = ParseDrawsCsv(BundledCsv(), error);
  if (error) throw StoreError("bundled history, line " + std::to_string(error->line) + ": " + error->reason);
  try {
    store.AddDraws(draws);
  } catch (const StoreError&) {
    // Another instance on the same database seeded it a moment earlier.
    if (store.DrawsVersion().count > 0) return 0;
    // The store still holds no draws, so the failure was not a concurrent seed and is passed on.
    throw;
  }
  RecordNextPick(store, draws, pickMonths);
  return draws.size();
}

DrawCache::DrawCache(Store& store, int pickMonths, std::string siteUrl, std::string productCode)
    : store_(store), pickMonths_(pickMonths), siteUrl_(std::move(siteUrl)), productCode_(std::move(productCode)) {}

DrawCache::~DrawCache() = default;

// Both counters come from the database and are read outside the lock; the lock covers only the
// comparison.
void DrawCache::Reload() {
  auto version = store_.DrawsVersion();
  const int64_t corrections = store_.CorrectionCount();
  bool changed;
  {
    std::lock_guard lock(stateMutex_);
    changed = version != drawsVersion_ || corrections != drawCorrections_;
  }
  if (changed) LoadDraws();
  // Settings are reread on every reload, changed draws or not, so a new notice reaches readers
  // within one reload.
  auto notice = store_.Setting("notice");
  auto discovery = store_.Setting("discovery");
  std::lock_guard lock(stateMutex_);
  // With no notice setting, the default is rebuilt from the current siteUrl_, which is how
  // SetSiteUrl takes effect at the next reload.
  notice_ = Shared(notice ? *notice : DefaultNotice(siteUrl_, productCode_));
  // An unset discovery gives "0"; a setting s gives s followed by "*" and the product code.
  discovery_ = Shared(discovery ? *discovery + "*" + productCode_ : std::string("0"));
}

void DrawCache::SetSiteUrl(const std::string& url) {
  std::lock_guard lock(stateMutex_);
  siteUrl_ = url;
}

void DrawCache::LoadDraws() {
  // The whole state is built before the lock is taken, so readers keep the old one through the
  // database reads.
  auto state = std::make_shared<DrawState>();
  // The counters are read before the draws: a change landing mid-load leaves them older than the
  // draws, so the next Reload loads again rather than missing it.
  auto version = store_.DrawsVersion();
  const int64_t corrections = store_.CorrectionCount();
  state->draws = KeepSoundDraws(store_.LoadDraws(), [](const Draw& draw, const std::string& reason) {
    std::fprintf(stderr, "ignoring stored draw %d: %s\n", draw.issue, reason.c_str());
  });
  if (!state->draws.empty()) {
    state->targetIssue = NextIssue(state->draws.back());
    RecordNextPick(store_, state->draws, pickMonths_);
  }
  int span = 1;
  if (!state->draws.empty()) {
    const std::string& first = state->draws.front().date;
    const std::string& last = state->draws.back().date;
    // Dates are read as year at 0–3 and month at 5–6; first 2003-02 and last 2026-03 give
    // (2026-2003)*12 + (3-2) + 1 = 278.
    span = (std::stoi(last.substr(0, 4)) - std::stoi(first.substr(0, 4))) * 12 +
           (std::stoi(last.substr(5, 2)) - std::stoi(first.substr(5, 2))) + 1;
  }
  std::lock_guard lock(stateMutex_);
  draws_ = std::move(state);
  drawsVersion_ = version;
  drawCorrections_ = corrections;
  historyMonths_.store(std::max(span, 1), std::memory_order_relaxed);
  // The process-wide counter gives each load a value never used before. It is stored after draws_
  // under the same lock, so a thread that sees it then gets the new state from Draws().
  generation_.store(lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

std::shared_ptr<const DrawCache::DrawState> DrawCache::Draws() {
  std::lock_guard lock(stateMutex_);
  // The caller's copy of the pointer keeps this state alive after a later swap.
  return draws_;
}

std::shared_ptr<const std::vector<Draw>> DrawCache::SoundDraws() {
  static const std::vector<Draw> kNoDraws;
  auto state = Draws();
  // Before the first load there is no state, so the pointer owns nothing and points at a static
  // empty vector.
  if (!state) return std::shared_ptr<const std::vector<Draw>>(std::shared_ptr<void>(), &kNoDraws);
  // The aliasing constructor shares ownership of the whole state while pointing at its draws.
  return std::shared_ptr<const std::vector<Draw>>(state, &state->draws);
}

std::shared_ptr<const std::string> DrawCache::CurrentNotice() {
  std::lock_guard lock(stateMutex_);
  return notice_;
}

std::shared_ptr<const std::string> DrawCache::Discovery() {
  std::lock_guard lock(stateMutex_);
  return discovery_;
}

std::shared_ptr<const std::string> DrawCache::Answer(int months, bool recommend) {
  // Each thread keeps its own copies of the answers it served, so the hot
  // path takes no lock and shares no reference count with other threads.
  // debt: a copy per thread and depth asked; memory grows with both until the next draw.
  struct ThreadAnswers {
    uint64_t generation = 0;
    std::unordered_map<int, std::shared_ptr<const std::string>> past, recommendations;
  };
  thread_local ThreadAnswers local;
  const uint64_t generation = generation_.load(std::memory_order_acquire);
  // A new generation drops all of this thread's copies at once.
  if (local.generation != generation) local = ThreadAnswers{generation, {}, {}};
  auto& localCache = recommend ? local.recommendations : local.past;
  if (auto hit = localCache.find(months); hit != localCache.end()) return hit->second;
  auto body = SharedAnswer(months, recommend);
  // This first request returns the shared body, while the thread keeps its own copy for later
  // hits.
  localCache.emplace(months, Shared(*body));
  return body;
}

std::shared_ptr<const std::string> DrawCache::SharedAnswer(int months, bool recommend) {
  auto state = Draws();
  // Empty answers are not cached, so the first load is picked up at once.
  if (!state || state->draws.empty()) return Shared("");
  std::unique_lock lock(state->mutex);
  auto& cache = recommend ? state->recommendations : state->past;
  if (auto it = cache.find(months); it != cache.end()) return it->second;
  // The answer is computed unlocked so other depths are not held up. Two threads missing the same
  // depth both compute it; emplace keeps the first body, and the second is returned unstored.
  lock.unlock();
  std::span<const Draw> window = state->Window(months);
  std::shared_ptr<const std::string> body;
  if (recommend) {
    Recommendation recommendation = Recommend(window, state->targetIssue);
    body = Shared(RecommendationAnswer(recommendation));
  } else {
    // The past draws answer gets the full list and the index where the window begins.
    body = Shared(PastDrawsAnswer(state->draws, state->draws.size() - window.size()));
  }
  lock.lock();
  cache.emplace(months, body);
  return body;
}

}  // namespace qx
