/*
 * Exercises BrowserExtensionManager against browser folders built under the test's home: reading
 * installed and packaged extension versions, comparing dotted versions, removing an extension by
 * editing the browser's own files, and deciding which running browser is the user's. Fixtures
 * write zips, files, profiles and lock links, and start processes that hold a profile folder; each
 * test then queries the manager and checks the files or processes afterwards. The tests share the
 * home folder and QSettings, so several first remove the folders or the settings key that would
 * otherwise decide their answer.
 */
#include "ExtensionFixtures.h"

#include "extension/BrowserExtensionManager.h"
#include "extension/json/NSString_SBJSON.h"
#include "support/MessageCapture.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>

#include <memory>
#include <vector>

using namespace ExtensionFixtures;

namespace {
// Used both as a key inside the preference JSON and as a folder name under Extensions, so removal
// has to find it in both places.
const QString ChromeId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
// Names the .xpi file or unpacked folder inside a profile's extensions folder and the package
// inside the resources folder.
const QString FirefoxId = QStringLiteral("downloader@fennixpro.test");

// The version is pasted in without escaping, so callers pass plain dotted numbers;
// manifest("1.10") gives {"manifest_version": 3, "version": "1.10"}.
QByteArray manifest(const char *version)
{
    return QByteArray("{\"manifest_version\": 3, \"version\": \"") + version + "\"}";
}

// The other place a Firefox package carries its version in these tests: the manager has to read
// em:version when no manifest.json is present.
QByteArray rdf(const char *version)
{
    return QByteArray("<?xml version=\"1.0\"?><RDF><Description><em:version>") + version + "</em:version></Description></RDF>";
}

// A Chromium preference file with our extension among other settings whose text must survive.
QByteArray chromePreferences(const QString &id)
{
    // The id sits in three places (settings, toolbar, protection macs), each beside an "other"
    // entry that must stay; the long integer, the negative zero and the trailing-zero decimals
    // would change if the values were parsed and written back as numbers.
    return QStringLiteral(R"({"browser":{"window_placement":{"bottom":1051,"zoom":1.50}},
"extensions":{"settings":{"%1":{"manifest":{"version":"2.1"},"state":1},
"other":{"manifest":{"version":"9.0"},"from_webstore":true}},"toolbar":["other","%1"],
"last_chrome_version":"120.0.6099.71"},
"protection":{"macs":{"extensions":{"settings":{"%1":"AAAA","other":"BBBB"}}}},
"profile":{"exit_type":"Normal","created_by_version":12345678901234567890123,"ratio":-0.0000}})")
        .arg(id)
        .toUtf8();
}
} // namespace

TEST(BrowserExtensionManager, ComparesDottedVersionsAsNumbers)
{
    struct Case
    {
        const char *a, *b;
        int order;
    };
    // Parts compare as numbers, not text: "1.10" against "1.9" gives 1 because 10 > 9, though as
    // text "1.1" sorts first; a missing part counts as zero, so "1.2" equals "1.2.0"; "10" beats
    // "9.99" on its first part alone.
    const Case cases[] = {{"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.0", "2.0", 0}, {"1.2", "1.2.0", 0},
                          {"1.2.1", "1.2", 1}, {"0.9.9", "1.0", -1}, {"10", "9.99", 1}};
    // The result must be exactly -1, 0 or 1, not just any value of the right sign.
    for (const Case &c : cases)
        EXPECT_EQ(BrowserExtensionManager::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(BrowserExtensionManager, FirefoxVersionsFromLinuxProfilesAndPackages)
{
    const QStringList profiles = makeFirefoxProfiles({QStringLiteral("abcd.default-release"), QStringLiteral("efgh.work")});
    const QString resources = QDir::homePath() + QStringLiteral("/resources");
    QDir().mkpath(resources);
    // The packaged version comes from the resources folder's .xpi, read from its manifest.json;
    // the other entry in the zip is ignored.
    ASSERT_TRUE(writeZip(resources + QLatin1Char('/') + FirefoxId + QStringLiteral(".xpi"),
                         {{QStringLiteral("background.js"), "x"}, {QStringLiteral("manifest.json"), manifest("1.10")}}));

    BrowserExtensionManager m;
    m.setResourcesFolder(resources);
    EXPECT_EQ(m.latestFirefoxExtensionVersionNamed(FirefoxId), QStringLiteral("1.10"));
    // No profile holds the extension yet, so there is no installed version and no update is
    // offered even though a packaged one exists.
    EXPECT_EQ(m.installedFirefoxExtensionVersionNamed(FirefoxId), QString());
    EXPECT_FALSE(m.isFirefoxExtensionUpdateEnableNamed(FirefoxId));

    // Only the first profile counts for the version, even when a later one has the extension.
    ASSERT_TRUE(writeZip(profiles[1] + QStringLiteral("/extensions/") + FirefoxId + QStringLiteral(".xpi"),
                         {{QStringLiteral("install.rdf"), rdf("1.0")}}));
    EXPECT_EQ(m.installedFirefoxExtensionVersionNamed(FirefoxId), QString());

    struct Case
    {
        const char *name;
        QList<QPair<QString, QByteArray>> files;
        bool folder;
        QString version;
        bool updateDue;
    };
    // updateDue is true only when the installed version is below the packaged "1.10": 1.9 and 1.2
    // are; 1.10 (equal) and 1.11 (newer) are not, and an empty version never asks for an update.
    const Case cases[] = {
        {"xpi with manifest.json", {{QStringLiteral("manifest.json"), manifest("1.9")}}, false, QStringLiteral("1.9"), true},
        {"xpi with install.rdf", {{QStringLiteral("install.rdf"), rdf("1.10")}}, false, QStringLiteral("1.10"), false},
        {"folder with install.rdf", {{QStringLiteral("install.rdf"), rdf("1.2")}}, true, QStringLiteral("1.2"), true},
        {"newer than packaged", {{QStringLiteral("manifest.json"), manifest("1.11")}}, false, QStringLiteral("1.11"), false},
        {"no version inside", {{QStringLiteral("manifest.json"), "{\"name\": \"x\"}"}}, false, QString(), false},
        {"broken manifest", {{QStringLiteral("manifest.json"), "{\"version\": "}}, false, QString(), false},
    };
    const QString base = profiles[0] + QStringLiteral("/extensions/") + FirefoxId;
    for (const Case &c : cases) {
        // Both the folder and the .xpi form are cleared before each case, so one case's package
        // never answers for the next.
        QDir(base).removeRecursively();
        QFile::remove(base + QStringLiteral(".xpi"));
        if (c.folder) {
            for (const auto &f : c.files)
                writeFile(base + QLatin1Char('/') + f.first, f.second);
        } else {
            ASSERT_TRUE(writeZip(base + QStringLiteral(".xpi"), c.files));
        }
        EXPECT_EQ(m.installedFirefoxExtensionVersionNamed(FirefoxId), c.version) << c.name;
        EXPECT_EQ(m.isFirefoxExtensionUpdateEnableNamed(FirefoxId), c.updateDue) << c.name;
    }
    // Not a zip at all.
    writeFile(base + QStringLiteral(".xpi"), "garbage");
    // A file that cannot be opened as a zip yields an empty version, the same as no extension.
    EXPECT_EQ(m.installedFirefoxExtensionVersionNamed(FirefoxId), QString());
}

TEST(BrowserExtensionManager, FirefoxRemovalGoesOnToALaterProfile)
{
    BrowserExtensionManager m;
    // With the Firefox folder gone there is nothing to remove, and removal still reports success.
    QDir(BrowserExtensionManager::firefoxFolder()).removeRecursively();
    EXPECT_TRUE(m.unInstallFirefoxExtension(FirefoxId));   // no Firefox at all: nothing to do

    const QStringList profiles = makeFirefoxProfiles({QStringLiteral("a.default"), QStringLiteral("b.second")});
    const QString later = profiles[1] + QStringLiteral("/extensions/") + FirefoxId + QStringLiteral(".xpi");
    ASSERT_TRUE(writeZip(later, {{QStringLiteral("manifest.json"), manifest("1.0")}}));
    // The extension is only in the second profile: removal looks past the first profile, unlike
    // the version lookup above.
    EXPECT_TRUE(m.unInstallFirefoxExtension(FirefoxId));
    EXPECT_FALSE(QFileInfo::exists(later));
    // Once no profile holds it, removal reports failure.
    EXPECT_FALSE(m.unInstallFirefoxExtension(FirefoxId));   // nothing left anywhere
}

TEST(BrowserExtensionManager, ChromeRemovalEditsOnlyOurEntries)
{
    const QString prefsPath = chromeProfile() + QStringLiteral("/Preferences");
    writeFile(prefsPath, chromePreferences(ChromeId));
    // The unpacked copy lives under Extensions/<id>/2.1_0; its manifest's version matches the
    // "2.1" the preferences record.
    writeFile(chromeProfile() + QStringLiteral("/Extensions/") + ChromeId + QStringLiteral("/2.1_0/manifest.json"), manifest("2.1"));
    BrowserExtensionManager m;
    EXPECT_EQ(m.installedChromeExtensionVersionNamed(ChromeId), QStringLiteral("2.1"));
    // With no resources folder set on this manager, no update is reported.
    EXPECT_FALSE(m.isChromeExtensionUpdateEnableNamed(ChromeId));

    // Removal deletes the extension's folder, keeps the prior Preferences bytes in a .backup file,
    // and rewrites Preferences without the id.
    ASSERT_TRUE(m.unInstallChromeExtension(ChromeId));
    EXPECT_FALSE(QFileInfo::exists(chromeProfile() + QStringLiteral("/Extensions/") + ChromeId));
    EXPECT_EQ(readFile(prefsPath + QStringLiteral(".backup")), chromePreferences(ChromeId));
    // The kept entries are checked in the "key": value form with a space, though the source had
    // none: the rewrite's spacing changes while each value keeps its exact text.
    const QByteArray after = readFile(prefsPath);
    EXPECT_FALSE(after.contains(ChromeId.toUtf8()));
    // Every other key and number keeps its text.
    for (const char *kept : {"\"bottom\": 1051", "\"zoom\": 1.50", "\"created_by_version\": 12345678901234567890123",
                             "\"ratio\": -0.0000", "\"last_chrome_version\": \"120.0.6099.71\"", "\"other\": \"BBBB\"",
                             "\"from_webstore\": true", "\"exit_type\": \"Normal\""})
        EXPECT_TRUE(after.contains(kept)) << kept;
    auto parsed = NSString_SBJSON::JSONValue(after);
    ASSERT_TRUE(parsed);
    const SBJsonValue *toolbar = parsed->path({QStringLiteral("extensions"), QStringLiteral("toolbar")});
    ASSERT_TRUE(toolbar);
    // The toolbar list loses only this id and keeps "other".
    ASSERT_EQ(toolbar->size(), 1);
    EXPECT_EQ(toolbar->at(0).text(), QStringLiteral("other"));
    EXPECT_EQ(m.installedChromeExtensionVersionNamed(ChromeId), QString());

    // An id that is not there leaves the file as the browser wrote it.
    const QByteArray untouched = chromePreferences(QStringLiteral("someoneelseentirelyxxxxxxxxxxxxx"));
    writeFile(prefsPath, untouched);
    // An absent id still counts as success, and the bytes are left unchanged, so no rewrite
    // happens in that case.
    EXPECT_TRUE(m.unInstallChromeExtension(ChromeId));
    EXPECT_EQ(readFile(prefsPath), untouched);
}

TEST(BrowserExtensionManager, ChromeIsNeverEditedWhileItRuns)
{
    const QString prefsPath = chromeProfile() + QStringLiteral("/Preferences");
    writeFile(prefsPath, chromePreferences(ChromeId));
    BrowserExtensionManager m;
    EXPECT_FALSE(m.isChromeRunning());
    // No home is given and the lock folder is the user's Chrome data folder, so this process
    // counts as the user's own Chrome.
    std::unique_ptr<QProcess> chrome(startFakeBrowser(QStringLiteral("chrome"), {}, QFileInfo(chromeProfile()).path()));
    ASSERT_TRUE(m.isChromeRunning());
    // While it runs, removal is refused and Preferences keeps its exact text.
    EXPECT_FALSE(m.unInstallChromeExtension(ChromeId));
    EXPECT_EQ(readFile(prefsPath), chromePreferences(ChromeId));
    // terminateChrome only asks it to end; the test then waits up to five seconds for the exit.
    EXPECT_TRUE(m.terminateChrome());
    ASSERT_TRUE(chrome->waitForFinished(5000));
    EXPECT_FALSE(m.isChromeRunning());
    // Once it has exited, the same removal goes ahead.
    EXPECT_TRUE(m.unInstallChromeExtension(ChromeId));
}

// The user's own browser is the one holding the lock of the user's profile. Its environment
// says nothing (Chromium writes its title over it, as the stand-ins do): a browser of another
// HOME (another test, a container, su) locks its profile there and is neither counted nor
// ended, nor is a process a lock of another host or a stale lock names.
TEST(BrowserExtensionManager, OnlyTheBrowserHoldingTheUsersProfileCounts)
{
    const QString other = QDir::homePath() + QStringLiteral("/other-home");
    const QString firefoxProfile = makeFirefoxProfiles({QStringLiteral("abcd.default-release")}).first();
    const QString chromeUserData = QFileInfo(chromeProfile()).path();
    // Reads the process's environment from /proc; an unreadable file gives an empty array.
    const auto envOf = [](const QProcess &p) {
        QFile f(QStringLiteral("/proc/%1/environ").arg(p.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // Never ours, running through every case below.
    std::vector<std::unique_ptr<QProcess>> others;
    others.emplace_back(startFakeBrowser(QStringLiteral("chrome"), other, other + QStringLiteral("/.config/google-chrome")));
    others.emplace_back(startFakeBrowser(QStringLiteral("chromium"), other));
    others.emplace_back(startFakeBrowser(QStringLiteral("firefox"), other, other + QStringLiteral("/.mozilla/firefox/x.default")));
    for (const auto &p : others) {
        ASSERT_EQ(p->state(), QProcess::Running);
        // With no HOME in any of them, the manager cannot tell homes apart by environment and has
        // to go by the locks.
        EXPECT_FALSE(envOf(*p).contains("HOME=")) << "the stand-in keeps its environment";
    }
    // A lock of another host naming one of them, and a lock left by a crash whose number a
    // process that is no browser has since taken.
    QDir().mkpath(chromiumUserData());
    // The lock's target joins a host name and a number; this host is not this machine, so the
    // number must be ignored although it belongs to a running browser.
    QFile::link(QStringLiteral("another-host-%1").arg(others[0]->processId()), chromiumUserData() + QStringLiteral("/SingletonLock"));
    std::unique_ptr<QProcess> notABrowser(startFakeBrowser(QStringLiteral("sleep")));
    QDir().mkpath(chromeUserData);
    // This machine's host name with the number of a running process that is no browser: the name
    // matches, the process does not.
    QFile::link(QStringLiteral("%1-%2").arg(QSysInfo::machineHostName()).arg(notABrowser->processId()),
                chromeUserData + QStringLiteral("/SingletonLock"));
    // The Firefox lock names the same process that is no browser.
    QFile::link(QStringLiteral("127.0.0.1:+%1").arg(notABrowser->processId()), firefoxProfile + QStringLiteral("/lock"));

    BrowserExtensionManager m;
    // Before any browser of the user's runs, neither family is seen running and neither terminate
    // call reports ending anything.
    EXPECT_FALSE(m.isChromeRunning());
    EXPECT_FALSE(m.terminateChrome());
    EXPECT_FALSE(m.isFirefoxRunning());
    EXPECT_FALSE(m.terminateFirefox());

    const struct
    {
        const char *name;
        QString program;
        QString lockFolder;
        bool firefox;
    } ours[] = {
        {"Chromium on the user's profile", QStringLiteral("chromium"), chromiumUserData(), false},
        {"Google Chrome on the user's profile", QStringLiteral("chrome"), chromeUserData, false},
        {"Firefox on the user's profile", QStringLiteral("firefox"), firefoxProfile, true},
    };
    for (const auto &c : ours) {
        SCOPED_TRACE(c.name);
        // No home and the user's lock folder: this one is the user's browser.
        std::unique_ptr<QProcess> browser(startFakeBrowser(c.program, {}, c.lockFolder));
        ASSERT_EQ(browser->state(), QProcess::Running);
        EXPECT_TRUE(c.firefox ? m.isFirefoxRunning() : m.isChromeRunning());
        // Only the matching family reports running; a Chrome lock never makes Firefox count, nor
        // the reverse.
        EXPECT_FALSE(c.firefox ? m.isChromeRunning() : m.isFirefoxRunning());
        EXPECT_TRUE(c.firefox ? m.terminateFirefox() : m.terminateChrome());
        ASSERT_TRUE(browser->waitForFinished(5000));
        // Its lock stays behind, naming a process that is gone.
        EXPECT_FALSE(c.firefox ? m.isFirefoxRunning() : m.isChromeRunning());
        for (const auto &p : others)
            EXPECT_EQ(p->state(), QProcess::Running);
        EXPECT_EQ(notABrowser->state(), QProcess::Running);
    }
    // The other-home processes are ended here, since nothing in the manager was allowed to end
    // them.
    for (const auto &p : others) {
        p->kill();
        p->waitForFinished(5000);
    }
    notABrowser->kill();
    notABrowser->waitForFinished(5000);
}

// A Chromium lock is a name, not a proof: a crash leaves SingletonLock behind, and its number may
// since belong to another home's Chromium. A browser counts as the user's only when it holds the
// user's folder the way Chromium checks it: its SingletonSocket answers from it, or it names the
// folder with --user-data-dir, or it holds a file there open. Quit never ends another one.
TEST(BrowserExtensionManager, AChromiumLockCountsOnlyWhenItsProcessHoldsTheFolder)
{
    const QString userData = chromiumUserData();
    const QString lock = userData + QStringLiteral("/SingletonLock");
    const QString socketLink = userData + QStringLiteral("/SingletonSocket");
    const QString other = QDir::homePath() + QStringLiteral("/another-home");
    std::unique_ptr<QProcess> elsewhere(startFakeBrowser(QStringLiteral("chromium"), other, other + QStringLiteral("/.config/chromium")));
    ASSERT_EQ(elsewhere->state(), QProcess::Running);
    BrowserExtensionManager m;

    // What a crash of the user's browser left: its lock, now naming the other home's browser,
    // and the link to a socket folder that went with it.
    QDir().mkpath(userData);
    QFile::remove(lock);
    QFile::remove(socketLink);
    // The lock names the other home's running Chromium with this host's name, so the name alone
    // would match a living browser.
    ASSERT_TRUE(QFile::link(QStringLiteral("%1-%2").arg(QSysInfo::machineHostName()).arg(elsewhere->processId()), lock));
    // The socket link points into a folder that does not exist, so asking the socket finds
    // nothing.
    ASSERT_TRUE(QFile::link(userData + QStringLiteral("/.socket-gone/SingletonSocket"), socketLink));
    // The other home's Chromium holds another folder, so it is neither counted nor ended.
    EXPECT_FALSE(m.isChromeRunning());
    EXPECT_FALSE(m.terminateChrome());
    EXPECT_EQ(elsewhere->state(), QProcess::Running);

    const struct
    {
        const char *name;
        QStringList extra;
        bool ours;
    } cases[] = {
        {"its socket answers", {}, true},
        {"it holds files of the folder open", {QStringLiteral("--no-socket")}, true},
        {"it names the folder as its user data", {QStringLiteral("--no-socket"), QStringLiteral("--no-open-files"), QStringLiteral("--user-data-dir=") + userData + QStringLiteral("/../chromium")}, true},
        {"it names another folder", {QStringLiteral("--no-socket"), QStringLiteral("--no-open-files"), QStringLiteral("--user-data-dir=") + other + QStringLiteral("/.config/chromium")}, false},
        {"nothing but the lock names it", {QStringLiteral("--no-socket"), QStringLiteral("--no-open-files")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The socket link is removed before each case so a previous browser's link cannot answer
        // for this one.
        QFile::remove(socketLink);
        std::unique_ptr<QProcess> browser(startFakeBrowser(QStringLiteral("chromium"), {}, userData, c.extra));
        ASSERT_EQ(browser->state(), QProcess::Running);
        EXPECT_EQ(m.isChromeRunning(), c.ours);
        // terminateChrome ends a browser only when it counts as the user's; for the others it
        // reports false and leaves them running.
        EXPECT_EQ(m.terminateChrome(), c.ours);
        if (c.ours) {
            EXPECT_TRUE(browser->waitForFinished(5000));
        } else {
            EXPECT_EQ(browser->state(), QProcess::Running);
            // Browsers that were not the user's are ended by the test itself.
            browser->kill();
            browser->waitForFinished(5000);
        }
        EXPECT_EQ(elsewhere->state(), QProcess::Running);
    }
    elsewhere->kill();
    elsewhere->waitForFinished(5000);
}

TEST(BrowserExtensionManager, UnpackedChromeExtensionAndPackagedVersion)
{
    const QString unpacked = QDir::homePath() + QStringLiteral("/unpacked");
    writeFile(unpacked + QStringLiteral("/manifest.json"), manifest("3.4"));
    // A Secure Preferences entry in the second profile folder points at the unpacked folder
    // through "path", and the installed version is read from that folder's manifest.
    writeFile(BrowserExtensionManager::chromeProfileFolders().at(1) + QStringLiteral("/Secure Preferences"),
              QStringLiteral(R"({"extensions":{"settings":{"%1":{"path":"%2","location":4}}}})").arg(ChromeId, unpacked).toUtf8());
    // With Preferences gone, the version can only come from Secure Preferences.
    QFile::remove(chromeProfile() + QStringLiteral("/Preferences"));
    const QString resources = QDir::homePath() + QStringLiteral("/res2");
    // The packaged Chrome version is read from install.json's manifest.version.
    writeFile(resources + QLatin1Char('/') + ChromeId + QStringLiteral("/install.json"), "{\"manifest\": {\"version\": \"3.5\"}}");
    BrowserExtensionManager m;
    m.setResourcesFolder(resources);
    EXPECT_EQ(m.installedChromeExtensionVersionNamed(ChromeId), QStringLiteral("3.4"));
    EXPECT_EQ(m.latestChromeExtensionVersionNamed(ChromeId), QStringLiteral("3.5"));
    // Chromium never reports an update: the guide explains loading the new folder.
    EXPECT_FALSE(m.extensionsUpdateEnabled(QString(), FirefoxId, ChromeId));
    // The setting says not installed, yet the unpacked Chrome extension found above makes
    // extensionInstalled true.
    QSettings().setValue(QStringLiteral("ExternsionsInstalled"), false);
    EXPECT_TRUE(m.extensionInstalled(QString(), FirefoxId, ChromeId));
}

TEST(BrowserExtensionManager, InstalledFlagComesFromUserSettings)
{
    BrowserExtensionManager m;
    // Every browser folder is removed so the setting alone decides.
    QDir(BrowserExtensionManager::firefoxFolder()).removeRecursively();
    for (const QString &p : BrowserExtensionManager::chromeProfileFolders())
        QDir(p).removeRecursively();
    QSettings().setValue(QStringLiteral("ExternsionsInstalled"), false);
    EXPECT_FALSE(m.extensionInstalled(QStringLiteral("Orrisca Studio"), FirefoxId, ChromeId));
    QSettings().setValue(QStringLiteral("ExternsionsInstalled"), true);
    EXPECT_TRUE(m.extensionInstalled(QStringLiteral("Orrisca Studio"), FirefoxId, ChromeId));
    // The key is removed so later tests start without it.
    QSettings().remove(QStringLiteral("ExternsionsInstalled"));
}

TEST(BrowserExtensionManager, SpecialFilesInTheBrowsersFoldersAreRefusedAtOnce)
{
    // A Chromium Default folder beside Chrome's user data, whose path is cleaned before planting.
    const QString chromium = QFileInfo(chromeProfile()).absolutePath() + QStringLiteral("/../chromium/Default");
    const QString firefox = BrowserExtensionManager::firefoxFolder();
    for (const SpecialFiles::Case &c : SpecialFiles::all()) {
        SCOPED_TRACE(c.name);
        // The browsers' own files, each replaced by something that is not a file.
        const QStringList planted{chromeProfile() + QStringLiteral("/Preferences"),
                                  QDir::cleanPath(chromium + QStringLiteral("/Preferences")),
                                  firefox + QStringLiteral("/profiles.ini")};
        for (const QString &path : planted)
            ASSERT_TRUE(SpecialFiles::plant(c.kind, path)) << path.toStdString();
        MessageCapture log;
        BrowserExtensionManager m;
        QString chromeVersion = QStringLiteral("unset"), firefoxVersion = QStringLiteral("unset");
        // The calls must return without blocking on the planted paths; the results are kept
        // outside the lambda so they can be checked afterwards.
        ASSERT_TRUE(SpecialFiles::returnsPromptly(
            [&] {
                chromeVersion = m.installedChromeExtensionVersionNamed(ChromeId);
                firefoxVersion = m.installedFirefoxExtensionVersionNamed(FirefoxId);
                m.unInstallChromeExtension(ChromeId);
            },
            planted));
        // A planted path that is not a file yields no version, as if the browser had no extension.
        EXPECT_EQ(chromeVersion, QString());
        EXPECT_EQ(firefoxVersion, QString());
        // A link to nowhere is passed over like a missing file; the others are named in the log.
        if (c.kind == SpecialFiles::Kind::DanglingLink)
            continue;
        // Each refused path is logged together with the description of what was found there.
        for (const QString &path : planted)
            EXPECT_TRUE(log.has({path, QString::fromLatin1(c.what)})) << path.toStdString() << '\n'
                                                                      << log.messages().join('\n').toStdString();
    }
}
