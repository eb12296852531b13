/*
 * Carries named calls between processes of the same user over a Unix socket, at a path derived
 * from the name inside a private folder. A frame is a 4-byte big-endian length followed by a CBOR
 * map of sel, name and object. A publisher listens with a QLocalServer and hands each well-formed
 * frame to its Root callback, and may answer the caller from inside that callback. A client made
 * by connectTo() sends frames and can wait for a reply. Peer credentials are checked on both
 * sides, clients can be capped in number and idle time, and a server that stops listening tries
 * again after a pause.
 */
#include "platform/NamedConnection.h"

#include "platform/KeyedArchiver.h"
#include "platform/PrivateFolder.h"

#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How long a publisher whose server stopped waits before it listens again (and between tries).
constexpr int RelistenRetryMs = 500;

enum class Frame { Incomplete,
                   Whole,
                   Bad };

// Takes one whole call off socket; Bad for anything but a well-formed sendMessage:withObject:.
Frame takeFrame(QLocalSocket *socket, QString *message, QByteArray *object)
{
    // peek leaves the header in the socket until the whole payload has arrived, so a partial frame
    // is simply read again on the next call. A length outside 0..MaxFrameSize is Bad at once,
    // without waiting for bytes that may never come.
    if (socket->bytesAvailable() < 4)
        return Frame::Incomplete;
    uchar header[4];
    socket->peek(reinterpret_cast<char *>(header), 4);
    const qint32 length = qFromBigEndian<qint32>(header);
    if (length < 0 || length > NamedConnection::MaxFrameSize)
        return Frame::Bad;
    if (socket->bytesAvailable() < 4 + qint64(length))
        return Frame::Incomplete;
    // Only here is the frame taken off the socket; a frame found Bad from this point on has
    // already been consumed.
    socket->skip(4);
    const QByteArray payload = socket->read(length);
    QCborValue parsed;
    if (!KeyedUnarchiver::parseCbor(payload, parsed, nullptr) || !parsed.isMap())
        return Frame::Bad;
    const QCborMap call = parsed.toMap();
    if (call.value(QStringLiteral("sel")).toString() != QLatin1String(NamedConnection::Selector))
        return Frame::Bad;
    const QCborValue name = call.value(QStringLiteral("name"));
    const QCborValue value = call.value(QStringLiteral("object"));
    // A null or missing object is accepted and reads as an empty byte array.
    if (!name.isString() || !(value.isByteArray() || value.isNull() || value.isUndefined()))
        return Frame::Bad;
    *message = name.toString();
    *object = value.toByteArray();
    return Frame::Whole;
}

// SO_PEERCRED gives the credentials of the process at the other end. Failing to read them counts
// as another user.
bool peerIsSameUser(qintptr fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

} // namespace

NamedConnection::NamedConnection() = default;

NamedConnection::~NamedConnection() { invalidate(); }

// Allows 1 to 512 UTF-16 units with no character below 0x20 and no slash, which would make the
// name a path.
bool NamedConnection::isValidName(const QString &name)
{
    if (name.isEmpty() || name.size() > 512)
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/'))
            return false;
    return true;
}

QString NamedConnection::socketPathForName(const QString &name, QString *error)
{
    if (!isValidName(name)) {
        if (error)
            *error = QStringLiteral("invalid connection name \"%1\"").arg(name.left(80));
        return {};
    }
    // Long or unusual names get a stable digest instead; the folder is one where the digest fits.
    const QString digest = QStringLiteral("n-")
                           + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
    // The digest is "n-" plus 40 hex digits, 42 characters in all, and socketRoot is asked for a
    // folder with room for that many.
    const QString folder = PrivateFolder::socketRoot(int(digest.size()), error);
    if (folder.isEmpty())
        return {};
    // A name is used as it stands only if it is ASCII letters, digits, "-", "_" and ".", does not
    // start with a dot, and fits. "my.app" stays as it is; "my app" or ".x" becomes the digest.
    bool plain = true;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
            plain = false;
    const bool fits = folder.size() + 1 + name.size() <= PrivateFolder::MaxSocketPathBytes;
    const QString path = folder + QLatin1Char('/') + (plain && !name.startsWith(QLatin1Char('.')) && fits ? name : digest);
    // The final check counts encoded bytes, the unit the socket address limit is measured in.
    if (QFile::encodeName(path).size() > PrivateFolder::MaxSocketPathBytes) {
        if (error)
            *error = QStringLiteral("the socket address %1 is longer than %2 bytes").arg(path).arg(PrivateFolder::MaxSocketPathBytes);
        return {};
    }
    return path;
}

std::unique_ptr<NamedConnection> NamedConnection::publish(const QString &name, Root root, QString *error)
{
    auto fail = [&](const QString &e) {
        if (error)
            *error = e;
        return std::unique_ptr<NamedConnection>();
    };
    QString why;
    const QString path = socketPathForName(name, &why);
    if (path.isEmpty())
        return fail(why);
    // A connection is the test: a live publisher answers within 500 ms, and a file that does not
    // answer is removed.
    if (QFile::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500))
            return fail(QStringLiteral("the name %1 is already registered").arg(name));
        QFile::remove(path);  // left behind by a process that died
    }
    std::unique_ptr<NamedConnection> c(new NamedConnection());
    c->m_name = name;
    c->m_root = std::move(root);
    // The server is a child of the connection, so it is deleted with it.
    c->m_server = new QLocalServer(c.get());
    // The folder is ours alone (socketPathForName refuses any other), so the socket needs no
    // access option of its own; that option makes, renames and removes a temporary folder on
    // every registration.
    if (!c->m_server->listen(path))
        return fail(QStringLiteral("cannot register %1: %2").arg(name, c->m_server->errorString()));
    // self is the context of the connection below, so the lambda is dropped with the object and
    // never sees a dead self.
    NamedConnection *self = c.get();
    c->m_path = path;
    QObject::connect(c->m_server, &QLocalServer::newConnection, self, [self]() { self->acceptPending(); });
    // The server drops its read notifier when it stops listening (an accept that found no
    // descriptor left); an idle publisher then runs no timer and wakes nobody.
    c->m_server->installEventFilter(self);
    if (error)
        error->clear();
    return c;
}

// timeoutMs bounds only the connect, which blocks the calling thread.
std::unique_ptr<NamedConnection> NamedConnection::connectTo(const QString &name, int timeoutMs, QString *error)
{
    auto fail = [&](const QString &e) {
        if (error)
            *error = e;
        return std::unique_ptr<NamedConnection>();
    };
    QString why;
    const QString path = socketPathForName(name, &why);
    if (path.isEmpty())
        return fail(why);
    std::unique_ptr<NamedConnection> c(new NamedConnection());
    c->m_name = name;
    auto *socket = new QLocalSocket(c.get());
    socket->connectToServer(path);
    if (!socket->waitForConnected(timeoutMs))
        return fail(QStringLiteral("no connection registered as %1").arg(name));
    // Checked before anything is sent: a listener run by another user gets no frame.
    if (!peerIsSameUser(socket->socketDescriptor()))
        return fail(QStringLiteral("the connection %1 belongs to another user").arg(name));
    // m_socket is set only on success. On the failure returns above, c is deleted and its child
    // socket with it.
    c->m_socket = socket;
    NamedConnection *self = c.get();
    QObject::connect(socket, &QLocalSocket::disconnected, self, [self]() {
        if (!self->m_invalidated)
            emit self->connectionDidDie();
    });
    // What the publisher answers waits in the socket for waitForReply.
    if (error)
        error->clear();
    return c;
}

// Zero or a negative value means no limit, for either setting.
void NamedConnection::setClientLimits(int maxClients, int idleMs)
{
    m_maxClients = qMax(0, maxClients);
    m_idleMs = qMax(0, idleMs);
}

void NamedConnection::acceptPending()
{
    // A connection from another user is dropped unread; the rest are adopted.
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(s->socketDescriptor())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        adoptClientSocket(s);
    }
}

bool NamedConnection::eventFilter(QObject *watched, QEvent *event)
{
    // The notifier is half destroyed when its parent hears of it, so its type cannot be asked:
    // any child leaving (a taken connection too) gets a look, which costs nothing while listening.
    // The look waits a little: a server out of descriptors would only stop again at once.
    if (watched == m_server && event->type() == QEvent::ChildRemoved && !m_invalidated)
        QTimer::singleShot(RelistenRetryMs, this, &NamedConnection::relistenIfClosed);
    return QObject::eventFilter(watched, event);
}

// Returns at once if the connection is invalidated, has no server, or is listening. Otherwise it
// retries every RelistenRetryMs until listen succeeds.
void NamedConnection::relistenIfClosed()
{
    if (m_invalidated || !m_server || m_server->isListening())
        return;
    // Our own folder: what is at the path is our stale socket.
    QFile::remove(m_path);
    if (m_server->listen(m_path)) {
        qWarning("NamedConnection: %s listens again", qPrintable(m_name));
        return;
    }
    // Still no descriptor to listen with: only now is there something to wait for.
    QTimer::singleShot(RelistenRetryMs, this, &NamedConnection::relistenIfClosed);
}

void NamedConnection::adoptClientSocket(QLocalSocket *socket)
{
    // Entries that have turned null are cleared first so they do not count. With m_maxClients at 3
    // and three clients held, the first is closed before the fourth is added.
    if (m_maxClients > 0) {
        m_clients.removeAll(nullptr);
        while (m_clients.size() >= m_maxClients)
            if (QLocalSocket *oldest = m_clients.takeFirst())
                closeClient(oldest);
        m_clients.append(socket);
    }
    if (m_idleMs > 0) {
        // The timer is a child of its socket, named so readFrames can find and restart it, and it
        // dies with the socket. It fires after m_idleMs with no whole frame.
        auto *idle = new QTimer(socket);
        idle->setObjectName(QStringLiteral("idle"));
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [this, socket]() { closeClient(socket); });
        idle->start(m_idleMs);
    }
    // Reparented to the connection so that closeClients() finds it among the direct children.
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readFrames(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket]() {
        socket->deleteLater();
        if (!m_invalidated)
            emit connectionDidDie();
    });
    // Bytes that arrived before readyRead was connected would otherwise wait for the next ones.
    if (socket->bytesAvailable() > 0)
        readFrames(socket);
}

// Loops while whole frames remain, since one readyRead can bring several. A Bad frame aborts the
// socket and ends the loop; an Incomplete one waits for more bytes.
void NamedConnection::readFrames(QLocalSocket *socket)
{
    // A root may run an event loop of its own (a question to the user): meanwhile the peer can
    // leave and its socket be deleted, or the whole connection go at quit.
    const QPointer<QLocalSocket> alive(socket);
    const QPointer<NamedConnection> self(this);
    for (;;) {
        QString message;
        QByteArray object;
        const Frame frame = takeFrame(socket, &message, &object);
        if (frame == Frame::Bad)
            socket->abort();
        if (frame != Frame::Whole)
            return;
        if (auto *idle = socket->findChild<QTimer *>(QStringLiteral("idle"), Qt::FindDirectChildrenOnly))
            idle->start();
        if (m_root) {
            const Root root = m_root; // the call may replace or release it
            // m_caller marks whose call is running, for replyToCaller, callerContext and
            // callerPid.
            m_caller = socket;
            root(message, object);
            // self is checked first: if the root deleted this connection, its members can no
            // longer be touched.
            if (self)
                m_caller = nullptr;
        }
        if (!self || !alive || alive->state() != QLocalSocket::ConnectedState)
            return;
    }
}

void NamedConnection::closeClient(QLocalSocket *socket)
{
    const QPointer<QLocalSocket> alive(socket);
    if (socket->state() == QLocalSocket::ConnectedState && socket->socketDescriptor() >= 0) {
        // From here the peer's writes fail; what it wrote before is still read and handled.
        ::shutdown(int(socket->socketDescriptor()), SHUT_RD);
        // waitForReadyRead(0) takes in whatever the kernel still holds without waiting, until
        // nothing more comes or the socket leaves the connected state.
        while (alive && alive->state() == QLocalSocket::ConnectedState && alive->waitForReadyRead(0)) {
        }
        if (alive)
            readFrames(alive);
    }
    // abort closes the socket at once, discarding anything not yet written.
    if (alive)
        alive->abort();
}

void NamedConnection::closeClients()
{
    if (!m_server)
        return;
    // Pending connections are adopted first so none is left out of the closing.
    acceptPending();
    for (QLocalSocket *socket : findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly))
        closeClient(socket);
}

QObject *NamedConnection::callerContext() const
{
    return m_caller.data();
}

// Meaningful only during a root call, while m_caller is set. Otherwise it is -1, as it is when the
// credentials cannot be read or show no pid.
qint64 NamedConnection::callerPid() const
{
    if (!m_caller || m_caller->socketDescriptor() < 0)
        return -1;
    struct ucred cred
    {
    };
    socklen_t len = sizeof cred;
    if (::getsockopt(int(m_caller->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return cred.pid > 0 ? cred.pid : -1;
}

// Same layout takeFrame reads: for a 100-byte CBOR payload, the header bytes are 00 00 00 64.
QByteArray NamedConnection::encodeFrame(const QString &message, const QByteArray &object)
{
    QCborMap call;
    call.insert(QStringLiteral("sel"), QString::fromLatin1(Selector));
    call.insert(QStringLiteral("name"), message);
    call.insert(QStringLiteral("object"), object);
    const QByteArray payload = call.toCborValue().toCbor();
    QByteArray frame(4, '\0');
    qToBigEndian<qint32>(qint32(payload.size()), frame.data());
    return frame + payload;
}

// A publisher is valid while it listens and a client while it is connected; after invalidate()
// neither is.
bool NamedConnection::isValid() const
{
    if (m_invalidated)
        return false;
    if (m_server)
        return m_server->isListening();
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

// Client side only. From another thread the frame is queued to this object's thread, and true then
// means only that it was queued. The validity check is repeated there, since the connection may be
// gone by then.
bool NamedConnection::sendMessage(const QString &message, const QByteArray &object)
{
    if (m_server || m_invalidated)
        return false;
    const QByteArray frame = encodeFrame(message, object);
    // The size is checked before any thread hop, so an oversize frame fails in the caller's
    // thread.
    if (frame.size() - 4 > MaxFrameSize)
        return false;
    if (QThread::currentThread() == thread()) {
        if (!isValid())
            return false;
        writeFrame(frame);
        return true;
    }
    QPointer<NamedConnection> self(this);
    QMetaObject::invokeMethod(this, [self, frame]() {
        if (self && self->isValid())
            self->writeFrame(frame);
    }, Qt::QueuedConnection);
    return true;
}

// Returns true once Qt's write buffer is empty. On a timeout or disconnect, it reports whether the
// buffer emptied anyway.
bool NamedConnection::waitForSent(int timeoutMs)
{
    if (!m_socket || QThread::currentThread() != thread())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket->bytesToWrite() > 0) {
        if (m_socket->state() != QLocalSocket::ConnectedState || deadline.hasExpired()
            || !m_socket->waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return m_socket->bytesToWrite() == 0;
    }
    return true;
}

// Qt's buffer is emptied first, so these bytes follow earlier frames in order. True means the
// kernel took every byte within timeoutMs.
bool NamedConnection::sendWhole(const QString &message, const QByteArray &object, int timeoutMs)
{
    if (m_server || m_invalidated || !waitForSent(timeoutMs) || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray frame = encodeFrame(message, object);
    // Straight to the socket: the kernel's answer to this write is the answer wanted. A frame
    // cut short is never a whole call on the other side.
    const int fd = int(m_socket->socketDescriptor());
    QDeadlineTimer deadline(timeoutMs);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE. MSG_DONTWAIT leaves the
        // waiting to the deadline below.
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired()) {
            // Each wait lasts 1 ms to 1 s, and the loop checks the deadline again afterwards.
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
            continue;
        }
        // Any other error, a send of zero bytes, or an expired deadline ends it; a part already
        // sent stays sent.
        return false;
    }
    return true;
}

// Works only inside a root call on the publisher, since readFrames clears m_caller after it.
bool NamedConnection::replyToCaller(const QString &message, const QByteArray &object)
{
    if (!m_server || m_invalidated || !m_caller || m_caller->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray frame = encodeFrame(message, object);
    if (frame.size() - 4 > MaxFrameSize)
        return false;
    m_caller->write(frame);
    m_caller->flush();
    return true;
}

// Frames already buffered are taken before any wait, so a reply that came with earlier data is not
// missed. A Bad frame returns false and leaves the socket open.
bool NamedConnection::waitForReply(int timeoutMs, QString *message, QByteArray *object)
{
    if (!m_socket || QThread::currentThread() != thread())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QString name;
        QByteArray value;
        const Frame frame = takeFrame(m_socket, &name, &value);
        if (frame == Frame::Whole) {
            if (message)
                *message = name;
            if (object)
                *object = value;
            return true;
        }
        if (frame == Frame::Bad || m_socket->state() != QLocalSocket::ConnectedState || deadline.hasExpired()
            || !m_socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
}

void NamedConnection::writeFrame(const QByteArray &frame)
{
    m_socket->write(frame);
    m_socket->flush();
}

// Runs once. The flag also silences connectionDidDie for the disconnects it causes and stops any
// relisten. Removing the socket file spares a later publish() the probe of a stale file.
void NamedConnection::invalidate()
{
    if (m_invalidated)
        return;
    m_invalidated = true;
    if (m_server) {
        const QString path = m_server->fullServerName();
        m_server->close();
        QFile::remove(path);
    }
    if (m_socket) {
        // flush hands what Qt still buffers to the socket before the disconnect.
        m_socket->flush();
        m_socket->disconnectFromServer();
    }
}
