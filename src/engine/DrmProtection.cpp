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
    for (int boxes = 0; boxes < 256 && end - at >= 8; ++boxes) {
        unsigned char header[16];
        if (!readAt(fd, at, header, 8))
            break;
        uint64_t size = be32(header);
        const unsigned char *type = header + 4;
        // Only a file that opens with a box of ISO media is read further.
        if (boxes == 0 && !isType(type, "ftyp") && !isType(type, "styp") && !isType(type, "moov")
            && !isType(type, "moof") && !isType(type, "free") && !isType(type, "skip") && !isType(type, "wide")
            && !isType(type, "mdat") && !isType(type, "sidx") && !isType(type, "pdin"))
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
            // The movie box names every track; a fragment after it adds nothing new.
            if (isType(type, "moov") || out.found)
                break;
        }
        at += static_cast<int64_t>(size);
    }
    return out;
}
