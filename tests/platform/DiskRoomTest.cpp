#include "platform/DiskRoom.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
