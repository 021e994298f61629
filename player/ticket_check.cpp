/*
 * Turns ticket checks into the texts the ticket window shows: wins summed over a span of draws,
 * the won tiers, the prize money, the bets a ticket expands to, and an issue caption. Each
 * function stands alone and works only on ssq values.
 */
#include "player/ticket_check.h"

ssq::Wins CheckTicket(const ssq::Ticket& ticket, std::span<const ssq::Draw> draws) {
  ssq::Wins wins;
  // An empty span adds nothing, so the result is a default Wins with no bets won.
  for (const ssq::Draw& draw : draws) wins += ssq::CountWins(ticket, draw);
  return wins;
}

std::string WinsText(const ssq::Wins& wins) {
  std::string out;
  // Wins::bets is indexed by tier number, 1 to 6; tiers with no bets are skipped.
  for (int tier = 1; tier <= 6; ++tier) {
    if (wins.bets[tier] == 0) continue;
    if (!out.empty()) out += "，";
    out += std::string(ssq::TierName(tier)) + " " + std::to_string(wins.bets[tier]) + " 注";
  }
  return out.empty() ? "未中奖" : out;
}

std::string PrizeMoneyText(const ssq::Wins& wins) {
  const long long fixed = wins.FixedPrizeYuan();
  if (!wins.HasFloatingPrize()) return std::to_string(fixed) + " 元";
  if (fixed == 0) return "浮动";
  return std::to_string(fixed) + " 元 + 浮动";
}

std::string BetListText(const ssq::Ticket& ticket, size_t most) {
  if (ssq::KindOf(ticket) == ssq::TicketKind::Single) return "";
  const long long count = ssq::BetCount(ticket);
  // The count is checked first, so a ticket with too many bets is never expanded.
  if (count > static_cast<long long>(most))
    return "共 " + std::to_string(count) + " 注，超过 " + std::to_string(most) + " 注不逐一列出";
  std::string out = "展开为 " + std::to_string(count) + " 注：";
  // ExpandBets is passed the same cap, and each bet goes on its own line after the heading.
  for (const ssq::Ticket& bet : ssq::ExpandBets(ticket, most)) out += "\n" + ssq::FormatTicket(bet);
  return out;
}

std::string IssueCaption(std::string_view issue) { return "第" + std::string(issue) + "期"; }
