// The recommendation engine: a pure function of a window of past draws (and
// the target issue, which only breaks exact ties) to the numbers shown in the
// client's results grid. No I/O, no clocks, no randomness: the same history,
// depth and target issue always give the same answer.
//
// Every number gets a score that blends three readings of the window:
//   frequency  F = appearances / expected appearances (6/33 per draw for a
//                red, 1/16 for a blue);
//   heat       H = the same ratio over the last 10 draws only (hot numbers);
//   omission   O = draws since the number last came / its mean gap (5.5 for a
//                red, 16 for a blue), capped at 2 (cold numbers come back).
//   score = 0.5 F + 0.3 H + 0.2 O
// Ranks 1-8, 9-14 and 15-19 of the reds are the levels one to three; ranks
// 1-3, 4-6 and 7-8 of the blues likewise. The featured six reds are the
// combination of the best-scored candidates that passes the filters (sum in
// the middle 60% of the window's sums, two to four odd numbers, one to three
// numbers in each zone 1-11, 12-22, 23-33). Two combined picks are further
// filtered combinations sharing at most three reds with the earlier picks.
//
// Draws are random: this ranks history, it cannot predict. The backtest
// compares its hits with the random baseline.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "server/core/draws.h"

namespace qx {

struct Pick {
  std::array<int, 6> reds{};  // ascending
  int blue = 0;
};

struct Recommendation {
  Pick featured;
  std::array<std::vector<int>, 3> redLevels;   // each ascending
  std::array<std::vector<int>, 3> blueLevels;  // each ascending
  std::array<Pick, 2> combined;
};

struct NumberScores {
  std::array<double, 34> red{};   // index 1..33
  std::array<double, 17> blue{};  // index 1..16
};

// Scores of every number over the window (oldest first).
NumberScores ScoreNumbers(std::span<const Draw> window);

// Whether six ascending reds pass the featured filters for sums in [sumLow,
// sumHigh].
bool PassesFilters(const std::array<int, 6>& reds, int sumLow, int sumHigh);

// The recommendation over a non-empty window (oldest first).
Recommendation Recommend(std::span<const Draw> window, int targetIssue);

// The featured pick for targetIssue from the last `months` months of
// `before` (every draw known before that issue, oldest first; not empty).
Pick FeaturedPick(std::span<const Draw> before, int months, int targetIssue);

// The client's answer: front row, back row, then the two combined picks:
// "03 09 14 22 27 32*...|16*...|01 05 ...*07|...*12".
std::string RecommendationAnswer(const Recommendation& recommendation);

// "03 09 14 22 27 32"
std::string NumbersText(std::span<const int> numbers);

// Red hits of a pick against a draw, and whether the blue matched.
int RedHits(const Pick& pick, const Draw& draw);

struct BacktestResult {
  int picks = 0;
  int redHits = 0;
  int blueHits = 0;
  std::array<int, 7> redHitCounts{};             // how many picks hit 0..6 reds
  std::array<std::array<int, 2>, 7> outcomes{};  // picks by red hits and blue hit (0/1)
};
// Recomputes the featured pick of every draw in [first, last] (indexes into
// draws) from the `months` months before it, and counts the hits.
BacktestResult Backtest(const std::vector<Draw>& draws, size_t first, size_t last, int months);

// The random baseline of one pick (six reds and a blue chosen at random) and
// the band in which the mean of `picks` random picks falls 95% of the time
// (normal approximation: mean +- 1.96 standard errors).
struct HitBand {
  double expected = 0;
  double low = 0;
  double high = 0;
};
HitBand RedHitBand(int picks);   // red hits per pick: 6*6/33 = 1.091
HitBand BlueHitBand(int picks);  // blue hit rate: 1/16

}  // namespace qx
