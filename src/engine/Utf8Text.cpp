/*
 * Byte-level text helpers over std::string that keep no state between calls. append encodes one
 * code point as UTF-8, lower changes only ASCII letters, and fields splits a line on a single
 * separator byte.
 */
#include "Utf8Text.h"

#include <algorithm>

void Utf8Text::append(std::string &out, unsigned long cp)
{
    // The byte count is chosen by range. For example, U+00E9 is below 0x800, so it gives
    // 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf8Text::lower(std::string s)
{
    // Bytes of 0x80 and above are passed through untouched, so the lead and continuation bytes of
    // a multi-byte character never change.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
    return s;
}

std::vector<std::string> Utf8Text::fields(const std::string &line, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = line.find(separator, start);
        // When no separator remains, npos takes the rest of the line. A trailing separator
        // therefore yields a final empty field.
        out.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}
