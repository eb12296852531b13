/*
 * Keeps, in globals the termination handler reads, the pid of the running child and the path of
 * the output being written. install must come before the signals matter; setChild and
 * setUnfinishedFile update the globals as the child and its output change.
 */
#include "tools/swiftcarry/ToolSignals.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {
std::atomic<pid_t> g_child{0};
// Read by the signal handler: filled while not armed, then armed.
char g_unfinished[PATH_MAX];
std::atomic<bool> g_unfinishedArmed{false};

void onTerminate(int sig)
{
    const pid_t child = g_child.load();
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::kill(child, SIGCONT);
    }
    if (g_unfinishedArmed.load())
        ::unlink(g_unfinished);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace

namespace ToolSignals {

void install()
{
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void setChild(pid_t pid) { g_child.store(pid); }

void setUnfinishedFile(const QString &path)
{
    // The path is disarmed before it is overwritten, so a signal during the copy never unlinks a
    // half-written path.
    g_unfinishedArmed.store(false);
    const QByteArray name = QFile::encodeName(path);
    // An empty or too-long path leaves the path disarmed, so no file is removed.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof g_unfinished))
        return;
    std::memcpy(g_unfinished, name.constData(), size_t(name.size()) + 1);
    g_unfinishedArmed.store(true);
}

} // namespace ToolSignals
