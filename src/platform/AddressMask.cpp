#include "platform/AddressMask.h"

#include <algorithm>

namespace {

// Every character the rule looks at is ASCII, so one rule serves UTF-16 text and raw bytes.
char32_t unitAt(const QString &text, qsizetype i) { return text[i].unicode(); }
char32_t unitAt(const QByteArray &bytes, qsizetype i) { return static_cast<unsigned char>(bytes[i]); }

// A backslash does not end it: it may stand in a user name ("DOMAIN\user:password@").
bool endsAuthority(char32_t c)
{
    return c == u'/' || c == u'?' || c == u'#' || c == u'"' || c == u' ' || c == u'\t' || c == u'\n'
           || c == u'\r' || c == u'\f' || c == u'\v';
}

// A letter, digit or one of the characters that join a word to a following "www.": such a
// "www." is inside a name ("mywww.host"), not the start of an address.
bool joinsWord(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'
           || c == u'_' || c == u'%' || c == u'+';
}

template <typename Text>
bool startsWithAt(const Text &text, qsizetype i, const char *ascii, bool anyCase)
{
    for (qsizetype k = 0; ascii[k]; ++k) {
        if (i + k >= text.size())
            return false;
        char32_t c = unitAt(text, i + k);
        if (anyCase && c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != static_cast<unsigned char>(ascii[k]))
            return false;
    }
    return true;
}

// What may stand before a word: the start of an address written without a scheme. Not "="
// or "&": inside an address's query an "@" is the page's own.
bool beginsWord(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == u'"' || c == u'\''
           || c == u'(' || c == u'<' || c == u'>' || c == u'[' || c == u'{';
}

bool inUserName(char32_t c)
{
    return joinsWord(c) || c == u'~' || c == u'!' || c == u'$' || c == u'*' || c == u'\\' || c >= 0x80;
}

bool beginsHost(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'[' || c >= 0x80;
}

// Where the word an address stands in ends: at a blank, a quote or a tag, as it is written in
// a log line, a message or a property list.
bool endsWord(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == u'"' || c == u'<'
           || c == u'>';
}

// Where a line of a log or a message ends for the mask: a line end, a quote or a tag.
bool endsLine(char32_t c)
{
    return endsWord(c) && c != u' ' && c != u'\t';
}

void appendMask(QString &out) { out += AddressMask::Masked; }
void appendMask(QByteArray &out) { out.append(AddressMask::Masked.data(), AddressMask::Masked.size()); }

// One pass over a text. The word around a position (its end and last "@") is kept, so a long
// word is read once however many places in it are looked at.
template <typename Text>
class Scan
{
public:
    explicit Scan(const Text &text) : m_text(text) {}

    Text masked()
    {
        Text out;
        qsizetype copied = 0;
        bool changed = false;
        qsizetype i = 0;
        while (i < m_text.size()) {
            const qsizetype start = authorityAt(i);
            if (start < 0) {
                ++i;
                continue;
            }
            qsizetype end = start;
            while (end < m_text.size() && !endsAuthority(at(end)))
                ++end;
            const qsizetype sign = userInfoEnd(start, end);
            if (sign >= 0) {
                // The first ":" before the "@" ends the user name; without one the user part is
                // masked whole, as it is often a token.
                qsizetype from = start;
                while (from < sign && at(from) != u':')
                    ++from;
                from = from < sign ? from + 1 : start;
                out += m_text.mid(copied, from - copied);
                appendMask(out);
                copied = sign;
                changed = true;
                end = std::max(end, sign + 1);
            }
            i = end;
        }
        if (!changed)
            return m_text;
        out += m_text.mid(copied);
        return out;
    }

private:
    char32_t at(qsizetype i) const { return unitAt(m_text, i); }

    // The end of the word at i (i inside it) and its last "@" (-1 when none).
    void word(qsizetype i, qsizetype *end, qsizetype *lastSign)
    {
        if (i < m_wordFrom || i >= m_wordEnd) {
            m_wordFrom = i;
            while (m_wordFrom > 0 && !endsWord(at(m_wordFrom - 1)))
                --m_wordFrom;
            m_wordEnd = i;
            m_wordSign = -1;
            for (qsizetype k = m_wordFrom; k < m_text.size() && !endsWord(at(k)); ++k, m_wordEnd = k)
                if (at(k) == u'@')
                    m_wordSign = k;
        }
        *end = m_wordEnd;
        *lastSign = m_wordSign;
    }

    // A word "user:password@host" with no scheme: the address bar takes it as http and logs in
    // with it. The password may hold a raw "/", "?" or "#" before its "@". "mailto:" names a mail
    // address, and "name://" is a scheme.
    bool bareLoginAt(qsizetype i)
    {
        if (i > 0 && !beginsWord(at(i - 1)))
            return false;
        qsizetype colon = i;
        while (colon < m_text.size() && inUserName(at(colon)))
            ++colon;
        if (colon == i || colon >= m_text.size() || at(colon) != u':'
            || (colon - i == 6 && startsWithAt(m_text, i, "mailto", true)) || startsWithAt(m_text, colon + 1, "//", false)
            || startsWithAt(m_text, colon + 1, "\\/\\/", false))
            return false;
        qsizetype end = 0;
        qsizetype sign = -1;
        word(colon, &end, &sign);
        return sign > colon && sign + 1 < m_text.size() && beginsHost(at(sign + 1));
    }

    // Where an authority starts at i, or -1: after "//" (any scheme or none), after "\/\/" as
    // JSON escapes it, at a word starting "www.", or at a word "user:password@host".
    qsizetype authorityAt(qsizetype i)
    {
        if (startsWithAt(m_text, i, "//", false))
            return i + 2;
        if (startsWithAt(m_text, i, "\\/\\/", false))
            return i + 4;
        if (startsWithAt(m_text, i, "www.", true) && (i == 0 || !joinsWord(at(i - 1))))
            return i;
        if (bareLoginAt(i))
            return i;
        return -1;
    }

    // Whether an authority can be read as holding a login: an "@", or a ":" (a host's port reads
    // as a password to one who reads up to a later "@"). A user name never starts with "[": a
    // ":" after an IPv6 host is its port.
    bool loginShaped(qsizetype from, qsizetype to) const
    {
        const bool bracketed = from < to && at(from) == u'[';
        for (qsizetype k = from; k < to; ++k)
            if (at(k) == u'@' || (!bracketed && at(k) == u':'))
                return true;
        return false;
    }

    qsizetype lastSignIn(qsizetype from, qsizetype to) const
    {
        for (qsizetype k = to - 1; k >= from; --k)
            if (at(k) == u'@')
                return k;
        return -1;
    }

    // Where the user information of the authority [start, end) ends, or -1: its last "@", as
    // the address bar reads it. Where a password may hold a raw "/", "?", "#" or blank (the
    // authority ended early and could be a login), it may reach a later "@" of the word (after a
    // blank, of the next word with one), up to another address; one reading is enough to hide
    // it: masking a page's own "@" with it hides more than needed, never less.
    qsizetype userInfoEnd(qsizetype start, qsizetype end)
    {
        const qsizetype sign = lastSignIn(start, end);
        if (end >= m_text.size() || !loginShaped(start, end))
            return sign;
        const char32_t stop = at(end);
        if (!endsWord(stop)) {
            qsizetype k = end;
            while (k < m_text.size() && !endsWord(at(k)) && (k == end || authorityAt(k) < 0))
                ++k;
            const qsizetype later = lastSignIn(end, k);
            return later >= 0 ? later : sign;
        }
        if (sign >= 0 || (stop != u' ' && stop != u'\t'))
            return sign;
        qsizetype k = end;
        while (k < m_text.size() && !endsLine(at(k)) && authorityAt(k) < 0) {
            qsizetype wordEnd = k;
            while (wordEnd < m_text.size() && !endsWord(at(wordEnd)) && (wordEnd == k || authorityAt(wordEnd) < 0))
                ++wordEnd;
            if (const qsizetype later = lastSignIn(k, wordEnd); later >= 0)
                return later;
            k = wordEnd;
            while (k < m_text.size() && (at(k) == u' ' || at(k) == u'\t'))
                ++k;
        }
        return -1;
    }

    const Text &m_text;
    qsizetype m_wordFrom = 0;
    qsizetype m_wordEnd = 0;
    qsizetype m_wordSign = -1;
};

} // namespace

QString AddressMask::masked(const QString &text)
{
    return Scan<QString>(text).masked();
}

QByteArray AddressMask::masked(const QByteArray &bytes)
{
    return Scan<QByteArray>(bytes).masked();
}

QString AddressMask::withoutUserInfo(const QString &url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return url;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    const qsizetype sign = end > start ? url.lastIndexOf(u'@', end - 1) : -1;
    return sign >= start ? url.left(start) + url.mid(sign + 1) : url;
}
