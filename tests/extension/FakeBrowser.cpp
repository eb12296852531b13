// A browser stand-in for the extension tests, copied under a browser's program name. It writes
// its title over its environment as Chromium does (no HOME= is left to read in
// /proc/<pid>/environ), may hold a profile's lock as the browser would, says "ready" on its
// standard output and waits to be ended.
//
//   FakeBrowser --chromium-lock <user data folder>   SingletonLock -> "<host>-<pid>"
//   FakeBrowser --firefox-lock <profile folder>      lock -> "127.0.0.1:+<pid>", .parentlock held
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace {

// The environment's strings lie one after another above the arguments; the title goes over
// them, the rest is NUL.
void writeTitleOverEnvironment(const char *title)
{
    if (!environ || !environ[0])
        return;
    char *begin = environ[0];
    char *end = begin;
    for (char **e = environ; *e; ++e)
        if (*e >= end)
            end = *e + std::strlen(*e) + 1;
    std::memset(begin, 0, size_t(end - begin));
    std::strncpy(begin, title, size_t(end - begin) - 1);
}

} // namespace

int main(int argc, char **argv)
{
    std::string chromiumLock, firefoxLock;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--chromium-lock") == 0)
            chromiumLock = argv[i + 1];
        else if (std::strcmp(argv[i], "--firefox-lock") == 0)
            firefoxLock = argv[i + 1];
    }
    const std::string pid = std::to_string(getpid());
    if (!chromiumLock.empty()) {
        char host[HOST_NAME_MAX + 1] = {};
        gethostname(host, sizeof host - 1);
        const std::string link = chromiumLock + "/SingletonLock";
        unlink(link.c_str());
        if (symlink((std::string(host) + "-" + pid).c_str(), link.c_str()) != 0)
            return 2;
    }
    if (!firefoxLock.empty()) {
        const std::string link = firefoxLock + "/lock";
        unlink(link.c_str());
        if (symlink(("127.0.0.1:+" + pid).c_str(), link.c_str()) != 0)
            return 2;
        const int fd = open((firefoxLock + "/.parentlock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0)
            return 2;
    }
    writeTitleOverEnvironment("chrome --type=browser --enable-crashpad");
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
