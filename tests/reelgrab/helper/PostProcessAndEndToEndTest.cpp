// Post-processing branches (with a recording stand-in and with the real ffmpeg), and the
// Reelgrab program run standalone against pages served from loopback.
#include "platform/AppPaths.h"
#include "reelgrab/EngineLibrary.h"
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/MediaRemuxer.h"
#include "reelgrab/QVMediaSniffer.h"
#include "reelgrab/QVReelgrabPostProcessor.h"
#include "reelgrab/ReelgrabMain.h"
#include "support/ScopedVariable.h"
#include "support/SmallDisk.h"
#include "support/SpecialFiles.h"
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <tuple>

using namespace StandaloneRun;

namespace {

// How a join of picture and sound gives the sound's packets their durations.
const char kSoundDurations[] = "setts=duration=if(DURATION\\,DURATION\\,if(eq(NEXT_DTS\\,NOPTS)\\,PREV_OUTDURATION\\,NEXT_DTS-DTS))";

QString script(const QString &path, const QByteArray &body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QFile(path).setPermissions(QFile(path).permissions() | QFileDevice::ExeOwner);
    return path;
}

QVSniffingMediaSegment seg(const QString &path, const char *format)
{
    QVSniffingMediaSegment s;
    s.setSavePath(path);
    s.setMediaFormat(MediaFormatCode::fromString(QString::fromLatin1(format)));
    return s;
}

TEST(ReelgrabPostProcess, BranchTable)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/post-XXXXXX"));
    const QString d = dir.path();
    // Writes $SIZE bytes (from the file beside it) to its last argument and exits with $CODE.
    const QString tool = script(d + QStringLiteral("/tool"),
                                "for a; do out=\"$a\"; done\n"
                                "head -c $(cat \"$0.size\") /dev/zero > \"$out\"\nexit $(cat \"$0.code\")\n");
    const QString w = d + QStringLiteral("/work");
    QDir().mkpath(w);
    const QString target = d + QStringLiteral("/Film.mp4");
    const QString mp3Target = d + QStringLiteral("/Film.mp3");
    struct Case
    {
        const char *name;
        QList<QVSniffingMediaSegment> segments;
        int content;
        QString target;
        bool ffmpeg, swiftcarry;
        int size, code;
        qint64 preexisting; // bytes already at the target (-1: none)
        bool ok;
        QStringList firstRun; // arguments of the first run, with "<tmp>" for the temporary output
        int runs;
        qint64 engineBytes = -1; // what the engine reported for a single segment
    } cases[] = {
        {"audio extraction", {seg(w + "/Film.mp4a", "mp4a")}, 4, mp3Target, true, false, 2000, 0, -1, true, {"-i", w + "/Film.mp4a", "-f", "mp3", "-vn", "-ab", "320000", "-y", "<tmp>"}, 1},
        {"mp3 already", {seg(mp3Target, "mp3 ")}, 4, mp3Target, true, false, 0, 0, 1024, true, {}, 0},
        {"1023 bytes is too small", {seg(target, "mp4 ")}, 2, target, true, false, 0, 0, 1023, false, {}, 0},
        {"a tiny file the engine wrote whole", {seg(target, "mp3 ")}, 2, target, true, false, 0, 0, 417, true, {}, 0, 417},
        {"a tiny file shorter than the engine said", {seg(target, "mp4 ")}, 2, target, true, false, 0, 0, 400, false, {}, 0, 417},
        {"an empty placeholder is no download", {seg(target, "mp4 ")}, 2, target, true, false, 0, 0, 0, false, {}, 0, 0},
        {"join, audio last", {seg(w + "/Film-00.mp4", "mp4 "), seg(w + "/Film-01.mp4a", "mp4a")}, 2, target, true, false, 5000, 0, 0, true, {"-i", w + "/Film-01.mp4a", "-i", w + "/Film-00.mp4", "-acodec", "copy", "-vcodec", "copy", "-bsf:a", kSoundDurations, "-y", "<tmp>"}, 1},
        {"join, audio first", {seg(w + "/Film-00.mp4a", "mp4a"), seg(w + "/Film-01.mp4", "mp4 ")}, 2, target, true, false, 5000, 0, 0, true, {"-i", w + "/Film-00.mp4a", "-i", w + "/Film-01.mp4", "-acodec", "copy", "-vcodec", "copy", "-bsf:a", kSoundDurations, "-y", "<tmp>"}, 1},
        {"mp4 and webm are concatenated", {seg(w + "/Film-00.mp4", "mp4 "), seg(w + "/Film-01.webm", "webm")}, 2, target, true, false, 5000, 0, 0, true, {"-f", "concat", "-safe", "0", "-i", "<list>", "-c", "copy", "-y", "<tmp>"}, 1},
        {"a failing tool is a failure even with output", {seg(w + "/Film-00.ts", "ts  "), seg(w + "/Film-01.ts", "ts  ")}, 2, target, true, false, 5000, 1, 0, false, {}, 1},
        {"short output is a failure", {seg(w + "/Film-00.ts", "ts  "), seg(w + "/Film-01.ts", "ts  ")}, 2, target, true, false, 1023, 0, 0, false, {}, 1},
        {"segmented audio: concatenate, then extract", {seg(w + "/Film-00.ts", "ts  "), seg(w + "/Film-01.ts", "ts  ")}, 4, mp3Target, true, false, 3000, 0, 0, true, {}, 2},
        {"no ffmpeg: SwiftcarryCmd joins", {seg(w + "/Film-00.mp4", "mp4 "), seg(w + "/Film-01.mp4a", "mp4a")}, 2, target, false, true, 3000, 0, 0, true, {"Swiftcarry-MediaCombine", "-aFiles", w + "/Film-01.mp4a", "-vFiles", w + "/Film-00.mp4", "-outFile", "<tmp>"}, 1},
        {"no tool at all", {seg(w + "/Film.mp4a", "mp4a")}, 4, mp3Target, false, false, 3000, 0, -1, false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        QFile::remove(mp3Target);
        // Opens like an MP3 file (an empty tag): what the finish takes for media.
        if (c.preexisting >= 0)
            writeFile(c.target, (QByteArray("ID3\x04\0\0\0\0\0\0", 10) + QByteArray(c.preexisting, 'v')).left(c.preexisting));
        writeFile(tool + QStringLiteral(".size"), QByteArray::number(c.size));
        writeFile(tool + QStringLiteral(".code"), QByteArray::number(c.code));
        QVReelgrabPostProcessor::Job job;
        job.segments = c.segments;
        job.downloadContent = c.content;
        job.target = c.target;
        job.guid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000001");
        job.pageUrl = QStringLiteral("http://127.0.0.1/page");
        job.ffmpegPath = c.ffmpeg ? tool : QString();
        job.swiftcarryPath = c.swiftcarry ? tool : QString();
        job.engineBytes = c.engineBytes;
        const auto result = QVReelgrabPostProcessor::run(job);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.runs.size(), c.runs);
        if (!c.firstRun.isEmpty() && !result.runs.isEmpty()) {
            QStringList args = result.runs.first().mid(1);
            for (QString &a : args) {
                if (a.endsWith(QLatin1String(".lst")))
                    a = QStringLiteral("<list>");
                else if (a.contains(QLatin1String(".part.")))
                    a = QStringLiteral("<tmp>");
            }
            EXPECT_EQ(args, c.firstRun);
        }
        // Nothing temporary is left beside the target.
        const QStringList left = QDir(d).entryList(QStringList{QStringLiteral(".*part*"), QStringLiteral("*.lst")},
                                                   QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        if (!c.ok && c.preexisting < 0) {
            EXPECT_FALSE(QFileInfo::exists(c.target));
        }
    }
}

// What a join killed beyond its clean-up left under its hidden name goes at the next start;
// the output a live run still writes stays, and so does every other file, links and lookalikes.
TEST(ReelgrabPostProcess, OnlyLeftOverJoinOutputsAreRemoved)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/left-XXXXXX"));
    const QString id = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000003");
    const QString lower = id.toLower();
    const struct
    {
        QString name;
        bool removed;
    } cases[] = {
        {QStringLiteral(".Film.%1.part.mp4").arg(id), true},
        {QStringLiteral(".a.b c.%1.part.mkv").arg(id), true},
        {QStringLiteral(".Song.%1.part.mp3").arg(lower), true},
        {QStringLiteral(".noext.%1.part.").arg(id), true},
        {QStringLiteral("Film.%1.part.mp4").arg(id), false}, // not hidden: a user's name
        {QStringLiteral(".Film.work.part.mp4"), false},      // no task of ours named it
        {QStringLiteral(".Film.%1.part.mp4.bak").arg(id), false},
        {QStringLiteral(".Film.%1.part1.mp4").arg(id), false},
        {QStringLiteral(".Film.%1x.part.mp4").arg(id.chopped(1)), false},
        {QStringLiteral("Film.mp4"), false},
        {QStringLiteral(".Film.unfinished.mp4.part"), false},
    };
    for (const auto &c : cases)
        writeFile(dir.filePath(c.name), "x");
    // A link of that form leads to a user's file elsewhere; a folder of that form is no output.
    QTemporaryDir elsewhere(TestEnvironment::home() + QStringLiteral("/else-XXXXXX"));
    const QString precious = elsewhere.filePath(QStringLiteral("precious.mp4"));
    writeFile(precious, "keep");
    const QString link = dir.filePath(QStringLiteral(".Link.%1.part.mp4").arg(id));
    ASSERT_TRUE(QFile::link(precious, link));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral(".Folder.%1.part.mp4").arg(id))));
    // An empty one reserves the name of a download its next run goes on with.
    const QString reserved = dir.filePath(QStringLiteral(".Reserved.%1.part.mp4").arg(id));
    writeFile(reserved, "");
    // The output of a join still running: its writer holds the lock.
    const QString live = dir.filePath(QStringLiteral(".Live.%1.part.mp4").arg(id));
    writeFile(live, "x");
    const int writer = ::open(QFile::encodeName(live).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    QStringList expected;
    for (const auto &c : cases) {
        EXPECT_EQ(QVReelgrabPostProcessor::isLeftOverOutputName(c.name), c.removed) << c.name.toStdString();
        if (c.removed)
            expected << dir.filePath(c.name);
    }
    // A listed download's own: the engine had it whole when its run was killed, before it took
    // its name; the task's next run names it.
    const QString listedId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    const QString listed = dir.filePath(QStringLiteral(".Listed.%1.part.mp4").arg(listedId.toUpper()));
    writeFile(listed, "whole");
    QStringList got = QVReelgrabPostProcessor::removeLeftOverOutputs(dir.path(), {listedId});
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(precious), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral(".Folder.%1.part.mp4").arg(id))).isDir());
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(reserved));
    EXPECT_TRUE(QFileInfo::exists(listed));
    // Once its writer is gone it is a left-over like the others.
    ::close(writer);
    // Unlisted, it is one too.
    QStringList left = QVReelgrabPostProcessor::removeLeftOverOutputs(dir.path());
    left.sort();
    EXPECT_EQ(left, QStringList({listed, live}));
}

// The join's tool writes under a lock the helper holds while it runs, so a clean-up elsewhere
// (another helper, the program's start) leaves a live join alone.
TEST(ReelgrabPostProcess, AJoinsOutputIsLockedWhileItsToolRuns)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/lock-XXXXXX"));
    const QString d = dir.path();
    // Says whether its output was locked, tries the clean-up's own removal, then writes.
    const QString tool = script(d + QStringLiteral("/tool"),
                                "for a; do out=\"$a\"; done\n"
                                "if flock -n \"$out\" true; then echo free > \"$0.seen\"; else echo held > \"$0.seen\"; fi\n"
                                "head -c 4096 /dev/zero > \"$out\"\n");
    QVReelgrabPostProcessor::Job job;
    job.segments = {seg(d + QStringLiteral("/Film-00.ts"), "ts  "), seg(d + QStringLiteral("/Film-01.ts"), "ts  ")};
    job.target = d + QStringLiteral("/Film.mp4");
    job.guid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000004");
    job.ffmpegPath = tool;
    const auto result = QVReelgrabPostProcessor::run(job);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(readAll(tool + QStringLiteral(".seen")).trimmed(), QByteArray("held"));
    EXPECT_EQ(QFileInfo(job.target).size(), 4096);
    EXPECT_TRUE(QDir(d).entryList({QStringLiteral(".*.part.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ReelgrabPostProcess, ConcatListQuotesPaths)
{
    EXPECT_EQ(QVReelgrabPostProcessor::concatList({QStringLiteral("/t/it's.ts"), QStringLiteral("/t/b.ts")}),
              QStringLiteral("file '/t/it'\\''s.ts'\nfile '/t/b.ts'\n"));
    // The list lives in the private cache; a name that is not an identifier cannot climb out.
    const QString id = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000001");
    EXPECT_EQ(QVReelgrabPostProcessor::concatListPath(id), helperWork() + QStringLiteral("/Lists/") + id + QStringLiteral(".lst"));
    EXPECT_EQ(QVReelgrabPostProcessor::concatListPath(QStringLiteral("../../x")), helperWork() + QStringLiteral("/Lists/segments.lst"));
}

TEST(ReelgrabPostProcess, RealFfmpegJoinsAndConcatenates)
{
    if (ffmpeg().isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/real-XXXXXX"));
    const QString d = dir.path() + QStringLiteral("/it's here");
    QDir().mkpath(d);
    const QString video = d + QStringLiteral("/v.mp4"), audio = d + QStringLiteral("/a.m4a");
    const QString p1 = d + QStringLiteral("/p1.ts"), p2 = d + QStringLiteral("/p2.ts");
    const QString src = QStringLiteral("testsrc=duration=1:size=160x120:rate=10");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", src, "-c:v", "mpeg4", video}));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", audio}));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", src, "-c:v", "mpeg4", "-f", "mpegts", p1}));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", src, "-c:v", "mpeg4", "-f", "mpegts", p2}));

    QVReelgrabPostProcessor::Job join;
    join.segments = {seg(video, "mp4 "), seg(audio, "mp4a")};
    join.target = d + QStringLiteral("/joined.mp4");
    join.guid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000002");
    join.ffmpegPath = ffmpeg();
    writeFile(join.target, {}); // the reserved placeholder
    auto r = QVReelgrabPostProcessor::run(join);
    ASSERT_TRUE(r.ok);
    QStringList streams = probe(join.target, QStringLiteral("stream=codec_type")).split(u'\n');
    streams.sort();
    EXPECT_EQ(streams, (QStringList{QStringLiteral("audio"), QStringLiteral("video")}));

    QVReelgrabPostProcessor::Job concat = join;
    concat.segments = {seg(p1, "ts  "), seg(p2, "ts  ")};
    concat.target = d + QStringLiteral("/joined.ts");
    r = QVReelgrabPostProcessor::run(concat);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(probe(concat.target, QStringLiteral("stream=nb_read_frames")).isEmpty(), false);
    const double duration = probe(concat.target, QStringLiteral("format=duration")).toDouble();
    EXPECT_GT(duration, 1.8);
}

// A join whose name was reserved hidden finds the name taken meanwhile (an empty file, another
// download): that file stays as it was, and the join takes the next free name, by ffmpeg and by
// our own copy alike.
TEST(ReelgrabPostProcess, AJoinReplacesNoFileThatTookItsNameMeanwhile)
{
    if (ffmpeg().isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/taken-XXXXXX"));
    const QString d = dir.path();
    const QString video = d + QStringLiteral("/v.mp4"), audio = d + QStringLiteral("/a.m4a");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-c:v", "mpeg4", video}));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", audio}));
    for (const bool byFfmpeg : {true, false})
        for (const QByteArray &other : {QByteArray(), QByteArray("another download")}) {
            SCOPED_TRACE(std::string(byFfmpeg ? "ffmpeg" : "our copy") + ", taken by " + (other.isEmpty() ? "an empty file" : "a file"));
            QVReelgrabPostProcessor::Job join;
            join.segments = {seg(video, "mp4 "), seg(audio, "mp4a")};
            join.target = d + QStringLiteral("/film.mp4");
            join.targetReserved = false;
            join.guid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000003");
            join.ffmpegPath = byFfmpeg ? ffmpeg() : QString();
            writeFile(join.target, other);
            const auto r = QVReelgrabPostProcessor::run(join);
            ASSERT_TRUE(r.ok) << r.reason.toStdString();
            EXPECT_EQ(r.path, d + QStringLiteral("/film 1.mp4"));
            EXPECT_EQ(readAll(join.target), other);
            EXPECT_FALSE(packets({r.path}, QStringLiteral("a")).isEmpty());
            EXPECT_EQ(QDir(d).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("film")),
                      (QStringList{QStringLiteral("film 1.mp4"), QStringLiteral("film.mp4")}));
            QFile::remove(r.path);
        }
}

// A stream copied out of MPEG-TS goes into MP4 when MP4 can hold every stream, else into a
// container that can, under a name of its extension; the reserved empty name does not stay.
TEST(ReelgrabPostProcess, StreamsAreCopiedIntoAContainerThatHoldsThemAll)
{
    if (ffmpeg().isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    if (!MediaRemuxer::available())
        GTEST_SKIP() << "stream module missing";
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/copy-XXXXXX"));
    const QString d = dir.path();
    const struct
    {
        const char *name;
        QStringList sound; // encoder arguments of the sound stream, and the download's container
        QString extension;
        QString codecs;
    } cases[] = {
        {"aac", {"-c:a", "aac", "-f", "mpegts"}, QStringLiteral("mp4"), QStringLiteral("h264,video\naac,audio")},
        // SMPTE 302M sound travels in MPEG-TS, but neither MP4 nor Matroska has a place for it:
        // the stream stays as it came rather than lose its sound.
        {"s302m", {"-c:a", "s302m", "-strict", "-2", "-f", "mpegts"}, QStringLiteral("ts"), QStringLiteral("h264,video\ns302m,audio")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString ts = d + QStringLiteral("/%1.ts").arg(QString::fromLatin1(c.name));
        ASSERT_TRUE(makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=1:sample_rate=48000", "-ac", "2", "-c:v", "libx264",
                                          "-preset", "ultrafast"}
                              + c.sound + QStringList{ts}));
        QVReelgrabPostProcessor::Job job;
        job.segments = {seg(ts, "ts  ")};
        job.currentSegmentPath = ts;
        job.target = d + QStringLiteral("/%1 film.mp4").arg(QString::fromLatin1(c.name));
        writeFile(job.target, {}); // the reserved placeholder
        const auto r = QVReelgrabPostProcessor::run(job);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(QFileInfo(r.path).fileName(), QStringLiteral("%1 film.%2").arg(QString::fromLatin1(c.name), c.extension));
        // MPEG-TS lists its streams twice, once under their program.
        EXPECT_TRUE(probe(r.path, QStringLiteral("stream=codec_name,codec_type")).startsWith(c.codecs));
        EXPECT_EQ(QFileInfo::exists(job.target), c.extension == QLatin1String("mp4"));
        EXPECT_TRUE(r.runs.isEmpty()); // no tool was run
    }
}

// On a disk with room for the downloaded stream but not for its copy: the one stream it came in
// is the finished file, whole, under the name of what it holds; pieces that cannot be joined for
// want of room fail as a full disk (the task is tried again once there is room) and stay. A
// stream on another disk (the work folder's) cannot be moved there either: it fails as a full
// disk, stays where it is, and leaves no empty name behind.
TEST(ReelgrabPostProcess, AStreamWithNoRoomForItsCopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    if (ffmpeg().isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    if (!MediaRemuxer::available())
        GTEST_SKIP() << "stream module missing";
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/no-room-XXXXXX"));
    const QString ts = dir.path() + QStringLiteral("/noise.ts");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=320x240:rate=25,noise=alls=60:allf=t", "-c:v",
                           "mpeg4", "-q:v", "2", "-f", "mpegts", ts}));
    const QByteArray stream = readAll(ts);
    ASSERT_GT(stream.size(), 512 * 1024);
    const QString d = dir.path() + QStringLiteral("/disk");
    SmallDisk disk(d);
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    const struct
    {
        const char *name;
        int pieces;
        bool withFfmpeg;
        bool workOnAnotherDisk;
    } cases[] = {
        {"one stream, copied by the stream module", 1, false, false},
        {"two pieces, joined by ffmpeg", 2, true, false},
        {"one stream on another disk", 1, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = (c.workOnAnotherDisk ? dir.path() : d) + QStringLiteral("/work-%1-%2").arg(c.pieces).arg(c.workOnAnotherDisk);
        QVReelgrabPostProcessor::Job job;
        for (int i = 0; i < c.pieces; ++i) {
            const QString piece = work + QStringLiteral("/Film-0%1.ts").arg(i);
            ASSERT_TRUE(TestEnvironment::writeFile(piece, stream));
            job.segments << seg(piece, "ts  ");
        }
        job.currentSegmentPath = job.segments.first().savePath();
        job.target = d + QStringLiteral("/Film %1%2.mp4").arg(c.pieces).arg(c.workOnAnotherDisk ? "b" : "");
        job.ffmpegPath = c.withFfmpeg ? ffmpeg() : QString();
        writeFile(job.target, {}); // the reserved placeholder
        ASSERT_TRUE(disk.fill(stream.size() / 2));
        const auto emptyFiles = [&d] {
            QStringList empty;
            for (const QFileInfo &f : QDir(d).entryInfoList(QDir::Files | QDir::Hidden))
                if (f.size() == 0)
                    empty << f.fileName();
            return empty;
        };
        const QStringList emptyBefore = emptyFiles();
        const auto r = QVReelgrabPostProcessor::run(job);
        if (c.workOnAnotherDisk) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.noRoom) << r.reason.toStdString();
            EXPECT_TRUE(readAll(job.segments.first().savePath()) == stream) << "the stream kept for the next try";
            EXPECT_EQ(emptyFiles(), emptyBefore) << "an empty name left beside the download";
        } else if (c.pieces == 1) {
            ASSERT_TRUE(r.ok) << r.reason.toStdString();
            EXPECT_FALSE(r.noRoom);
            EXPECT_EQ(r.path.toStdString(), (d + QStringLiteral("/Film 1.ts")).toStdString()) << r.reason.toStdString();
            EXPECT_TRUE(readAll(r.path) == stream) << "the stream as it came, whole";
            EXPECT_FALSE(QFileInfo::exists(job.target)) << "no empty MP4 beside it";
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.noRoom) << r.reason.toStdString();
            for (const auto &s : job.segments)
                EXPECT_TRUE(readAll(s.savePath()) == stream) << "a piece kept for the next try";
            EXPECT_EQ(QDir(d).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden), QStringList());
        }
        disk.makeRoom();
    }
}

TEST(ReelgrabSniffer, WebResponseTable)
{
    QVMediaSniffer sniffer(nullptr);
    // A small video response stretches the budget by 20 s, the fraction kept.
    sniffer.setTimesForTesting(2, 10);
    sniffer.handleWebResponse(QStringLiteral("http://127.0.0.1:9/ad.mp4"), QStringLiteral("video/mp4"), 500000,
                              QStringLiteral("mp4"));
    EXPECT_NEAR(sniffer.maxSniffingTime(), 35.0, 0.01);
    EXPECT_NEAR(sniffer.sniffedTime(), 7.0, 0.01);
    // A Flash object changes nothing; a text response changes nothing.
    sniffer.handleWebResponse(QStringLiteral("http://127.0.0.1:9/x.swf"), QStringLiteral("application/x-shockwave-flash"),
                              100, QStringLiteral("swf"));
    sniffer.handleWebResponse(QStringLiteral("http://127.0.0.1:9/x.txt"), QStringLiteral("text/html"), 100, QString());
    EXPECT_NEAR(sniffer.maxSniffingTime(), 35.0, 0.01);
    // Advertisements cannot stretch it beyond the hard cap.
    for (int i = 0; i < 100; ++i)
        sniffer.handleWebResponse(QStringLiteral("http://127.0.0.1:9/ad.mp4"), QStringLiteral("video/mp4"), 10,
                                  QStringLiteral("mp4"));
    EXPECT_LE(sniffer.maxSniffingTime(), QVMediaSniffer::MaxBudget);
    EXPECT_TRUE(sniffer.webViewResult().candidateMedias().isEmpty());
    // A real media is taken once, with the query cut for a plain file.
    sniffer.handleWebResponse(QStringLiteral("http://127.0.0.1:9/v.webm?a=1&b=2"), QStringLiteral("video/webm"),
                              2 * 1024 * 1024, QStringLiteral("webm"));
    sniffer.handleWebResponse(QStringLiteral("http://127.0.0.1:9/v.webm?a=1&b=2"), QStringLiteral("video/webm"),
                              2 * 1024 * 1024, QStringLiteral("webm"));
    ASSERT_EQ(sniffer.webViewResult().candidateMedias().size(), 1);
    EXPECT_EQ(sniffer.webViewResult().candidateMedias()[0].segments()[0].url(), QStringLiteral("http://127.0.0.1:9/v.webm"));
    EXPECT_LE(sniffer.maxSniffingTime() - sniffer.sniffedTime(), QVMediaSniffer::SettleAfterMedia + 0.01);
}

// Two MPEG-TS packets: a sync byte every 188 bytes.
QByteArray tsPackets()
{
    QByteArray ts(376, '\0');
    ts[0] = ts[188] = 0x47;
    return ts;
}

// What the page-loading road takes for a playlist or manifest, and for a piece of a stream:
// by the essence of the type, whatever its case and parameters, or by the first bytes.
TEST(ReelgrabSniffer, StreamListsAndPiecesAreKnownByTypeOrFirstBytes)
{
    const QByteArray moof = QByteArray::fromHex("00000018") + "moof" + QByteArray(16, '\0');
    const QByteArray file = QByteArray::fromHex("00000018") + "ftypisom" + QByteArray(12, '\0');
    const QByteArray ts = tsPackets();
    const struct
    {
        const char *mime;
        QByteArray head;
        bool list;
        bool piece;
    } cases[] = {
        {"application/vnd.apple.mpegurl", {}, true, false},
        {"Application/X-MpegURL; charset=UTF-8", {}, true, false},
        {"audio/mpegurl", {}, true, false},
        {"application/dash+xml ;profiles=x", {}, true, false},
        {"text/plain", "#EXTM3U\n#EXT-X-VERSION:3\n", true, false},
        {"application/octet-stream", "\xEF\xBB\xBF \r\n#EXTM3U\n", true, false},
        {"text/xml", "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\">", true, false},
        {"", "<dash:MPD type=\"static\">", true, false},
        {"text/html", "<!DOCTYPE html><html><head><title>MPD</title>", false, false},
        {"text/plain", "# EXTM3U is not a playlist's first line", false, false},
        {"text/xml", "<?xml version=\"1.0\"?><MPDX/>", false, false},
        {"video/MP2T", {}, false, true},
        {"video/iso.segment", {}, false, true},
        {"application/octet-stream", ts, false, true},
        {"video/mp4", moof, false, true},
        {"video/mp4", file, false, false},
        {"video/webm", "\x1A\x45\xDF\xA3", false, false},
        {"video/webm", QByteArray::fromHex("1f43b67501ffffffffffffff"), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mime) + " " + c.head.left(40).toStdString());
        EXPECT_EQ(QVMediaSniffer::isStreamList(QString::fromLatin1(c.mime), c.head), c.list);
        EXPECT_EQ(QVMediaSniffer::isStreamPiece(QString::fromLatin1(c.mime), c.head), c.piece);
    }
}

// A page-loading road scripted in the test: the page's document names what it has not fetched
// (named), the page fetches a playlist, then its pieces, and either goes quiet at once (settles)
// or goes on for ever.
class ScriptedPage : public QVWebViewSniffing
{
public:
    explicit ScriptedPage(QList<std::tuple<QString, QString, qint64, QByteArray>> responses, bool settles = false,
                          QList<std::tuple<QString, QString, qint64, QByteArray>> named = {})
        : m_responses(std::move(responses)), m_named(std::move(named)), m_settles(settles)
    {
    }
    void load(const QString &, const QString &) override
    {
        for (const auto &[url, mime, length, head] : m_named)
            QTimer::singleShot(0, [this, url, mime, length, head]() {
                if (onNamed)
                    onNamed(url, mime, length, QFileInfo(QUrl(url).path()).suffix(), head);
            });
        for (const auto &[url, mime, length, head] : m_responses)
            QTimer::singleShot(0, [this, url, mime, length, head]() {
                if (onResponse)
                    onResponse(url, mime, length, QFileInfo(QUrl(url).path()).suffix(), head);
            });
        if (m_settles)
            QTimer::singleShot(0, [this]() {
                if (onSettled)
                    onSettled();
            });
    }
    void stop() override {}

private:
    QList<std::tuple<QString, QString, qint64, QByteArray>> m_responses;
    QList<std::tuple<QString, QString, qint64, QByteArray>> m_named;
    bool m_settles;
};

struct RoadOutcome : QVMediaSnifferDelegate
{
    std::optional<QVReelgrabError> failed;
    std::optional<QVMediaSniffingResult> completed;
    bool sniffingCouldSniffByWebView() override { return true; }
    void sniffingDidFailed(QVMediaSniffer *, const QVReelgrabError &e) override { failed = e; }
    void sniffingDidCompleted(QVMediaSniffer *, const QVMediaSniffingResult &r) override { completed = r; }
};

// A playlist in hand settles the road as a medium does, its pieces (over and under 1 MiB) are
// neither advertisements nor videos of their own, and a playlist that never comes is bounded
// by the road's budget.
TEST(ReelgrabSniffer, AStreamListInHandSettlesTheRoadAndTheBudgetBoundsIt)
{
    void *engine = EngineLibrary::open(QStringLiteral(CORVIDASH_LIBRARY));
    ASSERT_TRUE(engine);
    TestHttpServer server;
    const QByteArray list = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\np0.ts\n#EXTINF:1.0,\n"
                            "p1.ts\n#EXT-X-ENDLIST\n";
    server.add(QStringLiteral("/live/list.txt"), list, "text/plain");
    TestHttpServer::Resource slow;
    slow.body = list;
    slow.contentType = "text/plain";
    slow.bytesPerSecond = 1;
    server.add(QStringLiteral("/stalled/list.txt"), slow);
    // A list that still grows: the page played it, so its reason is the one to give.
    server.add(QStringLiteral("/growing/list.txt"), list.left(list.indexOf("#EXT-X-ENDLIST")), "text/plain");
    const QByteArray ts = tsPackets();
    const struct
    {
        const char *name;
        QString list;
        float budget;
        bool found;
        const char *reason;
    } cases[] = {
        {"served", server.url(QStringLiteral("/live/list.txt")), QVMediaSniffer::MaxBudget, true, ""},
        {"stalled", server.url(QStringLiteral("/stalled/list.txt")), 2, false, ""},
        {"growing", server.url(QStringLiteral("/growing/list.txt")), QVMediaSniffer::MaxBudget, false,
         "Live streams are not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.list.left(c.list.lastIndexOf(u'/') + 1);
        const QList<std::tuple<QString, QString, qint64, QByteArray>> responses{
            {c.list, QStringLiteral("text/plain"), list.size(), list},
            {folder + QStringLiteral("p0.ts"), QStringLiteral("application/octet-stream"), 300000, ts},
            {folder + QStringLiteral("p1.ts"), QStringLiteral("video/mp2t"), 3 * 1024 * 1024, ts},
        };
        QVMediaSniffer::setWebViewFactory([responses]() { return std::make_unique<ScriptedPage>(responses); });
        QVMediaSniffer sniffer(engine);
        RoadOutcome outcome;
        sniffer.setDelegate(&outcome);
        sniffer.setWebViewBudget(c.budget);
        sniffer.sniffingPageUrlUsingWebViewSniffer(server.url(QStringLiteral("/page.html")), {}, {});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return outcome.failed || outcome.completed; }, 120000));
        QVMediaSniffer::setWebViewFactory(nullptr);
        // The pieces stretched nothing: the road ended within its budget, or soon after the list.
        EXPECT_LE(sniffer.sniffedTime(), c.budget == QVMediaSniffer::MaxBudget ? QVMediaSniffer::SettleAfterMedia + 1 : c.budget);
        if (!c.found) {
            ASSERT_TRUE(outcome.failed.has_value());
            EXPECT_EQ(outcome.failed->localizedDescription(), QString::fromLatin1(c.reason));
            continue;
        }
        ASSERT_TRUE(outcome.completed.has_value());
        const QList<QVSniffingMedia> medias = outcome.completed->candidateMedias();
        ASSERT_EQ(medias.size(), 1);
        ASSERT_EQ(medias[0].segments().size(), 1);
        EXPECT_EQ(medias[0].segments()[0].url(), c.list);
        EXPECT_EQ(medias[0].mediaFormat(), MediaFormatCode::TS);
    }
    EngineLibrary::close(engine);
}

// What the page's document names and the page has not fetched is taken, measured as the page's
// own responses are, only when those give no media by the end of the road (settled, or the
// budget spent): a page that plays something by itself chooses as it did, a stream it played
// and could not be read keeps its reason, and a list it only names is read for what it holds.
TEST(ReelgrabSniffer, WhatThePageNamesCountsOnlyWhenItsFetchesGiveNothing)
{
    void *engine = EngineLibrary::open(QStringLiteral(CORVIDASH_LIBRARY));
    ASSERT_TRUE(engine);
    TestHttpServer server;
    const QByteArray growing = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\np0.ts\n";
    server.add(QStringLiteral("/live/list.m3u8"), growing, "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/vod/list.m3u8"), growing + "#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl");
    const qint64 big = 2 * 1024 * 1024;
    const QString a = server.url(QStringLiteral("/m/a.webm"));
    const QString b = server.url(QStringLiteral("/m/b.webm"));
    const QString small = server.url(QStringLiteral("/m/small.mp4"));
    const QString live = server.url(QStringLiteral("/live/list.m3u8"));
    const QString vod = server.url(QStringLiteral("/vod/list.m3u8"));
    using Responses = QList<std::tuple<QString, QString, qint64, QByteArray>>;
    const QString webm = QStringLiteral("video/webm");
    const QString hls = QStringLiteral("application/vnd.apple.mpegurl");
    const struct
    {
        const char *name;
        Responses fetched, named;
        bool settles;
        QStringList found; // the first address of each media, in order
        const char *reason;
    } cases[] = {
        {"named only", {}, {{a, webm, big, {}}, {b, webm, big, {}}}, true, {a, b}, ""},
        {"named only, never quiet: at the end of the budget", {}, {{a, webm, big, {}}}, false, {a}, ""},
        {"fetched beside named", {{a, webm, big, {}}}, {{b, webm, big, {}}}, true, {a}, ""},
        {"named, then fetched by the page", {{b, webm, big, {}}}, {{a, webm, big, {}}, {b, webm, big, {}}}, true, {b}, ""},
        // Measured as the page's own: below 1 MiB it is no video (no engine road ran: no reason).
        {"a small file named", {}, {{small, QStringLiteral("video/mp4"), 500000, {}}}, true, {}, ""},
        {"a finished list named", {}, {{vod, hls, 80, {}}}, true, {vod}, ""},
        {"a live list named", {}, {{live, hls, 60, {}}}, true, {}, "Live streams are not supported"},
        {"a live list played beside a file named", {{live, hls, 60, {}}}, {{a, webm, big, {}}}, true, {}, "Live streams are not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVMediaSniffer::setWebViewFactory([&c]() { return std::make_unique<ScriptedPage>(c.fetched, c.settles, c.named); });
        QVMediaSniffer sniffer(engine);
        RoadOutcome outcome;
        sniffer.setDelegate(&outcome);
        sniffer.setWebViewBudget(2);
        sniffer.sniffingPageUrlUsingWebViewSniffer(server.url(QStringLiteral("/page.html")), {}, {});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return outcome.failed || outcome.completed; }, 120000));
        QVMediaSniffer::setWebViewFactory(nullptr);
        if (c.found.isEmpty()) {
            ASSERT_TRUE(outcome.failed.has_value());
            EXPECT_EQ(outcome.failed->localizedDescription(), QString::fromLatin1(c.reason));
            continue;
        }
        ASSERT_TRUE(outcome.completed.has_value());
        QStringList found;
        for (const QVSniffingMedia &m : outcome.completed->candidateMedias())
            found << m.segments().value(0).url();
        EXPECT_EQ(found, c.found);
    }
    EngineLibrary::close(engine);
}

// A player fetches the master, then the variant and the sound it plays; a page may fetch them in
// another order, and a variant may be redirected to another address, which the page then fetches
// too. Either way the stream is the master's: its picture with its sound, each once.
TEST(ReelgrabSniffer, AMasterAndTheListsItNamesAreOneStreamInEitherOrder)
{
    void *engine = EngineLibrary::open(QStringLiteral(CORVIDASH_LIBRARY));
    ASSERT_TRUE(engine);
    TestHttpServer server;
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\np0.ts\n#EXT-X-ENDLIST\n";
    server.add(QStringLiteral("/g/master.m3u8"),
               "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",DEFAULT=YES,URI=\"sound.m3u8\"\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=320x240,AUDIO=\"a\"\npicture.m3u8\n",
               "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/g/picture.m3u8"), media, "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/g/sound.m3u8"), media, "application/vnd.apple.mpegurl");
    TestHttpServer::Resource moved;
    moved.status = 302;
    moved.location = "/cdn/picture.m3u8";
    moved.contentType.clear();
    server.add(QStringLiteral("/r/picture.m3u8"), moved);
    server.add(QStringLiteral("/cdn/picture.m3u8"), media, "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/r/master.m3u8"),
               "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=320x240\npicture.m3u8\n",
               "application/vnd.apple.mpegurl");
    const QString master = server.url(QStringLiteral("/g/master.m3u8"));
    const QString picture = server.url(QStringLiteral("/g/picture.m3u8"));
    const QString sound = server.url(QStringLiteral("/g/sound.m3u8"));
    const QString redirectingMaster = server.url(QStringLiteral("/r/master.m3u8"));
    const QString redirected = server.url(QStringLiteral("/r/picture.m3u8"));
    const QString target = server.url(QStringLiteral("/cdn/picture.m3u8"));
    const QString type = QStringLiteral("application/vnd.apple.mpegurl");
    const struct
    {
        QStringList order;
        QStringList found;
    } cases[] = {
        {{master, picture, sound}, {QStringLiteral("mp4v ") + picture + u' ' + sound, QStringLiteral("mp4a ") + sound + u' '}},
        {{picture, sound, master}, {QStringLiteral("mp4v ") + picture + u' ' + sound, QStringLiteral("mp4a ") + sound + u' '}},
        {{redirectingMaster, redirected, target}, {QStringLiteral("ts   ") + redirected + u' '}},
        {{redirected, target, redirectingMaster}, {QStringLiteral("ts   ") + redirected + u' '}},
    };
    for (const auto &c : cases) {
        const QStringList &order = c.order;
        SCOPED_TRACE(order.join(u' ').toStdString());
        QList<std::tuple<QString, QString, qint64, QByteArray>> responses;
        for (const QString &list : order)
            responses.append({list, type, 100, QByteArray("#EXTM3U\n")});
        // The page goes quiet while its lists are still being read: the road waits for them.
        QVMediaSniffer::setWebViewFactory([responses]() { return std::make_unique<ScriptedPage>(responses, true); });
        QVMediaSniffer sniffer(engine);
        RoadOutcome outcome;
        sniffer.setDelegate(&outcome);
        sniffer.sniffingPageUrlUsingWebViewSniffer(server.url(QStringLiteral("/page.html")), {}, {});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return outcome.failed || outcome.completed; }, 120000));
        QVMediaSniffer::setWebViewFactory(nullptr);
        ASSERT_TRUE(outcome.completed.has_value());
        QStringList found;
        for (const QVSniffingMedia &m : outcome.completed->candidateMedias())
            found << MediaFormatCode::toString(m.mediaFormat()) + u' ' + m.segments().value(0).url() + u' ' + m.soundUrl();
        EXPECT_EQ(found, c.found);
    }
    EngineLibrary::close(engine);
}

// --- the program, standalone ---

// The files under folder, recursively, that hold mark.
QStringList filesHolding(const QString &folder, const QByteArray &mark)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (readAll(file).contains(mark))
            out << file;
    }
    return out;
}

// Three seconds of picture and sound as DASH pieces in folder/show.mpd, numbered by a
// template, over a timeline or by their duration.
bool makeDash(const QString &folder, bool timeline)
{
    return makeMedia({"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-f", "lavfi", "-i",
                      "sine=frequency=500:duration=3", "-c:v", "mpeg4", "-g", "10", "-c:a", "aac", "-f", "dash",
                      "-seg_duration", "1", "-use_template", "1", "-use_timeline", timeline ? "1" : "0",
                      "-adaptation_sets", "id=0,streams=v id=1,streams=a", folder + "/show.mpd"});
}

// A page whose player names one source of that type.
QByteArray pageWithSource(const QString &title, const QString &src, const QString &type)
{
    return QStringLiteral("<html><head><title>%1</title></head><body><video><source src=\"%2\" type=\"%3\"></video>"
                          "</body></html>")
        .arg(title, src, type)
        .toUtf8();
}

class ReelgrabStandalone : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ffmpeg().isEmpty())
            return;
        // The suites of the parameterised cases below set up through this too.
        if (!s_clip) {
            s_clip = new QByteArray;
            s_big = new QByteArray;
        }
        const QString d = TestEnvironment::home() + QStringLiteral("/media");
        SharedMedia::copy(QStringLiteral("standalone"), d, [](const QString &made) {
            bool ok = makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-c:v", "mpeg4", made + "/clip.mp4"})
                      // Big enough (over 1 MiB) to count as media on the page-loading road.
                      && makeMedia({"-f", "lavfi", "-i", "nullsrc=s=320x240:d=2:r=15,geq=lum='random(1)*255':cb=128:cr=128", "-c:v",
                                    "libvpx", "-b:v", "20M", "-deadline", "realtime", made + "/big.webm"})
                      // A stream as sites send it: H.264 and AAC in MPEG-TS pieces.
                      && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a",
                                    "aac", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
                                    made + "/seg%d.ts", made + "/list.m3u8"})
                      // Picture and sound apart, as adaptive streaming serves them; and a film in three
                      // self-contained parts.
                      && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-c:v", "mpeg4", "-an",
                                    made + "/picture.mp4"})
                      && makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", made + "/sound.m4a"});
            for (int i = 1; i <= 3; ++i)
                ok = ok
                     && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-f", "lavfi", "-i",
                                   QStringLiteral("sine=frequency=%1:duration=1").arg(300 * i), "-c:v", "mpeg4", "-c:a", "aac",
                                   "-shortest", made + QStringLiteral("/part%1.mp4").arg(i)});
            return ok;
        });
        *s_clip = readAll(d + QStringLiteral("/clip.mp4"));
        *s_big = readAll(d + QStringLiteral("/big.webm"));
    }
    void SetUp() override
    {
        if (!s_clip || s_clip->isEmpty())
            GTEST_SKIP() << "ffmpeg missing";
        ASSERT_GT(s_big->size(), QVMediaSniffer::MinMediaBytes);
    }
    static QString downloads() { return AppPaths::downloads(); }
    // A page whose video address is put together at run time, so reading its HTML cannot find
    // it: only loading the page does.
    // The title names the download: tests of one process share the download folder.
    static void serveLatePage(TestHttpServer &server, const QString &title)
    {
        server.add(QStringLiteral("/late/big.webm"), *s_big, "video/webm");
        server.add(QStringLiteral("/late.html"),
                   QStringLiteral("<html><head><title>%1</title></head><body><script>"
                                  "setTimeout(function(){var v=document.createElement('video');v.muted=true;v.preload='auto';"
                                  "v.src='/la'+'te/'+'big'+'.we'+'bm';document.body.appendChild(v);v.play();},300);"
                                  "</script></body></html>")
                       .arg(title)
                       .toUtf8(),
                   "text/html");
    }
    static inline QByteArray *s_clip = nullptr;
    static inline QByteArray *s_big = nullptr;
};

// The page browser starts with the helper, beside the engine's start and the read of the page's
// text, unless the address names a media file or a playlist. Where the answer then shows media,
// or the text decides alone, the browser started for it is ended before the download; no page
// is run in it.
TEST_F(ReelgrabStandalone, ThePageBrowserStartsAheadUnlessTheAddressNamesMedia)
{
    TestHttpServer server;
    const QString media = TestEnvironment::home() + QStringLiteral("/media");
    server.add(QStringLiteral("/early/film.mp4"), *s_clip, "video/mp4");
    server.add(QStringLiteral("/early/list.m3u8"), readAll(media + QStringLiteral("/list.m3u8")), "application/vnd.apple.mpegurl");
    // Addresses that do not say what they hold: only the answer tells.
    server.add(QStringLiteral("/early/film"), *s_clip, "video/mp4");
    server.add(QStringLiteral("/early/list"), readAll(media + QStringLiteral("/list.m3u8")), "application/vnd.apple.mpegurl");
    for (int i = 0; QFileInfo::exists(media + QStringLiteral("/seg%1.ts").arg(i)); ++i)
        server.add(QStringLiteral("/early/seg%1.ts").arg(i), readAll(media + QStringLiteral("/seg%1.ts").arg(i)), "video/mp2t");
    const QByteArray page = "<html><head><title>Early %1</title></head><body><video src=\"/early/film\"></video></body></html>";
    server.add(QStringLiteral("/early/page.html"), QByteArray(page).replace("%1", "typed"), "text/html");
    server.add(QStringLiteral("/early/untyped"), QByteArray(page).replace("%1", "untyped"), "application/octet-stream");
    const struct
    {
        const char *name;
        const char *path;
        bool started;
        bool endedUnused; // ended before any page took it
    } cases[] = {
        {"a media file by its name", "/early/film.mp4", false, false},
        {"a playlist by its name", "/early/list.m3u8", false, false},
        {"a media file", "/early/film", true, true},
        {"a playlist", "/early/list", true, true},
        {"a page", "/early/page.html", true, false},
        {"a page sent untyped", "/early/untyped", true, false},
    };
    const QStringList logs{AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"),
                           AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-helper.log")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &log : logs)
            QFile::remove(log);
        const RunResult run = runReelgrab(server.url(QString::fromLatin1(c.path)), 30, 120000);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_FALSE(run.out.isEmpty());
        QString said;
        for (const QString &log : logs)
            said += QString::fromUtf8(readAll(log));
        EXPECT_EQ(said.contains(QStringLiteral("start up the page browser")), c.started) << said.toStdString();
        const qsizetype ended = said.indexOf(QStringLiteral("the page browser started ahead is not needed"));
        EXPECT_EQ(ended >= 0, c.endedUnused) << said.toStdString();
        if (ended >= 0) {
            const qsizetype download = said.indexOf(QStringLiteral("Downloader set url"));
            EXPECT_TRUE(download < 0 || ended < download) << said.toStdString();
        }
        EXPECT_FALSE(said.contains(QStringLiteral("the page is run"))) << said.toStdString();
        QFile::remove(run.out);
    }
}

namespace {

// The page browsers (the page-loading child and its web engine's processes) among the
// descendants of pid, as /proc shows them now.
int pageBrowsersUnder(qint64 pid)
{
    QMap<qint64, qint64> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(id));
        const qsizetype close = stat.lastIndexOf(')');
        if (close >= 0)
            parents.insert(id, stat.mid(close + 2).split(' ').value(1).toLongLong());
    }
    int browsers = 0;
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != pid)
            up = parents.value(up, 0);
        const QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(it.key()))).fileName();
        if (up == pid && (program == QLatin1String("ReelgrabWebSniffer") || program == QLatin1String("QtWebEngineProcess")))
            ++browsers;
    }
    return browsers;
}

} // namespace

// The page browser started ahead asks the page's server for nothing until it is handed the
// page: where the text decides alone, or the address is a media file, no request of a browser
// reaches the server, and the browser is gone while the download runs. A page that must be
// run is the browser's first request.
TEST_F(ReelgrabStandalone, ABrowserStartedAheadAsksNothingBeforeItsPageAndGoesUnused)
{
    const QStringList logs{AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"),
                           AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-helper.log")};
    const struct
    {
        const char *name;
        const char *path;
        const char *held; // the download, held open by the server while the helper is looked at
    } unused[] = {
        {"a page whose text decides", "/ahead/told.html", "/ahead/told.mp4"},
        {"a media file at an address that does not say so", "/ahead/film", "/ahead/film"},
    };
    for (const auto &c : unused) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        TestHttpServer::Resource held;
        held.body = *s_clip;
        held.contentType = "video/mp4";
        held.holdAfter = 4096;
        server.add(QString::fromLatin1(c.held), held);
        server.add(QStringLiteral("/ahead/told.html"),
                   "<html><head><title>Told Ahead</title></head><body><video src=\"/ahead/told.mp4\"></video></body></html>",
                   "text/html");
        for (const QString &log : logs)
            QFile::remove(log);
        const QStringList workBefore = QDir(helperWork() + QStringLiteral("/Downloading")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), helperTemp());
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(REELGRAB_PROGRAM),
                     {QStringLiteral("-u"), server.url(QString::fromLatin1(c.path)), QStringLiteral("-p"), writePrefs(20)});
        ASSERT_TRUE(helper.waitForStarted());
        // The download's request, not a look at the first kilobyte.
        const bool downloading = TestEnvironment::waitFor(
            [&] {
                const QList<QByteArray> ranges = server.ranges(QString::fromLatin1(c.held));
                return std::any_of(ranges.begin(), ranges.end(), [](const QByteArray &r) { return r != "bytes=0-1023"; });
            },
            60000);
        const bool gone = downloading && TestEnvironment::waitFor([&] { return pageBrowsersUnder(helper.processId()) == 0; }, 30000);
        const bool stillRunning = helper.state() == QProcess::Running;
        QString said;
        for (const QString &log : logs)
            said += QString::fromUtf8(readAll(log));
        if (const qint64 pid = helper.processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(helper.state() == QProcess::NotRunning || helper.waitForFinished(30000));
        ASSERT_TRUE(downloading) << helper.readAllStandardError().toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("start up the page browser"))) << said.toStdString();
        EXPECT_TRUE(stillRunning) << "the download ended before the helper was looked at";
        EXPECT_TRUE(gone) << "a page browser still runs beside the download";
        EXPECT_EQ(server.browserRequests(), QStringList());
        // The resume state of the cut download is of no later test.
        const QDir work(helperWork() + QStringLiteral("/Downloading"));
        for (const QString &folder : work.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!workBefore.contains(folder))
                QDir(work.filePath(folder)).removeRecursively();
        for (const QString &name : contents(downloads()).filter(QStringLiteral("Told Ahead")) + contents(downloads()).filter(QStringLiteral("film")))
            if (name.startsWith(u'.'))
                QFile::remove(downloads() + u'/' + name);
    }

    TestHttpServer server;
    server.add(QStringLiteral("/ahead/made.webm"), *s_big, "video/webm");
    server.add(QStringLiteral("/ahead/made.html"),
               "<html><head><title>Made Ahead</title></head><body><script>var v = document.createElement('video');"
               "v.muted = true; v.autoplay = true; v.src = ['/ahead/made', '.webm'].join(''); document.body.appendChild(v);"
               "</script></body></html>",
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/ahead/made.html")), 20);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Made Ahead.webm"));
    const QStringList asked = server.browserRequests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first(), QStringLiteral("/ahead/made.html")) << asked.join(u' ').toStdString();
    QFile::remove(run.out);
}

TEST_F(ReelgrabStandalone, DirectMediaAddress)
{
    TestHttpServer server;
    TestHttpServer::Resource r;
    r.body = *s_clip;
    r.contentType = "video/mp4";
    r.disposition = "attachment; filename=\"../../evil/direct clip.mp4\"";
    server.add(QStringLiteral("/files/direct.mp4"), r);
    const RunResult run = runReelgrab(server.url(QStringLiteral("/files/direct.mp4")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).absolutePath(), QDir(downloads()).absolutePath());
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("direct clip.mp4"));
    EXPECT_EQ(readAll(run.out), *s_clip);
}

TEST_F(ReelgrabStandalone, MediaWithoutAUsefulTypeIsDownloadedDirectly)
{
    TestHttpServer server;
    // A storage object: no extension, a neutral type; only its bytes say it is a film.
    server.add(QStringLiteral("/store/7f3a"), *s_clip, "application/octet-stream");
    // A sound file far below a kilobyte, served without a type.
    QByteArray tiny("ID3\x04\0\0\0\0\0\0", 10);
    tiny += QByteArray(400, '\x55');
    server.add(QStringLiteral("/tiny/Jingle.mp3"), tiny, "");
    struct Case
    {
        QString path;
        QByteArray body;
        QString suffix;
    } cases[] = {{QStringLiteral("/store/7f3a"), *s_clip, QStringLiteral("mp4")},
                 {QStringLiteral("/tiny/Jingle.mp3"), tiny, QStringLiteral("mp3")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const RunResult run = runReelgrab(server.url(c.path));
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).suffix(), c.suffix);
        EXPECT_EQ(readAll(run.out), c.body);
    }
}

TEST_F(ReelgrabStandalone, PageWithVideoElementAndHostileTitle)
{
    TestHttpServer server;
    server.add(QStringLiteral("/v/movie.mp4"), *s_clip, "video/mp4");
    QString hostile = QStringLiteral("../../x\x01\x1f") + QString(400, u'A');
    server.add(QStringLiteral("/page.html"),
               (QStringLiteral("<html><head><title>%1</title></head><body><video src=\"/v/movie.mp4\"></video></body></html>")
                    .arg(hostile))
                   .toUtf8(),
               "text/html; charset=utf-8");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/page.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QFileInfo info(run.out);
    EXPECT_EQ(info.absolutePath(), QDir(downloads()).absolutePath());
    EXPECT_LE(info.fileName().toUtf8().size(), 255);
    EXPECT_FALSE(info.fileName().contains(u'/'));
    for (QChar ch : info.fileName())
        EXPECT_GE(ch.unicode(), 0x20);
    EXPECT_EQ(readAll(run.out), *s_clip);
}

TEST_F(ReelgrabStandalone, PageWithHlsPlaylistOnly)
{
    TestHttpServer server;
    const QString d = TestEnvironment::home() + QStringLiteral("/media");
    server.add(QStringLiteral("/hls/list.m3u8"), readAll(d + QStringLiteral("/list.m3u8")), "application/vnd.apple.mpegurl");
    QByteArray joined;
    for (int i = 0; QFileInfo::exists(d + QStringLiteral("/seg%1.ts").arg(i)); ++i) {
        const QByteArray part = readAll(d + QStringLiteral("/seg%1.ts").arg(i));
        server.add(QStringLiteral("/hls/seg%1.ts").arg(i), part, "video/mp2t");
        joined += part;
    }
    server.add(QStringLiteral("/hls.html"),
               "<html><head><title>Stream</title></head><body><video><source src=\"/hls/list.m3u8\" "
               "type=\"application/x-mpegURL\"></video></body></html>",
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/hls.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Copied into MP4 as users expect, every stream kept, the picture's packets untouched.
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Stream.mp4"));
    EXPECT_TRUE(probe(run.out, QStringLiteral("format=format_name")).contains(QStringLiteral("mp4")));
    EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type,codec_name")).split(u'\n'),
              (QStringList{QStringLiteral("h264,video"), QStringLiteral("aac,audio")}));
    writeFile(d + QStringLiteral("/joined.ts"), joined);
    for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
        const QStringList expected = packets({d + QStringLiteral("/joined.ts")}, kind, true);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(packets({run.out}, kind, true), expected) << kind.toStdString();
    }
    EXPECT_EQ(contents(downloads()).filter(QStringLiteral("Stream")), QStringList{QStringLiteral("Stream.mp4")});
}

// A stream whose home disk fills while its pieces come: the helper fails for want of room, and
// its next run, once the disk has room, asks for no piece again: neither those written before
// the wait nor those received and not written, which waited off the full disk.
TEST_F(ReelgrabStandalone, AStreamCutByAFullHomeIsNotFetchedAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    const QString folder = TestEnvironment::home() + QStringLiteral("/media/cut");
    QDir().mkpath(folder);
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=10", "-c:v", "libx264", "-preset",
                           "ultrafast", "-g", "2", "-an", "-f", "hls", "-hls_time", "0.2", "-hls_list_size", "0",
                           "-hls_segment_filename", folder + "/seg%d.ts", folder + "/list.m3u8"}));
    TestHttpServer server;
    QList<qint64> ends; // where each piece ends in the joined stream
    for (int i = 0; QFileInfo::exists(folder + QStringLiteral("/seg%1.ts").arg(i)); ++i) {
        const QByteArray piece = readAll(folder + QStringLiteral("/seg%1.ts").arg(i));
        server.add(QStringLiteral("/cut/seg%1.ts").arg(i), piece, "video/mp2t");
        ends << (ends.isEmpty() ? 0 : ends.last()) + piece.size();
    }
    ASSERT_GE(ends.size(), 10);
    server.add(QStringLiteral("/cut/list.m3u8"), readAll(folder + QStringLiteral("/list.m3u8")), "application/vnd.apple.mpegurl");
    SmallDisk disk(helperWork());
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    // The engine is told of plenty of room: the disk itself refuses the write.
    const ScopedVariable plenty("CORVIDASH_FREE_BYTES", std::to_string(int64_t(8) << 30));
    ASSERT_TRUE(disk.fill(ends.last() / 2 + 64 * 1024));
    const QString url = server.url(QStringLiteral("/cut/list.m3u8"));
    const RunResult cut = runReelgrab(url);
    EXPECT_NE(cut.code, 0) << cut.out.toStdString();
    qint64 kept = -1;
    for (QDirIterator it(helperWork(), {QStringLiteral("*.cvpart")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        kept = QFileInfo(it.next()).size();
    const qsizetype whole = std::upper_bound(ends.begin(), ends.end(), kept) - ends.begin();
    ASSERT_GE(whole, 2) << "kept " << kept << " of " << ends.last();
    ASSERT_LT(whole, ends.size());
    disk.makeRoom();
    const RunResult run = runReelgrab(url);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    for (qsizetype i = 0; i < ends.size(); ++i)
        EXPECT_EQ(server.requests(QStringLiteral("/cut/seg%1.ts").arg(i)), 1) << "piece " << i << ", " << whole << " written whole";
}

// What a player reads of one kind of stream ("v" or "a") of a file: its packets, the time from
// the first packet's start to the last one's (seconds), and the frames they decode to.
struct StreamReading
{
    int packets = 0;
    double span = 0;
    int frames = 0;
};

StreamReading readStream(const QString &file, const QString &kind)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(ffprobe, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), kind}
                             + args + QStringList{QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    StreamReading r;
    double first = 0, last = 0;
    for (const QString &line : run({QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time")}).split(u'\n', Qt::SkipEmptyParts)) {
        const double at = line.section(u',', 0, 0).toDouble();
        first = r.packets == 0 ? at : std::min(first, at);
        last = r.packets == 0 ? at : std::max(last, at);
        ++r.packets;
    }
    r.span = last - first;
    r.frames = run({QStringLiteral("-count_frames"), QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames")})
                   .section(u'\n', 0, 0)
                   .toInt();
    return r;
}

// A stream saved from HLS or DASH keeps every packet of each of its streams up to the last, and
// plays every frame: fragmented MP4 pieces give packets without durations, and a copy or a join
// that ended its tracks where their last packets start hid the last sound packet and the last
// picture.
TEST_F(ReelgrabStandalone, EveryPacketOfAnHlsStreamIsInTheSavedFile)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/whole");
    const struct
    {
        const char *name;
        QStringList codecs;
        bool fragments; // pieces of fragmented MP4 after an init section, else MPEG-TS
        bool dash = false; // a manifest of picture and sound apart, joined once fetched
    } cases[] = {
        {"vp9-opus-fmp4", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}, true},
        {"h264-aac-fmp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, true},
        {"h264-aac-ts", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, false},
        {"vp9-opus-dash", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}, true, true},
        {"h264-aac-dash", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString folder = d + u'/' + name;
        const QString piece = c.fragments ? QStringLiteral("seg%d.m4s") : QStringLiteral("seg%d.ts");
        QDir().mkpath(folder);
        QStringList args{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
        args += c.codecs;
        args += QStringList{"-g", "10", "-shortest"};
        const QString whole = folder + (c.fragments ? QStringLiteral("/whole.mp4") : QStringLiteral("/whole.ts"));
        const QString list = c.dash ? QStringLiteral("/show.mpd") : QStringLiteral("/list.m3u8");
        if (c.dash)
            args += QStringList{folder + QStringLiteral("/made.mp4")};
        else if (c.fragments)
            args += QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4"};
        else
            args += QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0"};
        if (!c.dash)
            args += QStringList{"-hls_segment_filename", folder + u'/' + piece, folder + list};
        if (!makeMedia(args)
            || (c.dash && !makeMedia({"-i", folder + "/made.mp4", "-c", "copy", "-f", "dash", "-dash_segment_type", "mp4", "-seg_duration", "1", folder + list}))) {
            ADD_FAILURE() << "ffmpeg cannot make " << c.name;
            continue;
        }
        TestHttpServer server;
        for (const QString &f : QDir(folder).entryList(QDir::Files))
            server.add(u'/' + name + u'/' + f, readAll(folder + u'/' + f),
                       f.endsWith(QLatin1String(".m3u8"))  ? "application/vnd.apple.mpegurl"
                       : f.endsWith(QLatin1String(".mpd")) ? "application/dash+xml"
                       : c.fragments                       ? "video/mp4"
                                                           : "video/mp2t");
        // The pieces joined after their init section, what the stream plays (DASH: each kind
        // its own, picture first as made).
        const auto join = [&](const QString &init, const QString &pieces, const QString &to) {
            QByteArray joined = c.fragments ? readAll(folder + u'/' + init) : QByteArray();
            for (int i = c.dash ? 1 : 0; QFileInfo::exists(folder + u'/' + QString(pieces).replace(QStringLiteral("%d"), QString::number(i))); ++i)
                joined += readAll(folder + u'/' + QString(pieces).replace(QStringLiteral("%d"), QString::number(i)));
            writeFile(to, joined);
            return to;
        };
        const QString picture = c.dash ? join(QStringLiteral("init-stream0.m4s"), QStringLiteral("chunk-stream0-0000%d.m4s"), folder + QStringLiteral("/v.mp4"))
                                       : join(QStringLiteral("init.mp4"), piece, whole);
        const QString sound = c.dash ? join(QStringLiteral("init-stream1.m4s"), QStringLiteral("chunk-stream1-0000%d.m4s"), folder + QStringLiteral("/a.mp4"))
                                     : whole;
        const RunResult run = runReelgrab(server.url(u'/' + name + list));
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
            SCOPED_TRACE(kind.toStdString());
            const StreamReading want = readStream(kind == u'v' ? picture : sound, kind);
            const StreamReading saved = readStream(run.out, kind);
            ASSERT_GT(want.packets, 1);
            EXPECT_EQ(saved.packets, want.packets);
            EXPECT_NEAR(saved.span, want.span, 0.002);
            EXPECT_EQ(saved.frames, want.frames);
        }
        QFile::remove(run.out);
    }
}

// Sites serve the sound of an HLS stream as a rendition of its own: it is fetched with the
// chosen picture and both end in one MP4.
TEST_F(ReelgrabStandalone, HlsMasterWithASeparateSoundGroup)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/group");
    QDir().mkpath(d);
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-c:v", "libx264", "-preset",
                           "ultrafast", "-g", "10", "-an", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
                           d + "/v%d.ts", d + "/video.m3u8"}));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", "-f", "hls", "-hls_time",
                           "1", "-hls_list_size", "0", "-hls_segment_filename", d + "/a%d.ts", d + "/audio.m3u8"}));
    TestHttpServer server;
    QByteArray picture, sound;
    for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name)) {
        server.add(QStringLiteral("/group/") + file, readAll(d + u'/' + file),
                   file.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
        if (file.endsWith(QLatin1String(".ts")))
            (file.startsWith(u'v') ? picture : sound) += readAll(d + u'/' + file);
    }
    server.add(QStringLiteral("/group/master.m3u8"),
               "#EXTM3U\n"
               "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio.m3u8\"\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.42c00d,mp4a.40.2\",AUDIO=\"aud\"\n"
               "video.m3u8\n",
               "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/group.html"),
               pageWithSource(QStringLiteral("Grouped sound"), QStringLiteral("/group/master.m3u8"),
                              QStringLiteral("application/x-mpegURL")),
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/group.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Grouped sound.mp4"));
    // Picture and sound, each read by ffprobe, each with all of its packets.
    EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type,codec_name")).split(u'\n'),
              (QStringList{QStringLiteral("h264,video"), QStringLiteral("aac,audio")}));
    writeFile(d + QStringLiteral("/picture.ts"), picture);
    writeFile(d + QStringLiteral("/sound.ts"), sound);
    const QStringList expected = packets({d + QStringLiteral("/picture.ts")}, QStringLiteral("v"), true);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(packets({run.out}, QStringLiteral("v"), true), expected);
    EXPECT_EQ(packets({run.out}, QStringLiteral("a"), true), packets({d + QStringLiteral("/sound.ts")}, QStringLiteral("a"), true));
    EXPECT_EQ(server.gets(QStringLiteral("/group/a0.ts")), 1);
}

// Pages that keep their media in element attributes, as players and lazy loaders write them:
// the set-up as JSON (entities and all), a list of sources on a plain div, lazy sources. Of
// two films the larger is saved, picture and sound.
TEST_F(ReelgrabStandalone, AddressesKeptInElementAttributesAreSaved)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/attributes");
    QDir().mkpath(d);
    for (const auto &[name, size, tone] : {std::tuple{"small", "160x120", "300"}, std::tuple{"large", "320x240", "600"}})
        ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=1:size=%1:rate=10").arg(QLatin1String(size)),
                               "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=1").arg(QLatin1String(tone)),
                               "-c:v", "mpeg4", "-c:a", "aac", "-shortest", d + QStringLiteral("/%1.mp4").arg(QLatin1String(name))}));
    const QString large = d + QStringLiteral("/large.mp4");
    TestHttpServer server;
    server.add(QStringLiteral("/films/small.mp4"), readAll(d + QStringLiteral("/small.mp4")), "video/mp4");
    server.add(QStringLiteral("/films/large.mp4"), readAll(large), "video/mp4");
    const QString protocolRelative = server.url(QStringLiteral("/films/large.mp4")).mid(5);
    const QString forms[] = {
        QStringLiteral("<video class='video-js' controls preload='none' data-setup='{\"fluid\": true, \"sources\": ["
                       "{\"src\": \"/films/small.mp4\", \"type\": \"video/mp4\", \"label\": \"360p\"}, "
                       "{\"src\": \"/films/large.mp4\", \"type\": \"video/mp4\", \"label\": \"720p\"}]}'></video>"),
        QStringLiteral("<div class=\"player\" data-config=\"{&quot;sources&quot;:[{&quot;src&quot;:&quot;films/small.mp4&quot;,"
                       "&quot;label&quot;:&quot;360p&quot;},{&quot;src&quot;:&quot;films/large.mp4?x=1&amp;y=2&quot;,"
                       "&quot;label&quot;:&quot;720p&quot;}]}\"></div>"),
        QStringLiteral("<div class='js-player' data-sources='[{\"src\":\"/films/small.mp4\",\"type\":\"video/mp4\",\"res\":\"360\"},"
                       "{\"src\":\"%1\",\"type\":\"video/mp4\",\"res\":\"720\"}]'></div>")
            .arg(protocolRelative),
        QStringLiteral("<video class='lazyload' preload='none'><source data-src='/films/small.mp4' type='video/mp4' label='360p'>"
                       "<source data-src='/films/large.mp4' type='video/mp4' label='720p'></video>"),
        QStringLiteral("<video class='lazy' muted playsinline data-src='/films/large.mp4'></video>"),
        QStringLiteral("<video><source data-srcset='/films/small.mp4 640w, /films/large.mp4 1280w' type='video/mp4'></video>"),
    };
    const QStringList picture = packets({large}, QStringLiteral("v"));
    const QStringList sound = packets({large}, QStringLiteral("a"));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_FALSE(sound.isEmpty());
    int n = 0;
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        const QString page = QStringLiteral("/form%1.html").arg(++n);
        server.add(page,
                   QStringLiteral("<html><head><title>Attribute form %1</title></head><body>%2</body></html>").arg(n).arg(form).toUtf8(),
                   "text/html");
        // Hardly any time for the page loader: the page's HTML must name the film.
        const RunResult run = runReelgrab(server.url(page), 2);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Attribute form %1.mp4").arg(n));
        EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type,width,height")).split(u'\n'),
                  (QStringList{QStringLiteral("video,320,240"), QStringLiteral("audio")}));
        EXPECT_EQ(packets({run.out}, QStringLiteral("v")), picture);
        EXPECT_EQ(packets({run.out}, QStringLiteral("a")), sound);
    }
    EXPECT_EQ(server.gets(QStringLiteral("/films/small.mp4")), 0);
}

// The kinds of HLS master real sites serve, each behind a page: one picture listed once per
// sound group, a sound-only variant that is also the group's rendition, variants that carry
// their own sound beside a sound-only one, and a master with no sound at all. The saved MP4
// holds the tallest picture and the sound its entry names.
TEST_F(ReelgrabStandalone, HlsMasterKindsGiveTheRightPictureAndSound)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/kinds");
    QDir().mkpath(d);
    const QStringList hls{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename"};
    auto picture = [&](const QString &name, const char *size, const char *tone) {
        QStringList args{"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=2:size=%1:rate=10").arg(QLatin1String(size))};
        if (tone)
            args << "-f"
                 << "lavfi"
                 << "-i" << QStringLiteral("sine=frequency=%1:duration=2").arg(QLatin1String(tone)) << "-c:a"
                 << "aac";
        else
            args << "-an";
        return makeMedia(args << "-c:v"
                              << "libx264"
                              << "-preset"
                              << "ultrafast"
                              << "-g"
                              << "10" << hls
                              << d + u'/' + name + QStringLiteral("%d.ts") << d + u'/' + name + QStringLiteral(".m3u8"));
    };
    auto sound = [&](const QString &name, const char *tone) {
        return makeMedia(QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=2").arg(QLatin1String(tone)),
                                     "-c:a", "aac"}
                         << hls << d + u'/' + name + QStringLiteral("%d.ts") << d + u'/' + name + QStringLiteral(".m3u8"));
    };
    ASSERT_TRUE(picture(QStringLiteral("ps"), "160x120", nullptr));
    ASSERT_TRUE(picture(QStringLiteral("pl"), "320x240", nullptr));
    ASSERT_TRUE(picture(QStringLiteral("ms"), "160x120", "900"));
    ASSERT_TRUE(picture(QStringLiteral("ml"), "320x240", "900"));
    ASSERT_TRUE(sound(QStringLiteral("s1"), "300"));
    ASSERT_TRUE(sound(QStringLiteral("s2"), "500"));
    ASSERT_TRUE(sound(QStringLiteral("s3"), "700"));
    TestHttpServer server;
    QMap<QString, QByteArray> joined; // the pieces of each stream, one after another
    for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name)) {
        server.add(QStringLiteral("/kinds/") + file, readAll(d + u'/' + file),
                   file.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
        if (file.endsWith(QLatin1String(".ts")))
            joined[file.left(2)] += readAll(d + u'/' + file);
    }
    for (auto it = joined.cbegin(); it != joined.cend(); ++it)
        writeFile(d + QStringLiteral("/joined-%1.ts").arg(it.key()), it.value());
    const QByteArray video = "CODECS=\"avc1.42c00d,mp4a.40.2\"";
    struct Kind
    {
        const char *name;
        QByteArray master;
        QString picture, sound; // streams whose packets the MP4 holds; no sound: none
    } kinds[] = {
        {"a picture once per sound group",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud1\",NAME=\"English\",AUTOSELECT=YES,DEFAULT=YES,URI=\"s1.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud2\",NAME=\"English\",AUTOSELECT=YES,DEFAULT=YES,URI=\"s2.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud3\",NAME=\"English\",AUTOSELECT=YES,DEFAULT=YES,URI=\"s3.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,"
             + video + ",AUDIO=\"aud1\"\nps.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=320x240,"
             + video + ",AUDIO=\"aud1\"\npl.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=320x240,CODECS=\"avc1.42c00d,ac-3\",AUDIO=\"aud2\"\npl.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=1100000,RESOLUTION=320x240,CODECS=\"avc1.42c00d,ec-3\",AUDIO=\"aud3\"\npl.m3u8\n",
         QStringLiteral("pl"), QStringLiteral("s2")},
        {"a sound-only variant that is the group's rendition",
         "#EXTM3U\n"
         "#EXT-X-STREAM-INF:AUDIO=\"600k\",BANDWIDTH=300000,"
             + video + ",RESOLUTION=160x120\nps.m3u8\n"
                       "#EXT-X-STREAM-INF:AUDIO=\"600k\",BANDWIDTH=900000,"
             + video + ",RESOLUTION=320x240\npl.m3u8\n"
                       "#EXT-X-STREAM-INF:AUDIO=\"600k\",BANDWIDTH=64000,CODECS=\"mp4a.40.2\",DEFAULT=YES\ns1.m3u8\n"
                       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"600k\",NAME=\"Audio\",AUTOSELECT=YES,DEFAULT=YES,URI=\"s1.m3u8\"\n",
         QStringLiteral("pl"), QStringLiteral("s1")},
        {"variants with their own sound, and a sound-only one",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"bb\",NAME=\"Main\",AUTOSELECT=YES,DEFAULT=YES\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"bb\",NAME=\"Other\",AUTOSELECT=NO,DEFAULT=NO,URI=\"s3.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=300000,"
             + video + ",RESOLUTION=160x120,AUDIO=\"bb\"\nms.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=900000,"
             + video + ",RESOLUTION=320x240,AUDIO=\"bb\"\nml.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\",AUDIO=\"bb\"\ns2.m3u8\n",
         QStringLiteral("ml"), QStringLiteral("ml")},
        {"no sound at all",
         "#EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x120,CODECS=\"avc1.42c00d\"\nps.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=320x240,CODECS=\"avc1.42c00d\"\npl.m3u8\n",
         QStringLiteral("pl"), QString()},
    };
    int n = 0;
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        ++n;
        server.add(QStringLiteral("/kinds/master%1.m3u8").arg(n), kind.master, "application/vnd.apple.mpegurl");
        const QString title = QStringLiteral("Master kind %1").arg(n);
        server.add(QStringLiteral("/kind%1.html").arg(n),
                   pageWithSource(title, QStringLiteral("/kinds/master%1.m3u8").arg(n), QStringLiteral("application/x-mpegURL")),
                   "text/html");
        const RunResult run = runReelgrab(server.url(QStringLiteral("/kind%1.html").arg(n)), 2);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).fileName(), title + QStringLiteral(".mp4"));
        QStringList streams{QStringLiteral("h264,video,320,240")};
        if (!kind.sound.isEmpty())
            streams << QStringLiteral("aac,audio");
        EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_name,codec_type,width,height")).split(u'\n'), streams);
        const QStringList expected = packets({d + QStringLiteral("/joined-%1.ts").arg(kind.picture)}, QStringLiteral("v"), true);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(packets({run.out}, QStringLiteral("v"), true), expected);
        if (!kind.sound.isEmpty()) {
            EXPECT_EQ(packets({run.out}, QStringLiteral("a"), true),
                      packets({d + QStringLiteral("/joined-%1.ts").arg(kind.sound)}, QStringLiteral("a"), true));
        }
    }
}

// Durations written with a fraction ("2.0") are what real manifests carry.
TEST_F(ReelgrabStandalone, DashWithDecimalDurations)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/decimal");
    QDir().mkpath(d);
    ASSERT_TRUE(makeDash(d, false));
    QString manifest = QString::fromUtf8(readAll(d + QStringLiteral("/show.mpd")));
    const QRegularExpression whole(QStringLiteral("(<SegmentTemplate[^>]*\\b(?:duration|timescale)=\")(\\d+)\""));
    ASSERT_TRUE(manifest.contains(whole)) << manifest.toStdString();
    manifest.replace(whole, QStringLiteral("\\1\\2.0\""));
    manifest.replace(whole, QStringLiteral("\\1\\2.0\""));
    TestHttpServer server;
    for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name))
        server.add(QStringLiteral("/decimal/") + file, readAll(d + u'/' + file), "video/iso.segment");
    server.add(QStringLiteral("/decimal/show.mpd"), manifest.toUtf8(), "application/dash+xml");
    server.add(QStringLiteral("/decimal.html"),
               pageWithSource(QStringLiteral("Decimal"), QStringLiteral("/decimal/show.mpd"), QStringLiteral("application/dash+xml")),
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/decimal.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString() << manifest.toStdString();
    QByteArray joined = readAll(d + QStringLiteral("/init-stream0.m4s"));
    for (const QString &file : QDir(d).entryList({QStringLiteral("chunk-stream0-*")}, QDir::Files, QDir::Name))
        joined += readAll(d + u'/' + file);
    writeFile(d + QStringLiteral("/joined.mp4"), joined);
    const QStringList picture = packets({d + QStringLiteral("/joined.mp4")}, QStringLiteral("v"));
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(packets({run.out}, QStringLiteral("v")), picture);
}

namespace {

// Settings whose join touches mark and never ends, as a slow one on a big file; empty on failure.
QString slowJoinPrefs(const QString &mark)
{
    const QString slowJoin = TestEnvironment::home() + QStringLiteral("/slow-join.sh");
    writeFile(slowJoin, QStringLiteral("#!/bin/sh\ntouch '%1'\nexec sleep 600\n").arg(mark).toUtf8());
    if (!QFile::setPermissions(slowJoin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    const QString prefs = TestEnvironment::home() + QStringLiteral("/slow-join.plist");
    writeFile(prefs, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>download-webview-seconds</key><integer>20</integer>"
                                    "<key>download-ffmpeg</key><string>%1</string></dict></plist>\n")
                         .arg(slowJoin)
                         .toUtf8());
    return prefs;
}

} // namespace

// A file made of picture and sound apart shows under its name only whole: a quit while a
// piece comes, or while the join runs, leaves no file under that name; a whole run puts the
// whole file there.
TEST_F(ReelgrabStandalone, AStreamJoinedFromPiecesShowsItsNameOnlyWhole)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/hidden-until-whole");
    QDir().mkpath(d);
    ASSERT_TRUE(makeDash(d, false));
    const QString mark = TestEnvironment::home() + QStringLiteral("/join-started");
    const QString prefs = slowJoinPrefs(mark);
    ASSERT_FALSE(prefs.isEmpty());
    // The last piece of picture, which comes after the sound.
    const QString lastPiece = QStringLiteral("chunk-stream0-00003.m4s");
    ASSERT_TRUE(QFileInfo::exists(d + u'/' + lastPiece));
    const struct
    {
        const char *name;
        int signal;
        bool atJoin; // else while the last piece comes
    } moments[] = {{"SIGTERM mid-download", SIGTERM, false},
                   {"SIGHUP mid-download", SIGHUP, false},
                   {"SIGTERM as the join starts", SIGTERM, true},
                   {"SIGHUP as the join starts", SIGHUP, true}};
    const QDir work(helperWork() + QStringLiteral("/Downloading"));
    const QStringList workBefore = work.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int n = 0;
    for (const auto &m : moments) {
        SCOPED_TRACE(m.name);
        const QString title = QStringLiteral("Quit Mid Join %1").arg(++n);
        const QString folder = QStringLiteral("/q%1/").arg(n);
        TestHttpServer server;
        for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name)) {
            TestHttpServer::Resource r;
            r.body = readAll(d + u'/' + file);
            r.contentType = file.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment";
            if (!m.atJoin && file == lastPiece)
                r.holdAfter = 8;
            server.add(folder + file, r);
        }
        server.add(folder + QStringLiteral("page.html"),
                   pageWithSource(title, folder + QStringLiteral("show.mpd"), QStringLiteral("application/dash+xml")), "text/html");
        QFile::remove(mark);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), helperTemp());
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(REELGRAB_PROGRAM),
                     {QStringLiteral("-u"), server.url(folder + QStringLiteral("page.html")), QStringLiteral("-p"), prefs});
        ASSERT_TRUE(helper.waitForStarted());
        const bool reached = TestEnvironment::waitFor(
            [&] { return m.atJoin ? QFileInfo::exists(mark) : server.gets(folder + lastPiece) > 0; }, 60000);
        const QStringList during = contents(downloads()).filter(title);
        ::kill(pid_t(helper.processId()), m.signal);
        EXPECT_TRUE(helper.waitForFinished(30000));
        ASSERT_TRUE(reached) << helper.readAllStandardError().toStdString();
        for (const QStringList &seen : {during, contents(downloads()).filter(title)})
            for (const QString &name : seen)
                EXPECT_TRUE(name.startsWith(u'.')) << name.toStdString() << " is seen before it is whole";
    }
    // The pieces kept to resume from are of no later test.
    for (const QString &folder : work.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!workBefore.contains(folder))
            QDir(work.filePath(folder)).removeRecursively();

    // A whole run: the name holds the whole file, and nothing hidden stays beside it.
    TestHttpServer server;
    for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name))
        server.add(QStringLiteral("/whole/") + file, readAll(d + u'/' + file), "video/iso.segment");
    server.add(QStringLiteral("/whole/page.html"),
               pageWithSource(QStringLiteral("Whole Join"), QStringLiteral("/whole/show.mpd"), QStringLiteral("application/dash+xml")),
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/whole/page.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Whole Join.mp4"));
    EXPECT_EQ(QFileInfo(run.out).absolutePath(), QFileInfo(downloads()).absoluteFilePath());
    EXPECT_FALSE(packets({run.out}, QStringLiteral("v")).isEmpty());
    EXPECT_FALSE(packets({run.out}, QStringLiteral("a")).isEmpty());
    EXPECT_EQ(contents(downloads()).filter(QStringLiteral("Whole Join")), QStringList{QStringLiteral("Whole Join.mp4")});
    QFile::remove(run.out); // a repeat in this home finds the name free again
}

namespace {

// Stopped (SIGSTOP) at a hold of its own: /proc says "T".
bool heldStill(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray stat = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) == 'T';
}

} // namespace

// A quit signal as a finished stream is made into its file (an HLS stream copied into MP4 in
// the helper, DASH picture and sound joined by ffmpeg): the run ends saying what was done.
// Either the file took its name whole, the run gives it and keeps no pieces that would make it
// a second time; or nothing shows under the name and the same command gives the whole file.
TEST_F(ReelgrabStandalone, AQuitAsTheFileIsMadeEndsWithWhatWasDone)
{
    const QString hls = TestEnvironment::home() + QStringLiteral("/media");
    const QString dash = TestEnvironment::home() + QStringLiteral("/media/quit-as-made");
    QDir().mkpath(dash);
    ASSERT_TRUE(makeDash(dash, false));
    const struct
    {
        const char *name;
        bool dash;
        int signal;
    } cases[] = {{"HLS, SIGTERM", false, SIGTERM}, {"HLS, SIGINT", false, SIGINT}, {"HLS, SIGHUP", false, SIGHUP}, {"DASH, SIGTERM", true, SIGTERM}, {"DASH, SIGINT", true, SIGINT}, {"DASH, SIGHUP", true, SIGHUP}};
    const QDir work(helperWork() + QStringLiteral("/Downloading"));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = QStringLiteral("Quit As Made %1").arg(++n);
        const QString folder = QStringLiteral("/made%1/").arg(n);
        TestHttpServer server;
        const QString from = c.dash ? dash : hls;
        for (const QString &file : QDir(from).entryList(QDir::Files, QDir::Name)) {
            const bool list = file == QLatin1String(c.dash ? "show.mpd" : "list.m3u8");
            if (!list && !file.endsWith(QLatin1String(c.dash ? ".m4s" : ".ts")))
                continue;
            server.add(folder + file, readAll(from + u'/' + file),
                       list ? (c.dash ? "application/dash+xml" : "application/vnd.apple.mpegurl") : "video/iso.segment");
        }
        const QString page = folder + QStringLiteral("page.html");
        server.add(page,
                   pageWithSource(title, folder + (c.dash ? QStringLiteral("show.mpd") : QStringLiteral("list.m3u8")),
                                  c.dash ? QStringLiteral("application/dash+xml") : QStringLiteral("application/x-mpegURL")),
                   "text/html");
        const QStringList workBefore = work.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), helperTemp());
        env.insert(QStringLiteral("REELGRAB_STOP_BEFORE_NAMING"), QStringLiteral("1"));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(REELGRAB_PROGRAM), {QStringLiteral("-u"), server.url(page), QStringLiteral("-p"), writePrefs(20)});
        ASSERT_TRUE(helper.waitForStarted());
        // Held once every piece is in, before anything is made of them: the signal waits there
        // and is taken as the making starts.
        const bool held = TestEnvironment::waitFor([&] { return heldStill(helper.processId()); }, 60000);
        ::kill(pid_t(helper.processId()), c.signal);
        ::kill(pid_t(helper.processId()), SIGCONT);
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_TRUE(held) << helper.readAllStandardError().toStdString();
        const QString said = QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
        const QString err = QString::fromLocal8Bit(helper.readAllStandardError());
        QStringList shown = contents(downloads()).filter(title);
        shown.erase(std::remove_if(shown.begin(), shown.end(), [](const QString &name) { return name.startsWith(u'.'); }), shown.end());
        QStringList workAfter = work.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &was : workBefore)
            workAfter.removeOne(was);
        QString file = downloads() + u'/' + title + QStringLiteral(".mp4");
        if (helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0) {
            EXPECT_EQ(said, file) << err.toStdString();
            EXPECT_EQ(shown, QStringList{QFileInfo(file).fileName()});
            EXPECT_EQ(workAfter, QStringList()) << "pieces of a finished download kept";
        } else {
            ASSERT_EQ(helper.exitCode(), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("stopped; the same command continues"))) << err.toStdString();
            EXPECT_EQ(shown, QStringList()) << "named though the run says it stopped";
            const RunResult again = runReelgrab(server.url(page));
            ASSERT_EQ(again.code, 0) << again.err.toStdString();
            EXPECT_EQ(QFileInfo(again.out).absolutePath(), QFileInfo(downloads()).absoluteFilePath());
            file = again.out;
        }
        // Whole: every picture and sound FFmpeg reads from the same list or manifest.
        for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
            // MPEG-TS pieces are re-framed into MP4: their decoded frames are compared.
            const QStringList expected = packets({server.url(folder + (c.dash ? QStringLiteral("show.mpd") : QStringLiteral("list.m3u8")))},
                                                 kind, !c.dash);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(packets({file}, kind, !c.dash), expected) << kind.toStdString() << " of " << file.toStdString();
        }
        QFile::remove(file);
    }
}

// Picture and sound of a DASH stream that end apart: the file holds the packets of both that
// FFmpeg reads from the same manifest, no more and no fewer. FFmpeg asks for numbered pieces up
// to the presentation's whole seconds over the piece length, and one more: a piece the
// server has past the players' count (sound's lead-in running over) is read where that number
// reaches it, and left where it does not (a presentation of 2.5 s counts three pieces, and
// FFmpeg reads three of the sound's four).
TEST_F(ReelgrabStandalone, DashPictureAndSoundEndingApartAreJoinedWhole)
{
    const struct
    {
        const char *name;
        const char *picture, *sound; // seconds
        int soundPieces;             // of those the server has, as FFmpeg reads them
    } forms[] = {{"sound longer", "2", "2.6", 3},
                 {"picture longer", "2.6", "2", 3},
                 {"as long as each other", "3", "3", 4},
                 {"a presentation of a fraction, the sound a piece further", "2.5", "3.2", 3}};
    int n = 0;
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        const QString d = TestEnvironment::home() + QStringLiteral("/media/apart%1").arg(++n);
        QDir().mkpath(d);
        ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=%1:size=160x120:rate=10").arg(QLatin1String(f.picture)),
                               "-f", "lavfi", "-i", QStringLiteral("sine=frequency=500:duration=%1").arg(QLatin1String(f.sound)), "-c:v",
                               "mpeg4", "-g", "10", "-c:a", "aac", "-f", "dash", "-seg_duration", "1", "-use_template", "1",
                               "-use_timeline", "0", "-adaptation_sets", "id=0,streams=v id=1,streams=a", d + "/show.mpd"}));
        TestHttpServer server;
        const QString folder = QStringLiteral("/apart%1/").arg(n);
        for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name))
            server.add(folder + file, readAll(d + u'/' + file), file.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment");
        const QString title = QStringLiteral("Apart %1").arg(n);
        server.add(folder + QStringLiteral("page.html"),
                   pageWithSource(title, folder + QStringLiteral("show.mpd"), QStringLiteral("application/dash+xml")), "text/html");
        const RunResult run = runReelgrab(server.url(folder + QStringLiteral("page.html")));
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        const QString soundPieces = QStringLiteral("%1chunk-stream1-%2.m4s").arg(folder);
        EXPECT_EQ(server.gets(soundPieces.arg(f.soundPieces, 5, 10, QLatin1Char('0'))), 1);
        EXPECT_EQ(server.gets(soundPieces.arg(f.soundPieces + 1, 5, 10, QLatin1Char('0'))), 0) << "a piece the manifest does not count";
        for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
            const QStringList expected = packets({server.url(folder + QStringLiteral("show.mpd"))}, kind);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(packets({run.out}, kind), expected) << kind.toStdString();
        }
        QFile::remove(run.out);
    }
}

// A run stopped while its file is made of whole pieces: the same command makes it from them
// without asking the server for any piece again, under the same name, leaving nothing beside it.
TEST_F(ReelgrabStandalone, AStreamStoppedAsItsFileIsMadeIsMadeNextFromThePiecesItHas)
{
    const QString hls = TestEnvironment::home() + QStringLiteral("/media");
    const QString dash = TestEnvironment::home() + QStringLiteral("/media/stopped-making");
    QDir().mkpath(dash);
    ASSERT_TRUE(makeDash(dash, false));
    const QString mark = TestEnvironment::home() + QStringLiteral("/making-started");
    const QString prefs = slowJoinPrefs(mark);
    ASSERT_FALSE(prefs.isEmpty());
    const struct
    {
        const char *name;
        bool dash;
    } cases[] = {{"DASH, stopped as picture and sound are joined", true}, {"HLS, stopped as it is copied into MP4", false}};
    const QDir work(helperWork() + QStringLiteral("/Downloading"));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = QStringLiteral("Stopped Making %1").arg(++n);
        const QString folder = QStringLiteral("/stopped%1/").arg(n);
        const QString from = c.dash ? dash : hls;
        TestHttpServer server;
        QStringList pieces;
        for (const QString &file : QDir(from).entryList(QDir::Files, QDir::Name)) {
            const bool list = file == QLatin1String(c.dash ? "show.mpd" : "list.m3u8");
            if (!list && !file.endsWith(QLatin1String(c.dash ? ".m4s" : ".ts")))
                continue;
            server.add(folder + file, readAll(from + u'/' + file),
                       list ? (c.dash ? "application/dash+xml" : "application/vnd.apple.mpegurl") : "video/iso.segment");
            if (!list)
                pieces << folder + file;
        }
        const QString page = folder + QStringLiteral("page.html");
        server.add(page,
                   pageWithSource(title, folder + (c.dash ? QStringLiteral("show.mpd") : QStringLiteral("list.m3u8")),
                                  c.dash ? QStringLiteral("application/dash+xml") : QStringLiteral("application/x-mpegURL")),
                   "text/html");
        const QStringList workBefore = work.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QFile::remove(mark);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), helperTemp());
        // HLS is copied in the helper itself: held before, the signal is taken as the copy starts.
        if (!c.dash)
            env.insert(QStringLiteral("REELGRAB_STOP_BEFORE_NAMING"), QStringLiteral("1"));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(REELGRAB_PROGRAM), {QStringLiteral("-u"), server.url(page), QStringLiteral("-p"), prefs});
        ASSERT_TRUE(helper.waitForStarted());
        const bool reached = TestEnvironment::waitFor([&] { return c.dash ? QFileInfo::exists(mark) : heldStill(helper.processId()); }, 60000);
        ::kill(pid_t(helper.processId()), SIGTERM);
        ::kill(pid_t(helper.processId()), SIGCONT);
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_TRUE(reached) << helper.readAllStandardError().toStdString();
        const QString file = downloads() + u'/' + title + QStringLiteral(".mp4");
        if (helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0) {
            // Made whole before the signal was taken: nothing is left to make again.
            EXPECT_EQ(QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed(), file);
        } else {
            ASSERT_EQ(helper.exitCode(), 1) << helper.readAllStandardError().toStdString();
            QMap<QString, int> before;
            for (const QString &piece : std::as_const(pieces))
                before[piece] = server.gets(piece);
            const RunResult again = runReelgrab(server.url(page));
            ASSERT_EQ(again.code, 0) << again.err.toStdString();
            EXPECT_EQ(again.out, file) << again.err.toStdString();
            for (const QString &piece : std::as_const(pieces))
                EXPECT_EQ(server.gets(piece), before.value(piece)) << piece.toStdString() << " asked for again";
        }
        EXPECT_EQ(contents(downloads()).filter(title), QStringList{QFileInfo(file).fileName()});
        QStringList workAfter = work.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &was : workBefore)
            workAfter.removeOne(was);
        EXPECT_EQ(workAfter, QStringList()) << "pieces of a finished download kept";
        EXPECT_FALSE(packets({file}, QStringLiteral("v")).isEmpty());
        QFile::remove(file);
    }
}

namespace {

// The media of the manifest forms below, made into d: streams as ffmpeg cuts them, and what each
// kind of stream, joined, plays.
bool makeManifestForms(const QString &d)
{
    const QStringList hlsPieces{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0"};
    const QStringList hls = hlsPieces + QStringList{"-hls_segment_filename"};
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"};
    QDir().mkpath(d + QStringLiteral("/hls"));
    if (!makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-an"} << x264 << hls
                                                                                                      << d + QStringLiteral("/hls/v%d.ts") << d + QStringLiteral("/hls/video.m3u8")))
        return false;
    if (!makeMedia(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac"} << hls
                                                                                                    << d + QStringLiteral("/hls/a%d.ts") << d + QStringLiteral("/hls/audio.m3u8")))
        return false;
    // Two runs of picture and sound whose clocks each start again.
    QDir().mkpath(d + QStringLiteral("/disc"));
    for (const char *run : {"r0", "r1"})
        if (!makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-f", "lavfi", "-i",
                                   "sine=frequency=600:duration=2", "-c:a", "aac"}
                       << x264 << hls << d + QStringLiteral("/disc/%1_%d.ts").arg(QLatin1String(run))
                       << d + QStringLiteral("/disc/%1.m3u8").arg(QLatin1String(run))))
            return false;
    // DASH: picture alone; and two periods made apart, the first naming its pieces by
    // bandwidth and number, the second by time over a timeline.
    const QStringList dash{"-f", "dash", "-seg_duration", "1", "-use_template", "1"};
    QDir().mkpath(d + QStringLiteral("/pic"));
    if (!makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-an"} << x264 << dash
                                                                                                      << "-use_timeline"
                                                                                                      << "0" << d + QStringLiteral("/pic/show.mpd")))
        return false;
    const QStringList periodInputs{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-f", "lavfi", "-i",
                                   "sine=frequency=300:duration=1.9", "-c:a", "aac", "-b:a", "64k", "-b:v", "200k"};
    const QStringList sets{"-adaptation_sets", "id=0,streams=v id=1,streams=a"};
    QDir().mkpath(d + QStringLiteral("/p0"));
    QDir().mkpath(d + QStringLiteral("/p1"));
    if (!makeMedia(QStringList(periodInputs) << x264 << dash << sets << "-use_timeline"
                                             << "0"
                                             << "-init_seg_name"
                                             << "init-$RepresentationID$-$Bandwidth$.m4s"
                                             << "-media_seg_name"
                                             << "chunk-$RepresentationID$-$Bandwidth$-$Number%05d$.m4s" << d + QStringLiteral("/p0/show.mpd")))
        return false;
    if (!makeMedia(QStringList(periodInputs) << x264 << dash << sets << "-use_timeline"
                                             << "1"
                                             << "-media_seg_name"
                                             << "chunk-$RepresentationID$-$Time$.m4s" << d + QStringLiteral("/p1/show.mpd")))
        return false;
    // Further shapes: fragmented MP4 whose initialization changes at a discontinuity; one file
    // cut by byte ranges; a second sound language; DASH over a timeline for BaseURLs on three levels.
    QDir().mkpath(d + QStringLiteral("/fmp4"));
    for (const char *run : {"r0", "r1"})
        if (!makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-f", "lavfi", "-i",
                                   "sine=frequency=700:duration=2", "-c:a", "aac", "-b:v",
                                   run == std::string("r0") ? "100k" : "300k"}
                       << x264 << hlsPieces << "-hls_segment_type"
                       << "fmp4"
                       << "-hls_fmp4_init_filename" << QStringLiteral("%1-init.mp4").arg(QLatin1String(run))
                       << "-hls_segment_filename" << d + QStringLiteral("/fmp4/%1_%d.m4s").arg(QLatin1String(run))
                       << d + QStringLiteral("/fmp4/%1.m3u8").arg(QLatin1String(run))))
            return false;
    QDir().mkpath(d + QStringLiteral("/ranges"));
    if (!makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-f", "lavfi", "-i",
                               "sine=frequency=800:duration=3", "-c:a", "aac"}
                   << x264 << hlsPieces << "-hls_flags"
                   << "single_file"
                   << d + QStringLiteral("/ranges/one.m3u8")))
        return false;
    if (!makeMedia(QStringList{"-f", "lavfi", "-i", "sine=frequency=250:duration=2", "-c:a", "aac"} << hls
                                                                                                    << d + QStringLiteral("/hls/g%d.ts") << d + QStringLiteral("/hls/german.m3u8")))
        return false;
    QDir().mkpath(d + QStringLiteral("/levels"));
    if (!makeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-f", "lavfi", "-i",
                               "sine=frequency=900:duration=3", "-c:a", "aac"}
                   << x264 << dash << sets << "-use_timeline"
                   << "1" << d + QStringLiteral("/levels/show.mpd")))
        return false;

    // What the saved file must hold: each kind's streams as these files (in d), one after another,
    // play them.
    auto joined = [&](const QString &name, const QStringList &parts) {
        QByteArray all;
        for (const QString &part : parts)
            all += readAll(d + u'/' + part);
        writeFile(d + u'/' + name, all);
    };
    QStringList hlsPicture, hlsSound, discAll, picPieces;
    for (int i = 0; QFileInfo::exists(d + QStringLiteral("/hls/v%1.ts").arg(i)); ++i)
        hlsPicture << QStringLiteral("hls/v%1.ts").arg(i);
    for (int i = 0; QFileInfo::exists(d + QStringLiteral("/hls/a%1.ts").arg(i)); ++i)
        hlsSound << QStringLiteral("hls/a%1.ts").arg(i);
    for (const char *run : {"r0", "r1"})
        for (int i = 0; QFileInfo::exists(d + QStringLiteral("/disc/%1_%2.ts").arg(QLatin1String(run)).arg(i)); ++i)
            discAll << QStringLiteral("disc/%1_%2.ts").arg(QLatin1String(run)).arg(i);
    picPieces << QStringLiteral("pic/init-stream0.m4s");
    for (const QString &file : QDir(d + QStringLiteral("/pic")).entryList({QStringLiteral("chunk-stream0-*")}, QDir::Files, QDir::Name))
        picPieces << QStringLiteral("pic/") + file;
    auto pieces = [&](const QString &folder, const QString &init, const QString &prefix) {
        QStringList out{folder + u'/' + init};
        QStringList files = QDir(d + u'/' + folder).entryList({prefix + u'*'}, QDir::Files, QDir::Name);
        // By the number or time that ends the name, a negative time first.
        const QRegularExpression last(QStringLiteral("[-_](-?\\d+)\\.m4s$"));
        std::stable_sort(files.begin(), files.end(), [&](const QString &a, const QString &b) {
            return last.match(a).captured(1).toLongLong() < last.match(b).captured(1).toLongLong();
        });
        for (const QString &f : files)
            out << folder + u'/' + f;
        return out;
    };
    joined(QStringLiteral("hls-picture.ts"), hlsPicture);
    joined(QStringLiteral("hls-sound.ts"), hlsSound);
    joined(QStringLiteral("disc-all.ts"), discAll);
    joined(QStringLiteral("pic-all.mp4"), picPieces);
    joined(QStringLiteral("p0-picture.mp4"), pieces(QStringLiteral("p0"), QStringLiteral("init-0-200000.m4s"), QStringLiteral("chunk-0-")));
    joined(QStringLiteral("p1-picture.mp4"), pieces(QStringLiteral("p1"), QStringLiteral("init-stream0.m4s"), QStringLiteral("chunk-0-")));
    joined(QStringLiteral("p0-sound.mp4"), pieces(QStringLiteral("p0"), QStringLiteral("init-1-64000.m4s"), QStringLiteral("chunk-1-")));
    joined(QStringLiteral("p1-sound.mp4"), pieces(QStringLiteral("p1"), QStringLiteral("init-stream1.m4s"), QStringLiteral("chunk-1-")));
    QStringList rangedParts;
    for (const QString &file : QDir(d + QStringLiteral("/ranges")).entryList({QStringLiteral("*.ts")}, QDir::Files))
        rangedParts << QStringLiteral("ranges/") + file;
    joined(QStringLiteral("ranged-all.ts"), rangedParts);
    joined(QStringLiteral("fmp4-r0.mp4"), pieces(QStringLiteral("fmp4"), QStringLiteral("r0-init.mp4"), QStringLiteral("r0_")));
    joined(QStringLiteral("fmp4-r1.mp4"), pieces(QStringLiteral("fmp4"), QStringLiteral("r1-init.mp4"), QStringLiteral("r1_")));
    joined(QStringLiteral("levels-picture.mp4"), pieces(QStringLiteral("levels"), QStringLiteral("init-stream0.m4s"), QStringLiteral("chunk-stream0-")));
    joined(QStringLiteral("levels-sound.mp4"), pieces(QStringLiteral("levels"), QStringLiteral("init-stream1.m4s"), QStringLiteral("chunk-stream1-")));
    return true;
}

// A playlist or manifest in a shape real sites serve, one a test case, so that ctest runs them
// side by side.
struct ManifestForm
{
    const char *id;
    const char *name;
    const char *path;     // what is handed over
    const char *sentence; // a refusal's reason; empty: saved
    const char *streams;  // the saved file's kinds of streams, in order, apart by blanks
    const char *picture;  // files (apart by blanks) whose packets, one after another, the saved picture holds
    const char *sound;
    // Compared decoded where the container re-frames a stream (MPEG-TS sources; a picture whose
    // parameters change between periods carries them in its key frames), else packet by packet.
    bool pictureDecoded;
    bool soundDecoded;
};

const char liveRefusal[] = "Live streams are not supported";
const ManifestForm manifestForms[] = {
    {"MasterAtAnAddressWithoutItsEnding", "1: master at an address without .m3u8", "/forms/hls/master", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"MasterSentAsSound", "1: master sent as audio/mpegurl", "/forms/hls/master-sent-as-sound", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"MasterWhoseAddressDiffersByItsQuery", "1: master whose address differs only by its query", "/forms/play?f=master", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"MasterNamedByAPagesSource", "1: master named by a page's source", "/forms/source.html", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"MasterNamedByAPlayerSetUp", "1: master named by a player set-up", "/forms/config.html", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"MasterNamedInAFrame", "1: master named in a frame", "/forms/frame.html", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"MasterNamedInAPlayersOwnElement", "1: master named by a source in a player's own element", "/forms/video-js.html", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"DashWhoseTypesCarryParameters", "DASH whose types carry parameters (CMAF)", "/forms/p1/cmaf.mpd", "", "video audio", "p1-picture.mp4", "p1-sound.mp4", true, false},
    {"DiscontinuityWhereClocksStartAgain", "2: discontinuity where the clocks start again", "/forms/disc/joined.m3u8", "", "video audio", "disc-all.ts", "disc-all.ts", true, true},
    {"DashWithPictureOnly", "3: DASH with picture only", "/forms/pic/show.mpd", "", "video", "pic-all.mp4", "", false, false},
    {"DashAtAnAddressNamingNoManifest", "3: the same at an address naming no manifest, as text/xml", "/forms/pic/manifest", "", "video", "pic-all.mp4", "", false, false},
    {"DashOfTwoPeriods", "4: DASH of two periods", "/forms/multi.mpd", "", "video audio", "p0-picture.mp4 p1-picture.mp4", "p0-sound.mp4 p1-sound.mp4", true, false},
    {"NewInitializationAfterADiscontinuity", "a new initialization after a discontinuity", "/forms/fmp4/joined.m3u8", "", "video audio", "fmp4-r0.mp4 fmp4-r1.mp4", "fmp4-r0.mp4 fmp4-r1.mp4", true, false},
    {"ByteRangesWithoutAnOffset", "byte ranges without an offset", "/forms/ranges/no-offsets.m3u8", "", "video audio", "ranged-all.ts", "ranged-all.ts", true, true},
    {"TwoSoundLanguagesTheDefaultTaken", "two sound languages, the default taken", "/forms/hls/languages", "", "video audio", "hls-picture.ts", "hls-sound.ts", true, true},
    {"BaseUrlOnThreeLevels", "BaseURL on three levels, an open timeline repeat", "/forms/manifests/levels.mpd", "", "video audio", "levels-picture.mp4", "levels-sound.mp4", false, false},
    {"DashWhoseSoundStopsAfterThePeriod", "DASH whose sound stops after the first period", "/forms/sound-stops.mpd", "The manifest's sound does not run through every period", "", "", "", false, false},
    {"LivePlaylistNamedByAPlayerSetUp", "5: live playlist named by a player set-up", "/forms/live.html", liveRefusal, "", "", "", false, false},
    {"LivePlaylistSentAsSound", "5: live playlist sent as audio/mpegurl", "/forms/live-sent-as-sound", liveRefusal, "", "", "", false, false},
};

class ReelgrabManifestForm : public ReelgrabStandalone, public ::testing::WithParamInterface<size_t>
{
};

} // namespace

// Playlists and manifests in the shapes real sites serve them, each handed over as a user
// would (the address itself, a page's source, a player set-up, a frame) and judged by the
// streams and packets of what the helper saved. A playlist is known by its first line and a
// manifest by its root element, whatever the address or the type says.
TEST_P(ReelgrabManifestForm, ManifestFormsKeepEveryStreamTheyName)
{
    const ManifestForm &form = manifestForms[GetParam()];
    const QString d = TestEnvironment::home() + QStringLiteral("/media/forms");
    ASSERT_TRUE(SharedMedia::copy(QStringLiteral("forms"), d, makeManifestForms));
    TestHttpServer server;
    const auto typeOf = [](const QString &name) -> QByteArray {
        if (name.endsWith(QLatin1String(".m3u8")))
            return "application/vnd.apple.mpegurl";
        if (name.endsWith(QLatin1String(".mpd")))
            return "application/dash+xml";
        return name.endsWith(QLatin1String(".ts")) ? "video/mp2t" : "video/iso.segment";
    };
    const QRegularExpression shifted(QStringLiteral("^(chunk-.*-)(\\d{5})\\.m4s$"));
    const QRegularExpression primed(QStringLiteral("^(chunk-\\d+-)-\\d+\\.m4s$"));
    for (const QString &folder : {QStringLiteral("hls"), QStringLiteral("disc"), QStringLiteral("pic"), QStringLiteral("p0"),
                                  QStringLiteral("p1"), QStringLiteral("fmp4"), QStringLiteral("ranges")})
        for (const QString &file : QDir(d + u'/' + folder).entryList(QDir::Files, QDir::Name)) {
            const QByteArray bytes = readAll(d + u'/' + folder + u'/' + file);
            QString name = file;
            // The first period numbers its pieces from 5.
            if (const auto m = shifted.match(file); m.hasMatch() && folder == QLatin1String("p0"))
                name = m.captured(1) + QStringLiteral("%1.m4s").arg(m.captured(2).toInt() + 4, 5, 10, QLatin1Char('0'));
            // The encoder's priming puts the first sound piece before 0, which its timeline writes as 0.
            if (const auto m = primed.match(file); m.hasMatch())
                name = m.captured(1) + QStringLiteral("0.m4s");
            server.add(QStringLiteral("/forms/%1/%2").arg(folder, name), bytes, typeOf(file));
        }

    // An HLS master whose sound is a rendition of its own.
    const QByteArray master = "#EXTM3U\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio.m3u8\"\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.42c00d,mp4a.40.2\",AUDIO=\"aud\"\n"
                              "video.m3u8\n";
    server.add(QStringLiteral("/forms/hls/master"), master, "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/forms/hls/master-sent-as-sound"), master, "audio/mpegurl");
    // The same behind one address whose query alone tells the lists apart.
    auto underQuery = [&](const QString &list) {
        QByteArray text = readAll(d + QStringLiteral("/hls/") + list);
        text.replace("\n", "\nhls/").replace("\nhls/#", "\n#").replace("\nhls/\n", "\n\n");
        return text.endsWith("hls/") ? text.chopped(4) : text;
    };
    server.add(QStringLiteral("/forms/play?f=master"), QByteArray(master).replace("audio.m3u8", "play?f=audio").replace("video.m3u8", "play?f=video"),
               "application/x-mpegurl");
    server.add(QStringLiteral("/forms/play?f=video"), underQuery(QStringLiteral("video.m3u8")), "application/x-mpegurl");
    server.add(QStringLiteral("/forms/play?f=audio"), underQuery(QStringLiteral("audio.m3u8")), "application/x-mpegurl");
    auto page = [&](const QString &path, const QString &title, const QString &body) {
        server.add(path, QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>").arg(title, body).toUtf8(),
                   "text/html");
    };
    page(QStringLiteral("/forms/source.html"), QStringLiteral("Form source"),
         QStringLiteral("<video><source src=\"hls/master\" type=\"application/x-mpegURL\"></video>"));
    page(QStringLiteral("/forms/config.html"), QStringLiteral("Form config"),
         QStringLiteral("<div id=\"p\"></div><script>jwplayer('p').setup({file: '/forms/hls/master'});</script>"));
    page(QStringLiteral("/forms/frame.html"), QStringLiteral("Form frame"), QStringLiteral("<iframe src=\"inner.html\"></iframe>"));
    // A player's own element around the source, as video.js and media players write it.
    page(QStringLiteral("/forms/video-js.html"), QStringLiteral("Form player element"),
         QStringLiteral("<video-js id=\"p\" class=\"vjs-default-skin\" controls><source src=\"hls/master\" "
                        "type=\"application/x-mpegURL\"></video-js>"));
    page(QStringLiteral("/forms/inner.html"), QStringLiteral("Inner"), QStringLiteral("<video src=\"/forms/hls/master\"></video>"));

    // The entries of a run's playlist (its initialization, durations and pieces), and two runs
    // joined at a discontinuity.
    auto entries = [&](const QString &folder, const char *run) {
        QByteArray out;
        for (const QByteArray &line : readAll(d + QStringLiteral("/%1/%2.m3u8").arg(folder, QLatin1String(run))).split('\n'))
            if (line.startsWith("#EXT-X-MAP") || line.startsWith("#EXTINF") || (!line.isEmpty() && !line.startsWith('#')))
                out += line + '\n';
        return out;
    };
    auto discontinuity = [&](const QString &folder, const QByteArray &version) {
        return "#EXTM3U\n#EXT-X-VERSION:" + version + "\n#EXT-X-TARGETDURATION:2\n" + entries(folder, "r0")
               + "#EXT-X-DISCONTINUITY\n" + entries(folder, "r1") + "#EXT-X-ENDLIST\n";
    };
    server.add(QStringLiteral("/forms/disc/joined.m3u8"), discontinuity(QStringLiteral("disc"), "3"), "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/forms/pic/manifest"), readAll(d + QStringLiteral("/pic/show.mpd")), "text/xml");
    // Two periods, each with its own pieces, BaseURL and numbering.
    auto periodOf = [&](const QString &folder, const QString &start) {
        const QString text = QString::fromUtf8(readAll(d + u'/' + folder + QStringLiteral("/show.mpd")));
        const QRegularExpression body(QStringLiteral("<Period[^>]*>(.*)</Period>"), QRegularExpression::DotMatchesEverythingOption);
        return QStringLiteral("<Period id=\"%1\" duration=\"PT2S\"><BaseURL>%1/</BaseURL>%2</Period>")
            .arg(folder, body.match(text).captured(1).replace(QStringLiteral("startNumber=\"1\""), start));
    };
    server.add(QStringLiteral("/forms/multi.mpd"),
               (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                               "type=\"static\" mediaPresentationDuration=\"PT4S\" minBufferTime=\"PT2S\" "
                               "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">")
                + periodOf(QStringLiteral("p0"), QStringLiteral("startNumber=\"5\""))
                + periodOf(QStringLiteral("p1"), QStringLiteral("startNumber=\"1\"")) + QStringLiteral("</MPD>"))
                   .toUtf8(),
               "application/dash+xml");
    // Sound in the first period only.
    server.add(QStringLiteral("/forms/sound-stops.mpd"),
               (QStringLiteral("<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT5S\">")
                + periodOf(QStringLiteral("p0"), QStringLiteral("startNumber=\"5\""))
                + periodOf(QStringLiteral("pic"), QStringLiteral("startNumber=\"1\"")).replace(QStringLiteral("PT2S"), QStringLiteral("PT3S"))
                + QStringLiteral("</MPD>"))
                   .toUtf8(),
               "application/dash+xml");
    // CMAF writes its types with parameters.
    server.add(QStringLiteral("/forms/p1/cmaf.mpd"),
               QString::fromUtf8(readAll(d + QStringLiteral("/p1/show.mpd")))
                   .replace(QStringLiteral("mimeType=\"video/mp4\""), QStringLiteral("mimeType=\"video/mp4 profiles='cmfc'\""))
                   .replace(QStringLiteral("mimeType=\"audio/mp4\""), QStringLiteral("mimeType=\"Audio/MP4; profiles=cmfc\""))
                   .toUtf8(),
               "application/dash+xml");
    // A live playlist: no master, no end.
    const QByteArray live = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n" + entries(QStringLiteral("disc"), "r0").replace("r0_", "disc/r0_");
    server.add(QStringLiteral("/forms/live"), live, "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/forms/live-sent-as-sound"), live, "audio/mpegurl");
    page(QStringLiteral("/forms/live.html"), QStringLiteral("Form live"),
         QStringLiteral("<script>jwplayer('p').setup({file: '/forms/live', autostart: true});</script>"));

    // A new initialization after the discontinuity.
    server.add(QStringLiteral("/forms/fmp4/joined.m3u8"), discontinuity(QStringLiteral("fmp4"), "7"), "application/vnd.apple.mpegurl");
    // Byte ranges without an offset: each follows the one before in the same file.
    server.add(QStringLiteral("/forms/ranges/no-offsets.m3u8"),
               QString::fromUtf8(readAll(d + QStringLiteral("/ranges/one.m3u8")))
                   .replace(QRegularExpression(QStringLiteral("(#EXT-X-BYTERANGE:\\d+)@\\d+")), QStringLiteral("\\1"))
                   .toUtf8(),
               "application/vnd.apple.mpegurl");
    // Two sound languages, English the default.
    server.add(QStringLiteral("/forms/hls/languages"),
               QByteArray(master).replace("#EXT-X-MEDIA", "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\","
                                                          "DEFAULT=NO,AUTOSELECT=YES,URI=\"german.m3u8\"\n#EXT-X-MEDIA"),
               "application/vnd.apple.mpegurl");
    // BaseURL on the MPD (an absolute path), the period and each representation; the picture's
    // timeline repeats up to the period's end.
    {
        QString text = QString::fromUtf8(readAll(d + QStringLiteral("/levels/show.mpd")));
        text.replace(QRegularExpression(QStringLiteral("<Period ([^>]*)>")),
                     QStringLiteral("<BaseURL>/forms/levels/</BaseURL><Period \\1 duration=\"PT3S\"><BaseURL>media/</BaseURL>"));
        text.replace(QRegularExpression(QStringLiteral("(<Representation id=\"(\\d)\"[^>]*>)")), QStringLiteral("\\1<BaseURL>rep\\2/</BaseURL>"));
        text.replace(QRegularExpression(QStringLiteral("(<Representation id=\"0\".*?<SegmentTimeline>).*?(</SegmentTimeline>)"),
                                        QRegularExpression::DotMatchesEverythingOption),
                     QStringLiteral("\\1<S t=\"0\" d=\"10240\" r=\"-1\"/>\\2"));
        server.add(QStringLiteral("/forms/manifests/levels.mpd"), text.toUtf8(), "application/dash+xml");
        for (const QString &file : QDir(d + QStringLiteral("/levels")).entryList({QStringLiteral("*.m4s")}, QDir::Files))
            server.add(QStringLiteral("/forms/levels/media/rep%1/%2").arg(file.contains(QLatin1String("stream0")) ? QStringLiteral("0") : QStringLiteral("1"), file),
                       readAll(d + QStringLiteral("/levels/") + file), "video/iso.segment");
    }

    auto files = [&](const char *names) {
        QStringList out;
        for (const QString &name : QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts))
            out << d + u'/' + name;
        return out;
    };
    SCOPED_TRACE(form.name);
    const QStringList before = contents(downloads());
    const RunResult run = runReelgrab(server.url(QLatin1String(form.path)), 2);
    if (*form.sentence) {
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(form.sentence))) << run.err.toStdString();
        EXPECT_EQ(contents(downloads()), before);
        return;
    }
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).suffix(), QStringLiteral("mp4"));
    EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type")).split(u'\n'), QString::fromLatin1(form.streams).split(u' '));
    const QStringList picture = packets(files(form.picture), QStringLiteral("v"), form.pictureDecoded);
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(packets({run.out}, QStringLiteral("v"), form.pictureDecoded), picture);
    if (*form.sound) {
        const QStringList sound = packets(files(form.sound), QStringLiteral("a"), form.soundDecoded);
        ASSERT_FALSE(sound.isEmpty());
        EXPECT_EQ(packets({run.out}, QStringLiteral("a"), form.soundDecoded), sound);
    }
}

INSTANTIATE_TEST_SUITE_P(Form, ReelgrabManifestForm, ::testing::Range<size_t>(0, std::size(manifestForms)),
                         [](const ::testing::TestParamInfo<size_t> &info) { return std::string(manifestForms[info.param].id); });

namespace {

// Each file the cases below serve, and the encoder arguments that make it.
QStringList heldFileArgs(const QString &file)
{
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10"};
    const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=520:duration=1"};
    if (file == QLatin1String("film.webm"))
        return picture + sound + QStringList{"-c:v", "libvpx", "-c:a", "libopus"};
    if (file == QLatin1String("film.ogg"))
        return picture + sound + QStringList{"-c:v", "libtheora", "-c:a", "libvorbis"};
    if (file == QLatin1String("film.ts"))
        return picture + sound + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "mpegts"};
    if (file == QLatin1String("song.m4a"))
        return sound + QStringList{"-c:a", "aac"};
    if (file == QLatin1String("song.aac"))
        return sound + QStringList{"-c:a", "aac", "-f", "adts"};
    return sound + QStringList{"-c:a", "libmp3lame"};
}

struct HeldCase
{
    const char *id;
    const char *name;
    const char *file;    // what the address serves
    const char *path;    // the address, under which a page with the element stands at path.html
    const char *type;    // the answer's type
    const char *element; // the page's element; empty: the address itself is asked for
    bool audioOnly;
    const char *suffix;
    const char *streams; // codec and kind of each stream, in order
    bool same;           // the result holds the file's packets as they came; else converted or copied
};

const HeldCase heldCases[] = {
    {"WebmBehindMp4", "WebM behind .mp4 and video/mp4", "film.webm", "/held/film.mp4", "video/mp4", "video", false, "webm",
     "vp8,video\nopus,audio", true},
    {"OggBehindWebm", "Ogg behind .webm and video/webm", "film.ogg", "/held/clip.webm", "video/webm", "video", false, "ogg",
     "theora,video\nvorbis,audio", true},
    // An <audio> source is classed MP3.
    {"AacInMp4FromAudio", "AAC in MP4 from an <audio> element", "song.m4a", "/held/song.m4a", "audio/mp4", "audio", false, "m4a",
     "aac,audio", true},
    {"Mp3BehindMp4", "MP3 behind .mp4 and video/mp4", "song.mp3", "/held/track.mp4", "video/mp4", "video", false, "mp3", "mp3,audio",
     true},
    {"AdtsBehindMp3", "ADTS sound behind .mp3 and audio/mpeg", "song.aac", "/held/tune.mp3", "audio/mpeg", "audio", false, "aac",
     "aac,audio", true},
    // Copied into MP4, each stream once (MPEG-TS would list them twice).
    {"TsBehindMp4", "MPEG-TS behind .mp4 and video/mp4", "film.ts", "/held/stream.mp4", "video/mp4", "video", false, "mp4",
     "h264,video\naac,audio", false},
    {"WebmStraight", "WebM straight, sent as video/mp4", "film.webm", "/direct/film.mp4", "video/mp4", "", false, "webm",
     "vp8,video\nopus,audio", true},
    {"AacInMp4Straight", "AAC in MP4 straight, sent as audio/mpeg", "song.m4a", "/direct/song.mp3", "audio/mpeg", "", false, "m4a",
     "aac,audio", true},
    {"SoundOnlyAacInMp4", "sound only: AAC in MP4 classed MP3 is extracted", "song.m4a", "/held/song.m4a", "audio/mp4", "audio", true,
     "mp3", "mp3,audio", false},
    {"SoundOnlyMp3BehindMp4", "sound only: MP3 behind .mp4 is kept as it came", "song.mp3", "/held/track.mp4", "video/mp4", "video",
     true, "mp3", "mp3,audio", true},
    {"SoundOnlyWebm", "sound only: WebM behind .mp4", "film.webm", "/held/film.mp4", "video/mp4", "video", true, "mp3", "mp3,audio",
     false},
    {"SoundOnlyOgg", "sound only: Ogg behind .webm", "film.ogg", "/held/clip.webm", "video/webm", "video", true, "mp3", "mp3,audio",
     false},
    {"SoundOnlyAacInMp4Straight", "sound only: AAC in MP4 straight, sent as audio/mpeg", "song.m4a", "/direct/song.mp3", "audio/mpeg",
     "", true, "mp3", "mp3,audio", false},
};

class ReelgrabHeldFile : public ReelgrabStandalone, public ::testing::WithParamInterface<size_t>
{
};

} // namespace

// A downloaded file is named and finished by what its bytes hold, whatever the address's
// ending, the element or the answer's type said: in the video mode it keeps its streams under
// its own container's extension; in the sound-only mode real MP3 is kept as it came and
// anything else has its sound extracted. One run a case, so that each stays short on a busy machine.
TEST_P(ReelgrabHeldFile, FilesAreNamedAndFinishedByWhatTheyHold)
{
    const HeldCase &c = heldCases[GetParam()];
    SCOPED_TRACE(c.name);
    const QString d = TestEnvironment::home() + QStringLiteral("/media/held");
    QDir().mkpath(d);
    const QString source = d + u'/' + QLatin1String(c.file);
    ASSERT_TRUE(makeMedia(heldFileArgs(QLatin1String(c.file)) + QStringList{source})) << c.file;

    TestHttpServer server;
    const QString path = QLatin1String(c.path);
    server.add(path, readAll(source), c.type);
    QString address = path;
    if (*c.element) {
        address += QStringLiteral(".html");
        server.add(address,
                   QStringLiteral("<html><head><title>Held %1</title></head><body><%2 src=\"%3\"></%2></body></html>")
                       .arg(QString::fromLatin1(c.file).replace(u'.', u' '), QLatin1String(c.element), path)
                       .toUtf8(),
                   "text/html");
    }
    const QStringList before = contents(downloads());
    const RunResult run = runReelgrab(server.url(address), 2, 90000, QStringLiteral(REELGRAB_PROGRAM),
                                      c.audioOnly ? QStringList{QStringLiteral("-a")} : QStringList{});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).suffix(), QLatin1String(c.suffix)) << run.out.toStdString();
    const QString streams = QLatin1String(c.streams);
    EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_name,codec_type")), streams);
    // Only the saved file is new: no placeholder stays under the name first reserved.
    QStringList added = contents(downloads());
    for (const QString &old : before)
        added.removeOne(old);
    EXPECT_EQ(added, QStringList{QFileInfo(run.out).fileName()});
    if (c.same) {
        const QString kind = streams.contains(QLatin1String("video")) ? QStringLiteral("v") : QStringLiteral("a");
        const QStringList expected = packets({source}, kind);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(packets({run.out}, kind), expected);
        EXPECT_EQ(packets({run.out}, QStringLiteral("a")), packets({source}, QStringLiteral("a")));
    } else {
        // Extracted, or copied into another container: as long as what it came from.
        EXPECT_NEAR(probe(run.out, QStringLiteral("format=duration")).toDouble(), 1.0, 0.2);
    }
    QFile::remove(run.out);
}

INSTANTIATE_TEST_SUITE_P(Case, ReelgrabHeldFile, ::testing::Range<size_t>(0, std::size(heldCases)),
                         [](const ::testing::TestParamInfo<size_t> &info) { return std::string(heldCases[info.param].id); });

// Each failure road ends with its sentence, the one the row shows, and leaves nothing under
// the user's name.
TEST_F(ReelgrabStandalone, FailuresSayWhy)
{
    TestHttpServer server;
    server.add(QStringLiteral("/empty.html"), "<html><head><title>Nothing</title></head><body>text</body></html>", "text/html");
    server.add(QStringLiteral("/broken.html"),
               "<html><head><title>Broken</title></head><body><video src=\"/gone/Broken.mp4\"></video></body></html>",
               "text/html");
    server.add(QStringLiteral("/live.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/s0.ts\n",
               "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/s0.ts"), QByteArray(4096, 'x'), "video/mp2t");
    // A port that was just free: nothing listens there.
    quint16 closed = 0;
    {
        TestHttpServer gone;
        closed = QUrl(gone.url(QStringLiteral("/"))).port();
    }
    struct Case
    {
        QString url;
        QString sentence;
    };
    const Case cases[] = {
        {server.url(QStringLiteral("/empty.html")), QStringLiteral("No video found on this page")},
        {server.url(QStringLiteral("/broken.html")), QStringLiteral("The server answered 404 Not Found")},
        // The page itself is missing: the server's answer, not that a page did not load.
        {server.url(QStringLiteral("/no-such-page.html")), QStringLiteral("The server answered 404 Not Found")},
        {server.url(QStringLiteral("/live.m3u8")), QStringLiteral("Live streams are not supported")},
        {QStringLiteral("http://127.0.0.1:%1/page.html").arg(closed), QStringLiteral("Could not connect to 127.0.0.1")},
    };
    const QStringList before = contents(downloads());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const RunResult run = runReelgrab(c.url, 2);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(c.sentence)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(contents(downloads()), before);
    }
}

// An address given with -u is read as the application reads a typed one: the blanks and unseen
// marks a copy brings around it are no part of it, and the file comes. A mark inside it is its
// own: the fetcher asks for it (escaped) or refuses the address, never for the address without it.
TEST_F(ReelgrabStandalone, UnseenMarksAroundTheAddressAreAPastesAndOneInsideItIsKept)
{
    TestHttpServer server;
    server.add(QStringLiteral("/files/marked.mp4"), *s_clip, "video/mp4");
    const QString address = server.url(QStringLiteral("/files/marked.mp4"));
    const struct
    {
        const char *name;
        QString before, after;
    } cases[] = {
        {"a zero-width space", QStringLiteral("\u200b"), QString()},
        {"joiners, a word joiner and a byte-order mark", QStringLiteral("\u200d\u2060\ufeff"), QStringLiteral("\u200c")},
        {"no-break and ideographic spaces", QStringLiteral("\u00a0\u3000"), QStringLiteral("\u202f")},
        {"bidi marks and an isolate", QStringLiteral("\u200e\u2067"), QStringLiteral("\u2069\u200f")},
        {"a soft hyphen and a tag", QStringLiteral("\u00ad") + QString::fromUcs4(U"\U000E0020", 1), QStringLiteral("\u00ad")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runReelgrab(c.before + address + c.after, 2);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(readAll(run.out), *s_clip);
        QFile::remove(run.out);
    }
    EXPECT_GT(server.requests(QStringLiteral("/files/marked.mp4")), 0);

    // Inside: the escaped mark is what the server is asked for, if anything.
    server.add(QStringLiteral("/files/in%E2%80%8Bside.mp4"), *s_clip, "video/mp4");
    server.add(QStringLiteral("/files/inside.mp4"), *s_clip, "video/mp4");
    const RunResult inside = runReelgrab(QStringLiteral("\u200b") + server.url(QStringLiteral("/files/in\u200bside.mp4")), 2);
    EXPECT_EQ(server.requests(QStringLiteral("/files/inside.mp4")), 0) << "the mark inside was dropped";
    if (inside.code == 0) {
        EXPECT_GT(server.requests(QStringLiteral("/files/in%E2%80%8Bside.mp4")), 0);
        EXPECT_EQ(readAll(inside.out), *s_clip);
        QFile::remove(inside.out);
    } else {
        EXPECT_TRUE(inside.err.contains(QStringLiteral("The address is not valid"))) << inside.err.toStdString();
    }
}

// The command line alone: usage for help (status 0, standard output) and for a line that gives
// nothing to do (status 2, standard error), at once, without starting a task.
TEST(ReelgrabCommandLine, HelpAndNothingToDoPrintTheUsageAndEnd)
{
    const struct
    {
        QStringList args;
        int code;
    } cases[] = {
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("-h")}, 0},
        {{QStringLiteral("-u"), QStringLiteral("http://127.0.0.1:9/x"), QStringLiteral("--help")}, 0},
        {{}, 2},
        {{QStringLiteral("--frobnicate")}, 2},
        {{QStringLiteral("-u")}, 2},
        {{QStringLiteral("-p"), QStringLiteral("prefs.plist")}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(REELGRAB_PROGRAM), c.args);
        const bool ended = p.waitForFinished(30000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "it must not wait for a task that never comes";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const QString &usage = c.code == 0 ? out : err;
        EXPECT_TRUE(usage.contains(QStringLiteral("Usage: Reelgrab -u ADDRESS"))) << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("--help")));
        EXPECT_TRUE((c.code == 0 ? err : out).isEmpty()) << (c.code == 0 ? err : out).toStdString();
    }
}

// Run by hand, the helper says its result and little else: the path on standard output, or one
// line of reason; the log lines go to its log unless -v asks for them; no child is left running
// when it ends.
TEST_F(ReelgrabStandalone, StandaloneRunsSayTheResultAndKeepTheLogLinesInTheLog)
{
    TestHttpServer server;
    TestHttpServer::Resource r;
    r.body = *s_clip;
    r.contentType = "video/mp4";
    server.add(QStringLiteral("/quiet/quiet-one.mp4"), r);
    server.add(QStringLiteral("/quiet/quiet-two.mp4"), r);
    server.add(QStringLiteral("/quiet/empty.html"), "<html><head><title>Quiet</title></head><body>text</body></html>",
               "text/html");
    const QString log = AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-helper.log");
    QFile::remove(log);
    const struct
    {
        const char *name;
        QString url;
        bool verbose;
        int code;
        QString out; // the file name the path ends with; "" for none
        QString err; // what standard error starts with; "" for nothing at all
    } cases[] = {
        {"a download", server.url(QStringLiteral("/quiet/quiet-one.mp4")), false, 0, QStringLiteral("/quiet-one.mp4"), QString()},
        {"a page without video", server.url(QStringLiteral("/quiet/empty.html")), false, 1, QString(),
         QStringLiteral("Reelgrab: sniffing failed: No video found on this page")},
        {"a download, verbose", server.url(QStringLiteral("/quiet/quiet-two.mp4")), true, 0, QStringLiteral("/quiet-two.mp4"),
         QStringLiteral("")},
        {"a page without video, verbose", server.url(QStringLiteral("/quiet/empty.html")), true, 1, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runReelgrab(c.url, 2, 90000, QStringLiteral(REELGRAB_PROGRAM),
                                          c.verbose ? QStringList{QStringLiteral("-v")} : QStringList{});
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        if (c.out.isEmpty())
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        else
            EXPECT_TRUE(run.out.endsWith(c.out) && !run.out.contains(u'\n')) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Destroyed while process"))) << run.err.toStdString();
        if (c.verbose) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("[ RGK ]"))) << run.err.toStdString();
        } else if (c.err.isEmpty()) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        } else {
            EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
            EXPECT_EQ(run.err.trimmed().count(u'\n'), 0) << run.err.toStdString();
        }
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the quiet runs wrote their lines to the log";
    EXPECT_FALSE(file.readAll().isEmpty());
}

// Something planted where the quiet run keeps its log (a FIFO would hold the open for good, a
// link would put the lines elsewhere) is left alone: the run goes on at once, its lines on the
// terminal with a word on why, and nothing is written through the name.
TEST_F(ReelgrabStandalone, AStandaloneLogThatIsNoRegularFileIsLeftAloneAtOnce)
{
    TestHttpServer server;
    server.add(QStringLiteral("/quiet/empty.html"), "<html><head><title>Quiet</title></head><body>text</body></html>",
               "text/html");
    const QString log = AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-helper.log");
    for (const SpecialFiles::Case &c : SpecialFiles::all()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SpecialFiles::plant(c.kind, log));
        const QFileInfo before(log);
        const RunResult run = runReelgrab(server.url(QStringLiteral("/quiet/empty.html")), 2, 30000);
        EXPECT_EQ(run.code, 1) << "it must not wait on the log's name";
        EXPECT_TRUE(run.err.contains(QStringLiteral("No video found on this page"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(log + QStringLiteral(" is not a regular file"))) << run.err.toStdString();
        const QFileInfo after(log);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_FALSE(QFileInfo::exists(log + QStringLiteral(".nowhere"))) << "nothing written through a link";
    }
    QFile::remove(log);
    QDir(log).removeRecursively();
}

// A server that takes the connection and never answers: the probe, the sniff and the page
// loader must not each wait out their own time; the run ends soon, saying why.
TEST_F(ReelgrabStandalone, ASilentServerFailsSoonWithItsReason)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0); // connections complete in the backlog; nothing is ever read
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/watch.html").arg(ntohs(addr.sin_port));
    // Every wait on a server shortened alike, as the defaults are in proportion.
    qputenv("CORVIDASH_STALL_SECONDS", "1");
    QElapsedTimer clock;
    clock.start();
    const RunResult run = runReelgrab(url, 30);
    qunsetenv("CORVIDASH_STALL_SECONDS");
    ::close(fd);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("No answer from 127.0.0.1 in time"))) << run.err.toStdString();
    EXPECT_LT(clock.elapsed(), 15000) << "the page loader's 30 s must not be waited out";
}

// A disk near its reserve: the download stops before crossing it, says once what it needs and
// what is kept free (no retry fills it again) and does not take the user's name. The first piece,
// which came before the stop and fits, is kept beside the name: once there is room the download
// goes on from it (the program starts it again), and no byte of the MP4 is asked for twice.
TEST_F(ReelgrabStandalone, ADiskNearlyFullStopsTheDownloadSayingWhatItKeeps)
{
    const QString file = TestEnvironment::home() + QStringLiteral("/room-film.mp4");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=640x360:rate=25", "-vf", "noise=alls=60:allf=t+u", "-c:v",
                           "mpeg4", "-q:v", "4", "-an", "-movflags", "+faststart", file}));
    TestHttpServer server;
    TestHttpServer::Resource media;
    media.body = readAll(file);
    media.contentType = "video/mp4";
    ASSERT_GT(media.body.size(), 2 << 20);
    const QString path = QStringLiteral("/files/large.mp4");
    server.add(path, media);
    const QStringList before = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    // A pretend disk with 1 MB left above a 1 MB reserve.
    const RunResult run = [&] {
        const ScopedVariable reserve("CORVIDASH_DISK_RESERVE", "1048576");
        const ScopedVariable room("CORVIDASH_FREE_BYTES", "2097152");
        return runReelgrab(server.url(path), 2);
    }();
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Not enough free space: this download needs ")) && run.err.contains(QStringLiteral(" and 1 MB is kept free")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Disk full"))) << run.err.toStdString();
    EXPECT_EQ(server.gets(path), 1) << "a full disk is not retried";
    EXPECT_EQ(server.ranges(path), QList<QByteArray>{"bytes=0-1048575"});
    QStringList left = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : before)
        left.removeOne(name);
    left.sort();
    // The engine's state, beside the name reserved hidden: nothing shows under the name.
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    static const QRegularExpression kept(QStringLiteral("^\\.large\\.[0-9A-F-]{36}\\.part\\.mp4\\.cv(ctl|part)$"));
    for (const QString &name : left)
        EXPECT_TRUE(kept.match(name).hasMatch()) << name.toStdString();
    const QString target = QDir(downloads()).filePath(QStringLiteral("large.mp4"));
    EXPECT_EQ(QFileInfo(QDir(downloads()).filePath(left.last())).size(), 1 << 20) << "the first megabyte is kept";

    // Room again: the rest only, into the same name.
    const RunResult again = runReelgrab(server.url(path), 2);
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.trimmed(), target);
    EXPECT_EQ(readAll(target), media.body);
    const QList<QByteArray> ranges = server.ranges(path);
    ASSERT_GE(ranges.size(), 2);
    for (const QByteArray &range : ranges.mid(1))
        EXPECT_FALSE(range.startsWith("bytes=0-")) << range.toStdString();
    EXPECT_EQ(server.served(path), media.body.size()) << "no byte twice";
    QFile::remove(target);
}

TEST_F(ReelgrabStandalone, AFailedDownloadLeavesNoEmptyFile)
{
    TestHttpServer server;
    server.add(QStringLiteral("/gone.html"),
               "<html><head><title>Gone away</title></head><body><video src=\"/gone/film.mp4\"></video></body></html>",
               "text/html");
    const QStringList before = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    const RunResult run = runReelgrab(server.url(QStringLiteral("/gone.html")), 2);
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files | QDir::Hidden).join(u'|').toStdString(), before.join(u'|').toStdString())
        << run.err.toStdString();
}

// A page without end grows the page loader until its memory limit ends it; the sniff fails with
// the reason the user reads, and the helper itself carries on to tell it.
TEST_F(ReelgrabStandalone, APageTooLargeForThePageLoaderFailsTheSniff)
{
    TestHttpServer server;
    TestHttpServer::Resource page;
    page.body = "<html><head><title>Endless</title></head><body>";
    page.contentType = "text/html";
    page.endless = "<div>" + QByteArray(60000, 'x') + "</div>\n";
    server.add(QStringLiteral("/endless.html"), page);
    // A web engine alone holds about 300 MB: a low limit keeps the test cheap.
    qputenv("REELGRAB_WEBSNIFFER_MEMORY_MB", "700");
    // The limit of size decides, however slow the machine: no budget of time may end the page
    // first (a busy machine took 44 s to grow it, beyond the usual 45 s cap on a budget).
    qputenv("REELGRAB_WEBVIEW_MAX_SECONDS", "240");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/endless.html")), 240, 280000);
    qunsetenv("REELGRAB_WEBVIEW_MAX_SECONDS");
    qunsetenv("REELGRAB_WEBSNIFFER_MEMORY_MB");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("sniffing failed: page too large"))) << run.err.toStdString();
}

TEST_F(ReelgrabStandalone, PageWithoutMediaFailsAndLeavesNothing)
{
    TestHttpServer server;
    server.add(QStringLiteral("/empty.html"), "<html><head><title>Nothing</title></head><body>text</body></html>",
               "text/html");
    const QStringList before = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    const RunResult run = runReelgrab(server.url(QStringLiteral("/empty.html")), 2);
    EXPECT_NE(run.code, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("sniffing failed: No video found on this page"))) << run.err.toStdString();
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(ReelgrabStandalone, TheInstalledHelperFindsItsEngineAndItsPageLoader)
{
    // Installed as a package lays it out: the helper in bin/, the engine in lib/.
    const QString prefix = TestEnvironment::home() + QStringLiteral("/installed");
    QProcess install;
    install.start(QStringLiteral(CMAKE_PROGRAM), {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER), QStringLiteral("--component"),
                                                  QStringLiteral("helper"), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString program = prefix + QStringLiteral("/bin/Reelgrab");
    // The engine under its versioned name, which is the one the helper opens.
    ASSERT_TRUE(QFileInfo(prefix + QStringLiteral("/lib/") + QString::fromLatin1(EngineLibrary::FileName)).isFile());
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    TestHttpServer server;
    server.add(QStringLiteral("/installed/clip.mp4"), *s_clip, "video/mp4");
    serveLatePage(server, QStringLiteral("Installed late"));
    const RunResult direct = runReelgrab(server.url(QStringLiteral("/installed/clip.mp4")), 20, 90000, program);
    ASSERT_EQ(direct.code, 0) << direct.err.toStdString();
    EXPECT_EQ(readAll(direct.out), *s_clip);
    const RunResult loaded = runReelgrab(server.url(QStringLiteral("/late.html")), 30, 110000, program);
    ASSERT_EQ(loaded.code, 0) << loaded.err.toStdString();
    EXPECT_EQ(QFileInfo(loaded.out).fileName(), QStringLiteral("Installed late.webm"));
    EXPECT_EQ(readAll(loaded.out), *s_big);
}

TEST_F(ReelgrabStandalone, VideoInsertedByScriptIsFoundByLoadingThePage)
{
    TestHttpServer server;
    serveLatePage(server, QStringLiteral("Late video"));
    const RunResult run = runReelgrab(server.url(QStringLiteral("/late.html")), 30, 110000);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Late video.webm"));
    EXPECT_EQ(readAll(run.out), *s_big);
}

// A player that fetches its stream by script, as HLS and DASH players do: the playlist or
// manifest, then its pieces, one after another. The address is put together at run time, so
// only loading the page finds it.
QByteArray scriptedPlayerPage(const QString &title, const QString &head, const QString &listPath)
{
    // No part of it looks like an address.
    const qsizetype dot = listPath.lastIndexOf(u'.');
    const qsizetype cut = dot >= 0 ? dot + 1 : listPath.size() / 2;
    QString page = QStringLiteral(
        "<html><head><title>@TITLE@</title></head><body>@HEAD@<script>"
        "async function get(u){const r=await fetch(u);if(!r.ok)throw r.status;return r;}"
        "async function hls(u,t){const l=t.split('\\n').map(x=>x.trim()).filter(x=>x&&x[0]!='#');"
        "if(t.includes('#EXT-X-STREAM-INF')){const v=new URL(l[0],u);return hls(v,await (await get(v)).text());}"
        "for(const x of l)await (await get(new URL(x,u))).arrayBuffer();}"
        "async function dash(u,t){const d=new DOMParser().parseFromString(t,'application/xml');"
        "for(const r of d.getElementsByTagName('Representation')){"
        "const s=r.parentNode.getElementsByTagName('SegmentTemplate')[0];const id=r.getAttribute('id');"
        "const name=(p,n)=>p.replace('$RepresentationID$',id).replace(/\\$Number%0(\\d)d\\$/,(m,w)=>String(n).padStart(+w,'0'));"
        "await (await get(new URL(name(s.getAttribute('initialization'),0),u))).arrayBuffer();"
        "for(let n=+(s.getAttribute('startNumber')||1);n<200;++n){try{await (await get(new URL(name(s.getAttribute('media'),n),u))).arrayBuffer();}catch(e){break;}}}}"
        "async function play(src){const u=new URL(src,location.href);const t=await (await get(u)).text();"
        "if(t.trim().startsWith('#EXTM3U'))await hls(u,t);else await dash(u,t);}"
        "setTimeout(()=>play('@LEFT@'+'@RIGHT@'),200);"
        "</script></body></html>");
    // Not arg(): the script's own "%0" would be taken for a place holder.
    return page.replace(QStringLiteral("@LEFT@"), listPath.left(cut))
        .replace(QStringLiteral("@RIGHT@"), listPath.mid(cut))
        .replace(QStringLiteral("@HEAD@"), head)
        .replace(QStringLiteral("@TITLE@"), title)
        .toUtf8();
}

// A stream of picture and sound in folder as a streaming server holds it, three seconds in
// one-second pieces: HLS (master.m3u8 naming index.m3u8, pieces p0.ts …) or DASH (show.mpd;
// init-stream0 and chunk-stream0-00001 … the picture, stream 1 the sound). codec may end with
// options of the sound and of the pieces.
bool makeStream(const QString &folder, bool hls, const QStringList &picture, const QStringList &codec)
{
    QDir().mkpath(folder);
    const QStringList format =
        hls ? QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-master_pl_name", "master.m3u8",
                          "-hls_segment_filename", folder + QStringLiteral("/p%d.ts"), folder + QStringLiteral("/index.m3u8")}
            : QStringList{"-f", "dash", "-seg_duration", "1", "-use_template", "1", "-use_timeline", "0", "-adaptation_sets",
                          "id=0,streams=v id=1,streams=a", folder + QStringLiteral("/show.mpd")};
    return makeMedia(picture + QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac"} + codec + format);
}

// One DASH stream of folder as FFmpeg reads it: its init section, then every piece served,
// the sound piece past the manifest's three seconds (the encoder's lead-in) too.
QByteArray joinedDashStream(const QString &folder, int stream, const QString &ending = QStringLiteral(".m4s"))
{
    QByteArray whole = readAll(folder + QStringLiteral("/init-stream%1").arg(stream) + ending);
    for (const QString &file : QDir(folder).entryList({QStringLiteral("chunk-stream%1-*").arg(stream) + ending}, QDir::Files, QDir::Name))
        whole += readAll(folder + u'/' + file);
    return whole;
}

namespace {

// The streams of the scripted forms below, made into d, each in a folder of its own.
bool makeScriptedStreams(const QString &d)
{
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"};
    // Noise does not compress: a second of it is a piece of over 1 MiB.
    const QStringList noise{"-f", "lavfi", "-i", "nullsrc=s=320x240:d=3:r=25,geq=lum='random(1)*255':cb=128:cr=128"};
    const QStringList small{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10"};
    const QStringList lossless{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "25"};
    return makeStream(d + QStringLiteral("/hs"), true, small, x264) && makeStream(d + QStringLiteral("/hb"), true, noise, lossless)
           && makeStream(d + QStringLiteral("/ds"), false, small, x264) && makeStream(d + QStringLiteral("/db"), false, noise, lossless)
           // VP9 and Opus in WebM pieces, as many players' streams come.
           && makeStream(d + QStringLiteral("/dw"), false, small,
                         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k", "-g", "10", "-c:a",
                          "libopus", "-dash_segment_type", "webm"});
}

// A stream a player's script fetches, one a test case, so that ctest runs them side by side.
struct ScriptedForm
{
    const char *id;
    const char *title;
    const char *folder; // its stream, made by makeScriptedStreams
    const char *list;
    const char *listType, *pieceType;
    const char *head;         // more of the page; /vj/ stands for the stream's folder
    bool refusesHead = false; // the server answers HEAD with 405, as some storage servers do
    const char *alias = "";   // the list is also served, and fetched, under this address
};

const char videoJs[] = "<video-js><source src=\"/vj/master.m3u8\" type=\"application/x-mpegURL\">"
                       "<track kind=\"captions\" src=\"/vj/missing.vtt\" srclang=\"en\"></video-js>";
const ScriptedForm scriptedForms[] = {
    {"HlsSmall", "Script HLS small", "hs", "master.m3u8", "application/vnd.apple.mpegurl", "video/mp2t", ""},
    {"HlsBig", "Script HLS big", "hb", "master.m3u8", "Application/X-MpegURL", "video/mp2t", ""},
    {"HlsAsText", "Script HLS as text", "hb", "master.m3u8", "text/plain", "video/mp2t", ""},
    {"HlsAsBytes", "Script HLS as bytes", "hb", "index.m3u8", "application/octet-stream", "application/octet-stream", ""},
    {"DashSmall", "Script DASH small", "ds", "show.mpd", "application/dash+xml", "video/iso.segment", ""},
    {"DashBig", "Script DASH big", "db", "show.mpd", "text/xml", "video/mp4", ""},
    {"DashWebM", "Script DASH WebM", "dw", "show.mpd", "application/dash+xml", "video/webm", ""},
    {"HlsCaptioned", "Script HLS captioned", "hs", "master.m3u8", "application/x-mpegURL", "video/mp2t", videoJs},
    {"HlsWithoutHead", "Script HLS without HEAD", "hb", "master.m3u8", "application/vnd.apple.mpegurl", "video/mp2t", "", true},
    {"HlsWithoutAnEnding", "Script HLS without an ending", "hs", "index.m3u8", "application/octet-stream", "application/octet-stream", "",
     false, "play"},
};

class ReelgrabScriptedStream : public ReelgrabStandalone, public ::testing::WithParamInterface<size_t>
{
};

} // namespace

// Streams a player fetches by script are found by loading the page, read as a page's own
// playlist or manifest would be, and saved whole: every piece, picture and sound joined, with
// pieces under and over 1 MiB, the list answered under a list's type or any other. A caption
// file the page names and lacks is not what the download is about.
TEST_P(ReelgrabScriptedStream, StreamsFetchedByAPlayersScriptAreSavedWhole)
{
    const ScriptedForm &form = scriptedForms[GetParam()];
    const QString title = QLatin1String(form.title), folder = QLatin1String(form.folder), listName = QLatin1String(form.list);
    const QString alias = QLatin1String(form.alias);
    const QString d = TestEnvironment::home() + QStringLiteral("/media/scripted");
    ASSERT_TRUE(SharedMedia::copy(QStringLiteral("scripted"), d, makeScriptedStreams));
    ASSERT_GT(QFileInfo(d + QStringLiteral("/hb/p1.ts")).size(), QVMediaSniffer::MinMediaBytes);
    ASSERT_GT(QFileInfo(d + QStringLiteral("/db/chunk-stream0-00002.m4s")).size(), QVMediaSniffer::MinMediaBytes);
    ASSERT_LT(QFileInfo(d + QStringLiteral("/hs/p1.ts")).size(), QVMediaSniffer::MinMediaBytes);

    TestHttpServer server;
    const QString at = QStringLiteral("/s%1/").arg(GetParam());
    QMap<QString, QByteArray> joined; // each stream's pieces one after another
    for (const QString &file : QDir(d + u'/' + folder).entryList(QDir::Files, QDir::Name)) {
        const QByteArray bytes = readAll(d + u'/' + folder + u'/' + file);
        const bool list = file.endsWith(QLatin1String(".m3u8")) || file.endsWith(QLatin1String(".mpd"));
        TestHttpServer::Resource resource;
        resource.body = bytes;
        resource.contentType = list ? QByteArray(form.listType) : QByteArray(form.pieceType);
        resource.headStatus = form.refusesHead ? 405 : 0;
        server.add(at + file, resource);
        if (folder.startsWith(u'h') && !list)
            joined[QStringLiteral("ts")] += bytes;
        if (!alias.isEmpty() && file == listName)
            server.add(at + alias, resource);
    }
    const QString pieceEnding = folder == QLatin1String("dw") ? QStringLiteral(".webm") : QStringLiteral(".m4s");
    if (folder.startsWith(u'd'))
        for (const int stream : {0, 1})
            joined[QString::number(stream)] = joinedDashStream(d + u'/' + folder, stream, pieceEnding);
    for (auto it = joined.cbegin(); it != joined.cend(); ++it)
        writeFile(d + QStringLiteral("/joined-%1-%2.%3").arg(folder, it.key(), it.key() == QLatin1String("ts") ? QStringLiteral("ts") : QStringLiteral("mp4")),
                  it.value());
    server.add(QStringLiteral("/player.html"),
               scriptedPlayerPage(title, QString::fromLatin1(form.head).replace(QStringLiteral("/vj/"), at),
                                  at + (alias.isEmpty() ? listName : alias)),
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/player.html")), 30, 110000);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), title + QStringLiteral(".mp4"));
    EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type")).split(u'\n'),
              (QStringList{QStringLiteral("video"), QStringLiteral("audio")}));
    // Every piece's picture and sound, in order: TS re-framed into MP4 compares by frames.
    const bool ts = joined.contains(QStringLiteral("ts"));
    const QString picture = d + QStringLiteral("/joined-%1-%2").arg(folder, ts ? QStringLiteral("ts.ts") : QStringLiteral("0.mp4"));
    const QString sound = d + QStringLiteral("/joined-%1-%2").arg(folder, ts ? QStringLiteral("ts.ts") : QStringLiteral("1.mp4"));
    for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
        const QStringList expected = packets({kind == u'v' ? picture : sound}, kind, ts);
        const QStringList got = packets({run.out}, kind, ts);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(got == expected) << kind.toStdString() << ": " << got.size() << " packets, " << expected.size() << " expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Form, ReelgrabScriptedStream, ::testing::Range<size_t>(0, std::size(scriptedForms)),
                         [](const ::testing::TestParamInfo<size_t> &info) { return std::string(scriptedForms[info.param].id); });

// A player's own element plays its stream at load (HLS or DASH, named by its ending or read for
// what it holds); a button's handler names another, larger one in the script's text, before
// the element. The element's stream is saved: its picture's size, every packet of both streams.
TEST_F(ReelgrabStandalone, APlayersOwnElementsStreamIsSavedNotOneAHandlerNames)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/element");
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"};
    const QStringList small{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10"};
    const QStringList large{"-f", "lavfi", "-i", "testsrc2=duration=3:size=320x240:rate=10"};
    for (const bool hls : {true, false}) {
        const QString kind = hls ? QStringLiteral("hls") : QStringLiteral("dash");
        ASSERT_TRUE(makeStream(d + u'/' + kind + QStringLiteral("-shown"), hls, small, x264));
        ASSERT_TRUE(makeStream(d + u'/' + kind + QStringLiteral("-other"), hls, large, x264));
    }
    const struct
    {
        QString title;
        bool hls;
        QString element; // @SHOWN@ is the shown stream's folder
        QString list;    // the other stream's list, in its folder
    } forms[] = {
        {QStringLiteral("Element HLS"), true, QStringLiteral("<hls-video controls src=\"@SHOWN@master.m3u8\"></hls-video>"),
         QStringLiteral("master.m3u8")},
        {QStringLiteral("Element DASH"), false,
         QStringLiteral("<dash-video controls src=\"@SHOWN@show.mpd?token=a1&amp;exp=9\"></dash-video>"),
         QStringLiteral("show.mpd")},
        {QStringLiteral("Element without an ending"), true, QStringLiteral("<mux-video controls src=\"@SHOWN@play?id=7\"></mux-video>"),
         QStringLiteral("master.m3u8")},
    };
    int n = 0;
    for (const auto &form : forms) {
        SCOPED_TRACE(form.title.toStdString());
        const QString kind = form.hls ? QStringLiteral("hls") : QStringLiteral("dash");
        TestHttpServer server;
        const QString shown = QStringLiteral("/e%1/shown/").arg(n);
        const QString other = QStringLiteral("/e%1/other/").arg(n++);
        QByteArray joined;
        for (const QString &side : {QStringLiteral("shown"), QStringLiteral("other")}) {
            const QString folder = d + u'/' + kind + u'-' + side;
            for (const QString &file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
                const QByteArray bytes = readAll(folder + u'/' + file);
                const bool list = file.endsWith(QLatin1String(".m3u8")) || file.endsWith(QLatin1String(".mpd"));
                const QByteArray type = file.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl"
                                        : list                                ? "application/dash+xml"
                                        : form.hls                            ? "video/mp2t"
                                                                              : "video/iso.segment";
                server.add((side == QLatin1String("shown") ? shown : other) + file, bytes, type);
                if (side == QLatin1String("shown") && form.hls && !list)
                    joined += bytes;
                if (side == QLatin1String("shown") && file == QLatin1String("master.m3u8"))
                    server.add(shown + QStringLiteral("play"), bytes, "application/octet-stream");
            }
        }
        const QString handler = QStringLiteral("<script>addEventListener('DOMContentLoaded', () => {"
                                               "document.getElementById('next').onclick = () => {"
                                               "document.querySelector('[controls]').src = '%1'; }; });</script>")
                                    .arg(server.url(other + form.list));
        server.add(QStringLiteral("/watch.html"),
                   QStringLiteral("<html><head><title>%1</title>%2</head><body>%3<button id=\"next\">Next</button></body></html>")
                       .arg(form.title, handler, QString(form.element).replace(QStringLiteral("@SHOWN@"), shown))
                       .toUtf8(),
                   "text/html");
        // Hardly any time for the page loader: the page's HTML says what it plays.
        const RunResult run = runReelgrab(server.url(QStringLiteral("/watch.html")), 2);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).fileName(), form.title + QStringLiteral(".mp4"));
        EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type,width,height")).split(u'\n'),
                  (QStringList{QStringLiteral("video,160,120"), QStringLiteral("audio")}));
        const QString folder = d + u'/' + kind + QStringLiteral("-shown");
        QString picture, sound;
        if (form.hls) {
            picture = sound = d + QStringLiteral("/joined-shown.ts");
            writeFile(picture, joined);
        } else {
            picture = d + QStringLiteral("/joined-shown-0.mp4");
            sound = d + QStringLiteral("/joined-shown-1.mp4");
            writeFile(picture, joinedDashStream(folder, 0));
            writeFile(sound, joinedDashStream(folder, 1));
        }
        for (const QString &kindOfStream : {QStringLiteral("v"), QStringLiteral("a")}) {
            const QStringList expected = packets({kindOfStream == u'v' ? picture : sound}, kindOfStream, form.hls);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_TRUE(packets({run.out}, kindOfStream, form.hls) == expected) << kindOfStream.toStdString();
        }
        EXPECT_EQ(server.gets(other + form.list), 0);
    }
}

// Players that fetch nothing before play: a script file of the page's own builds three
// <video preload="none"> players, and a custom element puts one in its open shadow root. Only
// the live document names the medium; loading the page reads it and the first player's
// medium is saved whole.
TEST_F(ReelgrabStandalone, MediaThePageNamesButDoesNotFetchIsFoundByLoadingIt)
{
    const QByteArray second = *s_big + QByteArray(4096, '\0');
    const struct
    {
        QString title;
        QString body;
        QByteArray script; // served as /js/players.js
    } forms[] = {
        {QStringLiteral("Players built by script"), QStringLiteral("<div id=\"players\"></div><script src=\"/js/players.js\"></script>"),
         "const names = ['fir' + 'st', 'sec' + 'ond', 'sec' + 'ond'];"
         "for (const name of names) { const v = document.createElement('video'); v.preload = 'none'; v.controls = true;"
         "v.src = '/m/' + name + '.we' + 'bm'; document.getElementById('players').appendChild(v); }"},
        {QStringLiteral("Video in a shadow root"), QStringLiteral("<fancy-player></fancy-player><script src=\"/js/players.js\"></script>"),
         "customElements.define('fancy-player', class extends HTMLElement { connectedCallback() {"
         "const root = this.attachShadow({mode: 'open'}); const v = document.createElement('video');"
         "v.preload = 'none'; v.src = '/m/' + 'fir' + 'st.we' + 'bm'; root.appendChild(v); } });"},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.title.toStdString());
        TestHttpServer server;
        server.add(QStringLiteral("/m/first.webm"), *s_big, "video/webm");
        server.add(QStringLiteral("/m/second.webm"), second, "video/webm");
        server.add(QStringLiteral("/js/players.js"), form.script, "application/javascript");
        server.add(QStringLiteral("/demo.html"),
                   QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>").arg(form.title, form.body).toUtf8(),
                   "text/html");
        const RunResult run = runReelgrab(server.url(QStringLiteral("/demo.html")), 30, 110000);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).fileName(), form.title + QStringLiteral(".webm"));
        EXPECT_TRUE(readAll(run.out) == *s_big);
    }
}

// A page whose script never yields once loaded cannot answer a read of its document: it still
// settles when it has gone quiet, as it did before the document was read, not at the end of the
// budget.
TEST_F(ReelgrabStandalone, APageWhoseScriptNeverYieldsStillSettles)
{
    TestHttpServer server;
    server.add(QStringLiteral("/busy.html"),
               "<html><head><title>Busy</title></head><body><p>text</p><script>"
               "addEventListener('load', () => setTimeout(() => { for (;;) {} }, 200));</script></body></html>",
               "text/html");
    // The sniffer's lines go to the core log.
    const QString log = AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log");
    QFile::remove(log);
    const RunResult run = runReelgrab(server.url(QStringLiteral("/busy.html")), 45, 110000);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("No video found on this page"))) << run.err.toStdString();
    EXPECT_TRUE(readAll(log).contains("the page has loaded and gone quiet")) << readAll(log).toStdString();
}

// An address the page's script puts only into a value (a data attribute, a field's value
// property), no element naming any: loading the page finds it. Where an element names a medium
// as well, the element's is saved and the value's is never asked for.
TEST_F(ReelgrabStandalone, AnAddressThePagesScriptPutsOnlyInAValueIsFound)
{
    const QByteArray first = *s_big + QByteArray(4096, '\0');
    const struct
    {
        QString title;
        QString script;
        QString saved; // the path on the server whose body is saved
    } forms[] = {
        {QStringLiteral("Data attribute by script"),
         QStringLiteral("document.getElementById('p').setAttribute('data-stream', location.origin + '/v/' + 'film.we' + 'bm');"),
         QStringLiteral("/v/film.webm")},
        {QStringLiteral("Field by script"),
         QStringLiteral("const f = document.createElement('input'); f.type = 'hidden'; f.value = '//' + location.host + '/v/' + 'film.we' + 'bm';"
                        "document.getElementById('p').appendChild(f);"),
         QStringLiteral("/v/film.webm")},
        {QStringLiteral("Element and value"),
         QStringLiteral("const v = document.createElement('video'); v.preload = 'none'; v.src = '/v/' + 'first.we' + 'bm';"
                        "document.getElementById('p').appendChild(v);"
                        "document.getElementById('p').setAttribute('data-other', location.origin + '/v/' + 'film.we' + 'bm');"),
         QStringLiteral("/v/first.webm")},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.title.toStdString());
        TestHttpServer server;
        server.add(QStringLiteral("/v/film.webm"), *s_big, "video/webm");
        server.add(QStringLiteral("/v/first.webm"), first, "video/webm");
        server.add(QStringLiteral("/page.html"),
                   QStringLiteral("<html><head><title>%1</title></head><body><div id=\"p\"></div><script>%2</script></body></html>")
                       .arg(form.title, form.script)
                       .toUtf8(),
                   "text/html");
        const RunResult run = runReelgrab(server.url(QStringLiteral("/page.html")), 30, 110000);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(QFileInfo(run.out).fileName().startsWith(form.title)) << run.out.toStdString();
        const bool element = form.saved == QLatin1String("/v/first.webm");
        EXPECT_TRUE(readAll(run.out) == (element ? first : *s_big));
        if (element) {
            EXPECT_EQ(server.gets(QStringLiteral("/v/film.webm")), 0) << "the value was asked for beside the element's address";
        }
    }
}

// An address that only stands as a form field's value, which the page reads when a button is
// pressed: a file is saved; a live manifest is refused as live and nothing is written.
TEST_F(ReelgrabStandalone, AnAddressOnlyAFormFieldHoldsIsFoundOrRefusedAsLive)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/field");
    ASSERT_TRUE(makeStream(d, false, {"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10"},
                           {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"}));
    QByteArray manifest = readAll(d + QStringLiteral("/show.mpd"));
    ASSERT_TRUE(manifest.contains("type=\"static\""));
    // The same stream as a live encoder announces it.
    manifest.replace("type=\"static\"", "type=\"dynamic\" availabilityStartTime=\"2020-01-01T00:00:00Z\"");
    TestHttpServer server;
    for (const QString &file : QDir(d).entryList(QDir::Files, QDir::Name))
        server.add(QStringLiteral("/live/") + file, readAll(d + u'/' + file), "video/iso.segment");
    server.add(QStringLiteral("/live/show.mpd"), manifest, "application/dash+xml");
    server.add(QStringLiteral("/v/film.mp4"), *s_clip, "video/mp4");
    auto page = [&](const QString &title, const QString &address) {
        const QString path = QStringLiteral("/%1.html").arg(QString(title).replace(u' ', u'-'));
        server.add(path,
                   QStringLiteral("<html><head><title>%1</title></head><body><video id=\"v\" controls></video>"
                                  "<input id=\"mpd\" type=\"text\" value=\"%2\"><button id=\"load\">Load</button><script>"
                                  "document.getElementById('load').onclick = () => {"
                                  "document.getElementById('v').src = document.getElementById('mpd').value; };"
                                  "</script></body></html>")
                       .arg(title, address)
                       .toUtf8(),
                   "text/html");
        return server.url(path);
    };
    const RunResult film = runReelgrab(page(QStringLiteral("Field film"), server.url(QStringLiteral("/v/film.mp4"))), 2);
    ASSERT_EQ(film.code, 0) << film.err.toStdString();
    EXPECT_EQ(QFileInfo(film.out).fileName(), QStringLiteral("Field film.mp4"));
    EXPECT_TRUE(readAll(film.out) == *s_clip);

    const QStringList before = contents(downloads());
    const RunResult live = runReelgrab(page(QStringLiteral("Field live"), server.url(QStringLiteral("/live/show.mpd"))), 2);
    EXPECT_EQ(live.code, 1);
    EXPECT_TRUE(live.err.contains(QStringLiteral("Live streams are not supported"))) << live.err.toStdString();
    EXPECT_TRUE(live.out.isEmpty());
    EXPECT_EQ(contents(downloads()), before);
    EXPECT_EQ(server.gets(QStringLiteral("/live/chunk-stream0-00001.m4s")), 0);
}

// A page that sets its own cookie, by its answer or by script, and whose stream is refused
// without it, as signed streams are: the page's cookie reads the stream and saves it whole,
// reaches no host it was not set for, and no log holds its value.
TEST_F(ReelgrabStandalone, APagesOwnCookiesReadAndSaveItsStream)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media/cookied");
    const QStringList small{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10"};
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"};
    ASSERT_TRUE(makeStream(d + QStringLiteral("/h"), true, small, x264));
    ASSERT_TRUE(makeStream(d + QStringLiteral("/d"), false, small, x264));
    QByteArray pieces;
    for (const QString &file : QDir(d + QStringLiteral("/h")).entryList({QStringLiteral("p*.ts")}, QDir::Files, QDir::Name))
        pieces += readAll(d + QStringLiteral("/h/") + file);
    writeFile(d + QStringLiteral("/joined.ts"), pieces);
    writeFile(d + QStringLiteral("/joined-0.mp4"), joinedDashStream(d + QStringLiteral("/d"), 0));
    writeFile(d + QStringLiteral("/joined-1.mp4"), joinedDashStream(d + QStringLiteral("/d"), 1));

    const QByteArray value = "s1gned-7f3a";
    const QByteArray needed = "sig=" + value;
    const struct
    {
        QString title;
        bool hls, byScript;
        bool elsewhere = false;    // the master playlist at the page's host, its variant and pieces at another
        bool afterRefusal = false; // the script asks for the list, is refused, then signs in
    } rows[] = {
        {QStringLiteral("Cookie from the answer HLS"), true, false},
        {QStringLiteral("Cookie from the answer DASH"), false, false},
        {QStringLiteral("Cookie from the script HLS"), true, true},
        {QStringLiteral("Cookie from the script DASH"), false, true},
        {QStringLiteral("Cookie kept at home"), true, false, true},
        {QStringLiteral("Cookie after a refusal"), false, true, false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.title.toStdString());
        TestHttpServer server;
        TestHttpServer other("127.0.0.2"); // another host: the cookie is not its
        const QString folder = d + (row.hls ? QStringLiteral("/h") : QStringLiteral("/d"));
        for (const QString &file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            const bool list = file.endsWith(QLatin1String(".m3u8")) || file.endsWith(QLatin1String(".mpd"));
            TestHttpServer::Resource resource;
            resource.body = readAll(folder + u'/' + file);
            resource.contentType = list ? (row.hls ? "application/vnd.apple.mpegurl" : "application/dash+xml")
                                        : (row.hls ? "video/mp2t" : "video/iso.segment");
            if (row.elsewhere && file != QLatin1String("master.m3u8")) {
                other.add(QStringLiteral("/c/") + file, resource);
                continue;
            }
            if (row.elsewhere)
                resource.body.replace("index.m3u8", other.url(QStringLiteral("/c/index.m3u8")).toUtf8());
            resource.needsCookie = needed;
            server.add(QStringLiteral("/c/") + file, resource);
        }
        TestHttpServer::Resource page;
        page.contentType = "text/html";
        const QString signIn = QStringLiteral("document.cookie='%1; path=/'").arg(QString::fromLatin1(needed));
        // The same address the player asks for later: asked once, refused, it must be asked again.
        const QString script = row.afterRefusal
                                   ? QStringLiteral("fetch('/c/sh'+'ow.mpd').then(r=>{if(r.status==403)%1})").arg(signIn)
                                   : signIn;
        page.body = scriptedPlayerPage(row.title, row.byScript ? QStringLiteral("<script>%1</script>").arg(script) : QString(),
                                       row.hls ? QStringLiteral("/c/master.m3u8") : QStringLiteral("/c/show.mpd"));
        // HttpOnly: only the browser engine itself knows it, never the page's script.
        if (!row.byScript)
            page.setCookie = needed + "; Path=/; HttpOnly";
        server.add(QStringLiteral("/player.html"), page);

        const RunResult run = runReelgrab(server.url(QStringLiteral("/player.html")), 30, 110000);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).fileName(), row.title + QStringLiteral(".mp4"));
        EXPECT_EQ(probe(run.out, QStringLiteral("stream=codec_type")).split(u'\n'),
                  (QStringList{QStringLiteral("video"), QStringLiteral("audio")}));
        for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
            const QString expectedFrom = row.hls ? d + QStringLiteral("/joined.ts")
                                                 : d + QStringLiteral("/joined-%1.mp4").arg(kind == u'v' ? 0 : 1);
            const QStringList expected = packets({expectedFrom}, kind, row.hls);
            const QStringList got = packets({run.out}, kind, row.hls);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_TRUE(got == expected) << kind.toStdString() << ": " << got.size() << " packets, " << expected.size() << " expected";
        }
        const QList<QByteArray> sentElsewhere = other.cookies();
        if (row.elsewhere) {
            EXPECT_GE(sentElsewhere.size(), 4); // the variant and its pieces were read there
        }
        for (const QByteArray &header : sentElsewhere)
            EXPECT_FALSE(header.contains(value)) << header.toStdString();
        EXPECT_FALSE(run.err.contains(QString::fromLatin1(value)));
    }
    // The logs travel with feedback reports: they name the cookie, never its value.
    EXPECT_EQ(filesHolding(TestEnvironment::home(), value), QStringList());
}

TEST_F(ReelgrabStandalone, SeparatePictureAndSoundAreJoined)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media");
    TestHttpServer server;
    server.add(QStringLiteral("/dash/picture.mp4"), readAll(d + QStringLiteral("/picture.mp4")), "video/mp4");
    server.add(QStringLiteral("/dash/sound.m4a"), readAll(d + QStringLiteral("/sound.m4a")), "audio/mp4");
    server.add(QStringLiteral("/dash/manifest.mpd"),
               "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
               "mediaPresentationDuration=\"PT2S\"><Period>"
               "<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">"
               "<Representation id=\"v\" bandwidth=\"300000\" width=\"160\" height=\"120\" codecs=\"mp4v.20.9\">"
               "<BaseURL>picture.mp4</BaseURL></Representation></AdaptationSet>"
               "<AdaptationSet contentType=\"audio\" mimeType=\"audio/mp4\">"
               "<Representation id=\"a\" bandwidth=\"128000\" codecs=\"mp4a.40.2\"><BaseURL>sound.m4a</BaseURL>"
               "</Representation></AdaptationSet></Period></MPD>",
               "application/dash+xml");
    server.add(QStringLiteral("/split.html"),
               "<html><head><title>Split streams</title></head><body><video><source src=\"/dash/manifest.mpd\" "
               "type=\"application/dash+xml\"></video></body></html>",
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/split.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).absolutePath(), QDir(downloads()).absolutePath());
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Split streams.mp4"));
    const QStringList picture = packets({d + QStringLiteral("/picture.mp4")}, QStringLiteral("v"));
    const QStringList sound = packets({d + QStringLiteral("/sound.m4a")}, QStringLiteral("a"));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_FALSE(sound.isEmpty());
    EXPECT_EQ(packets({run.out}, QStringLiteral("v")), picture);
    EXPECT_EQ(packets({run.out}, QStringLiteral("a")), sound);
    // The two downloads were fetched once each, and their work folder is gone.
    EXPECT_EQ(server.gets(QStringLiteral("/dash/picture.mp4")), 1);
    EXPECT_EQ(server.gets(QStringLiteral("/dash/sound.m4a")), 1);
    EXPECT_EQ(contents(helperWork() + QStringLiteral("/Downloading")), QStringList());
}

TEST_F(ReelgrabStandalone, PiecewisePictureAndSoundAreFetchedAndJoined)
{
    // Adaptive streaming as sites serve it: picture and sound apart, each cut into pieces
    // named by a template over a timeline.
    const QString d = TestEnvironment::home() + QStringLiteral("/media/pieces");
    QDir().mkpath(d);
    ASSERT_TRUE(makeDash(d, true));
    TestHttpServer server;
    const QStringList files = QDir(d).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files)
        server.add(QStringLiteral("/pieces/") + file, readAll(d + u'/' + file),
                   file.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment");
    server.add(QStringLiteral("/pieces.html"),
               "<html><head><title>Cut streams</title></head><body><video><source src=\"/pieces/show.mpd\" "
               "type=\"application/dash+xml\"></video></body></html>",
               "text/html");
    const RunResult run = runReelgrab(server.url(QStringLiteral("/pieces.html")));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("Cut streams.mp4"));

    // Each stream as its init section and pieces in order would play it.
    auto joined = [&](int stream) {
        QByteArray all = readAll(d + QStringLiteral("/init-stream%1.m4s").arg(stream));
        int pieces = 0;
        for (const QString &file : files)
            if (file.startsWith(QStringLiteral("chunk-stream%1-").arg(stream))) {
                all += readAll(d + u'/' + file);
                ++pieces;
            }
        EXPECT_GE(pieces, 3);
        const QString path = d + QStringLiteral("/joined%1.mp4").arg(stream);
        writeFile(path, all);
        return path;
    };
    const QStringList picture = packets({joined(0)}, QStringLiteral("v"));
    const QStringList sound = packets({joined(1)}, QStringLiteral("a"));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_FALSE(sound.isEmpty());
    EXPECT_EQ(packets({run.out}, QStringLiteral("v")), picture);
    EXPECT_EQ(packets({run.out}, QStringLiteral("a")), sound);
    for (const QString &file : files)
        if (file.endsWith(QLatin1String(".m4s"))) {
            EXPECT_EQ(server.gets(QStringLiteral("/pieces/") + file), 1) << file.toStdString();
        }
    EXPECT_EQ(contents(helperWork() + QStringLiteral("/Downloading")), QStringList());
}

TEST_F(ReelgrabStandalone, SegmentedMediaIsConcatenated)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media");
    TestHttpServer server;
    QString periods;
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        parts << d + QStringLiteral("/part%1.mp4").arg(i);
        // A quote in the address: the concatenation list must carry it through.
        server.add(QStringLiteral("/parts/it's-%1.mp4").arg(i), readAll(parts.last()), "video/mp4");
        periods += QStringLiteral("<Period duration=\"PT1S\"><AdaptationSet mimeType=\"video/mp4\" "
                                  "codecs=\"mp4v.20.9,mp4a.40.2\"><Representation id=\"only\" height=\"120\">"
                                  "<BaseURL>it's-%1.mp4</BaseURL></Representation></AdaptationSet></Period>")
                       .arg(i);
    }
    server.add(QStringLiteral("/parts/film.mpd"),
               QStringLiteral("<MPD type=\"static\" mediaPresentationDuration=\"PT3S\">%1</MPD>").arg(periods).toUtf8(),
               "application/dash+xml");
    server.add(QStringLiteral("/parts.html"),
               "<html><head><title>In three parts</title></head><body><video src=\"/parts/film.mpd\"></video></body></html>",
               "text/html");
    // Another user's links at the names the work folder and the list once had in the shared
    // temporary folder: neither is followed, and what they point at stays as it was.
    const QString victim = TestEnvironment::home() + QStringLiteral("/victim");
    writeFile(victim + QStringLiteral("/Downloading/keep.txt"), "kept");
    writeFile(victim + QStringLiteral("/list.txt"), "kept");
    const QString pageUrl = server.url(QStringLiteral("/parts.html"));
    ASSERT_TRUE(QFile::link(victim, helperTemp() + QStringLiteral("/ReelgrabKit")));
    ASSERT_TRUE(QFile::link(victim + QStringLiteral("/list.txt"),
                            helperTemp() + u'/' + ReelgrabMain::standaloneGuid(pageUrl) + QStringLiteral(".lst")));
    const RunResult run = runReelgrab(pageUrl);
    QFile::remove(helperTemp() + QStringLiteral("/ReelgrabKit"));
    QFile::remove(helperTemp() + u'/' + ReelgrabMain::standaloneGuid(pageUrl) + QStringLiteral(".lst"));
    EXPECT_EQ(contents(victim), (QStringList{QStringLiteral("Downloading"), QStringLiteral("Downloading/keep.txt"),
                                             QStringLiteral("list.txt")}));
    EXPECT_EQ(readAll(victim + QStringLiteral("/list.txt")), QByteArray("kept"));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).fileName(), QStringLiteral("In three parts.mp4"));
    for (const QString &kind : QStringList{QStringLiteral("v"), QStringLiteral("a")}) {
        SCOPED_TRACE(kind.toStdString());
        const QStringList expected = packets(parts, kind);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(packets({run.out}, kind), expected);
    }
    // Neither the parts nor the list stay behind.
    EXPECT_EQ(contents(helperWork()).filter(QRegularExpression(QStringLiteral("\\.lst$|\\.mp4"))), QStringList());
    EXPECT_EQ(contents(helperTemp()), QStringList());
}

// A login of thousands of characters is masked in every line the helper and its engine write:
// a line is masked whole before it is cut to its bound. With a user part of about 4,000
// characters the engine's line "start <address> -> <file>" was cut inside the password, before
// its "@", and the password's first characters were written; a long token standing alone as the
// user part was written up to the cut.
TEST_F(ReelgrabStandalone, ALoginOfThousandsOfCharactersIsMaskedInEveryLogLine)
{
    TestHttpServer server;
    TestHttpServer::Resource r;
    r.body = *s_clip;
    r.contentType = "video/mp4";
    // 34 characters, as a generated password is.
    const QByteArray password = "PW-M4RK-long-abcdefghijklmnopqrstu";
    const QByteArray token = "TOKEN-M4RK-long-" + QByteArray(4040, 't');
    const struct
    {
        const char *name;
        QByteArray login;
    } cases[] = {
        // The cut falls inside the password whatever the width of the thread number logged.
        {"a user part of 4,020 characters", QByteArray(4020, 'u') + ':' + password},
        {"a user part of 4,030 characters", QByteArray(4030, 'v') + ':' + password},
        {"a long token alone", token},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/long-login/clip-%1.mp4").arg(++n);
        server.add(path, r);
        const QString url = server.url(path).replace(QStringLiteral("http://"), QStringLiteral("http://") + QString::fromLatin1(c.login) + u'@');
        const RunResult run = runReelgrab(url, 5);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        // The login went out with the requests.
        const QList<QByteArray> sent = server.authorizations(path);
        EXPECT_TRUE(sent.contains("Basic " + (c.login.contains(':') ? c.login : c.login + ':').toBase64()));
    }
    const QByteArray log = readAll(AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"));
    EXPECT_TRUE(log.contains(":***@127.0.0.1")) << "the engine logged no address: nothing was checked";
    EXPECT_EQ(filesHolding(TestEnvironment::home(), "M4RK-long"), QStringList());
    EXPECT_FALSE(log.contains("tttttttt"));
}

namespace {

// The engine's state of a download named base.ext in folder: beside the name reserved hidden.
QString hiddenState(const QString &folder, const QString &base, const QString &ext)
{
    const QStringList found =
        QDir(folder).entryList({QStringLiteral(".%1.*.part.%2.cvctl").arg(base, ext)}, QDir::Files | QDir::Hidden);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

} // namespace

TEST_F(ReelgrabStandalone, KilledHelperLeavesResumableDataThatASecondRunCompletes)
{
    TestHttpServer server;
    TestHttpServer::Resource slow;
    slow.body = *s_big;
    slow.contentType = "video/webm";
    slow.bytesPerSecond = 100 * 1024;
    server.add(QStringLiteral("/slow/killed-film.webm"), slow);
    // With a login: what the kill leaves in the download folder, others may read the folder.
    const QByteArray password = "pw-M4RK-k1d5";
    const QString url = server.url(QStringLiteral("/slow/killed-film.webm"))
                            .replace(QStringLiteral("://"), QStringLiteral("://alice:%1@").arg(QString::fromLatin1(password)));
    const QStringList before = contents(downloads());
    const QStringList tempBefore = contents(helperWork());

    QProcess first;
    startReelgrab(first, url, 5);
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the engine has recorded real progress, then kill it without warning.
    const QString target = QDir(downloads()).filePath(QStringLiteral("killed-film.webm"));
    const QRegularExpression done(QStringLiteral("^done 0 (\\d+)$"), QRegularExpression::MultilineOption);
    QString control;
    const bool progressed = TestEnvironment::waitFor(
        [&] {
            control = hiddenState(downloads(), QStringLiteral("killed-film"), QStringLiteral("webm"));
            const auto m = done.match(QString::fromUtf8(readAll(control)));
            return !control.isEmpty() && m.hasMatch() && m.captured(1).toLongLong() >= 100000;
        },
        60000);
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished();
    ASSERT_TRUE(progressed) << first.readAllStandardError().toStdString();

    // Only the hidden reserved name and the engine's partial data beside it; nothing under the
    // name itself and nothing elsewhere.
    QStringList left = contents(downloads());
    for (const QString &name : before)
        left.removeOne(name);
    const QString hidden = QFileInfo(control).fileName().chopped(6);
    for (const QString &name : left)
        EXPECT_TRUE(name.startsWith(hidden)) << name.toStdString();
    EXPECT_TRUE(left.contains(hidden + QStringLiteral(".cvpart")));
    EXPECT_TRUE(left.contains(hidden + QStringLiteral(".cvctl")));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(contents(helperWork()), tempBefore);
    // The state kept to resume from is the owner's alone and holds no login; nor does any
    // other file the run left.
    struct stat state
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(control).constData(), &state), 0);
    EXPECT_EQ(state.st_mode & 0777, 0600u);
    EXPECT_EQ(filesHolding(TestEnvironment::home(), password), QStringList());

    // The second run continues where the first stopped, into the same name.
    slow.bytesPerSecond = 0;
    server.add(QStringLiteral("/slow/killed-film.webm"), slow);
    const int getsBefore = server.gets(QStringLiteral("/slow/killed-film.webm"));
    const RunResult second = runReelgrab(url, 5);
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, target);
    EXPECT_EQ(readAll(target), *s_big);
    const QList<QByteArray> ranges = server.ranges(QStringLiteral("/slow/killed-film.webm")).mid(getsBefore);
    ASSERT_FALSE(ranges.isEmpty());
    const bool resumed = std::any_of(ranges.begin(), ranges.end(), [](const QByteArray &r) {
        return r.startsWith("bytes=") && r.mid(6).split('-').value(0).toLongLong() >= 100000;
    });
    EXPECT_TRUE(resumed) << ranges.join(", ").toStdString();
    // With the login, which the state did not keep.
    const QByteArray login = "Basic " + QByteArray("alice:" + password).toBase64();
    for (const QByteArray &sent : server.authorizations(QStringLiteral("/slow/killed-film.webm")).mid(getsBefore))
        EXPECT_EQ(sent, login);
    QStringList after = contents(downloads());
    for (const QString &name : before)
        after.removeOne(name);
    EXPECT_EQ(after, QStringList{QStringLiteral("killed-film.webm")});
}

TEST_F(ReelgrabStandalone, ARunningResumeIsNeverTakenOverByAnotherHelper)
{
    TestHttpServer server;
    TestHttpServer::Resource slow;
    slow.body = *s_big;
    slow.contentType = "video/webm";
    slow.bytesPerSecond = 100 * 1024;
    server.add(QStringLiteral("/twice/held-film.webm"), slow);
    const QString url = server.url(QStringLiteral("/twice/held-film.webm"));
    const QString target = QDir(downloads()).filePath(QStringLiteral("held-film.webm"));
    const QRegularExpression done(QStringLiteral("^done 0 (\\d+)$"), QRegularExpression::MultilineOption);
    auto recorded = [&] {
        const auto m = done.match(QString::fromUtf8(readAll(hiddenState(downloads(), QStringLiteral("held-film"), QStringLiteral("webm")))));
        return m.hasMatch() ? m.captured(1).toLongLong() : qint64(0);
    };

    // A first run is killed part-way, so its name is open to be resumed.
    QProcess first;
    startReelgrab(first, url, 5);
    ASSERT_TRUE(first.waitForStarted());
    const bool progressed = TestEnvironment::waitFor([&] { return recorded() >= 100000; }, 60000);
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished();
    ASSERT_TRUE(progressed) << first.readAllStandardError().toStdString();

    // A second run takes it over and is still downloading (slowly) ...
    const int getsBefore = server.gets(QStringLiteral("/twice/held-film.webm"));
    QProcess second;
    startReelgrab(second, url, 5);
    ASSERT_TRUE(second.waitForStarted());
    const bool resumed = TestEnvironment::waitFor(
        [&] {
            const QList<QByteArray> ranges = server.ranges(QStringLiteral("/twice/held-film.webm")).mid(getsBefore);
            return std::any_of(ranges.begin(), ranges.end(), [](const QByteArray &r) {
                return r.startsWith("bytes=") && r.mid(6).split('-').value(0).toLongLong() >= 100000;
            });
        },
        30000);
    ASSERT_TRUE(resumed) << second.readAllStandardError().toStdString();

    // ... when a third run for the same address starts: it must leave the running one alone
    // and download into a name of its own.
    slow.bytesPerSecond = 0;
    server.add(QStringLiteral("/twice/held-film.webm"), slow);
    const RunResult third = runReelgrab(url, 5);
    ::kill(pid_t(second.processId()), SIGKILL);
    second.waitForFinished();
    ASSERT_EQ(third.code, 0) << third.err.toStdString();
    EXPECT_NE(third.out, target);
    EXPECT_EQ(QFileInfo(third.out).absolutePath(), QDir(downloads()).absolutePath());
    EXPECT_EQ(readAll(third.out), *s_big);
    // The taken-over download is still there to be resumed, untouched by the third run.
    EXPECT_FALSE(hiddenState(downloads(), QStringLiteral("held-film"), QStringLiteral("webm")).isEmpty());
    EXPECT_GE(recorded(), 100000);
}

TEST_F(ReelgrabStandalone, KilledSegmentedDownloadIsCompletedFromItsWorkFolder)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/media");
    TestHttpServer server;
    QStringList parts;
    QString periods;
    auto serveParts = [&](int bytesPerSecond) {
        for (int i = 1; i <= 3; ++i) {
            TestHttpServer::Resource r;
            r.body = readAll(d + QStringLiteral("/part%1.mp4").arg(i));
            r.contentType = "video/mp4";
            r.bytesPerSecond = bytesPerSecond;
            server.add(QStringLiteral("/kept/p%1.mp4").arg(i), r);
        }
    };
    for (int i = 1; i <= 3; ++i) {
        parts << d + QStringLiteral("/part%1.mp4").arg(i);
        periods += QStringLiteral("<Period duration=\"PT1S\"><AdaptationSet mimeType=\"video/mp4\">"
                                  "<Representation><BaseURL>p%1.mp4</BaseURL></Representation></AdaptationSet></Period>")
                       .arg(i);
    }
    serveParts(4096);
    server.add(QStringLiteral("/kept/film.mpd"), QStringLiteral("<MPD type=\"static\">%1</MPD>").arg(periods).toUtf8(),
               "application/dash+xml");
    server.add(QStringLiteral("/kept.html"),
               "<html><head><title>Kept parts</title></head><body><video src=\"/kept/film.mpd\"></video></body></html>",
               "text/html");
    const QString work = helperWork() + QStringLiteral("/Downloading");
    const QStringList before = contents(downloads());
    const QStringList workBefore = contents(work);

    QProcess first;
    // Asked for with a login, which the parts' addresses inherit and their states do not keep.
    const QByteArray password = "pw-M4RK-s3g7";
    const QString page = server.url(QStringLiteral("/kept.html"))
                             .replace(QStringLiteral("://"), QStringLiteral("://alice:%1@").arg(QString::fromLatin1(password)));
    startReelgrab(first, page, 5);
    ASSERT_TRUE(first.waitForStarted());
    const QRegularExpression done(QStringLiteral("^done 0 (\\d+)$"), QRegularExpression::MultilineOption);
    QString control;
    const bool progressed = TestEnvironment::waitFor(
        [&] {
            for (const QString &name : contents(work)) {
                const auto m = done.match(QString::fromUtf8(readAll(work + u'/' + name)));
                if (name.endsWith(QLatin1String(".cvctl")) && m.hasMatch() && m.captured(1).toLongLong() >= 8192) {
                    control = name;
                    return true;
                }
            }
            return false;
        },
        60000);
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished();
    ASSERT_TRUE(progressed) << first.readAllStandardError().toStdString();

    EXPECT_EQ(filesHolding(TestEnvironment::home(), password), QStringList());

    // The download folder holds only the name reserved hidden; the parts are in the work folder.
    const QString target = QDir(downloads()).filePath(QStringLiteral("Kept parts.mp4"));
    QStringList left = contents(downloads());
    for (const QString &name : before)
        left.removeOne(name);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".Kept parts.")) && left[0].endsWith(QStringLiteral(".part.mp4"))) << left[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));

    serveParts(0);
    const RunResult second = runReelgrab(page, 5);
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, target);
    for (const QString &kind : QStringList{QStringLiteral("v"), QStringLiteral("a")}) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_EQ(packets({second.out}, kind), packets(parts, kind));
    }
    // The interrupted part went on from where it was.
    const QString part = QStringLiteral("/kept/p%1.mp4").arg(control.section(u'/', -1).section(u'-', -1).left(2).toInt(nullptr, 16) + 1);
    const QList<QByteArray> ranges = server.ranges(part);
    EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                            [](const QByteArray &r) { return r.mid(6).split('-').value(0).toLongLong() >= 8192; }))
        << part.toStdString() << ": " << ranges.join(", ").toStdString();
    QStringList after = contents(downloads());
    for (const QString &name : before)
        after.removeOne(name);
    EXPECT_EQ(after, QStringList{QStringLiteral("Kept parts.mp4")});
    EXPECT_EQ(contents(work), workBefore);
}

} // namespace
