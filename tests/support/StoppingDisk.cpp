/*
 * Builds an ext4 image file beside path, formats it and loop-mounts it at path with
 * errors=remount-ro in a mount namespace the calling thread unshares; m_reason keeps the first
 * step that failed. stopWrites syncs the file system, writes to the ext4 error trigger in sysfs
 * for the loop device read from the thread's mount table, then checks with a probe file that
 * creating fails with EROFS. takeWritesAgain unmounts without detaching and mounts the image again
 * through mount(). The destructor detaches the mount and removes the image.
 */
#include "support/StoppingDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a system tool to its end; empty when it succeeded, else what it said.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    // Merged so the text returned on failure holds what the tool wrote to stderr too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return program + QStringLiteral(" did not end: ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return {};
}

// The device mounted at path in this thread's namespace, from its mount table.
QString deviceAt(const QString &path)
{
    // The thread's own table, since the mount exists only in the namespace this thread unshared.
    QFile table(QStringLiteral("/proc/thread-self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QString device;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // "id parent major:minor root mountpoint options ... - type source superoptions"
        const QList<QByteArray> fields = line.split(' ');
        // Optional fields vary in count, so the source is found from the "-" separator: in "36 35
        // 7:0 / /tmp/d rw shared:1 - ext4 /dev/loop0 rw" the dash is field 7 and field 9 is
        // /dev/loop0; a later line for the same path wins.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() > 4 && dash > 0 && dash + 2 < fields.size() && QFile::decodeName(fields[4]) == path)
            device = QFile::decodeName(fields[dash + 2]);
    }
    return device;
}

} // namespace

StoppingDisk::StoppingDisk(const QString &path, int megabytes)
    : m_path(QFileInfo(path).absoluteFilePath()), m_image(m_path + QStringLiteral(".ext4"))
{
    QDir().mkpath(m_path);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_reason = QStringLiteral("no mount namespace of its own: ") + QString::fromLocal8Bit(strerror(errno));
        return;
    }
    QFile image(m_image);
    // Size in bytes: 64 megabytes give 64 << 20 = 67108864.
    if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.resize(qint64(megabytes) << 20)) {
        m_reason = QStringLiteral("no image file: ") + image.errorString();
        return;
    }
    image.close();
    // -F because the target is a plain file, not a block device.
    if (const QString said = run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), m_image}); !said.isEmpty()) {
        m_reason = said;
        return;
    }
    m_mounted = mount();
}

StoppingDisk::~StoppingDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    QFile::remove(m_image);
}

bool StoppingDisk::mount()
{
    // The loop device goes with the last mount of it.
    if (const QString said = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,errors=remount-ro"), m_image, m_path});
        !said.isEmpty()) {
        m_reason = said;
        return false;
    }
    // Only the name, such as "loop0", which names the sysfs folder stopWrites writes to; without
    // it mount() reports false.
    m_device = QFileInfo(deviceAt(m_path)).fileName();
    ::chmod(QFile::encodeName(m_path).constData(), 0755);
    return !m_device.isEmpty();
}

bool StoppingDisk::stopWrites()
{
    if (!m_mounted)
        return false;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Synced before the error so what was written is on the image before the file system turns
    // read-only.
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // The kernel's own way of a disk in error: the file system turns read-only under its writers.
    QFile trigger(QStringLiteral("/sys/fs/ext4/%1/trigger_fs_error").arg(m_device));
    if (!synced || !trigger.open(QIODevice::WriteOnly) || trigger.write("1\n") <= 0)
        return false;
    trigger.close();
    QByteArray probe = QFile::encodeName(m_path) + "/.probe-XXXXXX";
    // A probe that can still be made means writes go through, so it is removed and the call fails;
    // only EROFS counts as stopped.
    const int made = ::mkstemp(probe.data());
    if (made >= 0) {
        ::close(made);
        ::unlink(probe.constData());
        return false;
    }
    return errno == EROFS;
}

bool StoppingDisk::takeWritesAgain()
{
    if (!m_mounted)
        return false;
    // No MNT_DETACH: the unmount fails while a file on the disk is open, leaving m_mounted true so
    // the caller can ask again.
    if (::umount2(QFile::encodeName(m_path).constData(), 0) != 0)
        return false;
    m_mounted = mount();
    return m_mounted;
}
