/*
 * Searches for a small set of blocks, each a blockSize-point set, such that every draw of a
 * CoverProblem shares at least `hit` points with some block. DrawIndex numbers the draws, Coverage
 * lists the draw numbers one block covers, and Search keeps a count of covering blocks per draw.
 * Search starts from a full cover, either the given start or a greedy one. It then repeatedly
 * drops a block and anneals until every draw is covered again, keeping the last full cover.
 * ProveCover checks a result by plain intersection counts, independent of the indexing.
 */
#include "ssq/cover_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <random>

namespace ssq {
namespace {

long long Choose(int n, int k) {
  if (k < 0 || n < 0 || k > n) return 0;
  long long r = 1;
  // Each step turns r = C(n,i) into C(n,i+1), so the division is exact; Choose(5,2) goes 1, 5, 10.
  for (int i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
  return r;
}

// Every `size`-subset of `points` points in increasing numeric (colex) order.
std::vector<PointSet> Subsets(int points, int size) {
  std::vector<PointSet> out;
  if (size < 0 || size > points) return out;
  if (size == 0) return {0};
  out.reserve(static_cast<size_t>(Choose(points, size)));
  const PointSet end = PointSet{1} << points;
  // Starts from the lowest `size` bits and stops once a set reaches bit `points`; for points 4 and
  // size 3 it yields 0111, 1011, 1101, 1110.
  for (PointSet s = (PointSet{1} << size) - 1; s < end;) {
    out.push_back(s);
    // For s = 0111: low = 1, ripple = 1000, ((ripple^s)>>2)/low = 0011, so the next set is 1011.
    const PointSet low = s & (~s + 1);  // Gosper's hack: the next set of the same size
    const PointSet ripple = s + low;
    s = (((ripple ^ s) >> 2) / low) | ripple;
  }
  return out;
}

// Spreads the bits of a subset of positions 0..n−1 onto the points listed.
PointSet Spread(PointSet compressed, const int* points) {
  PointSet out = 0;
  // Bit i of compressed becomes bit points[i] of the result, so points must list at least as many
  // entries as compressed's highest bit.
  for (; compressed; compressed &= compressed - 1) out |= PointSet{1} << points[std::countr_zero(compressed)];
  return out;
}

// The draws of a problem, numbered 0..count−1, and the way back from a draw's
// points to its number.
class DrawIndex {
 public:
  explicit DrawIndex(const CoverProblem& p) : points_(p.points) {
    if (p.draws.empty()) {
      complete_ = true;
      // With no listed draws, every `drawn`-subset is a draw and its number is its colex rank, so
      // no hash table is built.
      masks_ = Subsets(p.points, p.drawn);
      sizes_ = {p.drawn};
      for (int n = 0; n <= kMostPoints; ++n)
        for (int k = 0; k <= 6; ++k) binomial_[n][k] = Choose(n, k);
      return;
    }
    masks_ = p.draws;
    std::sort(masks_.begin(), masks_.end());
    // Duplicates are removed so each distinct draw gets exactly one number.
    masks_.erase(std::unique(masks_.begin(), masks_.end()), masks_.end());
    // A power of two at least twice the draw count keeps the table at most half full, so every
    // probe chain ends at an empty slot, and the & mask works as modulo.
    size_t capacity = 16;
    while (capacity < 2 * masks_.size()) capacity *= 2;
    slots_.assign(capacity, {0, -1});
    for (size_t i = 0; i < masks_.size(); ++i) {
      size_t at = Slot(masks_[i]);
      while (slots_[at].second >= 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = {masks_[i], static_cast<int>(i)};
      const int size = std::popcount(masks_[i]);
      if (std::find(sizes_.begin(), sizes_.end(), size) == sizes_.end()) sizes_.push_back(size);
    }
  }

  int Count() const { return static_cast<int>(masks_.size()); }
  PointSet Mask(int i) const { return masks_[i]; }
  const std::vector<int>& Sizes() const { return sizes_; }

  int Find(PointSet mask) const {
    if (complete_) {
      long long rank = 0;
      int i = 1;
      // Colex rank: the sum of C(position, i) over the set's points in increasing order. For
      // points 3 and drawn 2, {0,2} gives C(0,1)+C(2,2) = 1, its place in Subsets order. The
      // binomial table reaches k = 6 only.
      for (PointSet rest = mask; rest; rest &= rest - 1) rank += binomial_[std::countr_zero(rest)][i++];
      return static_cast<int>(rank);
    }
    for (size_t at = Slot(mask);; at = (at + 1) & (slots_.size() - 1)) {
      // An empty slot ends the chain: the mask is not a draw of the problem.
      if (slots_[at].second < 0) return -1;
      if (slots_[at].first == mask) return slots_[at].second;
    }
  }

 private:
  size_t Slot(PointSet mask) const {
    // Multiplies by a 64-bit odd constant and takes bits from 40 upward, then masks to the table
    // size.
    return static_cast<size_t>((mask * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1);
  }

  int points_;
  bool complete_ = false;
  std::vector<PointSet> masks_;
  std::vector<int> sizes_;
  std::vector<std::pair<PointSet, int>> slots_;
  long long binomial_[kMostPoints + 1][7] = {};
};

// Lists the draws one block covers: its j-subsets (j ≥ hit) joined with
// (size − j)-subsets of the points outside it, for each size of draw.
class Coverage {
 public:
  Coverage(const CoverProblem& p, const DrawIndex& index) : p_(p), index_(index) {
    for (int r = 0; r <= 6; ++r) {
      inside_[r] = Subsets(p.blockSize, r);
      outside_[r] = Subsets(p.points - p.blockSize, r);
    }
  }

  // Each draw is produced once, since j, the inside subset and the outside subset together fix it;
  // masks that are not draws of the problem are skipped.
  void Covered(PointSet block, std::vector<int>& out) const {
    out.clear();
    int in[32], out_points[32];
    int ni = 0, no = 0;
    for (int i = 0; i < p_.points; ++i) ((block >> i) & 1 ? in[ni++] : out_points[no++]) = i;
    for (int size : index_.Sizes()) {
      // j starts at hit, and at size − no when there are too few outside points to fill the rest.
      for (int j = std::max(p_.hit, size - no); j <= std::min(ni, size); ++j) {
        // The subset tables were built only up to 6 points.
        if (size - j > 6 || j > 6) continue;
        for (PointSet s : inside_[j]) {
          const PointSet head = Spread(s, in);
          for (PointSet t : outside_[size - j]) {
            const int d = index_.Find(head | Spread(t, out_points));
            if (d >= 0) out.push_back(d);
          }
        }
      }
    }
  }

 private:
  const CoverProblem& p_;
  const DrawIndex& index_;
  std::vector<PointSet> inside_[7], outside_[7];
};

class Search {
 public:
  // index_ is declared before coverage_, so it is built first; Coverage keeps a reference to it.
  // p_ and limits_ are references too, so Search must not outlive them.
  Search(const CoverProblem& p, const SearchLimits& limits)
      : p_(p),
        limits_(limits),
        index_(p),
        coverage_(p, index_),
        rng_(limits.seed),
        started_(std::chrono::steady_clock::now()) {
    cov_.assign(index_.Count(), 0);
    where_.assign(index_.Count(), -1);
    mark_.assign(index_.Count(), 0);
  }

  std::vector<PointSet> Run() {
    if (index_.Count() == 0) return {};
    // A start that does not cover every draw is discarded and the greedy cover is built instead.
    if (!limits_.start.empty() && Load(limits_.start)) {
    } else {
      Greedy();
    }
    std::vector<PointSet> best;
    for (;;) {
      assert(uncovered_.empty());
      // At the top of each round every draw is covered, so best is always a full cover.
      DropRedundant();
      best = blocks_;
      if (!Report(static_cast<int>(best.size()))) break;
      if (limits_.enough && static_cast<int>(best.size()) <= *limits_.enough) break;
      if (blocks_.size() <= 1) break;
      // With one block fewer, Anneal either restores a full cover, which the next round records,
      // or runs out of budget and best stays the last full one.
      RemoveWeakest();
      if (!Anneal()) break;
    }
    return best;
  }

 private:
  std::uint64_t Random(std::uint64_t below) { return rng_() % below; }
  // Takes the top 53 bits of a random word and scales by 2^-53, giving a value in [0, 1).
  double Uniform() { return static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740992.0); }

  int RandomPoint(PointSet set) {
    int k = static_cast<int>(Random(std::popcount(set)));
    // Clears the k lowest set bits, so the lowest remaining bit is the k-th point of set.
    for (; k > 0; --k) set &= set - 1;
    return std::countr_zero(set);
  }

  // uncovered_ and where_ form an index set: Uncover needs d absent, Cover needs it present, and
  // Cover fills the gap with the last entry in O(1).
  void Uncover(int d) {
    where_[d] = static_cast<int>(uncovered_.size());
    uncovered_.push_back(d);
  }
  void Cover(int d) {
    const int at = where_[d];
    uncovered_[at] = uncovered_.back();
    where_[uncovered_[at]] = at;
    uncovered_.pop_back();
    where_[d] = -1;
  }

  void Add(PointSet block) {
    coverage_.Covered(block, scratch_);
    for (int d : scratch_)
      if (cov_[d]++ == 0 && where_[d] >= 0) Cover(d);
    blocks_.push_back(block);
  }

  bool Load(const std::vector<PointSet>& start) {
    for (int d = 0; d < index_.Count(); ++d) Uncover(d);
    for (PointSet b : start)
      if (std::popcount(b) == p_.blockSize && b < (PointSet{1} << p_.points)) Add(b);
    if (uncovered_.empty()) return true;
    // Resets all state so Greedy starts from nothing.
    std::fill(cov_.begin(), cov_.end(), 0);
    std::fill(where_.begin(), where_.end(), -1);
    uncovered_.clear();
    blocks_.clear();
    return false;
  }

  // Covers draws in order; for each uncovered one, of a few random blocks that
  // cover it, keeps the one covering most uncovered draws.
  void Greedy() {
    for (int d = 0; d < index_.Count(); ++d) Uncover(d);
    const PointSet all = (PointSet{1} << p_.points) - 1;
    for (int d = 0; d < index_.Count(); ++d) {
      if (cov_[d] > 0) continue;
      const PointSet draw = index_.Mask(d);
      PointSet bestBlock = 0;
      int bestScore = -1;
      for (int tries = 0; tries < 24; ++tries) {
        PointSet block = 0;
        // Taking hit points from the draw first guarantees the block covers it, so bestScore is at
        // least 1.
        for (int i = 0; i < p_.hit; ++i) block |= PointSet{1} << RandomPoint(draw & ~block);
        while (std::popcount(block) < p_.blockSize) block |= PointSet{1} << RandomPoint(all & ~block);
        coverage_.Covered(block, scratch_);
        int score = 0;
        for (int e : scratch_) score += cov_[e] == 0;
        if (score > bestScore) {
          bestScore = score;
          bestBlock = block;
        }
      }
      Add(bestBlock);
    }
  }

  // How many draws only this block covers.
  int Unique(PointSet block) {
    // scratch_ keeps this block's covered draws after the call; DropRedundant relies on that.
    coverage_.Covered(block, scratch_);
    int n = 0;
    for (int d : scratch_) n += cov_[d] == 1;
    return n;
  }

  void DropRedundant() {
    // Walking from the end keeps erase from shifting blocks not yet visited; each check sees
    // counts already lowered by earlier drops.
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (Unique(blocks_[i]) != 0) continue;
      for (int d : scratch_) --cov_[d];
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
    }
  }

  // Removes the block that alone covers the fewest draws, so the fewest draws become uncovered.
  void RemoveWeakest() {
    size_t weakest = 0;
    int least = 1 << 30;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const int u = Unique(blocks_[i]);
      if (u < least) {
        least = u;
        weakest = i;
      }
    }
    coverage_.Covered(blocks_[weakest], scratch_);
    for (int d : scratch_)
      if (--cov_[d] == 0) Uncover(d);
    // Swap-with-last removal; the order of blocks_ is not kept.
    blocks_[weakest] = blocks_.back();
    blocks_.pop_back();
  }

  double Used() const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The share of the budget spent: the larger of the time fraction and the move fraction;
    // seconds is floored so zero does not divide.
    double used = elapsed / std::max(limits_.seconds, 1e-9);
    if (limits_.moves > 0) used = std::max(used, static_cast<double>(moves_) / static_cast<double>(limits_.moves));
    return used;
  }

  bool Report(int size) { return !limits_.progress || limits_.progress(std::min(Used(), 1.0), size); }

  // Simulated annealing on the number of uncovered draws with the block count
  // fixed: an uncovered draw is picked and a block one point short of covering
  // it swaps a point to cover it. True when every draw is covered again.
  bool Anneal() {
    const double hot = 0.8, cold = 0.05, cooling = 0.9997;
    double temperature = hot;
    std::vector<int> near;
    std::vector<int> before, after;
    while (!uncovered_.empty()) {
      if ((moves_ & 1023) == 0) {
        if (Used() >= 1.0) return false;
        // blocks_.size() + 1 is the size of the best full cover held by Run.
        if ((moves_ & 16383) == 0 && !Report(static_cast<int>(blocks_.size()) + 1)) return false;
      }
      ++moves_;
      const PointSet draw = index_.Mask(uncovered_[Random(uncovered_.size())]);
      near.clear();
      for (size_t i = 0; i < blocks_.size(); ++i)
        if (std::popcount(blocks_[i] & draw) == p_.hit - 1) near.push_back(static_cast<int>(i));
      const size_t i = near.empty() ? Random(blocks_.size()) : near[Random(near.size())];
      const PointSet old = blocks_[i];
      const PointSet moved =
          (old & ~(PointSet{1} << RandomPoint(old & ~draw))) | (PointSet{1} << RandomPoint(draw & ~old));
      coverage_.Covered(old, before);
      coverage_.Covered(moved, after);
      // Each move takes two fresh marks: stamp_ for draws the old block covers, stamp_ + 1 for
      // those both versions cover.
      stamp_ += 2;
      for (int d : before) mark_[d] = stamp_;
      int delta = 0;
      for (int d : after) {
        // Draws only the moved block covers lower delta when nothing covers them yet.
        if (mark_[d] == stamp_)
          mark_[d] = stamp_ + 1;
        else if (cov_[d] == 0)
          --delta;
      }
      // Draws only the old block covers raise delta when it is their sole cover, so delta is the
      // change in uncovered draws.
      for (int d : before) delta += mark_[d] == stamp_ && cov_[d] == 1;
      // A worsening move is kept with probability exp(−delta/temperature): for delta 1 that is
      // about 0.29 at 0.8 and about 2e-9 at 0.05.
      if (delta > 0 && Uniform() >= std::exp(-delta / temperature)) {
        temperature = std::max(cold, temperature * cooling);
        // Reaching cold reheats to hot rather than staying cold.
        if (temperature <= cold) temperature = hot;
        continue;
      }
      // The before-only and after-only draws are disjoint, so applying the two loops in this order
      // is equivalent to the reverse.
      for (int d : before)
        if (mark_[d] == stamp_ && --cov_[d] == 0) Uncover(d);
      for (int d : after)
        if (mark_[d] != stamp_ + 1 && cov_[d]++ == 0) Cover(d);
      blocks_[i] = moved;
      temperature = std::max(cold, temperature * cooling);
      if (temperature <= cold) temperature = hot;
    }
    return true;
  }

  const CoverProblem& p_;
  const SearchLimits& limits_;
  DrawIndex index_;
  Coverage coverage_;
  std::mt19937_64 rng_;
  std::chrono::steady_clock::time_point started_;
  std::vector<PointSet> blocks_;
  std::vector<std::uint16_t> cov_;      // blocks covering each draw
  std::vector<int> uncovered_, where_;  // the uncovered draws, and each one's place in that list
  std::vector<std::uint32_t> mark_;
  std::uint32_t stamp_ = 0;
  std::vector<int> scratch_;
  long long moves_ = 0;
};

}  // namespace

CoverProof ProveCover(const CoverProblem& p, std::span<const PointSet> blocks) {
  CoverProof proof;
  size_t lastHit = 0;
  // A block that covered one draw usually covers the next one too; trying it
  // first keeps the proof near one pass over the draws.
  const auto covered = [&](PointSet draw) {
    // lastHit stays 0 until a later block matches, so it is always a valid index when blocks is
    // non-empty.
    if (!blocks.empty() && std::popcount(blocks[lastHit] & draw) >= p.hit) return true;
    for (size_t i = 0; i < blocks.size(); ++i)
      if (std::popcount(blocks[i] & draw) >= p.hit) {
        lastHit = i;
        return true;
      }
    return false;
  };
  const std::vector<PointSet> all = p.draws.empty() ? Subsets(p.points, p.drawn) : std::vector<PointSet>{};
  for (PointSet draw : p.draws.empty() ? all : p.draws) {
    ++proof.drawsChecked;
    if (!covered(draw)) {
      proof.uncovered = draw;
      return proof;
    }
  }
  proof.holds = true;
  return proof;
}

std::vector<PointSet> SearchCover(const CoverProblem& problem, const SearchLimits& limits) {
  assert(problem.points <= kMostPoints && problem.blockSize <= problem.points);
  // With hit 0 any single block covers every draw; the lowest blockSize points are returned.
  if (problem.hit <= 0) return {(PointSet{1} << problem.blockSize) - 1};
  for (PointSet d : problem.draws)
    if (std::popcount(d) < problem.hit) return {};  // no block can cover it
  std::vector<PointSet> blocks = Search(problem, limits).Run();
  // In debug builds, the search's own bookkeeping is checked against the direct intersection test.
  assert(ProveCover(problem, blocks).holds);
  return blocks;
}

}  // namespace ssq
