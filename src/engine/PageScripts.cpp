#include "PageScripts.h"

#include "CurlSetup.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Bounds against a hostile page: what one page's scripts may make.
constexpr size_t kMaxPlayers = 64;
constexpr size_t kMaxInstances = 256;
constexpr size_t kMaxNames = 4096;
constexpr size_t kMaxVariants = 16;
constexpr size_t kMaxInStep = 64;
constexpr size_t kMaxReaddressed = 64;
constexpr size_t kMaxConstructed = 16;
// Functions that start each element they are given, kept across a page's scripts.
constexpr size_t kMaxStartsEach = 64;
// Names an object handed to a constructor is bound under: no script's name starts so.
const std::string kParameter = "(parameter) ";
// Functions whose calls are followed into what they start, and lists of elements, across a
// page's scripts.
constexpr size_t kMaxCallees = 256;
// Matches of a lookup of all (querySelectorAll) read as a list: enough to pair picture and sound.
constexpr int kListed = 8;
// Starts one script's reading follows through calls and loops.
constexpr size_t kMaxPlays = 1 << 16;
// What a page's scripts do to elements they reach, kept apart by element and kind; past it the
// page is run.
constexpr size_t kMaxReached = 4096;

bool isReservedWord(std::string_view w)
{
    static const char *const words[] = {"this", "window", "document", "self", "globalThis", "new", "return", "typeof", "await",
                                        "function", "const", "let", "var", "of", "in", "async", "yield", "void", "delete",
                                        "super", "null", "undefined", "true", "false", "arguments", "Promise", "Object", "Array"};
    return std::any_of(std::begin(words), std::end(words), [&](const char *n) { return w == n; });
}

// Whether a '/' after what came before opens a regular expression rather than dividing.
bool opensRegex(const std::string &out)
{
    size_t end = out.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return true;
    const char c = out[end];
    if (std::strchr("(,=:[!&|?{};+-*%<>~^", c))
        return true;
    size_t begin = end + 1;
    while (begin > 0 && (std::isalpha(static_cast<unsigned char>(out[begin - 1]))))
        --begin;
    const std::string word = out.substr(begin, end + 1 - begin);
    return word == "return" || word == "typeof" || word == "case" || word == "in" || word == "of" || word == "void"
           || word == "delete" || word == "throw" || word == "new";
}

// Where a regular expression opened at from ends: at its closing slash outside a class, or
// at the end of its line where it has none.
size_t regexEnd(const std::string &s, size_t from)
{
    const size_t n = s.size();
    size_t j = from + 1;
    bool inClass = false;
    while (j < n && s[j] != '\n' && (inClass || s[j] != '/')) {
        if (s[j] == '\\')
            ++j;
        else if (s[j] == '[')
            inClass = true;
        else if (s[j] == ']')
            inClass = false;
        ++j;
    }
    return j;
}

bool isIdentChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// Events a user causes: what runs on them is not what the page plays when it opens.
bool isUserEvent(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.rfind("on", 0) == 0 && name.size() > 2 && name != "one")
        name = name.substr(2);
    static const char *const prefixes[] = {"click", "dblclick", "mouse", "pointer", "key", "touch", "change", "input",
                                           "submit", "contextmenu", "drag", "drop", "wheel", "focus", "blur"};
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char *p) { return name.rfind(p, 0) == 0; });
}

// Events of a media element on which another is started or moved to its time.
bool isPlayEvent(const std::string &name)
{
    static const char *const names[] = {"play", "playing", "seeked", "seeking", "timeupdate", "pause", "canplay"};
    const std::string n = name.rfind("on", 0) == 0 ? name.substr(2) : name;
    return std::any_of(std::begin(names), std::end(names), [&](const char *e) { return n == e; });
}

// Names by which a script makes, moves, clones or removes elements, writes a frame, starts or
// moves playback, or runs code the reader cannot see, whatever they are called on.
bool reachesByName(std::string_view w)
{
    static const char *const names[] = {
        "createElement", "createElementNS", "appendChild", "insertBefore", "replaceChild", "replaceWith", "replaceChildren",
        "cloneNode", "importNode", "adoptNode", "insertAdjacentHTML", "insertAdjacentElement", "outerHTML", "outerText",
        "setHTMLUnsafe", "moveBefore", "createContextualFragment", "parseFromString", "attachShadow", "srcdoc", "srcObject",
        "currentSrc", "autoplay", "removeChild", "eval", "importScripts", "contentDocument", "contentWindow",
        "execCommand"};
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return w == n; });
}

// Methods that move, remove, reload or start what they are called on, or write a document.
bool reachesWhenCalled(std::string_view w)
{
    static const char *const names[] = {"append", "prepend", "before", "after", "remove", "write", "writeln", "play", "load"};
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return w == n; });
}

bool isAttributeCall(std::string_view w)
{
    return w == "setAttribute" || w == "removeAttribute" || w == "toggleAttribute" || w == "setAttributeNS";
}

// Attributes that give an element what it plays or shows inside it.
bool isAddressAttribute(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "src" || name == "srcset" || name == "srcdoc" || name == "autoplay" || name == "data";
}

// Properties whose writing changes an element's content or what it plays.
bool isContentWrite(std::string_view w)
{
    return w == "innerHTML" || w == "textContent" || w == "innerText" || w == "src" || w == "srcset";
}

} // namespace

struct PageScripts::Token
{
    enum Kind { Ident,
                Text,
                Number,
                Punct,
                Opaque };
    Kind kind = Opaque;
    size_t begin = 0, end = 0; // in the script's text
    size_t value = 0;          // Text: its unescaped value in the reader's values
};

// What an expression of the script is, as far as players go.
struct PageScripts::Value
{
    enum Kind { None,
                AnElement,
                AnInstance,
                AText,
                Code };
    Kind kind = None;
    Element element;
    int instance = -1;
    std::string text; // AText: its value; Code: the expression's own text (an object, a list)
};

// One pass over one script's tokens.
class PageScripts::Reader
{
public:
    Reader(PageScripts &scripts, const std::string &text) : m_s(scripts), m_text(text)
    {
        tokenize();
        match();
        scope();
    }

    // The code of a handler attribute: what it starts together, nothing else.
    void runHandler()
    {
        m_user.assign(m_t.size(), false);
        m_handled.assign(m_t.size(), false);
        m_idsAreNames = true;
        noteDeclared();
        noteCalleeHeads();
        collectPlays(0, m_t.size());
        playsThroughCalls();
        callPlays();
        iterationPlays();
        pairPlays();
    }

    void run()
    {
        m_user.assign(m_t.size(), false);
        m_handled.assign(m_t.size(), false);
        noteDeclared();
        noteFunctionsStartingEach();
        // Media elements started in this script, and pairs one keeps at the other's time.
        for (size_t i = 0; i < m_t.size();) {
            while (!m_owners.empty() && i >= m_owners.back().second)
                m_owners.pop_back();
            if (const size_t from = i; skipUserHandler(i)) {
                std::fill(m_user.begin() + static_cast<long>(from), m_user.begin() + static_cast<long>(i), true);
                continue;
            }
            markupMakesMedia(i);
            // A stream object only a media element takes, whoever holds it.
            if (ident(i, "srcObject") && i > 0 && punct(i - 1, ".") && punct(i + 1, "=") && !punct(i + 2, "="))
                m_s.m_feedsMedia = true;
            if (m_t[i].kind != Token::Ident || (i > 0 && punct(i - 1, ".")) || word(i) == "function") {
                ++i;
                continue;
            }
            // name = value
            if (punct(i + 1, "=") && !punct(i + 2, "=")) {
                bindList(i);
                size_t j = i + 2;
                const Value v = expression(j);
                if (v.kind != Value::None && v.kind != Value::Code) {
                    for (size_t k = i + 2; k < j; ++k)
                        markupMakesMedia(k);
                    bind(std::string(word(i)), v);
                    i = j;
                    continue;
                }
                if (punct(i + 2, "{"))
                    bindMembers(std::string(word(i)), i + 2);
                ++i;
                continue;
            }
            // name.key = element (this.video = …): what the object's methods reach by that key
            if (punct(i + 1, ".") && i + 2 < m_t.size() && m_t[i + 2].kind == Token::Ident && punct(i + 3, "=")
                && !punct(i + 4, "=") && !m_s.m_elements.count(std::string(word(i)))) {
                size_t j = i + 4;
                const Value v = expression(j);
                // The element itself, not one of its properties.
                if (v.kind == Value::AnElement && !punct(j, ".") && !punct(j, "[")) {
                    bind(std::string(word(i)) + "." + std::string(word(i + 2)), v);
                    i = j;
                    continue;
                }
            }
            size_t j = i;
            const Value v = expression(j);
            if (v.kind == Value::AnElement && (readStep(v.element, j) || readAddress(v.element, j))) {
                i = j;
                continue;
            }
            i = v.kind == Value::None || j == i ? i + 1 : j;
        }
        noteEventDetails();
        noteCallees();
        playsThroughCalls();
        callPlays();
        iterationPlays();
        idPlays();
        pairPlays();
        noteReach();
    }

    // Reads a script for what it may reach, nothing else.
    void runReach()
    {
        m_user.assign(m_t.size(), false);
        m_handled.assign(m_t.size(), false);
        noteDeclared();
        for (size_t i = 0; i < m_t.size();) {
            const size_t from = i;
            if (skipUserHandler(i))
                std::fill(m_user.begin() + static_cast<long>(from), m_user.begin() + static_cast<long>(i), true);
            else
                ++i;
        }
        noteReach();
    }

    // Reads a handler attribute's code for what it may reach: its element is its this, which
    // the reader does not know, so any way of reaching an element counts.
    void runHandlerReach()
    {
        m_user.assign(m_t.size(), false);
        m_handled.assign(m_t.size(), false);
        for (size_t i = 0; i < m_t.size() && !m_s.m_reaches; ++i)
            if (reaches(i))
                m_s.m_reaches = true;
    }

private:
    // An assignment (=, +=) at at, no comparison and no arrow.
    bool assigns(size_t at) const
    {
        if (punct(at, "+"))
            ++at;
        return punct(at, "=") && !punct(at + 1, "=") && !punct(at + 1, ">");
    }

    // Whether the token at i is a way the script reaches elements, frames or playback that
    // the reader does not follow.
    bool reaches(size_t i) const
    {
        const bool member = i > 0 && punct(i - 1, ".");
        if (m_t[i].kind == Token::Ident) {
            const std::string_view w = word(i);
            if (reachesByName(w))
                return true;
            // One that is the class list's own (classList.remove) touches no element.
            if (member && punct(i + 1, "(") && reachesWhenCalled(w) && !(i >= 2 && ident(i - 2, "classList")))
                return true;
            // An attribute by a fixed name that gives no address changes nothing that plays.
            if (member && punct(i + 1, "(") && isAttributeCall(w)) {
                const size_t name = w == "setAttributeNS" ? i + 4 : i + 2;
                return !text(name) || isAddressAttribute(std::string(word(name)));
            }
            if (member && (isContentWrite(w) || w == "currentTime") && assigns(i + 1))
                return true;
            // Code the text does not show, a frame written, another page loaded.
            return reachesUnseen(i);
        }
        // A member by a text: el['appendChild'](…)
        if (text(i) && punct(i - 1, "[") && punct(i + 1, "]")) {
            const std::string_view w = word(i);
            return reachesByName(w) || reachesWhenCalled(w) || isContentWrite(w) || isAttributeCall(w);
        }
        // A method by a computed name: el[name](…)
        if (punct(i, "]") && punct(i + 1, "(") && m_partner[i] < i) {
            const size_t open = m_partner[i];
            const bool onSomething = open > 0 && (m_t[open - 1].kind == Token::Ident || punct(open - 1, ")") || punct(open - 1, "]"));
            const bool fixed = open + 2 == i && (text(open + 1) || m_t[open + 1].kind == Token::Number);
            return onSomething && !fixed;
        }
        return false;
    }

    // What a script reaches of the page's media (PageScripts::reachesMedia, reached()).
    void noteReach()
    {
        noteDocumentNames();
        noteEntryNames();
        for (const std::string_view name : m_declared)
            if (m_s.m_declaredNames.size() < kMaxNames)
                m_s.m_declaredNames.emplace(name);
        for (size_t i = 0; i < m_t.size() && !m_s.m_reaches; ++i) {
            if (m_user[i])
                continue;
            if (runsUnseenOrMakes(i)) {
                m_s.m_reaches = true;
                return;
            }
            Element e;
            size_t end = i;
            if (entryAt(i, e, end))
                use(e, receiverOf(i), end, 0);
        }
    }

    // Where the expression whose member is at at starts: document.body.querySelector starts at
    // document.
    size_t receiverOf(size_t at) const
    {
        while (at >= 2 && punct(at - 1, ".")) {
            size_t k = at - 2;
            if ((punct(k, ")") || punct(k, "]")) && m_partner[k] < k) {
                k = m_partner[k];
                if (punct(k, "(") && k > 0 && m_t[k - 1].kind == Token::Ident)
                    --k;
            }
            if (m_t[k].kind != Token::Ident && !punct(k, "(") && !punct(k, "["))
                break;
            at = k;
        }
        return at;
    }

    // An element reached by the expression starting at at, a lookup on a receiver among them
    // (document.getElementById(...), list.querySelector(...)).
    bool entryFrom(size_t at, Element &e, size_t &end, bool names)
    {
        if (entryAt(at, e, end, names))
            return true;
        size_t k = at;
        while (k + 2 < m_t.size() && m_t[k].kind == Token::Ident && punct(k + 1, ".") && m_t[k + 2].kind == Token::Ident) {
            k += 2;
            if (isLookup(word(k)))
                return entryAt(k, e, end, names);
        }
        return false;
    }

    // Made elements, frames written, pages loaded and code the text does not show: whatever
    // the element or name involved.
    bool runsUnseenOrMakes(size_t i)
    {
        const bool member = i > 0 && punct(i - 1, ".");
        if (m_t[i].kind == Token::Text || m_t[i].kind == Token::Opaque) {
            if (makesFrameByMarkup(i))
                return true;
            if (m_t[i].kind == Token::Text && isTagValue(i)) {
                if (Utf8Text::lower(std::string(word(i))) == "script")
                    m_s.m_scriptValue = true;
                else
                    m_s.m_tagValue = true;
            }
            if (m_t[i].kind == Token::Text && !m_s.m_foreignScript && namesForeignScript(std::string(word(i))))
                m_s.m_foreignScript = true;
            return false;
        }
        if (m_t[i].kind != Token::Ident)
            return false;
        const std::string_view w = word(i);
        if ((w == "createElement" || w == "createElementNS") && member && punct(i + 1, "(")) {
            size_t after = i + 1;
            const auto args = arguments(i + 1, after);
            const size_t name = w == "createElementNS" ? 1 : 0;
            if (args.size() > name && text(args[name].first) && args[name].second == args[name].first + 1) {
                const std::string tag = Utf8Text::lower(std::string(word(args[name].first)));
                m_s.m_makesScript = m_s.m_makesScript || tag == "script";
                return tag != "script" && makesOrRuns(tag);
            }
            m_s.m_computedTag = true;
            return false;
        }
        if (w == "Audio" && i > 0 && ident(i - 1, "new"))
            return true;
        if (w == "define" && member && i >= 2 && ident(i - 2, "customElements") && punct(i + 1, "(")) {
            if (m_s.m_defined.size() < kMaxReaddressed)
                m_s.m_defined.emplace_back(text(i + 2) && punct(i + 3, ",") ? std::string(word(i + 2)) : std::string());
            else
                return true;
            return false;
        }
        if (member && (w == "content" || ((w == "cloneNode" || w == "importNode") && punct(i + 1, "("))))
            m_s.m_usesTemplates = true;
        return reachesUnseen(i);
    }

    // An address of another site's script: what a script element made with it runs, the text
    // does not show.
    bool namesForeignScript(const std::string &value) const
    {
        const std::string url = Utf8Text::lower(value);
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0 && url.rfind("//", 0) != 0)
            return false;
        const size_t hostAt = url.find("//") + 2;
        const size_t pathAt = url.find_first_of("/?#", hostAt);
        const std::string host = url.substr(hostAt, pathAt == std::string::npos ? std::string::npos : pathAt - hostAt);
        const std::string base = Utf8Text::lower(m_s.m_base);
        const size_t baseHostAt = base.find("//");
        if (baseHostAt != std::string::npos) {
            const size_t from = baseHostAt + 2, to = base.find_first_of("/?#", from);
            if (base.substr(from, to == std::string::npos ? std::string::npos : to - from) == host)
                return false;
        }
        const std::string path = pathAt == std::string::npos ? std::string() : url.substr(pathAt);
        for (const char *ending : {".js", ".mjs"})
            for (size_t at = path.find(ending); at != std::string::npos; at = path.find(ending, at + 1)) {
                const size_t next = at + std::strlen(ending);
                if (next >= path.size() || std::strchr("?#.@/&", path[next]))
                    return true;
            }
        return false;
    }

    // A made element that plays, frames a document or runs code.
    static bool makesOrRuns(const std::string &tag)
    {
        return tag == "video" || tag == "audio" || tag == "source" || tag == "iframe" || tag == "frame" || tag == "object"
               || tag == "embed" || tag == "script";
    }

    // Markup a script writes that holds a frame or an embed (media elements are told by
    // markupMakesMedia).
    bool makesFrameByMarkup(size_t i) const
    {
        const std::string raw = Utf8Text::lower(m_text.substr(m_t[i].begin, m_t[i].end - m_t[i].begin));
        for (const std::string_view tag : {"<iframe", "<frame", "<embed", "<object", "<video", "<audio", "<source"})
            for (size_t at = raw.find(tag); at != std::string::npos; at = raw.find(tag, at + 1)) {
                const size_t next = at + tag.size();
                if (next >= raw.size() || !isIdentChar(static_cast<unsigned char>(raw[next])))
                    return true;
            }
        return false;
    }

    // A name of an element that plays, frames or runs, held as a value (not compared, not a
    // case, not a key, not a selector looked up): one an element may be made by.
    bool isTagValue(size_t i) const
    {
        if (!makesOrRuns(Utf8Text::lower(std::string(word(i)))))
            return false;
        if (i > 0 && (ident(i - 1, "case") || (punct(i - 1, "=") && i > 1 && (punct(i - 2, "=") || punct(i - 2, "!")))))
            return false;
        if (punct(i + 1, "=") && punct(i + 2, "="))
            return false;
        if (punct(i + 1, "!") && punct(i + 2, "="))
            return false;
        if (punct(i + 1, ":") && i > 0 && (punct(i - 1, "{") || punct(i - 1, ",")))
            return false;
        if (punct(i - 1, "(") && i >= 2 && isLookup(word(i - 2)))
            return false;
        return true;
    }

    // Code the text does not show, a frame written, another page loaded.
    bool reachesUnseen(size_t i) const
    {
        const bool member = i > 0 && punct(i - 1, ".");
        const std::string_view w = word(i);
        if ((w == "eval" || w == "importScripts" || w == "execCommand" || w == "createContextualFragment" || w == "setHTMLUnsafe"
             || w == "parseHTMLUnsafe" || w == "contentDocument" || w == "srcdoc")
            && !(punct(i + 1, ":") && !member))
            return true;
        if (w == "contentWindow" && punct(i + 1, ".") && ident(i + 2, "document"))
            return true;
        if (!member && w == "Function" && punct(i + 1, "("))
            return true;
        if (!member && (w == "setTimeout" || w == "setInterval") && punct(i + 1, "(") && i + 2 < m_t.size()
            && (text(i + 2) || (m_t[i + 2].kind == Token::Opaque && m_text[m_t[i + 2].begin] == '`')))
            return true;
        if (!member && w == "import" && i + 1 < m_t.size() && !punct(i + 1, ".") && !punct(i + 1, ":"))
            return true;
        // The document's own writing: its text replaced from here on.
        if (member && (w == "write" || w == "writeln" || w == "open") && punct(i + 1, "(") && isDocument(i - 2))
            return true;
        // Another page loaded in its place; a fragment of its address loads none.
        if (w == "location" && !(member && !isDocument(i - 2) && !ident(i - 2, "window") && !ident(i - 2, "self") && !ident(i - 2, "top"))
            && (assigns(i + 1)
                || (punct(i + 1, ".")
                    && ((i + 2 < m_t.size() && m_t[i + 2].kind == Token::Ident && !ident(i + 2, "hash") && assigns(i + 3))
                        || ((ident(i + 2, "assign") || ident(i + 2, "replace") || ident(i + 2, "reload")) && punct(i + 3, "("))))))
            return true;
        return false;
    }

    // Whether the token at at names the document: document, window.document, an element's
    // ownerDocument, or a name bound to one of them.
    bool isDocument(size_t at) const
    {
        if (at >= m_t.size() || m_t[at].kind != Token::Ident)
            return false;
        const std::string_view w = word(at);
        if (w == "ownerDocument")
            return true;
        if (at > 0 && punct(at - 1, "."))
            return w == "document" && at >= 2 && (ident(at - 2, "window") || ident(at - 2, "self") || ident(at - 2, "globalThis"));
        return w == "document" || m_documentNames.count(w);
    }

    // Names bound to the document (var d = document).
    void noteDocumentNames()
    {
        for (size_t k = 0; k + 2 < m_t.size(); ++k)
            if (m_t[k].kind == Token::Ident && !(k > 0 && punct(k - 1, ".")) && punct(k + 1, "=") && !punct(k + 2, "=")
                && ident(k + 2, "document") && !punct(k + 3, "."))
                m_documentNames.emplace(word(k));
    }

    // Names bound to an element the script looks up (var list = document.getElementById('l'),
    // var p = document.head || document.body): their uses are the element's.
    void noteEntryNames()
    {
        for (size_t k = 0; k + 2 < m_t.size(); ++k) {
            if (m_t[k].kind != Token::Ident || (k > 0 && punct(k - 1, ".")) || !punct(k + 1, "=") || punct(k + 2, "=") || punct(k + 2, ">"))
                continue;
            // A parameter given another value where it is missing (el = el || document.body)
            // holds what callers give: what is given is read where it is given.
            if (isParameter(k))
                continue;
            for (size_t at = k + 2; at < m_t.size();) {
                Element e;
                size_t end = at;
                if (!entryFrom(at, e, end, false))
                    break;
                if (!endsOperand(end))
                    break;
                auto &bound = m_entryNames[word(k)];
                if (bound.size() < 4)
                    bound.push_back({e, m_scope[k]});
                if (!(punct(end, "|") && punct(end + 1, "|")) && !(punct(end, "&") && punct(end + 1, "&")))
                    break;
                at = end + 2;
            }
        }
    }

    // Whether the scope inner is outer or stands inside it.
    bool within(long inner, long outer) const
    {
        for (int guard = 0; guard < 256; ++guard) {
            if (inner == outer)
                return true;
            if (inner == 0)
                return false;
            const auto up = m_scopeParent.find(inner);
            if (up == m_scopeParent.end())
                return false;
            inner = up->second;
        }
        return false;
    }

    // Whether the name at at is a parameter of the function it stands in.
    bool isParameter(size_t at) const
    {
        const long scope = m_scope[at];
        if (scope <= 0)
            return false;
        size_t before = static_cast<size_t>(scope) - 1; // the body's '{', or past an arrow's '>'
        if (punct(before, "{"))
            --before;
        if (before < m_t.size() && punct(before, ">") && before > 0 && punct(before - 1, "="))
            before -= 2;
        if (before < m_t.size() && m_t[before].kind == Token::Ident)
            return word(before) == word(at);
        if (before >= m_t.size() || !punct(before, ")") || m_partner[before] >= before)
            return false;
        for (size_t k = m_partner[before] + 1; k < before; ++k)
            if (m_t[k].kind == Token::Ident && word(k) == word(at))
                return true;
        return false;
    }

    // Whether an operand of an assignment's value ends at at.
    bool endsOperand(size_t at) const
    {
        return at >= m_t.size() || punct(at, ";") || punct(at, ",") || punct(at, ")") || punct(at, "}")
               || (punct(at, "|") && punct(at + 1, "|")) || (punct(at, "&") && punct(at + 1, "&"));
    }

    // An element a script reaches starting at at: a lookup (by a selector, an id, a class, a
    // tag, a name), the document's own (its body, its root, the script itself), a name bound
    // to one, or the page's global name of an element's id. end: past it.
    bool entryAt(size_t at, Element &e, size_t &end, bool names = true)
    {
        if (at >= m_t.size())
            return false;
        const bool member = at > 0 && punct(at - 1, ".");
        if (m_t[at].kind != Token::Ident)
            return false;
        const std::string_view w = word(at);
        if (member && isLookup(w) && punct(at + 1, "(")) {
            size_t after = at + 1;
            const auto args = arguments(at + 1, after);
            const size_t which = w == "getElementsByTagNameNS" ? 1 : 0;
            // Put together, only a selector's own text tells what it may find.
            const bool selects = w == "querySelector" || w == "querySelectorAll" || w == "closest";
            std::string selector;
            if (args.size() > which)
                selector = selectorOf(args[which], selects);
            if (!selector.empty()) {
                if (w == "getElementById")
                    selector = "#" + selector;
                else if (w == "getElementsByClassName")
                    selector = "." + selector.substr(0, selector.find(' '));
                else if (w == "getElementsByName")
                    selector = "[name=\"" + selector + "\"]";
            }
            e = {selector, 0};
            end = after;
            return true;
        }
        if (member)
            return false;
        // $('#player'), jQuery('.clip'): a literal selector; markup it makes is told elsewhere.
        if ((w == "$" || w == "jQuery") && punct(at + 1, "(") && text(at + 2) && punct(at + 3, ")")) {
            const std::string selector(word(at + 2));
            if (selector.find('<') != std::string::npos)
                return false;
            e = {selector, 0};
            end = at + 4;
            return true;
        }
        if (isDocument(at) && punct(at + 1, ".") && at + 2 < m_t.size() && m_t[at + 2].kind == Token::Ident) {
            const std::string_view m = word(at + 2);
            static const std::pair<const char *, const char *> own[] = {
                {"body", "body"}, {"documentElement", "html"}, {"head", "head"}, {"currentScript", "script"}, {"images", "img"}, {"links", "a"}, {"anchors", "a"}, {"forms", "form"}, {"scripts", "script"}, {"all", ""}, {"embeds", ""}, {"plugins", ""}, {"children", ""}, {"childNodes", ""}, {"firstChild", ""}, {"lastChild", ""}, {"firstElementChild", ""}, {"lastElementChild", ""}, {"scrollingElement", ""}, {"activeElement", ""}, {"fullscreenElement", ""}, {"pictureInPictureElement", ""}};
            for (const auto &[name, selector] : own)
                if (m == name) {
                    e = {selector, 0};
                    end = at + 3;
                    return true;
                }
            static const char *const found[] = {"elementFromPoint", "elementsFromPoint", "createTreeWalker", "createNodeIterator", "evaluate"};
            if (std::any_of(std::begin(found), std::end(found), [&](const char *f) { return m == f; }) && punct(at + 3, "(")) {
                e = {"", 0};
                end = std::min(m_t.size(), m_partner[at + 3] + 1);
                return true;
            }
            return false;
        }
        if (!names)
            return false;
        // window.clip, self['clip']: an element's id as the page's global name.
        if ((w == "window" || w == "self" || w == "globalThis") && punct(at + 1, ".") && at + 2 < m_t.size()
            && m_t[at + 2].kind == Token::Ident && !punct(at + 3, "(")) {
            e = {"#" + std::string(word(at + 2)), 0};
            end = at + 3;
            return true;
        }
        if (punct(at + 1, "=") && !punct(at + 2, "=") && !punct(at + 2, ">"))
            return false; // the name bound, not used
        if (punct(at + 1, "(") || (punct(at + 1, ":") && at > 0 && (punct(at - 1, "{") || punct(at - 1, ","))))
            return false; // a call, a key
        if (const auto bound = m_entryNames.find(w); bound != m_entryNames.end()) {
            // Bound where it is used, or in a function around it.
            bool found = false;
            for (const auto &[element, where] : bound->second) {
                if (!within(m_scope[at], where))
                    continue;
                if (found)
                    use(element, at, at + 1, 0);
                else
                    e = element;
                found = true;
            }
            if (found) {
                end = at + 1;
                return true;
            }
        }
        if (punct(at + 1, ".") && at + 2 < m_t.size() && m_t[at + 2].kind == Token::Ident)
            if (const auto key = m_s.m_elements.find(std::string(w) + "." + std::string(word(at + 2))); key != m_s.m_elements.end()) {
                e = key->second;
                end = at + 3;
                return true;
            }
        if (const auto bound = m_s.m_elements.find(std::string(w)); bound != m_s.m_elements.end()) {
            e = bound->second;
            end = at + 1;
            return true;
        }
        if (isReservedWord(w) || isKeyword(w) || isKnownGlobal(w) || m_declared.count(w) || m_s.m_declaredNames.count(std::string(w)))
            return false;
        e = {"#" + std::string(w), 0};
        end = at + 1;
        return true;
    }

    // A lookup's selector: its text, a name bound to one, or where the text is put together the
    // element name it opens with ("input[name=" + n + "]"); "" for any element.
    std::string selectorOf(const std::pair<size_t, size_t> &range, bool putTogether) const
    {
        const auto [from, to] = range;
        if (to == from + 1 && text(from))
            return std::string(word(from));
        if (to == from + 1 && m_t[from].kind == Token::Ident)
            if (const auto bound = m_s.m_texts.find(std::string(word(from))); bound != m_s.m_texts.end())
                return bound->second;
        // Put together: the element named first holds whatever the rest adds, unless a later
        // part starts another selector of a group or a descendant.
        if (!putTogether || to <= from || !text(from))
            return {};
        const std::string first(word(from));
        size_t n = 0;
        while (n < first.size() && std::isalnum(static_cast<unsigned char>(first[n])))
            ++n;
        if (n == 0 || n >= first.size() || !std::strchr("[.#:", first[n]))
            return {};
        for (size_t k = from; k < to; ++k)
            if (m_t[k].kind == Token::Opaque || (text(k) && word(k).find_first_of(", >+~") != std::string_view::npos))
                return {};
        return first.substr(0, n);
    }

    static bool isKeyword(std::string_view w)
    {
        static const std::unordered_set<std::string_view> words = {
            "if", "else", "for", "while", "do", "switch", "case", "default", "break", "continue", "try", "catch", "finally",
            "throw", "class", "extends", "instanceof", "import", "export", "from", "static", "get", "set", "with", "debugger"};
        return words.count(w) > 0;
    }

    static bool isKnownGlobal(std::string_view w)
    {
        static const std::unordered_set<std::string_view> globals = {
            "navigator", "location", "history", "console", "Math", "JSON", "Date", "String", "Number", "Boolean", "Symbol", "Map",
            "Set", "WeakMap", "WeakSet", "Error", "TypeError", "RangeError", "SyntaxError", "RegExp", "parseInt", "parseFloat",
            "isNaN", "isFinite", "encodeURIComponent", "decodeURIComponent", "encodeURI", "decodeURI", "escape", "unescape",
            "setTimeout", "setInterval", "clearTimeout", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame",
            "requestIdleCallback", "fetch", "XMLHttpRequest", "localStorage", "sessionStorage", "performance", "screen", "Intl",
            "Reflect", "Proxy", "NaN", "Infinity", "top", "parent", "frames", "opener", "Image", "Event", "CustomEvent", "URL",
            "URLSearchParams", "Blob", "File", "FileReader", "FormData", "Headers", "Request", "Response", "TextEncoder",
            "TextDecoder", "crypto", "atob", "btoa", "MutationObserver", "IntersectionObserver", "ResizeObserver",
            "PerformanceObserver", "HTMLElement", "Node", "Element", "customElements", "queueMicrotask", "structuredClone",
            "alert", "confirm", "prompt", "getComputedStyle", "matchMedia", "require", "module", "exports", "define", "Uint8Array",
            "ArrayBuffer", "DataView", "BigInt", "Worker", "WebSocket", "EventSource", "BroadcastChannel", "MessageChannel",
            "AbortController", "indexedDB", "caches", "origin", "name", "status", "length", "event", "undefined", "chrome"};
        return globals.count(w) > 0;
    }

    // What the code does with an element it reached, from the token after it (end); begin: its
    // first token.
    void use(Element e, size_t begin, size_t end, int depth)
    {
        static const std::unordered_set<std::string_view> down = {"firstChild", "lastChild", "firstElementChild", "lastElementChild",
                                                                  "children", "childNodes", "shadowRoot"};
        static const std::unordered_set<std::string_view> out = {"parentNode", "parentElement", "offsetParent", "previousSibling",
                                                                 "nextSibling", "previousElementSibling", "nextElementSibling",
                                                                 "getRootNode", "assignedSlot", "host", "parent", "next", "prev",
                                                                 "siblings", "parents"};
        static const std::unordered_set<std::string_view> contentWrites = {"innerHTML", "outerHTML", "textContent", "innerText", "outerText"};
        static const std::unordered_set<std::string_view> addressWrites = {"src", "srcset", "srcObject", "srcdoc", "autoplay", "data"};
        // With jQuery's own (a $('#id') set moved, wrapped, cloned or emptied, its handlers run).
        static const std::unordered_set<std::string_view> contentCalls = {
            "remove", "replaceWith", "replaceChildren", "cloneNode", "attachShadow", "setHTMLUnsafe", "click", "dispatchEvent",
            "empty", "detach", "replaceAll", "unwrap", "moveBefore", "appendTo", "prependTo", "insertAfter", "wrap", "wrapAll",
            "wrapInner", "clone", "trigger", "triggerHandler"};
        static const std::unordered_set<std::string_view> startCalls = {"play", "load", "fastSeek"};
        static const std::unordered_set<std::string_view> each = {"forEach", "map", "some", "every", "filter", "reduce", "find",
                                                                  "findIndex", "flatMap", "entries", "values", "each"};
        size_t j = end;
        while (depth < 8) {
            // A list's item by its index.
            if (punct(j, "[") && j + 2 < m_t.size() && m_t[j + 1].kind == Token::Number && punct(j + 2, "]")) {
                j += 3;
                continue;
            }
            if (punct(j, ".") && j + 1 < m_t.size() && m_t[j + 1].kind == Token::Ident) {
                const std::string_view m = word(j + 1);
                const bool called = punct(j + 2, "(");
                if (down.count(m)) {
                    j += 2;
                    continue;
                }
                if (out.count(m)) {
                    e = {"", 0};
                    j = called ? std::min(m_t.size(), m_partner[j + 2] + 1) : j + 2;
                    continue;
                }
                if (m == "item" || m == "get" || m == "eq") {
                    if (!called)
                        return;
                    j = std::min(m_t.size(), m_partner[j + 2] + 1);
                    continue;
                }
                if (isLookup(m))
                    return; // a lookup of its own
                if (!called && assigns(j + 2)) {
                    if (contentWrites.count(m))
                        reach(e, Reach::Content);
                    else if (addressWrites.count(m))
                        reach(e, Reach::Address);
                    else if (m == "currentTime")
                        reach(e, Reach::Start);
                    return;
                }
                if (!called)
                    return;
                size_t after = j + 2;
                const auto args = arguments(j + 2, after);
                if (contentCalls.count(m) || ((m == "html" || m == "text") && !args.empty()))
                    reach(e, Reach::Content);
                else if (startCalls.count(m))
                    reach(e, Reach::Start);
                else if (isAttributeCall(m)) {
                    const size_t name = m == "setAttributeNS" ? 1 : 0;
                    if (args.size() <= name || !text(args[name].first) || isAddressAttribute(std::string(word(args[name].first))))
                        reach(e, Reach::Address);
                } else if ((m == "attr" || m == "prop") && (args.size() >= 2 || (args.size() == 1 && !text(args[0].first)))) {
                    // $(v).attr('src', …), or its attributes given as an object
                    if (!text(args[0].first) || isAddressAttribute(std::string(word(args[0].first))))
                        reach(e, Reach::Address);
                } else if (each.count(m)) {
                    reach(e, Reach::Hold);
                }
                return;
            }
            // A member by its name in a text (el['remove']()) is read as that member; a method by
            // a computed name may be any of the above. A write by a computed name (list[i] = x)
            // is taken for a list's, which a lookup of all gives.
            if (punct(j, "[")) {
                const size_t close = m_partner[j];
                if (close == j + 2 && text(j + 1)) {
                    const std::string_view m = word(j + 1);
                    if ((contentWrites.count(m) && assigns(close + 1)) || (contentCalls.count(m) && punct(close + 1, "(")))
                        reach(e, Reach::Content);
                    else if ((addressWrites.count(m) && assigns(close + 1)) || (isAttributeCall(m) && punct(close + 1, "(")))
                        reach(e, Reach::Address);
                    else if ((m == "currentTime" && assigns(close + 1)) || (startCalls.count(m) && punct(close + 1, "(")))
                        reach(e, Reach::Start);
                    return;
                }
                if (close < m_t.size() && punct(close + 1, "("))
                    reach(e, Reach::Content);
                return;
            }
            break;
        }
        // (head || body).appendChild(s): the group's use is the element's.
        if (const size_t open = groupOf(begin, j); open < m_t.size()) {
            if (depth < 8)
                use(e, open, m_partner[open] + 1, depth + 1);
            return;
        }
        // Handed on, an element goes where the text no longer follows it; one any lookup may
        // find (a selector computed, every element) is only what its caller asks for, and counts
        // where that caller's code uses it.
        if (handsOn(begin, j) && !e.selector.empty() && e.selector != "*")
            reach(e, Reach::Hold);
    }

    // Whether the expression from begin to end is an operand of a || or && chain.
    bool chained(size_t begin, size_t end) const
    {
        const auto both = [this](size_t k, const char *c) { return punct(k, c) && punct(k + 1, c); };
        return both(end, "|") || both(end, "&") || (begin >= 2 && (both(begin - 2, "|") || both(begin - 2, "&")));
    }

    // Where the operands chained around the expression from begin to end start: the '(' of a
    // group, the '=' of a binding, or another mark that ends an expression.
    size_t chainStart(size_t begin) const
    {
        size_t open = begin;
        for (int guard = 0; open > 0 && guard < 16; ++guard) {
            --open;
            if ((punct(open, ")") || punct(open, "]")) && m_partner[open] < open)
                open = m_partner[open];
            else if (punct(open, "(") || punct(open, ";") || punct(open, ",") || punct(open, "{") || punct(open, "=") || punct(open, "["))
                return open;
        }
        return m_t.size();
    }

    // The '(' of a group (not a call's) whose chain of operands holds the expression; past the
    // tokens when there is none.
    size_t groupOf(size_t begin, size_t end) const
    {
        if (!chained(begin, end))
            return m_t.size();
        const size_t open = chainStart(begin);
        if (open < m_t.size() && punct(open, "(") && m_partner[open] < m_t.size() && m_partner[open] >= end
            && !(open > 0 && (m_t[open - 1].kind == Token::Ident || punct(open - 1, ")") || punct(open - 1, "]"))))
            return open;
        return m_t.size();
    }

    // Whether the value of the expression from begin to end goes on elsewhere (an argument, a
    // member, a list, a return), rather than being tested, compared or bound to a name whose
    // uses are read themselves.
    bool handsOn(size_t begin, size_t end)
    {
        const auto compares = [this](size_t k) { return (punct(k, "=") || punct(k, "!")) && punct(k + 1, "="); };
        if (compares(end) || punct(end, "?") || ident(end, "instanceof") || ident(end, "in"))
            return false;
        if (begin > 0) {
            const size_t b = begin - 1;
            if ((punct(b, "=") && b > 0 && (punct(b - 1, "=") || punct(b - 1, "!"))) || ident(b, "typeof") || ident(b, "void")
                || ident(b, "delete") || (punct(b, "!") && !punct(begin, "=")))
                return false;
            // name = element: the name's uses are read.
            if (punct(b, "=") && b > 0 && m_t[b - 1].kind == Token::Ident && !(b > 1 && punct(b - 2, ".")))
                return false;
            // if (element), while (element)
            if (punct(b, "(") && punct(end, ")") && b > 0 && (ident(b - 1, "if") || ident(b - 1, "while")))
                return false;
            // A harmless reader's argument (observe(document.body || document.documentElement)).
            size_t first = b, last = end;
            if (chained(begin, end)) {
                first = chainStart(begin);
                // A chain of a few operands; a hostile one of thousands is taken as handed on.
                int steps = 0;
                for (last = end; last < m_t.size() && !punct(last, ")") && !punct(last, ",") && !punct(last, ";") && steps < 16; ++last, ++steps)
                    if (opens(last))
                        last = std::min(m_partner[last], m_t.size() - 1);
            }
            if (first < m_t.size() && (punct(first, "(") || punct(first, ",")) && (punct(last, ")") || punct(last, ","))) {
                const size_t open = punct(first, "(") ? first : m_enclosing[first];
                // A player's own set-up (attachMedia, a videojs(el)) is read as the player it
                // makes, in the element it is given.
                static const std::unordered_set<std::string_view> readers = {
                    "observe", "unobserve", "getComputedStyle", "contains", "compareDocumentPosition", "isSameNode", "isEqualNode",
                    "log", "warn", "error", "info", "debug", "getBoundingClientRect", "addEventListener", "removeEventListener",
                    "attachMedia", "attachView", "attach", "initialize", "videojs", "jwplayer", "Player"};
                if (punct(open, "(") && open > 0 && m_t[open - 1].kind == Token::Ident && readers.count(word(open - 1)))
                    return false;
            }
        }
        // p = head || body: bound to the name, read by its uses.
        if (chained(begin, end)) {
            const size_t open = chainStart(begin);
            if (open < m_t.size() && punct(open, "=") && open > 0 && m_t[open - 1].kind == Token::Ident && !(open > 1 && punct(open - 2, "."))
                && !(open + 1 < m_t.size() && punct(open + 1, "=")))
                return false;
        }
        return true;
    }

    void reach(const Element &e, Reach::Kind kind)
    {
        if (!m_s.m_reachedSeen.emplace(e.selector, kind).second)
            return;
        if (m_s.m_reached.size() >= kMaxReached) {
            m_s.m_reaches = true;
            return;
        }
        m_s.m_reached.push_back({e, kind});
    }

    // name = { key: element, … }: the object's keys reach those elements, by its name and, in
    // its methods, by this.
    void bindMembers(const std::string &name, size_t open)
    {
        const size_t close = std::min(m_partner[open], m_t.size());
        for (size_t k = open + 1; k + 2 < close; ++k) {
            if (punct(k, "{") || punct(k, "[") || punct(k, "(")) {
                k = std::min(m_partner[k], close);
                continue;
            }
            if ((m_t[k].kind != Token::Ident && !text(k)) || !punct(k + 1, ":") || !(punct(k - 1, "{") || punct(k - 1, ",")))
                continue;
            size_t j = k + 2;
            const Value v = expression(j);
            if (v.kind == Value::AnElement) {
                const std::string key(word(k));
                bind(name + "." + key, v);
                bind("this." + key, v);
            }
        }
    }

    void tokenize()
    {
        const std::string &s = m_text;
        const size_t n = s.size();
        // About one token in three characters of script.
        m_t.reserve(n / 3 + 16);
        size_t i = 0;
        while (i < n) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (std::isspace(c)) {
                ++i;
                continue;
            }
            Token t;
            t.begin = i;
            if (isIdentChar(c) && !std::isdigit(c)) {
                while (i < n && isIdentChar(static_cast<unsigned char>(s[i])))
                    ++i;
                t.kind = Token::Ident;
            } else if (std::isdigit(c)) {
                while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                    ++i;
                t.kind = Token::Number;
            } else if (c == '"' || c == '\'' || c == '`') {
                t.kind = Token::Text;
                t.value = m_values.size();
                std::string &value = m_values.emplace_back();
                ++i;
                while (i < n && s[i] != static_cast<char>(c)) {
                    if (c != '`' && s[i] == '\n')
                        break;
                    if (s[i] == '\\' && i + 1 < n) {
                        const char e = s[i + 1];
                        value += e == 'n' || e == 't' || e == 'r' ? ' ' : e;
                        i += 2;
                        continue;
                    }
                    // A template with a substitution is no fixed text.
                    if (c == '`' && s[i] == '$' && i + 1 < n && s[i + 1] == '{')
                        t.kind = Token::Opaque;
                    value += s[i++];
                }
                i = std::min(n, i + 1);
            } else if (c == '/' && (m_t.empty() || ((m_t.back().kind == Token::Punct || m_t.back().kind == Token::Ident) && opensRegex(std::string(word(m_t.size() - 1)))))) {
                i = std::min(n, regexEnd(s, i) + 1);
                while (i < n && std::isalpha(static_cast<unsigned char>(s[i])))
                    ++i;
                t.kind = Token::Opaque;
            } else {
                t.kind = Token::Punct;
                ++i;
            }
            t.end = i;
            m_t.push_back(std::move(t));
        }
    }

    // The index of each bracket's partner; an unclosed one points past the end.
    void match()
    {
        m_partner.assign(m_t.size(), m_t.size());
        m_enclosing.assign(m_t.size(), m_t.size());
        std::vector<size_t> open;
        for (size_t i = 0; i < m_t.size(); ++i) {
            if (!open.empty())
                m_enclosing[i] = open.back();
            if (m_t[i].kind != Token::Punct)
                continue;
            const char c = m_text[m_t[i].begin];
            if (c == '(' || c == '[' || c == '{') {
                open.push_back(i);
            } else if ((c == ')' || c == ']' || c == '}') && !open.empty()) {
                m_partner[open.back()] = i;
                m_partner[i] = open.back();
                open.pop_back();
            }
        }
    }

    // Which function body each token stands in (its '{' index + 1; 0 the script's own level):
    // what one function or handler starts, it starts together.
    void scope()
    {
        m_scope.assign(m_t.size(), 0);
        std::vector<long> open;
        for (size_t i = 0; i < m_t.size(); ++i) {
            const long current = open.empty() ? 0 : open.back();
            m_scope[i] = current;
            if (punct(i, "{")) {
                const bool body = functionBody(i);
                open.push_back(body ? static_cast<long>(i) + 1 : current);
                if (body)
                    m_scopeParent[static_cast<long>(i) + 1] = current;
            } else if (punct(i, "}") && !open.empty())
                open.pop_back();
        }
        // An arrow without braces: its expression is a function's body of its own, to the end
        // of the expression.
        for (size_t i = 1; i < m_t.size(); ++i) {
            if (!punct(i, ">") || !punct(i - 1, "=") || m_t[i - 1].end != m_t[i].begin || punct(i + 1, "{"))
                continue;
            const long outer = m_scope[i], own = static_cast<long>(i) + 1;
            m_scopeParent[own] = outer;
            for (size_t k = i + 1; k < m_t.size() && !endsExpression(k); ++k) {
                const size_t last = opens(k) ? std::min(m_partner[k], m_t.size() - 1) : k;
                for (size_t c = k; c <= last; ++c)
                    if (m_scope[c] == outer)
                        m_scope[c] = own;
                k = last;
            }
        }
    }

    bool opens(size_t k) const { return punct(k, "(") || punct(k, "[") || punct(k, "{"); }
    bool endsExpression(size_t k) const
    {
        return punct(k, ",") || punct(k, ";") || punct(k, ")") || punct(k, "]") || punct(k, "}");
    }

    // Whether the '{' at i opens a function's body: after an arrow, or after the parameters of
    // a function or method (not of an if, a loop, a switch or a catch).
    bool functionBody(size_t i) const
    {
        if (i >= 2 && punct(i - 1, ">") && punct(i - 2, "="))
            return true;
        if (i < 1 || !punct(i - 1, ")"))
            return false;
        const size_t open = m_partner[i - 1];
        if (open >= i - 1 || open == 0 || m_t[open - 1].kind != Token::Ident)
            return false;
        const std::string_view w = word(open - 1);
        return w != "if" && w != "for" && w != "while" && w != "switch" && w != "catch" && w != "with";
    }

    // A token's name, number or mark as written; a text's unescaped value.
    std::string_view word(size_t i) const
    {
        const Token &t = m_t[i];
        return t.kind == Token::Text ? std::string_view(m_values[t.value]) : std::string_view(m_text).substr(t.begin, t.end - t.begin);
    }
    bool punct(size_t i, const char *p) const { return i < m_t.size() && m_t[i].kind == Token::Punct && word(i) == p; }
    bool ident(size_t i, const char *name) const { return i < m_t.size() && m_t[i].kind == Token::Ident && word(i) == name; }
    bool text(size_t i) const { return i < m_t.size() && m_t[i].kind == Token::Text; }

    // The arguments of the call whose '(' is at open, as token ranges; at: past its ')'.
    std::vector<std::pair<size_t, size_t>> arguments(size_t open, size_t &at) const
    {
        std::vector<std::pair<size_t, size_t>> out;
        const size_t close = m_partner[open];
        size_t begin = open + 1;
        for (size_t i = open + 1; i < close && i < m_t.size(); ++i) {
            if (m_t[i].kind == Token::Punct && (word(i) == "(" || word(i) == "[" || word(i) == "{")) {
                i = std::min(m_partner[i], close);
                continue;
            }
            if (punct(i, ",")) {
                out.emplace_back(begin, i);
                begin = i + 1;
            }
        }
        if (begin < close && close <= m_t.size())
            out.emplace_back(begin, close);
        at = std::min(m_t.size(), close + 1);
        return out;
    }

    // The value of one argument, read whole.
    Value argument(const std::pair<size_t, size_t> &range)
    {
        size_t j = range.first;
        if (j >= range.second)
            return {};
        if (punct(j, "{") || punct(j, "[")) {
            Value v;
            v.kind = Value::Code;
            const size_t last = std::min(m_partner[j], range.second - 1);
            v.text = m_text.substr(m_t[j].begin, m_t[last].end - m_t[j].begin);
            return v;
        }
        return expression(j);
    }

    // An element named by a selector call's text argument at open.
    bool selectorArgument(size_t open, std::string &selector) const
    {
        if (!punct(open, "(") || !punct(open + 2, ")"))
            return false;
        if (text(open + 1)) {
            selector = word(open + 1);
            return true;
        }
        // A name bound to a fixed text.
        if (m_t[open + 1].kind != Token::Ident)
            return false;
        const auto bound = m_s.m_texts.find(std::string(word(open + 1)));
        if (bound == m_s.m_texts.end())
            return false;
        selector = bound->second;
        return true;
    }

    // [n] or .get(n) or .eq(n) after a list of elements; at moves past it.
    int indexAfter(size_t &at) const
    {
        if (punct(at, "[") && at + 2 < m_t.size() && m_t[at + 1].kind == Token::Number && punct(at + 2, "]")) {
            const int n = std::atoi(std::string(word(at + 1)).c_str());
            at += 3;
            return n;
        }
        if (punct(at, ".") && (ident(at + 1, "get") || ident(at + 1, "eq")) && punct(at + 2, "(") && at + 4 < m_t.size()
            && m_t[at + 3].kind == Token::Number && punct(at + 4, ")")) {
            const int n = std::atoi(std::string(word(at + 3)).c_str());
            at += 5;
            return n;
        }
        return 0;
    }

    // A primary expression and the calls chained on it; at moves past what was read.
    Value expression(size_t &at)
    {
        Value v = primary(at);
        while (v.kind == Value::AnElement || v.kind == Value::AnInstance) {
            if (!punct(at, ".") || at + 2 >= m_t.size() || m_t[at + 1].kind != Token::Ident || !punct(at + 2, "("))
                break;
            const std::string method(word(at + 1));
            size_t after = at + 2;
            const auto args = arguments(at + 2, after);
            if (v.kind == Value::AnElement) {
                if (method == "play") {
                    m_plays.push_back({v.element, m_scope[at]});
                    step(v.element);
                    start(v.element, at + 1);
                    at = after;
                    continue;
                }
                if (isAttributeCall(method) && method != "setAttributeNS") {
                    if (args.empty() || !text(args[0].first) || isAddressAttribute(std::string(word(args[0].first))))
                        readdress(v.element);
                    if (at + 1 < m_handled.size())
                        m_handled[at + 1] = true;
                }
                // Its play handler is read on: what it starts plays with this element.
                if (method == "addEventListener" && args.size() >= 2 && text(args[0].first) && isPlayEvent(std::string(word(args[0].first)))) {
                    m_owners.emplace_back(v.element, args[1].second);
                    at = args[1].first;
                }
                break;
            }
            // What a player's other calls hold (handlers of its events) is read on.
            if (!call(v.instance, method, args))
                break;
            at = after;
        }
        return v;
    }

    Value primary(size_t &at)
    {
        Value v;
        const size_t i = at;
        if (i >= m_t.size())
            return v;
        if (text(i)) {
            v.kind = Value::AText;
            v.text = word(i);
            at = i + 1;
            return v;
        }
        if (m_t[i].kind != Token::Ident)
            return v;
        const std::string name(word(i));
        std::string selector;
        // document.getElementById(selector + n): an element the text cannot tell
        if (name == "document" && punct(i + 1, ".") && i + 2 < m_t.size() && isLookup(word(i + 2)) && punct(i + 3, "(")
            && !selectorArgument(i + 3, selector)) {
            size_t j = std::min(m_t.size(), m_partner[i + 3] + 1);
            v.kind = Value::AnElement;
            v.element = {"", indexAfter(j)};
            at = j;
            return v;
        }
        // document.getElementById('v') and its kin
        if (name == "document" && punct(i + 1, ".") && i + 2 < m_t.size() && m_t[i + 2].kind == Token::Ident
            && selectorArgument(i + 3, selector)) {
            const std::string_view how = word(i + 2);
            size_t j = i + 6;
            if (how == "getElementById")
                v.element = {"#" + selector, 0};
            else if (how == "querySelector")
                v.element = {selector, 0};
            else if (how == "querySelectorAll" || how == "getElementsByTagName")
                v.element = {selector, indexAfter(j)};
            else if (how == "getElementsByClassName")
                v.element = {"." + selector, indexAfter(j)};
            else {
                const std::string tag = Utf8Text::lower(selector);
                if (how == "createElement" && (tag == "video" || tag == "audio" || tag == "source"))
                    m_s.m_makesMedia = true;
                return v;
            }
            v.kind = Value::AnElement;
            at = j;
            return v;
        }
        if ((name == "$" || name == "jQuery") && selectorArgument(i + 1, selector)) {
            size_t j = i + 4;
            v.kind = Value::AnElement;
            v.element = {selector, indexAfter(j)};
            at = j;
            return v;
        }
        // new Hls(), new shaka.Player(video), new Clappr.Player({...})
        if (name == "new" && i + 1 < m_t.size() && m_t[i + 1].kind == Token::Ident) {
            size_t j = i + 1;
            std::string type(word(j));
            while (punct(j + 1, ".") && j + 2 < m_t.size() && m_t[j + 2].kind == Token::Ident) {
                j += 2;
                type += "." + std::string(word(j));
            }
            if (!punct(j + 1, "("))
                return v;
            size_t after = j + 1;
            const auto args = arguments(j + 1, after);
            if (type == "MediaSource" || type == "ManagedMediaSource" || type == "WebKitMediaSource")
                m_s.m_feedsMedia = true;
            if (type != "Hls" && type != "shaka.Player" && type != "Clappr.Player") {
                construct(type, args);
                return v;
            }
            const int made = makeInstance(v, at, after);
            if (made < 0)
                return v;
            m_s.m_instances[made].needsSource = type != "Clappr.Player";
            if (type == "shaka.Player" && !args.empty())
                attach(made, argument(args[0]));
            if (type == "Clappr.Player" && !args.empty()) {
                const Value options = argument(args[0]);
                if (options.kind == Value::Code) {
                    const std::string parent = member(options.text, "parentId");
                    if (!parent.empty())
                        m_s.m_instances[made].element = {parent, 0};
                    source(made, options);
                }
            }
            return v;
        }
        // dashjs.MediaPlayer().create()
        if (name == "dashjs" && punct(i + 1, ".") && ident(i + 2, "MediaPlayer") && punct(i + 3, "(") && punct(i + 4, ")")
            && punct(i + 5, ".") && ident(i + 6, "create") && punct(i + 7, "(") && punct(i + 8, ")")) {
            if (const int made = makeInstance(v, at, i + 9); made >= 0)
                m_s.m_instances[made].needsSource = true;
            return v;
        }
        // videojs('id', {sources: [...]}), jwplayer('id')
        if ((name == "videojs" || name == "jwplayer") && punct(i + 1, "(")) {
            size_t after = i + 1;
            const auto args = arguments(i + 1, after);
            if (args.empty())
                return v;
            const int made = makeInstance(v, at, after);
            if (made < 0)
                return v;
            const Value target = argument(args[0]);
            if (target.kind == Value::AText && !target.text.empty())
                m_s.m_instances[made].element = {target.text[0] == '#' ? target.text : "#" + target.text, 0};
            else
                attach(made, target);
            if (name == "videojs" && args.size() >= 2)
                source(made, argument(args[1]));
            return v;
        }
        // A key of an object bound before (player.video, this.video).
        if (punct(i + 1, ".") && i + 2 < m_t.size() && m_t[i + 2].kind == Token::Ident)
            if (const auto e = m_s.m_elements.find(name + "." + std::string(word(i + 2))); e != m_s.m_elements.end()) {
                v.kind = Value::AnElement;
                v.element = e->second;
                at = i + 3;
                return v;
            }
        // A name bound before, here or in an earlier script.
        if (const auto e = m_s.m_elements.find(name); e != m_s.m_elements.end()) {
            v.kind = Value::AnElement;
            v.element = e->second;
            at = i + 1;
        } else if (const auto p = m_s.m_instanceNames.find(name); p != m_s.m_instanceNames.end()) {
            v.kind = Value::AnInstance;
            v.instance = p->second;
            at = i + 1;
        } else if (const auto t = m_s.m_texts.find(name); t != m_s.m_texts.end()) {
            v.kind = Value::AText;
            v.text = t->second;
            at = i + 1;
        }
        return v;
    }

    void bind(const std::string &name, const Value &v)
    {
        if (m_s.m_elements.size() + m_s.m_texts.size() + m_s.m_instanceNames.size() >= kMaxNames)
            return;
        // A name bound again is what it was bound to last.
        m_s.m_elements.erase(name);
        m_s.m_texts.erase(name);
        m_s.m_instanceNames.erase(name);
        if (v.kind == Value::AnElement)
            m_s.m_elements[name] = v.element;
        else if (v.kind == Value::AText)
            m_s.m_texts[name] = v.text;
        else if (v.kind == Value::AnInstance)
            m_s.m_instanceNames[name] = v.instance;
    }

    // A new player as the value of the expression that ends before after; -1 (v and at left
    // as they were) past the bound.
    int makeInstance(Value &v, size_t &at, size_t after)
    {
        if (m_s.m_instances.size() >= kMaxInstances)
            return -1;
        m_s.m_instances.emplace_back();
        const int made = static_cast<int>(m_s.m_instances.size()) - 1;
        v.kind = Value::AnInstance;
        v.instance = made;
        at = after;
        return made;
    }

    void attach(int instance, const Value &v)
    {
        if (v.kind == Value::AnElement)
            m_s.m_instances[instance].element = v.element;
    }

    // A set-up's source: one address, an object or a list of them (its variants).
    void source(int instance, const Value &v, const char *typeHint = "")
    {
        if (m_s.m_made.size() >= kMaxPlayers)
            return;
        Made made;
        made.script = m_s.m_script;
        made.instance = instance;
        if (v.kind == Value::AText) {
            const std::string url = CurlSetup::resolveUrl(m_s.m_base, v.text);
            if (url.empty() || !CurlSetup::hasSupportedScheme(url))
                return;
            PlayerConfig::Found found;
            found.url = url;
            found.typeHint = typeHint;
            made.variants.push_back(found);
        } else if (v.kind == Value::Code) {
            // An object's or list's addresses under a player's keys; a list of plain addresses
            // is read as the list of sources it is.
            made.variants = PlayerConfig::find(v.text[0] == '[' ? "sources=" + v.text : v.text, m_s.m_base, kMaxVariants);
        }
        if (!made.variants.empty())
            m_s.m_made.push_back(std::move(made));
    }

    // Markup a script writes into the page (innerHTML, insertAdjacentHTML, a template) that
    // holds a media element.
    void markupMakesMedia(size_t i)
    {
        if (m_t[i].kind != Token::Text && m_t[i].kind != Token::Opaque)
            return;
        const std::string raw = Utf8Text::lower(m_text.substr(m_t[i].begin, m_t[i].end - m_t[i].begin));
        for (const std::string_view tag : {"<video", "<audio", "<source"})
            for (size_t at = raw.find(tag); at != std::string::npos; at = raw.find(tag, at + 1)) {
                const size_t next = at + tag.size();
                if (next >= raw.size() || !isIdentChar(static_cast<unsigned char>(raw[next])))
                    m_s.m_makesMedia = true;
            }
    }

    // A key's text inside an object's source text ("parentId: '#player'").
    static std::string member(const std::string &object, const std::string &key)
    {
        size_t at = object.find(key);
        if (at == std::string::npos)
            return {};
        at = object.find_first_of("'\"", at + key.size());
        if (at == std::string::npos)
            return {};
        const size_t end = object.find(object[at], at + 1);
        return end == std::string::npos ? std::string() : object.substr(at + 1, end - at - 1);
    }

    // A player's call; false for one that neither places nor feeds it.
    bool call(int instance, const std::string &method, const std::vector<std::pair<size_t, size_t>> &args)
    {
        auto arg = [&](size_t k) { return k < args.size() ? argument(args[k]) : Value(); };
        if (method == "loadSource") {
            source(instance, arg(0), "application/x-mpegurl");
        } else if (method == "attachMedia" || method == "attachView" || method == "attach") {
            attach(instance, arg(0));
        } else if (method == "initialize") {
            attach(instance, arg(0));
            source(instance, arg(1), "application/dash+xml");
        } else if (method == "attachSource") {
            source(instance, arg(0), "application/dash+xml");
        } else if (method == "src" || method == "load" || method == "setup") {
            source(instance, arg(0));
        } else {
            return false;
        }
        return true;
    }

    // a.currentTime = b.currentTime, after an element at the '.' at at.
    bool readStep(const Element &first, size_t &at)
    {
        if (!punct(at, ".") || !ident(at + 1, "currentTime") || !punct(at + 2, "=") || punct(at + 3, "="))
            return false;
        size_t j = at + 3;
        const Value other = expression(j);
        if (other.kind != Value::AnElement || !punct(j, ".") || !ident(j + 1, "currentTime"))
            return false;
        if (!(other.element == first))
            keepInStep(other.element, first);
        start(first, at + 1);
        at = j + 2;
        return true;
    }

    // An element a script starts (play()) or moves to a time, at the token named.
    void start(const Element &element, size_t named)
    {
        if (m_s.m_started.size() >= kMaxReaddressed) {
            m_s.m_reaches = true;
            return;
        }
        m_s.m_started.push_back(element);
        if (named < m_handled.size())
            m_handled[named] = true;
    }

    // new Name(a, b) of a class or function of this script that keeps the elements it is
    // given (this.k = a): its methods reach them by this.k, and what one method starts
    // plays as one. Bounded: a hostile script may construct thousands.
    void construct(const std::string &type, const std::vector<std::pair<size_t, size_t>> &args)
    {
        if (args.empty() || type.find('.') != std::string::npos || m_constructed >= kMaxConstructed)
            return;
        std::vector<Value> given;
        bool anElement = false;
        for (const auto &range : args) {
            given.push_back(argument(range));
            anElement = anElement || given.back().kind == Value::AnElement || punct(range.first, "{");
        }
        size_t params = 0, from = 0, to = 0;
        if (!anElement || !declaration(type, params, from, to))
            return;
        ++m_constructed;
        // The parameters' names, in order; one with a default or a pattern is no plain name.
        std::vector<std::string> names;
        for (size_t k = params + 1; k < m_partner[params] && k < m_t.size(); ++k)
            if (m_t[k].kind == Token::Ident && (punct(k - 1, "(") || punct(k - 1, ",")))
                names.emplace_back(word(k));
        // An object handed over ({ video: v, audio: a }): its keys reach those elements.
        for (size_t n = 0; n < names.size() && n < args.size(); ++n)
            if (punct(args[n].first, "{"))
                bindMembers(kParameter + names[n], args[n].first);
        const size_t body = m_partner[params] + 1;
        bool kept = false;
        for (size_t k = body; k + 4 < m_t.size() && k < m_partner[body]; ++k) {
            if (!ident(k, "this") || !punct(k + 1, ".") || m_t[k + 2].kind != Token::Ident || !assigns(k + 3) || punct(k + 3, "+")
                || m_t[k + 4].kind != Token::Ident)
                continue;
            // this.k = parameter, or this.k = parameter.key of an object handed over.
            std::optional<Element> element;
            const auto name = std::find(names.begin(), names.end(), word(k + 4));
            const auto at = static_cast<size_t>(name - names.begin());
            if (name == names.end() || at >= given.size())
                continue;
            if (!punct(k + 5, ".") && !punct(k + 5, "(") && !punct(k + 5, "[") && given[at].kind == Value::AnElement)
                element = given[at].element;
            else if (punct(k + 5, ".") && k + 6 < m_t.size() && m_t[k + 6].kind == Token::Ident && !punct(k + 7, ".") && !punct(k + 7, "(")
                     && !punct(k + 7, "["))
                if (const auto e = m_s.m_elements.find(kParameter + names[at] + "." + std::string(word(k + 6))); e != m_s.m_elements.end())
                    element = e->second;
            if (element) {
                Value v;
                v.kind = Value::AnElement;
                v.element = *element;
                bind("this." + std::string(word(k + 2)), v);
                kept = true;
            }
        }
        if (!kept)
            return;
        // What its methods start, each in its method's body.
        for (size_t k = from; k < to && k < m_t.size(); ++k) {
            size_t j = k;
            Element element;
            if (ident(k, "this") && m_scope[k] > 0 && elementAt(j, element) && punct(j, ".") && ident(j + 1, "play") && punct(j + 2, "("))
                m_plays.push_back({element, m_scope[k]});
        }
    }

    // Where the class or function named type is declared in this script: the '(' of its
    // constructor's parameters, and the tokens its methods stand in.
    bool declaration(const std::string &type, size_t &params, size_t &from, size_t &to) const
    {
        for (size_t k = 0; k + 2 < m_t.size(); ++k) {
            if (ident(k, "function") && ident(k + 1, type.c_str()) && punct(k + 2, "(") && punct(m_partner[k + 2] + 1, "{")) {
                // Its prototype's methods may stand anywhere in the script.
                params = k + 2;
                from = 0;
                to = m_t.size();
                return true;
            }
            if (!ident(k, "class") || !ident(k + 1, type.c_str()))
                continue;
            size_t open = k + 2;
            while (open < m_t.size() && open < k + 16 && !punct(open, "{"))
                ++open;
            if (!punct(open, "{"))
                return false;
            for (size_t c = open + 1; c + 1 < m_partner[open] && c + 1 < m_t.size(); ++c)
                if (ident(c, "constructor") && punct(c + 1, "(") && m_scope[c] == m_scope[open] && punct(m_partner[c + 1] + 1, "{")) {
                    params = c + 1;
                    from = open;
                    to = m_partner[open];
                    return true;
                }
            return false;
        }
        return false;
    }

    // Bounded: each pair is looked for among the page's elements.
    void keepInStep(const Element &first, const Element &second)
    {
        if (m_s.m_inStep.size() < kMaxInStep)
            m_s.m_inStep.push_back({m_s.m_script, first, second});
    }

    void readdress(const Element &element)
    {
        if (m_s.m_readdressed.size() < kMaxReaddressed)
            m_s.m_readdressed.push_back(element);
        else
            m_s.m_reaches = true;
    }

    // a.src = …, a.srcObject = …: the element plays what the script gives it; a.innerHTML = …
    // and its kin change what it holds.
    bool readAddress(const Element &element, size_t &at)
    {
        if (!punct(at, ".") || at + 1 >= m_t.size() || !assigns(at + 2))
            return false;
        if (ident(at + 1, "src") || ident(at + 1, "srcObject"))
            readdress(element);
        else if (m_t[at + 1].kind == Token::Ident && isContentWrite(word(at + 1)))
            touch(element);
        else
            return false;
        if (at + 1 < m_handled.size())
            m_handled[at + 1] = true;
        at += 3;
        return true;
    }

    void touch(const Element &element)
    {
        if (m_s.m_touched.size() < kMaxReaddressed)
            m_s.m_touched.push_back(element);
        else
            m_s.m_reaches = true;
    }

    // The element at at, found without changing anything: a bound name, a document lookup by
    // a fixed selector, $('…'); in a handler attribute any other name is an element's id. at
    // moves past it.
    bool elementAt(size_t &at, Element &element)
    {
        if (at >= m_t.size() || m_t[at].kind != Token::Ident || (at > 0 && punct(at - 1, ".")))
            return false;
        const std::string name(word(at));
        if (punct(at + 1, ".") && at + 2 < m_t.size() && m_t[at + 2].kind == Token::Ident)
            if (const auto e = m_s.m_elements.find(name + "." + std::string(word(at + 2))); e != m_s.m_elements.end()) {
                element = e->second;
                at += 3;
                return true;
            }
        if (const auto e = m_s.m_elements.find(name); e != m_s.m_elements.end()) {
            element = e->second;
            ++at;
            return true;
        }
        if ((name == "document" && isLookup(at + 2 < m_t.size() ? word(at + 2) : std::string_view())) || name == "$" || name == "jQuery") {
            size_t j = at;
            const Value v = primary(j);
            if (v.kind != Value::AnElement)
                return false;
            element = v.element;
            at = j;
            return true;
        }
        if (m_idsAreNames && punct(at + 1, ".") && !m_s.m_texts.count(name) && !m_s.m_instanceNames.count(name)) {
            element = {"#" + name, 0};
            ++at;
            return true;
        }
        return false;
    }

    static bool isLookup(std::string_view how)
    {
        return how == "getElementById" || how == "querySelector" || how == "querySelectorAll" || how == "getElementsByTagName"
               || how == "getElementsByClassName";
    }

    // The elements code between from and to starts (x.play()), each in its function's body,
    // or in the handler's own where it is no function's.
    void collectPlays(size_t from, size_t to)
    {
        const long own = -static_cast<long>(from) - 1;
        for (size_t k = from; k < to && k < m_t.size(); ++k) {
            size_t j = k;
            Element element;
            if (!elementAt(j, element) || !punct(j, ".") || !ident(j + 1, "play") || !punct(j + 2, "("))
                continue;
            const long inside = m_scope[k];
            m_plays.push_back({element, inside > static_cast<long>(from) ? inside : own});
        }
    }

    // Functions that start each element they are given past their plain parameters:
    // function playAll(...els) { els.forEach(e => e.play()); }, or a loop over them (for … of).
    // Declared as functions or bound to a name (an arrow, a function expression).
    void noteFunctionsStartingEach()
    {
        for (size_t k = 0; k + 3 < m_t.size() && m_s.m_startsEach.size() < kMaxStartsEach; ++k) {
            size_t name = 0, params = 0;
            if (ident(k, "function") && k + 2 < m_t.size() && m_t[k + 1].kind == Token::Ident && punct(k + 2, "(")) {
                name = k + 1;
                params = k + 2;
            } else if (m_t[k].kind == Token::Ident && !(k > 0 && punct(k - 1, ".")) && punct(k + 1, "=") && !punct(k + 2, "=")) {
                params = ident(k + 2, "function") ? k + 3 : k + 2;
                if (ident(k + 2, "function") && k + 3 < m_t.size() && m_t[k + 3].kind == Token::Ident)
                    ++params; // a named function expression
                if (!punct(params, "(") || (params == k + 2 && !(punct(m_partner[params] + 1, "=") && punct(m_partner[params] + 2, ">"))))
                    continue;
                name = k;
            } else {
                continue;
            }
            const size_t close = m_partner[params];
            // The last parameter is a rest one: . . . name )
            if (close >= m_t.size() || close < params + 5 || m_t[close - 1].kind != Token::Ident || !punct(close - 2, ".")
                || !punct(close - 3, ".") || !punct(close - 4, "."))
                continue;
            size_t plain = 0;
            for (size_t c = params + 1; c < close - 4; ++c)
                if (punct(c, "(") || punct(c, "[") || punct(c, "{"))
                    c = std::min(m_partner[c], close);
                else if (punct(c, ","))
                    ++plain;
            size_t from = close + 1, to = 0;
            if (punct(from, "=") && punct(from + 1, ">"))
                from += 2;
            if (punct(from, "{")) {
                to = std::min(m_partner[from], m_t.size());
            } else {
                to = from;
                while (to < m_t.size() && !punct(to, ";") && !punct(to, ")") && !punct(to, "}"))
                    to = punct(to, "(") || punct(to, "[") || punct(to, "{") ? std::min(m_partner[to], m_t.size()) + 1 : to + 1;
            }
            if (startsEachOf(std::string(word(close - 1)), from, to))
                m_s.m_startsEach[std::string(word(name))] = plain;
        }
    }

    // Whether code between from and to starts each element of the list named: list.forEach (or
    // map, some, every) with a play() inside, or a for … of over it whose body plays.
    bool startsEachOf(const std::string &list, size_t from, size_t to) const
    {
        const auto plays = [this](size_t a, size_t b) {
            for (size_t k = a; k + 2 < b && k + 2 < m_t.size(); ++k)
                if (punct(k, ".") && ident(k + 1, "play") && punct(k + 2, "("))
                    return true;
            return false;
        };
        for (size_t k = from; k + 3 < to && k + 3 < m_t.size(); ++k) {
            if (ident(k, list.c_str()) && !(k > 0 && punct(k - 1, ".")) && punct(k + 1, ".")
                && (ident(k + 2, "forEach") || ident(k + 2, "map") || ident(k + 2, "some") || ident(k + 2, "every")) && punct(k + 3, "(")
                && plays(k + 4, std::min(m_partner[k + 3], m_t.size())))
                return true;
            // for (const e of list) …
            if (ident(k, "for") && punct(k + 1, "(")) {
                const size_t close = std::min(m_partner[k + 1], m_t.size());
                if (close < 2 || !ident(close - 1, list.c_str()) || !ident(close - 2, "of"))
                    continue;
                size_t end = close + 1;
                if (punct(end, "{"))
                    end = std::min(m_partner[end], m_t.size());
                else
                    while (end < m_t.size() && !punct(end, ";"))
                        ++end;
                if (plays(close + 1, end))
                    return true;
            }
        }
        return false;
    }

    // Where what a token starts plays together: its function's body, else the handler's own
    // code or the script's own level.
    long placeOf(size_t k) const { return m_scope[k] > 0 ? m_scope[k] : (m_idsAreNames ? -1 : 0); }

    // Bounded: a hostile script's calls may each start dozens.
    void played(const Element &e, long place)
    {
        if (m_plays.size() < kMaxPlays)
            m_plays.push_back({e, place});
    }

    // An element as elementAt finds it, or one reached by its id as the page's global name
    // (window.clip, a bare clip no script binds). Read so only for what starts together: a name
    // no element of the page has pairs nothing.
    bool elementOrId(size_t &at, Element &element)
    {
        if (at >= m_t.size() || m_t[at].kind != Token::Ident || (at > 0 && punct(at - 1, ".")))
            return false;
        size_t j = at;
        if (ident(j, "window") && punct(j + 1, ".") && j + 2 < m_t.size() && m_t[j + 2].kind == Token::Ident)
            j += 2;
        else if (elementAt(at, element))
            return true;
        const std::string name(word(j));
        if (isReservedWord(name) || punct(j + 1, "(") || (j == at && m_declared.count(word(j))) || m_s.m_texts.count(name) || m_s.m_instanceNames.count(name)
            || m_s.m_lists.count(name) || m_s.m_callees.count(name) || m_s.m_startsEach.count(name))
            return false;
        element = {"#" + name, 0};
        at = j + 1;
        return true;
    }

    // Names the code declares (variables, functions, parameters): no element's id there.
    void noteDeclared()
    {
        for (size_t k = 0; k + 1 < m_t.size(); ++k) {
            if ((ident(k, "const") || ident(k, "let") || ident(k, "var")) && m_t[k + 1].kind == Token::Ident) {
                // Each name of the list: var a = 1, b, c = f(x);
                for (size_t at = k + 1; at < m_t.size() && m_t[at].kind == Token::Ident;) {
                    m_declared.emplace(word(at));
                    size_t next = at + 1;
                    while (next < m_t.size() && !punct(next, ",") && !punct(next, ";") && !punct(next, ")") && !punct(next, "}")
                           && !ident(next, "in") && !ident(next, "of"))
                        next = opens(next) ? std::min(m_partner[next], m_t.size()) + 1 : next + 1;
                    if (!punct(next, ","))
                        break;
                    at = next + 1;
                }
            } else if ((ident(k, "function") || ident(k, "class")) && m_t[k + 1].kind == Token::Ident)
                m_declared.emplace(word(k + 1));
            else if (m_t[k].kind == Token::Ident && punct(k + 1, "=") && punct(k + 2, ">"))
                m_declared.emplace(word(k));
            else if (ident(k, "catch") && punct(k + 1, "(") && k + 2 < m_t.size() && m_t[k + 2].kind == Token::Ident)
                m_declared.emplace(word(k + 2));
            if (!punct(k, "("))
                continue;
            const size_t close = m_partner[k];
            if (close + 1 >= m_t.size() || !((punct(close + 1, "=") && punct(close + 2, ">")) || (punct(close + 1, "{") && functionBody(close + 1))))
                continue;
            for (size_t c = k + 1; c < close; ++c)
                if (m_t[c].kind == Token::Ident && (punct(c - 1, "(") || punct(c - 1, ",") || punct(c - 1, ".")))
                    m_declared.emplace(word(c));
        }
    }

    // A list of elements at at: one written out ([a, b], [...list]), every match of a lookup
    // (querySelectorAll('video, audio')), Array.from of a list, or a name bound to one. at
    // moves past it.
    bool listAt(size_t &at, std::vector<Element> &out, int depth = 0)
    {
        if (at >= m_t.size() || depth > 4)
            return false;
        // A list written out; a '[' after a name or a call indexes it.
        if (punct(at, "[") && !(at > 0 && (punct(at - 1, ")") || punct(at - 1, "]") || (m_t[at - 1].kind == Token::Ident && !isReservedWord(word(at - 1)))))) {
            const size_t close = m_partner[at];
            if (close >= m_t.size())
                return false;
            std::vector<Element> items;
            for (size_t j = at + 1; j < close;) {
                Element e;
                std::vector<Element> spread;
                if (punct(j, ".") && punct(j + 1, ".") && punct(j + 2, ".")) {
                    j += 3;
                    if (!listAt(j, spread, depth + 1))
                        return false;
                    items.insert(items.end(), spread.begin(), spread.end());
                } else if (elementOrId(j, e)) {
                    items.push_back(e);
                } else {
                    return false;
                }
                if (punct(j, ","))
                    ++j;
                else if (j != close)
                    return false;
            }
            if (items.empty())
                return false;
            out = std::move(items);
            at = close + 1;
            return true;
        }
        std::string selector;
        if (ident(at, "document") && punct(at + 1, ".") && at + 2 < m_t.size()
            && (ident(at + 2, "querySelectorAll") || ident(at + 2, "getElementsByTagName") || ident(at + 2, "getElementsByClassName"))
            && selectorArgument(at + 3, selector) && !punct(at + 6, "[") && !(punct(at + 6, ".") && (ident(at + 7, "get") || ident(at + 7, "eq")))) {
            if (ident(at + 2, "getElementsByClassName"))
                selector = "." + selector;
            out.clear();
            for (int n = 0; n < kListed; ++n)
                out.push_back({selector, n});
            at += 6;
            return true;
        }
        if (ident(at, "Array") && punct(at + 1, ".") && ident(at + 2, "from") && punct(at + 3, "(")) {
            size_t j = at + 4;
            if (!listAt(j, out, depth + 1) || !punct(j, ")"))
                return false;
            at = j + 1;
            return true;
        }
        // A member (a.list) is no name of its own; a spread (...list) is.
        if (m_t[at].kind != Token::Ident || (at > 0 && punct(at - 1, ".") && !(at >= 3 && punct(at - 2, ".") && punct(at - 3, "."))))
            return false;
        std::string name(word(at));
        size_t j = at + 1;
        if (punct(j, ".") && j + 1 < m_t.size() && m_t[j + 1].kind == Token::Ident && m_s.m_lists.count(name + "." + std::string(word(j + 1)))) {
            name += "." + std::string(word(j + 1));
            j += 2;
        }
        const auto found = m_s.m_lists.find(name);
        if (found == m_s.m_lists.end())
            return false;
        out = found->second;
        at = j;
        return true;
    }

    // name = a list of elements: the name holds them in the scripts after.
    void bindList(size_t name)
    {
        size_t j = name + 2;
        std::vector<Element> list;
        if (!listAt(j, list) || (j < m_t.size() && !endsExpression(j)))
            return;
        if (m_s.m_lists.size() < kMaxNames)
            m_s.m_lists[std::string(word(name))] = std::move(list);
    }

    // A function's value at at: function [name](params) {…}, (params) => …, p => …, async
    // before any; its parameters' names and the tokens of its body. at moves past it.
    bool functionAt(size_t &at, std::vector<std::string> &params, size_t &from, size_t &to, bool method = false) const
    {
        size_t j = at;
        if (ident(j, "async"))
            ++j;
        size_t open = m_t.size();
        const bool written = ident(j, "function");
        if (written) {
            ++j;
            if (punct(j, "*"))
                ++j;
            if (j < m_t.size() && m_t[j].kind == Token::Ident)
                ++j;
            if (!punct(j, "("))
                return false;
            open = j;
        } else if (punct(j, "(")) {
            open = j;
        } else if (j < m_t.size() && m_t[j].kind == Token::Ident && punct(j + 1, "=") && punct(j + 2, ">")) {
            params = {std::string(word(j))};
            from = j + 3;
        } else {
            return false;
        }
        if (open < m_t.size()) {
            const size_t close = m_partner[open];
            if (close >= m_t.size())
                return false;
            params.clear();
            for (size_t k = open + 1; k < close; ++k)
                if (m_t[k].kind == Token::Ident && (punct(k - 1, "(") || punct(k - 1, ",")))
                    params.emplace_back(word(k));
                else if (opens(k))
                    k = std::min(m_partner[k], close);
            from = close + 1;
            if (!written && !method) {
                if (!punct(from, "=") || !punct(from + 1, ">"))
                    return false;
                from += 2;
            }
        }
        if (punct(from, "{")) {
            to = m_partner[from];
            if (to >= m_t.size())
                return false;
            ++from;
            at = to + 1;
            return true;
        }
        to = from;
        while (to < m_t.size() && !endsExpression(to))
            to = opens(to) ? std::min(m_partner[to], m_t.size()) + 1 : to + 1;
        at = to;
        return true;
    }

    // What the code between from and to starts whenever it runs: elements it plays, the
    // parameters it plays, and what the functions it calls start.
    Callee startsIn(const std::vector<std::string> &params, size_t from, size_t to)
    {
        Callee c;
        // Looked up among the script's plays and calls, not searched: libraries nest deep.
        for (auto p = std::lower_bound(m_playAt.begin(), m_playAt.end(), from); p != m_playAt.end() && *p < to; ++p) {
            // k.play(, window.k.play(, a.b.play(
            size_t k = *p - 1;
            if (k >= 2 && punct(k - 1, ".") && ident(k - 2, "window"))
                k -= 2;
            else if (k >= 2 && punct(k - 1, "."))
                k -= 2;
            if (m_t[k].kind != Token::Ident || (k > 0 && punct(k - 1, ".")))
                continue;
            const auto param = std::find(params.begin(), params.end(), word(k));
            size_t j = k;
            Element e;
            if (param != params.end() && j + 1 == *p)
                c.params.push_back(static_cast<size_t>(param - params.begin()));
            else if (param == params.end() && elementOrId(j, e) && j == *p)
                c.plays.push_back(e);
        }
        if (!m_s.m_callees.empty())
            for (auto k = std::lower_bound(m_callAt.begin(), m_callAt.end(), from); k != m_callAt.end() && *k < to; ++k)
                if (const auto called = m_calleeHeads.count(word(*k)) ? m_s.m_callees.find(std::string(word(*k))) : m_s.m_callees.end();
                    called != m_s.m_callees.end())
                    c.plays.insert(c.plays.end(), called->second.plays.begin(), called->second.plays.end());
        if (c.plays.size() > kMaxInStep)
            c.plays.resize(kMaxInStep);
        return c;
    }

    void addCallee(const std::string &name, Callee c)
    {
        if ((!c.plays.empty() || !c.params.empty()) && (m_s.m_callees.size() < kMaxCallees || m_s.m_callees.count(name))) {
            const auto at = m_s.m_callees.insert_or_assign(name, std::move(c)).first;
            m_calleeHeads.insert(std::string_view(at->first).substr(0, at->first.find('.')));
        }
    }

    // Callees of earlier scripts, by the first part of their names: a name is looked up only
    // where one may stand.
    void noteCalleeHeads()
    {
        for (const auto &callee : m_s.m_callees)
            m_calleeHeads.insert(std::string_view(callee.first).substr(0, callee.first.find('.')));
    }

    // Functions of this script that start elements when called, by the names they are called
    // by: function f(…) {…}, f = (…) => …, an object's members (o = { k: () => …, k() {…} }),
    // and g = f.bind(this, element).
    void noteCallees()
    {
        noteCalleeHeads();
        for (size_t k = 0; k + 2 < m_t.size(); ++k) {
            if (punct(k, ".") && ident(k + 1, "play") && punct(k + 2, "("))
                m_playAt.push_back(k);
            if (m_t[k].kind == Token::Ident && punct(k + 1, "(") && !(k > 0 && (punct(k - 1, ".") || ident(k - 1, "function"))))
                m_callAt.push_back(k);
        }
        for (size_t k = 0; k + 2 < m_t.size(); ++k) {
            std::vector<std::string> params;
            size_t from = 0, to = 0;
            if (ident(k, "function") && m_t[k + 1].kind == Token::Ident && punct(k + 2, "(")) {
                size_t j = k;
                if (functionAt(j, params, from, to))
                    addCallee(std::string(word(k + 1)), startsIn(params, from, to));
                continue;
            }
            if (m_t[k].kind != Token::Ident || (k > 0 && punct(k - 1, ".")) || !punct(k + 1, "=") || punct(k + 2, "=") || punct(k + 2, ">"))
                continue;
            const std::string name(word(k));
            size_t j = k + 2;
            if (functionAt(j, params, from, to)) {
                addCallee(name, startsIn(params, from, to));
            } else if (punct(k + 2, "{")) {
                calleesOfObject(name, k + 2);
            } else if (m_t[k + 2].kind == Token::Ident && punct(k + 3, ".") && ident(k + 4, "bind") && punct(k + 5, "(")) {
                const auto bound = m_s.m_callees.find(std::string(word(k + 2)));
                if (bound == m_s.m_callees.end())
                    continue;
                size_t after = k + 5;
                const auto args = arguments(k + 5, after);
                Callee c;
                c.plays = bound->second.plays;
                for (const size_t p : bound->second.params) {
                    if (p + 1 < args.size()) {
                        size_t a = args[p + 1].first;
                        Element e;
                        if (elementOrId(a, e) && a == args[p + 1].second)
                            c.plays.push_back(e);
                    } else if (p + 1 >= args.size() && args.size() > 0) {
                        c.params.push_back(p + 1 - args.size());
                    }
                }
                addCallee(name, std::move(c));
            }
        }
    }

    // The functions an object written out holds, each by name.key.
    void calleesOfObject(const std::string &name, size_t open)
    {
        const size_t close = std::min(m_partner[open], m_t.size());
        for (size_t k = open + 1; k + 1 < close; ++k) {
            if (!(punct(k - 1, "{") || punct(k - 1, ",")) || (m_t[k].kind != Token::Ident && !text(k)))
                continue;
            const std::string key(word(k));
            std::vector<std::string> params;
            size_t from = 0, to = 0, j = k + 2;
            if (punct(k + 1, ":") && functionAt(j, params, from, to)) {
                addCallee(name + "." + key, startsIn(params, from, to));
                k = j - 1;
            } else if (punct(k + 1, "(") && (j = k + 1, functionAt(j, params, from, to, true)) && to > from) {
                // A method written short: k(…) {…}
                addCallee(name + "." + key, startsIn(params, from, to));
                k = j - 1;
            } else {
                // Past the member's value.
                while (k < close && !punct(k, ","))
                    k = opens(k) ? std::min(m_partner[k], close) + 1 : k + 1;
            }
        }
    }

    // The callee named at k (f, or o.k), and where its name ends.
    const Callee *calleeAt(size_t k, size_t &end) const
    {
        if (m_t[k].kind != Token::Ident || (k > 0 && (punct(k - 1, ".") || ident(k - 1, "function"))) || !m_calleeHeads.count(word(k)))
            return nullptr;
        const std::string name(word(k));
        if (punct(k + 1, ".") && k + 2 < m_t.size() && m_t[k + 2].kind == Token::Ident)
            if (const auto c = m_s.m_callees.find(name + "." + std::string(word(k + 2))); c != m_s.m_callees.end()) {
                end = k + 3;
                return &c->second;
            }
        const auto c = m_s.m_callees.find(name);
        end = k + 1;
        return c == m_s.m_callees.end() ? nullptr : &c->second;
    }

    // Calls of those functions: f(a), f.call(this, a), f.apply(this, [a]) start what f starts,
    // where the call stands.
    void callPlays()
    {
        if (m_s.m_callees.empty())
            return;
        for (size_t k = 0; k + 1 < m_t.size(); ++k) {
            size_t end = 0;
            const Callee *c = calleeAt(k, end);
            if (!c)
                continue;
            size_t open = end, skip = 0;
            bool applied = false;
            if (punct(end, ".") && (ident(end + 1, "call") || ident(end + 1, "apply")) && punct(end + 2, "(")) {
                open = end + 2;
                skip = 1;
                applied = ident(end + 1, "apply");
            }
            if (!punct(open, "(") || punct(m_partner[open] + 1, "{"))
                continue;
            size_t after = open;
            auto args = arguments(open, after);
            std::vector<Element> given;
            if (applied && args.size() > 1) {
                size_t j = args[1].first;
                listAt(j, given);
            } else {
                for (size_t n = skip; n < args.size(); ++n) {
                    size_t j = args[n].first;
                    Element e;
                    given.push_back(elementOrId(j, e) && j == args[n].second ? e : Element{"", -1});
                }
            }
            const long place = placeOf(k);
            for (const Element &e : c->plays)
                played(e, place);
            for (const size_t p : c->params)
                if (p < given.size() && given[p].index >= 0)
                    played(given[p], place);
        }
    }

    // A bare name or window.name before .play(): an element by its id, as the page's globals are.
    void idPlays()
    {
        for (const size_t dot : m_playAt) {
            size_t k = dot - 1;
            if (k >= 2 && punct(k - 1, ".") && ident(k - 2, "window"))
                k -= 2;
            size_t j = k;
            Element e;
            if (m_t[k].kind != Token::Ident || (k > 0 && punct(k - 1, ".")) || elementAt(j, e))
                continue;
            j = k;
            if (elementOrId(j, e) && j == dot)
                played(e, placeOf(k));
        }
    }

    // Functions a list holds: Object.values(o) of an object of them, or a list of their names.
    bool functionsAt(size_t &at, std::vector<const Callee *> &out) const
    {
        if (ident(at, "Object") && punct(at + 1, ".") && ident(at + 2, "values") && punct(at + 3, "(") && at + 4 < m_t.size()
            && m_t[at + 4].kind == Token::Ident && punct(at + 5, ")")) {
            const std::string prefix = std::string(word(at + 4)) + ".";
            for (auto c = m_s.m_callees.lower_bound(prefix); c != m_s.m_callees.end() && c->first.rfind(prefix, 0) == 0; ++c)
                out.push_back(&c->second);
            at += 6;
            return !out.empty();
        }
        if (!punct(at, "["))
            return false;
        const size_t close = m_partner[at];
        for (size_t j = at + 1; j < close && j < m_t.size(); j += 2) {
            size_t end = 0;
            const Callee *c = calleeAt(j, end);
            if (!c || end != j + 1 || !(punct(end, ",") || end == close))
                return false;
            out.push_back(c);
        }
        at = close + 1;
        return !out.empty();
    }

    // Each element of a list started by a loop over it (for … of, forEach, map, some, every,
    // filter), or each function of a list called so: all start where the loop stands.
    void iterationPlays()
    {
        for (size_t k = 0; k < m_t.size(); ++k) {
            std::vector<Element> list;
            std::vector<const Callee *> fns;
            std::string param;
            size_t from = 0, to = 0;
            if (ident(k, "for") && punct(k + 1, "(")) {
                const size_t close = m_partner[k + 1];
                size_t v = k + 2;
                if (ident(v, "const") || ident(v, "let") || ident(v, "var"))
                    ++v;
                if (close >= m_t.size() || v >= close || m_t[v].kind != Token::Ident || !ident(v + 1, "of"))
                    continue;
                size_t j = v + 2;
                if (!(listAt(j, list) && j == close) && !(j = v + 2, functionsAt(j, fns) && j == close))
                    continue;
                param = word(v);
                from = close + 1;
                to = from;
                if (punct(from, "{"))
                    to = std::min(m_partner[from], m_t.size());
                else
                    while (to < m_t.size() && !punct(to, ";") && !punct(to, "}"))
                        to = opens(to) ? std::min(m_partner[to], m_t.size()) + 1 : to + 1;
            } else {
                size_t j = k;
                if (k > 0 && punct(k - 1, "."))
                    continue;
                // Only where a list may stand: one written out before a loop's call, a lookup,
                // or a name bound to one.
                const bool written = punct(k, "[") && m_partner[k] + 1 < m_t.size() && punct(m_partner[k] + 1, ".");
                if (!written && !ident(k, "document") && !ident(k, "Array") && !ident(k, "Object")
                    && !(m_t[k].kind == Token::Ident && !m_s.m_lists.empty()))
                    continue;
                if (!listAt(j, list) && !(j = k, functionsAt(j, fns)))
                    continue;
                static const char *const loops[] = {"forEach", "map", "some", "every", "filter", "flatMap"};
                if (!punct(j, ".") || j + 2 >= m_t.size() || !punct(j + 2, "(")
                    || std::none_of(std::begin(loops), std::end(loops), [&](const char *l) { return word(j + 1) == l; }))
                    continue;
                size_t cb = j + 3;
                std::vector<std::string> params;
                if (functionAt(cb, params, from, to) && !params.empty()) {
                    param = params.front();
                } else if (const Callee *named = (cb = j + 3, calleeAt(j + 3, cb)); named && !list.empty()
                                                                                    && std::count(named->params.begin(), named->params.end(), size_t(0))) {
                    for (const Element &e : list)
                        played(e, placeOf(k));
                    continue;
                } else {
                    continue;
                }
            }
            bool plays = false;
            for (size_t t = from; t + 1 < to && !plays; ++t)
                plays = ident(t, param.c_str()) && !(t > 0 && punct(t - 1, "."))
                        && (list.empty() ? punct(t + 1, "(") || (punct(t + 1, ".") && (ident(t + 2, "call") || ident(t + 2, "apply")))
                                         : punct(t + 1, ".") && ident(t + 2, "play") && punct(t + 3, "("));
            if (!plays)
                continue;
            const long place = placeOf(k);
            for (const Element &e : list)
                played(e, place);
            for (const Callee *c : fns)
                for (const Element &e : c->plays)
                    played(e, place);
        }
    }

    // What an event the script dispatches carries (new CustomEvent('go', { detail: [a, b] })):
    // its listeners reach it as their parameter's detail.
    void noteEventDetails()
    {
        for (size_t k = 0; k + 4 < m_t.size(); ++k) {
            if (!ident(k, "new") || !ident(k + 1, "CustomEvent") || !punct(k + 2, "(") || !text(k + 3) || !punct(k + 4, ","))
                continue;
            if (!punct(k + 5, "{"))
                continue;
            const size_t close = std::min(m_partner[k + 5], m_t.size());
            for (size_t j = k + 6; j + 2 < close; ++j) {
                if (!ident(j, "detail") || !punct(j + 1, ":") || !(punct(j - 1, "{") || punct(j - 1, ",")))
                    continue;
                size_t at = j + 2;
                std::vector<Element> carried;
                Element e;
                if (listAt(at, carried) || (elementOrId(at, e) && (carried = {e}, true)))
                    if (m_s.m_eventDetails.size() < kMaxNames)
                        m_s.m_eventDetails[std::string(word(k + 3))] = carried;
            }
        }
        if (m_s.m_eventDetails.empty())
            return;
        for (size_t k = 0; k + 4 < m_t.size(); ++k) {
            if (!ident(k, "addEventListener") || !punct(k + 1, "(") || !text(k + 2) || !punct(k + 3, ","))
                continue;
            const auto carried = m_s.m_eventDetails.find(std::string(word(k + 2)));
            std::vector<std::string> params;
            size_t at = k + 4, from = 0, to = 0;
            if (carried == m_s.m_eventDetails.end() || !functionAt(at, params, from, to) || params.empty())
                continue;
            const std::string name = params.front() + ".detail";
            if (carried->second.size() == 1) {
                Value v;
                v.kind = Value::AnElement;
                v.element = carried->second.front();
                bind(name, v);
            } else if (m_s.m_lists.size() < kMaxNames) {
                m_s.m_lists[name] = carried->second;
            }
        }
    }

    // A call of such a function starts the elements it is given there as one.
    void playsThroughCalls()
    {
        if (m_s.m_startsEach.empty())
            return;
        for (size_t k = 0; k + 1 < m_t.size(); ++k) {
            if (m_t[k].kind != Token::Ident || !punct(k + 1, "(") || (k > 0 && (punct(k - 1, ".") || ident(k - 1, "function"))))
                continue;
            const auto found = m_s.m_startsEach.find(std::string(word(k)));
            if (found == m_s.m_startsEach.end())
                continue;
            size_t after = k + 1;
            const auto args = arguments(k + 1, after);
            // Each call a place of its own, apart from every function's and handler's.
            const long place = -static_cast<long>(m_t.size() + k) - 1;
            for (size_t n = found->second; n < args.size(); ++n) {
                size_t j = args[n].first;
                Element element;
                if (elementAt(j, element) && j == args[n].second)
                    m_plays.push_back({element, place});
                // In a handler attribute a bare name no script binds is an element's id.
                else if (m_idsAreNames && args[n].second == args[n].first + 1 && m_t[args[n].first].kind == Token::Ident
                         && !m_s.m_texts.count(std::string(word(args[n].first)))
                         && !m_s.m_instanceNames.count(std::string(word(args[n].first))))
                    m_plays.push_back({{"#" + std::string(word(args[n].first)), 0}, place});
            }
        }
    }

    // Two media elements one function (or handler, or the script's own level) starts play as one.
    void pairPlays()
    {
        // Each place's first two elements, places in the order they first start one; looked up,
        // not searched: a hostile script may start thousands.
        std::vector<std::pair<Element, std::optional<Element>>> firstTwo;
        std::unordered_map<long, size_t> placeAt;
        for (const auto &[element, in] : m_plays) {
            const auto [at, added] = placeAt.emplace(in, firstTwo.size());
            if (added)
                firstTwo.emplace_back(element, std::nullopt);
            auto &[first, second] = firstTwo[at->second];
            if (!second && !(element == first))
                second = element;
        }
        // A pair a function starts and again each call of it starts is one pair.
        std::set<std::pair<std::string, std::string>> kept;
        for (const auto &[first, second] : firstTwo)
            if (second && kept.emplace(first.selector + '\n' + std::to_string(first.index), second->selector + '\n' + std::to_string(second->index)).second)
                keepInStep(first, *second);
    }

    // An element started inside another's play handler plays with it.
    void step(const Element &started)
    {
        for (const auto &[owner, end] : m_owners)
            if (!(owner == started))
                keepInStep(owner, started);
    }

    // Code a user's click or key runs: x.addEventListener('click', ...), x.onclick = ...,
    // $(x).on('click', ...). at moves past its handler; of it only what it starts is read.
    bool skipUserHandler(size_t &at)
    {
        const size_t i = at;
        if ((ident(i, "addEventListener") || ident(i, "on")) && i > 0 && punct(i - 1, ".") && punct(i + 1, "(") && text(i + 2)
            && punct(i + 3, ",") && isUserEvent(std::string(word(i + 2)))) {
            at = std::min(m_t.size(), m_partner[i + 1] + 1);
            collectPlays(i + 4, at);
            return true;
        }
        if (m_t[i].kind == Token::Ident && i > 0 && punct(i - 1, ".") && word(i).substr(0, 2) == "on" && punct(i + 1, "=")
            && !punct(i + 2, "=") && isUserEvent(std::string(word(i)))) {
            // To the end of the handler: its body's braces, or the statement.
            size_t j = i + 2;
            while (j < m_t.size() && !punct(j, "{") && !punct(j, ";"))
                ++j;
            at = punct(j, "{") ? std::min(m_t.size(), m_partner[j] + 1) : j;
            collectPlays(i + 2, at);
            return true;
        }
        return false;
    }

    PageScripts &m_s;
    const std::string &m_text;
    std::vector<Token> m_t;
    std::vector<std::string> m_values; // of the text tokens
    std::vector<size_t> m_partner;
    std::vector<size_t> m_enclosing;               // the innermost bracket each token stands in (past the tokens: none)
    std::vector<std::pair<Element, long>> m_plays; // elements started, each with where (scope())
    std::vector<long> m_scope;
    bool m_idsAreNames = false;
    size_t m_constructed = 0;                         // constructions followed into their class
    std::vector<std::pair<Element, size_t>> m_owners; // play handlers open, with their last token
    std::vector<bool> m_user;                         // code that runs only on a user's act
    std::vector<bool> m_handled;                      // ways of reaching elements the reader followed
    std::vector<size_t> m_playAt, m_callAt;           // the '.' of each .play(, each name(
    std::unordered_set<std::string_view> m_declared;  // views into the script's text
    std::unordered_set<std::string_view> m_calleeHeads; // the first part of each callee's name
    std::unordered_set<std::string_view> m_documentNames; // names bound to the document
    // Names bound to elements the script reaches (one name may be bound to several), each with
    // the function it is bound in.
    std::unordered_map<std::string_view, std::vector<std::pair<Element, long>>> m_entryNames;
    std::unordered_map<long, long> m_scopeParent; // each function body's enclosing one
};

PageScripts::PageScripts(std::string base) : m_base(std::move(base))
{
}

void PageScripts::read(const std::string &script)
{
    ++m_script;
    // Most of a page's scripts (its libraries, its analytics) name no player, no media
    // element's play and no element a later handler may start: they are not taken apart.
    static const char *const marks[] = {"Hls", "dashjs", "videojs", "shaka", "jwplayer", "Clappr", "play", "currentTime",
                                        "loadSource", "attach", "initialize", "src", "load(", "setup(", "MediaSource",
                                        "createElement", "getElementBy", "querySelector", "<video", "<audio", "<source", "<VIDEO",
                                        "<AUDIO", "<SOURCE"};
    const std::string text = withoutComments(script);
    // new Audio() makes a media element of no document, which only the running page shows.
    for (size_t at = text.find("Audio"); at != std::string::npos && !m_makesMedia; at = text.find("Audio", at + 5)) {
        const size_t open = text.find_first_not_of(" \t\r\n", at + 5);
        const size_t last = at ? text.find_last_not_of(" \t\r\n", at - 1) : std::string::npos;
        const bool afterNew = last != std::string::npos && last >= 2 && last + 1 < at && text.compare(last - 2, 3, "new") == 0
                              && (last == 2 || !isIdentChar(static_cast<unsigned char>(text[last - 3])));
        m_makesMedia = afterNew && open != std::string::npos && text[open] == '(';
    }
    if (std::none_of(std::begin(marks), std::end(marks), [&](const char *m) { return script.find(m) != std::string::npos; })) {
        // Still read for what else it may reach, unless that is already known.
        if (!m_reaches)
            Reader(*this, text).runReach();
        return;
    }
    Reader reader(*this, text);
    reader.run();
}

void PageScripts::readHandler(const std::string &code, bool userAct)
{
    const std::string text = withoutComments(code);
    if (!userAct && !m_reaches)
        Reader(*this, text).runHandlerReach();
    if (code.find("play") == std::string::npos && m_startsEach.empty() && m_callees.empty())
        return;
    Reader reader(*this, text);
    reader.runHandler();
}

bool PageScripts::userEvent(const std::string &name)
{
    return isUserEvent(name);
}

bool PageScripts::reachesMedia() const
{
    const bool makesScript = m_makesScript || (m_computedTag && m_scriptValue);
    return m_reaches || (m_computedTag && m_tagValue) || (makesScript && m_foreignScript);
}

bool PageScripts::feedsMedia() const
{
    if (m_feedsMedia)
        return true;
    for (size_t i = 0; i < m_instances.size(); ++i)
        if (m_instances[i].needsSource
            && std::none_of(m_made.begin(), m_made.end(), [i](const Made &m) { return m.instance == static_cast<int>(i); }))
            return true;
    return false;
}

std::vector<PageScripts::Player> PageScripts::players() const
{
    std::vector<Player> out;
    for (const Made &made : m_made) {
        Player p;
        p.script = made.script;
        if (made.instance >= 0)
            p.element = m_instances[static_cast<size_t>(made.instance)].element;
        p.variants = made.variants;
        out.push_back(std::move(p));
    }
    return out;
}

std::string PageScripts::withoutComments(const std::string &script)
{
    std::string out;
    out.reserve(script.size());
    const size_t n = script.size();
    size_t i = 0;
    while (i < n) {
        const char c = script[i];
        if (c == '"' || c == '\'' || c == '`') {
            const size_t start = i++;
            while (i < n && script[i] != c) {
                // A plain string ends at its line's end whatever it lacks.
                if (c != '`' && script[i] == '\n')
                    break;
                i += script[i] == '\\' ? 2 : 1;
            }
            i = std::min(n, i + 1);
            out.append(script, start, i - start);
        } else if (c == '/' && i + 1 < n && script[i + 1] == '/') {
            while (i < n && script[i] != '\n')
                ++i;
            out += ' ';
        } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            const size_t close = script.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
            out += ' ';
        } else if (c == '/' && opensRegex(out)) {
            // "//" inside a regular expression is not a comment.
            const size_t j = regexEnd(script, i);
            if (j < n && script[j] == '/') {
                out.append(script, i, j + 1 - i);
                i = j + 1;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
