// Pages whose scripts change which video comes first or what it plays, through the real
// Reelgrab program against one loopback server: the page's text decides alone only where no
// script can reach its media; wherever one can, the running page tells. Judged by the packets
// of the saved file and by the requests the server saw (a page the helper ran is asked for
// more than once: by its text's reading, by the page browser, and by the reading again).
#include "support/TestEnvironment.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
    const char *name;
    QString body;              // %1: the row's folder address
    QString expected = {};     // "small", "large"; empty: the row checks picture and sound
    bool run = true;           // the page must be run
    QString frame = QString(); // a same-site frame's page, served as player.html
};

class ReelgrabPageScriptReach : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString d = folder();
        // What the page browser's web engine plays whatever codecs it was built with.
        const auto film = [&d](const char *name, const char *size, const char *tone) {
            return makeMedia({"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=2:size=%1:rate=10").arg(QLatin1String(size)), "-f", "lavfi",
                              "-i", QStringLiteral("sine=frequency=%1:duration=2").arg(QLatin1String(tone)), "-c:v", "libvpx", "-deadline",
                              "realtime", "-c:a", "libvorbis", "-shortest", d + u'/' + QLatin1String(name) + QStringLiteral("-film.webm")});
        };
        s_ready = !ffmpeg().isEmpty() && QDir().mkpath(d) && film("large", "320x180", "440") && film("small", "160x90", "660")
                  && makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=10", "-c:v", "mpeg4", "-an", d + "/picture.mp4"})
                  && makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", d + "/sound.m4a"});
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
    // Serves each row under /<prefix><n>/ and runs the helper on them two at a time; the results
    // in the rows' order. Two page browsers at once keep a busy machine's start-up of each
    // within the page budget, which is generous: the run ends on the page's events, not on it.
    static std::vector<RunResult> runAll(const QString &prefix, const std::vector<Row> &rows)
    {
        constexpr size_t AtOnce = 2;
        std::vector<std::unique_ptr<QProcess>> processes;
        std::vector<RunResult> results(rows.size());
        const auto finish = [&](size_t n) {
            QProcess &p = *processes[n];
            if (!p.waitForFinished(240000)) {
                p.kill();
                p.waitForFinished();
            }
            results[n].code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            results[n].out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
            results[n].err = QString::fromLocal8Bit(p.readAllStandardError());
        };
        for (size_t n = 0; n < rows.size(); ++n) {
            const QString base = QStringLiteral("/%1%2/").arg(prefix).arg(n);
            s_server->add(base + QStringLiteral("feature.webm"), readAll(film(QStringLiteral("small"))), "video/webm");
            s_server->add(base + QStringLiteral("decoy.webm"), readAll(film(QStringLiteral("large"))), "video/webm");
            s_server->add(base + QStringLiteral("picture.mp4"), readAll(folder() + QStringLiteral("/picture.mp4")), "video/mp4");
            s_server->add(base + QStringLiteral("sound.m4a"), readAll(folder() + QStringLiteral("/sound.m4a")), "audio/mp4");
            if (!rows[n].frame.isEmpty())
                s_server->add(base + QStringLiteral("player.html"), page(QStringLiteral("Player"), rows[n].frame.arg(base)), "text/html");
            s_server->add(base + QStringLiteral("page.html"), page(title(prefix, n), rows[n].body.arg(base)), "text/html");
            if (n >= AtOnce)
                finish(n - AtOnce);
            processes.push_back(std::make_unique<QProcess>());
            startReelgrab(*processes.back(), s_server->url(base + QStringLiteral("page.html")), 120);
        }
        for (size_t n = rows.size() > AtOnce ? rows.size() - AtOnce : 0; n < rows.size(); ++n)
            finish(n);
        return results;
    }
    static QString title(const QString &prefix, size_t n) { return QStringLiteral("Reach %1 %2").arg(prefix).arg(n); }
    // Runs the rows and checks each saved the film it names, and was run or read as its row says.
    static void expectFilms(const QString &prefix, const std::vector<Row> &rows)
    {
        const std::vector<RunResult> results = runAll(prefix, rows);
        for (size_t n = 0; n < rows.size(); ++n) {
            SCOPED_TRACE(rows[n].name);
            const RunResult &r = results[n];
            const QString base = QStringLiteral("/%1%2/").arg(prefix).arg(n);
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(QFileInfo(r.out).fileName(), title(prefix, n) + QStringLiteral(".webm"));
            EXPECT_EQ(whichFilm(r.out), rows[n].expected);
            EXPECT_EQ(s_server->gets(base + QStringLiteral("page.html")) > 1, rows[n].run);
            QFile::remove(r.out);
        }
    }

    static inline bool s_ready = false;
    static inline std::unique_ptr<TestHttpServer> s_server;
};

const QString kAutoplay = QStringLiteral("autoplay muted playsinline");

} // namespace

// A first video whose address a script changes after the page has loaded or as it runs (its
// src, its <source> and a reload, setAttribute on an element found by a selector the text does
// not resolve) plays the feature: the feature is saved, not the placeholder the text names.
TEST_F(ReelgrabPageScriptReach, AFirstVideoAScriptReaddressesIsSavedWithWhatItPlays)
{
    const QString stage = QStringLiteral("<div id=\"stage\"><video %1 src=\"%2decoy.webm\"></video></div>").arg(kAutoplay, QStringLiteral("%1"));
    expectFilms(QStringLiteral("addr"),
                {
                    {"the placeholder's src swapped after the load",
                     stage + QStringLiteral("<script>addEventListener('load', () => { const v = document.querySelector('#stage video');"
                                            " v.src = '%1feature.webm'; v.play(); });</script>"),
                     QStringLiteral("small")},
                    {"its <source> swapped and the video reloaded",
                     QStringLiteral("<video id=\"main\" %1><source src=\"%2decoy.webm\" type=\"video/webm\"></video>").arg(kAutoplay, QStringLiteral("%1"))
                         + QStringLiteral("<script>const s = document.querySelector('#main source'); s.src = '%1feature.webm';"
                                          " s.parentNode.load(); s.parentNode.play();</script>"),
                     QStringLiteral("small")},
                    {"setAttribute('src') on a video found by a child selector",
                     stage + QStringLiteral("<script>document.querySelector('#stage > video').setAttribute('src', '%1feature.webm');</script>"),
                     QStringLiteral("small")},
                    {"control: a script that only fills in a footer and toggles a menu",
                     stage + QStringLiteral("<nav class=\"menu\"></nav><footer><span id=\"year\"></span></footer><script>"
                                            "document.getElementById('year').textContent = new Date().getFullYear();\n"
                                            "document.querySelector('.menu').addEventListener('click', () => document.body.classList.toggle('open'));"
                                            "</script>"),
                     QStringLiteral("large"), false},
                });
}

// A later video a script moves into the first slot (appendChild, replaceWith), clones there, or
// brings first by removing the one before it, is the page's video.
TEST_F(ReelgrabPageScriptReach, AVideoAScriptMovesClonesOrBringsFirstIsSaved)
{
    const QString two = QStringLiteral("<div id=\"slot\"></div><video id=\"side\" %1 src=\"%2decoy.webm\"></video><p>Sidebar</p>"
                                       "<video id=\"feature\" %1 src=\"%2feature.webm\"></video>")
                            .arg(kAutoplay, QStringLiteral("%1"));
    expectFilms(QStringLiteral("move"),
                {
                    {"moved into the first slot",
                     two + QStringLiteral("<script>document.getElementById('slot').appendChild(document.getElementById('feature'));</script>"),
                     QStringLiteral("small")},
                    {"put in the sidebar video's place",
                     two + QStringLiteral("<script>document.getElementById('side').replaceWith(document.getElementById('feature'));</script>"),
                     QStringLiteral("small")},
                    {"cloned into the first slot",
                     two + QStringLiteral("<script>const c = document.getElementById('feature').cloneNode(true);"
                                          " document.getElementById('slot').append(c); c.play();</script>"),
                     QStringLiteral("small")},
                    {"the one before it removed", two + QStringLiteral("<script>document.getElementById('side').remove();</script>"),
                     QStringLiteral("small")},
                });
}

// A frame placed first whose document holds the video (written in its srcdoc, made by a script,
// written as markup, or written into the page by document.write) is the page's video, not the
// static file after it.
TEST_F(ReelgrabPageScriptReach, AFramesVideoPlacedFirstIsSaved)
{
    const QString later = QStringLiteral("<video %1 src=\"%2decoy.webm\"></video>").arg(kAutoplay, QStringLiteral("%1"));
    const QString frame = QStringLiteral("<video %1 src=\"%2feature.webm\"></video>").arg(kAutoplay, QStringLiteral("%1"));
    expectFilms(QStringLiteral("frame"),
                {
                    {"an iframe's srcdoc",
                     QStringLiteral("<iframe srcdoc=\"&lt;video %1 src=&quot;%2feature.webm&quot;&gt;&lt;/video&gt;\"></iframe>")
                             .arg(kAutoplay, QStringLiteral("%1"))
                         + later,
                     QStringLiteral("small")},
                    {"an iframe a script makes",
                     QStringLiteral("<div id=\"slot\"></div>") + later
                         + QStringLiteral("<script>const f = document.createElement('iframe'); f.src = '%1player.html';"
                                          " document.getElementById('slot').append(f);</script>"),
                     QStringLiteral("small"), true, frame},
                    {"an iframe written as markup",
                     QStringLiteral("<div id=\"slot\"></div>") + later
                         + QStringLiteral("<script>document.getElementById('slot').insertAdjacentHTML('afterbegin',"
                                          " '<iframe src=\"%1player.html\"></iframe>');</script>"),
                     QStringLiteral("small"), true, frame},
                    {"a template's markup written by document.write",
                     QStringLiteral("<script type=\"text/html\" id=\"tpl\">") + frame
                         + QStringLiteral("</script><script>document.write(document.getElementById('tpl').textContent);</script>") + later,
                     QStringLiteral("small")},
                });
}

// A muted picture-only video and an <audio> that one function of an object starts together,
// called by the Play button's onclick through the object's method, are one file: picture and
// sound the page starts together.
TEST_F(ReelgrabPageScriptReach, PictureAndSoundAnObjectsMethodStartsTogetherAreOneFile)
{
    const QString elements = QStringLiteral("<video id=\"picture\" src=\"%1picture.mp4\" muted playsinline></video>"
                                            "<audio id=\"sound\" src=\"%1sound.m4a\" preload=\"none\"></audio>"
                                            "<button onclick=\"player.toggle()\">Play</button>");
    const struct
    {
        const char *name;
        QString script;
        bool joined;
    } cases[] = {
        {"an object literal's method on its keys",
         QStringLiteral("const player = { video: document.getElementById('picture'), audio: document.getElementById('sound'),"
                        " playing: false,\n toggle() { if (this.playing) { this.video.pause(); this.audio.pause(); }"
                        " else { this.video.play(); this.audio.play(); } this.playing = !this.playing; } };"),
         true},
        {"a class whose constructor keeps both",
         QStringLiteral("class Player { constructor() { this.v = document.querySelector('#picture'); this.a = document.querySelector('#sound'); }\n"
                        " toggle() { Promise.all([this.v.play(), this.a.play()]); } }\nconst player = new Player();"),
         true},
        {"a class handed both by its constructor",
         QStringLiteral("class Player { constructor(video, audio) { this.video = video; this.audio = audio; this.playing = false; }\n"
                        " toggle() { if (this.playing) { this.video.pause(); this.audio.pause(); } else { this.video.play(); this.audio.play(); }\n"
                        "  this.playing = !this.playing; } }\n"
                        "const player = new Player(document.getElementById('picture'), document.getElementById('sound'));"),
         true},
        {"a function's constructor handed both, its prototype's method starting them",
         QStringLiteral("function Player(v, a) { this.v = v; this.a = a; }\n"
                        "Player.prototype.toggle = function () { Promise.all([this.a.play(), this.v.play()]); };\n"
                        "const v = document.querySelector('#picture'), a = document.querySelector('#sound'), player = new Player(v, a);"),
         true},
        {"a class handed both in an object of options",
         QStringLiteral("class Player { constructor(o) { this.v = o.video; this.a = o.audio; }\n"
                        " toggle() { this.v.play(); this.a.play(); } }\n"
                        "const player = new Player({ video: document.getElementById('picture'), audio: document.getElementById('sound') });"),
         true},
        {"control: the method starts the picture alone",
         QStringLiteral("const player = { video: document.getElementById('picture'), audio: document.getElementById('sound'),\n"
                        " toggle() { this.video.play(); } };"),
         false},
    };
    std::vector<Row> rows;
    for (const auto &c : cases)
        rows.push_back({c.name, elements + QStringLiteral("<script>%1</script>").arg(c.script)});
    const std::vector<RunResult> results = runAll(QStringLiteral("sync"), rows);
    for (size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE(cases[n].name);
        const RunResult &r = results[n];
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QFileInfo(r.out).fileName(), title(QStringLiteral("sync"), n) + QStringLiteral(".mp4"));
        EXPECT_EQ(packets({r.out}, QStringLiteral("v")), packets({folder() + QStringLiteral("/picture.mp4")}, QStringLiteral("v")));
        EXPECT_EQ(packets({r.out}, QStringLiteral("a")),
                  cases[n].joined ? packets({folder() + QStringLiteral("/sound.m4a")}, QStringLiteral("a")) : QStringList());
        if (cases[n].joined) {
            EXPECT_GT(s_server->gets(QStringLiteral("/sync%1/sound.m4a").arg(n)), 0);
        }
        QFile::remove(r.out);
    }
}
