/*
 * Paints a label's text itself. The font shrinks one pixel at a time, from the label's pixel size
 * (12 when the font has none) down to 8, until the wrapped lines, stacked pixels + 1 apart, fit
 * the contents height. The block is then centred vertically, with each line centred horizontally.
 * An empty text falls back to normal QLabel painting.
 */
#include "wallet/notice_label.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <vector>

void NoticeLabel::paintEvent(QPaintEvent* event) {
  if (text().isEmpty()) return QLabel::paintEvent(event);
  // The CJK fonts' own line spacing is about 1.45 em; two lines of it would
  // not fit, so the lines are stacked one pixel apart instead.
  QFont font = this->font();
  const int height = contentsRect().height();
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (int pixels = font.pixelSize() > 0 ? font.pixelSize() : 12; pixels >= 8; --pixels) {
    font.setPixelSize(pixels);
    QTextLayout layout(text(), font);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(contentsRect().width());
      lines.push_back(line);
    }
    const int step = pixels + 1;
    const int needed = static_cast<int>(lines.size()) * step;
    // At 8 pixels the text is drawn even when it does not fit.
    if (needed > height && pixels > 8) {
      layout.endLayout();
      continue;
    }
    // Example: in a 24-pixel row, two lines at 12 pixels need 26, so the loop goes on to 11
    // pixels. There two lines need 24, and top is contentsRect().top().
    const int top = contentsRect().top() + std::max(0, (height - needed) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Places each line's baseline 0.9 of the pixel size below the top of its slot, whatever the
      // font's own ascent.
      lines[i].setPosition(QPointF(0, top + static_cast<int>(i) * step - lines[i].ascent() + pixels * 0.9));
    }
    layout.endLayout();
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(contentsRect().left(), 0));
    return;
  }
}
