// Which of a page's players is its video, and that it is saved whole, where what the page does
// decides and no library list can: a player the helper knows nothing of (rx-player, a feeder of
// the page's own), bytes the page holds itself (a data: address, a Blob its script made, a
// playlist it built), a frame of another origin, sound from an <audio> of no document. Through
// the real Reelgrab program against two loopback hosts, judged by the packets of the saved file.
// The later static video of each page starts sooner than the first player: the first player in
// the page's order is the video whenever it starts.
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace StandaloneRun;

namespace {

struct PlaceRow
{
    const char *id;         // the row's name in the test list
    QString body;           // the page's body before the later static video; %1: the other host
    QString frame;          // the body of the other host's frame.html; empty: none
    QString picture;        // the corpus file whose picture the saved one holds
    QString sound;          // the one whose sound it holds; empty: none
    QString refused = {};   // refused, saying this; nothing saved
    bool laterPlays = true; // the later static video plays by itself
};

void PrintTo(const PlaceRow &row, std::ostream *out) { *out << row.id; }

class ReelgrabPagePlayerPlace : public ::testing::TestWithParam<PlaceRow>
{
protected:
    // Made once a build of this program: each row runs in a process of its own.
    static bool makeCorpus(const QString &d)
    {
        // The stream the first players play (VP9 and Opus, what the page browser decodes), six
        // pieces of a second; the later static video of another size, codec and tone.
        const bool made =
            makeMedia({"-f", "lavfi", "-i", "testsrc=duration=6:size=160x90:rate=10", "-f", "lavfi", "-i", "sine=frequency=330:duration=6",
                       "-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "10", "-c:a", "libopus", "-shortest", d + "/whole.mp4"})
            && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10", "-f", "lavfi", "-i", "sine=frequency=220:duration=2",
                          "-c:v", "mpeg4", "-c:a", "aac", "-shortest", d + "/static.mp4"})
            && QDir().mkpath(d + "/dash") && QDir().mkpath(d + "/hls")
            && makeMedia({"-i", d + "/whole.mp4", "-c", "copy", "-f", "dash", "-dash_segment_type", "mp4", "-seg_duration", "1", d + "/dash/talk.mpd"})
            && makeMedia({"-i", d + "/whole.mp4", "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_type", "fmp4",
                          "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", d + "/hls/seg%d.m4s", d + "/hls/list.m3u8"})
            // What a page holds itself: a small picture, and picture and sound apart.
            && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-c:v", "libvpx", "-b:v", "100k", d + "/clip.webm"})
            && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-an",
                          d + "/picture.mp4"})
            && makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", d + "/sound.m4a"});
        if (made)
            writeFile(d + "/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\nhls/list.m3u8\n");
        return made;
    }
    static void serveCorpus(TestHttpServer &server)
    {
        const QString d = folder();
        for (const char *name : {"whole.mp4", "static.mp4", "clip.webm", "picture.mp4", "sound.m4a", "master.m3u8"})
            server.add(QStringLiteral("/media/") + QLatin1String(name), readAll(d + u'/' + QLatin1String(name)),
                       QByteArray(name).endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp4");
        for (const QString &sub : {QStringLiteral("dash"), QStringLiteral("hls")})
            for (const QString &name : QDir(d + u'/' + sub).entryList(QDir::Files))
                server.add(QStringLiteral("/media/%1/%2").arg(sub, name), readAll(d + u'/' + sub + u'/' + name),
                           name.endsWith(QLatin1String(".mpd"))    ? "application/dash+xml"
                           : name.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl"
                                                                   : "video/iso.segment");
        // The same, slow to come, where a player must start well after the static video: the
        // manifest of a second, and pieces of two thirds of a second each.
        for (const QString &name : QDir(d + QStringLiteral("/dash")).entryList(QDir::Files)) {
            TestHttpServer::Resource r;
            r.body = readAll(d + QStringLiteral("/dash/") + name);
            r.contentType = name.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment";
            r.bytesPerSecond = name.endsWith(QLatin1String(".mpd")) ? int(r.body.size()) : 0;
            server.add(QStringLiteral("/slow/dash/") + name, r);
        }
        for (const QString &name : QDir(d + QStringLiteral("/hls")).entryList(QDir::Files)) {
            TestHttpServer::Resource r;
            r.body = readAll(d + QStringLiteral("/hls/") + name);
            r.contentType = name.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/iso.segment";
            r.bytesPerSecond = name.endsWith(QLatin1String(".m4s")) ? int(r.body.size() * 3 / 2) : 0;
            server.add(QStringLiteral("/slow/hls/") + name, r);
        }
        for (const char *script : {"hls.js/hls.min.js", "rx-player/rx-player.min.js"})
            server.add(QStringLiteral("/lib/") + QString::fromLatin1(script).section(u'/', 1),
                       readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/") + QLatin1String(script)), "text/javascript");
    }
    static void SetUpTestSuite()
    {
        s_ready = !ffmpeg().isEmpty() && SharedMedia::copy(QStringLiteral("place"), folder(), makeCorpus);
        if (!s_ready)
            return;
        s_server = std::make_unique<TestHttpServer>();
        // Another loopback address is another host, of another origin.
        s_other = std::make_unique<TestHttpServer>("127.0.0.2");
        serveCorpus(*s_server);
        serveCorpus(*s_other);
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_other.reset();
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg missing, or it cannot make the test media";
    }
    static QString folder() { return TestEnvironment::home() + QStringLiteral("/place-media"); }
    static QString file(const QString &name) { return folder() + u'/' + name; }
    static QString otherHost() { return s_other->url(QStringLiteral("/")).chopped(1); }

    static inline bool s_ready = false;
    static inline std::unique_ptr<TestHttpServer> s_server;
    static inline std::unique_ptr<TestHttpServer> s_other;
};

std::string rowName(const ::testing::TestParamInfo<PlaceRow> &info) { return info.param.id; }

// The later static video, which plays at once (or waits for a click).
QString later(bool plays)
{
    return QStringLiteral("<video muted %1 src=\"/media/static.mp4\"></video>").arg(plays ? QLatin1String("autoplay") : QLatin1String("preload=\"metadata\""));
}

} // namespace

TEST_P(ReelgrabPagePlayerPlace, IsSaved)
{
    const PlaceRow &row = GetParam();
    const QString dir = QStringLiteral("/%1/").arg(QLatin1String(row.id));
    if (!row.frame.isEmpty())
        s_other->add(dir + QStringLiteral("frame.html"), htmlPage(QStringLiteral("Frame"), row.frame), "text/html");
    // What the page holds itself is the corpus's, made once the rows were listed.
    const QString clip = QString::fromLatin1(readAll(file(QStringLiteral("clip.webm"))).toBase64());
    const QString body = QString(row.body).replace(QStringLiteral("@clip64@"), clip).replace(QStringLiteral("@clip@"), QStringLiteral("data:video/webm;base64,") + clip);
    s_server->add(dir + QStringLiteral("page.html"), htmlPage(QLatin1String(row.id), QString(body).replace(QStringLiteral("%1"), otherHost() + dir) + later(row.laterPlays)), "text/html");
    const RunResult r = runReelgrab(s_server->url(dir + QStringLiteral("page.html")), 120, 240000);
    if (!row.refused.isEmpty()) {
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(row.refused)) << r.err.toStdString();
        EXPECT_TRUE(QDir(TestEnvironment::home() + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(r.out)) << r.out.toStdString();
    for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
        const QString source = kind == u'v' ? row.picture : row.sound;
        const QStringList want = source.isEmpty() ? QStringList() : packets({file(source)}, kind, true);
        ASSERT_EQ(want.isEmpty(), source.isEmpty()) << source.toStdString();
        const QStringList saved = packets({r.out}, kind, true);
        EXPECT_TRUE(saved == want) << kind.toStdString() << ": " << saved.size() << " frames saved, " << want.size() << " of "
                                   << source.toStdString() << "\n"
                                   << probe(r.out, QStringLiteral("stream=codec_name,width,height")).toStdString();
    }
    QFile::remove(r.out);
}

// A player the helper knows nothing of feeds the first <video> through MediaSource: known by the
// bytes its buffers were given, and the video though the static one after it starts sooner.
INSTANTIATE_TEST_SUITE_P(
    AnyMediaSourceFeederInTheFirstVideo, ReelgrabPagePlayerPlace,
    ::testing::Values(
        PlaceRow{"RxPlayerPlaysDash",
                 QStringLiteral("<video id=\"first\" muted></video><script src=\"/lib/rx-player.min.js\"></script><script>\n"
                                "new RxPlayer({ videoElement: document.getElementById('first') })\n"
                                "  .loadVideo({ url: '/slow/dash/talk.mpd', transport: 'dash', autoPlay: true });\n</script>"),
                 QString(), QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")},
        // A feeder of the page's own that reads the playlist, feeds every piece it asks for by
        // XMLHttpRequest and starts the video only once four are in.
        PlaceRow{"AFeederOfThePagesOwnStartingOnceItHasFourPieces",
                 QStringLiteral("<video id=\"first\" muted></video><script>\n"
                                "const v = document.getElementById('first'), ms = new MediaSource(); v.src = URL.createObjectURL(ms);\n"
                                "ms.addEventListener('sourceopen', async () => {\n"
                                "  const list = new URL('/slow/hls/list.m3u8', location.href), text = await (await fetch(list)).text();\n"
                                "  const names = [/URI=\"([^\"]*)\"/.exec(text)[1]].concat(text.split('\\n').filter(l => l && !l.startsWith('#')));\n"
                                "  const sb = ms.addSourceBuffer('video/mp4; codecs=\"vp09.00.10.08, opus\"');\n"
                                "  for (let i = 0; i < names.length; ++i) {\n"
                                "    const x = new XMLHttpRequest(); x.open('GET', new URL(names[i], list)); x.responseType = 'arraybuffer';\n"
                                "    const b = await new Promise(done => { x.onload = () => done(x.response); x.send(); });\n"
                                "    await new Promise(done => { sb.addEventListener('updateend', done, { once: true }); sb.appendBuffer(b); });\n"
                                "    if (i === 3) v.play();\n"
                                "  }\n"
                                "  ms.endOfStream(); }, { once: true });\n</script>"),
                 QString(), QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")}),
    rowName);

// The first <video> plays bytes the page holds itself (@clip@: a data: address of clip.webm,
// @clip64@ its base64): they are read through the page and saved.
INSTANTIATE_TEST_SUITE_P(
    BytesThePageHoldsInTheFirstVideo, ReelgrabPagePlayerPlace,
    ::testing::Values(PlaceRow{"ADataAddressAsItsSource", QStringLiteral("<video muted autoplay src=\"@clip@\"></video>"), QString(),
                               QStringLiteral("clip.webm"), QString()},
                      PlaceRow{"ADataAddressInItsSourceElement",
                               QStringLiteral("<video muted autoplay><source type=\"video/webm\" src=\"@clip@\"></video>"), QString(),
                               QStringLiteral("clip.webm"), QString()},
                      // Decoded by its script into a Blob, whose address it revokes once loaded.
                      PlaceRow{"ABlobItsScriptMadeAndRevoked",
                               QStringLiteral("<video id=\"first\" muted autoplay></video><script>\n"
                                              "const text = atob('@clip64@'), bytes = new Uint8Array(text.length);\n"
                                              "for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);\n"
                                              "const v = document.getElementById('first'); v.src = URL.createObjectURL(new Blob([bytes], { type: 'video/webm' }));\n"
                                              "v.addEventListener('loadeddata', () => URL.revokeObjectURL(v.src), { once: true });\n</script>"),
                               QString(), QStringLiteral("clip.webm"), QString()}),
    rowName);

// The first player stands in a frame of another origin: its elements and its requests are the
// page's, and it is the video though the static one after it starts sooner.
namespace {
const QString kHlsInFrame = QStringLiteral("<video id=\"v\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                           "%1const h = new Hls(); h.loadSource('/media/master.m3u8'); h.attachMedia(document.getElementById('v'));%2\n"
                                           "</script>");
} // namespace
INSTANTIATE_TEST_SUITE_P(
    TheFirstPlayerInAFrameOfAnotherOrigin, ReelgrabPagePlayerPlace,
    ::testing::Values(PlaceRow{"HlsJsInAFrameTheTextNames", QStringLiteral("<iframe src=\"%1frame.html\" width=\"320\" height=\"180\"></iframe>"),
                               kHlsInFrame.arg(QString(), QString()), QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")},
                      PlaceRow{"HlsJsInAFrameAScriptAdds",
                               QStringLiteral("<div id=\"slot\"></div><script>const f = document.createElement('iframe');"
                                              " f.src = '%1frame.html'; document.getElementById('slot').append(f);</script>"),
                               kHlsInFrame.arg(QString(), QString()), QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")},
                      PlaceRow{"HlsJsStartedASecondLaterInAFrame", QStringLiteral("<iframe src=\"%1frame.html\"></iframe>"),
                               kHlsInFrame.arg(QStringLiteral("setTimeout(() => { "), QStringLiteral(" }, 1000);")),
                               QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")},
                      PlaceRow{"APlainVideoInAFrame", QStringLiteral("<iframe src=\"%1frame.html\"></iframe>"),
                               QStringLiteral("<video muted autoplay src=\"/media/whole.mp4\"></video>"), QStringLiteral("whole.mp4"),
                               QStringLiteral("whole.mp4")}),
    rowName);

// hls.js is given a playlist the page's script built (a blob: or data: address of its text):
// the stream is saved whole, every piece the playlist names, not the few the page had played.
// One that names what only the page has is refused with the reason.
namespace {
// A media playlist of the stream's pieces by their whole addresses, built in the page: %1 turns
// its text into the address hls.js is given.
QString builtPlaylist(const QString &address, const QString &pieces = QStringLiteral("'seg' + i + '.m4s'"))
{
    return QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                          "const base = new URL('/media/hls/', location.href);\n"
                          "let list = '#EXTM3U\\n#EXT-X-VERSION:7\\n#EXT-X-TARGETDURATION:1\\n#EXT-X-PLAYLIST-TYPE:VOD\\n'\n"
                          "  + '#EXT-X-MAP:URI=\"' + new URL('init.mp4', base) + '\"\\n';\n"
                          "const pieceOf = (i) => new URL(%2, base).href;\n"
                          "for (let i = 0; i < 6; ++i) list += '#EXTINF:1.000000,\\n' + pieceOf(i) + '\\n';\n"
                          "list += '#EXT-X-ENDLIST\\n';\n"
                          "const h = new Hls({ maxBufferLength: 1, maxMaxBufferLength: 1 });\n"
                          "h.loadSource(%1); h.attachMedia(document.getElementById('first'));\n</script>")
        .arg(address, pieces);
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    AStreamHlsJsIsGivenAsThePagesOwnText, ReelgrabPagePlayerPlace,
    ::testing::Values(PlaceRow{"ABlobAddressOfAPlaylistItBuilt",
                               builtPlaylist(QStringLiteral("URL.createObjectURL(new Blob([list], { type: 'application/vnd.apple.mpegurl' }))")),
                               QString(), QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")},
                      PlaceRow{"ADataAddressOfAPlaylistItBuilt",
                               builtPlaylist(QStringLiteral("'data:application/vnd.apple.mpegurl;base64,' + btoa(list)")), QString(),
                               QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")},
                      // Its pieces are blob: addresses of copies the page made of what it fetched.
                      PlaceRow{"APlaylistNamingPiecesOnlyThePageHasIsRefused",
                               QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                              "(async () => {\n"
                                              "  const base = new URL('/media/hls/', location.href);\n"
                                              "  const copy = async (name) => URL.createObjectURL(new Blob([new Uint8Array(await (await fetch(new URL(name, base))).arrayBuffer()).slice()]));\n"
                                              "  let list = '#EXTM3U\\n#EXT-X-VERSION:7\\n#EXT-X-TARGETDURATION:1\\n#EXT-X-PLAYLIST-TYPE:VOD\\n'\n"
                                              "    + '#EXT-X-MAP:URI=\"' + await copy('init.mp4') + '\"\\n';\n"
                                              "  for (let i = 0; i < 6; ++i) list += '#EXTINF:1.000000,\\n' + await copy('seg' + i + '.m4s') + '\\n';\n"
                                              "  const h = new Hls(); h.loadSource(URL.createObjectURL(new Blob([list + '#EXT-X-ENDLIST\\n'])));\n"
                                              "  h.attachMedia(document.getElementById('first'));\n"
                                              "})();\n</script>"),
                               QString(), QString(), QString(), QStringLiteral("naming what only the page has")}),
    rowName);

// A muted picture-only <video> and an <audio> of no document (new Audio()) that one function
// plays: one file, picture and sound, whether the function runs or a click would run it.
namespace {
// Where a click would start them, the later video waits for one too: the first video is what a
// click plays.
PlaceRow pictureAndAudioOfNoDocument(const char *id, const QString &buttons, const QString &script, bool joined)
{
    return {id,
            QStringLiteral("<video id=\"v\" src=\"/media/picture.mp4\" muted playsinline></video>%1<script>\n"
                           "const v = document.getElementById('v'), a = new Audio('/media/sound.m4a');\n%2\n</script>")
                .arg(buttons, script),
            QString(), QStringLiteral("picture.mp4"), joined ? QStringLiteral("sound.m4a") : QString(), QString(), buttons.isEmpty()};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    PictureAndAnAudioOfNoDocumentOneFunctionPlays, ReelgrabPagePlayerPlace,
    ::testing::Values(pictureAndAudioOfNoDocument("TheFunctionRunsAsThePageLoads", QString(),
                                                  QStringLiteral("function playBoth() { v.play(); a.play(); }\nplayBoth();"), true),
                      pictureAndAudioOfNoDocument("ThePlayButtonsOnclickCallsIt", QStringLiteral("<button onclick=\"playBoth()\">Play</button>"),
                                                  QStringLiteral("function playBoth() { v.play(); a.play(); }"), true),
                      pictureAndAudioOfNoDocument("AClickListenerOfThePlayButton", QStringLiteral("<button id=\"play\">Play</button>"),
                                                  QStringLiteral("document.getElementById('play').addEventListener('click', () => {"
                                                                 " a.currentTime = 0; v.play(); a.play(); });"),
                                                  true),
                      pictureAndAudioOfNoDocument("ControlEachButtonStartsOne",
                                                  QStringLiteral("<button id=\"one\">Picture</button><button id=\"two\">Sound</button>"),
                                                  QStringLiteral("document.getElementById('one').addEventListener('click', () => v.play());\n"
                                                                 "document.getElementById('two').addEventListener('click', () => a.play());"),
                                                  false)),
    rowName);
