// What a draw or a prize amount must be before it is stored: the calendar
// (nothing dated after today in China), the run of issues (no gap), and the
// game's bounds on what one winning bet is paid. Plain checks over values;
// the callers hold the stored history.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/core/draw_feed.h"
#include "server/core/draws.h"

namespace qx {

// Under the current rules one 一等奖 bet is paid at most 5,000,000 yuan, or
// 10,000,000 when the pool is over 100,000,000 yuan; one 二等奖 bet at most
// 5,000,000. The bonus types some years had stayed far below these.
inline constexpr long long kMostFirstPrizeYuan = 5'000'000;
inline constexpr long long kMostFirstPrizeRichPoolYuan = 10'000'000;
inline constexpr long long kRichPoolYuan = 100'000'000;
inline constexpr long long kMostSecondPrizeYuan = 5'000'000;
inline constexpr long long kMostBonusPrizeYuan = 5'000'000;
// A pool or the sales of one draw: the largest ever were a few billion.
inline constexpr long long kMostPoolOrSalesYuan = 100'000'000'000;

// "YYYY-MM-DD" of the day in China (UTC+8) at nowUnix: draws happen there,
// and nothing is stored that is dated after it.
std::string ChinaToday(int64_t nowUnix);

// Whether draw may be stored among `stored` (sound draws, in issue order):
// "" when it may, else the reason. It must be dated no later than today, its
// issue must not be stored, and it must directly follow the stored draw
// before it (IssueFollows) with a later date; a stored draw after it (the
// draw fills a gap in its place) must come after it in issue and date. With
// allowGap the issue may leave draws missing before it; gap then tells which.
std::string CheckPlace(std::span<const Draw> stored, const Draw& draw, std::string_view today, bool allowGap = false,
                       std::string* gap = nullptr);

// Brings the prizes of one draw within the game's rules, or says why they are
// not: "" when sound. A floating tier (一等奖, 二等奖) with 0 winners has no
// amount a bet, and an amount of 0 is no amount, so both are kept as unknown;
// an amount is refused above its cap (previousPool: the pool left by the draw
// before, where known; the higher cap of 一等奖 holds when that pool or this
// draw's is over kRichPoolYuan, or neither is known), a fixed tier at another
// amount than its fixed prize, a floating tier paying an amount with 0
// winners or nothing with winners.
std::string SettlePrizes(DrawPrizes& prizes, std::optional<long long> previousPool);

// The first figure that fresh states otherwise than the stored prizes
// ("一等奖 per bet: the feed says 6543210, the store holds 999999"), or "".
// A figure either side does not know is no disagreement.
std::string PrizeDisagreement(const DrawPrizes& stored, const DrawPrizes& fresh);

// The name of a prize type: "一等奖".."六等奖", else "prize type N".
std::string PrizeTypeName(int type);

// The cap of one winning bet of a tier for a draw with these pools.
long long MostPrizeYuan(int type, std::optional<long long> previousPool, std::optional<long long> pool);

}  // namespace qx
