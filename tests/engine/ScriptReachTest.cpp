// Whether a page's text may decide its video alone: only where no script of the page can reach
// its media (make, move, clone, remove or re-address an element, write a frame, start playback,
// or run code the reader cannot see). Scripts that provably cannot keep the fast road.
#include "engine/PageHtml.h"
#include "engine/PageScripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::string kPage = "http://www.example.com/watch/page.html";

struct Case
{
    const char *name;
    std::string body;
    bool run;
    std::map<std::string, std::string> external = {}; // the page's scripts by address; others are unread
};

void expectRuns(const Case &c)
{
    SCOPED_TRACE(c.name);
    const auto f = PageHtml::read("<html><body>" + c.body + "</body></html>", kPage, [&](const std::string &url) {
        const auto known = c.external.find(url);
        return known == c.external.end() ? std::string() : known->second;
    });
    // placeUnknown is checked against run, so it must be true exactly for the cases this file says
    // are run, and false for every case marked control.
    EXPECT_EQ(f.placeUnknown, c.run);
}

// A page of pages/no-media, its includes written in and its video named.
std::string noMediaPage(const std::string &name)
{
    // A path that cannot be opened reads as an empty string rather than failing; the caller's
    // check that a page exceeds 1000 characters is what catches a missing page.
    const auto read = [](const std::string &path) {
        std::ifstream in(std::string(PAGE_SCRIPTS_DIR) + "/" + path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::string page = read("no-media/" + name);
    // "/*include path*/" is replaced by that file's text (no <regex>: GCC 12 warns inside it).
    const std::string open = "/*include ", close = "*/";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        const size_t end = page.find(close, at + open.size());
        if (end == std::string::npos)
            break;
        const std::string included = read(page.substr(at + open.size(), end - at - open.size()));
        page.replace(at, end + close.size() - at, included);
    }
    // Each "%VIDEO%" (7 characters) becomes "/v/harbour.mp4". Searching again from the start
    // cannot loop, because the replacement holds no marker. The page test later expects the first
    // media found to be this address, resolved against kPage.
    for (size_t at = page.find("%VIDEO%"); at != std::string::npos; at = page.find("%VIDEO%"))
        page.replace(at, 7, "/v/harbour.mp4");
    return page;
}

// Two autoplaying muted videos, "side" inside the holder "stage" and "feature" outside it, plus an
// empty "slot" and a "year" span. Scripts name these ids as bare globals (slot, feature, side), so
// cases may reach an element without any lookup call.
const std::string kTwo = "<div id='slot'></div><div id='stage'><video id='side' src='/v/side.mp4' autoplay muted></video></div>"
                         "<video id='feature' src='/v/feature.mp4' autoplay muted></video><span id='year'></span>";

} // namespace

// Direct DOM moves, clones, removals and markup rewrites of the videos or their holder must be
// run. This holds even when the method is reached by a string or a computed name. Controls show
// that a classList's remove and a move done only inside a click listener leave the text in charge.
TEST(corvidashScriptReach, ScriptsThatMoveCloneOrRemoveMediaAreRun)
{
    // Each case appends its script after kTwo, so the elements it names already exist in the
    // markup the reader sees.
    const Case cases[] = {
        {"appendChild of a page's video", kTwo + "<script>slot.appendChild(document.getElementById('feature'));</script>", true},
        {"replaceWith", kTwo + "<script>document.getElementById('side').replaceWith(document.getElementById('feature'));</script>", true},
        {"cloneNode", kTwo + "<script>const c = document.getElementById('feature').cloneNode(true); slot.append(c);</script>", true},
        {"remove", kTwo + "<script>document.getElementById('side').remove();</script>", true},
        {"insertBefore on the body", kTwo + "<script>document.body.insertBefore(feature, document.body.firstChild);</script>", true},
        {"prepend", kTwo + "<script>stage.prepend(document.querySelector('#feature'));</script>", true},
        {"a method by its name in a text", kTwo + "<script>slot['appendChild'](feature);</script>", true},
        {"a method by a computed name", kTwo + "<script>const how = ['append', 'Child'].join(''); slot[how](feature);</script>", true},
        {"the body's markup rewritten", kTwo + "<script>document.body.innerHTML += '<p>hi</p>';</script>", true},
        {"the text of the videos' holder replaced", kTwo + "<script>document.getElementById('stage').textContent = '';</script>", true},
        {"control: a class list's own remove", kTwo + "<script>document.body.classList.remove('loading');</script>", false},
        {"control: moving only on a click",
         kTwo + "<script>document.getElementById('year').addEventListener('click', () => slot.appendChild(feature));</script>", false},
    };
    for (const auto &c : cases)
        expectRuns(c);
}

// Changing a video's address (src, setAttribute, a source child, currentSrc handed on), starting
// it or seeking it makes a page run. This includes through selectors, load handlers and another
// video's play handler. A click handler, a non-media element, a selector that matches nothing and
// a sound synced inside a play handler do not.
TEST(corvidashScriptReach, ScriptsThatReaddressOrStartMediaAreRun)
{
    const Case cases[] = {
        {"src by a selector the text does not resolve", kTwo + "<script>document.querySelector('#stage video').src = '/v/f.mp4';</script>", true},
        {"a <source> swapped", "<video id='alt' autoplay muted><source src='/v/alt.mp4'></video>" + kTwo + "<script>document.querySelector('#alt source').src = '/v/f.mp4';</script>",
         true},
        {"control: a <source> the page does not hold", kTwo + "<script>document.querySelector('#side source').src = '/v/f.mp4';</script>", false},
        {"setAttribute('src') on an element of a child selector",
         kTwo + "<script>document.querySelector('#stage > video').setAttribute('src', '/v/f.mp4');</script>", true},
        {"an attribute named by a computed text", kTwo + "<script>side.setAttribute(name, value);</script>", true},
        {"currentSrc handed on", kTwo + "<script>const a = document.getElementById('side'); a.src = b.currentSrc;</script>", true},
        {"a video started", kTwo + "<script>const v = document.getElementById('feature'); v.play();</script>", true},
        {"a video moved to a time", kTwo + "<script>document.getElementById('feature').currentTime = 30;</script>", true},
        {"started in a load handler attribute", kTwo + "<img src='/a.png' onload=\"feature.play()\">", true},
        {"control: a footer's year and a theme attribute",
         kTwo + "<script>document.getElementById('year').textContent = new Date().getFullYear();\n"
                "document.getElementById('year').setAttribute('data-theme', 'dark');</script>",
         false},
        {"control: started only on a button's click", kTwo + "<button onclick=\"feature.play()\">Play</button>", false},
        {"control: a sound started and kept at the video's time in its play handler",
         kTwo + "<audio id='snd' src='/a/s.m4a'></audio><script>const v = document.getElementById('feature'), a = document.getElementById('snd');\n"
                "v.addEventListener('play', () => { a.currentTime = v.currentTime; a.play(); });</script>",
         false},
        {"a video started in another's play handler",
         kTwo + "<script>const v = document.getElementById('side'), f = document.getElementById('feature');\n"
                "v.addEventListener('play', () => f.play());</script>",
         true},
        {"control: an image re-addressed", "<img id='logo' src='/a.png'>" + kTwo + "<script>document.getElementById('logo').src = '/b.png';</script>", false},
    };
    for (const auto &c : cases)
        expectRuns(c);
}

// Content the text reader cannot see as the running page would (frame documents holding media or
// scripts, frames made by script, written markup, eval, string timers, module imports, unread
// external scripts, navigation away) makes a page run.
TEST(corvidashScriptReach, FramesAndCodeTheTextCannotReadAreRun)
{
    const Case cases[] = {
        {"an iframe's srcdoc holding a video", "<iframe srcdoc=\"<video src='/v/f.mp4'></video>\"></iframe>" + kTwo, true},
        {"an iframe's srcdoc holding a script", "<iframe srcdoc=\"<p>x</p><script>parent.x()</script>\"></iframe>" + kTwo, true},
        {"an iframe a script makes", kTwo + "<script>const f = document.createElement('iframe'); f.src = '/p.html'; slot.append(f);</script>", true},
        {"document.write of a template", kTwo + "<script>document.write(document.getElementById('tpl').textContent);</script>", true},
        {"markup written into a frame", kTwo + "<script>frames[0].contentDocument.body.innerHTML = x;</script>", true},
        {"eval", kTwo + "<script>eval(atob('c2lkZS5yZW1vdmUoKQ=='));</script>", true},
        {"code in a timer's text", kTwo + "<script>setTimeout('side.remove()', 10);</script>", true},
        {"a module import", kTwo + "<script type='module'>import { mount } from './player.mjs'; mount();</script>", true},
        {"another site's script, unread", kTwo + "<script src='https://cdn.example.net/player.js'></script>", true},
        {"the page's own script that moves the video", kTwo + "<script src='/js/a.js'></script>", true, {{"http://www.example.com/js/a.js", "slot.append(feature);"}}},
        {"another page loaded in its place", kTwo + "<script>if (!window.ok) location.href = '/other.html';</script>", true},
        {"control: an iframe's srcdoc of text alone", "<iframe srcdoc=\"<p>Chapter list</p>\"></iframe>" + kTwo, false},
        {"control: the page's own script that touches no media", kTwo + "<script src='/js/a.js'></script>", false, {{"http://www.example.com/js/a.js", "window.dataLayer = window.dataLayer || []; function gtag() { dataLayer.push(arguments); }"}}},
        {"control: reading the address and the video's state",
         kTwo + "<script>console.log(location.pathname); if (document.getElementById('side').paused) console.log('paused');</script>", false},
        {"control: no script", kTwo, false},
    };
    for (const auto &c : cases)
        expectRuns(c);
}

// A picture and a sound one method of an object starts are one pair, whether the object keeps
// them under keys or its constructor keeps them on this.
TEST(corvidashScriptReach, AnObjectsMethodStartsItsKeysElementsTogether)
{
    // pairs is how many picture-and-sound pairs inStep() must report for the script.
    const struct
    {
        const char *name;
        std::string script;
        size_t pairs;
    } cases[] = {
        {"an object literal's keys", "const player = { video: document.getElementById('pic'), audio: document.getElementById('snd'),\n"
                                     " toggle() { if (this.on) { this.video.pause(); } else { this.video.play(); this.audio.play(); } } };",
         1},
        {"a constructor's this", "class P { constructor() { this.v = document.querySelector('#pic'); this.a = document.querySelector('#snd'); }\n"
                                 " start() { return Promise.all([this.v.play(), this.a.play()]); } }",
         1},
        {"by the object's name", "var p = { v: document.getElementById('pic'), a: document.getElementById('snd') };\n"
                                 "function go() { p.v.play(); p.a.play(); }",
         1},
        {"control: the method starts one", "const player = { video: document.getElementById('pic'), toggle() { this.video.play(); } };", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reader per case, so no case sees pairs found in another's script.
        PageScripts reader("http://www.example.com/");
        reader.read(c.script);
        // ASSERT stops the case here when the count is wrong, so the indexing below only runs when
        // a pair exists.
        ASSERT_EQ(reader.inStep().size(), c.pairs);
        if (c.pairs) {
            // Each pair holds the picture first and the sound second, identified by selector. Both
            // getElementById('pic') and querySelector('#pic') are expected to come out as "#pic".
            EXPECT_EQ(reader.inStep()[0].first.selector, "#pic");
            EXPECT_EQ(reader.inStep()[0].second.selector, "#snd");
        }
    }
}

// Pages of real size whose scripts touch no media (a real analytics bundle inline, a list rendered
// from JSON, web components, an app a real library renders) are decided by their text; the same
// pages with one more line that reaches their video, or the video inside what their code owns,
// are run.
TEST(corvidashScriptReach, PagesWhoseScriptsTouchNoMediaKeepTheirText)
{
    // from and to edit a real-sized page before it is read: the first occurrence of from is
    // replaced by to, and an empty from leaves the page as it stands.
    const struct
    {
        const char *name, *page;
        std::string from, to; // the page with this text replaced by that
        bool run;
    } cases[] = {
        {"an analytics bundle", "analytics.html", "", "", false},
        {"the same re-addressing its video", "analytics.html", "</body>", "<script>document.querySelector('article video').src = '/v/ad.mp4';</script></body>", true},
        {"the same loading another site's script", "analytics.html", "</body>",
         "<script>var s = document.createElement('script'); s.src = 'https://cdn.example.net/player.js'; document.head.appendChild(s);</script></body>", true},
        {"a list rendered from JSON", "json-list.html", "", "", false},
        {"the same list put where the video is", "json-list.html", "getElementById('catalogue-list')", "querySelector('body')", true},
        {"web components", "components.html", "", "", false},
        {"the same with the video in a component", "components.html", "<strong slot=\"title\">Anchor</strong>",
         "<strong slot=\"title\">Anchor</strong><video src=\"/v/anchor.mp4\"></video>", true},
        {"an app a library renders", "rendered.html", "", "", false},
        {"the same rendered into the body", "rendered.html", "document.getElementById('app')", "document.body", true},
        {"the same making its own video", "rendered.html", "h('td', null, props.s.at)", "h('td', null, h('video', { src: '/v/' + props.s.id + '.mp4' }))", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The includes are written in and %VIDEO% is named, so the reader sees one self-contained
        // page.
        std::string page = noMediaPage(c.page);
        // Guards against a page missing from PAGE_SCRIPTS_DIR, which would otherwise read as empty
        // and pass the not-run cases vacuously.
        ASSERT_GT(page.size(), 1000u);
        if (!c.from.empty()) {
            const size_t at = page.find(c.from);
            // A from that is not found fails the case instead of silently reading the unedited
            // page.
            ASSERT_NE(at, std::string::npos);
            page.replace(at, c.from.size(), c.to);
        }
        // No external script is supplied, so anything loaded by address reads as empty text.
        const auto f = PageHtml::read(page, kPage, [](const std::string &) { return std::string(); });
        EXPECT_EQ(f.placeUnknown, c.run);
        // Whether or not the page must be run, the reader still finds the video in the text, and
        // the first media must be the one named for %VIDEO%.
        ASSERT_FALSE(f.medias.empty());
        EXPECT_EQ(f.medias.front().url, "http://www.example.com/v/harbour.mp4");
    }
}

// What a script does to an element it looks up decides, not that it uses the DOM: its own
// elements, a list's container, the head and body taking new elements are nothing of the media's.
TEST(corvidashScriptReach, OnlyWhatReachesTheMediaOrWhatHoldsItCounts)
{
    // The film sits inside "stage" within "main", beside an empty list "list" and outside a
    // separate audio "music". So cases can touch near, around or apart from the video.
    const std::string page = "<header id='top'><nav class='menu'></nav></header><main id='main'><div id='stage'>"
                             "<video id='film' src='/v/film.mp4'></video></div><ul id='list'></ul></main>"
                             "<audio id='music' src='/a/music.mp3'></audio>";
    // A script counts only by what it does to the film or an element holding it. Its own new
    // elements, the list, head and body receiving new children, observers, measurements and
    // starting the separate sound are controls. Emptying the film's holder, handing it or the body
    // to code, reaching it by built selectors, relatives, window names, custom elements, cloned
    // templates, jQuery, or creating a media element by a runtime name are run.
    const Case cases[] = {
        {"control: its own elements made, filled, moved and removed",
         page + "<script>var d = document.createElement('div'); d.innerHTML = '<b>x</b>'; d.remove(); var p = document.createElement('p');"
                " p.appendChild(d); p.textContent = ''; p.replaceWith(d); d.cloneNode(true);</script>",
         false},
        {"control: a list filled through a name, the head and the body given new elements",
         page + "<script>var l = document.getElementById('list'); l.innerHTML = ''; l.appendChild(document.createElement('li'));\n"
                "(document.head || document.documentElement).appendChild(document.createElement('style'));\n"
                "document.body.appendChild(document.createElement('div')); document.body.classList.add('ready');</script>",
         false},
        {"control: the page observed and measured", page + "<script>new MutationObserver(function () {}).observe(document.body || document.documentElement,"
                                                           " { childList: true, subtree: true }); getComputedStyle(document.body);"
                                                           " var h = document.documentElement.scrollHeight;</script>",
         false},
        {"control: the sound started", page + "<script>document.getElementById('music').play();</script>", false},
        {"control: a selector put together that names no media", page + "<script>var n = 'q'; document.querySelectorAll('input[name=' + n + ']')"
                                                                        ".forEach(function (i) { i.remove(); });</script>",
         false},
        {"the film's holder emptied through a name", page + "<script>var s = document.getElementById('stage'); s.innerHTML = '';</script>", true},
        {"the film handed to a function", page + "<script>mount(document.querySelector('#stage video'));</script>", true},
        {"the body handed to a renderer", page + "<script>render(app(), document.body);</script>", true},
        {"an element a selector put together finds, removed", page + "<script>var k = 'film'; document.querySelector('#' + k).remove();</script>", true},
        {"the film reached from its holder's child", page + "<script>document.getElementById('stage').firstElementChild.remove();</script>", true},
        {"the list's parent emptied", page + "<script>document.getElementById('list').parentNode.innerHTML = '';</script>", true},
        {"the film's id as the page's name", page + "<script>window.film.currentTime = 10;</script>", true},
        {"a custom element holding the film", "<x-stage><video src='/v/film.mp4'></video></x-stage><script>customElements.define('x-stage',"
                                              " class extends HTMLElement { connectedCallback() { this.innerHTML = ''; } });</script>",
         true},
        {"a template with a video cloned", page + "<template id='t'><video src='/v/t.mp4'></video></template><script>"
                                                  "document.getElementById('list').append(document.getElementById('t').content.cloneNode(true));</script>",
         true},
        {"a made element named at run time, the page's scripts holding a media name",
         page + "<script>var kinds = ['video', 'img']; document.getElementById('list').append(document.createElement(kinds[0]));</script>", true},
        {"jQuery moving the film", page + "<script>$('#film').appendTo('#list');</script>", true},
        {"jQuery re-addressing the film", page + "<script>$('#stage video').attr('src', '/v/other.mp4');</script>", true},
        {"control: jQuery filling the list and reading the film", page + "<script>$('#list').append('<li>one</li>').addClass('full');"
                                                                         " var d = $('#film').attr('src');</script>",
         false},
        {"control: a made element named at run time, no media name held",
         page + "<script>var kinds = ['li', 'img']; document.getElementById('list').append(document.createElement(kinds[0]));"
                " if (x.tagName === 'VIDEO') {} switch (t) { case 'video': break; }</script>",
         false},
    };
    for (const auto &c : cases)
        expectRuns(c);
}
