// What the script reader finds a page's scripts set up: one player per instance or set-up
// call, each with the element it plays in, and media elements played as one.
#include "engine/PageScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Relative addresses in the scripts resolve against this page. 'media/one.mpd' becomes
// at("/watch/media/one.mpd") because it sits beside page.html, while '/two.mpd' starts from the
// host root and becomes at("/two.mpd").
const std::string kBase = "http://www.example.com/watch/page.html";

// Builds an absolute address on the host kBase names, so an expected variant can be written in the
// tables by its path alone.
std::string at(const std::string &path)
{
    return "http://www.example.com" + path;
}

// A player as the table writes it: its element's selector and index, and its variants.
struct Want
{
    // Left empty when the player reaches no element the text tells, as with findVideo() in the
    // first table.
    std::string selector;
    // Position among the elements the selector matches, so getElementsByTagName('video')[1] gives
    // "video" and 1, while a lookup by id keeps 0.
    int index = 0;
    // Variant addresses in the order the script lists them, so video.js's 720p source comes before
    // its 360p one.
    std::vector<std::string> urls;
    // The table expects the zero-based position, among the scripts read, of the script this player
    // comes from. Only the case whose set-up finishes in the second script expects 1; every other
    // case keeps the default 0.
    int script = 0;
};

// Feeds the scripts to one reader in order, so a name bound in an earlier script still holds in a
// later one. Each player is then flattened into a Want, whose fields compare with plain equality.
std::vector<Want> playersOf(const std::vector<std::string> &scripts)
{
    // A fresh reader per call keeps the players of one case out of the next.
    PageScripts reader(kBase);
    for (const std::string &s : scripts)
        reader.read(s);
    std::vector<Want> out;
    for (const PageScripts::Player &p : reader.players()) {
        // urls starts empty and is filled from the player's variants just below, keeping their
        // order.
        Want w{p.element.selector, p.element.index, {}, p.script};
        for (const auto &v : p.variants)
            w.urls.push_back(v.url);
        out.push_back(w);
    }
    return out;
}

// The elements the reader found played as one, by their selectors.
std::vector<std::pair<std::string, std::string>> pairsOf(const PageScripts &reader)
{
    // Pairs keep the order the reader gives them, and so does the order inside each pair. The
    // tables put the element started first on the left.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &pair : reader.inStep())
        out.emplace_back(pair.first.selector, pair.second.selector);
    return out;
}

} // namespace

// Each case lists its players in the order the scripts set them up, and every field is compared. A
// player in the wrong element, at the wrong index, with an unresolved address or in the wrong
// script fails its case.
TEST(corvidashPageScripts, EachSetUpIsOnePlayerInTheElementItReaches)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> scripts;
        std::vector<Want> players;
    };
    // In the comments case only the DOMContentLoaded listener, which runs without a user's act,
    // yields a player. The commented, blocked and clicked loads yield none. In the regular
    // expression case, the quotes and slashes inside /['"]\/\//g and the division 4 / 2 must not
    // be read as the start of a string or comment, or the load after them would be lost. The last
    // case expects nothing from calls on objects that are no known player.
    const Case cases[] = {
        {"two hls.js instances, each attached after its source",
         {"if (Hls.isSupported()) {\n var a = new Hls(); a.loadSource('/s/small.m3u8'); a.attachMedia(document.getElementById('v1'));\n"
          " const v2 = document.querySelector('#v2'); let b = new Hls({debug: false}); b.loadSource(\"https://cdn.example/large.m3u8\");"
          " b.attachMedia(v2);\n}"},
         {{"#v1", 0, {at("/s/small.m3u8")}}, {"#v2", 0, {"https://cdn.example/large.m3u8"}}}},
        {"dash.js chained and named, an address held in a constant",
         {"const url = 'media/one.mpd';\n"
          "dashjs.MediaPlayer().create().initialize(document.querySelector('video.main'), url, true);\n"
          "var p = dashjs.MediaPlayer().create(); p.initialize(document.getElementsByTagName('video')[1], '/two.mpd', false);"},
         {{"video.main", 0, {at("/watch/media/one.mpd")}}, {"video", 1, {at("/two.mpd")}}}},
        {"dash.js attached and fed apart",
         {"var p = dashjs.MediaPlayer().create(); p.attachView($('#v')[0]); p.attachSource('/a.mpd');"},
         {{"#v", 0, {at("/a.mpd")}}}},
        {"video.js by id, its sources in the set-up and in src()",
         {"var one = videojs('p1', {sources: [{src: '/one/show.mpd', type: 'application/dash+xml'}]});\n"
          "videojs('#p2').src({src: '/two/show.mpd', type: 'application/dash+xml'});\n"
          "var three = videojs(document.getElementById('p3')); three.src([{src: '/three/hd.mp4', label: '720p'}, "
          "{src: '/three/sd.mp4', label: '360p'}]);"},
         {{"#p1", 0, {at("/one/show.mpd")}}, {"#p2", 0, {at("/two/show.mpd")}}, {"#p3", 0, {at("/three/hd.mp4"), at("/three/sd.mp4")}}}},
        {"Shaka and JW Player",
         {"const video = document.getElementById('s'); const player = new shaka.Player(video); await player.load('/s.mpd');\n"
          "jwplayer('jw').setup({file: '/jw.m3u8'});"},
         {{"#s", 0, {at("/s.mpd")}}, {"#jw", 0, {at("/jw.m3u8")}}}},
        {"a player that reaches no element the text tells stays with its script",
         {"var p = dashjs.MediaPlayer().create(); p.initialize(findVideo(), '/x.mpd', true);"},
         {{"", 0, {at("/x.mpd")}}}},
        {"names bound in one script hold in the next",
         {"var hls = new Hls(); var v = document.querySelector('#late');", "hls.loadSource('/late.m3u8'); hls.attachMedia(v);"},
         {{"#late", 0, {at("/late.m3u8")}, 1}}},
        {"comments, clicks and keys set up nothing",
         {"var h = new Hls();\n// h.loadSource('/commented.m3u8');\n/* h.loadSource('/blocked.m3u8'); */\n"
          "button.addEventListener('click', function () { h.loadSource('/clicked.m3u8'); });\n"
          "link.onclick = () => { videojs('x').src('/other.mp4'); };\n"
          "document.addEventListener('DOMContentLoaded', function () { h.loadSource('/loaded.m3u8'); h.attachMedia(document.getElementById('v')); });"},
         {{"#v", 0, {at("/loaded.m3u8")}}}},
        {"a regular expression with quotes and slashes before the set-up",
         {"var re = /['\"]\\/\\//g; var n = 4 / 2; var h = new Hls(); h.loadSource('/after.m3u8');"},
         {{"", 0, {at("/after.m3u8")}}}},
        {"calls on unknown objects and other keys set up nothing",
         {"player.src({src: '/unknown.mp4'}); var x = {load: '/a.mp4'}; x.load('/b.mp4'); obj.initialize(v, '/c.mpd');"},
         {}},
    };
    for (const auto &c : cases) {
        // Names the failing case in every message raised below it.
        SCOPED_TRACE(c.name);
        const auto got = playersOf(c.scripts);
        // ASSERT rather than EXPECT: on a size mismatch the loop would index c.players past its
        // end, so the case stops here.
        ASSERT_EQ(got.size(), c.players.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Adds the player's position to the trace, since a case with several players would
            // otherwise fail the same way for each of them.
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].selector, c.players[i].selector);
            EXPECT_EQ(got[i].index, c.players[i].index);
            EXPECT_EQ(got[i].urls, c.players[i].urls);
            EXPECT_EQ(got[i].script, c.players[i].script);
        }
    }
}

// Each case is one script. A pair names two elements that start together, the one started first on
// the left. The "kept at one time on each tick" case shows that setting one element's time from
// the other's is enough for a pair. So the play-handler case expects the same pair twice: once for
// moving the sound's time and once for starting it.
TEST(corvidashPageScripts, ElementsPlayedAsOne)
{
    struct Case
    {
        const char *name;
        std::string script;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // Cases named "control:" start at most one element per trigger, only pause, never get the
    // elements, or write play only inside a string or comment, so each expects no pair. The
    // forward cases reach the elements through helpers, constructors, prototypes, rest parameters,
    // lists, events, bind/call/apply and objects of arrows.
    const Case cases[] = {
        {"both started", "const v = document.getElementById('pic'); const a = document.getElementById('snd');\n"
                         "function go() { v.play(); a.play(); }\ngo();",
         {{"#pic", "#snd"}}},
        {"the sound started and moved in the picture's play handler",
         "var v = document.querySelector('#pic'), a = document.querySelector('#snd');\n"
         "v.addEventListener('play', () => { a.currentTime = v.currentTime; a.play(); });",
         {{"#pic", "#snd"}, {"#pic", "#snd"}}},
        {"kept at one time on each tick", "var v = $('#pic')[0]; var a = $('#snd').get(0);\n"
                                          "setInterval(function () { a.currentTime = v.currentTime; }, 500);",
         {{"#pic", "#snd"}}},
        {"one element started", "document.getElementById('pic').play();", {}},
        {"both started by one click handler", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                              "btn.onclick = function () { v.play(); a.play(); };",
         {{"#pic", "#snd"}}},
        {"the sound first, by a listener of a key", "const video = document.querySelector('#pic');\nconst audio = document.querySelector('#snd');\n"
                                                    "document.addEventListener('keydown', (e) => { if (e.key === ' ') { audio.play(); video.play(); } });",
         {{"#snd", "#pic"}}},
        {"both in a function a button's listener names", "const v = $('#pic')[0], a = $('#snd')[0];\n"
                                                         "function start() { a.currentTime = 0; a.play(); v.play(); }\nbutton.addEventListener('click', start);",
         {{"#snd", "#pic"}}},
        {"by an arrow handler without a body", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                               "go.addEventListener('click', () => Promise.all([a.play(), v.play()]));",
         {{"#snd", "#pic"}}},
        {"both handed to a class's constructor, started by one method",
         "class Player { constructor(video, audio) { this.video = video; this.audio = audio; }\n"
         " play() { this.video.play(); this.audio.play(); } }\n"
         "const player = new Player(document.getElementById('pic'), document.querySelector('#snd'));",
         {{"#pic", "#snd"}}},
        {"both handed to a function's constructor, started by a method of its prototype",
         "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
         "function Player(picture, sound, rate = 1) { this.p = picture; this.s = sound; }\n"
         "Player.prototype.start = function () { Promise.all([this.s.play(), this.p.play()]); };\nvar player = new Player(v, a);",
         {{"#snd", "#pic"}}},
        {"both handed to a constructor in an object of options",
         "class Player { constructor(o) { this.video = o.picture; this.audio = o.sound; }\n"
         " play() { this.video.play(); this.audio.play(); } }\n"
         "const player = new Player({ picture: document.getElementById('pic'), sound: document.getElementById('snd') });",
         {{"#pic", "#snd"}}},
        {"kept as rest parameters and started with forEach, by a click handler",
         "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
         "function playAll(...els) { els.forEach(e => e.play()); }\nbtn.onclick = () => playAll(v, a);",
         {{"#pic", "#snd"}}},
        {"an arrow's rest parameters after a plain one, started in a for-of loop",
         "const v = $('#pic')[0], a = $('#snd')[0];\nconst start = (when, ...media) => { for (const m of media) { m.currentTime = when; m.play(); } };\n"
         "button.addEventListener('click', () => start(0, a, v));",
         {{"#snd", "#pic"}}},
        {"each of a list written out, by a map inside Promise.all", "const v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                                    "go.onclick = () => Promise.all([v, a].map((e) => e.play()));",
         {{"#pic", "#snd"}}},
        {"each of a list of ids as global names, by forEach", "function go() { [window.pic, snd].forEach(function (m) { m.play(); }); }", {{"#pic", "#snd"}}},
        {"each match of a lookup of all, in a for-of loop", "function go() { for (const m of document.querySelectorAll('video, audio')) m.play(); }", {{"video, audio", "video, audio"}}},
        {"a list bound to a name, spread into another", "const all = document.getElementsByTagName('video');\n"
                                                        "btn.onclick = () => { for (const m of Array.from([...all])) m.play(); };",
         {{"video", "video"}}},
        {"what a dispatched event carries, started by its listener",
         "btn.onclick = () => document.dispatchEvent(new CustomEvent('go', { detail: [pic, snd] }));\n"
         "document.addEventListener('go', (e) => { for (const m of e.detail) m.play(); });",
         {{"#pic", "#snd"}}},
        {"a function playing its parameter, by call, apply and bind",
         "function start(m) { return m.play(); }\nfunction go() { const later = start.bind(null, snd); start.call(null, pic); later(); }\n"
         "function again() { start.apply(this, [snd]); start(pic); }",
         {{"#pic", "#snd"}, {"#snd", "#pic"}}},
        {"arrows kept in an object, called together", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                      "const starts = { picture: () => v.play(), sound() { a.play(); } };\n"
                                                      "function go() { Object.values(starts).forEach((f) => f()); }\nfunction again() { starts.sound(); starts.picture(); }",
         {{"#snd", "#pic"}, {"#pic", "#snd"}}},
        {"a function calling two that each play one", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                      "function showPicture() { v.play(); }\nconst playSound = () => a.play();\n"
                                                      "btn.onclick = () => { showPicture(); playSound(); };",
         {{"#pic", "#snd"}}},
        {"control: a list whose each is paused, the picture started", "function go() { pic.play(); [pic, snd].forEach((m) => m.pause()); }", {}},
        {"control: arrows of an object, each called by its own button",
         "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
         "const starts = { picture: () => v.play(), sound: () => a.play() };\none.onclick = () => starts.picture(); two.onclick = () => starts.sound();",
         {}},
        {"control: rest parameters each paused", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                 "function stopAll(...els) { els.forEach(e => e.pause()); }\nbtn.onclick = () => stopAll(v, a);",
         {}},
        {"control: rest parameters, one element a call", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                         "function playAll(...els) { els.forEach(e => e.play()); }\n"
                                                         "one.onclick = () => playAll(v); two.onclick = () => playAll(a);",
         {}},
        {"control: the constructor keeps both, each method starts one",
         "class Player { constructor(video, audio) { this.video = video; this.audio = audio; }\n"
         " show() { this.video.play(); } sound() { this.audio.play(); } }\n"
         "const player = new Player(document.getElementById('pic'), document.getElementById('snd'));",
         {}},
        {"control: a class never handed the elements", "class Player { constructor(video, audio) { this.video = video; this.audio = audio; }\n"
                                                       " play() { this.video.play(); this.audio.play(); } }\nconst player = new Player(1, 2);",
         {}},
        {"control: a click handler that plays one", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                    "btn.onclick = function () { v.play(); };",
         {}},
        {"control: two buttons, each playing one", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                   "one.addEventListener('click', () => { v.play(); });\ntwo.addEventListener('click', () => { a.play(); });",
         {}},
        {"control: two functions, each playing one", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                     "function showPicture() { v.play(); }\nfunction playSound() { a.play(); }\n"
                                                     "one.onclick = showPicture; two.onclick = playSound;",
         {}},
        {"control: 'play' only in a text and a comment", "var v = document.getElementById('pic'), a = document.getElementById('snd');\n"
                                                         "btn.onclick = function () { log('a.play()'); /* v.play() */ v.play(); };",
         {}},
    };
    // One reader per case, so pairs never carry over between cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageScripts reader(kBase);
        reader.read(c.script);
        // Comparing whole vectors checks the number of pairs, their order and the order inside
        // each pair at once.
        EXPECT_EQ(pairsOf(reader), c.pairs);
    }
}

// Media elements a script makes stand where only the running page shows; the reader says so,
// unless the making waits for a user's click.
TEST(corvidashPageScripts, ScriptsThatMakeMediaElementsAreNoticed)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> scripts;
        // True when the reader should report that the scripts make a video or audio element that
        // only the running page shows.
        bool makes;
    };
    // Tag names match whatever their case, as in AUDIO and VIDEO in a template, and markup bound
    // to a name first still counts. The negative cases are other tags, making that waits on a
    // click or key, text in comments and words that only look alike.
    const Case cases[] = {
        {"createElement of a video", {"const v = document.createElement('video'); v.src = ['a', '.mp4'].join(''); document.body.prepend(v);"}, true},
        {"createElement of an AUDIO", {"var a = document.createElement(\"AUDIO\"); box.appendChild(a);"}, true},
        {"markup written into an element", {"document.getElementById('slot').innerHTML = '<video src=\"x.mp4\" autoplay muted></video>';"}, true},
        {"markup in a template with a substitution", {"slot.insertAdjacentHTML('afterbegin', `<VIDEO src=\"${u}\"></VIDEO>`);"}, true},
        {"markup bound to a name first", {"const html = '<audio controls></audio>';\nholder.innerHTML = html;"}, true},
        {"a later script makes it", {"var x = 1;", "document.body.append(document.createElement('video'))"}, true},
        {"a div and an image", {"const d = document.createElement('div'); d.innerHTML = '<img src=a.png>'; document.body.append(d);"}, false},
        {"only on a click", {"button.addEventListener('click', () => { const v = document.createElement('video'); v.src = 'a.mp4'; document.body.append(v); });"}, false},
        {"only on a key, as a property handler", {"window.onkeydown = function () { holder.innerHTML = '<video src=a.mp4></video>'; };"}, false},
        {"named in a comment", {"// document.createElement('video')\n/* <video src=a.mp4> */ var n = 2;"}, false},
        {"a word that only looks alike", {"const createElementVideo = 'video'; log('<videos>');"}, false},
    };
    // Each case gets a fresh reader and reads all its scripts before asking, so the "a later
    // script makes it" case is judged across two reads.
    for (const Case &c : cases) {
        PageScripts reader(kBase);
        for (const std::string &s : c.scripts)
            reader.read(s);
        // The case name is streamed into the failure message in place of a scoped trace.
        EXPECT_EQ(reader.makesMediaElements(), c.makes) << c.name;
    }
}

// Handler attributes run on a user's act: what one starts together plays as one, whether it
// names the elements by the page's ids or through the names its scripts bound.
TEST(corvidashPageScripts, WhatOneHandlerAttributeStartsPlaysAsOne)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> handlers;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // Each string is one handler attribute. Bare pic and snd stand for the page's ids, and start()
    // is bound nowhere, so its control expects no pair.
    const Case cases[] = {
        {"ids as the page's names", {"snd.play(); pic.play()"}, {{"#snd", "#pic"}}},
        {"names a script bound", {"audio.play();video.play();return false;"}, {{"#snd", "#pic"}}},
        {"lookups by id", {"document.getElementById('pic').play(); document.getElementById('snd').play()"}, {{"#pic", "#snd"}}},
        {"control: two buttons, each playing one", {"pic.play()", "snd.play()"}, {}},
        {"control: pausing one, playing the other", {"pic.pause(); snd.play()"}, {}},
        {"a function that starts each element it is given", {"playAll(pic, snd)"}, {{"#pic", "#snd"}}},
        {"control: a function the handler calls", {"start()"}, {}},
        {"each of a list of ids", {"[pic, snd].forEach(m => m.play())"}, {{"#pic", "#snd"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageScripts reader(kBase);
        // The preamble binds video to #pic and audio to #snd and defines playAll. The cases "names
        // a script bound" and "a function that starts each element it is given" rely on these.
        reader.read("const video = document.getElementById('pic'); const audio = document.getElementById('snd');\n"
                    "function playAll(...els) { els.forEach(e => e.play()); }");
        // Each handler is read on its own, so two handlers that each play one element form no
        // pair, as the two-button control expects.
        for (const std::string &h : c.handlers)
            reader.readHandler(h);
        // The preamble alone starts nothing, so every pair compared here comes from the handlers.
        EXPECT_EQ(pairsOf(reader), c.pairs);
    }
}

// A hostile page's script that starts elements in tens of thousands of functions and gives
// them addresses as often is read in one pass, and what it yields stays bounded.
TEST(corvidashPageScripts, AHostileScriptsPairsAndAddressesStayBounded)
{
    // Builds one script of 50000 functions. Each starts #pic and a distinct #sndN, then gives v a
    // new address, so a tally without a bound would hold 50000 pairs and 50000 addresses.
    std::string script = "var v = document.getElementById('pic'), a = document.getElementById('snd');\n";
    for (int i = 0; i < 50000; ++i)
        script += "function f" + std::to_string(i) + "() { v.play(); document.getElementById('snd" + std::to_string(i) + "').play(); v.src = u"
                  + std::to_string(i) + "; }\n";
    PageScripts reader(kBase);
    reader.read(script);
    // The reader is expected to keep exactly 64 pairs from the 50000 functions.
    EXPECT_EQ(reader.inStep().size(), 64u);
    // The first pair kept is f0's, whose #pic is started before #snd0.
    EXPECT_EQ(reader.inStep().front().first.selector, "#pic");
    // The 50000 assignments to v.src are likewise expected to leave exactly 64 entries.
    EXPECT_EQ(reader.readdressed().size(), 64u);
    // Each function calls the one before twice: what a call reaches doubles at each, and stays bounded.
    std::string chain = "var v = document.getElementById('pic'), a = document.getElementById('snd');\nfunction f0() { v.play(); a.play(); }\n";
    // f0 plays both elements. Each later fi calls f(i-1) twice and also plays both through
    // forEach, so following every call would walk about 2^19999 paths through f19999.
    for (int i = 1; i < 20000; ++i)
        chain += "function f" + std::to_string(i) + "() { f" + std::to_string(i - 1) + "(); f" + std::to_string(i - 1) + "(); [v, a].forEach((m) => m.play()); }\n";
    PageScripts chained(kBase);
    chained.read(chain);
    // Exactly one #pic, #snd pair is expected from all 20000 functions, although each of them
    // plays both elements.
    EXPECT_EQ(pairsOf(chained), (std::vector<std::pair<std::string, std::string>>{{"#pic", "#snd"}}));
}
