// One sync of the draw feed decided against the stored history, and when a
// server that syncs by itself looks next.
#include <gtest/gtest.h>

#include "server/core/draw_sync.h"
#include "server/core/ticket_check.h"

namespace qx {
namespace {

Draw MakeDraw(int issue, const std::string& date, std::array<int, 6> reds, int blue) {
  return Draw{issue, date, reds, blue};
}

FeedDraw Fed(const Draw& draw, std::vector<PrizeGrade> grades = {}, std::optional<long long> pool = {}) {
  return FeedDraw{draw, pool, std::nullopt, std::move(grades)};
}

TEST(DrawSync, PlansAddedDrawsFilledPrizesAndRefusesContradictions) {
  const Draw d95 = MakeDraw(2026095, "2026-08-18", {4, 6, 14, 21, 22, 33}, 16);
  const Draw d96 = MakeDraw(2026096, "2026-08-20", {1, 4, 16, 22, 26, 31}, 4);
  const Draw d97 = MakeDraw(2026097, "2026-08-23", {3, 9, 14, 22, 27, 32}, 1);
  const std::vector<Draw> stored = {d95, d96};
  // 2026096's first tier is known by its winners only so far.
  const std::vector<DrawPrizes> storedPrizes = {{2026096, 100, {}, {{1, 7, {}}}}};
  const std::vector<PrizeGrade> full = {{1, 7, 6543210}, {2, 102, 187654}};

  Draw otherNumbers = d96;
  otherNumbers.blue = 5;
  Draw otherDate = d96;
  otherDate.date = "2026-08-21";
  const Draw tooEarly = MakeDraw(2026097, "2026-08-19", {3, 9, 14, 22, 27, 32}, 1);
  const Draw missingOlder = MakeDraw(2026090, "2026-08-06", {1, 2, 3, 4, 5, 6}, 1);

  struct Case {
    const char* name;
    std::vector<FeedDraw> feed;
    std::vector<int> added, prizes, filled;
    std::string error;  // part of it
  };
  const Case cases[] = {
      {"a new draw and the missing amount",
       {Fed(d96, full), Fed(d97, full, 5000)},
       {2026097},
       {2026096, 2026097},
       {2026096},
       ""},
      {"nothing new", {Fed(d95), Fed(d96, {{1, 7, {}}}, 100)}, {}, {}, {}, ""},
      {"a known figure is never news", {Fed(d96, {{1, 8, {}}})}, {}, {}, {}, ""},
      {"a new draw without prizes yet", {Fed(d97)}, {2026097}, {}, {}, ""},
      {"other numbers", {Fed(otherNumbers), Fed(d97, full)}, {}, {}, {}, "draw 2026096 of the feed"},
      {"another date", {Fed(otherDate)}, {}, {}, {}, "contradicts the stored draw (2026-08-20 01 04 16 22 26 31+04)"},
      {"a new draw dated before the latest", {Fed(tooEarly)}, {}, {}, {}, "draw 2026097 of the feed: "},
      {"an older draw the store lacks is left alone", {Fed(missingOlder, full), Fed(d96)}, {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncPlan plan = PlanSync(stored, storedPrizes, c.feed);
    std::vector<int> added, prizes;
    for (const Draw& d : plan.added) added.push_back(d.issue);
    for (const DrawPrizes& p : plan.prizes) prizes.push_back(p.issue);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(prizes, c.prizes);
    EXPECT_EQ(plan.filled, c.filled);
    if (c.error.empty()) {
      EXPECT_EQ(plan.error, "");
    } else {
      EXPECT_NE(plan.error.find(c.error), std::string::npos) << plan.error;
      EXPECT_TRUE(plan.Empty());
    }
  }
  // An empty store takes the whole feed.
  EXPECT_EQ(PlanSync({}, {}, {Fed(d96), Fed(d97)}).added.size(), 2u);
}

TEST(DrawSync, TopTiersPayTheAnnouncedAmountWhereKnown) {
  const DrawPrizes known{2026097, {}, {}, {{1, 7, 6543210}, {2, 102, {}}, {3, 1500, 9999}, {7, 1, 99}}};
  EXPECT_EQ(TierPrizeYuan(1, &known), 6543210);
  EXPECT_EQ(TierPrizeYuan(2, &known), std::nullopt);  // not announced yet
  EXPECT_EQ(TierPrizeYuan(3, &known), 3000);          // fixed by the rules
  EXPECT_EQ(TierPrizeYuan(1, nullptr), std::nullopt);
  EXPECT_EQ(TierPrizeYuan(7, &known), std::nullopt);
  ssq::Wins wins;
  wins.bets = {0, 1, 2, 1, 0, 0, 3};
  const PrizeSum sum = PrizeOfWins(wins, &known);
  EXPECT_EQ(sum.yuan, 6543210 + 3000 + 15);
  EXPECT_EQ(sum.floatingBets, 2);
  EXPECT_EQ(PrizeOfWins(wins, nullptr).floatingBets, 3);
}

// Seconds since 1970 of a China time (UTC+8).
int64_t ChinaTime(const std::string& date, int hour, int minute) {
  return int64_t(*DayNumber(date)) * 86400 + hour * 3600 + minute * 60 - 8 * 3600;
}

TEST(DrawSync, LooksEveryTenMinutesOnDrawEveningsUntilTheDrawIsIn) {
  struct Case {
    const char* when;
    int64_t now;
    std::string latest;
    int64_t seconds;
  };
  const Case cases[] = {
      {"Sunday 21:39, not drawn", ChinaTime("2026-08-23", 21, 39), "2026-08-20", 60},
      {"Sunday 21:40, not drawn", ChinaTime("2026-08-23", 21, 40), "2026-08-20", 600},
      {"Sunday 23:59, not drawn", ChinaTime("2026-08-23", 23, 59), "2026-08-20", 600},
      {"Sunday 21:50, drawn", ChinaTime("2026-08-23", 21, 50), "2026-08-23", 3600},
      {"Sunday 02:00 (Saturday in UTC)", ChinaTime("2026-08-23", 2, 0), "2026-08-20", 3600},
      {"Saturday 21:45", ChinaTime("2026-08-22", 21, 45), "2026-08-20", 3600},
      {"Monday 12:00", ChinaTime("2026-08-24", 12, 0), "2026-08-23", 3600},
      {"Tuesday 21:00", ChinaTime("2026-08-25", 21, 0), "2026-08-23", 2400},
      {"Thursday 22:10, not drawn", ChinaTime("2026-08-27", 22, 10), "2026-08-25", 600},
      {"Tuesday 22:00, no draws stored", ChinaTime("2026-08-25", 22, 0), "", 600},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsToNextSync(c.now, c.latest), c.seconds) << c.when;
}

}  // namespace
}  // namespace qx
