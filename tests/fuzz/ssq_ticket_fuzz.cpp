// The ticket parser of the game's rules on any line: it gives a ticket or a
// reason, never both; a ticket prints in a form that parses back to it; and
// on small tickets the bet count and the winning bets, counted by
// combinatorics, equal those found by listing every bet.
#include <algorithm>

#include "ssq/prize.h"
#include "ssq/ticket.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Calls visit with the red numbers of every bet: all bankers and (6 - bankers)
// of the other reds.
template <typename Visit>
void EachBet(const ssq::Ticket& ticket, Visit visit) {
  const int need = ssq::kRedsPerBet - int(ticket.bankers.size());
  std::vector<int> chosen = ticket.bankers;
  auto pick = [&](auto&& self, size_t from, int left) -> void {
    if (left == 0) {
      for (int blue : ticket.blues) visit(chosen, blue);
      return;
    }
    for (size_t i = from; i + size_t(left) <= ticket.reds.size(); ++i) {
      chosen.push_back(ticket.reds[i]);
      self(self, i + 1, left - 1);
      chosen.pop_back();
    }
  };
  if (need >= 0) pick(pick, 0, need);
}

// A sound draw made from the input's last bytes.
ssq::Draw DrawFrom(const uint8_t* data, size_t size) {
  ssq::Draw draw;
  std::vector<int> reds;
  for (size_t i = 0; reds.size() < 6 && i < 64; ++i) {
    int red = 1 + int((i < size ? data[size - 1 - i] : i * 7) % 33);
    if (std::find(reds.begin(), reds.end(), red) == reds.end()) reds.push_back(red);
  }
  for (int red = 1; reds.size() < 6; ++red)
    if (std::find(reds.begin(), reds.end(), red) == reds.end()) reds.push_back(red);
  std::sort(reds.begin(), reds.end());
  std::copy(reds.begin(), reds.end(), draw.reds.begin());
  draw.blue = 1 + int((size > 0 ? data[0] : 0) % 16);
  draw.issue = "2026001";
  return draw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const ssq::TicketParse parsed = ssq::ParseTicket(fuzz::BytesOf(data, size));
  FUZZ_CHECK(parsed.ticket.has_value() == parsed.error.empty());
  if (!parsed.ticket) return 0;
  const ssq::Ticket& ticket = *parsed.ticket;

  const std::string printed = ssq::FormatTicket(ticket);
  const ssq::TicketParse again = ssq::ParseTicket(printed);
  FUZZ_CHECK(again.ticket && *again.ticket == ticket);
  FUZZ_CHECK(!ssq::KindName(ssq::KindOf(ticket)).empty());

  const long long bets = ssq::BetCount(ticket);
  FUZZ_CHECK(bets >= 1);
  if (bets > 50000) return 0;  // listing stays quick
  const ssq::Draw draw = DrawFrom(data, size);
  FUZZ_CHECK(ssq::IsSoundDraw(draw));
  long long listed = 0;
  ssq::Wins wins;
  EachBet(ticket, [&](const std::vector<int>& reds, int blue) {
    ++listed;
    int hits = 0;
    for (int red : reds) hits += std::count(draw.reds.begin(), draw.reds.end(), red) > 0;
    ++wins.bets[ssq::PrizeTier(hits, blue == draw.blue)];
  });
  FUZZ_CHECK(listed == bets);
  FUZZ_CHECK(ssq::CountWins(ticket, draw) == wins);
  return 0;
}
