#include "platform/DiskReserve.h"

#include "platform/DiskRoom.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DiskReserve::DiskReserve(const QString &path, qint64 bytes) : m_path(path), m_bytes(bytes) {}

bool DiskReserve::isHeld() const
{
    QMutexLocker lock(&m_mutex);
    return heldUnlocked();
}

bool DiskReserve::heldUnlocked() const
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return st.st_size == m_bytes && qint64(st.st_blocks) * 512 >= m_bytes;
}

bool DiskReserve::make()
{
    QMutexLocker lock(&m_mutex);
    if (heldUnlocked())
        return true;
    const qint64 freeBytes = DiskRoom::freeBytesAt(QFileInfo(m_path).absolutePath());
    if (freeBytes < 2 * m_bytes)
        return false;
    // Made under a name of its own and put in place whole: a file cut short by a crash is never
    // taken for room held.
    const QByteArray making = QFile::encodeName(m_path + QStringLiteral(".new"));
    const int fd = ::open(making.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Allocated, not sparse: the blocks must be the disk's to give back.
    const bool allocated = ::posix_fallocate(fd, 0, off_t(m_bytes)) == 0;
    ::close(fd);
    if (!allocated || ::rename(making.constData(), QFile::encodeName(m_path).constData()) != 0) {
        ::unlink(making.constData());
        return false;
    }
    return true;
}

bool DiskReserve::release()
{
    QMutexLocker lock(&m_mutex);
    ::unlink(QFile::encodeName(m_path + QStringLiteral(".new")).constData());
    return ::unlink(QFile::encodeName(m_path).constData()) == 0;
}
