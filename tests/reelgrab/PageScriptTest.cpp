// The scripts the page-loading road puts into pages, run in the real web engine against small
// pages on loopback: the page's own calls answer as they do without them, and the readers tell
// what each media element plays and what may still start a player.
#include "reelgrab/QVPageScripts.h"
#include "reelgrab/QVWebPageSniffer.h"

#include "LoopbackServer.h"
#include "WebPageRun.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

namespace {

const bool sandboxOff = qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

// Serves body under path as type; a page's body as a whole page.
void serve(LoopbackServer &server, const std::string &path, std::string body, const char *type = nullptr)
{
    LoopbackServer::Resource r;
    r.body = type ? std::move(body) : "<!DOCTYPE html><html><head><meta charset=utf-8><title>Page</title></head><body>" + body + "</body></html>";
    r.contentType = type ? type : "text/html; charset=utf-8";
    server.add(path, std::move(r));
}

using WebPageRun::evaluate;

// Loads url in page until its script says it is done (window.done), then gives window.results.
QString resultsOf(QWebEnginePage *page, const std::string &url)
{
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool) { loaded = true; });
    page->load(QUrl(QString::fromStdString(url)));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return loaded; }, 60000)) << "the page did not load";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return evaluate(page, QStringLiteral("window.done === true")).toBool(); }, 30000))
        << "the page's script did not end";
    return evaluate(page, QStringLiteral("JSON.stringify(window.results)")).toString();
}

bool makeMedia(const QStringList &args)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QProcess p;
    p.start(ffmpeg, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Every call the script wraps answers the page as the engine's own does: the same page gives
// the same results in a plain page and in the road's page, and throws nothing more.
TEST(PageScript, ThePagesOwnCallsAnswerAsWithoutIt)
{
    LoopbackServer server;
    serve(server, "/data.txt", "hello, page", "text/plain");
    serve(server, "/worker.js", "onmessage = async e => { const t = await (await fetch(e.data)).text(); postMessage(t.toUpperCase()); };",
          "text/javascript");
    serve(server, "/page.html", R"(<script>
window.results = {}; window.errors = 0;
addEventListener('error', () => ++window.errors);
addEventListener('unhandledrejection', () => ++window.errors);
const r = window.results;
(async () => {
  r.fetchName = fetch.name + '/' + fetch.length;
  const response = await fetch('/data.txt');
  r.fetched = await response.clone().text();
  r.bytes = (await response.arrayBuffer()).byteLength;
  const reader = (await fetch('/data.txt')).body.getReader();
  let streamed = 0;
  for (let p = await reader.read(); !p.done; p = await reader.read()) streamed += p.value.length;
  r.streamed = streamed;
  const xhr = new XMLHttpRequest(); xhr.open('GET', '/data.txt');
  await new Promise(done => { xhr.onload = done; xhr.send(); });
  r.xhr = [xhr.status, xhr.responseText, xhr.response, xhr.responseURL.endsWith('/data.txt')];
  const binary = new XMLHttpRequest(); binary.open('GET', '/data.txt'); binary.responseType = 'arraybuffer';
  await new Promise(done => { binary.onload = done; binary.send(); });
  r.xhrBytes = binary.response.byteLength;
  const blob = new Blob(['abc', new Uint8Array([1, 2])], { type: 'text/plain' });
  r.blob = [blob.size, blob.type, blob instanceof Blob, Blob.name, Blob.length, typeof URL.createObjectURL(blob)];
  r.blobBytes = (await blob.arrayBuffer()).byteLength;
  r.timer = await new Promise(done => { const id = setTimeout((a, b) => done([typeof id, a + b]), 10, 2, 3); });
  r.interval = await new Promise(done => { let n = 0; const id = setInterval(() => { if (++n === 3) { clearInterval(id); done(n); } }, 5); });
  r.frame = await new Promise(done => requestAnimationFrame(t => done(typeof t)));
  const cleared = setTimeout(() => { r.clearedRan = true; }, 5); clearTimeout(cleared);
  const worker = new Worker('/worker.js');
  r.worker = await new Promise(done => { worker.onmessage = e => done([e.data, worker instanceof Worker]); worker.postMessage('/data.txt'); });
  worker.terminate();
  window.Hls = 42; window.dashjs = { MediaPlayer: 'mine' }; window.shaka = null;
  r.globals = [window.Hls, typeof Hls, window.dashjs.MediaPlayer, window.shaka];
  const host = document.createElement('div'); document.body.append(host);
  const root = host.attachShadow({ mode: 'closed' });
  root.innerHTML = '<video></video>';
  r.shadow = [host.shadowRoot, root.querySelectorAll('video').length];
  const video = document.createElement('video');
  r.play = [typeof video.play, video.play.length, HTMLMediaElement.prototype.play.name];
  video.src = '/data.txt'; r.src = video.src.endsWith('/data.txt');
  const playing = video.play();
  r.played = [playing instanceof Promise, await playing.then(() => 'played', e => e.name)];
  r.keys = [typeof navigator.requestMediaKeySystemAccess, navigator.requestMediaKeySystemAccess.length];
  r.ms = typeof MediaSource === 'function' ? MediaSource.isTypeSupported('video/webm; codecs="vp8"') : 'none';
  r.event = await new Promise(done => { document.body.addEventListener('ping', e => done(e.detail), { once: true });
                                         document.body.dispatchEvent(new CustomEvent('ping', { detail: 7 })); });
  r.errors = window.errors;
})().catch(e => { r.failed = String(e); }).finally(() => { window.done = true; });
</script>)");

    // Without the road's scripts, in a page of its own profile.
    // A view of a size and the settings of the road's page: a page without a view draws no frames.
    QWebEngineProfile plainProfile;
    QWebEnginePage plain(&plainProfile);
    plain.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    plain.setAudioMuted(true);
    QWebEngineView view;
    view.setPage(&plain);
    view.resize(QVWebPageSniffer::ViewWidth, QVWebPageSniffer::ViewHeight);
    view.show();
    const QString want = resultsOf(&plain, server.url("/page.html"));
    ASSERT_FALSE(want.isEmpty());
    ASSERT_FALSE(want.contains(QStringLiteral("\"failed\""))) << want.toStdString();

    QVWebPageSniffer sniffer;
    const QString got = resultsOf(sniffer.page(), server.url("/page.html"));
    EXPECT_EQ(got.toStdString(), want.toStdString());
    // And the script is there to tell.
    EXPECT_EQ(evaluate(sniffer.page(), QStringLiteral("typeof window[Symbol.for('reelgrab.media-elements')]")).toString(),
              QStringLiteral("function"));
}

// What each <video> and <audio> plays, in document order through closed shadow roots and
// frames (one of another origin by what it tells the page): its own source, a blob: address by
// the response whose bytes made it, a MediaSource by the response whose bytes its buffer was
// given, and what the page holds itself (a data: address) by a blob: address of its bytes.
TEST(PageScript, TellsWhatEachMediaElementPlaysInDocumentOrder)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/script-media");
    QDir().mkpath(d);
    if (!makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x90:rate=10", "-c:v", "libvpx", "-b:v", "100k", d + "/clip.webm"}))
        GTEST_SKIP() << "ffmpeg missing, or it cannot make the test media";
    QFile clip(d + "/clip.webm");
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const std::string bytes = clip.readAll().toStdString();
    LoopbackServer server;
    for (const char *name : {"/plain.webm", "/blobbed.webm", "/fed.webm", "/framed.webm"})
        serve(server, name, bytes, "video/webm");
    serve(server, "/frame.html", "<video muted src=\"/framed.webm\"></video>");
    // Another loopback address is another origin.
    LoopbackServer other("127.0.0.2");
    serve(other, "/other.webm", bytes, "video/webm");
    serve(other, "/other.html", "<video muted src=\"/other.webm\"></video>");
    const QByteArray data = "data:video/webm;base64," + QByteArray::fromStdString(bytes).toBase64();
    serve(server, "/page.html", R"(<video muted src="/plain.webm"></video>
<div id="host"></div>
<audio id="blobbed"></audio>
<iframe src="/frame.html"></iframe>
<iframe src=")" + other.url("/other.html")
                                    + R"("></iframe>
<video muted src=")" + data.toStdString()
                                    + R"("></video>
<script>
(async () => {
  const root = document.getElementById('host').attachShadow({ mode: 'closed' });
  const fed = document.createElement('video'); fed.muted = true; root.append(fed);
  const ms = new MediaSource(); fed.src = URL.createObjectURL(ms);
  await new Promise(done => ms.addEventListener('sourceopen', done, { once: true }));
  const sb = ms.addSourceBuffer('video/webm; codecs="vp8"');
  sb.appendBuffer(await (await fetch('/fed.webm')).arrayBuffer());
  const blob = new Blob([await (await fetch('/blobbed.webm')).arrayBuffer()], { type: 'video/webm' });
  document.getElementById('blobbed').src = URL.createObjectURL(blob);
  await new Promise(done => document.querySelector('iframe').contentWindow.document.readyState === 'complete'
                            ? done() : document.querySelector('iframe').addEventListener('load', done, { once: true }));
})().finally(() => { window.done = true; });
</script>)");

    QVWebPageSniffer sniffer;
    resultsOf(sniffer.page(), server.url("/page.html"));
    QStringList addresses;
    QList<bool> audio;
    // The frame of another origin tells the page in a message of its own.
    const bool told = TestEnvironment::waitFor([&] {
        addresses.clear();
        audio.clear();
        for (const QVariant &row : evaluate(sniffer.page(), QVPageScripts::readElements()).toList()) {
            addresses.append(row.toList().value(0).toString());
            audio.append(row.toList().value(1).toBool());
        }
        return addresses.size() >= 6;
    },
                                               20000);
    EXPECT_TRUE(told) << addresses.join(u' ').toStdString();
    ASSERT_EQ(addresses.size(), 6) << addresses.join(u' ').toStdString();
    const QStringList want{QString::fromStdString(server.url("/plain.webm")), QString::fromStdString(server.url("/fed.webm")),
                           QString::fromStdString(server.url("/blobbed.webm")), QString::fromStdString(server.url("/framed.webm")),
                           QString::fromStdString(other.url("/other.webm"))};
    EXPECT_EQ(addresses.mid(0, 5), want);
    EXPECT_EQ(audio, (QList<bool>{false, false, true, false, false, false}));
    // The page's own bytes, read back through the page as the helper reads them.
    ASSERT_TRUE(addresses[5].startsWith(QLatin1String("blob:")));
    EXPECT_TRUE(evaluate(sniffer.page(), QStringLiteral("!!%1").arg(QVPageScripts::workerBytesStart(addresses[5], QStringLiteral("k"), 1 << 20))).toBool());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return evaluate(sniffer.page(), QStringLiteral("window.k.state")).toString() == u"done"; }, 10000));
    const QVariantList taken = evaluate(sniffer.page(), QVPageScripts::workerBytesTake(QStringLiteral("k"), 0, 1 << 20)).toList();
    ASSERT_EQ(taken.size(), 6);
    EXPECT_TRUE(taken[4].toBool());
    EXPECT_EQ(taken[5].toByteArray(), QByteArray::fromStdString(bytes));
}

// What may still start a player: a short timer the page set is counted until it ran, a chain of
// timers each set by the one before only for its first links, a long timer never.
TEST(PageScript, CountsWhatMayStillStartAPlayerUntilItRan)
{
    LoopbackServer server;
    serve(server, "/page.html", R"(<script>
window.ran = false;
setTimeout(() => { window.ran = true; }, 1500);
setTimeout(() => {}, 60000);
(function tick() { setTimeout(tick, 50); })();
</script>)");
    QVWebPageSniffer sniffer;
    bool loaded = false;
    QObject::connect(sniffer.page(), &QWebEnginePage::loadFinished, sniffer.page(), [&](bool) { loaded = true; });
    sniffer.page()->load(QUrl(QString::fromStdString(server.url("/page.html"))));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return loaded; }, 60000));
    auto pending = [&] { return evaluate(sniffer.page(), QVPageScripts::readQuiet(false)).toList().value(0).toInt(); };
    const QVariant ran = evaluate(sniffer.page(), QStringLiteral("window.ran"));
    if (!ran.toBool()) {
        EXPECT_GE(pending(), 1);
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return evaluate(sniffer.page(), QStringLiteral("window.ran")).toBool(); }, 30000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return pending() == 0; }, 10000)) << pending();
    const QVariantList quiet = evaluate(sniffer.page(), QVPageScripts::readQuiet(true)).toList();
    ASSERT_EQ(quiet.size(), 3);
    EXPECT_TRUE(quiet[1].toList().isEmpty());
    EXPECT_EQ(quiet[2].toInt(), 0);
}
