#include "ssq/trend.h"

#include <gtest/gtest.h>

namespace ssq {
namespace {

// Five draws, oldest first, small enough to check every figure by hand.
const std::vector<Draw> kHistory = {
    {"2026001", {1, 2, 3, 4, 5, 6}, 1},
    {"2026002", {1, 7, 8, 9, 10, 11}, 2},
    {"2026003", {1, 2, 12, 13, 14, 15}, 1},
    {"2026004", {16, 17, 18, 19, 20, 21}, 3},
    {"2026005", {2, 22, 23, 24, 25, 26}, 1},
};

TEST(SsqTrend, OmissionRowsAndSummaryOfAHandCheckedHistory) {
  struct Case {
    bool red;
    int number;
    std::vector<int> omissions;  // one per row, oldest first
    NumberStats stats;           // appearances, average, max omission, max run, current
  };
  const Case cases[] = {
      {true, 1, {0, 0, 0, 1, 2}, {3, 0.5, 2, 3, 2}},
      {true, 2, {0, 1, 0, 1, 0}, {3, 0.5, 1, 1, 0}},
      {true, 16, {1, 2, 3, 0, 1}, {1, 2.0, 3, 1, 1}},
      {true, 26, {1, 2, 3, 4, 0}, {1, 2.0, 4, 1, 0}},
      {true, 33, {1, 2, 3, 4, 5}, {0, 5.0, 5, 0, 5}},
      {false, 1, {0, 1, 0, 1, 0}, {3, 0.5, 1, 1, 0}},
      {false, 2, {1, 0, 1, 2, 3}, {1, 2.0, 3, 1, 3}},
      {false, 3, {1, 2, 3, 0, 1}, {1, 2.0, 3, 1, 1}},
      {false, 16, {1, 2, 3, 4, 5}, {0, 5.0, 5, 0, 5}},
  };
  const Trend trend = TrendStatistics(kHistory);
  ASSERT_EQ(trend.rows.size(), kHistory.size());
  for (const Case& c : cases) {
    SCOPED_TRACE((c.red ? "red " : "blue ") + std::to_string(c.number));
    std::vector<int> omissions;
    for (const TrendRow& row : trend.rows) omissions.push_back(c.red ? row.red[c.number - 1] : row.blue[c.number - 1]);
    EXPECT_EQ(omissions, c.omissions);
    EXPECT_EQ(c.red ? trend.red[c.number - 1] : trend.blue[c.number - 1], c.stats);
  }
}

TEST(SsqTrend, TheLatestRowsCountGapsFromTheWholeHistory) {
  // The last two rows of the hand-checked history, told what came before:
  // every omission is the full history's, and so is the longest gap.
  const Trend whole = TrendStatistics(kHistory);
  const std::span<const Draw> all(kHistory);
  const Trend latest = TrendStatistics(all.subspan(3), whole.rows[2]);
  ASSERT_EQ(latest.rows.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(latest.rows[r].red, whole.rows[r + 3].red) << r;
    EXPECT_EQ(latest.rows[r].blue, whole.rows[r + 3].blue) << r;
  }
  EXPECT_EQ(latest.red[32].maxOmission, 5);  // red 33: never drawn, 4 and 5 on the two rows
  EXPECT_EQ(latest.blue[1].maxOmission, 3);  // blue 2: last in row 2
  EXPECT_EQ(latest.red[0].maxRun, 0);        // red 1's run of three is before these rows
  EXPECT_EQ(latest.red[0].appearances, 0);
  // Without what came before, gaps start at the first row given.
  EXPECT_EQ(TrendStatistics(all.subspan(3)).rows[1].red[32], 2);
}

TEST(SsqTrend, LongestRunCountsConsecutiveDrawsOnly) {
  // Blue 5 appears in rows 1, 3, 4, 5 and 7: the longest run is three.
  std::vector<Draw> draws;
  for (int blue : {5, 1, 5, 5, 5, 2, 5}) draws.push_back({"x", {1, 2, 3, 4, 5, 6}, blue});
  const Trend trend = TrendStatistics(draws);
  EXPECT_EQ(trend.blue[4], (NumberStats{5, 2.0 / 6, 1, 3, 0}));
  // Red 1 is in every row: never omitted.
  EXPECT_EQ(trend.red[0], (NumberStats{7, 0.0, 0, 7, 0}));
}

TEST(SsqTrend, EmptyHistoryAndOutOfRangeNumbersAreHarmless) {
  const Trend empty = TrendStatistics({});
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.red[0], NumberStats{});
  EXPECT_EQ(empty.blue[15], NumberStats{});

  const std::vector<Draw> broken = {{"x", {0, 2, 3, 4, 5, 99}, 40}};
  const Trend trend = TrendStatistics(broken);
  ASSERT_EQ(trend.rows.size(), 1u);
  EXPECT_EQ(trend.red[1].appearances, 1);
  EXPECT_EQ(trend.red[0].appearances, 0);
  for (const NumberStats& blue : trend.blue) EXPECT_EQ(blue.appearances, 0);
}

}  // namespace
}  // namespace ssq
