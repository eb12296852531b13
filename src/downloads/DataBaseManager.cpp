#include "downloads/DataBaseManager.h"

#include "downloads/DownloadedItem.h"
#include "downloads/LibraryDateText.h"
#include "downloads/store/LibrarySchema.h"
#include "downloads/store/LogCheckpoint.h"
#include "platform/AddressMask.h"
#include "platform/DiskRoom.h"
#include "platform/SafeFileReader.h"
#include "platform/log/ScribletLogger.h"
#include "platform/AppPaths.h"
#include "platform/FileRename.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/SafeSaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files of downloads under way last written before this are not being written by this run.
const QDateTime ProcessStarted = QDateTime::currentDateTimeUtc();

const char *const InsertDownloaded =
    "INSERT INTO Downloaded (DownloadID, PageURL, FilePath, ThumbnailPath, Time, Size, Status, "
    "Resolution, AddDate, CovertedPath, WebIconPath, SubtitlePath, PlaylistTitle ,PlaylistUID,"
    "PlaylistIndex) VALUES(?,?,?,?, ?,?,?,?, ?,?,?,?,?,?,?)";
const char *const UpdateDownloaded =
    "UPDATE Downloaded SET FilePath = ?,ThumbnailPath = ?, Time = ?,Size = ?,Status = ?,Resolution "
    "= ?,CovertedPath = ? WHERE DownloadID = ?";
// Values are always bound, never pasted into the text.
const char *const DeleteDownloaded = "DELETE FROM Downloaded WHERE DownloadID = ?";
const char *const FindFilePath = "SELECT 1 FROM Downloaded WHERE FilePath = ? LIMIT 1";
// The queue's finished row of a file the library now holds (LibrarySchema::FinishedQueueStatus).
const char *const DeleteFinishedQueueRow = "DELETE FROM Downloading WHERE Status = 9 AND FilePath = ?";
// Columns by name, so a table whose columns were added in another order still reads right.
const char *const SelectDownloaded =
    "SELECT DownloadID, PageURL, FilePath, ThumbnailPath, Time, Size, Status, Resolution, AddDate, "
    "CovertedPath, WebIconPath, SubtitlePath, PlaylistTitle, PlaylistUID, PlaylistIndex FROM "
    "Downloaded";

// A prepared statement finalized on every path out.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, &m_tail);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    int rc() const { return m_rc; }
    const char *tail() const { return m_tail ? m_tail : ""; }
    sqlite3_stmt *get() const { return m_stmt; }

    void bindText(int index, const QString &text)
    {
        // A null string is stored as the empty text, never as NULL.
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBytesAsText(int index, const QByteArray &bytes)
    {
        sqlite3_bind_text(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int index, qint32 value) { sqlite3_bind_int(m_stmt, index, value); }
    void bindInt64(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    int step() { return sqlite3_step(m_stmt); }

    QByteArrayView bytes(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return data ? QByteArrayView(data, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    const char *m_tail = nullptr;
    int m_rc = SQLITE_ERROR;
};

// BEGIN IMMEDIATE takes the write lock at once, so the busy time-out covers the whole write.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db)
        : m_db(db)
    {
        m_begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!m_begun) {
            noteFailure();
            ScribletLogError(QStringLiteral("==>>SQLite begin failed: %1").arg(m_message));
        }
    }
    ~Transaction()
    {
        if (m_begun && !m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool begun() const { return m_begun; }
    bool commit()
    {
        m_done = true;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        noteFailure();
        ScribletLogError(QStringLiteral("==>>SQLite commit failed: %1").arg(m_message));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // Why BEGIN or COMMIT failed, taken before a rollback clears it.
    int failureCode() const { return m_code; }
    QString failureMessage() const { return m_message; }

private:
    void noteFailure()
    {
        m_code = sqlite3_extended_errcode(m_db);
        m_message = QString::fromUtf8(sqlite3_errmsg(m_db));
    }

    sqlite3 *m_db;
    int m_code = SQLITE_OK;
    QString m_message;
    bool m_begun = false;
    bool m_done = false;
};

// The library stores only "converted" (5) or plain (0); 6 is an older spelling of 5.
qint32 storedStatus(qint32 status)
{
    return (status == 5 || status == 6) ? 5 : 0;
}

bool isDamage(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

QString errorText(sqlite3 *db)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

// A kept record in the file beside the library: what its row needs, nothing more.
constexpr qint64 MaxPendingFileBytes = 16 << 20;

// The address a kept record holds: no login outside the database. The queue's row keeps the
// address whole, and gives the login back when the record enters the library.
QString keptAddress(const QString &pageURL)
{
    return AddressMask::masked(AddressMask::withoutUserInfo(pageURL));
}

QJsonObject pendingRecord(const DownloadedItem &item)
{
    return QJsonObject{{QStringLiteral("FilePath"), item.filePath()},
                       {QStringLiteral("PageURL"), keptAddress(item.pageURL())},
                       {QStringLiteral("ThumbnailPath"), item.thumbnailPath()},
                       {QStringLiteral("WebIconPath"), item.webIconPath()},
                       {QStringLiteral("Time"), item.time()},
                       {QStringLiteral("Size"), item.videoSize()},
                       {QStringLiteral("Status"), item.status()},
                       {QStringLiteral("Resolution"), item.resolution()},
                       {QStringLiteral("AddDate"), LibraryDateText::format(item.addDate())},
                       {QStringLiteral("CovertedPath"), item.covertedFilePath()},
                       {QStringLiteral("PlaylistTitle"), item.playlistName()},
                       {QStringLiteral("PlaylistUID"), item.playlistUId()},
                       {QStringLiteral("PlaylistIndex"), item.playlistIndex()}};
}

std::shared_ptr<DownloadedItem> itemFromPendingRecord(const QJsonObject &record)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(record.value(QStringLiteral("FilePath")).toString());
    item->setPageURL(record.value(QStringLiteral("PageURL")).toString());
    item->setThumbnailPath(record.value(QStringLiteral("ThumbnailPath")).toString());
    item->setWebIconPath(record.value(QStringLiteral("WebIconPath")).toString());
    item->setTime(qint64(record.value(QStringLiteral("Time")).toDouble()));
    item->setVideoSize(qint64(record.value(QStringLiteral("Size")).toDouble()));
    item->setStatus(record.value(QStringLiteral("Status")).toInt());
    item->setResolution(record.value(QStringLiteral("Resolution")).toInt());
    item->setAddDate(LibraryDateText::parse(record.value(QStringLiteral("AddDate")).toString()));
    item->setCovertedFilePath(record.value(QStringLiteral("CovertedPath")).toString());
    item->setPlaylistName(record.value(QStringLiteral("PlaylistTitle")).toString());
    item->setPlaylistUId(record.value(QStringLiteral("PlaylistUID")).toString());
    item->setPlaylistIndex(record.value(QStringLiteral("PlaylistIndex")).toInt());
    return item;
}

// Less room than this on the library's disk is a full disk: SQLite then fails in many ways
// (a write, its journal, the shared-memory index a read needs), not only as SQLITE_FULL.
constexpr qint64 FullDiskBytes = 64 * 1024;

bool diskIsFull(const QString &folder)
{
    const qint64 free = DiskRoom::freeBytesAt(folder);
    return free >= 0 && free < FullDiskBytes;
}

// A file name as text that a person can read: UTF-8 where the bytes are UTF-8, each other byte
// as its Latin-1 letter (most such names come from Latin-1 systems), controls as '_'.
QString readableFileName(QByteArrayView bytes)
{
    QString name;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = uchar(bytes[i]);
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4
                                               : lead >= 0xe0   ? 3
                                               : lead >= 0xc0   ? 2
                                                                : 0;
        if (length > 1 && i + length <= bytes.size() && bytes.sliced(i, length).isValidUtf8()) {
            name += QString::fromUtf8(bytes.sliced(i, length));
            i += length;
            continue;
        }
        name += (lead < 0x20 || (lead >= 0x7f && lead < 0xa0)) ? QChar(u'_') : QChar(lead);
        ++i;
    }
    return name;
}

} // namespace

DataBaseManager &DataBaseManager::defaultManager()
{
    static DataBaseManager manager(AppPaths::productSupport());
    return manager;
}

DataBaseManager::DataBaseManager(const QString &workSpaceDir)
    : m_strWorkSpaceDir(workSpaceDir)
    , m_strThumbnailDir(workSpaceDir + QStringLiteral("/Thumbnail"))
    , m_strWebIconDir(workSpaceDir + QStringLiteral("/Favicon"))
{
}

DataBaseManager::~DataBaseManager()
{
    closeDataBase();
}

QString DataBaseManager::databasePath() const
{
    return m_strWorkSpaceDir + QStringLiteral("/Library.db");
}

QString DataBaseManager::movedAsidePath() const
{
    QMutexLocker lock(&m_lock);
    return m_movedAsidePath;
}

bool DataBaseManager::ensureOpen()
{
    return m_dataBase || loadDataBase();
}

bool DataBaseManager::exec(const char *sql)
{
    return sqlite3_exec(m_dataBase, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DataBaseManager::loadDataBase()
{
    QMutexLocker lock(&m_lock);
    if (m_dataBase)
        closeDataBase();
    m_readOnlyWhy.clear();
    // Folders get the user's umask (never a world-writable 0777).
    AppPaths::ensureFolder(m_strThumbnailDir);
    AppPaths::ensureFolder(m_strWebIconDir);

    const QString path = databasePath();
    bool ok;
    if (!QFileInfo::exists(path)) {
        m_maxDownloadID = 0;
        ok = createDataBase(path);
    } else if (const QString why = whyNotWritable(); !why.isEmpty()) {
        // Nothing may be written to it: not even the layout brought up to date, nor the queue's
        // finished rows or kept records taken in (they wait for a start that can write them).
        ok = openReadOnly(path, why);
    } else if (!openConnection(path, Open::ReadWrite)) {
        ok = false;
    } else if (const QString damage = prepareFile(); !damage.isEmpty()) {
        ok = recoverDamagedFile(damage);
    } else {
        ok = true;
    }
    // A file that cannot be read now (a disk too full even for the index a read needs, a disk
    // that fails) is not loaded: the connection is closed and every later use tries again, so
    // the library is read once the disk lets it be.
    ok = ok && canRead();
    if (!ok) {
        if (m_dataBase) {
            sqlite3_close(m_dataBase);
            m_dataBase = nullptr;
        }
        if (!m_toldUnreadable)
            ScribletLogError(QStringLiteral("==>>library not read: %1").arg(readFailureText()));
        m_toldUnreadable = true;
        return false;
    }
    if (m_toldUnreadable)
        ScribletLogInfo(QStringLiteral("library read again: %1").arg(path));
    m_toldUnreadable = false;
    m_readFailure = {};
    if (!m_readOnlyWhy.isEmpty()) {
        ScribletLogError(QStringLiteral("==>>library opened read-only: %1").arg(m_readOnlyWhy));
        getMaxDownloadID();
        return true;
    }
    moveFinishedQueueRows();
    getMaxDownloadID();
    takeSavedPendingRecords();
    return true;
}

QString DataBaseManager::whyNotWritable() const
{
    const QString path = databasePath();
    if (!QFileInfo(path).isFile())
        return {};
    if (const QString folder = DiskRoom::whyNotWritable(m_strWorkSpaceDir); !folder.isEmpty())
        return folder.first(1).toLower() + folder.sliced(1);
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT)
        return QStringLiteral("the library file %1 cannot be written (%2)").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return {};
}

bool DataBaseManager::openReadOnly(const QString &path, const QString &why)
{
    // A file in WAL mode is read through its index files; where the folder cannot hold them (none
    // were left behind) a copy in memory is read, its log's rows taken in.
    for (const bool copy : {false, true}) {
        if (!copy && !openConnection(path, Open::ReadOnly))
            return false;
        if (copy) {
            QString error;
            m_dataBase = LibrarySchema::openCopyInMemory(path, &error);
            if (!m_dataBase) {
                ScribletLogError(QStringLiteral("==>>library not read from a copy: %1").arg(error));
                return false;
            }
            sqlite3_extended_result_codes(m_dataBase, 1);
            // Only the copy is brought up to date: the file keeps the layout it was written in.
            if (isOlderLayout())
                createTables();
        }
        if (canRead()) {
            const bool healthy = isHealthy();
            // An older layout lacks columns every read names: its copy is read instead.
            if (healthy && !isOlderLayout()) {
                m_readOnlyWhy = why;
                return true;
            }
            // Damaged, and no copy can be set aside on this disk: left as it is.
            if (!healthy)
                m_readFailure = {SQLITE_CORRUPT, QStringLiteral("integrity check failed")};
            else if (copy)
                m_readFailure = {SQLITE_ERROR, QStringLiteral("an earlier version wrote it, and it could not be brought up to date in memory")};
        }
        sqlite3_close(m_dataBase);
        m_dataBase = nullptr;
    }
    return false;
}

bool DataBaseManager::isOlderLayout()
{
    const int version = LibrarySchema::version(m_dataBase);
    return version >= 0 && version < LibrarySchema::currentVersion();
}

bool DataBaseManager::isReadOnly() const
{
    QMutexLocker lock(&m_lock);
    return m_dataBase && !m_readOnlyWhy.isEmpty();
}

QString DataBaseManager::readOnlyText() const
{
    QMutexLocker lock(&m_lock);
    return m_readOnlyWhy.isEmpty() ? QString() : QStringLiteral("The library is read-only, as %1").arg(m_readOnlyWhy);
}

bool DataBaseManager::canWrite()
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen()) {
        m_writeFailure = {m_readFailure.code ? m_readFailure.code : SQLITE_CANTOPEN,
                          m_readFailure.message.isEmpty() ? QStringLiteral("the file cannot be opened") : m_readFailure.message};
        return false;
    }
    if (m_readOnlyWhy.isEmpty())
        return true;
    // Remounted for writing, its mode changed: opened for writing, and what waited is taken in.
    if (whyNotWritable().isEmpty() && loadDataBase() && m_readOnlyWhy.isEmpty()) {
        ScribletLogInfo(QStringLiteral("library can be written again: %1").arg(databasePath()));
        return true;
    }
    m_writeFailure = {SQLITE_READONLY, m_readOnlyWhy};
    return false;
}

bool DataBaseManager::canTakeEdit()
{
    if (!canWrite())
        return false;
    QMutexLocker lock(&m_lock);
    // The journal's frames find no room either: a question answered now would only be refused.
    if (!diskIsFull(m_strWorkSpaceDir))
        return true;
    m_writeFailure = {SQLITE_FULL, QString()};
    return false;
}

bool DataBaseManager::canRead()
{
    // One page is enough to know: a read needs the schema and the index first.
    Statement probe(m_dataBase, "SELECT 1 FROM Downloaded LIMIT 1");
    if (probe.ok()) {
        const int rc = probe.step();
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            return true;
    }
    m_readFailure = {sqlite3_extended_errcode(m_dataBase), errorText(m_dataBase)};
    return false;
}

QString DataBaseManager::readFailureText() const
{
    QMutexLocker lock(&m_lock);
    if ((m_readFailure.code & 0xff) == SQLITE_FULL || diskIsFull(m_strWorkSpaceDir))
        return QStringLiteral("The disk is full");
    // A folder or a FIFO at the library's name: said as what stands there, not as SQLite's words.
    struct stat st = {};
    if (::stat(QFile::encodeName(m_strWorkSpaceDir + QStringLiteral("/Library.db")).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("The library file is %1, not a file").arg(SafeFileReader::describeMode(st.st_mode));
    switch (m_readFailure.code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The library file is locked by another program");
    case SQLITE_IOERR:
        return QStringLiteral("The disk could not be read (%1)").arg(m_readFailure.message);
    default:
        return m_readFailure.message.isEmpty()
                   ? QStringLiteral("The library file could not be opened")
                   : QStringLiteral("The library file could not be read (%1)").arg(m_readFailure.message);
    }
}

bool DataBaseManager::isRead() const
{
    QMutexLocker lock(&m_lock);
    return m_dataBase != nullptr;
}

QString DataBaseManager::pendingRecordsPath() const
{
    return m_strWorkSpaceDir + QStringLiteral("/PendingLibraryRecords.json");
}

bool DataBaseManager::readSavedRecords(QList<std::shared_ptr<DownloadedItem>> *records) const
{
    const QString path = pendingRecordsPath();
    const SafeFileReader::Result read = SafeFileReader::read(path, MaxPendingFileBytes, SafeFileReader::Links::Refuse);
    if (read.status == SafeFileReader::Status::Missing)
        return true;
    if (!read.ok()) {
        ScribletLogError(QStringLiteral("==>>kept library records not read: %1").arg(read.error));
        // Only a file that could not be read now is kept for a later read; one that is not a
        // file of records (a FIFO, a link, far too large) holds none.
        return read.status != SafeFileReader::Status::Failed;
    }
    for (const QJsonValue &value : QJsonDocument::fromJson(read.data).array()) {
        auto item = itemFromPendingRecord(value.toObject());
        if (!item->filePath().isEmpty())
            records->append(std::move(item));
    }
    return true;
}

QString DataBaseManager::queuedAddress(const DownloadedItem &item)
{
    // The queue's row of the same file, when it names the same page, has the address whole.
    Statement find(m_dataBase, "SELECT PageURL FROM Downloading WHERE FilePath = ?");
    if (find.ok()) {
        find.bindText(1, item.filePath());
        while (find.step() == SQLITE_ROW) {
            const QString page = QString::fromUtf8(find.bytes(0));
            if (page != item.pageURL() && keptAddress(page) == item.pageURL())
                return page;
        }
    }
    return item.pageURL();
}

void DataBaseManager::takeSavedPendingRecords()
{
    // Records an earlier run kept (its disk was full): each download still on disk and not yet
    // in the library enters it now, older ones first.
    QList<std::shared_ptr<DownloadedItem>> read;
    if (!readSavedRecords(&read))
        return;
    m_savedRecordsTaken = true;
    QList<std::shared_ptr<DownloadedItem>> saved;
    for (const auto &item : std::as_const(read)) {
        const QString file = item->filePath();
        const bool kept = std::any_of(m_pendingRecords.begin(), m_pendingRecords.end(),
                                      [&file](const auto &pending) { return pending->filePath() == file; });
        if (kept || !QFileInfo(file).isFile() || isTheFileInDataBase(file))
            continue;
        item->setPageURL(queuedAddress(*item));
        saved.append(item);
    }
    m_pendingRecords = saved + m_pendingRecords;
    // A load that a write of the kept records started leaves them to that write.
    if (read.isEmpty() || m_writingPending)
        return;
    const qsizetype count = saved.size();
    if (writePendingRecords() && count > 0)
        ScribletLogInfo(QStringLiteral("%1 finished downloads kept by an earlier run taken into the library").arg(count));
}

bool DataBaseManager::savePendingRecords()
{
    const QString path = pendingRecordsPath();
    // Records of an earlier run that are not taken in yet (the library could not be read) stay
    // in the file as they are: nothing written here replaces what was not read.
    QList<std::shared_ptr<DownloadedItem>> unread;
    if (!m_savedRecordsTaken && !readSavedRecords(&unread)) {
        ScribletLogError(QStringLiteral("==>>kept library records not saved: %1 could not be read").arg(path));
        return false;
    }
    QJsonArray records;
    for (const auto &item : std::as_const(unread)) {
        const QString file = item->filePath();
        if (std::none_of(m_pendingRecords.begin(), m_pendingRecords.end(),
                         [&file](const auto &pending) { return pending->filePath() == file; }))
            records.append(pendingRecord(*item));
    }
    for (const auto &item : std::as_const(m_pendingRecords))
        records.append(pendingRecord(*item));
    if (records.isEmpty()) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            ScribletLogError(QStringLiteral("==>>%1 not removed").arg(path));
        return true;
    }
    SafeSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(records).toJson(QJsonDocument::Compact)) < 0
        || !file.commit()) {
        ScribletLogError(QStringLiteral("==>>kept library records not saved to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

DataBaseManager::Settled DataBaseManager::settlePendingRecords()
{
    QMutexLocker lock(&m_lock);
    Settled settled;
    if (m_pendingRecords.isEmpty())
        return settled;
    settled.kept = writePendingRecords();
    if (m_retryTimer)
        m_retryTimer->stop();
    if (settled.kept)
        return settled;
    settled.kept = savePendingRecords();
    settled.why = writeFailureText();
    for (const auto &item : std::as_const(m_pendingRecords))
        settled.paths << item->filePath();
    ScribletLogError(QStringLiteral("==>>at quit, downloaded but not in the library (%1): %2")
                         .arg(settled.kept ? QStringLiteral("kept for the next start") : QStringLiteral("not even kept"),
                              settled.paths.join(QStringLiteral(", "))));
    return settled;
}

void DataBaseManager::moveFinishedQueueRows()
{
    // Before the library is read: a download that finished while its record could not be
    // written is still named by the queue and enters the library now.
    QString error;
    const int moved = LibrarySchema::moveFinishedQueueRows(m_dataBase, &error, ProcessStarted);
    if (moved < 0)
        ScribletLogError(QStringLiteral("==>>finished downloads of the queue not moved to the library: %1").arg(error));
    else if (moved > 0)
        ScribletLogInfo(QStringLiteral("%1 finished downloads of the queue moved to the library").arg(moved));
}

bool DataBaseManager::openConnection(const QString &path, Open mode)
{
    const bool create = mode == Open::Create;
    const bool readOnly = mode == Open::ReadOnly;
    int flags = (readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    // As a URI the path is escaped: a "?" or "#" in a folder's name stays part of it.
    const QByteArray name = readOnly ? QUrl::fromLocalFile(path).toEncoded() + "?mode=ro" : QFile::encodeName(path);
    // SQLite would block for good reading a FIFO planted under the name.
    if (QString refused; !SafeFileReader::isRegularOrMissing(path, &refused)) {
        ScribletLogError(QStringLiteral("==>>SQLite open refused: %1").arg(refused));
        // The user is told what stands there, the log where.
        m_readFailure = {SQLITE_CANTOPEN, QStringLiteral("it is not a regular file")};
        return false;
    }
    const int rc = sqlite3_open_v2(name.constData(), &m_dataBase, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (create)
            ScribletLogError(QStringLiteral("==>>Create DB failed!"));
        else if (!m_toldUnreadable)
            ScribletLogError(QStringLiteral("==>>SQLite open failed %1 : %2").arg(rc).arg(errorText(m_dataBase)));
        m_readFailure = {m_dataBase ? sqlite3_extended_errcode(m_dataBase) : rc, errorText(m_dataBase)};
        sqlite3_close(m_dataBase);
        m_dataBase = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_dataBase, BusyTimeoutMs);
    sqlite3_extended_result_codes(m_dataBase, 1);
    // Its commits (a finished download's record among them) are the main thread's: the log is
    // copied back into the file elsewhere.
    LogCheckpoint::moveOffThread(m_dataBase);
    return true;
}

// Sets up an existing file; the reason when it is not a readable database, else empty.
QString DataBaseManager::prepareFile()
{
    if (sqlite3_exec(m_dataBase, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK
        && isDamage(sqlite3_errcode(m_dataBase)))
        return errorText(m_dataBase);
    exec("PRAGMA synchronous=NORMAL");
    if (!isHealthy())
        return QStringLiteral("integrity check failed");
    createTables();
    return QString();
}

bool DataBaseManager::isHealthy()
{
    Statement check(m_dataBase, "PRAGMA quick_check");
    if (!check.ok())
        return !isDamage(check.rc());
    const int rc = check.step();
    if (rc == SQLITE_ROW)
        return check.bytes(0) == QByteArrayView("ok");
    return !isDamage(rc);
}

bool DataBaseManager::recoverDamagedFile(const QString &why)
{
    LogCheckpoint::waitForEnd(m_dataBase);
    sqlite3_close(m_dataBase);
    m_dataBase = nullptr;
    const QString path = databasePath();
    QString error;
    const auto salvage = LibrarySchema::salvage(path, why, &error);
    if (!salvage) {
        ScribletLogError(QStringLiteral("==>>Library.db is damaged (%1) and cannot be salvaged: %2").arg(why, error));
        return false;
    }
    ScribletLogError(QStringLiteral("==>>Library.db is damaged (%1); kept aside as %2, %3 queued and %4 finished rows saved")
                         .arg(why, salvage->asidePath)
                         .arg(salvage->queueRows)
                         .arg(salvage->libraryRows));
    m_movedAsidePath = salvage->asidePath;
    if (!openConnection(path, Open::ReadWrite))
        return false;
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    return createTables();
}

bool DataBaseManager::createDataBase(const QString &path)
{
    QMutexLocker lock(&m_lock);
    if (m_dataBase)
        closeDataBase();
    if (!openConnection(path, Open::Create))
        return false;
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    return createTables();
}

bool DataBaseManager::createTables()
{
    QString error;
    LibrarySchema::MigrationNotes notes;
    const bool ok = LibrarySchema::migrate(m_dataBase, &error, &notes);
    for (const QString &column : notes.reportedColumns)
        ScribletLogInfo(QStringLiteral("==>>ADD COLUMN %1 SUCCESS").arg(column.section(QLatin1Char('.'), 1)));
    if (notes.failedTable == QLatin1String("Downloaded"))
        ScribletLogError(QStringLiteral("==>>CreateTableDownloaded Faild!"));
    else if (notes.failedTable == QLatin1String("Downloading"))
        ScribletLogError(QStringLiteral("==>>CreateTableDownloading Faild!"));
    // Said once while the file cannot be read, not at every try to read it again.
    if (!ok && !m_toldUnreadable)
        ScribletLogError(QStringLiteral("==>>Library.db layout not brought up to date: %1").arg(error));
    return ok;
}

qint32 DataBaseManager::maxID(const char *sql)
{
    if (!ensureOpen())
        return 0;
    Statement max(m_dataBase, sql);
    if (!max.ok() || max.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(max.get(), 0);
}

qint32 DataBaseManager::maxDownloadedID()
{
    QMutexLocker lock(&m_lock);
    return maxID("SELECT MAX(DownloadID) FROM Downloaded");
}

qint32 DataBaseManager::maxDownloadingID()
{
    QMutexLocker lock(&m_lock);
    return maxID("SELECT MAX(DownloadID) FROM Downloading");
}

qint32 DataBaseManager::getMaxDownloadID()
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return m_maxDownloadID;
    m_maxDownloadID = std::max(maxDownloadingID(), maxDownloadedID());
    return m_maxDownloadID;
}

qint32 DataBaseManager::insertDownloadedItem(DownloadedItem &item)
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen()) {
        m_writeFailure = {m_readFailure.code ? m_readFailure.code : SQLITE_CANTOPEN,
                          m_readFailure.message.isEmpty() ? QStringLiteral("the file cannot be opened") : m_readFailure.message};
        return -1;
    }
    if (!canWrite())
        return -1;
    Transaction transaction(m_dataBase);
    if (!transaction.begun()) {
        m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
        return -1;
    }
    const auto failed = [this] {
        m_writeFailure = {sqlite3_extended_errcode(m_dataBase), errorText(m_dataBase)};
        return -1;
    };
    // One record a file: opening the library above may just have moved this download's finished
    // queue row in (the queue wrote it while the library could not be read).
    if (!item.filePath().isEmpty()) {
        Statement recorded(m_dataBase, "SELECT DownloadID FROM Downloaded WHERE FilePath = ? LIMIT 1");
        if (recorded.ok()) {
            recorded.bindText(1, item.filePath());
            if (recorded.step() == SQLITE_ROW) {
                const qint32 known = sqlite3_column_int(recorded.get(), 0);
                if (!transaction.commit()) {
                    m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
                    return -1;
                }
                item.setDownloadID(known);
                return known;
            }
        }
    }
    // The queue's connection hands out identifiers too; both take them from the file.
    QString error;
    const qint32 id = qint32(LibrarySchema::takeDownloadId(m_dataBase, &error));
    if (id <= 0) {
        ScribletLogError(QStringLiteral("==>>insertDownloadedItem: no identifier: %1").arg(error));
        return failed();
    }

    Statement insert(m_dataBase, InsertDownloaded);
    if (!insert.ok()) {
        ScribletLogError(QStringLiteral("==>>insertDownloadedItem: sqlite3_prepare failed,%1")
                             .arg(QString::fromUtf8(insert.tail())));
        return failed();
    }
    if (!item.addDate().isValid())
        item.setAddDate(QDateTime::currentDateTimeUtc());
    insert.bindInt(1, id);
    insert.bindText(2, item.pageURL());
    insert.bindText(3, item.filePath());
    insert.bindText(4, item.thumbnailPath());
    insert.bindInt64(5, item.time());
    insert.bindInt64(6, item.videoSize());
    insert.bindInt(7, storedStatus(item.status()));
    insert.bindInt(8, item.resolution());
    insert.bindText(9, LibraryDateText::format(item.addDate()));
    insert.bindText(10, item.covertedFilePath());
    insert.bindText(11, item.webIconPath());
    insert.bindText(12, item.storedSubtitlePath());
    insert.bindText(13, item.playlistName());
    insert.bindText(14, item.playlistUId());
    insert.bindInt(15, item.playlistIndex());
    const int rc = insert.step();
    if (rc != SQLITE_DONE) {
        ScribletLogError(QStringLiteral("==>>insertDownloadedItem: sqlite3_step failed: %1 (%2)").arg(rc).arg(errorText(m_dataBase)));
        return failed();
    }
    // Recorded now: the queue no longer keeps the download as finished, so removing it from the
    // library later does not bring it back at the next start.
    Statement taken(m_dataBase, DeleteFinishedQueueRow);
    if (taken.ok()) {
        taken.bindText(1, item.filePath());
        taken.step();
    }
    if (!transaction.commit()) {
        m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
        return -1;
    }
    m_maxDownloadID = id;
    item.setDownloadID(id);
    return id;
}

qint32 DataBaseManager::recordFinishedItem(const std::shared_ptr<DownloadedItem> &item)
{
    QMutexLocker lock(&m_lock);
    if (!item)
        return -1;
    // Older records first, so the library keeps the order the downloads finished in. One record
    // a file: one an earlier run kept for the same download gives way to this one.
    const auto same = std::find_if(m_pendingRecords.begin(), m_pendingRecords.end(), [&item](const auto &kept) {
        return kept == item || (!item->filePath().isEmpty() && kept->filePath() == item->filePath());
    });
    if (same == m_pendingRecords.end())
        m_pendingRecords.append(item);
    else
        *same = item;
    writePendingRecords();
    return m_pendingRecords.contains(item) ? -1 : item->downloadID();
}

int DataBaseManager::retryPendingRecords()
{
    QMutexLocker lock(&m_lock);
    const qsizetype before = m_pendingRecords.size();
    writePendingRecords();
    return int(before - m_pendingRecords.size());
}

QString DataBaseManager::writeFailureText() const
{
    QMutexLocker lock(&m_lock);
    if ((m_writeFailure.code & 0xff) == SQLITE_READONLY && !m_readOnlyWhy.isEmpty())
        return QStringLiteral("The library is read-only, as %1").arg(m_readOnlyWhy);
    return writeFailedOnAFullDisk() ? QStringLiteral("The disk is full")
                                    : writeFailureText(m_writeFailure.code, m_writeFailure.message);
}

bool DataBaseManager::writeFailedOnAFullDisk() const
{
    // SQLite names a full disk only where a write finds it; the index a read needs, a journal
    // or a file opened on a full disk fail as I/O errors.
    return (m_writeFailure.code & 0xff) == SQLITE_FULL
           || ((m_writeFailure.code & 0xff) != SQLITE_BUSY && (m_writeFailure.code & 0xff) != SQLITE_LOCKED
               && diskIsFull(m_strWorkSpaceDir));
}

QString DataBaseManager::writeFailureText(int code, const QString &message)
{
    // Only SQLite's own codes say what happened: a full disk, a lock held by another program
    // and a failing disk ask different things of the user.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("The disk is full");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The library file is locked by another program");
    case SQLITE_READONLY:
        return QStringLiteral("The library file is read-only");
    case SQLITE_IOERR:
        return QStringLiteral("The disk could not be written (%1)").arg(message);
    default:
        return message.isEmpty() ? QStringLiteral("The library file could not be written")
                                 : QStringLiteral("The library file could not be written (%1)").arg(message);
    }
}

int DataBaseManager::pendingRecordCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_pendingRecords.size());
}

void DataBaseManager::setRetryIntervalForTesting(int ms)
{
    QMutexLocker lock(&m_lock);
    m_retryIntervalMs = ms > 0 ? ms : RetryIntervalMs;
    if (m_retryTimer)
        m_retryTimer->setInterval(m_retryIntervalMs);
}

void DataBaseManager::setFullForTesting(bool full)
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return;
    // A cap below the size leaves the size as the cap; SQLite's own largest count lifts it.
    const QByteArray sql = "PRAGMA max_page_count = " + QByteArray(full ? "1" : "4294967294");
    exec(sql.constData());
}

bool DataBaseManager::writePendingRecords()
{
    const bool nested = std::exchange(m_writingPending, true);
    while (!m_pendingRecords.isEmpty()) {
        // The insert may load the library, which takes an earlier run's records in before it.
        const std::shared_ptr<DownloadedItem> item = m_pendingRecords.first();
        if (insertDownloadedItem(*item) < 0)
            break;
        m_pendingRecords.removeOne(item);
        if (m_toldPending)
            ScribletLogInfo(QStringLiteral("finished download stored after all: %1").arg(item->filePath()));
    }
    m_writingPending = nested;
    if (m_pendingRecords.isEmpty()) {
        if (m_retryTimer)
            m_retryTimer->stop();
        m_toldPending = false;
        savePendingRecords();
        return true;
    }
    // Beside the library as well: a quit now does not lose them.
    savePendingRecords();
    // Tried again now and then until there is room; a retry is one small write.
    if (!m_retryTimer) {
        m_retryTimer = std::make_unique<QTimer>();
        m_retryTimer->setInterval(m_retryIntervalMs);
        QObject::connect(m_retryTimer.get(), &QTimer::timeout, [this] { retryPendingRecords(); });
    }
    if (!m_retryTimer->isActive())
        m_retryTimer->start();
    if (!m_toldPending) {
        m_toldPending = true;
        const QString path = m_pendingRecords.first()->filePath();
        ScribletLogError(QStringLiteral("==>>finished download not stored yet (%1), kept to be stored later: %2")
                             .arg(m_writeFailure.message, path));
        NotificationCenter::defaultCenter().post(NotificationNames::LibraryRecordPending, path,
                                                 {{QStringLiteral("why"), writeFailureText()},
                                                  {QStringLiteral("full"), writeFailedOnAFullDisk()}});
    }
    return false;
}

bool DataBaseManager::updateDownloadedItem(const DownloadedItem &item)
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return false;
    if (item.downloadID() < 0) {
        ScribletLogError(QStringLiteral("downloadedItem downloadID is invalid: %1 == NULL").arg(item.downloadID()));
        return false;
    }
    if (!canWrite()) {
        ScribletLogError(QStringLiteral("==>>updateDownloadedItem refused: %1").arg(m_writeFailure.message));
        return false;
    }
    Transaction transaction(m_dataBase);
    if (!transaction.begun()) {
        m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
        return false;
    }
    Statement update(m_dataBase, UpdateDownloaded);
    if (!update.ok()) {
        ScribletLogError(QStringLiteral("updateDownloadedItem: sqlite3_prepare failed"));
        return false;
    }
    if (const auto kept = m_undecodedPaths.constFind(item.downloadID());
        kept != m_undecodedPaths.cend() && kept->text == item.filePath())
        update.bindBytesAsText(1, kept->bytes);
    else
        update.bindText(1, item.filePath());
    update.bindText(2, item.thumbnailPath());
    update.bindInt64(3, item.time());
    update.bindInt64(4, item.videoSize());
    update.bindInt(5, storedStatus(item.status()));
    update.bindInt(6, item.resolution());
    update.bindText(7, item.covertedFilePath());
    update.bindInt(8, item.downloadID());
    const int rc = update.step();
    if (rc != SQLITE_DONE) {
        ScribletLogError(QStringLiteral("updateDownloadedItem: sqlite3_step failed: %1").arg(rc));
        m_writeFailure = {sqlite3_extended_errcode(m_dataBase), errorText(m_dataBase)};
        return false;
    }
    if (!transaction.commit()) {
        m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
        return false;
    }
    return true;
}

bool DataBaseManager::deleteDownloadedItem(const DownloadedItem &item)
{
    QList<const DownloadedItem *> invalid;
    return deleteDownloadedItems({&item}, &invalid) && invalid.isEmpty();
}

bool DataBaseManager::deleteDownloadedItems(const QList<const DownloadedItem *> &items, QList<const DownloadedItem *> *invalid)
{
    QMutexLocker lock(&m_lock);
    QList<const DownloadedItem *> stored;
    bool keptChanged = false;
    for (const DownloadedItem *item : items) {
        // A record never written has no row to delete.
        if (m_pendingRecords.removeIf([item](const auto &kept) { return kept.get() == item; }) > 0) {
            keptChanged = true;
            continue;
        }
        if (item->downloadID() < 0) {
            ScribletLogError(QStringLiteral("deleteDownloadedItem downloadID is invalid: %1 == NULL").arg(item->downloadID()));
            if (invalid)
                invalid->append(item);
            continue;
        }
        stored.append(item);
    }
    if (keptChanged)
        savePendingRecords();
    if (stored.isEmpty())
        return true;
    if (!ensureOpen() || !canWrite()) {
        ScribletLogError(QStringLiteral("==>>deleteDownloadedItems refused: %1").arg(m_writeFailure.message));
        return false;
    }
    Transaction transaction(m_dataBase);
    if (!transaction.begun()) {
        m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
        return false;
    }
    Statement remove(m_dataBase, DeleteDownloaded);
    if (!remove.ok()) {
        ScribletLogError(QStringLiteral("deleteDownloadedItems: sqlite3_prepare failed"));
        return false;
    }
    for (const DownloadedItem *item : std::as_const(stored)) {
        sqlite3_reset(remove.get());
        remove.bindInt(1, item->downloadID());
        const int rc = remove.step();
        if (rc != SQLITE_DONE) {
            ScribletLogError(QStringLiteral("deleteDownloadedItems: sqlite3_step failed: %1").arg(rc));
            m_writeFailure = {sqlite3_extended_errcode(m_dataBase), errorText(m_dataBase)};
            return false;
        }
    }
    if (!transaction.commit()) {
        m_writeFailure = {transaction.failureCode(), transaction.failureMessage()};
        return false;
    }
    return true;
}

std::optional<QList<std::shared_ptr<DownloadedItem>>> DataBaseManager::getAllDownloadedItems()
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return std::nullopt;
    Statement select(m_dataBase, SelectDownloaded);
    if (!select.ok()) {
        ScribletLogError(QStringLiteral("==>>getAllDownloadedItems: sqlite3_prepare failed."));
        return std::nullopt;
    }
    QList<std::shared_ptr<DownloadedItem>> items;
    {
        Statement count(m_dataBase, "SELECT COUNT(*) FROM Downloaded");
        if (count.ok() && count.step() == SQLITE_ROW)
            items.reserve(qsizetype(std::clamp<sqlite3_int64>(sqlite3_column_int64(count.get(), 0), 0, 1 << 24)));
    }
    const auto text = [&](int column) {
        const QByteArrayView bytes = select.bytes(column);
        return bytes.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(bytes);
    };
    // Neighbouring rows often repeat these texts (converted path, site icon, subtitle, play
    // list): a repeated value is shared with the row before instead of being decoded again.
    QByteArray lastBytes[15];
    QString lastText[15];
    const auto repeated = [&](int column) {
        const QByteArrayView bytes = select.bytes(column);
        if (lastText[column].isNull() || QByteArrayView(lastBytes[column]) != bytes) {
            lastBytes[column] = bytes.toByteArray();
            lastText[column] = text(column);
        }
        return lastText[column];
    };
    int undated = 0;
    m_undecodedPaths.clear();
    QList<std::shared_ptr<DownloadedItem>> undecoded;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        auto item = std::make_shared<DownloadedItem>();
        sqlite3_stmt *row = select.get();
        item->setDownloadID(sqlite3_column_int(row, 0));
        item->setPageURL(text(1));
        item->setFilePath(text(2));
        // A path another program stored that is not UTF-8 reads only lossily: its bytes are kept
        // so that writing the row back never replaces them with the lossy text.
        if (const QByteArrayView path = select.bytes(2); !path.isValidUtf8())
            m_undecodedPaths.insert(item->downloadID(), {path.toByteArray(), item->filePath()});
        item->setThumbnailPath(text(3));
        item->setTime(sqlite3_column_int64(row, 4));
        item->setVideoSize(sqlite3_column_int64(row, 5));
        item->setStatus(storedStatus(sqlite3_column_int(row, 6)));
        item->setResolution(sqlite3_column_int(row, 7));
        // A date that does not read leaves the date empty; the row keeps everything else.
        const QDateTime added = LibraryDateText::parse(select.bytes(8));
        if (!added.isValid())
            ++undated;
        item->setAddDate(added);
        item->setCovertedFilePath(repeated(9));
        item->setWebIconPath(repeated(10));
        item->setSubtitlePath(repeated(11));
        item->setPlaylistName(repeated(12));
        item->setPlaylistUId(repeated(13));
        item->setPlaylistIndex(sqlite3_column_int(row, 14));
        if (m_undecodedPaths.contains(item->downloadID()))
            undecoded.append(item);
        items.append(std::move(item));
    }
    if (rc != SQLITE_DONE) {
        ScribletLogError(QStringLiteral("==>>getAllDownloadedItems: sqlite3_step failed: %1").arg(rc));
        return std::nullopt;
    }
    sqlite3_reset(select.get());
    // A file renamed beside a library that cannot follow would lose its row.
    if (m_readOnlyWhy.isEmpty())
        for (const auto &item : std::as_const(undecoded))
            giveReadableName(*item);
    if (undated)
        ScribletLogInfo(QStringLiteral("==>>getAllDownloadedItems: %1 rows without a readable AddDate").arg(undated));
    if (!m_undecodedPaths.isEmpty())
        ScribletLogInfo(QStringLiteral("==>>getAllDownloadedItems: %1 rows name a file whose path is not UTF-8 and could not be renamed; their stored paths are kept")
                            .arg(m_undecodedPaths.size()));
    return items;
}

bool DataBaseManager::giveReadableName(DownloadedItem &item)
{
    const QByteArray bytes = m_undecodedPaths.value(item.downloadID()).bytes;
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArrayView folder = QByteArrayView(bytes).first(qMax<qsizetype>(slash, 0));
    const QByteArrayView stored = QByteArrayView(bytes).sliced(slash + 1);
    // Only a file's own name is changed, in its folder; a NUL would make the system call name
    // another file.
    struct stat st;
    if (!bytes.startsWith('/') || bytes.contains('\0') || !folder.isValidUtf8() || stored.isEmpty() || stored == "."
        || stored == ".." || ::lstat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QString name = readableFileName(stored);
    const QString dir = QString::fromUtf8(folder);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.first(dot) : name;
    const QString suffix = dot > 0 ? name.sliced(dot) : QString();
    int why = EEXIST;
    for (int n = 1; n <= 100; ++n) {
        const QString path = dir + QLatin1Char('/') + (n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (!FileRename::withoutReplacing(bytes, QFile::encodeName(path))) {
            why = errno;
            if (why == EEXIST)
                continue;
            break;
        }
        item.setFilePath(path);
        if (!updateDownloadedItem(item)) {
            // The row must go on naming its file: the name goes back, or the row is written again.
            if (FileRename::withoutReplacing(QFile::encodeName(path), bytes)) {
                item.setFilePath(m_undecodedPaths.value(item.downloadID()).text);
                return false;
            }
            if (!updateDownloadedItem(item)) {
                ScribletLogError(QStringLiteral("==>>getAllDownloadedItems: %1 was renamed but its row could not follow").arg(path));
                return false;
            }
        }
        m_undecodedPaths.remove(item.downloadID());
        ScribletLogInfo(QStringLiteral("==>>getAllDownloadedItems: a file whose name is not UTF-8 is now %1").arg(path));
        return true;
    }
    ScribletLogError(QStringLiteral("==>>getAllDownloadedItems: could not give %1 a readable name: %2")
                         .arg(m_undecodedPaths.value(item.downloadID()).text, QString::fromLocal8Bit(strerror(why))));
    return false;
}

bool DataBaseManager::isTheFileInDataBase(const QString &path)
{
    QMutexLocker lock(&m_lock);
    if (path.isEmpty() || !ensureOpen())
        return false;
    Statement find(m_dataBase, FindFilePath);
    if (!find.ok())
        return false;
    find.bindText(1, path);
    return find.step() == SQLITE_ROW;
}

bool DataBaseManager::saveDataByorder(const QList<std::shared_ptr<DownloadedItem>> &,
                                      const QList<std::shared_ptr<DownloadedItem>> &downloaded)
{
    QMutexLocker lock(&m_lock);
    if (!canWrite()) {
        ScribletLogError(QStringLiteral("-->>database saving order refused: %1").arg(m_writeFailure.message));
        return false;
    }
    QList<qint64> order;
    order.reserve(downloaded.size());
    for (const auto &item : downloaded)
        if (item && item->downloadID() >= 0)
            order.append(item->downloadID());
    QString error;
    if (!LibrarySchema::saveDownloadedInOrder(m_dataBase, order, &error)) {
        ScribletLogError(QStringLiteral("-->>database saving order error!!! %1").arg(error));
        return false;
    }
    return true;
}

bool DataBaseManager::checkDB()
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return false;
    const struct
    {
        const char *sql;
        const char *damage;
    } tables[] = {{"SELECT * FROM Downloaded", "==>>Table Downloaded Damage."},
                  {"SELECT * FROM Downloading", "==>>Table Downloading Damage."}};
    for (const auto &table : tables) {
        Statement select(m_dataBase, table.sql);
        int rc = select.ok() ? SQLITE_ROW : select.rc();
        while (rc == SQLITE_ROW)
            rc = select.step();
        if (rc != SQLITE_DONE || errorText(m_dataBase).contains(QLatin1String("no such column: "))) {
            ScribletLogError(QString::fromLatin1(table.damage));
            return false;
        }
    }
    return true;
}

bool DataBaseManager::closeDataBase()
{
    QMutexLocker lock(&m_lock);
    if (!m_dataBase)
        return true;
    LogCheckpoint::waitForEnd(m_dataBase);
    const int rc = sqlite3_close(m_dataBase);
    if (rc != SQLITE_OK) {
        ScribletLogError(QStringLiteral("==>>SQLite close failed: %1.").arg(rc));
        return false;
    }
    m_dataBase = nullptr;
    return true;
}
