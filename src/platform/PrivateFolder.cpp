#include "platform/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper trees than this are not ours: the work folders are one or two levels deep.
constexpr int MaxRemoveDepth = 32;

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

QString modeText(mode_t mode) { return QStringLiteral("0%1").arg(mode & 07777, 0, 8); }

// What is wrong with a folder that is not ours alone, named so the user can mend it.
QString ownerFault(const QString &path, const struct stat &st)
{
    return QStringLiteral("%1 belongs to another user (uid %2); refusing to use it").arg(path).arg(st.st_uid);
}

// The folder a user's environment names (runtime or cache home) may itself be a link the user
// made, so it is opened following links; it must be ours and writable by nobody else.
int openBase(const QString &base, QString *error)
{
    const QByteArray p = QFile::encodeName(base);
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, QStringLiteral("%1: %2").arg(base, errnoText(errno)));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        fail(error, QStringLiteral("%1: %2").arg(base, errnoText(errno)));
        ::close(fd);
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        fail(error, ownerFault(base, st));
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 022) != 0) {
        fail(error, QStringLiteral("%1 may be written by other users (mode %2%3); refusing to use it")
                        .arg(base, modeText(st.st_mode),
                             (st.st_mode & 002) && !(st.st_mode & S_ISVTX) ? QStringLiteral(", no sticky bit") : QString()));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool validComponents(const QStringList &parts)
{
    for (const QString &c : parts)
        if (c.isEmpty() || c == QLatin1String(".") || c == QLatin1String(".."))
            return false;
    return true;
}

// Opens (making it first) the private folder `name` in `dirFd`.
int openPrivateChild(int dirFd, const QString &name, const QString &shown, QString *error)
{
    const QByteArray n = QFile::encodeName(name);
    if (::mkdirat(dirFd, n.constData(), 0700) != 0 && errno != EEXIST) {
        fail(error, QStringLiteral("%1: %2").arg(shown, errnoText(errno)));
        return -1;
    }
    const int fd = ::openat(dirFd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        struct stat link;
        const bool isLink = ::fstatat(dirFd, n.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
        fail(error, isLink                       ? QStringLiteral("%1 is a symbolic link; refusing to follow it").arg(shown)
                    : e == ELOOP || e == ENOTDIR ? QStringLiteral("%1 is not a folder; refusing to use it").arg(shown)
                                                 : QStringLiteral("%1: %2").arg(shown, errnoText(e)));
        return -1;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        fail(error, ownerFault(shown, st));
        ::close(fd);
        return -1;
    }
    // Our own folder with a loosened mode is tightened through the descriptor we checked.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        fail(error, QStringLiteral("%1: %2").arg(shown, errnoText(errno)));
        return -1;
    }
    return fd;
}

// Makes the missing folders of an XDG home the way the base directory rules ask (0700).
bool makeHome(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == path || !makeHome(parent))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

bool emptyFolder(int fd, int depth, QString *error)
{
    if (depth > MaxRemoveDepth)
        return fail(error, QStringLiteral("folder nested too deeply"));
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return fail(error, errnoText(errno));
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return fail(error, errnoText(errno));
    }
    bool ok = true;
    while (struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            Fd child(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0 || !emptyFolder(child.get(), depth + 1, error)) {
                ok = false;
                continue;
            }
            if (::unlinkat(fd, name, AT_REMOVEDIR) != 0)
                ok = fail(error, errnoText(errno));
        } else if (::unlinkat(fd, name, 0) != 0) {
            ok = fail(error, errnoText(errno));
        }
    }
    ::closedir(dir);
    return ok;
}

// Opens the folder holding `path` (below `root`) without following a link on the way; `name`
// gets the last component. -1 when a level is missing (ENOENT kept in errno) or not a folder.
int openParent(const QString &root, const QString &path, QByteArray *name, QString *error)
{
    if (!PrivateFolder::isBelow(root, path)) {
        fail(error, QStringLiteral("%1 is not inside %2").arg(path, root));
        return -1;
    }
    const QStringList parts = QDir::cleanPath(path).mid(QDir::cleanPath(root).size() + 1).split(QLatin1Char('/'));
    Fd fd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail(error, QStringLiteral("%1: %2").arg(root, errnoText(errno)));
        return -1;
    }
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd.get(), QFile::encodeName(parts[i]).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int e = errno;
            fail(error, QStringLiteral("%1: %2").arg(path, errnoText(e)));
            errno = e;
            return -1;
        }
        fd.reset(next);
    }
    *name = QFile::encodeName(parts.last());
    return fd.release();
}

} // namespace

QString PrivateFolder::ensure(const QString &base, const QString &relative, QString *error)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || !validComponents(parts)) {
        fail(error, QStringLiteral("invalid folder name \"%1\"").arg(relative));
        return {};
    }
    Fd fd(openBase(base, error));
    if (fd.get() < 0)
        return {};
    QString path = QDir::cleanPath(base);
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const int next = openPrivateChild(fd.get(), part, path, error);
        if (next < 0)
            return {};
        fd.reset(next);
    }
    return path;
}

QString PrivateFolder::runtimeRoot(QString *error)
{
    // Every refusal says which folder and what is wrong with it: the user can mend that.
    QString why;
    QString root;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        // The runtime folder is the user's alone (0700), as the base directory rules ask; one
        // that others may enter is somebody's mistake, not a place for this user's sockets.
        struct stat st;
        if (::stat(QFile::encodeName(runtime).constData(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0
            && (st.st_mode & 022) == 0)
            why = QStringLiteral("%1 is open to other users (mode %2, where a runtime folder must be 0700); refusing to use it")
                      .arg(runtime, modeText(st.st_mode));
        else
            root = ensure(runtime, QStringLiteral("fennixpro"), &why);
    } else {
        // No runtime folder: one in our cache home, which no other user can name or take.
        const QString cache = cacheRoot(&why);
        root = cache.isEmpty() ? QString() : ensure(cache, QStringLiteral("run"), &why);
    }
    if (root.isEmpty())
        fail(error, QStringLiteral("no private runtime folder: %1").arg(why));
    return root;
}

QString PrivateFolder::socketRoot(int nameBytes, QString *error)
{
    const QString runtime = runtimeRoot(error);
    // A refused runtime folder is said, never replaced by another place.
    if (runtime.isEmpty())
        return {};
    if (QFile::encodeName(runtime).size() + 1 + nameBytes <= MaxSocketPathBytes)
        return runtime;
    // The short folder stands for this runtime folder alone: a start under another one (another
    // home's) reaches another folder, so it never finds this program's sockets, nor this program
    // another's. The single-instance lock stays in the runtime folder.
    const QString tmp = QStringLiteral("/tmp");
    const QString name = QStringLiteral("fennixpro-%1").arg(::geteuid());
    const QString own = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(runtime)), QCryptographicHash::Sha256).toHex().left(16));
    const QString path = tmp + QLatin1Char('/') + name + QLatin1Char('/') + own;
    if (path.size() + 1 + nameBytes > MaxSocketPathBytes) {
        fail(error, QStringLiteral("no folder short enough for a socket name of %1 bytes").arg(nameBytes));
        return {};
    }
    // /tmp is everyone's: it is used only while sticky, so no one else can move our folder away.
    Fd base(::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st = {};
    QString fault;
    if (base.get() < 0 || ::fstat(base.get(), &st) != 0 || !S_ISDIR(st.st_mode))
        fault = QStringLiteral("/tmp: %1").arg(errnoText(errno));
    else if ((st.st_mode & 002) != 0 && (st.st_mode & S_ISVTX) == 0)
        fault = QStringLiteral("/tmp may be written by everyone and has no sticky bit (mode %1)").arg(modeText(st.st_mode));
    else if (st.st_uid != 0 && st.st_uid != ::geteuid())
        fault = ownerFault(tmp, st);
    if (!fault.isEmpty()) {
        fail(error, QStringLiteral("no private runtime folder: %1 is too long for a socket address, and %2").arg(runtime, fault));
        return {};
    }
    Fd user(openPrivateChild(base.get(), name, tmp + QLatin1Char('/') + name, error));
    Fd folder(user.get() < 0 ? -1 : openPrivateChild(user.get(), own, path, error));
    if (folder.get() < 0 && error)
        error->prepend(QStringLiteral("no private runtime folder: "));
    return folder.get() < 0 ? QString() : path;
}

QString PrivateFolder::cacheRoot(QString *error)
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".cache"));
    if (!makeHome(base)) {
        fail(error, QStringLiteral("%1: %2").arg(base, errnoText(errno)));
        return {};
    }
    return ensure(base, QStringLiteral("fennixpro"), error);
}

QString PrivateFolder::cache(const QString &relative, QString *error)
{
    const QString root = cacheRoot(error);
    return root.isEmpty() ? QString() : ensure(root, relative, error);
}

bool PrivateFolder::isBelow(const QString &root, const QString &path)
{
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !QDir::isAbsolutePath(path))
        return false;
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    return p.size() > r.size() + 1 && p.startsWith(r) && (r == QLatin1String("/") || p.at(r.size()) == QLatin1Char('/'));
}

bool PrivateFolder::removeTree(const QString &root, const QString &path, QString *error)
{
    QByteArray name;
    Fd parent(openParent(root, path, &name, error));
    if (parent.get() < 0)
        return errno == ENOENT && isBelow(root, path);
    struct stat st;
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) {
        // A link (or file) where a folder should be goes itself; what it points at stays.
        if (::unlinkat(parent.get(), name.constData(), 0) != 0)
            return fail(error, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
        return true;
    }
    Fd dir(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return fail(error, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    if (!emptyFolder(dir.get(), 0, error))
        return false;
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return fail(error, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    return true;
}

bool PrivateFolder::removeFile(const QString &root, const QString &path, QString *error)
{
    QByteArray name;
    Fd parent(openParent(root, path, &name, error));
    if (parent.get() < 0)
        return errno == ENOENT && isBelow(root, path);
    if (::unlinkat(parent.get(), name.constData(), 0) != 0 && errno != ENOENT)
        return fail(error, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    return true;
}
