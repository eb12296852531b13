// sniff_bench [runs]: how soon a queued page is answered by a real helper against a loopback
// server: a page without any media must fail within 15 s of being queued (the page is read,
// then loaded until it has gone quiet), and a page whose player adds its video late must still
// be found, as must a stream whose player fetches its playlist and pieces by script, and a
// video whose player fetches nothing before play (preload="none"), which only the live document
// names. Prints medians and the target; waits on events, never spins.
#include "LoopbackServer.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Records the first answer for one queued page. The dispatcher reports the added task here, this
// object then observes it, and whichever of sniff completed, sniff failed or download started
// comes first sets the time, the outcome and the reason, and ends the waiting loop.
struct Outcome : QVReelgrabTaskDispatcherDelegate, QVReelgrabTaskObserver
{
    // Started just before the task is queued, so answeredMs is the time from queueing to answer;
    // it stays -1 until an answer comes.
    QElapsedTimer clock;
    qint64 answeredMs = -1;
    bool found = false;
    QString reason;
    QEventLoop *loop = nullptr;

    void reelgrabTaskDidAdded(QVReelgrabTask *t) override { t->addObserver(this); }
    void answered(bool media, const QString &why)
    {
        // Only the first answer counts. A sniff that completes and a download that then starts
        // both arrive here, and the later one must not move the time.
        if (answeredMs >= 0)
            return;
        answeredMs = clock.elapsed();
        found = media;
        reason = why;
        // Set by measure before the task is queued; quitting it returns control from loop.exec()
        // so the run can be scored.
        if (loop)
            loop->quit();
    }
    void reelgrabSniffingDidCompleted(QVReelgrabTask *) override { answered(true, {}); }
    void reelgrabSniffingDidFailed(QVReelgrabTask *, const QVReelgrabError &e) override { answered(false, e.reason()); }
    // A download that starts is taken as media found, the same as a completed sniff.
    void reelgrabDownloadDidStarted(QVReelgrabTask *) override { answered(true, {}); }
};

// Takes the vector by value so sorting leaves the caller's list as it was. For an even count it
// picks the upper middle value, so {1, 2, 3, 4} gives 3. With no successful run it returns -1,
// which is printed as -1.00.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A count that atoi reads as 0 or less, a word for example, is raised to one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir home;
    // The helper's home and data folders point into the temporary folder, so each bench starts
    // clean and leaves nothing behind.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toLocal8Bit());
    QVReelgrabTask::setHelperExecutable(QStringLiteral(REELGRAB_PROGRAM));

    LoopbackServer server;
    LoopbackServer::Resource empty;
    empty.contentType = "text/html";
    // The only script sets the title, so even after the page has run it names no media and must
    // end in failure.
    empty.body = "<html><head><title>Nothing here</title><script src='/app.js'></script></head><body><p>text</p></body></html>";
    server.add("/empty.html", empty);
    LoopbackServer::Resource script;
    script.contentType = "application/javascript";
    script.body = "document.title = 'Still nothing';";
    server.add("/app.js", script);
    LoopbackServer::Resource video;
    video.contentType = "video/webm";
    video.body = std::string(2 * 1024 * 1024, 'v');
    server.add("/late/clip.webm", video);
    LoopbackServer::Resource late;
    late.contentType = "text/html";
    // The video element appears 500 ms after load. Its address is built from pieces, so it never
    // appears whole in the page's text.
    late.body = "<html><head><title>Late</title></head><body><script>setTimeout(function(){var v=document.createElement('video');"
                "v.muted=true;v.src='/la'+'te/clip.we'+'bm';document.body.appendChild(v);v.play();},500);</script></body></html>";
    server.add("/late.html", late);
    // A player that fetches nothing before play: its video is named only by the element its
    // script builds.
    LoopbackServer::Resource waiting;
    waiting.contentType = "text/html";
    waiting.body = "<html><head><title>Waiting</title></head><body><script>var v=document.createElement('video');"
                   "v.preload='none';v.controls=true;v.src='/la'+'te/clip.we'+'bm';document.body.appendChild(v);"
                   "</script></body></html>";
    server.add("/preload-none.html", waiting);
    // A player that fetches its playlist, then its pieces, by script.
    LoopbackServer::Resource list;
    list.contentType = "application/vnd.apple.mpegurl";
    list.body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\np0.ts\n#EXTINF:2.0,\np1.ts\n#EXT-X-ENDLIST\n";
    server.add("/stream/list.m3u8", list);
    LoopbackServer::Resource piece;
    piece.contentType = "video/mp2t";
    // 4096 packets of 188 bytes, each starting with the 0x47 sync byte, so the pieces look like a
    // transport stream.
    piece.body = std::string(188 * 4096, '\0');
    for (size_t at = 0; at < piece.body.size(); at += 188)
        piece.body[at] = 0x47;
    server.add("/stream/p0.ts", piece);
    server.add("/stream/p1.ts", piece);
    LoopbackServer::Resource player;
    player.contentType = "text/html";
    player.body = "<html><head><title>Scripted</title></head><body><script>(async function(){"
                  "const u=new URL('/stream/list.'+'m3u8',location.href);const t=await (await fetch(u)).text();"
                  "for(const l of t.split('\\n'))if(l&&l[0]!='#')await (await fetch(new URL(l,u))).arrayBuffer();})();"
                  "</script></body></html>";
    server.add("/player.html", player);

    // Each run gets a fresh dispatcher, its own download folder and an address made distinct by
    // ?run=i. A 120 s timer bounds the wait if no answer comes.
    auto measure = [&](const char *path, bool expectMedia) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            Outcome watch;
            QVReelgrabTaskDispatcher d({});
            d.setDelegate(&watch);
            const QString folder = home.path() + QStringLiteral("/dl-%1").arg(i);
            QDir().mkpath(folder);
            d.setObjectForPreferenceKey(folder, QStringLiteral("download-directory"));
            QEventLoop loop;
            watch.loop = &loop;
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            watch.clock.start();
            d.addReelgrabTask(QString::fromStdString(server.url(path)) + QStringLiteral("?run=%1").arg(i), {});
            loop.exec();
            // A run is timed only when it was answered with the expected outcome. Otherwise the
            // reason, or the timeout, is printed and the run is left out of the median.
            if (watch.answeredMs >= 0 && watch.found == expectMedia)
                times.push_back(watch.answeredMs / 1000.0);
            else
                std::printf("  run %d of %s: %s\n", i, path,
                            watch.answeredMs < 0 ? "no answer within 120 s" : watch.reason.toLocal8Bit().constData());
            // Stops whatever a found page started downloading before the dispatcher is destroyed
            // at the end of the loop body.
            d.cancelAllTasks();
        }
        return times;
    };
    const auto none = measure("/empty.html", false);
    const double noneMedian = median(none);
    // The 15 s target is checked against the slowest run, not the median, and no successful run
    // counts as not met.
    std::printf("page without media, queued to failure: median %.2f s over %zu runs (target < 15 s): %s\n", noneMedian,
                none.size(), !none.empty() && *std::max_element(none.begin(), none.end()) < 15.0 ? "met" : "NOT met");
    const auto found = measure("/late.html", true);
    std::printf("page whose player adds its video late, queued to found: median %.2f s over %zu runs\n", median(found),
                found.size());
    const auto named = measure("/preload-none.html", true);
    std::printf("page whose player builds <video preload=\"none\"> and fetches nothing, queued to found: median %.2f s over "
                "%zu runs\n",
                median(named), named.size());
    const auto stream = measure("/player.html", true);
    std::printf("page whose player fetches a playlist and its pieces by script, queued to found: median %.2f s over %zu runs\n",
                median(stream), stream.size());
    // Always exits 0; the results are only printed.
    return 0;
}
