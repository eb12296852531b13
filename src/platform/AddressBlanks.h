#pragma once

#include <QString>
#include <QStringView>

class QRegularExpression;

// What a paste or a typed line leaves around an address: white space of every kind (no-break,
// ideographic, line and paragraph separators) and the marks that travel unseen with copied text
// (zero-width spaces and joiners, word joiner, byte-order mark, bidi marks and isolates, soft
// hyphen, variation selectors, tags). The application's start, its hand-off and the helper's
// "-u" all read an address through this, so the same text gives the same address everywhere.
namespace AddressBlanks {

// White space, or a code point the text shows as nothing (Unicode's default ignorable ones).
bool isBlank(char32_t codePoint);
// text without the blanks before and after it; blanks inside are the address's own.
QString trimmed(QStringView text);
// What ends a line of a pasted list: a newline, a carriage return, a vertical tab, a form feed,
// NEL and the Unicode line and paragraph separators.
const QRegularExpression &lineBreak();

} // namespace AddressBlanks
