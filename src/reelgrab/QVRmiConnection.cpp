/*
 * Carries calls between two processes over local sockets, using three one-way streams per
 * connection: sending, receiving and a heartbeat check. A client opens its three sockets from a
 * spawned thread; a server listens, accepts up to three connections and sorts each by the first
 * letter of its socket file name. Each socket gets its own thread, and the connection turns
 * Connected when the third is ready, announced through NotificationCenter. Outgoing calls are
 * archived with KeyedArchiver and queued for the send loop; received frames are posted as
 * notifications, caught by this object's own observer, unarchived against the target's signatures
 * and invoked on m_target.
 */
#include "reelgrab/QVRmiConnection.h"

#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "reelgrab/RmiSockets.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Receive time-out of the heartbeat socket; setHeartbeatTimeoutForTesting may lower it, and zero
// or negative restores 60000.
std::atomic<int> g_heartbeatTimeoutMs{60000};

// Writing to a closed socket must report EPIPE instead of ending the process.
const bool g_ignoreSigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

void setReceiveTimeout(int fd, int ms)
{
    // Milliseconds split into seconds and microseconds, e.g. 2500 gives 2 s and 500000
    // microseconds.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Reads exactly n bytes unless the time-out, an error or the end comes first; returns the count.
ssize_t readFull(int fd, char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, buf + got, n - got, 0);
        // A closed stream returns the bytes read so far with errno set to ECONNRESET, which
        // callers can tell apart from a time-out's EAGAIN.
        if (r == 0) {
            errno = ECONNRESET;
            return ssize_t(got);
        }
        if (r < 0) {
            // Interrupted reads are retried; a time-out or other error stops with errno as recv
            // left it.
            if (errno == EINTR)
                continue;
            return ssize_t(got);
        }
        got += size_t(r);
    }
    return ssize_t(got);
}

bool writeFull(int fd, const char *buf, size_t n)
{
    size_t sent = 0;
    while (sent < n) {
        const ssize_t r = ::send(fd, buf + sent, n - sent, MSG_NOSIGNAL);
        // A zero-byte or failed send ends the write, except an interrupted one, which is retried.
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            return false;
        }
        sent += size_t(r);
    }
    return true;
}

bool readByte(int fd, char expected)
{
    char b = 0;
    // Cleared first so a wrong byte, which reads without error, leaves errno at zero; checkLoop
    // uses that to tell a live peer from a dead one.
    errno = 0;
    return readFull(fd, &b, 1) == 1 && b == expected;
}

bool writeByte(int fd, char b) { return writeFull(fd, &b, 1); }

} // namespace

// Required methods are searched before optional ones, and the first selector match is returned.
std::optional<RmiMethod> RmiProtocol::find(const QString &selector) const
{
    for (const auto *list : {&required, &optional})
        for (const RmiMethod &m : *list)
            if (m.selector == selector)
                return m;
    return std::nullopt;
}

void QVRmiConnection::setHeartbeatTimeoutForTesting(int ms) { g_heartbeatTimeoutMs.store(ms > 0 ? ms : 60000); }

QVRmiConnection::QVRmiConnection(const QString &address, bool isServer, QObject *parent)
    : QObject(parent), m_address(address), m_isServer(isServer)
{
    (void)g_ignoreSigpipe;
    // Received frames come back through the notification centre; deliver decodes the bytes stored
    // under ReceivedDataKey.
    m_observer = NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(DidReceiveDataNotification),
        [this](const Notification &n) { deliver(n.userInfo.value(QString::fromLatin1(ReceivedDataKey)).toByteArray()); },
        this);
}

QVRmiConnection::~QVRmiConnection()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
    // Shuts down every socket, so the joins below need not wait for read time-outs.
    invalidate();
    // Threads may start others (the client's start sequence); join until none is left.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_threadsLock);
            // Swapping under the lock lets threads spawned during the joins land in the emptied
            // list, which the next pass picks up.
            threads.swap(m_threads);
        }
        if (threads.empty())
            break;
        for (auto &t : threads)
            if (t.joinable())
                t.join();
    }
}

void QVRmiConnection::setRemoteObjectProtocol(const RmiProtocol &protocol)
{
    m_protocol = protocol;
    m_hasProtocol = true;
}

QString QVRmiConnection::serverAddress() const { return m_address; }

// Every worker thread is recorded so the destructor can join it.
void QVRmiConnection::spawn(std::function<void()> fn)
{
    std::lock_guard lock(m_threadsLock);
    m_threads.emplace_back(std::move(fn));
}

void QVRmiConnection::post(const char *name, const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), QVariant::fromValue<QObject *>(this), userInfo);
}

void QVRmiConnection::fail()
{
    // Only Connecting or Connected move to Failed; an Invalidated status is left as it is.
    quint32 expected = Connecting;
    if (!m_status.compare_exchange_strong(expected, Failed)) {
        expected = Connected;
        m_status.compare_exchange_strong(expected, Failed);
    }
    // Wakes the send loop so it rechecks the connection's status.
    m_sendReady.notify_all();
}

void QVRmiConnection::failListening()
{
    fail();
    post(DidFailListeningNotification);
}

void QVRmiConnection::start()
{
    // A second call does nothing.
    if (m_started.exchange(true))
        return;
    if (!m_isServer) {
        // The send socket is opened first, then the receive and check sockets 100 ms apart each,
        // stopping early when the connection is no longer valid.
        spawn([this] {
            clientThread('S');
            for (char kind : {'R', 'C'}) {
                ::usleep(100 * 1000);
                if (!isValid())
                    return;
                clientThread(kind);
            }
        });
        return;
    }
    // With no address given, a server socket path is generated and stored as the address.
    if (m_address.isEmpty()) {
        char buffer[256];
        if (!generate_socket_path(buffer, sizeof buffer, RmiSocketServer, nullptr)) {
            std::printf("error is %d\n", errno);
            failListening();
            return;
        }
        m_address = QString::fromLocal8Bit(buffer);
    }
    const QByteArray address = QFile::encodeName(m_address);
    std::printf("server listen socket path:\"%s\"\n", address.constData());
    const int fd = serv_listen(address.constData());
    if (fd < 0) {
        std::printf("error is %d\n", errno);
        failListening();
        return;
    }
    {
        std::lock_guard lock(m_threadsLock);
        m_listenFd = fd;
    }
    if (m_postsListening)
        post(DidStartListeningNotification);
    // Accepting runs on its own thread, so start returns once the socket listens.
    spawn([this, fd] { acceptLoop(fd); });
}

void QVRmiConnection::acceptLoop(int listenFd)
{
    int accepted = 0;
    // At most three connections are accepted, one per stream; one of unknown kind is closed and
    // does not count.
    while (accepted < 3 && isValid()) {
        char path[256];
        const int fd = serv_accept(listenFd, path, sizeof path);
        if (fd < 0)
            break;
        const char *slash = std::strrchr(path, '/');
        // The kind is the first character of the client's socket file name, after its last slash.
        const char kind = slash ? slash[1] : path[0];
        if (kind != 'C' && kind != 'R' && kind != 'S') {
            std::printf("server accept unknow client!!!!!!   char=\"%c\"\n", kind);
            ::close(fd);
            continue;
        }
        ++accepted;
        const QByteArray clientPath(path);
        spawn([this, kind, fd, clientPath] {
            // A client path over 102 bytes is closed and never counted as ready.
            if (clientPath.size() > 102) {
                ::close(fd);
                return;
            }
            {
                std::lock_guard lock(m_threadsLock);
                m_fds.push_back(fd);
            }
            socketReady();
            // Roles mirror the client's: its check socket meets the server side of the heartbeat,
            // its receive socket is fed by sendLoop and its send socket is read by receiveLoop.
            if (kind == 'C')
                checkLoop(fd, true);
            else if (kind == 'R')
                sendLoop(fd);
            else
                receiveLoop(fd);
            socketEnded(fd, clientPath);
        });
    }
    {
        // Cleared under the lock so invalidate no longer shuts down a descriptor about to be
        // closed.
        std::lock_guard lock(m_threadsLock);
        m_listenFd = -1;
    }
    ::close(listenFd);
    char resolved[256];
    // The listening socket's file is removed once accepting ends.
    if (rmi_resolve_path(QFile::encodeName(m_address).constData(), resolved, sizeof resolved))
        ::unlink(resolved);
    std::printf("serverListenThread ended!\n");
}

void QVRmiConnection::clientThread(char kind)
{
    // 'R' gives a receive socket, 'S' a send socket and any other kind a check socket.
    const int socketKind = kind == 'R' ? RmiSocketReceive : kind == 'S' ? RmiSocketSend : RmiSocketCheck;
    auto body = [this, kind, socketKind] {
        char clientPath[256];
        const QByteArray server = QFile::encodeName(m_address);
        int fd = -1;
        char resolved[256];
        QString why;
        // An unresolvable server path stores the reason for failureReason and counts as a failed
        // connect.
        if (!rmi_resolve_path(server.constData(), resolved, sizeof resolved, &why)) {
            std::lock_guard lock(m_reasonLock);
            m_failureReason = why;
        } else if (generate_socket_path(clientPath, sizeof clientPath, socketKind, server.constData())) {
            fd = cli_conn(server.constData(), clientPath);
        }
        if (fd < 0) {
            fail();
            // DidDieNotification is posted at most once per connection, whichever socket fails or
            // ends first.
            if (!m_diePosted.exchange(true))
                post(DidDieNotification);
            return;
        }
        {
            std::lock_guard lock(m_threadsLock);
            m_fds.push_back(fd);
        }
        socketReady();
        if (kind == 'S')
            sendLoop(fd);
        else if (kind == 'R')
            receiveLoop(fd);
        else
            checkLoop(fd, false);
        // The client removes its own socket file; an unresolvable path stays empty and socketEnded
        // then unlinks nothing.
        const QByteArray path = rmi_resolve_path(clientPath, resolved, sizeof resolved) ? QByteArray(resolved) : QByteArray();
        socketEnded(fd, path);
    };
    spawn(body);
}

void QVRmiConnection::socketReady()
{
    // The third ready socket moves Connecting to Connected and posts DidFinishInitNotification;
    // after an earlier failure the status stays Failed and nothing is posted.
    const int ready = m_ready.fetch_add(1) + 1;
    if (ready == 3) {
        quint32 expected = Connecting;
        if (m_status.compare_exchange_strong(expected, Connected))
            post(DidFinishInitNotification);
    }
}

void QVRmiConnection::socketEnded(int fd, const QByteArray &path)
{
    {
        std::lock_guard lock(m_threadsLock);
        std::erase(m_fds, fd);
    }
    ::close(fd);
    if (!path.isEmpty())
        ::unlink(path.constData());
    // Example: three ready sockets count down 3, 2, 1, 0, and only the step to 0 posts the death,
    // unless it was already posted.
    if (m_ready.fetch_sub(1) - 1 == 0 && !m_diePosted.exchange(true))
        post(DidDieNotification);
}

QString QVRmiConnection::failureReason() const
{
    std::lock_guard lock(m_reasonLock);
    return m_failureReason;
}

void QVRmiConnection::invalidate()
{
    // Set before the wake so the send loop's wait predicate already sees the connection as ended.
    m_status.store(Invalidated);
    m_sendReady.notify_all();
    std::lock_guard lock(m_threadsLock);
    // Wake every blocked read at once instead of waiting for its time-out.
    for (int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
}

bool QVRmiConnection::sendFrame(int fd, const QByteArray &body)
{
    // A frame is a 4-byte length in host byte order, then the body in ChunkSize pieces; the
    // receiver answers 'c' between pieces and 'a' after the last.
    const qint32 length = qint32(body.size());
    if (!writeFull(fd, reinterpret_cast<const char *>(&length), sizeof length)) {
        std::printf("server send msg length error!  errno is %d\n", errno);
        return false;
    }
    qint64 offset = 0;
    while (length - offset > ChunkSize) {
        if (!writeFull(fd, body.constData() + offset, ChunkSize)) {
            std::printf("break with send_size <= 0\n");
            std::printf("send_size(%d) != length(%d)  err is %d\n", int(offset), int(length), errno);
            return false;
        }
        offset += ChunkSize;
        // No 'c' is awaited before the final piece, matching receiveFrame. Example with 2.5
        // chunks: chunk, 'c', chunk, then the half chunk and 'a'.
        if (length - offset > ChunkSize && !readByte(fd, 'c')) {
            std::printf("recv ack failed\n");
            std::printf("send_size(%d) != length(%d)  err is %d\n", int(offset), int(length), errno);
            return false;
        }
    }
    // An empty body writes nothing here but still waits for the 'a' acknowledgement.
    if (!writeFull(fd, body.constData() + offset, size_t(length - offset))) {
        std::printf("send_size(%d) != length(%d)  err is %d\n", int(offset), int(length), errno);
        return false;
    }
    if (!readByte(fd, 'a')) {
        std::printf("receive invalid acknowledgement. errno is %d\n", errno);
        return false;
    }
    return true;
}

QVRmiConnection::ReceiveResult QVRmiConnection::receiveFrame(int fd, QByteArray *body)
{
    qint32 length = 0;
    errno = 0;
    const ssize_t got = readFull(fd, reinterpret_cast<char *>(&length), sizeof length);
    // A time-out before any length byte is TimedOut so the loop can recheck isValid; one partway
    // through the length is a failure.
    if (got == 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return ReceiveResult::TimedOut;
    if (got != ssize_t(sizeof length)) {
        std::printf("recv msg length error, errno is %d\n", errno);
        return ReceiveResult::Failed;
    }
    // A negative or huge length is a broken or hostile peer: never allocate or read on it.
    if (length < 0 || length > MaxFrameSize) {
        std::printf("recv msg length error, errno is %d\n", EMSGSIZE);
        return ReceiveResult::Failed;
    }
    QByteArray data(length, Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < length) {
        const qint64 piece = qMin<qint64>(ChunkSize, length - offset);
        const bool last = length - offset <= ChunkSize;
        const ssize_t r = readFull(fd, data.data() + offset, size_t(last ? length - offset : piece));
        if (r != ssize_t(last ? length - offset : piece)) {
            // A partial body cannot be skipped safely: the stream would be read out of step.
            std::printf("recv msg contents error, errno is %d\n", errno);
            return ReceiveResult::Failed;
        }
        offset += r;
        if (length - offset > ChunkSize && !writeByte(fd, 'c')) {
            std::printf("recv msg contents error, errno is %d\n", errno);
            return ReceiveResult::Failed;
        }
    }
    if (!writeByte(fd, 'a')) {
        std::printf("send msg ack error, errno is %d\n", errno);
        return ReceiveResult::Failed;
    }
    *body = data;
    return ReceiveResult::Ok;
}

void QVRmiConnection::sendLoop(int fd)
{
    // The 5 s receive time-out bounds how long sendFrame waits for each acknowledgement.
    setReceiveTimeout(fd, 5000);
    while (isValid()) {
        QByteArray block;
        {
            std::unique_lock lock(m_sendLock);
            // Woken by a new call or by the end of the connection; 300 ms bounds a missed wake.
            m_sendReady.wait_for(lock, std::chrono::milliseconds(300), [this] { return !m_sendQueue.empty() || !isValid(); });
            if (!isValid() || m_sendQueue.empty())
                continue;
            block = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
        }
        // An empty queued block is dropped without sending a frame.
        if (block.isEmpty())
            continue;
        if (!sendFrame(fd, block)) {
            fail();
            break;
        }
    }
}

void QVRmiConnection::receiveLoop(int fd)
{
    // The 2 s time-out lets the loop recheck isValid while the peer is idle.
    setReceiveTimeout(fd, 2000);
    while (isValid()) {
        QByteArray body;
        const ReceiveResult r = receiveFrame(fd, &body);
        if (r == ReceiveResult::TimedOut)
            continue;
        if (r == ReceiveResult::Failed) {
            // A failure after invalidate ends the loop without marking the connection Failed.
            if (isValid())
                fail();
            break;
        }
        // Posted as DidReceiveDataNotification, which this object's own observer turns into a call
        // on the target.
        post(DidReceiveDataNotification, {{QString::fromLatin1(ReceivedDataKey), body}});
    }
}

void QVRmiConnection::checkLoop(int fd, bool server)
{
    setReceiveTimeout(fd, g_heartbeatTimeoutMs.load());
    // Counts time-outs in a row: the first is logged and tolerated, the second fails the
    // connection; a good exchange or a wrong byte resets it to 1.
    int failures = 1;
    while (isValid()) {
        errno = 0;
        bool ok;
        // The server sends 'c' and waits for 's'; the client answers each 'c' with 's', so its
        // wait is bounded by the heartbeat time-out.
        if (server)
            ok = writeByte(fd, 'c') && readByte(fd, 's');
        else
            ok = readByte(fd, 'c') && writeByte(fd, 's');
        if (ok) {
            failures = 1;
            if (server) {
                // One exchange a second; invalidate is noticed within 100 ms.
                for (int i = 0; i < 10 && isValid(); ++i)
                    ::usleep(100 * 1000);
            }
            continue;
        }
        if (!isValid())
            break;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && failures < 2) {
            std::printf("%s check status error. errno is %d\n", server ? "server" : "client", errno);
            ++failures;
            continue;
        }
        if (errno == 0) {
            failures = 1;  // a wrong byte: the peer is alive
            continue;
        }
        fail();
        break;
    }
    // With m_exitOnCheckFailed set, the process ends as soon as this loop stops, whatever ended
    // it; stdout is flushed because _exit skips that.
    if (m_exitOnCheckFailed.load()) {
        std::fflush(stdout);
        ::_exit(0);
    }
}

bool QVRmiConnection::forwardCall(const QString &selector, const QVariantList &arguments)
{
    QString types;
    // With an agreed protocol the selector must be listed, and its type string gives one letter
    // per argument; without one, every argument is typed '@' and archived as a plain variant.
    if (m_hasProtocol) {
        const auto method = m_protocol.find(selector);
        if (!method)
            return false;  // not in the agreed protocol: dropped
        types = method->argumentTypes;
    } else {
        types = QString(arguments.size(), QLatin1Char('@'));
    }
    // A count mismatch drops the call, e.g. a two-letter type string with three arguments.
    if (types.size() != arguments.size())
        return false;
    const QByteArray body = archiveCall(selector, types, arguments);
    // The send lock is only tried, five times 100 ms apart, so a caller never blocks behind the
    // send loop; after about half a second the call is dropped.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::unique_lock lock(m_sendLock, std::try_to_lock);
        if (lock.owns_lock()) {
            m_sendQueue.push_back(body);
            lock.unlock();
            m_sendReady.notify_one();
            return true;
        }
        ::usleep(100 * 1000);
    }
    std::printf("Failed to enqueue data to be send!\n");
    return false;
}

bool QVRmiConnection::sendMessage(const QString &name, const QByteArray &object)
{
    return forwardCall(QStringLiteral("sendMessage:withObject:"), {name, object});
}

QByteArray QVRmiConnection::archiveCall(const QString &selector, const QString &types, const QVariantList &arguments)
{
    // Argument i is stored under its index as text, e.g. the second under "1", next to the
    // selector; its type letter picks the encoding.
    KeyedArchiver coder;
    coder.encodeString(QString::fromLatin1(SelectorKey), selector);
    for (int i = 0; i < arguments.size() && i < types.size(); ++i) {
        const QString key = QString::number(i);
        const QVariant &v = arguments[i];
        switch (types[i].toLatin1()) {
        case 'f':
            // 'f' is narrowed to float precision but stored as a double.
            coder.encodeDouble(key, double(float(v.toDouble())));
            break;
        case 'd':
            coder.encodeDouble(key, v.toDouble());
            break;
        case 'i':
        case 'I':
        case 'S':
        case 'L':
            // These four letters share a 32-bit encoding; values outside 32 bits keep only their
            // low 32.
            coder.encodeInt32(key, qint32(v.toLongLong()));
            break;
        case 'q':
            coder.encodeInt64(key, v.toLongLong());
            break;
        case 'c':
            coder.encodeBool(key, v.toBool());
            break;
        default:
            coder.encodeVariant(key, v);
            break;
        }
    }
    return coder.archivedData();
}

bool QVRmiConnection::unarchiveCall(const QByteArray &body, QString *selector,
                                    const std::function<std::optional<QString>(const QString &)> &signature,
                                    QVariantList *arguments)
{
    KeyedUnarchiver coder(body);
    if (!coder.isValid())
        return false;
    *selector = coder.decodeString(QString::fromLatin1(SelectorKey));
    if (selector->isEmpty())
        return false;
    // The receiver's signature for the selector decides how many arguments are read and how; an
    // unknown selector drops the call.
    const auto types = signature(*selector);
    if (!types)
        return false;
    arguments->clear();
    for (int i = 0; i < types->size(); ++i) {
        const QString key = QString::number(i);
        switch (types->at(i).toLatin1()) {
        case 'f':
        // Both float and double come back as doubles, as archiveCall stores both that way.
        case 'd':
            arguments->append(coder.decodeDouble(key));
            break;
        case 'i':
        case 'I':
        case 'S':
        case 'L':
            arguments->append(coder.decodeInt32(key));
            break;
        case 'q':
            arguments->append(coder.decodeInt64(key));
            break;
        case 'c':
            arguments->append(coder.decodeBool(key));
            break;
        default:
            arguments->append(coder.decodeVariant(key));
            break;
        }
    }
    return true;
}

void QVRmiConnection::deliver(const QByteArray &body)
{
    // Frames that arrive while no target is set are discarded.
    if (!m_target)
        return;
    QString selector;
    QVariantList arguments;
    RmiTarget *target = m_target;
    if (!unarchiveCall(body, &selector, [target](const QString &s) { return target->rmiMethodSignature(s); }, &arguments))
        return;
    target->rmiInvoke(selector, arguments);
}
