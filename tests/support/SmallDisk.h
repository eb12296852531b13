#pragma once

#include <QString>

// A small file system of the test's own (tmpfs), in a mount namespace of the calling thread alone
// (so nothing is left mounted for the machine, even when the test dies), that can be filled and
// emptied. Programs the thread starts see it too. Mounting needs root: mounted() says whether it
// worked.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &path, const char *size = "8m");
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Fills what is free with one file, then gives back leave bytes; true when done.
    bool fill(qint64 leave = 0);
    void makeRoom();
    // Mounted again read-only (or writable again); true when done.
    bool setReadOnly(bool readOnly);

private:
    QString m_path;
    bool m_mounted = false;
};
