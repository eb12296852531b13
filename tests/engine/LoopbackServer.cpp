/*
 * A small HTTP/1.1 server for tests. It listens on a loopback address at a kernel-chosen port and
 * serves in-memory resources that can be set to misbehave: delay, stall, drop, throttle, burst,
 * gate, or give false ranges. It also records per-path statistics that tests read back. The
 * constructor starts an accept thread, and that thread starts one `serve` thread per connection.
 * Each `serve` thread parses request heads and hands each one to `respond`, which looks up the
 * resource, records the request and streams the body through `passGate`. `m_mutex` guards
 * resources, stats, gates, the client list and the thread list; `m_stopping` with
 * `m_stopMutex`/`m_stopped` ends every wait when the destructor runs.
 */
#include "LoopbackServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackServer::LoopbackServer(const std::string &address) : m_address(address)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, m_address.c_str(), &addr.sin_addr);
    // Port 0 makes the kernel pick a free port, which `getsockname` reads back below so `url()`
    // can report it.
    addr.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_listen, 128);
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, once `m_listen` and `m_port` are set, because `acceptLoop` uses the listening
    // socket at once.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// The order matters. Setting `m_stopping` under `m_stopMutex` wakes stalled responses. Shutting
// the listener makes `accept4` fail so `acceptLoop` exits. Joining the accept thread before
// touching `m_threads` ensures that list no longer grows.
LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    {
        std::lock_guard lock(m_mutex); // no gate waiter misses the stop between test and wait
    }
    m_gateChanged.notify_all();
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        // Shut down rather than closed: each `serve` thread still owns its fd and closes it
        // itself, removing it from `m_clients` on exit.
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto &t : m_threads)
        t.join();
}

void LoopbackServer::add(const std::string &path, Resource resource)
{
    // The body moves into a shared pointer so that a response in progress keeps its snapshot even
    // if the path is re-added meanwhile. `resource.body` is cleared so the stored copy of
    // `Resource` carries no second body. Re-adding a path replaces it but keeps its stats.
    auto body = std::make_shared<const std::string>(std::move(resource.body));
    resource.body.clear();
    std::lock_guard lock(m_mutex);
    m_resources[path] = Stored{std::move(resource), std::move(body)};
}

std::string LoopbackServer::url(const std::string &path) const
{
    return "http://" + m_address + ":" + std::to_string(m_port) + path;
}

int LoopbackServer::requests(const std::string &path)
{
    // `operator[]` creates an empty entry, so an unknown path reads as zero here and in the
    // getters below.
    std::lock_guard lock(m_mutex);
    return m_stats[path].requests;
}

int LoopbackServer::maxConcurrent(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].maxActive;
}

int LoopbackServer::maxConcurrentOverall()
{
    std::lock_guard lock(m_mutex);
    return m_maxActive;
}

int LoopbackServer::connectionsAccepted()
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int LoopbackServer::concurrent(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].active;
}

int64_t LoopbackServer::bodyBytesSent(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].bytes;
}

std::vector<std::pair<int64_t, int64_t>> LoopbackServer::servedRanges(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].served;
}

int64_t LoopbackServer::bytesSentAgain(const std::string &path)
{
    // Sum of all served lengths minus the length of their union. For example, [0,100) and [50,150)
    // give a sum of 200 and a coverage of 100 + (150 - 100) = 150, so 50 bytes were sent twice.
    auto served = servedRanges(path);
    std::sort(served.begin(), served.end());
    int64_t sum = 0, covered = 0, at = 0;
    for (auto [first, end] : served) {
        sum += end - first;
        if (end > at) {
            covered += end - std::max(first, at);
            at = end;
        }
    }
    return sum - covered;
}

std::vector<std::string> LoopbackServer::rangeHeaders(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].ranges;
}

std::vector<std::string> LoopbackServer::ifRangeHeaders(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].ifRanges;
}

std::vector<std::string> LoopbackServer::acceptEncodingHeaders(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].acceptEncodings;
}

int LoopbackServer::mostRequestsInASecond(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    // Sliding window over request start times, which are pushed in time order under the lock. For
    // starts at 0, 0.4, 0.9 and 1.2 s, the last one drops the first from the window, so the result
    // is 3.
    const auto &began = m_stats[path].began;
    int most = 0;
    for (size_t first = 0, last = 0; last < began.size(); ++last) {
        while (began[last] - began[first] >= std::chrono::seconds(1))
            ++first;
        most = std::max(most, static_cast<int>(last - first + 1));
    }
    return most;
}

std::vector<std::string> LoopbackServer::cookieHeaders(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].cookies;
}

std::vector<std::string> LoopbackServer::authorizationHeaders(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_stats[path].authorizations;
}

void LoopbackServer::gate(const std::string &path, int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    // Caps the total body bytes sent for `path`; writers block in `passGate` once the cap is
    // reached until `release` removes it.
    m_gates[path] = bytes;
}

void LoopbackServer::release(const std::string &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_gates.erase(path);
    }
    // Notified outside the lock; waiters recheck the gate map after waking.
    m_gateChanged.notify_all();
}

int64_t LoopbackServer::passGate(int fd, const std::string &key, int64_t wanted)
{
    // Returns how many bytes the caller may send now, and reserves them in `stats.sending`, so
    // concurrent senders on one path together stay under the gate. For example, with a gate of
    // 1000, 900 bytes sent, 50 in flight and 200 wanted, it returns 50. Zero means stop or a
    // vanished peer, and the caller ends the response.
    std::unique_lock lock(m_mutex);
    auto &stats = m_stats[key];
    bool held = false;
    for (;;) {
        if (m_stopping)
            return 0;
        const auto gate = m_gates.find(key);
        if (gate == m_gates.end())
            break;
        const int64_t open = gate->second - stats.bytes - stats.sending;
        if (open > 0) {
            wanted = std::min(wanted, open);
            break;
        }
        held = true;
        // The loop rechecks stop and gate after every wakeup, spurious ones included.
        m_gateChanged.wait(lock);
    }
    if (held) {
        // A client cut while held must not be counted as sent to: its bytes would only sit
        // in a dead socket.
        pollfd p{fd, POLLRDHUP, 0};
        // A zero timeout makes this a non-blocking check of the socket's current state.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return 0;
    }
    stats.sending += wanted;
    return wanted;
}

void LoopbackServer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping)
                return;
            // Accept errors outside shutdown are retried.
            continue;
        }
        int one = 1;
        // Disabled Nagle so small pieces and headers leave at once, which the throttling and
        // gating tests depend on.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The fd and its thread are registered under the lock so the destructor's shutdown pass
        // sees every live client.
        std::lock_guard lock(m_mutex);
        ++m_accepted;
        m_clients.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

bool LoopbackServer::sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // `MSG_NOSIGNAL` turns a write to a closed peer into an error return instead of `SIGPIPE`;
        // a zero or negative result ends the loop as failure.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void LoopbackServer::serve(int fd)
{
    std::string buffer;
    char chunk[8192];
    while (!m_stopping) {
        size_t end;
        // Bytes past the blank line stay in `buffer` for the next request on this keep-alive
        // connection. A head longer than 64 KiB without a terminator ends the connection.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > 65536)
                goto done;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                goto done;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        {
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            const auto lineEnd = head.find("\r\n");
            const std::string requestLine = head.substr(0, lineEnd);
            const auto sp1 = requestLine.find(' ');
            const auto sp2 = requestLine.find(' ', sp1 + 1);
            // The request line must hold two spaces (method, target, version); anything else
            // closes the connection.
            if (sp1 == std::string::npos || sp2 == std::string::npos)
                goto done;
            const std::string method = requestLine.substr(0, sp1);
            const std::string path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
            std::map<std::string, std::string> headers;
            size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (at < head.size()) {
                auto next = head.find("\r\n", at);
                if (next == std::string::npos)
                    next = head.size();
                const std::string line = head.substr(at, next - at);
                at = next + 2;
                const auto colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string name = line.substr(0, colon);
                // Names are lowercased for lookup; a repeated header keeps only its last value,
                // with leading spaces stripped.
                std::transform(name.begin(), name.end(), name.begin(), ::tolower);
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                headers[name] = value;
            }
            // `respond` returns false when the response must end the connection.
            if (!respond(fd, method, path, headers))
                goto done;
        }
    }
done:
    std::lock_guard lock(m_mutex);
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd), m_clients.end());
    ::close(fd);
}

bool LoopbackServer::respond(int fd, const std::string &method, const std::string &fullPath,
                             const std::map<std::string, std::string> &headers)
{
    Resource res;
    std::shared_ptr<const std::string> body;
    std::string key = fullPath;
    bool drop = false;
    {
        std::lock_guard lock(m_mutex);
        // The exact target including its query is tried first, then the target without its query.
        // Stats are keyed by the query-less form whenever the exact target is absent, 404s
        // included.
        auto it = m_resources.find(fullPath);
        if (it == m_resources.end()) {
            key = fullPath.substr(0, fullPath.find('?'));
            it = m_resources.find(key);
        }
        // Headers are recorded for every request, including those answered 404.
        auto &stats = m_stats[key];
        ++stats.requests;
        auto range = headers.find("range");
        stats.ranges.push_back(range == headers.end() ? std::string() : range->second);
        const auto header = [&headers](const char *name) {
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        };
        stats.ifRanges.push_back(header("if-range"));
        stats.acceptEncodings.push_back(header("accept-encoding"));
        stats.began.push_back(std::chrono::steady_clock::now());
        auto cookie = headers.find("cookie");
        stats.cookies.push_back(cookie == headers.end() ? std::string() : cookie->second);
        auto authorization = headers.find("authorization");
        stats.authorizations.push_back(authorization == headers.end() ? std::string() : authorization->second);
        if (it == m_resources.end()) {
            const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            return sendAll(fd, notFound.data(), notFound.size());
        }
        res = it->second.resource;
        body = it->second.body;
        // `drops` below zero drops every response, above zero counts down, and zero stops
        // dropping; all of this applies only when `dropAfter` is set.
        if (res.dropAfter >= 0 && it->second.resource.drops != 0) {
            drop = true;
            if (it->second.resource.drops > 0)
                --it->second.resource.drops;
        }
        ++stats.active;
        stats.maxActive = std::max(stats.maxActive, stats.active);
        // From here on, `Leave` undoes these counts on every return path.
        m_maxActive = std::max(m_maxActive, ++m_active);
    }
    struct Leave
    {
        LoopbackServer *self;
        std::string key;
        ~Leave()
        {
            std::lock_guard lock(self->m_mutex);
            --self->m_stats[key].active;
            --self->m_active;
        }
    } leave{this, key};

    // Closes the connection without sending anything.
    if (res.closeAtOnce)
        return false;
    if (!res.requiredAuthorization.empty()) {
        const auto given = headers.find("authorization");
        if (given == headers.end() || given->second != res.requiredAuthorization) {
            const std::string challenge = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"loopback\"\r\n"
                                          "Content-Type: "
                                          + res.challengeType + "\r\nContent-Length: " + std::to_string(res.challengeBody.size()) + "\r\n\r\n" + res.challengeBody;
            return sendAll(fd, challenge.data(), challenge.size());
        }
    }
    // Delay in 10 ms steps so shutdown cuts it short; the wait rounds up to a multiple of 10 ms.
    for (int waited = 0; waited < res.delayMs && !m_stopping; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const int64_t size = static_cast<int64_t>(body->size());
    int64_t first = 0, last = size - 1;
    int status = res.status;
    std::string extra;
    auto range = headers.find("range");
    auto ifRange = headers.find("if-range");
    // If-Range matches a strong ETag, or the Last-Modified date, exactly.
    const bool validatorMatches = ifRange == headers.end() || res.ignoreIfRange
                                  || (!res.etag.empty() && res.etag.rfind("W/", 0) != 0 && ifRange->second == res.etag)
                                  || (!res.lastModified.empty() && ifRange->second == res.lastModified);
    // Ranges apply only to 200 resources that allow them, and only when If-Range is absent,
    // ignored, or matching; a weak ETag never matches. A suffix range such as `bytes=-500` parses
    // as a negative start and falls back to the whole body.
    const bool rangeApplies = res.ranges && status == 200 && range != headers.end() && validatorMatches;
    if (rangeApplies) {
        long long a = -1, b = -1;
        const int got = sscanf(range->second.c_str(), "bytes=%lld-%lld", &a, &b);
        // The `laterRanges` behaviour applies only to ranges not starting at zero; `WholeBody`
        // answers them with the full 200 body.
        const auto lie = a > 0 ? res.laterRanges : Resource::LaterRanges::Honest;
        if (got >= 1 && a >= 0 && lie != Resource::LaterRanges::WholeBody) {
            // Any start at or past the end is refused; on an empty body every range is refused.
            if (a >= size) {
                const std::string r = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                      std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n";
                return sendAll(fd, r.data(), r.size());
            }
            first = a;
            // An absent or inverted end runs to the last byte, and a large end is clamped. With a
            // size of 1000, `bytes=200-5000` gives 200-999, which is 800 bytes.
            last = got == 2 && b >= a ? std::min<int64_t>(b, size - 1) : size - 1;
            // Another part than the one asked for, sent as if it were.
            if (lie == Resource::LaterRanges::ShiftedRange) {
                // For example, `bytes=10000-19999` becomes 5904-15903, and the Content-Range below
                // carries the shifted numbers.
                const int64_t shift = std::min<int64_t>(first, 4096);
                first -= shift;
                last -= shift;
            }
            status = 206;
            extra += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + (lie == Resource::LaterRanges::UnknownTotal ? std::string("*") : std::to_string(size)) + "\r\n";
        }
    }
    // An empty body gives last = -1 and so a length of 0.
    const int64_t length = std::max<int64_t>(0, last - first + 1);
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 206 ? " Partial Content" : " OK") + "\r\n";
    head += "Content-Type: " + res.contentType + "\r\n";
    if (res.ranges)
        head += "Accept-Ranges: bytes\r\n";
    if (res.ranges && !res.etag.empty())
        head += "ETag: " + res.etag + "\r\n";
    if (!res.lastModified.empty())
        head += "Last-Modified: " + res.lastModified + "\r\n";
    if (!res.contentEncoding.empty())
        head += "Content-Encoding: " + res.contentEncoding + "\r\n";
    if (!res.location.empty())
        head += "Location: " + res.location + "\r\n";
    for (const auto &[name, value] : res.headers)
        head += name + ": " + value + "\r\n";
    // With no Content-Length, closing the connection marks the end of the body. `announcedLength`
    // changes only the header; the bytes sent still follow `length`.
    if (res.chunked || res.endless)
        head += "Connection: close\r\n";
    else
        head += "Content-Length: " + std::to_string(res.announcedLength >= 0 ? res.announcedLength : length) + "\r\n";
    head += extra + "\r\n";
    if (!sendAll(fd, head.data(), head.size()))
        return false;
    if (method == "HEAD")
        return true;
    if (res.stall) {
        // Held until the server stops (the test's end at the latest).
        waitForStop();
        return false;
    }
    const auto began = std::chrono::steady_clock::now();
    int64_t sent = 0;
    // A dropping response stops after `dropAfter` bytes, and the connection is then closed below.
    const int64_t limit = drop ? std::min(length, res.dropAfter) : length;
    size_t servedIndex = 0;
    {
        std::lock_guard lock(m_mutex);
        auto &served = m_stats[key].served;
        servedIndex = served.size();
        // Opened empty and extended only after each successful write, so `servedRanges` reports
        // bytes actually delivered, even when the response is cut short.
        served.emplace_back(first, first);
    }
    while (sent < limit && !m_stopping) {
        const int64_t piece =
            passGate(fd, key, std::min<int64_t>(limit - sent, std::max<int64_t>(1, res.pieceBytes)));
        if (piece == 0)
            return false;
        const bool ok = sendAll(fd, body->data() + first + sent, static_cast<size_t>(piece));
        {
            std::lock_guard lock(m_mutex);
            auto &stats = m_stats[key];
            stats.sending -= piece;
            if (ok) {
                stats.bytes += piece;
                stats.served[servedIndex].second = first + sent + piece;
            }
        }
        if (!ok)
            return false;
        sent += piece;
        if (res.bytesPerSecond > 0) {
            // Sleeps to an absolute schedule counted from the start, so delays do not accumulate.
            // At 1000 B/s, 500 bytes sent are due 0.5 s after the start.
            const auto due = began + std::chrono::microseconds(sent * 1000000 / res.bytesPerSecond);
            std::this_thread::sleep_until(due);
        }
        // A gate may cut a write short: pause where a burst boundary was crossed.
        if (res.burstBytes > 0 && (sent - piece) / res.burstBytes != sent / res.burstBytes && sent < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(res.burstPauseMs));
    }
    constexpr int64_t kEndlessCap = int64_t(64) << 20;
    // An endless body repeats the selected range after the first copy until 64 MiB have gone out
    // or the server stops. These bytes count in `bytes` but not in `served`.
    for (int64_t out = limit; res.endless && !m_stopping && length > 0 && out < kEndlessCap; out += length) {
        if (!sendAll(fd, body->data(), static_cast<size_t>(length)))
            return false;
        std::lock_guard lock(m_mutex);
        m_stats[key].bytes += length;
    }
    if (drop || res.chunked || res.announcedLength >= 0)
        return false; // close: the client sees the body end early or at EOF
    return true;
}

void LoopbackServer::waitForStop()
{
    // The predicate form returns at once if stopping was already set, and it ignores spurious
    // wakeups.
    std::unique_lock lock(m_stopMutex);
    m_stopped.wait(lock, [this] { return m_stopping.load(); });
}
