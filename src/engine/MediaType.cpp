/*
 * Reduces a written media type to its lower-cased essence, then tells video from audio by that
 * essence's leading name.
 */
#include "MediaType.h"

#include <cctype>

namespace MediaType {

std::string essence(const std::string &type)
{
    size_t begin = 0;
    while (begin < type.size() && std::isspace(static_cast<unsigned char>(type[begin])))
        ++begin;
    std::string out;
    for (size_t i = begin; i < type.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(type[i]);
        if (c == ';' || std::isspace(c))
            break;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

namespace {

bool isTopLevel(const std::string &type, const char *top, size_t length)
{
    const std::string e = essence(type);
    // With length 5, "video/mp4" and "video" match, but "videos/x" fails because the character
    // after the prefix is 's', not '/'.
    return e.compare(0, length, top) == 0 && (e.size() == length || e[length] == '/');
}

} // namespace

bool isVideo(const std::string &type)
{
    return isTopLevel(type, "video", 5);
}

bool isAudio(const std::string &type)
{
    return isTopLevel(type, "audio", 5);
}

} // namespace MediaType
