#include "feedback/SocketCancel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

SocketCancel::~SocketCancel()
{
    unwatch();
}

void SocketCancel::watch(int fd)
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (m_cancelled && m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void SocketCancel::unwatch()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SocketCancel::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // Shutting the socket down ends it for every descriptor on it (a connect under way too).
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

bool SocketCancel::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}
