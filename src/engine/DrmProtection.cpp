#include "DrmProtection.h"

#include "Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct KnownSystem
{
    const char *id; // a system identifier's 32 hex digits, or a key format / key system name
    const char *name;
};

constexpr KnownSystem kSystems[] = {
    {"edef8ba979d64acea3c827dcd51d21ed", "Widevine"},
    {"9a04f07998404286ab92e65be0885f95", "PlayReady"},
    {"e2719d58a985b3c9781ab030af78d30e", "ClearKey"},
    // The common pssh format of the W3C, which ClearKey players read.
    {"1077efecc0b24d02ace33c1e52e2fb4b", "ClearKey"},
    {"94ce86fb07ff4f43adb893d2fa968ca2", "FairPlay"},
    {"5e629af538da4063897797ffbd9902d4", "Marlin"},
    {"f239e769efa348509c16a903c6932efb", "PrimeTime"},
    {"com.apple.streamingkeydelivery", "FairPlay"},
    {"com.apple.fps", "FairPlay"},
    {"org.w3.clearkey", "ClearKey"},
    {"com.microsoft.playready", "PlayReady"},
    {"com.widevine", "Widevine"},
    {"com.widevine.alpha", "Widevine"},
    {"com.adobe.primetime", "PrimeTime"},
};

using Utf8Text::lower;

// 32 hex digits of a UUID written with or without "urn:uuid:" and dashes; "" when it is none.
std::string uuidDigits(const std::string &text)
{
    std::string t = lower(text);
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    if (t.rfind("urn:uuid:", 0) == 0)
        t.erase(0, 9);
    std::string digits;
    for (const char c : t) {
        if (c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += c;
    }
    return digits.size() == 32 ? digits : std::string();
}

std::string hexOf(const unsigned char *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

uint32_t be32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t be64(const unsigned char *p)
{
    return (uint64_t(be32(p)) << 32) | be32(p + 4);
}

// The length of the top-level box whose header (up to 16 bytes) stands at `at`; 0 where it cannot
// be trusted: cut short, below its header, past the file's end (total; -1: not known), or running
// to the end of a body whose end nobody knows yet.
uint64_t topBoxSize(const std::string &header, int64_t at, int64_t total)
{
    const auto *h = reinterpret_cast<const unsigned char *>(header.data());
    if (header.size() < 8)
        return 0;
    uint64_t size = be32(h);
    if (size == 1) {
        if (header.size() < 16)
            return 0;
        size = be64(h + 8);
    } else if (size == 0) {
        if (total < 0)
            return 0;
        size = static_cast<uint64_t>(total - at);
    }
    if (size < 8 || (total >= 0 && size > static_cast<uint64_t>(total - at)) || size > (uint64_t(1) << 62))
        return 0;
    return size;
}

bool isType(const unsigned char *type, const char *name)
{
    return memcmp(type, name, 4) == 0;
}

constexpr const char *kPiffTrackEncryption = "8974dbce7be74c5184f97148f9882554";
constexpr const char *kPiffProtectionSystem = "d08a4f1810f34a82b6c832d8aba183d3";

// Boxes that open ISO media at its top level: a file, an init section, a piece of a stream.
bool opensIsoMedia(const unsigned char *type)
{
    for (const char *name : {"ftyp", "styp", "moov", "moof", "free", "skip", "wide", "mdat", "sidx", "pdin", "emsg", "prft"})
        if (isType(type, name))
            return true;
    return false;
}

// Boxes whose body is nothing but more boxes, on the way to sample entries, sample groups and
// pssh boxes.
bool isContainer(const unsigned char *type)
{
    for (const char *name : {"moov", "trak", "mdia", "minf", "stbl", "mvex", "moof", "traf", "edts", "dinf"})
        if (isType(type, name))
            return true;
    return false;
}

bool isEncryptedEntry(const unsigned char *type)
{
    return isType(type, "encv") || isType(type, "enca") || isType(type, "encs") || isType(type, "enct");
}

// One box read from p: its type, body and the length it takes (cut to the bytes given).
struct Box
{
    const unsigned char *type = nullptr;
    const unsigned char *body = nullptr;
    size_t bodyLength = 0;
    size_t length = 0;
    bool cut = false;
};

bool readBox(const unsigned char *p, size_t n, Box &out)
{
    if (n < 8)
        return false;
    uint64_t size = be32(p);
    size_t header = 8;
    if (size == 1) {
        if (n < 16)
            return false;
        size = be64(p + 8);
        header = 16;
    } else if (size == 0) {
        size = n;
    }
    if (size < header)
        return false;
    // A box cut off (an init section read in part) is read as far as it goes.
    out.length = static_cast<size_t>(std::min<uint64_t>(size, n));
    out.cut = out.length < size;
    out.type = p + 4;
    out.body = p + header;
    out.bodyLength = out.length - header;
    return true;
}

// A sample group description's 'seig' entries: whether each encrypts its samples, in order, and
// the entry that samples no sample-to-group box names belong to (version 2; 0: none).
struct SeigGroups
{
    std::vector<bool> encrypts;
    uint32_t defaultIndex = 0;
};

// false where the description is not of 'seig' groups; entries cut off are left out.
bool seigGroups(const unsigned char *p, size_t n, SeigGroups &out)
{
    out = {};
    if (n < 12 || !isType(p + 4, "seig"))
        return false;
    const int version = p[0];
    size_t at = 8;
    uint32_t fixedLength = 0;
    if (version == 1) {
        fixedLength = be32(p + at);
        at += 4;
    } else if (version >= 2) {
        out.defaultIndex = be32(p + at);
        at += 4;
    }
    if (n - at < 4)
        return true;
    uint32_t count = be32(p + at);
    at += 4;
    for (; count > 0 && at < n; --count) {
        size_t length = fixedLength;
        if (version == 1 && fixedLength == 0) {
            if (n - at < 4)
                return true;
            length = be32(p + at);
            at += 4;
        }
        // Reserved, the pattern, the flag, the IV size, the key: 20 bytes; a constant IV
        // with its size follows where the IV size is 0 and the samples are encrypted.
        if (n - at < 20)
            return true;
        out.encrypts.push_back(p[at + 2] != 0);
        if (length == 0)
            length = 20;
        at += std::max<size_t>(length, 20);
    }
    return true;
}

// What the boxes say as a player reads them: samples are encrypted where an encrypted sample
// entry's track encryption box says so by default, or where a sample group ('seig') says so
// for its samples; a pssh box only names the systems that could hold the keys.
struct IsoReading
{
    bool protectedSamples = false;
    bool movieRead = false;
    bool mayTurnOn = false;
    std::vector<std::string> systems;

    void name(const std::string &id)
    {
        if (std::find(systems.begin(), systems.end(), id) == systems.end())
            systems.push_back(id);
    }

    // The protection scheme info of an encrypted sample entry: its track encryption box (or
    // PIFF's), read for whether samples are encrypted by default.
    void entry(const unsigned char *p, size_t n)
    {
        const unsigned char *sinf = nullptr;
        size_t sinfLength = 0;
        for (size_t at = 0; at + 8 <= n; ++at) {
            // The entry's fixed fields differ by kind; its boxes follow them, sinf among them.
            Box b;
            if (isType(p + at + 4, "sinf") && readBox(p + at, n - at, b) && !b.cut) {
                sinf = b.body;
                sinfLength = b.bodyLength;
                break;
            }
        }
        int byDefault = -1; // unknown
        Box b;
        for (size_t at = 0; sinf && at < sinfLength && readBox(sinf + at, sinfLength - at, b); at += b.length) {
            if (!isType(b.type, "schi"))
                continue;
            Box c;
            for (size_t in = 0; in < b.bodyLength && readBox(b.body + in, b.bodyLength - in, c); in += c.length) {
                // Version and flags, two bytes (reserved, or the pattern), then the flag.
                if (isType(c.type, "tenc") && c.bodyLength >= 7)
                    byDefault = c.body[6] != 0;
                // PIFF: version and flags, then a 24-bit algorithm, 0 meaning not encrypted.
                else if (isType(c.type, "uuid") && c.bodyLength >= 23 && hexOf(c.body, 16) == kPiffTrackEncryption)
                    byDefault = (c.body[20] | c.body[21] | c.body[22]) != 0;
            }
        }
        // An encrypted entry that says nothing of its samples plays as nothing but encrypted.
        if (byDefault != 0)
            protectedSamples = true;
        else
            mayTurnOn = true;
    }

    // A sample group description: a 'seig' entry that encrypts its samples.
    void groups(const unsigned char *p, size_t n)
    {
        SeigGroups g;
        if (seigGroups(p, n, g) && std::find(g.encrypts.begin(), g.encrypts.end(), true) != g.encrypts.end())
            protectedSamples = true;
    }

    // The encrypted sample entries of a sample description box, each read for its default.
    void sampleEntries(const Box &stsd)
    {
        Box e;
        for (size_t in = 8; stsd.bodyLength >= 8 && in < stsd.bodyLength && readBox(stsd.body + in, stsd.bodyLength - in, e);
             in += e.length) {
            if (isEncryptedEntry(e.type))
                entry(e.body, e.bodyLength);
        }
    }

    void scan(const unsigned char *p, size_t n, int depth)
    {
        size_t at = 0;
        Box b;
        while (at < n && readBox(p + at, n - at, b)) {
            if (isType(b.type, "moov"))
                movieRead = true;
            if (isType(b.type, "uuid") && b.bodyLength >= 16) {
                // PIFF, the older Smooth Streaming form: a pssh box of its own, known by its user
                // type; its track and sample encryption boxes count as tenc and senc do.
                if (hexOf(b.body, 16) == kPiffProtectionSystem && b.bodyLength >= 36)
                    name(hexOf(b.body + 20, 16));
            } else if (isType(b.type, "pssh")) {
                // Version and flags, then the system's 16-byte identifier.
                if (b.bodyLength >= 20)
                    name(hexOf(b.body + 4, 16));
            } else if (isType(b.type, "sgpd")) {
                groups(b.body, b.bodyLength);
            } else if (depth < 12 && isType(b.type, "stsd")) {
                sampleEntries(b);
            } else if (depth < 12 && isContainer(b.type)) {
                scan(b.body, b.bodyLength, depth + 1);
            }
            if (b.cut)
                break;
            at += b.length;
        }
    }

    void into(DrmProtection &out) const
    {
        out.movieRead = out.movieRead || movieRead;
        out.mayTurnOn = out.mayTurnOn || mayTurnOn;
        if (!protectedSamples)
            return;
        out.found = true;
        for (const std::string &id : systems)
            out.add(id);
    }
};

// MPEG-TS: SAMPLE-AES streams are named by their stream types in the program map, or by a
// private data indicator among a stream's descriptors.
namespace ts {

constexpr size_t kPacket = 188;

bool sampleAesType(unsigned type)
{
    return type == 0xDB || type == 0xCF || type == 0xC1 || type == 0xC2;
}

bool sampleAesDescriptors(const unsigned char *p, size_t n)
{
    for (size_t at = 0; at + 2 <= n;) {
        const unsigned tag = p[at], length = p[at + 1];
        if (at + 2 + length > n)
            break;
        if (tag == 0x0F && length >= 4)
            for (const char *format : {"zavc", "aacd", "ac3d", "ec3d"})
                if (memcmp(p + at + 2, format, 4) == 0)
                    return true;
        at += 2 + length;
    }
    return false;
}

// The section that starts in a packet's payload (after its pointer field); empty where none does.
std::pair<const unsigned char *, size_t> section(const unsigned char *packet)
{
    if (!(packet[1] & 0x40))
        return {nullptr, 0};
    size_t at = 4;
    const unsigned control = (packet[3] >> 4) & 3;
    if (!(control & 1))
        return {nullptr, 0};
    if (control & 2)
        at += 1 + packet[4];
    if (at >= kPacket)
        return {nullptr, 0};
    at += 1 + packet[at];
    if (at + 3 > kPacket)
        return {nullptr, 0};
    const size_t length = std::min<size_t>(((packet[at + 1] & 0x0F) << 8) | packet[at + 2], kPacket - at - 3);
    return {packet + at, length + 3};
}

// Whether the program maps of the first packets name a SAMPLE-AES stream; mapsRead counts the
// maps read, so "no" can be told from "not seen yet".
bool sampleAes(const unsigned char *p, size_t n, int *mapsRead = nullptr)
{
    std::vector<unsigned> mapPids;
    int maps = 0;
    for (size_t at = 0; at + kPacket <= n && maps < 8; at += kPacket) {
        const unsigned char *packet = p + at;
        if (packet[0] != 0x47)
            break;
        const unsigned pid = ((packet[1] & 0x1F) << 8) | packet[2];
        const auto [s, length] = section(packet);
        if (!s || length < 12)
            continue;
        if (pid == 0 && s[0] == 0x00) {
            // Programs from byte 8 to the CRC, four bytes each; program 0 names the network.
            for (size_t i = 8; i + 4 <= length - 4; i += 4)
                if (((s[i] << 8) | s[i + 1]) != 0)
                    mapPids.push_back(((s[i + 2] & 0x1F) << 8) | s[i + 3]);
        } else if (s[0] == 0x02 && std::find(mapPids.begin(), mapPids.end(), pid) != mapPids.end()) {
            ++maps;
            if (mapsRead)
                *mapsRead = maps;
            const size_t programInfo = ((s[10] & 0x0F) << 8) | s[11];
            if (sampleAesDescriptors(s + 12, std::min(programInfo, length - 12)))
                return true;
            const size_t end = length >= 4 ? length - 4 : 0;
            for (size_t i = 12 + programInfo; i + 5 <= end;) {
                const size_t info = ((s[i + 3] & 0x0F) << 8) | s[i + 4];
                if (sampleAesType(s[i]) || sampleAesDescriptors(s + i + 5, std::min(info, end - i - 5)))
                    return true;
                i += 5 + info;
            }
        }
    }
    return false;
}

bool opens(const unsigned char *p, size_t n)
{
    return n >= kPacket && p[0] == 0x47 && (n < 2 * kPacket || p[kPacket] == 0x47);
}

} // namespace ts

bool readAt(int fd, int64_t offset, unsigned char *into, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Matroska/WebM: EBML elements, each an identifier and a size written as variable-length
// integers. Encryption shows in a track's ContentEncoding as a ContentEncryption.
namespace ebml {

constexpr unsigned char kMagic[] = {0x1A, 0x45, 0xDF, 0xA3};
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kContentEncodings = 0x6D80;
constexpr uint32_t kContentEncoding = 0x6240;
constexpr uint32_t kContentEncryption = 0x5035;
constexpr uint32_t kContentEncAlgo = 0x47E1;
constexpr uint32_t kContentEncKeyId = 0x47E2;
constexpr uint32_t kCluster = 0x1F43B675;

struct Header
{
    uint32_t id = 0;
    uint64_t size = 0;
    bool unknownSize = false; // runs to the end of its parent (live streams)
    size_t length = 0;        // of the identifier and the size
};

// The element header at p, or false where the bytes are not one.
bool header(const unsigned char *p, size_t n, Header &out)
{
    if (n < 2 || p[0] == 0)
        return false;
    const int idLength = __builtin_clz(uint32_t(p[0])) - 23;
    if (idLength > 4 || size_t(idLength) >= n || p[idLength] == 0)
        return false;
    out.id = 0;
    for (int i = 0; i < idLength; ++i)
        out.id = (out.id << 8) | p[i];
    const unsigned char *s = p + idLength;
    const int sizeLength = __builtin_clz(uint32_t(s[0])) - 23;
    if (size_t(idLength + sizeLength) > n)
        return false;
    uint64_t size = s[0] & (0xFFu >> sizeLength);
    bool allOnes = size == (0xFFu >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        size = (size << 8) | s[i];
        allOnes = allOnes && s[i] == 0xFF;
    }
    out.size = size;
    out.unknownSize = allOnes;
    out.length = size_t(idLength + sizeLength);
    return true;
}

uint64_t unsignedValue(const unsigned char *p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n && i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A ContentEncryption that encrypts: an algorithm other than 0 ("not encrypted") or a key.
bool encrypts(const unsigned char *p, size_t n)
{
    size_t at = 0;
    Header h;
    while (at < n && header(p + at, n - at, h)) {
        const size_t body = at + h.length;
        const size_t length = h.unknownSize ? n - body : size_t(std::min<uint64_t>(h.size, n - body));
        if ((h.id == kContentEncAlgo && unsignedValue(p + body, length) != 0) || h.id == kContentEncKeyId)
            return true;
        at = body + length;
    }
    return false;
}

// One level of elements; descends on the road from a segment to a ContentEncryption and stops
// at the first cluster (the tracks come before the media).
void walk(const unsigned char *p, size_t n, int depth, DrmProtection &out, bool &stop)
{
    size_t at = 0;
    Header h;
    while (at < n && !stop) {
        if (!header(p + at, n - at, h)) {
            stop = true;
            return;
        }
        if (h.id == kCluster) {
            stop = true;
            return;
        }
        const size_t body = at + h.length;
        // An element cut off (a head read in part) is read as far as it goes.
        const size_t length = h.unknownSize ? n - body : size_t(std::min<uint64_t>(h.size, n - body));
        if (h.id == kContentEncryption) {
            if (encrypts(p + body, length))
                out.found = true;
        } else if (depth < 8
                   && (h.id == kSegment || h.id == kTracks || h.id == kTrackEntry || h.id == kContentEncodings
                       || h.id == kContentEncoding)) {
            walk(p + body, length, depth + 1, out, stop);
        }
        at = body + length;
    }
}

} // namespace ebml

// The judgement of a file still being fetched: each reading asks for the bytes it needs next,
// and the download fetches those before any other.
namespace head {

using Verdict = DrmProtection::HeadVerdict;
using State = Verdict::State;

Verdict of(State state)
{
    Verdict v;
    v.state = state;
    return v;
}

Verdict clear(bool fragmentsDecide)
{
    Verdict v = of(State::Clear);
    v.fragmentsDecide = fragmentsDecide;
    return v;
}

Verdict protectedBy(const DrmProtection &protection)
{
    Verdict v = of(State::Protected);
    v.systems = protection.systems;
    return v;
}

struct Reader
{
    int64_t total;
    const DrmProtection::ByteSource &bytes;
    Verdict need = of(State::NeedBytes);

    // The bytes [first, end), cut at the file's end; false (with need set) until all are at hand.
    bool read(int64_t first, int64_t end, std::string &out)
    {
        if (total >= 0)
            end = std::min(end, total);
        out.clear();
        if (end <= first)
            return true;
        if (bytes(first, end, out) && out.size() == static_cast<size_t>(end - first))
            return true;
        need.first = first;
        need.end = end;
        return false;
    }
};

const unsigned char *bytesOf(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// Top-level boxes from the front: the movie box where it stands there; where a media box comes
// first, the tail behind it (the movie box of a file written front to back) is read whole.
Verdict iso(Reader &r)
{
    IsoReading reading;
    bool movieRead = false, afterMedia = false, tailRead = false;
    int64_t at = 0;
    std::string bytes;
    for (int boxes = 0; boxes < 256; ++boxes) {
        if (r.total >= 0 && r.total - at < 8)
            break;
        if (afterMedia && !tailRead) {
            if (r.total < 0 || r.total - at > DrmProtection::kMaxMovieBytes)
                return of(State::Unknown);
            if (!r.read(at, r.total, bytes))
                return r.need;
            tailRead = true;
        } else if (!afterMedia && at > DrmProtection::kMaxHeadBytes) {
            return of(State::Unknown);
        }
        if (!r.read(at, at + 16, bytes))
            return r.need;
        const uint64_t size = topBoxSize(bytes, at, r.total);
        if (size == 0)
            return of(State::Unknown);
        const unsigned char *h = bytesOf(bytes);
        const bool movie = isType(h + 4, "moov"), fragment = isType(h + 4, "moof");
        if (movie || fragment) {
            std::string box;
            if (!r.read(at, at + static_cast<int64_t>(std::min<uint64_t>(size, DrmProtection::kMaxMovieBytes)), box))
                return r.need;
            reading.scan(bytesOf(box), box.size(), 0);
            if (reading.protectedSamples) {
                DrmProtection out;
                reading.into(out);
                return protectedBy(out);
            }
            movieRead = movieRead || movie;
            // Clear by default is final unless a fragment's sample groups may say otherwise;
            // the first fragment after the movie box says it for itself, a walk for the others.
            if (movieRead && (!reading.mayTurnOn || fragment))
                return clear(reading.mayTurnOn);
        }
        if (isType(h + 4, "mdat"))
            afterMedia = true;
        at += static_cast<int64_t>(size);
    }
    // Every box seen: only what was found counts, as for a whole file.
    return r.total >= 0 && r.total - at < 8 && movieRead ? clear(reading.mayTurnOn) : of(State::Unknown);
}

// The segment's elements are stepped over by their sizes up to the tracks, which come before
// the first cluster.
Verdict matroska(Reader &r)
{
    int64_t at = 0;
    int64_t end = r.total >= 0 ? r.total : std::numeric_limits<int64_t>::max();
    std::string bytes;
    for (int elements = 0; elements < 4096 && end - at >= 2; ++elements) {
        if (at > DrmProtection::kMaxHeadBytes)
            return of(State::Unknown);
        if (!r.read(at, std::min(end, at + 12), bytes))
            return r.need;
        ebml::Header h;
        if (!ebml::header(bytesOf(bytes), bytes.size(), h))
            return of(State::Unknown);
        if (h.id == ebml::kCluster)
            return of(State::Clear);
        const int64_t body = at + static_cast<int64_t>(h.length);
        if (h.id == ebml::kSegment) {
            at = body;
            if (!h.unknownSize && h.size < static_cast<uint64_t>(end - body))
                end = body + static_cast<int64_t>(h.size);
            continue;
        }
        if (h.unknownSize || h.size > static_cast<uint64_t>(end - body))
            return of(State::Unknown);
        const int64_t length = static_cast<int64_t>(h.size);
        if (h.id == ebml::kTracks) {
            if (length > DrmProtection::kMaxMovieBytes)
                return of(State::Unknown);
            std::string tracks;
            if (!r.read(body, body + length, tracks))
                return r.need;
            DrmProtection out;
            bool stop = false;
            ebml::walk(bytesOf(tracks), tracks.size(), 1, out, stop);
            return out.found ? protectedBy(out) : of(State::Clear);
        }
        at = body + length;
    }
    return of(State::Unknown);
}

// The first packets for the program map; a megabyte at most, as for a whole file.
Verdict transport(Reader &r)
{
    std::string bytes;
    for (const int64_t window : {int64_t(16) << 10, int64_t(1) << 20}) {
        int64_t want = r.total >= 0 ? std::min(window, r.total) : window;
        want -= want % static_cast<int64_t>(ts::kPacket);
        if (!r.read(0, want, bytes))
            return r.need;
        int maps = 0;
        if (ts::sampleAes(bytesOf(bytes), bytes.size(), &maps)) {
            DrmProtection out;
            out.found = true;
            return protectedBy(out);
        }
        if (maps > 0)
            return of(State::Clear);
        if (r.total >= 0 && want < window)
            break;
    }
    return of(State::Unknown);
}

} // namespace head

} // namespace

void DrmProtection::add(const std::string &schemeOrFormat)
{
    found = true;
    const std::string name = systemOf(schemeOrFormat);
    if (!name.empty() && std::find(systems.begin(), systems.end(), name) == systems.end())
        systems.push_back(name);
}

void DrmProtection::merge(const DrmProtection &other)
{
    if (!other.found)
        return;
    found = true;
    for (const std::string &name : other.systems)
        if (std::find(systems.begin(), systems.end(), name) == systems.end())
            systems.push_back(name);
}

std::string DrmProtection::sentence() const
{
    std::string names;
    for (const std::string &name : systems)
        names += (names.empty() ? ": " : ", ") + name;
    return "This video is protected (DRM" + names + ") and cannot be saved";
}

std::string DrmProtection::systemOf(const std::string &schemeOrFormat)
{
    std::string key = uuidDigits(schemeOrFormat);
    if (key.empty()) {
        key = lower(schemeOrFormat);
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
    }
    for (const KnownSystem &s : kSystems) {
        const size_t length = strlen(s.id);
        // Key systems carry versions and levels after the name ("com.apple.fps.1_0").
        if (key == s.id || (key.size() > length && key.compare(0, length, s.id) == 0 && key[length] == '.'))
            return s.name;
    }
    return {};
}

bool DrmProtection::isProtectedKey(const std::string &method, const std::string &keyFormat)
{
    const std::string m = lower(method);
    if (m.empty() || m == "none")
        return false;
    const std::string format = lower(keyFormat);
    return m != "aes-128" || (!format.empty() && format != "identity");
}

DrmProtection DrmProtection::ofIsoBytes(const char *data, size_t size)
{
    DrmProtection out;
    if (data && size >= 8) {
        IsoReading reading;
        reading.scan(reinterpret_cast<const unsigned char *>(data), size, 0);
        reading.into(out);
    }
    return out;
}

DrmProtection DrmProtection::ofIsoFile(int fd)
{
    DrmProtection out;
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return out;
    const int64_t end = st.st_size;
    int64_t at = 0;
    bool movieRead = false, fragmentRead = false;
    // One reading over the file's boxes: the systems its movie box names count where its first
    // fragment's sample groups encrypt.
    IsoReading reading;
    for (int boxes = 0; boxes < 256 && end - at >= 8; ++boxes) {
        unsigned char header[16];
        if (!readAt(fd, at, header, 8))
            break;
        uint64_t size = be32(header);
        const unsigned char *type = header + 4;
        // Only a file that opens with a box of ISO media is read further.
        if (boxes == 0 && !opensIsoMedia(type))
            break;
        if (size == 1) {
            if (end - at < 16 || !readAt(fd, at + 8, header + 8, 8))
                break;
            size = be64(header + 8);
        } else if (size == 0) {
            size = static_cast<uint64_t>(end - at);
        }
        if (size < 8 || size > static_cast<uint64_t>(end - at))
            break;
        if (isType(type, "moov") || isType(type, "moof")) {
            std::string box(static_cast<size_t>(std::min<uint64_t>(size, kMaxMovieBytes)), '\0');
            if (!readAt(fd, at, reinterpret_cast<unsigned char *>(box.data()), box.size()))
                break;
            reading.scan(reinterpret_cast<const unsigned char *>(box.data()), box.size(), 0);
            // The movie box names every track, the first fragment's sample groups whether its
            // samples are encrypted where the movie box says they are clear by default; later
            // fragments add nothing new.
            (isType(type, "moov") ? movieRead : fragmentRead) = true;
            if ((movieRead && fragmentRead) || reading.protectedSamples)
                break;
        }
        at += static_cast<int64_t>(size);
    }
    reading.into(out);
    if (!out.found && out.mayTurnOn && movieRead) {
        // Clear by default: any later fragment's sample groups may encrypt.
        FragmentWalk walk;
        const FragmentWalk::Step step = walk.advance(end, [fd](int64_t first, int64_t last, std::string &into) {
            into.resize(static_cast<size_t>(last - first));
            return readAt(fd, first, reinterpret_cast<unsigned char *>(into.data()), into.size());
        });
        if (step.state == HeadVerdict::State::Protected) {
            out.found = true;
            out.systems = step.systems;
        }
    }
    return out;
}

DrmProtection DrmProtection::ofTransportStreamBytes(const char *data, size_t size, int *mapsRead)
{
    DrmProtection out;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    if (p && ts::opens(p, size) && ts::sampleAes(p, size, mapsRead))
        out.found = true;
    return out;
}

DrmProtection DrmProtection::ofMatroskaBytes(const char *data, size_t size)
{
    DrmProtection out;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    if (!p || size < sizeof ebml::kMagic || memcmp(p, ebml::kMagic, sizeof ebml::kMagic) != 0)
        return out;
    bool stop = false;
    ebml::walk(p, size, 0, out, stop);
    return out;
}

DrmProtection DrmProtection::ofMatroskaFile(int fd)
{
    DrmProtection out;
    struct stat st
    {
    };
    unsigned char head[12];
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4 || !readAt(fd, 0, head, 4)
        || memcmp(head, ebml::kMagic, sizeof ebml::kMagic) != 0)
        return out;
    // The segment's elements are stepped over by their sizes, so tracks behind large ones
    // (attachments, a seek index) are found without reading what lies between.
    int64_t at = 0;
    int64_t end = st.st_size;
    for (int elements = 0; elements < 4096 && end - at >= 2; ++elements) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(sizeof head, end - at));
        ebml::Header h;
        if (!readAt(fd, at, head, want) || !ebml::header(head, want, h) || h.id == ebml::kCluster)
            break;
        const int64_t body = at + static_cast<int64_t>(h.length);
        const int64_t length = h.unknownSize ? end - body : static_cast<int64_t>(std::min<uint64_t>(h.size, uint64_t(end - body)));
        if (h.id == ebml::kSegment) {
            at = body;
            end = body + length;
            continue;
        }
        if (h.id == ebml::kTracks) {
            std::string tracks(static_cast<size_t>(std::min<int64_t>(length, kMaxMovieBytes)), '\0');
            if (readAt(fd, body, reinterpret_cast<unsigned char *>(tracks.data()), tracks.size())) {
                bool stop = false;
                ebml::walk(reinterpret_cast<const unsigned char *>(tracks.data()), tracks.size(), 1, out, stop);
            }
            break;
        }
        if (h.unknownSize)
            break;
        at = body + length;
    }
    return out;
}

DrmProtection DrmProtection::ofMediaBytes(const char *data, size_t size)
{
    if (data && size >= sizeof ebml::kMagic && memcmp(data, ebml::kMagic, sizeof ebml::kMagic) == 0)
        return ofMatroskaBytes(data, size);
    if (data && ts::opens(reinterpret_cast<const unsigned char *>(data), size))
        return ofTransportStreamBytes(data, size);
    return ofIsoBytes(data, size);
}

DrmProtection DrmProtection::ofPieceBytes(const char *data, size_t size)
{
    // A later WebM cluster opens with neither a box nor an EBML header, and a transport
    // stream's packets are read only as packets: no bytes are ever taken for boxes by chance.
    if (data && size >= 8 && opensIsoMedia(reinterpret_cast<const unsigned char *>(data) + 4))
        return ofIsoBytes(data, size);
    if (data && ts::opens(reinterpret_cast<const unsigned char *>(data), size))
        return ofTransportStreamBytes(data, size);
    return ofMatroskaBytes(data, size);
}

DrmProtection DrmProtection::ofMediaFile(int fd)
{
    unsigned char head[ts::kPacket * 2];
    struct stat st
    {
    };
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(ts::kPacket)
        && readAt(fd, 0, head, std::min<size_t>(sizeof head, size_t(st.st_size))) && ts::opens(head, size_t(st.st_size))) {
        // The program map stands in the first packets; a megabyte holds thousands of them.
        std::string start(static_cast<size_t>(std::min<off_t>(st.st_size, 1 << 20)), '\0');
        start.resize(start.size() - start.size() % ts::kPacket);
        if (readAt(fd, 0, reinterpret_cast<unsigned char *>(start.data()), start.size()))
            return ofTransportStreamBytes(start.data(), start.size());
        return {};
    }
    const DrmProtection matroska = ofMatroskaFile(fd);
    return matroska.found ? matroska : ofIsoFile(fd);
}

DrmProtection::HeadVerdict DrmProtection::ofFileHead(int64_t total, const ByteSource &bytes)
{
    head::Reader r{total, bytes};
    std::string first;
    if (!r.read(0, 16, first))
        return r.need;
    if (first.size() < 8)
        return head::of(HeadVerdict::State::Unknown);
    const auto *p = head::bytesOf(first);
    if (memcmp(p, ebml::kMagic, sizeof ebml::kMagic) == 0)
        return head::matroska(r);
    if (p[0] == 0x47) {
        std::string packets;
        if (!r.read(0, 2 * ts::kPacket, packets))
            return r.need;
        return ts::opens(head::bytesOf(packets), packets.size()) ? head::transport(r) : head::of(HeadVerdict::State::Unknown);
    }
    if (opensIsoMedia(p + 4))
        return head::iso(r);
    return head::of(HeadVerdict::State::Unknown);
}

namespace {

using Track = DrmProtection::FragmentWalk::Track;

// What a track's boxes say: its identifier, its encrypted sample entries and its sample groups.
void readTrack(const unsigned char *p, size_t n, Track &track, int depth)
{
    Box b;
    for (size_t at = 0; at < n && readBox(p + at, n - at, b); at += b.length) {
        if (isType(b.type, "tkhd") && b.bodyLength >= 24) {
            // Version and flags, then two times of 4 bytes each (version 0) or 8 (version 1).
            track.id = be32(b.body + (b.body[0] == 1 ? 20 : 12));
        } else if (isType(b.type, "stsd")) {
            IsoReading entries;
            entries.sampleEntries(b);
            track.encryptedEntry = track.encryptedEntry || entries.protectedSamples || entries.mayTurnOn;
            track.byDefault = track.byDefault || entries.protectedSamples;
        } else if (isType(b.type, "sgpd")) {
            SeigGroups groups;
            if (seigGroups(b.body, b.bodyLength, groups)) {
                track.groups = groups.encrypts;
                track.defaultGroup = groups.defaultIndex;
            }
        } else if (depth < 8 && isContainer(b.type)) {
            readTrack(b.body, b.bodyLength, track, depth + 1);
        }
        if (b.cut)
            break;
    }
}

// Whether any sample of a track fragment is encrypted: each run of samples by the group its
// sample-to-group box maps it to (0: none, up to 0x10000: the movie box's description, above:
// the fragment's own), the samples it maps to none by the description's default group, else by
// the track's default. A fragment that describes an encrypting group and maps nothing to any is
// taken as encrypted, as a stream's pieces are.
bool trackFragmentEncrypts(const unsigned char *p, size_t n, const std::vector<Track> &tracks)
{
    uint32_t trackId = 0;
    uint64_t samples = 0;
    SeigGroups local;
    bool mapping = false;
    std::vector<std::pair<uint32_t, uint32_t>> runs; // sample count, group description index
    Box b;
    for (size_t at = 0; at < n && readBox(p + at, n - at, b); at += b.length) {
        if (isType(b.type, "tfhd") && b.bodyLength >= 8) {
            trackId = be32(b.body + 4);
        } else if (isType(b.type, "trun") && b.bodyLength >= 8) {
            samples += be32(b.body + 4);
        } else if (isType(b.type, "sgpd")) {
            SeigGroups groups;
            if (seigGroups(b.body, b.bodyLength, groups))
                local = groups;
        } else if (isType(b.type, "sbgp") && b.bodyLength >= 12 && isType(b.body + 4, "seig")) {
            // Version and flags, the grouping type, its parameter (version 1), the count.
            const size_t first = b.body[0] == 1 ? 12 : 8;
            if (b.bodyLength < first + 4)
                continue;
            mapping = true;
            const uint32_t count = be32(b.body + first);
            for (size_t i = 0, in = first + 4; i < count && b.bodyLength - in >= 8; ++i, in += 8)
                runs.emplace_back(be32(b.body + in), be32(b.body + in + 4));
        }
        if (b.cut)
            break;
    }
    Track unknown; // a fragment of a track the movie box does not name is taken as encryptable
    unknown.encryptedEntry = true;
    const Track *track = &unknown;
    for (const Track &t : tracks)
        if (t.id == trackId)
            track = &t;
    if (!track->encryptedEntry)
        return false;
    const auto encrypts = [&](uint32_t index) {
        if (index == 0)
            return track->byDefault;
        if (index > 0x10000)
            return index - 0x10001 < local.encrypts.size() && local.encrypts[index - 0x10001];
        return index - 1 < track->groups.size() && track->groups[index - 1];
    };
    const bool localEncrypts = std::find(local.encrypts.begin(), local.encrypts.end(), true) != local.encrypts.end();
    if (!mapping && localEncrypts)
        return true;
    uint64_t mapped = 0;
    for (const auto &[count, index] : runs) {
        if (count > 0 && encrypts(index))
            return true;
        mapped += count;
    }
    if (samples <= mapped)
        return false;
    if (local.defaultIndex)
        return encrypts(0x10000 + local.defaultIndex);
    return track->defaultGroup ? encrypts(track->defaultGroup) : track->byDefault;
}

} // namespace

bool DrmProtection::FragmentWalk::fragmentEncrypts(const unsigned char *p, size_t n) const
{
    Box b;
    for (size_t at = 0; at < n && readBox(p + at, n - at, b); at += b.length) {
        if (isType(b.type, "traf") && trackFragmentEncrypts(b.body, b.bodyLength, m_tracks))
            return true;
        if (b.cut)
            break;
    }
    return false;
}

DrmProtection::FragmentWalk::Step DrmProtection::FragmentWalk::advance(int64_t total, const ByteSource &bytes)
{
    using State = HeadVerdict::State;
    Step step;
    const auto stop = [&step](State state) {
        step.state = state;
        return step;
    };
    const auto need = [&step](int64_t first, int64_t end) {
        step.first = first;
        step.end = end;
        return step;
    };
    std::string header, box;
    for (;;) {
        if (total >= 0 && total - m_at < 8)
            return stop(State::Clear);
        const int64_t headerEnd = total >= 0 ? std::min(total, m_at + 16) : m_at + 16;
        if (!bytes(m_at, headerEnd, header) || header.size() != static_cast<size_t>(headerEnd - m_at))
            return need(m_at, headerEnd);
        const auto *h = reinterpret_cast<const unsigned char *>(header.data());
        const uint64_t size = topBoxSize(header, m_at, total);
        if (size == 0 || (m_at == 0 && !opensIsoMedia(h + 4)))
            return stop(State::Unknown);
        const bool movie = isType(h + 4, "moov"), fragment = isType(h + 4, "moof");
        if (movie || fragment) {
            if (size > static_cast<uint64_t>(kMaxMovieBytes))
                return stop(State::Unknown);
            const int64_t end = m_at + static_cast<int64_t>(size);
            if (!bytes(m_at, end, box) || box.size() != size)
                return need(m_at, end);
            const auto *p = reinterpret_cast<const unsigned char *>(box.data());
            Box b;
            readBox(p, box.size(), b);
            IsoReading names; // the systems a pssh box names, for the sentence
            names.scan(p, box.size(), 0);
            for (const std::string &id : names.systems)
                if (std::find(m_systems.begin(), m_systems.end(), id) == m_systems.end())
                    m_systems.push_back(id);
            if (movie) {
                m_movieRead = true;
                m_tracks.clear();
                Box t;
                for (size_t in = 0; in < b.bodyLength && readBox(b.body + in, b.bodyLength - in, t); in += t.length) {
                    if (isType(t.type, "trak")) {
                        m_tracks.emplace_back();
                        readTrack(t.body, t.bodyLength, m_tracks.back(), 0);
                    }
                    if (t.cut)
                        break;
                }
            } else {
                ++m_fragments;
                if (m_movieRead && fragmentEncrypts(b.body, b.bodyLength)) {
                    DrmProtection out;
                    out.found = true;
                    for (const std::string &id : m_systems)
                        out.add(id);
                    step.systems = out.systems;
                    step.fragment = m_fragments;
                    return stop(State::Protected);
                }
            }
        }
        m_at += static_cast<int64_t>(size);
    }
}
