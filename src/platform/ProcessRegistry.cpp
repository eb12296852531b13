/*
 * Keeps a mutex-guarded, process-wide list of the QProcess objects the program started, so they
 * can be found by pid and ended at quit. createProcess builds a QProcess, arms a parent-death
 * signal in the child and registers it; adopt drops entries whose object was destroyed. terminate
 * and terminateAll copy matching entries out under the lock, then send SIGTERM, wait up to graceMs
 * and fall back to kill. endDaemonsBelow works on the /proc tree instead, ending descendants in
 * another session, which adoptOrphans keeps below the program.
 */
#include "platform/ProcessRegistry.h"

#include "platform/ProcessTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ProcessRegistry &ProcessRegistry::shared()
{
    // Created on first use and never deleted, so it is not destroyed at exit.
    static ProcessRegistry *registry = new ProcessRegistry();
    return *registry;
}

ProcessRegistry::ProcessRegistry()
{
    // The aboutToQuit hookup happens only if an application object exists when shared() is first
    // called; otherwise nothing ends the children at quit.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this]() { terminateAll(); });
}

ProcessRegistry::~ProcessRegistry() = default;

void ProcessRegistry::setDieWithParent(QProcess *process)
{
    const pid_t parent = ::getpid();
    // The modifier runs in the child between fork and exec, so the parent's pid must be captured
    // here; getpid inside it would return the child's own.
    process->setChildProcessModifier([parent]() {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died between fork and prctl.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

QProcess *ProcessRegistry::createProcess(QObject *parent)
{
    auto *p = new QProcess(parent);
    setDieWithParent(p);
    adopt(p);
    return p;
}

void ProcessRegistry::adopt(QProcess *process)
{
    QMutexLocker lock(&m_mutex);
    // QPointer entries turn null when their QProcess is deleted; pruning on each adopt keeps the
    // list from growing with dead objects.
    m_processes.removeIf([](const QPointer<QProcess> &p) { return p.isNull(); });
    m_processes.append(process);
}

bool ProcessRegistry::owns(qint64 pid) const
{
    // A QProcess that has not started reports pid 0, so zero and negative pids never match.
    if (pid <= 0)
        return false;
    QMutexLocker lock(&m_mutex);
    for (const auto &p : m_processes)
        if (p && p->state() != QProcess::NotRunning && p->processId() == pid)
            return true;
    return false;
}

QList<qint64> ProcessRegistry::runningPids() const
{
    QMutexLocker lock(&m_mutex);
    QList<qint64> out;
    for (const auto &p : m_processes)
        if (p && p->state() != QProcess::NotRunning)
            out.append(p->processId());
    return out;
}

bool ProcessRegistry::terminate(qint64 pid, int graceMs)
{
    // The lock is released before waiting, so other threads can register processes meanwhile; the
    // QPointer notices if the object is deleted during the wait.
    QPointer<QProcess> target;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &p : m_processes)
            if (p && p->state() != QProcess::NotRunning && p->processId() == pid)
                target = p;
    }
    if (!target)
        return false;
    target->terminate();
    if (!target->waitForFinished(graceMs) && target) {
        target->kill();
        target->waitForFinished(1000);
    }
    return true;
}

void ProcessRegistry::terminateAll(int graceMs)
{
    QList<QPointer<QProcess>> running;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &p : m_processes)
            if (p && p->state() != QProcess::NotRunning)
                running.append(p);
    }
    // Every process gets SIGTERM before any wait, so their grace periods overlap instead of adding
    // up.
    for (auto &p : running)
        p->terminate();
    for (auto &p : running) {
        if (p && !p->waitForFinished(graceMs) && p) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
}

void ProcessRegistry::adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

int ProcessRegistry::endDaemonsBelow(int graceMs)
{
    const pid_t self = ::getpid();
    const pid_t session = ::getsid(0);
    QList<qint64> daemons;
    for (const qint64 pid : ProcessTree::members(self)) {
        const pid_t theirs = ::getsid(pid_t(pid));
        // getsid returns -1 for a pid that vanished since the listing; such a pid and members of
        // the program's own session are skipped.
        if (pid != self && theirs >= 0 && theirs != session && !ProcessTree::ended(pid))
            daemons.append(pid);
    }
    for (const qint64 pid : std::as_const(daemons))
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    const auto allEnded = [&daemons] {
        return std::all_of(daemons.cbegin(), daemons.cend(), [](qint64 pid) { return ProcessTree::ended(pid); });
    };
    // Their ends are not told to this program (it never waits for them): looked at every 20 ms.
    while (!allEnded() && waited.elapsed() < graceMs)
        QThread::msleep(20);
    for (const qint64 pid : std::as_const(daemons))
        if (!ProcessTree::ended(pid))
            ::kill(pid_t(pid), SIGKILL);
    // The count includes daemons that ended on SIGTERM, not only those killed.
    return int(daemons.size());
}
