// The ticket check: a form for bets and an issue, and the answer.
#include <algorithm>

#include "server/site/layout.h"
#include "server/site/site_pages.h"

namespace qx::site {

namespace {

std::string FormSection(const TicketPageFacts& facts) {
  std::string out = "<section><h2>核对彩票</h2><form method=\"post\" action=\"/kj/\">"
                    "<p><label for=\"t\">号码（每行一注或一张复式、胆拖票）：</label><br>"
                    "<textarea id=\"t\" name=\"t\" rows=\"5\" spellcheck=\"false\" "
                    "placeholder=\"01 02 03 04 05 06+07\">" +
                    Esc(facts.ticketsText) + "</textarea></p><p><label for=\"issue\">期号：</label>"
                    "<input id=\"issue\" name=\"issue\" inputmode=\"numeric\" size=\"9\" value=\"" +
                    Esc(facts.issueText.empty() && facts.latestIssue ? std::to_string(facts.latestIssue)
                                                                      : facts.issueText) +
                    "\"> <button type=\"submit\">核对</button></p></form>";
  out += "<p>可以输入的格式：</p><ul>";
  std::string_view forms = ssq::AcceptedTicketForms();
  for (size_t start = 0; start < forms.size();) {
    size_t end = std::min(forms.find('\n', start), forms.size());
    out += "<li>" + Esc(forms.substr(start, end - start)) + "</li>";
    start = end + 1;
  }
  return out + "</ul><p class=\"muted\">期号默认为最新一期。一、二等奖奖金随奖池浮动：已公布的按开奖公告计，"
               "未公布的只列出注数。</p></section>";
}

std::string DrawLine(const Draw& draw) {
  std::string out = "<p>第 " + std::to_string(draw.issue) + " 期（" + Esc(draw.date) + "）开奖号码：";
  for (int red : draw.reds) out += RedBall(red);
  return out + BlueBall(draw.blue) + "</p>";
}

std::string WinsText(const ssq::Wins& wins) {
  std::string out;
  for (int tier = 1; tier <= 6; ++tier)
    if (wins.bets[tier] > 0)
      out += (out.empty() ? "" : "，") + std::string(ssq::TierName(tier)) + " " + std::to_string(wins.bets[tier]) + " 注";
  return out.empty() ? "未中奖" : out;
}

// The bets a 复式 or 胆拖 line expands to, the drawn numbers filled, under
// the line's row; a line of too many bets says so.
std::string BetsRow(const TicketLine& line, const Draw& draw) {
  if (ssq::KindOf(*line.ticket) == ssq::TicketKind::Single) return "";
  std::string out = "<tr><td></td><td colspan=\"5\" style=\"text-align:left\">";
  if (line.listed.empty() && line.bets > static_cast<long long>(ssq::kMostListedBets))
    return out + "<span class=\"muted\">共 " + std::to_string(line.bets) + " 注，超过 " +
           std::to_string(ssq::kMostListedBets) + " 注不逐一列出；中奖注数按组合算出。</span></td></tr>";
  if (line.listed.empty())
    return out + "<span class=\"muted\">共 " + std::to_string(line.bets) + " 注；本次核对已列出 " +
           std::to_string(kMostListedBetsInAll) + " 注，其余不逐一列出；中奖注数按组合算出。</span></td></tr>";
  // A short list is shown at once; a longer one opens on a tap.
  out += std::string(line.listed.size() <= 16 ? "<details open>" : "<details>") + "<summary>展开为 " + std::to_string(line.listed.size()) + " 注</summary><ol class=\"bets\">";
  for (const ListedBet& bet : line.listed) {
    out += "<li><span class=\"balls\">";
    for (int red : bet.bet.reds)
      out += RedBall(red, std::find(draw.reds.begin(), draw.reds.end(), red) != draw.reds.end());
    out += BlueBall(bet.bet.blues.front(), bet.blueHit) + "</span> " +
           (bet.tier ? std::string(ssq::TierName(bet.tier)) : std::string("<span class=\"muted\">未中奖</span>")) +
           "</li>";
  }
  return out + "</ol></details></td></tr>";
}

std::string LinesTable(const TicketCheck& check, const Draw& draw) {
  std::string out = "<div class=\"scroll\"><table class=\"figures\"><tr><th>行</th><th>号码</th><th>类型</th>"
                    "<th>注数</th><th>金额(元)</th><th>中奖</th></tr>";
  for (const TicketLine& line : check.lines) {
    out += "<tr><td>" + std::to_string(line.lineNumber) + "</td>";
    if (!line.ticket) {
      out += "<td colspan=\"5\" class=\"error\">第 " + std::to_string(line.lineNumber) + " 行“" + Esc(line.text) +
             "”：" + Esc(line.error) + "</td></tr>";
      continue;
    }
    out += "<td style=\"text-align:left\">" + Esc(ssq::FormatTicket(*line.ticket)) + "</td><td>" +
           std::string(ssq::KindName(ssq::KindOf(*line.ticket))) + "</td><td>" + std::to_string(line.bets) +
           "</td><td>" + std::to_string(line.bets * ssq::kYuanPerBet) + "</td><td>" + WinsText(line.wins) +
           "</td></tr>" + BetsRow(line, draw);
  }
  return out + "</table></div>";
}

std::string TiersTable(const ssq::Wins& wins, const DrawPrizes* prizes) {
  std::string out = "<div class=\"scroll\"><table class=\"figures\"><tr><th>奖级</th><th>中奖注数</th>"
                    "<th>单注奖金(元)</th><th>合计(元)</th></tr>";
  for (int tier = 1; tier <= 6; ++tier) {
    auto prize = TierPrizeYuan(tier, prizes);
    out += "<tr><td>" + std::string(ssq::TierName(tier)) + "</td><td>" + std::to_string(wins.bets[tier]) + "</td><td>" +
           (prize ? std::to_string(*prize) : "浮动") + "</td><td>" +
           (prize ? std::to_string(*prize * wins.bets[tier]) : std::string("浮动")) + "</td></tr>";
  }
  return out + "</table></div>";
}

std::string AnswerSection(const TicketPageFacts& facts) {
  if (!facts.error.empty()) return "<section><h2>结果</h2><p class=\"error\">" + Esc(facts.error) + "</p></section>";
  if (!facts.check || !facts.draw) return "";
  const TicketCheck& check = *facts.check;
  std::string out = "<section><h2>结果</h2>" + DrawLine(*facts.draw);
  if (!check.error.empty()) out += "<p class=\"error\">" + Esc(check.error) + "</p>";
  if (check.lines.empty()) return out + "<p>请输入要核对的号码。</p></section>";
  out += LinesTable(check, *facts.draw);
  const DrawPrizes* prizes = facts.prizes ? &*facts.prizes : nullptr;
  const PrizeSum sum = PrizeOfWins(check.wins, prizes);
  const bool announced = sum.yuan != check.wins.FixedPrizeYuan();  // a top tier's amount counted
  out += "<p>合计 " + std::to_string(check.bets) + " 注，" + std::to_string(check.CostYuan()) + " 元；中奖 " +
         std::to_string(check.wins.WinningBets()) + " 注，" + (announced ? "奖金 " : "固定奖金 ") +
         std::to_string(sum.yuan) + " 元";
  if (sum.floatingBets > 0) out += "，另有一、二等奖（奖金浮动，以官方公告为准）";
  out += "。</p>" + TiersTable(check.wins, prizes);
  return out + "</section>";
}

}  // namespace

std::string TicketPage(const TicketPageFacts& facts) {
  return Layout({"开奖查询", "/kj/", "输入单式、复式或胆拖号码，核对任一期双色球的中奖注数和固定奖金"},
                AnswerSection(facts) + FormSection(facts));
}

}  // namespace qx::site
