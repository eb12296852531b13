/*
 * Keeps the list of present devices and passes back-end reports on to delegates through one worker
 * thread. startDexmoorListen makes that thread and a context object on it, then queues each
 * back-end's start. Back-ends call deviceArrived, deviceLeft and backendAnswered from any thread.
 * Each of these calls is queued to the context, so list changes, delegate calls and answer
 * bookkeeping all happen in report order on that one thread. m_lock guards every shared field, and
 * delegates are always called with it released. stopListen stops the back-ends on the thread,
 * waits for the thread to end, then drops the thread, the context and any pending answer waiters.
 */
#include "devices/Dexmoor.h"

#include "devices/AdbBackend.h"
#include "devices/DeviceInfo.h"
#include "devices/DeviceTypes.h"
#include "devices/FakeDeviceBackend.h"
#include "devices/IDeviceBackend.h"
#include "devices/IMobileDevice.h"
#include "devices/IMobileDeviceMgr.h"
#ifdef FENNIX_HAVE_IMOBILEDEVICE
#include "devices/IosBackend.h"
#endif
#include "devices/UsbPhoneBackend.h"
#include "devices/VolumeBackend.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

Dexmoor &Dexmoor::defaultManager()
{
    // Never destroyed: device threads may still call in while the program ends.
    static Dexmoor *manager = new Dexmoor;
    return *manager;
}

Dexmoor::Dexmoor() = default;

Dexmoor::~Dexmoor()
{
    stopListen();
}

// The filter is read only when a device arrives, so changing it leaves devices already listed in
// place.
void Dexmoor::setPlatformFilter(quint32 filter)
{
    QMutexLocker lock(&m_lock);
    m_filter = filter;
}

quint32 Dexmoor::platformFilter() const
{
    QMutexLocker lock(&m_lock);
    return m_filter;
}

// A filter of 0 and a Car device always pass. Otherwise a device passes when its platform shares a
// bit with the filter, so a filter holding only the iOS bit drops an Android device.
bool Dexmoor::filterAccepts(quint32 filter, quint32 platform)
{
    if (filter == 0 || platform == DeviceTransferPlatform::Car)
        return true;
    return (filter & platform) != 0;
}

void Dexmoor::addBackend(std::shared_ptr<IDeviceBackend> backend)
{
    if (!backend)
        return;
    bool running;
    {
        QMutexLocker lock(&m_lock);
        m_backends.append(backend);
        running = m_listening;
    }
    // A back-end added while listening is started on the manager's thread. It is also in
    // m_backends, so allAnswered waits for its answer too.
    if (running)
        runOnManagerThread([this, backend] { backend->start(*this); });
}

void Dexmoor::startDexmoorListen()
{
    QList<std::shared_ptr<IDeviceBackend>> backends;
    {
        QMutexLocker lock(&m_lock);
        // A closed manager never starts again, and a second start while listening does nothing.
        if (m_listening || m_closed)
            return;
        m_listening = true;
        // After a restart, every back-end must answer again.
        m_answered.clear();
        // Back-ends added beforehand replace the built-in set entirely.
        if (m_backends.isEmpty())
            m_backends = builtInBackends();
        backends = m_backends;
        // Each start makes a new thread and context, and stopListen deletes both.
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("Dexmoor"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        m_thread->start();
        // Queued before the lock goes: a stop that follows is queued after the start, so what
        // the back-ends start (adb's server) is ended by it.
        QMetaObject::invokeMethod(
            m_context, [this, backends] {
                for (const auto &backend : backends)
                    backend->start(*this);
            },
            Qt::QueuedConnection);
    }
}

void Dexmoor::close()
{
    {
        QMutexLocker lock(&m_lock);
        m_closed = true;
    }
    stopListen();
}

void Dexmoor::stopListen()
{
    QThread *thread;
    QList<std::shared_ptr<IDeviceBackend>> backends;
    {
        QMutexLocker lock(&m_lock);
        // When not listening there is nothing to stop, so the destructor and close do nothing
        // after an earlier stop.
        if (!m_listening)
            return;
        m_listening = false;
        thread = m_thread;
        backends = m_backends;
    }
    // Runs every back-end's stop on the manager's thread and waits for it. With a blocking queued
    // connection, a call from the manager's thread itself would wait on itself, so stopListen must
    // come from another thread.
    QMetaObject::invokeMethod(m_context, [backends] {
        for (const auto &backend : backends)
            backend->stop();
    }, Qt::BlockingQueuedConnection);
    // The context is deleted only after the thread has ended, so no queued call can run on it
    // while it is being deleted.
    thread->quit();
    thread->wait();
    delete thread;
    QMutexLocker lock(&m_lock);
    // Waiters still pending are dropped without running, and m_devices is kept as it is.
    m_answerWaiters.clear();
    delete m_context;
    m_thread = nullptr;
    m_context = nullptr;
}

bool Dexmoor::isListening() const
{
    QMutexLocker lock(&m_lock);
    return m_listening;
}

QObject *Dexmoor::threadContext() const
{
    QMutexLocker lock(&m_lock);
    return m_context;
}

void Dexmoor::runOnManagerThread(std::function<void()> fn)
{
    QObject *context = threadContext();
    // Without a context (not listening), fn is dropped and never runs, so reports and waiters do
    // nothing while stopped.
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void Dexmoor::addDeletegate(std::weak_ptr<IMobileDeviceMgr> delegate)
{
    QMutexLocker lock(&m_lock);
    auto wanted = delegate.lock();
    // Duplicates are found by comparing the delegates the weak pointers now name, so a delegate
    // already present is not added twice.
    for (const auto &known : m_delegates) {
        if (known.lock() == wanted)
            return;
    }
    m_delegates.append(std::move(delegate));
}

void Dexmoor::removeDelegate(const IMobileDeviceMgr *delegate)
{
    QMutexLocker lock(&m_lock);
    // Also removes entries whose delegate is gone.
    m_delegates.removeIf([delegate](const std::weak_ptr<IMobileDeviceMgr> &d) {
        auto live = d.lock();
        return !live || live.get() == delegate;
    });
}

QList<Dexmoor::Device> Dexmoor::getConnectDevices() const
{
    QMutexLocker lock(&m_lock);
    return m_devices;
}

QList<std::shared_ptr<IMobileDeviceMgr>> Dexmoor::delegateSnapshot()
{
    // Strong references are taken under the lock and returned. Callers can then notify delegates
    // with the lock released, and a delegate may call back into the manager (getConnectDevices,
    // for one) without blocking on the non-recursive mutex.
    QMutexLocker lock(&m_lock);
    QList<std::shared_ptr<IMobileDeviceMgr>> live;
    for (const auto &d : m_delegates) {
        if (auto strong = d.lock())
            live.append(strong);
    }
    return live;
}

void Dexmoor::deviceArrived(const Device &device)
{
    // A null device is ignored. The queue keeps reports from one thread in the order they were
    // made.
    if (device)
        runOnManagerThread([this, device] { arrivedOnThread(device); });
}

void Dexmoor::deviceLeft(const Device &device)
{
    if (device)
        runOnManagerThread([this, device] { leftOnThread(device); });
}

void Dexmoor::backendAnswered(const IDeviceBackend &backend)
{
    // The address serves only as a key into m_answered.
    const IDeviceBackend *answered = &backend;
    // Queued behind the back-end's arrivals, so they are counted first.
    runOnManagerThread([this, answered] {
        QList<std::function<void()>> waiters;
        {
            QMutexLocker lock(&m_lock);
            m_answered.insert(answered);
            if (allAnswered())
                waiters.swap(m_answerWaiters);
        }
        // Waiters run with the lock released, in the order they were added.
        for (const auto &fn : waiters)
            fn();
    });
}

bool Dexmoor::allAnswered() const
{
    // The caller holds m_lock. Returns true when each back-end's address is in m_answered, and
    // true at once when there are no back-ends.
    for (const auto &backend : m_backends) {
        if (!m_answered.contains(backend.get()))
            return false;
    }
    return true;
}

QStringList Dexmoor::unansweredBackends() const
{
    QMutexLocker lock(&m_lock);
    QStringList names;
    for (const auto &backend : m_backends) {
        if (!m_answered.contains(backend.get()))
            names.append(backend->name());
    }
    return names;
}

void Dexmoor::whenAllAnswered(std::function<void()> fn)
{
    // Queued like the reports, so the check sees every answer queued before it. If some back-end
    // has not answered, fn waits in m_answerWaiters until the last backendAnswered call runs it.
    // When not listening, fn never runs.
    runOnManagerThread([this, fn = std::move(fn)] {
        {
            QMutexLocker lock(&m_lock);
            if (!allAnswered()) {
                m_answerWaiters.append(fn);
                return;
            }
        }
        fn();
    });
}

void Dexmoor::arrivedOnThread(const Device &device)
{
    {
        QMutexLocker lock(&m_lock);
        // Devices outside the filter, and a device already listed (the same shared pointer), are
        // dropped without telling delegates.
        if (!filterAccepts(m_filter, device->deviceInfo()->OSPlatform()) || m_devices.contains(device))
            return;
        m_devices.append(device);
    }
    for (const auto &d : delegateSnapshot())
        d->mobileDeviceInserted(device);
}

void Dexmoor::leftOnThread(const Device &device)
{
    {
        QMutexLocker lock(&m_lock);
        // Only a listed device is reported as removed, so a device the filter dropped at arrival
        // causes no removal either.
        if (!m_devices.removeOne(device))
            return;
    }
    for (const auto &d : delegateSnapshot())
        d->mobileDeviceRemoved(device);
}

QList<std::shared_ptr<IDeviceBackend>> Dexmoor::builtInBackends()
{
    QList<std::shared_ptr<IDeviceBackend>> backends;
    backends.append(std::make_shared<AdbBackend>());
    backends.append(std::make_shared<VolumeBackend>());
    backends.append(std::make_shared<UsbPhoneBackend>());
#ifdef FENNIX_HAVE_IMOBILEDEVICE
    backends.append(std::make_shared<IosBackend>());
#endif
    // A value that reads as a positive integer turns the demo on. An unset variable, 0, or text
    // that is not a number reads as 0 and leaves it off.
    if (qEnvironmentVariableIntValue("FENNIX_DEMO_DEVICES") > 0)
        backends.append(std::make_shared<FakeDeviceBackend>(true));
    return backends;
}
