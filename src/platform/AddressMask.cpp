#include "platform/AddressMask.h"

namespace {

bool endsAuthority(QChar c) { return c == u'/' || c == u'?' || c == u'#' || c == u'\\' || c.isSpace() || c == u'"'; }

} // namespace

QString AddressMask::masked(const QString &text)
{
    const QLatin1StringView schemeEnd("://");
    qsizetype at = text.indexOf(schemeEnd);
    if (at < 0)
        return text;
    QString out;
    qsizetype copied = 0;
    while (at >= 0) {
        const qsizetype start = at + schemeEnd.size();
        qsizetype end = start;
        while (end < text.size() && !endsAuthority(text[end]))
            ++end;
        // The last "@" of the authority ends the user information (an unescaped "@" in a
        // password stays inside it).
        const qsizetype sign = text.lastIndexOf(u'@', end - 1);
        if (sign >= start) {
            const qsizetype colon = text.indexOf(u':', start);
            out += QStringView(text).mid(copied, start - copied);
            if (colon >= 0 && colon < sign)
                out += QStringView(text).mid(start, colon + 1 - start);
            out += Masked;
            copied = sign;
        }
        at = text.indexOf(schemeEnd, end);
    }
    out += QStringView(text).mid(copied);
    return out;
}
