/*
 * Exercises the download task everywhere short of the network: picking which candidate streams and
 * subtitle to fetch, naming and reserving the target file on disk, laying out the path for each
 * segment, and writing and reading the task's CBOR archive, both in this process and in a helper
 * process. A test of the Content-Disposition file name reader sits among them. Small builders at
 * the top give each media one local segment, and urlsOf reduces a pick to the last part of each
 * URL, so expectations read as short names. File tests work in folders under the test home that
 * are cleared first. A global environment silences the debug log for the whole binary.
 */
#include "TaskDump.h"
#include "platform/AppPaths.h"
#include "reelgrab/Func.h"
#include "reelgrab/GUID.h"
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/QVReelgrabPostProcessor.h"
#include "reelgrab/QVReelgrabTask.h"
#include "reelgrab/SyncHttp.h"
#include "support/TestEnvironment.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MediaFormatCode;

namespace {

// The defaults of 100 bytes and quality 0 keep the size and quality sums in the tests easy to
// trace.
QVSniffingMediaSegment segment(const QString &url, quint32 format, qint64 bytes = 100, qint32 quality = 0)
{
    QVSniffingMediaSegment s;
    s.setUrl(url);
    s.setMediaFormat(format);
    s.setBytes(bytes);
    s.setMediaQuality(quality);
    return s;
}

// Each media gets exactly one segment whose URL ends in name and repeats the media's format and
// quality, so urlsOf on a task that picked this media yields name.
QVSniffingMedia media(quint32 format, qint32 quality, qint32 bitrate, const QString &name)
{
    QVSniffingMedia m;
    m.setMediaFormat(format);
    m.setMediaQuality(quality);
    m.setBitrate(bitrate);
    m.setSegments({segment(QStringLiteral("http://127.0.0.1/") + name, format, 100, quality)});
    return m;
}

// A picture-only media whose stream names the sound it plays with.
QVSniffingMedia pictureWithSound(qint32 quality, qint32 bitrate, const QString &name, const QString &sound)
{
    // Always MP4Video, so this builds only the picture half of a split stream. The sound URL uses
    // the same prefix as media(), so it can name another candidate's segment exactly.
    QVSniffingMedia m = media(MP4Video, quality, bitrate, name);
    m.setSoundUrl(QStringLiteral("http://127.0.0.1/") + sound);
    return m;
}

QVMediaSniffingResult resultOf(const QList<QVSniffingMedia> &medias)
{
    QVMediaSniffingResult r;
    r.setMediaTitle(QStringLiteral("clip"));
    r.setCandidateMedias(medias);
    return r;
}

QStringList urlsOf(const QList<QVSniffingMediaSegment> &segments)
{
    QStringList urls;
    for (const auto &s : segments)
        urls << s.url().section(u'/', -1);
    return urls;
}

// Removes any leftover folder of that name and creates it again empty, so the existence checks do
// not depend on what earlier runs left behind.
QString freshFolder(const QString &name)
{
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void touch(const QString &path)
{
    QFile f(path);
    // A fatal assertion inside this void helper ends only the helper, not the calling test.
    // Opening for writing creates or truncates an empty file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
}

// A task with every archived field set, the sniffing result full, the segments in progress.
std::unique_ptr<QVReelgrabTask> fullTask()
{
    // Every setter gets a value that differs from the default, and the text fields carry non-ASCII
    // characters, quotes and a newline, so a field the archive drops or mangles shows up in the
    // dump comparison.
    auto task = std::make_unique<QVReelgrabTask>();
    task->setTaskId(42);
    task->setPageUrl(QStringLiteral("http://127.0.0.1:8080/watch?v=1&t=\u00e9"));
    task->setCookies(QStringLiteral("a=1; b=2"));
    task->setUserAgent(QStringLiteral("UA/1.0"));
    task->setDownloadContent(QVReelgrabContentVideo | QVReelgrabContentSubtitle | QVReelgrabContentNoOptions);
    task->setDownloadStatus(QVReelgrabTaskStatusDownloading);
    task->setMediaTitle(QStringLiteral("T\u00eftle \"quoted\"\nline"));
    task->setBrowser(QStringLiteral("firefox"));
    task->setSubtitleCode(QStringLiteral("en-US"));
    task->setMatchSubtitle(true);
    task->setTargetFilePath(QStringLiteral("/videos"));
    task->setTargetFileName(QStringLiteral("/videos/T\u00eftle.mp4"));
    task->setExpectMediaQuality(720);

    QVSniffingMedia video = media(MP4Video, 720, 2'000'000, QStringLiteral("v720"));
    // At 6,000,000,000 bytes this segment exceeds 2^32, so byte counts must survive as 64-bit
    // values.
    QVSniffingMediaSegment second = segment(QStringLiteral("http://127.0.0.1/v720b"), MP4Video, 6'000'000'000LL, 720);
    second.setDuration(3600);
    video.setSegments(video.segments() + QList{second});
    video.setSeekable(true);
    QVSniffingMediaSubtitle en;
    en.setLangCode(QStringLiteral("en"));
    en.setLanguage(QStringLiteral("English"));
    en.setContent(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
    en.setSubtitleType(1);
    QVSniffingMediaSubtitle fr;
    fr.setLangCode(QStringLiteral("fr"));
    fr.setLanguage(QStringLiteral("Fran\u00e7ais"));
    fr.setAsDefault(true);
    fr.setSubtitleFormat(2);
    // Audio first, then the two-segment 720 video, then a webm at 1080. The stored segments come
    // from the pick made when the result is set.
    QVMediaSniffingResult result = resultOf({media(MP4Audio, 0, 128000, QStringLiteral("a")), video,
                                             media(WebM, 1080, 3'000'000, QStringLiteral("w1080"))});
    result.setSniffer(2);
    result.setMediaThumbnail(QStringLiteral("/thumbs/x.jpg"));
    result.setMediaIcon(QStringLiteral("/icons/x.png"));
    result.setCandidateSubtitles({en, fr});
    task->setSniffingResult(result);
    // Progress the helper reported.
    for (qsizetype i = 0; i < task->segments().size(); ++i) {
        // segmentAt points into the task's stored list, so these writes change the task itself.
        // Each segment gets different numbers (1000 and 2000 bytes, 500 and 1000 per second), so a
        // reordered list would be caught.
        QVSniffingMediaSegment *s = task->segmentAt(i);
        s->setDownloadStatus(QVReelgrabTaskStatusDownloading);
        s->setDownloadedBytes(1000 * (i + 1));
        s->setDownloadSpeed(500 * (i + 1));
        s->setSavePath(QStringLiteral("/tmp/part-%1").arg(i));
    }
    task->setMediaExtName(QStringLiteral("mp4"));
    QVMediaMetaData meta;
    meta.setTitle(QStringLiteral("Meta"));
    meta.setArtist(QStringLiteral("Artist"));
    meta.setYear(2020);
    meta.setTrackNo(2);
    meta.setTrackCount(9);
    // An explicit length of 3 keeps the leading zero byte, so artwork must be stored as binary and
    // not cut at the first NUL.
    meta.setArtworks({QByteArray("\x00\x01\x02", 3)});
    task->setMetaData(meta);
    task->setPlaylistName(QStringLiteral("List"));
    task->setPlaylistUUID(GUID());
    task->setIndexInPlaylist(7);
    return task;
}

static void quietLogD(int, const char *, ...) {}

class QuietLog : public ::testing::Environment
{
public:
    // Replaces the debug log hook before any test runs.
    void SetUp() override { fLogDFunc = quietLogD; }
};
// Keeping the result makes the registration run during static initialisation; gtest owns the
// environment it is given.
const auto *const quietLog = ::testing::AddGlobalTestEnvironment(new QuietLog);

} // namespace

// A new task gets its own upper-case GUID, wants video only, expects the highest quality, matches
// no subtitle and is queued. Having no segments, its quality and size derived from them are 0.
TEST(QVReelgrabTask, NewTaskDefaults)
{
    QVReelgrabTask task;
    EXPECT_TRUE(isGUID(task.guid()));
    EXPECT_EQ(task.guid(), task.guid().toUpper());
    EXPECT_NE(task.guid(), QVReelgrabTask().guid());
    EXPECT_EQ(task.downloadContent(), QVReelgrabContentVideo);
    EXPECT_EQ(task.expectMediaQuality(), 2147483647);
    EXPECT_FALSE(task.matchSubtitle());
    EXPECT_EQ(task.downloadStatus(), QVReelgrabTaskStatusQueued);
    EXPECT_TRUE(task.generateDateTime().isValid());
    EXPECT_TRUE(task.segments().isEmpty());
    EXPECT_EQ(task.mediaQuality(), 0);
    EXPECT_EQ(task.mediaSize(), 0);
    EXPECT_TRUE(task.mediaSubtitle().isEmpty());
}

// Only '/' is replaced, by ':'. NUL, control characters and lone surrogates are dropped; tabs,
// line breaks and the line separator become spaces; leading dots are stripped. A result that is
// empty, blank or only dots becomes "video". For example, "../../etc/passwd" becomes
// "..:..:etc:passwd", and stripping its leading dots gives ":..:etc:passwd".
TEST(QVReelgrabTask, MediaFileNameIsOneSafeComponent)
{
    const struct
    {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("a:b")},
        // What a Linux file name holds stays as the title has it.
        {QStringLiteral("a:b"), QStringLiteral("a:b")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\b")},
        {QStringLiteral("why? *now*"), QStringLiteral("why? *now*")},
        {QStringLiteral("it's"), QStringLiteral("it's")},
        {QStringLiteral("Don't Stop? (Live) *HD* <\"1\"> | %2F"), QStringLiteral("Don't Stop? (Live) *HD* <\"1\"> | %2F")},
        {QString::fromUtf8("Grüße … nïcødé"), QString::fromUtf8("Grüße … nïcødé")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), QStringLiteral("nulbyte")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(":..:etc:passwd")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("tab\there\nnew\x01"), QStringLiteral("tab here new")},
        {QStringLiteral("a\u2028b"), QStringLiteral("a b")},
        {QString(), QStringLiteral("video")},
        {QStringLiteral("..."), QStringLiteral("video")},
        {QStringLiteral("  \t "), QStringLiteral("video")},
        {QStringLiteral("/"), QStringLiteral(":")},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("x")}, // lone surrogate dropped
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVReelgrabTask::safeFileName(c.title), c.name) << qPrintable(c.title);

    // Long titles are cut on a character boundary to at most 200 bytes of UTF-8.
    const QString accents(300, QChar(0xE9));
    // Each é takes 2 bytes of UTF-8, so 300 of them are 600 bytes, and the 200-byte cut keeps 100
    // characters.
    EXPECT_EQ(QVReelgrabTask::safeFileName(accents), QString(100, QChar(0xE9)));
    const QString emojiAtEdge = QString(199, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    // The 4-byte emoji would end at byte 203, past the bound, so it is dropped whole along with
    // everything after it, leaving the 199 letters.
    EXPECT_EQ(QVReelgrabTask::safeFileName(emojiAtEdge), QString(199, u'a'));
    for (const QString &t : {accents, emojiAtEdge, QString(5000, u'x')})
        EXPECT_LE(QVReelgrabTask::safeFileName(t).toUtf8().size(), QVReelgrabTask::MaxFileNameBytes);

    // Setting a result whose title contains '/' shows that a task with no stored title still
    // passes the result's title through the same cleaning.
    QVReelgrabTask task;
    QVMediaSniffingResult result;
    result.setMediaTitle(QStringLiteral("From/Page"));
    task.setSniffingResult(result);
    EXPECT_EQ(task.mediaFileName(), QStringLiteral("From:Page")); // the result's title when none is stored
}

// The name a server suggests, read as browsers read Content-Disposition.
TEST(SyncHttp, FileNameFromDispositionAsBrowsersReadIt)
{
    // filename* wins over filename wherever it stands. Its charset name is case-insensitive, and a
    // language tag between the quotes is skipped. If its decoded bytes are invalid in that
    // charset, or the charset is one such as KOI8-R that is not read, the plain filename is used.
    // Percent escapes in the plain filename stay as text, an encoded word in the quoted value is
    // decoded, and a header with no filename gives a null string.
    const struct
    {
        QByteArray header;
        QString name;
    } cases[] = {
        // Raw bytes: UTF-8 where they are valid UTF-8, else Latin-1.
        {"attachment; filename=\"Gr\xC3\xBC\xC3\x9F"
         "e.mp4\"",
         QString::fromUtf8("Grüße.mp4")},
        {"attachment; filename=\"caf\xE9.mp4\"", QString::fromUtf8("café.mp4")},
        // filename* first, wherever it stands; its charset named.
        {"attachment; filename*=UTF-8''%C3%A9t%C3%A9.mp4; filename=\"ete.mp4\"", QString::fromUtf8("été.mp4")},
        {"attachment; filename=\"ete.mp4\"; filename*=utf-8'en'%C3%A9t%C3%A9.mp4", QString::fromUtf8("été.mp4")},
        {"attachment; filename*=ISO-8859-1''caf%E9.mp4", QString::fromUtf8("café.mp4")},
        // A filename* that cannot be read leaves filename.
        {"attachment; filename*=UTF-8''%FF%FE.mp4; filename=\"kept.mp4\"", QStringLiteral("kept.mp4")},
        {"attachment; filename*=KOI8-R''%C1.mp4; filename=\"kept.mp4\"", QStringLiteral("kept.mp4")},
        // Quoted strings keep what they quote: ';', and escaped quotes.
        {"attachment; filename=\"a; b \\\"c\\\".mp4\"", QStringLiteral("a; b \"c\".mp4")},
        {"attachment; filename=plain.mp4; size=12", QStringLiteral("plain.mp4")},
        {"filename=\"no type.mp4\"", QStringLiteral("no type.mp4")},
        {"attachment; filename=\"=?UTF-8?B?w6l0w6kubXA0?=\"", QString::fromUtf8("été.mp4")},
        {"attachment; filename=\"%2F..%2Fx.mp4\"", QStringLiteral("%2F..%2Fx.mp4")},
        {"attachment", QString()},
        {"inline; name=\"x.mp4\"", QString()},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncHttp::fileNameFromDisposition(c.header), c.name) << c.header.toStdString();
}

TEST(QVReelgrabTask, TargetNameSkipsExistingFilesAndPartials)
{
    const struct
    {
        QStringList existing;
        const char *target;
        const char *title;
    } cases[] = {
        {{}, "clip.mp4", "clip"},
        {{QStringLiteral("clip.mp4.ds")}, "clip 1.mp4", "clip 1"},
        {{QStringLiteral("clip.mp4")}, "clip 1.mp4", "clip 1"},
        {{QStringLiteral("clip.mp4"), QStringLiteral("clip 1.mp4.ds")}, "clip 2.mp4", "clip 2"},
        {{QStringLiteral("clip 1.mp4")}, "clip.mp4", "clip"},
    };
    // Counts the rows so that each one works in its own fresh folder.
    int n = 0;
    for (const auto &c : cases) {
        const QString folder = freshFolder(QStringLiteral("target-%1").arg(n++));
        for (const QString &f : c.existing)
            touch(QDir(folder).filePath(f));
        QVReelgrabTask task;
        task.setTargetFilePath(folder);
        task.setMediaExtName(QStringLiteral("mp4"));
        task.setMediaTitle(QStringLiteral("clip"));
        // Asking for the name chooses it and creates the placeholder as a side effect. The second
        // call at the end must return the same path rather than skip past its own placeholder.
        const QString target = task.targetFileName();
        EXPECT_EQ(target, QDir(folder).filePath(QString::fromLatin1(c.target))) << c.target;
        EXPECT_EQ(task.storedMediaTitle(), QString::fromLatin1(c.title));
        // The name is reserved by an empty hidden placeholder and stays until it is set again;
        // nothing shows under the name itself before the download is whole.
        EXPECT_TRUE(QFileInfo(task.reservedFileName(target)).isFile());
        EXPECT_EQ(QFileInfo(task.reservedFileName(target)).size(), 0);
        // The visible target exists only when the row created it beforehand; the reservation never
        // creates it.
        EXPECT_EQ(QFileInfo(target).exists(), c.existing.contains(QFileInfo(target).fileName()));
        EXPECT_EQ(task.targetFileName(), target);
    }
}

TEST(QVReelgrabTask, TwoTasksWithTheSameTitleGetDifferentFiles)
{
    const QString folder = freshFolder(QStringLiteral("same-title"));
    // Each task's placeholder makes the next task skip that name. The second task's title also
    // becomes the numbered form.
    QVReelgrabTask first;
    QVReelgrabTask second;
    for (QVReelgrabTask *t : {&first, &second}) {
        t->setTargetFilePath(folder);
        t->setMediaExtName(QStringLiteral("mp4"));
        t->setMediaTitle(QStringLiteral("Same"));
    }
    EXPECT_EQ(first.targetFileName(), QDir(folder).filePath(QStringLiteral("Same.mp4")));
    EXPECT_EQ(second.targetFileName(), QDir(folder).filePath(QStringLiteral("Same 1.mp4")));
    EXPECT_EQ(second.mediaTitle(), QStringLiteral("Same 1"));
}

// A file joined from several streams, and a single stream the engine writes, reserves its name
// hidden beside it: no file shows under the name until the whole file is put there. The name is
// still taken by a visible file, and by another task's hidden placeholder.
TEST(QVReelgrabTask, AJoinedFileReservesItsNameHidden)
{
    // Runs once with a picture and a sound segment and once with a single segment, each time in
    // its own folder.
    QVSniffingMediaSegment picture, sound;
    picture.setUrl(QStringLiteral("http://127.0.0.1/v.mp4"));
    sound.setUrl(QStringLiteral("http://127.0.0.1/a.m4a"));
    for (const QList<QVSniffingMediaSegment> &streams : {QList{picture, sound}, QList{picture}}) {
        SCOPED_TRACE(streams.size());
        const QString folder = freshFolder(QStringLiteral("hidden-reservation-%1").arg(streams.size()));
        // A visible Film.mp4 takes the base name. The first task therefore gets "Film 1", and the
        // second, seeing the first task's hidden placeholder, gets "Film 2".
        touch(QDir(folder).filePath(QStringLiteral("Film.mp4")));
        // Fixed GUIDs make the hidden names predictable. The GUID is part of the hidden name, so
        // two tasks with one title get different placeholders.
        const QString guids[] = {QStringLiteral("0A0B0C0D-0000-4000-8000-000000000011"), QStringLiteral("0A0B0C0D-0000-4000-8000-000000000012")};
        QVReelgrabTask first, second;
        int i = 0;
        for (QVReelgrabTask *t : {&first, &second}) {
            t->setTargetFilePath(folder);
            t->setMediaExtName(QStringLiteral("mp4"));
            t->setMediaTitle(QStringLiteral("Film"));
            t->setGuid(guids[i++]);
            t->setSegments(streams);
        }
        EXPECT_EQ(first.targetFileName(), QDir(folder).filePath(QStringLiteral("Film 1.mp4")));
        EXPECT_EQ(second.targetFileName(), QDir(folder).filePath(QStringLiteral("Film 2.mp4")));
        for (QVReelgrabTask *t : {&first, &second}) {
            const QString hidden = t->reservedFileName(t->storedTargetFileName());
            // The form is a dot, the target's base name, the GUID, then .part and the extension,
            // e.g. ".Film 1.0A0B0C0D-0000-4000-8000-000000000011.part.mp4".
            EXPECT_EQ(QFileInfo(hidden).fileName(),
                      QStringLiteral(".%1.%2.part.mp4").arg(QFileInfo(t->storedTargetFileName()).completeBaseName(), t->guid()));
            // The post-processor must classify this name as left-over output.
            EXPECT_TRUE(QVReelgrabPostProcessor::isLeftOverOutputName(QFileInfo(hidden).fileName()));
            EXPECT_EQ(QFileInfo(hidden).size(), 0);
            EXPECT_FALSE(QFileInfo::exists(t->storedTargetFileName()));
            if (streams.size() == 1) {
                EXPECT_EQ(t->savePath4Segment(0), hidden) << "the engine writes under the hidden name";
            }
        }
    }
}

// Control characters are dropped from the title and its dots are stripped, so the name falls back
// to "video". A link already at video.mp4 counts as taken even though what it points to does not
// exist, so the task moves on to "video 1" and nothing is created through the link.
TEST(QVReelgrabTask, TargetNameStaysInsideItsFolder)
{
    const QString root = freshFolder(QStringLiteral("hostile"));
    const QString folder = QDir(root).filePath(QStringLiteral("missing/deeper")); // created on demand
    // A dangling link at the first candidate must not be followed.
    const QString outside = QDir(root).filePath(QStringLiteral("outside.mp4"));
    QDir().mkpath(folder);
    // QFile::link makes a symbolic link. outside.mp4 is never created, so the link dangles.
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("video.mp4"))));
    QVReelgrabTask task;
    task.setTargetFilePath(folder);
    task.setMediaExtName(QStringLiteral("mp4"));
    task.setMediaTitle(QStringLiteral("\x01\x02..."));
    const QString target = task.targetFileName();
    EXPECT_EQ(target, QDir(folder).filePath(QStringLiteral("video 1.mp4")));
    EXPECT_FALSE(QFileInfo::exists(outside));

    QVReelgrabTask traversal;
    const QString fresh = QDir(root).filePath(QStringLiteral("new/sub"));
    traversal.setTargetFilePath(fresh);
    // Both the extension and the title carry "../". The file must still sit directly in the new
    // folder, which is created on demand together with the placeholder.
    traversal.setMediaExtName(QStringLiteral("../../x"));
    traversal.setMediaTitle(QStringLiteral("../../../escape"));
    const QFileInfo info(traversal.targetFileName());
    EXPECT_EQ(info.absolutePath(), QDir(fresh).absolutePath());
    EXPECT_TRUE(QFileInfo(traversal.reservedFileName(info.filePath())).isFile());

    QVReelgrabTask noFolder;
    noFolder.setMediaTitle(QStringLiteral("x"));
    // Without a target folder no name is chosen, and the result is empty.
    EXPECT_TRUE(noFolder.targetFileName().isEmpty());
}

TEST(QVReelgrabTask, VideoPickOutByQualityBitrateAndFormat)
{
    // The video quality nearest the expected one wins, and the earlier candidate wins at equal
    // distance. Within that quality the higher bitrate wins, then the format that
    // mediaFormatPriority ranks higher (mp4 9 over webm 5), in either order. A wanted extension,
    // compared regardless of case, beats bitrate when a candidate has it. Audio candidates are
    // never picked as the video. A picture-only stream joins the richest sound, with the sound
    // first. A named sound that is missing gives no segments and the extension "mp4v".
    const struct
    {
        const char *name;
        qint32 expect;
        QString ext;
        QList<QVSniffingMedia> medias;
        QStringList picked;
        QString extAfter;
    } cases[] = {
        {"720 of 360/720/1080, richest 720", 720, {}, {media(MP4, 360, 9, "a"), media(FLV, 720, 5, "b"), media(MP4, 720, 7, "c"), media(MP4, 1080, 9, "d")}, {"c"}, "mp4"},
        {"nearest wins", 720, {}, {media(MP4, 480, 1, "a"), media(MP4, 1080, 1, "b")}, {"a"}, "mp4"},
        {"equal distance keeps the first", 600, {}, {media(MP4, 480, 1, "a"), media(MP4, 720, 1, "b")}, {"a"}, "mp4"},
        {"tie: webm then mp4", 720, {}, {media(WebM, 720, 5, "w"), media(MP4, 720, 5, "m")}, {"m"}, "mp4"},
        {"tie: mp4 then webm", 720, {}, {media(MP4, 720, 5, "m"), media(WebM, 720, 5, "w")}, {"m"}, "mp4"},
        {"highest by default", 2147483647, {}, {media(MP4, 360, 1, "a"), media(WebM, 2160, 1, "b")}, {"b"}, "webm"},
        {"wanted extension", 720, QStringLiteral("WEBM"), {media(MP4, 720, 9, "m"), media(WebM, 720, 1, "w")}, {"w"}, "webm"},
        {"wanted extension missing: richest instead", 720, QStringLiteral("flv"), {media(MP4, 720, 9, "m"), media(WebM, 720, 1, "w")}, {"m"}, "mp4"},
        {"first candidate is audio of unknown quality", 2147483647, {}, {media(MP4Audio, 2147483647, 128, "aud"), media(MP4, 360, 1, "v360"), media(MP4, 720, 1, "v720")}, {"v720"}, "mp4"},
        {"picture only joins the richest sound", 720, {}, {media(MP4Audio, 0, 64, "a64"), media(MP4Video, 720, 1, "v"), media(MP4Audio, 0, 128, "a128")}, {"a128", "v"}, "mp4"},
        {"sound of unknown bitrate still joins", 720, {}, {media(MP4Video, 720, 1, "v"), media(MP4Audio, 0, 0, "a0")}, {"a0", "v"}, "mp4"},
        {"picture only, nothing names a sound: the picture alone", 720, {}, {media(MP4Video, 720, 1, "v")}, {"v"}, "mp4"},
        {"picture naming a sound that is not there", 720, {}, {pictureWithSound(720, 1, "v", "gone")}, {}, "mp4v"},
        {"only audio candidates", 720, {}, {media(MP4Audio, 0, 1, "a")}, {}, {}},
        {"no candidates", 720, {}, {}, {}, {}},
    };
    // Setting the result runs the pick, so the segments and the extension read back right after
    // it.
    for (const auto &c : cases) {
        QVReelgrabTask task;
        task.setExpectMediaQuality(c.expect);
        task.setMediaExtName(c.ext);
        task.setSniffingResult(resultOf(c.medias));
        EXPECT_EQ(urlsOf(task.segments()), c.picked) << c.name;
        // A null extAfter means the extension set before the pick must survive, including an empty
        // one.
        EXPECT_EQ(task.mediaExtName(), c.extAfter.isNull() ? c.ext : c.extAfter) << c.name;
    }
}

// One picture address listed once per sound group: the entry chosen brings its own group's
// sound, whatever sound is richer.
TEST(QVReelgrabTask, PictureTakesTheSoundItsStreamNames)
{
    // The same picture URL appears twice at 720. The entry with bitrate 9 wins and brings aud2,
    // even though aud3 at 320 is the richest sound offered.
    const QList<QVSniffingMedia> grouped{pictureWithSound(720, 5, "v", "aud1"), pictureWithSound(720, 9, "v", "aud2"),
                                         media(MP4Audio, 0, 0, "aud1"), media(MP4Audio, 0, 0, "aud2"),
                                         media(MP4Audio, 0, 320, "aud3")};
    QVReelgrabTask task;
    task.setExpectMediaQuality(720);
    task.setSniffingResult(resultOf(grouped));
    EXPECT_EQ(urlsOf(task.segments()), (QStringList{"aud2", "v"}));
    EXPECT_EQ(task.mediaExtName(), QStringLiteral("mp4"));

    // A named sound that is not among the candidates: the richest, as without a name.
    QVReelgrabTask gone;
    gone.setExpectMediaQuality(720);
    // The named sound is not among the candidates, so the picture joins a128, the richer of the
    // two sounds.
    gone.setSniffingResult(resultOf(
        {pictureWithSound(720, 1, "v", "gone"), media(MP4Audio, 0, 64, "a64"), media(MP4Audio, 0, 128, "a128")}));
    EXPECT_EQ(urlsOf(gone.segments()), (QStringList{"a128", "v"}));

    // A picture whose own stream has no sound never takes the sound another picture's stream
    // names: it is saved alone; a sound no picture names still goes with it.
    const struct
    {
        const char *name;
        QList<QVSniffingMedia> candidates;
        QStringList segments;
    } alone[] = {
        {"the other stream's sound only", {media(MP4Video, 1080, 9, "mute"), pictureWithSound(360, 1, "loud", "loud-a"), media(MP4Audio, 0, 128, "loud-a")}, {"mute"}},
        {"beside a sound no picture names", {media(MP4Video, 1080, 9, "mute"), pictureWithSound(360, 1, "loud", "loud-a"), media(MP4Audio, 0, 320, "loud-a"), media(MP4Audio, 0, 64, "free")}, {"free", "mute"}},
    };
    // No expected quality is set, so the default of the highest quality makes the 1080 "mute"
    // picture win. loud-a belongs to the other picture, so mute goes either alone or with "free",
    // the one sound no picture names, even though loud-a is richer at 320.
    for (const auto &c : alone) {
        SCOPED_TRACE(c.name);
        QVReelgrabTask task;
        task.setSniffingResult(resultOf(c.candidates));
        EXPECT_EQ(urlsOf(task.segments()), c.segments);
        EXPECT_EQ(task.mediaExtName(), QStringLiteral("mp4"));
    }
}

// With only the audio bit set, the richest audio is picked across audio formats; if no audio is
// offered, the video with the lowest bitrate is. When the video bit is also set the video rules
// apply, and with neither bit nothing is picked.
TEST(QVReelgrabTask, AudioOnlyPickOut)
{
    const struct
    {
        const char *name;
        qint32 content;
        QList<QVSniffingMedia> medias;
        QStringList picked;
    } cases[] = {
        {"richest audio", QVReelgrabContentAudio,
         {media(MP4, 720, 1, "v"), media(MP4Audio, 0, 64, "a64"), media(MP3, 0, 192, "m192")}, {"m192"}},
        {"only video: the leanest", QVReelgrabContentAudio,
         {media(MP4, 720, 900, "v900"), media(WebM, 360, 300, "v300"), media(FLV, 240, 600, "v600")}, {"v300"}},
        {"video bit wins over audio bit", QVReelgrabContentAudio | QVReelgrabContentVideo,
         {media(MP3, 0, 192, "m"), media(MP4, 720, 1, "v")}, {"v"}},
        {"neither bit", QVReelgrabContentSubtitle, {media(MP4, 720, 1, "v")}, {}},
    };
    for (const auto &c : cases) {
        QVReelgrabTask task;
        task.setDownloadContent(c.content);
        task.setSniffingResult(resultOf(c.medias));
        EXPECT_EQ(urlsOf(task.segments()), c.picked) << c.name;
        // Both audio-only rows expect the extension mp3, including the one whose pick is a webm
        // video.
        if (c.content == QVReelgrabContentAudio) {
            EXPECT_EQ(task.mediaExtName(), QStringLiteral("mp3")) << c.name;
        }
    }
}

TEST(QVReelgrabTask, DerivedSizesAndQuality)
{
    QVReelgrabTask task;
    QVSniffingMediaSegment a = segment(QStringLiteral("a"), MP4Audio, 10, 0);
    QVSniffingMediaSegment m = segment(QStringLiteral("m"), MP3, 20, 5);
    QVSniffingMediaSegment v = segment(QStringLiteral("v"), MP4Video, 5'000'000'000LL, 1080);
    a.setDownloadedBytes(1);
    v.setDownloadedBytes(3'000'000'000LL);
    a.setDownloadSpeed(7);
    v.setDownloadSpeed(8);
    task.setSegments({a, m, v});
    // Quality is the highest segment quality, 1080. Size is 10 + 20 + 5,000,000,000. Downloaded
    // bytes are 1 + 0 + 3,000,000,000, and speed is 7 + 0 + 8 = 15. The totals above 2^32 show
    // that the sums are 64-bit.
    EXPECT_EQ(task.mediaQuality(), 1080);
    EXPECT_EQ(task.mediaSize(), 5'000'000'030LL);
    EXPECT_EQ(task.downloadedSize(), 3'000'000'001LL);
    EXPECT_EQ(task.downloadSpeed(), 15);

    // A missing result leaves the old one and its segments in place.
    task.setSniffingResult(resultOf({media(MP4, 720, 1, "x")}));
    // The pointer overload given nullptr must leave the task alone, so the segments from the
    // previous result remain.
    task.setSniffingResult(static_cast<const QVMediaSniffingResult *>(nullptr));
    EXPECT_EQ(urlsOf(task.segments()), QStringList{QStringLiteral("x")});
}

TEST(QVReelgrabTask, SubtitlePickOut)
{
    auto sub = [](const char *code, const char *language, bool asDefault = false) {
        QVSniffingMediaSubtitle s;
        s.setLangCode(QString::fromLatin1(code));
        s.setLanguage(QString::fromLatin1(language));
        s.setAsDefault(asDefault);
        // The content is "code/language", so the expected text names the picked subtitle without
        // ambiguity.
        s.setContent(QString::fromLatin1(code) + u'/' + QString::fromLatin1(language));
        return s;
    };
    const struct
    {
        // With a code, the last exact match wins. Failing that, the code's first two letters are
        // compared with each subtitle's, and the last match wins. A code shorter than two letters
        // is compared whole. With no code or no match, an English subtitle beats a default one,
        // then the last default wins, then the first subtitle. With none offered the result is
        // empty.
        const char *name;
        const char *code;
        QList<QVSniffingMediaSubtitle> subs;
        const char *picked; // content of the pick, nullptr for none
    } cases[] = {
        {"two-letter match, last wins", "en-US", {sub("en", "E1"), sub("en-GB", "E2"), sub("fr", "F")}, "en-GB/E2"},
        {"exact match, last wins", "fr", {sub("fr", "A"), sub("en", "english"), sub("fr", "B")}, "fr/B"},
        {"english beats default", nullptr, {sub("de", "German", true), sub("en", "English")}, "en/English"},
        {"unknown code falls back", "ja", {sub("de", "German", true), sub("en", "ENGLISH")}, "en/ENGLISH"},
        {"last default", nullptr, {sub("de", "German", true), sub("it", "Italian", true), sub("fr", "French")}, "it/Italian"},
        {"first otherwise", nullptr, {sub("de", "German"), sub("fr", "French")}, "de/German"},
        {"short code compares whole", "e", {sub("en", "X"), sub("e", "Y"), sub("es", "Z")}, "e/Y"},
        {"none offered", "en", {}, nullptr},
    };
    for (const auto &c : cases) {
        QVReelgrabTask task;
        task.setSubtitleCode(c.code ? QString::fromLatin1(c.code) : QString());
        QVMediaSniffingResult r;
        r.setCandidateSubtitles(c.subs);
        task.setSniffingResult(r);
        const auto picked = task.pickoutSubtitle();
        if (!c.picked) {
            EXPECT_FALSE(picked.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(picked.has_value()) << c.name;
        EXPECT_EQ(picked->content(), QString::fromLatin1(c.picked)) << c.name;
    }
}

TEST(QVReelgrabTask, SynchronizeSubtitleWritesBesideTheTarget)
{
    const QString folder = freshFolder(QStringLiteral("subs"));
    const struct
    {
        qint64 format;
        const char *ext;
    } formats[] = {{0, "srt"}, {1, "sub"}, {2, "ass"}};
    // Format numbers 0, 1 and 2 give srt, sub and ass. Only the last extension of the target is
    // replaced, so Film.0.mp4 gets Film.0.srt. The text is written as UTF-8 and also returned, and
    // matchSubtitle becomes true.
    for (const auto &f : formats) {
        QVReelgrabTask task;
        task.setDownloadContent(QVReelgrabContentVideo | QVReelgrabContentSubtitle);
        task.setTargetFileName(QDir(folder).filePath(QStringLiteral("Film.%1.mp4").arg(f.format)));
        QVSniffingMediaSubtitle s;
        s.setSubtitleFormat(f.format);
        s.setContent(QStringLiteral("h\u00e9llo"));
        QVMediaSniffingResult r;
        r.setCandidateSubtitles({s});
        task.setSniffingResult(r);
        EXPECT_EQ(task.synchronizeSubtitle(), QStringLiteral("h\u00e9llo"));
        EXPECT_TRUE(task.matchSubtitle());
        QFile file(QDir(folder).filePath(QStringLiteral("Film.%1.%2").arg(f.format).arg(QLatin1String(f.ext))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.ext;
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("h\u00e9llo"));
    }

    QVReelgrabTask notAsked; // no subtitle bit: nothing happens
    notAsked.setTargetFileName(QDir(folder).filePath(QStringLiteral("Other.mp4")));
    QVSniffingMediaSubtitle s;
    s.setContent(QStringLiteral("x"));
    QVMediaSniffingResult r;
    r.setCandidateSubtitles({s});
    notAsked.setSniffingResult(r);
    EXPECT_TRUE(notAsked.synchronizeSubtitle().isEmpty());
    EXPECT_FALSE(notAsked.matchSubtitle());
    // The check looks for the .srt name that format 0 used in the loop above.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Other.srt"))));
}

TEST(QVReelgrabTask, SegmentSavePaths)
{
    const QString downloading = QVReelgrabTask::workRoot();
    // The work root sits under the cache folder of the test home.
    EXPECT_EQ(downloading, TestEnvironment::home() + QStringLiteral("/.cache/fennixpro/ReelgrabKit/Downloading"));
    QVReelgrabTask task;
    task.setTargetFileName(QStringLiteral("/x/Film.mp4"));
    task.setSegments({segment(QStringLiteral("0"), MP4, 1), segment(QStringLiteral("1"), TS, 1),
                      segment(QStringLiteral("2"), WebM, 1)});
    // Several segments go into a work folder named by the task's GUID. Each segment file is the
    // target's base name, a two-digit index and its own format's extension: MP4 gives mp4, TS
    // gives ts, WebM gives webm.
    const QString work = QDir(downloading).filePath(task.guid());
    EXPECT_EQ(task.workFolder(), work);
    EXPECT_EQ(task.savePath4Segment(0), work + QStringLiteral("/Film-00.mp4"));
    EXPECT_EQ(task.savePath4Segment(1), work + QStringLiteral("/Film-01.ts"));
    EXPECT_EQ(task.savePath4Segment(task.segments().at(2)), work + QStringLiteral("/Film-02.webm"));
    // Asking for a path creates the work folder.
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_TRUE(task.savePath4Segment(3).isEmpty());
    EXPECT_TRUE(task.savePath4Segment(-1).isEmpty());
    // Indexes outside the list, and a segment that is not in the task's own list, get an empty
    // path.
    EXPECT_TRUE(task.savePath4Segment(segment(QStringLiteral("elsewhere"), MP4)).isEmpty());

    // A name that starts with ":" (a title that began with "/") stays a plain file name.
    QVReelgrabTask colon;
    colon.setTargetFileName(QStringLiteral("/x/:Film.mp4"));
    colon.setSegments(task.segments());
    EXPECT_EQ(colon.savePath4Segment(0), colon.workFolder() + QStringLiteral("/:Film-00.mp4"));

    // Two tasks with the same target name never share a work folder.
    QVReelgrabTask twin;
    twin.setTargetFileName(QStringLiteral("/y/Film.mp4"));
    twin.setSegments(task.segments());
    // The work folder is named by GUID, so twins differ even though both targets are called
    // Film.mp4.
    EXPECT_NE(twin.savePath4Segment(0), task.savePath4Segment(0));

    QVReelgrabTask single;
    single.setTargetFileName(QStringLiteral("/x/Song.mp3"));
    single.setSegments({segment(QStringLiteral("v"), MP4, 1)});
    // A single video goes beside the target, under its hidden reserved name.
    const QString hidden = QStringLiteral("/x/.Song.%1.part.mp3").arg(single.guid());
    // A single segment of a video task goes straight to the hidden placeholder beside the target.
    // The extension comes from the target, mp3 here, not from the segment.
    EXPECT_EQ(single.savePath4Segment(0), hidden);
    single.setDownloadContent(QVReelgrabContentAudio);
    // Once the task wants audio, a video segment instead goes to the work folder as "Song" plus
    // its own format's extension, with no index; an MP3 segment goes back to the hidden name.
    EXPECT_EQ(single.savePath4Segment(0), single.workFolder() + QStringLiteral("/Song.mp4"));
    single.setSegments({segment(QStringLiteral("m"), MP3, 1)});
    EXPECT_EQ(single.savePath4Segment(0), hidden);

    // A task read from an archive without a usable guid falls back to its target name.
    QVReelgrabTask odd;
    odd.setGuid(QStringLiteral("../../etc"));
    odd.setTargetFileName(QStringLiteral("/x/Film.mp4"));
    // The GUID is not usable as a folder name, so the target's base name is used instead, which
    // keeps the path directly inside the work root.
    EXPECT_EQ(odd.workFolder(), QDir(downloading).filePath(QStringLiteral("Film")));
}

TEST(QVReelgrabTask, SiteTestAndAdjustedGetters)
{
    QVReelgrabTask task;
    task.setPageUrl(QStringLiteral("https://www.dailymotion.com/video/x1"));
    // The word is matched against the page's host. An address that does not parse counts as every
    // site.
    EXPECT_TRUE(task.isSiteof(QStringLiteral("dailymotion")));
    EXPECT_FALSE(task.isSiteof(QStringLiteral("youtube")));
    task.setPageUrl(QStringLiteral("http://[::1"));
    EXPECT_TRUE(task.isSiteof(QStringLiteral("anything"))); // not a valid URL

    task.setPageUrl(QStringLiteral("https://youtu.be/abc?t=10"));
    // pageUrl gives the adjusted address, while storedPageUrl keeps the text as it was set. The
    // agent works the same way: the getter falls back to the default and the stored value stays
    // empty.
    EXPECT_EQ(task.pageUrl(), QStringLiteral("https://www.youtube.com/watch?v=abc&t=10"));
    EXPECT_EQ(task.storedPageUrl(), QStringLiteral("https://youtu.be/abc?t=10"));
    EXPECT_TRUE(task.userAgent().startsWith(QStringLiteral("Mozilla/5.0")));
    EXPECT_TRUE(task.storedUserAgent().isEmpty());
}

TEST(QVReelgrabTaskArchive, RoundTripInProcessKeepsStoredValues)
{
    const auto task = fullTask();
    QString error;
    // Failure gives a null pointer, and the reason goes to the optional error string.
    const auto back = QVReelgrabTask::taskWithArchive(task->archivedData(), &error);
    ASSERT_TRUE(back) << qPrintable(error);
    // dumpTask renders every field as text, so one comparison covers all of them.
    EXPECT_EQ(dumpTask(*back), dumpTask(*task));
    EXPECT_EQ(back->sniffingResult(), task->sniffingResult());
    EXPECT_EQ(back->segments(), task->segments()); // with their progress, not a fresh pick-out
    EXPECT_EQ(back->metaData(), task->metaData());
    EXPECT_FALSE(back->generateDateTime().isValid()); // not archived
}

TEST(QVReelgrabTaskArchive, AnotherProcessReadsEveryField)
{
    const auto task = fullTask();
    QTemporaryDir dir(QDir(TestEnvironment::home()).filePath(QStringLiteral("xproc-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("task.archive"));
    const QString out = dir.filePath(QStringLiteral("back.archive"));
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(task->archivedData());
    file.close();

    QProcess child;
    // The helper reads the archive at in, prints its dump to standard output and writes its own
    // archive to out; exit code 1 means it rejected the bytes.
    child.start(QStringLiteral(REELGRAB_ROUNDTRIP_HELPER), {in, out});
    // A helper that hangs fails the test after 30 seconds instead of blocking the run.
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    // What the other process holds, field by field ...
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), dumpTask(*task));
    // ... and what it sends back reads as the original here.
    QFile backFile(out);
    ASSERT_TRUE(backFile.open(QIODevice::ReadOnly));
    const auto back = QVReelgrabTask::taskWithArchive(backFile.readAll());
    ASSERT_TRUE(back);
    EXPECT_EQ(dumpTask(*back), dumpTask(*task));

    // The other process refuses bytes that are not a task archive.
    QFile bad(in);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an archive");
    bad.close();
    // The finished QProcess is reused with the same arguments, now pointing at a file that is not
    // an archive.
    child.start(QStringLiteral(REELGRAB_ROUNDTRIP_HELPER), {in, out});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1);
}

TEST(QVReelgrabTaskArchive, ReadsAnArchiveWrittenWithTheFixedKeys)
{
    // Built key by key as an earlier build stored it: no class names, some keys absent.
    QCborMap seg;
    seg.insert(QStringLiteral("bytes"), 2048);
    seg.insert(QStringLiteral("url"), QStringLiteral("http://127.0.0.1/s"));
    seg.insert(QStringLiteral("format"), qint64(MP4));
    seg.insert(QStringLiteral("quality"), 480);
    seg.insert(QStringLiteral("downloaded-bytes"), 1024);
    seg.insert(QStringLiteral("save-path"), QStringLiteral("/tmp/s"));
    QCborMap mediaMap;
    mediaMap.insert(QStringLiteral("bitrate"), 1000);
    mediaMap.insert(QStringLiteral("seekable"), true);
    mediaMap.insert(QStringLiteral("media-format"), qint64(MP4));
    mediaMap.insert(QStringLiteral("media-quality"), 480);
    mediaMap.insert(QStringLiteral("segments"), QCborArray{seg});
    QCborMap sub;
    sub.insert(QStringLiteral("subtitle-format"), 2);
    sub.insert(QStringLiteral("subtitle-language"), QStringLiteral("English"));
    sub.insert(QStringLiteral("subtitle-langcode"), QStringLiteral("en"));
    sub.insert(QStringLiteral("subtitle-default"), true);
    sub.insert(QStringLiteral("subtitle-content"), QStringLiteral("text"));
    QCborMap result;
    result.insert(QStringLiteral("sniffer"), 1);
    result.insert(QStringLiteral("media-title"), QStringLiteral("Old"));
    result.insert(QStringLiteral("media-icon"), QStringLiteral("/i"));
    result.insert(QStringLiteral("media-thumbnail"), QStringLiteral("/t"));
    result.insert(QStringLiteral("candidate-medias"), QCborArray{mediaMap});
    result.insert(QStringLiteral("candidate-subtitles"), QCborArray{sub});
    QCborMap meta;
    meta.insert(QStringLiteral("title"), QStringLiteral("MT"));
    meta.insert(QStringLiteral("trackCount"), 4);
    // Keys are spelled exactly as in the key list checked further down. target-name is left out,
    // and some-later-key must be ignored.
    QCborMap task;
    task.insert(QStringLiteral("guid"), QStringLiteral("0E4A2C7B-0D9B-4C1E-9A9F-2B3C4D5E6F70"));
    task.insert(QStringLiteral("taskid"), 9);
    task.insert(QStringLiteral("page-url"), QStringLiteral("http://127.0.0.1/page"));
    task.insert(QStringLiteral("cookies"), QStringLiteral("c=1"));
    task.insert(QStringLiteral("user-agent"), QStringLiteral("UA"));
    task.insert(QStringLiteral("download-content"), 6);
    // The stored status 6 must come back as QVReelgrabTaskStatusPaused, as the check below
    // requires.
    task.insert(QStringLiteral("download-status"), 6);
    task.insert(QStringLiteral("media-title"), QStringLiteral("Stored"));
    task.insert(QStringLiteral("browser"), QStringLiteral("chrome"));
    task.insert(QStringLiteral("subtitle-langcode"), QStringLiteral("en"));
    task.insert(QStringLiteral("match-Subtitle"), true);
    task.insert(QStringLiteral("target-path"), QStringLiteral("/v"));
    task.insert(QStringLiteral("expect-qulity"), 480);
    task.insert(QStringLiteral("sniffing-result"), result);
    task.insert(QStringLiteral("segments"), QCborArray{seg});
    task.insert(QStringLiteral("media-ext-name"), QStringLiteral("mp4"));
    task.insert(QStringLiteral("meta-data"), meta);
    task.insert(QStringLiteral("playlist-name"), QStringLiteral("P"));
    task.insert(QStringLiteral("playlist-uuid"), QStringLiteral("U"));
    task.insert(QStringLiteral("playlist-index"), 3);
    task.insert(QStringLiteral("some-later-key"), QStringLiteral("ignored"));

    const auto read = QVReelgrabTask::taskWithArchive(QCborValue(task).toCbor());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->guid(), QStringLiteral("0E4A2C7B-0D9B-4C1E-9A9F-2B3C4D5E6F70"));
    EXPECT_EQ(read->taskId(), 9);
    EXPECT_EQ(read->storedPageUrl(), QStringLiteral("http://127.0.0.1/page"));
    EXPECT_EQ(read->cookies(), QStringLiteral("c=1"));
    EXPECT_EQ(read->storedUserAgent(), QStringLiteral("UA"));
    EXPECT_EQ(read->downloadContent(), 6);
    EXPECT_EQ(read->downloadStatus(), QVReelgrabTaskStatusPaused);
    EXPECT_EQ(read->storedMediaTitle(), QStringLiteral("Stored"));
    EXPECT_EQ(read->browser(), QStringLiteral("chrome"));
    EXPECT_EQ(read->subtitleCode(), QStringLiteral("en"));
    EXPECT_TRUE(read->matchSubtitle());
    EXPECT_EQ(read->targetFilePath(), QStringLiteral("/v"));
    EXPECT_TRUE(read->storedTargetFileName().isEmpty()); // absent: computed anew on first read
    EXPECT_EQ(read->expectMediaQuality(), 480);
    EXPECT_EQ(read->sniffingResult().mediaTitle(), QStringLiteral("Old"));
    EXPECT_EQ(read->sniffingResult().mediaIcon(), QStringLiteral("/i"));
    ASSERT_EQ(read->sniffingResult().candidateMedias().size(), 1);
    EXPECT_TRUE(read->sniffingResult().candidateMedias().first().seekable());
    ASSERT_EQ(read->sniffingResult().candidateSubtitles().size(), 1);
    EXPECT_EQ(read->sniffingResult().candidateSubtitles().first().subtitleFormat(), 2);
    EXPECT_TRUE(read->sniffingResult().candidateSubtitles().first().asDefault());
    ASSERT_EQ(read->segments().size(), 1);
    EXPECT_EQ(read->segments().first().downloadStatus(), 0); // absent in the stored segment
    EXPECT_EQ(read->segments().first().downloadedBytes(), 1024);
    EXPECT_EQ(read->segments().first().savePath(), QStringLiteral("/tmp/s"));
    EXPECT_EQ(read->mediaExtName(), QStringLiteral("mp4"));
    EXPECT_EQ(read->metaData().title(), QStringLiteral("MT"));
    EXPECT_EQ(read->metaData().trackCount(), 4);
    EXPECT_EQ(read->playlistName(), QStringLiteral("P"));
    EXPECT_EQ(read->playlistUUID(), QStringLiteral("U"));
    EXPECT_EQ(read->indexInPlaylist(), 3);

    // And what this build writes uses exactly those keys.
    KeyedUnarchiver written(fullTask()->archivedData());
    ASSERT_TRUE(written.isValid());
    for (const char *key : {"guid", "taskid", "page-url", "cookies", "user-agent", "download-content",
                            "download-status", "media-title", "browser", "subtitle-langcode", "match-Subtitle",
                            "target-path", "target-name", "expect-qulity", "sniffing-result", "segments",
                            "media-ext-name", "meta-data", "playlist-name", "playlist-uuid", "playlist-index"})
        EXPECT_TRUE(written.containsKey(QString::fromLatin1(key))) << key;
    QVReelgrabTask unnamed;
    EXPECT_FALSE(KeyedUnarchiver(unnamed.archivedData()).containsKey(QStringLiteral("target-name")));
}

TEST(QVReelgrabTaskArchive, AbsentKeysReadAsEmptyWithoutDefaults)
{
    // An empty map gives a task whose fields are zero or empty rather than the constructor's
    // defaults: no GUID, content 0 instead of video, and expected quality 0 instead of the
    // highest.
    const auto read = QVReelgrabTask::taskWithArchive(QCborValue(QCborMap()).toCbor());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->guid().isEmpty());
    EXPECT_EQ(read->downloadContent(), 0);
    EXPECT_EQ(read->expectMediaQuality(), 0);
    EXPECT_FALSE(read->matchSubtitle());
    EXPECT_TRUE(read->segments().isEmpty());
    EXPECT_TRUE(read->sniffingResult().candidateMedias().isEmpty());
    EXPECT_TRUE(read->failureReason().isEmpty());
}

// A failed task's reason travels with its archive (the stored queue); one without a reason
// writes no key, so older readers see the record they know.
TEST(QVReelgrabTaskArchive, FailureReasonIsKeptWhenThereIsOne)
{
    // The reason must survive a round trip, and a task without one writes no failure-reason key.
    QVReelgrabTask failed;
    failed.setFailureReason(QStringLiteral("The server answered 404 Not Found"));
    const auto read = QVReelgrabTask::taskWithArchive(failed.archivedData());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->failureReason(), QStringLiteral("The server answered 404 Not Found"));
    QVReelgrabTask fine;
    EXPECT_FALSE(KeyedUnarchiver(fine.archivedData()).containsKey(QStringLiteral("failure-reason")));
}

TEST(QVReelgrabTaskArchive, BadBytesAreAnErrorNeverACrash)
{
    const QByteArray good = fullTask()->archivedData();
    QString error;
    // Empty input, bytes that are not CBOR, and an archive whose root is another class each give
    // null with a message; for the wrong class the message names that class.
    EXPECT_FALSE(QVReelgrabTask::taskWithArchive(QByteArray(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QVReelgrabTask::taskWithArchive(QByteArray("\xff\xff\xff"), &error));
    EXPECT_FALSE(QVReelgrabTask::taskWithArchive(KeyedArchiver::archivedDataWithRootObject(QVMediaMetaData()), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("QVMediaMetaData"))) << qPrintable(error);
    // Every cut and a spread of flipped bytes: a task or an error, nothing else.
    for (qsizetype cut = 0; cut < good.size(); cut += 7)
        (void)QVReelgrabTask::taskWithArchive(good.left(cut));
    // A fixed seed damages the same bytes on every run, so a failure can be repeated. Each round
    // overwrites 1 to 4 random bytes, following round % 4.
    QRandomGenerator random(1234);
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = good;
        for (int k = 0; k < 1 + round % 4; ++k)
            damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        // A damaged archive that still parses must give a task whose file name can be computed.
        // Setting a copy of its own result runs the pick again over whatever was read.
        if (auto task = QVReelgrabTask::taskWithArchive(damaged)) {
            (void)task->mediaFileName();
            task->setSniffingResult(QVMediaSniffingResult(task->sniffingResult()));
        }
    }
}
