#include "player/ledger_file.h"

#include <algorithm>
#include <charconv>

#include "player/tickets_file.h"
#include "ssq/ticket.h"

namespace {

bool Blank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of the file: digits only, no sign, no blanks, small enough
// that a cost of it cannot overflow.
std::optional<long long> ReadCount(std::string_view text) {
  if (!AllDigits(text) || text.size() > 12) return std::nullopt;
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// One purchase line; the reason in Chinese when it is damaged.
std::optional<Purchase> ReadPurchase(std::string_view line, std::string& problem) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  if (fields.size() < 4 || fields.size() > 5) {
    problem = "应有 4 或 5 个以制表符分隔的字段，实有 " + std::to_string(fields.size()) + " 个";
    return std::nullopt;
  }
  std::optional<Purchase> purchase =
      MakePurchase(fields[0], fields[1], fields.size() == 5 ? fields[4] : std::string_view{}, &problem);
  if (!purchase) return std::nullopt;
  // The bets and cost are written for a reader of the file; a pair that no
  // longer matches the ticket means the line was changed by hand or damaged,
  // and which of the three is right cannot be told.
  const std::optional<long long> bets = ReadCount(fields[2]);
  const std::optional<long long> cost = ReadCount(fields[3]);
  if (bets != purchase->bets) {
    problem = "注数“" + std::string(fields[2]) + "”与号码不符（号码为 " + std::to_string(purchase->bets) + " 注）";
    return std::nullopt;
  }
  if (cost != purchase->costYuan) {
    problem = "金额“" + std::string(fields[3]) + "”与注数不符（应为 " + std::to_string(purchase->costYuan) + " 元）";
    return std::nullopt;
  }
  if (purchase->ticket != fields[1]) {
    // Read as a ticket, but not in the form this program writes: keep the
    // player's spelling rather than rewrite it unasked.
    purchase->ticket = std::string(fields[1]);
  }
  return purchase;
}

}  // namespace

std::optional<Purchase> MakePurchase(std::string_view issue, std::string_view ticketText, std::string_view note,
                                     std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return std::nullopt;
  };
  // Issues are YYYYNNN: the game began in 2003.
  if (issue.size() != 7 || !AllDigits(issue) || issue < "2003001" || issue.substr(4) == "000")
    return fail("期号“" + std::string(issue) + "”不是 7 位期号");
  const ssq::TicketParse parsed = ssq::ParseTicket(ticketText);
  if (!parsed.ticket) return fail(parsed.error);
  Purchase purchase;
  purchase.issue = std::string(issue);
  purchase.ticket = ssq::FormatTicket(*parsed.ticket);
  purchase.bets = ssq::BetCount(*parsed.ticket);
  purchase.costYuan = purchase.bets * ssq::kYuanPerBet;
  purchase.note = OneLineField(note);
  return purchase;
}

LedgerRead ReadLedgerFile(std::string_view content) {
  LedgerRead read;
  int number = 0;
  bool headerSeen = false;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (Blank(line)) continue;
    if (!headerSeen) {
      if (line != kLedgerHeader) {
        read.error = line.starts_with("# qamrotix ledger ")
                         ? "账本文件的版本“" + std::string(line.substr(18)) + "”不是本程序能读的版本 1"
                         : "第 " + std::to_string(number) + " 行不是账本文件的开头“" + std::string(kLedgerHeader) + "”";
        read.lines.clear();
        return read;
      }
      headerSeen = true;
      continue;
    }
    if (line == kLedgerColumns) continue;
    LedgerLine entry;
    entry.lineNumber = number;
    entry.raw = std::string(line);
    if (!line.starts_with('#')) {
      entry.purchase = ReadPurchase(line, entry.problem);
      if (!entry.purchase && entry.problem.empty()) entry.problem = "无法读取";
    }
    read.lines.push_back(std::move(entry));
  }
  return read;
}

std::string LedgerFileText(const std::vector<LedgerLine>& lines) {
  std::string out = std::string(kLedgerHeader) + "\n" + std::string(kLedgerColumns) + "\n";
  for (const LedgerLine& line : lines) {
    if (line.purchase) {
      const Purchase& p = *line.purchase;
      out += OneLineField(p.issue) + '\t' + OneLineField(p.ticket) + '\t' + std::to_string(p.bets) + '\t' +
             std::to_string(p.costYuan);
      if (!p.note.empty()) out += '\t' + OneLineField(p.note);
    } else {
      // As read, tabs and all: a line split at '\n' holds none of those.
      out += line.raw;
    }
    out += '\n';
  }
  return out;
}

std::string DamagedLinesText(const std::vector<LedgerLine>& lines) {
  std::string out;
  for (const LedgerLine& line : lines) {
    if (!line.Damaged()) continue;
    if (!out.empty()) out += "；";
    out += "第 " + std::to_string(line.lineNumber) + " 行：" + line.problem;
  }
  return out;
}
