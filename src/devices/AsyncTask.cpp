/*
 * Each task's work runs on a detached thread and reports through a weakly held delegate. finish()
 * sets m_finishing under the lock, tells the delegate outside it, then sets m_done and wakes
 * waiters. m_finishing stops later progress and any second end; m_done is what isDone() and
 * waitDone() see.
 */
#include "devices/AsyncTask.h"

#include "devices/DeviceTypes.h"
#include "devices/IAsyncTaskDelegate.h"

#include <QDeadlineTimer>

#include <thread>

AsyncTask::AsyncTask(std::weak_ptr<IAsyncTaskDelegate> delegate)
    : m_delegate(std::move(delegate))
{
}

AsyncTask::~AsyncTask() = default;

std::shared_ptr<AsyncTask> AsyncTask::run(std::weak_ptr<IAsyncTaskDelegate> delegate, Work work)
{
    auto task = std::make_shared<AsyncTask>(std::move(delegate));
    // The thread owns the task until the work is over; nobody has to join it.
    std::thread([task, work = std::move(work)] {
        std::optional<int> result;
        try {
            result = work(*task);
        } catch (...) {
            result = AsyncTaskResult::Failed;
        }
        task->finish(result);
    }).detach();
    return task;
}

std::shared_ptr<AsyncTask> AsyncTask::finished(std::optional<int> result)
{
    auto task = std::make_shared<AsyncTask>();
    // No delegate and no finish() call: the flags are set directly, so waitDone() returns at once.
    task->m_progress = 100;
    task->m_done = task->m_finishing = true;
    task->m_result = result;
    return task;
}

void AsyncTask::setProgress(int percent)
{
    // For example, 150 becomes 100 and -5 becomes 0.
    percent = std::clamp(percent, 0, 100);
    {
        QMutexLocker lock(&m_lock);
        if (m_finishing)
            return;
    }
    m_progress = percent;
    // The delegate is called without the lock held, so it can call back into the task.
    if (auto d = m_delegate.lock())
        d->asyncTaskProgressChanged(*this, percent);
}

void AsyncTask::finish(std::optional<int> result)
{
    {
        QMutexLocker lock(&m_lock);
        if (m_finishing)
            return;
        m_finishing = true;
        m_result = result;
    }
    // Outside the lock: the delegate may read result() and other locked state without blocking.
    if (auto d = m_delegate.lock())
        d->asyncTaskFinished(*this);
    QMutexLocker lock(&m_lock);
    m_done = true;
    m_doneCondition.wakeAll();
}

bool AsyncTask::isDone() const
{
    QMutexLocker lock(&m_lock);
    return m_done;
}

bool AsyncTask::waitDone(int timeoutMs)
{
    QMutexLocker lock(&m_lock);
    // A negative timeout waits without limit.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (!m_done) {
        // When the deadline passes, m_done is returned as it stands at that moment.
        if (!m_doneCondition.wait(&m_lock, deadline))
            return m_done;
    }
    return true;
}

std::optional<int> AsyncTask::result() const
{
    QMutexLocker lock(&m_lock);
    return m_result;
}

WriteFailure AsyncTask::writeFailure() const
{
    QMutexLocker lock(&m_lock);
    return m_writeFailure;
}

void AsyncTask::setWriteFailure(const WriteFailure &failure)
{
    QMutexLocker lock(&m_lock);
    m_writeFailure = failure;
}
