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
// makes empty files is not reported here: freeBytesAt tells of that. A folder that was made
// (made: a file was put in it) and is gone now, and a link whose target is gone, are not made
// again: they are reported as gone, so a removed folder or an unplugged disk is waited for.
// mountedAt: where the disk that held folder was mounted when a download began there (see
// mountPointOf); while no disk is mounted there (unmounted, `umount -l`, a bind mount gone) the
// folder is reported as away, so the empty folder that stands in for the disk takes nothing.
QString whyNotWritable(const QString &folder, bool made = false, const QString &mountedAt = QString());

// Where the disk (or bind mount) that holds path is mounted, path judged at its nearest folder
// that exists: "/" for the root file system; empty when unknown.
QString mountPointOf(const QString &path);
// Whether a disk (any file system, or a bind mount) is mounted at folder now.
bool isMountPoint(const QString &folder);

} // namespace DiskRoom
