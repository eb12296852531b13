#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWindow;

// The window manager's frame around a window on the X server: where it stands now, in the toolkit's
// device-independent pixels. The toolkit hears of a place the manager gives only later, and can
// hold an older one meanwhile. Empty off X, or for a window nobody framed. Main thread.
class X11WindowFrame
{
public:
    static QRect frameRect(const QWindow *window);
    // Asks the window manager to put the frame's top-left corner at topLeft and the window at size,
    // in one request: a resize of the toolkit's carries the place it holds, which can be stale.
    static void placeFrame(const QWindow *window, const QPoint &topLeft, const QSize &size);
};
