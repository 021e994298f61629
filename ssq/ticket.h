// Tickets of the double colour ball: a single bet, a 复式 (several reds and/or
// blues) and a 胆拖 (bankers every bet holds, draggers that fill the rest),
// their text form, parsing with Chinese error messages, and the bet count.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ssq {

enum class TicketKind { Single, Multiple, Banker };  // 单式, 复式, 胆拖

struct Ticket {
  std::vector<int> bankers;  // 胆码, ascending; empty unless a 胆拖 ticket
  std::vector<int> reds;     // ascending; the 拖码 of a 胆拖 ticket
  std::vector<int> blues;    // ascending

  friend bool operator==(const Ticket&, const Ticket&) = default;
};

inline constexpr int kYuanPerBet = 2;
inline constexpr int kMaxMultipleReds = 20;  // a 复式 holds 6..20 reds
inline constexpr int kMaxBankers = 5;        // a 胆拖 holds 1..5 bankers

// The accepted forms, for pages and windows to show the player (UTF-8, one
// form per line). ParseTicket accepts exactly these.
std::string_view AcceptedTicketForms();

struct TicketParse {
  std::optional<Ticket> ticket;
  std::string error;  // what is wrong, in Chinese, when ticket is empty
};

// Parses one ticket line. Never throws; any input gives a ticket or an error.
TicketParse ParseTicket(std::string_view text);

// "01 02 03 04 05 06+07", "胆 01 02 拖 03 04 05 06 07+08 09": the form
// ParseTicket reads back to the same ticket.
std::string FormatTicket(const Ticket& ticket);

TicketKind KindOf(const Ticket& ticket);
std::string_view KindName(TicketKind kind);  // "单式", "复式", "胆拖"

// The number of bets of a parsed ticket: C(R,6)·B for a 复式, C(T,6−D)·B
// for a 胆拖 with D bankers and T draggers.
long long BetCount(const Ticket& ticket);
long long Binomial(int n, int k);  // 0 when k < 0 or k > n

// The single bets of a ticket, reds ascending, in a fixed order (red
// combinations in lexicographic order, each with every blue), at most `most`
// of them: a page or window lists small tickets bet by bet and only counts
// large ones.
std::vector<Ticket> ExpandBets(const Ticket& ticket, size_t most);
// How many bets the site and the client list one by one; a larger ticket is
// only counted (a 20-red, 16-blue ticket is 620,160 bets).
inline constexpr size_t kMostListedBets = 64;

}  // namespace ssq
