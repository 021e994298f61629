/*
 * Paints the basic trend chart in three bands, header, draw rows and summary, through free
 * functions that take a painter and the top y of their band. The scrolling TrendChart widget and
 * the PNG export both call these functions. Cell numbers and balls come from a static image cache
 * that is rebuilt whenever the device pixel ratio changes, so each distinct value is rendered only
 * once. The widget turns its scroll bar values into the first and last visible rows, clips the
 * rows under the fixed header and places the summary below them, and the mouse position picks a
 * column that every band tints. The export paints the whole chart strip by strip into one reused
 * image and streams its scan lines to a PNG writer.
 */
#include "player/trend_chart.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "player/png_file.h"
#include "player/png_writer.h"

using namespace trend_layout;

namespace {

// Palette for every band: kShade fills odd rows, kHighlight tints the column under the mouse, and
// kZoneLine marks the red zone boundaries and the top of the summary.
const QColor kRedBall(214, 36, 36);
const QColor kBlueBall(28, 92, 214);
const QColor kOmission(160, 160, 160);
const QColor kGrid(226, 226, 232);
const QColor kZoneLine(180, 180, 190);
const QColor kShade(244, 246, 251);
const QColor kHighlight(255, 240, 170);
const QColor kSummaryBack(255, 249, 232);

// Built once on first call and reused by every paint; the 11-pixel size keeps text inside a
// 20-pixel row.
const QFont& CellFont() {
  static const QFont font = [] {
    QFont f;
    f.setPixelSize(11);
    return f;
  }();
  return font;
}

// The same as CellFont but bold, used for balls, header numbers, the issue title and the summary
// titles.
const QFont& BallFont() {
  static const QFont font = [] {
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    return f;
  }();
  return font;
}

// Left edge of a number column: column 0 starts at 64, and column 33 (blue 01) starts at 64 + 33 *
// 22 = 790.
int ColumnX(int column) { return kIssueWidth + column * kCell; }

// Zero-pads to two digits, so 5 becomes "05" and 12 stays "12".
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// A highlight of -1 paints nothing; otherwise the column is tinted over the band's full height
// before the grid and text are drawn over it.
void PaintHighlight(QPainter& painter, int highlight, int y, int height) {
  if (highlight >= 0) painter.fillRect(ColumnX(highlight), y, kCell, height, kHighlight);
}

// Grid lines of a band of the chart; the zone lines split the reds into
// 1-11, 12-22, 23-33 and the reds from the blues.
void PaintGrid(QPainter& painter, int y, int height, int rows) {
  painter.setPen(kGrid);
  // One vertical line per column boundary, kColumns + 1 in all, starting at the first number
  // column, so the issue column gets no left line.
  for (int c = 0; c <= kColumns; ++c) painter.drawLine(ColumnX(c), y, ColumnX(c), y + height - 1);
  // rows + 1 horizontal lines; the header passes 0 and gets only its top line.
  for (int r = 0; r <= rows; ++r) painter.drawLine(0, y + r * kRowHeight, kWidth - 1, y + r * kRowHeight);
  painter.setPen(kZoneLine);
  // Zone lines are drawn after the plain grid so they cover it at columns 0, 11, 22 and 33.
  for (int c : {0, 11, 22, 33}) painter.drawLine(ColumnX(c), y, ColumnX(c), y + height - 1);
  // The 2-pixel blue line at the red/blue boundary is drawn last so it stays on top of both
  // earlier passes.
  painter.setPen(QPen(kBlueBall, 2));
  painter.drawLine(ColumnX(ssq::kRedCount), y, ColumnX(ssq::kRedCount), y + height - 1);
}

// Numbers and balls are drawn once into small images and blitted: laying out
// text for every cell of every repaint cost more than the rest of the chart.
// Painting happens on the window thread only, so the cache needs no lock.
class CellImages {
 public:
  // Indexed by value: the vector grows to value + 1 the first time a larger value is asked for,
  // and a null image marks a slot that has not been drawn yet.
  const QImage& Omission(int value, qreal ratio) {
    Reset(ratio);
    if (value >= static_cast<int>(omission_.size())) omission_.resize(value + 1);
    QImage& image = omission_[value];
    if (image.isNull()) image = Make(QString::number(value), kOmission, CellFont(), QColor());
    return image;
  }
  // Same scheme as Omission but with black ink, so it needs a separate vector.
  const QImage& Summary(int value, qreal ratio) {
    Reset(ratio);
    if (value >= static_cast<int>(summary_.size())) summary_.resize(value + 1);
    QImage& image = summary_[value];
    if (image.isNull()) image = Make(QString::number(value), Qt::black, CellFont(), QColor());
    return image;
  }
  // number is 1-based and indexes the fixed arrays at number - 1; the ball colour is the image
  // background and the text is white.
  const QImage& Ball(int number, bool red, qreal ratio) {
    Reset(ratio);
    QImage& image = red ? red_[number - 1] : blue_[number - 1];
    if (image.isNull()) image = Make(TwoDigits(number), Qt::white, BallFont(), red ? kRedBall : kBlueBall);
    return image;
  }

 private:
  // A ratio change (for example from 1.0 to 2.0) drops every cached image, because each one was
  // rendered at the old pixel size; the first call resets from ratio_ 0.
  void Reset(qreal ratio) {
    if (ratio == ratio_) return;
    ratio_ = ratio;
    omission_.clear();
    summary_.clear();
    red_ = {};
    blue_ = {};
  }
  QImage Make(const QString& text, const QColor& ink, const QFont& font, const QColor& ball) const {
    // Sized in device pixels (a 22x20 cell at ratio 2 gives 44x40), while setDevicePixelRatio
    // makes drawImage place it at logical cell size.
    QImage image(QSize(kCell, kRowHeight) * ratio_, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio_);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect cell(0, 0, kCell, kRowHeight);
    // A default-constructed QColor is invalid, which means plain text with no ball behind it.
    if (ball.isValid()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ball);
      // Inset 2 pixels at the sides and 1 pixel at top and bottom so neighbouring balls do not
      // touch.
      painter.drawEllipse(QRectF(cell).adjusted(2, 1, -2, -1));
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(cell, Qt::AlignCenter, text);
    return image;
  }

  // Ratio the cached images were rendered at; a real device ratio is positive, so the first
  // request always goes through Reset.
  qreal ratio_ = 0;
  std::vector<QImage> omission_;
  std::vector<QImage> summary_;
  std::array<QImage, ssq::kRedCount> red_;
  std::array<QImage, ssq::kBlueCount> blue_;
};

// One cache shared by all painting in this file, created on first use.
CellImages& Images() {
  static CellImages images;
  return images;
}

// Ratio of the device being painted, either the viewport or the export QImage; the cache compares
// it to decide whether to rebuild.
qreal Ratio(const QPainter& painter) { return painter.device()->devicePixelRatioF(); }

// Centre of a draw's blue ball in the row starting at y; blue is 1-based, so blue 1 lands in
// column kRedCount.
QPointF BlueCentre(const ssq::Draw& draw, int y) {
  return QPointF(ColumnX(ssq::kRedCount + draw.blue - 1) + kCell / 2.0, y + kRowHeight / 2.0);
}

}  // namespace

namespace trend_layout {

// Maps chart x to a number column: x = 100 gives (100 - 64) / 22 = 1, the red 02 column, and x in
// the issue column or at kWidth and beyond gives -1.
int ColumnAt(int x) {
  if (x < kIssueWidth || x >= kWidth) return -1;
  return (x - kIssueWidth) / kCell;
}

// For example, 100 rows give 24 + 2000 + 80 = 2104 pixels.
int FullHeight(int rows) { return kHeaderHeight + rows * kRowHeight + kSummaryHeight; }

}  // namespace trend_layout

// Order matters because each fill covers the one before: background, then the red and blue tints,
// then the highlight, then the text, and the grid last.
void PaintTrendHeader(QPainter& painter, int y, int highlight) {
  painter.fillRect(0, y, kWidth, kHeaderHeight, QColor(236, 238, 245));
  painter.fillRect(ColumnX(0), y, ssq::kRedCount * kCell, kHeaderHeight, QColor(253, 228, 228));
  painter.fillRect(ColumnX(ssq::kRedCount), y, ssq::kBlueCount * kCell, kHeaderHeight, QColor(224, 234, 253));
  PaintHighlight(painter, highlight, y, kHeaderHeight);
  painter.setFont(BallFont());
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, y, kIssueWidth, kHeaderHeight), Qt::AlignCenter, QStringLiteral("期号"));
  for (int c = 0; c < kColumns; ++c) {
    const bool red = c < ssq::kRedCount;
    painter.setPen(red ? kRedBall : kBlueBall);
    painter.drawText(QRect(ColumnX(c), y, kCell, kHeaderHeight),
                     Qt::AlignCenter,
                     TwoDigits(red ? c + 1 : c - ssq::kRedCount + 1));
  }
  PaintGrid(painter, y, kHeaderHeight, 0);
}

// Paints rows [first, last) with row first at y, after clamping both to the data so callers may
// pass estimates past either end. Painting order is shading, highlight, grid, omission numbers,
// blue line, then balls, so the balls cover the line.
void PaintTrendRows(QPainter& painter, const TrendChartData& data, int first, int last, int y, int highlight) {
  const int rows = static_cast<int>(data.trend.rows.size());
  first = std::max(first, 0);
  last = std::min(last, rows);
  if (first >= last) return;
  const int height = (last - first) * kRowHeight;
  for (int r = first; r < last; ++r) {
    // Shading goes by absolute row index, so the stripes stay with their rows as the view scrolls.
    if (r % 2) painter.fillRect(0, y + (r - first) * kRowHeight, kWidth, kRowHeight, kShade);
  }
  PaintHighlight(painter, highlight, y, height);
  PaintGrid(painter, y, height, last - first);

  painter.setFont(CellFont());
  const qreal ratio = Ratio(painter);
  for (int r = first; r < last; ++r) {
    const int rowY = y + (r - first) * kRowHeight;
    const ssq::TrendRow& row = data.trend.rows[r];
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, rowY, kIssueWidth, kRowHeight),
                     Qt::AlignCenter,
                     QString::fromStdString(data.draws[r].issue));
    for (int c = 0; c < kColumns; ++c) {
      // Zero omission cells are left blank; the ball pass below fills in the drawn numbers.
      const int omission = c < ssq::kRedCount ? row.red[c] : row.blue[c - ssq::kRedCount];
      if (omission != 0) painter.drawImage(QPoint(ColumnX(c), rowY), Images().Omission(omission, ratio));
    }
  }

  // The blue line, one row beyond each end so it runs on past the edge.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kBlueBall, 1.5));
  // Starts one row before first and ends one row after last when those rows exist: with first 10,
  // last 20 and 100 rows, r runs 9..19, giving segments 9→10 through 19→20. Segments beyond the
  // band fall outside the clip in the widget.
  for (int r = std::max(first, 1) - 1; r + 1 < std::min(last + 1, rows); ++r) {
    painter.drawLine(BlueCentre(data.draws[r], y + (r - first) * kRowHeight),
                     BlueCentre(data.draws[r + 1], y + (r + 1 - first) * kRowHeight));
  }
  // The cached images are already antialiased, so they are blitted with antialiasing off.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int r = first; r < last; ++r) {
    const int rowY = y + (r - first) * kRowHeight;
    const ssq::Draw& draw = data.draws[r];
    // Reds are 1-based numbers, so red n goes to column n - 1.
    for (int red : draw.reds) painter.drawImage(QPoint(ColumnX(red - 1), rowY), Images().Ball(red, true, ratio));
    painter.drawImage(QPoint(ColumnX(ssq::kRedCount + draw.blue - 1), rowY), Images().Ball(draw.blue, false, ratio));
  }
}

// Each summary row s picks one statistic for every column: 0 appearances, 1 rounded average
// omission, 2 maximum omission, 3 maximum run.
void PaintTrendSummary(QPainter& painter, const TrendChartData& data, int y, int highlight) {
  painter.fillRect(0, y, kWidth, kSummaryHeight, kSummaryBack);
  PaintHighlight(painter, highlight, y, kSummaryHeight);
  PaintGrid(painter, y, kSummaryHeight, kSummaryRows);
  painter.setPen(QPen(kZoneLine, 2));
  // A heavier line on the summary's top edge separates it from the rows.
  painter.drawLine(0, y, kWidth - 1, y);
  const QString titles[kSummaryRows] = {QStringLiteral("出现次数"),
                                        QStringLiteral("平均遗漏"),
                                        QStringLiteral("最大遗漏"),
                                        QStringLiteral("最大连出")};
  for (int s = 0; s < kSummaryRows; ++s) {
    const int rowY = y + s * kRowHeight;
    painter.setFont(BallFont());
    painter.setPen(QColor(120, 70, 0));
    painter.drawText(QRect(0, rowY, kIssueWidth, kRowHeight), Qt::AlignCenter, titles[s]);
    for (int c = 0; c < kColumns; ++c) {
      const ssq::NumberStats& stats = c < ssq::kRedCount ? data.trend.red[c] : data.trend.blue[c - ssq::kRedCount];
      const int value = s == 0   ? stats.appearances
                        : s == 1 ? static_cast<int>(std::lround(stats.averageOmission))
                        : s == 2 ? stats.maxOmission
                                 : stats.maxRun;
      // Clamped at 0 because the value indexes the cache vector.
      painter.drawImage(QPoint(ColumnX(c), rowY), Images().Summary(std::max(value, 0), Ratio(painter)));
    }
  }
}

// Returns whatever SavePng gives back; the lambda captures rows and height by value and data by
// reference for the duration of the call.
QString ExportTrendPng(const TrendChartData& data, const QString& path) {
  const int rows = static_cast<int>(data.trend.rows.size());
  const int height = FullHeight(rows);
  return SavePng(path, kWidth, height, [&data, rows, height](PngWriter& png) {
    // 1024 lines of a 1142-pixel-wide 32-bit image are about 4.7 MB, whatever the number of rows.
    constexpr int kStrip = 1024;
    QImage strip(kWidth, kStrip, QImage::Format_RGB32);
    bool written = true;
    // Stops at the first row that fails to write, and the lambda then returns false.
    for (int top = 0; top < height && written; top += kStrip) {
      // The last strip is shorter: with a height of 2104 the strips cover 0..1023, 1024..2047 and
      // 56 lines from 2048.
      const int stripHeight = std::min(kStrip, height - top);
      strip.fill(Qt::white);
      {
        QPainter painter(&strip);
        painter.translate(0, -top);
        PaintTrendHeader(painter, 0, -1);
        const int first = std::max(0, (top - kHeaderHeight) / kRowHeight);
        const int last = std::min(rows, (top + stripHeight - kHeaderHeight) / kRowHeight + 1);
        // y is derived from first so every row lands at its full-chart position.
        PaintTrendRows(painter, data, first, last, kHeaderHeight + first * kRowHeight, -1);
        PaintTrendSummary(painter, data, kHeaderHeight + rows * kRowHeight, -1);
      }
      for (int line = 0; line < stripHeight && written; ++line)
        written = png.WriteRow(reinterpret_cast<const unsigned char*>(strip.constScanLine(line)));
    }
    return written;
  });
}

// Mouse tracking delivers moves without a button held, which drive the highlight. The opaque paint
// attribute fits paintEvent filling the whole viewport itself, and the vertical bar is always on,
// which sizeHint accounts for.
TrendChart::TrendChart(QWidget* parent) : QAbstractScrollArea(parent) {
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  UpdateScrollBars();
}

// Ranges are updated before jumping to the maximum so the maximum reflects the new row count;
// draws are oldest first, so the bottom shows the newest.
void TrendChart::SetData(std::shared_ptr<const TrendChartData> data) {
  data_ = std::move(data);
  UpdateScrollBars();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

// For example, a 700-pixel viewport leaves 700 - 24 - 80 = 596 pixels, just under 30 rows; the
// result is clamped at 0 for very small viewports.
int TrendChart::BodyHeight() const { return std::max(0, viewport()->height() - kHeaderHeight - kSummaryHeight); }

void TrendChart::UpdateScrollBars() {
  const int rows = data_ ? static_cast<int>(data_->trend.rows.size()) : 0;
  // The range is in pixels: 100 rows with a 596-pixel body give 2000 - 596 = 1404, and the range
  // is 0 when every row fits.
  verticalScrollBar()->setRange(0, std::max(0, rows * kRowHeight - BodyHeight()));
  verticalScrollBar()->setPageStep(std::max(kRowHeight, BodyHeight()));
  verticalScrollBar()->setSingleStep(kRowHeight);
  horizontalScrollBar()->setRange(0, std::max(0, kWidth - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(kCell);
}

void TrendChart::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  painter.fillRect(area, Qt::white);
  const int dx = horizontalScrollBar()->value();
  const int dy = verticalScrollBar()->value();
  // Only horizontal scrolling is applied by translation; vertical scrolling enters through the row
  // band's y, so the header and summary stay put.
  painter.translate(-dx, 0);
  PaintTrendHeader(painter, 0, highlight_);
  // Reset so the test getters report 0 and 0 when there is no data.
  paintedFirst_ = paintedLast_ = 0;
  if (!data_) return;
  const int rows = static_cast<int>(data_->trend.rows.size());
  const int body = BodyHeight();
  // For example, dy 1404 with body 596 gives first = 70 and last = min(100, 2000 / 20 + 1) = 100.
  paintedFirst_ = std::min(rows, dy / kRowHeight);
  paintedLast_ = std::min(rows, (dy + body) / kRowHeight + 1);
  painter.save();
  // In translated coordinates, x starts at dx to cover the visible width; the clip keeps a partly
  // scrolled row and blue line segments out of the header and summary.
  painter.setClipRect(QRect(dx, kHeaderHeight, area.width(), body));
  PaintTrendRows(painter,
                 *data_,
                 paintedFirst_,
                 paintedLast_,
                 kHeaderHeight + paintedFirst_ * kRowHeight - dy,
                 highlight_);
  painter.restore();
  // The summary sits right under a short list and at the bottom otherwise.
  const int summaryTop = std::min(area.height() - kSummaryHeight, kHeaderHeight + rows * kRowHeight);
  PaintTrendSummary(painter, *data_, summaryTop, highlight_);
}

void TrendChart::resizeEvent(QResizeEvent* event) {
  // The base class runs first, then the ranges are recomputed for the new viewport size.
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
  // Adds the horizontal scroll offset to turn viewport x into chart x; the issue column maps to -1
  // and clears the highlight.
  SetHighlight(ColumnAt(static_cast<int>(event->position().x()) + horizontalScrollBar()->value()));
}

// Leave arrives at the viewport, so it is caught here to clear the highlight when the pointer
// exits.
bool TrendChart::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) SetHighlight(-1);
  return QAbstractScrollArea::viewportEvent(event);
}

QSize TrendChart::sizeHint() const {
  // Wide enough for the whole chart, the vertical bar and the frame on both sides, so there is no
  // horizontal scrolling at the hinted size.
  return QSize(kWidth + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 700);
}

void TrendChart::SetHighlight(int column) {
  // Repaints only when the column changes, not on every move within one column.
  if (column == highlight_) return;
  highlight_ = column;
  viewport()->update();
}
