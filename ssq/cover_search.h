// The search behind every wheel, in the plain terms of design theory: points
// 0..points−1, blocks (bets) of blockSize points, and a list of draws that
// every block set must "cover" (some block shares at least `hit` points with
// the draw). No lottery words here; wheel.h maps reds onto points.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ssq {

using PointSet = std::uint32_t;  // bit i: point i
inline constexpr int kMostPoints = 24;

struct CoverProblem {
  int points = 0;               // ≤ kMostPoints
  int blockSize = 0;            // points per block
  int hit = 0;                  // points a block must share with a draw
  int drawn = 0;                // when `draws` is empty: every drawn-point subset is a draw
  std::vector<PointSet> draws;  // otherwise exactly these (any sizes ≥ hit)
};

// The first draw no block covers, in the order the draws are listed (every
// drawn-subset in colexicographic order when the list is empty).
struct CoverProof {
  bool holds = false;
  long long drawsChecked = 0;
  std::optional<PointSet> uncovered;
};
CoverProof ProveCover(const CoverProblem& problem, std::span<const PointSet> blocks);

struct SearchLimits {
  double seconds = 2;   // wall-clock budget
  long long moves = 0;  // budget in local-search moves; 0: only the clock limits
  std::uint64_t seed = 1;
  std::optional<int> enough;    // stop as soon as a cover this small is proved
  std::vector<PointSet> start;  // a cover to start from instead of the greedy one
  // Called now and then with the share of the budget used and the best size so
  // far; returning false stops the search.
  std::function<bool(double, int)> progress;
};

// A small cover: greedy construction, then simulated annealing that removes
// one block at a time and moves blocks until every draw is covered again.
// For a given seed and move budget the result is always the same; a clock
// budget only decides how many moves are made. Every block returned is
// checked: the result covers every draw (empty when the problem has none).
std::vector<PointSet> SearchCover(const CoverProblem& problem, const SearchLimits& limits);

}  // namespace ssq
