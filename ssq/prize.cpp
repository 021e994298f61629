/*
 * Maps red and blue hits to prize tiers, tiers to fixed prizes and names, and counts bets and
 * outcomes by combinatorics instead of listing them. CountWins splits a ticket's reds into drawn
 * and undrawn ones. For each possible hit total it counts the bets that reach it with Binomial,
 * then pairs that count with the matching and the missing blues. TierOutcomes does the same for
 * one bet over all draws.
 */
#include "ssq/prize.h"

#include <algorithm>

namespace ssq {

int PrizeTier(int redHits, bool blueHit) {
  if (blueHit) {
    switch (redHits) {
      case 6:
        return 1;
      case 5:
        return 3;
      case 4:
        return 4;
      case 3:
        return 5;
      case 2:
      case 1:
      case 0:
        return 6;
      // Hit counts outside 0..6 land here and win nothing.
      default:
        return 0;
    }
  }
  switch (redHits) {
    case 6:
      return 2;
    case 5:
      return 4;
    case 4:
      return 5;
    default:
      return 0;
  }
}

std::optional<long long> FixedPrizeYuan(int tier) {
  switch (tier) {
    case 1:
    case 2:
      return std::nullopt;
    case 3:
      return 3000;
    case 4:
      return 200;
    case 5:
      return 10;
    case 6:
      return 5;
    default:
      return 0;
  }
}

std::string_view TierName(int tier) {
  static constexpr std::string_view names[] = {"", "一等奖", "二等奖", "三等奖", "四等奖", "五等奖", "六等奖"};
  return tier >= 1 && tier <= 6 ? names[tier] : names[0];
}

Wins& Wins::operator+=(const Wins& other) {
  for (size_t t = 0; t < bets.size(); ++t) bets[t] += other.bets[t];
  return *this;
}

long long Wins::WinningBets() const {
  long long sum = 0;
  for (int t = 1; t <= 6; ++t) sum += bets[t];
  return sum;
}

long long Wins::FixedPrizeYuan() const {
  long long sum = 0;
  // Tiers 3..6 always have a fixed prize, so each dereference has a value.
  for (int t = 3; t <= 6; ++t) sum += bets[t] * *ssq::FixedPrizeYuan(t);
  return sum;
}

bool Wins::HasFloatingPrize() const { return bets[1] > 0 || bets[2] > 0; }

long long TierOutcomes(int tier) {
  long long sum = 0;
  for (int hits = 0; hits <= kRedsPerBet; ++hits) {
    // Counts the draws that share exactly hits of the bet's reds, C(6,hits)·C(27,6−hits). With the
    // bet's blue such a draw counts once, and without it once for each of the other 15 blues, so
    // tier 1 totals 1 and tier 2 totals 15.
    const long long reds = Binomial(kRedsPerBet, hits) * Binomial(kRedCount - kRedsPerBet, kRedsPerBet - hits);
    if (PrizeTier(hits, true) == tier) sum += reds;
    if (PrizeTier(hits, false) == tier) sum += reds * (kBlueCount - 1);
  }
  return sum;
}

long long FixedPrizeOutcomeYuan() {
  long long sum = 0;
  for (int tier = 3; tier <= 6; ++tier) sum += TierOutcomes(tier) * *ssq::FixedPrizeYuan(tier);
  return sum;
}

Wins CountWins(const Ticket& ticket, const Draw& draw) {
  auto drawn = [&draw](int n) { return std::find(draw.reds.begin(), draw.reds.end(), n) != draw.reds.end(); };
  const int bankerHits = static_cast<int>(std::count_if(ticket.bankers.begin(), ticket.bankers.end(), drawn));
  const int redHits = static_cast<int>(std::count_if(ticket.reds.begin(), ticket.reds.end(), drawn));
  const int reds = static_cast<int>(ticket.reds.size());
  const int need = kRedsPerBet - static_cast<int>(ticket.bankers.size());  // reds each bet takes from ticket.reds
  const bool blueDrawn = std::find(ticket.blues.begin(), ticket.blues.end(), draw.blue) != ticket.blues.end();
  // One matching blue is counted when the drawn blue is on the ticket; every other ticket blue
  // misses.
  const long long blueHitBets = blueDrawn ? 1 : 0;
  const long long blueMissBets = static_cast<long long>(ticket.blues.size()) - blueHitBets;

  Wins wins;
  // A bet takes j of the ticket's drawn reds and need−j of its others; every
  // banker is in every bet. Each red choice pairs with every blue.
  for (int j = 0; j <= need; ++j) {
    // Take seven reds, no bankers and six of them drawn. j = 6 gives 1 bet with six hits, and j =
    // 5 gives C(6,5)·C(1,1) = 6 bets with five hits, which are the seven bets the ticket holds.
    const long long choices = Binomial(redHits, j) * Binomial(reds - redHits, need - j);
    if (choices == 0) continue;
    const int hits = bankerHits + j;
    wins.bets[PrizeTier(hits, true)] += choices * blueHitBets;
    wins.bets[PrizeTier(hits, false)] += choices * blueMissBets;
  }
  return wins;
}

}  // namespace ssq
