// The FennixPro program quitting while its systemctl is held (a hung user manager): the process
// is gone within the scheduler's bound instead of waiting out every systemctl run, and the
// next start hands systemd the schedule the held run did not. Under run-under-x-wm.sh the
// program runs on the private X server with a window manager; otherwise offscreen.
#include "HeldSystemctl.h"

#include "downloads/TimeSchedulerManager.h"
#include "platform/SystemdUserTimer.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString ProgramSettings = QStringLiteral("/iQuenmark Orrisca Studio/FennixPro.conf");

// The program with its settings under configHome, the systemctl stand-in first on PATH.
void startProgram(QProcess &app, const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")) != QLatin1String("xcb"))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(FENNIXPRO_PATH), {});
}

std::string lines(const QStringList &calls)
{
    return calls.join(QLatin1Char('\n')).toStdString();
}

bool owed(const QString &configHome)
{
    return QSettings(configHome + ProgramSettings, QSettings::IniFormat).value(TimeSchedulerManager::handOverKey()).toBool();
}

} // namespace

TEST(SchedulerProgram, AQuitWithAHeldSystemctlEndsSoonAndTheNextStartHandsTheScheduleOver)
{
    HeldSystemctl systemctl;
    ASSERT_TRUE(systemctl.ok());
    const QString timerName = SystemdUserTimer(TimeSchedulerManager::launchAgentLabel()).timerName();
    const QString enable = QStringLiteral("--user enable --now ") + timerName;
    const QString disable = QStringLiteral("--user disable --now ") + timerName;
    const QString reload = QStringLiteral("--user daemon-reload");
    const struct
    {
        const char *name;
        QVariantList start; // the stored start list
        bool timerFiles;    // the units of an earlier schedule are in place
        QStringList held;   // the calls made before the quit
        QStringList next;   // the calls the next start makes
        bool installed;
    } cases[] = {
        {"a saved weekly start systemd has not taken", {TimeSchedulerManager::weeklyEntry(10, 30, 3)}, false, {reload}, {reload, disable, enable}, true},
        {"a one-time start ended while the program was closed", {TimeSchedulerManager::onceEntry(QDateTime(QDate(2020, 1, 2), QTime(8, 0)))}, true, {disable}, {disable, reload}, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = TestEnvironment::home() + QStringLiteral("/program-%1/config").arg(++n);
        const QString units = config + QStringLiteral("/systemd/user");
        SystemdUserTimer agent(TimeSchedulerManager::launchAgentLabel());
        agent.setUnitFolder(units);
        {
            ASSERT_TRUE(QDir().mkpath(config + QFileInfo(ProgramSettings).path()));
            UserDefaults defaults(config + ProgramSettings);
            defaults.setObject(QStringLiteral("StartSchedulerDownload"), c.start);
            // What a quit during a held save leaves.
            defaults.setObject(TimeSchedulerManager::handOverKey(), true);
            defaults.synchronize();
        }
        if (c.timerFiles) {
            ASSERT_TRUE(TestEnvironment::writeFile(agent.timerPath(), agent.timerText({QStringLiteral("2020-01-02 08:00:00")}).toUtf8()));
            ASSERT_TRUE(TestEnvironment::writeFile(agent.servicePath(), agent.serviceText().toUtf8()));
        }

        // The start hands the schedule to systemctl, which says nothing; the quit comes.
        systemctl.hold();
        systemctl.clearCalls();
        QProcess app;
        startProgram(app, config);
        ASSERT_TRUE(app.waitForStarted(30000));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !systemctl.calls().isEmpty(); }, 90000)) << "systemctl was not asked";
        QElapsedTimer quit;
        quit.start();
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000));
        std::printf("%s: the program was gone %lld ms after SIGTERM\n", c.name, qlonglong(quit.elapsed()));
        // Each held systemctl run alone may take 15 s; three of them held the program 45 s.
        EXPECT_LT(quit.elapsed(), 15000);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !systemctl.running(); }, 30000)) << "the held systemctl still runs";
        EXPECT_EQ(lines(systemctl.calls()), lines(c.held));
        EXPECT_EQ(lines(systemctl.answered()), "");
        EXPECT_TRUE(owed(config)) << "the change is not carried over";
        EXPECT_TRUE(QFile::exists(agent.timerPath())) << "the units went while systemd may still have the timer";

        // The next start, systemctl answering: systemd gets the schedule, nothing is owed.
        ASSERT_TRUE(systemctl.free());
        systemctl.clearCalls();
        QProcess again;
        startProgram(again, config);
        ASSERT_TRUE(again.waitForStarted(30000));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return systemctl.calls() == c.next && !owed(config); }, 90000))
            << lines(systemctl.calls());
        ::kill(pid_t(again.processId()), SIGTERM);
        ASSERT_TRUE(again.waitForFinished(60000));
        EXPECT_EQ(lines(systemctl.calls()), lines(c.next));
        EXPECT_EQ(QFile::exists(agent.timerPath()), c.installed);
        if (c.installed) {
            QFile timer(agent.timerPath());
            ASSERT_TRUE(timer.open(QIODevice::ReadOnly));
            EXPECT_TRUE(timer.readAll().contains("OnCalendar=Wed *-*-* 10:30:00"));
        }
        EXPECT_FALSE(owed(config));
    }
}
