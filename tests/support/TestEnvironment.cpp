#include "support/TestEnvironment.h"

#include "recording/EndChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_home;
// Kept apart from Qt: the home is removed at exit, after the application object is gone.
std::string g_homePath;
pid_t g_owner = 0;

constexpr const char *HomePrefix = "fennix-test-";
constexpr const char *KeptMarker = ".kept-test-home";

bool keepHome()
{
    const char *keep = std::getenv("FENNIX_KEEP_TEST_HOME");
    return keep && *keep && std::string(keep) != "0";
}

void removeHome()
{
    // Forked children that exit normally run this too: only the owner cleans up.
    if (::getpid() != g_owner || g_homePath.empty())
        return;
    std::error_code ec;
    if (keepHome()) {
        std::FILE *marker = std::fopen((g_homePath + '/' + KeptMarker).c_str(), "w");
        if (marker)
            std::fclose(marker);
        std::fprintf(stderr, "test home kept: %s\n", g_homePath.c_str());
        return;
    }
    std::filesystem::remove_all(g_homePath, ec);
}

// Homes whose owner is gone (killed at a timeout, or recreated by a helper that outlived its
// test) are removed by the next test that starts. The owner holds a lock on its home for its
// whole life; the age check spares the moment between making a home and locking it, and a
// folder someone is looking at right after a run.
void sweepAbandonedHomes()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry &entry : fs::directory_iterator("/tmp", ec)) {
        std::error_code entryError;
        if (entry.path().filename().string().rfind(HomePrefix, 0) != 0 || !entry.is_directory(entryError)
            || fs::exists(entry.path() / KeptMarker, entryError))
            continue;
        const auto written = fs::last_write_time(entry.path(), entryError);
        if (entryError || now - written < std::chrono::minutes(10))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            fs::remove_all(entry.path(), entryError);
        ::close(fd);
    }
}

// The real adb starts a server that outlives the test and holds the user's port 5037: any
// program a test starts (the application, the device probe) finds this one first on PATH
// instead. It sees no phones. Device tests put their own fake before it.
void standInForAdb(const QByteArray &home)
{
    const std::string bin = home.toStdString() + "/.test-bin";
    const std::string adb = bin + "/adb";
    mkdir(bin.c_str(), 0700);
    std::FILE *script = std::fopen(adb.c_str(), "w");
    if (!script)
        std::abort();
    std::fputs("#!/bin/sh\n"
               "case \"$1\" in\n"
               "track-devices) printf 0000; while kill -0 \"$PPID\" 2>/dev/null; do sleep 1; done ;;\n"
               "devices) printf 'List of devices attached\\n\\n' ;;\n"
               "start-server|kill-server) ;;\n"
               "*) echo 'adb: no devices/emulators found' >&2; exit 1 ;;\n"
               "esac\n",
               script);
    std::fclose(script);
    chmod(adb.c_str(), 0700);
    const char *path = std::getenv("PATH");
    const std::string joined = bin + ':' + (path && *path ? path : "/usr/bin:/bin");
    setenv("PATH", joined.c_str(), 1);
}

} // namespace

namespace TestEnvironment {

void setUp()
{
    char tmpl[] = "/tmp/fennix-test-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        std::abort();
    // Held until the process ends, however it ends; helpers started later do not inherit it.
    const int lock = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        std::abort();
    g_homePath = dir;
    g_owner = ::getpid();
    std::atexit(removeHome);
    sweepAbandonedHomes();
    g_home = QString::fromLocal8Bit(dir);
    const QByteArray home = g_home.toLocal8Bit();
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").constData(), 1);
    const QByteArray runtime = home + "/runtime";
    mkdir(runtime.constData(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No test reaches the user's desktop session (notifications, file manager, power): a test
    // that needs a session bus starts its own (TestEnvironment::privateSessionBus), and hands
    // it to a child of its own as that child's session bus through SessionBusVariable.
    // Without any address, a program on an X display would have the bus library start one for
    // that display (a fork from its connection thread, while other threads may hold locks); an
    // address where nothing listens is no bus at all.
    const QByteArray given = qgetenv(SessionBusVariable);
    if (given.isEmpty())
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/no-session-bus").constData(), 1);
    else
        setenv("DBUS_SESSION_BUS_ADDRESS", given.constData(), 1);
    // A body of unknown length keeps 2 % of the disk free: 5 GB of a build machine's 250 GB disk,
    // which a full build beside a sanitizer build can use up, and every stream test would then
    // stop as "Not enough free space". Tests download megabytes: they keep 256 MB free whatever
    // the disk, and tests of the reserves set their own.
    setenv("CORVIDASH_OPEN_RESERVE", std::to_string(256 << 20).c_str(), 0);
    setenv("CORVIDASH_DISK_SIZE", "0", 0); // no share of the disk on top
    standInForAdb(home);
    // Pages render as root in CI, where the renderer's sandbox cannot start. (The test
    // property list in CMake cannot carry this: discovery splits it.)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

QString home() { return g_home; }

bool keepsHome() { return keepHome(); }

QString privateSessionBus()
{
    static QString address;
    static QProcess *daemon = nullptr;
    if (daemon)
        return address;
    daemon = new QProcess;
    daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!daemon->waitForStarted(60000))
        return {};
    // The address is its first line: on a machine with every core busy it can take many seconds;
    // a daemon that ends without one ends the wait.
    QDeadlineTimer deadline(60000);
    while (!daemon->canReadLine() && !deadline.hasExpired() && daemon->state() == QProcess::Running)
        daemon->waitForReadyRead(100);
    address = QString::fromLocal8Bit(daemon->readLine()).trimmed();
    // The daemon ends with the test process.
    std::atexit([] {
        if (daemon && daemon->state() != QProcess::NotRunning)
            ::kill(pid_t(daemon->processId()), SIGTERM);
    });
    return address;
}

QString runtimeDir() { return g_home + QStringLiteral("/runtime"); }

QString privateFolderOfLength(int length)
{
    const QString stem = g_home + QStringLiteral("/long-");
    if (stem.size() >= length)
        return {};
    const QString path = stem + QString(length - stem.size(), QLatin1Char('r'));
    if (!QDir().mkpath(path) || ::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        return {};
    return path;
}

QStringList filesHolding(const QString &folder, const QByteArray &mark, const QStringList &setApart)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QFileInfo(file).fileName();
        if (std::any_of(setApart.begin(), setApart.end(), [&name](const QString &start) { return name.startsWith(start); }))
            continue;
        // A FIFO or socket a test planted would hold the open (or the read) for ever.
        struct stat st;
        if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(mark))
            out << file;
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool drainPostedEvents(int timeoutMs)
{
    // Shared: a marker still queued after a timeout must not write to a dead frame.
    const auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
    if (!waitFor([&] { return *ran; }, timeoutMs))
        return false;
    // One more pass for zero-interval timers the drained work started.
    QCoreApplication::processEvents();
    return true;
}

QByteArray noisyVideoClip()
{
    static QByteArray clip;
    if (!clip.isEmpty())
        return clip;
    const QString path = home() + QStringLiteral("/clip-source.mp4");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("testsrc=duration=1:size=320x240:rate=25,noise=alls=60:allf=t"),
                                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"), path});
    ff.waitForFinished(60000);
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        clip = f.readAll();
    return clip;
}

void runThisCaseInChild(const QProcessEnvironment &env, const char *where)
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
    EXPECT_TRUE(child.waitForStarted(60000));
    EXPECT_TRUE(child.waitForFinished(240000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the case failed on " << where << " (its output is above)";
    endChildProcess(child);
}

} // namespace TestEnvironment
