#include "shell/WindowsInWorkArea.h"

#include "platform/X11WindowFrame.h"
#include "shell/NSWindowCommon.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

const char FramePending[] = "fennixFitWhenFramed";
// What is done once the window manager has framed a window: nothing, a fit of its place and
// size (a window the program placed), or of its size alone (one the window manager placed).
constexpr int NotPending = 0, FitWhenFramed = 1, ShrinkWhenFramed = 2;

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

// Whether a framed window, at its size now, spans the work area either way: the manager then has
// no place for its frame inside but at the very edge, and can put it a border's width over.
bool spansWorkArea(const QWidget *w, const QWindow *handle)
{
    const QSize frame = w->size().grownBy(handle->frameMargins());
    const QRect area = NSWindowCommon::workArea(w);
    return frame.width() >= area.width() || frame.height() >= area.height();
}

bool largerThanWorkArea(const QWidget *w)
{
    const QSize room = NSWindowCommon::clientWorkArea(w).size();
    return !room.isEmpty() && !w->isFullScreen() && !w->isMaximized()
           && (w->width() > room.width() || w->height() > room.height());
}

// For a window the window manager placed: its size is made to fit, and where its frame spans the
// work area its place is read from the X server and the frame put inside. The toolkit can hear of
// the manager's place after the frame, and a resize of its own carries the place it still holds,
// which can put the frame over the edge: size and place go to the manager in one request.
void shrinkAndKeepInside(QWidget *w, const QWindow *handle)
{
    const QSize size = w->size().boundedTo(NSWindowCommon::clientWorkArea(w).size());
    if (size == w->size() && !spansWorkArea(w, handle))
        return;
    const QRect frame = X11WindowFrame::frameRect(handle);
    if (frame.isEmpty()) {
        NSWindowCommon::shrinkToWorkArea(w);
        return;
    }
    w->setMinimumSize(w->minimumSize().boundedTo(size));
    // The frame's corner stays where the manager put it unless that leaves it over an edge.
    const QRect resized(frame.topLeft(), size.grownBy(handle->frameMargins()));
    X11WindowFrame::placeFrame(handle, NSWindowCommon::keptInside(resized, NSWindowCommon::workArea(w)).topLeft(), size);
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
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint) || !w->isVisible())
        return false;
    const QWindow *handle = w->windowHandle();
    if (!handle || handle->frameMargins().isNull())
        return false;
    const int pending = w->property(FramePending).toInt();
    if (pending == NotPending) {
        // A size the program asked for can be granted after the frame: one larger than the work
        // area is shrunk again. A move, the user's own, is left alone.
        if (type == QEvent::Resize && largerThanWorkArea(w))
            shrinkAndKeepInside(w, handle);
        return false;
    }
    // Framed: the placement guessed the frame; now it is known.
    w->setProperty(FramePending, NotPending);
    if (pending == FitWhenFramed)
        NSWindowCommon::fitInWorkArea(w);
    else
        shrinkAndKeepInside(w, handle);
    return false;
}
