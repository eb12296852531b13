#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"

#include "downloads/store/LibrarySchema.h"
#include "downloads/store/LogCheckpoint.h"
#include "platform/AppPaths.h"
#include "platform/DiskReserve.h"
#include "platform/DiskRoom.h"
#include "platform/MainBundle.h"
#include "platform/PropertyList.h"
#include "platform/SafeFileReader.h"
#include "platform/StoreProblems.h"
#include "platform/UserDefaults.h"
#include "reelgrab/Func.h"
#include "reelgrab/QVReelgrabSpareHelper.h"
#include "reelgrab/QVWebSnifferProcess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// One connection per use, closed at once: the library page owns its own connection to the file.
class Database
{
public:
    explicit Database(const QString &path)
    {
        if (!SafeFileReader::isRegularOrMissing(path))
            return;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            Func(FuncLogError, QStringLiteral("==>> open %1 failed: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(m_db))));
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 5000);
        LogCheckpoint::moveOffThread(m_db);
        m_inLog = text("PRAGMA journal_mode=WAL") == "wal";
        // A store is on the disk once it returns: a power cut after it keeps the state the user
        // set, one during it leaves the store before (the log's frames are whole or are not
        // read). In the log a commit is whole or unread however it is synced, so the commit
        // does not wait for the disk: the store syncs the log once it has let go of the write
        // lock (syncLog). Behind a batch of downloads the disk takes up to a second for it, and
        // the library's writes on the main thread would wait as long for the lock.
        exec(m_inLog ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
        migrate(path);
    }
    // The file as it stands, read from a copy: for a file that cannot be opened for writing.
    static std::unique_ptr<Database> copyOf(const QString &path, QString *error)
    {
        std::unique_ptr<Database> db(new Database);
        db->m_db = LibrarySchema::openCopyInMemory(path, error);
        if (!db->m_db)
            return nullptr;
        db->m_copy = true;
        db->migrate(path);
        return db;
    }
    bool isCopy() const { return m_copy; }
    ~Database() { sqlite3_close(m_db); }
    bool isOpen() const { return m_db; }
    bool exec(const char *sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            Func(FuncLogError, QStringLiteral("==>> %1: %2").arg(QString::fromUtf8(sql).left(60), QString::fromUtf8(err ? err : "")));
            sqlite3_free(err);
            return false;
        }
        return true;
    }
    qint64 scalar(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        qint64 v = 0;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
    QByteArray text(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        QByteArray v;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v.toLower();
    }
    // What this connection committed to the log, on the disk; outside any transaction. Without
    // the log every commit was synced in full.
    bool syncLog()
    {
        if (!m_inLog)
            return true;
        sqlite3_file *log = nullptr;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
            return false;
        return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK;
    }
    sqlite3 *handle() const { return m_db; }

private:
    Database() = default;
    void migrate(const QString &path)
    {
        QString error;
        if (!LibrarySchema::migrate(m_db, &error))
            Func(FuncLogError, QStringLiteral("==>> %1 not brought up to date: %2").arg(path, error));
    }

    sqlite3 *m_db = nullptr;
    bool m_copy = false;
    bool m_inLog = false;
};

void bindText(sqlite3_stmt *st, int i, const QString &s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// SQLite names a full disk in several ways (no room for the log, for its index, an I/O error);
// the disk's own measure tells.
bool noRoomFor(const QString &path)
{
    const qint64 freeBytes = DiskRoom::freeBytesAt(QFileInfo(path).absolutePath());
    return freeBytes >= 0 && freeBytes < 64 * 1024;
}

bool isYouTube(const QString &host)
{
    const QString h = host.toLower();
    return h == QLatin1String("youtube.com") || h.endsWith(QLatin1String(".youtube.com")) || h == QLatin1String("youtu.be");
}

// A spare helper: the first starts once the application has settled, a taken one is replaced
// after the taker's own start (at once while tasks wait), and one that fails is tried again a
// few times, further apart.
constexpr int SpareStartDelayMs = 1000;
constexpr int SpareRefillDelayMs = 300;
constexpr int SpareRetryDelayMs = 5000;
constexpr int SpareRetries = 3;
// Removed tasks handed to deleteLater in one turn; each one's end is logged, and 20,000 at once
// took longer than a tenth of a second.
constexpr int ReleaseBatch = 500;

// Tests: run on the store's thread after its commit, before the log is synced.
std::function<void()> g_beforeLogSync;

} // namespace

// The stored queue while it is read: rows come in DownloadID order, a batch per statement, so
// no read stays open between two steps.
struct QVReelgrabTaskDispatcher::Loading
{
    explicit Loading(std::unique_ptr<Database> database) : db(std::move(database)) {}
    ~Loading()
    {
        sqlite3_finalize(rows);
        sqlite3_finalize(inLibrary);
    }
    // The rows to read, and the last of them; false with *error when they cannot be read.
    bool prepare(qint64 *upTo, QString *error);
    // The failure was another connection's lock: the file is being written, not unwritable.
    bool locked = false;
    std::unique_ptr<Database> db;
    sqlite3_stmt *rows = nullptr;
    sqlite3_stmt *inLibrary = nullptr;
    bool autoResume = false;
    // The tasks read, each with its stored place in the queue.
    QList<QPair<QPointer<QVReelgrabTask>, qint64>> placed;
    // Files of rows under way last written before this are finished downloads, not this run's.
    QDateTime startedAt = QDateTime::currentDateTimeUtc();
};

QVReelgrabTaskDispatcher::QVReelgrabTaskDispatcher(const QVariantMap &preference, QObject *parent)
    : QObject(parent), m_preferences(preference)
{
    m_runTimer.setSingleShot(true);
    m_runTimer.setInterval(0);
    connect(&m_runTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::runWaitingTasks);
    m_storeTimer.setSingleShot(true);
    m_storeTimer.setInterval(StoreDelayMs);
    connect(&m_storeTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::storeInSteps);
    m_storeRetryTimer.setSingleShot(true);
    m_storeRetryTimer.setInterval(StoreRetryMs);
    connect(&m_storeRetryTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::storeInSteps);
    m_spareTimer.setSingleShot(true);
    connect(&m_spareTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::balanceSpares);
    // The queue's start counts as a page asked for: the first spare keeps a browser a while.
    m_browserLinger.setSingleShot(true);
    m_browserLinger.setInterval(IdleBrowserMs);
    connect(&m_browserLinger, &QTimer::timeout, this, [this] { scheduleSpareHelper(0); });
    m_browserLinger.start();
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(0);
    connect(&m_releaseTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::releaseBatch);
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        if (loadStep(LoadStepRows, LoadStepMs))
            m_loadTimer.start();
        else
            endLoading();
    });
    m_reserveTimer.setInterval(ReserveCheckMs);
    connect(&m_reserveTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::keepReserve);
    m_roomTimer.setInterval(RoomCheckMs);
    connect(&m_roomTimer, &QTimer::timeout, this, &QVReelgrabTaskDispatcher::checkRoom);
    m_loadAgainTimer.setSingleShot(true);
    m_loadAgainTimer.setInterval(LoadAgainMs);
    connect(&m_loadAgainTimer, &QTimer::timeout, this, [this] {
        if (loadAgain())
            synchronize();
    });
    writeClientPreferences();
    scheduleSpareHelper(SpareStartDelayMs);
}

QVReelgrabTaskDispatcher::~QVReelgrabTaskDispatcher()
{
    m_loadTimer.stop();
    m_loadAgainTimer.stop();
    m_load.reset();
    endSpareHelpers();
    storeNow();
    for (QVReelgrabTask *t : std::as_const(m_tasks)) {
        t->setDispatcher(nullptr);
        t->terminateReelgrabTask();
    }
}

void QVReelgrabTaskDispatcher::setObjectForPreferenceKey(const QVariant &value, const QString &key)
{
    m_preferences.insert(key, value);
    writeClientPreferences();
    if (key == QLatin1String("download-max-tasks"))
        scheduleRun();
    if (key == QLatin1String("download-spare-helper")) {
        m_spareFailures = 0;
        if (keepsSpareHelper())
            scheduleSpareHelper(SpareStartDelayMs);
        else
            endSpareHelpers();
    }
}

bool QVReelgrabTaskDispatcher::keepsSpareHelper() const
{
    return UserDefaults::toBool(m_preferences.value(QStringLiteral("download-spare-helper")));
}

void QVReelgrabTaskDispatcher::scheduleSpareHelper(int delayMs)
{
    if (!keepsSpareHelper() && m_spares.isEmpty())
        return;
    if (!m_spareTimer.isActive() || m_spareTimer.remainingTime() > delayMs)
        m_spareTimer.start(delayMs);
}

void QVReelgrabTaskDispatcher::setIdleBrowserForTesting(int ms)
{
    m_browserLinger.setInterval(ms);
    m_browserLinger.start();
    scheduleSpareHelper(0);
}

void QVReelgrabTaskDispatcher::balanceSpares()
{
    m_spares.removeIf([](const QPointer<QVReelgrabSpareHelper> &s) { return !s || s->hasEnded(); });
    if (!keepsSpareHelper()) {
        endSpareHelpers();
        return;
    }
    // The tasks the next runs take, in the order they take them.
    const int limit = maxRunningTasks();
    QList<QVReelgrabTask *> next;
    for (QVReelgrabTask *t : std::as_const(m_tasks)) {
        const qint32 s = t->downloadStatus();
        if ((s == QVReelgrabTaskStatusQueued || s == QVReelgrabTaskStatusWaiting) && !isRunning(t) && !t->hasHelperProcess()) {
            next.append(t);
            if (next.size() == limit)
                break;
        }
    }
    const int wanted = next.isEmpty() ? 1 : int(next.size());
    int browsers = 0;
    if (next.isEmpty()) {
        browsers = m_browserLinger.isActive() ? 1 : 0;
    } else {
        for (QVReelgrabTask *t : std::as_const(next))
            if (QVWebSnifferProcess::mayRunPage(t->storedPageUrl())) {
                ++browsers;
                m_browserLinger.start();
            }
    }
    int withBrowser = 0;
    for (const auto &s : std::as_const(m_spares))
        withBrowser += s->hasPageBrowser() ? 1 : 0;
    int plain = int(m_spares.size()) - withBrowser;
    // Those of a kind the queue no longer wants go first, the youngest (least ready) of them.
    for (qsizetype i = m_spares.size() - 1; i >= 0; --i) {
        QVReelgrabSpareHelper *s = m_spares[i];
        const bool browser = s->hasPageBrowser();
        const bool surplus = browser ? withBrowser > browsers : plain > wanted - browsers;
        if (!surplus)
            continue;
        (browser ? withBrowser : plain) -= 1;
        m_spares.removeAt(i);
        delete s;
    }
    if (m_spareFailures > SpareRetries)
        return;
    while (withBrowser < browsers && int(m_spares.size()) < wanted) {
        startSpareHelper(true);
        ++withBrowser;
    }
    while (int(m_spares.size()) < wanted) {
        const qsizetype had = m_spares.size();
        startSpareHelper(false);
        if (m_spares.size() == had)
            break;
    }
}

void QVReelgrabTaskDispatcher::startSpareHelper(bool pageBrowser)
{
    const QString executable = QVReelgrabTask::helperExecutable();
    if (!QFileInfo(executable).isFile())
        return;
    auto *spare = new QVReelgrabSpareHelper(this);
    connect(spare, &QVReelgrabSpareHelper::becameReady, this, [this]() { m_spareFailures = 0; });
    connect(spare, &QVReelgrabSpareHelper::ended, this, [this, spare]() {
        if (!m_spares.removeOne(spare))
            return;
        spare->deleteLater();
        // One that keeps failing is not started over and over: a few tries, further apart.
        if (++m_spareFailures <= SpareRetries)
            scheduleSpareHelper(SpareRetryDelayMs * m_spareFailures);
    });
    if (!spare->start(executable, QVReelgrabTask::helperArguments(), QVReelgrabTask::launchTimeoutMs(), pageBrowser)) {
        delete spare;
        return;
    }
    m_spares.append(spare);
}

void QVReelgrabTaskDispatcher::endSpareHelpers()
{
    m_spareTimer.stop();
    const auto spares = std::exchange(m_spares, {});
    for (const auto &s : spares)
        delete s.data();
}

bool QVReelgrabTaskDispatcher::hasReadySpareHelper() const
{
    return std::any_of(m_spares.begin(), m_spares.end(), [](const auto &s) { return s && s->isReady(); });
}

qint64 QVReelgrabTaskDispatcher::spareHelperProcessId() const
{
    for (const auto &s : m_spares)
        if (s && s->isReady())
            return s->processId();
    return m_spares.isEmpty() || !m_spares.first() ? 0 : m_spares.first()->processId();
}

int QVReelgrabTaskDispatcher::spareHelperCount() const
{
    return int(std::count_if(m_spares.begin(), m_spares.end(), [](const auto &s) { return s && !s->hasEnded(); }));
}

int QVReelgrabTaskDispatcher::spareHelpersWithPageBrowser() const
{
    return int(std::count_if(m_spares.begin(), m_spares.end(),
                             [](const auto &s) { return s && !s->hasEnded() && s->hasPageBrowser(); }));
}

QVReelgrabSpareHelper *QVReelgrabTaskDispatcher::takeSpareHelper(const QString &executable, const QStringList &arguments,
                                                                 const QString &pageUrl)
{
    // Started for another program, engine library or connection road: none of them will do.
    for (qsizetype i = m_spares.size() - 1; i >= 0; --i) {
        QVReelgrabSpareHelper *s = m_spares[i];
        if (s && s->isReady() && !s->suits(executable, arguments)) {
            m_spares.removeAt(i);
            delete s;
        }
    }
    // A ready one of the kind the task needs, else any ready one (a browser it does not need is
    // ended by the helper; one it needs is started there).
    const bool page = QVWebSnifferProcess::mayRunPage(pageUrl);
    QVReelgrabSpareHelper *spare = nullptr;
    for (const auto &s : std::as_const(m_spares))
        if (s && s->isReady() && (!spare || (s->hasPageBrowser() == page && spare->hasPageBrowser() != page)))
            spare = s;
    if (!spare) {
        // Still starting: the task launches its own, this one waits for the next.
        scheduleSpareHelper(SpareStartDelayMs);
        return nullptr;
    }
    m_spares.removeOne(spare);
    spare->disconnect(this);
    spare->setParent(nullptr);
    scheduleSpareHelper(SpareRefillDelayMs);
    return spare;
}

int QVReelgrabTaskDispatcher::maxRunningTasks() const
{
    const QVariant v = m_preferences.value(QStringLiteral("download-max-tasks"));
    const qint64 n = v.isValid() ? UserDefaults::toInteger(v) : 3;
    return int(qBound<qint64>(qint64(1), n, qint64(32)));
}

void QVReelgrabTaskDispatcher::writeClientPreferences() const
{
    const QString path = QVReelgrabTask::clientPreferencesPath();
    AppPaths::ensureFolder(QFileInfo(path).absolutePath());
    QVariantMap prefs;
    for (auto it = m_preferences.cbegin(); it != m_preferences.cend(); ++it)
        if (it.value().isValid())
            prefs.insert(it.key(), it.value());
    for (const char *key : {"download-speedup", "download-ffmpeg", "download-swiftcarry"})
        if (!prefs.contains(QLatin1String(key)))
            prefs.insert(QLatin1String(key), key == QLatin1String("download-speedup") ? QVariant(false) : QVariant(QString()));
    QString error;
    if (!PropertyList::writeFile(path, prefs, &error))
        Func(FuncLogError, error);
}

int QVReelgrabTaskDispatcher::userSelectedContentOfURL(const QString &url) const
{
    if (url.size() > MaxAddressLength)
        return ContentRefused;
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return ContentRefused;
    // A play list page of the big video site is queued at once; every other page asks.
    const QUrlQuery q(u);
    if (isYouTube(u.host()) && q.hasQueryItem(QStringLiteral("list")) && !q.hasQueryItem(QStringLiteral("v")))
        return ContentAddAtOnce;
    return ContentOrdinaryPage;
}

void QVReelgrabTaskDispatcher::reserveTaskIds(int count)
{
    if (m_idsTo - m_idsFrom + 1 >= count || m_databasePath.isEmpty())
        return;
    // A block at a time: a commit for every task added makes a long play list wait on the disk.
    constexpr int Block = 64;
    const int wanted = qMax(count, Block);
    Database db(m_databasePath);
    QString error;
    const qint64 first = db.isOpen() ? LibrarySchema::reserveDownloadIds(db.handle(), wanted, &error) : 0;
    if (first > 0) {
        m_idsFrom = first;
        m_idsTo = first + wanted - 1;
        m_lastTaskId = qMax(m_lastTaskId, m_idsTo);
        return;
    }
    Func(FuncLogError, QStringLiteral("==>> no download identifier from %1: %2").arg(m_databasePath, error));
}

qint64 QVReelgrabTaskDispatcher::nextTaskId()
{
    // The file hands out identifiers to this queue and to the library page alike, so a task
    // not stored yet never shares its identifier with a finished download added meanwhile.
    reserveTaskIds(1);
    if (m_idsFrom <= m_idsTo)
        return m_idsFrom++;
    qint64 maxId = m_lastTaskId;
    for (QVReelgrabTask *t : std::as_const(m_tasks))
        maxId = qMax(maxId, t->taskId());
    m_lastTaskId = maxId + 1;
    return m_lastTaskId;
}

bool QVReelgrabTaskDispatcher::isQueued(const QVReelgrabTask *task) const
{
    // Set by enqueue and cleared when the task leaves the queue: no search of the queue.
    return task && task->dispatcher() == this && !(m_leaving && m_leaving->contains(const_cast<QVReelgrabTask *>(task)));
}

QVReelgrabTask *QVReelgrabTaskDispatcher::makeTask(const QString &url, const QVariantMap &params, qint64 id)
{
    auto *task = new QVReelgrabTask(this);
    task->setPageUrl(url.trimmed());
    const qint32 contents = params.contains(QStringLiteral("Contents"))
        ? qint32(UserDefaults::toInteger(params.value(QStringLiteral("Contents"))))
        : qint32(QVReelgrabContentVideo);
    task->setDownloadContent(contents);
    if (params.contains(QStringLiteral("Quality")))
        task->setExpectMediaQuality(qint32(UserDefaults::toInteger(params.value(QStringLiteral("Quality")))));
    else if (isYouTube(QUrl(url).host()) && m_preferences.contains(QStringLiteral("download-desire-resolution-4-Youtube"))) {
        const qint64 q = UserDefaults::toInteger(m_preferences.value(QStringLiteral("download-desire-resolution-4-Youtube")));
        if (q > 0)
            task->setExpectMediaQuality(qint32(q));
    }
    const QString subtitle = params.value(QStringLiteral("SubtitleCode")).toString();
    if (!subtitle.isEmpty())
        task->setSubtitleCode(subtitle);
    task->setMatchSubtitle(contents & QVReelgrabContentSubtitle);
    task->setBrowser(params.value(QStringLiteral("Browser")).toString());
    // Handed over with the page (extension or address): the helper keeps them for its host.
    task->setCookies(params.value(QStringLiteral("Cookies")).toString());
    const QVariant format = params.value(QStringLiteral("Format"));
    if (format.typeId() == QMetaType::QString)
        task->setMediaExtName(format.toString());
    QString folder = m_preferences.value(QStringLiteral("download-directory")).toString();
    if (folder.isEmpty())
        folder = m_bulkFolder.isEmpty() ? AppPaths::defaultDownloadFolder() : m_bulkFolder;
    task->setTargetFilePath(folder);
    task->setTaskId(id > 0 ? id : nextTaskId());
    return task;
}

void QVReelgrabTaskDispatcher::enqueue(QVReelgrabTask *task)
{
    task->setParent(this);
    task->setDispatcher(this);
    m_tasks.append(task);
}

bool QVReelgrabTaskDispatcher::addReelgrabTask(const QString &url, const QVariantMap &params)
{
    const int content = userSelectedContentOfURL(url);
    if (content != ContentOrdinaryPage && content != ContentAddAtOnce)
        return false;
    if (content == ContentAddAtOnce && m_delegate && !m_delegate->isPlaylistCouldAnalyst(url, params))
        return false;
    QVReelgrabTask *task = makeTask(url, params);
    if (m_delegate && !m_delegate->reelgrabTaskCouldAdd(task)) {
        delete task;
        return false;
    }
    enqueue(task);
    if (m_delegate)
        m_delegate->reelgrabTaskDidAdded(task);
    storeSoon();
    scheduleRun();
    return true;
}

bool QVReelgrabTaskDispatcher::addReelgrabTasks(const QStringList &urls, const QString &from, const QVariantMap &params)
{
    QList<TaskRequest> requests;
    requests.reserve(urls.size());
    for (const QString &url : urls)
        requests.append({url, params});
    return addReelgrabTasks(requests, from);
}

bool QVReelgrabTaskDispatcher::addReelgrabTasks(const QList<TaskRequest> &requests, const QString &from)
{
    QList<TaskRequest> accepted;
    for (const TaskRequest &request : requests)
        if (userSelectedContentOfURL(request.first) != ContentRefused)
            accepted.append(request);
    reserveTaskIds(int(accepted.size()));
    // Finding the default folder reads the user's folder settings: once, not once a task.
    if (!accepted.isEmpty() && m_preferences.value(QStringLiteral("download-directory")).toString().isEmpty())
        m_bulkFolder = AppPaths::defaultDownloadFolder();
    QList<QVReelgrabTask *> made;
    for (const TaskRequest &request : std::as_const(accepted))
        made.append(makeTask(request.first, request.second));
    m_bulkFolder.clear();
    if (made.isEmpty())
        return false;
    bool allowed = true;
    if (m_delegate) {
        const auto fromAnswer = m_delegate->reelgrabTasksCouldAddFrom(made, from);
        allowed = fromAnswer ? *fromAnswer : m_delegate->reelgrabTasksCouldAdd(made);
    }
    if (!allowed) {
        qDeleteAll(made);
        return false;
    }
    for (QVReelgrabTask *t : std::as_const(made))
        enqueue(t);
    if (m_delegate)
        m_delegate->reelgrabTasksDidAdd(made);
    storeSoon();
    scheduleRun();
    return true;
}

void QVReelgrabTaskDispatcher::pauseTasks(const QList<QVReelgrabTask *> *tasks)
{
    if (!tasks && (m_load || m_unread))
        m_pauseUnread = true;
    const QList<QVReelgrabTask *> list = tasks ? *tasks : m_tasks;
    for (QVReelgrabTask *t : list) {
        if (!isQueued(t))
            continue;
        // A queued task that never ran is held back as well.
        if (t->downloadStatus() == QVReelgrabTaskStatusQueued)
            t->setDownloadStatus(QVReelgrabTaskStatusWaiting);
        // Held by the start, now paused by the user: it stays paused at the next start too.
        if (t->isHeldAtStart())
            t->setDownloadStatus(QVReelgrabTaskStatusPaused);
        m_resumed.remove(t);
        t->pause();
    }
    storeSoon();
}

void QVReelgrabTaskDispatcher::restartTasks(const QList<QVReelgrabTask *> *tasks)
{
    const QList<QVReelgrabTask *> list = tasks ? *tasks : m_tasks;
    for (QVReelgrabTask *t : list) {
        if (!isQueued(t))
            continue;
        switch (t->downloadStatus()) {
        case QVReelgrabTaskStatusPaused:
            t->resume();
            break;
        case QVReelgrabTaskStatusFailed:
        case QVReelgrabTaskStatusSniffingFailed:
        case QVReelgrabTaskStatusCancelled:
            t->terminateReelgrabTask();
            t->retry();
            break;
        default:
            break;
        }
    }
    storeSoon();
    scheduleRun();
}

void QVReelgrabTaskDispatcher::removeTasks(const QList<QVReelgrabTask *> *tasks)
{
    // Removing every task removes the rows a load has not read yet too: they would come back.
    if (!tasks && m_load) {
        m_loadTimer.stop();
        endLoading();
    }
    const QList<QVReelgrabTask *> list = tasks ? *tasks : m_tasks;
    // Taken out of the queue together at the end: one pass over it, not one for each task.
    QSet<QVReelgrabTask *> leaving;
    m_leaving = &leaving;
    for (QVReelgrabTask *t : list) {
        if (!isQueued(t))
            continue;
        if (m_delegate)
            m_delegate->reelgrabTaskWillbeRemoved(t);
        t->removeFromDispatcher();  // ends the helper and calls removeReelgrabTask
        if (isQueued(t))
            drop(t);
    }
    m_leaving = nullptr;
    if (!leaving.isEmpty())
        m_tasks.removeIf([&leaving](QVReelgrabTask *t) { return leaving.contains(t); });
    storeSoon();
    scheduleRun();
}

void QVReelgrabTaskDispatcher::rearrange(const QList<QVReelgrabTask *> &order)
{
    QList<QVReelgrabTask *> arranged;
    for (QVReelgrabTask *t : order)
        if (m_tasks.contains(t) && !arranged.contains(t))
            arranged.append(t);
    for (QVReelgrabTask *t : std::as_const(m_tasks))
        if (!arranged.contains(t))
            arranged.append(t);
    m_tasks = arranged;
    if (m_load)
        m_rearrangedWhileLoading = true;
    storeSoon();
    scheduleRun();
}

bool QVReelgrabTaskDispatcher::cancelAllTasks()
{
    // A load cut short leaves its unread rows in the file for the next start.
    m_loadTimer.stop();
    m_load.reset();
    m_runTimer.stop();
    for (QVReelgrabTask *t : std::as_const(m_tasks)) {
        if (!isRunning(t) && !t->hasHelperProcess())
            continue;
        t->terminateReelgrabTask();
        // Stored as under way, not as paused by the user: its partial data stays, and the next
        // start resumes it or holds it as "download-auto-resume" says. One the user paused
        // (its helper kept for the resume) stays paused.
        if (t->downloadStatus() != QVReelgrabTaskStatusPaused)
            t->setDownloadStatus(QVReelgrabTaskStatusWaiting);
    }
    m_resumed.clear();
    return storeNow() || m_databasePath.isEmpty();
}

QList<QVReelgrabTask *> QVReelgrabTaskDispatcher::tasks() const { return m_tasks; }

bool QVReelgrabTaskDispatcher::isRunning(QVReelgrabTask *task) const
{
    switch (task->downloadStatus()) {
    case QVReelgrabTaskStatusSniffing:
    case QVReelgrabTaskStatusDownloading:
    case QVReelgrabTaskStatusCompleted:
        return true;
    case QVReelgrabTaskStatusQueued:
    case QVReelgrabTaskStatusWaiting:
        // Told to go on (resumed, or retried while its helper was still paused) and not yet
        // answered: its helper runs it, so it holds its slot.
        return m_resumed.contains(task) && task->hasServiceProxy();
    default:
        return false;
    }
}

int QVReelgrabTaskDispatcher::runningTaskCount() const
{
    int n = 0;
    for (QVReelgrabTask *t : m_tasks)
        n += isRunning(t) ? 1 : 0;
    return n;
}

void QVReelgrabTaskDispatcher::scheduleRun()
{
    if (!m_runTimer.isActive())
        m_runTimer.start();
}

void QVReelgrabTaskDispatcher::runWaitingTasks()
{
    // Tasks told to go on that have since moved on (the helper answered, or the user paused
    // them again) are not "resumed" any more.
    for (auto it = m_resumed.begin(); it != m_resumed.end();) {
        const qint32 s = m_tasks.contains(*it) ? (*it)->downloadStatus() : -1;
        if (s != QVReelgrabTaskStatusWaiting && s != QVReelgrabTaskStatusQueued)
            it = m_resumed.erase(it);
        else
            ++it;
    }
    int running = runningTaskCount();
    const int limit = maxRunningTasks();
    int failed = 0;
    for (QVReelgrabTask *t : QList<QVReelgrabTask *>(m_tasks)) {
        if (running >= limit)
            break;
        const qint32 s = t->downloadStatus();
        if (s != QVReelgrabTaskStatusQueued && s != QVReelgrabTaskStatusWaiting)
            continue;
        if (isRunning(t))
            continue;
        const bool live = t->hasServiceProxy();
        // A helper started on a disk that takes no file fails at once and stays failed: the
        // task waits instead, and starts once the disk takes writes again.
        if (!live && !t->hasHelperProcess()) {
            QString why;
            if (const QString folder = t->unwritableFolder(&why); !folder.isEmpty()) {
                t->waitForWrites(why);
                watchForWrites(t, folder);
                continue;
            }
        }
        if (!t->run()) {
            t->failToLaunch();
            // Without a helper program the whole queue fails here: the rest go in later turns,
            // so the window answers between them.
            if (++failed >= LaunchFailuresPerTurn) {
                scheduleRun();
                break;
            }
            continue;
        }
        if (live)
            m_resumed.insert(t);
        ++running;
    }
    // Tasks left waiting take spares as slots free: have them started now. Otherwise the next
    // one starts a little later, so it does not compete with the first moments of those taken.
    scheduleSpareHelper(running >= limit ? 0 : SpareRefillDelayMs);
}

void QVReelgrabTaskDispatcher::attachNextTask() { scheduleRun(); }

void QVReelgrabTaskDispatcher::synchronize()
{
    if (!m_storeTimer.isActive())
        m_storeTimer.start(StoreDelayMs);
}

void QVReelgrabTaskDispatcher::storeSoon()
{
    m_editDue = true;
    // Written in this turn's wake: the changes the same command makes are one store.
    if (!m_storeTimer.isActive() || m_storeTimer.remainingTime() > 0)
        m_storeTimer.start(0);
}

void QVReelgrabTaskDispatcher::reelgrabTaskDidFinished(QVReelgrabTask *task)
{
    if (m_delegate)
        m_delegate->reelgrabTaskDidFinished(task);
    // Its row stays, as finished, until the library is seen to hold its file: a record the
    // library could not write (a full disk) is then still named at the next start.
    if (m_tasks.removeOne(task)) {
        m_resumed.remove(task);
        task->setDispatcher(nullptr);
        m_finished.append(task);
    }
    synchronize();
    scheduleRun();
}

void QVReelgrabTaskDispatcher::removeReelgrabTask(QVReelgrabTask *task) { drop(task); }

void QVReelgrabTaskDispatcher::watchForWrites(QVReelgrabTask *task, const QString &folder)
{
    m_roomWaits.removeIf([task](const RoomWait &w) { return w.task == task; });
    Func(FuncLogInfo, QStringLiteral("download %1 waits for %2 to take writes: %3").arg(task->taskId()).arg(folder, task->failureReason()));
    m_roomWaits.append({task, folder, -1, true});
    if (!m_roomTimer.isActive())
        m_roomTimer.start();
}

void QVReelgrabTaskDispatcher::reelgrabTaskNeedsRoom(QVReelgrabTask *task)
{
    if (!task || !isQueued(task))
        return;
    m_roomWaits.removeIf([task](const RoomWait &w) { return w.task == task; });
    // A disk that takes no file at all (read-only, refused, gone) is waited on for writes: its
    // free bytes say nothing.
    QString why;
    if (const QString unwritable = task->unwritableFolder(&why); !unwritable.isEmpty()) {
        task->setWaitsForWrites(true);
        task->setFailureReason(why);
        watchForWrites(task, unwritable);
        return;
    }
    task->setWaitsForWrites(false);
    // With every piece fetched, the copy or join into the download folder lacked room. Else the
    // disk that lacked room is the one with less free: the download folder's, or the work
    // folder's where the pieces and a copied stream are written first.
    QString target = task->storedTargetFileName();
    QString folder = target.isEmpty() ? task->targetFilePath() : QFileInfo(target).absolutePath();
    qint64 freeBytes = DiskRoom::freeBytesAt(folder);
    const QString work = QVReelgrabTask::workRoot();
    if (const qint64 workFree = DiskRoom::freeBytesAt(work);
        !task->hasEveryPieceFetched() && workFree >= 0 && (freeBytes < 0 || workFree < freeBytes)) {
        folder = work;
        freeBytes = workFree;
    }
    if (freeBytes < 0) {
        Func(FuncLogError, QStringLiteral("download %1 lacked room on a disk that cannot be measured").arg(task->taskId()));
        task->setWaitsForRoom(false);
        return;
    }
    Func(FuncLogInfo, QStringLiteral("download %1 waits for room on the disk of %2 (%3 bytes free)").arg(task->taskId()).arg(folder).arg(freeBytes));
    m_roomWaits.append({task, folder, freeBytes});
    if (!m_roomTimer.isActive())
        m_roomTimer.start();
}

void QVReelgrabTaskDispatcher::setRoomCheckIntervalForTesting(int ms)
{
    m_roomTimer.setInterval(ms > 0 ? ms : RoomCheckMs);
}

void QVReelgrabTaskDispatcher::checkRoom()
{
    QList<QVReelgrabTask *> again;
    for (qsizetype i = 0; i < m_roomWaits.size();) {
        const RoomWait &w = m_roomWaits.at(i);
        QVReelgrabTask *t = w.task;
        // Retried, removed or paused by the user meanwhile: no longer ours to start.
        if (!t || !isQueued(t) || !t->waitsForRoom() || t->downloadStatus() != QVReelgrabTaskStatusFailed) {
            m_roomWaits.removeAt(i);
            continue;
        }
        if (w.writes) {
            if (t->unwritableFolder().isEmpty()) {
                Func(FuncLogInfo, QStringLiteral("%1 takes writes again: download %2 starts again").arg(w.folder).arg(t->taskId()));
                again << t;
                m_roomWaits.removeAt(i);
                continue;
            }
            ++i;
            continue;
        }
        const qint64 freeBytes = DiskRoom::freeBytesAt(w.folder);
        if (freeBytes >= 0 && freeBytes >= w.freeBytes + RoomGrowthBytes) {
            Func(FuncLogInfo, QStringLiteral("room again on the disk of %1 (%2 bytes free): download %3 starts again")
                                  .arg(w.folder)
                                  .arg(freeBytes)
                                  .arg(t->taskId()));
            again << t;
            m_roomWaits.removeAt(i);
            continue;
        }
        ++i;
    }
    if (m_roomWaits.isEmpty())
        m_roomTimer.stop();
    if (!again.isEmpty())
        restartTasks(&again);
}

void QVReelgrabTaskDispatcher::drop(QVReelgrabTask *task)
{
    if (m_leaving) {
        if (!isQueued(task))
            return;
        m_leaving->insert(task);
    } else if (!m_tasks.removeOne(task)) {
        return;
    }
    m_resumed.remove(task);
    task->setDispatcher(nullptr);
    // Still inside one of the task's own events: delete it afterwards.
    m_released.append(task);
    if (!m_releaseTimer.isActive())
        m_releaseTimer.start();
}

void QVReelgrabTaskDispatcher::releaseBatch()
{
    const qsizetype n = qMin<qsizetype>(m_released.size(), ReleaseBatch);
    for (qsizetype i = 0; i < n; ++i)
        if (QVReelgrabTask *t = m_released.at(i))
            t->deleteLater();
    m_released.remove(0, n);
    if (!m_released.isEmpty())
        m_releaseTimer.start();
}

bool QVReelgrabTaskDispatcher::loadReelgrabTasksCompatibleDatabase(const QString &path)
{
    if (!openStoredQueue(path))
        return false;
    while (loadStep(std::numeric_limits<int>::max(), std::numeric_limits<qint64>::max())) {
    }
    endLoading();
    return true;
}

bool QVReelgrabTaskDispatcher::beginLoadingReelgrabTasks(const QString &path)
{
    if (!openStoredQueue(path))
        return false;
    m_loadTimer.start();
    return true;
}

bool QVReelgrabTaskDispatcher::openStoredQueue(const QString &path)
{
    // Read again after a read that failed: the rows taken in before it stay taken.
    const bool again = m_unread && path == m_databasePath;
    m_loadTimer.stop();
    m_load.reset();
    if (!again)
        m_pauseUnread = false;
    if (path != m_databasePath || !m_reserve) {
        waitForStoreThread();
        const QFileInfo file(path);
        m_reserve = std::make_shared<DiskReserve>(file.dir().filePath(QLatin1Char('.') + file.fileName() + QStringLiteral(".reserve")));
    }
    m_databasePath = path;
    if (!again) {
        // Until the file is read, every row of it is unread.
        m_unreadAfter = std::numeric_limits<qint64>::min();
        m_unreadUpTo = std::numeric_limits<qint64>::max();
        m_idsOfThisRun.clear();
    }
    AppPaths::ensureFolder(QFileInfo(path).absolutePath());
    keepReserve();
    // The queue is read before anything else opens the file: a damaged file is salvaged first,
    // so its readable queue comes back instead of being overwritten by an empty one.
    QString salvageError;
    if (!SafeFileReader::isRegularOrMissing(path, &salvageError)) {
        loadFailed(salvageError);
        return false;
    }
    if (const auto salvage = LibrarySchema::salvageIfDamaged(path, &salvageError)) {
        Func(FuncLogError, QStringLiteral("==>> %1 was damaged (%2); kept aside as %3, %4 queued rows saved")
                               .arg(path, salvage->reason, salvage->asidePath)
                               .arg(salvage->queueRows));
        StoreProblems::report(MainBundle::localizedString("The library file \"%1\" was damaged: what could be read of it "
                                                          "was kept. The damaged file was kept as \"%2\".")
                                  .arg(path, salvage->asidePath));
    } else if (!salvageError.isEmpty()) {
        Func(FuncLogError, QStringLiteral("==>> %1 is damaged and was not salvaged: %2").arg(path, salvageError));
        StoreProblems::report(MainBundle::localizedString("The library file \"%1\" is damaged and could not be mended.").arg(path));
    }
    auto load = std::make_unique<Loading>(std::make_unique<Database>(path));
    qint64 upTo = 0;
    QString why;
    if (!load->prepare(&upTo, &why)) {
        // Not to be written (a full or read-only disk) is not unreadable: the file as it stands
        // is read from a copy, and stays as it is until a store can write it.
        QString copyError;
        std::unique_ptr<Database> copy = QFileInfo(path).isFile() && !load->locked ? Database::copyOf(path, &copyError) : nullptr;
        if (!copy) {
            loadFailed(copyError.isEmpty() ? why : why + QStringLiteral("; ") + copyError);
            return false;
        }
        Func(FuncLogInfo, QStringLiteral("==>> %1 cannot be opened for writing (%2): its queue is read from a copy").arg(path, why));
        load = std::make_unique<Loading>(std::move(copy));
        if (!load->prepare(&upTo, &why)) {
            loadFailed(why);
            return false;
        }
    }
    load->autoResume = UserDefaults::toBool(m_preferences.value(QStringLiteral("download-auto-resume")));
    if (again) {
        // Tasks made while the queue could not be read took identifiers from nothing.
        m_idsOfThisRun.clear();
        for (QVReelgrabTask *t : std::as_const(m_tasks))
            m_idsOfThisRun.insert(t->taskId());
    }
    m_unreadUpTo = upTo;
    if (again)
        Func(FuncLogInfo, QStringLiteral("==>> stored queue read again: %1").arg(path));
    m_unread = false;
    m_loadAgainTimer.stop();
    m_loadAgainTimer.setInterval(m_loadAgainMs);
    m_load = std::move(load);
    if (again && m_delegate)
        m_delegate->reelgrabTasksStoredQueueRead();
    return true;
}

bool QVReelgrabTaskDispatcher::Loading::prepare(qint64 *upTo, QString *error)
{
    if (!db->isOpen()) {
        *error = QStringLiteral("not opened");
        return false;
    }
    sqlite3 *handle = db->handle();
    // Before any task of this run: a row under way whose file is whole finished when the disk
    // was too full to say so. A copy's rows stay for the file's next reading.
    QString moveError;
    if (!db->isCopy() && LibrarySchema::moveFinishedQueueRows(handle, &moveError, startedAt) < 0)
        Func(FuncLogError, QStringLiteral("==>> finished downloads not moved to the library: %1").arg(moveError));
    sqlite3_stmt *last = nullptr;
    const bool prepared =
        sqlite3_prepare_v2(handle,
                           "SELECT DownloadID, ResumeData, Status, PageURL, OnlyAudio, FilePath, Size FROM Downloading "
                           "WHERE DownloadID > ?1 AND DownloadID <= ?2 ORDER BY DownloadID LIMIT ?3",
                           -1, &rows, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(handle, "SELECT 1 FROM Downloaded WHERE FilePath = ? LIMIT 1", -1, &inLibrary, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(handle, "SELECT MAX(DownloadID) FROM Downloading", -1, &last, nullptr) == SQLITE_OK
        && sqlite3_step(last) == SQLITE_ROW;
    // Rows stored later (tasks added while the load runs) get higher identifiers.
    *upTo = prepared ? sqlite3_column_int64(last, 0) : 0;
    sqlite3_finalize(last);
    if (!prepared) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        const int code = sqlite3_errcode(handle) & 0xff;
        locked = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }
    return prepared;
}

void QVReelgrabTaskDispatcher::loadFailed(const QString &why)
{
    // The rows not read yet stay in the file as they are: no store runs until they are read.
    if (!m_unread)
        Func(FuncLogError, QStringLiteral("==>> stored queue %1 could not be read (%2); read again later").arg(m_databasePath, why));
    // Tried less often the longer it lasts (each try opens the file and logs why it failed);
    // the library reads the queue's finished rows itself as soon as it can.
    m_loadAgainTimer.setInterval(m_unread ? qMin(m_loadAgainTimer.interval() * 2, qMax(MaxLoadAgainMs, m_loadAgainMs))
                                          : m_loadAgainMs);
    const bool first = !m_unread;
    m_unread = true;
    m_load.reset();
    m_loadAgainTimer.start();
    if (first && m_delegate)
        m_delegate->reelgrabTasksStoredQueueUnread(why);
}

bool QVReelgrabTaskDispatcher::loadAgain()
{
    if (!m_unread)
        return true;
    if (!openStoredQueue(m_databasePath))
        return false;
    while (loadStep(std::numeric_limits<int>::max(), std::numeric_limits<qint64>::max())) {
    }
    endLoading();
    return !m_unread;
}

void QVReelgrabTaskDispatcher::setLoadAgainIntervalForTesting(int ms)
{
    m_loadAgainMs = ms > 0 ? ms : LoadAgainMs;
    m_loadAgainTimer.setInterval(m_loadAgainMs);
}

bool QVReelgrabTaskDispatcher::loadStep(int maxRows, qint64 maxMs)
{
    if (!m_load)
        return false;
    QElapsedTimer spent;
    spent.start();
    sqlite3_stmt *st = m_load->rows;
    int read = 0;
    bool more = true;
    while (more && read < maxRows && spent.elapsed() < maxMs) {
        // A batch per statement: the read ends before the event loop gets its turn.
        const int batch = int(qMin<qint64>(maxRows - read, 64));
        sqlite3_bind_int64(st, 1, m_unreadAfter);
        sqlite3_bind_int64(st, 2, m_unreadUpTo);
        sqlite3_bind_int(st, 3, batch);
        int inBatch = 0;
        int rc = SQLITE_DONE;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++inBatch;
            const qint64 id = sqlite3_column_int64(st, 0);
            m_unreadAfter = id;
            if (m_idsOfThisRun.remove(id)) {
                // A task of this run holds the stored row's identifier: it takes a new one.
                for (QVReelgrabTask *t : std::as_const(m_tasks))
                    if (t->taskId() == id)
                        t->setTaskId(nextTaskId());
            }
            const QByteArray archive(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1));
            QString error;
            auto task = QVReelgrabTask::taskWithArchive(archive, &error);
            if (!task) {
                // The resume data is lost, not the download: the row's address starts it again
                // from the beginning.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
                const QString pageUrl = text ? QString::fromUtf8(text, sqlite3_column_bytes(st, 3)) : QString();
                Func(FuncLogError, QStringLiteral("==>> stored task %1 unreadable: %2").arg(id).arg(error));
                if (userSelectedContentOfURL(pageUrl) == ContentRefused)
                    continue;
                QVariantMap params;
                if (sqlite3_column_int(st, 4) != 0)
                    params.insert(QStringLiteral("Contents"), int(QVReelgrabContentAudio));
                // The row keeps its identifier: no new one is reserved for it.
                task.reset(makeTask(pageUrl, params, id));
                task->setDownloadStatus(QVReelgrabTaskStatusQueued);
                Func(FuncLogInfo, QStringLiteral("==>> stored task %1 starts again from the beginning").arg(id));
            }
            task->setTaskId(id);
            m_lastTaskId = qMax(m_lastTaskId, id);
            const auto *pathText = static_cast<const char *>(sqlite3_column_blob(st, 5));
            const QString file = QFile::decodeName(QByteArray(pathText, sqlite3_column_bytes(st, 5)));
            const bool stored = sqlite3_column_int(st, 2) == LibrarySchema::FinishedQueueStatus;
            // A task whose pieces still wait in its work folder has not made its file: one at
            // its name is another's.
            const bool piecesLeft = task->reservesHidden() && QFileInfo(task->workFolder()).isDir();
            if (stored || (!piecesLeft && LibrarySchema::isFinishedAtItsName(file, sqlite3_column_int64(st, 6), m_load->startedAt))) {
                // Finished, and not moved to the library (a full disk, a locked file): never
                // downloaded again. The library takes it now and writes its record when it can.
                task->setDownloadStatus(QVReelgrabTaskStatusFinished);
                // The file found whole is the one the library takes.
                if (!file.isEmpty())
                    task->setTargetFileName(file);
                task->setParent(this);
                if (stored)
                    m_finishedStored.insert(task.get());
                QVReelgrabTask *t = task.release();
                m_finished.append(t);
                sqlite3_bind_text(m_load->inLibrary, 1, pathText, sqlite3_column_bytes(st, 5), SQLITE_TRANSIENT);
                const bool recorded = sqlite3_step(m_load->inLibrary) == SQLITE_ROW;
                sqlite3_reset(m_load->inLibrary);
                // Read from a copy, the file could not be written: the library moves the
                // finished row itself once it reads the file, and must not get it twice.
                if (!recorded && QFileInfo(file).isFile() && m_delegate && !m_load->db->isCopy()) {
                    Func(FuncLogInfo, QStringLiteral("==>> stored task %1 finished in an earlier run: %2").arg(id).arg(file));
                    m_delegate->reelgrabTaskFinishedEarlier(t);
                    if (!m_load)
                        return false;
                }
                continue;
            }
            switch (task->downloadStatus()) {
            case QVReelgrabTaskStatusSniffing:
            case QVReelgrabTaskStatusDownloading:
            case QVReelgrabTaskStatusCompleted:
            case QVReelgrabTaskStatusWaiting:
                // No helper survives a restart: a task that was under way goes back to waiting (it
                // resumes from its partial data) or is held paused.
                if (m_load->autoResume)
                    task->setDownloadStatus(QVReelgrabTaskStatusWaiting);
                else
                    task->holdAtStart(QVReelgrabTaskStatusWaiting);
                break;
            case QVReelgrabTaskStatusPaused:
                // The user paused it: it stays paused, whatever "download-auto-resume" says.
                break;
            case QVReelgrabTaskStatusQueued:
                // Nothing starts by itself at launch unless the user asked for it.
                if (!m_load->autoResume)
                    task->holdAtStart(QVReelgrabTaskStatusQueued);
                break;
            default:
                break;
            }
            if (m_pauseUnread
                && (task->downloadStatus() == QVReelgrabTaskStatusWaiting || task->downloadStatus() == QVReelgrabTaskStatusQueued))
                task->setDownloadStatus(QVReelgrabTaskStatusPaused);
            QVReelgrabTask *t = task.release();
            if (m_delegate && !m_delegate->reelgrabTaskCouldLoad(t)) {
                delete t;
                continue;
            }
            enqueue(t);
            m_load->placed.append({t, t->storedQueuePosition()});
            // It waited for room when the program ended: it is tried once there is any room,
            // whatever was freed meanwhile, and waits again from there if that is not enough.
            if (t->waitsForRoom() && t->downloadStatus() == QVReelgrabTaskStatusFailed) {
                reelgrabTaskNeedsRoom(t);
                if (!m_roomWaits.isEmpty() && m_roomWaits.last().task == t)
                    m_roomWaits.last().freeBytes = 0;
            }
            if (m_delegate)
                m_delegate->reelgrabTaskDidLoad(t);
            // The delegate may have ended the load (a quit).
            if (!m_load)
                return false;
        }
        if (rc != SQLITE_DONE) {
            // Rows after the last one read stay unread, and stay in the file.
            const QString why = QString::fromUtf8(sqlite3_errmsg(m_load->db->handle()));
            sqlite3_reset(st);
            loadFailed(why);
            return false;
        }
        sqlite3_reset(st);
        read += inBatch;
        more = inBatch == batch;
    }
    return more;
}

void QVReelgrabTaskDispatcher::endLoading()
{
    if (!m_load)
        return;
    if (!m_rearrangedWhileLoading)
        placeLoadedTasks(m_load->placed);
    m_rearrangedWhileLoading = false;
    m_load.reset();
    m_unreadAfter = m_unreadUpTo = 0;
    m_pauseUnread = false;
    scheduleRun();
    if (m_delegate)
        m_delegate->reelgrabTasksDidFinishLoading();
}

void QVReelgrabTaskDispatcher::placeLoadedTasks(const QList<QPair<QPointer<QVReelgrabTask>, qint64>> &placed)
{
    // Rows are read in identifier order; the queue's order is the one they were stored in. The
    // loaded tasks take the places they hold among this run's, in their stored order.
    QHash<QVReelgrabTask *, qint64> position;
    for (const auto &p : placed)
        if (p.first && p.second >= 0)
            position.insert(p.first, p.second);
    if (position.size() < 2)
        return;
    QList<qsizetype> places;
    QList<QVReelgrabTask *> loaded;
    for (qsizetype i = 0; i < m_tasks.size(); ++i)
        if (position.contains(m_tasks.at(i))) {
            places << i;
            loaded << m_tasks.at(i);
        }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [&position](QVReelgrabTask *a, QVReelgrabTask *b) { return position.value(a) < position.value(b); });
    for (qsizetype i = 0; i < places.size(); ++i)
        m_tasks[places.at(i)] = loaded.at(i);
}

namespace {

// One row of the queue as a store writes it, copied from its task on the dispatcher's thread.
struct StoredRow
{
    qint64 id = 0;
    QString page, title, target, date, cookies, guid;
    QByteArray archive;
    qint32 status = 0;
    qint64 size = 0, done = 0;
    bool audio = false;
};

// A finished task not seen in the library yet: its row is written unless the library now holds
// its file (or took its row away).
struct FinishedRow
{
    QPointer<QVReelgrabTask> task;
    bool written = false; // its finished row was written by an earlier store
    StoredRow row;
};

} // namespace

struct QVReelgrabTaskDispatcher::Snapshot
{
    bool edit = false; // holds an edit made since the store before
    qint64 unreadAfter = 0, unreadUpTo = 0;
    QList<QPointer<QVReelgrabTask>> toCopy;
    qsizetype next = 0;
    QList<StoredRow> rows;
    QList<FinishedRow> finished;
};

struct QVReelgrabTaskDispatcher::StoreResult
{
    bool ok = false;
    QString error;
    QSet<qint64> recorded; // identifiers of finished tasks the library holds
    bool usedReserve = false; // written after the room kept for it was given back
};

namespace {

StoredRow storedRow(QVReelgrabTask *t)
{
    StoredRow r;
    r.id = t->taskId();
    r.page = t->storedPageUrl();
    r.title = t->storedMediaTitle();
    r.target = t->storedTargetFileName();
    r.archive = t->archivedData();
    r.status = t->storedStatus();
    r.size = t->mediaSize();
    r.done = t->downloadedSize();
    r.date = t->generateDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    r.cookies = t->cookies();
    r.audio = t->downloadContent() & QVReelgrabContentAudio;
    r.guid = t->guid();
    return r;
}

bool insertRow(sqlite3 *db, sqlite3_stmt *st, const StoredRow &r)
{
    sqlite3_bind_int64(st, 1, r.id);
    bindText(st, 2, r.page);
    bindText(st, 3, r.title);
    bindText(st, 4, r.target);
    sqlite3_bind_blob(st, 5, r.archive.constData(), int(r.archive.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 6, r.status);
    sqlite3_bind_int64(st, 7, r.size);
    sqlite3_bind_int64(st, 8, r.done);
    bindText(st, 9, r.date);
    bindText(st, 10, r.cookies);
    sqlite3_bind_int(st, 11, r.audio ? 1 : 0);
    bindText(st, 12, r.guid);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok)
        Func(FuncLogError, QStringLiteral("==>> store task failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return ok;
}

// The whole queue in one transaction; any thread (its own connection).
bool writeQueue(const QString &path, qint64 unreadAfter, qint64 unreadUpTo, const QList<StoredRow> &rows,
                const QList<FinishedRow> &finished, QSet<qint64> *recorded, QString *error)
{
    Database db(path);
    if (!db.isOpen() || !db.exec("BEGIN IMMEDIATE")) {
        *error = db.isOpen() ? QString::fromUtf8(sqlite3_errmsg(db.handle())) : QStringLiteral("not opened");
        return false;
    }
    // A finished task the library holds, or took the row of, needs its row no more.
    QSet<qint64> finishedRows;
    sqlite3_stmt *inLibrary = nullptr;
    bool ok = sqlite3_prepare_v2(db.handle(), "SELECT DownloadID FROM Downloading WHERE Status = 9", -1, &inLibrary, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(inLibrary) == SQLITE_ROW)
        finishedRows.insert(sqlite3_column_int64(inLibrary, 0));
    sqlite3_finalize(inLibrary);
    inLibrary = nullptr;
    ok = ok && sqlite3_prepare_v2(db.handle(), "SELECT 1 FROM Downloaded WHERE FilePath = ? LIMIT 1", -1, &inLibrary, nullptr) == SQLITE_OK;
    for (const FinishedRow &f : finished) {
        if (!ok)
            break;
        bindText(inLibrary, 1, f.row.target);
        if (sqlite3_step(inLibrary) == SQLITE_ROW || (f.written && !finishedRows.contains(f.row.id)))
            recorded->insert(f.row.id);
        sqlite3_reset(inLibrary);
    }
    sqlite3_finalize(inLibrary);
    // Rows a load has not read yet stay as they are.
    sqlite3_stmt *clear = nullptr;
    ok = ok && sqlite3_prepare_v2(db.handle(), "DELETE FROM Downloading WHERE NOT (DownloadID > ?1 AND DownloadID <= ?2)", -1, &clear, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(clear, 1, unreadAfter);
        sqlite3_bind_int64(clear, 2, unreadUpTo);
        ok = sqlite3_step(clear) == SQLITE_DONE;
    }
    sqlite3_finalize(clear);
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db.handle(),
                                  "INSERT INTO Downloading(DownloadID,PageURL,Title,FilePath,ResumeData,Status,Size,"
                                  "DownloadSize,AddDate,Cookie,OnlyAudio,GUID) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                                  -1, &st, nullptr) == SQLITE_OK;
    for (const StoredRow &r : rows)
        if (!(ok = ok && insertRow(db.handle(), st, r)))
            break;
    for (const FinishedRow &f : finished)
        if (!recorded->contains(f.row.id) && !(ok = ok && insertRow(db.handle(), st, f.row)))
            break;
    sqlite3_finalize(st);
    if (!ok || !db.exec("COMMIT")) {
        *error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        db.exec("ROLLBACK");
        recorded->clear();
        return false;
    }
    if (g_beforeLogSync)
        g_beforeLogSync();
    if (!db.syncLog()) {
        // Read by the next start only if the disk kept it: stored again later.
        *error = QStringLiteral("the queue could not be synced to the disk");
        recorded->clear();
        return false;
    }
    return true;
}

} // namespace

void QVReelgrabTaskDispatcher::startSnapshot(Snapshot &snapshot)
{
    snapshot.edit = std::exchange(m_editDue, false);
    // Rows a load reads meanwhile are in this range: the store leaves them as they are.
    snapshot.unreadAfter = m_unreadAfter;
    snapshot.unreadUpTo = m_unreadUpTo;
    snapshot.toCopy.reserve(m_tasks.size());
    for (QVReelgrabTask *t : std::as_const(m_tasks))
        snapshot.toCopy.append(t);
    for (QVReelgrabTask *t : std::as_const(m_finished))
        snapshot.finished.append({t, m_finishedStored.contains(t), storedRow(t)});
}

bool QVReelgrabTaskDispatcher::snapshotStep(Snapshot &snapshot, qint64 maxMs)
{
    QElapsedTimer spent;
    spent.start();
    while (snapshot.next < snapshot.toCopy.size()) {
        QVReelgrabTask *t = snapshot.toCopy[snapshot.next++];
        // Gone since the store began: its row goes with it. Finished meanwhile: the library
        // takes it (or the finished row, at the next store). A stopped task is still listed,
        // and stored so.
        const bool listed = t && isQueued(t);
        if (listed && t->downloadStatus() != QVReelgrabTaskStatusFinished) {
            t->setStoredQueuePosition(snapshot.rows.size());
            snapshot.rows.append(storedRow(t));
        } else if (t && m_finished.contains(t))
            snapshot.finished.append({t, m_finishedStored.contains(t), storedRow(t)});
        if ((snapshot.next & 63) == 0 && spent.elapsed() >= maxMs)
            break;
    }
    return snapshot.next < snapshot.toCopy.size();
}

void QVReelgrabTaskDispatcher::tellStored(bool stored, const QString &why, bool newEdit)
{
    // Said once a failure of the store tried again every StoreRetryMs, and once it is mended;
    // but each new edit refused is said again: the user made it after the first notice.
    if (stored ? !m_toldNotStored : m_toldNotStored && why == m_toldWhy && !newEdit)
        return;
    m_toldNotStored = !stored;
    m_toldWhy = why;
    if (!m_delegate)
        return;
    if (stored)
        m_delegate->reelgrabTasksStoreDidSucceed();
    else
        m_delegate->reelgrabTasksStoreDidFail(why);
}

void QVReelgrabTaskDispatcher::applyStore(const Snapshot &snapshot, const StoreResult &result)
{
    if (!result.ok) {
        // A full disk: tried again later, so finished rows and fresh progress are not lost.
        Func(FuncLogError, QStringLiteral("==>> queue not stored in %1: %2").arg(m_databasePath, result.error));
        m_storeFailure = noRoomFor(m_databasePath) ? QStringLiteral("The disk is full") : result.error;
        m_storeRetryTimer.start();
        if (result.usedReserve) {
            m_reserveGiven = true;
            keepReserve();
        }
        tellStored(false, m_storeFailure, snapshot.edit);
        return;
    }
    tellStored(true, QString());
    if (result.usedReserve) {
        Func(FuncLogError, QStringLiteral("==>> the disk of %1 is full: the queue is stored in the room kept for it").arg(m_databasePath));
        if (m_delegate)
            m_delegate->reelgrabTasksStoreUsesReserve();
        m_reserveGiven = true;
        keepReserve();
    }
    for (const FinishedRow &f : snapshot.finished) {
        QVReelgrabTask *t = f.task;
        if (!t || !m_finished.contains(t))
            continue;
        if (result.recorded.contains(f.row.id)) {
            m_finished.removeOne(t);
            m_finishedStored.remove(t);
            t->deleteLater();
        } else {
            m_finishedStored.insert(t);
        }
    }
}

void QVReelgrabTaskDispatcher::waitForStoreThread()
{
    if (!m_storeThread.joinable())
        return;
    m_storeThread.join();
    const std::unique_ptr<Snapshot> snapshot = std::move(m_storing);
    const std::unique_ptr<StoreResult> result = std::move(m_stored);
    if (snapshot && result)
        applyStore(*snapshot, *result);
}

void QVReelgrabTaskDispatcher::storeInSteps()
{
    m_storeTimer.stop();
    m_storeRetryTimer.stop();
    if (m_databasePath.isEmpty())
        return;
    if (m_unread && !loadAgain()) {
        m_storeRetryTimer.start();
        tellStored(false, noRoomFor(m_databasePath) ? QStringLiteral("The disk is full") : QStringLiteral("It could not be read"),
                   std::exchange(m_editDue, false));
        return;
    }
    if (m_storing) {
        // One store at a time: this change is written by the next one.
        m_storeAgain = true;
        return;
    }
    m_storing = std::make_unique<Snapshot>();
    startSnapshot(*m_storing);
    copyStep();
}

void QVReelgrabTaskDispatcher::copyStep()
{
    if (!m_storing || m_storeThread.joinable())
        return; // taken over by storeNow
    if (snapshotStep(*m_storing, StoreStepMs)) {
        QMetaObject::invokeMethod(this, &QVReelgrabTaskDispatcher::copyStep, Qt::QueuedConnection);
        return;
    }
    m_stored = std::make_unique<StoreResult>();
    m_storeThread = std::thread([this, path = m_databasePath, reserve = m_reserve, snapshot = m_storing.get(), result = m_stored.get()] {
        write(path, reserve.get(), *snapshot, result);
        QMetaObject::invokeMethod(
            this,
            [this] {
                waitForStoreThread();
                if (std::exchange(m_storeAgain, false))
                    synchronize();
            },
            Qt::QueuedConnection);
    });
}

bool QVReelgrabTaskDispatcher::storeNow()
{
    m_storeFailure.clear();
    m_storeTimer.stop();
    m_storeRetryTimer.stop();
    // A store under way is written first; one being copied is taken over by this one.
    waitForStoreThread();
    m_storing.reset();
    m_storeAgain = false;
    if (m_databasePath.isEmpty())
        return false;
    // A queue that could not be read is not replaced by this run's alone (a quit on a disk
    // still too full to read it).
    if (m_unread && !loadAgain()) {
        Func(FuncLogError, QStringLiteral("==>> queue not stored: %1 could not be read").arg(m_databasePath));
        m_storeFailure = noRoomFor(m_databasePath) ? QStringLiteral("The disk is full") : QStringLiteral("It could not be read");
        m_storeRetryTimer.start();
        tellStored(false, m_storeFailure, std::exchange(m_editDue, false));
        return false;
    }
    // Everything at once, on this thread: a quit waits for it.
    Snapshot snapshot;
    startSnapshot(snapshot);
    snapshotStep(snapshot, std::numeric_limits<qint64>::max());
    StoreResult result;
    write(m_databasePath, m_reserve.get(), snapshot, &result);
    applyStore(snapshot, result);
    return result.ok;
}

void QVReelgrabTaskDispatcher::write(const QString &path, DiskReserve *reserve, const Snapshot &snapshot, StoreResult *result)
{
    result->ok = writeQueue(path, snapshot.unreadAfter, snapshot.unreadUpTo, snapshot.rows, snapshot.finished, &result->recorded,
                            &result->error);
    // No room for it: the room kept for the queue is given back and the same store tried once
    // more, so what the user set is what the next start lists. A disk that takes no writes at
    // all keeps its reserve: giving it back would mend nothing.
    if (result->ok || !reserve || !noRoomFor(path) || !reserve->release())
        return;
    result->usedReserve = true;
    result->recorded.clear();
    result->error.clear();
    result->ok = writeQueue(path, snapshot.unreadAfter, snapshot.unreadUpTo, snapshot.rows, snapshot.finished, &result->recorded,
                            &result->error);
}

void QVReelgrabTaskDispatcher::setBeforeLogSyncForTesting(std::function<void()> hook) { g_beforeLogSync = std::move(hook); }

QString QVReelgrabTaskDispatcher::reservePath() const { return m_reserve ? m_reserve->path() : QString(); }

void QVReelgrabTaskDispatcher::keepReserve()
{
    if (!m_reserve)
        return;
    if (!m_reserve->make()) {
        if (!m_reserveTimer.isActive())
            m_reserveTimer.start();
        return;
    }
    m_reserveTimer.stop();
    if (!std::exchange(m_reserveGiven, false))
        return;
    Func(FuncLogInfo, QStringLiteral("==>> room kept again for the queue beside %1").arg(m_databasePath));
    if (m_delegate)
        m_delegate->reelgrabTasksStoreReserveRemade();
    // A store the disk refused meanwhile is tried now, not at its next retry.
    if (m_toldNotStored)
        synchronize();
}
