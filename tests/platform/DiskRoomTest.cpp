#include "platform/DiskRoom.h"
#include "platform/FileLock.h"
#include "support/AwayDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// A folder not made yet is measured on the disk it would be made on; nothing to measure is -1.
TEST(DiskRoom, AFolderNotMadeYetIsMeasuredWhereItWouldBe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 here = DiskRoom::freeBytesAt(dir.path());
    ASSERT_GT(here, 0);
    // Other work on the machine writes meanwhile: the same disk, give or take 64 MiB.
    EXPECT_NEAR(double(DiskRoom::freeBytesAt(dir.filePath(QStringLiteral("not/made/yet"))) - here), 0.0, 64.0 * 1024 * 1024);
    EXPECT_EQ(DiskRoom::freeBytesAt(QString()), -1);
}

// A folder that can be made is no refusal; one that was made and is gone, or that sits at or
// below a link whose target is gone, is refused as gone (never made again elsewhere).
TEST(DiskRoom, AFolderGoneOrBehindALinkWhoseTargetWentIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath(QStringLiteral("there"));
    ASSERT_TRUE(QDir().mkpath(there));
    ASSERT_TRUE(QFile::link(there, dir.filePath(QStringLiteral("to-there"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("to-gone"))));
    const struct
    {
        const char *folder;
        bool made;
        bool refused;
    } cases[] = {{"there", false, false},
                 {"there", true, false},
                 {"not/made/yet", false, false},
                 {"not-any-more", true, true},
                 {"to-there", true, false},
                 {"to-there/below", false, false},
                 {"to-gone", false, true},
                 {"to-gone/below", false, true}};
    for (const auto &c : cases) {
        const QString folder = dir.filePath(QString::fromLatin1(c.folder));
        const QString why = DiskRoom::whyNotWritable(folder, c.made);
        EXPECT_EQ(!why.isEmpty(), c.refused) << c.folder << (c.made ? " (made)" : "") << ": " << qPrintable(why);
        if (c.refused) {
            EXPECT_TRUE(why.contains(folder)) << qPrintable(why);
        }
    }
}

// A disk unmounted under a folder (`umount -l`) leaves an empty folder in its place that takes
// files: the folder is refused while no disk is mounted where it was, with the folder and why,
// and a lock on a file there tells its folder no longer holds it. Any disk mounted there again
// (the same one, or another file system) takes files again.
TEST(DiskRoom, AFolderWhoseDiskWentAwayIsRefusedUntilADiskIsBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a disk of the test's own needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mountPoint = dir.filePath(QStringLiteral("disk"));
    for (const AwayDisk::Kind kind : {AwayDisk::Kind::Tmpfs, AwayDisk::Kind::Bind}) {
        SCOPED_TRACE(int(kind));
        AwayDisk disk(mountPoint, kind);
        ASSERT_TRUE(disk.mounted()) << qPrintable(disk.reason());
        const QString folder = mountPoint + QStringLiteral("/Videos");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(DiskRoom::mountPointOf(folder), QFileInfo(mountPoint).canonicalFilePath());
        EXPECT_EQ(DiskRoom::mountPointOf(QStringLiteral("/")), QStringLiteral("/"));
        const QString mountedAt = DiskRoom::mountPointOf(folder);
        EXPECT_EQ(DiskRoom::whyNotWritable(folder, true, mountedAt), QString());
        FileLock lock;
        ASSERT_EQ(lock.tryLock(folder + QStringLiteral("/clip.mp4"), FileLock::Open::Create), FileLock::Result::Locked);
        EXPECT_TRUE(lock.isWhereItWas());

        ASSERT_TRUE(disk.leave());
        ASSERT_TRUE(QDir().mkpath(folder)); // the empty folder left takes files
        const QString why = DiskRoom::whyNotWritable(folder, true, mountedAt);
        EXPECT_TRUE(why.contains(folder) && why.contains(QLatin1String("not mounted"))) << qPrintable(why);
        EXPECT_FALSE(lock.isWhereItWas());
        lock.unlock();
        ASSERT_TRUE(QDir(mountPoint).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(mountPoint));

        ASSERT_TRUE(disk.comeBackAs(AwayDisk::Kind::Tmpfs)) << qPrintable(disk.reason());
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(DiskRoom::whyNotWritable(folder, true, mountedAt), QString());
    }
}
