// FennixPro: what a user starts. It holds SIGTERM, SIGINT and SIGHUP from the first instant
// and becomes the application (FennixProApp beside it, the same process): loading the
// toolkit's libraries takes up to a second on a busy machine, and a signal in that time would
// end the start by the signal itself. The application takes the held signals once its handlers
// are in place, in the order they came. Linked statically to the C library alone: no loader or
// library runs before the signals are held, only the C library's own first steps.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <unistd.h>

namespace {

void holdQuitSignals(int, char **, char **)
{
    sigset_t quits;
    sigemptyset(&quits);
    sigaddset(&quits, SIGTERM);
    sigaddset(&quits, SIGINT);
    sigaddset(&quits, SIGHUP);
    sigprocmask(SIG_BLOCK, &quits, nullptr);
}

// Run before any constructor, the first code of ours the C library calls.
[[gnu::used, gnu::section(".preinit_array")]] void (*holdEarly)(int, char **, char **) = holdQuitSignals;

} // namespace

int main(int, char *argv[])
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        std::fprintf(stderr, "FennixPro: cannot find its own program: %s\n", std::strerror(errno));
        return 127;
    }
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    static const char App[] = "FennixProApp";
    if (!slash || size_t(slash + 1 - path) + sizeof App > sizeof path) {
        std::fprintf(stderr, "FennixPro: its folder's path is too long\n");
        return 127;
    }
    std::memcpy(slash + 1, App, sizeof App);
    execv(path, argv);
    std::fprintf(stderr, "FennixPro: cannot start %s: %s\n", path, std::strerror(errno));
    return 127;
}
