// One file to one device: checks before the write, progress through conversion and write,
// the device's results, stops, and the private folder for converted files.

#include "TransferFixtures.h"

#include "devices/DeviceTypes.h"
#include "devices/VolumeFileStore.h"
#include "support/TestEnvironment.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferFileItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own source folder, its own recording delegate, and a stepping clock installed
// for the test's lifetime.
class FileItem : public ::testing::Test
{
protected:
    // Runs startTransfer on a pool thread (as the job does) and waits, keeping the main loop
    // turning for conversions started there.
    void runItem(const std::shared_ptr<TransferFileItem> &item)
    {
        // Atomic because the pool thread sets it while the main thread polls it.
        std::atomic<bool> done{false};
        dispatch::global(dispatch::Priority::Default, [&] {
            item->startTransfer();
            done = true;
        });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }, 20000));
    }

    // Writes a source file of size bytes and makes an audio or video item for it aimed at dest on
    // the device, reporting to the fixture's delegate. The size is read back from disk, so an
    // empty file gives 0.
    std::shared_ptr<TransferFileItem> makeItem(FakeDevice &device, const QString &name, qint64 size, bool video,
                                               const QString &dest)
    {
        const QString path = writeFile(sources.filePath(name), size);
        auto item = video ? TransferFileItem::initWithVideoFilePath(path) : TransferFileItem::initWithAudioFilePath(path);
        item->setDestMobileDevice(device.device);
        item->setWriteDestFilePath(dest);
        item->setFileSize(QFileInfo(path).size());
        item->addDelegate(reports);
        return item;
    }

    SteppingClock clock{300};  // every reading is past the throttle
    // Installs clock while the fixture lives, so the item's progress throttle reads this clock;
    // test 760 changes the throttling through it.
    ClockScope clockScope{&clock};
    QTemporaryDir sources;
    std::shared_ptr<RecordingItemDelegate> reports = std::make_shared<RecordingItemDelegate>();
};

// A zero-size file stops before any write starts on the device. It ends with status
// StatusEmptyOrRefused, error text fileSize<1 and exactly one end report.
TEST_F(FileItem, AnEmptyFileEndsWithoutTouchingTheDevice)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    auto item = makeItem(phone, "empty.mp3", 0, false, "/storage/emulated/0/Music/empty.mp3");
    runItem(item);
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusEmptyOrRefused);
    EXPECT_EQ(item->errorText(), "fileSize<1");
    EXPECT_EQ(reports->ends(), 1);
    EXPECT_EQ(phone.device->writesStarted(), 0);
    EXPECT_FALSE(QFile::exists(phone.local("/storage/emulated/0/Music/empty.mp3")));
}

TEST_F(FileItem, APlayableFileIsWrittenAsItIsWithProgressToOneHundred)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    auto item = makeItem(phone, "song.mp3", 50000, false, "/storage/emulated/0/Music/song.mp3");
    runItem(item);
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusDone);
    EXPECT_EQ(reports->ends(), 1);
    const QList<int> seen = reports->progress();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), 0);
    EXPECT_EQ(seen.last(), 100);
    // Progress must start at 0, end at 100 and never go down on the way.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(QFileInfo(phone.local("/storage/emulated/0/Music/song.mp3")).size(), 50000);
}

TEST_F(FileItem, AConvertedFileRunsToFiftyThenToOneHundredAndItsCopyIsDeleted)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    QTemporaryDir jobFolder;
    FakeConverter converter(false);
    auto item = makeItem(phone, "clip.avi", 40000, true, "/storage/emulated/0/Video/clip.mp4");
    // The conversion target goes into the job's temp folder under the destination's file name. The
    // item's progress runs through the conversion first, then through the write, and the converted
    // copy is deleted afterwards.
    item->setIsNeedConverter(true);
    item->setTempFolder(jobFolder.path());
    item->setConversionFactory(converter.factory());
    std::atomic<bool> done{false};
    dispatch::global(dispatch::Priority::Default, [&] { item->startTransfer(); done = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !converter.made().isEmpty() && converter.made()[0]->started(); }));
    auto conversion = converter.made()[0];
    // Task IDs come from the shared counter checked in the next test, starting above 900000.
    EXPECT_GE(conversion->request().taskID, 900001u);
    EXPECT_EQ(QFileInfo(conversion->request().targetPath).dir().path(), jobFolder.path());
    EXPECT_EQ(QFileInfo(conversion->request().targetPath).fileName(), "clip.mp4");
    // Conversion progress maps onto the first half of the item's progress: 0 gives 0, 40 gives 20
    // and 100 gives 50, which is the expected start 0, 20, 50.
    conversion->progress(0);
    conversion->progress(40);
    conversion->progress(100);
    EXPECT_TRUE(QDir(jobFolder.path()).isEmpty());
    conversion->finish(ConvertJob::Finished);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }, 20000));

    const QList<int> seen = reports->progress();
    const qsizetype fifty = seen.indexOf(50);
    ASSERT_GE(fifty, 0);
    EXPECT_EQ(seen.mid(0, 3), (QList<int>{0, 20, 50}));
    // Once 50 has been reached, the write phase never reports below it, and it ends at 100.
    for (int p : seen.mid(fifty))
        EXPECT_GE(p, 50);
    EXPECT_EQ(seen.last(), 100);
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusDone);
    EXPECT_EQ(QFileInfo(phone.local("/storage/emulated/0/Video/clip.mp4")).size(), 40000);
    EXPECT_TRUE(QDir(jobFolder.path()).isEmpty()) << "the converted copy stays behind";
}

TEST_F(FileItem, ConversionNumbersComeFromOneCounterAbove900000)
{
    // The counter is shared by all items, so two calls in a row give consecutive numbers.
    const quint32 a = TransferFileItem::nextConversionTaskID();
    const quint32 b = TransferFileItem::nextConversionTaskID();
    EXPECT_GE(a, 900001u);
    EXPECT_EQ(b, a + 1);
}

TEST_F(FileItem, ProgressIsThrottledOnTheMonotonicClock)
{
    // A step of 0 freezes the clock, so every report after the first falls inside the throttle
    // window except the end.
    clock.setStep(0);
    FakeDevice phone(DeviceTransferPlatform::Android);
    auto item = makeItem(phone, "t.mp3", 1000, false, "/storage/emulated/0/Music/t.mp3");
    runItem(item);
    // The first report passes, those within 240 ms do not; the end is never throttled.
    EXPECT_EQ(reports->progress(), (QList<int>{0, 100}));
}

TEST_F(FileItem, DeviceResultsDecideTheStatusAndTheEnd)
{
    struct Case
    {
        // Forces the device's write result; an empty inner optional forces a write with no result
        // object at all.
        std::optional<std::optional<int>> forced;
        quint32 status;
        int ends;
        const char *reason = nullptr;
        // Only a write the device took shows 100%.
        bool full = false;
    };
    // Result 1 ends as done; results 3 and 4 get their own statuses; 0, 2 and no result fail. Only
    // result 1 reaches 100%.
    const Case cases[] = {
        {std::optional<int>(1), TransferFileItem::StatusDone, 1, nullptr, true},
        {std::optional<int>(3), TransferFileItem::StatusDeviceResult3, 1},
        {std::optional<int>(4), TransferFileItem::StatusDeviceResult4, 1},
        {std::optional<int>(0), TransferFileItem::StatusFailed, 1},
        {std::optional<int>(2), TransferFileItem::StatusFailed, 1},
        // No result object is no proof of success.
        {std::optional<int>(), TransferFileItem::StatusFailed, 1},
        // 5: ignore this report; the status stays "writing".
        {std::optional<int>(5), TransferFileItem::StatusWriting, 0},
        // A write the device stopped answering was ended by the device layer.
        {std::optional<int>(AsyncTaskResult::Stalled), TransferFileItem::StatusFailed, 1, "The device stopped responding"},
    };
    int n = 0;
    for (const Case &c : cases) {
        FakeDevice phone(DeviceTransferPlatform::Android);
        auto script = phone.store->script();
        script.forcedResult = c.forced;
        phone.store->setScript(script);
        // A fresh delegate for each case keeps the ends and progress counts per item, and the case
        // index in the names keeps files from clashing.
        reports = std::make_shared<RecordingItemDelegate>();
        auto item = makeItem(phone, QStringLiteral("r%1.mp3").arg(n), 100, false,
                             QStringLiteral("/storage/emulated/0/Music/r%1.mp3").arg(n));
        ++n;
        runItem(item);
        EXPECT_EQ(item->itemStatus(), c.status) << n;
        EXPECT_EQ(reports->ends(), c.ends) << n;
        EXPECT_EQ(reports->progress().contains(100), c.full) << n;
        if (c.reason) {
            EXPECT_EQ(TransferDataItem::failureReasonText(item->errorText()), QString::fromLatin1(c.reason)) << n;
        }
    }
}

TEST_F(FileItem, ACarVolumeThatCannotTakeTheFileSaysWhyOnItsRow)
{
    // Three full chunks plus 100 bytes, so the write takes four chunks and the chunk hook sees
    // percent values partway through.
    constexpr qint64 Size = 3 * VolumeFileStore::ChunkBytes + 100;
    const struct
    {
        const char *name;
        int unmountAtPercent; // −1: stays mounted; −2: gone before the write begins
        qint64 bytesFree;     // −1: what the system says
        int nameLength;       // of the file name on the volume, before ".mp3"
        const char *reason;
    } cases[] = {
        {"unmounted lazily in the middle", 50, -1, 8, "The device was disconnected."},
        {"unmounted before the write", -2, -1, 8, "The device was disconnected."},
        {"full", -1, 1000, 8, "The device is full: this file needs 3.15 MB and 1.00 KB are free."},
        {"a name longer than the volume takes", -1, -1, 300, "The file name is too long for the device."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir volume;
        // The volume as the system would answer for it: another device number once it is gone.
        std::atomic<bool> mounted{true};
        VolumeFileStore::System system;
        // deviceOf reads mounted on every call, so flipping it from the chunk hook takes effect at
        // the store's next check.
        system.deviceOf = [&](const QString &) -> std::optional<quint64> { return mounted ? 7 : 8; };
        if (c.bytesFree >= 0)
            system.bytesFree = [&](const QString &) { return c.bytesFree; };
        auto store = std::make_shared<VolumeFileStore>(volume.path(), system);
        store->setChunkHook([&](int percent) {
            if (c.unmountAtPercent >= 0 && percent >= c.unmountAtPercent)
                mounted = false;
        });
        StoreMobileDevice::Setup setup;
        setup.info.displayName = QStringLiteral("CAR DISK");
        setup.info.serialNumber = QStringLiteral("/dev/fake-sdz1");
        setup.info.OSPlatform = DeviceTransferPlatform::Car;
        setup.store = store;
        setup.musicFolder = volume.path() + QStringLiteral("/Music");
        setup.videoFolder = volume.path() + QStringLiteral("/Video");
        auto car = std::make_shared<StoreMobileDevice>(setup);
        // Flipped only after the device is built, so setup succeeds but the write finds the volume
        // gone.
        if (c.unmountAtPercent == -2)
            mounted = false;

        const QString path = writeFile(sources.filePath(QStringLiteral("song.mp3")), Size);
        auto item = TransferFileItem::initWithAudioFilePath(path);
        item->setDestMobileDevice(car);
        // The file name is nameLength copies of 'n' plus .mp3; 300 characters is more than the
        // volume takes.
        item->setWriteDestFilePath(setup.musicFolder + QLatin1Char('/') + QString(c.nameLength, QLatin1Char('n'))
                                   + QStringLiteral(".mp3"));
        item->setFileSize(Size);
        reports = std::make_shared<RecordingItemDelegate>();
        item->addDelegate(reports);
        FileInfoItem info;
        info.setFilePath(path);
        // The row is a second delegate. Its failed status and finish text must carry the readable
        // reason; for the full volume that text gives the needed size and the free size.
        auto row = std::make_shared<TransferDataItem>(info);
        item->addDelegate(row);
        runItem(item);
        EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusFailed);
        EXPECT_EQ(reports->ends(), 1);
        EXPECT_FALSE(reports->progress().contains(100));
        EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskFailed);
        EXPECT_EQ(row->taskFinishStr(), QString::fromUtf8(c.reason));
        // No file, partial or hidden, may remain in the music folder after any of these failures.
        EXPECT_TRUE(QDir(setup.musicFolder).isEmpty(QDir::Files | QDir::Hidden));
    }
}

TEST_F(FileItem, ADeviceGoneOrOfflineFailsTheItemAndReportsItsEnd)
{
    // A removed device and an offline device are both caught before the write, and each gives its
    // own error text.
    for (const bool removed : {true, false}) {
        FakeDevice phone(DeviceTransferPlatform::Android);
        reports = std::make_shared<RecordingItemDelegate>();
        auto item = makeItem(phone, "g.mp3", 100, false, "/storage/emulated/0/Music/g.mp3");
        if (removed)
            phone.device->markRemoved();
        else
            phone.device->setConnectionStatus(DeviceConnectionStatus::Failed);
        runItem(item);
        EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusFailed);
        EXPECT_EQ(item->errorText(), removed ? "IsDeviceRemoved" : "IsDeviceOffline");
        EXPECT_EQ(reports->ends(), 1);
    }
}

TEST_F(FileItem, OfflineInTheMiddleOfTheWriteFailsIt)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    auto script = phone.store->script();
    // The store goes offline halfway through the write; the item must fail and still report one
    // end.
    script.offlineAtPercent = 50;
    phone.store->setScript(script);
    auto item = makeItem(phone, "m.mp4", 1000, true, "/storage/emulated/0/Video/m.mp4");
    runItem(item);
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusFailed);
    EXPECT_EQ(reports->ends(), 1);
}

TEST_F(FileItem, NoWriteTaskEndsAudioWith14AndVideoWith16AndBothReportTheirEnd)
{
    for (const bool video : {false, true}) {
        FakeDevice phone(DeviceTransferPlatform::Android);
        auto script = phone.store->script();
        script.refuseWrites = true;
        phone.store->setScript(script);
        reports = std::make_shared<RecordingItemDelegate>();
        auto item = makeItem(phone, video ? "v.mp4" : "a.mp3", 10, video,
                             video ? "/storage/emulated/0/Video/v.mp4" : "/storage/emulated/0/Music/a.mp3");
        runItem(item);
        // With writes refused, audio ends with StatusEmptyOrRefused and video with StatusFailed,
        // and each still reports one end.
        EXPECT_EQ(item->itemStatus(), video ? TransferFileItem::StatusFailed : TransferFileItem::StatusEmptyOrRefused);
        EXPECT_EQ(reports->ends(), 1);
    }
}

TEST_F(FileItem, OnIosTheLastReportIs99AndTheEndComesOnceFromTheJob)
{
    FakeDevice phone(DeviceTransferPlatform::iOS);
    // No destination path is given; on iOS the file lands under /Documents/Music.
    auto item = makeItem(phone, "i.mp3", 1000, false, QString());
    runItem(item);
    // The write completes, but the item stops reporting at 99% and sends no end itself. The end
    // comes from sendItemFinished, and the second call adds no end.
    item->waitWriteDone();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return reports->progress().value(reports->progress().size() - 1) == 99; }));
    EXPECT_FALSE(reports->progress().contains(100));
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusDone);
    EXPECT_EQ(reports->ends(), 0);
    item->sendItemFinished();
    item->sendItemFinished();
    EXPECT_EQ(reports->ends(), 1);
    EXPECT_TRUE(QFile::exists(phone.local("/Documents/Music/i.mp3")));
}

TEST_F(FileItem, StoppingDuringConversionEndsWith12)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    FakeConverter converter(false);
    auto item = makeItem(phone, "s.avi", 1000, true, "/storage/emulated/0/Video/s.mp4");
    item->setIsNeedConverter(true);
    item->setConversionFactory(converter.factory());
    std::atomic<bool> done{false};
    dispatch::global(dispatch::Priority::Default, [&] { item->startTransfer(); done = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !converter.made().isEmpty() && converter.made()[0]->started(); }));
    // Stopping while the conversion runs ends the conversion as stopped by user. The item ends as
    // a conversion failure, and no write is started.
    item->stopTransfer();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }, 5000));
    EXPECT_TRUE(item->isStop());
    EXPECT_EQ(converter.made()[0]->taskStatus(), ConvertJob::StoppedByUser);
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusConversionFailed);
    EXPECT_EQ(item->errorText(), "conversion failed");
    EXPECT_EQ(reports->ends(), 1);
    EXPECT_EQ(phone.device->writesStarted(), 0);
}

TEST_F(FileItem, AFailedConversionHasItsOwnReason)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    FakeConverter converter(false);
    auto item = makeItem(phone, "f.avi", 1000, true, "/storage/emulated/0/Video/f.mp4");
    item->setIsNeedConverter(true);
    item->setConversionFactory(converter.factory());
    std::atomic<bool> done{false};
    dispatch::global(dispatch::Priority::Default, [&] { item->startTransfer(); done = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !converter.made().isEmpty() && converter.made()[0]->started(); }));
    // A conversion that fails on its own gives the same status and text as a stop.
    converter.made()[0]->finish(ConvertJob::StoppedByFailure);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }, 5000));
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusConversionFailed);
    EXPECT_EQ(item->errorText(), "conversion failed");
    EXPECT_EQ(reports->ends(), 1);
}

TEST_F(FileItem, OtherFilesAreRefusedAtOnce)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    // A file of an unknown type is refused inside startTransfer on the calling thread, so the
    // status can be checked right after the call without a pool thread or a wait.
    auto item = TransferFileItem::initWithOtherFilePath(writeFile(sources.filePath("x.p3"), 10));
    item->setDestMobileDevice(phone.device);
    item->addDelegate(reports);
    item->startTransfer();
    EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusFailed);
    EXPECT_EQ(item->errorText(), "unsurport file");
    EXPECT_EQ(reports->ends(), 1);
}

} // namespace
