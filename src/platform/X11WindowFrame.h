#pragma once

#include <QRect>

class QWindow;

// Where the window manager's frame around a window stands on the X server now, in the toolkit's
// device-independent pixels. The toolkit hears of a place the manager gives only later, and can
// hold an older one meanwhile. Empty off X, or for a window nobody framed. Main thread.
class X11WindowFrame
{
public:
    static QRect frameRect(const QWindow *window);
};
