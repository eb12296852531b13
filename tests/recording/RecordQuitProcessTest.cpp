// The FennixPro program itself on a private X server with a window manager (and a private
// sound server where one starts), asked to quit by a signal: it ends in order with success and
// leaves nothing of its own running, the phone bridge it started included.
#include "platform/AppPaths.h"
#include "platform/ProcessTree.h"
#include "recording/EndChildProcess.h"
#include "recording/MediaProbe.h"
#include "recording/PrivateSoundServer.h"
#include "recording/PrivateXServer.h"
#include "recording/RecordListStore.h"
#include "recording/RecordingFiles.h"
#include "downloads/DownloadedItem.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

QString logPath() { return AppPaths::logFolder() + QStringLiteral("/FennixPro.log"); }

QString logText()
{
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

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
        ASSERT_TRUE(m_wm.waitForStarted(10000));
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x.display().toUtf8());
        m_input = std::make_unique<XFakeInput>();
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(m_input->ok());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->hasWindowManager(); }, 30000));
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
        return m_app.waitForStarted(10000)
               && TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 60000);
    }

    QProcessEnvironment m_env;
    PrivateXServer m_x{QStringLiteral("1024x768x24")};
    PrivateSoundServer m_sound;
    QProcess m_wm;
    QProcess m_app;
    std::unique_ptr<XFakeInput> m_input;
};

// The phone bridge: an adb server the program's look for phones started ends with the program;
// one that was running before it stays.
TEST_F(FennixProRecordingQuit, TheAdbServerTheProgramStartedEndsWithIt)
{
    // An adb that notes what it is asked, first on the program's PATH.
    const QString bin = TestEnvironment::home() + QStringLiteral("/adb-bin");
    const QString asked = TestEnvironment::home() + QStringLiteral("/adb-asked");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile adb(bin + QStringLiteral("/adb"));
    ASSERT_TRUE(adb.open(QIODevice::WriteOnly));
    adb.write("#!/bin/sh\n"
              "echo \"$*\" >> \"$ADB_ASKED\"\n"
              "case \"$1\" in\n"
              "track-devices) printf 0000; while kill -0 \"$PPID\" 2>/dev/null; do sleep 1; done ;;\n"
              "devices) printf 'List of devices attached\\n\\n' ;;\n"
              "start-server|kill-server) ;;\n"
              "*) echo 'adb: no devices/emulators found' >&2; exit 1 ;;\n"
              "esac\n");
    adb.close();
    ASSERT_TRUE(adb.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const auto askedText = [&] {
        QFile f(asked);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "a server ran before" : "no server ran before");
        QFile::remove(asked);
        // The server's port: held by a listener of the test's, or free.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (!running)
            server.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin + u':' + m_env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ADB_ASKED"), asked);
        env.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(port));
        ASSERT_TRUE(start(0, env)) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return askedText().contains(QLatin1String("track-devices")); }, 60000));
        ::kill(pid_t(m_app.processId()), SIGTERM);
        ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());
        EXPECT_EQ(m_app.exitCode(), 0);
        EXPECT_EQ(askedText().contains(QLatin1String("kill-server")), !running) << qPrintable(askedText());
    }
}

} // namespace
