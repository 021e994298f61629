// The website's page functions and rules on small fixtures.
#include <gtest/gtest.h>

#include "server/core/ticket_check.h"
#include "server/site/layout.h"
#include "server/site/record_page.h"
#include "server/site/site_pages.h"

namespace qx::site {
namespace {

TEST(SiteRules, NoticeDownloadUrlIsTheLastAddressBeforeTheLastFullStop) {
  struct Case {
    std::string notice;
    std::string url;
  };
  const Case cases[] = {
      {"最新版本v4.2。下载地址：http://a.example/soft/q/q4.2.zip。", "http://a.example/soft/q/q4.2.zip"},
      {"HTTP://A/x.zip。", "HTTP://A/x.zip"},
      {"http://a/1.zip http://b/2.zip。", "http://b/2.zip"},
      {"http://a/1.zip。 http://b/after.zip", "http://a/1.zip"},
      {"没有地址。", ""},
      {"http://a/no-stop", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NoticeDownloadUrl(c.notice), c.url) << c.notice;
}

TEST(SiteRules, DownloadNamesArePlainFileNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case cases[] = {{"qamrotix4.2.zip", true},
                        {"qamrotix_4.2_amd64.deb", true},
                        {"a-b.C9", true},
                        {"", false},
                        {".hidden", false},
                        {"..", false},
                        {"a/b", false},
                        {"a\\b", false},
                        {"%2e%2e", false},
                        {"a b", false},
                        {"名字.zip", false},
                        {std::string(129, 'a'), false},
                        {std::string(128, 'a'), true}};
  for (const Case& c : cases) EXPECT_EQ(DownloadsFolder::IsPlainName(c.name), c.plain) << c.name;
  EXPECT_STREQ(DownloadsFolder::ContentType("x.deb"), "application/vnd.debian.binary-package");
  EXPECT_STREQ(DownloadsFolder::ContentType("x.unknown"), "application/octet-stream");
}

TEST(SiteRules, OneRangeOfBytesIsServedAsAPart) {
  using K = ByteRange::Kind;
  const struct {
    const char* header;
    size_t size;
    K kind;
    size_t from, count;
  } cases[] = {
      {"", 100, K::kWhole, 0, 0},
      {"bytes=0-9", 100, K::kPart, 0, 10},
      {"bytes=90-", 100, K::kPart, 90, 10},
      {"bytes=90-500", 100, K::kPart, 90, 10},  // cut at the end
      {"bytes=-5", 100, K::kPart, 95, 5},
      {"bytes=-500", 100, K::kPart, 0, 100},
      {"bytes=99-99", 100, K::kPart, 99, 1},
      {"bytes=100-", 100, K::kUnsatisfiable, 0, 0},
      {"bytes=-0", 100, K::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, K::kUnsatisfiable, 0, 0},
      {"bytes=5-4", 100, K::kWhole, 0, 0},      // malformed: the whole file
      {"bytes=0-1,5-6", 100, K::kWhole, 0, 0},  // several ranges: the whole file
      {"items=0-1", 100, K::kWhole, 0, 0},
      {"bytes=x-1", 100, K::kWhole, 0, 0},
      {"bytes=-", 100, K::kWhole, 0, 0},
      {"bytes=99999999999999999999-", 100, K::kWhole, 0, 0},
  };
  for (const auto& c : cases) {
    const ByteRange range = ReadRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    if (c.kind == K::kPart) {
      EXPECT_EQ(std::make_pair(range.from, range.count), std::make_pair(c.from, c.count)) << c.header;
    }
  }
}

TEST(SiteRules, TrendCountsOmissionFromTheWholeHistory) {
  // Twelve draws; blue 16 came only in the first, red 33 only in the second.
  // The chart shows the last five, so their gaps began long before its rows.
  std::vector<Draw> history;
  for (int i = 0; i < 12; ++i)
    history.push_back({2026001 + i, "2026-01-01", {1, 2, 3, 4, 5, i == 1 ? 33 : 6}, i == 0 ? 16 : 1});
  const std::vector<Draw> shown(history.end() - 5, history.end());
  const std::string svg = TrendSvg(shown, std::span<const Draw>(history).first(7)).str();
  // The cells as the chart lays them out: 19-pixel cells after a 60-pixel
  // issue column and a 22-pixel header, a 6-pixel gap before the blues.
  auto cell = [&](int x, int row) {
    const std::string at =
        "<text x=\"" + std::to_string(x + 9) + "\" y=\"" + std::to_string(22 + row * 19 + 14) + "\">";
    const size_t found = svg.find(at);
    return found == std::string::npos
               ? std::string("?")
               : svg.substr(found + at.size(), svg.find('<', found + at.size()) - found - at.size());
  };
  const int red33 = 60 + 32 * 19, blue16 = 60 + 33 * 19 + 6 + 15 * 19;
  EXPECT_EQ(cell(blue16, 4), "11");  // the last row: eleven draws since the first
  EXPECT_EQ(cell(red33, 0), "6");
  EXPECT_EQ(cell(red33, 4), "10");
  EXPECT_EQ(cell(blue16, 5 + 2), "11");  // 最大遗漏, the third summary row
  // With no history before the rows, the count starts at the first row.
  EXPECT_NE(TrendSvg(shown).view().find("<text x=\"" + std::to_string(blue16 + 9) + "\" y=\"112\">5</text>"),
            std::string::npos);
}

TEST(SiteRules, OneCheckListsAtMostItsBetsInAll) {
  const Draw draw{2026096, "2026-08-20", {3, 9, 14, 22, 27, 32}, 1};
  // 50 lines of 63 bets each (7 reds, 9 blues), then a small 复式.
  std::string text;
  for (int i = 0; i < 49; ++i) text += "01 02 03 04 05 06 07+01 02 03 04 05 06 07 08 09\n";
  text += "01 02 03 04 05 06 07+01\n";
  const TicketCheck check = CheckTickets(text, draw);
  ASSERT_EQ(check.lines.size(), 50u);
  EXPECT_EQ(check.bets, 49 * 63 + 7);
  size_t listed = 0;
  for (const TicketLine& line : check.lines) listed += line.listed.size();
  EXPECT_EQ(listed, 5u * 63);  // five whole lines fit in the 320, the sixth would not
  EXPECT_EQ(check.listedBets, 5 * 63);
  EXPECT_EQ(check.lines[4].listed.size(), 63u);
  EXPECT_TRUE(check.lines[5].listed.empty());
  EXPECT_TRUE(check.lines[49].listed.empty()) << "315 listed and 7 more pass the 320";
  // The wins are counted for every line, listed or not.
  const long long big = CheckTickets("01 02 03 04 05 06 07+01 02 03 04 05 06 07 08 09", draw).wins.WinningBets();
  const long long small = CheckTickets("01 02 03 04 05 06 07+01", draw).wins.WinningBets();
  EXPECT_EQ(check.wins.WinningBets(), big * 49 + small);
}

TEST(SiteRules, TicketLinesAreMeasuredInCharactersAndEchoedAsCleanUtf8) {
  const Draw draw{2026096, "2026-08-20", {3, 9, 14, 22, 27, 32}, 1};
  auto fullWidth = [](int number) {
    const char* digits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return std::string(digits[number / 10]) + digits[number % 10];
  };
  std::string wide;  // 18 reds and 16 blues written full-width: over 300 bytes
  for (int red = 1; red <= 18; ++red) wide += fullWidth(red) + "　";
  wide += "＋";
  for (int blue = 1; blue <= 16; ++blue) wide += fullWidth(blue) + (blue < 16 ? "　" : "");
  ASSERT_GT(wide.size(), 300u);
  struct Case {
    std::string line;
    std::string error;  // part of the line's error, "" when it parses
    std::string echoed;
  };
  std::string threeHundredAndOne;
  for (int i = 0; i < 301; ++i) threeHundredAndOne += "号";
  const Case cases[] = {
      {wide, "", wide},
      {threeHundredAndOne, "超过 300 个字符", threeHundredAndOne.substr(0, 300 * 3)},
      {std::string("01 02\xff\xfe 03", 10) + std::string(1, '\0') + "x", "", "01 02\uFFFD\uFFFD 03\uFFFDx"},
  };
  for (const Case& c : cases) {
    TicketCheck check = CheckTickets(c.line, draw);
    ASSERT_EQ(check.lines.size(), 1u);
    const TicketLine& line = check.lines[0];
    if (c.error.empty() && !c.echoed.starts_with("01 02")) {
      EXPECT_TRUE(line.ticket) << line.error;
      EXPECT_EQ(line.bets, 18564LL * 16);
    }
    if (!c.error.empty()) {
      EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
    EXPECT_EQ(line.text, c.echoed);
  }
}

TEST(SiteRules, OutsideValuesAreEscaped) {
  EXPECT_EQ(Html("<a href=\"x\">'&'</a>").view(), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  std::string page = Layout({"<title>", "/", "\"desc\""}, Html()).str();
  EXPECT_EQ(page.find("<title>"), page.find("<title>&lt;title&gt;"));
  EXPECT_NE(page.find("content=\"&quot;desc&quot;\""), std::string::npos);
}

Draw MakeDraw(int issue, std::array<int, 6> reds, int blue) { return Draw{issue, "2026-01-01", reds, blue}; }

TEST(SiteRules, RecordRowsRunFromTheFirstRecordedDrawNewestFirst) {
  const std::vector<Draw> draws = {MakeDraw(2026001, {1, 2, 3, 4, 5, 6}, 1),
                                   MakeDraw(2026002, {1, 2, 3, 4, 5, 6}, 1),
                                   MakeDraw(2026003, {7, 8, 9, 10, 11, 12}, 2),
                                   MakeDraw(2026004, {1, 2, 3, 4, 5, 6}, 3)};
  const Pick hitsFour{{1, 2, 3, 4, 20, 21}, 3};
  const Pick hitsNone{{20, 21, 22, 23, 24, 25}, 9};
  // 2026009 was never drawn (a guessed issue); 2026005 is pending.
  const std::vector<IssuedPick> recorded = {{.issue = 2026002, .pick = hitsNone},
                                            {.issue = 2026004, .pick = hitsFour},
                                            {.issue = 2026005, .pick = hitsNone},
                                            {.issue = 2026009, .pick = hitsNone}};
  auto rows = RecordRows(draws, recorded);
  struct Expected {
    int issue;
    PickKind kind;
  };
  const Expected expected[] = {{2026005, PickKind::kPending},
                               {2026004, PickKind::kRecorded},
                               {2026003, PickKind::kRecomputed},
                               {2026002, PickKind::kRecorded}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].issue, expected[i].issue);
    EXPECT_EQ(rows[i].kind, expected[i].kind) << rows[i].issue;
    EXPECT_EQ(rows[i].draw.has_value(), expected[i].kind != PickKind::kPending);
  }
  RecordTally tally = TallyRecorded(draws, recorded);
  EXPECT_EQ(tally.picks, 2);
  EXPECT_EQ(tally.redHits, 4);
  EXPECT_EQ(tally.blueHits, 1);
  EXPECT_EQ(tally.outcomes[4][1], 1);
  EXPECT_EQ(tally.outcomes[0][0], 1);
  EXPECT_EQ(tally.cumulativeMeanRed, (std::vector<double>{0.0, 2.0}));

  // Nothing recorded has been drawn yet: only the latest draw, recomputed.
  rows = RecordRows(draws, {{.issue = 2026005, .pick = hitsNone}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].issue, 2026004);
  EXPECT_EQ(rows[1].kind, PickKind::kRecomputed);
}

TEST(SiteRules, ChartDrawsTheMeansInsideTheBand) {
  EXPECT_EQ(CumulativeHitsSvg({}).view(), "");
  std::string one = CumulativeHitsSvg({1.0}).str();
  EXPECT_NE(one.find("<circle"), std::string::npos);
  EXPECT_EQ(one.find("<polyline"), std::string::npos);
  std::string svg = CumulativeHitsSvg({0.0, 1.5, 1.0, 9.0}).str();
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("<polygon"), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
  EXPECT_NE(svg.find("第4注"), std::string::npos);
  // Means above the scale are drawn at its top, never outside the picture.
  EXPECT_NE(svg.find("630.0,12.0"), std::string::npos);
}

}  // namespace
}  // namespace qx::site
