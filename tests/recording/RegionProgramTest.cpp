// The program itself recording a region, as a user does it on a desktop of the test's own
// (openbox, without and with a compositing manager, screens of 800x600 to 2560x1440): its main
// window and another program's window of known colours on the screen, "Record a region…" from
// the arrow beside Record, a region dragged out over what the user sees, REC, and the take
// stopped by Stop or Shift+Ctrl+2. The overlay shows the screen as it was (the main window
// included), the take's frames hold what was under the region from the first one on, and the
// take runs from the count-down's end to the stop, also when the capture is slow to begin (as
// on a busy machine). A stop during the count-down is said. The screens are grabbed to PNG
// files on the way, for a look by eye.
#include "platform/AppPaths.h"
#include "recording/CropGeometry.h"
#include "recording/EndChildProcess.h"
#include "recording/MediaProbe.h"
#include "recording/PrivateDesktop.h"
#include "recording/ProgramOnScreen.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>

namespace {

constexpr uint32_t KeyEscape = 0xff1b, KeyReturn = 0xff0d, KeyDown = 0xff54, KeyShift = 0xffe1, KeyControl = 0xffe3, Key2 = 0x32;

QString logText()
{
    QFile f(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The moment (ms since the epoch) of the log's last line that holds text; -1 when none does.
qint64 loggedAt(const QString &log, const QString &text)
{
    const qsizetype at = log.lastIndexOf(text);
    if (at < 0)
        return -1;
    const qsizetype line = log.lastIndexOf(QLatin1Char('\n'), at) + 1;
    const QDateTime when = QDateTime::fromString(log.mid(line, 23), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return when.isValid() ? when.toMSecsSinceEpoch() : -1;
}

struct Form
{
    const char *name;
    QSize screen;
    bool compositor;
    QRect colours;      // the other program's window
    QPoint from, to;    // the drag that draws the region, from a point off the first rectangle
    QPoint away;        // where the pointer rests during the take, off the region
    bool slowCapture;   // the capture begins 3 s after it is asked for, as on a busy machine
    bool countDownStop; // a take stopped by Shift+Ctrl+2 during its count-down comes first
    bool stopKey;       // the take ends by Shift+Ctrl+2, else by the capture bar's Stop
};

const Form Forms[] = {
    // A region over the main window's page, the other window and the bare desktop.
    {"TwoWindowsSlowCapture1280x800", {1280, 800}, false, {820, 300, 440, 480}, {1120, 770}, {320, 430}, {1200, 100}, true, false, false},
    {"TwoWindowsComposited1280x800", {1280, 800}, true, {820, 300, 440, 480}, {1120, 770}, {320, 430}, {1200, 100}, false, false, true},
    // A region to the screen's corner, over the main window.
    {"ScreenEdgeCountDownStop800x600", {800, 600}, false, {0, 400, 800, 200}, {799, 599}, {279, 299}, {100, 200}, false, true, false},
    {"ScreenEdgeTwoWindows2560x1440", {2560, 1440}, false, {1200, 300, 1300, 1000}, {2559, 1439}, {600, 400}, {100, 100}, false, false, true},
};

// The screen as an image, for a look by eye.
void savePicture(const QList<Rgb> &pixels, const QSize &size, const QString &name)
{
    if (pixels.size() != qsizetype(size.width()) * size.height())
        return;
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * size.width(), size_t(size.width()) * 4);
    QDir().mkpath(QStringLiteral(RECORD_SCREENS_DIR));
    const QString path = QStringLiteral(RECORD_SCREENS_DIR "/%1.png").arg(name);
    image.save(path);
    std::printf("picture %s\n", qPrintable(path));
}

// The screen's pixels as a grid to look up.
struct Screen
{
    QList<Rgb> pixels;
    QSize size;
    Rgb at(const QPoint &p) const { return pixels.at(qsizetype(p.y()) * size.width() + p.x()); }
    // Whether the colour around p (5x5) is even: a point of it reads the same in a coded frame.
    bool evenAround(const QPoint &p) const
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (!QRect(QPoint(0, 0), size).contains(q) || at(q) != at(p))
                    return false;
            }
        return true;
    }
};

// Frames of the take (every sixth), as RGB scaled by 1/scaleDown with the nearest pixel.
QList<QImage> framesOf(const QString &path, int scaleDown)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                                       QStringLiteral("select=not(mod(n\\,6)),scale=iw/%1:ih/%1:flags=neighbor").arg(scaleDown),
                                       QStringLiteral("-vsync"), QStringLiteral("vfr"), QStringLiteral("-f"), QStringLiteral("image2pipe"),
                                       QStringLiteral("-c:v"), QStringLiteral("ppm"), QStringLiteral("pipe:1")});
    p.waitForFinished(120000);
    QByteArray all = p.readAllStandardOutput();
    QList<QImage> frames;
    // One PPM after another: "P6\n<w> <h>\n255\n" and the pixels.
    while (all.startsWith("P6")) {
        const QList<QByteArray> head = all.left(64).split('\n');
        if (head.size() < 4)
            break;
        const QList<QByteArray> dims = head.at(1).split(' ');
        const int w = dims.value(0).toInt(), h = dims.value(1).toInt();
        const qsizetype headSize = head.at(0).size() + head.at(1).size() + head.at(2).size() + 3;
        const qsizetype size = headSize + qsizetype(w) * h * 3;
        if (w <= 0 || h <= 0 || all.size() < size)
            break;
        frames << QImage::fromData(all.left(size), "PPM");
        all.remove(0, size);
    }
    return frames;
}

// A patch of the screen over which the count-down shows, above the rectangle's middle (where
// the move block stands while it is set): it reads otherwise while the count-down runs.
class CountDownPatch
{
public:
    CountDownPatch(ProgramOnScreen &screen, const QRect &region)
        : m_screen(screen), m_patch(region.center() + QPoint(-15, -75), QSize(31, 31)), m_unset(screen.pixels(m_patch))
    {
    }
    bool counting()
    {
        const QList<Rgb> now = m_screen.pixels(m_patch);
        if (now.size() != m_unset.size())
            return false;
        for (qsizetype i = 0; i < now.size(); ++i)
            if (!nearRgb(now.at(i), m_unset.at(i), 24))
                return true;
        return false;
    }

private:
    ProgramOnScreen &m_screen;
    QRect m_patch;
    QList<Rgb> m_unset; // as the screen showed it before REC
};

class FennixProRegionTake : public testing::TestWithParam<Form>
{
protected:
    void TearDown() override
    {
        endChildProcess(m_app);
        endChildProcess(m_colours);
        m_input.reset();
    }

    bool startProgram(const PrivateDesktop &desktop, const Form &form)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // No sound server: these takes are about the picture.
        env.insert(QStringLiteral("PULSE_SERVER"), TestEnvironment::home() + QStringLiteral("/no-sound-server"));
        if (form.slowCapture) {
            // The screen's capture begins seconds after ffmpeg is asked for it, as on a machine
            // with every core busy; what else ffmpeg is asked answers at once.
            const QString bin = TestEnvironment::home() + QStringLiteral("/slow-capture");
            const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
            EXPECT_TRUE(TestEnvironment::writeFile(bin + QStringLiteral("/ffmpeg"),
                                                   QStringLiteral("#!/bin/sh\ncase \" $* \" in *\" x11grab \"*) sleep 3 ;; esac\nexec '%1' \"$@\"\n")
                                                       .arg(ffmpeg)
                                                       .toUtf8()));
            QFile::setPermissions(bin + QStringLiteral("/ffmpeg"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            QFile::link(QFileInfo(ffmpeg).absolutePath() + QStringLiteral("/ffprobe"), bin + QStringLiteral("/ffprobe"));
            env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
        }
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(FENNIXPRO_PATH), {});
        return m_app.waitForStarted(60000)
               && TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 60000);
    }

    void key(uint32_t keysym)
    {
        m_input->pressKey(keysym);
        m_input->releaseKey(keysym);
    }
    void stopKey()
    {
        m_input->pressKey(KeyShift);
        m_input->pressKey(KeyControl);
        m_input->pressKey(Key2);
        m_input->releaseKey(Key2);
        m_input->releaseKey(KeyControl);
        m_input->releaseKey(KeyShift);
    }

    // "Record a region…", the one item of the menu of the arrow beside Record; the sound card
    // question that may come first is answered Cancel by Escape. True once the overlay shows
    // (and, cut down to what it draws without a compositor, holds the pointer). Down and Return
    // go only to the menu once it shows: a pointer held without it is the overlay on its way,
    // late on a busy machine, and keys given meanwhile reach the overlay or the main window.
    bool openRegion(ProgramOnScreen &screen, const QPoint &arrow, const Form &form, QString *why)
    {
        const auto overlayShown = [&] { return screen.shows(m_app.processId(), QStringLiteral("Record a region")); };
        const bool shown = TestEnvironment::waitFor(
            [&] {
                if (overlayShown())
                    return true;
                // Once asked for, the overlay comes in its own time (late on a busy machine, and
                // where the arrow was): a click meanwhile would land on its bar.
                const auto overlayComes = [&] {
                    return TestEnvironment::waitFor(
                        [&] { return overlayShown() || screen.named(m_app.processId(), QStringLiteral("Install Virtual Sound Card")) != 0; },
                        60000);
                };
                if (const xcb_window_t box = screen.named(m_app.processId(), QStringLiteral("Install Virtual Sound Card")); box != 0) {
                    if (!m_input->focusWithin(box))
                        return false;
                    key(KeyEscape);
                    TestEnvironment::waitFor([&] { return screen.named(m_app.processId(), QStringLiteral("Install Virtual Sound Card")) == 0; }, 60000);
                    return TestEnvironment::waitFor(overlayShown, 60000);
                }
                // Nothing typed: the overlay may be on its way.
                if (!m_input->pickFirstMenuItem(arrow))
                    return TestEnvironment::waitFor(overlayShown, 2000);
                return overlayComes() && overlayShown();
            },
            120000);
        const bool held = shown && (form.compositor || TestEnvironment::waitFor([&] { return m_input->pointerHeld(); }, 60000));
        if (held)
            return true;
        // What stood in the way: a menu or a grab that never went, or nothing at all.
        savePicture(screen.pixels(QRect(QPoint(0, 0), form.screen)), form.screen,
                    QStringLiteral("region-program-%1-no-region").arg(QLatin1String(form.name)));
        *why = QStringLiteral("overlay shown: %1, a menu: %2, the pointer held: %3, unframed windows: %4")
                   .arg(shown)
                   .arg(ScreenFrames::menuShown(m_input->connection()))
                   .arg(m_input->pointerHeld())
                   .arg(ScreenFrames::unframedShown(m_input->connection()).join(QStringLiteral("; ")));
        return false;
    }

    // Once the overlay has drawn the frame of a rectangle: red dashes along its top.
    static bool frameDrawn(ProgramOnScreen &screen, const QRectF &rect)
    {
        const QRect edge(rect.toAlignedRect().topLeft() + QPoint(20, -4), QSize(int(rect.width()) - 40, 2));
        int red = 0;
        for (const Rgb c : screen.pixels(edge))
            red += (c >> 16 & 0xff) > 0xb0 && (c >> 8 & 0xff) < 0x60 && (c & 0xff) < 0x60;
        return red > edge.width() / 2;
    }

    QProcess m_app;
    QProcess m_colours;
    std::unique_ptr<XFakeInput> m_input;
};

TEST_P(FennixProRegionTake, TheRegionShowsAndRecordsTheScreenFromTheCountDownsEndToTheStop)
{
    const Form form = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    PrivateDesktop desktop(form.compositor, QStringLiteral("%1x%2x24").arg(form.screen.width()).arg(form.screen.height()));
    if (!desktop.ready())
        GTEST_SKIP() << "no private desktop: " << qPrintable(desktop.reason());
    const QByteArray hadDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", desktop.display().toUtf8());
    m_input = std::make_unique<XFakeInput>();
    qputenv("DISPLAY", hadDisplay);
    ASSERT_TRUE(m_input->ok());
    // A window mapped while the manager still takes the screen may never be exposed.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->hasWindowManager(); }, TestEnvironment::WindowWaitMs));

    QProcessEnvironment colourEnv = QProcessEnvironment::systemEnvironment();
    colourEnv.insert(QStringLiteral("DISPLAY"), desktop.display());
    m_colours.setProcessEnvironment(colourEnv);
    m_colours.start(QStringLiteral(KNOWN_COLOURS_WINDOW), {QString::number(form.colours.x()), QString::number(form.colours.y()),
                                                           QString::number(form.colours.width()), QString::number(form.colours.height())});
    QByteArray said;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += m_colours.readAllStandardOutput();
            return said.contains('\n') || m_colours.state() == QProcess::NotRunning;
        },
        60000))
        << m_colours.readAllStandardError().toStdString();
    const QList<QByteArray> shownAt = said.trimmed().split(' ');
    ASSERT_EQ(shownAt.value(0), QByteArray("shown")) << said.toStdString() << m_colours.readAllStandardError().toStdString();
    // Where the window manager keeps it: its square turns in its middle.
    const QRect colours(QPoint(shownAt.value(1).toInt(), shownAt.value(2).toInt()), form.colours.size());
    ASSERT_TRUE(startProgram(desktop, form)) << qPrintable(logText());

    ProgramOnScreen screen(desktop.display());
    QPoint main;
    int columnTop = -1;
    QString why;
    ASSERT_TRUE(screen.showPage(*m_input, RecordTab, main, columnTop, &why)) << why.toStdString();
    const QRect whole(QPoint(0, 0), form.screen);
    // What the user sees as the region is asked for, once it has stopped changing.
    Screen before{{}, form.screen};
    const auto settle = [&] {
        before.pixels.clear();
        return TestEnvironment::waitFor(
            [&] {
                const QList<Rgb> now = screen.pixels(whole);
                const bool settled = !now.isEmpty() && now == before.pixels;
                before.pixels = now;
                return settled;
            },
            30000);
    };
    ASSERT_TRUE(settle());
    savePicture(before.pixels, form.screen, QStringLiteral("region-program-%1-before").arg(QLatin1String(form.name)));
    const QPoint arrow(main.x() + ColumnWidth + 145, columnTop + 27);
    // The main window's title and tool strip change as the region is asked for (the window
    // loses the keys, Record turns busy): they are not looked at.
    const int unchangedFrom = columnTop + 60;
    const auto comparable = [&](const QPoint &p) {
        return p.y() >= unchangedFrom && (p - arrow).manhattanLength() > 60 && before.evenAround(p);
    };
    const QString records = AppPaths::recordFolder();
    const auto folderFiles = [&] { return QDir(records).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };

    if (form.countDownStop) {
        SCOPED_TRACE("a stop during the count-down");
        ASSERT_TRUE(openRegion(screen, arrow, form, &why)) << qPrintable(why + QLatin1Char('\n') + logText());
        const QRectF first = CropGeometry::initialRect(QRectF(whole));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return frameDrawn(screen, first); }, 60000)) << "the overlay drew no frame";
        const QStringList had = folderFiles();
        // REC on the crop bar at the rectangle's top left, then the stop key as the count-down
        // shows.
        CountDownPatch countDown(screen, first.toAlignedRect());
        m_input->restAt(first.topLeft().toPoint() + QPoint(60, 20));
        m_input->click(first.topLeft().toPoint() + QPoint(60, 20));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return countDown.counting(); }, 60000)) << "no count-down";
        stopKey();
        // Said in a box of its own, and nothing is left in the recordings folder.
        xcb_window_t box = 0;
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return (box = screen.named(m_app.processId(), QStringLiteral("Record"))) != 0; }, 60000))
            << "the stop was not said: " << qPrintable(logText());
        EXPECT_TRUE(logText().contains(QStringLiteral("The recording was stopped during the count-down: nothing was recorded."))) << qPrintable(logText());
        EXPECT_FALSE(screen.shows(m_app.processId(), QStringLiteral("Record a region")));
        savePicture(screen.pixels(whole), form.screen, QStringLiteral("region-program-%1-count-down-stopped").arg(QLatin1String(form.name)));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->focusWithin(box); }, 60000));
        key(KeyReturn);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !screen.shows(m_app.processId(), QStringLiteral("Record")); }, 60000));
        EXPECT_EQ(folderFiles(), had);
        // The box's place is drawn again in the window's own time: until then it holds the
        // window's bare background, as still as a drawn screen on a busy machine. The page looks
        // as it did before the overlay first came once it is drawn (the other window's square
        // turns, and is left out).
        const auto drawnAsBefore = [&] {
            const Screen now{screen.pixels(whole), form.screen};
            if (now.pixels.size() != before.pixels.size())
                return false;
            for (int y = 7; y < form.screen.height() - 7; y += 29)
                for (int x = 7; x < form.screen.width() - 7; x += 29) {
                    const QPoint p(x, y);
                    if (comparable(p) && (p - colours.center()).manhattanLength() >= 120 && !nearRgb(now.at(p), before.at(p), 10))
                        return false;
                }
            return true;
        };
        if (!TestEnvironment::waitFor(drawnAsBefore, 60000))
            savePicture(screen.pixels(whole), form.screen, QStringLiteral("region-program-%1-not-drawn-again").arg(QLatin1String(form.name)));
        ASSERT_TRUE(drawnAsBefore()) << "the page was not drawn again as it was once the box went";
        // The pointer has been over the main window since: what it shows now is the screen.
        ASSERT_TRUE(settle());
    }

    ASSERT_TRUE(openRegion(screen, arrow, form, &why)) << qPrintable(why + QLatin1Char('\n') + logText());
    // The overlay over the screen as it was: without a compositor it shows only what it draws
    // (the first rectangle's frame, its bar and its move block) and the screen through the rest;
    // a compositor shows it see-through, the screen dimmed around the rectangle.
    {
        SCOPED_TRACE("the overlay");
        const QRectF first = CropGeometry::initialRect(QRectF(whole));
        const bool drawn = TestEnvironment::waitFor([&] { return frameDrawn(screen, first); }, 60000);
        if (!drawn)
            savePicture(screen.pixels(whole), form.screen, QStringLiteral("region-program-%1-no-frame").arg(QLatin1String(form.name)));
        ASSERT_TRUE(drawn) << "the overlay drew no frame: " << qPrintable(logText().right(3000));
        // Drawn whole: its bar and move block are painted with the frame, in one go.
        const QList<Rgb> shown = screen.pixels(whole);
        savePicture(shown, form.screen, QStringLiteral("region-program-%1-overlay").arg(QLatin1String(form.name)));
        const Screen overlay{shown, form.screen};
        const QRect painted = first.adjusted(-14, -14, 14, 14).toAlignedRect();
        const QRect inside = first.adjusted(14, 54, -14, -14).toAlignedRect();
        // The other window's square turns: it is left out.
        const QPoint squareAt = colours.center();
        QRectF block(QPointF(), QSizeF(80, 80));
        block.moveCenter(first.center());
        int looked = 0;
        QStringList wrong;
        for (int y = 7; y < form.screen.height() - 7; y += 29)
            for (int x = 7; x < form.screen.width() - 7; x += 29) {
                const QPoint p(x, y);
                const bool within = inside.contains(p) && !block.contains(p);
                if (!comparable(p) || (painted.contains(p) && !within) || (p - squareAt).manhattanLength() < 120)
                    continue;
                ++looked;
                const Rgb was = before.at(p);
                Rgb expected = was;
                if (form.compositor && !within)
                    expected = rgb((was >> 16 & 0xff) * 175 / 255, (was >> 8 & 0xff) * 175 / 255, (was & 0xff) * 175 / 255);
                if (!nearRgb(overlay.at(p), expected, 10) && wrong.size() < 10)
                    wrong << QStringLiteral("(%1,%2) %3 for %4").arg(x).arg(y).arg(overlay.at(p), 6, 16, QLatin1Char('0')).arg(expected, 6, 16, QLatin1Char('0'));
            }
        EXPECT_GT(looked, 100);
        EXPECT_TRUE(wrong.isEmpty()) << "the overlay does not show the screen: " << wrong.join(QStringLiteral("; ")).toStdString();
    }

    // The region, dragged out as a user draws it, the hand following what the screen shows: the
    // pointer goes on once the rectangle drawn so far shows (nudged where the window manager
    // took the first moves while it gave the overlay the keys).
    const QRect region = CropGeometry::drawn(form.from, form.to, QRectF(whole)).toAlignedRect();
    m_input->press(1, form.from);
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = form.from + (form.to - form.from) * step / 5;
        int nudge = 0;
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                m_input->move(at + QPoint(0, nudge++ % 2));
                return frameDrawn(screen, CropGeometry::drawn(form.from, at, QRectF(whole)));
            },
            60000))
            << "the drag did not draw the rectangle";
    }
    m_input->move(form.to);
    m_input->release(1);
    const QStringList had = folderFiles();
    // The overlay has drawn the region and the windows under what it drew on the way have drawn
    // themselves again: the screen there holds still (but for the other window's square).
    const QRect around = region.adjusted(-50, -50, 50, 50).intersected(whole);
    const QRect squareArea(colours.center() - QPoint(45, 45), QSize(91, 91));
    QList<Rgb> last;
    int sameReadings = 0;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            if (!frameDrawn(screen, QRectF(region)))
                return false;
            QList<Rgb> now = screen.pixels(around);
            for (qsizetype i = 0; i < now.size(); ++i)
                if (squareArea.contains(around.topLeft() + QPoint(int(i % around.width()), int(i / around.width()))))
                    now[i] = 0;
            sameReadings = !now.isEmpty() && now == last ? sameReadings + 1 : 0;
            last = now;
            return sameReadings >= 5;
        },
        60000))
        << "the overlay never showed the region still";
    // REC, as a hand comes to it and clicks; once the count-down shows, the pointer rests off
    // the region (moved on at once, the toolkit may take the press for one where the pointer was).
    CountDownPatch countDown(screen, region);
    m_input->restAt(region.topLeft() + QPoint(60, 20));
    m_input->click(region.topLeft() + QPoint(60, 20));
    // The count-down over the region, then the region clear: the take begins.
    if (!TestEnvironment::waitFor([&] { return countDown.counting(); }, 60000)) {
        savePicture(screen.pixels(whole), form.screen, QStringLiteral("region-program-%1-no-count-down").arg(QLatin1String(form.name)));
        FAIL() << "no count-down";
    }
    m_input->move(form.away);
    savePicture(screen.pixels(whole), form.screen, QStringLiteral("region-program-%1-counting-down").arg(QLatin1String(form.name)));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !countDown.counting(); }, 60000)) << "the count-down never ended";
    const qint64 countedDown = QDateTime::currentMSecsSinceEpoch();

    // The capture bar's clock; the take is stopped once it has shown five seconds go by.
    const QRect bar = CropGeometry::captureBarRect(QRectF(region), QSizeF(350, 40), QRectF(whole)).toAlignedRect();
    const QRect clock(bar.left() + 240, bar.top() + 8, 105, 24);
    QList<QList<Rgb>> readings;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const QList<Rgb> now = screen.pixels(clock);
            if (!now.isEmpty() && (readings.isEmpty() || readings.last() != now))
                readings << now;
            return readings.size() >= 6;
        },
        60000))
        << "the clock did not count";
    savePicture(screen.pixels(whole), form.screen, QStringLiteral("region-program-%1-recording").arg(QLatin1String(form.name)));
    if (form.stopKey)
        stopKey();
    else
        m_input->click(bar.topLeft() + QPoint(40, bar.height() / 2));
    const qint64 stopped = QDateTime::currentMSecsSinceEpoch();

    // The take under its date-time name in the recordings folder.
    QString take;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            for (const QString &name : QDir(records).entryList({QStringLiteral("*.mp4")}, QDir::Files))
                if (!had.contains(name))
                    take = records + u'/' + name;
            return !take.isEmpty() && !screen.shows(m_app.processId(), QStringLiteral("Record a region"));
        },
        120000))
        << "the take was not kept: " << qPrintable(logText());
    const MediaProbe probe = MediaProbe::of(take);
    ASSERT_TRUE(probe.ok) << take.toStdString();
    EXPECT_EQ(QSize(probe.width, probe.height), CropGeometry::pixelSize(QSizeF(region.size()), 1.0));
    // From the count-down's end to the stop, as the user saw them (both a little later than
    // the program did), whatever the capture's start cost.
    const double seen = double(stopped - countedDown) / 1000.0;
    std::printf("%s: %.2f s from the count-down's end to the stop, the take %.2f s\n", form.name, seen, probe.videoSeconds);
    EXPECT_GE(probe.videoSeconds, seen - 0.4) << "the take lost its first moments";
    EXPECT_LE(probe.videoSeconds, seen + 2.5);

    // Every frame, from the first, holds what was under the region (the other window's square
    // turning as it does).
    const int scaleDown = region.width() > 1000 ? 2 : 1;
    const QList<QImage> frames = framesOf(take, scaleDown);
    ASSERT_GE(frames.size(), 5) << take.toStdString();
    // The other window's square, where the user sees it in the region.
    const QPoint square = colours.center();
    const bool squareShown = region.contains(square)
                             && (nearRgb(before.at(square), rgb(0xdc, 0, 0), 8) || nearRgb(before.at(square), rgb(0xe6, 0xe6, 0), 8));
    QList<QPoint> points;
    for (int y = region.top() + 8; y < region.bottom() - 8; y += 23)
        for (int x = region.left() + 8; x < region.right() - 8; x += 23)
            if (const QPoint p(x, y); comparable(p) && (p - square).manhattanLength() > 120 && (p - form.away).manhattanLength() > 40)
                points << p;
    EXPECT_GT(points.size(), 40);
    int red = 0, yellow = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QImage &frame = frames.at(i);
        const auto in = [&](const QPoint &p) {
            const QPoint f = (p - region.topLeft()) / scaleDown;
            return frame.valid(f) ? Rgb(frame.pixel(f) & 0xffffff) : Rgb(0);
        };
        QStringList wrong;
        for (const QPoint &p : std::as_const(points))
            if (!nearRgb(in(p), before.at(p), 40) && wrong.size() < 8)
                wrong << QStringLiteral("(%1,%2) %3 for %4").arg(p.x()).arg(p.y()).arg(in(p), 6, 16, QLatin1Char('0')).arg(before.at(p), 6, 16, QLatin1Char('0'));
        EXPECT_TRUE(wrong.isEmpty()) << "frame " << i << " of " << frames.size() << ": " << wrong.join(QStringLiteral("; ")).toStdString();
        if (squareShown) {
            red += nearRgb(in(square), rgb(0xdc, 0, 0), 45);
            yellow += nearRgb(in(square), rgb(0xe6, 0xe6, 0), 45);
        }
    }
    if (squareShown) {
        EXPECT_GT(red, 0) << "the square never showed red: the frames are not live";
        EXPECT_GT(yellow, 0) << "the square never showed yellow: the frames are not live";
    }
    // The take's length as the program had its count-down's end and its stop.
    const QString log = logText();
    const qint64 loggedEnd = loggedAt(log, QStringLiteral("region take: counted down")), loggedStop = loggedAt(log, QStringLiteral("region take: stopped"));
    ASSERT_GE(loggedEnd, 0) << qPrintable(log);
    ASSERT_GE(loggedStop, loggedEnd) << qPrintable(log);
    EXPECT_NEAR(probe.videoSeconds, double(loggedStop - loggedEnd) / 1000.0, 0.35);
}

void PrintTo(const Form &form, std::ostream *os) { *os << form.name; }

INSTANTIATE_TEST_SUITE_P(Desktops, FennixProRegionTake, testing::ValuesIn(Forms),
                         [](const testing::TestParamInfo<Form> &info) { return std::string(info.param.name); });

} // namespace
