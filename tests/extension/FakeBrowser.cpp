// A browser stand-in for the extension tests, copied under a browser's program name. It writes
// its title over its environment as Chromium does (no HOME= is left to read in
// /proc/<pid>/environ), may hold a profile's lock as the browser would, says "ready" on its
// standard output and waits to be ended.
//
//   FakeBrowser --chromium-lock <user data folder>   SingletonLock -> "<host>-<pid>", and as
//       Chromium holds the folder: SingletonSocket -> a socket it listens on, and the folder open
//   FakeBrowser --firefox-lock <profile folder>      lock -> "127.0.0.1:+<pid>", .parentlock held
//   --no-socket, --no-open-files                      without that proof of the Chromium folder
// Any other argument (--user-data-dir=…) is only there to be read in /proc/<pid>/cmdline.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    bool socketToo = true, openFiles = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chromium-lock") == 0 && i + 1 < argc)
            chromiumLock = argv[++i];
        else if (std::strcmp(argv[i], "--firefox-lock") == 0 && i + 1 < argc)
            firefoxLock = argv[++i];
        else if (std::strcmp(argv[i], "--no-socket") == 0)
            socketToo = false;
        else if (std::strcmp(argv[i], "--no-open-files") == 0)
            openFiles = false;
    }
    const std::string pid = std::to_string(getpid());
    if (!chromiumLock.empty()) {
        char host[HOST_NAME_MAX + 1] = {};
        gethostname(host, sizeof host - 1);
        const std::string link = chromiumLock + "/SingletonLock";
        unlink(link.c_str());
        if (symlink((std::string(host) + "-" + pid).c_str(), link.c_str()) != 0)
            return 2;
        if (socketToo) {
            // Chromium keeps its socket in a folder of its own and links it from the profile.
            const std::string folder = chromiumLock + "/.socket-" + pid;
            const std::string path = folder + "/SingletonSocket";
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (path.size() >= sizeof address.sun_path || mkdir(folder.c_str(), 0700) != 0 || fd < 0)
                return 2;
            std::memcpy(address.sun_path, path.c_str(), path.size());
            const std::string socketLink = chromiumLock + "/SingletonSocket";
            unlink(socketLink.c_str());
            if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0
                || symlink(path.c_str(), socketLink.c_str()) != 0)
                return 2;
        }
        if (openFiles && open(chromiumLock.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) < 0)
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
