/*
 * Carries the recorder's side of a QVRmiConnection. The constructor makes this object the
 * connection's target under the client protocol and watches two of the connection's notifications:
 * the first marks the connection as once up, and the second becomes connectionLost. Reports go out
 * as forwardCall by selector. Incoming calls are checked against the server protocol in
 * rmiMethodSignature and acted on in rmiInvoke, which answers liveness itself and turns everything
 * else into signals.
 */
#include "tools/capvane/CapvaneClient.h"

#include "platform/NotificationCenter.h"
#include "recording/ScreenRecordServer.h"

CapvaneClient::CapvaneClient(const QString &serverAddress, QObject *parent)
    : QObject(parent), m_connection(serverAddress, false)
{
    m_connection.setTargetObject(this);
    m_connection.setRemoteObjectProtocol(ScreenRecordServer::clientProtocol());
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(QVRmiConnection::DidFinishInitNotification), [this](const Notification &) { m_wasConnected = true; },
        &m_connection);
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(QVRmiConnection::DidDieNotification), [this](const Notification &) { emit connectionLost(); },
        &m_connection);
}

CapvaneClient::~CapvaneClient()
{
    // Observers go first, so no lambda that captures this can run while the object is being torn
    // down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The member m_connection is destroyed only after this body, so it is cleared here and holds
    // no pointer to this object meanwhile.
    m_connection.setTargetObject(nullptr);
}

void CapvaneClient::start() { m_connection.start(); }

void CapvaneClient::reportStart() { m_connection.forwardCall(QStringLiteral("screenRecordIsStart"), {}); }

void CapvaneClient::reportFile(const QString &path)
{
    m_connection.forwardCall(QStringLiteral("screenRecordGenerateFileSuccess:"), {path});
}

void CapvaneClient::reportKept(const QString &notice)
{
    m_connection.forwardCall(QStringLiteral("screenRecordFileWasKept:"), {notice});
}

void CapvaneClient::reportStopped() { m_connection.forwardCall(QStringLiteral("screenRecordIsStopped"), {}); }

std::optional<QString> CapvaneClient::rmiMethodSignature(const QString &selector) const
{
    // Only selectors the server protocol lists get a signature; any other selector gets nullopt.
    if (const auto m = ScreenRecordServer::serverProtocol().find(selector))
        return m->argumentTypes;
    return std::nullopt;
}

void CapvaneClient::rmiInvoke(const QString &selector, const QVariantList &arguments)
{
    if (selector == QLatin1String("askClientIsAlive")) {
        m_connection.forwardCall(QStringLiteral("setClientLive"), {});
    } else if (selector == QLatin1String("getScreenRecordOutPutFileSavePath:")) {
        // With no argument, value(0) is an invalid QVariant and the folder becomes empty, which
        // leaves the recorder on its own folder.
        m_saveFolder = arguments.value(0).toString();
        emit saveFolderReceived(m_saveFolder);
    } else if (selector == QLatin1String("startScreenRecord")) {
        emit startRequested();
    } else if (selector == QLatin1String("stopScreenRecord")) {
        emit stopRequested();
    }
}
