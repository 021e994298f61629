// Prize tiers of the double colour ball and the winning bets of a ticket
// against a draw, counted by combinatorics rather than by listing the bets.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ssq/draw.h"
#include "ssq/ticket.h"

namespace ssq {

// Tiers 1..6 (一等奖 6+1, 二等奖 6+0, 三等奖 5+1, 四等奖 5+0 or 4+1,
// 五等奖 4+0 or 3+1, 六等奖 2+1, 1+1 or 0+1); 0 for no prize.
int PrizeTier(int redHits, bool blueHit);

// The fixed prize of a tier in yuan (三等 3000, 四等 200, 五等 10, 六等 5,
// none 0); nullopt for tiers one and two, whose prize floats with the pool.
std::optional<long long> FixedPrizeYuan(int tier);

std::string_view TierName(int tier);  // "一等奖".."六等奖", "" for 0

// Bets per tier: bets[t] for tier t in 1..6, bets[0] the bets that win nothing.
struct Wins {
  std::array<long long, 7> bets{};

  Wins& operator+=(const Wins& other);
  long long WinningBets() const;     // tiers 1..6
  long long FixedPrizeYuan() const;  // tiers 3..6 at their fixed prizes
  bool HasFloatingPrize() const;     // any bet of tier one or two
  friend bool operator==(const Wins&, const Wins&) = default;
};

// The game's draws: every set of six reds with every blue, C(33,6)·16.
inline constexpr long long kDrawOutcomes = 17721088;
// Of those, how many make one bet win tier t (1..6); 0 gives the losing ones.
// The chance of a tier is TierOutcomes(t) / kDrawOutcomes.
long long TierOutcomes(int tier);
// What one bet returns on average from the fixed tiers three to six, in yuan
// times kDrawOutcomes (exact: 8,617,950, about 0.486 元 a bet).
long long FixedPrizeOutcomeYuan();

// The winning bets of a parsed ticket against a sound draw.
Wins CountWins(const Ticket& ticket, const Draw& draw);

}  // namespace ssq
