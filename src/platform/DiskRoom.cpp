#include "platform/DiskRoom.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DiskRoom {

namespace {

// The folder itself, or the nearest one above it that exists.
QFileInfo nearestExisting(const QString &path)
{
    QFileInfo at(path);
    for (int up = 0; up < 64 && !at.exists(); ++up) {
        const QString parent = at.absolutePath();
        if (parent == at.absoluteFilePath())
            break;
        at = QFileInfo(parent);
    }
    return at;
}

QString sentence(const QString &folder, int error)
{
    return QStringLiteral("The folder %1 cannot be written (%2)").arg(folder, QString::fromLocal8Bit(::strerror(error)));
}

} // namespace

QString whyNotWritable(const QString &folder, bool made)
{
    if (folder.isEmpty())
        return QStringLiteral("No folder to write in");
    const QFileInfo at = nearestExisting(folder);
    if (!at.exists() || !at.isDir())
        return sentence(folder, ENOENT);
    // A link on the way whose target is gone: making the folder would fail, or make it elsewhere.
    for (QFileInfo up(folder); up.absoluteFilePath() != at.absoluteFilePath(); up = QFileInfo(up.absolutePath())) {
        if (up.isSymLink() || (made && up.absoluteFilePath() == QFileInfo(folder).absoluteFilePath()))
            return sentence(folder, ENOENT);
    }
    const QByteArray path = QFile::encodeName(at.absoluteFilePath());
    if (at.absoluteFilePath() != QFileInfo(folder).absoluteFilePath()) {
        // Not made yet: what would make it is asked, and nothing is made here.
        struct statvfs fs
        {
        };
        if (::statvfs(path.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
            return sentence(folder, EROFS);
        if (::access(path.constData(), W_OK | X_OK) != 0)
            return sentence(folder, errno);
        return {};
    }
    // A file made and taken away again: the one test every refusal answers (a read-only mount,
    // permissions, a quota, a network disk gone stale).
    QByteArray probe = path + "/.fennix-write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int error = errno;
        // Full: no room for even a name. The room's own wait handles that.
        if (error == ENOSPC)
            return {};
        return sentence(folder, error);
    }
    ::close(fd);
    ::unlink(probe.constData());
    return {};
}

qint64 freeBytesAt(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const QFileInfo at = nearestExisting(path);
    struct statvfs fs
    {
    };
    if (::statvfs(QFile::encodeName(at.absoluteFilePath()).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace DiskRoom
