/*
 * Reads whole regular files without blocking on special files, creates chains of folders, and
 * checks whether a name still points at an open descriptor. readRegularFile checks the name with
 * stat before opening it. It then opens it non-blocking and checks the descriptor's own type
 * again. Only after that does it restore blocking mode and read up to a byte cap. makeParentFolder
 * builds on parentFolder and makeFolders, which recurse upward until a folder exists. Refused
 * paths are logged at level 1 through EngineLog.
 */
#include "FileTools.h"

#include "EngineLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Picks a log wording from the file type bits; any type not matched here falls back to "a special
// file".
const char *kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFDIR: return "a folder";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    default: return "a special file";
    }
}

void refuse(const std::string &path, const char *what)
{
    EngineLog::line(1, "refused to read %s: it is %s, not a regular file", path.c_str(), what);
}

} // namespace

namespace FileTools {

bool readRegularFile(const std::string &path, size_t maxBytes, std::string &out)
{
    out.clear();
    struct stat st
    {
    };
    // Looked at first: a device or FIFO is best never opened.
    if (::stat(path.c_str(), &st) != 0) {
        // stat fails with ENOENT while lstat finds a link, so the link points nowhere; any other
        // stat failure returns false without a log line.
        if (errno == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            refuse(path, "a dangling link");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(path, kindOf(st.st_mode));
        return false;
    }
    // O_NONBLOCK: the name may have been swapped for a FIFO since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Opening a socket file fails with ENXIO.
        if (errno == ENXIO)
            refuse(path, "a socket");
        return false;
    }
    // The descriptor's own type decides, since the name may have changed between stat and open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(path, kindOf(st.st_mode));
        ::close(fd);
        return false;
    }
    // Blocking is restored so read waits for data instead of failing with EAGAIN; if F_GETFL fails
    // the descriptor stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 is end of file and keeps out; a read error, or a file that grew past maxBytes
        // after fstat, clears out and returns false.
        if (n <= 0 || out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            if (n == 0)
                return true;
            out.clear();
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

// "a/b" gives "a", "/a" gives "/", "a" gives ".", and "a/b/" gives "a/b".
std::string parentFolder(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// An existing path counts only if it is a folder; recursion stops at ".", "/" or a fixed point,
// and EEXIST accepts a folder made meanwhile by someone else.
bool makeFolders(const std::string &folder)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = parentFolder(folder);
    if (parent != folder && parent != "." && parent != "/" && !makeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

bool makeParentFolder(const std::string &path)
{
    return makeFolders(parentFolder(path));
}

bool isStillAt(int fd, const std::string &path)
{
    struct stat held
    {
    }, named{};
    // Same device and inode means the same file; a negative fd or either stat failing gives false.
    return fd >= 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

} // namespace FileTools
