/*
 * Works out which listed draws the saved tickets still need checking against, adds up the tickets'
 * wins in each, and words the notice. DrawsToCheck picks the span after the last checked issue,
 * which ReadCheckedIssue recovers from its file. SavedTicketWins scores that span, and
 * WinNoticeText turns the result into lines. CheckedIssueFileText writes the issue back in the
 * form ReadCheckedIssue accepts.
 */
#include "player/win_notice.h"

#include <algorithm>

#include "player/tickets_file.h"
#include "ssq/ticket.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string FullIssue(std::string_view listedIssue) {
  if (listedIssue.size() == 5) return "20" + std::string(listedIssue);
  return std::string(listedIssue);
}

std::string ReadCheckedIssue(std::string_view content) {
  // Trailing newlines, carriage returns and spaces are trimmed first, so "2026097\r\n" reads as
  // "2026097"; anything but seven digits after that, such as "202609", gives "".
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r' || content.back() == ' '))
    content.remove_suffix(1);
  return content.size() == 7 && AllDigits(content) ? std::string(content) : std::string();
}

std::string CheckedIssueFileText(std::string_view issue) { return std::string(issue) + "\n"; }

std::span<const ssq::Draw> DrawsToCheck(std::span<const ssq::Draw> draws, std::string_view lastChecked) {
  if (draws.empty()) return draws;
  if (lastChecked.empty()) return draws.last(1);
  // Full issues are seven digits, so their text order is their number order.
  const auto newer = std::find_if(draws.begin(), draws.end(), [&](const ssq::Draw& draw) {
    const std::string issue = FullIssue(draw.issue);
    return issue.size() == lastChecked.size() && issue > lastChecked;
  });
  return draws.subspan(static_cast<size_t>(newer - draws.begin()));
}

std::vector<DrawWinnings> SavedTicketWins(std::string_view ticketsFile, std::span<const ssq::Draw> draws) {
  std::vector<ssq::Ticket> tickets;
  for (const TicketLine& line : ReadTicketsFile(ticketsFile)) {
    // Lines that do not parse as a ticket are skipped, and each draw's wins are the sum over every
    // parsed ticket.
    if (auto parsed = ssq::ParseTicket(line.text); parsed.ticket) tickets.push_back(std::move(*parsed.ticket));
  }
  std::vector<DrawWinnings> out;
  for (const ssq::Draw& draw : draws) {
    ssq::Wins wins;
    for (const ssq::Ticket& ticket : tickets) wins += ssq::CountWins(ticket, draw);
    if (wins.WinningBets() > 0) out.push_back({FullIssue(draw.issue), wins});
  }
  return out;
}

std::string WinNoticeText(const std::vector<DrawWinnings>& winnings, size_t most) {
  std::string out;
  const size_t shown = std::min(most, winnings.size());
  // Starts at the oldest shown entry, so with ten winning draws and most 8 the last eight are
  // listed and the line below counts 2.
  for (size_t i = winnings.size() - shown; i < winnings.size(); ++i) {
    const ssq::Wins& wins = winnings[i].wins;
    if (!out.empty()) out += "\n";
    out += "第" + winnings[i].issue + "期：您的 " + std::to_string(wins.WinningBets()) + " 注彩票中奖，";
    const long long fixed = wins.FixedPrizeYuan();
    if (!wins.HasFloatingPrize())
      out += "合计 " + std::to_string(fixed) + " 元";
    else if (fixed == 0)
      out += "含一等奖或二等奖，奖金浮动";
    else
      out += "合计 " + std::to_string(fixed) + " 元，另有一等奖或二等奖浮动奖金";
  }
  if (shown < winnings.size())
    out += "\n另有 " + std::to_string(winnings.size() - shown) + " 期中奖，请在“中奖查询”中查看";
  return out;
}
