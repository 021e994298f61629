// The basic trend chart (基本走势图): one row per draw with the 33 red and 16
// blue columns, drawn numbers as balls, every other cell its omission, the
// summary rows under it, and the blue balls joined by a line. One SVG drawn
// here, so it reads without script at any width (it scrolls on a phone).
#include <cmath>

#include "server/site/layout.h"
#include "server/site/site_pages.h"
#include "server/core/ticket_check.h"
#include "ssq/trend.h"

namespace qx::site {

namespace {

constexpr int kCell = 19;
constexpr int kIssueWidth = 60;
constexpr int kGap = 6;  // between the red and the blue columns
constexpr int kHeader = 22;
constexpr int kBlueLeft = kIssueWidth + ssq::kRedCount * kCell + kGap;
constexpr int kWidth = kBlueLeft + ssq::kBlueCount * kCell;

int RedX(int number) { return kIssueWidth + (number - 1) * kCell; }
int BlueX(int number) { return kBlueLeft + (number - 1) * kCell; }
int RowY(int row) { return kHeader + row * kCell; }

std::string Num(int value) { return std::to_string(value); }

std::string CellText(int x, int y, const std::string& text) {
  return "<text x=\"" + Num(x + kCell / 2) + "\" y=\"" + Num(y + 14) + "\">" + text + "</text>";
}

std::string Grid(int rows) {
  const int bottom = RowY(rows);
  std::string out = "<g stroke=\"#e4e4e4\">";
  for (int row = 0; row <= rows; ++row)
    out += "<line x1=\"0\" x2=\"" + Num(kWidth) + "\" y1=\"" + Num(RowY(row)) + "\" y2=\"" + Num(RowY(row)) + "\"/>";
  for (int n = 1; n <= ssq::kRedCount + 1; ++n)
    out += "<line x1=\"" + Num(RedX(n)) + "\" x2=\"" + Num(RedX(n)) + "\" y1=\"0\" y2=\"" + Num(bottom) + "\"/>";
  for (int n = 1; n <= ssq::kBlueCount + 1; ++n)
    out += "<line x1=\"" + Num(BlueX(n)) + "\" x2=\"" + Num(BlueX(n)) + "\" y1=\"0\" y2=\"" + Num(bottom) + "\"/>";
  out += "</g><g stroke=\"#999\">";
  // The three zones of the reds: 1-11, 12-22, 23-33.
  for (int n : {12, 23})
    out += "<line x1=\"" + Num(RedX(n)) + "\" x2=\"" + Num(RedX(n)) + "\" y1=\"0\" y2=\"" + Num(bottom) + "\"/>";
  return out + "</g>";
}

std::string Header() {
  std::string out = "<g font-size=\"11\" text-anchor=\"middle\"><text x=\"30\" y=\"16\">期号</text>";
  for (int n = 1; n <= ssq::kRedCount; ++n) out += "<g fill=\"#d81e06\">" + CellText(RedX(n), 2, Two(n)) + "</g>";
  for (int n = 1; n <= ssq::kBlueCount; ++n) out += "<g fill=\"#1e5bd8\">" + CellText(BlueX(n), 2, Two(n)) + "</g>";
  return out + "</g>";
}

std::string Ball(int x, int y, int number, const char* colour) {
  return "<circle cx=\"" + Num(x + kCell / 2) + "\" cy=\"" + Num(y + kCell / 2) + "\" r=\"9\" fill=\"" + colour +
         "\"/>" + CellText(x, y, Two(number));
}

std::string Rows(const std::vector<Draw>& draws, const ssq::Trend& trend) {
  std::string omissions = "<g font-size=\"10\" text-anchor=\"middle\" fill=\"#b0b0b0\">";
  std::string balls = "<g font-size=\"11\" text-anchor=\"middle\" fill=\"#fff\">";
  std::string issues = "<g font-size=\"11\" text-anchor=\"middle\" fill=\"#333\">";
  std::string blueLine;
  std::string bands = "<g fill=\"#f7f7f7\">";
  for (size_t r = 0; r < draws.size(); ++r) {
    const int y = RowY(int(r));
    if (r % 2 == 1) bands += "<rect x=\"0\" y=\"" + Num(y) + "\" width=\"" + Num(kWidth) + "\" height=\"" + Num(kCell) + "\"/>";
    issues += "<text x=\"30\" y=\"" + Num(y + 14) + "\">" + Num(draws[r].issue) + "</text>";
    const ssq::TrendRow& row = trend.rows[r];
    for (int n = 1; n <= ssq::kRedCount; ++n) {
      if (row.red[n - 1] == 0) {
        balls += Ball(RedX(n), y, n, "#d81e06");
      } else {
        omissions += CellText(RedX(n), y, Num(row.red[n - 1]));
      }
    }
    for (int n = 1; n <= ssq::kBlueCount; ++n) {
      if (row.blue[n - 1] == 0) {
        balls += Ball(BlueX(n), y, n, "#1e5bd8");
        blueLine += Num(BlueX(n) + kCell / 2) + "," + Num(y + kCell / 2) + " ";
      } else {
        omissions += CellText(BlueX(n), y, Num(row.blue[n - 1]));
      }
    }
  }
  std::string line = blueLine.empty() ? ""
                                       : "<polyline points=\"" + blueLine +
                                             "\" fill=\"none\" stroke=\"#1e5bd8\" stroke-width=\"1.5\"/>";
  return bands + "</g>" + issues + "</g>" + omissions + "</g>" + line + balls + "</g>";
}

std::string Summary(int firstRow, const ssq::Trend& trend) {
  struct Line {
    const char* label;
    int (*value)(const ssq::NumberStats&);
  };
  const Line lines[] = {
      {"出现次数", [](const ssq::NumberStats& s) { return s.appearances; }},
      {"平均遗漏", [](const ssq::NumberStats& s) { return int(std::lround(s.averageOmission)); }},
      {"最大遗漏", [](const ssq::NumberStats& s) { return s.maxOmission; }},
      {"最大连出", [](const ssq::NumberStats& s) { return s.maxRun; }},
  };
  std::string out = "<g fill=\"#eef0f4\"><rect x=\"0\" y=\"" + Num(RowY(firstRow)) + "\" width=\"" + Num(kWidth) +
                    "\" height=\"" + Num(4 * kCell) + "\"/></g><g font-size=\"11\" text-anchor=\"middle\" fill=\"#333\">";
  for (int i = 0; i < 4; ++i) {
    const int y = RowY(firstRow + i);
    out += "<text x=\"30\" y=\"" + Num(y + 14) + "\">" + lines[i].label + "</text>";
    for (int n = 1; n <= ssq::kRedCount; ++n) out += CellText(RedX(n), y, Num(lines[i].value(trend.red[n - 1])));
    for (int n = 1; n <= ssq::kBlueCount; ++n) out += CellText(BlueX(n), y, Num(lines[i].value(trend.blue[n - 1])));
  }
  return out + "</g>";
}

// How many draws of earlier each number has been missing at its end: the
// walk back stops at the number's last appearance. A number never drawn
// counts from the first draw of the history.
ssq::TrendRow OmissionAfter(std::span<const Draw> earlier) {
  ssq::TrendRow omission;
  omission.red.fill(-1);
  omission.blue.fill(-1);
  int missing = ssq::kRedCount + ssq::kBlueCount;
  for (size_t back = 0; back < earlier.size() && missing > 0; ++back) {
    const Draw& draw = earlier[earlier.size() - 1 - back];
    for (int red : draw.reds)
      if (red >= 1 && red <= ssq::kRedCount && omission.red[red - 1] < 0) omission.red[red - 1] = int(back), --missing;
    if (draw.blue >= 1 && draw.blue <= ssq::kBlueCount && omission.blue[draw.blue - 1] < 0)
      omission.blue[draw.blue - 1] = int(back), --missing;
  }
  for (int& value : omission.red)
    if (value < 0) value = int(earlier.size());
  for (int& value : omission.blue)
    if (value < 0) value = int(earlier.size());
  return omission;
}

}  // namespace

std::string TrendSvg(const std::vector<Draw>& draws, std::span<const Draw> earlier) {
  std::vector<ssq::Draw> rules;
  rules.reserve(draws.size());
  for (const Draw& draw : draws) rules.push_back(ToSsqDraw(draw));
  const ssq::Trend trend = ssq::TrendStatistics(rules, OmissionAfter(earlier));
  const int rows = int(draws.size());
  const int height = RowY(rows + 4) + 1;
  std::string svg = "<svg class=\"zst-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth) +
                    "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(height) +
                    "\" role=\"img\" aria-label=\"双色球基本走势图：最近" + Num(rows) +
                    "期的开奖号码与遗漏\" font-family=\"sans-serif\">";
  svg.reserve(size_t(rows) * 2600 + 16000);
  svg += "<rect width=\"" + Num(kWidth) + "\" height=\"" + Num(height) + "\" fill=\"#fff\"/>";
  svg += Rows(draws, trend) + Summary(rows, trend) + Grid(rows + 4) + Header();
  return svg + "</svg>";
}

std::string TrendPage(const TrendFacts& facts) {
  std::string body = "<section><p>最近 " + Num(int(facts.draws.size())) +
                     " 期，自上而下从早到晚。红色、蓝色圆球为开奖号码，其余格子中的数字是该号码到这一期为止连续未开出的期数（遗漏）；"
                     "蓝球用折线连起。最下面四行：出现次数、平均遗漏（未开出的期数平均分到各个间隔，取整）、最大遗漏、最大连出。"
                     "遗漏只描述过去，每期开奖彼此独立，遗漏多的号码下期开出的机会并不更大。</p><p class=\"pages\">";
  for (int n : {30, 50, 100}) {
    if (n == facts.rows)
      body += "<span>" + Num(n) + "期</span>";
    else
      body += "<a href=\"/zst/?n=" + Num(n) + "\">" + Num(n) + "期</a>";
  }
  body += "</p>";
  if (facts.draws.empty()) return Layout({"双色球基本走势图", "/zst/", "双色球基本走势图"}, body + "<p>暂无开奖数据。</p></section>");
  body += "<div class=\"scroll\">" + TrendSvg(facts.draws, facts.earlier) + "</div></section>";
  return Layout({"双色球基本走势图", "/zst/", "双色球最近30、50或100期的基本走势图：开奖号码、遗漏与统计"}, body);
}

}  // namespace qx::site
