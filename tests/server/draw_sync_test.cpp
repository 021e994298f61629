// One sync of the draw feed decided against the stored history, and when a
// server that syncs by itself looks next.
#include <gtest/gtest.h>

#include "server/core/draw_rules.h"
#include "server/core/draw_sync.h"
#include "server/core/ticket_check.h"

namespace qx {
namespace {

// Field order here is issue, date, reds, blue.
Draw MakeDraw(int issue, const std::string& date, std::array<int, 6> reds, int blue) {
  return Draw{issue, date, reds, blue};
}

// Builds a feed draw with the given pool and grades. The member between them is left empty.
FeedDraw Fed(const Draw& draw, std::vector<PrizeGrade> grades = {}, std::optional<long long> pool = {}) {
  return FeedDraw{draw, pool, std::nullopt, std::move(grades)};
}

// PlanSync compares the feed with the stored draws and prizes. A contradiction sets error, and the
// plan is then empty with no skipped lines. A draw that cannot be placed is only skipped with a
// reason, while the draws before it are still added.
TEST(DrawSync, PlansAddedDrawsFilledPrizesAndRefusesContradictions) {
  const Draw d95 = MakeDraw(2026095, "2026-08-18", {4, 6, 14, 21, 22, 33}, 16);
  const Draw d96 = MakeDraw(2026096, "2026-08-20", {1, 4, 16, 22, 26, 31}, 4);
  const Draw d97 = MakeDraw(2026097, "2026-08-23", {3, 9, 14, 22, 27, 32}, 1);
  const Draw d98 = MakeDraw(2026098, "2026-08-25", {2, 5, 11, 19, 28, 30}, 12);
  const std::string today = "2026-08-24";  // 2026098 lies after it
  const std::vector<Draw> stored = {d95, d96};
  // 2026096's first tier is known by its winners only so far.
  const std::vector<DrawPrizes> storedPrizes = {{2026096, 100, {}, {{1, 7, {}}}}};
  const std::vector<PrizeGrade> full = {{1, 7, 6543210}, {2, 102, 187654}};

  Draw otherNumbers = d96;
  otherNumbers.blue = 5;
  Draw otherDate = d96;
  otherDate.date = "2026-08-21";
  // tooEarly is dated before stored 2026096's date, so as a new draw it is skipped, not added.
  const Draw tooEarly = MakeDraw(2026097, "2026-08-19", {3, 9, 14, 22, 27, 32}, 1);
  // missingOlder sits before the stored 2026095 with no link to it, so it cannot be placed.
  const Draw missingOlder = MakeDraw(2026090, "2026-08-06", {1, 2, 3, 4, 5, 6}, 1);
  // farIssue jumps from 2026096 to 2026999, and the skip names the gap between them.
  const Draw farIssue = MakeDraw(2026999, "2026-08-23", {1, 2, 3, 4, 5, 6}, 1);
  // gapAfter97 skips 2026098, so only the run through 2026097 is added.
  const Draw gapAfter97 = MakeDraw(2026099, "2026-08-24", {1, 2, 3, 4, 5, 6}, 1);

  struct Case {
    const char* name;
    std::vector<FeedDraw> feed;
    std::vector<int> added, prizes, filled;
    std::string error;    // part of it
    std::string skipped;  // part of the first skipped draw's line
  };
  // A feed that repeats exactly what is stored, including known winners and the pool, plans
  // nothing. Any figure that differs from a stored one is an error and stops the whole plan.
  const Case cases[] = {
      {"a new draw and the missing amount",
       {Fed(d96, full), Fed(d97, full, 2'000'000'000)},
       {2026097},
       {2026096, 2026097},
       {2026096},
       "",
       ""},
      {"nothing new", {Fed(d95), Fed(d96, {{1, 7, {}}}, 100)}, {}, {}, {}, "", ""},
      {"a known figure repeated is no news", {Fed(d96, {{1, 7, {}}})}, {}, {}, {}, "", ""},
      {"a new draw without prizes yet", {Fed(d97)}, {2026097}, {}, {}, "", ""},
      {"other numbers", {Fed(otherNumbers), Fed(d97, full)}, {}, {}, {}, "draw 2026096 of the feed", ""},
      {"another date",
       {Fed(otherDate)},
       {},
       {},
       {},
       "contradicts the stored draw (2026-08-20 01 04 16 22 26 31+04)",
       ""},
      {"winners that disagree with the stored ones",
       {Fed(d96, {{1, 8, {}}}), Fed(d97)},
       {},
       {},
       {},
       "disagrees with the stored prizes: 一等奖 winners: the feed says 8, the store holds 7",
       ""},
      {"a pool that disagrees", {Fed(d96, {}, 101)}, {}, {}, {}, "pool: the feed says 101, the store holds 100", ""},
      {"a new draw dated before the latest", {Fed(tooEarly)}, {}, {}, {}, "", "draw 2026097 of 2026-08-19: its date"},
      {"an older draw the store lacks and cannot place",
       {Fed(missingOlder, full), Fed(d96)},
       {},
       {},
       {},
       "",
       "draw 2026095 does not follow it"},
      {"a draw dated after today", {Fed(d97), Fed(d98)}, {2026097}, {}, {}, "", "after today (2026-08-24 in China)"},
      {"a far issue", {Fed(farIssue)}, {}, {}, {}, "", "the draws between 2026096 and 2026999 are missing"},
      {"a gap: the run before it is added",
       {Fed(d97), Fed(gapAfter97)},
       {2026097},
       {},
       {},
       "",
       "the draws between 2026097 and 2026099 are missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // today is passed in as a date string, so "after today" is judged against this value and not
    // against a clock.
    const SyncPlan plan = PlanSync(stored, storedPrizes, c.feed, today);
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
      // An error outranks skips: a refused plan carries neither additions nor skipped lines.
      EXPECT_TRUE(plan.Empty());
      EXPECT_TRUE(plan.skipped.empty());
    }
    if (c.skipped.empty()) {
      // gtest builds the failure message only when the expectation fails, so front() is read only
      // when skipped holds a line.
      EXPECT_TRUE(plan.skipped.empty()) << plan.skipped.front();
    } else {
      ASSERT_FALSE(plan.skipped.empty());
      EXPECT_NE(plan.skipped.front().find(c.skipped), std::string::npos) << plan.skipped.front();
    }
  }
  // An empty store takes the whole feed.
  EXPECT_EQ(PlanSync({}, {}, {Fed(d96), Fed(d97)}, today).added.size(), 2u);
}

// The stored draws jump from 2026095 to 2026098. A draw fills the hole only when the feed brings
// the whole run that links the two.
TEST(DrawSync, AMissingDrawIsAddedInItsPlace) {
  const Draw d95 = MakeDraw(2026095, "2026-08-18", {4, 6, 14, 21, 22, 33}, 16);
  const Draw d96 = MakeDraw(2026096, "2026-08-20", {1, 4, 16, 22, 26, 31}, 4);
  const Draw d97 = MakeDraw(2026097, "2026-08-23", {3, 9, 14, 22, 27, 32}, 1);
  const Draw d98 = MakeDraw(2026098, "2026-08-25", {2, 5, 11, 19, 28, 30}, 12);
  // 2026096 and 2026097 are missing; a feed listing only 2026097 after the
  // gap adds nothing, one listing both fills the gap.
  const std::vector<Draw> stored = {d95, d98};
  // 2026097 alone cannot follow 2026095, so nothing is added.
  EXPECT_TRUE(PlanSync(stored, {}, {Fed(d97), Fed(d98)}, "2026-12-01").added.empty());
  const SyncPlan plan = PlanSync(stored, {}, {Fed(d96), Fed(d97), Fed(d98)}, "2026-12-01");
  ASSERT_EQ(plan.added.size(), 2u);
  EXPECT_EQ(plan.added[0].issue, 2026096);
  EXPECT_EQ(plan.added[1].issue, 2026097);
  EXPECT_TRUE(plan.skipped.empty());
  // A filler dated outside its neighbours does not fit.
  Draw late = d97;
  late.date = "2026-08-26";
  const std::vector<Draw> around = {d95, d96, d98};
  // CheckPlace returns "" when the draw fits between its stored neighbours, otherwise the reason.
  // Here late is dated after 2026098's date.
  EXPECT_NE(CheckPlace(around, late, "2026-12-01").find("not before 2026-08-25"), std::string::npos);
  EXPECT_EQ(CheckPlace(around, d97, "2026-12-01"), "");
  std::string gap;
  const std::vector<Draw> first = {d95};
  // With the extra true argument and a gap pointer, 2026097 after 2026095 is accepted, and the
  // missing issues are reported through gap instead.
  EXPECT_EQ(CheckPlace(first, d97, "2026-12-01", true, &gap), "");
  EXPECT_EQ(gap, "the draws between 2026095 and 2026097 are missing");
}

// The loop runs from 0 through kMostFeedDraws inclusive, which is one draw more than the bound.
// Per the expected message, that bound is 500.
TEST(DrawSync, OneAnswerAddsAtMostItsBound) {
  // Draws on every day from 2026-08-21, issues running on across the year.
  std::vector<Draw> stored = {MakeDraw(2026096, "2026-08-20", {1, 4, 16, 22, 26, 31}, 4)};
  std::vector<FeedDraw> feed;
  Draw previous = stored.back();
  for (size_t i = 0; i <= kMostFeedDraws; ++i) {
    Draw next = previous;
    next.date = DateFromDayNumber(*DayNumber(previous.date) + 1);
    // The issue restarts at year*1000+1 on the first day of a new year, so the run becomes 2027001
    // and the issues stay ordered.
    next.issue = next.date.substr(0, 4) != previous.date.substr(0, 4) ? std::stoi(next.date.substr(0, 4)) * 1000 + 1
                                                                      : previous.issue + 1;
    feed.push_back(Fed(next));
    previous = next;
  }
  const SyncPlan plan = PlanSync(stored, {}, feed, "2030-01-01");
  // Going over the bound is an error and the plan is empty: not even the first 500 draws are
  // added.
  EXPECT_EQ(plan.error, "the answer would add 501 draws; one answer adds at most 500");
  EXPECT_TRUE(plan.Empty());
  feed.pop_back();
  // today lies past every generated date, so none is skipped, and exactly the bound is added.
  EXPECT_EQ(PlanSync(stored, {}, feed, "2030-01-01").added.size(), kMostFeedDraws);
}

// Per the cases, the first-tier cap comes from the previous draw's pool. 60,000,000 gives a cap of
// 5,000,000 and 150,000,000 gives 10,000,000. Without a previous pool, amounts are checked against
// 10,000,000. Each error starts with "draw 2026097 of the feed: ".
TEST(DrawSync, PrizesStayWithinTheGamesRules) {
  const Draw d97 = MakeDraw(2026097, "2026-08-23", {3, 9, 14, 22, 27, 32}, 1);
  struct Case {
    const char* name;
    std::vector<PrizeGrade> grades;
    std::optional<long long> pool, previousPool;
    std::string error;                     // part of it, "" when sound
    std::optional<long long> firstStored;  // 一等奖 per bet as settled
  };
  // A tier with zero winners must pay 0, and winners must be paid more than 0. Zero winners at 0
  // is stored with no amount per bet. Tier 4 must pay its fixed 200.
  const Case cases[] = {
      {"a sound draw", {{1, 7, 6543210}, {2, 102, 187654}, {3, 1500, 3000}}, 2'000'000'000, {}, "", 6543210},
      {"the cap of a small pool", {{1, 1, 5'000'001}}, 50'000'000, 60'000'000, "over the game's cap of 5000000", {}},
      {"the cap of a rich pool", {{1, 1, 10'000'000}}, 50'000'000, 150'000'000, "", 10'000'000},
      {"beyond any cap", {{1, 1, 999'999'999'999'999}}, {}, {}, "over the game's cap of 10000000", {}},
      {"二等奖 beyond its cap", {{2, 1, 5'000'001}}, {}, {}, "二等奖 of 5000001 yuan a bet is over", {}},
      {"a fixed tier at another amount", {{4, 10, 300}}, {}, {}, "四等奖 of 300 yuan a bet is not its fixed 200", {}},
      {"no winners but an amount", {{1, 0, 5'000'000}}, {}, {}, "一等奖 has 0 winners but pays 5000000", {}},
      {"no winners and 0", {{1, 0, 0}}, {}, {}, "", std::nullopt},
      {"winners paid 0", {{1, 3, 0}}, {}, {}, "一等奖 pays 0 yuan a bet to 3 winners", {}},
      {"a pool beyond any", {}, 200'000'000'000, {}, "pool of 200000000000 yuan", {}},
  };
  const Draw d96 = MakeDraw(2026096, "2026-08-20", {1, 4, 16, 22, 26, 31}, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored 2026096 carries only the previous pool, which sets the first-tier cap.
    const std::vector<DrawPrizes> storedPrizes = {{2026096, c.previousPool, {}, {}}};
    const SyncPlan plan = PlanSync({d96}, storedPrizes, {Fed(d97, c.grades, c.pool)}, "2026-12-01");
    if (!c.error.empty()) {
      EXPECT_EQ(plan.error.rfind("draw 2026097 of the feed: ", 0), 0u) << plan.error;
      EXPECT_NE(plan.error.find(c.error), std::string::npos) << plan.error;
      EXPECT_TRUE(plan.Empty());
      continue;
    }
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.added.size(), 1u);
    ASSERT_EQ(plan.prizes.size(), 1u);
    // Tier 1 is listed first in every sound case, so at(0) is its settled amount per bet.
    EXPECT_EQ(plan.prizes[0].grades.at(0).yuanPerBet, c.firstStored);
  }
}

// Tiers 1 and 2 use the announced amount when one is known. Tier 3 pays its fixed 3000 even when
// 9999 is announced. Type 7, or tier 1 with no prizes, gives nullopt.
TEST(DrawSync, TopTiersPayTheAnnouncedAmountWhereKnown) {
  const DrawPrizes known{2026097, {}, {}, {{1, 7, 6543210}, {2, 102, {}}, {3, 1500, 9999}, {7, 1, 99}}};
  EXPECT_EQ(TierPrizeYuan(1, &known), 6543210);
  EXPECT_EQ(TierPrizeYuan(2, &known), std::nullopt);  // not announced yet
  EXPECT_EQ(TierPrizeYuan(3, &known), 3000);          // fixed by the rules
  EXPECT_EQ(TierPrizeYuan(1, nullptr), std::nullopt);
  EXPECT_EQ(TierPrizeYuan(7, &known), std::nullopt);
  ssq::Wins wins;
  // Bets are indexed by tier, with index 0 unused. The sum is 1 bet × 6543210 for tier 1, plus 1 ×
  // 3000 for tier 3, plus 3 × 5 for tier 6. The 2 tier-2 bets have no amount and count as
  // floating.
  wins.bets = {0, 1, 2, 1, 0, 0, 3};
  const PrizeSum sum = PrizeOfWins(wins, &known);
  // Without known prizes, tier 1 also floats, so 1 + 2 gives 3 floating bets.
  EXPECT_EQ(sum.yuan, 6543210 + 3000 + 15);
  EXPECT_EQ(sum.floatingBets, 2);
  EXPECT_EQ(PrizeOfWins(wins, nullptr).floatingBets, 3);
}

// Seconds since 1970 of a China time (UTC+8).
int64_t ChinaTime(const std::string& date, int hour, int minute) {
  // Subtracts eight hours from the local seconds, so 02:00 in China falls at 18:00 UTC on the day
  // before.
  return int64_t(*DayNumber(date)) * 86400 + hour * 3600 + minute * 60 - 8 * 3600;
}

TEST(DrawSync, LooksEveryTenMinutesOnDrawEveningsUntilTheDrawIsIn) {
  struct Case {
    const char* when;
    int64_t now;
    std::string latest;
    int64_t seconds;
  };
  // On the cases' draw evenings (Sunday, Tuesday, Thursday), from 21:40 China time it looks every
  // 600 seconds until the latest stored date is that day. Before 21:40 it waits at most an hour,
  // but only until 21:40 when that comes sooner: 21:00 gives 2400 and 21:39 gives 60. An empty
  // latest counts as not drawn.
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
  // SecondsToNextSync uses the China day, which is why 02:00 on Sunday waits a plain 3600 despite
  // being Saturday in UTC.
  for (const Case& c : cases) EXPECT_EQ(SecondsToNextSync(c.now, c.latest), c.seconds) << c.when;
}

}  // namespace
}  // namespace qx
