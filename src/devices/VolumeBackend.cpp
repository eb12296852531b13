/*
 * Turns writable removable mounts into car devices and keeps the manager's device list in step
 * with what is mounted. start picks a way to wake up: the mount table's descriptor, or a timer
 * where an interval is given or the table cannot be opened. It then looks once and tells the
 * manager the backend has answered. Each wake-up runs rescan, which compares the source's volumes,
 * keyed by cleaned mount point, with m_devices, retires those gone and adds those new. rescan does
 * nothing before start or after stop.
 */
#include "devices/VolumeBackend.h"

#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "devices/StoreMobileDevice.h"
#include "devices/VolumeFileStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

// An empty Source falls back to reading the system's mounts, so m_source can always be called.
VolumeBackend::VolumeBackend(Source source, int intervalMs)
    : m_source(source ? std::move(source) : Source(&VolumeBackend::mountedRemovableVolumes))
    , m_intervalMs(intervalMs)
{
}

VolumeBackend::~VolumeBackend() { stop(); }

// Keeps mounts under /media/ or /run/media/ that are valid, ready and writable. A mount whose
// display name is empty or just its path is named by its last path part, so "/run/media/u/STICK"
// becomes "STICK".
QList<VolumeBackend::Volume> VolumeBackend::mountedRemovableVolumes()
{
    QList<Volume> volumes;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
        const QString root = info.rootPath();
        const bool removable = root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"));
        if (!removable || !info.isValid() || !info.isReady() || info.isReadOnly())
            continue;
        QString name = info.displayName();
        if (name.isEmpty() || name == root)
            name = QFileInfo(root).fileName();
        volumes.append({root, name, QString::fromUtf8(info.device())});
    }
    return volumes;
}

std::shared_ptr<StoreMobileDevice> VolumeBackend::makeDevice(const Volume &volume)
{
    // The serial is the block device, or the mount point where none is known. Music and Video sit
    // under the cleaned mount point, so "/media/u/KEY/" gives "/media/u/KEY/Music".
    StoreMobileDevice::Setup setup;
    setup.info.displayName = volume.name;
    setup.info.serialNumber = volume.device.isEmpty() ? volume.mountPoint : volume.device;
    setup.info.OSPlatform = DeviceTransferPlatform::Car;
    setup.store = std::make_shared<VolumeFileStore>(volume.mountPoint);
    const QString root = QDir::cleanPath(volume.mountPoint);
    setup.musicFolder = root + QStringLiteral("/Music");
    setup.videoFolder = root + QStringLiteral("/Video");
    return std::make_shared<StoreMobileDevice>(setup);
}

void VolumeBackend::start(Dexmoor &manager)
{
    m_manager = &manager;
    // The kernel marks the mount table with POLLPRI when a mount comes or goes, and only once
    // per change; where it cannot be watched, look again every few seconds.
    if (m_intervalMs <= 0)
        m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // A QSocketNotifier of type Exception is how POLLPRI on the descriptor is seen. Each
    // connection uses the notifier or timer as its context, so deleting that object in stop ends
    // it.
    if (m_mountTable >= 0) {
        m_mountWatch = new QSocketNotifier(m_mountTable, QSocketNotifier::Exception);
        QObject::connect(m_mountWatch, &QSocketNotifier::activated, m_mountWatch, [this] { rescan(); });
    } else {
        m_timer = new QTimer;
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { rescan(); });
        m_timer->start(m_intervalMs > 0 ? m_intervalMs : 3000);
    }
    // The first look runs before backendAnswered, so volumes already mounted have arrived by the
    // time the manager hears the backend answered.
    rescan();
    manager.backendAnswered(*this);
}

void VolumeBackend::stop()
{
    // The notifier goes before its descriptor is closed, so it never watches a closed descriptor.
    // Clearing m_manager makes any later rescan return at once.
    delete m_timer;
    m_timer = nullptr;
    delete m_mountWatch;
    m_mountWatch = nullptr;
    if (m_mountTable >= 0)
        ::close(m_mountTable);
    m_mountTable = -1;
    m_devices.clear();
    m_manager = nullptr;
}

void VolumeBackend::rescan()
{
    if (!m_manager)
        return;
    // Cleaning makes "/media/u/KEY/" and "/media/u/KEY" one key; two volumes with the same cleaned
    // mount point leave only the later one.
    QHash<QString, Volume> present;
    for (const Volume &volume : m_source())
        present.insert(QDir::cleanPath(volume.mountPoint), volume);
    // Departures go first, each marked removed before the manager hears it left; a mount point
    // seen on both looks keeps its existing device.
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->markRemoved();
        m_manager->deviceLeft(it.value());
        it = m_devices.erase(it);
    }
    for (auto it = present.begin(); it != present.end(); ++it) {
        if (m_devices.contains(it.key()))
            continue;
        auto device = makeDevice(it.value());
        m_devices.insert(it.key(), device);
        m_manager->deviceArrived(device);
    }
}
