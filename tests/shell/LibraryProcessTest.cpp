// The FennixPro program itself, on a private X server with a window manager, downloading from a
// loopback server an address that carries a marked password, while its library cannot take the
// finished download: held locked by another program, or on a disk that is full and stays full
// at the next start. No file the runs write holds the password (the queue's database, which
// keeps the address to resume, set apart), and the finished download reaches the library
// without being fetched again. Started over a library or settings file it cannot use, it says
// so in a box over its window.
#include "platform/AppPaths.h"
#include "platform/FileLock.h"
#include "platform/KeyedArchiver.h"
#include "platform/NamedConnection.h"
#include "platform/ProcessTree.h"
#include "platform/UnixSignalQuit.h"
#include "platform/UserDefaults.h"
#include "recording/EndChildProcess.h"
#include "recording/PrivateXServer.h"
#include "reelgrab/QVReelgrabTask.h"
#include "shell/URLHandOff.h"
#include "support/RefusedRuntimeFolders.h"
#include "support/ScreenFrames.h"
#include "support/NotificationServer.h"
#include "support/SmallDisk.h"
#include "support/StoppingDisk.h"
#include "support/TestEnvironment.h"
#include "support/WindowManagerClose.h"
#include "support/XFakeInput.h"

#include "ProgramOnDisplay.h"

#include "LoopbackServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray Password = "pw-M4RK-d15k-77e1";

// One value of the library file, read beside the program's own connections; -1 when unread.
qint64 number(const QString &library, const QByteArray &query)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    qint64 value = -1;
    if (sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
        && sqlite3_prepare_v2(db, query.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

QString text(const QString &library, const QByteArray &query)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
        && sqlite3_prepare_v2(db, query.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// The room the list of downloads keeps for itself beside the library file.
QString reserveBeside(const QString &library)
{
    const QFileInfo file(library);
    return file.dir().filePath(QLatin1Char('.') + file.fileName() + QStringLiteral(".reserve"));
}

// Every file under the folders that holds the password, the library file (the queue's database)
// and its journal files set apart.
QStringList filesWithThePassword(const QStringList &folders)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().startsWith(QLatin1String("Library.db")) || QFileInfo(path).isSymLink())
                continue;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(Password))
                found << path;
        }
    }
    return found;
}

qint64 heldBytesAskedAgain(const std::vector<std::string> &ranges, size_t from, const QByteArray &partFile, int *resumed);

class FennixProLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = startDisplay(m_x, m_wm); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        m_clip = TestEnvironment::noisyVideoClip();
        if (m_clip.isEmpty())
            GTEST_SKIP() << "no ffmpeg to make the served video";
    }
    void TearDown() override
    {
        if (m_wm.state() != QProcess::NotRunning)
            endChildProcess(m_wm);
        m_x.reset();
    }
    // The served film (at bytesPerSecond, 0: at once), held before its last 4 KiB until
    // release(); its address with the login.
    QString serveHeld(const std::string &path, int64_t bytesPerSecond = 0)
    {
        return serveHeldWithoutLogin(path, bytesPerSecond)
            .replace(QStringLiteral("://"), QStringLiteral("://alice:") + QString::fromLatin1(Password) + QLatin1Char('@'));
    }
    QString serveHeldWithoutLogin(const std::string &path, int64_t bytesPerSecond)
    {
        LoopbackServer::Resource r;
        r.body = std::string(m_clip.constData(), size_t(m_clip.size()));
        r.contentType = "video/mp4";
        r.bytesPerSecond = bytesPerSecond;
        m_server.add(path, r);
        m_server.gate(path, m_clip.size() - 4096);
        return QString::fromStdString(m_server.url(path));
    }
    // A stream of two pieces as sites send it (MPEG-TS pieces under an HLS list) at /name/, its
    // last piece held before its last 4 KiB until release(lastPiece); the list's address. The
    // pieces in order are the stream a download of it writes.
    QString serveStream(const QString &name, QByteArray *stream, std::string *lastPiece)
    {
        const QString made = TestEnvironment::home() + u'/' + name + QStringLiteral("-source");
        QDir().mkpath(made);
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=2:size=320x240:rate=25,noise=alls=60:allf=t"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-crf"),
                  QStringLiteral("23"), QStringLiteral("-g"), QStringLiteral("25"),
                  QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"),
                  QStringLiteral("-hls_list_size"), QStringLiteral("0"), QStringLiteral("-hls_segment_filename"),
                  made + QStringLiteral("/seg%d.ts"), made + QStringLiteral("/list.m3u8")});
        if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
            return {};
        const std::string base = "/" + name.toStdString() + "/";
        QFile list(made + QStringLiteral("/list.m3u8"));
        if (!list.open(QIODevice::ReadOnly))
            return {};
        LoopbackServer::Resource playlist;
        playlist.body = list.readAll().toStdString();
        playlist.contentType = "application/vnd.apple.mpegurl";
        m_server.add(base + "list.m3u8", playlist);
        stream->clear();
        QByteArray last;
        for (int i = 0; QFileInfo::exists(made + QStringLiteral("/seg%1.ts").arg(i)); ++i) {
            QFile piece(made + QStringLiteral("/seg%1.ts").arg(i));
            if (!piece.open(QIODevice::ReadOnly))
                return {};
            last = piece.readAll();
            *stream += last;
            LoopbackServer::Resource ts;
            ts.body = std::string(last.constData(), size_t(last.size()));
            ts.contentType = "video/mp2t";
            *lastPiece = base + "seg" + std::to_string(i) + ".ts";
            m_server.add(*lastPiece, ts);
        }
        if (stream->size() == last.size())
            return {}; // one piece: nothing is written before the held one
        m_server.gate(*lastPiece, last.size() - 4096);
        m_lastPieceBytes = last.size();
        return QString::fromStdString(m_server.url(base + "list.m3u8"));
    }
    // Waits until the download holds every piece but the last (held) one, written on the disk.
    bool heldAtTheLastPiece(const QString &movies, const QByteArray &stream, const std::string &lastPiece)
    {
        const qint64 before = stream.size() - m_lastPieceBytes;
        return TestEnvironment::waitFor(
            [&] {
                if (m_server.bodyBytesSent(lastPiece) < m_lastPieceBytes - 4096)
                    return false;
                // The engine's part file, not any file of that size (a shader cache).
                QDirIterator it(movies, {QStringLiteral("*.cvpart")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext())
                    if (QFileInfo(it.next()).size() >= before)
                        return true;
                return false;
            },
            90000);
    }
    static QString libraryIn(const QString &dataHome)
    {
        QDirIterator it(dataHome, {QStringLiteral("Library.db")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    // Starts the program again; once its download is in the library, quits it: the library and
    // the file the row names.
    static void finishedAtTheNextStart(Program &app, const QString &dataHome, QString *library, QString *file)
    {
        ASSERT_TRUE(app.start()) << qPrintable(logText());
        *library = libraryIn(dataHome);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(*library, "SELECT COUNT(*) FROM Downloaded") == 1; }, 90000))
            << qPrintable(logText()) << qPrintable(Program::errorText());
        *file = text(*library, "SELECT FilePath FROM Downloaded");
        ASSERT_TRUE(app.quit());
    }
    // The downloaded file, whole, under the home (not in the data folder).
    QString wholeDownload(const QString &name) const
    {
        QDirIterator it(TestEnvironment::home(), {name}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).size() == m_clip.size())
                return path;
        }
        return {};
    }
    // The program quit while downloading path into videos: what it kept there is taken back by
    // the next start, which asks for no byte the file held and finishes the served film.
    void resumesWhereItStopped(Program &app, const QString &dataHome, const QString &videos, const std::string &path)
    {
        QDirIterator parts(videos, {QStringLiteral("*.cvpart")}, QDir::Files | QDir::Hidden);
        ASSERT_TRUE(parts.hasNext()) << "nothing kept";
        QFile part(parts.next());
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        const QByteArray kept = part.readAll();
        part.close();
        const size_t asked = m_server.rangeHeaders(path).size();

        m_server.release(path);
        QString library, file;
        ASSERT_NO_FATAL_FAILURE(finishedAtTheNextStart(app, dataHome, &library, &file));
        QFile whole(file);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly)) << qPrintable(file);
        EXPECT_TRUE(whole.readAll() == m_clip) << "not the served film";
        int resumed = 0;
        EXPECT_EQ(heldBytesAskedAgain(m_server.rangeHeaders(path), asked, kept, &resumed), 0) << "asked again for bytes it held";
        EXPECT_GT(resumed, 0) << "started over";
    }
    // Waits until the queue has noted that many downloads under way and their sizes.
    static bool noted(const QString &dataHome, QString *library, int downloads = 1)
    {
        return TestEnvironment::waitFor(
            [&] {
                *library = libraryIn(dataHome);
                return !library->isEmpty()
                       && number(*library, "SELECT COUNT(*) FROM Downloading WHERE Size > 0 AND Status = 5") == downloads;
            },
            90000);
    }

    // The program downloading path with its data on disk, held until the queue has noted the
    // download; then the disk is filled, the room the list keeps for itself spent too: a disk
    // that takes nothing more.
    void notedThenFull(Program &app, SmallDisk &disk, const std::string &path, const QString &dataHome, QString *library)
    {
        ASSERT_TRUE(app.start({serveHeld(path)})) << qPrintable(logText());
        ASSERT_TRUE(noted(dataHome, library)) << qPrintable(logText());
        ASSERT_TRUE(QFile::remove(reserveBeside(*library)));
        ASSERT_TRUE(disk.fill());
    }
    // The next start lists the download, reads everything, and asks the server for nothing more
    // than the requests made so far.
    void listedAtTheNextStart(Program &app, const QString &library, const QByteArray &inLibrary, const std::string &path,
                              int requests)
    {
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("Finish Downloaded Item")); }, 30000));
        EXPECT_FALSE(logText().contains(QStringLiteral("could not be read")));
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(number(library, inLibrary), 1);
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
        EXPECT_EQ(m_server.requests(path), requests) << "fetched again";
        EXPECT_EQ(filesWithThePassword({TestEnvironment::home()}), QStringList());
    }

    // Ctrl+Q on the window while a download runs: the quit question is up.
    static void askedWhetherToQuit(XFakeInput &input)
    {
        // The window takes the keys once it has the X server's focus.
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                input.controlChord(QLatin1Char('q'));
                return TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("tasks are running: asking")); }, 3000);
            },
            60000))
            << qPrintable(logText());
    }
    // The program asked to quit (a signal, or Ctrl+Q on its window answered "Quit" with Return)
    // while its disk takes no store: it ends by itself within seconds, with success, the list
    // not saved said on standard error and in the log, no box waiting for an answer.
    void quitsSayingTheListWasNotSaved(Program &app, int signo)
    {
        QElapsedTimer ending;
        if (signo) {
            ending.start();
            ::kill(pid_t(app.processId()), signo);
        } else {
            const QByteArray hadDisplay = qgetenv("DISPLAY");
            qputenv("DISPLAY", m_x->display().toUtf8());
            XFakeInput input;
            qputenv("DISPLAY", hadDisplay);
            ASSERT_TRUE(input.ok());
            ASSERT_NO_FATAL_FAILURE(askedWhetherToQuit(input));
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    input.type(QString(), true);
                    return TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("applicationShouldTerminate] quitting")); }, 3000);
                },
                60000))
                << qPrintable(logText());
            ending.start();
        }
        ASSERT_TRUE(app.waitForEnd()) << qPrintable(logText());
        std::printf("the program ended %lld ms after it was asked to quit\n", qlonglong(ending.elapsed()));
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        EXPECT_EQ(app.exitCode(), 0);
        const QString told = QStringLiteral("The list of downloads could not be saved: the disk is full.");
        EXPECT_TRUE(Program::errorText().contains(QStringLiteral("FennixPro: ") + told)) << qPrintable(Program::errorText());
        EXPECT_TRUE(logText().contains(QStringLiteral("told: ") + told)) << qPrintable(logText());
    }

    std::unique_ptr<PrivateXServer> m_x;
    QProcess m_wm;
    LoopbackServer m_server;
    QByteArray m_clip;
    qint64 m_lastPieceBytes = 0;
};

// Every file under folder with its size, a line each: what took a small disk's room.
QString filesOn(const QString &folder)
{
    QString list;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        list += QStringLiteral("%1 %2\n").arg(QFileInfo(path).size()).arg(path);
    }
    return list;
}

// The program's download folder (under the user's video folder) and its work folder on the
// small disk at movies, with no reserve kept free (an 8 MiB disk is all reserve otherwise).
void downloadOnto(Program &app, const QString &movies)
{
    app.setEnvironment(QStringLiteral("XDG_CACHE_HOME"), movies + QStringLiteral("/.cache"));
    app.setEnvironment(QStringLiteral("CORVIDASH_DISK_RESERVE"), QStringLiteral("0"));
    app.setEnvironment(QStringLiteral("CORVIDASH_OPEN_RESERVE"), QStringLiteral("0"));
    // The GL driver's shader cache would take the small disk's room at its own moments.
    app.setEnvironment(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
}

} // namespace

// Another program holds Library.db locked while the download finishes and while the program
// quits: the record kept for the next start holds the address without its login, and the next
// start puts the download in the library with the address whole.
TEST_F(FennixProLibrary, ALockedLibraryKeepsNoLoginInTheRecordItKeeps)
{
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-locked");
    const QString address = serveHeld("/locked-film.mp4");
    Program app(m_x->display(), dataHome);
    ASSERT_TRUE(app.start({address})) << qPrintable(logText());
    QString library;
    ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(library).constData(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    m_server.release("/locked-film.mp4");
    const QString kept = QFileInfo(library).absolutePath() + QStringLiteral("/PendingLibraryRecords.json");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo::exists(kept); }, 90000)) << qPrintable(logText());
    const QString file = wholeDownload(QStringLiteral("locked-film*.mp4"));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(app.quit());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    QFile record(kept);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the record is kept for the next start";
    const QByteArray held = record.readAll();
    EXPECT_FALSE(held.contains(Password)) << held.constData();
    EXPECT_TRUE(held.contains(QFileInfo(file).fileName().toUtf8())) << held.constData();
    EXPECT_EQ(filesWithThePassword({TestEnvironment::home()}), QStringList());

    const int requests = m_server.requests("/locked-film.mp4");
    ASSERT_TRUE(app.start());
    const QByteArray inLibrary = "SELECT COUNT(*) FROM Downloaded WHERE FilePath = '" + file.toUtf8() + "'";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, inLibrary) == 1; }, 30000)) << qPrintable(logText());
    EXPECT_EQ(text(library, "SELECT PageURL FROM Downloaded"), address) << "the library keeps the address it downloaded";
    ASSERT_TRUE(app.quit());
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
    EXPECT_EQ(m_server.requests("/locked-film.mp4"), requests) << "fetched again";
    EXPECT_EQ(filesWithThePassword({TestEnvironment::home()}), QStringList());
}

// The disk fills as the download finishes, the program is ended (SIGTERM) and started again
// while nothing is free: the window says the library could not be read, and once there is room
// the library is read again without a restart and holds the download; a third start lists it,
// and nothing is fetched again.
TEST_F(FennixProLibrary, AFinishedDownloadOnADiskStillFullAtTheNextStartReachesTheLibrary)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-full");
    SmallDisk disk(dataHome);
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const std::string path = "/full-film.mp4";
    Program app(m_x->display(), dataHome);
    QString library;
    ASSERT_NO_FATAL_FAILURE(notedThenFull(app, disk, path, dataHome, &library));
    m_server.release(path);
    QString file;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        file = wholeDownload(QStringLiteral("full-film*.mp4"));
        return !file.isEmpty() && logText().contains(QStringLiteral("finished download not stored yet"));
    },
                                         90000))
        << qPrintable(logText());
    ASSERT_TRUE(app.quit());
    const int requests = m_server.requests(path);
    // Whether the last close left SQLite's shared-memory index beside the file depends on
    // whether its checkpoint found room; without it no connection can read the file while the
    // disk is full (a disk I/O error), which is the case here.
    QFile::remove(library + QStringLiteral("-shm"));
    ASSERT_TRUE(disk.fill()) << "the index's room is taken again";

    // Started again while nothing is free: the window says why the library is empty.
    ASSERT_TRUE(app.start());
    const QString told = QStringLiteral("told: The library could not be read: the disk is full.");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(told); }, 30000)) << qPrintable(logText());
    // Room again, while it runs: the library is read again and takes the download.
    disk.makeRoom();
    const QByteArray inLibrary = "SELECT COUNT(*) FROM Downloaded WHERE FilePath = '" + file.toUtf8() + "'";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, inLibrary) == 1; }, 60000)) << qPrintable(logText());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(QStringLiteral("library read again")); }, 30000))
        << qPrintable(logText());
    ASSERT_TRUE(app.quit());

    // The third start lists it, and asks the server for nothing.
    listedAtTheNextStart(app, library, inLibrary, path, requests);
}

// A stream whose MP4 copy finds no room where the downloads go (the disk holds the stream
// whole, not a second copy): the stream it came in is the finished file and enters the library
// as it is, once; nothing is fetched again.
TEST_F(FennixProLibrary, AStreamWhoseMp4FindsNoRoomEntersTheLibraryAsItCame)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    QByteArray stream;
    std::string lastPiece;
    const QString address = serveStream(QStringLiteral("kept"), &stream, &lastPiece);
    ASSERT_FALSE(address.isEmpty()) << "no stream of two pieces made";
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    SmallDisk disk(movies);
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-stream");
    Program app(m_x->display(), dataHome);
    downloadOnto(app, movies);
    ASSERT_TRUE(app.start({address})) << qPrintable(logText());
    ASSERT_TRUE(heldAtTheLastPiece(movies, stream, lastPiece)) << qPrintable(logText());
    // Room for the last piece, the engine's least reserve (2% of the disk) and what else the
    // download writes there meanwhile, not for a copy of the stream.
    ASSERT_TRUE(disk.fill(m_lastPieceBytes + 8 * 1024 * 1024 / 50 + 512 * 1024));
    const QString before = filesOn(movies);
    m_server.release(lastPiece);

    QString library;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        library = libraryIn(dataHome);
        return !library.isEmpty() && number(library, "SELECT COUNT(*) FROM Downloaded WHERE FilePath LIKE '%.ts'") == 1;
    },
                                         90000))
        << qPrintable(logText()) << "\non the disk when the last piece came:\n"
        << qPrintable(before) << "\nnow:\n"
        << qPrintable(filesOn(movies));
    const QString file = text(library, "SELECT FilePath FROM Downloaded");
    EXPECT_TRUE(file.startsWith(movies + u'/')) << qPrintable(file);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << qPrintable(file);
    EXPECT_TRUE(kept.readAll() == stream) << "the stream as it came, whole";
    ASSERT_TRUE(app.quit());
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloaded"), 1);
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
    EXPECT_EQ(m_server.requests(lastPiece), 1) << "fetched again";
}

// A download that fails for want of room, on a disk full before it starts or full when its last
// piece comes, waits for room, and its row says so, also after a restart; once there is room it
// starts again by itself and its file reaches the library without a Retry.
TEST_F(FennixProLibrary, ADownloadThatFoundNoRoomStartsAgainOnceThereIsRoom)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    struct Case
    {
        const char *name;
        bool fullBeforeStart;  // a film, on a disk full before the start; else a stream's last piece
        bool restartWhileFull; // the program ends while the task waits, and starts again
    };
    const Case cases[] = {{"full before the start", true, false},
                          {"full at the last piece", false, false},
                          {"still full at the next start", false, true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("room-%1").arg(++n);
        QByteArray stream;
        std::string held;
        const QString address = c.fullBeforeStart ? serveHeld("/" + name.toStdString() + ".mp4")
                                                  : serveStream(name, &stream, &held);
        if (c.fullBeforeStart)
            held = "/" + name.toStdString() + ".mp4";
        ASSERT_FALSE(address.isEmpty());
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        SmallDisk disk(movies);
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-%1").arg(name);
        Program app(m_x->display(), dataHome);
        downloadOnto(app, movies);
        if (c.fullBeforeStart) {
            ASSERT_TRUE(disk.fill());
            m_server.release(held);
        }
        ASSERT_TRUE(app.start({address})) << qPrintable(logText());
        if (!c.fullBeforeStart) {
            ASSERT_TRUE(heldAtTheLastPiece(movies, stream, held)) << qPrintable(logText());
            ASSERT_TRUE(disk.fill());
            m_server.release(held);
        }
        const auto waiting = [] { return logText().contains(QStringLiteral("says: Waiting for room on the disk")); };
        ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        EXPECT_EQ(number(libraryIn(dataHome), "SELECT COUNT(*) FROM Downloaded"), 0);
        if (c.restartWhileFull) {
            ASSERT_TRUE(app.quit());
            ASSERT_TRUE(app.start());
            ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        }

        disk.makeRoom();
        QString library;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            library = libraryIn(dataHome);
            return number(library, "SELECT COUNT(*) FROM Downloaded") == 1;
        },
                                             90000))
            << qPrintable(logText());
        const QFileInfo file(text(library, "SELECT FilePath FROM Downloaded"));
        EXPECT_TRUE(file.isFile() && file.size() >= (c.fullBeforeStart ? m_clip.size() : 1024)) << qPrintable(file.filePath());
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
        EXPECT_EQ(filesWithThePassword({TestEnvironment::home()}), QStringList());
    }
}

// The quit finds the disk of the library full to the last byte: the window says the list could
// not be saved, and the user's answer lets the quit go on. The next start, on the disk still
// full, lists the download as it was last saved, and once there is room it is fetched and
// reaches the library; the third start finds it there and fetches nothing.
TEST_F(FennixProLibrary, AQueueTheQuitCouldNotSaveIsThereAtTheNextStartOnADiskStillFull)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-quit-full");
    SmallDisk disk(dataHome);
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const std::string path = "/kept-film.mp4";
    Program app(m_x->display(), dataHome);
    QString library;
    ASSERT_NO_FATAL_FAILURE(notedThenFull(app, disk, path, dataHome, &library));

    // The quit says it where it outlives the program and waits for nobody.
    ASSERT_NO_FATAL_FAILURE(quitsSayingTheListWasNotSaved(app, SIGTERM));
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 1) << "the stored queue was replaced";

    // Started again on the disk still full, without the index SQLite keeps beside the file
    // (gone with a restart of the machine), which it cannot make again there: the download is
    // listed from the file as it stands, with the rows its log still holds.
    QFile::remove(library + QStringLiteral("-shm"));
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("dbPath load Finish")); }, 60000))
        << qPrintable(logText());
    EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral("QVReelgrabTask +count=1\\b")))) << qPrintable(logText());
    disk.makeRoom();
    m_server.release(path);
    const auto inLibrary = [&] { return number(library, "SELECT COUNT(*) FROM Downloaded") == 1; };
    ASSERT_TRUE(TestEnvironment::waitFor(inLibrary, 90000)) << qPrintable(logText());
    const QString file = text(library, "SELECT FilePath FROM Downloaded");
    EXPECT_EQ(QFileInfo(file).size(), m_clip.size()) << qPrintable(file);
    ASSERT_TRUE(app.quit());
    listedAtTheNextStart(app, library, "SELECT COUNT(*) FROM Downloaded", path, m_server.requests(path));
}

// The download folder on a disk of its own that is full, the work folder's disk with room: the
// pieces come in, the MP4 copy finds no room, and the download waits on the download folder's
// disk. Room there starts it again, and only the copy is made again: no piece is fetched twice,
// and no empty file is left beside the download.
TEST_F(FennixProLibrary, ACopyThatFoundNoRoomWaitsOnItsOwnDiskAndFetchesNothingAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    QByteArray stream;
    std::string lastPiece;
    const QString address = serveStream(QStringLiteral("own-disk"), &stream, &lastPiece);
    ASSERT_FALSE(address.isEmpty()) << "no stream of two pieces made";
    m_server.release(lastPiece);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    SmallDisk downloads(movies);
    ASSERT_TRUE(downloads.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const QString cache = TestEnvironment::home() + QStringLiteral("/work-disk");
    SmallDisk work(cache);
    ASSERT_TRUE(work.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-own-disk");
    Program app(m_x->display(), dataHome);
    downloadOnto(app, movies);
    app.setEnvironment(QStringLiteral("XDG_CACHE_HOME"), cache);
    // The download folder made before its disk fills.
    QDir().mkpath(movies + u'/' + QString::fromLatin1(AppPaths::VideosFolderName));
    // Room on the download folder's disk for half the copy; on the work folder's for the pieces
    // and a quarter more, so after the pieces it has less free than the other.
    ASSERT_TRUE(downloads.fill(stream.size() / 2));
    ASSERT_TRUE(work.fill(stream.size() + stream.size() / 4));
    ASSERT_TRUE(app.start({address})) << qPrintable(logText());

    QString library;
    const QString waiting = QStringLiteral("waits for room on the disk of ");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return Program::errorText().contains(waiting); }, 90000))
        << qPrintable(logText()) << qPrintable(Program::errorText());
    const QString waits = Program::errorText().section(waiting, 1).section(QStringLiteral(" ("), 0, 0);
    EXPECT_TRUE(waits.startsWith(movies + u'/')) << qPrintable(waits);
    const auto emptyFiles = [&] {
        QStringList empty;
        QDirIterator it(movies, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString f = it.next(); QFileInfo(f).size() == 0)
                empty << f;
        return empty;
    };
    EXPECT_EQ(emptyFiles(), QStringList());

    downloads.makeRoom();
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        library = libraryIn(dataHome);
        return !library.isEmpty() && number(library, "SELECT COUNT(*) FROM Downloaded") == 1;
    },
                                         90000))
        << qPrintable(logText());
    const QString file = text(library, "SELECT FilePath FROM Downloaded");
    EXPECT_TRUE(file.startsWith(movies + u'/') && file.endsWith(QLatin1String(".mp4"))) << qPrintable(file);
    EXPECT_GE(QFileInfo(file).size(), 1024) << qPrintable(file);
    ASSERT_TRUE(app.quit());
    EXPECT_EQ(emptyFiles(), QStringList());
    for (int i = 0; i < 2; ++i) {
        const std::string piece = "/own-disk/seg" + std::to_string(i) + ".ts";
        EXPECT_EQ(m_server.requests(piece), 1) << piece << " fetched again";
    }
}

namespace {

// The process's state letter as the kernel shows it ("R", "S", "T" stopped, "Z"); empty when
// it is gone.
QByteArray stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1);
}

// Ended, or a zombie nobody has collected yet.
bool gone(qint64 pid)
{
    const QByteArray state = stateOf(pid);
    return state.isEmpty() || state == "Z";
}

QString commandOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().replace('\0', ' ')) : QString();
}

// An ffmpeg first on the program's PATH: the helper's sound extraction (its "-ab 320000") notes
// its pid in folder and waits there for good; everything else is the real ffmpeg's.
QString heldSoundTool(const QString &folder)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString bin = folder + QStringLiteral("/bin");
    const QString script = QStringLiteral("#!/bin/sh\ncase \" $* \" in *\" -ab 320000 \"*) echo $$ > '%1/tool.pid.tmp' && mv '%1/tool.pid.tmp' "
                                          "'%1/tool.pid'; exec sleep 600;; esac\nexec '%2' \"$@\"\n")
                               .arg(folder, real);
    if (real.isEmpty() || !TestEnvironment::writeFile(bin + QStringLiteral("/ffmpeg"), script.toUtf8())
        || !QFile::setPermissions(bin + QStringLiteral("/ffmpeg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return bin;
}

} // namespace

// A session's end (SIGHUP), SIGTERM and SIGINT each quit the program in order while a helper
// works: a download waits on the server, or the helper's tool makes the sound file. The quit
// is logged, the program ends by itself within 10 s, and no process it started, nor any of
// theirs, outlives it.
TEST_F(FennixProLibrary, EachQuitSignalEndsTheProgramAndEveryHelperInOrder)
{
    const struct
    {
        int signo;
        bool tool; // the helper's sound tool runs, the download done
    } cases[] = {{SIGHUP, false}, {SIGHUP, true}, {SIGTERM, false}, {SIGINT, true}};
    for (const auto &c : cases) {
        const QString name = UnixSignalQuit::nameOf(c.signo) + (c.tool ? QStringLiteral("-tool") : QStringLiteral("-download"));
        SCOPED_TRACE(qPrintable(name));
        const QString folder = TestEnvironment::home() + QStringLiteral("/quit-") + name;
        Program app(m_x->display(), folder + QStringLiteral("/data"));
        QString address = serveHeld("/" + name.toStdString() + ".mp4");
        if (c.tool) {
            const QString bin = heldSoundTool(folder);
            ASSERT_FALSE(bin.isEmpty());
            app.setEnvironment(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));
            m_server.release("/" + name.toStdString() + ".mp4");
            address = QStringLiteral("pelqa://")
                      + QString::fromLatin1(QByteArray("pageUrl=" + address.toUtf8() + "-QV-GUES-resolution=MP3").toBase64());
        }
        ASSERT_TRUE(app.start({address})) << qPrintable(logText());
        const auto helperAt = [&] {
            if (c.tool)
                return QFileInfo::exists(folder + QStringLiteral("/tool.pid"));
            for (qint64 pid : ProcessTree::members(app.processId()))
                if (commandOf(pid).contains(QLatin1String("Reelgrab -c")) && m_server.bodyBytesSent("/" + name.toStdString() + ".mp4") > 0)
                    return true;
            return false;
        };
        ASSERT_TRUE(TestEnvironment::waitFor(helperAt, 90000)) << qPrintable(logText());
        QList<qint64> started = ProcessTree::members(app.processId());
        started.removeFirst();
        if (c.tool) {
            QFile pid(folder + QStringLiteral("/tool.pid"));
            ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
            const qint64 tool = pid.readAll().trimmed().toLongLong();
            ASSERT_TRUE(started.contains(tool)) << "the tool runs below the program";
        }
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(app.quit(c.signo)) << "ended by the signal, not by an ordered quit";
        std::printf("%s: the program ended %lld ms after the signal\n", qPrintable(name), qlonglong(ending.elapsed()));
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        const QString log = logText();
        EXPECT_TRUE(log.contains(QStringLiteral("[main] %1 received: quitting in order").arg(UnixSignalQuit::nameOf(c.signo))))
            << qPrintable(log);
        EXPECT_TRUE(log.contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]")));
        // A helper still ending at the program's exit has its parent-death signal to act on.
        for (qint64 pid : std::as_const(started)) {
            const QString command = commandOf(pid);
            EXPECT_TRUE(TestEnvironment::waitFor([pid] { return gone(pid); }, 10000)) << pid << " outlived the program: " << qPrintable(command);
        }
        m_server.release("/" + name.toStdString() + ".mp4");
    }
}

// A runtime folder the program must refuse: the start shows a window naming the folder and its
// fault (in front, so the user reads it), says the same on standard error, and once answered
// ends with failure, nothing else started.
TEST_F(FennixProLibrary, ARefusedRuntimeFolderIsToldInAWindowAndTheStartEnds)
{
    const QByteArray hadDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_x->display().toUtf8());
    XFakeInput input;
    qputenv("DISPLAY", hadDisplay);
    ASSERT_TRUE(input.ok());
    for (const RefusedRuntimeFolders::Form &form : RefusedRuntimeFolders::make(TestEnvironment::home() + QStringLiteral("/refused"))) {
        SCOPED_TRACE(form.name);
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), form.runtime);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(FENNIXPRO_PATH), {QStringLiteral("http://127.0.0.1:9/refused.mp4")});
        ASSERT_TRUE(app.waitForStarted(60000));
        const auto told = [&] {
            const QString log = logText();
            const qsizetype at = log.indexOf(QStringLiteral("[main] told: FennixPro cannot start: "));
            const QString line = at < 0 ? QString() : log.mid(at).section(u'\n', 0, 0);
            return line.contains(form.refused + u' ') && line.contains(form.fault);
        };
        ASSERT_TRUE(TestEnvironment::waitFor(told, 60000)) << qPrintable(logText());
        EXPECT_EQ(app.state(), QProcess::Running) << "the window did not wait for its answer";
        ASSERT_TRUE(input.type(QString(), true));
        // Return again while the box still stands: on a busy machine the key was once not taken
        // (seen once in about 6,000 runs, the cause not found); how often it took is printed.
        const auto windowsShown = [&] {
            return ScreenFrames::values<xcb_window_t>(input.connection(), ScreenFrames::rootOf(input.connection()), "_NET_CLIENT_LIST",
                                                      XCB_ATOM_WINDOW)
                .size();
        };
        int returns = 1;
        const bool ended = TestEnvironment::waitFor(
            [&] {
                if (app.state() == QProcess::NotRunning || app.waitForFinished(3000))
                    return true;
                if (windowsShown() > 0 && returns < 5 && input.type(QString(), true))
                    ++returns;
                return false;
            },
            60000);
        if (returns > 1)
            std::printf("%s: Return typed %d times before the box took it\n", form.name, returns);
        ASSERT_TRUE(ended) << "the program still runs, " << (windowsShown() > 0 ? "its box still shown" : "with no window left")
                           << ": " << qPrintable(logText());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(app.readAllStandardError());
        EXPECT_TRUE(said.contains(form.refused + u' ') && said.contains(form.fault)) << said.toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("application Did FinishLaunching")));
    }
}

// The user's data, download and work folders on one disk that is read-only at a start (a
// remount, a network home away): the download the last run noted is listed from the file as it
// stands, and its row waits for the disk, saying so, instead of failing. Once the disk takes
// writes again in the same run, it is fetched and reaches the library; at a start on the disk
// still read-only, then writable, the same.
TEST_F(FennixProLibrary, ADownloadOnAHomeThatTakesNoWritesAtAStartWaitsAndIsFetchedOnceItDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const struct
    {
        const char *name;
        bool restartWhileReadOnly;
    } cases[] = {{"writable again in the same run", false}, {"still read-only at the next start", true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // The download folder's disk holds the data and work folders too.
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        SmallDisk disk(movies, "64m");
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        const QString dataHome = movies + QStringLiteral("/.data");
        Program app(m_x->display(), dataHome);
        downloadOnto(app, movies);
        const std::string path = "/ro-home-" + std::to_string(n) + ".mp4";
        QString library;
        ASSERT_TRUE(app.start({serveHeld(path)})) << qPrintable(logText());
        ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
        ASSERT_TRUE(app.quit());
        const int requestsBefore = m_server.requests(path);

        ASSERT_TRUE(disk.setReadOnly(true));
        const auto waiting = [] { return logText().contains(QStringLiteral("says: Waiting for the disk to take writes again")); };
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        if (c.restartWhileReadOnly) {
            // The quit cannot save the list on the read-only disk and says so; the user's answer
            // lets it go on, and the file keeps the list as it was.
            const QByteArray hadDisplay = qgetenv("DISPLAY");
            qputenv("DISPLAY", m_x->display().toUtf8());
            XFakeInput input;
            qputenv("DISPLAY", hadDisplay);
            ASSERT_TRUE(input.ok());
            ::kill(pid_t(app.processId()), SIGTERM);
            ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("told: The list of downloads could not be saved")); },
                                                 60000))
                << qPrintable(logText());
            ASSERT_TRUE(input.type(QString(), true));
            ASSERT_TRUE(app.waitForEnd());
            ASSERT_TRUE(app.start());
            ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        }
        EXPECT_FALSE(logText().contains(QRegularExpression(QStringLiteral("Download of .* failed:")))) << qPrintable(logText());
        EXPECT_EQ(m_server.requests(path), requestsBefore) << "fetched on a disk that takes no file";

        m_server.release(path);
        ASSERT_TRUE(disk.setReadOnly(false));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, "SELECT COUNT(*) FROM Downloaded") == 1; }, 90000))
            << qPrintable(logText()) << qPrintable(Program::errorText());
        const QString file = text(library, "SELECT FilePath FROM Downloaded");
        EXPECT_EQ(QFileInfo(file).size(), m_clip.size()) << qPrintable(file);
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
    }
}

namespace {

// Whether the process takes SIGHUP, SIGINT and SIGTERM itself (its status's caught signals).
// A line of /proc/<pid>/status ("SigCgt", "SigBlk", "State"), empty once the process is gone.
QByteArray statusLine(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    return QByteArray();
}

bool hasQuitSignals(const QByteArray &mask)
{
    const quint64 wanted = 1ull << (SIGHUP - 1) | 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1);
    return (mask.toULongLong(nullptr, 16) & wanted) == wanted;
}

bool takesQuitSignals(qint64 pid)
{
    return hasQuitSignals(statusLine(pid, "SigCgt"));
}

// The process stopped (SIGSTOP) while the dynamic loader loads the application, before any of
// its code runs: its quit signals held (as the launcher left them), none handled yet. It is
// stopped and let go again, a few instructions at a time, until it stands there; false when it
// went past that moment unseen. A signal sent now waits; SIGCONT lets it go on.
bool stoppedWhileTheApplicationLoads(qint64 pid)
{
    for (;;) {
        ::kill(pid_t(pid), SIGSTOP);
        if (!TestEnvironment::waitFor([pid] { return statusLine(pid, "State").startsWith('T'); }, 10000))
            return false;
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        const bool past = takesQuitSignals(pid);
        if (!past && hasQuitSignals(statusLine(pid, "SigBlk")) && program.endsWith(QLatin1String("/FennixProApp")))
            return true;
        ::kill(pid_t(pid), SIGCONT);
        if (past)
            return false;
    }
}

// The queue's stored row of the one download: its Status column, and its record read back.
struct StoredRow
{
    qint64 status = -1;
    std::unique_ptr<QVReelgrabTask> task;
};

StoredRow storedRow(const QString &library)
{
    StoredRow row;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT Status, ResumeData FROM Downloading", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW) {
        row.status = sqlite3_column_int64(st, 0);
        row.task = QVReelgrabTask::taskWithArchive(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return row;
}

// The record as stored, the archive's own state word with it.
qint32 archivedStatus(const QVReelgrabTask &task)
{
    return KeyedUnarchiver(task.archivedData()).decodeInt32(QStringLiteral("download-status"));
}

} // namespace

// A start cut by a signal at any moment, from the first one it can take it at to its queue
// read, before its window and after: it ends in order with success, says so, and the queue it
// had stored is there whole, as the next start reads it.
TEST_F(FennixProLibrary, ASignalAtAnyMomentOfAStartEndsItInOrderWithItsQueueKept)
{
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-start-cut");
    Program app(m_x->display(), dataHome);
    QStringList addresses;
    for (int i = 0; i < 3; ++i)
        addresses << serveHeld("/start-cut-" + std::to_string(i) + ".mp4");
    ASSERT_TRUE(app.start(addresses)) << qPrintable(logText());
    QString library;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            library = libraryIn(dataHome);
            return !library.isEmpty() && number(library, "SELECT COUNT(*) FROM Downloading") == 3;
        },
        90000))
        << qPrintable(logText());
    ASSERT_TRUE(app.quit());
    const QByteArray queue = "SELECT group_concat(PageURL, ' ') FROM (SELECT PageURL FROM Downloading ORDER BY PageURL)";
    const QString stored = text(library, queue);
    ASSERT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 3);

    const QString handOff = NamedConnection::socketPathForName(QString::fromLatin1(URLHandOff::DefaultName));
    const struct
    {
        const char *moment;
        std::function<bool(qint64 pid)> reached;
        bool stopped;
    } moments[] = {
        {"its libraries loading, before any code of its own", stoppedWhileTheApplicationLoads, true},
        {"its signals taken, before anything else", takesQuitSignals, false},
        {"its hand-off listening, before its window", [&](qint64) { return QFileInfo::exists(handOff); }, false},
        {"its queue's store opened", [](qint64) { return logText().contains(QStringLiteral("dbPath = ")); }, false},
        {"its window shown", [](qint64) { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, false},
        {"its queue read", [](qint64) { return logText().contains(QStringLiteral("dbPath load Finish")); }, false},
    };
    // Each moment with two of the three signals, each signal at four moments.
    const int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (size_t i = 0; i < std::size(moments); ++i) {
        const auto &m = moments[i];
        for (const int signo : {quitSignals[i % 3], quitSignals[(i + 1) % 3]}) {
            const QString name = UnixSignalQuit::nameOf(signo);
            SCOPED_TRACE(qPrintable(name + QStringLiteral(" at ") + QString::fromLatin1(m.moment)));
            // What a run killed by its signal left would answer for this one.
            QFile::remove(handOff);
            ASSERT_TRUE(app.launch());
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return m.reached(app.processId()); }, 60000)) << qPrintable(logText());
            ::kill(pid_t(app.processId()), signo);
            if (m.stopped)
                ::kill(pid_t(app.processId()), SIGCONT);
            ASSERT_TRUE(app.waitForEnd()) << "ended by the signal, not in order: " << qPrintable(logText());
            EXPECT_EQ(app.exitCode(), 0);
            const QString log = logText();
            EXPECT_TRUE(log.contains(QStringLiteral("[main] %1 received: quitting in order").arg(name))) << qPrintable(log);
            EXPECT_TRUE(log.contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]"))) << qPrintable(log);
            EXPECT_EQ(text(library, queue), stored);
        }
    }
    // The next start lists the whole queue.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("dbPath load Finish")); }, 60000));
    EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral("QVReelgrabTask +count=3\\b")))) << qPrintable(logText());
    ASSERT_TRUE(app.quit());
    EXPECT_EQ(text(library, queue), stored);
}

// Asked to quit while its disk takes no store, by Ctrl+Q answered on its window or by a
// session's end: the program ends within seconds, having said what was not stored where it
// outlives the program, and the stored queue is as it was.
TEST_F(FennixProLibrary, AQuitAtAFullDiskEndsWithinSecondsSayingWhatWasNotStored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    for (const int signo : {0, SIGHUP}) {
        SCOPED_TRACE(signo ? "SIGHUP" : "Ctrl+Q");
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-full-quit-%1").arg(signo);
        SmallDisk disk(dataHome);
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        const std::string path = "/full-quit-" + std::to_string(signo) + ".mp4";
        Program app(m_x->display(), dataHome);
        QString library;
        ASSERT_NO_FATAL_FAILURE(notedThenFull(app, disk, path, dataHome, &library));
        ASSERT_NO_FATAL_FAILURE(quitsSayingTheListWasNotSaved(app, signo));
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 1) << "the stored queue was replaced";
        m_server.release(path);
    }
}

// A signal while the quit question is up (Ctrl+Q during a download): the program ends in order
// within seconds, with success, the question unanswered, the download kept in the queue.
TEST_F(FennixProLibrary, ASignalWithTheQuitQuestionUpEndsTheProgramWithinSeconds)
{
    for (const int signo : {SIGTERM, SIGHUP}) {
        const QString name = UnixSignalQuit::nameOf(signo);
        SCOPED_TRACE(qPrintable(name));
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-question-") + name;
        const std::string path = "/question-" + name.toStdString() + ".mp4";
        Program app(m_x->display(), dataHome);
        ASSERT_TRUE(app.start({serveHeld(path)})) << qPrintable(logText());
        QString library;
        ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x->display().toUtf8());
        XFakeInput input;
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(input.ok());
        ASSERT_NO_FATAL_FAILURE(askedWhetherToQuit(input));
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(app.quit(signo)) << qPrintable(logText());
        std::printf("%s: the program ended %lld ms after the signal\n", qPrintable(name), qlonglong(ending.elapsed()));
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        EXPECT_EQ(app.exitCode(), 0);
        const QString log = logText();
        EXPECT_TRUE(log.contains(QStringLiteral("[main] %1 received: quitting in order").arg(name))) << qPrintable(log);
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 1);
        m_server.release(path);
    }
}

// The download folder goes away under a download (removed; a link whose target is removed) or
// its disk takes no writes (at the start; as a stream's pieces come): the row waits, saying so
// with the folder and why, and the queue stores it waiting with that reason, not failed, also
// over a restart. Once the folder is back or takes writes the download starts again by itself
// and reaches the library; a stream's pieces are not fetched again.
TEST_F(FennixProLibrary, ADownloadFolderThatGoesAwayOrTakesNoWritesIsWaitedOutAndStoredWaiting)
{
    enum class Form { Removed,
                      LinkTargetRemoved,
                      ReadOnly };
    const struct
    {
        const char *name;
        Form form;
        bool atStart; // so before the program starts; else once the download is under way
        bool stream;  // an HLS stream of two pieces; else a plain film
        bool restart; // the program ends while the row waits, and starts again
    } cases[] = {{"removed under way", Form::Removed, false, false, false},
                 {"a link whose target is removed under way, over a restart", Form::LinkTargetRemoved, false, false, true},
                 {"read-only at the start, over a restart", Form::ReadOnly, true, false, true},
                 {"read-only as a stream's pieces come", Form::ReadOnly, false, true, false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        if (c.form == Form::ReadOnly && ::geteuid() != 0) {
            std::printf("%s: skipped, a small file system of the test's own needs root\n", c.name);
            continue;
        }
        const QString name = QStringLiteral("away-%1").arg(n);
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        const QString videos = movies + u'/' + QString::fromLatin1(AppPaths::VideosFolderName);
        const QString linkTarget = TestEnvironment::home() + QStringLiteral("/elsewhere-%1").arg(n);
        QDir(videos).removeRecursively();
        QFile::remove(videos);
        if (c.form == Form::LinkTargetRemoved) {
            ASSERT_TRUE(QDir().mkpath(linkTarget) && QDir().mkpath(movies) && QFile::link(linkTarget, videos));
        } else {
            ASSERT_TRUE(QDir().mkpath(videos));
        }
        std::unique_ptr<SmallDisk> disk;
        if (c.form == Form::ReadOnly) {
            disk = std::make_unique<SmallDisk>(videos, "64m");
            ASSERT_TRUE(disk->mounted()) << "tmpfs not mounted: " << strerror(errno);
        }
        QByteArray stream;
        std::string held;
        QString address;
        if (c.stream) {
            address = serveStream(name, &stream, &held);
        } else {
            held = "/" + name.toStdString() + ".mp4";
            address = serveHeld(held);
        }
        ASSERT_FALSE(address.isEmpty());
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-") + name;
        const QString cache = TestEnvironment::home() + QStringLiteral("/cache-") + name;
        Program app(m_x->display(), dataHome);
        downloadOnto(app, movies);
        app.setEnvironment(QStringLiteral("XDG_CACHE_HOME"), cache);
        if (c.atStart) {
            ASSERT_TRUE(disk->setReadOnly(true));
        }
        ASSERT_TRUE(app.start({address})) << qPrintable(logText());
        QString library;
        if (!c.atStart) {
            if (c.stream) {
                ASSERT_TRUE(heldAtTheLastPiece(cache, stream, held)) << qPrintable(logText());
            } else {
                ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
            }
            switch (c.form) {
            case Form::Removed:
                ASSERT_TRUE(QDir(videos).removeRecursively());
                break;
            case Form::LinkTargetRemoved:
                ASSERT_TRUE(QDir(linkTarget).removeRecursively());
                break;
            case Form::ReadOnly:
                ASSERT_TRUE(disk->setReadOnly(true));
                break;
            }
            m_server.release(held);
        }
        const auto waiting = [] { return logText().contains(QStringLiteral("says: Waiting for the disk to take writes again")); };
        ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        // Stored waiting, with the folder and why.
        const auto storedWaiting = [&] {
            library = libraryIn(dataHome);
            const StoredRow row = storedRow(library);
            return row.status == QVReelgrabTaskStatusWaiting && row.task && archivedStatus(*row.task) == QVReelgrabTaskStatusWaiting
                   && row.task->waitsForRoom() && row.task->waitsForWrites() && row.task->failureReason().contains(videos);
        };
        ASSERT_TRUE(TestEnvironment::waitFor(storedWaiting, 30000))
            << "stored as " << storedRow(library).status << ": "
            << qPrintable(storedRow(library).task ? storedRow(library).task->failureReason() : QString());
        const int requestsBefore = m_server.requests(held);
        if (c.restart) {
            ASSERT_TRUE(app.quit());
            EXPECT_TRUE(storedWaiting()) << "stored as " << storedRow(library).status;
            ASSERT_TRUE(app.start());
            ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        }
        EXPECT_FALSE(logText().contains(QRegularExpression(QStringLiteral("Download of .* failed:")))) << qPrintable(logText());
        EXPECT_EQ(m_server.requests(held), requestsBefore) << "fetched while the folder takes no file";

        switch (c.form) {
        case Form::Removed:
            ASSERT_TRUE(QDir().mkpath(videos));
            break;
        case Form::LinkTargetRemoved:
            ASSERT_TRUE(QDir().mkpath(linkTarget));
            break;
        case Form::ReadOnly:
            ASSERT_TRUE(disk->setReadOnly(false));
            break;
        }
        m_server.release(held);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, "SELECT COUNT(*) FROM Downloaded") == 1; }, 90000))
            << qPrintable(logText()) << qPrintable(Program::errorText());
        const QString file = text(library, "SELECT FilePath FROM Downloaded");
        EXPECT_TRUE(file.startsWith(videos + u'/')) << qPrintable(file);
        EXPECT_GE(QFileInfo(file).size(), c.stream ? 1024 : m_clip.size()) << qPrintable(file);
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
        if (c.stream) {
            for (int i = 0; i < 2; ++i) {
                const std::string piece = "/" + name.toStdString() + "/seg" + std::to_string(i) + ".ts";
                EXPECT_EQ(m_server.requests(piece), 1) << piece << " fetched again";
            }
        }
        disk.reset();
        QDir(videos).removeRecursively();
        QFile::remove(videos);
    }
}

// The disk of the program's data fills while it runs: an edit the list's store cannot take (a
// download handed over from a second start) is said at once in the download list, without a
// box, while the store keeps what it held; once there is room the list is stored as the window
// shows it and the window says no more of it.
TEST_F(FennixProLibrary, AnEditTheFullDiskCannotStoreIsSaidInTheWindowAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-edit-full");
    SmallDisk disk(dataHome);
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    Program app(m_x->display(), dataHome);
    QString library;
    ASSERT_NO_FATAL_FAILURE(notedThenFull(app, disk, "/edit-full-first.mp4", dataHome, &library));

    const QString second = serveHeld("/edit-full-second.mp4");
    ASSERT_TRUE(app.handOff(second));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("edit-full-second.mp4")); }, 60000))
        << qPrintable(logText());
    const QString told = QStringLiteral("told in the window: The list of downloads could not be saved: the disk is full.");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(told); }, 30000)) << qPrintable(logText());
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 1) << "the store took the edit after all";

    disk.makeRoom();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, "SELECT COUNT(*) FROM Downloading") == 2; }, 90000))
        << qPrintable(logText());
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("download list saved again")); }, 30000))
        << qPrintable(logText());
    ASSERT_TRUE(app.quit());
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 2);
}

// The library on a home that is read-only at a start (a remount, a network home away): it is
// read as it stands, the start says in a box over the window that it is read-only and that the
// disk takes no writes, and the library file stays as it was.
TEST_F(FennixProLibrary, ALibraryOnAHomeThatTakesNoWritesIsReadSaidReadOnlyAndKeptAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-read-only");
    SmallDisk disk(dataHome, "64m");
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    Program app(m_x->display(), dataHome);
    QString library;
    ASSERT_TRUE(app.start()) << qPrintable(logText());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            QDirIterator it(dataHome, {QStringLiteral("Library.db")}, QDir::Files, QDirIterator::Subdirectories);
            return it.hasNext() && !(library = it.next()).isEmpty();
        },
        60000));
    ASSERT_TRUE(app.quit());
    const auto bytes = [&] {
        QFile f(library);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(disk.setReadOnly(true));
    ASSERT_TRUE(app.start()) << qPrintable(logText());
    // Read without writing beside it; why it takes no changes is said, with the disk as the
    // reason.
    const QString told = QStringLiteral("told: The library is read-only, as the folder %1 cannot be written (Read-only file system). Its "
                                        "downloads are shown and can be played; nothing in it can be changed until it can be written.")
                             .arg(QFileInfo(library).absolutePath());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(told); }, 60000)) << qPrintable(logText());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 60000)) << "no box over the window";
    ::kill(pid_t(app.processId()), SIGKILL);
    app.waitForEnd();
    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_EQ(bytes(), before) << "the library file changed";
}

// Started over a library file or a settings file it cannot use (a library that is a folder or a
// FIFO, a damaged settings file, a settings file that is a folder), the program names each with
// its reason in a box over its window, which the X server shows as a dialog of the program's.
// The list of downloads the library file holds is said unread on the Downloading page too, and
// kept: nothing is stored over it.
TEST_F(FennixProLibrary, AFileItCannotUseIsNamedInABoxOverTheWindow)
{
    const QString product = QStringLiteral("iQuenmark Orrisca Studio");
    const struct
    {
        const char *name;
        std::function<void(const QString &library, const QString &settings)> make;
        QString sentence;      // the start of what the box says
        QString queueSentence; // the end of what the Downloading page says, if anything
    } cases[] = {
        {"library a folder", [](const QString &library, const QString &) { ASSERT_TRUE(QDir().mkpath(library)); },
         QStringLiteral("told: The library could not be read: the library file is a folder, not a file."),
         QStringLiteral("Library.db: it is a folder, not a regular file. Nothing is written over it; it is read again as soon "
                        "as it can be.")},
        {"library a FIFO",
         [](const QString &library, const QString &) { ASSERT_EQ(::mkfifo(QFile::encodeName(library).constData(), 0600), 0); },
         QStringLiteral("told: The library could not be read: the library file is a FIFO, not a file."),
         QStringLiteral("Library.db: it is a FIFO, not a regular file. Nothing is written over it; it is read again as soon "
                        "as it can be.")},
        {"damaged settings",
         [](const QString &, const QString &settings) {
             ASSERT_TRUE(TestEnvironment::writeFile(settings, QByteArray("[General]\nSortByKey=Date\n\0\xff\xfe", 29)));
         },
         QStringLiteral("is damaged: settings it does not hold whole are back at their first values."), QString()},
        {"settings a folder", [](const QString &, const QString &settings) { ASSERT_TRUE(QDir().mkpath(settings)); },
         QStringLiteral("is a folder, not a file: the settings are at their first values."), QString()},
        {"settings a link to a device",
         [](const QString &, const QString &settings) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), settings)); },
         QStringLiteral("is a link to a character device, not to a file it can read: the settings are at their first values."), QString()},
        {"settings of 50 MB of zeros",
         [](const QString &, const QString &settings) { ASSERT_TRUE(TestEnvironment::writeFile(settings, QByteArray(50 << 20, '\0'))); },
         QStringLiteral("is damaged: settings it does not hold whole are back at their first values."), QString()},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestEnvironment::home() + QStringLiteral("/stores-%1").arg(++n);
        const QString data = root + QStringLiteral("/data"), config = root + QStringLiteral("/config");
        ASSERT_TRUE(QDir().mkpath(data + u'/' + product));
        ASSERT_TRUE(QDir().mkpath(config + u'/' + product));
        ASSERT_NO_FATAL_FAILURE(c.make(data + u'/' + product + QStringLiteral("/Library.db"),
                                       config + u'/' + product + QStringLiteral("/FennixPro.conf")));
        Program app(m_x->display(), data);
        app.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), config);
        ASSERT_TRUE(app.start()) << qPrintable(logText());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(c.sentence); }, 60000)) << qPrintable(logText());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 60000)) << "no box over the window";
        if (!c.queueSentence.isEmpty()) {
            const QString told = QStringLiteral("told in the window: The list of downloads could not be read: refused to read ");
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(told) && logText().contains(c.queueSentence); }, 60000))
                << qPrintable(logText());
        }
    }
}

// Started with its settings on a full disk, the program says in a box over its window that the
// settings could not be saved, and why. Once the disk has room they are written by themselves,
// with nothing more asked of the user; a quit by a signal with the box up ends within seconds,
// and one while the disk is still full says what was not stored where it outlives the program.
TEST_F(FennixProLibrary, SettingsTheDiskCannotTakeAreSaidAndStoredOnceItCan)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString product = QStringLiteral("iQuenmark Orrisca Studio");
    const struct
    {
        const char *name;
        bool roomMade; // while it runs; else still full at the quit
        int signo;
    } cases[] = {{"room made", true, SIGTERM}, {"still full", false, SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestEnvironment::home() + QStringLiteral("/settings-full-") + QLatin1String(c.name).first(4);
        const QString config = root + QStringLiteral("/config");
        SmallDisk disk(config, "1m");
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
        const QString settings = config + u'/' + product + QStringLiteral("/FennixPro.conf");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        ASSERT_TRUE(disk.fill());
        Program app(m_x->display(), root + QStringLiteral("/data"));
        app.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), config);
        ASSERT_TRUE(app.start()) << qPrintable(logText());
        const QString told = QStringLiteral("told: The settings could not be saved to \"%1\": the disk is full.").arg(settings);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(told); }, 60000)) << qPrintable(logText());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 60000)) << "no box over the window";
        const auto stored = [&] {
            QFile f(settings);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("hasImportPlist=true");
        };
        EXPECT_FALSE(stored());
        if (c.roomMade) {
            disk.makeRoom();
            EXPECT_TRUE(TestEnvironment::waitFor(stored, 60000)) << "the settings were not written once there was room";
        }
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(app.quit(c.signo)) << qPrintable(logText());
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        EXPECT_EQ(app.exitCode(), 0);
        const QString atQuit = QStringLiteral("FennixPro: The settings could not be saved: the disk is full.");
        EXPECT_EQ(Program::errorText().contains(atQuit), !c.roomMade) << qPrintable(Program::errorText());
        EXPECT_EQ(stored(), c.roomMade);
    }
}

namespace {

// The files in folder a file manager shows whose names hold name: hidden ones are left out.
QStringList shownWithName(const QString &folder, const QString &name)
{
    QStringList shown;
    for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (!file.startsWith(u'.') && file.contains(name))
            shown << file;
    return shown;
}

// The bytes the engine's state files under folder name as written: a file's "done <first>
// <end>" ranges, a stream's "segments <count> <done> <bytes>".
qint64 bytesNamedWritten(const QString &folder)
{
    qint64 sum = 0;
    QDirIterator it(folder, {QStringLiteral("*.cvctl")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && fields[0] == "done")
                sum += fields[2].toLongLong() - fields[1].toLongLong();
            else if (fields.size() == 4 && fields[0] == "segments")
                sum += fields[3].toLongLong();
        }
    }
    return sum;
}

// The bytes the engine's part files under folder hold that are not zero: about what it wrote
// into files reserved whole.
qint64 bytesWrittenIn(const QString &folder)
{
    qint64 sum = 0;
    QDirIterator it(folder, {QStringLiteral("*.cvpart")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            sum += f.size() - f.readAll().count('\0');
    }
    return sum;
}

} // namespace

// A download of one stream (a film the engine writes itself, an HLS stream copied into MP4)
// shows nothing under its name until the file is whole, however the program ends mid-way (an
// ordered quit by SIGTERM or SIGHUP, SIGKILL). The next start goes on from what was kept, and
// a file that took the name meanwhile stays: the download takes the next free name.
TEST_F(FennixProLibrary, ADownloadOfOneStreamShowsItsNameOnlyWholeHoweverTheProgramEnds)
{
    const struct
    {
        const char *name;
        int signo;
        bool stream; // an HLS stream of two pieces; else a film
        bool nameTakenMeanwhile;
    } cases[] = {{"film, SIGTERM", SIGTERM, false, false},
                 {"film, SIGHUP, its name taken meanwhile", SIGHUP, false, true},
                 {"film, SIGKILL", SIGKILL, false, false},
                 {"stream, SIGTERM, its name taken meanwhile", SIGTERM, true, true},
                 {"stream, SIGKILL", SIGKILL, true, false}};
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString videos = movies + u'/' + QString::fromLatin1(AppPaths::VideosFolderName);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("whole-%1").arg(++n);
        QByteArray stream;
        std::string held;
        const QString address = c.stream ? serveStream(name, &stream, &held) : serveHeld(held = "/" + name.toStdString() + ".mp4");
        ASSERT_FALSE(address.isEmpty());
        // A stream is named after its list; each case starts with the folder as it finds it.
        const QString title = c.stream ? QStringLiteral("list") : name;
        QDir(videos).removeRecursively();
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-") + name;
        const QString cache = TestEnvironment::home() + QStringLiteral("/cache-") + name;
        Program app(m_x->display(), dataHome);
        app.setEnvironment(QStringLiteral("XDG_CACHE_HOME"), cache);
        ASSERT_TRUE(app.start({address})) << qPrintable(logText());
        // Cut once the engine's state names what came before the held part: that is kept.
        if (c.stream) {
            ASSERT_TRUE(heldAtTheLastPiece(cache, stream, held)) << qPrintable(logText());
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return bytesNamedWritten(cache) >= stream.size() - m_lastPieceBytes; }, 90000));
        } else {
            QString library;
            ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return bytesNamedWritten(videos) >= m_clip.size() - 4096; }, 90000))
                << bytesNamedWritten(videos) << " of " << m_clip.size();
        }
        EXPECT_EQ(shownWithName(videos, title), QStringList()) << "shown while it downloads";
        const QString taken = videos + u'/' + title + QStringLiteral(".mp4");
        if (c.nameTakenMeanwhile) {
            ASSERT_TRUE(TestEnvironment::writeFile(taken, "another file's bytes"));
        }

        QList<qint64> started = ProcessTree::members(app.processId());
        started.removeFirst();
        if (c.signo == SIGKILL) {
            ::kill(pid_t(app.processId()), SIGKILL);
            app.waitForEnd();
        } else {
            ASSERT_TRUE(app.quit(c.signo)) << qPrintable(logText());
        }
        for (qint64 pid : std::as_const(started))
            ASSERT_TRUE(TestEnvironment::waitFor([pid] { return gone(pid); }, 30000)) << qPrintable(commandOf(pid));
        EXPECT_EQ(shownWithName(videos, title), c.nameTakenMeanwhile ? QStringList{QFileInfo(taken).fileName()} : QStringList())
            << "left shown by the end";
        const size_t rangesBefore = c.stream ? 0 : m_server.servedRanges(held).size();

        // The next start goes on by itself from what the first one kept.
        m_server.release(held);
        QString library, file;
        ASSERT_NO_FATAL_FAILURE(finishedAtTheNextStart(app, dataHome, &library, &file));
        EXPECT_EQ(QFileInfo(file).fileName(), title + (c.nameTakenMeanwhile ? QStringLiteral(" 1.mp4") : QStringLiteral(".mp4")));
        EXPECT_EQ(QFileInfo(file).absolutePath(), videos);
        if (c.nameTakenMeanwhile) {
            QFile other(taken);
            EXPECT_TRUE(other.open(QIODevice::ReadOnly) && other.readAll() == "another file's bytes") << "replaced";
        }
        QFile whole(file);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly)) << qPrintable(file);
        if (c.stream) {
            EXPECT_GE(whole.size(), 1024);
            // The piece written before the end is not fetched again.
            EXPECT_EQ(m_server.requests("/" + name.toStdString() + "/seg0.ts"), 1);
        } else {
            EXPECT_TRUE(whole.readAll() == m_clip) << "not the served film";
            // The bytes kept are not asked for again: no request after the end starts at the film's start.
            const auto ranges = m_server.servedRanges(held);
            for (size_t i = rangesBefore; i < ranges.size(); ++i)
                EXPECT_GT(ranges[i].first, 0) << "fetched from the start again";
            EXPECT_EQ(m_server.bytesSentAgain(held), 0);
        }
        // Nothing of the download's own is left beside it, hidden or not.
        QStringList left = QDir(videos).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeOne(QFileInfo(file).fileName());
        left.removeOne(QFileInfo(taken).fileName());
        EXPECT_EQ(left, QStringList());
    }
}

namespace {

// The bytes of the resumed requests (Range headers from index `from` on) that the part file
// already held when the program ended: each asked twice. Unwritten parts of the part file
// read as zeros (it is allocated whole).
qint64 heldBytesAskedAgain(const std::vector<std::string> &ranges, size_t from, const QByteArray &partFile, int *resumed)
{
    qint64 again = 0;
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    for (size_t i = from; i < ranges.size(); ++i) {
        const QRegularExpressionMatch m = form.match(QString::fromStdString(ranges[i]));
        const qint64 first = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        const qint64 end = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toLongLong() + 1 : partFile.size();
        if (first > 0)
            ++*resumed;
        for (qint64 at = first; at < std::min<qint64>(end, partFile.size()); ++at)
            again += partFile.at(at) != 0;
    }
    return again;
}

} // namespace

// A quit while a film comes in (SIGTERM, a logout's SIGHUP) stops the download helper's engine
// in order: what it had received is written and named in its state, so the next start asks
// for no byte the file already holds.
TEST_F(FennixProLibrary, AQuitMidDownloadKeepsEveryByteReceived)
{
    const struct
    {
        const char *name;
        int signo;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + u'/'
                           + QString::fromLatin1(AppPaths::VideosFolderName);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/flowing-") + c.name + ".mp4";
        // Flowing when the quit comes: written in pieces between the engine's state saves.
        LoopbackServer::Resource r;
        r.body = std::string(m_clip.constData(), size_t(m_clip.size()));
        r.contentType = "video/mp4";
        r.bytesPerSecond = 384 << 10;
        m_server.add(path, r);
        // Never whole before the quit, however late it comes.
        m_server.gate(path, m_clip.size() - 4096);
        QDir(videos).removeRecursively();
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-flowing-") + QString::fromLatin1(c.name);
        Program app(m_x->display(), dataHome);
        ASSERT_TRUE(app.start({QString::fromStdString(m_server.url(path))})) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_server.bodyBytesSent(path) >= m_clip.size() / 3; }, 90000))
            << qPrintable(logText());
        ASSERT_TRUE(app.quit(c.signo)) << qPrintable(logText());
        ASSERT_NO_FATAL_FAILURE(resumesWhereItStopped(app, dataHome, videos, path));
    }
}

// The file replaced on the server while the program downloads it (the same length, a new ETag,
// a server that answers ranges whatever If-Range says): the row says the download started over,
// and the library holds the new version whole, never the old one's head and the new one's tail.
TEST_F(FennixProLibrary, AFileReplacedWhileItComesIsTheNewVersionWholeInTheLibrary)
{
    // A film of a few megabytes: most of its pieces are asked for after it is replaced.
    const QString made = TestEnvironment::home() + QStringLiteral("/replaced-source.mp4");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("testsrc=duration=3:size=320x240:rate=25,noise=alls=60:allf=t"),
                                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"),
                                        QStringLiteral("-movflags"), QStringLiteral("+faststart"), made});
    ASSERT_TRUE(ff.waitForFinished(120000) && ff.exitCode() == 0);
    QFile source(made);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    ASSERT_GT(before.size(), 3 << 20);
    // Other bytes past its index: a film still, the same length, another version.
    QByteArray after = before;
    for (qsizetype i = 64 << 10; i < after.size(); i += 512)
        after[i] = char(after[i] ^ 0x5A);
    const std::string path = "/replaced.mp4";
    const auto version = [&](const QByteArray &body, const char *etag) {
        LoopbackServer::Resource r;
        r.body = std::string(body.constData(), size_t(body.size()));
        r.contentType = "video/mp4";
        r.etag = etag;
        r.ignoreIfRange = true;
        r.bytesPerSecond = 1 << 20;
        return r;
    };
    m_server.add(path, version(before, "\"v1\""));
    m_server.gate(path, 3 << 19);
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-replaced");
    Program app(m_x->display(), dataHome);
    ASSERT_TRUE(app.start({QString::fromStdString(m_server.url(path))})) << qPrintable(logText());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_server.bodyBytesSent(path) >= (3 << 19); }, 90000)) << qPrintable(logText());
    m_server.add(path, version(after, "\"v2\""));
    m_server.release(path);
    QString library;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            library = libraryIn(dataHome);
            return !library.isEmpty() && number(library, "SELECT COUNT(*) FROM Downloaded") == 1;
        },
        90000))
        << qPrintable(logText());
    const QString file = text(library, "SELECT FilePath FROM Downloaded");
    ASSERT_TRUE(app.quit()) << qPrintable(logText());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << qPrintable(file);
    EXPECT_TRUE(saved.readAll() == after) << "not the new version whole";
    EXPECT_TRUE(logText().contains(QStringLiteral("says: The file changed on the server: downloading it again from the start")))
        << qPrintable(logText());
    EXPECT_LT(m_server.requests(path), 60);
}

// The disk that holds the download folder and the work folder stops taking writes while a
// download writes on it, as a failing disk does (a read-only remount would wait for the writers):
// a film held before its last block, whose last block then comes; a stream held in its last
// piece. The row waits, saying so with the folder and why, and is stored waiting, not failed.
// Once the disk is mounted again and takes writes, the download goes on by itself: it asks for
// no byte the file kept and fetches no piece again, and the file is the one served.
TEST_F(FennixProLibrary, ADiskThatStopsTakingWritesMidwayIsWaitedOutKeepingWhatItHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a disk of the test's own needs root";
    enum class Form { FilmFlowing,
                      FilmLastBlock,
                      Stream };
    const struct
    {
        const char *name;
        Form form;
    } cases[] = {{"a film as it comes", Form::FilmFlowing},
                 {"a film in its last block", Form::FilmLastBlock},
                 {"a stream in its last piece", Form::Stream}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("stops-%1").arg(++n);
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        StoppingDisk disk(movies);
        if (!disk.mounted())
            GTEST_SKIP() << "no disk of the test's own: " << qPrintable(disk.reason());
        const QString videos = movies + u'/' + QString::fromLatin1(AppPaths::VideosFolderName);
        const bool stream = c.form == Form::Stream;
        QByteArray served;
        std::string held;
        QString address;
        if (stream) {
            address = serveStream(name, &served, &held);
        } else {
            held = "/" + name.toStdString() + ".mp4";
            // As it comes: written in pieces between the engine's state saves.
            address = serveHeld(held, c.form == Form::FilmFlowing ? 384 << 10 : 0);
        }
        ASSERT_FALSE(address.isEmpty());
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-") + name;
        Program app(m_x->display(), dataHome);
        downloadOnto(app, movies);
        ASSERT_TRUE(app.start({address})) << qPrintable(logText());
        switch (c.form) {
        case Form::FilmFlowing:
            // Stopped while the file holds bytes its state beside it does not name yet.
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    return m_server.bodyBytesSent(held) >= m_clip.size() / 3
                           && bytesWrittenIn(movies) > bytesNamedWritten(movies) + (64 << 10);
                },
                90000))
                << qPrintable(logText());
            break;
        case Form::FilmLastBlock: {
            // Every byte before the last block is in the file: only that block meets the stop.
            const qint64 before = m_clip.size() - m_clip.count('\0') - 4096;
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return bytesWrittenIn(movies) >= before; }, 90000)) << qPrintable(logText());
            break;
        }
        case Form::Stream:
            ASSERT_TRUE(heldAtTheLastPiece(movies, served, held)) << qPrintable(logText());
            break;
        }
        ASSERT_TRUE(disk.stopWrites());
        std::printf("%s: stopped with %lld bytes written, %lld named\n", c.name, qlonglong(bytesWrittenIn(movies)),
                    qlonglong(bytesNamedWritten(movies)));
        m_server.release(held);

        const auto waiting = [] { return logText().contains(QStringLiteral("says: Waiting for the disk to take writes again")); };
        ASSERT_TRUE(TestEnvironment::waitFor(waiting, 90000)) << qPrintable(logText());
        QString library;
        const auto storedWaiting = [&] {
            library = libraryIn(dataHome);
            const StoredRow row = storedRow(library);
            return row.status == QVReelgrabTaskStatusWaiting && row.task && archivedStatus(*row.task) == QVReelgrabTaskStatusWaiting
                   && row.task->waitsForWrites() && row.task->failureReason().contains(movies);
        };
        ASSERT_TRUE(TestEnvironment::waitFor(storedWaiting, 30000))
            << "stored as " << storedRow(library).status << ": "
            << qPrintable(storedRow(library).task ? storedRow(library).task->failureReason() : QString());
        EXPECT_FALSE(logText().contains(QRegularExpression(QStringLiteral("Download of .* failed:")))) << qPrintable(logText());

        // Nothing comes in until what the disk kept is read.
        m_server.gate(held, m_server.bodyBytesSent(held));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return disk.takeWritesAgain(); }, 60000)) << "a file on the disk stays open";
        QByteArray kept;
        QDirIterator parts(movies, {QStringLiteral("*.cvpart")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (parts.hasNext()) {
            QFile part(parts.next());
            if (part.open(QIODevice::ReadOnly) && part.size() > kept.size())
                kept = part.readAll();
        }
        ASSERT_FALSE(kept.isEmpty()) << "nothing kept: " << qPrintable(filesOn(movies));
        const size_t sentBefore = m_server.servedRanges(held).size();
        std::vector<int> piecesAsked;
        for (int i = 0; stream && i < 2; ++i)
            piecesAsked.push_back(m_server.requests("/" + name.toStdString() + "/seg" + std::to_string(i) + ".ts"));
        m_server.release(held);

        ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, "SELECT COUNT(*) FROM Downloaded") == 1; }, 90000))
            << qPrintable(logText()) << qPrintable(Program::errorText());
        const QString file = text(library, "SELECT FilePath FROM Downloaded");
        EXPECT_TRUE(file.startsWith(videos + u'/')) << qPrintable(file);
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
        if (stream) {
            EXPECT_EQ(piecesAsked[0], 1);
            EXPECT_EQ(m_server.requests("/" + name.toStdString() + "/seg0.ts"), 1) << "a piece kept before the wait fetched again";
            std::printf("%s: the held piece asked %d times before the disk came back, %d in all\n", c.name, piecesAsked[1],
                        m_server.requests(held));
            EXPECT_GE(QFileInfo(file).size(), 1024);
        } else {
            QFile whole(file);
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly)) << qPrintable(file);
            EXPECT_TRUE(whole.readAll() == m_clip) << "not the served film";
            // What the server sent after the wait, against what the file kept.
            qint64 again = 0;
            int resumed = 0;
            QString sent;
            const auto ranges = m_server.servedRanges(held);
            for (size_t i = sentBefore; i < ranges.size(); ++i) {
                sent += QStringLiteral("%1-%2 ").arg(ranges[i].first).arg(ranges[i].second);
                resumed += ranges[i].first > 0;
                for (qint64 at = ranges[i].first; at < std::min<qint64>(ranges[i].second, kept.size()); ++at)
                    again += kept.at(at) != 0;
            }
            std::printf("%s: sent after the wait: %s\n", c.name, qPrintable(sent));
            EXPECT_EQ(again, 0) << "sent again bytes the file kept";
            EXPECT_GT(resumed, 0) << "started over";
        }
    }
}

// A power cut (SIGKILL of the program and its helper) after the engine has the whole film but
// before the file takes its name: the next start names it and finishes the row, fetching no
// byte again; once the queue's store has the finish, it asks the server for nothing at all.
TEST_F(FennixProLibrary, AKillBetweenTheFinishAndTheNamingIsFinishedByTheNextStart)
{
    const struct
    {
        const char *name;
        bool storeHasTheFinish; // the kill waits until the queue's row says the pieces are in
    } cases[] = {{"stored", true}, {"at once", false}};
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + u'/'
                           + QString::fromLatin1(AppPaths::VideosFolderName);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("before-named-%1").arg(c.storeHasTheFinish ? QStringLiteral("stored") : QStringLiteral("at-once"));
        const std::string path = "/" + name.toStdString() + ".mp4";
        LoopbackServer::Resource r;
        r.body = std::string(m_clip.constData(), size_t(m_clip.size()));
        r.contentType = "video/mp4";
        m_server.add(path, r);
        QDir(videos).removeRecursively();
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-") + name;
        {
            Program app(m_x->display(), dataHome);
            app.setEnvironment(QStringLiteral("REELGRAB_STOP_BEFORE_NAMING"), QStringLiteral("1"));
            ASSERT_TRUE(app.start({QString::fromStdString(m_server.url(path))})) << qPrintable(logText());
            qint64 helper = 0; // stopped at its hold
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    for (qint64 pid : ProcessTree::members(app.processId()))
                        if (commandOf(pid).contains(QLatin1String("Reelgrab -c")) && stateOf(pid) == "T")
                            helper = pid;
                    return helper != 0;
                },
                90000))
                << qPrintable(logText());
            if (c.storeHasTheFinish) {
                ASSERT_TRUE(TestEnvironment::waitFor(
                    [&] { return number(libraryIn(dataHome), "SELECT COUNT(*) FROM Downloading WHERE Status = 8") == 1; }, 30000));
            }
            ::kill(pid_t(app.processId()), SIGKILL);
            ::kill(pid_t(helper), SIGKILL);
            app.waitForEnd();
            ASSERT_TRUE(TestEnvironment::waitFor([helper] { return gone(helper); }, 30000));
        }
        EXPECT_EQ(shownWithName(videos, name), QStringList()) << "named before the kill";
        const int requests = m_server.requests(path);
        const qint64 sent = m_server.bodyBytesSent(path);

        Program app(m_x->display(), dataHome);
        QString library, file;
        ASSERT_NO_FATAL_FAILURE(finishedAtTheNextStart(app, dataHome, &library, &file));
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);
        EXPECT_EQ(m_server.bodyBytesSent(path), sent) << "fetched again";
        if (c.storeHasTheFinish) {
            EXPECT_EQ(m_server.requests(path), requests) << "asked the server";
        }
        EXPECT_EQ(file, videos + u'/' + name + QStringLiteral(".mp4"));
        QFile whole(file);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly)) << qPrintable(file);
        EXPECT_TRUE(whole.readAll() == m_clip) << "not the served film";
        QStringList left = QDir(videos).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeOne(QFileInfo(file).fileName());
        EXPECT_EQ(left, QStringList()) << "left beside it";
    }
}

namespace {

// Every live process whose environment names dataHome as its data folder: the program and
// whatever it started (its helpers inherit it), none of another test's.
QList<qint64> processesOf(const QString &dataHome)
{
    const QByteArray mark = "XDG_DATA_HOME=" + QFile::encodeName(dataHome);
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || gone(pid))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

// A moment of a start: so long after its launch, or once an event of it is seen.
struct StartMoment
{
    enum Event {
        Time,
        HelperStarts,
        FilmFlowsAgain,
    };
    const char *name;
    int afterMs; // from the launch
    Event event;
};

// How far the start had come, for the run's output.
QString reachedSoFar()
{
    const QString log = logText();
    if (log.contains(QStringLiteral("dbPath load Finish")))
        return QStringLiteral("its queue read");
    if (log.contains(QStringLiteral("application Did FinishLaunching")))
        return QStringLiteral("its window shown");
    if (log.contains(QStringLiteral("dbPath = ")))
        return QStringLiteral("its store opened");
    return log.isEmpty() ? QStringLiteral("nothing logged") : QStringLiteral("its first lines logged");
}

bool helperRuns(qint64 pid)
{
    for (qint64 member : ProcessTree::members(pid))
        if (commandOf(member).contains(QLatin1String("Reelgrab -c")))
            return true;
    return false;
}

void PrintTo(const StartMoment &m, std::ostream *os)
{
    *os << m.name;
}

struct StartCut
{
    int signo;
    StartMoment moment;
};

void PrintTo(const StartCut &c, std::ostream *os)
{
    *os << UnixSignalQuit::nameOf(c.signo).toStdString() << " at " << c.moment.name;
}

std::string startCutName(const ::testing::TestParamInfo<StartCut> &info)
{
    std::string name = UnixSignalQuit::nameOf(info.param.signo).toStdString() + "_" + info.param.moment.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// A start with a download to resume: the film as a slow server sends it, never whole before
// release().
class FennixProStartWithADownload : public FennixProLibrary
{
protected:
    static constexpr int64_t BytesPerSecond = 128 << 10;
    QString serveSlow(const std::string &path) { return serveHeldWithoutLogin(path, BytesPerSecond); }
    // The program downloads address until a third is in, and quits: the row is stored as
    // downloading, to be resumed by the next start. The library.
    QString storedDownloading(Program &app, const QString &dataHome, const QString &address, const std::string &path)
    {
        QString library;
        EXPECT_TRUE(app.start({address})) << qPrintable(logText());
        EXPECT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_server.bodyBytesSent(path) >= m_clip.size() / 3; }, 90000))
            << qPrintable(logText());
        EXPECT_TRUE(app.quit());
        return library;
    }
    static QString videos()
    {
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + u'/' + QString::fromLatin1(AppPaths::VideosFolderName);
    }
    // The files a user sees in the Downloads folder that are not whole: empty or cut short.
    QStringList visibleNotWhole() const
    {
        QStringList found;
        for (const QFileInfo &f : QDir(videos()).entryInfoList(QDir::Files | QDir::System))
            if (f.size() != m_clip.size())
                found << QStringLiteral("%1 (%2 bytes)").arg(f.fileName()).arg(f.size());
        return found;
    }
    // Waits for the moment of the start of process pid.
    bool atMoment(const StartMoment &m, qint64 pid, const std::string &path)
    {
        const size_t asked = m_server.rangeHeaders(path).size();
        switch (m.event) {
        case StartMoment::Time: {
            // Counted from its first instant: a signal that comes before the process has run an
            // instruction of its own ends it by the kernel's hand, whatever the program is.
            if (!TestEnvironment::waitFor([pid] { return hasQuitSignals(statusLine(pid, "SigBlk")) || takesQuitSignals(pid); }, 60000))
                return false;
            QElapsedTimer since;
            since.start();
            // The time is the stimulus here, not a wait for something to be done.
            if (since.elapsed() < m.afterMs)
                ::usleep(useconds_t(m.afterMs - since.elapsed()) * 1000);
            return true;
        }
        case StartMoment::HelperStarts:
            return TestEnvironment::waitFor([pid] { return helperRuns(pid); }, 90000);
        case StartMoment::FilmFlowsAgain:
            return TestEnvironment::waitFor([&] { return m_server.rangeHeaders(path).size() > asked; }, 90000);
        }
        return false;
    }
};

class FennixProStartCut : public FennixProStartWithADownload, public ::testing::WithParamInterface<StartCut>
{
};

} // namespace

// A start that resumes a download from a slow server, cut by a quit signal in its first
// seconds, whether before its window, as its helper starts or as the film flows again: it ends
// in order with success, leaves no process of its running and no file a user sees that is not
// whole, and keeps the row stored as one that resumes; the next start goes on from where the
// file stopped and finishes the served film.
TEST_P(FennixProStartCut, EndsInOrderKeepingTheDownloadToResume)
{
    const StartCut &c = GetParam();
    const QString name = UnixSignalQuit::nameOf(c.signo);
    const std::string path = "/resumed.mp4";
    const QString address = serveSlow(path);
    QDir(videos()).removeRecursively();
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-resumed");
    Program app(m_x->display(), dataHome);
    const QString library = storedDownloading(app, dataHome, address, path);
    ASSERT_FALSE(library.isEmpty());
    const QByteArray row = "SELECT PageURL || ' ' || FilePath FROM Downloading";
    const QString stored = text(library, row);
    ASSERT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 1);

    QElapsedTimer launched;
    launched.start();
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(atMoment(c.moment, app.processId(), path)) << qPrintable(logText());
    const qint64 at = launched.elapsed();
    const QString reached = reachedSoFar();
    ::kill(pid_t(app.processId()), c.signo);
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(app.waitForEnd()) << "ended by the signal, not in order: " << qPrintable(logText())
                                  << qPrintable(Program::errorText());
    std::printf("%s %lld ms into the start (%s): ended %lld ms later\n", qPrintable(name), qlonglong(at), qPrintable(reached),
                qlonglong(ending.elapsed()));
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("[main] %1 received: quitting in order").arg(name))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]"))) << qPrintable(log);
    // Whatever it started has its parent-death signal to act on, a moment after its end.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return processesOf(dataHome).isEmpty(); }, 10000))
        << "left running: " << qPrintable(commandOf(processesOf(dataHome).value(0)));
    EXPECT_EQ(visibleNotWhole(), QStringList());

    // The row is there once, whole, stored as one the next start resumes.
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 1);
    EXPECT_EQ(text(library, row), stored);
    const StoredRow kept = storedRow(library);
    ASSERT_TRUE(kept.task) << "its record is not readable";
    EXPECT_EQ(archivedStatus(*kept.task), kept.status) << "the row and its record differ";
    EXPECT_TRUE(kept.status == QVReelgrabTaskStatusQueued || kept.status == QVReelgrabTaskStatusSniffing
                || kept.status == QVReelgrabTaskStatusWaiting || kept.status == QVReelgrabTaskStatusDownloading)
        << "stored as " << kept.status;
    EXPECT_LE(number(library, "SELECT DownloadSize FROM Downloading"), m_clip.size());

    ASSERT_NO_FATAL_FAILURE(resumesWhereItStopped(app, dataHome, videos(), path));
}

namespace {

std::vector<StartCut> startCuts()
{
    const StartMoment moments[] = {
        {"0.05s", 50, StartMoment::Time},
        {"0.2s", 200, StartMoment::Time},
        {"0.5s", 500, StartMoment::Time},
        {"1s", 1000, StartMoment::Time},
        {"2s", 2000, StartMoment::Time},
        {"as_its_helper_starts", 0, StartMoment::HelperStarts},
        {"as_the_film_flows_again", 0, StartMoment::FilmFlowsAgain},
    };
    std::vector<StartCut> cuts;
    for (const StartMoment &m : moments)
        for (const int signo : {SIGTERM, SIGINT, SIGHUP})
            cuts.push_back({signo, m});
    return cuts;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Moments, FennixProStartCut, ::testing::ValuesIn(startCuts()), startCutName);

namespace {

class FennixProSecondStart : public FennixProStartWithADownload, public ::testing::WithParamInterface<StartMoment>
{
};

std::string momentName(const ::testing::TestParamInfo<StartMoment> &info)
{
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

} // namespace

// A second start with an address, in the first second of a start that resumes a download:
// one of the two hands its addresses to the other and ends with success, and the other goes on
// as the one program, with one window and the address queued once. Once it quits, the store
// holds both rows once each and nothing holds the instance's lock or socket.
TEST_P(FennixProSecondStart, HandsItsAddressToTheFirstAndLeavesOneProgram)
{
    const StartMoment &moment = GetParam();
    const std::string path = "/resumed.mp4";
    const QString resumed = serveSlow(path);
    const QString added = serveSlow("/added.mp4");
    QDir(videos()).removeRecursively();
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-second");
    Program app(m_x->display(), dataHome);
    const QString library = storedDownloading(app, dataHome, resumed, path);
    ASSERT_FALSE(library.isEmpty());

    QElapsedTimer launched;
    launched.start();
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(atMoment(moment, app.processId(), path)) << qPrintable(logText());
    const qint64 at = launched.elapsed();
    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.setProcessChannelMode(QProcess::SeparateChannels);
    second.start(QStringLiteral(FENNIXPRO_PATH), {added});
    ASSERT_TRUE(second.waitForStarted(60000));
    const qint64 secondPid = second.processId();
    const qint64 firstPid = app.processId();
    // One of the two hands over and ends; the other stays.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return second.state() == QProcess::NotRunning || gone(firstPid); }, 120000))
        << qPrintable(logText());
    const bool secondEnded = second.state() == QProcess::NotRunning;
    const QString told = QString::fromUtf8(second.readAllStandardError());
    std::printf("the second start %lld ms into the first: the %s ended; it said: %s\n", qlonglong(at),
                secondEnded ? "second" : "first", qPrintable(told));
    if (secondEnded) {
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << qPrintable(told);
    } else {
        EXPECT_TRUE(app.waitForEnd()) << qPrintable(Program::errorText());
        EXPECT_EQ(app.exitCode(), 0) << qPrintable(Program::errorText());
    }
    const qint64 survivor = secondEnded ? firstPid : secondPid;
    const QByteArray queuedOnce = "SELECT COUNT(*) FROM Downloading WHERE PageURL = '" + added.toUtf8() + "'";
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            return logText().contains(QStringLiteral("application Did FinishLaunching")) && mappedClientWindows(m_x->display(), false) >= 1
                   && number(library, queuedOnce) == 1;
        },
        90000))
        << qPrintable(logText());
    EXPECT_FALSE(gone(survivor));
    QList<qint64> programs;
    for (qint64 pid : processesOf(dataHome))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QLatin1String("/FennixProApp")))
            programs << pid;
    EXPECT_EQ(programs, QList<qint64>{survivor});
    EXPECT_EQ(mappedClientWindows(m_x->display(), false), 1);

    ::kill(pid_t(survivor), SIGTERM);
    if (secondEnded) {
        ASSERT_TRUE(app.waitForEnd()) << qPrintable(logText());
        EXPECT_EQ(app.exitCode(), 0);
    } else {
        ASSERT_TRUE(second.waitForFinished(120000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return processesOf(dataHome).isEmpty(); }, 10000))
        << "left running: " << qPrintable(commandOf(processesOf(dataHome).value(0)));
    EXPECT_EQ(number(library, queuedOnce), 1);
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading WHERE PageURL = '" + resumed.toUtf8() + "'"), 1);
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 2);
    EXPECT_EQ(visibleNotWhole(), QStringList());
    // Nothing holds the one instance's lock: the next start may be the program.
    FileLock lock;
    EXPECT_EQ(lock.tryLock(AppPaths::runtimeFolder() + QLatin1Char('/') + QString::fromLatin1(URLHandOff::DefaultName)
                               + QStringLiteral(".lock"),
                           FileLock::Open::Create),
              FileLock::Result::Locked);
    EXPECT_FALSE(QFileInfo::exists(NamedConnection::socketPathForName(QString::fromLatin1(URLHandOff::DefaultName))));
}

INSTANTIATE_TEST_SUITE_P(Moments, FennixProSecondStart,
                         ::testing::Values(StartMoment{"0.05s", 50, StartMoment::Time}, StartMoment{"0.2s", 200, StartMoment::Time},
                                           StartMoment{"0.5s", 500, StartMoment::Time}, StartMoment{"1s", 1000, StartMoment::Time},
                                           StartMoment{"as_its_helper_starts", 0, StartMoment::HelperStarts}),
                         momentName);

namespace {

// How the program is asked to end: 0 for Ctrl+Q, -1 for the close button of its window, else
// the signal.
constexpr int CloseButton = -1;
// From the main window's client area: the running list's Pause All button (from its bottom right
// corner) and its first row (from its top left corner).
constexpr int PauseAllFromRight = 174, PauseAllFromBottom = 50, FirstRowX = 400, FirstRowY = 150;
// The question's Delete button from its box's bottom right corner.
constexpr int DeleteFromRight = 64, DeleteFromBottom = 34;
constexpr uint32_t KeyDelete = 0xffff;

QString quitName(int how)
{
    if (how == 0)
        return QStringLiteral("CtrlQ");
    return how == CloseButton ? QStringLiteral("CloseButton") : UnixSignalQuit::nameOf(how);
}

// The client areas of the program's windows on the screen (all titled "Fennix Pro"), widest
// first: the main window, then a box over it.
QList<QPair<uint32_t, QRect>> programWindowsOn(const QString &display)
{
    xcb_connection_t *c = xcb_connect(qPrintable(display), nullptr);
    QList<QPair<uint32_t, QRect>> found;
    if (!xcb_connection_has_error(c)) {
        for (const xcb_window_t w : ScreenFrames::values<xcb_window_t>(c, ScreenFrames::rootOf(c), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const QList<char> name = ScreenFrames::values<char>(c, w, "_NET_WM_NAME", ScreenFrames::atomNamed(c, "UTF8_STRING"));
            if (QString::fromUtf8(name.constData(), name.size()) == QLatin1String("Fennix Pro"))
                found.append({w, ScreenFrames::rootRect(c, w)});
        }
    }
    xcb_disconnect(c);
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.second.width() > b.second.width(); });
    return found;
}

// What the window says of the list of downloads on a full disk: saved in the room kept for it,
// or not saved.
const QString SavedInReserve =
    QStringLiteral("told in the window: The disk is full: the list of downloads is saved in the room kept for it.");
const QString NotSaved = QStringLiteral("told in the window: The list of downloads could not be saved: the disk is full.");

// The program with a private session bus for its notices and two held downloads under way on a
// home of a small disk of its own, that disk then filled, and input on the program's window; its
// client area on the screen and its window.
class FennixProLibraryFullHome : public FennixProLibrary
{
protected:
    void TearDown() override
    {
        // Ended in the order a test's own locals would be, before the display goes.
        m_app.reset();
        m_disk.reset();
        m_notices.reset();
        FennixProLibrary::TearDown();
    }
    // Skips where no small disk can be mounted or no session bus started (IsSkipped()); the
    // home is the folder named under the test's home.
    void startTwoOnAFullHome(const QString &folder, const std::string &first, const std::string &second)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a small file system of the test's own needs root";
        const QString bus = TestEnvironment::privateSessionBus();
        if (bus.isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start";
        m_notices = std::make_unique<NotificationServer>(bus);
        ASSERT_TRUE(m_notices->ok());
        const QString dataHome = TestEnvironment::home() + u'/' + folder;
        m_disk = std::make_unique<SmallDisk>(dataHome);
        ASSERT_TRUE(m_disk->mounted()) << "tmpfs not mounted: " << strerror(errno);
        m_app = std::make_unique<Program>(m_x->display(), dataHome);
        m_app->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        ASSERT_TRUE(m_app->start({serveHeld(first), serveHeld(second)})) << qPrintable(logText());
        ASSERT_TRUE(noted(dataHome, &m_library, 2)) << qPrintable(logText());
        ASSERT_EQ(QFileInfo(reserveBeside(m_library)).size(), 2 * 1024 * 1024) << "no room kept beside the list";
        ASSERT_TRUE(m_disk->fill());
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x->display().toUtf8());
        m_input = std::make_unique<XFakeInput>();
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(m_input->ok());
        const QList<QPair<uint32_t, QRect>> shown = programWindowsOn(m_x->display());
        ASSERT_FALSE(shown.isEmpty()) << "no main window";
        m_windowId = shown.first().first;
        m_window = shown.first().second;
    }
    // Pause All, at the foot of the running list, clicked until the log says `said` after the
    // click: a click before the window takes the pointer is lost.
    bool pauseAllUntil(const QString &said)
    {
        const qsizetype mark = logText().size();
        return TestEnvironment::waitFor(
            [&] {
                m_input->click(m_window.bottomRight() - QPoint(PauseAllFromRight, PauseAllFromBottom));
                return TestEnvironment::waitFor([&] { return logText().mid(mark).contains(said); }, 3000);
            },
            60000);
    }
    // The first row chosen, then the Delete key, and the question answered with its default,
    // Delete, until left rows remain.
    bool deleteFirstRow(int left)
    {
        const qsizetype mark = logText().size();
        const QString removed = QStringLiteral("download rows removed: 1, %1 left").arg(left);
        return TestEnvironment::waitFor(
            [&] {
                m_input->click(m_window.topLeft() + QPoint(FirstRowX, FirstRowY));
                m_input->pressKey(KeyDelete);
                m_input->releaseKey(KeyDelete);
                QList<QPair<uint32_t, QRect>> now;
                if (TestEnvironment::waitFor([&] { return (now = programWindowsOn(m_x->display())).size() == 2; }, 3000))
                    m_input->click(now.last().second.bottomRight() - QPoint(DeleteFromRight, DeleteFromBottom));
                return TestEnvironment::waitFor([&] { return logText().mid(mark).contains(removed); }, 3000);
            },
            60000);
    }
    // The store holds rows rows, none of them under way.
    bool storedPaused(qint64 rows) const
    {
        return TestEnvironment::waitFor(
            [&] {
                return number(m_library, "SELECT COUNT(*) FROM Downloading") == rows
                       && number(m_library, "SELECT COUNT(*) FROM Downloading WHERE Status = 5") == 0;
            },
            15000);
    }
    // Started again with room: the store's rows are listed and none stored paused is fetched.
    void listedPausedAtTheNextStart(qint64 rows, const std::string &first, const std::string &second)
    {
        const int firstBefore = m_server.requests(first), secondBefore = m_server.requests(second);
        ASSERT_TRUE(m_app->start()) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("dbPath load Finish")); }, 60000))
            << qPrintable(logText());
        EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral("QVReelgrabTask +count=%1\\b").arg(rows)))) << qPrintable(logText());
        // A download handed over after the load: once it is fetched, a row stored paused would
        // have been asked for already.
        const std::string third = "/full-edits-third.mp4";
        ASSERT_TRUE(m_app->handOff(serveHeld(third)));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests(third) > 0; }, 90000)) << qPrintable(logText());
        EXPECT_EQ(m_server.requests(first) - firstBefore + m_server.requests(second) - secondBefore, 0) << "a paused row was fetched";
        ASSERT_TRUE(m_app->quit());
        for (const std::string &path : {first, second, third})
            m_server.release(path);
    }

    std::unique_ptr<NotificationServer> m_notices;
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<Program> m_app;
    QString m_library;
    std::unique_ptr<XFakeInput> m_input;
    uint32_t m_windowId = 0;
    QRect m_window;
};

class FennixProLibraryFullHomeQuit : public FennixProLibraryFullHome, public ::testing::WithParamInterface<int>
{
};

class FennixProLibrarySpentReserve : public FennixProLibraryFullHome, public ::testing::WithParamInterface<bool>
{
};

} // namespace

// Two downloads under way, then the home's disk is full: Pause All and a row deleted in the
// window are stored all the same, in the room the list keeps for itself, and the window says the
// disk is full. The program is then asked to quit (Ctrl+Q, a signal, its window's close button):
// it ends within seconds with success, has nothing unsaved to say and leaves nothing running.
// The store is whole and holds the edits; started again with room, the program lists the row
// left and does not fetch it, paused.
TEST_P(FennixProLibraryFullHomeQuit, EditsOnAFullHomeAreStoredAndTheQuitEndsAtOnce)
{
    const int how = GetParam();
    const std::string first = "/full-edits-first.mp4", second = "/full-edits-second.mp4";
    startTwoOnAFullHome(QStringLiteral("data-full-edits"), first, second);
    if (IsSkipped() || HasFatalFailure())
        return;

    qsizetype mark = logText().size();
    ASSERT_TRUE(pauseAllUntil(SavedInReserve)) << "Pause All was not said as saved on a full disk: " << qPrintable(logText().mid(mark));
    EXPECT_TRUE(storedPaused(2)) << "Pause All on a full home was not stored";
    mark = logText().size();
    ASSERT_TRUE(deleteFirstRow(1)) << "no row was deleted: " << qPrintable(logText().mid(mark));
    EXPECT_TRUE(storedPaused(1)) << "the row deleted on a full home was not stored";
    EXPECT_FALSE(logText().contains(NotSaved)) << qPrintable(logText());

    QList<qint64> children = ProcessTree::members(m_app->processId());
    if (!children.isEmpty())
        children.removeFirst();
    QElapsedTimer ending;
    ending.start();
    if (how == 0) {
        m_input->controlChord(QLatin1Char('q'));
    } else if (how == CloseButton) {
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x->display().toUtf8());
        const bool asked = askWindowManagerToClose(m_windowId);
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(asked);
    } else {
        ::kill(pid_t(m_app->processId()), how);
    }
    ASSERT_TRUE(m_app->waitForEnd()) << qPrintable(logText());
    std::printf("%s: the program ended %lld ms after it was asked to quit\n", qPrintable(quitName(how)), qlonglong(ending.elapsed()));
    EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
    EXPECT_EQ(m_app->exitCode(), 0);
    EXPECT_FALSE(Program::errorText().contains(QStringLiteral("could not be saved"))) << qPrintable(Program::errorText());
    EXPECT_EQ(m_notices->shown().filter(QStringLiteral("Downloads not saved")), QStringList());
    for (const qint64 child : std::as_const(children)) {
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(child)); }, 30000))
            << "left running: " << child;
    }
    EXPECT_EQ(text(m_library, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_TRUE(storedPaused(1));

    m_disk->makeRoom();
    listedPausedAtTheNextStart(1, first, second);
}

INSTANTIATE_TEST_SUITE_P(Quits, FennixProLibraryFullHomeQuit, ::testing::Values(0, int(SIGTERM), int(SIGHUP), CloseButton),
                         [](const ::testing::TestParamInfo<int> &info) { return quitName(info.param).toStdString(); });

// Pause All on a full home is stored in the room the list keeps; the disk is then filled again,
// so that room is spent: each row deleted after it is said at once in the window as not saved,
// the second as the first, and the store keeps Pause All whole. Room coming back (roomBack)
// makes that room again by itself and stores the deletes; a quit while the disk is still full
// says what was not stored, and the next start lists both rows paused and fetches neither.
TEST_P(FennixProLibrarySpentReserve, EachEditRefusedIsSaidAndRoomBackKeepsRoomAgain)
{
    const bool roomBack = GetParam();
    const std::string first = "/spent-first.mp4", second = "/spent-second.mp4";
    startTwoOnAFullHome(QStringLiteral("data-spent-reserve"), first, second);
    if (IsSkipped() || HasFatalFailure())
        return;
    qsizetype mark = logText().size();
    ASSERT_TRUE(pauseAllUntil(SavedInReserve)) << qPrintable(logText().mid(mark));
    ASSERT_TRUE(storedPaused(2)) << "Pause All on a full home was not stored";
    ASSERT_FALSE(QFileInfo::exists(reserveBeside(m_library)));

    ASSERT_TRUE(m_disk->fill());
    mark = logText().size();
    for (int left = 1; left >= 0; --left) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(deleteFirstRow(left)) << qPrintable(logText().mid(mark));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().mid(mark).count(NotSaved) >= 2 - left; }, 15000))
            << "a delete refused was not said: " << qPrintable(logText().mid(mark));
    }
    EXPECT_EQ(number(m_library, "SELECT COUNT(*) FROM Downloading"), 2) << "the store took an edit after all";

    if (roomBack) {
        m_disk->makeRoom();
        EXPECT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("room kept for the download list again")); }, 30000))
            << qPrintable(logText().mid(mark));
        EXPECT_EQ(QFileInfo(reserveBeside(m_library)).size(), 2 * 1024 * 1024);
        EXPECT_TRUE(storedPaused(0)) << "the deletes that waited for room were not stored";
        ASSERT_TRUE(m_app->quit());
        EXPECT_EQ(m_app->exitCode(), 0);
        EXPECT_FALSE(Program::errorText().contains(QStringLiteral("could not be saved"))) << qPrintable(Program::errorText());
        for (const std::string &path : {first, second})
            m_server.release(path);
        return;
    }
    ASSERT_TRUE(m_app->quit());
    EXPECT_EQ(m_app->exitCode(), 0);
    EXPECT_TRUE(Program::errorText().contains(QStringLiteral("FennixPro: The list of downloads could not be saved: the disk is full.")))
        << qPrintable(Program::errorText());
    EXPECT_EQ(text(m_library, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_TRUE(storedPaused(2));
    m_disk->makeRoom();
    listedPausedAtTheNextStart(2, first, second);
    EXPECT_EQ(QFileInfo(reserveBeside(m_library)).size(), 2 * 1024 * 1024) << "no room kept again at the next start";
}

INSTANTIATE_TEST_SUITE_P(Room, FennixProLibrarySpentReserve, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "BackBeforeTheQuit" : "FullAtTheQuit"; });

namespace {

// The program's own settings file, as the test's environment places it.
QString programSettings()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/iQuenmark Orrisca Studio/FennixPro.conf");
}

// A one-time schedule entry for the minute now is in: due at the program's first check.
QVariantList thisMinute()
{
    const QDateTime now = QDateTime::currentDateTime();
    return {QVariantMap{{QStringLiteral("Year"), now.date().year()},
                        {QStringLiteral("Month"), now.date().month()},
                        {QStringLiteral("Day"), now.date().day()},
                        {QStringLiteral("Hour"), now.time().hour()},
                        {QStringLiteral("Minute"), now.time().minute()}}};
}

bool scheduled(const QString &key)
{
    return !UserDefaults(programSettings()).arrayForKey(key).isEmpty();
}

} // namespace

// A scheduled start (three rows paused by a scheduled stop) is cut by a signal as it fires: the
// moment the rows ask the server again. The program ends in order with success; the schedule
// is stored as done, the rows as started, and the next start goes on with every row without
// firing the schedule again.
TEST_F(FennixProLibrary, ASignalAsTheScheduledStartFiresEndsInOrderWithTheStartStored)
{
    const struct
    {
        const char *name;
        int signo;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-scheduled-%1").arg(++n);
        std::vector<std::string> paths;
        QStringList addresses;
        for (int row = 1; row <= 3; ++row) {
            paths.push_back("/scheduled-" + std::to_string(n) + "-" + std::to_string(row) + ".mp4");
            addresses << serveHeld(paths.back(), 64 << 10);
        }
        const auto allAsked = [&](const std::vector<int> &before) {
            for (size_t i = 0; i < paths.size(); ++i)
                if (m_server.requests(paths[i]) <= before[i])
                    return false;
            return true;
        };
        const auto requests = [&] {
            std::vector<int> r;
            for (const std::string &p : paths)
                r.push_back(m_server.requests(p));
            return r;
        };

        // Under way, then paused by a stop due at the first check, and ended.
        {
            UserDefaults defaults(programSettings());
            defaults.removeObjectForKey(QStringLiteral("StartSchedulerDownload"));
            defaults.setObject(QStringLiteral("StopSchedulerDownload"), thisMinute());
            ASSERT_TRUE(defaults.synchronize());
        }
        Program app(m_x->display(), dataHome);
        ASSERT_TRUE(app.start(addresses)) << qPrintable(logText());
        QString library;
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                library = libraryIn(dataHome);
                return !library.isEmpty() && number(library, "SELECT COUNT(*) FROM Downloading WHERE Status = 6") == 3;
            },
            120000))
            << "the scheduled stop did not pause the rows: " << qPrintable(logText());
        ASSERT_TRUE(app.quit());
        ASSERT_FALSE(scheduled(QStringLiteral("StopSchedulerDownload")));

        // The start due at the first check; the signal as the rows ask the server again.
        {
            UserDefaults defaults(programSettings());
            defaults.setObject(QStringLiteral("StartSchedulerDownload"), thisMinute());
            ASSERT_TRUE(defaults.synchronize());
        }
        const std::vector<int> paused = requests();
        ASSERT_TRUE(app.launch()) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests(paths.front()) > paused.front(); }, 120000))
            << "the scheduled start did not fire: " << qPrintable(logText());
        QElapsedTimer quit;
        quit.start();
        ASSERT_TRUE(app.quit(c.signo)) << qPrintable(logText());
        std::printf("%s: ended %lld ms after the signal\n", c.name, qlonglong(quit.elapsed()));
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_LT(quit.elapsed(), 15000 * TestEnvironment::Slowdown);
        EXPECT_FALSE(scheduled(QStringLiteral("StartSchedulerDownload"))) << "the start is still armed though it fired";
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 3);
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading WHERE Status = 6"), 0) << "a started row is stored paused";

        // The next start goes on with every row, and the schedule stays done.
        const std::vector<int> cut = requests();
        ASSERT_TRUE(app.start()) << qPrintable(logText());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return allAsked(cut); }, 90000))
            << "a row started by the schedule was not taken up again: " << qPrintable(logText());
        EXPECT_FALSE(logText().contains(QStringLiteral("could not be read")));
        ASSERT_TRUE(app.quit());
        EXPECT_FALSE(scheduled(QStringLiteral("StartSchedulerDownload")));
        for (const std::string &p : paths)
            m_server.release(p);
    }
}

// The action after all tasks is Quit; the last download finishes and the count-down sheet is up
// when the program is asked to quit (Ctrl+Q typed into it, a signal). It ends within seconds with
// success, the download in the library and the action still chosen; the next start reads
// everything and is asked no question.
TEST_F(FennixProLibrary, AQuitWithTheCountDownUpEndsAtOnceKeepingTheActionChosen)
{
    const int quits[] = {0, SIGTERM, SIGHUP};
    int n = 0;
    for (const int how : quits) {
        SCOPED_TRACE(qPrintable(quitName(how)));
        {
            UserDefaults defaults(programSettings());
            defaults.setInteger(QStringLiteral("TimeSchedulerMode"), 4);
            ASSERT_TRUE(defaults.synchronize());
        }
        const QString dataHome = TestEnvironment::home() + QStringLiteral("/data-count-down-%1").arg(++n);
        const std::string path = "/count-down-" + std::to_string(n) + ".mp4";
        Program app(m_x->display(), dataHome);
        ASSERT_TRUE(app.start({serveHeld(path)})) << qPrintable(logText());
        QString library;
        ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
        m_server.release(path);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return number(library, "SELECT COUNT(*) FROM Downloaded") == 1; }, 90000))
            << qPrintable(logText());
        // The count-down sheet (420x160) over the main window.
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                const QList<QPair<uint32_t, QRect>> shown = programWindowsOn(m_x->display());
                return shown.size() == 2 && shown.last().second.size() == QSize(420, 160);
            },
            30000))
            << "no count-down sheet";
        const qsizetype mark = logText().size();
        QElapsedTimer ending;
        bool ended = false;
        if (how) {
            ending.start();
            ended = app.quit(how);
        } else {
            const QByteArray hadDisplay = qgetenv("DISPLAY");
            qputenv("DISPLAY", m_x->display().toUtf8());
            XFakeInput input;
            qputenv("DISPLAY", hadDisplay);
            ASSERT_TRUE(input.ok());
            // A chord typed before the window manager hands the keys over reaches no window.
            for (QElapsedTimer tried; !ended && (!tried.isValid() || tried.elapsed() < 25000);) {
                if (!tried.isValid())
                    tried.start();
                ending.start();
                input.controlChord(QLatin1Char('q'));
                ended = TestEnvironment::waitFor(
                    [&] { return logText().mid(mark).contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]")); }, 2000);
            }
            ASSERT_TRUE(ended) << "Ctrl+Q never reached the program: " << qPrintable(logText().mid(mark));
            ended = app.waitForEnd();
        }
        std::printf("%s: the program ended %lld ms after the quit\n", qPrintable(quitName(how)), qlonglong(ending.elapsed()));
        ASSERT_TRUE(ended) << qPrintable(logText().mid(mark));
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        EXPECT_EQ(UserDefaults(programSettings()).integerForKey(QStringLiteral("TimeSchedulerMode")), 4);
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloaded"), 1);
        EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading"), 0);

        ASSERT_TRUE(app.start()) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("dbPath load Finish")); }, 60000));
        EXPECT_EQ(shownDialogs(m_x->display()), 0) << "a box at the next start";
        EXPECT_FALSE(logText().contains(QStringLiteral("could not be read")));
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(UserDefaults(programSettings()).integerForKey(QStringLiteral("TimeSchedulerMode")), 4);
    }
}

namespace {

// How a quit signal reaches the program: to it alone, to its whole process group (a terminal's
// Ctrl+C or hang-up) or to its download helpers first (a session's end reaches every process).
enum class SignalTo { Program,
                      Group,
                      HelperFirst };

struct KeptRow
{
    int signo;
    SignalTo to;
    bool paused;      // else under way
    bool preferences; // the window up, else Paste URL
};

QString keptRowName(const KeptRow &c)
{
    const char *to = c.to == SignalTo::Program ? "ToTheProgram" : c.to == SignalTo::Group ? "ToItsGroup"
                                                                                          : "ToItsHelpersFirst";
    return UnixSignalQuit::nameOf(c.signo) + QLatin1String(to) + (c.paused ? QStringLiteral("Paused") : QStringLiteral("UnderWay"))
           + (c.preferences ? QStringLiteral("OverPreferences") : QStringLiteral("OverPasteURL"));
}

void PrintTo(const KeptRow &c, std::ostream *os)
{
    *os << keptRowName(c).toStdString();
}

class FennixProLibraryKeptRow : public FennixProLibrary, public ::testing::WithParamInterface<KeptRow>
{
};

} // namespace

// What the user set on a row comes back so after any end of the program. A download paused
// (Pause All, clicked) or under way, then SIGINT, SIGTERM or SIGHUP while a window is up over the
// main window (Paste URL with another address typed into it, or Preferences): to the program
// alone, to its whole group as a terminal's Ctrl+C or hang-up sends it, or to its helper first
// and then to the program, as a session's end reaches every process. The row is stored as the
// user left it, paused or under way, never failed; the next start lists a paused row paused and
// does not fetch it; the address typed and never sent is queued nowhere.
TEST_P(FennixProLibraryKeptRow, ARowKeepsItsStateThroughASignalWithAWindowUp)
{
    constexpr uint32_t KeyControl = 0xffe3, KeyShift = 0xffe1, KeyV = 0x76, KeyComma = 0x2c;
    using To = SignalTo;
    const KeptRow c = GetParam();
    const QString name = keptRowName(c);
    const QString dataHome = TestEnvironment::home() + QStringLiteral("/kept-") + name + QStringLiteral("/data");
    const std::string path = "/kept-" + name.toStdString() + ".mp4";
    const QString address = serveHeldWithoutLogin(path, 0);
    const QString typed = QStringLiteral("http://127.0.0.1:9/typed-%1").arg(name);
    const int kept = c.paused ? QVReelgrabTaskStatusPaused : QVReelgrabTaskStatusWaiting;
    Program app(m_x->display(), dataHome);
    if (c.to == To::Group)
        app.leadItsOwnGroup();
    ASSERT_TRUE(app.start({address})) << qPrintable(logText());
    QString library;
    ASSERT_TRUE(noted(dataHome, &library)) << qPrintable(logText());
    const QByteArray status = "SELECT Status FROM Downloading WHERE PageURL = '" + address.toUtf8() + "'";
    const QByteArray hadDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_x->display().toUtf8());
    XFakeInput input;
    qputenv("DISPLAY", hadDisplay);
    ASSERT_TRUE(input.ok());
    const QList<QPair<uint32_t, QRect>> shown = programWindowsOn(m_x->display());
    ASSERT_FALSE(shown.isEmpty()) << "no main window";
    const QRect window = shown.first().second;
    // Pause All at the foot of the running list, clicked until the row is stored paused.
    if (c.paused) {
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                input.click(window.bottomRight() - QPoint(PauseAllFromRight, PauseAllFromBottom));
                return TestEnvironment::waitFor([&] { return number(library, status) == QVReelgrabTaskStatusPaused; }, 3000);
            },
            60000))
            << "never stored paused: " << number(library, status);
    }
    const int requests = m_server.requests(path);
    // The window over the main window; Paste URL with an address typed and not sent.
    const QList<uint32_t> chord = c.preferences ? QList<uint32_t>{KeyControl, KeyComma} : QList<uint32_t>{KeyControl, KeyShift, KeyV};
    const auto windowsUp = [&] { return mappedClientWindows(m_x->display(), true) + mappedClientWindows(m_x->display(), false); };
    const int before = windowsUp();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            for (const uint32_t key : chord)
                input.pressKey(key);
            for (auto key = chord.crbegin(); key != chord.crend(); ++key)
                input.releaseKey(*key);
            return TestEnvironment::waitFor([&] { return windowsUp() > before; }, 3000);
        },
        60000))
        << "the window never opened";
    if (!c.preferences) {
        ASSERT_TRUE(input.type(typed, false));
    }
    if (c.to == To::HelperFirst) {
        QList<qint64> helpers;
        for (const qint64 pid : ProcessTree::members(app.processId()))
            if (commandOf(pid).contains(QLatin1String("Reelgrab -c")))
                helpers << pid;
        ASSERT_FALSE(helpers.isEmpty()) << "no helper runs the download";
        for (const qint64 helper : std::as_const(helpers))
            ::kill(pid_t(helper), c.signo);
        for (const qint64 helper : std::as_const(helpers))
            ASSERT_TRUE(TestEnvironment::waitFor([helper] { return gone(helper); }, 30000)) << "a helper did not end";
    }
    const bool ended = c.to == To::Group ? app.quitGroup(c.signo) : app.quit(c.signo);
    ASSERT_TRUE(ended) << "ended by the signal, not by an ordered quit";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(number(library, status), kept) << qPrintable(logText().right(3000));
    EXPECT_EQ(number(library, "SELECT COUNT(*) FROM Downloading WHERE PageURL LIKE '%typed-%'"), 0);
    if (!c.paused) {
        m_server.release(path);
        return;
    }
    // The next start lists it paused; a download handed over after the load is fetched,
    // which a paused row never is.
    ASSERT_TRUE(app.start()) << qPrintable(logText());
    ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("dbPath load Finish")); }, 60000));
    const std::string later = "/after-" + name.toStdString() + ".mp4";
    ASSERT_TRUE(app.handOff(serveHeldWithoutLogin(later, 0)));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests(later) > 0; }, 90000)) << qPrintable(logText());
    EXPECT_EQ(m_server.requests(path), requests) << "the paused row was fetched";
    EXPECT_EQ(number(library, status), QVReelgrabTaskStatusPaused);
    ASSERT_TRUE(app.quit());
    EXPECT_EQ(number(library, status), QVReelgrabTaskStatusPaused) << "not kept paused through the next start";
    m_server.release(path);
    m_server.release(later);
}

INSTANTIATE_TEST_SUITE_P(Signals, FennixProLibraryKeptRow,
                         ::testing::Values(KeptRow{SIGINT, SignalTo::Program, true, false}, KeptRow{SIGINT, SignalTo::Group, true, false},
                                           KeptRow{SIGTERM, SignalTo::HelperFirst, true, false}, KeptRow{SIGHUP, SignalTo::Group, true, false},
                                           KeptRow{SIGINT, SignalTo::Group, false, false}, KeptRow{SIGTERM, SignalTo::HelperFirst, false, false},
                                           KeptRow{SIGHUP, SignalTo::HelperFirst, true, true}),
                         [](const ::testing::TestParamInfo<KeptRow> &info) { return keptRowName(info.param).toStdString(); });
