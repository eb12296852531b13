/*
 * Parses DASH manifests (MPD XML) into periods of representations, and turns each representation
 * into the piece addresses the engine fetches. A small XmlReader builds an Element tree under
 * limits on size, depth and element count. parse walks Period, AdaptationSet and Representation,
 * inheriting BaseURL and SegmentTemplate or SegmentList data through Levels, and checks each
 * cutting once in readCutting, which shares timelines and lists through a CuttingCache.
 * Representations that are cut, or that are one file with an index, get a fragment address from
 * pieceWiseAddress, which readPieceWiseAddress takes apart again; pieces and piecesOfIndex later
 * expand them into Piece entries. Representations that fail are recorded in refused with a reason.
 */
#include "DashManifest.h"

#include "CurlSetup.h"
#include "MediaType.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <strings.h>

namespace {

// Bounds on what a manifest can make the reader build: 4 MiB of text, 32 nested elements, 20,000
// elements in all and 256 kept representations.
constexpr size_t kMaxManifestBytes = 4 << 20;
constexpr int kMaxDepth = 32;
constexpr size_t kMaxElements = 20000;
constexpr size_t kMaxRepresentations = 256;
constexpr size_t kMaxAddressLength = 16384;
constexpr size_t kMaxTemplateLength = 4096;
constexpr size_t kMaxTextAttribute = 1024;
// The widest zero padding a template's %0<width>d may ask for.
constexpr size_t kMaxWidth = 20;
// Total timeline runs one CuttingCache may hold over every period and representation.
constexpr size_t kMaxStoredRuns = 100000;
// All piece addresses of one representation together: many long addresses would otherwise
// spell out gigabytes (200,000 pieces of 16 KiB each).
constexpr size_t kMaxPieceAddressBytes = 64u << 20;
// Marks a piece-wise address; readPieceWiseAddress accepts only fragments that start with it.
constexpr char kFragmentKey[] = "corvidash-dash=";

// Just enough XML for a manifest: elements, attributes, text; comments, processing
// instructions, doctype and CDATA are skipped; namespace prefixes are dropped.
struct Element
{
    // Local name, without any namespace prefix.
    std::string name;
    std::map<std::string, std::string> attributes;
    // Text and CDATA between the element's tags, with the text of all its stretches joined;
    // entities are decoded when its end tag is read.
    std::string text;
    // Owned children in document order.
    std::vector<std::unique_ptr<Element>> children;

    // A missing attribute reads as empty, so callers cannot tell an empty value from an absent
    // one.
    std::string attr(const char *key) const
    {
        const auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
    // Direct children only, in document order.
    std::vector<const Element *> all(const char *childName) const
    {
        std::vector<const Element *> out;
        for (const auto &c : children)
            if (c->name == childName)
                out.push_back(c.get());
        return out;
    }
    const Element *first(const char *childName) const
    {
        for (const auto &c : children)
            if (c->name == childName)
                return c.get();
        return nullptr;
    }
};

// ns:Period gives Period; with several colons only the text after the last one is kept.
std::string localName(const std::string &name)
{
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Character references outside Unicode, surrogates and NUL are dropped.
void appendUtf8(std::string &out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return;
    Utf8Text::append(out, cp);
}

// Decodes the five predefined entities and numeric references. An & with no ; within 10
// characters, or an unknown name, is kept as written: a&amp;b&#x41; gives a&bA, while &nbsp; stays
// &nbsp;.
std::string decodeEntities(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const auto semi = s.find(';', i);
        // The 10-character cap keeps a stray & from taking in text up to a distant semicolon.
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string name = s.substr(i + 1, semi - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#')
            appendUtf8(out, name[1] == 'x' || name[1] == 'X' ? strtoul(name.c_str() + 2, nullptr, 16)
                                                             : strtoul(name.c_str() + 1, nullptr, 10));
        else
            out += s.substr(i, semi - i + 1);
        // The loop's ++i then steps past the semicolon.
        i = semi;
    }
    return out;
}

// Blanks are space, tab, CR and LF; text of blanks only gives an empty string.
std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Reads m_text in a single forward pass, with m_at as the read position. It holds a reference to
// the text, so the string has to outlive the reader.
class XmlReader
{
public:
    explicit XmlReader(const std::string &text) : m_text(text) {}

    // A synthetic document element holds the root, and open is the stack of elements whose end tag
    // is still due, with the document at the bottom. Returns the single root, or null with a
    // reason in error.
    std::unique_ptr<Element> root(std::string *error)
    {
        auto document = std::make_unique<Element>();
        std::vector<Element *> open{document.get()};
        size_t count = 0;
        while (m_at < m_text.size()) {
            const size_t lt = m_text.find('<', m_at);
            if (lt == std::string::npos)
                break;
            // Text outside the root is dropped; inside, it goes to the innermost open element.
            if (open.size() > 1)
                open.back()->text += m_text.substr(m_at, lt - m_at);
            m_at = lt;
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return fail(error, "unterminated comment");
            } else if (startsWith("<![CDATA[")) {
                const size_t end = m_text.find("]]>", m_at);
                if (end == std::string::npos)
                    return fail(error, "unterminated CDATA");
                if (open.size() > 1)
                    open.back()->text += m_text.substr(m_at + 9, end - m_at - 9);
                m_at = end + 3;
            } else if (startsWith("<?") || startsWith("<!")) {
                if (!skipPast(">"))
                    return fail(error, "unterminated declaration");
            } else if (startsWith("</")) {
                const size_t gt = m_text.find('>', m_at);
                if (gt == std::string::npos)
                    return fail(error, "unterminated end tag");
                const std::string name = localName(trim(m_text.substr(m_at + 2, gt - m_at - 2)));
                m_at = gt + 1;
                // An end tag must match the innermost open element by local name; with only the
                // document open, any end tag fails.
                if (open.size() < 2 || open.back()->name != name)
                    return fail(error, "mismatched end tag " + name);
                // Entities are decoded once the element's whole text is known.
                open.back()->text = decodeEntities(open.back()->text);
                open.pop_back();
            } else {
                // Self-closing elements count too. The depth check runs before the push, so at
                // most 32 elements nest below the document.
                if (++count > kMaxElements)
                    return fail(error, "too many elements");
                if (open.size() > kMaxDepth)
                    return fail(error, "nested too deeply");
                auto element = std::make_unique<Element>();
                bool selfClosing = false;
                if (!readStartTag(*element, selfClosing))
                    return fail(error, "malformed start tag");
                Element *raw = element.get();
                // The element joins its parent before it is opened, so a self-closing one is
                // complete at once.
                open.back()->children.push_back(std::move(element));
                if (!selfClosing)
                    open.push_back(raw);
            }
        }
        // When the text ends, every element must be closed and exactly one must sit at the top.
        if (open.size() != 1)
            return fail(error, "unclosed element " + open.back()->name);
        if (document->children.size() != 1)
            return fail(error, "not one root element");
        return std::move(document->children.front());
    }

private:
    bool startsWith(const char *s) const { return m_text.compare(m_at, strlen(s), s) == 0; }
    bool skipPast(const char *s)
    {
        const size_t end = m_text.find(s, m_at);
        if (end == std::string::npos)
            return false;
        m_at = end + strlen(s);
        return true;
    }
    // Bytes of 0x80 and above count as name characters, so UTF-8 names pass unchecked.
    static bool isNameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' || c == '.'
            || static_cast<unsigned char>(c) >= 0x80;
    }
    void skipBlanks()
    {
        // The last check keeps NUL out, since strchr would match the terminator of its own set.
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) && m_text[m_at])
            ++m_at;
    }
    // Called with m_at on the <, and leaves m_at after > or />. Returns false on a missing name, a
    // missing = or quote, or text that ends inside the tag. A repeated attribute overwrites the
    // earlier one.
    bool readStartTag(Element &e, bool &selfClosing)
    {
        ++m_at; // '<'
        const size_t nameStart = m_at;
        while (m_at < m_text.size() && isNameChar(m_text[m_at]))
            ++m_at;
        if (m_at == nameStart)
            return false;
        e.name = localName(m_text.substr(nameStart, m_at - nameStart));
        for (;;) {
            skipBlanks();
            if (m_at >= m_text.size())
                return false;
            if (m_text[m_at] == '>') {
                ++m_at;
                return true;
            }
            if (startsWith("/>")) {
                m_at += 2;
                selfClosing = true;
                return true;
            }
            const size_t keyStart = m_at;
            while (m_at < m_text.size() && isNameChar(m_text[m_at]))
                ++m_at;
            if (m_at == keyStart)
                return false;
            const std::string key = localName(m_text.substr(keyStart, m_at - keyStart));
            skipBlanks();
            if (m_at >= m_text.size() || m_text[m_at] != '=')
                return false;
            ++m_at;
            skipBlanks();
            if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
                return false;
            const char quote = m_text[m_at++];
            const size_t end = m_text.find(quote, m_at);
            if (end == std::string::npos)
                return false;
            // The value runs to the next matching quote, so the other kind of quote may appear
            // inside it.
            e.attributes[key] = decodeEntities(m_text.substr(m_at, end - m_at));
            m_at = end + 1;
        }
    }
    // Always returns null, so callers can return its result directly.
    std::unique_ptr<Element> fail(std::string *error, const std::string &why)
    {
        if (error)
            *error = why;
        return nullptr;
    }

    const std::string &m_text;
    size_t m_at = 0;
};

// Matches by prefix and case, so mp4a.40.2 and opus both count.
bool isAudioCodec(const std::string &codec)
{
    for (const char *prefix : {"mp4a", "ac-3", "ec-3", "ac-4", "opus", "vorbis", "flac", "mp3", "dtsc", "alac"})
        if (codec.compare(0, strlen(prefix), prefix) == 0)
            return true;
    return false;
}

// A text attribute that is copied into every representation below it; a hostile length
// would be multiplied by their number.
std::string shortText(const std::string &value)
{
    // A value over the limit is dropped, not shortened.
    return value.size() > kMaxTextAttribute ? std::string() : value;
}

// The BaseURL child of an element resolved against the address above it; the address
// above when there is none, and no address at all when it is too long to be one.
std::string baseOf(const Element &e, const std::string &above)
{
    // Only the first BaseURL child is used.
    const Element *b = e.first("BaseURL");
    if (!b)
        return above;
    const std::string text = trim(b->text);
    // Either address over kMaxAddressLength gives empty, which the scheme checks later treat as
    // unusable.
    if (text.size() > kMaxAddressLength || above.size() > kMaxAddressLength)
        return {};
    // An empty BaseURL inherits the address above; a relative one resolves against it, and one
    // that does not resolve gives empty.
    return text.empty() ? above : CurlSetup::resolveUrl(above, text);
}

std::string withoutFragment(const std::string &url)
{
    // Everything from the first # on is cut.
    return url.substr(0, url.find('#'));
}

// The schemes the engine fetches, on an address curl has already put in normal form.
bool schemeAllowed(const std::string &url)
{
    for (const char *scheme : {"http://", "https://", "ftp://", "ftps://"}) {
        const size_t n = strlen(scheme);
        if (url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0)
            return true;
    }
    return false;
}

// A decimal number as mantissa × 10^exponent: "2000000", "2000000.0", "2.5" (no exponent, as
// in xs:decimal). Manifests write durations and times with a fraction part that is mostly zero.
struct Decimal
{
    // Signed: 2.5 reads as 25 with exponent -1.
    int64_t mantissa = 0;
    int exponent = 0;
};

// Takes an optional sign, digits and one point; any other character after the number fails.
// 2000000.0 gives 2000000e0, 2.50 gives 25e-1 and -0.0 gives 0e0.
bool readDecimal(const std::string &text, Decimal &out)
{
    const std::string t = trim(text);
    // i skips the sign; negative is applied at the end.
    size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
    const bool negative = !t.empty() && t[0] == '-';
    int64_t value = 0;
    int exponent = 0;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        digits = true;
        // Trailing zeros of a fraction are dropped before they can overflow the mantissa.
        if (point && c == '0') {
            size_t k = i;
            while (k < t.size() && t[k] == '0')
                ++k;
            // A run of zeros is skipped only when the end of the text or a non-digit follows it;
            // zeros before another digit, as in 1.05, are kept. k - 1 makes the loop's ++i land on
            // k.
            if (k == t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) {
                i = k - 1;
                continue;
            }
        }
        // A mantissa beyond 64 bits fails, whatever the exponent would have been.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
            return false;
        if (point)
            --exponent;
    }
    if (!digits)
        return false;
    // Trailing text such as 2s fails.
    if (i != t.size())
        return false;
    while (exponent < 0 && value != 0 && value % 10 == 0) {
        value /= 10;
        ++exponent;
    }
    // Zero has one form: mantissa 0 with exponent 0, however it was written.
    if (value == 0)
        exponent = 0;
    out.mantissa = negative ? -value : value;
    out.exponent = exponent;
    return true;
}

// A decimal number that is whole ("2000000.0" included); false for a fraction, for anything
// else and on overflow.
bool readInteger(const std::string &text, int64_t &out)
{
    Decimal d;
    // A negative exponent means a fraction is left, as in 2.5, which fails; 2000000.0 reads as
    // 2000000.
    if (!readDecimal(text, d) || d.exponent < 0)
        return false;
    int64_t value = d.mantissa;
    for (int e = 0; e < d.exponent; ++e)
        if (__builtin_mul_overflow(value, 10, &value))
            return false;
    out = value;
    return true;
}

// A count such as a bandwidth or a width: a fraction is cut off; 0 when it does not read.
int64_t readCount(const std::string &text)
{
    // Zero, negative and unreadable text all give 0; 1500.9 gives 1500, with one digit cut for
    // each step of the negative exponent.
    Decimal d;
    if (!readDecimal(text, d) || d.mantissa <= 0)
        return 0;
    int64_t value = d.mantissa;
    for (; d.exponent < 0; ++d.exponent)
        value /= 10;
    return value;
}

// "first-last" of a byte range into offset and length.
bool readRange(const std::string &text, int64_t &offset, int64_t &length)
{
    // Both ends are inclusive: 0-499 gives offset 0 and length 500. A last byte at the int64
    // maximum is refused so that last - first + 1 cannot overflow.
    const auto dash = text.find('-');
    int64_t first = 0, last = 0;
    if (dash == std::string::npos || !readInteger(text.substr(0, dash), first) ||
        !readInteger(text.substr(dash + 1), last) || first < 0 || last < first ||
        last == std::numeric_limits<int64_t>::max())
        return false;
    offset = first;
    length = last - first + 1;
    return true;
}

// The innermost SegmentBase of a representation that names its index (indexRange) within the
// file itself: the bytes from the start to the end of its init section and index are the head
// read first. False where there is none, or its ranges do not read.
template <typename Element>
bool readIndexed(const Element &r, const Element &set, const Element &period, DashManifest::Cutting &c)
{
    // Looks at the representation, then its set, then its period, and takes the first SegmentBase
    // found.
    const Element *base = nullptr;
    for (const Element *level : {&r, &set, &period})
        if (!base)
            base = level->first("SegmentBase");
    if (!base || base->attr("indexRange").empty())
        return false;
    int64_t indexOffset = 0, indexLength = 0, initOffset = 0, initLength = 0;
    if (!readRange(base->attr("indexRange"), indexOffset, indexLength))
        return false;
    if (const Element *init = base->first("Initialization")) {
        // An init section in another file is not this file's head.
        if (!init->attr("sourceURL").empty())
            return false;
        if (!init->attr("range").empty() && !readRange(init->attr("range"), initOffset, initLength))
            return false;
    }
    // The head runs from byte 0 to whichever range ends later: init 0-799 with index 800-1299
    // gives 1300 bytes. Without an Initialization the head ends with the index.
    const int64_t end = std::max(indexOffset + indexLength, initOffset + initLength);
    if (end > DashManifest::kMaxIndexedHead)
        return false;
    // hasInit with offset 0 makes the init piece the whole head, so one ranged read brings both
    // the init section and the index.
    c.indexed = true;
    c.indexOffset = indexOffset;
    c.indexLength = indexLength;
    c.hasInit = true;
    c.initOffset = 0;
    c.initLength = end;
    return true;
}

// What a template's identifiers stand for; a null value is not available there.
struct TemplateValues
{
    // Pointers mark availability: a null number or time makes substitute refuse $Number$ or
    // $Time$.
    const std::string *id = nullptr;
    int64_t bandwidth = 0;
    const int64_t *number = nullptr;
    const int64_t *time = nullptr;
};

// Expands $RepresentationID$, $Number$, $Time$ and $Bandwidth$, turns $$ into a dollar sign, and
// allows %0<width>d on the numeric identifiers; seg-$Number%05d$.m4s with number 42 gives
// seg-00042.m4s. On failure why gets a reason and out holds the text built so far.
bool substitute(const std::string &pattern, const TemplateValues &v, std::string &out, std::string &why)
{
    out.clear();
    size_t i = 0;
    while (i < pattern.size()) {
        const size_t dollar = pattern.find('$', i);
        if (dollar == std::string::npos) {
            out.append(pattern, i, std::string::npos);
            break;
        }
        out.append(pattern, i, dollar - i);
        const size_t close = pattern.find('$', dollar + 1);
        if (close == std::string::npos) {
            why = "unterminated $ in template";
            return false;
        }
        const std::string tag = pattern.substr(dollar + 1, close - dollar - 1);
        i = close + 1;
        if (tag.empty()) {
            out += '$';
            continue;
        }
        const size_t percent = tag.find('%');
        const std::string name = tag.substr(0, percent);
        size_t width = 0;
        if (percent != std::string::npos) {
            // printf's %0<width>d, the only format a template may give.
            const std::string format = tag.substr(percent + 1);
            // The leading 0 is optional, so %5d pads with zeros too; after the digits only a
            // single d may follow.
            size_t k = format.compare(0, 1, "0") == 0 ? 1 : 0;
            const size_t digits = k;
            while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k])))
                ++k;
            if (k + 1 != format.size() || format[k] != 'd') {
                why = "bad format in $" + name.substr(0, 32) + "$";
                return false;
            }
            // Widths of more than three digits are refused before atoi, so the value compared with
            // kMaxWidth stays small.
            if (k - digits > 3 || (width = static_cast<size_t>(atoi(format.substr(digits, k - digits).c_str()))) > kMaxWidth) {
                why = "width above 20 in template";
                return false;
            }
        }
        int64_t value = 0;
        if (name == "RepresentationID") {
            if (percent != std::string::npos) {
                why = "width on $RepresentationID$";
                return false;
            }
            // The id goes in as written, without escaping.
            out += v.id ? *v.id : std::string();
            continue;
        } else if (name == "Number") {
            if (!v.number) {
                why = "$Number$ where pieces have no number";
                return false;
            }
            value = *v.number;
        } else if (name == "Time") {
            if (!v.time) {
                why = "$Time$ without a timeline";
                return false;
            }
            value = *v.time;
        } else if (name == "Bandwidth") {
            value = v.bandwidth;
        } else {
            why = "unknown identifier $" + name.substr(0, 32) + "$ in template";
            return false;
        }
        // Padding goes before the digits, and a number longer than the width is not cut.
        const std::string digits = std::to_string(value);
        if (digits.size() < width)
            out.append(width - digits.size(), '0');
        out += digits;
    }
    return true;
}

// The SegmentTemplate or SegmentList elements from the period down to the representation:
// attributes and children are inherited, the innermost wins.
struct Levels
{
    std::vector<const Element *> chain; // outermost first

    // True when any level names the key, even with an empty value.
    bool has(const char *key) const
    {
        for (const Element *e : chain)
            if (e->attributes.count(key))
                return true;
        return false;
    }
    // The innermost level with the key wins; empty when no level has it.
    std::string attr(const char *key) const
    {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto found = (*it)->attributes.find(key);
            if (found != (*it)->attributes.end())
                return found->second;
        }
        return {};
    }
    // The innermost level that has such a child wins.
    const Element *child(const char *name) const
    {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (const Element *c = (*it)->first(name))
                return c;
        return nullptr;
    }
};

// What the representations of one manifest share, so an inherited timeline or list is
// read and kept once.
struct CuttingCache
{
    // Keyed by timeline element and period end, since the length of an open repeat depends on that
    // end.
    std::map<std::pair<const Element *, int64_t>, std::shared_ptr<const std::vector<DashManifest::Cutting::Run>>> timelines;
    std::map<std::pair<const Element *, int64_t>, int64_t> timelineCounts;
    // Lists are keyed by element alone, because their length does not depend on the period.
    std::map<const Element *, std::shared_ptr<const std::vector<DashManifest::Cutting::Listed>>> lists;
    // A timeline is kept once for each period end its representations give it; this bounds
    // the copies a manifest can ask for.
    size_t storedRuns = 0;
};

// The runs of a SegmentTimeline; end is where the period ends in timeline units (-1 unknown),
// which an open repeat (r="-1") runs up to when no later entry gives a time.
bool readTimeline(const Element &timeline, int64_t end, std::vector<DashManifest::Cutting::Run> &runs, int64_t &count,
                  std::string &why)
{
    // at is where a run starts when its S has no t: the end of the run before it, or 0 for the
    // first.
    const auto entries = timeline.all("S");
    int64_t at = 0;
    count = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const Element &s = *entries[k];
        DashManifest::Cutting::Run run;
        run.time = at;
        if (s.attributes.count("t")) {
            if (!readInteger(s.attr("t"), run.time) || run.time < 0) {
                why = "bad timeline time";
                return false;
            }
            // A t may skip ahead and leave a gap, but may not go back.
            if (k > 0 && run.time < at) {
                why = "timeline runs backwards";
                return false;
            }
        }
        if (!readInteger(s.attr("d"), run.duration) || run.duration <= 0) {
            why = "timeline duration not positive";
            return false;
        }
        int64_t repeat = 0;
        if (s.attributes.count("r") && (!readInteger(s.attr("r"), repeat) || repeat < -1)) {
            why = "bad timeline repeat";
            return false;
        }
        if (repeat == -1) {
            // An open repeat runs up to the next entry's t when there is one, otherwise to end.
            // With t=0, d=2000, timescale 1000 and a 10.5 s period (end 10500), count is (10500 -
            // 0 - 1) / 2000 + 1 = 6.
            int64_t until = end;
            if (k + 1 < entries.size() && entries[k + 1]->attributes.count("t") &&
                !readInteger(entries[k + 1]->attr("t"), until))
                until = -1;
            if (until < 0) {
                why = "open timeline repeat without a period end";
                return false;
            }
            if (until <= run.time) {
                why = "open timeline repeat ends before it starts";
                return false;
            }
            // Rounds up, so a last piece that only partly fits the span is still counted.
            run.count = (until - run.time - 1) / run.duration + 1;
        } else {
            if (repeat >= DashManifest::kMaxPieces) {
                why = "more than 200000 pieces";
                return false;
            }
            run.count = repeat + 1;
        }
        // Written as a subtraction so that the running total cannot overflow on its way past
        // kMaxPieces.
        if (run.count > DashManifest::kMaxPieces - count) {
            why = "more than 200000 pieces";
            return false;
        }
        count += run.count;
        int64_t span = 0;
        // at becomes the end of this run, where a following S without t starts.
        if (__builtin_mul_overflow(run.duration, run.count, &span) || __builtin_add_overflow(run.time, span, &at)) {
            why = "timeline times overflow";
            return false;
        }
        runs.push_back(run);
    }
    if (count == 0) {
        why = "empty timeline";
        return false;
    }
    return true;
}

// Reads how a representation is cut from the innermost level that cuts it; false with a
// reason when the pieces could not be named, or not safely.
bool readCutting(const Levels &levels, bool isList, double periodSeconds, DashManifest::Representation &rep,
                 CuttingCache &cache, std::string &why)
{
    // Fills rep.cutting, whose base the caller has to set first. Reads the inherited timescale,
    // startNumber and presentationTimeOffset, the piece duration and the init address, then the
    // list or the template's piece count, and tries the addresses, so a bad template fails here
    // and not when pieces are expanded.
    auto &c = rep.cutting;
    c.isList = isList;
    if (rep.id.empty() || rep.id.size() > kMaxTextAttribute) {
        why = "representation without a usable id";
        return false;
    }
    if (c.base.empty() || !schemeAllowed(c.base)) {
        why = "no usable base address";
        return false;
    }
    // A missing key gives fallback; a present one must be whole and at least least, otherwise why
    // names the key: timescale has to be 1 or more, startNumber 0 or more.
    auto number = [&](const char *key, int64_t fallback, int64_t least, int64_t &out) {
        out = fallback;
        if (!levels.has(key))
            return true;
        if (readInteger(levels.attr(key), out) && out >= least)
            return true;
        why = std::string("bad ") + key;
        return false;
    };
    int64_t offset = 0;
    if (!number("timescale", 1, 1, c.timescale) || !number("startNumber", 1, 0, c.startNumber) ||
        !number("presentationTimeOffset", 0, 0, offset))
        return false;
    if (levels.has("duration")) {
        Decimal d;
        if (!readDecimal(levels.attr("duration"), d) || d.mantissa <= 0) {
            why = "duration not positive";
            return false;
        }
        // A piece duration with a fraction ("2002.5") is the same length on a finer scale;
        // a timeline, whose times are in the given scale, leaves the duration unused.
        int64_t scale = 1;
        // A duration of 2002.5 with timescale 1000 becomes 20025 on timescale 10000, and the
        // offset is scaled with it.
        while (d.exponent < 0 && !levels.child("SegmentTimeline")) {
            if (__builtin_mul_overflow(scale, 10, &scale) || __builtin_mul_overflow(c.timescale, 10, &c.timescale) ||
                __builtin_mul_overflow(offset, 10, &offset)) {
                why = "duration too fine";
                return false;
            }
            ++d.exponent;
        }
        c.duration = d.mantissa;
        for (; d.exponent > 0; --d.exponent)
            if (__builtin_mul_overflow(c.duration, 10, &c.duration)) {
                why = "duration too long";
                return false;
            }
        // 2002.5 gives 2002, and the result is never below 1.
        if (d.exponent < 0) // with a timeline: whole units are enough
            c.duration = std::max<int64_t>(1, c.duration / static_cast<int64_t>(std::pow(10.0, -d.exponent)));
    }
    const Element *init = levels.child("Initialization");
    // A template's initialization attribute wins over an Initialization child; a list uses only
    // the child, with its sourceURL and range.
    if (!isList && levels.has("initialization")) {
        c.hasInit = true;
        c.initialization = levels.attr("initialization");
    } else if (init) {
        c.hasInit = true;
        c.initialization = init->attr("sourceURL");
        if (init->attributes.count("range") && !readRange(init->attr("range"), c.initOffset, c.initLength)) {
            why = "bad initialization range";
            return false;
        }
    }
    if (c.initialization.size() > kMaxTemplateLength) {
        why = "initialization address too long";
        return false;
    }
    // Values for addresses without a piece number or time: the init address, checked with id and
    // bandwidth alone.
    const TemplateValues named{&rep.id, rep.bandwidth, nullptr, nullptr};
    std::string address;
    auto resolves = [&](const std::string &ref, const char *what) {
        // An empty reference means the base itself.
        address = ref.empty() ? c.base : CurlSetup::resolveUrl(c.base, ref);
        if (!address.empty() && address.size() <= kMaxAddressLength && schemeAllowed(address))
            return true;
        why = std::string("unusable ") + what + " address";
        return false;
    };
    if (c.hasInit) {
        std::string text = c.initialization;
        // A list's init address is a plain reference; a template's is substituted first.
        if (!isList && !substitute(c.initialization, named, text, why))
            return false;
        if (!resolves(text, "initialization"))
            return false;
    }
    if (isList) {
        const Element *list = nullptr;
        // The innermost level with SegmentURL children gives all the pieces; outer lists are not
        // merged in.
        for (auto it = levels.chain.rbegin(); it != levels.chain.rend() && !list; ++it)
            if ((*it)->first("SegmentURL"))
                list = *it;
        if (!list) {
            why = "segment list without pieces";
            return false;
        }
        // A list shared by several representations is read once and reused.
        auto &shared = cache.lists[list];
        if (!shared) {
            auto listed = std::make_shared<std::vector<DashManifest::Cutting::Listed>>();
            for (const Element *u : list->all("SegmentURL")) {
                DashManifest::Cutting::Listed piece;
                piece.media = u->attr("media");
                if (piece.media.size() > kMaxTemplateLength) {
                    why = "piece address too long";
                    return false;
                }
                if (u->attributes.count("mediaRange") && !readRange(u->attr("mediaRange"), piece.offset, piece.length)) {
                    why = "bad media range";
                    return false;
                }
                listed->push_back(std::move(piece));
            }
            if (static_cast<int64_t>(listed->size()) > DashManifest::kMaxPieces) {
                why = "more than 200000 pieces";
                return false;
            }
            shared = std::move(listed);
        }
        c.listed = shared;
        c.count = static_cast<int64_t>(shared->size());
        // Only the first listed piece is checked here; pieces resolves each one.
        return resolves(shared->front().media, "piece");
    }
    c.media = levels.attr("media");
    if (c.media.empty()) {
        why = "template without media";
        return false;
    }
    if (c.media.size() > kMaxTemplateLength) {
        why = "template too long";
        return false;
    }
    int64_t firstTime = 0, lastTime = 0;
    if (const Element *timeline = levels.child("SegmentTimeline")) {
        // Where the period ends on the timeline, for an open repeat.
        int64_t end = -1;
        if (periodSeconds > 0) {
            // Period length in timeline units, plus the offset, since timeline times count from
            // presentationTimeOffset. The -1e-6 keeps float error from adding a unit: 10.5 s at
            // timescale 1000 gives 10500.
            const double span = std::ceil(periodSeconds * static_cast<double>(c.timescale) - 1e-6);
            if (!(span < 4e18) || __builtin_add_overflow(offset, static_cast<int64_t>(span), &end))
                end = -1;
        }
        const auto key = std::make_pair(timeline, end);
        auto &shared = cache.timelines[key];
        if (!shared) {
            auto runs = std::make_shared<std::vector<DashManifest::Cutting::Run>>();
            int64_t count = 0;
            if (!readTimeline(*timeline, end, *runs, count, why)) {
                // A failed read is erased so the map keeps no null entry under this key.
                cache.timelines.erase(key);
                return false;
            }
            // Runs are counted each time a new pair of timeline and end is stored.
            cache.storedRuns += runs->size();
            if (cache.storedRuns > kMaxStoredRuns) {
                cache.timelines.erase(key);
                why = "timelines too large";
                return false;
            }
            cache.timelineCounts[key] = count;
            shared = std::move(runs);
        }
        c.timeline = shared;
        c.count = cache.timelineCounts[key];
        firstTime = shared->front().time;
        // Time of the last piece: the last run's start plus count - 1 of its durations.
        lastTime = shared->back().time + shared->back().duration * (shared->back().count - 1);
    } else if (c.duration > 0) {
        if (!(periodSeconds > 0)) {
            why = "no period duration to count pieces by";
            return false;
        }
        // A 60 s period at timescale 1000 with duration 4000 gives 15 pieces; 61 s gives 15.25,
        // rounded up to 16.
        const double pieces = periodSeconds * static_cast<double>(c.timescale) / static_cast<double>(c.duration);
        if (!(pieces <= static_cast<double>(DashManifest::kMaxPieces))) {
            why = "more than 200000 pieces";
            return false;
        }
        // The -1e-6 keeps float error from turning an exact count into one more piece; there is
        // always at least one.
        c.count = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(pieces - 1e-6)));
    } else {
        why = "template with neither duration nor timeline";
        return false;
    }
    int64_t lastNumber = 0;
    // Numbering up to the last piece must fit in 64 bits.
    if (__builtin_add_overflow(c.startNumber, c.count - 1, &lastNumber)) {
        why = "piece numbers overflow";
        return false;
    }
    // Every piece's address is the same text with other numbers: the first and the last
    // stand for all of them.
    TemplateValues first = named, last = named;
    first.number = &c.startNumber;
    last.number = &lastNumber;
    if (c.timeline) {
        first.time = &firstTime;
        last.time = &lastTime;
    }
    std::string text;
    // The last address is tried first; text ends as the first address, which is then resolved and
    // checked.
    if (!substitute(c.media, last, text, why) || !substitute(c.media, first, text, why))
        return false;
    return resolves(text, "piece");
}

} // namespace

// Manifest address without its fragment, then #, the fragment key, the period index, a dot and the
// key percent-encoded except for unreserved characters: period 2 with key a/b gives
// <manifest>#<fragment key>2.a%2Fb.
std::string DashManifest::pieceWiseAddress(const std::string &manifestUrl, size_t period, const std::string &id)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = withoutFragment(manifestUrl) + "#" + kFragmentKey + std::to_string(period) + ".";
    for (unsigned char ch : id) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            // High nibble, then low nibble, in upper-case hex.
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// Takes apart what pieceWiseAddress builds: up to six period digits, a dot and the percent-decoded
// key. False for any other fragment, a bad escape or an empty key; each output pointer may be
// null.
bool DashManifest::readPieceWiseAddress(const std::string &address, std::string *manifestUrl, size_t *period,
                                        std::string *id)
{
    const size_t hash = address.find('#');
    if (hash == std::string::npos || address.compare(hash + 1, strlen(kFragmentKey), kFragmentKey) != 0)
        return false;
    size_t at = hash + 1 + strlen(kFragmentKey);
    size_t index = 0;
    const size_t digitsStart = at;
    while (at < address.size() && std::isdigit(static_cast<unsigned char>(address[at]))) {
        // Six digits at most, so index cannot overflow.
        if (at - digitsStart >= 6)
            return false;
        index = index * 10 + static_cast<size_t>(address[at++] - '0');
    }
    if (at == digitsStart || at >= address.size() || address[at] != '.')
        return false;
    std::string name;
    for (++at; at < address.size(); ++at) {
        if (address[at] != '%') {
            name += address[at];
            continue;
        }
        if (at + 2 >= address.size() || !std::isxdigit(static_cast<unsigned char>(address[at + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(address[at + 2])))
            return false;
        // Any escaped byte is accepted, lower-case hex and bytes pieceWiseAddress would leave
        // plain included.
        name += static_cast<char>(std::stoi(address.substr(at + 1, 2), nullptr, 16));
        at += 2;
    }
    if (name.empty())
        return false;
    // The manifest address is the text before the #, as given.
    if (manifestUrl)
        *manifestUrl = address.substr(0, hash);
    if (period)
        *period = index;
    if (id)
        *id = name;
    return true;
}

namespace {

// Each part of an ISO 8601 duration ("PT1M2.5S"): its number, its letter and whether it stands
// after the T; false where the text does not read.
template <typename Part>
bool isoParts(const std::string &text, Part part)
{
    // Needs P plus at least one number and one letter; a T may stand anywhere and marks the parts
    // after it as time parts.
    const std::string t = trim(text);
    if (t.size() < 3 || t[0] != 'P')
        return false;
    bool time = false;
    size_t i = 1;
    while (i < t.size()) {
        if (t[i] == 'T') {
            time = true;
            ++i;
            continue;
        }
        char *end = nullptr;
        // strtod reads each number, fractions included; a negative value, NaN, a value above 1e9
        // or a number with no letter after it fails.
        const double value = strtod(t.c_str() + i, &end);
        const size_t used = static_cast<size_t>(end - (t.c_str() + i));
        if (used == 0 || i + used >= t.size() || !(value >= 0.0) || value > 1e9)
            return false;
        i += used;
        // part judges each letter, and its false stops the read.
        if (!part(value, t[i], time))
            return false;
        ++i;
    }
    return true;
}

} // namespace

// Adds the parts in seconds, counting a month as 30 days and a year as 365 days; an H before the T
// counts nothing. Text that does not read gives 0. PT1M2.5S gives 62.5, and P1DT2H gives 93600.
double DashManifest::isoSeconds(const std::string &text)
{
    double total = 0.0;
    const bool read = isoParts(text, [&total](double value, char letter, bool time) {
        switch (letter) {
        case 'D': total += value * 86400; break;
        case 'H': total += time ? value * 3600 : 0; break;
        // M means minutes after the T and months before it.
        case 'M': total += time ? value * 60 : value * 30 * 86400; break;
        case 'S': total += value; break;
        case 'Y': total += value * 365 * 86400; break;
        case 'W': total += value * 7 * 86400; break;
        default: return false;
        }
        return true;
    });
    return read ? total : 0.0;
}

int64_t DashManifest::isoWholeSeconds(const std::string &text)
{
    int64_t days = 0, hours = 0, minutes = 0, seconds = 0;
    // Each part cut to its whole number; a letter it does not know (years, weeks) counts for
    // nothing, and a month ("P1M") is read as minutes.
    const bool read = isoParts(text, [&](double value, char letter, bool) {
        const auto whole = static_cast<int64_t>(value);
        switch (letter) {
        case 'D': days = whole; break;
        case 'H': hours = whole; break;
        case 'M': minutes = whole; break;
        case 'S': seconds = whole; break;
        default: break;
        }
        return true;
    });
    // P1DT2H3M4.9S gives ((1 * 24 + 2) * 60 + 3) * 60 + 4 = 93784; a later part with the same
    // letter replaces an earlier one.
    return read ? ((days * 24 + hours) * 60 + minutes) * 60 + seconds : 0;
}

bool DashManifest::looksLikeManifest(const std::string &text)
{
    // Only the first 4096 bytes are searched; a prefixed root such as mpd:MPD matches through
    // :MPD.
    const std::string head = text.substr(0, 4096);
    return head.find("<MPD") != std::string::npos || head.find(":MPD") != std::string::npos;
}

// Resets this object, then reads text as a static manifest whose relative addresses resolve
// against baseUrl. Returns false with a reason when the text is too large, is not a single MPD, is
// dynamic, or yields no usable representation; refused may hold entries even when it succeeds.
bool DashManifest::parse(const std::string &text, const std::string &baseUrl, std::string *error)
{
    auto failWith = [error](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    *this = DashManifest();
    if (text.size() > kMaxManifestBytes)
        return failWith("manifest too large");
    std::string why;
    const std::unique_ptr<Element> mpd = XmlReader(text).root(&why);
    if (!mpd)
        return failWith(why);
    if (mpd->name != "MPD")
        return failWith("root element is not MPD");
    if (mpd->attr("type") == "dynamic") {
        // live is set before returning, so it reads true after parse returns false for a dynamic
        // manifest.
        live = true;
        return failWith("Live streams are not supported");
    }
    // duration keeps fractions for counting pieces; readerSeconds keeps whole seconds per part.
    duration = isoSeconds(mpd->attr("mediaPresentationDuration"));
    readerSeconds = isoWholeSeconds(mpd->attr("mediaPresentationDuration"));
    // The fragment is dropped so that piece-wise addresses built on it carry only their own.
    const std::string manifestUrl = withoutFragment(baseUrl);
    const std::string mpdBase = baseOf(*mpd, manifestUrl);
    const auto periodElements = mpd->all("Period");
    CuttingCache cache;
    size_t kept = 0;
    // Text tracks from any period after the first one that yields tracks go into ignored, so texts
    // come from a single period.
    std::vector<TextTrack> ignored;
    size_t textsFrom = SIZE_MAX;
    // A WebVTT file of its own (subtitles cut into pieces are not read).
    const auto addText = [](const Element &set, const Element &r, const std::string &setBase, std::vector<TextTrack> &into) {
        const std::string mime = MediaType::essence(!r.attr("mimeType").empty() ? r.attr("mimeType") : set.attr("mimeType"));
        // Takes only a WebVTT file of its own: a BaseURL on the representation or its set, no
        // template, and at most 16 tracks.
        if (mime != "text/vtt" || into.size() >= 16 || r.first("SegmentTemplate") || set.first("SegmentTemplate") || (!r.first("BaseURL") && !set.first("BaseURL")))
            return;
        TextTrack text;
        text.url = baseOf(r, setBase);
        if (text.url.empty() || !schemeAllowed(text.url))
            return;
        text.language = shortText(!r.attr("lang").empty() ? r.attr("lang") : set.attr("lang"));
        const Element *label = set.first("Label");
        // Without a Label, the language serves as the label.
        text.label = label ? shortText(trim(label->text)) : text.language;
        into.push_back(std::move(text));
    };
    for (size_t index = 0; index < periodElements.size(); ++index) {
        const Element *p = periodElements[index];
        Period period;
        period.duration = isoSeconds(p->attr("duration"));
        // FFmpeg reads the longest period alone, and from a later start counts it by its own
        // duration.
        if (periodElements.size() == 1 && isoWholeSeconds(p->attr("start")) > 0)
            readerSeconds = isoWholeSeconds(p->attr("duration"));
        // Pieces are counted over the period's length, which may only follow from the starts.
        double seconds = period.duration;
        // Without a duration of its own, a period lasts until the next period's start, or, if it
        // is the last, until the presentation ends; starts PT0S and PT30S give the first period 30
        // s. A middle period whose next has no start keeps its own value.
        if (seconds <= 0) {
            const double start = isoSeconds(p->attr("start"));
            if (index + 1 < periodElements.size() && !periodElements[index + 1]->attr("start").empty())
                seconds = isoSeconds(periodElements[index + 1]->attr("start")) - start;
            else if (index + 1 == periodElements.size())
                seconds = duration - start;
        }
        const std::string periodBase = baseOf(*p, mpdBase);
        bool periodHasAudio = false;
        for (const Element *set : p->all("AdaptationSet")) {
            const std::string setBase = baseOf(*set, periodBase);
            const bool setAddressed = set->first("BaseURL") != nullptr;
            for (const Element *r : set->all("Representation")) {
                // After 256 kept representations the rest of this set is skipped, and every later
                // set stops at the same check.
                if (kept >= kMaxRepresentations)
                    break;
                // Types carry parameters ("video/mp4 profiles='cmfc'") and any case: only their
                // essence says what a representation is.
                const std::string mime = shortText(MediaType::essence(!r->attr("mimeType").empty() ? r->attr("mimeType") : set->attr("mimeType")));
                // The set's contentType wins over the mime type when deciding between audio and
                // video.
                const std::string content = !set->attr("contentType").empty() ? set->attr("contentType") : mime;
                const std::string codecs = shortText(!r->attr("codecs").empty() ? r->attr("codecs") : set->attr("codecs"));
                const bool isAudio = MediaType::isAudio(content);
                const bool isVideo = MediaType::isVideo(content);
                if (isAudio)
                    periodHasAudio = true;
                if (!isAudio && !isVideo) {
                    // Neither audio nor video: it may become a text track, never a representation.
                    addText(*set, *r, setBase, textsFrom == index || texts.empty() ? texts : ignored);
                    if (!texts.empty() && textsFrom > index)
                        textsFrom = index;
                    continue;
                }
                Representation rep;
                rep.id = r->attr("id");
                rep.mimeType = mime;
                rep.codecs = codecs;
                rep.bandwidth = readCount(r->attr("bandwidth"));
                // Width and height inherit from the set and are capped at 1 << 20 so that they fit
                // the int.
                rep.width = static_cast<int>(std::min<int64_t>(
                    readCount(!r->attr("width").empty() ? r->attr("width") : set->attr("width")), 1 << 20));
                rep.height = static_cast<int>(std::min<int64_t>(
                    readCount(!r->attr("height").empty() ? r->attr("height") : set->attr("height")), 1 << 20));
                rep.hasVideo = isVideo;
                rep.hasAudio = isAudio;
                // Protection schemes from the set and from the representation are both gathered;
                // the representation is still kept.
                for (const Element *level : {set, r})
                    for (const Element *protection : level->all("ContentProtection"))
                        rep.protection.add(shortText(protection->attr("schemeIdUri")));
                // The innermost level that cuts the representation says how; a template
                // beats a list on the same level.
                Levels levels;
                bool isList = false;
                // The innermost level with either kind decides which kind cuts the representation;
                // the chain then gathers that kind alone, outermost first.
                for (const Element *level : {r, set, p}) {
                    if (level->first("SegmentTemplate") || level->first("SegmentList")) {
                        isList = !level->first("SegmentTemplate");
                        break;
                    }
                }
                const char *kind = isList ? "SegmentList" : "SegmentTemplate";
                for (const Element *level : {p, set, r})
                    if (const Element *e = level->first(kind))
                        levels.chain.push_back(e);
                const std::string url = baseOf(*r, setBase);
                // Offered under the manifest's address, by a key unique in its period.
                const auto offerPieceWise = [&] {
                    rep.cutting.base = url;
                    rep.pieceWise = true;
                    rep.key = rep.id;
                    // On a clash, id#2 is tried, then id#3, until no earlier representation in
                    // this period has the key: two representations with id v get keys v and v#2.
                    for (int n = 2; std::any_of(period.representations.begin(), period.representations.end(),
                                                [&](const Representation &o) { return o.key == rep.key; });
                         ++n)
                        rep.key = rep.id + "#" + std::to_string(n);
                    rep.url = pieceWiseAddress(manifestUrl, index, rep.key);
                };
                if (!levels.chain.empty()) {
                    rep.cutting.base = url;
                    // refused keeps the period, the id cut to the text limit, and the reason.
                    if (!readCutting(levels, isList, seconds, rep, cache, why)) {
                        refused.push_back({index, rep.id.substr(0, kMaxTextAttribute), why});
                        continue;
                    }
                    offerPieceWise();
                } else {
                    // Without pieces only a representation that is one file of its own can be fetched.
                    if (!r->first("BaseURL") && !setAddressed)
                        continue;
                    rep.url = url;
                    // The address is checked through libcurl's reading of its scheme.
                    if (rep.url.empty() || !CurlSetup::hasSupportedScheme(rep.url)) {
                        refused.push_back({index, rep.id.substr(0, kMaxTextAttribute), "unusable address"});
                        continue;
                    }
                    // A file whose SegmentBase names its index is read as a player reads it: the
                    // init section and the index first, which is all that judging it needs, then
                    // the pieces the index names. Its pieces are offered by id: one without a
                    // usable id stays one file.
                    if (!rep.id.empty() && rep.id.size() <= kMaxTextAttribute && readIndexed(*r, *set, *p, rep.cutting))
                        offerPieceWise();
                }
                // A video whose codecs include an audio codec, as in avc1.64001f,mp4a.40.2,
                // carries sound too.
                if (isVideo && !codecs.empty()) {
                    size_t at = 0;
                    while (at <= codecs.size()) {
                        const size_t comma = codecs.find(',', at);
                        if (isAudioCodec(trim(codecs.substr(at, comma == std::string::npos ? std::string::npos : comma - at))))
                            rep.hasAudio = true;
                        if (comma == std::string::npos)
                            break;
                        at = comma + 1;
                    }
                }
                period.representations.push_back(std::move(rep));
                ++kept;
            }
        }
        // Without codecs a video representation carries sound unless the period has a
        // sound track of its own.
        for (auto &rep : period.representations)
            if (rep.hasVideo && rep.codecs.empty() && !periodHasAudio)
                rep.hasAudio = true;
        periods.push_back(std::move(period));
    }
    // Only the first refusal's reason is reported.
    if (kept == 0)
        return failWith(refused.empty() ? "no usable representation"
                                         : "no usable representation: " + refused.front().reason);
    return true;
}

// Piece-wise representations are found by key and one-file ones by id; the first match wins.
const DashManifest::Representation *DashManifest::find(size_t period, const std::string &key) const
{
    if (period >= periods.size())
        return nullptr;
    for (const auto &r : periods[period].representations)
        if (r.pieceWise ? r.key == key : r.id == key)
            return &r;
    return nullptr;
}

// Empty when the representation was not refused.
std::string DashManifest::refusalOf(size_t period, const std::string &id) const
{
    for (const auto &r : refused)
        if (r.period == period && r.id == id)
            return r.reason;
    return {};
}

// Expands a piece-wise representation into its init piece and its pieces: an indexed file gets
// only its head as init; list pieces come in order with their ranges, and template pieces by
// number or by timeline time. Every address is resolved again against the base. On failure out is
// cleared and error gets a reason.
bool DashManifest::pieces(const Representation &r, Piece &init, std::vector<Piece> &out, std::string *error)
{
    std::string why;
    auto fail = [&](const std::string &reason) {
        if (error)
            *error = reason;
        out.clear();
        return false;
    };
    // init is reset, so a cutting without an init leaves it empty.
    init = Piece();
    out.clear();
    if (!r.pieceWise)
        return fail("representation is one file");
    const Cutting &c = r.cutting;
    auto address = [&c](const std::string &ref, std::string &url) {
        url = ref.empty() ? c.base : CurlSetup::resolveUrl(c.base, ref);
        return !url.empty() && url.size() <= kMaxAddressLength && schemeAllowed(url);
    };
    if (c.indexed) {
        // The pieces are named by the index, read once the head is there (piecesOfIndex).
        init.url = c.base;
        init.offset = c.initOffset;
        init.length = c.initLength;
        return true;
    }
    TemplateValues values{&r.id, r.bandwidth, nullptr, nullptr};
    std::string text;
    if (c.hasInit) {
        text = c.initialization;
        if ((!c.isList && !substitute(c.initialization, values, text, why)) || !address(text, init.url))
            return fail(why.empty() ? "unusable initialization address" : why);
        init.offset = c.initOffset;
        init.length = c.initLength;
    }
    // A fixed piece length in seconds for lists and duration templates; 0 when the cutting has
    // none.
    const double seconds = c.duration > 0 ? static_cast<double>(c.duration) / static_cast<double>(c.timescale) : 0.0;
    // The reservation is capped at kMaxPieces.
    out.reserve(static_cast<size_t>(std::clamp<int64_t>(c.count, 0, kMaxPieces)));
    size_t addressBytes = 0;
    auto add = [&](const std::string &ref, int64_t offset, int64_t length, double pieceSeconds) {
        Piece piece;
        if (!address(ref, piece.url))
            return false;
        // Resolved lengths add up toward kMaxPieceAddressBytes.
        addressBytes += piece.url.size();
        if (addressBytes > kMaxPieceAddressBytes) {
            why = "piece addresses too long altogether";
            return false;
        }
        piece.offset = offset;
        piece.length = length;
        piece.duration = pieceSeconds;
        out.push_back(std::move(piece));
        return true;
    };
    if (c.isList) {
        for (const auto &listed : *c.listed)
            if (!add(listed.media, listed.offset, listed.length, seconds))
                return fail(why.empty() ? "unusable piece address" : why);
        return true;
    }
    int64_t number = c.startNumber;
    int64_t time = 0;
    values.number = &number;
    // A piece number or time beyond what 64 bits hold is no real manifest's: refused, never
    // wrapped.
    const auto nextNumber = [&number] { return !__builtin_add_overflow(number, int64_t(1), &number); };
    if (c.timeline) {
        values.time = &time;
        for (const auto &run : *c.timeline) {
            const double runSeconds = static_cast<double>(run.duration) / static_cast<double>(c.timescale);
            for (int64_t k = 0; k < run.count; ++k) {
                int64_t offset = 0;
                // Each piece's time is the run's start plus k durations: a run at 0 with d=2000
                // and count 3 gives 0, 2000 and 4000.
                if (__builtin_mul_overflow(k, run.duration, &offset) || __builtin_add_overflow(run.time, offset, &time))
                    return fail("timeline times overflow");
                // Template pieces start at offset 0 with length -1.
                if (!substitute(c.media, values, text, why) || !add(text, 0, -1, runSeconds))
                    return fail(why.empty() ? "unusable piece address" : why);
                // $Number$ keeps counting from startNumber across runs.
                if (!nextNumber())
                    return fail("piece numbers overflow");
            }
        }
        return true;
    }
    // Without a timeline, numbers run from startNumber for count pieces, and $Time$ stays
    // unavailable.
    for (int64_t k = 0; k < c.count; ++k) {
        if (!substitute(c.media, values, text, why) || !add(text, 0, -1, seconds))
            return fail(why.empty() ? "unusable piece address" : why);
        if (!nextNumber())
            return fail("piece numbers overflow");
    }
    return true;
}

// head holds the file's bytes from offset 0, at least through the end of the index; reads the sidx
// box there and turns each reference into a byte range of the same file.
bool DashManifest::piecesOfIndex(const Representation &r, const std::string &head, std::vector<Piece> &out, std::string *error)
{
    auto fail = [&](const char *reason) {
        if (error)
            *error = reason;
        out.clear();
        return false;
    };
    out.clear();
    const Cutting &c = r.cutting;
    if (!c.indexed)
        return fail("representation names no index");
    if (c.indexOffset + c.indexLength > static_cast<int64_t>(head.size()))
        return fail("the index lies past the bytes read");
    const auto *p = reinterpret_cast<const unsigned char *>(head.data()) + c.indexOffset;
    const size_t n = static_cast<size_t>(c.indexLength);
    // Reads bytes big-endian from offset at within the index.
    auto be = [p](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[at + static_cast<size_t>(i)];
        return v;
    };
    // A segment index box: version and flags, reference id, timescale, earliest time and
    // first offset (32 or 64 bits each by version), two reserved bytes, the reference count.
    if (n < 8 || memcmp(p + 4, "sidx", 4) != 0)
        return fail("the index range holds no segment index");
    // A size larger than the index range is cut down to it.
    const size_t boxSize = static_cast<size_t>(std::min<uint64_t>(be(0, 4), n));
    // Version 0 uses 32-bit earliest time and first offset, any other version 64-bit, so fixed is
    // 32 or 40 bytes, with the count in its last two.
    const int wide = p[8] == 0 ? 4 : 8;
    const size_t fixed = 24 + 2 * static_cast<size_t>(wide);
    if (boxSize < fixed)
        return fail("the segment index is cut short");
    // The timescale follows the size, the type, the version and flags, and the reference id, at
    // byte 16.
    const uint64_t timescale = be(16, 4);
    const uint64_t firstOffset = be(20 + static_cast<size_t>(wide), wide);
    const size_t count = static_cast<size_t>(be(fixed - 2, 2));
    // Each reference takes 12 bytes: a size with a type bit, a duration, and SAP fields.
    if (fixed + 12 * count > boxSize)
        return fail("the segment index is cut short");
    // References count from the first byte after the index; the file keeps every byte, so a
    // gap before the first one goes with it.
    int64_t at = c.indexOffset + c.indexLength;
    // The first offset is capped at 2^40 so that adding it to a 31-bit size stays in range.
    int64_t pending = static_cast<int64_t>(std::min<uint64_t>(firstOffset, uint64_t(1) << 40));
    if (count == 0 || static_cast<int64_t>(count) > kMaxPieces)
        return fail("the segment index names no pieces");
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t reference = static_cast<uint32_t>(be(fixed + 12 * i, 4));
        // An index of indexes needs more reads than one head; none of the players' kind is seen.
        if (reference & 0x80000000u)
            return fail("the segment index names further indexes");
        Piece piece;
        piece.url = c.base;
        piece.offset = at;
        // An index ending at byte 1300, first offset 0 and sizes 5000 and 6000 give a piece of
        // 5000 bytes at 1300 and one of 6000 at 6300.
        piece.length = pending + static_cast<int64_t>(reference & 0x7FFFFFFFu);
        if (piece.length <= 0)
            return fail("the segment index names an empty piece");
        // The duration is the reference's subsegment duration over the timescale; 0 when the
        // timescale is 0.
        piece.duration = timescale ? static_cast<double>(be(fixed + 12 * i + 4, 4)) / static_cast<double>(timescale) : 0.0;
        at += piece.length;
        pending = 0;
        out.push_back(std::move(piece));
    }
    return true;
}
