/*
 * Builds the omission chart of draws given oldest first. Each row's omission per red and blue
 * comes from the previous row, or from `before` for the first row. A Tracker per number carries
 * its current run and feeds appearances, longest run and longest gap into the summary. Finish then
 * derives average and current omission once every row exists.
 */
#include "ssq/trend.h"

#include <algorithm>

namespace ssq {
namespace {

// Carries one number's running state from row to row.
struct Tracker {
  int run = 0;

  // Example: a number missing from two draws after a row where its omission was 3 gets 4, then 5,
  // and maxOmission reaches 5, so a gap carried in from `before` counts toward it.
  void Step(bool drawn, int previousOmission, int& omission, NumberStats& stats) {
    if (drawn) {
      omission = 0;
      ++stats.appearances;
      stats.maxRun = std::max(stats.maxRun, ++run);
    } else {
      omission = previousOmission + 1;
      run = 0;
      stats.maxOmission = std::max(stats.maxOmission, omission);
    }
  }
};

template <size_t N>
void Finish(std::array<NumberStats, N>& stats, const std::vector<TrendRow>& rows,
            std::array<int, N> TrendRow::*column) {
  const int count = static_cast<int>(rows.size());
  for (size_t i = 0; i < N; ++i) {
    NumberStats& s = stats[i];
    // Example: a number drawn 3 times in 10 rows gives (10 − 3) / 4 = 1.75, and the +1 keeps a
    // never-drawn number at rows / 1.
    s.averageOmission = static_cast<double>(count - s.appearances) / (s.appearances + 1);
    s.currentOmission = rows.empty() ? 0 : (rows.back().*column)[i];
  }
}

}  // namespace

Trend TrendStatistics(std::span<const Draw> draws, const TrendRow& before) {
  Trend trend;
  trend.rows.resize(draws.size());
  std::array<Tracker, kRedCount> redTrackers{};
  std::array<Tracker, kBlueCount> blueTrackers{};
  for (size_t r = 0; r < draws.size(); ++r) {
    const TrendRow& previous = r ? trend.rows[r - 1] : before;
    TrendRow& row = trend.rows[r];
    std::array<bool, kRedCount> drawnRed{};
    for (int red : draws[r].reds) {
      if (red >= 1 && red <= kRedCount) drawnRed[red - 1] = true;
    }
    for (int i = 0; i < kRedCount; ++i) redTrackers[i].Step(drawnRed[i], previous.red[i], row.red[i], trend.red[i]);
    for (int i = 0; i < kBlueCount; ++i)
      blueTrackers[i].Step(draws[r].blue == i + 1, previous.blue[i], row.blue[i], trend.blue[i]);
  }
  Finish(trend.red, trend.rows, &TrendRow::red);
  Finish(trend.blue, trend.rows, &TrendRow::blue);
  return trend;
}

}  // namespace ssq
