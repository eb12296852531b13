#include "platform/DiskRoom.h"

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
