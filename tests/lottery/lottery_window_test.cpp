// The past draws and the recommendation on the real main window, against a
// canned server.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "account/account_values.h"
#include "app/main_window.h"
#include "lottery/lottery_values.h"
#include "lottery/past_draws_view.h"
#include "lottery/results_view.h"
#include "net/codepage.h"
#include "tests/support/canned_server.h"
#include "tests/support/program_fixture.h"
#include "ui/qt_text.h"
#include "ui/results_grid.h"

namespace {

// The only path the canned server answers. DrawTargets also uses it as a prefix to pick out this
// program's requests.
const char kDrawsPath[] = "/soft/qamrotix/php/index.php";
// Three records separated by "|", each holding issue, digits and date separated by "*". The list
// expectations show "2020001" listed as 第20001期.
const std::string kThreeDraws =
    "2020001*01020304050601*2020-01-01|2020002*07080910111202*2020-01-03|"
    "2020003*13141516171803*2020-01-05";

// Both overloads yield std::string, so one EXPECT_EQ form compares Qt strings and Text against
// this file's literals.
std::string U(const QString& text) { return text.toStdString(); }
std::string U(const Text& text) { return Utf8(text); }

// Collects every row in list order. Tests compare the whole vector, so both count and order
// matter.
std::vector<std::string> ListItems(MainWindow* window) {
  std::vector<std::string> items;
  for (int i = 0; i < window->往期号列表框->count(); ++i) {
    items.push_back(U(window->往期号列表框->item(i)->text()));
  }
  return items;
}

// Reads row by row, starting at 1: index 0 is cell (1,1), index 1 is (1,2) and index 2 is (2,1).
// The case tables list cells in this order.
std::vector<std::string> GridCells(MainWindow* window) {
  std::vector<std::string> cells;
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 2; ++column) {
      cells.push_back(U(window->推荐结果表格->CellText(row, column)));
    }
  }
  return cells;
}

// The canned answer of the past-draw path for plain requests, and of the same
// path with kz=2 for recommendations.
struct LotteryServer {
  // The handler reads these fields when a request arrives, so a test that changes draws or
  // recommendation affects only the next request.
  CannedServer server;
  std::string draws = kThreeDraws;
  std::string recommendation;
  LotteryServer() {
    server.SetHandler([this](const CannedServer::Request& request) {
      CannedServer::Answer answer;
      // Only kDrawsPath is answered: kz=2 selects the recommendation, any other query gets the
      // draws, and every other path gets 404.
      if (request.path == kDrawsPath) {
        answer.body = request.QueryValue("kz") == "2" ? recommendation : draws;
      } else {
        answer.status = 404;
      }
      return answer;
    });
  }
  // Keeps only the targets that start with kDrawsPath, in arrival order. rfind at position 0 is a
  // prefix test, so requests to other paths stay out of the counts.
  std::vector<std::string> DrawTargets() const {
    std::vector<std::string> targets;
    for (const std::string& target : server.Targets()) {
      if (target.rfind(kDrawsPath, 0) == 0) targets.push_back(target);
    }
    return targets;
  }
};

// Members initialise in declaration order: the server exists before ProgramFixture takes its
// Base() address, and window is started only after that.
class LotteryWindow : public ::testing::Test {
 protected:
  LotteryServer site;
  ProgramFixture fixture{site.server.Base()};
  MainWindow* window = fixture.Start(false);
};

// Before any fetch the button is disabled and shows the busy caption. The arguments map to zh, mm
// and sc in order, so ("", "1", "") becomes "?zh=&mm=1&sc=".
TEST_F(LotteryWindow, FetchListsDrawsAndEnablesTheButton) {
  ASSERT_FALSE(window->推荐号码按钮->isEnabled());
  EXPECT_EQ(U(window->推荐号码按钮->text()), "往期号获取中,请稍等...");
  FetchPastDraws("", "1", "");
  EXPECT_EQ(ListItems(window),
            (std::vector<std::string>{"第20001期 01 02 03 04 05 06|01 2020-01-01",
                                      "第20002期 07 08 09 10 11 12|02 2020-01-03",
                                      "第20003期 13 14 15 16 17 18|03 2020-01-05"}));
  EXPECT_EQ(U(window->号库信息标签->text()), "共有3期号码用于推算,往期号越多推算结果越精准");
  EXPECT_EQ(lotteryValues().pastIssues, (std::vector<Text>{"20001", "20002", "20003"}));
  EXPECT_EQ(lotteryValues().pastNumbers.size(), 3u);
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());
  EXPECT_EQ(U(window->推荐号码按钮->text()), "推 荐 号 码");
  EXPECT_EQ(site.DrawTargets(), (std::vector<std::string>{std::string(kDrawsPath) + "?zh=&mm=1&sc="}));
}

// The first fetch fills the list. Then an empty answer, and one with no "*" fields, must leave the
// list and count label unchanged while pastIssues is emptied.
TEST_F(LotteryWindow, UnusableAnswerKeepsListAndLabelButEnablesButton) {
  FetchPastDraws("", "1", "");
  const std::vector<std::string> before = ListItems(window);
  for (const std::string& unusable : {std::string(), std::string("oneField|another")}) {
    site.draws = unusable;
    // The button is disabled by hand, so the enabled check afterwards proves the failed fetch
    // turns it back on.
    window->推荐号码按钮->setEnabled(false);
    FetchPastDraws("", "1", "3");
    EXPECT_EQ(ListItems(window), before);
    EXPECT_EQ(U(window->号库信息标签->text()), "共有3期号码用于推算,往期号越多推算结果越精准");
    EXPECT_TRUE(lotteryValues().pastIssues.empty());
    EXPECT_TRUE(window->推荐号码按钮->isEnabled());
    EXPECT_EQ(U(window->推荐号码按钮->text()), "推 荐 号 码");
  }
}

// The preselect value is one-based: 5 selects index 4, 0 selects index 0, and 40 grows the list
// from 36 to 40 entries with the last one selected.
TEST_F(LotteryWindow, LibraryComboEntriesAndSelection) {
  struct Case {
    int preselect;
    int count;
    int current;
    const char* lastEntry;
  } cases[] = {{0, 36, 0, "36月号库数据推算"}, {5, 36, 4, "36月号库数据推算"}, {40, 40, 39, "40月号库数据推算"}};
  for (const Case& c : cases) {
    FillLibraryCombo(c.preselect);
    QComboBox* combo = window->选择号库组合框;
    EXPECT_EQ(combo->count(), c.count) << c.preselect;
    EXPECT_EQ(combo->currentIndex(), c.current) << c.preselect;
    EXPECT_EQ(U(combo->itemText(0)), "1月号库数据推算");
    EXPECT_EQ(U(combo->itemText(combo->count() - 1)), c.lastEntry);
  }
  // Filling the combo box is no selection by the user: nothing is fetched.
  EXPECT_TRUE(site.DrawTargets().empty());
}

// The session values set here reach the request as zh and mm, and the selected index 11 becomes
// sc=12, matching the "12月" entry.
TEST_F(LotteryWindow, SelectingAnEntryFetchesItsDepthWithTheSession) {
  FillLibraryCombo(0);
  accountValues().sessionAccount = "YWJj";
  accountValues().sessionPassword = "MTIz";
  // While the answer is read the button is disabled and says so.
  std::string captionWhileReading;
  bool enabledWhileReading = true;
  // A zero-delay timer fires only when events are processed, so the captured caption and state
  // show that events run while the answer is being read.
  QTimer::singleShot(0, window, [&] {
    captionWhileReading = U(window->推荐号码按钮->text());
    enabledWhileReading = window->推荐号码按钮->isEnabled();
  });
  window->选择号库组合框->setCurrentIndex(11);
  // setCurrentIndex alone does not emit activated in Qt, so the test emits it to act as a user's
  // choice. Only activated starts a fetch.
  emit window->选择号库组合框->activated(11);
  EXPECT_EQ(site.DrawTargets(), (std::vector<std::string>{std::string(kDrawsPath) + "?zh=YWJj&mm=MTIz&sc=12"}));
  EXPECT_EQ(captionWhileReading, "往期号获取中,请稍等...");
  EXPECT_FALSE(enabledWhileReading);
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());
}

// SetUp loads the draws and selects index 2, so recommendations ask with sc=3. It then clears the
// recorded requests so counts cover only the clicks. Setting the index without activated fetches
// nothing.
class Recommending : public LotteryWindow {
 protected:
  void SetUp() override {
    FetchPastDraws("", "1", "");
    FillLibraryCombo(0);
    window->选择号库组合框->setCurrentIndex(2);
    site.server.ClearRequests();
  }
  // click is a slot of QAbstractButton, so invoking it by name runs the same path as a real press.
  void Click() { QMetaObject::invokeMethod(window->推荐号码按钮, "click"); }
};

// In each case, an answer with four grid cells in a row fills the grid and the featured pick.
// Two-cell rows give combined picks of at least the full length, and a failure shows the fallback
// text in all eight cells and a failure box, but leaves combined picks it has already set.
TEST_F(Recommending, AnswersFillGridPicksAndShowTheirBox) {
  const std::string pick1 = "01 02 03 04 05 06 07 08";
  const std::string pick2 = "09 10 11 12 13 14 15 16";
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> cells;  // rows 1..4, columns 1..2
    std::string featured;
    std::string combined1;
    std::string combined2;
    const char* title;
  } cases[] = {
      {"full answer",
       "03 09 14 22 27 32*01 02 03 04 05*06 07 08 09*10 11 12 13|01*02 03*04 05*06 07|" + pick1 + "*01|" + pick2 +
           "*02",
       {"03 09 14 22 27 32", "01", "01 02 03 04 05", "02 03", "06 07 08 09", "04 05", "10 11 12 13", "06 07"},
       "03 09 14 22 27 32  01",
       pick1 + "  01",
       pick2 + "  02",
       "荐号成功"},
      {"third column joins the pick only",
       "A*B*C*D|E*F*G*H|I*J*K*L",
       {"A", "E", "B", "F", "C", "G", "D", "H"},
       "A  E  I",
       "",
       "",
       "荐号成功"},
      {"six cells fill four rows", "A*B*C*D*X*Y", {"A", "", "B", "", "C", "", "D", ""}, "A", "", "", "荐号成功"},
      {"short combined pick replaced",
       "A*B*C*D|x*y|" + pick2 + "*02",
       {"A", "", "B", "", "C", "", "D", ""},
       "A",
       pick2 + "  02",
       "",
       "荐号成功"},
      {"third combined pick dropped",
       pick1 + "*01|" + pick2 + "*02|x*y|A*B*C*D",
       {"A", "", "B", "", "C", "", "D", ""},
       "A",
       pick1 + "  01",
       pick2 + "  02",
       "荐号成功"},
      {"empty answer", "", std::vector<std::string>(8, "未推荐"), "未 推 荐", "", "", "荐号失败"},
      {"rows of one cell", "A|B|C", std::vector<std::string>(8, "未推荐"), "未 推 荐", "", "", "荐号失败"},
      {"failure keeps combined picks",
       pick1 + "*01",
       std::vector<std::string>(8, "未推荐"),
       "未 推 荐",
       pick1 + "  01",
       "",
       "荐号失败"},
  };
  for (const Case& c : cases) {
    site.recommendation = c.answer;
    // Clearing records lets each case see only its own box.
    fixture.ClearRecords();
    // While the box is up the button is still busy.
    std::string captionDuringBox;
    // The hook runs while the box is shown, so the caption it captures proves the button stays
    // busy until the box closes.
    fixture.onBox = [&](const BoxRecord&) { captionDuringBox = U(window->推荐号码按钮->text()); };
    Click();
    EXPECT_EQ(GridCells(window), c.cells) << c.name;
    EXPECT_EQ(U(window->精选号码标签->text()), c.featured) << c.name;
    EXPECT_EQ(U(window->综合号1标签->text()), c.combined1) << c.name;
    EXPECT_EQ(U(window->综合号2标签->text()), c.combined2) << c.name;
    ASSERT_EQ(fixture.Titles(), std::vector<std::string>{c.title}) << c.name;
    const BoxRecord box = fixture.Boxes().front();
    // Success is judged by the box title alone; the icon and, on failure, the text must agree with
    // it.
    const bool success = std::string(c.title) == "荐号成功";
    EXPECT_EQ(box.icon, success ? BoxIcon::Information : BoxIcon::Stop) << c.name;
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
    if (!success) {
      EXPECT_EQ(U(box.text), "网络错误导致号码推荐失败,请稍后重试!");
    }
    EXPECT_EQ(captionDuringBox, "下期号推算中,请稍等...") << c.name;
    EXPECT_TRUE(window->推荐号码按钮->isEnabled()) << c.name;
    EXPECT_EQ(U(window->推荐号码按钮->text()), "推 荐 号 码") << c.name;
  }
  // Every request carried the selected depth (entry 3) and the session.
  for (const std::string& target : site.DrawTargets()) {
    EXPECT_EQ(target, std::string(kDrawsPath) + "?zh=&mm=1&sc=3&kz=2");
  }
  // Exactly one request per click, with no extra fetch of the past draws.
  EXPECT_EQ(site.DrawTargets().size(), std::size(cases));
}

TEST_F(Recommending, SuccessTextAndRowColours) {
  site.recommendation = "A*B*C*D|E*F*G*H";
  // Painting the whole grid grey first shows that the row colours come from ColourResultsRows and
  // survive a successful click.
  window->推荐结果表格->SetTextColour(1, 1, 4, 2, QColor(96, 96, 96));
  ColourResultsRows();
  Click();
  ASSERT_EQ(fixture.Boxes().size(), 1u);
  const std::string text = U(fixture.Boxes()[0].text);
  // rfind at 0 checks the start of the text; the substr check below checks its end.
  EXPECT_EQ(text.rfind("软件通过对往期号码的计算推荐出下一期最可能出的号码范围及等级", 0), 0u);
  EXPECT_NE(text.find("直接买软件的\"精选推荐\"号或\"推荐结果\"表格中左侧"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - std::string("中奖的几率就会更大!").size()), "中奖的几率就会更大!");
  // One colour per row, used by both columns: row 1 is (255, 80, 128) and row 4 is black.
  const QColor rowColours[] = {{255, 80, 128}, {192, 96, 0}, {128, 0, 0}, {0, 0, 0}};
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 2; ++column) {
      EXPECT_EQ(window->推荐结果表格->TextColour(row, column), rowColours[row - 1]) << row;
    }
  }
}

// A selection in the combo box while a recommendation reads its answer must
// not run in the middle of it: it runs when the recommendation has ended, so
// the button stays busy until the box has been closed.
TEST_F(Recommending, FetchStartedDuringRecommendationWaitsForIt) {
  site.recommendation = "A*B*C*D|E*F*G*H";
  // This fires while the click reads its answer. Index 4 means sc=5, and that fetch must wait for
  // the recommendation.
  QTimer::singleShot(0, window, [this] {
    window->选择号库组合框->setCurrentIndex(4);
    emit window->选择号库组合框->activated(4);
  });
  bool buttonBusyAtBox = false;
  size_t requestsAtBox = 0;
  // When the box appears, only the recommendation request has been sent and the button is still
  // disabled.
  fixture.onBox = [&](const BoxRecord&) {
    buttonBusyAtBox = !window->推荐号码按钮->isEnabled();
    requestsAtBox = site.DrawTargets().size();
  };
  Click();
  EXPECT_TRUE(buttonBusyAtBox);
  EXPECT_EQ(requestsAtBox, 1u);
  EXPECT_EQ(site.DrawTargets(),
            (std::vector<std::string>{std::string(kDrawsPath) + "?zh=&mm=1&sc=3&kz=2",
                                      std::string(kDrawsPath) + "?zh=&mm=1&sc=5"}));
  // The grid keeps the recommendation, and the delayed fetch reloads the same three draws.
  EXPECT_EQ(GridCells(window), (std::vector<std::string>{"A", "E", "B", "F", "C", "G", "D", "H"}));
  EXPECT_EQ(ListItems(window).size(), 3u);
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());
}

// A second fetch started while a fetch fills the list runs after it; two
// waiting fetches collapse into the newest.
TEST_F(LotteryWindow, FetchesDoNotInterleave) {
  std::string lastSeen;
  // Both timers fire while the sc=6 fetch reads its answer. sc=7 waits and is then replaced by
  // sc=8, so only 6 and 8 reach the server.
  QTimer::singleShot(0, window, [] { FetchPastDraws("", "1", "7"); });
  QTimer::singleShot(0, window, [] { FetchPastDraws("", "1", "8"); });
  FetchPastDraws("", "1", "6");
  EXPECT_EQ(site.DrawTargets(),
            (std::vector<std::string>{std::string(kDrawsPath) + "?zh=&mm=1&sc=6",
                                      std::string(kDrawsPath) + "?zh=&mm=1&sc=8"}));
  EXPECT_EQ(ListItems(window).size(), 3u);
  EXPECT_EQ(lotteryValues().pastIssues.size(), 3u);
}

TEST_F(LotteryWindow, LoginWorkerFetchAndClearReachTheWindow) {
  accountValues().sessionAccount = "YWJj";
  // These calls come from a thread other than the window's, so the test polls until the list, the
  // 36 combo entries and the cleared grid show up in the window.
  std::thread worker([] {
    FetchPastDraws("YWJj", "MTIz", "");
    FillLibraryCombo(0);
    ClearResultsGrid();
  });
  const bool done = ProgramFixture::WaitFor([&] {
    return window->往期号列表框->count() == 3 && window->选择号库组合框->count() == 36 &&
           window->推荐结果表格->CellText(4, 2) == Local("未推荐");
  });
  // The join comes after the wait, so the worker's calls can still be running while the window
  // updates.
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(site.DrawTargets(), (std::vector<std::string>{std::string(kDrawsPath) + "?zh=YWJj&mm=MTIz&sc="}));
  EXPECT_EQ(GridCells(window), std::vector<std::string>(8, "未推荐"));
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());
}

}  // namespace
