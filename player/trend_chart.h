// The basic trend chart (基本走势图): one row per draw with its issue, 33 red
// and 16 blue columns, drawn numbers as balls, every other cell its omission,
// the blue balls joined by a line, and the summary rows fixed at the bottom.
// Only the visible rows are painted; statistics come ready-made.
#pragma once

#include <QAbstractScrollArea>
#include <memory>
#include <vector>

#include "ssq/draw.h"
#include "ssq/trend.h"

class QPainter;

struct TrendChartData {
  std::vector<ssq::Draw> draws;  // oldest first
  ssq::Trend trend;
};

// Geometry shared by the view, the export and the tests.
namespace trend_layout {
inline constexpr int kIssueWidth = 64;
inline constexpr int kCell = 22;
inline constexpr int kRowHeight = 20;
inline constexpr int kHeaderHeight = 24;
inline constexpr int kSummaryRows = 4;
inline constexpr int kSummaryHeight = kSummaryRows * kRowHeight;
inline constexpr int kColumns = ssq::kRedCount + ssq::kBlueCount;
inline constexpr int kWidth = kIssueWidth + kColumns * kCell;
// Number column under x (0..32 reds, 33..48 blues), -1 outside them.
int ColumnAt(int x);
// Height of the whole chart for this many rows: header, rows, summary.
int FullHeight(int rows);
}  // namespace trend_layout

// Paints the parts of the chart; y is where the part starts, highlight the
// number column to tint (-1 for none).
void PaintTrendHeader(QPainter& painter, int y, int highlight);
void PaintTrendRows(QPainter& painter, const TrendChartData& data, int first, int last, int y, int highlight);
void PaintTrendSummary(QPainter& painter, const TrendChartData& data, int y, int highlight);

// Writes the whole chart, every row, as a PNG, painting it in strips so a
// deep library never needs one huge image in memory. Gives "" or the reason.
QString ExportTrendPng(const TrendChartData& data, const QString& path);

class TrendChart : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TrendChart(QWidget* parent = nullptr);

  // Shows new data and scrolls to the newest draw.
  void SetData(std::shared_ptr<const TrendChartData> data);
  std::shared_ptr<const TrendChartData> Data() const { return data_; }
  int HighlightedColumn() const { return highlight_; }
  // The rows the last paint drew, for tests and the benchmark.
  int PaintedFirstRow() const { return paintedFirst_; }
  int PaintedLastRow() const { return paintedLast_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  QSize sizeHint() const override;

 private:
  int BodyHeight() const;
  void UpdateScrollBars();
  void SetHighlight(int column);

  std::shared_ptr<const TrendChartData> data_;
  int highlight_ = -1;
  int paintedFirst_ = 0;
  int paintedLast_ = 0;
};
