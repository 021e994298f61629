/*
 * Tests for red-ball wheels: the shipped tables, Verify's proofs, the search in MakeWheel, request
 * checks, condition counts, lower bounds, blue placement and the wheel data file. RedSet is a bit
 * mask with bit r set for red r, and a shipped wheel's PointSet numbers its points from bit 0, so
 * ShippedBets shifts each bet up by one. HoldsOverTheWholeGame checks the guarantee by brute force
 * over every draw of the game, so Verify's shortcut of looking only at subsets of the chosen reds
 * can be compared with it.
 */
#include "ssq/wheel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ssq/draw.h"

namespace ssq {
namespace {

// Reds({1, 2}) sets the bits for reds 1 and 2.
RedSet Reds(std::initializer_list<int> reds) { return RedSetOf(std::vector<int>(reds)); }
// Gives the set of reds 1 to n, as the cases below rely on: the banker 10 lies outside OneTo(9),
// and bankers {1, 2} lie inside OneTo(12).
RedSet OneTo(int n) { return (kAllReds >> (kRedCount - n)) & kAllReds; }

std::vector<RedSet> ShippedBets(Guarantee g, int n) {
  std::vector<RedSet> bets;
  // Shifting by one maps point 0 to red 1, point 1 to red 2, and so on.
  for (PointSet b : ShippedWheel(g, n)) bets.push_back(RedSet{b} << 1);
  return bets;
}

// The guarantee in the player's words, over every draw of the game: whenever
// the bankers are drawn and at least `drawn` drawn reds are among the chosen
// (and the draw passes the filters), some bet holds `hit` of the drawn reds.
bool HoldsOverTheWholeGame(const std::vector<RedSet>& bets, const WheelRequest& r) {
  // rule.drawn is how many chosen reds must be drawn for the guarantee to apply, and rule.hit is
  // how many of them some bet must then hold.
  const GuaranteeRule rule = RuleOf(r.guarantee);
  // The list of all C(33,6) = 1107568 red draws, enumerated by FilterBets with empty filters, is
  // built once and shared by every call.
  static const std::vector<RedSet> game = [] {
    std::vector<RedSet> all;
    FilterBets({}, kAllReds, &all);
    return all;
  }();
  for (RedSet d : game) {
    if (!Passes(r.filters, d)) continue;
    // Draws that miss a banker or have fewer than rule.drawn of the chosen reds are outside the
    // guarantee and are skipped.
    if ((d & r.bankers) != r.bankers || SizeOf(d & r.reds) < rule.drawn) continue;
    // The first draw that no bet covers ends the check with false.
    if (std::none_of(bets.begin(), bets.end(), [&](RedSet b) { return SizeOf(b & d & r.reds) >= rule.hit; }))
      return false;
  }
  return true;
}

TEST(SsqWheel, ShipsAProvedWheelForEveryGuaranteeAndSize) {
  for (Guarantee g : kGuarantees) {
    // Covers every size from kFewestWheelReds up to the largest this guarantee allows.
    for (int n = kFewestWheelReds; n <= MostWheelReds(g); ++n) {
      SCOPED_TRACE(std::string(NameOf(g)) + " " + std::to_string(n));
      const std::vector<RedSet> bets = ShippedBets(g, n);
      ASSERT_FALSE(bets.empty());
      const WheelProof proof = Verify(bets, g, n);
      EXPECT_TRUE(proof.holds);
      // Verify only enumerates the drawn-size subsets of the n chosen reds; for 中6保5 with 10 reds
      // that is C(10,6) = 210.
      EXPECT_EQ(proof.drawsChecked, Binomial(n, RuleOf(g).drawn));
      // A wheel below the counting bound would mean the bound or the proof is wrong.
      EXPECT_GE(static_cast<long long>(bets.size()), LowerBound(g, n));
    }
  }
}

// The sizes the table must keep: the covering records known to us and the
// presets players get elsewhere, which the shipped wheels match or beat.
TEST(SsqWheel, ShippedWheelsAreAtLeastAsSmallAsTheRecords) {
  struct Case {
    Guarantee g;
    int n;
    size_t most;
  };
  const Case cases[] = {
      {Guarantee::Five5, 7, 6},
      {Guarantee::Five5, 8, 12},
      {Guarantee::Five5, 9, 30},
      {Guarantee::Five5, 10, 50},
      {Guarantee::Five5, 11, 100},
      {Guarantee::Five5, 12, 132},
      {Guarantee::Five5, 13, 245},
      {Guarantee::Four4, 10, 20},
      {Guarantee::Six5, 10, 14},
      {Guarantee::Six5, 12, 43},
  };
  // Each shipped wheel may be no larger than the listed record size.
  for (const Case& c : cases) EXPECT_LE(ShippedWheel(c.g, c.n).size(), c.most) << NameOf(c.g) << " " << c.n;
}

// Removing any bet of a shipped wheel breaks it (no bet is spare), and the
// proof names a draw that only the removed bet covered.
TEST(SsqWheel, ProofCatchesARemovedBet) {
  for (Guarantee g : kGuarantees) {
    for (int n : {7, 10, 13, 16, 20}) {
      SCOPED_TRACE(std::string(NameOf(g)) + " " + std::to_string(n));
      const std::vector<RedSet> bets = ShippedBets(g, n);
      // Removes the first, middle and last bet in turn, each time from a fresh copy.
      for (size_t removed : {size_t{0}, bets.size() / 2, bets.size() - 1}) {
        std::vector<RedSet> fewer = bets;
        fewer.erase(fewer.begin() + static_cast<long>(removed));
        const WheelProof proof = Verify(fewer, g, n);
        ASSERT_FALSE(proof.holds);
        ASSERT_TRUE(proof.counterExample);
        // The counterexample must be covered by the removed bet and by no remaining one, so it
        // shows why that bet is needed.
        EXPECT_GE(SizeOf(*proof.counterExample & bets[removed]), RuleOf(g).hit);
        for (RedSet b : fewer) EXPECT_LT(SizeOf(*proof.counterExample & b), RuleOf(g).hit);
      }
    }
  }
}

// The reduction to subsets of the chosen reds against every draw of the
// game, for a wheel that holds and one that does not.
TEST(SsqWheel, ProofAgreesWithEveryDrawOfTheGame) {
  struct Case {
    WheelRequest request;
    std::vector<RedSet> bets;
  };
  const RedSet eight = Reds({2, 5, 9, 14, 20, 26, 31, 33});
  std::vector<Case> cases;
  for (Guarantee g : kGuarantees) {
    // The shipped 8-red wheel moved onto other reds; then with one bet less.
    std::vector<RedSet> moved;
    // Point i of the shipped 8-point wheel becomes the i-th red of this list.
    const std::vector<int> reds = RedsOf(eight);
    for (PointSet b : ShippedWheel(g, 8)) {
      RedSet bet = 0;
      for (int i = 0; i < 8; ++i)
        if ((b >> i) & 1) bet |= RedSet{1} << reds[i];
      moved.push_back(bet);
    }
    cases.push_back({{g, eight, 0, {}}, moved});
    // Dropping the last bet gives a wheel that ShipsAProvedWheel's sibling test shows must fail,
    // so both outcomes get compared.
    moved.pop_back();
    cases.push_back({{g, eight, 0, {}}, moved});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.request.guarantee)) + " bets " + std::to_string(c.bets.size()));
    // The fast proof and the brute force must agree whether or not the wheel holds.
    EXPECT_EQ(Verify(c.bets, c.request).holds, HoldsOverTheWholeGame(c.bets, c.request));
  }
}

TEST(SsqWheel, SearchesWheelsWithBankersAndFilters) {
  // Twelve chosen reds, so the searches below can be compared with the shipped 12-red wheel.
  const RedSet twelve = Reds({1, 4, 7, 9, 12, 15, 18, 21, 24, 27, 30, 33});
  Filters filters;
  filters.sum = Range{80, 130};
  filters.odd = Range{2, 4};
  struct Case {
    const char* name;
    WheelRequest request;
  };
  const Case cases[] = {
      {"banker", {Guarantee::Six5, twelve, Reds({7}), {}}},
      {"two bankers 中5保4", {Guarantee::Five4, twelve, Reds({7, 30}), {}}},
      {"filtered", {Guarantee::Six5, twelve, 0, filters}},
      {"filtered 中5保5", {Guarantee::Five5, twelve, 0, filters}},
      {"banker and filter", {Guarantee::Six4, twelve, Reds({1}), filters}},
      {"bankers as many as the hit", {Guarantee::Four4, twelve, Reds({1, 4, 7, 9, 12}), {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchLimits limits;
    // A move budget and a time cap keep each search bounded.
    limits.moves = 30000;
    limits.seconds = 60;
    const Wheel wheel = MakeWheel(c.request, limits);
    ASSERT_FALSE(wheel.bets.empty());
    // Bankers or filters rule out the shipped table, so the result comes from the search.
    EXPECT_FALSE(wheel.shipped);
    EXPECT_TRUE(wheel.proof.holds);
    // The search's own proof is confirmed by brute force over the whole game.
    EXPECT_TRUE(HoldsOverTheWholeGame(wheel.bets, c.request));
    for (RedSet b : wheel.bets) {
      EXPECT_EQ(b & c.request.bankers, c.request.bankers);
      // No bet may use a red outside the chosen set.
      EXPECT_EQ(b & ~c.request.reds, 0u);
    }
    if (c.request.bankers == 0) {  // the search starts from the shipped wheel and can only shrink it
      EXPECT_LE(wheel.bets.size(), ShippedWheel(c.request.guarantee, 12).size());
    }
  }
}

TEST(SsqWheel, TakesTheShippedWheelOntoTheChosenReds) {
  const RedSet chosen = Reds({3, 6, 9, 12, 15, 18, 21, 24, 27, 30});
  // With no bankers and no filters, the shipped 10-red table is mapped onto the chosen reds as is.
  const Wheel wheel = MakeWheel({Guarantee::Six5, chosen, 0, {}}, {});
  EXPECT_TRUE(wheel.shipped);
  EXPECT_EQ(wheel.bets.size(), ShippedWheel(Guarantee::Six5, 10).size());
  EXPECT_TRUE(wheel.proof.holds);
  // 210 = C(10,6), the draws in which all six drawn reds are among the ten chosen.
  EXPECT_EQ(wheel.proof.drawsChecked, 210);
  EXPECT_EQ(ProofLine({Guarantee::Six5, chosen, 0, {}}, wheel.proof),
            "已验证：开出的 6 个红球都在所选 10 个号码中时，至少一注中 5 个（穷举 210 种开奖）");
}

TEST(SsqWheel, RefusesRequestsItCannotWheel) {
  struct Case {
    WheelRequest request;
    std::string error;
  };
  const Case cases[] = {
      {{Guarantee::Six5, OneTo(6), 0, {}}, "中6保5要选 7–20 个红球，现在选了 6 个"},
      {{Guarantee::Six5, OneTo(21), 0, {}}, "中6保5要选 7–20 个红球，现在选了 21 个"},
      {{Guarantee::Six4, OneTo(24), 0, {}}, ""},
      {{Guarantee::Five5, OneTo(9), Reds({10}), {}}, "胆码必须在所选红球之中"},
      {{Guarantee::Five5, OneTo(9), OneTo(6), {}}, "胆码最多 5 个"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckWheelRequest(c.request), c.error);
    if (!c.error.empty()) {
      // A refused request yields a wheel with no bets.
      EXPECT_TRUE(MakeWheel(c.request, {}).bets.empty());
    }
  }
}

TEST(SsqWheel, CountsTheDrawsInWhichTheConditionHolds) {
  struct Case {
    WheelRequest request;
    long long draws;
  };
  const Case cases[] = {
      {{Guarantee::Six5, OneTo(12), 0, {}}, 924},              // C(12,6)
      {{Guarantee::Five5, OneTo(12), 0, {}}, 924 + 792 * 21},  // + C(12,5)·C(21,1)
      {{Guarantee::Four4, OneTo(10), 0, {}}, 210 + 252 * 23 + 210 * 253},
      {{Guarantee::Six5, OneTo(12), Reds({1, 2}), {}}, 210},  // C(10,4)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionDraws(c.request), c.draws);
    // The filtered count with a filter every draw passes must agree.
    WheelRequest open = c.request;
    // Six reds sum to at most 183, so 0–999 passes every draw and the filtered count must equal
    // the plain one.
    open.filters.sum = Range{0, 999};
    EXPECT_EQ(ConditionDraws(open), c.draws);
  }
  // 924 of the 1107568 possible draws is about 0.08343%.
  EXPECT_EQ(ProbabilityLine({Guarantee::Six5, OneTo(12), 0, {}}, 924), "保证条件成立的概率：924 / 1107568 ≈ 0.08343%");
}

TEST(SsqWheel, LowerBoundsMatchHandComputedValues) {
  struct Case {
    Guarantee g;
    int n;
    long long bound;
  };
  const Case cases[] = {
      {Guarantee::Five5, 7, 6},
      {Guarantee::Five5, 8, 12},
      {Guarantee::Five5, 9, 27},
      {Guarantee::Five5, 10, 44},
      {Guarantee::Five5, 12, 132},
      {Guarantee::Five5, 13, 245},
      {Guarantee::Four4, 10, 19},
      {Guarantee::Six5, 10, 9},  // 210 draws, one bet covers 1 + 6·4 of them
  };
  for (const Case& c : cases) EXPECT_EQ(LowerBound(c.g, c.n), c.bound) << NameOf(c.g) << " " << c.n;
}

TEST(SsqWheel, PutsBluesOnTheBets) {
  // Three bets and two blues; EveryBet gives 3·2 = 6 bets, and Rotate gives one blue per bet,
  // cycling 07, 08, 07.
  const std::vector<RedSet> bets{Reds({1, 2, 3, 4, 5, 6}), Reds({1, 2, 3, 4, 5, 7}), Reds({1, 2, 3, 4, 6, 7})};
  const std::vector<int> blues{7, 8};
  struct Case {
    BlueMode mode;
    std::vector<std::string> lines;
    long long bets;
  };
  const Case cases[] = {
      {BlueMode::EveryBet, {"01 02 03 04 05 06+07 08", "01 02 03 04 05 07+07 08", "01 02 03 04 06 07+07 08"}, 6},
      {BlueMode::Rotate, {"01 02 03 04 05 06+07", "01 02 03 04 05 07+08", "01 02 03 04 06 07+07"}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const Ticket& t : WheelTickets(bets, blues, c.mode)) lines.push_back(FormatTicket(t));
    EXPECT_EQ(lines, c.lines);
    // The last argument caps the number of lines, here at the first two.
    EXPECT_EQ(WheelLines(bets, blues, c.mode, 2), std::vector<std::string>(c.lines.begin(), c.lines.begin() + 2));
    EXPECT_EQ(WheelBetCount(bets.size(), blues.size(), c.mode), c.bets);
  }
  // Without blues a line is the reds alone, as the command prints them.
  EXPECT_EQ(WheelLines(bets, {}, BlueMode::Rotate, 9),
            (std::vector<std::string>{"01 02 03 04 05 06", "01 02 03 04 05 07", "01 02 03 04 06 07"}));
  // With no blues the count is the red bets alone.
  EXPECT_EQ(WheelBetCount(bets.size(), 0, BlueMode::EveryBet), 3);
}

TEST(SsqWheel, DataFileReadsBackAndNamesBadLines) {
  // The masks have six set bits each, points 0–5 and then points 0–4 plus 6, written as reds 01–06
  // and 01–05 07.
  const std::vector<ShippedEntry> entries{{Guarantee::Six5, 7, {0b0111111}},
                                          {Guarantee::Five5, 7, {0b0111111, 0b1011111}}};
  const std::string text = FormatWheels(entries);
  std::string errors;
  const std::vector<ShippedEntry> back = ParseWheels(text, &errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].bets, entries[1].bets);
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"中6保5 7 2\n01 02 03 04 05 06\n", "line 3: wheel ends early\n"},
      {"中6保5 7 1\n01 02 03 04 05 08\n", "line 2: bad bet\n"},
      {"中6保5 7 1\n01 02 03 04 05\n", "line 2: bad bet\n"},
      {"中9保5 7 1\n01 02 03 04 05 06\n", "line 1: bad heading\nline 2: bet outside a wheel\n"},
  };
  for (const Case& c : cases) {
    errors.clear();
    // Any error leaves the whole parse empty, not only the bad wheel.
    EXPECT_TRUE(ParseWheels(c.text, &errors).empty()) << c.text;
    EXPECT_EQ(errors, c.error) << c.text;
  }
}

}  // namespace
}  // namespace ssq
