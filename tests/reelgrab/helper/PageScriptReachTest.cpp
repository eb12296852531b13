// Pages whose scripts change which video comes first or what it plays, through the real
// Reelgrab program against one loopback server: the page's text decides alone only where no
// script can reach its media; wherever one can, the running page tells. Judged by the packets
// of the saved file and by the requests the server saw (a page the helper ran is asked for
// more than once: by its text's reading and by the page browser). Each row runs in a process
// of its own.
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <ostream>
#include <string>

using namespace StandaloneRun;

namespace {

QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head><body>%2</body></html>").arg(title, body).toUtf8();
}

// One row: a page under its own folder, where "feature.webm" is the page's video (the small
// film) and "decoy.webm" what its text alone would take (the large film).
struct Row
{
    const char *name;          // the row's name in the test list
    QString body;              // %1: the row's folder address
    QString expected = {};     // "small", "large"; empty: the row checks picture and sound
    bool run = true;           // the page must be run
    QString frame = QString(); // a same-site frame's page, served as player.html
    bool joined = false;       // picture and sound: the sound is saved with the picture
    QString refused = QString(); // the helper refuses the page, saying this; nothing is saved
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

class ReelgrabPageScriptReach : public ::testing::TestWithParam<Row>
{
protected:
    static void SetUpTestSuite()
    {
        // Made once a build of this program: each row runs in a process of its own.
        s_ready = !ffmpeg().isEmpty() && SharedMedia::copy(QStringLiteral("reach"), folder(), [](const QString &d) {
            // What the page browser's web engine plays whatever codecs it was built with.
            const auto film = [&d](const char *name, const char *size, const char *tone) {
                return makeMedia({"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=2:size=%1:rate=10").arg(QLatin1String(size)), "-f",
                                  "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=2").arg(QLatin1String(tone)), "-c:v", "libvpx",
                                  "-deadline", "realtime", "-c:a", "libvorbis", "-shortest",
                                  d + u'/' + QLatin1String(name) + QStringLiteral("-film.webm")});
            };
            return film("large", "320x180", "440") && film("small", "160x90", "660")
                   && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10", "-c:v", "mpeg4", "-an", d + "/picture.mp4"})
                   && makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", d + "/sound.m4a"});
        });
        if (s_ready)
            s_server = std::make_unique<TestHttpServer>();
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg missing, or it cannot make the test media";
    }
    static QString folder() { return TestEnvironment::home() + QStringLiteral("/reach-media"); }
    static QString film(const QString &name) { return folder() + u'/' + name + QStringLiteral("-film.webm"); }
    // Which film ("small" or "large") the saved file is, picture and sound; "neither".
    static QString whichFilm(const QString &saved)
    {
        for (const QString &name : {QStringLiteral("small"), QStringLiteral("large")})
            if (packets({saved}, QStringLiteral("v")) == packets({film(name)}, QStringLiteral("v"))
                && packets({saved}, QStringLiteral("a")) == packets({film(name)}, QStringLiteral("a")))
                return name;
        return QStringLiteral("neither");
    }
    // Serves the row under /row/ and runs the helper on it.
    static RunResult runRow(const Row &row)
    {
        const QString base = QStringLiteral("/row/");
        s_server->add(base + QStringLiteral("feature.webm"), readAll(film(QStringLiteral("small"))), "video/webm");
        s_server->add(base + QStringLiteral("decoy.webm"), readAll(film(QStringLiteral("large"))), "video/webm");
        s_server->add(base + QStringLiteral("picture.mp4"), readAll(folder() + QStringLiteral("/picture.mp4")), "video/mp4");
        s_server->add(base + QStringLiteral("sound.m4a"), readAll(folder() + QStringLiteral("/sound.m4a")), "audio/mp4");
        if (!row.frame.isEmpty())
            s_server->add(base + QStringLiteral("player.html"), page(QStringLiteral("Player"), row.frame.arg(base)), "text/html");
        s_server->add(base + QStringLiteral("page.html"), page(title(row), row.body.arg(base)), "text/html");
        return runReelgrab(s_server->url(base + QStringLiteral("page.html")), 120, 240000);
    }
    static QString title(const Row &row) { return QStringLiteral("Reach %1").arg(QLatin1String(row.name)); }

    static inline bool s_ready = false;
    static inline std::unique_ptr<TestHttpServer> s_server;
};

const QString kAutoplay = QStringLiteral("autoplay muted playsinline");

std::string rowName(const ::testing::TestParamInfo<Row> &info) { return info.param.name; }

} // namespace

// The row's page through the helper: the film it names is saved (or its picture, with the sound
// where the page starts both), and the page was run or read alone as the row says.
TEST_P(ReelgrabPageScriptReach, IsSaved)
{
    const Row &row = GetParam();
    const RunResult r = runRow(row);
    EXPECT_EQ(s_server->gets(QStringLiteral("/row/page.html")) > 1, row.run);
    if (!row.refused.isEmpty()) {
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(row.refused)) << r.err.toStdString();
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    if (!row.expected.isEmpty()) {
        EXPECT_EQ(QFileInfo(r.out).fileName(), title(row) + QStringLiteral(".webm"));
        EXPECT_EQ(whichFilm(r.out), row.expected);
    } else {
        EXPECT_EQ(QFileInfo(r.out).fileName(), title(row) + QStringLiteral(".mp4"));
        EXPECT_EQ(packets({r.out}, QStringLiteral("v")), packets({folder() + QStringLiteral("/picture.mp4")}, QStringLiteral("v")));
        EXPECT_EQ(packets({r.out}, QStringLiteral("a")),
                  row.joined ? packets({folder() + QStringLiteral("/sound.m4a")}, QStringLiteral("a")) : QStringList());
        if (row.joined) {
            EXPECT_GT(s_server->gets(QStringLiteral("/row/sound.m4a")), 0);
        }
    }
    QFile::remove(r.out);
}

// A first video whose address a script changes after the page has loaded or as it runs (its
// src, its <source> and a reload, setAttribute on an element found by a selector the text does
// not resolve) plays the feature: the feature is saved, not the placeholder the text names.
const QString kStage = QStringLiteral("<div id=\"stage\"><video %1 src=\"%2decoy.webm\"></video></div>").arg(kAutoplay, QStringLiteral("%1"));
INSTANTIATE_TEST_SUITE_P(
    AFirstVideoAScriptReaddressesIsSavedWithWhatItPlays, ReelgrabPageScriptReach,
    ::testing::Values(
        Row{"ThePlaceholdersSrcSwappedAfterTheLoad",
            kStage + QStringLiteral("<script>addEventListener('load', () => { const v = document.querySelector('#stage video');"
                                    " v.src = '%1feature.webm'; v.play(); });</script>"),
            QStringLiteral("small")},
        Row{"ItsSourceSwappedAndTheVideoReloaded",
            QStringLiteral("<video id=\"main\" %1><source src=\"%2decoy.webm\" type=\"video/webm\"></video>").arg(kAutoplay, QStringLiteral("%1"))
                + QStringLiteral("<script>const s = document.querySelector('#main source'); s.src = '%1feature.webm';"
                                 " s.parentNode.load(); s.parentNode.play();</script>"),
            QStringLiteral("small")},
        Row{"SetAttributeSrcOnAVideoFoundByAChildSelector",
            kStage + QStringLiteral("<script>document.querySelector('#stage > video').setAttribute('src', '%1feature.webm');</script>"),
            QStringLiteral("small")},
        Row{"ControlAScriptThatOnlyFillsInAFooterAndTogglesAMenu",
            kStage + QStringLiteral("<nav class=\"menu\"></nav><footer><span id=\"year\"></span></footer><script>"
                                    "document.getElementById('year').textContent = new Date().getFullYear();\n"
                                    "document.querySelector('.menu').addEventListener('click', () => document.body.classList.toggle('open'));"
                                    "</script>"),
            QStringLiteral("large"), false}),
    rowName);

// A later video a script moves into the first slot (appendChild, replaceWith), clones there, or
// brings first by removing the one before it, is the page's video.
const QString kTwo = QStringLiteral("<div id=\"slot\"></div><video id=\"side\" %1 src=\"%2decoy.webm\"></video><p>Sidebar</p>"
                                    "<video id=\"feature\" %1 src=\"%2feature.webm\"></video>")
                         .arg(kAutoplay, QStringLiteral("%1"));
INSTANTIATE_TEST_SUITE_P(
    AVideoAScriptMovesClonesOrBringsFirstIsSaved, ReelgrabPageScriptReach,
    ::testing::Values(
        Row{"MovedIntoTheFirstSlot",
            kTwo + QStringLiteral("<script>document.getElementById('slot').appendChild(document.getElementById('feature'));</script>"),
            QStringLiteral("small")},
        Row{"PutInTheSidebarVideosPlace",
            kTwo + QStringLiteral("<script>document.getElementById('side').replaceWith(document.getElementById('feature'));</script>"),
            QStringLiteral("small")},
        Row{"ClonedIntoTheFirstSlot",
            kTwo + QStringLiteral("<script>const c = document.getElementById('feature').cloneNode(true);"
                                  " document.getElementById('slot').append(c); c.play();</script>"),
            QStringLiteral("small")},
        Row{"TheOneBeforeItRemoved", kTwo + QStringLiteral("<script>document.getElementById('side').remove();</script>"),
            QStringLiteral("small")}),
    rowName);

// A frame placed first whose document holds the video (written in its srcdoc, made by a script,
// written as markup, or written into the page by document.write) is the page's video, not the
// static file after it.
const QString kLater = QStringLiteral("<video %1 src=\"%2decoy.webm\"></video>").arg(kAutoplay, QStringLiteral("%1"));
const QString kFrame = QStringLiteral("<video %1 src=\"%2feature.webm\"></video>").arg(kAutoplay, QStringLiteral("%1"));
INSTANTIATE_TEST_SUITE_P(
    AFramesVideoPlacedFirstIsSaved, ReelgrabPageScriptReach,
    ::testing::Values(
        Row{"AnIframesSrcdoc",
            QStringLiteral("<iframe srcdoc=\"&lt;video %1 src=&quot;%2feature.webm&quot;&gt;&lt;/video&gt;\"></iframe>")
                    .arg(kAutoplay, QStringLiteral("%1"))
                + kLater,
            QStringLiteral("small")},
        Row{"AnIframeAScriptMakes",
            QStringLiteral("<div id=\"slot\"></div>") + kLater
                + QStringLiteral("<script>const f = document.createElement('iframe'); f.src = '%1player.html';"
                                 " document.getElementById('slot').append(f);</script>"),
            QStringLiteral("small"), true, kFrame},
        Row{"AnIframeWrittenAsMarkup",
            QStringLiteral("<div id=\"slot\"></div>") + kLater
                + QStringLiteral("<script>document.getElementById('slot').insertAdjacentHTML('afterbegin',"
                                 " '<iframe src=\"%1player.html\"></iframe>');</script>"),
            QStringLiteral("small"), true, kFrame},
        Row{"ATemplatesMarkupWrittenByDocumentWrite",
            QStringLiteral("<script type=\"text/html\" id=\"tpl\">") + kFrame
                + QStringLiteral("</script><script>document.write(document.getElementById('tpl').textContent);</script>") + kLater,
            QStringLiteral("small")}),
    rowName);

// The same move done in a callback the page's clock does not run (an observer's, an idle
// callback, a message the page posts itself), or the video made from an inert template's
// copy: the order those leave decides.
const QString kMoveToSlot = QStringLiteral("document.getElementById('slot').append(document.getElementById('feature'))");
INSTANTIATE_TEST_SUITE_P(
    AVideoMovedFirstInAPagesCallbackIsSaved, ReelgrabPageScriptReach,
    ::testing::Values(
        Row{"ByAMutationObserver",
            kTwo + QStringLiteral("<script>const mo = new MutationObserver(() => { mo.disconnect(); %1; });"
                                  " mo.observe(document.body, { childList: true }); document.body.append(document.createElement('span'));</script>")
                       .arg(kMoveToSlot),
            QStringLiteral("small")},
        Row{"ByAnIntersectionObserver",
            kTwo + QStringLiteral("<script>const io = new IntersectionObserver(() => { io.disconnect(); %1; });"
                                  " io.observe(document.getElementById('side'));</script>")
                       .arg(kMoveToSlot),
            QStringLiteral("small")},
        Row{"ByAnIdleCallback", kTwo + QStringLiteral("<script>requestIdleCallback(() => %1);</script>").arg(kMoveToSlot),
            QStringLiteral("small")},
        Row{"ByAMessageToItself",
            kTwo + QStringLiteral("<script>addEventListener('message', (e) => { if (e.data === 'move') %1; }); postMessage('move', '*');</script>").arg(kMoveToSlot),
            QStringLiteral("small")},
        Row{"ATemplatesCopyPutFirst",
            QStringLiteral("<template id=\"tpl\"><video %1 src=\"%2feature.webm\"></video></template><div id=\"slot\"></div>")
                    .arg(kAutoplay, QStringLiteral("%1"))
                + kLater
                + QStringLiteral("<script>document.getElementById('slot').append(document.getElementById('tpl').content.cloneNode(true));</script>"),
            QStringLiteral("small")}),
    rowName);

// A first video playing a capture the page made (a canvas's stream here; a camera or a screen
// alike) has no end to save: refused as live, never passed over for the file after it.
INSTANTIATE_TEST_SUITE_P(
    AFirstVideoPlayingACaptureIsRefusedAsLive, ReelgrabPageScriptReach,
    ::testing::Values(Row{"ACanvasStreamInItsSrcObject",
                          QStringLiteral("<canvas id=\"c\" width=\"64\" height=\"48\"></canvas><video id=\"cam\" %1></video>").arg(kAutoplay)
                              + kLater
                              + QStringLiteral("<script>const c = document.getElementById('c'), g = c.getContext('2d'); let n = 0;"
                                               " setInterval(() => { g.fillStyle = n++ % 2 ? 'red' : 'blue'; g.fillRect(0, 0, 64, 48); }, 100);"
                                               " document.getElementById('cam').srcObject = c.captureStream(10);</script>"),
                          QString(), true, QString(), false, QStringLiteral("live capture")}),
    rowName);

// A muted picture-only video and an <audio> that one function of an object starts together,
// called by the Play button's onclick through the object's method, are one file: picture and
// sound the page starts together.
namespace {
Row startedByAMethod(const char *name, const QString &script, bool joined)
{
    const QString elements = QStringLiteral("<video id=\"picture\" src=\"%1picture.mp4\" muted playsinline></video>"
                                            "<audio id=\"sound\" src=\"%1sound.m4a\" preload=\"none\"></audio>"
                                            "<button onclick=\"player.toggle()\">Play</button>");
    return Row{name, elements + QStringLiteral("<script>%1</script>").arg(script), QString(), true, QString(), joined};
}
} // namespace
INSTANTIATE_TEST_SUITE_P(
    PictureAndSoundAnObjectsMethodStartsTogetherAreOneFile, ReelgrabPageScriptReach,
    ::testing::Values(
        startedByAMethod("AnObjectLiteralsMethodOnItsKeys",
                         QStringLiteral("const player = { video: document.getElementById('picture'), audio: document.getElementById('sound'),"
                                        " playing: false,\n toggle() { if (this.playing) { this.video.pause(); this.audio.pause(); }"
                                        " else { this.video.play(); this.audio.play(); } this.playing = !this.playing; } };"),
                         true),
        startedByAMethod("AClassWhoseConstructorKeepsBoth",
                         QStringLiteral("class Player { constructor() { this.v = document.querySelector('#picture'); this.a = document.querySelector('#sound'); }\n"
                                        " toggle() { Promise.all([this.v.play(), this.a.play()]); } }\nconst player = new Player();"),
                         true),
        startedByAMethod("AClassHandedBothByItsConstructor",
                         QStringLiteral("class Player { constructor(video, audio) { this.video = video; this.audio = audio; this.playing = false; }\n"
                                        " toggle() { if (this.playing) { this.video.pause(); this.audio.pause(); } else { this.video.play(); this.audio.play(); }\n"
                                        "  this.playing = !this.playing; } }\n"
                                        "const player = new Player(document.getElementById('picture'), document.getElementById('sound'));"),
                         true),
        startedByAMethod("AFunctionsConstructorHandedBothItsPrototypesMethodStartingThem",
                         QStringLiteral("function Player(v, a) { this.v = v; this.a = a; }\n"
                                        "Player.prototype.toggle = function () { Promise.all([this.a.play(), this.v.play()]); };\n"
                                        "const v = document.querySelector('#picture'), a = document.querySelector('#sound'), player = new Player(v, a);"),
                         true),
        startedByAMethod("AClassHandedBothInAnObjectOfOptions",
                         QStringLiteral("class Player { constructor(o) { this.v = o.video; this.a = o.audio; }\n"
                                        " toggle() { this.v.play(); this.a.play(); } }\n"
                                        "const player = new Player({ video: document.getElementById('picture'), audio: document.getElementById('sound') });"),
                         true),
        Row{"AFunctionStartingEachOfItsRestParameters",
            QStringLiteral("<video id=\"picture\" src=\"%1picture.mp4\" muted playsinline></video>"
                           "<audio id=\"sound\" src=\"%1sound.m4a\" preload=\"none\"></audio>"
                           "<button onclick=\"playAll(picture, sound)\">Play</button>"
                           "<script>function playAll(...els) { els.forEach(e => e.play()); }</script>"),
            // Started only on a click, by a function that reaches nothing of the page itself:
            // the text tells picture and sound alone.
            QString(), false, QString(), true},
        startedByAMethod("AnEventThePageDispatchesWhoseListenerStartsEachItCarries",
                         QStringLiteral("const player = { toggle() { document.dispatchEvent(new CustomEvent('go', { detail: [picture, sound] })); } };\n"
                                        "document.addEventListener('go', (e) => { for (const m of e.detail) m.play(); });"),
                         true),
        startedByAMethod("PromiseAllOfAMapOverBoth",
                         QStringLiteral("const v = document.getElementById('picture'), a = document.getElementById('sound');\n"
                                        "const player = { toggle: () => Promise.all([v, a].map((e) => e.play())) };"),
                         true),
        startedByAMethod("ForEachOverBothReachedByTheirIdsAsGlobalNames",
                         QStringLiteral("const player = { toggle() { [window.picture, sound].forEach(function (m) { m.play(); }); } };"), true),
        startedByAMethod("ALoopOverEveryVideoAndAudio",
                         QStringLiteral("const player = { toggle() { for (const m of document.querySelectorAll('video,audio')) { m.play(); } } };"),
                         true),
        startedByAMethod("APlayFunctionByCallApplyAndBind",
                         QStringLiteral("function start(m) { return m.play(); }\n"
                                        "const player = { toggle() { const later = start.bind(null, sound); start.call(null, picture); later(); } };"),
                         true),
        startedByAMethod("ArrowsKeptInAnObjectMap",
                         QStringLiteral("const v = document.getElementById('picture'), a = document.getElementById('sound');\n"
                                        "const starts = { picture: () => v.play(), sound: () => a.play() };\n"
                                        "const player = { toggle() { Object.values(starts).forEach((f) => f()); } };"),
                         true),
        startedByAMethod("ControlALoopThatPausesEveryVideoAndAudio",
                         QStringLiteral("const player = { toggle() { picture.play(); for (const m of document.querySelectorAll('video,audio')) m.pause(); } };"),
                         false),
        startedByAMethod("ControlTheMethodStartsThePictureAlone",
                         QStringLiteral("const player = { video: document.getElementById('picture'), audio: document.getElementById('sound'),\n"
                                        " toggle() { this.video.play(); } };"),
                         false)),
    rowName);

// Pages of real size whose scripts touch no media (pages/no-media: a real analytics bundle held
// inline, a list rendered from JSON, web components, an app a real library renders): their text
// decides alone, so the video it names is saved and the page is never run (asked for once, by
// the text's reading; the page browser asks for nothing).
TEST(ReelgrabPagesTouchingNoMedia, AreDecidedByTheirTextAlone)
{
    if (ffmpeg().isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    const QString film = TestEnvironment::home() + QStringLiteral("/harbour.mp4");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x90:rate=10", "-c:v", "mpeg4", film}));
    TestHttpServer server;
    for (const QString &name : {QStringLiteral("analytics"), QStringLiteral("json-list"), QStringLiteral("components"), QStringLiteral("rendered")}) {
        SCOPED_TRACE(name.toStdString());
        QString page = QString::fromUtf8(readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/no-media/") + name + QStringLiteral(".html")));
        ASSERT_FALSE(page.isEmpty());
        static const QRegularExpression include(QStringLiteral(R"(/\*include ([^*]+)\*/)"));
        for (QRegularExpressionMatch m = include.match(page); m.hasMatch(); m = include.match(page))
            page.replace(m.capturedStart(), m.capturedLength(), QString::fromUtf8(readAll(QStringLiteral(PAGE_SCRIPTS_DIR "/") + m.captured(1))));
        const QString folder = QStringLiteral("/no-media/%1/").arg(name);
        page.replace(QStringLiteral("%VIDEO%"), folder + QStringLiteral("harbour.mp4"));
        server.add(folder + QStringLiteral("page.html"), page.toUtf8(), "text/html");
        server.add(folder + QStringLiteral("harbour.mp4"), readAll(film), "video/mp4");
        QElapsedTimer took;
        took.start();
        const RunResult r = runReelgrab(server.url(folder + QStringLiteral("page.html")));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        std::cout << name.toStdString() << ": " << took.elapsed() << " ms from start to exit\n";
        EXPECT_EQ(packets({r.out}, QStringLiteral("v")), packets({film}, QStringLiteral("v")));
        EXPECT_EQ(server.gets(folder + QStringLiteral("page.html")), 1) << "the page was run";
        EXPECT_EQ(server.browserRequests(), QStringList());
        QFile::remove(r.out);
    }
}
