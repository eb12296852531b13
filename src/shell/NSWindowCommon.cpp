/*
 * Implements the window helpers: button hints switched through window flags, centring, fitting a
 * window's frame into its screen's work area, a sideways shake, and a title strip kept as a child
 * behind the contents. Fitting is layered: workArea picks a screen, frameMargins finds the
 * manager's frame (the window's own, another window's, or a guess), clientWorkArea removes it, and
 * fitInWorkArea shrinks and then moves the client rectangle with keptInside. The strip's width
 * follows the window through a StripWidthKeeper event filter owned by the strip.
 */
#include "shell/NSWindowCommon.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace NSWindowCommon {

namespace {

// Keeps a title strip as wide as its window.
class StripWidthKeeper : public QObject
{
public:
    // Parented to the strip, so the filter dies with the strip; the QPointers cover a window or
    // strip deleted first.
    StripWidthKeeper(QWidget *window, QWidget *strip)
        : QObject(strip)
        , m_window(window)
        , m_strip(strip)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize && m_strip)
            m_strip->resize(m_window->width(), m_strip->height());
        // Returning false lets the resize reach the window and any other filters.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_strip;
};

} // namespace

void closeButtonHidden(QWidget *window, bool hidden) { standardWinBtnHidden(window, 0, hidden); }
void miniButtonHidden(QWidget *window, bool hidden) { standardWinBtnHidden(window, 1, hidden); }
void zoomButtonHidden(QWidget *window, bool hidden) { standardWinBtnHidden(window, 2, hidden); }

void standardWinBtnHidden(QWidget *window, int kind, bool hidden)
{
    if (!window)
        return;
    Qt::WindowType hint;
    switch (kind) {
    case 0:
        hint = Qt::WindowCloseButtonHint;
        break;
    case 1:
        hint = Qt::WindowMinimizeButtonHint;
        break;
    case 2:
        hint = Qt::WindowMaximizeButtonHint;
        break;
    // An unknown kind returns before any flag is touched.
    default:
        return;
    }
    const bool visible = window->isVisible();
    Qt::WindowFlags flags = window->windowFlags();
    // Without CustomizeWindowHint the window manager keeps its default buttons.
    if (!flags.testFlag(Qt::CustomizeWindowHint)) {
        // All three button hints are set together, so hiding one button keeps the other two;
        // hiding close on a plain window leaves title, system menu, minimise and maximise.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                 | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    }
    flags.setFlag(hint, !hidden);
    // An unchanged set returns early, so the window is not hidden and re-shown for nothing.
    if (flags == window->windowFlags())
        return;
    window->setWindowFlags(flags);
    if (visible)
        window->show();  // setWindowFlags hides a visible window
}

int width(const QWidget *window) { return window ? window->frameGeometry().width() : 0; }
int height(const QWidget *window) { return window ? window->frameGeometry().height() : 0; }

void moveToWindowCenter(QWidget *window, const QWidget *other)
{
    if (!window)
        return;
    // With no other window the target is an empty rectangle at the origin, so a 400x300 frame
    // lands at (-200, -150).
    const QRect target = other ? other->frameGeometry() : QRect();
    const QRect frame = window->frameGeometry();
    window->move(target.x() + (target.width() - frame.width()) / 2,
                 target.y() + (target.height() - frame.height()) / 2);
}

void showInWinowCenter(QWidget *window, const QWidget *other)
{
    if (!window)
        return;
    moveToWindowCenter(window, other);
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

bool frameless(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    // Popups, tool tips and splash screens get no manager frame even without the frameless flag.
    return flags.testFlag(Qt::FramelessWindowHint) || window->windowType() == Qt::Popup
           || window->windowType() == Qt::ToolTip || window->windowType() == Qt::SplashScreen;
}

QMargins knownFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    // Only a visible window with a native handle reports margins; null margins send the caller on
    // to other windows.
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

} // namespace

QRect workArea(const QWidget *window)
{
    QScreen *screen = nullptr;
    if (window) {
        // The screen under the window's centre comes first; it is null when the centre lies off
        // every screen.
        screen = QGuiApplication::screenAt(window->geometry().center());
        if (!screen && window->parentWidget())
            screen = window->parentWidget()->screen();
        if (!screen)
            screen = window->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget *window)
{
    if (!window || frameless(window))
        return QMargins();
    const QMargins own = knownFrame(window);
    if (!own.isNull())
        return own;
    // The first framed top-level in the application's list with known extents lends them.
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == window || frameless(other))
            continue;
        const QMargins theirs = knownFrame(other);
        if (!theirs.isNull())
            return theirs;
    }
    // Before any window has a frame on X11: room for a title bar, so the first placement is
    // already close to where the frame will let it stay. Elsewhere no frame is drawn around it.
    return QGuiApplication::platformName() == QLatin1String("xcb") ? QMargins(1, 28, 1, 1) : QMargins();
}

QRect clientWorkArea(const QWidget *window)
{
    // A 1920x1040 work area at (0, 0) with margins (1, 28, 1, 1) gives a 1918x1011 client area at
    // (1, 28).
    return workArea(window).marginsRemoved(frameMargins(window));
}

namespace {

// The area a window is fitted into; empty for one that is not fitted (full screen, maximised).
QRect fittingArea(const QWidget *window)
{
    if (!window || !window->isWindow() || window->isFullScreen() || window->isMaximized())
        return QRect();
    return clientWorkArea(window);
}

} // namespace

void shrinkToWorkArea(QWidget *window)
{
    const QRect area = fittingArea(window);
    const QSize size = window ? window->size().boundedTo(area.size()) : QSize();
    // An unfitted window (empty area) returns before its size is compared.
    if (area.isEmpty() || size == window->size())
        return;
    // The minimum is lowered first, or resize would be clamped back up to the old minimum.
    window->setMinimumSize(window->minimumSize().boundedTo(size));
    window->resize(size);
}

void fitInWorkArea(QWidget *window)
{
    const QRect area = fittingArea(window);
    if (area.isEmpty())
        return;
    // Shrink first: a window larger than the area has no place where its frame fits.
    shrinkToWorkArea(window);
    // The client rectangle is moved inside the client work area, so the frame around it fits the
    // work area.
    const QRect client = keptInside(QRect(window->geometry().topLeft(), window->size()), area);
    // Only a position change calls setGeometry; the size was already set by the shrink.
    if (client.topLeft() != window->geometry().topLeft())
        window->setGeometry(client);
}

QRect keptInside(QRect rect, const QRect &area)
{
    // The title bar wins over the bottom edge, the left edge over the right.
    rect.moveRight(std::min(rect.right(), area.right()));
    rect.moveBottom(std::min(rect.bottom(), area.bottom()));
    // A 1200-wide rectangle at left 0 in an area 0..999 first moves to left -200, then back to 0,
    // so its left edge stays visible.
    rect.moveLeft(std::max(rect.left(), area.left()));
    rect.moveTop(std::max(rect.top(), area.top()));
    return rect;
}

QAbstractAnimation *shakeWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    const QPoint origin = window->pos();
    // Two percent of the width: a 500-pixel window swings 10 pixels each way.
    const int offset = int(window->width() * 0.02);
    auto *animation = new QPropertyAnimation(window, "pos", window);
    // Six loops of 50 ms make a 300 ms shake.
    animation->setDuration(50);
    animation->setLoopCount(6);
    animation->setKeyValueAt(0.0, origin);
    animation->setKeyValueAt(1.0 / 3, origin - QPoint(offset, 0));
    animation->setKeyValueAt(2.0 / 3, origin + QPoint(offset, 0));
    animation->setKeyValueAt(1.0, origin);
    QPointer<QWidget> guard(window);
    // Puts the window back at its start once the loops end; the guard skips a window already
    // deleted.
    QObject::connect(animation, &QAbstractAnimation::finished, window, [guard, origin] {
        if (guard)
            guard->move(origin);
    });
    // The animation deletes itself when stopped, so the returned pointer is valid only while it
    // runs.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

int heightOfTitleBar(const QWidget *window)
{
    if (!window)
        return 0;
    // The title strip's height is the top contents margin.
    return window->contentsMargins().top();
}

void addViewToTitleBar(QWidget *window, QWidget *view, int xPosition)
{
    if (!window || !view)
        return;
    const int titleBar = heightOfTitleBar(window);
    if (titleBar < MinTitleBarHeight) {
        // A margin of 10 grows by 12 to 22 and the window grows 12 pixels taller.
        const int grow = MinTitleBarHeight - titleBar;
        QMargins margins = window->contentsMargins();
        margins.setTop(margins.top() + grow);
        // The window grows by the same amount as the margin, so the contents rectangle keeps its
        // height.
        window->resize(window->width(), window->height() + grow);
        window->setContentsMargins(margins);
    }
    addViewToTitleBarEX(window, view, xPosition, heightOfTitleBar(window));
}

void addViewToTitleBarEX(QWidget *window, QWidget *view, int xPosition, int height)
{
    if (!window || !view)
        return;
    Q_UNUSED(xPosition);  // the strip always starts at the window's left edge
    view->setParent(window);
    view->setGeometry(0, 0, window->width(), height);
    // Lowered behind its siblings, so the window's contents draw over the strip.
    view->lower();
    view->show();
    // Each call adds another keeper; each keeps only its own strip's width.
    new StripWidthKeeper(window, view);
}

void makeContentViewFillWindow(QWidget *window, bool fill)
{
    if (!window || !fill)
        return;
    // With zero margins heightOfTitleBar then reports 0.
    window->setContentsMargins(0, 0, 0, 0);
}

} // namespace NSWindowCommon
