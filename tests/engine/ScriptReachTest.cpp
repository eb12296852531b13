// Whether a page's text may decide its video alone: only where no script of the page can reach
// its media (make, move, clone, remove or re-address an element, write a frame, start playback,
// or run code the reader cannot see). Scripts that provably cannot keep the fast road.
#include "engine/PageHtml.h"
#include "engine/PageScripts.h"

#include <gtest/gtest.h>

#include <map>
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
    EXPECT_EQ(f.placeUnknown, c.run);
}

const std::string kTwo = "<div id='slot'></div><div id='stage'><video id='side' src='/v/side.mp4' autoplay muted></video></div>"
                         "<video id='feature' src='/v/feature.mp4' autoplay muted></video><span id='year'></span>";

} // namespace

TEST(corvidashScriptReach, ScriptsThatMoveCloneOrRemoveMediaAreRun)
{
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

TEST(corvidashScriptReach, ScriptsThatReaddressOrStartMediaAreRun)
{
    const Case cases[] = {
        {"src by a selector the text does not resolve", kTwo + "<script>document.querySelector('#stage video').src = '/v/f.mp4';</script>", true},
        {"a <source> swapped", kTwo + "<script>document.querySelector('#side source').src = '/v/f.mp4';</script>", true},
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
        PageScripts reader("http://www.example.com/");
        reader.read(c.script);
        ASSERT_EQ(reader.inStep().size(), c.pairs);
        if (c.pairs) {
            EXPECT_EQ(reader.inStep()[0].first.selector, "#pic");
            EXPECT_EQ(reader.inStep()[0].second.selector, "#snd");
        }
    }
}
