// The ticket check: a form for bets and an issue, and the answer.
#include <algorithm>

#include "server/site/layout.h"
#include "server/site/site_pages.h"

namespace qx::site {

namespace {

Html FormSection(const TicketPageFacts& facts) {
  // With no issue typed, the field shows the latest issue, so the default draw is visible; a
  // latestIssue of 0 (no draws) leaves the field empty.
  const std::string issue =
      facts.issueText.empty() && facts.latestIssue ? std::to_string(facts.latestIssue) : facts.issueText;
  Html out =
      "<section><h2>核对彩票</h2><form method=\"post\" action=\"/kj/\">"
      "<p><label for=\"t\">号码（每行一注或一张复式、胆拖票）：</label><br>"
      "<textarea id=\"t\" name=\"t\" rows=\"5\" spellcheck=\"false\" "
      "placeholder=\"01 02 03 04 05 06+07\">"_html +
      Html(facts.ticketsText) +
      "</textarea></p><p><label for=\"issue\">期号：</label>"
      "<input id=\"issue\" name=\"issue\" inputmode=\"numeric\" size=\"9\" value=\""_html +
      Html(issue) + "\"> <button type=\"submit\">核对</button></p></form>"_html;
  out += "<p>可以输入的格式：</p><ul>"_html;
  std::string_view forms = ssq::AcceptedTicketForms();
  // The accepted forms come one per line, and each line becomes a list item; clamping end to the
  // size keeps the last line even without a final newline.
  for (size_t start = 0; start < forms.size();) {
    size_t end = std::min(forms.find('\n', start), forms.size());
    out += "<li>"_html + Html(forms.substr(start, end - start)) + "</li>"_html;
    start = end + 1;
  }
  return out +
         "</ul><p class=\"muted\">期号默认为最新一期。一、二等奖奖金随奖池浮动：已公布的按开奖公告计，"
         "未公布的只列出注数。</p></section>"_html;
}

Html DrawLine(const Draw& draw) {
  Html out = "<p>第 "_html + Number(draw.issue) + " 期（"_html + Html(draw.date) + "）开奖号码："_html;
  for (int red : draw.reds) out += RedBall(red);
  return out + BlueBall(draw.blue) + "</p>"_html;
}

// Lists each tier that has bets, in tier order, joined by a full-width comma: bets[3]=1 and
// bets[6]=2 give tier 3 first, then tier 6. No bets at all reads 未中奖.
std::string WinsText(const ssq::Wins& wins) {
  std::string out;
  for (int tier = 1; tier <= 6; ++tier)
    if (wins.bets[tier] > 0)
      out +=
          (out.empty() ? "" : "，") + std::string(ssq::TierName(tier)) + " " + std::to_string(wins.bets[tier]) + " 注";
  return out.empty() ? "未中奖" : out;
}

// The bets a 复式 or 胆拖 line expands to, the drawn numbers filled, under
// the line's row; a line of too many bets says so.
Html BetsRow(const TicketLine& line, const Draw& draw) {
  // A single bet is its own expansion, so it gets no extra row.
  if (ssq::KindOf(*line.ticket) == ssq::TicketKind::Single) return {};
  Html out = "<tr><td></td><td colspan=\"5\" style=\"text-align:left\">"_html;
  // An empty list has two causes. Either this line alone exceeds kMostListedBets, or the check as
  // a whole reached kMostListedBetsInAll on earlier lines; comparing the line's bets with
  // kMostListedBets chooses the note.
  if (line.listed.empty() && line.bets > static_cast<long long>(ssq::kMostListedBets))
    return out + "<span class=\"muted\">共 "_html + Number(line.bets) + " 注，超过 "_html +
           Number(static_cast<long long>(ssq::kMostListedBets)) +
           " 注不逐一列出；中奖注数按组合算出。</span></td></tr>"_html;
  if (line.listed.empty())
    return out + "<span class=\"muted\">共 "_html + Number(line.bets) + " 注；本次核对已列出 "_html +
           Number(kMostListedBetsInAll) + " 注，其余不逐一列出；中奖注数按组合算出。</span></td></tr>"_html;
  // A short list is shown at once; a longer one opens on a tap.
  out += (line.listed.size() <= 16 ? "<details open>"_html : "<details>"_html) + "<summary>展开为 "_html +
         Number(static_cast<long long>(line.listed.size())) + " 注</summary><ol class=\"bets\">"_html;
  for (const ListedBet& bet : line.listed) {
    out += "<li><span class=\"balls\">"_html;
    // Each red is marked when it is among the drawn reds; the bet's first blue carries the bet's
    // own blue-hit flag.
    for (int red : bet.bet.reds)
      out += RedBall(red, std::find(draw.reds.begin(), draw.reds.end(), red) != draw.reds.end());
    out += BlueBall(bet.bet.blues.front(), bet.blueHit) + "</span> "_html +
           (bet.tier ? Html(ssq::TierName(bet.tier)) : Html("<span class=\"muted\">未中奖</span>"_html)) + "</li>"_html;
  }
  return out + "</ol></details></td></tr>"_html;
}

Html LinesTable(const TicketCheck& check, const Draw& draw) {
  Html out =
      "<div class=\"scroll\"><table class=\"figures\"><tr><th>行</th><th>号码</th><th>类型</th>"
      "<th>注数</th><th>金额(元)</th><th>中奖</th></tr>"_html;
  for (const TicketLine& line : check.lines) {
    out += "<tr><td>"_html + Number(line.lineNumber) + "</td>"_html;
    // A line without a ticket did not parse. It fills the remaining five columns with its text and
    // error, and it gets no bets row.
    if (!line.ticket) {
      out += "<td colspan=\"5\" class=\"error\">第 "_html + Number(line.lineNumber) + " 行“"_html + Html(line.text) +
             "”："_html + Html(line.error) + "</td></tr>"_html;
      continue;
    }
    // The cost column is bets times kYuanPerBet, taken from the line's own bet count.
    out += "<td style=\"text-align:left\">"_html + Html(ssq::FormatTicket(*line.ticket)) + "</td><td>"_html +
           Html(ssq::KindName(ssq::KindOf(*line.ticket))) + "</td><td>"_html + Number(line.bets) + "</td><td>"_html +
           Number(line.bets * ssq::kYuanPerBet) + "</td><td>"_html + Html(WinsText(line.wins)) + "</td></tr>"_html +
           BetsRow(line, draw);
  }
  return out + "</table></div>"_html;
}

Html TiersTable(const ssq::Wins& wins, const DrawPrizes* prizes) {
  Html out =
      "<div class=\"scroll\"><table class=\"figures\"><tr><th>奖级</th><th>中奖注数</th>"
      "<th>单注奖金(元)</th><th>合计(元)</th></tr>"_html;
  for (int tier = 1; tier <= 6; ++tier) {
    // Where TierPrizeYuan yields no amount, both the unit and total cells read 浮动 instead of a
    // number.
    auto prize = TierPrizeYuan(tier, prizes);
    out += "<tr><td>"_html + Html(ssq::TierName(tier)) + "</td><td>"_html + Number(wins.bets[tier]) + "</td><td>"_html +
           (prize ? Number(*prize) : Html("浮动"_html)) + "</td><td>"_html +
           (prize ? Number(*prize * wins.bets[tier]) : Html("浮动"_html)) + "</td></tr>"_html;
  }
  return out + "</table></div>"_html;
}

Html AnswerSection(const TicketPageFacts& facts) {
  if (!facts.error.empty())
    return "<section><h2>结果</h2><p class=\"error\">"_html + Html(facts.error) + "</p></section>"_html;
  // Nothing is shown until a check was made against a draw, as with the empty form.
  if (!facts.check || !facts.draw) return {};
  const TicketCheck& check = *facts.check;
  Html out = "<section><h2>结果</h2>"_html + DrawLine(*facts.draw);
  if (!check.error.empty()) out += "<p class=\"error\">"_html + Html(check.error) + "</p>"_html;
  // The text held no bets to check, so the tables are skipped.
  if (check.lines.empty()) return out + "<p>请输入要核对的号码。</p></section>"_html;
  out += LinesTable(check, *facts.draw);
  const DrawPrizes* prizes = facts.prizes ? &*facts.prizes : nullptr;
  const PrizeSum sum = PrizeOfWins(check.wins, prizes);
  // The fixed-prize total leaves out top tiers. A differing sum therefore means an announced
  // top-tier amount was added, and the label changes from 固定奖金 to 奖金.
  const bool announced = sum.yuan != check.wins.FixedPrizeYuan();  // a top tier's amount counted
  out += "<p>合计 "_html + Number(check.bets) + " 注，"_html + Number(check.CostYuan()) + " 元；中奖 "_html +
         Number(check.wins.WinningBets()) + " 注，"_html + (announced ? "奖金 "_html : "固定奖金 "_html) +
         Number(sum.yuan) + " 元"_html;
  // Top-tier bets whose amount is not known are counted in floatingBets, not in the sum, so they
  // get this note.
  if (sum.floatingBets > 0) out += "，另有一、二等奖（奖金浮动，以官方公告为准）"_html;
  out += "。</p>"_html + TiersTable(check.wins, prizes);
  return out + "</section>"_html;
}

}  // namespace

Html TicketPage(const TicketPageFacts& facts) {
  // The answer section comes before the form, so a result appears first and the refilled form sits
  // below it.
  return Layout({"开奖查询", "/kj/", "输入单式、复式或胆拖号码，核对任一期双色球的中奖注数和固定奖金"},
                AnswerSection(facts) + FormSection(facts));
}

}  // namespace qx::site
