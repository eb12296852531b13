#include "shell/WindowsInWorkArea.h"

#include "platform/X11WindowFrame.h"
#include "platform/log/ScribletLogger.h"
#include "shell/NSWindowCommon.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

const char FramePending[] = "fennixFitWhenFramed";
// Until when (ms since the epoch) a window framed anew is fitted again as the window manager
// places its new frame.
const char RefitUntil[] = "fennixRefitUntil";
// The frame's borders the window had when last framed, as the X server gives them.
const char FrameBorders[] = "fennixFrameBorders";
constexpr int RefitForMs = 3000;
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

// For a window whose frame changed after it was fitted (the window manager was replaced, or its
// theme gives a taller title bar): its size is made to fit again and the frame, as the X server
// has it, put back inside the work area. The manager may keep the window where it stood and grow
// the frame around it, over the screen's edge.
void fitAgain(QWidget *w, const QWindow *handle)
{
    // Only while the manager settles the new frame: once it fits, a move is the user's.
    if (w->property(RefitUntil).toLongLong() <= QDateTime::currentMSecsSinceEpoch())
        return;
    const QRect frame = X11WindowFrame::frameRect(handle);
    const QRect area = NSWindowCommon::workArea(w);
    if (frame.isEmpty()) {
        NSWindowCommon::fitInWorkArea(w);
        return;
    }
    // The borders as the new frame has them: the toolkit may still hold the old ones.
    const QMargins borders = X11WindowFrame::frameMargins(handle);
    const QSize size = w->size().boundedTo(area.marginsRemoved(borders).size());
    if (size == w->size() && area.contains(frame)) {
        w->setProperty(RefitUntil, QVariant());
        return;
    }
    w->setMinimumSize(w->minimumSize().boundedTo(size));
    const QRect resized(frame.topLeft(), size.grownBy(borders));
    const QRect placed = NSWindowCommon::keptInside(resized, area);
    ScribletLogInfo(QStringLiteral("window \"%1\" framed anew: its frame %2x%3%4%5 is put inside the work area at %6,%7")
                        .arg(w->windowTitle())
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(frame.x() < 0 ? QString::number(frame.x()) : QStringLiteral("+%1").arg(frame.x()))
                        .arg(frame.y() < 0 ? QString::number(frame.y()) : QStringLiteral("+%1").arg(frame.y()))
                        .arg(placed.x())
                        .arg(placed.y()));
    X11WindowFrame::placeFrame(handle, placed.topLeft(), size);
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
    // A window framed, or framed anew once it was fitted (another window manager took over, a
    // theme of taller title bars): not the user's doing, it is fitted (again).
    X11WindowFrame::onFrameChange(filter, [](QWindow *window) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() != window || !managedWindow(w) || !w->isVisible() || w->isFullScreen() || w->isMaximized()
                || w->windowFlags().testFlag(Qt::FramelessWindowHint))
                continue;
            // Only a frame that changed once the window had one: the first frame is the show's
            // own fit, and a window shaping itself then (a player taking its video's shape) is
            // left to it.
            const QMargins borders = X11WindowFrame::frameMargins(window);
            if (borders.isNull())
                continue;
            const QVariant had = w->property(FrameBorders);
            w->setProperty(FrameBorders, QVariant::fromValue(borders));
            if (!had.isValid() || had.value<QMargins>() == borders)
                continue;
            // The toolkit can hear of the frame's borders after every event that would have
            // fitted a window waiting for its frame: this fits it, from the X server's figures.
            w->setProperty(FramePending, NotPending);
            // The manager places the new frame in its own time, and may grow it round the window
            // without moving it: the window's moves meanwhile are the manager's, each fitted
            // again, and it is looked at again as the frame settles.
            w->setProperty(RefitUntil, QDateTime::currentMSecsSinceEpoch() + RefitForMs);
            fitAgain(w, window);
            for (const int ms : {100, 400, 1200, RefitForMs})
                QTimer::singleShot(ms, w, [w] {
                    if (QWindow *handle = w->windowHandle(); handle && w->isVisible() && !w->isFullScreen() && !w->isMaximized())
                        fitAgain(w, handle);
                });
        }
    });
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
    if (pending == NotPending && type != QEvent::Paint && w->property(RefitUntil).toLongLong() > QDateTime::currentMSecsSinceEpoch()) {
        fitAgain(w, handle);
        return false;
    }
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
