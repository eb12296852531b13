#pragma once

#include "devices/IDeviceBackend.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;
class QTimer;
class StoreMobileDevice;

// Car devices: mounted removable volumes (under /media or /run/media, writable), looked for on
// start and again whenever the mount table changes (or every intervalMs, where one is given).
// A volume that is no longer mounted is a removed device.
class VolumeBackend : public IDeviceBackend
{
public:
    struct Volume
    {
        QString mountPoint;
        QString name;
        QString device;  // the block device, or another stable name
    };
    using Source = std::function<QList<Volume>()>;

    // Without a source the system's mounted volumes are read. With intervalMs 0 they are read
    // again when the kernel says the mount table changed; no timer runs while nothing does.
    explicit VolumeBackend(Source source = {}, int intervalMs = 0);
    ~VolumeBackend() override;

    void start(Dexmoor &manager) override;
    void stop() override;
    QString name() const override { return QStringLiteral("volumes"); }
    // Looks again now (on the manager's thread).
    void rescan();
    // Started, and looking again only when the mount table changes (no timer runs).
    bool watchesMountTable() const { return m_mountWatch != nullptr; }

    static QList<Volume> mountedRemovableVolumes();
    static std::shared_ptr<StoreMobileDevice> makeDevice(const Volume &volume);

private:
    Source m_source;
    int m_intervalMs;
    Dexmoor *m_manager = nullptr;
    QTimer *m_timer = nullptr;
    QSocketNotifier *m_mountWatch = nullptr;
    int m_mountTable = -1;
    QHash<QString, std::shared_ptr<StoreMobileDevice>> m_devices;  // by mount point
};
