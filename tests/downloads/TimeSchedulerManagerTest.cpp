/*
 * Tests TimeSchedulerManager over its own defaults file, a clock the fixture sets, and a systemctl
 * runner that records each call instead of running anything. Schedules made with
 * schedulerOnceStart and schedulerDailyStart are checked in three places: the start and stop lists
 * with their defaults keys, the timer and service files under the temporary folder, and the resume
 * or pause events seen when timerFireSchedule runs every 30 seconds over a range.
 * waitForLaunchAgent comes before unit files or calls are read, since the systemctl work runs on
 * the manager's own thread. A semaphore pair lets one test hold that thread mid-call.
 */
#include "downloads/TimeSchedulerManager.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// One recorded systemctl call; its arguments begin with --user.
struct Call
{
    QString program;
    QStringList arguments;
};

// A scheduler over its own defaults file, a hand-set clock and a recorded systemctl.
class SchedulerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Runs on the scheduler's own thread.
        SystemdUserTimer::setDefaultRunnerForTesting([this](const QString &program, const QStringList &args) {
            // With held set, the runner first releases running so the test knows systemctl was
            // reached, then blocks on held; the call is recorded only after that.
            if (held) {
                running.release();
                held->acquire();
            }
            calls.append({program, args});
            // A test can set this to 1 to make each call fail, or to -1 as in
            // WithoutSystemdTheScheduleStillWorksWhileRunning.
            return systemctlStatus;
        });
        defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
    }
    void TearDown() override { SystemdUserTimer::setDefaultRunnerForTesting({}); }

    // Each call builds a new manager over the same defaults and unit folder, so a second one
    // stands for a restart that loads what the first saved; its commands only append resume or
    // pause to events.
    std::unique_ptr<TimeSchedulerManager> makeScheduler()
    {
        auto s = std::make_unique<TimeSchedulerManager>(*defaults, [this] { return clock; });
        s->launchAgent().setUnitFolder(m_dir.filePath(QStringLiteral("systemd/user")));
        s->launchAgent().setProgram(QCoreApplication::applicationFilePath());
        s->setCommands([this] { events << QStringLiteral("resume"); }, [this] { events << QStringLiteral("pause"); });
        s->load();
        return s;
    }
    // Runs the check at every 30 seconds from..to, like the timer does while awake.
    void tickThrough(TimeSchedulerManager &s, const QDateTime &from, const QDateTime &to)
    {
        // Both ends are included: 07:07:00 to 07:12:00 gives 11 checks.
        for (QDateTime t = from; t <= to; t = t.addSecs(30)) {
            clock = t;
            s.timerFireSchedule();
        }
    }
    QString readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList onCalendarLines(const QString &path)
    {
        QStringList out;
        for (const QString &line : readFile(path).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("OnCalendar=")))
                out << line.mid(11);
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> defaults;
    // At 07:00:10, the 07:09 one-time start of the first test lies nine minutes ahead.
    QDateTime clock = QDateTime(QDate(2031, 3, 3), QTime(7, 0, 10)); // a Monday
    QList<Call> calls;
    int systemctlStatus = 0;
    QStringList events;
    // While set, each systemctl call waits for one of it.
    QSemaphore *held = nullptr;
    // Released once each time a held call begins, so a test can wait until systemctl is reached.
    QSemaphore running;
};

TEST_F(SchedulerFixture, OneTimeStartWritesTimerAndFiresOnceInItsMinute)
{
    auto s = makeScheduler();
    s->schedulerOnceStart(QDateTime(QDate(2031, 3, 3), QTime(7, 9)), std::nullopt);
    s->waitForLaunchAgent();

    const auto &agent = s->launchAgent();
    // The space in the label is written as \x20, the way systemd escapes unit names.
    EXPECT_EQ(agent.timerName(), QStringLiteral("com.iQuenmark.Orrisca\\x20Studio.scheduler.timer"));
    EXPECT_EQ(onCalendarLines(agent.timerPath()), QStringList{QStringLiteral("2031-03-03 07:09:00")});
    const QString timer = readFile(agent.timerPath());
    // WakeSystem=true lets the timer wake the machine; Unit= ties the timer to the service that
    // starts the program with -scheduled.
    EXPECT_TRUE(timer.contains(QLatin1String("\nWakeSystem=true\n")));
    EXPECT_TRUE(timer.contains(QStringLiteral("\nUnit=%1\n").arg(agent.serviceName())));
    const QString service = readFile(agent.servicePath());
    EXPECT_TRUE(service.contains(QStringLiteral("ExecStart=\"%1\" \"-scheduled\"").arg(QCoreApplication::applicationFilePath())));

    // Every systemctl call is an argument list for the user manager.
    ASSERT_FALSE(calls.isEmpty());
    for (const Call &c : calls) {
        EXPECT_EQ(c.program, QStringLiteral("systemctl"));
        EXPECT_EQ(c.arguments.value(0), QStringLiteral("--user"));
    }
    // The last call enables the timer and starts it at once.
    EXPECT_EQ(calls.last().arguments, (QStringList{QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), agent.timerName()}));
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("StartSchedulerDownload")).size(), 1);

    // Several checks fall within minute 07:09, yet resume runs once, and firing removes the
    // one-time schedule.
    tickThrough(*s, QDateTime(QDate(2031, 3, 3), QTime(7, 7, 0)), QDateTime(QDate(2031, 3, 3), QTime(7, 12, 0)));
    EXPECT_EQ(events, QStringList{QStringLiteral("resume")});
    // Fired: the schedule, its keys and its units are gone.
    EXPECT_TRUE(s->startList().isEmpty());
    EXPECT_FALSE(defaults->hasUserValue(QStringLiteral("StartSchedulerDownload")));
    s->waitForLaunchAgent();
    EXPECT_FALSE(QFile::exists(agent.timerPath()));
    EXPECT_FALSE(QFile::exists(agent.servicePath()));
    // Removing the units ends with a daemon-reload, so systemd forgets them.
    EXPECT_EQ(calls.last().arguments.value(1), QStringLiteral("daemon-reload"));
}

TEST_F(SchedulerFixture, CreationDropsExpiredOneTimeEntriesButKeepsTheGraceWindow)
{
    struct Case
    {
        const char *name;
        int startAgoSeconds;
        int stopAgoSeconds;
        bool startKept;
        bool stopKept;
    };
    // Seconds are counted back from the clock, negative meaning in the future; GraceSeconds - 70
    // leaves room for the seconds dropped when an entry keeps whole minutes.
    const Case cases[] = {
        {"start long gone", 3600, -3600, false, true},
        {"start just arrived (timer-started launch)", 20, -3600, true, true},
        {"start within grace (entries keep whole minutes)", TimeSchedulerManager::GraceSeconds - 70, -3600, true, true},
        {"stop long gone", -3600, 3600, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        defaults->removeObjectForKey(QStringLiteral("StartSchedulerDownload"));
        defaults->removeObjectForKey(QStringLiteral("StopSchedulerDownload"));
        const QDateTime start = clock.addSecs(-c.startAgoSeconds);
        const QDateTime stop = clock.addSecs(-c.stopAgoSeconds);
        {
            const QDateTime saved = clock;
            // The writer runs ten minutes before the start, so the save takes it as future; the
            // clock is then restored so the next manager sees the entry as arrived or past.
            clock = start.addSecs(-600);
            auto writer = makeScheduler();
            writer->schedulerOnceStart(start, stop);
            clock = saved;
        }
        ASSERT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("systemd/user/com.iQuenmark.Orrisca\\x20Studio.scheduler.timer"))));
        auto s = makeScheduler();
        s->waitForLaunchAgent();
        EXPECT_EQ(!s->startList().isEmpty(), c.startKept);
        EXPECT_EQ(!s->stopList().isEmpty(), c.stopKept);
        EXPECT_EQ(QFile::exists(s->launchAgent().timerPath()), c.startKept);
        EXPECT_EQ(defaults->hasUserValue(QStringLiteral("StartSchedulerDownload")), c.startKept);
        // Only a kept start that has already arrived (startAgoSeconds > 0) resumes on the first
        // check; a stop still an hour ahead fires nothing.
        s->timerFireSchedule();
        EXPECT_EQ(events.contains(QStringLiteral("resume")), c.startKept && c.startAgoSeconds > 0);
    }
}

TEST_F(SchedulerFixture, WeeklyMatchesItsWeekdayOncePerOccurrence)
{
    auto s = makeScheduler();
    // Monday to Friday at 08:05, stop at 17:30.
    s->schedulerDailyStart(QVariantList{1, 1, 1, 1, 1, 0, 0, QStringLiteral("08:05")}, QTime(17, 30));
    s->waitForLaunchAgent();
    EXPECT_EQ(onCalendarLines(s->launchAgent().timerPath()),
              (QStringList{QStringLiteral("Mon *-*-* 08:05:00"), QStringLiteral("Tue *-*-* 08:05:00"),
                           QStringLiteral("Wed *-*-* 08:05:00"), QStringLiteral("Thu *-*-* 08:05:00"),
                           QStringLiteral("Fri *-*-* 08:05:00")}));
    ASSERT_EQ(s->stopList().size(), 5);

    // Monday: several checks fall within 08:05, the command goes once.
    tickThrough(*s, QDateTime(QDate(2031, 3, 3), QTime(8, 3, 5)), QDateTime(QDate(2031, 3, 3), QTime(8, 8, 0)));
    EXPECT_EQ(events, QStringList{QStringLiteral("resume")});
    tickThrough(*s, QDateTime(QDate(2031, 3, 3), QTime(17, 28, 5)), QDateTime(QDate(2031, 3, 3), QTime(17, 32, 0)));
    EXPECT_EQ(events, (QStringList{QStringLiteral("resume"), QStringLiteral("pause")}));
    // Saturday is not selected (a fresh start that day: jumping the clock would be a sleep).
    events.clear();
    clock = QDateTime(QDate(2031, 3, 8), QTime(8, 0));
    // A new manager is made rather than ticking on from Monday, since a jump of days would count
    // as moments missed in sleep and be caught up.
    s = makeScheduler();
    tickThrough(*s, QDateTime(QDate(2031, 3, 8), QTime(8, 3, 5)), QDateTime(QDate(2031, 3, 8), QTime(8, 8, 0)));
    EXPECT_TRUE(events.isEmpty());
    // Weekly lists never expire.
    EXPECT_EQ(s->startList().size(), 5);

    // Sunday is weekday 7, "U", and fires on Sundays only.
    s->schedulerDailyStart(QVariantList{0, 0, 0, 0, 0, 0, 1, QStringLiteral("09:00")}, std::nullopt);
    // Weekday 7 is "U" in weekdayString, while the timer line spells it Sun.
    EXPECT_EQ(TimeSchedulerManager::weekdayString(7), QStringLiteral("U"));
    s->waitForLaunchAgent();
    EXPECT_EQ(onCalendarLines(s->launchAgent().timerPath()), QStringList{QStringLiteral("Sun *-*-* 09:00:00")});
    tickThrough(*s, QDateTime(QDate(2031, 3, 8), QTime(8, 58, 5)), QDateTime(QDate(2031, 3, 8), QTime(9, 2, 0)));
    EXPECT_TRUE(events.isEmpty());
    clock = QDateTime(QDate(2031, 3, 9), QTime(8, 0));
    s = makeScheduler();
    // Saturday 8 March fired nothing; on Sunday 9 March a fresh manager resumes once.
    tickThrough(*s, QDateTime(QDate(2031, 3, 9), QTime(8, 58, 5)), QDateTime(QDate(2031, 3, 9), QTime(9, 2, 0)));
    EXPECT_EQ(events, QStringList{QStringLiteral("resume")});
}

TEST_F(SchedulerFixture, StartAndStopInTheSameMinuteResumeThenPause)
{
    auto s = makeScheduler();
    const QDateTime at(QDate(2031, 3, 3), QTime(10, 0));
    // Start and stop both at 10:00: ticking across that minute resumes, then pauses, and both
    // one-time lists empty.
    s->schedulerOnceStart(at, at);
    tickThrough(*s, at.addSecs(-50), at.addSecs(70));
    EXPECT_EQ(events, (QStringList{QStringLiteral("resume"), QStringLiteral("pause")}));
    EXPECT_TRUE(s->startList().isEmpty());
    EXPECT_TRUE(s->stopList().isEmpty());
}

TEST_F(SchedulerFixture, MomentsMissedWhileAsleepAreCaughtUpOnceInTimeOrder)
{
    struct Case
    {
        const char *name;
        bool daily;
        QTime start;
        QTime stop;
        QStringList expected;
    };
    // All moments fall on the Monday between 08:00 and 11:00; ticks run 07:30–07:45, then resume
    // at 12:00 after every moment has passed. Missed moments are replayed in time order, so with
    // stop 08:00 and start 11:00 the pause comes first.
    const Case cases[] = {
        {"one-time start", false, QTime(8, 5), QTime(), {QStringLiteral("resume")}},
        {"weekly start", true, QTime(8, 5), QTime(), {QStringLiteral("resume")}},
        {"weekly start then stop", true, QTime(8, 0), QTime(11, 0), {QStringLiteral("resume"), QStringLiteral("pause")}},
        {"weekly stop then start", true, QTime(11, 0), QTime(8, 0), {QStringLiteral("pause"), QStringLiteral("resume")}},
        {"one-time stop then start", false, QTime(11, 0), QTime(8, 0), {QStringLiteral("pause"), QStringLiteral("resume")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        clock = QDateTime(QDate(2031, 3, 3), QTime(7, 0));
        auto s = makeScheduler();
        const QDate day(2031, 3, 3);
        if (c.daily)
            s->schedulerDailyStart(QVariantList{1, 1, 1, 1, 1, 1, 1, c.start.toString(QStringLiteral("HH:mm"))},
                                   c.stop.isValid() ? std::optional<QTime>(c.stop) : std::nullopt);
        else
            s->schedulerOnceStart(QDateTime(day, c.start),
                                  c.stop.isValid() ? std::optional<QDateTime>(QDateTime(day, c.stop)) : std::nullopt);
        tickThrough(*s, QDateTime(day, QTime(7, 30)), QDateTime(day, QTime(7, 45)));
        // Nothing may fire before its minute.
        ASSERT_TRUE(events.isEmpty());
        // The machine sleeps from 07:45 until noon: the next tick comes at 12:00.
        tickThrough(*s, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(12, 10)));
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(SchedulerFixture, DailyEdgeCases)
{
    auto s = makeScheduler();
    // No weekday selected: an empty start list, no unit, no systemctl.
    s->schedulerDailyStart(QVariantList{0, 0, 0, 0, 0, 0, 0, QStringLiteral("08:00")}, std::nullopt);
    s->waitForLaunchAgent();
    EXPECT_TRUE(s->startList().isEmpty());
    EXPECT_FALSE(QFile::exists(s->launchAgent().timerPath()));
    EXPECT_TRUE(calls.isEmpty());

    // A time text that is not two parts changes nothing, stop included.
    s->schedulerDailyStart(QVariantList{1, 0, 0, 0, 0, 0, 0, QStringLiteral("08:00")}, QTime(9, 0));
    const QVariantList stop = s->stopList();
    // Each bad time, sent with a valid flag array and a new 10:00 stop, leaves the earlier start
    // and stop lists as they were.
    for (const char *bad : {"0800", "08:00:00", "", "ab:cd", "25:00"}) {
        SCOPED_TRACE(bad);
        s->schedulerDailyStart(QVariantList{0, 1, 0, 0, 0, 0, 0, QString::fromLatin1(bad)}, QTime(10, 0));
        EXPECT_EQ(s->stopList(), stop);
        EXPECT_EQ(s->startList().size(), 1);
    }
    // Too short an array is refused too.
    s->schedulerDailyStart(QVariantList{1, QStringLiteral("08:00")}, QTime(10, 0));
    EXPECT_EQ(s->stopList(), stop);

    // A stop without a start holds every day and fires.
    s->schedulerDailyStart(std::nullopt, QTime(18, 15));
    s->waitForLaunchAgent();
    EXPECT_TRUE(s->startList().isEmpty());
    EXPECT_FALSE(QFile::exists(s->launchAgent().timerPath()));
    EXPECT_EQ(s->stopList().size(), 7);
    events.clear();
    // Thursday 6 March with a fresh manager: ticks across 18:15 pause once.
    clock = QDateTime(QDate(2031, 3, 6), QTime(18, 0));
    s = makeScheduler();
    EXPECT_EQ(s->stopList().size(), 7);
    tickThrough(*s, QDateTime(QDate(2031, 3, 6), QTime(18, 13, 5)), QDateTime(QDate(2031, 3, 6), QTime(18, 17, 0)));
    EXPECT_EQ(events, QStringList{QStringLiteral("pause")});
}

TEST_F(SchedulerFixture, AHeldSystemctlHoldsNoCallerAndAClearIsNotOvertaken)
{
    QSemaphore release;
    // From here each systemctl call blocks until release holds a permit.
    held = &release;
    auto s = makeScheduler();
    QList<bool> settled;
    QObject::connect(s.get(), &TimeSchedulerManager::launchAgentSettled, [&](bool ok) { settled << ok; });
    const struct
    {
        const char *name;
        bool clearAfter;
        bool installed;
    } cases[] = {{"save", false, true}, {"save then clear", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        settled.clear();
        // The save returns while systemctl has the first command and says nothing.
        s->schedulerOnceStart(QDateTime(QDate(2031, 3, 3), QTime(7, 30)), std::nullopt);
        // The save has returned, and its lists and defaults are updated, while systemctl is still
        // blocked on its first command.
        ASSERT_TRUE(running.tryAcquire(1, 10000)) << "systemctl was not asked";
        EXPECT_EQ(s->startList().size(), 1);
        EXPECT_EQ(defaults->arrayForKey(QStringLiteral("StartSchedulerDownload")).size(), 1);
        if (c.clearAfter)
            s->schedulerOnceStart(std::nullopt, std::nullopt);
        // 100 permits let every remaining call of the case pass without blocking.
        release.release(100);
        s->waitForLaunchAgent();
        // Leftover permits are drained so each case starts with both semaphores at zero.
        running.tryAcquire(running.available());
        release.tryAcquire(release.available());

        QStringList commands;
        for (const Call &call : calls)
            commands << call.arguments.mid(1, 1);
        QStringList expected{QStringLiteral("daemon-reload"), QStringLiteral("disable"), QStringLiteral("enable")};
        if (c.clearAfter)
            expected << QStringLiteral("disable") << QStringLiteral("daemon-reload");
        EXPECT_EQ(commands, expected);
        EXPECT_EQ(QFile::exists(s->launchAgent().timerPath()), c.installed);
        EXPECT_EQ(QFile::exists(s->launchAgent().servicePath()), c.installed);
        // launchAgentSettled comes once per save or clear, the first one true.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return settled.size() == (c.clearAfter ? 2 : 1); }));
        EXPECT_TRUE(settled.first());
    }
    held = nullptr;

    // A refusal is said once systemctl has answered.
    systemctlStatus = 1;
    settled.clear();
    s->schedulerOnceStart(QDateTime(QDate(2031, 3, 3), QTime(7, 45)), std::nullopt);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !settled.isEmpty(); }));
    EXPECT_EQ(settled, QList<bool>{false});
}

TEST_F(SchedulerFixture, WithoutSystemdTheScheduleStillWorksWhileRunning)
{
    // With each call returning -1 the schedule is still saved and fires from the checks between
    // 07:29 and 07:31.
    systemctlStatus = -1;
    auto s = makeScheduler();
    s->schedulerOnceStart(QDateTime(QDate(2031, 3, 3), QTime(7, 30)), std::nullopt);
    EXPECT_EQ(s->startList().size(), 1);
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("StartSchedulerDownload")).size(), 1);
    tickThrough(*s, QDateTime(QDate(2031, 3, 3), QTime(7, 29)), QDateTime(QDate(2031, 3, 3), QTime(7, 31)));
    EXPECT_EQ(events, QStringList{QStringLiteral("resume")});
}

TEST(TimeSchedulerManager, OnCalendarOfEntries)
{
    struct Case
    {
        const char *name;
        QVariantMap entry;
        QString calendar;
    } cases[] = {
        {"weekly", TimeSchedulerManager::weeklyEntry(6, 5, 7), QStringLiteral("Sun *-*-* 06:05:00")},
        {"once", TimeSchedulerManager::onceEntry(QDateTime(QDate(2031, 2, 28), QTime(23, 59))), QStringLiteral("2031-02-28 23:59:00")},
        // Hostile or damaged entries give no calendar line rather than a broken unit.
        {"hour out of range", {{QStringLiteral("Hour"), 24}, {QStringLiteral("Minute"), 0}, {QStringLiteral("Weekday"), 1}}, QString()},
        {"weekday out of range", {{QStringLiteral("Hour"), 1}, {QStringLiteral("Minute"), 0}, {QStringLiteral("Weekday"), 8}}, QString()},
        {"a directive in the hour", {{QStringLiteral("Hour"), QStringLiteral("1\nExecStart=x")}, {QStringLiteral("Minute"), 0}}, QString()},
        {"no such day", {{QStringLiteral("Year"), 2031}, {QStringLiteral("Month"), 2}, {QStringLiteral("Day"), 30}, {QStringLiteral("Hour"), 1}, {QStringLiteral("Minute"), 0}}, QString()},
        {"before systemd's years", {{QStringLiteral("Year"), 1969}, {QStringLiteral("Month"), 1}, {QStringLiteral("Day"), 1}, {QStringLiteral("Hour"), 1}, {QStringLiteral("Minute"), 0}}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeSchedulerManager::onCalendar(c.entry), c.calendar);
    }
}

TEST_F(SchedulerFixture, WrittenUnitsPassSystemdAnalyzeVerify)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze not installed";
    auto s = makeScheduler();
    s->schedulerDailyStart(QVariantList{1, 0, 1, 0, 1, 0, 0, QStringLiteral("06:45")}, std::nullopt);
    s->schedulerOnceStart(QDateTime(QDate(2031, 3, 3), QTime(7, 9)), std::nullopt);
    s->waitForLaunchAgent();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // verify checks both written unit files; its output must also never mention the escaped unit
    // name.
    p.start(analyze, {QStringLiteral("verify"), s->launchAgent().timerPath(), s->launchAgent().servicePath()});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAll());
    // Without a system bus the tool may complain about the host; anything else is ours.
    if (!out.contains(QLatin1String("bus"), Qt::CaseInsensitive)) {
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    }
    EXPECT_FALSE(out.contains(SystemdUserTimer::escapeUnitName(TimeSchedulerManager::launchAgentLabel()))) << out.toStdString();
    // The later one-time save replaces the daily one, so only its calendar line remains.
    EXPECT_EQ(onCalendarLines(s->launchAgent().timerPath()), QStringList{QStringLiteral("2031-03-03 07:09:00")});
}

} // namespace
