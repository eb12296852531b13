/*
 * Builds and parses the connection names the program and the conversion tool share, finds the tool
 * and ffmpeg, encodes message objects as keyed archives, and handles the hidden files a conversion
 * writes before its output is whole. A name is the bundle identifier, a colon and a service tail.
 * useOfConnectionName reads only the tail after the last colon, so the service word and its
 * separator decide the use. drainAndClose flushes a connection's socket before invalidating it.
 * removeUnfinishedOutputs deletes only names that isUnfinishedOutputName accepts, and its pattern
 * matches what unfinishedOutputPath produces.
 */
#include "tools/swiftcarry/SwiftcarryProtocol.h"

#include "platform/KeyedArchiver.h"
#include "platform/MainBundle.h"
#include "platform/NamedConnection.h"

#include <QCborValue>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

namespace SwiftcarryProtocol {

QString bundleIdentifier()
{
    const QString id = MainBundle::infoString(QStringLiteral("CFBundleIdentifier"));
    // An empty bundle entry falls back to a fixed identifier, so a connection name is never built
    // on an empty prefix.
    return id.isEmpty() ? QStringLiteral("com.iquenmark.fennixpro") : id;
}

QString convertConnectionName(quint32 taskID)
{
    // For task 7 this gives "<bundle id>:Swiftcarry-MediaConvert.7"; the dot before the task
    // number is what useOfConnectionName tests to answer Convert.
    return bundleIdentifier() + QStringLiteral(":%1.%2").arg(QLatin1String(MediaConvertService)).arg(taskID);
}

QString uniqueConnectionName(const char *service)
{
    // A fresh upper-case UUID makes each name distinct between calls, and the hyphen after the
    // service word is what useOfConnectionName checks for MediaInfo and Thumbnail.
    return bundleIdentifier()
        + QStringLiteral(":%1-%2").arg(QLatin1String(service), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

Use useOfConnectionName(const QString &name)
{
    // The last colon is used, and with no colon the whole name is tested. For example,
    // "x:Swiftcarry-Thumbnail-AB12" gives the tail "Swiftcarry-Thumbnail-AB12", which answers
    // Thumbnail.
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    const QString tail = colon >= 0 ? name.mid(colon + 1) : name;
    if (tail.startsWith(QLatin1String(MediaConvertService) + QLatin1Char('.')))
        return Use::Convert;
    if (tail.startsWith(QLatin1String(MediaInfoService) + QLatin1Char('-')))
        return Use::MediaInfo;
    if (tail.startsWith(QLatin1String(ThumbnailService) + QLatin1Char('-')))
        return Use::Thumbnail;
    return Use::Unknown;
}

QString toolPath()
{
    // The override is used as it stands; it is not checked for existence.
    const QString over = qEnvironmentVariable("FENNIX_SWIFTCARRY");
    if (!over.isEmpty())
        return over;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("SwiftcarryCmd"));
}

QString ffmpegPath()
{
    const QString over = qEnvironmentVariable("FENNIX_FFMPEG");
    if (!over.isEmpty())
        return over;
    // When ffmpeg is not on PATH, the answer is a fixed path, so a caller always gets a non-empty
    // program.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/ffmpeg") : found;
}

QByteArray archiveString(const QString &value) { return KeyedArchiver::archivedRootString(value); }

QString unarchiveString(const QByteArray &data) { return KeyedUnarchiver::rootString(data); }

QByteArray archiveStringList(const QStringList &value)
{
    KeyedArchiver a;
    a.encodeStringList(QStringLiteral("root"), value);
    return a.archivedData();
}

QStringList unarchiveStringList(const QByteArray &data)
{
    KeyedUnarchiver u(data);
    // An invalid archive answers an empty list instead of being decoded.
    return u.isValid() ? u.decodeStringList(QStringLiteral("root")) : QStringList();
}

QByteArray archiveDictionary(const QVariantMap &value)
{
    KeyedArchiver a;
    // Each entry is encoded under its own key at the top level, with no "root" key;
    // unarchiveDictionary reads that top-level map back.
    for (auto it = value.begin(); it != value.end(); ++it)
        a.encodeVariant(it.key(), it.value());
    return a.archivedData();
}

QVariantMap unarchiveDictionary(const QByteArray &data)
{
    QCborValue parsed;
    // The archive is parsed as CBOR and its top-level map is converted directly. A parse failure
    // or a non-map root gives an empty map.
    if (!KeyedUnarchiver::parseCbor(data, parsed, nullptr) || !parsed.isMap())
        return {};
    return parsed.toMap().toVariantMap();
}

void drainAndClose(NamedConnection *connection, int timeoutMs)
{
    if (!connection)
        return;
    // Only a connection that owns a QLocalSocket child is drained; any other connection is
    // invalidated at once.
    if (auto *socket = connection->findChild<QLocalSocket *>()) {
        QDeadlineTimer deadline(timeoutMs);
        socket->flush();
        // The wait loops because waitForBytesWritten can return after a partial write. It stops on
        // disconnect, on an empty buffer or at the deadline, and each wait gets at least 1 ms.
        while (socket->state() == QLocalSocket::ConnectedState && socket->bytesToWrite() > 0 && !deadline.hasExpired())
            socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    connection->invalidate();
}

QString unfinishedOutputPath(const QString &out)
{
    const QFileInfo file(out);
    const QString suffix = file.suffix();
    // "/a/clip.mp4" becomes "/a/.clip.unfinished.mp4", and "/a/clip" becomes
    // "/a/.clip.unfinished". completeBaseName keeps inner dots, so "x.tar.gz" becomes
    // ".x.tar.unfinished.gz".
    return file.absolutePath() + QStringLiteral("/.") + file.completeBaseName() + QStringLiteral(".unfinished")
           + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool isUnfinishedOutputName(const QString &fileName)
{
    // The pattern needs a leading dot, at least one character, ".unfinished" and at most one
    // extension without dots or slashes.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.unfinished(\\.[^./]+)?$"));
    return pattern.match(fileName).hasMatch();
}

QStringList removeUnfinishedOutputs(const QString &folder)
{
    QStringList removed;
    // An empty folder would make QDir refer to the current directory, so nothing is scanned.
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    // Hidden is required because every unfinished name begins with a dot.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only plain files of this folder: a link could lead anywhere.
        if (file.isSymLink() || !file.isFile() || !isUnfinishedOutputName(file.fileName()))
            continue;
        // A file that cannot be removed is left out of the answer without any report.
        if (QFile::remove(file.absoluteFilePath()))
            removed << file.absoluteFilePath();
    }
    return removed;
}

} // namespace SwiftcarryProtocol
