#include "platform/UnixSignalQuit.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[std::size(Handled)];
} // namespace

UnixSignalQuit::UnixSignalQuit(std::function<void()> quit, QObject *parent) : QObject(parent), m_quit(std::move(quit))
{
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalQuit::readSignal);
    struct sigaction action = {};
    action.sa_handler = &UnixSignalQuit::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &action, &g_previous[i]);
}

UnixSignalQuit::~UnixSignalQuit()
{
    if (m_notifier)
        for (size_t i = 0; i < std::size(Handled); ++i)
            ::sigaction(Handled[i], &g_previous[i], nullptr);
}

QString UnixSignalQuit::nameOf(int signo)
{
    switch (signo) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signo);
    }
}

void UnixSignalQuit::onSignal(int signo)
{
    const int saved = errno;
    const char byte = char(signo);
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

void UnixSignalQuit::readSignal()
{
    char byte = 0;
    bool got = false;
    while (::read(g_fds[1], &byte, 1) == 1) {
        m_lastSignal = byte;
        got = true;
    }
    if (got && m_quit)
        m_quit();
}
