#include "PageSniffer.h"

#include "CurlSetup.h"
#include "DashManifest.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "HlsPlaylist.h"
#include "HttpFetch.h"
#include "LazyLibrary.h"
#include "MediaType.h"
#include "MiniJson.h"
#include "PageScripts.h"
#include "PlayerConfig.h"
#include "Utf8Text.h"
#include "engine/Corvidash.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <set>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kMaxPageBytes = 6 << 20;
// A playlist, manifest or subtitle a page names.
constexpr size_t kMaxListBytes = 4 << 20;
constexpr long kPageTimeout = 20;
constexpr int kMaxFetches = 12;
constexpr size_t kMaxCandidates = 64;
// Attribute values that are a media's address, read when nothing else is.
constexpr size_t kMaxValueAddresses = 16;
// Addresses a page names without a media file's name, read far enough to tell what they hold.
constexpr int kMaxPeeks = 8;
// Scripts of one page read for the players they set up.
constexpr size_t kMaxScripts = 256;
constexpr size_t kPeekBytes = 1024;
// Variant and sound lists of one master read for their keys.
constexpr size_t kMaxListChecks = 16;

using Utf8Text::lower;

// The parser's functions, from the library opened at the first page parsed.
struct Gumbo
{
    decltype(&gumbo_parse_with_options) parse = nullptr;
    decltype(&gumbo_destroy_output) destroy = nullptr;
    decltype(&gumbo_get_attribute) attribute = nullptr;
    const GumboOptions *defaults = nullptr;
};

// nullptr when the parser is missing (said once in the log).
const Gumbo *gumbo()
{
    static LazyLibrary library("libgumbo.so.1");
    static const Gumbo functions = [] {
        Gumbo g;
        g.parse = library.function<decltype(g.parse)>("gumbo_parse_with_options");
        g.destroy = library.function<decltype(g.destroy)>("gumbo_destroy_output");
        g.attribute = library.function<decltype(g.attribute)>("gumbo_get_attribute");
        g.defaults = static_cast<const GumboOptions *>(library.symbol("kGumboDefaultOptions"));
        if (!g.parse || !g.destroy || !g.attribute || !g.defaults) {
            EngineLog::line(0, "pages cannot be read without the HTML parser: %s",
                            library.error().empty() ? "libgumbo.so.1 lacks a function" : library.error().c_str());
            g = Gumbo{};
        }
        return g;
    }();
    return functions.parse ? &functions : nullptr;
}

bool hasAttr(GumboNode *node, const char *name)
{
    return gumbo()->attribute(&node->v.element.attributes, name) != nullptr;
}

// An element's name, lower-cased, as the page wrote it; "" for one the parser made up.
std::string writtenTagName(const GumboNode *node)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return {};
    const GumboStringPiece &text = node->v.element.original_tag;
    std::string name;
    for (size_t i = 1; i < text.length && text.data && text.data[0] == '<'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        if (std::isspace(c) || c == '>' || c == '/')
            break;
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

// The name of an element the parser has no tag for (<picture>, <video-js>).
std::string unknownTagName(const GumboNode *node)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_UNKNOWN ? writtenTagName(node) : std::string();
}

std::string attr(GumboNode *node, const char *name)
{
    const GumboAttribute *a = gumbo()->attribute(&node->v.element.attributes, name);
    return a ? std::string(a->value) : std::string();
}

std::string collapse(const std::string &s)
{
    std::string out;
    bool blank = false;
    for (unsigned char c : s) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += static_cast<char>(c);
    }
    return out;
}

std::string textOf(GumboNode *node)
{
    std::string out;
    std::vector<GumboNode *> stack{node};
    while (!stack.empty() && out.size() < 65536) {
        GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out += n->v.text.text;
        } else if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboVector &kids = n->v.element.children;
            for (unsigned i = kids.length; i > 0; --i)
                stack.push_back(static_cast<GumboNode *>(kids.data[i - 1]));
        }
    }
    return out;
}

int heightFromText(const std::string &text)
{
    for (int h : {2160, 1440, 1080, 720, 480, 360, 240}) {
        const std::string s = std::to_string(h);
        const auto at = text.find(s);
        if (at == std::string::npos)
            continue;
        // Whole number only: "1080" in "10800" is not a quality.
        const bool before = at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]));
        const bool after = at + s.size() >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + s.size()]));
        if (before && after)
            return h;
    }
    return 0;
}

int64_t isoDuration(const std::string &text)
{
    // PT1H2M3S
    if (text.size() < 3 || text[0] != 'P')
        return 0;
    int64_t total = 0, number = 0;
    bool time = false;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number = std::min<int64_t>(number * 10 + (c - '0'), 1000000000);
        } else if (c == 'T') {
            time = true;
        } else if (c == '.') {
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                ++i;
        } else {
            if (c == 'H' && time)
                total += number * 3600;
            else if (c == 'M' && time)
                total += number * 60;
            else if (c == 'S')
                total += number;
            else if (c == 'D')
                total += number * 86400;
            number = 0;
        }
    }
    return total;
}

void collectJsonLd(const MiniJson &v, const std::string &base, PageSniffer::Findings &f, int depth, int player)
{
    if (depth > 16)
        return;
    if (v.type == MiniJson::Type::Array) {
        for (const auto &item : v.array)
            collectJsonLd(item, base, f, depth + 1, player);
        return;
    }
    if (v.type != MiniJson::Type::Object)
        return;
    if (const auto *graph = v.get("@graph"))
        collectJsonLd(*graph, base, f, depth + 1, player);
    const auto *type = v.get("@type");
    const std::string typeText = type ? type->text() : std::string();
    if (typeText == "VideoObject" || typeText == "AudioObject") {
        const auto *content = v.get("contentUrl");
        const std::string url = content ? CurlSetup::resolveUrl(base, content->text()) : std::string();
        if (!url.empty()) {
            PageSniffer::Media m;
            m.url = url;
            m.format = PageSniffer::formatFor(CurlSetup::pathExtension(url));
            if (const auto *enc = v.get("encodingFormat"); enc && !m.format)
                m.format = PageSniffer::formatFor(enc->text());
            if (!m.format)
                m.format = typeText == "AudioObject" ? CORVIDASH_FORMAT_MP3 : CORVIDASH_FORMAT_MP4;
            m.rank = PageSniffer::InText;
            m.player = player;
            if (const auto *d = v.get("duration"))
                m.duration = isoDuration(d->text());
            if (const auto *h = v.get("height"))
                m.height = h->type == MiniJson::Type::Number ? static_cast<int>(h->number) : atoi(h->text().c_str());
            f.duration = std::max(f.duration, m.duration);
            f.medias.push_back(m);
        }
        if (const auto *name = v.get("name"); name && f.ogTitle.empty())
            f.ogTitle = collapse(name->text());
        if (const auto *thumb = v.get("thumbnailUrl"); thumb && f.poster.empty())
            f.poster = CurlSetup::resolveUrl(base, thumb->text());
    }
    for (const auto &[key, child] : v.object) {
        if (key != "@graph" && (child.type == MiniJson::Type::Object || child.type == MiniJson::Type::Array))
            collectJsonLd(child, base, f, depth + 1, player);
    }
}

// An ending that names what is surely no medium nor list (an icon's picture, an animation's
// data): not worth one of the few reads that tell what an address holds.
bool namesOtherKind(const std::string &extension)
{
    static const char *const others[] = {"svg", "png", "jpg", "jpeg", "gif", "webp", "avif", "ico", "bmp",
                                         "json", "js", "mjs", "css", "html", "htm", "txt", "woff", "woff2", "lottie"};
    return std::any_of(std::begin(others), std::end(others), [&](const char *o) { return extension == o; });
}

// The address an attribute's value is, whole: absolute or protocol-relative, nothing around
// it but blanks; "" for anything else.
std::string wholeAddress(const char *value)
{
    std::string v = value ? value : "";
    const size_t begin = v.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    v = v.substr(begin, v.find_last_not_of(" \t\r\n") + 1 - begin);
    const std::string head = lower(v.substr(0, 8));
    if (head.rfind("http://", 0) != 0 && head.rfind("https://", 0) != 0 && v.rfind("//", 0) != 0)
        return {};
    if (std::any_of(v.begin(), v.end(), [](unsigned char c) { return c <= ' ' || c == '"' || c == '<' || c == '>'; }))
        return {};
    return v;
}

bool isUrlChar(unsigned char c)
{
    return std::isalnum(c) || strchr("-._~:/?#[]@!$&()*+,;=%", c);
}

size_t room(const PageSniffer::Findings &f)
{
    return kMaxCandidates - std::min(kMaxCandidates, f.medias.size());
}

// A media a player set-up names. once: left out when the page named the address already.
// The media it now stands as, when the set-up is where it stands.
PageSniffer::Media *addFound(const PlayerConfig::Found &found, PageSniffer::Findings &f, bool once, int rank, int player,
                             int instance = 0)
{
    if (once)
        for (PageSniffer::Media &o : f.medias)
            if (o.url == found.url) {
                if (!o.height)
                    o.height = found.height;
                if (rank < o.rank) {
                    o.rank = rank;
                    o.player = player;
                    o.instance = instance;
                    return &o;
                }
                return nullptr;
            }
    PageSniffer::Media m;
    m.url = found.url;
    m.rank = rank;
    m.player = player;
    m.instance = instance;
    m.format = PageSniffer::formatFor(CurlSetup::pathExtension(found.url));
    if (!m.format)
        m.format = PageSniffer::formatFor(found.typeHint);
    m.height = found.height ? found.height : heightFromText(found.url);
    // An address without a media name or type is kept: what it holds decides (format 0).
    if (f.medias.size() >= kMaxCandidates)
        return nullptr;
    f.medias.push_back(m);
    return &f.medias.back();
}

// What a lazy loader keeps for a media element until its player scrolls into view.
constexpr const char *kLazySources[] = {"data-src", "data-lazy-src", "data-original", "data-video-src"};
constexpr const char *kLazySourceSets[] = {"data-srcset", "data-lazy-srcset", "srcset"};

bool isLazySourceName(const char *name)
{
    const std::string n = lower(name);
    return std::any_of(std::begin(kLazySources), std::end(kLazySources), [&](const char *a) { return n == a; }) || std::any_of(std::begin(kLazySourceSets), std::end(kLazySourceSets), [&](const char *a) { return n == a; });
}

// The addresses a media element or source names, with the picture lines a srcset-like list
// gives each (0 unknown): its src, else the address a lazy loader keeps, and every entry of
// a srcset-like list.
std::vector<std::pair<std::string, int>> sourcesOf(GumboNode *n, const std::string &base)
{
    std::vector<std::pair<std::string, int>> out;
    std::string src = attr(n, "src");
    for (const char *lazy : kLazySources)
        if (src.empty())
            src = attr(n, lazy);
    if (!src.empty())
        out.emplace_back(src, 0);
    for (const char *set : kLazySourceSets)
        for (const PlayerConfig::Found &found : PlayerConfig::fromSourceSet(attr(n, set), base, 16))
            out.emplace_back(found.url, found.height);
    return out;
}

// Player set-ups kept in data-* attributes of any element (the player's div, a plain div
// with a list of sources), read as the inline ones are. A media element's lazy sources are
// read with the element instead, which knows their type and size.
void scanDataAttributes(GumboNode *n, const std::string &base, PageSniffer::Findings &f, int player)
{
    const GumboTag tag = n->v.element.tag;
    const bool media = tag == GUMBO_TAG_VIDEO || tag == GUMBO_TAG_AUDIO || tag == GUMBO_TAG_SOURCE;
    const GumboVector &attributes = n->v.element.attributes;
    for (unsigned i = 0; i < attributes.length && room(f) > 0; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
        if (strncasecmp(a->name, "data-", 5) != 0 || (media && isLazySourceName(a->name)))
            continue;
        for (const PlayerConfig::Found &found : PlayerConfig::fromAttribute(a->name, a->value, base, room(f)))
            addFound(found, f, true, PageSniffer::OnPlayer, player);
    }
}

// The page's media, what it plays before what it only mentions, player by player in
// document order; within a player the largest first, equal and unknown sizes in page order.
void sortByPlayer(std::vector<PageSniffer::Media> &medias)
{
    std::stable_sort(medias.begin(), medias.end(), [](const PageSniffer::Media &a, const PageSniffer::Media &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.player != b.player)
            return a.player < b.player;
        if (a.instance != b.instance)
            return a.instance < b.instance;
        return a.height > b.height;
    });
}

void scanScript(const std::string &source, const std::string &base, PageSniffer::Findings &f, int player)
{
    // What a comment names is no part of what the script does: a stream left commented out is
    // not the page's video.
    const std::string script = PageScripts::withoutComments(source);
    // Addresses in scripts are often JSON-escaped.
    std::string text;
    text.reserve(script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\\' && i + 1 < script.size() && script[i + 1] == '/') {
            text += '/';
            ++i;
        } else if (script.compare(i, 6, "\\u0026") == 0) {
            text += '&';
            i += 5;
        } else {
            text += script[i];
        }
    }
    // Player set-ups name their media under keys, often relative to the page.
    for (const PlayerConfig::Found &found : PlayerConfig::find(script, base, kMaxCandidates - std::min(kMaxCandidates, f.medias.size())))
        addFound(found, f, false, PageSniffer::InText, player);
    size_t at = 0;
    while ((at = text.find("http", at)) != std::string::npos && f.medias.size() < kMaxCandidates) {
        if (text.compare(at, 7, "http://") != 0 && text.compare(at, 8, "https://") != 0) {
            at += 4;
            continue;
        }
        size_t end = at;
        while (end < text.size() && isUrlChar(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string url = text.substr(at, end - at);
        at = end;
        const int format = PageSniffer::formatFor(CurlSetup::pathExtension(url));
        const std::string resolved = format && CurlSetup::parses(url) ? CurlSetup::resolveUrl(base, url) : std::string();
        if (!resolved.empty() &&
            std::none_of(f.medias.begin(), f.medias.end(), [&](const PageSniffer::Media &o) { return o.url == resolved; })) {
            PageSniffer::Media m;
            m.url = resolved;
            m.format = format;
            m.height = heightFromText(url);
            m.rank = PageSniffer::InText;
            m.player = player;
            f.medias.push_back(m);
        }
    }
}

// Whether an element matches a selector of the simple kinds scripts use: "tag", "#id",
// ".class", "tag#id", "tag.class".
bool matchesSelector(GumboNode *n, const std::string &selector)
{
    const size_t mark = selector.find_first_of("#.");
    const std::string tag = lower(selector.substr(0, mark));
    if (!tag.empty() && writtenTagName(n) != tag)
        return false;
    if (mark == std::string::npos)
        return !tag.empty();
    const std::string name = selector.substr(mark + 1);
    if (name.empty() || name.find_first_of("#.[: >+~") != std::string::npos)
        return false;
    if (selector[mark] == '#')
        return attr(n, "id") == name;
    const std::string classes = " " + collapse(attr(n, "class")) + " ";
    return classes.find(" " + name + " ") != std::string::npos;
}

// The element a script reaches, nullptr when the page holds none such.
GumboNode *elementFor(const PageScripts::Element &e, const std::vector<GumboNode *> &elements)
{
    if (e.selector.empty() || e.index < 0)
        return nullptr;
    int seen = 0;
    for (GumboNode *n : elements)
        if (matchesSelector(n, e.selector) && seen++ == e.index)
            return n;
    return nullptr;
}

using PlaceOf = std::function<int(const GumboNode *)>;
using Scripts = std::vector<std::pair<GumboNode *, std::string>>;

// Each player a script sets up stands where the element it plays in stands, else where its
// script does; several in one place keep the order they were set up in.
void addScriptPlayers(const PageScripts &reader, const Scripts &scripts, const std::vector<GumboNode *> &elements,
                      PageSniffer::Findings &f, const PlaceOf &placeOf)
{
    std::unordered_map<const GumboNode *, int> instances;
    for (const PageScripts::Player &p : reader.players()) {
        const GumboNode *at = elementFor(p.element, elements);
        const bool unknown = !at;
        if (!at && p.script >= 0 && static_cast<size_t>(p.script) < scripts.size())
            at = scripts[static_cast<size_t>(p.script)].first;
        if (!at)
            continue;
        const int place = placeOf(at);
        const int instance = ++instances[at];
        for (const PlayerConfig::Found &found : p.variants)
            if (PageSniffer::Media *m = addFound(found, f, true, PageSniffer::OnPlayer, place, instance); m && unknown) {
                m->placeUnknown = true;
                f.placeUnknown = true;
            }
    }
    if (reader.makesMediaElements())
        f.placeUnknown = true;
}

// A plain file, by its name: what can be joined as picture or sound.
bool isPlainFile(const std::string &address)
{
    const int named = PageSniffer::formatFor(CurlSetup::pathExtension(address));
    return named > 0 && named != CORVIDASH_FORMAT_TS;
}

// A <video> and an <audio> a script plays as one are one video: the picture takes the sound
// beside it, joined as a manifest's picture and sound are. Two plain files are paired here;
// a stream (or what a script's player plays) keeps the <audio>'s address, read only once the
// stream shows pictures without sound of their own.
void joinInStep(const PageScripts &reader, const std::vector<GumboNode *> &elements, PageSniffer::Findings &f,
                const PlaceOf &placeOf)
{
    struct Pair
    {
        int picture = 0, sound = 0;
        std::string soundUrl;
    };
    const auto atPlace = [](const PageSniffer::Media &m, int place) { return m.rank == PageSniffer::OnPlayer && m.player == place; };
    // Read before any is joined: one <audio> may be kept in step with more than one <video>.
    std::vector<Pair> pairs;
    std::set<std::pair<int, int>> seen; // a script often both starts the sound with the picture and keeps it at its time
    for (const PageScripts::InStep &pair : reader.inStep()) {
        const GumboNode *a = elementFor(pair.first, elements), *b = elementFor(pair.second, elements);
        if (!a || !b)
            continue;
        if (a->v.element.tag == GUMBO_TAG_AUDIO)
            std::swap(a, b);
        if (a->v.element.tag != GUMBO_TAG_VIDEO || b->v.element.tag != GUMBO_TAG_AUDIO)
            continue;
        const int soundPlace = placeOf(b);
        // The <audio>'s own source, the first it names.
        const auto sound = std::find_if(f.medias.begin(), f.medias.end(),
                                        [&](const PageSniffer::Media &m) { return atPlace(m, soundPlace) && m.instance == 0; });
        const int picturePlace = placeOf(a);
        if (sound != f.medias.end() && seen.emplace(picturePlace, soundPlace).second)
            pairs.push_back({picturePlace, soundPlace, sound->url});
    }
    std::unordered_set<int> moved, taken; // <audio> places whose sound joined as a file, or as an address
    for (const Pair &pair : pairs) {
        const bool plainSound = isPlainFile(pair.soundUrl);
        bool paired = false, kept = false;
        for (PageSniffer::Media &m : f.medias) {
            // An <audio>'s file another pair moved here is that picture's sound, no picture.
            if (!atPlace(m, pair.picture) || m.format == CORVIDASH_FORMAT_MP4_AUDIO)
                continue;
            if (plainSound && m.instance == 0 && isPlainFile(m.url)) {
                m.format = CORVIDASH_FORMAT_MP4_VIDEO;
                m.sound = pair.soundUrl;
                paired = true;
            } else {
                if (isPlainFile(m.url))
                    m.format = CORVIDASH_FORMAT_MP4_VIDEO;
                m.stepSound = pair.soundUrl;
                kept = true;
            }
        }
        if (paired)
            moved.insert(pair.sound);
        else if (kept)
            taken.insert(pair.sound);
        if (paired)
            for (PageSniffer::Media &m : f.medias)
                if (atPlace(m, pair.sound) && m.instance == 0 && isPlainFile(m.url)) {
                    m.format = CORVIDASH_FORMAT_MP4_AUDIO;
                    m.player = pair.picture;
                    m.audioElement = false;
                }
    }
    // An <audio> whose address a stream keeps is that stream's sound, no player of its own: it
    // is read only where that stream's pictures need it.
    f.medias.erase(std::remove_if(f.medias.begin(), f.medias.end(),
                                  [&](const PageSniffer::Media &m) {
                                      return m.rank == PageSniffer::OnPlayer && m.instance == 0 && taken.count(m.player)
                                             && !moved.count(m.player);
                                  }),
                   f.medias.end());
}

std::string charsetOf(const std::string &contentType, const std::string &body)
{
    auto pick = [](const std::string &text) -> std::string {
        const std::string l = lower(text);
        const auto at = l.find("charset=");
        if (at == std::string::npos)
            return {};
        size_t b = at + 8;
        while (b < l.size() && (l[b] == '"' || l[b] == '\''))
            ++b;
        size_t e = b;
        while (e < l.size() && (std::isalnum(static_cast<unsigned char>(l[e])) || l[e] == '-' || l[e] == '_'))
            ++e;
        return l.substr(b, e - b);
    };
    std::string cs = pick(contentType);
    if (cs.empty())
        cs = pick(body.substr(0, 4096));
    return cs;
}

} // namespace

PageSniffer::PageSniffer(const DownloadJob &settings, const std::atomic<bool> &stop) : m_settings(settings), m_stop(stop)
{
}

int PageSniffer::formatFor(const std::string &what)
{
    const std::string s = MediaType::essence(what);
    if (s == "mp4" || s == "m4v" || s == "mov" || s == "video/mp4" || s == "video/quicktime")
        return CORVIDASH_FORMAT_MP4;
    if (s == "webm" || s == "video/webm" || s == "audio/webm")
        return CORVIDASH_FORMAT_WEBM;
    if (s == "flv" || s == "video/x-flv" || s == "video/flv")
        return CORVIDASH_FORMAT_FLV;
    if (s == "3gp" || s == "video/3gpp")
        return CORVIDASH_FORMAT_3GP;
    if (s == "mp3" || s == "audio/mpeg" || s == "audio/mp3")
        return CORVIDASH_FORMAT_MP3;
    if (s == "m4a" || s == "aac" || s == "audio/mp4" || s == "audio/aac")
        return CORVIDASH_FORMAT_MP4_AUDIO;
    if (s == "mpd" || s == "application/dash+xml")
        return ManifestFormat;
    if (s == "ts" || s == "m3u8" || s == "video/mp2t" || s.find("mpegurl") != std::string::npos)
        return CORVIDASH_FORMAT_TS;
    if (s.rfind("video/", 0) == 0)
        return CORVIDASH_FORMAT_MP4;
    if (s.rfind("audio/", 0) == 0)
        return CORVIDASH_FORMAT_MP3;
    return 0;
}

int PageSniffer::qualityCode(int height)
{
    if (height <= 0)
        return 0;
    const int steps[] = {240, 360, 480, 720, 1080, 1440, 2160};
    int best = 1;
    for (int i = 0; i < 7; ++i) {
        if (std::abs(steps[i] - height) < std::abs(steps[best - 1] - height))
            best = i + 1;
    }
    return best;
}

std::string PageSniffer::toUtf8(const std::string &body, const std::string &contentType)
{
    const std::string cs = charsetOf(contentType, body);
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii")
        return body;
    iconv_t conv = iconv_open("UTF-8//IGNORE", cs.c_str());
    if (conv == reinterpret_cast<iconv_t>(-1))
        return body;
    std::string out(body.size() * 3 + 16, '\0');
    char *in = const_cast<char *>(body.data());
    size_t inLeft = body.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(conv, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            // With //IGNORE glibc reports EILSEQ after it consumed everything.
            if ((errno == EILSEQ || errno == EINVAL) && inLeft > 0) {
                ++in;
                --inLeft;
                continue;
            }
            break;
        }
    }
    iconv_close(conv);
    out.resize(out.size() - outLeft);
    return out;
}

std::string PageSniffer::vttToSrt(const std::string &text)
{
    if (text.compare(0, 6, "WEBVTT") != 0 && text.compare(0, 9, "\xEF\xBB\xBFWEBVTT") != 0)
        return text;
    std::string out;
    int cue = 0;
    size_t at = text.find('\n');
    bool inCue = false;
    while (at != std::string::npos && at < text.size()) {
        size_t eol = text.find('\n', at + 1);
        std::string line = text.substr(at + 1, eol == std::string::npos ? std::string::npos : eol - at - 1);
        at = eol;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("-->") != std::string::npos) {
            std::string timing = line.substr(0, line.find("-->") + 3);
            std::string rest = line.substr(line.find("-->") + 3);
            rest.erase(0, rest.find_first_not_of(' '));
            rest = rest.substr(0, rest.find(' '));
            std::string both = timing + " " + rest;
            for (auto &c : both)
                if (c == '.')
                    c = ',';
            // "mm:ss,ttt" cues gain their hours.
            auto fix = [](std::string t) {
                t.erase(0, t.find_first_not_of(' '));
                t.erase(t.find_last_not_of(' ') + 1);
                return std::count(t.begin(), t.end(), ':') == 1 ? "00:" + t : t;
            };
            const auto arrow = both.find("-->");
            out += std::to_string(++cue) + "\n" + fix(both.substr(0, arrow)) + " --> " + fix(both.substr(arrow + 3)) + "\n";
            inCue = true;
        } else if (line.empty()) {
            if (inCue)
                out += "\n";
            inCue = false;
        } else if (inCue) {
            out += line + "\n";
        }
    }
    return out;
}

PageSniffer::Findings PageSniffer::parseHtml(const std::string &html, const std::string &pageUrl)
{
    Findings f;
    const Gumbo *parser = gumbo();
    if (!parser)
        return f;
    GumboOutput *output = parser->parse(parser->defaults, html.data(), html.size());
    if (!output)
        return f;
    std::string base = pageUrl;
    std::vector<GumboNode *> stack{output->root};
    // The base element changes how every later address resolves: find it first.
    while (!stack.empty()) {
        GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        if (n->v.element.tag == GUMBO_TAG_BASE && !attr(n, "href").empty()) {
            const std::string b = CurlSetup::resolveUrl(pageUrl, attr(n, "href"));
            if (!b.empty())
                base = b;
            break;
        }
        const GumboVector &kids = n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i)
            stack.push_back(static_cast<GumboNode *>(kids.data[i]));
    }
    // Each element that names media is one player (or one script, one link), numbered as the
    // page reads; a source belongs to the element around it.
    std::unordered_map<const GumboNode *, int> players;
    auto playerOf = [&players](const GumboNode *node) {
        const auto [at, added] = players.emplace(node, static_cast<int>(players.size()) + 1);
        return at->second;
    };
    int player = 0; // of the element being read
    // readToTell: kept without a media type or name, for what the address holds to decide.
    auto addMedia = [&](const std::string &ref, const std::string &typeHint, int height, int rank = OnPlayer,
                        bool readToTell = false) {
        if (f.medias.size() >= kMaxCandidates)
            return;
        const std::string url = CurlSetup::resolveUrl(base, ref);
        if (url.empty() || !CurlSetup::hasSupportedScheme(url))
            return;
        Media m;
        m.url = url;
        m.format = formatFor(typeHint);
        if (!m.format)
            m.format = formatFor(CurlSetup::pathExtension(url));
        m.height = height ? height : heightFromText(url);
        m.rank = rank;
        m.player = player;
        if (!m.format && !readToTell)
            return;
        // Named twice (an element and a set-up in its attributes, or a script before the element):
        // once, with the size either gives, as directly as the page names it.
        for (Media &o : f.medias)
            if (o.url == m.url) {
                if (!o.height)
                    o.height = m.height;
                if (m.rank < o.rank) {
                    o.rank = m.rank;
                    o.player = m.player;
                }
                return;
            }
        f.medias.push_back(m);
    };
    // Addresses that stand whole as an attribute's value (a form field's value, a data-* or
    // meta content the page's script reads): candidates only after everything else.
    std::vector<Media> values;
    auto readValues = [&](GumboNode *n) {
        const GumboVector &attributes = n->v.element.attributes;
        for (unsigned i = 0; i < attributes.length && values.size() < kMaxValueAddresses; ++i) {
            const std::string value = wholeAddress(static_cast<const GumboAttribute *>(attributes.data[i])->value);
            const std::string url = value.empty() ? std::string() : CurlSetup::resolveUrl(base, value);
            if (url.empty() || !CurlSetup::hasSupportedScheme(url))
                continue;
            const std::string extension = CurlSetup::pathExtension(url);
            // A lone transport-stream piece is no video, and ".ts" names scripts as often.
            const int format = extension == "ts" ? 0 : formatFor(extension);
            if (!format || std::any_of(values.begin(), values.end(), [&](const Media &o) { return o.url == url; }))
                continue;
            Media m;
            m.url = url;
            m.format = format;
            m.height = heightFromText(url);
            m.rank = AsValue;
            m.player = playerOf(n);
            values.push_back(m);
        }
    };
    // What scripts set up is read once the whole page is known: a script may reach elements
    // after it.
    std::vector<std::pair<GumboNode *, std::string>> scripts;
    std::vector<GumboNode *> elements; // in document order
    stack.assign(1, output->root);
    while (!stack.empty()) {
        GumboNode *n = stack.back();
        stack.pop_back();
        // A declarative shadow root is part of what the page shows; any other template stays
        // inert until a script uses it.
        if (n->type == GUMBO_NODE_TEMPLATE) {
            if (!attr(n, "shadowrootmode").empty() || !attr(n, "shadowroot").empty()) {
                const GumboVector &kids = n->v.element.children;
                for (unsigned i = kids.length; i > 0; --i)
                    stack.push_back(static_cast<GumboNode *>(kids.data[i - 1]));
            }
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboTag tag = n->v.element.tag;
        elements.push_back(n);
        // A source or a player's parameter plays in the element around it.
        player = playerOf((tag == GUMBO_TAG_SOURCE || tag == GUMBO_TAG_PARAM) && n->parent ? n->parent : n);
        scanDataAttributes(n, base, f, player);
        readValues(n);
        // Any other element's src that names a medium (a player's own element: <dash-video>,
        // <mux-video>, <media-player>, an iframe or image showing a video file): by its type or
        // its name, and for a custom element by what the address holds.
        if (tag != GUMBO_TAG_VIDEO && tag != GUMBO_TAG_AUDIO && tag != GUMBO_TAG_SOURCE && tag != GUMBO_TAG_TRACK
            && tag != GUMBO_TAG_EMBED && tag != GUMBO_TAG_SCRIPT && !attr(n, "src").empty()) {
            const std::string src = attr(n, "src");
            const std::string type = attr(n, "type");
            const std::string extension = CurlSetup::pathExtension(CurlSetup::resolveUrl(base, src));
            const bool named = formatFor(type) || formatFor(extension);
            const bool custom = unknownTagName(n).find('-') != std::string::npos;
            if (named || (custom && MediaType::essence(type).empty() && !namesOtherKind(extension)))
                addMedia(src, type, PlayerConfig::heightOf(attr(n, "height")), OnPlayer, custom);
        }
        switch (tag) {
        case GUMBO_TAG_TITLE:
            if (f.title.empty())
                f.title = collapse(textOf(n));
            break;
        case GUMBO_TAG_META: {
            const std::string key = lower(!attr(n, "property").empty() ? attr(n, "property") : attr(n, "name"));
            const std::string content = attr(n, "content");
            if (content.empty())
                break;
            if (key == "og:title" && f.ogTitle.empty())
                f.ogTitle = collapse(content);
            else if ((key == "og:image" || key == "og:image:url" || key == "og:image:secure_url") && f.ogImage.empty())
                f.ogImage = CurlSetup::resolveUrl(base, content);
            else if (key == "og:video" || key == "og:video:url" || key == "og:video:secure_url" ||
                     key == "twitter:player:stream")
                addMedia(content, "video/", 0, InText);
            else if (key == "og:audio" || key == "og:audio:url" || key == "og:audio:secure_url")
                addMedia(content, "audio/", 0, InText);
            else if (key == "og:video:duration" || key == "video:duration")
                f.duration = std::max<int64_t>(f.duration, atoll(content.c_str()));
            break;
        }
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_AUDIO:
            for (const auto &[ref, lines] : sourcesOf(n, base))
                addMedia(ref, !attr(n, "type").empty() ? attr(n, "type") : tag == GUMBO_TAG_AUDIO ? "audio/"
                                                                                                  : "video/",
                         lines ? lines : atoi(attr(n, "height").c_str()));
            if (f.poster.empty() && !attr(n, "poster").empty())
                f.poster = CurlSetup::resolveUrl(base, attr(n, "poster"));
            break;
        case GUMBO_TAG_SOURCE: {
            // What pages say of a source's size: res="740" (any number), label="720p",
            // data-quality, a height, else a width of a 16:9 picture.
            int height = 0;
            for (const char *a : {"res", "data-res", "size", "label", "data-quality", "data-label", "title", "height"})
                if (!height)
                    height = PlayerConfig::heightOf(attr(n, a));
            if (!height)
                if (const int width = PlayerConfig::heightOf(attr(n, "width")))
                    height = width * 9 / 16;
            const GumboNode *parent = n->parent;
            const GumboTag parentTag = parent && parent->type == GUMBO_NODE_ELEMENT ? parent->v.element.tag : GUMBO_TAG_UNKNOWN;
            // A picture's sources are images.
            if (parent && unknownTagName(parent) == "picture")
                break;
            const std::string type = MediaType::essence(attr(n, "type"));
            // Players wrap their sources in elements of their own (<video-js>, <media-player>):
            // there only a type or the address's name says it is media.
            std::string hint = type;
            if (hint.empty() && parentTag == GUMBO_TAG_AUDIO)
                hint = "audio/";
            else if (hint.empty() && parentTag == GUMBO_TAG_VIDEO)
                hint = "video/";
            for (const auto &[ref, lines] : sourcesOf(n, base))
                addMedia(ref, hint, lines ? lines : height);
            break;
        }
        case GUMBO_TAG_TRACK: {
            const std::string kind = lower(attr(n, "kind"));
            const std::string url = CurlSetup::resolveUrl(base, attr(n, "src"));
            if ((kind.empty() || kind == "subtitles" || kind == "captions") && !url.empty() && f.subtitles.size() < 32) {
                Subtitle s;
                s.url = url;
                s.code = attr(n, "srclang");
                s.language = attr(n, "label").empty() ? s.code : attr(n, "label");
                s.isDefault = hasAttr(n, "default");
                s.type = kind == "captions" ? 1 : 0;
                f.subtitles.push_back(s);
            }
            break;
        }
        case GUMBO_TAG_A:
            if (formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(base, attr(n, "href")))))
                addMedia(attr(n, "href"), "", 0, InText);
            break;
        case GUMBO_TAG_EMBED:
            if (formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(base, attr(n, "src")))) ||
                formatFor(attr(n, "type")))
                addMedia(attr(n, "src"), attr(n, "type"), 0);
            break;
        case GUMBO_TAG_OBJECT:
            if (formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(base, attr(n, "data")))) ||
                formatFor(attr(n, "type")))
                addMedia(attr(n, "data"), attr(n, "type"), 0);
            break;
        case GUMBO_TAG_PARAM: {
            const std::string name = lower(attr(n, "name"));
            if ((name == "movie" || name == "src" || name == "url" || name == "file") &&
                formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(base, attr(n, "value")))))
                addMedia(attr(n, "value"), "", 0);
            break;
        }
        case GUMBO_TAG_IFRAME: {
            const std::string url = CurlSetup::resolveUrl(base, attr(n, "src"));
            if (!url.empty() && f.iframes.size() < 4)
                f.iframes.push_back(url);
            break;
        }
        case GUMBO_TAG_SCRIPT: {
            const std::string type = lower(attr(n, "type"));
            const std::string text = textOf(n);
            if (type == "application/ld+json") {
                bool ok = false;
                const MiniJson json = MiniJson::parse(text, &ok);
                if (ok)
                    collectJsonLd(json, base, f, 0, player);
            } else if (type.empty() || type.find("javascript") != std::string::npos || type.find("json") != std::string::npos) {
                scanScript(text, base, f, player);
                if (type.find("json") == std::string::npos && scripts.size() < kMaxScripts)
                    scripts.emplace_back(n, text);
            }
            break;
        }
        default:
            break;
        }
        const GumboVector &kids = n->v.element.children;
        for (unsigned i = kids.length; i > 0; --i)
            stack.push_back(static_cast<GumboNode *>(kids.data[i - 1]));
    }
    PageScripts reader(base);
    for (const auto &script : scripts)
        reader.read(script.second);
    addScriptPlayers(reader, scripts, elements, f, playerOf);
    // An <audio> element's sources are sound, whatever they are named.
    std::unordered_map<int, const GumboNode *> placeOf;
    for (const auto &[node, number] : players)
        placeOf.emplace(number, node);
    for (Media &m : f.medias)
        if (m.rank == OnPlayer)
            if (const auto at = placeOf.find(m.player); at != placeOf.end())
                m.audioElement = at->second->type == GUMBO_NODE_ELEMENT && at->second->v.element.tag == GUMBO_TAG_AUDIO;
    joinInStep(reader, elements, f, playerOf);
    parser->destroy(parser->defaults, output);
    for (const Media &m : values)
        if (f.medias.size() < kMaxCandidates
            && std::none_of(f.medias.begin(), f.medias.end(), [&](const Media &o) { return o.url == m.url; }))
            f.medias.push_back(m);
    sortByPlayer(f.medias);
    return f;
}

std::vector<PageSniffer::Media> PageSniffer::dashMedias(const std::string &manifest, const std::string &url, std::string *leftOut,
                                                        DrmProtection *protectedBy)
{
    DashManifest dash;
    std::string why;
    if (!dash.parse(manifest, url, &why)) {
        EngineLog::line(1, "manifest %s not used: %s", url.c_str(), why.c_str());
        return {};
    }
    auto kindOf = [](const DashManifest::Representation &r) {
        const std::string mime = lower(r.mimeType);
        // A picture without sound is joined with the sound track, whichever of the two containers
        // each comes in (the joined file is MP4, which holds VP9 and Opus too).
        if (r.hasVideo && !r.hasAudio)
            return mime == "video/mp4" || mime == "video/webm" ? CORVIDASH_FORMAT_MP4_VIDEO : 0;
        if (r.hasVideo) {
            const int f = formatFor(mime);
            return f > 0 ? f : 0;
        }
        if (mime == "audio/mp4" || mime == "audio/webm")
            return CORVIDASH_FORMAT_MP4_AUDIO;
        return mime == "audio/mpeg" ? CORVIDASH_FORMAT_MP3 : 0;
    };
    // A protected representation is never offered; a clear one of the same kind still is.
    DrmProtection refused;
    bool soundRefused = false, pictureRefused = false;
    auto formatOf = [&kindOf, &refused, &soundRefused, &pictureRefused](const DashManifest::Representation &r) {
        const int kind = kindOf(r);
        if (!kind || !r.protection.found)
            return kind;
        refused.merge(r.protection);
        (kind == CORVIDASH_FORMAT_MP4_AUDIO || kind == CORVIDASH_FORMAT_MP3 ? soundRefused : pictureRefused) = true;
        return 0;
    };
    auto seconds = [](double s) { return static_cast<int64_t>(s + 0.5); };
    std::vector<Media> out;
    if (dash.periods.size() == 1) {
        const auto &period = dash.periods.front();
        for (const auto &r : period.representations) {
            Media m;
            m.format = formatOf(r);
            if (!m.format)
                continue;
            m.url = r.url;
            m.height = r.height;
            m.bitrate = r.bandwidth;
            m.duration = seconds(period.duration > 0 ? period.duration : dash.duration);
            out.push_back(m);
        }
        // A picture plays with this manifest's own sound, never with another stream's.
        const Media *richest = nullptr;
        for (const Media &m : out)
            if (isSound(m) && (!richest || m.bitrate > richest->bitrate))
                richest = &m;
        if (richest) {
            const std::string sound = richest->url;
            for (Media &m : out)
                if (m.format == CORVIDASH_FORMAT_MP4_VIDEO)
                    m.sound = sound;
        }
        return withoutProtected(out, refused, soundRefused, pictureRefused, protectedBy);
    }
    // Several periods: a track is a representation of the first period followed, in every
    // later one, by the representation of its kind that the choice within one period would
    // take for it: the nearest picture size, then the richest. A picture-only track plays with
    // the richest sound track, period by period.
    auto matchIn = [&formatOf](const DashManifest::Period &period, int format, int height) {
        const DashManifest::Representation *match = nullptr;
        for (const auto &r : period.representations) {
            if (formatOf(r) != format)
                continue;
            if (!match || std::abs(r.height - height) < std::abs(match->height - height) || (std::abs(r.height - height) == std::abs(match->height - height) && r.bandwidth > match->bandwidth))
                match = &r;
        }
        return match;
    };
    for (const auto &first : dash.periods.front().representations) {
        const int format = formatOf(first);
        if (!format)
            continue;
        Media m;
        m.format = format;
        m.height = first.height;
        m.bitrate = first.bandwidth;
        for (size_t index = 0; index < dash.periods.size(); ++index) {
            const auto &period = dash.periods[index];
            const DashManifest::Representation *match = index == 0 ? &first : matchIn(period, format, first.height);
            if (!match) {
                m.pieces.clear();
                break;
            }
            m.pieces.push_back({match->url, seconds(period.duration)});
            m.duration += seconds(period.duration);
        }
        if (m.pieces.empty())
            continue;
        m.url = m.pieces.front().url;
        if (!m.duration)
            m.duration = seconds(dash.duration);
        out.push_back(m);
    }
    const Media *richest = nullptr;
    for (const Media &m : out)
        if (isSound(m) && (!richest || m.bitrate > richest->bitrate))
            richest = &m;
    const std::string sound = richest ? richest->url : std::string();
    for (Media &m : out)
        if (m.format == CORVIDASH_FORMAT_MP4_VIDEO)
            m.sound = sound;
    // Sound in some periods but no track through all of them: a picture alone would pass
    // for the whole video.
    const bool someSound = std::any_of(dash.periods.begin(), dash.periods.end(), [&formatOf](const DashManifest::Period &p) {
        return std::any_of(p.representations.begin(), p.representations.end(), [&formatOf](const DashManifest::Representation &r) {
            const int f = formatOf(r);
            return f == CORVIDASH_FORMAT_MP4_AUDIO || f == CORVIDASH_FORMAT_MP3;
        });
    });
    if (someSound && !richest) {
        const auto pictureOnly = [](const Media &m) { return m.format == CORVIDASH_FORMAT_MP4_VIDEO; };
        if (leftOut && std::any_of(out.begin(), out.end(), pictureOnly))
            *leftOut = "The manifest's sound does not run through every period";
        out.erase(std::remove_if(out.begin(), out.end(), pictureOnly), out.end());
    }
    return withoutProtected(out, refused, soundRefused, pictureRefused, protectedBy);
}

std::vector<PageSniffer::Media> PageSniffer::withoutProtected(std::vector<Media> medias, const DrmProtection &refused,
                                                              bool soundRefused, bool pictureRefused, DrmProtection *protectedBy)
{
    // A picture whose every sound is protected would pass for the whole video without it.
    if (soundRefused && std::none_of(medias.begin(), medias.end(), isSound))
        medias.erase(std::remove_if(medias.begin(), medias.end(), [](const Media &m) { return m.format == CORVIDASH_FORMAT_MP4_VIDEO; }),
                     medias.end());
    // Clear sound beside a picture that is protected everywhere is not the video: the video is
    // protected, and saying so beats saying there is none.
    if (pictureRefused && std::all_of(medias.begin(), medias.end(), isSound))
        medias.clear();
    if (refused.found) {
        EngineLog::line(1, "protected streams left out (%s); %zu clear ones kept", refused.sentence().c_str(), medias.size());
        if (protectedBy)
            protectedBy->merge(refused);
    }
    return medias;
}

void PageSniffer::addManifest(const std::string &url, const std::string &body, Result &result)
{
    std::string why;
    const auto medias = dashMedias(body, url, &why, &m_protection);
    for (const Media &m : medias)
        addMedia(m, result);
    if (medias.empty() && !why.empty() && !m_refusal) {
        m_refusal = CORVIDASH_INVALID_URL;
        m_refusalReason = why;
        EngineLog::line(1, "%s: %s", url.c_str(), why.c_str());
    }
    // Its subtitles, read as a page's track elements are.
    DashManifest dash;
    if (!medias.empty() && dash.parse(body, url))
        for (const DashManifest::TextTrack &text : dash.texts) {
            if (m_stop.load() || m_fetches >= kMaxFetches || result.subtitles.size() >= 32)
                break;
            HttpFetch::Options options;
            options.maxBytes = 2 << 20;
            options.timeoutSeconds = kPageTimeout;
            options.stop = &m_stop;
            ++m_fetches;
            const EngineError::NoteKeeper keep; // a missing caption file is not why the sniff failed
            const auto got = HttpFetch::get(text.url, m_settings, options);
            Subtitle s;
            s.url = text.url;
            s.code = text.language;
            s.language = text.label.empty() ? text.language : text.label;
            if (!got.code)
                s.content = vttToSrt(toUtf8(got.body, got.contentType));
            result.subtitles.push_back(s);
        }
    if (medias.empty()) {
        DashManifest dash;
        if (!dash.parse(body, url) && dash.live)
            m_refusal = CORVIDASH_LIVE_STREAM;
    }
}

PageSniffer::ListKind PageSniffer::listKind(const std::string &body)
{
    size_t at = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    at = body.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos)
        return ListKind::None;
    if (body.compare(at, 7, "#EXTM3U") == 0)
        return ListKind::Playlist;
    return body[at] == '<' && DashManifest::looksLikeManifest(body) ? ListKind::Manifest : ListKind::None;
}

bool PageSniffer::isSound(const Media &m)
{
    return m.format == CORVIDASH_FORMAT_MP4_AUDIO || m.format == CORVIDASH_FORMAT_MP3;
}

std::vector<PageSniffer::Media> PageSniffer::hlsMedias(const HlsPlaylist &list)
{
    // Keyed by address and kind, a picture also by the sound it plays with: one address is
    // a sound track once, however many groups or variants name it. The keys are looked up, not
    // compared one by one: a hostile page's master may list a hundred thousand variants.
    std::vector<Media> pictures, sounds;
    std::unordered_map<std::string, size_t> soundAt;
    std::unordered_set<std::string> pictureKeys;
    auto addSound = [&sounds, &soundAt](const std::string &url, int64_t bitrate) {
        if (const auto known = soundAt.find(url); known != soundAt.end()) {
            Media &s = sounds[known->second];
            s.bitrate = std::max(s.bitrate, bitrate);
            return;
        }
        soundAt.emplace(url, sounds.size());
        Media sound;
        sound.url = url;
        sound.format = CORVIDASH_FORMAT_MP4_AUDIO;
        sound.bitrate = bitrate;
        sounds.push_back(sound);
    };
    // A variant is sound by its codecs, or where it is itself its group's sound rendition and
    // says nothing of a picture. A master of sound alone is a sound player, never the video.
    const auto soundOnly = [&list](const HlsPlaylist::Variant &v) {
        if (HlsPlaylist::isSoundOnly(v))
            return true;
        const HlsPlaylist::Rendition *audio = list.audioFor(v);
        return audio && v.codecs.empty() && !v.height && !v.width && audio->uri == v.uri;
    };
    for (const auto &v : list.variants) {
        if (soundOnly(v)) {
            addSound(v.uri, v.bandwidth);
            continue;
        }
        Media m;
        m.url = v.uri;
        m.format = CORVIDASH_FORMAT_TS;
        m.height = v.height;
        m.bitrate = v.bandwidth;
        // A variant whose sound comes as a rendition of its own is picture only, fetched and
        // joined with that rendition.
        if (const HlsPlaylist::Rendition *audio = list.audioFor(v)) {
            m.format = CORVIDASH_FORMAT_MP4_VIDEO;
            m.sound = audio->uri;
            addSound(audio->uri, 0);
        } else {
            m.noSound = HlsPlaylist::isPictureOnly(v);
        }
        // Addresses are lines of the playlist: a line feed parts the two without doubt.
        if (pictureKeys.insert(m.url + '\n' + m.sound).second)
            pictures.push_back(m);
    }
    pictures.insert(pictures.end(), sounds.begin(), sounds.end());
    return pictures;
}

void PageSniffer::addMedia(const Media &m, Result &result)
{
    for (const auto &existing : result.medias) {
        if (existing.url == m.url && isSound(existing) == isSound(m) && existing.sound == m.sound)
            return;
    }
    if (result.medias.size() < kMaxCandidates)
        result.medias.push_back(m);
}

void PageSniffer::addPlaylist(const std::string &url, const std::string &body, Result &result)
{
    HlsPlaylist list;
    if (!list.parse(body, url))
        return;
    // Keys of a key system (or session keys naming one) protect everything the list names.
    if (const DrmProtection protection = list.protection(); protection.found) {
        EngineLog::line(1, "playlist %s is protected: %s", url.c_str(), protection.sentence().c_str());
        m_protection.merge(protection);
        return;
    }
    if (!list.isMaster) {
        // A playlist that still grows has no end to save; saving what it lists so far would
        // pass a fragment off as the video.
        if (list.isLive()) {
            m_refusal = CORVIDASH_LIVE_STREAM;
            return;
        }
        Media m;
        m.url = url;
        m.format = CORVIDASH_FORMAT_TS;
        m.duration = static_cast<int64_t>(list.totalDuration());
        addMedia(m, result);
        return;
    }
    // Whether the variants are live shows only in their own playlists: one of them tells.
    if (m_fetches < kMaxFetches && !m_stop.load()) {
        HttpFetch::Options options;
        options.maxBytes = 4 << 20;
        options.timeoutSeconds = kPageTimeout;
        options.stop = &m_stop;
        ++m_fetches;
        const auto variant = HttpFetch::get(list.variants.front().uri, m_settings, options);
        HlsPlaylist media;
        const bool read = !variant.code && media.parse(variant.body, variant.effectiveUrl);
        if (read && media.isLive()) {
            m_refusal = CORVIDASH_LIVE_STREAM;
            return;
        }
        if (read)
            m_listProtection[list.variants.front().uri] = media.protection(); // not read again for its keys
    }
    // Past the bound on candidates the sounds stay: a picture-only media cannot be saved
    // without its sound.
    const std::vector<Media> medias = withoutProtectedLists(hlsMedias(list));
    const size_t room = kMaxCandidates - std::min(kMaxCandidates, result.medias.size());
    const size_t soundCount = static_cast<size_t>(std::count_if(medias.begin(), medias.end(), isSound));
    size_t pictures = room > soundCount ? room - soundCount : 0;
    for (const Media &m : medias) {
        if (!isSound(m)) {
            if (pictures == 0)
                continue;
            --pictures;
        }
        addMedia(m, result);
    }
}

std::vector<PageSniffer::Media> PageSniffer::withoutProtectedLists(std::vector<Media> medias)
{
    // Which variants are protected shows only in their own lists: each is read (a master
    // rarely names more than a dozen), and a protected one is never a candidate.
    HttpFetch::Options options;
    options.maxBytes = 4 << 20;
    options.timeoutSeconds = kPageTimeout;
    options.stop = &m_stop;
    std::unordered_map<std::string, bool> isProtected;
    DrmProtection refused;
    auto check = [&](const std::string &url) {
        if (url.empty() || isProtected.count(url) || isProtected.size() >= kMaxListChecks || m_stop.load())
            return;
        DrmProtection protection;
        if (const auto known = m_listProtection.find(url); known != m_listProtection.end()) {
            protection = known->second;
        } else {
            const EngineError::NoteKeeper keep; // the download says what an unreadable list answers
            const auto got = HttpFetch::get(url, m_settings, options);
            HlsPlaylist media;
            if (!got.code && media.parse(got.body, got.effectiveUrl))
                protection = media.protection();
        }
        isProtected[url] = protection.found;
        refused.merge(protection);
    };
    for (const Media &m : medias) {
        check(m.url);
        check(m.sound);
    }
    if (!refused.found)
        return medias;
    const auto drm = [&isProtected](const std::string &url) {
        const auto it = isProtected.find(url);
        return it != isProtected.end() && it->second;
    };
    const bool anyPicture = std::any_of(medias.begin(), medias.end(), [](const Media &m) { return !isSound(m); });
    medias.erase(std::remove_if(medias.begin(), medias.end(), [&drm](const Media &m) { return drm(m.url) || drm(m.sound); }),
                 medias.end());
    return withoutProtected(std::move(medias), refused, false, anyPicture, &m_protection);
}

void PageSniffer::addCandidate(const Media &m, Result &result)
{
    HttpFetch::Options options;
    options.maxBytes = kMaxListBytes;
    options.timeoutSeconds = kPageTimeout;
    options.stop = &m_stop;
    const std::string extension = CurlSetup::pathExtension(m.url);
    const int named = formatFor(extension);
    const bool namedList = extension == "m3u8" || named == ManifestFormat || m.format == ManifestFormat;
    // A media file's name is taken at its word; any other address is read before it counts.
    if (!namedList && named > 0) {
        addMedia(m, result);
        return;
    }
    HttpFetch::Result got;
    bool whole = namedList;
    if (namedList) {
        if (m_fetches >= kMaxFetches)
            return;
        ++m_fetches;
        got = HttpFetch::get(m.url, m_settings, options);
    } else if (m_peeks < kMaxPeeks) {
        ++m_peeks;
        HttpFetch::Options peek = options;
        peek.maxBytes = kPeekBytes;
        peek.cutOff = true;
        peek.range = "0-" + std::to_string(kPeekBytes - 1);
        got = HttpFetch::get(m.url, m_settings, peek);
        whole = !got.code && !got.cut && got.status == 200;
    } else {
        if (m.format > 0)
            addMedia(m, result);
        return;
    }
    if (got.code) {
        if (got.code == CORVIDASH_SIZE_MISMATCH && namedList)
            refuseTooLarge(got.effectiveUrl.empty() ? m.url : got.effectiveUrl, extension != "m3u8", kMaxListBytes);
        else if (!namedList && m.format > 0)
            addMedia(m, result); // the download says what the server answers
        else if (!m_refusal)
            m_refusal = got.code;
        return;
    }
    ListKind kind = listKind(got.body);
    if (kind != ListKind::None && !whole) {
        if (m_fetches >= kMaxFetches || m_stop.load())
            return;
        ++m_fetches;
        got = HttpFetch::get(m.url, m_settings, options);
        if (got.code) {
            if (got.code == CORVIDASH_SIZE_MISMATCH)
                refuseTooLarge(m.url, kind == ListKind::Manifest, kMaxListBytes);
            else if (!m_refusal)
                m_refusal = got.code;
            return;
        }
        kind = listKind(got.body);
    }
    if (kind == ListKind::Playlist) {
        addPlaylist(got.effectiveUrl, got.body, result);
    } else if (kind == ListKind::Manifest) {
        addManifest(got.effectiveUrl, got.body, result);
    } else if (!namedList) {
        Media media = m;
        if (MediaType::isVideo(got.contentType) || MediaType::isAudio(got.contentType))
            media.format = formatFor(got.contentType);
        if (media.format > 0)
            addMedia(media, result);
    }
}

void PageSniffer::joinStepSound(const std::string &address, size_t from, Result &result)
{
    const auto needsSound = [](const Media &m) {
        return (m.format == CORVIDASH_FORMAT_MP4_VIDEO || (m.format == CORVIDASH_FORMAT_TS && m.noSound)) && m.sound.empty();
    };
    if (std::none_of(result.medias.begin() + static_cast<std::ptrdiff_t>(from), result.medias.end(), needsSound))
        return; // its own sound stays its sound; the <audio> is not read
    const auto known = m_stepSounds.find(address);
    Media sound;
    sound.url = address;
    sound.format = formatFor(CurlSetup::pathExtension(address));
    if (known != m_stepSounds.end()) {
        sound = known->second;
    } else if (!isPlainFile(sound.url) && !m_stop.load()) {
        // A manifest or playlist (or an address that names neither) is read as a player's is;
        // of what it offers, its richest sound track.
        Result read;
        Media named = sound;
        named.format = sound.format == ManifestFormat ? ManifestFormat : 0;
        addCandidate(named, read);
        const Media *richest = nullptr;
        for (const Media &m : read.medias)
            if (isSound(m) && (!richest || m.bitrate > richest->bitrate))
                richest = &m;
        // A playlist of pieces an <audio> plays is sound, whatever its pieces are called.
        if (!richest && read.medias.size() == 1 && read.medias.front().format == CORVIDASH_FORMAT_TS)
            richest = &read.medias.front();
        sound = richest ? *richest : Media{};
        m_stepSounds.emplace(address, sound);
    }
    if (sound.url.empty()) {
        EngineLog::line(1, "the sound played in step with %s gives no sound track; its pictures are left out",
                        result.medias[from].url.c_str());
        result.medias.erase(std::remove_if(result.medias.begin() + static_cast<std::ptrdiff_t>(from), result.medias.end(), needsSound),
                            result.medias.end());
        return;
    }
    sound.format = CORVIDASH_FORMAT_MP4_AUDIO;
    sound.sound.clear();
    sound.stepSound.clear();
    for (auto m = result.medias.begin() + static_cast<std::ptrdiff_t>(from); m != result.medias.end(); ++m)
        if (needsSound(*m)) {
            m->format = CORVIDASH_FORMAT_MP4_VIDEO;
            m->sound = sound.url;
        }
    addMedia(sound, result);
}

bool PageSniffer::answers(const std::string &url, std::string &reason)
{
    HttpFetch::Options peek;
    peek.maxBytes = kPeekBytes;
    peek.cutOff = true;
    peek.range = "0-" + std::to_string(kPeekBytes - 1);
    peek.timeoutSeconds = kPageTimeout;
    peek.stop = &m_stop;
    const EngineError::NoteKeeper keep; // a player that gives way is not why the sniff failed
    // Its headers tell, and cost the file nothing; a server that takes no HEAD is asked for the
    // first bytes instead.
    HttpFetch::Options head = peek;
    head.headOnly = true;
    head.range.clear();
    HttpFetch::Result got = HttpFetch::get(url, m_settings, head);
    if (got.code && got.status >= 400 && got.status != 404 && got.status != 410)
        got = HttpFetch::get(url, m_settings, peek);
    if (!got.code)
        return true;
    reason = EngineError::sentence(got.code, "it holds no media");
    if (!m_refusal)
        m_refusal = got.code;
    return false;
}

void PageSniffer::refuseTooLarge(const std::string &url, bool manifest, size_t limit)
{
    m_refusal = CORVIDASH_SIZE_MISMATCH;
    m_refusalReason = std::string(manifest ? "The manifest" : "The playlist") + " is too large to read (more than "
                      + std::to_string(limit >> 20) + " MB)";
    EngineLog::line(1, "%s: %s", url.c_str(), m_refusalReason.c_str());
}

PageSniffer::Result PageSniffer::sniff(const std::string &pageUrl)
{
    Result result;
    if (pageUrl.empty()) {
        result.code = CORVIDASH_INVALID_URL;
        return result;
    }
    HttpFetch::Options options;
    options.maxBytes = kMaxPageBytes;
    options.timeoutSeconds = kPageTimeout;
    options.decodeContent = true;
    options.headersOnlyForMedia = true;
    options.stop = &m_stop;
    auto page = HttpFetch::get(pageUrl, m_settings, options);
    ++m_fetches;
    // A page past the size bound is still read as far as it came.
    if (page.code && !(page.code == CORVIDASH_SIZE_MISMATCH && !page.body.empty())) {
        result.code = page.code;
        return result;
    }
    const std::string &type = page.contentType;
    const std::string url = page.effectiveUrl;
    const ListKind holds = listKind(page.body);
    if (page.truncatedForMedia || (holds == ListKind::None && (MediaType::isVideo(type) || MediaType::isAudio(type)))) {
        Media m;
        m.url = url;
        m.format = formatFor(type);
        if (!m.format)
            m.format = CORVIDASH_FORMAT_MP4;
        m.size = std::max<int64_t>(0, page.contentLength);
        result.medias.push_back(m);
        std::string name = url.substr(0, url.find('?'));
        name = name.substr(name.rfind('/') + 1);
        result.title = name.substr(0, name.rfind('.'));
        return result;
    }
    const bool cut = page.code == CORVIDASH_SIZE_MISMATCH;
    // What the body holds decides; the type only where the body says nothing.
    const bool playlist = holds == ListKind::Playlist || (holds == ListKind::None && MediaType::essence(type).find("mpegurl") != std::string::npos);
    const bool manifest = holds == ListKind::Manifest || (holds == ListKind::None && MediaType::essence(type) == "application/dash+xml");
    if (cut && (playlist || manifest)) {
        refuseTooLarge(url, manifest, kMaxPageBytes);
        result.code = m_refusal;
        result.reason = m_refusalReason;
        return result;
    }
    if (playlist) {
        addPlaylist(url, page.body, result);
        if (result.medias.empty())
            result.code = m_refusal ? m_refusal : CORVIDASH_INVALID_URL;
        return refuseProtected(result);
    }
    if (manifest) {
        addManifest(url, page.body, result);
        if (result.medias.empty()) {
            result.code = m_refusal ? m_refusal : CORVIDASH_INVALID_URL;
            result.reason = m_refusalReason;
        }
        return refuseProtected(result);
    }
    if (memchr(page.body.data(), 0, std::min<size_t>(page.body.size(), 8192))) {
        result.code = CORVIDASH_INVALID_URL; // binary, not a page
        return result;
    }
    Findings f = parseHtml(toUtf8(page.body, type), url);
    // Same-site frames often hold the player.
    const std::string host = CurlSetup::host(url);
    int frameCount = 0;
    for (const auto &frame : f.iframes) {
        if (m_stop.load() || m_fetches >= kMaxFetches || CurlSetup::host(frame) != host)
            continue;
        auto inner = HttpFetch::get(frame, m_settings, options);
        ++m_fetches;
        if (inner.code || MediaType::essence(inner.contentType).find("html") == std::string::npos)
            continue;
        Findings g = parseHtml(toUtf8(inner.body, inner.contentType), inner.effectiveUrl);
        // A frame's players come after the page's own, in the frames' order.
        ++frameCount;
        for (Media &m : g.medias)
            m.player += frameCount * (1 << 24);
        f.placeUnknown = f.placeUnknown || g.placeUnknown;
        f.medias.insert(f.medias.end(), g.medias.begin(), g.medias.end());
        f.subtitles.insert(f.subtitles.end(), g.subtitles.begin(), g.subtitles.end());
        if (f.poster.empty())
            f.poster = g.poster;
        if (f.ogImage.empty())
            f.ogImage = g.ogImage;
    }
    // What the page plays is read first; what it only mentions counts only when that gives
    // nothing (a button's handler naming another stream, a form field's address). Of several
    // players the first that answers is the video: its own variants are the choice, never
    // mixed with another player's. What the page was seen to play goes first.
    result.placeUnknown = f.placeUnknown;
    if (!m_played.empty())
        putPlayedFirst(f.medias, m_played);
    sortByPlayer(f.medias);
    std::vector<std::vector<Media>> players;
    for (const Media &m : f.medias) {
        if (players.empty() || players.back().front().rank != m.rank || players.back().front().player != m.player
            || players.back().front().instance != m.instance)
            players.emplace_back();
        players.back().push_back(m);
        if (!players.back().back().duration)
            players.back().back().duration = f.duration;
    }
    // Sound players (an <audio> element, a stream of sound alone) are kept for saving sound
    // alone but are no video: the video is the first player after them that shows a picture.
    size_t sounds = 0; // medias kept from sound players
    for (size_t index = 0; index < players.size() && result.medias.size() == sounds && !m_stop.load(); ++index) {
        const bool more = index + 1 < players.size();
        const bool soundPlayer = std::all_of(players[index].begin(), players[index].end(), [](const Media &m) { return m.audioElement; });
        const int refusedBefore = m_refusal;
        const bool protectedBefore = m_protection.found;
        m_refusal = 0;
        std::string why;
        for (const Media &m : players[index]) {
            if (m_stop.load())
                break;
            // A file a player names is taken at its word when nothing else could stand in for it;
            // with another player after it, it must answer first.
            const std::string extension = CurlSetup::pathExtension(m.url);
            const int named = formatFor(extension);
            if (more && named > 0 && extension != "m3u8" && !answers(m.url, why))
                continue;
            const size_t before = result.medias.size();
            addCandidate(m, result);
            if (!m.stepSound.empty())
                joinStepSound(m.stepSound, before, result);
        }
        if (result.medias.size() > sounds) {
            if (soundPlayer || std::all_of(result.medias.begin() + static_cast<std::ptrdiff_t>(sounds), result.medias.end(), isSound)) {
                if (more)
                    EngineLog::line(2, "player %zu of the page plays sound alone (%s); the video is looked for after it", index + 1,
                                    players[index].front().url.c_str());
                sounds = result.medias.size();
                m_refusal = refusedBefore;
                continue;
            }
            if (index > 0)
                EngineLog::line(2, "player %zu of the page plays %s", index + 1, players[index].front().url.c_str());
            // The sound players before it are kept for saving sound alone, never as its sound:
            // a picture without sound of its own is the whole video.
            for (auto m = result.medias.begin() + static_cast<std::ptrdiff_t>(sounds); sounds > 0 && m != result.medias.end(); ++m)
                if (m->format == CORVIDASH_FORMAT_MP4_VIDEO && m->sound.empty())
                    m->format = CORVIDASH_FORMAT_MP4;
            break;
        }
        // A live or protected first player is the video, refused as such; a sound player is
        // not the video and refuses nothing.
        if (!soundPlayer
            && (m_refusal == CORVIDASH_LIVE_STREAM || m_refusal == CORVIDASH_SIZE_MISMATCH || (m_protection.found && !protectedBefore)))
            break;
        if (why.empty() && m_refusal)
            why = EngineError::sentence(m_refusal, "it holds no media");
        if (!m_refusal)
            m_refusal = refusedBefore;
        if (more)
            EngineLog::line(1, "player %zu of the page (%s) gives way to the next: %s", index + 1,
                            players[index].front().url.c_str(), why.empty() ? "it holds no media" : why.c_str());
    }
    for (auto &s : f.subtitles) {
        if (m_stop.load() || m_fetches >= kMaxFetches)
            break;
        HttpFetch::Options subOptions;
        subOptions.maxBytes = 2 << 20;
        subOptions.timeoutSeconds = kPageTimeout;
        subOptions.stop = &m_stop;
        const EngineError::NoteKeeper keep; // a missing caption file is not why the sniff failed
        auto text = HttpFetch::get(s.url, m_settings, subOptions);
        ++m_fetches;
        if (!text.code)
            s.content = vttToSrt(toUtf8(text.body, text.contentType));
        result.subtitles.push_back(s);
    }
    result.title = !f.ogTitle.empty() ? f.ogTitle : f.title;
    result.thumbnail = !f.ogImage.empty() ? f.ogImage : f.poster;
    result.duration = f.duration;
    if (result.medias.empty()) {
        result.code = m_refusal ? m_refusal : CORVIDASH_INVALID_URL;
        if (m_refusal == CORVIDASH_SIZE_MISMATCH || m_refusal == CORVIDASH_INVALID_URL)
            result.reason = m_refusalReason;
    }
    EngineLog::line(2, "sniffed %s: %zu medias, %zu subtitles", pageUrl.c_str(), result.medias.size(),
                    result.subtitles.size());
    return refuseProtected(result);
}

namespace {

// An address as the fetcher reads it, without its fragment: the page's and the text's forms
// of one address compare equal.
std::string comparable(const std::string &url)
{
    const std::string bare = url.substr(0, url.find('#'));
    CURLU *u = curl_url();
    if (!u)
        return bare;
    std::string out = bare;
    if (curl_url_set(u, CURLUPART_URL, bare.c_str(), 0) == CURLUE_OK) {
        char *host = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            const std::string lowered = lower(host);
            curl_free(host);
            curl_url_set(u, CURLUPART_HOST, lowered.c_str(), 0);
        }
        char *text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return out;
}

} // namespace

bool PageSniffer::putPlayedFirst(std::vector<Media> &medias, const std::string &played)
{
    const std::string wanted = comparable(played);
    if (wanted.empty())
        return false;
    // Sound players keep their places before it: no video, but what sound alone is saved from.
    for (Media &m : medias)
        if (m.audioElement && m.rank == OnPlayer && m.player >= 0)
            m.player -= 1 << 30;
    const auto named = std::find_if(medias.begin(), medias.end(), [&](const Media &m) { return comparable(m.url) == wanted; });
    if (named == medias.end()) {
        Media own;
        own.url = CurlSetup::resolveUrl("", played);
        own.format = formatFor(CurlSetup::pathExtension(own.url));
        own.rank = OnPlayer;
        own.player = -1;
        if (own.url.empty() || !CurlSetup::hasSupportedScheme(own.url))
            return false;
        EngineLog::line(2, "the page plays %s, which its text does not name", own.url.c_str());
        medias.push_back(own);
        return false;
    }
    const int rank = named->rank, player = named->player, instance = named->instance;
    for (Media &m : medias) {
        if (m.rank != rank || m.player != player || m.instance != instance)
            continue;
        m.rank = OnPlayer;
        m.player = -1;
        m.instance = 0;
        m.placeUnknown = false;
    }
    EngineLog::line(2, "the page plays %s first", wanted.c_str());
    return true;
}

PageSniffer::Result &PageSniffer::refuseProtected(Result &result) const
{
    // Nothing clear, and protection is why: that is what the user must read, not that the
    // page held no video.
    if (result.medias.empty() && m_protection.found) {
        result.code = CORVIDASH_PROTECTED;
        result.reason = m_protection.sentence();
        EngineLog::line(0, "%s", result.reason.c_str());
    }
    return result;
}
