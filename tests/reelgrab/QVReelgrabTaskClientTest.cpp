/*
 * Tests the task client that launches a helper executable (here the fake one at
 * FAKE_REELGRAB_PATH) for a QVReelgrabTask and turns its messages into statuses, observer
 * callbacks and dispatcher calls. The fake's behaviour is picked per test by FAKE_RGK_MODE, and it
 * writes what it receives to the file named by FAKE_RGK_LOG, which received() reads back.
 * Dispatcher and Recorder only count and record, so each test compares whole sequences at once.
 * The parameterized tests run twice, with APP_SANDBOX_CONTAINER_ID unset ("Named") and set
 * ("Sockets"). The TaskClientCommands tests use no helper: they force a status with
 * setDownloadStatus and then call a command.
 */
#include "reelgrab/QVReelgrabTask.h"
#include "reelgrab/RGKMessage.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Counts the task's requests to the queue instead of acting on them, so a test can check how many
// times a place was freed (attachNext) or the task asked to be stored (syncs).
struct Dispatcher : QVReelgrabTaskDispatchProtocol
{
    // The loops below reset attachNext before each case, so every case counts only its own calls.
    int attachNext = 0, syncs = 0;
    QList<QVReelgrabTask *> finished, removed;
    void attachNextTask() override { ++attachNext; }
    void synchronize() override { ++syncs; }
    void reelgrabTaskDidFinished(QVReelgrabTask *t) override { finished.append(t); }
    void removeReelgrabTask(QVReelgrabTask *t) override { removed.append(t); }
};

// Each callback becomes one short string in events, so a task's whole life is checked with one
// list comparison; either failure callback also keeps its error in lastError.
struct Recorder : QVReelgrabTaskObserver
{
    QStringList events;
    QVReelgrabError lastError;
    // Stays -1 until the finished callback runs; it then holds the status the task already had at
    // that moment, which shows the status is set before observers hear of it.
    qint32 statusAtFinish = -1;
    void reelgrabSniffingDidStarted(QVReelgrabTask *) override { events << "sniff-started"; }
    // QString::arg formats the double, so a progress of 0.5 is recorded as "sniffing 0.5".
    void reelgrabSniffingInProgress(QVReelgrabTask *, double p) override { events << QStringLiteral("sniffing %1").arg(p); }
    void reelgrabSniffingDidCompleted(QVReelgrabTask *) override { events << "sniff-completed"; }
    void reelgrabSniffingDidFailed(QVReelgrabTask *, const QVReelgrabError &e) override { events << "sniff-failed"; lastError = e; }
    void reelgrabSniffingDidCanceled(QVReelgrabTask *) override { events << "canceled"; }
    void reelgrabDownloadDidStarted(QVReelgrabTask *) override { events << "download-started"; }
    void reelgrabDownloadingWithSpeed(QVReelgrabTask *, qint64) override { events << "downloading"; }
    void reelgrabDownloadWillPause(QVReelgrabTask *) override { events << "will-pause"; }
    void reelgrabDownloadDidPaused(QVReelgrabTask *) override { events << "paused"; }
    void reelgrabDownloadDidReset(QVReelgrabTask *) override { events << "reset"; }
    void reelgrabDownloadDidCompleted(QVReelgrabTask *) override { events << "completed"; }
    void reelgrabDownloadDidFinished(QVReelgrabTask *t) override { events << "finished"; statusAtFinish = t->downloadStatus(); }
    void reelgrabDownloadDidFailed(QVReelgrabTask *, const QVReelgrabError &e) override { events << "failed"; lastError = e; }
};

// Only the start callback: every other one must be skipped quietly.
struct StartOnly : QVReelgrabTaskObserver
{
    int starts = 0;
    void reelgrabSniffingDidStarted(QVReelgrabTask *) override { ++starts; }
};

// The bool parameter only chooses whether APP_SANDBOX_CONTAINER_ID is set for the test.
class TaskClient : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        QVReelgrabTask::setHelperExecutable(QStringLiteral(FAKE_REELGRAB_PATH));
        // The counter gives every test its own log, e.g. the third test writes fake-3.log, so
        // lines from an earlier test's helper never show up in received().
        m_log = TestEnvironment::home() + QStringLiteral("/fake-%1.log").arg(++s_run);
        qputenv("FAKE_RGK_LOG", m_log.toLocal8Bit());
        if (GetParam())
            qputenv("APP_SANDBOX_CONTAINER_ID", "fennix");
        else
            qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }
    // The helper path and the launch timeout are static on QVReelgrabTask, so they are put back
    // here; otherwise they would carry into the tests that follow.
    void TearDown() override
    {
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        qunsetenv("FAKE_RGK_MODE");
        QVReelgrabTask::setHelperExecutable(QString());
        QVReelgrabTask::setLaunchTimeoutForTesting(0);
    }
    // Lines starting with "launched" are dropped so that index 0 is the first message received, as
    // ANormalLifeEndsFinishedWithTheHelperGone expects; a missing log reads as an empty list.
    QStringList received() const
    {
        QFile f(m_log);
        f.open(QIODevice::ReadOnly);
        QStringList messages = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        messages.removeIf([](const QString &line) { return line.startsWith(QLatin1String("launched")); });
        return messages;
    }
    // FAKE_RGK_MODE is set before run(), which is what starts the helper for the task.
    void startTask(QVReelgrabTask &task, const char *mode)
    {
        qputenv("FAKE_RGK_MODE", mode);
        task.setDispatcher(&dispatcher);
        task.addObserver(&recorder);
        task.setPageUrl(QStringLiteral("http://127.0.0.1:1/page"));
        // An ASSERT in a void helper returns only from startTask; the calling test goes on, so its
        // later waits then fail on their own.
        ASSERT_TRUE(task.run());
        // run() moves the task into the sniffing status at once, before any answer from the
        // helper.
        EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusSniffing);
    }

    Dispatcher dispatcher;
    Recorder recorder;
    QString m_log;
    static inline int s_run = 0;
};

} // namespace

TEST_P(TaskClient, ANormalLifeEndsFinishedWithTheHelperGone)
{
    QVReelgrabTask task;
    StartOnly partial;
    // Added before startTask, so this observer is already there when the start is announced.
    task.addObserver(&partial);
    startTask(task, "finish");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("finished"); }, 15000));
    // The exact order matters: sniffing is reported complete before the download starts, and
    // "finished" comes last, after "completed".
    EXPECT_EQ(recorder.events, (QStringList{"sniff-started", "sniffing 0.5", "sniff-completed", "download-started",
                                            "downloading", "completed", "finished"}));
    EXPECT_EQ(partial.starts, 1);
    EXPECT_EQ(recorder.statusAtFinish, QVReelgrabTaskStatusFinished);
    EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusFinished);
    EXPECT_EQ(task.storedTargetFileName(), QDir::home().filePath(QStringLiteral("fake-download.mp4")));
    EXPECT_EQ(task.storedMediaTitle(), QStringLiteral("Fake title"));
    ASSERT_EQ(dispatcher.finished.size(), 1);
    EXPECT_GE(dispatcher.syncs, 4);
    EXPECT_TRUE(task.logFileID().contains(task.guid()));
    // The helper is ended by the task, which is no failure.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !task.hasHelperProcess(); }, 5000));
    // Events still posted after the helper ends are delivered first, so a late failure callback
    // would be seen by the check below.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_FALSE(recorder.events.contains("failed"));
    const QStringList got = received();
    ASSERT_GE(got.size(), 2);
    // The preferences message reaches the helper before the task is attached to it.
    EXPECT_EQ(got[0], QStringLiteral("RGKMessage-Reelgrab-Preferences"));
    EXPECT_EQ(got[1], QStringLiteral("RGKMessage-Attch-DownloadTask"));
}

TEST_P(TaskClient, PauseAndResumeAcrossTheProcessBoundary)
{
    QVReelgrabTask task;
    startTask(task, "pause");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("downloading"); }, 15000));
    const qint64 pid = task.helperProcessId();
    task.pause();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("paused"); }, 5000));
    EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusPaused);
    // Pausing frees the task's place once; resuming below frees it again, giving 2.
    EXPECT_EQ(dispatcher.attachNext, 1);
    task.resume();
    EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusWaiting);
    EXPECT_EQ(recorder.events.last(), QStringLiteral("reset"));
    EXPECT_EQ(dispatcher.attachNext, 2);
    ASSERT_TRUE(task.run());  // the live helper is told to resume; nothing new is launched
    // The same process id proves the paused helper was kept alive and reused.
    EXPECT_EQ(task.helperProcessId(), pid);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("finished"); }, 10000));
    EXPECT_TRUE(received().contains(QStringLiteral("RGKMessage-Resume-DownloadTask")));
}

TEST_P(TaskClient, FailuresEndInTheirStatusAndEndTheHelper)
{
    // Each case names the fake's mode, the status and error code it must end in, and the one event
    // it must raise.
    struct Case { const char *mode; qint32 status; qint64 code; const char *event; };
    const Case cases[] = {
        {"fail", QVReelgrabTaskStatusFailed, 7, "failed"},
        {"sniff-fail", QVReelgrabTaskStatusSniffingFailed, QVReelgrabError::NoMediaFound, "sniff-failed"},
        {"crash", QVReelgrabTaskStatusFailed, QVReelgrabError::ProcessEndedUnexpectedly, "failed"},
    };
    for (const Case &c : cases) {
        recorder.events.clear();
        dispatcher.attachNext = 0;
        QVReelgrabTask task;
        startTask(task, c.mode);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains(QString::fromLatin1(c.event)); }, 15000)) << c.mode;
        EXPECT_EQ(task.downloadStatus(), c.status) << c.mode;
        EXPECT_EQ(recorder.lastError.code(), c.code) << c.mode;
        EXPECT_EQ(recorder.lastError.domain(), QStringLiteral("com.ReelgrabKit.Reelgrab")) << c.mode;
        // A failure frees the task's place exactly once.
        EXPECT_EQ(dispatcher.attachNext, 1) << c.mode;
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !task.hasHelperProcess(); }, 5000)) << c.mode;
        // Counted after the helper is gone, so its end cannot add a second failure callback.
        EXPECT_EQ(recorder.events.count(QString::fromLatin1(c.event)), 1) << c.mode;
    }
}

// A helper stopped in order by a quit signal from outside (a session's end and a terminal's
// Ctrl+C reach every process, the helper's too) leaves its task as the user left it: paused
// stays paused, one under way waits to run on; neither fails.
TEST_P(TaskClient, AHelperStoppedByASignalFromOutsideLeavesItsTaskAsItWas)
{
    // A paused task must stay paused; a task stopped while downloading returns to waiting,
    // announced by "reset".
    const struct
    {
        const char *mode;
        bool pause;
        qint32 kept;
        const char *event;
    } cases[] = {{"pause", true, QVReelgrabTaskStatusPaused, "paused"}, {"hold", false, QVReelgrabTaskStatusWaiting, "reset"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        recorder.events.clear();
        dispatcher.attachNext = 0;
        QVReelgrabTask task;
        startTask(task, c.mode);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("downloading"); }, 15000));
        if (c.pause) {
            task.pause();
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("paused"); }, 5000));
        }
        const int attached = dispatcher.attachNext;
        const int syncs = dispatcher.syncs;
        // A POSIX SIGTERM sent straight to the helper's process, as a terminal or a session's end
        // would send it.
        ASSERT_EQ(::kill(pid_t(task.helperProcessId()), SIGTERM), 0);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !task.hasHelperProcess(); }, 10000));
        EXPECT_EQ(task.downloadStatus(), c.kept);
        EXPECT_FALSE(recorder.events.contains("failed"));
        EXPECT_EQ(recorder.events.last(), QString::fromLatin1(c.event));
        // Stored as it is, and the queue told a place may be free.
        EXPECT_GT(dispatcher.syncs, syncs);
        // The helper's end frees exactly one more place.
        EXPECT_EQ(dispatcher.attachNext, attached + 1);
    }
}

TEST_P(TaskClient, AHelperThatNeverAnnouncesItselfIsEnded)
{
    // With a 500 ms launch timeout, the "silent" helper that never announces itself is ended well
    // inside the 5 s wait.
    QVReelgrabTask::setLaunchTimeoutForTesting(500);
    QVReelgrabTask task;
    startTask(task, "silent");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.events.contains("failed"); }, 5000));
    // The error raised for a helper that never announced itself carries code 0.
    EXPECT_EQ(recorder.lastError.code(), 0);
    EXPECT_FALSE(task.hasHelperProcess());
    EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusFailed);
}

// The name function turns the bool into a readable suffix for each instance's name.
INSTANTIATE_TEST_SUITE_P(NamedAndSockets, TaskClient, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Sockets" : "Named"; });

TEST(TaskClientCommands, WithoutAHelperExecutableRunFailsAndChangesNothing)
{
    // A path under the test home that holds no executable.
    QVReelgrabTask::setHelperExecutable(TestEnvironment::home() + QStringLiteral("/no/Reelgrab"));
    QVReelgrabTask task;
    task.setDownloadStatus(QVReelgrabTaskStatusWaiting);
    EXPECT_FALSE(task.run());
    EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusWaiting);
    EXPECT_FALSE(task.hasHelperProcess());
    // Put back by hand because this test has no fixture; it is an EXPECT above, not an ASSERT, so
    // this line is always reached.
    QVReelgrabTask::setHelperExecutable(QString());
}

TEST(TaskClientCommands, CommandsWithoutAHelperFollowTheStatusRules)
{
    Dispatcher d;
    Recorder r;
    QVReelgrabTask task;
    task.setDispatcher(&d);
    task.addObserver(&r);
    // Each step forces the status in before, runs act, then checks the status after, the exact
    // events raised, and how many times a place was freed.
    struct Step { const char *name; qint32 before; std::function<void()> act; qint32 after; QStringList events; int attach; };
    // Delivers RGKMessage::DownloadPaused to the task as a helper's "stopped" message would
    // arrive, without any helper process.
    const auto stopThrough = [&] { task.sendMessage(QString::fromLatin1(RGKMessage::DownloadPaused), {}); };
    const QList<Step> steps = {
        {"pause waiting", QVReelgrabTaskStatusWaiting, [&] { task.pause(); }, QVReelgrabTaskStatusPaused, {"paused"}, 1},
        {"pause downloading, not announced", QVReelgrabTaskStatusDownloading, [&] { task.pause(); }, QVReelgrabTaskStatusDownloading, {}, 0},
        {"resume paused", QVReelgrabTaskStatusPaused, [&] { task.resume(); }, QVReelgrabTaskStatusWaiting, {"reset"}, 1},
        {"resume waiting", QVReelgrabTaskStatusWaiting, [&] { task.resume(); }, QVReelgrabTaskStatusWaiting, {}, 0},
        {"cancel queued", QVReelgrabTaskStatusQueued, [&] { task.cancel(); }, QVReelgrabTaskStatusCancelled, {"canceled"}, 0},
        {"cancel waiting, no helper", QVReelgrabTaskStatusWaiting, [&] { task.cancel(); }, QVReelgrabTaskStatusWaiting, {}, 0},
        {"retry failed", QVReelgrabTaskStatusFailed, [&] { task.retry(); }, QVReelgrabTaskStatusQueued, {"reset"}, 1},
        // The helper's stop is through: paused, unless the user resumed meanwhile (then the
        // resume still waits for its run and must not be lost).
        {"stop through, paused", QVReelgrabTaskStatusPaused, stopThrough, QVReelgrabTaskStatusPaused, {"paused"}, 1},
        {"stop through after a resume", QVReelgrabTaskStatusWaiting, stopThrough, QVReelgrabTaskStatusWaiting, {}, 1},
        // Resume on a paused row retries the task; the helper may also be running it again.
        {"stop through after a retry", QVReelgrabTaskStatusQueued, stopThrough, QVReelgrabTaskStatusQueued, {}, 1},
        {"stop through, downloading again", QVReelgrabTaskStatusDownloading, stopThrough, QVReelgrabTaskStatusDownloading, {}, 1},
        {"stop through, completed", QVReelgrabTaskStatusCompleted, stopThrough, QVReelgrabTaskStatusCompleted, {}, 1},
    };
    // One task serves every step; forcing the status first and clearing events and counts keeps
    // the steps independent of one another.
    for (const Step &s : steps) {
        r.events.clear();
        d.attachNext = 0;
        task.setDownloadStatus(s.before);
        s.act();
        EXPECT_EQ(task.downloadStatus(), s.after) << s.name;
        EXPECT_EQ(r.events, s.events) << s.name;
        EXPECT_EQ(d.attachNext, s.attach) << s.name;
    }
}

TEST(TaskClientCommands, RemovingDeletesPartialFilesButNeverAFinishedDownload)
{
    const QString target = TestEnvironment::home() + QStringLiteral("/Downloads/clip.mp4");
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Both statuses start with the target and its .ds and .info companions on disk.
    for (qint32 status : {QVReelgrabTaskStatusPaused, QVReelgrabTaskStatusFinished}) {
        for (const QString &suffix : {QString(), QStringLiteral(".ds"), QStringLiteral(".info")}) {
            QFile f(target + suffix);
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        Dispatcher d;
        QVReelgrabTask task;
        task.setDispatcher(&d);
        task.setTargetFileName(target);
        task.setDownloadStatus(status);
        task.removeFromDispatcher();
        EXPECT_EQ(d.removed.size(), 1);
        const bool finished = status == QVReelgrabTaskStatusFinished;
        // The target file survives only for a finished task; for a paused one it is deleted along
        // with its companions.
        EXPECT_EQ(QFile::exists(target), finished) << status;
        if (!finished) {
            EXPECT_FALSE(QFile::exists(target + QStringLiteral(".ds")));
            EXPECT_FALSE(QFile::exists(target + QStringLiteral(".info")));
        }
    }
    // A task that reserved its name hidden: the visible name is whoever's took it meanwhile.
    Dispatcher d;
    QVReelgrabTask task;
    task.setDispatcher(&d);
    task.setTargetFileName(target);
    // reservedFileName gives a name other than target, which lets another file sit at the visible
    // name while this task's own files are under the reserved one.
    const QString reserved = task.reservedFileName(target);
    ASSERT_NE(reserved, target);
    for (const QString &path : {target, reserved, reserved + QStringLiteral(".ds")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    task.setDownloadStatus(QVReelgrabTaskStatusPaused);
    task.removeFromDispatcher();
    // Only the reserved name and its .ds are the task's, so the file at the visible name is left
    // in place.
    EXPECT_TRUE(QFile::exists(target)) << "another's file at the visible name";
    EXPECT_FALSE(QFile::exists(reserved));
    EXPECT_FALSE(QFile::exists(reserved + QStringLiteral(".ds")));
}

TEST(TaskClientCommands, AnObserverThatGoesAwayIsNeverCalled)
{
    QVReelgrabTask task;
    auto *gone = new Recorder;
    Recorder stays;
    task.addObserver(gone);
    task.addObserver(&stays);
    // Adding the same observer twice must leave it in the list only once.
    task.addObserver(&stays);
    delete gone;
    task.setDownloadStatus(QVReelgrabTaskStatusWaiting);
    task.pause();
    EXPECT_EQ(stays.events, QStringList{"paused"});
    // The deleted observer is dropped and the duplicate not kept, leaving only stays.
    EXPECT_EQ(task.observers().size(), 1);
}
