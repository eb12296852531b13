#include "controls/PlainGlyphs.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace PlainGlyphs {

namespace {

// Laid out as a label lays it out, with the desktop's fallback fonts: glyph 0 is the box a
// font draws for a character it lacks.
bool canDraw(const QString &character, const QFont &font)
{
    static QHash<QString, bool> known;
    const QString key = font.key() + QLatin1Char('\n') + character;
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    QTextLayout layout(character, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = false;
    bool box = false;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            drawn = true;
            box = box || glyph == 0;
        }
    }
    const bool ok = drawn && !box;
    known.insert(key, ok);
    return ok;
}

// Each character with its marks as one (a letter and its accent are drawn together).
template <typename Visit>
void eachCharacter(const QString &text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i + (text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
        visit(text.mid(i, end - i));
        i = end;
    }
}

bool needsNoGlyph(const QString &character)
{
    const char32_t c = character.toUcs4().value(0);
    return c < 0x20 || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format || QChar::category(c) == QChar::Mark_NonSpacing;
}

} // namespace

QString missing(const QString &text, const QFont &font)
{
    QString out;
    eachCharacter(text, [&](const QString &c) {
        if (!needsNoGlyph(c) && !canDraw(c, font))
            out += c;
    });
    return out;
}

QString drawable(const QString &text, const QFont &font)
{
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() < 0x80;
    if (plain)
        return text; // ASCII: every desktop font draws it
    QString out;
    out.reserve(text.size());
    eachCharacter(text, [&](const QString &c) {
        if (needsNoGlyph(c) || canDraw(c, font)) {
            out += c;
            return;
        }
        const QString compatible = c.normalized(QString::NormalizationForm_KC);
        out += compatible != c && missing(compatible, font).isEmpty() ? compatible : c;
    });
    return out;
}

void drawText(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    painter.drawText(rect, flags, drawable(text, painter.font()));
}

void drawText(QPainter &painter, const QPointF &baseline, const QString &text)
{
    painter.drawText(baseline, drawable(text, painter.font()));
}

} // namespace PlainGlyphs
