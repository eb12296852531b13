#include "downloads/store/LogCheckpoint.h"

#include "platform/Dispatch.h"
#include "platform/SafeFileReader.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <sqlite3.h>

namespace {

QMutex g_mutex;
QWaitCondition g_ended;
QSet<QByteArray> g_files; // files with a checkpoint under way
std::function<void()> g_beforeCheckpoint;

void checkpoint(const QByteArray &file)
{
    if (g_beforeCheckpoint)
        g_beforeCheckpoint();
    sqlite3 *db = nullptr;
    // The file may have gone, or been put aside, since the commit: nothing is made in its place.
    if (SafeFileReader::isRegularOrMissing(QFile::decodeName(file))
        && sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        // A connection reads the file only when first asked: until then it knows of no log.
        sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
        // Passive: it copies what no reader still needs and never keeps a writer waiting; what
        // is left goes at a later commit's checkpoint.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close(db);
    QMutexLocker lock(&g_mutex);
    g_files.remove(file);
    g_ended.wakeAll();
}

QByteArray fileOf(sqlite3 *db)
{
    const char *name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? QByteArray(name) : QByteArray();
}

int afterCommit(void *, sqlite3 *db, const char *schema, int pages)
{
    if (pages < LogCheckpoint::Pages)
        return SQLITE_OK;
    const char *name = sqlite3_db_filename(db, schema);
    if (!name || !*name)
        return SQLITE_OK;
    const QByteArray file(name);
    {
        QMutexLocker lock(&g_mutex);
        if (g_files.contains(file))
            return SQLITE_OK;
        g_files.insert(file);
    }
    dispatch::global(dispatch::Priority::Low, [file] { checkpoint(file); });
    return SQLITE_OK;
}

} // namespace

void LogCheckpoint::moveOffThread(sqlite3 *db)
{
    if (db)
        sqlite3_wal_hook(db, &afterCommit, nullptr);
}

void LogCheckpoint::waitForEnd(sqlite3 *db)
{
    const QByteArray file = fileOf(db);
    QMutexLocker lock(&g_mutex);
    while (!file.isEmpty() && g_files.contains(file))
        g_ended.wait(&g_mutex);
}

int LogCheckpoint::underWay()
{
    QMutexLocker lock(&g_mutex);
    return int(g_files.size());
}

void LogCheckpoint::setBeforeCheckpointForTesting(std::function<void()> hook) { g_beforeCheckpoint = std::move(hook); }
