/*
 * Checks the red-ball filters: FeaturesOf measures one bet against the latest draw, Passes judges
 * one bet against a Filters value, and FilterBets walks a pool, counting and optionally collecting
 * the bets that pass. The walk is tested against a plain list of every 6-subset checked one by one
 * with Passes, and its counts are tested against closed-form counts over the whole game. Every
 * case sets filters.latest before counting, because the repeat measure depends on it. ParseRange
 * and ParseZones are checked on good and bad text.
 */
#include "ssq/filters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ssq/draw.h"

namespace ssq {
namespace {

RedSet Reds(std::initializer_list<int> reds) { return RedSetOf(std::vector<int>(reds)); }

// Every 6-subset of the pool, lexicographic, by plain recursion.
void AllBets(const std::vector<int>& pool, size_t from, std::vector<int>& chosen, std::vector<RedSet>& out) {
  if (chosen.size() == kRedsPerBet) {
    out.push_back(RedSetOf(chosen));
    return;
  }
  for (size_t i = from; i < pool.size(); ++i) {
    chosen.push_back(pool[i]);
    AllBets(pool, i + 1, chosen, out);
    chosen.pop_back();
  }
}

TEST(SsqFilters, MeasuresBetsAsDefined) {
  struct Case {
    RedSet bet;
    Features expected;
  };
  const RedSet latest = Reds({3, 8, 13, 18, 25, 30});
  // The expected values read as sum, span, odd, big (17 and up), zones, AC, consecutive pairs,
  // repeats against latest, and distinct tails. For example 05 06 07 12 22 33 gives sum 85, span
  // 28, odds 05 07 33, bigs 22 33, zones 3:2:1. The last bet is given unsorted and is measured as
  // a set.
  const Case cases[] = {
      // differences 1..5: five distinct, AC 0; five consecutive pairs
      {Reds({1, 2, 3, 4, 5, 6}), {21, 5, 3, 0, {6, 0, 0}, 0, 5, 1, 6}},
      {Reds({28, 29, 30, 31, 32, 33}), {183, 5, 3, 6, {0, 0, 6}, 0, 5, 1, 6}},
      // 05 06 07 holds two consecutive pairs; 14 distinct differences; tails 2 3 5 6 7
      {Reds({5, 6, 7, 12, 22, 33}), {85, 28, 3, 2, {3, 2, 1}, 9, 2, 0, 5}},
      // differences 5 7 10 12 15 17 22 27; tails 0 3 5 8
      {Reds({3, 8, 13, 18, 25, 30}), {97, 27, 3, 3, {2, 2, 2}, 3, 0, 6, 4}},
      {Reds({11, 12, 22, 23, 16, 17}), {101, 12, 3, 3, {1, 4, 1}, 3, 3, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatReds(c.bet));
    EXPECT_EQ(FeaturesOf(c.bet, latest), c.expected);
  }
}

// The incremental walk against the plain definition, bet by bet, on pools a
// person can follow and on the whole game.
TEST(SsqFilters, WalkKeepsExactlyTheBetsThatPass) {
  const RedSet latest = Reds({3, 8, 13, 18, 25, 30});
  struct Case {
    const char* name;
    Filters filters;
    RedSet pool;
  };
  const RedSet twelve = Reds({1, 3, 5, 8, 12, 13, 17, 18, 22, 25, 30, 33});
  // The designated initializers turn on a single filter; "everything" lists every filter by
  // position in the order of Filters' fields.
  const Case cases[] = {
      {"none", {}, twelve},
      {"sum", {.sum = Range{90, 110}}, twelve},
      {"span", {.span = Range{20, 25}}, twelve},
      {"odd", {.odd = Range{2, 4}}, twelve},
      {"big", {.big = Range{3, 3}}, twelve},
      {"ac", {.ac = Range{7, 10}}, twelve},
      {"consecutive", {.consecutive = Range{1, 2}}, twelve},
      {"repeat", {.repeat = Range{0, 1}}, twelve},
      {"tails", {.tails = Range{5, 5}}, twelve},
      {"zones", {.zones = {{2, 2, 2}, {1, 2, 3}}}, twelve},
      {"bankers", {.bankers = Reds({5, 17})}, twelve},
      {"kills", {.kills = Reds({1, 33, 30})}, twelve},
      {"everything",
       {Range{80, 140},
        Range{15, 32},
        Range{1, 5},
        Range{1, 5},
        Range{4, 10},
        Range{0, 2},
        Range{0, 2},
        Range{4, 6},
        {{2, 2, 2}, {3, 2, 1}, {2, 1, 3}, {1, 2, 3}},
        Reds({12}),
        Reds({1})},
       kAllReds},
      {"pool of six", {}, Reds({2, 4, 6, 8, 10, 12})},
      {"pool of five", {}, Reds({2, 4, 6, 8, 10})},
  };
  // Each case is copied so that latest can be set on it here rather than in every table entry.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.filters.latest = latest;
    std::vector<RedSet> all, expected, got;
    std::vector<int> chosen;
    AllBets(RedsOf(c.pool), 0, chosen, all);
    for (RedSet bet : all)
      if (Passes(c.filters, bet)) expected.push_back(bet);
    // FilterBets must return the count and fill got with the same bets, in the same order, as the
    // brute-force pass.
    EXPECT_EQ(FilterBets(c.filters, c.pool, &got), static_cast<long long>(expected.size()));
    EXPECT_EQ(got, expected);
  }
}

// Counts over the whole game's 1,107,568 red combinations, counted by hand
// (closed forms) or by a separate script over every combination.
TEST(SsqFilters, CountsTheWholeGame) {
  const RedSet latest = Reds({3, 8, 13, 18, 25, 30});
  struct Case {
    const char* name;
    Filters filters;
    long long count;
  };
  // For example, bigs are 17 to 33 (17 numbers) and smalls 1 to 16, so exactly three bigs gives
  // C(17,3)·C(16,3) = 680·560 = 380800.
  const Case cases[] = {
      {"none", {}, 1107568},
      {"和值 100-110", {.sum = Range{100, 110}}, 216837},
      {"区间比 2:2:2: C(11,2)³", {.zones = {{2, 2, 2}}}, 166375},
      {"大号 3: C(17,3)·C(16,3)", {.big = Range{3, 3}}, 380800},
      {"奇数 0: C(16,6)", {.odd = Range{0, 0}}, 8008},
      {"胆码 01: C(32,5)", {.bankers = Reds({1})}, 201376},
      {"杀号 ten reds: C(23,6)", {.kills = Reds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, 100947},
      {"no 连号: C(28,6)", {.consecutive = Range{0, 0}}, 376740},
      {"one 连号", {.consecutive = Range{1, 1}}, 491400},
      {"重号 1: 6·C(27,5)", {.repeat = Range{1, 1}}, 484380},
      {"跨度 25-30", {.span = Range{25, 30}}, 504161},
      {"AC 10", {.ac = Range{10, 10}}, 85308},
      {"AC 7-10", {.ac = Range{7, 10}}, 808016},
      {"尾数 6", {.tails = Range{6, 6}}, 262899},
      {"all on",
       {Range{90, 130},
        Range{20, 30},
        Range{2, 4},
        Range{2, 4},
        Range{6, 10},
        Range{0, 1},
        Range{0, 1},
        Range{5, 6},
        {{2, 2, 2}, {2, 1, 3}, {3, 2, 1}},
        0,
        Reds({1, 33})},
       55177},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.filters.latest = latest;
    // Passing nullptr asks for the count alone, without collecting the bets.
    EXPECT_EQ(FilterBets(c.filters, kAllReds, nullptr), c.count);
  }
}

TEST(SsqFilters, ReadsRangesAndZones) {
  struct RangeCase {
    const char* text;
    std::optional<Range> expected;
  };
  // A range must be one number or low-high with low ≤ high, both ends present and digits only;
  // 1000 is refused.
  const RangeCase ranges[] = {{"90-120", Range{90, 120}},
                              {"3", Range{3, 3}},
                              {"0-0", Range{0, 0}},
                              {"120-90", std::nullopt},
                              {"", std::nullopt},
                              {"9-", std::nullopt},
                              {"-9", std::nullopt},
                              {"1a", std::nullopt},
                              {"1000", std::nullopt}};
  for (const RangeCase& c : ranges) EXPECT_EQ(ParseRange(c.text), c.expected) << c.text;
  struct ZoneCase {
    const char* text;
    std::optional<ZoneCounts> expected;
  };
  // Zones need exactly three numbers separated by an ASCII or full-width colon, each present,
  // adding up to 6.
  const ZoneCase zones[] = {{"2:2:2", ZoneCounts{2, 2, 2}},
                            {"0：6：0", ZoneCounts{0, 6, 0}},
                            {"2:2:1", std::nullopt},
                            {"2:2", std::nullopt},
                            {"2:2:2:0", std::nullopt},
                            {"12:0:0", std::nullopt},
                            {"::6", std::nullopt},
                            {"a:b:c", std::nullopt}};
  for (const ZoneCase& c : zones) EXPECT_EQ(ParseZones(c.text), c.expected) << c.text;
  EXPECT_EQ(FormatZones({3, 2, 1}), "3:2:1");
}

}  // namespace
}  // namespace ssq
