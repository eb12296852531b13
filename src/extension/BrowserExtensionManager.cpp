/*
 * Finds Chromium-family and Firefox browsers, reads which extension version each has installed and
 * which one ships in the resources folder, and installs or removes it. Installed versions come
 * from Chromium's preference JSON and from Firefox profiles listed in profiles.ini. Shipped
 * versions come from install.json and from the .xpi read in memory with libarchive, each cached
 * once per manager. Running browsers are found through their lock files, and every pid is checked
 * in /proc before it counts. A one-second timer, started by the first observer registration, hands
 * the three installed versions to every observer.
 */
#include "extension/BrowserExtensionManager.h"

#include "extension/BriskletObserver.h"
#include "extension/BrowserLaunch.h"
#include "extension/json/NSObject_SBJSON.h"
#include "extension/json/NSString_SBJSON.h"
#include "platform/DefaultBrowser.h"
#include "platform/SafeFileReader.h"
#include "platform/log/ScribletLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <archive.h>
#include <archive_entry.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Packages and browser files are small; anything larger is not ours and is not read.
constexpr qint64 MaxPackageSize = 64 * 1024 * 1024;
// MaxEntrySize also bounds each manifest or install.rdf taken out of a package and each extension
// manifest read from disk.
constexpr qint64 MaxEntrySize = 4 * 1024 * 1024;
constexpr qint64 MaxPreferencesSize = 64 * 1024 * 1024;

// Each profile's preference files are tried in this order, and both are edited on removal.
const QStringList ChromePreferenceFiles{QStringLiteral("Preferences"), QStringLiteral("Secure Preferences")};

QByteArray readSmallFile(const QString &path, qint64 limit)
{
    // Only the bytes of the reader's result are kept here.
    return SafeFileReader::read(path, limit).data;
}

// The process a lock file of a browser names; 0 when none. Chromium's SingletonLock is a link
// to "host-pid" (only a process of this host counts); Firefox's lock a link to "ip:+pid", its
// .parentlock a file the running browser holds an fcntl lock on.
qint64 pidInLock(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const QString name = QFileInfo(path).fileName();
    if (name == QLatin1String(".parentlock")) {
        // O_NOFOLLOW refuses a link in the lock's place, and O_NONBLOCK keeps open from waiting on
        // a FIFO. S_ISREG then rejects anything that is not a regular file.
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return 0;
        struct stat st;
        struct flock lock = {};
        // F_GETLK asks whether a write lock could be taken. If another process holds a conflicting
        // lock, l_type comes back changed and l_pid names that process.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        return held ? qint64(lock.l_pid) : 0;
    }
    char buffer[512];
    const ssize_t n = ::readlink(file.constData(), buffer, sizeof buffer);
    // A target that fills the whole buffer may have been cut short, so it counts as no pid.
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return 0;
    const QString target = QString::fromLocal8Bit(buffer, n);
    QString pid;
    if (name == QLatin1String("SingletonLock")) {
        // The last dash is used so host names with dashes still parse. For example, "my-host-1234"
        // gives host "my-host" and pid "1234".
        const qsizetype dash = target.lastIndexOf(QLatin1Char('-'));
        if (dash <= 0 || target.left(dash) != QSysInfo::machineHostName())
            return 0;
        pid = target.mid(dash + 1);
    } else {
        pid = target.mid(target.lastIndexOf(QLatin1Char(':')) + 1);
        if (pid.startsWith(QLatin1Char('+')))
            pid.remove(0, 1);
    }
    bool ok = false;
    const qint64 value = pid.toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// Whether pid is a live process of this user running one of the programs (a lock left by a
// browser that crashed may name a process that has since taken its number).
bool runsAs(qint64 pid, const QStringList &names)
{
    // Rejects the 0 that pidInLock returns for no lock, and this program's own pid.
    if (pid <= 0 || pid == getpid())
        return false;
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    struct stat st;
    // The /proc folder of a process is owned by its user, so other users' processes fall out here.
    if (::stat(dir.constData(), &st) != 0 || st.st_uid != getuid())
        return false;
    // A zombie is gone but for its parent's wait.
    const QByteArray stat = readSmallFile(QString::fromLatin1(dir + "/stat"), 4096);
    // The state letter sits two bytes after the last ')'. The last one is taken because the
    // command name in parentheses may itself contain ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || stat.mid(close + 2, 1) == "Z")
        return false;
    // The program's file name, else the kernel's short name.
    QString program = QFileInfo(QFile::symLinkTarget(QString::fromLatin1(dir + "/exe"))).fileName();
    // Linux appends " (deleted)" to the link of a replaced executable. When the link cannot be
    // read at all, comm is used instead.
    program.remove(QStringLiteral(" (deleted)"));
    if (program.isEmpty())
        program = QString::fromLocal8Bit(readSmallFile(QString::fromLatin1(dir + "/comm"), 64)).trimmed();
    return names.contains(program);
}

// The folder itself or a path inside it; both made absolute and free of links beforehand.
bool isWithin(const QString &path, const QString &folder)
{
    // The added '/' separates siblings. For folder "/a/b", the path "/a/b/c" is within it but
    // "/a/bc" is not.
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// Whether the Chromium process pid holds the user data folder its lock is in, checked as Chromium
// checks a lock: its SingletonSocket answers, and the process that answers is pid; or else the
// process names the folder with --user-data-dir, or holds a file inside it open. A lock a crash
// left behind whose number another home's browser has since taken proves none of these.
bool holdsChromiumFolder(qint64 pid, const QString &userData)
{
    // Qt gives an empty canonical path for a folder that does not exist, which ends the check.
    const QString folder = QFileInfo(userData).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    // Chromium's socket lives in a temporary folder the link names (a socket's path is short).
    const QString link = folder + QStringLiteral("/SingletonSocket");
    const QString target = QFileInfo(link).isSymLink() ? QFile::symLinkTarget(link) : link;
    const QByteArray socketPath = QFile::encodeName(target);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the path must be strictly shorter than sun_path, so a terminating
    // zero remains. Otherwise the socket test is skipped and the later tests decide.
    if (!socketPath.isEmpty() && size_t(socketPath.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        // Never waits: a listener too busy to take a connection proves nothing either way.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        struct ucred peer = {};
        socklen_t size = sizeof peer;
        // SO_PEERCRED reports the pid of the process that created the listening socket. Only that
        // pid, when it matches, passes here.
        const bool answered = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                              && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        if (fd >= 0)
            ::close(fd);
        if (answered && qint64(peer.pid) == pid)
            return true;
    }
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    // cmdline holds the arguments separated by NUL bytes, and each one is read in full.
    for (const QByteArray &argument : readSmallFile(proc + QStringLiteral("/cmdline"), 1024 * 1024).split('\0')) {
        static const QByteArray option = "--user-data-dir=";
        if (argument.startsWith(option)
            && QFileInfo(QFile::decodeName(argument.mid(option.size()))).canonicalFilePath() == folder)
            return true;
    }
    const QDir fds(proc + QStringLiteral("/fd"));
    // Each entry in /proc/pid/fd is a link to an open file, so holding any file inside the folder
    // counts.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (isWithin(QFile::symLinkTarget(fds.filePath(fd)), folder))
            return true;
    return false;
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // When XDG_CONFIG_HOME is unset or empty, the default ~/.config is used.
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

QString stringAt(const SBJsonValue *v)
{
    // Empty for a missing value or one that is not a string.
    return v && v->isString() ? v->text() : QString();
}

// The version an extension entry of a Chromium preference file names: its stored manifest,
// else (an unpacked extension) the manifest in the folder it was loaded from.
QString versionOfChromeEntry(const SBJsonValue &entry, const QString &profile)
{
    const QString stored = stringAt(entry.path({QStringLiteral("manifest"), QStringLiteral("version")}));
    if (!stored.isEmpty())
        return stored;
    QString path = stringAt(entry.value(QStringLiteral("path")));
    if (path.isEmpty())
        return {};
    // A relative path is taken under the profile's Extensions folder.
    if (QDir::isRelativePath(path))
        path = profile + QStringLiteral("/Extensions/") + path;
    const auto manifest = NSString_SBJSON::JSONValue(readSmallFile(path + QStringLiteral("/manifest.json"), MaxEntrySize));
    return manifest ? stringAt(manifest->value(QStringLiteral("version"))) : QString();
}

} // namespace

BrowserExtensionManager *BrowserExtensionManager::defaultManager()
{
    // Made on the first call and parented to the application object, then returned on every later
    // call.
    static BrowserExtensionManager *shared = new BrowserExtensionManager(QCoreApplication::instance());
    return shared;
}

BrowserExtensionManager::BrowserExtensionManager(QObject *parent) : QObject(parent) {}

void BrowserExtensionManager::setResourcesFolder(const QString &folder)
{
    m_resources = folder;
}

QString BrowserExtensionManager::resourcesFolder() const
{
    return m_resources;
}

QStringList BrowserExtensionManager::chromePrograms()
{
    // These names are searched on PATH in this order by programPath, and the first one found is
    // used.
    return {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"), QStringLiteral("chromium"),
            QStringLiteral("chromium-browser")};
}

QStringList BrowserExtensionManager::firefoxPrograms()
{
    return {QStringLiteral("firefox"), QStringLiteral("firefox-esr")};
}

bool BrowserExtensionManager::launchBrowser(const QString &program, const QStringList &arguments, const QString &steps)
{
    // A launch that cannot start is logged and reported as false. One that ends at once raises
    // browserDidNotStart, carrying the steps for the alert.
    BrowserLaunch *launch = BrowserLaunch::start(program, arguments);
    if (!launch) {
        ScribletLogError(QStringLiteral("%1 could not be started").arg(program));
        return false;
    }
    const QString name = browserDisplayName(program);
    connect(launch, &BrowserLaunch::failed, this, [this, name, steps](const QString &reason) {
        ScribletLogError(QStringLiteral("%1 ended at once: %2").arg(name, reason));
        emit browserDidNotStart(name, reason, steps);
    });
    connect(launch, &BrowserLaunch::settled, this, &BrowserExtensionManager::browserLaunchSettled);
    launch->beginWatch();
    return true;
}

QString BrowserExtensionManager::browserDisplayName(const QString &program)
{
    // For example, "/usr/bin/google-chrome-stable" gives "Google Chrome". An unknown program gives
    // its bare file name.
    const QString file = QFileInfo(program).fileName();
    if (file.startsWith(QLatin1String("google-chrome")))
        return QStringLiteral("Google Chrome");
    if (file.startsWith(QLatin1String("chromium")))
        return QStringLiteral("Chromium");
    if (file.startsWith(QLatin1String("firefox")))
        return QStringLiteral("Firefox");
    return file;
}

QString BrowserExtensionManager::firefoxUnsignedPackageNote()
{
    return QCoreApplication::translate(
        "Brisklet", "Firefox: release builds of Firefox accept only signed extensions; Firefox ESR, Developer Edition and "
                    "Nightly take it with xpinstall.signatures.required set to false in about:config.");
}

QString BrowserExtensionManager::programPath(const QStringList &names) const
{
    // Returns the path of the first name found on PATH, or an empty string when none is found.
    for (const QString &n : names) {
        const QString path = QStandardPaths::findExecutable(n);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool BrowserExtensionManager::isChromeInstalled() const
{
    return !programPath(chromePrograms()).isEmpty();
}

bool BrowserExtensionManager::isFirefoxInstalled() const
{
    return !programPath(firefoxPrograms()).isEmpty();
}

QList<qint64> BrowserExtensionManager::runningProcesses(const QStringList &lockFiles, const QStringList &names)
{
    // A pid already found is skipped, as Firefox's two locks in one profile name the same process.
    QList<qint64> found;
    for (const QString &lock : lockFiles) {
        const qint64 pid = pidInLock(lock);
        if (found.contains(pid) || !runsAs(pid, names))
            continue;
        // A Chromium lock is only a name: the process must hold the folder it is in.
        if (QFileInfo(lock).fileName() == QLatin1String("SingletonLock") && !holdsChromiumFolder(pid, QFileInfo(lock).path()))
            continue;
        found << pid;
    }
    return found;
}

QStringList BrowserExtensionManager::chromeLockFiles()
{
    // The lock is in the user data folder, above the profile.
    QStringList locks;
    for (const QString &profile : chromeProfileFolders())
        locks << QFileInfo(profile).path() + QStringLiteral("/SingletonLock");
    return locks;
}

QStringList BrowserExtensionManager::firefoxLockFiles()
{
    QStringList locks;
    for (const QString &profile : firefoxProfileFolders())
        locks << profile + QStringLiteral("/.parentlock") << profile + QStringLiteral("/lock");
    return locks;
}

namespace {
const QStringList ChromeProcessNames{QStringLiteral("chrome"), QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
                                     QStringLiteral("google-chrome")};
const QStringList FirefoxProcessNames{QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")};

bool terminateAll(const QList<qint64> &pids)
{
    // True when at least one SIGTERM was delivered. An empty list therefore gives false, which the
    // callers log.
    bool any = false;
    for (qint64 pid : pids)
        any |= ::kill(pid_t(pid), SIGTERM) == 0;
    return any;
}
} // namespace

bool BrowserExtensionManager::isChromeRunning() const
{
    return !runningProcesses(chromeLockFiles(), ChromeProcessNames).isEmpty();
}

bool BrowserExtensionManager::isFirefoxRunning() const
{
    return !runningProcesses(firefoxLockFiles(), FirefoxProcessNames).isEmpty();
}

bool BrowserExtensionManager::terminateChrome()
{
    // The browser's own process ends its renderers and helpers with it.
    const bool ok = terminateAll(runningProcesses(chromeLockFiles(), ChromeProcessNames));
    if (!ok)
        ScribletLogError(QStringLiteral("errorDic: no Chromium process of this user could be ended"));
    return ok;
}

bool BrowserExtensionManager::terminateFirefox()
{
    const bool ok = terminateAll(runningProcesses(firefoxLockFiles(), FirefoxProcessNames));
    if (!ok)
        ScribletLogError(QStringLiteral("errorDic: no Firefox process of this user could be ended"));
    return ok;
}

QStringList BrowserExtensionManager::chromeProfileFolders()
{
    const QString config = configHome();
    // Only the Default profile of each Chromium-family browser is looked at.
    return {config + QStringLiteral("/google-chrome/Default"), config + QStringLiteral("/chromium/Default")};
}

QString BrowserExtensionManager::firefoxFolder()
{
    return QDir::homePath() + QStringLiteral("/.mozilla/firefox");
}

QStringList BrowserExtensionManager::firefoxProfileFolders()
{
    // profiles.ini: [ProfileN] sections with Path= (relative to the Firefox folder unless
    // IsRelative=0). Read by hand: QSettings would reorder the sections.
    const QByteArray ini = readSmallFile(firefoxFolder() + QStringLiteral("/profiles.ini"), 1024 * 1024);
    QStringList folders;
    QString path;
    bool relative = true, inProfile = false;
    // flush records the section just ended if it was a profile with a path, then resets IsRelative
    // to its default for the next section.
    auto flush = [&] {
        if (inProfile && !path.isEmpty())
            folders << (relative ? firefoxFolder() + QLatin1Char('/') + path : path);
        path.clear();
        relative = true;
    };
    for (const QByteArray &raw : ini.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            flush();
            // "[Profile0]" starts a profile section, while "[General]" or any other header does
            // not.
            inProfile = line.startsWith(QLatin1String("[Profile"));
        } else if (line.startsWith(QLatin1String("Path="))) {
            path = line.mid(5);
        } else if (line.startsWith(QLatin1String("IsRelative="))) {
            // Only the exact value "0" marks an absolute path, and any other value counts as
            // relative.
            relative = line.mid(11) != QLatin1String("0");
        }
    }
    flush();
    // A path that climbs out of the Firefox folder is not a profile of ours to touch.
    folders.erase(std::remove_if(folders.begin(), folders.end(), [](const QString &f) {
                      return QDir::cleanPath(f).split(QLatin1Char('/')).contains(QLatin1String(".."));
                  }),
                  folders.end());
    return folders;
}

QString BrowserExtensionManager::installedChromeExtensionVersionNamed(const QString &id) const
{
    // An empty id finds nothing and reads no file.
    if (id.isEmpty())
        return {};
    for (const QString &profile : chromeProfileFolders()) {
        for (const QString &file : ChromePreferenceFiles) {
            const QString path = profile + QLatin1Char('/') + file;
            if (!QFileInfo::exists(path))
                continue;
            // An unreadable or unparsable file is skipped, and the next file or profile is tried.
            const auto prefs = NSString_SBJSON::JSONValue(readSmallFile(path, MaxPreferencesSize));
            if (!prefs)
                continue;
            const SBJsonValue *entry = prefs->path({QStringLiteral("extensions"), QStringLiteral("settings"), id});
            if (!entry)
                continue;
            // A packed extension lives in Extensions/<id>; an unpacked one names its folder.
            if (!QFileInfo(profile + QStringLiteral("/Extensions/") + id).isDir() && !entry->value(QStringLiteral("path")))
                continue;
            // The first non-empty version found, in profile then file order, is returned.
            const QString v = versionOfChromeEntry(*entry, profile);
            if (!v.isEmpty())
                return v;
        }
    }
    return {};
}

QString BrowserExtensionManager::latestChromeExtensionVersionNamed(const QString &id)
{
    // call_once caches the first id's result for the manager's lifetime. Later calls return that
    // value whatever id they pass.
    std::call_once(m_chromeOnce, [&] {
        const auto install = NSString_SBJSON::JSONValue(
            readSmallFile(m_resources + QLatin1Char('/') + id + QStringLiteral("/install.json"), MaxEntrySize));
        if (install)
            m_latestChrome = stringAt(install->path({QStringLiteral("manifest"), QStringLiteral("version")}));
    });
    return m_latestChrome;
}

QString BrowserExtensionManager::versionInInstallRdf(const QByteArray &rdf)
{
    // Only the first occurrences are used, and 12 is the length of "<em:version>". For example,
    // "<em:version> 2.1 </em:version>" gives "2.1".
    const qsizetype open = rdf.indexOf("<em:version>");
    const qsizetype close = rdf.indexOf("</em:version>");
    if (open < 0 || close < 0 || close < open)
        return {};
    return QString::fromUtf8(rdf.mid(open + 12, close - open - 12)).trimmed();
}

namespace {
QString versionInManifest(const QByteArray &json)
{
    const auto manifest = NSString_SBJSON::JSONValue(json);
    return manifest ? stringAt(manifest->value(QStringLiteral("version"))) : QString();
}

// A folder holding manifest.json or install.rdf.
QString versionOfFolder(const QString &folder)
{
    const QString manifest = folder + QStringLiteral("/manifest.json");
    // manifest.json is preferred, and install.rdf is read only when no manifest exists.
    if (QFileInfo::exists(manifest))
        return versionInManifest(readSmallFile(manifest, MaxEntrySize));
    return BrowserExtensionManager::versionInInstallRdf(readSmallFile(folder + QStringLiteral("/install.rdf"), MaxEntrySize));
}
} // namespace

QString BrowserExtensionManager::versionOfPackage(const QString &xpiPath)
{
    // Read in memory: nothing is unpacked to disk.
    const QByteArray data = readSmallFile(xpiPath, MaxPackageSize);
    if (data.isEmpty())
        return {};
    archive *a = archive_read_new();
    // Only the zip format is enabled, as .xpi packages are zip archives.
    archive_read_support_format_zip(a);
    QByteArray manifest, rdf;
    if (archive_read_open_memory(a, data.constData(), size_t(data.size())) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            const QString name = QString::fromUtf8(archive_entry_pathname(entry));
            QByteArray *target = name == QLatin1String("manifest.json") ? &manifest
                                 : name == QLatin1String("install.rdf") ? &rdf
                                                                         : nullptr;
            // Other entries, and entries over MaxEntrySize, are skipped without being read.
            // libarchive moves past their data on the next header.
            if (!target || archive_entry_size(entry) > MaxEntrySize)
                continue;
            QByteArray buffer(qsizetype(archive_entry_size(entry)), Qt::Uninitialized);
            const la_ssize_t n = archive_read_data(a, buffer.data(), size_t(buffer.size()));
            // A short read keeps only the bytes read. A later entry with the same name replaces an
            // earlier one.
            if (n >= 0)
                *target = buffer.left(n);
        }
    }
    archive_read_free(a);
    // A manifest found in the package wins over install.rdf.
    if (!manifest.isEmpty())
        return versionInManifest(manifest);
    return versionInInstallRdf(rdf);
}

QString BrowserExtensionManager::installedFirefoxExtensionVersionNamed(const QString &id) const
{
    if (id.isEmpty())
        return {};
    // The first profile decides, as Firefox itself starts in it unless told otherwise.
    const QStringList profiles = firefoxProfileFolders();
    if (profiles.isEmpty())
        return {};
    // The extension may be unpacked as a folder named by the id or kept as "<id>.xpi"; the folder
    // is checked first.
    const QString path = profiles.first() + QStringLiteral("/extensions/") + id;
    if (QFileInfo(path).isDir())
        return versionOfFolder(path);
    if (QFileInfo(path + QStringLiteral(".xpi")).isFile())
        return versionOfPackage(path + QStringLiteral(".xpi"));
    return {};
}

QString BrowserExtensionManager::latestFirefoxExtensionVersionNamed(const QString &id)
{
    // As with Chrome, the first id's version is read once and kept.
    std::call_once(m_firefoxOnce, [&] { m_latestFirefox = versionOfPackage(m_resources + QLatin1Char('/') + id + QStringLiteral(".xpi")); });
    return m_latestFirefox;
}

int BrowserExtensionManager::compareVersions(const QString &a, const QString &b)
{
    // Missing parts count as 0 ("1.2" equals "1.2.0"); a part that is not a number as 0.
    const QStringList pa = a.split(QLatin1Char('.')), pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qulonglong x = i < pa.size() ? pa[i].toULongLong() : 0;
        const qulonglong y = i < pb.size() ? pb[i].toULongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool BrowserExtensionManager::isFirefoxExtensionUpdateEnableNamed(const QString &id)
{
    const QString installed = installedFirefoxExtensionVersionNamed(id);
    const QString latest = latestFirefoxExtensionVersionNamed(id);
    // An empty version on either side gives false, so a browser without the extension never shows
    // Update.
    return !installed.isEmpty() && !latest.isEmpty() && compareVersions(installed, latest) < 0;
}

bool BrowserExtensionManager::installFirefoxExtension(const QString &id)
{
    // The package must exist before anything is touched. Any copy already in a profile is then
    // removed, and the removal's result is not checked.
    const QString package = m_resources + QLatin1Char('/') + id + QStringLiteral(".xpi");
    if (!QFileInfo(package).isFile())
        return false;
    unInstallFirefoxExtension(id);
    const QString firefox = programPath(firefoxPrograms());
    if (firefox.isEmpty())
        return false;
    // Firefox asks the user to confirm the package it is given.
    return launchBrowser(firefox, {package});
}

void BrowserExtensionManager::gotoChromeExtensionGuide(const QString &guideUrl)
{
    // Without an address of the product's, the guide that ships beside the packages.
    const QString url = guideUrl.isEmpty() ? QUrl::fromLocalFile(m_resources + QStringLiteral("/ChromeGuide.html")).toString() : guideUrl;
    const QString chrome = programPath(chromePrograms());
    // Should Chromium end at once (as root it refuses to run), its alert carries the steps.
    if (!chrome.isEmpty() && launchBrowser(chrome, {url}, chromeGuideSteps()))
        return;
    DefaultBrowser::openUrl(QUrl(url));
}

QString BrowserExtensionManager::chromeGuideSteps() const
{
    // The unpacked package is the folder beside the others that holds a manifest.
    QString folder;
    // Folders are tried in name order, and the first holding a manifest.json is named in the
    // steps.
    for (const QFileInfo &d : QDir(m_resources).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(d.filePath() + QStringLiteral("/manifest.json")).isFile()) {
            folder = d.filePath();
            break;
        }
    QStringList steps = {
        QCoreApplication::translate("Brisklet", "To add the extension to Chromium or Google Chrome:"),
        QCoreApplication::translate("Brisklet", "1. Open chrome://extensions in a new tab."),
        QCoreApplication::translate("Brisklet", "2. Switch on Developer mode (top right)."),
        QCoreApplication::translate("Brisklet", "3. Click Load unpacked and choose this folder:"),
    };
    if (!folder.isEmpty())
        steps << QStringLiteral("    ") + QDir::toNativeSeparators(folder);
    steps << QCoreApplication::translate("Brisklet", "4. Click the extension's button on a video page: Fennix Pro starts the download.");
    return steps.join(QLatin1Char('\n'));
}

bool BrowserExtensionManager::unInstallChromeExtension(const QString &id)
{
    // The browser keeps its preferences in memory and writes them back on exit.
    if (id.isEmpty() || isChromeRunning())
        return false;
    // ok turns false only for a file that cannot be parsed or written back. Files that hold
    // nothing of this id leave it true.
    bool ok = true;
    for (const QString &profile : chromeProfileFolders()) {
        for (const QString &file : ChromePreferenceFiles) {
            const QString path = profile + QLatin1Char('/') + file;
            if (!QFileInfo::exists(path))
                continue;
            auto prefs = NSString_SBJSON::JSONValue(readSmallFile(path, MaxPreferencesSize));
            if (!prefs) {
                ok = false;
                continue;
            }
            bool removed = false;
            // The id is taken out of the settings, the toolbar list and the protection macs. The
            // Extensions folder is deleted only when the settings held it.
            if (SBJsonValue *settings = prefs->path({QStringLiteral("extensions"), QStringLiteral("settings")})) {
                if (settings->remove(id)) {
                    removed = true;
                    QDir(profile + QStringLiteral("/Extensions/") + id).removeRecursively();
                }
            }
            if (SBJsonValue *toolbar = prefs->path({QStringLiteral("extensions"), QStringLiteral("toolbar")}); toolbar && toolbar->isArray())
                removed |= toolbar->removeString(id);
            if (SBJsonValue *macs = prefs->path({QStringLiteral("protection"), QStringLiteral("macs"), QStringLiteral("extensions"),
                                                 QStringLiteral("settings")}))
                removed |= macs->remove(id);
            if (!removed)
                continue;   // nothing of ours: the file stays as the browser wrote it
            const QString text = NSObject_SBJSON::JSONRepresentation(*prefs);
            // The old backup goes first because QFile::copy does not overwrite. The copy keeps the
            // browser's own file before QSaveFile replaces it on commit.
            QFile::remove(path + QStringLiteral(".backup"));
            QSaveFile out(path);
            if (text.isNull() || !QFile::copy(path, path + QStringLiteral(".backup")) || !out.open(QIODevice::WriteOnly)
                || out.write(text.toUtf8()) < 0 || !out.commit()) {
                ok = false;
            }
        }
    }
    return ok;
}

bool BrowserExtensionManager::unInstallFirefoxExtension(const QString &id)
{
    if (id.isEmpty())
        return false;
    const QStringList profiles = firefoxProfileFolders();
    // Finding no Firefox profile at all counts as success.
    if (profiles.isEmpty())
        return true;   // no Firefox profile: nothing to remove
    // Stops at the first profile holding the id as a folder, link, file or .xpi, and returns that
    // removal's result. If no profile holds it, the result is false.
    for (const QString &profile : profiles) {
        const QString path = profile + QStringLiteral("/extensions/") + id;
        const QFileInfo folder(path);
        // A link to a folder is not followed, so only the link itself is removed, by the branch
        // below.
        if (folder.isDir() && !folder.isSymLink())
            return QDir(path).removeRecursively();
        if (folder.exists() || folder.isSymLink())
            return QFile::remove(path);
        if (QFileInfo::exists(path + QStringLiteral(".xpi")))
            return QFile::remove(path + QStringLiteral(".xpi"));
    }
    return false;
}

bool BrowserExtensionManager::extensionInstalled(const QString &safariName, const QString &firefoxId, const QString &chromeId) const
{
    // This is the same settings key that the install page sets after a bulk install, and it counts
    // as installed on its own.
    if (QSettings().value(QStringLiteral("ExternsionsInstalled")).toBool())
        return true;
    return isSafariExtensionInstalled(safariName) || isChromeExtensionInstalled(chromeId) || isFirefoxExtensionInstalled(firefoxId);
}

bool BrowserExtensionManager::extensionsUpdateEnabled(const QString &safariName, const QString &firefoxId, const QString &chromeId)
{
    return isSafariExtensionUpdateEnableNamed(safariName) || isChromeExtensionUpdateEnableNamed(chromeId)
           || isFirefoxExtensionUpdateEnableNamed(firefoxId);
}

void BrowserExtensionManager::addExtensionObserver(BriskletObserver *observer, const QString &safariName, const QString &chromeId,
                                                   const QString &firefoxId)
{
    if (!observer)
        return;
    // The timer is made only on the first registration and then runs for the manager's lifetime.
    if (!m_timer) {
        // The names of the first registration are the ones checked from then on.
        m_safariName = safariName;
        m_chromeId = chromeId;
        m_firefoxId = firefoxId;
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &BrowserExtensionManager::browserExtensionCheck);
        m_timer->start();
    }
    // Registering an observer twice keeps one entry, so it is called once per tick.
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void BrowserExtensionManager::removeExtensionObserver(BriskletObserver *observer)
{
    m_observers.removeAll(observer);
}

void BrowserExtensionManager::browserExtensionCheck()
{
    const QString safari = installedSafariExtensionVersionNamed(m_safariName);
    const QString chrome = installedChromeExtensionVersionNamed(m_chromeId);
    const QString firefox = installedFirefoxExtensionVersionNamed(m_firefoxId);
    // The list is copied, so an observer that removes itself during its call does not disturb the
    // loop.
    const QList<BriskletObserver *> observers = m_observers;
    for (BriskletObserver *o : observers)
        o->installedExtensionVersionDidChange2(safari, chrome, firefox);
    // Emitted after every observer has been given the three versions.
    emit checked();
}
