/*
 * Builds the prediction record page from data that TallyRecorded and RecordRows derive from draws
 * and recorded picks. TallyRecorded counts hits, prize outcomes and a running mean over recorded
 * picks whose issue has a draw. RecordRows lists an optional pending pick, then each drawn issue
 * back to the earliest drawn recorded one. RecordPage lays out the tally with its chart, the row
 * table with a pager, and the optional backtest, all inside Layout. HitFigures and MoneyView serve
 * both the tally and the backtest; they compare hit rates with RedHitBand and BlueHitBand and turn
 * outcome counts into prize money.
 */
#include "server/site/record_page.h"

#include <algorithm>
#include <map>

#include "server/core/ticket_check.h"
#include "server/site/layout.h"
#include "ssq/prize.h"
#include "ssq/ticket.h"

namespace qx::site {

namespace {

bool Drawn(const Draw& draw, int red) { return std::find(draw.reds.begin(), draw.reds.end(), red) != draw.reds.end(); }

Html DrawBalls(const Draw& draw) {
  Html out;
  for (int red : draw.reds) out += RedBall(red);
  return out + BlueBall(draw.blue);
}

// The pick with its hits filled in; all outlined while the draw is pending.
Html PickBalls(const Pick& pick, const std::optional<Draw>& draw) {
  Html out;
  for (int red : pick.reds) out += RedBall(red, draw && Drawn(*draw, red));
  return out + BlueBall(pick.blue, draw && draw->blue == pick.blue);
}

// Builds three cells: the issue with its draw date, the draw and pick balls, and the outcome. The
// outcome shows red hits and blue, plus a tier name only when PrizeTier gives a tier above 0, then
// a tag for recomputed or pending rows. Recomputed rows also get the recomputed class, which greys
// them.
Html RowHtml(const RecordRow& row) {
  Html out = row.kind == PickKind::kRecomputed ? "<tr class=\"recomputed\">"_html : "<tr>"_html;
  out += "<td class=\"nowrap\">"_html + Number(row.issue) + "期"_html;
  if (row.draw) out += "<br><span class=\"muted\">"_html + Html(row.draw->date) + "</span>"_html;
  out += "</td><td style=\"text-align:left\">"_html;
  if (row.draw) out += "<div class=\"balls\">开奖 "_html + DrawBalls(*row.draw) + "</div>"_html;
  out += "<div class=\"balls\">推荐 "_html + PickBalls(row.pick, row.draw) + "</div></td><td>"_html;
  if (row.draw) {
    out += "红"_html + Number(RedHits(row.pick, *row.draw)) +
           (row.pick.blue == row.draw->blue ? " 蓝中"_html : " 蓝0"_html);
    int tier = ssq::PrizeTier(RedHits(row.pick, *row.draw), row.pick.blue == row.draw->blue);
    if (tier > 0) out += "<br>"_html + Html(ssq::TierName(tier));
  }
  switch (row.kind) {
    case PickKind::kRecorded:
      break;
    case PickKind::kRecomputed:
      out += "<br><span class=\"tag\">开奖后回算</span>"_html;
      break;
    case PickKind::kPending:
      // The tag carries no leading br because a pending row has no draw, so nothing comes before
      // it in the cell.
      out += "<span class=\"tag\">已记录，待开奖</span>"_html;
      break;
  }
  return out + "</td></tr>"_html;
}

// Shows nothing for a single page. Otherwise it links previous and next where they exist. Page
// numbers appear for the first page, the last page and those within two of the current one, with
// an ellipsis wherever numbers are skipped. For example, 10 pages at page 5 gives 1 … 3 4 5 6 7 …
// 10.
Html Pager(const RecordFacts& facts) {
  if (facts.pages <= 1) return {};
  Html out = "<p class=\"pages\">"_html;
  auto link = [&](int page, const Html& label) {
    if (page == facts.page) return "<span>"_html + label + "</span>"_html;
    // Each link appends &page= to pathAndClass, so that string must already contain a query
    // string.
    return "<a href=\""_html + Html(facts.pathAndClass + "&page=" + std::to_string(page)) + "\">"_html + label +
           "</a>"_html;
  };
  if (facts.page > 1) out += link(facts.page - 1, "上一页"_html);
  // The first, the last and the pages around the current one.
  int shown = 0;
  for (int page = 1; page <= facts.pages; ++page) {
    if (page == 1 || page == facts.pages || std::abs(page - facts.page) <= 2) {
      if (page - shown > 1) out += "<span class=\"muted\" style=\"background:none;border:0;color:#777\">…</span>"_html;
      out += link(page, Number(page));
      shown = page;
    }
  }
  if (facts.page < facts.pages) out += link(facts.page + 1, "下一页"_html);
  return out + "</p>"_html;
}

// Compares the observed mean red hits per pick and the blue hit rate with the random expectation
// and 95% band for the same number of picks. A value is labelled above, below or inside the band.
// The lower bound is displayed clipped at zero, but the comparison uses band.low as it is. picks
// must be above zero, because both rates divide by it; both callers return earlier when it is
// zero.
Html HitFigures(int picks, int redHits, int blueHits) {
  HitBand red = RedHitBand(picks);
  HitBand blue = BlueHitBand(picks);
  Html out =
      "<div class=\"scroll\"><table class=\"figures\"><tr><th></th><th>实际</th><th>随机基准</th>"
      "<th>随机选号的95%区间</th><th>比较</th></tr>"_html;
  auto row = [&](Markup label, double actual, const HitBand& band, int decimals) {
    const Markup where = actual > band.high ? "高于区间"_html : actual < band.low ? "低于区间"_html : "在区间内"_html;
    return "<tr><td>"_html + label + "</td><td>"_html + Fixed(actual, decimals) + "</td><td>"_html +
           Fixed(band.expected, decimals) + "</td><td>"_html + Fixed(std::max(0.0, band.low), decimals) + " – "_html +
           Fixed(band.high, decimals) + "</td><td>"_html + where + "</td></tr>"_html;
  };
  out += row("平均每注红球命中"_html, double(redHits) / picks, red, 3);
  out += row("蓝球命中率"_html, double(blueHits) / picks, blue, 4);
  return out + "</table></div>"_html;
}

// What the picks would have won at 2 yuan a bet, one bet per pick.
// Tiers one and two count where their draw's amount is announced.
Html MoneyView(int picks, const std::array<std::array<int, 2>, 7>& outcomes,
               const std::array<long long, 3>& knownTopBets = {}, const std::array<long long, 3>& knownTopYuan = {}) {
  // Folds the outcome grid (red hits 0 to 6 by blue missed or hit) into bets per tier through
  // PrizeTier. Tiers outside 1 to 6 are counted but never printed.
  std::map<int, long long> bets;  // tier -> bets
  for (int red = 0; red <= 6; ++red)
    for (int blue = 0; blue <= 1; ++blue) bets[ssq::PrizeTier(red, blue == 1)] += outcomes[red][blue];
  long long cost = static_cast<long long>(picks) * ssq::kYuanPerBet;
  long long won = 0;
  Html out =
      "<div class=\"scroll\"><table class=\"figures\"><tr><th>奖级</th><th>中奖注数</th><th>单注奖金(元)</th>"
      "<th>合计(元)</th></tr>"_html;
  // Counts bets in tiers without a fixed amount whose prize was not announced; these are left out
  // of won.
  long long floating = 0;
  for (int tier = 1; tier <= 6; ++tier) {
    auto prize = ssq::FixedPrizeYuan(tier);
    std::string each = prize ? std::to_string(*prize) : "浮动";
    std::string total = prize ? std::to_string(*prize * bets[tier]) : std::string("未计入");
    if (prize) won += *prize * bets[tier];
    // For a floating tier, known is how many of its bets had an announced amount. Their announced
    // sum goes into won, and the rest stay floating. For example, 3 second-tier bets with 2
    // announced adds those two bets' yuan and notes 1 bet not counted. The arrays are indexed by
    // tier, so slot 0 is unused.
    if (!prize) {
      const long long known = knownTopBets[size_t(tier)];
      floating += bets[tier] - known;
      if (known > 0) {
        each = "按开奖公告";
        total = std::to_string(knownTopYuan[size_t(tier)]);
        if (bets[tier] > known) total += "（另 " + std::to_string(bets[tier] - known) + " 注未公布，未计入）";
        won += knownTopYuan[size_t(tier)];
      }
    }
    out += "<tr><td>"_html + Html(ssq::TierName(tier)) + "</td><td>"_html + Number(bets[tier]) + "</td><td>"_html +
           Html(each) + "</td><td>"_html + Html(total) + "</td></tr>"_html;
  }
  // With no announced top-tier amount at all, the total is labelled as covering fixed prizes only.
  const bool announced = knownTopBets[1] + knownTopBets[2] > 0;
  out += "</table></div><p>投入 "_html + Number(picks) + " 注 × "_html + Number(ssq::kYuanPerBet) + " 元 = "_html +
         Number(cost) + " 元，"_html + (announced ? "奖金共 "_html : "固定奖金共 "_html) + Number(won) +
         " 元，回报率 "_html + (cost > 0 ? Fixed(100.0 * double(won) / double(cost), 1) : Html("0.0"_html)) + "%"_html;
  if (floating > 0) out += "（另有一、二等奖 "_html + Number(floating) + " 注，奖金浮动，未计入）"_html;
  out += "。</p>"_html;
  return out;
}

// With no drawn recorded pick, only a note is shown. Otherwise the section holds the hit
// comparison, the money table and the chart of the running mean.
Html TallySection(const RecordTally& tally) {
  Html out = "<section><h2>已记录推荐的命中统计</h2>"_html;
  if (tally.picks == 0) {
    out +=
        "<p>服务器记录的推荐还没有开奖，暂无统计。每期的精选推荐在开奖前记录，开奖后与开奖号码对照。</p></section>"_html;
    return out;
  }
  out +=
      "<p>共 "_html + Number(tally.picks) +
      " 期在开奖前记录的精选推荐（每期一注：6个红球和1个蓝球）。随机选号平均每注命中红球 6×6/33 ≈ 1.091 个，"
      "蓝球命中率 1/16 = 0.0625。随机选号的平均数有95%的机会落在下表的区间内；落在区间内的数字与随机选号没有可分辨的差别。"
      "开奖后回算的推荐不计入。</p>"_html;
  out += HitFigures(tally.picks, tally.redHits, tally.blueHits);
  out += "<h2>按每注2元计的奖金</h2>"_html +
         MoneyView(tally.picks, tally.outcomes, tally.knownTopBets, tally.knownTopYuan);
  out += "<h2>累计平均红球命中</h2>"_html + CumulativeHitsSvg(tally.cumulativeMeanRed);
  return out + "</section>"_html;
}

Html BacktestSection(const BacktestFacts& facts) {
  const BacktestResult& r = facts.result;
  Html out = "<section><h2>全部历史回测</h2><p>对 "_html + Number(facts.firstIssue) + " 期至 "_html +
             Number(facts.lastIssue) + " 期的每一期，用该期之前 "_html + Number(facts.months) +
             " 个月的开奖数据重新计算精选推荐，再与该期开奖号码对照（共 "_html + Number(r.picks) +
             " 注）。这是开奖后的回算，只说明方法本身，不计入上面的记录。</p>"_html;
  if (r.picks == 0) return out + "</section>"_html;
  out += HitFigures(r.picks, r.redHits, r.blueHits);
  out += "<div class=\"scroll\"><table class=\"figures\"><tr><th>红球命中个数</th>"_html;
  for (int k = 0; k <= 6; ++k) out += "<th>"_html + Number(k) + "</th>"_html;
  out += "</tr><tr><td>注数</td>"_html;
  for (int k = 0; k <= 6; ++k) out += "<td>"_html + Number(r.redHitCounts[k]) + "</td>"_html;
  out += "</tr></table></div>"_html;
  out += MoneyView(r.picks, r.outcomes);
  return out + "</section>"_html;
}

}  // namespace

// Walks the draws in their given order and takes only issues that have a recorded pick; a recorded
// issue with no draw adds nothing. Each match adds its red hits and blue hit and increments
// outcomes[hits][blue]. For tiers 1 and 2, it also adds the per-bet amount TierPrizeYuan finds in
// that draw's prize data, passing null when the draw has none. The running mean is appended after
// each pick, so hits 2, 0, 1 give 2, 1, 1.
RecordTally TallyRecorded(const std::vector<Draw>& draws, const std::vector<IssuedPick>& recorded,
                          const std::vector<DrawPrizes>& prizes) {
  RecordTally tally;
  std::map<int, const DrawPrizes*> prizesOf;
  // A repeated issue keeps its last entry, because each later assignment overwrites the earlier
  // one. The maps point into prizes and recorded, which must outlive this call.
  for (const DrawPrizes& p : prizes) prizesOf[p.issue] = &p;
  std::map<int, const Pick*> byIssue;
  for (const auto& [issue, pick] : recorded) byIssue[issue] = &pick;
  for (const Draw& draw : draws) {
    auto found = byIssue.find(draw.issue);
    if (found == byIssue.end()) continue;
    const Pick& pick = *found->second;
    int hits = RedHits(pick, draw);
    bool blue = pick.blue == draw.blue;
    ++tally.picks;
    tally.redHits += hits;
    tally.blueHits += blue;
    ++tally.outcomes[hits][blue];
    const int tier = ssq::PrizeTier(hits, blue);
    if (tier == 1 || tier == 2) {
      auto known = prizesOf.find(draw.issue);
      if (auto yuan = TierPrizeYuan(tier, known == prizesOf.end() ? nullptr : known->second)) {
        ++tally.knownTopBets[size_t(tier)];
        tally.knownTopYuan[size_t(tier)] += *yuan;
      }
    }
    tally.cumulativeMeanRed.push_back(double(tally.redHits) / tally.picks);
  }
  return tally;
}

// Relies on draws being sorted by ascending issue, both for latest and for lower_bound. At most
// one pending row comes first: the lowest recorded issue above the latest draw. Then come the
// drawn issues from newest down to from. Each is a recorded row if it has a pick, otherwise a
// recomputed row with a default Pick. If no recorded issue was ever drawn, from stays at latest
// and only the newest draw gets a row.
std::vector<RecordRow> RecordRows(const std::vector<Draw>& draws, const std::vector<IssuedPick>& recorded) {
  std::vector<RecordRow> rows;
  std::map<int, const Pick*> byIssue;
  for (const auto& [issue, pick] : recorded) byIssue[issue] = &pick;
  const int latest = draws.empty() ? 0 : draws.back().issue;
  if (auto pending = byIssue.upper_bound(latest); pending != byIssue.end()) {
    const auto& [issue, pick] = *pending;
    rows.push_back({.issue = issue, .draw = std::nullopt, .pick = *pick, .kind = PickKind::kPending});
  }
  // Issues from the first recorded pick that was drawn; recorded picks for
  // issues that never came (a guessed issue number) have no row.
  int from = latest;
  for (const auto& [issue, pick] : byIssue) {
    // byIssue iterates in ascending issue, so the first drawn match is the earliest drawn recorded
    // issue.
    auto drawn = std::lower_bound(draws.begin(), draws.end(), issue, [](const Draw& d, int i) { return d.issue < i; });
    if (drawn != draws.end() && drawn->issue == issue) {
      from = issue;
      break;
    }
  }
  for (auto it = draws.rbegin(); it != draws.rend() && it->issue >= from; ++it) {
    auto found = byIssue.find(it->issue);
    if (found != byIssue.end())
      rows.push_back({.issue = it->issue, .draw = *it, .pick = *found->second, .kind = PickKind::kRecorded});
    else
      rows.push_back({.issue = it->issue, .draw = *it, .pick = Pick{}, .kind = PickKind::kRecomputed});
  }
  return rows;
}

// Plots the running mean red hits against pick count in a 640 by 250 viewBox. It draws grid lines
// every 0.5 from 0 to 3, a shaded 95% band built from RedHitBand(k) at each k, a dashed baseline,
// the mean as a polyline and a dot on the last value.
Html CumulativeHitsSvg(const std::vector<double>& means) {
  if (means.empty()) return {};
  // Plot area in viewBox units; y from 0 to 3 red hits.
  const double left = 44, right = 630, top = 12, bottom = 212, most = 3.0;
  const int n = int(means.size());
  // Spreads picks 1 to n evenly from left to right; a single pick sits at the centre, which avoids
  // dividing by n−1 = 0. For n = 3 this gives x = 44, 337, 630.
  auto x = [&](int k) { return n == 1 ? (left + right) / 2 : left + (right - left) * (k - 1) / double(n - 1); };
  // Maps 0 hits to 212 and 3 hits to 12, so 1.5 maps to 112. Values above 3 are clamped to the top
  // edge.
  auto y = [&](double v) { return bottom - (bottom - top) * std::clamp(v, 0.0, most) / most; };
  // "x,y " of the k-th pick at v red hits.
  auto point = [&](int k, double v) { return Fixed(x(k), 1) + ","_html + Fixed(y(v), 1) + " "_html; };
  // A line across the whole plot at v red hits; the caller adds its stroke.
  auto across = [&](Element&& line, double v) -> Element& {
    return line.Attr("x1", Fixed(left, 0))
        .Attr("x2", Fixed(right, 0))
        .Attr("y1", Fixed(y(v), 1))
        .Attr("y2", Fixed(y(v), 1));
  };
  Html svg;
  Element(svg, "svg")
      .Attr("viewBox", "0 0 640 250")
      .Attr("width", 640)
      .Attr("height", 250)
      .Attr("role", "img")
      .Attr("aria-label", "已记录推荐的累计平均红球命中数与随机基准的95%区间")
      .Attr("xmlns", "http://www.w3.org/2000/svg")
      .Attr("font-size", 12)
      .Open();
  for (int tick = 0; tick <= 6; ++tick) {
    double v = tick * 0.5;
    across(Element(svg, "line"), v).Attr("stroke", "#eee").End();
    Element(svg, "text")
        .Attr("x", Fixed(left - 6, 0))
        .Attr("y", Fixed(y(v) + 4, 1))
        .Attr("text-anchor", "end")
        .Attr("fill", "#666")
        .Close(Fixed(v, 1));
  }
  Html upper, lower;
  // The upper edge runs left to right, and each lower point is prepended so the lower edge runs
  // right to left. Together they trace one closed outline for the polygon.
  for (int k = 1; k <= n; ++k) {
    HitBand band = RedHitBand(k);
    upper += point(k, band.high);
    lower = point(k, band.low) + lower;
  }
  // With a single pick the band and the line would be one point each, so only the dot is drawn.
  if (n > 1)
    Element(svg, "polygon")
        .Attr("points", upper + lower)
        .Attr("fill", "#1e5bd8")
        .Attr("fill-opacity", "0.12")
        .Attr("stroke", "none")
        .End();
  double base = RedHitBand(1).expected;
  across(Element(svg, "line"), base).Attr("stroke", "#1e5bd8").Attr("stroke-dasharray", "6 4").End();
  Html line;
  for (int k = 1; k <= n; ++k) line += point(k, means[k - 1]);
  if (n > 1)
    Element(svg, "polyline")
        .Attr("points", line)
        .Attr("fill", "none")
        .Attr("stroke", "#d81e06")
        .Attr("stroke-width", 2)
        .End();
  Element(svg, "circle")
      .Attr("cx", Fixed(x(n), 1))
      .Attr("cy", Fixed(y(means.back()), 1))
      .Attr("r", 3)
      .Attr("fill", "#d81e06")
      .End();
  Element(svg, "text").Attr("x", Fixed(left, 0)).Attr("y", 232).Attr("fill", "#666").Close("第1注"_html);
  Element(svg, "text")
      .Attr("x", Fixed(right, 0))
      .Attr("y", 232)
      .Attr("text-anchor", "end")
      .Attr("fill", "#666")
      .Close("第"_html + Number(n) + "注"_html);
  Element(svg, "text")
      .Attr("x", Fixed(left, 0))
      .Attr("y", 248)
      .Attr("fill", "#d81e06")
      .Close("— 累计平均红球命中"_html);
  Element(svg, "text").Attr("x", 250).Attr("y", 248).Attr("fill", "#1e5bd8").Close("- - 随机基准 1.091"_html);
  Element(svg, "text")
      .Attr("x", 420)
      .Attr("y", 248)
      .Attr("fill", "#1e5bd8")
      .Attr("fill-opacity", "0.6")
      .Close("■ 随机选号的95%区间"_html);
  // The root element was only opened, so its closing tag is appended here after all the children.
  return svg + "</svg>"_html;
}

// The pager follows the row table and is empty when there is one page. The backtest section
// appears only when facts.backtest is set.
Html RecordPage(const RecordFacts& facts) {
  Html body = TallySection(facts.tally);
  body +=
      "<section><h2>每期推荐与开奖号码</h2><p>每期精选推荐在开奖前由服务器记录，实心的号码为命中。"
      "没有开奖前记录的期次（例如服务器停机期间）显示用开奖前数据回算的推荐，标为“开奖后回算”，不计入统计。</p>"_html;
  if (facts.rows.empty()) {
    body += "<p>暂无开奖数据。</p>"_html;
  } else {
    body += "<div class=\"scroll\"><table><tr><th>期号</th><th>号码</th><th>命中</th></tr>"_html;
    for (const RecordRow& row : facts.rows) body += RowHtml(row);
    body += "</table></div>"_html;
  }
  body += Pager(facts) + "</section>"_html;
  if (facts.backtest) body += BacktestSection(*facts.backtest);
  return Layout({"彩票预测结果",
                 "/news/news.php?class2=81",
                 "服务器在开奖前记录的每期精选推荐、命中情况与随机基准的对比"},
                body);
}

}  // namespace qx::site
