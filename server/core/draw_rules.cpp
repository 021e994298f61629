/*
 * Checks a draw or its prize figures must pass before they are stored; each answers with text that
 * is empty when the value passes. ChinaToday turns Unix time into China's date by floor division.
 * CheckPlace binary-searches the stored draws by issue and judges the draw against its neighbours.
 * SettlePrizes normalises each figure and bounds it with MostPrizeYuan, and PrizeDisagreement
 * compares fresh prizes with stored ones.
 */
#include "server/core/draw_rules.h"

#include <algorithm>

#include "ssq/prize.h"

namespace qx {

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr int64_t kChinaOffsetSeconds = 8 * 3600;

// Unknown prints as "-", the feed's own mark for a figure not yet announced.
std::string Figure(const std::optional<long long>& value) { return value ? std::to_string(*value) : "-"; }

}  // namespace

std::string ChinaToday(int64_t nowUnix) {
  const int64_t local = nowUnix + kChinaOffsetSeconds;
  // Floor division keeps instants before the epoch on the day before: local -1 gives
  // (-1-86400+1)/86400 = -1, which is 1969-12-31.
  const int64_t day = local >= 0 ? local / kDaySeconds : (local - kDaySeconds + 1) / kDaySeconds;
  return DateFromDayNumber(long(day));
}

std::string CheckPlace(std::span<const Draw> stored, const Draw& draw, std::string_view today, bool allowGap,
                       std::string* gap) {
  if (gap) gap->clear();
  // Dates are "YYYY-MM-DD" of sound draws: text order is day order.
  if (draw.date > today) return "it is dated " + draw.date + ", after today (" + std::string(today) + " in China)";
  // stored must be in issue order; after is the first draw whose issue is not below draw's, so it
  // is either the same issue or the stored successor.
  const auto after = std::lower_bound(stored.begin(), stored.end(), draw.issue, [](const Draw& d, int issue) {
    return d.issue < issue;
  });
  if (after != stored.end() && after->issue == draw.issue)
    return "issue " + std::to_string(draw.issue) + " is stored already";
  // Either neighbour may be null; with both present the draw fills a hole, e.g. 2026098 between
  // 2026097 and 2026099, and must be dated strictly between them.
  const Draw* previous = after == stored.begin() ? nullptr : &*(after - 1);
  const Draw* next = after == stored.end() ? nullptr : &*after;
  if (previous && draw.date <= previous->date)
    return "its date " + draw.date + " is not after " + previous->date + " of draw " + std::to_string(previous->issue);
  if (next && draw.date >= next->date)
    return "its date " + draw.date + " is not before " + next->date + " of draw " + std::to_string(next->issue);
  if (previous && !IssueFollows(previous->issue, draw.issue)) {
    const std::string missing =
        "the draws between " + std::to_string(previous->issue) + " and " + std::to_string(draw.issue) + " are missing";
    if (!allowGap) return "it does not follow draw " + std::to_string(previous->issue) + ": " + missing;
    if (gap) *gap = missing;
  }
  // Before the first stored draw only the one just before it fits.
  if (!previous && next && !IssueFollows(draw.issue, next->issue)) {
    // Reached only when the draw would become the first stored one; when there is a previous draw,
    // its link to next rests on the date checks alone.
    const std::string missing =
        "the draws between " + std::to_string(draw.issue) + " and " + std::to_string(next->issue) + " are missing";
    if (!allowGap) return "draw " + std::to_string(next->issue) + " does not follow it: " + missing;
    if (gap) *gap = missing;
  }
  return "";
}

std::string PrizeTypeName(int type) {
  if (type >= 1 && type <= 6) return std::string(ssq::TierName(type));
  return "prize type " + std::to_string(type);
}

long long MostPrizeYuan(int type, std::optional<long long> previousPool, std::optional<long long> pool) {
  if (type == 1) {
    // Both pools unknown counts as rich, so the higher cap applies; one known pool at or below
    // kRichPoolYuan with the other unknown keeps 5,000,000.
    const bool rich =
        (!previousPool && !pool) || (previousPool && *previousPool > kRichPoolYuan) || (pool && *pool > kRichPoolYuan);
    return rich ? kMostFirstPrizeRichPoolYuan : kMostFirstPrizeYuan;
  }
  if (type == 2) return kMostSecondPrizeYuan;
  if (type >= 3 && type <= 6) return ssq::FixedPrizeYuan(type).value_or(0);
  return kMostBonusPrizeYuan;
}

std::string SettlePrizes(DrawPrizes& prizes, std::optional<long long> previousPool) {
  // Pool and sales are bounded before any grade; an unknown figure passes.
  for (const auto& [figure, name] : {std::pair{&prizes.poolYuan, "pool"}, std::pair{&prizes.salesYuan, "sales"}})
    if (*figure && **figure > kMostPoolOrSalesYuan)
      return std::string(name) + " of " + std::to_string(**figure) + " yuan is over the " +
             std::to_string(kMostPoolOrSalesYuan) + " any draw had";
  for (PrizeGrade& grade : prizes.grades) {
    const std::string name = PrizeTypeName(grade.type);
    const bool floating = grade.type == 1 || grade.type == 2;
    // Comparisons with an optional hold only for a known value: an amount of exactly 0 becomes
    // unknown, but a floating tier with a known count above 0 winners is refused instead.
    if (grade.yuanPerBet == 0) {
      if (floating && grade.winners > 0)
        return name + " pays 0 yuan a bet to " + std::to_string(*grade.winners) + " winners";
      grade.yuanPerBet.reset();
    }
    if (!grade.yuanPerBet) continue;
    const long long amount = *grade.yuanPerBet;
    // Only a known 0 refuses; unknown winners let the amount on to the caps.
    if (floating && grade.winners == 0)
      return name + " has 0 winners but pays " + std::to_string(amount) + " yuan a bet";
    const long long most = MostPrizeYuan(grade.type, previousPool, prizes.poolYuan);
    const auto fixed = grade.type <= 6 ? ssq::FixedPrizeYuan(grade.type) : std::nullopt;
    // A fixed tier must equal FixedPrizeYuan's amount exactly; the cap then bounds the floating
    // and bonus types.
    if (fixed && amount != *fixed)
      return name + " of " + std::to_string(amount) + " yuan a bet is not its fixed " + std::to_string(*fixed);
    if (amount > most)
      return name + " of " + std::to_string(amount) + " yuan a bet is over the game's cap of " + std::to_string(most);
  }
  return "";
}

std::string PrizeDisagreement(const DrawPrizes& stored, const DrawPrizes& fresh) {
  // A figure unknown on either side never disagrees, so the feed may fill figures the store lacks.
  auto differs = [](const std::optional<long long>& old, const std::optional<long long>& now) {
    return old && now && *old != *now;
  };
  auto say = [](const std::string& what, const std::optional<long long>& now, const std::optional<long long>& old) {
    return what + ": the feed says " + Figure(now) + ", the store holds " + Figure(old);
  };
  if (differs(stored.poolYuan, fresh.poolYuan)) return say("pool", fresh.poolYuan, stored.poolYuan);
  if (differs(stored.salesYuan, fresh.salesYuan)) return say("sales", fresh.salesYuan, stored.salesYuan);
  // Only fresh grades are walked, so a type that is only stored is never compared; per bet comes
  // before winners.
  for (const PrizeGrade& grade : fresh.grades) {
    const auto known = std::find_if(stored.grades.begin(), stored.grades.end(), [&](const PrizeGrade& g) {
      return g.type == grade.type;
    });
    if (known == stored.grades.end()) continue;
    if (differs(known->yuanPerBet, grade.yuanPerBet))
      return say(PrizeTypeName(grade.type) + " per bet", grade.yuanPerBet, known->yuanPerBet);
    if (differs(known->winners, grade.winners))
      return say(PrizeTypeName(grade.type) + " winners", grade.winners, known->winners);
  }
  return "";
}

}  // namespace qx
