#pragma once

// Matroska/WebM bytes built element by element, for tests of what a file's tracks show:
// identifiers as written in the format, sizes as eight-byte variable-length integers.
// Header-only; the standard library only.
#include <cstdint>
#include <string>

namespace MatroskaBytes {

inline std::string element(uint32_t id, const std::string &body, bool unknownSize = false)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0 || shift == 0)
            out += static_cast<char>((id >> shift) & 0xFF);
    out += '\x01';
    const uint64_t size = unknownSize ? 0x00FFFFFFFFFFFFFFull : body.size();
    for (int shift = 48; shift >= 0; shift -= 8)
        out += static_cast<char>((size >> shift) & 0xFF);
    return out + body;
}

inline std::string number(uint32_t id, uint64_t value)
{
    return element(id, std::string(1, static_cast<char>(value)));
}

inline std::string header()
{
    return element(0x1A45DFA3, element(0x4282, "webm") + number(0x4287, 4) + number(0x4285, 2));
}

// A content encoding of a track: encrypted with AES and a key identifier, or only compressed.
inline std::string encryptedContent(uint64_t algorithm = 5, bool keyId = true)
{
    const std::string encryption = number(0x47E1, algorithm) + (keyId ? element(0x47E2, std::string(16, '\x42')) : std::string());
    return element(0x6D80, element(0x6240, number(0x5032, 1) + number(0x5033, 1) + element(0x5035, encryption)));
}

inline std::string compressedContent()
{
    return element(0x6D80, element(0x6240, number(0x5033, 0) + element(0x5034, number(0x4254, 3))));
}

inline std::string track(uint64_t number_, const char *codec, const std::string &content = {})
{
    return element(0xAE, number(0xD7, number_) + number(0x83, 1) + element(0x86, codec) + content);
}

inline std::string tracks(const std::string &entries) { return element(0x1654AE6B, entries); }

// A cluster of one block of bytes that stand for the media.
inline std::string cluster(size_t bytes)
{
    return element(0x1F43B675, number(0xE7, 0) + element(0xA3, std::string("\x81\0\0\x80", 4) + std::string(bytes, '\x5A')));
}

inline std::string segment(const std::string &children, bool live = false)
{
    return element(0x18538067, children, live);
}

} // namespace MatroskaBytes
