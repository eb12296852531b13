/*
 * Parses HLS playlist text, master or media, into this object's public fields, with each address
 * resolved against the playlist's own address. parse walks the text one line at a time. Tags
 * either set state that the next address line uses (duration, byte range, a waiting variant) or
 * set state that holds until replaced (the current key and map). Each address line then becomes a
 * Variant or a Segment. attributes splits the KEY=VALUE lists of the media, key, map and stream
 * tags. The remaining methods only read the filled vectors, so they give meaningful answers only
 * after a successful parse.
 */
#include "HlsPlaylist.h"

#include "CurlSetup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// The check before each non-empty line fails the parse once segments and variants together pass
// this count, which bounds memory for huge inputs.
constexpr size_t kMaxEntries = 200000;
constexpr size_t kMaxRenditions = 1000;

// Reads "length[@offset]". For example, "1000@500" gives length 1000, offset 500 and hasOffset
// true, while "1000" gives hasOffset false and leaves offset as the caller had it. A missing or
// negative number fails.
bool parseByteRange(const std::string &value, int64_t &length, int64_t &offset, bool &hasOffset)
{
    char *end = nullptr;
    const long long n = strtoll(value.c_str(), &end, 10);
    if (end == value.c_str() || n < 0)
        return false;
    length = n;
    // Any text after the length other than '@' is ignored, because strtoll stops at the first
    // non-digit.
    hasOffset = *end == '@';
    if (hasOffset) {
        char *end2 = nullptr;
        const long long o = strtoll(end + 1, &end2, 10);
        if (end2 == end + 1 || o < 0)
            return false;
        offset = o;
    }
    // The range's end must fit, or every later sum with it overflows.
    return length <= std::numeric_limits<int64_t>::max() - (hasOffset ? offset : 0);
}

// Drops an optional 0x prefix, left-pads to 32 hex digits and reads 16 pairs into iv[0..15]. For
// example, "0x1" gives iv[15] = 1 and every other byte 0. An empty value or more than 32 digits
// fails, and on failure iv may be partly written.
bool parseIv(const std::string &text, uint8_t iv[16])
{
    std::string hex = text;
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X'))
        hex = hex.substr(2);
    if (hex.empty() || hex.size() > 32)
        return false;
    hex = std::string(32 - hex.size(), '0') + hex;
    for (int i = 0; i < 16; ++i) {
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        char *end = nullptr;
        iv[i] = static_cast<uint8_t>(strtoul(pair, &end, 16));
        // A pair that strtoul does not read to its end fails the whole IV.
        if (*end)
            return false;
    }
    return true;
}

// How many of a variant's CODECS there are, and how many of them are sound.
std::pair<int, int> codecCounts(const std::string &codecs)
{
    // Each entry is matched as a prefix of the lower-cased codec, so "mp4a.40.2" counts as sound.
    static const char *const sound[] = {"mp4a", "ac-3", "ec-3", "ac-4", "opus", "vorbis", "flac", "mp3", "dtsc", "dtse", "alac"};
    int all = 0, sounds = 0;
    size_t at = 0;
    while (at < codecs.size()) {
        size_t comma = codecs.find(',', at);
        if (comma == std::string::npos)
            comma = codecs.size();
        std::string codec = codecs.substr(at, comma - at);
        at = comma + 1;
        // When a piece is all blanks, both erases empty it and it is skipped, so "a,,b" counts two
        // codecs.
        codec.erase(0, codec.find_first_not_of(" \t"));
        codec.erase(codec.find_last_not_of(" \t") + 1);
        if (codec.empty())
            continue;
        for (auto &c : codec)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ++all;
        if (std::any_of(std::begin(sound), std::end(sound), [&](const char *s) { return codec.compare(0, strlen(s), s) == 0; }))
            ++sounds;
    }
    // For example, "avc1.64001f,mp4a.40.2" gives {2, 1}.
    return {all, sounds};
}

} // namespace

// Example: METHOD=AES-128,URI="k?a=1,b" gives METHOD to AES-128 and URI to k?a=1,b, because commas
// inside quotes do not split. A repeated key keeps its last value, and the loop stops once 64
// distinct keys are held.
std::map<std::string, std::string> HlsPlaylist::attributes(const std::string &list)
{
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < list.size() && out.size() < 64) {
        while (i < list.size() && (list[i] == ' ' || list[i] == ','))
            ++i;
        const size_t eq = list.find('=', i);
        // Text after the last '=' is dropped.
        if (eq == std::string::npos)
            break;
        std::string key = list.substr(i, eq - i);
        i = eq + 1;
        std::string value;
        if (i < list.size() && list[i] == '"') {
            const size_t close = list.find('"', i + 1);
            // An unclosed quote takes the rest of the list as the value.
            if (close == std::string::npos) {
                value = list.substr(i + 1);
                i = list.size();
            } else {
                value = list.substr(i + 1, close - i - 1);
                i = close + 1;
            }
        } else {
            const size_t comma = list.find(',', i);
            value = list.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            // i stops on the comma, which the skip loop at the top of the next round steps over.
            i = comma == std::string::npos ? list.size() : comma;
        }
        out[key] = value;
    }
    return out;
}

bool HlsPlaylist::parse(const std::string &text, const std::string &baseUrl, std::string *error)
{
    // Every failure goes through here, so error is written only when parsing fails and the caller
    // passed a pointer.
    auto fail = [&](const char *why) {
        if (error)
            *error = why;
        return false;
    };
    *this = HlsPlaylist();
    size_t at = 0;
    // This three-byte prefix is stepped over before the blank skipping below.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at = 3;
    // Some servers send a blank line before the first one.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    // The header must be the first text after that prefix and the blanks.
    if (text.compare(at, 7, "#EXTM3U") != 0)
        return fail("not a playlist");
    // A NUL byte anywhere refuses the whole text, and this check runs only after the header
    // matched.
    if (memchr(text.data(), 0, text.size()))
        return fail("binary data");

    // Indexes into keys and maps that apply to every later segment until a new tag replaces them.
    // METHOD=NONE returns currentKey to -1, and no tag clears currentMap.
    int currentKey = -1;
    int currentMap = -1;
    // These values apply to the next segment only and are reset after it is stored.
    double pendingDuration = 0.0;
    int64_t pendingLength = -1, pendingOffset = 0;
    bool pendingRange = false;
    bool pendingVariant = false;
    Variant variant;
    std::map<std::string, int64_t> nextOffset; // where a BYTERANGE without @ continues, per address

    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(at, eol - at);
        at = eol + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        // Some servers indent tags, even with a stray carriage return before them.
        const size_t lead = line.find_first_not_of(" \t\r");
        line.erase(0, lead == std::string::npos ? line.size() : lead);
        if (line.empty())
            continue;
        // The limit is checked before the line is handled, so the count can pass kMaxEntries by
        // one before the next line fails.
        if (segments.size() + variants.size() > kMaxEntries)
            return fail("too many entries");
        if (line[0] == '#') {
            // The tag runs up to the first colon. A line without one is all tag with an empty
            // value, and unknown tags end at the continue below.
            const auto colon = line.find(':');
            const std::string tag = line.substr(0, colon);
            const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
            if (tag == "#EXTINF") {
                // strtod stops at the comma before the title, so "9.009,Intro" gives 9.009.
                pendingDuration = strtod(value.c_str(), nullptr);
                // NaN fails the >= test, so NaN, negative and oversized durations all become 0.
                if (!(pendingDuration >= 0.0) || pendingDuration > 1e7)
                    pendingDuration = 0.0;
            } else if (tag == "#EXT-X-BYTERANGE") {
                bool hasOffset = false;
                if (!parseByteRange(value, pendingLength, pendingOffset, hasOffset))
                    return fail("bad byte range");
                pendingRange = true;
                if (!hasOffset)
                    pendingOffset = -1; // filled from the previous range of the same address
            } else if (tag == "#EXT-X-MEDIA-SEQUENCE") {
                // An unsigned 64-bit number; kept as its bits, the IV derivation uses them modulo 2^64.
                mediaSequence = static_cast<int64_t>(strtoull(value.c_str(), nullptr, 10));
            } else if (tag == "#EXT-X-ENDLIST") {
                endList = true;
            } else if (tag == "#EXT-X-PLAYLIST-TYPE") {
                playlistType = value;
            } else if (tag == "#EXT-X-MEDIA") {
                // Indexing a missing attribute inserts an empty string, so absent fields come out
                // empty or false.
                auto attrs = attributes(value);
                Rendition r;
                r.type = attrs["TYPE"];
                r.groupId = attrs["GROUP-ID"];
                r.name = attrs["NAME"];
                r.language = attrs["LANGUAGE"];
                r.isDefault = attrs["DEFAULT"] == "YES";
                r.autoselect = attrs["AUTOSELECT"] == "YES";
                // URI is optional, but one that is present and does not resolve fails the parse.
                if (attrs.count("URI")) {
                    r.uri = CurlSetup::resolveUrl(baseUrl, attrs["URI"]);
                    if (r.uri.empty())
                        return fail("rendition without a usable address");
                }
                if (renditions.size() >= kMaxRenditions)
                    return fail("too many renditions");
                renditions.push_back(std::move(r));
                // An EXT-X-MEDIA tag alone marks the playlist as master, and without variants the
                // final check then fails it.
                isMaster = true;
            } else if (tag == "#EXT-X-KEY" || tag == "#EXT-X-SESSION-KEY") {
                auto attrs = attributes(value);
                Key key;
                key.method = attrs["METHOD"];
                key.keyFormat = attrs["KEYFORMAT"];
                // A session key only announces the variants' keys: one that does not read is
                // passed over, as the tag was before protection was looked for.
                if (tag == "#EXT-X-SESSION-KEY") {
                    // Only protected session keys are kept, at most 64, and others are passed over
                    // without error.
                    if (DrmProtection::isProtectedKey(key.method, key.keyFormat) && sessionKeys.size() < 64)
                        sessionKeys.push_back(key);
                    continue;
                }
                if (key.method.empty())
                    return fail("key without method");
                if (key.method == "NONE") {
                    currentKey = -1;
                    continue;
                }
                // The key's address is resolved before the check, which lets a protected key
                // through with an empty address.
                key.uri = CurlSetup::resolveUrl(baseUrl, attrs["URI"]);
                // A key system's own address (skd://, data:) is never fetched: the stream is refused.
                if (key.uri.empty() && !DrmProtection::isProtectedKey(key.method, key.keyFormat))
                    return fail("key without address");
                if (attrs.count("IV")) {
                    key.hasIv = parseIv(attrs["IV"], key.iv);
                    // Only a key the engine uses needs its IV; a protected stream is refused anyway.
                    if (!key.hasIv && !DrmProtection::isProtectedKey(key.method, key.keyFormat))
                        return fail("bad IV");
                }
                keys.push_back(key);
                // Later segments point here until another key tag appears.
                currentKey = static_cast<int>(keys.size()) - 1;
            } else if (tag == "#EXT-X-MAP") {
                auto attrs = attributes(value);
                Map map;
                map.uri = CurlSetup::resolveUrl(baseUrl, attrs["URI"]);
                if (map.uri.empty())
                    return fail("map without address");
                if (attrs.count("BYTERANGE")) {
                    bool hasOffset = false;
                    if (!parseByteRange(attrs["BYTERANGE"], map.length, map.offset, hasOffset))
                        return fail("bad map byte range");
                    // A map range without @ starts at 0, unlike a segment range, which continues
                    // from the previous one.
                    if (!hasOffset)
                        map.offset = 0;
                }
                maps.push_back(map);
                currentMap = static_cast<int>(maps.size()) - 1;
            } else if (tag == "#EXT-X-STREAM-INF") {
                auto attrs = attributes(value);
                // A second STREAM-INF before any address replaces the waiting variant.
                variant = Variant();
                variant.bandwidth = strtoll(attrs["BANDWIDTH"].c_str(), nullptr, 10);
                variant.codecs = attrs["CODECS"];
                variant.audioGroup = attrs["AUDIO"];
                const std::string res = attrs["RESOLUTION"];
                // For example, "1920x1080" gives width 1920 and height 1080. A negative value or a
                // height over 100000 zeroes both.
                const auto x = res.find('x');
                if (x != std::string::npos) {
                    variant.width = atoi(res.substr(0, x).c_str());
                    variant.height = atoi(res.substr(x + 1).c_str());
                    if (variant.width < 0 || variant.height < 0 || variant.height > 100000)
                        variant.width = variant.height = 0;
                }
                pendingVariant = true;
                isMaster = true;
            }
            continue;
        }
        // Every non-tag line is an address, and one that does not resolve fails the whole parse.
        const std::string uri = CurlSetup::resolveUrl(baseUrl, line);
        if (uri.empty())
            return fail("bad address");
        // A waiting variant takes the address before any segment does, and the segment's pending
        // duration and range are left for the next one.
        if (pendingVariant) {
            variant.uri = uri;
            variants.push_back(variant);
            pendingVariant = false;
            continue;
        }
        Segment seg;
        seg.uri = uri;
        seg.duration = pendingDuration;
        seg.keyIndex = currentKey;
        seg.mapIndex = currentMap;
        // The sum is done unsigned so it wraps rather than overflowing. For example, mediaSequence
        // 100 gives the third segment 102.
        seg.sequence = static_cast<int64_t>(static_cast<uint64_t>(mediaSequence) + segments.size());
        if (pendingRange) {
            seg.length = pendingLength;
            // For example, "500@0" and then "300" for the same address give offsets 0 and 500,
            // leaving 800 stored. An address never seen before starts at 0.
            seg.offset = pendingOffset >= 0 ? pendingOffset : nextOffset[uri];
            if (seg.length > std::numeric_limits<int64_t>::max() - seg.offset)
                return fail("bad byte range");
            nextOffset[uri] = seg.offset + seg.length;
        }
        segments.push_back(seg);
        pendingDuration = 0.0;
        pendingRange = false;
    }
    // A playlist must be only master with variants or only media with segments.
    if (isMaster && !segments.empty())
        return fail("master and media playlist at once");
    if (!isMaster && segments.empty())
        return fail("no segments");
    if (isMaster && variants.empty())
        return fail("no variants");
    return true;
}

DrmProtection HlsPlaylist::protection() const
{
    DrmProtection out;
    // Session keys come first, then segment keys, and each protected one adds its key format.
    for (const std::vector<Key> *list : {&sessionKeys, &keys})
        for (const Key &key : *list)
            if (DrmProtection::isProtectedKey(key.method, key.keyFormat))
                out.add(key.keyFormat);
    return out;
}

double HlsPlaylist::totalDuration() const
{
    // Durations that were invalid were stored as 0, and a master has no segments, so its total is
    // 0.
    double sum = 0.0;
    for (const auto &s : segments)
        sum += s.duration;
    return sum;
}

bool HlsPlaylist::isLive() const
{
    // A master is never live. An EVENT playlist without an end tag is live.
    return !isMaster && !endList && playlistType != "VOD";
}

const HlsPlaylist::Rendition *HlsPlaylist::audioFor(const Variant &variant) const
{
    if (variant.audioGroup.empty())
        return nullptr;
    // The scan keeps the first match of each kind. A default rendition without an address still
    // wins, so the result is nullptr even when another member of the group has one.
    const Rendition *byDefault = nullptr, *automatic = nullptr, *first = nullptr;
    for (const auto &r : renditions) {
        if (r.type != "AUDIO" || r.groupId != variant.audioGroup)
            continue;
        if (r.isDefault && !byDefault)
            byDefault = &r;
        if (r.autoselect && !automatic)
            automatic = &r;
        if (!r.uri.empty() && !first)
            first = &r;
    }
    const Rendition *chosen = byDefault ? byDefault : automatic ? automatic
                                                                : first;
    return chosen && !chosen->uri.empty() ? chosen : nullptr;
}

bool HlsPlaylist::isSoundOnly(const Variant &variant)
{
    const auto [all, sounds] = codecCounts(variant.codecs);
    // all > 0 keeps an empty CODECS from counting as sound only. "mp4a.40.2" alone is sound only.
    return all > 0 && sounds == all;
}

bool HlsPlaylist::isPictureOnly(const Variant &variant)
{
    const auto [all, sounds] = codecCounts(variant.codecs);
    // A variant listing both picture and sound codecs is neither sound only nor picture only.
    return all > 0 && sounds == 0;
}
