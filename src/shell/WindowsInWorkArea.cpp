#include "shell/WindowsInWorkArea.h"

#include "shell/NSWindowCommon.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

const char FramePending[] = "fennixFitWhenFramed";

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
        if (w->testAttribute(Qt::WA_Moved))
            NSWindowCommon::fitInWorkArea(w);
        else
            NSWindowCommon::shrinkToWorkArea(w);
        w->setProperty(FramePending, !w->windowFlags().testFlag(Qt::FramelessWindowHint));
        return false;
    }
    if (!w->property(FramePending).toBool() || !w->isVisible())
        return false;
    const QWindow *handle = w->windowHandle();
    if (!handle || handle->frameMargins().isNull())
        return false;
    // Framed: the placement guessed the frame; now it is known.
    w->setProperty(FramePending, false);
    NSWindowCommon::fitInWorkArea(w);
    return false;
}
