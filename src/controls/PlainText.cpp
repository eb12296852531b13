#include "controls/PlainText.h"

#include <QFontMetrics>
#include <QLabel>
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
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    QString stretch; // since the last break
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = letters.toNextBoundary();
        if (to < 0)
            to = text.size();
        const QString letter = text.mid(from, to - from);
        if (!stretch.isEmpty() && metrics.horizontalAdvance(stretch + letter) > width) {
            out += PlainText::ZeroWidthSpace;
            stretch.clear();
        }
        out += letter;
        stretch += letter;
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
