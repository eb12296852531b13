#include "platform/AddressBlanks.h"

#include <QChar>
#include <QRegularExpression>

namespace AddressBlanks {

bool isBlank(char32_t c)
{
    if (QChar::isSpace(c))
        return true;
    // Unicode's Default_Ignorable_Code_Point: drawn as nothing, so a user cannot see them in
    // what was pasted (U+180E, once white space, is among them).
    return c == 0x00ad || c == 0x034f || c == 0x061c || c == 0x115f || c == 0x1160 || c == 0x17b4 || c == 0x17b5
           || (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e)
           || (c >= 0x2060 && c <= 0x206f) || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || c == 0xffa0
           || (c >= 0xfff0 && c <= 0xfff8) || (c >= 0x1bca0 && c <= 0x1bca3) || (c >= 0x1d173 && c <= 0x1d17a)
           || (c >= 0xe0000 && c <= 0xe0fff);
}

QString trimmed(QStringView text)
{
    // By code points: a tag or a supplementary selector is a surrogate pair.
    qsizetype from = 0;
    while (from < text.size()) {
        const bool pair = from + 1 < text.size() && text[from].isHighSurrogate() && text[from + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[from], text[from + 1]) : text[from].unicode();
        if (!isBlank(c))
            break;
        from += pair ? 2 : 1;
    }
    qsizetype to = text.size();
    while (to > from) {
        const bool pair = to - 2 >= from && text[to - 1].isLowSurrogate() && text[to - 2].isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[to - 2], text[to - 1]) : text[to - 1].unicode();
        if (!isBlank(c))
            break;
        to -= pair ? 2 : 1;
    }
    return text.mid(from, to - from).toString();
}

const QRegularExpression &lineBreak()
{
    static const QRegularExpression expression(QStringLiteral("\\r\\n|[\\n\\r\\x{0b}\\x{0c}\\x{85}\\x{2028}\\x{2029}]"));
    return expression;
}

} // namespace AddressBlanks
