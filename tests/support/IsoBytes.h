#pragma once

// ISO media (MP4) bytes built box by box, for tests of what a file's boxes show.
// Header-only; the standard library only.
#include <cstdint>
#include <string>

namespace IsoBytes {

// One box: 32-bit size, type, body.
inline std::string box(const char *type, const std::string &body)
{
    const uint32_t size = static_cast<uint32_t>(body.size() + 8);
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((size >> shift) & 0xff);
    return out + std::string(type, 4) + body;
}

// A full box: version and flags (all zero) before the body.
inline std::string fullBox(const char *type, const std::string &body)
{
    return box(type, std::string(4, '\0') + body);
}

} // namespace IsoBytes
