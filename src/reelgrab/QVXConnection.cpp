/*
 * Carries one-way messages between a download task and its helper, over named connections or, when
 * the sandbox variable is set, over a single socket connection. Incoming messages reach the root
 * through a shared atomic pointer held by the socket adapter and the publish callback, so
 * setRootObject swaps the receiver without rewiring anything. Outgoing messages go through
 * m_clientRoot, a proxy over whichever transport initWithClientName or registeRootObject set up.
 * When the client's connection dies, that proxy is released on a later main-loop turn and the
 * terminate handler runs with -1.
 */
#include "reelgrab/QVXConnection.h"

#include "platform/Dispatch.h"
#include "platform/NamedConnection.h"
#include "platform/NotificationCenter.h"
#include "reelgrab/Func.h"
#include "reelgrab/QVRmiConnection.h"
#include "reelgrab/RmiSockets.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

namespace {

// The only selector either side declares; its "@@" signature takes two object arguments, the
// message name and its archived object.
const QString kSendMessage = QStringLiteral("sendMessage:withObject:");

RmiProtocol messageProtocol()
{
    RmiProtocol p;
    p.required.append({kSendMessage, QStringLiteral("@@")});
    return p;
}

// Lets the socket transport call into whatever root is stored now: other selectors are ignored,
// and while no root is stored a message is dropped.
class RootAdapter : public RmiTarget
{
public:
    explicit RootAdapter(std::shared_ptr<std::atomic<QVRemoteMessageTarget *>> root) : m_root(std::move(root)) {}
    std::optional<QString> rmiMethodSignature(const QString &selector) const override
    {
        if (selector == kSendMessage)
            return QStringLiteral("@@");
        return std::nullopt;
    }
    void rmiInvoke(const QString &selector, const QVariantList &args) override
    {
        if (selector != kSendMessage)
            return;
        // QVariantList::value yields a default for a missing index, so a call with fewer than two
        // arguments delivers empty values instead of failing.
        if (QVRemoteMessageTarget *root = m_root->load())
            root->sendMessage(args.value(0).toString(), args.value(1).toByteArray());
    }

private:
    std::shared_ptr<std::atomic<QVRemoteMessageTarget *>> m_root;
};

// Owns its named connection; without one, sendMessage reports false.
class NamedProxy : public QVRemoteProxy
{
public:
    explicit NamedProxy(std::unique_ptr<NamedConnection> c) : m_connection(std::move(c)) {}
    bool sendMessage(const QString &name, const QByteArray &object) override
    {
        return m_connection && m_connection->sendMessage(name, object);
    }
    NamedConnection *connection() const { return m_connection.get(); }

private:
    std::unique_ptr<NamedConnection> m_connection;
};

// Holds the socket connection only through a QPointer: once that connection is destroyed,
// sendMessage returns false instead of touching it.
class SocketProxy : public QVRemoteProxy
{
public:
    explicit SocketProxy(QVRmiConnection *c) : m_connection(c) {}
    bool sendMessage(const QString &name, const QByteArray &object) override
    {
        return m_connection && m_connection->sendMessage(name, object);
    }

private:
    QPointer<QVRmiConnection> m_connection;
};

} // namespace

QVXConnection::QVXConnection(QObject *parent)
    : QObject(parent), m_terminate([](int code) { QCoreApplication::exit(code); })
{
}

QVXConnection::~QVXConnection()
{
    if (m_dieObserver)
        NotificationCenter::defaultCenter().removeObserver(m_dieObserver);
    m_clientRoot.reset();
    invalidate();
}

bool QVXConnection::sandboxEnabled() { return !qEnvironmentVariable("APP_SANDBOX_CONTAINER_ID").isEmpty(); }

QString QVXConnection::generateUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QVRmiConnection *QVXConnection::ensureSocketConnection(bool server, const QString &address)
{
    // The first call fixes the role and address; later calls return that same connection whatever
    // they pass, so after initWithClientName the server path reuses the client socket as it is.
    if (!m_socketConnection)
        m_socketConnection = std::make_unique<QVRmiConnection>(address, server);
    return m_socketConnection.get();
}

bool QVXConnection::initWithClientName(const QString &name, QString *error)
{
    if (sandboxEnabled()) {
        // The client sockets are made beside the server's: a folder that cannot hold them is
        // said now, not found out by the connecting threads.
        char resolved[256];
        if (!rmi_resolve_path(QFile::encodeName(name).constData(), resolved, sizeof resolved, error))
            return false;
        QVRmiConnection *socket = ensureSocketConnection(false, name);
        m_dieObserver = NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(QVRmiConnection::DidDieNotification),
            [this](const Notification &) { rmiConnectionDidDeadNotification(); }, socket);
        socket->start();
        m_clientRoot = std::make_shared<SocketProxy>(socket);
        return true;
    }
    // Waits for the named client with a limit of 5000; on failure the error is left as connectTo
    // filled it.
    auto connection = NamedConnection::connectTo(name, 5000, error);
    if (!connection)
        return false;
    // A dying client connection ends this helper through clientProcessDidTerminate.
    connect(connection.get(), &NamedConnection::connectionDidDie, this, &QVXConnection::clientProcessDidTerminate);
    m_clientRoot = std::make_shared<NamedProxy>(std::move(connection));
    return true;
}

QString QVXConnection::registeRootObject(QVRemoteMessageTarget *root, const QString &name)
{
    m_root->store(root);
    if (sandboxEnabled()) {
        QVRmiConnection *socket = ensureSocketConnection(true, QString());
        socket->setRemoteObjectProtocol(messageProtocol());
        m_socketTarget = std::make_unique<RootAdapter>(m_root);
        socket->setTargetObject(m_socketTarget.get());
        socket->start();
        // On sockets the name argument is not used: the registered name is the socket's own server
        // address.
        m_registeredName = socket->serverAddress();
        // Only when no client proxy exists yet does this socket also become the client.
        if (!m_clientRoot)
            m_clientRoot = std::make_shared<SocketProxy>(socket);
        return m_registeredName;
    }
    const QString registered = name.isEmpty() ? generateUuid() : name;
    // The callback captures the shared holder, not this, so each message goes to whatever root is
    // stored at the time it arrives.
    auto connection = NamedConnection::publish(registered, [holder = m_root](const QString &message, const QByteArray &object) {
        if (QVRemoteMessageTarget *root = holder->load())
            root->sendMessage(message, object);
    });
    // A name already in use leaves m_ownConnection and m_registeredName untouched and returns
    // empty.
    if (!connection)
        return {};
    m_ownConnection = std::move(connection);
    m_registeredName = registered;
    return registered;
}

std::shared_ptr<QVRemoteProxy> QVXConnection::rootObjectNamed(const QString &name)
{
    if (sandboxEnabled()) {
        if (!m_socketConnection)
            return {};
        return std::make_shared<SocketProxy>(m_socketConnection.get());
    }
    auto connection = NamedConnection::connectTo(name);
    if (!connection)
        return {};
    return std::make_shared<NamedProxy>(std::move(connection));
}

void QVXConnection::sendMessage(const QString &name, const QByteArray &object)
{
    // With no client root the message is dropped silently; only a send that fails is logged.
    if (m_clientRoot && !m_clientRoot->sendMessage(name, object))
        Func(FuncLogError, QStringLiteral("QVXConnection SendMessage exception:%1").arg(QStringLiteral("connection closed")));
}

void QVXConnection::invalidate()
{
    if (m_ownConnection) {
        m_ownConnection->invalidate();
        m_ownConnection.reset();
    }
    if (m_socketConnection)
        m_socketConnection->invalidate();
}

void QVXConnection::clientProcessDidTerminate()
{
    Func(FuncLogWarning, QStringLiteral("Reelgrab Client Did Die %1").arg(m_registeredName));
    // A second death report finds m_clientRoot already moved out and stops here, so the terminate
    // handler runs once.
    if (!m_clientRoot)
        return;
    // Called from the dying connection's own signal: release it once that has returned.
    dispatch::async_main([dead = std::move(m_clientRoot)]() {});
    if (m_terminate)
        m_terminate(-1);
}

void QVXConnection::rmiConnectionDidDeadNotification()
{
    // Detaching the target first keeps later incoming calls from reaching the root adapter while
    // the helper ends.
    if (m_socketConnection)
        m_socketConnection->setTargetObject(nullptr);
    if (m_dieObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_dieObserver);
        m_dieObserver = 0;
    }
    // Moving the proxy into a no-op task keeps it alive until the main loop runs that task.
    dispatch::async_main([dead = std::move(m_clientRoot)]() {});
    if (m_terminate)
        m_terminate(-1);
}
