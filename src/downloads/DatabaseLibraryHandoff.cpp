/*
 * Turns a finished download task into a library record, hands that record to a database manager
 * and keeps it in an in-memory list that answers the display and per-playlist counts. itemFromTask
 * only builds the record. addNodeByReelgrabTask stores it and then posts TimeForScheduledTask.
 * settlePendingRecords passes the manager's leftover records on unchanged.
 */
#include "downloads/DatabaseLibraryHandoff.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadedItem.h"
#include "platform/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "reelgrab/QVReelgrabTask.h"

#include <QDateTime>
#include <QFileInfo>

DatabaseLibraryHandoff::DatabaseLibraryHandoff(DataBaseManager *manager)
    : m_manager(manager)
{
}

std::shared_ptr<DownloadedItem> DatabaseLibraryHandoff::itemFromTask(QVReelgrabTask *task)
{
    auto item = std::make_shared<DownloadedItem>();
    const QString file = task->storedTargetFileName();
    item->setPageURL(task->pageUrl());
    item->setFilePath(file);
    item->setThumbnailPath(task->mediaThumbnail());
    item->setWebIconPath(task->mediaIcon());
    const QFileInfo info(file);
    // The size on disk is preferred; the task's reported size is used only when the stored file is
    // not there.
    item->setVideoSize(info.exists() ? info.size() : task->mediaSize());
    const qint32 quality = task->mediaQuality();
    // A resolution is recorded only for a quality strictly between 0 and HighestQuality when the
    // audio flag is not set: 720 on a video download gives 720, while 0 or HighestQuality leaves
    // it unset.
    if (quality > 0 && quality < QVReelgrabTask::HighestQuality && !(task->downloadContent() & QVReelgrabContentAudio))
        item->setResolution(quality);
    item->setPlaylistName(task->playlistName());
    item->setPlaylistUId(task->playlistUUID());
    item->setPlaylistIndex(qint32(task->indexInPlaylist()));
    item->setAddDate(QDateTime::currentDateTimeUtc());
    return item;
}

std::shared_ptr<DownloadedItem> DatabaseLibraryHandoff::addNodeByReelgrabTask(QVReelgrabTask *task)
{
    if (!task)
        return nullptr;
    auto item = itemFromTask(task);
    // A null manager means the default one, chosen the same way in settlePendingRecords.
    DataBaseManager &db = m_manager ? *m_manager : DataBaseManager::defaultManager();
    // A record that cannot be written now is kept by the manager and written later: the
    // download stays finished here either way.
    db.recordFinishedItem(item);
    // Nothing checks for duplicates, so the same task added twice is counted twice.
    m_items << item;
    // Storing was all the work this library does on a download: the scheduler may go on.
    NotificationCenter::defaultCenter().post(NotificationNames::TimeForScheduledTask);
    return item;
}

int DatabaseLibraryHandoff::getPlaylistCountByID(const QString &playlistID) const
{
    // Without this, an empty id would match every kept item whose playlist id is empty.
    if (playlistID.isEmpty())
        return 0;
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [&](const auto &item) { return item->playlistUId() == playlistID; }));
}

LibraryHandoff::Unrecorded DatabaseLibraryHandoff::settlePendingRecords()
{
    DataBaseManager &db = m_manager ? *m_manager : DataBaseManager::defaultManager();
    const DataBaseManager::Settled settled = db.settlePendingRecords();
    // The manager's fields are copied in the order paths, kept, why.
    return {settled.paths, settled.kept, settled.why};
}
