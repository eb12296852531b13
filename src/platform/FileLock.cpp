/*
 * Holds an exclusive, non-blocking flock on a file through a raw descriptor, and adds the steps a
 * lock-file scheme needs around it: making a file that is held from the start, removing a file
 * only when nothing holds it, and checking that the held file still sits on its folder's mount.
 * m_fd and m_path are the whole state. An m_fd of -1 means nothing is held, and unlock() resets
 * both fields. A failed tryLock or createHeld therefore leaves the object holding nothing.
 */
#include "platform/FileLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Closing the descriptor is what releases the lock.
FileLock::~FileLock()
{
    unlock();
}

// exchange leaves other at -1, so its destructor closes nothing.
FileLock::FileLock(FileLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        // The lock held before is released first; otherwise its descriptor would stay open, still
        // holding the lock.
        unlock();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FileLock::Result FileLock::tryLock(const QString &path, Open open, QString *error)
{
    // Asking again for the path already held answers Locked without reopening. A different path
    // drops the old lock first, so one object never holds two.
    if (m_fd >= 0) {
        if (m_path == path)
            return Result::Locked;
        unlock();
    }
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | (open == Open::Create ? O_RDWR | O_CREAT : O_RDONLY);
    // An empty encoded name is treated like a missing file. O_NOFOLLOW makes open fail on a link,
    // which ends in Failed. Mode 0600 matters only when O_CREAT makes the file.
    const int fd = native.isEmpty() ? -1 : ::open(native.constData(), flags, 0600);
    if (fd < 0) {
        const int e = native.isEmpty() ? ENOENT : errno;
        if (e == ENOENT && open == Open::Existing)
            return Result::Missing;
        if (error)
            *error = QStringLiteral("cannot open the lock file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(e)));
        return Result::Failed;
    }
    struct stat st = {};
    // A directory or device opens read-only without complaint, so the type is checked on the very
    // descriptor that will be locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        // With LOCK_NB, flock answers EWOULDBLOCK at once when another descriptor holds the lock,
        // instead of waiting.
        if (e == EWOULDBLOCK)
            return Result::Busy;
        if (error)
            *error = QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(e)));
        return Result::Failed;
    }
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

void FileLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

// O_EXCL makes the open fail on any name already there, link or file, so the file held is one this
// call made. A Busy answer means another process locked the new file first; the file stays on
// disk.
FileLock::Result FileLock::createHeld(const QString &path)
{
    unlock();
    const QByteArray native = QFile::encodeName(path);
    const int fd = native.isEmpty() ? -1 : ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Result::Busy;
    }
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

// The checks stop at the first false: a regular file, owned by this user, lockable now, and still
// the same device and inode at the name. Only then is the file unlinked. Closing fd afterwards
// drops the lock taken for the test.
bool FileLock::removeIfUnheld(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = native.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened = {}, named = {};
    // The lstat comes after the lock, so a name swapped for another file between the open and the
    // lock is not unlinked.
    const bool unheld = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::getuid()
                        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(native.constData(), &named) == 0
                        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    const bool removed = unheld && ::unlink(native.constData()) == 0;
    ::close(fd);
    return removed;
}

// An empty path with AT_EMPTY_PATH makes statx read the held descriptor itself. The folder is read
// by name without triggering an automount.
bool FileLock::isWhereItWas() const
{
    if (m_fd < 0)
        return false;
    // The mount, not only the device: a bind mount gone leaves a folder of the same device.
    struct statx held
    {
    }, folder{};
    const QByteArray parent = QFile::encodeName(QFileInfo(m_path).absolutePath());
    if (::statx(m_fd, "", AT_EMPTY_PATH, STATX_MNT_ID | STATX_INO, &held) != 0
        || ::statx(AT_FDCWD, parent.constData(), AT_NO_AUTOMOUNT, STATX_MNT_ID | STATX_INO, &folder) != 0)
        return false;
    // A kernel that does not fill the mount id leaves it out of stx_mask, and the device numbers
    // decide instead.
    if ((held.stx_mask & STATX_MNT_ID) && (folder.stx_mask & STATX_MNT_ID))
        return held.stx_mnt_id == folder.stx_mnt_id;
    return held.stx_dev_major == folder.stx_dev_major && held.stx_dev_minor == folder.stx_dev_minor;
}
