#pragma once

#include <QString>

// What room a disk has left for the user's files.
namespace DiskRoom {

// Bytes the user may still write on the disk that holds path, measured at its nearest folder
// that exists (a download folder not made yet is on its parent's disk); -1 when unknown.
qint64 freeBytesAt(const QString &path);

} // namespace DiskRoom
