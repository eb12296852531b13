/*
 * Tests DataBaseManager, which keeps finished downloads in the Downloaded table of an SQLite
 * library file beside the queue's Downloading table. Each test drives the manager's methods and
 * then reads or writes the file directly through the LibraryFixtures helpers execSql, queryColumn
 * and columnsOf, often through a second connection. SetUp gives a fresh folder and an unloaded
 * manager, and tests with several cases call it again so each case starts from nothing. Records
 * that cannot be written are followed through recordFinishedItem, retryPendingRecords and
 * settlePendingRecords into the pending file beside the library and back in at a later load.
 * FailingDisk makes SQLite's writes or its shared-memory index fail, and tests on a SmallDisk
 * tmpfs need root and skip otherwise.
 */
#include "LibraryFixtures.h"

#include "downloads/DataBaseManager.h"
#include "downloads/store/LibrarySchema.h"
#include "downloads/DownloadedItem.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "support/LogLines.h"
#include "support/MessageCapture.h"
#include "support/SmallDisk.h"
#include "support/SpecialFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LibraryFixtures;

namespace {

// Creates the file with O_EXCL, so an existing file makes it fail rather than be overwritten. It
// writes content in one call and reports success only if every byte went and close succeeded. The
// path is raw bytes, so names that are not UTF-8 reach the system unchanged.
bool writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && whole;
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The system's file layer for SQLite, whose writes fail while failWrites is set, as a failing disk's
// do, and whose shared-memory index cannot be made while failIndex is set, as on a disk too full
// for it (no connection opened then can read the file). Registered as the default for the
// connections opened meanwhile; it passes everything else on.
class FailingDisk
{
public:
    // Read on every write or index-map call, so setting one takes effect at once, even for files
    // that are already open.
    static inline std::atomic<bool> failWrites{false};
    static inline std::atomic<bool> failIndex{false};

    // Copies the current default file layer, renames the copy and replaces only xOpen. It then
    // registers the copy as the new default (the second argument 1), so connections opened
    // afterwards go through open below. registered tells the test whether this worked.
    FailingDisk()
    {
        s_real = sqlite3_vfs_find(nullptr);
        s_vfs = *s_real;
        s_vfs.zName = "fennix-failing-disk";
        s_vfs.xOpen = &FailingDisk::open;
        registered = s_real && sqlite3_vfs_register(&s_vfs, 1) == SQLITE_OK;
    }
    // Clears both switches before unregistering, so nothing opened through the copy keeps failing
    // once the object is gone.
    ~FailingDisk()
    {
        failWrites = false;
        failIndex = false;
        if (registered)
            sqlite3_vfs_unregister(&s_vfs);
    }
    // Copying is deleted because the state is static and shared: a copy's destructor would
    // unregister the one layer a second time.
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;

    bool registered = false;

private:
    // Pairs a real method table with a copy whose xWrite, and xShmMap where present, point to this
    // class. Open files use the copy, and real lets the hooks pass calls on.
    struct Methods
    {
        const sqlite3_io_methods *real;
        sqlite3_io_methods failing;
    };

    // Opens through the real layer, then points the file at the failing copy of whatever method
    // table the real open chose. A failed open, or one that set no method table, is left as it is.
    static int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        const int rc = s_real->xOpen(s_real, name, file, flags, outFlags);
        if (rc == SQLITE_OK && file->pMethods)
            file->pMethods = &failingFor(file->pMethods)->failing;
        return rc;
    }
    // Answers SQLITE_IOERR_WRITE while failWrites is set. Otherwise it finds the real table behind
    // this file's copy and passes the write on.
    static int write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
    {
        if (failWrites)
            return SQLITE_IOERR_WRITE;
        return realOf(file->pMethods)->xWrite(file, data, amount, offset);
    }
    // While failIndex is set, mapping the WAL index fails with SQLITE_IOERR_SHMSIZE, so a
    // connection in WAL mode cannot read the file.
    static int shmMap(sqlite3_file *file, int page, int pageSize, int extend, void volatile **mapped)
    {
        if (failIndex)
            return SQLITE_IOERR_SHMSIZE;
        return realOf(file->pMethods)->xShmMap(file, page, pageSize, extend, mapped);
    }
    // One Methods entry per distinct real table, made on first sight under s_lock. xShmMap is
    // replaced only for tables of version 2 or later that have one, since earlier tables have no
    // such slot.
    static Methods *failingFor(const sqlite3_io_methods *real)
    {
        std::lock_guard<std::mutex> guard(s_lock);
        for (Methods &m : s_methods)
            if (m.real == real)
                return &m;
        Methods &m = s_methods.emplace_back(Methods{real, *real});
        m.failing.xWrite = &FailingDisk::write;
        if (real->iVersion >= 2 && real->xShmMap)
            m.failing.xShmMap = &FailingDisk::shmMap;
        return &m;
    }
    // Maps a copy back to its real table by address. A table that is not found is returned
    // unchanged.
    static const sqlite3_io_methods *realOf(const sqlite3_io_methods *failing)
    {
        std::lock_guard<std::mutex> guard(s_lock);
        for (const Methods &m : s_methods)
            if (&m.failing == failing)
                return m.real;
        return failing;
    }

    static inline sqlite3_vfs *s_real = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline std::mutex s_lock;
    static inline std::list<Methods> s_methods; // stable addresses: open files point into it
};

// An item at filePath with a fixed page address, duration (125), size (10 MiB), resolution (720)
// and add date, so tests compare against known values.
std::shared_ptr<DownloadedItem> itemAt(const QString &filePath)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(filePath);
    item->setPageURL(QStringLiteral("https://example.com/watch?v=1"));
    item->setTime(125);
    item->setVideoSize(10 * 1024 * 1024);
    item->setResolution(720);
    item->setAddDate(QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0), Qt::UTC));
    return item;
}

// SetUp makes a fresh library folder and a manager that has not loaded it yet.
class DataBaseManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("library"));
        db = std::make_unique<DataBaseManager>(folder);
    }
    // The library file the manager keeps in its folder, which tests also read and write directly.
    QString dbPath() const { return folder + QStringLiteral("/Library.db"); }
    // Puts in a row whose FilePath holds these bytes as another program may have written them,
    // and reads the library back: the row as read.
    std::shared_ptr<DownloadedItem> rowWithRawPath(qint32 id, const QByteArray &path)
    {
        // Inserts the row through its own SQL, with the path given as a hex blob cast to TEXT, so
        // its bytes go in exactly even when they are not valid UTF-8. It then reads the whole
        // library back and returns the row with this id, or null if the insert failed or the row
        // was not read back.
        if (!execSql(dbPath(), {QStringLiteral("INSERT INTO Downloaded (DownloadID, PageURL, FilePath, ThumbnailPath, Time, "
                                               "Size, Status, Resolution, AddDate) VALUES (%1, '', CAST(X'%2' AS TEXT), '', "
                                               "10, 20, 0, 720, '')")
                                    .arg(id)
                                    .arg(QString::fromLatin1(path.toHex()))}))
            return nullptr;
        const auto items = db->getAllDownloadedItems();
        for (const auto &read : items.value_or(QList<std::shared_ptr<DownloadedItem>>()))
            if (read->downloadID() == id)
                return read;
        return nullptr;
    }
    // Reads FilePath as hex for the same reason: the stored bytes come back exactly, without
    // passing through a QString.
    QByteArray storedPath(qint32 id) const
    {
        return QByteArray::fromHex(
            queryColumn(dbPath(), QStringLiteral("SELECT hex(FilePath) FROM Downloaded WHERE DownloadID = %1").arg(id)).value(0).toString().toLatin1());
    }

    QString folder;
    std::unique_ptr<DataBaseManager> db;
};

} // namespace

// A first load on an empty folder creates Library.db, both media folders, a 15-column Downloaded
// and an 18-column Downloading table, and a WAL journal. The first insert then hands out
// identifier 1 and writes it back into the item.
TEST_F(DataBaseManagerTest, FirstStartCreatesBothTablesInWalModeAndHandsOutOne)
{
    ASSERT_TRUE(db->loadDataBase());
    EXPECT_TRUE(QFileInfo::exists(dbPath()));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Thumbnail")).isDir());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Favicon")).isDir());
    EXPECT_EQ(columnsOf(dbPath(), QStringLiteral("Downloaded")).size(), 15);
    EXPECT_EQ(columnsOf(dbPath(), QStringLiteral("Downloading")).size(), 18);
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("PRAGMA journal_mode")).value(0).toString(), QStringLiteral("wal"));
    EXPECT_TRUE(db->checkDB());

    auto item = itemAt(QStringLiteral("/videos/a.mp4"));
    EXPECT_EQ(db->insertDownloadedItem(*item), 1);
    EXPECT_EQ(item->downloadID(), 1);
}

// With a 022 umask the media folders must not be writable by group or others. The old umask is
// restored right after the load so later tests are unaffected.
TEST_F(DataBaseManagerTest, FoldersFollowTheUmaskNotWorldWritable)
{
    const mode_t old = umask(022);
    ASSERT_TRUE(db->loadDataBase());
    umask(old);
    for (const char *sub : {"/Thumbnail", "/Favicon"}) {
        const auto perms = QFileInfo(folder + QLatin1String(sub)).permissions();
        EXPECT_FALSE(perms & QFileDevice::WriteOther) << sub;
        EXPECT_FALSE(perms & QFileDevice::WriteGroup) << sub;
    }
}

// Worked cases: Downloaded 1 to 7 with Downloading 9 give a maximum of 9 and an insert of 10.
// Downloaded 12 with Downloading 3 gives 13. An empty Downloaded with Downloading 40 gives 41, so
// the queue's identifiers count too.
TEST_F(DataBaseManagerTest, NextIdentifierIsOneMoreThanTheLargestOfBothTables)
{
    struct Case
    {
        QList<int> downloaded;
        QList<int> downloading;
        int expected;
    };
    const Case cases[] = {
        {{}, {}, 1},
        {{1, 2, 3, 4, 5, 6, 7}, {9}, 10},
        {{12}, {3}, 13},
        {{}, {40}, 41},
    };
    // SetUp runs per case for a fresh folder. The rows are added by another connection between the
    // two loads, and the second load is what the maximum is asked after.
    for (const Case &c : cases) {
        SetUp();
        ASSERT_TRUE(db->loadDataBase());
        QStringList rows;
        for (int id : c.downloaded)
            rows << QStringLiteral("INSERT INTO Downloaded (DownloadID, AddDate) VALUES (%1, '')").arg(id);
        for (int id : c.downloading)
            rows << QStringLiteral("INSERT INTO Downloading (DownloadID) VALUES (%1)").arg(id);
        QString error;
        ASSERT_TRUE(execSql(dbPath(), rows, &error)) << error.toStdString();
        ASSERT_TRUE(db->loadDataBase());
        EXPECT_EQ(db->getMaxDownloadID(), c.expected - 1);
        auto item = itemAt(QStringLiteral("/v/x.mp4"));
        EXPECT_EQ(db->insertDownloadedItem(*item), c.expected) << c.expected;
    }
}

// Queue row 50 is added by another connection after the manager's first insert, yet the next
// insert gets 51. The largest identifier is taken again when inserting, not only at load.
TEST_F(DataBaseManagerTest, RowsAddedByAnotherConnectionAreCountedAtInsertTime)
{
    ASSERT_TRUE(db->loadDataBase());
    auto first = itemAt(QStringLiteral("/v/1.mp4"));
    ASSERT_EQ(db->insertDownloadedItem(*first), 1);
    // The dispatcher writes its table through its own connection while ours stays open.
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("INSERT INTO Downloading (DownloadID) VALUES (50)")}));
    auto second = itemAt(QStringLiteral("/v/2.mp4"));
    EXPECT_EQ(db->insertDownloadedItem(*second), 51);
}

// A trigger aborts inserts of one path. The refused insert returns -1, leaves the item's
// identifier at 0 and the table empty, and the identifier 1 goes to the next insert.
TEST_F(DataBaseManagerTest, AFailedInsertKeepsItsIdentifierForTheNext)
{
    ASSERT_TRUE(db->loadDataBase());
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON Downloaded WHEN NEW.FilePath = '/v/refused.mp4' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")}));
    auto refused = itemAt(QStringLiteral("/v/refused.mp4"));
    refused->setDownloadID(0);
    EXPECT_EQ(db->insertDownloadedItem(*refused), -1);
    EXPECT_EQ(refused->downloadID(), 0);
    EXPECT_TRUE(queryColumn(dbPath(), QStringLiteral("SELECT DownloadID FROM Downloaded")).isEmpty());

    auto next = itemAt(QStringLiteral("/v/ok.mp4"));
    EXPECT_EQ(db->insertDownloadedItem(*next), 1);
}

// A download that finishes on a full disk is not forgotten: its record is kept, the user is told
// once, and it is written when there is room again (by the next finish or the retry timer).
TEST_F(DataBaseManagerTest, AFinishedRecordThatMeetsAFullDiskIsKeptToldOnceAndWrittenLater)
{
    // A short retry interval lets the timer write the kept records within the wait below.
    ASSERT_TRUE(db->loadDataBase());
    db->setRetryIntervalForTesting(20);
    QStringList told;
    QObject owner;
    // Each LibraryRecordPending notification adds its object to told, so the test sees how often
    // the user was told and about which file.
    NotificationCenter::defaultCenter().addObserver(&owner, NotificationNames::LibraryRecordPending,
                                                    [&](const Notification &n) { told << n.object.toString(); });
    // A long address needs pages of its own, which a full file cannot have.
    const auto bulky = [](const QString &path) {
        auto item = itemAt(path);
        item->setPageURL(QStringLiteral("https://example.com/") + QString(9000, u'p'));
        return item;
    };
    db->setFullForTesting(true);
    const auto first = bulky(QStringLiteral("/v/first.mp4"));
    const auto second = bulky(QStringLiteral("/v/second.mp4"));
    const auto dropped = bulky(QStringLiteral("/v/deleted-meanwhile.mp4"));
    // All three finishes on a full disk return -1 and are kept in memory. Only the first raises a
    // notification, and none reaches the table.
    EXPECT_EQ(db->recordFinishedItem(first), -1);
    EXPECT_EQ(db->recordFinishedItem(second), -1);
    EXPECT_EQ(db->recordFinishedItem(dropped), -1);
    EXPECT_EQ(db->pendingRecordCount(), 3);
    EXPECT_EQ(told, QStringList{QStringLiteral("/v/first.mp4")});
    EXPECT_TRUE(queryColumn(dbPath(), QStringLiteral("SELECT FilePath FROM Downloaded")).isEmpty());
    // The user removed one from the library before it was written: it is never written.
    EXPECT_TRUE(db->deleteDownloadedItem(*dropped));
    EXPECT_EQ(db->pendingRecordCount(), 2);
    // Still full: a retry writes nothing and tells nobody again.
    EXPECT_EQ(db->retryPendingRecords(), 0);

    db->setFullForTesting(false);
    // Once the disk has room, the retry timer writes the two remaining records with no further
    // calls; the wait allows up to 20000.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return db->pendingRecordCount() == 0; }, 20000));
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT FilePath FROM Downloaded ORDER BY DownloadID")),
              (QVariantList{QStringLiteral("/v/first.mp4"), QStringLiteral("/v/second.mp4")}));
    // The kept records receive identifiers when they are written, in the order they finished.
    EXPECT_GT(first->downloadID(), 0);
    EXPECT_GT(second->downloadID(), first->downloadID());
    EXPECT_EQ(told.size(), 1);
    // With room, the next record is written at once.
    EXPECT_GT(db->recordFinishedItem(itemAt(QStringLiteral("/v/third.mp4"))), second->downloadID());
    NotificationCenter::defaultCenter().removeObserver(&owner);
}

// A finished download whose record meets a full disk survives the quit: at quit the record is
// tried once more; still failing, its path is answered (for the user) and the record stays in
// the small file beside the library, which the next start takes into the library.
TEST_F(DataBaseManagerTest, RecordsStillKeptAtQuitAreNamedAndEnterTheLibraryAtTheNextStart)
{
    ASSERT_TRUE(db->loadDataBase());
    // Each item has a real 100-byte file in the library folder and a page address over 9000
    // characters. A play list name and index are set so the trip through the pending file can be
    // checked.
    const auto bulky = [&](const QString &name) {
        const QString path = folder + QStringLiteral("/") + name;
        writeFile(path, QByteArray(100, 'v'));
        auto item = itemAt(path);
        item->setPageURL(QStringLiteral("https://example.com/") + QString(9000, u'p'));
        item->setPlaylistName(QStringLiteral("A list"));
        item->setPlaylistIndex(3);
        return item;
    };
    // With room at quit, the last try writes them and nothing is left to say.
    db->setFullForTesting(true);
    const auto early = bulky(QStringLiteral("early.mp4"));
    EXPECT_EQ(db->recordFinishedItem(early), -1);
    // A kept record is also written to the pending file at once, not only at quit.
    EXPECT_TRUE(QFileInfo::exists(db->pendingRecordsPath()));
    db->setFullForTesting(false);
    // With room again, settling writes the record, names no paths, gives the item an identifier
    // and removes the pending file.
    const DataBaseManager::Settled roomy = db->settlePendingRecords();
    EXPECT_TRUE(roomy.paths.isEmpty());
    EXPECT_GT(early->downloadID(), 0);
    EXPECT_FALSE(QFileInfo::exists(db->pendingRecordsPath()));

    db->setFullForTesting(true);
    const auto first = bulky(QStringLiteral("first.mp4"));
    const auto second = bulky(QStringLiteral("second.mp4"));
    const auto gone = bulky(QStringLiteral("gone-by-the-next-start.mp4"));
    for (const auto &item : {first, second, gone})
        EXPECT_EQ(db->recordFinishedItem(item), -1);
    // Still full: all three are named, in finishing order, and kept says they remain in the
    // pending file.
    const DataBaseManager::Settled full = db->settlePendingRecords();
    EXPECT_EQ(full.paths, (QStringList{first->filePath(), second->filePath(), gone->filePath()}));
    EXPECT_TRUE(full.kept);
    db.reset(); // the quit: the kept records live in memory no more
    // The file of one kept record is removed before the next start. The library then holds three
    // rows (early, first and second), not four: the gone file's record is not taken in.
    ASSERT_TRUE(QFile::remove(gone->filePath()));

    DataBaseManager next(folder);
    ASSERT_TRUE(next.loadDataBase());
    EXPECT_EQ(next.pendingRecordCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(next.pendingRecordsPath()));
    const auto items = next.getAllDownloadedItems();
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 3);
    // Index 0 is early, written at the first settle. first and second follow and keep their page
    // address, play list fields and add date.
    EXPECT_EQ(items->at(1)->filePath(), first->filePath());
    EXPECT_EQ(items->at(2)->filePath(), second->filePath());
    EXPECT_EQ(items->at(2)->pageURL(), second->pageURL());
    EXPECT_EQ(items->at(2)->playlistName(), QStringLiteral("A list"));
    EXPECT_EQ(items->at(2)->playlistIndex(), 3);
    EXPECT_EQ(items->at(2)->addDate(), second->addDate());
    // Taken once: a later start finds nothing more to take.
    ASSERT_TRUE(next.closeDataBase());
    DataBaseManager third(folder);
    ASSERT_TRUE(third.loadDataBase());
    EXPECT_EQ(third.getAllDownloadedItems()->size(), 3);
}

// A record kept beside the library holds no login: its address is kept without the user part,
// and the queue's row of the same file gives the login back when the record enters the library.
// A file an older version wrote with the password is written again without it.
TEST_F(DataBaseManagerTest, KeptRecordsHoldNoLoginAndTheQueueGivesItBack)
{
    // A password no other text in the test contains, so searching the pending file's bytes for it
    // shows whether the login was written.
    const QByteArray password = "pw-M4RK-5e1d";
    // Long, so the full file has no page for it.
    const QString pad = QStringLiteral("&pad=") + QString(9000, u'p');
    const QString whole = QStringLiteral("https://alice:%1@example.com/watch?v=1").arg(QString::fromLatin1(password)) + pad;
    const QString bare = QStringLiteral("https://example.com/watch?v=1") + pad;
    ASSERT_TRUE(db->loadDataBase());
    const auto downloaded = [&](const QString &name) {
        writeFile(folder + QLatin1Char('/') + name, QByteArray(100, 'v'));
        auto item = itemAt(folder + QLatin1Char('/') + name);
        item->setPageURL(whole);
        return item;
    };
    // queued will get a queue row with the same file and the same whole address. other will get a
    // queue row for its file with a different page. unqueued gets no queue row.
    const auto queued = downloaded(QStringLiteral("queued.mp4"));
    const auto unqueued = downloaded(QStringLiteral("unqueued.mp4"));
    const auto other = downloaded(QStringLiteral("queued-for-another-page.mp4"));
    db->setFullForTesting(true);
    for (const auto &item : {queued, unqueued, other})
        EXPECT_EQ(db->recordFinishedItem(item), -1);
    EXPECT_TRUE(db->settlePendingRecords().kept);
    // The pending file keeps the address's host and path but drops the login.
    EXPECT_FALSE(readBytes(db->pendingRecordsPath()).contains(password));
    EXPECT_TRUE(readBytes(db->pendingRecordsPath()).contains("https://example.com/watch?v=1"));
    db.reset();
    // The queue still names two of the files (its rows keep the address whole).
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("INSERT INTO Downloading (DownloadID, PageURL, FilePath, Status, Size) "
                                                  "VALUES (70, '%1', '%2', 5, 0)")
                                       .arg(whole, queued->filePath()),
                                   QStringLiteral("INSERT INTO Downloading (DownloadID, PageURL, FilePath, Status, Size) "
                                                  "VALUES (71, 'https://bob:x@example.org/other', '%1', 5, 0)")
                                       .arg(other->filePath())}));

    DataBaseManager next(folder);
    ASSERT_TRUE(next.loadDataBase());
    const auto items = next.getAllDownloadedItems();
    ASSERT_TRUE(items.has_value());
    QHash<QString, QString> pages;
    for (const auto &item : *items)
        pages.insert(QFileInfo(item->filePath()).fileName(), item->pageURL());
    // Only a queue row naming the same file and the same address, once the login is set aside,
    // gives the login back. A row for the same file with another page leaves the bare address.
    EXPECT_EQ(pages.value(QStringLiteral("queued.mp4")), whole);
    EXPECT_EQ(pages.value(QStringLiteral("unqueued.mp4")), bare);
    EXPECT_EQ(pages.value(QStringLiteral("queued-for-another-page.mp4")), bare);
    // Taking the records into the library removes the pending file.
    EXPECT_FALSE(QFileInfo::exists(next.pendingRecordsPath()));
    ASSERT_TRUE(next.closeDataBase());

    // A record file an older version wrote keeps the password only until it is written again.
    const QString older = folder + QStringLiteral("/older.mp4");
    writeFile(older, QByteArray(100, 'v'));
    // An older-style pending file is written by hand, with the whole address, login included. A
    // trigger then refuses every insert, so the record cannot leave the file at the next load.
    ASSERT_TRUE(writeBytes(QFile::encodeName(next.pendingRecordsPath()),
                           "[{\"FilePath\":\"" + older.toUtf8() + "\",\"PageURL\":\"" + whole.toUtf8() + "\"}]"));
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Downloaded BEGIN "
                                                  "SELECT RAISE(ABORT, 'no rows today'); END")}));
    DataBaseManager third(folder);
    ASSERT_TRUE(third.loadDataBase());
    // The load keeps the one record and rewrites the file without the password, still naming the
    // file.
    EXPECT_EQ(third.pendingRecordCount(), 1);
    const QByteArray rewritten = readBytes(third.pendingRecordsPath());
    EXPECT_FALSE(rewritten.contains(password)) << rewritten.constData();
    EXPECT_TRUE(rewritten.contains("older.mp4")) << rewritten.constData();
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("DROP TRIGGER refuse")}));
    // With the trigger dropped, one retry writes the record, and the library row keeps the address
    // exactly as the file gave it.
    EXPECT_EQ(third.retryPendingRecords(), 1);
    const auto all = third.getAllDownloadedItems();
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->last()->filePath(), older);
    EXPECT_EQ(all->last()->pageURL(), whole) << "the library keeps the address it was given";
}

// A library that cannot be read at the start (a disk too full for the index every read needs):
// the load says why and keeps no connection, a download finishing meanwhile is kept beside the
// records an earlier run kept (which stay in their file), and once the file can be read every
// later use reads it: the earlier rows, the earlier run's record and this run's.
TEST_F(DataBaseManagerTest, ALibraryThatCannotBeReadIsReadLaterAndNothingReplacesWhatItHolds)
{
    FailingDisk disk;
    ASSERT_TRUE(disk.registered);
    // The manager is made again after the file layer is registered, so its connections open
    // through FailingDisk.
    db = std::make_unique<DataBaseManager>(folder);
    ASSERT_TRUE(db->loadDataBase());
    auto earlier = itemAt(folder + QStringLiteral("/earlier.mp4"));
    ASSERT_GT(db->insertDownloadedItem(*earlier), 0);
    const QString keptEarlier = folder + QStringLiteral("/kept-by-an-earlier-run.mp4");
    writeFile(keptEarlier, QByteArray(100, 'v'));
    // A record left by an earlier run, written straight into the pending file.
    ASSERT_TRUE(writeBytes(QFile::encodeName(db->pendingRecordsPath()),
                           "[{\"FilePath\":\"" + keptEarlier.toUtf8() + "\",\"PageURL\":\"https://example.com/e\"}]"));
    db.reset();

    // With the index unavailable, the load fails and isRead is false. Reads answer nothing, and
    // readFailureText gives SQLite's disk I/O error in the user's wording.
    FailingDisk::failIndex = true;
    DataBaseManager next(folder);
    EXPECT_FALSE(next.loadDataBase());
    EXPECT_FALSE(next.isRead());
    EXPECT_FALSE(next.getAllDownloadedItems().has_value());
    EXPECT_EQ(next.readFailureText(), QStringLiteral("The disk could not be read (disk I/O error)"));
    const QString now = folder + QStringLiteral("/finished-now.mp4");
    writeFile(now, QByteArray(100, 'v'));
    // A download finishing meanwhile is kept. Settling names only it, while the file still holds
    // the earlier run's record as well.
    EXPECT_EQ(next.recordFinishedItem(itemAt(now)), -1);
    const DataBaseManager::Settled settled = next.settlePendingRecords();
    EXPECT_EQ(settled.paths, QStringList{now});
    EXPECT_TRUE(settled.kept);
    const QByteArray kept = readBytes(next.pendingRecordsPath());
    EXPECT_TRUE(kept.contains("kept-by-an-earlier-run.mp4")) << kept.constData();
    EXPECT_TRUE(kept.contains("finished-now.mp4")) << kept.constData();

    // Once the index can be mapped, the next read opens the file. It holds the earlier row, the
    // earlier run's record and this run's, in that order, and nothing stays pending.
    FailingDisk::failIndex = false;
    const auto items = next.getAllDownloadedItems();
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(next.isRead());
    QStringList files;
    for (const auto &item : *items)
        files << QFileInfo(item->filePath()).fileName();
    EXPECT_EQ(files, (QStringList{QStringLiteral("earlier.mp4"), QStringLiteral("kept-by-an-earlier-run.mp4"),
                                  QStringLiteral("finished-now.mp4")}));
    EXPECT_EQ(next.pendingRecordCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(next.pendingRecordsPath()));
}

// A library on a disk mounted read-only (a home remounted, a network disk) is read as it
// stands; each change is refused with the folder and the disk's refusal, and the file keeps its
// bytes. A finished download's record waits and enters the library once the disk takes writes.
TEST_F(DataBaseManagerTest, ALibraryOnAReadOnlyDiskIsReadAndEachChangeIsRefusedWithWhy)
{
    // SmallDisk mounts its own tmpfs, which needs root; other users skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only file system of the test's own needs root";
    SmallDisk disk(folder + QStringLiteral("/disk"), "16m");
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const QString work = folder + QStringLiteral("/disk/work");
    auto writable = std::make_unique<DataBaseManager>(work);
    ASSERT_TRUE(writable->loadDataBase());
    // Two rows are written while the disk takes writes, and the file's bytes are saved afterwards
    // to compare with later.
    for (const char *name : {"first.mp4", "second.mp4"})
        ASSERT_GT(writable->insertDownloadedItem(*itemAt(work + u'/' + QLatin1String(name))), 0);
    writable.reset();
    const QString file = work + QStringLiteral("/Library.db");
    const QByteArray before = readBytes(file);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(disk.setReadOnly(true));

    QStringList told;
    QObject owner;
    // The observer keeps each notification's "why" text.
    NotificationCenter::defaultCenter().addObserver(&owner, NotificationNames::LibraryRecordPending, [&](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("why")).toString();
    });
    DataBaseManager library(work);
    ASSERT_TRUE(library.loadDataBase());
    // The load succeeds read-only and explains why, naming the folder and the system's error text.
    EXPECT_TRUE(library.isReadOnly());
    const QString why = QStringLiteral("The library is read-only, as the folder %1 cannot be written (Read-only file system)").arg(work);
    EXPECT_EQ(library.readOnlyText(), why);
    const auto items = library.getAllDownloadedItems();
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(items->at(1)->filePath(), work + QStringLiteral("/second.mp4"));

    // A rename of the first row, a delete, a reorder, an insert and the canWrite question must
    // each be refused. Each must leave writeFailureText at the same reason.
    const auto renamed = itemAt(work + QStringLiteral("/renamed.mp4"));
    renamed->setDownloadID(items->at(0)->downloadID());
    const struct
    {
        const char *change;
        std::function<bool()> refused;
    } changes[] = {
        {"rename", [&] { return !library.updateDownloadedItem(*renamed); }},
        {"delete", [&] { return !library.deleteDownloadedItem(*items->at(1)); }},
        {"stored order", [&] { return !library.saveDataByorder({}, {items->at(1), items->at(0)}); }},
        {"insert", [&] { return library.insertDownloadedItem(*itemAt(work + QStringLiteral("/third.mp4"))) < 0; }},
        {"asked first", [&] { return !library.canWrite(); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(library.writeFailureText(), why);
    }
    const QString finished = folder + QStringLiteral("/finished.mp4");
    writeFile(finished, QByteArray(100, 'v'));
    // A finish is kept and the user is told once with that reason. The file keeps its bytes and
    // the library still reads two rows.
    EXPECT_EQ(library.recordFinishedItem(itemAt(finished)), -1);
    EXPECT_EQ(library.pendingRecordCount(), 1);
    EXPECT_EQ(told, QStringList{why});
    EXPECT_EQ(readBytes(file), before) << "the library file changed";
    EXPECT_EQ(library.getAllDownloadedItems()->size(), 2);

    // With writes allowed again, one retry writes the kept record, and the read-only state and
    // text clear. The delete refused earlier now succeeds.
    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_EQ(library.retryPendingRecords(), 1);
    EXPECT_FALSE(library.isReadOnly());
    EXPECT_TRUE(library.readOnlyText().isEmpty());
    QStringList files;
    for (const auto &item : library.getAllDownloadedItems().value_or(QList<std::shared_ptr<DownloadedItem>>()))
        files << QFileInfo(item->filePath()).fileName();
    EXPECT_EQ(files, (QStringList{QStringLiteral("first.mp4"), QStringLiteral("second.mp4"), QStringLiteral("finished.mp4")}));
    EXPECT_TRUE(library.deleteDownloadedItem(*items->at(1)));
    ASSERT_TRUE(library.closeDataBase());
    NotificationCenter::defaultCenter().removeObserver(&owner);
}

// The user is told what stopped a record: a full disk, a lock another program holds, a refusal
// of the file itself; "full" only when the disk is.
TEST_F(DataBaseManagerTest, AKeptRecordSaysWhatStoppedItsWrite)
{
    FailingDisk disk;
    ASSERT_TRUE(disk.registered);
    db = std::make_unique<DataBaseManager>(folder);
    ASSERT_TRUE(db->loadDataBase());
    // A second raw connection to the same file, used to take a write lock or add a trigger without
    // the manager knowing.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &other), SQLITE_OK);
    const auto run = [other](const char *sql) { return sqlite3_exec(other, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    QStringList told;
    QObject owner;
    // " (full)" is added when the notification's full flag is set, so one string checks both the
    // reason and the flag.
    NotificationCenter::defaultCenter().addObserver(&owner, NotificationNames::LibraryRecordPending, [&](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("why")).toString()
                    + (n.userInfo.value(QStringLiteral("full")).toBool() ? QStringLiteral(" (full)") : QString());
    });
    // Each case has a block that makes the next write fail one way and a lift that undoes it. Both
    // return true on success so the ASSERTs can check them; the failing-writes lift negates the
    // assignment's false to return true.
    const struct
    {
        const char *name;
        std::function<bool()> block, lift;
        QString why;
        bool full = false;
    } cases[] = {
        {"disk full", [&] { db->setFullForTesting(true); return true; }, [&] { db->setFullForTesting(false); return true; },
         QStringLiteral("The disk is full"), true},
        {"locked by another program", [&] { return run("BEGIN IMMEDIATE"); }, [&] { return run("ROLLBACK"); },
         QStringLiteral("The library file is locked by another program")},
        {"refused by the file",
         [&] { return run("CREATE TRIGGER refuse BEFORE INSERT ON Downloaded BEGIN SELECT RAISE(ABORT, 'no rows today'); END"); },
         [&] { return run("DROP TRIGGER refuse"); }, QStringLiteral("The library file could not be written (no rows today)")},
        {"a disk that fails its writes", [] { return FailingDisk::failWrites = true; }, [] { return !(FailingDisk::failWrites = false); },
         QStringLiteral("The disk could not be written (disk I/O error)")},
    };
    // Per case: block, finish one item (-1 and one notification with the case's reason), settle
    // (only that path, with the same why), lift, and one retry writes it. The next case therefore
    // starts with nothing pending.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        ASSERT_TRUE(c.block());
        // A long address needs pages of its own, which a full file cannot have.
        const auto item = itemAt(folder + QStringLiteral("/%1.mp4").arg(QLatin1String(c.name)));
        item->setPageURL(QStringLiteral("https://example.com/") + QString(9000, u'p'));
        EXPECT_EQ(db->recordFinishedItem(item), -1);
        EXPECT_EQ(told, QStringList{c.why + (c.full ? QStringLiteral(" (full)") : QString())});
        const DataBaseManager::Settled settled = db->settlePendingRecords();
        EXPECT_EQ(settled.paths, QStringList{item->filePath()});
        EXPECT_EQ(settled.why, c.why);
        ASSERT_TRUE(c.lift());
        EXPECT_EQ(db->retryPendingRecords(), 1);
    }
    NotificationCenter::defaultCenter().removeObserver(&owner);
    sqlite3_close(other);
}

// At start, finished downloads the queue still names (its record could not be written) enter
// the library; one already there or whose file is gone only leaves the queue.
TEST_F(DataBaseManagerTest, FinishedDownloadsTheQueueStillNamesAreMovedToTheLibraryAtStart)
{
    // One file is already in the library (listed) and one is known only to the queue (kept). The
    // manager is closed so the queue rows below are written by another connection.
    ASSERT_TRUE(db->loadDataBase());
    const QString kept = folder + QStringLiteral("/kept.mp4"), listed = folder + QStringLiteral("/listed.mp4");
    writeFile(kept, QByteArray(4321, 'k'));
    writeFile(listed, QByteArray(10, 'l'));
    auto already = itemAt(listed);
    ASSERT_GT(db->insertDownloadedItem(*already), 0);
    ASSERT_TRUE(db->closeDataBase());
    // A queue row with the given id, an address made from it, the path and a status. In this test
    // the rows with 9 are the ones moved as finished, and the row with 6 stays.
    const auto row = [](int id, const QString &file, int status) {
        return QStringLiteral("INSERT INTO Downloading(DownloadID,PageURL,FilePath,Status,AddDate) "
                              "VALUES(%1,'https://example.com/%1','%2',%3,'2026-01-02 03:04:05 +0000')")
            .arg(id)
            .arg(file)
            .arg(status);
    };
    // Row 7 (kept, its file present) moves into the library. Row 8 (listed, already in the
    // library) and row 9 (gone, no file) only leave the queue. Row 10, with status 6, stays.
    ASSERT_TRUE(execSql(dbPath(), {row(7, kept, 9), row(8, listed, 9), row(9, folder + QStringLiteral("/gone.mp4"), 9),
                                   row(10, folder + QStringLiteral("/half.mp4"), 6)}));

    // No loadDataBase here: the first read opens the file and does the moving.
    DataBaseManager next(folder);
    const auto items = next.getAllDownloadedItems();
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    // The moved row keeps queue id 7 and its address. Its size is the file's 4321 bytes, since the
    // queue row sets no Size, and it gets a valid add date.
    EXPECT_EQ(items->at(1)->filePath(), kept);
    EXPECT_EQ(items->at(1)->downloadID(), 7);
    EXPECT_EQ(items->at(1)->videoSize(), 4321);
    EXPECT_EQ(items->at(1)->pageURL(), QStringLiteral("https://example.com/7"));
    EXPECT_TRUE(items->at(1)->addDate().isValid());
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT DownloadID FROM Downloading")), QVariantList{10});

    // Recording a file takes the queue's finished row of it: removed from the library later, it
    // does not come back at the next start.
    ASSERT_TRUE(execSql(dbPath(), {row(11, listed + QStringLiteral(".2"), 9)}));
    writeFile(listed + QStringLiteral(".2"), QByteArray(3, 'l'));
    EXPECT_GT(next.insertDownloadedItem(*itemAt(listed + QStringLiteral(".2"))), 0);
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT DownloadID FROM Downloading")), QVariantList{10});

    // A download recorded by a run whose first use of the file moves the queue's finished row of
    // the same download in (the queue wrote it while the library could not be read): one record.
    ASSERT_TRUE(next.closeDataBase());
    const QString late = folder + QStringLiteral("/late.mp4");
    writeFile(late, QByteArray(5, 'l'));
    ASSERT_TRUE(execSql(dbPath(), {row(12, late, 9)}));
    DataBaseManager third(folder);
    // recordFinishedItem is this manager's first use of the file, so opening moves queue row 12 in
    // first. The record must then fall into that same row: one row for late.mp4, with the returned
    // identifier.
    const qint32 id = third.recordFinishedItem(itemAt(late));
    const QVariantList recorded = queryColumn(dbPath(), QStringLiteral("SELECT DownloadID FROM Downloaded WHERE FilePath = '%1'").arg(late));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first().toLongLong(), id);
}

// Deleting row 2 does not free its identifier within the run: the next insert gets 3.
TEST_F(DataBaseManagerTest, IdentifiersAreNotReusedAfterADeleteInOneRun)
{
    ASSERT_TRUE(db->loadDataBase());
    auto a = itemAt(QStringLiteral("/v/a.mp4"));
    auto b = itemAt(QStringLiteral("/v/b.mp4"));
    ASSERT_EQ(db->insertDownloadedItem(*a), 1);
    ASSERT_EQ(db->insertDownloadedItem(*b), 2);
    ASSERT_TRUE(db->deleteDownloadedItem(*b));
    auto c = itemAt(QStringLiteral("/v/c.mp4"));
    EXPECT_EQ(db->insertDownloadedItem(*c), 3);
}

// Worked from the cases: statuses 0, 1 and 3 are stored as 0, 5 stays 5, and 6 is stored as 5. A
// row another program wrote with 6 also reads back as 5.
TEST_F(DataBaseManagerTest, StatusIsStoredAsConvertedOrPlain)
{
    struct Case
    {
        qint32 status;
        qint64 stored;
        qint32 readBack;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {6, 5, 5}, {3, 0, 0}};
    ASSERT_TRUE(db->loadDataBase());
    for (const Case &c : cases) {
        auto item = itemAt(QStringLiteral("/v/status%1.mp4").arg(c.status));
        item->setStatus(c.status);
        const qint32 id = db->insertDownloadedItem(*item);
        ASSERT_GT(id, 0);
        EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT Status FROM Downloaded WHERE DownloadID = %1").arg(id))
                      .value(0).toLongLong(), c.stored) << c.status;
    }
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("INSERT INTO Downloaded (DownloadID, Status, AddDate) VALUES (99, 6, '')")}));
    const auto items = db->getAllDownloadedItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 6);
    // The five inserted rows read back first, in insertion order, and the raw row with id 99 comes
    // last.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items->at(i)->status(), cases[i].readBack) << cases[i].status;
    EXPECT_EQ(items->at(5)->status(), 5);

    // Updates follow the same rule.
    auto update = items->at(0);
    // An update to 6 stores 5 as well.
    update->setStatus(6);
    ASSERT_TRUE(db->updateDownloadedItem(*update));
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT Status FROM Downloaded WHERE DownloadID = %1")
                                        .arg(update->downloadID())).value(0).toLongLong(), 5);
}

// Quotes, percent signs, SQL keywords, non-ASCII letters, and a time and size above 2^32 must
// survive an insert and a read by a second manager unchanged.
TEST_F(DataBaseManagerTest, EveryFieldRoundTripsIncludingHostileText)
{
    ASSERT_TRUE(db->loadDataBase());
    const QString hostile = QStringLiteral("/home/u/Vidéos/\"quoted\" it's 100% done; DROP TABLE Downloaded;--/日本語 ñ.mp4");
    auto item = itemAt(hostile);
    item->setPageURL(QStringLiteral("https://example.com/?q=\"a\"&b='c'%20;"));
    item->setThumbnailPath(QStringLiteral("/t/thumb 'x'.jpg"));
    item->setStatus(5);
    item->setCovertedFilePath(QStringLiteral("/c/\"conv\".mkv"));
    item->setWebIconPath(QStringLiteral("/i/%s%n.ico"));
    item->setSubtitlePath(QStringLiteral("/s/sub;1.srt"));
    item->setPlaylistName(QStringLiteral("Liste « été »"));
    item->setPlaylistUId(QStringLiteral("PL-'1'"));
    item->setPlaylistIndex(4);
    item->setTime(Q_INT64_C(5000000000));
    item->setVideoSize(Q_INT64_C(6000000000));
    const qint32 id = db->insertDownloadedItem(*item);
    ASSERT_EQ(id, 1);

    // The lookup matches the exact path only. One character shorter, a column's name, a LIKE
    // wildcard or an empty string must all miss.
    EXPECT_TRUE(db->isTheFileInDataBase(hostile));
    EXPECT_FALSE(db->isTheFileInDataBase(hostile.left(hostile.size() - 1)));
    // A path that names a column must not compare the column with itself.
    EXPECT_FALSE(db->isTheFileInDataBase(QStringLiteral("FilePath")));
    EXPECT_FALSE(db->isTheFileInDataBase(QStringLiteral("%")));
    EXPECT_FALSE(db->isTheFileInDataBase(QString()));

    DataBaseManager reopened(folder);
    const auto items = reopened.getAllDownloadedItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    const auto &back = *items->front();
    EXPECT_EQ(back.downloadID(), id);
    EXPECT_EQ(back.filePath(), hostile);
    EXPECT_EQ(back.pageURL(), item->pageURL());
    EXPECT_EQ(back.thumbnailPath(), item->thumbnailPath());
    EXPECT_EQ(back.time(), item->time());
    EXPECT_EQ(back.videoSize(), item->videoSize());
    EXPECT_EQ(back.status(), 5);
    EXPECT_EQ(back.resolution(), 720);
    EXPECT_EQ(back.addDate(), item->addDate());
    EXPECT_EQ(back.covertedFilePath(), item->covertedFilePath());
    EXPECT_EQ(back.webIconPath(), item->webIconPath());
    EXPECT_EQ(back.storedSubtitlePath(), item->storedSubtitlePath());
    EXPECT_EQ(back.playlistName(), item->playlistName());
    EXPECT_EQ(back.playlistUId(), item->playlistUId());
    EXPECT_EQ(back.playlistIndex(), 4);
    // The add date is stored as text with a UTC offset of +0000.
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT AddDate FROM Downloaded")).value(0).toString(),
              QStringLiteral("2024-01-15 10:30:00 +0000"));
}

// Each case inserts a raw row, changes the time (and, in the last case, the path) and updates it.
// A path the update leaves alone keeps its original bytes, even when they are not UTF-8; a path
// the user changed is written as given.
TEST_F(DataBaseManagerTest, AStoredPathThatIsNotUtf8KeepsItsBytesWhenTheRowIsUpdated)
{
    const struct
    {
        const char *name;
        QByteArray stored;   // FilePath as another program wrote it
        const char *newPath; // nullptr: the update keeps the path
        QByteArray expected;
    } cases[] = {
        {"a Latin-1 name", QByteArray("/media/v/caf\xe9.mp4"), nullptr, QByteArray("/media/v/caf\xe9.mp4")},
        {"a cut UTF-8 sequence", QByteArray("/media/v/\xe2\x82.mp4"), nullptr, QByteArray("/media/v/\xe2\x82.mp4")},
        {"a valid UTF-8 name", QByteArray("/media/v/caf\xc3\xa9.mp4"), nullptr, QByteArray("/media/v/caf\xc3\xa9.mp4")},
        {"a Latin-1 name the user moved", QByteArray("/media/v/caf\xe9.mp4"), "/media/w/cafe.mp4", QByteArray("/media/w/cafe.mp4")},
    };
    ASSERT_TRUE(db->loadDataBase());
    qint32 id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const auto item = rowWithRawPath(id, c.stored);
        ASSERT_TRUE(item);
        item->setTime(99);
        if (c.newPath)
            item->setFilePath(QString::fromUtf8(c.newPath));
        ASSERT_TRUE(db->updateDownloadedItem(*item));
        EXPECT_EQ(storedPath(id), c.expected);
        EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT Time FROM Downloaded WHERE DownloadID = %1").arg(id)).value(0), 99);
    }
}

// Reading a row whose path names an existing plain file with a non-UTF-8 name renames the file to
// a readable UTF-8 name and stores that name in the row. Latin-1 bytes become their UTF-8 form, a
// control byte becomes '_', and an already taken name gets " (2)". No file, a non-UTF-8 folder, or
// a link leaves the row's bytes as stored.
TEST_F(DataBaseManagerTest, AFileWhoseNameIsNotUtf8IsRenamedSoItsRowReachesIt)
{
    // Stored names relative to a fresh folder; "taken" files stand at their names beforehand.
    const struct
    {
        const char *name;
        QByteArray stored;
        QList<QByteArray> taken;
        bool isLink;
        QByteArray expected; // the row's path afterwards, relative; empty: the stored bytes stay
    } cases[] = {
        {"a Latin-1 name", "caf\xe9.mp4", {}, false, "caf\xc3\xa9.mp4"},
        {"UTF-8 and Latin-1 mixed", "\xc3\xa9t\xe9 2.mkv", {}, false, "\xc3\xa9t\xc3\xa9 2.mkv"},
        {"a control byte", "a\x81"
                           "b.mp4",
         {},
         false,
         "a_b.mp4"},
        {"the readable name is taken", "d\xe9j\xe0.mp4", {"d\xc3\xa9j\xc3\xa0.mp4"}, false, "d\xc3\xa9j\xc3\xa0 (2).mp4"},
        {"no file there", "gone\xe9.mp4", {}, false, ""},
        {"a folder that is not UTF-8", "dir\xff/x\xe9.mp4", {}, false, ""},
        {"a link, not a file", "link\xe9.mp4", {}, true, ""},
    };
    ASSERT_TRUE(db->loadDataBase());
    const QByteArray root = QFile::encodeName(freshFolder(QStringLiteral("names")));
    qint32 id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const QByteArray stored = root + '/' + c.stored;
        // A stored path with a folder part gets that folder, with its non-UTF-8 name, made first.
        if (c.stored.contains('/')) {
            ASSERT_EQ(::mkdir((root + '/' + c.stored.first(c.stored.indexOf('/'))).constData(), 0700), 0);
        }
        // The link case points a symbolic link at /dev/null. The "gone" case writes no file at
        // all.
        if (c.isLink) {
            ASSERT_EQ(::symlink("/dev/null", stored.constData()), 0);
        } else if (!c.stored.startsWith("gone")) {
            ASSERT_TRUE(writeBytes(stored, "movie"));
        }
        for (const QByteArray &taken : c.taken) {
            ASSERT_TRUE(writeBytes(root + '/' + taken, "someone else's"));
        }
        const auto item = rowWithRawPath(id, stored);
        ASSERT_TRUE(item);
        const QByteArray row = storedPath(id);
        // An empty expected path means the row must keep exactly its stored bytes.
        if (c.expected.isEmpty()) {
            EXPECT_EQ(row, stored);
            continue;
        }
        const QByteArray expected = root + '/' + c.expected;
        EXPECT_EQ(row, expected);
        EXPECT_EQ(item->filePath(), QString::fromUtf8(expected));
        EXPECT_EQ(readBytes(item->filePath()), "movie");
        // The old name must no longer exist, and any file that held the readable name keeps its
        // own content.
        EXPECT_NE(::access(stored.constData(), F_OK), 0);
        for (const QByteArray &taken : c.taken)
            EXPECT_EQ(readBytes(QString::fromUtf8(root + '/' + taken)), "someone else's");
    }
}

// A default item's null strings are written as empty text, so comparing those columns with ''
// matches the row.
TEST_F(DataBaseManagerTest, NullStringsAreStoredAsEmptyText)
{
    ASSERT_TRUE(db->loadDataBase());
    DownloadedItem bare;
    ASSERT_EQ(db->insertDownloadedItem(bare), 1);
    EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT COUNT(*) FROM Downloaded WHERE PageURL = '' AND "
                                                   "FilePath = '' AND CovertedPath = '' AND PlaylistUID = ''"))
                  .value(0).toLongLong(), 1);
}

// An item with no add date gets the current time at insert, written back into the item. Raw rows
// show that an offset is converted to UTC (10:15 at +0200 reads as 08:15 UTC). Words or an
// impossible day leave only the date empty.
TEST_F(DataBaseManagerTest, AddDateIsSetWhenMissingAndReadWithOneFixedFormat)
{
    ASSERT_TRUE(db->loadDataBase());
    auto undated = itemAt(QStringLiteral("/v/now.mp4"));
    undated->setAddDate(QDateTime());
    // Set one second back because the stored date keeps whole seconds only.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_EQ(db->insertDownloadedItem(*undated), 1);
    ASSERT_TRUE(undated->addDate().isValid());

    ASSERT_TRUE(execSql(dbPath(), {
        QStringLiteral("INSERT INTO Downloaded (DownloadID, FilePath, AddDate) VALUES (2, '/v/offset.mp4', '2015-03-02 10:15:00 +0200')"),
        QStringLiteral("INSERT INTO Downloaded (DownloadID, FilePath, Time, AddDate) VALUES (3, '/v/words.mp4', 42, 'next Tuesday')"),
        QStringLiteral("INSERT INTO Downloaded (DownloadID, FilePath, AddDate) VALUES (4, '/v/bad.mp4', '2015-02-30 10:15:00 +0000')"),
    }));
    const auto items = db->getAllDownloadedItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 4);
    EXPECT_GE(items->at(0)->addDate(), before);
    EXPECT_EQ(items->at(0)->addDate().toSecsSinceEpoch(), undated->addDate().toSecsSinceEpoch());
    EXPECT_EQ(items->at(1)->addDate(), QDateTime(QDate(2015, 3, 2), QTime(8, 15, 0), Qt::UTC));
    // Unreadable dates leave the date empty; the rest of the row stays.
    EXPECT_FALSE(items->at(2)->addDate().isValid());
    EXPECT_EQ(items->at(2)->filePath(), QStringLiteral("/v/words.mp4"));
    EXPECT_EQ(items->at(2)->time(), 42);
    EXPECT_FALSE(items->at(3)->addDate().isValid());
    EXPECT_EQ(items->at(3)->downloadID(), 4);
}

// The update replaces FilePath, so the new path is found and the old one is not. A negative
// identifier is refused by both update and delete, and the delete of the real row empties the
// library.
TEST_F(DataBaseManagerTest, UpdateAndDeleteWorkOnTheRowAndRejectNegativeIdentifiers)
{
    ASSERT_TRUE(db->loadDataBase());
    auto item = itemAt(QStringLiteral("/v/a.mkv"));
    ASSERT_EQ(db->insertDownloadedItem(*item), 1);
    item->setFilePath(QStringLiteral("/v/a \"new\".mp4"));
    item->setCovertedFilePath(QStringLiteral("/v/a \"new\".mp4"));
    item->setVideoSize(77);
    ASSERT_TRUE(db->updateDownloadedItem(*item));
    EXPECT_TRUE(db->isTheFileInDataBase(QStringLiteral("/v/a \"new\".mp4")));
    EXPECT_FALSE(db->isTheFileInDataBase(QStringLiteral("/v/a.mkv")));

    DownloadedItem negative;
    negative.setDownloadID(-1);
    EXPECT_FALSE(db->updateDownloadedItem(negative));
    EXPECT_FALSE(db->deleteDownloadedItem(negative));

    EXPECT_TRUE(db->deleteDownloadedItem(*item));
    const auto items = db->getAllDownloadedItems();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->isEmpty());
}

namespace {

// CREATE statements of older builds: before the site icon, subtitle and play-list columns,
// and before the play-list columns only.
const QStringList OldestSchema = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS Downloaded(DownloadID int PRIMARY KEY,PageURL varchar,FilePath varchar,"
                   "ThumbnailPath varchar,Time BIGINT,Size BIGINT,Status int,Resolution int,AddDate vachar NOT NULL,"
                   "CovertedPath varchar)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS Downloading(DownloadID int PRIMARY KEY,PageURL varchar,DownURL varchar,"
                   "Title varchar,FilePath varchar,ThumbnailPath varchar,WebIconPath varchar,ResumeData BLOB,Status int,"
                   "Size BIGINT,DownloadSize BIGINT,AddDate varchar,Resolution int)"),
};
const QStringList BeforePlaylists = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS Downloaded(DownloadID int PRIMARY KEY,PageURL varchar,FilePath varchar,"
                   "ThumbnailPath varchar,Time BIGINT,Size BIGINT,Status int,Resolution int,AddDate vachar NOT NULL,"
                   "CovertedPath varchar,WebIconPath varchar NULL,SubtitlePath varchar NULL)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS Downloading(DownloadID int PRIMARY KEY,PageURL varchar,DownURL varchar,"
                   "Title varchar,FilePath varchar,ThumbnailPath varchar,WebIconPath varchar,ResumeData BLOB,Status int,"
                   "Size BIGINT,DownloadSize BIGINT,AddDate varchar,Resolution int,Cookie varchar NULL,URLType int,"
                   "SubtitlePath varchar NULL,OnlyAudio int,GUID varchar)"),
};

} // namespace

// Both older layouts get a fresh folder holding 25 rows and queue row 30. Odd ids are written with
// status 6 and must read as 5, even ids as 0, sizes as id * 1000, and the new columns empty. The
// next insert gets 31 because the queue's 30 counts.
TEST_F(DataBaseManagerTest, OlderFilesGainTheMissingColumnsAndKeepEveryRow)
{
    const QStringList newDownloaded = {
        QStringLiteral("DownloadID"), QStringLiteral("PageURL"), QStringLiteral("FilePath"),
        QStringLiteral("ThumbnailPath"), QStringLiteral("Time"), QStringLiteral("Size"), QStringLiteral("Status"),
        QStringLiteral("Resolution"), QStringLiteral("AddDate"), QStringLiteral("CovertedPath"),
        QStringLiteral("WebIconPath"), QStringLiteral("SubtitlePath"), QStringLiteral("PlaylistTitle"),
        QStringLiteral("PlaylistUID"), QStringLiteral("PlaylistIndex")};
    for (const QStringList &schema : {OldestSchema, BeforePlaylists}) {
        SetUp();
        QStringList fixture = schema;
        // The day is 1 + id % 9, so it stays one digit after the literal '0'.
        for (int id = 1; id <= 25; ++id)
            fixture << QStringLiteral("INSERT INTO Downloaded (DownloadID, PageURL, FilePath, Time, Size, Status, "
                                      "Resolution, AddDate, CovertedPath) VALUES (%1, 'https://e.com/%1', "
                                      "'/v/old %1.flv', %1, %2, %3, 360, '2014-06-0%4 12:00:00 +0000', '')")
                           .arg(id).arg(id * 1000).arg(id % 2 ? 6 : 0).arg(1 + id % 9);
        fixture << QStringLiteral("INSERT INTO Downloading (DownloadID, PageURL, Status) VALUES (30, 'https://e.com/run', 2)");
        QString error;
        ASSERT_TRUE(execSql(dbPath(), fixture, &error)) << error.toStdString();

        ASSERT_TRUE(db->loadDataBase());
        EXPECT_TRUE(db->movedAsidePath().isEmpty());
        EXPECT_EQ(columnsOf(dbPath(), QStringLiteral("Downloaded")), newDownloaded);
        for (const char *column : {"Cookie", "URLType", "SubtitlePath", "OnlyAudio", "GUID"})
            EXPECT_TRUE(columnsOf(dbPath(), QStringLiteral("Downloading")).contains(QLatin1String(column))) << column;
        EXPECT_TRUE(db->checkDB());

        const auto items = db->getAllDownloadedItems();
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 25);
        for (int i = 0; i < 25; ++i) {
            const auto &item = *items->at(i);
            const int id = i + 1;
            EXPECT_EQ(item.downloadID(), id);
            EXPECT_EQ(item.filePath(), QStringLiteral("/v/old %1.flv").arg(id));
            EXPECT_EQ(item.videoSize(), id * 1000);
            EXPECT_EQ(item.status(), id % 2 ? 5 : 0);
            EXPECT_EQ(item.addDate(), QDateTime(QDate(2014, 6, 1 + id % 9), QTime(12, 0), Qt::UTC));
            EXPECT_EQ(item.playlistName(), QString(QLatin1String("")));
            EXPECT_EQ(item.playlistIndex(), 0);
        }
        EXPECT_EQ(queryColumn(dbPath(), QStringLiteral("SELECT COUNT(*) FROM Downloading")).value(0).toLongLong(), 1);

        // The migrated varchar PlaylistIndex still stores and reads as a number.
        auto added = itemAt(QStringLiteral("/v/new.mp4"));
        added->setPlaylistName(QStringLiteral("P"));
        added->setPlaylistIndex(7);
        EXPECT_EQ(db->insertDownloadedItem(*added), 31);
        const auto again = db->getAllDownloadedItems();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->back()->playlistIndex(), 7);

        // A second load finds nothing more to add.
        ASSERT_TRUE(db->loadDataBase());
        EXPECT_EQ(columnsOf(dbPath(), QStringLiteral("Downloaded")), newDownloaded);
    }
}

// A library an earlier build wrote (without the play list columns) on a disk mounted read-only is
// read as a current one is: its copy in memory is brought up to date, the file keeps its bytes
// and its layout, and each change is refused with why. In both journal modes: a file in WAL mode
// is read through its copy anyway; one with a rollback journal would open directly.
TEST_F(DataBaseManagerTest, AnOlderLibraryOnAReadOnlyDiskIsReadWithoutTouchingTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only file system of the test's own needs root";
    SmallDisk disk(folder + QStringLiteral("/disk"), "16m");
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const struct
    {
        const char *name;
        const char *journal;
    } cases[] = {{"wal", "WAL"}, {"rollback", "DELETE"}};
    // Each journal mode gets its own folder on the small disk.
    const auto workOf = [&](const char *name) { return folder + QStringLiteral("/disk/") + QLatin1String(name); };
    QHash<QString, QByteArray> before;
    for (const auto &c : cases) {
        const QString work = workOf(c.name);
        auto writable = std::make_unique<DataBaseManager>(work);
        ASSERT_TRUE(writable->loadDataBase());
        for (const char *name : {"first.mp4", "second.mp4"})
            ASSERT_GT(writable->insertDownloadedItem(*itemAt(work + u'/' + QLatin1String(name))), 0);
        writable.reset();
        const QString file = work + QStringLiteral("/Library.db");
        QString error;
        // The fixture helper rewrites the file in the layout without play list columns and in the
        // given journal mode. Its bytes are saved afterwards.
        ASSERT_TRUE(makeBeforePlaylists(file, QLatin1String(c.journal), &error)) << error.toStdString();
        before[c.name] = readBytes(file);
    }
    ASSERT_TRUE(disk.setReadOnly(true));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = workOf(c.name);
        DataBaseManager library(work);
        // Loading must succeed read-only in both modes and give both rows. The delete is refused
        // with the folder's read-only reason, and the file's bytes stay unchanged.
        ASSERT_TRUE(library.loadDataBase()) << library.readFailureText().toStdString();
        EXPECT_TRUE(library.isReadOnly());
        const auto items = library.getAllDownloadedItems();
        ASSERT_TRUE(items.has_value()) << library.readFailureText().toStdString();
        QStringList files;
        for (const auto &item : *items)
            files << QFileInfo(item->filePath()).fileName();
        EXPECT_EQ(files, (QStringList{QStringLiteral("first.mp4"), QStringLiteral("second.mp4")}));
        ASSERT_FALSE(items->isEmpty());
        EXPECT_FALSE(library.deleteDownloadedItem(*items->at(0)));
        EXPECT_EQ(library.writeFailureText(),
                  QStringLiteral("The library is read-only, as the folder %1 cannot be written (Read-only file system)").arg(work));
        EXPECT_EQ(readBytes(work + QStringLiteral("/Library.db")), before[c.name]) << "the library file changed";
        ASSERT_TRUE(library.closeDataBase());
    }
    ASSERT_TRUE(disk.setReadOnly(false));
    // Once the disk takes writes again, each file still has the older layout's 12 Downloaded
    // columns, so the upgrade was made only to the copy in memory.
    for (const auto &c : cases)
        EXPECT_EQ(columnsOf(workOf(c.name) + QStringLiteral("/Library.db"), QStringLiteral("Downloaded")).size(), 12)
            << c.name << ": the file's layout changed";
}

// What the log says on opening a library file: each column an older file gains, and the table
// that could not be made.
TEST_F(DataBaseManagerTest, LogLinesNameTheAddedColumnsAndTheTableThatCannotBeMade)
{
    // The lines expected for the oldest layout, in order. SubtitlePath appears twice because both
    // of that layout's tables lack it.
    const QString oldest[] = {QStringLiteral("==>>ADD COLUMN Cookie SUCCESS"), QStringLiteral("==>>ADD COLUMN WebIconPath SUCCESS"),
                              QStringLiteral("==>>ADD COLUMN URLType SUCCESS"), QStringLiteral("==>>ADD COLUMN SubtitlePath SUCCESS"),
                              QStringLiteral("==>>ADD COLUMN SubtitlePath SUCCESS"), QStringLiteral("==>>ADD COLUMN OnlyAudio SUCCESS"),
                              QStringLiteral("==>>ADD COLUMN GUID SUCCESS")};
    const struct
    {
        const char *trigger;
        QStringList fixture;
        QStringList lines; // the "==>>" lines, in order
    } cases[] = {
        {"the oldest file", OldestSchema, QStringList(std::begin(oldest), std::end(oldest))},
        // The play-list columns are added without a line.
        {"a file from before play lists", BeforePlaylists, {}},
        {"an index holds the name Downloaded",
         {QStringLiteral("CREATE TABLE Other(a int)"), QStringLiteral("CREATE INDEX Downloaded ON Other(a)")},
         {QStringLiteral("==>>CreateTableDownloaded Faild!")}},
        {"an index holds the name Downloading",
         {QStringLiteral("CREATE TABLE Other(a int)"), QStringLiteral("CREATE INDEX Downloading ON Other(a)")},
         {QStringLiteral("==>>CreateTableDownloading Faild!")}},
        {"a new file", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        SetUp();
        if (!c.fixture.isEmpty()) {
            QString error;
            ASSERT_TRUE(execSql(dbPath(), c.fixture, &error)) << error.toStdString();
        }
        // Made just before the load so the load's lines are captured. The load's result is not
        // checked, since the index cases cannot make their table.
        const LogLines log;
        db->loadDataBase();
        QStringList marked;
        for (const QString &line : log.texts())
            if (line.startsWith(QLatin1String("==>>ADD COLUMN")) || line.endsWith(QLatin1String("Faild!")))
                marked << line;
        EXPECT_EQ(marked, c.lines);
    }
}

// A good file of 400 rows is damaged five ways. Each load must move the damaged file aside under a
// ".damaged-" name with its bytes intact, leave media files alone, report one salvage, and start a
// working library that holds the salvaged rows.
TEST_F(DataBaseManagerTest, ADamagedFileIsKeptAsideAndItsReadableRowsSavedLeavingMediaAlone)
{
    // A good file to damage in several ways.
    const QString goodFolder = freshFolder(QStringLiteral("good"));
    {
        DataBaseManager good(goodFolder);
        for (int i = 0; i < 400; ++i) {
            // Long names make 400 rows fill more than 8192 bytes, which the next line checks, so
            // there are pages to cut and scramble.
            auto item = itemAt(QStringLiteral("/v/item %1 with a fairly long name to fill pages.mp4").arg(i));
            ASSERT_GT(good.insertDownloadedItem(*item), 0);
        }
    }
    const QByteArray goodBytes = readFile(goodFolder + QStringLiteral("/Library.db"));
    ASSERT_GT(goodBytes.size(), 8192);

    // Every seventh byte from offset 4096 on is XORed with 0x5a; the first 4096 bytes stay as they
    // were.
    QByteArray scrambled = goodBytes;
    for (qsizetype i = 4096; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"random bytes", QByteArray(5000, '\x8f')},
        {"text file", QByteArray("this is not a database\n")},
        {"truncated to the header", goodBytes.left(100)},
        {"truncated to half", goodBytes.left(goodBytes.size() / 2)},
        {"scrambled pages", scrambled},
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        const QString media = folder + QStringLiteral("/Thumbnail/clip.jpg");
        QDir().mkpath(folder + QStringLiteral("/Thumbnail"));
        writeFile(media, "jpeg bytes");
        writeFile(dbPath(), c.bytes);

        // Called first to empty salvages left by earlier cases, so the call after the load returns
        // only this one.
        LibrarySchema::takeSalvages();
        EXPECT_TRUE(db->loadDataBase());
        const QString aside = db->movedAsidePath();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(aside.startsWith(dbPath() + QStringLiteral(".damaged-")));
        EXPECT_EQ(readFile(aside), c.bytes);
        EXPECT_EQ(readFile(media), QByteArray("jpeg bytes"));
        // The rows that could be read are in the fresh file, and the user is to be told.
        const QList<LibrarySchema::Salvage> told = LibrarySchema::takeSalvages();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].asidePath, aside);

        EXPECT_TRUE(db->checkDB());
        auto item = itemAt(QStringLiteral("/v/after.mp4"));
        // The next identifier lies above the salvaged row count, and the library holds that count
        // plus the new row.
        EXPECT_GT(db->insertDownloadedItem(*item), told[0].libraryRows);
        const auto items = db->getAllDownloadedItems();
        ASSERT_TRUE(items);
        EXPECT_EQ(items->size(), told[0].libraryRows + 1);
    }
}

// A zero-byte file is taken as a new library: the load succeeds and the first insert gets 1.
TEST_F(DataBaseManagerTest, AnEmptyFileBecomesAnEmptyLibrary)
{
    writeFile(dbPath(), QByteArray());
    ASSERT_TRUE(db->loadDataBase());
    EXPECT_TRUE(db->checkDB());
    auto item = itemAt(QStringLiteral("/v/a.mp4"));
    EXPECT_EQ(db->insertDownloadedItem(*item), 1);
}

// For each special kind of file the fixture can plant at the library's path, the load must return
// promptly and fail. The log must name the path and what the thing is.
TEST_F(DataBaseManagerTest, ALibraryThatIsNoFileIsRefusedAtOnce)
{
    for (const SpecialFiles::Case &c : SpecialFiles::all()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SpecialFiles::plant(c.kind, dbPath()));
        MessageCapture log;
        bool loaded = true;
        ASSERT_TRUE(SpecialFiles::returnsPromptly([&] { loaded = db->loadDataBase(); }, {dbPath()}));
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(log.has({dbPath(), QString::fromLatin1(c.what)})) << log.messages().join('\n').toStdString();
    }
}

TEST_F(DataBaseManagerTest, RowOperationsOpenTheFileOnFirstUseAndCloseCleanly)
{
    // No load first: the insert opens the file itself. close may be called again and again, and a
    // lookup after a close opens the file once more.
    auto item = itemAt(QStringLiteral("/v/lazy.mp4"));
    EXPECT_EQ(db->insertDownloadedItem(*item), 1);
    EXPECT_TRUE(db->closeDataBase());
    EXPECT_TRUE(db->isTheFileInDataBase(QStringLiteral("/v/lazy.mp4")));
    EXPECT_TRUE(db->closeDataBase());
    EXPECT_TRUE(db->closeDataBase());
}

// Dropping Downloading through another connection makes checkDB fail. Loading again creates the
// table anew.
TEST_F(DataBaseManagerTest, CheckDBReportsAMissingTable)
{
    ASSERT_TRUE(db->loadDataBase());
    ASSERT_TRUE(db->checkDB());
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("DROP TABLE Downloading")}));
    EXPECT_FALSE(db->checkDB());
    // Loading again puts the table back.
    ASSERT_TRUE(db->loadDataBase());
    EXPECT_TRUE(db->checkDB());
}

TEST_F(DataBaseManagerTest, SavingInOrderReordersTheRowsAndLosesNone)
{
    // A migrated file: its PlaylistIndex column is text, which the rewrite keeps.
    QStringList fixture = BeforePlaylists;
    fixture << QStringLiteral("INSERT INTO Downloading (DownloadID, PageURL, Status) VALUES (40, 'https://e.com/run', 2)");
    ASSERT_TRUE(execSql(dbPath(), fixture));
    ASSERT_TRUE(db->loadDataBase());
    QList<std::shared_ptr<DownloadedItem>> items;
    for (int i = 1; i <= 5; ++i) {
        auto item = itemAt(QStringLiteral("/videos/%1 \"quoted\" '.mp4").arg(i));
        item->setPlaylistIndex(i * 10);
        ASSERT_GT(db->insertDownloadedItem(*item), 0);
        items.append(item);
    }
    // Each row becomes id|path|time|index|seconds, so comparing sorted lists shows no field
    // changed whatever the new order.
    auto snapshot = [this] {
        QStringList rows;
        const auto all = db->getAllDownloadedItems();
        for (const auto &i : all.value_or(QList<std::shared_ptr<DownloadedItem>>()))
            rows << QStringLiteral("%1|%2|%3|%4|%5").arg(i->downloadID()).arg(i->filePath()).arg(i->time()).arg(i->playlistIndex())
                        .arg(i->addDate().toSecsSinceEpoch());
        return rows;
    };
    const QStringList before = snapshot();
    const QString typeBefore = queryColumn(dbPath(), "SELECT type FROM pragma_table_info('Downloaded') WHERE name='PlaylistIndex'")
                                   .value(0).toString();
    const qint32 first = items[0]->downloadID();

    // Items 3, 1 and 5 first (a stray identifier and a duplicate are passed over), then 2 and 4.
    auto stray = std::make_shared<DownloadedItem>();
    stray->setDownloadID(999);
    ASSERT_TRUE(db->saveDataByorder({}, {items[2], items[0], stray, items[4], items[0]}));
    QList<qint32> ids;
    const auto reordered = db->getAllDownloadedItems();
    ASSERT_TRUE(reordered);
    for (const auto &i : *reordered)
        ids << i->downloadID();
    EXPECT_EQ(ids, (QList<qint32>{first + 2, first, first + 4, first + 1, first + 3}));
    QStringList after = snapshot(), beforeSorted = before;
    after.sort();
    beforeSorted.sort();
    EXPECT_EQ(after, beforeSorted) << "every field of every row is kept";
    EXPECT_EQ(queryColumn(dbPath(), "SELECT type FROM pragma_table_info('Downloaded') WHERE name='PlaylistIndex'").value(0).toString(),
              typeBefore);
    // No table whose name ends in BackUp is left, and the queue keeps its only row.
    EXPECT_EQ(queryColumn(dbPath(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%BackUp'").value(0).toInt(), 0);
    EXPECT_EQ(queryColumn(dbPath(), "SELECT DownloadID FROM Downloading"), (QVariantList{40}));
    EXPECT_TRUE(db->checkDB());
    // The primary key still holds, and identifiers go on.
    auto again = itemAt(QStringLiteral("/videos/next.mp4"));
    EXPECT_GT(db->insertDownloadedItem(*again), first + 4);
    // Inserting an identifier that exists must fail, so the primary key survived the rewrite.
    EXPECT_FALSE(execSql(dbPath(), {QStringLiteral("INSERT INTO Downloaded (DownloadID, AddDate) VALUES (%1, 'x')").arg(first)}));

    // A file written by a newer build is left alone.
    const QStringList kept = snapshot();
    // user_version 99 marks the file as written by a newer build. The reorder is refused and the
    // rows stay as they were.
    ASSERT_TRUE(execSql(dbPath(), {QStringLiteral("PRAGMA user_version = 99")}));
    EXPECT_FALSE(db->saveDataByorder({}, {items[4]}));
    EXPECT_EQ(snapshot(), kept);
}

// On a disk full to the last byte (a fresh log, as after a start): a rename and a delete are
// refused, saying the disk is full, and the file still holds the rows as they were, so the page
// that keeps them shows what is stored. A finished download's record waits and is stored once
// there is room.
TEST_F(DataBaseManagerTest, OnAFullDiskEditsAreRefusedWithWhyAndTheRowsStayAsStored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    SmallDisk disk(folder + QStringLiteral("/full"), "16m");
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const QString work = folder + QStringLiteral("/full/work");
    {
        DataBaseManager writable(work);
        ASSERT_TRUE(writable.loadDataBase());
        for (int i = 0; i < 50; ++i)
            ASSERT_GT(writable.insertDownloadedItem(*itemAt(work + QStringLiteral("/film-%1.mp4").arg(i))), 0);
    }
    DataBaseManager library(work);
    ASSERT_TRUE(library.loadDataBase());
    const auto items = library.getAllDownloadedItems();
    ASSERT_TRUE(items.has_value());
    // From here on the disk has no free byte.
    ASSERT_TRUE(disk.fill());

    const QString firstPath = items->at(0)->filePath();
    const auto renamed = items->at(0);
    // The rename gives a much longer path, so the row grows.
    renamed->setFilePath(work + QStringLiteral("/") + QString(180, QLatin1Char('n')) + QStringLiteral(".mp4"));
    EXPECT_FALSE(library.updateDownloadedItem(*renamed));
    EXPECT_EQ(library.writeFailureText(), QStringLiteral("The disk is full"));
    EXPECT_FALSE(library.deleteDownloadedItem(*items->at(1)));
    EXPECT_EQ(library.writeFailureText(), QStringLiteral("The disk is full"));
    const QString finished = folder + QStringLiteral("/finished.mp4");
    writeFile(finished, QByteArray(100, 'v'));
    EXPECT_EQ(library.recordFinishedItem(itemAt(finished)), -1);

    // After room is made, one retry writes the finished record. A fresh manager then reads 51
    // rows: the 50 as stored, with the first path rather than the rename and the second row
    // undeleted, plus the finished file.
    disk.makeRoom();
    EXPECT_EQ(library.retryPendingRecords(), 1);
    ASSERT_TRUE(library.closeDataBase());
    DataBaseManager reread(work);
    ASSERT_TRUE(reread.loadDataBase());
    QStringList paths;
    for (const auto &item : reread.getAllDownloadedItems().value_or(QList<std::shared_ptr<DownloadedItem>>()))
        paths << item->filePath();
    EXPECT_EQ(paths.size(), 51);
    EXPECT_TRUE(paths.contains(firstPath));
    EXPECT_FALSE(paths.contains(renamed->filePath()));
    EXPECT_TRUE(paths.contains(items->at(1)->filePath()));
    EXPECT_TRUE(paths.contains(finished));
}
