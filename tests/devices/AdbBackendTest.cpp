// The adb back-end against the fake adb program: the device states, what reaches adb's
// argument vectors, storage, media scans and the screen commands.

#include "AdbDeviceHarness.h"
#include "DeviceTestSupport.h"

#include "devices/AdbBackend.h"
#include "devices/AdbFileStore.h"
#include "devices/AdbHelper.h"
#include "devices/DeviceInfo.h"
#include "devices/DeviceStorageInfos.h"
#include "devices/DeviceTypes.h"
#include "devices/IAsyncTask.h"
#include "devices/Dexmoor.h"
#include "devices/WriteFailure.h"
#include "devices/IMediaItem.h"
#include "devices/IMediaList.h"
#include "devices/IMediaManager.h"
#include "devices/IMobileDevice.h"
#include "devices/StoreMobileDevice.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The pid a fake adb wrote to file, 0 until it has.
pid_t pidOf(const QString &file)
{
    // Returns 0 both while the file does not exist yet and when its text is not a number, so
    // callers poll for a value above 0.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLongLong()) : 0;
}

TEST(AdbTrackDevices, BlocksAreTakenWhenCompleteOnly)
{
    // The length prefix is four hex digits: 0019 is 25, exactly the SER1 line (12 bytes) plus the
    // SER2 line (13 bytes). One block is taken, and the trailing 00 stays in the buffer as an
    // incomplete prefix.
    QByteArray buffer("0019SER1\tdevice\nSER2\toffline\n00");
    auto lists = AdbBackend::takeDeviceLists(buffer);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].value("SER1"), "device");
    EXPECT_EQ(lists[0].value("SER2"), "offline");
    EXPECT_EQ(buffer, "00");
    // Completing the prefix to 0000 gives a block of length zero, which yields one listing with no
    // devices rather than no listing at all.
    buffer += "00";
    lists = AdbBackend::takeDeviceLists(buffer);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0].isEmpty());
    // A prefix that is not hex is dropped whole instead of being left in the buffer.
    QByteArray junk("zzzz");
    EXPECT_TRUE(AdbBackend::takeDeviceLists(junk).isEmpty());
    EXPECT_TRUE(junk.isEmpty());
}

TEST(AdbTrackDevices, AHugeListingIsCutToTheCap)
{
    // As many serials as one block's four-digit length can carry.
    QByteArray lines;
    int serials = 0;
    while (true) {
        // Each line is 15 bytes (S, six digits, tab, device, newline), so exactly 4369 lines fit
        // under the 0xffff limit of a four-hex-digit length.
        const QByteArray line = QByteArray("S") + QByteArray::number(serials).rightJustified(6, '0') + "\tdevice\n";
        if (lines.size() + line.size() > 0xffff)
            break;
        lines += line;
        ++serials;
    }
    ASSERT_GT(serials, 4000);
    QByteArray buffer = QByteArray::number(lines.size(), 16).rightJustified(4, '0') + lines;
    const auto lists = AdbBackend::takeDeviceLists(buffer);
    ASSERT_EQ(lists.size(), 1);
    // Only MaxDevicesPerListing entries survive; keeping S000063 and dropping S000064 means the
    // first 64 in listing order are kept.
    EXPECT_EQ(lists[0].size(), AdbBackend::MaxDevicesPerListing);
    // The first ones of the listing, in its order.
    EXPECT_TRUE(lists[0].contains("S000000"));
    EXPECT_TRUE(lists[0].contains("S000063"));
    EXPECT_FALSE(lists[0].contains("S000064"));
}

TEST(AdbTrackDevices, StatesMapToConnectionStatuses)
{
    EXPECT_EQ(AdbBackend::statusForState("device"), DeviceConnectionStatus::Connected);
    EXPECT_EQ(AdbBackend::statusForState("unauthorized"), DeviceConnectionStatus::WaitingForTrust);
    // Every other state here, including the two-word "no permissions", counts as a failed
    // connection.
    for (const char *failed : {"offline", "recovery", "sideload", "bootloader", "no permissions"})
        EXPECT_EQ(AdbBackend::statusForState(QString::fromLatin1(failed)), DeviceConnectionStatus::Failed) << failed;
}

TEST(AdbHelperQuoting, QuotedTextComesBackWordForWordFromAShell)
{
    // The texts carry a single quote, command substitution, backticks, a backslash and double
    // quotes, plus the empty string, which must still arrive as one empty argument.
    for (const QString &text : {QStringLiteral("a b'$(touch x);.mp3"), QStringLiteral("'"), QStringLiteral("`id`\\\"$HOME\""),
                                QString()}) {
        QTemporaryDir dir;
        const auto out = [&] {
            QProcess sh;
            // The shell runs in a fresh empty folder, so any command that escaped the quoting,
            // such as touch x, would leave a file there for the check below.
            sh.setWorkingDirectory(dir.path());
            sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + AdbHelper::shellQuote(text)});
            sh.waitForFinished();
            return QString::fromUtf8(sh.readAllStandardOutput());
        }();
        EXPECT_EQ(out, text);
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

TEST(AdbStorage, DfLinesGiveTotalsAndFreeSpace)
{
    // The total comes from the 1K-blocks column and free space from the Available column, each
    // multiplied by 1024; an error line with no figures gives no value.
    const auto medium = AdbFileStore::parseDfLine(
        QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/fuse 1000 300 600 40% /storage/emulated/0\n"),
        QStringLiteral("/storage/emulated/0"));
    ASSERT_TRUE(medium.has_value());
    EXPECT_EQ(medium->total, 1000 * 1024);
    EXPECT_EQ(medium->freeBytes(), 600 * 1024);
    EXPECT_FALSE(AdbFileStore::parseDfLine(QStringLiteral("df: /x: No such file or directory"), QStringLiteral("/x")));
}

class AdbPhone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder collects every inserted device. Listening starts only when a test calls
        // waitForDevice or startDexmoorListen itself.
        manager.addDeletegate(recorder);
        manager.addBackend(harness.backend());
    }
    // Runs after every test, including tests that have already stopped listening themselves.
    void TearDown() override { manager.stopListen(); }

    std::shared_ptr<IMobileDevice> waitForDevice()
    {
        manager.startDexmoorListen();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !recorder->inserted().isEmpty(); }, 10000));
        // value(0) gives a null pointer if no device arrived within 10 seconds, and callers catch
        // that with ASSERT_TRUE.
        return recorder->inserted().value(0);
    }

    AdbDeviceHarness harness;
    Dexmoor manager;
    std::shared_ptr<RecordingDeviceMgr> recorder = std::make_shared<RecordingDeviceMgr>();
};

TEST_F(AdbPhone, UnauthorizedWaitsForTheUserThenConnects)
{
    harness.setState("unauthorized");
    auto device = waitForDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->connectionStatus(), DeviceConnectionStatus::WaitingForTrust);
    EXPECT_FALSE(device->IsOnline());
    std::atomic<int> ready{0};
    // The callback must run exactly once, after the state turns to device; by then the phone is
    // online and its properties have been read.
    device->waitReady(2, device, [&] { ++ready; return true; });
    harness.setState("device");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return ready == 1; }, 10000));
    EXPECT_TRUE(device->IsOnline());
    EXPECT_EQ(device->deviceInfo()->displayName(), "Pixel Test");
    EXPECT_EQ(device->deviceInfo()->OSVersion(), "13");

    harness.setState("offline");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return device->connectionStatus() == DeviceConnectionStatus::Failed; }, 10000));
    // A phone that goes offline becomes failed without being reported as removed.
    EXPECT_FALSE(device->IsDeviceRemoved());
    device->connect();  // asks adb again
    // Connecting again asks adb, which still reports offline, so the status stays Failed.
    EXPECT_EQ(device->connectionStatus(), DeviceConnectionStatus::Failed);
}

TEST_F(AdbPhone, PathsReachTheShellQuotedAndPushVerbatimAndTheFileIsScanned)
{
    harness.setState("device");
    auto device = waitForDevice();
    ASSERT_TRUE(device);
    QTemporaryDir src;
    QFile f(src.filePath("s.mp3"));
    f.open(QIODevice::WriteOnly);
    f.write("abc");
    f.close();
    const QString target = QStringLiteral("/storage/emulated/0/Music/a b'$(touch x);.mp3");
    auto media = device->musicManager()->musics()->addByPath(target);
    ASSERT_TRUE(media);
    auto task = media->write(f.fileName(), {});
    ASSERT_TRUE(task && task->waitDone(20000));
    EXPECT_EQ(task->result(), AsyncTaskResult::Done);

    bool sawPush = false, sawMkdir = false, sawRename = false;
    for (const QStringList &argv : harness.calls()) {
        // argv[0] and argv[1] are -s and the serial, and argv[2] names the adb command.
        if (argv.value(2) == QLatin1String("push")) {
            sawPush = true;
            // verbatim, to a hidden name beside the target that is renamed once whole
            ASSERT_EQ(argv.size(), 5);
            EXPECT_EQ(argv.mid(0, 4), (QStringList{"-s", "FAKEADB01", "push", f.fileName()}));
            EXPECT_TRUE(argv[4].startsWith("/storage/emulated/0/Music/.fennix-")) << argv[4].toStdString();
            EXPECT_TRUE(argv[4].endsWith(".unfinished")) << argv[4].toStdString();
        }
        if (argv.value(2) == QLatin1String("shell")) {
            // Exactly four words means the whole device command, quoting included, travels to adb
            // shell as a single argument.
            ASSERT_EQ(argv.size(), 4) << argv.join('|').toStdString();  // the device command is one argument
            if (argv[3].startsWith("mv -n "))
                sawRename = true;
            if (argv[3].contains("touch x")) {
                // Each single quote in the path becomes '\'' so that the path stays one literal
                // word on the device.
                EXPECT_TRUE(argv[3].endsWith(R"('/storage/emulated/0/Music/a b'\''$(touch x);.mp3')")) << argv[3].toStdString();
            }
            if (argv[3].startsWith("mkdir")) {
                sawMkdir = true;
                EXPECT_EQ(argv[3], "mkdir -p '/storage/emulated/0/Music'");
            }
        }
    }
    EXPECT_TRUE(sawPush);
    EXPECT_TRUE(sawMkdir);
    EXPECT_TRUE(sawRename);
    // A file named x under the harness root would mean the touch x inside the name was run.
    EXPECT_FALSE(QFile::exists(harness.root() + "/x")) << "a path reached the shell unquoted";
    QFile broadcasts(harness.root() + "/broadcasts");
    ASSERT_TRUE(broadcasts.open(QIODevice::ReadOnly));
    // In the file URI, spaces are percent-encoded, while the quote, dollar sign, brackets and
    // semicolon stay as written.
    EXPECT_EQ(broadcasts.readAll(),
              "broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d "
              "file:///storage/emulated/0/Music/a%20b'$(touch%20x);.mp3\n");
}

TEST_F(AdbPhone, APushThatStopsMakingProgressIsEndedAndItsAdbWithIt)
{
    // The stall watch reads a clock of the test's own, moved only once adb has hung.
    std::atomic<qint64> clock{0};
    // The clock stays at 0 until the push is seen running, so no stall time can be measured before
    // then.
    StoreMobileDevice::setStallClock([&clock] { return clock.load(); });
    StoreMobileDevice::setStallTimeoutMs(1000);
    // The guard restores the real clock and the default timeout even when an assertion returns
    // early.
    const auto restore = qScopeGuard([] {
        StoreMobileDevice::setStallClock({});
        StoreMobileDevice::setStallTimeoutMs(StoreMobileDevice::DefaultStallTimeoutMs);
    });
    harness.setState("device");
    auto device = waitForDevice();
    ASSERT_TRUE(device);
    QTemporaryDir src;
    QFile f(src.filePath("s.mp3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64 * 1024, 'a'));
    f.close();
    // This marker file makes the fake adb hang partway through the push.
    TestEnvironment::writeFile(harness.root() + "/stall-push", "");
    auto media = device->musicManager()->musics()->addByPath(QStringLiteral("/storage/emulated/0/Music/s.mp3"));
    ASSERT_TRUE(media);
    auto progress = std::make_shared<RecordingTaskDelegate>();
    auto task = media->write(f.fileName(), progress);
    ASSERT_TRUE(task);
    const QString pidFile = harness.root() + "/push.pid";
    // Waits until progress has reached 10 and the hung adb has written its pid; the next line then
    // moves the clock by exactly the 1000 ms timeout.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return progress->progress().contains(10) && pidOf(pidFile) > 0; }, 30000));
    clock += 1000;
    ASSERT_TRUE(task->waitDone(30000));
    EXPECT_EQ(task->result(), AsyncTaskResult::Stalled);
    // The delegate hears the end of the task once, with no second finish from the stall path.
    EXPECT_EQ(progress->finishedCount(), 1);
    // The adb that hung is gone with the write.
    const pid_t pid = pidOf(pidFile);
    // Signal 0 only probes the pid, so a failure means the hung adb process no longer exists.
    EXPECT_TRUE(TestEnvironment::waitFor([pid] { return ::kill(pid, 0) != 0; }, 10000));
}

// A push cut short (stopped, failed, the program killed) must never leave a file under the
// finished name: adb writes a hidden name that is renamed once whole, never over a file that
// took the name meanwhile; the next push removes what a killed copy left.
TEST(AdbStore, TheFinishedNameAppearsOnlyOnceThePushIsWhole)
{
    const qint64 dead = endedProcessId();
    ASSERT_GT(dead, 0);
    // Parts are named .fennix-<pid>-<n>.unfinished. The one carrying an ended process's pid counts
    // as left over; the one carrying the still-running parent's pid does not.
    const QString killedCopy = QStringLiteral(".fennix-%1-3.unfinished").arg(dead);
    const QString livingCopy = QStringLiteral(".fennix-%1-0.unfinished").arg(::getppid());
    const QString folder = QStringLiteral("/storage/emulated/0/Music");
    const QString target = folder + QStringLiteral("/it's $(x).mp3");
    const QString name = QFileInfo(target).fileName();
    const QByteArray song(64 * 1024 + 3, 's');

    const struct
    {
        const char *form;
        const char *marker; // a fake adb behaviour, or none
        QStringList before; // names in the folder before the push
        int result;
        QStringList after;
        QByteArray finished; // what stands under the finished name afterwards
    } cases[] = {
        {"a whole push", nullptr, {}, AsyncTaskResult::Done, {name}, song},
        {"a push stopped halfway", "stall-push", {}, AsyncTaskResult::Failed, {}, {}},
        {"a full phone", "full-push", {}, AsyncTaskResult::Failed, {}, {}},
        {"a killed copy's left-over", nullptr, {killedCopy, livingCopy}, AsyncTaskResult::Done, {livingCopy, name}, song},
        {"a name taken meanwhile", "take-name", {}, AsyncTaskResult::Failed, {name}, "theirs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        AdbDeviceHarness harness;
        harness.setState("device");
        const QString phoneFolder = harness.localFile(folder);
        ASSERT_TRUE(QDir().mkpath(phoneFolder));
        const auto names = [&] {
            return QDir(phoneFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        };
        for (const QString &left : c.before)
            ASSERT_TRUE(TestEnvironment::writeFile(phoneFolder + "/" + left, "part"));
        if (c.marker) {
            // For take-name, the marker's content is the target path; every other marker is empty.
            ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/" + c.marker, c.marker == QLatin1String("take-name") ? target.toUtf8() : QByteArray()));
        }
        QTemporaryDir src;
        ASSERT_TRUE(TestEnvironment::writeFile(src.filePath("s.mp3"), song));

        const QString pidFile = harness.root() + "/push.pid";
        QStringList whileStalled;
        // Asks to stop once a push pid has been written, and records the folder's names at that
        // first moment to show what exists mid-push.
        const auto cancelled = [&] {
            if (pidOf(pidFile) <= 0)
                return false;
            if (whileStalled.isEmpty())
                whileStalled = names();
            return true;
        };
        QList<int> percents;
        WriteFailure failure;
        AdbFileStore store(QStringLiteral("FAKEADB01"));
        // The store is driven directly here, with no device or manager, and the progress percents
        // are collected.
        const auto result = store.push(
            src.filePath("s.mp3"), target, [&](int p) { percents << p; }, cancelled, &failure);

        EXPECT_EQ(result, c.result) << failure.detail.toStdString();
        // Only the listed names may remain. A stopped or refused push leaves no part, and the
        // left-over case removes the ended process's part but keeps the living one's.
        EXPECT_EQ(names(), c.after);
        QFile finished(harness.localFile(target));
        // A missing finished file reads as empty, matching the failed cases; when the name was
        // taken meanwhile, the file keeps the other writer's bytes.
        EXPECT_EQ(finished.open(QIODevice::ReadOnly) ? finished.readAll() : QByteArray(), c.finished);
        EXPECT_EQ(percents.contains(100), c.result == AsyncTaskResult::Done) << "100 only once the name is given";
        if (c.marker == QLatin1String("stall-push")) {
            // Mid-push only the hidden part exists, never the finished name.
            ASSERT_EQ(whileStalled.size(), 1);
            EXPECT_TRUE(whileStalled.first().endsWith(".unfinished")) << whileStalled.first().toStdString();
            const pid_t pid = pidOf(pidFile);
            EXPECT_TRUE(TestEnvironment::waitFor([pid] { return ::kill(pid, 0) != 0; }, 10000)) << "the adb of a stopped push ends";
        }
        if (c.marker == QLatin1String("full-push")) {
            // A full device is reported with its own failure kind, not just as Failed.
            EXPECT_EQ(failure.kind, WriteFailure::DeviceFull);
        }
    }
}

// A phone pulled out halfway keeps the part: it is this living process's, so only the store that
// left it may take it away, at its next push once the phone is back.
TEST(AdbStore, APartAPulledPhoneKeptGoesAtTheNextPush)
{
    AdbDeviceHarness harness;
    harness.setState("device");
    const QString folder = harness.localFile(QStringLiteral("/storage/emulated/0/Music"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QTemporaryDir src;
    ASSERT_TRUE(TestEnvironment::writeFile(src.filePath("s.mp3"), QByteArray(4096, 'p')));
    // One store makes both pushes: the part belongs to this process, so only this store may remove
    // it.
    AdbFileStore store(QStringLiteral("FAKEADB01"));
    const auto push = [&](const QString &name) {
        WriteFailure failure;
        return store.push(
            src.filePath("s.mp3"), "/storage/emulated/0/Music/" + name, [](int) {}, [] { return false; }, &failure);
    };
    const auto names = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); };

    // The pull-at-50 marker makes the phone drop out halfway through, leaving exactly one
    // .unfinished part.
    ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/pull-at-50", ""));
    EXPECT_EQ(push("one.mp3"), AsyncTaskResult::Failed);
    ASSERT_EQ(names().size(), 1);
    EXPECT_TRUE(names().first().endsWith(".unfinished"));
    // Marks the phone present again before the second push.
    harness.setState("device");
    EXPECT_EQ(push("two.mp3"), AsyncTaskResult::Done);
    // The second push removes the earlier part, leaving only its own finished file.
    EXPECT_EQ(names(), QStringList{"two.mp3"});
}

TEST_F(AdbPhone, APhoneThatNeverAnswersItsPropertiesIsNamedByItsSerialInTime)
{
    // With a 300 ms property timeout and getprop hanging, the phone must still be announced, named
    // by its serial.
    AdbBackend::setPropertyTimeoutMs(300);
    const auto restore = qScopeGuard([] { AdbBackend::setPropertyTimeoutMs(AdbBackend::DefaultPropertyTimeoutMs); });
    TestEnvironment::writeFile(harness.root() + "/hang-getprop", "");
    harness.setState("device");
    // The query never answers: only its time running out announces the phone.
    auto device = waitForDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceInfo()->displayName(), "FAKEADB01");
}

TEST_F(AdbPhone, EachPhoneIsAnnouncedOnceItsOwnPropertiesAreReadAndAHungQueryIsEnded)
{
    // Time never runs out here: the test ends the hung query once it is seen hanging.
    AdbBackend::setPropertyTimeoutMs(24 * 3600 * 1000);
    const auto restore = qScopeGuard([] { AdbBackend::setPropertyTimeoutMs(AdbBackend::DefaultPropertyTimeoutMs); });
    QByteArray devices;
    // Lists 64 phones, P000 to P063, which fills the cap; only the first and last get a model
    // property, and P001's getprop hangs.
    for (int i = 0; i < AdbBackend::MaxDevicesPerListing; ++i)
        devices += "P" + QByteArray::number(i).rightJustified(3, '0') + " device\n";
    ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/devices", devices));
    ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/props/P000", "[ro.product.model]: [First]\n"));
    ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/props/P063", "[ro.product.model]: [Last]\n"));
    ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/hang-getprop-P001", ""));
    std::atomic<bool> answered{false};
    manager.startDexmoorListen();
    // The all-answered callback may only run once every listed phone, the hung one included, has
    // been announced.
    manager.whenAllAnswered([&answered] { answered = true; });
    const int others = AdbBackend::MaxDevicesPerListing - 1;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder->inserted().size() == others; }, 60000))
        << recorder->inserted().size() << " of " << others;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return pidOf(harness.root() + "/getprop.pid") > 0; }, 30000));
    // Everyone but the phone whose query hangs; the listing is not complete without it.
    EXPECT_EQ(recorder->inserted().size(), others);
    EXPECT_FALSE(answered.load());
    // The manager names adb as the backend that is still waiting for an answer.
    EXPECT_EQ(manager.unansweredBackends(), QStringList{"adb"});
    QHash<QString, QString> names;
    for (const auto &device : recorder->inserted())
        names.insert(device->deviceInfo()->serialNumber(), device->deviceInfo()->displayName());
    EXPECT_FALSE(names.contains("P001"));
    EXPECT_EQ(names.value("P000"), "First");
    EXPECT_EQ(names.value("P063"), "Last");

    auto adb = std::static_pointer_cast<AdbBackend>(harness.backend());
    // The expiry is run on the manager thread rather than on the test thread.
    manager.runOnManagerThread([adb] { adb->expirePropertyReads(); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answered.load(); }, 30000));
    EXPECT_EQ(manager.getConnectDevices().size(), AdbBackend::MaxDevicesPerListing);
    EXPECT_TRUE(manager.unansweredBackends().isEmpty());
    const auto last = recorder->inserted().value(others);
    ASSERT_TRUE(last);
    // The hung phone is announced last, as the 64th insertion, and is named by its serial.
    EXPECT_EQ(last->deviceInfo()->displayName(), "P001");
    // The query that hung is gone, not left behind.
    const pid_t pid = pidOf(harness.root() + "/getprop.pid");
    EXPECT_TRUE(TestEnvironment::waitFor([pid] { return ::kill(pid, 0) != 0; }, 10000));
}

TEST_F(AdbPhone, AHugeListingTakesTheCapAndStoppingDoesNotWaitForTheRest)
{
    QByteArray devices;
    for (int i = 0; i < 4000; ++i)
        devices += "S" + QByteArray::number(i).rightJustified(6, '0') + " device\n";
    ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + "/devices", devices));
    manager.startDexmoorListen();
    // The first phone is announced: the listing has arrived.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !recorder->inserted().isEmpty(); }, 60000));
    manager.stopListen();
    const int seen = recorder->inserted().size();
    EXPECT_LE(seen, AdbBackend::MaxDevicesPerListing);
    QSet<QString> queried;
    for (const QStringList &argv : harness.calls()) {
        // In getprop calls, argv[1] is the serial after -s, and its digits after the S give its
        // position in the listing.
        if (argv.value(3) != QLatin1String("getprop"))
            continue;
        // One query per phone taken, only of the first ones listed.
        EXPECT_FALSE(queried.contains(argv.value(1))) << argv.value(1).toStdString();
        queried.insert(argv.value(1));
        EXPECT_LT(argv.value(1).mid(1).toInt(), AdbBackend::MaxDevicesPerListing) << argv.value(1).toStdString();
    }
    // Besides the phones announced, at most the queries that were running at the stop.
    EXPECT_LE(queried.size(), seen + AdbBackend::MaxParallelPropertyReads);
}

TEST_F(AdbPhone, ARemovableCardIsFoundBesideTheBuiltInStorage)
{
    // A card-like folder is created next to self under the phone's storage; the card must come
    // back as externalCard.
    QDir().mkpath(harness.root() + "/phone/FAKEADB01/storage/1A2B-3C4D");
    QDir().mkpath(harness.root() + "/phone/FAKEADB01/storage/self");
    harness.setState("device");
    auto device = waitForDevice();
    ASSERT_TRUE(device);
    // load(0) starts the storage query, and its task must finish before the snapshot holds both
    // media.
    ASSERT_TRUE(device->deviceStorageInfos()->load(0)->waitDone(10000));
    const auto snapshot = device->deviceStorageInfos()->snapshot();
    ASSERT_TRUE(snapshot.card && snapshot.externalCard);
    EXPECT_EQ(snapshot.card->StoreMediumrootPath, "/storage/emulated/0");
    EXPECT_EQ(snapshot.externalCard->StoreMediumrootPath, "/storage/1A2B-3C4D");
    // Free space is the fake df's Available figure, in 1K blocks, multiplied by 1024.
    EXPECT_EQ(snapshot.card->freeBytes(), 10485760LL * 1024);
}

TEST_F(AdbPhone, FixedCommandsRunAsWordsAndAnswerWithTheirOutput)
{
    harness.setState("device");
    // The command string is run as separate words. settings put prints nothing, and the following
    // get returns the value just set.
    EXPECT_EQ(AdbHelper::pipeExecuteCmd("shell settings put system screen_off_timeout 300000", "FAKEADB01"), "");
    EXPECT_EQ(AdbHelper::pipeExecuteCmd("shell settings get system screen_off_timeout", "FAKEADB01"), "300000");
    // An unknown serial makes adb print an error, so the output is not empty.
    EXPECT_NE(AdbHelper::pipeExecuteCmd("shell input keyevent 224", "NOSUCHPHONE"), "");
}

} // namespace
