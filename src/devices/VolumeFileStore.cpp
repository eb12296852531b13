#include "devices/VolumeFileStore.h"

#include "devices/DeviceTypes.h"
#include "platform/SafeFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// A copy killed outright (SIGKILL, a crash, the machine stopped) had no chance to remove its
// hidden file: the next copy into the folder removes those whose process is gone. A living
// process's copy, this one's included, may still be under way and is left alone.
void removeLeftOvers(int dir)
{
    const int listing = ::dup(dir);
    DIR *entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    ::rewinddir(entries);
    while (const dirent *entry = ::readdir(entries)) {
        if (!DeviceFileStore::isDeadLeftOver(QFile::decodeName(entry->d_name)))
            continue;
        struct stat st;
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(entries);
}
} // namespace

VolumeFileStore::System VolumeFileStore::realSystem()
{
    System system;
    system.deviceOf = [](const QString &path) -> std::optional<quint64> {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return quint64(st.st_dev);
    };
    system.bytesFree = [](const QString &mountPoint) -> qint64 {
        struct statvfs vfs;
        if (::statvfs(QFile::encodeName(mountPoint).constData(), &vfs) != 0)
            return -1;
        return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    };
    return system;
}

VolumeFileStore::VolumeFileStore(const QString &mountPoint, System system)
    : m_mountPoint(QDir::cleanPath(mountPoint)), m_system(std::move(system))
{
    const System real = realSystem();
    if (!m_system.deviceOf)
        m_system.deviceOf = real.deviceOf;
    if (!m_system.bytesFree)
        m_system.bytesFree = real.bytesFree;
    m_device = m_system.deviceOf(m_mountPoint);
}

bool VolumeFileStore::isStillMounted() const
{
    return m_device && m_system.deviceOf(m_mountPoint) == m_device;
}

void VolumeFileStore::setChunkHook(std::function<void(int)> hook)
{
    QMutexLocker lock(&m_lock);
    m_chunkHook = std::move(hook);
}

bool VolumeFileStore::isInside(const QString &path) const
{
    if (!isSafePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    const QString root = m_mountPoint == QLatin1String("/") ? QString() : m_mountPoint;
    if (clean != m_mountPoint && !clean.startsWith(root + QLatin1Char('/')))
        return false;
    // What exists of the path must resolve inside the volume too (no link out of it).
    const QString canonicalRoot = QFileInfo(m_mountPoint).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    QString probe = clean;
    while (!QFileInfo::exists(probe) && probe.size() > m_mountPoint.size())
        probe = QFileInfo(probe).path();
    const QString resolved = QFileInfo(probe).canonicalFilePath();
    return resolved == canonicalRoot || resolved.startsWith(canonicalRoot + QLatin1Char('/'));
}

std::optional<DeviceStorageInfos::Snapshot> VolumeFileStore::readStorages()
{
    const QStorageInfo info(m_mountPoint);
    if (!info.isValid() || !QFileInfo(m_mountPoint).isDir() || !isStillMounted())
        return std::nullopt;
    StorageMedium medium;
    medium.total = info.bytesTotal();
    medium.used = info.bytesTotal() - info.bytesAvailable();
    medium.StoreMediumrootPath = m_mountPoint;
    medium.canWrite = !info.isReadOnly() && QFileInfo(m_mountPoint).isWritable();
    DeviceStorageInfos::Snapshot snapshot;
    snapshot.memory = medium;
    snapshot.card = medium;
    return snapshot;
}

std::optional<RemoteFileInfo> VolumeFileStore::stat(const QString &path)
{
    if (!isInside(path))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return RemoteFileInfo{path, info.isDir() ? 0 : info.size(), info.isDir()};
}

bool VolumeFileStore::makePath(const QString &folder, QString *error)
{
    // Unmounted, the folders would be made in the file system below the mount point.
    if (!isStillMounted() || !isInside(folder) || !QDir().mkpath(folder) || !isInside(folder)) {
        if (error)
            *error = QStringLiteral("cannot make %1 on the volume").arg(folder);
        return false;
    }
    return true;
}

std::optional<int> VolumeFileStore::push(const QString &localPath, const QString &path, const Progress &progress,
                                         const Cancelled &cancelled, WriteFailure *failure)
{
    const auto failed = [&](WriteFailure::Kind kind, const QString &why) {
        if (failure) {
            failure->kind = kind;
            failure->detail = why;
        }
        return std::optional<int>(AsyncTaskResult::Failed);
    };
    const auto gone = [&] {
        return failed(WriteFailure::DeviceGone, QStringLiteral("%1 is no longer mounted").arg(m_mountPoint));
    };
    if (isNameTooLong(QFileInfo(path).fileName()))
        return failed(WriteFailure::NameTooLong, QStringLiteral("the volume takes no name as long as %1").arg(path));
    if (!isInside(path) || path == m_mountPoint)
        return failed(WriteFailure::Unknown, QStringLiteral("%1 is not on the volume").arg(path));
    QFile in(localPath);
    if (!SafeFileReader::open(in))
        return failed(WriteFailure::Unknown, in.errorString());
    if (!isStillMounted())
        return gone();
    const qint64 size = in.size();
    const auto full = [&](qint64 free) {
        const auto result = failed(WriteFailure::DeviceFull, QStringLiteral("%1 has %2 bytes free, %3 needs %4")
                                                                 .arg(m_mountPoint)
                                                                 .arg(free)
                                                                 .arg(path)
                                                                 .arg(size));
        if (failure) {
            failure->bytesNeeded = size;
            failure->bytesFree = free;
        }
        return result;
    };
    if (const qint64 free = m_system.bytesFree(m_mountPoint); free >= 0 && size > free)
        return full(free);

    // Made and, when abandoned, removed through its folder's descriptor: should the volume go
    // meanwhile, that still names the folder on the volume, never one below the mount point.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed(WriteFailure::Unknown, QString::fromLocal8Bit(std::strerror(errno)));
    const auto closeDir = qScopeGuard([dir] { ::close(dir); });
    removeLeftOvers(dir);
    // A new file only: an existing one (or a link planted in its place) is never written through.
    struct stat existing;
    if (::fstatat(dir, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        errno = EEXIST;
    const int taken = errno;
    // Written under a hidden name of its own and given its name once whole: a copy cut short
    // (the program quits or is killed, the machine stops) never stands under the finished name.
    const QByteArray unfinished = QFile::encodeName(unfinishedName());
    const int fd = taken == ENOENT ? ::openat(dir, unfinished.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
    if (taken != ENOENT)
        errno = taken;
    if (fd < 0) {
        const int why = errno;
        if (why == ENAMETOOLONG)
            return failed(WriteFailure::NameTooLong, QStringLiteral("the volume takes no name as long as %1").arg(path));
        if (why == ENOSPC)
            return full(m_system.bytesFree(m_mountPoint));
        return failed(WriteFailure::Unknown, QString::fromLocal8Bit(std::strerror(why)));
    }
    QFile out;
    out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    const auto abandon = [&](std::optional<int> result) {
        out.close();
        ::unlinkat(dir, unfinished.constData(), 0);
        return result;
    };
    // A write that failed: the volume went, filled up, or failed otherwise.
    const auto writeFailed = [&](int why) {
        if (!isStillMounted())
            return abandon(gone());
        abandon(std::nullopt);
        const qint64 free = m_system.bytesFree(m_mountPoint);
        if (why == ENOSPC || (free >= 0 && free < size))
            return full(free);
        return failed(WriteFailure::Unknown, QString::fromLocal8Bit(std::strerror(why)));
    };
    // The volume may have gone between the look and the open: the file must be on it.
    if (m_system.deviceOf(QFileInfo(path).path() + QLatin1Char('/') + QFile::decodeName(unfinished)) != m_device || !isStillMounted())
        return abandon(gone());
    std::function<void(int)> hook;
    {
        QMutexLocker lock(&m_lock);
        hook = m_chunkHook;
    }
    qint64 copied = 0;
    int last = -1;
    while (true) {
        if (cancelled())
            return abandon(failed(WriteFailure::Unknown, QStringLiteral("the copy was stopped")));
        if (!isStillMounted())
            return abandon(gone());
        const QByteArray chunk = in.read(ChunkBytes);
        if (chunk.isEmpty())
            break;
        errno = 0;
        if (out.write(chunk) != chunk.size())
            return writeFailed(errno);
        copied += chunk.size();
        const int percent = size > 0 ? int(copied * 100 / size) : 100;
        // Every chunk is reported, a repeated percent too: a sign of life for the stall watch.
        last = percent;
        progress(percent);
        if (hook)
            hook(percent);
    }
    // On the volume, not only in the page cache: some file systems find out they are full here.
    if (::fsync(fd) != 0)
        return writeFailed(errno);
    if (cancelled())
        return abandon(failed(WriteFailure::Unknown, QStringLiteral("the copy was stopped")));
    if (!isStillMounted())
        return abandon(gone());
    out.close();
    // Never over a file that appeared meanwhile; where the volume's file system has no such
    // rename, the look just made stands for it.
    if (::renameat2(dir, unfinished.constData(), dir, name.constData(), RENAME_NOREPLACE) != 0) {
        const int why = errno;
        const bool plain = (why == EINVAL || why == ENOSYS) && ::fstatat(dir, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0
                           && errno == ENOENT && ::renameat(dir, unfinished.constData(), dir, name.constData()) == 0;
        if (!plain)
            return abandon(failed(WriteFailure::Unknown, QString::fromLocal8Bit(std::strerror(why))));
    }
    if (last < 100)
        progress(100);
    return AsyncTaskResult::Done;
}
