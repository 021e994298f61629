/*
 * Plans one sync in a single pass over the feed's draws, oldest first, without touching any store.
 * Each draw's prizes are settled against the pool carried over from the draw before. A stored
 * issue must match exactly, and its prizes are kept only when they fill unknown figures. A new
 * draw is placed with CheckPlace in a working history that grows as draws are added.
 * SecondsToNextSync only schedules the next look at the feed.
 */
#include "server/core/draw_sync.h"

#include <algorithm>

#include "server/core/draw_rules.h"

namespace qx {

namespace {

// "2026-08-23 03 09 14 22 27 32+01"
std::string Shown(const Draw& draw) {
  std::string text = draw.date + " ";
  for (size_t i = 0; i < draw.reds.size(); ++i) {
    if (i) text += ' ';
    text += (draw.reds[i] < 10 ? "0" : "") + std::to_string(draw.reds[i]);
  }
  return text + "+" + (draw.blue < 10 ? "0" : "") + std::to_string(draw.blue);
}

// Whether writing `fresh` over `known` would fill a figure still unknown.
bool FillsSomething(const DrawPrizes* known, const DrawPrizes& fresh) {
  auto fills = [](const std::optional<long long>& old, const std::optional<long long>& now) { return !old && now; };
  // With nothing stored, any known figure or any grade fills; a grade type the store lacks fills
  // too.
  if (!known) return fresh.poolYuan || fresh.salesYuan || !fresh.grades.empty();
  if (fills(known->poolYuan, fresh.poolYuan) || fills(known->salesYuan, fresh.salesYuan)) return true;
  for (const PrizeGrade& grade : fresh.grades) {
    auto it = std::find_if(known->grades.begin(), known->grades.end(), [&](const PrizeGrade& g) {
      return g.type == grade.type;
    });
    if (it == known->grades.end() || fills(it->winners, grade.winners) || fills(it->yuanPerBet, grade.yuanPerBet))
      return true;
  }
  return false;
}

}  // namespace

DrawPrizes PrizesOf(const FeedDraw& draw) { return {draw.draw.issue, draw.poolYuan, draw.salesYuan, draw.grades}; }

SyncPlan PlanSync(const std::vector<Draw>& stored, const std::vector<DrawPrizes>& storedPrizes,
                  const std::vector<FeedDraw>& feed, const std::string& today) {
  SyncPlan plan;
  // Clears plan first, so a failure drops whatever was gathered before it.
  auto fail = [&plan](std::string error) {
    plan = {};
    plan.error = std::move(error);
    return plan;
  };
  auto knownPrizes = [&storedPrizes](int issue) -> const DrawPrizes* {
    auto it = std::lower_bound(storedPrizes.begin(), storedPrizes.end(), issue, [](const DrawPrizes& p, int i) {
      return p.issue < i;
    });
    return it != storedPrizes.end() && it->issue == issue ? &*it : nullptr;
  };
  // The pool left by the draw before each feed draw: the feed's own figure
  // where it lists that draw, else the stored one.
  std::optional<long long> previousPool;
  if (!feed.empty()) {
    // Starts from the latest stored prizes before the feed's first issue; if there are none,
    // previousPool stays unknown.
    for (auto it = storedPrizes.rbegin(); it != storedPrizes.rend(); ++it)
      if (it->issue < feed.front().draw.issue) {
        previousPool = it->poolYuan;
        break;
      }
  }

  std::vector<Draw> merged = stored;  // the stored draws and those this sync adds, in issue order
  for (const FeedDraw& item : feed) {
    const Draw& draw = item.draw;
    DrawPrizes prizes = PrizesOf(item);
    // Settling comes before matching or placing, so even a draw that is later skipped can refuse
    // the whole feed.
    if (std::string reason = SettlePrizes(prizes, previousPool); !reason.empty())
      return fail("draw " + std::to_string(draw.issue) + " of the feed: " + reason);
    const DrawPrizes* stated = knownPrizes(draw.issue);
    // Carried to the next feed draw: this draw's pool, else its stored pool, else unknown; skipped
    // draws carry theirs too.
    previousPool = prizes.poolYuan ? prizes.poolYuan : stated ? stated->poolYuan : std::nullopt;

    auto it = std::lower_bound(stored.begin(), stored.end(), draw.issue, [](const Draw& d, int issue) {
      return d.issue < issue;
    });
    if (it != stored.end() && it->issue == draw.issue) {
      if (it->date != draw.date || it->reds != draw.reds || it->blue != draw.blue)
        return fail("draw " + std::to_string(draw.issue) + " of the feed (" + Shown(draw) +
                    ") contradicts the stored draw (" + Shown(*it) + ")");
      const DrawPrizes* known = knownPrizes(draw.issue);
      if (known) {
        if (std::string reason = PrizeDisagreement(*known, prizes); !reason.empty())
          return fail("draw " + std::to_string(draw.issue) +
                      " of the feed disagrees with the stored prizes: " + reason);
      }
      // filled marks which entries of prizes update a stored draw rather than come with an added
      // one.
      if (FillsSomething(known, prizes)) {
        plan.prizes.push_back(prizes);
        plan.filled.push_back(draw.issue);
      }
      continue;
    }
    // Placed against merged so runs chain: with stored ending at 2026097, 2026098 is added and
    // 2026099 then follows it; had 2026098 been skipped, 2026099 would not follow and is skipped
    // too.
    if (std::string reason = CheckPlace(merged, draw, today); !reason.empty()) {
      plan.skipped.push_back("draw " + std::to_string(draw.issue) + " of " + draw.date + ": " + reason);
      continue;
    }
    merged.insert(std::lower_bound(merged.begin(),
                                   merged.end(),
                                   draw.issue,
                                   [](const Draw& d, int issue) { return d.issue < issue; }),
                  draw);
    plan.added.push_back(draw);
    if (FillsSomething(nullptr, prizes)) plan.prizes.push_back(prizes);
  }
  // Counted after the whole pass, so too many new draws refuse the answer as a whole rather than
  // cutting it short.
  if (plan.added.size() > kMostFeedDraws)
    return fail("the answer would add " + std::to_string(plan.added.size()) + " draws; one answer adds at most " +
                std::to_string(kMostFeedDraws));
  return plan;
}

int64_t SecondsToNextSync(int64_t nowUnix, const std::string& latestDate) {
  constexpr int64_t kDay = 86400;
  constexpr int64_t kChinaOffset = 8 * 3600;
  constexpr int64_t kDrawsFrom = 21 * 3600 + 40 * 60;  // the draw is at 21:15, the numbers out soon after
  const int64_t local = nowUnix + kChinaOffset;
  const int64_t day = local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
  const int64_t second = local - day * kDay;
  const int weekday = int(((day + 4) % 7 + 7) % 7);  // 0 Sunday; 1970-01-01 was a Thursday
  const bool drawDay = weekday == 0 || weekday == 2 || weekday == 4;
  // Sound dates compare as text, so any stored draw dated today or later counts as today's.
  const bool drawnToday = latestDate >= DateFromDayNumber(long(day));
  if (drawDay && !drawnToday) {
    // Before 21:40 on a draw day with no draw yet, it waits an hour or until 21:40, whichever is
    // sooner: at 21:00 that is min(3600, 2400) = 2400 seconds.
    if (second >= kDrawsFrom) return kDrawEveningSyncSeconds;
    return std::min(kQuietSyncSeconds, kDrawsFrom - second);
  }
  return kQuietSyncSeconds;
}

}  // namespace qx
