/*
 * Runs the download schedule: start and stop lists of one-time or weekly entries live in the
 * settings, and a repeating in-process check resumes or pauses all downloads when their moments
 * pass. The start list is also handed to a systemd user timer through work queued on a background
 * queue. A settings flag is set before that work is queued and cleared only once nothing is
 * pending and the last work succeeded. This way a change cut off by the quit is replayed by load
 * at the next start.
 */
#include "downloads/TimeSchedulerManager.h"

#include "platform/log/ScribletLogger.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

const QString StartKey = QStringLiteral("StartSchedulerDownload");
const QString StopKey = QStringLiteral("StopSchedulerDownload");
// True while a change of the schedule may not have reached systemd: set when the work is
// queued, removed once the last work queued has been carried out.
const QString HandOverKey = QStringLiteral("SchedulerTimerHandOverPending");

// A missing or non-numeric value clears *ok and never sets it back. Callers therefore start with
// ok true and check it once after several reads.
int field(const QVariantMap &m, const char *key, bool *ok)
{
    bool good = false;
    const int v = m.value(QString::fromLatin1(key)).toInt(&good);
    if (!good)
        *ok = false;
    return v;
}

// Used only for the log; missing fields print as 0.
QString listText(const QVariantList &list)
{
    QStringList parts;
    for (const QVariant &v : list) {
        const QVariantMap m = v.toMap();
        parts << QStringLiteral("{Weekday = %1; Hour = %2; Minute = %3}")
                     .arg(m.value(QStringLiteral("Weekday")).toInt())
                     .arg(m.value(QStringLiteral("Hour")).toInt())
                     .arg(m.value(QStringLiteral("Minute")).toInt());
    }
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

TimeSchedulerManager &TimeSchedulerManager::share()
{
    // Function-local statics are initialised once, also against concurrent first calls.
    static TimeSchedulerManager *manager = [] {
        // Created on the first call with the standard settings and loaded at once. The quit hook
        // is connected only if an application object exists at that moment.
        auto *m = new TimeSchedulerManager(UserDefaults::standard());
        m->load();
        // Never deleted: the quit lets a change just made reach systemd.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, m, [m] { m->finishLaunchAgentForQuit(); });
        return m;
    }();
    return *manager;
}

// The check timer is set up here but runs only after start().
TimeSchedulerManager::TimeSchedulerManager(UserDefaults &defaults, const Clock &clock, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_agent(launchAgentLabel())
{
    m_agent.setDescriptions(QStringLiteral("Scheduled downloads of Fennix Pro"),
                            QStringLiteral("Start Fennix Pro for scheduled downloads"));
    m_agent.setArguments({QStringLiteral("-scheduled")});
    m_timer.setInterval(CheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TimeSchedulerManager::timerFireSchedule);
}

TimeSchedulerManager::~TimeSchedulerManager()
{
    m_timer.stop();
}

void TimeSchedulerManager::queueAgentWork(std::function<bool(SystemdUserTimer &, QString *error)> work, const QString &okText,
                                          const QString &failedText)
{
    // Written before the work starts: a run that ends before it is done leaves it for the
    // next start.
    if (!m_defaults.objectForKey(HandOverKey).toBool()) {
        m_defaults.setObject(HandOverKey, true);
        m_defaults.synchronize();
    }
    // The copy holds the folder, program and runner as they are now.
    ++m_agentPending;
    // The pending count is raised on the calling thread before the work is queued, so
    // waitForLaunchAgent and load see it at once.
    m_agentQueue.async([this, agent = m_agent, work = std::move(work), okText, failedText]() mutable {
        // This error text is what gets reported when the work is skipped because runs were
        // abandoned.
        QString error = QStringLiteral("the quit did not wait for systemctl");
        // Given up at the quit: nothing more is asked of systemd, the next start does it.
        const bool ok = !SystemdUserTimer::runsAbandoned() && work(agent, &error);
        // Holds only the result of the most recently finished work.
        m_agentLastOk = ok;
        {
            // The count is lowered under the mutex that the timed wait uses, so a waiter cannot
            // miss the wake-up.
            std::lock_guard lock(m_agentMutex);
            --m_agentPending;
            m_agentIdle.notify_all();
        }
        // Posted to this object: dropped with it should it go first.
        QMetaObject::invokeMethod(
            this,
            [this, ok, error, okText, failedText] {
                // Each "%1" in the failure text becomes the error. An empty text logs nothing, as
                // for a successful removal.
                const QString text = ok ? okText : QString(failedText).replace(QStringLiteral("%1"), error);
                if (!text.isEmpty())
                    ScribletLogInfo(text);
                // settleHandOver clears the flag only when this was the last pending work.
                if (ok)
                    settleHandOver();
                emit launchAgentSettled(ok);
            },
            Qt::QueuedConnection);
    });
}

void TimeSchedulerManager::waitForLaunchAgent()
{
    // An empty queue needs no pool thread to say so (the quit must not wait for one).
    if (m_agentPending.load() > 0)
        m_agentQueue.sync([] {});
    // The flag is cleared only if the last finished work succeeded.
    if (m_agentLastOk.load())
        settleHandOver();
}

// Clears the owed flag only while nothing is pending, so a change queued later keeps it set until
// that change is done too.
void TimeSchedulerManager::settleHandOver()
{
    if (m_agentPending.load() == 0 && m_defaults.objectForKey(HandOverKey).toBool()) {
        m_defaults.removeObjectForKey(HandOverKey);
        m_defaults.synchronize();
    }
}

// Waits at most timeoutMs for the pending count to reach zero, and returns whether it did.
bool TimeSchedulerManager::waitForLaunchAgent(int timeoutMs)
{
    std::unique_lock lock(m_agentMutex);
    return m_agentIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_agentPending.load() == 0; });
}

void TimeSchedulerManager::finishLaunchAgentForQuit()
{
    // On a timeout the runs are abandoned and waited for once more. The flag is left set, so load
    // replays the change.
    if (!waitForLaunchAgent(QuitWaitMs)) {
        // A hung user manager must not keep the program (and a start refused as quitting)
        // for the minute its systemctl runs may take: the change stays owed to systemd.
        ScribletLogInfo(QStringLiteral("Scheduler timer not handed to systemd before the quit; handed over at the next start"));
        SystemdUserTimer::abandonRuns();
        waitForLaunchAgent(QuitWaitMs);
        return;
    }
    // The event loop is over: what the last work's answer would have cleared is cleared here.
    if (m_agentLastOk.load())
        settleHandOver();
}

QString TimeSchedulerManager::handOverKey()
{
    return HandOverKey;
}

// Replays the current start list as a whole: an empty list removes the timer, otherwise all its
// calendars are installed.
void TimeSchedulerManager::handOverCarriedChange()
{
    ScribletLogInfo(QStringLiteral("Scheduler timer handed to systemd again: an earlier change did not reach it"));
    if (m_startDailyArray.isEmpty())
        removeLaunchAgent();
    else
        launchctlTaskByCalendar(m_startDailyArray);
}

void TimeSchedulerManager::removeLaunchAgent()
{
    queueAgentWork(
        [](SystemdUserTimer &agent, QString *) { return agent.remove(); }, QString(),
        QStringLiteral("Scheduler timer not removed (%1)"));
}

QString TimeSchedulerManager::launchAgentLabel()
{
    return QStringLiteral("com.%1.%2.scheduler").arg(QStringLiteral("iQuenmark"), QStringLiteral("Orrisca Studio"));
}

// Gives a systemd OnCalendar expression, or an empty string if a field is missing or out of range.
// For example, weekly {Weekday 3, Hour 8, Minute 5} gives "Wed *-*-* 08:05:00". A one-time entry
// gives its date as yyyy-MM-dd before the same clock part.
QString TimeSchedulerManager::onCalendar(const QVariantMap &entry)
{
    bool ok = true;
    const QTime time(field(entry, "Hour", &ok), field(entry, "Minute", &ok), 0);
    if (!ok || !time.isValid())
        return {};
    const QString clock = time.toString(QStringLiteral("HH:mm:00"));
    if (isWeekly(entry)) {
        static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        const int weekday = field(entry, "Weekday", &ok);
        if (!ok || weekday < 1 || weekday > 7)
            return {};
        return QStringLiteral("%1 *-*-* %2").arg(QString::fromLatin1(days[weekday - 1]), clock);
    }
    const QDateTime moment = onceMoment(entry);
    // systemd reads years 1970 to 9999 only.
    if (!moment.isValid() || moment.date().year() < 1970 || moment.date().year() > 9999)
        return {};
    return QStringLiteral("%1 %2").arg(moment.date().toString(QStringLiteral("yyyy-MM-dd")), clock);
}

// Every entry becomes one calendar of a single install, and each call queues its own work.
void TimeSchedulerManager::launchctlTaskByCalendar(const QVariantList &startList)
{
    QStringList calendars;
    for (const QVariant &v : startList)
        calendars << onCalendar(v.toMap());
    queueAgentWork([calendars](SystemdUserTimer &agent, QString *error) { return agent.install(calendars, error); },
                   QStringLiteral("Scheduler load ok"),
                   QStringLiteral("Scheduler load failed (%1); the schedule holds while the application runs"));
}

QDateTime TimeSchedulerManager::now() const
{
    // An injected clock, when set, replaces the wall clock for every check.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void TimeSchedulerManager::load()
{
    // The owed flag is read first because a removal queued below sets it as well.
    const bool owed = m_defaults.objectForKey(HandOverKey).toBool();
    m_startDailyArray = m_defaults.arrayForKey(StartKey);
    m_stopDailyArray = m_defaults.arrayForKey(StopKey);
    // A timer-started launch for this very moment still counts (grace window).
    m_lastCheck = now().addSecs(-GraceSeconds);
    // A one-time list whose moment lies before the grace window is released. For the start list,
    // that also queues removal of the systemd timer.
    if (dropExpired(m_startDailyArray, "==>>定时开启计划已经无效"))
        releaseStartFireResource();
    if (dropExpired(m_stopDailyArray, "==>>定时停止计划已经无效"))
        releaseStopFireResource();
    // Unless the drop above has just queued the removal, which hands over the schedule as it is.
    if (owed && m_agentPending.load() == 0)
        handOverCarriedChange();
}

// Returns at the first weekly entry, so a list holding one is never dropped. A one-time entry that
// is invalid, or older than now minus GraceSeconds, drops the whole list.
bool TimeSchedulerManager::dropExpired(QVariantList &list, const char *logText)
{
    const QDateTime limit = now().addSecs(-GraceSeconds);
    for (const QVariant &v : list) {
        const QVariantMap entry = v.toMap();
        if (isWeekly(entry))
            return false;
        const QDateTime moment = onceMoment(entry);
        if (!moment.isValid() || moment < limit) {
            ScribletLogInfo(QString::fromUtf8(logText));
            return true;
        }
    }
    return false;
}

void TimeSchedulerManager::start()
{
    m_timer.start();
}

void TimeSchedulerManager::setCommands(Command resumeAll, Command pauseAll)
{
    m_resumeAll = std::move(resumeAll);
    m_pauseAll = std::move(pauseAll);
}

QVariantMap TimeSchedulerManager::onceEntry(const QDateTime &moment)
{
    return {{QStringLiteral("Year"), moment.date().year()},  {QStringLiteral("Month"), moment.date().month()},
            {QStringLiteral("Day"), moment.date().day()},    {QStringLiteral("Hour"), moment.time().hour()},
            {QStringLiteral("Minute"), moment.time().minute()}};
}

QVariantMap TimeSchedulerManager::weeklyEntry(int hour, int minute, int weekday)
{
    return {{QStringLiteral("Hour"), hour}, {QStringLiteral("Minute"), minute}, {QStringLiteral("Weekday"), weekday}};
}

// Weekly and one-time entries differ only by the presence of the Weekday key.
bool TimeSchedulerManager::isWeekly(const QVariantMap &entry)
{
    return entry.contains(QStringLiteral("Weekday"));
}

// Seconds are always 0, and any missing field or impossible date gives an invalid QDateTime.
QDateTime TimeSchedulerManager::onceMoment(const QVariantMap &entry)
{
    bool ok = true;
    const QDate date(field(entry, "Year", &ok), field(entry, "Month", &ok), field(entry, "Day", &ok));
    const QTime time(field(entry, "Hour", &ok), field(entry, "Minute", &ok), 0);
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// Gives the latest moment of the entry in the window (from, to]. A one-time entry is tested
// directly. A weekly one is found by walking back day by day from to's date, stopping at from's
// date or after eight days. For example, weekday 1 at 10:00, with from Monday 09:59:31 and to
// Monday 10:00:01, matches on the first day.
QDateTime TimeSchedulerManager::latestMomentIn(const QVariantMap &entry, const QDateTime &from, const QDateTime &to)
{
    if (!isWeekly(entry)) {
        const QDateTime moment = onceMoment(entry);
        return moment.isValid() && moment > from && moment <= to ? moment : QDateTime();
    }
    bool ok = true;
    const int weekday = field(entry, "Weekday", &ok);
    const QTime time(field(entry, "Hour", &ok), field(entry, "Minute", &ok), 0);
    if (!ok || !time.isValid() || weekday < 1 || weekday > 7)
        return {};
    // A week back is enough: later weeks give the same latest moment.
    for (QDate d = to.date(); d >= from.date() && d >= to.date().addDays(-7); d = d.addDays(-1)) {
        if (d.dayOfWeek() != weekday)
            continue;
        const QDateTime moment(d, time);
        if (moment > from && moment <= to)
            return moment;
    }
    return {};
}

void TimeSchedulerManager::timerFireSchedule()
{
    // Like the menu-driven original, the check looks one second ahead.
    const QDateTime to = now().addSecs(1);
    // The window starts where the last check ended. When that is missing or not earlier than to,
    // as after the clock goes back, the window spans one check interval before to.
    const QDateTime from = m_lastCheck.isValid() && m_lastCheck < to ? m_lastCheck : to.addSecs(-CheckIntervalMs / 1000);
    m_lastCheck = to;

    struct Due
    {
        QDateTime moment;
        bool start;
        bool once;
    };
    QList<Due> due;
    // Only the latest due moment of each list counts, so several weekly entries in one window fire
    // once.
    for (const auto &[list, isStart] : {std::pair{&m_startDailyArray, true}, std::pair{&m_stopDailyArray, false}}) {
        QDateTime latest;
        bool once = false;
        for (const QVariant &v : *list) {
            const QVariantMap entry = v.toMap();
            QDateTime moment;
            if (isWeekly(entry)) {
                moment = latestMomentIn(entry, from, to);
            } else {
                // One-time entries have no lower bound: a moment missed in sleep is due once.
                const QDateTime m = onceMoment(entry);
                if (m.isValid() && m <= to)
                    moment = m;
            }
            if (moment.isValid() && (!latest.isValid() || moment > latest)) {
                latest = moment;
                // Remembers whether the winning entry is one-time, so that only such an entry
                // releases its list after firing.
                once = !isWeekly(entry);
            }
        }
        if (latest.isValid())
            due.append({latest, isStart, once});
    }
    // In time order, a start before a stop of the same moment: what is left is what the
    // latest moment asked for.
    std::stable_sort(due.begin(), due.end(), [](const Due &a, const Due &b) { return a.moment < b.moment; });
    // A fired one-time entry releases its list and cannot fire again on the next check. Releasing
    // the start list also removes the systemd timer.
    for (const Due &d : due) {
        if (d.start) {
            performResumeAll();
            if (d.once)
                releaseStartFireResource();
        } else {
            performPauseAll();
            if (d.once)
                releaseStopFireResource();
        }
    }
}

void TimeSchedulerManager::performResumeAll()
{
    // The command runs only if set; the signal is emitted either way.
    if (m_resumeAll)
        m_resumeAll();
    emit resumeAllPerformed();
}

void TimeSchedulerManager::performPauseAll()
{
    if (m_pauseAll)
        m_pauseAll();
    emit pauseAllPerformed();
}

// Each list is replaced by one one-time entry, or released when its moment is absent. Only the
// start goes to systemd; the stop is acted on by the in-process check alone.
void TimeSchedulerManager::schedulerOnceStart(const std::optional<QDateTime> &start, const std::optional<QDateTime> &stop)
{
    if (start) {
        const QDateTime s = *start;
        ScribletLogInfo(QString::fromUtf8("==>>once start at %1年%2月%3日%4时%5分")
                            .arg(s.date().year()).arg(s.date().month()).arg(s.date().day())
                            .arg(s.time().hour()).arg(s.time().minute()));
        m_startDailyArray = {onceEntry(s)};
        launchctlTaskByCalendar(m_startDailyArray);
        m_defaults.setObject(StartKey, m_startDailyArray);
    } else {
        releaseStartFireResource();
    }
    if (stop) {
        const QDateTime s = *stop;
        ScribletLogInfo(QString::fromUtf8("==>>once stop at %1年%2月%3日%4时%5分")
                            .arg(s.date().year()).arg(s.date().month()).arg(s.date().day())
                            .arg(s.time().hour()).arg(s.time().minute()));
        m_stopDailyArray = {onceEntry(s)};
        m_defaults.setObject(StopKey, m_stopDailyArray);
    } else {
        releaseStopFireResource();
    }
    // One flush covers both lists; the release functions also flush on their own.
    m_defaults.synchronize();
}

// start holds seven day flags, Monday first, where 1 marks a day, plus an "H:M" string at index 7.
// For example, [1,0,0,0,0,0,1,"8:30"] gives weekly entries for days 1 and 7 at 08:30. A malformed
// start returns before the stop is touched or anything is flushed.
void TimeSchedulerManager::schedulerDailyStart(const std::optional<QVariantList> &start, const std::optional<QTime> &stop)
{
    QList<int> days;
    if (!start) {
        releaseStartFireResource();
    } else {
        const QVariantList &array = *start;
        const QStringList parts = array.value(7).toString().split(QLatin1Char(':'));
        if (array.size() < 8 || parts.size() != 2)
            return;
        bool hOk = false;
        bool mOk = false;
        const int hour = parts[0].trimmed().toInt(&hOk);
        const int minute = parts[1].trimmed().toInt(&mOk);
        if (!hOk || !mOk || !QTime::isValid(hour, minute, 0))
            return;
        QVariantList list;
        for (int i = 0; i < 7; ++i) {
            if (array[i].toInt() == 1) {
                days << i + 1;
                list << weeklyEntry(hour, minute, i + 1);
            }
        }
        ScribletLogInfo(QStringLiteral("==>>daily start at : %1").arg(listText(list)));
        m_startDailyArray = list;
        // With no day flagged, the systemd timer is removed but the empty list is still stored,
        // unlike a release.
        if (list.isEmpty())
            removeLaunchAgent();
        else
            launchctlTaskByCalendar(list);
        m_defaults.setObject(StartKey, list);
    }
    if (stop) {
        // Without a start day the stop would never fire: it then holds every day.
        if (days.isEmpty())
            days = {1, 2, 3, 4, 5, 6, 7};
        QVariantList list;
        for (int d : days)
            list << weeklyEntry(stop->hour(), stop->minute(), d);
        ScribletLogInfo(QStringLiteral("==>>daily stop at : %1").arg(listText(list)));
        m_stopDailyArray = list;
        m_defaults.setObject(StopKey, list);
    } else {
        releaseStopFireResource();
    }
    m_defaults.synchronize();
}

void TimeSchedulerManager::releaseStartFireResource()
{
    // The removal is queued, so it reaches systemd only after this returns.
    m_startDailyArray.clear();
    for (const char *key : {"StartSchedulerDownload", "TimeSchedulerStartDownloadState", "TimeSchedulerOnceAtDate",
                            "TimeSchedulerDailyWeekDay"})
        m_defaults.removeObjectForKey(QString::fromLatin1(key));
    m_defaults.synchronize();
    removeLaunchAgent();
}

void TimeSchedulerManager::releaseStopFireResource()
{
    // The stop list has no systemd part, so only the settings are cleared.
    m_stopDailyArray.clear();
    m_defaults.removeObjectForKey(StopKey);
    m_defaults.removeObjectForKey(QStringLiteral("TimeSchedulerStopDownloadState"));
    m_defaults.synchronize();
}

QString TimeSchedulerManager::weekdayString(int weekday)
{
    static const char *const letters = "MTWRFSU";
    // One letter per weekday 1 to 7, Monday first; any other value gives "N".
    return weekday >= 1 && weekday <= 7 ? QString(QLatin1Char(letters[weekday - 1])) : QStringLiteral("N");
}
