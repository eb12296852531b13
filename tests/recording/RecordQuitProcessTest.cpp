// The FennixPro program itself on a private X server with a window manager (and a private
// sound server where one starts), asked to quit by a signal as a session's end, a terminal's
// Ctrl+C or a logout asks it: it ends in order with success and leaves nothing of its own
// running, the recorder and the phone bridge it started included; nothing waits for an answer,
// and what was recorded is kept under its date-time name, listed for the next start and said in
// the log.
#include "platform/AppPaths.h"
#include "platform/ProcessTree.h"
#include "platform/PropertyList.h"
#include "recording/EndChildProcess.h"
#include "recording/MediaProbe.h"
#include "recording/PrivateSoundServer.h"
#include "recording/PrivateXServer.h"
#include "recording/ProgramOnScreen.h"
#include "recording/RecordListStore.h"
#include "recording/RecorderTake.h"
#include "recording/RecordingFiles.h"
#include "downloads/DownloadedItem.h"
#include "support/HangingConverter.h"
#include "support/SettingsLeftWhole.h"
#include "support/TestEnvironment.h"
#include "support/WindowManagerClose.h"
#include "support/XFakeInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

QString logPath() { return AppPaths::logFolder() + QStringLiteral("/FennixPro.log"); }

// The program's log line for a take still being finished when the quit could wait no longer.
const QString LeftForTheNextStart = QStringLiteral("recording left for the next start: ");

QString logText()
{
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Empty once the process is gone, or only waits to be reaped (a zombie has no command line).
QString commandOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().replace('\0', ' ')).trimmed() : QString();
}

// The strip at the main window's foot, right of the page column: the scheduler's button at its
// left and, right of it, the action after all tasks while one is armed, in the tab's green.
constexpr int InfoHeight = 30, SchedulerButtonX = 12, SchedulerButtonSize = 28, ArmedX = 44, ArmedWidth = 160;
// The scheduler's pop-over: a head, its four actions (Do nothing, Shutdown, Sleep, Quit) and
// the options window's button under them.
constexpr int PopoverWidth = 220, PopoverHead = 30, PopoverItem = 34, OptionsButtonTop = PopoverHead + 4 * PopoverItem + 8;

class FennixProRecordingQuit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "no openbox on PATH";
        if (!m_x.isRunning())
            GTEST_SKIP() << m_x.reason().toStdString();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), m_x.display());
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A sound server of the test's own, or none: the recording then goes on without sound.
        m_env.insert(QStringLiteral("PULSE_SERVER"), m_sound.isRunning() ? m_sound.serverString()
                                                                         : TestEnvironment::home() + QStringLiteral("/no-sound-server"));
        m_wm.setProcessEnvironment(m_env);
        m_wm.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(m_wm.waitForStarted(60000));
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x.display().toUtf8());
        m_input = std::make_unique<XFakeInput>();
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(m_input->ok());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->hasWindowManager(); }, TestEnvironment::WindowWaitMs));
    }
    void TearDown() override
    {
        endChildProcess(m_app);
        m_input.reset();
        endChildProcess(m_wm);
    }

    // Starts the program; true once it has finished launching.
    bool start(int autoSeconds, const QProcessEnvironment &more = {})
    {
        QFile::remove(logPath());
        QProcessEnvironment env = m_env;
        for (const QString &name : more.keys())
            env.insert(name, more.value(name));
        // The recorder takes at once (and stops after this long), or waits for its REC button.
        env.insert(QStringLiteral("CAPVANE_AUTO_SECONDS"), QString::number(autoSeconds));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(FENNIXPRO_PATH), {});
        return m_app.waitForStarted(60000)
               && TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 60000);
    }

    // An adb that notes what it is asked, first on the program's PATH, on a port a listener of
    // the test's holds (a server ran before the program) or on a free one. As adb does, its
    // `nodaemon server` is a server in the foreground that listens on that port, and its look
    // for phones with nothing listening there starts a server of its own, in a session of its
    // own, that its kill-server does not reach (it is not listening yet). Each server's pid is
    // a line of serversPath().
    QProcessEnvironment fakeAdb(bool serverRunning)
    {
        const QString bin = TestEnvironment::home() + QStringLiteral("/adb-bin");
        QFile::remove(adbAskedPath());
        EXPECT_TRUE(QDir().mkpath(bin));
        QFile adb(bin + QStringLiteral("/adb"));
        EXPECT_TRUE(adb.open(QIODevice::WriteOnly));
        adb.write("#!/bin/sh\n"
                  "echo \"$*\" >> \"$ADB_ASKED\"\n"
                  "listens() { python3 -c 'import socket, sys; sys.exit(socket.socket().connect_ex((\"127.0.0.1\", "
                  "int(sys.argv[1]))))' \"$ANDROID_ADB_SERVER_PORT\"; }\n"
                  "case \"$1\" in\n"
                  "nodaemon)\n"
                  "  echo $$ >> \"$ADB_SERVERS\"\n"
                  "  exec python3 -c 'import socket, sys\n"
                  "s = socket.socket()\n"
                  "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                  "s.bind((\"127.0.0.1\", int(sys.argv[1])))\n"
                  "s.listen(8)\n"
                  "while True: s.accept()[0].close()' \"$ANDROID_ADB_SERVER_PORT\" ;;\n"
                  "track-devices)\n"
                  "  if ! listens; then\n"
                  "    setsid sh -c 'echo $$ >> \"$ADB_SERVERS\" && exec sleep 3600' </dev/null >/dev/null 2>&1 &\n"
                  "  fi\n"
                  "  printf 0000; while kill -0 \"$PPID\" 2>/dev/null; do sleep 1; done ;;\n"
                  "devices) printf 'List of devices attached\\n\\n' ;;\n"
                  "start-server|kill-server) ;;\n"
                  "*) echo 'adb: no devices/emulators found' >&2; exit 1 ;;\n"
                  "esac\n");
        adb.close();
        EXPECT_TRUE(adb.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        m_adbServer.close();
        EXPECT_TRUE(m_adbServer.listen(QHostAddress::LocalHost));
        const quint16 port = m_adbServer.serverPort();
        if (!serverRunning)
            m_adbServer.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin + u':' + m_env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ADB_ASKED"), adbAskedPath());
        env.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(port));
        QFile::remove(serversPath());
        env.insert(QStringLiteral("ADB_SERVERS"), serversPath());
        return env;
    }
    static QString serversPath() { return TestEnvironment::home() + QStringLiteral("/adb-servers"); }
    // The servers the fake adb started, by their pids (whole lines only).
    static QList<qint64> adbServers()
    {
        QFile f(serversPath());
        QList<qint64> pids;
        if (!f.open(QIODevice::ReadOnly))
            return pids;
        const QByteArray text = f.readAll();
        for (const QByteArray &line : text.left(text.lastIndexOf('\n') + 1).split('\n'))
            if (line.trimmed().toLongLong() > 0)
                pids << line.trimmed().toLongLong();
        return pids;
    }
    static QString adbAskedPath() { return TestEnvironment::home() + QStringLiteral("/adb-asked"); }
    static QString adbAsked()
    {
        QFile f(adbAskedPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The Record page through its tab, as a user's hand clicks it. Gives the main window's
    // origin and its page column's top; false when never.
    bool openRecordPage(ProgramOnScreen &screen, QPoint &origin, int &columnTop)
    {
        QString why;
        if (screen.showPage(*m_input, RecordTab, origin, columnTop, &why))
            return true;
        ADD_FAILURE() << why.toStdString();
        return false;
    }

    // The Record page, then its Record button: it is clicked once the screen shows it, and once
    // only: the window goes down once the recorder starts, and a second click would land on
    // whatever is under it. True once the recorder is being started.
    bool startRecorder()
    {
        ProgramOnScreen screen(m_x.display());
        QPoint origin;
        int columnTop = -1;
        if (!openRecordPage(screen, origin, columnTop))
            return false;
        // The Record button: the green label at the left of the page's tool strip.
        QRect button;
        const QRect strip(origin.x() + ColumnWidth, columnTop, 16 + 110, 56);
        if (!TestEnvironment::waitFor([&] { return !(button = screen.pixelsOf(strip, RecordGreen)).isEmpty(); }, 60000)) {
            ADD_FAILURE() << "the Record page never showed its Record button";
            return false;
        }
        m_input->click(button.center());
        if (!TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("录屏服务器启动成功")); }, 120000)) {
            ADD_FAILURE() << "the recorder was never started: " << qPrintable(logText());
            return false;
        }
        return true;
    }

    // The program started with no adb server running, its recorder started and either taking
    // the screen with frames written or open and waiting for its REC button; then the signal.
    // The program must end by itself in order (a box waiting for an answer would hold it),
    // with success, and leave nothing of its own running. Gives the recordings folder's new
    // files.
    QStringList quitBySignal(int signo, const char *signalName, bool recording)
    {
        const QString folder = AppPaths::recordFolder();
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        const auto added = [&] {
            QStringList names;
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (!before.contains(name))
                    names << name;
            return names;
        };
        // The recorder takes at once (and stops only after ten minutes), or waits for REC.
        if (!start(recording ? 600 : 0, fakeAdb(false))) {
            ADD_FAILURE() << "the program did not start: " << qPrintable(logText());
            return {};
        }
        if (!startRecorder())
            return {};
        const bool ready =
            recording ? TestEnvironment::waitFor(
                [&] {
                    // Frames written: the take's file has grown past its container's header.
                    if (!logText().contains(QStringLiteral("screenRecordIsStartNeedUpdateButtonState")))
                        return false;
                    for (const QString &name : added())
                        if (QFileInfo(QDir(folder).filePath(name)).size() > 0)
                            return true;
                    return false;
                },
                120000)
                      : TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("setClientLive Enter")); }, 120000);
        if (!ready) {
            ADD_FAILURE() << "the recorder never " << (recording ? "wrote frames" : "answered") << ": " << qPrintable(logText());
            return {};
        }
        // The look for phones runs too, with the adb server it started.
        if (!TestEnvironment::waitFor([] { return adbAsked().contains(QLatin1String("track-devices")); }, 60000)) {
            ADD_FAILURE() << "no look for phones: " << qPrintable(adbAsked());
            return {};
        }
        QList<qint64> children = ProcessTree::members(m_app.processId());
        if (!children.isEmpty())
            children.removeFirst();
        QStringList commands;
        for (qint64 pid : std::as_const(children))
            commands << commandOf(pid);
        EXPECT_TRUE(commands.join(u'\n').contains(QLatin1String("Capvane"))) << qPrintable(commands.join(u'\n'));

        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(m_app.processId()), signo);
        if (!m_app.waitForFinished(180000)) {
            ADD_FAILURE() << "the program did not end: " << qPrintable(logText());
            return {};
        }
        // It waits a few seconds at most for the take, then leaves it for the next start.
        std::printf("%s: the program ended %lld ms after the signal\n", signalName, qlonglong(ending.elapsed()));
        EXPECT_LT(ending.elapsed(), 12000 * TestEnvironment::Slowdown);
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0);
        for (qsizetype i = 0; i < children.size(); ++i)
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return commandOf(children.at(i)).isEmpty(); }, 30000))
                << "left running: " << qPrintable(commands.at(i));
        // The phone bridge's server the program started went with it.
        EXPECT_TRUE(adbAsked().contains(QLatin1String("kill-server"))) << qPrintable(adbAsked());
        const QString log = logText();
        EXPECT_TRUE(log.contains(QStringLiteral("%1 received: quitting in order").arg(QLatin1String(signalName)))) << qPrintable(log);
        // Nothing went wrong to say at the quit, but a take left for the next start.
        if (!log.contains(LeftForTheNextStart)) {
            EXPECT_FALSE(log.contains(QStringLiteral("said at the quit"))) << qPrintable(log);
        }
        return added();
    }

    // The main window once it is placed and painted (its page column drawn); empty when never.
    QRect mainWindow(ProgramOnScreen &screen)
    {
        QRect found;
        const bool painted = TestEnvironment::waitFor(
            [&] {
                found = QRect();
                for (const ProgramOnScreen::Window &w : screen.windowsOf(m_app.processId()))
                    if (w.rect.width() >= 900)
                        found = w.rect;
                if (found.isEmpty())
                    return false;
                for (const Rgb c : screen.pixels(QRect(found.topLeft() + QPoint(2, 0), QSize(1, 200))))
                    if (c == ColumnLine || c == Column)
                        return true;
                return false;
            },
            60000);
        return painted ? found : QRect();
    }
    // Where the armed action shows in the main window's foot.
    static QRect armedLabel(const QRect &main)
    {
        return QRect(main.x() + ColumnWidth + ArmedX, main.y() + main.height() - InfoHeight, ArmedWidth, InfoHeight);
    }
    // The windows of the program other than those in known, once one shows.
    QList<ProgramOnScreen::Window> newWindows(ProgramOnScreen &screen, const QList<xcb_window_t> &known, int ms = 5000)
    {
        QList<ProgramOnScreen::Window> fresh;
        TestEnvironment::waitFor(
            [&] {
                fresh.clear();
                for (const ProgramOnScreen::Window &w : screen.windowsOf(m_app.processId()))
                    if (!known.contains(w.id))
                        fresh << w;
                return !fresh.isEmpty();
            },
            ms);
        return fresh;
    }
    QList<xcb_window_t> windowIds(ProgramOnScreen &screen)
    {
        QList<xcb_window_t> ids;
        for (const ProgramOnScreen::Window &w : screen.windowsOf(m_app.processId()))
            ids << w.id;
        return ids;
    }
    static bool isPopover(const ProgramOnScreen::Window &w)
    {
        return w.rect.width() >= PopoverWidth && w.rect.width() <= PopoverWidth + 40 && w.rect.height() < 400;
    }
    // The scheduler's pop-over's view, opened by its button as a user clicks it (again while it does
    // not show); empty when it never shows.
    QRect openScheduler(ProgramOnScreen &screen, const QRect &main)
    {
        const QPoint button(main.x() + ColumnWidth + SchedulerButtonX + SchedulerButtonSize / 2,
                            main.y() + main.height() - InfoHeight + 1 + SchedulerButtonSize / 2);
        QRect popover;
        const auto found = [&](const QList<ProgramOnScreen::Window> &windows) {
            for (const ProgramOnScreen::Window &w : windows)
                if (isPopover(w)) {
                    // Its view stands in a margin of the same width all round.
                    const int margin = (w.rect.width() - PopoverWidth) / 2;
                    popover = w.rect.adjusted(margin, margin, -margin, -margin);
                }
            return !popover.isEmpty();
        };
        TestEnvironment::waitFor(
            [&] {
                // A pop-over that came late to an earlier click is taken as it is: another click
                // on its button would close it again.
                if (found(screen.windowsOf(m_app.processId())))
                    return true;
                const QList<xcb_window_t> known = windowIds(screen);
                m_input->click(button);
                return found(newWindows(screen, known));
            },
            60000);
        return popover;
    }
    // An action of the pop-over chosen (1 Do nothing … 4 Quit); true once the pop-over went.
    bool chooseAfterTasks(ProgramOnScreen &screen, const QRect &main, int tag)
    {
        const QRect popover = openScheduler(screen, main);
        if (popover.isEmpty())
            return false;
        m_input->click(popover.topLeft() + QPoint(PopoverWidth / 2, PopoverHead + (tag - 1) * PopoverItem + PopoverItem / 2));
        return TestEnvironment::waitFor(
            [&] {
                for (const ProgramOnScreen::Window &w : screen.windowsOf(m_app.processId()))
                    if (isPopover(w))
                        return false;
                return true;
            },
            30000);
    }

    QProcessEnvironment m_env;
    QTcpServer m_adbServer;
    PrivateXServer m_x{QStringLiteral("1024x768x24")};
    PrivateSoundServer m_sound;
    QProcess m_wm;
    QProcess m_app;
    std::unique_ptr<XFakeInput> m_input;
};

struct SignalCase
{
    int signo;
    const char *name;
};
const SignalCase Signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

const QRegularExpression DateTimeName(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d(\\(\\d+\\))?\\.mp4$"));

// A signal while the screen is being recorded: the take is stopped and kept whole under its
// date-time name, with its frames (and its sound where a sound server runs), the log says so,
// and the list the next start reads holds it. On a machine too busy to finish the file within
// the few seconds a quit waits, the take is kept under its hidden name, the user is told so and
// the next start makes it a recording and lists it.
TEST_F(FennixProRecordingQuit, ASignalDuringARecordingKeepsItSavedAndListed)
{
    const RecordListStore store(AppPaths::productSupport() + QStringLiteral("/") + QLatin1String(RecordListStore::FileName));
    const auto listed = [&](const QString &path) {
        for (const auto &item : store.load().items)
            if (item && item->filePath() == path)
                return true;
        return false;
    };
    for (const SignalCase &c : Signals) {
        SCOPED_TRACE(c.name);
        const QStringList added = quitBySignal(c.signo, c.name, true);
        if (HasFailure())
            return;
        const QString log = logText();
        QString path;
        if (log.contains(LeftForTheNextStart)) {
            std::printf("%s: the take was left for the next start\n", c.name);
            // Nothing under a date-time name yet: the next start finishes the take and lists it.
            for (const QString &name : added)
                EXPECT_FALSE(DateTimeName.match(name).hasMatch()) << qPrintable(name);
            const QStringList listedBefore = [&] {
                QStringList paths;
                for (const auto &item : store.load().items)
                    if (item)
                        paths << item->filePath();
                return paths;
            }();
            ASSERT_TRUE(start(0, fakeAdb(false))) << qPrintable(logText());
            // The Record page looks for takes not finished as it opens.
            ProgramOnScreen screen(m_x.display());
            QPoint origin;
            int columnTop = -1;
            ASSERT_TRUE(openRecordPage(screen, origin, columnTop));
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    for (const auto &item : store.load().items)
                        if (item && !listedBefore.contains(item->filePath()))
                            path = item->filePath();
                    return !path.isEmpty();
                },
                120000))
                << "the take was not listed at the next start: " << qPrintable(logText());
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(AppPaths::recordFolder() + QStringLiteral("/x")).absolutePath());
            ::kill(pid_t(m_app.processId()), SIGTERM);
            ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());
            // Nothing hidden is left of it.
            for (const QString &name : QDir(AppPaths::recordFolder()).entryList(QDir::Files | QDir::Hidden))
                EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << qPrintable(name);
        } else {
            // One recording, and nothing of the recorder's own beside it.
            ASSERT_EQ(added.size(), 1) << qPrintable(added.join(u'\n'));
            path = QDir(AppPaths::recordFolder()).filePath(added.first());
            EXPECT_TRUE(DateTimeName.match(added.first()).hasMatch()) << qPrintable(added.first());
            EXPECT_TRUE(log.contains(QStringLiteral("recording saved at the quit and listed: ") + path)) << qPrintable(log);
        }
        const MediaProbe probe = MediaProbe::of(path);
        ASSERT_TRUE(probe.ok) << qPrintable(path);
        EXPECT_TRUE(probe.hasVideo);
        EXPECT_GT(probe.videoSeconds, 0.0) << qPrintable(path);
        EXPECT_EQ(probe.hasAudio, m_sound.isRunning());
        EXPECT_TRUE(listed(path)) << qPrintable(path);
    }
}

// A signal while the recorder is open and waits for REC: the program ends in order all the
// same, and no recording is made up.
TEST_F(FennixProRecordingQuit, ASignalWithTheRecorderOpenEndsTheProgramAndMakesNoRecording)
{
    for (const SignalCase &c : Signals) {
        SCOPED_TRACE(c.name);
        const QStringList added = quitBySignal(c.signo, c.name, false);
        if (HasFailure())
            return;
        EXPECT_EQ(added, QStringList());
    }
}

// The phone bridge: an adb server the program started for its look for phones ends with the
// program, whether it quits in order or is killed outright; one that was running before it
// stays, and no other is started.
TEST_F(FennixProRecordingQuit, TheAdbServerTheProgramStartedEndsWithIt)
{
    const struct
    {
        const char *name;
        bool running;
        int signo;
        // The signal comes as the window is loaded, while the look for phones is on its way
        // to start (on another thread): it must start nothing that outlives the program.
        bool asTheLookStarts;
    } cases[] = {{"no server ran before, a quit in order", false, SIGTERM, false},
                 {"a server ran before, a quit in order", true, SIGTERM, false},
                 {"no server ran before, the program killed", false, SIGKILL, false},
                 {"a server ran before, the program killed", true, SIGKILL, false},
                 {"no server ran before, a quit as the look starts", false, SIGTERM, true},
                 {"no server ran before, an interrupt as the look starts", false, SIGINT, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start(0, fakeAdb(c.running))) << qPrintable(logText());
        if (!c.asTheLookStarts) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return adbAsked().contains(QLatin1String("track-devices")); }, 60000));
        }
        if (!c.running && !c.asTheLookStarts) {
            ASSERT_TRUE(TestEnvironment::waitFor([] { return !adbServers().isEmpty(); }, 60000)) << "no server started";
        }
        ::kill(pid_t(m_app.processId()), c.signo);
        ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());
        if (c.asTheLookStarts) {
            EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(m_app.exitCode(), 0);
        } else if (c.signo == SIGTERM) {
            EXPECT_EQ(m_app.exitCode(), 0);
            EXPECT_EQ(adbAsked().contains(QLatin1String("kill-server")), !c.running) << qPrintable(adbAsked());
        }
        const QList<qint64> servers = adbServers();
        if (c.running) {
            EXPECT_TRUE(servers.isEmpty()) << "a server started beside the one that ran";
        }
        for (const qint64 server : servers) {
            const bool gone = TestEnvironment::waitFor([server] { return commandOf(server).isEmpty(); }, 30000);
            EXPECT_TRUE(gone) << "the server the program started outlived it: " << qPrintable(commandOf(server));
            if (!gone)
                ::kill(pid_t(server), SIGKILL);
        }
    }
}

// A quit while a window or sheet of the program is up: one of the scheduler's windows (its
// options window, or the question its close asks, "Do you want to exit?"), Preferences, About,
// the Convert page's import sheet while the converter reads (a converter that never answers),
// the region recorder's overlay, the feedback window with a message being written, the box in
// which the Convert page's Load panel refuses a file that is not a film, or the converter's
// Output Format sheet over an imported film. A signal, or Ctrl+Q typed into that window: the
// program ends in order within seconds, with success, nothing is answered for the user and no
// process it started is left.
TEST_F(FennixProRecordingQuit, AQuitWithAWindowUpEndsTheProgramWithinSeconds)
{
    enum class Up {
        SchedulerOptions,
        SchedulerQuestion,
        Preferences,
        About,
        ImportSheet,
        LoadRefusal,
        OutputFormat,
        RegionOverlay,
        Feedback
    };
    const SignalCase ControlQ{0, "Ctrl+Q"};
    const struct
    {
        Up up;
        SignalCase quit;
        const char *with;
    } cases[] = {{Up::SchedulerOptions, Signals[0], "the scheduler's options window"},
                 {Up::SchedulerQuestion, Signals[0], "the scheduler's question"},
                 {Up::SchedulerOptions, Signals[1], "the scheduler's options window"},
                 {Up::SchedulerQuestion, Signals[2], "the scheduler's question"},
                 {Up::Preferences, Signals[2], "Preferences"},
                 {Up::Preferences, Signals[0], "Preferences"},
                 {Up::Preferences, ControlQ, "Preferences"},
                 {Up::SchedulerOptions, ControlQ, "the scheduler's options window"},
                 {Up::SchedulerQuestion, ControlQ, "the scheduler's question"},
                 {Up::About, Signals[0], "About"},
                 {Up::ImportSheet, ControlQ, "the import sheet"},
                 {Up::RegionOverlay, Signals[1], "the region recorder's overlay"},
                 {Up::About, ControlQ, "About"},
                 {Up::Feedback, ControlQ, "the feedback window"},
                 {Up::Feedback, Signals[0], "the feedback window"},
                 {Up::LoadRefusal, ControlQ, "the Load panel's refusal box"},
                 {Up::LoadRefusal, Signals[0], "the Load panel's refusal box"},
                 {Up::OutputFormat, ControlQ, "the Output Format sheet"},
                 {Up::OutputFormat, Signals[1], "the Output Format sheet"}};
    // A converter that never answers: the import sheet stays up.
    HangingConverter converter(QFileInfo(QStringLiteral(FENNIXPRO_PATH)).absolutePath() + QStringLiteral("/SwiftcarryCmd"));
    ASSERT_TRUE(converter.ok());
    const QString clip = TestEnvironment::home() + QStringLiteral("/to import.mp4");
    {
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\0'));
    }
    // Not a film: the Load panel refuses it in a box over itself.
    const QString notes = TestEnvironment::home() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(TestEnvironment::writeFile(notes, "a shopping list\n"));
    const QString film = TestEnvironment::home() + QStringLiteral("/harbour.mp4");
    const QByteArray filmBytes = TestEnvironment::noisyVideoClip();
    ASSERT_TRUE(!filmBytes.isEmpty() && TestEnvironment::writeFile(film, filmBytes)) << "no ffmpeg to make the film";
    const auto key = [&](uint32_t keysym) {
        m_input->pressKey(keysym);
        m_input->releaseKey(keysym);
    };
    constexpr uint32_t KeyEscape = 0xff1b, KeyControl = 0xffe3, KeyComma = 0x2c;
    for (const auto &c : cases) {
        const std::string name = std::string(c.quit.name) + " with " + c.with + " up";
        SCOPED_TRACE(name);
        ASSERT_TRUE(converter.setHanging(true));
        QProcessEnvironment more = fakeAdb(false);
        more.insert(QStringLiteral("FENNIX_SWIFTCARRY"), converter.path());
        ASSERT_TRUE(start(0, more)) << qPrintable(logText());
        ProgramOnScreen screen(m_x.display());
        const QRect main = mainWindow(screen);
        ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
        // The page column's top, under the menu bar and the title strip; the pages' tool strips
        // run beside it.
        int columnTop = -1;
        const QList<Rgb> column = screen.pixels(QRect(main.topLeft() + QPoint(2, 0), QSize(1, 200)));
        for (int y = 0; y < column.size() && columnTop < 0; ++y)
            if (column[y] == ColumnLine || column[y] == Column)
                columnTop = main.y() + y;
        ASSERT_GE(columnTop, 0);
        // A window of the program's own named so ("… — Fennix Pro"), once it shows; a click or
        // key the program took before it was ready is made again.
        const auto opens = [&](const QString &title, const std::function<void()> &act) {
            return TestEnvironment::waitFor(
                [&] {
                    act();
                    return TestEnvironment::waitFor([&] { return screen.shows(m_app.processId(), title); }, 10000);
                },
                90000);
        };
        // Keys go where the server's focus is: a window just mapped, or shown after another
        // closed, has them only once the window manager hands them over, and a key typed
        // before that reaches no window.
        const auto hasKeys = [&](const QString &title) {
            return TestEnvironment::waitFor(
                [&] {
                    const xcb_window_t w = screen.named(m_app.processId(), title);
                    return w != 0 && m_input->focusWithin(w);
                },
                60000);
        };
        // A page of the column (0 Download, 1 Record, 2 Convert), clicked until it shows chosen.
        const auto page = [&](int index) {
            const QRect tab(main.x(), columnTop + TabsTop + index * TabHeight, ColumnWidth, TabHeight);
            return TestEnvironment::waitFor(
                [&] {
                    if (screen.pixel(tab.topLeft() + QPoint(3, 3)) == TabSelected)
                        return true;
                    m_input->click(tab.center());
                    return TestEnvironment::waitFor([&] { return screen.pixel(tab.topLeft() + QPoint(3, 3)) == TabSelected; }, 5000);
                },
                60000);
        };
        // The window Ctrl+Q is typed into, the one in front.
        xcb_window_t front = 0;
        switch (c.up) {
        case Up::SchedulerOptions:
        case Up::SchedulerQuestion: {
            const QRect popover = openScheduler(screen, main);
            ASSERT_FALSE(popover.isEmpty()) << "the scheduler's pop-over never showed";
            // The options window: a window of the program's own that is neither the main window
            // nor the pop-over (which goes as it comes).
            const QList<xcb_window_t> before = windowIds(screen);
            ProgramOnScreen::Window options{};
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    m_input->click(popover.topLeft() + QPoint(PopoverWidth / 2, OptionsButtonTop + 15));
                    for (const ProgramOnScreen::Window &w : newWindows(screen, before))
                        if (!isPopover(w) && w.rect.width() < 900)
                            options = w;
                    return options.id != 0;
                },
                60000))
                << "the options window never showed";
            if (c.up == Up::SchedulerQuestion) {
                // Closed from its title bar, as a user does: the window asks first.
                const QList<xcb_window_t> known = windowIds(screen);
                const QByteArray hadDisplay = qgetenv("DISPLAY");
                qputenv("DISPLAY", m_x.display().toUtf8());
                const bool asked = askWindowManagerToClose(options.id);
                qputenv("DISPLAY", hadDisplay);
                ASSERT_TRUE(asked);
                const QList<ProgramOnScreen::Window> question = newWindows(screen, known, 60000);
                ASSERT_FALSE(question.isEmpty()) << "no question showed";
                front = question.first().id;
            } else {
                front = options.id;
            }
            break;
        }
        case Up::Preferences:
            ASSERT_TRUE(opens(QStringLiteral("Preferences"), [&] {
                m_input->pressKey(KeyControl);
                key(KeyComma);
                m_input->releaseKey(KeyControl);
            }));
            front = screen.named(m_app.processId(), QStringLiteral("Preferences"));
            break;
        case Up::About:
            // The application menu, first in the menu bar, and its first item.
            ASSERT_TRUE(opens(QStringLiteral("About"), [&] { m_input->pickFirstMenuItem(main.topLeft() + QPoint(40, 9)); }));
            front = screen.named(m_app.processId(), QStringLiteral("About"));
            break;
        case Up::Feedback:
            // The round button at the right end of the title strip above the page column, and a
            // few words typed into the message, as a user writes them.
            ASSERT_TRUE(opens(QStringLiteral("Feedback"), [&] { m_input->click(QPoint(main.right() - 34, columnTop - 28)); }));
            ASSERT_TRUE(hasKeys(QStringLiteral("Feedback"))) << "the feedback window never had the keys";
            front = screen.named(m_app.processId(), QStringLiteral("Feedback"));
            m_input->type(QStringLiteral("The list stops at noon"), false);
            break;
        case Up::ImportSheet:
            ASSERT_TRUE(page(2)) << "the Convert tab never showed as chosen";
            // Its Add button, the first of the tool strip, then the file's path typed into the
            // panel.
            ASSERT_TRUE(opens(QStringLiteral("Load"), [&] {
                m_input->click(QPoint(main.x() + ColumnWidth + 32, columnTop + 28));
            }));
            ASSERT_TRUE(hasKeys(QStringLiteral("Load"))) << "the file panel never had the keys";
            ASSERT_TRUE(opens(QStringLiteral("Importing file(s)..."), [&] { m_input->type(clip, true); }));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !converter.hungPids().isEmpty(); }, 30000)) << "the converter never ran";
            // Ctrl+Q is typed on the sheet, the window in front.
            ASSERT_TRUE(hasKeys(QStringLiteral("Importing file(s)..."))) << "the import sheet never had the keys";
            break;
        case Up::LoadRefusal: {
            ASSERT_TRUE(page(2)) << "the Convert tab never showed as chosen";
            ASSERT_TRUE(opens(QStringLiteral("Load"), [&] {
                m_input->click(QPoint(main.x() + ColumnWidth + 32, columnTop + 28));
            }));
            ASSERT_TRUE(hasKeys(QStringLiteral("Load"))) << "the file panel never had the keys";
            const QList<xcb_window_t> known = windowIds(screen);
            m_input->type(notes, true);
            const QList<ProgramOnScreen::Window> box = newWindows(screen, known, 60000);
            ASSERT_FALSE(box.isEmpty()) << "no refusal box showed: " << qPrintable(logText());
            EXPECT_TRUE(logText().contains(QStringLiteral("open panel refused: notes.txt"))) << qPrintable(logText());
            front = box.first().id;
            break;
        }
        case Up::OutputFormat:
            // A film imported for real, then Convert All at the tool strip's right end.
            ASSERT_TRUE(converter.setHanging(false));
            ASSERT_TRUE(page(2)) << "the Convert tab never showed as chosen";
            ASSERT_TRUE(opens(QStringLiteral("Load"), [&] {
                m_input->click(QPoint(main.x() + ColumnWidth + 32, columnTop + 28));
            }));
            ASSERT_TRUE(hasKeys(QStringLiteral("Load"))) << "the file panel never had the keys";
            m_input->type(film, true);
            ASSERT_TRUE(opens(QStringLiteral("Output Format"), [&] {
                if (!screen.shows(m_app.processId(), QStringLiteral("Importing file(s)...")))
                    m_input->click(QPoint(main.right() - 77, columnTop + 26));
            }));
            front = screen.named(m_app.processId(), QStringLiteral("Output Format"));
            break;
        case Up::RegionOverlay:
            ASSERT_TRUE(page(1)) << "the Record tab never showed as chosen";
            // The arrow beside Record, and its one item, "Record a region…"; a box about the
            // virtual sound card that comes first is answered Cancel.
            ASSERT_TRUE(opens(QStringLiteral("Record a region"), [&] {
                if (screen.shows(m_app.processId(), QStringLiteral("Install Virtual Sound Card"))) {
                    key(KeyEscape);
                    return;
                }
                m_input->pickFirstMenuItem(QPoint(main.x() + ColumnWidth + 145, columnTop + 27));
            }));
            break;
        }
        if (!c.quit.signo && front) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->focusWithin(front); }, 60000)) << "the window never had the keys";
        }
        QList<qint64> children = ProcessTree::members(m_app.processId());
        if (!children.isEmpty())
            children.removeFirst();
        QElapsedTimer ending;
        ending.start();
        if (c.quit.signo)
            ::kill(pid_t(m_app.processId()), c.quit.signo);
        else
            m_input->controlChord(QLatin1Char('q'));
        const bool ended = m_app.waitForFinished(60000 * TestEnvironment::Slowdown);
        std::printf("%s: the program ended %lld ms after the quit\n", name.c_str(), qlonglong(ending.elapsed()));
        ASSERT_TRUE(ended) << "the program did not end: " << qPrintable(logText());
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0);
        const QString log = logText();
        if (c.quit.signo) {
            EXPECT_TRUE(log.contains(QStringLiteral("%1 received: quitting in order").arg(QLatin1String(c.quit.name)))) << qPrintable(log);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]"))) << qPrintable(log);
        for (const qint64 child : std::as_const(children)) {
            const QString command = commandOf(child);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return commandOf(child).isEmpty(); }, 30000)) << "left running: " << qPrintable(command);
        }
        // What it had stored is whole: the settings read back, with nothing half-written beside
        // them, and no take was made up in the Record folder.
        EXPECT_EQ(settingsFaults(), QStringList());
        EXPECT_EQ(QDir(AppPaths::recordFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// The action after all tasks, armed on the scheduler's pop-over, shows in the main window's
// foot, and again after every start while it stays armed (it acts after the next download);
// "Do nothing" shows nothing, now or after a start.
TEST_F(FennixProRecordingQuit, TheActionAfterAllTasksShowsWhereverItIsArmedAfterEveryStart)
{
    const struct
    {
        const char *name;
        int tag;
        bool shown;
    } choices[] = {{"Quit Fennix Pro", 4, true}, {"Do nothing", 1, false}};
    for (const auto &c : choices) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start(0, fakeAdb(false))) << qPrintable(logText());
        ProgramOnScreen screen(m_x.display());
        QRect main = mainWindow(screen);
        ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
        ASSERT_TRUE(chooseAfterTasks(screen, main, c.tag));
        const auto shown = [&] { return !screen.pixelsOf(armedLabel(main), TabSelected).isEmpty(); };
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown() == c.shown; }, 30000)) << "not shown as chosen";
        ::kill(pid_t(m_app.processId()), SIGTERM);
        ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());

        ASSERT_TRUE(start(0, fakeAdb(false))) << qPrintable(logText());
        main = mainWindow(screen);
        ASSERT_FALSE(main.isEmpty()) << "the main window never showed";
        if (c.shown)
            EXPECT_TRUE(TestEnvironment::waitFor(shown, 30000)) << "armed, and not shown after the start";
        else
            EXPECT_FALSE(shown()) << "shown, and nothing armed";
        ::kill(pid_t(m_app.processId()), SIGTERM);
        ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());
    }
}

// Takes an earlier run left unfinished, found as the Record page opens at a start: a long one
// damaged early in its course (a span of its bytes lost, the rest as written, and the room the
// recorder reserved after it), one with nothing recorded in it (its header in 16 KB of reserved
// room: the disk filled as it began), and one whose only cluster is damaged. The long one is
// kept playable up to its damage and the user is told what was kept; the other two are told
// once and are gone from the takes: nothing is left to pile up, and the next start finds the
// folder and the list as the first left them and says nothing.
TEST_F(FennixProRecordingQuit, UnfinishedTakesAreKeptToTheirDamageAndDealtWithOnce)
{
    const QString folder = AppPaths::recordFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray made = RecorderTake::make(TestEnvironment::home(), 60, QSize(320, 240), 10, QStringLiteral("mpeg4"));
    if (made.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const qsizetype cluster = RecorderTake::firstCluster(made);
    ASSERT_GT(cluster, 0);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    const QByteArray room(64 * 1024, '\0');
    // Bytes inside a frame a quarter of the way in: every element stays as it was.
    QByteArray damaged = made;
    const RecorderTake::Span frame = RecorderTake::firstFrameFrom(made, made.size() / 4);
    ASSERT_GT(frame.size, 64);
    for (qsizetype i = frame.at + frame.size / 2 - 32; i < frame.at + frame.size / 2 + 32; ++i)
        damaged[i] = char(damaged[i] ^ 0x5A);
    write(QStringLiteral(".2026-12-14 10-00-00.part.mkv"), damaged + room);
    write(QStringLiteral(".2026-12-14 10-01-00.part.mkv"), made.left(cluster) + QByteArray(16 * 1024 - cluster, '\0'));
    QByteArray firstOnly = made.left(cluster + 3000);
    for (qsizetype i = cluster + 1000; i < cluster + 1100; ++i)
        firstOnly[i] = char(firstOnly[i] ^ 0x5A);
    write(QStringLiteral(".2026-12-14 10-02-00.part.mkv"), firstOnly + room);
    const QString kept = folder + QStringLiteral("/2026-12-14 10-00-00.mp4");
    const QString aside = QStringLiteral("2026-12-14 10-02-00.damaged.mkv");
    const RecordListStore store(AppPaths::productSupport() + QStringLiteral("/") + QLatin1String(RecordListStore::FileName));
    const auto listed = [&] {
        QStringList paths;
        for (const auto &item : store.load().items)
            if (item)
                paths << item->filePath();
        return paths;
    };
    const auto said = [](const QString &log) {
        QStringList lines;
        for (const QString &line : log.split(u'\n'))
            if (line.contains(QLatin1String("said on the Record page: ")))
                lines << line.section(QStringLiteral("said on the Record page: "), 1);
        return lines;
    };
    const QString ended = QStringLiteral("the look for unfinished recordings ended");
    const auto startAndLook = [&] {
        ASSERT_TRUE(start(0, fakeAdb(false))) << qPrintable(logText());
        ProgramOnScreen screen(m_x.display());
        QPoint origin;
        int columnTop = -1;
        ASSERT_TRUE(openRecordPage(screen, origin, columnTop));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(ended); }, 180000)) << qPrintable(logText());
    };
    const auto quit = [&] {
        ::kill(pid_t(m_app.processId()), SIGTERM);
        ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());
    };

    ASSERT_NO_FATAL_FAILURE(startAndLook());
    const QString firstLog = logText();
    ASSERT_NO_FATAL_FAILURE(quit());
    const QStringList afterFirst = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(afterFirst, (QStringList{QFileInfo(kept).fileName(), aside}));
    EXPECT_EQ(listed(), QStringList{kept});
    // Up to the damage, a quarter of the way in: not the whole minute.
    const MediaProbe probe = MediaProbe::of(kept);
    ASSERT_TRUE(probe.ok);
    std::printf("kept %.2f s of the 60 s take damaged at a quarter of its bytes\n", probe.videoSeconds);
    EXPECT_GT(probe.videoSeconds, 5.0);
    EXPECT_LT(probe.videoSeconds, 25.0) << "the take was kept whole past its damage";
    const QStringList told = said(firstLog);
    const auto toldOnce = [&](const QString &what) {
        qsizetype n = 0;
        for (const QString &line : told)
            n += line.contains(what) ? 1 : 0;
        EXPECT_EQ(n, 1) << qPrintable(what) << ": " << qPrintable(told.join(u'\n'));
    };
    toldOnce(QStringLiteral("was damaged after "));
    toldOnce(QStringLiteral("held nothing recorded"));
    toldOnce(QStringLiteral("set aside as \"") + folder + u'/' + aside);

    // The next start: nothing to make, move or say.
    ASSERT_NO_FATAL_FAILURE(startAndLook());
    const QString secondLog = logText();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), afterFirst);
    EXPECT_EQ(listed(), QStringList{kept});
    EXPECT_EQ(said(secondLog), QStringList());
    EXPECT_FALSE(secondLog.contains(QLatin1String("could not be made a recording"))) << qPrintable(secondLog);
}

} // namespace
