/*
 * Draws one table column's header cell: either a white face with a bottom rule (and a top rule
 * when m_drawTopLine is set) or, when m_drawDivider is set, a vertical gradient, a dark wash while
 * highlighted and a white divider strip. The title, elided at the right edge, and an optional
 * image go on top. TableGeometry::headerLayout splits the frame into parts; text and image places
 * are computed with the frame's y taken off and then added back, so a cell lower in the view lands
 * at its own row. The sort arrow is painted separately by drawSortIndicator, placed by
 * sortIndicatorRect.
 */
#include "controls/QVTableViewHeaderCell.h"

#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"
#include "controls/TableGeometry.h"
#include "controls/slices/SlicesManager.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

QVTableViewHeaderCell::QVTableViewHeaderCell(const QString &title) : m_title(title)
{
    // The title keeps the application's font family but at a fixed 12 px, whatever the
    // application's point size is.
    m_headTextFont = QApplication::font();
    m_headTextFont.setPixelSize(12);
    // Both stops are white, so the divider-style face is flat white until the stops are changed.
    m_backgroundGradient.setColorAt(0, Qt::white);
    m_backgroundGradient.setColorAt(1, Qt::white);
}

void QVTableViewHeaderCell::draw(QPainter *p, const QRectF &frame, bool highlighted) const
{
    const TableGeometry::HeaderLayout l = TableGeometry::headerLayout(frame);
    p->save();
    if (!m_drawDivider) {
        p->fillRect(frame, Qt::white);
        p->fillRect(l.bottomLine, lineColor());
        if (m_drawTopLine)
            p->fillRect(l.topLine, lineColor());
    } else {
        QLinearGradient g(m_backgroundGradient);
        g.setStart(l.rest.topLeft());
        g.setFinalStop(l.rest.bottomLeft());
        p->fillRect(l.rest, g);
        // A black wash at alpha int(0.1 * 255) = 25 darkens the face while the header is
        // highlighted.
        if (highlighted)
            p->fillRect(l.rest, QColor(0, 0, 0, int(0.1 * 255)));
        p->fillRect(l.divider.translated(0, frame.y()), Qt::white);
    }
    if (!m_title.isEmpty()) {
        const QFontMetricsF fm(m_headTextFont);
        const QRectF r = TableGeometry::headerTextRect(l.rest.translated(0, -frame.y()), fm.height(), m_headTextMarginLeft)
                             .translated(0, frame.y());
        p->setFont(m_headTextFont);
        p->setPen(m_headTextColor);
        // Only the horizontal part of the alignment is kept; vertical placement is always top,
        // inside the rectangle headerTextRect gives, and no horizontal flag means left.
        const Qt::Alignment h = m_headTextAlignment & Qt::AlignHorizontal_Mask;
        PlainGlyphs::drawText(*p, r, int(h ? h : Qt::AlignLeft) | Qt::AlignTop, fm.elidedText(m_title, Qt::ElideRight, r.width()));
    }
    if (!m_headImage.isNull()) {
        const QSizeF size = ControlSlices::pointSize(m_headImage);
        const QPointF origin = TableGeometry::headerImageOrigin(l.rest.translated(0, -frame.y()), size);
        p->drawImage(QRectF(origin + QPointF(0, frame.y()), size), m_headImage);
    }
    p->restore();
}

QRectF QVTableViewHeaderCell::sortIndicatorRect(const QRectF &frame, const QSizeF &image)
{
    // Example: a frame at x 0, width 100, y 0, height 21 with a 7×5 image gives x = 100 - 8 - 7 =
    // 85 and y = (21 - 1 - 5) / 2 = 7.5.
    return QRectF(frame.right() - 8 - image.width(), frame.y() + (frame.height() - 1 - image.height()) / 2,
                  image.width(), image.height());
}

void QVTableViewHeaderCell::drawSortIndicator(QPainter *p, const QRectF &frame, bool ascending) const
{
    // Ascending sorting shows the "tableHeader_down" slice and descending the "tableHeader_up"
    // one, fetched at the painter device's pixel ratio; a missing slice draws nothing.
    const QImage image = SlicesManager::defaultManager().sliceNamed(
        ascending ? QStringLiteral("tableHeader_down") : QStringLiteral("tableHeader_up"), QStringLiteral("TableArt"),
        p->device()->devicePixelRatioF());
    if (!image.isNull())
        p->drawImage(sortIndicatorRect(frame, ControlSlices::pointSize(image)), image);
}
