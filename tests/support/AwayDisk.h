#pragma once

#include <QString>

// A disk of the test's own mounted at a folder, that goes away under the files open on it as
// `umount -l` takes it (the folder then shows what lay under the mount: an empty folder, while
// the writers still write to the disk they opened) and comes back: the same disk, or another
// file system in its place. A small tmpfs, an ext4 image on a loop device, or another folder
// bound there. In a mount namespace of the calling thread alone, which programs the thread
// starts share, so nothing is left mounted for the machine even when the test dies. Needs root
// (and loop devices for Loop): mounted() says whether it worked, reason() why not.
class AwayDisk
{
public:
    enum class Kind { Tmpfs,
                      Loop,
                      Bind };

    AwayDisk(const QString &path, Kind kind);
    ~AwayDisk();
    AwayDisk(const AwayDisk &) = delete;
    AwayDisk &operator=(const AwayDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    // Lazily unmounted, as `umount -l` does; true when done.
    bool leave();
    // Mounted again: the same disk (the image, the bound folder; a tmpfs comes back empty, as
    // any new tmpfs); true when done.
    bool comeBack();
    // Another file system of kind mounted in its place, empty; true when done.
    bool comeBackAs(Kind kind);

private:
    bool mount(Kind kind, bool fresh);

    QString m_path;
    Kind m_kind;
    QString m_image;  // the ext4 image of Loop
    QString m_source; // the folder Bind binds
    QString m_reason;
    bool m_mounted = false;
};
