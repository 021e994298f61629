// The lottery publisher's draw feed: a JSON answer listing recent draws,
// newest first, with their prize grades (winners and yuan per winning bet of
// each prize type). Reading and validating it; no network and no store here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/draws.h"

namespace qx {

// The largest answer read: the publisher's answer for its whole history is
// well under this; anything larger is not the feed.
inline constexpr size_t kMostFeedBytes = 4u << 20;
// The most draws one answer may add: the publisher's pages list a few
// hundred at most; more new draws at once are made up, or a catch-up that
// import-draws does.
inline constexpr size_t kMostFeedDraws = 500;
// How much of a text from an unsound answer a message quotes: enough to
// recognise it, too little to carry another service's secrets along.
inline constexpr size_t kQuotedFeedChars = 24;
// The first kQuotedFeedChars characters of text, "…" after them when there
// were more. Messages carry it to the operator's terminal, which escapes it.
std::string QuotedFromFeed(std::string_view text);

// One prize type of a draw. Types 1..6 are the tiers 一等奖..六等奖; other
// types (a bonus some years had) are kept as they come. The publisher leaves
// the figures empty (or "-") until the prizes are announced.
struct PrizeGrade {
  int type = 0;
  std::optional<long long> winners;     // winning bets
  std::optional<long long> yuanPerBet;  // prize of one winning bet

  friend bool operator==(const PrizeGrade&, const PrizeGrade&) = default;
};

struct FeedDraw {
  Draw draw;                           // checked as import-draws checks a row; reds ascending
  std::optional<long long> poolYuan;   // the jackpot pool after this draw
  std::optional<long long> salesYuan;  // the draw's sales
  std::vector<PrizeGrade> grades;      // in type order, each type once
};

// The prizes of one draw, as stored: what its feed draw said, without the
// numbers.
struct DrawPrizes {
  int issue = 0;
  std::optional<long long> poolYuan;
  std::optional<long long> salesYuan;
  std::vector<PrizeGrade> grades;  // in type order, each type once

  friend bool operator==(const DrawPrizes&, const DrawPrizes&) = default;
};

struct FeedRead {
  std::vector<FeedDraw> draws;  // oldest first, issues and dates increasing
  std::string error;            // "" when the answer is sound; names the draw
};

// Reads a whole answer. Any fault (not JSON, a failed state, a missing or
// mistyped field, an unsound draw, two draws out of order) makes it an error
// and no draw is given: a feed that is wrong in one place is not trusted in
// any other.
FeedRead ReadDrawFeed(std::string_view answer);

// An amount of the feed: "6543210" -> 6543210; "" and "-" (not announced
// yet) -> unknown; false for anything else.
bool ReadFeedAmount(std::string_view text, std::optional<long long>& amount);

// Whether grades know the prize of every tier 1..6 (amounts and winners).
bool GradesComplete(const std::vector<PrizeGrade>& grades);

}  // namespace qx
