/*
 * Mounts a disk of the test's own at a folder inside a mount namespace private to the calling
 * thread, then lazily unmounts it and mounts it again. The constructor makes the folder, enters
 * the namespace and marks every mount in it private, and only then has mount() make the first
 * mount. After that, leave() and comeBack()/comeBackAs() take turns on m_mounted, and each refuses
 * when the disk is already in the state asked for. mount() keeps the image file and the bound
 * folder in m_image and m_source so that comeBack can use them again, and the destructor detaches
 * any mount left and deletes both.
 */
#include "support/AwayDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

// Runs a system tool to its end; empty when it succeeded, else what it said.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    // Merged channels put the tool's error output into the text returned on failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // The wait is bounded at 60000 ms, so a hung tool turns into a reason rather than a hung test.
    if (!p.waitForFinished(60000))
        return program + QStringLiteral(" did not end: ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return {};
}

} // namespace

AwayDisk::AwayDisk(const QString &path, Kind kind)
    : m_path(QFileInfo(path).absoluteFilePath()), m_kind(kind)
{
    QDir().mkpath(m_path);
    // Marking "/" private, recursively, keeps the mounts made here from spreading back to the
    // namespace the process came from.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_reason = QStringLiteral("no mount namespace of its own: ") + errnoText();
        return;
    }
    m_mounted = mount(kind, true);
}

AwayDisk::~AwayDisk()
{
    // A detaching unmount succeeds even while files are still open on the disk.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    if (!m_image.isEmpty())
        QFile::remove(m_image);
    if (!m_source.isEmpty())
        QDir(m_source).removeRecursively();
}

bool AwayDisk::mount(Kind kind, bool fresh)
{
    const QByteArray where = QFile::encodeName(m_path);
    switch (kind) {
    case Kind::Tmpfs:
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
            m_reason = QStringLiteral("tmpfs not mounted: ") + errnoText();
            return false;
        }
        return true;
    case Kind::Loop: {
        const QString image = m_path + QStringLiteral(".ext4");
        // A comeBack (fresh false) mounts the image already made, so its files are still there; a
        // comeBackAs or the first mount truncates and formats the image anew.
        if (fresh || m_image.isEmpty()) {
            QFile file(image);
            // 64 << 20 is 67108864 bytes, a 64 MiB image.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(64) << 20)) {
                m_reason = QStringLiteral("no image file: ") + file.errorString();
                return false;
            }
            file.close();
            if (const QString said = run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}); !said.isEmpty()) {
                m_reason = said;
                return false;
            }
            m_image = image;
        }
        // mount(8) takes the loop device the image still has (its disk still open to a writer
        // after a lazy unmount) rather than a second one, so the disk is never mounted twice;
        // the device goes with the last use of it.
        if (const QString said = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_path});
            !said.isEmpty()) {
            m_reason = said;
            return false;
        }
        ::chmod(where.constData(), 0755);
        return true;
    }
    case Kind::Bind:
        if (fresh || m_source.isEmpty()) {
            // The bound folder sits beside the mount point with ".bound" appended, e.g. /tmp/d is
            // bound from /tmp/d.bound.
            m_source = m_path + QStringLiteral(".bound");
            QDir().mkpath(m_source);
        }
        if (::mount(QFile::encodeName(m_source).constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_reason = QStringLiteral("bind mount not made: ") + errnoText();
            return false;
        }
        return true;
    }
    return false;
}

bool AwayDisk::leave()
{
    // When the unmount fails, m_mounted stays true and the caller gets false.
    if (!m_mounted || ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH) != 0)
        return false;
    m_mounted = false;
    return true;
}

bool AwayDisk::comeBack()
{
    if (m_mounted)
        return false;
    m_mounted = mount(m_kind, false);
    return m_mounted;
}

bool AwayDisk::comeBackAs(Kind kind)
{
    if (m_mounted)
        return false;
    // m_kind changes only on success, so a later comeBack mounts the kind that was last mounted.
    m_mounted = mount(kind, true);
    if (m_mounted)
        m_kind = kind;
    return m_mounted;
}
