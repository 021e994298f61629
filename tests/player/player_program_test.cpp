// The player's tools in the whole program against a canned site: the
// "号码工具" menu opens both windows with the listed draws, a new fetch
// redraws them, a failed one leaves them, the ticket window imports the
// picks the main window shows, a new draw in which a saved ticket won is
// told once, and a wheel goes to the ticket check.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/player_tools.h"
#include "lottery/past_draws_view.h"
#include "player/ledger_window.h"
#include "player/ticket_window.h"
#include "player/trend_chart.h"
#include "player/trend_window.h"
#include "player/win_notifier.h"
#include "player/wheel_window.h"
#include "tests/support/canned_server.h"
#include "tests/support/program_fixture.h"

namespace {

// The only paths the canned site serves; any other path answers 404.
const char kDrawsPath[] = "/soft/qamrotix/php/index.php";
const char kPrizesPath[] = "/soft/qamrotix/php/jj.php";

// The bodies can be changed between fetches to stand for new draws or a failure.
struct Site {
  CannedServer server;
  // Records newest first: issue*fourteen digits for reds and blue*date.
  std::string draws =
      "2020003*13141516171803*2020-01-05|2020002*07080910111202*2020-01-03|"
      "2020001*01020304050601*2020-01-01";
  std::string recommendation =
      "03 09 14 22 27 32*01 02 03 04 05*06 07 08 09*10 11 12 13|16*02 03*04 05*06 07|"
      "01 05 11 19 23 30*04|02 06 12 18 24 33*09";
  // 2020002 has both amounts announced, and 2020003's are empty.
  std::string prizes = "2020002*07080910111202*6000000*120000|2020003*13141516171803**";
  // Each prize request is logged as "qs-jz" so a test can check the issue range asked for.
  std::vector<std::string> prizeQueries;
  Site() {
    server.SetHandler([this](const CannedServer::Request& request) {
      CannedServer::Answer answer;
      // kz=2 selects the recommendation; any other query gets the draw list.
      if (request.path == kDrawsPath)
        answer.body = request.QueryValue("kz") == "2" ? recommendation : draws;
      else if (request.path == kPrizesPath) {
        prizeQueries.push_back(request.QueryValue("qs") + "-" + request.QueryValue("jz"));
        answer.body = prizes;
      } else
        answer.status = 404;
      return answer;
    });
  }
};

class PlayerTools : public ::testing::Test {
 protected:
  Site site;
  // Member order matters. The site is built before the fixture that takes its base address, and
  // the window starts after both.
  ProgramFixture fixture{site.server.Base()};
  MainWindow* window = fixture.Start(false);

  // Looks up the action by object name, the UTF-8 menu text. An entry that is not found is
  // dereferenced as null and crashes the test.
  void Menu(const char* entry) { window->menuBar->findChild<QAction*>(QString::fromUtf8(entry))->trigger(); }
  // Waits for the statistics, then lists the chart's issues, oldest first in five-digit form.
  std::vector<std::string> ChartIssues() {
    TrendWindow* trend = OpenTrendChartWindow();
    EXPECT_TRUE(ProgramFixture::WaitFor([trend] { return !trend->StatisticsPending(); }));
    std::vector<std::string> issues;
    for (const ssq::Draw& draw : trend->走势图表->Data()->draws) issues.push_back(draw.issue);
    return issues;
  }
};

TEST_F(PlayerTools, TrendChartFollowsThePastDrawList) {
  FetchPastDraws("", "1", "");
  // The chart window exists only once the menu has opened it.
  EXPECT_EQ(OpenTrendChartWindow(), nullptr);
  Menu("走势图");
  ASSERT_NE(OpenTrendChartWindow(), nullptr);
  EXPECT_TRUE(OpenTrendChartWindow()->isVisible());
  // The site lists newest first, while the chart holds the draws in ascending order.
  EXPECT_EQ(ChartIssues(), (std::vector<std::string>{"20001", "20002", "20003"}));

  // The new list replaces the old one entirely, so 20001 to 20003 are gone.
  site.draws = "2020005*01020304050616*2020-01-09|2020004*07080910111215*2020-01-07";
  FetchPastDraws("", "1", "2");
  EXPECT_EQ(ChartIssues(), (std::vector<std::string>{"20004", "20005"}));

  // A failed fetch leaves the list, and the chart with it.
  site.draws = "";
  FetchPastDraws("", "1", "3");
  EXPECT_EQ(ChartIssues(), (std::vector<std::string>{"20004", "20005"}));

  // The menu brings back the same window.
  TrendWindow* first = OpenTrendChartWindow();
  first->close();
  Menu("走势图");
  EXPECT_EQ(OpenTrendChartWindow(), first);
}

TEST_F(PlayerTools, TicketCheckUsesTheLibraryAndImportsTheShownPicks) {
  FetchPastDraws("", "1", "");
  Menu("中奖查询");
  TicketWindow* tickets = OpenTicketCheckWindow();
  ASSERT_NE(tickets, nullptr);
  EXPECT_EQ(tickets->开奖期号组合框->count(), 4);
  // The latest draw is preselected and marked 最新.
  EXPECT_EQ(tickets->开奖期号组合框->currentText().toStdString(), "第20003期 13 14 15 16 17 18+03（最新）");

  FillLibraryCombo(0);
  // Fetches the recommendation through the main window. Its box is awaited and cleared so the
  // import can be shown to raise none.
  QMetaObject::invokeMethod(window->推荐号码按钮, "click");
  ASSERT_TRUE(ProgramFixture::WaitFor([this] { return !fixture.Boxes().empty(); }));
  fixture.ClearRecords();
  QTest::mouseClick(tickets->导入精选按钮, Qt::LeftButton);
  // 精选 pairs the first record's reds with the second record's first blue, 16. Each 综合号 record
  // carries its own blue.
  const std::vector<TicketLine> expected = {{"03 09 14 22 27 32+16", "上期精选"},
                                            {"01 05 11 19 23 30+04", "上期综合号1"},
                                            {"02 06 12 18 24 33+09", "上期综合号2"}};
  EXPECT_EQ(tickets->Lines(), expected);
  // A successful import raises no message box.
  EXPECT_TRUE(fixture.Boxes().empty());

  // The lines are in the Documents folder's tickets file.
  QFile file(fixture.Home().filePath("Documents/qamrotix-tickets.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(),
            "03 09 14 22 27 32+16\t上期精选\n01 05 11 19 23 30+04\t上期综合号1\n"
            "02 06 12 18 24 33+09\t上期综合号2\n");
}

// A missing file reads as "(no file)", which no expected content equals.
std::string FileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(no file)");
}

// Creates the parent folders, since Documents may not exist yet in the fixture's home.
void WriteFile(const QString& path, const std::string& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content.data(), static_cast<qint64>(content.size()));
}

// The checked file holds the latest issue already checked, so only newer draws are told.
TEST_F(PlayerTools, SavedTicketsThatWinInANewDrawAreToldOnce) {
  const QString tickets = fixture.Home().filePath("Documents/qamrotix-tickets.txt");
  const QString checked = fixture.Home().filePath("Documents/qamrotix-tickets.checked");
  // Checked against 2020002 at an earlier start; against 2020003
  // (13 14 15 16 17 18+03) the first line is a 3+1 (10 元) and the second a 0+1 (5 元).
  WriteFile(tickets, "13 14 15 01 02 04+03\t我的号\n01 02 03 04 05 06+03\n01 02 03 04 05 06+01\n");
  WriteFile(checked, "2020002\n");
  // Waits until the notifier exists and has finished, since the check runs after the fetch.
  const auto settled = [] {
    return ProgramFixture::WaitFor([] { return SavedTicketsNotifier() != nullptr && !SavedTicketsNotifier()->Busy(); });
  };

  FetchPastDraws("", "1", "");
  ASSERT_TRUE(ProgramFixture::WaitFor([this] { return !fixture.Boxes().empty(); }));
  ASSERT_TRUE(settled());
  // Exactly one box, owned by the main window.
  ASSERT_EQ(fixture.Boxes().size(), 1u);
  EXPECT_EQ(fixture.Titles()[0], "中奖提醒");
  EXPECT_EQ(Utf8(fixture.Boxes()[0].text), "第2020003期：您的 2 注彩票中奖，合计 15 元");
  EXPECT_EQ(fixture.Boxes()[0].owner, window);
  // The checked file now holds 2020003, so that draw is not told again.
  EXPECT_EQ(FileText(checked), "2020003\n");

  // The same list again (another library): nothing new, nothing said.
  fixture.ClearRecords();
  // The latest issue is still 2020003, the same as the checked file, so nothing is told.
  FetchPastDraws("", "1", "2");
  ASSERT_TRUE(settled());
  EXPECT_TRUE(fixture.Boxes().empty());

  // A new draw in which nothing won is checked and remembered silently.
  site.draws = "2020004*31323320212209*2020-01-07|" + site.draws;
  FetchPastDraws("", "1", "3");
  // Waits on the file, because a silent check raises no box to wait for.
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return FileText(checked) == "2020004\n"; }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(fixture.Boxes().empty());
  // The tickets file itself is only read.
  EXPECT_EQ(FileText(tickets), "13 14 15 01 02 04+03\t我的号\n01 02 03 04 05 06+03\n01 02 03 04 05 06+01\n");
}

TEST_F(PlayerTools, WinNoticeCarriesTheLedgersAccountAndOpensTheLedger) {
  const QString documents = fixture.Home().filePath("Documents");
  WriteFile(documents + "/qamrotix-tickets.txt", "13 14 15 01 02 04+03\n");
  WriteFile(documents + "/qamrotix-tickets.checked", "2020002\n");
  // Bought for 2020002 (nothing won) and 2020003 (3+1: 10 元).
  WriteFile(documents + "/qamrotix-ledger.txt",
            "# qamrotix ledger 1\n2020002\t01 02 03 04 05 06+01\t1\t2\n2020003\t13 14 15 01 02 04+03\t1\t2\n");
  FetchPastDraws("", "1", "");
  // A winning draw opens the ledger window by itself.
  ASSERT_TRUE(ProgramFixture::WaitFor([] { return OpenLedgerWindow() != nullptr; }));
  ASSERT_EQ(fixture.Boxes().size(), 1u);
  // The ledger's account for 2020003 follows the win on its own line.
  EXPECT_EQ(Utf8(fixture.Boxes()[0].text),
            "第2020003期：您的 1 注彩票中奖，合计 10 元\n本期投入 2 元，中奖 10 元；累计投入 4 元，累计中奖 10 元");
  LedgerWindow* ledger = OpenLedgerWindow();
  EXPECT_TRUE(ledger->isVisible());
  ASSERT_TRUE(ProgramFixture::WaitFor([ledger] { return !ledger->Busy(); }));
  EXPECT_EQ(ledger->CurrentLedger().spentYuan, 4);
  EXPECT_EQ(ledger->CurrentLedger().wonYuan, 10);
  // The prize request spans the ledger's issues.
  EXPECT_EQ(site.prizeQueries.back(), "2020002-2020003");
}

TEST_F(PlayerTools, WithoutATicketsFileNothingIsCheckedOrWritten) {
  FetchPastDraws("", "1", "");
  ASSERT_TRUE(
      ProgramFixture::WaitFor([] { return SavedTicketsNotifier() != nullptr && !SavedTicketsNotifier()->Busy(); }));
  EXPECT_TRUE(fixture.Boxes().empty());
  // Without a tickets file, no checked file is created either.
  EXPECT_FALSE(QFileInfo::exists(fixture.Home().filePath("Documents/qamrotix-tickets.checked")));
}

TEST_F(PlayerTools, WheelWindowSendsItsBetsToTheTicketCheck) {
  FetchPastDraws("", "1", "");
  Menu("缩水与旋转矩阵");
  WheelWindow* wheels = OpenWheelWindow();
  ASSERT_NE(wheels, nullptr);
  EXPECT_TRUE(wheels->isVisible());
  wheels->ChooseReds({1, 2, 3, 4, 5, 6, 7, 8});
  QTest::mouseClick(wheels->蓝球按钮[6], Qt::LeftButton);  // whole tickets only
  // The spy is made before the click so a quick Finished is not missed.
  QSignalSpy finished(wheels, &WheelWindow::Finished);
  QTest::mouseClick(wheels->旋转矩阵按钮, Qt::LeftButton);
  ASSERT_TRUE(finished.wait(20000));
  const std::vector<std::string> bets = wheels->AllLines();
  ASSERT_FALSE(bets.empty());
  // Sends the lines to the ticket check, which opens with them.
  QTest::mouseClick(wheels->加入中奖查询按钮, Qt::LeftButton);
  TicketWindow* tickets = OpenTicketCheckWindow();
  ASSERT_NE(tickets, nullptr);
  EXPECT_TRUE(tickets->isVisible());
  ASSERT_EQ(tickets->Lines().size(), bets.size());
  // Each wheel line becomes one ticket line, in order, with the note 旋转矩阵.
  for (size_t i = 0; i < bets.size(); ++i) EXPECT_EQ(tickets->Lines()[i], (TicketLine{bets[i], "旋转矩阵"}));
  // and in the tickets file, with their note.
  QFile file(fixture.Home().filePath("Documents/qamrotix-tickets.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Only the first line's text and its tab are checked.
  EXPECT_EQ(file.readAll().toStdString().substr(0, bets[0].size() + 1), bets[0] + "\t");
}

TEST_F(PlayerTools, WheelWindowRecordsItsBetsInTheLedger) {
  FetchPastDraws("", "1", "");
  Menu("缩水与旋转矩阵");
  WheelWindow* wheels = OpenWheelWindow();
  ASSERT_NE(wheels, nullptr);
  wheels->ChooseReds({1, 2, 3, 4, 5, 6, 7, 8});
  QTest::mouseClick(wheels->蓝球按钮[2], Qt::LeftButton);
  QSignalSpy finished(wheels, &WheelWindow::Finished);
  QTest::mouseClick(wheels->旋转矩阵按钮, Qt::LeftButton);
  ASSERT_TRUE(finished.wait(20000));
  const std::vector<std::string> bets = wheels->AllLines();
  ASSERT_FALSE(bets.empty());
  fixture.ClearRecords();
  QTest::mouseClick(wheels->记入账本按钮, Qt::LeftButton);  // for the next draw, 2020004
  ASSERT_EQ(fixture.Boxes().size(), 1u);
  // Here each wheel line is one bet, so lines, bets and 2 元 per bet agree.
  EXPECT_EQ(Utf8(fixture.Boxes()[0].text),
            "已记入第2020004期：" + std::to_string(bets.size()) + " 行，共 " + std::to_string(bets.size()) + " 注，" +
                std::to_string(2 * bets.size()) + " 元。");
  Menu("我的账本");
  LedgerWindow* ledger = OpenLedgerWindow();
  ASSERT_NE(ledger, nullptr);
  ASSERT_TRUE(ProgramFixture::WaitFor([ledger] { return !ledger->Busy(); }));
  ASSERT_EQ(ledger->CurrentLedger().rows.size(), 1u);
  EXPECT_EQ(ledger->CurrentLedger().rows[0].issue, "2020004");
  // All of the money is pending, since 2020004 is not drawn.
  EXPECT_EQ(ledger->CurrentLedger().pendingYuan, static_cast<long long>(2 * bets.size()));
}

}  // namespace
