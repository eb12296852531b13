// Record on the page (the whole screen, or a region) with the real recorders and ffmpeg under a private X server (and a private
// sound server where one starts), imported by the real media loader.
#include "controls/MGHoverButton.h"
#include "controls/ManualControlTimers.h"
#include "downloads/DownloadedItem.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/FileLock.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "recording/MatroskaTake.h"
#include "recording/MediaProbe.h"
#include "recording/CaptureServers.h"
#include "recording/RecordListStore.h"
#include "recording/RecordViewCtrl.h"
#include "recording/RecorderTake.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenRecordCtrl.h"
#include "recording/ScreenRecordServer.h"
#include "recording/ScreenRecordWndCtr.h"
#include "recording/SRCropView.h"
#include "tools/capvane/ScreenCapture.h"
#include "support/SmallDisk.h"
#include "support/StoppingDisk.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

namespace {

// The page over a private X server, with the questions and failures caught by the test.
class RecordEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!servers.hasDisplay())
            GTEST_SKIP() << "no private X server: " << qPrintable(servers.displayReason());
        UserDefaults::standard().setString(QStringLiteral("recordPath"), folder);
        ScreenRecordCtrl::setInstallAskerForTesting([] { return false; });
        ScreenRecordCtrl::setFailureNotifierForTesting([this](const QString &m) { told << m; });
        // The finished take is shown in the file manager: not on the machine's desktop.
        Workspace::setHookForTesting([](const QString &, const QStringList &) { return true; });
        server.setScreenRecordClientExecPath(QStringLiteral(CAPVANE_PROGRAM));
        page = std::make_unique<RecordViewCtrl>(dir.filePath(QStringLiteral("RecordData.data")), &thumbnails, &server);
        page->view()->resize(900, 560);
        page->view()->show();
    }
    void TearDown() override
    {
        page.reset();
        Workspace::setHookForTesting(nullptr);
        ScreenRecordCtrl::setInstallAskerForTesting(nullptr);
        ScreenRecordCtrl::setFailureNotifierForTesting(nullptr);
    }
    bool waitForTheTake(int ms)
    {
        return TestEnvironment::waitFor([&] { return !page->displayList().isEmpty() || !told.isEmpty(); }, ms);
    }
    // "Record a region…" on the page, the rectangle set and Record pressed, the count-down run
    // out by hand: the overlay, recording (null when it did not open).
    ScreenRecordWndCtr *startRegionTake(const QRectF &rect, ManualControlTimers &timers)
    {
        page->RecordRegion();
        // It opens once the sound server has been asked.
        if (!TestEnvironment::waitFor([&] { return page->screenRecordCtrl()->regionRecorder() != nullptr; }, 30000))
            return nullptr;
        ScreenRecordWndCtr *overlay = page->screenRecordCtrl()->regionRecorder();
        overlay->cropView()->setCropFrame(rect);
        QTest::mouseClick(overlay->recordButton(), Qt::LeftButton);
        // The numbers count down by hand; the last one waits for the tool's first frame.
        while (overlay->phase() == ScreenRecordWndCtr::Phase::CountingDown)
            if (timers.elapse(1000) != 1
                && !TestEnvironment::waitFor([&] { return overlay->phase() != ScreenRecordWndCtr::Phase::CountingDown; }, 30000))
                return nullptr;
        return overlay;
    }

#ifdef GLINTCAP_PROGRAM
    // A silent take of either kind with the real capture tool (a region through its overlay),
    // 1.5 s into it: the clock of the take as the user sees it (ms since its first frame);
    // empty when it did not get there.
    std::function<qint64()> takeUnderWay(bool region, ManualControlTimers &timers)
    {
        servers.prepareRecorder(region ? 0 : 600, dir.filePath(QStringLiteral("no-sound")));
        ScreenRecordWndCtr::setToolProgramForTesting(QStringLiteral(GLINTCAP_PROGRAM));
        std::function<qint64()> clock;
        if (region) {
            ScreenRecordWndCtr *overlay = startRegionTake(QRectF(40, 30, 480, 300), timers);
            if (!overlay)
                return {};
            clock = [overlay] { return overlay->capturedMs(); };
        } else {
            QTest::mouseClick(page->recordButton(), Qt::LeftButton);
            // The recorder says it records once its file's first frame is taken.
            auto firstSeenMs = std::make_shared<qint64>(-1);
            clock = [this, firstSeenMs] {
                if (*firstSeenMs < 0 && page->screenRecordCtrl() && page->screenRecordCtrl()->isRecording())
                    *firstSeenMs = QDateTime::currentMSecsSinceEpoch();
                return *firstSeenMs < 0 ? -1 : QDateTime::currentMSecsSinceEpoch() - *firstSeenMs;
            };
        }
        if (!TestEnvironment::waitFor([&] { return clock() >= 1500 || !told.isEmpty(); }, 60000) || !told.isEmpty())
            return {};
        return clock;
    }
#endif

    CaptureServers servers;
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Record"));
    QStringList told;
    ThumbnailServerWraper thumbnails{false};
    ScreenRecordServer server;
    std::unique_ptr<RecordViewCtrl> page;
};

// Where the file's picture ends (the last video packet's time, s), once a decoder has read it
// all without an error: what a player shows; -1 when it cannot be played through.
double playedThroughSeconds(const QString &path)
{
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0)
        return -1;
    if (const QByteArray said = decode.readAllStandardError().trimmed(); !said.isEmpty()) {
        std::printf("the decoder stumbled on %s: %s\n", qPrintable(path), said.left(2000).constData());
        return -1;
    }
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                        QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    double last = -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            last = std::max(last, line.trimmed().toDouble());
    return last;
}

TEST_F(RecordEndToEnd, AnAutomaticTakeLandsAtTheTopUnderItsDateTimeName)
{
    servers.prepareRecorder(3, dir.filePath(QStringLiteral("no-sound")));

    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    EXPECT_TRUE(page->isHasTask()) << "a scheduled shut-down waits while recording";
    ASSERT_TRUE(waitForTheTake(90000));
    ASSERT_TRUE(told.isEmpty()) << told.join(';').toStdString() << " / " << server.clientErrorOutput().toStdString();
    EXPECT_FALSE(page->isHasTask());
    EXPECT_TRUE(page->recordButton()->isEnabled());

    const auto item = page->displayList().first()->downloadItem();
    const QString name = QFileInfo(item->filePath()).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d(\\(\\d+\\))?\\.mp4$")).match(name).hasMatch())
        << name.toStdString();
    EXPECT_EQ(QFileInfo(item->filePath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(page->selectedRows(), QList<int>{0});
    EXPECT_GE(item->time(), 2);
    EXPECT_LE(item->time(), 5);
    const MediaProbe probe = MediaProbe::of(item->filePath());
    ASSERT_TRUE(probe.ok);
    // About the three seconds asked for: the encoder's start-up on a busy machine adds a little.
    EXPECT_GE(probe.videoSeconds, 2.0);
    EXPECT_LE(probe.videoSeconds, 5.5);
    EXPECT_EQ(probe.width % 2, 0);
    EXPECT_EQ(probe.height % 2, 0);
    EXPECT_EQ(probe.hasAudio, servers.hasSound());
}

#ifdef GLINTCAP_PROGRAM
// A region take with the real capture tool: the tool hears rectangle, block, file and its start
// in that order, and two seconds arrive in the list at the region's even size.
TEST_F(RecordEndToEnd, ATwoSecondRegionTakeArrivesInTheListAtTheRegionsEvenSize)
{
    servers.prepareRecorder(0, dir.filePath(QStringLiteral("no-sound")));
    ScreenRecordWndCtr::setToolProgramForTesting(QStringLiteral(GLINTCAP_PROGRAM));
    ManualControlTimers timers;

    // Odd sides on the private 640×480 screen: the take is 480×300.
    ScreenRecordWndCtr *overlay = startRegionTake(QRectF(40, 30, 481, 301), timers);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return overlay->toolOutput().contains(QLatin1String("capturing")) || !told.isEmpty(); }, 30000))
        << overlay->toolOutput().toStdString();
    ASSERT_TRUE(told.isEmpty()) << told.join(';').toStdString();
    const QString said = overlay->toolOutput();
    // The capture begins during the count-down where the tool is there in time (prepare), else
    // at its end (start).
    const qsizetype prepared = said.indexOf(QLatin1String("received prepareCapture"));
    const qsizetype order[] = {said.indexOf(QLatin1String("received setCaptureRect:")), said.indexOf(QLatin1String("received setEncodeParams:")),
                               said.indexOf(QLatin1String("received setOutputFile:")),
                               prepared >= 0 ? prepared : said.indexOf(QLatin1String("received startCapture"))};
    EXPECT_GE(order[0], 0) << said.toStdString();
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order))) << said.toStdString();

    // Two seconds by the take's clock, which runs from the file's first frame.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return overlay->capturedMs() >= 2000; }, 30000));
    QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
    const double clock = overlay->capturedMs() / 1000.0;
    const bool arrived = waitForTheTake(60000);
    ScreenRecordWndCtr::setToolProgramForTesting(QString());
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(told.isEmpty()) << told.join(';').toStdString();
    EXPECT_FALSE(page->isHasTask());

    const auto item = page->displayList().first()->downloadItem();
    EXPECT_EQ(QFileInfo(item->filePath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const MediaProbe probe = MediaProbe::of(item->filePath());
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.width, 480);
    EXPECT_EQ(probe.height, 300);
    EXPECT_GE(probe.videoSeconds, 1.4);
    EXPECT_LE(probe.videoSeconds, 4.0);
    // The file ends where the clock stopped.
    EXPECT_NEAR(probe.videoSeconds, clock, 0.5);
    EXPECT_EQ(probe.hasAudio, servers.hasSound());
}

#endif

#ifdef GLINTCAP_PROGRAM
// The home disk fills during a take, of either kind: the take ends there by itself, is kept
// and listed, playable up to about where the disk filled, and the user is told why it ended;
// nothing unfinished or empty is left in the folder.
class RecordDiskFull : public RecordEndToEnd, public testing::WithParamInterface<const char *>
{
};

TEST_P(RecordDiskFull, ATakeThatRunsOutOfRoomIsKeptUpToThereAndSaysSo)
{
    const bool region = QByteArray(GetParam()) == "region";
    // A disk of its own for the recordings folder, made before anything writes there.
    SmallDisk disk(folder, "24m");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk (mounting needs root)";
    ManualControlTimers timers;
    const std::function<qint64()> clock = takeUnderWay(region, timers);
    ASSERT_TRUE(clock) << told.join(';').toStdString();
    const double filledAt = clock() / 1000.0;
    ASSERT_TRUE(disk.fill());
    // The notice comes with the hand-over; the list has the take once it is loaded.
    const bool arrived = TestEnvironment::waitFor(
        [&] { return !page->displayList().isEmpty() || (!told.isEmpty() && !told.first().contains(QLatin1String("kept"))); }, 90000);
    ScreenRecordWndCtr::setToolProgramForTesting(QString());
    ASSERT_TRUE(arrived) << QDir(folder).entryList(QDir::Files | QDir::Hidden).join(';').toStdString();
    ASSERT_FALSE(page->displayList().isEmpty()) << "nothing kept: " << told.join(';').toStdString() << " / "
                                                << server.clientErrorOutput().toStdString();
    ASSERT_EQ(told.size(), 1) << told.join(';').toStdString();
    EXPECT_TRUE(told.first().contains(QLatin1String("disk")) && told.first().contains(QLatin1String("kept"))) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(QLatin1String("ffmpeg"))) << told.first().toStdString();

    const QString take = page->displayList().first()->downloadItem()->filePath();
    EXPECT_EQ(QFileInfo(take).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const MediaProbe probe = MediaProbe::of(take);
    ASSERT_TRUE(probe.ok) << take.toStdString();
    EXPECT_TRUE(probe.hasVideo);
    const double picture = playedThroughSeconds(take);
    std::printf("%s take: picture to %.3f s, %.3f s long, the disk filled at %.3f s\n", GetParam(), picture, probe.seconds, filledAt);
    // Playable up to where the disk filled: the end in order may add what was on the way.
    EXPECT_GE(picture, filledAt - 0.5);
    EXPECT_LE(picture, filledAt + 10.0);
    EXPECT_NEAR(probe.seconds, picture, 0.5);
    // Beside it only the file that filled the disk: nothing unfinished, empty or hidden.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("filler"));
    EXPECT_EQ(left, QStringList{QFileInfo(take).fileName()});
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RecordDiskFull, testing::Values("full", "region"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param) == "full" ? "FullScreen" : "Region"; });

// The disk of the recordings folder stops taking writes during a take (a failing disk the kernel
// turns read-only under the recorder's open file): the take ends there by itself, is kept under
// its hidden name, and the window says plainly that the disk takes no writes and where the take
// is kept; nothing unfinished is left under a name a user sees.
class RecordDiskStops : public RecordEndToEnd, public testing::WithParamInterface<const char *>
{
};

TEST_P(RecordDiskStops, ATakeWhoseDiskStopsTakingWritesIsKeptAndSaidSo)
{
    const bool region = QByteArray(GetParam()) == "region";
    StoppingDisk disk(folder);
    if (!disk.mounted())
        GTEST_SKIP() << "no disk of the test's own: " << qPrintable(disk.reason());
    ManualControlTimers timers;
    const std::function<qint64()> clock = takeUnderWay(region, timers);
    ASSERT_TRUE(clock) << told.join(';').toStdString();
    ASSERT_TRUE(disk.stopWrites());
    const bool ended = TestEnvironment::waitFor([&] { return !page->displayList().isEmpty() || !told.isEmpty(); }, 90000);
    ScreenRecordWndCtr::setToolProgramForTesting(QString());
    ASSERT_TRUE(ended) << "the take did not end";
    ASSERT_EQ(told.size(), 1) << told.join(';').toStdString();
    std::printf("%s take: told \"%s\"\n", GetParam(), qPrintable(told.first()));
    EXPECT_TRUE(page->displayList().isEmpty()) << "a take the disk could not finish is listed";
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot))
        ADD_FAILURE() << "a file under a name a user sees: " << name.toStdString();
    // On a busy machine the disk may stop before the first picture reached it: said so, plainly.
    if (told.first().contains(QLatin1String("before any of the recording reached it"))) {
        EXPECT_TRUE(told.first().startsWith(QLatin1String("The disk of the recordings folder stopped taking writes"))) << told.first().toStdString();
        return;
    }
    EXPECT_TRUE(told.first().contains(QLatin1String("takes no writes")) && told.first().contains(QLatin1String("kept"))) << told.first().toStdString();

    // Kept: the unfinished take, hidden, holds what was written.
    qint64 kept = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (RecordingFiles::isUnfinishedName(file.fileName()))
            kept = std::max(kept, file.size());
    EXPECT_GT(kept, 0) << "nothing kept";
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RecordDiskStops, testing::Values("full", "region"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param) == "full" ? "FullScreen" : "Region"; });

#endif

#if defined(RECORD_KILL_DRIVER) && defined(GLINTCAP_PROGRAM)
// Whether some process has path open (a writer still finishing it).
bool openAnywhere(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    for (const QFileInfo &process : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        process.fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        for (const QFileInfo &fd : QDir(process.filePath() + QStringLiteral("/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == target)
                return true;
    }
    return false;
}

// Whether the process has ended (a zombie left for its new parent counts as ended).
bool processGone(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) == "Z";
}

// The children of a process (ffmpeg under the recorder).
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    for (const QFileInfo &process : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(process.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype paren = text.lastIndexOf(')');
        // "pid (name) state ppid …"
        if (paren > 0 && text.mid(paren + 2).split(' ').value(1).toLongLong() == pid)
            children << process.fileName().toLongLong();
    }
    return children;
}

// The program is killed (SIGKILL) three seconds into a take of either kind, and in the hardest
// case the recorder and its ffmpeg with it. The take outlives them: the next start lists it,
// once, says so, and it holds the picture up to about the moment of the kill.
class RecordKill : public testing::TestWithParam<const char *>
{
};

TEST_P(RecordKill, ATakeOutlivesTheProgramAndIsListedAtTheNextStart)
{
    const QString param = QString::fromLatin1(GetParam());
    const bool everything = param == QLatin1String("everything");
    const QString kind = everything ? QStringLiteral("full") : param;
    CaptureServers servers;
    if (!servers.hasDisplay())
        GTEST_SKIP() << "no private X server: " << qPrintable(servers.displayReason());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Record"));
    const QString store = dir.filePath(QStringLiteral("RecordData.data"));
    // A full-screen take runs until it is ended; a silent one: this is about the file.
    servers.prepareRecorder(600, dir.filePath(QStringLiteral("no-sound")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(RECORD_KILL_DRIVER), {kind, folder, store, QStringLiteral(CAPVANE_PROGRAM), QStringLiteral(GLINTCAP_PROGRAM)});
    QByteArray said;
    qint64 first = -1;
    qint64 recorder = 0;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            said += program.readAllStandardOutput();
            for (const QByteArray &line : said.split('\n')) {
                if (line.startsWith("first "))
                    first = line.mid(6).toLongLong();
                else if (line.startsWith("recorder "))
                    recorder = line.mid(9).toLongLong();
            }
            return first > 0 || program.state() == QProcess::NotRunning;
        },
        90000))
        << said.toStdString();
    ASSERT_GT(first, 0) << said.toStdString() << program.readAllStandardError().toStdString();
    TestEnvironment::waitFor([&] { return QDateTime::currentMSecsSinceEpoch() - first >= 3000; }, 10000);
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    QList<qint64> killed{program.processId()};
    if (everything)
        killed << recorder << childrenOf(recorder);
    for (const qint64 pid : std::as_const(killed))
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));

    // The recorder goes with the program, and whatever writes the take lets it go.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            if (!processGone(recorder))
                return false;
            for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
                if (openAnywhere(file.filePath()))
                    return false;
            return true;
        },
        120000));

    // The next start.
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(QStringLiteral(RECORD_KILL_DRIVER), {QStringLiteral("list"), folder, store});
    ASSERT_TRUE(next.waitForFinished(120000));
    const QString listing = QString::fromLocal8Bit(next.readAllStandardOutput());
    QStringList listed;
    for (const QString &line : listing.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("listed ")))
            listed << line.mid(7);
    ASSERT_EQ(listed.size(), 1) << listing.toStdString() << QDir(folder).entryList().join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(listing.contains(QLatin1String("not finished"))) << listing.toStdString();
    const MediaProbe probe = MediaProbe::of(listed.first());
    ASSERT_TRUE(probe.ok) << listed.first().toStdString();
    const double untilKill = double(killedAt - first) / 1000.0;
    std::printf("%s take: %.3f s of picture, %.3f s from its first frame to the kill\n", GetParam(), probe.videoSeconds, untilKill);
    EXPECT_NEAR(probe.videoSeconds, untilKill, 1.0);
    // Nothing unfinished is left beside it.
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        EXPECT_FALSE(RecordingFiles::isUnfinishedName(name)) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RecordKill, testing::Values("full", "region", "everything"), [](const testing::TestParamInfo<const char *> &info) {
    const std::string kind = info.param;
    return kind == "full" ? "FullScreen" : kind == "region" ? "Region"
                                                            : "FullScreenWithTheRecorderAndFfmpeg";
});
#endif

// Makes a two-second movie at path with ffmpeg; false when ffmpeg cannot.
bool makeMovie(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                       QStringLiteral("-i"), QStringLiteral("testsrc=duration=2:size=320x240:rate=25"), QStringLiteral("-c:v"),
                                       QStringLiteral("mpeg4"), path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Unfinished takes (Matroska left by a killed writer, under the hidden name or the visible one
// earlier runs used) become the MP4s they would have been; one a live writer still holds is
// left to it, and one beside its whole MP4 is only cleared away.
TEST(RecordRecovery, UnfinishedTakesBecomeRecordingsUnlessStillWrittenOrAlreadyWhole)
{
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("Capvane 20261211-101500-000.part.mkv"));
    const QString hidden = dir.filePath(QStringLiteral(".Capvane 20261211-101600-000.part.mkv"));
    const QString held = dir.filePath(QStringLiteral("2026-12-11 10-17-00.part.mkv"));
    const QString done = dir.filePath(QStringLiteral(".2026-12-11 10-18-00.part.mkv"));
    const QString whole = dir.filePath(QStringLiteral("2026-12-11 10-18-00.mp4"));
    ASSERT_TRUE(makeMovie(made)) << "no ffmpeg";
    for (const QString &copy : {held, done, hidden})
        ASSERT_TRUE(QFile::copy(made, copy));
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::WriteOnly));
    wholeFile.write("the finished take");
    wholeFile.close();
    FileLock writer;
    ASSERT_EQ(writer.tryLock(held, FileLock::Open::Existing), FileLock::Result::Locked);

    QStringList problems;
    const QStringList recordings = RecordingFiles::finishUnfinishedTakes(dir.path(), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char(';')).toStdString();
    const QString take = dir.filePath(QStringLiteral("Capvane 20261211-101500-000.mp4"));
    const QString hiddenTake = dir.filePath(QStringLiteral("Capvane 20261211-101600-000.mp4"));
    EXPECT_EQ(QSet<QString>(recordings.cbegin(), recordings.cend()), (QSet<QString>{take, hiddenTake}));
    for (const QString &path : {take, hiddenTake}) {
        const MediaProbe probe = MediaProbe::of(path);
        ASSERT_TRUE(probe.ok) << path.toStdString();
        EXPECT_NEAR(probe.videoSeconds, 2.0, 0.1);
    }
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_FALSE(QFileInfo::exists(hidden));
    EXPECT_TRUE(QFileInfo::exists(held)) << "a take still being written is left to its writer";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("2026-12-11 10-17-00.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(done));
    QFile kept(whole);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the finished take"));
}

// The program was killed during takes: the recorder finished one under its own name and the
// capture tool one under the name reserved for it. At the next start both join the list with
// their length, once; the user is told in the page; a take that cannot be read stays on disk;
// files the recorder did not write are left alone.
TEST(RecordRecovery, TakesTheProgramDidNotFinishJoinTheListOnceAndUnreadableOnesStay)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Record"));
    QDir().mkpath(folder);
    UserDefaults::standard().setString(QStringLiteral("recordPath"), folder);
    const QString store = dir.filePath(QStringLiteral("RecordData.data"));
    const QString listed = folder + QStringLiteral("/2026-12-10 09-00-00.mp4");
    const QString recorders = folder + QStringLiteral("/Capvane 20261211-101500-000.mp4");
    const QString broken = folder + QStringLiteral("/Capvane 20261211-101600-000.mp4");
    const QString region = folder + QStringLiteral("/2026-12-11 10-17-00.mp4");
    const QString someoneElses = folder + QStringLiteral("/holiday.mp4");
    ASSERT_TRUE(makeMovie(listed)) << "no ffmpeg";
    for (const QString &copy : {recorders, region, someoneElses})
        ASSERT_TRUE(QFile::copy(listed, copy));
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("the recorder was killed before it wrote the index");
    junk.close();
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(listed);
    item->setTime(2);
    ASSERT_TRUE(RecordListStore(store).save({item}));
    RecordingFiles::forgetTakesInProgress();
    RecordingFiles::markTakeStarted(region);

    ThumbnailServerWraper thumbnails{false};
    ScreenRecordServer server;
    auto page = std::make_unique<RecordViewCtrl>(store, &thumbnails, &server);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->recoveryDone(); }, 60000));
    QStringList paths;
    for (const auto &node : page->recordList())
        paths << node->downloadItem()->filePath();
    EXPECT_EQ(paths.size(), 3) << paths.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(paths.contains(recorders));
    EXPECT_TRUE(paths.contains(region));
    EXPECT_TRUE(paths.contains(listed));
    for (const auto &node : page->recordList())
        EXPECT_NEAR(double(node->downloadItem()->time()), 2.0, 1.0) << node->downloadItem()->filePath().toStdString();
    // The service (without its tool here) holds the last request: a found take's picture.
    ASSERT_TRUE(thumbnails.currentRequest().has_value());
    EXPECT_TRUE(thumbnails.currentRequest()->videoPath == recorders || thumbnails.currentRequest()->videoPath == region)
        << thumbnails.currentRequest()->videoPath.toStdString();
    EXPECT_TRUE(page->stateText().contains(QLatin1String("not finished"))) << page->stateText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(broken)) << "an unreadable take is never deleted";
    EXPECT_TRUE(RecordingFiles::takesInProgress().isEmpty());

    // The next start finds nothing new and says nothing.
    page.reset();
    page = std::make_unique<RecordViewCtrl>(store, &thumbnails, &server);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->recoveryDone(); }, 60000));
    EXPECT_EQ(page->recordList().size(), 3);
    EXPECT_FALSE(page->stateText().contains(QLatin1String("not finished"))) << page->stateText().toStdString();
    page.reset();
    UserDefaults::standard().removeObjectForKey(QStringLiteral("recordPath"));
}

// A take kept as it was written when the disk filled: its sound began before its first
// picture, by a span that puts the picture half a frame off the sound's start (a busy
// machine's start). The decoder stumbled on every third frame of such a take ("non
// monotonically increasing dts"); with the sound before the picture made filler in place, the
// file keeps its size and plays through from its first picture, with all of its frames.
TEST(RecordKeptAsWritten, ATakeWhoseSoundBeganFirstPlaysThroughFromItsPicture)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("take.mkv"));
    // The sound encoder's own lead (1024 samples) and this offset put the picture at 0.729 s.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-itsoffset"), QStringLiteral("-0.706"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=4"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=duration=3:size=320x240:rate=24"), QStringLiteral("-map"),
             QStringLiteral("1:v"), QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c:v"), ScreenCapture::videoEncoder(),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-avoid_negative_ts"),
             QStringLiteral("make_zero"), QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-cluster_time_limit"), QStringLiteral("500"),
             take});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        GTEST_SKIP() << "no ffmpeg with a sound encoder";
    const qint64 size = QFileInfo(take).size();

    QString error;
    ASSERT_TRUE(MatroskaTake::dropBeforePicture(take, 0, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(take).size(), size);
    const double picture = playedThroughSeconds(take);
    ASSERT_GE(picture, 0) << "the kept take does not play through";
    EXPECT_NEAR(picture, 0.729 + 71.0 / 24, 0.01) << "every frame is still there";
    const MediaProbe probe = MediaProbe::of(take);
    EXPECT_TRUE(probe.hasAudio);
    // Nothing to drop a second time, and a file that is not Matroska is left as it is.
    ASSERT_TRUE(MatroskaTake::dropBeforePicture(take, 0, &error)) << error.toStdString();
    EXPECT_GE(playedThroughSeconds(take), 0);
    const QString text = dir.filePath(QStringLiteral("notes.mkv"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a recording");
    notes.close();
    EXPECT_TRUE(MatroskaTake::dropBeforePicture(text));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("not a recording"));
}

// A take captured ahead of its start (the recorder's count-down) and kept as it was written:
// what came before the take's first picture that decodes on its own, sound and pictures, is
// made filler in place, and it plays through from there with the rest of its frames.
TEST(RecordKeptAsWritten, ATakeCapturedAheadKeepsNothingOfWhatCameBeforeItsStart)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("ahead.mkv"));
    // Key frames every quarter second, as the capture makes them while the take may begin.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=4"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=duration=3:size=320x240:rate=24"), QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-map"),
             QStringLiteral("0:a"), QStringLiteral("-c:v"), ScreenCapture::videoEncoder(), QStringLiteral("-force_key_frames"),
             QStringLiteral("expr:gte(t,n_forced*0.25)"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
             QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-cluster_time_limit"), QStringLiteral("500"),
             take});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        GTEST_SKIP() << "no ffmpeg with a sound encoder";
    const auto firstOf = [&](const char *stream) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                                QLatin1String(stream), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                                                QStringLiteral("-of"), QStringLiteral("csv=p=0"), take});
        probe.waitForFinished(60000);
        return probe.readAllStandardOutput().split('\n').value(0).trimmed().toDouble();
    };
    // The muxer may start the picture a little after zero; times are from there.
    const double first = firstOf("v:0");
    const qint64 size = QFileInfo(take).size();
    QString error;
    // The take began 1.1 s after the first picture: its first is the key frame at 1.25 s.
    ASSERT_TRUE(MatroskaTake::dropBeforePicture(take, 1100, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(take).size(), size);
    EXPECT_NEAR(playedThroughSeconds(take), first + 71.0 / 24, 0.01) << "the frames of the take are all there";
    EXPECT_NEAR(firstOf("v:0"), first + 1.25, 0.002);
    EXPECT_GE(firstOf("a:0"), first + 1.25 - 0.025);
}

// A hidden take as the recorder writes it, six seconds at 24 frames a second; empty when ffmpeg
// cannot make it.
QByteArray hiddenTake(const QString &folder) { return RecorderTake::make(folder, 6, QSize(320, 240), 24, ScreenCapture::videoEncoder()); }

// The time of the last video frame that lies wholly before offset in the Matroska file at path
// (s); -1 when none does.
double lastFrameBefore(const QString &path, qint64 offset)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                        QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,pos,size"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    if (!p.waitForFinished(60000))
        return -1;
    double last = -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 3 && fields[1].toLongLong() + fields[2].toLongLong() <= offset)
            last = std::max(last, fields[0].toDouble());
    }
    return last;
}

// How a failing disk left a hidden take: the bytes from where its writes were lost.
struct LostTail
{
    const char *name;
    double from; // where the damage starts, as a share of the file
    enum { Cut,
           Zeros,
           ZeroPage,
           Garbage,
           Whole,
           Garbled,  // a short span inside a frame, the rest as written
           ZeroSpan, // a short span of zeros across elements, the rest as written
    } kind;
    bool kept;          // something of it can still be played
    const char *reason; // why nothing is kept, when nothing is
    const char *left;   // what stays in the folder when nothing is kept ("": nothing)
};

void PrintTo(const LostTail &form, std::ostream *out) { *out << form.name; }

class RecordTailLost : public testing::TestWithParam<LostTail>
{
};

// A take the program did not finish, on a disk that failed under it (at its end, or anywhere
// before it with the rest as written): at the next start what a decoder reads through is kept
// (to its last whole cluster, up to the first damage) and the damage is told; a take with
// nothing whole in it is told once with the reason and removed when nothing was recorded in it,
// else set aside under a name no start takes again; nothing partial is ever under the name the
// list shows, and a second start finds nothing to do.
TEST_P(RecordTailLost, WhatIsWholeBecomesTheRecordingAndTheRestIsNamed)
{
    const LostTail form = GetParam();
    QTemporaryDir dir;
    const QByteArray made = hiddenTake(dir.path());
    if (made.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const QString folder = dir.filePath(QStringLiteral("Record"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString part = folder + QStringLiteral("/.2026-12-14 10-00-00.part.mkv");
    const QString take = folder + QStringLiteral("/2026-12-14 10-00-00.mp4");
    // A file ends at any byte; what a disk loses inside it is whole pages.
    const qint64 at = form.kind == LostTail::Whole ? made.size()
                      : form.kind == LostTail::Cut ? std::max<qint64>(1234, qint64(made.size() * form.from))
                                                   : qint64(made.size() * form.from) / 4096 * 4096;
    QByteArray bytes = made;
    switch (form.kind) {
    case LostTail::Cut:
        bytes.truncate(at);
        break;
    case LostTail::Zeros:
        bytes.replace(at, bytes.size() - at, QByteArray(bytes.size() - at, '\0'));
        break;
    case LostTail::ZeroPage:
        bytes.replace(at, 4096, QByteArray(4096, '\0'));
        break;
    case LostTail::Garbage:
        for (qint64 i = at; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        break;
    case LostTail::Whole:
        break;
    case LostTail::Garbled:
        for (qint64 i = at + 1000; i < at + 1700; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        break;
    case LostTail::ZeroSpan:
        bytes.replace(at + 333, 3000, QByteArray(3000, '\0'));
        break;
    }
    QFile file(part);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QStringList problems, notes;
    const QStringList recordings = RecordingFiles::finishUnfinishedTakes(folder, &problems, &notes);
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // Dealt with once: the next start finds nothing to make, to say or to move.
    const auto nothingMoreAtTheNextStart = [&] {
        QStringList againProblems, againNotes;
        EXPECT_TRUE(RecordingFiles::finishUnfinishedTakes(folder, &againProblems, &againNotes).isEmpty());
        EXPECT_TRUE(againProblems.isEmpty()) << againProblems.join(';').toStdString();
        EXPECT_TRUE(againNotes.isEmpty()) << againNotes.join(';').toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), left);
    };
    if (!form.kept) {
        EXPECT_TRUE(recordings.isEmpty());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(';').toStdString();
        ASSERT_EQ(notes.size(), 1) << notes.join(';').toStdString();
        EXPECT_TRUE(notes.first().contains(QLatin1String(form.reason))) << notes.first().toStdString();
        const QString expected = QString::fromLatin1(form.left);
        EXPECT_EQ(left, expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_TRUE(notes.first().contains(expected.isEmpty() ? part : folder + u'/' + expected)) << notes.first().toStdString();
        nothingMoreAtTheNextStart();
        return;
    }
    ASSERT_EQ(recordings, QStringList{take}) << problems.join(';').toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(';').toStdString();
    EXPECT_EQ(left, QStringList{QFileInfo(take).fileName()});
    // Damage before the end is told, with what was kept; a take cut short at its end is not.
    const bool damagedBefore = form.kind == LostTail::ZeroPage || form.kind == LostTail::Garbled || form.kind == LostTail::ZeroSpan;
    EXPECT_EQ(notes.size(), damagedBefore ? 1 : 0) << notes.join(';').toStdString();
    if (damagedBefore && !notes.isEmpty()) {
        EXPECT_TRUE(notes.first().contains(take) && notes.first().contains(QLatin1String("damaged after"))) << notes.first().toStdString();
    }
    nothingMoreAtTheNextStart();
    const double picture = playedThroughSeconds(take);
    ASSERT_GE(picture, 0) << "the recording does not play through";
    // Up to the last frame before the damage, less at most a cluster (half a second) and a frame.
    const qint64 damageAt = at + (form.kind == LostTail::Garbled ? 1000 : form.kind == LostTail::ZeroSpan ? 333
                                                                                                          : 0);
    const double before = lastFrameBefore(dir.filePath(QStringLiteral("made.mkv")), damageAt);
    std::printf("%s: picture to %.3f s, the last frame before the damage at %.3f s\n", form.name, picture, before);
    EXPECT_LE(picture, before + 0.001);
    EXPECT_GE(picture, before - 0.6);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RecordTailLost,
    testing::Values(LostTail{"CutInACluster", 0.6, LostTail::Cut, true, "", ""},
                    LostTail{"CutInTheLastFrame", 0.999, LostTail::Cut, true, "", ""},
                    LostTail{"ZerosToTheEnd", 0.5, LostTail::Zeros, true, "", ""},
                    LostTail{"APageOfZeros", 0.7, LostTail::ZeroPage, true, "", ""},
                    LostTail{"GarbageToTheEnd", 0.8, LostTail::Garbage, true, "", ""},
                    LostTail{"Whole", 1.0, LostTail::Whole, true, "", ""},
                    LostTail{"BytesGarbledEarly", 0.3, LostTail::Garbled, true, "", ""},
                    LostTail{"ZerosAcrossElementsEarly", 0.4, LostTail::ZeroSpan, true, "", ""},
                    LostTail{"NoHeader", 0.0, LostTail::Zeros, false, "its beginning was never written whole", ""},
                    LostTail{"NoWholeCluster", 0.0, LostTail::Cut, false, "none of its picture was written whole",
                             "2026-12-14 10-00-00.damaged.mkv"}),
    [](const testing::TestParamInfo<LostTail> &info) { return std::string(info.param.name); });

} // namespace
