/*
 * Implements a transfer row that keeps its file item and job under a mutex and turns the file
 * item's delegate calls into the row's status, state text and change notifications. Progress and
 * the two sync phases keep the row running. transferItemFinished settles the row by the item's
 * status, records statistics and, for a waiting row, posts a notification carrying the row.
 * failureReasonText maps the item's error text to a message by prefix, and a full device gets its
 * sizes.
 */
#include "transfer/TransferDataItem.h"

#include "platform/NotificationCenter.h"
#include "shell/CommonFun.h"
#include "shell/WKDataColleciton.h"
#include "transfer/TransferFileItem.h"
#include "transfer/TransferMediaTask.h"

#include <QCoreApplication>

TransferDataItem::TransferDataItem() = default;

TransferDataItem::TransferDataItem(const FileInfoItem &info)
    : DownloadedItem(info)
{
}

TransferDataItem::~TransferDataItem() = default;

std::shared_ptr<TransferDataItem> TransferDataItem::sharedTransferItem()
{
    // This works only while the row is owned by a std::shared_ptr. The cast is unchecked and
    // relies on this object being a TransferDataItem.
    return std::static_pointer_cast<TransferDataItem>(shared_from_this());
}

std::shared_ptr<TransferFileItem> TransferDataItem::transferItem() const
{
    // The lock covers only the pointer copy; the caller gets its own shared reference.
    QMutexLocker lock(&m_transferLock);
    return m_transferItem;
}

void TransferDataItem::setTransferItem(const std::shared_ptr<TransferFileItem> &item)
{
    QMutexLocker lock(&m_transferLock);
    m_transferItem = item;
}

std::shared_ptr<TransferMediaTask> TransferDataItem::transferTask() const
{
    QMutexLocker lock(&m_transferLock);
    return m_transferTask;
}

void TransferDataItem::setTransferTask(const std::shared_ptr<TransferMediaTask> &job)
{
    QMutexLocker lock(&m_transferLock);
    m_transferTask = job;
}

void TransferDataItem::transferItemProgress(TransferFileItem &, int percent)
{
    // Percent and status are set before the notification, so listeners read the new values.
    setPercent(percent);
    setTaskStatus(TaskRunning);
    setTaskStateStr(QCoreApplication::translate("TransferDataItem", "Transfering to device..."));
    sendTaskProgressChanged(percent);
}

void TransferDataItem::transferItemWaitAync(TransferFileItem &)
{
    setTaskStatus(TaskRunning);
    setTaskStateStr(QCoreApplication::translate("TransferDataItem", "Waiting to sync..."));
    sendTaskDidChangeState();
}

void TransferDataItem::transferItemStartAync(TransferFileItem &)
{
    setTaskStatus(TaskRunning);
    setTaskStateStr(QCoreApplication::translate("TransferDataItem", "Syncing..."));
    sendTaskDidChangeState();
}

void TransferDataItem::transferItemFinished(TransferFileItem &item)
{
    WKDataColleciton &statistics = WKDataColleciton::share();
    // A completion is counted for every outcome, including cancel and failure, before the
    // outcome-specific statistics.
    statistics.collectTransferComplete(true);
    switch (item.itemStatus()) {
    case TransferFileItem::StatusDone:
        setTaskStatus(TaskFinished);
        // The finish text is cleared on success, so an earlier failure reason does not linger.
        setTaskFinishStr(QString());
        // Only waiting rows post, and the posted object is the row's shared pointer, so the row
        // must be shared-owned here.
        if (m_isWaitItem)
            NotificationCenter::defaultCenter().post(QStringLiteral("FennixTransferDataItemTaskFinish"),
                                                     QVariant::fromValue(sharedTransferItem()));
        statistics.collectTransferState(QStringLiteral("TransferSuccess"));
        break;
    // This status returns the row to TaskNone, records a cancel and leaves the finish text
    // untouched.
    case TransferFileItem::StatusDeviceResult4:
        setTaskStatus(TaskNone);
        statistics.collectTransferState(QStringLiteral("TransferCancel"));
        break;
    // Any status other than the two above counts as a failure, with its reason shown and recorded.
    default:
        setTaskStatus(TaskFailed);
        setTaskFinishStr(failureReasonText(item));
        statistics.collectTransferState(QStringLiteral("TransferFailed"));
        statistics.collectTransferFailedReason(item.errorText());
        break;
    }
    // A single state-change notification follows all three outcomes, after the status and text are
    // set.
    sendTaskDidChangeState();
}

QString TransferDataItem::failureReasonText(const TransferFileItem &item)
{
    const QString error = item.errorText();
    // A device-full error with a positive needed size gets the sizes. With zero or a negative
    // size, the error falls through to the generic table, which answers "The device is full.".
    if (error.startsWith(QLatin1String(TransferFileItem::ReasonDeviceFull)) && item.bytesNeeded() > 0) {
        // A negative free count is not shown; only the needed size is.
        if (item.bytesFree() < 0)
            return QCoreApplication::translate("TransferDataItem", "The device is full: this file needs %1.")
                .arg(CommonFun::convertSizeToStr(item.bytesNeeded()));
        // The sizes are formatted by convertSizeToStr, giving for example "this file needs 2 GB
        // and 500 MB are free".
        return QCoreApplication::translate("TransferDataItem", "The device is full: this file needs %1 and %2 are free.")
            .arg(CommonFun::convertSizeToStr(item.bytesNeeded()), CommonFun::convertSizeToStr(item.bytesFree()));
    }
    return failureReasonText(error);
}

QString TransferDataItem::failureReasonText(const QString &errorText)
{
    static const struct
    {
        const char *error, *text;
    } reasons[] = {
        {TransferFileItem::ReasonRemoved, "The device was disconnected."},
        {TransferFileItem::ReasonOffline, "The device is not ready."},
        {TransferFileItem::ReasonEmpty, "The file is empty."},
        {TransferFileItem::ReasonUnsupported, "The device cannot play this kind of file."},
        {TransferFileItem::ReasonConversion, "The file could not be converted."},
        {TransferFileItem::ReasonNoDestination, "The device has no place for this file."},
        {TransferFileItem::ReasonWriteFailed, "The device did not take the file."},
        {TransferFileItem::ReasonStalled, "The device stopped responding"},
        {TransferFileItem::ReasonDeviceFull, "The device is full."},
        {TransferFileItem::ReasonNameTooLong, "The file name is too long for the device."},
    };
    // This is a prefix test, so an error text may carry detail after its reason word, and the
    // first matching entry in table order wins. A text that matches no reason answers empty.
    for (const auto &r : reasons)
        if (errorText.startsWith(QLatin1String(r.error)))
            return QCoreApplication::translate("TransferDataItem", r.text);
    return QString();
}

QString TransferDataItem::archiveClassName() const
{
    // The name is a fixed string, not taken from the runtime type.
    return QStringLiteral("TransferDataItem");
}
