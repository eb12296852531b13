/*
 * Turns usbmuxd events from libimobiledevice into devices for the manager. start subscribes this
 * back-end as the process's single event receiver, then adds the devices already listed. onEvent
 * forwards add, remove and pair events to deviceAdded, deviceRemoved and devicePaired. Each new
 * device is reported at once in the Connecting state, while the handshake runs on a detached
 * thread and sets name, version, model and the final connection status. Locks are taken in the
 * order g_subscriberLock, then m_lock, both in start and in event handling.
 */
#include "devices/IosBackend.h"

#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "devices/IosFileStore.h"
#include "devices/StoreMobileDevice.h"

#include "platform/UserDefaults.h"

#include <libimobiledevice/libimobiledevice.h>

#include <thread>

namespace {

// libimobiledevice takes one event subscriber per process.
IosBackend *g_subscriber = nullptr;
QMutex g_subscriberLock;

void onEvent(const idevice_event_t *event, void *)
{
    // Events without a udid, or from connections other than usbmuxd, are ignored.
    if (!event || !event->udid || event->conn_type != CONNECTION_USBMUXD)
        return;
    // The lock is held while the handler runs, so stop cannot clear the subscriber between the
    // check and the call.
    QMutexLocker lock(&g_subscriberLock);
    if (!g_subscriber)
        return;
    const QString udid = QString::fromUtf8(event->udid);
    switch (event->event) {
    case IDEVICE_DEVICE_ADD: g_subscriber->deviceAdded(udid); break;
    case IDEVICE_DEVICE_REMOVE: g_subscriber->deviceRemoved(udid); break;
    case IDEVICE_DEVICE_PAIRED: g_subscriber->devicePaired(udid); break;
    }
}

} // namespace

IosBackend::IosBackend() = default;

IosBackend::~IosBackend()
{
    stop();
}

QString IosBackend::sharingAppId()
{
    const QString configured = UserDefaults::standard().stringForKey(QStringLiteral("iOSFileSharingApp")).trimmed();
    // A blank or whitespace-only setting falls back to the VLC app.
    return configured.isEmpty() ? QStringLiteral("org.videolan.vlc-ios") : configured;
}

void IosBackend::start(Dexmoor &manager)
{
    {
        QMutexLocker lock(&m_lock);
        // Set before subscribing, since deviceAdded drops devices while no manager is set.
        m_manager = &manager;
    }
    {
        QMutexLocker lock(&g_subscriberLock);
        // A second back-end finds the slot taken, answers at once and reports no devices.
        if (g_subscriber) {
            manager.backendAnswered(*this);
            return; // another manager listens already
        }
        g_subscriber = this;
        m_subscribed = idevice_event_subscribe(&onEvent, nullptr) == IDEVICE_E_SUCCESS;
        if (!m_subscribed)
            g_subscriber = nullptr; // no usbmuxd: iOS devices cannot be reached here
        // The events name the devices present too, but not when they are all named: the list
        // does. Read under the events' lock, so a removal cannot come between the list and the
        // devices it names.
        idevice_info_t *present = nullptr;
        int count = 0;
        if (m_subscribed && idevice_get_device_list_extended(&present, &count) == IDEVICE_E_SUCCESS) {
            for (int i = 0; i < count; ++i) {
                // A device named both in the list and by an add event is added once, because
                // deviceAdded skips a udid it already holds.
                if (present[i]->conn_type == CONNECTION_USBMUXD && present[i]->udid)
                    deviceAdded(QString::fromUtf8(present[i]->udid));
            }
            idevice_device_list_extended_free(present);
        }
    }
    // Also answers when subscribing failed, so the manager does not wait for a back-end that
    // cannot look.
    manager.backendAnswered(*this);
}

void IosBackend::stop()
{
    {
        QMutexLocker lock(&g_subscriberLock);
        if (g_subscriber == this) {
            // Only the instance that subscribed unsubscribes. Devices are forgotten without
            // deviceLeft reports.
            if (m_subscribed)
                idevice_event_unsubscribe();
            g_subscriber = nullptr;
        }
        m_subscribed = false;
    }
    QMutexLocker lock(&m_lock);
    m_devices.clear();
    m_manager = nullptr;
}

void IosBackend::handshake(const std::shared_ptr<StoreMobileDevice> &device)
{
    // The store is an IosFileStore, as deviceAdded made it.
    auto store = std::static_pointer_cast<IosFileStore>(device->storePointer());
    QString name, version, model;
    const int status = store->connect(&name, &version, &model);
    if (status == DeviceConnectionStatus::Connected) {
        auto info = device->deviceInfo()->fields();
        // An empty device name falls back to the serial number, which deviceAdded set to the udid.
        info.displayName = name.isEmpty() ? info.serialNumber : name;
        info.OSVersion = version;
        info.model = model;
        device->setInfo(info);
        store->openSharingArea(sharingAppId());
        device->deviceStorageInfos()->invalidate();
    }
    // The status is set last, whatever it is, after the info and the sharing area are in place on
    // success.
    device->setConnectionStatus(status);
}

void IosBackend::deviceAdded(const QString &udid)
{
    std::shared_ptr<StoreMobileDevice> device;
    Dexmoor *manager;
    {
        QMutexLocker lock(&m_lock);
        // Duplicate udids, and events arriving while no manager is set, are ignored.
        if (m_devices.contains(udid) || !m_manager)
            return;
        StoreMobileDevice::Setup setup;
        setup.info.displayName = udid;
        setup.info.serialNumber = udid;
        setup.info.OSPlatform = DeviceTransferPlatform::iOS;
        setup.info.brand = QStringLiteral("Apple");
        setup.store = std::make_shared<IosFileStore>(udid);
        setup.musicFolder = IosFileStore::documentsRoot();
        setup.videoFolder = IosFileStore::documentsRoot();
        setup.connectionStatus = DeviceConnectionStatus::Connecting;
        // The connector holds the store weakly. Once the store is gone, it reports Failed instead
        // of keeping the store alive.
        setup.connector = [weak = std::weak_ptr<IosFileStore>(std::static_pointer_cast<IosFileStore>(setup.store))] {
            auto store = weak.lock();
            if (!store)
                return DeviceConnectionStatus::Failed;
            const int status = store->connect(nullptr, nullptr, nullptr);
            if (status == DeviceConnectionStatus::Connected)
                store->openSharingArea(sharingAppId());
            return status;
        };
        device = std::make_shared<StoreMobileDevice>(setup);
        m_devices.insert(udid, device);
        manager = m_manager;
    }
    // Reported outside m_lock. The handshake thread holds its own reference to the device, so the
    // device outlives a removal that comes mid-handshake.
    manager->deviceArrived(device);
    // The handshake may wait for the user: never on the event thread.
    std::thread([device] { handshake(device); }).detach();
}

void IosBackend::deviceRemoved(const QString &udid)
{
    std::shared_ptr<StoreMobileDevice> device;
    Dexmoor *manager;
    {
        QMutexLocker lock(&m_lock);
        device = m_devices.take(udid);
        manager = m_manager;
    }
    // A udid not held, or already taken by an earlier removal, does nothing.
    if (!device)
        return;
    // The device is marked removed even after stop, but the manager hears of it only while one is
    // set.
    device->markRemoved();
    if (manager)
        manager->deviceLeft(device);
}

void IosBackend::devicePaired(const QString &udid)
{
    std::shared_ptr<StoreMobileDevice> device;
    {
        QMutexLocker lock(&m_lock);
        device = m_devices.value(udid);
    }
    // Pairing reruns the handshake only for a device that is not online yet, on a detached thread
    // as in deviceAdded.
    if (device && !device->IsOnline())
        std::thread([device] { handshake(device); }).detach();
}
