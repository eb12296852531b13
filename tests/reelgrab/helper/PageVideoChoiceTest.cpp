// Which video of a page is saved, through the real Reelgrab program against loopback servers
// with real media: the first player's, picture and sound from its one source; never what a
// comment names, never the picture of one stream joined with the sound of another.
#include "platform/AppPaths.h"
#include "reelgrab/QVMediaSniffer.h"
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace StandaloneRun;

namespace {

// A manifest of whole files: one picture-only representation and, when given, one sound.
QByteArray manifest(int height, const QString &picture, const QString &sound = QString())
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                                  "mediaPresentationDuration=\"PT2S\"><Period>"
                                  "<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">"
                                  "<Representation id=\"v\" bandwidth=\"%1\" width=\"%2\" height=\"%3\" codecs=\"mp4v.20.9\">"
                                  "<BaseURL>%4</BaseURL></Representation></AdaptationSet>")
                       .arg(height * 2000)
                       .arg(height * 16 / 9)
                       .arg(height)
                       .arg(picture);
    if (!sound.isEmpty())
        text += QStringLiteral("<AdaptationSet contentType=\"audio\" mimeType=\"audio/mp4\">"
                               "<Representation id=\"a\" bandwidth=\"128000\" codecs=\"mp4a.40.2\"><BaseURL>%1</BaseURL>"
                               "</Representation></AdaptationSet>")
                    .arg(sound);
    return (text + QStringLiteral("</Period></MPD>")).toUtf8();
}

QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head><body>%2</body></html>").arg(title, body).toUtf8();
}

class ReelgrabPageVideoChoice : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ffmpeg().isEmpty())
            return;
        // Two of everything, told apart by size and tone: "large" (320x180, 440 Hz) and "small"
        // (160x90, 660 Hz); picture and sound apart, together in one file, and as HLS.
        s_ready = SharedMedia::copy(QStringLiteral("choice"), folder(), [](const QString &d) {
            bool ok = true;
            for (const auto &[name, size, tone] : {std::tuple{"large", "320x180", "440"}, std::tuple{"small", "160x90", "660"}}) {
                const QString n = QLatin1String(name);
                const QString picture = QStringLiteral("testsrc=duration=2:size=%1:rate=10").arg(QLatin1String(size));
                const QString sound = QStringLiteral("sine=frequency=%1:duration=2").arg(QLatin1String(tone));
                ok = ok && makeMedia({"-f", "lavfi", "-i", picture, "-c:v", "mpeg4", "-an", d + "/" + n + "-picture.mp4"})
                     && makeMedia({"-f", "lavfi", "-i", sound, "-c:a", "aac", d + "/" + n + "-sound.m4a"})
                     && makeMedia({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-c:v", "mpeg4", "-c:a", "aac",
                                   "-shortest", d + "/" + n + "-film.mp4"})
                     // What the page-loading road's web engine plays whatever codecs it was built with.
                     && makeMedia({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-c:v", "libvpx", "-deadline",
                                   "realtime", "-c:a", "libvorbis", "-shortest", d + "/" + n + "-film.webm"})
                     && QDir().mkpath(d + "/" + n + "-hls")
                     && makeMedia({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-c:v", "libx264", "-preset",
                                   "ultrafast", "-g", "10", "-c:a", "aac", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                   "-hls_segment_filename", d + "/" + n + "-hls/seg%d.ts", d + "/" + n + "-hls/list.m3u8"});
            }
            return ok;
        });
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg missing, or it cannot make the test media";
    }
    static QString folder() { return TestEnvironment::home() + QStringLiteral("/choice-media"); }
    // A two-second 550 Hz tone as MP3, made at its first use; "" where ffmpeg cannot make it.
    static QString song()
    {
        const QString path = file(QStringLiteral("song.mp3"));
        if (!QFileInfo::exists(path) && !SharedMedia::copy(QStringLiteral("choice-song"), folder(), [](const QString &d) {
                return makeMedia({"-f", "lavfi", "-i", "sine=frequency=550:duration=2", "-c:a", "libmp3lame", d + QStringLiteral("/song.mp3")});
            }))
            return {};
        return path;
    }
    // The folder name of an HLS stream of one-second pieces (piece0.ts …) and its list.m3u8,
    // of what args make, made at its first use; "" where ffmpeg cannot make it.
    static QString hlsStream(const QString &name, const QStringList &args, const QString &piece = QStringLiteral("seg"))
    {
        const QString d = file(name);
        if (!QFileInfo::exists(d + QStringLiteral("/list.m3u8")) && !SharedMedia::copy(QStringLiteral("choice-") + name, d, [&](const QString &made) {
                return makeMedia(args + QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename", made + u'/' + piece + QStringLiteral("%d.ts"), made + QStringLiteral("/list.m3u8")});
            }))
            return {};
        return d;
    }
    static QString file(const QString &name) { return folder() + u'/' + name; }
    // name's film ("large" or "small") as HLS of fragmented MP4 pieces, VP9 and Opus, with a
    // master that says its picture size: what the page run's web engine plays whatever codecs
    // it was built with, so the page's players really start. Made at its first use; "" where
    // ffmpeg cannot make it.
    static QString playableHls(const QString &name)
    {
        const bool large = name == QLatin1String("large");
        const QString d = file(name + QStringLiteral("-vp9-hls"));
        if (!QFileInfo::exists(d + QStringLiteral("/master.m3u8")) && !SharedMedia::copy(QStringLiteral("choice-vp9-") + name, d, [&](const QString &made) {
                const QString picture = QStringLiteral("testsrc=duration=2:size=%1:rate=10").arg(QLatin1String(large ? "320x180" : "160x90"));
                const QString sound = QStringLiteral("sine=frequency=%1:duration=2").arg(large ? 440 : 660);
                if (!makeMedia({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-c:v", "libvpx-vp9", "-deadline", "realtime", "-g",
                                "10", "-c:a", "libopus", "-shortest", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_type",
                                "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", made + QStringLiteral("/seg%d.m4s"),
                                made + QStringLiteral("/list.m3u8")}))
                    return false;
                writeFile(made + QStringLiteral("/master.m3u8"),
                          QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=%1,RESOLUTION=%2\nlist.m3u8\n")
                              .arg(large ? 400000 : 200000)
                              .arg(QLatin1String(large ? "320x180" : "160x90"))
                              .toUtf8());
                return true;
            }))
            return {};
        return d;
    }
    // An encrypted fragmented file (CENC), read through its index as a player reads it, made at
    // its first use; "" where ffmpeg cannot make it.
    static QString lockedFile()
    {
        const QString path = file(QStringLiteral("locked.mp4"));
        if (!QFileInfo::exists(path) && !SharedMedia::copy(QStringLiteral("choice-locked"), folder(), [](const QString &d) {
                return makeMedia({"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-c:v", "libx264", "-preset", "ultrafast",
                                  "-g", "10", "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000",
                                  "-encryption_scheme", "cenc-aes-ctr", "-encryption_key", "00112233445566778899aabbccddeeff",
                                  "-encryption_kid", "0123456789abcdef0123456789abcdef", d + QStringLiteral("/locked.mp4")});
            }))
            return {};
        return path;
    }
    // lockedFile() and a manifest that plays it, under prefix: the manifest says nothing of
    // protection, the file's bytes do.
    static void serveLocked(TestHttpServer &server, const QString &prefix)
    {
        server.add(prefix + QStringLiteral("locked.mp4"), readAll(lockedFile()), "video/mp4");
        server.add(prefix + QStringLiteral("show.mpd"),
                   QStringLiteral("<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                                  "mediaPresentationDuration=\"PT3S\" minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">"
                                  "<Period><AdaptationSet mimeType=\"video/mp4\" contentType=\"video\"><Representation id=\"v\" "
                                  "codecs=\"avc1.42c00d\" width=\"160\" height=\"120\" bandwidth=\"120000\"><BaseURL>locked.mp4</BaseURL>"
                                  "</Representation></AdaptationSet></Period></MPD>")
                       .toUtf8(),
                   "application/dash+xml");
    }
    static void servePlayerScripts(TestHttpServer &server)
    {
        server.add(QStringLiteral("/lib/hls.min.js"), readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/hls.js/hls.min.js")), "text/javascript");
        server.add(QStringLiteral("/lib/dash.all.min.js"), readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/dash.js/dash.all.min.js")),
                   "text/javascript");
    }
    // Serves name's picture and sound files and a manifest of them (without sound when
    // withSound is false) under prefix.
    static void serveDash(TestHttpServer &server, const QString &prefix, const QString &name, bool withSound = true)
    {
        server.add(prefix + QStringLiteral("picture.mp4"), readAll(file(name + QStringLiteral("-picture.mp4"))), "video/mp4");
        server.add(prefix + QStringLiteral("sound.m4a"), readAll(file(name + QStringLiteral("-sound.m4a"))), "audio/mp4");
        server.add(prefix + QStringLiteral("show.mpd"),
                   manifest(name == QLatin1String("large") ? 180 : 90, QStringLiteral("picture.mp4"),
                            withSound ? QStringLiteral("sound.m4a") : QString()),
                   "application/dash+xml");
    }
    // The large picture without sound and its sound apart, under /sync/.
    static void serveSync(TestHttpServer &server)
    {
        server.add(QStringLiteral("/sync/picture.mp4"), readAll(file(QStringLiteral("large-picture.mp4"))), "video/mp4");
        server.add(QStringLiteral("/sync/sound.m4a"), readAll(file(QStringLiteral("large-sound.m4a"))), "audio/mp4");
    }
    // name's HLS stream under prefix, with a master that says its picture size.
    static void serveHls(TestHttpServer &server, const QString &prefix, const QString &name)
    {
        const QString d = file(name + QStringLiteral("-hls"));
        for (const QString &f : QDir(d).entryList(QDir::Files))
            server.add(prefix + f, readAll(d + u'/' + f),
                       f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
        server.add(prefix + QStringLiteral("master.m3u8"),
                   name == QLatin1String("large") ? "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180\nlist.m3u8\n"
                                                  : "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x90\nlist.m3u8\n",
                   "application/vnd.apple.mpegurl");
    }
    // Which WebM film ("small" or "large") the saved file's picture is; "neither".
    static QString whichFilm(const QString &saved)
    {
        const QStringList picture = packets({saved}, QStringLiteral("v"));
        for (const QString &name : {QStringLiteral("small"), QStringLiteral("large")})
            if (picture == packets({file(name + QStringLiteral("-film.webm"))}, QStringLiteral("v")))
                return name;
        return QStringLiteral("neither");
    }
    // The engine's own log of the last run.
    static QString engineLog() { return QString::fromUtf8(readAll(AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"))); }
    static RunResult run(const QString &url)
    {
        QFile::remove(AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"));
        return runReelgrab(url);
    }
    // Picture and sound of the saved file are those of picture and sound (an empty sound: it
    // has none); decoded for H.264 that came in MPEG-TS.
    static void expectStreams(const QString &saved, const QStringList &picture, const QStringList &sound, bool decoded = false)
    {
        const QStringList wantPicture = packets(picture, QStringLiteral("v"), decoded);
        ASSERT_FALSE(wantPicture.isEmpty());
        EXPECT_EQ(packets({saved}, QStringLiteral("v"), decoded), wantPicture);
        const QStringList wantSound = sound.isEmpty() ? QStringList() : packets(sound, QStringLiteral("a"), decoded);
        ASSERT_EQ(wantSound.isEmpty(), sound.isEmpty());
        EXPECT_EQ(packets({saved}, QStringLiteral("a"), decoded), wantSound);
    }
    // name's HLS pieces joined in their order: what the stream plays.
    static QString joinedHls(const QString &name)
    {
        const QString d = file(name + QStringLiteral("-hls"));
        QByteArray all;
        for (int i = 0; QFileInfo::exists(d + QStringLiteral("/seg%1.ts").arg(i)); ++i)
            all += readAll(d + QStringLiteral("/seg%1.ts").arg(i));
        writeFile(d + QStringLiteral(".ts"), all);
        return d + QStringLiteral(".ts");
    }
    static inline bool s_ready = false;
};

} // namespace

// A script hands its player one manifest and names others in comments or other values: a
// comment names nothing; among what the script names, picture and sound come from one manifest.
TEST_F(ReelgrabPageVideoChoice, WhatAScriptOnlyMentionsNeverLendsItsPictureOrSound)
{
    const struct
    {
        const char *name;
        const char *firstSize, *secondSize;
        QString script;        // %1 the first manifest, %2 the second
        bool secondFetched;    // the second manifest is read at all
        const char *savedFrom; // whose picture and sound the file holds
    } cases[] = {
        {"a larger stream in a line comment", "small", "large",
         QStringLiteral("var player = dashjs.MediaPlayer().create();\n// source: '%2'\n"
                        "player.initialize(document.querySelector('#v'), '%1', true);"),
         false, "small"},
        {"a larger stream in a block comment", "small", "large",
         QStringLiteral("/* older cut:\n   player.src({src: '%2', type: 'application/dash+xml'}); */\n"
                        "player.src({src: '%1', type: 'application/dash+xml'});"),
         false, "small"},
        {"control: the commented stream is the smaller", "large", "small",
         QStringLiteral("var player = dashjs.MediaPlayer().create();\n// source: '%2'\n"
                        "player.initialize(document.querySelector('#v'), '%1', true);"),
         false, "large"},
        {"a larger stream in another variable", "small", "large",
         QStringLiteral("var source = '%1';\nvar spare = '%2';\nplayer.src({src: source});"), true, "large"},
        {"control: the other variable names the smaller", "large", "small",
         QStringLiteral("var source = '%1';\nvar spare = '%2';\nplayer.src({src: source});"), true, "large"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString first = QStringLiteral("/s%1/first/").arg(n), second = QStringLiteral("/s%1/second/").arg(n);
        serveDash(server, first, QLatin1String(c.firstSize));
        serveDash(server, second, QLatin1String(c.secondSize));
        const QString title = QStringLiteral("Scripted %1").arg(n++);
        server.add(QStringLiteral("/page.html"),
                   page(title, QStringLiteral("<video id=\"v\" controls></video><script>%1</script>")
                                   .arg(c.script.arg(server.url(first + QStringLiteral("show.mpd")),
                                                     server.url(second + QStringLiteral("show.mpd"))))),
                   "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QFileInfo(r.out).fileName(), title + QStringLiteral(".mp4"));
        EXPECT_EQ(server.gets(second + QStringLiteral("show.mpd")) > 0, c.secondFetched);
        const QString from = QLatin1String(c.savedFrom);
        expectStreams(r.out, {file(from + QStringLiteral("-picture.mp4"))}, {file(from + QStringLiteral("-sound.m4a"))});
        const QString other = from == QLatin1String(c.firstSize) ? second : first;
        EXPECT_EQ(server.gets(other + QStringLiteral("picture.mp4")), 0);
        EXPECT_EQ(server.gets(other + QStringLiteral("sound.m4a")), 0);
        QFile::remove(r.out);
    }
}

// Where the picture chosen comes from a manifest without sound, the file has no sound rather
// than the sound of the other manifest the script names.
TEST_F(ReelgrabPageVideoChoice, APictureWithoutItsOwnSoundIsSavedWithoutSound)
{
    TestHttpServer server;
    serveDash(server, QStringLiteral("/mute/"), QStringLiteral("large"), false);
    serveDash(server, QStringLiteral("/loud/"), QStringLiteral("small"));
    server.add(QStringLiteral("/page.html"),
               page(QStringLiteral("Mute"), QStringLiteral("<video></video><script>var streams = ['%1', '%2'];</script>")
                                                .arg(server.url(QStringLiteral("/loud/show.mpd")),
                                                     server.url(QStringLiteral("/mute/show.mpd")))),
               "text/html");
    const RunResult r = run(server.url(QStringLiteral("/page.html")));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    expectStreams(r.out, {file(QStringLiteral("large-picture.mp4"))}, {});
    EXPECT_EQ(server.gets(QStringLiteral("/loud/sound.m4a")), 0);
}

// Several players: the first in the page is the video, whatever its kind or size; its own
// picture and sound files stay together; the players after it are not even read.
TEST_F(ReelgrabPageVideoChoice, TheFirstPlayerOfThePageIsTheVideo)
{
    const struct
    {
        const char *name;
        QString players; // %1 the first's folder, %2 the second's
        const char *firstKind, *firstSize, *secondKind, *secondSize;
    } cases[] = {
        {"a file, then a larger HLS stream",
         QStringLiteral("<video src=\"%1film.mp4\"></video><video src=\"%2master.m3u8\"></video>"), "file", "small", "hls", "large"},
        {"control: a larger file, then HLS",
         QStringLiteral("<video src=\"%1film.mp4\"></video><video src=\"%2master.m3u8\"></video>"), "file", "large", "hls", "small"},
        {"a player's own element with a source, then HLS",
         QStringLiteral("<videojs-video><source src=\"%1film.mp4\" type=\"video/mp4\"></videojs-video>"
                        "<video src=\"%2master.m3u8\"></video>"),
         "file", "small", "hls", "large"},
        {"two HLS players, the larger second",
         QStringLiteral("<video src=\"%1master.m3u8\"></video><video src=\"%2master.m3u8\"></video>"), "hls", "small", "hls", "large"},
        {"a manifest of picture and sound files, then a larger file",
         QStringLiteral("<video><source src=\"%1show.mpd\" type=\"application/dash+xml\"></video><video src=\"%2film.mp4\"></video>"),
         "dash", "small", "file", "large"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString first = QStringLiteral("/p%1/first/").arg(n), second = QStringLiteral("/p%1/second/").arg(n);
        auto serve = [&](const QString &prefix, const QString &kind, const QString &size) {
            if (kind == QLatin1String("file"))
                server.add(prefix + QStringLiteral("film.mp4"), readAll(file(size + QStringLiteral("-film.mp4"))), "video/mp4");
            else if (kind == QLatin1String("hls"))
                serveHls(server, prefix, size);
            else
                serveDash(server, prefix, size);
        };
        serve(first, QLatin1String(c.firstKind), QLatin1String(c.firstSize));
        serve(second, QLatin1String(c.secondKind), QLatin1String(c.secondSize));
        const QString title = QStringLiteral("Players %1").arg(n++);
        server.add(QStringLiteral("/page.html"), page(title, c.players.arg(first, second)), "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString kind = QLatin1String(c.firstKind), size = QLatin1String(c.firstSize);
        if (kind == QLatin1String("file"))
            expectStreams(r.out, {file(size + QStringLiteral("-film.mp4"))}, {file(size + QStringLiteral("-film.mp4"))});
        else if (kind == QLatin1String("dash"))
            expectStreams(r.out, {file(size + QStringLiteral("-picture.mp4"))}, {file(size + QStringLiteral("-sound.m4a"))});
        else
            expectStreams(r.out, {joinedHls(size)}, {joinedHls(size)}, true);
        // Nothing of the second player was asked for.
        for (const QString &path : {QStringLiteral("film.mp4"), QStringLiteral("master.m3u8"), QStringLiteral("list.m3u8"),
                                    QStringLiteral("seg0.ts"),
                                    QStringLiteral("show.mpd"), QStringLiteral("picture.mp4")})
            EXPECT_EQ(server.gets(second + path), 0) << path.toStdString();
        QFile::remove(r.out);
    }
}

// A first player whose address does not answer gives way to the next, with the reason in the
// log; a first player whose stream is live or protected is refused as such, the next one not
// taken.
TEST_F(ReelgrabPageVideoChoice, AFirstPlayerThatDoesNotAnswerGivesWayToTheNext)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/gone/").arg(closed.serverPort());
    closed.close();
    const struct
    {
        const char *name;
        QString first;   // the first player's element, %1 an address folder
        bool onServer;   // the first player's folder is on the test server (absent there: 404)
        QString because; // what the log says of the first player
    } cases[] = {
        {"a file answering 404", QStringLiteral("<video src=\"%1film.mp4\"></video>"), true, QStringLiteral("404")},
        {"a playlist answering 404", QStringLiteral("<video src=\"%1list.m3u8\"></video>"), true, QStringLiteral("404")},
        {"a manifest answering 404", QStringLiteral("<video><source src=\"%1show.mpd\" type=\"application/dash+xml\"></video>"),
         true, QStringLiteral("404")},
        {"a refused connection", QStringLiteral("<video src=\"%1film.mp4\"></video>"), false, QStringLiteral("127.0.0.1")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString next = QStringLiteral("/g%1/next/").arg(n);
        server.add(next + QStringLiteral("film.mp4"), readAll(file(QStringLiteral("small-film.mp4"))), "video/mp4");
        const QString title = QStringLiteral("Gone %1").arg(n++);
        const QString firstFolder = c.onServer ? QStringLiteral("/missing/") : refused;
        server.add(QStringLiteral("/page.html"),
                   page(title, c.first.arg(firstFolder) + QStringLiteral("<video src=\"%1film.mp4\"></video>").arg(next)),
                   "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        expectStreams(r.out, {file(QStringLiteral("small-film.mp4"))}, {file(QStringLiteral("small-film.mp4"))});
        const QString log = engineLog();
        const qsizetype at = log.indexOf(QStringLiteral("player 1 of the page"));
        ASSERT_GE(at, 0) << log.toStdString();
        const QString line = log.mid(at, log.indexOf(u'\n', at) - at);
        EXPECT_TRUE(line.contains(QStringLiteral("gives way")) && line.contains(c.because)) << line.toStdString();
        QFile::remove(r.out);
    }

    // Live or protected is the first player's own answer: refused with that reason, the next
    // player not taken.
    const struct
    {
        const char *name;
        QByteArray list;
        QString reason;
    } refusals[] = {
        {"live", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:1.0,\nseg7.ts\n",
         QStringLiteral("Live")},
        {"protected",
         "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\",KEYFORMAT=\"com.apple.streamingkeydelivery\","
         "KEYFORMATVERSIONS=\"1\"\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180\nlist.m3u8\n",
         QStringLiteral("protected")},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.add(QStringLiteral("/first/list.m3u8"), c.list, "application/vnd.apple.mpegurl");
        server.add(QStringLiteral("/next/film.mp4"), readAll(file(QStringLiteral("small-film.mp4"))), "video/mp4");
        server.add(QStringLiteral("/page.html"),
                   page(QStringLiteral("Refused first"),
                        QStringLiteral("<video src=\"/first/list.m3u8\"></video><video src=\"/next/film.mp4\"></video>")),
                   "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason, Qt::CaseInsensitive)) << r.err.toStdString();
        EXPECT_EQ(server.gets(QStringLiteral("/next/film.mp4")), 0);
    }
}

namespace {

// A manifest of name's picture and sound files as the first player's stream is: clear,
// protected (cenc with a Widevine system) or live.
QByteArray firstManifest(const QString &kind)
{
    QByteArray text = manifest(90, QStringLiteral("picture.mp4"), QStringLiteral("sound.m4a"));
    if (kind == QLatin1String("protected"))
        text.replace("<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">",
                     "<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">"
                     "<ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\"/>"
                     "<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>");
    else if (kind == QLatin1String("live"))
        text.replace("type=\"static\"", "type=\"dynamic\" availabilityStartTime=\"2020-01-01T00:00:00Z\"");
    return text;
}

} // namespace

// Players a script makes stand where the elements they play in stand: the first is the video
// whatever the sizes after it, a clear video after a protected or live first one is never
// taken, and nothing of the later players is fetched.
TEST_F(ReelgrabPageVideoChoice, AScriptsPlayersAreTheVideoInTheirElementsPlaces)
{
    const QString sixPlayers = QStringLiteral(
        "<video-js id=\"p1\" class=\"video-js\"></video-js><video-js id=\"p2\"></video-js><video-js id=\"p3\"></video-js>"
        "<video-js id=\"p4\"></video-js><video-js id=\"p5\"></video-js><video-js id=\"p6\"></video-js>"
        "<script>\nvar streams = ['%1show.mpd', '%2protected.mpd', '%2show.mpd', '%2live.mpd', '%2five.mpd', '%2six.mpd'];\n"
        "streams.forEach(function (url, i) { });\n"
        "var one = videojs('p1'); one.src({src: '%1show.mpd', type: 'application/dash+xml'});\n"
        "videojs('p2').src({src: '%2protected.mpd', type: 'application/dash+xml'});\n"
        "videojs('p3', {sources: [{src: '%2show.mpd', type: 'application/dash+xml'}]});\n"
        "videojs('p4').src({src: '%2live.mpd', type: 'application/dash+xml'});\n"
        "videojs('p5').src({src: '%2five.mpd', type: 'application/dash+xml'});\n"
        "videojs(document.getElementById('p6')).src({src: '%2six.mpd', type: 'application/dash+xml'});\n</script>");
    const QString beforeAFile = QStringLiteral(
        "<video id=\"a\" controls></video><video controls src=\"%2film.mp4\"></video>"
        "<script>var player = dashjs.MediaPlayer().create();\n"
        "player.initialize(document.querySelector('#a'), '%1show.mpd', true);</script>");
    const struct
    {
        const char *name;
        QString body;      // %1 the first player's folder, %2 the later players'
        const char *first; // clear, protected or live
    } cases[] = {
        {"two hls.js instances, the larger second",
         QStringLiteral("<video id=\"v1\"></video><video id=\"v2\"></video><script>\nif (Hls.isSupported()) {\n"
                        "  var small = new Hls(); small.loadSource('%1master.m3u8'); small.attachMedia(document.getElementById('v1'));\n"
                        "  var large = new Hls(); large.loadSource('%2master.m3u8'); large.attachMedia(document.getElementById('v2'));\n"
                        "}\n</script>"),
         "hls"},
        {"six video.js players, the first clear", sixPlayers, "clear"},
        {"six video.js players, the first protected", sixPlayers, "protected"},
        {"six video.js players, the first live", sixPlayers, "live"},
        {"a script's player before a video's own file", beforeAFile, "clear"},
        {"a script's protected player before a video's own file", beforeAFile, "protected"},
        {"a script's live player before a video's own file", beforeAFile, "live"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString first = QStringLiteral("/m%1/first/").arg(n), later = QStringLiteral("/m%1/later/").arg(n);
        const QString kind = QLatin1String(c.first);
        if (kind == QLatin1String("hls")) {
            serveHls(server, first, QStringLiteral("small"));
        } else {
            serveDash(server, first, QStringLiteral("small"));
            server.add(first + QStringLiteral("show.mpd"), firstManifest(kind), "application/dash+xml");
        }
        serveHls(server, later, QStringLiteral("large"));
        serveDash(server, later, QStringLiteral("large"));
        for (const char *name : {"five.mpd", "six.mpd"})
            server.add(later + QLatin1String(name), manifest(180, QStringLiteral("picture.mp4"), QStringLiteral("sound.m4a")),
                       "application/dash+xml");
        server.add(later + QStringLiteral("protected.mpd"), firstManifest(QStringLiteral("protected")), "application/dash+xml");
        server.add(later + QStringLiteral("live.mpd"), firstManifest(QStringLiteral("live")), "application/dash+xml");
        server.add(later + QStringLiteral("film.mp4"), readAll(file(QStringLiteral("large-film.mp4"))), "video/mp4");
        const QString title = QStringLiteral("Made %1").arg(n++);
        server.add(QStringLiteral("/page.html"), page(title, c.body.arg(server.url(first), server.url(later))), "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        if (kind == QLatin1String("hls")) {
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            expectStreams(r.out, {joinedHls(QStringLiteral("small"))}, {joinedHls(QStringLiteral("small"))}, true);
        } else if (kind == QLatin1String("clear")) {
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(QFileInfo(r.out).fileName(), title + QStringLiteral(".mp4"));
            expectStreams(r.out, {file(QStringLiteral("small-picture.mp4"))}, {file(QStringLiteral("small-sound.m4a"))});
        } else {
            EXPECT_NE(r.code, 0);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(kind == QLatin1String("live") ? QStringLiteral("Live") : QStringLiteral("protected")))
                << r.err.toStdString();
        }
        for (const QString &path : {QStringLiteral("master.m3u8"), QStringLiteral("list.m3u8"), QStringLiteral("show.mpd"),
                                    QStringLiteral("protected.mpd"), QStringLiteral("live.mpd"), QStringLiteral("five.mpd"),
                                    QStringLiteral("six.mpd"), QStringLiteral("picture.mp4"), QStringLiteral("film.mp4")})
            EXPECT_EQ(server.gets(later + path), 0) << path.toStdString();
        if (!r.out.isEmpty())
            QFile::remove(r.out);
    }
}

// A picture-only video and an audio element that the page's script plays as one (one handler
// of the page, its PLAY button's too, starts both; or one keeps the other at its time) are
// saved as one file with both; without such a script the picture is the video, and the sound
// is not fetched.
TEST_F(ReelgrabPageVideoChoice, PictureAndSoundAScriptPlaysTogetherAreOneFile)
{
    const QString elements = QStringLiteral("<video id=\"picture\" src=\"/sync/picture.mp4\" muted playsinline></video>"
                                            "<audio id=\"sound\" preload=\"auto\"><source src=\"/sync/sound.m4a\" type=\"audio/mp4\"></audio>");
    const QString bound = QStringLiteral("const video = document.getElementById('picture');\nconst audio = document.getElementById('sound');\n");
    const struct
    {
        const char *name;
        QString script;
        bool joined;
        QString buttons = {};
    } cases[] = {
        {"the PLAY button's click handler starts the sound, then the picture",
         bound + QStringLiteral("document.getElementById('play').addEventListener('click', () => {\n"
                                "  audio.currentTime = 0; video.currentTime = 0; audio.play(); video.play();\n});"),
         true, QStringLiteral("<button id=\"play\">PLAY</button>")},
        {"a button's onclick attribute starts both by their ids", QStringLiteral("console.log('ready');"), true,
         QStringLiteral("<button onclick=\"sound.play(); picture.play()\">PLAY</button>")},
        {"a key's handler calls a function that starts both",
         bound + QStringLiteral("function start() { video.play(); return audio.play(); }\n"
                                "window.addEventListener('keydown', (e) => { if (e.key === ' ') start(); });"),
         true},
        {"control: the PLAY button starts the picture alone",
         bound + QStringLiteral("document.getElementById('play').onclick = function () { video.play(); };"), false,
         QStringLiteral("<button id=\"play\">PLAY</button>")},
        {"control: two buttons, each starting one",
         bound + QStringLiteral("document.getElementById('one').addEventListener('click', () => video.play());\n"
                                "document.getElementById('two').addEventListener('click', () => audio.play());"),
         false, QStringLiteral("<button id=\"one\">Picture</button><button id=\"two\">Sound</button>")},
        {"the sound started and kept in the picture's play handler",
         QStringLiteral("const video = document.getElementById('picture');\nconst audio = document.getElementById('sound');\n"
                        "video.addEventListener('play', () => { audio.currentTime = video.currentTime; audio.play(); });\n"
                        "video.addEventListener('pause', () => audio.pause());\n"),
         true},
        {"both started by a button-less start",
         QStringLiteral("var v = document.querySelector('#picture'), a = document.querySelector('#sound');\n"
                        "Promise.all([v.play(), a.play()]);\nsetInterval(function () { a.currentTime = v.currentTime; }, 1000);"),
         true},
        {"control: nothing plays them together", QStringLiteral("console.log('ready');"), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        serveSync(server);
        const QString title = QStringLiteral("Sync %1").arg(n++);
        server.add(QStringLiteral("/page.html"), page(title, elements + c.buttons + QStringLiteral("<script>%1</script>").arg(c.script)),
                   "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QFileInfo(r.out).fileName(), title + QStringLiteral(".mp4"));
        expectStreams(r.out, {file(QStringLiteral("large-picture.mp4"))},
                      c.joined ? QStringList{file(QStringLiteral("large-sound.m4a"))} : QStringList());
        EXPECT_EQ(server.gets(QStringLiteral("/sync/sound.m4a")) > 0, c.joined);
        QFile::remove(r.out);
    }
}

// A picture-only stream a page's player plays in a <video> takes the sound of the <audio> its
// script keeps in step with that <video>: a file, an mp3, or the sound track of the <audio>'s
// own manifest. A stream with sound of its own keeps it; without such a script, or with the
// <audio> kept beside another video, the picture is saved alone and the <audio> never asked for.
TEST_F(ReelgrabPageVideoChoice, AStreamsPictureTakesTheSoundItsScriptKeepsInStep)
{
    const QString tone = song();
    ASSERT_FALSE(tone.isEmpty());
    const QString pictureHls = hlsStream(QStringLiteral("large-picture-hls"), {"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10",
                                                                               "-an", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10"});
    ASSERT_FALSE(pictureHls.isEmpty());
    const QString dashjs = QStringLiteral("dashjs.MediaPlayer().create().initialize(video, 'picture.mpd');\n");
    const QString hlsjs = QStringLiteral("var hls = new Hls();\nhls.loadSource('picture.m3u8');\nhls.attachMedia(video);\n");
    const QString inStep = QStringLiteral("video.addEventListener('play', () => { audio.currentTime = video.currentTime; audio.play(); });\n");
    const QString elements = QStringLiteral("<video id=\"picture\" controls muted></video>%1");
    const struct
    {
        const char *name;
        QString body;     // %1 the <audio>
        QString audio;    // the <audio>'s address, under /sync/
        QString script;   // video and audio are bound
        QString manifest; // picture.mpd: "mute" a picture alone, "own" with its own sound; "hls": picture.m3u8 of a picture alone
        QString sound;    // the file whose sound the saved file holds; empty: none
    } cases[] = {
        {"dash.js in the video, an m4a started in its play handler", elements, QStringLiteral("sound.m4a"), dashjs + inStep,
         QStringLiteral("mute"), QStringLiteral("large-sound.m4a")},
        {"dash.js in the video, an mp3 started in its play handler", elements, QStringLiteral("tone.mp3"), dashjs + inStep,
         QStringLiteral("mute"), QStringLiteral("tone.mp3")},
        {"hls.js in the video playing a master whose codecs are picture alone, an m4a in its play handler", elements,
         QStringLiteral("sound.m4a"), hlsjs + inStep, QStringLiteral("hls"), QStringLiteral("large-sound.m4a")},
        {"the video's own manifest, the audio's own manifest of sound alone",
         QStringLiteral("<video id=\"picture\" src=\"picture.mpd\" muted></video>%1"), QStringLiteral("sound.mpd"),
         QStringLiteral("setInterval(function () { audio.currentTime = video.currentTime; }, 500);\nvideo.play(); audio.play();\n"),
         QStringLiteral("mute"), QStringLiteral("large-sound.m4a")},
        {"control: a manifest with sound of its own keeps it", elements, QStringLiteral("tone.mp3"), dashjs + inStep,
         QStringLiteral("own"), QStringLiteral("large-sound.m4a")},
        {"control: nothing plays the audio with the video", elements, QStringLiteral("sound.m4a"), dashjs,
         QStringLiteral("mute"), QString()},
        {"control: an audio of the same type before the video, nothing plays them together",
         QStringLiteral("%1<video id=\"picture\" controls muted></video>"), QStringLiteral("sound.m4a"), dashjs,
         QStringLiteral("mute"), QString()},
        {"control: the audio is kept in step with another video",
         QStringLiteral("<video id=\"picture\" controls muted></video><video id=\"other\" src=\"other.mp4\"></video>%1"),
         QStringLiteral("sound.m4a"),
         dashjs + QStringLiteral("const other = document.getElementById('other');\n"
                                 "other.addEventListener('play', () => { audio.currentTime = other.currentTime; audio.play(); });\n"),
         QStringLiteral("mute"), QString()},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        serveSync(server);
        server.add(QStringLiteral("/sync/tone.mp3"), readAll(tone), "audio/mpeg");
        for (const QString &f : QDir(pictureHls).entryList(QDir::Files))
            server.add(QStringLiteral("/sync/") + f, readAll(pictureHls + u'/' + f),
                       f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
        server.add(QStringLiteral("/sync/picture.m3u8"),
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180,CODECS=\"avc1.42c00d\"\nlist.m3u8\n",
                   "application/vnd.apple.mpegurl");
        server.add(QStringLiteral("/sync/other.mp4"), readAll(file(QStringLiteral("small-picture.mp4"))), "video/mp4");
        server.add(QStringLiteral("/sync/picture.mpd"),
                   manifest(180, QStringLiteral("picture.mp4"),
                            c.manifest == QLatin1String("own") ? QStringLiteral("sound.m4a") : QString()),
                   "application/dash+xml");
        // A manifest of sound alone: the picture's set taken out.
        QByteArray soundOnly = manifest(180, QStringLiteral("picture.mp4"), QStringLiteral("sound.m4a"));
        soundOnly.remove(soundOnly.indexOf("<AdaptationSet contentType=\"video\""),
                         soundOnly.indexOf("</AdaptationSet>") + 16 - soundOnly.indexOf("<AdaptationSet contentType=\"video\""));
        server.add(QStringLiteral("/sync/sound.mpd"), soundOnly, "application/dash+xml");
        const QString audioElement = QStringLiteral("<audio id=\"sound\" preload=\"auto\"><source src=\"%1\"%2></audio>")
                                         .arg(c.audio, c.audio.endsWith(QLatin1String(".m4a")) ? QStringLiteral(" type=\"audio/mp4\"") : QString());
        const QString title = QStringLiteral("In step %1").arg(n++);
        server.add(QStringLiteral("/sync/page.html"),
                   page(title, c.body.arg(audioElement)
                                   + QStringLiteral("<script>\nconst video = document.getElementById('picture');\n"
                                                    "const audio = document.getElementById('sound');\n%1</script>")
                                         .arg(c.script)),
                   "text/html");
        const RunResult r = run(server.url(QStringLiteral("/sync/page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QFileInfo(r.out).fileName(), title + QStringLiteral(".mp4"));
        const bool hls = c.manifest == QLatin1String("hls");
        expectStreams(r.out, {hls ? joinedHls(QStringLiteral("large-picture")) : file(QStringLiteral("large-picture.mp4"))},
                      c.sound.isEmpty() ? QStringList() : QStringList{c.sound == QLatin1String("tone.mp3") ? tone : file(c.sound)}, hls);
        // The <audio> is fetched only where its sound is the one saved; a sound player before
        // the video is at most asked whether it answers (HEAD), as any player with one after it.
        const bool joined = !c.sound.isEmpty() && c.manifest != QLatin1String("own");
        EXPECT_EQ(server.gets(QStringLiteral("/sync/") + c.audio) > 0, joined);
        if (!c.body.startsWith(QLatin1String("%1"))) {
            EXPECT_EQ(server.requests(QStringLiteral("/sync/") + c.audio) > 0, joined);
        }
        if (c.audio == QLatin1String("sound.mpd")) {
            EXPECT_GT(server.gets(QStringLiteral("/sync/sound.m4a")), 0);
        }
        EXPECT_EQ(server.requests(QStringLiteral("/sync/other.mp4")), 0);
        QFile::remove(r.out);
    }
}

// A sound player before a video is no video player: the video is saved, the sound not
// fetched; asked for sound alone (-a), the sound player's sound is what is saved. A sound
// player is an audio element, or any player of an HLS master of sound alone.
TEST_F(ReelgrabPageVideoChoice, ASoundPlayerIsSavedOnlyWhenSoundIsAskedFor)
{
    const QString song = ReelgrabPageVideoChoice::song();
    ASSERT_FALSE(song.isEmpty());
    const QString radio =
        hlsStream(QStringLiteral("radio-hls"), {"-f", "lavfi", "-i", "sine=frequency=550:duration=2", "-c:a", "aac"}, QStringLiteral("a"));
    ASSERT_FALSE(radio.isEmpty());
    const struct
    {
        const char *name;
        QString player;       // the page's sound player, before its video
        QByteArray master;    // served as /radio/master.m3u8 beside the sound stream's list.m3u8
        QString soundFetched; // what saving the sound alone reads
    } cases[] = {
        {"an audio element", QStringLiteral("<audio controls src=\"/media/song.mp3\"></audio>"), {}, QStringLiteral("/media/song.mp3")},
        {"hls.js playing a master of sound codecs in a video element",
         QStringLiteral("<video id=\"radio\" controls></video><script>var hls = new Hls();\nhls.loadSource('/radio/master.m3u8');\n"
                        "hls.attachMedia(document.getElementById('radio'));</script>"),
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nlist.m3u8\n", QStringLiteral("/radio/a0.ts")},
        {"a video element playing a master whose variant is its group's sound",
         QStringLiteral("<video controls src=\"/radio/master.m3u8\"></video>"),
         "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",DEFAULT=YES,URI=\"list.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=128000,AUDIO=\"a\"\nlist.m3u8\n",
         QStringLiteral("/radio/a0.ts")},
    };
    for (const auto &c : cases) {
        for (const bool soundAlone : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (soundAlone ? ", -a" : ", video"));
            TestHttpServer server;
            server.add(QStringLiteral("/media/song.mp3"), readAll(song), "audio/mpeg");
            for (const QString &f : QDir(radio).entryList(QDir::Files))
                server.add(QStringLiteral("/radio/") + f, readAll(radio + u'/' + f),
                           f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
            if (!c.master.isEmpty())
                server.add(QStringLiteral("/radio/master.m3u8"), c.master, "application/vnd.apple.mpegurl");
            server.add(QStringLiteral("/media/film.mp4"), readAll(file(QStringLiteral("small-film.mp4"))), "video/mp4");
            server.add(QStringLiteral("/page.html"),
                       page(QStringLiteral("Controls"), QStringLiteral("<h2>Sound</h2>%1<h2>Video</h2><video controls width=\"250\">"
                                                                       "<source src=\"/media/film.mp4\" type=\"video/mp4\"></video>")
                                                            .arg(c.player)),
                       "text/html");
            QFile::remove(AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"));
            const RunResult r = runReelgrab(server.url(QStringLiteral("/page.html")), 20, 90000, QStringLiteral(REELGRAB_PROGRAM),
                                            soundAlone ? QStringList{QStringLiteral("-a")} : QStringList());
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            if (soundAlone) {
                EXPECT_EQ(packets({r.out}, QStringLiteral("v")), QStringList());
                if (c.master.isEmpty())
                    EXPECT_EQ(packets({r.out}, QStringLiteral("a")), packets({song}, QStringLiteral("a")));
                else
                    EXPECT_FALSE(packets({r.out}, QStringLiteral("a")).isEmpty());
                EXPECT_GT(server.gets(c.soundFetched), 0);
                EXPECT_EQ(server.gets(QStringLiteral("/media/film.mp4")), 0);
            } else {
                expectStreams(r.out, {file(QStringLiteral("small-film.mp4"))}, {file(QStringLiteral("small-film.mp4"))});
                EXPECT_EQ(server.gets(c.soundFetched), 0);
            }
            QFile::remove(r.out);
        }
    }
    // The master itself: no video, and the user reads how to have its sound.
    for (const bool soundAlone : {false, true}) {
        SCOPED_TRACE(soundAlone ? "master address, -a" : "master address, video");
        TestHttpServer server;
        for (const QString &f : QDir(radio).entryList(QDir::Files))
            server.add(QStringLiteral("/radio/") + f, readAll(radio + u'/' + f),
                       f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
        server.add(QStringLiteral("/radio/master.m3u8"), cases[1].master, "application/vnd.apple.mpegurl");
        const RunResult r = runReelgrab(server.url(QStringLiteral("/radio/master.m3u8")), 20, 90000,
                                        QStringLiteral(REELGRAB_PROGRAM),
                                        soundAlone ? QStringList{QStringLiteral("-a")} : QStringList());
        if (soundAlone) {
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_FALSE(packets({r.out}, QStringLiteral("a")).isEmpty());
            QFile::remove(r.out);
        } else {
            EXPECT_NE(r.code, 0);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String("sound alone"))) << r.err.toStdString();
            EXPECT_EQ(server.gets(QStringLiteral("/radio/a0.ts")), 0);
        }
    }
}

// What a page run shows it plays first once the page has made its players: the first video
// element in document order that plays, or whose player stopped on protected media; where none
// does, the first that holds a stream.
TEST(ReelgrabPagePlaysFirst, TheFirstVideoElementInDocumentOrderThatPlaysDecides)
{
    using E = QVWebViewSniffing::MediaElement;
    auto video = [](const char *address, bool paused, double time = 0, bool failed = false, bool keys = false, bool wanted = false) {
        E e;
        e.autoplay = wanted;
        e.address = QString::fromLatin1(address);
        e.paused = paused;
        e.currentTime = time;
        e.failed = failed;
        e.keys = keys;
        return e;
    };
    E sound = video("http://h/song.mp3", false, 3);
    sound.audio = true;
    // A capture the page made (srcObject): no address, live.
    auto capture = [&video](bool paused, bool wanted) {
        E e = video("", paused, 0, false, false, wanted);
        e.live = true;
        return e;
    };
    const struct
    {
        const char *name;
        QList<E> elements;
        const char *played;
    } cases[] = {
        {"the first plays", {video("http://h/a.m3u8", false), video("http://h/b.mp4", false)}, "http://h/a.m3u8"},
        {"the first that played", {video("http://h/a.m3u8", true), video("http://h/b.mp4", true, 1.5)}, "http://h/b.mp4"},
        {"an audio element is no video", {sound, video("http://h/b.mp4", false)}, "http://h/b.mp4"},
        {"a failed one gave way", {video("http://h/a.mp4", true, 0, true), video("http://h/b.mp4", false)}, "http://h/b.mp4"},
        {"a protected one that failed is still the video",
         {video("http://h/locked.mpd", true, 0, true, true), video("http://h/b.mp4", false)},
         "http://h/locked.mpd"},
        {"a protected one waiting for its key is the video",
         {video("http://h/locked.mpd", true, 0, false, true), video("http://h/b.mp4", false)},
         "http://h/locked.mpd"},
        {"one asked to play and stuck before any frame is still the video",
         {video("http://h/a.mpd", true, 0, false, false, true), video("http://h/b.mp4", false)},
         "http://h/a.mpd"},
        {"one asked to play that failed gave way",
         {video("http://h/a.mp4", true, 0, true, false, true), video("http://h/b.mp4", false)},
         "http://h/b.mp4"},
        {"a click's player before one that plays by itself: the one that plays",
         {video("http://h/a.mpd", true), video("http://h/b.mp4", false)},
         "http://h/b.mp4"},
        {"the first plays a stream nobody can name: the text's order stands", {video("", false), video("http://h/b.mp4", false)}, ""},
        {"nothing played: the first holding a stream", {video("", true), video("http://h/b.mp4", true), video("http://h/c.mp4", true)}, "http://h/b.mp4"},
        {"nothing to name", {video("", true), sound}, ""},
        {"a capture that plays first is the video, live", {capture(false, true), video("http://h/b.mp4", false)}, "mediastream:"},
        {"a capture asked to play and not yet started is the video, live", {capture(true, true), video("http://h/b.mp4", false)}, "mediastream:"},
        {"a capture nobody plays is passed over", {capture(true, false), video("http://h/b.mp4", false)}, "http://h/b.mp4"},
        {"no elements", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVMediaSniffer::playedAddress(c.elements), QString::fromLatin1(c.played));
    }
}

// Where the page's text cannot tell which video plays first (a video element its script makes,
// with an address it computes), the running page tells: the first video element in document
// order that plays is saved; the order reversed, the other.
TEST_F(ReelgrabPageVideoChoice, AVideoAScriptMakesIsSavedWhereItStandsFirst)
{
    const struct
    {
        const char *name;
        const char *script; // %1 the first folder
        bool madeFirst;
    } cases[] = {
        {"made and placed before the page's own video",
         "var v = document.createElement('video'); v.muted = true; v.src = ['%1', 'film', '.webm'].join('');\n"
         "document.getElementById('slot').appendChild(v); v.play();",
         true},
        {"made from markup before the page's own video",
         "var name = ['%1', 'film.webm'].join('');\n"
         "document.getElementById('slot').innerHTML = '<video muted autoplay src=\"' + name + '\"></video>';",
         true},
        {"control: made and placed after it",
         "var v = document.createElement('video'); v.muted = true; v.src = ['%1', 'film', '.webm'].join('');\n"
         "document.body.appendChild(v); v.play();",
         false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString first = QStringLiteral("/s%1/first/").arg(n), later = QStringLiteral("/s%1/later/").arg(n);
        server.add(first + QStringLiteral("film.webm"), readAll(file(QStringLiteral("small-film.webm"))), "video/webm");
        server.add(later + QStringLiteral("film.webm"), readAll(file(QStringLiteral("large-film.webm"))), "video/webm");
        const QString body = QStringLiteral("<div id=\"slot\"></div><video muted autoplay src=\"%1film.webm\"></video><script>%2</script>")
                                 .arg(server.url(later), QString::fromLatin1(c.script).arg(server.url(first)));
        const QString title = QStringLiteral("Made %1").arg(n++);
        server.add(QStringLiteral("/page.html"), page(title, body), "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(whichFilm(r.out), c.madeFirst ? QStringLiteral("small") : QStringLiteral("large"));
        EXPECT_EQ(packets({r.out}, QStringLiteral("a")),
                  packets({file(c.madeFirst ? QStringLiteral("small-film.webm") : QStringLiteral("large-film.webm"))}, QStringLiteral("a")));
        QFile::remove(r.out);
    }
}

// Real players (hls.js, dash.js) in video elements a script makes: where the made one stands
// first, its stream is the page's video, and a live or protected one is refused as such, never
// passed over for the page's own clear video after it; made after it, the page's own is saved.
TEST_F(ReelgrabPageVideoChoice, APlayerInAnElementItsScriptMakesIsTheVideoWhereItStands)
{
    const QString mount = QStringLiteral(
        "function mount(where, make) { var v = document.createElement('video'); v.muted = true; where(v); make(v); }\n"
        "function hls(url) { return function (v) { var h = new Hls(); h.loadSource(url); h.attachMedia(v);"
        " h.on(Hls.Events.MANIFEST_PARSED, function () { v.play(); }); }; }\n"
        "function dash(url) { return function (v) { dashjs.MediaPlayer().create().initialize(v, url, true); }; }\n"
        "function first(v) { document.getElementById('slot').appendChild(v); }\n"
        "function last(v) { document.body.appendChild(v); }\n");
    const struct
    {
        const char *name;
        const char *call;    // the script's own line
        const char *outcome; // "made", "own", "live" or "protected"
    } cases[] = {
        {"hls.js in a made element placed first", "mount(first, hls(base + 'clear/master.m3u8'));", "made"},
        {"hls.js playing a live stream first", "mount(first, hls(base + 'live/list.m3u8'));", "live"},
        {"dash.js playing an encrypted file first", "mount(first, dash(base + 'locked/show.mpd'));", "protected"},
        {"control: hls.js in a made element placed after the page's own", "mount(last, hls(base + 'clear/master.m3u8'));", "own"},
    };
    ASSERT_FALSE(lockedFile().isEmpty());
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString base = QStringLiteral("/p%1/").arg(n);
        servePlayerScripts(server);
        serveHls(server, base + QStringLiteral("clear/"), QStringLiteral("small"));
        // A live list: the stream's pieces without its end.
        const QString pieces = file(QStringLiteral("large-hls"));
        for (const QString &f : QDir(pieces).entryList({QStringLiteral("*.ts")}, QDir::Files))
            server.add(base + QStringLiteral("live/") + f, readAll(pieces + u'/' + f), "video/mp2t");
        server.add(base + QStringLiteral("live/list.m3u8"),
                   QString::fromUtf8(readAll(pieces + QStringLiteral("/list.m3u8"))).remove(QStringLiteral("#EXT-X-ENDLIST")).toUtf8(),
                   "application/vnd.apple.mpegurl");
        serveLocked(server, base + QStringLiteral("locked/"));
        server.add(base + QStringLiteral("own/film.webm"), readAll(file(QStringLiteral("large-film.webm"))), "video/webm");
        const QString body = QStringLiteral("<script src=\"/lib/hls.min.js\"></script><script src=\"/lib/dash.all.min.js\"></script>"
                                            "<div id=\"slot\"></div><video muted autoplay src=\"%1own/film.webm\"></video>"
                                            "<script>var base = '%1';\n%2%3</script>")
                                 .arg(server.url(base), mount, QString::fromLatin1(c.call));
        const QString title = QStringLiteral("Player %1").arg(n++);
        server.add(QStringLiteral("/page.html"), page(title, body), "text/html");
        const RunResult r = run(server.url(QStringLiteral("/page.html")));
        const QString outcome = QLatin1String(c.outcome);
        if (outcome == QLatin1String("live") || outcome == QLatin1String("protected")) {
            EXPECT_NE(r.code, 0);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(outcome == QLatin1String("live") ? QStringLiteral("Live") : QStringLiteral("protected")))
                << r.err.toStdString();
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        if (outcome == QLatin1String("made"))
            expectStreams(r.out, {joinedHls(QStringLiteral("small"))}, {joinedHls(QStringLiteral("small"))}, true);
        else
            EXPECT_EQ(packets({r.out}, QStringLiteral("v")), packets({file(QStringLiteral("large-film.webm"))}, QStringLiteral("v")));
        QFile::remove(r.out);
    }
}

// Where a script feeds the page's first video what the text cannot know (an address from a
// configuration it fetches, an XHR, an awaited fetch in a module, a module of the page's own
// that makes the video; or a film its own player fetches and feeds through MediaSource into a
// <video> whose only address is a blob: one), the running page tells: the first video is
// saved, not the later <video src> the text names; the later one first, it is saved.
TEST_F(ReelgrabPageVideoChoice, AVideoAScriptFeedsIsSavedWhereItStandsFirst)
{
    const QString feed = QStringLiteral("v.muted = true; v.src = c.media[0].url; v.play();");
    // %1 brings the film's bytes and hands them to feed().
    const QString mediaSource = QStringLiteral(
        "const ms = new MediaSource();\n"
        "function feed(bytes) { const sb = ms.addSourceBuffer('video/webm; codecs=\"vp8, vorbis\"');\n"
        "  sb.addEventListener('updateend', () => { ms.endOfStream(); v.play(); }, { once: true }); sb.appendBuffer(bytes); }\n"
        "ms.addEventListener('sourceopen', () => { %1 }, { once: true });\n"
        "v.muted = true; v.src = URL.createObjectURL(ms);\n");
    const QString fetched = QStringLiteral("fetch('fed/film.webm').then(r => r.arrayBuffer()).then(feed);");
    const QString config = QStringLiteral("config.json"), film = QStringLiteral("fed/film.webm");
    const struct
    {
        const char *name;
        QString script; // runs with v, the first video element, bound
        bool module;    // the script is a module
        bool external;  // the script is loaded from the page's site
        bool fedFirst;  // the fed element stands first
        QString asked;  // what the running page itself asks for
    } cases[] = {
        {"a configuration fetched as JSON",
         QStringLiteral("fetch('config.json').then(r => r.json()).then(c => { %1 });").arg(feed), false, false, true, config},
        {"a configuration an XHR brings",
         QStringLiteral("var x = new XMLHttpRequest(); x.onload = function () { var c = JSON.parse(x.responseText); %1 };\n"
                        "x.open('GET', 'config.json'); x.send();")
             .arg(feed),
         false, false, true, config},
        {"an awaited configuration in a module", QStringLiteral("const c = await (await fetch('config.json')).json();\n%1").arg(feed),
         true, false, true, config},
        {"a module of the page's own site that makes the first video",
         QStringLiteral("const made = document.createElement('video'); document.getElementById('slot').append(made);\n"
                        "const c = await (await fetch('config.json')).json();\n%1")
             .arg(feed)
             .replace(QLatin1String("v."), QLatin1String("made.")),
         true, true, true, config},
        {"control: the fed video stands after the page's own",
         QStringLiteral("fetch('config.json').then(r => r.json()).then(c => { %1 });").arg(feed), false, false, false, config},
        {"a film fetched and fed through MediaSource as an ArrayBuffer", mediaSource.arg(fetched), false, false, true, film},
        {"a film an XHR brings, fed through MediaSource as a typed view",
         mediaSource.arg(QLatin1String("const x = new XMLHttpRequest(); x.responseType = 'arraybuffer';\n"
                                       "  x.onload = () => feed(new Uint8Array(x.response)); x.open('GET', 'fed/film.webm'); x.send();")),
         false, false, true, film},
        {"control: the video fed through MediaSource stands after the page's own", mediaSource.arg(fetched), false, false, false, film},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const QString dir = QStringLiteral("/f%1/").arg(n);
        server.add(dir + QStringLiteral("fed/film.webm"), readAll(file(QStringLiteral("small-film.webm"))), "video/webm");
        server.add(dir + QStringLiteral("own/film.webm"), readAll(file(QStringLiteral("large-film.webm"))), "video/webm");
        server.add(dir + QStringLiteral("config.json"),
                   QStringLiteral("{\"media\": [{\"url\": \"%1fed/film.webm\"}]}").arg(server.url(dir)).toUtf8(), "application/json");
        const QString fed = QStringLiteral("<video id=\"fed\"></video>"), own = QStringLiteral("<video muted autoplay src=\"own/film.webm\"></video>");
        const QString code = QStringLiteral("const v = document.getElementById('fed');\n") + c.script;
        QString scriptTag = QStringLiteral("<script%1>%2</script>").arg(c.module ? QStringLiteral(" type=\"module\"") : QString(), code);
        if (c.external) {
            server.add(dir + QStringLiteral("player.js"), code.toUtf8(), "text/javascript");
            scriptTag = QStringLiteral("<script type=\"module\" src=\"player.js\"></script>");
        }
        const QString body = QStringLiteral("<div id=\"slot\"></div>") + (c.fedFirst ? fed + own : own + fed) + scriptTag;
        const QString title = QStringLiteral("Fed %1").arg(n++);
        server.add(dir + QStringLiteral("page.html"), page(title, body), "text/html");
        const RunResult r = run(server.url(dir + QStringLiteral("page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The fed video plays the small film, the page's own the large one.
        EXPECT_EQ(whichFilm(r.out), c.fedFirst ? QStringLiteral("small") : QStringLiteral("large"));
        // The page ran: it asked for its configuration, or for the film its player feeds.
        EXPECT_GT(server.gets(dir + c.asked), 0);
        QFile::remove(r.out);
    }
}

// Two hls.js players a closure sets up on elements it finds by computed selectors, the second
// element set up first and its stream named first in the script: the first element's stream
// is the page's video.
TEST_F(ReelgrabPageVideoChoice, PlayersAClosureSetsUpAreTheVideoInTheirElementsOrder)
{
    TestHttpServer server;
    server.add(QStringLiteral("/lib/hls.min.js"), readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/hls.js/hls.min.js")), "text/javascript");
    serveHls(server, QStringLiteral("/small/"), QStringLiteral("small"));
    serveHls(server, QStringLiteral("/large/"), QStringLiteral("large"));
    const QString body = QStringLiteral(
                             "<script src=\"/lib/hls.min.js\"></script><video id=\"p1\" muted></video><video id=\"p2\" muted></video><script>\n"
                             "const setUp = (n, url) => { const v = document.querySelector('#p' + n); const h = new Hls();\n"
                             "  h.loadSource(url); h.attachMedia(v); h.on(Hls.Events.MANIFEST_PARSED, () => v.play()); };\n"
                             "[[2, '%1'], [1, '%2']].forEach(([n, u]) => setUp(n, u));\n</script>")
                             .arg(server.url(QStringLiteral("/large/master.m3u8")), server.url(QStringLiteral("/small/master.m3u8")));
    server.add(QStringLiteral("/page.html"), page(QStringLiteral("Closure"), body), "text/html");
    const RunResult r = run(server.url(QStringLiteral("/page.html")));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    expectStreams(r.out, {joinedHls(QStringLiteral("small"))}, {joinedHls(QStringLiteral("small"))}, true);
    EXPECT_GT(server.gets(QStringLiteral("/small/seg0.ts")), 0);
    QFile::remove(r.out);
}

namespace {

// The pages of the test below, one a test case, so that ctest runs them side by side.
struct TwoMadeCase
{
    const char *id;
    const char *name;
    const char *script; // L and S: the larger and the smaller stream's masters
    bool slowFirst;     // the smaller stream's master comes slowly: the larger plays long before
    const char *saved;  // "small" or "large"
};

const TwoMadeCase twoMadeCases[] = {
    {"LaterPutBeforeEarlier", "the later put before the earlier",
     "var a = player(L); slot.appendChild(a.v);\nvar b = player(S); slot.insertBefore(b.v, a.v);", false, "small"},
    {"LaterPrependedToTheBody", "the later prepended to the body",
     "var a = player(L); document.body.append(a.v);\nvar b = player(S); document.body.prepend(b.v);", false, "small"},
    {"LaterMadeOnceTheManifestIsParsed", "the later made once the earlier's manifest is parsed",
     "var a = player(L); slot.append(a.v);\n"
     "new Promise(function (done) { a.h.once(Hls.Events.MANIFEST_PARSED, done); })\n"
     "  .then(function () { var b = player(S); a.v.before(b.v); });",
     false, "small"},
    {"LaterMadeAsTheEarlierPlays", "the later made as the earlier starts playing",
     "var a = player(L); slot.append(a.v);\n"
     "a.v.addEventListener('playing', function () { var b = player(S); slot.prepend(b.v); }, { once: true });",
     false, "small"},
    {"BothMadeAfterAFetchedConfiguration", "both made after a fetched configuration",
     "fetch('config.json').then(function (r) { return r.json(); }).then(function (c) {\n"
     "  var a = player(c.large); slot.append(a.v); var b = player(c.small); slot.insertBefore(b.v, a.v); });",
     false, "small"},
    {"EarlierMovedBehindByATimer", "the earlier moved behind the later by a timer",
     "var a = player(L), b = player(S); slot.append(a.v, b.v);\nsetTimeout(function () { slot.append(a.v); }, 300);", false, "small"},
    {"LaterPutFirstItsMasterSlow", "the later put first, its master slow to come",
     "var a = player(L); slot.appendChild(a.v);\nvar b = player(S); slot.insertBefore(b.v, a.v);", true, "small"},
    {"ControlLaterPutAfterEarlier", "control: the later put after the earlier",
     "var a = player(L); slot.appendChild(a.v);\nvar b = player(S); slot.appendChild(b.v);", false, "large"},
};

class ReelgrabTwoMadePlayers : public ReelgrabPageVideoChoice, public ::testing::WithParamInterface<size_t>
{
};

} // namespace

// One script makes two hls.js players, the larger stream's first, and puts the element it made
// later before the other (by insertBefore, prepend, in the first's MANIFEST_PARSED or once the
// first plays, after a fetched configuration, or by moving the first made to the end): the
// element standing first is the video, though the other started first. The page runs both (their
// streams play in its web engine); the helper saves one.
TEST_P(ReelgrabTwoMadePlayers, OfTwoPlayersOneScriptMakesTheOnePlacedFirstIsTheVideo)
{
    const TwoMadeCase &c = twoMadeCases[GetParam()];
    SCOPED_TRACE(c.name);
    const QString films[] = {playableHls(QStringLiteral("large")), playableHls(QStringLiteral("small"))};
    ASSERT_FALSE(films[0].isEmpty() || films[1].isEmpty());
    // player(url): a muted <video> an hls.js player plays url in, not yet in the document.
    const QString helpers = QStringLiteral(
        "function player(url) { var v = document.createElement('video'); v.muted = true; var h = new Hls();\n"
        "  h.loadSource(url); h.attachMedia(v); h.on(Hls.Events.MANIFEST_PARSED, function () { v.play(); });\n"
        "  return { v: v, h: h }; }\n"
        "var slot = document.getElementById('slot');\n");
    const int n = int(GetParam());
    TestHttpServer server;
    const QString dir = QStringLiteral("/t%1/").arg(n);
    servePlayerScripts(server);
    for (int i = 0; i < 2; ++i) {
        const QString prefix = dir + (i == 0 ? QStringLiteral("large/") : QStringLiteral("small/"));
        for (const QString &f : QDir(films[i]).entryList(QDir::Files)) {
            TestHttpServer::Resource r;
            r.body = readAll(films[i] + u'/' + f);
            r.contentType = f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp4";
            // About three seconds: the page's load, its first seconds and a quiet spell pass meanwhile.
            if (c.slowFirst && i == 1 && f == QLatin1String("master.m3u8"))
                r.bytesPerSecond = int(r.body.size() / 3);
            server.add(prefix + f, r);
        }
    }
    server.add(dir + QStringLiteral("config.json"),
               QStringLiteral("{\"large\": \"%1\", \"small\": \"%2\"}")
                   .arg(server.url(dir + QStringLiteral("large/master.m3u8")), server.url(dir + QStringLiteral("small/master.m3u8")))
                   .toUtf8(),
               "application/json");
    const QString title = QStringLiteral("Two made %1").arg(n);
    server.add(dir + QStringLiteral("page.html"),
               page(title, QStringLiteral("<script src=\"/lib/hls.min.js\"></script><div id=\"slot\"></div><script>\n"
                                          "var L = 'large/master.m3u8', S = 'small/master.m3u8';\n%1%2\n</script>")
                               .arg(helpers, QLatin1String(c.script))),
               "text/html");
    // A budget no busy machine reaches: the run ends on the page's own events.
    const RunResult r = runReelgrab(server.url(dir + QStringLiteral("page.html")), int(QVMediaSniffer::MaxBudget), 240000);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(r.out).fileName(), title + QStringLiteral(".mp4"));
    // The saved picture is that of the film whose pieces, joined after its header, it plays.
    const QString from = films[QLatin1String(c.saved) == QLatin1String("large") ? 0 : 1];
    QByteArray joined = readAll(from + QStringLiteral("/init.mp4"));
    for (int i = 0; QFileInfo::exists(from + QStringLiteral("/seg%1.m4s").arg(i)); ++i)
        joined += readAll(from + QStringLiteral("/seg%1.m4s").arg(i));
    writeFile(from + QStringLiteral(".mp4"), joined);
    const QStringList picture = packets({from + QStringLiteral(".mp4")}, QStringLiteral("v"));
    ASSERT_FALSE(picture.isEmpty());
    const QStringList saved = packets({r.out}, QStringLiteral("v"));
    // Told by counts and the helper's own lines: a list of packet sums says nothing to a reader.
    EXPECT_TRUE(saved == picture) << "the saved picture has " << saved.size() << " packets, the " << c.saved << " film's "
                                  << picture.size() << "\n"
                                  << r.err.toStdString();
    const QStringList sound = packets({from + QStringLiteral(".mp4")}, QStringLiteral("a"));
    ASSERT_FALSE(sound.isEmpty());
    EXPECT_TRUE(packets({r.out}, QStringLiteral("a")) == sound) << "the saved sound differs from the " << c.saved << " film's";
    // The page ran: it made both players, and each asked for its stream.
    for (const char *stream : {"large", "small"})
        EXPECT_GT(server.gets(dir + QLatin1String(stream) + QStringLiteral("/master.m3u8")), 0) << stream;
    EXPECT_EQ(server.gets(dir + QStringLiteral("config.json")) > 0, QByteArray(c.script).contains("config.json"));
    QFile::remove(r.out);
}

INSTANTIATE_TEST_SUITE_P(Case, ReelgrabTwoMadePlayers, ::testing::Range<size_t>(0, std::size(twoMadeCases)),
                         [](const ::testing::TestParamInfo<size_t> &info) { return std::string(twoMadeCases[info.param].id); });

namespace {

// %1 the made player's folder, %2 the page's own; addresses joined so that only the running
// page knows them.
const char laterHelpers[] =
    "var small = ['%1', 'film', '.webm'].join(''), smallHls = ['%1', 'hls/', 'master.m3u8'].join('');\n"
    "var largeHls = ['%2', 'hls/', 'master.m3u8'].join(''), locked = ['%1', 'locked/', 'show.mpd'].join('');\n"
    "function make(url) { var v = document.createElement('video'); v.muted = true; v.autoplay = true; v.src = url; return v; }\n"
    "function first(v) { document.getElementById('slot').appendChild(v); return v; }\n"
    "function last(v) { document.body.appendChild(v); return v; }\n"
    "function hls(v, url) { var h = new Hls(); h.loadSource(url); h.attachMedia(v);"
    " h.on(Hls.Events.MANIFEST_PARSED, function () { v.play(); }); return h; }\n"
    "function muted() { var v = document.createElement('video'); v.muted = true; return v; }\n"
    "function pause(ms) { return function () { return new Promise(function (done) { setTimeout(done, ms); }); }; }\n"
    // Once v plays: what comes then stands first after something already played.
    "function playing(v, then) { if (v.currentTime > 0 && !v.paused) then(); else v.addEventListener('playing', then, { once: true }); }\n"
    "function ownPlays(then) { playing(document.getElementById('own'), then); }\n";
const char ownVideoPlays[] = "<video id=\"own\" muted autoplay src=\"%2film.webm\"></video>";
const char ownVideoHandles[] = "<video id=\"own\" muted autoplay src=\"%2film.webm\" onplaying=\"ownStarted()\"></video>";
const char ownVideoWaits[] = "<video id=\"own\" muted preload=\"auto\" src=\"%2film.webm\"></video>";
const char ownVideoBare[] = "<video id=\"own\" muted></video>";
const char playerScripts[] = "<script src=\"/lib/hls.min.js\"></script><script src=\"/lib/dash.all.min.js\"></script>";

// The pages of the test below, one a test case, so that ctest runs them side by side.
struct MadeLaterCase
{
    const char *id;
    const char *name;
    const char *head;    // before the slot: the player scripts, when the page has them from the start
    const char *own;     // the page's own video, after the slot
    const char *script;  // the page's script
    const char *outcome; // "small", "large" or "protected"
    const char *fetched; // what the page itself asks for under the made player's folder once it made it
};

const MadeLaterCase madeLaterCases[] = {
    {"TimerMakesItFirst", "a 300 ms timer makes it first", "", ownVideoPlays,
     "ownPlays(function () { setTimeout(function () { first(make(small)); }, 300); });", "small", "film.webm"},
    {"SecondTimerMakesItFirst", "a second timer makes it first", "", ownVideoPlays,
     "ownPlays(function () { setTimeout(function () { last(muted()); }, 300);\n"
     "  setTimeout(function () { first(make(small)); }, 1100); });",
     "small", "film.webm"},
    {"PromiseChainMakesItFirst", "a promise chain makes it first", "", ownVideoPlays,
     "ownPlays(function () { Promise.resolve().then(pause(250)).then(pause(250)).then(function () { first(make(small)); }); });", "small",
     "film.webm"},
    {"IntervalMakesItFirstOnItsThirdRun", "an interval makes it first on its third run", "", ownVideoPlays,
     "ownPlays(function () { var runs = 0, t = setInterval(function () {\n"
     "  if (++runs === 3) { clearInterval(t); first(make(small)); } }, 250); });",
     "small", "film.webm"},
    {"SettledPlayMakesItFirst", "the page's play() of its own video makes it first once settled", "", ownVideoWaits,
     "document.getElementById('own').play().then(function () { first(make(small)); });", "small", "film.webm"},
    // The page awaits the play() of the stream hls.js feeds it, then sets a wait.
    {"AwaitedPlayOfAFedStreamThenATimerMakesItFirst", "a timer set once the awaited play() of hls.js's stream settled makes it first",
     playerScripts, ownVideoBare,
     "var v = document.getElementById('own'), h = new Hls(); h.loadSource(largeHls); h.attachMedia(v);\n"
     "h.on(Hls.Events.MANIFEST_PARSED, async function () { await v.play(); setTimeout(function () { first(make(small)); }, 300); });",
     "small", "film.webm"},
    {"AwaitedPlayOfAFedStreamThenATimerSwapsItsSource",
     "a timer set once the awaited play() of hls.js's stream settled gives it another source", playerScripts, ownVideoBare,
     "var v = document.getElementById('own'), h = new Hls(); h.loadSource(largeHls); h.attachMedia(v);\n"
     "h.on(Hls.Events.MANIFEST_PARSED, async function () { await v.play();\n"
     "  setTimeout(function () { h.destroy(); v.src = small; v.play(); }, 300); });",
     "small", "film.webm"},
    {"AnimationFrameMakesItFirst", "an animation frame makes it first", "", ownVideoPlays,
     "requestAnimationFrame(function () { requestAnimationFrame(function () { first(make(small)); }); });", "small", "film.webm"},
    {"LibraryLoadedOnceItsOwnPlaysPlaysFirst", "hls.js that the page loads once its own video plays plays first", "", ownVideoPlays,
     "ownPlays(function () { var s = document.createElement('script'); s.src = '/lib/slow/hls.min.js';\n"
     "  s.onload = function () { hls(first(muted()), smallHls); }; document.head.appendChild(s); });",
     "small", "hls/master.m3u8"},
    {"TimersProtectedPlayerFirst", "a timer's protected dash.js player first", playerScripts, ownVideoPlays,
     "ownPlays(function () { setTimeout(function () { dashjs.MediaPlayer().create().initialize(first(muted()), locked, true); }, 300); });",
     "protected", "locked/show.mpd"},
    {"OwnPlayingHandlerMakesItFirst", "the own video's onplaying handler makes it first", "", ownVideoPlays,
     "document.getElementById('own').onplaying = function () { first(make(small)); };", "small", "film.webm"},
    {"OwnPlayingAttributeMakesItFirst", "the own video's onplaying attribute makes it first", "", ownVideoHandles,
     "function ownStarted() { first(make(small)); }", "small", "film.webm"},
    {"DocumentCatchingItsStartMakesItFirst", "a listener of the document catching the own's start makes it first", "", ownVideoPlays,
     "document.addEventListener('canplay', function (e) { if (e.target.id === 'own') first(make(small)); }, { capture: true });", "small",
     "film.webm"},
    {"ControlTimerMakesItAfterTheOwn", "control: a 300 ms timer makes it after the page's own", "", ownVideoPlays,
     "setTimeout(function () { last(make(small)); }, 300);", "large", "film.webm"},
    {"ControlNothingPlaysUntilAClick", "control: nothing plays until a click, a timer's video first", "", ownVideoWaits,
     "setTimeout(function () { var v = muted(); v.preload = 'auto'; v.src = small; first(v); }, 300);", "small", "film.webm"},
};

class ReelgrabPlayersMadeLater : public ReelgrabPageVideoChoice, public ::testing::WithParamInterface<size_t>
{
};

} // namespace

// A page makes its players in the moments after its own video plays or after its load: a
// timer, a second timer, an interval's third run, a promise chain, its own play() once settled, a
// wait set once the awaited play() of a stream hls.js feeds settled (one made first, or the video
// given another source), an animation frame, a player library the page loads itself, a
// protected dash.js player, a handler of its own video's start (an on- property, an attribute,
// the document catching it). The run waits until it has made them (on the page's events, not for
// a set time): the one standing first is saved (the small stream, 160 pixels wide; the page's own
// is 320), a protected one first is refused whatever plays after it; made after the page's own,
// or where nothing plays until a click, the first in the document is still the video.
TEST_P(ReelgrabPlayersMadeLater, APlayerThePageMakesAfterItsLoadIsTheVideoWhereItStands)
{
    const MadeLaterCase &c = madeLaterCases[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(lockedFile().isEmpty());
    const int n = int(GetParam());
    TestHttpServer server;
    const QString made = QStringLiteral("/a%1/made/").arg(n), own = QStringLiteral("/a%1/own/").arg(n);
    servePlayerScripts(server);
    // Slow enough that the page is long quiet before the library has come.
    TestHttpServer::Resource slow;
    slow.body = readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/hls.js/hls.min.js"));
    slow.contentType = "text/javascript";
    slow.bytesPerSecond = int(slow.body.size() / 3);
    server.add(QStringLiteral("/lib/slow/hls.min.js"), slow);
    server.add(made + QStringLiteral("film.webm"), readAll(file(QStringLiteral("small-film.webm"))), "video/webm");
    server.add(own + QStringLiteral("film.webm"), readAll(file(QStringLiteral("large-film.webm"))), "video/webm");
    serveHls(server, made + QStringLiteral("hls/"), QStringLiteral("small"));
    serveHls(server, own + QStringLiteral("hls/"), QStringLiteral("large"));
    serveLocked(server, made + QStringLiteral("locked/"));
    const QString body = (QLatin1String(c.head) + QStringLiteral("<div id=\"slot\"></div>") + QLatin1String(c.own) + QStringLiteral("<script>")
                          + QLatin1String(laterHelpers) + QLatin1String(c.script) + QStringLiteral("</script>"))
                             .arg(server.url(made), server.url(own));
    const QString title = QStringLiteral("Later %1").arg(n);
    server.add(QStringLiteral("/page.html"), page(title, body), "text/html");
    // A budget no busy machine reaches before the page has played: the run ends on the
    // page's own events.
    QFile::remove(AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-core.log"));
    const RunResult r = runReelgrab(server.url(QStringLiteral("/page.html")), int(QVMediaSniffer::MaxBudget), 240000);
    // The page made the player: its browser engine asked for what it plays.
    EXPECT_GT(server.requests(made + QLatin1String(c.fetched)), 0);
    const QString outcome = QLatin1String(c.outcome);
    if (outcome == QLatin1String("protected")) {
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("protected"))) << r.err.toStdString();
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(probe(r.out, QStringLiteral("stream=width")).split(u'\n', Qt::SkipEmptyParts),
              QStringList{outcome == QLatin1String("small") ? QStringLiteral("160") : QStringLiteral("320")});
    // Its text was read once, and run once: the choice was made without reading it again.
    EXPECT_EQ(server.gets(QStringLiteral("/page.html")), 2);
    QFile::remove(r.out);
}

INSTANTIATE_TEST_SUITE_P(Case, ReelgrabPlayersMadeLater, ::testing::Range<size_t>(0, std::size(madeLaterCases)),
                         [](const ::testing::TestParamInfo<size_t> &info) { return std::string(madeLaterCases[info.param].id); });
