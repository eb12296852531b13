#include "devices/Dexmoor.h"
#include "devices/VolumeBackend.h"

#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>

// A car disk is seen when it is mounted, not at a timer's next look: the back-end of the
// system's volumes reads them again when the mount table changes, and runs no timer meanwhile.
TEST(VolumeBackend, ALookFollowsEveryChangeOfTheMountTable)
{
    std::atomic<int> looks{0};
    auto backend = std::make_shared<VolumeBackend>([&] {
        ++looks;
        return QList<VolumeBackend::Volume>();
    });
    Dexmoor manager;
    manager.addBackend(backend);
    manager.startDexmoorListen();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return looks >= 1; }));
    ASSERT_TRUE(backend->watchesMountTable()) << "the mount table cannot be watched: a timer looks instead";
    const int before = looks;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    if (::mount("fennix-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        manager.stopListen();
        GTEST_SKIP() << "no tmpfs could be mounted here (" << std::strerror(errno) << ")";
    }
    const bool sawMount = TestEnvironment::waitFor([&] { return looks > before; });
    const int mounted = looks;
    ::umount2(path.constData(), MNT_DETACH);
    EXPECT_TRUE(sawMount) << "a mount went unseen";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return looks > mounted; })) << "an unmount went unseen";
    manager.stopListen();
}
