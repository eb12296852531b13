// What the real page-loading child (ReelgrabWebSniffer) reports of a page's media elements:
// in document order, what each plays (the stream a player put into it, else its own source)
// and whether it plays, for pages whose scripts make their elements and players.
#include "reelgrab/QVWebSnifferProcess.h"

#include "LoopbackServer.h"
#include "platform/ProcessTree.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

const bool sandboxOff = qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

using Elements = QList<QVWebViewSniffing::MediaElement>;

std::string readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool makeMedia(const QStringList &args)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QProcess p;
    p.start(ffmpeg, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-y")}
                        + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

LoopbackServer::Resource resource(std::string body, const char *type)
{
    LoopbackServer::Resource r;
    r.body = std::move(body);
    r.contentType = type;
    return r;
}

LoopbackServer::Resource page(const std::string &body)
{
    return resource("<!DOCTYPE html><html><head><meta charset=utf-8><title>Elements</title></head><body>" + body
                        + "</body></html>",
                    "text/html; charset=utf-8");
}

// One run of the child over a page: every record of its media elements, and what else it said.
struct ChildRun
{
    QList<Elements> records;
    QStringList titles;
    bool settled = false;
    qsizetype recordsAtSettle = -1; // records told before the page settled
    qsizetype recordsAtQuiet = -1;  // records told when the page had made its players
    std::optional<QString> broken;
};

// Runs the child on url until until(run) holds, the page settles or the child breaks.
ChildRun runChild(const std::string &url, const std::function<bool(const ChildRun &)> &until = {})
{
    QVWebSnifferProcess child(QStringLiteral(WEBSNIFFER_PROGRAM));
    child.setTimeLimit(90);
    ChildRun run;
    child.onElements = [&](const Elements &elements) { run.records.append(elements); };
    child.onTitle = [&](const QString &title) { run.titles.append(title); };
    child.onSettled = [&]() {
        run.settled = true;
        run.recordsAtSettle = run.records.size();
    };
    child.onQuiet = [&](bool later) {
        if (!later)
            run.recordsAtQuiet = run.records.size();
    };
    child.onBroken = [&](const QString &why) { run.broken = why; };
    child.load(QString::fromStdString(url), QString());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return run.settled || run.broken || (until && until(run)); }, 120000))
        << "the child neither settled nor broke";
    child.stop();
    return run;
}

QString urlOf(const LoopbackServer &server, const std::string &path)
{
    return QString::fromStdString(server.url(path));
}

QStringList addresses(const Elements &elements)
{
    QStringList out;
    for (const QVWebViewSniffing::MediaElement &e : elements)
        out.append(e.address);
    return out;
}

std::string describe(const ChildRun &run)
{
    std::string out;
    for (const Elements &record : run.records) {
        out += "[";
        for (const QVWebViewSniffing::MediaElement &e : record)
            out += QStringLiteral(" %1%2 ready=%3 t=%4%5%6;")
                       .arg(e.audio ? QStringLiteral("audio ") : QString(), e.address)
                       .arg(e.readyState)
                       .arg(e.currentTime)
                       .arg(e.paused ? QStringLiteral(" paused") : QStringLiteral(" playing"),
                            e.failed ? QStringLiteral(" failed") : QString())
                       .toStdString();
        out += " ]\n";
    }
    return out;
}

class PageElements : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString d = folder();
        QDir().mkpath(d);
        // VP8 in WebM, the codec every build of the web engine plays: with sound, and picture
        // alone (the engine treats a hidden page's video without sound apart).
        s_ready = makeMedia({"-f", "lavfi", "-i", "testsrc=duration=4:size=160x90:rate=10", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=4", "-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus",
                             "-shortest", d + "/clip.webm"})
                  && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=4:size=160x90:rate=10", "-c:v", "libvpx", "-b:v", "200k",
                                d + "/picture.webm"});
        // H.264 and AAC in MPEG-TS pieces and as DASH: what hls.js and dash.js play, when the
        // web engine decodes them.
        const QStringList source{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x90:rate=10", "-f", "lavfi", "-i",
                                 "sine=frequency=660:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                                 "-c:a", "aac", "-shortest"};
        s_streams = makeMedia(source + QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename", d + "/piece%d.ts", d + "/list.m3u8"})
                    && makeMedia(source + QStringList{"-f", "dash", "-seg_duration", "1", d + "/show.mpd"});
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg missing, or it cannot make a WebM clip";
    }
    static QString folder() { return TestEnvironment::home() + QStringLiteral("/element-media"); }
    static std::string clip() { return readAll(folder() + QStringLiteral("/clip.webm")); }
    // The HLS and DASH streams' files under prefix.
    static void serveStreams(LoopbackServer &server, const std::string &prefix)
    {
        for (const QString &f : QDir(folder()).entryList({QStringLiteral("*.ts"), QStringLiteral("*.m3u8"), QStringLiteral("*.m4s"),
                                                          QStringLiteral("*.mpd")},
                                                         QDir::Files)) {
            const char *type = f.endsWith(QLatin1String(".ts"))    ? "video/mp2t"
                               : f.endsWith(QLatin1String(".m4s")) ? "video/iso.segment"
                               : f.endsWith(QLatin1String(".mpd")) ? "application/dash+xml"
                                                                   : "application/vnd.apple.mpegurl";
            server.add(prefix + f.toStdString(), resource(readAll(folder() + u'/' + f), type));
        }
    }
    static inline bool s_ready = false;
    static inline bool s_streams = false;
};

TEST_F(PageElements, AScriptMadeElementBeforeTheDocumentsOwnIsReportedFirstAndPlaying)
{
    for (const char *media : {"clip.webm", "picture.webm"}) {
        SCOPED_TRACE(media);
        LoopbackServer server;
        const std::string bytes = readAll(folder() + u'/' + QLatin1String(media));
        server.add("/first.webm", resource(bytes, "video/webm"));
        server.add("/second.webm", resource(bytes, "video/webm"));
        // The address is computed and the element made and placed by the script: nothing in
        // the page's text says which element plays what.
        server.add("/page.html", page("<div id=box></div><video src=\"second.webm\" muted autoplay loop></video><script>"
                                      "var v = document.createElement('video');"
                                      "v.muted = true; v.loop = true; v.src = ['fir', 'st.webm'].join('');"
                                      "document.body.insertBefore(v, document.body.firstChild); v.play();"
                                      "</script>"));
        const QStringList order{urlOf(server, "/first.webm"), urlOf(server, "/second.webm")};
        auto firstPlays = [&](const ChildRun &run) {
            for (const Elements &record : run.records)
                if (addresses(record) == order && !record[0].paused && record[0].readyState >= 3)
                    return true;
            return false;
        };
        const ChildRun run = runChild(server.url("/page.html"));
        ASSERT_FALSE(run.broken) << run.broken->toStdString();
        ASSERT_TRUE(run.settled);
        // Told as they changed, and once more as the page settled.
        ASSERT_GE(run.recordsAtSettle, 2) << describe(run);
        EXPECT_EQ(addresses(run.records.last()), order) << describe(run);
        EXPECT_TRUE(firstPlays(run)) << describe(run);
        for (const Elements &record : run.records) {
            // Never the other order, never the document's element alone ahead of the script's.
            ASSERT_FALSE(record.isEmpty()) << describe(run);
            EXPECT_NE(record[0].address, order[1]) << describe(run);
            for (const QVWebViewSniffing::MediaElement &e : record)
                EXPECT_FALSE(e.audio);
        }
    }
}

// Two players (hls.js instances, dash.js players) on elements the script makes: the second
// player's stream plays in the element placed first. Each element is named by the stream its
// player loaded (its own source is a blob: address of the player's), in document order; the
// players work as without the hooks (statics, instanceof, subclasses).
TEST_F(PageElements, EachPlayerNamesItsElementByTheStreamItLoaded)
{
    if (!s_streams)
        GTEST_SKIP() << "ffmpeg cannot make the H.264 streams";
    const struct
    {
        const char *name;
        const char *script; // under pages/
        const char *stream;
        const char *setUp; // makes one, two: the players of b and a
        const char *same;  // true when the player's own statics and types hold
    } cases[] = {
        {"hls.js", "hls.js/hls.min.js", "list.m3u8",
         "var one = new Hls(), two = new Hls();"
         "one.loadSource('one/list.m3u8'); one.attachMedia(b);"
         "two.loadSource(['tw', 'o/list.m3u8'].join('')); two.attachMedia(a);"
         "a.play().catch(function () {}); b.play().catch(function () {});",
         "(function () { class Mine extends Hls {}"
         "  return typeof Hls.isSupported === 'function' && !!Hls.Events.MANIFEST_PARSED"
         "    && one instanceof Hls && new Mine() instanceof Hls && typeof Hls.version === 'string'; })()"},
        {"dash.js", "dash.js/dash.all.min.js", "show.mpd",
         "var one = dashjs.MediaPlayer().create(), two = dashjs.MediaPlayer().create();"
         "one.initialize(b, 'one/show.mpd', true);"
         "two.initialize(a, ['tw', 'o/show.mpd'].join(''), true);",
         "!!dashjs.MediaPlayer.events && !!dashjs.MediaPlayer.events.PLAYBACK_STARTED"
         "  && typeof one.getSource() === 'string' && one.getVideoElement() === b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string player = readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/") + QLatin1String(c.script));
        ASSERT_FALSE(player.empty()) << "the vendored player script is missing";
        LoopbackServer server;
        server.add("/player.js", resource(player, "text/javascript"));
        serveStreams(server, "/one/");
        serveStreams(server, "/two/");
        server.add("/page.html",
                   page(std::string("<div id=box></div><script src=\"player.js\"></script><script>"
                                    "var box = document.getElementById('box');"
                                    "var a = document.createElement('video'), b = document.createElement('video');"
                                    "a.muted = b.muted = true; box.appendChild(a); box.appendChild(b);")
                        + c.setUp + "var same = " + c.same + ";"
                        + "var mse = !!window.MediaSource && MediaSource.isTypeSupported('video/mp4; codecs=\"avc1.42E01E,mp4a.40.2\"');"
                          "document.title = 'same ' + same + ' mse ' + mse;"
                          "</script>"));
        // The second player's stream first: its element stands first.
        const std::string stream = c.stream;
        const QStringList order{urlOf(server, "/two/" + stream), urlOf(server, "/one/" + stream)};
        const ChildRun run = runChild(server.url("/page.html"));
        ASSERT_FALSE(run.broken) << run.broken->toStdString();
        ASSERT_TRUE(run.settled);
        ASSERT_FALSE(run.titles.isEmpty());
        const QString title = run.titles.last();
        EXPECT_TRUE(title.startsWith(QStringLiteral("same true"))) << title.toStdString();
        ASSERT_GE(run.recordsAtSettle, 1);
        EXPECT_EQ(addresses(run.records.last()), order) << describe(run);
        for (const Elements &record : run.records)
            for (const QString &address : addresses(record))
                EXPECT_TRUE(address.isEmpty() || order.contains(address)) << describe(run);
        EXPECT_GE(server.requests("/two/" + stream), 1);
        if (title.endsWith(QStringLiteral("mse true"))) {
            // The engine plays the stream: the element placed first plays in some record.
            bool played = false;
            for (const Elements &record : run.records)
                played = played || (addresses(record) == order && !record[0].paused && record[0].readyState >= 3);
            EXPECT_TRUE(played) << describe(run);
        } else {
            // This engine plays no H.264 through Media Source Extensions: the streams are known,
            // nothing plays.
            for (const QVWebViewSniffing::MediaElement &e : run.records.last())
                EXPECT_TRUE(e.paused) << describe(run);
        }
    }
}

// Every <video> and <audio> in document order, those in an open shadow root and a same-origin
// frame in their places; a sound element says so, one that failed says so, and an address no
// player owns that is no fetchable address (data:) is unknown.
TEST_F(PageElements, ElementsInShadowRootsAndFramesStandInDocumentOrder)
{
    LoopbackServer server;
    for (const char *name : {"/sound.webm", "/shadow.webm", "/framed.webm", "/last.webm"})
        server.add(name, resource(clip(), "video/webm"));
    LoopbackServer::Resource missing = resource("gone", "text/plain");
    missing.status = 404;
    server.add("/missing.webm", missing);
    server.add("/frame.html", page("<video src=\"framed.webm\" muted></video>"));
    server.add("/page.html",
               page("<audio src=\"sound.webm\"></audio><div id=host></div>"
                    "<iframe src=\"frame.html\"></iframe><video src=\"missing.webm\"></video>"
                    "<video id=inline></video><video src=\"last.webm\" muted></video><script>"
                    "var root = document.getElementById('host').attachShadow({ mode: 'open' });"
                    "root.innerHTML = '<video src=\"shadow.webm\" muted></video>';"
                    "document.getElementById('inline').src = 'data:video/webm;base64,GkXfow==';"
                    "</script>"));
    const QStringList order{urlOf(server, "/sound.webm"), urlOf(server, "/shadow.webm"), urlOf(server, "/framed.webm"),
                            urlOf(server, "/missing.webm"), QString(), urlOf(server, "/last.webm")};
    const ChildRun run = runChild(server.url("/page.html"));
    ASSERT_FALSE(run.broken) << run.broken->toStdString();
    ASSERT_TRUE(run.settled);
    ASSERT_GE(run.recordsAtSettle, 1);
    const Elements last = run.records.last();
    ASSERT_EQ(addresses(last), order) << describe(run);
    for (int i = 0; i < last.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(last[i].audio, i == 0);
        EXPECT_EQ(last[i].failed, i == 3 || i == 4) << describe(run);
        EXPECT_TRUE(last[i].paused);
        EXPECT_FALSE(last[i].keys);
    }
}

// A page that declares the players' names itself, or sets them to something else, runs as
// without the hooks: its own marker script runs after, and its elements are still reported.
TEST_F(PageElements, PagesThatOwnThePlayersNamesRunUntouched)
{
    const struct
    {
        const char *name;
        const char *script;
        const char *title;
    } cases[] = {
        {"a class of that name", "class Hls { static x() { return 7; } }"
                                 "document.title = 'marker ' + Hls.x() + ' ' + typeof window.Hls;",
         "marker 7 undefined"},
        {"let and function declarations", "let dashjs = 3; function shaka() { return 4; }"
                                          "document.title = 'marker ' + (dashjs + shaka());",
         "marker 7"},
        {"a number in its place", "window.Hls = 42; window.dashjs = 'x'; window.shaka = null;"
                                  "document.title = 'marker ' + Hls + dashjs + shaka;",
         "marker 42xnull"},
        {"a player-like object", "window.Hls = { prototype: 1 }; window.shaka = { Player: 5 };"
                                 "window.dashjs = { MediaPlayer: function () { return null; } };"
                                 "document.title = 'marker ' + Hls.prototype + shaka.Player + dashjs.MediaPlayer();",
         "marker 15null"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.add("/clip.webm", resource(clip(), "video/webm"));
        server.add("/page.html", page(std::string("<video src=\"clip.webm\" muted autoplay loop></video><script>")
                                      + c.script + "</script>"));
        const ChildRun run = runChild(server.url("/page.html"));
        ASSERT_FALSE(run.broken) << run.broken->toStdString();
        ASSERT_TRUE(run.settled);
        EXPECT_EQ(run.titles.value(run.titles.size() - 1), QString::fromLatin1(c.title));
        ASSERT_GE(run.recordsAtSettle, 1);
        EXPECT_EQ(addresses(run.records.last()), QStringList{urlOf(server, "/clip.webm")}) << describe(run);
    }
}

} // namespace

// The hidden page runs as a shown one would: it draws frames (a player made in an animation
// frame), its timers are not slowed to a background tab's (a chain of short timers), and it
// is visible. Each page makes its video only that way; the child tells it in the record of the
// moment the page has made its players, before it settles.
TEST_F(PageElements, AHiddenPageRunsAsAShownOneWould)
{
    const struct
    {
        const char *name;
        const char *script; // makes the video with make()
    } cases[] = {
        {"an animation frame", "requestAnimationFrame(function () { requestAnimationFrame(make); });"},
        {"forty chained 20 ms timers", "var n = 0; (function tick() { if (++n < 40) setTimeout(tick, 20); else make(); })();"},
        {"a visible page with a size", "if (document.visibilityState === 'visible' && !document.hidden && innerWidth > 0) make();"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.add("/made.webm", resource(clip(), "video/webm"));
        server.add("/page.html", page(std::string("<script>function make() { var v = document.createElement('video');"
                                                  " v.muted = true; v.autoplay = true; v.src = ['ma', 'de.webm'].join('');"
                                                  " document.body.appendChild(v); }\n")
                                      + c.script + "</script>"));
        const ChildRun run = runChild(server.url("/page.html"));
        ASSERT_FALSE(run.broken) << run.broken->toStdString();
        ASSERT_TRUE(run.settled);
        ASSERT_GE(run.recordsAtQuiet, 1) << describe(run);
        EXPECT_LE(run.recordsAtQuiet, run.recordsAtSettle);
        EXPECT_EQ(addresses(run.records[run.recordsAtQuiet - 1]), QStringList{urlOf(server, "/made.webm")}) << describe(run);
        EXPECT_GE(server.requests("/made.webm"), 1);
    }
}

// A child started ahead of its page (the spare helper's) says once that its browser is up and
// idle, before any request of the page; the page handed to it then, or while it still starts,
// runs as on a child started for it: loaded once, its video told, no failed load of the blank
// page it idled on. With the engine's sandbox off (as here) the child is one process: its
// renderer starts no process of its own.
TEST_F(PageElements, AChildStartedAheadSaysItIsReadyAndRunsThePageItIsHanded)
{
    // The page names its video after the documents its tab has shown: a page handed while the
    // child starts is its first (no blank page made it wait), one handed to a ready child
    // follows the blank page it idled on.
    for (const bool waitForReady : {true, false}) {
        SCOPED_TRACE(waitForReady ? "handed once ready" : "handed while it starts");
        LoopbackServer server;
        server.add("/made1.webm", resource(clip(), "video/webm"));
        server.add("/made2.webm", resource(clip(), "video/webm"));
        server.add("/page.html", page("<script>var v = document.createElement('video'); v.muted = true; v.autoplay = true;"
                                      " v.src = 'made' + history.length + '.webm'; document.body.appendChild(v);</script>"));
        QVWebSnifferProcess child(QStringLiteral(WEBSNIFFER_PROGRAM));
        child.setTimeLimit(90);
        int ready = 0;
        qsizetype recordsAtReady = -1;
        ChildRun run;
        QStringList failed;
        child.onReady = [&]() {
            ++ready;
            recordsAtReady = run.records.size();
        };
        child.onElements = [&](const Elements &elements) { run.records.append(elements); };
        child.onSettled = [&]() { run.settled = true; };
        child.onLoadFailed = [&](const QString &why) { failed.append(why); };
        child.onBroken = [&](const QString &why) { run.broken = why; };
        child.warmUp();
        if (waitForReady) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return ready > 0 || run.broken; }, 120000));
            ASSERT_FALSE(run.broken) << run.broken->toStdString();
            EXPECT_EQ(server.requests("/page.html"), 0);
            const QList<qint64> tree = ProcessTree::members(QCoreApplication::applicationPid());
            EXPECT_EQ(tree.size(), 2) << "the test and the child alone";
        }
        child.load(QString::fromStdString(server.url("/page.html")), QString());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return run.settled || run.broken; }, 120000));
        child.stop();
        ASSERT_FALSE(run.broken) << run.broken->toStdString();
        EXPECT_EQ(ready, waitForReady ? 1 : 0);
        if (waitForReady) {
            EXPECT_EQ(recordsAtReady, 0) << describe(run);
        }
        EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
        EXPECT_EQ(server.requests("/page.html"), 1);
        ASSERT_FALSE(run.records.isEmpty());
        EXPECT_EQ(addresses(run.records.last()), QStringList{urlOf(server, waitForReady ? "/made2.webm" : "/made1.webm")})
            << describe(run);
    }
}
