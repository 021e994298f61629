// The main use, end to end: the client starts against the real server, the
// start-up tick lists the real history, a recommendation fills the grid.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "net/codepage.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_process.h"
#include "ui/browser_box.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "ui/results_grid.h"

namespace {

// Converts Qt text to a UTF-8 std::string so it can be compared with the UTF-8 literals below.
std::string U(const QString& text) { return text.toStdString(); }

TEST(MainWindowEndToEnd, StartTickListAndRecommend) {
  qxtest::ServerProcess server;
  ProgramFixture fixture(server.Base());
  MainWindow* window = fixture.Start();
  // Waits up to 10 s for the first browser box to finish loading before its text is checked.
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->超文本浏览框1->Loaded(); }, 10000));
  EXPECT_FALSE(window->超文本浏览框1->toPlainText().trimmed().isEmpty());

  // Three clicks close the start-up guide and give the window its full width.
  for (int click = 0; click < 3; ++click) QTest::mouseClick(window->教程透明标签, Qt::LeftButton);
  EXPECT_EQ(window->width(), 1097);
  EXPECT_FALSE(window->教程图片框->isVisible());
  EXPECT_EQ(fixture.Titles(), std::vector<std::string>{"使用说明"});  // answered No
  // Clears the recorded message boxes so the title check after the recommendation sees only that
  // one box.
  fixture.ClearRecords();

  // At least two draws must be listed, and the label's count must match the list's own count.
  fixture.Tick();
  const int draws = window->往期号列表框->count();
  ASSERT_GE(draws, 2);
  EXPECT_EQ(U(window->号库信息标签->text()),
            "共有" + std::to_string(draws) + "期号码用于推算,往期号越多推算结果越精准");
  EXPECT_EQ(U(window->往期号列表框->item(0)->text()).rfind("第", 0), 0u);
  EXPECT_EQ(window->选择号库组合框->count(), 36);
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());
  ASSERT_TRUE(ProgramFixture::WaitFor([&] { return window->统计超文本浏览框->Loaded(); }, 10000));

  // Setting the index alone does not emit activated, so the signal is emitted by hand to run the
  // program's handler for the chosen entry.
  window->选择号库组合框->setCurrentIndex(11);
  emit window->选择号库组合框->activated(11);
  ASSERT_GE(window->往期号列表框->count(), 2);

  // Same-thread invocation runs the click directly, so the recommendation has finished when the
  // title check below runs.
  QMetaObject::invokeMethod(window->推荐号码按钮, "click");
  ASSERT_EQ(fixture.Titles(), std::vector<std::string>{"荐号成功"});
  ResultsGrid* grid = window->推荐结果表格;
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 2; ++column) {
      const std::string cell = Utf8(grid->CellText(row, column));
      EXPECT_FALSE(cell.empty()) << row << "," << column;
      EXPECT_NE(cell, "未推荐") << row << "," << column;
    }
  }
  // The label shows the grid's first row, its two cells joined by two spaces.
  EXPECT_EQ(U(window->精选号码标签->text()), Utf8(grid->CellText(1, 1)) + "  " + Utf8(grid->CellText(1, 2)));
  EXPECT_NE(U(window->综合号1标签->text()), "请 稍 等");
  EXPECT_TRUE(window->推荐号码按钮->isEnabled());

  // For the README: the full-width window after a recommendation.
  const QByteArray shot = qgetenv("QX_SCREENSHOT");
  if (!shot.isEmpty()) {
    window->raise();
    // The predicate is never true, so this just runs events for 300 ms and lets the raised window
    // paint before the grab.
    ProgramFixture::WaitFor([] { return false; }, 300);
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(shot)).absolutePath());
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(shot)));
  }
}

}  // namespace
