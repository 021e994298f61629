// The ledger's rules: purchases against chosen draws with exact money, the
// ledger file's round trip and its damaged lines, the server's prize answer,
// the issues a purchase may be for, the notice's line and the CSV.
#include <gtest/gtest.h>

#include "player/ledger.h"
#include "player/ledger_file.h"

namespace {

// The library lists 2026090 and 2026091; the server knows 2026092 as well,
// with its 一等奖 not announced yet, and the amounts of 2026090.
const std::vector<ssq::Draw> kLibrary = {
    {"26090", {1, 2, 3, 4, 5, 6}, 7},
    {"26091", {10, 11, 12, 13, 14, 15}, 1},
};
// Server records use seven-digit issues, while the library uses five-digit ones that the ledger
// matches to the same draws. A nullopt amount is a 一等奖 or 二等奖 not yet announced. 2026091 hits
// neither of those tiers, so its empty amounts change nothing.
const std::vector<AnnouncedDraw> kAnnounced = {
    {"2026090", ssq::Draw{"2026090", {1, 2, 3, 4, 5, 6}, 7}, 5000000, 150000},
    {"2026091", ssq::Draw{"2026091", {10, 11, 12, 13, 14, 15}, 1}, std::nullopt, std::nullopt},
    {"2026092", ssq::Draw{"2026092", {1, 2, 3, 4, 5, 6}, 8}, std::nullopt, std::nullopt},
};

// Makes a purchase with an empty note. If MakePurchase rejects the ticket, the test fails with its
// error and a default Purchase is returned, so the fixture still has five entries.
Purchase Bought(const char* issue, const char* ticket) {
  std::string error;
  std::optional<Purchase> purchase = MakePurchase(issue, ticket, "", &error);
  EXPECT_TRUE(purchase) << ticket << ": " << error;
  return purchase.value_or(Purchase{});
}

// Five purchases over four issues. The two for 2026092 become one ledger row, so the ledger has
// four rows.
std::vector<Purchase> FixturePurchases() {
  return {
      // 复式 of 7 reds and 2 blues: 6+1, 6+0, six 5+1 and six 5+0.
      Bought("2026090", "01 02 03 04 05 06 07+07 08"),
      // 胆拖: 4+1 three times, 3+1 twice.
      Bought("2026091", "胆 10 11 拖 12 13 01 02 03+01"),
      // A 一等奖 whose amount is not announced, and a 5+1 beside it.
      Bought("2026092", "01 02 03 04 05 06+08"),
      Bought("2026092", "01 02 03 04 05 33+08"),
      // Not drawn yet.
      Bought("2026093", "01 02 03 04 05 06+01"),
  };
}

// Fixed tiers traced for 2026090: six 三等奖 at 3000 and six 四等奖 at 200 give 19200, and the announced
// 5000000 and 150000 bring it to 5169200. For 2026091 it is three 200s and two 10s, 620.
TEST(LedgerRules, PurchasesAgainstChosenDrawsGiveExactMoney) {
  const Ledger ledger = BuildLedger(FixturePurchases(), kLibrary, kAnnounced);
  struct Case {
    std::string issue;
    long long bets, cost;
    std::string wins, prize;
    long long prizeYuan, unknownBets, spentTotal, wonTotal;
  };
  // Each bet costs 2 元. The 复式 is C(7,6) × 2 blues = 14 bets, and the 胆拖 chooses 4 of its 5 拖
  // beside the two 胆, 5 bets. Running spent goes 28, 38, 42, 44.
  const Case cases[] = {
      {"2026090", 14, 28, "一等奖 1 注，二等奖 1 注，三等奖 6 注，四等奖 6 注", "5169200 元", 5169200, 0, 28, 5169200},
      {"2026091", 5, 10, "四等奖 3 注，五等奖 2 注", "620 元", 620, 0, 38, 5169820},
      {"2026092", 2, 4, "一等奖 1 注，三等奖 1 注", "3000 元 + 浮动/未公布", 3000, 1, 42, 5172820},
      {"2026093", 1, 2, "未开奖", "未开奖", 0, 0, 44, 5172820},
  };
  // Rows come one per issue in issue order, not one per purchase.
  ASSERT_EQ(ledger.rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const LedgerRow& row = ledger.rows[i];
    EXPECT_EQ(row.issue, c.issue);
    EXPECT_EQ(row.bets, c.bets) << c.issue;
    EXPECT_EQ(row.costYuan, c.cost) << c.issue;
    EXPECT_EQ(RowWinsText(row), c.wins) << c.issue;
    EXPECT_EQ(RowPrizeText(row), c.prize) << c.issue;
    EXPECT_EQ(row.prizeYuan, c.prizeYuan) << c.issue;
    EXPECT_EQ(row.unknownBets, c.unknownBets) << c.issue;
    EXPECT_EQ(row.spentTotal, c.spentTotal) << c.issue;
    EXPECT_EQ(row.wonTotal, c.wonTotal) << c.issue;
  }
  EXPECT_EQ(ledger.bets, 22);
  EXPECT_EQ(ledger.spentYuan, 44);
  EXPECT_EQ(ledger.wonYuan, 5172820);
  // NetYuan is won minus spent: 5172820 − 44 = 5172776.
  EXPECT_EQ(ledger.NetYuan(), 5172776);
  EXPECT_EQ(ledger.unknownBets, 1);
  // pendingYuan is money on issues not drawn yet. 2026093's 2 元 is also inside spentYuan, so the
  // net already subtracts it.
  EXPECT_EQ(ledger.pendingYuan, 2);
  EXPECT_EQ(LedgerTotalsText(ledger),
            "合计 4 期，22 注，投入 44 元，中奖 5172820 元，盈亏 5172776 元；其中 2 元所购的期还未开奖；"
            "另有 1 注一等奖或二等奖的奖金浮动、尚未公布，未计入中奖金额。");

  // Without the server's answer the top tiers of 2026090 float too, and
  // 2026092 is not known to be drawn.
  const Ledger alone = BuildLedger(FixturePurchases(), kLibrary, {});
  // With no announced amounts, both the 6+1 and the 6+0 of 2026090 become unknown bets, and only
  // the 19200 of fixed tiers is counted.
  EXPECT_EQ(RowPrizeText(alone.rows[0]), "19200 元 + 浮动/未公布");
  EXPECT_EQ(alone.wonYuan, 19200 + 620);
  EXPECT_EQ(alone.unknownBets, 2);
  // 2026092 is absent from the library, so its 4 元 joins 2026093's 2 元 as pending, and its 6+1 no
  // longer counts as unknown.
  EXPECT_EQ(alone.pendingYuan, 4 + 2);
}

TEST(LedgerRules, ExpectedReturnIsExactForFixedPrizesAndAddsAnnouncedOnes) {
  const Ledger ledger = BuildLedger(FixturePurchases(), kLibrary, kAnnounced);
  const ExpectedReturn expected = GameExpectedReturn(ledger, kAnnounced);
  EXPECT_EQ(expected.fixedNumerator, 8617950);
  // The denominator is C(33,6) × 16 outcomes times 2 元 per bet, 1107568 × 16 × 2. The fraction is
  // therefore the average return per yuan over every equally likely draw.
  EXPECT_EQ(expected.fixedDenominator, 35442176);
  // Only 2026090 has both amounts announced.
  EXPECT_EQ(expected.announcedDraws, 1);
  // One outcome wins an announced 一等奖 and the 15 with a wrong blue win the 二等奖. Hence 5000000 +
  // 150000 × 15 is added to the fixed numerator.
  EXPECT_DOUBLE_EQ(expected.withAnnouncedPerYuan, (8617950.0 + 5000000.0 + 150000.0 * 15) / 35442176.0);
  const std::string text = ExpectedReturnText(expected);
  // 8617950/35442176 rounds to 0.2432, and (8617950 + 7250000)/35442176 rounds to 0.4477.
  EXPECT_NE(text.find("平均返还 0.2432 元（按规则精确计算：8617950/35442176）"), std::string::npos) << text;
  EXPECT_NE(text.find("（1 期平均），为 0.4477 元"), std::string::npos) << text;
  EXPECT_NE(text.find("不含："), std::string::npos);
  // Without any answer no draw has both amounts, so the count is zero.
  EXPECT_EQ(GameExpectedReturn(BuildLedger(FixturePurchases(), kLibrary, {}), {}).announcedDraws, 0);
  // Only drawn issues count: 44 less 2026093's 2 gives 42, and 5172820 / 42 = 123162.3810.
  EXPECT_EQ(
      OwnReturnText(ledger),
      "你的回报：已开奖各期投入 42 元，中奖 5172820 元，每 1 元得回 123162.3810 元（另有一、二等奖奖金未公布，未计入）。");
}

TEST(LedgerRules, NoticeLineGivesThisDrawAndTheRunningAccount) {
  const Ledger ledger = BuildLedger(FixturePurchases(), kLibrary, kAnnounced);
  struct Case {
    std::string issue, line;
  };
  // An issue before every purchase gives an empty line. The totals run through the issue asked
  // for, and 2026092's line notes its unannounced 一等奖.
  const Case cases[] = {
      {"2026089", ""},
      {"2026091", "本期投入 10 元，中奖 620 元；累计投入 38 元，累计中奖 5169820 元"},
      {"2026092",
       "本期投入 4 元，中奖 3000 元；累计投入 42 元，累计中奖 5172820 元（本期一、二等奖奖金未公布，未计入）"},
      // Nothing bought for this draw: the account up to it.
      {"2026094", "本期投入 0 元，中奖 0 元；累计投入 44 元，累计中奖 5172820 元"},
  };
  for (const Case& c : cases) EXPECT_EQ(LedgerNoticeLine(ledger, c.issue), c.line) << c.issue;
}

TEST(LedgerRules, CsvHasAByteOrderMarkARowPerDrawAndTheTotal) {
  const std::string csv = LedgerCsvText(BuildLedger(FixturePurchases(), kLibrary, kAnnounced));
  // The CSV starts with the UTF-8 byte order mark and ends its lines with CRLF.
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF期号,开奖号码,注数,投入（元）,一等奖（注）,")) << csv;
  // Each row is searched with a line break on both sides, so only a whole row matches. After cost
  // come the six tier counts, then prize, unknown bets, running spent, running won and net.
  // 2026093 leaves the tier and prize cells blank, and the total row leaves the numbers and tiers
  // blank.
  const std::string rows[] = {
      "\r\n2026090,01 02 03 04 05 06+07,14,28,1,1,6,6,0,0,5169200,0,28,5169200,5169172\r\n",
      "\r\n2026091,10 11 12 13 14 15+01,5,10,0,0,0,3,2,0,620,0,38,5169820,5169782\r\n",
      "\r\n2026093,未开奖,1,2,,,,,,,,0,44,5172820,5172776\r\n",
      "\r\n合计,,22,44,,,,,,,5172820,1,44,5172820,5172776\r\n",
  };
  for (const std::string& row : rows) EXPECT_NE(csv.find(row), std::string::npos) << row;
}

TEST(LedgerFile, PurchasesRoundTripAndDamagedLinesAreKeptInPlace) {
  std::vector<LedgerLine> lines;
  for (Purchase purchase : FixturePurchases()) {
    // A tab would split the note into an extra field, so it is written as a blank. The note is
    // compared in that form after reading.
    purchase.note = "周二\t复式";  // a tab in a note becomes a blank
    lines.push_back({0, purchase, "", ""});
  }
  // A version line and a column-heading remark precede the purchases. Each purchase line holds
  // issue, ticket, bets, yuan and note, separated by tabs.
  const std::string text = LedgerFileText(lines);
  EXPECT_TRUE(
      text.starts_with("# qamrotix ledger 1\n# 期号\t号码\t注数\t金额（元）\t备注\n"
                       "2026090\t01 02 03 04 05 06 07+07 08\t14\t28\t周二 复式\n"))
      << text;
  const LedgerRead read = ReadLedgerFile(text);
  ASSERT_TRUE(read.error.empty()) << read.error;
  ASSERT_EQ(read.lines.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(read.lines[i].purchase);
    Purchase expected = *lines[i].purchase;
    expected.note = "周二 复式";
    EXPECT_EQ(*read.lines[i].purchase, expected);
  }
  // Writing the lines that were read reproduces the file byte for byte.
  EXPECT_EQ(LedgerFileText(read.lines), text);

  // Damaged lines, each reported with its line number, and written back
  // where they were when a purchase is added.
  const std::string damaged =
      "\xEF\xBB\xBF# qamrotix ledger 1\r\n"
      "2026090\t01 02 03 04 05 06+07\t1\t2\r\n"
      "\r\n"
      "# 手写的备注\n"
      "2026090\t01 02 03 04 05 06 07+07\t1\t2\t注数改坏了\n"
      "2026090\t01 02 03 04 05 06+07\t1\t3\n"
      "2026090 01 02 03 04 05 06+07 1 2\n"
      "2026\t01 02 03 04 05 06+07\t1\t2\n"
      "2026091\t01 02 03 04 05 34+07\t1\t2\n"
      "2026091\t\xFF\xFE\t1\t2\n"
      "2026091\t1 2 3 4 5 6+7\t1\t2\n";
  // lineNumber counts from 1 over the raw file, including the header, blank and remark lines.
  struct Case {
    int lineNumber;
    std::string problem;  // "" for a line that reads
  };
  const Case cases[] = {
      {2, ""},
      {4, ""},  // a remark
      {5, "注数“1”与号码不符（号码为 7 注）"},
      {6, "金额“3”与注数不符（应为 2 元）"},
      {7, "应有 4 或 5 个以制表符分隔的字段，实有 1 个"},
      {8, "期号“2026”不是 7 位期号"},
      {9, "红球“34”不在 01–33 之间"},
      {10, "*"},  // any reason: not a ticket
      {11, ""},   // the player's spelling reads and stays
  };
  LedgerRead broken = ReadLedgerFile(damaged);
  // Damaged lines do not fail the whole read. The error stays empty and each problem sits on its
  // own line.
  ASSERT_TRUE(broken.error.empty());
  ASSERT_EQ(broken.lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(broken.lines[i].lineNumber, cases[i].lineNumber);
    if (cases[i].problem == "*")
      EXPECT_TRUE(broken.lines[i].Damaged()) << cases[i].lineNumber;
    else
      EXPECT_EQ(broken.lines[i].problem, cases[i].problem) << cases[i].lineNumber;
  }
  // Unpadded numbers are accepted, and the ticket keeps the player's spelling rather than a
  // normalized one.
  EXPECT_EQ(broken.lines[8].purchase->ticket, "1 2 3 4 5 6+7");
  // Each damaged line's number and problem are joined with "；" in file order.
  EXPECT_TRUE(DamagedLinesText(broken.lines).starts_with("第 5 行：注数“1”与号码不符（号码为 7 注）；第 6 行："));

  // The new purchase has line number 0 and is written after every line read.
  broken.lines.push_back({0, Bought("2026093", "01 02 03 04 05 06+01"), "", ""});
  const std::string rewritten = LedgerFileText(broken.lines);
  for (const char* kept : {"# 手写的备注\n",
                           "2026090\t01 02 03 04 05 06 07+07\t1\t2\t注数改坏了\n",
                           "2026090 01 02 03 04 05 06+07 1 2\n",
                           "2026091\t\xFF\xFE\t1\t2\n",
                           "2026091\t1 2 3 4 5 6+7\t1\t2\n2026093\t01 02 03 04 05 06+01\t1\t2\n"})
    EXPECT_NE(rewritten.find(kept), std::string::npos) << kept;
  // Read again, the same lines are damaged and nothing was lost.
  const LedgerRead again = ReadLedgerFile(rewritten);
  EXPECT_EQ(again.lines.size(), broken.lines.size());
  int damagedCount = 0;
  for (const LedgerLine& line : again.lines) damagedCount += line.Damaged();
  EXPECT_EQ(damagedCount, 6);
}

TEST(LedgerFile, AFileOfAnotherVersionOrKindIsNotRead) {
  struct Case {
    std::string content, error;
  };
  // Empty or blank-only input is an empty ledger with no error. A different version or a missing
  // header gives an error and no lines at all, not even lines that would parse.
  const Case cases[] = {
      {"", ""},
      {"\n\n", ""},
      {"# qamrotix ledger 2\n2026090\tx\n", "账本文件的版本“2”不是本程序能读的版本 1"},
      {"2026090\t01 02 03 04 05 06+07\t1\t2\n", "第 1 行不是账本文件的开头“# qamrotix ledger 1”"},
  };
  for (const Case& c : cases) {
    const LedgerRead read = ReadLedgerFile(c.content);
    EXPECT_EQ(read.error, c.error) << c.content;
    EXPECT_TRUE(read.lines.empty());
  }
}

TEST(LedgerRules, PrizeAnswerRecordsAreReadAndBadOnesLeftOut) {
  // nullopt means the text is not a prize answer at all.
  EXPECT_FALSE(ReadPrizeAnswer(""));
  EXPECT_FALSE(ReadPrizeAnswer("<html>"));
  // "0" is a valid answer that has no records.
  ASSERT_TRUE(ReadPrizeAnswer("0"));
  EXPECT_TRUE(ReadPrizeAnswer("0")->empty());
  // A record is issue*fourteen digits for six reds and the blue*一等奖*二等奖, and an empty amount means
  // not announced. Each record after the second has one defect: blue 34, thirteen digits, a
  // non-numeric amount, a six-digit issue, or a missing field.
  const auto read = ReadPrizeAnswer(
      "2026090*01020304050607*5000000*150000|"
      "2026091*10111213141501**|"
      "2026092*01020304050634*1*2|"  // blue 34
      "2026093*0102030405060*1*2|"   // short numbers
      "2026094*01020304050607*-*2|"
      "202609*01020304050607*1*2|"
      "2026095*01020304050607*7");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<AnnouncedDraw>{kAnnounced[0], kAnnounced[1]}));
  // The query asks for the issue range qs to jz under the program's name.
  EXPECT_EQ(PrizeRequestPath("qamrotix", "2026001", "2026097"), "/soft/qamrotix/php/jj.php?qs=2026001&jz=2026097");
}

TEST(LedgerRules, PurchaseIssuesOfferTheNextDrawFirstThenListedOnes) {
  struct Case {
    std::vector<ssq::Draw> draws;
    std::vector<std::string> choices;
  };
  // The draw after the latest listed one comes first, then the listed issues newest first. An
  // empty library offers nothing. After 25152, both 2025153 and 2026001 are offered as the next
  // draw.
  const Case cases[] = {
      {{}, {}},
      {kLibrary, {"2026092", "2026091", "2026090"}},
      // Late in a year the next draw may be the new year's first.
      {{{"25152", {1, 2, 3, 4, 5, 6}, 7}}, {"2025153", "2026001", "2025152"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PurchaseIssueChoices(c.draws), c.choices);
}

}  // namespace
