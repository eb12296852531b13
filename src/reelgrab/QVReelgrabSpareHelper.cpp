/*
 * Launches a helper process ahead of need and registers itself as the root of a uniquely named
 * connection, which is passed to the child so that it can report back. The helper's single
 * announcement names its service. The announcement may arrive on any thread and is moved to the
 * main thread, where announced() resolves the proxy and emits becameReady. A single-shot timer,
 * process exit or a failed start ends the helper through end(). handOver gives the connection,
 * process and proxy to the taking task and marks this object spent, so ended() is not emitted
 * afterwards.
 */
#include "reelgrab/QVReelgrabSpareHelper.h"

#include "platform/Dispatch.h"
#include "platform/ProcessRegistry.h"
#include "reelgrab/HelperProcess.h"
#include "reelgrab/EngineLibrary.h"
#include "reelgrab/Func.h"
#include "reelgrab/QVWebSnifferProcess.h"
#include "reelgrab/RGKMessage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

QVReelgrabSpareHelper::QVReelgrabSpareHelper(QObject *parent) : QObject(parent) {}

QVReelgrabSpareHelper::~QVReelgrabSpareHelper()
{
    // Clearing the root first keeps late messages from reaching an object being destroyed; setting
    // m_ended before end() keeps ended() from being emitted here.
    if (m_connection)
        m_connection->setRootObject(nullptr);
    m_ended = true;
    end();
}

bool QVReelgrabSpareHelper::start(const QString &executable, const QStringList &arguments, int announceTimeoutMs,
                                  bool pageBrowser)
{
    // A helper starts at most once: an ended or handed-over one is never restarted.
    if (m_connection || m_ended)
        return false;
    auto connection = std::make_unique<QVXConnection>();
    // No task yet: a fresh identifier keeps the name unique, as a task's guid does.
    const QString name = QStringLiteral("RGK-%1-%2").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                                         QVXConnection::generateUuid());
    // The name actually registered is the one given to the child after "-c"; an empty result means
    // nothing is launched.
    const QString registered = connection->registeRootObject(this, name);
    if (registered.isEmpty())
        return false;
    m_connection = std::move(connection);
    m_clientName = registered;
    m_executable = executable;
    m_arguments = arguments;
    // The connection mode and the file stamp are recorded now so that suits() refuses the helper
    // once either changes.
    m_sockets = QVXConnection::sandboxEnabled();
    m_stamp = filesStamp(executable, arguments);

    m_process = ProcessRegistry::shared().createProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcess *process = m_process;
    // Comparing with m_process ignores late signals from a process that end() or handOver already
    // let go.
    connect(process, &QProcess::finished, this, [this, process]() {
        if (process == m_process)
            end();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        // Only a start failure is handled here: a process that crashes also emits finished, which
        // the handler above covers.
        if (e == QProcess::FailedToStart && process == m_process)
            end();
    });
    m_announceTimer = new QTimer(this);
    m_announceTimer->setSingleShot(true);
    connect(m_announceTimer, &QTimer::timeout, this, [this, announceTimeoutMs]() {
        // An announcement that lands just before the time-out keeps the helper.
        if (m_serviceProxy)
            return;
        Func(FuncLogError, QStringLiteral("A spare Reelgrab did not announce itself within %1 s.").arg(announceTimeoutMs / 1000));
        end();
    });
    m_announceTimer->start(announceTimeoutMs);
    // Its task's page run, should it need one, finds a page browser started.
    m_pageBrowser = pageBrowser;
    QProcessEnvironment environment = process->processEnvironment();
    // An empty environment means the child would inherit the system's, so that is copied first;
    // the removal also drops a warm flag inherited from this process.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    if (pageBrowser)
        environment.insert(QString::fromLatin1(QVWebSnifferProcess::WarmEnvironment), QStringLiteral("1"));
    else
        environment.remove(QString::fromLatin1(QVWebSnifferProcess::WarmEnvironment));
    process->setProcessEnvironment(environment);
    process->start(executable, QStringList{QStringLiteral("-c"), registered} + arguments);
    return true;
}

qint64 QVReelgrabSpareHelper::processId() const { return m_process ? m_process->processId() : 0; }

bool QVReelgrabSpareHelper::suits(const QString &executable, const QStringList &arguments) const
{
    return isReady() && executable == m_executable && arguments == m_arguments && QVXConnection::sandboxEnabled() == m_sockets
        && filesStamp(executable, arguments) == m_stamp;
}

QString QVReelgrabSpareHelper::filesStamp(const QString &executable, const QStringList &arguments)
{
    // The program, the engine library it finds beside it or in ../lib, and one given with "-l".
    const QString folder = QFileInfo(executable).absolutePath();
    // Both library locations are stamped, as either may be loaded; each file adds "mtime:size;" or
    // "-;" when missing, e.g. "123:4096;-;-;", so a library appearing later changes the stamp.
    QStringList files{executable, folder + QStringLiteral("/") + QString::fromLatin1(EngineLibrary::FileName),
                      folder + QStringLiteral("/../lib/") + QString::fromLatin1(EngineLibrary::FileName)};
    const qsizetype library = arguments.indexOf(QStringLiteral("-l"));
    // A trailing "-l" with no value adds nothing.
    if (library >= 0 && library + 1 < arguments.size())
        files << arguments[library + 1];
    QString stamp;
    for (const QString &file : files) {
        const QFileInfo info(file);
        stamp += info.exists() ? QStringLiteral("%1:%2;").arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size())
                               : QStringLiteral("-;");
    }
    return stamp;
}

void QVReelgrabSpareHelper::sendMessage(const QString &name, const QByteArray &object)
{
    // Until it is handed over, the helper says nothing but that it is there.
    if (name != QLatin1String(RGKMessage::ProcessLaunched))
        return;
    const QString serviceName = QString::fromUtf8(object);
    if (dispatch::isMainThread()) {
        announced(serviceName);
        return;
    }
    // The QPointer skips the call if the helper was deleted before the main thread runs it.
    QPointer<QVReelgrabSpareHelper> self(this);
    dispatch::async_main([self, serviceName]() {
        if (self)
            self->announced(serviceName);
    });
}

void QVReelgrabSpareHelper::announced(const QString &serviceName)
{
    // A second announcement, or one after end or hand-over, is ignored; an unknown service name
    // leaves the timer running, so the helper still ends in time.
    if (m_ended || m_serviceProxy || !m_connection)
        return;
    m_serviceProxy = m_connection->rootObjectNamed(serviceName);
    if (!m_serviceProxy)
        return;
    if (m_announceTimer)
        m_announceTimer->stop();
    emit becameReady();
}

QVReelgrabSpareHelper::Handover QVReelgrabSpareHelper::handOver(QVRemoteMessageTarget *root)
{
    Handover h;
    if (!isReady())
        return h;
    m_connection->setRootObject(root);
    if (m_announceTimer) {
        m_announceTimer->stop();
        m_announceTimer->deleteLater();
        m_announceTimer = nullptr;
    }
    // Disconnecting drops the finished and error handlers, and clearing the parent keeps this
    // object's deletion from destroying the process that now belongs to the caller.
    m_process->disconnect(this);
    m_process->setParent(nullptr);
    h.process = std::exchange(m_process, nullptr);
    h.connection = std::move(m_connection);
    h.serviceProxy = std::move(m_serviceProxy);
    h.clientName = m_clientName;
    m_ended = true;
    return h;
}

void QVReelgrabSpareHelper::end()
{
    // Taken before anything is released: ended() is emitted once, only for a helper that was
    // started and had not already ended.
    const bool wasLive = m_connection || m_process;
    m_serviceProxy.reset();
    if (m_announceTimer)
        m_announceTimer->stop();
    // An idle helper ends by itself when its client goes; this makes sure of it. It holds
    // nothing, so nobody waits for it to leave.
    HelperProcess::endLater(std::exchange(m_process, nullptr), this, 1000);
    if (m_connection)
        m_connection->setRootObject(nullptr);
    HelperProcess::release(std::move(m_connection));
    const bool first = !m_ended;
    m_ended = true;
    if (wasLive && first)
        emit ended();
}
