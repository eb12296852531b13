#include "downloads/store/LogCheckpoint.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

bool exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }

} // namespace

// A commit that leaves the log past the mark returns without copying it into the file: a worker
// does, one copy at a time, and then the file holds every row.
TEST(LogCheckpoint, ACommitPastTheMarkLeavesTheCopyToAWorker)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/store");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/checkpoint.db");
    for (const char *side : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(side));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_TRUE(exec(db, "PRAGMA journal_mode=WAL"));
    ASSERT_TRUE(exec(db, "CREATE TABLE t(x BLOB)"));
    ASSERT_TRUE(exec(db, "PRAGMA wal_checkpoint(TRUNCATE)"));
    LogCheckpoint::moveOffThread(db);

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> started{0};
    LogCheckpoint::setBeforeCheckpointForTesting([&] {
        ++started;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    const qint64 before = sizeOf(path);
    // Twice the mark's pages in one commit, then another commit while the copy is held.
    ASSERT_TRUE(exec(db, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                         "INSERT INTO t SELECT zeroblob(8000) FROM n; COMMIT"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return started == 1; }, 60000));
    EXPECT_EQ(sizeOf(path), before);
    ASSERT_TRUE(exec(db, "INSERT INTO t VALUES (zeroblob(10))"));
    EXPECT_EQ(LogCheckpoint::underWay(), 1);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(TestEnvironment::waitFor([] { return LogCheckpoint::underWay() == 0; }, 60000));
    LogCheckpoint::setBeforeCheckpointForTesting({});
    EXPECT_EQ(started, 1);
    EXPECT_GT(sizeOf(path), before + qint64(LogCheckpoint::Pages) * 4096);
    sqlite3_close(db);
}
