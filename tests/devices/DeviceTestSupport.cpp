/*
 * Test recorders for device-manager and write-task callbacks. Each callback records what it got
 * under the object's own mutex, and each getter returns the list under that same lock, so a test
 * thread can poll while a worker thread reports. endedProcessId gives a process number that has
 * already ended and been collected.
 */
#include "DeviceTestSupport.h"

#include <QProcess>

void RecordingDeviceMgr::mobileDeviceInserted(const std::shared_ptr<IMobileDevice> &device)
{
    QMutexLocker lock(&m_lock);
    m_inserted.append(device);
    m_thread = QThread::currentThread();
}

void RecordingDeviceMgr::mobileDeviceRemoved(const std::shared_ptr<IMobileDevice> &device)
{
    QMutexLocker lock(&m_lock);
    m_removed.append(device);
    m_thread = QThread::currentThread();
}

QList<std::shared_ptr<IMobileDevice>> RecordingDeviceMgr::inserted() const
{
    QMutexLocker lock(&m_lock);
    return m_inserted;
}

QList<std::shared_ptr<IMobileDevice>> RecordingDeviceMgr::removed() const
{
    QMutexLocker lock(&m_lock);
    return m_removed;
}

QThread *RecordingDeviceMgr::lastThread() const
{
    QMutexLocker lock(&m_lock);
    return m_thread;
}

void RecordingTaskDelegate::asyncTaskProgressChanged(IAsyncTask &, int percent)
{
    QMutexLocker lock(&m_lock);
    m_progress.append(percent);
}

void RecordingTaskDelegate::asyncTaskFinished(IAsyncTask &)
{
    // m_finished is atomic, so this path takes no lock.
    ++m_finished;
}

QList<int> RecordingTaskDelegate::progress() const
{
    QMutexLocker lock(&m_lock);
    return m_progress;
}

qint64 endedProcessId()
{
    QProcess ended;
    // $$ prints the shell's own process number. Once waitForFinished returns, that process has
    // been collected.
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!ended.waitForFinished(30000))
        return 0;
    return ended.readAllStandardOutput().trimmed().toLongLong();
}
