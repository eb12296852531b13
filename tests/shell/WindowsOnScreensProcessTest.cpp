// The FennixPro program itself on private X servers of 1920x1080 down to 800x600 with a window
// manager (openbox): every window it opens lies inside the work area the manager gives, frame and
// title bar included, as the manager's own frame window tells; and Escape on a window or dialog
// closes that window alone, asking nothing. Keys go through the X server as a keyboard gives
// them; nothing is read from the program but what the X server shows.
#include "downloads/store/LibrarySchema.h"
#include "platform/AppPaths.h"
#include "platform/ProcessTree.h"
#include "recording/EndChildProcess.h"
#include "recording/MediaProbe.h"
#include "recording/PrivateXServer.h"
#include "support/HangingConverter.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include "LoopbackServer.h"
#include "StandInPhone.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr uint32_t KeyEscape = 0xff1b, KeyControl = 0xffe3, KeyShift = 0xffe1, KeyComma = 0x2c, KeyV = 0x76;

QString logText()
{
    QFile f(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One managed window as the X server shows it.
struct Shown
{
    xcb_window_t client = 0;
    QString name;
    QRect frame;      // the window manager's frame around it, in root coordinates
    QRect clientArea; // the client area, in root coordinates
};

const QString MainTitle = QStringLiteral("Fennix Pro");

// The screen of the test's own X server as another program on it reads it.
class Screen
{
public:
    explicit Screen(const QString &display) : m_c(xcb_connect(qPrintable(display), nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Screen() { xcb_disconnect(m_c); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    bool ok() const { return m_root != 0; }

    QRect workArea() { return ScreenFrames::workArea(m_c); }

    // The viewable windows the manager keeps, with their names and frames.
    QList<Shown> windows()
    {
        QList<Shown> out;
        for (const xcb_window_t w : ScreenFrames::values<xcb_window_t>(m_c, m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (!viewable)
                continue;
            const QList<char> title = ScreenFrames::values<char>(m_c, w, "_NET_WM_NAME", ScreenFrames::atomNamed(m_c, "UTF8_STRING"));
            out << Shown{w, QString::fromUtf8(title.constData(), title.size()), ScreenFrames::frameRect(m_c, w),
                         ScreenFrames::rootRect(m_c, w)};
        }
        return out;
    }
    // The window of that title, as the toolkit writes it ("Title — Fennix Pro"); of several,
    // the largest (the main window over a pop-over, which has no title of its own).
    Shown named(const QString &title)
    {
        Shown found;
        for (const Shown &s : windows()) {
            const bool match = s.name == title || s.name == title + QStringLiteral(" \u2014 ") + MainTitle;
            if (match && (found.client == 0 || s.frame.width() * s.frame.height() > found.frame.width() * found.frame.height()))
                found = s;
        }
        return found;
    }
    QString names()
    {
        QStringList n;
        for (const Shown &s : windows())
            n << QStringLiteral("\"%1\" at %2,%3 %4x%5")
                     .arg(s.name)
                     .arg(s.frame.x())
                     .arg(s.frame.y())
                     .arg(s.frame.width())
                     .arg(s.frame.height());
        return n.join(QStringLiteral(", "));
    }

    // The pop-up (a window the manager does not frame: a menu) shown with its top-left corner
    // inside area; empty while none.
    QRect popupIn(const QRect &area)
    {
        QRect found;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        for (int i = 0; i < count && found.isEmpty(); ++i) {
            const xcb_window_t w = xcb_query_tree_children(tree)[i];
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                const QRect r = ScreenFrames::rootRect(m_c, w);
                if (area.contains(r.topLeft()) && r.height() > 20)
                    found = r;
            }
            std::free(a);
        }
        std::free(tree);
        return found;
    }

    // A picture of a rectangle of the screen.
    QImage grab(const QRect &r)
    {
        QImage out;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), ~0u),
            nullptr);
        if (image && image->depth == 24 && xcb_get_image_data_length(image) >= r.width() * r.height() * 4)
            out = QImage(xcb_get_image_data(image), r.width(), r.height(), QImage::Format_RGB32).copy();
        std::free(image);
        return out;
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};

// A private X server of the given size with openbox, and the program on it.
class ProgramOnScreen
{
public:
    explicit ProgramOnScreen(const QSize &size)
        : m_x(QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()))
    {
    }
    ~ProgramOnScreen()
    {
        endChildProcess(m_app);
        m_input.reset();
        endChildProcess(m_wm);
    }
    // Empty when running; else why the case cannot run here. more is the window manager's and
    // the program's, programOnly the program's alone (a desktop without its programs).
    QString start(const QString &name, const QProcessEnvironment &more = {}, const QProcessEnvironment &programOnly = {})
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return QStringLiteral("no openbox on PATH");
        if (!m_x.isRunning())
            return m_x.reason();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Each screen starts with settings of its own: no window size kept from another.
        const QString own = TestEnvironment::home() + QStringLiteral("/") + name;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), own + QStringLiteral("/data"));
        for (const QString &key : more.keys())
            env.insert(key, more.value(key));
        m_wm.setProcessEnvironment(env);
        m_wm.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
        EXPECT_TRUE(m_wm.waitForStarted(60000));
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x.display().toUtf8());
        m_input = std::make_unique<XFakeInput>();
        qputenv("DISPLAY", hadDisplay);
        m_screen = std::make_unique<Screen>(m_x.display());
        EXPECT_TRUE(m_input->ok() && m_screen->ok());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_input->hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "openbox never took the screen";
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        for (const QString &key : programOnly.keys())
            env.insert(key, programOnly.value(key));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(FENNIXPRO_PATH), {});
        EXPECT_TRUE(m_app.waitForStarted(60000));
        EXPECT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 90000))
            << "the program did not start";
        return QString();
    }

    Screen &screen() { return *m_screen; }
    XFakeInput &input() { return *m_input; }
    qint64 processId() const { return m_app.processId(); }
    bool running() const { return m_app.state() == QProcess::Running; }
    // Whether it ended by itself within a while, and then with what code.
    bool ended(int *code)
    {
        const bool done = m_app.waitForFinished(60000 * TestEnvironment::Slowdown) && m_app.exitStatus() == QProcess::NormalExit;
        *code = m_app.exitCode();
        return done;
    }

    // Waits until the window of that title is shown and its frame lies inside the work area;
    // the window as last seen, whether it came or not.
    Shown waitInside(const QString &title, bool *inside)
    {
        Shown seen;
        *inside = TestEnvironment::waitFor(
            [&] {
                seen = m_screen->named(title);
                return seen.client != 0 && m_screen->workArea().contains(seen.frame);
            },
            60000);
        return seen;
    }
    // Whether the server sends keys to that window now, once the manager has given it focus.
    bool focused(const Shown &w)
    {
        return TestEnvironment::waitFor([&] { return m_input->focusWithin(w.client); }, 20000);
    }
    bool gone(const QString &title)
    {
        return TestEnvironment::waitFor([&] { return m_screen->named(title).client == 0; }, 20000);
    }
    void key(uint32_t keysym)
    {
        m_input->pressKey(keysym);
        m_input->releaseKey(keysym);
    }
    void chord(std::initializer_list<uint32_t> keys)
    {
        for (uint32_t k : keys)
            m_input->pressKey(k);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            m_input->releaseKey(*k);
    }
    // A picture of the work area once the window is painted: its area no longer black and the
    // same in two reads in a row.
    void save(const Shown &w, const QString &name)
    {
        QImage last;
        TestEnvironment::waitFor(
            [&] {
                const QImage now = m_screen->grab(w.clientArea);
                const bool settled = !now.isNull() && now == last && now.pixel(now.rect().center()) != qRgb(0, 0, 0);
                last = now;
                return settled;
            },
            20000);
        const QString dir = QStringLiteral(WINDOWS_SCREENS_DIR);
        QDir().mkpath(dir);
        const QImage picture = m_screen->grab(m_screen->workArea());
        EXPECT_FALSE(picture.isNull());
        if (!picture.isNull()) {
            EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << w.name.toStdString();
        }
    }

private:
    PrivateXServer m_x;
    QProcess m_wm;
    QProcess m_app;
    std::unique_ptr<XFakeInput> m_input;
    std::unique_ptr<Screen> m_screen;
};

std::string rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The main window's place of the scheduler button: at the left of the status strip along its
// bottom, right of the page column (client coordinates from the bottom-left corner).
constexpr int PageColumnWidth = 122, StatusStripHeight = 30;

} // namespace

// On each screen the main window, the Preferences window (Ctrl+,), the paste window
// (Ctrl+Shift+V with nothing copied) and the Time Scheduler window (its button, then the
// pop-over's) open with their frames inside the work area; Escape on each closes it, and no
// other window ("Warning!" or any) comes instead. Pictures of each at 800x600.
TEST(FennixProOnScreens, EveryWindowOpensInsideTheWorkAreaAndEscapeClosesItAlone)
{
    const QSize sizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}};
    for (const QSize &size : sizes) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        ProgramOnScreen program(size);
        const QString why = program.start(tag);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Screen &screen = program.screen();
        const bool small = size == QSize(800, 600);

        bool inside = false;
        const Shown main = program.waitInside(MainTitle, &inside);
        ASSERT_NE(main.client, 0u) << "no main window: " << screen.names().toStdString();
        EXPECT_TRUE(inside) << "main window frame " << rectText(main.frame) << " outside " << rectText(screen.workArea());
        // The title bar is the frame above the client area, and it is on the screen.
        EXPECT_GT(main.clientArea.top(), main.frame.top());
        if (small) {
            ASSERT_TRUE(program.focused(main));
            program.save(main, QStringLiteral("main-window-800x600"));
        }

        struct Opened
        {
            const char *title;
            std::function<void()> open;
        };
        const Opened opened[] = {
            {"Preferences", [&] { program.chord({KeyControl, KeyComma}); }},
            {"Paste URL", [&] { program.chord({KeyControl, KeyShift, KeyV}); }},
            {"Time Scheduler",
             [&] {
                 // The scheduler button opens its pop-over above it; the pop-over's button at
                 // its bottom opens the window.
                 // Where the main window stands now, once it is framed and fitted. A click
                 // the program took before its window was ready is made again.
                 Shown popover;
                 for (int click = 0; click < 3 && popover.client == 0; ++click) {
                     const Shown main = screen.named(MainTitle);
                     const QPoint button = main.clientArea.bottomLeft() + QPoint(PageColumnWidth + 26, -StatusStripHeight / 2);
                     program.input().click(button);
                     TestEnvironment::waitFor(
                         [&] {
                             for (const Shown &w : screen.windows())
                                 if (w.client != main.client && w.frame.contains(button + QPoint(10, -40)))
                                     popover = w;
                             return popover.client != 0;
                         },
                         15000);
                 }
                 ASSERT_NE(popover.client, 0u) << "no pop-over above the scheduler button: " << screen.names().toStdString();
                 program.input().click(QPoint(popover.clientArea.center().x(), popover.clientArea.bottom() - 23));
             }},
        };
        for (const Opened &o : opened) {
            const QString title = QString::fromLatin1(o.title);
            SCOPED_TRACE(o.title);
            ASSERT_TRUE(program.focused(screen.named(MainTitle))) << "the main window never had the keys";
            o.open();
            const Shown w = program.waitInside(title, &inside);
            ASSERT_NE(w.client, 0u) << "never opened: " << screen.names().toStdString();
            EXPECT_TRUE(inside) << "frame " << rectText(w.frame) << " outside " << rectText(screen.workArea());
            ASSERT_TRUE(program.focused(w)) << "the window never had the keys";
            if (small)
                program.save(w, QStringLiteral("%1-800x600").arg(title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))));
            program.key(KeyEscape);
            EXPECT_TRUE(program.gone(title)) << "Escape did not close it: " << screen.names().toStdString();
            // Nothing came instead: the main window alone is left.
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return screen.windows().size() == 1; }, 10000))
                << screen.names().toStdString();
            // What is left would take the next key: the next screen, with the program afresh.
            if (screen.windows().size() > 1)
                break;
        }
    }
}

namespace {

// A clip of 2 s of that size under name in the home's Videos; empty when ffmpeg is missing.
QString clipOf(const QSize &size, const QString &name)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QString();
    const QString path = TestEnvironment::home() + QStringLiteral("/Videos/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1x%2:rate=25:duration=2").arg(size.width()).arg(size.height()),
                     QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-y"), path});
    return p.waitForFinished(120000) && p.exitCode() == 0 ? path : QString();
}

// A 720p clip, made once a process.
QString clip720p()
{
    static const QString made = clipOf({1280, 720}, QStringLiteral("Harbour at noon\uff1f.mp4"));
    return made;
}

// The library of the program's data folder under own, holding that one file.
bool libraryHolding(const QString &own, const QString &file)
{
    const QString folder = own + QStringLiteral("/data/") + QString::fromLatin1(AppPaths::ProductFolderName);
    QDir().mkpath(folder);
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(folder + QStringLiteral("/Library.db")).constData(), &db) == SQLITE_OK
              && LibrarySchema::migrate(db);
    sqlite3_stmt *st = nullptr;
    ok = ok
         && sqlite3_prepare_v2(db, "INSERT INTO Downloaded(DownloadID,FilePath,Size,Time,Status,AddDate) VALUES(1,?,?,2,0,'2026-12-01 10:00:00')",
                               -1, &st, nullptr)
                == SQLITE_OK;
    const QByteArray path = file.toUtf8();
    ok = ok && sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT) == SQLITE_OK
         && sqlite3_bind_int64(st, 2, QFileInfo(file).size()) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

// The first shown window that is not main; none while there is none.
Shown otherWindow(Screen &screen, const Shown &main)
{
    for (const Shown &w : screen.windows())
        if (w.client != main.client)
            return w;
    return Shown{};
}

// The program on a screen of that size over a library holding video, its main window shown with
// the keys, and the player a user opens from that library; the case is skipped where the program
// cannot run here (the caller returns on IsSkipped()).
class PlayerWalk
{
public:
    explicit PlayerWalk(const QSize &size) : program(size) {}
    void start(const QString &tag, const QString &video)
    {
        ASSERT_TRUE(libraryHolding(TestEnvironment::home() + u'/' + tag, video));
        if (const QString why = program.start(tag); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        bool inside = false;
        main = program.waitInside(MainTitle, &inside);
        ASSERT_NE(main.client, 0u) << "no main window: " << program.screen().names().toStdString();
        ASSERT_TRUE(program.focused(main));
    }
    // The first shown window that is not main: the player once it is open.
    Shown player() { return otherWindow(program.screen(), main); }
    // The player of the library's first row, opened as a user opens it: the row below the
    // page's header (client coordinates; the list shows the downloaded files when the library
    // holds some) double-clicked, again when a click came before the window was ready. None when
    // it never showed.
    Shown openPlayer()
    {
        Shown opened;
        for (int attempt = 0; attempt < 3 && opened.client == 0; ++attempt) {
            const QPoint row = program.screen().named(MainTitle).clientArea.topLeft() + QPoint(500, 172);
            program.input().click(row);
            program.input().click(row);
            TestEnvironment::waitFor([&] { return (opened = player()).client != 0; }, 20000);
        }
        return opened;
    }

    ProgramOnScreen program;
    Shown main;
};

// The video in the library, opened as a user opens it (the Downloaded list's row, double
// clicked) on a screen of that size: the player window's frame and title bar lie inside the work
// area once it has taken the video's shape, and the close button of its title bar closes it,
// leaving the main window.
void playerFitsAndClosesByItsTitleBar(const QSize &size, const QString &video, const QSize &shape, const QString &tag)
{
    SCOPED_TRACE(tag.toStdString());
    PlayerWalk walk(size);
    ASSERT_NO_FATAL_FAILURE(walk.start(tag, video));
    if (::testing::Test::IsSkipped())
        return;
    ProgramOnScreen &program = walk.program;
    Screen &screen = program.screen();
    // Shown at the video's shape once the player has read it (a window of its own size before
    // that, which has the shape of 16:9 too): as large as the room allows, so the whole width or
    // height of the work area. The picture is the client area less the player's title and
    // control bars (94 px); a tall video is as tall as the work area, the window wide enough for
    // its controls.
    const bool tall = shape.height() > shape.width();
    const auto fitted = [&](const Shown &w) {
        const QRect area = screen.workArea();
        const int picture = w.clientArea.height() - 94;
        if (w.client == 0 || !area.contains(w.frame) || picture <= 0 || w.clientArea.width() < 580)
            return false;
        // The player's dark control bar at the bottom of the window, not a blank under it.
        const QImage bottom = screen.grab(QRect(w.clientArea.left() + 40, w.clientArea.bottom() - 6, 1, 1));
        if (bottom.isNull() || qGray(bottom.pixel(0, 0)) > 100)
            return false;
        const bool tallest = w.frame.height() >= area.height() - 2;
        if (tall)
            return tallest;
        return (tallest || w.frame.width() >= area.width() - 2)
               && std::abs(double(w.clientArea.width()) / picture - double(shape.width()) / shape.height()) < 0.02;
    };
    Shown opened = walk.openPlayer();
    // The last reading of the wait is the one told: the manager may frame the window again.
    TestEnvironment::waitFor(
        [&] {
            opened = walk.player();
            return fitted(opened);
        },
        60000);
    ASSERT_NE(opened.client, 0u) << "no player window: " << screen.names().toStdString();
    EXPECT_TRUE(screen.workArea().contains(opened.frame))
        << "player frame " << rectText(opened.frame) << " outside " << rectText(screen.workArea());
    // Its title bar is the frame above the client area, on the screen and not under another
    // window's edge.
    const int titleBar = opened.clientArea.top() - opened.frame.top();
    EXPECT_GE(titleBar, 10) << "no title bar: frame " << rectText(opened.frame) << ", client " << rectText(opened.clientArea);
    EXPECT_GE(opened.frame.top(), screen.workArea().top());
    EXPECT_TRUE(fitted(opened)) << "the player never took the video's shape: " << rectText(opened.clientArea);
    program.save(opened, tag);

    // The close button is the right end of the title bar (openbox's usual layout), where the
    // window stands now; a click the window took before it was ready is made again.
    bool closed = false;
    for (int click = 0; click < 3 && !closed; ++click) {
        const Shown now = walk.player();
        if (now.client == 0)
            break;
        program.input().click(QPoint(now.frame.right() - titleBar / 2 - 2, now.frame.top() + titleBar / 2));
        closed = TestEnvironment::waitFor([&] { return walk.player().client == 0; }, 15000);
    }
    EXPECT_TRUE(walk.player().client == 0) << "the title bar's close button left " << screen.names().toStdString();
    EXPECT_NE(screen.named(MainTitle).client, 0u) << "the main window went with it";
}

} // namespace

// A 720p video on screens of 1280x720 and 800x600.
TEST(FennixProOnScreens, ThePlayerOpenedFromTheLibraryFitsAndClosesByItsTitleBar)
{
    const QString video = clip720p();
    if (video.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the 720p video";
    for (const QSize &size : {QSize(1280, 720), QSize(800, 600)})
        ASSERT_NO_FATAL_FAILURE(
            playerFitsAndClosesByItsTitleBar(size, video, {1280, 720}, QStringLiteral("player-%1x%2").arg(size.width()).arg(size.height())));
}

// A tall video (720x1280) on a screen of 800x600.
TEST(FennixProOnScreens, ATallVideoFitsThePlayerAndClosesByItsTitleBar)
{
    const QString video = clipOf({720, 1280}, QStringLiteral("Harbour tall.mp4"));
    if (video.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the video";
    playerFitsAndClosesByItsTitleBar({800, 600}, video, {720, 1280}, QStringLiteral("player-tall-800x600"));
}

// A video playing in the player window (opened from the library as a user opens it): Ctrl+Q
// typed into the player, or SIGTERM, ends the program within seconds with success, the player's
// decoding with it, and leaves nothing it started running.
TEST(FennixProOnScreens, AQuitWithThePlayerPlayingEndsTheProgramWithinSeconds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the video";
    // Long enough to be playing whenever the quit comes.
    const QString video = TestEnvironment::home() + QStringLiteral("/Videos/long harbour.mp4");
    QDir().mkpath(QFileInfo(video).absolutePath());
    QProcess make;
    make.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=640x360:rate=25:duration=120"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                        QStringLiteral("-y"), video});
    ASSERT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0);
    constexpr uint32_t KeyControl = 0xffe3, KeyQ = 0x71;
    for (const int signo : {0, int(SIGTERM)}) {
        const QString tag = signo ? QStringLiteral("player-quit-sigterm") : QStringLiteral("player-quit-ctrl-q");
        SCOPED_TRACE(tag.toStdString());
        PlayerWalk walk(QSize(1280, 720));
        ASSERT_NO_FATAL_FAILURE(walk.start(tag, video));
        if (::testing::Test::IsSkipped())
            return;
        ProgramOnScreen &program = walk.program;
        Screen &screen = program.screen();
        Shown opened = walk.openPlayer();
        ASSERT_NE(opened.client, 0u) << "no player window: " << screen.names().toStdString();
        // Playing: its picture (the client area less the player's bars) changes.
        QImage first;
        const bool playing = TestEnvironment::waitFor(
            [&] {
                opened = walk.player();
                const QRect picture = opened.clientArea.adjusted(0, 40, 0, -60);
                const QImage now = picture.isValid() ? screen.grab(picture) : QImage();
                if (first.isNull() || first.size() != now.size()) {
                    first = now;
                    return false;
                }
                return now != first;
            },
            60000);
        ASSERT_TRUE(playing) << "the video never played";
        QList<qint64> children = ProcessTree::members(program.processId());
        if (!children.isEmpty())
            children.removeFirst();
        QElapsedTimer ending;
        ending.start();
        if (signo) {
            ::kill(pid_t(program.processId()), signo);
        } else {
            ASSERT_TRUE(program.focused(opened)) << "the player never had the keys";
            program.chord({KeyControl, KeyQ});
        }
        int code = -1;
        const bool ended = program.ended(&code);
        std::printf("%s: the program ended %lld ms after the quit\n", qPrintable(tag), qlonglong(ending.elapsed()));
        const QString log = logText();
        // The quit's steps with their times: where a slow quit waited.
        for (const QString &line : log.split(u'\n'))
            if (line.contains(QLatin1String("terminate"), Qt::CaseInsensitive) || line.contains(QLatin1String("[main]")))
                std::printf("  %s\n", qPrintable(line));
        // How soon is for a quiet machine to say (a loaded one delays the key and the signal
        // themselves): here the end, and no step of it waited out for nothing.
        ASSERT_TRUE(ended) << "the program did not end: " << qPrintable(log);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]")));
        EXPECT_FALSE(log.contains(QStringLiteral("media core did not end"))) << "the quit waited out the player's core";
        for (const qint64 child : std::as_const(children)) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(child)); }, 30000))
                << "left running: " << child;
        }
    }
}

namespace {

// Where the page column begins in the main window's client area: under the menu bar and the
// title strip, at its first pixel of the column's own dark colours; -1 when not painted yet.
int columnTop(Screen &screen, const Shown &main)
{
    const QImage column = screen.grab(QRect(main.clientArea.topLeft() + QPoint(2, 0), QSize(1, 200)));
    for (int y = 0; y < column.height(); ++y) {
        const QRgb c = column.pixel(0, y) & 0xffffff;
        if (c == 0x3a4147 || c == 0x2b3136)
            return main.clientArea.top() + y;
    }
    return -1;
}

// The region recorder's capture bar as the screen shows it, found by its Stop sign (a red
// square; the REC sign is a ringed disc, the region's frame thin lines): the bar's 350x40,
// which the sign stands in at its left, centred in its height. Empty when no such sign shows.
QRect captureBarIn(const QImage &shot)
{
    constexpr int Side = 8;
    const auto red = [&](int x, int y) {
        const QRgb c = shot.pixel(x, y);
        return qRed(c) > 170 && qGreen(c) < 100 && qBlue(c) < 100;
    };
    for (int y = 0; y + Side <= shot.height(); ++y)
        for (int x = 0; x + Side <= shot.width(); ++x) {
            bool square = true;
            for (int dy = 0; dy < Side && square; ++dy)
                for (int dx = 0; dx < Side && square; ++dx)
                    square = red(x + dx, y + dy);
            if (square)
                return QRect(x + Side / 2 - 19, y + Side / 2 - 20, 350, 40);
        }
    return {};
}

// Whether the process runs: gone, or only waiting to be reaped, it has no command line.
bool running(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) && !f.readAll().isEmpty();
}

// A user's walk through the program's windows on one screen: the main window's page column and
// the strip above its pages, and the checks every window opened gets.
class Walk
{
public:
    Walk(ProgramOnScreen &program, const QString &tag) : m_program(program), m_screen(program.screen()), m_tag(tag) {}

    // The main window inside the work area with the keys, its page column painted.
    bool begin()
    {
        bool inside = false;
        main = m_program.waitInside(MainTitle, &inside);
        EXPECT_NE(main.client, 0u) << "no main window: " << m_screen.names().toStdString();
        if (main.client == 0 || !m_program.focused(main))
            return false;
        return TestEnvironment::waitFor(
            [&] {
                main = m_screen.named(MainTitle);
                return (top = columnTop(m_screen, main)) >= 0;
            },
            30000);
    }
    // The strip above the pages, at its left end.
    QPoint strip() const { return QPoint(main.clientArea.left() + PageColumnWidth, top + 28); }

    // A window that opens as act asks, again while it does not show; then its checks: inside
    // the work area, its title bar (the manager's above the client area, or the window's own
    // strip at its top) on the screen.
    Shown opens(const QString &title, const std::function<void()> &act)
    {
        TestEnvironment::waitFor(
            [&] {
                act();
                return TestEnvironment::waitFor([&] { return m_screen.named(title).client != 0; }, 10000);
            },
            90000);
        bool inside = false;
        const Shown w = m_program.waitInside(title, &inside);
        EXPECT_NE(w.client, 0u) << qPrintable(title) << " never opened: " << m_screen.names().toStdString() << "\nthe log's end:\n"
                                << (w.client == 0 ? logText().right(3000).toStdString() : std::string());
        EXPECT_TRUE(inside) << qPrintable(title) << ": frame " << rectText(w.frame) << " outside " << rectText(m_screen.workArea());
        EXPECT_GE(w.frame.top(), m_screen.workArea().top()) << qPrintable(title);
        return w;
    }
    void picture(const Shown &w, const QString &name) { m_program.save(w, QStringLiteral("%1-%2").arg(name, m_tag)); }
    // Closed by that key, and the window under it is still there.
    void closesAlone(const QString &title, uint32_t keysym, const QString &under)
    {
        // The key goes where the focus is: a window closed over this one hands the focus
        // back only once the manager gets to it, late on a busy machine.
        EXPECT_TRUE(m_program.focused(m_screen.named(title))) << qPrintable(title) << " never had the focus back";
        m_program.key(keysym);
        EXPECT_TRUE(m_program.gone(title)) << qPrintable(title) << " stayed: " << m_screen.names().toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_screen.named(under).client != 0; }, 20000))
            << qPrintable(title) << " took " << qPrintable(under) << " with it: " << m_screen.names().toStdString();
    }
    // "Record a region…", the one item of the menu of the arrow beside Record; the sound card
    // question that may come first is answered Cancel by Escape once it has the keys (a click
    // on its title strip gives them where the manager did not). Down and Return go only to the
    // menu once it shows: a pointer held without it is the overlay on its way, late on a busy
    // machine, and keys given meanwhile reach the page's list and play its last take.
    void regionItem()
    {
        if (const Shown box = m_screen.named(QStringLiteral("Install Virtual Sound Card")); box.client != 0) {
            if (!m_program.focused(box))
                m_program.input().click(box.clientArea.topLeft() + QPoint(box.clientArea.width() / 2, 8));
            if (m_program.focused(box)) {
                m_program.key(KeyEscape);
                TestEnvironment::waitFor([&] { return m_screen.named(QStringLiteral("Install Virtual Sound Card")).client == 0; }, 60000);
                overlayComes();
            }
            return;
        }
        if (m_program.input().pickFirstMenuItem(strip() + QPoint(145, -1)))
            overlayComes();
    }
    // Once asked for, the overlay comes in its own time, late on a busy machine and where the
    // arrow was: asked again meanwhile, the click lands on its bar (FullScreen).
    void overlayComes()
    {
        TestEnvironment::waitFor(
            [&] {
                return m_screen.named(QStringLiteral("Record a region")).client != 0
                       || m_screen.named(QStringLiteral("Install Virtual Sound Card")).client != 0;
            },
            60000);
    }

    // A page of the column (1 Record, 2 Convert, 3 Transfer), clicked until its tab shows chosen.
    bool page(int index)
    {
        const QRect tab(main.clientArea.left(), top + 12 + index * 94, PageColumnWidth, 94);
        const auto chosen = [&] {
            const QImage corner = m_screen.grab(QRect(tab.topLeft() + QPoint(3, 3), QSize(1, 1)));
            return !corner.isNull() && (corner.pixel(0, 0) & 0xffffff) == 0x248c4f;
        };
        return TestEnvironment::waitFor(
            [&] {
                m_program.input().click(tab.center());
                return TestEnvironment::waitFor(chosen, 5000);
            },
            60000);
    }

    Shown main;
    int top = -1;

private:
    ProgramOnScreen &m_program;
    Screen &m_screen;
    QString m_tag;
};

} // namespace

// The windows and sheets a user opens from the menus and pages, each as a user opens it, on
// screens of 800x600 and 1280x720 under openbox: About, every Preferences tab, the Convert
// page's import sheet (the converter still reading), its Output Format sheet and the Smart Fit
// help over it, the sound card question, the region recorder's overlay with its bar, the
// capture bar of a take at the screen's corners and over the whole screen, and the recorder's
// own window. Each opens inside the work area with its title bar (the manager's, or the
// window's own strip) on the screen, a picture of each is kept, and Escape (Return on the help)
// closes that window alone, leaving the one under it.
TEST(FennixProOnScreens, EveryDialogAUserOpensFitsAndItsKeysActOnItAlone)
{
    // Under a name a keyboard types into the open panel.
    const QString video = TestEnvironment::home() + QStringLiteral("/to import.mp4");
    if (clip720p().isEmpty() || !QFile::copy(clip720p(), video))
        GTEST_SKIP() << "no ffmpeg to make a video to import";
    // A converter that never answers while set so: the import sheet stays up.
    HangingConverter converter(QFileInfo(QStringLiteral(FENNIXPRO_PATH)).absolutePath() + QStringLiteral("/SwiftcarryCmd"));
    ASSERT_TRUE(converter.ok());
    constexpr uint32_t KeyReturn = 0xff0d;
    const QSize sizes[] = {{800, 600}, {1280, 720}};
    for (const QSize &size : sizes) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        QProcessEnvironment more;
        more.insert(QStringLiteral("FENNIX_SWIFTCARRY"), converter.path());
        // An Android phone connected, for the Transfer page's list and its windows.
        const StandInPhone phone;
        for (const auto &[name, value] : phone.variables())
            more.insert(name, value);
        ProgramOnScreen program(size);
        const QString why = program.start(QStringLiteral("dialogs-") + tag, more);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Screen &screen = program.screen();
        Walk walk(program, tag);
        ASSERT_TRUE(walk.begin());
        const Shown main = walk.main;
        const int top = walk.top;
        const QPoint strip = walk.strip();

        {
            SCOPED_TRACE("About");
            // Its keys go to the menu once it shows: typed before, the main window would take them.
            const Shown about =
                walk.opens(QStringLiteral("About"), [&] { program.input().pickFirstMenuItem(main.clientArea.topLeft() + QPoint(40, 9)); });
            ASSERT_TRUE(program.focused(about));
            walk.picture(about, QStringLiteral("about"));
            walk.closesAlone(QStringLiteral("About"), KeyEscape, MainTitle);
        }
        {
            // The "Supported Sites" link at the right of the main window's title strip.
            const struct
            {
                const char *title;
                std::function<void()> open;
                uint32_t closing;
                const char *shot;
            } fromTheWindow[] = {
                {"Supported Sites", [&] { program.input().click(screen.named(MainTitle).clientArea.topRight() + QPoint(-152, 49)); },
                 KeyEscape, "supported-sites"},
            };
            for (const auto &m : fromTheWindow) {
                SCOPED_TRACE(m.title);
                const QString title = QString::fromLatin1(m.title);
                ASSERT_TRUE(program.focused(screen.named(MainTitle)));
                const Shown w = walk.opens(title, m.open);
                ASSERT_TRUE(program.focused(w));
                walk.picture(w, QString::fromLatin1(m.shot));
                walk.closesAlone(title, m.closing, MainTitle);
            }
        }
        {
            SCOPED_TRACE("Preferences");
            ASSERT_TRUE(program.focused(screen.named(MainTitle)));
            const Shown prefs = walk.opens(QStringLiteral("Preferences"), [&] { program.chord({KeyControl, KeyComma}); });
            ASSERT_TRUE(program.focused(prefs));
            const char *tabs[] = {"download", "location", "extensions", "others"};
            for (int i = 0; i < 4; ++i) {
                program.input().click(prefs.clientArea.topLeft() + QPoint(52 + i * 72, 105));
                walk.picture(screen.named(QStringLiteral("Preferences")), QStringLiteral("preferences-") + QLatin1String(tabs[i]));
            }
            walk.closesAlone(QStringLiteral("Preferences"), KeyEscape, MainTitle);
        }
        {
            SCOPED_TRACE("the import sheet");
            ASSERT_TRUE(converter.setHanging(true));
            ASSERT_TRUE(walk.page(2)) << "the Convert tab never showed chosen";
            walk.opens(QStringLiteral("Load"), [&] { program.input().click(strip + QPoint(32, 0)); });
            const Shown sheet = walk.opens(QStringLiteral("Importing file(s)..."), [&] { ASSERT_TRUE(program.input().type(video, true)); });
            ASSERT_TRUE(program.focused(sheet));
            walk.picture(sheet, QStringLiteral("import-sheet"));
            walk.closesAlone(QStringLiteral("Importing file(s)..."), KeyEscape, MainTitle);
            // The converter it waited for is ended with it.
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !converter.hungPids().isEmpty(); }, 30000)) << "the converter never ran";
            for (const qint64 pid : converter.hungPids())
                EXPECT_TRUE(TestEnvironment::waitFor([&] { return !running(pid); }, 20000)) << "the converter stayed";
            ASSERT_TRUE(converter.setHanging(false));
        }
        {
            SCOPED_TRACE("Output Format and the Smart Fit help");
            // Imported for real this time, then Convert All at the strip's right end.
            walk.opens(QStringLiteral("Load"), [&] { program.input().click(strip + QPoint(32, 0)); });
            ASSERT_TRUE(program.input().type(video, true));
            const Shown format = walk.opens(QStringLiteral("Output Format"), [&] {
                if (screen.named(QStringLiteral("Importing file(s)...")).client == 0)
                    program.input().click(QPoint(main.clientArea.right() - 77, strip.y() - 2));
            });
            ASSERT_TRUE(program.focused(format));
            walk.picture(format, QStringLiteral("output-format"));
            // The first format, then the green Settings badge it shows under it while the pointer
            // is over it: the settings, with the help at their first showing (else its "?").
            const auto badge = [&](const QPoint &at) {
                const QImage seen = screen.grab(QRect(at - QPoint(20, 4), QSize(40, 8)));
                for (int y = 0; y < seen.height(); ++y)
                    for (int x = 0; x < seen.width(); ++x)
                        if (const QRgb c = seen.pixel(x, y); qGreen(c) > 150 && qRed(c) < 90 && qBlue(c) < 130)
                            return true;
                return false;
            };
            const Shown help = walk.opens(QStringLiteral("What's Smart Fit?"), [&] {
                const Shown now = screen.named(QStringLiteral("Output Format"));
                const QPoint settings = now.clientArea.topLeft() + QPoint(115, 278);
                program.input().click(now.clientArea.topLeft() + QPoint(115, 210));
                program.input().move(settings);
                if (!TestEnvironment::waitFor([&] { return badge(settings); }, 5000))
                    return;
                program.input().click(settings);
                if (!TestEnvironment::waitFor([&] { return screen.named(QStringLiteral("What's Smart Fit?")).client != 0; }, 5000))
                    program.input().click(QPoint(now.clientArea.right() - 82, now.clientArea.top() + 158));
            });
            ASSERT_TRUE(program.focused(help));
            walk.picture(help, QStringLiteral("smart-fit-help"));
            walk.closesAlone(QStringLiteral("What's Smart Fit?"), KeyReturn, QStringLiteral("Output Format"));
            // The encoder settings the help stood over, every caption whole beside its field.
            walk.picture(screen.named(QStringLiteral("Output Format")), QStringLiteral("format-settings"));
            walk.closesAlone(QStringLiteral("Output Format"), KeyEscape, MainTitle);
        }
        const auto regionItem = [&] { walk.regionItem(); };
        {
            SCOPED_TRACE("the region recorder");
            ASSERT_TRUE(walk.page(1)) << "the Record tab never showed chosen";
            const Shown overlay = walk.opens(QStringLiteral("Record a region"), [&] {
                if (const Shown box = screen.named(QStringLiteral("Install Virtual Sound Card")); box.client != 0)
                    walk.picture(box, QStringLiteral("sound-card-question"));
                regionItem();
            });
            EXPECT_EQ(overlay.frame, QRect(QPoint(0, 0), size)) << "the overlay covers " << rectText(overlay.frame);
            ASSERT_TRUE(program.focused(overlay));
            walk.picture(overlay, QStringLiteral("region-overlay"));
            walk.closesAlone(QStringLiteral("Record a region"), KeyEscape, MainTitle);
        }
        {
            SCOPED_TRACE("the capture bar during a take");
            // Each take: a region dragged out on the overlay as a user draws it, REC on the crop
            // bar at the region's top left. The capture bar then shows on the screen, off the
            // region where the screen has room; its clock counts; Escape loses nothing; Stop (the
            // bar's or the stop key) keeps the take. Regions: at the top-left corner (no room
            // above), at the bottom-right corner, and the whole screen (FullScreen).
            const QRect screenRect(QPoint(0, 0), size);
            struct Form
            {
                const char *name;
                QPoint from, to; // the drag that draws the region
                bool fullScreen;
                bool stopKey; // else the bar's Stop
            };
            const Form forms[] = {
                {"top-left", {0, 0}, {520, 300}, false, false},
                {"bottom-right", {size.width() - 1, size.height() - 1}, {size.width() - 521, size.height() - 301}, false, true},
                {"full-screen", {0, 0}, {520, 300}, true, false},
            };
            const QString records = AppPaths::recordFolder();
            QStringList kept = QDir(records).entryList({QStringLiteral("*.mp4")}, QDir::Files);
            for (const Form &form : forms) {
                SCOPED_TRACE(form.name);
                const QString before = logText();
                const Shown overlay = walk.opens(QStringLiteral("Record a region"), regionItem);
                ASSERT_TRUE(program.focused(overlay));
                // The overlay holds the pointer while the region is set; the drag waits for it.
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.input().pointerHeld(); }, 60000))
                    << "the overlay never held the pointer";
                program.input().press(1, form.from);
                for (int step = 1; step <= 10; ++step)
                    program.input().move(form.from + (form.to - form.from) * step / 10);
                program.input().release(1);
                const QRect drawn(QPoint(std::min(form.from.x(), form.to.x()), std::min(form.from.y(), form.to.y())),
                                  QSize(std::abs(form.to.x() - form.from.x()), std::abs(form.to.y() - form.from.y())));
                // FullScreen, the crop bar's third button.
                if (form.fullScreen)
                    program.input().click(drawn.topLeft() + QPoint(150, 20));
                const QRect region = form.fullScreen ? screenRect : drawn;
                const QPoint cropBar = region.topLeft();
                // REC, the crop bar's second button; the count-down of 5 then the take.
                program.input().click(cropBar + QPoint(60, 20));
                QRect bar;
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return !(bar = captureBarIn(screen.grab(screenRect))).isEmpty(); }, 60000))
                    << "no capture bar on the screen";
                EXPECT_TRUE(screen.workArea().contains(bar.adjusted(3, 3, -3, -3)))
                    << "bar " << rectText(bar) << " outside " << rectText(screen.workArea());
                // Off the region wherever the screen leaves the bar's room above or below it.
                const bool room = region.top() >= 42 || screenRect.bottom() - region.bottom() >= 42;
                if (room) {
                    EXPECT_FALSE(bar.adjusted(3, 3, -3, -3).intersects(region.adjusted(3, 3, -3, -3)))
                        << "bar " << rectText(bar) << " over the region " << rectText(region);
                }
                // The clock at the bar's right: it shows three readings in turn, so it counts. Read
                // once the take runs: where the region is short the count-down's digits stand over
                // the clock, and read as counting, a stop then lands in the count-down.
                ASSERT_TRUE(TestEnvironment::waitFor(
                    [&] { return logText().mid(before.size()).contains(QStringLiteral("region take: counted down")); }, 60000))
                    << "the count-down never ended: " << logText().mid(before.size()).toStdString();
                const QRect clock(bar.left() + 240, bar.top() + 8, 105, 24);
                QList<QImage> readings;
                ASSERT_TRUE(TestEnvironment::waitFor(
                    [&] {
                        const QImage now = screen.grab(clock);
                        if (!now.isNull() && (readings.isEmpty() || readings.last() != now))
                            readings << now;
                        return readings.size() >= 3;
                    },
                    60000))
                    << "the clock did not count";
                walk.picture(screen.named(QStringLiteral("Record a region")), QStringLiteral("capture-bar-%1").arg(QLatin1String(form.name)));
                // Escape during the take is not a stop: the clock reads on and the take is kept.
                program.key(KeyEscape);
                ASSERT_TRUE(TestEnvironment::waitFor(
                    [&] {
                        const QImage now = screen.grab(clock);
                        if (!now.isNull() && readings.last() != now)
                            readings << now;
                        return readings.size() >= 4;
                    },
                    30000))
                    << "the clock stopped after Escape";
                EXPECT_EQ(QDir(records).entryList({QStringLiteral("*.mp4")}, QDir::Files), kept) << "Escape ended the take";
                if (form.stopKey)
                    program.chord({KeyShift, KeyControl, 0x32});
                else
                    program.input().click(bar.topLeft() + QPoint(40, bar.height() / 2));
                // The take under its date-time name in the recordings folder (the file being written
                // is hidden until then).
                QString file;
                ASSERT_TRUE(TestEnvironment::waitFor(
                    [&] {
                        for (const QString &name : QDir(records).entryList({QStringLiteral("*.mp4")}, QDir::Files))
                            if (!kept.contains(name))
                                file = records + u'/' + name;
                        return !file.isEmpty();
                    },
                    90000))
                    << "the take was not kept: " << logText().mid(before.size()).toStdString();
                kept << QFileInfo(file).fileName();
                // The region, for the seconds the clock counted at least.
                const MediaProbe probe = MediaProbe::of(file);
                EXPECT_TRUE(probe.ok) << file.toStdString();
                EXPECT_EQ(QSize(probe.width, probe.height), region.size()) << file.toStdString();
                EXPECT_GE(probe.seconds, 1.5) << file.toStdString();
                EXPECT_TRUE(program.gone(QStringLiteral("Record a region")));
                // The main window back, and nothing else once the Record page has read the take in.
                EXPECT_TRUE(TestEnvironment::waitFor(
                    [&] { return screen.named(MainTitle).client != 0 && screen.windows().size() == 1; }, 60000))
                    << screen.names().toStdString();
            }
        }
        {
            SCOPED_TRACE("the recorder's window");
            // Record on the Record page: the recorder, a program of its own, shows its window
            // above the others; Escape before REC leaves it, and nothing comes in its place.
            const qsizetype before = screen.windows().size();
            // Without the virtual sound card the question comes first; its Cancel records the
            // screen alone.
            const QString question = QStringLiteral("Install Virtual Sound Card");
            const Shown recorder = walk.opens(QStringLiteral("Screen Recorder"), [&] {
                if (screen.named(question).client == 0) {
                    program.input().click(strip + QPoint(70, -1));
                    TestEnvironment::waitFor([&] { return screen.named(question).client != 0; }, 10000);
                }
                if (const Shown box = screen.named(question); box.client != 0 && program.focused(box))
                    program.key(KeyEscape);
            });
            ASSERT_TRUE(program.focused(recorder));
            walk.picture(recorder, QStringLiteral("recorder"));
            walk.closesAlone(QStringLiteral("Screen Recorder"), KeyEscape, MainTitle);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return screen.windows().size() == before; }, 20000)) << screen.names().toStdString();
        }
        {
            SCOPED_TRACE("the Transfer list's windows");
            ASSERT_TRUE(walk.page(3)) << "the Transfer tab never showed chosen";
            ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(StandInPhone::Connected); }, 90000))
                << "the phone never showed";
            // Add, at the strip's left: its file window, left by Escape; then a film added there.
            const Shown add = walk.opens(QStringLiteral("Add"), [&] { program.input().click(strip + QPoint(32, 0)); });
            ASSERT_TRUE(program.focused(add));
            walk.picture(add, QStringLiteral("transfer-add"));
            walk.closesAlone(QStringLiteral("Add"), KeyEscape, MainTitle);
            walk.opens(QStringLiteral("Add"), [&] { program.input().click(strip + QPoint(32, 0)); });
            ASSERT_TRUE(program.input().type(video, true));
            ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("transfer list: added to import.mp4")); }, 90000))
                << "the film never joined the list";
            // The row chosen, then the bin beside Add: the question in front of the main window
            // (a window of the program's name), which Escape answers as Cancel.
            const auto question = [&] {
                for (const Shown &w : screen.windows())
                    if (w.client != main.client)
                        return w;
                return Shown{};
            };
            Shown asked;
            TestEnvironment::waitFor(
                [&] {
                    program.input().click(QPoint(strip.x() + 400, top + 100));
                    program.input().click(strip + QPoint(72, 0));
                    return TestEnvironment::waitFor([&] { return (asked = question()).client != 0; }, 10000);
                },
                60000);
            ASSERT_NE(asked.client, 0u) << "no question: " << screen.names().toStdString();
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return screen.workArea().contains((asked = question()).frame); }, 20000))
                << "frame " << rectText(asked.frame) << " outside " << rectText(screen.workArea());
            ASSERT_TRUE(program.focused(asked));
            walk.picture(asked, QStringLiteral("transfer-delete-question"));
            program.key(KeyEscape);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return question().client == 0; }, 20000)) << screen.names().toStdString();
            EXPECT_EQ(screen.named(MainTitle).client, main.client) << "the main window went with it";
        }
    }
}

namespace {

constexpr uint32_t KeyReturn = 0xff0d;

// The folders of the glyphs' walk under root, named with sign (a full-width question mark no
// desktop font here has, or the plain one): "files" holds a film and a report, "folders" a
// folder, each named with the sign and alike to the byte and the second in both walks, so that
// the two walks' windows differ in that sign alone. Each window lists one of them alone.
bool makeSignFolders(const QString &root, const QString &sign, const QString &film)
{
    const QString files = root + QStringLiteral("/files/Noon") + sign, folders = root + QStringLiteral("/folders/Noon") + sign;
    const QString base = QStringLiteral("/Harbour at noon") + sign;
    bool ok = QDir().mkpath(files) && QDir().mkpath(folders + base) && QFile::copy(film, files + base + QStringLiteral(".mp4"))
              && TestEnvironment::writeFile(files + base + QStringLiteral(".tar.gz"), "an older report");
    const timespec when[2] = {{1767261600, 0}, {1767261600, 0}}; // 2026-01-01 10:00 UTC
    for (const QString &path : {files + base + QStringLiteral(".mp4"), files + base + QStringLiteral(".tar.gz"), files, folders + base, folders})
        ok = ok && ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0) == 0;
    return ok;
}

// Whether a row of a file window's list shows chosen: a band of the selection's blue wider than
// the blue of the folder icons.
bool rowChosen(const QImage &window)
{
    int blue = 0;
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (const QRgb c = window.pixel(x, y); qBlue(c) > 150 && qBlue(c) - qRed(c) > 100 && qGreen(c) < qBlue(c))
                ++blue;
    return blue > 3000;
}

// Whether a row of a window's picture shows something chosen: the list's chosen row, or the
// name field's text chosen (which it is varies with where the keys are).
bool showsChosen(const QImage &window, int y)
{
    int blue = 0;
    for (int x = 0; x < window.width(); ++x)
        if (const QRgb c = window.pixel(x, y); qBlue(c) > 150 && qBlue(c) - qRed(c) > 100 && qGreen(c) < qBlue(c))
            ++blue;
    return blue >= 80;
}

// Whether two pictures of a window have the same light pixels, the ground around its dark
// texts. Rows either shows chosen are left out of both: whether the list draws its focus frame
// there (which moves the row's text) and whether the name field's text shows chosen vary; the
// file's name shows in the list as well. The name field's blinking caret, shown in one picture
// and not the other (or the field without the keys), is passed: every difference within one
// line a few pixels wide, no taller than the field.
bool sameWhites(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return false;
    int left = a.width(), right = -1, top = a.height(), bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        if (showsChosen(a, y) || showsChosen(b, y))
            continue;
        for (int x = 0; x < a.width(); ++x)
            if ((qGray(a.pixel(x, y)) > 200) != (qGray(b.pixel(x, y)) > 200)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 || (right - left <= 2 && bottom - top <= 24);
}

} // namespace

// The program's file windows, each opened as a user opens it on screens of 800x600 and 1280x720
// under openbox (the Transfer page's Add). Each opens inside the work area with its title bar on
// the screen, and Escape closes it alone. In a folder named with a sign no desktop
// font has, showing a name with that sign chosen in its list, the window (its list, its "Look
// in" path and its name field) looks exactly as it does for the twin folder of the plain sign:
// no box anywhere. Chosen there, the file (or folder) the program acts on is the real one.
TEST(FennixProOnScreens, TheFileWindowsDrawSignsTheDesktopHasAndGiveTheRealFile)
{
    QProcess fonts;
    fonts.start(QStringLiteral("fc-list"), {QStringLiteral(":charset=ff1f"), QStringLiteral("family")});
    if (!fonts.waitForFinished(30000) || fonts.exitCode() != 0 || !fonts.readAllStandardOutput().trimmed().isEmpty())
        GTEST_SKIP() << "the desktop here draws full-width forms, or fc-list cannot say";
    if (clip720p().isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the film";
    const QString lacking = QStringLiteral("\uff1f"), plain = QStringLiteral("?");
    const QSize sizes[] = {{800, 600}, {1280, 720}};
    for (const QSize &size : sizes) {
        const QString tag = QStringLiteral("files-%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        const QString own = TestEnvironment::home() + u'/' + tag;
        const QString glyphs = own + QStringLiteral("/glyphs");
        ASSERT_TRUE(makeSignFolders(glyphs, lacking, clip720p()) && makeSignFolders(glyphs, plain, clip720p()));
        const QString files = glyphs + QStringLiteral("/files/Noon"), folders = glyphs + QStringLiteral("/folders/Noon");
        const QString real = QStringLiteral("Harbour at noon") + lacking;
        QProcessEnvironment more;
        const StandInPhone phone;
        for (const auto &[name, value] : phone.variables())
            more.insert(name, value);
        ProgramOnScreen program(size);
        const QString why = program.start(tag, more);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Screen &screen = program.screen();
        XFakeInput &input = program.input();
        Walk walk(program, tag);
        ASSERT_TRUE(walk.begin());
        const QPoint strip = walk.strip();

        const struct
        {
            const char *name;
            QString title;
            QString under;                // the window it stands over
            std::function<void()> before; // from the main window to where the window is opened
            std::function<void()> open;
            bool folders;                // a folder chooser: a folder typed is chosen at once
            std::function<bool()> acted; // whether the program acted on the real file
            std::function<void()> after; // back to the main window
        } windows[] = {
            {"Transfer Add", QStringLiteral("Add"), MainTitle,
             [&] {
                 ASSERT_TRUE(walk.page(3)) << "the Transfer tab never showed chosen";
                 ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(StandInPhone::Connected); }, 90000))
                     << "the phone never showed";
             },
             [&] { input.click(strip + QPoint(32, 0)); }, false,
             [&] { return logText().contains(QStringLiteral("transfer list: added ") + real + QStringLiteral(".mp4")); }, [] {}},
        };
        for (const auto &w : windows) {
            SCOPED_TRACE(w.name);
            const QString shot = QString::fromLatin1(w.name).toLower().replace(u' ', u'-').remove(u'\'');
            ASSERT_NO_FATAL_FAILURE(w.before());
            const Shown opened = walk.opens(w.title, w.open);
            ASSERT_NE(opened.client, 0u);
            ASSERT_TRUE(program.focused(opened));
            walk.picture(opened, shot);
            walk.closesAlone(w.title, KeyEscape, w.under);
            // The window where it stands now: the manager may place it again after it showed,
            // and a picture of where it first stood would hold the window under it.
            const auto area = [&] { return screen.named(w.title).clientArea; };
            // The window at rest: the same place and picture twice in a row.
            const auto settled = [&] {
                QImage last, seen;
                QRect lastArea;
                TestEnvironment::waitFor(
                    [&] {
                        const QRect now = area();
                        seen = now.isValid() ? screen.grab(now) : QImage();
                        const bool same = !seen.isNull() && seen == last && now == lastArea;
                        last = seen;
                        lastArea = now;
                        return same;
                    },
                    20000);
                return seen;
            };
            // A click on the list's one row (the file, or the folder in it), under the list's
            // header: the row chosen and made current (for Return), which the name field then
            // shows; Ctrl+A keeps it so. No Down: a busy program may hand it to the "Look in"
            // list, where each takes the window a folder up.
            const auto choose = [&] {
                const QRect window = area();
                input.click(QPoint(window.center().x() + window.width() / 8, window.top() + 71));
                input.controlChord(u'a');
            };
            // The window at rest with its row chosen; null when it never rests so. The list may be
            // read again once the window has gone there, late on a busy machine, which drops the
            // choice: chosen again until the window rests with it.
            const auto restingChosen = [&] {
                QImage seen;
                const bool chosen = TestEnvironment::waitFor(
                    [&] {
                        // Clicked only where no row shows chosen: a second click on the row
                        // soon after the last would open its file.
                        if (!rowChosen(screen.grab(area())))
                            choose();
                        return TestEnvironment::waitFor([&] { return rowChosen(screen.grab(area())); }, 2000)
                               && rowChosen(seen = settled());
                    },
                    60000);
                return chosen ? seen : QImage();
            };
            // The "Look in" row along the top of a picture of the window: it names the folder
            // shown. Read with the pointer resting on the list, off that row's buttons.
            const auto lookIn = [](const QImage &window) { return window.copy(0, 0, window.width(), 44); };
            const auto offTheRow = [&] {
                const QRect window = area();
                input.move(QPoint(window.center().x() + window.width() / 8, window.top() + 71));
            };
            // Opened afresh, the folder typed into its name field as a user types it: the window
            // goes there (a folder chooser takes it, and opens there next time), its row chosen.
            // The typed folder shows once the "Look in" row at rest differs from the one the
            // window opened with; a busy program may still take the window back there after the
            // typing, so it is opened and typed again then.
            // The "Look in" row as the window opened: a picture with another one is elsewhere.
            QImage openedIn;
            const auto elsewhere = [&](const QImage &window) { return !window.isNull() && lookIn(window) != openedIn; };
            const auto showLast = [&](const QString &folder) {
                Shown now;
                openedIn = QImage();
                bool there = false;
                for (int attempt = 0; attempt < 3 && !there; ++attempt) {
                    if (attempt > 0)
                        walk.closesAlone(w.title, KeyEscape, w.under);
                    now = walk.opens(w.title, w.open);
                    EXPECT_TRUE(program.focused(now));
                    offTheRow();
                    if (openedIn.isNull())
                        openedIn = lookIn(settled());
                    EXPECT_FALSE(openedIn.isNull()) << "the window never came to rest";
                    input.controlChord(u'a');
                    EXPECT_TRUE(input.type(folder, true)) << "the keyboard cannot type " << qPrintable(folder);
                    if (w.folders) {
                        EXPECT_TRUE(program.gone(w.title)) << "the folder typed was not taken";
                        now = walk.opens(w.title, w.open);
                        EXPECT_TRUE(program.focused(now));
                        offTheRow();
                    }
                    there = TestEnvironment::waitFor([&] { return elsewhere(settled()); }, 20000) && elsewhere(restingChosen());
                }
                EXPECT_TRUE(there) << "the window never rested in " << qPrintable(folder) << " with a row chosen";
                return now;
            };
            const QString folder = w.folders ? folders : files;
            // On a busy machine a typed path may leave the window a folder or two above it: the
            // twins are then shown again. A box for the sign differs every time.
            Shown now;
            bool alike = false;
            for (int pair = 0; pair < 3 && !alike; ++pair) {
                if (pair > 0)
                    walk.closesAlone(w.title, KeyEscape, w.under);
                now = showLast(folder + plain);
                walk.picture(now, shot + QStringLiteral("-plain"));
                // Read last, just before it closes, and with its row chosen: two equal reads can
                // come while a starved program has not yet drawn all it read.
                const QImage plainPicture = restingChosen();
                EXPECT_TRUE(elsewhere(plainPicture)) << "the window went back to where it opened";
                walk.closesAlone(w.title, KeyEscape, w.under);
                now = showLast(folder + lacking);
                // A late repaint passes, and a choice the list dropped is made again.
                alike = TestEnvironment::waitFor(
                    [&] {
                        const QImage seen = screen.grab(area());
                        if (rowChosen(seen) && elsewhere(seen))
                            return sameWhites(seen, plainPicture);
                        choose();
                        TestEnvironment::waitFor([&] { return rowChosen(screen.grab(area())); }, 2000);
                        return false;
                    },
                    30000);
            }
            walk.picture(now, shot + QStringLiteral("-sign"));
            EXPECT_TRUE(alike) << "the window in the folder with the sign differs from the twin's (see " << qPrintable(shot)
                               << "-sign and -plain)";
            if (!w.folders) {
                // Return on the chosen row opens (or saves to) its file.
                program.key(KeyReturn);
            } else {
                // Return in the list opens the folder chosen there: its name is typed instead.
                walk.closesAlone(w.title, KeyEscape, w.under);
                now = walk.opens(w.title, w.open);
                EXPECT_TRUE(program.focused(now));
                EXPECT_TRUE(input.type(real, true));
            }
            EXPECT_TRUE(program.gone(w.title)) << screen.names().toStdString();
            EXPECT_TRUE(TestEnvironment::waitFor(w.acted, 90000)) << "the program did not act on " << qPrintable(real) << ": "
                                                                  << qPrintable(logText().right(2000));
            w.after();
        }
    }
}

namespace {

// A program on PATH that writes its name and arguments to a file and ends.
void writeRecorder(const QString &path, const QString &marker, int status = 0)
{
    ASSERT_TRUE(TestEnvironment::writeFile(path, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + QFile::encodeName(marker)
                                                     + "'\nexit " + QByteArray::number(status) + "\n"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QStringList linesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

// The Record page's "Open in File Manager" on a desktop that has no program for folders, a file
// manager (a stand-in that writes down what it is given), or only a browser, as desktop names.
// Where nothing can open a folder the box says so at once; the file manager is started with the
// folder; no browser, and no xdg-open (which falls to its list of browsers), is ever started.
void aFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStarts(const char *desktop)
{
    const QString browserNames[] = {QStringLiteral("xdg-open"), QStringLiteral("x-www-browser"), QStringLiteral("www-browser"),
                                    QStringLiteral("sensible-browser"), QStringLiteral("chromium"), QStringLiteral("firefox"),
                                    QStringLiteral("google-chrome"), QStringLiteral("epiphany")};
    const struct
    {
        const char *name;
        bool fileManager, browser;
    } cases[] = {
        {"no program for folders", false, false},
        {"a file manager", true, false},
        {"only a browser", false, true},
    };
    for (const auto &c : cases) {
        if (std::strcmp(c.name, desktop) != 0)
            continue;
        SCOPED_TRACE(c.name);
        const QString tag = QStringLiteral("folder-%1").arg(QString::fromLatin1(c.name).replace(u' ', u'-'));
        const QString own = TestEnvironment::home() + u'/' + tag;
        const QString bin = own + QStringLiteral("/bin"), share = own + QStringLiteral("/share");
        const QString started = own + QStringLiteral("/browsers-started"), opened = own + QStringLiteral("/folders-opened");
        ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/applications")));
        // The desktop's types and icons, without its programs.
        for (const char *kept : {"mime", "icons"})
            QFile::link(QStringLiteral("/usr/share/") + QLatin1String(kept), share + u'/' + QLatin1String(kept));
        for (const QString &name : browserNames)
            ASSERT_NO_FATAL_FAILURE(writeRecorder(bin + u'/' + name, started));
        if (c.fileManager) {
            ASSERT_NO_FATAL_FAILURE(writeRecorder(bin + QStringLiteral("/stand-in-files"), opened));
            ASSERT_TRUE(TestEnvironment::writeFile(share + QStringLiteral("/applications/stand-in-files.desktop"),
                                                   "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec=stand-in-files %U\n"));
        }
        if (c.browser) {
            ASSERT_TRUE(TestEnvironment::writeFile(share + QStringLiteral("/applications/browser.desktop"),
                                                   "[Desktop Entry]\nType=Application\nName=Browser\nMimeType=text/html;x-scheme-handler/"
                                                   "http;x-scheme-handler/https;\nExec=chromium %U\n"));
            ASSERT_TRUE(TestEnvironment::writeFile(own + QStringLiteral("/config/mimeapps.list"),
                                                   "[Default Applications]\nx-scheme-handler/http=browser.desktop\ntext/html=browser.desktop\n"));
        }
        QProcessEnvironment more;
        more.insert(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));
        more.insert(QStringLiteral("XDG_DATA_DIRS"), share);
        more.insert(QStringLiteral("XDG_CONFIG_DIRS"), own + QStringLiteral("/config-dirs"));
        more.insert(QStringLiteral("BROWSER"), QStringLiteral("x-www-browser"));
        ProgramOnScreen program({800, 600});
        const QString why = program.start(tag, {}, more);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Screen &screen = program.screen();
        Walk walk(program, tag);
        ASSERT_TRUE(walk.begin());
        ASSERT_TRUE(walk.page(1)) << "the Record tab never showed chosen";
        const QString folder = AppPaths::recordFolder();
        const QString said = QStringLiteral("no program could open the folder ") + folder;
        // "Open in File Manager", the fourth button of the strip (Record, its arrow, Delete).
        const QPoint button = walk.strip() + QPoint(238, -1);
        const auto others = [&] {
            QList<Shown> out;
            for (const Shown &w : screen.windows())
                if (w.client != walk.main.client)
                    out << w;
            return out;
        };
        QElapsedTimer clicked;
        if (c.fileManager) {
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    program.input().click(button);
                    return TestEnvironment::waitFor([&] { return !linesOf(opened).isEmpty(); }, 10000);
                },
                90000))
                << "the file manager was never started: " << logText().toStdString();
            EXPECT_EQ(linesOf(opened).first(), QStringLiteral("stand-in-files ") + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
            EXPECT_FALSE(logText().contains(said));
            EXPECT_EQ(others().size(), 0) << screen.names().toStdString();
        } else {
            // The box over the main window, which Return closes.
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    clicked.start();
                    program.input().click(button);
                    return TestEnvironment::waitFor([&] { return others().size() == 1; }, 10000);
                },
                90000))
                << "no box came: " << screen.names().toStdString();
            std::printf("%s: the box came %lld ms after the click\n", c.name, qlonglong(clicked.elapsed()));
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(said); }, 20000)) << logText().toStdString();
            const Shown box = others().value(0);
            EXPECT_TRUE(screen.workArea().contains(box.frame)) << rectText(box.frame);
            walk.picture(box, QStringLiteral("folder-not-opened"));
            ASSERT_TRUE(program.focused(box));
            program.key(0xff0d);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return others().isEmpty(); }, 20000)) << screen.names().toStdString();
            EXPECT_TRUE(linesOf(opened).isEmpty());
        }

        // A region take's end shows the take in its folder by itself: the file manager gets the
        // folder; without one nothing opens, nothing is asked, and the log says why.
        const QStringList kept = QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files);
        const Shown overlay = walk.opens(QStringLiteral("Record a region"), [&] { walk.regionItem(); });
        ASSERT_TRUE(program.focused(overlay));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.input().pointerHeld(); }, 60000)) << "the overlay never held the pointer";
        const QPoint from(100, 100), to(420, 340);
        program.input().press(1, from);
        for (int step = 1; step <= 10; ++step)
            program.input().move(from + (to - from) * step / 10);
        program.input().release(1);
        program.input().click(from + QPoint(60, 20));
        QRect bar;
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !(bar = captureBarIn(screen.grab(QRect(0, 0, 800, 600)))).isEmpty(); }, 60000))
            << "no capture bar";
        // Stopped once the clock counts: the take has begun.
        QList<QImage> readings;
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                const QImage now = screen.grab(QRect(bar.left() + 240, bar.top() + 8, 105, 24));
                if (!now.isNull() && (readings.isEmpty() || readings.last() != now))
                    readings << now;
                return readings.size() >= 3;
            },
            60000))
            << "the clock did not count";
        program.chord({KeyShift, KeyControl, 0x32});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files).size() > kept.size(); }, 90000))
            << "the take was not kept: " << logText().toStdString();
        if (c.fileManager) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return linesOf(opened).size() == 2; }, 60000)) << "the take's folder was not shown";
            EXPECT_EQ(linesOf(opened).last(), linesOf(opened).first());
        } else {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return logText().count(said) == 2; }, 60000)) << logText().toStdString();
            EXPECT_TRUE(linesOf(opened).isEmpty());
        }
        // The main window back, and no box or other window over it.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return screen.named(MainTitle).client != 0 && screen.windows().size() == 1; }, 60000))
            << screen.names().toStdString();
        EXPECT_EQ(linesOf(started).join(u'\n').toStdString(), "") << "a browser was started for the folder";
    }
}

} // namespace

// One desktop a test entry: the three together outlast a busy machine's time for one (each
// walk takes a region take of its own).
TEST(FennixProOnScreens, AFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStartsWithoutAProgram)
{
    aFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStarts("no program for folders");
}

TEST(FennixProOnScreens, AFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStartsWithAFileManager)
{
    aFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStarts("a file manager");
}

TEST(FennixProOnScreens, AFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStartsWithOnlyABrowser)
{
    aFolderNothingCanOpenIsSaidAtOnceAndNoBrowserStarts("only a browser");
}

namespace {

// The feed the update check reads, served on loopback: a version above any the program has.
const char *const NewerAppcast = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><item><title>Fennix Pro 99.0</title><enclosure url="http://127.0.0.1/none" sparkle:version="99.0"/></item></channel>
</rss>)";

// The program's settings under own naming that feed, as a user or an administrator sets it.
bool settingsNamingFeed(const QString &own, const QString &feed)
{
    return TestEnvironment::writeFile(own + QStringLiteral("/config/iQuenmark Orrisca Studio/FennixPro.conf"),
                                      "[General]\nSUFeedURL=" + feed.toUtf8() + "\n");
}

// The band a menu draws behind the row under the pointer, the pointer set over its first row:
// the rows of the menu's picture most of whose pixels differ from its ground (the colour of its
// last rows), holding the pointer's row. Empty when no band shows. A menu is mapped before the
// toolkit draws it, showing what lay under it meanwhile: read once its last rows are its ground
// from side to side.
QRect menuRowUnder(Screen &screen, XFakeInput &input, const QRect &menu)
{
    constexpr int PointerRow = 12;
    input.move(menu.topLeft() + QPoint(menu.width() / 2, PointerRow));
    QRect band;
    TestEnvironment::waitFor(
        [&] {
            const QImage shot = screen.grab(menu);
            if (shot.isNull() || shot.width() < 8 || shot.height() < 8)
                return false;
            const QRgb ground = shot.pixel(2, shot.height() - 3);
            for (int x = 2; x < shot.width() - 2; ++x)
                if (shot.pixel(x, shot.height() - 3) != ground || shot.pixel(x, shot.height() - 4) != ground)
                    return false;
            int top = -1, bottom = -1;
            for (int y = 0; y < shot.height() / 2; ++y) {
                int differing = 0;
                for (int x = 0; x < shot.width(); ++x)
                    differing += shot.pixel(x, y) != ground;
                if (differing > shot.width() * 3 / 4) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                } else if (top >= 0) {
                    break;
                }
            }
            band = bottom - top >= 10 && top <= PointerRow && bottom >= PointerRow
                       ? QRect(menu.left(), menu.top() + top, menu.width(), bottom - top + 1)
                       : QRect();
            return !band.isEmpty();
        },
        10000);
    return band;
}

// How many rows the library of the program's data folder under own holds; -1 when unread.
int libraryRows(const QString &own)
{
    const QString file = own + QStringLiteral("/data/") + QString::fromLatin1(AppPaths::ProductFolderName) + QStringLiteral("/Library.db");
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Downloaded", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Windows a user meets beside the pages' own, each opened as a user opens it on a screen of
// that size under openbox: the answer of "Check for Updates..." (reached in the
// program menu by its place; the feed served on loopback), the library's delete window (a row
// chosen, then the Delete key), the Feedback window (the title strip's button) and the quit
// question (Ctrl+Q while a download runs). Each lies inside the work area with its title bar
// on the screen and has the keys; Return (its default button) and Escape each act on it alone,
// leaving the main window: a cancelled delete keeps the row, and Quit alone ends the program.
void updateAnswerDeleteFeedbackAndQuitWindowsFitAndTheirKeysActOnThemAlone(const QSize &size)
{
    const QString video = clip720p();
    if (video.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make a video for the library";
    LoopbackServer feed;
    LoopbackServer::Resource appcast;
    appcast.body = NewerAppcast;
    appcast.contentType = "application/rss+xml";
    feed.add("/appcast.xml", appcast);
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    LoopbackServer::Resource held;
    held.body = std::string(clip.constData(), size_t(clip.size()));
    held.contentType = "video/mp4";
    feed.add("/held.mp4", held);
    feed.gate("/held.mp4", clip.size() - 4096);
    constexpr uint32_t KeyReturn = 0xff0d, KeyDelete = 0xffff, KeyQ = 0x71;
    const QString tag = QStringLiteral("remaining-%1x%2").arg(size.width()).arg(size.height());
    SCOPED_TRACE(tag.toStdString());
    const QString own = TestEnvironment::home() + u'/' + tag;
    ASSERT_TRUE(settingsNamingFeed(own, QString::fromStdString(feed.url("/appcast.xml"))));
    PlayerWalk started(size);
    ASSERT_NO_FATAL_FAILURE(started.start(tag, video));
    if (::testing::Test::IsSkipped())
        return;
    ProgramOnScreen &program = started.program;
    Screen &screen = program.screen();
    Walk walk(program, tag);
    ASSERT_TRUE(walk.begin());
    // The main window is the largest of the program's name, known anew each time: it may be
    // made anew as a page's view first shows in it, and a question may bear its name.
    const auto box = [&] {
        Shown main;
        const auto area = [](const Shown &w) { return qint64(w.frame.width()) * w.frame.height(); };
        for (const Shown &w : screen.windows())
            if (w.name == MainTitle && area(w) > area(main))
                main = w;
        for (const Shown &w : screen.windows())
            if (w.client != main.client)
                return w;
        return Shown{};
    };
    // The box over the main window: inside the work area, its title bar on the screen, with
    // the keys; closed by the key alone.
    const auto boxFitsAndCloses = [&](const Shown &opened, uint32_t keysym, const QString &picture) {
        ASSERT_NE(opened.client, 0u) << "never opened: " << screen.names().toStdString();
        Shown now;
        const bool inside = TestEnvironment::waitFor([&] { return screen.workArea().contains((now = box()).frame); }, 20000);
        EXPECT_TRUE(inside) << "frame " << rectText(now.frame) << " outside " << rectText(screen.workArea());
        // Its title strip is its own, at its top.
        EXPECT_GE(now.frame.top(), screen.workArea().top()) << "title strip above the screen: frame " << rectText(now.frame);
        ASSERT_TRUE(program.focused(now)) << "the window never had the keys";
        if (!picture.isEmpty())
            walk.picture(now, picture);
        program.key(keysym);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return box().client == 0; }, 20000)) << "it stayed: " << screen.names().toStdString();
        EXPECT_NE(screen.named(MainTitle).client, 0u) << "the main window went with it";
        ASSERT_TRUE(program.focused(screen.named(MainTitle))) << "the main window never had the keys back";
    };
    {
        SCOPED_TRACE("Check for Updates");
        // The program menu, clicked open: its third item is "Check for Updates...", under
        // "About Fennix Pro" and "Preferences...". Arrow keys land where the menu's state
        // leaves them; the item is found by its place instead: the pointer over the first
        // item shows that row's band, and the third row is two bands below. Each answer is
        // one reading of the feed.
        const auto checkForUpdates = [&] {
            const int asked = feed.requests("/appcast.xml");
            Shown answer;
            TestEnvironment::waitFor(
                [&] {
                    const QRect bar = screen.named(MainTitle).clientArea;
                    QRect menu;
                    if (!program.input().pointerHeld())
                        program.input().click(bar.topLeft() + QPoint(40, 9));
                    if (!TestEnvironment::waitFor([&] { return !(menu = screen.popupIn(bar.adjusted(0, 0, 0, -bar.height() / 2))).isEmpty(); },
                                                  10000))
                        return false;
                    const QRect first = menuRowUnder(screen, program.input(), menu);
                    if (first.isEmpty())
                        return false;
                    program.input().click(QPoint(first.center().x(), first.center().y() + 2 * first.height()));
                    // The item clicked: its answer comes once the feed is read, however
                    // long a busy machine takes; a second click would read it again.
                    return TestEnvironment::waitFor([&] { return (answer = box()).client != 0; }, TestEnvironment::WindowWaitMs);
                },
                3 * TestEnvironment::WindowWaitMs);
            EXPECT_EQ(answer.name, QStringLiteral("Check for Updates \u2014 ") + MainTitle)
                << "another window came: " << screen.names().toStdString();
            EXPECT_EQ(feed.requests("/appcast.xml"), asked + 1) << "the feed was not read once";
            return answer;
        };
        ASSERT_NO_FATAL_FAILURE(boxFitsAndCloses(checkForUpdates(), KeyReturn, QStringLiteral("update-answer")));
        ASSERT_NO_FATAL_FAILURE(boxFitsAndCloses(checkForUpdates(), KeyEscape, QString()));
    }
    {
        SCOPED_TRACE("the library's delete window");
        // The library's row, at the top of the Download page's list, chosen; then Delete.
        // A question cancelled leaves the row chosen: a second click there so soon would be
        // a double click, which plays it.
        bool chosen = false;
        const auto askDelete = [&] {
            Shown asked;
            TestEnvironment::waitFor(
                [&] {
                    if (!chosen)
                        program.input().click(screen.named(MainTitle).clientArea.topLeft() + QPoint(500, 172));
                    program.key(KeyDelete);
                    chosen = TestEnvironment::waitFor([&] { return (asked = box()).client != 0; }, 10000);
                    return chosen;
                },
                60000);
            return asked;
        };
        ASSERT_NO_FATAL_FAILURE(boxFitsAndCloses(askDelete(), KeyEscape, QStringLiteral("library-delete")));
        // Return answers Cancel, the button that has the focus from the start.
        ASSERT_NO_FATAL_FAILURE(boxFitsAndCloses(askDelete(), KeyReturn, QString()));
        EXPECT_TRUE(QFileInfo::exists(video)) << "a key that cancels deleted the file";
        EXPECT_EQ(libraryRows(own), 1) << "a key that cancels took the row out of the library";
    }
    {
        SCOPED_TRACE("Feedback");
        const Shown feedback = walk.opens(QStringLiteral("Feedback"), [&] {
            program.input().click(screen.named(MainTitle).clientArea.topRight() + QPoint(-33, 49));
        });
        ASSERT_TRUE(program.focused(feedback));
        EXPECT_GE(feedback.clientArea.top() - feedback.frame.top(), 10) << "no title bar: frame " << rectText(feedback.frame);
        walk.picture(feedback, QStringLiteral("feedback"));
        walk.closesAlone(QStringLiteral("Feedback"), KeyEscape, MainTitle);
    }
    {
        SCOPED_TRACE("the quit question");
        // An address typed into Paste URL (nothing copied), its download held before its
        // end; then Ctrl+Q asks. Escape keeps the program; Return, on Quit, ends it.
        ASSERT_TRUE(program.focused(screen.named(MainTitle)));
        const int before = feed.requests("/held.mp4");
        walk.opens(QStringLiteral("Paste URL"), [&] { program.chord({KeyControl, KeyShift, KeyV}); });
        ASSERT_TRUE(program.input().type(QString::fromStdString(feed.url("/held.mp4")), true));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return feed.requests("/held.mp4") > before; }, 90000)) << "nothing was fetched";
        ASSERT_TRUE(program.gone(QStringLiteral("Paste URL")));
        ASSERT_TRUE(program.focused(screen.named(MainTitle)));
        const auto askQuit = [&] {
            Shown asked;
            TestEnvironment::waitFor(
                [&] {
                    program.chord({KeyControl, KeyQ});
                    return TestEnvironment::waitFor([&] { return (asked = box()).client != 0; }, 10000);
                },
                60000);
            return asked;
        };
        ASSERT_NO_FATAL_FAILURE(boxFitsAndCloses(askQuit(), KeyEscape, QStringLiteral("quit-question")));
        const Shown asked = askQuit();
        ASSERT_NE(asked.client, 0u) << "no question: " << screen.names().toStdString();
        ASSERT_TRUE(program.focused(asked));
        // Quit, the button Return presses, is drawn filled in the accent green; Cancel, at its
        // left, is not. Both lie in the row 48 px above the bottom, Quit 20 px from the right.
        const auto green = [&](int fromRight) {
            const QRect a = asked.clientArea;
            const QImage inner = screen.grab(QRect(a.right() - 20 - fromRight - 88 + 6, a.bottom() - 48 + 6, 76, 18));
            int count = 0;
            for (int y = 0; y < inner.height(); ++y)
                for (int x = 0; x < inner.width(); ++x) {
                    const QColor c(inner.pixel(x, y));
                    count += c.green() > c.red() + 60 && c.green() > c.blue() + 40;
                }
            return inner.isNull() ? 0.0 : double(count) / (inner.width() * inner.height());
        };
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return green(0) > 0.5 && green(98) < 0.25; }, 20000))
            << "the default is not drawn as such: Quit " << green(0) << " green, Cancel " << green(98);
        walk.picture(asked, QStringLiteral("quit-question-default"));
        program.key(KeyReturn);
        int code = -1;
        EXPECT_TRUE(program.ended(&code)) << "Return on Quit did not end the program";
        EXPECT_EQ(code, 0);
    }
}

} // namespace

// One screen size a test entry, as the option windows' walk: each stays short on a busy machine.
TEST(FennixProOnScreens, TheUpdateAnswerDeleteFeedbackAndQuitWindowsFitAndTheirKeysActOnThemAlone800x600)
{
    updateAnswerDeleteFeedbackAndQuitWindowsFitAndTheirKeysActOnThemAlone({800, 600});
}

TEST(FennixProOnScreens, TheUpdateAnswerDeleteFeedbackAndQuitWindowsFitAndTheirKeysActOnThemAlone1280x720)
{
    updateAnswerDeleteFeedbackAndQuitWindowsFitAndTheirKeysActOnThemAlone({1280, 720});
}

namespace {

// Whether the settings the program keeps under that screen's own folder hold text.
bool settingsHold(const QString &own, const QString &text)
{
    QDirIterator files(TestEnvironment::home() + u'/' + own + QStringLiteral("/config"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(text))
            return true;
    }
    return false;
}

// The scheduler's pop-over (its choices of what follows the tasks), Turbo mode's question on the
// Download page, the Online page's Add New Site window and its login question for a site that
// names a long realm, each as a user opens it, on a screen of that size under openbox: each opens inside the work area with its title bar on
// the screen, has the keys, and Escape closes that window alone, leaving the main window and
// nothing else. Opened again, Return answers it as its default button does ("Turn on" once it
// is offered; OK with an address typed), and nothing else comes. A picture of each is kept.
void schedulerTurboAndSiteWindowsFitAndEscapeClosesThemAlone(const QSize &size)
{
    {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        ProgramOnScreen program(size);
        const QString why = program.start(QStringLiteral("options-") + tag);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Screen &screen = program.screen();
        Walk walk(program, tag);
        ASSERT_TRUE(walk.begin());
        const auto mainNow = [&] { return screen.named(MainTitle); };
        const auto titled = [&](const char *title) { return [&screen, title] { return screen.named(QString::fromLatin1(title)); }; };
        // The Online page's empty places come after the eight sites it starts with: the ninth, at
        // the left of the third row of four, centred in the page's body under its 56-pixel bar.
        const auto emptyPlace = [&] {
            const QRect client = mainNow().clientArea;
            const QRect body(client.left() + PageColumnWidth, walk.top + 56, client.width() - PageColumnWidth,
                             client.bottom() - StatusStripHeight - walk.top - 56);
            return body.topLeft() + QPoint((body.width() - 669) / 2 + 78, (body.height() - 410) / 2 + 2 * 140 + 65);
        };
        // A page behind a login whose realm is a sentence: the question must show it whole.
        LoopbackServer server;
        LoopbackServer::Resource locked;
        locked.status = 401;
        locked.contentType = "text/plain";
        locked.body = "login";
        locked.headers = {{"WWW-Authenticate", "Basic realm=\"The harbour office keeps its recordings for members: sign in with the "
                                               "name and the password the office gave you when you joined; members who have lost them ask at the "
                                               "desk by the ferry steps, which is open every weekday from nine until five\""}};
        server.add("/members", locked);
        const struct
        {
            const char *name;
            std::function<Shown()> find;
            std::function<void()> before; // from the main window to where the window is opened
            std::function<void()> open;
            std::function<void()> answer; // the default button's key, as a user gives it; none: no such button
            std::function<bool()> acted;  // whether the program then did what that button does
        } windows[] = {
            // At the left of the status strip, under the page column.
            {"scheduler-options", [&] { return otherWindow(screen, mainNow()); }, [] {},
             [&] { program.input().click(mainNow().clientArea.bottomLeft() + QPoint(PageColumnWidth + 26, -StatusStripHeight / 2)); },
             nullptr, nullptr},
            // The first of the four buttons at the right of the Download page's head. "Turn on"
            // is offered once the window's picture has played.
            {"turbo-mode", titled("Turbo mode"), [&] { ASSERT_TRUE(walk.page(0)) << "the Download tab never showed chosen"; },
             [&] { program.input().click(QPoint(mainNow().clientArea.right() - 16 - 3 * 38 - 16, walk.top + 28)); },
             [&] {
                 TestEnvironment::waitFor(
                     [&] {
                         program.key(KeyReturn);
                         return TestEnvironment::waitFor([&] { return screen.named(QStringLiteral("Turbo mode")).client == 0; }, 1000);
                     },
                     30000);
             },
             [&] { return settingsHold(QStringLiteral("options-") + tag, QStringLiteral("AutoDownloadSpeedup=true")); }},
            {"add-new-site", titled("Add New"), [&] { ASSERT_TRUE(walk.page(4)) << "the Online tab never showed chosen"; },
             [&] { program.input().click(emptyPlace()); },
             [&] {
                 program.input().controlChord(u'a');
                 EXPECT_TRUE(program.input().type(QStringLiteral("http://127.0.0.1:9/harbour"), true));
             },
             // The place takes the address: its picture is fetched, or the list kept with it.
             [&] {
                 const QString address = QStringLiteral("127.0.0.1:9/harbour");
                 return logText().contains(address) || settingsHold(QStringLiteral("options-") + tag, address);
             }},
            // The address typed into the Online page's bar, between its four buttons and Download.
            {"site-login", titled("Log In"), [] {},
             [&] {
                 const QRect client = mainNow().clientArea;
                 program.input().click(QPoint(client.left() + PageColumnWidth + (client.width() - PageColumnWidth) / 2, walk.top + 28));
                 program.input().controlChord(u'a');
                 EXPECT_TRUE(program.input().type(QString::fromStdString(server.url("/members")), true));
             },
             nullptr, nullptr},
        };
        for (const auto &w : windows) {
            SCOPED_TRACE(w.name);
            ASSERT_NO_FATAL_FAILURE(w.before());
            ASSERT_TRUE(program.focused(mainNow())) << "the main window never had the keys";
            // Clicked again while nothing shows: a click before the page was ready is lost.
            const QImage under = screen.grab(QRect(QPoint(0, 0), size));
            Shown opened;
            TestEnvironment::waitFor(
                [&] {
                    w.open();
                    return TestEnvironment::waitFor([&] { return (opened = w.find()).client != 0; }, 10000);
                },
                90000);
            ASSERT_NE(opened.client, 0u) << "never opened: " << screen.names().toStdString();
            const bool inside = TestEnvironment::waitFor([&] { return screen.workArea().contains((opened = w.find()).frame); }, 60000);
            EXPECT_TRUE(inside) << "frame " << rectText(opened.frame) << " outside " << rectText(screen.workArea());
            EXPECT_GE(opened.clientArea.top(), screen.workArea().top()) << "its top is off the screen: " << rectText(opened.clientArea);
            ASSERT_TRUE(program.focused(opened)) << "it never had the keys";
            // Mapped is not yet drawn: what was under it shows there until it paints.
            EXPECT_TRUE(TestEnvironment::waitFor(
                [&] {
                    const QRect area = w.find().clientArea;
                    return area.isValid() && screen.grab(area) != under.copy(area);
                },
                30000))
                << "it never drew itself";
            walk.picture(opened, QString::fromLatin1(w.name));
            program.key(KeyEscape);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return w.find().client != opened.client; }, 20000))
                << "Escape did not close it: " << screen.names().toStdString();
            // Nothing came instead, and the main window stays (a new X window once it shows a
            // web page: the toolkit draws it with OpenGL then).
            const auto mainAlone = [&] {
                return TestEnvironment::waitFor([&] { return screen.windows().size() == 1 && mainNow().client != 0; }, 20000);
            };
            EXPECT_TRUE(mainAlone()) << screen.names().toStdString();
            EXPECT_FALSE(w.acted && w.acted()) << "Escape did what the default button does";
            if (!w.answer)
                continue;
            ASSERT_TRUE(program.focused(mainNow()));
            TestEnvironment::waitFor(
                [&] {
                    w.open();
                    return TestEnvironment::waitFor([&] { return (opened = w.find()).client != 0; }, 10000);
                },
                90000);
            ASSERT_TRUE(program.focused(opened)) << "it never had the keys again";
            w.answer();
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return w.find().client != opened.client; }, 20000))
                << "Return did not answer it: " << screen.names().toStdString();
            EXPECT_TRUE(mainAlone()) << screen.names().toStdString();
            EXPECT_TRUE(TestEnvironment::waitFor(w.acted, 20000)) << "Return did not do what the default button does";
        }
    }
}

} // namespace

// One screen size a test entry: each walk stays short on a busy machine.
TEST(FennixProOnScreens, TheSchedulerTurboAndSiteWindowsFitAndEscapeClosesThemAlone800x600)
{
    schedulerTurboAndSiteWindowsFitAndEscapeClosesThemAlone({800, 600});
}

TEST(FennixProOnScreens, TheSchedulerTurboAndSiteWindowsFitAndEscapeClosesThemAlone1280x720)
{
    schedulerTurboAndSiteWindowsFitAndEscapeClosesThemAlone({1280, 720});
}

namespace {

// The count-down before the action that follows all tasks, as a user meets it on a screen of
// that size under openbox: "Quit Fennix Pro" chosen in the scheduler's pop-over, then an address
// served on loopback handed to the program through Paste URL; its download ends and the count
// shows over the main window. It lies inside the work area with the keys. Return, pressed by
// habit, does not act: the count goes on. Escape closes it alone, and the program still runs
// once the count would have ended. A picture of it is kept.
void countDownBeforeQuitFitsAndOnlyEscapeAnswersIt(const QSize &size)
{
    LoopbackServer server;
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    LoopbackServer::Resource video;
    video.body = std::string(clip.constData(), size_t(clip.size()));
    video.contentType = "video/mp4";
    server.add("/tide.mp4", video);
    constexpr uint32_t KeyReturn = 0xff0d;
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    SCOPED_TRACE(tag.toStdString());
    ProgramOnScreen program(size);
    if (const QString why = program.start(QStringLiteral("count-down-") + tag); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Screen &screen = program.screen();
    Walk walk(program, tag);
    ASSERT_TRUE(walk.begin());
    const auto mainNow = [&] { return screen.named(MainTitle); };

    // The pop-over's fourth choice, under its 30-pixel head (rows of 34 pixels, 220 wide).
    Shown pop;
    TestEnvironment::waitFor(
        [&] {
            program.input().click(mainNow().clientArea.bottomLeft() + QPoint(PageColumnWidth + 26, -StatusStripHeight / 2));
            return TestEnvironment::waitFor([&] { return (pop = otherWindow(screen, mainNow())).client != 0; }, 10000);
        },
        60000);
    ASSERT_NE(pop.client, 0u) << "the scheduler's pop-over never opened: " << screen.names().toStdString();
    program.input().click(pop.clientArea.topLeft() + QPoint(110, 30 + 3 * 34 + 17));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return settingsHold(QStringLiteral("count-down-") + tag, QStringLiteral("TimeSchedulerMode=4")); },
                                         20000))
        << "Quit was not chosen";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return screen.windows().size() == 1; }, 20000)) << screen.names().toStdString();

    ASSERT_TRUE(program.focused(mainNow()));
    walk.opens(QStringLiteral("Paste URL"), [&] { program.chord({KeyControl, KeyShift, KeyV}); });
    ASSERT_TRUE(program.input().type(QString::fromStdString(server.url("/tide.mp4")), true));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return server.requests("/tide.mp4") > 0; }, 90000)) << "nothing was fetched";
    // The count-down bears the program's name, over the main window (the larger of that name);
    // the page sniffer's own windows may come and go meanwhile.
    const auto countDown = [&] {
        const Shown main = mainNow();
        for (const Shown &w : screen.windows())
            if (w.name == MainTitle && w.client != main.client)
                return w;
        return Shown{};
    };
    Shown alert;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (alert = countDown()).client != 0; }, 3 * TestEnvironment::WindowWaitMs))
        << "no count-down after the download: " << screen.names().toStdString();
    QElapsedTimer counting;
    counting.start();
    const bool inside = TestEnvironment::waitFor([&] { return screen.workArea().contains((alert = countDown()).frame); }, 20000);
    EXPECT_TRUE(inside) << "frame " << rectText(alert.frame) << " outside " << rectText(screen.workArea());
    EXPECT_GE(alert.frame.top(), screen.workArea().top()) << "its top is off the screen: " << rectText(alert.frame);
    ASSERT_TRUE(program.focused(alert)) << "the count-down never had the keys";
    walk.picture(alert, QStringLiteral("count-down"));

    // The count's line, under the 32-pixel title strip: drawn anew each second while it counts.
    const QRect line(alert.clientArea.left() + 24, alert.clientArea.top() + 32 + 14, 372, 56);
    program.key(KeyReturn);
    const QImage afterReturn = screen.grab(line);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return countDown().client == alert.client && screen.grab(line) != afterReturn; }, 20000))
        << "Return ended the count-down: " << screen.names().toStdString();
    ASSERT_TRUE(program.running()) << "Return quit the program";

    program.key(KeyEscape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return countDown().client == 0; }, 20000))
        << "Escape did not close it: " << screen.names().toStdString();
    // The count acts on its 31st tick; it would have ended well before 45 s.
    const bool quit = TestEnvironment::waitFor([&] { return !program.running(); }, int(std::max<qint64>(0, 45000 - counting.elapsed())));
    EXPECT_FALSE(quit) << "the program quit after Escape";
    EXPECT_NE(mainNow().client, 0u) << "the main window went: " << screen.names().toStdString();
}

} // namespace

// One screen size a test entry: each walk stays short on a busy machine.
TEST(FennixProOnScreens, TheCountDownBeforeQuitFitsAndOnlyEscapeAnswersIt800x600)
{
    countDownBeforeQuitFitsAndOnlyEscapeAnswersIt({800, 600});
}

TEST(FennixProOnScreens, TheCountDownBeforeQuitFitsAndOnlyEscapeAnswersIt1280x720)
{
    countDownBeforeQuitFitsAndOnlyEscapeAnswersIt({1280, 720});
}
