/*
 * Builds a fake systemctl for tests: the constructor writes a shell script and a named pipe into a
 * temporary folder and puts that folder first on PATH. Each run of the script logs its arguments
 * to "calls". Unless a "free" file exists, it then blocks reading the pipe "go" until the test
 * opens and closes it, and only after that logs to "answered". hold and free remove and create
 * "free", and free also lets go a call that is already waiting. running checks whether any process
 * still has the folder in its command line.
 */
#include "HeldSystemctl.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HeldSystemctl::HeldSystemctl()
{
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QFile script(m_dir.filePath(QStringLiteral("systemctl")));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // Reading the pipe with cat blocks until some process opens it for writing, then returns at
    // end of file once that writer closes it.
    script.write("#!/bin/sh\necho \"$*\" >> '" + dir + "/calls'\n[ -e '" + dir + "/free' ] || cat '" + dir
                 + "/go' > /dev/null\necho \"$*\" >> '" + dir + "/answered'\nexit 0\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only the pipe decides ok; a failed script open returns earlier with ok still false.
    m_ok = ::mkfifo((dir + "/go").constData(), 0600) == 0;
    m_oldPath = qgetenv("PATH");
    qputenv("PATH", dir + ':' + m_oldPath);
}

HeldSystemctl::~HeldSystemctl()
{
    // Freed before PATH goes back, so no script is left blocked on the pipe.
    free();
    qputenv("PATH", m_oldPath);
}

void HeldSystemctl::clearCalls()
{
    QFile::remove(m_dir.filePath(QStringLiteral("calls")));
    QFile::remove(m_dir.filePath(QStringLiteral("answered")));
}

void HeldSystemctl::hold()
{
    QFile::remove(m_dir.filePath(QStringLiteral("free")));
}

bool HeldSystemctl::free()
{
    // Made first, so scripts that start from now on skip the wait.
    QFile(m_dir.filePath(QStringLiteral("free"))).open(QIODevice::WriteOnly);
    const QByteArray go = QFile::encodeName(m_dir.filePath(QStringLiteral("go")));
    int fd = -1;
    // Every call has ended: none waits to be let go.
    if (calls().size() == answered().size() || !running())
        return true;
    // A non-blocking write open of a pipe fails while nothing reads it, so this retries until the
    // waiting cat has it open; the close then gives cat its end of file.
    if (!TestEnvironment::waitFor([&] { return (fd = ::open(go.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 30000))
        return false;
    ::close(fd);
    return true;
}

bool HeldSystemctl::running() const
{
    const QByteArray dir = QFile::encodeName(m_dir.path());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Names in /proc that are not numbers give 0 and are skipped; the script and its cat both
        // carry the folder path in their arguments.
        if (pid.toLongLong() > 0 && f.open(QIODevice::ReadOnly) && f.readAll().contains(dir))
            return true;
    }
    return false;
}

QStringList HeldSystemctl::lines(const QString &name) const
{
    QFile f(m_dir.filePath(name));
    // A missing file, as after clearCalls, gives an empty list; the empty piece after the last
    // newline is dropped.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}
