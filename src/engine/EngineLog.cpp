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

// Where the word an address stands in ends: at a blank, a quote or a tag.
bool endsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' || c == '<' || c == '>';
}

// Where a line ends for the mask: a line end, a quote or a tag.
bool endsLine(char c)
{
    return endsWord(c) && c != ' ' && c != '\t';
}

bool startsWithAt(const std::string &text, size_t i, const char *ascii, bool anyCase)
{
    for (size_t k = 0; ascii[k]; ++k) {
        if (i + k >= text.size())
            return false;
        char c = text[i + k];
        if (anyCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != ascii[k])
            return false;
    }
    return true;
}

// One pass over a text. The word around a position (its end and last "@") is kept, so a long
// word is read once however many places in it are looked at.
class Scan
{
public:
    explicit Scan(const std::string &text) : m_text(text) {}

    std::string masked()
    {
        std::string out;
        size_t copied = 0;
        bool changed = false;
        size_t i = 0;
        while (i < m_text.size()) {
            const size_t start = authorityAt(i);
            if (start == npos) {
                ++i;
                continue;
            }
            size_t end = start;
            while (end < m_text.size() && !endsAuthority(m_text[end]))
                ++end;
            const size_t sign = userInfoEnd(start, end);
            if (sign != npos) {
                // The first ":" before the "@" ends the user name; without one the user part is
                // masked whole, as it is often a token.
                const size_t colon = m_text.find(':', start);
                const size_t from = colon < sign ? colon + 1 : start;
                out.append(m_text, copied, from - copied);
                out += "***";
                copied = sign;
                changed = true;
                end = std::max(end, sign + 1);
            }
            i = end;
        }
        if (!changed)
            return m_text;
        out.append(m_text, copied, npos);
        return out;
    }

private:
    static constexpr size_t npos = std::string::npos;

    // The end of the word at i (i inside it) and its last "@" (npos when none).
    void word(size_t i, size_t *end, size_t *lastSign)
    {
        if (i < m_wordFrom || i >= m_wordEnd) {
            m_wordFrom = i;
            while (m_wordFrom > 0 && !endsWord(m_text[m_wordFrom - 1]))
                --m_wordFrom;
            m_wordEnd = i;
            m_wordSign = npos;
            for (size_t k = m_wordFrom; k < m_text.size() && !endsWord(m_text[k]); ++k, m_wordEnd = k)
                if (m_text[k] == '@')
                    m_wordSign = k;
        }
        *end = m_wordEnd;
        *lastSign = m_wordSign;
    }

    // A word "user:password@host" with no scheme: the application's address bar takes it as http
    // and logs in with it. The password may hold a raw "/", "?" or "#" before its "@". "mailto:"
    // names a mail address, and "name://" is a scheme.
    bool bareLoginAt(size_t i)
    {
        if (i > 0 && !beginsWord(m_text[i - 1]))
            return false;
        size_t colon = i;
        while (colon < m_text.size() && inUserName(m_text[colon]))
            ++colon;
        if (colon == i || colon >= m_text.size() || m_text[colon] != ':'
            || (colon - i == 6 && startsWithAt(m_text, i, "mailto", true)) || startsWithAt(m_text, colon + 1, "//", false)
            || startsWithAt(m_text, colon + 1, "\\/\\/", false))
            return false;
        size_t end = 0;
        size_t sign = npos;
        word(colon, &end, &sign);
        return sign != npos && sign > colon && sign + 1 < m_text.size() && beginsHost(m_text[sign + 1]);
    }

    // Where an authority starts at i, or npos: after "//" (any scheme or none), after "\/\/" as
    // JSON escapes it, at a word starting "www.", which the application takes as http, or at a
    // word "user:password@host".
    size_t authorityAt(size_t i)
    {
        if (startsWithAt(m_text, i, "//", false))
            return i + 2;
        if (startsWithAt(m_text, i, "\\/\\/", false))
            return i + 4;
        if (startsWithAt(m_text, i, "www.", true) && (i == 0 || !joinsWord(m_text[i - 1])))
            return i;
        if (bareLoginAt(i))
            return i;
        return npos;
    }

    // Whether an authority can be read as holding a login: an "@", or a ":" (a host's port reads
    // as a password to one who reads up to a later "@"). A user name never starts with "[".
    bool loginShaped(size_t from, size_t to) const
    {
        const bool bracketed = from < to && m_text[from] == '[';
        for (size_t k = from; k < to; ++k)
            if (m_text[k] == '@' || (!bracketed && m_text[k] == ':'))
                return true;
        return false;
    }

    size_t lastSignIn(size_t from, size_t to) const
    {
        for (size_t k = to; k > from; --k)
            if (m_text[k - 1] == '@')
                return k - 1;
        return npos;
    }

    // Where the user information of the authority [start, end) ends, or npos: its last "@";
    // where a password may hold a raw "/", "?", "#" or blank, a later "@" of the word (after a
    // blank, of the next word with one), up to another address. Any reading that makes text a
    // password hides it.
    size_t userInfoEnd(size_t start, size_t end)
    {
        const size_t sign = lastSignIn(start, end);
        if (end >= m_text.size() || !loginShaped(start, end))
            return sign;
        const char stop = m_text[end];
        if (!endsWord(stop)) {
            size_t k = end;
            while (k < m_text.size() && !endsWord(m_text[k]) && (k == end || authorityAt(k) == npos))
                ++k;
            const size_t later = lastSignIn(end, k);
            return later != npos ? later : sign;
        }
        if (sign != npos || (stop != ' ' && stop != '\t'))
            return sign;
        size_t k = end;
        while (k < m_text.size() && !endsLine(m_text[k]) && authorityAt(k) == npos) {
            size_t wordEnd = k;
            while (wordEnd < m_text.size() && !endsWord(m_text[wordEnd]) && (wordEnd == k || authorityAt(wordEnd) == npos))
                ++wordEnd;
            if (const size_t later = lastSignIn(k, wordEnd); later != npos)
                return later;
            k = wordEnd;
            while (k < m_text.size() && (m_text[k] == ' ' || m_text[k] == '\t'))
                ++k;
        }
        return npos;
    }

    const std::string &m_text;
    size_t m_wordFrom = 0;
    size_t m_wordEnd = 0;
    size_t m_wordSign = npos;
};

} // namespace

namespace EngineLog {

// The log travels with feedback reports: an address's password (or a user part alone, often a
// token) is masked, "http://alice:***@host/". The same rule as the application's logs, on bytes.
std::string masked(const std::string &text)
{
    return Scan(text).masked();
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
