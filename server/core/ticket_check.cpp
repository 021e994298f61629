/*
 * Checks pasted ticket lines against one draw. Each line is trimmed, numbered and parsed by the
 * ssq rules, and the bets and wins of the lines that parse are added to the totals. A multi-bet
 * line may also be expanded into single bets, each with its own hits, under a per-line cap and an
 * overall cap. TierPrizeYuan and PrizeOfWins turn wins into yuan: a tier with no known amount is
 * counted as floating bets rather than money.
 */
#include "server/core/ticket_check.h"

#include <algorithm>

#include "server/core/server_text.h"

namespace qx {

std::string_view TrimBlanks(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t start = text.find_first_not_of(blanks);
  // An all-blank text gives an empty view; otherwise find_last_not_of must find the same non-blank
  // byte or a later one.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

std::optional<long long> TierPrizeYuan(int tier, const DrawPrizes* prizes) {
  if (tier < 1 || tier > 6) return std::nullopt;
  // A fixed prize wins, so the draw's grades are read only for tiers without one, and the first
  // grade of a matching type is used.
  if (auto fixed = ssq::FixedPrizeYuan(tier)) return fixed;
  if (!prizes) return std::nullopt;
  for (const PrizeGrade& grade : prizes->grades)
    if (grade.type == tier) return grade.yuanPerBet;
  return std::nullopt;
}

PrizeSum PrizeOfWins(const ssq::Wins& wins, const DrawPrizes* prizes) {
  PrizeSum sum;
  // wins.bets is read by tier from 1 to 6. For example, two tier-1 bets with no announced amount
  // add 2 to floatingBets and nothing to yuan.
  for (int tier = 1; tier <= 6; ++tier) {
    if (auto prize = TierPrizeYuan(tier, prizes))
      sum.yuan += *prize * wins.bets[tier];
    else
      sum.floatingBets += wins.bets[tier];
  }
  return sum;
}

ssq::Draw ToSsqDraw(const Draw& draw) { return ssq::Draw{std::to_string(draw.issue), draw.reds, draw.blue}; }

std::string DrawText(const Draw& draw) {
  ssq::Ticket ticket;
  ticket.reds.assign(draw.reds.begin(), draw.reds.end());
  ticket.blues = {draw.blue};
  return ssq::FormatTicket(ticket);
}

TicketCheck CheckTickets(std::string_view text, const Draw& draw) {
  TicketCheck check;
  const ssq::Draw drawn = ToSsqDraw(draw);
  int number = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = TrimBlanks(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty()) continue;
    // The cap is checked only when a further non-blank line comes, so 50 lines followed by blanks
    // give no error. After the error, no later line is read.
    if (check.lines.size() == kMostTicketLines) {
      check.error = "一次最多核对 " + std::to_string(kMostTicketLines) + " 行，请分几次核对。";
      break;
    }
    TicketLine result;
    result.lineNumber = number;
    // Echoed into pages and terminals: whole characters only, and no bytes
    // that are not UTF-8.
    result.text = CleanUtf8(line, kLongestTicketLine);
    // The length is judged on the whole trimmed line. An over-long line is still kept, with its
    // first 300 characters and an error.
    if (CharCount(line) > kLongestTicketLine) {
      result.error = "这一行太长（超过 " + std::to_string(kLongestTicketLine) + " 个字符）";
    } else {
      ssq::TicketParse parse = ssq::ParseTicket(line);
      if (parse.ticket) {
        result.ticket = parse.ticket;
        result.bets = ssq::BetCount(*parse.ticket);
        result.wins = ssq::CountWins(*parse.ticket, drawn);
        // A line that would pass the overall cap of 320 listed bets is left unlisted, but a
        // smaller line after it may still be listed. Its bets are counted in the totals either
        // way.
        if (ssq::KindOf(*parse.ticket) != ssq::TicketKind::Single &&
            result.bets <= static_cast<long long>(ssq::kMostListedBets) &&
            check.listedBets + result.bets <= kMostListedBetsInAll) {
          check.listedBets += result.bets;
          for (ssq::Ticket& bet : ssq::ExpandBets(*parse.ticket, ssq::kMostListedBets)) {
            int redHits = 0;
            // The "> 0" makes each red of the bet count at most once, however often it appears in
            // the draw.
            for (int red : bet.reds) redHits += std::count(draw.reds.begin(), draw.reds.end(), red) > 0;
            const bool blueHit = bet.blues.front() == draw.blue;
            result.listed.push_back({std::move(bet), blueHit, ssq::PrizeTier(redHits, blueHit)});
          }
        }
        check.bets += result.bets;
        check.wins += result.wins;
      } else {
        result.error = parse.error;
      }
    }
    check.lines.push_back(std::move(result));
  }
  return check;
}

}  // namespace qx
