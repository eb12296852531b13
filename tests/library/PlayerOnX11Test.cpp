// The preview player as users meet it: the real window and view, real libmpv with the picture
// path the application picks, on an X server of the test's own with a window manager.
//
// Each PlayerOnX11 case starts Xvfb and openbox and runs its PlayerX11Session twin in a child
// process of this program with DISPLAY pointing there (the platform plugin is chosen when the
// application object is made, so it cannot be this process). The twins skip when run alone.
#include "downloads/DownloadedItem.h"
#include "library/MTIntelligentScreenshot.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "library/PlaySliderBar.h"
#include "library/SubtitleFileCheck.h"
#include "media/QVUltraPlayer.h"
#include "platform/UnixSignalQuit.h"
#include "platform/UserDefaults.h"
#include "recording/EndChildProcess.h"
#include "recording/PrivateSoundServer.h"
#include "recording/PrivateXServer.h"
#include "shell/WindowsInWorkArea.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/WindowManagerClose.h"
#include "support/WindowPing.h"
#include "support/XFakeInput.h"
#include "tools/swiftcarry/MediaFixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <memory>

namespace {

constexpr const char *kSessionVar = "FENNIX_PLAYER_X11_SESSION";

bool inSession()
{
    return qEnvironmentVariableIsSet(kSessionVar);
}

// A small xcb client for what the window manager made of the windows.
class XView
{
public:
    explicit XView(const QString &display) { m_c = xcb_connect(display.toLatin1().constData(), nullptr); }
    ~XView()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    bool ok() const { return m_c && !xcb_connection_has_error(m_c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    QList<uint32_t> windows(xcb_window_t w, const char *property, xcb_atom_t type = XCB_ATOM_WINDOW) const
    {
        QList<uint32_t> out;
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(property), type, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
            out = QList<uint32_t>(v, v + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return out;
    }
    // What a pager or a click on the window asks of the window manager.
    void activate(xcb_window_t w) const
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = atom("_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 2; // from a pager: honoured at once
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&e));
        xcb_flush(m_c);
    }

private:
    xcb_connection_t *m_c = nullptr;
};

// Every thread's stack of a twin that hangs, for the failure's message.
QString stacksOf(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty() || pid <= 0)
        return QStringLiteral("\n(no gdb for the hanging twin's stacks)\n");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-ex"),
                  QStringLiteral("thread apply all bt 40")});
    if (!p.waitForFinished(120000))
        p.kill();
    return QStringLiteral("\nthe hanging twin's threads:\n") + QString::fromLocal8Bit(p.readAll());
}

// Xvfb of the given screen, openbox on it, and the twin test run there; whileRunning, when
// given, acts on the twin while it runs (it returns once it has done so).
void runTwinInSession(const QString &twin, const std::function<void(QProcess &)> &whileRunning = {},
                      const QString &screen = QStringLiteral("1280x1024x24"))
{
    PrivateXServer x(screen);
    if (!x.isRunning())
        GTEST_SKIP() << "no private X server: " << qPrintable(x.reason());
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        GTEST_SKIP() << "no openbox window manager on PATH";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.waitForStarted(60000)) << qPrintable(wm.errorString());
    XView xv(x.display());
    ASSERT_TRUE(xv.ok());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !xv.windows(xv.root(), "_NET_SUPPORTING_WM_CHECK").isEmpty(); }, 20000))
        << "openbox never took the screen";

    QProcess child;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kSessionVar), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PlayerX11Session.") + twin});
    ASSERT_TRUE(child.waitForStarted(60000));
    QString out;
    if (whileRunning) {
        whileRunning(child);
        out = QString::fromLocal8Bit(child.readAll());
    }
    const bool finished = child.state() == QProcess::NotRunning || child.waitForFinished(200000);
    out += QString::fromLocal8Bit(child.readAll());
    if (!finished)
        out += stacksOf(child.processId());
    endChildProcess(child);
    endChildProcess(wm);
    ASSERT_TRUE(finished) << "the session test did not end:\n"
                          << qPrintable(out);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(out);
}

std::shared_ptr<DownloadedItem> itemFor(const QString &path)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(path);
    return item;
}

int secondsOf(const QString &text)
{
    const QStringList p = QString(text).remove(QLatin1Char('-')).split(QLatin1Char(':'));
    return p.size() == 3 ? p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt() : -1;
}

// The window's picture as the X server shows it (OpenGL output included).
QImage onScreen(const QWidget *w, const QRect &local)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return w->screen()->grabWindow(0, at.x(), at.y(), local.width(), local.height()).toImage();
}

// Share of pixels that are not nearly black.
double litShare(const QImage &img)
{
    if (img.isNull())
        return 0;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int lit = 0, n = 0;
    for (int y = 0; y < rgb.height(); y += 4)
        for (int x = 0; x < rgb.width(); x += 4, ++n) {
            const QRgb p = rgb.pixel(x, y);
            lit += qRed(p) + qGreen(p) + qBlue(p) > 60;
        }
    return n ? double(lit) / n : 0;
}

// Mean of the pixels' grey levels (0 to 255).
double meanLevel(const QImage &img)
{
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x, ++n) {
            const QRgb p = rgb.pixel(x, y);
            sum += (qRed(p) + qGreen(p) + qBlue(p)) / 3.0;
        }
    return n ? sum / double(n) : 255;
}

// count cues of one timing line, written a megabyte at a time.
void writeCues(QFile &f, int count, const QByteArray &timing, const QByteArray &text)
{
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += QByteArray::number(i + 1) + '\n' + timing + '\n' + text + ' ' + QByteArray::number(i + 1) + "\n\n";
        if (chunk.size() > (1 << 20) || i + 1 == count) {
            f.write(chunk);
            chunk.clear();
        }
    }
}

class PlayerX11Session : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!inSession())
            return;
        // What the twin said reaches its parent even when it is ended for hanging.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        QVUltraPlayer::setAudioOutput(QStringLiteral("null"));
        s_dir = new QTemporaryDir;
        MediaFixtures::ClipSpec wanted;
        wanted.seconds = 20;
        wanted.size = QStringLiteral("640x360");
        s_a = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("twenty seconds.mp4"), wanted);
        wanted.seconds = 8;
        wanted.size = QStringLiteral("480x270");
        s_b = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("eight seconds.mp4"), wanted);
        s_bad = MediaFixtures::makeCorrupt(s_dir->path(), QStringLiteral("not a clip.mp4"));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!inSession())
            GTEST_SKIP() << "runs inside a private X session (PlayerOnX11)";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_FALSE(s_a.isEmpty()) << "ffmpeg could not make the clip";
        m_main.setWindowTitle(QStringLiteral("main window"));
        m_main.resize(900, 700);
        m_main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main, TestEnvironment::WindowWaitMs));
        m_wnd = std::make_unique<MTPreviewPlayerWndCtl>(&m_main);
        m_view = m_wnd->mtPreviewPlayerViewCtl();
        QObject::connect(m_view, &MTPreviewPlayerViewCtl::fileOpened,
                         [this](const QString &p) { m_opened << QFileInfo(p).fileName(); });
    }
    void TearDown() override
    {
        if (m_wnd)
            m_wnd->close();
        m_wnd.reset();
    }

    double position() const { return m_view->player() ? m_view->player()->currentTime() : -1; }
    bool playing() const { return m_view->mtPlayStatus() == MTPreviewPlayerViewCtl::Playing; }
    bool paused() const { return m_view->mtPlayStatus() == MTPreviewPlayerViewCtl::Paused; }
    // The sound flows: the clock, which the sound output drives, moves on.
    void waitForTheSoundToFlow()
    {
        const double from = position();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return position() > from + 1.0; }, 20000)) << position();
    }
    // The stopped server runs again: what the window said of it goes.
    void resumeAndWaitForTheWordsToGo(PrivateSoundServer &server)
    {
        ASSERT_TRUE(server.resume());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_view->playMessageText().isEmpty(); }, 20000))
            << "still said once the server runs again: " << qPrintable(m_view->playMessageText());
    }
    // Opens the list and waits for the player's start.
    void openAndWaitForStart(const QStringList &paths, int index = 0)
    {
        MTPreviewPlayerViewCtl::ItemList items;
        for (const QString &p : paths)
            items << itemFor(p);
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(m_wnd->openMediaList(items, index));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 15000))
            << "not started; status " << m_view->mtPlayStatus() << ", message " << qPrintable(m_view->playMessageText());
        std::printf("started after %lld ms through the %s picture path\n", t.elapsed(),
                    qPrintable(m_view->player()->currentRenderKind()));
        EXPECT_LT(t.elapsed(), 10000 * TestEnvironment::Slowdown);
    }
    // As a drag of the slider's knob to seconds does, through the slider's own delegate calls.
    void dragTo(double seconds)
    {
        PlaySliderBar *s = m_view->sliderBar();
        m_view->playSliderBarDidStartDragging(s);
        s->performDragedToValue(float(seconds));
        m_view->playSliderBarDidStopDragging(s);
    }
    // Three seconds of the video: the clock moves, and every request is answered at once.
    void expectPlaysOnWhileAnswering(WindowPing &ping, const char *what)
    {
        // A verdict that came late (the player may take long to refuse hostile bytes) leaves
        // too little of the clip: the three seconds are played from its start.
        if (m_view->duration() > 0 && position() > m_view->duration() - 5) {
            m_view->seek(0.5);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return position() >= 0 && position() < 3.0; }, 15000)) << position();
        }
        const double from = position();
        QElapsedTimer watch;
        watch.start();
        const WindowPing::Answers answers = ping.askWhile([&] { return position() < from + 3.0 && watch.elapsed() < 60000; });
        std::printf("%s: 3 s of the video played in %lld ms; %d answers, the slowest after %lld ms, the longest work %lld ms\n",
                    what, qlonglong(watch.elapsed()), answers.count, answers.slowestMs, answers.longestWorkMs);
        EXPECT_TRUE(answers.allCame) << "the window does not answer";
        EXPECT_GE(position(), from + 3.0) << "the clock stands";
        // The window's own work before an answer, not the time to it: that grows with the load.
        EXPECT_LT(answers.longestWorkMs, 200 * TestEnvironment::Slowdown) << "the window worked a fifth of a second without answering";
    }
    // A subtitle file refused over the picture: its name beside the video (none: the video's
    // own track is judged), what fill writes, and the words said (a prefix where they end with
    // the reader's own).
    struct Refused
    {
        const char *name;
        QString video;
        const char *subtitleName;
        std::function<void(QFile &)> fill;
        QString said;
    };
    // Each is said with the subtitle button off and nothing of it shown, and the video plays on
    // while the window answers another X client at once.
    void expectRefusedWhilePlaying(const QList<Refused> &cases, const QString &grabs)
    {
        QTemporaryDir dir;
        QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
        WindowPing ping;
        ASSERT_TRUE(ping.ok());
        for (const Refused &c : cases) {
            SCOPED_TRACE(c.name);
            auto item = itemFor(c.video);
            if (c.subtitleName) {
                QFile f(dir.filePath(QString::fromLatin1(c.subtitleName)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                c.fill(f);
                f.close();
                item->setSubtitlePath(f.fileName());
            }
            // The words stay a while: heard from the open on, as a user watching would (on a
            // busy machine they may come before the picture), once the previous item's are gone.
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->playMessageText().isEmpty(); }, 60000))
                << "the previous words stay: " << qPrintable(m_view->playMessageText());
            QString said;
            const auto listen = [&] {
                if (const QString now = m_view->playMessageText(); !now.isEmpty() && !said.startsWith(c.said))
                    said = now;
            };
            ASSERT_TRUE(m_wnd->openMediaList({item}, 0));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return listen(), playing() && !m_view->isLoadingSubtitle(); }, 120000))
                << m_view->mtPlayStatus();
            // The previous item may still be the one playing here: the new one's open and its
            // check of 20,000 cues come after, slow on a busy machine.
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return listen(), said.startsWith(c.said); }, 120000))
                << "not said: " << qPrintable(said);
            EXPECT_FALSE(m_view->subtitleButtonOn());
            EXPECT_FALSE(m_view->player()->subtitleVisible()) << "nothing of them shows";
            expectPlaysOnWhileAnswering(ping, c.name);
            m_view->grab().save(QStringLiteral("%1/%2-%3.png").arg(QStringLiteral(PLAYER_GRAB_DIR), grabs).arg(&c - cases.data()));
            m_wnd->close();
        }
    }
    void pauseAndWait()
    {
        m_view->clickPlayAndPauseMediaBtn();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return paused(); }, 10000)) << m_view->mtPlayStatus();
    }

    // A clip that plays on while a large subtitle file is judged on a loaded machine (a verdict
    // after the clip's end would find no player to tell): made once a process, when asked.
    static QString longClip()
    {
        if (s_long.isEmpty()) {
            MediaFixtures::ClipSpec wanted;
            wanted.seconds = 180;
            wanted.size = QStringLiteral("160x90");
            s_long = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("three minutes.mp4"), wanted);
        }
        return s_long;
    }

    static QTemporaryDir *s_dir;
    static QString s_a, s_b, s_bad, s_long;
    QWidget m_main;
    std::unique_ptr<MTPreviewPlayerWndCtl> m_wnd;
    MTPreviewPlayerViewCtl *m_view = nullptr;
    QStringList m_opened;
};
QTemporaryDir *PlayerX11Session::s_dir = nullptr;
QString PlayerX11Session::s_a, PlayerX11Session::s_b, PlayerX11Session::s_bad, PlayerX11Session::s_long;

} // namespace

TEST(PlayerOnX11, PlaysPausesSeeksAndKeepsTheLastFrame) { runTwinInSession(QStringLiteral("PlaysPausesSeeksAndKeepsTheLastFrame")); }
TEST(PlayerOnX11, EndOfItemFollowsThePlayMode) { runTwinInSession(QStringLiteral("EndOfItemFollowsThePlayMode")); }
TEST(PlayerOnX11, EachFileOpensAfresh) { runTwinInSession(QStringLiteral("EachFileOpensAfresh")); }
TEST(PlayerOnX11, ButtonAndSliderClicks) { runTwinInSession(QStringLiteral("ButtonAndSliderClicks")); }
TEST(PlayerOnX11, PlayAfterTheEndStartsWhereTheBarStands) { runTwinInSession(QStringLiteral("PlayAfterTheEndStartsWhereTheBarStands")); }
TEST(PlayerOnX11, AFileThatCannotPlayLeavesNoPlayer) { runTwinInSession(QStringLiteral("AFileThatCannotPlayLeavesNoPlayer")); }
TEST(PlayerOnX11, StaysAboveTheWindowItBlocks) { runTwinInSession(QStringLiteral("StaysAboveTheWindowItBlocks")); }
TEST(PlayerOnX11, AnOversizedSubtitleIsNamedAndTheVideoPlaysOn)
{
    runTwinInSession(QStringLiteral("AnOversizedSubtitleIsNamedAndTheVideoPlaysOn"));
}
TEST(PlayerOnX11, AFifoOrADeviceGivenAsSubtitlesIsNamedOverADarkBacking)
{
    runTwinInSession(QStringLiteral("AFifoOrADeviceGivenAsSubtitlesIsNamedOverADarkBacking"));
}
TEST(PlayerOnX11, ALargeSubtitleFileIsReadWhileTheWindowAnswers)
{
    runTwinInSession(QStringLiteral("ALargeSubtitleFileIsReadWhileTheWindowAnswers"));
}
TEST(PlayerOnX11, CrowdedSubtitlesNeverHoldTheWindowOrTheClock)
{
    runTwinInSession(QStringLiteral("CrowdedSubtitlesNeverHoldTheWindowOrTheClock"));
}

TEST_F(PlayerX11Session, PlaysPausesSeeksAndKeepsTheLastFrame)
{
    m_wnd->mtPlayItemOnce();
    ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a}));
    EXPECT_NEAR(m_view->duration(), 20.0, 0.1);
    EXPECT_NEAR(m_view->sliderBar()->maxValue(), 20.0, 0.1);
    EXPECT_EQ(m_view->playAndPauseButton()->toolTip(), QStringLiteral("Pause"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return position() > 0.5; }, 10000)) << position();
    EXPECT_EQ(m_view->remainedTimeText().left(1), QStringLiteral("-"));

    // Pause: the status and button follow the player; the position holds.
    ASSERT_NO_FATAL_FAILURE(pauseAndWait());
    EXPECT_EQ(m_view->playAndPauseButton()->toolTip(), QStringLiteral("Play"));
    const double held = position();
    QElapsedTimer t;
    t.start();
    // Real time passes with the picture read back from the X server.
    const QImage whilePaused = onScreen(m_view, QRect(0, 30, m_view->width(), m_view->height() - 100));
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_GT(litShare(whilePaused), 0.3) << "the paused picture shows";
    EXPECT_NEAR(position(), held, 0.05) << "after " << t.elapsed() << " ms paused";
    EXPECT_TRUE(paused());

    // Resume: the position moves on.
    m_view->clickPlayAndPauseMediaBtn();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 10000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return position() > held + 0.5; }, 10000)) << position();

    // Seek to 12 s while paused: the player, the picture and the texts land there.
    ASSERT_NO_FATAL_FAILURE(pauseAndWait());
    const qint64 framesBefore = m_view->player()->framesDrawn();
    dragTo(12.0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(position() - 12.0) < 0.5; }, 10000)) << position();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->playedTimeText() == QStringLiteral("00:00:12"); }, 5000))
        << qPrintable(m_view->playedTimeText());
    EXPECT_EQ(m_view->remainedTimeText(), QStringLiteral("-00:00:08"));
    EXPECT_TRUE(paused()) << "a drag from paused stays paused";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->player()->framesDrawn() > framesBefore; }, 5000))
        << "the picture follows the seek";
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    const QImage at12 = onScreen(m_wnd.get(), m_wnd->rect());
    EXPECT_GT(litShare(at12), 0.3);
    if (const QString out = qEnvironmentVariable("FENNIX_PLAYER_GRAB"); !out.isEmpty())
        at12.save(out);

    // A seek to the end or past it goes to the start.
    dragTo(m_view->sliderBar()->maxValue());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return position() < 0.5; }, 10000)) << position();
    m_view->seek(25.0);
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_LT(position(), 0.5);

    // Play to the end in "Play item once": stopped, the window stays, the last frame shows.
    dragTo(18.5);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(position() - 18.5) < 0.5; }, 10000)) << position();
    m_view->clickPlayAndPauseMediaBtn();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_view->player(); }, 15000));
    EXPECT_EQ(m_view->mtPlayStatus(), MTPreviewPlayerViewCtl::Stopped);
    EXPECT_TRUE(m_wnd->isVisible());
    EXPECT_EQ(m_view->remainedTimeText(), QStringLiteral("00:00:00"));
    EXPECT_GE(secondsOf(m_view->playedTimeText()), 19) << qPrintable(m_view->playedTimeText());
    EXPECT_EQ(m_view->sliderBar()->value(), m_view->sliderBar()->maxValue()) << "the slider stands at its end";
    EXPECT_FALSE(m_view->lastFrame().isNull());
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_GT(litShare(onScreen(m_view, QRect(0, 30, m_view->width(), m_view->height() - 100))), 0.3)
        << "the last frame stays, not a black picture";
    if (QString out = qEnvironmentVariable("FENNIX_PLAYER_GRAB"); !out.isEmpty())
        onScreen(m_wnd.get(), m_wnd->rect()).save(out.replace(QStringLiteral(".png"), QStringLiteral("-end.png")));
    EXPECT_EQ(m_opened, QStringList({QStringLiteral("twenty seconds.mp4")}));
}

TEST_F(PlayerX11Session, EndOfItemFollowsThePlayMode)
{
    const struct
    {
        int mode;
        QStringList opened; // after the first item's end
        bool playsOn;
    } cases[] = {
        {0, {"twenty seconds.mp4"}, false},
        {1, {"twenty seconds.mp4", "twenty seconds.mp4"}, true},
        {2, {"twenty seconds.mp4", "eight seconds.mp4"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        m_opened.clear();
        m_view->setPlayMode(c.mode);
        ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a, s_b}));
        dragTo(m_view->duration() - 1.0);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_opened.size() == c.opened.size() && (c.playsOn ? playing() : !m_view->player()); },
                                             15000))
            << qPrintable(m_opened.join(", ")) << " status " << m_view->mtPlayStatus();
        EXPECT_EQ(m_opened, c.opened);
        if (c.playsOn) {
            EXPECT_EQ(m_view->titleText(), c.opened.last());
            EXPECT_LT(position(), 3.0);
        } else {
            EXPECT_EQ(m_view->mtPlayStatus(), MTPreviewPlayerViewCtl::Stopped);
            EXPECT_EQ(m_view->mediaIndex(), 0);
        }
        m_wnd->close();
        EXPECT_EQ(m_view->player(), nullptr);
    }
}

TEST_F(PlayerX11Session, EachFileOpensAfresh)
{
    ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a}));
    ASSERT_NO_FATAL_FAILURE(pauseAndWait());
    dragTo(12.0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(position() - 12.0) < 0.5; }, 10000));
    QPointer<QVUltraPlayer> first = m_view->player();
    m_wnd->close();
    EXPECT_EQ(m_view->player(), nullptr);

    // Reopened, as the library page reuses its player window: everything is the new file's.
    ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_b}));
    EXPECT_NE(m_view->player(), first.data());
    EXPECT_EQ(m_view->titleText(), QStringLiteral("eight seconds.mp4"));
    EXPECT_NEAR(m_view->duration(), 8.0, 0.1);
    EXPECT_NEAR(m_view->sliderBar()->maxValue(), 8.0, 0.1);
    EXPECT_LT(position(), 3.0);
    EXPECT_LE(secondsOf(m_view->playedTimeText()), 3);
    EXPECT_GE(secondsOf(m_view->remainedTimeText()), 5);
    EXPECT_LE(secondsOf(m_view->remainedTimeText()), 8);
    EXPECT_TRUE(m_view->lastFrame().isNull());
    EXPECT_EQ(m_opened, QStringList({QStringLiteral("twenty seconds.mp4"), QStringLiteral("eight seconds.mp4")}));
}

TEST_F(PlayerX11Session, ButtonAndSliderClicks)
{
    ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), TestEnvironment::WindowWaitMs));
    QAbstractButton *button = m_view->playAndPauseButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return paused(); }, 10000));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Play"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 10000));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Pause"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return paused(); }, 10000));
    // Space, wherever the keyboard focus is after clicks on the controls, plays and pauses.
    QAbstractButton *modeButton = nullptr;
    for (QAbstractButton *b : m_view->findChildren<QAbstractButton *>())
        if (b->toolTip() == QStringLiteral("Play item once") || b->toolTip() == QStringLiteral("Repeat item"))
            modeButton = b;
    ASSERT_NE(modeButton, nullptr);
    const int mode = m_view->playMode();
    QTest::mouseClick(modeButton, Qt::LeftButton);
    EXPECT_NE(m_view->playMode(), mode);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QApplication::activeWindow() == m_wnd.get(); }, 10000));
    const auto space = [&] {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : m_wnd.get(), Qt::Key_Space);
    };
    space();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 10000));
    space();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return paused(); }, 10000));

    // A click on the track lands at its time.
    PlaySliderBar *slider = m_view->sliderBar();
    const double track = slider->width() - slider->sliderLeftDistance() - slider->sliderRightDistance();
    const auto xFor = [&](double seconds) { return int(std::lround(slider->sliderLeftDistance() + track * seconds / 20.0)); };
    const int y = int(slider->knobFrame().center().y());
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(xFor(12.2), y));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(position() - 12.2) < 0.5; }, 10000)) << position();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->playedTimeText() == QStringLiteral("00:00:12"); }, 5000))
        << qPrintable(m_view->playedTimeText());
    EXPECT_EQ(m_view->remainedTimeText(), QStringLiteral("-00:00:08"));

    // A drag of the knob lands where it is let go.
    const QPoint knob = slider->knobFrame().center().toPoint();
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    for (double s : {10.0, 7.0, 5.2})
        QTest::mouseMove(slider, QPoint(xFor(s), y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(xFor(5.2), y));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(position() - 5.2) < 0.5; }, 10000)) << position();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->playedTimeText() == QStringLiteral("00:00:05"); }, 5000))
        << qPrintable(m_view->playedTimeText());
    EXPECT_EQ(m_view->remainedTimeText(), QStringLiteral("-00:00:15"));
    EXPECT_TRUE(paused());
}

TEST_F(PlayerX11Session, PlayAfterTheEndStartsWhereTheBarStands)
{
    m_wnd->mtPlayItemOnce();
    ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), TestEnvironment::WindowWaitMs));
    PlaySliderBar *slider = m_view->sliderBar();
    // Measured at the click: the window takes the video's size once it opens.
    const auto at = [&](double seconds) {
        const double track = slider->width() - slider->sliderLeftDistance() - slider->sliderRightDistance();
        return QPoint(int(std::lround(slider->sliderLeftDistance() + track * seconds / 20.0)),
                      int(slider->knobFrame().center().y()));
    };
    const auto playToTheEnd = [&] {
        dragTo(18.5);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_view->player(); }, 15000)) << position();
        ASSERT_EQ(m_view->mtPlayStatus(), MTPreviewPlayerViewCtl::Stopped);
    };

    // Ended, the user clicks the bar at 60 % and presses Play: playback starts there.
    ASSERT_NO_FATAL_FAILURE(playToTheEnd());
    QTest::mouseClick(slider, Qt::LeftButton, {}, at(12.2));
    EXPECT_EQ(m_view->playedTimeText(), QStringLiteral("00:00:12"));
    QTest::mouseClick(m_view->playAndPauseButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 15000)) << m_view->mtPlayStatus();
    // From 00:00:00 the player could not reach 11.5 s in the 8 s given.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return position() > 11.5; }, 8000)) << position();
    EXPECT_LT(position(), 16.0);
    EXPECT_GE(secondsOf(m_view->playedTimeText()), 12) << qPrintable(m_view->playedTimeText());

    // With the bar left at the end there is nothing left to play: Play starts over.
    ASSERT_NO_FATAL_FAILURE(playToTheEnd());
    QTest::mouseClick(m_view->playAndPauseButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 15000)) << m_view->mtPlayStatus();
    EXPECT_LT(position(), 3.0);
    EXPECT_EQ(m_opened.size(), 3);
}

TEST_F(PlayerX11Session, AFileThatCannotPlayLeavesNoPlayer)
{
    ASSERT_TRUE(m_wnd->openMediaList({itemFor(s_bad)}, 0));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_view->playMessageText().isEmpty() && !m_view->player(); }, 15000));
    EXPECT_TRUE(m_view->playMessageText().startsWith(QStringLiteral("\"not a clip.mp4\" cannot be played: ")))
        << qPrintable(m_view->playMessageText());
    EXPECT_EQ(m_view->mtPlayStatus(), MTPreviewPlayerViewCtl::Stopped);
    EXPECT_EQ(m_view->duration(), 0);
    EXPECT_EQ(m_view->remainedTimeText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(m_opened, QStringList({QStringLiteral("not a clip.mp4")}));
}

TEST_F(PlayerX11Session, StaysAboveTheWindowItBlocks)
{
    ASSERT_TRUE(m_wnd->openMediaList({itemFor(s_a)}, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), TestEnvironment::WindowWaitMs));
    EXPECT_TRUE(m_wnd->isModal());
    XView xv(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(xv.ok());
    const uint32_t player = uint32_t(m_wnd->winId()), main = uint32_t(m_main.winId());
    EXPECT_EQ(xv.windows(player, "WM_TRANSIENT_FOR"), QList<uint32_t>({main})) << "transient for the window it blocks";
    const auto above = [&] {
        const QList<uint32_t> stack = xv.windows(xv.root(), "_NET_CLIENT_LIST_STACKING");
        return stack.contains(main) && stack.indexOf(player) > stack.indexOf(main);
    };
    ASSERT_TRUE(TestEnvironment::waitFor(above, 10000));
    // The user clicks the blocked main window: the window manager raises it, and the player
    // comes with it, on top. Another window is made active first, so that the manager's
    // handling of the click shows as a change of the active window.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.setGeometry(1000, 800, 200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, TestEnvironment::WindowWaitMs));
    const uint32_t marker = uint32_t(other.winId());
    const auto active = [&] {
        const QList<uint32_t> a = xv.windows(xv.root(), "_NET_ACTIVE_WINDOW");
        return a.isEmpty() ? uint32_t(XCB_WINDOW_NONE) : a.first();
    };
    for (int round = 0; round < 2; ++round) {
        xv.activate(marker);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return active() == marker; }, 10000)) << round;
        xv.activate(main);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return active() != marker; }, 10000)) << round;
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_TRUE(TestEnvironment::waitFor(above, 20000)) << round << ": the main window covers the player";
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QApplication::activeWindow() == m_wnd.get(); }, 10000))
        << "the player takes the focus back";

    // As the main window's child it still fills the screen and comes back.
    const QRect normal = m_wnd->geometry();
    m_view->clickFullScreenBtn();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_wnd->geometry() == m_wnd->screen()->geometry(); }, 10000))
        << m_wnd->geometry().width() << "x" << m_wnd->geometry().height();
    m_view->clickFullScreenBtn();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_wnd->geometry().size() == normal.size(); }, 10000))
        << m_wnd->geometry().width() << "x" << m_wnd->geometry().height();
}

namespace {

struct Placed
{
    QRect client, frame, workArea;
};

// The player's window as the X server shows it: its client area, the window manager's frame
// around it and the work area.
Placed placedOnX(xcb_window_t client)
{
    Placed p;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c))
        p = {ScreenFrames::rootRect(c, client), ScreenFrames::frameRect(c, client), ScreenFrames::workArea(c)};
    xcb_disconnect(c);
    return p;
}

std::string rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

// A 720p video on a screen of 1280x720, and of 800x600: the player's window fits the work area
// the window manager gives, frame, title bar and close button included, the picture shrunk
// keeping its shape. A picture of each screen.
TEST(PlayerOnX11, AVideoAsLargeAsTheScreenKeepsTheWindowsTitleBarOnIt)
{
    for (const char *screen : {"1280x720x24", "800x600x24"}) {
        SCOPED_TRACE(screen);
        runTwinInSession(QStringLiteral("AVideoAsLargeAsTheScreenKeepsTheWindowsTitleBarOnIt"), {}, QString::fromLatin1(screen));
    }
}

TEST_F(PlayerX11Session, AVideoAsLargeAsTheScreenKeepsTheWindowsTitleBarOnIt)
{
    // As the application has it: every window is kept inside the work area.
    WindowsInWorkArea::install();
    MediaFixtures::ClipSpec wanted;
    wanted.seconds = 4;
    wanted.size = QStringLiteral("1280x720");
    const QString clip = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("seven twenty.mp4"), wanted);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the clip";
    ASSERT_TRUE(m_wnd->openMediaList({itemFor(clip)}, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), TestEnvironment::WindowWaitMs));
    // Once the file is open the window takes the video's size: its picture (the window less
    // the title and control bars, 94 points) has the video's shape, and the frame is inside.
    Placed p;
    const bool fitted = TestEnvironment::waitFor(
        [&] {
            p = placedOnX(xcb_window_t(m_wnd->winId()));
            const int picture = p.client.height() - MTPreviewPlayerWndCtl::ExtraHeight;
            return !m_opened.isEmpty() && p.client.width() > MTPreviewPlayerWndCtl::MinWidth
                   && std::abs(picture * 1280 - p.client.width() * 720) <= 2 * 1280 && !p.workArea.isEmpty()
                   && p.workArea.contains(p.frame);
        },
        60000);
    EXPECT_TRUE(fitted) << "window " << rectText(p.client) << " in frame " << rectText(p.frame) << ", work area "
                        << rectText(p.workArea);
    // The title bar: the frame above the client area, on the screen.
    EXPECT_GT(p.client.top(), p.frame.top());
    EXPECT_GE(p.frame.top(), p.workArea.top());
    const QImage shown = m_wnd->screen()->grabWindow(0).toImage();
    EXPECT_TRUE(shown.save(QStringLiteral(PLAYER_GRAB_DIR "/player-720p-on-%1x%2.png")
                               .arg(shown.width())
                               .arg(shown.height())));
}

namespace {

// The application's close guard, as it stands in the main window: it counts the closes asked of
// the window and lets them through only when allowed (no running task, or the user said Quit).
class CloseGuard : public QObject
{
public:
    int asked = 0;
    bool allowed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            ++asked;
            if (!allowed) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(PlayerOnX11, TheWindowManagersCloseOfTheBlockedWindowIsAsWithoutThePlayer)
{
    runTwinInSession(QStringLiteral("TheWindowManagersCloseOfTheBlockedWindowIsAsWithoutThePlayer"));
}

// The close button of the main window's title bar while the player plays: the window is asked
// as it is without the player; a refused close leaves both windows as they were, a taken one
// closes the main window and the player with it.
TEST_F(PlayerX11Session, TheWindowManagersCloseOfTheBlockedWindowIsAsWithoutThePlayer)
{
    CloseGuard guard;
    m_main.installEventFilter(&guard);
    for (const bool withPlayer : {false, true}) {
        SCOPED_TRACE(withPlayer ? "with the player" : "without the player");
        guard.asked = 0;
        guard.allowed = false;
        m_main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main, TestEnvironment::WindowWaitMs));
        if (withPlayer) {
            ASSERT_TRUE(m_wnd->openMediaList({itemFor(s_a)}, 0));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 15000));
        }
        ASSERT_TRUE(askWindowManagerToClose(uint32_t(m_main.winId())));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return guard.asked == 1; }, 10000)) << "the close never reached the window";
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_TRUE(m_main.isVisible());
        EXPECT_EQ(m_wnd->isVisible(), withPlayer) << "a refused close took the player";
        EXPECT_EQ(playing(), withPlayer);

        guard.allowed = true;
        ASSERT_TRUE(askWindowManagerToClose(uint32_t(m_main.winId())));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_main.isVisible(); }, 10000)) << guard.asked;
        EXPECT_EQ(guard.asked, 2);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !m_wnd->isVisible(); }, 10000)) << "the player outlived its window";
        EXPECT_EQ(m_view->player(), nullptr);
    }
    m_main.removeEventFilter(&guard);
}

// A subtitle file of 20 MB beside the video: the user reads which file and why over the
// picture, which goes on playing without it; closing lets go of the player.
TEST_F(PlayerX11Session, AnOversizedSubtitleIsNamedAndTheVideoPlaysOn)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(s_b, video));
    QFile srt(dir.filePath(QStringLiteral("clip.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,000 --> 00:00:09,000\n");
    const QByteArray line = QByteArray(999, 'x') + '\n';
    for (int i = 0; i < 20000; ++i)
        srt.write(line);
    srt.close();

    openAndWaitForStart({video});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_view->isLoadingSubtitle(); }, 15000));
    EXPECT_EQ(m_view->playMessageText(),
              QStringLiteral("The subtitles \"clip.srt\" are not shown: the file is 19.1 MB, more than the 16 MB a "
                             "subtitle file may have."));
    QLabel *message = m_view->findChild<QLabel *>(QStringLiteral("playMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    const qint64 frames = m_view->player()->framesDrawn();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->player()->framesDrawn() > frames + 5; }, 10000))
        << "the picture goes on";
    EXPECT_FALSE(m_view->player()->subtitleVisible());
    m_wnd->close();
    EXPECT_EQ(m_view->player(), nullptr);
}

// A FIFO or a link to a device given as the subtitles is named over the picture as the other
// refusals are, on a dark backing that keeps the white text readable over a bright frame, and
// the subtitle button shows that none are shown.
TEST_F(PlayerX11Session, AFifoOrADeviceGivenAsSubtitlesIsNamedOverADarkBacking)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.srt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.srt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const struct
    {
        QString subtitle;
        const char *why;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {zero, "it is a link to a character device, not a regular file"},
    };
    for (const auto &c : cases) {
        auto item = itemFor(s_a);
        item->setSubtitlePath(c.subtitle);
        ASSERT_TRUE(m_wnd->openMediaList({item}, 0));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 15000)) << m_view->mtPlayStatus();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_view->isLoadingSubtitle(); }, 15000));
        const QString name = QFileInfo(c.subtitle).fileName();
        EXPECT_EQ(m_view->playMessageText(),
                  QStringLiteral("The subtitles \"%1\" are not shown: %2.").arg(name, QString::fromLatin1(c.why)));
        EXPECT_FALSE(m_view->subtitleButtonOn()) << qPrintable(name);
        EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("SubtitleIsOnState"))) << "the choice is kept";
        // The box around the text is dark even where the picture beneath is bright.
        QLabel *message = m_view->findChild<QLabel *>(QStringLiteral("playMessage"));
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->player()->framesDrawn() > 5; }, 10000));
        const QRect box = message->geometry();
        EXPECT_LT(box.width(), m_view->width() - 48) << "a box around the text, not over the whole picture";
        const QImage shot = onScreen(m_view, box);
        EXPECT_LT(meanLevel(shot.copy(0, 0, shot.width(), 6)), 64) << "the backing's top edge is dark";
        m_view->grab().save(QStringLiteral("%1/player-refused-%2.png").arg(QStringLiteral(PLAYER_GRAB_DIR), name));
        m_wnd->close();
    }
}

// A subtitle file of 15 MB and 99,000 cues, within the bounds, beside the video: the window
// answers the window manager's ping while the file is read, and the subtitles show when it is.
// A newer choice made meanwhile (another item, subtitles off) is what shows, never the file
// that was still being read; closing the player while a file is read ends it cleanly.
TEST_F(PlayerX11Session, ALargeSubtitleFileIsReadWhileTheWindowAnswers)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    const QString other = dir.filePath(QStringLiteral("other.mp4"));
    ASSERT_TRUE(QFile::copy(s_a, video));
    ASSERT_TRUE(QFile::copy(s_b, other));
    {
        QFile srt(dir.filePath(QStringLiteral("clip.srt")));
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        const QByteArray words = QByteArray(100, 'w');
        for (int i = 0; i < 99000; ++i) {
            const int ms = i * 100;
            srt.write(QStringLiteral("%1\n%2 --> %3\nLarge cue %1 ")
                          .arg(i + 1)
                          .arg(QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("hh:mm:ss,zzz")),
                               QTime::fromMSecsSinceStartOfDay(ms + 100).toString(QStringLiteral("hh:mm:ss,zzz")))
                          .toUtf8()
                      + words + "\n\n");
        }
        ASSERT_GT(srt.size(), 14 * 1024 * 1024);
        QFile small(dir.filePath(QStringLiteral("other.srt")));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        small.write("1\n00:00:00,000 --> 00:01:00,000\nThe small file\n");
    }
    // The window's answers are asked for over the X server, as another program would ask.
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    const auto shown = [&] { return m_view->player() ? m_view->player()->subtitleText() : QString(); };

    // Read while the window answers; shown once read.
    openAndWaitForStart({video});
    int answeredWhileReading = 0;
    while (m_view->isLoadingSubtitle()) {
        ping.send();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 10000)) << "the window does not answer";
        if (m_view->isLoadingSubtitle())
            ++answeredWhileReading;
    }
    std::printf("the window answered %d pings while the subtitles were read\n", answeredWhileReading);
    EXPECT_GT(answeredWhileReading, 0) << "the window answered only once the file was read";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown().startsWith(QLatin1String("Large cue ")); }, 15000))
        << qPrintable(shown());
    EXPECT_TRUE(m_view->subtitleButtonOn());
    EXPECT_EQ(m_view->playMessageText(), QString());

    const struct
    {
        const char *name;
        std::function<void()> meanwhile; // done while the large file is read
        QString expected;                // the subtitle text then
    } cases[] = {
        {"another item", [&] { ASSERT_TRUE(m_wnd->openMediaList({itemFor(other)}, 0)); }, QStringLiteral("The small file")},
        {"subtitles off", [&] { m_view->settingWndCtrDidChangeStatus(nullptr, false); }, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openAndWaitForStart({video});
        ASSERT_TRUE(m_view->isLoadingSubtitle()) << "the file is still being read";
        c.meanwhile();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing() && !m_view->isLoadingSubtitle(); }, 15000));
        // The large file's reading has ended (or been given up) by now; nothing of it shows.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown() == c.expected; }, 10000)) << qPrintable(shown());
        const qint64 frames = m_view->player()->framesDrawn();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->player()->framesDrawn() > frames + 3; }, 10000));
        EXPECT_EQ(shown(), c.expected);
    }

    // Closed while the file is read: the player is gone, and nothing comes back for it.
    openAndWaitForStart({video});
    ASSERT_TRUE(m_view->isLoadingSubtitle());
    m_wnd->close();
    EXPECT_EQ(m_view->player(), nullptr);
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_FALSE(m_view->isLoadingSubtitle());
}

// Subtitle files that would hold the player for seconds on every picture: 20,000 cues all on
// screen for the whole video, and SubStation text of 250,000 events under a ".srt" name. Each is
// named over the picture and the video plays on, its clock moving while the window answers
// another X client within half a second. Files at the bounds (as many cues at once as may be
// shown, as much text at one moment) show and play the same way.
TEST_F(PlayerX11Session, CrowdedSubtitlesNeverHoldTheWindowOrTheClock)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(longClip().isEmpty()) << "ffmpeg could not make the clip";
    ASSERT_TRUE(QFile::copy(longClip(), video));
    const auto cues = writeCues;
    const struct
    {
        const char *name;
        std::function<void(QFile &)> fill;
        QString refused; // the message over the picture; empty: the subtitles show
    } cases[] = {
        {"20,000 cues at once",
         [&](QFile &f) { cues(f, 20000, "00:00:00,000 --> 00:00:20,000", "One of the cues shown together, number"); },
         QStringLiteral("at 00:00:00 it shows more than %1 subtitles at once").arg(SubtitleFileCheck::MaxCuesAtOnce)},
        {"250,000 SubStation events named .srt",
         [](QFile &f) {
             f.write("[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
             QByteArray chunk;
             for (int i = 0; i < 250000; ++i) {
                 chunk += "Dialogue: 0,0:00:00.00,0:00:20.00,Default,,0,0,0,,Event " + QByteArray::number(i) + '\n';
                 if (chunk.size() > (1 << 20) || i == 249999) {
                     f.write(chunk);
                     chunk.clear();
                 }
             }
         },
         QStringLiteral("it holds more than %1 subtitles").arg(SubtitleFileCheck::MaxCues)},
        {"as many cues at once as may be",
         [&](QFile &f) {
             cues(f, int(SubtitleFileCheck::MaxCuesAtOnce), "00:00:00,000 --> 00:03:00,000", "A cue of the crowd, number");
         },
         {}},
        {"as much text at one moment as may be",
         [&](QFile &f) {
             const QByteArray line = QByteArray(90, 'w') + '\n';
             const int perCue = int(SubtitleFileCheck::MaxCueBytes / line.size()) - 1;
             const int together = int(SubtitleFileCheck::MaxMomentBytes / (perCue * line.size()));
             cues(f, together, "00:00:00,000 --> 00:03:00,000", "A cue of the crowd, number\n" + line.repeated(perCue - 1).chopped(1));
         },
         {}},
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString subtitle = dir.filePath(QStringLiteral("clip.srt"));
        QFile f(subtitle);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        c.fill(f);
        f.close();
        auto item = itemFor(video);
        item->setSubtitlePath(subtitle);
        ASSERT_TRUE(m_wnd->openMediaList({item}, 0));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing() && !m_view->isLoadingSubtitle(); }, 120000))
            << m_view->mtPlayStatus();
        if (c.refused.isEmpty()) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->player()->subtitleText().startsWith(QLatin1String("A cue")); }, 15000))
                << qPrintable(m_view->playMessageText());
        } else {
            EXPECT_EQ(m_view->playMessageText(), QStringLiteral("The subtitles \"clip.srt\" are not shown: %1.").arg(c.refused));
            EXPECT_FALSE(m_view->subtitleButtonOn());
        }
        expectPlaysOnWhileAnswering(ping, c.name);
        m_wnd->close();
    }
}

TEST(PlayerOnX11, SubtitlesAreJudgedByTheirTimesHoweverWrittenAndARefusedOneIsSaid)
{
    runTwinInSession(QStringLiteral("SubtitlesAreJudgedByTheirTimesHoweverWrittenAndARefusedOneIsSaid"));
}

// The same 20,000 cues, all on screen for two minutes, written as a reader takes them but not
// as the usual files look: hours of ten digits (SubRip, WebVTT, SubStation), timing lines after
// 100 blanks, and the video's own (Matroska) subtitle track; and random bytes named ".srt",
// which the player refuses. Each is said over the picture with the subtitle button off, and the
// video plays on while the window answers another X client at once.
TEST_F(PlayerX11Session, SubtitlesAreJudgedByTheirTimesHoweverWrittenAndARefusedOneIsSaid)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(longClip().isEmpty()) << "ffmpeg could not make the clip";
    ASSERT_TRUE(QFile::copy(longClip(), video));
    const QByteArray crowd = "One of the cues shown together, number";
    const QString atOnce = QStringLiteral("at 00:00:00 it shows more than %1 subtitles at once").arg(SubtitleFileCheck::MaxCuesAtOnce);
    // The video's own track: the crowd muxed into a Matroska copy of the clip.
    const QString mkv = dir.filePath(QStringLiteral("own track.mkv"));
    {
        QFile srt(dir.filePath(QStringLiteral("crowd.srt")));
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        writeCues(srt, 20000, "00:00:00,500 --> 00:01:55,000", crowd);
        srt.close();
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ASSERT_FALSE(ffmpeg.isEmpty());
        QProcess mux;
        mux.start(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), video,
                           QStringLiteral("-i"), srt.fileName(), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                           QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-c:s"),
                           QStringLiteral("srt"), mkv});
        ASSERT_TRUE(mux.waitForFinished(120000));
        ASSERT_EQ(mux.exitCode(), 0) << mux.readAllStandardError().constData();
    }
    const QList<Refused> cases = {
        {"SubRip, hours of ten digits", video, "clip.srt",
         [&](QFile &f) { writeCues(f, 20000, "0000000000:00:00,500 --> 0000000000:01:55,000", crowd); },
         QStringLiteral("The subtitles \"clip.srt\" are not shown: %1.").arg(atOnce)},
        {"WebVTT, hours of ten digits", video, "clip.vtt",
         [&](QFile &f) {
             f.write("WEBVTT\n\n");
             writeCues(f, 20000, "0000000000:00:00.500 --> 0000000000:01:55.000", crowd);
         },
         QStringLiteral("The subtitles \"clip.vtt\" are not shown: %1.").arg(atOnce)},
        {"SubStation, hours of ten digits", video, "clip.ass",
         [&](QFile &f) {
             f.write("[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
             QByteArray chunk;
             for (int i = 0; i < 20000; ++i)
                 chunk += "Dialogue: 0,0000000000:00:00.50,0000000000:01:55.00,Default,,0,0,0,,Event " + QByteArray::number(i) + '\n';
             f.write(chunk);
         },
         QStringLiteral("The subtitles \"clip.ass\" are not shown: %1.").arg(atOnce)},
        {"SubRip, timing lines after 100 blanks", video, "clip.srt",
         [&](QFile &f) {
             writeCues(f, 1, "00:00:00,000 --> 00:00:00,400", "An ordinary cue");
             writeCues(f, 19999, QByteArray(100, ' ') + "00:00:00,500 --> 00:01:55,000", crowd);
         },
         QStringLiteral("The subtitles \"clip.srt\" are not shown: %1.").arg(atOnce)},
        {"the video's own track of 20,000 cues", mkv, nullptr, {}, QStringLiteral("The subtitles \"own track.mkv, track 1\" are not shown: %1.").arg(atOnce)},
        {"random bytes named .srt", video, "clip.srt",
         [](QFile &f) {
             QByteArray noise(20000, '\0');
             quint32 x = 2463534242u;
             for (char &c : noise) {
                 x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                 c = char(x);
             }
             f.write(noise);
         },
         QStringLiteral("The subtitles \"clip.srt\" are not shown: the player cannot read them (")},
    };
    expectRefusedWhilePlaying(cases, QStringLiteral("player-judged"));
}

TEST(PlayerOnX11, SubtitlesAsThePlayersReaderTakesThemNeverHoldTheWindow)
{
    runTwinInSession(QStringLiteral("SubtitlesAsThePlayersReaderTakesThemNeverHoldTheWindow"));
}

// 20,000 cues after an ordinary first one, their timing lines in forms the player's reader
// takes by its own rules: a sign, blanks inside the numbers, a vertical tab (all on screen at
// once to it), fullwidth digits or no-break spaces (the rest of the file one cue of a megabyte
// and more to it); SubStation times with a colon before the hundredths, and events the reader
// leaves in the header. Each is refused with its reason over the picture, nothing of it shows,
// and the video plays on while the window answers another X client at once.
TEST_F(PlayerX11Session, SubtitlesAsThePlayersReaderTakesThemNeverHoldTheWindow)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(longClip().isEmpty()) << "ffmpeg could not make the clip";
    ASSERT_TRUE(QFile::copy(longClip(), video));
    const QString atOnce = QStringLiteral("at 00:00:00 it shows more than %1 subtitles at once").arg(SubtitleFileCheck::MaxCuesAtOnce);
    const QString oneCue = QStringLiteral("the subtitle at 00:00:00 holds more than 16 KB of text");
    const auto said = [](const char *name, const QString &why) { return QStringLiteral("The subtitles \"%1\" are not shown: %2.").arg(QLatin1String(name), why); };
    const auto afterAnOrdinaryCue = [](QByteArray timing) {
        return [timing](QFile &f) {
            writeCues(f, 1, "00:00:00,000 --> 00:00:00,400", "An ordinary cue");
            writeCues(f, 19999, timing, "One of the cues shown together, number");
        };
    };
    const auto events = [](QByteArray line) {
        return [line](QFile &f) {
            f.write("[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
            QByteArray chunk;
            for (int i = 0; i < 20000; ++i)
                chunk += line + QByteArray::number(i) + '\n';
            f.write(chunk);
        };
    };
    const QList<Refused> cases = {
        {"a sign", video, "clip.srt", afterAnOrdinaryCue("+0:00:00,500 --> +0:01:55,000"), said("clip.srt", atOnce)},
        {"blanks inside the numbers", video, "clip.srt", afterAnOrdinaryCue("00: 00: 00,500 --> 00: 01: 55,000"), said("clip.srt", atOnce)},
        {"a vertical tab", video, "clip.srt", afterAnOrdinaryCue("00:00:00,500 -->\v00:01:55,000"), said("clip.srt", atOnce)},
        {"fullwidth digits", video, "clip.srt",
         afterAnOrdinaryCue(
             QStringLiteral(u"\uFF10\uFF10:\uFF10\uFF10:\uFF10\uFF10,\uFF15\uFF10\uFF10 --> \uFF10\uFF10:\uFF10\uFF11:\uFF15\uFF15,\uFF10\uFF10\uFF10")
                 .toUtf8()),
         said("clip.srt", oneCue)},
        {"no-break spaces", video, "clip.srt", afterAnOrdinaryCue(QStringLiteral(u"00:00:00,500\u00A0-->\u00A000:01:55,000").toUtf8()),
         said("clip.srt", oneCue)},
        {"SubStation, a colon before the hundredths", video, "clip.ass", events("Dialogue: 0,0:00:00:50,0:01:55:00,Default,,0,0,0,,Event "),
         said("clip.ass", atOnce)},
        {"SubStation, events left in the header", video, "clip.ass", events("\t\tDialogue: 0,0:00:00.50,0:01:55.00,Default,,0,0,0,,Event "),
         said("clip.ass", atOnce)},
    };
    expectRefusedWhilePlaying(cases, QStringLiteral("player-read"));
}

namespace {

constexpr const char *kSoundServerVar = "FENNIX_TEST_SOUND_SERVER";
constexpr const char *kStallMarker = "PLAYER-SAYS-THE-SOUND-DEVICE-DOES-NOT-ANSWER";
// The window says the player fell silent within this of the silence: 3 s of it, the player's
// last answers, and the window's turn. Sanitizer builds run every step several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 StallSaidWithinMs = 9000;
#else
constexpr qint64 StallSaidWithinMs = 4500;
#endif

// A sound server that accepts connections and never answers, as a stopped PulseAudio or
// PipeWire does; the player is made to use it.
class SilentSoundServer
{
public:
    explicit SilentSoundServer(const QString &path)
    {
        QLocalServer::removeServer(path);
        m_ok = m_server.listen(path);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *s = m_server.nextPendingConnection())
                m_clients << s;
        });
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(path));
        QVUltraPlayer::setAudioOutput(QStringLiteral("pulse"));
    }
    ~SilentSoundServer() { QVUltraPlayer::setAudioOutput(QStringLiteral("null")); }
    // The server goes away, as a stopped one that is started again lets its clients go.
    void letGo()
    {
        for (QLocalSocket *s : std::as_const(m_clients))
            s->abort();
        m_server.close();
    }
    bool ok() const { return m_ok; }
    // A client is connected and still waits for its answer.
    bool held() const
    {
        for (QLocalSocket *s : m_clients)
            if (s->state() == QLocalSocket::ConnectedState)
                return true;
        return false;
    }

private:
    QLocalServer m_server;
    QList<QLocalSocket *> m_clients;
    bool m_ok = false;
};

// A real PulseAudio server of the test's own, which the player plays to while this lives (when
// one could be started: reason() says why not).
class PlayingToPrivateSoundServer
{
public:
    PlayingToPrivateSoundServer()
    {
        if (!m_server.isRunning())
            return;
        qputenv("PULSE_SERVER", m_server.serverString().toLocal8Bit());
        QVUltraPlayer::setAudioOutput(QStringLiteral("pulse"));
    }
    ~PlayingToPrivateSoundServer() { QVUltraPlayer::setAudioOutput(QStringLiteral("null")); }
    PrivateSoundServer &server() { return m_server; }

private:
    PrivateSoundServer m_server;
};

} // namespace

TEST(PlayerOnX11, ASoundServerThatNeverAnswersHoldsNeitherTheWindowNorItsClose)
{
    runTwinInSession(QStringLiteral("ASoundServerThatNeverAnswersHoldsNeitherTheWindowNorItsClose"));
}

// The player waits for a sound server that accepted it and never answers: the window says so
// over the picture and answers another X client at once all the while, and closing it lets go
// of the player at once, while the server still holds it.
TEST_F(PlayerX11Session, ASoundServerThatNeverAnswersHoldsNeitherTheWindowNorItsClose)
{
    QTemporaryDir dir;
    SilentSoundServer server(dir.filePath(QStringLiteral("native")));
    ASSERT_TRUE(server.ok());
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    QElapsedTimer opened;
    opened.start();
    ASSERT_TRUE(m_wnd->openMediaList({itemFor(s_a)}, 0));
    const QString said = QStringLiteral("The sound device does not answer");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view->playMessageText() == said; }, 60000))
        << qPrintable(m_view->playMessageText());
    std::printf("said %lld ms after the player opened\n", qlonglong(opened.elapsed()));
    ASSERT_TRUE(server.held()) << "the server let the player go before the window said so";
    int asked = 0;
    const WindowPing::Answers answers = ping.askWhile([&] { return ++asked <= 10 && server.held(); });
    std::printf("%d answers while the sound server held the player, the slowest after %lld ms, the longest work %lld ms\n",
                answers.count, answers.slowestMs, answers.longestWorkMs);
    EXPECT_EQ(answers.count, 10) << "the sound server let go first";
    EXPECT_TRUE(answers.allCame);
    EXPECT_LT(answers.longestWorkMs, 200 * TestEnvironment::Slowdown);
    m_view->grab().save(QStringLiteral("%1/player-sound-device.png").arg(QStringLiteral(PLAYER_GRAB_DIR)));
    // Closed while the server still holds the player: the window lets go at once.
    m_wnd->close();
    EXPECT_EQ(m_view->player(), nullptr);
    EXPECT_TRUE(server.held()) << "the close waited for the sound server";
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    ping.send();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 10000));
    // Once the server lets go, the closed player's core ends by itself.
    EXPECT_FALSE(MTPreviewPlayerWndCtl::playersEnded(0));
    server.letGo();
    EXPECT_TRUE(TestEnvironment::waitFor([] { return MTPreviewPlayerWndCtl::playersEnded(0); }, 60000));
}

TEST(PlayerOnX11, ASoundServerStoppedMidPlayIsSaidWithinSeconds)
{
    runTwinInSession(QStringLiteral("ASoundServerStoppedMidPlayIsSaidWithinSeconds"));
}

// A real sound server stopped where it stands while the video plays (its clients stay connected
// and get no answers): the window says so about 3 s after the player's last sign of life, not
// twice that, answering another X client all the while; once the server runs again the words go.
TEST_F(PlayerX11Session, ASoundServerStoppedMidPlayIsSaidWithinSeconds)
{
    PlayingToPrivateSoundServer sound;
    PrivateSoundServer &server = sound.server();
    if (!server.isRunning())
        GTEST_SKIP() << qPrintable(server.reason());
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    const QStringList stalled = {QStringLiteral("The sound device does not answer"), QStringLiteral("The player does not answer")};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "early in the video" : "later, after a seek");
        ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a}));
        if (round == 1)
            m_view->seek(9.0);
        ASSERT_NO_FATAL_FAILURE(waitForTheSoundToFlow());
        ASSERT_TRUE(m_view->playMessageText().isEmpty()) << qPrintable(m_view->playMessageText());
        QElapsedTimer sinceStop;
        ASSERT_TRUE(server.stop());
        sinceStop.start();
        const WindowPing::Answers answers = ping.askWhile([&] { return !stalled.contains(m_view->playMessageText()) && sinceStop.elapsed() < 30000; });
        const qint64 saidAfter = sinceStop.elapsed();
        std::printf("said \"%s\" %lld ms after the server stopped; %d answers meanwhile, the longest work %lld ms\n",
                    qPrintable(m_view->playMessageText()), qlonglong(saidAfter), answers.count, answers.longestWorkMs);
        ASSERT_TRUE(stalled.contains(m_view->playMessageText())) << "nothing said in 30 s: " << qPrintable(m_view->playMessageText());
        EXPECT_TRUE(answers.allCame);
        EXPECT_LT(answers.longestWorkMs, 200 * TestEnvironment::Slowdown);
        EXPECT_LE(saidAfter, StallSaidWithinMs) << "said long after the player fell silent";
        ASSERT_NO_FATAL_FAILURE(resumeAndWaitForTheWordsToGo(server));
        m_wnd->close();
    }
}

TEST(PlayerOnX11, AStoppedSoundServerIsSaidInTheSameWordsWhicheverStepFindsIt)
{
    runTwinInSession(QStringLiteral("AStoppedSoundServerIsSaidInTheSameWordsWhicheverStepFindsIt"));
}

// A real sound server stopped where it stands is met by whatever the player does next: the play
// going on, a resume after a pause, a seek. Each says the sound device does not answer (never
// that the player does not), and the words go once the server runs again.
TEST_F(PlayerX11Session, AStoppedSoundServerIsSaidInTheSameWordsWhicheverStepFindsIt)
{
    PlayingToPrivateSoundServer sound;
    PrivateSoundServer &server = sound.server();
    if (!server.isRunning())
        GTEST_SKIP() << qPrintable(server.reason());
    const QString soundWords = QStringLiteral("The sound device does not answer");
    const QStringList stalled = {soundWords, QStringLiteral("The player does not answer")};
    struct Step
    {
        const char *name;
        std::function<void()> before; // before the server stops
        std::function<void()> after;  // the step that meets the stopped server
    };
    const Step steps[] = {
        {"the play going on", [] {}, [] {}},
        {"a resume after a pause",
         [this] {
             m_view->pause();
             ASSERT_TRUE(TestEnvironment::waitFor([&] { return paused(); }, 10000));
         },
         [this] { m_view->play(); }},
        {"a seek while playing", [] {}, [this] { m_view->seek(12.0); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_NO_FATAL_FAILURE(openAndWaitForStart({s_a}));
        ASSERT_NO_FATAL_FAILURE(waitForTheSoundToFlow());
        ASSERT_NO_FATAL_FAILURE(step.before());
        ASSERT_TRUE(server.stop());
        step.after();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return stalled.contains(m_view->playMessageText()); }, 30000))
            << "nothing said in 30 s: " << qPrintable(m_view->playMessageText());
        std::printf("%s: said \"%s\"\n", step.name, qPrintable(m_view->playMessageText()));
        EXPECT_EQ(m_view->playMessageText(), soundWords);
        ASSERT_NO_FATAL_FAILURE(resumeAndWaitForTheWordsToGo(server));
        m_wnd->close();
    }
}

namespace {

// Runs the twin, waits for it to print marker, sends it signo and expects the ordered quit to
// end it (not the signal itself) within 10 s.
void signalOnceMarked(const QString &twin, const char *marker, int signo)
{
    SCOPED_TRACE(qPrintable(UnixSignalQuit::nameOf(signo)));
    runTwinInSession(twin, [marker, signo](QProcess &running) {
        QByteArray seen;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            running.waitForReadyRead(100);
            seen = running.peek(1 << 24);
            return seen.contains(marker) || running.state() == QProcess::NotRunning;
        },
                                             120000));
        ASSERT_TRUE(seen.contains(marker)) << seen.constData();
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(running.processId()), signo);
        const bool ended = running.waitForFinished(90000);
        std::printf("the program ended %lld ms after %s\n", qlonglong(ending.elapsed()), qPrintable(UnixSignalQuit::nameOf(signo)));
        ASSERT_TRUE(ended) << running.readAll().constData();
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit) << "ended by the signal itself, not by the quit";
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown) << "a quit takes longer than 10 s";
    });
}

} // namespace

TEST(PlayerOnX11, EachQuitSignalEndsTheProgramPromptlyWhileTheSoundServerHoldsThePlayer)
{
    // SIGHUP is what a logout sends.
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir dir;
        qputenv(kSoundServerVar, QFile::encodeName(dir.filePath(QStringLiteral("native"))));
        signalOnceMarked(QStringLiteral("EachQuitSignalEndsTheProgramPromptlyWhileTheSoundServerHoldsThePlayer"), kStallMarker, signo);
        qunsetenv(kSoundServerVar);
    }
}

// The program's own road: the player runs in its modal loop inside the application's, a quit
// signal quits as the application's signal handling does, and the program ends.
TEST_F(PlayerX11Session, EachQuitSignalEndsTheProgramPromptlyWhileTheSoundServerHoldsThePlayer)
{
    if (!qEnvironmentVariableIsSet(kSoundServerVar))
        GTEST_SKIP() << "started by its PlayerOnX11 case";
    SilentSoundServer server(qEnvironmentVariable(kSoundServerVar));
    ASSERT_TRUE(server.ok());
    UnixSignalQuit quit([] { QCoreApplication::quit(); });
    bool returned = false;
    QTimer::singleShot(0, m_wnd.get(), [&] {
        m_wnd->setMediaListWithDownloadedItems({itemFor(s_a)}, 0);
        returned = true;
    });
    QTimer watch;
    bool told = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!told && m_view->playMessageText() == QStringLiteral("The sound device does not answer") && server.held()) {
            told = true;
            std::printf("%s\n", kStallMarker);
            std::fflush(stdout);
        }
    });
    watch.start(50);
    QApplication::exec();
    QElapsedTimer after;
    after.start();
    std::printf("the application's loop ended\n");
    EXPECT_TRUE(told);
    EXPECT_TRUE(returned) << "the player's loop did not end";
    EXPECT_FALSE(m_wnd->isVisible());
    EXPECT_EQ(m_view->player(), nullptr);
    // The program leaves without a core that still waits (it ends with _exit); this test
    // lets the server go and waits for it instead.
    EXPECT_FALSE(MTPreviewPlayerWndCtl::playersEnded(0)) << "the core ended although the server still holds it";
    server.letGo();
    EXPECT_TRUE(TestEnvironment::waitFor([] { return MTPreviewPlayerWndCtl::playersEnded(0); }, 30000));
    std::printf("the core ended %lld ms after the loop once the server let go\n", qlonglong(after.elapsed()));
    std::fflush(stdout);
}

namespace {
constexpr const char *kRefusedMarker = "PLAYER-SAYS-THE-SUBTITLES-ARE-REFUSED";
constexpr const char *kRefusedVar = "FENNIX_TEST_SIGTERM_AFTER_REFUSAL";
} // namespace

TEST(PlayerOnX11, ASigtermIsTakenAfterSubtitlesOfOneHugeCue)
{
    qputenv(kRefusedVar, "1");
    signalOnceMarked(QStringLiteral("ASigtermIsTakenAfterSubtitlesOfOneHugeCue"), kRefusedMarker, SIGTERM);
    qunsetenv(kRefusedVar);
}

// The program's own road with 20,000 cues in fullwidth digits beside the video (one cue of more
// than a megabyte to the player's reader): once the window says they are refused, a SIGTERM
// quits as the application's signal handling does, and the program ends.
TEST_F(PlayerX11Session, ASigtermIsTakenAfterSubtitlesOfOneHugeCue)
{
    if (!qEnvironmentVariableIsSet(kRefusedVar))
        GTEST_SKIP() << "started by its PlayerOnX11 case";
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    auto item = itemFor(s_a);
    QFile srt(dir.filePath(QStringLiteral("clip.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    writeCues(srt, 1, "00:00:00,000 --> 00:00:00,400", "An ordinary cue");
    writeCues(srt, 19999, QStringLiteral(u"\uFF10\uFF10:\uFF10\uFF10:\uFF10\uFF10,\uFF15\uFF10\uFF10 --> \uFF10\uFF10:\uFF10\uFF11:\uFF15\uFF15,\uFF10\uFF10\uFF10").toUtf8(),
              "One of the cues");
    srt.close();
    item->setSubtitlePath(srt.fileName());
    UnixSignalQuit quit([] { QCoreApplication::quit(); });
    bool returned = false;
    QTimer::singleShot(0, m_wnd.get(), [&] {
        m_wnd->setMediaListWithDownloadedItems({item}, 0);
        returned = true;
    });
    QTimer watch;
    bool told = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!told && m_view->playMessageText().startsWith(QStringLiteral("The subtitles \"clip.srt\" are not shown: "))) {
            told = true;
            std::printf("%s: %s\n", kRefusedMarker, qPrintable(m_view->playMessageText()));
            std::fflush(stdout);
        }
    });
    watch.start(50);
    QApplication::exec();
    std::printf("the application's loop ended\n");
    EXPECT_TRUE(told);
    EXPECT_TRUE(returned) << "the player's loop did not end";
    EXPECT_FALSE(m_wnd->isVisible());
    EXPECT_EQ(m_view->player(), nullptr);
}

TEST(PlayerOnX11, ControlQFromThePlayerQuitsAsTheMainWindowDoes)
{
    runTwinInSession(QStringLiteral("ControlQFromThePlayerQuitsAsTheMainWindowDoes"));
}

// With the player open (modal, holding the keys), Ctrl+Q typed on the keyboard reaches the
// application's quit, as it does from the main window, even with subtitles showing.
TEST_F(PlayerX11Session, ControlQFromThePlayerQuitsAsTheMainWindowDoes)
{
    int quits = 0;
    MTPreviewPlayerWndCtl::setQuitHandler([&] { ++quits; });
    QAction mainQuit(QStringLiteral("Quit"), &m_main);
    mainQuit.setShortcut(QKeySequence::Quit);
    m_main.addAction(&mainQuit);
    int mainQuits = 0;
    QObject::connect(&mainQuit, &QAction::triggered, [&] { ++mainQuits; });
    XFakeInput keys;
    ASSERT_TRUE(keys.ok());

    // Without the player, the main window's own Quit.
    m_main.activateWindow();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QApplication::activeWindow() == &m_main; }, 10000));
    ASSERT_TRUE(keys.controlChord(QLatin1Char('q')));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return mainQuits == 1; }, 10000));

    QTemporaryDir dir;
    auto item = itemFor(s_a);
    QFile srt(dir.filePath(QStringLiteral("ten.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    writeCues(srt, 10, "00:00:00,000 --> 00:00:20,000", "A cue");
    srt.close();
    item->setSubtitlePath(srt.fileName());
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    ASSERT_TRUE(m_wnd->openMediaList({item}, 0));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing() && QApplication::activeWindow() == m_wnd.get(); }, 15000));
    ASSERT_TRUE(keys.controlChord(QLatin1Char('q')));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return quits == 1; }, 10000)) << "Ctrl+Q did nothing with the player open";
    EXPECT_EQ(mainQuits, 1);
    MTPreviewPlayerWndCtl::setQuitHandler({});
}

TEST(PlayerOnX11, EverySubtitleFormThatPassesTheCheckIsDrawnAtItsTimes)
{
    runTwinInSession(QStringLiteral("EverySubtitleFormThatPassesTheCheckIsDrawnAtItsTimes"));
}

// Subtitle files of the forms the player's reader takes, beside the video: each passes the
// check and every cue looked at is drawn at its time, the second and a late one among them
// (SubViewer's reader gives every cue the same place in the file, where the player drew the
// first cue alone). Looked at paused, after an exact seek into the cue.
TEST_F(PlayerX11Session, EverySubtitleFormThatPassesTheCheckIsDrawnAtItsTimes)
{
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(longClip().isEmpty()) << "ffmpeg could not make the clip";
    ASSERT_TRUE(QFile::copy(longClip(), video));
    // SubViewer's times: hh:mm:ss.cc.
    const auto viewerTime = [](int cs) {
        return QStringLiteral("%1:%2:%3.%4")
            .arg(cs / 360000, 2, 10, QLatin1Char('0'))
            .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
            .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
            .arg(cs % 100, 2, 10, QLatin1Char('0'))
            .toLatin1();
    };
    const QByteArray information = "[INFORMATION]\n[TITLE]A clip\n[AUTHOR]\n[SOURCE]\n[PRG]\n[FILEPATH]\n[DELAY]0\n"
                                   "[CD TRACK]0\n[COMMENT]\n[END INFORMATION]\n[SUBTITLE]\n"
                                   "[COLF]&HFFFFFF,[STYLE]bd,[SIZE]18,[FONT]Arial\n";
    // Three cues: at 1 s (two lines), 5 s and 150 s, in SubViewer 2's words.
    const auto viewer2 = [&](const QByteArray &head) {
        return head + viewerTime(100) + ',' + viewerTime(400) + "\nFirst cue[br]on two lines\n\n" + viewerTime(500) + ','
               + viewerTime(700) + "\nSecond cue\n\n" + viewerTime(15000) + ',' + viewerTime(15300) + "\nLate cue\n\n";
    };
    const auto crlf = [](QByteArray text) { return text.replace("\n", "\r\n"); };
    const struct Probe
    {
        double seconds;
        QString text;
    } three[] = {{2.0, QStringLiteral("First cue\non two lines")}, {6.0, QStringLiteral("Second cue")}, {151.0, QStringLiteral("Late cue")}};
    const struct
    {
        const char *name;
        const char *file;
        std::function<QByteArray()> bytes;
        QList<Probe> probes;
    } cases[] = {
        {"SubRip", "clip.srt", [] {
             return QByteArray("1\n00:00:01,000 --> 00:00:04,000\nFirst cue\non two lines\n\n2\n00:00:05,000 --> 00:00:07,000\n"
                               "Second cue\n\n3\n00:02:30,000 --> 00:02:33,000\nLate cue\n");
         },
         {std::begin(three), std::end(three)}},
        {"MicroDVD", "clip.sub", [] { return QByteArray("{1}{1}25.000\n{25}{100}First cue|on two lines\n{125}{175}Second cue\n{3750}{3825}Late cue\n"); }, {std::begin(three), std::end(three)}},
        {"SubViewer 2 with its information", "clip.sub", [&] { return viewer2(information); }, {std::begin(three), std::end(three)}},
        {"SubViewer 2, a byte order mark and CRLF", "clip.sub", [&] { return "\xEF\xBB\xBF" + crlf(viewer2(information)); }, {std::begin(three), std::end(three)}},
        {"SubViewer 2 without its information", "clip.sub", [&] { return viewer2({}); }, {std::begin(three), std::end(three)}},
        {"SubViewer 2 named .txt", "clip.txt", [&] { return viewer2(information); }, {std::begin(three), std::end(three)}},
        {"SubViewer 2 in Latin-1", "clip.sub", [&] { return information + viewerTime(100) + ',' + viewerTime(400) + "\nCaf\xE9\n\n" + viewerTime(500) + ',' + viewerTime(700) + "\nCr\xE8me\n\n"; }, {{2.0, QStringLiteral("Caf\u00e9")}, {6.0, QStringLiteral("Cr\u00e8me")}}},
        {"SubViewer 1", "clip.sub", [] {
             return QByteArray("******** START SCRIPT ********\n[00:00:01]\nFirst cue\n[00:00:04]\n\n[00:00:05]\nSecond cue\n[00:00:07]\n\n"
                               "[00:02:30]\nLate cue\n[00:02:33]\n\n");
         },
         {{2.0, QStringLiteral("First cue")}, {6.0, QStringLiteral("Second cue")}, {151.0, QStringLiteral("Late cue")}}},
        {"SubViewer 2 of 82,700 cues, CRLF", "clip.sub", [&] {
             QByteArray text = information;
             for (int i = 0; i < 82700; ++i)
                 text += viewerTime(i * 100) + ',' + viewerTime(i * 100 + 90) + "\nCue number " + QByteArray::number(i) + "\n\n";
             return crlf(text);
         },
         {{2.5, QStringLiteral("Cue number 2")}, {150.5, QStringLiteral("Cue number 150")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir.filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes());
        f.close();
        auto item = itemFor(video);
        item->setSubtitlePath(f.fileName());
        ASSERT_TRUE(m_wnd->openMediaList({item}, 0));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing() && !m_view->isLoadingSubtitle(); }, 120000))
            << m_view->mtPlayStatus();
        EXPECT_EQ(m_view->playMessageText(), QString()) << "the check let it through";
        EXPECT_TRUE(m_view->subtitleButtonOn());
        pauseAndWait();
        for (const Probe &p : c.probes) {
            m_view->seek(p.seconds);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_view->player()->subtitleText() == p.text; }, 15000))
                << "at " << p.seconds << " s: \"" << qPrintable(m_view->player()->subtitleText()) << "\", not \""
                << qPrintable(p.text) << "\"";
        }
        m_wnd->close();
    }
}
