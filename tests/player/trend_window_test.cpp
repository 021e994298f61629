// The trend chart window offscreen: chart rows and summary for a fixed
// library, a redraw when a new fetch lands, painting only visible rows, the
// pointer column, and the full-length PNG export.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "player/bar_chart.h"
#include "player/trend_chart.h"
#include "player/trend_window.h"
#include "ui/message_box.h"

namespace {

using namespace trend_layout;

// Red 01 comes up in the first three draws, so its longest run is 3 and the fourth row shows it
// missed once. Blue 02 appears last in 26002, giving a current omission of 3. Red 33 never
// appears, giving 5.
const std::vector<ssq::Draw> kLibrary = {
    {"26001", {1, 2, 3, 4, 5, 6}, 1},
    {"26002", {1, 7, 8, 9, 10, 11}, 2},
    {"26003", {1, 2, 12, 13, 14, 15}, 1},
    {"26004", {16, 17, 18, 19, 20, 21}, 3},
    {"26005", {2, 22, 23, 24, 25, 26}, 1},
};

// Issues count up from 10000. The reds are 1 + (i + 5k) mod 33 for k = 0..5, offsets of at most
// 25, so the six are distinct. The blue cycles through 1–16.
std::vector<ssq::Draw> ManyDraws(int count) {
  std::vector<ssq::Draw> draws;
  for (int i = 0; i < count; ++i) {
    ssq::Draw d{std::to_string(10000 + i), {}, 1 + i % 16};
    for (int k = 0; k < 6; ++k) d.reds[k] = 1 + (i + 5 * k) % 33;
    std::sort(d.reds.begin(), d.reds.end());
    draws.push_back(d);
  }
  return draws;
}

void WaitForStatistics(TrendWindow& window) {
  // Polls at most 500 × 10 ms, about five seconds. The ASSERT then fails if statistics are still
  // pending.
  for (int i = 0; i < 500 && window.StatisticsPending(); ++i) QTest::qWait(10);
  ASSERT_FALSE(window.StatisticsPending());
}

// Records every box for the object's lifetime and clears the responder when it goes out of scope.
struct BoxLog {
  std::vector<BoxRecord> boxes;
  BoxLog() {
    SetBoxResponder([this](const BoxRecord& box) {
      boxes.push_back(box);
      return BoxAnswer::Ok;
    });
  }
  ~BoxLog() { SetBoxResponder({}); }
};

TEST(TrendWindowTest, ShowsTheLibrarysRowsAndSummary) {
  TrendWindow window;
  window.SetDraws(kLibrary);
  WaitForStatistics(window);
  const auto data = window.走势图表->Data();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->draws.size(), 5u);
  EXPECT_EQ(data->draws.front().issue, "26001");
  EXPECT_EQ(data->trend.rows[3].red[0], 1);  // red 01 missed once by the fourth row
  EXPECT_EQ(data->trend.red[0].maxRun, 3);
  EXPECT_EQ(data->trend.blue[1].currentOmission, 3);
  EXPECT_EQ(window.走势信息标签->text().toStdString().rfind("第26001期 至 第26005期，共 5 期", 0), 0u);
  // The client has only the library's draws, so the label says where its omission counts start.
  EXPECT_NE(window.走势信息标签->text().toStdString().find("遗漏只在这 5 期之内计算"), std::string::npos);
  EXPECT_EQ(window.红球频率图->Values().size(), 33u);
  EXPECT_EQ(window.红球频率图->Values()[0], 3);
  EXPECT_EQ(window.蓝球频率图->Values()[0], 3);
  EXPECT_EQ(window.蓝球遗漏图->Values()[1], 3);
  EXPECT_EQ(window.红球遗漏图->Values()[32], 5);
  EXPECT_TRUE(window.导出图片按钮->isEnabled());
}

TEST(TrendWindowTest, RedrawsWhenANewFetchLandsAndTheLastFetchWins) {
  TrendWindow window;
  window.show();
  window.SetDraws(kLibrary);
  WaitForStatistics(window);
  // Three loads go in back to back, and only the last one's result may be shown. The 40-draw
  // result must not overwrite the two-draw one.
  window.SetDraws(ManyDraws(40));
  window.SetDraws({kLibrary.begin(), kLibrary.begin() + 2});
  WaitForStatistics(window);
  ASSERT_EQ(window.走势图表->Data()->draws.size(), 2u);
  // Red 01 is in both of the first two draws, so it has 2 appearances.
  EXPECT_EQ(window.走势图表->Data()->trend.red[0].appearances, 2);
  window.SetDraws({});
  WaitForStatistics(window);
  EXPECT_TRUE(window.走势图表->Data()->draws.empty());
  EXPECT_FALSE(window.导出图片按钮->isEnabled());
  window.走势图表->viewport()->repaint();  // an empty chart paints without rows
  EXPECT_EQ(window.走势图表->PaintedLastRow(), 0);
}

TEST(TrendWindowTest, PaintsOnlyTheVisibleRowsAndStartsAtTheNewest) {
  TrendWindow window;
  window.resize(1300, 760);
  window.show();
  window.SetDraws(ManyDraws(3500));
  WaitForStatistics(window);
  TrendChart* chart = window.走势图表;
  chart->viewport()->repaint();
  // Rows that fit between the header and the summary. A partly visible row at each edge allows up
  // to two more rows to be painted.
  const int visible = (chart->viewport()->height() - kHeaderHeight - kSummaryHeight) / kRowHeight;
  // The chart opens scrolled to the newest row, so painting ends at row 3500.
  EXPECT_EQ(chart->PaintedLastRow(), 3500);
  EXPECT_LE(chart->PaintedLastRow() - chart->PaintedFirstRow(), visible + 2);
  EXPECT_GE(chart->PaintedLastRow() - chart->PaintedFirstRow(), visible);
  chart->verticalScrollBar()->setValue(0);
  chart->viewport()->repaint();
  EXPECT_EQ(chart->PaintedFirstRow(), 0);
  EXPECT_LE(chart->PaintedLastRow(), visible + 2);
}

TEST(TrendWindowTest, HighlightsTheColumnUnderThePointer) {
  TrendWindow window;
  window.show();
  window.SetDraws(kLibrary);
  WaitForStatistics(window);
  QWidget* viewport = window.走势图表->viewport();
  struct Case {
    int x;
    int column;
  };
  // The x positions pick a point inside a cell. kIssueWidth + 4 × kCell + 3 lies in the fifth red
  // cell, index 4, which is red 05. Column 33 is the first blue. A point in the issue column gives
  // -1.
  const Case cases[] = {{kIssueWidth + 4 * kCell + 3, 4},    // red 05
                        {kIssueWidth + 33 * kCell + 1, 33},  // blue 01
                        {10, -1}};                           // issue column
  for (const Case& c : cases) {
    QMouseEvent move(QEvent::MouseMove,
                     QPointF(c.x, 50),
                     viewport->mapToGlobal(QPointF(c.x, 50)),
                     Qt::NoButton,
                     Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(window.走势图表->HighlightedColumn(), c.column) << c.x;
  }
  // Leaving the viewport clears the highlight.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(viewport, &leave);
  EXPECT_EQ(window.走势图表->HighlightedColumn(), -1);
}

TEST(TrendWindowTest, ExportWritesThePictureOfTheFullLength) {
  QTemporaryDir folder;
  const QString path = folder.filePath("chart.png");
  BoxLog log;
  TrendWindow window;
  // The last issue is 10000 + 119 = 10119, which is why that number appears in the suggested file
  // name.
  const std::vector<ssq::Draw> draws = ManyDraws(120);  // taller than one painting strip
  window.SetDraws(draws);
  WaitForStatistics(window);
  QString suggested;
  window.SetExportPathChooser([&](QWidget*, const QString& s) {
    suggested = s;
    return path;
  });
  QTest::mouseClick(window.导出图片按钮, Qt::LeftButton);
  EXPECT_TRUE(suggested.endsWith("双色球走势图-10119.png")) << suggested.toStdString();
  ASSERT_EQ(log.boxes.size(), 1u);
  EXPECT_EQ(log.boxes[0].icon, BoxIcon::Information);
  const QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), kWidth);
  EXPECT_EQ(image.height(), FullHeight(120));
  // The blue ball of the last row, well below the first strip.
  const ssq::Draw& last = draws.back();
  // Below the ball's white number, inside the ball.
  const int y = kHeaderHeight + 119 * kRowHeight + kRowHeight / 2 + 7;
  // Blues follow the 33 red columns, so blue b sits in column 33 + b − 1.
  const int x = kIssueWidth + (33 + last.blue - 1) * kCell + kCell / 2;
  const QColor ball = image.pixelColor(x, y);
  EXPECT_GT(ball.blue(), 150);
  EXPECT_LT(ball.red(), 100);
  // No ".part" file is left once the export has finished.
  EXPECT_FALSE(QFile::exists(path + ".part"));

  // A folder that does not exist: a stop box, no file.
  window.SetExportPathChooser([&](QWidget*, const QString&) { return folder.filePath("none/chart.png"); });
  QTest::mouseClick(window.导出图片按钮, Qt::LeftButton);
  ASSERT_EQ(log.boxes.size(), 2u);
  EXPECT_EQ(log.boxes[1].icon, BoxIcon::Stop);
}

}  // namespace
