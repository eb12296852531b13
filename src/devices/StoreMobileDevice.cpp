/*
 * Implements a media device whose content lives in a DeviceFileStore. The Setup fixes its store,
 * folders and starting status; the back end then drives status, removal and info through
 * setConnectionStatus, markRemoved and setInfo. Delegate, status, removal flag and queued ready
 * handlers sit under m_lock, and every callback runs after that lock is released. Writes go
 * through queueWork, which hands each task a ticket and lets its thread run only when a shared
 * turn counter reaches it, so copies to one device run strictly in start order. Each write watches
 * for stalls with a clock that tests can replace.
 */
#include "devices/StoreMobileDevice.h"

#include "devices/AsyncTask.h"
#include "devices/DeviceFileStore.h"
#include "devices/DeviceTypes.h"
#include "devices/MobileDeviceDelegate.h"
#include "devices/StoreMediaManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <thread>

namespace {
// Process-wide settings shared by every device; a write reads them once as it starts.
std::atomic<int> g_stallTimeoutMs{StoreMobileDevice::DefaultStallTimeoutMs};
QMutex g_stallClockLock;
// Set by tests through setStallClock. When empty, the steady clock is used.
std::function<qint64()> g_stallClock;

// Returns the test clock if one is set; otherwise returns a new steady timer started now, so the
// steady clock counts from the start of each write. A running write keeps the copy it took, so a
// later setStallClock affects only later writes.
std::function<qint64()> stallClock()
{
    QMutexLocker lock(&g_stallClockLock);
    if (g_stallClock)
        return g_stallClock;
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    return [steady] { return steady->elapsed(); };
}
}

int StoreMobileDevice::stallTimeoutMs()
{
    return g_stallTimeoutMs.load();
}

void StoreMobileDevice::setStallTimeoutMs(int ms)
{
    g_stallTimeoutMs = ms;
}

void StoreMobileDevice::setStallClock(std::function<qint64()> clock)
{
    QMutexLocker lock(&g_stallClockLock);
    g_stallClock = std::move(clock);
}

// Tickets handed out in start order; a write runs when the turn reaches its ticket.
struct StoreWriteTurns
{
    QMutex lock;
    QWaitCondition turnChanged;
    // nextTicket is the next number to hand out, and turn is the ticket allowed to run. Both start
    // at 0 and only grow.
    quint64 nextTicket = 0;
    quint64 turn = 0;
};

// The storage source captures the store pointer rather than this, and keeps the store alive by
// itself. Both managers get the music folder. Only the video manager gets the video folder, and
// only the music manager uses transactions.
StoreMobileDevice::StoreMobileDevice(Setup setup)
    : m_setup(std::move(setup))
    , m_info(m_setup.info)
    , m_turns(std::make_shared<StoreWriteTurns>())
{
    m_status = m_setup.connectionStatus;
    m_prepareCheck = m_setup.prepareCheck;
    m_storage.setSource([store = m_setup.store] { return store->readStorages(); });
    m_music = std::make_unique<StoreMediaManager>(*this, m_setup.musicFolder, QString(), m_setup.transactions);
    m_video = std::make_unique<StoreMediaManager>(*this, m_setup.musicFolder, m_setup.videoFolder, false);
}

StoreMobileDevice::~StoreMobileDevice() = default;

IMediaManager *StoreMobileDevice::musicManager()
{
    return m_music.get();
}

IMediaManager *StoreMobileDevice::videoManager()
{
    return m_video.get();
}

void StoreMobileDevice::setDeviceDelegate(std::weak_ptr<MobileDeviceDelegate> delegate)
{
    QMutexLocker lock(&m_lock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<MobileDeviceDelegate> StoreMobileDevice::delegate() const
{
    QMutexLocker lock(&m_lock);
    return m_delegate.lock();
}

// Always brackets the attempt with begin and end calls to the delegate. In between, it reports
// Connected only if the status is Connected afterwards. The connector runs outside the lock and
// may block; its answer is dropped if the device was removed meanwhile.
void StoreMobileDevice::connect()
{
    const auto self = shared_from_this();
    if (auto d = delegate())
        d->mobileDeviceBeginConnected(self);
    if (m_setup.connector && !IsDeviceRemoved()) {
        const int status = m_setup.connector();
        QMutexLocker lock(&m_lock);
        if (!m_removed)
            m_status = status;
    }
    if (connectionStatus() == DeviceConnectionStatus::Connected) {
        if (auto d = delegate())
            d->mobileDeviceConnected(self);
    }
    if (auto d = delegate())
        d->mobileDeviceEndConnected(self);
}

int StoreMobileDevice::connectionStatus() const
{
    QMutexLocker lock(&m_lock);
    return m_status;
}

int StoreMobileDevice::connectPrepareCheck() const
{
    QMutexLocker lock(&m_lock);
    return m_prepareCheck;
}

void StoreMobileDevice::setPrepareCheck(int check)
{
    QMutexLocker lock(&m_lock);
    m_prepareCheck = check;
}

// Runs handler at once when connected. Otherwise it keeps the handler until setConnectionStatus
// reports Connected. A removed device drops it, and the handler's bool result is not used.
void StoreMobileDevice::waitReady(int, std::shared_ptr<IMobileDevice>, std::function<bool()> handler)
{
    if (!handler)
        return;
    {
        QMutexLocker lock(&m_lock);
        if (m_removed)
            return;
        if (m_status != DeviceConnectionStatus::Connected) {
            m_readyHandlers.append(std::move(handler));
            return;
        }
    }
    handler();
}

// The list is swapped out under the lock and the handlers are called afterwards, so a handler can
// call back into this device without deadlock. Each queued handler runs once.
void StoreMobileDevice::setConnectionStatus(int status)
{
    QList<std::function<bool()>> ready;
    {
        QMutexLocker lock(&m_lock);
        if (m_removed)
            return;
        m_status = status;
        if (status == DeviceConnectionStatus::Connected)
            ready.swap(m_readyHandlers);
    }
    for (const auto &handler : ready)
        handler();
}

bool StoreMobileDevice::IsOnline() const
{
    QMutexLocker lock(&m_lock);
    return !m_removed && m_status == DeviceConnectionStatus::Connected;
}

bool StoreMobileDevice::IsDeviceRemoved() const
{
    QMutexLocker lock(&m_lock);
    return m_removed;
}

// Only the first call clears the handlers and notifies the delegate; later calls return at once.
void StoreMobileDevice::markRemoved()
{
    {
        QMutexLocker lock(&m_lock);
        if (m_removed)
            return;
        m_removed = true;
        m_readyHandlers.clear();
    }
    if (auto d = delegate())
        d->mobileDeviceDisConnected(shared_from_this());
}

std::optional<RemoteFileInfo> StoreMobileDevice::getFileInfo(const QString &path)
{
    if (!DeviceFileStore::isSafePath(path) || IsDeviceRemoved())
        return std::nullopt;
    return m_setup.store->stat(path);
}

// For example, "song.mp3" with song.mp3 and song(1).mp3 taken gives folder/song(2).mp3.
// completeBaseName keeps inner dots, so "a.b.mp3" becomes "a.b(1).mp3". An unsafe name, or all
// numbers up to 99999 taken, gives an empty string.
QString StoreMobileDevice::freePathFor(const QString &folder, const QString &fileName)
{
    const QString first = DeviceFileStore::joinPath(folder, fileName);
    if (!DeviceFileStore::isSafePath(first))
        return QString();
    if (!m_setup.store->stat(first))
        return first;
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    for (int n = 1; n < 100000; ++n) {
        QString name = QStringLiteral("%1(%2)").arg(base).arg(n);
        if (!ext.isEmpty())
            name += QLatin1Char('.') + ext;
        const QString candidate = DeviceFileStore::joinPath(folder, name);
        if (!m_setup.store->stat(candidate))
            return candidate;
    }
    return QString();
}

// The ticket is taken on the caller's thread, which fixes the order. The task's own thread then
// waits for its turn.
std::shared_ptr<IAsyncTask> StoreMobileDevice::queueWork(std::weak_ptr<IAsyncTaskDelegate> delegate,
                                                         std::function<std::optional<int>(AsyncTask &)> work)
{
    quint64 ticket;
    {
        QMutexLocker lock(&m_turns->lock);
        ticket = m_turns->nextTicket++;
    }
    auto turns = m_turns;
    return AsyncTask::run(std::move(delegate), [turns, ticket, work = std::move(work)](AsyncTask &task) {
        {
            QMutexLocker lock(&turns->lock);
            // Waiting in a loop covers spurious wakeups and wakeAll waking tickets that are not
            // yet due.
            while (turns->turn != ticket)
                turns->turnChanged.wait(&turns->lock);
        }
        std::optional<int> result;
        // An exception from work still advances the turn; otherwise every later write would wait
        // forever.
        try {
            result = work(task);
        } catch (...) {
            result = AsyncTaskResult::Failed;
        }
        // Ended before the next turn: whatever waits behind this write sees it finished.
        task.finish(result);
        QMutexLocker lock(&turns->lock);
        ++turns->turn;
        turns->turnChanged.wakeAll();
        return result;
    });
}

// Returns nullptr at once when the device is removed, the path is unsafe or the store cannot write
// now; otherwise it counts the write and queues it. The task holds the device weakly, so a device
// destroyed before the turn comes makes the write fail.
std::shared_ptr<IAsyncTask> StoreMobileDevice::startWrite(const QString &sourcePath, const QString &path,
                                                          std::weak_ptr<IAsyncTaskDelegate> delegate)
{
    if (IsDeviceRemoved() || !DeviceFileStore::isSafePath(path) || !m_setup.store->canStartWrite())
        return nullptr;
    ++m_writesStarted;
    std::weak_ptr<StoreMobileDevice> weakSelf = std::static_pointer_cast<StoreMobileDevice>(shared_from_this());
    auto store = m_setup.store;
    return queueWork(std::move(delegate), [weakSelf, store, sourcePath, path](AsyncTask &task) -> std::optional<int> {
        auto self = weakSelf.lock();
        const auto gone = [&] { return !self || self->IsDeviceRemoved() || task.isCancelled(); };
        // Checked again at its turn, since the device may have gone offline while earlier writes
        // ran.
        if (gone() || !self->IsOnline())
            return AsyncTaskResult::Failed;
        QString error;
        if (!store->makePath(DeviceFileStore::parentPath(path), &error)) {
            // Only a failure caused by the device vanishing is reported as DeviceGone. Other
            // makePath errors fail without a write failure.
            if (store->isGone()) {
                WriteFailure why;
                why.kind = WriteFailure::DeviceGone;
                why.detail = error;
                task.setWriteFailure(why);
            }
            return AsyncTaskResult::Failed;
        }
        task.setProgress(0);
        // Any report from the store is a sign of life, even one that repeats the percent.
        const int stallMs = stallTimeoutMs();
        const auto now = stallClock();
        std::atomic<qint64> lastSign{now()};
        bool stalled = false;
        int reported = -1; // the store's own first report always goes through
        // Called for each store report. It renews the stall clock every time but forwards only a
        // changed percent, so reports of 40, 40, 41 give the task 40 and 41.
        const auto progress = [&](int percent) {
            lastSign = now();
            if (percent != reported)
                task.setProgress(reported = percent);
        };
        // The store polls this as its cancel check. stalled is set only while the device is still
        // there, so a removal or a cancel is never reported as a stall. Example: with 60000 ms and
        // the last report at 10000, a poll at 70000 stops the copy.
        const auto stop = [&] {
            stalled = !gone() && now() - lastSign.load() >= stallMs;
            return stalled || gone();
        };
        WriteFailure failure;
        const std::optional<int> result = store->push(sourcePath, path, progress, stop, &failure);
        // A stall takes precedence over every other outcome, the store's own result included.
        if (stalled) {
            qWarning().noquote() << QStringLiteral("device write of %1 to %2 stalled: nothing for %3 ms")
                                        .arg(sourcePath, path)
                                        .arg(stallMs);
            return AsyncTaskResult::Stalled;
        }
        // A cancel ends here as a plain failure; a removal adds a DeviceGone failure.
        if (gone()) {
            if (!self || self->IsDeviceRemoved())
                task.setWriteFailure({WriteFailure::DeviceGone, 0, 0, QStringLiteral("the device was removed")});
            return AsyncTaskResult::Failed;
        }
        // Only a finished copy triggers a media scan of the new file. A failure or refusal carries
        // the store's detail to the task.
        if (result && *result == AsyncTaskResult::Done) {
            store->mediaScan(path);
        } else if (result && (*result == AsyncTaskResult::Failed || *result == AsyncTaskResult::Refused)) {
            qWarning().noquote() << QStringLiteral("device write of %1 to %2 failed: %3").arg(sourcePath, path, failure.detail);
            task.setWriteFailure(failure);
        }
        return result;
    });
}

// Adds a ticket that does nothing, so its task ends right after every write queued before it.
std::shared_ptr<IAsyncTask> StoreMobileDevice::afterQueuedWrites(std::weak_ptr<IAsyncTaskDelegate> delegate)
{
    return queueWork(std::move(delegate), [](AsyncTask &) -> std::optional<int> { return AsyncTaskResult::Done; });
}
