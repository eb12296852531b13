#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"
#include "downloads/store/LibrarySchema.h"
#include "reelgrab/kit/ReelgrabKit.h"
#include "reelgrab/QVMediaSniffer.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <sqlite3.h>

namespace {

struct Delegate : QVReelgrabTaskDispatcherDelegate
{
    QStringList events;
    bool refuseAdd = false;
    bool reelgrabTaskCouldAdd(QVReelgrabTask *) override { return !refuseAdd; }
    void reelgrabTaskDidAdded(QVReelgrabTask *t) override { events << QStringLiteral("added ") + t->storedPageUrl(); }
    void reelgrabTaskDidLoad(QVReelgrabTask *t) override { events << QStringLiteral("loaded ") + t->storedPageUrl(); }
    void reelgrabTaskWillbeRemoved(QVReelgrabTask *t) override { events << QStringLiteral("removed ") + t->storedPageUrl(); }
    void reelgrabTaskDidFinished(QVReelgrabTask *t) override { events << QStringLiteral("finished ") + t->storedPageUrl(); }
    void reelgrabTaskFinishedEarlier(QVReelgrabTask *t) override { events << QStringLiteral("earlier ") + t->storedPageUrl(); }
    void reelgrabTasksStoreDidFail(const QString &why) override { events << QStringLiteral("not stored: ") + why; }
    void reelgrabTasksStoreDidSucceed() override { events << QStringLiteral("stored again"); }
    void reelgrabTasksStoreUsesReserve() override { events << QStringLiteral("uses reserve"); }
    void reelgrabTasksStoredQueueUnread(const QString &why) override { events << QStringLiteral("unread: ") + why; }
    void reelgrabTasksStoredQueueRead() override { events << QStringLiteral("read"); }
    void reelgrabTasksStoreReserveRemade() override { events << QStringLiteral("reserve remade"); }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &e : events)
            n += e.startsWith(prefix);
        return n;
    }
};

class Dispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QVReelgrabTask::setHelperExecutable(QStringLiteral(FAKE_REELGRAB_PATH));
        qputenv("FAKE_RGK_MODE", "finish");
        qunsetenv("FAKE_RGK_DELAY_MS");
        m_db = TestEnvironment::home() + QStringLiteral("/support/Library-%1.db").arg(++s_n);
    }
    void TearDown() override { QVReelgrabTask::setHelperExecutable(QString()); }
    std::unique_ptr<QVReelgrabTaskDispatcher> make(int maxTasks, bool autoResume = true)
    {
        auto d = std::make_unique<QVReelgrabTaskDispatcher>(QVariantMap{{QStringLiteral("download-ffmpeg"), QStringLiteral("/usr/bin/ffmpeg")}});
        d->setDelegate(&delegate);
        d->setObjectForPreferenceKey(maxTasks, QStringLiteral("download-max-tasks"));
        d->setObjectForPreferenceKey(autoResume, QStringLiteral("download-auto-resume"));
        d->setObjectForPreferenceKey(TestEnvironment::home() + QStringLiteral("/Downloads"), QStringLiteral("download-directory"));
        d->loadReelgrabTasksCompatibleDatabase(m_db);
        return d;
    }
    static QString page(int i) { return QStringLiteral("http://127.0.0.1:9/page%1").arg(i); }
    // The first column of a query on the stored queue's file, as text.
    QStringList column(const char *sql) const
    {
        QStringList out;
        sqlite3 *db = nullptr;
        sqlite3_open(m_db.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // The room the queue keeps for itself beside its file.
    QString reservePath() const
    {
        const QFileInfo file(m_db);
        return file.dir().filePath(QLatin1Char('.') + file.fileName() + QStringLiteral(".reserve"));
    }
    // Paused tasks of page(1) to page(count), stored as quitting leaves them.
    void storePausedTasks(int count)
    {
        auto d = make(1);
        d->pauseTasks(nullptr);
        qputenv("FAKE_RGK_MODE", "silent");
        for (int i = 1; i <= count; ++i)
            d->addReelgrabTask(page(i), {});
        d->pauseTasks(nullptr);
        d->cancelAllTasks();
        d->storeNow();
    }

    Delegate delegate;
    QString m_db;
    static inline int s_n = 0;
};

} // namespace

TEST_F(Dispatcher, ClassifiesAddresses)
{
    auto d = make(1);
    struct Case { const char *url; int content; };
    const Case cases[] = {
        {"https://example.com/watch", 2},
        {"http://www.youtube.com/watch?v=abc&list=PL1", 2},
        {"https://www.youtube.com/playlist?list=PL1", 16},
        {"ftp://example.com/x", 0},
        {"javascript:alert(1)", 0},
        {"not an address", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(d->userSelectedContentOfURL(QString::fromLatin1(c.url)), c.content) << c.url;
    EXPECT_FALSE(d->addReelgrabTask(QStringLiteral("file:///etc/passwd"), {}));
    EXPECT_TRUE(d->tasks().isEmpty());
}

// The cookies a hand-off carries (the extension's or an address's "Cookies") go with the task to
// its helper and into the stored queue; without them the task has none.
TEST_F(Dispatcher, AHandOffsCookiesStayWithItsTask)
{
    qputenv("FAKE_RGK_MODE", "silent");
    auto d = make(1);
    ASSERT_TRUE(d->addReelgrabTask(page(1), {{QStringLiteral("Cookies"), QStringLiteral("sid=1; two=2")},
                                             {QStringLiteral("Browser"), QStringLiteral("firefox")}}));
    ASSERT_TRUE(d->addReelgrabTask(page(2), {}));
    ASSERT_EQ(d->tasks().size(), 2);
    EXPECT_EQ(d->tasks()[0]->cookies(), QStringLiteral("sid=1; two=2"));
    EXPECT_TRUE(d->tasks()[1]->cookies().isEmpty());
    const auto sent = QVReelgrabTask::taskWithArchive(d->tasks()[0]->archivedData());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->cookies(), QStringLiteral("sid=1; two=2"));
    d->cancelAllTasks();
}

TEST_F(Dispatcher, RunsAtMostTheLimitAtOnceAndFinishesEveryTask)
{
    qputenv("FAKE_RGK_DELAY_MS", "400");
    auto d = make(2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d->addReelgrabTask(page(i), {{QStringLiteral("Contents"), 4}}));
    EXPECT_EQ(d->tasks().first()->downloadContent(), 4);
    int most = 0, mostHelpers = 0;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        most = qMax(most, d->runningTaskCount());
        int helpers = 0;
        for (QVReelgrabTask *t : d->tasks())
            helpers += t->hasHelperProcess();
        mostHelpers = qMax(mostHelpers, helpers);
        return delegate.count(QStringLiteral("finished")) == 3;
    }, 30000));
    EXPECT_EQ(most, 2);
    EXPECT_LE(mostHelpers, 2);
    EXPECT_EQ(delegate.count(QStringLiteral("added")), 3);
    TestEnvironment::waitFor([&] { return d->tasks().isEmpty(); }, 2000);
    EXPECT_TRUE(d->tasks().isEmpty());
}

TEST_F(Dispatcher, AKilledHelperFailsOnlyItsTaskWhichRestarts)
{
    qputenv("FAKE_RGK_MODE", "pause");  // helpers hold at "downloading"
    auto d = make(2);
    d->addReelgrabTask(page(1), {});
    d->addReelgrabTask(page(2), {});
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const auto ts = d->tasks();
        return ts.size() == 2 && ts[0]->downloadStatus() == QVReelgrabTaskStatusDownloading
            && ts[1]->downloadStatus() == QVReelgrabTaskStatusDownloading;
    }, 15000));
    QVReelgrabTask *victim = d->tasks()[0];
    QVReelgrabTask *other = d->tasks()[1];
    ::kill(pid_t(victim->helperProcessId()), SIGKILL);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return victim->downloadStatus() == QVReelgrabTaskStatusFailed; }, 5000));
    EXPECT_EQ(other->downloadStatus(), QVReelgrabTaskStatusDownloading);
    EXPECT_TRUE(other->hasHelperProcess());

    qputenv("FAKE_RGK_MODE", "finish");
    const QList<QVReelgrabTask *> again{victim};
    d->restartTasks(&again);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished ") + page(1)) == 1; }, 15000));
    EXPECT_EQ(other->downloadStatus(), QVReelgrabTaskStatusDownloading);
    d->cancelAllTasks();
    EXPECT_FALSE(other->hasHelperProcess());
}

// Resume on a paused row retries the task, and its live helper is told to go on: until the
// helper answers, the task holds its slot, so a task moved in front of it does not start too.
TEST_F(Dispatcher, ARetriedPausedTaskHoldsItsSlotUntilItsHelperAnswers)
{
    qputenv("FAKE_RGK_MODE", "hold"); // a resume is never answered
    auto d = make(1);
    d->addReelgrabTask(page(1), {});
    QVReelgrabTask *first = d->tasks()[0];
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first->downloadStatus() == QVReelgrabTaskStatusDownloading; }, 15000));
    const QList<QVReelgrabTask *> one{first};
    d->pauseTasks(&one);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first->downloadStatus() == QVReelgrabTaskStatusPaused; }, 15000));
    first->retry();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    ASSERT_TRUE(first->hasServiceProxy());
    d->addReelgrabTask(page(2), {});
    QVReelgrabTask *second = d->tasks()[1];
    d->rearrange({second, first});
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_EQ(d->runningTaskCount(), 1);
    EXPECT_FALSE(second->hasHelperProcess());
    EXPECT_EQ(second->downloadStatus(), QVReelgrabTaskStatusQueued);
    d->cancelAllTasks();
}

TEST_F(Dispatcher, UnfinishedTasksComeBackAtTheNextStart)
{
    qputenv("FAKE_RGK_MODE", "pause");
    QString guid;
    {
        auto first = make(1);
        first->addReelgrabTask(page(1), {});
        first->addReelgrabTask(page(2), {});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return first->runningTaskCount() == 1 && first->tasks()[0]->downloadStatus() == QVReelgrabTaskStatusDownloading; }, 15000));
        guid = first->tasks()[0]->guid();
        first->cancelAllTasks();  // what quitting does
    }
    // Without auto-resume they come back paused and wait for the user.
    {
        Delegate quiet;
        auto paused = std::make_unique<QVReelgrabTaskDispatcher>(QVariantMap{});
        paused->setDelegate(&quiet);
        paused->setObjectForPreferenceKey(false, QStringLiteral("download-auto-resume"));
        paused->loadReelgrabTasksCompatibleDatabase(m_db);
        ASSERT_EQ(paused->tasks().size(), 2);
        EXPECT_EQ(paused->tasks()[0]->downloadStatus(), QVReelgrabTaskStatusPaused);
        // The queue's run is a zero-interval timer: it has had its turn once the queue drained.
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_EQ(paused->runningTaskCount(), 0);
        paused->setDelegate(nullptr);
    }
    qputenv("FAKE_RGK_MODE", "finish");
    delegate.events.clear();
    auto second = make(2, true);
    EXPECT_EQ(delegate.count(QStringLiteral("loaded")), 2);
    ASSERT_EQ(second->tasks().size(), 2);
    EXPECT_EQ(second->tasks()[0]->guid(), guid);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished")) == 2; }, 20000));
}

// A failed row still says why after a restart: the reason is stored with its task.
TEST_F(Dispatcher, FailedTasksKeepTheirReasonsAcrossARestart)
{
    const struct
    {
        const char *mode;
        QString reason;
    } cases[] = {
        {"fail", QStringLiteral("connection refused")},
        {"sniff-fail", QStringLiteral("No video found on this page")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString url = page(++n);
        qputenv("FAKE_RGK_MODE", c.mode);
        {
            auto first = make(1);
            ASSERT_TRUE(first->addReelgrabTask(url, {}));
            QVReelgrabTask *task = first->tasks().last();
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !task->failureReason().isEmpty(); }, 15000));
            EXPECT_EQ(task->failureReason(), c.reason);
            first->storeNow();
        }
        Delegate quiet;
        QVReelgrabTaskDispatcher second(QVariantMap{});
        second.setDelegate(&quiet);
        second.setObjectForPreferenceKey(false, QStringLiteral("download-auto-resume"));
        second.loadReelgrabTasksCompatibleDatabase(m_db);
        QString stored = QStringLiteral("(not stored)");
        for (QVReelgrabTask *t : second.tasks()) {
            if (t->storedPageUrl() == url)
                stored = t->failureReason();
        }
        EXPECT_EQ(stored, c.reason);
        second.setDelegate(nullptr);
    }
}

TEST_F(Dispatcher, AStoredTaskWithDamagedResumeDataKeepsItsAddressOrIsSkippedWithoutOne)
{
    storePausedTasks(1);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(m_db.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "INSERT INTO Downloading(DownloadID,PageURL,ResumeData,Status) VALUES(99,'x',x'a1ffff00',4)", nullptr, nullptr, nullptr);
    // Damaged resume data with a sound address: the download is kept and starts from the beginning.
    sqlite3_exec(db, "INSERT INTO Downloading(DownloadID,PageURL,ResumeData,Status,OnlyAudio) "
                     "VALUES(98,'http://127.0.0.1:9/damaged',x'a1ffff00',4,1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Delegate d2;
    auto again = std::make_unique<QVReelgrabTaskDispatcher>(QVariantMap{});
    again->setDelegate(&d2);
    again->setObjectForPreferenceKey(false, QStringLiteral("download-auto-resume"));
    EXPECT_TRUE(again->loadReelgrabTasksCompatibleDatabase(m_db));
    ASSERT_EQ(again->tasks().size(), 2);
    EXPECT_EQ(again->tasks()[0]->storedPageUrl(), page(1));
    EXPECT_EQ(again->tasks()[1]->storedPageUrl(), QStringLiteral("http://127.0.0.1:9/damaged"));
    EXPECT_EQ(again->tasks()[1]->taskId(), 98);
    EXPECT_EQ(again->tasks()[1]->downloadContent(), int(QVReelgrabContentAudio));
    EXPECT_EQ(again->tasks()[1]->downloadStatus(), QVReelgrabTaskStatusPaused);
    // New identifiers never repeat a stored one.
    again->pauseTasks(nullptr);
    again->addReelgrabTask(page(2), {});
    EXPECT_GT(again->tasks()[2]->taskId(), 99);
    again->cancelAllTasks();
    again->setDelegate(nullptr);
}

// A damaged Library.db: the queue that can still be read comes back in its order, and the
// damaged file is kept aside.
TEST_F(Dispatcher, ADamagedLibraryFileKeepsItsReadableQueue)
{
    constexpr int Queued = 30;
    storePausedTasks(Queued);
    // Library rows behind the queue's, then the file cut short among them.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(m_db.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= 300; ++i)
        sqlite3_exec(db, QStringLiteral("INSERT INTO Downloaded(DownloadID,FilePath,AddDate) VALUES(%1,'/v/%2','2026')")
                             .arg(1000 + i)
                             .arg(QString(1200, u'n'))
                             .toUtf8()
                             .constData(),
                     nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile file(m_db);
    const qint64 size = file.size();
    ASSERT_TRUE(file.resize(size * 2 / 3));

    LibrarySchema::takeSalvages();
    Delegate d2;
    auto again = std::make_unique<QVReelgrabTaskDispatcher>(QVariantMap{});
    again->setDelegate(&d2);
    again->setObjectForPreferenceKey(false, QStringLiteral("download-auto-resume"));
    EXPECT_TRUE(again->loadReelgrabTasksCompatibleDatabase(m_db));
    ASSERT_EQ(again->tasks().size(), Queued);
    for (int i = 0; i < Queued; ++i)
        EXPECT_EQ(again->tasks()[i]->storedPageUrl(), page(i + 1));
    const QList<LibrarySchema::Salvage> told = LibrarySchema::takeSalvages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].queueRows, Queued);
    EXPECT_EQ(QFileInfo(told[0].asidePath).size(), size * 2 / 3);
    again->cancelAllTasks();
    again->setDelegate(nullptr);
}

// The dispatcher's own cap, whatever road an address came by: one longer than 8192 characters
// is never queued nor stored; one of exactly 8192 is.
TEST_F(Dispatcher, AddressesLongerThanTheCapAreNeverQueuedNorStored)
{
    qputenv("FAKE_RGK_MODE", "silent");
    auto d = make(1);
    d->pauseTasks(nullptr);
    const QString base = QStringLiteral("http://127.0.0.1:9/");
    const QString fits = base + QString(QVReelgrabTaskDispatcher::MaxAddressLength - base.size(), u'a');
    const QString over = fits + u'a';
    ASSERT_EQ(fits.size(), 8192);
    EXPECT_EQ(d->userSelectedContentOfURL(over), int(QVReelgrabTaskDispatcher::ContentRefused));
    EXPECT_FALSE(d->addReelgrabTask(over, {}));
    EXPECT_FALSE(d->addReelgrabTasks({over, over + QStringLiteral("/more")}, QStringLiteral("test"), {}));
    EXPECT_TRUE(d->tasks().isEmpty());
    EXPECT_TRUE(d->addReelgrabTasks({over, fits}, QStringLiteral("test"), {}));
    ASSERT_EQ(d->tasks().size(), 1);
    EXPECT_EQ(d->tasks()[0]->storedPageUrl(), fits);
    d->pauseTasks(nullptr);
    d->storeNow();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(m_db.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), max(length(PageURL)) FROM Downloading", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    EXPECT_EQ(sqlite3_column_int(st, 1), 8192);
    sqlite3_finalize(st);
    sqlite3_close(db);
    d->cancelAllTasks();
}

// A finished download stays in the queue table, as finished, until the library is seen to hold
// its file: a record the library could not write is still named at the next start, which moves
// it across.
TEST_F(Dispatcher, AFinishedTaskKeepsAFinishedRowUntilTheLibraryHoldsItsFile)
{
    auto d = make(1);
    ASSERT_TRUE(d->addReelgrabTask(page(1), {}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished")) == 1; }, 15000));
    EXPECT_TRUE(d->tasks().isEmpty());
    EXPECT_EQ(d->unrecordedFinishedCount(), 1);
    ASSERT_TRUE(d->storeNow());
    const auto rows = [this](const char *sql) { return column(sql); };
    const QString file = QDir::home().filePath(QStringLiteral("fake-download.mp4"));
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(rows("SELECT FilePath || ' ' || Status FROM Downloading"), QStringList{file + QStringLiteral(" 9")});

    // A restart before the library took it: the row is moved across, the queue is empty.
    d.reset();
    auto again = make(1);
    EXPECT_TRUE(again->tasks().isEmpty());
    EXPECT_EQ(again->unrecordedFinishedCount(), 0);
    EXPECT_EQ(rows("SELECT FilePath FROM Downloaded"), QStringList{file});
    EXPECT_TRUE(rows("SELECT FilePath FROM Downloading").isEmpty());

    // Finished again into a file the library holds now: the next write drops the row.
    ASSERT_TRUE(again->addReelgrabTask(page(2), {}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished")) == 2; }, 15000));
    ASSERT_TRUE(again->storeNow());
    EXPECT_EQ(again->unrecordedFinishedCount(), 0);
    EXPECT_TRUE(rows("SELECT FilePath FROM Downloading").isEmpty());

    // The library recorded the file after the row was written (taking the row), and the user
    // removed it from the library since: the row does not come back, nor the item at a start.
    rows("DELETE FROM Downloaded");
    ASSERT_TRUE(again->addReelgrabTask(page(3), {}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished")) == 3; }, 15000));
    ASSERT_TRUE(again->storeNow());
    ASSERT_EQ(rows("SELECT Status FROM Downloading"), QStringList{QStringLiteral("9")});
    rows("DELETE FROM Downloading WHERE Status = 9");
    ASSERT_TRUE(again->storeNow());
    EXPECT_EQ(again->unrecordedFinishedCount(), 0);
    EXPECT_TRUE(rows("SELECT FilePath FROM Downloading").isEmpty());
}

// Rows still under way whose download finished in an earlier run, while the library cannot be
// written (moving them across fails): a file whole at its name is never downloaded again, the
// library is handed it; anything else at the name resumes. With room the move takes the same
// files across.
TEST_F(Dispatcher, AFinishedFileTheLibraryCannotTakeIsHandedToItNotDownloadedAgain)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/Downloads/earlier");
    QDir().mkpath(folder);
    const auto write = [&](const QString &name, qint64 bytes) {
        QFile f(folder + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(bytes, 'v')) == bytes;
    };
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> make; // what is at the row's file name
        bool finished;
    } cases[] = {
        {"whole at the noted size", [&](const QString &n) { return write(n, 1000); }, true},
        {"remuxed to another size", [&](const QString &n) { return write(n, 900); }, true},
        {"the name's empty placeholder", [&](const QString &n) { return write(n, 0); }, false},
        {"a link to a whole file",
         [&](const QString &n) {
             return write(QStringLiteral("elsewhere.mp4"), 1000)
                    && QFile::link(folder + QStringLiteral("/elsewhere.mp4"), folder + QLatin1Char('/') + n);
         },
         false},
        {"nothing", [](const QString &) { return true; }, false},
        {"written after this start",
         [&](const QString &n) {
             if (!write(n, 1000))
                 return false;
             QFile f(folder + QLatin1Char('/') + n);
             return f.open(QIODevice::ReadWrite)
                    && f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime);
         },
         false},
    };
    const int count = int(std::size(cases));
    storePausedTasks(count);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(m_db.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    const auto run = [db](const QString &sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    QStringList handed, resumed;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString name = QStringLiteral("v%1.mp4").arg(i + 1);
        ASSERT_TRUE(cases[i].make(name));
        ASSERT_TRUE(run(QStringLiteral("UPDATE Downloading SET FilePath = '%1/%2', Size = 1000, Status = 5 WHERE PageURL = '%3'")
                            .arg(folder, name, page(i + 1))));
        (cases[i].finished ? handed : resumed) << page(i + 1);
    }
    ASSERT_TRUE(run(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON Downloaded BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));

    delegate.events.clear();
    {
        auto again = make(1, false);
        QStringList queued;
        for (QVReelgrabTask *t : again->tasks())
            queued << t->storedPageUrl();
        EXPECT_EQ(queued, resumed);
        QStringList earlier;
        for (const QString &e : std::as_const(delegate.events))
            if (e.startsWith(QLatin1String("earlier ")))
                earlier << e.mid(8);
        EXPECT_EQ(earlier, handed);
        EXPECT_EQ(again->unrecordedFinishedCount(), handed.size());
        again->cancelAllTasks();
    }

    // Room again: the next start moves the finished files across, and only those.
    ASSERT_TRUE(run(QStringLiteral("DROP TRIGGER full")));
    delegate.events.clear();
    auto roomy = make(1, false);
    EXPECT_EQ(roomy->tasks().size(), resumed.size());
    EXPECT_EQ(delegate.count(QStringLiteral("earlier")), 0);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT PageURL FROM Downloaded ORDER BY DownloadID", -1, &st, nullptr), SQLITE_OK);
    QStringList moved;
    while (sqlite3_step(st) == SQLITE_ROW)
        moved << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    EXPECT_EQ(moved, handed);
    roomy->cancelAllTasks();
    sqlite3_close(db);
}

// A stored queue that cannot be read at the start (here another program holds the file locked
// for itself; a disk too full for SQLite's index does the same): nothing this run stores replaces
// its rows, a quit included, and once the file can be read the queue reads them, a finished
// download among them handed to the library, and stores them with this run's tasks.
TEST_F(Dispatcher, AStoredQueueThatCannotBeReadIsNotReplacedAndIsReadOnceItCanBe)
{
    storePausedTasks(2);
    const QString file = TestEnvironment::home() + QStringLiteral("/Downloads/finished-before.mp4");
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(1000, 'v')) == 1000);
    }
    sqlite3 *lock = nullptr;
    ASSERT_EQ(sqlite3_open(m_db.toUtf8().constData(), &lock), SQLITE_OK);
    sqlite3_busy_timeout(lock, 10000);
    const auto run = [lock](const QString &sql) { return sqlite3_exec(lock, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    ASSERT_TRUE(run(QStringLiteral("UPDATE Downloading SET Status = %1, FilePath = '%2' WHERE PageURL = '%3'")
                        .arg(LibrarySchema::FinishedQueueStatus)
                        .arg(file, page(2))));
    // The library refuses the move, so the queue itself meets the finished row.
    ASSERT_TRUE(run(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON Downloaded BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
    ASSERT_TRUE(run(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
    ASSERT_TRUE(run(QStringLiteral("BEGIN EXCLUSIVE")));
    ASSERT_TRUE(run(QStringLiteral("COMMIT")));

    delegate.events.clear();
    auto d = make(1, false);
    EXPECT_TRUE(d->isStoredQueueUnread());
    EXPECT_TRUE(d->tasks().isEmpty());
    // Told once, with the reader's reason, however often the read is tried again.
    const auto told = [&] { return delegate.events.filter(QRegularExpression(QStringLiteral("^(unread|read)"))); };
    ASSERT_EQ(told().size(), 1);
    EXPECT_EQ(told().first(), QStringLiteral("unread: database is locked"));
    d->setLoadAgainIntervalForTesting(50);
    qputenv("FAKE_RGK_MODE", "silent");
    ASSERT_TRUE(d->addReelgrabTask(page(3), {}));
    d->pauseTasks(nullptr);
    EXPECT_FALSE(d->storeNow()) << "stored over rows it never read";

    sqlite3_close(lock);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !d->isStoredQueueUnread(); }, 60000));
    EXPECT_EQ(told(), (QStringList{QStringLiteral("unread: database is locked"), QStringLiteral("read")}));
    QStringList queued;
    for (QVReelgrabTask *t : d->tasks())
        queued << t->storedPageUrl();
    queued.sort();
    EXPECT_EQ(queued, (QStringList{page(1), page(3)}));
    EXPECT_EQ(delegate.count(QStringLiteral("earlier ") + page(2)), 1);
    ASSERT_TRUE(d->storeNow());
    EXPECT_EQ(column("SELECT PageURL FROM Downloading ORDER BY PageURL"), (QStringList{page(1), page(2), page(3)}))
        << "the finished row stays until the library holds it";
    d->cancelAllTasks();
}

// A disk that takes no write (full to the last byte, or read-only) still gives the queue stored
// on it: a start reads it as it stands, and a quit that cannot write says so and leaves the
// file's queue as it was, for the start after room comes back.
TEST_F(Dispatcher, AQueueOnADiskThatTakesNoWriteIsReadAndKeptAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    struct Case
    {
        const char *name;
        bool readOnly;
    };
    for (const Case &c : {Case{"a full disk", false}, Case{"a read-only disk", true}}) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnvironment::home() + QStringLiteral("/queue-disk-%1").arg(++s_n);
        SmallDisk disk(folder);
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        m_db = folder + QStringLiteral("/Library.db");
        storePausedTasks(2);
        const QStringList stored{page(1), page(2)};
        ASSERT_EQ(column("SELECT PageURL FROM Downloading ORDER BY PageURL"), stored);
        // The room kept for the queue is spent already: nothing more can be written.
        ASSERT_TRUE(QFile::remove(reservePath()));
        ASSERT_TRUE(c.readOnly ? disk.setReadOnly(true) : disk.fill());
        const auto queued = [](const QVReelgrabTaskDispatcher &d) {
            QStringList urls;
            for (QVReelgrabTask *t : d.tasks())
                urls << t->storedPageUrl();
            urls.sort();
            return urls;
        };
        {
            auto d = make(1, false);
            EXPECT_FALSE(d->isStoredQueueUnread());
            EXPECT_EQ(queued(*d), stored);
            qputenv("FAKE_RGK_MODE", "silent");
            delegate.events.clear();
            ASSERT_TRUE(d->addReelgrabTask(page(3), {}));
            d->pauseTasks(nullptr);
            const QList<QVReelgrabTask *> first{d->tasks().first()};
            d->removeTasks(&first);
            // Said at once, as the edits are stored, not at the quit; once, though every store
            // after them fails too.
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("not stored: ")) > 0; }, 15000));
            if (!c.readOnly) {
                EXPECT_TRUE(delegate.events.contains(QStringLiteral("not stored: The disk is full"))) << qPrintable(delegate.events.join(u'\n'));
            }
            d->storeNow();
            EXPECT_EQ(delegate.count(QStringLiteral("not stored: ")), 1) << qPrintable(delegate.events.join(u'\n'));
            EXPECT_FALSE(d->cancelAllTasks()) << "a quit that wrote nothing says it did";
            if (c.readOnly)
                EXPECT_FALSE(d->storeFailure().isEmpty());
            else
                EXPECT_EQ(d->storeFailure(), QStringLiteral("The disk is full"));
        }
        ASSERT_TRUE(c.readOnly ? disk.setReadOnly(false) : (disk.makeRoom(), true));
        EXPECT_EQ(column("SELECT PageURL FROM Downloading ORDER BY PageURL"), stored) << "the stored queue was replaced";
        auto d = make(1, false);
        EXPECT_EQ(queued(*d), stored);
        EXPECT_TRUE(d->cancelAllTasks());
        EXPECT_TRUE(d->storeFailure().isEmpty());
        EXPECT_EQ(delegate.count(QStringLiteral("stored again")), 0) << "nothing to take back in a start that stored";
    }
}

// The queue keeps room of its own beside its file: when the disk fills, the edits the user makes
// are stored all the same (the room given back), said once; when that room is spent too, each
// new edit refused is said, the file keeps the last store whole, and room coming back makes the
// reserve again and stores what waited.
TEST_F(Dispatcher, AFullDiskTakesEditsInTheRoomKeptForTheQueue)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString folder = TestEnvironment::home() + QStringLiteral("/queue-reserve");
    SmallDisk disk(folder);
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    m_db = folder + QStringLiteral("/Library.db");
    storePausedTasks(3);
    const auto stored = [this] { return column("SELECT PageURL FROM Downloading ORDER BY PageURL"); };
    ASSERT_EQ(stored(), (QStringList{page(1), page(2), page(3)}));
    ASSERT_EQ(QFileInfo(reservePath()).size(), 2 * 1024 * 1024) << "no room kept beside the queue";
    ASSERT_TRUE(disk.fill());

    auto d = make(1, false);
    const auto taskOf = [&](const QString &url) {
        const QList<QVReelgrabTask *> all = d->tasks();
        const auto found = std::find_if(all.begin(), all.end(), [&](QVReelgrabTask *t) { return t->storedPageUrl() == url; });
        return found == all.end() ? nullptr : *found;
    };
    const auto removeOne = [&](const QString &url) {
        const QList<QVReelgrabTask *> one{taskOf(url)};
        ASSERT_TRUE(one.first());
        d->removeTasks(&one);
    };
    delegate.events.clear();
    removeOne(page(1));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("uses reserve")) > 0; }, 15000))
        << qPrintable(delegate.events.join(u'\n'));
    EXPECT_EQ(stored(), (QStringList{page(2), page(3)})) << "the edit on a full disk was not stored";
    EXPECT_FALSE(QFileInfo::exists(reservePath()));
    EXPECT_EQ(delegate.count(QStringLiteral("not stored: ")), 0) << qPrintable(delegate.events.join(u'\n'));

    // Whatever the reserve gave back is taken by others: each edit from here is refused, and
    // each is said, not only the first.
    ASSERT_TRUE(disk.fill());
    for (int edit = 1; edit <= 2; ++edit) {
        SCOPED_TRACE(edit);
        removeOne(page(edit + 1));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("not stored: ")) == edit; }, 15000))
            << qPrintable(delegate.events.join(u'\n'));
    }
    d->storeNow();
    EXPECT_EQ(delegate.count(QStringLiteral("not stored: ")), 2) << "a store again without a new edit was said again";
    EXPECT_EQ(delegate.count(QStringLiteral("uses reserve")), 1);
    {
        // Read as the next start reads a full disk: from a copy, the file's log taken in.
        sqlite3 *copy = LibrarySchema::openCopyInMemory(m_db);
        ASSERT_TRUE(copy);
        QStringList pages;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(copy, "SELECT PageURL FROM Downloading ORDER BY PageURL", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            pages << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(copy);
        EXPECT_EQ(pages, (QStringList{page(2), page(3)})) << "the file does not hold its last whole store";
    }

    // Room again: the reserve is made again by itself, and the edits that waited are stored.
    disk.makeRoom();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("reserve remade")) == 1; }, 15000))
        << qPrintable(delegate.events.join(u'\n'));
    EXPECT_EQ(QFileInfo(reservePath()).size(), 2 * 1024 * 1024);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("stored again")) == 1; }, 15000))
        << qPrintable(delegate.events.join(u'\n'));
    EXPECT_EQ(stored(), QStringList());
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
}

namespace {

// A state a user can bring a row to, and what the next start must show of it.
struct RowState
{
    const char *name;
    const char *mode; // how its helper behaves (FAKE_RGK_MODE); nullptr: never started
    std::function<void(QVReelgrabTaskDispatcher &, QVReelgrabTask *)> set;
    std::function<bool(QVReelgrabTask *)> reached;
    // Its state at the next start, with and without "download-auto-resume".
    qint32 withResume, withoutResume;
};

bool statusIs(QVReelgrabTask *t, qint32 s) { return t->downloadStatus() == s; }

void pauseOne(QVReelgrabTaskDispatcher &d, QVReelgrabTask *t)
{
    const QList<QVReelgrabTask *> one{t};
    d.pauseTasks(&one);
}

} // namespace

// Every state a row can be brought to (under way, paused, stopped, failed, waiting for room,
// waiting its turn, removed) and the row's place in the list come back as they were, whatever
// ended the program: its quit (the menu, the window's close and a signal all quit so), an end
// without the quit, or a power cut right after the state was set (the file as it then stands).
TEST_F(Dispatcher, EveryRowStateAndPlaceComeBackAfterEveryEnd)
{
    using S = QVReelgrabTaskStatus;
    const RowState states[] = {
        {"downloading", "pause", nullptr, [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusDownloading); },
         S::QVReelgrabTaskStatusWaiting, S::QVReelgrabTaskStatusPaused},
        {"paused while downloading", "pause", pauseOne, [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusPaused); },
         S::QVReelgrabTaskStatusPaused, S::QVReelgrabTaskStatusPaused},
        {"failed", "fail", nullptr, [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusFailed); },
         S::QVReelgrabTaskStatusFailed, S::QVReelgrabTaskStatusFailed},
        {"waiting for room", "full", nullptr, [](QVReelgrabTask *t) { return t->waitsForRoom(); },
         S::QVReelgrabTaskStatusFailed, S::QVReelgrabTaskStatusFailed},
        {"sniffing", "silent", nullptr, [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusSniffing); },
         S::QVReelgrabTaskStatusWaiting, S::QVReelgrabTaskStatusPaused},
        // The rest never reach a helper: the queue is full when they come.
        {"paused while waiting its turn", nullptr, pauseOne,
         [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusPaused); }, S::QVReelgrabTaskStatusPaused,
         S::QVReelgrabTaskStatusPaused},
        {"stopped while waiting its turn (the row's button)", nullptr, [](QVReelgrabTaskDispatcher &, QVReelgrabTask *t) { t->cancel(); },
         [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusCancelled); }, S::QVReelgrabTaskStatusCancelled,
         S::QVReelgrabTaskStatusCancelled},
        {"waiting its turn", nullptr, nullptr, [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusQueued); },
         S::QVReelgrabTaskStatusQueued, S::QVReelgrabTaskStatusPaused},
        {"paused, then resumed to wait its turn", nullptr,
         [](QVReelgrabTaskDispatcher &d, QVReelgrabTask *t) {
             pauseOne(d, t);
             const QList<QVReelgrabTask *> one{t};
             d.restartTasks(&one);
         },
         [](QVReelgrabTask *t) { return statusIs(t, S::QVReelgrabTaskStatusWaiting); }, S::QVReelgrabTaskStatusWaiting,
         S::QVReelgrabTaskStatusPaused},
        {"removed", nullptr,
         [](QVReelgrabTaskDispatcher &d, QVReelgrabTask *t) {
             const QList<QVReelgrabTask *> one{t};
             d.removeTasks(&one);
         },
         [](QVReelgrabTask *) { return true; }, -1, -1},
    };
    enum class End { Quit,
                     Teardown,
                     PowerCut };
    const struct
    {
        const char *name;
        End end;
    } ends[] = {{"the quit", End::Quit}, {"an end without the quit", End::Teardown}, {"a power cut", End::PowerCut}};

    for (const auto &end : ends) {
        for (const bool autoResume : {true, false}) {
            SCOPED_TRACE(std::string(end.name) + (autoResume ? ", resuming at start" : ", not resuming at start"));
            m_db = TestEnvironment::home() + QStringLiteral("/support/Library-states-%1.db").arg(++s_n);
            QString loadFrom = m_db;
            QStringList order; // pages in the list's order as the user left it
            {
                auto d = make(8);
                int n = 0;
                for (const RowState &st : states) {
                    const QString url = page(100 + ++n);
                    if (!st.mode) // the queue is full from here on
                        d->setObjectForPreferenceKey(qMax(1, d->runningTaskCount()), QStringLiteral("download-max-tasks"));
                    if (st.mode)
                        qputenv("FAKE_RGK_MODE", st.mode);
                    ASSERT_TRUE(d->addReelgrabTask(url, {}));
                    QVReelgrabTask *t = d->tasks().last();
                    if (st.mode) {
                        ASSERT_TRUE(TestEnvironment::waitFor([&] { return t->hasHelperProcess() || t->hasServiceProxy(); }, 15000))
                            << st.name;
                    }
                    if (st.mode && std::strcmp(st.mode, "silent") != 0) {
                        ASSERT_TRUE(TestEnvironment::waitFor([&] { return t->downloadStatus() >= S::QVReelgrabTaskStatusDownloading; }, 15000))
                            << st.name;
                    }
                    if (st.set)
                        st.set(*d, t);
                    ASSERT_TRUE(TestEnvironment::waitFor([&] { return st.reached(t); }, 15000)) << st.name;
                    if (st.withResume >= 0)
                        order.prepend(url);
                }
                // The user moves the rows: the list's order turned round.
                QList<QVReelgrabTask *> turned = d->tasks();
                std::reverse(turned.begin(), turned.end());
                d->rearrange(turned);
                ASSERT_EQ(d->tasks().size(), order.size());
                for (int i = 0; i < order.size(); ++i)
                    ASSERT_EQ(d->tasks()[i]->storedPageUrl(), order[i]);
                switch (end.end) {
                case End::Quit:
                    EXPECT_TRUE(d->cancelAllTasks());
                    break;
                case End::Teardown:
                    break;
                case End::PowerCut: {
                    // The disk as it stands once the changes have been written: what a power cut
                    // then leaves (the program gets no word, the file no more writes).
                    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !d->hasStoreDue(); }, 30000));
                    loadFrom = m_db + QStringLiteral(".cut");
                    for (const char *part : {"", "-wal", "-shm"}) {
                        if (QFileInfo::exists(m_db + QLatin1String(part))) {
                            ASSERT_TRUE(QFile::copy(m_db + QLatin1String(part), loadFrom + QLatin1String(part)));
                        }
                    }
                    break;
                }
                }
                if (end.end != End::Quit)
                    d->setDelegate(nullptr);
            }
            Delegate quiet;
            QVReelgrabTaskDispatcher again(QVariantMap{});
            again.setDelegate(&quiet);
            again.setObjectForPreferenceKey(autoResume, QStringLiteral("download-auto-resume"));
            ASSERT_TRUE(again.loadReelgrabTasksCompatibleDatabase(loadFrom));
            QStringList listed;
            for (QVReelgrabTask *t : again.tasks())
                listed << t->storedPageUrl();
            EXPECT_EQ(listed, order) << "the rows' places";
            int n = 0;
            for (const RowState &st : states) {
                const QString url = page(100 + ++n);
                QVReelgrabTask *found = nullptr;
                for (QVReelgrabTask *t : again.tasks())
                    if (t->storedPageUrl() == url)
                        found = t;
                const qint32 want = autoResume ? st.withResume : st.withoutResume;
                if (want < 0) {
                    EXPECT_EQ(found, nullptr) << st.name << " came back";
                    continue;
                }
                if (!found) {
                    ADD_FAILURE() << st.name << ": lost";
                    continue;
                }
                EXPECT_EQ(found->downloadStatus(), want) << st.name;
                if (std::string(st.name) == "waiting for room") {
                    EXPECT_TRUE(found->waitsForRoom()) << st.name;
                }
                if (std::string(st.name) == "failed") {
                    EXPECT_EQ(found->failureReason(), QStringLiteral("connection refused"));
                }
            }
            again.cancelAllTasks();
            again.setDelegate(nullptr);
        }
    }
}

// A download folder that takes no file (a read-only disk) is waited out as a full one is: a
// task about to start there, or whose helper found it so, waits with the reason and starts no
// helper; at a later start on the disk still read-only it waits again; once the disk takes
// writes it starts by itself and finishes. Nothing is left failed for it.
TEST_F(Dispatcher, AFolderThatTakesNoWritesIsWaitedOutNotFailed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const struct
    {
        const char *name;
        bool underWay; // made read-only once its helper runs (which then cannot make its file)
    } cases[] = {{"read-only before the start", false}, {"read-only under way", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnvironment::home() + QStringLiteral("/ro-disk-%1").arg(++s_n);
        SmallDisk disk(folder);
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        const QString launches = TestEnvironment::home() + QStringLiteral("/ro-launches-%1").arg(s_n);
        qputenv("FAKE_RGK_LOG", launches.toUtf8());
        qputenv("FAKE_RGK_MODE", c.underWay ? "no-file" : "finish");
        if (!c.underWay) {
            ASSERT_TRUE(disk.setReadOnly(true));
        }
        const auto start = [&] {
            auto d = make(1);
            d->setObjectForPreferenceKey(folder, QStringLiteral("download-directory"));
            d->setRoomCheckIntervalForTesting(50);
            return d;
        };
        delegate.events.clear();
        auto d = start();
        ASSERT_TRUE(d->addReelgrabTask(page(1), {}));
        QVReelgrabTask *t = d->tasks().last();
        if (c.underWay) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return t->hasHelperProcess(); }, 15000));
            ASSERT_TRUE(disk.setReadOnly(true));
            qputenv("FAKE_RGK_MODE", "finish");
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return t->waitsForWrites(); }, 15000))
            << "status " << t->downloadStatus() << ": " << qPrintable(t->failureReason());
        EXPECT_TRUE(t->waitsForRoom());
        EXPECT_TRUE(t->failureReason().contains(folder)) << qPrintable(t->failureReason());
        const auto launched = [&] {
            QFile f(launches);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("launched")) : 0;
        };
        const int before = launched();
        EXPECT_EQ(before, c.underWay ? 1 : 0);

        // A later start, the disk still read-only: listed, waiting again, nothing started.
        d->cancelAllTasks();
        d.reset();
        d = start();
        ASSERT_EQ(d->tasks().size(), 1);
        t = d->tasks().first();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return t->waitsForWrites(); }, 15000));
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_EQ(launched(), before);
        EXPECT_EQ(delegate.count(QStringLiteral("finished")), 0);

        ASSERT_TRUE(disk.setReadOnly(false));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished ") + page(1)) == 1; }, 30000))
            << "status " << t->downloadStatus() << ": " << qPrintable(t->failureReason());
        d->cancelAllTasks();
        qunsetenv("FAKE_RGK_LOG");
    }
}

// A program storing its queue again and again, cut off (killed) at any moment, as by a power
// cut: the file holds one whole store, the last one written or the one under way, with every
// row once and the queue in that store's order.
TEST_F(Dispatcher, AStoreCutOffAtAnyMomentLeavesOneWholeStore)
{
    constexpr int Rows = 300;
    int stores = 0; // turns of the stored order so far, as the file holds them
    for (int cut = 0; cut < 8; ++cut) {
        SCOPED_TRACE(cut);
        QProcess writer;
        writer.start(QStringLiteral(QUEUE_STORE_WRITER_PATH), {m_db, QString::number(Rows)});
        ASSERT_TRUE(writer.waitForStarted(60000));
        // Cut after a few stores, more each time, while it writes the next.
        int last = -1;
        QByteArray out;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            writer.waitForReadyRead(50);
            out += writer.readAllStandardOutput();
            const qsizetype at = out.lastIndexOf("stored ");
            if (at >= 0 && out.endsWith('\n'))
                last = out.mid(at + 7).trimmed().toInt();
            return last >= cut % 4;
        },
                                             60000))
            << "the writer stored nothing: " << writer.readAllStandardError().constData();
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(10000));
        out += writer.readAllStandardOutput();
        last = out.mid(out.lastIndexOf("stored ") + 7).trimmed().toInt();

        EXPECT_EQ(column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        Delegate quiet;
        QVReelgrabTaskDispatcher again(QVariantMap{});
        again.setDelegate(&quiet);
        again.setObjectForPreferenceKey(false, QStringLiteral("download-auto-resume"));
        ASSERT_TRUE(again.loadReelgrabTasksCompatibleDatabase(m_db));
        QList<int> rows;
        for (QVReelgrabTask *t : again.tasks())
            rows << t->storedPageUrl().section(QStringLiteral("/row"), 1).toInt();
        ASSERT_EQ(rows.size(), Rows);
        // Each store moved the first row to the end: the order is a turn of 0, 1, 2 ...
        const int turn = rows.first();
        for (int i = 0; i < Rows; ++i)
            ASSERT_EQ(rows[i], (turn + i) % Rows) << "not one store's order at " << i;
        // Every run starts from what the last left, and turns it once a store.
        stores += last + 1;
        EXPECT_TRUE(turn == stores % Rows || turn == (stores + 1) % Rows)
            << "turned " << turn << " times, " << stores << " stores written";
        stores = turn;
        again.setDelegate(nullptr);
    }
}

TEST_F(Dispatcher, RemoveRearrangeAndRefuse)
{
    qputenv("FAKE_RGK_MODE", "silent");
    auto d = make(1);
    delegate.refuseAdd = true;
    EXPECT_FALSE(d->addReelgrabTask(page(0), {}));
    delegate.refuseAdd = false;
    d->pauseTasks(nullptr);
    d->setObjectForPreferenceKey(0, QStringLiteral("download-max-tasks"));  // still at least one
    EXPECT_EQ(d->maxRunningTasks(), 1);
    ASSERT_TRUE(d->addReelgrabTasks({page(1), page(2), QStringLiteral("bad"), page(3)}, QStringLiteral("test"), {}));
    ASSERT_EQ(d->tasks().size(), 3);
    const auto ts = d->tasks();
    // A play list's identifiers: distinct and rising in its order.
    EXPECT_LT(ts[0]->taskId(), ts[1]->taskId());
    EXPECT_LT(ts[1]->taskId(), ts[2]->taskId());
    d->rearrange({ts[2], ts[0]});
    EXPECT_EQ(d->tasks(), (QList<QVReelgrabTask *>{ts[2], ts[0], ts[1]}));
    ASSERT_TRUE(d->addReelgrabTasks({page(4), page(5)}, QStringLiteral("test"), {}));
    const auto more = d->tasks();
    ASSERT_EQ(more.size(), 5);
    EXPECT_GT(more[3]->taskId(), ts[2]->taskId());
    // Named twice in one removal, or again once gone: each task leaves once, the others keep
    // their order.
    const QList<QVReelgrabTask *> some{ts[0], more[3], ts[0]};
    d->removeTasks(&some);
    EXPECT_EQ(d->tasks(), (QList<QVReelgrabTask *>{ts[2], ts[1], more[4]}));
    EXPECT_EQ(delegate.count(QStringLiteral("removed")), 2);
    d->removeTasks(&some);
    d->pauseTasks(&some);
    d->restartTasks(&some);
    EXPECT_EQ(d->tasks(), (QList<QVReelgrabTask *>{ts[2], ts[1], more[4]}));
    EXPECT_EQ(delegate.count(QStringLiteral("removed")), 2);
    d->removeTasks(nullptr);
    EXPECT_TRUE(d->tasks().isEmpty());
    EXPECT_EQ(delegate.count(QStringLiteral("removed")), 5);
}

// Delete All over more tasks than are freed in one turn: every task still goes, none twice, and
// a task removed on its own between the batches goes too.
TEST_F(Dispatcher, EveryRemovedTaskIsFreed)
{
    qputenv("FAKE_RGK_MODE", "silent");
    auto d = make(1);
    d->pauseTasks(nullptr);
    QStringList urls;
    for (int i = 0; i < 1300; ++i)
        urls << page(i);
    ASSERT_TRUE(d->addReelgrabTasks(urls, QStringLiteral("test"), {}));
    QList<QPointer<QVReelgrabTask>> tasks;
    for (QVReelgrabTask *t : d->tasks())
        tasks << t;
    const QList<QVReelgrabTask *> last{d->tasks().last()};
    d->removeTasks(&last);
    d->removeTasks(nullptr);
    EXPECT_TRUE(d->tasks().isEmpty());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::all_of(tasks.begin(), tasks.end(), [](const auto &t) { return t.isNull(); }); }, 60000));
    EXPECT_EQ(delegate.count(QStringLiteral("removed")), 1300);
}

// The store a change brings is copied in steps and written on a thread of its own; whatever
// changes while it is under way (tasks removed, tasks added, a quit) the file ends up holding the
// queue as it is.
TEST_F(Dispatcher, AStoreUnderWayEndsWithTheQueueAsItIs)
{
    qputenv("FAKE_RGK_MODE", "silent");
    auto d = make(1);
    d->pauseTasks(nullptr);
    QStringList urls;
    for (int i = 0; i < 3000; ++i)
        urls << page(i);
    ASSERT_TRUE(d->addReelgrabTasks(urls, QStringLiteral("test"), {}));
    d->pauseTasks(nullptr);
    const auto storedIds = [this] {
        QList<qint64> ids;
        sqlite3 *db = nullptr;
        sqlite3_open(m_db.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT DownloadID FROM Downloading ORDER BY DownloadID", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids << sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return ids;
    };
    const auto queueIds = [](const QVReelgrabTaskDispatcher &q) {
        QList<qint64> ids;
        for (QVReelgrabTask *t : q.tasks())
            ids << t->taskId();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const struct
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"tasks removed", [&] {
             const auto ts = d->tasks();
             const QList<QVReelgrabTask *> some{ts[5], ts[ts.size() / 2], ts.last()};
             d->removeTasks(&some);
         }},
        {"tasks added", [&] { ASSERT_TRUE(d->addReelgrabTasks({page(5000), page(5001)}, QStringLiteral("test"), {})); }},
        {"nothing", [] {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        d->pauseTasks(nullptr); // a change: a store is due
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->isStoring(); }, 30000));
        c.change();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !d->hasStoreDue(); }, 60000));
        EXPECT_EQ(storedIds(), queueIds(*d));
    }
    // A quit while a store is under way writes the queue as it is then.
    d->pauseTasks(nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->isStoring(); }, 30000));
    const auto ts = d->tasks();
    const QList<QVReelgrabTask *> one{ts.first()};
    d->removeTasks(&one);
    const QList<qint64> atQuit = queueIds(*d);
    d.reset();
    EXPECT_EQ(storedIds(), atQuit);
    EXPECT_EQ(atQuit.size(), 3000 - 3 + 2 - 1);
}

// A store commits and lets go of the file before it waits for the disk to hold its log: the
// library's records, written on the main thread, never wait behind that sync. Both the store
// in the background and the one a quit makes.
TEST_F(Dispatcher, AStoreLetsGoOfTheFileBeforeItWaitsForTheDisk)
{
    qputenv("FAKE_RGK_MODE", "silent");
    auto d = make(1);
    d->pauseTasks(nullptr);
    std::atomic<int> syncs{0}, refused{0};
    QVReelgrabTaskDispatcher::setBeforeLogSyncForTesting([&, path = m_db] {
        ++syncs;
        // Another connection that waits for nothing takes the write lock at once.
        sqlite3 *other = nullptr;
        sqlite3_open(path.toUtf8().constData(), &other);
        sqlite3_busy_timeout(other, 0);
        if (sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO Downloaded(DownloadID, FilePath, AddDate) VALUES "
                                "((SELECT IFNULL(MAX(DownloadID), 0) + 1 FROM Downloaded), 'written beside', ''); COMMIT",
                         nullptr, nullptr, nullptr)
            != SQLITE_OK)
            ++refused;
        sqlite3_close(other);
    });
    ASSERT_TRUE(d->addReelgrabTask(page(1), {}));
    d->pauseTasks(nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return syncs > 0 && !d->hasStoreDue(); }, 60000));
    ASSERT_TRUE(d->addReelgrabTask(page(2), {}));
    EXPECT_TRUE(d->storeNow());
    QVReelgrabTaskDispatcher::setBeforeLogSyncForTesting({});
    EXPECT_GE(syncs, 2);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(column("SELECT PageURL FROM Downloading ORDER BY DownloadID"), (QStringList{page(1), page(2)}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM Downloaded WHERE FilePath = 'written beside'"), QStringList{QString::number(syncs)});
}

TEST_F(Dispatcher, WritesTheClientPreferencesFile)
{
    auto d = make(1);
    d->setObjectForPreferenceKey(true, QStringLiteral("download-speedup"));
    const QVariantMap prefs = PropertyList::readFile(QVReelgrabTask::clientPreferencesPath()).toMap();
    EXPECT_TRUE(prefs.value(QStringLiteral("download-speedup")).toBool());
    EXPECT_EQ(prefs.value(QStringLiteral("download-ffmpeg")).toString(), QStringLiteral("/usr/bin/ffmpeg"));
    EXPECT_TRUE(prefs.contains(QStringLiteral("download-swiftcarry")));
    EXPECT_EQ(prefs.value(QStringLiteral("download-max-tasks")).toLongLong(), 1);
}

TEST(ReelgrabKitFacade, QuickSniffAnswersAndSizeEstimates)
{
    const QByteArray answer = R"({"info":{"title":"A &amp; B","duration":"1:02:03"},
        "download_links":[{"quality":"720p","type":"MP4"},{"quality":"hd","type":"mkv"},{"quality":"1080p60","type":"M4A"},
                          {"quality":"999","type":"webm"}],
        "subtitles":{"en":{},"de":{}}})";
    const QVOnlineVideoInfo info = QVMediaSniffer::onlineVideoInfoFromQuickSniff(answer);
    EXPECT_EQ(info.mediaTitle(), QStringLiteral("A &amp; B"));
    EXPECT_EQ(info.duration(), 3723);
    const auto tracks = info.mediaInfos();
    ASSERT_EQ(tracks.size(), 4);
    EXPECT_EQ(tracks[0].mediaQuality, 720);
    EXPECT_EQ(tracks[0].mediaFormat, 0x6d703420u);  // "mp4 "
    EXPECT_EQ(tracks[1].mediaQuality, 0);
    EXPECT_EQ(tracks[1].mediaFormat, 0u);          // listed, format unset
    EXPECT_EQ(tracks[2].mediaFormat, 0x6d703461u);  // "mp4a"
    EXPECT_EQ(tracks[2].mediaQuality, 1080);
    EXPECT_EQ(tracks[3].mediaQuality, 0);
    EXPECT_EQ(info.subtitleCodes(), (QStringList{"de", "en"}));
    for (const QByteArray &bad : {QByteArray(), QByteArray("null"), QByteArray("[1,2]"), QByteArray("{\"info\":7}")})
        EXPECT_TRUE(QVMediaSniffer::onlineVideoInfoFromQuickSniff(bad).mediaInfos().isEmpty());

    ReelgrabKit kit;
    EXPECT_EQ(kit.filesizeofResolution(0, 10), 320000);
    EXPECT_EQ(kit.filesizeofResolution(720, 10), qint64(2500 + 128) * 10 * 128);
    EXPECT_EQ(kit.filesizeofResolution(777, 10), 0);
}

namespace {

bool processGone(qint64 pid)
{
    return TestEnvironment::waitFor([pid] { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }, 10000);
}

QStringList launchLines(const QString &log)
{
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("launched")))
            lines << line;
    return lines;
}

class SpareHelper : public Dispatcher
{
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        m_log = TestEnvironment::home() + QStringLiteral("/spare-%1.log").arg(s_n);
        qputenv("FAKE_RGK_LOG", m_log.toLocal8Bit());
        qputenv("FAKE_RGK_DELAY_MS", "300");  // long enough to see which process runs the task
    }
    void TearDown() override
    {
        qunsetenv("FAKE_RGK_LOG");
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        UserDefaults::standard().removeObjectForKey(QStringLiteral("download-library"));
        QVReelgrabTask::setLaunchTimeoutForTesting(0);
        Dispatcher::TearDown();
    }
    std::unique_ptr<QVReelgrabTaskDispatcher> makeWithSpare()
    {
        auto d = make(1);
        d->setObjectForPreferenceKey(true, QStringLiteral("download-spare-helper"));
        return d;
    }
    // Runs one task to its end; the pid of the helper that ran it (the one that answered).
    qint64 runOne(QVReelgrabTaskDispatcher &d, int i)
    {
        struct Answered : QVReelgrabTaskObserver
        {
            qint64 pid = 0;
            void reelgrabSniffingDidStarted(QVReelgrabTask *t) override { pid = t->helperProcessId(); }
        } answered;
        const int before = delegate.count(QStringLiteral("finished"));
        if (!d.addReelgrabTask(page(i), {}))
            return 0;
        d.tasks().last()->addObserver(&answered);
        TestEnvironment::waitFor([&] { return delegate.count(QStringLiteral("finished")) > before; }, 20000);
        return delegate.count(QStringLiteral("finished")) > before ? answered.pid : 0;
    }
    QString m_log;
};

} // namespace

TEST_F(SpareHelper, TheNextTaskTakesTheWaitingHelperOnEitherRoadAndAnotherIsStarted)
{
    for (bool sockets : {false, true}) {
        SCOPED_TRACE(sockets ? "sockets" : "named");
        if (sockets)
            qputenv("APP_SANDBOX_CONTAINER_ID", "fennix");
        auto d = makeWithSpare();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 20000));
        const qint64 spare = d->spareHelperProcessId();
        EXPECT_EQ(runOne(*d, 1), spare);
        EXPECT_TRUE(processGone(spare)) << "a finished task ends the helper it took";

        ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 20000));
        const qint64 next = d->spareHelperProcessId();
        EXPECT_NE(next, spare);
        EXPECT_EQ(runOne(*d, 2), next);

        ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 20000));
        const qint64 idle = d->spareHelperProcessId();
        d.reset();
        EXPECT_TRUE(processGone(idle)) << "the waiting helper ends with its queue";
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }
    EXPECT_EQ(delegate.count(QStringLiteral("finished")), 4);
}

TEST_F(SpareHelper, AHelperThatIsGoneOrStartedForOtherSettingsIsNotTaken)
{
    const QString library = TestEnvironment::home() + QStringLiteral("/engine-copy.so");
    QFile(library).open(QIODevice::WriteOnly);
    // A copy of the helper program, so it can be "updated" without touching the build.
    const QString program = TestEnvironment::home() + QStringLiteral("/bin/Reelgrab");
    QDir().mkpath(QFileInfo(program).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_REELGRAB_PATH), program));
    QVReelgrabTask::setHelperExecutable(program);
    struct Case
    {
        const char *name;
        std::function<void(qint64 spare)> spoil;
        QString launchedWith;  // what the task's own helper must be started with
    };
    const Case cases[] = {
        {"killed while waiting", [](qint64 pid) { ::kill(pid_t(pid), SIGKILL); }, QString()},
        {"engine library changed",
         [&](qint64) { UserDefaults::standard().setObject(QStringLiteral("download-library"), library); },
         QStringLiteral("-l ") + library},
        {"connection road changed", [](qint64) { qputenv("APP_SANDBOX_CONTAINER_ID", "fennix"); }, QString()},
        {"program updated on disk",
         [&](qint64) {
             // A running program cannot be opened for writing: only its time changes.
             const timespec later[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(program).constData(), later, 0), 0);
         },
         QString()},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_log);
        auto d = makeWithSpare();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 20000));
        const qint64 spare = d->spareHelperProcessId();
        c.spoil(spare);
        const qint64 ran = runOne(*d, ++i);
        EXPECT_NE(ran, 0) << "the task still runs, on a helper of its own";
        EXPECT_NE(ran, spare);
        EXPECT_TRUE(processGone(spare));
        EXPECT_TRUE(launchLines(m_log).contains(QStringLiteral("launched ") + c.launchedWith)) << launchLines(m_log).join(QLatin1Char('|')).toStdString();
        d.reset();
        UserDefaults::standard().removeObjectForKey(QStringLiteral("download-library"));
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }
}

TEST_F(SpareHelper, ASilentHelperIsEndedAndTurningTheSettingOffEndsTheWaitingOne)
{
    qputenv("FAKE_RGK_MODE", "silent");
    QVReelgrabTask::setLaunchTimeoutForTesting(400);
    {
        auto d = makeWithSpare();
        qint64 silent = 0;
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return (silent = d->spareHelperProcessId()) != 0; }, 20000));
        EXPECT_TRUE(processGone(silent)) << "never announced: ended after the launch time-out";
        EXPECT_FALSE(d->hasReadySpareHelper());
    }
    qputenv("FAKE_RGK_MODE", "finish");
    QVReelgrabTask::setLaunchTimeoutForTesting(0);
    auto d = makeWithSpare();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 20000));
    const qint64 spare = d->spareHelperProcessId();
    d->setObjectForPreferenceKey(false, QStringLiteral("download-spare-helper"));
    EXPECT_TRUE(processGone(spare));
    EXPECT_EQ(d->spareHelperProcessId(), 0);
    // Off, a task launches its own helper as before.
    EXPECT_NE(runOne(*d, 1), 0);
    EXPECT_EQ(d->spareHelperProcessId(), 0);
}
