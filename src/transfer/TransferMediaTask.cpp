/*
 * Turns rows or local paths into one job of TransferFileItems bound for a single device, then runs
 * that job on a background thread. The add calls pick each file's destination on the device from
 * its media type, the device's platform and the free space read from the device. start() registers
 * the job in a process-wide running list and queues run(), which starts each item in turn; on iOS,
 * items are grouped into media-manager transactions. stopAllForQuit() blocks new jobs, abandons
 * the running items and waits for them. setDestDevice must come before the add calls, because
 * platform, storage paths and free sizes all come from that device.
 */
#include "transfer/TransferMediaTask.h"

#include "devices/DeviceInfo.h"
#include "devices/DeviceStorageInfos.h"
#include "devices/DeviceTypes.h"
#include "devices/IAsyncTask.h"
#include "devices/IFileManager.h"
#include "devices/IMediaManager.h"
#include "devices/IMobileDevice.h"
#include "devices/Version.h"
#include "platform/AbandonedWork.h"
#include "platform/Dispatch.h"
#include "platform/log/ScribletLogger.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferFileItem.h"
#include "transfer/TransferFun.h"

#include <QDir>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QWaitCondition>

namespace {

// Process-wide locks the device layer's callers share.
QMutex g_syncItemFileInfo;      // "SyncItemFileInfo"
// Held by loadDestDeviceInfo, so only one job at a time loads a device's parts; g_syncItemFileInfo
// does the same for device file lookups.
QMutex g_loadingMobileDexmoor;  // "LoadingMobileDexmoor"

// The jobs started and not yet ended, for the quit; none starts once the quit began.
QMutex g_runningLock;
// Each run() signals this after it leaves g_running; stopAllForQuit waits on it.
QWaitCondition g_runningEnded;
// Holds a strong reference to each job from start() until the end of run(), so the job outlives
// the queue's reference to it.
QList<std::shared_ptr<TransferMediaTask>> g_running;
// Set by stopAllForQuit and cleared only by endQuitForTesting; while it is set, start() refuses
// every job.
bool g_quitting = false;

// Space kept free on the card. Example: 1,000,000 bytes free and 990,000 bytes of files so far
// give 990,000 + 10,240 > 1,000,000, so the file goes to built-in storage.
constexpr qint64 CardReserveBytes = 10240;
// getSdCardUpdatePath ignores an external card whose total is below this.
constexpr qint64 SmallestCardBytes = 1025;
// A built-in card whose total is below this reports the free space of the memory part instead.
constexpr qint64 TinyCardBytes = 100;

// Example: ("/Music", "song", 2, "mp3") gives "/Music/song(2).mp3". An empty ext adds no dot, and
// a folder ending in '/' does not get a second one.
QString numbered(const QString &folder, const QString &base, int n, const QString &ext)
{
    QString name = QStringLiteral("%1(%2)").arg(base).arg(n);
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

TransferMediaTask::TransferMediaTask() = default;
TransferMediaTask::~TransferMediaTask() = default;

void TransferMediaTask::setDestDevice(const std::shared_ptr<IMobileDevice> &device)
{
    QMutexLocker lock(&m_lock);
    m_destDevice = device;
}

std::shared_ptr<IMobileDevice> TransferMediaTask::destDevice() const
{
    QMutexLocker lock(&m_lock);
    return m_destDevice;
}

// Gives 0 when no device is set.
quint32 TransferMediaTask::platform() const
{
    const auto device = destDevice();
    return device ? device->deviceInfo()->OSPlatform() : 0;
}

QList<std::shared_ptr<TransferFileItem>> TransferMediaTask::items() const
{
    QMutexLocker lock(&m_lock);
    return m_items;
}

// The iTunes platform skips the storage refresh. A null row adds an item for an empty path, which
// becomes an "other" item with no row attached.
void TransferMediaTask::addWithTransferItemArray(const QList<std::shared_ptr<TransferDataItem>> &rows)
{
    if (destDevice() && platform() != DeviceTransferPlatform::iTunes)
        reGetAllSdcardPathAndFreeSize();
    for (const auto &row : rows)
        addTransferItem({}, row, row ? row->transferFilePath() : QString());
    m_state = StateItemsAdded;
}

void TransferMediaTask::addWithTransferItem(const std::shared_ptr<TransferDataItem> &row)
{
    addWithTransferItemArray({row});
}

void TransferMediaTask::addWithFileArray(const QStringList &paths)
{
    if (destDevice() && platform() != DeviceTransferPlatform::iTunes)
        reGetAllSdcardPathAndFreeSize();
    for (const QString &path : paths)
        addTransferItem({}, nullptr, path);
    m_state = StateItemsAdded;
}

void TransferMediaTask::addWithFile(const QString &path)
{
    addWithFileArray({path});
}

// Gives 1 for video, 2 for audio, 3 for image and 0 otherwise. The lists are checked in that
// order, so an extension found in both the video and audio lists counts as video.
int TransferMediaTask::filePathMediaType(const QString &path)
{
    const QString ext = QFileInfo(path).suffix();
    if (ext.isEmpty())
        return 0;
    if (TransferFun::listHasExtension(TransferFun::DefaultImportVideoExt(), ext))
        return 1;
    if (TransferFun::listHasExtension(TransferFun::DefaultImportAudioExt(), ext))
        return 2;
    if (TransferFun::listHasExtension(TransferFun::DefaultImportImageExt(), ext))
        return 3;
    return 0;
}

// The first argument is unused. Images (3) take the same route as unknown types.
void TransferMediaTask::addTransferItem(const QVariant &, const std::shared_ptr<TransferDataItem> &row, const QString &path)
{
    switch (filePathMediaType(path)) {
    case 2: addLocalToDevicesFile(path, row, true); break;
    case 1: addLocalToDevicesFile(path, row, false); break;
    default: addLocalToDevicesOtherFile(path, row); break;
    }
}

// Links item and row both ways before publishing the item. The append is done under m_lock because
// run() reads m_items from the job's thread.
void TransferMediaTask::appendItem(const std::shared_ptr<TransferFileItem> &item, const std::shared_ptr<TransferDataItem> &row)
{
    if (row) {
        item->addDelegate(row);
        row->setTransferItem(item);
    }
    QMutexLocker lock(&m_lock);
    m_items.append(item);
}

// On iOS and Any, the destination stays the source path and the card is not considered. On other
// platforms, a file the device cannot play keeps its base name with an .mp3 or .mp4 extension and
// is marked for conversion.
void TransferMediaTask::addLocalToDevicesFile(const QString &path, const std::shared_ptr<TransferDataItem> &row, bool audio)
{
    const quint32 target = platform();
    const QFileInfo info(path);
    const bool supported = audio ? TransferFun::isAudioSupportByDevice(target, info.suffix())
                                 : TransferFun::isVideoSupportByDevice(target, info.suffix());
    // A missing path or a folder counts as 0 bytes, but still adds to the running sum.
    const qint64 size = info.isFile() ? info.size() : 0;
    bool useCard = true;
    QString dest = path;
    if (target != DeviceTransferPlatform::iOS && target != DeviceTransferPlatform::Any) {
        const QString folder = audio ? QStringLiteral("/Music") : QStringLiteral("/Video");
        m_totalFileSize += size;
        // Once the running sum passes the card's free space, this and every later file of the
        // job go to the built-in storage.
        if (m_cardFreeSize < m_totalFileSize + CardReserveBytes)
            useCard = false;
        const QString destFolder = sdCardUpdatePath(folder, useCard);
        const QString name = supported ? info.fileName()
                                       : info.completeBaseName() + (audio ? QStringLiteral(".mp3") : QStringLiteral(".mp4"));
        // Example: root "/storage/emulated/0", video "clip.mkv" not supported gives
        // "/storage/emulated/0/Video/clip.mp4". An empty folder (a Car device with no root) leaves
        // the destination empty.
        dest = destFolder.isEmpty() ? QString() : destFolder + QLatin1Char('/') + name;
    }
    auto item = audio ? TransferFileItem::initWithAudioFilePath(path) : TransferFileItem::initWithVideoFilePath(path);
    // Style 2 only when the file goes to the card and the device's version is newer than 4.4.1, as
    // read by the last storage refresh; otherwise style 1.
    item->setWriteSDCardStyle(useCard && m_systemNewerThan441 ? 2 : 1);
    item->setDestMobileDevice(destDevice());
    item->setIsFileExist(false);
    item->setWriteDestFilePath(dest);
    item->setFileSize(size);
    item->setIsNeedConverter(!supported);
    // Every converting item of the job shares one temporary folder.
    if (!supported)
        item->setTempFolder(taskTempFilePath());
    appendItem(item, row);
}

// No destination path is set here.
void TransferMediaTask::addLocalToDevicesOtherFile(const QString &path, const std::shared_ptr<TransferDataItem> &row)
{
    auto item = TransferFileItem::initWithOtherFilePath(path);
    item->setDestMobileDevice(destDevice());
    appendItem(item, row);
}

// run() copies the block under the lock and calls it outside the lock, on the job's thread.
void TransferMediaTask::setConverterCompleted(Completion block)
{
    QMutexLocker lock(&m_lock);
    m_completion = std::move(block);
}

// A job refused during the quit stays marked as started, so it can never run afterwards.
bool TransferMediaTask::start()
{
    // The queue may ask twice before the job's thread runs; a job runs once.
    if (m_started.exchange(true))
        return false;
    // The lambda also holds a strong reference, so the job lives until run() returns.
    auto self = shared_from_this();
    {
        QMutexLocker lock(&g_runningLock);
        if (g_quitting)
            return false;
        g_running.append(self);
    }
    m_state = StateRunning;
    dispatch::global(dispatch::Priority::Default, [self] { self->run(); });
    return true;
}

void TransferMediaTask::run()
{
    m_state = StateRunning;
    const bool iOS = platform() == DeviceTransferPlatform::iOS;
    // Transactions and grouped finish reports are used only for iOS.
    const bool grouped = iOS;
    if (iOS)
        taskBeginTransaction();
    QList<std::shared_ptr<TransferFileItem>> pending;
    int started = 0;
    // Bounds are checked under the lock on each pass, so an item appended while the loop runs is
    // still reached.
    for (int i = 0;; ++i) {
        std::shared_ptr<TransferFileItem> item;
        {
            QMutexLocker lock(&m_lock);
            if (i >= m_items.size())
                break;
            item = m_items.at(i);
        }
        // A stopped item (the quit stops them all) asks the device nothing.
        if (item->isStop())
            continue;
        const quint32 target = item->platform();
        // Example: "/Music/song.mp3" exists with 4 MB, so the item is sent to the first free
        // "/Music/song(1).mp3", "(2)" and so on. An existing file of length 0 keeps its name.
        if (target == DeviceTransferPlatform::Android || target == DeviceTransferPlatform::Car) {
            const QString dest = item->writeDestFilePath();
            const auto existing = dest.isEmpty() ? std::nullopt : fileInfoForfileManager(dest);
            if (existing && *existing > 0)
                item->setWriteDestFilePath(getUnUsedFileName(dest, -1, nullptr));
        }
        // Checked again because the rename asks the device, and the quit may stop the item
        // meanwhile.
        if (item->isStop())
            continue;
        item->startTransfer();
        if (grouped) {
            pending.append(item);
            // Every CommitGroup started items, the open transaction is committed and a new one
            // begun; only then are those items awaited and reported finished.
            if (++started % CommitGroup == 0) {
                taskCommitTransaction();
                taskBeginTransaction();
                flushPending(pending);
            }
        }
    }
    // Commits the remainder. If transactions were not supported, the commit returns early.
    if (grouped) {
        taskCommitTransaction();
        // Without transactions too: every item started reports its end.
        flushPending(pending);
    }
    {
        QMutexLocker lock(&m_lock);
        // Removes the job's temporary folder once every item has started.
        m_tempFolder.reset();
    }
    // The state reads Finished before the completion block runs. The job leaves g_running only
    // after that block returns.
    m_state = StateFinished;
    Completion completion;
    {
        QMutexLocker lock(&m_lock);
        completion = m_completion;
    }
    if (completion)
        completion(shared_from_this());
    QMutexLocker lock(&g_runningLock);
    g_running.removeOne(shared_from_this());
    g_runningEnded.wakeAll();
}

void TransferMediaTask::endQuitForTesting()
{
    QMutexLocker lock(&g_runningLock);
    g_quitting = false;
}

// Sets the quit flag, takes a snapshot of the running jobs and their items, and abandons every
// item. It then waits for g_running to empty and finally for each item's write, all within one
// deadline. Example: timeoutMs 5000 and the jobs end at 3000 ms leave about 2000 ms for the
// writes. Gives true only if everything ended in time.
bool TransferMediaTask::stopAllForQuit(int timeoutMs)
{
    QList<std::shared_ptr<TransferMediaTask>> running;
    {
        QMutexLocker lock(&g_runningLock);
        g_quitting = true;
        running = g_running;
    }
    QList<std::shared_ptr<TransferFileItem>> items;
    for (const auto &job : std::as_const(running))
        items += job->items();
    for (const auto &item : std::as_const(items))
        item->abandon();
    const QDeadlineTimer deadline(timeoutMs);
    bool ended = true;
    {
        QMutexLocker lock(&g_runningLock);
        // Stops at the first wait that times out.
        while (!g_running.isEmpty() && ended)
            ended = g_runningEnded.wait(&g_runningLock, deadline);
    }
    // iOS writes run on behind their job, which does not wait for them.
    for (const auto &item : std::as_const(items))
        ended = item->waitWriteDone(int(deadline.remainingTime())) && ended;
    if (!running.isEmpty())
        ScribletLogInfo(QStringLiteral("transfers stopped for the quit: %1 job(s)%2")
                            .arg(running.size())
                            .arg(ended ? QString() : QStringLiteral("; one still ran at the limit")));
    return ended;
}

// Waits for each write in list order, then reports that item finished, then empties the list.
void TransferMediaTask::flushPending(QList<std::shared_ptr<TransferFileItem>> &pending)
{
    for (const auto &item : pending) {
        item->waitWriteDone();
        item->sendItemFinished();
    }
    pending.clear();
}

// A media manager counts as supporting transactions whatever its flags; the music manager counts
// only with the transactions flag. The decision is stored so the commit follows it.
void TransferMediaTask::taskBeginTransaction()
{
    const auto device = destDevice();
    if (!device || device->deviceInfo()->OSPlatform() != DeviceTransferPlatform::iOS)
        return;
    IMediaManager *music = device->musicManager();
    bool support = music && (music->supportSyncMethods() & DeviceSyncMethodTransactions);
    IMediaManager *manager = nullptr;
    if (device->mediaManager()) {
        manager = device->mediaManager();
        support = true;
    } else if (support) {
        manager = music;
    }
    {
        QMutexLocker lock(&m_lock);
        m_transactionSupport = support;
    }
    if (support && manager)
        manager->beginTransaction();
}

void TransferMediaTask::taskCommitTransaction()
{
    const auto device = destDevice();
    if (!device || device->deviceInfo()->OSPlatform() != DeviceTransferPlatform::iOS)
        return;
    {
        QMutexLocker lock(&m_lock);
        if (!m_transactionSupport)
            return;
    }
    // Uses the same media-then-music order as the begin, and blocks until the commit task ends.
    IMediaManager *manager = device->mediaManager() ? device->mediaManager() : device->musicManager();
    if (!manager)
        return;
    if (auto task = manager->commit({}, 0))
        task->waitDone();
}

// Blocks on a storage load if the storage is not loaded yet. Free sizes are read before m_lock is
// taken because they call destDevice(), which takes the same non-recursive mutex. The version must
// be strictly newer than 4.4.1.
void TransferMediaTask::reGetAllSdcardPathAndFreeSize()
{
    const auto device = destDevice();
    if (!device)
        return;
    DeviceStorageInfos *storage = device->deviceStorageInfos();
    if (storage->syncState() != DeviceSyncState::Loaded) {
        if (auto task = storage->load(0))
            task->waitDone();
    }
    const auto card = storage->card();
    const auto external = storage->externalCard();
    const qint64 systemFree = freeSizeInCard();
    const qint64 cardFree = freeSizeInExternalCard();
    const bool newer = Version::createFromString(device->deviceInfo()->OSVersion())
                           .compare(Version::createFromString(QStringLiteral("4.4.1"))) > 0;
    QMutexLocker lock(&m_lock);
    m_systemPath = card ? card->StoreMediumrootPath : QString();
    m_cardPath = external ? external->StoreMediumrootPath : QString();
    m_systemFreeSize = systemFree;
    m_cardFreeSize = cardFree;
    m_systemNewerThan441 = newer;
}

// Example: a card with total 50 (< 100) gives the memory part's free bytes. No device or no card
// gives 0.
qint64 TransferMediaTask::freeSizeInCard() const
{
    const auto device = destDevice();
    if (!device)
        return 0;
    const auto card = device->deviceStorageInfos()->card();
    if (!card)
        return 0;
    if (card->total < TinyCardBytes) {
        const auto memory = device->deviceStorageInfos()->memory();
        return memory ? memory->freeBytes() : 0;
    }
    return card->freeBytes();
}

qint64 TransferMediaTask::freeSizeInExternalCard() const
{
    const auto device = destDevice();
    if (!device)
        return 0;
    const auto external = device->deviceStorageInfos()->externalCard();
    return external ? external->freeBytes() : 0;
}

// Example: root "/mnt/ext/" and folder "Music" give "/mnt/ext/Music". An empty folder gives the
// root followed by "/".
QString TransferMediaTask::sdCardUpdatePath(const QString &folder, bool extSdcard) const
{
    QString root;
    {
        QMutexLocker lock(&m_lock);
        root = extSdcard ? m_cardPath : m_systemPath;
    }
    if (root.isEmpty()) {
        // A phone's usual root is a path on this machine when the device is a mounted volume.
        if (platform() == DeviceTransferPlatform::Car)
            return QString();
        root = QStringLiteral("/storage/emulated/0");
    }
    QString tail = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + tail;
}

// A cached card path is returned at once, without setting the device's write style. Otherwise an
// external card of at least 1025 bytes is picked with style 1 (version not newer, card writable)
// or style 2 (device reports it writable); failing both, the built-in card with style 1. The
// chosen root is cached, even when it is empty.
QString TransferMediaTask::getSdCardUpdatePath()
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_cardPath.isEmpty())
            return m_cardPath;
    }
    const auto device = destDevice();
    if (!device)
        return QString();
    DeviceStorageInfos *storage = device->deviceStorageInfos();
    const auto external = storage->externalCard();
    std::optional<StorageMedium> picked;
    quint32 style = 1;
    if (external && external->total >= SmallestCardBytes) {
        if (!m_systemNewerThan441 && external->canWrite) {
            picked = external;
            style = 1;
        } else if (device->IsExtSDCardCanWrite()) {
            picked = external;
            style = 2;
        }
    }
    if (!picked) {
        picked = storage->card();
        style = 1;
    }
    device->setWriteSDCardStyle(style);
    if (!picked || !picked->canWrite)
        ScribletLogError(QStringLiteral("sdCard***************************************can't write file**********************************"));
    const QString root = picked ? picked->StoreMediumrootPath : QString();
    if (root.isEmpty())
        ScribletLogInfo(QStringLiteral("sdCard StoreMediumrootPath = nil"));
    QMutexLocker lock(&m_lock);
    m_cardPath = root;
    return root;
}

// Kinds 5 to 8 map to fixed folders; any other kind picks Music or Video from isAudio.
QString TransferMediaTask::userSelectedPath(int kind, bool isAudio)
{
    switch (kind) {
    case 7: return QStringLiteral("/TVShows");
    case 6: return QStringLiteral("/iTunesU");
    case 5: return QStringLiteral("/Podcasts");
    case 8: return QStringLiteral("/Audio Book");
    default: return isAudio ? QStringLiteral("/Music") : QStringLiteral("/Video");
    }
}

// Each part is loaded, and the call waits for it, unless its state already equals the state given
// with it.
void TransferMediaTask::loadDestDeviceInfo()
{
    const auto device = destDevice();
    if (!device)
        return;
    QMutexLocker lock(&g_loadingMobileDexmoor);
    const auto loadUnless = [](ILoadable *part, int loadedState) {
        if (part && part->syncState() != loadedState) {
            if (auto task = part->load(0))
                task->waitDone();
        }
    };
    if (IMediaManager *music = device->musicManager()) {
        loadUnless(music, DeviceSyncState::Loaded);
        loadUnless(music->playlists(), DeviceSyncState::Loaded);
    }
    loadUnless(device->videoManager(), DeviceSyncState::Loaded);
    loadUnless(device->deviceStorageInfos(), DeviceSyncState::Loading);
}

// Gives nullopt when there is no device, no file manager or no such file; otherwise the file's
// length.
std::optional<qint64> TransferMediaTask::fileInfoForfileManager(const QString &path) const
{
    const auto device = destDevice();
    if (!device || !device->fileManager())
        return std::nullopt;
    QMutexLocker lock(&g_syncItemFileInfo);
    const auto info = device->fileManager()->getFileInfo(path);
    if (!info)
        return std::nullopt;
    return info->length;
}

// Writes *length only when the file is found.
bool TransferMediaTask::existsPhoneFileName(const QString &name, const QString &folder, qint64 *length) const
{
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    const auto found = fileInfoForfileManager(path);
    if (!found)
        return false;
    if (length)
        *length = *found;
    return true;
}

// "song(12)" gives {"song", 12}. "song()", "song(a)" and "(3)" come back unchanged with 0.
// "song(1)(2)" gives {"song(1)", 2}.
std::pair<QString, int> TransferMediaTask::stripNumberedSuffix(const QString &name)
{
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    if (open <= 0 || !name.endsWith(QLatin1Char(')')))
        return {name, 0};
    const QString digits = name.mid(open + 1, name.size() - open - 2);
    if (digits.isEmpty())
        return {name, 0};
    for (QChar c : digits) {
        if (!c.isDigit())
            return {name, 0};
    }
    return {name.left(open), digits.toInt()};
}

// Numbering starts at (1) even when the given name is free, and an existing number is stripped
// first: "song(3).mp3" tries "song(1).mp3" first. With isExist, a taken candidate whose length
// equals fileSize is returned and flagged. Gives empty after 99,999 taken names.
QString TransferMediaTask::getUnUsedFileName(const QString &path, qint64 fileSize, bool *isExist) const
{
    if (isExist)
        *isExist = false;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString ext = info.suffix();
    const QString base = stripNumberedSuffix(info.completeBaseName()).first;
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = numbered(folder, base, n, ext);
        qint64 length = 0;
        if (!existsPhoneFileName(QFileInfo(candidate).fileName(), folder, &length))
            return candidate;
        if (isExist && length == fileSize) {
            *isExist = true;
            return candidate;
        }
    }
    return QString();
}

// Gives the path itself when nothing exists there; otherwise the first free numbered name from
// (1).
QString TransferMediaTask::getUnUsedLocalFileName(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString base = stripNumberedSuffix(info.completeBaseName()).first;
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = numbered(info.path(), base, n, info.suffix());
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// Raises the number by one without checking the device: "a(2).mp4" gives "a(3).mp4" and "a.mp4"
// gives "a(1).mp4".
QString TransferMediaTask::getUnUsedDestFile(const QString &path)
{
    const QFileInfo info(path);
    const auto [base, number] = stripNumberedSuffix(info.completeBaseName());
    return numbered(info.path(), base, number + 1, info.suffix());
}

// Gives -1 for a missing path or one that is not a regular file.
qint64 TransferMediaTask::getFileSizeForSourceFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

// Created on first use and then shared. If creation fails, empty is returned and the next call
// tries again; the handle from AbandonedWork::hold is kept alongside the folder.
QString TransferMediaTask::taskTempFilePath()
{
    QMutexLocker lock(&m_lock);
    if (!m_tempFolder) {
        // Private to this job (0700, a unique name), never a guessable name in the shared folder.
        m_tempFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fennix-transfer-XXXXXX"));
        if (!m_tempFolder->isValid()) {
            m_tempFolder.reset();
            return QString();
        }
        m_tempHold = AbandonedWork::hold(m_tempFolder->path());
    }
    return m_tempFolder->path();
}
