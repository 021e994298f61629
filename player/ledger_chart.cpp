/*
 * Paints the ledger's running totals as a line chart, using the same PaintLedgerChart both for the
 * window and for an image saved as PNG. Three series share one scale: spent, won, and spent times
 * the game's expected return per 元 as a dashed line. The LedgerChart widget keeps the last
 * LedgerChartData given to SetData and repaints from it. ExportLedgerPng paints into an image and
 * hands its rows to SavePng.
 */
#include "player/ledger_chart.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "player/png_file.h"
#include "player/png_writer.h"
#include "ui/qt_text.h"

namespace {

const QColor kSpent(60, 90, 170);
const QColor kWon(200, 30, 30);
const QColor kExpected(120, 120, 120);

}  // namespace

void PaintLedgerChart(QPainter& painter, const QRect& area, const LedgerChartData& data) {
  // The painter state is saved so the render hint and pens set here do not reach the caller's
  // painter; both return paths restore it.
  painter.save();
  painter.fillRect(area, Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::vector<LedgerRow>& rows = data.ledger.rows;
  const QFontMetrics metrics = painter.fontMetrics();
  const int line = metrics.height();
  // This leaves room to the left of the plot for axis labels six digits wide, two text lines above
  // for the title and legend, and one line below for the issue labels.
  const QRect plot =
      area.adjusted(metrics.horizontalAdvance(QStringLiteral("000000")) + 16, line * 2 + 16, -16, -line - 12);
  painter.setPen(Qt::black);
  painter.drawText(area.adjusted(8, 4, -8, 0),
                   Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("累计投入与累计中奖（元）"));
  if (rows.empty()) {
    painter.drawText(plot,
                     Qt::AlignCenter,
                     QStringLiteral("账本里还没有记录：在“中奖查询”或“缩水与旋转矩阵”中按“记入账本”"));
    painter.restore();
    return;
  }
  // Starting at 1 keeps y from dividing by zero when every total is 0.
  long long top = 1;
  for (const LedgerRow& row : rows) top = std::max({top, row.spentTotal, row.wonTotal});
  // Rows are spread evenly by index, not by issue number, and a single row sits in the middle. For
  // example, five rows over a 400-pixel plot put row 2 at left + 200.
  auto x = [&](size_t i) {
    return rows.size() == 1 ? plot.center().x()
                            : plot.left() + int(double(plot.width()) * double(i) / double(rows.size() - 1));
  };
  auto y = [&](double value) { return plot.bottom() - int(double(plot.height()) * value / double(top)); };

  painter.setPen(QColor(210, 210, 210));
  // Five grid lines sit at quarters of top; labels use integer division, so a top of 1000 gives 0,
  // 250, 500, 750 and 1000.
  for (int k = 0; k <= 4; ++k) {
    const int level = plot.bottom() - plot.height() * k / 4;
    painter.drawLine(plot.left(), level, plot.right(), level);
    painter.setPen(Qt::darkGray);
    painter.drawText(QRect(area.left(), level - line / 2, plot.left() - area.left() - 6, line),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(top * k / 4));
    painter.setPen(QColor(210, 210, 210));
  }
  painter.setPen(Qt::darkGray);
  painter.drawText(QRect(plot.left() - 40, plot.bottom() + 4, 120, line),
                   Qt::AlignLeft,
                   Utf8ToQt("第" + rows.front().issue + "期"));
  painter.drawText(QRect(plot.right() - 120, plot.bottom() + 4, 120, line),
                   Qt::AlignRight,
                   Utf8ToQt("第" + rows.back().issue + "期"));

  auto series = [&](auto value, const QColor& colour, Qt::PenStyle style) {
    QPainterPath path;
    for (size_t i = 0; i < rows.size(); ++i) {
      const QPointF point(x(i), y(value(rows[i])));
      if (i == 0)
        path.moveTo(point);
      else
        path.lineTo(point);
    }
    painter.setPen(QPen(colour, 2, style));
    painter.drawPath(path);
    // A lone row gives a one-point path, which draws no line, so a dot marks it.
    if (rows.size() == 1) painter.drawEllipse(QPointF(x(0), y(value(rows[0]))), 3, 3);
  };
  // The expected line is drawn first, so the spent and won lines paint over the dashed line where
  // they cross.
  series([&](const LedgerRow& r) { return double(r.spentTotal) * data.expectedPerYuan; }, kExpected, Qt::DashLine);
  series([](const LedgerRow& r) { return double(r.spentTotal); }, kSpent, Qt::SolidLine);
  series([](const LedgerRow& r) { return double(r.wonTotal); }, kWon, Qt::SolidLine);

  // Legend on the second line of the header.
  int at = area.left() + 8;
  const int legendY = area.top() + 4 + line + line / 2;
  auto key = [&](const QColor& colour, Qt::PenStyle style, const QString& text) {
    painter.setPen(QPen(colour, 2, style));
    painter.drawLine(at, legendY, at + 24, legendY);
    painter.setPen(Qt::black);
    painter.drawText(at + 30, legendY + metrics.ascent() / 2 - 1, text);
    // Each key advances by its sample line, its text and a gap, so the three keys sit side by
    // side.
    at += 30 + metrics.horizontalAdvance(text) + 20;
  };
  key(kSpent, Qt::SolidLine, QStringLiteral("累计投入"));
  key(kWon, Qt::SolidLine, QStringLiteral("累计中奖"));
  key(kExpected, Qt::DashLine, QStringLiteral("同样投入按游戏期望返还"));
  painter.restore();
}

QString ExportLedgerPng(const LedgerChartData& data, const QString& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  {
    // The painter lives in its own scope, so painting ends before SavePng reads the image's rows.
    QPainter painter(&image);
    PaintLedgerChart(painter, image.rect(), data);
  }
  return SavePng(path, width, height, [&image, height](PngWriter& png) {
    bool written = true;
    // Rows go out top to bottom, and writing stops at the first row WriteRow refuses, which makes
    // the callback return false.
    for (int row = 0; row < height && written; ++row) written = png.WriteRow(image.constScanLine(row));
    return written;
  });
}

LedgerChart::LedgerChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("账本图表"));
  setMinimumSize(420, 240);
}

void LedgerChart::SetData(LedgerChartData data) {
  data_ = std::move(data);
  // update() schedules a repaint, so paintEvent draws the new data.
  update();
}

void LedgerChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintLedgerChart(painter, rect(), data_);
}
