/*
 * Scores Double Color Ball tickets against a draw. PrizeTier maps red hits and a blue hit to tier
 * 0–6, and FixedPrizeYuan and TierName describe each tier. CountWins counts, without listing the
 * bets, how many bets of a single, 复式 or 胆拖 ticket fall in each tier, giving a Wins that adds
 * across tickets. Its results are checked against hand-worked tickets, the whole game's outcome
 * counts, and BruteForce, which lists every bet on random tickets.
 */
#include "ssq/prize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ssq {
namespace {

// A ticket that fails to parse is recorded as a failure but an empty Ticket is returned, so the
// test goes on.
Ticket Parsed(const std::string& text) {
  const TicketParse parsed = ParseTicket(text);
  EXPECT_TRUE(parsed.ticket) << text << ": " << parsed.error;
  return parsed.ticket.value_or(Ticket{});
}

const Draw kDraw{"2026096", {1, 2, 3, 4, 5, 6}, 7};

TEST(SsqPrize, TierOfEveryHitPattern) {
  struct Case {
    int reds;
    bool blue;
    int tier;
  };
  // Any blue hit with at most two reds is tier 6, while three reds without the blue win nothing.
  const Case cases[] = {{6, true, 1},
                        {6, false, 2},
                        {5, true, 3},
                        {5, false, 4},
                        {4, true, 4},
                        {4, false, 5},
                        {3, true, 5},
                        {3, false, 0},
                        {2, true, 6},
                        {2, false, 0},
                        {1, true, 6},
                        {1, false, 0},
                        {0, true, 6},
                        {0, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(PrizeTier(c.reds, c.blue), c.tier) << c.reds << "+" << c.blue;
}

TEST(SsqPrize, FixedPrizeOfEveryTier) {
  struct Case {
    int tier;
    std::optional<long long> yuan;
    std::string_view name;
  };
  // Tiers 1 and 2 have no fixed amount (nullopt); tier 0 pays 0 and has an empty name.
  const Case cases[] = {{0, 0, ""},
                        {1, std::nullopt, "一等奖"},
                        {2, std::nullopt, "二等奖"},
                        {3, 3000, "三等奖"},
                        {4, 200, "四等奖"},
                        {5, 10, "五等奖"},
                        {6, 5, "六等奖"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FixedPrizeYuan(c.tier), c.yuan) << c.tier;
    EXPECT_EQ(TierName(c.tier), c.name);
  }
}

// The chance of each tier, counted by hand (6+0 is 15 blues, 4+1 is
// C(6,4)·C(27,2) and so on), and as the wins of the whole game's 复式 against
// one draw: every draw is one bet of the game seen from the other side.
TEST(SsqPrize, TierOutcomesCoverTheWholeGame) {
  // The whole game has C(33,6)·16 = 17721088 outcomes. Tier 3 is 5+1, C(6,5)·27 = 162. Tier 6 is
  // 2+1, 1+1 and 0+1, that is C(6,2)·C(27,4) + 6·C(27,5) + C(27,6).
  const long long byHand[] = {16532100, 1, 15, 162, 2430 + 5265, 78975 + 58500, 263250 + 484380 + 296010};
  // A ticket holding every red and blue has each outcome as exactly one of its bets, so its wins
  // per tier against any draw equal TierOutcomes.
  Ticket everything;
  for (int n = 1; n <= kRedCount; ++n) everything.reds.push_back(n);
  for (int n = 1; n <= kBlueCount; ++n) everything.blues.push_back(n);
  const Wins whole = CountWins(everything, kDraw);
  long long sum = 0;
  for (int tier = 0; tier <= 6; ++tier) {
    EXPECT_EQ(TierOutcomes(tier), byHand[tier]) << tier;
    EXPECT_EQ(TierOutcomes(tier), whole.bets[tier]) << tier;
    sum += TierOutcomes(tier);
  }
  EXPECT_EQ(sum, kDrawOutcomes);
  EXPECT_EQ(FixedPrizeOutcomeYuan(), 162 * 3000 + 7695 * 200 + 137475 * 10 + 1043640 * 5);
}

// Hand-checked against the draw 01 02 03 04 05 06+07.
TEST(SsqPrize, CountsWinningBetsOfHandCheckedTickets) {
  struct Case {
    std::string ticket;
    Wins wins;  // bets per tier, [0] the bets that win nothing
    long long fixedYuan;
    bool floating;
  };
  // For the 7+2 ticket: each blue has C(7,6) = 7 red choices. Dropping 10 or 11 hits five reds,
  // dropping 01 to 05 hits four. With 07 that is 2 in tier 3 and 5 in tier 4; with 08 it is 2 in
  // tier 4 and 5 in tier 5, so 6000 + 1400 + 50 = 7450.
  const Case cases[] = {
      {"01 02 03 04 05 06+07", {{0, 1, 0, 0, 0, 0, 0}}, 0, true},
      {"01 02 03 04 05 06+08", {{0, 0, 1, 0, 0, 0, 0}}, 0, true},
      {"01 02 03 04 05 33+07", {{0, 0, 0, 1, 0, 0, 0}}, 3000, false},
      {"10 11 12 13 14 15+07", {{0, 0, 0, 0, 0, 0, 1}}, 5, false},
      {"10 11 12 13 14 15+01", {{1, 0, 0, 0, 0, 0, 0}}, 0, false},
      // 7+2 复式 with five drawn reds: 2 red choices hold all five drawn
      // reds, 5 hold four; blue 07 is drawn, 08 is not.
      {"01 02 03 04 05 10 11+07 08", {{0, 0, 0, 2, 7, 5, 0}}, 7450, false},
      // Both bankers drawn, one of five draggers: 4 choices take it (3+1),
      // one does not (2+1).
      {"胆 01 02 拖 03 10 11 12 13+07", {{0, 0, 0, 0, 0, 4, 1}}, 45, false},
      // The banker misses; every choice of five draggers hits five reds;
      // neither blue is drawn.
      {"胆 10 拖 01 02 03 04 05 06+08 09", {{0, 0, 0, 0, 12, 0, 0}}, 2400, false},
      // 复式 holding all six reds and the blue: one bet of each kind of 6+1.
      {"01 02 03 04 05 06 07+07", {{0, 1, 0, 6, 0, 0, 0}}, 18000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticket);
    const Ticket ticket = Parsed(c.ticket);
    const Wins wins = CountWins(ticket, kDraw);
    EXPECT_EQ(wins, c.wins);
    EXPECT_EQ(wins.FixedPrizeYuan(), c.fixedYuan);
    EXPECT_EQ(wins.HasFloatingPrize(), c.floating);
    long long all = 0;
    for (long long n : wins.bets) all += n;
    // The wins over all tiers, tier 0 included, must account for every bet on the ticket.
    EXPECT_EQ(all, BetCount(ticket));
  }
}

// += adds tier by tier; WinningBets leaves out tier 0, giving 3 + 7 + 5 = 15, and the yuan come to
// 3000 + 7450.
TEST(SsqPrize, WinsAddUpAcrossTickets) {
  Wins total = CountWins(Parsed("01 02 03 04 05 33+07"), kDraw);
  total += CountWins(Parsed("01 02 03 04 05 10 11+07 08"), kDraw);
  EXPECT_EQ(total, (Wins{{0, 0, 0, 3, 7, 5, 0}}));
  EXPECT_EQ(total.WinningBets(), 15);
  EXPECT_EQ(total.FixedPrizeYuan(), 10450);
}

// Lists every bet of the ticket and scores each one on its own.
Wins BruteForce(const Ticket& ticket, const Draw& draw) {
  Wins wins;
  const int need = 6 - static_cast<int>(ticket.bankers.size());
  const int n = static_cast<int>(ticket.reds.size());
  std::vector<bool> pick(n, false);
  std::fill(pick.begin(), pick.begin() + std::min(need, n), true);
  if (need > n) return wins;
  do {
    std::vector<int> bet = ticket.bankers;
    for (int i = 0; i < n; ++i)
      if (pick[i]) bet.push_back(ticket.reds[i]);
    int hits = 0;
    for (int red : bet) hits += std::count(draw.reds.begin(), draw.reds.end(), red) > 0;
    for (int blue : ticket.blues) ++wins.bets[PrizeTier(hits, blue == draw.blue)];
  } while (std::prev_permutation(pick.begin(), pick.end()));
  return wins;
}

// Gives count distinct sorted numbers from 1 to max that are not in exclude.
std::vector<int> Distinct(std::mt19937& rng, int count, int max, std::vector<int> exclude = {}) {
  std::vector<int> all;
  for (int i = 1; i <= max; ++i)
    if (std::find(exclude.begin(), exclude.end(), i) == exclude.end()) all.push_back(i);
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(count);
  std::sort(all.begin(), all.end());
  return all;
}

TEST(SsqPrize, CombinatorialCountEqualsBruteForceOnRandomTickets) {
  std::mt19937 rng(20260813);
  for (int round = 0; round < 600; ++round) {
    Ticket ticket;
    const bool banker = round % 2 == 1;
    if (banker) {
      const int d = 1 + static_cast<int>(rng() % 5);
      // With d bankers a bet needs 6 − d draggers, and t is at least 7 − d, so every banker ticket
      // has more draggers than it needs.
      const int t = std::max(7 - d, 1) + static_cast<int>(rng() % 5);
      ticket.bankers = Distinct(rng, d, 33);
      ticket.reds = Distinct(rng, t, 33, ticket.bankers);
    } else {
      ticket.reds = Distinct(rng, 6 + static_cast<int>(rng() % 6), 33);
    }
    ticket.blues = Distinct(rng, 1 + static_cast<int>(rng() % 4), 16);
    // Draws that share many reds with the ticket, so the high tiers come up.
    Draw draw;
    std::vector<int> pool = ticket.bankers;
    pool.insert(pool.end(), ticket.reds.begin(), ticket.reds.end());
    std::shuffle(pool.begin(), pool.end(), rng);
    // Up to six of the draw's reds come from the ticket and the rest are other distinct reds,
    // which makes the high tiers reachable.
    const int shared = static_cast<int>(rng() % 7);
    std::vector<int> reds(pool.begin(), pool.begin() + std::min<size_t>(shared, pool.size()));
    for (int extra : Distinct(rng, 6 - static_cast<int>(reds.size()), 33, reds)) reds.push_back(extra);
    std::sort(reds.begin(), reds.end());
    std::copy(reds.begin(), reds.end(), draw.reds.begin());
    draw.blue = 1 + static_cast<int>(rng() % 16);
    ASSERT_TRUE(IsSoundDraw(draw));
    SCOPED_TRACE(FormatTicket(ticket));
    EXPECT_EQ(CountWins(ticket, draw), BruteForce(ticket, draw));
  }
}

TEST(SsqPrize, LargestMultipleTicketMatchesBruteForce) {
  // C(20,6)·16 = 38760·16 = 620160 bets, all scored one by one by BruteForce.
  const Ticket ticket = Parsed(
      "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20+"
      "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16");
  const Draw draw{"2026097", {3, 8, 13, 18, 25, 30}, 9};
  const Wins wins = CountWins(ticket, draw);
  EXPECT_EQ(wins, BruteForce(ticket, draw));
  long long all = 0;
  for (long long n : wins.bets) all += n;
  EXPECT_EQ(all, 620160);
}

TEST(SsqDraw, SoundDrawsHaveSixAscendingRedsAndABlueInRange) {
  struct Case {
    Draw draw;
    bool sound;
  };
  // A sound draw has reds strictly rising within 1–33 and a blue within 1–16; the cases move 0,
  // 34, a duplicate, swapped order, and blues 0 and 17 across those limits.
  const Case cases[] = {
      {{"1", {1, 2, 3, 4, 5, 6}, 1}, true},
      {{"1", {28, 29, 30, 31, 32, 33}, 16}, true},
      {{"1", {0, 2, 3, 4, 5, 6}, 1}, false},
      {{"1", {1, 2, 3, 4, 5, 34}, 1}, false},
      {{"1", {1, 1, 3, 4, 5, 6}, 1}, false},
      {{"1", {2, 1, 3, 4, 5, 6}, 1}, false},
      {{"1", {1, 2, 3, 4, 5, 6}, 0}, false},
      {{"1", {1, 2, 3, 4, 5, 6}, 17}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSoundDraw(c.draw), c.sound);
}

}  // namespace
}  // namespace ssq
