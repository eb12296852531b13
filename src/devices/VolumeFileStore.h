#pragma once

#include "devices/DeviceFileStore.h"

#include <QMutex>

// A car device's storage: a mounted removable volume. Device paths are this machine's paths,
// and every one must lie inside the mount point (symbolic links on the volume included), so a
// destination meant for a phone ("/storage/emulated/0/…") or a crafted name never writes
// elsewhere. Copies go in chunks under a hidden name of their own and take their name once
// whole, so a copy cut short never stands under it; a volume that disappears ends the copy as
// failed and removes the partial file.
//
// A volume unmounted lazily leaves its mount point a plain folder of the file system below:
// before, during and after a copy the mount point must still be on the device number the volume
// had when it was found, or nothing is written there.
class VolumeFileStore : public DeviceFileStore
{
public:
    // What the store asks the system; tests answer for a volume that is not really mounted.
    struct System
    {
        // The device number of the file system holding path (st_dev); empty when unreadable.
        std::function<std::optional<quint64>(const QString &path)> deviceOf;
        // Bytes the volume has free for us; −1 when unknown.
        std::function<qint64(const QString &mountPoint)> bytesFree;
    };
    static System realSystem();

    explicit VolumeFileStore(const QString &mountPoint, System system = realSystem());

    QString mountPoint() const { return m_mountPoint; }
    // The path is inside the mount point (the mount point itself included).
    bool isInside(const QString &path) const;
    // The mount point is still on the volume's file system.
    bool isStillMounted() const;
    bool isGone() const override { return !isStillMounted(); }

    std::optional<DeviceStorageInfos::Snapshot> readStorages() override;
    std::optional<RemoteFileInfo> stat(const QString &path) override;
    bool makePath(const QString &folder, QString *error) override;
    std::optional<int> push(const QString &localPath, const QString &path, const Progress &progress,
                            const Cancelled &cancelled, WriteFailure *failure) override;

    // Called after each chunk with the percent copied (tests pull the volume here).
    void setChunkHook(std::function<void(int percent)> hook);
    static constexpr qint64 ChunkBytes = 1 << 20;

private:
    QString m_mountPoint;
    System m_system;
    std::optional<quint64> m_device; // when the volume was found
    QMutex m_lock;
    std::function<void(int)> m_chunkHook;
};
