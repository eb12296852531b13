/*
 * Runs ScreenRecordServer against a fake recorder program and checks what its delegate hears: a
 * launch passes the recorder only the server's address, the finished file in the recordings folder
 * is reported once, and the recorder is ended. Every failure, from a program that cannot start to
 * a file outside the folder, must give exactly one stop with its reason, leave the server Idle
 * with the recorder gone, and still let a new recording start. Environment variables tell the fake
 * where to write its arguments and how to behave at the next launch; a log capture checks the
 * lines written along the way.
 */
#include "recording/ScreenRecordServer.h"
#include "recording/ScreenRecordServerDelegate.h"

#include "support/LogLines.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Collects the delegate's calls: launches counted, finished file paths, and stop reasons, where an
// empty reason is the user's own stop.
struct Events : ScreenRecordServerDelegate
{
    int started = 0;
    QStringList files;
    QStringList stops;  // reasons
    void screenRecordIsStartNeedUpdateButtonState() override { ++started; }
    void screenRecordIsOverNeedAddFileToResource(const QString &path) override { files.append(path); }
    void screenRecordIsStoppedNeedUpdateButtonState(const QString &reason) override { stops.append(reason); }
};

bool processGone(qint64 pid)
{
    // Signal 0 only probes the pid: the process is gone when kill fails with ESRCH, and a pid of 0
    // or less counts as no process at all.
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

class ScreenRecordServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("Record"));
        QDir().mkpath(m_folder);
        m_args = m_dir.filePath(QStringLiteral("args"));
        // The fake recorder writes the arguments it was given to this file, which argsSeen reads
        // back.
        qputenv("FAKE_RECORDER_ARGS", m_args.toLocal8Bit());
        m_server.setScreenRecordClientExecPath(QStringLiteral(FAKE_RECORDER_PROGRAM));
        m_server.setScreenRecordFileSaveFolder(m_folder);
        m_server.setDelegate(&m_events);
    }
    void TearDown() override
    {
        // The delegate is cleared first, so the stop made during teardown reports to nothing the
        // test reads.
        m_server.setDelegate(nullptr);
        m_server.stopServerProcess();
    }

    // Sets the environment variable the fake reads when it starts, so the mode takes effect at the
    // next launch.
    void useMode(const char *mode) { qputenv("FAKE_RECORDER_MODE", mode); }

    QStringList argsSeen() const
    {
        QFile f(m_args);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // One argument per line; a missing file gives an empty list.
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_args;
    Events m_events;
    // Declared after m_events, so the server is destroyed before the delegate it points at.
    ScreenRecordServer m_server;
};

TEST_F(ScreenRecordServerTest, StartsTheRecorderWithOnlyTheAddressAndTakesItsFile)
{
    useMode("report");
    ASSERT_TRUE(m_server.launchScreenRecordClient());
    const QString address = m_server.serverAddress();
    ASSERT_FALSE(address.isEmpty());
    // Kept to check that the second launch leaves this process in place and, later, that it has
    // exited.
    const qint64 pid = m_server.clientProcessId();
    // A second Record while the recorder runs does nothing.
    EXPECT_FALSE(m_server.launchScreenRecordClient());
    EXPECT_EQ(m_server.clientProcessId(), pid);

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_events.files.isEmpty(); }, 10000)) << m_events.stops.join(';').toStdString();
    // The recorder got exactly one argument: the address.
    EXPECT_EQ(argsSeen(), QStringList{address});
    EXPECT_EQ(m_events.started, 1);
    // In report mode the file comes back as clip.mp4 inside the recordings folder.
    EXPECT_EQ(m_events.files, QStringList{m_folder + QStringLiteral("/clip.mp4")});
    EXPECT_TRUE(m_events.stops.isEmpty()) << "a finished file is not a stop";
    EXPECT_EQ(m_server.state(), ScreenRecordServer::Idle);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(pid); }, 5000)) << "the recorder is ended after its file";

    // The next recording gets a new endpoint.
    ASSERT_TRUE(m_server.launchScreenRecordClient());
    EXPECT_NE(m_server.serverAddress(), address);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_events.files.size() == 2; }, 10000));
}

TEST_F(ScreenRecordServerTest, EveryFailureEndsInTheClosePathAndRecordingCanStartAgain)
{
    // An existing file outside the Record folder, which the fake can report as its result in the
    // outside case.
    QFile outside(m_dir.filePath(QStringLiteral("elsewhere.mp4")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    qputenv("FAKE_RECORDER_FILE", outside.fileName().toLocal8Bit());

    struct Case
    {
        const char *name;
        const char *mode;
        QString program;      // empty: the fake recorder
        QString listenAddress;
        const char *reason;   // part of the reason the user is told; empty: the user's own stop
    };
    // Each case needs its reason text in the single stop the user is told of; the unbindable case
    // listens at a path in a folder that does not exist.
    const QList<Case> cases{
        {"missing program", "report", m_dir.filePath(QStringLiteral("no-such-recorder")), {}, "could not be started"},
        {"exits at once", "exit", {}, {}, "ended"},
        {"unbindable socket", "report", {}, QStringLiteral("/nonexistent-folder-of-the-test/M0000100002"), "could not be opened"},
        {"silent recorder", "silent", {}, {}, "stopped answering"},
        {"file outside the folder", "outside", {}, {}, "outside the recordings folder"},
        {"symbolic link", "symlink", {}, {}, "not a plain file"},
        {"stopped by the user", "stop", {}, {}, ""},
    };
    for (const Case &c : cases) {
        // Only the silent case waits on the liveness checks; the others keep the real pace.
        m_server.setCheckIntervalMsForTesting(QByteArray(c.mode) == "silent" ? 100 : ScreenRecordServer::CheckIntervalMs);
        // Fresh counts each round, so each case sees only its own launch.
        m_events = Events();
        useMode(c.mode);
        m_server.setScreenRecordClientExecPath(c.program.isEmpty() ? QStringLiteral(FAKE_RECORDER_PROGRAM) : c.program);
        m_server.setListenAddressForTesting(c.listenAddress);
        // The result is not asserted; every case is judged by the one stop it reports.
        m_server.launchScreenRecordClient();
        // When no process started, the pid may be 0 or less, which processGone counts as gone.
        const qint64 pid = m_server.clientProcessId();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_events.stops.isEmpty(); }, 10000)) << c.name;
        EXPECT_TRUE(m_events.files.isEmpty()) << c.name;
        EXPECT_EQ(m_events.stops.size(), 1) << c.name;
        // An empty reason marks the user's own stop, which must reach the delegate with no text at
        // all.
        if (*c.reason)
            EXPECT_TRUE(m_events.stops.value(0).contains(QLatin1String(c.reason))) << c.name << ": " << m_events.stops.value(0).toStdString();
        else
            EXPECT_TRUE(m_events.stops.value(0).isEmpty()) << c.name;
        EXPECT_EQ(m_server.state(), ScreenRecordServer::Idle) << c.name;
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(pid); }, 5000)) << c.name;
        // Late reports of the old recorder change nothing: what it wrote before it died is
        // read by the time the queued work has run.
        ASSERT_TRUE(TestEnvironment::drainPostedEvents()) << c.name;
        EXPECT_EQ(m_events.stops.size(), 1) << c.name;
    }
    // Back to the defaults, then a plain run shows the server still records after all seven
    // failures.
    m_server.setListenAddressForTesting(QString());
    m_server.setScreenRecordClientExecPath(QStringLiteral(FAKE_RECORDER_PROGRAM));
    useMode("report");
    m_events = Events();
    ASSERT_TRUE(m_server.launchScreenRecordClient());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_events.files.size() == 1; }, 10000));
}

// What the log says of the recorder, trigger by trigger. An "idle" recorder stays and answers
// each liveness check until it is stopped.
TEST_F(ScreenRecordServerTest, LogLinesFollowTheRecordersLife)
{
    const struct
    {
        const char *trigger;
        const char *mode;
        QString line;
    } cases[] = {
        {"the recorder's connection opens", "idle", QStringLiteral("录屏服务器启动成功")},
        {"a liveness check", "idle", QStringLiteral("checkScreenRecord askClientIsAlive")},
        {"the recorder answers the check", "idle", QStringLiteral("setClientLive Enter")},
        {"the recorder ends at once", "exit", QStringLiteral("录屏服务器挂了")},
    };
    // Checks close together, yet a recorder slowed by a busy machine has seconds to answer
    // before it counts as hung (which would end it before the answer is logged).
    m_server.setCheckIntervalMsForTesting(1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        // A new capture each round, so a line from an earlier recorder cannot satisfy this case.
        const LogLines log;
        m_events = Events();
        useMode(c.mode);
        ASSERT_TRUE(m_server.launchScreenRecordClient());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return log.has(c.line); }, 10000))
            << qPrintable(log.texts().join(QLatin1Char('\n')));
        // Each recorder, idle ones included, is stopped before the next launch, since a launch
        // while one runs does nothing.
        m_server.stopServerProcess();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_server.state() == ScreenRecordServer::Idle; }, 10000));
    }
    // Restores the normal interval for the tests that follow.
    m_server.setCheckIntervalMsForTesting(ScreenRecordServer::CheckIntervalMs);
}

} // namespace
