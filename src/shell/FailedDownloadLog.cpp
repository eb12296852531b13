#include "shell/FailedDownloadLog.h"

#include "platform/AddressMask.h"
#include "platform/SafeFileReader.h"
#include "platform/log/ScribletLogger.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString CoreKey = QStringLiteral("core");
const QString UrlKey = QStringLiteral("FailedURL");

// The whole lines among the last maxBytes of a file. The tail starts after a line break, never
// inside a line: the mask that runs next must see every address whole, and one cut before its
// "@" would keep the start of its password.
QByteArray readTail(QFile &file, qint64 maxBytes)
{
    const qint64 size = file.size();
    if (size <= maxBytes)
        return file.readAll();
    file.seek(size - maxBytes - 1);
    const QByteArray data = file.read(maxBytes + 1);
    const qsizetype lineBreak = data.indexOf('\n');
    return lineBreak < 0 ? QByteArray() : data.mid(lineBreak + 1);
}

// Property lists here are small; anything larger is not ours.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

bool othersMayRead(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

// A file of failures that does not read as a list (cut short by a crash, damaged) is still the
// user's: its addresses are masked and it is made the owner's alone, byte for byte otherwise.
void maskInPlace(const QString &path)
{
    const SafeFileReader::Result read = SafeFileReader::read(path, MaxFileBytes, SafeFileReader::Links::Refuse);
    if (read.status == SafeFileReader::Status::Missing || read.status == SafeFileReader::Status::Refused)
        return;
    if (read.ok()) {
        const QByteArray masked = AddressMask::masked(read.data);
        if (masked == read.data && !othersMayRead(path))
            return;
        QString error;
        if (PropertyList::writeData(path, masked, &error, PropertyList::Readers::OwnerOnly))
            return;
        ScribletLogInfo(QStringLiteral("DownloadFailedLog could not be masked: %1").arg(error));
    }
    // Too large to mask, or no room to write it again: at least no one else reads it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

FailedDownloadLog &FailedDownloadLog::shared()
{
    static FailedDownloadLog log(QDir(AppPaths::productSupport()).filePath(QStringLiteral("DownloadFailedLog.plist")),
                                 AppPaths::reelgrabKitLogs());
    return log;
}

FailedDownloadLog::FailedDownloadLog(const QString &filePath, const QString &engineLogFolder)
    : m_filePath(filePath)
    , m_engineLogFolder(engineLogFolder)
{
}

QString FailedDownloadLog::engineLogPath(const QString &logName) const
{
    // The name is one file-name part; anything that would leave the logs folder is refused.
    if (logName.isEmpty() || logName.contains(QLatin1Char('/')) || logName.contains(QChar(0))
        || logName == QLatin1String("..") || logName == QLatin1String("."))
        return {};
    return QDir(m_engineLogFolder).filePath(QStringLiteral("%1-%2.log").arg(logName, QStringLiteral("core")));
}

QVariantMap FailedDownloadLog::createEntry(const QString &logName, const QString &url) const
{
    const QString path = engineLogPath(logName);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!QFileInfo(path).isFile() || !SafeFileReader::open(file))
        return {};
    // Kept for support and sent with feedback: no address keeps its password.
    const QString text = AddressMask::masked(QString::fromUtf8(readTail(file, MaxLogBytes)));
    if (text.size() < MinLogLength)
        return {};
    QVariantMap entry;
    entry.insert(CoreKey, text);
    if (!url.isEmpty())
        entry.insert(UrlKey, AddressMask::masked(url));
    return entry;
}

void FailedDownloadLog::loadLocked()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_entries.clear();
    if (!QFileInfo::exists(m_filePath))
        return;
    QString error;
    const QVariant value = PropertyList::readFile(m_filePath, &error, PropertyList::OnDamage::Keep);
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            if (item.typeId() == QMetaType::QVariantMap)
                m_entries.append(item);
        }
        while (m_entries.size() > MaxEntries)
            m_entries.removeFirst();
        return;
    }
    // Damaged or not an array: kept for inspection beside an empty log, masked and private
    // before it is moved, so no moment leaves it readable with its addresses whole.
    if (!QFileInfo::exists(m_filePath) && !QFileInfo(m_filePath).isSymLink())
        return;
    maskInPlace(m_filePath);
    const QString aside = PropertyList::moveAside(m_filePath);
    if (error.isEmpty())
        ScribletLogInfo(QStringLiteral("DownloadFailedLog is not an array, moved to %1").arg(aside));
    else
        ScribletLogInfo(QStringLiteral("DownloadFailedLog damaged (%1), moved to %2").arg(error, aside));
}

void FailedDownloadLog::add(const QString &logName, const QString &address)
{
    const QVariantMap entry = createEntry(logName, address);
    const QString url = entry.value(UrlKey).toString();
    QMutexLocker locker(&m_mutex);
    loadLocked();
    if (entry.isEmpty())
        return;
    if (!url.isEmpty()) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).toMap().value(UrlKey).toString() == url) {
                m_entries.removeAt(i);
                break;
            }
        }
    }
    while (m_entries.size() >= MaxEntries)
        m_entries.removeFirst();
    m_entries.append(entry);
    QString error;
    // The addresses of the user's failures are the user's alone, from the first byte.
    if (!PropertyList::writeFile(m_filePath, m_entries, &error, PropertyList::Readers::OwnerOnly))
        ScribletLogInfo(QStringLiteral("addDowbloadFailedLog %1").arg(error));
}

bool FailedDownloadLog::keepPrivate()
{
    QMutexLocker locker(&m_mutex);
    loadLocked();
    // What an earlier start set aside may hold addresses whole too.
    const QFileInfo file(m_filePath);
    for (const QFileInfo &aside : file.dir().entryInfoList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden))
        maskInPlace(aside.filePath());
    struct stat st = {};
    const QByteArray native = QFile::encodeName(m_filePath);
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // An older version wrote the file as the umask allowed, and whole addresses into it.
    bool rewrite = (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    for (QVariant &item : m_entries) {
        QVariantMap entry = item.toMap();
        for (const QString &key : {CoreKey, UrlKey}) {
            const QString text = entry.value(key).toString();
            if (entry.contains(key) && AddressMask::masked(text) != text) {
                entry.insert(key, AddressMask::masked(text));
                rewrite = true;
            }
        }
        item = entry;
    }
    if (!rewrite)
        return false;
    QString error;
    if (!PropertyList::writeFile(m_filePath, m_entries, &error, PropertyList::Readers::OwnerOnly)) {
        ScribletLogInfo(QStringLiteral("DownloadFailedLog could not be made private: %1").arg(error));
        return false;
    }
    return true;
}

QString FailedDownloadLog::lastFailedUrls()
{
    QMutexLocker locker(&m_mutex);
    loadLocked();
    if (m_entries.isEmpty())
        return {};
    QString text = QStringLiteral("Failed URL:");
    for (const QVariant &item : std::as_const(m_entries)) {
        // An entry of an earlier version may hold an address whole.
        const QString url = AddressMask::masked(item.toMap().value(UrlKey).toString());
        if (!url.isEmpty())
            text = QStringLiteral("%1\n%2").arg(text, url);
    }
    return text;
}

QVariantList FailedDownloadLog::entries()
{
    QMutexLocker locker(&m_mutex);
    loadLocked();
    return m_entries;
}
