// The queue driving real helper processes, which download through the real engine from a
// throttled loopback server.
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"

#include "LoopbackServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Records the stored target file name of each finished task, in the order they finish; the tests
// poll its size to know when downloads are done and then read each file back.
struct Delegate : QVReelgrabTaskDispatcherDelegate
{
    QStringList finishedFiles;
    void reelgrabTaskDidFinished(QVReelgrabTask *t) override { finishedFiles << t->storedTargetFileName(); }
};

QByteArray makeClip() { return TestEnvironment::noisyVideoClip(); }

// Each test runs twice. With true, APP_SANDBOX_CONTAINER_ID is set and the run is named "Sockets";
// with false, the variable is cleared and the run is named "Named".
class EndToEnd : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The variable is set or cleared here and cleared again in TearDown, so one run's setting
        // does not carry into the next test.
        if (GetParam())
            qputenv("APP_SANDBOX_CONTAINER_ID", "fennix");
        else
            qunsetenv("APP_SANDBOX_CONTAINER_ID");
        // Tasks start the real helper program. TearDown sets this back to an empty path.
        QVReelgrabTask::setHelperExecutable(QStringLiteral(REELGRAB_PROGRAM));
        m_clip = makeClip();
        // The clip must be well over the 100000 bytes that downloading() waits for, so a pause,
        // kill or quit lands while the transfer is still under way.
        ASSERT_GT(m_clip.size(), 500000);
        // The counter gives each test its own folder and database. For example, the third test to
        // run uses Downloads/e2e-3 and e2e-3.db, so no test loads a queue stored by another.
        m_folder = TestEnvironment::home() + QStringLiteral("/Downloads/e2e-%1").arg(++s_n);
        QDir().mkpath(m_folder);
        m_db = TestEnvironment::home() + QStringLiteral("/support/e2e-%1.db").arg(s_n);
    }
    void TearDown() override
    {
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        QVReelgrabTask::setHelperExecutable(QString());
    }
    // Registers the clip at path, sent at most bytesPerSecond. For example, 1500000 bytes per
    // second makes three copies take long enough for two to overlap.
    void serve(const std::string &path, int64_t bytesPerSecond)
    {
        LoopbackServer::Resource r;
        r.body = std::string(m_clip.constData(), size_t(m_clip.size()));
        r.contentType = "video/mp4";
        r.bytesPerSecond = bytesPerSecond;
        m_server.add(path, r);
    }
    QString url(const std::string &path) { return QString::fromStdString(m_server.url(path)); }
    // Preferences are set before the stored queue at m_db is loaded. A second make() in the same
    // test therefore reads what the first dispatcher stored.
    std::unique_ptr<QVReelgrabTaskDispatcher> make(int maxTasks, bool autoResume = true)
    {
        auto d = std::make_unique<QVReelgrabTaskDispatcher>(QVariantMap{});
        d->setDelegate(&delegate);
        d->setObjectForPreferenceKey(maxTasks, QStringLiteral("download-max-tasks"));
        d->setObjectForPreferenceKey(false, QStringLiteral("download-speedup"));
        d->setObjectForPreferenceKey(autoResume, QStringLiteral("download-auto-resume"));
        d->setObjectForPreferenceKey(m_folder, QStringLiteral("download-directory"));
        d->loadReelgrabTasksCompatibleDatabase(m_db);
        return d;
    }
    // Checks that the file matches the clip byte for byte and was saved directly inside this
    // test's folder.
    void expectIdentical(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(f.readAll() == m_clip) << path.toStdString();
        EXPECT_TRUE(path.startsWith(m_folder + QLatin1Char('/'))) << path.toStdString();
    }
    // Downloading alone is not enough: more than 100000 bytes must have arrived, so the helper is
    // known to be moving data.
    static bool downloading(QVReelgrabTask *t)
    {
        return t->downloadStatus() == QVReelgrabTaskStatusDownloading && t->downloadedSize() > 100000;
    }

    LoopbackServer m_server;
    Delegate delegate;
    QByteArray m_clip;
    QString m_folder, m_db;
    static inline int s_n = 0;
};

} // namespace

TEST_P(EndToEnd, ThreeTasksRunTwoAtATimeAndAllFinish)
{
    for (const char *p : {"/a.mp4", "/b.mp4", "/c.mp4"})
        serve(p, 1500000);
    auto d = make(2);
    for (const char *p : {"/a.mp4", "/b.mp4", "/c.mp4"})
        ASSERT_TRUE(d->addReelgrabTask(url(p), {}));
    // most holds the highest number of live helpers seen at any poll. Together, the upper and
    // lower bounds below require exactly two: the limit is reached and never exceeded.
    int most = 0;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        int helpers = 0;
        for (QVReelgrabTask *t : d->tasks())
            helpers += t->hasHelperProcess();
        most = qMax(most, helpers);
        return delegate.finishedFiles.size() == 3;
    }, 120000));
    EXPECT_LE(most, 2);
    EXPECT_GE(most, 2);
    for (const QString &f : delegate.finishedFiles)
        expectIdentical(f);
}

TEST_P(EndToEnd, PauseResumeAndAKilledHelperContinueTheSameFile)
{
    serve("/slow.mp4", 250000);
    // Held at half the clip until the kill: on a busy machine a late pause or kill must still
    // find the download running.
    m_server.gate("/slow.mp4", m_clip.size() / 2);
    auto d = make(1);
    ASSERT_TRUE(d->addReelgrabTask(url("/slow.mp4"), {}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !d->tasks().isEmpty() && downloading(d->tasks()[0]); }, 60000));
    QVReelgrabTask *task = d->tasks()[0];
    // A null list acts on every task in the queue.
    d->pauseTasks(nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return task->downloadStatus() == QVReelgrabTaskStatusPaused; }, 20000));
    // The pid is taken while paused; after the resume the same process must carry on.
    const qint64 pid = task->helperProcessId();
    d->restartTasks(nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return downloading(task); }, 30000));
    EXPECT_EQ(task->helperProcessId(), pid) << "a resumed task keeps its helper";

    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return task->downloadStatus() == QVReelgrabTaskStatusFailed; }, 20000));
    // The gate is lifted only once the kill has failed the task, so the restarted helper can fetch
    // the rest of the file.
    m_server.release("/slow.mp4");
    d->restartTasks(nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.finishedFiles.size() == 1; }, 120000));
    expectIdentical(delegate.finishedFiles[0]);
    // Continued where it stopped, not fetched again from the start each time.
    EXPECT_LT(m_server.bodyBytesSent("/slow.mp4"), int64_t(m_clip.size()) * 2);
}

TEST_P(EndToEnd, UnfinishedTasksStoredAtQuitFinishAtTheNextStart)
{
    serve("/stored.mp4", 300000);
    m_server.gate("/stored.mp4", m_clip.size() / 2); // until the quit, however late it comes
    {
        // The first dispatcher is cancelled and destroyed with the file half fetched. The second
        // is made on the same database with auto-resume on and must load that one task and finish
        // it.
        auto first = make(1);
        ASSERT_TRUE(first->addReelgrabTask(url("/stored.mp4"), {}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return downloading(first->tasks()[0]); }, 60000));
        first->cancelAllTasks();
    }
    m_server.release("/stored.mp4");
    // Nothing finished before the quit, so the finished file below must come from the second
    // dispatcher.
    EXPECT_TRUE(delegate.finishedFiles.isEmpty());
    auto second = make(1, true);
    ASSERT_EQ(second->tasks().size(), 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.finishedFiles.size() == 1; }, 120000));
    expectIdentical(delegate.finishedFiles[0]);
    EXPECT_LT(m_server.bodyBytesSent("/stored.mp4"), int64_t(m_clip.size()) * 2);
}

TEST_P(EndToEnd, ASpareHelperStartedAheadTakesTheNextDownloadAndFinishesIt)
{
    serve("/spare.mp4", 3000000);
    auto d = make(1);
    // Turning this preference on makes the dispatcher start a helper before any task exists.
    d->setObjectForPreferenceKey(true, QStringLiteral("download-spare-helper"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 30000));
    const qint64 spare = d->spareHelperProcessId();
    ASSERT_TRUE(d->addReelgrabTask(url("/spare.mp4"), {}));
    QVReelgrabTask *task = d->tasks()[0];
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return downloading(task); }, 60000));
    EXPECT_EQ(task->helperProcessId(), spare);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.finishedFiles.size() == 1; }, 120000));
    expectIdentical(delegate.finishedFiles[0]);
    // A new one waits for the next download; it ends with the queue.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper(); }, 30000));
    const qint64 next = d->spareHelperProcessId();
    // The spare that took the download is not offered again; a fresh process waits instead.
    EXPECT_NE(next, spare);
    d.reset();
    // Signal 0 sends nothing and only checks that the process exists. A non-zero result after
    // d.reset() means the spare ended with its queue.
    EXPECT_TRUE(TestEnvironment::waitFor([next] { return ::kill(pid_t(next), 0) != 0; }, 10000));
}

// Whether pid has a child process (a spare's page browser).
static bool hasChildProcess(qint64 pid)
{
    const QString parent = QString::number(pid);
    // Entries that are not processes have no stat file, so the open fails and they are skipped.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
        const QByteArray text = stat.readAll();
        // For example, for "1234 (a) b) S 99 ...", the text after the last ')' and its space
        // splits into "S", "99", and so on, so rest[1] is the parent pid, 99.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1] == parent.toLatin1())
            return true;
    }
    return false;
}

// A batch of media files: while tasks wait, a spare is kept for each slot, so no download waits
// for a helper's start; none of them needs a page run, so no spare starts a page browser, and
// once the queue is idle one spare is left, without one.
TEST_P(EndToEnd, WaitingTasksFindASpareForEachSlotAndAnIdleQueueKeepsNoPageBrowser)
{
    const int count = 6;
    for (int i = 0; i < count; ++i)
        serve("/batch-" + std::to_string(i) + ".mp4", 2000000);
    auto d = make(2);
    d->setObjectForPreferenceKey(true, QStringLiteral("download-spare-helper"));
    d->setIdleBrowserForTesting(0);
    // The queue must settle first to a single spare with no page browser before any task is added.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return d->hasReadySpareHelper() && d->spareHelperCount() == 1 && d->spareHelpersWithPageBrowser() == 0; },
        30000));
    const qint64 idle = d->spareHelperProcessId();
    EXPECT_FALSE(hasChildProcess(idle)) << "an idle spare started a page browser";
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(d->addReelgrabTask(url("/batch-" + std::to_string(i) + ".mp4"), {}));
    int most = 0, browsers = 0;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            most = qMax(most, d->spareHelperCount());
            browsers = qMax(browsers, d->spareHelpersWithPageBrowser());
            return delegate.finishedFiles.size() == count;
        },
        180000));
    // One spare per slot: two slots allow two spares at most, and exactly two must be seen while
    // tasks wait.
    EXPECT_EQ(most, 2);
    EXPECT_EQ(browsers, 0);
    for (const QString &file : std::as_const(delegate.finishedFiles))
        expectIdentical(file);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return d->hasReadySpareHelper() && d->spareHelperCount() == 1; }, 30000));
    const qint64 left = d->spareHelperProcessId();
    EXPECT_FALSE(hasChildProcess(left));
    d.reset();
    EXPECT_TRUE(TestEnvironment::waitFor([left] { return ::kill(pid_t(left), 0) != 0; }, 10000));
}

// The helper's socket name alone is 64 characters: a runtime folder of 80 leaves no room for it
// there, and the download goes through all the same.
TEST_P(EndToEnd, ADownloadFinishesUnderARuntimeFolderOfEightyCharacters)
{
    // The old value is saved here and restored before the assertion below, because an ASSERT
    // returns early and would otherwise leave the long folder set for later tests.
    const QByteArray had = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = TestEnvironment::privateFolderOfLength(80);
    ASSERT_EQ(runtime.size(), 80);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    serve("/long-runtime.mp4", 3000000);
    auto d = make(1);
    ASSERT_TRUE(d->addReelgrabTask(url("/long-runtime.mp4"), {}));
    const bool finished = TestEnvironment::waitFor([&] { return delegate.finishedFiles.size() == 1; }, 120000);
    // The reason is read before d.reset(), while the task still exists, so a failed wait can
    // report why.
    QString reason;
    if (!d->tasks().isEmpty())
        reason = d->tasks()[0]->failureReason();
    d.reset();
    qputenv("XDG_RUNTIME_DIR", had);
    ASSERT_TRUE(finished) << reason.toStdString();
    expectIdentical(delegate.finishedFiles[0]);
}

INSTANTIATE_TEST_SUITE_P(NamedAndSockets, EndToEnd, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Sockets" : "Named"; });
