/*
 * Tests for video conversion jobs and the queues that run them. A job builds the command line for
 * an outside tool, launches it, takes the tool's reports (as direct calls or as messages over a
 * named connection), and ends with a status, delegate calls and one run of its completion. Small
 * shell scripts written into a temporary directory play the tool where only launching, dying or
 * silence matter, and a generated clip is used for real conversions. The queue tests add jobs, run
 * one at a time, and rely on each job's completion to start the next.
 */
#include "ConverterFixtures.h"
#include "converter/TBConverterTaskManager.h"
#include "converter/TBMultiMediaItem.h"
#include "converter/TBVideoConvertTask.h"
#include "converter/TBVideoConverter.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "platform/NamedConnection.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>


namespace {

// Builds a job with the given number and a fresh source and target item. An empty subtitle is set
// as is; the argument test shows that only a non-empty path adds "-subtitle" to the tool's
// arguments.
std::shared_ptr<TBVideoConvertTask> makeJob(quint32 id, const QString &source, const QString &target,
                                            const QString &subtitle = {})
{
    auto job = std::make_shared<TBVideoConvertTask>();
    job->setTaskID(id);
    auto src = std::make_shared<TBMultiMediaItem>();
    src->setFilePath(source);
    auto dst = std::make_shared<TBMultiMediaItem>();
    dst->setFilePath(target);
    dst->setSubtitlePath(subtitle);
    job->setSourceItem(src);
    job->setTargetItem(dst);
    return job;
}

// A pid of zero or below counts as not gone, so a job that never got a process cannot pass this
// check, and kill is never sent to pid 0, which would mean the whole process group. kill with
// signal 0 only probes: it fails once the process no longer exists. A zombie ('Z') has exited but
// has not yet been reaped, so it also counts as gone.
bool processGone(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) != 0 || MediaFixtures::processState(pid) == 'Z'); }

class ConvertJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A tool that never reports: it lives until it is ended.
        m_sleeper = MediaFixtures::writeScript(m_dir.path(), QStringLiteral("sleeper.sh"), QStringLiteral("exec sleep 60"));
        // Exits at once with status 0 and sends no report, so a job using it ends without any word
        // from the tool.
        m_quitter = MediaFixtures::writeScript(m_dir.path(), QStringLiteral("quitter.sh"), QStringLiteral("exit 0"));
    }
    QTemporaryDir m_dir;
    QString m_sleeper;
    QString m_quitter;
};

} // namespace

TEST(ConvertJobArguments, SevenArgumentsNineWithSubtitle)
{
    auto job = makeJob(7, QStringLiteral("/m/in.mkv"), QStringLiteral("/m/out.mp4"));
    // The connection name is the bundle identifier, then ":Swiftcarry-MediaConvert.", then the job
    // number. For job 7 it ends in ".7", so jobs with different numbers get different connections.
    EXPECT_EQ(job->connectionName(), SwiftcarryProtocol::bundleIdentifier() + QStringLiteral(":Swiftcarry-MediaConvert.7"));
    const QStringList seven{job->connectionName(), QStringLiteral("-inFile"), QStringLiteral("/m/in.mkv"),
                            QStringLiteral("-outFile"), QStringLiteral("/m/out.mp4"), QStringLiteral("-lossless"),
                            QStringLiteral("0")};
    EXPECT_EQ(job->toolArguments(), seven);

    auto withSub = makeJob(8, QStringLiteral("/m/in.mkv"), QStringLiteral("/m/out.mp4"), QStringLiteral("/m/in.srt"));
    withSub->setLosslessConvert(true);
    // A subtitle puts its pair between the in file and the out file, which makes nine arguments.
    // The lossless flag set to true is written as "1".
    const QStringList nine{withSub->connectionName(), QStringLiteral("-inFile"), QStringLiteral("/m/in.mkv"),
                           QStringLiteral("-subtitle"), QStringLiteral("/m/in.srt"), QStringLiteral("-outFile"),
                           QStringLiteral("/m/out.mp4"), QStringLiteral("-lossless"), QStringLiteral("1")};
    EXPECT_EQ(withSub->toolArguments(), nine);
}

// Progress is accepted only while the status is Converting, and only when "dictionary-content"
// reads "Swiftcarry-Convert-Progress". Both rejected reports leave the percent at 0 and never
// reach the delegate, which is why the recorder holds just 40 and 90.
TEST(ConvertJobReports, ProgressIsTakenOnlyWhileConverting)
{
    auto job = makeJob(1, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    job->setDelegate(rec);
    QVariantMap progress{{QStringLiteral("dictionary-content"), QStringLiteral("Swiftcarry-Convert-Progress")},
                         {QStringLiteral("remain-time"), 12},
                         {QStringLiteral("progress"), 40}};
    job->setTaskStatus(ConvertJob::Paused);
    job->mediaConvertDidProgressed(progress);
    EXPECT_EQ(job->percent(), 0);
    job->setTaskStatus(ConvertJob::Converting);
    QVariantMap other = progress;
    other[QStringLiteral("dictionary-content")] = QStringLiteral("Swiftcarry-MediaInfo");
    job->mediaConvertDidProgressed(other);
    EXPECT_EQ(job->percent(), 0);
    job->mediaConvertDidProgressed(progress);
    EXPECT_EQ(job->percent(), 40);
    EXPECT_EQ(job->remainTime(), 12);
    // The two-number form sets the percent directly (90 here). The delegate sees this report as
    // well.
    job->mediaConvertDidProgressedWith(3, 90);
    EXPECT_EQ(job->percent(), 90);
    EXPECT_EQ(rec->progress, (QList<qint32>{40, 90}));

    // Pause before the tool announced its converter: status only, nothing to send to.
    job->pause();
    EXPECT_EQ(job->taskStatus(), ConvertJob::Paused);
    EXPECT_FALSE(job->hasConverter());
}

TEST(ConvertJobReports, FinishedThenLateStopRunsTheCompletionOnce)
{
    auto job = makeJob(2, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    job->setDelegate(rec);
    int completions = 0;
    // Counts runs of the completion. Several tests below check that a job's end runs it exactly
    // once, whatever path ends the job.
    job->setConverterCompleted([&](const std::shared_ptr<TBVideoConvertTask> &) { ++completions; });
    job->setTaskStatus(ConvertJob::Converting);
    job->mediaConvertDidFinished();
    EXPECT_EQ(job->taskStatus(), ConvertJob::Finished);
    // A stop report after Finished still moves the job to StoppedByFailure and reaches the
    // delegate: the recorded statuses are 3 and then 5. The completion, however, has already run
    // and does not run again.
    job->mediaConvertDidStoped();
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_EQ(rec->statuses, (QList<qint32>{3, 5}));
    EXPECT_EQ(completions, 1);
    // A pause report after the job has ended leaves the status where it is.
    job->mediaConvertDidPaused();  // ignored
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByFailure);
}

TEST_F(ConvertJobTest, ToolThatCannotLaunchEndsTheJob)
{
    // The path names a file that does not exist, so the launch fails and start returns false. The
    // job still ends completely: no start callback, one finish callback, one completion, no
    // process kept, and a reason the user can read.
    ScopedTool tool(m_dir.filePath(QStringLiteral("no-such-tool")));
    auto job = makeJob(3, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    job->setDelegate(rec);
    int completions = 0;
    job->setConverterCompleted([&](const std::shared_ptr<TBVideoConvertTask> &) { ++completions; });
    job->setTaskStatus(ConvertJob::Converting);
    EXPECT_FALSE(job->start());
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_EQ(rec->started, 0);
    EXPECT_EQ(rec->finished, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(job->hasToolProcess());
    EXPECT_EQ(job->failureReason(), QStringLiteral("The conversion tool could not be started."));
}

// The quitter launches, so start succeeds and the delegate hears of the start. Its exit with no
// report is then turned into a failure with its own reason.
TEST_F(ConvertJobTest, ToolThatExitsWithoutAReportEndsTheJob)
{
    ScopedTool tool(m_quitter);
    auto job = makeJob(4, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    job->setDelegate(rec);
    ASSERT_TRUE(job->start());
    EXPECT_EQ(job->taskStatus(), ConvertJob::Converting);
    EXPECT_EQ(rec->started, 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 5000));
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_EQ(job->failureReason(), QStringLiteral("The conversion tool ended without finishing the file."));
}

// A tool that never reports (stuck on a FIFO given as its input) is ended once the bound has
// passed without progress, with the reason for the row; a paused job is not watched, and its
// watch starts afresh on resume.
TEST_F(ConvertJobTest, AJobWithoutProgressEndsWithItsReasonWhileAPausedOneWaits)
{
    ScopedTool tool(m_sleeper);
    auto stuck = makeJob(21, QStringLiteral("/a"), m_dir.filePath(QStringLiteral("stuck.mp4")));
    auto held = makeJob(22, QStringLiteral("/a"), m_dir.filePath(QStringLiteral("held.mp4")));
    auto stuckRec = std::make_shared<JobRecorder>();
    auto heldRec = std::make_shared<JobRecorder>();
    stuck->setDelegate(stuckRec);
    held->setDelegate(heldRec);
    // Each job carries its own bound. 200 ms keeps the test short, while the 30 s waits leave room
    // for a slow machine.
    for (const auto &j : {stuck, held})
        j->setStallBoundMs(200);
    // The held job is paused before the stuck one starts, so the stuck job's bound runs out while
    // the held one is paused. The check below shows that this does not end the held job.
    ASSERT_TRUE(held->start());
    held->pause();
    ASSERT_TRUE(stuck->start());
    // The pid is taken now, because hasToolProcess is false once the job has ended. The pid is
    // still needed to see that the sleeper really exits.
    const qint64 pid = stuck->toolProcessId();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stuckRec->finished > 0; }, 30000));
    EXPECT_EQ(stuck->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_TRUE(stuck->failureReason().startsWith(QStringLiteral("The conversion made no progress for ")))
        << stuck->failureReason().toStdString();
    EXPECT_FALSE(stuck->hasToolProcess());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(pid); }, 5000));

    // The stuck job's bound has passed for the paused one as well: it is still there.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    // The held job has no finish callback and is still Paused, so the stall watch does not run
    // while a job is paused.
    EXPECT_EQ(heldRec->finished, 0);
    EXPECT_EQ(held->taskStatus(), ConvertJob::Paused);
    // Resuming starts the watch again. The sleeper never reports, so the held job also fails once
    // its bound passes.
    held->resume();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return heldRec->finished > 0; }, 30000));
    EXPECT_EQ(held->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_FALSE(held->failureReason().isEmpty());
}

TEST_F(ConvertJobTest, DeathBySignalGivesStatusFive)
{
    ScopedTool tool(m_sleeper);
    auto job = makeJob(5, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    job->setDelegate(rec);
    int completions = 0;
    job->setConverterCompleted([&](const std::shared_ptr<TBVideoConvertTask> &) { ++completions; });
    ASSERT_TRUE(job->start());
    const qint64 pid = job->toolProcessId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 5000));
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(job->hasToolProcess());
}

TEST_F(ConvertJobTest, StopWithoutDelegateStillEndsTheJob)
{
    ScopedTool tool(m_sleeper);
    auto job = makeJob(6, QStringLiteral("/a"), QStringLiteral("/b"));
    int completions = 0;
    job->setConverterCompleted([&](const std::shared_ptr<TBVideoConvertTask> &) { ++completions; });
    ASSERT_TRUE(job->start());
    const qint64 pid = job->toolProcessId();
    // Stop works with no delegate set. The status changes and the completion runs before stop
    // returns, and the tool is ended as well.
    job->stop();
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByUser);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(job->hasToolProcess());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(pid); }, 5000));

    // A stop from another thread hops to the main thread.
    auto other = makeJob(9, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    other->setDelegate(rec);
    // The lambda holds its own shared pointer, so the job outlives the thread. wait() comes before
    // delete because deleting a running QThread is not allowed.
    QThread *thread = QThread::create([other] { other->stop(); });
    thread->start();
    thread->wait();
    delete thread;
    // The finish callback arrives later, on the main thread, so the test polls here and does not
    // check at once.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished == 1; }, 20000));
    EXPECT_EQ(other->taskStatus(), ConvertJob::StoppedByUser);
}

// Speaking for the tool over the job's connection: junk is ignored, reports in order work.
TEST_F(ConvertJobTest, ReportsOverTheConnectionAndJunk)
{
    using namespace SwiftcarryProtocol;
    const QString nameFile = m_dir.filePath(QStringLiteral("name"));
    ScopedTool tool(MediaFixtures::writeScript(m_dir.path(), QStringLiteral("standin.sh"),
                                               QStringLiteral("printf '%s' \"$1\" > '%1'\nexec sleep 60").arg(nameFile)));
    auto job = makeJob(11, QStringLiteral("/a"), QStringLiteral("/b"));
    auto rec = std::make_shared<JobRecorder>();
    job->setDelegate(rec);
    ASSERT_TRUE(job->start());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(nameFile); }, 5000));
    auto peer = NamedConnection::connectTo(job->connectionName());
    ASSERT_TRUE(peer);
    // Two bytes that are not an archived dictionary, a start report with a junk body, and a
    // message the job does not know. None of them may change the job or end it.
    peer->sendMessage(QLatin1String(MediaConvertDidProgressed), QByteArray("\xff\xff", 2));
    peer->sendMessage(QLatin1String(MediaConvertWillStart), QByteArray("junk"));
    peer->sendMessage(QStringLiteral("noSuchMessage:"), {});
    // The only report that counts. Progress 55 and a remaining time of 9 are recorded, and then
    // the finish report ends the job as Finished.
    peer->sendMessage(QLatin1String(MediaConvertDidProgressed),
                      archiveDictionary({{QStringLiteral("dictionary-content"), QStringLiteral("Swiftcarry-Convert-Progress")},
                                         {QStringLiteral("remain-time"), 9},
                                         {QStringLiteral("progress"), 55}}));
    peer->sendMessage(QLatin1String(MediaConvertDidFinished), {});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished == 1; }, 5000));
    EXPECT_EQ(rec->progress, QList<qint32>{55});
    EXPECT_EQ(job->remainTime(), 9);
    EXPECT_EQ(job->taskStatus(), ConvertJob::Finished);
    // This tool never announced a converter, so none is held after the finish.
    EXPECT_FALSE(job->hasConverter());
    // The job's tool is still sleeping; terminate ends it so that it does not outlive the test.
    job->terminate();
}

// A tool that said its last word but does not leave (stuck on its way out, deaf to SIGTERM):
// the job ends on the report, and the tool is ended soon after rather than kept for good.
TEST_F(ConvertJobTest, AToolThatReportsItsEndButStaysIsEndedSoonAfter)
{
    using namespace SwiftcarryProtocol;
    const QString nameFile = m_dir.filePath(QStringLiteral("name"));
    ScopedTool tool(MediaFixtures::writeScript(m_dir.path(), QStringLiteral("stayer.sh"),
                                               QStringLiteral("trap '' TERM\nprintf '%s' \"$1\" > '%1'\nexec sleep 120").arg(nameFile)));
    const QString reports[] = {QLatin1String(MediaConvertDidFinished), QLatin1String(MediaConvertDidStoped)};
    const qint32 statuses[] = {ConvertJob::Finished, ConvertJob::StoppedByFailure};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(reports[i].toStdString());
        // The old name file is removed first, so the wait below sees the file written by this
        // round's tool and not the one left by the last round.
        QFile::remove(nameFile);
        auto job = makeJob(quint32(21 + i), QStringLiteral("/a"), QStringLiteral("/b"));
        auto rec = std::make_shared<JobRecorder>();
        job->setDelegate(rec);
        ASSERT_TRUE(job->start());
        const qint64 pid = job->toolProcessId();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(nameFile); }, 20000));
        auto peer = NamedConnection::connectTo(job->connectionName());
        ASSERT_TRUE(peer);
        peer->sendMessage(reports[i], {});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished == 1; }, 20000));
        EXPECT_EQ(job->taskStatus(), statuses[i]);
        // Its grace and the kill after SIGTERM, with room for a busy machine.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(pid); }, 30000)) << "the tool outlived its job";
        EXPECT_FALSE(job->hasToolProcess());
        // The tool's forced death after its report must not add a second status. The delegate has
        // seen only the reported one.
        EXPECT_EQ(rec->statuses, QList<qint32>{statuses[i]}) << "the row keeps the tool's own word";
        job->terminate();
    }
}

TEST(ConvertQueueNumbers, FirstQueueFromOneSecondFrom100001)
{
    // Numbering restarts from the first manager. The first manager built after the reset numbers
    // its jobs 1, 2, …, and the second numbers from 100001, so the two never share a number.
    TBConverterTaskManager::resetNextManagerIndexForTesting(0);
    TBConverterTaskManager first;
    TBConverterTaskManager second;
    auto a = first.addConvertTaskWithFile(QStringLiteral("/a"), std::make_shared<TBMultiMediaItem>());
    auto b = first.addConvertTaskWithFile(QStringLiteral("/b"), std::make_shared<TBMultiMediaItem>());
    auto c = second.addConvertTaskWithFile(QStringLiteral("/c"), std::make_shared<TBMultiMediaItem>());
    EXPECT_EQ(a->taskID(), 1u);
    EXPECT_EQ(b->taskID(), 2u);
    EXPECT_EQ(c->taskID(), 100001u);
    EXPECT_EQ(a->sourceItem()->filePath(), QStringLiteral("/a"));
    EXPECT_EQ(a->taskStatus(), ConvertJob::Waiting);
    EXPECT_EQ(first.taskWithID(2), b);
    // A number from another manager is unknown to this one. Each operation on an unknown number
    // (42) answers false.
    EXPECT_EQ(first.taskWithID(100001), nullptr);
    EXPECT_FALSE(first.pauseConvertTaskWith(42));
    EXPECT_FALSE(first.resumeConvertTaskWith(42));
    EXPECT_FALSE(first.stopConvertTaskWith(42));
    EXPECT_FALSE(first.startConvertTaskWith(42));
}

namespace {
class NilPicker : public TBVideoConverterDelegate
{
public:
    // Returns an optional that holds a null pointer, not an empty optional. A delegate answering
    // like this keeps the queue from starting anything, as the last test shows with std::nullopt
    // by contrast.
    std::optional<std::shared_ptr<TBVideoConvertTask>> nextConvertTask() override { return std::shared_ptr<TBVideoConvertTask>(); }
};
} // namespace

TEST_F(ConvertJobTest, QueuePausesOneRunsTheNextAndResumesAfter)
{
    ScopedTool tool(m_sleeper);
    TBConverterTaskManager queue;
    auto a = queue.addConvertTaskWithFile(QStringLiteral("/a"), std::make_shared<TBMultiMediaItem>());
    auto b = queue.addConvertTaskWithFile(QStringLiteral("/b"), std::make_shared<TBMultiMediaItem>());
    queue.runNextTask();
    EXPECT_EQ(a->taskStatus(), ConvertJob::Converting);
    EXPECT_EQ(b->taskStatus(), ConvertJob::Waiting);
    // One job is already Converting, so a second call starts nothing.
    queue.runNextTask();  // one at a time
    EXPECT_EQ(b->taskStatus(), ConvertJob::Waiting);
    a->setPercent(30);  // A made progress: its tool is kept and continued
    const qint64 pidA = a->toolProcessId();

    // Pausing the running job frees the queue's single slot, so b starts. A's tool is kept because
    // a had made progress.
    ASSERT_TRUE(queue.pauseConvertTaskWith(a->taskID()));
    EXPECT_EQ(a->taskStatus(), ConvertJob::Paused);
    EXPECT_EQ(b->taskStatus(), ConvertJob::Converting);
    EXPECT_TRUE(a->hasToolProcess());

    ASSERT_TRUE(queue.resumeConvertTaskWith(a->taskID()));
    // A resumed job goes back to Waiting while another job holds the slot. It continues only after
    // b's end runs b's completion.
    EXPECT_EQ(a->taskStatus(), ConvertJob::Waiting);  // B still runs
    b->mediaConvertDidFinished();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return a->taskStatus() == ConvertJob::Converting; }, 3000));
    EXPECT_EQ(a->toolProcessId(), pidA);  // the same tool continues

    // A paused job whose tool is gone starts over instead of resuming nobody.
    a->pause();
    a->terminate();
    ASSERT_TRUE(queue.resumeConvertTaskWith(a->taskID()));
    EXPECT_EQ(a->taskStatus(), ConvertJob::Converting);
    EXPECT_TRUE(a->hasToolProcess());
    EXPECT_NE(a->toolProcessId(), pidA);

    // Stop moves the queue on through the completion block.
    auto c = queue.addConvertTaskWithFile(QStringLiteral("/c"), std::make_shared<TBMultiMediaItem>());
    // Stopping a runs its completion, which starts the waiting job c.
    ASSERT_TRUE(queue.stopConvertTaskWith(a->taskID()));
    EXPECT_EQ(a->taskStatus(), ConvertJob::StoppedByUser);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return c->taskStatus() == ConvertJob::Converting; }, 3000));

    // The quit notification ends every tool without reports.
    const qint64 pidC = c->toolProcessId();
    // The quit notification ends every tool at once. No report follows, so c's status stays
    // Converting while its process disappears.
    NotificationCenter::defaultCenter().post(QStringLiteral("FENNIXPROWillQuitNotification"));
    EXPECT_FALSE(c->hasToolProcess());
    EXPECT_EQ(c->taskStatus(), ConvertJob::Converting);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(pidC); }, 5000));
}

TEST_F(ConvertJobTest, WaitingJobPausedIsSkippedAndOwnerPicksAlone)
{
    ScopedTool tool(m_sleeper);
    TBConverterTaskManager queue;
    auto a = queue.addConvertTaskWithFile(QStringLiteral("/a"), std::make_shared<TBMultiMediaItem>());
    auto b = queue.addConvertTaskWithFile(QStringLiteral("/b"), std::make_shared<TBMultiMediaItem>());
    // Pausing a job that is only waiting moves it to Paused and hands the free slot to the next
    // job, b.
    queue.pauseConvertTaskWithArray({a->taskID()});
    EXPECT_EQ(a->taskStatus(), ConvertJob::Paused);
    EXPECT_EQ(b->taskStatus(), ConvertJob::Converting);
    // Cancelling empties the queue's list of jobs entirely.
    queue.cancelCurrentTasks();
    EXPECT_TRUE(queue.tasks().isEmpty());

    NilPicker picker;
    // With this delegate, runNextTask asks the delegate for the next job, gets the null answer,
    // and starts nothing: c stays Waiting and nothing is converting.
    queue.setDelegate(&picker);
    auto c = queue.addConvertTaskWithFile(QStringLiteral("/c"), std::make_shared<TBMultiMediaItem>());
    queue.runNextTask();
    EXPECT_EQ(c->taskStatus(), ConvertJob::Waiting);
    EXPECT_EQ(queue.convertingTaskCount(), 0u);
}

// Real conversions through the tool.
class RealConversion : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One 2-second clip, built once for the whole suite. If building it fails the path stays
        // empty, and the tests that use it check for that first.
        s_dir = new QTemporaryDir;
        s_clip = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("source clip.mp4"), {2.0, QStringLiteral("640x480")});
    }
    static void TearDownTestSuite() { delete s_dir; }

    static std::shared_ptr<TBVideoConvertTask> job(const QString &name, const IM_EncodeParamEx &block, quint32 id)
    {
        auto j = makeJob(id, s_clip, s_dir->filePath(name));
        // The encoder settings are set on the job as the bytes produced by
        // EncodeParamData::toData. The bad-block test below sets raw bytes instead.
        j->setEncodeParams(EncodeParamData::toData(block));
        return j;
    }
    static IM_EncodeParamEx mp4() { return MediaFixtures::mp4Target(320, 240, 400000, 44100, 2, 96000); }
    static QTemporaryDir *s_dir;
    static QString s_clip;
};
QTemporaryDir *RealConversion::s_dir = nullptr;
QString RealConversion::s_clip;

TEST_F(RealConversion, Mp4AndMp3WithProgress)
{
    ASSERT_FALSE(s_clip.isEmpty());
    const IM_EncodeParamEx mp3 = MediaFixtures::mp3Target(128000);
    const struct
    {
        const char *name;
        IM_EncodeParamEx block;
        QStringList codecs;
    } cases[] = {{"out.mp4", mp4(), {QStringLiteral("h264"), QStringLiteral("aac")}},
                 {"out.mp3", mp3, {QStringLiteral("mp3")}}};
    // The loop increments first, so the jobs are numbered 501 and 502.
    quint32 id = 500;
    for (const auto &c : cases) {
        auto j = job(QString::fromLatin1(c.name), c.block, ++id);
        auto rec = std::make_shared<JobRecorder>();
        j->setDelegate(rec);
        ASSERT_TRUE(j->start());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 60000)) << c.name;
        EXPECT_EQ(j->taskStatus(), ConvertJob::Finished) << c.name;
        ASSERT_FALSE(rec->progress.isEmpty());
        // The last report must reach 100, and the reports may never go down. Output is probed for
        // its codec names and for a duration within 0.2 s of the 2-second source.
        EXPECT_EQ(rec->progress.last(), 100);
        EXPECT_TRUE(std::is_sorted(rec->progress.begin(), rec->progress.end()));
        const QVariantMap probe = MediaFixtures::probe(j->targetFilePath());
        EXPECT_EQ(MediaFixtures::codecNames(probe), c.codecs) << c.name;
        EXPECT_NEAR(MediaFixtures::duration(probe), 2.0, 0.2) << c.name;
        j->terminate();
    }
}

TEST_F(RealConversion, PauseStopsFfmpegAndResumeFinishes)
{
    auto j = job(QStringLiteral("paused.mp4"), mp4(), 601);
    auto rec = std::make_shared<JobRecorder>();
    j->setDelegate(rec);
    ASSERT_TRUE(j->start());
    // The pause waits until the tool has announced its converter, because before that a pause
    // changes only the status, as the first report test shows.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return j->hasConverter(); }, 10000));
    j->pause();
    // The tool's ffmpeg child is stopped, and stays so.
    qint64 ffmpeg = 0;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const auto kids = MediaFixtures::childrenOf(j->toolProcessId());
            ffmpeg = kids.isEmpty() ? 0 : kids.first();
            return ffmpeg > 0 && MediaFixtures::processState(ffmpeg) == 'T';
        },
        10000));
    // Whatever the stop set off has run; the job is still paused, not finished.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_EQ(rec->finished, 0);
    EXPECT_EQ(MediaFixtures::processState(ffmpeg), 'T');
    j->resume();
    EXPECT_EQ(j->taskStatus(), ConvertJob::Converting);
    // A resume reports a start again, so the delegate has seen two starts.
    EXPECT_EQ(rec->started, 2);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 60000));
    EXPECT_EQ(j->taskStatus(), ConvertJob::Finished);
    EXPECT_EQ(MediaFixtures::codecNames(MediaFixtures::probe(j->targetFilePath())),
              (QStringList{QStringLiteral("h264"), QStringLiteral("aac")}));
}

TEST_F(RealConversion, StopAndKillEndTheToolAndItsFfmpeg)
{
    for (const bool kill : {false, true}) {
        auto j = job(kill ? QStringLiteral("killed.mp4") : QStringLiteral("stopped.mp4"), mp4(), kill ? 702 : 701);
        auto rec = std::make_shared<JobRecorder>();
        j->setDelegate(rec);
        ASSERT_TRUE(j->start());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return j->hasConverter(); }, 10000));
        // Pausing first means the end is not raced by the conversion finishing on its own.
        j->pause();  // holds ffmpeg so the end surely comes first
        const qint64 tool = j->toolProcessId();
        qint64 ffmpeg = 0;
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                const auto kids = MediaFixtures::childrenOf(tool);
                ffmpeg = kids.isEmpty() ? 0 : kids.first();
                return ffmpeg > 0 && MediaFixtures::processState(ffmpeg) == 'T';
            },
            10000));
        // With SIGKILL the tool cannot clean up. Its ffmpeg child must still go, and the job ends
        // as a failure. A stop ends the job as StoppedByUser, and the finish callback has already
        // come when stop returns.
        if (kill) {
            ::kill(pid_t(tool), SIGKILL);
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 5000));
            EXPECT_EQ(j->taskStatus(), ConvertJob::StoppedByFailure);
        } else {
            j->stop();
            EXPECT_EQ(j->taskStatus(), ConvertJob::StoppedByUser);
            EXPECT_EQ(rec->finished, 1);
        }
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(tool); }, 5000));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return processGone(ffmpeg); }, 5000)) << "ffmpeg outlived its tool";
    }
}

TEST_F(RealConversion, BadEncoderBlockEndsStopped)
{
    auto j = makeJob(801, s_clip, s_dir->filePath(QStringLiteral("bad.mp4")));
    // A hundred 'x' bytes do not form a parameter block. The tool starts, and the job then ends as
    // a failure.
    j->setEncodeParams(QByteArray(100, 'x'));  // not a block
    auto rec = std::make_shared<JobRecorder>();
    j->setDelegate(rec);
    ASSERT_TRUE(j->start());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 20000));
    EXPECT_EQ(j->taskStatus(), ConvertJob::StoppedByFailure);
}

// Subtitles that are there when the job starts but gone when the tool begins: the tool stops
// without handing ffmpeg the name, writes nothing, and the job's reason names them.
TEST_F(RealConversion, SubtitlesGoneWhenTheToolBeginsEndTheJobWithTheirName)
{
    ASSERT_FALSE(s_clip.isEmpty());
    const QString subtitle = s_dir->filePath(QStringLiteral("going.srt"));
    ASSERT_TRUE(TestEnvironment::writeFile(subtitle, "1\n00:00:00,000 --> 00:00:01,000\nHello\n"));
    auto j = makeJob(901, s_clip, s_dir->filePath(QStringLiteral("subtitled.mp4")), subtitle);
    j->setEncodeParams(EncodeParamData::toData(mp4()));
    auto rec = std::make_shared<JobRecorder>();
    j->setDelegate(rec);
    ASSERT_TRUE(j->start());
    // The tool asks for its parameters over the event loop, which has not turned yet.
    ASSERT_TRUE(QFile::remove(subtitle));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rec->finished > 0; }, 20000));
    EXPECT_EQ(j->taskStatus(), ConvertJob::StoppedByFailure);
    EXPECT_EQ(j->failureReason().toStdString(), "The subtitles \"going.srt\" cannot be burned in: the file does not exist.");
    // No target file may be left behind.
    EXPECT_FALSE(QFileInfo::exists(j->targetFilePath()));
}

// The queue that is its jobs' delegate: news reach its owner, the next job follows an end,
// numbers start at 1 for every such queue, and the owner may pick alone.
namespace {
// Records each start and end with the job's source path, and each end with its numeric status.
// pick starts as an empty optional, which lets the queue choose for itself.
struct QueueOwner : TBVideoConverterDelegate
{
    void convertTaskDidStarted(ConvertJob &job) override { events << QStringLiteral("start %1").arg(job.sourceFilePath()); }
    void convertTaskDidFinished(ConvertJob &job) override
    {
        events << QStringLiteral("end %1 %2").arg(job.sourceFilePath()).arg(job.taskStatus());
    }
    std::optional<std::shared_ptr<TBVideoConvertTask>> nextConvertTask() override { return pick; }
    QStringList events;
    std::optional<std::shared_ptr<TBVideoConvertTask>> pick;
};
} // namespace

TEST_F(ConvertJobTest, ForwardingQueueRunsJobsOneAfterAnother)
{
    // Every job's tool exits at once without reporting, so each job fails with status 5 and its
    // end starts the next job.
    ScopedTool tool(m_quitter); // every job's tool leaves at once: the job fails
    TBVideoConverter first;
    QueueOwner owner;
    first.setDelegate(&owner);
    auto a = first.addConvertTaskWithFile(QStringLiteral("/a"), std::make_shared<TBMultiMediaItem>());
    auto b = first.addConvertTaskWithFile(QStringLiteral("/b"), std::make_shared<TBMultiMediaItem>());
    EXPECT_EQ(a->taskID(), 1u);
    EXPECT_EQ(b->taskID(), 2u);
    TBVideoConverter second;
    // Each such queue numbers its own jobs from 1. A second queue's first job is also number 1.
    EXPECT_EQ(second.addConvertTaskWithFile(QStringLiteral("/c"), std::make_shared<TBMultiMediaItem>())->taskID(), 1u);

    first.runNextTask();
    // Runs a and then b with no further calls: two starts and two ends, in order.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return owner.events.size() == 4; }, 10000)) << owner.events.join(", ").toStdString();
    EXPECT_EQ(owner.events, (QStringList{"start /a", "end /a 5", "start /b", "end /b 5"}));

    // An owner that answers nil keeps the queue still.
    auto c = first.addConvertTaskWithFile(QStringLiteral("/c"), std::make_shared<TBMultiMediaItem>());
    // The optional now holds a null pointer. The queue asks the owner, gets nothing to run, and c
    // stays Waiting.
    owner.pick = std::shared_ptr<TBVideoConvertTask>();
    first.runNextTask();
    EXPECT_EQ(c->taskStatus(), ConvertJob::Waiting);
}
