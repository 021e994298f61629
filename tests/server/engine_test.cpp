// The recommendation engine on fixtures small enough to check by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "server/core/engine.h"

namespace qx {
namespace {

Draw D(int issue, const char* date, std::array<int, 6> reds, int blue) { return Draw{issue, date, reds, blue}; }

TEST(ServerEngine, ScoresBlendFrequencyHeatAndOmission) {
  // Two draws: red 1 twice, red 2 once (one draw ago), red 12 never.
  // Expected appearances of a red in 2 draws: 2*6/33 = 0.3636.
  const std::vector<Draw> window = {D(2026001, "2026-01-01", {1, 2, 3, 4, 5, 6}, 1),
                                    D(2026002, "2026-01-04", {1, 7, 8, 9, 10, 11}, 2)};
  NumberScores scores = ScoreNumbers(window);
  struct Case {
    const char* what;
    double actual, expected;
  };
  const Case cases[] = {
      // F = 2/0.3636 = 5.5, H = 5.5, O = 0: 0.5*5.5 + 0.3*5.5 = 4.4
      {"red 1", scores.red[1], 4.4},
      // F = H = 2.75, omitted 1 draw: O = 1/5.5; 2.2 + 0.2/5.5
      {"red 2", scores.red[2], 2.2 + 0.2 / 5.5},
      // never: O = 2/5.5
      {"red 12", scores.red[12], 0.2 * 2 / 5.5},
      // blue 1: F = H = 1/(2/16) = 8, omitted 1: O = 1/16; 6.4 + 0.2/16
      {"blue 1", scores.blue[1], 6.4 + 0.2 / 16},
      {"blue 2", scores.blue[2], 6.4},
      {"blue 3", scores.blue[3], 0.2 * 2 / 16},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-9) << c.what;
}

TEST(ServerEngine, OmissionIsCappedAtTwiceTheMeanGap) {
  std::vector<Draw> window;
  for (int i = 0; i < 40; ++i) window.push_back(D(2026001 + i, "2026-01-01", {1, 2, 3, 4, 5, 6}, 1));
  NumberScores scores = ScoreNumbers(window);
  EXPECT_NEAR(scores.red[33], 0.2 * 2.0, 1e-9);  // 40 draws omitted, capped at 2
  EXPECT_NEAR(scores.blue[16], 0.2 * 2.0, 1e-9);
}

TEST(ServerEngine, FeaturedFiltersOnSumOddEvenAndZones) {
  struct Case {
    std::array<int, 6> reds;
    bool passes;
  };
  const Case cases[] = {
      {{3, 9, 14, 22, 27, 32}, true},     // sum 107, 3 odd, zones 2/2/2
      {{1, 2, 3, 4, 5, 6}, false},        // sum 21, all in zone one
      {{2, 4, 6, 13, 24, 30}, false},     // sum 79 and one odd
      {{1, 3, 5, 7, 9, 11}, false},       // six odd, zone one holds six
      {{12, 14, 16, 18, 20, 22}, false},  // one zone only
      {{5, 8, 12, 19, 30, 33}, true},     // sum 107, 3 odd, zones 2/2/2
      {{1, 2, 4, 6, 30, 33}, false},      // sum 76: below the range
      {{2, 4, 12, 20, 30, 32}, false},    // sum 100 but no odd number
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(PassesFilters(cases[i].reds, 84, 120), cases[i].passes) << i;
  EXPECT_FALSE(PassesFilters({3, 9, 14, 22, 27, 32}, 84, 100));  // sum 107 above the range
}

TEST(ServerEngine, ADominantDrawBecomesTheFeaturedPick) {
  // The same draw twelve times: its numbers lead every ranking, its sum (107)
  // is the whole range of sums, and it passes the filters.
  std::vector<Draw> window;
  for (int i = 0; i < 12; ++i) window.push_back(D(2026001 + i, "2026-01-01", {3, 9, 14, 22, 27, 32}, 5));
  Recommendation r = Recommend(window, 2026013);
  EXPECT_EQ(r.featured.reds, (std::array<int, 6>{3, 9, 14, 22, 27, 32}));
  EXPECT_EQ(r.featured.blue, 5);
  for (int n : {3, 9, 14, 22, 27, 32})
    EXPECT_NE(std::find(r.redLevels[0].begin(), r.redLevels[0].end(), n), r.redLevels[0].end()) << n;
  EXPECT_NE(std::find(r.blueLevels[0].begin(), r.blueLevels[0].end(), 5), r.blueLevels[0].end());
}

TEST(ServerEngine, LevelsPartitionTheRankingAndCombinedPicksDiffer) {
  std::vector<Draw> window;
  // A fixed, varied fixture: draw k has reds k, k+5, k+11, k+17, k+22, k+27 (mod 33).
  for (int k = 0; k < 30; ++k) {
    std::array<int, 6> reds;
    int offsets[] = {0, 5, 11, 17, 22, 27};
    for (int i = 0; i < 6; ++i) reds[i] = (k * 7 + offsets[i]) % 33 + 1;
    std::sort(reds.begin(), reds.end());
    window.push_back(D(2026001 + k, "2026-01-01", reds, k % 16 + 1));
  }
  Recommendation r = Recommend(window, 2026031);
  const size_t redSizes[] = {8, 6, 5}, blueSizes[] = {3, 3, 2};
  std::set<int> reds, blues;
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(r.redLevels[level].size(), redSizes[level]);
    EXPECT_EQ(r.blueLevels[level].size(), blueSizes[level]);
    EXPECT_TRUE(std::is_sorted(r.redLevels[level].begin(), r.redLevels[level].end()));
    reds.insert(r.redLevels[level].begin(), r.redLevels[level].end());
    blues.insert(r.blueLevels[level].begin(), r.blueLevels[level].end());
  }
  EXPECT_EQ(reds.size(), 19u);  // no number on two levels
  EXPECT_EQ(blues.size(), 8u);
  for (const Pick& pick : {r.featured, r.combined[0], r.combined[1]}) {
    EXPECT_TRUE(std::is_sorted(pick.reds.begin(), pick.reds.end()));
    EXPECT_EQ(std::set<int>(pick.reds.begin(), pick.reds.end()).size(), 6u);
  }
  auto shared = [](const Pick& a, const Pick& b) {
    int n = 0;
    for (int x : a.reds) n += std::count(b.reds.begin(), b.reds.end(), x);
    return n;
  };
  EXPECT_LE(shared(r.featured, r.combined[0]), 3);
  EXPECT_LE(shared(r.featured, r.combined[1]), 3);
  EXPECT_LE(shared(r.combined[0], r.combined[1]), 3);
  EXPECT_NE(r.featured.blue, r.combined[0].blue);
  // Same input, same answer.
  EXPECT_EQ(RecommendationAnswer(Recommend(window, 2026031)), RecommendationAnswer(r));
}

TEST(ServerEngine, AnswerLaysOutRowsAndCellsForTheClient) {
  Recommendation r;
  r.featured = {{3, 9, 14, 22, 27, 32}, 7};
  r.redLevels = {std::vector<int>{1, 2, 3, 4}, std::vector<int>{5, 6, 7, 8, 9}, std::vector<int>{10, 11, 12, 13}};
  r.blueLevels = {std::vector<int>{1, 2, 3}, std::vector<int>{4, 5}, std::vector<int>{16, 15}};
  r.combined = {Pick{{1, 2, 3, 4, 5, 6}, 9}, Pick{{28, 29, 30, 31, 32, 33}, 16}};
  EXPECT_EQ(RecommendationAnswer(r),
            "03 09 14 22 27 32*01 02 03 04*05 06 07 08 09*10 11 12 13|07*01 02 03*04 05*16 15|"
            "01 02 03 04 05 06*09|28 29 30 31 32 33*16");
}

TEST(ServerEngine, HitsCountRedsAndTheBlue) {
  const Draw draw = D(2026001, "2026-01-01", {1, 4, 16, 22, 26, 31}, 4);
  struct Case {
    Pick pick;
    int reds;
  };
  const Case cases[] = {{{{1, 4, 16, 22, 26, 31}, 4}, 6},
                        {{{2, 3, 5, 6, 7, 8}, 4}, 0},
                        {{{1, 2, 3, 22, 30, 31}, 1}, 3}};
  for (const Case& c : cases) EXPECT_EQ(RedHits(c.pick, draw), c.reds);
  // A backtest over draws that repeat one draw hits all six every time.
  std::vector<Draw> same;
  for (int i = 0; i < 20; ++i) {
    std::string date = "2026-01-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    same.push_back(Draw{2026001 + i, date, {3, 9, 14, 22, 27, 32}, 5});
  }
  BacktestResult result = Backtest(same, 12, 19, 36);
  EXPECT_EQ(result.picks, 8);
  EXPECT_EQ(result.redHits, 48);
  EXPECT_EQ(result.blueHits, 8);
  EXPECT_EQ(result.redHitCounts[6], 8);
}

}  // namespace
}  // namespace qx
