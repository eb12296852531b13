/*
 * Writes paused download rows straight into an existing Downloading table through the SQLite C
 * API, so tests can load a queue as if the program had stored it at quit. Both storePaused
 * overloads go through store(), which inserts all rows in one transaction, each carrying a freshly
 * archived QVReelgrabTask as its resume data.
 */
#include "StoredQueue.h"

#include "reelgrab/QVReelgrabTask.h"

#include <QFile>
#include <QUuid>

#include <sqlite3.h>

namespace {

// False if the open, BEGIN, prepare, any step or COMMIT fails; a failed step ends the loop and
// nothing is committed.
bool store(const QString &path, int rows, const QStringList &titles)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // A database locked by another connection is waited on for up to 10 s instead of failing at
    // once.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(db, "INSERT INTO Downloading(DownloadID,PageURL,ResumeData,Status) VALUES(?,?,?,?)", -1,
                                    &st, nullptr)
                     == SQLITE_OK;
    QVReelgrabTask task; // one record for every row: each task that goes logs its end
    for (int i = 1; ok && i <= rows; ++i) {
        task.setGuid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        task.setPageUrl(QStringLiteral("https://videos.example.com/watch?v=%1").arg(i));
        task.setDownloadStatus(QVReelgrabTaskStatusPaused);
        // Only without titles do rows 3, 6, 9… join a play list: i % 2 picks list 0 or 1, and rows
        // - i files them backwards; with rows 6, row 3 is PL1 at 3 and row 6 is PL0 at 0.
        const bool listed = titles.isEmpty() && i % 3 == 0;
        task.setPlaylistName(listed ? QStringLiteral("List %1").arg(i % 2) : QString());
        task.setPlaylistUUID(listed ? QStringLiteral("PL%1").arg(i % 2) : QString());
        task.setIndexInPlaylist(listed ? rows - i : 0);
        // value() gives an empty title when titles is empty or shorter.
        task.setMediaTitle(titles.value(i - 1));
        const QByteArray archive = task.archivedData();
        const QByteArray url = task.pageUrl().toUtf8();
        sqlite3_bind_int64(st, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since url and archive end with the
        // iteration.
        sqlite3_bind_text(st, 2, url.constData(), int(url.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 3, archive.constData(), int(archive.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, QVReelgrabTaskStatusPaused);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

bool StoredQueue::storePaused(const QString &path, int rows)
{
    return store(path, rows, {});
}

bool StoredQueue::storePaused(const QString &path, const QStringList &titles)
{
    return store(path, int(titles.size()), titles);
}
