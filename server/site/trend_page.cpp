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

// Side in pixels of every cell; the chart's width and height follow from this and the counts of
// rows and numbers.
constexpr int kCell = 19;
constexpr int kIssueWidth = 60;
constexpr int kGap = 6;  // between the red and the blue columns
constexpr int kHeader = 22;
// With 33 reds this is 60 + 33 × 19 + 6 = 693, and with 16 blues kWidth is 693 + 16 × 19 = 997.
constexpr int kBlueLeft = kIssueWidth + ssq::kRedCount * kCell + kGap;
constexpr int kWidth = kBlueLeft + ssq::kBlueCount * kCell;

// Number n sits in column n - 1: RedX(1) = 60, RedX(12) = 60 + 11 × 19 = 269. One past the last
// number gives the right edge of the block, which Grid uses.
int RedX(int number) { return kIssueWidth + (number - 1) * kCell; }
int BlueX(int number) { return kBlueLeft + (number - 1) * kCell; }
int RowY(int row) { return kHeader + row * kCell; }

// x + kCell / 2 centres the text only because every caller's enclosing group sets text-anchor
// middle; y + 14 is a baseline that sits the glyphs inside the 19-pixel cell.
void CellText(Html& svg, int x, int y, const Html& text) {
  Element(svg, "text").Attr("x", x + kCell / 2).Attr("y", y + 14).Close(text);
}

void GridLine(Html& svg, int x1, int x2, int y1, int y2) {
  Element(svg, "line").Attr("x1", x1).Attr("x2", x2).Attr("y1", y1).Attr("y2", y2).End();
}

// One more line than rows or columns gives the last row and each block's last column their closing
// edge. The darker zone borders come second so they paint over the light lines at the same x.
void Grid(Html& svg, int rows) {
  const int bottom = RowY(rows);
  Element(svg, "g").Attr("stroke", "#e4e4e4").Open();
  for (int row = 0; row <= rows; ++row) GridLine(svg, 0, kWidth, RowY(row), RowY(row));
  for (int n = 1; n <= ssq::kRedCount + 1; ++n) GridLine(svg, RedX(n), RedX(n), 0, bottom);
  for (int n = 1; n <= ssq::kBlueCount + 1; ++n) GridLine(svg, BlueX(n), BlueX(n), 0, bottom);
  svg += "</g>"_html;
  Element(svg, "g").Attr("stroke", "#999").Open();
  // The three zones of the reds: 1-11, 12-22, 23-33.
  for (int n : {12, 23}) GridLine(svg, RedX(n), RedX(n), 0, bottom);
  svg += "</g>"_html;
}

// CellText at y = 2 gives a baseline of 16, the same as the 期号 label, so the header sits above
// RowY(0) = 22.
void Header(Html& svg) {
  Element(svg, "g").Attr("font-size", 11).Attr("text-anchor", "middle").Open();
  Element(svg, "text").Attr("x", 30).Attr("y", 16).Close("期号"_html);
  auto number = [&](int x, int n, const char* colour) {
    Element(svg, "g").Attr("fill", colour).Open();
    CellText(svg, x, 2, Two(n));
    svg += "</g>"_html;
  };
  for (int n = 1; n <= ssq::kRedCount; ++n) number(RedX(n), n, "#d81e06");
  for (int n = 1; n <= ssq::kBlueCount; ++n) number(BlueX(n), n, "#1e5bd8");
  svg += "</g>"_html;
}

// The number is written after the circle so it lies on top, and it takes its fill from the white
// group that Rows builds it in.
void Ball(Html& svg, int x, int y, int number, const char* colour) {
  Element(svg, "circle").Attr("cx", x + kCell / 2).Attr("cy", y + kCell / 2).Attr("r", 9).Attr("fill", colour).End();
  CellText(svg, x, y, Two(number));
}

// Each layer is a group of its own, drawn in this order: the bands, the
// issues, the omissions, the blue line, the balls on top.
void Rows(Html& svg, const std::vector<Draw>& draws, const ssq::Trend& trend) {
  // One pass over the draws fills every layer buffer; appending the buffers afterwards, not row by
  // row, lets each layer cover the earlier ones. blueLine gathers the polyline's points as "x,y "
  // pairs.
  Html bands, issues, omissions, balls, blueLine;
  Element(bands, "g").Attr("fill", "#f7f7f7").Open();
  Element(issues, "g").Attr("font-size", 11).Attr("text-anchor", "middle").Attr("fill", "#333").Open();
  Element(omissions, "g").Attr("font-size", 10).Attr("text-anchor", "middle").Attr("fill", "#b0b0b0").Open();
  Element(balls, "g").Attr("font-size", 11).Attr("text-anchor", "middle").Attr("fill", "#fff").Open();
  for (size_t r = 0; r < draws.size(); ++r) {
    const int y = RowY(int(r));
    if (r % 2 == 1) Element(bands, "rect").Attr("x", 0).Attr("y", y).Attr("width", kWidth).Attr("height", kCell).End();
    Element(issues, "text").Attr("x", 30).Attr("y", y + 14).Close(Number(draws[r].issue));
    const ssq::TrendRow& row = trend.rows[r];
    for (int n = 1; n <= ssq::kRedCount; ++n) {
      // An omission of 0 means the number was drawn in this row, so it becomes a ball; any other
      // value is the count of draws since it last came out and is printed as text.
      if (row.red[n - 1] == 0) {
        Ball(balls, RedX(n), y, n, "#d81e06");
      } else {
        CellText(omissions, RedX(n), y, Number(row.red[n - 1]));
      }
    }
    for (int n = 1; n <= ssq::kBlueCount; ++n) {
      if (row.blue[n - 1] == 0) {
        Ball(balls, BlueX(n), y, n, "#1e5bd8");
        // Centre of the blue ball: blue 1 in row 0 gives (kBlueLeft + 9, 31). The points follow
        // the rows from top to bottom.
        blueLine += Number(BlueX(n) + kCell / 2) + ","_html + Number(y + kCell / 2) + " "_html;
      } else {
        CellText(omissions, BlueX(n), y, Number(row.blue[n - 1]));
      }
    }
  }
  for (const Html* layer : {&bands, &issues, &omissions}) {
    svg += *layer;
    svg += "</g>"_html;
  }
  // With no blue drawn there are no points and no polyline; it goes in before the balls so they
  // cover its joints.
  if (!blueLine.empty())
    Element(svg, "polyline")
        .Attr("points", blueLine)
        .Attr("fill", "none")
        .Attr("stroke", "#1e5bd8")
        .Attr("stroke-width", "1.5")
        .End();
  svg += balls;
  svg += "</g>"_html;
}

void Summary(Html& svg, int firstRow, const ssq::Trend& trend) {
  struct Line {
    const char* label;
    int (*value)(const ssq::NumberStats&);
  };
  // The lambdas capture nothing, so they convert to Line's plain function pointer. std::lround
  // rounds halves away from zero: an average of 4.5 shows as 5.
  const Line lines[] = {
      {"出现次数", [](const ssq::NumberStats& s) { return s.appearances; }},
      {"平均遗漏", [](const ssq::NumberStats& s) { return int(std::lround(s.averageOmission)); }},
      {"最大遗漏", [](const ssq::NumberStats& s) { return s.maxOmission; }},
      {"最大连出", [](const ssq::NumberStats& s) { return s.maxRun; }},
  };
  Element(svg, "g").Attr("fill", "#eef0f4").Open();
  // Exactly four rows tall; the 4 here, the loop bound below and the rows + 4 in TrendSvg all
  // count these lines and have to change together.
  Element(svg, "rect").Attr("x", 0).Attr("y", RowY(firstRow)).Attr("width", kWidth).Attr("height", 4 * kCell).End();
  svg += "</g>"_html;
  Element(svg, "g").Attr("font-size", 11).Attr("text-anchor", "middle").Attr("fill", "#333").Open();
  for (int i = 0; i < 4; ++i) {
    const int y = RowY(firstRow + i);
    Element(svg, "text").Attr("x", 30).Attr("y", y + 14).Close(Html(lines[i].label));
    for (int n = 1; n <= ssq::kRedCount; ++n) CellText(svg, RedX(n), y, Number(lines[i].value(trend.red[n - 1])));
    for (int n = 1; n <= ssq::kBlueCount; ++n) CellText(svg, BlueX(n), y, Number(lines[i].value(trend.blue[n - 1])));
  }
  svg += "</g>"_html;
}

// How many draws of earlier each number has been missing at its end: the
// walk back stops at the number's last appearance. A number never drawn
// counts from the first draw of the history.
ssq::TrendRow OmissionAfter(std::span<const Draw> earlier) {
  // -1 marks a number not yet met; missing counts those numbers so the walk stops as soon as all
  // are found.
  ssq::TrendRow omission;
  omission.red.fill(-1);
  omission.blue.fill(-1);
  int missing = ssq::kRedCount + ssq::kBlueCount;
  // Walks from the newest draw back: with earlier = [A, B, C], a number in C gets 0, one only in A
  // gets 2, and one in none gets 3 from the fill below. An empty history gives 0 for all.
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

Html TrendSvg(const std::vector<Draw>& draws, std::span<const Draw> earlier) {
  std::vector<ssq::Draw> rules;
  rules.reserve(draws.size());
  for (const Draw& draw : draws) rules.push_back(ToSsqDraw(draw));
  // Seeding the statistics with the omission from earlier makes the first row continue the history
  // instead of starting at zero.
  const ssq::Trend trend = ssq::TrendStatistics(rules, OmissionAfter(earlier));
  const int rows = int(draws.size());
  // Four summary rows plus one pixel so the bottom grid line at RowY(rows + 4) fits: 30 draws give
  // RowY(34) = 668 and a height of 669.
  const int height = RowY(rows + 4) + 1;
  Html svg;
  svg.reserve(size_t(rows) * 2600 + 16000);
  Element(svg, "svg")
      .Attr("class", "zst-chart")
      .Attr("xmlns", "http://www.w3.org/2000/svg")
      .Attr("width", kWidth)
      .Attr("height", height)
      .Attr("viewBox", "0 0 "_html + Number(kWidth) + " "_html + Number(height))
      .Attr("role", "img")
      .Attr("aria-label", "双色球基本走势图：最近"_html + Number(rows) + "期的开奖号码与遗漏"_html)
      .Attr("font-family", "sans-serif")
      .Open();
  // White backdrop first; the grid comes after the rows and summary so its lines paint over bands
  // and balls, and the header goes last.
  Element(svg, "rect").Attr("width", kWidth).Attr("height", height).Attr("fill", "#fff").End();
  Rows(svg, draws, trend);
  Summary(svg, rows, trend);
  Grid(svg, rows + 4);
  Header(svg);
  svg += "</svg>"_html;
  return svg;
}

Html TrendPage(const TrendFacts& facts) {
  Html body =
      "<section><p>最近 "_html + Number(int(facts.draws.size())) +
      " 期，自上而下从早到晚。红色、蓝色圆球为开奖号码，其余格子中的数字是该号码到这一期为止连续未开出的期数（遗漏）；"
      "蓝球用折线连起。最下面四行：出现次数、平均遗漏（未开出的期数平均分到各个间隔，取整）、最大遗漏、最大连出。"
      "遗漏只描述过去，每期开奖彼此独立，遗漏多的号码下期开出的机会并不更大。</p><p class=\"pages\">"_html;
  // The count equal to facts.rows is plain text and the others are links; any other value leaves
  // all three as links.
  for (int n : {30, 50, 100}) {
    if (n == facts.rows)
      body += "<span>"_html + Number(n) + "期</span>"_html;
    else
      body += "<a href=\"/zst/?n="_html + Number(n) + "\">"_html + Number(n) + "期</a>"_html;
  }
  body += "</p>"_html;
  if (facts.draws.empty()) {
    body += "<p>暂无开奖数据。</p></section>"_html;
    return Layout({"双色球基本走势图", "/zst/", "双色球基本走势图"}, body);
  }
  body += "<div class=\"scroll\">"_html;
  body += TrendSvg(facts.draws, facts.earlier);
  body += "</div></section>"_html;
  return Layout({"双色球基本走势图", "/zst/", "双色球最近30、50或100期的基本走势图：开奖号码、遗漏与统计"}, body);
}

}  // namespace qx::site
