/*
 * Holds devices made up in the process and reports them to the manager while running. plug and
 * pull change the list and, when a manager is set, report the change at once. start reports
 * whatever is plugged, or makes the demo phone on a local folder, and then answers.
 */
#include "devices/FakeDeviceBackend.h"

#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "devices/FakeFileStore.h"

#include <QDir>
#include <QStandardPaths>

FakeDeviceBackend::FakeDeviceBackend(bool demo)
    : m_demo(demo)
{
}

std::shared_ptr<StoreMobileDevice> FakeDeviceBackend::makeDevice(const std::shared_ptr<FakeFileStore> &store,
                                                                 StoreMobileDevice::Setup setup)
{
    // The store gets only a weak pointer to its device, while the device receives the store
    // through setup, so the two do not form an ownership cycle.
    setup.store = store;
    auto device = std::make_shared<StoreMobileDevice>(std::move(setup));
    store->setDevice(device);
    return device;
}

void FakeDeviceBackend::start(Dexmoor &manager)
{
    QList<std::shared_ptr<StoreMobileDevice>> present;
    {
        QMutexLocker lock(&m_lock);
        m_manager = &manager;
        present = m_devices;
    }
    // The demo phone is made only when nothing is plugged. A restart of listening therefore
    // reports the phone made before instead of making a second one.
    if (m_demo && present.isEmpty()) {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/FennixPro Demo Device");
        QDir().mkpath(root + QStringLiteral("/storage/emulated/0"));
        FakeFileStore::Script script;
        StorageMedium internal{16LL << 30, 6LL << 30, QStringLiteral("/storage/emulated/0"), true};
        script.storages.memory = internal;
        // The card reports the same medium as internal storage.
        script.storages.card = internal;
        StoreMobileDevice::Setup setup;
        setup.info = {QStringLiteral("Demo Phone"), QStringLiteral("DEMO0001"), DeviceTransferPlatform::Android,
                      QStringLiteral("12"), QStringLiteral("Demo"), QStringLiteral("Phone"), 0};
        setup.musicFolder = QStringLiteral("/storage/emulated/0/Music");
        setup.videoFolder = QStringLiteral("/storage/emulated/0/Video");
        plug(makeDevice(std::make_shared<FakeFileStore>(root, script), setup));
    } else {
        for (const auto &device : present)
            manager.deviceArrived(device);
    }
    // Answers only after every report has been queued, as backendAnswered requires.
    manager.backendAnswered(*this);
}

void FakeDeviceBackend::stop()
{
    QMutexLocker lock(&m_lock);
    // The devices stay in the list, so the next start reports them again.
    m_manager = nullptr;
}

void FakeDeviceBackend::plug(const std::shared_ptr<StoreMobileDevice> &device)
{
    Dexmoor *manager;
    {
        QMutexLocker lock(&m_lock);
        m_devices.append(device);
        manager = m_manager;
    }
    if (manager)
        manager->deviceArrived(device);
}

void FakeDeviceBackend::pull(const std::shared_ptr<StoreMobileDevice> &device)
{
    Dexmoor *manager;
    {
        QMutexLocker lock(&m_lock);
        m_devices.removeOne(device);
        manager = m_manager;
    }
    // The device is marked removed whether or not the back-end is running. The manager hears of it
    // only while running.
    device->markRemoved();
    if (manager)
        manager->deviceLeft(device);
}
