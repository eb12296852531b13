/*
 * Opens a log file for appending without following a link or blocking on a FIFO, and keeps the
 * descriptor only when it refers to a regular file. With Link::Replace, a symlink at the name is
 * removed and the file is recreated exclusively.
 */
#include "platform/SafeAppendFile.h"

#include "platform/SafeFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeAppendFile {

int open(const QByteArray &path, Link link, QString *why)
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int fd = ::open(path.constData(), Flags, 0600);
    struct stat st = {};
    // ELOOP is what O_NOFOLLOW gives for a final symlink; lstat confirms it is a link before
    // unlinking.
    if (fd < 0 && errno == ELOOP && link == Link::Replace && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)
        && ::unlink(path.constData()) == 0)
        fd = ::open(path.constData(), Flags | O_EXCL, 0600);
    const int openError = errno;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    if (why)
        *why = ::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) ? SafeFileReader::describeMode(st.st_mode)
                                                                           : QString::fromLocal8Bit(std::strerror(openError));
    return -1;
}

} // namespace SafeAppendFile
