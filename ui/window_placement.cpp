/*
 * Works out where a top-level window's outer frame goes and applies it. PlaceWindow reads the
 * native frame margins and turns the widget's geometry and minimum size into outer sizes.
 * PlacedFrame then shrinks, centres and clamps that rectangle in the screen's available area, and
 * PlaceWindow resizes the client area and moves the frame. ScrollingBody puts a window's contents
 * in a borderless scroll area, so the window can shrink below its layout's size.
 */
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// Moves `length` long segment starting at `start` into [low, low + room);
// when it is longer than the room, its start goes to `low`.
int Inside(int start, int length, int low, int room) {
  // Example: start 1900, length 400, low 0 and room 1920 give clamp(1900, 0, 1520), which is 1520.
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

QScreen* ScreenOf(QWidget* window, const QWidget* anchor) {
  // The anchor's screen comes first, so a window opens on the same screen as the window it belongs
  // to.
  if (anchor != nullptr && anchor->screen() != nullptr) return anchor->screen();
  if (window->screen() != nullptr) return window->screen();
  return QGuiApplication::primaryScreen();
}

}  // namespace

QRect PlacedFrame(QRect frame, QSize minimum, QRect available, QRect anchor) {
  if (!available.isValid()) return frame;
  // The size is cut to the available area first and then raised to the minimum. A 1200-wide
  // minimum on a 1024-wide area gives 1200, and Inside then sets it at the area's left edge.
  const QSize size(std::max(std::min(frame.width(), available.width()), minimum.width()),
                   std::max(std::min(frame.height(), available.height()), minimum.height()));
  QPoint topLeft = frame.topLeft();
  if (anchor.isValid()) {
    // Centring example: an anchor at x 100 that is 800 wide, with a window 400 wide, gives x = 100
    // + 200 = 300.
    topLeft =
        QPoint(anchor.x() + (anchor.width() - size.width()) / 2, anchor.y() + (anchor.height() - size.height()) / 2);
  }
  return QRect(QPoint(Inside(topLeft.x(), size.width(), available.x(), available.width()),
                      Inside(topLeft.y(), size.height(), available.y(), available.height())),
               size);
}

void PlaceWindow(QWidget* window, const QWidget* anchor) {
  if (window == nullptr || !window->isWindow()) return;
  // A hidden anchor's geometry is not used, so the window then keeps its own position.
  if (anchor != nullptr && !anchor->isVisible()) anchor = nullptr;
  const QScreen* screen = ScreenOf(window, anchor);
  if (screen == nullptr) return;
  // The frame is known once the native window exists (on Windows at once,
  // under X11 once the window manager has framed it; 0 until then).
  window->winId();
  // Calling winId above creates the native window, so windowHandle can give its frame margins
  // here.
  const QMargins frame = window->windowHandle() != nullptr ? window->windowHandle()->frameMargins() : QMargins();
  const QRect outer = window->geometry().marginsAdded(frame);
  const QSize minimumOuter =
      window->minimumSize().expandedTo(window->minimumSizeHint().boundedTo(window->maximumSize())) +
      QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QRect placed = PlacedFrame(outer,
                                   minimumOuter,
                                   screen->availableGeometry(),
                                   anchor != nullptr ? anchor->frameGeometry() : QRect());
  const QRect inner = placed.marginsRemoved(frame);
  // Resizes only when the size changed, so a window that fits gets no resize.
  if (inner.size() != window->size()) window->resize(inner.size());
  window->move(placed.topLeft());  // a top-level window's position is its frame's
}

QWidget* ScrollingBody(QWidget* window) {
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName(QStringLiteral("scrollArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("scrollBody"));
  scroll->setWidget(body);
  // The window gets a zero-margin layout that holds only the scroll area. Because widgetResizable
  // is set, the body follows the viewport's size, down to its own minimum.
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  return body;
}
