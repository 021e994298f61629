// Every page the client opens in the browser, taken from the real client
// against the real server: the menu entries, the two link labels, the
// wallet's button and the update question's download address all answer 200.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/main_window.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_process.h"

namespace {

// The widget named `name` in a top-level window other than the main window.
template <class Widget>
Widget* InOtherWindow(QWidget* mainWindow, const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == mainWindow) continue;
    if (auto* widget = top->findChild<Widget*>(QString::fromUtf8(name))) return widget;
  }
  return nullptr;
}

TEST(SitePagesEndToEnd, EveryAddressTheClientOpensAnswers) {
  qxtest::ServerProcess server;
  // What scripts/run publishes; a stand-in here.
  std::filesystem::create_directories(server.folder() + "/downloads");
  std::ofstream(server.folder() + "/downloads/qamrotix4.2.zip", std::ios::binary) << "PK stand-in";
  // A newer version announced, naming the file of the default notice.
  const std::string defaultNotice = server.Get("/soft/qamrotix/bbxx_win.php").body;
  const size_t from = defaultNotice.rfind("http://");
  const std::string download = defaultNotice.substr(from, defaultNotice.rfind("。") - from);
  ASSERT_EQ(download, server.Base() + "/soft/qamrotix/qamrotix4.2.zip");
  ASSERT_EQ(server.Run({"set-notice", "Qalmor双色球荐号器 v4.3 已发布，下载地址：" + download + "。"}).exitCode, 0);
  for (int i = 0; i < 50 && server.Get("/soft/qamrotix/bbxx_win.php").body.find("v4.3") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  ProgramFixture fixture(server.Base());
  fixture.answer = [](const BoxRecord& box) {
    return Utf8(box.title) == "检测到新版本" ? BoxAnswer::Yes : BoxAnswer::Ok;
  };
  MainWindow* window = fixture.Start();
  QMenuBar* bar = window->menuBar;
  bar->findChild<QAction*>(QStringLiteral("Qalmor科技官方网站"))->trigger();
  bar->findChild<QAction*>(QStringLiteral("彩票预测结果"))->trigger();
  QTest::mouseClick(window->版权标签, Qt::LeftButton);
  QLabel* loginLink = InOtherWindow<QLabel>(window, "版权标签");
  ASSERT_NE(loginLink, nullptr);
  QTest::mouseClick(loginLink, Qt::LeftButton);
  QPushButton* rebates = InOtherWindow<QPushButton>(window, "躺赚按钮");
  ASSERT_NE(rebates, nullptr);
  rebates->click();
  bar->findChild<QAction*>(QStringLiteral("检查更新"))->trigger();

  std::vector<std::string> opened;
  for (const Text& url : fixture.Opened()) opened.push_back(Utf8(url));
  const std::string base = server.Base();
  EXPECT_EQ(opened,
            (std::vector<std::string>{
                base, base + "/news/news.php?class2=81", base, base, base + "/news/80.html", download}));
  for (const std::string& url : opened) {
    ASSERT_EQ(url.rfind(base, 0), 0u) << url;
    const std::string target = url.size() == base.size() ? "/" : url.substr(base.size());
    qxtest::HttpAnswer answer = server.Get(target);
    EXPECT_EQ(answer.status, 200) << url;
    EXPECT_FALSE(answer.body.empty()) << url;
  }
  // The record page's pages as the record's own links give them.
  EXPECT_EQ(server.Get("/news/news.php?class2=81&page=2").status, 200);
}

}  // namespace
