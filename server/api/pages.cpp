#include "server/api/pages.h"

#include <cstdio>

#include "server/core/server_text.h"

namespace qx {

namespace {

const char* kHead =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<title>上期预测结果</title></head>"
    "<body style=\"margin:2px; font-family:SimSun; font-size:12px; color:#333333\">";

std::string Two(int n) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

// Hits in bold red, the rest plain.
std::string MarkedPick(const Pick& pick, const Draw& draw) {
  std::string out;
  for (int red : pick.reds) {
    bool hit = false;
    for (int real : draw.reds) hit = hit || real == red;
    out += hit ? "<b><font color=\"#ff0000\">" + Two(red) + "</font></b> " : Two(red) + " ";
  }
  out += pick.blue == draw.blue ? "+ <b><font color=\"#ff0000\">" + Two(pick.blue) + "</font></b>"
                                : "+ " + Two(pick.blue);
  return out;
}

std::string DrawNumbers(const Draw& draw) {
  std::string out;
  for (int red : draw.reds) out += "<font color=\"#d00000\">" + Two(red) + "</font> ";
  out += "+ <font color=\"#0050d0\">" + Two(draw.blue) + "</font>";
  return out;
}

}  // namespace

std::string ForecastPage(const std::vector<ForecastLine>& lines) {
  std::string html = kHead;
  if (lines.empty()) {
    html += "<p>暂无开奖数据。</p>";
  } else {
    const ForecastLine& latest = lines.front();
    int hits = RedHits(latest.pick, latest.draw);
    html += "<p style=\"margin:2px\"><b>第" + std::to_string(latest.draw.issue) + "期</b> " +
            HtmlEscape(latest.draw.date) + "</p>";
    html += "<table cellspacing=\"0\" cellpadding=\"2\" style=\"font-size:12px\">";
    html += "<tr><td>开奖号码</td><td>" + DrawNumbers(latest.draw) + "</td></tr>";
    html += "<tr><td>精选推荐</td><td>" + MarkedPick(latest.pick, latest.draw) + "</td></tr>";
    html += "<tr><td>命中</td><td>红球" + std::to_string(hits) + "个，蓝球" +
            (latest.pick.blue == latest.draw.blue ? "命中" : "未中") + "</td></tr></table>";
    if (!latest.recorded) html += "<p style=\"margin:2px; color:#888888\">本期推荐为按开奖前数据回算。</p>";
    if (lines.size() > 1) {
      html += "<p style=\"margin:4px 2px 2px 2px\"><b>近期命中</b></p>"
              "<table cellspacing=\"0\" cellpadding=\"1\" style=\"font-size:12px\">";
      for (size_t i = 1; i < lines.size(); ++i) {
        const ForecastLine& line = lines[i];
        html += "<tr><td>" + std::to_string(line.draw.issue) + "期</td><td>" + MarkedPick(line.pick, line.draw) +
                "</td></tr>";
      }
      html += "</table>";
    }
  }
  html += "<p style=\"margin:4px 2px; color:#888888\">开奖完全随机，推荐仅供参考，请理性购彩。</p></body></html>";
  return html;
}

std::string StatisticsPage(const std::string& productCode, const std::string& version) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>" +
         HtmlEscape(productCode) + " " + HtmlEscape(version) + "</title></head><body>" +
         HtmlEscape(productCode) + " " + HtmlEscape(version) + "</body></html>";
}

}  // namespace qx
