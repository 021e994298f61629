// The player's ledger file (qamrotix-ledger.txt beside the tickets file):
// what was bought for which draw. UTF-8 text, version 1:
//
//   # qamrotix ledger 1
//   # 期号<TAB>号码<TAB>注数<TAB>金额（元）<TAB>备注
//   2026097<TAB>01 02 03 04 05 06 07+08<TAB>7<TAB>14<TAB>周二复式
//
// The first line names the format and its version; further lines starting
// with "#" are remarks. Each other line is one purchase: the issue in full
// (seven digits), the ticket in one of the forms of the ticket check, its bets
// and cost by the game's rules (2 元 a bet), and an optional note. A line the
// program cannot read, or whose bets or cost do not match its ticket, is
// reported with its line number and written back as it was. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kLedgerHeader = "# qamrotix ledger 1";
// The remark the program writes under the header; read, it is left out.
inline constexpr std::string_view kLedgerColumns = "# 期号\t号码\t注数\t金额（元）\t备注";

struct Purchase {
  std::string issue;   // "2026097"
  std::string ticket;  // as ssq::FormatTicket writes it
  long long bets = 0;
  long long costYuan = 0;
  std::string note;

  friend bool operator==(const Purchase&, const Purchase&) = default;
};

// A purchase of ticket text for issue with its bets and cost by the rules;
// nullopt and the reason when the text is no ticket or the issue no issue.
std::optional<Purchase> MakePurchase(std::string_view issue, std::string_view ticketText, std::string_view note,
                                     std::string* error = nullptr);

// One line of the file as read: a purchase, a remark, or a damaged line kept
// byte for byte.
struct LedgerLine {
  int lineNumber = 0;  // from 1, in the file as read; 0 for a line added since
  std::optional<Purchase> purchase;
  std::string raw;      // the line as it was, for remarks and damaged lines
  std::string problem;  // why a damaged line was not read; "" otherwise

  bool Damaged() const { return !problem.empty(); }
};

struct LedgerRead {
  std::vector<LedgerLine> lines;  // blank lines and the header left out
  // Set when the whole file is not a ledger of this version: it must not be
  // written over (a newer program's file, or another file of that name).
  std::string error;
};

// "\r\n" and a UTF-8 byte-order mark are accepted; "" is an empty ledger.
LedgerRead ReadLedgerFile(std::string_view content);

// The header, the column remark and every line: purchases in their written
// form, remarks and damaged lines as they were read. Tabs and line breaks
// inside a note become blanks.
std::string LedgerFileText(const std::vector<LedgerLine>& lines);

// "第 3 行：注数与号码不符（号码为 7 注）" for each damaged line, joined by "；".
std::string DamagedLinesText(const std::vector<LedgerLine>& lines);
