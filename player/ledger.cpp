/*
 * Turns the prize server's answer and the ledger file's purchases into a per-draw ledger, and into
 * the texts and CSV shown or saved from it. ReadPrizeAnswer yields AnnouncedDraw records.
 * BuildLedger merges these with the library's draws, scores each purchase with the ticket rules,
 * and prices the wins through TierPrizeYuan, keeping running totals in issue order.
 * GameExpectedReturn, the text builders and LedgerCsvText only read a finished Ledger, and
 * LedgerNoticeLine relies on its rows being sorted by full issue.
 */
#include "player/ledger.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "player/ticket_check.h"
#include "player/win_notice.h"
#include "ssq/ticket.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every separator ends a piece, so a trailing separator yields a trailing empty piece and ""
// yields one empty piece: "a*b*" gives "a", "b", "".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// An amount of the answer: digits, or "" while not announced; false otherwise.
bool ReadAmount(std::string_view text, std::optional<long long>& amount) {
  // An empty field leaves amount untouched, so it stays unset when the caller's optional starts
  // unset.
  if (text.empty()) return true;
  // Below 10^13: no prize comes near it, and a total of many cannot overflow.
  if (!AllDigits(text) || text.size() > 13) return false;
  long long value = 0;
  // The text is non-empty, all digits and at most 13 long, so it always fits in long long.
  std::from_chars(text.data(), text.data() + text.size(), value);
  amount = value;
  return true;
}

// "01041622263104" -> the draw; false unless a sound draw.
bool ReadDigits(std::string_view digits, ssq::Draw& draw) {
  if (digits.size() != 14 || !AllDigits(digits)) return false;
  // Each number is two digits and at(i) reads the pair starting at 2i, so "01041622263104" gives
  // reds 1, 4, 16, 22, 26, 31 and blue at(6) = 4.
  auto at = [digits](int i) { return (digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0'); };
  for (int i = 0; i < ssq::kRedsPerBet; ++i) draw.reds[i] = at(i);
  std::sort(draw.reds.begin(), draw.reds.end());
  draw.blue = at(6);
  return ssq::IsSoundDraw(draw);
}

// The draw is built into a ticket of its six reds and one blue, so the CSV shows it in the same
// form as a ticket line.
std::string DrawNumbers(const ssq::Draw& draw) {
  ssq::Ticket ticket;
  ticket.reds.assign(draw.reds.begin(), draw.reds.end());
  ticket.blues = {draw.blue};
  return ssq::FormatTicket(ticket);
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  // For example, Fixed(0.1875, 4) gives "0.1875" and Fixed(0.15, 4) gives "0.1500".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string CsvField(std::string_view text) {
  // A field containing a comma, quote, CR or LF is wrapped in quotes with each quote doubled, so
  // a"b,c becomes "a""b,c"; any other field passes through unchanged.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string PrizeRequestPath(std::string_view productCode, std::string_view fromIssue, std::string_view toIssue) {
  return "/soft/" + std::string(productCode) + "/php/jj.php?qs=" + std::string(fromIssue) +
         "&jz=" + std::string(toIssue);
}

std::optional<std::vector<AnnouncedDraw>> ReadPrizeAnswer(std::string_view answer) {
  std::vector<AnnouncedDraw> draws;
  // "0" means no draw of the range is stored; it returns an empty list, which counts as success,
  // unlike nullopt.
  if (answer == "0") return draws;
  // A record is skipped, not failed, when it lacks exactly four fields, its issue is not seven
  // digits, its numbers are not a sound draw, or an amount is neither digits nor empty. An empty
  // numbers field keeps the issue with no draw.
  for (std::string_view record : Split(answer, '|')) {
    const std::vector<std::string_view> fields = Split(record, '*');
    if (fields.size() != 4 || fields[0].size() != 7 || !AllDigits(fields[0])) continue;
    AnnouncedDraw announced;
    announced.issue = std::string(fields[0]);
    if (!fields[1].empty()) {
      ssq::Draw draw;
      draw.issue = announced.issue;
      if (!ReadDigits(fields[1], draw)) continue;
      announced.draw = draw;
    }
    if (!ReadAmount(fields[2], announced.firstYuan) || !ReadAmount(fields[3], announced.secondYuan)) continue;
    draws.push_back(std::move(announced));
  }
  // Also reached for "": Split gives one empty record, which has one field and is skipped, so a
  // failed request returns nullopt.
  if (draws.empty()) return std::nullopt;
  return draws;
}

std::optional<long long> TierPrizeYuan(int tier, const AnnouncedDraw* announced) {
  // Tiers three to six come from the fixed table. Tiers one and two take the announced amount,
  // which stays nullopt until it is announced, and is also nullopt when the draw is missing from
  // the server's answer.
  if (tier < 1 || tier > 6) return std::nullopt;
  if (auto fixed = ssq::FixedPrizeYuan(tier)) return fixed;
  if (announced == nullptr) return std::nullopt;
  return tier == 1 ? announced->firstYuan : announced->secondYuan;
}

Ledger BuildLedger(const std::vector<Purchase>& purchases, std::span<const ssq::Draw> draws,
                   const std::vector<AnnouncedDraw>& announced) {
  // If announced holds duplicate issues, the later record wins here, because each assignment
  // overwrites the earlier one.
  std::map<std::string, const AnnouncedDraw*> byIssue;
  for (const AnnouncedDraw& a : announced) byIssue[a.issue] = &a;
  std::map<std::string, ssq::Draw> drawn;
  for (const AnnouncedDraw& a : announced)
    if (a.draw) drawn[a.issue] = *a.draw;
  // The library's own draws are what the other tools show; they win.
  for (const ssq::Draw& draw : draws) {
    ssq::Draw full = draw;
    // Library issues may be short ("26096"); keying by FullIssue lets them match the full issues
    // of purchases and of the server.
    full.issue = FullIssue(draw.issue);
    drawn[full.issue] = full;
  }

  // std::map keeps rows sorted by issue text; full issues are seven digits, so this is draw order,
  // and the running totals below follow it.
  std::map<std::string, LedgerRow> rows;
  for (const Purchase& purchase : purchases) {
    const ssq::TicketParse parsed = ssq::ParseTicket(purchase.ticket);
    if (!parsed.ticket) continue;  // the file's reader lets no such line through
    LedgerRow& row = rows[purchase.issue];
    row.issue = purchase.issue;
    ++row.purchases;
    row.bets += purchase.bets;
    row.costYuan += purchase.costYuan;
    // A purchase whose draw is unknown leaves row.draw unset, and the row then counts as pending
    // below.
    if (auto it = drawn.find(purchase.issue); it != drawn.end()) {
      row.draw = it->second;
      row.wins += ssq::CountWins(*parsed.ticket, it->second);
    }
  }

  Ledger ledger;
  for (auto& [issue, row] : rows) {
    const auto it = byIssue.find(issue);
    const AnnouncedDraw* prizes = it == byIssue.end() ? nullptr : it->second;
    // Undrawn rows skip pricing, so nothing of theirs lands in prizeYuan or unknownBets. A drawn
    // row with one 三等奖 bet and one unannounced 一等奖 bet gets the fixed 三等奖 amount plus unknownBets
    // 1.
    for (int tier = 1; tier <= 6 && row.draw; ++tier) {
      if (const auto prize = TierPrizeYuan(tier, prizes))
        row.prizeYuan += *prize * row.wins.bets[tier];
      else
        row.unknownBets += row.wins.bets[tier];
    }
    ledger.bets += row.bets;
    ledger.spentYuan += row.costYuan;
    ledger.wonYuan += row.prizeYuan;
    ledger.unknownBets += row.unknownBets;
    if (!row.draw) ledger.pendingYuan += row.costYuan;
    // Totals are copied after this row is added, so each row's totals include itself and the last
    // row's totals equal the ledger's.
    row.spentTotal = ledger.spentYuan;
    row.wonTotal = ledger.wonYuan;
    ledger.rows.push_back(std::move(row));
  }
  return ledger;
}

ExpectedReturn GameExpectedReturn(const Ledger& ledger, const std::vector<AnnouncedDraw>& announced) {
  ExpectedReturn expected;
  // Per 元: a bet costs kYuanPerBet.
  expected.fixedNumerator = ssq::FixedPrizeOutcomeYuan();
  // Numerator over denominator is the fixed-tier return per 元: the fixed prizes summed over all
  // draw outcomes, divided by the number of outcomes times the price of one bet.
  expected.fixedDenominator = ssq::kDrawOutcomes * ssq::kYuanPerBet;
  double sum = 0;
  for (const LedgerRow& row : ledger.rows) {
    if (!row.draw) continue;
    // The first announced record with the row's issue is used. Rows lacking either floating prize
    // are left out of the average rather than counted at zero.
    const auto it = std::find_if(announced.begin(), announced.end(), [&row](const AnnouncedDraw& a) {
      return a.issue == row.issue;
    });
    if (it == announced.end() || !it->firstYuan || !it->secondYuan) continue;
    const long long outcomeYuan =
        expected.fixedNumerator + *it->firstYuan * ssq::TierOutcomes(1) + *it->secondYuan * ssq::TierOutcomes(2);
    // Each draw's return per 元 adds the floating tiers' prizes, times their outcome counts, to the
    // fixed part. Draws are averaged with equal weight, whatever was staked on each.
    sum += double(outcomeYuan) / double(expected.fixedDenominator);
    ++expected.announcedDraws;
  }
  if (expected.announcedDraws > 0) expected.withAnnouncedPerYuan = sum / expected.announcedDraws;
  return expected;
}

std::string ExpectedReturnText(const ExpectedReturn& expected) {
  std::string out = "游戏的期望返还：每投入 1 元，三至六等奖（固定奖金）平均返还 " + Fixed(expected.FixedPerYuan(), 4) +
                    " 元（按规则精确计算：" + std::to_string(expected.fixedNumerator) + "/" +
                    std::to_string(expected.fixedDenominator) + "）";
  if (expected.announcedDraws > 0)
    out += "；加上你所购各期已公布的一、二等奖单注奖金（" + std::to_string(expected.announcedDraws) + " 期平均），为 " +
           Fixed(expected.withAnnouncedPerYuan, 4) + " 元";
  else
    out += "；你所购各期的一、二等奖单注奖金尚未公布，未计入";
  out += "。不含：奖金未公布的期的一、二等奖、派奖活动，也未扣除个人所得税。";
  return out;
}

std::string OwnReturnText(const Ledger& ledger) {
  // Stakes on undrawn draws are taken out. For example, spent 100, pending 20 and won 15 give
  // drawnSpent 80 and "0.1875"; with drawnSpent 0, the ratio is omitted rather than dividing by
  // zero.
  const long long drawnSpent = ledger.spentYuan - ledger.pendingYuan;
  std::string out =
      "你的回报：已开奖各期投入 " + std::to_string(drawnSpent) + " 元，中奖 " + std::to_string(ledger.wonYuan) + " 元";
  if (drawnSpent > 0) out += "，每 1 元得回 " + Fixed(double(ledger.wonYuan) / double(drawnSpent), 4) + " 元";
  if (ledger.unknownBets > 0) out += "（另有一、二等奖奖金未公布，未计入）";
  return out + "。";
}

std::string LedgerTotalsText(const Ledger& ledger) {
  std::string out = "合计 " + std::to_string(ledger.rows.size()) + " 期，" + std::to_string(ledger.bets) +
                    " 注，投入 " + std::to_string(ledger.spentYuan) + " 元，中奖 " + std::to_string(ledger.wonYuan) +
                    " 元，盈亏 " + std::to_string(ledger.NetYuan()) + " 元";
  if (ledger.pendingYuan > 0) out += "；其中 " + std::to_string(ledger.pendingYuan) + " 元所购的期还未开奖";
  if (ledger.unknownBets > 0)
    out += "；另有 " + std::to_string(ledger.unknownBets) + " 注一等奖或二等奖的奖金浮动、尚未公布，未计入中奖金额";
  return out + "。";
}

std::string RowWinsText(const LedgerRow& row) { return row.draw ? WinsText(row.wins) : std::string("未开奖"); }

// Four cases: not drawn, all prizes known, only unannounced winners, and known prizes plus
// unannounced ones.
std::string RowPrizeText(const LedgerRow& row) {
  if (!row.draw) return "未开奖";
  if (row.unknownBets == 0) return std::to_string(row.prizeYuan) + " 元";
  if (row.prizeYuan == 0) return "浮动/未公布";
  return std::to_string(row.prizeYuan) + " 元 + 浮动/未公布";
}

std::string LedgerNoticeLine(const Ledger& ledger, std::string_view issue) {
  const LedgerRow* last = nullptr;
  const LedgerRow* current = nullptr;
  for (const LedgerRow& row : ledger.rows) {
    if (row.issue > issue) break;  // full issues: text order is number order
    last = &row;
    if (row.issue == issue) current = &row;
  }
  if (last == nullptr) return "";
  // With rows 2026095 and 2026097 and issue 2026096, current stays null, so this draw shows 0 and
  // 0 while the totals come from 2026095.
  std::string out = "本期投入 " + std::to_string(current ? current->costYuan : 0) + " 元，中奖 " +
                    std::to_string(current ? current->prizeYuan : 0) + " 元；累计投入 " +
                    std::to_string(last->spentTotal) + " 元，累计中奖 " + std::to_string(last->wonTotal) + " 元";
  if (current && current->unknownBets > 0) out += "（本期一、二等奖奖金未公布，未计入）";
  return out;
}

std::string LedgerCsvText(const Ledger& ledger) {
  std::string out = "\xEF\xBB\xBF";
  out += "期号,开奖号码,注数,投入（元）";
  // The header has 15 columns: issue, numbers, bets and cost, six tier counts, then prize,
  // unannounced bets and the three running totals.
  for (int tier = 1; tier <= 6; ++tier) out += "," + std::string(ssq::TierName(tier)) + "（注）";
  out += ",奖金（元）,奖金未公布的注数,累计投入（元）,累计中奖（元）,累计盈亏（元）\r\n";
  for (const LedgerRow& row : ledger.rows) {
    out += row.issue + "," + (row.draw ? DrawNumbers(*row.draw) : std::string("未开奖")) + "," +
           std::to_string(row.bets) + "," + std::to_string(row.costYuan);
    // Undrawn rows leave the tier and prize cells empty rather than writing 0, while their
    // unannounced count still prints as 0.
    for (int tier = 1; tier <= 6; ++tier) out += "," + (row.draw ? std::to_string(row.wins.bets[tier]) : "");
    out += "," + (row.draw ? std::to_string(row.prizeYuan) : std::string()) + "," + std::to_string(row.unknownBets) +
           "," + std::to_string(row.spentTotal) + "," + std::to_string(row.wonTotal) + "," +
           std::to_string(row.NetTotal()) + "\r\n";
  }
  // The total line keeps the same 15 columns. The numbers cell and the six tier cells stay empty,
  // and both the amount columns and the running-total columns carry the ledger totals.
  out += "合计,," + std::to_string(ledger.bets) + "," + std::to_string(ledger.spentYuan) + ",,,,,,," +
         std::to_string(ledger.wonYuan) + "," + std::to_string(ledger.unknownBets) + "," +
         std::to_string(ledger.spentYuan) + "," + std::to_string(ledger.wonYuan) + "," +
         std::to_string(ledger.NetYuan()) + "\r\n";
  out += CsvField("说明：" + LedgerTotalsText(ledger)) + "\r\n";
  return out;
}

std::vector<std::string> PurchaseIssueChoices(std::span<const ssq::Draw> draws) {
  std::vector<std::string> choices;
  if (draws.empty()) return choices;
  const std::string latest = FullIssue(draws.back().issue);
  if (latest.size() == 7 && AllDigits(latest)) {
    const int year = std::stoi(latest.substr(0, 4));
    const int number = std::stoi(latest.substr(4));
    char buffer[16];
    // Issue 2026097 gives only 2026098, while 2026153 gives 2026154 and then 2027001. A number of
    // 999 gets no successor.
    if (number < 999) {
      std::snprintf(buffer, sizeof buffer, "%04d%03d", year, number + 1);
      choices.push_back(buffer);
    }
    // A year holds 150 to 160 draws; which was its last is known only when
    // the next year's first comes.
    if (number >= 150) {
      std::snprintf(buffer, sizeof buffer, "%04d001", year + 1);
      choices.push_back(buffer);
    }
  }
  // Then every listed draw follows, newest first, since draws.back() is the latest.
  for (size_t i = draws.size(); i-- > 0;) choices.push_back(FullIssue(draws[i].issue));
  return choices;
}
