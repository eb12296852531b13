/*
 * Hosts the preview player view in its own window. openMediaList loads a list of downloaded items
 * into the view and starts playback, and setMediaListWithDownloadedItems then blocks the caller in
 * a nested event loop until closeEvent or the destructor quits it. Menu actions, shortcuts and
 * keys are forwarded to the view. The window resizes itself to fit the video when the view posts
 * the video's real size as a notification. With a parent, it blocks that window, comes forward
 * when that window is clicked or activated, and closes along with it once that window accepts a
 * close request.
 */
#include "library/MTPreviewPlayerWndCtl.h"

#include "downloads/DownloadedItem.h"
#include "media/QVUltraPlayer.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/WindowCloseRequest.h"
#include "platform/log/ScribletLogger.h"
#include "shell/GolobFun.h"
#include "shell/NSWindowCommon.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {
// Set through setQuitHandler and shared by every player window; the Quit action calls it when it
// is set, else quits the application.
std::function<void()> g_quitHandler;
} // namespace

void MTPreviewPlayerWndCtl::setQuitHandler(std::function<void()> quit)
{
    // Replacing it with an empty function makes Quit fall back to QCoreApplication::quit.
    g_quitHandler = std::move(quit);
}

MTPreviewPlayerWndCtl::MTPreviewPlayerWndCtl(QWidget *parent)
    // With a parent, a dialog-type window: only those are made transient for their parent on
    // X11. It keeps the buttons of a player window.
    : QWidget(parent, parent ? Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint : Qt::Window)
{
    setWindowTitle(GolobFun::windowTitle());
    // The window survives its close, so the same player window can be opened again on another
    // list.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A child of the window it blocks (transient for it on X11): the window manager keeps it
    // above that window, so a click there never hides the player behind it.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (QWidget *blocked = parent ? parent->window() : nullptr)
        blocked->installEventFilter(this);
    // The starting size, before any video size is known: MinWidth wide, 326 plus the bars'
    // ExtraHeight tall.
    resize(MinWidth, 326 + ExtraHeight);
    LoadPlyerView();

    m_playerMenu = new QMenu(MainBundle::localizedString("Player"), this);
    // Each action is added both to the context menu and to the window itself; on the window, its
    // WindowShortcut shortcut works while the menu is closed. The action is returned so that the
    // play/pause and mode entries can be kept and updated later.
    auto add = [this](const char *title, const QKeySequence &key, void (MTPreviewPlayerWndCtl::*slot)()) {
        QAction *a = m_playerMenu->addAction(MainBundle::localizedString(title));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    m_playPauseAction = add("MenuPlay", QKeySequence(), &MTPreviewPlayerWndCtl::mtPlayAndPause);
    add("Next", QKeySequence(Qt::CTRL | Qt::Key_Right), &MTPreviewPlayerWndCtl::mtNext);
    add("Previous", QKeySequence(Qt::CTRL | Qt::Key_Left), &MTPreviewPlayerWndCtl::mtPrevious);
    add("Step Forward", QKeySequence(Qt::Key_Right), &MTPreviewPlayerWndCtl::mtStepForward);
    add("Step Backward", QKeySequence(Qt::Key_Left), &MTPreviewPlayerWndCtl::mtStepBackward);
    m_playerMenu->addSeparator();
    m_modeActions[0] = add("Play item once", QKeySequence(), &MTPreviewPlayerWndCtl::mtPlayItemOnce);
    m_modeActions[1] = add("Repeat item", QKeySequence(), &MTPreviewPlayerWndCtl::mtRepeatItem);
    m_modeActions[2] = add("Play list once", QKeySequence(), &MTPreviewPlayerWndCtl::mtPlayListOnce);
    // setModeChecks and validateMenuItems keep at most one of the three modes checked.
    for (QAction *a : m_modeActions)
        a->setCheckable(true);
    // Labels and checks are refreshed each time just before the menu opens.
    connect(m_playerMenu, &QMenu::aboutToShow, this, &MTPreviewPlayerWndCtl::validateMenuItems);
    // The window is modal and keeps the keys from the main window: the application's Quit is
    // reachable from here as well (not in the player menu, which ends with the play modes).
    m_quitAction = new QAction(MainBundle::localizedString("Quit Fennix Pro"), this);
    m_quitAction->setShortcut(QKeySequence::Quit);
    m_quitAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_quitAction, &QAction::triggered, this, [] {
        if (g_quitHandler)
            g_quitHandler();
        else
            QCoreApplication::quit();
    });
    addAction(m_quitAction);

    // The video's width and height are read as ints. A missing key gives 0, and
    // videoRealSizeDidReturn ignores any non-positive size.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("VideoRealSizeHDidReturn"),
                                                    [this](const Notification &n) {
                                                        videoRealSizeDidReturn(
                                                            n.userInfo.value(QStringLiteral("VideoSizeWidth")).toInt(),
                                                            n.userInfo.value(QStringLiteral("VideoSizeHeight")).toInt());
                                                    });
}

MTPreviewPlayerWndCtl::~MTPreviewPlayerWndCtl()
{
    // The observer goes first, so the notification lambda can no longer reach this window; a modal
    // loop that is still running is then quit.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_modalLoop)
        m_modalLoop->quit();
}

void MTPreviewPlayerWndCtl::LoadPlyerView()
{
    m_view = new MTPreviewPlayerViewCtl(this);
    m_view->setGeometry(rect());
}

void MTPreviewPlayerWndCtl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    // The view fills the client area, and it also receives the window's geometry for its own frame
    // bookkeeping.
    m_view->upDataFrameSizeWithRect(geometry());
}

bool MTPreviewPlayerWndCtl::openMediaList(const MTPreviewPlayerViewCtl::ItemList &items, int index)
{
    // Refuses an empty list, an index out of range, a null item, or a path that is not an existing
    // file, returning false and showing nothing.
    if (items.isEmpty() || index < 0 || index >= items.size() || !items.at(index) ||
        !QFileInfo(items.at(index)->filePath()).isFile())
        return false;
    // The position is logged 1-based: index 0 of a list of 5 logs "1 of 5".
    ScribletLogInfo(QStringLiteral("player opened on %1 (%2 of %3)")
                        .arg(QFileInfo(items.at(index)->filePath()).fileName())
                        .arg(index + 1)
                        .arg(items.size()));
    m_view->setMediaListWithDownloadedItems(items, index);
    setModeChecks(m_view->playMode());
    playView();
    show();
    raise();
    activateWindow();
    return true;
}

void MTPreviewPlayerWndCtl::setMediaListWithDownloadedItems(const MTPreviewPlayerViewCtl::ItemList &items, int index)
{
    if (!openMediaList(items, index))
        return;
    // m_modalLoop points to this stack loop only while exec runs, so closeEvent can end the wait;
    // a refused list returns at once without waiting.
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec();
    m_modalLoop = nullptr;
}

void MTPreviewPlayerWndCtl::changedMediaListWithNewSortDownloadedItems(const MTPreviewPlayerViewCtl::ItemList &items)
{
    m_view->changedMediaListWithNewSortDownloadedItems(items);
}

void MTPreviewPlayerWndCtl::playView()
{
    // Starts playback through the same toggle that the Play button uses.
    m_view->clickPlayAndPauseMediaBtn();
}

void MTPreviewPlayerWndCtl::mtPlayAndPause() { m_view->clickPlayAndPauseMediaBtn(); }
void MTPreviewPlayerWndCtl::mtNext() { m_view->playNext(); }
void MTPreviewPlayerWndCtl::mtPrevious() { m_view->playPreview(); }
void MTPreviewPlayerWndCtl::mtStepForward() { m_view->playForward(); }
void MTPreviewPlayerWndCtl::mtStepBackward() { m_view->playRewind(); }

void MTPreviewPlayerWndCtl::setModeChecks(int mode)
{
    // Checks only the entry for mode; a mode outside 0..2 leaves all three unchecked.
    for (int i = 0; i < 3; ++i)
        m_modeActions[i]->setChecked(i == mode);
}

// Each mode action checks its own entry, sets the view's play mode and repaints the view.
void MTPreviewPlayerWndCtl::mtPlayItemOnce()
{
    setModeChecks(0);
    m_view->setPlayMode(0);
    m_view->update();
}

void MTPreviewPlayerWndCtl::mtRepeatItem()
{
    setModeChecks(1);
    m_view->setPlayMode(1);
    m_view->update();
}

void MTPreviewPlayerWndCtl::mtPlayListOnce()
{
    setModeChecks(2);
    m_view->setPlayMode(2);
    m_view->update();
}

void MTPreviewPlayerWndCtl::validateMenuItems()
{
    // The entry reads Pause only while the status is 0 (playing); when paused or stopped it reads
    // Play.
    m_playPauseAction->setText(MainBundle::localizedString(m_view->mtPlayStatus() == 0 ? "MenuPause" : "MenuPlay"));
    // The checks follow the stored "MTPlayerPlayMode" value, not the view's current mode.
    const qint64 stored = UserDefaults::toInteger(GolobFun::infoValueForKey(QStringLiteral("MTPlayerPlayMode")));
    for (int i = 0; i < 3; ++i)
        m_modeActions[i]->setChecked(stored == i);
}

// A video narrower than MinWidth is first widened to it, keeping its shape; then it shrinks to fit
// the area V less the bars. Example: a 3840x2160 video in a 1920x1080 area gives scale = min(1,
// 0.5, (1080-ExtraHeight)/2160). That picture becomes 1080-ExtraHeight tall, so the frame is the
// full 1080 tall.
QRect MTPreviewPlayerWndCtl::frameForVideoSize(const QSizeF &video, const QRect &current, const QRect &V,
                                               QSize *minimum)
{
    const QPointF c = QRectF(current).center();
    double W = video.width(), H = video.height();
    if (W < MinWidth) {
        H *= MinWidth / W;
        W = MinWidth;
    }
    // A picture larger than the room keeps its shape: both sides shrink by the same factor, so
    // the window with its title and control bars fits the area.
    const double roomW = V.width(), roomH = std::max(1, V.height() - ExtraHeight);
    const double scale = std::min({1.0, roomW / W, roomH / H});
    const double W1 = W * scale, H1 = H * scale;
    // The minimum keeps the picture's shape at 580 wide.
    const double minW = std::min<double>(MinWidth, V.width());
    const double minH = std::min<double>(H1 * minW / W1 + ExtraHeight, V.height());
    if (minimum)
        *minimum = QSize(int(minW), int(std::ceil(minH)));
    // The frame lies between the minimum and the area. It is centred where the current window is
    // centred, then moved just enough to lie inside V; since FW and FH never exceed V, both edges
    // then fit.
    const double FW = std::min<double>(std::max<double>(minW, W1), V.width());
    const double FH = std::min<double>(std::max(minH, H1 + ExtraHeight), V.height());
    double cx = std::max(c.x(), V.x() + FW / 2);
    if (cx + FW / 2 > V.x() + V.width())
        cx = V.x() + V.width() - FW / 2;
    double cy = std::max(c.y(), V.y() + FH / 2);
    if (cy + FH / 2 > V.y() + V.height())
        cy = V.y() + V.height() - FH / 2;
    return QRect(int(std::lround(cx - FW / 2)), int(std::lround(cy - FH / 2)), int(std::lround(FW)), int(std::lround(FH)));
}

void MTPreviewPlayerWndCtl::videoRealSizeDidReturn(int width, int height)
{
    // Ignored in full screen, so the full-screen geometry is left alone.
    if (m_view->isInFullScreen() || width <= 0 || height <= 0)
        return;
    // The client's room: the work area less the window manager's frame, so the title bar and
    // its close button stay on the screen.
    const QRect room = NSWindowCommon::clientWorkArea(this);
    QSize minimum;
    const QRect frame = frameForVideoSize(QSizeF(width, height), geometry(), room, &minimum);
    // The view receives the whole frame's size, bars included, not the video's own size.
    m_view->setMediaSizeWithWidth(frame.width(), frame.height());
    // Bounded to the room, so the minimum can never force the window off the work area.
    setMinimumSize(minimum.boundedTo(room.size()));
    setGeometry(frame);
}

bool MTPreviewPlayerWndCtl::event(QEvent *event)
{
    return QWidget::event(event);
}

bool MTPreviewPlayerWndCtl::eventFilter(QObject *watched, QEvent *event)
{
    // The blocked window was clicked or activated while the player is open: the player comes
    // forward and takes the focus, as a modal window does.
    if (isVisible() && parentWidget() && watched == parentWidget()->window() && (event->type() == QEvent::WindowActivate || event->type() == QEvent::MouseButtonPress)) {
        // Queued, so the raise runs only after the current event has been handled; visibility is
        // checked again, since the player may have closed meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) {
                raise();
                activateWindow();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void MTPreviewPlayerWndCtl::closeEvent(QCloseEvent *event)
{
    // Playback stops and the subtitle window closes before the modal loop ends, so the waiting
    // caller resumes with the player already silent; closed is emitted last.
    m_view->stop();
    m_view->closeSubtitleWindow();
    if (m_modalLoop)
        m_modalLoop->quit();
    event->accept();
    emit closed();
}

void MTPreviewPlayerWndCtl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *blocked = parentWidget() ? parentWidget()->window() : nullptr;
    // Close requests of the blocked window are watched only while the player is shown and that
    // window has a native handle. hideEvent drops the watcher, and the next show makes a new one.
    if (!m_blockedClose && blocked && blocked->windowHandle())
        m_blockedClose = std::make_unique<WindowCloseRequest>(blocked->windowHandle(), [this] { blockedWindowAskedToClose(); });
}

void MTPreviewPlayerWndCtl::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_blockedClose.reset();
}

void MTPreviewPlayerWndCtl::blockedWindowAskedToClose()
{
    // The player blocks its window's input, not its close: the window decides (it may ask about
    // running tasks first) as it does without the player, and the player goes with it.
    QWidget *blocked = parentWidget() ? parentWidget()->window() : nullptr;
    // If the blocked window refuses to close, the player stays open.
    if (blocked && isVisible() && blocked->close())
        close();
}

void MTPreviewPlayerWndCtl::mouseDoubleClickEvent(QMouseEvent *)
{
    m_view->clickFullScreenBtn();
}

void MTPreviewPlayerWndCtl::keyPressEvent(QKeyEvent *event)
{
    // Escape acts on its release. The press only records a first, non-repeated press, so an Escape
    // pressed in another window and released here does nothing.
    if (event->key() == Qt::Key_Escape) {
        if (!event->isAutoRepeat())
            m_escapePressed = true;
        return;
    }
    // Space is matched by the typed text, not the key code.
    if (event->text() == QLatin1String(" ")) {
        mtPlayAndPause();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MTPreviewPlayerWndCtl::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        // The flag is cleared whatever follows. In full screen, Escape leaves full screen;
        // otherwise it closes the window.
        if (!std::exchange(m_escapePressed, false))
            return;
        if (m_view->isInFullScreen())
            m_view->clickFullScreenBtn();
        else
            close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void MTPreviewPlayerWndCtl::changeEvent(QEvent *event)
{
    // A press whose release went to another window is over.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_escapePressed = false;
    QWidget::changeEvent(event);
}

void MTPreviewPlayerWndCtl::contextMenuEvent(QContextMenuEvent *event)
{
    // Opens at the pointer; validateMenuItems has already run through aboutToShow.
    m_playerMenu->exec(event->globalPos());
}

bool MTPreviewPlayerWndCtl::playersEnded(int ms)
{
    // Waits up to ms milliseconds for players to end and passes on the player class's result
    // unchanged.
    return QVUltraPlayer::waitForEndings(ms);
}
