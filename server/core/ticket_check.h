// The ticket check of the site and of `check-ticket`: lines of bets against
// one draw, with the bets each line expands to, their cost and the winning
// bets per tier, counted by the game's rules in ssq/.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/draw_feed.h"
#include "server/core/draws.h"
#include "ssq/prize.h"
#include "ssq/ticket.h"

namespace qx {

inline constexpr size_t kMostTicketLines = 50;
// In characters: a full-width line of 18 reds and 16 blues is about 100, and
// over 300 bytes.
inline constexpr size_t kLongestTicketLine = 300;
// The bets one check lists in all, over every line: 50 lines of 63 bets each
// would otherwise make a page of almost a megabyte.
inline constexpr long long kMostListedBetsInAll = 5 * 64;
struct ListedBet {
  ssq::Ticket bet;  // a single bet
  bool blueHit = false;
  int tier = 0;  // 0 for no prize
};

struct TicketLine {
  int lineNumber = 0;  // from 1, counting blank lines
  std::string text;    // as given, trimmed
  std::optional<ssq::Ticket> ticket;
  std::string error;  // why the line is no ticket
  long long bets = 0;
  ssq::Wins wins;
  // The bets of a 复式 or 胆拖 line of up to ssq::kMostListedBets, while the
  // check has listed fewer than kMostListedBetsInAll before it.
  std::vector<ListedBet> listed;
};

struct TicketCheck {
  std::vector<TicketLine> lines;  // blank lines left out
  long long bets = 0;             // of the sound lines
  ssq::Wins wins;                 // of the sound lines
  long long listedBets = 0;       // over every line
  std::string error;              // for the whole request (too many lines)
  long long CostYuan() const { return bets * ssq::kYuanPerBet; }
};

// Checks every non-blank line of text (split at line breaks) against draw.
TicketCheck CheckTickets(std::string_view text, const Draw& draw);

// The prize of one winning bet of a tier: the fixed prize of tiers three to
// six; for tiers one and two the amount announced for the draw (prizes, when
// its grades are known), else nullopt: "浮动".
std::optional<long long> TierPrizeYuan(int tier, const DrawPrizes* prizes);

// What wins are worth: every prize known, and the winning bets of tiers one
// and two whose amount is not announced (left out of yuan).
struct PrizeSum {
  long long yuan = 0;
  long long floatingBets = 0;
};
PrizeSum PrizeOfWins(const ssq::Wins& wins, const DrawPrizes* prizes);

ssq::Draw ToSsqDraw(const Draw& draw);
// "01 04 16 22 26 31+04"
std::string DrawText(const Draw& draw);

// text without leading and trailing spaces, tabs and line breaks.
std::string_view TrimBlanks(std::string_view text);

}  // namespace qx
