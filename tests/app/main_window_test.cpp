// The main window against canned servers: its controls and geometry, the
// start-up tick with discovery and the update check, the menus and links.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "account/account_values.h"
#include "account/login_window.h"
#include "app/app_values.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "net/site_values.h"
#include "tests/support/canned_server.h"
#include "tests/support/comma_locale.h"
#include "tests/support/program_fixture.h"
#include "ui/browser_box.h"
#include "ui/picture_box.h"
#include "ui/results_grid.h"
#include "wallet/wallet_values.h"
#include "wallet/wallet_window.h"

namespace {

// toStdString gives UTF-8, so failures print the Chinese texts readably.
std::string U(const QString& text) { return text.toStdString(); }

// Three '|'-separated draws, so a tick that fetches them leaves three items in the list.
const char kDraws[] =
    "2020001*01020304050601*2020-01-01|2020002*07080910111202*2020-01-03|"
    "2020003*13141516171803*2020-01-05";

// Only the paths of the main window: the login and wallet windows may add
// requests of their own.
std::vector<std::string> MainTargets(const CannedServer& server) {
  std::vector<std::string> targets;
  // rfind at position 0 only matches a prefix, so this keeps paths starting with /soft/ plus the
  // discovery page, in the order the server saw them.
  for (const std::string& target : server.Targets()) {
    if (target.rfind("/soft/", 0) == 0 || target == "/payjs/fh.php") targets.push_back(target);
  }
  return targets;
}

// site is declared before fixture, so it is built first and its base is ready when the fixture is
// constructed from it.
class MainWindowTest : public ::testing::Test {
 protected:
  CannedServer site;
  ProgramFixture fixture{site.Base()};
};

TEST_F(MainWindowTest, ControlsSitInTheClientAreaBelowTheMenuBar) {
  MainWindow* window = fixture.Start();
  struct Case {
    const char* name;
    QRect geometry;
  } cases[] = {
      {"选择号库组合框", {0, -1, 1092, 22}}, {"标签1", {0, 23, 525, 32}},
      {"推荐结果表格", {0, 55, 525, 324}},   {"标签2", {524, 23, 320, 32}},
      {"往期号列表框", {522, 55, 321, 84}},  {"号库信息标签", {522, 139, 320, 16}},
      {"标签4", {522, 179, 320, 28}},        {"精选号码标签", {522, 207, 320, 48}},
      {"标签6", {522, 252, 321, 28}},        {"综合号1标签", {522, 280, 321, 36}},
      {"标签5", {522, 316, 321, 28}},        {"综合号2标签", {522, 344, 321, 36}},
      {"标签9", {0, 379, 848, 57}},          {"推荐号码按钮", {530, 387, 304, 40}},
      {"标签7", {843, 23, 250, 32}},         {"超文本浏览框1", {843, 55, 250, 360}},
      {"标签8", {843, 412, 250, 24}},        {"版权标签", {0, 436, 849, 32}},
      {"统计超文本浏览框", {24, 0, 24, 24}}, {"教程图片框", {0, 0, 849, 437}},
  };
  for (const Case& c : cases) {
    // Controls are found by object name, so renaming one breaks the lookup before any geometry is
    // compared.
    auto* control = window->findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    // Client-area positions: the menu bar above never shifts a control.
    EXPECT_EQ(control->mapTo(window, QPoint(0, 0)), QPoint(c.geometry.x(), c.geometry.y() + window->menuBar->height()))
        << c.name;
  }
  // The transparent label matches the picture box in size, so it covers the picture and takes
  // every click meant for the guide.
  EXPECT_EQ(window->教程透明标签->size(), window->教程图片框->size());
  EXPECT_TRUE(window->教程图片框->isVisible());
  EXPECT_EQ(window->教程图片框->PictureName(), "StartupPicture1");
  EXPECT_FALSE(window->统计超文本浏览框->isVisible());
  // The picture guide lies above every other control.
  EXPECT_EQ(window->clientArea->childAt(300, 200), window->教程透明标签);
}

TEST_F(MainWindowTest, TextsFontsAndCaption) {
  MainWindow* window = fixture.Start(false);
  EXPECT_EQ(U(window->windowTitle()), "Qalmor双色球荐号器v4.2");
  struct Case {
    QLabel* label;
    const char* text;
    const char* family;
    int pixels;
    bool bold;
  } cases[] = {
      {window->标签1, "下 期 出 号 范 围 及 等 级", "黑体", 20, false},
      {window->标签2, "往 期 开 奖 号 码", "黑体", 20, false},
      {window->号库信息标签, "共有 期号码用于推算,往期号越多推算结果越精准", nullptr, 0, false},
      {window->标签4, "下 期 精 选 推 荐", "黑体", 20, false},
      {window->精选号码标签, "未 推 荐", "黑体", 24, true},
      {window->标签6, "下 期 综 合 推 荐 1", "黑体", 20, false},
      {window->综合号1标签, "未 推 荐", "黑体", 24, true},
      {window->标签5, "下 期 综 合 推 荐 2", "黑体", 20, false},
      {window->综合号2标签, "未 推 荐", "黑体", 24, true},
      {window->标签7, "上 期 预 测 结 果", "黑体", 20, false},
      {window->标签8, "*注：红色加粗的数字表示已命中。", "宋体", 12, false},
      {window->标签9,
       "\r\n  *注：1、颜色越红(等级排前的号)出的概率越大。\r\n"
       "       2、前期如有6个、后区如有1个以上推荐号码，越靠左的号优先级(开出的可能性)越高。",
       "宋体",
       12,
       false},
      {window->版权标签, "Qalmor科技 QALMOR| 官方网站 " /* site follows */, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    const std::string name = U(c.label->objectName());
    if (c.label == window->版权标签) {
      EXPECT_EQ(U(c.label->text()), std::string(c.text) + site.Base() + " | QQ交流群 " + Utf8(siteValues().chatGroup));
    } else {
      EXPECT_EQ(U(c.label->text()), c.text) << name;
    }
    // A null family means only the text is checked, not the font.
    if (c.family == nullptr) continue;
    EXPECT_EQ(U(c.label->font().family()), c.family) << name;
    EXPECT_EQ(c.label->font().pixelSize(), c.pixels) << name;
    EXPECT_EQ(c.label->font().bold(), c.bold) << name;
  }
  EXPECT_EQ(window->推荐号码按钮->font().pixelSize(), 21);
  EXPECT_EQ(window->往期号列表框->font().pixelSize(), 14);
  EXPECT_EQ(window->选择号库组合框->font().pixelSize(), 16);
  EXPECT_FALSE(window->选择号库组合框->isEditable());
  // The grid's header texts, widths and looks.
  ResultsGrid* grid = window->推荐结果表格;
  const char* headers[] = {"优先级", "精选号", "等级一", "等级二", "等级三"};
  // Column 0 holds the row headers, rows 0 to 4, all in white text.
  for (int row = 0; row <= 4; ++row) {
    EXPECT_EQ(Utf8(grid->CellText(row, 0)), headers[row]);
    EXPECT_EQ(grid->TextColour(row, 0), QColor(Qt::white));
  }
  EXPECT_EQ(Utf8(grid->CellText(0, 1)), "前 区 推 荐");
  EXPECT_EQ(Utf8(grid->CellText(0, 2)), "后区推荐");
  EXPECT_EQ(grid->ColumnWidth(0), 100);
  EXPECT_EQ(grid->ColumnWidth(1), 322);
  EXPECT_EQ(grid->ColumnWidth(2), 100);
  EXPECT_EQ(grid->Background(1, 1), QColor(255, 244, 255));
  EXPECT_EQ(grid->Background(2, 1), QColor(244, 250, 255));
  EXPECT_EQ(grid->Background(0, 0), QColor(81, 172, 255));
  EXPECT_EQ(grid->CellFont(3, 2).pixelSize(), 18);
  EXPECT_TRUE(grid->CellFont(3, 2).bold());
  EXPECT_EQ(grid->CellAlignment(3, 2), Qt::AlignCenter);
}

// The designed colours survive the skin: sample the painted window.
TEST_F(MainWindowTest, PaintedColoursOfLabels) {
  MainWindow* window = fixture.Start();
  // Hiding the guide picture uncovers the labels, so the grab shows them and not the picture.
  window->教程图片框->hide();
  const QImage image = window->clientArea->grab().toImage();
  struct Case {
    const char* name;
    QPoint at;
    QColor colour;
  } cases[] = {
      {"综合号1标签 background", {525, 283}, {208, 232, 255}},
      {"标签6 background", {525, 254}, {164, 211, 255}},
      {"标签1 gradient start", {0, 38}, {0, 136, 255}},
      {"标签7 background", {846, 25}, {255, 255, 255}},
      {"版权标签 background", {2, 438}, {221, 239, 255}},
      {"grid header cell", {3, 58}, {81, 172, 255}},
  };
  for (const Case& c : cases) {
    const QColor painted = image.pixelColor(c.at);
    // The summed channel difference may be at most 6, which lets small shading or antialiasing
    // shifts pass while a wrong colour fails.
    EXPECT_LE(std::abs(painted.red() - c.colour.red()) + std::abs(painted.green() - c.colour.green()) +
                  std::abs(painted.blue() - c.colour.blue()),
              6)
        << c.name << " painted " << U(painted.name());
  }
}

// Widths are those of the window without the frame a window manager adds;
// centring places the outer frame. (The offscreen platform may report the
// frame's left edge or the window's, so the check allows the frame's width.)
// On a screen narrower than the window (the offscreen one is 800 wide) the
// left edge stays on the screen.
TEST_F(MainWindowTest, GeometryNarrowAtStartCentredOnEveryChange) {
  MainWindow* window = fixture.Start();
  const int screenWidth = window->screen()->geometry().width();
  // The frame is outer width minus inner width; it can be 0 on the offscreen platform, and it also
  // serves as the tolerance for the left edge.
  const int frame = window->OuterWidth() - window->width();
  // Negative centred positions are clamped to 0: on the 800 wide screen an outer 1097 gives (800 -
  // 1097) / 2 = -148, so the expected left is 0.
  const auto onScreenLeft = [&] { return std::max(0, CentredLeft(screenWidth, window->OuterWidth())); };
  EXPECT_EQ(window->width(), 849);
  EXPECT_EQ(window->ClientWidth(), 849);
  EXPECT_EQ(window->ClientHeight(), 468);
  EXPECT_EQ(appValues().savedWidth, 1097);
  EXPECT_NEAR(window->frameGeometry().x(), onScreenLeft(), frame);
  EXPECT_EQ(window->版权标签->width(), 849);
  // The guide closes: the full width comes back, centred again.
  window->resize(appValues().savedWidth, window->height());
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->width() == 1097; }));
  EXPECT_NEAR(window->frameGeometry().x(), onScreenLeft(), frame);
  EXPECT_EQ(window->版权标签->width(), 1097);
  EXPECT_EQ(window->ClientHeight(), 468);
  EXPECT_GT(window->标签7->visibleRegion().boundingRect().width(), 0);
}

TEST_F(MainWindowTest, FirstActivationFitsTheClientAreaToTheLinkLine) {
  MainWindow* window = fixture.Start(false);
  // The window is made 700 tall before its first activation, so the check below shows that
  // activation bringing the client height back to 468.
  window->resize(window->width(), 700);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->FirstActivatedDone(); }));
  EXPECT_EQ(window->ClientHeight(), 468);
  // Only the first activation does this.
  window->resize(window->width(), 600);
  // The predicate is never true, so this only waits 50 ms for the resize to land before the height
  // is read.
  ProgramFixture::WaitFor([] { return false; }, 50);
  // After the first activation nothing refits, so the client height is the 600 asked for less the
  // menu bar.
  EXPECT_EQ(window->ClientHeight(), 600 - window->menuBar->height());
}

TEST_F(MainWindowTest, CreatedHandlerBuildsHiddenOwnedWindowsAndArmsTheTimer) {
  MainWindow* window = fixture.Start();
  ASSERT_NE(accountValues().loginWindow, nullptr);
  ASSERT_NE(walletValues().walletWindow, nullptr);
  for (QWidget* owned :
       {static_cast<QWidget*>(accountValues().loginWindow), static_cast<QWidget*>(walletValues().walletWindow)}) {
    EXPECT_FALSE(owned->isVisible());
    EXPECT_TRUE(owned->isWindow());
    EXPECT_EQ(owned->parentWidget(), window);
  }
  EXPECT_EQ(accountValues().loginWindow->loginBase, site.BaseText());
  EXPECT_EQ(walletValues().walletWindow->walletServerBase, site.BaseText());
  EXPECT_EQ(accountValues().sessionAccount, "");
  // With no one logged in, the account is empty while the password already holds "1"; tests that
  // log in overwrite both.
  EXPECT_EQ(accountValues().sessionPassword, "1");
  EXPECT_TRUE(window->初始化时钟->isActive());
  EXPECT_TRUE(window->初始化时钟->isSingleShot());
  EXPECT_EQ(window->初始化时钟->interval(), 6000);
  // The recommend button stays disabled until the tick has filled the draw list, as the tick test
  // below confirms.
  EXPECT_FALSE(window->推荐号码按钮->isEnabled());
  EXPECT_EQ(U(window->推荐号码按钮->text()), "往期号获取中,请稍等...");
}

// The start-up tick: discovery moves every later request of the main window
// to the discovered host, the forecast page stays on the maker's site.
TEST_F(MainWindowTest, StartupTickAgainstDiscoveredHost) {
  CannedServer data;
  const std::string dataHost = data.Base().substr(std::string("http://").size());
  // Two fields with a non-empty second one, so discovery moves serverBase to the data server.
  site.Set("/payjs/fh.php", dataHost + "*ok");
  site.Set("/soft/qamrotix/php/ycjg.php", "<p>forecast</p>");
  data.Set("/soft/qamrotix/bbxx_win.php", "v4.2");
  data.Set("/soft/qamrotix/php/index.php", kDraws);
  data.Set("/soft/qamrotix/qamrotix4.2.html", "<p>stats</p>");
  MainWindow* window = fixture.Start();
  // Before the tick only the forecast page has been asked for, and it comes from site.
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->超文本浏览框1->Loaded(); }));
  EXPECT_EQ(MainTargets(site), (std::vector<std::string>{"/soft/qamrotix/php/ycjg.php"}));
  EXPECT_TRUE(MainTargets(data).empty());

  // Order of the tick: discovery on site, then the announcement, the draws and the stats page, all
  // on the discovered host.
  fixture.Tick();
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->统计超文本浏览框->Loaded(); }));
  EXPECT_EQ(MainTargets(site), (std::vector<std::string>{"/soft/qamrotix/php/ycjg.php", "/payjs/fh.php"}));
  EXPECT_EQ(MainTargets(data),
            (std::vector<std::string>{"/soft/qamrotix/bbxx_win.php",
                                      "/soft/qamrotix/php/index.php?zh=&mm=1&sc=",
                                      "/soft/qamrotix/qamrotix4.2.html"}));
  EXPECT_EQ(siteValues().serverBase, data.BaseText());
  EXPECT_EQ(window->统计超文本浏览框->Address(), data.BaseText() + "/soft/qamrotix/qamrotix4.2.html");
  EXPECT_EQ(window->超文本浏览框1->Address(), site.BaseText() + "/soft/qamrotix/php/ycjg.php");
  EXPECT_EQ(U(window->超文本浏览框1->toPlainText()), "forecast");
  // The login window kept the base it was given before discovery.
  EXPECT_EQ(accountValues().loginWindow->loginBase, site.BaseText());
  EXPECT_EQ(walletValues().walletWindow->walletServerBase, site.BaseText());

  // The single-shot timer has fired or been stopped by the tick, so it is no longer active.
  EXPECT_FALSE(window->初始化时钟->isActive());
  EXPECT_EQ(window->往期号列表框->count(), 3);
  EXPECT_EQ(U(window->号库信息标签->text()), "共有3期号码用于推算,往期号越多推算结果越精准");
  // The library combo gets 36 entries and index 0 on every tick, whether or not draws were
  // fetched.
  EXPECT_EQ(window->选择号库组合框->count(), 36);
  EXPECT_EQ(window->选择号库组合框->currentIndex(), 0);
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());
  EXPECT_EQ(U(window->推荐号码按钮->text()), "推 荐 号 码");
  const QColor rowColours[] = {{255, 80, 128}, {192, 96, 0}, {128, 0, 0}, {0, 0, 0}};
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(Utf8(window->推荐结果表格->CellText(row, 1)), "未推荐");
    EXPECT_EQ(window->推荐结果表格->TextColour(row, 1), rowColours[row - 1]);
  }
  // The announced v4.2 is not newer than 4.2, so no update question is shown.
  EXPECT_TRUE(fixture.Boxes().empty());

  // The web pages keep opening the maker's site after discovery.
  QMenuBar* bar = window->menuBar;
  bar->findChild<QAction*>(QStringLiteral("Qalmor科技官方网站"))->trigger();
  bar->findChild<QAction*>(QStringLiteral("彩票预测结果"))->trigger();
  QTest::mouseClick(window->版权标签, Qt::LeftButton);
  EXPECT_EQ(fixture.Opened(),
            (std::vector<Text>{site.BaseText(), site.BaseText() + "/news/news.php?class2=81", site.BaseText()}));
}

// The real timer as the created handler arms it: single shot, 6000 ms, and
// through the window's own connection it runs the tick once.
TEST_F(MainWindowTest, StartupTimerFiresOnceSixSecondsAfterCreation) {
  site.Set("/soft/qamrotix/php/index.php", kDraws);
  MainWindow* window = fixture.Start(false);
  QTimer* timer = window->初始化时钟;
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 6000);
  // Well before six seconds nothing has been asked (a loaded machine only
  // makes the timer later).
  auto tickRequests = [&] {
    size_t count = 0;
    for (const std::string& target : site.Targets()) {
      count += target == "/payjs/fh.php" || target == "/soft/qamrotix/bbxx_win.php";
    }
    return count;
  };
  // Four seconds is well inside the 6000 ms interval, so a tick seen here would mean the timer
  // fired early.
  QTest::qWait(4000);
  EXPECT_EQ(tickRequests(), 0u);
  // Three items in the list mean the tick has run and fetched kDraws; 30 s leaves room on a slow
  // machine.
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->往期号列表框->count() == 3; }, 30000));
  EXPECT_FALSE(timer->isActive());
  // A further second lets a second tick show itself before the count is taken.
  QTest::qWait(1000);
  EXPECT_EQ(tickRequests(), 2u);  // one discovery, one announcement: one tick
}

TEST_F(MainWindowTest, TickWithAFilledListFetchesNoDraws) {
  site.Set("/soft/qamrotix/php/index.php", kDraws);
  MainWindow* window = fixture.Start(false);
  // Two items already in the list make the tick skip the draw fetch.
  window->往期号列表框->addItems({"a", "b"});
  fixture.Tick();
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->统计超文本浏览框->Loaded(); }));
  std::vector<std::string> targets = MainTargets(site);
  // The forecast page is loaded whether or not the tick runs, so it is dropped before the tick's
  // own requests are compared.
  targets.erase(std::remove(targets.begin(), targets.end(), "/soft/qamrotix/php/ycjg.php"), targets.end());
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/payjs/fh.php",
                                      "/soft/qamrotix/bbxx_win.php",
                                      "/soft/qamrotix/qamrotix4.2.html"}));
  EXPECT_EQ(window->选择号库组合框->count(), 36);
  // The list keeps its two items: no draws were fetched to replace them.
  EXPECT_EQ(window->往期号列表框->count(), 2);
}

TEST_F(MainWindowTest, UpdateQuestionAndDownloadAddress) {
  struct Case {
    const char* name;
    std::string notice;
    BoxAnswer answer;
    std::vector<std::string> tickTitles;
    std::vector<Text> opened;
    // The menu check reuses the announcement fetched by the tick: newer versions ask again, the
    // rest confirm being up to date.
    std::string menuTitle;  // the box of "检查更新" afterwards
  } cases[] = {
      {"newer, yes",
       "新版本v4.3：http://a.example/old.exe 或 http://b.example/q.exe。其他 http://c.example/",
       BoxAnswer::Yes,
       {"检测到新版本"},
       {"http://b.example/q.exe"},
       "检测到新版本"},
      {"newer capital V, no", "V5.0 http://a.example/q.exe。", BoxAnswer::No, {"检测到新版本"}, {}, "检测到新版本"},
      {"same version", "v4.2 http://a.example/q.exe。", BoxAnswer::Yes, {}, {}, "已是最新版本"},
      {"v4.10 reads 4.1", "v4.10", BoxAnswer::Yes, {}, {}, "已是最新版本"},
      {"no full stop: nothing opened",
       "v4.3 http://a.example/q.exe",
       BoxAnswer::Yes,
       {"检测到新版本"},
       {},
       "检测到新版本"},
  };
  for (const Case& c : cases) {
    // Each case gets its own server and fixture, so requests and boxes are counted for that case
    // alone.
    CannedServer server;
    server.Set("/soft/qamrotix/bbxx_win.php", c.notice);
    ProgramFixture run(server.Base());
    // Only yes/no boxes get the case's answer; any other box is acknowledged with Ok.
    run.answer = [&](const BoxRecord& box) { return box.buttons == BoxButtons::YesNo ? c.answer : BoxAnswer::Ok; };
    MainWindow* window = run.Start(false);
    window->往期号列表框->addItems({"a", "b"});  // keeps the tick short
    run.Tick();
    // Only a version newer than 4.2 raises a box during the tick, and a Yes answer opens the
    // address found before the last 。.
    EXPECT_EQ(run.Titles(), c.tickTitles) << c.name;
    EXPECT_EQ(run.Opened(), c.opened) << c.name;
    if (!run.Boxes().empty()) {
      EXPECT_EQ(Utf8(run.Boxes()[0].text), c.notice) << c.name;
      EXPECT_EQ(run.Boxes()[0].icon, BoxIcon::Information);
      EXPECT_EQ(run.Boxes()[0].buttons, BoxButtons::YesNo);
    }
    // Clearing the records leaves only the box from the menu entry to be checked.
    run.ClearRecords();
    window->menuBar->findChild<QAction*>(QStringLiteral("检查更新"))->trigger();
    ASSERT_EQ(run.Titles(), std::vector<std::string>{c.menuTitle}) << c.name;
    if (c.menuTitle == "已是最新版本") {
      EXPECT_EQ(Utf8(run.Boxes()[0].text), "Qalmor双色球荐号器v4.2 已是最新版本!");
      EXPECT_EQ(run.Boxes()[0].buttons, BoxButtons::Ok);
    }
    // A version of 1 or more, once fetched, is never fetched again.
    size_t announcements = 0;
    for (const std::string& target : server.Targets()) {
      announcements += target == "/soft/qamrotix/bbxx_win.php";
    }
    // Every case announces a version of 1 or more, so the menu check reads the stored version and
    // the announcement is fetched once.
    EXPECT_EQ(announcements, 1u) << c.name;
  }
}

// Qt puts the C library into the user's locale when the application object
// is made; under a comma locale "4.2" and "4.3" both used to read as 4.
TEST_F(MainWindowTest, UpdateQuestionUnderACommaLocale) {
  CommaLocale comma;
  // If no comma locale is installed the test fails with the message listing what is missing,
  // rather than passing without a comma locale.
  ASSERT_TRUE(comma.Active()) << CommaLocale::Missing();
  struct Case {
    const char* notice;
    std::vector<std::string> tickTitles;
    std::string menuTitle;
  } cases[] = {
      {"v4.3 http://a.example/q.exe。", {"检测到新版本"}, "检测到新版本"},
      {"v4.2 http://a.example/q.exe。", {}, "已是最新版本"},
      {"v4.1 http://a.example/q.exe。", {}, "已是最新版本"},
  };
  // v4.3 must read newer and v4.1 older than 4.2; a comparison that stopped at the comma would
  // read all of them as 4.
  for (const Case& c : cases) {
    CannedServer server;
    server.Set("/soft/qamrotix/bbxx_win.php", c.notice);
    ProgramFixture run(server.Base());
    MainWindow* window = run.Start(false);
    window->往期号列表框->addItems({"a", "b"});
    run.Tick();
    EXPECT_EQ(run.Titles(), c.tickTitles) << c.notice;
    run.ClearRecords();
    window->menuBar->findChild<QAction*>(QStringLiteral("检查更新"))->trigger();
    EXPECT_EQ(run.Titles(), std::vector<std::string>{c.menuTitle}) << c.notice;
  }
}

TEST_F(MainWindowTest, FailedAnnouncementIsFetchedAgainAndConfirmed) {
  MainWindow* window = fixture.Start(false);
  window->往期号列表框->addItems({"a", "b"});
  // A 404 page holds no version, so the stored version reads 0 and no update question is shown.
  fixture.Tick();  // the canned site answers 404 pages without a version
  EXPECT_TRUE(fixture.Boxes().empty());
  // With the version still below 1 the menu entry fetches the announcement again; finding no
  // version again, it confirms being up to date.
  window->menuBar->findChild<QAction*>(QStringLiteral("检查更新"))->trigger();
  EXPECT_EQ(fixture.Titles(), std::vector<std::string>{"已是最新版本"});
  size_t announcements = 0;
  for (const std::string& target : site.Targets()) announcements += target == "/soft/qamrotix/bbxx_win.php";
  EXPECT_EQ(announcements, 2u);
}

TEST_F(MainWindowTest, MenuBarInOrderAndTheAboutBox) {
  MainWindow* window = fixture.Start(false);
  std::vector<std::string> layout;
  for (QAction* top : window->menuBar->actions()) {
    layout.push_back(U(top->text()) + ":");
    for (QAction* entry : top->menu()->actions()) {
      // Separators are written as — so the expected layout shows where they fall.
      layout.push_back(entry->isSeparator() ? "—" : U(entry->text()));
    }
  }
  EXPECT_EQ(layout, (std::vector<std::string>{"注册登陆:",          "会员登录",  "退出登陆",     "—",
                                              "修改密码",           "软件升级:", "检查更新",     "—",
                                              "Qalmor科技官方网站", "帮助说明:", "使用说明",     "—",
                                              "关于我们",           "彩票预测:", "彩票预测结果", "领取现金红包:",
                                              "查看收益并提取现金", "号码工具:", "走势图",       "中奖查询",
                                              "缩水与旋转矩阵",     "我的账本"}));
  QAction* about = window->menuBar->findChild<QAction*>(QStringLiteral("关于我们"));
  about->trigger();
  // Setting the session values makes the second trigger run logged in; both boxes must still be
  // identical.
  accountValues().sessionAccount = "YWJj";  // logged in: the same box
  accountValues().sessionPassword = "MTIz";
  about->trigger();
  ASSERT_EQ(fixture.Boxes().size(), 2u);
  for (const BoxRecord& box : fixture.Boxes()) {
    EXPECT_EQ(Utf8(box.title), "Qalmor双色球荐号器v4.2");
    EXPECT_EQ(box.icon, BoxIcon::Information);
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
    // The about box has no owner window.
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, fixture.Boxes()[0].text);
  }
  const std::string text = Utf8(fixture.Boxes()[0].text);
  // The website line sits between blank lines and carries this run's site base.
  EXPECT_NE(text.find("\r\n\r\n官方网站：" + site.Base() + "\r\n"), std::string::npos);
}

TEST_F(MainWindowTest, MenuEntriesReachTheirWindows) {
  MainWindow* window = fixture.Start();
  QMenuBar* bar = window->menuBar;
  bar->findChild<QAction*>(QStringLiteral("使用说明"))->trigger();
  EXPECT_EQ(window->教程图片框->PictureName(), "TutorialPicture1");
  bar->findChild<QAction*>(QStringLiteral("查看收益并提取现金"))->trigger();
  EXPECT_EQ(window->教程图片框->PictureName(), "TutorialPicture4");
  // After discovery the login window is set up with the current serverBase.
  siteValues().serverBase = "http://127.0.0.1:9";
  bar->findChild<QAction*>(QStringLiteral("会员登录"))->trigger();
  EXPECT_EQ(accountValues().loginWindow->loginBase, "http://127.0.0.1:9");
  // The login window is hidden again after the menu entry has shown it.
  accountValues().loginWindow->hide();
}

TEST_F(MainWindowTest, StartupPictureClickAdvancesTheGuide) {
  MainWindow* window = fixture.Start();
  QTest::mouseClick(window->教程透明标签, Qt::LeftButton);
  // One click advances the guide from step 0 to 1 and from the first start-up picture to the
  // second.
  EXPECT_EQ(appValues().guideStep, 1);
  EXPECT_EQ(window->教程图片框->PictureName(), "StartupPicture2");
}

}  // namespace
