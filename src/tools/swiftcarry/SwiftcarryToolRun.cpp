/*
 * Runs the conversion tool as a child process and publishes the named connection it reports over,
 * turning both into messageReceived and at most one toolEnded per launch. publish comes first,
 * because launch passes the published name as the tool's first argument. toolEnded needs the
 * process exit and then either the tool's side of the connection dying or a DrainGraceMs timer.
 * m_concluded keeps conclude to a single emission, and end sets it so an ended run never reports.
 */
#include "tools/swiftcarry/SwiftcarryToolRun.h"

#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "platform/NamedConnection.h"
#include "platform/ProcessRegistry.h"

#include <QTimer>

SwiftcarryToolRun::SwiftcarryToolRun(QObject *parent)
    : QObject(parent)
{
}

// Destroying the run ends it, terminating a live process and invalidating the connection.
SwiftcarryToolRun::~SwiftcarryToolRun() { end(); }

bool SwiftcarryToolRun::publish(const QString &name, QString *error)
{
    // Republishing drops any earlier connection and process first.
    end();
    m_name = name;
    // The QPointer drops messages the connection delivers after this object is gone.
    QPointer<SwiftcarryToolRun> self(this);
    auto connection = NamedConnection::publish(
        name,
        [self](const QString &message, const QByteArray &object) {
            if (self)
                emit self->messageReceived(message, object);
        },
        error);
    if (!connection)
        return false;
    // This object takes ownership; end() invalidates the connection and deletes it later.
    m_connection = connection.release();
    // A dying connection alone does not conclude; whichever of death and exit comes last triggers
    // conclude.
    connect(m_connection, &NamedConnection::connectionDidDie, this, [this]() {
        m_toolDisconnected = true;
        if (m_exited)
            conclude();
    });
    return true;
}

bool SwiftcarryToolRun::launch(const QStringList &arguments, QString *error)
{
    m_arguments = QStringList{m_name} + arguments;
    // The flags are reset for each launch, so a run stopped by end() can report again after a new
    // launch.
    m_exited = m_toolDisconnected = m_concluded = false;
    QProcess *p = ProcessRegistry::shared().createProcess(this);
    p->setProgram(SwiftcarryProtocol::toolPath());
    p->setArguments(m_arguments);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Standard output is discarded, while standard error passes through to this program's.
    p->setStandardOutputFile(QProcess::nullDevice());
    connect(p, &QProcess::finished, this, &SwiftcarryToolRun::processFinished);
    m_process = p;
    p->start();
    // This blocks for up to 10 s. On failure the process is disconnected and deleted, so
    // processFinished never fires for it.
    if (!p->waitForStarted(10000)) {
        if (error)
            *error = p->errorString();
        disconnect(p, nullptr, this, nullptr);
        m_process = nullptr;
        p->deleteLater();
        return false;
    }
    return true;
}

void SwiftcarryToolRun::end()
{
    m_concluded = true;
    if (m_connection) {
        disconnect(m_connection, nullptr, this, nullptr);
        m_connection->invalidate();
        m_connection->deleteLater();  // may be inside one of its own calls
        m_connection = nullptr;
    }
    if (QProcess *p = m_process.data()) {
        m_process = nullptr;
        disconnect(p, nullptr, this, nullptr);
        // The process is unparented so it outlives this object while terminating; the finished
        // connection below deletes it.
        p->setParent(nullptr);
        if (p->state() == QProcess::NotRunning) {
            p->deleteLater();
            return;
        }
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        p->terminate();
        // The timer's context is p, so it is dropped if p is deleted first; otherwise p is killed
        // after 3 s.
        QTimer::singleShot(3000, p, [p]() {
            if (p->state() != QProcess::NotRunning)
                p->kill();
        });
    }
}

void SwiftcarryToolRun::endAndWait(int waitMs)
{
    // end() clears m_process, so the pointer is kept first for the wait.
    const QPointer<QProcess> p = m_process;
    end();
    if (p && p->state() != QProcess::NotRunning)
        p->waitForFinished(waitMs);
}

void SwiftcarryToolRun::endUnlessGoneWithin(int graceMs)
{
    const QPointer<QProcess> watched = m_process;
    if (!watched)
        return;
    QTimer::singleShot(graceMs, this, [this, watched]() {
        // Only the process looked at: a later launch is not ended by an older report.
        if (watched && watched == m_process && watched->state() != QProcess::NotRunning)
            end();
    });
}

bool SwiftcarryToolRun::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

qint64 SwiftcarryToolRun::processId() const { return m_process ? m_process->processId() : 0; }

void SwiftcarryToolRun::processFinished(int exitCode, QProcess::ExitStatus status)
{
    // Reports from a process replaced by a later launch, and a second finish, are ignored.
    if (sender() != m_process.data() || m_exited)
        return;
    m_exited = true;
    m_bySignal = status == QProcess::CrashExit;
    m_exitCode = exitCode;
    // With the connection already dead or never published, there is nothing left to wait for.
    if (m_toolDisconnected || !m_connection) {
        conclude();
        return;
    }
    QPointer<SwiftcarryToolRun> self(this);
    QTimer::singleShot(DrainGraceMs, this, [self]() {
        if (self)
            self->conclude();
    });
}

void SwiftcarryToolRun::conclude()
{
    // Exit is required: a connection death before exit only sets m_toolDisconnected.
    if (m_concluded || !m_exited)
        return;
    m_concluded = true;
    emit toolEnded(m_bySignal, m_exitCode);
}
