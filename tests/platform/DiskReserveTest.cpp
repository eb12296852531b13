#include "platform/DiskReserve.h"

#include "platform/DiskRoom.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The reserve takes room only where the disk has as much again beside it, holds real blocks (a
// sparse or cut-short file at its name is not room held, and is made whole), and gives back
// what it held.
TEST(DiskReserve, TakesRoomOnlyWithRoomToSpareAndGivesItBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    constexpr qint64 Bytes = 1024 * 1024;
    struct Case
    {
        const char *name;
        qint64 leaveFree;  // -1: the disk as it is
        bool sparseAtName; // a file of the right length without its blocks is there first
        bool made;
    };
    const Case cases[] = {
        {"room to spare", -1, false, true},
        {"a sparse file at its name", -1, true, true},
        {"room for it, not as much again", Bytes + Bytes / 2, false, false},
        {"a full disk", 0, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnvironment::home() + QStringLiteral("/reserve-%1").arg(++n);
        SmallDisk disk(folder);
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        DiskReserve reserve(folder + QStringLiteral("/.kept"), Bytes);
        if (c.sparseAtName) {
            QFile sparse(reserve.path());
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(Bytes));
        }
        if (c.leaveFree >= 0) {
            ASSERT_TRUE(disk.fill(c.leaveFree));
        }
        EXPECT_FALSE(reserve.isHeld());
        const qint64 before = DiskRoom::freeBytesAt(folder);
        EXPECT_EQ(reserve.make(), c.made);
        EXPECT_EQ(reserve.isHeld(), c.made);
        if (!c.made) {
            EXPECT_GE(DiskRoom::freeBytesAt(folder), before) << "room taken by a reserve not made";
            continue;
        }
        EXPECT_LE(DiskRoom::freeBytesAt(folder), before - Bytes) << "the reserve holds no blocks";
        const qint64 held = DiskRoom::freeBytesAt(folder);
        EXPECT_TRUE(reserve.release());
        EXPECT_FALSE(reserve.isHeld());
        EXPECT_GE(DiskRoom::freeBytesAt(folder), held + Bytes) << "the room was not given back";
        EXPECT_FALSE(reserve.release()) << "nothing left to give";
    }
}
