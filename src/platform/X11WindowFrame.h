#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QObject;
class QWindow;

// The window manager's frame around a window on the X server: where it stands now, in the toolkit's
// device-independent pixels. The toolkit hears of a place the manager gives only later, and can
// hold an older one meanwhile. Empty off X, or for a window nobody framed. Main thread.
class X11WindowFrame
{
public:
    static QRect frameRect(const QWindow *window);
    // The frame's borders round the window as the X server has them now (the toolkit's own
    // figure can lag behind a window manager that framed the window anew); null when unframed.
    static QMargins frameMargins(const QWindow *window);
    // Asks the window manager to put the frame's top-left corner at topLeft and the window at size,
    // in one request: a resize of the toolkit's carries the place it holds, which can be stale.
    static void placeFrame(const QWindow *window, const QPoint &topLeft, const QSize &size);
    // Calls changed, on context's thread once the toolkit has heard of it too, for each window of
    // the application that a window manager frames anew (the window put into another frame, or
    // _NET_FRAME_EXTENTS set: a window manager that took over, a theme of other borders). The
    // manager places the new frame a moment later. Nothing off X.
    static void onFrameChange(QObject *context, std::function<void(QWindow *window)> changed);
};
