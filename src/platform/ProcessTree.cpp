#include "platform/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The fields of /proc/<pid>/stat after the command name, the state first; empty when pid is
// gone. The command name in parentheses may hold spaces and parentheses itself: the fields
// follow the last ')'.
QList<QByteArray> statFields(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    return text.mid(close + 2).split(' ');
}

// The parent of pid, or -1.
qint64 parentOf(const QString &pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

// "VmSwap:     123 kB" and the like, in bytes; 0 when absent.
qint64 statusBytes(const QByteArray &status, const QByteArray &key)
{
    const qsizetype at = status.indexOf('\n' + key + ':');
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at + 1);
    const QByteArray line = status.mid(at + key.size() + 2, end < 0 ? -1 : end - at - key.size() - 2).trimmed();
    return line.split(' ').value(0).toLongLong() * 1024;
}

} // namespace

namespace ProcessTree {

QList<qint64> members(qint64 root)
{
    if (root <= 0 || !QFile::exists(QStringLiteral("/proc/%1").arg(root)))
        return {};
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid != root)
            children[parentOf(entry)].append(pid);
    }
    QList<qint64> out{root};
    for (qsizetype i = 0; i < out.size(); ++i)
        out += children.value(out[i]);
    return out;
}

qint64 startedAtMs(qint64 pid)
{
    // Field 22 of the stat line, the 20th after the command name: clock ticks since boot.
    const QList<QByteArray> fields = pid > 0 ? statFields(QString::number(pid)) : QList<QByteArray>();
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    bool ok = false;
    const qint64 started = fields.value(19).toLongLong(&ok);
    return ok && ticks > 0 ? started * 1000 / ticks : -1;
}

bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}

qint64 privateBytes(qint64 root)
{
    qint64 total = 0;
    for (const qint64 pid : members(root)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = '\n' + status.readAll();
        total += statusBytes(text, "RssAnon") + statusBytes(text, "VmSwap");
    }
    return total;
}

void killAll(qint64 root)
{
    // Descendants first: once root is gone they belong to someone else's tree.
    const QList<qint64> tree = members(root);
    for (qsizetype i = tree.size() - 1; i >= 0; --i)
        ::kill(pid_t(tree[i]), SIGKILL);
}

#if defined(__SANITIZE_ADDRESS__)
#define FENNIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENNIX_ADDRESS_SANITIZER 1
#endif
#endif

std::function<void()> dataLimit(qint64 bytes)
{
#if defined(FENNIX_ADDRESS_SANITIZER)
    // Sanitizer builds only: AddressSanitizer maps terabytes of shadow as it starts, which any
    // data cap refuses, so there the memory watch of the tree alone bounds it.
    Q_UNUSED(bytes);
    return [] {};
#else
    return [bytes]() {
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_DATA, &limit);
    };
#endif
}

} // namespace ProcessTree
