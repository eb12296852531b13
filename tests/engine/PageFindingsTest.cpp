// What the engine reads out of a page's HTML before fetching anything: which <source> is the
// largest, and media addresses kept in player set-ups.
#include "engine/Corvidash.h"
#include "engine/PageHtml.h"
#include "engine/PageSniffer.h"
#include "engine/PlayerConfig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Every case is parsed as if read from this address, so relative addresses resolve against its
// folder: "media/show.m3u8" becomes at("/watch/media/show.m3u8"), and
// "//cdn.example.net/a/manifest" takes its http scheme.
const std::string kPage = "http://www.example.com/watch/page.html";

// Builds an absolute address on the page's host so expectations can be written as paths. No slash
// is added, so every path passed here starts with '/'.
std::string at(const std::string &path)
{
    return "http://www.example.com" + path;
}

// Collects the addresses of the findings in the order the parser returned them. Every comparison
// against this list is order-sensitive, so the order is part of what each test checks, not only
// the set.
std::vector<std::string> urlsOf(const PageSniffer::Findings &f)
{
    std::vector<std::string> out;
    for (const auto &m : f.medias)
        out.push_back(m.url);
    return out;
}

// One field of every media found, in order.
std::vector<int> each(const PageSniffer::Findings &f, int PageSniffer::Media::*field)
{
    // m.*field reads whichever int member the caller points at. The tests pass height, format and
    // rank, so those members must be plain int for the pointer-to-member type to match.
    std::vector<int> out;
    for (const auto &m : f.medias)
        out.push_back(m.*field);
    return out;
}

} // namespace

// Every case puts its sources inside one <video>, so only the ranking among one element's sources
// is tested. Height comes from res, label, height, a width read as 16:9, or a named quality. A
// source of unknown height reports 0 and goes after every known one.
TEST(corvidashPageFindings, SourcesRankLargestFirstThenPageOrder)
{
    struct Case
    {
        const char *name;
        std::string sources;
        std::vector<std::string> order;
        std::vector<int> heights;
    };
    // Worked values: label 'HD 1080p' gives 1080; width='1280' gives 1280*9/16 = 720;
    // data-quality='hd720' gives 720; label='4K' gives 2160. The last case expects y (360) first,
    // then x and z at 0 in their page order.
    const Case cases[] = {
        {"res of any number", "<source src='/v/s.mp4' res='360'><source src='/v/l.mp4' res='740'>",
         {at("/v/l.mp4"), at("/v/s.mp4")}, {740, 360}},
        {"label heights", "<source src='/a.mp4' label='480p'><source src='/b.mp4' label='HD 1080p'><source src='/c.mp4' label='720p'>",
         {at("/b.mp4"), at("/c.mp4"), at("/a.mp4")}, {1080, 720, 480}},
        {"height, and a width of 16:9", "<source src='/w.mp4' width='1280'><source src='/h.mp4' height='1080'>",
         {at("/h.mp4"), at("/w.mp4")}, {1080, 720}},
        {"4K named in words", "<source src='/hd.mp4' data-quality='hd720'><source src='/uhd.mp4' label='4K'>",
         {at("/uhd.mp4"), at("/hd.mp4")}, {2160, 720}},
        {"equal sizes keep the page order", "<source src='/1.webm' res='720'><source src='/2.mp4' res='720'>",
         {at("/1.webm"), at("/2.mp4")}, {720, 720}},
        {"unknown sizes after known ones, in page order",
         "<source src='/x.mp4'><source src='/y.mp4' label='360p'><source src='/z.mp4'>",
         {at("/y.mp4"), at("/x.mp4"), at("/z.mp4")}, {360, 0, 0}},
    };
    for (const auto &c : cases) {
        // Adds the case name to any failure inside this iteration, so a failed EXPECT in the loop
        // says which case broke.
        SCOPED_TRACE(c.name);
        // The snippet is wrapped in a whole document so the parser sees a realistic page, not a
        // fragment.
        const auto f = PageSniffer::parseHtml("<html><body><video>" + c.sources + "</video></body></html>", kPage);
        EXPECT_EQ(urlsOf(f), c.order);
        // Heights are gathered in the same order as the addresses, so a mismatch here with
        // matching addresses means the sizes were read wrong, not ranked wrong.
        std::vector<int> heights;
        for (const auto &m : f.medias)
            heights.push_back(m.height);
        EXPECT_EQ(heights, c.heights);
    }

    // The type says the format, parameters and case aside; without a type the address does.
    const auto typed = PageSniffer::parseHtml(
        "<video><source src='/v/a' type='Video/WebM; codecs=\"vp9\"'><source src='/v/b.m3u8' type='application/x-mpegURL'>"
        "<source src='/v/c.mp4'></video>",
        kPage);
    // ASSERT rather than EXPECT: the three index reads below would go past the end if fewer media
    // were found.
    ASSERT_EQ(typed.medias.size(), 3u);
    // 'Video/WebM; codecs="vp9"' must still count as WebM: the parameter and the capitals are
    // dropped before the type is compared.
    EXPECT_EQ(typed.medias[0].format, CORVIDASH_FORMAT_WEBM);
    // The HLS type maps to the TS format even though the address itself also ends in .m3u8.
    EXPECT_EQ(typed.medias[1].format, CORVIDASH_FORMAT_TS);
    // With no type attribute the format falls back to the address's .mp4 ending.
    EXPECT_EQ(typed.medias[2].format, CORVIDASH_FORMAT_MP4);
}

// Media addresses written inside inline scripts, found without running them. Only a literal string
// under a key or in a list counts; a string the script combines, indexes or transforms is expected
// to yield nothing.
TEST(corvidashPageFindings, PlayerSetUpsInInlineScripts)
{
    struct Case
    {
        const char *name;
        // A leading '<' marks a case that supplies its own element, used for the JSON script whose
        // type attribute matters.
        std::string script; // inside <script>…</script>, or a whole element when it starts with '<'
        std::vector<std::string> urls;
        std::vector<int> heights;
    };
    const Case cases[] = {
        {"one file, relative", "jwplayer('p').setup({ file: \"media/show.m3u8\", image: \"/poster.jpg\" });", {at("/watch/media/show.m3u8")}, {0}},
        {"sources with labels, largest first",
         "jwplayer('p').setup({sources: [{file: '/v/clip_360.mp4', label: '360p'}, {file: '/v/clip_720.mp4', label: '720p'}]});",
         {at("/v/clip_720.mp4"), at("/v/clip_360.mp4")},
         {720, 360}},
        {"protocol-relative with its type", "var player = videojs('v'); player.src({src: '//cdn.example.net/a/manifest', type: 'application/dash+xml'});", {"http://cdn.example.net/a/manifest"}, {0}},
        {"escaped slashes in JSON",
         "<script type='application/json'>{\"video\":{\"hls\":\"https:\\/\\/media.example\\/x\\/master.m3u8\","
         "\"dash\":\"\\/x\\/manifest.mpd\"}}</script>",
         {"https://media.example/x/master.m3u8", at("/x/manifest.mpd")},
         {0, 0}},
        {"unicode-escaped slashes", "window.__DATA__ = {\"file\":\"\\u002Fm\\u002Fclip.mp4?t=1\\u0026s=2\"};", {at("/m/clip.mp4?t=1&s=2")}, {0}},
        {"sizes as numbers", "new Plyr('#p').source = {type: 'video', sources: [{ src: '/v/576.mp4', type: 'video/mp4', size: 576 },"
                             " { src: '/v/1080.mp4', type: 'video/mp4', size: 1080 }]};",
         {at("/v/1080.mp4"), at("/v/576.mp4")},
         {1080, 576}},
        {"an address of no extension under a stream key", "config = {hls_url: '/play?id=5', title: 'x'};", {at("/play?id=5")}, {0}},
        {"an address that names no file under a key that names the video: kept to be read",
         "jwplayer('p').setup({file: '/media/master', image: '/still'});",
         {at("/media/master")},
         {0}},
        {"a list of plain addresses", "setup({sources: [\"a.webm\", \"a.mp4\"]})", {at("/watch/a.webm"), at("/watch/a.mp4")}, {0, 0}},
        // What a script computes from pieces is no address: the run shows what it makes.
        {"a list the script joins", "v.src = ['/media/picture', '.mp4'].join('');", {}, {}},
        {"a list the script concatenates", "config = {sources: ['/m/a'].concat(['.webm'])};", {}, {}},
        {"a list the script picks from", "v.src = ['/m/a.mp4', '/m/b.mp4'][n];", {}, {}},
        {"a piece the script adds to", "setup({file: '/media/pic' + 'ture.mp4', hls: base + '.m3u8'});", {}, {}},
        {"a piece the script computes on", "v.src = 'clip.mp4'.replace('clip', name);", {}, {}},
        {"pieces inside a list", "setup({sources: ['/m/' + name + '.mp4', '/m/whole.webm']});", {at("/m/whole.webm")}, {0}},
        {"a whole address beside a joined one kept",
         "setup({file: '/m/a.mp4', title: 'x'}); v.src = ['/m/b', '.mp4'].join('');",
         {at("/m/a.mp4")},
         {0}},
        {"other keys and non-media values are left alone",
         "var x = {url: '/about', file: '/img/logo.png', poster: '/p.mp4x', name: 'clip.mp4', 'src': 'javascript:void(0)'};",
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // front() needs a non-empty script, as every case here has; a case starting with '<' is
        // used whole, any other is wrapped in a plain <script> element.
        const std::string element = c.script.front() == '<' ? c.script : "<script>" + c.script + "</script>";
        // Scripts are placed in <head> with an empty body, so no media element exists and every
        // finding must come from script text.
        const auto f = PageSniffer::parseHtml("<html><head>" + element + "</head><body></body></html>", kPage);
        EXPECT_EQ(urlsOf(f), c.urls);
        std::vector<int> heights;
        for (const auto &m : f.medias)
            heights.push_back(m.height);
        EXPECT_EQ(heights, c.heights);
    }
}

// Addresses kept in attributes: data-* set-ups in JSON, lazy-loading attributes, srcset-like lists
// and sources inside players' own custom elements. Each page carries <base href='/cdn/'>, so
// relative addresses show how the base is applied.
TEST(corvidashPageFindings, AddressesKeptInElementAttributes)
{
    struct Case
    {
        const char *name;
        std::string body; // inside <body>
        std::vector<std::string> urls;
        std::vector<int> heights;
        // An empty list means the case does not check formats; a non-empty one must match every
        // finding in order.
        std::vector<int> formats; // checked when given
    };
    // Worked values: 'media/high.webm' resolves under the base to /cdn/media/high.webm, while
    // '/v/...' ignores the base's folder. '&amp;amp;' is decoded twice to '&'. In data-srcset,
    // 1280w reads as height 720 and 640w as 360, the same 16:9 rule as a width attribute.
    const Case cases[] = {
        {"player set-up in the video element's data-setup",
         "<video id='p' class='video-js vjs-default-skin' controls preload='none' poster='/p.jpg' "
         "data-setup='{\"fluid\": true, \"sources\": [{\"src\": \"/media/clip-360.mp4\", \"type\": \"video/mp4\", "
         "\"label\": \"360p\"}, {\"src\": \"/media/clip-720.mp4\", \"type\": \"video/mp4\", \"label\": \"720p\"}]}'>"
         "<p class='vjs-no-js'>To view this video please enable JavaScript</p></video>",
         {at("/media/clip-720.mp4"), at("/media/clip-360.mp4")},
         {720, 360},
         {}},
        {"set-up written with entities, protocol-relative",
         "<div class=\"player\" data-config=\"{&quot;autoplay&quot;:false,&quot;sources&quot;:[{&quot;src&quot;:"
         "&quot;//cdn.example.net/v/master.m3u8?a=1&amp;b=2&quot;,&quot;type&quot;:&quot;application/x-mpegURL&quot;}]}\"></div>",
         {"http://cdn.example.net/v/master.m3u8?a=1&b=2"},
         {0},
         {CORVIDASH_FORMAT_TS}},
        {"JSON escaped for HTML twice",
         "<div class=\"wp-video\" data-settings=\"{&quot;file&quot;:&quot;\\/v\\/a.mp4?x=1&amp;amp;y=2&quot;}\"></div>",
         {at("/v/a.mp4?x=1&y=2")},
         {0},
         {}},
        {"a list of sources on a plain div, against the base",
         "<div class='js-player' data-sources='[{\"src\":\"media/low.webm\",\"type\":\"video/webm\",\"res\":\"480\"},"
         "{\"src\":\"media/high.webm\",\"type\":\"video/webm\",\"res\":\"1080\"}]'></div>",
         {at("/cdn/media/high.webm"), at("/cdn/media/low.webm")},
         {1080, 480},
         {CORVIDASH_FORMAT_WEBM, CORVIDASH_FORMAT_WEBM}},
        {"a source of no extension known by its type",
         "<div data-sources='[{\"src\":\"/stream?id=42\",\"type\":\"application/vnd.apple.mpegurl\"}]'></div>",
         {at("/stream?id=42")},
         {0},
         {CORVIDASH_FORMAT_TS}},
        {"an address under a player name", "<div class='player' data-video-url='https://media.example/v/clip.mp4'></div>", {"https://media.example/v/clip.mp4"}, {0}, {}},
        {"lazy video", "<video class='lazy' muted playsinline data-src='/v/lazy.mp4' poster='/p.jpg'></video>", {at("/v/lazy.mp4")}, {0}, {}},
        {"lazy sources with their type and label",
         "<video class='lazyload' preload='none'><source data-src='/v/sd' type='video/mp4' label='480p'>"
         "<source data-src='/v/hd' type='video/mp4' label='1080p'></video>",
         {at("/v/hd"), at("/v/sd")},
         {1080, 480},
         {CORVIDASH_FORMAT_MP4, CORVIDASH_FORMAT_MP4}},
        {"srcset-like list of widths on a source",
         "<video><source data-srcset='/v/a-640.mp4 640w, /v/a-1280.mp4 1280w' type='video/mp4'></video>",
         {at("/v/a-1280.mp4"), at("/v/a-640.mp4")},
         {720, 360},
         {}},
        {"srcset-like list of heights on the video",
         "<video data-srcset='/v/b_480.mp4 480p, /v/b_720.mp4 720p'></video>",
         {at("/v/b_720.mp4"), at("/v/b_480.mp4")},
         {720, 480},
         {}},
        {"a source named twice is found once",
         "<div data-setup='{\"sources\":[{\"src\":\"/v/one.mp4\"}]}'><video src='/v/one.mp4'></video></div>",
         {at("/v/one.mp4")},
         {0},
         {}},
        // Players wrap their sources in elements of their own: a source counts wherever it stands,
        // by its type, else by its address's name.
        {"sources inside players' own elements, each player in its place in the page",
         "<video-js id='v' class='vjs-default-skin'><source src='/s/master' type='application/x-mpegURL'></video-js>"
         "<media-player title='t'><media-provider><source src='/s/clip' type='Video/WebM; codecs=\"vp9\"' label='720p'>"
         "</media-provider></media-player><div class='plyr'><source src='/s/film.mp4' size='480'></div>",
         {at("/s/master"), at("/s/clip"), at("/s/film.mp4")},
         {0, 720, 480},
         {CORVIDASH_FORMAT_TS, CORVIDASH_FORMAT_WEBM, CORVIDASH_FORMAT_MP4}},
        {"outside a media element, a source of neither media type nor media name is no media",
         "<picture><source srcset='/i/a.webp 1x' type='image/webp'><source srcset='/i/b.mp4'><img src='/i/a.jpg'></picture>"
         "<x-player><source src='/s/next.html'><source src='/s/poster.jpg' type='image/jpeg'></x-player>",
         {},
         {},
         {}},
        {"a media element's type by its essence",
         "<video src='/v/a' type='VIDEO/WEBM; codecs=vp9'></video><audio src='/v/b' type=' Audio/MP4 '></audio>",
         {at("/v/a"), at("/v/b")},
         {0, 0},
         {CORVIDASH_FORMAT_WEBM, CORVIDASH_FORMAT_MP4_AUDIO}},
        {"data attributes that name no media are left alone",
         "<div data-config='{\"url\":\"/about\",\"image\":\"/i.png\"}' data-src='/img/photo.jpg' data-id='5' "
         "data-url='/next'><img data-src='/img/lazy.jpg' data-srcset='/img/a.jpg 1x, /img/b.jpg 2x'></div>",
         {},
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The base element sits in <head> before the body, so it applies to every address in the
        // case body.
        const auto f = PageSniffer::parseHtml("<html><head><base href='/cdn/'></head><body>" + c.body + "</body></html>", kPage);
        EXPECT_EQ(urlsOf(f), c.urls);
        EXPECT_EQ(each(f, &PageSniffer::Media::height), c.heights);
        // Formats are compared only for cases that list them, so cases with an empty list pass
        // whatever formats were found.
        if (!c.formats.empty()) {
            EXPECT_EQ(each(f, &PageSniffer::Media::format), c.formats);
        }
    }
}

// What the page plays comes first: a player's own element by its src (type, ending, or to be
// read when it has neither), then what scripts, links and meta tags name, then addresses that
// only stand as an attribute's whole value. Within one rank the largest first, then the page's order.
TEST(corvidashPageFindings, PlayersOwnElementsThenScriptsThenValues)
{
    using Rank = PageSniffer::Rank;
    // ranks holds Rank values stored as int, so Rank converts to int and compares with the int
    // member read by each().
    struct Case
    {
        const char *name;
        std::string body; // inside <body>
        std::vector<std::string> urls;
        std::vector<int> ranks;
        std::vector<int> formats;
    };
    // Worked order: the dash-video's src outranks the script's click-handler address even though
    // the script comes first in the page. '&amp;' in the src decodes to '&'. <hls-video> with
    // neither type nor ending has format 0, kept to be read later. Whole-value addresses are
    // trimmed of blanks and rank AsValue, after the <a href>, which ranks InText.
    const Case cases[] = {
        {"an element's stream before another one a click handler names",
         "<script>var b = document.querySelector('button');"
         "b.onclick = () => { document.querySelector('dash-video').src = 'https://media.example/other_1080.mpd'; };</script>"
         "<dash-video controls src='https://media.example/film.mpd?token=a&amp;x=1'></dash-video><button>Other</button>",
         {"https://media.example/film.mpd?token=a&x=1", "https://media.example/other_1080.mpd"},
         {Rank::OnPlayer, Rank::InText},
         {PageSniffer::ManifestFormat, PageSniffer::ManifestFormat}},
        {"players' own elements by type, ending or neither",
         "<mux-video src='https://stream.example/abc.m3u8' playback-id='abc'></mux-video>"
         "<hls-video src='/s/stream?id=5'></hls-video>"
         "<media-player src='/v/clip.webm' height='720'></media-player>"
         "<video-js src='/v/plain' type='video/mp4'></video-js>",
         {"https://stream.example/abc.m3u8", at("/s/stream?id=5"), at("/v/clip.webm"), at("/v/plain")},
         {Rank::OnPlayer, Rank::OnPlayer, Rank::OnPlayer, Rank::OnPlayer},
         {CORVIDASH_FORMAT_TS, 0, CORVIDASH_FORMAT_WEBM, CORVIDASH_FORMAT_MP4}},
        {"elements that show no medium",
         "<lottie-player src='/a/anim.json'></lottie-player><ion-icon src='/i/play.svg'></ion-icon>"
         "<x-frame src='/next' type='text/html'></x-frame><img src='/i/still.jpg'><iframe src='/embed/7'></iframe>"
         "<script src='https://cdn.example/app.ts'></script>",
         {},
         {},
         {}},
        {"an element's address a script named first is the element's",
         "<script>var next = 'https://media.example/a.mp4';</script><video src='https://media.example/a.mp4'></video>",
         {"https://media.example/a.mp4"},
         {Rank::OnPlayer},
         {CORVIDASH_FORMAT_MP4}},
        {"whole addresses in values, after everything else",
         "<input type='hidden' id='mpd' value=' https://cdn.example/live.mpd '>"
         "<div data-stream='https://cdn.example/a.m3u8'></div><meta name='stream' content='//cdn.example/b.mp4'>"
         "<a href='/v/link.mp4'>get</a>",
         {at("/v/link.mp4"), "https://cdn.example/live.mpd", "https://cdn.example/a.m3u8", "http://cdn.example/b.mp4"},
         {Rank::InText, Rank::AsValue, Rank::AsValue, Rank::AsValue},
         {CORVIDASH_FORMAT_MP4, PageSniffer::ManifestFormat, CORVIDASH_FORMAT_TS, CORVIDASH_FORMAT_MP4}},
        {"a declarative shadow root's video is the page's; an inert template's is not",
         "<my-player><template shadowrootmode='open'><video src='/v/shown.mp4'></video></template></my-player>"
         "<old-player><template shadowroot='closed'><source src='/v/older.webm' type='video/webm'></template></old-player>"
         "<template id='later'><video src='/v/cloned.mp4'></video></template>",
         {at("/v/shown.mp4"), at("/v/older.webm")},
         {Rank::OnPlayer, Rank::OnPlayer},
         {CORVIDASH_FORMAT_MP4, CORVIDASH_FORMAT_WEBM}},
        {"values that are not a whole address, or a lone piece",
         "<input value='see https://cdn.example/a.mp4'><input value='/relative/b.mp4'>"
         "<input value='https://cdn.example/piece.ts'><input value='https://cdn.example/page.html'>",
         {},
         {},
         {}},
    };
    // Each case is checked on three parallel lists, addresses, ranks and formats, so all three
    // must have the same length as the findings.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = PageSniffer::parseHtml("<html><head></head><body>" + c.body + "</body></html>", kPage);
        EXPECT_EQ(urlsOf(f), c.urls);
        EXPECT_EQ(each(f, &PageSniffer::Media::rank), c.ranks);
        EXPECT_EQ(each(f, &PageSniffer::Media::format), c.formats);
    }
}

// What a DASH manifest's representations are, whatever parameters and case their types carry.
TEST(corvidashPageFindings, ManifestTypesByTheirEssence)
{
    // Only the formats of the representations are checked, not their addresses or heights.
    const struct
    {
        const char *name;
        std::string sets;
        std::vector<int> formats;
    } cases[] = {
        {"CMAF: parameters after a blank and after a semicolon",
         "<AdaptationSet mimeType=\"video/mp4 profiles='cmfc'\" codecs='avc1.4d401f'>"
         "<Representation id='v' height='360'><BaseURL>v.cmfv</BaseURL></Representation></AdaptationSet>"
         "<AdaptationSet contentType='Audio' mimeType='Audio/MP4;profiles=\"cmfc\"' codecs='mp4a.40.2'>"
         "<Representation id='a'><BaseURL>a.cmfa</BaseURL></Representation></AdaptationSet>",
         {CORVIDASH_FORMAT_MP4_VIDEO, CORVIDASH_FORMAT_MP4_AUDIO}},
        {"picture and sound together, in capitals and blanks",
         "<AdaptationSet mimeType=' VIDEO/MP4 ' codecs='avc1.4d401f,mp4a.40.2'>"
         "<Representation id='m'><BaseURL>m.mp4</BaseURL></Representation></AdaptationSet>",
         {CORVIDASH_FORMAT_MP4}},
    };
    // Each case's adaptation sets are wrapped in a static MPD with one Period, so only the sets'
    // attributes differ between cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> formats;
        // The manifest address is the base that the BaseURL entries resolve against; it does not
        // take part in the format checks.
        for (const auto &m : PageSniffer::dashMedias("<MPD type='static' mediaPresentationDuration='PT4S'><Period>" + c.sets
                                                         + "</Period></MPD>",
                                                     "http://media.test/show.mpd"))
            formats.push_back(m.format);
        EXPECT_EQ(formats, c.formats);
    }
}

TEST(corvidashPageFindings, SizeTexts)
{
    // '1280x720' takes the second number as the height; '4K' reads as 2160; 'hd720' reads as 720.
    // 'HD' alone, '12', '10485760' and the empty string all give 0, so a number only counts as a
    // height inside some range.
    const std::pair<std::string, int> cases[] = {
        {"720p", 720}, {"HD 1080p60", 1080}, {"740", 740}, {"1280x720", 720}, {"4K", 2160},
        {"hd720", 720}, {"", 0}, {"HD", 0}, {"12", 0}, {"10485760", 0},
    };
    // The text is streamed into the failure message, so a mismatch names which size text failed.
    for (const auto &[text, height] : cases)
        EXPECT_EQ(PlayerConfig::heightOf(text), height) << text;
}

// Addresses inside script comments or HTML comments are not findings, while comment marks inside
// strings, template literals and a regular expression are not comments. Separate elements stay
// separate players in page order, whatever their sizes.
TEST(corvidashPageFindings, CommentsNameNothingAndEachPlayerKeepsItsPlaceInThePage)
{
    struct Case
    {
        const char *name;
        std::string body; // inside <body>
        std::vector<std::string> urls;
        std::vector<int> players; // equal numbers: one player's variants
    };
    const Case cases[] = {
        {"line and block comments in a script",
         "<script>var p = dashjs.MediaPlayer().create();\n// source: 'https://cdn.example/old.mpd'\n"
         "/* p.src({src: 'https://cdn.example/older_1080.mpd'}); */\np.initialize(v, 'https://cdn.example/now.mpd');</script>",
         {"https://cdn.example/now.mpd"},
         {1}},
        {"a comment's marks inside strings and a regular expression are no comment",
         "<script>var re = /^https?:\\/\\/x/; var a = 'https://cdn.example/a.mp4'; var b = \"// not a comment\";"
         " var c = `https://cdn.example/c.m3u8`; var d = 10 / 2; // https://cdn.example/gone.mp4\n</script>",
         {"https://cdn.example/a.mp4", "https://cdn.example/c.m3u8"},
         {1, 1}},
        {"an HTML comment", "<!-- <video src='/v/old.mp4'></video> --><video src='/v/now.mp4'></video>", {at("/v/now.mp4")}, {1}},
        {"players in page order whatever their size; a player's own sources largest first",
         "<video src='/v/a.mp4' height='360'></video>"
         "<video><source src='/v/b480.mp4' label='480p'><source src='/v/b1080.mp4' label='1080p'></video>"
         "<videojs-video><source src='/v/c.m3u8' type='application/x-mpegURL'></videojs-video>",
         {at("/v/a.mp4"), at("/v/b1080.mp4"), at("/v/b480.mp4"), at("/v/c.m3u8")},
         {1, 2, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = PageSniffer::parseHtml("<html><body>" + c.body + "</body></html>", kPage);
        EXPECT_EQ(urlsOf(f), c.urls);
        // Numbered from 1 in the page's order; only which are equal and their order matter.
        std::vector<int> players;
        // players has one entry per media already seen, so players.size() - 1 indexes the previous
        // media; the number goes up by 1 only when the player differs from it. Findings a, b, b, c
        // give 1, 2, 2, 3.
        for (const auto &m : f.medias)
            players.push_back(players.empty() ? 1 : players.back() + (m.player != f.medias[players.size() - 1].player));
        EXPECT_EQ(players, c.players);
    }
}

// A player a script sets up stands where its element stands, before a later element's own
// source; an <audio> element is no video player; a picture and a sound a script plays as one
// are one player's picture and sound.
TEST(corvidashPageFindings, ScriptPlayersStandWhereTheirElementsStand)
{
    // Checks which player each finding belongs to, whether it came from an <audio> element, and
    // which separate sound a video takes, when a script links a picture and a sound.
    struct Case
    {
        const char *name;
        std::string body;
        std::vector<std::string> urls;
        std::vector<int> players; // equal numbers: one player's (its place, set-up and rank)
        std::vector<int> formats;
        std::vector<int> audio; // 1: an audio element's
        // The <audio> address whose sound each stream's pictures without sound take ("" none).
        std::vector<std::string> stepSounds = {};
    };
    // A short name for the manifest format so the case table stays readable.
    const int manifest = PageSniffer::ManifestFormat;
    // Worked orders: a player a script attaches to <video id='a'> stands at that element, ahead of
    // the later <video src='/v/second.mp4'>. A player attached through somewhere() stands where
    // its script is. An address the script only holds in a variable comes last. A picture with a
    // sound started in its play handler pairs as one player.
    const Case cases[] = {
        {"a script's player in an element before a video with its own source",
         "<video id='a'></video><video src='/v/second.mp4'></video>"
         "<script>dashjs.MediaPlayer().create().initialize(document.getElementById('a'), '/v/first.mpd', true);</script>",
         {at("/v/first.mpd"), at("/v/second.mp4")},
         {1, 2},
         {manifest, CORVIDASH_FORMAT_MP4},
         {0, 0}},
        {"a script before the elements it sets up, players in the elements' order",
         "<script>var b = new Hls(); b.loadSource('/v/b.m3u8'); b.attachMedia(document.getElementById('b'));\n"
         "var a = new Hls(); a.loadSource('/v/a_1080.m3u8'); a.attachMedia(document.getElementById('a'));</script>"
         "<video id='a'></video><video id='b'></video>",
         {at("/v/a_1080.m3u8"), at("/v/b.m3u8")},
         {1, 2},
         {CORVIDASH_FORMAT_TS, CORVIDASH_FORMAT_TS},
         {0, 0}},
        {"a player reaching no element stands with its script; what the script only names comes last",
         "<video src='/v/first.mp4'></video><script>var spare = 'https://cdn.example/spare.mp4';"
         " dashjs.MediaPlayer().create().initialize(somewhere(), '/v/later.mpd');</script>",
         {at("/v/first.mp4"), at("/v/later.mpd"), "https://cdn.example/spare.mp4"},
         {1, 2, 3},
         {CORVIDASH_FORMAT_MP4, manifest, CORVIDASH_FORMAT_MP4},
         {0, 0, 0}},
        {"an audio element, then a video", "<audio controls src='/a/song.mp3'></audio><video controls src='/v/film.webm'></video>", {at("/a/song.mp3"), at("/v/film.webm")}, {1, 2}, {CORVIDASH_FORMAT_MP3, CORVIDASH_FORMAT_MP4}, {1, 0}},
        {"a picture and a sound started together",
         "<video id='pic' src='/v/picture.mp4' muted></video><audio id='snd'><source src='/a/sound.m4a'></audio>"
         "<script>const v = document.getElementById('pic'), s = document.getElementById('snd');"
         " v.addEventListener('play', () => { s.currentTime = v.currentTime; s.play(); });</script>",
         {at("/v/picture.mp4"), at("/a/sound.m4a")},
         {1, 1},
         {CORVIDASH_FORMAT_MP4_VIDEO, CORVIDASH_FORMAT_MP4_AUDIO},
         {0, 0}},
        {"a stream a script's player plays, and an audio started in its play handler: the audio is its sound",
         "<video id='pic' muted></video><audio id='snd' src='/a/sound.m4a'></audio>"
         "<script>const v = document.getElementById('pic'), s = document.getElementById('snd');"
         " dashjs.MediaPlayer().create().initialize(v, '/v/picture.mpd', true);"
         " v.addEventListener('play', () => { s.currentTime = v.currentTime; s.play(); });</script>",
         {at("/v/picture.mpd")},
         {1},
         {manifest},
         {0},
         {at("/a/sound.m4a")}},
        {"a video's own manifest kept at the time of an audio's own playlist",
         "<audio id='snd'><source src='/a/sound.m3u8' type='application/x-mpegURL'></audio>"
         "<video id='pic'><source src='/v/picture.mpd' type='application/dash+xml'></video>"
         "<script>var v = $('#pic')[0], s = $('#snd')[0]; v.play(); s.play();"
         " setInterval(function () { s.currentTime = v.currentTime; }, 250);</script>",
         {at("/v/picture.mpd")},
         {1},
         {manifest},
         {0},
         {at("/a/sound.m3u8")}},
        {"the audio kept in step with another video's stream lends the first nothing",
         "<video id='one'></video><video id='two'></video><audio id='snd' src='/a/sound.mp3'></audio>"
         "<script>dashjs.MediaPlayer().create().initialize(document.getElementById('one'), '/v/one.mpd');\n"
         "var two = document.getElementById('two'), s = document.getElementById('snd');\n"
         "var p = dashjs.MediaPlayer().create(); p.initialize(two, '/v/two.mpd');\n"
         "two.addEventListener('playing', function () { s.play(); });</script>",
         {at("/v/one.mpd"), at("/v/two.mpd")},
         {1, 2},
         {manifest, manifest},
         {0, 0},
         {"", at("/a/sound.mp3")}},
        {"control: two videos started together stay two players",
         "<video id='x' src='/v/x.mp4'></video><video id='y' src='/v/y.mp4'></video>"
         "<script>document.getElementById('x').play(); document.getElementById('y').play();</script>",
         {at("/v/x.mp4"), at("/v/y.mp4")},
         {1, 2},
         {CORVIDASH_FORMAT_MP4, CORVIDASH_FORMAT_MP4},
         {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = PageSniffer::parseHtml("<html><body>" + c.body + "</body></html>", kPage);
        EXPECT_EQ(urlsOf(f), c.urls);
        std::vector<int> players, audio;
        for (size_t i = 0; i < f.medias.size(); ++i) {
            const PageSniffer::Media &m = f.medias[i];
            // Two neighbours count as one player only when rank, player and instance all match;
            // any difference starts a new number.
            const bool same = i > 0 && m.rank == f.medias[i - 1].rank && m.player == f.medias[i - 1].player
                              && m.instance == f.medias[i - 1].instance;
            // The bool !same adds 0 or 1, so numbers rise by one at each new player, starting from
            // 1.
            players.push_back(i == 0 ? 1 : players.back() + !same);
            // Recorded for every finding, so the audio list must have one entry per finding.
            audio.push_back(f.medias[i].audioElement);
        }
        EXPECT_EQ(players, c.players);
        EXPECT_EQ(each(f, &PageSniffer::Media::format), c.formats);
        EXPECT_EQ(audio, c.audio);
        // Only cases that list step sounds are checked, so other cases pass whatever stepSound
        // values were found.
        if (!c.stepSounds.empty()) {
            std::vector<std::string> stepSounds;
            for (const auto &m : f.medias)
                stepSounds.push_back(m.stepSound);
            EXPECT_EQ(stepSounds, c.stepSounds);
        }
        // The picture-and-sound case is the only one with exactly two findings whose first is MP4
        // video: there the video's sound must name the second finding's address.
        if (f.medias.size() == 2 && f.medias[0].format == CORVIDASH_FORMAT_MP4_VIDEO) {
            EXPECT_EQ(f.medias[0].sound, f.medias[1].url);
        }
    }
}

// Where the text cannot tell where a script's player plays (or a script makes media elements),
// the page says so; what the running page played first then goes before every other player.
TEST(corvidashPageFindings, APlayerWhosePlaceTheTextDoesNotTellWaitsForThePageRun)
{
    // unknown is what placeUnknown must be: true when only running the page can tell which player
    // plays first.
    struct Case
    {
        const char *name;
        std::string body;
        bool unknown;
    };
    // Worked contrasts: 'new  Audio (' with extra blanks counts as a script-made sound, 'new
    // AudioContext' and 'renewAudio()' do not. An iframe of another host counts only before every
    // player; after the video, or on the page's own host, it does not. A data: video first also
    // makes the place unknown.
    const Case cases[] = {
        {"a player in an element handed through a function",
         "<video src='/v/a.mp4'></video><script>function mount(el, u) { var h = new Hls(); h.loadSource(u); h.attachMedia(el); }\n"
         "var h2 = new Hls(); h2.loadSource('/v/b.m3u8'); h2.attachMedia(pick());</script>",
         true},
        {"a player in an element the page does not hold",
         "<video src='/v/a.mp4'></video><script>videojs('made-later', {sources: [{src: '/v/b.m3u8'}]});</script>", true},
        {"a media element the script makes", "<video src='/v/a.mp4'></video><script>var v = document.createElement('video'); v.src = '/v/b.mp4';</script>", true},
        {"control: a player in an element the text names",
         "<video id='a'></video><video src='/v/b.mp4'></video><script>var h = new Hls(); h.loadSource('/v/a.m3u8');"
         " h.attachMedia(document.getElementById('a'));</script>",
         false},
        {"control: a player the page never sets up", "<video src='/v/a.mp4'></video><script>var later = 'https://cdn.example/b.m3u8';</script>", false},
        // What only the running page has or shows: bytes it holds itself, sound of no
        // document, a frame of another host standing before every player.
        {"a first video playing a data: address", "<video src='data:video/webm;base64,GkXfow=='></video><video src='/v/b.mp4'></video>", true},
        {"an <audio> of no document a script makes", "<video src='/v/a.mp4'></video><script>var a = new  Audio ('/a/s.m4a');</script>", true},
        {"a frame of another host before every player", "<iframe src='https://player.example.net/e/1'></iframe><video src='/v/b.mp4'></video>",
         true},
        {"control: a frame of another host after the player", "<video src='/v/b.mp4'></video><iframe src='https://ads.example.net/x'></iframe>",
         false},
        {"control: a frame of the page's own host before the player", "<iframe src='/e/1'></iframe><video src='/v/b.mp4'></video>", false},
        {"control: another audio API", "<video src='/v/a.mp4'></video><script>var c = new AudioContext(); var r = renewAudio();</script>", false},
    };
    // Only placeUnknown is checked here; the order of the findings is checked with the page below.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = PageSniffer::parseHtml("<html><body>" + c.body + "</body></html>", kPage);
        EXPECT_EQ(f.placeUnknown, c.unknown);
    }

    // One page shared by all played cases: an audio, a video with its own src, a script's videojs
    // player into an element the page does not hold with two variants, and a later video.
    const auto f = PageSniffer::parseHtml("<html><body><audio src='/a/song.mp3'></audio><video src='/v/a.mp4'></video><script>"
                                          "videojs('later', {sources: [{src: '/v/b_720.m3u8'}, {src: '/v/b_360.m3u8'}]});</script>"
                                          "<video src='/v/c.mp4'></video></body></html>",
                                          kPage);
    struct Played
    {
        const char *name;
        std::string played;
        bool named;
        // The expected order after putPlayedFirst and the sort below, player by player, with each
        // player's variants largest first.
        std::vector<std::string> order; // the page's medias, player by player, once it is put first
    };
    const Played played[] = {
        {"a variant of the script's player takes its whole player first; the sound player stays before it",
         at("/v/b_360.m3u8"),
         true,
         {at("/a/song.mp3"), at("/v/b_720.m3u8"), at("/v/b_360.m3u8"), at("/v/a.mp4"), at("/v/c.mp4")}},
        {"the page's form of the address, with a fragment and a default port",
         "HTTP://WWW.example.com:80/v/c.mp4#t=3",
         true,
         {at("/a/song.mp3"), at("/v/c.mp4"), at("/v/a.mp4"), at("/v/b_720.m3u8"), at("/v/b_360.m3u8")}},
        {"an address no player of the text names is a player of its own",
         at("/v/computed.mp4"),
         false,
         {at("/a/song.mp3"), at("/v/computed.mp4"), at("/v/a.mp4"), at("/v/b_720.m3u8"), at("/v/b_360.m3u8"), at("/v/c.mp4")}},
        {"an address that does not parse changes nothing but where sound stands", "http://[bad/x.mp4", false, {at("/a/song.mp3"), at("/v/a.mp4"), at("/v/b_720.m3u8"), at("/v/b_360.m3u8"), at("/v/c.mp4")}},
    };
    for (const auto &p : played) {
        SCOPED_TRACE(p.name);
        // A fresh copy per case, so each played address is applied to the same findings.
        std::vector<PageSniffer::Media> medias = f.medias;
        // The result says whether the played address matched a finding; ASSERT stops the case
        // before the order is checked if it did not match as expected.
        ASSERT_EQ(PageSniffer::putPlayedFirst(medias, p.played), p.named);
        // The order is checked after sorting by (rank, player, instance), the keys that
        // putPlayedFirst is expected to set. stable_sort keeps equal keys in their existing order,
        // which keeps one player's variants largest first.
        std::stable_sort(medias.begin(), medias.end(), [](const auto &a, const auto &b) {
            return std::tie(a.rank, a.player, a.instance) < std::tie(b.rank, b.player, b.instance);
        });
        // Wrapped in a Findings so urlsOf can be reused for the sorted list.
        PageSniffer::Findings after;
        after.medias = medias;
        EXPECT_EQ(urlsOf(after), p.order);
    }
}

// The page's text decides alone only where no script can make, feed or move a media element
// or a player; wherever one can, the page says the running page must tell. Scripts that touch
// no media leave the text to decide.
TEST(corvidashPageFindings, ScriptsThatMakeFeedOrMoveMediaWaitForThePageRun)
{
    // external maps a script address to the text returned when the reader asks for it; addresses
    // not listed return an empty script.
    struct Case
    {
        const char *name;
        std::string body;
        bool unknown;
        std::map<std::string, std::string> external = {}; // the page's own scripts, by address
    };
    // The first video has no source, and the second has its own, so any script that can give the
    // first video a source could change which player plays first.
    const std::string two = "<video id='first' muted></video><video src='/v/later.mp4'></video>";
    // Each true case lets a script make, feed or move media: a fetched or XHR-loaded address, a
    // module creating a video, MediaSource, getUserMedia, a computed selector, an id held in a
    // variable, or a script inserted from another site. The false cases touch only a logo, a
    // label, a click handler, or links.
    const Case cases[] = {
        {"an address fetched as JSON", two + "<script>const v = document.getElementById('first');\n"
                                             "fetch('config.json').then(r => r.json()).then(c => { v.src = c.media[0].url; v.play(); });</script>",
         true},
        {"an address an XHR brings", two + "<script>var v = document.querySelector('video'); var x = new XMLHttpRequest();\n"
                                           "x.onload = function () { v.setAttribute('src', JSON.parse(x.responseText).url); };\n"
                                           "x.open('GET', 'c.json'); x.send();</script>",
         true},
        {"an awaited configuration in a module",
         two + "<script type=\"module\">const c = await (await fetch('c.json')).json();\n"
               "document.querySelector('#first').src = c.url;</script>",
         true},
        {"a module that makes a video in the first slot and plays HLS in it",
         "<div id='slot'></div><video src='/v/later.mp4'></video><script type='module'>import Hls from './hls.mjs';\n"
         "const v = document.createElement('video'); document.getElementById('slot').append(v);\n"
         "const h = new Hls(); h.loadSource('/v/first.m3u8'); h.attachMedia(v);</script>",
         true},
        {"an external module the page loads from its own site", "<div id='slot'></div><video src='/v/later.mp4'></video>"
                                                                "<script type='module' src='/js/player.js'></script>",
         true,
         {{at("/js/player.js"), "const v = document.createElement('video'); slot.prepend(v); v.src = '/v/first.mp4';"}}},
        {"a player of the page's own feeding MediaSource",
         two + "<script>const ms = new MediaSource(); const v = document.getElementById('first');\n"
               "v.src = URL.createObjectURL(ms); ms.addEventListener('sourceopen', async () => {\n"
               " const sb = ms.addSourceBuffer('video/mp4; codecs=\"avc1.42c01e\"');\n"
               " sb.appendBuffer(await (await fetch('/v/frag.mp4')).arrayBuffer()); });</script>",
         true},
        {"two hls.js players set up in a closure on computed selectors",
         "<video id='p1'></video><video id='p2'></video><video src='/v/later.mp4'></video><script>\n"
         "const mount = (n, url) => { const h = new Hls(); h.loadSource(url); h.attachMedia(document.querySelector('#p' + n)); };\n"
         "[[2, '/v/large.m3u8'], [1, '/v/small.m3u8']].forEach(([n, u]) => mount(n, u));</script>",
         true},
        {"a source element added", two + "<script>const s = document.createElement('source'); s.src = pick();\n"
                                         "document.getElementById('first').appendChild(s);</script>",
         true},
        {"a stream object", two + "<script>navigator.mediaDevices.getUserMedia({video: true}).then(s => { first.srcObject = s; });</script>", true},
        {"a video an animation frame makes", "<video src='/v/later.mp4'></video><script>requestAnimationFrame(() =>"
                                             " document.body.prepend(Object.assign(document.createElement('video'), {src: '/v/raf.mp4'})));</script>",
         true},
        {"an element found by an id held in a name", two + "<script>const id = 'first'; document.getElementById(id).src = window.cfg.url;</script>", true},
        {"analytics that load another site's script, which may do anything", two + "<script>(function(i,s,o,g,r,a,m){i['GoogleAnalyticsObject']=r;a=s.createElement(o),"
                                                                                   "m=s.getElementsByTagName(o)[0];a.async=1;a.src=g;m.parentNode.insertBefore(a,m)})"
                                                                                   "(window,document,'script','https://www.google-analytics.com/analytics.js','ga');\n"
                                                                                   "new Image().src = '/pixel.gif?p=1';</script>",
         true},
        {"control: a menu, and a logo re-addressed", "<img id='logo' src='/a.png'>" + two + "<script>document.querySelector('.menu')"
                                                                                            ".addEventListener('click', () => document.body.classList.toggle('open'));\n"
                                                                                            "document.getElementById('logo').src = window.devicePixelRatio > 1 ? '/b.png' : '/a.png';</script>",
         false},
        {"control: a script that reads whether the video is paused",
         two + "<span id='label'></span><script>const v = document.querySelector('video'); const label = document.getElementById('label');\n"
               "setInterval(() => { label.textContent = v.paused ? 'paused' : 'playing'; }, 500);</script>",
         false},
        {"control: another address only on a click", two + "<script>const v = document.getElementById('first');\n"
                                                           "next.addEventListener('click', () => { v.src = '/v/other.mp4'; v.play(); });</script>",
         false},
        {"control: an external script that touches no media", two + "<script src='/js/menu.js'></script>", false, {{at("/js/menu.js"), "document.querySelectorAll('nav a').forEach(a => a.addEventListener('click', e => e.preventDefault()));"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Records every script address the reader fetches, to compare with the external scripts
        // each case lists.
        std::vector<std::string> asked;
        // PageHtml::read takes a fetch callback: it returns the listed script text for a known
        // address and an empty string for any other.
        const auto f = PageHtml::read("<html><body>" + c.body + "</body></html>", kPage, [&](const std::string &url) {
            asked.push_back(url);
            const auto known = c.external.find(url);
            return known == c.external.end() ? std::string() : known->second;
        });
        // Whether the text alone could place the players, or the running page must tell.
        EXPECT_EQ(f.placeUnknown, c.unknown);
        // Only the count is compared: a case that lists one external script must cause exactly one
        // fetch, and a case that lists none must cause no fetch.
        EXPECT_EQ(asked.size(), c.external.size());
    }
}

// Addresses a script only mentions are no one player's variants: the one the running page
// played goes first alone, the others keep their places after the page's players.
TEST(corvidashPageFindings, AMentionedAddressThePagePlayedGoesFirstAlone)
{
    // Two hls.js players attached through a computed selector, set up in the order 2, 1, then a
    // later video with its own source. The text cannot tell which element each stream plays in.
    const auto f = PageSniffer::parseHtml("<html><body><video id='p1'></video><video id='p2'></video><script>\n"
                                          "const setUp = (n, url) => { const h = new Hls(); h.loadSource(url);"
                                          " h.attachMedia(document.querySelector('#p' + n)); };\n"
                                          "setUp(2, 'http://cdn.example/large.m3u8'); setUp(1, 'http://cdn.example/small.m3u8');"
                                          "</script><video src='/v/later.mp4'></video></body></html>",
                                          kPage);
    // The computed '#p' + n selector hides which element each player uses, so the place must be
    // unknown.
    EXPECT_TRUE(f.placeUnknown);
    std::vector<PageSniffer::Media> medias = f.medias;
    // The played address matches the script's mention, so the call must report a match.
    ASSERT_TRUE(PageSniffer::putPlayedFirst(medias, "http://cdn.example/small.m3u8"));
    std::stable_sort(medias.begin(), medias.end(), [](const auto &a, const auto &b) {
        return std::tie(a.rank, a.player, a.instance) < std::tie(b.rank, b.player, b.instance);
    });
    PageSniffer::Findings after;
    after.medias = medias;
    // Worked order: small.m3u8 alone first, then the page's own /v/later.mp4, then large.m3u8 in
    // its remaining place. The two mentions are not grouped as one player's variants.
    EXPECT_EQ(urlsOf(after), (std::vector<std::string>{"http://cdn.example/small.m3u8", at("/v/later.mp4"), "http://cdn.example/large.m3u8"}));
    // After the sort, the first and third findings are the two mentioned streams; different player
    // values confirm that the played one was not merged with the other.
    EXPECT_NE(medias[0].player, medias[2].player);
}
