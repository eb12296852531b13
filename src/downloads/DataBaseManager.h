#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;
class DownloadedItem;
class QTimer;

// The library database "Library.db" in the product's support folder: table "Downloaded" holds
// one row per finished item; table "Downloading" is created and migrated here, counted for
// identifiers and otherwise belongs to the download-task dispatcher, which opens its own
// connection to databasePath().
//
// Threads: the manager has one connection and is used from the main thread. A lock makes a
// stray call from another thread wait rather than share the connection mid-statement.
// Other connections to the same file (the dispatcher's) work beside it: the file is in WAL
// mode with a 5 s busy time-out, and every write here is one transaction.
//
// Failures are logged ("==>>...") and answered with false, -1 or no list; none reaches the
// user. A library whose file or folder takes no writes (a read-only disk, a file the user may
// not change) is opened for reading only: its rows are read as they stand, every change is
// refused with readOnlyText(), and it is opened for writing again once it can be. A file that is not a readable database is kept aside (movedAsidePath()) and a fresh one
// holding every row that could still be read takes its place (LibrarySchema::salvage); nothing
// else in the folder is touched.
class DataBaseManager
{
public:
    static constexpr int BusyTimeoutMs = 5000;

    // The program's library in the product support folder.
    static DataBaseManager &defaultManager();
    // A library in workSpaceDir (tests, tools).
    explicit DataBaseManager(const QString &workSpaceDir);
    ~DataBaseManager();
    DataBaseManager(const DataBaseManager &) = delete;
    DataBaseManager &operator=(const DataBaseManager &) = delete;

    QString workSpaceDir() const { return m_strWorkSpaceDir; }
    QString thumbnailDir() const { return m_strThumbnailDir; }
    QString webIconDir() const { return m_strWebIconDir; }
    QString databasePath() const;
    // Where the last damaged file was moved; empty when none was.
    QString movedAsidePath() const;

    // Opens the file and takes in what earlier runs left (the queue's finished rows, kept
    // records). False, with no connection kept, while the file cannot be read (a full or failing
    // disk, a lock): every later call that needs the library tries again.
    bool loadDataBase();
    // Whether the library is read (loaded) now.
    bool isRead() const;
    // Why the library could not be read, as the start of a sentence for the user ("The disk is
    // full", "The library file is locked by another program", ...).
    QString readFailureText() const;
    // Whether the library is open for reading only.
    bool isReadOnly() const;
    // Why, as the start of a sentence for the user ("The library is read-only, as the folder …
    // cannot be written (Read-only file system)"); empty while it is not read-only.
    QString readOnlyText() const;
    // Whether the library takes changes now. A read-only library whose file and folder take
    // writes again is opened for writing first; while it cannot be, writeFailureText() says why.
    bool canWrite();
    // Whether a change the user asks for can be stored now: canWrite() on a disk with room for
    // its journal. Asked before the user is asked anything about the change; writeFailureText()
    // says why not.
    bool canTakeEdit();
    bool createDataBase(const QString &path);
    qint32 getMaxDownloadID();
    qint32 maxDownloadedID();
    qint32 maxDownloadingID();

    // The new identifier (also set on the item), or -1.
    qint32 insertDownloadedItem(DownloadedItem &item);

    // A finished download's record: written like insertDownloadedItem, but never forgotten.
    // One that cannot be written now (a full disk) is kept, and with every other kept record
    // written again at the next call, by retryPendingRecords() and every RetryIntervalMs while
    // any is kept; the first failure of a run of them posts
    // NotificationNames::LibraryRecordPending once (object: the item's file path; userInfo
    // "why": writeFailureText(), "full": whether the disk was full). The
    // identifier, or -1 while the record is kept.
    qint32 recordFinishedItem(const std::shared_ptr<DownloadedItem> &item);
    // Writes the kept records, oldest first, until one fails; the number written.
    int retryPendingRecords();
    int pendingRecordCount() const;
    // What stopped the last record that could not be written, as the start of a sentence for
    // the user ("The disk is full", "The library file is locked by another program", ...).
    QString writeFailureText() const;
    static QString writeFailureText(int sqliteCode, const QString &message);
    static constexpr int RetryIntervalMs = 30000;
    // While any record is kept it is also written to a small file beside the library
    // (pendingRecordsPath()), so a quit does not lose it; loadDataBase() takes every record that
    // file names whose download is still on disk into the library. The file holds no login: a
    // record's address is kept without its user information, and the queue's row of the same
    // file gives it back when the record is taken in. On a disk too full for even
    // that file, the queue's finished row (taken in by loadDataBase() as well) and what
    // settlePendingRecords() answers at quit are what is left.
    QString pendingRecordsPath() const;
    struct Settled
    {
        QStringList paths; // downloaded, but still not in the library
        bool kept = false; // their records are in pendingRecordsPath() for the next start
        QString why;       // what stopped the last write (writeFailureText())
    };
    // At quit: writes the kept records once more and answers the ones that still could not be.
    Settled settlePendingRecords();
    void setRetryIntervalForTesting(int ms);
    // A full disk for tests: the file may not grow beyond its size now (false: lifted).
    void setFullForTesting(bool full);
    bool updateDownloadedItem(const DownloadedItem &item);
    // A kept record of the item is dropped as well.
    bool deleteDownloadedItem(const DownloadedItem &item);
    // The rows of many items in one write (a delete of hundreds must not write once a row):
    // all of them or, when the write fails, none (false; writeFailureText() says why). An item
    // with an invalid identifier is left out and answered in invalid.
    bool deleteDownloadedItems(const QList<const DownloadedItem *> &items, QList<const DownloadedItem *> *invalid = nullptr);
    // Every row in table order; no list when the table cannot be read. A file whose stored path
    // is not UTF-8 cannot be reached through text: it is renamed in its folder to the name it
    // reads as and its row follows. Where that cannot be done (its folder's name is not UTF-8, it
    // is not there) the path is read lossily and its bytes are kept: updating the row without
    // changing the path writes them back as they were.
    std::optional<QList<std::shared_ptr<DownloadedItem>>> getAllDownloadedItems();
    bool isTheFileInDataBase(const QString &path);
    bool checkDB();
    bool closeDataBase();
    // Stores the finished items in the given order (the library reads the table in its stored
    // order); rows of items not given keep their places after them. The running tasks are not
    // reordered. False, with the table unchanged, when it cannot be done.
    bool saveDataByorder(const QList<std::shared_ptr<DownloadedItem>> &downloading,
                         const QList<std::shared_ptr<DownloadedItem>> &downloaded);

private:
    bool ensureOpen();
    enum class Open { ReadWrite,
                      Create,
                      ReadOnly };
    bool openConnection(const QString &path, Open mode);
    bool openReadOnly(const QString &path, const QString &why);
    // Why the library file or its folder takes no writes now, as the end of a sentence; empty
    // when both do.
    QString whyNotWritable() const;
    QString prepareFile();
    bool recoverDamagedFile(const QString &why);
    bool createTables();
    bool isHealthy();
    // The file was written by an earlier build: columns the reads name may be missing.
    bool isOlderLayout();
    qint32 maxID(const char *sql);
    bool exec(const char *sql);
    void moveFinishedQueueRows();
    bool writePendingRecords();
    bool savePendingRecords();
    void takeSavedPendingRecords();
    // The records of pendingRecordsPath(); false when the file is there but could not be read.
    bool readSavedRecords(QList<std::shared_ptr<DownloadedItem>> *records) const;
    QString queuedAddress(const DownloadedItem &item);
    bool canRead();
    bool writeFailedOnAFullDisk() const;

    mutable QRecursiveMutex m_lock;
    sqlite3 *m_dataBase = nullptr;
    QString m_strWorkSpaceDir;
    QString m_strThumbnailDir;
    QString m_strWebIconDir;
    qint32 m_maxDownloadID = 0;
    QString m_movedAsidePath;
    QList<std::shared_ptr<DownloadedItem>> m_pendingRecords;
    bool m_toldPending = false;
    struct WriteFailure
    {
        int code = 0; // SQLite's extended result code
        QString message;
    };
    WriteFailure m_writeFailure;
    WriteFailure m_readFailure; // why the last load could not read the file
    QString m_readOnlyWhy;      // whyNotWritable() when the file was opened read-only
    bool m_toldUnreadable = false;
    // The kept-records file was read into m_pendingRecords (or held none): until then its
    // records are written back with every save.
    bool m_savedRecordsTaken = false;
    bool m_writingPending = false; // writePendingRecords() runs
    // FilePath bytes of rows read that are not UTF-8, with the text they were read as, by
    // identifier: an update that keeps that text writes the bytes back unchanged.
    struct UndecodedPath
    {
        QByteArray bytes;
        QString text;
    };
    QHash<qint32, UndecodedPath> m_undecodedPaths;
    bool giveReadableName(DownloadedItem &item);
    int m_retryIntervalMs = RetryIntervalMs;
    std::unique_ptr<QTimer> m_retryTimer;
};
