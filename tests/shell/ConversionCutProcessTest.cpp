// The FennixPro program on a private X server with a window manager, converting a download with
// the real conversion tool ("Download then Convert" on), cut while the tool writes: by the
// menu's quit (Ctrl+Q, its question answered), by each quit signal, and by SIGKILL. The program
// ends (in order and with success, but for SIGKILL), no conversion process of its own outlives
// it, nothing stands under a finished name, and the next start lists no partial output and
// removes what is left of it.
#include "platform/AppPaths.h"
#include "platform/ProcessTree.h"
#include "platform/UnixSignalQuit.h"
#include "platform/UserDefaults.h"
#include "recording/EndChildProcess.h"
#include "recording/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"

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

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace {

const QString ProgramSettings = QStringLiteral("/iQuenmark Orrisca Studio/FennixPro.conf");

QString logText()
{
    QFile f(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString commandOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().replace('\0', ' ')) : QString();
}

// Ended, or a zombie nobody has collected yet.
bool gone(qint64 pid)
{
    const char state = MediaFixtures::processState(pid);
    return state == 0 || state == 'Z';
}

// The files the library lists, as another program reads its database.
QStringList listedIn(const QString &dataHome)
{
    QDirIterator it(dataHome, {QStringLiteral("Library.db")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    if (it.hasNext() && sqlite3_open_v2(QFile::encodeName(it.next()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT FilePath FROM Downloaded", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            paths << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return paths;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList unfinishedIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : filesIn(folder))
        if (SwiftcarryProtocol::isUnfinishedOutputName(name))
            found << name;
    return found;
}

struct Cut
{
    const char *name;
    int signo;             // 0: Ctrl+Q on the keyboard
    bool atFinish = false; // the moment the converted file takes its name, not while it is written
    bool atDownloadEnd = false; // the moment the download takes its name, before the conversion
};

class FennixProConversionCut : public ::testing::TestWithParam<Cut>
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "no openbox on PATH";
        m_x = std::make_unique<PrivateXServer>();
        if (!m_x->isRunning())
            GTEST_SKIP() << m_x->reason().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x->display());
        m_wm.setProcessEnvironment(env);
        m_wm.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(m_wm.waitForStarted(60000));
        // Ten minutes of a small MPEG-2 film with sound: the conversion re-encodes it to
        // 1280x720 H.264 for far longer than any cut takes to come. Made at 10 frames a second
        // so a machine with every core busy makes it in time.
        // A cut at the finish wants a film converted in a few seconds.
        const QString seconds = GetParam().atFinish ? QStringLiteral("8") : QStringLiteral("600");
        const QString made = TestEnvironment::home() + QStringLiteral("/made.mp4");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc=duration=%1:size=160x120:rate=10").arg(seconds), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("sine=duration=%1:sample_rate=22050").arg(seconds), QStringLiteral("-c:v"),
                      QStringLiteral("mpeg2video"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("1"),
                      made});
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
            GTEST_SKIP() << "ffmpeg could not make the film";
        QFile f(made);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        LoopbackServer::Resource film;
        const QByteArray bytes = f.readAll();
        film.body = std::string(bytes.constData(), size_t(bytes.size()));
        film.contentType = "video/mp4";
        m_server.add("/film.mp4", film);

        m_root = TestEnvironment::home() + QStringLiteral("/run");
        m_downloads = AppPaths::defaultDownloadFolder();
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/config") + QFileInfo(ProgramSettings).path()));
        UserDefaults defaults(m_root + QStringLiteral("/config") + ProgramSettings);
        defaults.setObject(QStringLiteral("OneModeConvertSetingParam"),
                           QVariantMap{{QStringLiteral("FormatTitle"), QStringLiteral("MP4")},
                                       {QStringLiteral("formatID"), 1},
                                       {QStringLiteral("encParam"), EncodeParamData::toData(MediaFixtures::mp4Target(1280, 720, 2000000))}});
        defaults.setBool(QStringLiteral("values.DownAndConvertOneMode"), true);
        ASSERT_TRUE(defaults.synchronize());
    }
    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning)
            endChildProcess(m_app);
        if (m_wm.state() != QProcess::NotRunning)
            endChildProcess(m_wm);
        m_x.reset();
    }
    // Starts the program with a fresh log; true once it has finished launching.
    bool start(const QStringList &arguments)
    {
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(FENNIXPRO_PATH), arguments);
        return m_app.waitForStarted(60000)
               && TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 60000);
    }
    // The tool's unfinished output once it has grown past a first write; empty when it never does.
    QString growingOutput()
    {
        QString found;
        TestEnvironment::waitFor(
            [&] {
                for (const QString &name : unfinishedIn(m_downloads))
                    if (QFileInfo(m_downloads + u'/' + name).size() > 64 * 1024)
                        found = m_downloads + u'/' + name;
                // A conversion that ended first has nothing left to cut.
                return !found.isEmpty() || logText().contains(QStringLiteral("DownloadedItem converter Finished"));
            },
            180000);
        return found;
    }
    void cut(int signo)
    {
        if (signo != 0) {
            ::kill(pid_t(m_app.processId()), signo);
            return;
        }
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x->display().toUtf8());
        XFakeInput input;
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(input.ok());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return dialogHasTheKeys() == false; }, 30000)) << "the main window never took the keys";
        ASSERT_TRUE(input.controlChord(u'q'));
        // A conversion runs: the program asks first, and Return confirms.
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("tasks are running: asking")); }, 30000))
            << qPrintable(logText());
        // The keys go where the focus is: Return once the question has it. The toolkit takes a
        // window's focus a moment after the server gives it; a key before that meets the main
        // window, which the question blocks, so Return is given again until it is answered.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return dialogHasTheKeys() == true; }, 30000)) << "the question never took the keys";
        QElapsedTimer sinceKey;
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                if (!sinceKey.isValid() || sinceKey.elapsed() > 1000) {
                    input.type(QString(), true);
                    sinceKey.start();
                }
                return logText().contains(QStringLiteral("applicationShouldTerminate] quitting"));
            },
            60000))
            << qPrintable(logText());
        EXPECT_FALSE(logText().contains(QStringLiteral("applicationShouldTerminate] staying")));
    }

    // Whether the window holding the keyboard on the test's display is a dialog in front of
    // another window (the question) or a window of its own (the main window); none when no
    // window holds it.
    std::optional<bool> dialogHasTheKeys() const
    {
        xcb_connection_t *c = xcb_connect(m_x->display().toUtf8().constData(), nullptr);
        std::optional<bool> transient;
        if (xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
            if (focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
                xcb_get_property_reply_t *owner = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, focus->focus, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
                transient = owner && xcb_get_property_value_length(owner) == 4;
                std::free(owner);
            }
            std::free(focus);
        }
        xcb_disconnect(c);
        return transient;
    }
    QStringList listedFiles() const { return listedIn(m_root + QStringLiteral("/data")); }

    std::unique_ptr<PrivateXServer> m_x;
    QProcess m_wm;
    QProcess m_app;
    LoopbackServer m_server;
    QString m_root;
    QString m_downloads;
};

TEST_P(FennixProConversionCut, EndsTheConversionAndLeavesNothingUnderAFinishedName)
{
    const Cut c = GetParam();
    ASSERT_TRUE(start({QString::fromStdString(m_server.url("/film.mp4"))})) << qPrintable(logText());
    const QString unfinished = growingOutput();
    ASSERT_FALSE(unfinished.isEmpty()) << qPrintable(logText());
    // The download itself, whole: the only file a finished name may hold.
    QStringList downloaded = filesIn(m_downloads);
    downloaded.removeAll(QFileInfo(unfinished).fileName());
    ASSERT_EQ(downloaded.size(), 1) << downloaded.join(u' ').toStdString();
    QList<qint64> started = ProcessTree::members(m_app.processId());
    started.removeFirst();
    bool converting = false;
    for (qint64 pid : std::as_const(started))
        converting |= commandOf(pid).contains(QLatin1String("SwiftcarryCmd"));
    ASSERT_TRUE(converting) << "the tool runs below the program";

    ASSERT_NO_FATAL_FAILURE(cut(c.signo));
    ASSERT_TRUE(m_app.waitForFinished(120000)) << qPrintable(logText());
    if (c.signo == SIGKILL) {
        EXPECT_EQ(m_app.exitStatus(), QProcess::CrashExit);
    } else {
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by an ordered quit";
        EXPECT_EQ(m_app.exitCode(), 0);
        if (c.signo != 0) {
            EXPECT_TRUE(logText().contains(QStringLiteral("[main] %1 received: quitting in order").arg(UnixSignalQuit::nameOf(c.signo))))
                << qPrintable(logText());
        }
    }
    // The tool and its ffmpeg end with the program, also when it was killed outright.
    for (qint64 pid : std::as_const(started))
        EXPECT_TRUE(TestEnvironment::waitFor([pid] { return gone(pid); }, 20000)) << pid << " outlived the program: "
                                                                                  << qPrintable(commandOf(pid));
    QStringList named = filesIn(m_downloads);
    for (const QString &left : unfinishedIn(m_downloads))
        named.removeAll(left);
    EXPECT_EQ(named, downloaded) << "a partial output under a finished name";
    EXPECT_EQ(filesIn(AppPaths::convertedFolder()), QStringList());
    EXPECT_EQ(listedFiles(), QStringList{m_downloads + u'/' + downloaded.first()}) << "the library lists the download";
    const QStringList leftOver = unfinishedIn(m_downloads);
    std::printf("%s: left %s\n", c.name, qPrintable(leftOver.join(u' ')));

    // The next start lists the download as it is, nothing of the conversion, and removes what
    // the cut run left.
    ASSERT_TRUE(start({})) << qPrintable(logText());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return unfinishedIn(m_downloads).isEmpty(); }, 30000)) << qPrintable(logText());
    if (!leftOver.isEmpty()) {
        EXPECT_TRUE(logText().contains(QStringLiteral("removed the unfinished output of runs cut short"))) << qPrintable(logText());
    }
    EXPECT_EQ(filesIn(m_downloads), downloaded);
    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(120000));
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_EQ(listedFiles(), QStringList{m_downloads + u'/' + downloaded.first()});
}

// A quit signal the moment the converted file takes its name, or the moment the download takes
// its own, before its conversion starts: the program ends in order, and every file a user sees
// under a name is whole (the download, or the conversion of all of it), at once and after the
// next start, and the library lists only files that are there, the download among them.
class FennixProConversionFinishCut : public FennixProConversionCut
{
};

TEST_P(FennixProConversionFinishCut, LeavesEveryNamedFileWhole)
{
    const Cut c = GetParam();
    ASSERT_TRUE(start({QString::fromStdString(m_server.url("/film.mp4"))})) << qPrintable(logText());
    QStringList downloaded;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            // The download and, beside it, the converted file under its name: names a user
            // sees, not the hidden ones files are written under until whole.
            QStringList named = filesIn(m_downloads).filter(QRegularExpression(QStringLiteral("^[^.]")));
            if (c.atDownloadEnd ? named.isEmpty()
                                : named.size() < 2 && !logText().contains(QStringLiteral("DownloadedItem converter Finished")))
                return false;
            ::kill(pid_t(m_app.processId()), c.signo);
            return true;
        },
        180000))
        << qPrintable(logText());
    ASSERT_TRUE(m_app.waitForFinished(60000)) << qPrintable(logText());
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by an ordered quit";
    EXPECT_EQ(m_app.exitCode(), 0);
    const auto wholeFilms = [&](const char *when) {
        for (const QString &name : filesIn(m_downloads)) {
            if (SwiftcarryProtocol::isUnfinishedOutputName(name))
                continue;
            const QVariantMap probe = MediaFixtures::probe(m_downloads + u'/' + name);
            EXPECT_NEAR(MediaFixtures::duration(probe), 8.0, 1.0) << when << ": " << qPrintable(name) << " is not whole";
        }
        for (const QString &listed : listedFiles())
            EXPECT_TRUE(QFileInfo::exists(listed)) << when << ": the library lists " << qPrintable(listed) << ", which is not there";
    };
    // Where the cut came: the conversion's steps the log had by then.
    for (const QString &line : logText().split(u'\n'))
        if (line.contains(QLatin1String("convert"), Qt::CaseInsensitive))
            std::printf("%s: %s\n", c.name, qPrintable(line));
    wholeFilms("after the quit");
    ASSERT_TRUE(start({})) << qPrintable(logText());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return unfinishedIn(m_downloads).isEmpty(); }, 30000)) << qPrintable(logText());
    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(60000));
    EXPECT_EQ(m_app.exitCode(), 0);
    wholeFilms("after the next start");
    EXPECT_FALSE(listedFiles().isEmpty()) << "the download is lost";
}

INSTANTIATE_TEST_SUITE_P(EachCut, FennixProConversionCut,
                         ::testing::Values(Cut{"CtrlQ", 0}, Cut{"SIGTERM", SIGTERM}, Cut{"SIGHUP", SIGHUP}, Cut{"SIGINT", SIGINT},
                                           Cut{"SIGKILL", SIGKILL}),
                         [](const ::testing::TestParamInfo<Cut> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(EachSignal, FennixProConversionFinishCut,
                         ::testing::Values(Cut{"SIGTERM", SIGTERM, true}, Cut{"SIGHUP", SIGHUP, true}, Cut{"SIGINT", SIGINT, true},
                                           Cut{"SIGTERMAsTheDownloadEnds", SIGTERM, true, true},
                                           Cut{"SIGINTAsTheDownloadEnds", SIGINT, true, true}),
                         [](const ::testing::TestParamInfo<Cut> &info) { return std::string(info.param.name); });

} // namespace
