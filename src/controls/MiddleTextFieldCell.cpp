/*
 * A table cell that paints its text, or a faded placeholder when the text is empty, inside a rect
 * computed by TableGeometry and clipped to the cell's frame.
 */
#include "controls/MiddleTextFieldCell.h"

#include "controls/PlainGlyphs.h"
#include "controls/TableGeometry.h"

#include <QPainter>

void MiddleTextFieldCell::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawMiddleText(p, option, index, option.rect);
}

bool MiddleTextFieldCell::isCentred(const QModelIndex &index) const
{
    const QVariant a = index.data(Qt::TextAlignmentRole);
    // The model's alignment role takes precedence over the cell's own m_alignment; only horizontal
    // centring is passed on.
    const Qt::Alignment align = a.isValid() ? Qt::Alignment(a.toInt()) : m_alignment;
    return align & Qt::AlignHCenter;
}

void MiddleTextFieldCell::drawMiddleText(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index,
                                         const QRectF &frame) const
{
    const QRectF t = titleRect(frame);
    const QFont f = font(option, index);
    QString s = text(index);
    QColor color = textColor(option, index);
    // An empty text shows the placeholder at 45% opacity; if there is no placeholder either,
    // nothing is drawn.
    if (s.isEmpty()) {
        s = m_placeholder;
        color.setAlphaF(0.45);
    }
    if (s.isEmpty())
        return;
    const QSizeF size = textSize(s, f, t.size());
    const QRectF r = TableGeometry::middleTextRect(t, size, isCentred(index));
    // save and restore keep this cell's clip, font and pen from carrying over to whatever the
    // painter draws next.
    p->save();
    p->setClipRect(frame);
    p->setFont(f);
    p->setPen(color);
    PlainGlyphs::drawText(*p, r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s);
    p->restore();
}
