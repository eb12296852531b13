/*
 * Moves one local file onto a mobile device for one transfer job. startTransfer refuses Other
 * files, and can first run a conversion into a private folder and block until it ends. write then
 * checks the device, size and destination and hands the file to the device's media lists as an
 * asynchronous write. The conversion and write tasks call back through the delegate overrides,
 * which map their progress onto one 0–100 bar (conversion takes the first half when it runs) and
 * turn the task's result into a status and reason. State shared across threads sits behind m_lock,
 * while status, stop and end-reported are atomics; sendItemFinished reports the end to delegates
 * at most once.
 */
#include "transfer/TransferFileItem.h"

#include "devices/DeviceFileStore.h"
#include "devices/DeviceInfo.h"
#include "devices/DeviceTypes.h"
#include "devices/IAsyncTask.h"
#include "devices/IFolderList.h"
#include "devices/IMediaFolder.h"
#include "devices/IMediaItem.h"
#include "devices/IMediaList.h"
#include "devices/IMediaManager.h"
#include "devices/IMobileDevice.h"
#include "downloads/ConvertJob.h"
#include "platform/AbandonedWork.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/log/ScribletLogger.h"
#include "transfer/TransferConvertTask.h"
#include "transfer/TransferFun.h"
#include "transfer/TransferItemDelegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// Counter behind nextConversionTaskID; the pre-increment there makes the first number handed out
// 900001, and concurrent callers each get a distinct one.
std::atomic<quint32> g_conversionTaskID{900000};
// Upper bound of each wait in convert(): a status change that arrives without a wake is noticed at
// most this long after it happens.
constexpr int ConversionPollMs = 1000;
}

// The default factory makes a TransferConvertTask; setConversionFactory replaces it, and convert
// reads whichever is set when it runs.
TransferFileItem::TransferFileItem(const QString &path, quint32 type)
    : m_filePath(path)
    , m_fileType(type)
    , m_conversionFactory(&TransferConvertTask::create)
{
}

TransferFileItem::~TransferFileItem()
{
    // An item released before it reached a write path still removes any converted file it made;
    // the stored path is swapped out, so this call does nothing when a write path already
    // discarded it.
    discardConvertedFile();
}

std::shared_ptr<TransferFileItem> TransferFileItem::initWithAudioFilePath(const QString &path)
{
    // Items must live in a shared_ptr because convert and startWrite hand weak_from_this to their
    // tasks; the private constructor leaves these factories as the way to create one.
    return std::shared_ptr<TransferFileItem>(new TransferFileItem(path, Audio));
}

std::shared_ptr<TransferFileItem> TransferFileItem::initWithVideoFilePath(const QString &path)
{
    return std::shared_ptr<TransferFileItem>(new TransferFileItem(path, Video));
}

std::shared_ptr<TransferFileItem> TransferFileItem::initWithOtherFilePath(const QString &path)
{
    return std::shared_ptr<TransferFileItem>(new TransferFileItem(path, Other));
}

quint32 TransferFileItem::nextConversionTaskID()
{
    return ++g_conversionTaskID;
}

void TransferFileItem::addDelegate(const std::shared_ptr<TransferItemDelegate> &delegate)
{
    // A null delegate is ignored.
    if (!delegate)
        return;
    QMutexLocker lock(&m_lock);
    // A duplicate is found by comparing the live pointer, so adding one delegate twice keeps a
    // single entry; expired entries stay until removeDelegate prunes them.
    for (const auto &known : m_delegates) {
        if (known.lock() == delegate)
            return;
    }
    m_delegates.append(delegate);
}

void TransferFileItem::removeDelegate(const TransferItemDelegate *delegate)
{
    QMutexLocker lock(&m_lock);
    // Prunes the given delegate and every entry whose owner has gone; passing nullptr prunes only
    // the dead ones, since no live pointer equals null.
    m_delegates.removeIf([delegate](const std::weak_ptr<TransferItemDelegate> &d) {
        auto live = d.lock();
        return !live || live.get() == delegate;
    });
}

QList<std::shared_ptr<TransferItemDelegate>> TransferFileItem::delegates() const
{
    QMutexLocker lock(&m_lock);
    // Strong copies are returned so callers run delegate callbacks after the lock is released; a
    // callback that adds or removes delegates then does not block on m_lock.
    QList<std::shared_ptr<TransferItemDelegate>> live;
    for (const auto &d : m_delegates) {
        if (auto strong = d.lock())
            live.append(strong);
    }
    return live;
}

void TransferFileItem::setDestMobileDevice(const std::shared_ptr<IMobileDevice> &device)
{
    QMutexLocker lock(&m_lock);
    m_destMobileDevice = device;
    // The platform is read from the device once here; write, waitsForWrite and the progress code
    // branch on this cached value.
    m_platform = device ? device->deviceInfo()->OSPlatform() : 0;
}

std::shared_ptr<IMobileDevice> TransferFileItem::destMobileDevice() const
{
    QMutexLocker lock(&m_lock);
    return m_destMobileDevice;
}

qint64 TransferFileItem::fileSize()
{
    QMutexLocker lock(&m_lock);
    // Only a positive size is cached, so 0 or −1 leads to a fresh look at the file on every call.
    // Example: a missing path stores −1 and the next call checks the disk again.
    if (m_fileSize > 0)
        return m_fileSize;
    const QFileInfo info(m_filePath);
    m_fileSize = info.isFile() ? info.size() : -1;
    return m_fileSize;
}

void TransferFileItem::setFileSize(qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    m_fileSize = bytes;
}

const char *TransferFileItem::reasonFor(int writeFailureKind)
{
    // Any kind not listed here becomes the generic write failure.
    switch (writeFailureKind) {
    case WriteFailure::DeviceFull: return ReasonDeviceFull;
    case WriteFailure::NameTooLong: return ReasonNameTooLong;
    case WriteFailure::DeviceGone: return ReasonRemoved;
    default: return ReasonWriteFailed;
    }
}

qint64 TransferFileItem::bytesNeeded() const
{
    QMutexLocker lock(&m_lock);
    return m_bytesNeeded;
}

qint64 TransferFileItem::bytesFree() const
{
    QMutexLocker lock(&m_lock);
    return m_bytesFree;
}

QString TransferFileItem::errorText() const
{
    QMutexLocker lock(&m_lock);
    return m_errorText;
}

QString TransferFileItem::writeDestFilePath() const
{
    QMutexLocker lock(&m_lock);
    return m_writeDestFilePath;
}

void TransferFileItem::setWriteDestFilePath(const QString &path)
{
    QMutexLocker lock(&m_lock);
    m_writeDestFilePath = path;
}

QString TransferFileItem::filePath() const
{
    QMutexLocker lock(&m_lock);
    return m_filePath;
}

void TransferFileItem::setTempFolder(const QString &folder)
{
    QMutexLocker lock(&m_lock);
    m_tempFolder = folder;
}

void TransferFileItem::setConversionFactory(ITransferConversion::Factory factory)
{
    QMutexLocker lock(&m_lock);
    m_conversionFactory = std::move(factory);
}

// A folder set by the job wins; otherwise the item makes one temporary directory on first use and
// reuses it. QTemporaryDir removes it when the item is destroyed.
QString TransferFileItem::privateFolder()
{
    QMutexLocker lock(&m_lock);
    if (!m_tempFolder.isEmpty())
        return m_tempFolder;
    if (!m_ownTempFolder) {
        m_ownTempFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fennix-transfer-XXXXXX"));
        // Creation is not retried: later calls skip the block and return path(), which
        // QTemporaryDir leaves empty when creation failed, so convert gets no target each time.
        if (!m_ownTempFolder->isValid())
            return QString();
        m_ownTempHold = AbandonedWork::hold(m_ownTempFolder->path());
    }
    return m_ownTempFolder->path();
}

// The text is guarded by m_lock while the status is atomic, so the two are written in separate
// steps; a null reason keeps the previous text and changes only the status.
void TransferFileItem::fail(quint32 status, const char *reason)
{
    {
        QMutexLocker lock(&m_lock);
        if (reason)
            m_errorText = QString::fromLatin1(reason);
    }
    m_itemStatus = status;
}

void TransferFileItem::startTransfer()
{
    // A stop that came before the job reached this item ends it without a status change or an end
    // report.
    if (isStop())
        return;
    if (m_fileType == Other) {
        ScribletLogInfo(QStringLiteral("unsurport file : %1").arg(filePath()));
        // Other files are refused before any conversion or device check.
        fail(StatusFailed, ReasonUnsupported);
        sendItemFinished();
        return;
    }
    // convert blocks until the conversion ends or the item is stopped; write runs either way and
    // decides from the conversion's status whether to go on, so a failed conversion still gets its
    // end reported there.
    if (m_isNeedConverter)
        convert();
    write();
}

void TransferFileItem::convert()
{
    const QString source = filePath();
    const QString folder = privateFolder();
    const bool video = m_fileType == Video;
    // Target is the source's complete base name with .mp4 for video or .mp3 otherwise, in the
    // private folder. Example: /music/a.b.flac with folder /tmp/x gives /tmp/x/a.b.mp3. An empty
    // folder leaves the target empty, and no conversion is made.
    const QString target = folder.isEmpty() ? QString()
        : folder + QLatin1Char('/') + QFileInfo(source).completeBaseName() + (video ? QStringLiteral(".mp4") : QStringLiteral(".mp3"));
    ITransferConversion::Factory factory;
    {
        // The factory is copied under the lock and called outside it, so a factory that calls back
        // into the item cannot block on m_lock.
        QMutexLocker lock(&m_lock);
        factory = m_conversionFactory;
    }
    std::shared_ptr<ITransferConversion> conversion;
    if (!target.isEmpty() && factory) {
        // The request carries a weak self, so the conversion reports progress without keeping the
        // item alive.
        ITransferConversion::Request request{source, target, video, nextConversionTaskID(), weak_from_this()};
        conversion = factory(request);
    }
    // No target, no factory or a factory that returns null all end here; write then finds no
    // conversion and reports the end.
    if (!conversion) {
        ScribletLogError(QStringLiteral("ConverterItem exception:%1").arg(QStringLiteral("no conversion for ") + source));
        fail(StatusConversionFailed, ReasonConversion);
        return;
    }
    {
        QMutexLocker lock(&m_lock);
        // Stored so stopTransfer can stop it and write can check its status; m_convertedPath names
        // the file discardConvertedFile deletes later.
        m_conversion = conversion;
        m_convertedPath = target;
    }
    // The application quitting stops the conversion like the user would.
    auto *quitWatch = new QObject;
    // The observer holds the conversion weakly, so a quit notification after the conversion is
    // released does nothing.
    std::weak_ptr<ITransferConversion> weakConversion = conversion;
    NotificationCenter::defaultCenter().addObserver(quitWatch, NotificationNames::FENNIXPROWillQuitNotification,
                                                    [weakConversion](const Notification &) {
                                                        if (auto c = weakConversion.lock())
                                                            c->stop();
                                                    });
    // The conversion starts on the main thread while this thread waits below; the lambda keeps it
    // alive until it runs.
    dispatch::async_main([conversion] { conversion->start(); });
    {
        QMutexLocker lock(&m_lock);
        // Loops while the status is at most Converting and the item is not stopped.
        // convertTaskDidFinished and stopTransfer wake it under the same lock, and the timeout
        // catches status changes that come without a wake.
        while (conversion->taskStatus() <= ConvertJob::Converting && !isStop())
            m_conversionChanged.wait(&m_lock, ConversionPollMs);
    }
    // The observer is removed before its watch object is deleted; the deletion itself is posted to
    // the main thread.
    NotificationCenter::defaultCenter().removeObserver(quitWatch);
    dispatch::async_main([quitWatch] { delete quitWatch; });
}

void TransferFileItem::write()
{
    // The checks run in a fixed order and the first that fails names the reason: removed, offline,
    // empty, already on the device, conversion, no destination, name too long.
    const auto device = destMobileDevice();
    if (!device || device->IsDeviceRemoved()) {
        // Every end is reported: a row must never stay queued behind a device that went away.
        fail(StatusFailed, ReasonRemoved);
        discardConvertedFile();
        sendItemFinished();
        return;
    }
    if (!device->IsOnline()) {
        fail(StatusFailed, ReasonOffline);
        discardConvertedFile();
        sendItemFinished();
        return;
    }
    qint64 size;
    {
        QMutexLocker lock(&m_lock);
        // The stored size is read directly rather than through fileSize(), so it must have been
        // set or computed before startTransfer; the initial −1 fails the check below.
        size = m_fileSize;
    }
    if (size < 1) {
        fail(StatusEmptyOrRefused, ReasonEmpty);
        sendItemFinished();
        return;
    }
    // A file the device already has counts as done without writing.
    if (m_isFileExist) {
        m_itemStatus = StatusDone;
        sendItemFinished();
        return;
    }
    std::shared_ptr<ITransferConversion> conversion;
    {
        QMutexLocker lock(&m_lock);
        conversion = m_conversion;
    }
    if (m_isNeedConverter) {
        // A conversion that was stopped, failed or never made ends here; only Finished lets the
        // write go on.
        if (!conversion || conversion->taskStatus() != ConvertJob::Finished) {
            ScribletLogError(QStringLiteral("convert failed : %1").arg(filePath()));
            fail(StatusConversionFailed, ReasonConversion);
            discardConvertedFile();
            sendItemFinished();
            return;
        }
        QMutexLocker lock(&m_lock);
        // From here on the item writes the converted file: filePath() and the write source both
        // name the conversion's target.
        m_filePath = conversion->targetFilePath();
    }
    // iOS places files by name through the media lists and needs no destination path; every other
    // platform needs one.
    if (writeDestFilePath().isEmpty() && m_platform != DeviceTransferPlatform::iOS) {
        fail(StatusFailed, ReasonNoDestination);
        discardConvertedFile();
        sendItemFinished();
        return;
    }
    // The device layer refuses such a name as it refuses an unsafe one; say which it is.
    if (DeviceFileStore::isNameTooLong(QFileInfo(writeDestFilePath()).fileName())) {
        fail(StatusFailed, ReasonNameTooLong);
        discardConvertedFile();
        sendItemFinished();
        return;
    }
    // The device's card style is changed only when it differs from the item's.
    if (device->WriteSDCardStyle() != m_writeSDCardStyle)
        device->setWriteSDCardStyle(m_writeSDCardStyle);
    if (m_fileType == Video)
        writeVideo();
    else
        writeAudio();
}

// For these platforms startWrite blocks the job's thread until the device write ends; iOS and any
// other value return false and the write runs on.
bool TransferFileItem::waitsForWrite() const
{
    // Car devices are written like Android phones: one file after another.
    return m_platform == DeviceTransferPlatform::Android || m_platform == DeviceTransferPlatform::Any
        || m_platform == DeviceTransferPlatform::Car;
}

void TransferFileItem::writeAudio()
{
    // Writing is set before the media item is made, so a failure below replaces it.
    m_itemStatus = StatusWriting;
    const auto device = destMobileDevice();
    std::shared_ptr<IMediaItem> media;
    IMediaManager *music = device->musicManager();
    // iOS adds the file by name to the music list and fills its media info from the local file;
    // waiting platforms add it by destination path. Any other platform reaches startWrite with no
    // media item and fails there with StatusEmptyOrRefused.
    if (m_platform == DeviceTransferPlatform::iOS) {
        if (music)
            media = music->musics()->addByName(QFileInfo(filePath()).fileName(), int(m_mediaListType));
        if (media)
            TransferFun::loadMediaInfo(media.get(), filePath());
    } else if (waitsForWrite() && music) {
        media = music->musics()->addByPath(writeDestFilePath());
    }
    ScribletLogInfo(QStringLiteral("IAudioItem start doStartItem :%1").arg(filePath()));
    startWrite(media, StatusEmptyOrRefused);
}

void TransferFileItem::writeVideo()
{
    m_itemStatus = StatusWriting;
    const auto device = destMobileDevice();
    std::shared_ptr<IMediaItem> media;
    IMediaManager *videos = device->videoManager();
    IFolderList *folders = videos ? videos->folders() : nullptr;
    std::shared_ptr<IMediaFolder> videoFolder;
    // Picks the first folder whose category is the video category; on iOS the file goes into it by
    // name.
    for (int i = 0; folders && i < folders->count(); ++i) {
        auto folder = folders->item(i);
        if (folder && folder->category() == DeviceVideoFolderCategory) {
            videoFolder = folder;
            break;
        }
    }
    const QString dest = writeDestFilePath();
    if (m_platform == DeviceTransferPlatform::iOS) {
        if (videoFolder)
            media = videoFolder->items()->addByName(QFileInfo(filePath()).fileName(), int(m_mediaListType));
        if (media)
            TransferFun::loadMediaInfo(media.get(), filePath());
    } else if (waitsForWrite() && folders) {
        const QString dir = QFileInfo(dest).path();
        // On waiting platforms the destination's directory is found or created in the folder list,
        // and the file is added there by its full path.
        auto folder = folders->findByPath(dir);
        if (!folder)
            folder = folders->addByPath(dir, 0);
        if (device->WriteSDCardStyle() != m_writeSDCardStyle)
            device->setWriteSDCardStyle(m_writeSDCardStyle);
        ScribletLogInfo(QStringLiteral("dest file Path : %1").arg(dest));
        if (folder)
            media = folder->items()->addByPath(dest);
    }
    // A missing media item ends here as no destination, before any write is tried.
    if (!media) {
        fail(StatusFailed, ReasonNoDestination);
        discardConvertedFile();
        sendItemFinished();
        return;
    }
    ScribletLogInfo(QStringLiteral("UpVideoItem source :%1  \n %2").arg(filePath(), dest));
    startWrite(media, StatusFailed);
}

// statusWithoutTask lets audio and video report a missing task with different statuses.
void TransferFileItem::startWrite(const std::shared_ptr<IMediaItem> &media, quint32 statusWithoutTask)
{
    std::shared_ptr<IAsyncTask> task;
    if (media) {
        {
            QMutexLocker lock(&m_lock);
            m_destMedia = media;
        }
        // The item is passed weakly as the task's delegate; progress and the end arrive through
        // asyncTaskProgressChanged and asyncTaskFinished.
        task = media->write(filePath(), weak_from_this(), 0);
    }
    // No media item or no task counts as a failed write.
    if (!task) {
        fail(statusWithoutTask, ReasonWriteFailed);
        discardConvertedFile();
        // On iOS the job reports the end with its group; elsewhere nobody else would.
        if (m_platform != DeviceTransferPlatform::iOS)
            sendItemFinished();
        return;
    }
    {
        QMutexLocker lock(&m_lock);
        m_writeTask = task;
        // An abandon that came as the write was being started missed it.
        if (m_abandoned)
            task->cancel();
    }
    // On waiting platforms this thread blocks until the device write ends, so files go one at a
    // time; on iOS it returns at once and the job later uses waitWriteDone.
    if (waitsForWrite())
        task->waitDone();
}

bool TransferFileItem::waitWriteDone(int timeoutMs)
{
    std::shared_ptr<IAsyncTask> task;
    {
        QMutexLocker lock(&m_lock);
        task = m_writeTask;
    }
    // With no write task started it returns true at once.
    return !task || task->waitDone(timeoutMs);
}

void TransferFileItem::abandon()
{
    std::shared_ptr<IAsyncTask> task;
    {
        QMutexLocker lock(&m_lock);
        // The flag and the task are read under the lock that startWrite holds while publishing the
        // task, so either abandon sees the task and cancels it, or startWrite sees the flag and
        // cancels.
        m_abandoned = true;
        task = m_writeTask;
    }
    if (task)
        task->cancel();
    // Then stops the item itself, which also stops a conversion still running.
    stopTransfer();
}

void TransferFileItem::stopTransfer()
{
    // Set before the wake, so the convert loop sees it when it rechecks.
    m_stop = true;
    std::shared_ptr<ITransferConversion> conversion;
    {
        QMutexLocker lock(&m_lock);
        conversion = m_conversion;
        m_conversionChanged.wakeAll();
    }
    // Only a conversion that has not reached Finished is stopped.
    if (conversion && conversion->taskStatus() < ConvertJob::Finished)
        conversion->stop();
}

void TransferFileItem::reportProgress(int percent, bool throttled)
{
    {
        // The monotonic clock: CPU time stands still while the process waits for a device.
        const qint64 now = dispatch::Clock::current().nowMs();
        QMutexLocker lock(&m_lock);
        // A throttled report within ReportIntervalMs of the last one is dropped; an unthrottled
        // one always goes out and restarts the interval. Example: last at 1000 ms, a throttled
        // call at 1200 is dropped and one at 1240 goes out.
        if (throttled && m_lastReportMs && now - *m_lastReportMs < ReportIntervalMs)
            return;
        m_lastReportMs = now;
    }
    // Delegates are called outside the lock, on a snapshot.
    for (const auto &d : delegates())
        d->transferItemProgress(*this, percent);
}

void TransferFileItem::convertTaskDidChangeProgress(ConvertJob &job, qint32 percent)
{
    // Conversion fills the first half of the bar: 80% converted shows as 40. Reports after
    // Finished are ignored so the bar cannot fall back below 50.
    if (job.taskStatus() < ConvertJob::Finished)
        reportProgress(std::clamp(percent, 0, 100) / 2, true);
}

void TransferFileItem::convertTaskDidFinished(ConvertJob &)
{
    // Unthrottled, so the halfway mark always shows, and convert's wait is woken.
    reportProgress(50, false);
    QMutexLocker lock(&m_lock);
    m_conversionChanged.wakeAll();
}

void TransferFileItem::asyncTaskProgressChanged(IAsyncTask &, int percent)
{
    // Nothing moves the bar once the item is done.
    if (m_itemStatus == StatusDone)
        return;
    percent = std::clamp(percent, 0, 100);
    // With a conversion the write fills 50 to 100: 60% written gives 30 + 50 = 80; without one the
    // percent stands.
    int overall = m_isNeedConverter ? percent / 2 + 50 : percent;
    // Every byte sent is not yet a file the device took (it may stop answering now): 100 waits
    // for the device's answer, and on iOS for the job's commit after that.
    overall = std::min(overall, 99);
    reportProgress(overall, true);
}

void TransferFileItem::asyncTaskFinished(IAsyncTask &task)
{
    const bool iOS = m_platform == DeviceTransferPlatform::iOS;
    // A task without a result is treated as a failure below.
    const std::optional<int> result = task.result();
    // Only a write the device took reaches the end of the bar: a stalled or refused one never
    // showed 100% before its failure.
    const bool written = m_itemStatus == StatusDone
                         || (result && *result != AsyncTaskResult::Failed && *result != AsyncTaskResult::Refused
                             && *result != AsyncTaskResult::Stalled && *result != AsyncTaskResult::DeviceOutcome3
                             && *result != AsyncTaskResult::Cancelled && *result != AsyncTaskResult::Ignore);
    if (written)
        reportProgress(iOS ? 99 : 100, false);
    // An item already marked done keeps its status; otherwise the result chooses the status and
    // the reason.
    if (m_itemStatus != StatusDone) {
        if (!result) {
            // No result object is no proof the file arrived.
            fail(StatusFailed, ReasonWriteFailed);
        } else if (*result == AsyncTaskResult::Stalled) {
            fail(StatusFailed, ReasonStalled);
        } else if (*result == AsyncTaskResult::Failed || *result == AsyncTaskResult::Refused) {
            // The device's own reason where it gave one: the user can act on a full device or
            // a long name, not on "did not take".
            const WriteFailure why = task.writeFailure();
            // The byte counts are kept only for a full device; otherwise they stay at 0 and −1.
            if (why.kind == WriteFailure::DeviceFull) {
                QMutexLocker lock(&m_lock);
                m_bytesNeeded = why.bytesNeeded;
                m_bytesFree = why.bytesFree;
            }
            fail(StatusFailed, reasonFor(why.kind));
        } else if (*result == AsyncTaskResult::DeviceOutcome3) {
            m_itemStatus = StatusDeviceResult3;
        } else if (*result == AsyncTaskResult::Cancelled) {
            m_itemStatus = StatusDeviceResult4;
        } else if (*result == AsyncTaskResult::Ignore) {
            // Ignore leaves the item as it is: no discard and no end report.
            return;
        } else {
            m_itemStatus = StatusDone;
        }
    }
    // The converted file is deleted whatever the outcome.
    discardConvertedFile();
    // iOS ends are left to the job, as in startWrite.
    if (!iOS)
        sendItemFinished();
}

void TransferFileItem::sendItemFinished()
{
    // exchange checks and sets in one step, so two threads reaching this point together report
    // once.
    if (m_endReported.exchange(true))
        return;
    for (const auto &d : delegates())
        d->transferItemFinished(*this);
}

void TransferFileItem::discardConvertedFile()
{
    QString path;
    {
        QMutexLocker lock(&m_lock);
        // Swapping empties the stored path, so each converted file is removed at most once even
        // when several paths call this.
        path.swap(m_convertedPath);
    }
    if (!path.isEmpty())
        QFile::remove(path);
}
