/*
 * Paints a titled bar chart by hand: SetValues stores the numbers and schedules a repaint, and
 * paintEvent lays out one slot per value across the width. Each bar is scaled against the largest
 * value, with the value written above it and its number, from 01, written below.
 */
#include "player/bar_chart.h"

#include <QPainter>
#include <algorithm>

BarChart::BarChart(const QString& title, const QColor& colour, QWidget* parent)
    : QWidget(parent), title_(title), colour_(colour) {}

void BarChart::SetValues(std::vector<int> values) {
  values_ = std::move(values);
  update();
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  constexpr int kTitle = 22, kLabels = 16, kValueText = 14, kSide = 8;
  painter.drawText(QRect(0, 2, width(), kTitle), Qt::AlignCenter, title_);
  // With no values, only the title is drawn.
  if (values_.empty()) return;
  const int count = static_cast<int>(values_.size());
  const int top = kTitle + kValueText;
  const int bottom = height() - kLabels;
  const double slot = static_cast<double>(width() - 2 * kSide) / count;
  // At least 1, so that all-zero values draw empty bars instead of dividing by zero.
  const int highest = std::max(1, *std::max_element(values_.begin(), values_.end()));
  font.setPixelSize(10);
  font.setBold(false);
  painter.setFont(font);
  painter.setPen(QColor(200, 200, 200));
  painter.drawLine(kSide, bottom, width() - kSide, bottom);
  for (int i = 0; i < count; ++i) {
    const double x = kSide + i * slot;
    const int barHeight = static_cast<int>((bottom - top) * static_cast<double>(values_[i]) / highest);
    // Bars fill the middle 70% of their slot; for example, a width of 316 and ten values give
    // slots of 30 pixels and bars 21 pixels wide.
    const QRectF bar(x + slot * 0.15, bottom - barHeight, slot * 0.7, barHeight);
    painter.fillRect(bar, colour_);
    painter.setPen(Qt::darkGray);
    painter.drawText(QRectF(x - 4, bar.top() - kValueText, slot + 8, kValueText),
                     Qt::AlignCenter,
                     QString::number(values_[i]));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x, bottom, slot, kLabels),
                     Qt::AlignCenter,
                     QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
  }
}
