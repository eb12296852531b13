// The download asks for a page's video as the page asked, through the real Reelgrab program
// against loopback servers that refuse a stranger: the cookie a script set, the Referer of the
// page (a hotlink check), the headers a player's script sets on its requests (hls.js, Shaka,
// dash.js, plain fetch). None of them goes to another host the page did not send them to. What
// the page played is the video: refused to the helper, it is refused with the server's answer,
// never passed over for a later player; an address good for one request is left to the page.
// Judged by the saved file (its picture size, frames and tone) and the requests the servers saw.
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace StandaloneRun;

namespace {

// One page and what must come of it.
struct AskedRow
{
    const char *id;
    QString first;           // the page's first player (markup and script), before the later static video
    QString refused = {};    // the run is refused, and says this; nothing is saved
    bool soundAlone = false; // -a: the first player's sound is saved
    // Header names (and the cookie) the page sent its own server, which the other host must
    // never get from the helper.
    QList<QByteArray> ownHeaders = {};
    QString spentOnce = {}; // an address good for one request: the page's own request spends it
    bool alone = false;     // no later static video on the page
};

void PrintTo(const AskedRow &row, std::ostream *out) { *out << row.id; }
std::string rowName(const ::testing::TestParamInfo<AskedRow> &info) { return info.param.id; }

class ReelgrabAsksAsThePageAsked : public ::testing::TestWithParam<AskedRow>
{
protected:
    // What the page plays: 160x90, 330 Hz, as a file and as HLS and DASH of its pieces; the
    // later static video: 320x180, 220 Hz. VP9 and Opus: the page's browser plays them
    // whatever codecs it was built with.
    static bool makeCorpus(const QString &d)
    {
        const QStringList film{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-f", "lavfi", "-i",
                               "sine=frequency=330:duration=2", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "10",
                               "-c:a", "libopus", "-shortest"};
        const bool made =
            makeMedia(film + QStringList{d + "/film.webm"})
            && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10", "-f", "lavfi", "-i",
                          "sine=frequency=220:duration=2", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus",
                          "-shortest", d + "/static.webm"})
            && QDir().mkpath(d + "/hls") && QDir().mkpath(d + "/dash")
            && makeMedia(film + QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", d + "/hls/seg%d.m4s", d + "/hls/list.m3u8"})
            && makeMedia({"-i", d + "/film.webm", "-c", "copy", "-f", "dash", "-dash_segment_type", "mp4", "-seg_duration", "1",
                          d + "/dash/show.mpd"});
        if (made)
            writeFile(d + "/hls/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\nlist.m3u8\n");
        return made;
    }

    // The film, its HLS and DASH forms under prefix, each guarded as given.
    static void serveFilm(const QString &prefix, const TestHttpServer::Resource &guard)
    {
        auto add = [&](const QString &path, const QString &file, const QByteArray &type) {
            TestHttpServer::Resource r = guard;
            r.body = readAll(folder() + u'/' + file);
            r.contentType = type;
            s_site->add(prefix + path, r);
        };
        add(QStringLiteral("film.webm"), QStringLiteral("film.webm"), "video/webm");
        for (const QString &name : QDir(folder() + "/hls").entryList(QDir::Files))
            add(QStringLiteral("hls/") + name, QStringLiteral("hls/") + name,
                name.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/iso.segment");
        for (const QString &name : QDir(folder() + "/dash").entryList(QDir::Files))
            add(QStringLiteral("dash/") + name, QStringLiteral("dash/") + name,
                name.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment");
    }

    static void SetUpTestSuite()
    {
        s_ready = !ffmpeg().isEmpty() && SharedMedia::copy(QStringLiteral("asked"), folder(), makeCorpus);
        if (!s_ready)
            return;
        s_site = std::make_unique<TestHttpServer>();
        // Another host: the later static video is its.
        s_other = std::make_unique<TestHttpServer>("127.0.0.2");
        s_other->add(QStringLiteral("/static.webm"), readAll(file(QStringLiteral("static.webm"))), "video/webm");
        for (const char *script : {"hls.js/hls.min.js", "shaka-player/shaka-player.compiled.js", "dash.js/dash.all.min.js"})
            s_site->add(QStringLiteral("/lib/") + QString::fromLatin1(script).section(u'/', 1),
                        readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/") + QLatin1String(script)), "text/javascript");
        const QByteArray site = s_site->url(QString()).toUtf8();
        TestHttpServer::Resource guard;
        guard.needsCookie = "pass=yes";
        serveFilm(QStringLiteral("/cookie/"), guard);
        guard = {};
        guard.needsSite = site;
        serveFilm(QStringLiteral("/hot/"), guard);
        guard = {};
        guard.needsHeaders = {{"X-Token", "t0k3n"}};
        serveFilm(QStringLiteral("/token/"), guard);
        guard = {};
        guard.needsHeaders = {{"Authorization", "Bearer s3cret"}};
        serveFilm(QStringLiteral("/bearer/"), guard);
        guard = {};
        guard.needsHeaders = {{"X-Key", "k3y"}};
        serveFilm(QStringLiteral("/key/"), guard);
        // What only a web browser is given: the page plays it, the helper is refused it.
        guard = {};
        guard.browserOnly = true;
        serveFilm(QStringLiteral("/browser/"), guard);
        // Good for one request; the page's browser is answered a moment late, so a request of
        // the helper's made as the page asks comes first.
        guard = {};
        guard.uses = 1;
        guard.browserDelayMs = 300;
        serveFilm(QStringLiteral("/once/"), guard);
        serveFilm(QStringLiteral("/once-alone/"), guard);
        // The other host's copy of the stream answers only a request from a page of the site,
        // by its Origin (a player's request across origins carries one).
        {
            TestHttpServer::Resource guarded;
            guarded.needsHeaders = {{"Origin", site}};
            for (const QString &name : QDir(folder() + "/hls").entryList(QDir::Files)) {
                guarded.body = readAll(file(QStringLiteral("hls/") + name));
                guarded.contentType = name.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/iso.segment";
                s_other->add(QStringLiteral("/origin/hls/") + name, guarded);
            }
        }
        // A frame of the site's whose own hls.js sets the token.
        s_site->add(QStringLiteral("/frame/token.html"),
                    htmlPage(QStringLiteral("Frame"), QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                                                     "const p = new Hls({ xhrSetup: x => x.setRequestHeader('X-Token', 't0k3n') });\n"
                                                                     "p.loadSource(['/token/hls', 'master.m3u8'].join('/')); p.attachMedia(document.getElementById('first'));\n"
                                                                     "</script>")),
                    "text/html");
        // A call that sets the cookie the film needs, as a sign-in answer does.
        TestHttpServer::Resource signIn;
        signIn.body = "{}";
        signIn.contentType = "application/json";
        signIn.setCookie = "pass=yes; Path=/";
        s_site->add(QStringLiteral("/sign-in"), signIn);
    }
    static void TearDownTestSuite()
    {
        s_site.reset();
        s_other.reset();
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg missing, or it cannot make the test media";
    }
    static QString folder() { return TestEnvironment::home() + QStringLiteral("/asked-media"); }
    static QString file(const QString &name) { return folder() + u'/' + name; }

    // A page of its own: the first player, then the static video of the other host.
    static QString servePage(const AskedRow &row)
    {
        const QString dir = QStringLiteral("/p%1/").arg(s_pages++);
        const QString later = row.alone ? QString()
                                        : QStringLiteral("<video muted autoplay src=\"%1\"></video>").arg(s_other->url(QStringLiteral("/static.webm")));
        QString first = row.first;
        first.replace(QLatin1String("OTHER_PORT"), QString::number(QUrl(s_other->url(QString())).port()));
        s_site->add(dir + QStringLiteral("page.html"), htmlPage(QLatin1String(row.id), first + later), "text/html");
        return s_site->url(dir + QStringLiteral("page.html"));
    }

    static inline bool s_ready = false;
    static inline std::unique_ptr<TestHttpServer> s_site;
    static inline std::unique_ptr<TestHttpServer> s_other;
    static inline int s_pages = 0;
};

// The page of the row through the helper: the film saved whole (its picture and sound; its
// sound alone with -a), or refused with the row's reason and nothing saved; what the page sent
// its own server never sent to the other host.
TEST_P(ReelgrabAsksAsThePageAsked, IsSavedOrRefusedAsThePagePlayedIt)
{
    const AskedRow &row = GetParam();
    const qsizetype seenBefore = s_site->seen().size();
    const RunResult r = runReelgrab(servePage(row), 120, 240000, QStringLiteral(REELGRAB_PROGRAM),
                                    row.soundAlone ? QStringList{QStringLiteral("-a")} : QStringList());
    const QStringList downloads = QDir(TestEnvironment::home() + QStringLiteral("/Downloads")).entryList(QDir::Files);
    if (!row.refused.isEmpty()) {
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(row.refused)) << r.err.toStdString();
        EXPECT_TRUE(downloads.isEmpty()) << downloads.join(u' ').toStdString();
    } else {
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_TRUE(QFileInfo::exists(r.out)) << r.out.toStdString();
        EXPECT_NEAR(tone(r.out), 330, 15) << "not the first player's sound";
        const QStringList pictures = packets({r.out}, QStringLiteral("v"), true);
        if (row.soundAlone)
            EXPECT_TRUE(pictures.isEmpty());
        else {
            EXPECT_TRUE(probe(r.out, QStringLiteral("stream=width,height")).contains(QLatin1String("160,90")));
            EXPECT_EQ(pictures.size(), 20) << "not the whole picture";
        }
        QFile::remove(r.out);
    }
    // The later static video is never what the helper fetches for itself.
    for (const TestHttpServer::Seen &s : s_other->seen()) {
        EXPECT_TRUE(s.path != QLatin1String("/static.webm") || s.fromBrowser() || s.method != "GET" || !s.header("Range").isEmpty()
                    || s.status != 200)
            << "the helper fetched the later video whole";
        for (const QByteArray &name : row.ownHeaders)
            EXPECT_TRUE(s.header(name).isEmpty()) << name.toStdString() << " went to another host";
        EXPECT_FALSE(s.header("Cookie").contains("pass=")) << "the page's cookie went to another host";
    }
    if (!row.spentOnce.isEmpty()) {
        // The page's own request came first and was answered; the helper's came after.
        const QList<TestHttpServer::Seen> seen = s_site->seen().mid(seenBefore);
        const auto first = std::find_if(seen.begin(), seen.end(), [&](const TestHttpServer::Seen &s) { return s.path == row.spentOnce; });
        ASSERT_NE(first, seen.end());
        EXPECT_TRUE(first->fromBrowser()) << "the helper spent the page's one request (" << first->method.toStdString() << ")";
        EXPECT_EQ(first->status, 200);
    }
}

// A script makes the first video once it has a cookie (set by itself, by a sign-in call's
// answer, through the cookie store): the film needs it, and gets it from the helper too.
INSTANTIATE_TEST_SUITE_P(
    ACookieThePageHad, ReelgrabAsksAsThePageAsked,
    ::testing::Values(
        AskedRow{"SetByItsScriptBeforeItMakesTheVideo",
                 QStringLiteral("<div id=\"slot\"></div><script>document.cookie = 'pass=yes; path=/';\n"
                                "const v = document.createElement('video'); v.muted = true; v.autoplay = true;\n"
                                "v.src = ['/cookie/', 'film.webm'].join(''); document.getElementById('slot').append(v);</script>")},
        AskedRow{"SetByItsScriptBeforeItMakesAnHlsPlayer",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                "document.cookie = 'pass=yes; path=/';\n"
                                "const p = new Hls(); p.loadSource(['/cookie/hls', 'master.m3u8'].join('/')); p.attachMedia(document.getElementById('first'));\n"
                                "</script>")},
        AskedRow{"SetByASignInCallsAnswer",
                 QStringLiteral("<div id=\"slot\"></div><script>fetch('/sign-in').then(() => {\n"
                                "  const v = document.createElement('video'); v.muted = true; v.autoplay = true;\n"
                                "  v.src = ['/cookie/', 'film.webm'].join(''); document.getElementById('slot').append(v); });</script>")},
        AskedRow{"SetThroughTheCookieStore",
                 QStringLiteral("<div id=\"slot\"></div><script>cookieStore.set('pass', 'yes').then(() => {\n"
                                "  const v = document.createElement('video'); v.muted = true; v.autoplay = true;\n"
                                "  v.src = ['/cookie/', 'film.webm'].join(''); document.getElementById('slot').append(v); });</script>")}),
    rowName);

// A hotlink check: only a request from a page of the site is answered, as the page's Referer
// (or Origin) tells.
INSTANTIATE_TEST_SUITE_P(
    AHotlinkCheck, ReelgrabAsksAsThePageAsked,
    ::testing::Values(AskedRow{"OnAPlainVideo", QStringLiteral("<video muted autoplay src=\"/hot/film.webm\"></video>")},
                      AskedRow{"OnAPlainVideoSoundAlone", QStringLiteral("<video muted autoplay src=\"/hot/film.webm\"></video>"),
                               QString(), true},
                      AskedRow{"OnAnHlsStream",
                               QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                              "const p = new Hls(); p.loadSource('/hot/hls/master.m3u8'); p.attachMedia(document.getElementById('first'));\n"
                                              "</script>")},
                      AskedRow{"OnAVideoAScriptMakes",
                               QStringLiteral("<div id=\"slot\"></div><script>const v = document.createElement('video'); v.muted = true;\n"
                                              "v.autoplay = true; v.src = ['/hot/', 'film.webm'].join(''); document.getElementById('slot').append(v);\n"
                                              "</script>")}),
    rowName);

// What the page's player script sets on its requests: a token hls.js adds in its xhrSetup, a
// login Shaka adds in a request filter, a key dash.js adds in its request interceptor, and the
// headers a plain fetch gives in its init or on a Request.
INSTANTIATE_TEST_SUITE_P(
    AHeaderThePlayersScriptSets, ReelgrabAsksAsThePageAsked,
    ::testing::Values(
        AskedRow{"HlsJsXhrSetup",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                "const p = new Hls({ xhrSetup: x => x.setRequestHeader('X-Token', 't0k3n') });\n"
                                "p.loadSource('/token/hls/master.m3u8'); p.attachMedia(document.getElementById('first'));\n</script>"),
                 QString(),
                 false,
                 {"X-Token"}},
        AskedRow{"HlsJsXhrSetupSoundAlone",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                "const p = new Hls({ xhrSetup: x => x.setRequestHeader('X-Token', 't0k3n') });\n"
                                "p.loadSource('/token/hls/master.m3u8'); p.attachMedia(document.getElementById('first'));\n</script>"),
                 QString(),
                 true,
                 {"X-Token"}},
        AskedRow{"ShakaRequestFilter",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/shaka-player.compiled.js\"></script><script>\n"
                                "shaka.polyfill.installAll(); const p = new shaka.Player(); p.attach(document.getElementById('first')).then(() => {\n"
                                "  p.getNetworkingEngine().registerRequestFilter((type, request) => { request.headers['Authorization'] = 'Bearer s3cret'; });\n"
                                "  return p.load('/bearer/dash/show.mpd'); });\n</script>"),
                 QString(),
                 false,
                 {"Authorization"}},
        AskedRow{"DashJsRequestInterceptor",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/dash.all.min.js\"></script><script>\n"
                                "const p = dashjs.MediaPlayer().create();\n"
                                "p.addRequestInterceptor(request => { request.headers['X-Key'] = 'k3y'; return Promise.resolve(request); });\n"
                                "p.initialize(document.getElementById('first'), '/key/dash/show.mpd', true);\n</script>"),
                 QString(),
                 false,
                 {"X-Key"}},
        AskedRow{"AFetchsInit",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script>\n"
                                "fetch('/token/film.webm', { headers: { 'X-Token': 't0k3n' } }).then(r => r.blob())\n"
                                "  .then(b => { const v = document.getElementById('first'); v.src = URL.createObjectURL(b); v.play(); });\n</script>"),
                 QString(),
                 false,
                 {"X-Token"}},
        AskedRow{"HlsJsXhrSetupInAFrameOfTheSite", QStringLiteral("<iframe src=\"/frame/token.html\" width=\"640\" height=\"360\"></iframe>"), QString(), false, {"X-Token"}},
        AskedRow{"AnHlsStreamOfAnotherHostAnsweringThePagesOrigin",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                "const p = new Hls(); p.loadSource(location.protocol + '//127.0.0.2:' + OTHER_PORT + '/origin/hls/master.m3u8');\n"
                                "p.attachMedia(document.getElementById('first'));\n</script>")},
        AskedRow{"AFetchedRequest",
                 QStringLiteral("<video id=\"first\" muted autoplay></video><script>\n"
                                "const h = new Headers(); h.append('X-Token', 't0k3n');\n"
                                "fetch(new Request('/token/film.webm', { headers: h })).then(r => r.blob())\n"
                                "  .then(b => { const v = document.getElementById('first'); v.src = URL.createObjectURL(b); v.play(); });\n</script>"),
                 QString(),
                 false,
                 {"X-Token"}}),
    rowName);

// What the page played is the video: a server that answers only the page's browser refuses
// the helper, and the run says so; a video the page's own request could not have plays
// nowhere, and the next player is the video.
INSTANTIATE_TEST_SUITE_P(
    WhatThePagePlayed, ReelgrabAsksAsThePageAsked,
    ::testing::Values(AskedRow{"RefusedToTheHelperIsRefusedWithTheServersAnswer",
                               QStringLiteral("<div id=\"slot\"></div><script>const v = document.createElement('video'); v.muted = true;\n"
                                              "v.autoplay = true; v.src = ['/browser/', 'film.webm'].join(''); document.getElementById('slot').append(v);\n"
                                              "</script>"),
                               QStringLiteral("The server refused the video (403 Forbidden)")},
                      AskedRow{"AsAnHlsStreamRefusedToTheHelperIsRefusedWithTheServersAnswer",
                               QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                              "const p = new Hls(); p.loadSource(['/browser/hls', 'master.m3u8'].join('/'));\n"
                                              "p.attachMedia(document.getElementById('first'));\n</script>"),
                               QStringLiteral("The server refused the video (403 Forbidden)")}),
    rowName);

// An address good for one request: the page's own request has it; the helper never asks before
// the page has its answer, and says what the server answers it after.
INSTANTIATE_TEST_SUITE_P(
    AnAddressGoodForOneRequest, ReelgrabAsksAsThePageAsked,
    ::testing::Values(AskedRow{"OfAVideoAScriptMakes",
                               QStringLiteral("<div id=\"slot\"></div><script>const v = document.createElement('video'); v.muted = true;\n"
                                              "v.autoplay = true; v.src = ['/once/', 'film.webm'].join(''); document.getElementById('slot').append(v);\n"
                                              "</script>"),
                               QStringLiteral("The server refused the video (403 Forbidden)"),
                               false,
                               {},
                               QStringLiteral("/once/film.webm")},
                      AskedRow{"OfTheOnlyVideoOfItsPage",
                               QStringLiteral("<div id=\"slot\"></div><script>const v = document.createElement('video'); v.muted = true;\n"
                                              "v.autoplay = true; v.src = ['/once-alone/', 'film.webm'].join(''); document.getElementById('slot').append(v);\n"
                                              "</script>"),
                               QStringLiteral("The server refused the video (403 Forbidden)"),
                               false,
                               {},
                               QStringLiteral("/once-alone/film.webm"),
                               true},
                      AskedRow{"OfAnHlsPlayersMaster",
                               QStringLiteral("<video id=\"first\" muted autoplay></video><script src=\"/lib/hls.min.js\"></script><script>\n"
                                              "const p = new Hls(); p.loadSource(['/once/hls', 'master.m3u8'].join('/'));\n"
                                              "p.attachMedia(document.getElementById('first'));\n</script>"),
                               QStringLiteral("The server refused the video (403 Forbidden)"),
                               false,
                               {},
                               QStringLiteral("/once/hls/master.m3u8")}),
    rowName);

// A first video the page's own request could not have (the server has no such file): the next
// player, the static video, is the video.
TEST_F(ReelgrabAsksAsThePageAsked, AFirstVideoThePageCouldNotHaveGivesWayToTheNext)
{
    AskedRow row{"Missing", QStringLiteral("<div id=\"slot\"></div><script>const v = document.createElement('video'); v.muted = true;\n"
                                           "v.autoplay = true; v.src = ['/nowhere/', 'film.webm'].join(''); document.getElementById('slot').append(v);\n"
                                           "</script>")};
    const RunResult r = runReelgrab(servePage(row), 120, 240000);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(probe(r.out, QStringLiteral("stream=width,height")).contains(QLatin1String("320,180")));
    QFile::remove(r.out);
}

} // namespace
