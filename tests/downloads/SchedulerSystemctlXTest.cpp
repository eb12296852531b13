// The scheduler's options window saving and clearing a schedule while systemctl takes its time
// (a busy or hung user manager), on a private X server with a window manager: the window goes
// on answering another X client while systemctl is held, and the timer is written and enabled,
// or disabled and removed, once it answers; a quit waits for it only so long, and the next start
// hands the schedule over.
#include "HeldSystemctl.h"

#include "downloads/TimeSchedulerManager.h"
#include "downloads/TimeSchedulerOptionWinCtrl.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "platform/UserDefaults.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Empties the field by selecting all and pressing Backspace, then types the text, so the result is
// exactly the typed digits.
void typeInto(QLineEdit *field, const char *text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

} // namespace

TEST(SchedulerSystemctlX, AHeldSystemctlNeverHoldsTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    HeldSystemctl systemctl;
    ASSERT_TRUE(systemctl.ok());
    QTemporaryDir dir;
    // Settings and, below, the unit files live in a temporary directory, away from the user's own.
    UserDefaults defaults(dir.filePath(QStringLiteral("s.ini")));
    QDateTime clock(QDate(2031, 3, 3), QTime(9, 0, 10));
    // A scheduler of the test's own, reading time from `clock` and not the shared instance.
    TimeSchedulerManager scheduler(defaults, [&clock] { return clock; });
    // The unit folder is set before `load`, so anything `load` writes lands in the temporary
    // directory.
    scheduler.launchAgent().setUnitFolder(dir.filePath(QStringLiteral("units")));
    scheduler.load();
    QList<bool> settled;
    // Collects each settled result; each case expects exactly one `true`, and only after systemctl
    // is freed.
    QObject::connect(&scheduler, &TimeSchedulerManager::launchAgentSettled, [&](bool ok) { settled << ok; });
    const QString timer = scheduler.launchAgent().timerPath();
    const QString name = scheduler.launchAgent().timerName();

    // Setting clipboard text makes this process the X clipboard owner. A request from another X
    // client can then be answered only while this event loop is free, which is what the ping
    // relies on.
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());

    // Saving a start reloads, disables and then enables the timer; clearing disables it and then
    // reloads. `installed` says whether the timer file should exist afterwards.
    const struct
    {
        const char *name;
        bool start; // the start box ticked when OK is clicked
        QStringList calls;
        bool installed;
        QString logged;
    } cases[] = {
        {"save a start", true, {QStringLiteral("--user daemon-reload"), QStringLiteral("--user disable --now ") + name, QStringLiteral("--user enable --now ") + name}, true, QStringLiteral("Scheduler load ok")},
        {"clear it", false, {QStringLiteral("--user disable --now ") + name, QStringLiteral("--user daemon-reload")}, false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        systemctl.clearCalls();
        // Held before the window opens, so the first systemctl command the OK click starts blocks.
        systemctl.hold();
        settled.clear();
        LogLines log;
        // Each case builds a fresh window from the same settings. The second case therefore opens
        // with the first case's start ticked, and its one click unticks it, as the state check
        // below asserts.
        TimeSchedulerOptionWinCtrl options(defaults, scheduler, [&clock] { return clock; });
        options.setupFromDefaults();
        options.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&options, TestEnvironment::WindowWaitMs));
        if (c.start) {
            QTest::mouseClick(options.startBox(), Qt::LeftButton);
            typeInto(options.startHour(), "10");
            typeInto(options.startMinute(), "00");
        } else {
            QTest::mouseClick(options.startBox(), Qt::LeftButton);
        }
        ASSERT_EQ(options.startBox()->state(), c.start ? 1 : 0);

        QElapsedTimer clicked;
        clicked.start();
        // The time OK takes is only printed, not asserted.
        QTest::mouseClick(options.okButton(), Qt::LeftButton);
        std::printf("%s: OK returned after %lld ms\n", c.name, qlonglong(clicked.elapsed()));
        // The in-memory start list changes at once, even though systemctl has not answered.
        EXPECT_EQ(scheduler.startList().size(), c.start ? 1 : 0) << "the schedule holds at once";

        // systemctl has the first command and says nothing: the window answers.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !systemctl.calls().isEmpty(); }, 30000));
        QElapsedTimer round;
        round.start();
        ping.send();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 30000)) << "the window does not answer";
        std::printf("%s: the window answered in %lld ms while systemctl was held\n", c.name, qlonglong(round.elapsed()));
        // A single recorded call shows the ping was answered while the first command was still
        // held.
        EXPECT_EQ(systemctl.calls().size(), 1) << "systemctl was still held while the window answered";
        EXPECT_TRUE(settled.isEmpty());

        // Once it answers, the timer is in the state the window asked for.
        ASSERT_TRUE(systemctl.free());
        // Freeing systemctl lets the remaining commands run; the settled signal marks their end.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !settled.isEmpty(); }, 30000));
        EXPECT_EQ(settled, QList<bool>{true});
        EXPECT_EQ(systemctl.calls(), c.calls);
        // The answered list matching the calls shows that no command was ended before it answered.
        EXPECT_EQ(systemctl.answered(), c.calls) << "a call was ended before it answered";
        EXPECT_EQ(QFile::exists(timer), c.installed);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.has(c.logged)) << log.texts().join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST(SchedulerSystemctlX, AQuitLeavesAHeldSaveToTheNextStart)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    HeldSystemctl systemctl;
    ASSERT_TRUE(systemctl.ok());
    QTemporaryDir dir;
    const QString units = dir.filePath(QStringLiteral("units"));
    UserDefaults defaults(dir.filePath(QStringLiteral("s.ini")));
    QDateTime clock(QDate(2031, 3, 3), QTime(9, 0, 10));
    // Held in a unique_ptr so it can be destroyed partway through, before the next manager stands
    // in for the next start.
    auto scheduler = std::make_unique<TimeSchedulerManager>(defaults, [&clock] { return clock; });
    scheduler->launchAgent().setUnitFolder(units);
    scheduler->load();
    const QString name = scheduler->launchAgent().timerName();
    const QString timer = scheduler->launchAgent().timerPath();

    systemctl.hold();
    {
        TimeSchedulerOptionWinCtrl options(defaults, *scheduler, [&clock] { return clock; });
        options.setupFromDefaults();
        options.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&options, TestEnvironment::WindowWaitMs));
        QTest::mouseClick(options.startBox(), Qt::LeftButton);
        typeInto(options.startHour(), "10");
        typeInto(options.startMinute(), "30");
        QTest::mouseClick(options.okButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !systemctl.calls().isEmpty(); }, 30000));

    // The quit gives up on the held systemctl, which is ended with what it started; the
    // change is owed to systemd.
    QElapsedTimer quit;
    quit.start();
    // The bound allows twice the scheduler's quit wait plus 5 s of slack.
    scheduler->finishLaunchAgentForQuit();
    std::printf("the quit's wait returned after %lld ms\n", qlonglong(quit.elapsed()));
    EXPECT_LT(quit.elapsed(), 2 * TimeSchedulerManager::QuitWaitMs + 5000);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !systemctl.running(); }, 30000)) << "the held systemctl still runs";
    // Only the reload reached systemctl, it never answered, and the hand-over flag is left set in
    // the settings.
    EXPECT_EQ(systemctl.calls(), QStringList{QStringLiteral("--user daemon-reload")});
    EXPECT_EQ(systemctl.answered(), QStringList());
    EXPECT_TRUE(defaults.objectForKey(TimeSchedulerManager::handOverKey()).toBool());
    scheduler.reset();
    // Called once the old scheduler is gone and before the next one is built.
    SystemdUserTimer::resumeRunsForTesting();

    // The next start hands the saved schedule over, and owes nothing once systemd has it.
    systemctl.free();
    // Drops the calls of the quit run, so only the next start's calls are compared.
    systemctl.clearCalls();
    // Uses the same settings and unit folder, as the program's next start would.
    TimeSchedulerManager next(defaults, [&clock] { return clock; });
    next.launchAgent().setUnitFolder(units);
    QList<bool> settled;
    // Connected before `load`, since `load` is what starts the hand-over.
    QObject::connect(&next, &TimeSchedulerManager::launchAgentSettled, [&](bool ok) { settled << ok; });
    next.load();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !settled.isEmpty(); }, 30000));
    EXPECT_EQ(settled, QList<bool>{true});
    // The same three calls as saving a start from the window.
    EXPECT_EQ(systemctl.calls(), (QStringList{QStringLiteral("--user daemon-reload"), QStringLiteral("--user disable --now ") + name,
                                              QStringLiteral("--user enable --now ") + name}));
    QFile timerFile(timer);
    ASSERT_TRUE(timerFile.open(QIODevice::ReadOnly));
    // The timer file holds the 10:30 typed before the quit.
    EXPECT_TRUE(timerFile.readAll().contains("10:30:00")) << "the timer holds the saved moment";
    // The hand-over key is removed entirely, not just set to false.
    EXPECT_FALSE(defaults.objectForKey(TimeSchedulerManager::handOverKey()).isValid());
}
