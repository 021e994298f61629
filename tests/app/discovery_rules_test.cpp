/*
 * Checks discovery, the update check, window centring and the about box as tables of inputs and
 * expected outputs, calling the rule functions directly with no window or server. Local and
 * LocalToUtf8 carry Chinese texts into and out of the local code page, so the rules see local text
 * while the checks compare UTF-8.
 */
#include <gtest/gtest.h>

#include "app/discovery_rules.h"
#include "app/main_window.h"
#include "app/menus_text.h"
#include "net/codepage.h"

namespace {

TEST(DiscoveryRules, AnswerMovesServerBaseOnlyWithMoreThanOneField) {
  struct Case {
    Text answer;
    Text expected;
  } cases[] = {
      {"a*b", "http://a"},
      {"a", "http://old"},
      {"a*", "http://old"},
      {"", "http://old"},
      {"a*b*c", "http://a"},
      {" a *b", "http:// a "},
      {"*b", "http://"},
      {"h.example:81*x", "http://h.example:81"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiscoveredServerBase(c.answer, "http://old"), c.expected) << c.answer.bytes();
  }
  EXPECT_EQ(DiscoveryUrl("http://h"), "http://h/payjs/fh.php");
  EXPECT_EQ(AnnouncementUrl("http://h", "qamrotix"), "http://h/soft/qamrotix/bbxx_win.php");
}

// The version is at most three characters after the first v or V, so v4.10 reads 4.1, which is
// below 4.2, and "new version" yields ers.
TEST(UpdateRules, AnnouncedVersionAndComparison) {
  struct Case {
    Text notice;
    Text version;
    bool newer;  // than "4.2"
  } cases[] = {
      {Local("发现新版本v4.3，下载地址http://d.example/q.exe。"), "4.3", true},
      {Local("当前版本v4.2。"), "4.2", false},
      {Local("新版V5.0。"), "5.0", true},
      {Local("新版v4.10。"), "4.1", false},
      {"new version v5.0", "ers", false},  // the first v wins; no leading number reads 0
      {Local("无版本信息"), "", false},
      {"v4", "4", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnnouncedVersion(c.notice), c.version) << LocalToUtf8(c.notice);
    EXPECT_EQ(IsNewerVersion("4.2", AnnouncedVersion(c.notice)), c.newer) << LocalToUtf8(c.notice);
  }
}

// The announcement stays wanted while its version, read as a number, is below 1: the empty text
// and ers read 0, and 0.99 is below 1.
TEST(UpdateRules, AnnouncementIsFetchedUntilAVersionOfOneOrMore) {
  struct Case {
    Text latest;
    bool fetch;
  } cases[] = {{"0", true}, {"", true}, {"0.99", true}, {"ers", true}, {"1", false}, {"4.3", false}, {"1.0", false}};
  for (const Case& c : cases) EXPECT_EQ(NeedsAnnouncement(c.latest), c.fetch) << c.latest.bytes();
}

TEST(UpdateRules, DownloadAddressIsTheLastBeforeTheLastFullStop) {
  struct Case {
    const char* name;
    Text notice;
    Text address;
  } cases[] = {
      {"one address", Local("新版v4.3，下载：http://d.example/q.exe。谢谢"), "http://d.example/q.exe"},
      {"two addresses", Local("v4.3 http://a.example/1 或 http://b.example/2。"), "http://b.example/2"},
      {"address after the last stop unused",
       Local("v4.3 http://a.example/1。 http://b.example/2"),
       "http://a.example/1"},
      {"capital scheme", Local("v4.3 HTTP://A.example/x。"), "HTTP://A.example/x"},
      {"no full stop", Local("v4.3 http://a.example/1"), ""},
      {"no address", Local("v4.3 请到官网下载。"), ""},
      {"https is not looked for", Local("v4.3 https://a.example/1。"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadAddress(c.notice), c.address) << c.name;
}

TEST(UpdateRules, UpToDateConfirmation) {
  EXPECT_EQ(LocalToUtf8(UpToDateText(Local("Qalmor双色球荐号器"), "4.2")), "Qalmor双色球荐号器v4.2 已是最新版本!");
}

// Spare width is halved by integer division: (1366 - 849) / 2 = 258.5 gives 258, and (800 - 849) /
// 2 = -24.5 gives -24, not -25.
TEST(WindowRules, CentringTruncatesTowardZero) {
  struct Case {
    int screen;
    int outer;
    int left;
  } cases[] = {{1366, 849, 258}, {1366, 1097, 134}, {1920, 1097, 411}, {800, 849, -24}, {800, 800, 0}};
  for (const Case& c : cases) EXPECT_EQ(CentredLeft(c.screen, c.outer), c.left) << c.screen << " " << c.outer;
}

TEST(MenuTexts, AboutBoxLinesAndLinkLine) {
  // Lines are joined by CRLF, and the last line is the site address with /news/news.php?class2=81
  // appended.
  const std::string text = LocalToUtf8(AboutBoxText(Local("Qalmor双色球荐号器"), "705329187", "http://127.0.0.1:8080"));
  const std::string expected =
      "\"Qalmor双色球荐号器\"为中国福利彩票-双色球号码分析推荐工具，专为中奖而生！\r\n"
      "\r\n"
      "独家装备新一代随机数推算内核，通过计算机强大的计算能力，多核心多线程运算海量科学公式与数据，"
      "实现了人脑难以达到的效率与精准。还不赶快推荐一注试试？说不定下一期五百万就是您的！\r\n"
      "\r\n"
      "\r\n"
      "Qalmor科技 QALMOR\r\n"
      "\r\n"
      "QQ交流群：705329187\r\n"
      "\r\n"
      "官方网站：http://127.0.0.1:8080\r\n"
      "\r\n"
      "彩票预测：http://127.0.0.1:8080/news/news.php?class2=81";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(LocalToUtf8(AboutBoxTitle("4.2")), "Qalmor双色球荐号器v4.2");
  EXPECT_EQ(LocalToUtf8(CopyrightCaption("http://s.example", "123")),
            "Qalmor科技 QALMOR| 官方网站 http://s.example | QQ交流群 123");
}

}  // namespace
