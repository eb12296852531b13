// The region overlay on a private X server with a window manager, without and with a
// compositing manager: the take of a known moving picture shows that picture, never the
// overlay (without a compositor a clear window is drawn black, so the overlay cuts itself down
// to what it draws). The screen is grabbed to PNG files on the way, for a look by eye.
#include "recording/EndChildProcess.h"
#include "recording/MediaProbe.h"
#include "recording/PrivateDesktop.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Rgb
{
    int r, g, b;
};

// Frames of the take, ten a second, as 8-bit RGB.
QList<QByteArray> framesOf(const QString &path, int width, int height)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                                       QStringLiteral("fps=10"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("rgb24"), QStringLiteral("pipe:1")});
    p.waitForFinished(60000);
    const QByteArray all = p.readAllStandardOutput();
    const qsizetype size = qsizetype(width) * height * 3;
    QList<QByteArray> frames;
    for (qsizetype at = 0; at + size <= all.size(); at += size)
        frames << all.mid(at, size);
    return frames;
}

Rgb pixel(const QByteArray &frame, int width, int x, int y)
{
    const auto *d = reinterpret_cast<const uchar *>(frame.constData()) + (qsizetype(y) * width + x) * 3;
    return {d[0], d[1], d[2]};
}

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 45 && std::abs(a.g - b.g) <= 45 && std::abs(a.b - b.b) <= 45; }

// Starts the driver on the desktop with the pictures' name (and mode), the display as an X11
// session, a home of the test's own and no sound server (a silent take: these are about the
// picture).
void startDriver(QProcess &driver, const PrivateDesktop &desktop, const QTemporaryDir &dir, const QStringList &nameAndMode)
{
    const QString folder = dir.filePath(QStringLiteral("Record"));
    QDir().mkpath(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("PULSE_SERVER"), dir.filePath(QStringLiteral("no-sound")));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    driver.setProcessEnvironment(env);
    driver.start(QStringLiteral(REGION_TAKE_DRIVER), QStringList{QStringLiteral(GLINTCAP_PROGRAM), folder, QStringLiteral(RECORD_SCREENS_DIR)} + nameAndMode);
}

class RegionOverlayTake : public testing::TestWithParam<bool>
{
};

TEST_P(RegionOverlayTake, TheTakeShowsTheScreenInsideTheRectangleNeverTheOverlay)
{
    const bool compositor = GetParam();
    PrivateDesktop desktop(compositor);
    if (!desktop.ready())
        GTEST_SKIP() << "no private desktop: " << qPrintable(desktop.reason());
    QTemporaryDir dir;
    QProcess driver;
    startDriver(driver, desktop, dir, {compositor ? QStringLiteral("region-take-composited") : QStringLiteral("region-take-plain")});
    ASSERT_TRUE(driver.waitForFinished(120000)) << "the take did not end";
    const QString said = QString::fromLocal8Bit(driver.readAllStandardOutput());
    const QString tool = QString::fromLocal8Bit(driver.readAllStandardError());
    std::printf("%s", qPrintable(said));
    ASSERT_EQ(driver.exitCode(), 0) << said.toStdString() << tool.toStdString();

    EXPECT_TRUE(said.contains(compositor ? QLatin1String("shaped 0") : QLatin1String("shaped 1"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("overlap 0"))) << said.toStdString();
    const qsizetype at = said.indexOf(QLatin1String("take "));
    ASSERT_GE(at, 0);
    const QString take = said.mid(at + 5).section(QLatin1Char('\n'), 0, 0).trimmed();

    // The file holds what the clock showed.
    const double clock = said.section(QLatin1String("clock "), 1, 1).section(QLatin1Char('\n'), 0, 0).toDouble() / 1000.0;
    const MediaProbe probe = MediaProbe::of(take);
    ASSERT_TRUE(probe.ok) << take.toStdString();
    EXPECT_NEAR(probe.seconds, clock, 0.5);

    const int w = 480, h = 272;
    const QList<QByteArray> frames = framesOf(take, w, h);
    ASSERT_GE(frames.size(), 15) << take.toStdString() << "\n"
                                 << tool.toStdString();
    // The rectangle (80, 104) on the 640×480 screen: the picture's quarters meet at (240, 136)
    // of the take, the changing square is around it. Points clear of the pointer.
    const struct
    {
        QPoint at;
        Rgb colour;
    } fixed[] = {{{40, 30}, {0, 160, 0}}, {{440, 30}, {0, 0, 200}}, {{40, 240}, {200, 200, 200}}, {{440, 240}, {0, 160, 160}}};
    int red = 0, yellow = 0;
    for (qsizetype i = 2; i < frames.size(); ++i) {
        for (const auto &f : fixed) {
            const Rgb got = pixel(frames[i], w, f.at.x(), f.at.y());
            ASSERT_TRUE(near(got, f.colour)) << "frame " << i << " at " << f.at.x() << "," << f.at.y() << ": " << got.r << " " << got.g
                                             << " " << got.b;
        }
        const Rgb square = pixel(frames[i], w, 215, 115);
        red += near(square, {220, 0, 0});
        yellow += near(square, {230, 230, 0});
    }
    EXPECT_GT(red, 0) << "the moving square never showed red";
    EXPECT_GT(yellow, 0) << "the moving square never showed yellow";
}

// Whether another client holds the pointer on the display now: the server's own answer, not
// what that client believes (a window manager's reparenting can let a grab go).
bool pointerHeldElsewhere(const QString &display)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(
        c, xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME), nullptr);
    const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    std::free(reply);
    xcb_disconnect(c);
    return held;
}

// A user's drag on the display through the X server (XTest), with the button held between.
void dragOnDisplay(const QString &display, const QPoint &from, const QPoint &to)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto moveTo = [&](const QPoint &at) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
        // Each step reaches the server before the next.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    moveTo(from);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (int step = 1; step <= 10; ++step)
        moveTo(from + (to - from) * step / 10);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Once the overlay holds the pointer, the user's drag well off its rectangle (100, 150) 480×272
// on the 640×480 screen; then the take ends and the driver says the rectangle it drew.
void dragOffTheRectangle(const PrivateDesktop &desktop, QProcess &driver, QString &said)
{
    // On a busy machine the window manager may still be placing the overlay, taking its grab
    // away until the overlay holds it again: the drag waits for the server to say it is held.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return pointerHeldElsewhere(desktop.display()); }, 60000))
        << "the overlay never held the pointer";
    dragOnDisplay(desktop.display(), QPoint(20, 20), QPoint(560, 330));
    ASSERT_TRUE(driver.waitForFinished(120000)) << "the take did not end: " << said.toStdString() << driver.readAllStandardError().toStdString();
    said += QString::fromLocal8Bit(driver.readAllStandardOutput());
    ASSERT_EQ(driver.exitCode(), 0) << said.toStdString() << driver.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("drawn 20 20 540 310"))) << said.toStdString();
}

// Without a compositor the overlay shows only what it draws, the desktop through the rest. A
// drag there, off the rectangle, still reaches the overlay (it holds the pointer while the
// rectangle is set) and draws a new rectangle, and the take is that rectangle.
TEST(RegionOverlayDrag, ADragOffTheRectangleDrawsTheRectangleThatIsRecorded)
{
    PrivateDesktop desktop(false);
    if (!desktop.ready())
        GTEST_SKIP() << "no private desktop: " << qPrintable(desktop.reason());
    QTemporaryDir dir;
    QProcess driver;
    startDriver(driver, desktop, dir, {QStringLiteral("region-drag"), QStringLiteral("drag")});
    QString said;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += QString::fromLocal8Bit(driver.readAllStandardOutput());
            return said.contains(QLatin1String("ready")) || driver.state() == QProcess::NotRunning;
        },
        60000))
        << said.toStdString();
    ASSERT_TRUE(said.contains(QLatin1String("ready"))) << said.toStdString() << driver.readAllStandardError().toStdString();
    ASSERT_NO_FATAL_FAILURE(dragOffTheRectangle(desktop, driver, said));
    const qsizetype at = said.indexOf(QLatin1String("take "));
    ASSERT_GE(at, 0) << said.toStdString();
    const QString take = said.mid(at + 5).section(QLatin1Char('\n'), 0, 0).trimmed();
    const MediaProbe probe = MediaProbe::of(take);
    ASSERT_TRUE(probe.ok) << take.toStdString();
    EXPECT_EQ(probe.width, 540);
    EXPECT_EQ(probe.height, 310);
}

// The log lines the driver's program wrote under its home, whatever folder they went to.
QString logsUnder(const QString &home)
{
    QString all;
    QDirIterator it(home, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// Another client (a screenshot tool, a menu of another program) holds the pointer as the
// overlay opens: the overlay does not count the pointer as its own until the server gives it,
// asks again, and holds it once the other lets go, so a drag off the rectangle still draws.
TEST(RegionOverlayDrag, APointerAnotherClientHoldsAsTheOverlayOpensIsTakenOnceLetGo)
{
    PrivateDesktop desktop(false);
    if (!desktop.ready())
        GTEST_SKIP() << "no private desktop: " << qPrintable(desktop.reason());
    xcb_connection_t *other = xcb_connect(desktop.display().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> closing(other, xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_grab_pointer_reply_t *held = xcb_grab_pointer_reply(
        other, xcb_grab_pointer(other, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME), nullptr);
    const bool holding = held && held->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(held);
    ASSERT_TRUE(holding);

    QTemporaryDir dir;
    QProcess driver;
    startDriver(driver, desktop, dir, {QStringLiteral("region-drag-held"), QStringLiteral("drag")});
    // The overlay asks for the pointer and is told another holds it; it must not say it holds it.
    QString said;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += QString::fromLocal8Bit(driver.readAllStandardOutput());
            return said.contains(QLatin1String("ready")) || driver.state() == QProcess::NotRunning
                   || logsUnder(dir.path()).contains(QLatin1String("the pointer could not be held yet"));
        },
        60000))
        << said.toStdString();
    ASSERT_FALSE(said.contains(QLatin1String("ready"))) << "the overlay counted the pointer as its own while another client held it";
    ASSERT_EQ(driver.state(), QProcess::Running) << said.toStdString() << driver.readAllStandardError().toStdString();
    xcb_ungrab_pointer(other, XCB_CURRENT_TIME);
    xcb_flush(other);
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += QString::fromLocal8Bit(driver.readAllStandardOutput());
            return said.contains(QLatin1String("ready"));
        },
        60000))
        << "the overlay never took the pointer once it was let go: " << said.toStdString();
    ASSERT_NO_FATAL_FAILURE(dragOffTheRectangle(desktop, driver, said));
}

// The user's Shift+Ctrl+2 on the display, which stops a take.
void pressStopKey(const QString &display)
{
    const QByteArray before = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.toLocal8Bit());
    XFakeInput input;
    qputenv("DISPLAY", before);
    ASSERT_TRUE(input.ok());
    ASSERT_TRUE(input.pressKey(0xffe1) && input.pressKey(0xffe3) && input.pressKey(0x32)); // Shift_L, Control_L, 2
    input.releaseKey(0x32);
    input.releaseKey(0xffe3);
    input.releaseKey(0xffe1);
}

// A take stopped as soon as the count-down is over, before or just after its first frame: by
// the user's Shift+Ctrl+2 through the X server, by the Stop button, or by a "Stop at" time of
// one second. The capture runs ahead of the take, so the clock runs from the count-down's end;
// what is kept is what the clock said, and a take with nothing in it
// says so in plain words, never with what the tools wrote.
class RegionEarlyStop : public testing::TestWithParam<const char *>
{
};

TEST_P(RegionEarlyStop, AStopRightAfterTheCountDownKeepsWhatWasCaughtOrSaysNothingHadBegun)
{
    const QString mode = QString::fromLatin1(GetParam());
    PrivateDesktop desktop(false);
    if (!desktop.ready())
        GTEST_SKIP() << "no private desktop: " << qPrintable(desktop.reason());
    QTemporaryDir dir;
    QProcess driver;
    startDriver(driver, desktop, dir, {QStringLiteral("region-") + mode, mode});
    QString said;
    auto readUntil = [&](const QString &what, int ms) {
        return TestEnvironment::waitFor(
            [&] {
                said += QString::fromLocal8Bit(driver.readAllStandardOutput());
                return said.contains(what) || driver.state() == QProcess::NotRunning;
            },
            ms);
    };
    ASSERT_TRUE(readUntil(QStringLiteral("counted down\n"), 90000)) << said.toStdString();
    ASSERT_TRUE(said.contains(QLatin1String("counted down"))) << said.toStdString() << driver.readAllStandardError().toStdString();
    // The capture began during the count-down, which waited for its first frame: the clock
    // runs from the count-down's end.
    EXPECT_TRUE(said.contains(QStringLiteral("label 00:00:00\ncounted down"))) << said.toStdString();
    // The take's name is held hidden while it runs: nothing shows in the folder until it is whole.
    const QStringList shown = QDir(dir.filePath(QStringLiteral("Record"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_EQ(shown, QStringList()) << shown.join(';').toStdString();
    if (mode == QLatin1String("early-key")) {
        ASSERT_NO_FATAL_FAILURE(pressStopKey(desktop.display()));
    }
    ASSERT_TRUE(driver.waitForFinished(120000)) << "the take did not end: " << said.toStdString();
    said += QString::fromLocal8Bit(driver.readAllStandardOutput());
    const QString tool = QString::fromLocal8Bit(driver.readAllStandardError());
    std::printf("%s", qPrintable(said));
    ASSERT_TRUE(said.contains(QLatin1String("stopped "))) << said.toStdString() << tool.toStdString();
    const qint64 clockMs = said.section(QLatin1String("clock "), 1, 1).section(QLatin1Char('\n'), 0, 0).toLongLong();
    const QString folder = dir.filePath(QStringLiteral("Record"));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (driver.exitCode() != 0) {
        // Nothing was caught before the stop: said so, plainly, and nothing is left behind.
        EXPECT_NE(mode, QLatin1String("stop-at")) << "a take of a second and more ends with nothing: " << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("failed The recording was stopped before it had begun: nothing was recorded.\n")))
            << said.toStdString() << tool.toStdString();
        EXPECT_LT(clockMs, 1000) << said.toStdString();
        EXPECT_TRUE(left.isEmpty()) << left.join(';').toStdString();
        return;
    }
    const QString take = said.section(QLatin1String("final "), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    const MediaProbe probe = MediaProbe::of(take);
    ASSERT_TRUE(probe.ok) << take.toStdString() << "\n"
                          << said.toStdString() << tool.toStdString();
    // The file holds what the clock showed when it stopped.
    ASSERT_GE(clockMs, 0) << said.toStdString();
    EXPECT_NEAR(probe.videoSeconds, clockMs / 1000.0, 0.5) << said.toStdString();
    if (mode == QLatin1String("stop-at")) {
        EXPECT_TRUE(said.contains(QLatin1String("stopped 00:00:02"))) << said.toStdString();
    }
    EXPECT_EQ(left, QStringList{QFileInfo(take).fileName()});
}

INSTANTIATE_TEST_SUITE_P(ByKeyButtonAndTime, RegionEarlyStop, testing::Values("early-key", "early-button", "stop-at"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             const std::string mode = info.param;
                             return mode == "early-key" ? "ByTheStopKey" : mode == "early-button" ? "ByTheStopButton"
                                                                                                  : "ByStopAt";
                         });

// A file takes the take's date name while it records (another program's, the user's copy): the
// take is still made the MP4 it would have been, under the next free name, and the other file
// stays as it was.
TEST(RegionTakeNameTaken, TheTakeIsAnMp4UnderTheNextFreeNameBesideTheOtherFile)
{
    PrivateDesktop desktop(false);
    if (!desktop.ready())
        GTEST_SKIP() << "no private desktop: " << qPrintable(desktop.reason());
    QTemporaryDir dir;
    QProcess driver;
    startDriver(driver, desktop, dir, {QStringLiteral("region-taken"), QStringLiteral("early-key")});
    QString said;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += QString::fromLocal8Bit(driver.readAllStandardOutput());
            return said.contains(QLatin1String("counted down\n")) || driver.state() == QProcess::NotRunning;
        },
        90000))
        << said.toStdString();
    // The take holds a second of picture (a capture started ahead holds frames from before
    // its take too).
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += QString::fromLocal8Bit(driver.readAllStandardOutput());
            return said.contains(QLatin1String("one second\n")) || driver.state() == QProcess::NotRunning;
        },
        90000))
        << said.toStdString();
    const QString folder = dir.filePath(QStringLiteral("Record"));
    // Frames are in the hidden unfinished file, which names the take.
    QString unfinished;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral(".*.part.mkv")}, QDir::Files | QDir::Hidden);
            unfinished = parts.isEmpty() ? QString() : parts.first().fileName();
            return !parts.isEmpty() && parts.first().size() > 0;
        },
        60000))
        << said.toStdString();
    const QString date = unfinished.mid(1, unfinished.size() - int(std::strlen(".part.mkv")) - 1);
    const QString taken = folder + u'/' + date + QStringLiteral(".mp4");
    {
        QFile other(taken);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("another file's bytes") > 0);
    }
    ASSERT_NO_FATAL_FAILURE(pressStopKey(desktop.display()));
    ASSERT_TRUE(driver.waitForFinished(120000)) << "the take did not end: " << said.toStdString();
    said += QString::fromLocal8Bit(driver.readAllStandardOutput());
    const QString tool = QString::fromLocal8Bit(driver.readAllStandardError());
    ASSERT_EQ(driver.exitCode(), 0) << said.toStdString() << tool.toStdString();
    const QString take = said.section(QLatin1String("final "), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    EXPECT_EQ(take, folder + u'/' + date + QStringLiteral("(1).mp4")) << said.toStdString();
    const MediaProbe probe = MediaProbe::of(take);
    EXPECT_TRUE(probe.ok) << take.toStdString();
    EXPECT_TRUE(probe.hasVideo) << take.toStdString();
    QFile made(take);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.read(8).mid(4), QByteArray("ftyp")) << "not an MP4 by its first bytes";
    QFile other(taken);
    EXPECT_TRUE(other.open(QIODevice::ReadOnly) && other.readAll() == "another file's bytes") << "replaced";
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, QStringList({date + QStringLiteral("(1).mp4"), date + QStringLiteral(".mp4")}));
}

INSTANTIATE_TEST_SUITE_P(WithoutAndWithACompositor, RegionOverlayTake, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Composited" : "Plain"; });

} // namespace
