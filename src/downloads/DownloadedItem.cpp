/*
 * Tracks one finished download through a follow-up conversion. The item makes itself the delegate
 * of a ConvertJob and takes its start, progress and finish callbacks. It updates its own status,
 * percent and converted path, then forwards each change to its observers. Observers are held
 * weakly under a mutex and called from a copied snapshot, so a callback runs without the lock
 * held. Statistics and the iTunes hand-off go through a process-wide services pointer that falls
 * back to a silent instance.
 */
#include "downloads/DownloadedItem.h"

#include "downloads/ConvertFollowUpServices.h"
#include "downloads/ConvertJob.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadedItemObserver.h"
#include "downloads/LocalFileNames.h"
#include "platform/NotificationNames.h"
#include "platform/log/ScribletLogger.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Trash.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace {

// The default services; setFollowUpServices(nullptr) points back here, so services() never
// dereferences null.
ConvertFollowUpServices s_silentServices;
// Atomic so the pointer can be swapped on one thread while services() reads it on another.
std::atomic<ConvertFollowUpServices *> s_services{&s_silentServices};

ConvertFollowUpServices &services()
{
    return *s_services.load();
}

// A translated format is used only when it carries the same conversion as the English one,
// so a bad translation can never feed printf a wrong argument.
QString localizedFormat(const char *english, const char *conversion)
{
    const QString text = MainBundle::localizedString(english);
    // Needs exactly one '%' plus the expected conversion. "%0.1f Stunden" passes; a text with
    // "%d%s" or a literal "%%" counts two and falls back to English.
    if (text.count(QLatin1Char('%')) == 1 && text.contains(QLatin1String(conversion)))
        return text;
    return QString::fromLatin1(english);
}

} // namespace

DownloadedItem::DownloadedItem() = default;

DownloadedItem::DownloadedItem(const FileInfoItem &info)
    : FileInfoItem(info)
{
}

DownloadedItem::~DownloadedItem() = default;

QString DownloadedItem::percentString() const
{
    // "%%" prints a literal percent sign, so 42 gives "42%".
    return QString::asprintf("%d%%", m_percent);
}

void DownloadedItem::setConverterItem(const std::shared_ptr<ConvertJob> &job)
{
    // Kept weakly, so the item never owns the job; a null job clears the link and leaves the
    // status untouched.
    m_converterItem = job;
    if (!job)
        return;
    // Without an owning shared_ptr the job gets an empty delegate and simply reports to no one.
    job->setDelegate(std::weak_ptr<TBVideoConvertTaskDelegate>(weak_from_this().lock()));
    // The item waits from here; convertTaskDidStarted sets waiting again and the first progress
    // report moves it to running.
    m_taskStatus = TaskWaiting;
}

void DownloadedItem::addDelegate(const std::shared_ptr<DownloadedItemObserver> &observer)
{
    if (!observer)
        return;
    QMutexLocker lock(&m_observerLock);
    // Dead entries are pruned on each add so the list does not grow with expired observers.
    std::erase_if(m_observers, [](const auto &w) { return w.expired(); });
    // An observer added twice is kept once, so it gets each callback once.
    for (const auto &w : m_observers)
        if (w.lock().get() == observer.get())
            return;
    m_observers.push_back(observer);
}

void DownloadedItem::removeDelegate(const DownloadedItemObserver *observer)
{
    QMutexLocker lock(&m_observerLock);
    // Also drops every expired entry; removing an unknown observer only prunes.
    std::erase_if(m_observers, [observer](const auto &w) {
        const auto live = w.lock();
        return !live || live.get() == observer;
    });
}

int DownloadedItem::delegateCount() const
{
    // Counts live observers only; expired entries not yet pruned are skipped.
    QMutexLocker lock(&m_observerLock);
    return int(std::count_if(m_observers.begin(), m_observers.end(),
                             [](const auto &w) { return !w.expired(); }));
}

DownloadedItem::ObserverList DownloadedItem::observerSnapshot() const
{
    QMutexLocker lock(&m_observerLock);
    // A copy, so the callbacks run after the lock is released and may add or remove observers.
    return m_observers;
}

// Each observer is kept alive by the locked pointer while its callback runs.
void DownloadedItem::sendTaskDidChangeState()
{
    for (const auto &w : observerSnapshot())
        if (const auto observer = w.lock())
            observer->taskDidChangeState(*this);
}

void DownloadedItem::sendTaskProgressChanged(qint32 percent)
{
    for (const auto &w : observerSnapshot())
        if (const auto observer = w.lock())
            observer->taskDidChangeProgress(*this, percent);
}

void DownloadedItem::sendFileInfoItemDataChange()
{
    for (const auto &w : observerSnapshot())
        if (const auto observer = w.lock())
            observer->fileInfoItemDataChange(*this);
}

bool DownloadedItem::deleteFileToTrash(const QString &path, QString *error)
{
    // An empty path or a missing file counts as success: there is nothing to trash.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    QString why;
    if (Trash::moveToTrash(path, nullptr, &why))
        return true;
    ScribletLogError(QStringLiteral("move %1 to trash failed!!!").arg(path));
    if (error)
        *error = why.isEmpty() ? QStringLiteral("move %1 to trash failed").arg(path) : why;
    return false;
}

QString DownloadedItem::remainingTimeText(qint64 r)
{
    // r is seconds. 5400 gives "1.5 hours remaining", 3600 "1 hour", 90 "1.5 minutes", 45 "45
    // seconds"; 1, 0 or a negative value all give "1 second remaining".
    if (r > 3600)
        return QString::asprintf(qPrintable(localizedFormat("%0.1f hours remaining", "%0.1f")),
                                 double(r) / 3600.0);
    if (r == 3600)
        return MainBundle::localizedString("1 hour remaining");
    if (r > 60)
        return QString::asprintf(qPrintable(localizedFormat("%0.1f minutes remaining", "%0.1f")),
                                 double(r) / 60.0);
    if (r == 60)
        return MainBundle::localizedString("1 minute remaining");
    if (r > 1)
        return QString::asprintf(qPrintable(localizedFormat("%d seconds remaining", "%d")), int(r));
    return MainBundle::localizedString("1 second remaining");
}

void DownloadedItem::setFollowUpServices(ConvertFollowUpServices *servicesToUse)
{
    s_services.store(servicesToUse ? servicesToUse : &s_silentServices);
}

void DownloadedItem::convertTaskDidStarted(ConvertJob &job)
{
    ScribletLogInfo(QStringLiteral("DownloadedItem converter start:%1").arg(filePath()));
    // Both reset, so the no-going-back check in the progress callback starts from zero for this
    // job.
    m_percent = 0;
    m_prePercent = 0;
    m_taskStatus = TaskWaiting;
    m_taskFinishStr.clear();
    sendTaskDidChangeState();
}

void DownloadedItem::convertTaskDidChangeProgress(ConvertJob &job, qint32 percent)
{
    percent = std::clamp(percent, 0, 100);
    // Set before the check below, so a dropped backward report still marks the task running.
    m_taskStatus = TaskRunning;
    // After 40, a report of 35 is ignored entirely, with no text update and no observer call.
    if (m_prePercent > percent)
        return; // progress never goes back
    m_prePercent = percent;
    m_percent = percent;
    // Remaining-time text appears only while the job reports Converting; otherwise it is blanked.
    m_taskStateStr = job.taskStatus() == ConvertJob::Converting ? remainingTimeText(job.remainTime())
                                                                 : QString();
    sendTaskProgressChanged(percent);
}

void DownloadedItem::convertTaskDidFinished(ConvertJob &job)
{
    // Counted for every outcome, before the status is looked at.
    services().collectConvertComplete(true);
    // Keep the job alive through this call even if the converter drops it meanwhile.
    const auto keepJob = m_converterItem.lock();
    switch (job.taskStatus()) {
    case ConvertJob::Finished:
        ScribletLogInfo(QStringLiteral("DownloadedItem converter Finished:%1").arg(filePath()));
        m_status = StatusConverted;
        m_taskStatus = TaskFinished;
        m_percent = 100;
        m_covertedFilePath = job.targetFilePath();
        m_convertParam.clear();
        finishConvertAfterDoSomething(job);
        services().collectConvertState(QStringLiteral("ConvertSuccess"));
        // Posted only on success.
        NotificationCenter::defaultCenter().post(NotificationNames::TimeForScheduledTask);
        break;
    case ConvertJob::StoppedByUser:
        ScribletLogInfo(QStringLiteral("DownloadedItem converter Stop:%1").arg(filePath()));
        m_taskStatus = TaskNone;
        discardUnfinishedOutput(job);
        m_convertParam.clear();
        m_taskStateStr = QString();
        services().collectConvertState(QStringLiteral("ConvertCancel"));
        break;
    case ConvertJob::StoppedByFailure: {
        ScribletLogInfo(QStringLiteral("DownloadedItem converter failed:%1").arg(filePath()));
        m_taskStatus = TaskFailed;
        // The row says why, when the job knows.
        m_taskFinishStr = job.failureReason();
        // Taken before the discard, which clears m_covertedFilePath when it names the target; its
        // suffix is logged as the failed format.
        const QString failed = job.targetFilePath().isEmpty() ? m_covertedFilePath : job.targetFilePath();
        discardUnfinishedOutput(job);
        services().collectConvertState(QStringLiteral("ConvertFailed"));
        services().collectConvertFailedFormat(QFileInfo(failed).suffix());
        break;
    }
    // Other statuses change no field, but observers are still told below.
    default:
        break;
    }
    sendTaskDidChangeState();
    // The link is dropped after observers are told; keepJob holds the job until this method
    // returns.
    m_converterItem.reset();
}

// The unfinished output of this job goes to the Trash. A converted file of an earlier job
// that covertedFilePath may still name is the user's and stays.
void DownloadedItem::discardUnfinishedOutput(ConvertJob &job)
{
    const QString target = job.targetFilePath();
    // Neither the download itself nor the job's source is ever trashed, even if the target names
    // one of them.
    if (!target.isEmpty() && target != filePath() && target != job.sourceFilePath()) {
        QString error;
        if (!deleteFileToTrash(target, &error))
            reportFollowUpError(error);
    }
    // Cleared only when it names this job's output, so an earlier converted file stays recorded.
    if (!m_covertedFilePath.isEmpty() && m_covertedFilePath == target)
        m_covertedFilePath.clear();
}

void DownloadedItem::reportFollowUpError(const QString &text)
{
    ScribletLogError(text);
    m_followUpError = text;
}

bool DownloadedItem::finishConvertAfterDoSomething(ConvertJob &job)
{
    // Cleared so m_followUpError speaks only of this finish.
    m_followUpError.clear();
    bool ok = true;
    const QString target = job.targetFilePath();

    if (m_isDownAndConvertOneMode) {
        if (!target.isEmpty() && QFileInfo::exists(target)) {
            // The converted file takes the download's name, in the converted file's folder.
            const QString source = filePath();
            const QFileInfo targetInfo(target);
            // With target "/out/tmp.mp3" and fileName() "Song", the wanted path is
            // "/out/Song.mp3".
            QString wanted = targetInfo.path() + QLatin1Char('/') + fileName();
            if (!targetInfo.suffix().isEmpty())
                wanted += QLatin1Char('.') + targetInfo.suffix();
            // When the target already has the wanted name, nothing is renamed; otherwise
            // LocalFileNames::unusedFileName gives the name.
            const QString newName = wanted == target ? target : LocalFileNames::unusedFileName(wanted);

            // Move the converted file in first: the download goes only once it has a successor.
            bool moved = newName == target || QFile::rename(target, newName);
            if (!moved) {
                ok = false;
                reportFollowUpError(QStringLiteral("sDownAndConvertOneMode : %1 error:%2")
                                        .arg(newName, QStringLiteral("cannot move %1").arg(target)));
            } else {
                setFilePath(newName);
                m_covertedFilePath = newName;
                // Equal when the converted file already sits at the download's path; then nothing
                // is trashed.
                if (source != newName) {
                    QString error;
                    if (!deleteFileToTrash(source, &error)) {
                        ok = false;
                        reportFollowUpError(error);
                    }
                }
                setResolution(qint32(job.targetResolution()));
                // The job's reported size first, replaced by the real size on disk when the file
                // is there.
                setVideoSize(job.targetFileSize());
                const QFileInfo placed(newName);
                if (placed.exists())
                    setVideoSize(placed.size());
            }
        }
        // Written even when the rename failed or the target was missing, so the record keeps
        // whatever path is current.
        DataBaseManager::defaultManager().updateDownloadedItem(*this);
    } else {
        setResolution(qint32(job.targetResolution()));
        const QFileInfo converted(m_covertedFilePath);
        if (!m_covertedFilePath.isEmpty() && converted.exists())
            setVideoSize(converted.size());
    }

    if (m_isAddToItunes) {
        // Falls back to the job's target when no converted path is recorded.
        const QString converted = m_covertedFilePath.isEmpty() ? target : m_covertedFilePath;
        // The path is captured by value, so the main-thread call does not touch the item.
        dispatch::async_main([converted] { services().addFileToItunes(converted); });
        m_status = StatusConverted;
    }
    // False when the move or the trash failed; m_followUpError holds the last reason.
    return ok;
}

QString DownloadedItem::archiveClassName() const
{
    return QStringLiteral("DownloadedItem");
}

void DownloadedItem::initWithCoder(KeyedUnarchiver &coder)
{
    FileInfoItem::initWithCoder(coder);
    // Not restored from the archive: a loaded item always starts outside download-then-convert
    // mode.
    m_isDownAndConvertOneMode = false;
}
