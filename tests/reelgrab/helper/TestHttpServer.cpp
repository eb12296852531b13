/*
 * A small HTTP/1.1 server for tests that listens on the given address and records what clients do.
 * The constructor binds a free port and starts an accept thread, which spawns one worker thread
 * running serve for each connection; the destructor stops and joins them all. Tests register a
 * Resource per path with add, and its fields choose the answer: status, required cookie, headers
 * or site, limited uses, ranges, paced, endless, unsized or held bodies, or WebSocket messages.
 * serve records each request under m_mutex, and the query methods return copies of that record for
 * tests to check.
 */
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// sin_port stays 0 from the zero initialisation, so the kernel picks a free port, which
// getsockname then reads back. The accept thread starts only after m_port is set.
TestHttpServer::TestHttpServer(const char *address) : m_address(QString::fromLatin1(address))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_listen, 64);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { acceptLoop(); });
}

// m_stopping is set before the listening socket closes, so the accept loop and every worker's send
// and wait loops see it. The accept thread is joined before the workers, so no new worker is added
// while they are being joined.
TestHttpServer::~TestHttpServer()
{
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_thread.join();
    for (auto &t : m_workers)
        t.join();
}

// Adding a path again replaces its earlier Resource. The lock is needed because worker threads
// read m_resources at the same time.
void TestHttpServer::add(const QString &path, const Resource &resource)
{
    QMutexLocker lock(&m_mutex);
    m_resources.insert(path, resource);
}

void TestHttpServer::add(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    Resource r;
    r.body = body;
    r.contentType = contentType;
    add(path, r);
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://%1:%2%3").arg(m_address).arg(m_port).arg(path);
}

// Counts GET requests only, keyed by the path serve settled on (with or without its query). A path
// never asked for gives 0.
int TestHttpServer::gets(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_gets.value(path);
}

// Every method counts here, including requests answered 404 and OPTIONS preflights.
int TestHttpServer::requests(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_requests.value(path);
}

// One entry per GET, in order of arrival. An entry is empty when that request had no Range header.
QList<QByteArray> TestHttpServer::ranges(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_ranges.value(path);
}

// Only the plain stepped branch of serve adds to this, and only bytes whose send succeeded.
qint64 TestHttpServer::served(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_served.value(path);
}

QList<QByteArray> TestHttpServer::authorizations(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_authorizations.value(path);
}

// The Cookie header of every request to any path, in arrival order. An entry is empty when the
// request sent none.
QList<QByteArray> TestHttpServer::cookies()
{
    QMutexLocker lock(&m_mutex);
    return m_cookies;
}

// Counts held answers whose rest was never sent, leaving out those cut short because the server
// stopped.
int TestHttpServer::hangUps(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_hangUps.value(path);
}

// Paths of requests that carried Sec-Fetch-Dest, in arrival order, repeats included.
QStringList TestHttpServer::browserRequests()
{
    QMutexLocker lock(&m_mutex);
    return m_browserRequests;
}

// Header names compare case-insensitively and the first match wins. A missing header gives an
// empty array, the same as an empty value.
QByteArray TestHttpServer::Seen::header(const QByteArray &name) const
{
    for (const auto &[n, value] : headers)
        if (n.toLower() == name.toLower())
            return value;
    return {};
}

// Holds every request answered over plain HTTP, with the status decided before the HEAD override
// and range handling. WebSocket upgrades are not included.
QList<TestHttpServer::Seen> TestHttpServer::seen()
{
    QMutexLocker lock(&m_mutex);
    return m_seen;
}

// The 200 ms poll timeout keeps the loop checking m_stopping. Once the destructor closes the
// socket, poll or accept fails and the flag ends the loop. m_workers is appended under m_mutex.
void TestHttpServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QMutexLocker lock(&m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE. Partial sends
// continue until every byte is out, and the function returns false as soon as a send fails.
static bool sendAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// What the client sends is let go, until it hangs up or the server stops.
void TestHttpServer::holdUntilHangUp(int fd)
{
    // A recv of 0 is the client's orderly close, and the 100 ms poll lets a stopping server end
    // the wait.
    char ignored[512];
    while (!m_stopping) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 || (ready > 0 && ::recv(fd, ignored, sizeof ignored, 0) <= 0))
            break;
    }
}

// Records that the answer for path has sent its first bytes, which waitUntilBegun in other workers
// watches for. The list is never cleared, so a path stays begun for the life of the server.
void TestHttpServer::begin(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (!m_begun.contains(path))
        m_begun.append(path);
}

// True once other has begun. False if the client hangs up, poll fails or the server stops. It
// polls every 10 ms and drops whatever the client sends.
bool TestHttpServer::waitUntilBegun(int fd, const QString &other)
{
    char ignored[512];
    while (!m_stopping) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_begun.contains(other))
                return true;
        }
        // The client may hang up meanwhile.
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 10);
        if (ready < 0 || (ready > 0 && ::recv(fd, ignored, sizeof ignored, 0) <= 0))
            return false;
    }
    return false;
}

// Reads one request head, records it, picks a Resource and a status, and writes a head and a body
// shaped by the Resource. Every connection gets one answer and is then closed.
void TestHttpServer::serve(int fd)
{
    QByteArray request;
    char buffer[4096];
    // A client may open a connection before it has a request for it (a browser's preconnect, a
    // spare of a client library's) and keep it idle a while. Servers close such a connection
    // without a word: an answer sent to no request would be read as the answer to the next.
    QElapsedTimer idle;
    idle.start();
    // Reading stops at the blank line after the head, at 64 KiB, on stop, or at the idle limit.
    // Any body bytes after the head are not used.
    while (!request.contains("\r\n\r\n") && request.size() < 65536 && !m_stopping && idle.elapsed() < IdleConnectionMs) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    // A connection without a complete head is closed with no answer and nothing recorded.
    if (!request.contains("\r\n\r\n")) {
        ::close(fd);
        return;
    }
    // Lines are split on \n alone, so each keeps its \r until trimmed further on.
    const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray method = first.value(0);
    QString path = QString::fromUtf8(first.value(1));
    QByteArray range;
    QByteArray authorization;
    QByteArray cookie;
    QByteArray socketKey;
    bool fromBrowser = false;
    Seen seen;
    seen.method = method;
    seen.path = path;
    // Seen keeps every header in order, repeats included. The next loop picks out the few that
    // change the answer, matching case-insensitively; each offset is its prefix's length with the
    // colon, e.g. 18 for sec-websocket-key:.
    for (const QByteArray &l : lines.mid(1)) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0)
            seen.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
    }
    for (const QByteArray &l : lines) {
        if (l.toLower().startsWith("sec-fetch-dest:"))
            fromBrowser = true;
        else if (l.toLower().startsWith("sec-websocket-key:"))
            socketKey = l.mid(18).trimmed();
        else if (l.toLower().startsWith("range:"))
            range = l.mid(6).trimmed();
        else if (l.toLower().startsWith("authorization:"))
            authorization = l.mid(14).trimmed();
        else if (l.toLower().startsWith("cookie:"))
            cookie = l.mid(7).trimmed();
    }

    Resource r;
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        // An address with its query when one was added so, else its path alone.
        if (!m_resources.contains(path))
            path = path.section(u'?', 0, 0);
        found = m_resources.contains(path);
        if (found)
            r = m_resources.value(path);
        m_cookies.append(cookie);
        // m_requests counts every method. m_uses, checked against Resource::uses, leaves out
        // OPTIONS so a preflight costs no use. Only GETs add to gets, ranges and authorizations.
        m_requests[path]++;
        if (found && method != "OPTIONS")
            m_uses[path]++;
        if (fromBrowser)
            m_browserRequests.append(path);
        if (method == "GET") {
            m_gets[path]++;
            m_ranges[path].append(range);
            m_authorizations[path].append(authorization);
        }
    }
    // The upgrade is taken only for a GET to a found Resource that has socketMessages. Any other
    // request with a key gets an ordinary answer.
    if (found && method == "GET" && !socketKey.isEmpty() && !r.socketMessages.isEmpty())
        return serveSocket(fd, socketKey, r.socketMessages);
    QByteArray head;
    QByteArray body = r.body;
    int status = found ? r.status : 404;
    if (!found)
        body = "not found";
    QList<QByteArray> sent;
    // Cookie pairs are compared whole. For example, needsCookie session=1 matches "a=2; session=1"
    // but not "session=10".
    for (const QByteArray &pair : cookie.split(';'))
        sent.append(pair.trimmed());
    if (found && !r.needsCookie.isEmpty() && !sent.contains(r.needsCookie)) {
        status = 403;
        body = "no cookie, no entry";
    }
    // Read after this request's own increment. With uses 2, the first two requests pass and the
    // third is refused.
    const int used = [&] {
        QMutexLocker lock(&m_mutex);
        return m_uses.value(path);
    }();
    bool refused = false;
    // Any one failure refuses: a mismatched header, or a site that neither starts Referer
    // (followed by '/') nor equals Origin. Going over uses, or a non-browser request to a
    // browserOnly Resource, refuses too.
    for (const auto &[name, value] : r.needsHeaders)
        refused = refused || seen.header(name) != value;
    if (!r.needsSite.isEmpty())
        refused = refused || !(seen.header("Referer").startsWith(r.needsSite + '/') || seen.header("Origin") == r.needsSite);
    refused = refused || (r.uses > 0 && used > r.uses) || (r.browserOnly && !fromBrowser);
    if (found && method != "OPTIONS" && refused) {
        status = 403;
        body = "refused";
    }
    if (found && method == "OPTIONS") {
        // A preflight: whatever the page asks to send is allowed.
        status = 204;
        body.clear();
    }
    // The delay comes before anything is sent, so only browser requests see this Resource as slow.
    if (found && fromBrowser && r.browserDelayMs > 0)
        ::usleep(useconds_t(r.browserDelayMs) * 1000);
    {
        QMutexLocker lock(&m_mutex);
        seen.status = status;
        m_seen.append(seen);
    }
    // headStatus applies only after recording, so seen still shows the status a GET would have
    // got.
    if (found && method == "HEAD" && r.headStatus) {
        status = r.headStatus;
        body.clear();
    }
    // For a 1000-byte body: bytes=100- gives 100 to 999 and 206, bytes=100-5000 is clipped to 999,
    // and bytes=1000- gives 416. Only answers still at 200 are ranged.
    qint64 from = 0, to = body.size() - 1;
    // A feed with no length has no ranges either: it is sent from where it stands.
    if (found && status == 200 && !r.unsized && range.startsWith("bytes=")) {
        const QList<QByteArray> parts = range.mid(6).split('-');
        from = parts.value(0).toLongLong();
        if (!parts.value(1).isEmpty())
            to = std::min<qint64>(parts.value(1).toLongLong(), body.size() - 1);
        if (from >= body.size()) {
            status = 416;
        } else {
            status = 206;
        }
    }
    // 416 and any status not listed here get Error as their reason phrase.
    const char *reason = status == 200 ? "OK" : status == 206 ? "Partial Content"
                                            : status == 404   ? "Not Found"
                                            : status == 405   ? "Method Not Allowed"
                                            : status == 302   ? "Found"
                                            : status == 403   ? "Forbidden"
                                            : status == 204   ? "No Content"
                                                              : "Error";
    head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    // An empty type is left out, as storage servers do.
    if (!found || !r.contentType.isEmpty())
        head += "Content-Type: " + (found ? r.contentType : QByteArray("text/plain")) + "\r\n";
    // Unsized resources advertise neither ranges nor an ETag, which matches their Range headers
    // being ignored.
    if (!found || !r.unsized)
        head += "Accept-Ranges: bytes\r\nETag: \"t1\"\r\n";
    head += "Connection: close\r\n";
    // The asking origin by name, so a page's request with credentials is allowed too.
    if (const QByteArray origin = seen.header("Origin"); !origin.isEmpty())
        head += "Access-Control-Allow-Origin: " + origin + "\r\nAccess-Control-Allow-Credentials: true\r\nVary: Origin\r\n";
    else
        head += "Access-Control-Allow-Origin: *\r\n";
    // Added for every OPTIONS request, found or not. It echoes back whatever headers the preflight
    // asked for.
    if (method == "OPTIONS") {
        head += "Access-Control-Allow-Methods: GET, HEAD, POST\r\nAccess-Control-Max-Age: 600\r\n";
        if (const QByteArray asked = seen.header("Access-Control-Request-Headers"); !asked.isEmpty())
            head += "Access-Control-Allow-Headers: " + asked + "\r\n";
    }
    if (found && !r.setCookie.isEmpty())
        head += "Set-Cookie: " + r.setCookie + "\r\n";
    if (!r.disposition.isEmpty())
        head += "Content-Disposition: " + r.disposition + "\r\n";
    if (found && !r.location.isEmpty())
        head += "Location: " + r.location + "\r\n";
    QByteArray payload;
    if (status == 206) {
        payload = body.mid(from, to - from + 1);
        head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
            + QByteArray::number(body.size()) + "\r\n";
    } else if (status == 416) {
        head += "Content-Range: bytes */" + QByteArray::number(body.size()) + "\r\n";
    } else {
        payload = body;
    }
    // Endless and unsized bodies at 200 carry no Content-Length, so the client reads until the
    // connection ends. Every other answer states its length, ranged ones included.
    if ((r.endless.isEmpty() && !r.unsized) || status != 200)
        head += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n";
    head += "\r\n";
    // HEAD and OPTIONS get the head only, even where Content-Length gives a body size.
    if (sendAll(fd, head.constData(), head.size()) && method != "HEAD" && method != "OPTIONS") {
        if (!r.endless.isEmpty() && status == 200) {
            bool open = sendAll(fd, payload.constData(), payload.size());
            // After the body, the endless chunk repeats until the client hangs up, the server
            // stops, or 4 << 30 bytes (4 GiB) of chunks have gone.
            for (qint64 sent = 0; open && !m_stopping && sent < (qint64(4) << 30); sent += r.endless.size())
                open = sendAll(fd, r.endless.constData(), r.endless.size());
        } else if (r.unsized && status == 200) {
            // Paced as it comes from its source, then nothing more until the client hangs up.
            const qsizetype step = r.bytesPerSecond > 0 ? std::max(1, r.bytesPerSecond / 10) : payload.size();
            bool open = true;
            // With bytesPerSecond 5000, step is 500 bytes every 100 ms; with 0, the whole payload
            // goes in one send. If the client is still there, the connection is then held open
            // instead of closed.
            for (qsizetype at = 0; open && at < payload.size() && !m_stopping; at += step) {
                open = sendAll(fd, payload.constData() + at, std::min(step, payload.size() - at));
                if (r.bytesPerSecond > 0)
                    ::usleep(100000);
            }
            if (open)
                holdUntilHangUp(fd);
        } else if (r.holdAfter >= 0) {
            // A piece that never ends: its first bytes, then silence until the client hangs up;
            // or, told to, until another answer has begun, and then the rest of it.
            const qsizetype first = std::min<qsizetype>(r.holdAfter, payload.size());
            // begin is marked only once the first bytes are out, so an answer waiting on this path
            // resumes then. For example, holdAfter 1000 on a 5000-byte body sends 1000 bytes and
            // keeps the other 4000.
            if (sendAll(fd, payload.constData(), first)) {
                begin(path);
                if (r.sendRestOnceBegun.isEmpty() || !waitUntilBegun(fd, r.sendRestOnceBegun))
                    holdUntilHangUp(fd);
                else if (sendAll(fd, payload.constData() + first, payload.size() - first))
                    r.holdAfter = -1; // ended whole: no hang-up to count
            }
        } else if (r.bytesPerSecond <= 0) {
            // In steps, so what a client that hung up early was sent can be counted.
            constexpr qsizetype step = 64 << 10;
            // Each step is marked begun and added to m_served only after its send succeeds, so a
            // partial last step counts its own size. For example, 150 KiB goes out as 64, 64 and
            // 22 KiB.
            for (qsizetype at = 0; at < payload.size(); at += step) {
                const qsizetype n = std::min(step, payload.size() - at);
                if (!sendAll(fd, payload.constData() + at, n))
                    break;
                begin(path);
                QMutexLocker lock(&m_mutex);
                m_served[path] += n;
            }
        } else {
            // Slow serving, a tenth of a second's worth at a time, until the client goes away.
            const qsizetype step = std::max(1, r.bytesPerSecond / 10);
            // bytesPerSecond 1000 sends 100 bytes every 100 ms, so a 1000-byte body takes about a
            // second unless the server stops.
            for (qsizetype at = 0; at < payload.size() && !m_stopping; at += step) {
                if (!sendAll(fd, payload.constData() + at, std::min(step, payload.size() - at)))
                    break;
                ::usleep(100000);
            }
        }
    }
    // A held answer ends only when the client hangs up (however early) or the server stops.
    if (found && r.holdAfter >= 0 && method != "HEAD" && !m_stopping) {
        // holdAfter is still set only when the rest was never sent whole, so this counts a held
        // answer that the client ended.
        QMutexLocker lock(&m_mutex);
        m_hangUps[path]++;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// Answers the upgrade and sends every message as one frame, all in a single send, then holds the
// connection until the client hangs up. Frames from the client are never parsed.
void TestHttpServer::serveSocket(int fd, const QByteArray &key, const QList<QByteArray> &messages)
{
    // The accept value is base64 of the SHA-1 of the client's key joined with the fixed string, as
    // the WebSocket handshake requires.
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    QByteArray out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                     + accept + "\r\n\r\n";
    for (const QByteArray &m : messages) {
        // A final binary frame, unmasked as a server's are.
        out += char(0x82);
        // Below 126 bytes the length fits in the second byte; up to 65535 it is 126 plus two
        // bytes, e.g. 300 gives 126, 0x01, 0x2C. Larger messages get 127 plus eight bytes, most
        // significant first.
        if (m.size() < 126) {
            out += char(m.size());
        } else if (m.size() < 65536) {
            out += char(126);
            out += char(m.size() >> 8);
            out += char(m.size() & 0xff);
        } else {
            out += char(127);
            for (int shift = 56; shift >= 0; shift -= 8)
                out += char((quint64(m.size()) >> shift) & 0xff);
        }
        out += m;
    }
    if (sendAll(fd, out.constData(), out.size()))
        holdUntilHangUp(fd);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
