#include "controls/PlainText.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

QString breakToFit(const QString &text, const QFontMetrics &metrics, int width, int tier = 0)
{
    static const QString separators[] = {QStringLiteral("/\\"), QStringLiteral("_-.,;:?&=+")};
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QString out;
    if (tier < 2) {
        qsizetype from = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (!separators[tier].contains(text.at(at)) || at + 1 == text.size())
                continue;
            out += breakToFit(text.mid(from, at + 1 - from), metrics, width, tier + 1) + PlainText::ZeroWidthSpace;
            from = at + 1;
        }
        return out + breakToFit(text.mid(from), metrics, width, tier + 1);
    }
    QList<qsizetype> ends; // where each letter, as a reader counts them, ends
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = letters.toNextBoundary(); at > 0; at = letters.toNextBoundary())
        ends.append(at);
    // Each line the most letters that fit: first added up from each letter's own width (each
    // different letter measured once), then the line measured whole and corrected, so a word of
    // thousands of letters is measured a few times a line, not once a letter.
    QHash<QString, int> advances;
    const auto letterWidth = [&](qsizetype i) {
        const qsizetype start = i ? ends[i - 1] : 0;
        const QString letter = text.mid(start, ends[i] - start);
        auto known = advances.constFind(letter);
        if (known == advances.constEnd())
            known = advances.insert(letter, metrics.horizontalAdvance(letter));
        return *known;
    };
    const auto fits = [&](qsizetype from, qsizetype to) {
        const qsizetype start = from ? ends[from - 1] : 0;
        return metrics.horizontalAdvance(text.mid(start, ends[to - 1] - start)) <= width;
    };
    for (qsizetype from = 0; from < ends.size();) {
        qsizetype to = from + 1; // a letter wider than width stands alone
        for (int sum = letterWidth(from); to < ends.size() && sum + letterWidth(to) <= width; ++to)
            sum += letterWidth(to);
        while (to - from > 1 && !fits(from, to))
            --to;
        while (to < ends.size() && fits(from, to + 1))
            ++to;
        const qsizetype start = from ? ends[from - 1] : 0;
        if (!out.isEmpty())
            out += PlainText::ZeroWidthSpace;
        out += text.mid(start, ends[to - 1] - start);
        from = to;
    }
    return out;
}

} // namespace

namespace PlainText {

QString breakLongWords(const QString &text, const QFontMetrics &metrics, int width)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString out;
    qsizetype done = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(done, m.capturedStart() - done) + breakToFit(m.captured(), metrics, width);
        done = m.capturedEnd();
    }
    return out + text.mid(done);
}

QString toRichText(const QString &text, const QFontMetrics &metrics, int width)
{
    // pre-wrap keeps the spaces a name holds and still wraps between words; each line of the
    // text is a line of the tip.
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines << breakLongWords(line, metrics, width).toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(lines.join(QStringLiteral("<br>")));
}

QString asTitle(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void keepPlain(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own, made when it is first set.
    for (QLabel *label : box->findChildren<QLabel *>())
        if (label->objectName().startsWith(QLatin1String("qt_msgbox_")))
            label->setTextFormat(Qt::PlainText);
}

} // namespace PlainText
