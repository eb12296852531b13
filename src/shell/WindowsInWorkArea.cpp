#include "shell/WindowsInWorkArea.h"

#include "platform/X11WindowFrame.h"
#include "shell/NSWindowCommon.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

const char FramePending[] = "fennixFitWhenFramed";
// What is done once the window manager has framed a window: nothing, a fit of its place and
// size (a window the program placed), or of its size alone (one the window manager placed).
// Then, for the latter when it had to shrink, a look at its place once the manager has taken
// the new size.
constexpr int NotPending = 0, FitWhenFramed = 1, ShrinkWhenFramed = 2, PlaceWhenResized = 3;

bool managedWindow(const QWidget *w)
{
    if (!w || !w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
        // Menus, tips and pop-overs place themselves beside what they belong to.
        return false;
    default:
        return !w->windowFlags().testFlag(Qt::BypassWindowManagerHint);
    }
}

bool largerThanWorkArea(const QWidget *w)
{
    const QRect room = NSWindowCommon::clientWorkArea(w);
    return !room.isEmpty() && !w->isFullScreen() && !w->isMaximized()
           && (w->width() > room.width() || w->height() > room.height());
}

// For a window the window manager placed. The toolkit may not have heard yet where the manager
// put it: its frame can come before the news of its place, and a fit from the place it still
// holds would move the window away from where it was put. Its size is made to fit, and its place
// is read from the X server: a frame as wide as the work area can be put a border's width over
// its edge, one larger than it anywhere.
void placeInside(QWidget *w, const QWindow *handle)
{
    const QRect frame = X11WindowFrame::frameRect(handle);
    if (frame.isEmpty())
        return;
    const QMargins margins = handle->frameMargins();
    const QRect resized(frame.topLeft(), w->size().grownBy(margins));
    const QRect inside = NSWindowCommon::keptInside(resized, NSWindowCommon::workArea(w));
    if (inside.topLeft() != resized.topLeft())
        w->setGeometry(QRect(inside.topLeft() + QPoint(margins.left(), margins.top()), w->size()));
}

// A frame that spans the work area's width and lies no more than its border over an edge is one
// the manager placed so (no hand puts a window there to the pixel): it is brought inside.
void mendBorderOverEdge(QWidget *w, const QWindow *handle)
{
    const QRect area = NSWindowCommon::workArea(w);
    const QMargins margins = handle->frameMargins();
    if (w->width() + margins.left() + margins.right() < area.width())
        return;
    const QRect frame = X11WindowFrame::frameRect(handle);
    const int over = std::max(area.left() - frame.left(), frame.right() - area.right());
    if (!frame.isEmpty() && over > 0 && over <= std::max(margins.left(), margins.right()))
        placeInside(w, handle);
}

void keepPlacedInside(QWidget *w, const QWindow *handle)
{
    const QSize before = w->size();
    NSWindowCommon::shrinkToWorkArea(w);
    // The manager may place the larger window it saw last after this look: look again once it
    // answers the new size.
    if (w->size() != before)
        w->setProperty(FramePending, PlaceWhenResized);
    placeInside(w, handle);
}

} // namespace

void WindowsInWorkArea::install()
{
    static QPointer<WindowsInWorkArea> filter;
    // Without a desktop (the offscreen platform) there is no work area to keep to.
    const QString platform = QGuiApplication::platformName();
    if (filter || !qApp || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    filter = new WindowsInWorkArea(qApp);
    qApp->installEventFilter(filter);
}

bool WindowsInWorkArea::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Paint)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!managedWindow(w))
        return false;
    if (type == QEvent::Show) {
        // A window nobody placed is placed by the window manager, inside the work area.
        const bool placed = w->testAttribute(Qt::WA_Moved);
        if (placed)
            NSWindowCommon::fitInWorkArea(w);
        else
            NSWindowCommon::shrinkToWorkArea(w);
        w->setProperty(FramePending, w->windowFlags().testFlag(Qt::FramelessWindowHint) ? NotPending
                                     : placed                                           ? FitWhenFramed
                                                                                        : ShrinkWhenFramed);
        return false;
    }
    const int pending = w->property(FramePending).toInt();
    const QWindow *handle = w->windowHandle();
    if (!w->isVisible() || !handle || handle->frameMargins().isNull())
        return false;
    if (pending == NotPending) {
        // A framed window the program makes larger than the work area (a size kept from another
        // screen, or taken from its contents once shown) is brought back inside it.
        if (type == QEvent::Resize && largerThanWorkArea(w))
            keepPlacedInside(w, handle);
        else if (type == QEvent::Move || type == QEvent::Resize)
            mendBorderOverEdge(w, handle);
        return false;
    }
    if (pending == PlaceWhenResized) {
        if (type == QEvent::Resize || type == QEvent::Move) {
            w->setProperty(FramePending, NotPending);
            placeInside(w, handle);
        }
        return false;
    }
    // Framed: the placement guessed the frame; now it is known.
    w->setProperty(FramePending, NotPending);
    if (pending == FitWhenFramed)
        NSWindowCommon::fitInWorkArea(w);
    else
        keepPlacedInside(w, handle);
    return false;
}
