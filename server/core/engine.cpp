/*
 * Turns a window of past draws into number scores, rankings, filtered six-red picks and the
 * client's answer text, and replays that for the backtest. ScoreNumbers feeds RankByScore and
 * SumRange. ChoosePick then searches combinations of the top-ranked reds through BestCombination,
 * and Recommend assembles the levels and the three picks. Nothing here reads a clock or random
 * source. The target issue enters only through TieBreak, so a given window and issue always rank
 * alike. Backtest calls FeaturedPick on each prefix of the history, so every pick it scores sees
 * only draws before its target.
 */
#include "server/core/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace qx {

namespace {

constexpr int kHotDraws = 10;
constexpr double kFrequencyWeight = 0.5;
constexpr double kHeatWeight = 0.3;
constexpr double kOmissionWeight = 0.2;
constexpr double kOmissionCap = 2.0;

// A tiny deterministic tie-breaker: never larger than 1e-9, so it only orders
// numbers whose scores are exactly equal.
double TieBreak(int targetIssue, int number) {
  // Mixes issue and number into a hash. The remainder below 1000 times 1e-12 stays under 1e-9, far
  // below any real score gap.
  uint32_t h = uint32_t(targetIssue) * 2654435761u ^ uint32_t(number) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return double(h % 1000) * 1e-12;
}

template <size_t N>
std::vector<int> RankByScore(const std::array<double, N>& scores, int targetIssue) {
  // Score arrays keep index 0 unused, so N-1 numbers are ranked: 1..33 for reds and 1..16 for
  // blues.
  std::vector<int> numbers(N - 1);
  std::iota(numbers.begin(), numbers.end(), 1);
  std::sort(numbers.begin(), numbers.end(), [&](int a, int b) {
    double sa = scores[a] + TieBreak(targetIssue, a);
    double sb = scores[b] + TieBreak(targetIssue, b);
    // Equal sums after the tie-break fall back to the smaller number, which keeps the comparator a
    // strict weak order.
    return sa != sb ? sa > sb : a < b;
  });
  return numbers;
}

std::vector<int> SortedSlice(const std::vector<int>& ranked, size_t from, size_t to) {
  // The end is clamped to the ranking's size, but `from` must not pass it. Recommend's slices end
  // at 19 and 8, within the 33 reds and 16 blues.
  std::vector<int> slice(ranked.begin() + from, ranked.begin() + std::min(to, ranked.size()));
  std::sort(slice.begin(), slice.end());
  return slice;
}

// The middle 60% of the window's red sums; a short window falls back to the
// range that holds about 60% of all possible draws.
std::pair<int, int> SumRange(std::span<const Draw> window) {
  // Below ten draws the percentiles would rest on too few sums. The fixed range is used instead.
  if (window.size() < 10) return {84, 120};
  std::vector<int> sums;
  sums.reserve(window.size());
  for (const Draw& draw : window) sums.push_back(std::accumulate(draw.reds.begin(), draw.reds.end(), 0));
  std::sort(sums.begin(), sums.end());
  // The 20th and 80th percentile sums. With 50 draws these are sums[10] and sums[40].
  return {sums[sums.size() * 2 / 10], sums[sums.size() * 8 / 10]};
}

int SharedCount(const std::array<int, 6>& a, const std::array<int, 6>& b) {
  int shared = 0;
  for (int x : a)
    for (int y : b) shared += x == y;
  return shared;
}

// The best-scored six of the first `pool` ranked reds that passes the filters
// and shares at most `maxShared` reds with every pick in `avoid`. Returns false
// when none does.
bool BestCombination(const std::vector<int>& ranked, const NumberScores& scores, size_t pool, int sumLow, int sumHigh,
                     const std::vector<std::array<int, 6>>& avoid, int maxShared, bool filtered,
                     std::array<int, 6>& best) {
  // Needs at least six ranked numbers; the loop enumerates C(pool, 6) index sets (924 for 12, 8008
  // for 16, 38760 for 20).
  pool = std::min(pool, ranked.size());
  // Every score term is non-negative, so -1 means nothing accepted yet. It also makes the final
  // test tell success from failure.
  double bestScore = -1;
  std::array<size_t, 6> idx{0, 1, 2, 3, 4, 5};
  while (true) {
    std::array<int, 6> reds;
    double score = 0;
    for (int k = 0; k < 6; ++k) {
      reds[k] = ranked[idx[k]];
      score += scores.red[reds[k]];
    }
    // Filters run only for a strictly better score. Among equal scores, the first combination in
    // index order is kept.
    if (score > bestScore) {
      std::sort(reds.begin(), reds.end());
      bool ok = !filtered || PassesFilters(reds, sumLow, sumHigh);
      for (const auto& other : avoid)
        if (ok && SharedCount(reds, other) > maxShared) ok = false;
      if (ok) {
        bestScore = score;
        best = reds;
      }
    }
    // Next combination of indexes in lexicographic order.
    int k = 5;
    while (k >= 0 && idx[k] == pool - 6 + size_t(k)) --k;
    if (k < 0) break;
    ++idx[k];
    for (int j = k + 1; j < 6; ++j) idx[j] = idx[j - 1] + 1;
  }
  return bestScore >= 0;
}

std::array<int, 6> ChoosePick(const std::vector<int>& ranked, const NumberScores& scores, int sumLow, int sumHigh,
                              const std::vector<std::array<int, 6>>& avoid) {
  std::array<int, 6> reds{};
  // Widen the pool before giving up a filter; the last resort always succeeds.
  for (size_t pool : {12u, 16u, 20u})
    if (BestCombination(ranked, scores, pool, sumLow, sumHigh, avoid, 3, true, reds)) return reds;
  // Drops the sum, odd and zone filters but still keeps the overlap limit against earlier picks.
  if (BestCombination(ranked, scores, 20, sumLow, sumHigh, avoid, 3, false, reds)) return reds;
  // With no filters, nothing to avoid and six shared allowed, the first combination is accepted.
  // This call cannot fail.
  BestCombination(ranked, scores, 12, sumLow, sumHigh, {}, 6, false, reds);
  return reds;
}

void AppendCell(std::string& out, std::span<const int> numbers) { out += NumbersText(numbers); }

}  // namespace

NumberScores ScoreNumbers(std::span<const Draw> window) {
  NumberScores scores;
  const double draws = double(window.size());
  if (window.empty()) return scores;
  // The hot span is the last ten draws, or the whole window when shorter. A 25-draw window gives
  // hotFrom 15; a 6-draw window gives 0 and hotDraws 6.
  const size_t hotFrom = window.size() > kHotDraws ? window.size() - kHotDraws : 0;
  const double hotDraws = double(window.size() - hotFrom);

  std::array<int, 34> redCount{}, redHot{}, redLast{};
  std::array<int, 17> blueCount{}, blueHot{}, blueLast{};
  // -1 marks a number never seen in the window. Its omission then counts the whole window as its
  // gap.
  redLast.fill(-1);
  blueLast.fill(-1);
  for (size_t i = 0; i < window.size(); ++i) {
    const Draw& draw = window[i];
    for (int red : draw.reds) {
      ++redCount[red];
      if (i >= hotFrom) ++redHot[red];
      redLast[red] = int(i);
    }
    ++blueCount[draw.blue];
    if (i >= hotFrom) ++blueHot[draw.blue];
    blueLast[draw.blue] = int(i);
  }
  auto score = [&](int count, int hot, int last, double perDraw) {
    double frequency = count / (draws * perDraw);
    double heat = hot / (hotDraws * perDraw);
    double omitted = last < 0 ? draws : draws - 1 - last;
    // Example over 100 draws: a red seen 20 times, 3 times in the last 10, last at index 95. F =
    // 20/18.18 = 1.1, H = 3/1.818 = 1.65, O = 4 × 0.182 = 0.73, so the score is 0.55 + 0.495 +
    // 0.145 = 1.19.
    double omission = std::min(omitted * perDraw, kOmissionCap);  // gap / mean gap
    return kFrequencyWeight * frequency + kHeatWeight * heat + kOmissionWeight * omission;
  };
  for (int n = 1; n <= 33; ++n) scores.red[n] = score(redCount[n], redHot[n], redLast[n], 6.0 / 33.0);
  for (int n = 1; n <= 16; ++n) scores.blue[n] = score(blueCount[n], blueHot[n], blueLast[n], 1.0 / 16.0);
  return scores;
}

bool PassesFilters(const std::array<int, 6>& reds, int sumLow, int sumHigh) {
  int sum = 0, odd = 0;
  std::array<int, 3> zones{};
  for (int red : reds) {
    sum += red;
    odd += red % 2;
    // Zone 0 holds 1..11, zone 1 holds 12..22 and zone 2 holds 23..33. For 03 09 14 22 27 32: sum
    // 107, three odd, two per zone.
    ++zones[(red - 1) / 11];
  }
  if (sum < sumLow || sum > sumHigh) return false;
  if (odd < 2 || odd > 4) return false;
  for (int zone : zones)
    if (zone < 1 || zone > 3) return false;
  return true;
}

Recommendation Recommend(std::span<const Draw> window, int targetIssue) {
  const NumberScores scores = ScoreNumbers(window);
  const std::vector<int> reds = RankByScore(scores.red, targetIssue);
  const std::vector<int> blues = RankByScore(scores.blue, targetIssue);
  const auto [sumLow, sumHigh] = SumRange(window);

  Recommendation r;
  r.redLevels = {SortedSlice(reds, 0, 8), SortedSlice(reds, 8, 14), SortedSlice(reds, 14, 19)};
  r.blueLevels = {SortedSlice(blues, 0, 3), SortedSlice(blues, 3, 6), SortedSlice(blues, 6, 8)};

  r.featured.reds = ChoosePick(reds, scores, sumLow, sumHigh, {});
  // The blues are not combined. Featured, first and second combined picks take blue ranks 1, 2 and
  // 3.
  r.featured.blue = blues[0];
  r.combined[0].reds = ChoosePick(reds, scores, sumLow, sumHigh, {r.featured.reds});
  r.combined[0].blue = blues[1];
  r.combined[1].reds = ChoosePick(reds, scores, sumLow, sumHigh, {r.featured.reds, r.combined[0].reds});
  r.combined[1].blue = blues[2];
  return r;
}

std::string NumbersText(std::span<const int> numbers) {
  std::string out;
  char buffer[4];
  for (int n : numbers) {
    if (!out.empty()) out += ' ';
    // "%02d" pads single digits, so 5 becomes "05". The buffer holds two digits and the
    // terminator.
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    out += buffer;
  }
  return out;
}

std::string RecommendationAnswer(const Recommendation& r) {
  std::string out;
  AppendCell(out, r.featured.reds);
  for (const auto& level : r.redLevels) {
    out += '*';
    AppendCell(out, level);
  }
  out += '|';
  int blue[1] = {r.featured.blue};
  AppendCell(out, blue);
  for (const auto& level : r.blueLevels) {
    out += '*';
    AppendCell(out, level);
  }
  for (const Pick& pick : r.combined) {
    out += '|';
    AppendCell(out, pick.reds);
    out += '*';
    int b[1] = {pick.blue};
    AppendCell(out, b);
  }
  return out;
}

int RedHits(const Pick& pick, const Draw& draw) {
  int hits = 0;
  for (int a : pick.reds)
    for (int b : draw.reds) hits += a == b;
  return hits;
}

Pick FeaturedPick(std::span<const Draw> before, int months, int targetIssue) {
  return Recommend(before.subspan(WindowStart(before, months)), targetIssue).featured;
}

BacktestResult Backtest(const std::vector<Draw>& draws, size_t first, size_t last, int months) {
  BacktestResult result;
  // Starts at index 1 or later, since a pick needs at least one earlier draw.
  for (size_t i = std::max<size_t>(first, 1); i <= last && i < draws.size(); ++i) {
    // The span stops before draw i, so the pick never sees the draw it is scored against.
    Pick pick = FeaturedPick(std::span<const Draw>(draws.data(), i), months, draws[i].issue);
    int hits = RedHits(pick, draws[i]);
    ++result.picks;
    result.redHits += hits;
    ++result.redHitCounts[hits];
    result.blueHits += pick.blue == draws[i].blue;
    ++result.outcomes[hits][pick.blue == draws[i].blue];
  }
  return result;
}

HitBand RedHitBand(int picks) {
  // Red hits of a random six among 33 with six drawn: hypergeometric.
  const double expected = 6.0 * 6.0 / 33.0;
  // Hypergeometric variance n·K/N·(N−K)/N·(N−n)/(N−1). For 300 picks this is 0.7531/300, giving a
  // margin of 0.098 and a band of about 0.993–1.189.
  const double variance = 6.0 * (6.0 / 33) * (27.0 / 33) * (27.0 / 32);
  const double margin = picks > 0 ? 1.96 * std::sqrt(variance / picks) : 0;
  return {expected, expected - margin, expected + margin};
}

HitBand BlueHitBand(int picks) {
  const double expected = 1.0 / 16;
  // Binomial standard error of a 1/16 rate. For 300 picks the margin is 0.027 and the band about
  // 0.035–0.090. With zero picks the band collapses to the expected value.
  const double margin = picks > 0 ? 1.96 * std::sqrt(expected * (1 - expected) / picks) : 0;
  return {expected, expected - margin, expected + margin};
}

}  // namespace qx
