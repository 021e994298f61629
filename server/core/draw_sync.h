// One sync of the publisher's draw feed against the stored history, decided
// without the network or the store: which draws to add, which prizes to
// write, or why the feed is not trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/draw_feed.h"
#include "server/core/draws.h"

namespace qx {

struct SyncPlan {
  std::vector<Draw> added;           // draws that fit (CheckPlace), in issue order
  std::vector<DrawPrizes> prizes;    // of added draws, and of stored ones the feed knows more of
  std::vector<int> filled;           // the stored issues among prizes
  std::vector<std::string> skipped;  // "draw 2026099 of 2026-08-27: why", feed draws that do not fit
  std::string error;                 // "" or what the feed gets wrong; then nothing is written
  bool Empty() const { return added.empty() && prizes.empty(); }
};

// stored: the sound stored draws, oldest first; storedPrizes: their known
// prizes in issue order, from the draw before the feed's first on; feed: a
// sound answer (ReadDrawFeed), oldest first; today: ChinaToday.
// A feed draw of a stored issue must have its date and numbers, and its
// prizes must agree with every stored figure. Every prize must be within the
// game's rules (SettlePrizes). A draw the store lacks is added where it fits
// (CheckPlace): the run that follows the latest stored draw, and a missing
// draw in its place; one that does not fit is skipped with the reason, and
// so are the ones after it that then do not fit either. More than
// kMostFeedDraws to add refuse the answer.
SyncPlan PlanSync(const std::vector<Draw>& stored, const std::vector<DrawPrizes>& storedPrizes,
                  const std::vector<FeedDraw>& feed, const std::string& today);

// The prizes a feed draw announces, as stored.
DrawPrizes PrizesOf(const FeedDraw& draw);

// When a server that syncs by itself looks at the feed next, in seconds from
// nowUnix: on draw days (Tuesday, Thursday, Sunday) from 21:40 China time
// (UTC+8) every 10 minutes until a draw of that day is stored (latestDate is
// the latest stored draw's date), otherwise once an hour, for the prizes
// announced later, and at 21:40 of a draw day when that comes sooner.
int64_t SecondsToNextSync(int64_t nowUnix, const std::string& latestDate);

inline constexpr int64_t kDrawEveningSyncSeconds = 600;
inline constexpr int64_t kQuietSyncSeconds = 3600;

}  // namespace qx
