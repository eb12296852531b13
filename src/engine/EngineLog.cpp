#include "EngineLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
int g_fd = -1;
std::atomic<int> g_level{2};

const char *levelName(int level)
{
    switch (level) {
    case 0: return "ERROR";
    case 1: return "WARN ";
    case 2: return "INFO ";
    default: return "DEBUG";
    }
}

// A backslash does not end it: it may stand in a user name ("DOMAIN\user:password@").
bool endsAuthority(char c)
{
    return c == '/' || c == '?' || c == '#' || c == '"' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A letter, digit or one of the characters that join a word to a following "www.": such a
// "www." is inside a name, not the start of an address.
bool joinsWord(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '%' || c == '+';
}

// What may stand before a word: the start of an address written without a scheme. Not "="
// or "&": inside an address's query an "@" is the page's own.
bool beginsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' || c == '\'' || c == '('
           || c == '<' || c == '>' || c == '[' || c == '{';
}

bool inUserName(char c)
{
    return joinsWord(c) || c == '~' || c == '!' || c == '$' || c == '*' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

bool beginsHost(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '[' || static_cast<unsigned char>(c) >= 0x80;
}

// A word "user:password@host" with no scheme: the application's address bar takes it as http and
// logs in with it. "mailto:" names a mail address.
bool bareLoginAt(const std::string &text, size_t i)
{
    if (i > 0 && !beginsWord(text[i - 1]))
        return false;
    size_t colon = i;
    while (colon < text.size() && inUserName(text[colon]))
        ++colon;
    if (colon == i || colon >= text.size() || text[colon] != ':')
        return false;
    if (colon - i == 6) {
        std::string head = text.substr(i, 6);
        std::transform(head.begin(), head.end(), head.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        if (head == "mailto")
            return false;
    }
    size_t sign = std::string::npos;
    for (size_t k = colon + 1; k < text.size() && !endsAuthority(text[k]); ++k)
        if (text[k] == '@')
            sign = k;
    return sign != std::string::npos && sign + 1 < text.size() && beginsHost(text[sign + 1]);
}

// Whether the host and port of an authority cannot be what they seem: a ":" after the host (an
// IPv6 host in brackets has its own) followed by something that is no port number. A password
// holding a raw "/", "?" or "#" ends the authority early and leaves "user:Raw" here.
bool brokenHostPort(const std::string &text, size_t from, size_t to)
{
    size_t colon = from;
    if (from < to && text[from] == '[') {
        while (colon < to && text[colon] != ']')
            ++colon;
        ++colon;
    }
    while (colon < to && text[colon] != ':')
        ++colon;
    for (size_t k = colon + 1; k < to; ++k)
        if (text[k] < '0' || text[k] > '9')
            return true;
    return false;
}

// Where the word an address stands in ends: at a blank, a quote or a tag.
bool endsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' || c == '<' || c == '>';
}

// Where an authority starts at i, or npos: after "//" (any scheme or none), after "\/\/" as JSON
// escapes it, at a word starting "www.", which the application takes as http, or at a word
// "user:password@host".
size_t authorityAt(const std::string &text, size_t i)
{
    if (text.compare(i, 2, "//") == 0)
        return i + 2;
    if (text.compare(i, 4, "\\/\\/") == 0)
        return i + 4;
    if (i + 4 <= text.size() && (i == 0 || !joinsWord(text[i - 1]))) {
        std::string head = text.substr(i, 4);
        std::transform(head.begin(), head.end(), head.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        if (head == "www.")
            return i;
    }
    if (bareLoginAt(text, i))
        return i;
    return std::string::npos;
}

} // namespace

namespace EngineLog {

// The log travels with feedback reports: an address's password (or a user part alone, often a
// token) is masked, "http://alice:***@host/". The same rule as the application's logs, on bytes.
std::string masked(const std::string &text)
{
    std::string out;
    size_t copied = 0;
    bool changed = false;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = authorityAt(text, i);
        if (start == std::string::npos) {
            ++i;
            continue;
        }
        size_t end = start;
        while (end < text.size() && !endsAuthority(text[end]))
            ++end;
        // The last "@" of the authority ends the user information; the first ":" before it
        // ends the user name.
        size_t sign = end > start ? text.rfind('@', end - 1) : std::string::npos;
        if (sign != std::string::npos && sign < start)
            sign = std::string::npos;
        // What stands for the host cannot be one: the password held a raw "/", "?" or "#", and
        // its "@" lies further on. The last "@" of the word ends it.
        if (end < text.size() && !endsWord(text[end]) && brokenHostPort(text, sign == std::string::npos ? start : sign + 1, end)) {
            size_t wordEnd = end;
            while (wordEnd < text.size() && !endsWord(text[wordEnd]))
                ++wordEnd;
            const size_t later = text.rfind('@', wordEnd - 1);
            if (later != std::string::npos && later >= end) {
                sign = later;
                end = later + 1;
            }
        }
        if (sign != std::string::npos) {
            const size_t colon = text.find(':', start);
            const size_t from = colon < sign ? colon + 1 : start;
            out.append(text, copied, from - copied);
            out += "***";
            copied = sign;
            changed = true;
        }
        i = end;
    }
    if (!changed)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

bool open(const std::string &path)
{
    // The log holds what the user downloaded and goes out with feedback: the owner's alone. A link
    // or a FIFO planted at its name is no log (no-block, so a FIFO cannot hold the download).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = fd;
    return true;
}

void setLevel(int level)
{
    g_level = level;
}

void close()
{
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = -1;
}

void write(int level, const char *format, va_list args)
{
    if (!format || level > g_level.load())
        return;
    // Format outside the lock; one write() per line keeps lines whole across
    // threads and processes appending to the same file.
    char head[96];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int n = snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03ld [%ld] %s ", local.tm_year + 1900,
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                           now.tv_nsec / 1000000, static_cast<long>(syscall(SYS_gettid)), levelName(level));
    if (n < 0)
        return;
    // The whole line is formatted and masked before it is cut: a cut inside an address would
    // hide its "@" from the mask and write the login's first part.
    va_list measure;
    va_copy(measure, args);
    const int m = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(head, static_cast<size_t>(std::min<int>(n, sizeof head - 1)));
    if (m > 0) {
        const size_t from = text.size();
        text.resize(from + static_cast<size_t>(m) + 1);
        vsnprintf(text.data() + from, static_cast<size_t>(m) + 1, format, args);
        text.resize(from + static_cast<size_t>(m));
    }
    std::string masked = EngineLog::masked(text);
    if (masked.size() > MaxLineBytes - 1) {
        // Not inside a UTF-8 sequence: the line stays readable text.
        size_t cut = MaxLineBytes - 1;
        while (cut > 0 && (static_cast<unsigned char>(masked[cut]) & 0xC0) == 0x80)
            --cut;
        masked.resize(cut);
    }
    masked += '\n';
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0) {
        ssize_t ignored = ::write(g_fd, masked.data(), masked.size());
        (void)ignored;
    }
}

void line(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(level, format, args);
    va_end(args);
}

} // namespace EngineLog
