/*
 * Tests PrivateFolder. ensure makes nested levels under a base, owned by the user and 0700, and
 * refuses planted links, files, climbing or empty names, and bases others can write. removeTree
 * and removeFile delete only strictly inside a root and never through a link. runtimeRoot,
 * cacheRoot and cache place the application's folders in the user's XDG folders. A refused runtime
 * folder is reported with its path and fault through PrivateFolder, AppPaths and NamedConnection
 * alike. A victim folder's listing is taken before and after, to show nothing outside was touched.
 */
#include "platform/PrivateFolder.h"

#include "platform/AppPaths.h"
#include "platform/NamedConnection.h"
#include "support/RefusedRuntimeFolders.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test an empty base of mode 0700. A looser base would be refused outright, as shown at
// 596.
QString fresh(const QString &name)
{
    const QString path = TestEnvironment::home() + u'/' + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Makes the parent folders first, so callers can write at any depth.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A folder another user could have pointed a link at: its listing must not change.
QStringList listing(const QString &folder)
{
    QStringList out;
    // Without FollowSymlinks, links are listed but never entered. Hidden and system entries count
    // too, so no change can hide.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // Sorted so the before-and-after comparison does not depend on iteration order.
    out.sort();
    return out;
}

struct stat lstatOf(const QString &path)
{
    // Zeroed, so a path that lstat cannot reach reads as mode 0 and fails every mode check. lstat
    // reports a link itself, not its target.
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

TEST(PrivateFolder, LevelsAreMadeOursAndPrivateAndLoosenedOnesTightened)
{
    const QString base = fresh(QStringLiteral("pf-make"));
    // All three levels are made in one call and checked below.
    const QString path = PrivateFolder::ensure(base, QStringLiteral("a/b/c"));
    ASSERT_EQ(path, base + QStringLiteral("/a/b/c"));
    for (const QString &level : {base + "/a", base + "/a/b", path}) {
        const struct stat st = lstatOf(level);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0700u) << level.toStdString();
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    ::chmod(QFile::encodeName(base + "/a").constData(), 0777);
    // A second ensure over existing levels returns the same path and tightens the loosened 0777
    // level back to 0700.
    EXPECT_EQ(PrivateFolder::ensure(base, QStringLiteral("a/b/c")), path);
    EXPECT_EQ(lstatOf(base + "/a").st_mode & 07777, 0700u);
}

TEST(PrivateFolder, PlantedNamesAreRefusedAndNeverFollowed)
{
    const QString victim = fresh(QStringLiteral("pf-victim"));
    writeFile(victim + QStringLiteral("/precious.txt"), "keep");
    const QStringList before = listing(victim);

    struct Case
    {
        const char *name;
        const char *relative;
        std::function<void(const QString &base)> plant;
    };
    // Each case plants something under a fresh base, or passes a bad relative name. Every one must
    // give an empty path and a reason.
    const Case cases[] = {
        {"link at the first level", "a/b", [&](const QString &b) { QFile::link(victim, b + "/a"); }},
        {"link at the last level", "a/b", [&](const QString &b) { QDir().mkpath(b + "/a"); QFile::link(victim, b + "/a/b"); }},
        {"dangling link", "a", [&](const QString &b) { QFile::link(victim + "/missing", b + "/a"); }},
        {"file in place of a folder", "a/b", [&](const QString &b) { writeFile(b + "/a", "x"); }},
        {"climbing name", "../pf-victim", [](const QString &) {}},
        {"dot name", "a/./b", [](const QString &) {}},
        {"empty name", "", [](const QString &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = fresh(QStringLiteral("pf-planted"));
        c.plant(base);
        QString error;
        EXPECT_TRUE(PrivateFolder::ensure(base, QString::fromLatin1(c.relative), &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        // No case may change the victim, and the dangling link must not create its missing target.
        EXPECT_EQ(listing(victim), before);
        EXPECT_FALSE(QFileInfo::exists(victim + QStringLiteral("/missing")));
    }

    // A base others may write into could have had anything swapped in under it.
    const QString open = fresh(QStringLiteral("pf-open"));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    // The base itself is 0777, so ensure refuses it and creates nothing inside it.
    EXPECT_TRUE(PrivateFolder::ensure(open, QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(open + QStringLiteral("/a")));
}

TEST(PrivateFolder, AFolderAnotherUserMadeFirstIsRefused)
{
    // Handing the folder to another user with chown needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString base = fresh(QStringLiteral("pf-owner"));
    QDir().mkpath(base + QStringLiteral("/fennixpro"));
    ::chmod(QFile::encodeName(base + "/fennixpro").constData(), 0777);
    ASSERT_EQ(::chown(QFile::encodeName(base + "/fennixpro").constData(), 65534, 65534), 0);
    QString error;
    EXPECT_TRUE(PrivateFolder::ensure(base, QStringLiteral("fennixpro/Downloading"), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("another user"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/fennixpro/Downloading")));
    // The other user's folder keeps its 0777 mode, untouched by the refusal.
    EXPECT_EQ(lstatOf(base + "/fennixpro").st_mode & 07777, 0777u); // not ours to change
}

TEST(PrivateFolder, RemovalNeverFollowsALinkNorLeavesItsRoot)
{
    const QString victim = fresh(QStringLiteral("pf-rm-victim"));
    writeFile(victim + QStringLiteral("/deep/precious.txt"), "keep");
    writeFile(victim + QStringLiteral("/file.txt"), "keep");
    const QStringList before = listing(victim);
    const QString root = fresh(QStringLiteral("pf-rm"));

    // A work folder holding links to the victim's folder and file, a nested folder and files.
    const QString work = root + QStringLiteral("/Downloading/ID");
    writeFile(work + QStringLiteral("/a.ts"), "x");
    writeFile(work + QStringLiteral("/sub/b.ts"), "x");
    QFile::link(victim, work + QStringLiteral("/sub/link-to-folder"));
    QFile::link(victim + QStringLiteral("/file.txt"), work + QStringLiteral("/link-to-file"));
    // The links inside the work folder are removed as links. The victim folder and file they point
    // to stay, and the parent Downloading folder remains.
    EXPECT_TRUE(PrivateFolder::removeTree(root, work));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Downloading")).isDir());

    // The work folder itself replaced by a link: the link goes, the victim stays.
    QFile::link(victim, work);
    // With the work folder itself a link, only the link goes.
    EXPECT_TRUE(PrivateFolder::removeTree(root, work));
    EXPECT_FALSE(QFileInfo(work).isSymLink());
    // A link on the way to it is not walked through.
    QDir(root + QStringLiteral("/Downloading")).removeRecursively();
    QFile::link(victim, root + QStringLiteral("/Downloading"));
    // Downloading is now a link to the victim. Both removals refuse rather than walk through it
    // into the victim's deep folder or file.
    EXPECT_FALSE(PrivateFolder::removeTree(root, root + QStringLiteral("/Downloading/deep")));
    EXPECT_FALSE(PrivateFolder::removeFile(root, root + QStringLiteral("/Downloading/file.txt")));
    QFile::remove(root + QStringLiteral("/Downloading"));

    // Paths that are not strictly inside the root are refused.
    for (const QString &outside : {root, root + QStringLiteral("/.."), root + QStringLiteral("/../pf-rm-victim"),
                                   victim, root + QStringLiteral("x"), QStringLiteral("relative/path")})
        EXPECT_FALSE(PrivateFolder::removeTree(root, outside)) << outside.toStdString();
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(listing(victim), before);

    // A single file: a link goes, never its target; a missing one counts as removed.
    QFile::link(victim + QStringLiteral("/file.txt"), root + QStringLiteral("/x.lst"));
    // Removes the link, not the file it points to. The second call finds nothing and still reports
    // success.
    EXPECT_TRUE(PrivateFolder::removeFile(root, root + QStringLiteral("/x.lst")));
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/x.lst")).isSymLink());
    EXPECT_TRUE(PrivateFolder::removeFile(root, root + QStringLiteral("/x.lst")));
    EXPECT_EQ(listing(victim), before);
}

TEST(PrivateFolder, RootsLiveInTheUsersOwnFolders)
{
    // Each ScopedVariable restores its variable when the test ends, since the test changes both.
    const ScopedVariable runtime("XDG_RUNTIME_DIR");
    const ScopedVariable cache("XDG_CACHE_HOME");
    const QString home = TestEnvironment::home();

    EXPECT_EQ(PrivateFolder::runtimeRoot(), TestEnvironment::runtimeDir() + QStringLiteral("/fennixpro"));
    EXPECT_EQ(PrivateFolder::cacheRoot(), home + QStringLiteral("/.cache/fennixpro"));

    // Without a runtime folder: one in the cache home, never a name in the shared /tmp.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = PrivateFolder::runtimeRoot();
    // With no runtime folder set, the fallback lives in the cache home as run, made 0700, rather
    // than in /tmp.
    EXPECT_EQ(fallback, home + QStringLiteral("/.cache/fennixpro/run"));
    EXPECT_EQ(lstatOf(fallback).st_mode & 07777, 0700u);

    // A cache home that does not exist yet is made private; a link planted for our folder in it
    // is refused with a reason.
    const QString newCache = home + QStringLiteral("/pf-cache/nested");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(newCache));
    // cache makes the missing cache home and its nested parent on the way. The check below shows
    // the cache home is made 0700.
    EXPECT_EQ(PrivateFolder::cache(QStringLiteral("ReelgrabKit/Lists")), newCache + QStringLiteral("/fennixpro/ReelgrabKit/Lists"));
    EXPECT_EQ(lstatOf(newCache).st_mode & 07777, 0700u);
    const QString linked = fresh(QStringLiteral("pf-cache-linked"));
    // The application's folder name in the cache home is a link to another folder. runtimeRoot
    // must refuse it, say "link", and leave the target empty.
    QFile::link(fresh(QStringLiteral("pf-cache-elsewhere")), linked + QStringLiteral("/fennixpro"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(linked));
    QString error;
    EXPECT_TRUE(PrivateFolder::runtimeRoot(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("link"))) << error.toStdString();
    EXPECT_TRUE(listing(home + QStringLiteral("/pf-cache-elsewhere")).isEmpty());
}

// A runtime folder that is refused is refused on every road to it, and each says which folder
// and what is wrong with it: the folder itself, the sockets' folder (never another place
// instead), and a connection published or sought under a name.
TEST(PrivateFolder, ARefusedRuntimeFolderIsNamedWithItsFaultOnEveryRoad)
{
    const ScopedVariable runtime("XDG_RUNTIME_DIR");
    // RefusedRuntimeFolders supplies each way a runtime folder can be refused: the folder to use,
    // the path that is refused, and the text of its fault.
    for (const RefusedRuntimeFolders::Form &form : RefusedRuntimeFolders::make(fresh(QStringLiteral("pf-refused")))) {
        SCOPED_TRACE(form.name);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(form.runtime));
        const auto expectNamed = [&](const QString &error, const char *road) {
            // The refused path must be followed by a space, so a longer path that merely begins
            // with it does not pass.
            EXPECT_TRUE(error.contains(form.refused + QLatin1Char(' '))) << road << ": " << error.toStdString();
            EXPECT_TRUE(error.contains(form.fault)) << road << ": " << error.toStdString();
        };
        QString error;
        EXPECT_TRUE(PrivateFolder::runtimeRoot(&error).isEmpty());
        expectNamed(error, "runtime folder");
        error.clear();
        EXPECT_TRUE(AppPaths::runtimeFolder(&error).isEmpty());
        expectNamed(error, "the application's runtime folder");
        error.clear();
        // The sockets' folder must report the same refusal rather than quietly move elsewhere.
        EXPECT_TRUE(PrivateFolder::socketRoot(20, &error).isEmpty());
        expectNamed(error, "sockets' folder");
        error.clear();
        // Publishing under a name must fail with the same named fault, and so must connecting at
        // 717.
        EXPECT_EQ(NamedConnection::publish(
                      QStringLiteral("refused-name"), [](const QString &, const QByteArray &) {}, &error),
                  nullptr);
        expectNamed(error, "publish");
        error.clear();
        EXPECT_EQ(NamedConnection::connectTo(QStringLiteral("refused-name"), 500, &error), nullptr);
        expectNamed(error, "connect");
    }
}
