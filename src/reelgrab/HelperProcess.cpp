/*
 * Ends download helper processes and their connections so that the caller's object sees no more of
 * their signals. end blocks until the process is gone, endLater returns at once and lets the
 * process delete itself, and release defers a connection's destruction to the main thread.
 */
#include "reelgrab/HelperProcess.h"

#include "platform/Dispatch.h"
#include "reelgrab/QVXConnection.h"

#include <QProcess>
#include <QTimer>

namespace HelperProcess {

void end(QProcess *process, QObject *listener, int graceMs)
{
    if (!process)
        return;
    // Only the listener's connections are cut, so its slots see nothing of the ending.
    process->disconnect(listener);
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(graceMs)) {
            process->kill();
            // After the kill the wait is capped at one second, and deletion is scheduled either
            // way.
            process->waitForFinished(1000);
        }
    }
    process->deleteLater();
}

void endLater(QProcess *process, QObject *listener, int graceMs)
{
    if (!process)
        return;
    process->disconnect(listener);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Its own now: whoever held it may go before it has left.
    process->setParent(nullptr);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A process that fails to start gets no finished signal, so the error handler deletes it
    // instead.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->terminate();
    // With the process as the timer's context, the kill is dropped if the process was already
    // deleted.
    QTimer::singleShot(graceMs, process, [process]() {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void release(std::unique_ptr<QVXConnection> connection)
{
    if (!connection)
        return;
    connection->invalidate();
    // The queued call owns the connection, so it is destroyed after the current event rather than
    // inside one of its own calls.
    dispatch::async_main([dead = std::shared_ptr<QVXConnection>(connection.release())]() {});
}

} // namespace HelperProcess
