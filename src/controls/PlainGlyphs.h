#pragma once

#include <QString>

class QFont;
class QPainter;
class QPointF;
class QRectF;

// Texts drawn with glyphs the desktop has: a character that neither the font nor any font the
// desktop falls back to can draw would show as a box ("What's Smart Fit□"). Such a character
// is given its plain equivalent when that one can be drawn (its compatibility form: a
// full-width "？" becomes "?", a full-width "Ａ" an "A"), else it is left as it is.
namespace PlainGlyphs {

// The characters of text that no font of the desktop draws, in the order they come.
QString missing(const QString &text, const QFont &font);
// text with each such character in its plain form where that can be drawn.
QString drawable(const QString &text, const QFont &font);

// What custom cells and views paint themselves goes through these, in the painter's font: the
// desktop's fallback reaches them no more than it reaches a label.
void drawText(QPainter &painter, const QRectF &rect, int flags, const QString &text);
void drawText(QPainter &painter, const QPointF &baseline, const QString &text);

} // namespace PlainGlyphs
