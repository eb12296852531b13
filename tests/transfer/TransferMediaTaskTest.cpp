// Jobs: storage planning, names on the device, conversions, iOS groups, every end reported,
// and the queue starting each job once, in order.

#include "TransferFixtures.h"
#include "VolumeDeviceHarness.h"

#include "devices/VolumeBackend.h"
#include "devices/VolumeFileStore.h"

#include "devices/DeviceTypes.h"
#include "devices/StoreMediaManager.h"
#include "support/TestEnvironment.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferFileItem.h"
#include "transfer/TransferMediaTask.h"
#include "transfer/TransferTaskManager.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Wraps a path in a FileInfoItem and builds a list row from it, the same kind of row that
// addWithTransferItem and addWithTransferItemArray take in the tests below.
std::shared_ptr<TransferDataItem> rowFor(const QString &path)
{
    FileInfoItem info;
    info.setFilePath(path);
    return std::make_shared<TransferDataItem>(info);
}

// Returns whether the job reported its end within 30 s. The callback is installed before start(),
// so an end reported at once is still seen; the caller asserts on the result rather than waiting
// on its own.
bool runJob(const std::shared_ptr<TransferMediaTask> &job)
{
    std::atomic<bool> done{false};
    job->setConverterCompleted([&](const std::shared_ptr<TransferMediaTask> &) { done = true; });
    job->start();
    return TestEnvironment::waitFor([&] { return done.load(); }, 30000);
}

// Each test gets its own temporary folder of sources. source() writes a file of the given size
// there (1000 bytes unless told) and returns its path, so file sizes in the planning checks are
// exact.
class Job : public ::testing::Test
{
protected:
    QString source(const QString &name, qint64 size = 1000) { return writeFile(sources.filePath(name), size); }
    QTemporaryDir sources;
};

// Planning by free space: the card is 64 MiB and the expectations leave it room for two 4 MiB
// files but not a third. a.mp3 and b.mp3 take 8 MiB on the card, and c.mp3 would need 12 MiB, so
// it goes to /storage/emulated/0 instead.
TEST_F(Job, AFullCardSendsTheRestToTheBuiltInStorage)
{
    FakeDevice phone(DeviceTransferPlatform::Android, "10");
    auto script = phone.store->script();
    script.storages.externalCard = StorageMedium{64LL << 20, (64LL << 20) - (10LL << 20), "/storage/1A2B-3C4D", true};
    phone.store->setScript(script);
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(phone.device);
    job->addWithFileArray({source("a.mp3", 4 << 20), source("b.mp3", 4 << 20), source("c.mp3", 4 << 20)});
    const auto items = job->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->writeDestFilePath(), "/storage/1A2B-3C4D/Music/a.mp3");
    EXPECT_EQ(items[1]->writeDestFilePath(), "/storage/1A2B-3C4D/Music/b.mp3");
    EXPECT_EQ(items[2]->writeDestFilePath(), "/storage/emulated/0/Music/c.mp3");
    // "10" is newer than "4.4.1": the card is written through the system's card access.
    EXPECT_EQ(items[0]->writeSDCardStyle(), 2u);
    // The item placed in built-in storage gets style 1, while the items on the card got style 2.
    EXPECT_EQ(items[2]->writeSDCardStyle(), 1u);
    EXPECT_TRUE(job->systemNewerThan441());
    // The total counts every item wherever it was placed: 3 × (4 << 20) = 12 << 20.
    EXPECT_EQ(job->totalFileSize(), 12LL << 20);
}

// Versions compare part by part as numbers: "10" is newer although "1" sorts before "4" as text.
// "4.4.1" itself is not newer, "4.4.2" wins on the third part, "4.2" loses on the second, and "5"
// wins on the first.
TEST_F(Job, SystemVersionsCompareAsNumbers)
{
    struct Case { const char *version; bool newer; };
    for (const Case &c : {Case{"10", true}, Case{"4.4.1", false}, Case{"4.4.2", true}, Case{"4.2", false}, Case{"5", true}}) {
        FakeDevice phone(DeviceTransferPlatform::Android, QString::fromLatin1(c.version));
        TransferMediaTask job;
        job.setDestDevice(phone.device);
        // No files are added here, so the storage and version state is read by calling this
        // directly before the flag is checked.
        job.reGetAllSdcardPathAndFreeSize();
        EXPECT_EQ(job.systemNewerThan441(), c.newer) << c.version;
    }
}

// Only a trailing "(digits)" after a non-empty base is split off. "(3)" has no base, and "clip()"
// and "clip(x)" have no digits, so all three stay whole. "a(1)(2)" loses only its last group.
TEST_F(Job, NumberedNames)
{
    struct Strip { const char *name, *base; int number; };
    for (const Strip &c : {Strip{"clip(3)", "clip", 3}, Strip{"clip(x)", "clip(x)", 0}, Strip{"(3)", "(3)", 0},
                           Strip{"clip()", "clip()", 0}, Strip{"a(1)(2)", "a(1)", 2}, Strip{"plain", "plain", 0}}) {
        const auto [base, number] = TransferMediaTask::stripNumberedSuffix(QString::fromLatin1(c.name));
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
    // For the plain destination name the number is raised by one: clip(3) becomes clip(4), a name
    // with no number gets (1), and a non-numeric "(x)" is kept with (1) added after it.
    EXPECT_EQ(TransferMediaTask::getUnUsedDestFile("/M/clip(3).mp4"), "/M/clip(4).mp4");
    EXPECT_EQ(TransferMediaTask::getUnUsedDestFile("/M/clip.mp4"), "/M/clip(1).mp4");
    EXPECT_EQ(TransferMediaTask::getUnUsedDestFile("/M/clip(x).mp4"), "/M/clip(x)(1).mp4");

    FakeDevice phone(DeviceTransferPlatform::Android);
    TransferMediaTask job;
    job.setDestDevice(phone.device);
    // The device variant strips the number and counts from (1) on the device, so "clip(3).mp3"
    // comes back as clip(1) while nothing is there. The size -1 and a null flag pointer are
    // accepted.
    EXPECT_EQ(job.getUnUsedFileName("/storage/emulated/0/Music/clip(3).mp3", -1, nullptr), "/storage/emulated/0/Music/clip(1).mp3");
    writeFile(phone.local("/storage/emulated/0/Music/clip(1).mp3"), 7);
    bool exists = true;
    // clip(1).mp3 now exists with 7 bytes, and clip.mp3 itself is free, yet the device variant
    // still numbers. Because the size is 5, not 7, it skips to clip(2) and reports no existing
    // copy.
    EXPECT_EQ(job.getUnUsedFileName("/storage/emulated/0/Music/clip.mp3", 5, &exists), "/storage/emulated/0/Music/clip(2).mp3");
    EXPECT_FALSE(exists);
    // With a matching size of 7, the existing clip(1) is returned as the same file and the flag is
    // set.
    EXPECT_EQ(job.getUnUsedFileName("/storage/emulated/0/Music/clip.mp3", 7, &exists), "/storage/emulated/0/Music/clip(1).mp3");
    EXPECT_TRUE(exists);

    writeFile(sources.filePath("l(2).txt"), 1);
    // The local variant starts from (1) once the name is taken, so a taken "l(2).txt" gives
    // "l(1).txt". A free name such as "free.txt" is returned unchanged.
    EXPECT_EQ(TransferMediaTask::getUnUsedLocalFileName(sources.filePath("l(2).txt")), sources.filePath("l(1).txt"));
    EXPECT_EQ(TransferMediaTask::getUnUsedLocalFileName(sources.filePath("free.txt")), sources.filePath("free.txt"));
}

// Extensions match whole list entries, with case ignored ("MKV" counts). "p3", "m" and "4" are
// parts of listed extensions but give 0. So do a missing extension and a trailing dot.
TEST_F(Job, KindsAreWholeListEntries)
{
    struct Case { const char *path; int kind; };
    for (const Case &c : {Case{"a.mp4", 1}, Case{"a.MKV", 1}, Case{"a.mp3", 2}, Case{"a.png", 3}, Case{"a.pdd", 3},
                          Case{"x.p3", 0}, Case{"x.m", 0}, Case{"noextension", 0}, Case{"x.", 0}, Case{"x.4", 0}}) {
        EXPECT_EQ(TransferMediaTask::filePathMediaType(QString::fromLatin1(c.path)), c.kind) << c.path;
    }
}

// a.mp4 already exists in the phone's Video folder, so both the converted a.avi and the source
// a.mp4 need new names. Planning still shows a.mp4 for the first item; the numbers are fixed only
// while the job runs.
TEST_F(Job, AnAviForAnAndroidPhoneIsConvertedIntoVideoAndNamesThatExistGetNumbers)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    writeFile(phone.local("/storage/emulated/0/Video/a.mp4"), 10);
    FakeConverter converter(true);
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(phone.device);
    auto rows = QList<std::shared_ptr<TransferDataItem>>{rowFor(source("a.avi")), rowFor(source("b.mp4")), rowFor(source("a.mp4"))};
    job->addWithTransferItemArray(rows);
    const auto items = job->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->writeDestFilePath(), "/storage/emulated/0/Video/a.mp4");
    EXPECT_TRUE(items[0]->isNeedConverter());
    EXPECT_FALSE(items[1]->isNeedConverter());
    // The row is linked back to the item planned for it, which is how row statuses follow the
    // items.
    EXPECT_EQ(rows[0]->transferItem(), items[0]);
    // Each item gets the fake converter's factory before start(), so no real conversion tool runs
    // and the conversions it makes can be counted.
    for (const auto &item : items)
        item->setConversionFactory(converter.factory());
    ASSERT_TRUE(runJob(job));
    // Names are taken in write order: the converted a.avi takes a(1), then the source a.mp4 takes
    // a(2). b.mp4 keeps its own name.
    EXPECT_EQ(items[0]->writeDestFilePath(), "/storage/emulated/0/Video/a(1).mp4");
    EXPECT_EQ(items[2]->writeDestFilePath(), "/storage/emulated/0/Video/a(2).mp4");
    for (const auto &item : items)
        EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusDone);
    for (const auto &row : rows)
        EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskFinished);
    // Only the .avi needed converting, so exactly one conversion was made.
    EXPECT_EQ(converter.made().size(), 1);
    // The job's private folder is gone with the job's end.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(converter.made()[0]->request().targetPath).path()));
    EXPECT_EQ(job->state(), TransferMediaTask::StateFinished);
}

// The loop runs once on a device that supports transactions and once on one that does not.
// Thirteen files give committed counts of 6 and 12, then 13 for the last group of one.
TEST_F(Job, IosWritesAreCommittedInGroupsOfSixAndEveryItemEnds)
{
    for (const bool transactions : {true, false}) {
        FakeDevice phone(DeviceTransferPlatform::iOS, "17.2", transactions);
        auto job = std::make_shared<TransferMediaTask>();
        job->setDestDevice(phone.device);
        QList<std::shared_ptr<TransferDataItem>> rows;
        for (int i = 0; i < 13; ++i)
            rows << rowFor(source(QStringLiteral("t%1.mp3").arg(i)));
        job->addWithTransferItemArray(rows);
        ASSERT_TRUE(runJob(job));
        // The cast holds only because the fake device's music manager is a StoreMediaManager.
        auto *music = static_cast<StoreMediaManager *>(phone.device->musicManager());
        if (transactions) {
            EXPECT_EQ(music->commitLog(), (QList<int>{6, 12, 13}));
        } else {
            // Without transactions nothing is committed, but every row must still end, which the
            // loop below checks.
            EXPECT_TRUE(music->commitLog().isEmpty());
        }
        for (const auto &row : rows) {
            EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskFinished) << transactions;
            // An iOS row ends at 99 percent, not 100, in both modes.
            EXPECT_EQ(row->percent(), 99);
        }
        EXPECT_TRUE(QFile::exists(phone.local("/Documents/Music/t12.mp3")));
    }
}

// The card's root path is cleared. A phone falls back to built-in storage at planning time. A car
// device gets no destination, and the job must still run to its end with the row failed.
TEST_F(Job, UnknownRootsFallBackOnPhonesAndAreRefusedOnCarDevices)
{
    for (const quint32 platform : {DeviceTransferPlatform::Android, DeviceTransferPlatform::Car}) {
        FakeDevice device(platform);
        auto script = device.store->script();
        script.storages.card->StoreMediumrootPath.clear();
        device.store->setScript(script);
        auto job = std::make_shared<TransferMediaTask>();
        job->setDestDevice(device.device);
        auto row = rowFor(source("u.mp3"));
        job->addWithTransferItem(row);
        const auto item = job->items().value(0);
        ASSERT_TRUE(item);
        if (platform == DeviceTransferPlatform::Android) {
            EXPECT_EQ(item->writeDestFilePath(), "/storage/emulated/0/Music/u.mp3");
            // The Android case ends once planning is checked; its job is never run.
            continue;
        }
        EXPECT_TRUE(item->writeDestFilePath().isEmpty());
        ASSERT_TRUE(runJob(job));
        EXPECT_EQ(item->itemStatus(), TransferFileItem::StatusFailed);
        EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskFailed);
        // Nothing was written to the car, because an item with no destination is failed before any
        // write starts.
        EXPECT_EQ(device.device->writesStarted(), 0);
    }
}

TEST_F(Job, ACarDeviceTakesFilesUnderItsRoot)
{
    FakeDevice car(DeviceTransferPlatform::Car);
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(car.device);
    auto rows = QList<std::shared_ptr<TransferDataItem>>{rowFor(source("c.mp3")), rowFor(source("d.wav"))};
    job->addWithTransferItemArray(rows);
    ASSERT_TRUE(runJob(job));
    EXPECT_TRUE(QFile::exists(car.local("/storage/emulated/0/Music/c.mp3")));
    EXPECT_EQ(rows[1]->taskStatus(), DownloadedItem::TaskFinished);
}

// The store reports the device gone halfway through the first write. Every row fails, including
// the third, which was never begun, and that row names the removal as its error.
TEST_F(Job, ARemovedDeviceEndsEveryRow)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    auto script = phone.store->script();
    script.removeAtPercent = 50;
    phone.store->setScript(script);
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(phone.device);
    QList<std::shared_ptr<TransferDataItem>> rows{rowFor(source("r1.mp3")), rowFor(source("r2.mp3")), rowFor(source("r3.mp3"))};
    job->addWithTransferItemArray(rows);
    ASSERT_TRUE(runJob(job));
    for (const auto &row : rows)
        EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskFailed);
    EXPECT_EQ(job->items()[2]->errorText(), "IsDeviceRemoved");
}

// Three one-file jobs are queued while the first is held mid-write. The queue must start each one
// once, in the order added.
TEST_F(Job, JobsAddedWhileOneRunsStartOnceEachInOrder)
{
    FakeDevice phone(DeviceTransferPlatform::Android);
    QSemaphore gate;
    QStringList order;
    QMutex orderLock;
    auto script = phone.store->script();
    // The hook runs on the writer's thread, so the order list is guarded. Only percent 0 (a
    // write's start) is recorded, and first.mp3's write then blocks on the semaphore until the
    // test releases it.
    script.onProgress = [&](const QString &path, int percent) {
        if (percent != 0)
            return;
        {
            QMutexLocker lock(&orderLock);
            order << QFileInfo(path).fileName();
        }
        if (path.endsWith("first.mp3"))
            gate.acquire();
    };
    phone.store->setScript(script);
    auto queue = std::make_shared<TransferTaskManager>();
    QList<std::shared_ptr<TransferMediaTask>> jobs;
    for (const char *name : {"first.mp3", "second.mp3", "third.mp3"}) {
        auto job = std::make_shared<TransferMediaTask>();
        job->setDestDevice(phone.device);
        job->addWithFile(source(QString::fromLatin1(name)));
        queue->addItem(job);
        queue->startTask(job);
        jobs << job;
        if (jobs.size() == 1) {
            // The test waits until the first write has begun, so that the second and third jobs
            // are added while a job is running.
            ASSERT_TRUE(TestEnvironment::waitFor([&] { QMutexLocker l(&orderLock); return !order.isEmpty(); }));
        }
    }
    EXPECT_TRUE(jobs[0]->hasStarted());
    EXPECT_FALSE(jobs[1]->hasStarted());
    EXPECT_FALSE(jobs[2]->hasStarted());
    // start() on a running job returns false and does not begin a second write.
    EXPECT_FALSE(jobs[0]->start());  // already running: never twice
    gate.release();
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return std::all_of(jobs.begin(), jobs.end(), [](const auto &j) { return j->state() == TransferMediaTask::StateFinished; });
    }, 20000));
    // The order of first writes matches the order added, and the writes counted below show each
    // job wrote once.
    EXPECT_EQ(order, (QStringList{"first.mp3", "second.mp3", "third.mp3"}));
    EXPECT_EQ(phone.device->writesStarted(), 3);
    // Finished jobs stay in the queue's list.
    EXPECT_EQ(queue->jobs().size(), 3);
}

} // namespace

namespace {

// The chunk hook fires as each chunk is written. big.mp3 is four chunks, so 50 percent is reached
// after the second. The mutable `done` flag makes the volume unmount, and the device be marked
// removed, only once.
TEST_F(Job, AVolumeUnmountedMidCopyEndsTheRowAsFailed)
{
    VolumeDeviceHarness volume;
    auto car = VolumeBackend::makeDevice({volume.mountPoint(), "CAR DISK", "/dev/fake-sdz1"});
    auto store = std::dynamic_pointer_cast<VolumeFileStore>(car->storePointer());
    store->setChunkHook([&, done = false](int percent) mutable {
        if (percent >= 50 && !done) {
            done = true;
            volume.unmount();
            car->markRemoved();
        }
    });
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(car);
    QList<std::shared_ptr<TransferDataItem>> rows{rowFor(source("big.mp3", 4 * VolumeFileStore::ChunkBytes)), rowFor(source("next.mp3"))};
    job->addWithTransferItemArray(rows);
    // The destination is planned under the volume's mount point, in its Music folder.
    EXPECT_EQ(job->items()[0]->writeDestFilePath(), volume.mountPoint() + "/Music/big.mp3");
    ASSERT_TRUE(runJob(job));
    EXPECT_EQ(job->items()[0]->itemStatus(), TransferFileItem::StatusFailed);
    EXPECT_EQ(rows[0]->taskStatus(), DownloadedItem::TaskFailed);
    EXPECT_EQ(rows[1]->taskStatus(), DownloadedItem::TaskFailed);
    EXPECT_EQ(job->items()[1]->errorText(), "IsDeviceRemoved");
    // The half-written file is not left on the volume.
    EXPECT_FALSE(QFile::exists(volume.mountPoint() + "/Music/big.mp3"));
}

// A quit as a car's disk is half written: the call returns once the copy has stopped, nothing
// stands under the file's name or a hidden one, the next file is never begun, no row is done,
// and no job starts until the quit is over.
TEST_F(Job, AQuitMidCopyStopsTheJobAndLeavesNothingOnTheDisk)
{
    VolumeDeviceHarness volume;
    auto car = VolumeBackend::makeDevice({volume.mountPoint(), "CAR DISK", "/dev/fake-sdz1"});
    auto store = std::dynamic_pointer_cast<VolumeFileStore>(car->storePointer());
    // The quit thread is created from inside the hook at the first chunk at or past 50 percent.
    // The joinable() check keeps it to one thread, and big.mp3's 16 chunks leave about eight still
    // to write when the quit arrives.
    std::thread quit;
    std::atomic<bool> stopped{false};
    // The quit comes from another thread (the main one); the copy goes on meanwhile.
    store->setChunkHook([&](int percent) {
        if (percent >= 50 && !quit.joinable())
            quit = std::thread([&] { stopped = TransferMediaTask::stopAllForQuit(30000); });
    });
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(car);
    QList<std::shared_ptr<TransferDataItem>> rows{rowFor(source("big.mp3", 16 * VolumeFileStore::ChunkBytes)), rowFor(source("next.mp3"))};
    job->addWithTransferItemArray(rows);
    // runJob returns when the job reports its end. The quit thread is joined only afterwards, and
    // stopAllForQuit's result must be true, meaning the stop finished within its 30 s.
    ASSERT_TRUE(runJob(job));
    ASSERT_TRUE(quit.joinable());
    quit.join();
    EXPECT_TRUE(stopped);
    // The listing includes hidden files, so neither the final name nor any temporary name may
    // remain.
    EXPECT_EQ(QDir(volume.mountPoint() + "/Music").entryList(QDir::Files | QDir::Hidden), QStringList());
    for (const auto &row : rows)
        EXPECT_NE(row->taskStatus(), DownloadedItem::TaskFinished);
    auto later = std::make_shared<TransferMediaTask>();
    later->setDestDevice(car);
    later->addWithTransferItemArray({rowFor(source("later.mp3"))});
    // The quit state outlives the joined thread: a new job's start() is refused.
    // endQuitForTesting() then clears that state, so jobs in later tests can start.
    EXPECT_FALSE(later->start()) << "a job started during the quit";
    TransferMediaTask::endQuitForTesting();
}

} // namespace
