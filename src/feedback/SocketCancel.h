#pragma once

#include <mutex>

// A connection another thread may cut: cancel() shuts the watched socket down, so a connect,
// a read, a write or a handshake blocked on it returns at once instead of waiting out the
// server's timeout. A socket watched after cancel() is cut as it is watched. Safe from any
// thread.
class SocketCancel
{
public:
    SocketCancel() = default;
    SocketCancel(const SocketCancel &) = delete;
    SocketCancel &operator=(const SocketCancel &) = delete;
    ~SocketCancel();

    // Keeps a descriptor of its own on the socket, so the caller (or the mail library) may
    // close fd at any time without a cancel reaching a file that reuses its number.
    void watch(int fd);
    void unwatch();
    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex m_mutex;
    int m_fd = -1;
    bool m_cancelled = false;
};
