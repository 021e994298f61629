#include <gtest/gtest.h>

#include "player/draw_records.h"
#include "player/ticket_check.h"
#include "player/tickets_file.h"
#include "player/win_notice.h"

namespace {

TEST(PlayerRules, ListedRecordsBecomeDrawsOldestFirstAndBadOnesAreLeftOut) {
  const std::vector<std::string> issues = {"26096", "26095", "26094", "26093", "26092", "26091"};
  const std::vector<std::string> numbers = {
      "03 09 14 22 27 32|01",
      "32 01 14 22 27 09|16",  // unsorted reds are sorted
      "03 09 14 22 27 34|01",  // red out of range
      "03 03 14 22 27 32|01",  // repeated red
      "03 09 14 22 27|01",     // five reds
      "0a 09 14 22 27 32|01",
  };
  const std::vector<ssq::Draw> draws = DrawsFromPastRecords(issues, numbers);
  const std::vector<ssq::Draw> expected = {
      {"26095", {1, 9, 14, 22, 27, 32}, 16},
      {"26096", {3, 9, 14, 22, 27, 32}, 1},
  };
  EXPECT_EQ(draws, expected);
  EXPECT_TRUE(DrawsFromPastRecords({}, {}).empty());
}

TEST(PlayerRules, PickCaptionsBecomeTicketLines) {
  struct Case {
    std::string caption;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"03 09 14 22 27 32  16", "03 09 14 22 27 32+16"},
      {"32 09 14 22 27 03  1 ", "03 09 14 22 27 32+01"},
      {"01 02 03 04 05 06 07 08  01", "01 02 03 04 05 06 07 08+01"},
      {"未 推 荐", std::nullopt},
      {"", std::nullopt},
      {"03 09 14 22 27  16", std::nullopt},
      {"03 09 14 22 27 32", std::nullopt},
      {"03 09 14 22 27 32  07\n08", std::nullopt},  // two blues
      {"胆 01 拖 02 03 04 05 06 07  08", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TicketFromPick(c.caption), c.line) << c.caption;
}

TEST(PlayerRules, TicketsFileKeepsEveryLineItCannotRead) {
  // Hand-edited: a BOM, CRLF, a blank line, a bad bet, bytes that are not
  // UTF-8, and a note holding a second tab.
  const std::string content =
      "\xEF\xBB\xBF"
      "01 02 03 04 05 06+07\t我的号\r\n"
      "\n"
      "01 02 03+07\n"
      "\xFF\xFE 01\tx\n"
      "胆 01 拖 02 03 04 05 06 07+08\ta\tb\n"
      "\tonly a note";
  const std::vector<TicketLine> lines = ReadTicketsFile(content);
  const std::vector<TicketLine> expected = {
      {"01 02 03 04 05 06+07", "我的号"},
      {"01 02 03+07", ""},
      {"\xFF\xFE 01", "x"},
      {"胆 01 拖 02 03 04 05 06 07+08", "a\tb"},
      {"", "only a note"},
  };
  EXPECT_EQ(lines, expected);
  const std::string written = TicketsFileText(lines);
  EXPECT_EQ(written,
            "01 02 03 04 05 06+07\t我的号\n01 02 03+07\n\xFF\xFE 01\tx\n"
            "胆 01 拖 02 03 04 05 06 07+08\ta b\n\tonly a note\n");
  // What is written reads back to the same lines (the inner tab became a blank).
  std::vector<TicketLine> again = expected;
  again[3].note = "a b";
  EXPECT_EQ(ReadTicketsFile(written), again);
  EXPECT_EQ(TicketsFileText({{"01\n02", "x\ty"}}), "01 02\tx y\n");
  // A line of stray carriage returns and blanks is blank too: kept, it would be
  // written as blanks and be gone at the next reading.
  EXPECT_EQ(ReadTicketsFile("01 02 03 04 05 06+07\n\r\r\n \t\r\n"),
            (std::vector<TicketLine>{{"01 02 03 04 05 06+07", ""}}));
  // An editor that adds its BOM before an old one leaves two.
  EXPECT_EQ(ReadTicketsFile("\xEF\xBB\xBF\xEF\xBB\xBF"
                            "01 02 03 04 05 06+07\n"),
            (std::vector<TicketLine>{{"01 02 03 04 05 06+07", ""}}));
  // Two files joined into one: the second's BOM starts a line after blank ones.
  EXPECT_EQ(ReadTicketsFile("01 02 03 04 05 06+07\n\n\xEF\xBB\xBF"
                            "01 02 03 04 05 07+08\n"),
            (std::vector<TicketLine>{{"01 02 03 04 05 06+07", ""}, {"01 02 03 04 05 07+08", ""}}));
}

TEST(PlayerRules, WinsAndPrizeMoneyTexts) {
  struct Case {
    ssq::Wins wins;
    std::string wonText;
    std::string money;
  };
  const Case cases[] = {
      {{{1, 0, 0, 0, 0, 0, 0}}, "未中奖", "0 元"},
      {{{0, 0, 0, 2, 7, 5, 0}}, "三等奖 2 注，四等奖 7 注，五等奖 5 注", "7450 元"},
      {{{0, 1, 0, 0, 0, 0, 0}}, "一等奖 1 注", "浮动"},
      {{{0, 1, 0, 6, 0, 0, 0}}, "一等奖 1 注，三等奖 6 注", "18000 元 + 浮动"},
      {{{0, 0, 0, 0, 0, 0, 3}}, "六等奖 3 注", "15 元"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WinsText(c.wins), c.wonText);
    EXPECT_EQ(PrizeMoneyText(c.wins), c.money);
  }
}

TEST(PlayerRules, CheckingSumsOverEveryDrawGiven) {
  const ssq::Ticket ticket = *ssq::ParseTicket("01 02 03 04 05 06+07").ticket;
  const std::vector<ssq::Draw> draws = {
      {"1", {1, 2, 3, 4, 5, 6}, 7},        // 6+1
      {"2", {1, 2, 3, 4, 5, 33}, 7},       // 5+1
      {"3", {1, 2, 3, 31, 32, 33}, 8},     // 3+0
      {"4", {10, 11, 12, 13, 14, 15}, 7},  // 0+1
  };
  EXPECT_EQ(CheckTicket(ticket, draws), (ssq::Wins{{1, 1, 0, 1, 0, 0, 1}}));
}

TEST(PlayerRules, SavedTicketsAreCheckedOnlyAgainstDrawsNewerThanTheLastCheck) {
  const std::vector<ssq::Draw> draws = {{"26095", {1, 2, 3, 4, 5, 6}, 7},
                                        {"26096", {1, 4, 16, 22, 26, 31}, 4},
                                        {"26097", {3, 9, 14, 22, 27, 32}, 1}};
  struct Case {
    const char* lastChecked;
    std::vector<std::string> checked;
  };
  const Case cases[] = {
      {"", {"26097"}},  // never checked: the latest only
      {"2026095", {"26096", "26097"}},
      {"2026096", {"26097"}},
      {"2026097", {}},
      {"2026100", {}},  // checked against a draw this list does not reach yet
      {"2025150", {"26095", "26096", "26097"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> checked;
    for (const ssq::Draw& draw : DrawsToCheck(draws, c.lastChecked)) checked.push_back(draw.issue);
    EXPECT_EQ(checked, c.checked) << c.lastChecked;
  }
  EXPECT_TRUE(DrawsToCheck({}, "").empty());

  EXPECT_EQ(FullIssue("26097"), "2026097");
  EXPECT_EQ(FullIssue("2026097"), "2026097");
  EXPECT_EQ(ReadCheckedIssue(CheckedIssueFileText("2026097")), "2026097");
  EXPECT_EQ(ReadCheckedIssue("2026097\r\n"), "2026097");
  for (const char* bad : {"", "26097\n", "2026O97\n", "20260970\n"}) EXPECT_EQ(ReadCheckedIssue(bad), "") << bad;
}

TEST(PlayerRules, WinNoticeNamesEachDrawWithItsWinningBetsAndMoney) {
  const std::vector<ssq::Draw> draws = {{"26096", {1, 4, 16, 22, 26, 31}, 4}, {"26097", {3, 9, 14, 22, 27, 32}, 1}};
  // Against 2026097: a 4+0 (五等奖 10 元) and a 0+1 (六等奖 5 元); the bad
  // line and the losing one count for nothing.
  const std::string tickets = "03 09 14 22 01 02+05\tA\n10 11 12 13 15 17+01\n不是号码\n05 06 07 08 10 11+02\n";
  const std::vector<DrawWinnings> wins = SavedTicketWins(tickets, draws);
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(wins[0].issue, "2026097");
  EXPECT_EQ(WinNoticeText(wins, kMostNoticeLines), "第2026097期：您的 2 注彩票中奖，合计 15 元");
  EXPECT_TRUE(SavedTicketWins("05 06 07 08 10 11+02\n", draws).empty());

  struct Case {
    std::vector<DrawWinnings> winnings;
    size_t most;
    std::string text;
  };
  const Case cases[] = {
      {{{"2026097", {{0, 1, 0, 0, 0, 0, 0}}}}, 8, "第2026097期：您的 1 注彩票中奖，含一等奖或二等奖，奖金浮动"},
      {{{"2026097", {{0, 0, 1, 1, 0, 0, 0}}}},
       8,
       "第2026097期：您的 2 注彩票中奖，合计 3000 元，另有一等奖或二等奖浮动奖金"},
      {{{"2026095", {{0, 0, 0, 0, 0, 0, 1}}},
        {"2026096", {{0, 0, 0, 0, 1, 0, 0}}},
        {"2026097", {{0, 0, 0, 0, 0, 1, 0}}}},
       2,
       "第2026096期：您的 1 注彩票中奖，合计 200 元\n第2026097期：您的 1 注彩票中奖，合计 10 元\n"
       "另有 1 期中奖，请在“中奖查询”中查看"},
  };
  for (const Case& c : cases) EXPECT_EQ(WinNoticeText(c.winnings, c.most), c.text);
}

}  // namespace
