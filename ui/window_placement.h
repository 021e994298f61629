// Where a top-level window opens: inside the available geometry of its
// screen (the part the task bar leaves), centred on the window it belongs
// to, and no larger than that area. Any window calls PlaceWindow before it
// is shown; windows that may be larger than a small screen build their
// controls in a ScrollingBody so they can shrink.
#pragma once

#include <QRect>

class QWidget;

// The outer rectangle (frame included) a window of outer rectangle `frame`
// gets: shrunk to `available` but not below `minimum`, centred on `anchor`
// when it is valid, then moved so it lies inside `available`; when even the
// minimum does not fit, its top-left corner stays inside, so the title bar
// can always be reached.
QRect PlacedFrame(QRect frame, QSize minimum, QRect available, QRect anchor);

// Places a top-level window that is about to be shown: on the screen of
// `anchor` (or its own), centred on `anchor`'s outer rectangle when anchor is
// given and visible, otherwise where it is. The window keeps its size when it
// fits.
void PlaceWindow(QWidget* window, const QWidget* anchor = nullptr);

// Lays a scroll area over the whole of `window` and returns the widget inside
// it, on which the window builds its layout: at full size it looks as
// without, on a smaller screen the window shrinks and scrolls.
QWidget* ScrollingBody(QWidget* window);
