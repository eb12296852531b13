#pragma once

#include <QString>

// A disk of the test's own that stops taking writes while files on it are open, as a failing
// disk does when the kernel turns it read-only (a read-only remount would wait for the writers
// to close): ext4 in a file, loop-mounted with errors=remount-ro, in a mount namespace of the
// calling thread alone, which programs the thread starts share. It takes writes again once it
// is mounted afresh, which it can be only when nothing holds a file on it open. Needs root and
// loop devices: mounted() says whether it worked.
class StoppingDisk
{
public:
    explicit StoppingDisk(const QString &path, int megabytes = 64);
    ~StoppingDisk();
    StoppingDisk(const StoppingDisk &) = delete;
    StoppingDisk &operator=(const StoppingDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be made (empty when mounted).
    QString reason() const { return m_reason; }
    // What was written is put on the disk, then the disk refuses every write; true when done.
    bool stopWrites();
    // Mounted afresh, writable; false while a file on it is still open (ask again later).
    bool takeWritesAgain();

private:
    bool mount();

    QString m_path;
    QString m_image;
    QString m_device;
    QString m_reason;
    bool m_mounted = false;
};
