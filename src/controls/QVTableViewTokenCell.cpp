#include "controls/QVTableViewTokenCell.h"

#include "controls/PlainGlyphs.h"
#include "controls/TableGeometry.h"

#include <QPainter>

// Paints a cell's text as a token: a rounded fill (3 px radius) coloured by the highlight state,
// with the text on top. TableGeometry::tokenLayout places both inside the title rectangle, centred
// when isCentred says so. Empty text draws nothing, not even the fill.
void QVTableViewTokenCell::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString s = text(index);
    if (s.isEmpty())
        return;
    const QRectF t = titleRect(option.rect);
    const QFont f = font(option, index);
    const QSizeF size = textSize(s, f, t.size());
    const TableGeometry::TokenLayout l = TableGeometry::tokenLayout(t, size, isCentred(index));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(tokenColor(isHighlighted(option)));
    p->drawRoundedRect(l.token, 3, 3);
    p->setFont(f);
    p->setPen(textColor(option, index));
    PlainGlyphs::drawText(*p, l.text, Qt::AlignLeft | Qt::AlignTop, s);
    p->restore();
}
