#include "recording/CaptureServers.h"
#include "recording/CropGeometry.h"
#include "recording/EndChildProcess.h"
#include "recording/MediaProbe.h"
#include "recording/RecordingFiles.h"
#include "media/IM_EncodeParamEx.h"
#include "platform/KeyedArchiver.h"
#include "platform/NamedConnection.h"
#include "tools/capvane/GlintcapProtocol.h"
#include "tools/capvane/GlintcapRecorder.h"
#include "tools/capvane/ScreenCapture.h"

#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>
#include <string>

using namespace GlintcapProtocol;

namespace {

TEST(GlintcapRules, GrabAreaIsScaledKeptOnTheScreenAndEven)
{
    const QRect screen(0, 0, 640, 480);
    const struct
    {
        QRectF points;
        qreal scale;
        QRect area;
    } cases[] = {
        {{50, 40, 321, 241}, 1, {50, 40, 320, 240}},
        {{10, 20, 100, 50}, 2, {20, 40, 200, 100}},
        {{600, 400, 100, 100}, 1, {600, 400, 40, 80}},   // cut at the right and bottom edges
        {{-30, -20, 101, 101}, 1, {0, 0, 70, 80}},       // and at the left and top
        {{700, 10, 50, 50}, 1, {}},                      // wholly off the screen
        {{10, 10, 0, 50}, 1, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GlintcapRecorder::grabArea(c.points, c.scale, screen), c.area) << c.points.x() << "," << c.points.y();
}

TEST(GlintcapRules, WritesOnlyANewFileOrTheEmptyOneReservedForIt)
{
    QTemporaryDir dir;
    const QString reserved = dir.filePath(QStringLiteral("reserved.mp4"));
    const QString full = dir.filePath(QStringLiteral("full.mp4"));
    const QString link = dir.filePath(QStringLiteral("link.mp4"));
    QFile(reserved).open(QIODevice::WriteOnly);
    {
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("somebody's video");
    }
    ASSERT_TRUE(QFile::link(reserved, link));
    const struct
    {
        QString path;
        bool ok;
    } cases[] = {
        {dir.filePath(QStringLiteral("new.mp4")), true},
        {reserved, true},
        {full, false},
        {link, false},
        {dir.path(), false},
        {QStringLiteral("relative.mp4"), false},
        {dir.filePath(QStringLiteral("missing/new.mp4")), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(GlintcapRecorder::isWritableOutput(c.path, &why), c.ok) << c.path.toStdString();
        EXPECT_EQ(why.isEmpty(), c.ok) << c.path.toStdString();
    }
}

TEST(GlintcapRules, ARectangleIsFourFiniteNumbersWithASize)
{
    EXPECT_EQ(unarchiveRect(archiveRect(QRectF(1.5, 2, 640, 360))), QRectF(1.5, 2, 640, 360));
    auto archived = [](double x, double w) {
        KeyedArchiver a;
        a.encodeDouble(QStringLiteral("x"), x);
        a.encodeDouble(QStringLiteral("y"), 0);
        a.encodeDouble(QStringLiteral("width"), w);
        a.encodeDouble(QStringLiteral("height"), 10);
        return a.archivedData();
    };
    KeyedArchiver noHeight;
    noHeight.encodeDouble(QStringLiteral("x"), 0);
    for (const QByteArray &bad : {QByteArray("\xff\x00garbage", 9), QByteArray(), archived(0, -5), archived(0, 0),
                                  archived(std::numeric_limits<double>::quiet_NaN(), 10), archived(1e300, 10), noHeight.archivedData()})
        EXPECT_TRUE(unarchiveRect(bad).isNull());
}

TEST(GlintcapRules, RegionArgumentsGrabFromTheOriginAndScaleToTheBlockSize)
{
    ScreenCapture::Options o;
    o.display = QStringLiteral(":3");
    o.origin = QPoint(50, 40);
    o.screenSize = QSize(640, 360);
    o.outputSize = QSize(321, 181);
    o.videoKbps = 1500;
    o.audioBitRate = 128000;
    o.audioSource = QStringLiteral("speakers.monitor");
    o.outputPath = QStringLiteral("/r/a.mp4");
    const QString a = ScreenCapture::arguments(o, QStringLiteral("libx264")).join(' ');
    EXPECT_TRUE(a.contains(QLatin1String("-video_size 640x360 -i :3+50,40"))) << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("-vf showinfo=checksum=0,scale=320:180 "))) << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("-b:v 1500k")));
    EXPECT_FALSE(a.contains(QLatin1String("-crf")));
    EXPECT_TRUE(a.contains(QLatin1String("-b:a 128000")));
    o.outputSize = QSize(640, 360);
    const QStringList same = ScreenCapture::arguments(o, QStringLiteral("libx264"));
    EXPECT_EQ(same.at(same.indexOf(QStringLiteral("-vf")) + 1), QStringLiteral("showinfo=checksum=0")) << "no scaling";
}

// Where a take captured ahead starts in its unfinished file: at the first key frame from the
// start's moment on (a frame kept to whole milliseconds reads a little early), never at an
// earlier picture, and nowhere when none comes before the take's end.
TEST(GlintcapRules, ATakeCapturedAheadStartsAtItsFirstKeyFrameFromItsMoment)
{
    const QByteArray packets = "0.000000,K_\n0.042000,__\n0.083000,__\n0.125000,K_\n0.167000,__\n0.208000,__\n0.250000,K_\n0.292000,__\n";
    const struct
    {
        double from, end, start;
    } cases[] = {
        {0.0, 10, 0.0},      // from the first frame
        {0.01, 10, 0.125},   // between key frames: the next one
        {0.1255, 10, 0.125}, // the key frame taken at that moment, kept to the millisecond
        {0.127, 10, 0.25},
        {0.127, 0.2, -1}, // the take ended before its first key frame
        {0.26, 10, -1},   // ffprobe's lines end first
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ScreenCapture::takeStartIn(packets, c.from, c.end), c.start) << c.from << " " << c.end;
    EXPECT_EQ(ScreenCapture::takeStartIn("", 0, 10), -1);
    EXPECT_EQ(ScreenCapture::takeStartIn("garbage\n,\nK_,0.5\n", 0, 10), -1);
    // A capture asked ahead has its encoder start pictures afresh while the take may begin.
    ScreenCapture::Options o;
    o.display = QStringLiteral(":3");
    o.screenSize = QSize(640, 360);
    o.outputPath = QStringLiteral("/r/a.mp4");
    EXPECT_FALSE(ScreenCapture::arguments(o, QStringLiteral("libx264")).contains(QStringLiteral("-force_key_frames")));
    o.takeStartsLater = true;
    o.takeStartsInS = 4.25;
    const QStringList ahead = ScreenCapture::arguments(o, QStringLiteral("libx264"));
    ASSERT_TRUE(ahead.contains(QStringLiteral("-force_key_frames")));
    EXPECT_EQ(ahead.at(ahead.indexOf(QStringLiteral("-force_key_frames")) + 1),
              QStringLiteral("expr:lt(t,6.250)+lt(t,12)*if(isnan(prev_forced_t),1,gte(t-prev_forced_t,0.16))"));
}

// Frames taken late together (a busy machine) can fall in one frame time: the file keeps one of
// them, so it plays through without two pictures at one moment, and the rest are all there.
TEST(GlintcapRules, FramesTakenLateTogetherLeaveATakeThatPlaysThrough)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    QTemporaryDir dir;
    ScreenCapture::Options o;
    o.display = QStringLiteral(":3");
    o.screenSize = QSize(320, 240);
    o.frameRate = 24;
    o.outputPath = dir.filePath(QStringLiteral("late.mp4"));
    QStringList a = ScreenCapture::arguments(o, ScreenCapture::videoEncoder());
    // The screen's grab stood in for by 48 pictures at 24 a second with the grab's microsecond
    // times, every fifth taken 30 ms late, next to the one after it.
    const qsizetype grab = a.indexOf(QStringLiteral("x11grab"));
    const qsizetype input = a.indexOf(QStringLiteral("-i"), grab);
    ASSERT_GT(grab, 0);
    ASSERT_GT(input, grab);
    a.remove(grab - 1, input - grab + 3);
    a.insert(grab - 1, QStringLiteral("-f"));
    a.insert(grab, QStringLiteral("lavfi"));
    a.insert(grab + 1, QStringLiteral("-i"));
    a.insert(grab + 2, QStringLiteral("testsrc=rate=24:size=320x240:duration=2,settb=1/1000000,"
                                      "setpts='(N/24+if(eq(mod(N\\,5)\\,0)\\,0.03\\,0))/TB'"));
    // The grab's frame rate, which the source's shifted times no longer say, gives the encoder
    // its frame time.
    a.insert(a.indexOf(QStringLiteral("-fps_mode")), QStringLiteral("-r"));
    a.insert(a.indexOf(QStringLiteral("-fps_mode")), QStringLiteral("24"));
    QProcess capture;
    capture.start(QStringLiteral("ffmpeg"), a);
    ASSERT_TRUE(capture.waitForFinished(60000));
    ASSERT_EQ(capture.exitCode(), 0) << capture.readAllStandardError().right(2000).toStdString();
    const QString take = RecordingFiles::unfinishedPath(o.outputPath);
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), take, QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(decode.waitForFinished(60000));
    EXPECT_EQ(decode.exitCode(), 0);
    EXPECT_EQ(decode.readAllStandardError().trimmed().toStdString(), std::string()) << "the take does not play through";
    QProcess frames;
    frames.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                             QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
                                             QStringLiteral("csv=p=0"), take});
    ASSERT_TRUE(frames.waitForFinished(60000));
    const QList<QByteArray> times = frames.readAllStandardOutput().trimmed().split('\n');
    // One of each pair that met is gone; the others stay, to the last.
    EXPECT_GE(times.size(), 36);
    EXPECT_NEAR(times.last().toDouble() - times.first().toDouble(), 47.0 / 24, 0.05);
}

// The recorder's side of the connection, as the test plays it.
struct RecorderSide
{
    QString name = QStringLiteral("glintcap-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QString toolRoot;
    std::unique_ptr<NamedConnection> root;
    std::unique_ptr<NamedConnection> tool;
    QProcess process;

    bool launch()
    {
        root = NamedConnection::publish(name, [this](const QString &m, const QByteArray &o) {
            if (m == QLatin1String(ScreenRecorderCtrDidStart))
                toolRoot = KeyedUnarchiver::rootString(o);
        });
        if (!root)
            return false;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(GLINTCAP_PROGRAM), {name});
        if (!TestEnvironment::waitFor([&] { return !toolRoot.isEmpty() || process.state() == QProcess::NotRunning; }, 20000))
            return false;
        if (toolRoot.isEmpty())
            return false;
        tool = NamedConnection::connectTo(toolRoot);
        return tool != nullptr;
    }
    void send(const char *message, const QByteArray &object = {}) { tool->sendMessage(QLatin1String(message), object); }
    void sendSettings(const QRectF &rect, const QSize &pixels, const QString &file)
    {
        send(SetCaptureRect, archiveRect(rect));
        const IM_EncodeParamEx block = CropGeometry::encodeBlock(pixels);
        send(SetEncodeParams, QByteArray(reinterpret_cast<const char *>(&block), sizeof block));
        send(SetOutputFile, KeyedArchiver::archivedRootString(file));
    }
    bool waitForExit(int ms = 30000)
    {
        return TestEnvironment::waitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    ~RecorderSide() { endChildProcess(process); }
};

// The tool under a private X server (and a private sound server where one starts).
class GlintcapEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!servers.hasDisplay())
            GTEST_SKIP() << "no private X server: " << qPrintable(servers.displayReason());
        servers.prepareRecorder(0, dir.filePath(QStringLiteral("no-sound-server")));
    }
    CaptureServers servers;
    QTemporaryDir dir;
};

// Under a private X server: a two-second take of a rectangle with odd sides arrives as a
// complete video of that rectangle's even size.
TEST_F(GlintcapEndToEnd, RecordsTheRectangleAtItsEvenSize)
{
    const QString file = dir.filePath(QStringLiteral("take.mp4"));
    QFile(RecordingFiles::unfinishedPath(file)).open(QIODevice::WriteOnly); // reserved hidden, as the recorder does

    RecorderSide side;
    ASSERT_TRUE(side.launch()) << side.process.readAllStandardError().toStdString();
    side.sendSettings(QRectF(50, 40, 321, 241), QSize(321, 241), file);
    side.send(StartCapture);
    QByteArray log;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        log += side.process.readAllStandardError();
        return log.contains("capturing") || side.process.state() == QProcess::NotRunning;
    }, 20000)) << log.toStdString();
    ASSERT_TRUE(log.contains("capturing")) << log.toStdString();
    QElapsedTimer take;
    take.start();
    TestEnvironment::waitFor([&] { return take.elapsed() >= 2000; }, 2500);
    side.send(StopCapture);
    ASSERT_TRUE(side.waitForExit());
    log += side.process.readAllStandardError();
    EXPECT_EQ(side.process.exitCode(), Recorded) << log.toStdString();
    EXPECT_TRUE(log.contains("recording 320x240 at 50,40")) << log.toStdString();

    const MediaProbe probe = MediaProbe::of(file);
    ASSERT_TRUE(probe.ok) << "ffprobe cannot read " << file.toStdString();
    EXPECT_TRUE(probe.hasVideo);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_GE(probe.videoSeconds, 1.4);
    EXPECT_LE(probe.videoSeconds, 4.0);
    EXPECT_EQ(probe.hasAudio, servers.hasSound());
}

// A file that holds something is never recorded over, and a stop before the start ends the
// tool without writing anything.
TEST_F(GlintcapEndToEnd, NeverWritesOverAFileAndAnEarlyStopRecordsNothing)
{
    const QString taken = dir.filePath(QStringLiteral("taken.mp4"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString fresh = dir.filePath(QStringLiteral("fresh.mp4"));
    const struct
    {
        QString file;
        const char *command;
        int exitCode;
        const char *says;
    } cases[] = {
        {taken, StartCapture, Failed, "already taken"},
        {fresh, StopCapture, NothingRecorded, "received stopCapture"},
    };
    for (const auto &c : cases) {
        RecorderSide side;
        ASSERT_TRUE(side.launch());
        side.sendSettings(QRectF(0, 0, 200, 200), QSize(200, 200), c.file);
        side.send(c.command);
        ASSERT_TRUE(side.waitForExit());
        EXPECT_EQ(side.process.exitCode(), c.exitCode) << c.command;
        EXPECT_TRUE(side.process.readAllStandardError().contains(c.says)) << c.command;
    }
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(fresh));
}

// A window of one colour on the private display, from the top-left corner: the server paints
// it itself, at once, whenever its colour is changed.
class PlainWindow
{
public:
    PlainWindow(const QString &display, const QSize &size, uint32_t colour) : m_c(xcb_connect(qPrintable(display), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {colour, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, uint16_t(size.width()), uint16_t(size.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_window);
        sync();
    }
    ~PlainWindow() { xcb_disconnect(m_c); }
    bool ok() const { return m_window != 0; }
    // Returns once the screen shows the new colour.
    void paint(uint32_t colour)
    {
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t *m_c;
    xcb_window_t m_window = 0;
};

// The colours of the centre of every frame of a take, as 0xRRGGBB.
QList<uint32_t> centreColours(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                                       QStringLiteral("crop=2:2"), QStringLiteral("-vsync"), QStringLiteral("passthrough"), QStringLiteral("-f"),
                                       QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("pipe:1")});
    p.waitForFinished(60000);
    const QByteArray all = p.readAllStandardOutput();
    QList<uint32_t> colours;
    for (qsizetype at = 0; at + 12 <= all.size(); at += 12)
        colours << (uint32_t(uchar(all[at])) << 16 | uint32_t(uchar(all[at + 1])) << 8 | uchar(all[at + 2]));
    return colours;
}

// Asked to prepare, the tool takes frames ahead of the take; the take starts at the start's
// moment, with what the screen showed from then on and nothing of what came before (there: the
// recorder's count-down), and a stop before the start keeps nothing.
TEST_F(GlintcapEndToEnd, FramesTakenAheadOfTheTakeAreNotKept)
{
    PlainWindow window(servers.display(), QSize(320, 240), 0x000000);
    ASSERT_TRUE(window.ok());
    const QString file = dir.filePath(QStringLiteral("ahead.mp4"));
    QFile(RecordingFiles::unfinishedPath(file)).open(QIODevice::WriteOnly);
    RecorderSide side;
    ASSERT_TRUE(side.launch()) << side.process.readAllStandardError().toStdString();
    side.sendSettings(QRectF(0, 0, 320, 240), QSize(320, 240), file);
    side.send(PrepareCapture);
    QByteArray log;
    const auto said = [&](const char *what) {
        return TestEnvironment::waitFor([&] {
                   log += side.process.readAllStandardError();
                   return log.contains(what) || side.process.state() == QProcess::NotRunning;
               },
                                        30000)
               && log.contains(what);
    };
    ASSERT_TRUE(said("capturing")) << log.toStdString();
    // The picture changes; the take begins once the screen shows it.
    window.paint(0x00c800);
    const qint64 begun = QDateTime::currentMSecsSinceEpoch();
    side.send(StartCapture, KeyedArchiver::archivedRootString(QString::number(begun)));
    QElapsedTimer take;
    take.start();
    TestEnvironment::waitFor([&] { return take.elapsed() >= 1500; }, 2000);
    const qint64 stopped = QDateTime::currentMSecsSinceEpoch();
    side.send(StopCapture, KeyedArchiver::archivedRootString(QString::number(stopped)));
    ASSERT_TRUE(side.waitForExit());
    log += side.process.readAllStandardError();
    ASSERT_EQ(side.process.exitCode(), Recorded) << log.toStdString();
    const MediaProbe probe = MediaProbe::of(file);
    ASSERT_TRUE(probe.ok) << file.toStdString();
    EXPECT_NEAR(probe.videoSeconds, (stopped - begun) / 1000.0, 0.25);
    const QList<uint32_t> colours = centreColours(file);
    ASSERT_GE(colours.size(), 10);
    for (qsizetype i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours.at(i);
        EXPECT_TRUE((c >> 16 & 0xff) < 40 && (c >> 8 & 0xff) > 160 && (c & 0xff) < 40) << "frame " << i << ": " << std::hex << c;
    }

    // Stopped while taking frames ahead: nothing was recorded and nothing is left.
    const QString early = dir.filePath(QStringLiteral("early.mp4"));
    QFile(RecordingFiles::unfinishedPath(early)).open(QIODevice::WriteOnly);
    RecorderSide again;
    ASSERT_TRUE(again.launch());
    again.sendSettings(QRectF(0, 0, 320, 240), QSize(320, 240), early);
    again.send(PrepareCapture);
    QByteArray earlyLog;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        earlyLog += again.process.readAllStandardError();
        return earlyLog.contains("capturing") || again.process.state() == QProcess::NotRunning;
    },
                                         30000))
        << earlyLog.toStdString();
    again.send(StopCapture);
    ASSERT_TRUE(again.waitForExit());
    earlyLog += again.process.readAllStandardError();
    EXPECT_EQ(again.process.exitCode(), NothingRecorded) << earlyLog.toStdString();
    EXPECT_FALSE(QFile::exists(early));
    EXPECT_FALSE(QFile::exists(RecordingFiles::unfinishedPath(early)));
}

TEST(GlintcapUsage, TakesExactlyOneArgument)
{
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("a"), QStringLiteral("b")}, QStringList{QStringLiteral("--help")}}) {
        QProcess p;
        p.start(QStringLiteral(GLINTCAP_PROGRAM), args);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), Usage) << args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("exactly one argument"));
    }
}

} // namespace
