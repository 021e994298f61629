#include "ssq/cover_search.h"

#include <gtest/gtest.h>

#include <bit>

namespace ssq {
namespace {

// The proof by definition: every subset of the right size, every block.
bool CoveredByDefinition(const CoverProblem& p, const std::vector<PointSet>& blocks) {
  for (PointSet d = 0; d < (PointSet{1} << p.points); ++d) {
    if (std::popcount(d) != p.drawn) continue;
    bool hit = false;
    for (PointSet b : blocks) hit = hit || std::popcount(b & d) >= p.hit;
    if (!hit) return false;
  }
  return true;
}

TEST(SsqCoverSearch, ReachesKnownOptimaOfSmallDesigns) {
  struct Case {
    const char* name;
    CoverProblem problem;
    size_t optimum;
  };
  const Case cases[] = {
      {"Fano plane C(7,3,2)", {7, 3, 2, 2, {}}, 7},
      {"C(6,3,2)", {6, 3, 2, 2, {}}, 6},
      {"S(3,4,8): C(8,4,3)", {8, 4, 3, 3, {}}, 14},
      {"C(9,3,2): affine plane", {9, 3, 2, 2, {}}, 12},
      {"lotto L(7,3,3,2)", {7, 3, 2, 3, {}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchLimits limits;
    limits.seconds = 30;
    limits.moves = 2000000;
    limits.enough = static_cast<int>(c.optimum);
    const std::vector<PointSet> blocks = SearchCover(c.problem, limits);
    EXPECT_EQ(blocks.size(), c.optimum);
    EXPECT_TRUE(CoveredByDefinition(c.problem, blocks));
    EXPECT_TRUE(ProveCover(c.problem, blocks).holds);
  }
}

TEST(SsqCoverSearch, SameSeedAndMovesGiveTheSameCover) {
  const CoverProblem problem{10, 6, 5, 5, {}};
  SearchLimits limits;
  limits.seconds = 60;
  limits.moves = 20000;
  limits.seed = 42;
  EXPECT_EQ(SearchCover(problem, limits), SearchCover(problem, limits));
}

TEST(SsqCoverSearch, ProofNamesTheFirstUncoveredDraw) {
  // C(7,6,5) with the bet 0..5: every 5-set holding point 6 is uncovered, and
  // {0,1,2,3,6} is the first of them in colexicographic order.
  const CoverProblem problem{7, 6, 5, 5, {}};
  const std::vector<PointSet> one{0b0111111};
  const CoverProof proof = ProveCover(problem, one);
  EXPECT_FALSE(proof.holds);
  EXPECT_EQ(proof.uncovered, PointSet{0b1001111});
  EXPECT_EQ(proof.drawsChecked, 7);  // the six 5-sets inside the bet come first
}

TEST(SsqCoverSearch, CoversAListedSetOfDraws) {
  // Only these draws matter; the blocks returned cover each of them.
  CoverProblem problem{12, 6, 5, 6, {}};
  for (PointSet d = 0; d < (PointSet{1} << 12); ++d)
    if (std::popcount(d) == 6 && (d & 1)) problem.draws.push_back(d);
  SearchLimits limits;
  limits.moves = 50000;
  limits.seconds = 60;
  const std::vector<PointSet> blocks = SearchCover(problem, limits);
  ASSERT_FALSE(blocks.empty());
  for (PointSet d : problem.draws) {
    bool hit = false;
    for (PointSet b : blocks) hit = hit || std::popcount(b & d) >= 5;
    ASSERT_TRUE(hit) << d;
  }
  // A draw smaller than the hit can never be covered.
  problem.draws.push_back(0b1111);
  EXPECT_TRUE(SearchCover(problem, limits).empty());
}

}  // namespace
}  // namespace ssq
