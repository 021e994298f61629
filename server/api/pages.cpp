/*
 * Builds the forecast page and the statistics page as Html values, joined from literal markup and
 * values passed through Html(...) or Number. The forecast page shows its first line in full, with
 * the draw, the marked pick and hit counts, then lists the rest in a shorter table.
 */
#include "server/api/pages.h"

namespace qx {

namespace {

constexpr Markup kHead =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<title>上期预测结果</title></head>"
    "<body style=\"margin:2px; font-family:SimSun; font-size:12px; color:#333333\">"_html;

// "07"
Html Two(int n) { return n >= 0 && n < 10 ? "0"_html + Number(n) : Number(n); }

// Hits in bold red, the rest plain.
Html MarkedPick(const Pick& pick, const Draw& draw) {
  Html out;
  for (int red : pick.reds) {
    bool hit = false;
    // A red counts as a hit when it equals any red of the draw, in any position.
    for (int real : draw.reds) hit = hit || real == red;
    out += hit ? "<b><font color=\"#ff0000\">"_html + Two(red) + "</font></b> "_html : Two(red) + " "_html;
  }
  // The blue is compared only with the draw's blue, never with its reds.
  out += pick.blue == draw.blue ? "+ <b><font color=\"#ff0000\">"_html + Two(pick.blue) + "</font></b>"_html
                                : "+ "_html + Two(pick.blue);
  return out;
}

Html DrawNumbers(const Draw& draw) {
  Html out;
  for (int red : draw.reds) out += "<font color=\"#d00000\">"_html + Two(red) + "</font> "_html;
  out += "+ <font color=\"#0050d0\">"_html + Two(draw.blue) + "</font>"_html;
  return out;
}

}  // namespace

Html ForecastPage(const std::vector<ForecastLine>& lines) {
  Html html = kHead;
  if (lines.empty()) {
    html += "<p>暂无开奖数据。</p>"_html;
  } else {
    // Only this first line gets the full block.
    const ForecastLine& latest = lines.front();
    int hits = RedHits(latest.pick, latest.draw);
    html += "<p style=\"margin:2px\"><b>第"_html + Number(latest.draw.issue) + "期</b> "_html + Html(latest.draw.date) +
            "</p>"_html;
    html += "<table cellspacing=\"0\" cellpadding=\"2\" style=\"font-size:12px\">"_html;
    html += "<tr><td>开奖号码</td><td>"_html + DrawNumbers(latest.draw) + "</td></tr>"_html;
    html += "<tr><td>精选推荐</td><td>"_html + MarkedPick(latest.pick, latest.draw) + "</td></tr>"_html;
    html += "<tr><td>命中</td><td>红球"_html + Number(hits) + "个，蓝球"_html +
            (latest.pick.blue == latest.draw.blue ? "命中"_html : "未中"_html) + "</td></tr></table>"_html;
    // Marks a pick that was worked out after the draw rather than recorded before it.
    if (!latest.recorded) html += "<p style=\"margin:2px; color:#888888\">本期推荐为按开奖前数据回算。</p>"_html;
    if (lines.size() > 1) {
      html +=
          "<p style=\"margin:4px 2px 2px 2px\"><b>近期命中</b></p>"
          "<table cellspacing=\"0\" cellpadding=\"1\" style=\"font-size:12px\">"_html;
      // Starts at 1 because the first line is already shown above.
      for (size_t i = 1; i < lines.size(); ++i) {
        const ForecastLine& line = lines[i];
        html += "<tr><td>"_html + Number(line.draw.issue) + "期</td><td>"_html + MarkedPick(line.pick, line.draw) +
                "</td></tr>"_html;
      }
      html += "</table>"_html;
    }
  }
  // The closing note is added whether or not any draw is known.
  html += "<p style=\"margin:4px 2px; color:#888888\">开奖完全随机，推荐仅供参考，请理性购彩。</p></body></html>"_html;
  return html;
}

Html StatisticsPage(const std::string& productCode, const std::string& version) {
  // The title and the body both show the product code and version, joined by a space.
  const Html name = Html(productCode) + " "_html + Html(version);
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>"_html + name +
         "</title></head><body>"_html + name + "</body></html>"_html;
}

}  // namespace qx
