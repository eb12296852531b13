/*
 * Renames with renameat2 and RENAME_NOREPLACE, falling back to link then unlink where that flag is
 * refused.
 */
#include "platform/FileRename.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace FileRename {

bool withoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    // The new link is undone so the file is not left under two names, and unlink's errno is kept
    // for the caller.
    if (::unlink(from.constData()) != 0) {
        const int saved = errno;
        ::unlink(to.constData());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace FileRename
