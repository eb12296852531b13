#include "DrmProtection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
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

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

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

bool isType(const unsigned char *type, const char *name)
{
    return memcmp(type, name, 4) == 0;
}

constexpr const char *kPiffTrackEncryption = "8974dbce7be74c5184f97148f9882554";
constexpr const char *kPiffSampleEncryption = "a2394f525a9b4f14a2446c427c648df4";
constexpr const char *kPiffProtectionSystem = "d08a4f1810f34a82b6c832d8aba183d3";

// Boxes that open ISO media at its top level: a file, an init section, a piece of a stream.
bool opensIsoMedia(const unsigned char *type)
{
    for (const char *name : {"ftyp", "styp", "moov", "moof", "free", "skip", "wide", "mdat", "sidx", "pdin", "emsg", "prft"})
        if (isType(type, name))
            return true;
    return false;
}

// Boxes whose body is nothing but more boxes, on the way to sample entries and pssh boxes.
bool isContainer(const unsigned char *type)
{
    for (const char *name : {"moov", "trak", "mdia", "minf", "stbl", "mvex", "moof", "traf", "edts", "dinf", "sinf", "schi"})
        if (isType(type, name))
            return true;
    return false;
}

void scan(const unsigned char *p, size_t n, int depth, DrmProtection &out)
{
    size_t at = 0;
    while (n - at >= 8) {
        uint64_t size = be32(p + at);
        const unsigned char *type = p + at + 4;
        size_t header = 8;
        if (size == 1) {
            if (n - at < 16)
                break;
            size = be64(p + at + 8);
            header = 16;
        } else if (size == 0) {
            size = n - at;
        }
        if (size < header)
            break;
        // A box cut off (an init section read in part) is read as far as it goes.
        const size_t length = static_cast<size_t>(std::min<uint64_t>(size, n - at));
        const unsigned char *body = p + at + header;
        const size_t bodyLength = length - header;
        if (isType(type, "encv") || isType(type, "enca") || isType(type, "encs") || isType(type, "enct")
            || isType(type, "tenc") || isType(type, "senc")) {
            out.found = true;
        } else if (isType(type, "uuid") && bodyLength >= 16) {
            // PIFF, the older Smooth Streaming form of the same boxes: a track encryption box,
            // a sample encryption box and a pssh box of its own, each known by its user type.
            const std::string userType = hexOf(body, 16);
            if (userType == kPiffTrackEncryption || userType == kPiffSampleEncryption)
                out.found = true;
            else if (userType == kPiffProtectionSystem) {
                out.found = true;
                if (bodyLength >= 36)
                    out.add(hexOf(body + 20, 16));
            }
        } else if (isType(type, "pssh")) {
            out.found = true;
            // Version and flags, then the system's 16-byte identifier.
            if (bodyLength >= 20)
                out.add(hexOf(body + 4, 16));
        } else if (isType(type, "schm")) {
            if (bodyLength >= 8) {
                const unsigned char *scheme = body + 4;
                if (isType(scheme, "cenc") || isType(scheme, "cbcs") || isType(scheme, "cens") || isType(scheme, "cbc1"))
                    out.found = true;
            }
        } else if (depth < 12 && isType(type, "stsd")) {
            if (bodyLength >= 8)
                scan(body + 8, bodyLength - 8, depth + 1, out);
        } else if (depth < 12 && isContainer(type)) {
            scan(body, bodyLength, depth + 1, out);
        }
        if (length < size)
            break;
        at += length;
    }
}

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
    if (data && size >= 8)
        scan(reinterpret_cast<const unsigned char *>(data), size, 0, out);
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
            out.merge(ofIsoBytes(box.data(), box.size()));
            // The movie box names every track, the first fragment whether its samples are
            // encrypted (a sample encryption box where the movie box says nothing); later
            // fragments add nothing new.
            (isType(type, "moov") ? movieRead : fragmentRead) = true;
            if ((movieRead && fragmentRead) || out.found)
                break;
        }
        at += static_cast<int64_t>(size);
    }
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
    return ofIsoBytes(data, size);
}

DrmProtection DrmProtection::ofPieceBytes(const char *data, size_t size)
{
    // A transport stream's packets or a later WebM cluster open with neither; their bytes are
    // never read as boxes.
    if (data && size >= 8 && opensIsoMedia(reinterpret_cast<const unsigned char *>(data) + 4))
        return ofIsoBytes(data, size);
    return ofMatroskaBytes(data, size);
}

DrmProtection DrmProtection::ofMediaFile(int fd)
{
    const DrmProtection matroska = ofMatroskaFile(fd);
    return matroska.found ? matroska : ofIsoFile(fd);
}
