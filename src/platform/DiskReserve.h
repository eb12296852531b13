#pragma once

#include <QMutex>
#include <QString>

// Room kept on a disk for writes that must get through when it fills (the list of downloads
// storing what the user set): a file of its own takes the room while the disk has plenty and
// gives it back when such a write finds the disk full. Any thread may use it.
class DiskReserve
{
public:
    // 2 MB hold hundreds of stores of a usual queue (its log grows by a few pages a store).
    static constexpr qint64 DefaultBytes = 2 * 1024 * 1024;

    explicit DiskReserve(const QString &path, qint64 bytes = DefaultBytes);
    DiskReserve(const DiskReserve &) = delete;
    DiskReserve &operator=(const DiskReserve &) = delete;

    QString path() const { return m_path; }
    qint64 bytes() const { return m_bytes; }
    // Whether the file holds its room (a sparse or cut-short file does not).
    bool isHeld() const;
    // Takes the room when the disk has as much again free beside it, so the reserve itself
    // never takes the last of the user's room; true when it is held afterwards.
    bool make();
    // Gives the room back to the disk; true when a reserve was there to give.
    bool release();

private:
    bool heldUnlocked() const;

    QString m_path;
    qint64 m_bytes;
    mutable QMutex m_mutex;
};
