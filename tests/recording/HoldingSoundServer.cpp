/*
 * Listens on a Unix socket and, on a thread started by the constructor, accepts every connection
 * and keeps it open without replying, discarding whatever the client sends. A pipe wakes the
 * thread: letGo() bumps m_asked and writes a byte, and the thread closes all held connections and
 * copies the count it saw into m_done. The destructor sets m_ending before writing, so the woken
 * thread returns. m_held mirrors the open held sockets for the test's thread.
 */
#include "HoldingSoundServer.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

HoldingSoundServer::HoldingSoundServer(const QString &socketPath) : m_path(socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path or a failed pipe leaves m_listen at -1, so isListening() is
    // false and no thread starts.
    if (size_t(path.size()) >= sizeof(address.sun_path) || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    m_listen = fd;
    m_thread = std::thread([this] { run(); });
}

HoldingSoundServer::~HoldingSoundServer()
{
    if (m_thread.joinable()) {
        // Set before the wake byte, so the thread sees it once woken.
        m_ending = true;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
    // Removes the socket file bind created, so the path can be bound again.
    QFile::remove(m_path);
}

void HoldingSoundServer::letGo()
{
    ++m_asked;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
}

void HoldingSoundServer::run()
{
    std::vector<int> held;
    const auto closeHeld = [&] {
        for (int fd : held)
            ::close(fd);
        held.clear();
        m_held = 0;
    };
    for (;;) {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (int fd : held)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents) {
            const int asked = m_asked.load();
            char buffer[64];
            // One read of up to 64 bytes drains several queued wake bytes at once.
            [[maybe_unused]] const ssize_t n = ::read(m_wake[0], buffer, sizeof(buffer));
            closeHeld();
            // hasLetGo() turns true once m_done reaches every request counted so far.
            m_done = asked;
            if (m_ending)
                return;
            // The held entries in fds are now closed descriptors, so the loop starts over with a
            // fresh list.
            continue;
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // What the client says is never answered; an end is its giving up.
            char buffer[4096];
            // Zero or an error means the client closed or failed; anything else read is dropped.
            if (::read(fds[i].fd, buffer, sizeof(buffer)) <= 0) {
                ::close(fds[i].fd);
                std::erase(held, fds[i].fd);
            }
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                held.push_back(fd);
        }
        m_held = int(held.size());
    }
}
