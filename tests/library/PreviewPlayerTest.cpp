/*
 * Exercises the preview player and its parts through the test macros of GoogleTest under a Qt
 * application. The pure rules come first: window sizing, moving through the list, volume, snapshot
 * names, time text and subtitle schemes. Widget tests follow, driven by synthetic mouse and key
 * events and by delegate spies that record what they hear. The PlayerWindowTest fixture builds
 * short clips once per suite and opens them in real player windows, waiting on play status. In
 * those tests status 0 is playing, 1 is paused and 2 is stopped.
 */
#include "downloads/DownloadedItem.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "controls/ManualControlTimers.h"
#include "library/ImageView.h"
#include "library/MTIntelligentScreenshot.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "library/PlaySliderBar.h"
#include "library/PlayTipWindowCtrl.h"
#include "library/PlayTipWindowCtrlDelegate.h"
#include "library/PlayerImages.h"
#include "library/SoundSlider.h"
#include "library/SubtitleWndCtr.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "media/QVUltraPlayer.h"
#include "platform/UserDefaults.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QLabel>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Only the file path is set, so every item built here carries no subtitle path unless a test adds
// one.
std::shared_ptr<DownloadedItem> itemFor(const QString &path)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(path);
    return item;
}

// Keeps the order of paths, so list indexes in the tests match positions in the given QStringList.
MTPreviewPlayerViewCtl::ItemList itemsFor(const QStringList &paths)
{
    MTPreviewPlayerViewCtl::ItemList list;
    for (const QString &p : paths)
        list << itemFor(p);
    return list;
}

// Opening for writing creates an empty file, or truncates an existing one, and the QFile closes on
// return. This makes a path count as present for the player, or take up a snapshot name.
QString touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

// Records every value the slider reports, plus counts of drag starts and stops. This lets a test
// check that an end value is reported once and that one press and release gives exactly one start
// and one stop.
struct SliderSpy : PlaySliderBarDelegate
{
    QList<float> values;
    int starts = 0, stops = 0;
    void playSliderBarDidStartDragging(PlaySliderBar *) override { ++starts; }
    void playSliderBarDidChangeValue(PlaySliderBar *, float v) override { values << v; }
    void playSliderBarDidStopDragging(PlaySliderBar *) override { ++stops; }
};

// Records the order of long-press callbacks, so a short press can be told apart from a full hold.
struct ButtonSpy : MTPlayerButtonDelegate
{
    QStringList calls;
    void mtPlayerBtnStartLongPress(MTPlayerButton *) override { calls << "start"; }
    void mtPlayerBtnStopLongPress(MTPlayerButton *) override { calls << "stop"; }
};

} // namespace

// Every expected frame is the fitted picture plus 94 points of height. For example, 320x240 is
// widened to the 580 minimum, giving 580x435 and a frame of 580x529. A 4000x3000 video is capped
// by the 1050-high screen, leaving a 956-high picture that is 1275 wide at 4:3.
TEST(PlayerWindowSizing, VideoSizeGivesTheWindowFrame)
{
    struct Case
    {
        QSizeF video;
        QRect current;
        QSize frameSize;
        QRect visible = QRect(0, 0, 1920, 1050);
    };
    // In the portrait case a 477-high picture is only 268 wide, so the 580 minimum width wins and
    // the frame is 580x571.
    const Case cases[] = {
        {{320, 240}, {100, 100, 580, 420}, {580, 435 + 94}},   // narrow: scaled up to 580
        {{1280, 720}, {100, 100, 580, 420}, {1280, 720 + 94}}, // fits as it is
        {{4000, 3000}, {100, 100, 580, 420}, {1275, 1050}},    // scaled down, keeping its shape
        // A 720p video on a 1280x720 screen, less a frame of a 27-point title bar and 1-point
        // edges: the picture shrinks to 1061x597 and the window's frame fits the screen.
        {{1280, 720}, {0, 0, 580, 420}, {1061, 691}, {1, 28, 1278, 691}},
        {{720, 1280}, {300, 200, 580, 420}, {580, 571}, {1, 28, 798, 571}}, // portrait on 800x600
    };
    for (const Case &c : cases) {
        QSize minimum;
        const QRect f = MTPreviewPlayerWndCtl::frameForVideoSize(c.video, c.current, c.visible, &minimum);
        EXPECT_EQ(f.size(), c.frameSize) << c.video.width();
        EXPECT_TRUE(c.visible.contains(f)) << c.video.width();
        // The minimum width is 580 in every case, while the minimum height may never exceed the
        // visible height.
        EXPECT_EQ(minimum.width(), 580);
        EXPECT_LE(minimum.height(), c.visible.height());
    }
}

// Missing files are made by building paths in the temporary folder that are never touched.
TEST(PlayerIndex, NextAndPreviousWrapAndGiveUpAfterThreeMissingFiles)
{
    QTemporaryDir dir;
    const QString a = touch(dir.filePath("a.mp4")), b = touch(dir.filePath("b.mp4"));
    const QString gone1 = dir.filePath("x1.mp4"), gone2 = dir.filePath("x2.mp4"), gone3 = dir.filePath("x3.mp4");
    MTPreviewPlayerViewCtl view;
    // Starting at index 2, next wraps to a and then skips the missing middle entry to reach b.
    // Previous from b skips it back to a, and previous from a wraps to b.
    view.setMediaListWithDownloadedItems(itemsFor({a, gone1, b}), 2);
    EXPECT_EQ(view.getNextPlayPath(), a);       // last -> first
    EXPECT_EQ(view.getNextPlayPath(), b);       // skips the missing one
    EXPECT_EQ(view.getPreviewPlayPath(), a);
    EXPECT_EQ(view.getPreviewPlayPath(), b);    // first -> last

    // From index 0 the next three entries are all missing, so the search returns empty instead of
    // looping. The following call starts counting again and wraps to a.
    view.setMediaListWithDownloadedItems(itemsFor({a, gone1, gone2, gone3}), 0);
    EXPECT_TRUE(view.getNextPlayPath().isEmpty());  // three misses in a row
    EXPECT_EQ(view.getNextPlayPath(), a);            // the counter starts again

    // Index 0 points at a missing file, so the current path is empty even though later files
    // exist.
    view.setMediaListWithDownloadedItems(itemsFor({gone1, a, gone2, b}), 0);
    EXPECT_EQ(view.getPlayPathForCurrentIndex(), QString());
    // Order mode does not wrap. After b it returns empty and sets the index to -1, and the current
    // path then resolves to a.
    view.setMediaListWithDownloadedItems(itemsFor({a, gone1, b}), 0);
    EXPECT_EQ(view.getNextForOrderMode(), b);
    EXPECT_TRUE(view.getNextForOrderMode().isEmpty());
    EXPECT_EQ(view.mediaIndex(), -1);
    EXPECT_EQ(view.getPlayPathForCurrentIndex(), a);
}

TEST(PlayerRules, VolumeSnapshotNamesAndTimes)
{
    struct V { QVariant stored; float expected; };
    // Only stored numbers from 1 to 100 are kept. Zero, out-of-range values, text and an empty
    // variant all fall back to 50.
    for (const V &v : {V{0.7, 50}, V{0, 50}, V{150, 50}, V{-3, 50}, V{"loud", 50}, V{QVariant(), 50}, V{1, 1},
                       V{100, 100}, V{42.5, 42.5f}})
        EXPECT_FLOAT_EQ(MTPreviewPlayerViewCtl::initialVolume(v.stored), v.expected) << v.stored.toString().toStdString();

    // Each name is touched after it is returned, so the next call must add the next free (n)
    // suffix.
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString p = MTPreviewPlayerViewCtl::snapshotPath(dir.path(), "x");
        names << QFileInfo(p).fileName();
        touch(p);
    }
    EXPECT_EQ(names, QStringList({"x.png", "x(1).png", "x(2).png"}));

    // 0.3 s already shows as one second and 3661.6 s shows as 01:01:02.
    EXPECT_EQ(MTPreviewPlayerViewCtl::timeText(0), "00:00:00");
    EXPECT_EQ(MTPreviewPlayerViewCtl::timeText(0.3), "00:00:01");
    EXPECT_EQ(MTPreviewPlayerViewCtl::timeText(3661.6), "01:01:02");
    EXPECT_EQ(MTPreviewPlayerViewCtl::remainedText(10, 10), "00:00:00");
    // 75.9 minus 10.8 leaves 65.1 s, which the test expects as -00:01:05 with a leading minus.
    EXPECT_EQ(MTPreviewPlayerViewCtl::remainedText(75.9, 10.8), "-00:01:05");
}

// The track spans from 75 to 325 on the 400-wide slider, so 250 pixels cover the 0 to 100 range.
TEST(PlaySliderBar, ClampsIgnoresZeroMaximumAndReportsEndsOnce)
{
    PlaySliderBar slider;
    slider.resize(400, 30);
    slider.setSliderLeftDistance(75);
    slider.setSliderRightDistance(75);
    slider.setKnobSize(QSizeF(24, 24));
    // A maximum of 0 is rejected and the default of 100 stays.
    slider.setMaxValue(0);
    EXPECT_EQ(slider.maxValue(), 100);
    slider.setValue(-5);
    EXPECT_EQ(slider.value(), 0);
    // The knob's centre sits at the track's ends, 75 and 325, for the clamped values 0 and 100.
    EXPECT_NEAR(slider.knobFrame().center().x(), 75, 1);
    slider.setValue(500);
    EXPECT_EQ(slider.value(), 100);
    EXPECT_NEAR(slider.knobFrame().center().x(), 325, 1);

    SliderSpy spy;
    slider.setDelegate(&spy);
    slider.show();
    const int y = int(slider.knobFrame().center().y());
    // x = 200 is (200 - 75) / 250 = 0.5 along the track, so the press reports 50.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(200, y));  // on the track: jumps there
    ASSERT_EQ(spy.values.size(), 1);
    EXPECT_NEAR(spy.values.last(), 50, 1);
    // Three moves past the right end must report 100 only once between them.
    for (int x : {390, 395, 399})  // past the right end: the maximum once
        QTest::mouseMove(&slider, QPoint(x, y));
    QTest::mouseMove(&slider, QPoint(300, y));  // back over the track
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(300, y));
    // The release at x = 300 gives (300 - 75) / 250 = 0.9, that is 90.
    EXPECT_EQ(spy.values.count(100.0f), 1);
    EXPECT_NEAR(spy.values.last(), 90, 1);
    EXPECT_EQ(spy.starts, 1);
    EXPECT_EQ(spy.stops, 1);
    // y = 1 is off the knob's band, so the press must not start a drag.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(200, 1));  // beside the track: nothing
    EXPECT_EQ(spy.starts, 1);
}

TEST(PlayerButton, ShortPressIsOnlyStopLongPressStartsFirst)
{
    MTPlayerButton button;
    ButtonSpy spy;
    button.setDelegate(&spy);
    button.resize(32, 32);
    button.show();
    // The release comes 50 ms after the press, which is taken as shorter than the long-press wait.
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(), 50);
    // The long-press wait is either stopped by the release or must run out with no effect.
    auto *longPress = button.findChild<QTimer *>();
    // The button owns a QTimer child for the long-press wait. If it is still running, the test
    // lets it time out to prove that nothing more is reported.
    ASSERT_NE(longPress, nullptr);
    if (longPress->isActive()) {
        QSignalSpy ranOut(longPress, &QTimer::timeout);
        ASSERT_TRUE(ranOut.wait(5000));
    }
    EXPECT_EQ(spy.calls, QStringList({"stop"}));
    spy.calls.clear();
    // Holding without a release must report start on its own, and the later release adds stop.
    QTest::mousePress(&button, Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !spy.calls.isEmpty(); }, 5000));
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(spy.calls, QStringList({"start", "stop"}));
}

TEST(SubtitleWindow, SchemesAndOKWithoutChange)
{
    struct C { int text, back, index; };
    // Each text and background pair maps to a scheme index. With the same text colour, both 255
    // and 0x123456 as background give scheme 4.
    for (const C &c : {C{1, 0xFFFFFF, 2}, C{0xFFFFFF, 1, 1}, C{0xFFFFFF, 255, 4}, C{0xFFFFFF, 0x123456, 4},
                       C{0xFFFF00, 1, 3}, C{0x00FF00, 1, 1}})
        EXPECT_EQ(SubtitleWndCtr::indexForColor(c.text, c.back), c.index) << c.text << " " << c.back;

    // Registered defaults are not user values, so hasUserValue tells whether OK wrote anything.
    UserDefaults &d = UserDefaults::standard();
    d.registerDefaults({{"PlayerSubtitleFont", "Arial Unicode MS"}, {"PlayerSubtitleSize", 28},
                        {"PlayerSubtitleColor", 0xFFFFFF}, {"PlayerSubtitleBgColor", 1}});
    SubtitleWndCtr wnd;
    // OK with no change must leave all four keys unwritten.
    wnd.closeWindow(SubtitleWndCtr::TagOK);
    for (const char *key : {"PlayerSubtitleFont", "PlayerSubtitleSize", "PlayerSubtitleColor", "PlayerSubtitleBgColor"})
        EXPECT_FALSE(d.hasUserValue(key)) << key;

    // Default puts the window back on scheme 1 without saving. The later OK on scheme 4 writes a
    // background of 255, which a new window then reads.
    wnd.colorControl(4);
    wnd.closeWindow(SubtitleWndCtr::TagDefault);  // resets the window only
    EXPECT_EQ(wnd.selectedScheme(), 1);
    wnd.colorControl(4);
    wnd.closeWindow(SubtitleWndCtr::TagOK);
    EXPECT_EQ(d.integerForKey("PlayerSubtitleBgColor"), 255);
    SubtitleWndCtr again;
    EXPECT_EQ(again.selectedScheme(), 4);
}

// Pictures are saved as PNG files in the temporary folder, because the scoring API takes a path.
TEST(ScreenshotQuality, ScoresOfGeneratedPictures)
{
    QTemporaryDir dir;
    auto save = [&](const QString &name, const QImage &img) {
        const QString p = dir.filePath(name);
        img.save(p);
        return p;
    };
    // Black, white and grey copy black's size and format before any fill, so all four images are
    // 320x240 RGB32.
    QImage black(320, 240, QImage::Format_RGB32), white = black, grey = black, noise = black;
    black.fill(Qt::black);
    white.fill(Qt::white);
    grey.fill(QColor(128, 128, 128));
    auto *rng = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(rng->bounded(256), rng->bounded(256), rng->bounded(256)));
    struct C { QString path; int score; bool ok; };
    // The expected scores rise from flat black (0) through white (30) and grey (90) to random
    // noise (100). Only the noise passes the yes-or-no check, and a missing or empty file scores
    // 0.
    const C cases[] = {{save("black.png", black), 0, false}, {save("white.png", white), 30, false},
                       {save("grey.png", grey), 90, false},  {save("noise.png", noise), 100, true},
                       {dir.filePath("missing.png"), 0, false}, {touch(dir.filePath("empty.png")), 0, false}};
    for (const C &c : cases) {
        EXPECT_EQ(MTIntelligentScreenshot::ScoreScreenshotRecognitionWithImagePath(c.path), c.score) << c.path.toStdString();
        EXPECT_EQ(MTIntelligentScreenshot::ScreenshotRecognitionWithImagePath(c.path), c.ok) << c.path.toStdString();
    }
    // One colour per sampled cell, any two 21 apart in some channel: rich.
    QImage cells(320, 240, QImage::Format_RGB32);
    // 400 cells of 16x12 fill a 20 by 20 grid that covers the whole 320x240 image. For k below
    // 400, the channel steps (k % 12, (k / 12) % 12, k / 144) are unique, so no two cells share a
    // colour.
    for (int k = 0; k < 400; ++k) {
        const QColor c((k % 12) * 21, ((k / 12) % 12) * 21, (k / 144) * 21);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                cells.setPixel((k % 20) * 16 + x, (k / 20) * 12 + y, c.rgb());
    }
    // A picture that fails the richness test is logged as such; a rich one is not.
    const struct
    {
        const char *trigger;
        const QImage &picture;
        bool rich;
        QStringList lines;
    } richness[] = {
        {"a rich picture", cells, true, {}},
        {"a flat grey picture", grey, false, {QStringLiteral("色彩丰富度")}},
    };
    // The log's texts() are filtered for the marker string. A rich picture must log none of it,
    // while the grey one must log one line that is exactly the marker.
    for (const auto &c : richness) {
        const LogLines log;
        EXPECT_EQ(MTIntelligentScreenshot::FilterLowColorRichnessWithImageRep(c.picture), c.rich) << c.trigger;
        EXPECT_EQ(log.texts().filter(QStringLiteral("色彩丰富度")), c.lines) << c.trigger;
    }
}

// Clips are made once for the whole suite and shared by its tests. s_dir owns the folder they are
// written to and is freed in TearDownTestSuite.
class PlayerWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A null audio output lets clips play on machines with no sound device.
        QVUltraPlayer::setAudioOutput("null");
        s_dir = new QTemporaryDir;
        MediaFixtures::ClipSpec wanted;
        wanted.seconds = 1.5;
        s_a = MediaFixtures::makeClip(s_dir->path(), "first.mp4", wanted);
        // wanted is reused, so second.mp4 keeps the 1.5 s length and only its size changes to
        // 640x360.
        wanted.size = "640x360";
        s_b = MediaFixtures::makeClip(s_dir->path(), "second.mp4", wanted);
        s_bad = MediaFixtures::makeCorrupt(s_dir->path(), "broken.mp4");
    }
    static void TearDownTestSuite() { delete s_dir; }
    static QTemporaryDir *s_dir;
    static QString s_a, s_b, s_bad;
};
QTemporaryDir *PlayerWindowTest::s_dir = nullptr;
QString PlayerWindowTest::s_a, PlayerWindowTest::s_b, PlayerWindowTest::s_bad;

// Play mode 2 plays the list through to its end.
TEST_F(PlayerWindowTest, ListModeSkipsABrokenFilePlaysBothAndStops)
{
    MTPreviewPlayerWndCtl wnd;
    QStringList opened;
    QObject::connect(wnd.mtPreviewPlayerViewCtl(), &MTPreviewPlayerViewCtl::fileOpened,
                     [&](const QString &p) { opened << QFileInfo(p).fileName(); });
    wnd.mtPreviewPlayerViewCtl()->setPlayMode(2);
    // A list whose only file is missing fails to open and leaves the window hidden.
    EXPECT_FALSE(wnd.openMediaList(itemsFor({s_dir->filePath("none.mp4")}), 0));
    EXPECT_FALSE(wnd.isVisible());
    ASSERT_TRUE(wnd.openMediaList(itemsFor({s_a, s_bad, s_b}), 0));
    auto *view = wnd.mtPreviewPlayerViewCtl();
    // The wait ends only when all three files have been opened, including the broken one, the
    // player has been let go and the status is stopped.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return opened.size() == 3 && !view->player() && view->mtPlayStatus() == 2; },
                                         30000));
    EXPECT_EQ(opened, QStringList({"first.mp4", "broken.mp4", "second.mp4"}));
    EXPECT_EQ(view->mediaIndex(), -1);
    EXPECT_EQ(view->remainedTimeText(), "00:00:00");
    EXPECT_EQ(view->playMessageText(), QString()) << "a file that played clears the message";
}

// After one open of first.mp4, repeat mode must open it again.
TEST_F(PlayerWindowTest, RepeatModeReopensAndAnErrorStillMovesOn)
{
    MTPreviewPlayerWndCtl wnd;
    QStringList opened;
    QObject::connect(wnd.mtPreviewPlayerViewCtl(), &MTPreviewPlayerViewCtl::fileOpened,
                     [&](const QString &p) { opened << QFileInfo(p).fileName(); });
    // mtRepeatItem is set before openMediaList, so the first item already plays under repeat mode.
    wnd.mtRepeatItem();
    ASSERT_TRUE(wnd.openMediaList(itemsFor({s_a}), 0));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return opened.size() >= 2; }, 20000));
    EXPECT_EQ(opened.first(), "first.mp4");
    EXPECT_EQ(opened.at(1), "first.mp4");
    wnd.close();

    // A broken file in repeat mode is not reopened for ever: it is skipped and playback stops.
    MTPreviewPlayerWndCtl broken;
    opened.clear();
    QObject::connect(broken.mtPreviewPlayerViewCtl(), &MTPreviewPlayerViewCtl::fileOpened,
                     [&](const QString &p) { opened << QFileInfo(p).fileName(); });
    broken.mtRepeatItem();
    ASSERT_TRUE(broken.openMediaList(itemsFor({s_bad}), 0));
    // A reopening loop never settles on stopped.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return broken.mtPreviewPlayerViewCtl()->mtPlayStatus() == 2; }));
    // The broken file in repeat mode is opened only once and then stays stopped.
    EXPECT_EQ(opened, QStringList({"broken.mp4"}));
    EXPECT_EQ(broken.mtPreviewPlayerViewCtl()->mtPlayStatus(), 2);
    // Not a silent black picture: the window says why.
    TestEnvironment::waitFor([&] { return !broken.mtPreviewPlayerViewCtl()->playMessageText().isEmpty(); });
    EXPECT_TRUE(broken.mtPreviewPlayerViewCtl()->playMessageText().startsWith(QStringLiteral("\"broken.mp4\" cannot be played: ")))
        << broken.mtPreviewPlayerViewCtl()->playMessageText().toStdString();

    // Mode 0: playback stops at the end, the window stays.
    MTPreviewPlayerWndCtl once;
    // mtPlayItemOnce gives mode 0: after the item ends the player is released, but the index stays
    // 0 and the window stays shown.
    once.mtPlayItemOnce();
    ASSERT_TRUE(once.openMediaList(itemsFor({s_a, s_b}), 0));
    auto *v = once.mtPreviewPlayerViewCtl();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return v->mtPlayStatus() == 0; }, 10000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !v->player(); }, 20000));
    EXPECT_EQ(v->mediaIndex(), 0);
    EXPECT_TRUE(once.isVisible());
}

// One-second steps from the menu and from a held previous or next button, with the hold's
// timer fired by hand: each case starts from a paused player at a given place.
TEST_F(PlayerWindowTest, StepsOneSecondAndAHoldStepsUntilItsReleaseWhichKeepsTheItem)
{
    // ManualControlTimers fires timers only when elapse is called. This is why each hold below
    // advances exactly holdSteps ticks of PressStepMs.
    ManualControlTimers timers;
    MediaFixtures::ClipSpec wanted;
    wanted.seconds = 6;
    // The 6 s clip leaves room for one-second steps both ways away from the ends.
    const QString longer = MediaFixtures::makeClip(s_dir->path(), "longer.mp4", wanted);
    MTPreviewPlayerWndCtl wnd;
    wnd.mtPlayItemOnce();
    QStringList opened;
    QObject::connect(wnd.mtPreviewPlayerViewCtl(), &MTPreviewPlayerViewCtl::fileOpened,
                     [&](const QString &p) { opened << QFileInfo(p).fileName(); });
    ASSERT_TRUE(wnd.openMediaList(itemsFor({longer, s_a}), 0));
    auto *view = wnd.mtPreviewPlayerViewCtl();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->mtPlayStatus() == 0 && view->duration() > 5; }, 20000));
    view->pause();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->mtPlayStatus() == 1; }));
    // length is read once while paused, and every negative place in the cases is measured from it.
    const double length = view->duration();
    opened.clear();

    // Places below 0 count from the end. Nothing below runs the event loop, so no progress
    // report of the player moves the slider between a step and its check.
    enum Action { Back,
                  Forward,
                  HoldBack,
                  HoldForward };
    struct Case
    {
        const char *name;
        double from;
        Action action;
        int holdSteps;
        double expected;
    };
    // A forward step never goes past 0.4 s before the end. From 0.5 s before the end, or from the
    // end itself, it lands at length - 0.4. A back step stops at 0, and the hold back from 2.2 s
    // reaches 0 within its four ticks.
    const Case cases[] = {
        {"back at 0.3 s stops at 0", 0.3, Back, 0, 0.0},
        {"back from 2.5 s", 2.5, Back, 0, 1.5},
        {"forward from 1 s", 1.0, Forward, 0, 2.0},
        {"forward half a second before the end", -0.5, Forward, 0, -0.4},
        {"forward at the end", -0.01, Forward, 0, -0.4},
        {"a held next button steps once a tick", 0.5, HoldForward, 3, 3.5},
        {"a held previous button steps back to 0", 2.2, HoldBack, 4, 0.0},
    };
    // A negative place counts back from length. For example, -0.5 on a 6 s clip is 5.5.
    const auto at = [length](double place) { return place < 0 ? length + place : place; };
    for (const Case &c : cases) {
        view->sliderBar()->setValue(float(at(c.from)));
        switch (c.action) {
        case Back: view->playRewind(); break;
        case Forward: view->playForward(); break;
        case HoldBack:
        case HoldForward: {
            MTPlayerButton *button = c.action == HoldBack ? view->previousButton() : view->nextButton();
            view->mtPlayerBtnStartLongPress(button);
            // Each elapse must fire exactly one timer, and each firing moves the slider by one
            // second.
            for (int i = 0; i < c.holdSteps; ++i)
                ASSERT_EQ(timers.elapse(MTPreviewPlayerViewCtl::PressStepMs), 1) << c.name;
            view->mtPlayerBtnStopLongPress(button);
            // After the release no timer of the step interval is left running.
            EXPECT_EQ(timers.active(MTPreviewPlayerViewCtl::PressStepMs), 0) << c.name << ": the release ends the hold";
            break;
        }
        }
        EXPECT_NEAR(view->sliderBar()->value(), at(c.expected), 1e-3) << c.name;
        EXPECT_EQ(view->mediaIndex(), 0) << c.name;
    }
    EXPECT_TRUE(opened.isEmpty()) << "no hold's release opened another item";

    // A short click (a release without a hold) goes to the next item.
    view->mtPlayerBtnStopLongPress(view->nextButton());
    // A stop without a start is a short click, so the view moves to index 1 and opens first.mp4.
    EXPECT_EQ(view->mediaIndex(), 1);
    EXPECT_EQ(opened, QStringList{"first.mp4"});
}

// Matroska written to a pipe has no length in its header: the player learns it while playing,
// and the view takes it (seeks and the remaining time depend on it).
TEST_F(PlayerWindowTest, ALengthLearnedWhilePlayingIsTaken)
{
    // Without ffmpeg on the PATH the test is skipped instead of failing.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const QString clip = s_dir->filePath(QStringLiteral("streamed.mkv"));
    QProcess make;
    make.setStandardOutputFile(clip);
    // lavfi makes a 4 s test picture and tone. Matroska written to standard output goes into the
    // clip file through setStandardOutputFile.
    make.start(ffmpeg, {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4", "-f", "lavfi",
                        "-i", "sine=duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-f",
                        "matroska", "pipe:1"});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0);

    MTPreviewPlayerWndCtl wnd;
    wnd.mtPlayItemOnce();
    ASSERT_TRUE(wnd.openMediaList(itemsFor({clip}), 0));
    auto *view = wnd.mtPreviewPlayerViewCtl();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->mtPlayStatus() == 0; }, 10000));
    // The length must be learned during playback, and the slider maximum must follow it to between
    // 3 and 4.5 seconds.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->duration() > 3.0; }, 10000)) << view->duration();
    EXPECT_GT(view->sliderBar()->maxValue(), 3.0f);
    EXPECT_LT(view->sliderBar()->maxValue(), 4.5f);
}

TEST_F(PlayerWindowTest, SizesToVideoSeeksSnapshotsAndGrabs)
{
    // The snapshot folder is set before it is created with mkpath.
    MTPreviewPlayerViewCtl::setSnapshotFolder(s_dir->filePath("snaps"));
    QDir().mkpath(s_dir->filePath("snaps"));
    QFile srt(s_dir->filePath("second.srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,000 --> 00:00:09,000\nSubtitle line\n\n");
    srt.close();
    // SubtitleIsOnState set to true is expected to turn the subtitle button on when the item
    // opens.
    UserDefaults::standard().setBool("SubtitleIsOnState", true);

    MTPreviewPlayerWndCtl wnd;
    wnd.mtPlayItemOnce();
    auto item = itemFor(s_b);
    item->setSubtitlePath(srt.fileName());
    ASSERT_TRUE(wnd.openMediaList({item}, 0));
    auto *view = wnd.mtPreviewPlayerViewCtl();
    // The window takes the 640 width of the video, and the height is the 360 of the picture plus
    // 94.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->mtPlayStatus() == 0 && wnd.width() == 640; }, 10000));
    EXPECT_EQ(wnd.height(), 360 + 94);
    EXPECT_TRUE(view->subtitleButtonOn());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->player() && view->player()->subtitleText() == "Subtitle line"; }));
    // Setting the status to false hides the subtitle in the player and turns the button off.
    view->settingWndCtrDidChangeStatus(nullptr, false);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return view->player()->subtitleText().isEmpty(); }));
    EXPECT_FALSE(view->subtitleButtonOn());

    view->pause();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->mtPlayStatus() == 1; }));
    // The seek only needs to land within a second of 1.0, because a seek may settle on a nearby
    // frame.
    view->sliderBar()->performDragedToValue(1.0f);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(view->player()->currentTime() - 1.0) < 1.0; }));
    // The shot is named after the video in the snapshot folder, is full video size and scores 100.
    // A second shot takes the (1) suffix.
    const QString shot = view->screenShot();
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_EQ(QFileInfo(shot).fileName(), "second.png");
    EXPECT_EQ(QImage(shot).size(), QSize(640, 360));
    EXPECT_EQ(MTIntelligentScreenshot::ScoreScreenshotRecognitionWithImagePath(shot), 100);
    EXPECT_EQ(QFileInfo(view->screenShot()).fileName(), "second(1).png");

    // Full screen ignores size notices; leaving it restores the frame.
    const QRect before = wnd.geometry();
    // While in full screen, a 320x240 size notice must not resize the window, so leaving full
    // screen restores the old geometry.
    view->clickFullScreenBtn();
    wnd.videoRealSizeDidReturn(320, 240);
    view->clickFullScreenBtn();
    EXPECT_EQ(wnd.geometry(), before);

    // If FENNIX_PLAYER_GRAB names a file, a grab of the window is saved there once posted events
    // have been handled.
    const QString out = qEnvironmentVariable("FENNIX_PLAYER_GRAB");
    if (!out.isEmpty() && TestEnvironment::drainPostedEvents())
        wnd.grab().save(out);
    // Escape (its press and release here) outside full screen closes the window.
    QTest::keyClick(&wnd, Qt::Key_Escape);
    // Closing with Escape also releases the player.
    EXPECT_FALSE(wnd.isVisible());
    EXPECT_EQ(view->player(), nullptr);
}

// Subtitles past the bounds never reach the player: the file plays without them and the user
// reads which file and which bound; a sane file beside it still loads. Closing lets go of the
// player.
TEST_F(PlayerWindowTest, OversizedSubtitlesAreRefusedInWordsAndTheVideoStillPlays)
{
    // Subtitles are switched on, so any refusal is due to the bounds and not to the setting.
    UserDefaults::standard().setBool("SubtitleIsOnState", true);
    QTemporaryDir dir;
    const QString video = dir.filePath("movie.mp4");
    ASSERT_TRUE(QFile::copy(s_a, video));
    // Beside the video under its name: one cue of 50,000 lines of 1,000 characters.
    {
        // 50,000 lines of 1,001 bytes are about 50.05 million bytes, which is 47.7 MB in units of
        // 2^20 and above the 16 MB bound.
        QFile srt(dir.filePath("movie.srt"));
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:09,000\n");
        const QByteArray line = QByteArray(1000, 'x') + '\n';
        // The inner scope closes the QFile, flushing the large file before any window reads it.
        for (int i = 0; i < 50000; ++i)
            srt.write(line);
    }
    QFile vtt(dir.filePath("long.vtt"));
    ASSERT_TRUE(vtt.open(QIODevice::WriteOnly));
    // 1 << 20 is 1,048,576 characters of one cue, far over the 16 KB bound for a single subtitle.
    vtt.write("WEBVTT\n\n00:00:00.000 --> 00:00:09.000\n" + QByteArray(1 << 20, 'y') + "\n");
    vtt.close();
    QFile sane(dir.filePath("sane.srt"));
    ASSERT_TRUE(sane.open(QIODevice::WriteOnly));
    sane.write("1\n00:00:00,000 --> 00:00:09,000\nSubtitle line\n\n");
    sane.close();

    struct Case
    {
        QString subtitle; // set on the item; empty: the file beside the video
        QString message;  // part of what the user reads; empty: the subtitle shows
    };
    // An empty subtitle path makes the player find movie.srt beside the video by its name.
    const Case cases[] = {
        {{}, "The subtitles \"movie.srt\" are not shown: the file is 47.7 MB, more than the 16 MB"},
        {vtt.fileName(), "The subtitles \"long.vtt\" are not shown: the subtitle at 00:00:00 holds more than 16 KB of text"},
        {sane.fileName(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtitle.toStdString());
        MTPreviewPlayerWndCtl wnd;
        wnd.mtPlayItemOnce();
        auto item = itemFor(video);
        if (!c.subtitle.isEmpty())
            item->setSubtitlePath(c.subtitle);
        ASSERT_TRUE(wnd.openMediaList({item}, 0));
        auto *view = wnd.mtPreviewPlayerViewCtl();
        // Waiting until subtitle loading has finished ensures that the message or the subtitle
        // text is settled before it is checked.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->mtPlayStatus() == 0 && !view->isLoadingSubtitle(); }, 10000));
        if (c.message.isEmpty()) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->player() && view->player()->subtitleText() == "Subtitle line"; }));
            EXPECT_EQ(view->playMessageText(), QString());
        } else {
            EXPECT_TRUE(view->playMessageText().contains(c.message)) << view->playMessageText().toStdString();
            EXPECT_FALSE(view->player()->subtitleVisible());
        }
        // Each case closes its window and checks that the player has been let go before the next
        // window is built.
        wnd.close();
        EXPECT_EQ(view->player(), nullptr);
    }
}

namespace {
// Holds each volume the slider reports to its delegate, in order.
struct VolumeSpy : SoundSliderDelegate
{
    QList<float> values;
    void volumeDidChanged(float volume) override { values.append(volume); }
};
} // namespace

// The knob's left edge moves over 120 - kw points. For example, 50 gives 0.5 * (120 - kw),
// negative volumes stay at 0, and 150 is expected at 120 - kw / 2.
TEST(SoundSlider, KnobPlacesAndMouseRules)
{
    SoundSlider slider;
    slider.resize(120, 20);
    slider.setSoundSliderBtn(PlayerImages::named(QStringLiteral("soundBtn.png")));
    ASSERT_FALSE(slider.soundSliderBtn().isNull());
    // The knob width comes from the image set on the slider, so the image must load for kw to be
    // above 0.
    const qreal kw = slider.knobRect().width();
    ASSERT_GT(kw, 0);
    slider.setMaxVolume(100);
    VolumeSpy spy;
    slider.setDelegate(&spy);

    const struct
    {
        float volume;
        qreal knobX;
    } places[] = {
        {0, 0}, {-5, 0}, {50, 0.5 * (120 - kw)}, {100, 120 - kw}, {150, 120 - kw / 2},  // above the maximum: the right end
    };
    for (const auto &c : places) {
        slider.setVolume(c.volume);
        EXPECT_NEAR(slider.knobRect().x(), c.knobX, 1e-4) << c.volume;
    }

    // Disabled (as made): the mouse changes nothing, values set still show.
    slider.setVolume(50);
    // A newly made slider is disabled: a click does not report, while setVolume still moves the
    // knob to 0.5.
    const int y = slider.height() / 2;
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(int(kw / 2 + 10), y));
    EXPECT_TRUE(spy.values.isEmpty());
    EXPECT_FLOAT_EQ(slider.percent(), 0.5f);

    // Once enabled, a click on the knob does not move it, but a click beside it reports at once.
    slider.setIsEnable(true);
    // On the knob: no change. Beside it: the knob jumps there and reports at once.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, slider.knobRect().center().toPoint());
    EXPECT_TRUE(spy.values.isEmpty());
    const int x = int(kw / 2 + 12);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, y));
    ASSERT_EQ(spy.values.size(), 1);
    // x - kw / 2 is 12 points along the 120 - kw travel, scaled to the maximum of 100.
    EXPECT_NEAR(spy.values.last(), (x - kw / 2) / (120 - kw) * 100, 1e-3);
    EXPECT_FLOAT_EQ(slider.volume(), 50) << "the owner's value changes only through setVolume";

    // Dragging past either end stops at the ends.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(x, y));
    // The move events are built by hand with the left button held, at points outside the widget,
    // to show that dragging clamps to 100 and to 0.
    QMouseEvent right(QEvent::MouseMove, QPointF(400, y), slider.mapToGlobal(QPointF(400, y)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &right);
    EXPECT_FLOAT_EQ(spy.values.last(), 100);
    QMouseEvent left(QEvent::MouseMove, QPointF(-50, y), slider.mapToGlobal(QPointF(-50, y)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &left);
    EXPECT_FLOAT_EQ(spy.values.last(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, y));
    EXPECT_FALSE(slider.soundSliderBtn().isNull()) << "the knob is back after the release";
}

TEST(ImageView, PicturesFitWithoutGrowingUnlessScaled)
{
    // A picture is never grown unless scaling is on, and it is centred. For example, 400x100
    // halves to 200x50 at y = 25, and 100x400 quarters to 25x100 at x = 87.5.
    const QRectF bounds(0, 0, 200, 100);
    const struct
    {
        QSizeF picture;
        bool scale;
        QRectF expected;
    } cases[] = {
        {{50, 20}, false, {75, 40, 50, 20}},      // smaller: own size, centred
        {{400, 100}, false, {0, 25, 200, 50}},    // wide: fills the width
        {{100, 400}, false, {87.5, 0, 25, 100}},  // tall: fills the height
        {{50, 20}, true, bounds},                 // scaled: stretched over the view
        {{0, 0}, false, bounds},                  // no picture
    };
    // An empty picture size gives the full bounds.
    for (const auto &c : cases)
        EXPECT_EQ(ImageView::fittedRect(c.picture, bounds, c.scale), c.expected) << c.picture.width() << "x" << c.picture.height();

    ImageView view;
    view.resize(200, 100);
    QImage picture(50, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    view.setImage(picture);
    EXPECT_EQ(view.imageDrawRect(), QRectF(75, 40, 50, 20));
    view.setBgColor(QColor(Qt::black));
    QImage shot = view.viewImage();
    EXPECT_EQ(shot.pixel(100, 50), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(10, 10), qRgb(0, 0, 0));
    view.setScaleImage(true);
    EXPECT_EQ(view.imageDrawRect(), bounds);
    EXPECT_EQ(view.viewImage().pixel(10, 10), qRgb(0, 0, 255));
    view.setScaleImage(false);
    view.setBgColor(std::nullopt);
    EXPECT_EQ(qAlpha(view.viewImage().pixel(10, 10)), 0) << "no colour: nothing behind the picture";
    view.show();
    // After the resize to 100x10 the 50x20 picture halves to 25x10, centred at x = 37.5.
    view.resize(100, 10);  // a frame change fits again
    QCoreApplication::processEvents();
    EXPECT_EQ(view.imageDrawRect(), QRectF(37.5, 0, 25, 10));
}

namespace {
// Each answer is logged together with whether the tip widget was still visible when the delegate
// heard it.
struct TipAnswers : PlayTipWindowCtrlDelegate
{
    QStringList heard;
    void cancelWillEndPlay(QWidget *w) override { heard << (w->isVisible() ? "cancel, still shown" : "cancel"); }
    void resumeWillPlay(QWidget *w) override { heard << (w->isVisible() ? "play, still shown" : "play"); }
};
} // namespace

// The button titles are checked as well as the three answers that end the modal run.
TEST(PlayTipWindowCtrl, EachAnswerEndsTheModalRunFirstThenTellsTheDelegate)
{
    PlayTipWindowCtrl tip;
    TipAnswers answers;
    tip.setDelegate(&answers);
    EXPECT_FALSE(tip.lblTip()->text().isEmpty());
    EXPECT_EQ(tip.cancelBtn()->title(), QStringLiteral("Cancel"));
    EXPECT_EQ(tip.playBtn()->title(), QStringLiteral("Play"));
    const struct
    {
        const char *name;
        std::function<void()> answer;
        int result;
        const char *heard;
    } cases[] = {
        {"Play", [&] { QTest::mouseClick(tip.playBtn(), Qt::LeftButton); }, QDialog::Accepted, "play"},
        {"Cancel", [&] { QTest::mouseClick(tip.cancelBtn(), Qt::LeftButton); }, QDialog::Rejected, "cancel"},
        {"Escape", [&] { QTest::keyClick(&tip, Qt::Key_Escape); }, QDialog::Rejected, "cancel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answers.heard.clear();
        // A zero-delay single shot runs the answer only once exec has started its event loop.
        QTimer::singleShot(0, &tip, c.answer);
        // The delegate must hear plain play or cancel, which shows the dialog was already hidden
        // when it was told.
        EXPECT_EQ(tip.exec(), c.result);
        EXPECT_FALSE(tip.isVisible());
        EXPECT_EQ(answers.heard, QStringList{QString::fromLatin1(c.heard)});
    }
}

