/*
 * Exercises QVUltraPlayer through a RecordingDelegate that notes each event the player reports, in
 * order. The suite makes one 3-second clip in a shared temporary folder. Most tests open it in a
 * shown window through openInWindow, then drive play, pause, seek, snapshot or subtitles. They
 * wait on the delegate's record or the player's own state with TestEnvironment::waitFor, never on
 * fixed sleeps. A failed open and the subtitle colour formatting are checked without a window.
 */
#include "tools/swiftcarry/MediaFixtures.h"
#include "media/QVUltraPlayer.h"
#include "media/QVUltraPlayerDelegate.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Discrete events go into calls as short names in arrival order; progress is kept only as a
// number, so it never crowds the list the tests compare.
struct RecordingDelegate : QVUltraPlayerDelegate
{
    QStringList calls;
    // Both stay -1 until the player first reports a progress or a finished seek, so a check like
    // lastProgress > 0.5 fails until then.
    double lastProgress = -1;
    double seekLanded = -1;
    // Called with each event told, after it is recorded: a test's next step.
    std::function<void(const QString &)> then;
    // The event is appended before then runs, so a follow-up step that reads calls already sees
    // the event that triggered it.
    void told(const QString &what)
    {
        calls << what;
        if (then)
            then(what);
    }
    void mediaPlayDidStarted() override { told("started"); }
    void mediaPlayDidPause() override { told("pause"); }
    void mediaPlayDidResume() override { told("resume"); }
    void mediaPlayDidProgress(double s) override { lastProgress = s; }
    void mediaPlayDidStoped() override { told("stopped"); }
    void mediaPlayDidEnd() override { told("end"); }
    void mediaPlayDidFinishSeek(double s) override
    {
        seekLanded = s;
        told("seek");
    }
    void mediaPlayDidLoadSubtitle() override { told("subtitle"); }
    void mediaPlayDidRefuseSubtitle(const QString &, const QString &) override { told("refused"); }
    void mediaInfoDidLoaded() override { told("info"); }
    void mediaPlayDidError(const QString &) override { told("error"); }
};

class PlayerTest : public ::testing::Test
{
protected:
    // The audio output is chosen before any player is built in the suite.
    static void SetUpTestSuite()
    {
        QVUltraPlayer::setAudioOutput(QStringLiteral("null"));
        s_dir = new QTemporaryDir;
        MediaFixtures::ClipSpec wanted;
        wanted.seconds = 3.0;
        // The folder lives for the whole suite and also receives later files (long.mp4, clip.srt,
        // shot.png, broken.mp4); tests that need the clip first assert its path is not empty.
        s_clip = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("clip.mp4"), wanted);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Opens the clip in a shown window and waits for the open handler.
    bool openInWindow(QVUltraPlayer &player, const QString &path)
    {
        // The delegate is set before open so the info event and any error from opening are
        // recorded.
        player.setDelegate(&delegate);
        bool opened = false;
        // The handler runs only on a successful open; it moves the player's view into the fixture
        // window at 320x240 so frames are drawn on screen.
        if (!player.open(path, -1, 1, 1, [&] {
                opened = true;
                player.playView()->setParent(&window);
                player.playView()->setGeometry(0, 0, 320, 240);
                player.playView()->show();
            }))
            return false;
        window.resize(320, 240);
        window.show();
        // An error ends the wait early, but the result is true only if the open handler actually
        // ran.
        return TestEnvironment::waitFor([&] { return opened || delegate.calls.contains("error"); }, 10000) && opened;
    }

    static QTemporaryDir *s_dir;
    static QString s_clip;
    // Fixture members are built before and destroyed after each test body, so they outlive the
    // player that is local to it.
    RecordingDelegate delegate;
    QWidget window;
};
QTemporaryDir *PlayerTest::s_dir = nullptr;
QString PlayerTest::s_clip;

} // namespace

TEST_F(PlayerTest, PlaysThroughWithPicturesAndReportsTheEnd)
{
    ASSERT_FALSE(s_clip.isEmpty());
    QVUltraPlayer player;
    ASSERT_TRUE(openInWindow(player, s_clip));
    // The open clip reports a duration within 0.2 s of the 3 s asked for, and its frame size as
    // 320x240.
    EXPECT_NEAR(player.duration(), 3.0, 0.2);
    EXPECT_EQ(player.resolution(), QSizeF(320, 240));
    // After open the player waits paused until play is called.
    EXPECT_TRUE(player.isPaused());

    // Play starts from the paused open; the test then waits for the end event for up to 20 s.
    player.play();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.calls.contains("end"); }, 20000));
    // info is the first event recorded, before started.
    EXPECT_EQ(delegate.calls.indexOf("info"), 0);
    EXPECT_LT(delegate.calls.indexOf("started"), delegate.calls.indexOf("end"));
    // The last progress must pass 2 s of the 3 s clip, so playback ran to near the end instead of
    // jumping straight to end.
    EXPECT_GT(delegate.lastProgress, 2.0);
    EXPECT_GT(player.framesDrawn(), 10);
    EXPECT_FALSE(delegate.calls.contains("error"));
}

TEST_F(PlayerTest, ForcedOpenGLStillPlaysThroughWhereItCannotDraw)
{
    // The OpenGL path asked for where it has no context (offscreen) or shows nothing (software
    // GL): the software path takes over in the same view's place.
    ASSERT_FALSE(s_clip.isEmpty());
    // Qt's offscreen platform cannot host an OpenGL widget at all; the X server run has one.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "no OpenGL widgets on the offscreen platform (run under Xvfb by vexlume_player_xvfb)";
    // The render choice is set only across construction and opening, and removed before the
    // assertion so a failed open does not leave it set for later tests.
    qputenv("FENNIX_PLAYER_RENDER", "gl");
    QVUltraPlayer player;
    QWidget *shown = nullptr;
    // Records the last view the player announces, so a switch to another view can be checked
    // against playView().
    QObject::connect(&player, &QVUltraPlayer::playViewChanged, [&](QWidget *v) { shown = v; });
    const bool opened = openInWindow(player, s_clip);
    qunsetenv("FENNIX_PLAYER_RENDER");
    ASSERT_TRUE(opened);
    player.play();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.calls.contains("end"); }, 30000))
        << "stuck on the " << player.currentRenderKind().toStdString() << " path: " << delegate.calls.join(QLatin1Char(' ')).toStdString() << " at " << player.currentTime() << " paused " << player.isPaused();
    EXPECT_FALSE(delegate.calls.contains("error"));
    EXPECT_GT(player.framesDrawn(), 10);
    // The view checks apply only when the software path took over; if OpenGL drew, no new view is
    // expected.
    if (player.currentRenderKind() == QLatin1String("sw")) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, player.playView());
        EXPECT_EQ(shown->parentWidget(), &window) << "the new view takes the old one's place";
        EXPECT_EQ(shown->geometry(), QRect(0, 0, 320, 240));
    }
}

TEST_F(PlayerTest, PauseResumeAndSeekLandNearTheTarget)
{
    // Each step is taken when the player tells the one before, never after a wait: on a busy
    // machine the events come late, and the long clip leaves no time for an end in between.
    MediaFixtures::ClipSpec wanted;
    wanted.seconds = 30.0;
    wanted.size = QStringLiteral("160x120");
    // A 30 s clip leaves room for the whole chain below before the clip could end by itself.
    const QString clip = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("long.mp4"), wanted);
    ASSERT_FALSE(clip.isEmpty());
    QVUltraPlayer player;
    ASSERT_TRUE(openInWindow(player, clip));
    double resumedAt = -1;
    // Each event triggers the next step: started→pause, pause→seek to 12.2, seek→resume,
    // resume→record the time and stop.
    delegate.then = [&](const QString &what) {
        if (what == QLatin1String("started")) {
            player.pause();
        } else if (what == QLatin1String("pause")) {
            player.seek(12.2);
        } else if (what == QLatin1String("seek")) {
            player.resume();
        } else if (what == QLatin1String("resume")) {
            resumedAt = player.currentTime();
            player.stop();
        }
    };
    player.play();
    // Any of these ends the wait, so an unexpected end or error fails quickly instead of timing
    // out.
    const auto over = [&] {
        for (const char *last : {"stopped", "end", "error"})
            if (delegate.calls.contains(QLatin1String(last)))
                return true;
        return false;
    };
    ASSERT_TRUE(TestEnvironment::waitFor(over, 30000)) << qPrintable(delegate.calls.join(QLatin1Char(' ')));
    // The callback captures the local player and resumedAt, and the delegate outlives both, so it
    // is cleared before the test ends.
    delegate.then = nullptr;
    EXPECT_EQ(delegate.calls, QStringList({"info", "started", "pause", "seek", "resume", "stopped"}));
    // The seek may land on a nearby frame; 1 s either side of 12.2 is accepted.
    EXPECT_NEAR(delegate.seekLanded, 12.2, 1.0);
    // 11.2 is the seek target 12.2 minus the same 1 s tolerance.
    EXPECT_GE(resumedAt, 11.2) << "play resumes from the seek's target";
}

TEST_F(PlayerTest, SnapshotIsAPictureOfTheFrame)
{
    QVUltraPlayer player;
    ASSERT_TRUE(openInWindow(player, s_clip));
    player.play();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.lastProgress > 0.5; }));
    player.pause();
    const QString png = s_dir->filePath(QStringLiteral("shot.png"));
    // The frame is paused first so the saved picture is of one settled frame.
    ASSERT_TRUE(player.captureImage2File(png));
    QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(320, 240));
    // The test pattern has many colours; a blank or black picture would not.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            colours.insert(shot.pixel(x, y) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 8);
    // Nowhere to write: an error, and no crash.
    EXPECT_FALSE(player.captureImage2File(s_dir->filePath(QStringLiteral("missing/folder/shot.png"))) &&
                 !QFile::exists(s_dir->filePath(QStringLiteral("missing/folder/shot.png"))));
}

TEST_F(PlayerTest, ExternalSubtitleIsShownAndSwitchedOff)
{
    const QString srt = s_dir->filePath(QStringLiteral("clip.srt"));
    QFile f(srt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One cue from 0 to 10 s, longer than the 3 s clip, so its text is showing whenever the clip
    // plays.
    f.write("1\n00:00:00,000 --> 00:00:10,000\nHello player\n\n");
    f.close();

    QVUltraPlayer player;
    ASSERT_TRUE(openInWindow(player, s_clip));
    QVSubtitleStyle style = player.getExternalSubtitleStyle();
    // The style is set before loading, and the last check confirms the font size survives the
    // load.
    style.setFontName(QStringLiteral("DejaVu Sans"));
    style.setFontSize(30);
    player.setExternalSubtltleStyle(style);
    // Index -1 with a path loads an external file; an empty path below switches the subtitle off.
    player.setSubtitleStream(-1, srt);
    // Loading is still true right after the call returns and false once the subtitle event
    // arrives.
    EXPECT_TRUE(player.isLoadingSubtitle()) << "read off this thread";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.calls.contains("subtitle"); }));
    EXPECT_FALSE(player.isLoadingSubtitle());
    player.play();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return player.subtitleText() == QLatin1String("Hello player"); }));
    EXPECT_TRUE(player.subtitleVisible());
    EXPECT_EQ(player.getExternalSubtitleStyle().fontSize(), 30);

    player.setSubtitleStream(-1, QString());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !player.subtitleVisible(); }));
    EXPECT_TRUE(player.subtitleText().isEmpty());
}

// Bytes handed over are what the player reads: no file of that name is opened, and a file
// beside it with other words changes nothing.
TEST_F(PlayerTest, SubtitleBytesAreReadFromMemory)
{
    // Same name as the one given with the bytes but different text, so showing this text would
    // mean the file was read instead of the bytes.
    QFile onDisk(s_dir->filePath(QStringLiteral("judged.srt")));
    ASSERT_TRUE(onDisk.open(QIODevice::WriteOnly));
    onDisk.write("1\n00:00:00,000 --> 00:00:10,000\nWritten later on disk\n\n");
    onDisk.close();

    QVUltraPlayer player;
    ASSERT_TRUE(openInWindow(player, s_clip));
    player.setSubtitleBytes("1\n00:00:00,000 --> 00:00:10,000\nThe bytes judged\n\n", QStringLiteral("judged.srt"));
    // Waits for either outcome so a refusal fails at once, printing the recorded calls.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.calls.contains("subtitle") || delegate.calls.contains("refused"); }));
    ASSERT_TRUE(delegate.calls.contains("subtitle")) << delegate.calls.join(QLatin1Char(' ')).toStdString();
    player.play();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return player.subtitleText() == QLatin1String("The bytes judged"); }))
        << player.subtitleText().toStdString();
}

TEST_F(PlayerTest, BrokenFileIsAnErrorNotAnEnd)
{
    const QString bad = MediaFixtures::makeCorrupt(s_dir->path(), QStringLiteral("broken.mp4"));
    QVUltraPlayer player;
    player.setDelegate(&delegate);
    bool opened = false;
    // open itself accepts the path; the failure is reported later through the delegate's error
    // event.
    ASSERT_TRUE(player.open(bad, -1, 1, 1, [&] { opened = true; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.calls.contains("error"); }, 10000));
    // The open handler never runs for a file that fails, and no end event is reported.
    EXPECT_FALSE(opened);
    EXPECT_FALSE(delegate.calls.contains("end"));
    // Calls on a failed player do nothing.
    player.play();
    player.seek(1);
    EXPECT_FALSE(player.captureImage2File(s_dir->filePath(QStringLiteral("none.png"))));
    // An empty path is refused by open directly.
    EXPECT_FALSE(player.open(QString(), -1, 1, 1, [] {}));
}

TEST(SubtitleStyle, ColoursBecomePlayerOptions)
{
    // Each case gives the colour, its alpha and the expected option text: alpha first, then the
    // colour, e.g. {0xFFFF00, 0xC0} gives "#C0FFFF00".
    struct Case { int rgb; int alpha; const char *expected; };
    const Case cases[] = {
        {0xFFFFFF, 255, "#FFFFFFFF"},
        {1, 255, "#FF000000"},       // black is stored as 1
        {0xFFFF00, 0xC0, "#C0FFFF00"},
        {255, 255, "#FF0000FF"},
        {0x7FFFFFFF, 255, "#FFFFFFFF"},  // bits above the colour are dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(QVSubtitleStyle::colorOption(c.rgb, c.alpha), QLatin1String(c.expected)) << c.rgb;
}
