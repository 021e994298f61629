// The prediction record: every featured pick the server recorded before its
// draw against the drawn numbers, the totals of those picks next to the random
// baseline, what they would have won, and the engine's whole-history backtest.
// Picks recomputed after their draw are shown marked and never counted.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/core/draw_feed.h"
#include "server/core/draws.h"
#include "server/core/engine.h"
#include "server/core/html.h"
#include "server/store/store.h"

namespace qx::site {

enum class PickKind {
  kRecorded,    // recorded before its draw
  kRecomputed,  // no record: computed afterwards from the draws before it
  kPending,     // recorded, not drawn yet
};

struct RecordRow {
  int issue = 0;
  std::optional<Draw> draw;  // nullopt while pending
  Pick pick;
  PickKind kind = PickKind::kRecorded;
};

// The recorded picks whose issue has been drawn, oldest first.
struct RecordTally {
  int picks = 0;
  int redHits = 0;
  int blueHits = 0;
  std::array<std::array<int, 2>, 7> outcomes{};  // picks by red hits and blue hit
  std::vector<double> cumulativeMeanRed;         // mean red hits after 1..picks picks
  // Bets of tiers one and two (index 1, 2) won on draws whose amount is
  // announced, and those amounts summed.
  std::array<long long, 3> knownTopBets{};
  std::array<long long, 3> knownTopYuan{};
};

// prizes: the stored prizes of draws, in issue order, for the amounts of
// tiers one and two where they are known.
RecordTally TallyRecorded(const std::vector<Draw>& draws, const std::vector<IssuedPick>& recorded,
                          const std::vector<DrawPrizes>& prizes = {});

// What the list holds, newest first: the pending pick (when one is
// recorded), then every drawn issue from the first recorded pick on (only
// the latest draw when none has been drawn yet). Rows without a record carry
// no pick yet: kind kRecomputed, filled in for the page shown only.
std::vector<RecordRow> RecordRows(const std::vector<Draw>& draws, const std::vector<IssuedPick>& recorded);

struct BacktestFacts {
  BacktestResult result;
  int months = 0;
  int firstIssue = 0;
  int lastIssue = 0;
};

struct RecordFacts {
  RecordTally tally;
  std::vector<RecordRow> rows;  // the rows of this page
  int page = 1;
  int pages = 1;
  std::string pathAndClass;  // "/news/news.php?class2=81", for the page links
  std::optional<BacktestFacts> backtest;
};

inline constexpr int kRecordRowsPerPage = 20;

Html RecordPage(const RecordFacts& facts);

// The chart of the cumulative mean red hits against the random band.
Html CumulativeHitsSvg(const std::vector<double>& cumulativeMeanRed);

}  // namespace qx::site
