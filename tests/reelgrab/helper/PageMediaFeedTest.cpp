// Which bytes feed a page's first video, whatever script feeds them, through the real Reelgrab
// program against one loopback server: a player library the helper knows nothing of that remakes
// a file into MediaSource buffers, a blob: address made of fetched bytes, a player inside a
// custom element's closed shadow root. Judged by the packets of the saved file and by the
// requests the server saw.
#include "platform/AppPaths.h"
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

using namespace StandaloneRun;

namespace {

// One page whose first video a script feeds, and what of it must be saved.
struct FeedRow
{
    const char *id;  // the row's name in the test list
    QString first;   // what stands first in the page: the video, or where the script puts one
    QString script;  // the page's script, after the static file
    QString fetched; // what the page's player asks for (the helper asks again where it saves it)
    int fetches;     // how often at least the server saw it asked for during the run
    QString picture; // the file whose picture the saved one holds
    QString sound;   // the file whose sound it holds; empty: none
    bool soundAlone = false;
    bool live = false;      // refused as live
    bool laterPlays = true; // the static file after it plays by itself
    QString head = QString(); // what the page's head holds besides its title (a policy)
    bool inRanges = false;    // the page's player asked for the file in closed ranges
    QString refused = QString(); // refused, and the refusal says this; nothing saved
};

void PrintTo(const FeedRow &row, std::ostream *out) { *out << row.id; }

class ReelgrabPageMediaFeed : public ::testing::TestWithParam<FeedRow>
{
protected:
    // One served corpus for every page of this binary.
    // The served corpus, made once a build of this program (each row runs in a process of its
    // own): media from ffmpeg, and what the tests judge by.
    static bool makeCorpus(const QString &d)
    {
        const QStringList fed{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-f", "lavfi", "-i",
                              "sine=frequency=285:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac",
                              "-shortest"};
        const QStringList playable{"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-f", "lavfi", "-i",
                                   "sine=frequency=330:duration=2", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "10",
                                   "-c:a", "libopus", "-shortest"};
        const bool made = makeMedia(fed + QStringList{d + "/feed.flv"}) && makeMedia(fed + QStringList{"-f", "mpegts", d + "/feed.ts"})
                          // The later, static file: another picture size, codec and tone.
                          && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10", "-f", "lavfi", "-i",
                                        "sine=frequency=220:duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", d + "/static.mp4"})
                          // A whole file the page browser plays whatever codecs it was built with.
                          && makeMedia(playable + QStringList{d + "/whole.mp4"})
                          // The same as fragments, and as a manifest of pieces by template.
                          && makeMedia({"-i", d + "/whole.mp4", "-c", "copy", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                                        d + "/frag.mp4"})
                          && QDir().mkpath(d + "/dash")
                          && makeMedia({"-i", d + "/whole.mp4", "-c", "copy", "-f", "dash", "-dash_segment_type", "mp4", "-seg_duration", "1",
                                        d + "/dash/show.mpd"})
                          && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-c:v", "libvpx-vp9", "-deadline",
                                        "realtime", d + "/picture.webm"})
                          // Picture and sound apart, as a page plays them in two elements.
                          && makeMedia({"-i", d + "/picture.webm", "-c", "copy", d + "/picture.mp4"})
                          && makeMedia({"-f", "lavfi", "-i", "sine=frequency=285:duration=2", "-c:a", "aac", d + "/sound.m4a"})
                          && makeMedia(playable + QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", d + "/seg%d.m4s", d + "/list.m3u8"})
                          // A wider stream of the same encoder, whose pieces open as the first's do.
                          && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10", "-c:v", "libvpx-vp9", "-deadline",
                                        "realtime", "-g", "10", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_type", "fmp4",
                                        "-hls_fmp4_init_filename", "wide-init.mp4", "-hls_segment_filename", d + "/wide%d.m4s", d + "/wide.m3u8"});
        // A live feed's FLV (no duration or size in its header, as a live source writes it), a
        // minute long, and a file larger than a range loader's first chunks, each of its own tone.
        const bool flvs = made
                          && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=60:size=160x90:rate=10", "-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=60", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac",
                                        "-b:a", "32k", "-shortest", "-flvflags", "no_duration_filesize", d + "/live.flv"})
                          && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=4:size=320x180:rate=10", "-f", "lavfi", "-i",
                                        "sine=frequency=385:duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "10",
                                        "-c:a", "aac", "-shortest", d + "/ranged.flv"});
        if (!flvs)
            return false;
        writeFile(d + "/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\nlist.m3u8\n");
        // The stream as one file: what a saved copy of it plays.
        for (const QString &stream : {QStringLiteral("seg"), QStringLiteral("wide")}) {
            QByteArray joined = readAll(d + (stream == u"seg" ? QStringLiteral("/init.mp4") : QStringLiteral("/wide-init.mp4")));
            for (int i = 0; QFileInfo::exists(d + QStringLiteral("/%1%2.m4s").arg(stream).arg(i)); ++i)
                joined += readAll(d + QStringLiteral("/%1%2.m4s").arg(stream).arg(i));
            writeFile(d + (stream == u"seg" ? QStringLiteral("/joined.mp4") : QStringLiteral("/wide-joined.mp4")), joined);
        }
        // The same stream live: its list has no end and more pieces are to come.
        QByteArray live = readAll(d + "/list.m3u8");
        live.replace("#EXT-X-ENDLIST\n", "");
        live.replace("#EXT-X-PLAYLIST-TYPE:VOD\n", "");
        writeFile(d + "/live.m3u8", live);
        return true;
    }
    // One served corpus for every page of this process.
    static void SetUpTestSuite()
    {
        const QString d = folder();
        s_ready = !ffmpeg().isEmpty() && SharedMedia::copy(QStringLiteral("feed"), d, makeCorpus);
        if (!s_ready)
            return;
        s_server = std::make_unique<TestHttpServer>();
        // The live feed comes at about the pace it plays, with no length, and never ends.
        {
            TestHttpServer::Resource live;
            live.body = readAll(d + "/live.flv");
            live.contentType = "video/x-flv";
            live.unsized = true;
            live.bytesPerSecond = int(live.body.size() / 60);
            s_server->add(QStringLiteral("/media/live.flv"), live);
        }
        for (const char *name : {"ranged.flv", "feed.flv", "feed.ts", "static.mp4", "whole.mp4", "init.mp4", "frag.mp4", "picture.webm", "picture.mp4", "sound.m4a"})
            s_server->add(QStringLiteral("/media/") + QLatin1String(name), readAll(d + u'/' + QLatin1String(name)), "video/mp4");
        // The fragmented file over a WebSocket, in four messages, the socket then held open.
        {
            const QByteArray frag = readAll(d + "/frag.mp4");
            TestHttpServer::Resource socket;
            const qsizetype quarter = frag.size() / 4 + 1;
            for (qsizetype at = 0; at < frag.size(); at += quarter)
                socket.socketMessages.append(frag.mid(at, quarter));
            s_server->add(QStringLiteral("/media/socket"), socket);
        }
        for (const QString &name : QDir(d + "/dash").entryList(QDir::Files))
            s_server->add(QStringLiteral("/media/dash/") + name, readAll(d + "/dash/" + name),
                          name.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment");
        for (const QString &stream : {QStringLiteral("seg"), QStringLiteral("wide")})
            for (int i = 0; QFileInfo::exists(d + QStringLiteral("/%1%2.m4s").arg(stream).arg(i)); ++i)
                s_server->add(QStringLiteral("/media/%1%2.m4s").arg(stream).arg(i), readAll(d + QStringLiteral("/%1%2.m4s").arg(stream).arg(i)),
                              "video/iso.segment");
        s_server->add(QStringLiteral("/media/wide-init.mp4"), readAll(d + "/wide-init.mp4"), "video/mp4");
        for (const char *name : {"master.m3u8", "list.m3u8", "live.m3u8", "wide.m3u8"})
            s_server->add(QStringLiteral("/media/") + QLatin1String(name), readAll(d + u'/' + QLatin1String(name)),
                          "application/vnd.apple.mpegurl");
        // A worker of the page's own, from its own address: fetches what it is asked for,
        // relative to itself, and posts the bytes over.
        s_server->add(QStringLiteral("/lib/fetcher.js"),
                      "onmessage = async e => { const r = await fetch(e.data); const b = await r.arrayBuffer(); postMessage(b, [b]); };",
                      "text/javascript");
        // One that reads a playlist it is given and posts its pieces over in order, then null.
        s_server->add(QStringLiteral("/lib/list-fetcher.js"),
                      "onmessage = async e => { const list = e.data, text = await (await fetch(list)).text();"
                      " const names = [...text.matchAll(/URI=\"([^\"]*)\"/g)].map(m => m[1])"
                      ".concat(text.split('\\n').filter(l => l && !l.startsWith('#')));"
                      " for (const n of names) { const b = await (await fetch(new URL(n, list))).arrayBuffer(); postMessage(b, [b]); }"
                      " postMessage(null); };",
                      "text/javascript");
        for (const char *script : {"mpegts.js/mpegts.js", "hls.js/hls.min.js", "shaka-player/shaka-player.compiled.js", "video.js/video.min.js",
                                   "dash.js/dash.all.min.js"})
            s_server->add(QStringLiteral("/lib/") + QString::fromLatin1(script).section(u'/', 1),
                          readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/") + QLatin1String(script)), "text/javascript");
        // A player of its own file: reads a playlist, feeds its first piece to the video it is
        // given and asks it to play, which it never can with no picture after the first piece;
        // it sizes up another rendition by a piece that comes a byte a tenth of a second, and
        // its own poll of the buffer runs for as long as the page does.
        s_server->add(QStringLiteral("/lib/first-piece-player.js"),
                      "function playFirstPiece(v, list, other) { const ms = new MediaSource(); v.src = URL.createObjectURL(ms);\n"
                      "  ms.addEventListener('sourceopen', async () => { const text = await (await fetch(list)).text();\n"
                      "    const init = new URL(/URI=\"([^\"]*)\"/.exec(text)[1], new URL(list, location.href));\n"
                      "    const sb = ms.addSourceBuffer('video/mp4; codecs=\"vp09.01.10.08, opus\"');\n"
                      "    sb.appendBuffer(await (await fetch(init)).arrayBuffer());\n"
                      "    const others = await (await fetch(other)).text();\n"
                      "    fetch(new URL(others.split('\\n').find(l => l && !l.startsWith('#')), new URL(other, location.href)));\n"
                      "    v.play().catch(() => {});\n"
                      "    setInterval(() => sb.buffered.length, 200); }, { once: true }); }\n",
                      "text/javascript");
        // Players of their own files that feed the first video the fragmented file, and in the
        // same file move the static video first or give the first another source, by a timer
        // set as the file runs or as the page's load is told, or in a callback of its own once
        // the stream is fed: as its buffer has taken the bytes (%1), or as its fetch has
        // answered (%2).
        const QString feeding = QStringLiteral(
            "function moveStaticFirst() { document.getElementById('first').before(document.querySelector('video[src$=\"static.mp4\"]')); }\n"
            "function playPicture() { const v = document.getElementById('first'); v.src = '/media/picture.mp4'; v.play().catch(() => {}); }\n"
            "(function () { const v = document.getElementById('first'), ms = new MediaSource(); v.src = URL.createObjectURL(ms);\n"
            "  ms.addEventListener('sourceopen', async () => { const sb = ms.addSourceBuffer('video/mp4; codecs=\"vp09.01.10.08, opus\"');\n"
            "    const b = await (await fetch('/media/frag.mp4')).arrayBuffer();\n"
            "    sb.addEventListener('updateend', () => { ms.endOfStream(); v.play().catch(() => {}); %1 }, { once: true });\n"
            "    sb.appendBuffer(b); %2 }, { once: true }); })();\n");
        const QString feedFirst = feeding.arg(QString(), QString());
        s_server->add(QStringLiteral("/lib/feed-then-move.js"), (feedFirst + QStringLiteral("setTimeout(moveStaticFirst, 500);\n")).toUtf8(),
                      "text/javascript");
        s_server->add(QStringLiteral("/lib/feed-then-resource.js"), (feedFirst + QStringLiteral("setTimeout(playPicture, 600);\n")).toUtf8(),
                      "text/javascript");
        s_server->add(QStringLiteral("/lib/feed-move-on-load.js"),
                      (feedFirst + QStringLiteral("addEventListener('load', () => setTimeout(moveStaticFirst, 300));\n")).toUtf8(),
                      "text/javascript");
        s_server->add(QStringLiteral("/lib/feed-move-once-fed.js"),
                      feeding.arg(QStringLiteral("setTimeout(moveStaticFirst, 400);"), QString()).toUtf8(), "text/javascript");
        s_server->add(QStringLiteral("/lib/feed-resource-once-fed.js"),
                      feeding.arg(QStringLiteral("setTimeout(playPicture, 400);"), QString()).toUtf8(), "text/javascript");
        // The same wait set through helpers three calls deep.
        s_server->add(QStringLiteral("/lib/feed-move-deep.js"),
                      (feeding.arg(QStringLiteral("settle();"), QString())
                       + QStringLiteral("function settle() { arrange(); }\nfunction arrange() { later(); }\n"
                                        "function later() { setTimeout(moveStaticFirst, 400); }\n"))
                          .toUtf8(),
                      "text/javascript");
        s_server->add(QStringLiteral("/lib/feed-move-once-fetched.js"),
                      feeding.arg(QString(), QStringLiteral("setTimeout(moveStaticFirst, 400);")).toUtf8(), "text/javascript");
        // The same, once the page's service worker controls it: the first video is later given
        // an address only the worker answers, or plays one from the start and the static video
        // is moved first once it plays.
        const QString controlled = QStringLiteral(
            "function playMade() { const v = document.getElementById('first'); v.src = '/made/joined.mp4'; v.play().catch(() => {}); }\n"
            "navigator.serviceWorker.register('/maker-sw.js').then(() => navigator.serviceWorker.controller\n"
            "  || new Promise(on => navigator.serviceWorker.addEventListener('controllerchange', on, { once: true }))).then(() => {\n%1\n});\n");
        // The feeding part of the file (its lines after the two helpers), run once the worker
        // controls the page.
        const QString fedOnceControlled = controlled.arg(feeding.section(u'\n', 2));
        s_server->add(QStringLiteral("/lib/feed-made-once-fed.js"),
                      (feeding.section(u'\n', 0, 1) + u'\n' + fedOnceControlled.arg(QStringLiteral("setTimeout(playMade, 400);"), QString())).toUtf8(),
                      "text/javascript");
        s_server->add(QStringLiteral("/lib/made-then-move.js"),
                      (feeding.section(u'\n', 0, 0) + u'\n'
                       + controlled.arg(QStringLiteral("  const v = document.getElementById('first'); v.src = '/made/joined.mp4';\n"
                                                       "  v.addEventListener('playing', () => setTimeout(moveStaticFirst, 400), { once: true });\n"
                                                       "  v.play().catch(() => {});")))
                          .toUtf8(),
                      "text/javascript");
        // A service worker of the page's that answers an address under /offline/ itself (the
        // server knows no such address) from what it put in its cache.
        s_server->add(QStringLiteral("/sw.js"),
                      "self.addEventListener('install', e => e.waitUntil(caches.open('m').then(c => c.add('/media/frag.mp4'))"
                      ".then(() => self.skipWaiting())));\n"
                      "self.addEventListener('activate', e => e.waitUntil(self.clients.claim()));\n"
                      "self.addEventListener('fetch', e => {\n"
                      "  if (new URL(e.request.url).pathname === '/offline/cached.mp4') e.respondWith(caches.match('/media/frag.mp4')); });\n",
                      "text/javascript");
        // A service worker that makes the bytes of addresses under /made/ itself, which the
        // server knows nothing of: the whole file joined of two halves it fetched (answered as
        // bytes, or as a Blob), the same unsealed from a copy of the server's that no player
        // reads, and the joined file once only, as a consumed token would give it.
        {
            const QByteArray whole = readAll(d + "/whole.mp4");
            QByteArray sealed = whole;
            for (char &c : sealed)
                c = char(c ^ 0x5a);
            s_server->add(QStringLiteral("/media/part0.bin"), whole.first(whole.size() / 2), "application/octet-stream");
            s_server->add(QStringLiteral("/media/part1.bin"), whole.sliced(whole.size() / 2), "application/octet-stream");
            s_server->add(QStringLiteral("/media/sealed.bin"), sealed, "application/octet-stream");
        }
        const QByteArray maker =
            "self.addEventListener('install', e => e.waitUntil(self.skipWaiting()));\n"
            "self.addEventListener('activate', e => e.waitUntil(self.clients.claim()));\n"
            "const bytesOf = u => fetch(u).then(r => r.arrayBuffer()).then(b => new Uint8Array(b));\n"
            "async function joined() { const [a, b] = await Promise.all(['/media/part0.bin', '/media/part1.bin'].map(bytesOf));\n"
            "  const all = new Uint8Array(a.length + b.length); all.set(a); all.set(b, a.length); return all; }\n"
            "let given = false;\n"
            "const made = {\n"
            "  '/made/joined.mp4': () => joined().then(b => new Response(b, { headers: { 'Content-Type': 'video/mp4' } })),\n"
            "  '/made/blob.mp4': () => joined().then(b => new Response(new Blob([b], { type: 'video/mp4' }))),\n"
            "  '/made/unsealed.mp4': () => bytesOf('/media/sealed.bin').then(b => new Response(b.map(c => c ^ 0x5a))),\n"
            "  '/made/once.mp4': () => given ? Promise.resolve(new Response('used', { status: 410 }))\n"
            "                                : (given = true, joined().then(b => new Response(b))),\n"
            // Playlists it builds of the server's, naming the server's pieces, or its own.
            "  '/made/list.m3u8': () => listOf('/media/list.m3u8', n => '/media/' + n),\n"
            "  '/made/live.m3u8': () => listOf('/media/live.m3u8', n => '/media/' + n),\n"
            "  '/made/own.m3u8': () => listOf('/media/list.m3u8', n => n),\n"
            "  '/made/master.m3u8': () => Promise.resolve(new Response('#EXTM3U\\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\\n"
            "/media/list.m3u8\\n', { headers: { 'Content-Type': 'application/vnd.apple.mpegurl' } })),\n"
            // A master naming a playlist the worker builds too, a playlist under a type no
            // playlist has, one answered only to the player's own requests, and manifests
            // naming the server's pieces (whole, live, protected).
            "  '/made/master-made.m3u8': () => Promise.resolve(new Response('#EXTM3U\\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\\n"
            "/made/list.m3u8\\n', { headers: { 'Content-Type': 'application/vnd.apple.mpegurl' } })),\n"
            "  '/made/plain.m3u8': () => listOf('/media/list.m3u8', n => '/media/' + n, 'text/plain'),\n"
            "  '/made/show.mpd': () => manifestOf(t => t),\n"
            "  '/made/live.mpd': () => manifestOf(t => t.replace('type=\"static\"', 'type=\"dynamic\" availabilityStartTime=\"2020-01-01T00:00:00Z\"')),\n"
            "  '/made/protected.mpd': () => manifestOf(t => t.replace(/(<AdaptationSet[^>]*>)/g, '$1<ContentProtection "
            "schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>')),\n"
            // A manifest whose pieces only the worker makes, under its own folder.
            "  '/made/own.mpd': () => manifestOf(t => t.replace('<BaseURL>/media/dash/', '<BaseURL>/made/dash/')),\n"
            "};\n"
            "const listOf = (u, name, type = 'application/vnd.apple.mpegurl') => fetch(u).then(r => r.text()).then(t => new Response(t.replace(/URI=\"([^\"]*)\"/g, (m, n) => 'URI=\"' + name(n) + '\"')\n"
            "  .split('\\n').map(l => l && !l.startsWith('#') ? name(l) : l).join('\\n'), { headers: { 'Content-Type': type } }));\n"
            "const manifestOf = edit => fetch('/media/dash/show.mpd').then(r => r.text()).then(t => new Response(edit(t.replace('<Period', "
            "'<BaseURL>/media/dash/</BaseURL><Period')), { headers: { 'Content-Type': 'application/dash+xml' } }));\n"
            "self.addEventListener('fetch', e => { const path = new URL(e.request.url).pathname;\n"
            "  if (path === '/made/asked.m3u8' && e.request.headers.get('X-Player') !== 'on') return e.respondWith(new Response('', { status: 403 }));\n"
            "  if (path === '/made/asked.m3u8') return e.respondWith(listOf('/media/list.m3u8', n => '/media/' + n));\n"
            "  const f = made[path] || (/^\\/made\\/(init\\.mp4|seg\\d+\\.m4s|dash\\/[\\w.-]+)$/.test(path) && (() => fetch(path.replace('/made/', '/media/'))));\n"
            "  if (f) e.respondWith(f()); });\n";
        s_server->add(QStringLiteral("/maker-sw.js"), maker, "text/javascript");
        // The same worker as a module script.
        s_server->add(QStringLiteral("/maker-sw-module.js"), maker, "text/javascript");
        s_server->add(QStringLiteral("/media/slow/wide.m3u8"), readAll(d + "/wide.m3u8"), "application/vnd.apple.mpegurl");
        TestHttpServer::Resource trickle;
        trickle.body = readAll(d + "/wide0.m4s");
        trickle.contentType = "video/iso.segment";
        trickle.bytesPerSecond = 10;
        s_server->add(QStringLiteral("/media/slow/wide0.m4s"), trickle);
        // The same player, its body coming over about two seconds after its headers.
        TestHttpServer::Resource slow;
        slow.body = readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/hls.js/hls.min.js"));
        slow.contentType = "text/javascript";
        slow.bytesPerSecond = int(slow.body.size() / 2);
        s_server->add(QStringLiteral("/lib/slow/hls.min.js"), slow);
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg missing, or it cannot make the test media";
    }
    static QString folder() { return TestEnvironment::home() + QStringLiteral("/feed-media"); }
    static QString file(const QString &name) { return folder() + u'/' + name; }

    // A page of its own under /p<n>/: the first video as script makes it, then the static file.
    static QString servePage(const QString &name, const QString &firstVideo, const QString &script, bool laterPlays = true,
                             const QString &head = QString())
    {
        const QString dir = QStringLiteral("/p%1/").arg(s_pages++);
        const QString later = QStringLiteral("<video muted %1 src=\"/media/static.mp4\"></video>")
                                  .arg(laterPlays ? QLatin1String("autoplay") : QLatin1String("preload=\"metadata\""));
        QByteArray page = htmlPage(name, firstVideo + later + script);
        page.replace("<head>", "<head>" + head.toUtf8());
        s_server->add(dir + QStringLiteral("page.html"), page, "text/html");
        return s_server->url(dir + QStringLiteral("page.html"));
    }
    // The page's budget is generous: a run ends on the page's events, and on a busy machine the
    // page browser's start and the player's script alone may take much of 20 s, where the run
    // would judge by what the page showed so far. A live stream never goes quiet and is judged
    // at the end of its budget.
    static RunResult run(const QString &url, bool soundAlone = false, bool live = false)
    {
        return runReelgrab(url, live ? 30 : 120, 240000, QStringLiteral(REELGRAB_PROGRAM),
                           soundAlone ? QStringList{QStringLiteral("-a")} : QStringList());
    }
    // What the row names is saved: its picture (unless sound alone was asked for) and its sound,
    // decoded (H.264 from MPEG-TS is re-framed in another container); a live stream is refused.
    static void expectSaved(const RunResult &r, const FeedRow &row)
    {
        if (!row.refused.isEmpty()) {
            EXPECT_NE(r.code, 0) << r.out.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(row.refused, Qt::CaseInsensitive)) << r.err.toStdString();
            EXPECT_TRUE(QDir(TestEnvironment::home() + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
            return;
        }
        if (row.live) {
            EXPECT_NE(r.code, 0);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Live"), Qt::CaseInsensitive)) << r.err.toStdString();
            return;
        }
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_TRUE(QFileInfo::exists(r.out)) << r.out.toStdString();
        if (row.soundAlone) {
            // Sound alone is made anew (MP3): its tone tells whose it is.
            EXPECT_TRUE(packets({r.out}, QStringLiteral("v")).isEmpty());
            EXPECT_NEAR(tone(r.out), tone(file(row.sound)), 10.0);
            QFile::remove(r.out);
            return;
        }
        for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
            const QString source = kind == u'v' ? row.picture : row.sound;
            const QStringList want = source.isEmpty() ? QStringList() : packets({file(source)}, kind, true);
            ASSERT_EQ(want.isEmpty(), source.isEmpty()) << source.toStdString();
            const QStringList saved = packets({r.out}, kind, true);
            EXPECT_TRUE(saved == want) << kind.toStdString() << ": " << saved.size() << " frames of " << r.out.toStdString()
                                       << ", " << want.size() << " of " << source.toStdString() << "\n"
                                       << probe(r.out, QStringLiteral("stream=codec_name,width,height,sample_rate")).toStdString();
        }
        QFile::remove(r.out);
    }

    static inline bool s_ready = false;
    static inline std::unique_ptr<TestHttpServer> s_server;
    static inline int s_pages = 0;
};

// The page of the row, run through the helper: what the row names is saved, and the page's
// player fetched what it feeds.
TEST_P(ReelgrabPageMediaFeed, IsSaved)
{
    const FeedRow &row = GetParam();
    const int before = row.fetched.isEmpty() ? 0 : s_server->gets(row.fetched);
    const RunResult r = run(servePage(QLatin1String(row.id), row.first, row.script, row.laterPlays, row.head), row.soundAlone, row.live);
    if (!row.fetched.isEmpty()) {
        EXPECT_GE(s_server->gets(row.fetched) - before, row.fetches) << r.err.toStdString();
    }
    if (row.inRanges) {
        const QList<QByteArray> asked = s_server->ranges(row.fetched);
        const auto closed = std::count_if(asked.begin(), asked.end(), [](const QByteArray &r) { return r.startsWith("bytes=") && !r.endsWith('-'); });
        EXPECT_GE(closed, 2) << QByteArrayList(asked).join(' ').toStdString();
    }
    expectSaved(r, row);
}

std::string rowName(const ::testing::TestParamInfo<FeedRow> &info) { return info.param.id; }

// The first video, empty until a script feeds it.
QString firstVideo() { return QStringLiteral("<video id=\"first\" muted autoplay></video>"); }

// A hand-written player of the first video: %1 appends through append(bytes[, type]) and
// starts the video.
QString handFed()
{
    return QStringLiteral(
        "<script>\nconst v = document.getElementById('first'), ms = new MediaSource(); v.src = URL.createObjectURL(ms);\n"
        "let sb = null;\n"
        "function append(bytes, type = 'video/mp4; codecs=\"vp09.01.10.08, opus\"') { sb = sb || ms.addSourceBuffer(type);\n"
        "  return new Promise(done => { sb.addEventListener('updateend', done, { once: true }); sb.appendBuffer(bytes); }); }\n"
        "ms.addEventListener('sourceopen', async () => {\n%1\n}, { once: true });\n</script>");
}

// mpegts.js plays source (of its type) in the first video: that file is saved, or its sound.
// enableWorker: whether the player reads and remakes the file in a worker of its own (made of
// a blob: the address it is given is whole). The page's player read the file, and the helper
// fetched it for itself.
FeedRow remade(const char *id, const QString &type, const QString &source, bool soundAlone, bool enableWorker = false)
{
    const QString script = QStringLiteral(
                               "<script src=\"/lib/mpegts.js\"></script><script>\n"
                               "const p = mpegts.createPlayer({ type: '%1', isLive: false, url: new URL('/media/%2', location.href).href },\n"
                               "  { enableWorker: %3 });\n"
                               "p.attachMediaElement(document.getElementById('first')); p.load(); p.play();\n</script>")
                               .arg(type, source, enableWorker ? QLatin1String("true") : QLatin1String("false"));
    return {id, firstVideo(), script, QStringLiteral("/media/") + source, 2, source, source, soundAlone};
}

} // namespace

// A player library the helper knows nothing of reads a file itself and feeds the first video
// the fragments it remakes of it (FLV or MPEG-TS into MP4, piece by piece as the file streams
// in): that file is the video, and its sound is what -a saves. The same player may read and
// remake the file in a worker of its own: the page then sees only the remade buffers the worker
// posts it.
INSTANTIATE_TEST_SUITE_P(AFileAPlayerRemakesForMediaSourceIsTheVideo, ReelgrabPageMediaFeed,
                         ::testing::Values(remade("Flv", QStringLiteral("flv"), QStringLiteral("feed.flv"), false),
                                           remade("FlvSoundAlone", QStringLiteral("flv"), QStringLiteral("feed.flv"), true),
                                           remade("MpegTs", QStringLiteral("mpegts"), QStringLiteral("feed.ts"), false),
                                           remade("FlvInAWorker", QStringLiteral("flv"), QStringLiteral("feed.flv"), false, true),
                                           remade("MpegTsSoundAloneInAWorker", QStringLiteral("mpegts"), QStringLiteral("feed.ts"), true,
                                                  true)),
                         rowName);

// mpegts.js told the FLV it plays is live, a feed with no length that never ends: the task is
// refused as live, not passed over for the static file after it, and the run does not wait for
// the feed's end. The same player reading a whole file in ranges (where the page leaves it no
// streamed fetch) feeds the first video the whole file.
namespace {
FeedRow flvOf(const char *id, const QString &source, bool live, bool enableWorker, const QString &before = QString())
{
    const QString script = QStringLiteral(
                               "<script src=\"/lib/mpegts.js\"></script><script>\n%4\n"
                               "const p = mpegts.createPlayer({ type: 'flv', isLive: %3, url: new URL('/media/%1', location.href).href },\n"
                               "  { enableWorker: %2, lazyLoad: false });\n"
                               "p.attachMediaElement(document.getElementById('first')); p.load(); p.play();\n</script>")
                               .arg(source, enableWorker ? QLatin1String("true") : QLatin1String("false"),
                                    live ? QLatin1String("true") : QLatin1String("false"), before);
    FeedRow row{id, firstVideo(), script, QStringLiteral("/media/") + source, 1, source, source};
    row.live = live;
    row.inRanges = !before.isEmpty();
    return row;
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    AnFlvAPlayerReadsAsItComes, ReelgrabPageMediaFeed,
    ::testing::Values(flvOf("LiveWithNoEnd", QStringLiteral("live.flv"), true, false),
                      flvOf("LiveWithNoEndInAWorker", QStringLiteral("live.flv"), true, true),
                      flvOf("AWholeFileReadInRanges", QStringLiteral("ranged.flv"), false, false,
                            QStringLiteral("window.ReadableStream = undefined;"))),
    rowName);

// A player's own file feeds the first video through MediaSource, and the same file later moves
// the static video into the first slot, or gives the first video another source, by a timer:
// the page is decided by the order its timers leave, whatever file set them.
namespace {
// fetched: what the page asks the server for to play it, where that is not the saved file.
FeedRow laterInTheSameFile(const char *id, const char *file, const QString &saved, bool sound = true, const QString &fetched = QString())
{
    return {id, firstVideo(), QStringLiteral("<script src=\"/lib/%1\"></script>").arg(QLatin1String(file)),
            fetched.isEmpty() ? QStringLiteral("/media/") + saved : fetched, 1, saved, sound ? saved : QString()};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    AFeedingPlayersFileChangesTheFirstVideoLater, ReelgrabPageMediaFeed,
    ::testing::Values(laterInTheSameFile("ATimerSetAsTheFileRunsMovesAnotherFirst", "feed-then-move.js", QStringLiteral("static.mp4")),
                      laterInTheSameFile("ATimerSetAsTheFileRunsGivesTheFirstAnotherSource", "feed-then-resource.js",
                                         QStringLiteral("picture.mp4"), false),
                      laterInTheSameFile("ATimerSetOnThePagesLoadMovesAnotherFirst", "feed-move-on-load.js", QStringLiteral("static.mp4")),
                      laterInTheSameFile("ATimerSetAsItsBufferTookTheStreamMovesAnotherFirst", "feed-move-once-fed.js",
                                         QStringLiteral("static.mp4")),
                      laterInTheSameFile("ATimerSetAsItsBufferTookTheStreamGivesTheFirstAnotherSource", "feed-resource-once-fed.js",
                                         QStringLiteral("picture.mp4"), false),
                      laterInTheSameFile("ATimerSetAsItsFetchAnsweredMovesAnotherFirst", "feed-move-once-fetched.js",
                                         QStringLiteral("static.mp4")),
                      laterInTheSameFile("ATimerSetThreeCallsDeepAsItsBufferTookTheStreamMovesAnotherFirst", "feed-move-deep.js",
                                         QStringLiteral("static.mp4")),
                      // The first video's later source is one only the page's service worker answers.
                      laterInTheSameFile("ATimerSetAsItsBufferTookTheStreamGivesTheFirstWhatTheWorkerMakes", "feed-made-once-fed.js",
                                         QStringLiteral("whole.mp4"), true, QStringLiteral("/media/part1.bin")),
                      // The first video plays what the worker makes until the static one is moved first.
                      laterInTheSameFile("ATimerSetAsTheWorkerMadeVideoPlaysMovesAnotherFirst", "made-then-move.js",
                                         QStringLiteral("static.mp4"))),
    rowName);

// The first video is fed bytes the page's service worker answers from its cache, at an address
// the server knows nothing of: what brought them into the cache is the video, not the static
// file after it.
TEST_F(ReelgrabPageMediaFeed, BytesAServiceWorkerAnswersFromItsCacheAreTheVideo)
{
    const int before = s_server->gets(QStringLiteral("/media/frag.mp4"));
    const QString fed = handFed().arg(QLatin1String(
        "await navigator.serviceWorker.register('/sw.js');\n"
        "if (!navigator.serviceWorker.controller)\n"
        "  await new Promise(on => navigator.serviceWorker.addEventListener('controllerchange', on, { once: true }));\n"
        "await append(await (await fetch('/offline/cached.mp4')).arrayBuffer()); ms.endOfStream(); v.play();"));
    const RunResult r = run(servePage(QStringLiteral("Cached"), firstVideo(), fed));
    // The worker filled its cache, and the helper asked for the file again.
    EXPECT_GE(s_server->gets(QStringLiteral("/media/frag.mp4")) - before, 2) << r.err.toStdString();
    EXPECT_EQ(s_server->gets(QStringLiteral("/offline/cached.mp4")), 0);
    expectSaved(r, FeedRow{"Cached", {}, {}, {}, 0, QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")});
}

// The first video plays an address the page's service worker answers with bytes it makes
// itself (new Response(bytes)) and the server does not know: those bytes are the video, not
// the static file after it.
namespace {
// The page's script, once the worker controls it, gives the first video the address.
QString madeByTheWorker(const char *address)
{
    return QStringLiteral("<script>(async () => {\n"
                          "  await navigator.serviceWorker.register('/maker-sw.js');\n"
                          "  if (!navigator.serviceWorker.controller)\n"
                          "    await new Promise(on => navigator.serviceWorker.addEventListener('controllerchange', on, { once: true }));\n"
                          "  const v = document.getElementById('first'); v.src = '%1'; v.play().catch(() => {});\n"
                          "})();</script>")
        .arg(QLatin1String(address));
}
FeedRow workerMade(const char *id, const char *address, const char *fetched)
{
    return {id, firstVideo(), madeByTheWorker(address), QLatin1String(fetched), 1, QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(BytesAServiceWorkerMakesAreTheVideo, ReelgrabPageMediaFeed,
                         ::testing::Values(workerMade("JoinedFromFetchedPieces", "/made/joined.mp4", "/media/part1.bin"),
                                           workerMade("AsABlob", "/made/blob.mp4", "/media/part1.bin"),
                                           workerMade("UnsealedFromTheServersCopy", "/made/unsealed.mp4", "/media/sealed.bin")),
                         rowName);

// The first video's player plays a playlist the worker builds, at an address the server does not
// know: the stream it names is the video, read as a stream (a live one refused as such).
namespace {
// How the page plays a list in the first video once the worker controls it: %1 the list.
QString hlsJs() { return QStringLiteral("const p = new Hls(); p.loadSource('%1'); p.attachMedia(v);"); }
QString dashJs() { return QStringLiteral("dashjs.MediaPlayer().create().initialize(v, '%1', true);"); }
FeedRow workerListed(const char *id, const char *list, bool live = false, const QString &play = hlsJs(),
                     const QString &registered = QStringLiteral("'/maker-sw.js'"))
{
    const QString library = play == dashJs() ? QStringLiteral("dash.all.min.js") : QStringLiteral("hls.min.js");
    const QString player = QStringLiteral("<script src=\"/lib/%3\"></script><script>(async () => {\n"
                                          "  await navigator.serviceWorker.register(%2);\n"
                                          "  if (!navigator.serviceWorker.controller)\n"
                                          "    await new Promise(on => navigator.serviceWorker.addEventListener('controllerchange', on, { once: true }));\n"
                                          "  const v = document.getElementById('first'); %1\n"
                                          "  v.play().catch(() => {});\n})();</script>")
                               .arg(play.arg(QLatin1String(list)), registered, library);
    const bool dash = play == dashJs();
    FeedRow row{id,
                firstVideo(),
                player,
                live ? QStringLiteral("/media/live.m3u8") : dash ? QStringLiteral("/media/dash/chunk-stream0-00002.m4s")
                                                                 : QStringLiteral("/media/seg1.m4s"),
                live || dash ? 1 : 2,
                dash ? QStringLiteral("whole.mp4") : QStringLiteral("joined.mp4"),
                dash ? QStringLiteral("whole.mp4") : QStringLiteral("joined.mp4")};
    row.live = live;
    return row;
}
} // namespace
INSTANTIATE_TEST_SUITE_P(APlaylistAServiceWorkerBuildsIsAStream, ReelgrabPageMediaFeed,
                         ::testing::Values(workerListed("NamingTheServersPieces", "/made/list.m3u8"),
                                           workerListed("AMasterNamingTheServersPlaylist", "/made/master.m3u8"),
                                           workerListed("LiveNamingTheServersPieces", "/made/live.m3u8", true),
                                           workerListed("ServedAsPlainText", "/made/plain.m3u8"),
                                           workerListed("ByAWorkerOfAModuleScript", "/made/list.m3u8", false, hlsJs(),
                                                        QStringLiteral("'/maker-sw-module.js', { type: 'module' }")),
                                           workerListed("AManifestNamingTheServersPieces", "/made/show.mpd", false, dashJs())),
                         rowName);

// What the worker builds (a playlist, a master, a manifest) names what only the worker makes (the
// server answers 404 for it: refused before any download starts), or the worker answers only the
// player's own requests: the refusal names the page's service worker, and nothing is saved. A
// live or protected manifest is refused as such.
namespace {
FeedRow refusedRow(FeedRow row, const QString &why)
{
    row.refused = why;
    row.fetched.clear();
    return row;
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    WhatAServiceWorkerBuildsIsRefusedForWhatItIs, ReelgrabPageMediaFeed,
    ::testing::Values(refusedRow(workerListed("APlaylistOfPiecesItMakes", "/made/own.m3u8"), QStringLiteral("service worker")),
                      refusedRow(workerListed("AMasterNamingAPlaylistItBuildsToo", "/made/master-made.m3u8"), QStringLiteral("service worker")),
                      refusedRow(workerListed("APlaylistAnsweredOnlyToThePlayersRequests", "/made/asked.m3u8", false,
                                              QStringLiteral("const p = new Hls({ xhrSetup: x => x.setRequestHeader('X-Player', 'on') });"
                                                             " p.loadSource('%1'); p.attachMedia(v);")),
                                 QStringLiteral("service worker")),
                      refusedRow(workerListed("AManifestOfPiecesItMakes", "/made/own.mpd", false, dashJs()),
                                 QStringLiteral("naming what only the worker makes")),
                      refusedRow(workerListed("ALiveManifest", "/made/live.mpd", false, dashJs()), QStringLiteral("live")),
                      refusedRow(workerListed("AProtectedManifest", "/made/protected.mpd", false, dashJs()), QStringLiteral("protect"))),
    rowName);

// What the worker made can be had once only: the first video is refused with the reason, not
// passed over for the static file after it.
TEST_F(ReelgrabPageMediaFeed, BytesAServiceWorkerGivesOnceAreRefusedWithTheReason)
{
    const RunResult r = run(servePage(QStringLiteral("Once"), firstVideo(), madeByTheWorker("/made/once.mp4")));
    EXPECT_NE(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("service worker"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("410"))) << r.err.toStdString();
    EXPECT_TRUE(QDir(TestEnvironment::home() + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
}

// A blob: address the page made of a whole file it fetched, whichever way it fetched it: the
// file is the video.
namespace {
FeedRow blobOf(const char *id, const QString &script)
{
    const QString play = QStringLiteral("const v = document.getElementById('first');\n"
                                        "function show(blob) { v.src = URL.createObjectURL(blob); v.play(); }\n");
    return {id, firstVideo(), QStringLiteral("<script>") + play + script + QStringLiteral("</script>"), QStringLiteral("/media/whole.mp4"), 2,
            QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    ABlobMadeOfAFetchedFileIsThatFile, ReelgrabPageMediaFeed,
    ::testing::Values(blobOf("AFetchedBlob", QStringLiteral("fetch('/media/whole.mp4').then(r => r.blob()).then(show);")),
                      blobOf("ABlobOfAnXhrsArrayBuffer",
                             QStringLiteral("const x = new XMLHttpRequest(); x.responseType = 'arraybuffer';\n"
                                            "x.onload = () => show(new Blob([x.response], { type: 'video/mp4' }));\n"
                                            "x.open('GET', '/media/whole.mp4'); x.send();")),
                      blobOf("AnXhrsBlob", QStringLiteral("const x = new XMLHttpRequest(); x.responseType = 'blob';\n"
                                                          "x.onload = () => show(x.response); x.open('GET', '/media/whole.mp4'); x.send();"))),
    rowName);

// A custom element the page's script defines and makes, whose video stands in its shadow root
// and is fed by a player bundled into the page's own code (no global of a known library): the
// element's stream is the video; a live one is refused as such.
namespace {
// fetched: the promise of the player's code, fetched by the page.
FeedRow customElement(const char *id, const char *mode, const char *list, bool live,
                      const char *fetched = "fetch('/lib/hls.min.js')")
{
    // hls.js loaded as a bundler would: a module of the page's code, no global of its own.
    const QString element = QStringLiteral(
        "<script>\n"
        "%3.then(r => r.text()).then(code => {\n"
        "  const module = { exports: {} }; new Function('module', 'exports', code)(module, module.exports);\n"
        "  const Player = module.exports;\n"
        "  customElements.define('hls-video', class extends HTMLElement {\n"
        "    constructor() { super(); const root = this.attachShadow({ mode: '%1' });\n"
        "      this.video = document.createElement('video'); this.video.muted = true; root.append(this.video); }\n"
        "    connectedCallback() { const p = new Player(); p.loadSource(this.getAttribute('src')); p.attachMedia(this.video);\n"
        "      this.video.play().catch(() => {}); }\n"
        "  });\n"
        "  const e = document.createElement('hls-video'); e.setAttribute('src', '/media/%2'); document.getElementById('slot').append(e);\n"
        "});\n</script>");
    // The page's player fetched the pieces.
    return {id, QStringLiteral("<div id=\"slot\"></div>"), element.arg(QLatin1String(mode), QLatin1String(list), QLatin1String(fetched)),
            QStringLiteral("/media/seg0.m4s"), 1, QStringLiteral("joined.mp4"), QStringLiteral("joined.mp4"), false, live};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(ACustomElementsPlayerIsTheVideoWhereTheElementStands, ReelgrabPageMediaFeed,
                         ::testing::Values(customElement("InAClosedShadowRoot", "closed", "master.m3u8", false),
                                           customElement("InAnOpenShadowRoot", "open", "master.m3u8", false),
                                           customElement("LiveInAClosedShadowRoot", "closed", "live.m3u8", true),
                                           // What the page makes once the player's code, asked for after
                                           // the page's load, is read whole.
                                           customElement("InAClosedShadowRootOfAPlayerReadSlowly", "closed", "master.m3u8", false,
                                                         "new Promise(loaded => addEventListener('load', loaded))"
                                                         ".then(() => fetch('/lib/slow/hls.min.js'))")),
                         rowName);

// Sound alone of a page whose video has none: said so, and no other player's sound saved in
// its place.
TEST_F(ReelgrabPageMediaFeed, SoundAloneOfAVideoWithoutSoundSaysSo)
{
    const QString made = QStringLiteral(
        "<div id=\"slot\"></div><script>const v = document.createElement('video'); v.muted = true; v.autoplay = true;\n"
        "v.src = ['/media/pic', 'ture.webm'].join(''); document.getElementById('slot').append(v);</script>");
    const RunResult r = run(servePage(QStringLiteral("Picture alone"), made, QString()), true);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("has no sound"))) << r.err.toStdString();
    EXPECT_TRUE(QDir(TestEnvironment::home() + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
}

// The page's own script, no library at all, feeds the first video through MediaSource with
// copies of what it fetched: a file cut into its boxes, or the pieces a manifest lists; also a
// video in a frame, fed by the frame's script or by the page's. The file, or the manifest (its
// picture and its sound), is the video.
namespace {
FeedRow ownScript(const char *id, const QString &script, const QString &fetched, const QString &first = firstVideo())
{
    return {id, first, script, fetched, 2, QStringLiteral("whole.mp4"), QStringLiteral("whole.mp4")};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    WhatAPagesOwnScriptFeedsIsTheVideo, ReelgrabPageMediaFeed,
    ::testing::Values(
        ownScript("AFragmentedFileCutIntoCopies",
                  handFed().arg(QLatin1String("const x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.open('GET', '/media/frag.mp4');\n"
                                              "x.onload = async () => { const all = new Uint8Array(x.response);\n"
                                              "  for (let at = 0; at + 8 <= all.length; ) { const size = new DataView(all.buffer).getUint32(at);\n"
                                              "    await append(all.slice(at, at + size)); at += size; }\n"
                                              "  ms.endOfStream(); v.play(); };\nx.send();")),
                  QStringLiteral("/media/frag.mp4")),
        ownScript("ThePicturePiecesOfAManifest",
                  handFed().arg(QLatin1String(
                      "const base = new URL('/media/dash/show.mpd', location.href);\n"
                      "const mpd = new DOMParser().parseFromString(await (await fetch(base)).text(), 'application/xml');\n"
                      "const set = [...mpd.querySelectorAll('AdaptationSet')].find(s => s.getAttribute('contentType') === 'video');\n"
                      "const rep = set.querySelector('Representation'), t = rep.querySelector('SegmentTemplate') || set.querySelector('SegmentTemplate');\n"
                      "const name = (s, n) => s.replace('$RepresentationID$', rep.getAttribute('id')).replace(/\\$Number%05d\\$/, String(n).padStart(5, '0'));\n"
                      "const get = async (s, n) => { const r = await fetch(new URL(name(s, n), base)); return r.ok ? new Uint8Array(await r.arrayBuffer()).slice() : null; };\n"
                      "await append(await get(t.getAttribute('initialization'), 0), (rep.getAttribute('mimeType') || set.getAttribute('mimeType')) + '; codecs=\"' + rep.getAttribute('codecs') + '\"');\n"
                      "for (let n = Number(t.getAttribute('startNumber') || 1), piece; (piece = await get(t.getAttribute('media'), n)); ++n) await append(piece);\n"
                      "ms.endOfStream(); v.play();")),
                  QStringLiteral("/media/dash/show.mpd")),
        ownScript("AFrameThePageMakesAndWritesFedWithWhatThePageFetched",
                  QStringLiteral("<script>\nconst f = document.createElement('iframe'); document.getElementById('slot').append(f);\n"
                                 "const d = f.contentDocument; d.open(); d.write('<video id=\"v\" muted></video>'); d.close();\n"
                                 "const v = d.getElementById('v'), ms = new f.contentWindow.MediaSource(); v.src = f.contentWindow.URL.createObjectURL(ms);\n"
                                 "ms.addEventListener('sourceopen', async () => { const sb = ms.addSourceBuffer('video/mp4; codecs=\"vp09.01.10.08, opus\"');\n"
                                 "  const b = await (await fetch('/media/frag.mp4')).arrayBuffer();\n"
                                 "  sb.addEventListener('updateend', () => { ms.endOfStream(); v.play(); }, { once: true }); sb.appendBuffer(b); });\n</script>"),
                  QStringLiteral("/media/frag.mp4"), QStringLiteral("<div id=\"slot\"></div>")),
        ownScript("AFrameWhoseOwnScriptFeedsItsVideo", QString(), QStringLiteral("/media/frag.mp4"),
                  QStringLiteral("<iframe srcdoc=\"<video id='first' muted></video>%1\"></iframe>")
                      .arg(handFed()
                               .arg(QLatin1String("const x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.open('GET', '/media/frag.mp4');\n"
                                                  "x.onload = async () => { await append(x.response); ms.endOfStream(); v.play(); }; x.send();"))
                               .toHtmlEscaped()))),
    rowName);

// A picture-only video and an <audio> the page starts together, by a road its text does not
// show: a timer set where the picture starts, the picture's own event, an event of the page's
// own passed on from it. They are one file; where nothing starts the sound with the picture,
// the picture is saved alone.
namespace {
FeedRow together(const char *id, const QString &script, bool joined)
{
    // The video is made by the script, so the page is run whatever its text tells.
    const QString elements = QStringLiteral(
        "<div id=\"slot\"></div><audio id=\"sound\" src=\"/media/sound.m4a\"></audio><script>\n"
        "const a = document.getElementById('sound'), v = document.createElement('video'); v.muted = true;\n"
        "v.src = ['/media/picture', '.mp4'].join(''); document.getElementById('slot').append(v);\n%1\n</script>");
    return {id, elements.arg(script), QString(), joined ? QStringLiteral("/media/sound.m4a") : QString(), 1,
            QStringLiteral("picture.mp4"), joined ? QStringLiteral("sound.m4a") : QString()};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    PictureAndSoundThePageStartsTogetherAreOneFile, ReelgrabPageMediaFeed,
    ::testing::Values(together("ATimerSetAsThePictureStarts", QStringLiteral("v.play(); setTimeout(() => a.play(), 0);"), true),
                      together("ThePicturesPlayingEvent", QStringLiteral("v.addEventListener('playing', () => a.play()); v.play();"), true),
                      together("AnEventOfThePagesOwnPassedOnFromThePictures",
                               QStringLiteral("const bus = new EventTarget(); bus.addEventListener('go', () => a.play());\n"
                                              "v.addEventListener('play', () => bus.dispatchEvent(new Event('go'))); v.play();"),
                               true),
                      together("ControlTheSoundIsNeverStarted", QStringLiteral("v.play();"), false)),
    rowName);

// A video the script makes and hands, with the page's <audio>, to an object whose method the
// Play button's onclick calls, or to a function that starts each element it is given: the page
// is run, where nothing clicks, and the picture and the sound that one call starts are still
// one file.
FeedRow startedByAMethod(const char *id, const QString &object, bool joined, const char *onclick = "player.toggle()")
{
    const QString page = QStringLiteral(
        "<div id=\"slot\"></div><audio id=\"sound\" src=\"/media/sound.m4a\" preload=\"none\"></audio>"
        "<button onclick=\"%2\">Play</button><script>\n"
        "const v = document.createElement('video'); v.muted = true; v.src = '/media/' + 'picture.mp4';\n"
        "document.getElementById('slot').append(v); const a = document.getElementById('sound');\n%1\n</script>");
    // Nothing plays by itself: the first video is what a click plays.
    return {id, page.arg(object, QLatin1String(onclick)), QString(), joined ? QStringLiteral("/media/sound.m4a") : QString(), 1, QStringLiteral("picture.mp4"),
            joined ? QStringLiteral("sound.m4a") : QString(), false, false, false};
}
INSTANTIATE_TEST_SUITE_P(
    PictureAndSoundAMethodAClickWouldCallStartsAreOneFile, ReelgrabPageMediaFeed,
    ::testing::Values(startedByAMethod("AClassHandedBothByItsConstructor",
                                       QStringLiteral("class Player { constructor(video, audio) { this.video = video; this.audio = audio; }\n"
                                                      " toggle() { this.video.play(); this.audio.play(); } }\n"
                                                      "const player = new Player(v, a);"),
                                       true),
                      startedByAMethod("AFunctionsPrototypeMethodStartingBothAsOnePromise",
                                       QStringLiteral("function Player(p, s) { this.p = p; this.s = s; }\n"
                                                      "Player.prototype.toggle = function () { return Promise.all([this.s.play(), this.p.play()]); };\n"
                                                      "var player = new Player(v, a);"),
                                       true),
                      startedByAMethod("AFunctionKeepingThemAsRestParametersStartingEach",
                                       QStringLiteral("function playAll(...els) { els.forEach(e => e.play()); }"), true, "playAll(v, a)"),
                      startedByAMethod("AnArrowStartingEachOfItsRestParametersInALoop",
                                       QStringLiteral("var start = (at, ...media) => { for (const m of media) { m.currentTime = at; m.play(); } };"),
                                       true, "start(0, a, v)"),
                      startedByAMethod("ControlAFunctionPausingEachOfItsRestParameters",
                                       QStringLiteral("function stopAll(...els) { els.forEach(e => e.pause()); }"), false, "stopAll(v, a)"),
                      startedByAMethod("ControlTheMethodStartsThePictureAlone",
                                       QStringLiteral("const player = { video: v, audio: a, toggle() { this.video.play(); },\n"
                                                      " sound() { this.audio.play(); } };"),
                                       false)),
    rowName);

// The page's worker fetches the media (fetch or XHR, a file or a playlist and its pieces) and
// posts the bytes over, transferred, to the page, which feeds them to the first video: what the
// worker fetched is the video.
namespace {
FeedRow workerFed(const char *id, const QString &script, const QString &fetched, const QString &saved)
{
    return {id, firstVideo(), script, fetched, 2, saved, saved};
}
// A worker made of the page's own text: %1 is its code.
QString inlineWorker()
{
    return QStringLiteral("const w = new Worker(URL.createObjectURL(new Blob([`%1`], { type: 'text/javascript' })));\n");
}
QString wholeFileThroughWorker()
{
    return QStringLiteral("w.onmessage = async e => { await append(e.data); ms.endOfStream(); v.play(); };\n"
                          "w.postMessage(new URL('/media/frag.mp4', location.href).href);");
}
// The pieces a worker posts over, appended in order as they come: %1 the playlist asked for.
QString piecesThroughWorker()
{
    return QStringLiteral("const queue = []; let busy = false, last = false;\n"
                          "async function drain() { if (busy) return; busy = true;\n"
                          "  while (queue.length) await append(queue.shift());\n"
                          "  busy = false; if (last) { ms.endOfStream(); v.play(); } }\n"
                          "w.onmessage = e => { if (e.data) queue.push(e.data); else last = true; drain(); };\n"
                          "w.postMessage(new URL('%1', location.href).href);");
}
// The same under the page's policy that lets workers run only from its own addresses: the
// worker runs its own script alone, and its fetches are known by what the browser fetched.
FeedRow workerFedUnderPolicy(const char *id, const QString &first, const QString &script, const QString &fetched, const QString &saved)
{
    FeedRow row{id, first, script, fetched, 2, saved, saved};
    row.head = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"worker-src 'self'\">");
    return row;
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    BytesAWorkerFetchesForThePageAreTheVideo, ReelgrabPageMediaFeed,
    ::testing::Values(
        workerFed("AWorkerFromItsOwnAddressFetchingAFile",
                  handFed().arg(QStringLiteral("const w = new Worker('/lib/fetcher.js');\n") + wholeFileThroughWorker()),
                  QStringLiteral("/media/frag.mp4"), QStringLiteral("whole.mp4")),
        workerFedUnderPolicy("AWorkerFromItsOwnAddressUnderAPolicyAllowingNoOther", firstVideo(),
                             handFed().arg(QStringLiteral("const w = new Worker('/lib/fetcher.js');\n") + wholeFileThroughWorker()),
                             QStringLiteral("/media/frag.mp4"), QStringLiteral("whole.mp4")),
        // The same worker reads a playlist and its pieces: the stream the pieces belong to is
        // the video, not its first piece alone.
        workerFedUnderPolicy("AWorkerFromItsOwnAddressReadingAPlaylistUnderAPolicyAllowingNoOther", firstVideo(),
                             handFed().arg(QStringLiteral("const w = new Worker('/lib/list-fetcher.js');\n")
                                           + piecesThroughWorker().arg(QLatin1String("/media/list.m3u8"))),
                             QStringLiteral("/media/seg1.m4s"), QStringLiteral("joined.mp4")),
        // Two videos fed so by two such workers, the second's stream asked for first; the two
        // streams' first pieces open alike: each video's own bytes tell which it plays.
        workerFedUnderPolicy("TwoWorkerFedVideosWhosePiecesOpenAlike",
                             QStringLiteral("<video id=\"first\" muted autoplay></video><video id=\"second\" muted autoplay></video>"),
                             QStringLiteral("<script>\nfunction feed(v, list, type, then) {\n"
                                            "  const ms = new MediaSource(), w = new Worker('/lib/list-fetcher.js'); v.src = URL.createObjectURL(ms);\n"
                                            "  ms.addEventListener('sourceopen', () => { const sb = ms.addSourceBuffer(type), queue = []; let busy = false, last = false;\n"
                                            "    const drain = async () => { if (busy) return; busy = true;\n"
                                            "      while (queue.length) await new Promise(done => { sb.addEventListener('updateend', done, { once: true }); sb.appendBuffer(queue.shift()); });\n"
                                            "      busy = false; if (last) { ms.endOfStream(); v.play(); } };\n"
                                            "    w.onmessage = e => { if (e.data) queue.push(e.data); else { last = true; then(); } drain(); };\n"
                                            "    w.postMessage(new URL(list, location.href).href); }, { once: true }); }\n"
                                            "feed(document.getElementById('second'), '/media/wide.m3u8', 'video/mp4; codecs=\"vp09.00.10.08\"', () =>\n"
                                            "  feed(document.getElementById('first'), '/media/list.m3u8', 'video/mp4; codecs=\"vp09.01.10.08, opus\"', () => {}));\n"
                                            "</script>"),
                             QStringLiteral("/media/seg1.m4s"), QStringLiteral("joined.mp4")),
        workerFed("AWorkerMadeOfABlobFetchingWithXhr",
                  handFed().arg(inlineWorker().arg(QLatin1String(
                                    "onmessage = e => { const x = new XMLHttpRequest(); x.responseType = 'arraybuffer';"
                                    " x.open('GET', e.data); x.onload = () => postMessage(x.response, [x.response]); x.send(); };"))
                                + wholeFileThroughWorker()),
                  QStringLiteral("/media/frag.mp4"), QStringLiteral("whole.mp4")),
        workerFed("AWorkerMadeOfABlobReadingAPlaylistAndItsPieces",
                  handFed().arg(inlineWorker().arg(QLatin1String(
                                    "onmessage = async e => { const list = e.data, text = await (await fetch(list)).text();"
                                    " const names = ['init.mp4', ...text.split('\\\\n').filter(l => l && !l.startsWith('#'))];"
                                    " for (const n of names) { const b = await (await fetch(new URL(n, list))).arrayBuffer(); postMessage(b, [b]); }"
                                    " postMessage(null); };"))
                                + piecesThroughWorker().arg(QLatin1String("/media/list.m3u8"))),
                  QStringLiteral("/media/seg0.m4s"), QStringLiteral("joined.mp4")),
        workerFed("HlsJsBundledIntoThePagesCodeRemakingInItsWorker",
                  QStringLiteral("<script>\nfetch('/lib/hls.min.js').then(r => r.text()).then(code => {\n"
                                 "  const module = { exports: {} }; new Function('module', 'exports', code)(module, module.exports);\n"
                                 "  const p = new module.exports({ enableWorker: true }), v = document.getElementById('first');\n"
                                 "  p.loadSource('/media/master.m3u8'); p.attachMedia(v); v.play().catch(() => {});\n});\n</script>"),
                  QStringLiteral("/media/seg0.m4s"), QStringLiteral("joined.mp4"))),
    rowName);

// A stream player library the helper is told nothing of plays a manifest in the first video
// (its own fetches, its own buffers): the manifest's stream is the video, not the static
// file after it.
namespace {
FeedRow libraryPlays(const char *id, const QString &script, const QString &manifest, const QString &first = firstVideo())
{
    const bool dash = manifest.endsWith(QLatin1String(".mpd"));
    QString page = script;
    page.replace(QLatin1String("%1"), QStringLiteral("/media/") + manifest)
        .replace(QLatin1String("%2"), dash ? QLatin1String("application/dash+xml") : QLatin1String("application/x-mpegURL"));
    return {id, first, page,
            QStringLiteral("/media/") + manifest, 2, dash ? QStringLiteral("whole.mp4") : QStringLiteral("joined.mp4"),
            dash ? QStringLiteral("whole.mp4") : QStringLiteral("joined.mp4")};
}
// Shaka attached to the first video: %1 the manifest.
QString shaka()
{
    return QStringLiteral("<script src=\"/lib/shaka-player.compiled.js\"></script><script>\n"
                          "(async () => { shaka.polyfill.installAll(); const v = document.getElementById('first');\n"
                          "  const p = new shaka.Player(); await p.attach(v); await p.load('%1'); v.play().catch(() => {}); })();\n</script>");
}
// video.js with its own HTTP streaming on the first video: %1 the manifest, %2 its type.
QString videoJs()
{
    return QStringLiteral("<script src=\"/lib/video.min.js\"></script><script>\n"
                          "const p = videojs('first', { muted: true, autoplay: true });\n"
                          "p.src({ src: '%1', type: '%2' });\n</script>");
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    AStreamPlayerLibraryPlayingTheFirstVideoIsTheVideo, ReelgrabPageMediaFeed,
    ::testing::Values(libraryPlays("ShakaHls", shaka(), QStringLiteral("master.m3u8")),
                      libraryPlays("ShakaDash", shaka(), QStringLiteral("dash/show.mpd")),
                      libraryPlays("ShakaHlsMadeOnTheVideo",
                                   QStringLiteral("<script src=\"/lib/shaka-player.compiled.js\"></script><script>\n"
                                                  "shaka.polyfill.installAll(); const p = new shaka.Player(document.getElementById('first')); p.load('%1');\n</script>"),
                                   QStringLiteral("master.m3u8")),
                      libraryPlays("ShakaHlsBundledIntoThePagesCode",
                                   QStringLiteral("<script>\nfetch('/lib/shaka-player.compiled.js').then(r => r.text()).then(async code => {\n"
                                                  "  const module = { exports: {} }; new Function('module', 'exports', code)(module, module.exports);\n"
                                                  "  module.exports.polyfill.installAll(); const v = document.getElementById('first'), p = new module.exports.Player();\n"
                                                  "  await p.attach(v); await p.load('%1'); v.play().catch(() => {}); });\n</script>"),
                                   QStringLiteral("master.m3u8")),
                      libraryPlays("ShakaDashAddedAfterTheLoad",
                                   QStringLiteral("<script>\naddEventListener('load', () => { const s = document.createElement('script');\n"
                                                  "  s.src = '/lib/shaka-player.compiled.js'; s.onload = async () => { shaka.polyfill.installAll(); const v = document.getElementById('first');\n"
                                                  "    const p = new shaka.Player(); await p.attach(v); await p.load('%1'); v.play().catch(() => {}); };\n"
                                                  "  document.head.append(s); });\n</script>"),
                                   QStringLiteral("dash/show.mpd")),
                      libraryPlays("VideoJsHls", videoJs(), QStringLiteral("master.m3u8"),
                                   QStringLiteral("<video id=\"first\" class=\"video-js\" muted autoplay></video>")),
                      libraryPlays("VideoJsDash", videoJs(), QStringLiteral("dash/show.mpd"),
                                   QStringLiteral("<video id=\"first\" class=\"video-js\" muted autoplay></video>")),
                      libraryPlays("DashJs",
                                   QStringLiteral("<script src=\"/lib/dash.all.min.js\"></script><script>\n"
                                                  "dashjs.MediaPlayer().create().initialize(document.getElementById('first'), '%1', true);\n</script>"),
                                   QStringLiteral("dash/show.mpd"))),
    rowName);

// A video the script makes first, whose address it computes from pieces of text: what the run
// shows it plays is the video, and no address is made of a piece alone.
namespace {
FeedRow computed(const char *id, const QString &address, bool plays = true)
{
    const QString made = QStringLiteral("<div id=\"slot\"></div><script>\nconst v = document.createElement('video'); v.muted = true;"
                                        " v.autoplay = %2;\nv.src = %1; document.getElementById('slot').append(v);\n</script>")
                             .arg(address, plays ? QLatin1String("true") : QLatin1String("false"));
    return {id, made, QString(), QStringLiteral("/media/picture.mp4"), 1, QStringLiteral("picture.mp4"), QString(), false, false, plays};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    AnAddressAScriptComputesIsNotReadAsItsPieces, ReelgrabPageMediaFeed,
    ::testing::Values(computed("JoinedFromAList", QStringLiteral("['/media/picture', '.mp4'].join('')")),
                      computed("JoinedFromAListNothingPlays", QStringLiteral("['/media/picture', '.mp4'].join('')"), false),
                      computed("ConcatenatedAfterTheKey", QStringLiteral("'/media/pic' + 'ture.mp4'"), false),
                      computed("ConcatOfAList", QStringLiteral("['/media/'].concat(['picture.mp4']).join('')"), false)),
    rowName);

namespace {
// The page's own feeder asks for a playlist and each piece it names by XHR as array buffers and
// appends them in order: %1 the playlist.
QString piecesByXhr()
{
    return QStringLiteral(
        "const get = u => new Promise((ok, no) => { const x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.open('GET', u);\n"
        "  x.onload = () => ok(x.response); x.onerror = no; x.send(); });\n"
        "const list = new URL('%1', location.href), text = new TextDecoder().decode(await get(list));\n"
        "const names = [/URI=\"([^\"]*)\"/.exec(text)[1], ...text.split('\\n').filter(l => l && !l.startsWith('#'))];\n"
        "for (const n of names) await append(await get(new URL(n, list)));\n"
        "ms.endOfStream(); v.play();");
}
} // namespace
// The page's own script feeds the first video by other roads: a fetched body read piece by
// piece through its stream's reader, each piece of a playlist asked for by XHR, or through MediaSource and createObjectURL that the page
// replaced with wrappers of its own before it plays.
INSTANTIATE_TEST_SUITE_P(
    OtherRoadsThePagesOwnScriptFeedsBy, ReelgrabPageMediaFeed,
    ::testing::Values(
        ownScript("AFetchedBodyReadPieceByPiece",
                  handFed().arg(QLatin1String("const reader = (await fetch('/media/frag.mp4')).body.getReader();\n"
                                              "for (let piece = await reader.read(); !piece.done; piece = await reader.read()) await append(piece.value);\n"
                                              "ms.endOfStream(); v.play();")),
                  QStringLiteral("/media/frag.mp4")),
        workerFed("APlaylistsPiecesEachAskedForByXhr", handFed().arg(piecesByXhr().arg(QLatin1String("/media/list.m3u8"))),
                  QStringLiteral("/media/seg1.m4s"), QStringLiteral("joined.mp4")),
        ownScript("MediaSourceAndObjectUrlsWrappedByThePage",
                  QStringLiteral("<script>\nconst Own = window.MediaSource, made = URL.createObjectURL;\n"
                                 "window.MediaSource = class extends Own { addSourceBuffer(type) { return super.addSourceBuffer(type); } };\n"
                                 "URL.createObjectURL = function (o) { return made.call(URL, o); };\n</script>")
                      + handFed().arg(QLatin1String("const x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.open('GET', '/media/frag.mp4');\n"
                                                    "x.onload = async () => { await append(x.response.slice(0)); ms.endOfStream(); v.play(); }; x.send();")),
                  QStringLiteral("/media/frag.mp4"))),
    rowName);

// The first video is fed what a WebSocket of the page's brings: nothing can ask for it again by
// an address, and a socket has no end to save. The page is refused as a live stream, never
// passed over for the static file after it; so is a playlist with no end that the page's own
// feeder reads piece by piece.
namespace {
FeedRow socketFed(const char *id, const char *binaryType, const char *bytes)
{
    FeedRow row{id, firstVideo(),
                handFed().arg(QStringLiteral("const ws = new WebSocket(location.origin.replace(/^http/, 'ws') + '/media/socket');\n"
                                             "ws.binaryType = '%1'; let chain = Promise.resolve(), n = 0;\n"
                                             "ws.onmessage = e => { const m = e.data; chain = chain.then(async () => { await append(%2);\n"
                                             "  if (++n === 4) { ms.endOfStream(); v.play(); } }); };")
                                  .arg(QLatin1String(binaryType), QLatin1String(bytes))),
                QStringLiteral("/media/socket"), 1, QString(), QString()};
    row.live = true;
    return row;
}
// The page's own feeder reads a live playlist (no end, more pieces to come) piece by piece.
FeedRow ownLive(const char *id)
{
    FeedRow row{id, firstVideo(), handFed().arg(piecesByXhr().arg(QLatin1String("/media/live.m3u8"))), QStringLiteral("/media/live.m3u8"), 1,
                QString(), QString()};
    row.live = true;
    return row;
}
} // namespace
INSTANTIATE_TEST_SUITE_P(WhatAWebSocketBringsIsALiveStream, ReelgrabPageMediaFeed,
                         ::testing::Values(socketFed("BytesOfItsMessages", "arraybuffer", "m"),
                                           socketFed("BlobsOfItsMessagesRead", "blob", "await m.arrayBuffer()"),
                                           ownLive("APlaylistWithNoEndWhosePiecesThePageAsksForByXhr")),
                         rowName);

// Where the run shows no player it could play (a file of a kind the page browser cannot play,
// whose address the script joins from pieces), nothing is asked for at an address made of one
// piece: the task fails saying no video was found, not with a missing file.
TEST_F(ReelgrabPageMediaFeed, NoAddressIsMadeOfAPieceWhereTheRunShowsNoPlayer)
{
    const QString made = QStringLiteral("<div id=\"slot\"></div><script>\nconst v = document.createElement('video'); v.muted = true;"
                                        " v.autoplay = true;\nv.src = ['/media/feed', '.flv'].join(''); document.getElementById('slot').append(v);\n</script>");
    const QString dir = QStringLiteral("/p%1/").arg(s_pages++);
    s_server->add(dir + QStringLiteral("page.html"), htmlPage(QStringLiteral("Pieces"), made), "text/html");
    const RunResult r = run(s_server->url(dir + QStringLiteral("page.html")));
    EXPECT_EQ(s_server->gets(dir + QStringLiteral(".flv")), 0) << r.err.toStdString();
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(r.err.contains(QLatin1String("404"))) << r.err.toStdString();
    EXPECT_TRUE(QDir(TestEnvironment::home() + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
}

// A player's script file feeds the first video the first piece of a stream and asks it to
// play, which never settles, keeps polling its buffer and is still fetching a piece of another
// rendition (so the page's network never goes idle within the run's budget): the page has
// made its players once the video's stream is known, whatever that play(), the player's own
// timer and its piece still wait for.
TEST_F(ReelgrabPageMediaFeed, ThePageHasMadeItsPlayersOnceTheFirstVideosStreamIsKnown)
{
    const QString log = AppPaths::reelgrabKitLogs() + QStringLiteral("/standalone-helper.log");
    QFile::remove(log);
    const QString script = QStringLiteral("<script src=\"/lib/first-piece-player.js\"></script>"
                                          "<script>\nplayFirstPiece(document.getElementById('first'), '/media/list.m3u8', '/media/slow/wide.m3u8');\n</script>");
    const int before = s_server->gets(QStringLiteral("/media/seg1.m4s"));
    const RunResult r = run(servePage(QStringLiteral("FirstPiece"), firstVideo(), script));
    // The page never asked for the pieces after the first: the helper did, for the stream.
    EXPECT_EQ(s_server->gets(QStringLiteral("/media/seg1.m4s")) - before, 1) << r.err.toStdString();
    expectSaved(r, FeedRow{"FirstPiece", {}, {}, {}, 0, QStringLiteral("joined.mp4"), QStringLiteral("joined.mp4")});
    EXPECT_TRUE(readAll(log).contains("the page has made its players")) << readAll(log).right(3000).toStdString();
}
