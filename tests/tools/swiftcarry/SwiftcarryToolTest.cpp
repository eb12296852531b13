/*
 * Exercises the helper tool that runs ffmpeg for the app: its connection names and archived
 * messages, the ffmpeg arguments built from an encode-parameter block, filter and concat-list
 * escaping, progress parsing, and whole runs of the tool binary. A shared fixture makes one
 * 1-second 320x240 clip in a temporary folder once per suite, and every fixture test writes its
 * outputs beside it under distinct names. Tests that start the tool or ffmpeg as a child process
 * wait with time limits, so a hang fails instead of stalling. Several tests push names with
 * dashes, quotes or filter syntax through each path to check they stay single values.
 */
#include "MediaFixtures.h"
#include "tools/swiftcarry/FfmpegCommand.h"
#include "tools/swiftcarry/SwiftcarryMediaInfo.h"
#include "tools/swiftcarry/SwiftcarryPostProcess.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "tools/swiftcarry/SwiftcarryToolRun.h"
#include "media/QVMediaFileInfo.h"
#include "media/VexlumeCodecs.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace SwiftcarryProtocol;
using VexlumeCodecs::fourCC;

namespace {

// Builds an MP4 target of 160x120 at 300000 bit/s video and 22050 Hz mono audio at 15 frames per
// second; the conversion test expects exactly these numbers back in the ffmpeg arguments.
IM_EncodeParamEx mp4Block()
{
    IM_EncodeParamEx b = MediaFixtures::mp4Target(160, 120, 300000, 22050, 1, 64000);
    b.frameRate = 15;
    return b;
}

// Returns the argument right after the first occurrence of option, or an empty string when the
// option is absent or is the last item. For example {"-r","15"} with "-r" gives "15", while {"-r"}
// gives "". Only the first occurrence counts, so a repeated option is compared on its first value.
QString valueAfter(const QStringList &args, const QString &option)
{
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

class SwiftcarryTool : public ::testing::Test
{
protected:
    // Runs once for the suite, so the clip is shared by every fixture test; tests that write
    // outputs must pick names that do not clash in the same folder.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_clip = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("clip.mp4"), {1.0, QStringLiteral("320x240")});
    }
    // Deleting the QTemporaryDir removes its folder together with every output the tests left in
    // it.
    static void TearDownTestSuite() { delete s_dir; }
    static QTemporaryDir *s_dir;
    static QString s_clip;

    // Starts the tool binary with args, forwards its output to the test's own, and waits up to 60
    // seconds. Returns the exit code on a normal exit, -1 when the process crashed (for example on
    // a signal) and -100 on timeout, so callers comparing against 0 or 64 can tell these cases
    // apart.
    static int runTool(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(toolPath(), args);
        if (!p.waitForFinished(60000))
            return -100;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};
QTemporaryDir *SwiftcarryTool::s_dir = nullptr;
QString SwiftcarryTool::s_clip;

} // namespace

// Convert names carry the job number after a dot. Info and thumbnail names get a fresh suffix on
// each call, which the second uniqueConnectionName call checks by differing. useOfConnectionName
// must map each form back to its use, and an option-like string to Unknown.
TEST(SwiftcarryNames, ConnectionNamesAndTheirUse)
{
    EXPECT_EQ(convertConnectionName(7), bundleIdentifier() + QStringLiteral(":Swiftcarry-MediaConvert.7"));
    const QString info = uniqueConnectionName(MediaInfoService);
    EXPECT_TRUE(info.startsWith(bundleIdentifier() + QStringLiteral(":Swiftcarry-MediaInfo-")));
    EXPECT_NE(info, uniqueConnectionName(MediaInfoService));
    EXPECT_EQ(useOfConnectionName(convertConnectionName(100001)), Use::Convert);
    EXPECT_EQ(useOfConnectionName(info), Use::MediaInfo);
    EXPECT_EQ(useOfConnectionName(uniqueConnectionName(ThumbnailService)), Use::Thumbnail);
    EXPECT_EQ(useOfConnectionName(QStringLiteral("-inFile")), Use::Unknown);
}

// Garbage bytes and an empty array decode to an empty container instead of failing, while a real
// map round-trips through archiveDictionary with its integer value intact.
TEST(SwiftcarryArchive, MalformedObjectsReadAsEmpty)
{
    EXPECT_TRUE(unarchiveDictionary(QByteArray("\xff\xff\xff", 3)).isEmpty());
    EXPECT_TRUE(unarchiveStringList(QByteArray()).isEmpty());
    EXPECT_TRUE(unarchiveString(QByteArray("\x9f\x9f\x9f\x9f", 4)).isEmpty());
    QVariantMap m{{QStringLiteral("progress"), 42}, {QStringLiteral("dictionary-content"), QStringLiteral("x")}};
    EXPECT_EQ(unarchiveDictionary(archiveDictionary(m)).value(QStringLiteral("progress")).toInt(), 42);
}

// The arguments are checked option by option against the block: codecs, scale filter, frame rate,
// video bit rate, audio rate and channels, and the container format.
TEST_F(SwiftcarryTool, ConversionArgumentsFollowTheBlock)
{
    ASSERT_FALSE(s_clip.isEmpty());
    const QVMediaFileInfo source(s_clip);
    QString error;
    const QString out = s_dir->filePath(QStringLiteral("-out.mp4"));
    QStringList args = FfmpegCommand::conversionArguments(mp4Block(), source, s_clip, {}, out, false, &error);
    ASSERT_FALSE(args.isEmpty()) << error.toStdString();
    EXPECT_EQ(valueAfter(args, QStringLiteral("-c:v")), QStringLiteral("libx264"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-c:a")), QStringLiteral("aac"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-vf")), QStringLiteral("scale=160:120"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-r")), QStringLiteral("15"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-b:v")), QStringLiteral("300000"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-ar")), QStringLiteral("22050"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-ac")), QStringLiteral("1"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-f")), QStringLiteral("mp4"));
    // The source path reaches ffmpeg behind a file: prefix, so ffmpeg reads it as a path whatever
    // character it starts with.
    EXPECT_EQ(valueAfter(args, QStringLiteral("-i")), QStringLiteral("file:") + s_clip);
    // An output named like an option stays a file.
    EXPECT_EQ(args.last(), QStringLiteral("file:") + out);

    // Values under Smart Fit were fitted before the block got here: the fitted ones are written.
    IM_EncodeParamEx fit = mp4Block();
    // With Smart Fit flags set, the block's own numbers are written as they stand (1280x720 here,
    // larger than the 320x240 source) and are not recomputed from the source.
    fit.smartFitMask = IM_AutoResolution | IM_AutoFrameRate | IM_AutoSampleRate;
    fit.width = 1280;
    fit.height = 720;
    args = FfmpegCommand::conversionArguments(fit, source, s_clip, {}, out, false, &error);
    EXPECT_EQ(valueAfter(args, QStringLiteral("-vf")), QStringLiteral("scale=1280:720"));
    EXPECT_TRUE(args.contains(QStringLiteral("-r")));
    EXPECT_TRUE(args.contains(QStringLiteral("-ar")));

    // Lossless copies what the target can carry unchanged.
    args = FfmpegCommand::conversionArguments(mp4Block(), source, s_clip, {}, out, true, &error);
    // Passing true as the lossless flag turns both codec choices into copy for this source and MP4
    // target.
    EXPECT_EQ(valueAfter(args, QStringLiteral("-c:v")), QStringLiteral("copy"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-c:a")), QStringLiteral("copy"));

    // Audio container or video off: no picture.
    IM_EncodeParamEx mp3 = EncodeParamData::zeroed();
    mp3.containerFourCC = fourCC("mp3 ");
    mp3.videoFourCC = fourCC("avc1");
    mp3.audioFourCC = fourCC(".mp3");
    args = FfmpegCommand::conversionArguments(mp3, source, s_clip, {}, s_dir->filePath(QStringLiteral("a.mp3")), true, &error);
    EXPECT_TRUE(args.contains(QStringLiteral("-vn")));
    EXPECT_EQ(valueAfter(args, QStringLiteral("-c:a")), QStringLiteral("libmp3lame"));
}

// Every case must fail the same way, with an empty argument list and a non-empty error text, so a
// caller can test either one.
TEST_F(SwiftcarryTool, ConversionArgumentsRefuseWhatCannotBeDone)
{
    const QVMediaFileInfo source(s_clip);
    const QVMediaFileInfo missing(s_dir->filePath(QStringLiteral("missing.mp4")));
    IM_EncodeParamEx unknownCodec = mp4Block();
    unknownCodec.videoFourCC = fourCC("zzzz");
    IM_EncodeParamEx unknownContainer = mp4Block();
    unknownContainer.containerFourCC = fourCC("zzzz");
    IM_EncodeParamEx nothing = mp4Block();
    // Both streams turned off leaves nothing to write, and this is refused like an unknown code.
    nothing.videoDisabled = nothing.audioDisabled = 1;
    const struct
    {
        const char *name;
        const QVMediaFileInfo *source;
        IM_EncodeParamEx block;
    } cases[] = {{"unreadable source", &missing, mp4Block()},
                 {"unknown video code", &source, unknownCodec},
                 {"unknown container", &source, unknownContainer},
                 {"no stream wanted", &source, nothing}};
    for (const auto &c : cases) {
        QString error;
        EXPECT_TRUE(FfmpegCommand::conversionArguments(c.block, *c.source, s_clip, {}, s_dir->filePath(QStringLiteral("x.mp4")),
                                                       false, &error)
                        .isEmpty())
            << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// The expected values are C++ literals, so each pair of backslashes in them is one backslash in
// the value. A quote becomes three backslashes then the quote, a colon two backslashes then the
// colon, and each of , [ ] ; gets one backslash. A plain path passes through unchanged. The concat
// line closes the single-quoted string, writes an escaped quote and reopens it.
TEST(FfmpegFilterEscaping, HostileSubtitleNamesStayOneValue)
{
    EXPECT_EQ(FfmpegCommand::escapeFilterValue(QStringLiteral("/a/b.srt")), QStringLiteral("/a/b.srt"));
    EXPECT_EQ(FfmpegCommand::escapeFilterValue(QStringLiteral("a'b")), QStringLiteral("a\\\\\\'b"));
    EXPECT_EQ(FfmpegCommand::escapeFilterValue(QStringLiteral("a:b")), QStringLiteral("a\\\\:b"));
    EXPECT_EQ(FfmpegCommand::escapeFilterValue(QStringLiteral("a,b[c];d")), QStringLiteral("a\\,b\\[c\\]\\;d"));
    EXPECT_EQ(FfmpegCommand::concatListLine(QStringLiteral("/x/it's.mp4")), QStringLiteral("file '/x/it'\\''s.mp4'\n"));
}

// The escaping is only right if ffmpeg itself reads the name back: burn a subtitle whose file
// name holds every character the filter syntax treats specially.
TEST_F(SwiftcarryTool, SubtitleWithHostileNameIsBurntIn)
{
    // One name holds a space, both kinds of quoting trouble, a colon, comma, brackets, semicolon
    // and a backslash at once.
    const QString subtitle = s_dir->filePath(QStringLiteral("sub 'x':y,z[1];2\\3.srt"));
    QFile f(subtitle);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    f.close();
    const QVMediaFileInfo source(s_clip);
    QString error;
    const QString out = s_dir->filePath(QStringLiteral("subbed.mp4"));
    QStringList args = FfmpegCommand::conversionArguments(mp4Block(), source, s_clip, subtitle, out, true, &error);
    ASSERT_FALSE(args.isEmpty()) << error.toStdString();
    EXPECT_EQ(valueAfter(args, QStringLiteral("-c:v")), QStringLiteral("libx264"));  // burning needs encoding
    // Drops -progress and its value before running ffmpeg directly. The value is removed first,
    // while the option's index still points just before it, and only then the option itself.
    args.removeAt(args.indexOf(QStringLiteral("-progress")) + 1);
    args.removeAll(QStringLiteral("-progress"));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(ffmpegPath(), args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // A zero exit plus H.264 and AAC in the output shows that ffmpeg accepted the escaped subtitle
    // path inside the filter and re-encoded the picture.
    EXPECT_EQ(MediaFixtures::codecNames(MediaFixtures::probe(out)), (QStringList{QStringLiteral("h264"), QStringLiteral("aac")}));
}

// feed returns true only once a whole block ending in a progress= line has arrived. The first call
// stops inside out_time_us=5000, and the 00 at the start of the second call completes it to
// 500000. In the next block out_time_ms=1000000 gives outTimeUs 1000000, and progress=end sets
// ended.
TEST(FfmpegProgressReader, TakesBlocksSplitAnywhere)
{
    FfmpegCommand::Progress progress;
    EXPECT_FALSE(progress.feed("frame=3\nout_time_us=5000"));
    EXPECT_TRUE(progress.feed("00\nprogress=continue\nout_time_us=N/A\n"));
    EXPECT_EQ(progress.outTimeUs(), 500000);
    EXPECT_FALSE(progress.ended());
    EXPECT_TRUE(progress.feed("out_time_ms=1000000\nprogress=end\n"));
    EXPECT_EQ(progress.outTimeUs(), 1000000);
    EXPECT_TRUE(progress.ended());
    FfmpegCommand::Progress flood;
    EXPECT_FALSE(flood.feed(QByteArray(100000, 'x')));  // no line end: dropped, not kept
}

TEST_F(SwiftcarryTool, AudioExtractWritesMp3)
{
    const QString out = s_dir->filePath(QStringLiteral("it's audio.mp3"));
    // The output name carries a quote and a space through the tool's own command line; the probe
    // must then show a single mp3 stream lasting about the clip's one second.
    EXPECT_EQ(runTool({QLatin1String(AudioExtractUse), QStringLiteral("-inFile"), s_clip, QStringLiteral("-outFile"), out}), 0);
    const QVariantMap probe = MediaFixtures::probe(out);
    EXPECT_EQ(MediaFixtures::codecNames(probe), QStringList{QStringLiteral("mp3")});
    EXPECT_NEAR(MediaFixtures::duration(probe), 1.0, 0.2);
    // Wrong use and unreadable input fail with a non-zero status.
    EXPECT_NE(runTool({QLatin1String(AudioExtractUse), QStringLiteral("-inFile"), s_clip}), 0);
    EXPECT_NE(runTool({QLatin1String(AudioExtractUse), QStringLiteral("-inFile"), s_dir->filePath(QStringLiteral("none.mp4")),
                       QStringLiteral("-outFile"), s_dir->filePath(QStringLiteral("none.mp3"))}),
              0);
}

TEST_F(SwiftcarryTool, MediaCombineMuxesAndConcatenates)
{
    // One audio-only file and one video-only file. The muxed output must hold both streams, and
    // the codec names are sorted so the check does not depend on stream order.
    const QString audio = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("a.m4a"), {1.0, {}, false, true});
    const QString video = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("v.mp4"), {1.0, QStringLiteral("160x120"), true, false});
    ASSERT_FALSE(audio.isEmpty());
    ASSERT_FALSE(video.isEmpty());
    const QString muxed = s_dir->filePath(QStringLiteral("muxed.mp4"));
    EXPECT_EQ(runTool({QLatin1String(MediaCombineUse), QStringLiteral("-aFiles"), audio, QStringLiteral("-vFiles"), video,
                       QStringLiteral("-outFile"), muxed}),
              0);
    QStringList codecs = MediaFixtures::codecNames(MediaFixtures::probe(muxed));
    codecs.sort();
    EXPECT_EQ(codecs, (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));

    // A segment whose name needs quoting in the concat list.
    const QString quoted = s_dir->filePath(QStringLiteral("it's part.mp4"));
    ASSERT_TRUE(QFile::copy(s_clip, quoted));
    const QString joined = s_dir->filePath(QStringLiteral("joined.mp4"));
    // Two files after -vFiles are joined one after the other, so two copies of the 1-second clip
    // must give about 2 seconds.
    EXPECT_EQ(runTool({QLatin1String(MediaCombineUse), QStringLiteral("-vFiles"), s_clip, quoted, QStringLiteral("-outFile"), joined}), 0);
    EXPECT_NEAR(MediaFixtures::duration(MediaFixtures::probe(joined)), 2.0, 0.25);
}

// A join cut by a signal (the program quits, the session ends, Ctrl+C) while it writes: the
// half-joined output never stands under the finished name, and what was written goes too. The
// second piece is a FIFO nothing writes, so the join holds there, its first piece written.
TEST_F(SwiftcarryTool, AJoinCutByASignalLeavesNothingUnderTheFinishedName)
{
    // A 10-second first piece, so the join has plenty to write before it reaches the FIFO.
    const QString first = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("first piece.mp4"), {10.0, QStringLiteral("320x240")});
    ASSERT_FALSE(first.isEmpty());
    for (const int signo : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signo);
        const QString held = s_dir->filePath(QStringLiteral("held %1.mp4").arg(signo));
        // Opening a FIFO for reading blocks until a writer opens it, and nothing here ever does,
        // so the tool stays inside the join until the signal.
        ASSERT_EQ(::mkfifo(QFile::encodeName(held).constData(), 0600), 0);
        const QString joined = s_dir->filePath(QStringLiteral("joined %1.mp4").arg(signo));
        // While it runs, output may show under either the unfinished or the finished name, so both
        // are watched and both must be gone afterwards.
        const QString unfinished = unfinishedOutputPath(joined);
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(toolPath(), {QLatin1String(MediaCombineUse), QStringLiteral("-vFiles"), first, held, QStringLiteral("-outFile"), joined});
        ASSERT_TRUE(tool.waitForStarted(60000));
        // Waits until either name holds bytes, so the signal lands in the middle of the write and
        // not before the tool has opened its output.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo(unfinished).size() > 0 || QFileInfo(joined).size() > 0; }, 60000));
        ::kill(pid_t(tool.processId()), signo);
        ASSERT_TRUE(tool.waitForFinished(30000));
        // The tool must end by the signal itself, which QProcess reports as CrashExit, and must
        // still leave neither file behind.
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFileInfo::exists(joined)) << joined.toStdString();
        EXPECT_FALSE(QFileInfo::exists(unfinished)) << unfinished.toStdString();
    }
}

// What a run killed beyond any clean-up left under its unfinished name goes at the next start;
// every other file stays, links and lookalikes included.
TEST(SwiftcarryUnfinished, OnlyLeftOverUnfinishedOutputsAreRemoved)
{
    QTemporaryDir dir;
    // The unfinished name puts a dot in front and .unfinished before the last extension only, so
    // a.b.mkv becomes .a.b.unfinished.mkv.
    EXPECT_EQ(unfinishedOutputPath(dir.filePath(QStringLiteral("film.mp4"))), dir.filePath(QStringLiteral(".film.unfinished.mp4")));
    EXPECT_EQ(unfinishedOutputPath(dir.filePath(QStringLiteral("a.b.mkv"))), dir.filePath(QStringLiteral(".a.b.unfinished.mkv")));
    // Lookalikes that must survive: no leading dot, no .unfinished part, no stem before it, or a
    // suffix after the extension. A name with no extension at all is still removed.
    const QStringList kept = {QStringLiteral("film.mp4"), QStringLiteral("film.unfinished.mp4"), QStringLiteral(".film.mp4"),
                              QStringLiteral(".unfinished.mp4"), QStringLiteral(".film.unfinished.mp4.part")};
    const QStringList removed = {QStringLiteral(".film.unfinished.mp4"), QStringLiteral(".song.unfinished.mp3"), QStringLiteral(".noext.unfinished")};
    for (const QString &name : kept + removed) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("precious.mp4"));
    QFile(target).open(QIODevice::WriteOnly);
    // A symlink under a matching name that points into another folder must stay, and so must its
    // target.
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral(".link.unfinished.mp4"))));
    QStringList expected;
    for (const QString &name : removed)
        expected << dir.filePath(name);
    // Returns the full paths of the removed files in no fixed order, hence the sort before
    // comparing.
    QStringList got = removeUnfinishedOutputs(dir.path());
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    // Hidden is needed so the dot-named files show up in the listing.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QStringList wanted = kept + QStringList{QStringLiteral(".link.unfinished.mp4")};
    wanted.sort();
    EXPECT_EQ(left, wanted);
    EXPECT_TRUE(QFileInfo::exists(target));
}

// Values after an option run until the next option the tool knows. A leading dash alone does not
// end the list, so "-b" counts as a file under -vFiles, while -outFile ends it. An option that is
// absent gives an empty list.
TEST(SwiftcarryPostProcessArgs, ValuesStopAtTheNextOption)
{
    const QStringList args{QStringLiteral("-vFiles"), QStringLiteral("a"), QStringLiteral("-b"), QStringLiteral("-outFile"), QStringLiteral("o")};
    EXPECT_EQ(SwiftcarryPostProcess::valuesOf(args, QStringLiteral("-vFiles")), (QStringList{QStringLiteral("a"), QStringLiteral("-b")}));
    EXPECT_EQ(SwiftcarryPostProcess::valuesOf(args, QStringLiteral("-outFile")), QStringList{QStringLiteral("o")});
    EXPECT_TRUE(SwiftcarryPostProcess::valuesOf(args, QStringLiteral("-aFiles")).isEmpty());
}

// The media-information use over a real connection: one report per file, then the end.
TEST_F(SwiftcarryTool, MediaInfoReportsEveryFileThenEnds)
{
    const QString corrupt = MediaFixtures::makeCorrupt(s_dir->path(), QStringLiteral("broken.mp4"));
    SwiftcarryToolRun run;
    QList<QPair<QString, QVariantMap>> reports;
    // Only the did-load message carries an archived dictionary; every other message is recorded
    // with an empty map.
    QObject::connect(&run, &SwiftcarryToolRun::messageReceived, [&](const QString &m, const QByteArray &o) {
        reports.append({m, m == QLatin1String(MediaInfoDidLoad) ? unarchiveDictionary(o) : QVariantMap()});
    });
    bool ended = false;
    bool bySignal = true;
    // bySignal starts true, so the later check fails both when toolEnded never fires and when it
    // reports a signal.
    QObject::connect(&run, &SwiftcarryToolRun::toolEnded, [&](bool sig, int) {
        ended = true;
        bySignal = sig;
    });
    // The name is published before the launch, because the tool needs a listener under that name;
    // the next test covers a name nobody published.
    ASSERT_TRUE(run.publish(uniqueConnectionName(MediaInfoService)));
    ASSERT_TRUE(run.launch({s_clip, corrupt}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return ended; }, 20000));
    EXPECT_FALSE(bySignal);
    // Expected order: will-start, then one did-load per file in launch order (the good clip, then
    // the corrupt file), then did-end. fileIndex counts from 1 up to filesCount, and the 1-second
    // clip reports duration 1.
    ASSERT_EQ(reports.size(), 4);
    EXPECT_EQ(reports[0].first, QLatin1String(MediaInfoWillStart));
    const QVariantMap good = reports[1].second;
    EXPECT_EQ(good.value(QStringLiteral("dictionary-content")).toString(), QStringLiteral("Swiftcarry-MediaInfo"));
    EXPECT_EQ(good.value(QStringLiteral("filePath")).toString(), s_clip);
    EXPECT_EQ(good.value(QStringLiteral("duration")).toLongLong(), 1);
    EXPECT_EQ(good.value(QStringLiteral("resolution")).toMap().value(QStringLiteral("width")).toDouble(), 320.0);
    EXPECT_EQ(good.value(QStringLiteral("fileIndex")).toInt(), 1);
    EXPECT_EQ(good.value(QStringLiteral("filesCount")).toInt(), 2);
    EXPECT_FALSE(good.contains(QStringLiteral("error")));
    EXPECT_TRUE(reports[2].second.contains(QStringLiteral("error")));
    EXPECT_EQ(reports[2].second.value(QStringLiteral("fileIndex")).toInt(), 2);
    EXPECT_EQ(reports[3].first, QLatin1String(MediaInfoDidEnd));
}

TEST_F(SwiftcarryTool, ToolWithoutAListenerOrUseExitsWithAnError)
{
    // A name nobody published fails with some non-zero status. An unknown use, or no arguments at
    // all, must give exactly 64, which runTool's own -1 and -100 cannot be mistaken for.
    EXPECT_NE(runTool({uniqueConnectionName(MediaInfoService), s_clip}), 0);  // nobody published the name
    EXPECT_EQ(runTool({QStringLiteral("whatever")}), 64);
    EXPECT_EQ(runTool({}), 64);
}
