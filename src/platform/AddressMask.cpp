#include "platform/AddressMask.h"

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

// A word "user:password@host" with no scheme: the address bar takes it as http and logs in with
// it. "mailto:" names a mail address.
template <typename Text>
bool bareLoginAt(const Text &text, qsizetype i)
{
    if (i > 0 && !beginsWord(unitAt(text, i - 1)))
        return false;
    qsizetype colon = i;
    while (colon < text.size() && inUserName(unitAt(text, colon)))
        ++colon;
    if (colon == i || colon >= text.size() || unitAt(text, colon) != u':'
        || (colon - i == 6 && startsWithAt(text, i, "mailto", true)))
        return false;
    qsizetype sign = -1;
    for (qsizetype k = colon + 1; k < text.size() && !endsAuthority(unitAt(text, k)); ++k)
        if (unitAt(text, k) == u'@')
            sign = k;
    return sign > 0 && sign + 1 < text.size() && beginsHost(unitAt(text, sign + 1));
}

// Where an authority starts at i, or -1.
template <typename Text>
qsizetype authorityAt(const Text &text, qsizetype i)
{
    if (startsWithAt(text, i, "//", false))
        return i + 2;
    if (startsWithAt(text, i, "\\/\\/", false))
        return i + 4;
    if (startsWithAt(text, i, "www.", true) && (i == 0 || !joinsWord(unitAt(text, i - 1))))
        return i;
    if (bareLoginAt(text, i))
        return i;
    return -1;
}

// Whether the host and port of an authority cannot be what they seem: a ":" after the host (an
// IPv6 host in brackets has its own) followed by something that is no port number. A password
// holding a raw "/", "?" or "#" ends the authority early and leaves "user:Raw" here.
template <typename Text>
bool brokenHostPort(const Text &text, qsizetype from, qsizetype to)
{
    qsizetype colon = from;
    if (from < to && unitAt(text, from) == u'[') {
        while (colon < to && unitAt(text, colon) != u']')
            ++colon;
        ++colon;
    }
    while (colon < to && unitAt(text, colon) != u':')
        ++colon;
    for (qsizetype k = colon + 1; k < to; ++k)
        if (unitAt(text, k) < u'0' || unitAt(text, k) > u'9')
            return true;
    return false;
}

// Where the word an address stands in ends: at a blank, a quote or a tag, as it is written in
// a log line, a message or a property list.
bool endsWord(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == u'"' || c == u'<'
           || c == u'>';
}

void appendMask(QString &out) { out += AddressMask::Masked; }
void appendMask(QByteArray &out) { out.append(AddressMask::Masked.data(), AddressMask::Masked.size()); }

template <typename Text>
Text maskedIn(const Text &text)
{
    Text out;
    qsizetype copied = 0;
    bool changed = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = authorityAt(text, i);
        if (start < 0) {
            ++i;
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && !endsAuthority(unitAt(text, end)))
            ++end;
        // The last "@" of the authority ends the user information (an unescaped "@" in a
        // password stays inside it); the first ":" before it ends the user name.
        qsizetype sign = -1;
        for (qsizetype k = end - 1; k >= start && sign < 0; --k)
            if (unitAt(text, k) == u'@')
                sign = k;
        // What stands for the host cannot be one: the password held a raw "/", "?" or "#",
        // and its "@" lies further on. The last "@" of the word ends it; masking a page's own
        // "@" with it hides more than needed, never less.
        if (end < text.size() && !endsWord(unitAt(text, end)) && brokenHostPort(text, sign + 1 > start ? sign + 1 : start, end)) {
            qsizetype wordEnd = end;
            while (wordEnd < text.size() && !endsWord(unitAt(text, wordEnd)))
                ++wordEnd;
            for (qsizetype k = wordEnd - 1; k >= end; --k)
                if (unitAt(text, k) == u'@') {
                    sign = k;
                    end = k + 1;
                    break;
                }
        }
        if (sign >= 0) {
            qsizetype from = start;
            while (from < sign && unitAt(text, from) != u':')
                ++from;
            from = from < sign ? from + 1 : start;
            out += text.mid(copied, from - copied);
            appendMask(out);
            copied = sign;
            changed = true;
        }
        i = end;
    }
    if (!changed)
        return text;
    out += text.mid(copied);
    return out;
}

} // namespace

QString AddressMask::masked(const QString &text)
{
    return maskedIn(text);
}

QByteArray AddressMask::masked(const QByteArray &bytes)
{
    return maskedIn(bytes);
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
