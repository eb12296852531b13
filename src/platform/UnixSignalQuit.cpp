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
// The handlers are in place; kept to the process's end when caught from its first instant.
bool g_caught = false;
bool g_forGood = false;
} // namespace

bool UnixSignalQuit::install()
{
    if (g_caught)
        return true;
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = &UnixSignalQuit::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &action, &g_previous[i]);
    g_caught = true;
    return true;
}

void UnixSignalQuit::catchEarly()
{
    g_forGood = install();
    if (!g_forGood)
        return;
    // The launcher holds them while this program loads: one that came meanwhile is taken now,
    // by the handler, and none is held from here on.
    sigset_t held;
    sigemptyset(&held);
    for (const int signo : Handled)
        sigaddset(&held, signo);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

UnixSignalQuit::UnixSignalQuit(std::function<void()> quit, QObject *parent) : QObject(parent), m_quit(std::move(quit))
{
    const bool before = g_caught;
    if (!install())
        return;
    m_restores = !before && !g_forGood;
    // A signal that came before this point waits in the pipe: read once the loop runs.
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalQuit::readSignal);
}

UnixSignalQuit::~UnixSignalQuit()
{
    if (!m_restores)
        return;
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &g_previous[i], nullptr);
    g_caught = false;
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
