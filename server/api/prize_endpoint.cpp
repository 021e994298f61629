// The client's ledger asks for the draws of a range of issues and the prize
// of one winning bet of 一等奖 and 二等奖 announced for each, as the feed
// stored them: ".../php/jj.php?qs=2026001&jz=2026097".
#include <algorithm>

#include "server/api/client_endpoints.h"

namespace qx {

namespace {

// The most draws one answer holds; the client asks again after the last.
constexpr size_t kMostPrizeDraws = 200;

std::optional<int> IssueOf(const std::optional<std::string>& text) {
  if (!text || text->size() != 7 ||
      !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(*text);
}

std::string Amount(const DrawPrizes* prizes, int tier) {
  if (!prizes) return "";
  for (const PrizeGrade& grade : prizes->grades)
    if (grade.type == tier && grade.yuanPerBet) return std::to_string(*grade.yuanPerBet);
  return "";
}

}  // namespace

// "2026096*01041622263104*5000000*150000|..." oldest first, an amount empty
// while not announced; "0" when the range holds no stored draw; "" for a
// malformed query.
HttpResponse ClientEndpoints::Prizes(const Call& call) {
  const std::optional<int> from = IssueOf(QueryValue(call.query, "qs"));
  const std::optional<int> to = IssueOf(QueryValue(call.query, "jz"));
  if (!from || !to || *from > *to) return PlainText("");
  const auto draws = draws_.SoundDraws();
  auto first = std::lower_bound(draws->begin(), draws->end(), *from, [](const Draw& draw, int issue) {
    return draw.issue < issue;
  });
  std::vector<const Draw*> chosen;
  for (auto it = first; it != draws->end() && it->issue <= *to && chosen.size() < kMostPrizeDraws; ++it)
    chosen.push_back(&*it);
  if (chosen.empty()) return PlainText("0");
  const std::vector<DrawPrizes> prizes = store_.LoadPrizes(chosen.front()->issue, chosen.back()->issue);
  std::string out;
  for (const Draw* draw : chosen) {
    const auto found =
        std::find_if(prizes.begin(), prizes.end(), [draw](const DrawPrizes& p) { return p.issue == draw->issue; });
    const DrawPrizes* known = found == prizes.end() ? nullptr : &*found;
    if (!out.empty()) out += '|';
    out += std::to_string(draw->issue) + '*' + DigitsOf(*draw) + '*' + Amount(known, 1) + '*' + Amount(known, 2);
  }
  return PlainText(std::move(out));
}

}  // namespace qx
