// A car volume that goes away or cannot take a file: the copy fails saying why, and nothing is
// left on the volume or written to the folder below its mount point.

#include "DeviceTestSupport.h"

#include "devices/DeviceTypes.h"
#include "devices/VolumeFileStore.h"
#include "devices/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Writes size bytes of 'v' into source.mp3 in dir, truncating any earlier file of that name. It
// returns an empty string when the file cannot be opened.
QString sourceFile(const QTemporaryDir &dir, qint64 size)
{
    const QString path = dir.filePath(QStringLiteral("source.mp3"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(QByteArray(size, 'v'));
    return path;
}

// Lists every file below folder recursively, hidden ones included, so a leftover partial file
// whose name starts with a dot is found too. Folders are descended into but never listed
// themselves, so an empty folder adds nothing.
QStringList filesUnder(const QString &folder)
{
    QStringList names;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries)
        names << (entry.isDir() ? filesUnder(entry.filePath()) : QStringList{entry.filePath()});
    return names;
}

TEST(VolumeStore, AWriteTheVolumeCannotTakeFailsSayingWhyAndLeavesNothing)
{
    // Three whole chunks plus 100 bytes, so the copy cannot finish in three ChunkBytes-sized
    // writes and the hook sees percentages below 100 before the end.
    constexpr qint64 Size = 3 * VolumeFileStore::ChunkBytes + 100;
    const struct
    {
        const char *name;
        int unmountAtPercent; // −1: stays; 0: before the copy
        qint64 bytesFree;     // −1: what the system says
        int nameLength;       // of the file name before ".mp3"
        WriteFailure::Kind kind;
    } cases[] = {
        {"unmounted before the copy", 0, -1, 8, WriteFailure::DeviceGone},
        {"unmounted lazily in the middle", 50, -1, 8, WriteFailure::DeviceGone},
        {"unmounted as the last chunk lands", 100, -1, 8, WriteFailure::DeviceGone},
        {"full", -1, 1000, 8, WriteFailure::DeviceFull},
        {"a name longer than the volume takes", -1, -1, 300, WriteFailure::NameTooLong},
    };
    // Each case gets fresh temporary folders, so a file left by one case cannot show up in the
    // next case's filesUnder check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir volume, sources;
        // The volume's device number as the system would answer it: another one once it is gone.
        std::atomic<bool> mounted{true};
        VolumeFileStore::System system;
        // The store sees 7 while mounted holds and 8 once it is cleared. A changed device number
        // under the same path is how the volume's departure shows to the store here.
        system.deviceOf = [&](const QString &) -> std::optional<quint64> { return mounted ? 7 : 8; };
        // Only the "full" case overrides bytesFree, and it answers 1000 for any path. The other
        // cases keep whatever System provides by default.
        if (c.bytesFree >= 0)
            system.bytesFree = [&](const QString &) { return c.bytesFree; };
        VolumeFileStore store(volume.path(), system);
        // The hook is called with a percent as the copy advances. For the 50 and 100 cases it
        // clears mounted once that percent is reached, so the device number changes during the
        // copy. The percent > 0 test keeps it idle in the other cases.
        store.setChunkHook([&](int percent) {
            if (c.unmountAtPercent > 0 && percent >= c.unmountAtPercent)
                mounted = false;
        });
        // A percent of 0 clears mounted before push is called, so the store must refuse before any
        // byte is copied.
        if (c.unmountAtPercent == 0)
            mounted = false;
        const QString source = sourceFile(sources, Size);
        // A nameLength of 300 gives a 304-character file name with ".mp3", longer than the 255
        // bytes a name may have on common Linux file systems. The NameTooLong case relies on this.
        const QString target = volume.path() + QLatin1Char('/') + QString(c.nameLength, QLatin1Char('n')) + QStringLiteral(".mp3");
        QList<int> progress;
        WriteFailure failure;
        const auto result = store.push(
            source, target, [&](int p) { progress << p; }, [] { return false; }, &failure);
        EXPECT_EQ(result, AsyncTaskResult::Failed);
        EXPECT_EQ(failure.kind, c.kind) << failure.detail.toStdString();
        // The before-the-copy case (0) and the cases that never unmount (-1) must fail with no
        // progress reported. The mid-copy and last-chunk cases do report progress, so progress is
        // not checked for them.
        if (c.unmountAtPercent <= 0) {
            EXPECT_TRUE(progress.isEmpty()) << "refused before any byte was copied";
        }
        // Whatever the failure, the volume folder must be empty afterwards: neither the target nor
        // a hidden partial file may remain.
        EXPECT_EQ(filesUnder(volume.path()), QStringList());
        // The full case must report the whole source, 3 * ChunkBytes + 100 bytes, as needed, and
        // pass on the 1000 bytes free that bytesFree answered.
        if (c.kind == WriteFailure::DeviceFull) {
            EXPECT_EQ(failure.bytesNeeded, Size);
            EXPECT_EQ(failure.bytesFree, 1000);
        }
    }
}

// A copy cut short (the program quits or is killed halfway) must never leave a file under the
// finished name: the name appears only once the copy is whole, never over a file that took it
// meanwhile, and a copy that was stopped leaves nothing at all.
TEST(VolumeStore, TheFinishedNameAppearsOnlyOnceTheCopyIsWhole)
{
    constexpr qint64 Size = 3 * VolumeFileStore::ChunkBytes + 100;
    const struct
    {
        const char *name;
        bool stopHalfway;
        bool takenMeanwhile;
    } cases[] = {{"a whole copy", false, false}, {"a copy stopped halfway", true, false}, {"a name taken meanwhile", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir volume, sources;
        VolumeFileStore::System system;
        // The device number never changes here, so only the stop flag or a file taking the target
        // name can end a copy early.
        system.deviceOf = [](const QString &) -> std::optional<quint64> { return 7; };
        system.bytesFree = [](const QString &) { return qint64(-1); };
        VolumeFileStore store(volume.path(), system);
        const QString target = volume.filePath(QStringLiteral("song.mp3"));
        QStringList seenHalfway;
        bool stop = false;
        // The hook acts once, on its first call at 50 percent or more. It records what the volume
        // holds then, raises the stop flag in the stop case, and in the taken case writes another
        // file at the finished name.
        store.setChunkHook([&](int percent) {
            if (percent < 50 || !seenHalfway.isEmpty())
                return;
            seenHalfway = filesUnder(volume.path());
            stop = c.stopHalfway;
            if (c.takenMeanwhile) {
                QFile other(target);
                other.open(QIODevice::WriteOnly);
                other.write("the user's");
            }
        });
        WriteFailure failure;
        const auto result = store.push(
            sourceFile(sources, Size), target, [](int) {}, [&] { return stop; }, &failure);
        // Exactly one file must exist halfway, and it must not be the target: the copy writes
        // under another name until it is whole.
        ASSERT_EQ(seenHalfway.size(), 1);
        EXPECT_NE(seenHalfway.first(), target) << "the finished name while the copy runs";
        // Stopped: the push fails and nothing at all is left, not even the partial file.
        if (c.stopHalfway) {
            EXPECT_EQ(result, AsyncTaskResult::Failed);
            EXPECT_EQ(filesUnder(volume.path()), QStringList());
        } else if (c.takenMeanwhile) {
            EXPECT_EQ(result, AsyncTaskResult::Failed);
            EXPECT_EQ(filesUnder(volume.path()), QStringList{target});
            QFile other(target);
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), QByteArray("the user's"));
        } else {
            EXPECT_EQ(result, AsyncTaskResult::Done);
            EXPECT_EQ(filesUnder(volume.path()), QStringList{target});
            EXPECT_EQ(QFileInfo(target).size(), Size);
        }
    }
}

// A copy killed outright (SIGKILL, a crash) leaves its hidden file: the next copy into that
// folder removes ours whose process is gone, and nothing else: not a living process's copy
// (this one's included), not a name of ours in another form, not a link.
TEST(VolumeStore, TheNextCopyRemovesWhatAKilledCopyLeft)
{
    // The id of a process that has ended and been collected. kill with signal 0 only probes for
    // the process, and its failure confirms no process has that id now.
    const qint64 dead = endedProcessId();
    ASSERT_GT(dead, 0);
    ASSERT_NE(::kill(pid_t(dead), 0), 0) << "collected, so gone";
    QTemporaryDir volume, sources;
    // The only entry the next copy may remove: a leading dot, "fennix-", the dead process's id, a
    // number, and ".unfinished".
    const QString killed = QStringLiteral(".fennix-%1-3.unfinished").arg(dead);
    // Each kept name breaks that pattern in exactly one way: the living parent's id, this test's
    // own id, a non-numeric counter, an extra ".mp3", or no leading dot.
    const QStringList kept = {QStringLiteral(".fennix-%1-0.unfinished").arg(::getppid()),
                              QStringLiteral(".fennix-%1-9.unfinished").arg(::getpid()),
                              QStringLiteral(".fennix-%1-x.unfinished").arg(dead),
                              QStringLiteral(".fennix-%1-3.unfinished.mp3").arg(dead),
                              QStringLiteral("fennix-%1-3.unfinished").arg(dead)};
    for (const QString &name : kept + QStringList{killed}) {
        QFile f(volume.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    // A symbolic link that otherwise fits the removable pattern must survive too, so a matching
    // name alone is not enough for removal.
    const QString link = QStringLiteral(".fennix-%1-4.unfinished").arg(dead);
    const QString source = sourceFile(sources, 100);
    ASSERT_TRUE(QFile::link(source, volume.filePath(link)));
    VolumeFileStore::System system;
    system.deviceOf = [](const QString &) -> std::optional<quint64> { return 7; };
    system.bytesFree = [](const QString &) { return qint64(-1); };
    VolumeFileStore store(volume.path(), system);
    const QString target = volume.filePath(QStringLiteral("song.mp3"));
    WriteFailure failure;
    ASSERT_EQ(store.push(
                  source, target, [](int) {}, [] { return false; }, &failure),
              AsyncTaskResult::Done)
        << failure.detail.toStdString();
    // Expected afterwards: every kept file, the link, and song.mp3, but not the killed copy's
    // file. Both lists are sorted so listing order does not matter.
    QStringList expected;
    for (const QString &name : kept + QStringList{link, QStringLiteral("song.mp3")})
        expected << volume.filePath(name);
    QStringList found = filesUnder(volume.path());
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
}

// While deviceOf answers 7, makePath and readStorages succeed. Once it answers 8, both refuse, and
// the Video folder is not made in the directory left behind.
TEST(VolumeStore, FoldersAreNotMadeBelowAMountPointWhoseVolumeWent)
{
    QTemporaryDir volume;
    std::atomic<bool> mounted{true};
    VolumeFileStore::System system;
    system.deviceOf = [&](const QString &) -> std::optional<quint64> { return mounted ? 7 : 8; };
    VolumeFileStore store(volume.path(), system);
    QString error;
    EXPECT_TRUE(store.makePath(volume.path() + "/Music", &error));
    EXPECT_TRUE(store.readStorages().has_value());
    mounted = false;
    EXPECT_FALSE(store.makePath(volume.path() + "/Video", &error));
    EXPECT_FALSE(QFileInfo::exists(volume.path() + "/Video"));
    EXPECT_FALSE(store.readStorages().has_value());
}

// The same on a real volume (a 4 MiB tmpfs), where the system allows this process to mount.
class MountedVolume : public ::testing::Test
{
protected:
    // Mounts a 4 MiB tmpfs at folder/car that only this user may enter. Where mounting is not
    // permitted the test is skipped, and mounted stays false so TearDown does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        mountPoint = folder.filePath(QStringLiteral("car"));
        QDir().mkpath(mountPoint);
        if (::mount("fennix-test-car", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=4m,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
    }
    // A lazy detach, which does not fail on a mount that is still busy.
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }

    QTemporaryDir folder;
    QString mountPoint;
    // Set only after a successful mount, and cleared by a test that unmounts on its own, so
    // TearDown does not detach a second time.
    bool mounted = false;
};

TEST_F(MountedVolume, ALazyUnmountInTheMiddleOfACopyFailsItAndWritesNothingBelow)
{
    QTemporaryDir sources;
    // Built without a System, so this store looks at the real mount.
    VolumeFileStore store(mountPoint);
    bool detached = false;
    // At 30 percent or more the hook detaches the tmpfs once. detached records whether umount2
    // succeeded, so later calls do not try again.
    store.setChunkHook([&](int percent) {
        if (percent >= 30 && !detached)
            detached = ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH) == 0;
    });
    WriteFailure failure;
    const auto result = store.push(
        sourceFile(sources, 3 * VolumeFileStore::ChunkBytes), mountPoint + "/a.mp3", [](int) {},
        [] { return false; }, &failure);
    // If the detach never succeeded the result would say nothing about a vanished volume, so the
    // test stops here.
    ASSERT_TRUE(detached);
    mounted = false;
    EXPECT_EQ(result, AsyncTaskResult::Failed);
    EXPECT_EQ(failure.kind, WriteFailure::DeviceGone) << failure.detail.toStdString();
    // What the mount point shows now is the folder below: the copy never reached it.
    EXPECT_EQ(filesUnder(mountPoint), QStringList());
    // The store itself must now answer that its volume is gone.
    EXPECT_FALSE(store.isStillMounted());
}

TEST_F(MountedVolume, AFileLargerThanTheFreeSpaceSaysHowMuchItNeeds)
{
    QTemporaryDir sources;
    VolumeFileStore store(mountPoint);
    WriteFailure failure;
    // 5 MiB cannot fit on the 4 MiB tmpfs. The failure must give 5242880 as bytesNeeded and a free
    // count above zero but below that.
    const qint64 size = 5 * 1024 * 1024;
    const auto result = store.push(
        sourceFile(sources, size), mountPoint + "/big.mp3", [](int) {}, [] { return false; }, &failure);
    EXPECT_EQ(result, AsyncTaskResult::Failed);
    EXPECT_EQ(failure.kind, WriteFailure::DeviceFull) << failure.detail.toStdString();
    EXPECT_EQ(failure.bytesNeeded, size);
    EXPECT_GT(failure.bytesFree, 0);
    EXPECT_LT(failure.bytesFree, size);
    EXPECT_EQ(filesUnder(mountPoint), QStringList());
}

} // namespace
