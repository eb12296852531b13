/*
 * Mounts a tmpfs of the given size at path inside a mount namespace the calling thread unshares,
 * and lets a test fill it, empty it and switch it read-only. m_mounted turns true only when all
 * three mount steps succeed; fill and makeRoom work on whatever is at path either way.
 */
#include "support/SmallDisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

SmallDisk::SmallDisk(const QString &path, const char *size)
    : m_path(path)
{
    QDir().mkpath(path);
    const QByteArray where = QFile::encodeName(path);
    const QByteArray options = QByteArray("size=") + size + ",mode=0700";
    // Making every mount below "/" private first keeps the tmpfs from showing in the namespace the
    // process came from; any failure leaves m_mounted false.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) != 0)
        return;
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool SmallDisk::fill(qint64 leave)
{
    QFile filler(m_path + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::Append))
        return false;
    const QByteArray block(64 * 1024, 'x');
    // Whole 64 KiB blocks until one falls short, then single bytes to take the space a block no
    // longer fits.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    const QByteArray byte(1, 'x');
    while (filler.write(byte) == 1 && filler.flush()) {
    }
    // What is left in the file's buffer cannot be written: the size on the disk counts.
    filler.close();
    const QString path = filler.fileName();
    // With the file at 8,000,000 bytes and leave 4096, it is cut to 7,995,904; a leave larger than
    // the file cuts it to zero.
    return leave <= 0 || ::truncate(QFile::encodeName(path).constData(), std::max<qint64>(0, QFileInfo(path).size() - leave)) == 0;
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    return m_mounted
           && ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
}

void SmallDisk::makeRoom()
{
    QFile::remove(m_path + QStringLiteral("/filler"));
}
