#include "PageHtml.h"

#include "CurlSetup.h"
#include "EngineLog.h"
#include "LazyLibrary.h"
#include "MediaType.h"
#include "MiniJson.h"
#include "PageScripts.h"
#include "PlayerChoice.h"
#include "PlayerConfig.h"
#include "Utf8Text.h"
#include "engine/Corvidash.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kMaxCandidates = PageSniffer::MaxCandidates;
// Attribute values that are a media's address, read when nothing else is.
constexpr size_t kMaxValueAddresses = 16;
// Scripts of one page read for the players they set up.
constexpr size_t kMaxScripts = 256;
// A page's own external scripts read.
constexpr int kMaxScriptFetches = 8;

using Utf8Text::lower;
using Media = PageSniffer::Media;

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
        if (!resolved.empty() && std::none_of(f.medias.begin(), f.medias.end(), [&](const PageSniffer::Media &o) { return o.url == resolved; })) {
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

// Whether markup holds what plays or runs: a media element, a player's own element, a script,
// a handler attribute, a frame or an embed.
bool writesMediaOrCode(const std::string &markup)
{
    const std::string raw = lower(markup);
    for (size_t at = raw.find('<'); at != std::string::npos; at = raw.find('<', at + 1)) {
        size_t end = at + 1;
        while (end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[end])) || raw[end] == '-'))
            ++end;
        const std::string tag = raw.substr(at + 1, end - at - 1);
        if (tag == "video" || tag == "audio" || tag == "source" || tag == "script" || tag == "iframe" || tag == "frame"
            || tag == "object" || tag == "embed" || tag.find('-') != std::string::npos)
            return true;
    }
    // A handler attribute: on…= after a blank inside a tag.
    for (size_t at = raw.find("on"); at != std::string::npos; at = raw.find("on", at + 2)) {
        size_t end = at + 2;
        while (end < raw.size() && std::isalpha(static_cast<unsigned char>(raw[end])))
            ++end;
        if (at > 0 && std::isspace(static_cast<unsigned char>(raw[at - 1])) && end > at + 2 && end < raw.size() && raw[end] == '=')
            return true;
    }
    return false;
}

// Whether an element matches a selector of the simple kinds scripts use: "tag", "#id",
// ".class", "tag#id", "tag.class", or a group of them ("video, audio").
bool matchesSelector(GumboNode *n, const std::string &selector)
{
    if (selector.find(',') != std::string::npos) {
        for (size_t from = 0; from <= selector.size();) {
            size_t comma = selector.find(',', from);
            if (comma == std::string::npos)
                comma = selector.size();
            const size_t b = selector.find_first_not_of(" \t\n", from), e = selector.find_last_not_of(" \t\n", comma - 1);
            if (b < comma && e != std::string::npos && e >= b && selector.find(',', b) >= e
                && matchesSelector(n, selector.substr(b, e + 1 - b)))
                return true;
            from = comma + 1;
        }
        return false;
    }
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

// What plays media: a media element, its source, or a player's own element (<video-js>).
bool isMediaElement(const GumboNode *n)
{
    const GumboTag tag = n->v.element.tag;
    return tag == GUMBO_TAG_VIDEO || tag == GUMBO_TAG_AUDIO || tag == GUMBO_TAG_SOURCE
           || unknownTagName(n).find('-') != std::string::npos;
}

// A media element or a player's own element, or a frame or embed with a document of its own.
bool playsOrFrames(const GumboNode *n)
{
    const GumboTag tag = n->v.element.tag;
    return isMediaElement(n) || tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_FRAME || tag == GUMBO_TAG_OBJECT || tag == GUMBO_TAG_EMBED;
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

// Whether an element may be one a selector finds: its last compound (what the selector
// returns) is matched by name, id, classes and attributes; what else it says (its pseudo-classes,
// what stands around the element) only narrows it, so it is passed over. A selector that does not
// read may find anything.
bool mayMatchOne(GumboNode *n, const std::string &selector)
{
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i < selector.size(); ++i) {
        const char c = selector[i];
        if (c == '[' || c == '(')
            ++depth;
        else if ((c == ']' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0 && (c == ' ' || c == '>' || c == '+' || c == '~' || c == '\t' || c == '\n'))
            from = i + 1;
    }
    const std::string compound = selector.substr(from);
    if (compound.empty())
        return true;
    const auto nameEnd = [&](size_t at) {
        while (at < compound.size() && (std::isalnum(static_cast<unsigned char>(compound[at])) || compound[at] == '-' || compound[at] == '_' || static_cast<unsigned char>(compound[at]) >= 0x80 || compound[at] == '\\'))
            at += compound[at] == '\\' ? 2 : 1;
        return std::min(at, compound.size());
    };
    size_t at = nameEnd(0);
    if (at == 0 && compound[0] == '*')
        at = 1;
    else if (at > 0 && writtenTagName(n) != lower(compound.substr(0, at)))
        return false;
    const std::string classes = " " + collapse(attr(n, "class")) + " ";
    while (at < compound.size()) {
        const char c = compound[at];
        if (c == '#' || c == '.') {
            const size_t end = nameEnd(at + 1);
            const std::string name = compound.substr(at + 1, end - at - 1);
            if (name.empty() || name.find('\\') != std::string::npos)
                return true;
            if (c == '#' ? attr(n, "id") != name : classes.find(" " + name + " ") == std::string::npos)
                return false;
            at = end;
        } else if (c == '[') {
            const size_t close = compound.find(']', at);
            if (close == std::string::npos)
                return true;
            const std::string inside = compound.substr(at + 1, close - at - 1);
            const size_t op = inside.find_first_of("=~|^$*");
            std::string name = inside.substr(0, op);
            name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char ch) { return std::isspace(ch); }), name.end());
            if (name.empty() || !hasAttr(n, lower(name).c_str()))
                return false;
            if (op != std::string::npos && inside[op] == '=') {
                std::string value = inside.substr(op + 1);
                const size_t b = value.find_first_not_of(" \t"), e = value.find_last_not_of(" \t");
                value = b == std::string::npos ? std::string() : value.substr(b, e + 1 - b);
                if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                    value = value.substr(1, value.size() - 2);
                else if (value.find_first_of(" \t") != std::string::npos)
                    return true; // a flag after it: compared some other way
                if (attr(n, lower(name).c_str()) != value)
                    return false;
            }
            at = close + 1;
        } else if (c == ':') {
            size_t end = at + 1;
            if (end < compound.size() && compound[end] == ':')
                ++end;
            end = nameEnd(end);
            if (end < compound.size() && compound[end] == '(') {
                int level = 0;
                for (; end < compound.size(); ++end) {
                    if (compound[end] == '(')
                        ++level;
                    else if (compound[end] == ')' && --level == 0)
                        break;
                }
                ++end;
            }
            at = end;
        } else {
            return true;
        }
    }
    return true;
}

bool mayMatch(GumboNode *n, const std::string &selector)
{
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i <= selector.size(); ++i) {
        const char c = i < selector.size() ? selector[i] : ',';
        if (c == '[' || c == '(')
            ++depth;
        else if ((c == ']' || c == ')') && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            std::string part = selector.substr(from, i - from);
            const size_t b = part.find_first_not_of(" \t\n"), e = part.find_last_not_of(" \t\n");
            part = b == std::string::npos ? std::string() : part.substr(b, e + 1 - b);
            if (part.empty() || mayMatchOne(n, part))
                return true;
            from = i + 1;
        }
    }
    return false;
}

// Whether an element (an inert template's content among them) holds something that plays or a
// frame.
bool holdsMedia(GumboNode *root)
{
    std::vector<GumboNode *> stack{root};
    while (!stack.empty()) {
        GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (n != root && n->type == GUMBO_NODE_ELEMENT && playsOrFrames(n))
            return true;
        const GumboVector &kids = n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i)
            stack.push_back(static_cast<GumboNode *>(kids.data[i]));
    }
    return false;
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
        const bool plainSound = PageSniffer::isPlainFile(pair.soundUrl);
        bool paired = false, kept = false;
        for (PageSniffer::Media &m : f.medias) {
            // An <audio>'s file another pair moved here is that picture's sound, no picture.
            if (!atPlace(m, pair.picture) || m.format == CORVIDASH_FORMAT_MP4_AUDIO)
                continue;
            if (plainSound && m.instance == 0 && PageSniffer::isPlainFile(m.url)) {
                m.format = CORVIDASH_FORMAT_MP4_VIDEO;
                m.sound = pair.soundUrl;
                paired = true;
            } else {
                if (PageSniffer::isPlainFile(m.url))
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
                if (atPlace(m, pair.sound) && m.instance == 0 && PageSniffer::isPlainFile(m.url)) {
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

} // namespace

PageSniffer::Findings PageHtml::read(const std::string &html, const std::string &pageUrl, const ScriptFetch &fetch)
{
    const Gumbo *parser = gumbo();
    if (!parser)
        return {};
    GumboOutput *output = parser->parse(parser->defaults, html.data(), html.size());
    if (!output)
        return {};
    PageHtml page(pageUrl, fetch);
    page.findBase(output->root);
    page.walk(output->root);
    page.readScripts();
    parser->destroy(parser->defaults, output);
    return page.finish();
}

PageHtml::PageHtml(const std::string &pageUrl, const ScriptFetch &fetch) : m_base(pageUrl), m_fetch(fetch)
{
}

void PageHtml::findBase(GumboNode *root)
{
    const std::string pageUrl = m_base;
    std::vector<GumboNode *> stack{root};
    while (!stack.empty()) {
        GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        if (n->v.element.tag == GUMBO_TAG_BASE && !attr(n, "href").empty()) {
            const std::string b = CurlSetup::resolveUrl(pageUrl, attr(n, "href"));
            if (!b.empty())
                m_base = b;
            return;
        }
        const GumboVector &kids = n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i)
            stack.push_back(static_cast<GumboNode *>(kids.data[i]));
    }
}

int PageHtml::playerOf(const GumboNode *node)
{
    const auto [at, added] = m_players.emplace(node, static_cast<int>(m_players.size()) + 1);
    return at->second;
}

void PageHtml::addMedia(const std::string &ref, const std::string &typeHint, int height, int rank, bool readToTell)
{
    PageSniffer::Findings &f = m_f;
    if (f.medias.size() >= kMaxCandidates)
        return;
    const std::string url = CurlSetup::resolveUrl(m_base, ref);
    if (url.empty() || !CurlSetup::hasSupportedScheme(url)) {
        // A player's source the page holds itself (a data: address) has no server to fetch it
        // from: the running page reads it, and tells where it stands.
        if (rank == PageSniffer::OnPlayer && lower(ref.substr(0, 5)) == "data:")
            f.placeUnknown = true;
        return;
    }
    Media m;
    m.url = url;
    m.format = PageSniffer::formatFor(typeHint);
    if (!m.format)
        m.format = PageSniffer::formatFor(CurlSetup::pathExtension(url));
    m.height = height ? height : heightFromText(url);
    m.rank = rank;
    m.player = m_player;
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
}

void PageHtml::readValues(GumboNode *n)
{
    const GumboVector &attributes = n->v.element.attributes;
    for (unsigned i = 0; i < attributes.length && m_values.size() < kMaxValueAddresses; ++i) {
        const std::string value = wholeAddress(static_cast<const GumboAttribute *>(attributes.data[i])->value);
        const std::string url = value.empty() ? std::string() : CurlSetup::resolveUrl(m_base, value);
        if (url.empty() || !CurlSetup::hasSupportedScheme(url))
            continue;
        const std::string extension = CurlSetup::pathExtension(url);
        // A lone transport-stream piece is no video, and ".ts" names scripts as often.
        const int format = extension == "ts" ? 0 : PageSniffer::formatFor(extension);
        if (!format || std::any_of(m_values.begin(), m_values.end(), [&](const Media &o) { return o.url == url; }))
            continue;
        Media m;
        m.url = url;
        m.format = format;
        m.height = heightFromText(url);
        m.rank = PageSniffer::AsValue;
        m.player = playerOf(n);
        m_values.push_back(m);
    }
}

void PageHtml::walk(GumboNode *root)
{
    std::vector<GumboNode *> stack{root};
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
            } else if (!m_mediaTemplate) {
                m_mediaTemplate = holdsMedia(n);
            }
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        readElement(n);
        const GumboVector &kids = n->v.element.children;
        for (unsigned i = kids.length; i > 0; --i)
            stack.push_back(static_cast<GumboNode *>(kids.data[i - 1]));
    }
}

void PageHtml::readElement(GumboNode *n)
{
    const GumboTag tag = n->v.element.tag;
    m_elements.push_back(n);
    // A source or a player's parameter plays in the element around it.
    m_player = playerOf((tag == GUMBO_TAG_SOURCE || tag == GUMBO_TAG_PARAM) && n->parent ? n->parent : n);
    scanDataAttributes(n, m_base, m_f, m_player);
    readValues(n);
    readHandlers(n);
    readOwnSource(n);
    switch (tag) {
    case GUMBO_TAG_TITLE:
        if (m_f.title.empty())
            m_f.title = collapse(textOf(n));
        break;
    case GUMBO_TAG_META:
        readMeta(n);
        break;
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
        for (const auto &[ref, lines] : sourcesOf(n, m_base))
            addMedia(ref, !attr(n, "type").empty() ? attr(n, "type") : tag == GUMBO_TAG_AUDIO ? "audio/"
                                                                                              : "video/",
                     lines ? lines : atoi(attr(n, "height").c_str()));
        if (m_f.poster.empty() && !attr(n, "poster").empty())
            m_f.poster = CurlSetup::resolveUrl(m_base, attr(n, "poster"));
        break;
    case GUMBO_TAG_SOURCE:
        readSource(n);
        break;
    case GUMBO_TAG_TRACK:
        readTrack(n);
        break;
    case GUMBO_TAG_A:
        if (PageSniffer::formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(m_base, attr(n, "href")))))
            addMedia(attr(n, "href"), "", 0, PageSniffer::InText);
        break;
    case GUMBO_TAG_EMBED:
        if (PageSniffer::formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(m_base, attr(n, "src"))))
            || PageSniffer::formatFor(attr(n, "type")))
            addMedia(attr(n, "src"), attr(n, "type"), 0);
        break;
    case GUMBO_TAG_OBJECT:
        if (PageSniffer::formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(m_base, attr(n, "data"))))
            || PageSniffer::formatFor(attr(n, "type")))
            addMedia(attr(n, "data"), attr(n, "type"), 0);
        break;
    case GUMBO_TAG_PARAM: {
        const std::string name = lower(attr(n, "name"));
        if ((name == "movie" || name == "src" || name == "url" || name == "file")
            && PageSniffer::formatFor(CurlSetup::pathExtension(CurlSetup::resolveUrl(m_base, attr(n, "value")))))
            addMedia(attr(n, "value"), "", 0);
        break;
    }
    case GUMBO_TAG_IFRAME: {
        // A frame's own document written in its srcdoc stands in place of its src: only the
        // running page shows where what it plays stands.
        if (hasAttr(n, "srcdoc")) {
            if (writesMediaOrCode(attr(n, "srcdoc")))
                m_f.placeUnknown = true;
            break;
        }
        const std::string url = CurlSetup::resolveUrl(m_base, attr(n, "src"));
        if (!url.empty() && m_f.iframes.size() < 4)
            m_f.iframes.push_back(url);
        // A frame of another host is not read: standing before every player the page names, it
        // may hold the first, which only the running page shows.
        if (!url.empty() && CurlSetup::host(url) != CurlSetup::host(m_base)
            && std::none_of(m_f.medias.begin(), m_f.medias.end(), [](const Media &m) { return m.rank == PageSniffer::OnPlayer; }))
            m_f.placeUnknown = true;
        break;
    }
    case GUMBO_TAG_SCRIPT:
        readScript(n);
        break;
    default:
        break;
    }
}

void PageHtml::readOwnSource(GumboNode *n)
{
    // Any other element's src that names a medium (a player's own element: <dash-video>,
    // <mux-video>, <media-player>, an iframe or image showing a video file): by its type or
    // its name, and for a custom element by what the address holds.
    const GumboTag tag = n->v.element.tag;
    if (tag == GUMBO_TAG_VIDEO || tag == GUMBO_TAG_AUDIO || tag == GUMBO_TAG_SOURCE || tag == GUMBO_TAG_TRACK
        || tag == GUMBO_TAG_EMBED || tag == GUMBO_TAG_SCRIPT || attr(n, "src").empty())
        return;
    const std::string src = attr(n, "src");
    const std::string type = attr(n, "type");
    const std::string extension = CurlSetup::pathExtension(CurlSetup::resolveUrl(m_base, src));
    const bool named = PageSniffer::formatFor(type) || PageSniffer::formatFor(extension);
    const bool custom = unknownTagName(n).find('-') != std::string::npos;
    if (named || (custom && MediaType::essence(type).empty() && !namesOtherKind(extension)))
        addMedia(src, type, PlayerConfig::heightOf(attr(n, "height")), PageSniffer::OnPlayer, custom);
}

void PageHtml::readMeta(GumboNode *n)
{
    const std::string key = lower(!attr(n, "property").empty() ? attr(n, "property") : attr(n, "name"));
    const std::string content = attr(n, "content");
    if (content.empty())
        return;
    if (key == "og:title" && m_f.ogTitle.empty())
        m_f.ogTitle = collapse(content);
    else if ((key == "og:image" || key == "og:image:url" || key == "og:image:secure_url") && m_f.ogImage.empty())
        m_f.ogImage = CurlSetup::resolveUrl(m_base, content);
    else if (key == "og:video" || key == "og:video:url" || key == "og:video:secure_url" || key == "twitter:player:stream")
        addMedia(content, "video/", 0, PageSniffer::InText);
    else if (key == "og:audio" || key == "og:audio:url" || key == "og:audio:secure_url")
        addMedia(content, "audio/", 0, PageSniffer::InText);
    else if (key == "og:video:duration" || key == "video:duration")
        m_f.duration = std::max<int64_t>(m_f.duration, atoll(content.c_str()));
}

void PageHtml::readSource(GumboNode *n)
{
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
        return;
    const std::string type = MediaType::essence(attr(n, "type"));
    // Players wrap their sources in elements of their own (<video-js>, <media-player>):
    // there only a type or the address's name says it is media.
    std::string hint = type;
    if (hint.empty() && parentTag == GUMBO_TAG_AUDIO)
        hint = "audio/";
    else if (hint.empty() && parentTag == GUMBO_TAG_VIDEO)
        hint = "video/";
    for (const auto &[ref, lines] : sourcesOf(n, m_base))
        addMedia(ref, hint, lines ? lines : height);
}

void PageHtml::readTrack(GumboNode *n)
{
    const std::string kind = lower(attr(n, "kind"));
    const std::string url = CurlSetup::resolveUrl(m_base, attr(n, "src"));
    if ((kind.empty() || kind == "subtitles" || kind == "captions") && !url.empty() && m_f.subtitles.size() < 32) {
        PageSniffer::Subtitle s;
        s.url = url;
        s.code = attr(n, "srclang");
        s.language = attr(n, "label").empty() ? s.code : attr(n, "label");
        s.isDefault = hasAttr(n, "default");
        s.type = kind == "captions" ? 1 : 0;
        m_f.subtitles.push_back(s);
    }
}

void PageHtml::readScript(GumboNode *n)
{
    const std::string type = lower(attr(n, "type"));
    // A module is a script as any other, run once the page is read.
    const bool code = type.empty() || type.find("javascript") != std::string::npos || type == "module";
    if (const std::string src = attr(n, "src"); !src.empty()) {
        // What a page's own script sets up is read as an inline one's; its text names no
        // address the page plays.
        const std::string url = CurlSetup::resolveUrl(m_base, src);
        std::string text;
        if (code && m_fetch && !url.empty() && m_fetched < kMaxScriptFetches && m_scripts.size() < kMaxScripts) {
            ++m_fetched;
            text = m_fetch(url);
            m_scripts.emplace_back(n, text);
        }
        // A script left unread (another site's, one past the bound, one that did not load) may
        // do anything to the page.
        if (code && text.empty())
            m_unread = true;
        return;
    }
    const std::string text = textOf(n);
    if (type == "application/ld+json") {
        bool ok = false;
        const MiniJson json = MiniJson::parse(text, &ok);
        if (ok)
            collectJsonLd(json, m_base, m_f, 0, m_player);
    } else if (code || type.find("json") != std::string::npos) {
        scanScript(text, m_base, m_f, m_player);
        // What scripts set up is read once the whole page is known: a script may reach
        // elements after it.
        if (type.find("json") == std::string::npos && m_scripts.size() < kMaxScripts)
            m_scripts.emplace_back(n, text);
    }
}

void PageHtml::readHandlers(GumboNode *n)
{
    const GumboVector &attributes = n->v.element.attributes;
    for (unsigned i = 0; i < attributes.length && m_handlers.size() < kMaxScripts; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
        if (strncasecmp(a->name, "on", 2) == 0 && a->value && *a->value)
            m_handlers.emplace_back(a->value, PageScripts::userEvent(a->name));
    }
}

void PageHtml::readScripts()
{
    PageScripts reader(m_base);
    for (const auto &script : m_scripts)
        reader.read(script.second);
    // Handler attributes run after the scripts, on a user's act.
    for (const auto &[code, userAct] : m_handlers)
        reader.readHandler(code, userAct);
    const PlaceOf placeOf = [this](const GumboNode *node) { return playerOf(node); };
    addScriptPlayers(reader, m_scripts, m_elements, m_f, placeOf);
    if (reader.feedsMedia() || reader.reachesMedia() || m_unread || reachesPageMedia(reader))
        m_f.placeUnknown = true;
    // An <audio> element's sources are sound, whatever they are named.
    std::unordered_map<int, const GumboNode *> nodes;
    for (const auto &[node, number] : m_players)
        nodes.emplace(number, node);
    for (Media &m : m_f.medias)
        if (m.rank == PageSniffer::OnPlayer)
            if (const auto at = nodes.find(m.player); at != nodes.end())
                m.audioElement = at->second->type == GUMBO_NODE_ELEMENT && at->second->v.element.tag == GUMBO_TAG_AUDIO;
    joinInStep(reader, m_elements, m_f, placeOf);
}

bool PageHtml::reachesPageMedia(const PageScripts &reader) const
{
    // A custom element plays only what its own code makes (read with the page's scripts, or
    // unread and run), or what it names.
    const auto plays = [](GumboNode *n) {
        return playsOrFrames(n) && (unknownTagName(n).find('-') == std::string::npos || !attr(n, "src").empty());
    };
    // Elements that hold something that plays or a frame: replacing or moving them moves it.
    std::unordered_set<const GumboNode *> holders;
    for (GumboNode *n : m_elements)
        if (plays(n))
            for (const GumboNode *up = n->parent; up && holders.insert(up).second; up = up->parent) {
            }
    for (const PageScripts::Reach &r : reader.reached()) {
        // An element the text cannot tell may be any.
        if (r.element.selector.empty())
            return true;
        for (GumboNode *n : m_elements) {
            if (!mayMatch(n, r.element.selector))
                continue;
            const bool media = plays(n);
            if ((r.kind == PageScripts::Reach::Start && media && n->v.element.tag != GUMBO_TAG_AUDIO)
                || (r.kind == PageScripts::Reach::Address && media)
                || ((r.kind == PageScripts::Reach::Content || r.kind == PageScripts::Reach::Hold) && (media || holders.count(n))))
                return true;
        }
    }
    // A custom element's own code runs on each element of its name.
    for (const std::string &tag : reader.defined())
        for (const GumboNode *n : m_elements) {
            const std::string name = unknownTagName(n);
            if ((tag.empty() ? name.find('-') != std::string::npos : name == lower(tag))
                && (holders.count(n) || !attr(const_cast<GumboNode *>(n), "src").empty()))
                return true;
        }
    return reader.usesTemplates() && m_mediaTemplate;
}

PageSniffer::Findings PageHtml::finish()
{
    for (const Media &m : m_values)
        if (m_f.medias.size() < kMaxCandidates
            && std::none_of(m_f.medias.begin(), m_f.medias.end(), [&](const Media &o) { return o.url == m.url; }))
            m_f.medias.push_back(m);
    PlayerChoice::sortByPlayer(m_f.medias);
    return std::move(m_f);
}
