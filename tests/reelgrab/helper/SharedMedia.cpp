#include "SharedMedia.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace SharedMedia {

namespace {

// Marks a set whose making ended well; a set without it is made again.
constexpr const char *MadeMark = ".made";

// Waits for and holds an exclusive lock on a file for as long as it lives. The kernel drops it
// with the descriptor, so a process killed while it makes a set leaves no lock behind.
class HeldLock
{
public:
    explicit HeldLock(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~HeldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

private:
    int m_fd = -1;
};

// The sets of this build of the program, beside those of no other build: a rebuilt program may
// make its media otherwise. Sets of earlier builds are removed once a process.
QString buildFolder()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString programFolder = QStringLiteral(BUILD_FOLDER "/test-media/") + program.fileName();
    const QString build = QStringLiteral("%1-%2").arg(program.size()).arg(program.lastModified().toMSecsSinceEpoch());
    static bool swept = false;
    if (!swept) {
        swept = true;
        QDir().mkpath(programFolder);
        const HeldLock lock(programFolder + QStringLiteral("/.sweep.lock"));
        for (const QString &other : QDir(programFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (other != build)
                QDir(programFolder + u'/' + other).removeRecursively();
    }
    QDir().mkpath(programFolder + u'/' + build);
    return programFolder + u'/' + build;
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        if (relative == QLatin1String(MadeMark))
            continue;
        const QString target = to + u'/' + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

bool copy(const QString &name, const QString &into, const std::function<bool(const QString &folder)> &make)
{
    const QString set = buildFolder() + u'/' + name;
    {
        const HeldLock lock(set + QStringLiteral(".lock"));
        if (!QFileInfo::exists(set + u'/' + QLatin1String(MadeMark))) {
            QDir(set).removeRecursively();
            if (!QDir().mkpath(set) || !make(set)) {
                QDir(set).removeRecursively();
                return false;
            }
            QFile mark(set + u'/' + QLatin1String(MadeMark));
            if (!mark.open(QIODevice::WriteOnly))
                return false;
        }
    }
    // A made set is never changed again: it is copied without the lock.
    return copyFolder(set, into);
}

} // namespace SharedMedia
