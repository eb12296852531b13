// The FennixPro program itself: it starts offscreen, a second start hands its address to the
// first and exits, and SIGTERM ends it the way Quit does with no child process left. Files it
// reads at start that are FIFOs do not hold it up, and its own folders are private.
#include "platform/AppPaths.h"
#include "platform/NamedConnection.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "shell/URLHandOff.h"
#include "support/NotificationServer.h"
#include "support/OlderSiteArchive.h"
#include "support/SpecialFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/ptrace.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace {

QString logText()
{
    QFile f(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/children")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &p : f.readAll().split(' '))
                if (p.trimmed().toLongLong() > 0)
                    out.append(p.trimmed().toLongLong());
    }
    return out;
}

bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    return !stat.readAll().contains(") Z ");
}

QString commandOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().replace('\0', ' ')) : QString();
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The files a process has mapped, each once, in the order of its map.
QStringList mappedFiles(pid_t pid)
{
    QStringList files;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf(" /");
            const QString file = slash < 0 ? QString() : QString::fromUtf8(line.mid(slash + 1));
            if (!file.isEmpty() && !files.contains(file))
                files << file;
        }
    return files;
}

// Whether the process holds SIGTERM, SIGINT and SIGHUP blocked.
bool holdsQuitSignals(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:")) {
            const quint64 quits = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & quits) == quits;
        }
    return false;
}

} // namespace

// The launcher followed from its exec, one system call at a time: once it holds the quit
// signals, no file but its own program is mapped. No loader and no library runs in the instant
// a signal would still end the start by itself.
TEST(FennixProProgram, TheLauncherHoldsTheQuitSignalsBeforeAnyLibraryIsLoaded)
{
#ifndef FENNIX_STATIC_LAUNCHER
    GTEST_SKIP() << "this build links the launcher dynamically (sanitizers or fuzzers)";
#endif
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << strerror(errno);
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char *const argv[] = {const_cast<char *>(FENNIXPRO_PATH), const_cast<char *>("--version"), nullptr};
        ::execv(FENNIXPRO_PATH, argv);
        ::_exit(127);
    }
    int status = 0;
    // Stopped at its exec, before its first instruction.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void *>(PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD));
    bool held = false;
    QStringList mapped;
    int pass = 0; // a signal that stopped it is handed on
    while (!held) {
        ASSERT_EQ(::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void *>(qintptr(pass))), 0) << strerror(errno);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFSTOPPED(status))
            break;
        pass = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        if (holdsQuitSignals(child)) {
            held = true;
            mapped = mappedFiles(child);
        }
    }
    if (WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(held) << "it ended without holding them";
    EXPECT_EQ(mapped.join(u'\n').toStdString(), QFileInfo(QStringLiteral(FENNIXPRO_PATH)).canonicalFilePath().toStdString());
}

TEST(FennixProProgram, StartsHandsOverAddressesAndQuitsOnSigterm)
{
    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(FENNIXPRO_PATH), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 20000))
        << qPrintable(logText());

    // Loopback on a closed port: the helper this may start never reaches the network.
    const QString address = QStringLiteral("http://127.0.0.1:9/watch?v=42");
    const QString request = QStringLiteral("pelqa://")
        + QString::fromLatin1(QByteArray("pageUrl=" + address.toUtf8() + "-QV-GUES-resolution=720").toBase64());
    QProcess second;
    second.setProcessEnvironment(offscreen());
    second.start(QStringLiteral(FENNIXPRO_PATH), {request});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Taken by the running list (or by the placeholder page in a build without it).
    auto reached = [](const QString &url) {
        const QString log = logText();
        return log.contains(QStringLiteral("addReelgrabTask URL: ") + url)
            || log.contains(QStringLiteral("[PlaceholderPage addReelgrabTask] ") + url);
    };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return reached(address); }, 10000))
        << qPrintable(logText());
    EXPECT_EQ(app.state(), QProcess::Running);

    const QList<qint64> children = childrenOf(app.processId());
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]")));
    // Children not waited for by the registry end on their parent-death signal, a moment later.
    for (qint64 child : children)
        EXPECT_TRUE(TestEnvironment::waitFor([child] { return !alive(child); }, 10000)) << child << ' ' << qPrintable(commandOf(child));

    // With nobody listening, a start with an address becomes the running instance itself.
    QProcess again;
    again.setProcessEnvironment(offscreen());
    again.start(QStringLiteral(FENNIXPRO_PATH), {QStringLiteral("http://127.0.0.1:9/first")});
    ASSERT_TRUE(again.waitForStarted(60000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return reached(QStringLiteral("http://127.0.0.1:9/first")); }, 20000));
    ::kill(pid_t(again.processId()), SIGINT);
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitCode(), 0);
}

TEST(FennixProProgram, FifosWhereItReadsFilesDoNotHoldUpTheStartOrTheHandedAddress)
{
    const QString home = TestEnvironment::home();
    const QString config = home + QStringLiteral("/.config");
    const QString support = home + QStringLiteral("/.local/share/iQuenmark Orrisca Studio");
    // The browsers' files the extension check reads, the desktop's and our own settings, the
    // transfer page's wait list.
    const QStringList fifos{config + QStringLiteral("/google-chrome/Default/Preferences"),
                            config + QStringLiteral("/google-chrome/Default/Secure Preferences"),
                            config + QStringLiteral("/chromium/Default/Preferences"),
                            home + QStringLiteral("/.mozilla/firefox/profiles.ini"),
                            config + QStringLiteral("/mimeapps.list"),
                            config + QStringLiteral("/iQuenmark Orrisca Studio/FennixPro.conf"),
                            support + QStringLiteral("/WaitTransfer.plist")};
    for (const QString &path : fifos)
        ASSERT_TRUE(SpecialFiles::plant(SpecialFiles::Kind::Fifo, path)) << path.toStdString();
    // Folders an earlier version left readable to every local user.
    const QStringList own{support, config + QStringLiteral("/iQuenmark Orrisca Studio"),
                          home + QStringLiteral("/.local/state/fennixpro"), home + QStringLiteral("/.local/state/fennixpro/logs")};
    for (const QString &folder : own) {
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.setProcessChannelMode(QProcess::SeparateChannels);
    const QString address = QStringLiteral("http://127.0.0.1:9/fifo-at-start");
    app.start(QStringLiteral(FENNIXPRO_PATH), {address});
    ASSERT_TRUE(app.waitForStarted(60000));
    QByteArray errors;
    const bool reached = TestEnvironment::waitFor(
        [&] {
            errors += app.readAllStandardError();
            const QString log = logText();
            return log.contains(QStringLiteral("addReelgrabTask URL: ") + address)
                   || log.contains(QStringLiteral("[PlaceholderPage addReelgrabTask] ") + address);
        },
        30000);
    if (!reached) {
        app.kill(); // SIGKILL: a program stuck in open() ignores SIGTERM
        app.waitForFinished(10000);
        FAIL() << "the handed address never arrived\n"
               << qPrintable(logText());
    }
    for (const QString &folder : own) {
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 0);
    errors += app.readAllStandardError();
    EXPECT_TRUE(errors.contains("refused to read " + fifos[0].toUtf8() + ": it is a FIFO")) << errors.toStdString();
}

// Work a killed run left (a socket nothing listens on, a transfer folder nobody holds) is gone
// once the program has started, and its own quit leaves no socket behind.
TEST(FennixProProgram, SweepsWhatAKilledRunLeftAndLeavesNoSocketAtQuit)
{
    const QString run = AppPaths::runtimeFolder();
    ASSERT_FALSE(run.isEmpty());
    const QString stale = run + QStringLiteral("/n-left-by-a-kill");
    const QByteArray native = QFile::encodeName(stale);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    const QString tmp = TestEnvironment::home() + QStringLiteral("/tmp");
    const QString work = tmp + QStringLiteral("/fennix-transfer-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/part")));
    QFile held(work + QStringLiteral("/.held"));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.close();

    // A fresh log: the launch line of an earlier case's run must not stand for this one's.
    QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    QProcess app;
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(FENNIXPRO_PATH), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(work));
    // The waiting download helper has published its own socket: a helper ended at quit cannot
    // remove it itself.
    const auto sockets = [&run] {
        QStringList out;
        for (const QFileInfo &entry : QDir(run).entryInfoList(QDir::System | QDir::Files | QDir::Hidden)) {
            struct stat st = {};
            if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode)
                && entry.fileName().startsWith(QLatin1String("n-")))
                out << entry.fileName();
        }
        return out;
    };
    const auto helperUp = [&] {
        for (qint64 child : childrenOf(app.processId()))
            if (commandOf(child).contains(QLatin1String("Reelgrab -c")))
                return sockets().size() >= 2;
        return false;
    };
    ASSERT_TRUE(TestEnvironment::waitFor(helperUp, 20000)) << qPrintable(sockets().join(QLatin1Char(' ')));

    const QList<qint64> children = childrenOf(app.processId());
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    for (qint64 child : children)
        ASSERT_TRUE(TestEnvironment::waitFor([child] { return !alive(child); }, 10000)) << child;
    EXPECT_TRUE(sockets().isEmpty()) << qPrintable(sockets().join(QLatin1Char(' ')));
}

namespace {

QString pelqa(const QByteArray &decoded) { return QStringLiteral("pelqa://") + QString::fromLatin1(decoded.toBase64()); }

QProcess *startApp(QProcess &app, const QStringList &args = {})
{
    app.setProcessEnvironment(offscreen());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(FENNIXPRO_PATH), args);
    return &app;
}

} // namespace

namespace {

// A raw peer of the hand-off, as a start: it reads the answer and confirms it. The program's
// answer to a long play list takes its reading of the list, longer in an instrumented build.
bool answeredAndConfirmed(NamedConnection &peer)
{
    QString answer;
    return peer.waitForSent(10000 * TestEnvironment::Slowdown)
           && peer.waitForReply(URLHandOff::AnswerMs * TestEnvironment::Slowdown, &answer, nullptr)
           && answer == QLatin1String(URLHandOff::TakenMessageName)
           && peer.sendWhole(QString::fromLatin1(URLHandOff::ConfirmMessageName), {}, 5000);
}

} // namespace

// A play list of 10,000 items over the hand-off socket asks the user first; a quit while the
// question is open and its peer still connected, or after the peer has gone and later hand-offs
// were taken, ends the program normally.
TEST(FennixProProgram, QuitsCleanlyDuringAndAfterAHugePlayListHandOff)
{
    QByteArray list = "resolution=playlist-QV-GUES-pageUrl=http://127.0.0.1:9/list";
    for (int i = 0; i < 10000; ++i)
        list += "-QV-ITEM-title=Item " + QByteArray::number(i) + "-QV-GUES-duration=0:10-QV-GUES-pageUrl=http://127.0.0.1:9/item/"
                + QByteArray::number(i);
    const QString request = pelqa(list);
    const struct
    {
        const char *name;
        bool peerStays;
    } cases[] = {{"during: its peer still connected", true}, {"after: its peer gone, a later hand-off taken", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        QProcess app;
        startApp(app);
        ASSERT_TRUE(app.waitForStarted(60000));
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 30000));
        QString error;
        std::unique_ptr<NamedConnection> peer = NamedConnection::connectTo(QString::fromLatin1(URLHandOff::DefaultName), 5000, &error);
        ASSERT_TRUE(peer) << error.toStdString();
        ASSERT_TRUE(peer->sendMessage(QString::fromLatin1(URLHandOff::MessageName), request.toUtf8()));
        ASSERT_TRUE(answeredAndConfirmed(*peer));
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("Decode scheme:play list of 10000 items")); }, 30000))
            << qPrintable(logText());
        // The question says how many of how many it takes.
        ASSERT_TRUE(TestEnvironment::waitFor([] {
            return logText().contains(QStringLiteral("asks: Download 5000 of the 10000 videos of this play list? The other 5000 are left out."));
        },
                                             30000))
            << qPrintable(logText());
        if (!c.peerStays) {
            peer.reset();
            // Taken while the question is open: the first peer's leaving was handled before it.
            const QString later = QStringLiteral("http://127.0.0.1:9/later-page");
            std::unique_ptr<NamedConnection> second = NamedConnection::connectTo(QString::fromLatin1(URLHandOff::DefaultName), 5000, &error);
            ASSERT_TRUE(second) << error.toStdString();
            ASSERT_TRUE(second->sendMessage(QString::fromLatin1(URLHandOff::MessageName), pelqa("pageUrl=" + later.toUtf8()).toUtf8()));
            ASSERT_TRUE(answeredAndConfirmed(*second));
            second.reset();
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(later); }, 30000)) << qPrintable(logText());
        }
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_TRUE(logText().contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]")));
    }
}

namespace {

// A library of its own: queued tasks stay out of the other starts.
QProcessEnvironment withOwnLibrary(const QString &tag)
{
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("XDG_DATA_HOME"), TestEnvironment::home() + QStringLiteral("/data-") + tag);
    return env;
}

// Starts the program with a fresh log; true once it has finished launching.
bool startedAndLaunched(QProcess &app, const QProcessEnvironment &env)
{
    QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(FENNIXPRO_PATH), {});
    return app.waitForStarted(60000)
           && TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 30000);
}

} // namespace

namespace {

// The desktop's notifications on a session bus of the test's own, for a program given bus as
// its session bus.
struct DesktopNotices
{
    QString bus = TestEnvironment::privateSessionBus();
    std::unique_ptr<NotificationServer> server = bus.isEmpty() ? nullptr : std::make_unique<NotificationServer>(bus);
    bool ok() const { return server && server->ok(); }
};

} // namespace

// Every address of one start reaches the Download page, however many plain ones there are;
// past the bound the start says how many were left out and names each of them, on standard
// error and in the desktop's notifications (a browser's start shows no standard error), and
// does not end with success; so does a start that becomes the program, which runs on.
TEST(FennixProProgram, EveryAddressOfOneStartIsQueuedUpToTheBoundAndWhatIsLeftOutIsNamed)
{
    const DesktopNotices desktop;
    if (!desktop.ok())
        GTEST_SKIP() << "dbus-daemon could not start";
    const auto queued = [](const QString &tag) {
        const QString log = logText();
        return int(log.count(QStringLiteral("DownloadTask Added:http://127.0.0.1:9/") + tag));
    };
    const struct
    {
        const char *tag;
        int handed;
        int arrive;
        int exitCode;
        bool becomesTheProgram;
    } cases[] = {{"twenty-", 20, 20, 0, false}, {"flood-", 1005, 1000, 2, false}, {"flood-of-1001-", 1001, 1000, 2, false}, {"first-of-1001-", 1001, 1000, 2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        QProcessEnvironment env = withOwnLibrary(QLatin1String(c.tag));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.bus);
        QStringList addresses;
        for (int i = 0; i < c.handed; ++i)
            addresses << QStringLiteral("http://127.0.0.1:9/%1%2").arg(QLatin1String(c.tag)).arg(i);
        const qsizetype noticesBefore = desktop.server->shown().size();
        QProcess app;
        QString told;
        if (c.becomesTheProgram) {
            QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
            app.setProcessEnvironment(env);
            app.start(QStringLiteral(FENNIXPRO_PATH), addresses);
            ASSERT_TRUE(app.waitForStarted(60000));
            EXPECT_TRUE(TestEnvironment::waitFor([&] {
                told += QString::fromLocal8Bit(app.readAllStandardError());
                return told.contains(addresses.last());
            },
                                                 60000))
                << told.toStdString();
        } else {
            ASSERT_TRUE(startedAndLaunched(app, env));
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(QStringLiteral(FENNIXPRO_PATH), addresses);
            ASSERT_TRUE(second.waitForFinished(60000));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), c.exitCode);
            told = QString::fromLocal8Bit(second.readAllStandardError());
        }
        const QString summary = QStringLiteral("%1 of %2 addresses were left out").arg(c.handed - c.arrive).arg(c.handed);
        EXPECT_EQ(told.contains(summary), c.handed > c.arrive) << told.toStdString();
        // Each one left out by its name, none taken among them.
        for (int i = 0; i < c.handed; ++i)
            EXPECT_EQ(told.contains(QStringLiteral("FennixPro: %1 was not taken: one start hands over at most 1000 addresses").arg(addresses[i])),
                      i >= c.arrive)
                << qPrintable(addresses[i]);
        if (c.handed > c.arrive) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return desktop.server->shown().size() > noticesBefore; }, 30000)) << "no notification";
            const QString notice = desktop.server->shown().mid(noticesBefore).join(u'\n');
            EXPECT_TRUE(notice.contains(summary)) << notice.toStdString();
            EXPECT_TRUE(notice.contains(addresses[c.arrive] + QStringLiteral(" was not taken"))) << notice.toStdString();
        }
        EXPECT_TRUE(TestEnvironment::waitFor(
            [&] { return logText().contains(QStringLiteral("] %1 addresses in one hand-off").arg(c.arrive)); }, 60000));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return queued(QLatin1String(c.tag)) >= c.arrive; }, 120000))
            << queued(QLatin1String(c.tag));
        EXPECT_EQ(queued(QLatin1String(c.tag)), c.arrive);
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitCode(), 0);
    }
}

namespace {

// The queue's database of a program run with env (what its next start reads).
QString libraryOf(const QProcessEnvironment &env)
{
    QDirIterator it(env.value(QStringLiteral("XDG_DATA_HOME")), {QStringLiteral("Library.db")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The page addresses of the stored queue.
QStringList storedQueue(const QString &library)
{
    QStringList pages;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT PageURL FROM Downloading", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            pages << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return pages;
}

bool queuedInLog(const QString &url)
{
    const QString log = logText();
    return log.contains(QStringLiteral("addReelgrabTask URL: ") + url) || log.contains(QStringLiteral("DownloadTask Added:") + url);
}

// A start of the program with addresses: its exit status and what it said.
struct StartResult
{
    int exitCode = -1;
    QString told;
};

StartResult startWith(const QProcessEnvironment &env, const QStringList &addresses)
{
    QProcess start;
    start.setProcessEnvironment(env);
    start.start(QStringLiteral(FENNIXPRO_PATH), addresses);
    StartResult r;
    if (!start.waitForFinished(60000)) {
        // Where it waits is the clue to why.
        QString stacks;
        const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
        if (!gdb.isEmpty()) {
            QProcess dump;
            dump.start(gdb, {QStringLiteral("-p"), QString::number(start.processId()), QStringLiteral("-batch"),
                             QStringLiteral("-ex"), QStringLiteral("thread apply all bt 20")});
            dump.waitForFinished(60000);
            stacks = QString::fromLocal8Bit(dump.readAllStandardOutput());
        }
        start.kill();
        start.waitForFinished(10000);
        r.told = QStringLiteral("the start did not end; it said: ") + QString::fromLocal8Bit(start.readAllStandardError())
                 + QStringLiteral("\nits threads:\n") + stacks;
        return r;
    }
    r.exitCode = start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
    r.told = QString::fromLocal8Bit(start.readAllStandardError());
    return r;
}

// A signal is delivered when the process next runs: on a busy machine a "stopped" program may
// still answer for a moment. Stopped once every thread says so.
bool everyThreadStopped(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString &thread : threads) {
        QFile stat(tasks + u'/' + thread + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray line = stat.readAll();
        // "pid (name) S …": the name may hold spaces and parentheses.
        const qsizetype after = line.lastIndexOf(')');
        if (after < 0 || after + 2 >= line.size())
            return false;
        const char state = line.at(after + 2);
        if (state != 'T' && state != 't')
            return false;
    }
    return true;
}

// Sends SIGCONT to a stopped program whatever way the case ends.
struct Resume
{
    qint64 pid;
    ~Resume() { ::kill(pid_t(pid), SIGCONT); }
};

} // namespace

// Starts that come together lose nothing (a browser's clicks, each a start of one address):
// with no program running, beside the running program or while it starts, every start exits 0
// and says nothing, and every address is queued once and stored for the next start; the same
// address twice at once is one click, queued once.
TEST(FennixProProgram, StartsThatComeTogetherLoseNothing)
{
    enum class Program { None,
                         Running,
                         Starting };
    const struct
    {
        const char *tag;
        Program program;
        int starts;
        bool sameAddress;
    } cases[] = {
        {"together-two-", Program::None, 2, false},
        {"together-three-", Program::None, 3, false},
        {"together-five-beside-", Program::Running, 5, false},
        {"together-as-it-starts-", Program::Starting, 3, false},
        {"together-same-", Program::Running, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const QProcessEnvironment env = withOwnLibrary(QLatin1String(c.tag));
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        QProcess app;
        if (c.program == Program::Running) {
            ASSERT_TRUE(startedAndLaunched(app, env));
        } else if (c.program == Program::Starting) {
            app.setProcessEnvironment(env);
            app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            app.start(QStringLiteral(FENNIXPRO_PATH), {});
            ASSERT_TRUE(app.waitForStarted(60000));
        }
        QStringList addresses;
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < c.starts; ++i) {
            addresses << QStringLiteral("http://127.0.0.1:9/%1%2").arg(QLatin1String(c.tag)).arg(c.sameAddress ? 0 : i);
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(env);
            starts.back()->start(QStringLiteral(FENNIXPRO_PATH), {addresses.back()});
        }
        // Unless a program ran before, one of them becomes it (a start may come to the lock
        // before the program still starting): the one left once the others ended.
        std::vector<QProcess *> all;
        for (const auto &start : starts)
            all.push_back(start.get());
        if (c.program == Program::Starting)
            all.push_back(&app);
        const int ending = c.program == Program::Running ? c.starts : int(all.size()) - 1;
        const auto ended = [&] {
            return int(std::count_if(all.begin(), all.end(), [](const QProcess *p) { return p->state() == QProcess::NotRunning; }));
        };
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return ended() >= ending; }, 120000)) << ended() << " of " << all.size() << " ended";
        QProcess *program = &app;
        for (QProcess *start : all) {
            if (start->state() != QProcess::NotRunning) {
                program = start;
                continue;
            }
            const QString told = start == &app ? QString() : QString::fromLocal8Bit(start->readAllStandardError());
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(start->exitCode(), 0) << told.toStdString();
            EXPECT_FALSE(told.contains(QLatin1String("not taken"))) << told.toStdString();
        }
        ASSERT_NE(program->state(), QProcess::NotRunning) << "no start became the program";
        // Once a later page is queued, every start before it has been handled.
        const QString marker = QStringLiteral("http://127.0.0.1:9/%1marker").arg(QLatin1String(c.tag));
        EXPECT_EQ(startWith(env, {pelqa("pageUrl=" + marker.toUtf8())}).exitCode, 0);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(marker); }, 60000)) << qPrintable(logText());
        const QString log = logText();
        for (const QString &url : QSet<QString>(addresses.begin(), addresses.end()))
            EXPECT_EQ(log.count(QStringLiteral("DownloadTask Added:") + url), 1) << qPrintable(url);
        ::kill(pid_t(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0);
        const QStringList stored = storedQueue(libraryOf(env));
        for (const QString &url : std::as_const(addresses))
            EXPECT_TRUE(stored.contains(url)) << qPrintable(url) << " is not stored: " << stored.join(u' ').toStdString();
    }
}

namespace {

// The environment of a home of its own under the test's home, named tag: its folders, and a
// private runtime folder of runtimeLength characters (none when 0, where the cache home of
// cacheLength characters holds the program's sockets instead).
QProcessEnvironment homeOfItsOwn(const QString &tag, int runtimeLength, int cacheLength)
{
    const QString root = TestEnvironment::home() + u'/' + tag;
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/.local/state"));
    const auto ofLength = [&](const QString &stem, int length) {
        const QString path = stem + QString(qMax(0, length - int(stem.size())), QLatin1Char('x'));
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        return path;
    };
    env.insert(QStringLiteral("XDG_CACHE_HOME"), ofLength(root + QStringLiteral("/cache-"), cacheLength));
    if (runtimeLength > 0)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), ofLength(root + QStringLiteral("/run-"), runtimeLength));
    else
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

QString logOf(const QProcessEnvironment &env)
{
    QFile f(env.value(QStringLiteral("XDG_STATE_HOME")) + QStringLiteral("/fennixpro/logs/FennixPro.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Two homes whose runtime folders are too long for a socket address (or that have none, and a
// cache home that long): a start in one never hands its address to the program of the other,
// it becomes its own home's program and takes the address there; within one home a start still
// hands over to the program that runs.
TEST(FennixProProgram, AStartNeverHandsItsAddressesToTheProgramOfAnotherHome)
{
    const struct
    {
        const char *tag;
        int runtimeLength;
        int cacheLength;
    } cases[] = {{"homes-long-runtime", 90, 40}, {"homes-no-runtime", 0, 90}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const QProcessEnvironment first = homeOfItsOwn(QLatin1String(c.tag) + QStringLiteral("-a"), c.runtimeLength, c.cacheLength);
        const QProcessEnvironment other = homeOfItsOwn(QLatin1String(c.tag) + QStringLiteral("-b"), c.runtimeLength, c.cacheLength);
        QProcess app;
        app.setProcessEnvironment(first);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(FENNIXPRO_PATH), {});
        ASSERT_TRUE(app.waitForStarted(60000));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return logOf(first).contains(QStringLiteral("application Did FinishLaunching")); }, 60000));
        const QString address = QStringLiteral("http://127.0.0.1:9/%1-from-the-other-home").arg(QLatin1String(c.tag));
        QProcess start;
        start.setProcessEnvironment(other);
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start(QStringLiteral(FENNIXPRO_PATH), {address});
        ASSERT_TRUE(start.waitForStarted(60000));
        const auto takenThere = [&] { return logOf(other).contains(QStringLiteral("DownloadTask Added:") + address); };
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return takenThere() || start.state() == QProcess::NotRunning; }, 60000));
        EXPECT_TRUE(takenThere()) << "the start of the other home ended with status " << start.exitCode();
        EXPECT_EQ(start.state(), QProcess::Running) << "it handed its address over instead of becoming its home's program";
        // Within the first home the hand-off reaches its program; once that address is in,
        // the other home's would have been too.
        const QString own = QStringLiteral("http://127.0.0.1:9/%1-own-home").arg(QLatin1String(c.tag));
        EXPECT_EQ(startWith(first, {own}).exitCode, 0);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return logOf(first).contains(QStringLiteral("DownloadTask Added:") + own); }, 60000));
        EXPECT_FALSE(logOf(first).contains(address)) << "the program of the first home took the other home's address";
        for (QProcess *program : {&start, &app}) {
            if (program->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(program->processId()), SIGTERM);
            EXPECT_TRUE(program->waitForFinished(60000));
            EXPECT_EQ(program->exitCode(), 0);
        }
    }
}

namespace {

// Whether something listens on the loopback port.
bool listensOn(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listens = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return listens;
}

// A loopback port nothing listens on now.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                       && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// Whether one of the program's children runs adb with that argument.
bool runsAdb(qint64 program, const QString &argument)
{
    for (const qint64 child : childrenOf(program))
        if (commandOf(child).contains(QStringLiteral("adb")) && commandOf(child).contains(argument))
            return true;
    return false;
}

} // namespace

// The phone bridge with the real adb (where it is installed), on a port of the test's own: a
// server that ran before the program and ended while the program looked for phones gives way to
// one the program starts, and no adb server outlives the program, whether it quits in order, is
// killed outright or crashes.
TEST(FennixProProgram, NoAdbServerOutlivesTheProgramHoweverItEnds)
{
    const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"),
                                                                               QStringLiteral("/usr/lib/android-sdk/platform-tools")});
    if (adb.isEmpty())
        GTEST_SKIP() << "no adb installed";
    const QString bin = TestEnvironment::home() + QStringLiteral("/real-adb");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile::remove(bin + QStringLiteral("/adb"));
    ASSERT_TRUE(QFile::link(adb, bin + QStringLiteral("/adb")));
    const struct
    {
        const char *name;
        int signo;
    } cases[] = {{"a quit in order", SIGTERM}, {"the program killed", SIGKILL}, {"the program crashed", SIGSEGV}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 port = freePort();
        ASSERT_NE(port, 0);
        QProcessEnvironment env = withOwnLibrary(QStringLiteral("adb-server-%1-").arg(c.signo));
        env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(port));
        env.remove(QStringLiteral("ANDROID_ADB_SERVER_ADDRESS"));
        // Ends whatever still listens on the port once the case is over, as a user would.
        struct EndServer
        {
            QProcessEnvironment env;
            ~EndServer()
            {
                QProcess end;
                end.setProcessEnvironment(env);
                end.start(QStringLiteral("adb"), {QStringLiteral("kill-server")});
                end.waitForFinished(30000);
            }
        } endServer{env};
        // A server that ran before the program: another program's, ending as that one quits.
        QProcess before;
        before.setProcessEnvironment(env);
        before.start(adb, {QStringLiteral("nodaemon"), QStringLiteral("server")});
        ASSERT_TRUE(before.waitForStarted(60000));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return listensOn(port); }, 60000)) << "the server before the program never listened";
        QProcess app;
        ASSERT_TRUE(startedAndLaunched(app, env));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return runsAdb(app.processId(), QStringLiteral("track-devices")); }, 60000))
            << "the program never looked for phones";
        before.terminate();
        ASSERT_TRUE(before.waitForFinished(30000));
        // The look goes on: a server listens on the port again.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return listensOn(port); }, 60000)) << "no server after the first ended";
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return runsAdb(app.processId(), QStringLiteral("track-devices")); }, 60000));
        ::kill(pid_t(app.processId()), c.signo);
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !listensOn(port); }, 30000)) << "an adb server outlived the program";
    }
}

// A start whose address the program cannot download (FTP, RTMP) is told which and why on
// standard error and in the desktop's notifications (a browser's start shows no standard error)
// and exits 2, as when addresses are over the bound; nothing of it is queued and its login is
// written nowhere, standard error and the notifications included. A start that becomes the
// program says the same and goes on.
TEST(FennixProProgram, AStartWithAnAddressItCannotDownloadNamesItAndFails)
{
    const DesktopNotices desktop;
    if (!desktop.ok())
        GTEST_SKIP() << "dbus-daemon could not start";
    // Each line, once a notification holds it.
    const auto notified = [&](const QStringList &lines) {
        return TestEnvironment::waitFor([&] {
            const QString shown = desktop.server->shown().join(u'\n');
            return std::all_of(lines.begin(), lines.end(), [&](const QString &line) { return shown.contains(line); });
        },
                                        30000);
    };
    const QByteArray mark = "PW-M4RK-refused";
    const QString ftp = QStringLiteral("FTP://alice:%1@127.0.0.1/x.mp4").arg(QLatin1String(mark));
    const QString rtmp = QStringLiteral("rtmp://127.0.0.1/live/x");
    const QString lowerFtp = QStringLiteral("ftp://bob:%1@127.0.0.1/y.mp4").arg(QLatin1String(mark));
    const QString web = QStringLiteral("http://127.0.0.1:9/refused-beside");
    // A page of the extension: Base64, which no mask reads.
    const QString extension = pelqa("pageUrl=rtmp://carol:" + mark + "@127.0.0.1/live/z-QV-GUES-resolution=720");
    const QString notFtp = QStringLiteral("was not taken: FennixPro downloads web pages (http://, https:// or www. addresses), not ftp addresses");
    const QString notRtmp = QStringLiteral("was not taken: FennixPro downloads web pages (http://, https:// or www. addresses), not rtmp addresses");
    QProcessEnvironment env = withOwnLibrary(QStringLiteral("refused-"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.bus);
    // The first start becomes the program: it says what it cannot download and runs on.
    QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(FENNIXPRO_PATH), {rtmp});
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 30000));
    QString firstTold;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        firstTold += QString::fromLocal8Bit(app.readAllStandardError());
        return firstTold.contains(rtmp + u' ' + notRtmp);
    },
                                         30000))
        << firstTold.toStdString();
    EXPECT_TRUE(notified({rtmp + u' ' + notRtmp})) << desktop.server->shown().join(u'\n').toStdString();

    const struct
    {
        const char *name;
        QStringList handed;
        QStringList told;
        QStringList taken;
    } cases[] = {
        {"an FTP address with a login", {ftp}, {QStringLiteral("FTP://alice:***@127.0.0.1/x.mp4 ") + notFtp}, {}},
        {"an RTMP address", {rtmp}, {rtmp + u' ' + notRtmp}, {}},
        {"a page of the extension on RTMP", {extension}, {QStringLiteral("the browser extension's request for rtmp://carol:***@127.0.0.1/live/z was not taken: the page it names "
                                                                         "cannot be downloaded: FennixPro downloads web pages (http://, https:// or www. addresses), not rtmp "
                                                                         "addresses")},
         {}},
        {"both beside a web page", {lowerFtp, web, rtmp}, {QStringLiteral("ftp://bob:***@127.0.0.1/y.mp4 ") + notFtp, rtmp + u' ' + notRtmp}, {web}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StartResult r = startWith(env, c.handed);
        EXPECT_EQ(r.exitCode, 2) << r.told.toStdString();
        for (const QString &line : c.told)
            EXPECT_TRUE(r.told.contains(QStringLiteral("FennixPro: ") + line)) << r.told.toStdString();
        EXPECT_FALSE(r.told.contains(QLatin1String(mark)) || r.told.contains(extension)) << r.told.toStdString();
        EXPECT_TRUE(notified(c.told)) << desktop.server->shown().join(u'\n').toStdString();
        for (const QString &url : c.taken)
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(url); }, 30000)) << qPrintable(url);
    }
    // Once a later page is queued, every start before it was handled.
    const QString marker = QStringLiteral("http://127.0.0.1:9/refused-marker");
    const StartResult last = startWith(env, {pelqa("pageUrl=" + marker.toUtf8())});
    EXPECT_EQ(last.exitCode, 0) << last.told.toStdString();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(marker); }, 30000)) << qPrintable(logText());
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0);
    const QStringList stored = storedQueue(libraryOf(env));
    EXPECT_TRUE(stored.contains(web)) << stored.join(u' ').toStdString();
    EXPECT_TRUE(stored.contains(marker)) << stored.join(u' ').toStdString();
    for (const QString &page : stored)
        EXPECT_TRUE(page.startsWith(QLatin1String("http://"))) << qPrintable(page) << " was queued";
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), mark, {QStringLiteral("Library.db")}), QStringList());
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), extension.toUtf8(), {QStringLiteral("Library.db")}), QStringList());
    const QString shown = desktop.server->shown().join(u'\n');
    EXPECT_FALSE(shown.contains(QLatin1String(mark)) || shown.contains(extension)) << shown.toStdString();
}

// An argument is one address: its first line, as a paste reads it, up to a second address on
// that line; blanks around it, of any kind, are a paste's. Every later line and address, also
// after a request of the browser extension, is named on standard error as not taken and the
// start exits 2, whether it hands over to the program or becomes it. A password with a raw "#"
// or "/" ends the authority early (one of digits reads as a port), a raw "@" before a raw "#"
// or a blank in a password hides where it ends: the mask still hides it, on standard error, in
// the logs and in the failed-download log, up to the "@" before the host.
TEST(FennixProProgram, AStartNamesEveryLineOfAnArgumentItDidNotTake)
{
    const QByteArray mark = "PW-M4RK-lines";
    const QString rawHash = QStringLiteral("http://user:Raw#%1@127.0.0.1:9/x").arg(QLatin1String(mark));
    const QString rawSlash = QStringLiteral("http://user:Raw/%1@127.0.0.1:9/y").arg(QLatin1String(mark));
    const QString notValid = QStringLiteral("was not taken: it is no valid web address (it names no host, or holds characters an "
                                            "address may not)");
    const auto line = [](int n) {
        return QStringLiteral("was not taken: it is line %1 of an argument, and a start takes only an argument's first line as "
                              "its address (give each address as an argument of its own)")
            .arg(n);
    };
    const QString sameLine = QStringLiteral("was not taken: it follows another address in the same argument, and a start takes "
                                            "only an argument's first address (give each address as an argument of its own)");
    const QProcessEnvironment env = withOwnLibrary(QStringLiteral("lines-"));
    // The first start becomes the program and says the same.
    QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    QProcess app;
    app.setProcessEnvironment(env);
    const QString firstB = QStringLiteral("http://127.0.0.1:9/first-b.mp4");
    // Blanks before an address are a paste's; a password of digits reads as a port, and the
    // address is taken as the fetcher reads it (host 127.0.0.1, port 9) with its mark hidden.
    const QString digits = QStringLiteral("http://127.0.0.1:9#%1@h.example/first-d").arg(QLatin1String(mark));
    app.start(QStringLiteral(FENNIXPRO_PATH), {QStringLiteral("http://127.0.0.1:9/first-a.mp4\n") + firstB, rawHash,
                                               QStringLiteral(" \u00a0http://127.0.0.1:9/first-c.mp4"), digits});
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 30000));
    QString firstTold;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        firstTold += QString::fromLocal8Bit(app.readAllStandardError());
        return firstTold.contains(firstB + u' ' + line(2)) && firstTold.contains(QStringLiteral("http://user:***@127.0.0.1:9/x ") + notValid);
    },
                                         30000))
        << firstTold.toStdString();
    for (const QString &taken : {QStringLiteral("http://127.0.0.1:9/first-a.mp4"), QStringLiteral("http://127.0.0.1:9/first-c.mp4"),
                                 QStringLiteral("http://127.0.0.1:***@h.example/first-d")})
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(taken); }, 30000)) << qPrintable(taken);
    EXPECT_FALSE(firstTold.contains(QLatin1String("first-c"))) << firstTold.toStdString();

    const struct
    {
        const char *name;
        QString handed;
        QStringList told;
        QString taken;
        int exitCode = 2;
    } cases[] = {
        {"two addresses in one argument", QStringLiteral("http://127.0.0.1:9/lines-a.mp4\nhttp://127.0.0.1:9/lines-b.mp4"), {QStringLiteral("http://127.0.0.1:9/lines-b.mp4 ") + line(2)}, QStringLiteral("http://127.0.0.1:9/lines-a.mp4")},
        {"an address broken over two lines", QStringLiteral("http://127.0.0.1:9/cut\n-c.mp4"), {QStringLiteral("-c.mp4 ") + line(2)}, QStringLiteral("http://127.0.0.1:9/cut")},
        {"Windows line ends, a blank line and a login", QStringLiteral("http://127.0.0.1:9/lines-c\r\n\r\nwww.b:%1@h.example/v\r\n").arg(QLatin1String(mark)), {QStringLiteral("www.b:***@h.example/v ") + line(3)}, QStringLiteral("http://127.0.0.1:9/lines-c")},
        {"two addresses on one line", QStringLiteral("http://127.0.0.1:9/lines-d.mp4 \thttp://127.0.0.1:9/lines-e.mp4"), {QStringLiteral("http://127.0.0.1:9/lines-e.mp4 ") + sameLine}, QStringLiteral("http://127.0.0.1:9/lines-d.mp4")},
        {"a Unicode line separator", QStringLiteral("http://127.0.0.1:9/lines-f.mp4\u2028www.g.example/v"), {QStringLiteral("www.g.example/v ") + line(2)}, QStringLiteral("http://127.0.0.1:9/lines-f.mp4")},
        {"a raw '#' in a password", rawHash, {QStringLiteral("http://user:***@127.0.0.1:9/x ") + notValid}, {}},
        {"a raw '/' in a password", rawSlash, {QStringLiteral("http://user:***@127.0.0.1:9/y ") + notValid}, {}},
        {"a blank before an address, as a paste gives it", QStringLiteral(" http://127.0.0.1:9/lines-g.mp4"), {}, QStringLiteral("http://127.0.0.1:9/lines-g.mp4"), 0},
        {"blanks of other kinds around an address", QStringLiteral("\u3000\u200b\thttp://127.0.0.1:9/lines-h.mp4\u2003 "), {}, QStringLiteral("http://127.0.0.1:9/lines-h.mp4"), 0},
        {"bidi marks, a word joiner, a byte-order mark and a soft hyphen around an address", QStringLiteral("\u200e\u2066\u2060\ufeffhttp://127.0.0.1:9/lines-n.mp4\u2069\u00ad"), {}, QStringLiteral("http://127.0.0.1:9/lines-n.mp4"), 0},
        {"a zero-width space inside an address is its own", QStringLiteral("\u200bhttp://127.0.0.1:9/lines-\u200bo.mp4"), {}, QStringLiteral("http://127.0.0.1:9/lines-%E2%80%8Bo.mp4"), 0},
        {"a request of the extension and a second line", pelqa("pageUrl=http://127.0.0.1:9/lines-i.mp4") + QStringLiteral("\nhttp://127.0.0.1:9/lines-j.mp4"), {QStringLiteral("http://127.0.0.1:9/lines-j.mp4 ") + line(2)}, QStringLiteral("http://127.0.0.1:9/lines-i.mp4")},
        {"a password of digits and a raw '#'", QStringLiteral("http://127.0.0.1:9#%1@h.example/lines-k").arg(QLatin1String(mark)), {}, QStringLiteral("http://127.0.0.1:***@h.example/lines-k"), 0},
        {"a raw '@' then a raw '#'", QStringLiteral("http://u:p@127.0.0.1:9#%1@h.example/lines-l").arg(QLatin1String(mark)), {}, QStringLiteral("http://u:***@h.example/lines-l"), 0},
        {"a blank in the password of the extension's request", pelqa("pageUrl=http://u:my " + mark + "@127.0.0.1:9/lines-m.mp4"), {}, QStringLiteral("http://u:***@127.0.0.1:9/lines-m.mp4"), 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With a second address: the same single address again within a second would be a
        // repeated click, which is not what is looked at here.
        const StartResult r = startWith(env, {c.handed, QStringLiteral("http://127.0.0.1:9/lines-beside-%1").arg(++n)});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.told.toStdString();
        EXPECT_FALSE(r.told.contains(QLatin1String("a second"))) << r.told.toStdString();
        for (const QString &told : c.told)
            EXPECT_TRUE(r.told.contains(QStringLiteral("FennixPro: ") + told)) << r.told.toStdString();
        EXPECT_EQ(r.told.count(QLatin1String("was not taken")), c.told.size()) << r.told.toStdString();
        EXPECT_FALSE(r.told.contains(QLatin1String(mark))) << r.told.toStdString();
        if (!c.taken.isEmpty()) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(c.taken); }, 30000)) << qPrintable(c.taken);
        }
    }
    // The forms with a password were taken and failed on the closed port: their failure, with
    // the engine's log of the task, is in the failed-download log (searched below with the rest).
    const QString failedLog = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/iQuenmark Orrisca Studio/DownloadFailedLog.plist");
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        QFile f(failedLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("http://u:***@127.0.0.1:9/lines-m.mp4");
    },
                                         60000));
    // One address an argument, lines of its own or not: the start that gives them apart takes both.
    const StartResult apart = startWith(env, {QStringLiteral("http://127.0.0.1:9/apart-a"), QStringLiteral("http://127.0.0.1:9/apart-b")});
    EXPECT_EQ(apart.exitCode, 0) << apart.told.toStdString();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(QStringLiteral("http://127.0.0.1:9/apart-b")); }, 30000));
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    firstTold += QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_FALSE(firstTold.contains(QLatin1String(mark))) << firstTold.toStdString();
    const QStringList stored = storedQueue(libraryOf(env));
    for (const QString &page : {QStringLiteral("http://127.0.0.1:9/lines-b.mp4"), QStringLiteral("-c.mp4"), firstB})
        EXPECT_FALSE(stored.contains(page)) << qPrintable(page);
    // Nor inside the address taken before it.
    for (const QString &page : stored)
        EXPECT_FALSE(page.contains(QLatin1String("lines-e")) || page.contains(QLatin1String("g.example"))) << qPrintable(page);
    // The password is in no file of the home nor of the runtime folder, the logs (the helper's
    // and the engine's too), the failed-download log and the counters included; only the queue
    // keeps an address whole, so that a download resumes with its login.
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), mark, {QStringLiteral("Library.db")}).join(u' ').toStdString(), "");
}

namespace {

// The program started with no address and a fresh log, its errors on the test's.
bool startedWithoutAddresses(QProcess &app, const QProcessEnvironment &env)
{
    QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(FENNIXPRO_PATH), {});
    return app.waitForStarted(60000);
}

int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// Files an older version left with the user's logins or addresses, readable by others (the
// settings with a favourite site's password, the failed-download log with an address whole), are
// written again at start: the owner's alone, without the password. Nothing under the home holds
// it once the program has started, nor after it quit.
TEST(FennixProProgram, OlderFilesWithLoginsAreWrittenAgainPrivateAtStart)
{
    const QByteArray mark = "PW-M4RK-older";
    const QProcessEnvironment env = withOwnLibrary(QStringLiteral("older-"));
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/iQuenmark Orrisca Studio/FennixPro.conf");
    const QString failedLog = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/iQuenmark Orrisca Studio/DownloadFailedLog.plist");
    {
        UserDefaults defaults(settings);
        defaults.setObject(QStringLiteral("NavSitesArrayKey"),
                           QVariantList{olderSiteArchive(QStringLiteral("http://user:%1@127.0.0.1:9/page").arg(QLatin1String(mark)))});
        ASSERT_TRUE(defaults.synchronize());
    }
    QDir().mkpath(QFileInfo(failedLog).path());
    const QVariantMap entry{{QStringLiteral("core"), QStringLiteral("engine log of http://user:%1@127.0.0.1:9/x.mp4").arg(QLatin1String(mark))},
                            {QStringLiteral("FailedURL"), QStringLiteral("http://user:%1@127.0.0.1:9/x.mp4").arg(QLatin1String(mark))}};
    // A password of digits and a raw "#" reads as a port.
    const QVariantMap digits{{QStringLiteral("core"), QStringLiteral("engine log of http://user:2024#%1@127.0.0.1:9/y.mp4").arg(QLatin1String(mark))},
                             {QStringLiteral("FailedURL"), QStringLiteral("http://user:2024#%1@127.0.0.1:9/y.mp4").arg(QLatin1String(mark))}};
    ASSERT_TRUE(PropertyList::writeFile(failedLog, QVariantList{digits, entry}));
    for (const QString &path : {settings, failedLog}) {
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        ASSERT_EQ(TestEnvironment::filesHolding(QFileInfo(path).path(), mark), QStringList{path});
    }

    QProcess app;
    ASSERT_TRUE(startedWithoutAddresses(app, env));
    const auto privateAndClean = [&] {
        return modeOf(settings) == 0600 && modeOf(failedLog) == 0600
               && TestEnvironment::filesHolding(TestEnvironment::home(), mark).isEmpty();
    };
    EXPECT_TRUE(TestEnvironment::waitFor(privateAndClean, 60000))
        << std::oct << modeOf(settings) << " " << modeOf(failedLog) << " "
        << TestEnvironment::filesHolding(TestEnvironment::home(), mark).join(u' ').toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_TRUE(privateAndClean());
    // What stays: the site without its password (among the empty places of the grid), the
    // failure masked.
    UserDefaults after(settings);
    EXPECT_EQ(after.arrayForKey(QStringLiteral("NavSitesArrayKey")).size(), 12);
    QFile kept(settings);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("http://user@127.0.0.1:9/page"));
    EXPECT_EQ(PropertyList::readFile(failedLog).toList().value(0).toMap().value(QStringLiteral("FailedURL")).toString(),
              QStringLiteral("http://user:***@127.0.0.1:9/y.mp4"));
    EXPECT_EQ(PropertyList::readFile(failedLog).toList().value(1).toMap().value(QStringLiteral("FailedURL")).toString(),
              QStringLiteral("http://user:***@127.0.0.1:9/x.mp4"));
}

// A failed-download log an older version left cut short by a crash, readable by others, is set
// aside for inspection: masked and the owner's alone before it is moved, and nothing under the
// home holds the password.
TEST(FennixProProgram, AnOlderFailedDownloadLogCutShortIsSetAsideMaskedAndPrivate)
{
    const QByteArray mark = "PW-M4RK-cut";
    const QProcessEnvironment env = withOwnLibrary(QStringLiteral("older-cut-"));
    const QString folder = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/iQuenmark Orrisca Studio");
    const QString failedLog = folder + QStringLiteral("/DownloadFailedLog.plist");
    const QByteArray whole = PropertyList::toXml(QVariantList{QVariantMap{
        {QStringLiteral("core"), QStringLiteral("GET http://user:%1@127.0.0.1:9/a.mp4 failed").arg(QLatin1String(mark))},
        {QStringLiteral("FailedURL"), QStringLiteral("http://user:2024#%1@127.0.0.1:9/a.mp4").arg(QLatin1String(mark))}}});
    ASSERT_TRUE(TestEnvironment::writeFile(failedLog, whole.left(whole.lastIndexOf("</string>"))));
    ASSERT_TRUE(QFile::setPermissions(failedLog, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    QProcess app;
    ASSERT_TRUE(startedWithoutAddresses(app, env));
    const auto asideFiles = [&] {
        return QDir(folder).entryInfoList({QStringLiteral("DownloadFailedLog.plist.damaged-*")}, QDir::Files);
    };
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return asideFiles().size() == 1; }, 60000));
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    const QFileInfoList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(modeOf(aside.first().filePath()), 0600);
    QFile kept(aside.first().filePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    EXPECT_TRUE(text.contains("http://user:***@127.0.0.1:9/a.mp4 failed")) << text.constData();
    EXPECT_TRUE(text.contains("<string>http://user:***@127.0.0.1:9/a.mp4</string>")) << text.constData();
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), mark), QStringList());
}

// A start the program did not answer in time (it was stopped: SIGSTOP, a debugger, a suspend)
// says so and exits 1, and its address is never queued, not when the program runs again and
// not at the next start; a start after it is taken as usual.
TEST(FennixProProgram, AStartTheStoppedProgramDidNotAnswerIsNeverQueued)
{
    const struct
    {
        const char *tag;
        bool raw; // the hand-off's own messages instead of a second FennixPro
    } cases[] = {{"stopped-start-", false}, {"stopped-raw-", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const QProcessEnvironment env = withOwnLibrary(QLatin1String(c.tag));
        QProcess app;
        ASSERT_TRUE(startedAndLaunched(app, env));
        const QString unanswered = QStringLiteral("http://127.0.0.1:9/%1unanswered").arg(QLatin1String(c.tag));
        {
            Resume resume{app.processId()};
            ASSERT_EQ(::kill(pid_t(app.processId()), SIGSTOP), 0);
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return everyThreadStopped(app.processId()); }, 30000))
                << "the program never stopped";
            if (c.raw) {
                // Sent and never answered: the peer gives up and goes, as a start does.
                std::unique_ptr<NamedConnection> peer = NamedConnection::connectTo(QString::fromLatin1(URLHandOff::DefaultName));
                ASSERT_TRUE(peer);
                ASSERT_TRUE(peer->sendMessage(QString::fromLatin1(URLHandOff::MessageName), unanswered.toUtf8()));
                ASSERT_TRUE(peer->waitForSent(5000));
                EXPECT_FALSE(peer->waitForReply(1000, nullptr, nullptr));
            } else {
                const StartResult r = startWith(env, {unanswered});
                EXPECT_EQ(r.exitCode, 1) << r.told.toStdString();
                EXPECT_TRUE(r.told.contains(QStringLiteral("did not confirm within 10 s"))) << r.told.toStdString();
            }
        }
        // Running again: a later start is taken; once it is in, the earlier one was read too.
        const QString later = QStringLiteral("http://127.0.0.1:9/%1later").arg(QLatin1String(c.tag));
        const StartResult r = startWith(env, {later});
        EXPECT_EQ(r.exitCode, 0) << r.told.toStdString();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return queuedInLog(later); }, 30000)) << qPrintable(logText());
        EXPECT_FALSE(queuedInLog(unanswered));
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitCode(), 0);
        const QStringList stored = storedQueue(libraryOf(env));
        EXPECT_TRUE(stored.contains(later)) << stored.join(u' ').toStdString();
        EXPECT_FALSE(stored.contains(unanswered)) << "queued for the next start though its start said it was not taken";
    }
}

// From the moment a quit begins, a start is refused with a clear message and a non-zero exit, or
// its address is stored for the next start: a start that exits 0 is in the stored queue, one
// that does not is not. Hand-offs race SIGTERM; starts come during a quit held up by a locked
// database.
TEST(FennixProProgram, AStartDuringTheQuitIsRefusedOrStoredForTheNextStart)
{
    const struct
    {
        const char *tag;
        bool lockDatabase;
    } cases[] = {{"quit-race-", false}, {"quit-locked-", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const QProcessEnvironment env = withOwnLibrary(QLatin1String(c.tag));
        QProcess app;
        ASSERT_TRUE(startedAndLaunched(app, env));
        const QString library = libraryOf(env);
        ASSERT_FALSE(library.isEmpty());
        sqlite3 *lock = nullptr;
        if (c.lockDatabase) {
            ASSERT_EQ(sqlite3_open(QFile::encodeName(library).constData(), &lock), SQLITE_OK);
            sqlite3_busy_timeout(lock, 10000);
            ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QStringList taken, refused;
        int saidQuitting = 0;
        ::kill(pid_t(app.processId()), SIGTERM);
        // Without the lock: hand-offs one after another from the signal on, until one is refused
        // or the program has gone. Each one the window hands on waits for the database when it
        // is locked: there only real starts come, once the quit is under way.
        for (int i = 0; !c.lockDatabase && i < 1000 && app.state() == QProcess::Running && saidQuitting == 0; ++i) {
            const QString url = QStringLiteral("http://127.0.0.1:9/%1%2").arg(QLatin1String(c.tag)).arg(i);
            QString error;
            int dropped = 0;
            // Pages, each its own.
            if (URLHandOff().sendToRunningInstance({pelqa("pageUrl=" + url.toUtf8())}, &error, nullptr, &dropped) && dropped == 0) {
                taken << url;
                continue;
            }
            refused << url;
            EXPECT_FALSE(error.isEmpty());
            if (error.contains(QStringLiteral("no connection registered")))
                break; // gone
            saidQuitting += error.contains(QStringLiteral("is quitting and did not take the addresses"));
        }
        if (c.lockDatabase) {
            ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("applicationWillTerminate]")); }, 30000));
            // All at once: the quit is held only while the program waits for the database, and
            // on a busy machine three starts one after another can outlast that wait.
            std::vector<std::unique_ptr<QProcess>> starts;
            QStringList urls;
            for (int i = 0; i < 3; ++i) {
                urls << QStringLiteral("http://127.0.0.1:9/%1start-%2").arg(QLatin1String(c.tag)).arg(i);
                starts.push_back(std::make_unique<QProcess>());
                starts.back()->setProcessEnvironment(env);
                starts.back()->start(QStringLiteral(FENNIXPRO_PATH), {urls.back()});
            }
            int saidQuittingAtStart = 0;
            for (size_t i = 0; i < starts.size(); ++i) {
                QProcess &start = *starts[i];
                // One that got in only once the quitting program had let go runs as the program
                // itself: it came after the quit, not during it, and is ended here.
                const auto ended = [&] { return start.state() == QProcess::NotRunning; };
                TestEnvironment::waitFor([&] { return ended() || app.state() == QProcess::NotRunning; }, 60000);
                if (!ended() && !TestEnvironment::waitFor(ended, 10000)) {
                    ASSERT_EQ(app.state(), QProcess::NotRunning) << "a start during the held quit did not end";
                    std::printf("%s came after the quit had ended\n", qPrintable(urls[int(i)]));
                    continue;
                }
                const QString told = QString::fromLocal8Bit(start.readAllStandardError());
                EXPECT_EQ(start.exitCode(), 1) << told.toStdString();
                EXPECT_TRUE(told.contains(QStringLiteral("is quitting and did not take the addresses"))) << told.toStdString();
                saidQuittingAtStart += told.contains(QStringLiteral("is quitting and did not take the addresses"));
                (start.exitCode() == 0 ? taken : refused) << urls[int(i)];
            }
            EXPECT_GT(saidQuittingAtStart, 0) << "the quit was not held up by the locked database";
            sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(lock);
            for (const auto &start : starts)
                if (start->state() != QProcess::NotRunning) {
                    ::kill(pid_t(start->processId()), SIGTERM);
                    EXPECT_TRUE(start->waitForFinished(60000));
                }
        }
        ASSERT_TRUE(app.waitForFinished(120000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        const QStringList stored = storedQueue(library);
        for (const QString &url : std::as_const(taken))
            EXPECT_TRUE(stored.contains(url)) << qPrintable(url) << " was taken and is not stored";
        for (const QString &url : std::as_const(refused))
            EXPECT_FALSE(stored.contains(url)) << qPrintable(url) << " was refused and is stored";
        std::printf("%s: %lld taken, %lld refused (%d said the program was quitting)\n", c.tag, qint64(taken.size()),
                    qint64(refused.size()), saidQuitting);
    }
}

// A FIFO (or a link) planted at the program's own log neither holds up the start nor loses a
// handed address; the log lines go to standard error instead.
TEST(FennixProProgram, AFifoAtItsOwnLogHoldsUpNeitherTheStartNorAHandOff)
{
    const QString log = AppPaths::logFolder() + QStringLiteral("/FennixPro.log");
    ASSERT_TRUE(SpecialFiles::plant(SpecialFiles::Kind::Fifo, log));
    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    app.start(QStringLiteral(FENNIXPRO_PATH), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    QByteArray errors;
    const auto said = [&](const QByteArray &text) {
        return TestEnvironment::waitFor([&] {
            errors += app.readAllStandardError();
            return errors.contains(text);
        },
                                        60000);
    };
    const bool started = said("application Did FinishLaunching");
    if (!started) {
        app.kill(); // a program stuck in open() ignores SIGTERM
        app.waitForFinished(10000);
        FAIL() << "the start never finished\n"
               << errors.toStdString();
    }
    std::printf("start with a FIFO at the log: %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(errors.contains("the log " + QFile::encodeName(log) + " is not used (a FIFO)")) << errors.toStdString();
    QProcess second;
    second.setProcessEnvironment(offscreen());
    second.start(QStringLiteral(FENNIXPRO_PATH), {QStringLiteral("http://127.0.0.1:9/past-the-fifo")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(said("http://127.0.0.1:9/past-the-fifo")) << errors.toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    struct stat st = {};
    EXPECT_EQ(::lstat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    QFile::remove(log);
}
