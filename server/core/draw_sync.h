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
  std::vector<Draw> added;         // after the latest stored draw, oldest first
  std::vector<DrawPrizes> prizes;  // of added draws, and of stored ones the feed knows more of
  std::vector<int> filled;         // the stored issues among prizes
  std::string error;               // "" or the draw the feed contradicts; then nothing is written
  bool Empty() const { return added.empty() && prizes.empty(); }
};

// stored: the sound stored draws, oldest first; storedPrizes: their known
// prizes in issue order; feed: a sound answer (ReadDrawFeed), oldest first.
// A feed draw of a stored issue must have its date and numbers; a draw newer
// than the latest stored one must follow it as import-draws requires. Feed
// draws older than the latest stored that the store lacks are left alone.
SyncPlan PlanSync(const std::vector<Draw>& stored, const std::vector<DrawPrizes>& storedPrizes,
                  const std::vector<FeedDraw>& feed);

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
