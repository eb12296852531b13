/*
 * A table cell delegate that draws its text as a link, underlined when the model gives a link. A
 * left press and release on the drawn text of the same cell hands the link to the handler.
 * textRect() serves both hitTest() and paint(), so the clickable area is exactly the drawn text.
 */
#include "controls/LinkTextFieldCell.h"

#include "controls/PlainGlyphs.h"
#include "controls/TableGeometry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

QRectF LinkTextFieldCell::textRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRectF t = titleRectForBounds(option.rect);
    const QFontMetricsF fm(font(option, index));
    // The width is capped at the title rect, so a long text is clickable only where it is drawn,
    // and a short text leaves the rest of the cell inert.
    const QSizeF size(std::min(fm.horizontalAdvance(text(index)), t.width()), fm.height());
    return TableGeometry::middleTextRect(t, size, false);
}

int LinkTextFieldCell::hitTest(const QStyleOptionViewItem &option, const QModelIndex &index, const QPointF &point) const
{
    // Empty text has no hit area at all.
    if (text(index).isEmpty() || !textRect(option, index).contains(point))
        return TableGeometry::HitNone;
    return TableGeometry::HitContentArea | TableGeometry::HitTrackableArea;
}

bool LinkTextFieldCell::performPress(const QModelIndex &index)
{
    const QVariant link = index.data(TableCellRoles::LinkRole);
    // Nothing is sent when the link is missing or empty or when no handler is set, and the false
    // result tells the caller that no press happened.
    if (!link.isValid() || link.toString().isEmpty() || !m_handler)
        return false;
    m_handler(link, this);
    return true;
}

void LinkTextFieldCell::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString s = text(index);
    if (s.isEmpty())
        return;
    const QRectF r = textRect(option, index);
    QFont f = font(option, index);
    // Only a valid link role underlines the text. A cell without one is drawn as plain text but
    // keeps the same hit area.
    if (index.data(TableCellRoles::LinkRole).isValid())
        f.setUnderline(true);
    p->save();
    p->setFont(f);
    p->setPen(isHighlighted(option) ? QColor(Qt::blue) : textColor(option, index));
    PlainGlyphs::drawText(*p, r, Qt::AlignLeft | Qt::AlignTop, QFontMetricsF(f).elidedText(s, Qt::ElideRight, r.width()));
    p->restore();
}

bool LinkTextFieldCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Hit testing uses the same rect as painting, so the press must land on the visible text.
    const bool onText = hitTest(option, index, mouse->position()) & TableGeometry::HitContentArea;
    if (event->type() == QEvent::MouseButtonPress) {
        if (!onText)
            return false;
        // The press is remembered as a persistent index, so the match against the release still
        // holds if rows move in between.
        m_pressed = index;
        model->setData(index, QColor(Qt::red), Qt::ForegroundRole);  // the pressed colour stays
        return false;  // the view still selects the row
    }
    // The click needs the release on the text of the same index that was pressed. For example, a
    // press on row 2 and a release on row 3 sends nothing.
    const bool click = onText && m_pressed.isValid() && m_pressed == index;
    // Every left release clears the pressed index, whether or not it was a click.
    m_pressed = QPersistentModelIndex();
    if (click)
        performPress(index);
    // Only a real click consumes the release; otherwise the view handles it as usual.
    return click;
}
