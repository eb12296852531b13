#include "shell/WindowsInWorkArea.h"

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
    if (pending == NotPending || !w->isVisible())
        return false;
    const QWindow *handle = w->windowHandle();
    if (!handle || handle->frameMargins().isNull())
        return false;
    // Framed: the placement guessed the frame; now it is known.
    w->setProperty(FramePending, NotPending);
    if (pending == FitWhenFramed) {
        NSWindowCommon::fitInWorkArea(w);
        return false;
    }
    // Where the window manager put it is not known here yet: its frame can come before the
    // news of its place, and a fit from the place the toolkit still holds would move the window
    // away from where it was put (to the work area's corner). Only its size is made to fit.
    NSWindowCommon::shrinkToWorkArea(w);
    return false;
}
