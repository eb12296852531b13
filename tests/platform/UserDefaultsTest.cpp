/*
 * Tests for the settings store, which keeps keys in an ini-style file at a given path, layers
 * registered defaults under user values, coerces stored values for typed reads and reports save
 * failures through the process-wide StoreProblems list. Each test opens a store on a file under
 * the test home, changes or reads it, then often rereads the same path through a second store or
 * as raw bytes to see what really reached the disk. Cases cover damaged files, links planted at
 * the name before or during a run, file permissions, use from many threads, and disks that refuse
 * writes, where the store's own retry must finish the save.
 */
#include "platform/UserDefaults.h"

#include "platform/StoreProblems.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
// Builds a path directly under the test home, so iniPath("reg.ini") gives the home followed by
// "/reg.ini".
QString iniPath(const char *name) { return TestEnvironment::home() + QStringLiteral("/") + QLatin1String(name); }
}

TEST(UserDefaults, RegisteredValuesAnswerButAreNeverWritten)
{
    const QString path = iniPath("reg.ini");
    {
        UserDefaults d(path);
        // Registered values only answer reads; the reread at the end shows that none of them reach
        // the file.
        d.registerDefaults({{QStringLiteral("download-max-tasks"), 3}, {QStringLiteral("AlertWhenDeleteDownloading"), true}});
        EXPECT_EQ(d.integerForKey(QStringLiteral("download-max-tasks")), 3);
        // A registered value counts as a default, not as a user value.
        EXPECT_FALSE(d.hasUserValue(QStringLiteral("download-max-tasks")));
        d.setInteger(QStringLiteral("download-max-tasks"), 5);
        EXPECT_EQ(d.integerForKey(QStringLiteral("download-max-tasks")), 5);
        // Removing the user value falls back to the registered 3, not to zero.
        d.removeObjectForKey(QStringLiteral("download-max-tasks"));
        EXPECT_EQ(d.integerForKey(QStringLiteral("download-max-tasks")), 3);
        // The save writes only user values, and the only one was removed, so neither key is
        // stored.
        d.synchronize();
    }
    // A fresh store without registrations sees neither key, so the bool reads false even though
    // true had been registered.
    UserDefaults reread(path);
    EXPECT_FALSE(reread.hasUserValue(QStringLiteral("AlertWhenDeleteDownloading")));
    EXPECT_FALSE(reread.boolForKey(QStringLiteral("AlertWhenDeleteDownloading")));
}

TEST(UserDefaults, ADamagedFileIsKeptAsideBeforeDefaultsAreWritten)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/damaged/FennixPro.conf");
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Sound lines, then raw bytes and a key line; the explicit length of 4 keeps the NUL byte
    // inside the array instead of ending the literal there.
    const QByteArray damaged = QByteArray("[General]\ndownload-directory=/home/me/Films\nthis line is torn\n") + QByteArray("\0\x01\xff[", 4)
                               + QByteArray("download-max-tasks=3\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    {
        // Opening the damaged file and saving over it must first keep its exact bytes aside under
        // the name plus ".damaged".
        UserDefaults d(path);
        d.setInteger(QStringLiteral("download-max-tasks"), 5);
        d.synchronize();
    }
    QFile aside(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    // A sound file is left alone.
    {
        // After the save the file is sound, so this store reads the new 5 and must make no second
        // copy aside, checked below as the absence of ".damaged-2".
        UserDefaults again(path);
        EXPECT_EQ(again.integerForKey(QStringLiteral("download-max-tasks")), 5);
    }
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged-2")));
}

// A link planted at the settings' name never carries a write to its target: it is replaced by
// a file of our own, which starts from what a readable target held.
TEST(UserDefaults, ALinkAtTheNameIsReplacedAndItsTargetNeverWritten)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/linked");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/someone-elses.conf");
    const QByteArray theirs("[General]\ndownload-max-tasks=7\n");
    struct Case
    {
        const char *name;
        QString to;         // where the link points
        int maxTasksBefore; // what our file holds once the link is gone (0: nothing)
        QString told;       // what the user is told; empty: nothing
    };
    // Only a link to a readable regular file is adopted silently, with its 7 read in; a dangling
    // link or a link to a device starts empty and yields exactly one message naming what the link
    // points to.
    const Case cases[] = {
        {"link to a settings file", target, 7, {}},
        {"dangling link", folder + QStringLiteral("/nowhere.conf"), 0, QStringLiteral("is a link to nothing, not to a file it can read")},
        {"link to /dev/zero", QStringLiteral("/dev/zero"), 0, QStringLiteral("is a link to a character device, not to a file it can read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(theirs);
        }
        const QString path = folder + QStringLiteral("/FennixPro.conf");
        // Whatever the previous case left at the name is removed so that link() can succeed.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(c.to, path));
        // Empties messages left by earlier work so the count below sees only those from this
        // construction.
        StoreProblems::take();
        {
            UserDefaults d(path);
            const QStringList told = StoreProblems::take();
            EXPECT_EQ(told.size(), c.told.isEmpty() ? 0 : 1) << qPrintable(told.join(u'\n'));
            // Guards first() against an empty list when a message was expected but none came; the
            // size check above already reports that failure.
            if (!c.told.isEmpty() && !told.isEmpty()) {
                EXPECT_TRUE(told.first().contains(c.told)) << qPrintable(told.first());
            }
            EXPECT_EQ(d.integerForKey(QStringLiteral("download-max-tasks")), c.maxTasksBefore);
            d.setObject(QStringLiteral("download-directory"), QStringLiteral("/home/me/Films"));
            EXPECT_TRUE(d.synchronize());
        }
        const QFileInfo after(path);
        // The link is gone and a regular file of the store's own stands at the name.
        EXPECT_TRUE(after.isFile() && !after.isSymLink());
        UserDefaults reread(path);
        EXPECT_EQ(reread.stringForKey(QStringLiteral("download-directory")), QStringLiteral("/home/me/Films"));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The target keeps its bytes, and the dangling link's destination is never created.
        EXPECT_EQ(f.readAll(), theirs);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/nowhere.conf")));
    }
}

// A link planted at the settings file while the program runs is never written through: not by
// the settings library's own deferred save, nor by the save when the store goes.
TEST(UserDefaults, ALinkPlantedWhileRunningIsNeverWrittenThrough)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/planted");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/someone-elses.conf");
    const QByteArray theirs("[General]\nkept=theirs\n");
    const struct
    {
        const char *name;
        bool deferred; // the library's own save, else the one when the store goes
    } cases[] = {{"deferred save", true}, {"save at the end", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestEnvironment::writeFile(target, theirs));
        const QString path = folder + QStringLiteral("/FennixPro.conf");
        QFile::remove(path);
        {
            auto d = std::make_unique<UserDefaults>(path);
            d->setObject(QStringLiteral("first"), 1);
            // The first save makes a real file, which is then swapped for a link to another file,
            // as if planted while the program runs.
            ASSERT_TRUE(d->synchronize());
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::link(target, path));
            // This change is still pending when the link appears; in the deferred case the
            // settings library's own save runs once posted events are drained and must replace the
            // link rather than write through it.
            d->setObject(QStringLiteral("download-directory"), QStringLiteral("/home/me/Films"));
            if (c.deferred) {
                ASSERT_TRUE(TestEnvironment::drainPostedEvents());
                EXPECT_FALSE(QFileInfo(path).isSymLink());
            }
        }
        // In both cases the target is unchanged, the name is no longer a link, and the pending
        // change reached the store's own file.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), theirs);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(UserDefaults(path).stringForKey(QStringLiteral("download-directory")), QStringLiteral("/home/me/Films"));
    }
}

TEST(UserDefaults, CoercionsTable)
{
    // Each row stores one value under the same key and reads it as integer and as bool: strings
    // are trimmed and parsed, so "2.7" gives 2 and "YES", "yes" and "true" give 1 and true, while
    // "NO" and "abc" give 0 and false; the double 2.9 gives 2, and a null or a list gives 0 and
    // false.
    struct Case { QVariant stored; qint64 asInteger; bool asBool; };
    const Case cases[] = {
        {QStringLiteral("1"), 1, true},
        {QStringLiteral(" 12 "), 12, true},
        {QStringLiteral("0"), 0, false},
        {QStringLiteral("YES"), 1, true},
        {QStringLiteral("yes"), 1, true},
        {QStringLiteral("NO"), 0, false},
        {QStringLiteral("true"), 1, true},
        {QStringLiteral("2.7"), 2, true},
        {QStringLiteral("abc"), 0, false},
        {true, 1, true},
        {false, 0, false},
        {2.9, 2, true},
        {qint64(-4), -4, true},
        {QVariant(), 0, false},
        {QVariantList{1}, 0, false},
    };
    // One store serves every row, and each setObject overwrites the previous row's value.
    UserDefaults d(iniPath("coerce.ini"));
    for (const Case &c : cases) {
        d.setObject(QStringLiteral("k"), c.stored);
        EXPECT_EQ(d.integerForKey(QStringLiteral("k")), c.asInteger) << c.stored.toString().toStdString();
        EXPECT_EQ(d.boolForKey(QStringLiteral("k")), c.asBool) << c.stored.toString().toStdString();
    }
}

TEST(UserDefaults, TypedReadsOfOtherTypesAreEmpty)
{
    // Typed reads answer empty when the stored type does not match instead of converting: a string
    // is no array, a list no dictionary, a map no string.
    UserDefaults d(iniPath("types.ini"));
    d.setObject(QStringLiteral("list"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    d.setObject(QStringLiteral("map"), QVariantMap{{QStringLiteral("x"), 1}});
    d.setString(QStringLiteral("text"), QStringLiteral("hello"));
    EXPECT_EQ(d.stringArrayForKey(QStringLiteral("list")), (QStringList{"a", "b"}));
    EXPECT_EQ(d.dictionaryForKey(QStringLiteral("map")).value("x").toInt(), 1);
    EXPECT_TRUE(d.arrayForKey(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(d.dictionaryForKey(QStringLiteral("list")).isEmpty());
    EXPECT_TRUE(d.stringForKey(QStringLiteral("map")).isEmpty());
}

TEST(UserDefaults, ChangesAreSignalled)
{
    UserDefaults d(iniPath("signal.ini"));
    // The spy records every emission of changed together with its arguments.
    QSignalSpy spy(&d, &UserDefaults::changed);
    d.setBool(QStringLiteral("download-speedup"), true);
    d.removeObjectForKey(QStringLiteral("download-speedup"));
    // Setting and removing emit once each, and the first argument carries the key.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("download-speedup"));
}

TEST(UserDefaults, ConcurrentWritersAndReaders)
{
    // Eight threads each write their own key 200 times while reading a shared registered default
    // and registering defaults of their own; each thread's last write, i = 199, must stand at the
    // end.
    UserDefaults d(iniPath("threads.ini"));
    d.registerDefaults({{QStringLiteral("shared"), 0}});
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 200; ++i) {
                d.setInteger(QStringLiteral("key%1").arg(t), i);
                d.integerForKey(QStringLiteral("shared"));
                d.registerDefaults({{QStringLiteral("r%1").arg(t), i}});
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(d.integerForKey(QStringLiteral("key%1").arg(t)), 199);
}

// Settings hold the user's addresses: the file is the owner's alone from its first byte, and a
// file an older version left readable by others is tightened when it is opened, before a write.
TEST(UserDefaults, TheFileIsTheOwnersAloneFromItsFirstByte)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/private-settings");
    QDir().mkpath(folder);
    // Keeps only the group and other bits of a file's permissions, so 0 means owner-only and -1
    // means there is no file.
    const auto modeOf = [](const QString &path) {
        return QFileInfo::exists(path) ? int(QFileInfo(path).permissions()
                                             & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                | QFile::WriteOther | QFile::ExeOther))
                                       : -1;
    };
    const QString fresh = folder + QStringLiteral("/fresh.conf");
    {
        UserDefaults d(fresh);
        d.setObject(QStringLiteral("download-directory"), QStringLiteral("/home/me/Films"));
        EXPECT_TRUE(d.synchronize());
        // Checked both right after the save and after the store is gone, so neither saving nor
        // closing may loosen the mode.
        EXPECT_EQ(modeOf(fresh), 0);
    }
    EXPECT_EQ(modeOf(fresh), 0);
    const QString older = folder + QStringLiteral("/older.conf");
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\ndownload-max-tasks=4\n");
    }
    // Gives the older file owner read-write with group and other read, as one left readable by
    // others.
    ASSERT_TRUE(QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    UserDefaults d(older);
    // Opening alone tightens the mode, before any read or write through this store.
    EXPECT_EQ(modeOf(older), 0);
    EXPECT_EQ(d.integerForKey(QStringLiteral("download-max-tasks")), 4);
    d.setObject(QStringLiteral("download-max-tasks"), 5);
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(modeOf(older), 0);
}

// A change the disk cannot take (full, or mounted read-only) is said once with why, holds in
// memory, and reaches the file by itself once the disk takes writes again: no further change or
// save is needed. A quit while it still cannot be stored answers why, and reports nothing.
TEST(UserDefaults, AChangeTheDiskCannotTakeIsSaidAndStoredOnceItCan)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const struct
    {
        const char *name;
        bool readOnly;
        const char *why;
    } cases[] = {{"full", false, "the disk is full"}, {"read-only", true, "read-only"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoreProblems::resetForTesting();
        const QString folder = TestEnvironment::home() + QStringLiteral("/settings-disk-") + QLatin1String(c.name);
        // A small file system mounted at the folder, so it can be filled or made read-only without
        // touching the disk the rest of the tests use.
        SmallDisk disk(folder, "1m");
        ASSERT_TRUE(disk.mounted());
        const QString path = folder + QStringLiteral("/FennixPro.conf");
        UserDefaults d(path);
        // A short retry interval keeps the wait for the store's own retry short.
        d.setRetryIntervalForTesting(50);
        d.setString(QStringLiteral("downloadedSavePath"), QStringLiteral("/home/me/Before"));
        // A first good save leaves the file holding the Before value that must survive the
        // failures below.
        ASSERT_TRUE(d.synchronize());
        ASSERT_TRUE(c.readOnly ? disk.setReadOnly(true) : disk.fill());

        d.setString(QStringLiteral("downloadedSavePath"), QStringLiteral("/home/me/Films"));
        // A large value gives the save thousands of bytes to write, so the new file cannot fit in
        // the little room a filled disk leaves.
        d.setString(QStringLiteral("recordPath"), QString(8192, QLatin1Char('r')));
        EXPECT_FALSE(d.synchronize());
        // notStoredWhy holds the reason, matched without regard to case against "the disk is full"
        // or "read-only".
        EXPECT_TRUE(d.notStoredWhy().contains(QLatin1String(c.why), Qt::CaseInsensitive)) << d.notStoredWhy().toStdString();
        const QStringList told = StoreProblems::take();
        // Exactly one message, in the fixed form naming the path in quotes followed by the reason.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().startsWith(QStringLiteral("The settings could not be saved to \"%1\": ").arg(path)))
            << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(QLatin1String(c.why), Qt::CaseInsensitive));
        // The unsaved change still answers from memory.
        EXPECT_EQ(d.stringForKey(QStringLiteral("downloadedSavePath")), QStringLiteral("/home/me/Films"));
        // Said once, not at every later try.
        EXPECT_FALSE(d.synchronize());
        EXPECT_TRUE(StoreProblems::take().isEmpty());
        // While a change is unsaved, storeAtQuit answers why instead of reporting the failure
        // again.
        EXPECT_FALSE(d.storeAtQuit().isEmpty());
        // The file as a reader of the disk sees it: another store in this process would share
        // the settings library's copy in memory.
        const auto onDisk = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The failed save left the earlier file whole, still holding Before.
        EXPECT_TRUE(onDisk().contains("downloadedSavePath=/home/me/Before"));

        // Only the cause is lifted: no synchronize and no further change, so the store's own retry
        // has to save within the wait below.
        if (c.readOnly)
            ASSERT_TRUE(disk.setReadOnly(false));
        else
            disk.makeRoom();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return d.notStoredWhy().isEmpty(); }, 20000));
        // Both changed keys, the large one included, reached the disk.
        EXPECT_TRUE(onDisk().contains("downloadedSavePath=/home/me/Films"));
        EXPECT_TRUE(onDisk().contains("recordPath=" + QByteArray(8192, 'r')));
        EXPECT_TRUE(d.storeAtQuit().isEmpty());
        // Recovery adds no message and leaves nothing unsaved for the quit.
        EXPECT_TRUE(StoreProblems::take().isEmpty());

        // The disk refuses again later in the run: said again.
        ASSERT_TRUE(c.readOnly ? disk.setReadOnly(true) : disk.fill());
        // A change after recovery that fails again is reported once more, so the once-only rule
        // starts over after a successful save.
        d.setString(QStringLiteral("convertedPath"), QString(8192, QLatin1Char('c')));
        EXPECT_FALSE(d.synchronize());
        EXPECT_EQ(StoreProblems::take().size(), 1);
        if (c.readOnly)
            ASSERT_TRUE(disk.setReadOnly(false));
        else
            disk.makeRoom();
        // The disk takes writes again and the store must clear its pending state before the next
        // case.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return d.notStoredWhy().isEmpty(); }, 20000));
    }
}
