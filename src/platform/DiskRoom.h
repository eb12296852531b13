#pragma once

#include <QString>

// What room a disk has left for the user's files.
namespace DiskRoom {

// Bytes the user may still write on the disk that holds path, measured at its nearest folder
// that exists (a download folder not made yet is on its parent's disk); -1 when unknown.
qint64 freeBytesAt(const QString &path);

// Why no file can be made in folder now (a read-only disk, a folder that refuses this user, a
// disk gone), as a sentence for the user; empty when a file can be made there. A folder not made
// yet is judged by its nearest folder that exists, which would hold it. A full disk that still
// makes empty files is not reported here: freeBytesAt tells of that.
QString whyNotWritable(const QString &folder);

} // namespace DiskRoom
