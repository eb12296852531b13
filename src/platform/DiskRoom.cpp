#include "platform/DiskRoom.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace DiskRoom {

qint64 freeBytesAt(const QString &path)
{
    if (path.isEmpty())
        return -1;
    QFileInfo at(path);
    for (int up = 0; up < 64 && !at.exists(); ++up) {
        const QString parent = at.absolutePath();
        if (parent == at.absoluteFilePath())
            break;
        at = QFileInfo(parent);
    }
    struct statvfs fs
    {
    };
    if (::statvfs(QFile::encodeName(at.absoluteFilePath()).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace DiskRoom
