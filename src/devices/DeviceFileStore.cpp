/*
 * Name and path rules shared by the device stores. Hidden copy names carry this process's id and a
 * counter, so a later push can tell a dead process's left-over from a living one's. Path checks
 * refuse control characters, empty, "." or ".." components and names over MaxNameBytes.
 */
#include "devices/DeviceFileStore.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <limits>

#include <signal.h>
#include <unistd.h>

namespace {
bool hasControl(const QString &text)
{
    for (QChar c : text) {
        // Covers every character below 0x20 and DEL, newline included, which would split a name
        // across lines of `ls` output.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}
// Names of the copies of this process under way.
QAtomicInteger<quint64> s_unfinishedCount;
} // namespace

QString DeviceFileStore::unfinishedName()
{
    // The counter is atomic, so pushes on parallel threads get distinct names.
    return QStringLiteral(".fennix-%1-%2.unfinished").arg(::getpid()).arg(s_unfinishedCount.fetchAndAddRelaxed(1));
}

qint64 DeviceFileStore::unfinishedOwner(const QString &name)
{
    // Capped at 18 digits so toLongLong cannot overflow; any other name gives 0.
    static const QRegularExpression form(QStringLiteral("^\\.fennix-([0-9]{1,18})-[0-9]+\\.unfinished$"));
    const auto match = form.match(name);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

bool DeviceFileStore::isDeadLeftOver(const QString &name)
{
    const qint64 owner = unfinishedOwner(name);
    // Not one of these names, a pid out of pid_t's range, or this process's own pid: never dead.
    if (owner <= 0 || owner > std::numeric_limits<pid_t>::max() || owner == ::getpid())
        return false;
    // Signal 0 only tests for the process. ESRCH means it is gone; EPERM means it exists under
    // another user and is kept.
    return ::kill(pid_t(owner), 0) != 0 && errno == ESRCH;
}

bool DeviceFileStore::isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !hasControl(name) && !isNameTooLong(name);
}

bool DeviceFileStore::isNameTooLong(const QString &name)
{
    // Counted in UTF-8 bytes, not characters.
    return name.toUtf8().size() > MaxNameBytes;
}

bool DeviceFileStore::isSafePath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || hasControl(path))
        return false;
    if (path == QLatin1String("/"))
        return true;
    // "/a/b/" splits into "a", "b", "" and passes; "/a//b" has an empty middle component and
    // fails.
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A trailing "/" is allowed; empty components elsewhere are not.
        if (parts[i].isEmpty() && i == parts.size() - 1)
            continue;
        if (!isSafeFileName(parts[i]))
            return false;
    }
    return true;
}

QString DeviceFileStore::joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString DeviceFileStore::parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // No slash, or only the leading one, gives "/": "/file" → "/", "/a/b" → "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}
