// The player's ledger: the purchases of the ledger file per draw, what they
// won by the game's rules, the money spent and won with running totals, the
// game's own expected return beside it, the words of the win notice's line
// and the CSV export. Floating prizes (一等奖, 二等奖) count only at the
// amounts announced for their draw. No Qt here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/ledger_file.h"
#include "ssq/draw.h"
#include "ssq/prize.h"

// What the server knows of a draw: its numbers and the announced prize of one
// winning bet of 一等奖 and 二等奖 (unknown until announced).
struct AnnouncedDraw {
  std::string issue;  // in full
  std::optional<ssq::Draw> draw;
  std::optional<long long> firstYuan;
  std::optional<long long> secondYuan;

  friend bool operator==(const AnnouncedDraw&, const AnnouncedDraw&) = default;
};

// The path under the site of the prize request for the issues from..to:
// "/soft/<code>/php/jj.php?qs=2026001&jz=2026097".
std::string PrizeRequestPath(std::string_view productCode, std::string_view fromIssue, std::string_view toIssue);
// The most draws one request answers; the client asks again for more.
inline constexpr int kMostPrizeDraws = 200;

// The answer: "2026096*01041622263104*5000000*150000|..." (issue, the reds
// and the blue as two digits each, the prizes of 一等奖 and 二等奖 per bet, an
// empty field while not announced), oldest first; "0" when no draw of the
// range is stored. Records that are not of this shape are left out: the
// answer is outside input. nullopt for "" (the request failed) or an answer
// with no sound record.
std::optional<std::vector<AnnouncedDraw>> ReadPrizeAnswer(std::string_view answer);

struct LedgerRow {
  std::string issue;              // in full
  std::optional<ssq::Draw> draw;  // unset while not drawn (or not known here)
  int purchases = 0;
  long long bets = 0;
  long long costYuan = 0;
  ssq::Wins wins;
  long long prizeYuan = 0;    // every prize whose amount is known
  long long unknownBets = 0;  // winning bets of 一等奖/二等奖 not announced yet
  // Running totals up to and including this row.
  long long spentTotal = 0;
  long long wonTotal = 0;
  long long NetTotal() const { return wonTotal - spentTotal; }
};

struct Ledger {
  std::vector<LedgerRow> rows;  // by issue, oldest first
  long long bets = 0;
  long long spentYuan = 0;  // every purchase, drawn or not
  long long wonYuan = 0;    // the known prizes
  long long unknownBets = 0;
  long long pendingYuan = 0;  // spent on draws not drawn yet
  long long NetYuan() const { return wonYuan - spentYuan; }
};

// draws: the library's draws (issues as listed, "26096" or in full); the
// server's draws fill in what the library lacks and bring the prizes.
Ledger BuildLedger(const std::vector<Purchase>& purchases, std::span<const ssq::Draw> draws,
                   const std::vector<AnnouncedDraw>& announced);

// The prize of one winning bet of tier t in a draw: the fixed prize of tiers
// three to six, the announced amount of one or two, else nullopt.
std::optional<long long> TierPrizeYuan(int tier, const AnnouncedDraw* announced);

// The game's expected return per 元 staked.
struct ExpectedReturn {
  // Tiers three to six, exact: fixedNumerator / fixedDenominator 元 per 元.
  long long fixedNumerator = 0;
  long long fixedDenominator = 0;
  // With 一等奖 and 二等奖 at the amounts announced for the ledger's drawn
  // draws, averaged over those draws; 0 draws when none is announced.
  int announcedDraws = 0;
  double withAnnouncedPerYuan = 0;
  double FixedPerYuan() const { return double(fixedNumerator) / double(fixedDenominator); }
};
ExpectedReturn GameExpectedReturn(const Ledger& ledger, const std::vector<AnnouncedDraw>& announced);

// The lines beside the chart: what the game returns per 元 and what is and is
// not counted in that figure.
std::string ExpectedReturnText(const ExpectedReturn& expected);
// "你的回报：投入 100 元，中奖 15 元，每 1 元得回 0.15 元"
std::string OwnReturnText(const Ledger& ledger);
// The totals line under the table, saying what is left out.
std::string LedgerTotalsText(const Ledger& ledger);
// "中奖注数" cell of a row: "三等奖 1 注，五等奖 2 注", "未中奖", "未开奖".
std::string RowWinsText(const LedgerRow& row);
// "奖金" cell: "3020 元", "3020 元 + 一等奖未公布", "未开奖".
std::string RowPrizeText(const LedgerRow& row);

// The win notice's line for a draw: "本期投入 X 元，中奖 Y 元；累计投入 A 元，
// 累计中奖 B 元" (the totals up to that draw), with the floating prizes not yet
// announced named after it. "" when the ledger holds nothing up to that draw.
std::string LedgerNoticeLine(const Ledger& ledger, std::string_view issue);

// The ledger as CSV: UTF-8 with a byte-order mark, so a spreadsheet on
// Windows reads it as Chinese; "\r\n" line ends; a row per draw and a total.
std::string LedgerCsvText(const Ledger& ledger);

// The one sentence at the foot of the ledger window.
inline constexpr std::string_view kLedgerHonesty =
    "每一注中奖的机会都相同，记录和任何工具都不能提高它；这个游戏的期望返还低于投注额，长期购买的预期结果是亏损。";

// Issues a purchase may be recorded for, the default first: the draw after
// the latest listed one (and the first of the next year, which follows the
// last draw of a year), then the listed draws newest first, for old tickets.
std::vector<std::string> PurchaseIssueChoices(std::span<const ssq::Draw> draws);
