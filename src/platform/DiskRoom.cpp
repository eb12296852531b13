#include "platform/DiskRoom.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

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

// Whether path is the root of a mount; false when it cannot be told (gone, refused).
bool isMountRoot(const QByteArray &path)
{
    struct statx sx
    {
    };
    if (::statx(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0 || !S_ISDIR(sx.stx_mode))
        return false;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return sx.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    // A kernel that does not say (before 5.8): a disk is mounted where the device changes.
    struct stat here
    {
    }, above{};
    const QByteArray parent = path + "/..";
    return ::stat(path.constData(), &here) == 0 && ::stat(parent.constData(), &above) == 0
           && (here.st_dev != above.st_dev || here.st_ino == above.st_ino);
}

} // namespace

QString mountPointOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString at = nearestExisting(path).canonicalFilePath();
    for (int up = 0; up < 256 && !at.isEmpty(); ++up) {
        if (isMountRoot(QFile::encodeName(at)))
            return at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    return {};
}

bool isMountPoint(const QString &folder)
{
    return !folder.isEmpty() && isMountRoot(QFile::encodeName(folder));
}

QString whyNotWritable(const QString &folder, bool made, const QString &mountedAt)
{
    if (folder.isEmpty())
        return QStringLiteral("No folder to write in");
    // What stands at the folder's place while its disk is away is not the folder.
    if (!mountedAt.isEmpty() && !isMountPoint(mountedAt)) {
        const QString at = mountedAt == QFileInfo(folder).absoluteFilePath() ? QString() : QStringLiteral(", at %1,").arg(mountedAt);
        return QStringLiteral("The folder %1 cannot be written (the disk it is on%2 is not mounted)").arg(folder, at);
    }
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
