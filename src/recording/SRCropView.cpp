/*
 * Implements the region editor. A press records which part of the rectangle CropGeometry::hitTest
 * finds under the pointer, together with the press point and the frame as it was. Each move then
 * rebuilds the whole rectangle from those through CropGeometry::drawn or drag, clamped to the
 * screen frame, and hands it to setCropFrame. setCropFrame moves the bar to the top-left corner,
 * repaints and emits cropFrameChanged. paintEvent and paintedRegion cover the same shapes: the
 * dashed frame, the black bar strip, eight handle marks and the move block.
 */
#include "recording/SRCropView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SRCropView::SRCropView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SRCropView::setScreenFrame(const QRectF &screen)
{
    m_screenFrame = screen;
    // Only a null rectangle gets the initial one, so a later screen change keeps what the user
    // set.
    if (m_cropFrame.isNull())
        setCropFrame(CropGeometry::initialRect(screen));
}

void SRCropView::setCropFrame(const QRectF &frame)
{
    m_cropFrame = frame;
    if (m_cropBar)
        m_cropBar->move(frame.topLeft().toPoint());
    update();
    // Emitted on every call, including every pointer move of a drag, even when the frame is
    // unchanged.
    emit cropFrameChanged(frame);
}

void SRCropView::setCropBar(QWidget *bar)
{
    m_cropBar = bar;
    if (bar) {
        bar->setParent(this);
        // Placed at once, so a bar set after the rectangle lines up without waiting for the next
        // setCropFrame.
        bar->move(m_cropFrame.topLeft().toPoint());
        bar->raise();
    }
}

QRegion SRCropView::paintedRegion() const
{
    const QRectF f = m_cropFrame;
    if (f.isEmpty())
        return {};
    // The dashed frame lies outside the rectangle, 5 points wide; a point more for its
    // smoothed edge.
    QRegion painted = QRegion(f.adjusted(-6, -6, 6, 6).toAlignedRect()).subtracted(QRegion(f.toAlignedRect()));
    // Each handle mark is 8 points wide plus its pen; a 12-point square centred on it leaves room
    // for the smoothed edge.
    for (const QPointF &at : {f.topLeft(), QPointF(f.center().x(), f.top()), f.topRight(), QPointF(f.left(), f.center().y()),
                              QPointF(f.right(), f.center().y()), f.bottomLeft(), QPointF(f.center().x(), f.bottom()), f.bottomRight()})
        painted += QRectF(at - QPointF(6, 6), QSizeF(12, 12)).toAlignedRect();
    // Matches the strip paintEvent fills: at most 450 wide and 40 high, so a 300-wide rectangle
    // gets a 300 by 40 strip.
    painted += QRectF(f.topLeft(), QSizeF(std::min<qreal>(450, f.width()), 40)).toAlignedRect();
    if (m_cropBar)
        painted += m_cropBar->geometry();
    QRectF block(QPointF(), moveBlockSize);
    block.moveCenter(f.center());
    painted += block.toAlignedRect();
    return painted.intersected(rect());
}

void SRCropView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dim the screen outside the rectangle so the region stands out.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    outside.addRect(m_cropFrame);
    // The inner rectangle becomes a hole, so only the screen outside it is dimmed.
    outside.setFillRule(Qt::OddEvenFill);
    p.fillPath(outside, QColor(0, 0, 0, 80));

    QPen dash(QColor(0xE5, 0x2B, 0x2B), 5);
    // With a width of 5, the values 4 and 0.6 give 20-point dashes and 3-point gaps.
    dash.setDashPattern({20.0 / 5, 3.0 / 5});  // Qt counts dashes in pen widths
    dash.setCapStyle(Qt::FlatCap);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // Moving out by half the pen width puts the whole 5-point stroke outside the rectangle, so no
    // captured pixel is painted.
    p.drawRect(m_cropFrame.adjusted(-2.5, -2.5, 2.5, 2.5));

    p.fillRect(QRectF(m_cropFrame.topLeft(), QSizeF(std::min<qreal>(450, m_cropFrame.width()), 40)), Qt::black);

    // Marks where the handles are; the grab areas themselves are wider.
    const QRectF f = m_cropFrame;
    p.setPen(QPen(QColor(0xE5, 0x2B, 0x2B), 1.5));
    p.setBrush(Qt::white);
    for (const QPointF &at : {f.topLeft(), QPointF(f.center().x(), f.top()), f.topRight(),
                              QPointF(f.left(), f.center().y()), QPointF(f.right(), f.center().y()),
                              f.bottomLeft(), QPointF(f.center().x(), f.bottom()), f.bottomRight()})
        p.drawRect(QRectF(at - QPointF(4, 4), QSizeF(8, 8)));

    QRectF block(QPointF(), moveBlockSize);
    block.moveCenter(m_cropFrame.center());
    drawMoveBlock(p, block);
}

void SRCropView::drawMoveBlock(QPainter &p, const QRectF &b) const
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(b, 10, 10);
    // Four arrows out of the centre: the rectangle moves in any direction.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = b.center();
    // For the 56-point block each arrow reaches 16 points from the centre.
    const qreal r = b.width() / 2 - 12, head = 6;
    for (const QPointF &dir : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
        const QPointF tip = c + dir * r;
        p.drawLine(c, tip);
        // Swapping the coordinates gives the perpendicular for these axis directions; each head
        // leans back 6 points along dir and 6 to either side.
        const QPointF side(dir.y(), dir.x());
        p.drawLine(tip, tip - dir * head + side * head);
        p.drawLine(tip, tip - dir * head - side * head);
    }
    p.restore();
}

void SRCropView::mousePressEvent(QMouseEvent *event)
{
    m_downPoint = event->globalPosition();
    m_downLocal = event->position();
    // Drags work from the frame at the press, so each move applies the whole delta once instead of
    // adding it up.
    m_oldFrame = m_cropFrame;
    m_mousePos = CropGeometry::hitTest(m_cropFrame, event->position(), moveBlockSize);
    // Off the rectangle a new one is drawn, as soon as the pointer moves.
    if (m_mousePos == CropGeometry::None && event->button() == Qt::LeftButton)
        m_mousePos = CropGeometry::Drawn;
}

void SRCropView::mouseMoveEvent(QMouseEvent *event)
{
    // A move with no left button held, or with nothing grabbed (a right press off the rectangle),
    // only updates the cursor.
    if (!(event->buttons() & Qt::LeftButton) || m_mousePos == CropGeometry::None) {
        updateCursor(event->position());
        return;
    }
    if (m_mousePos == CropGeometry::Drawn) {
        setCropFrame(CropGeometry::drawn(m_downLocal, event->position(), m_screenFrame));
        return;
    }
    // The delta is measured between global positions, while drawing uses the local press point.
    const QPointF delta = event->globalPosition() - m_downPoint;
    setCropFrame(CropGeometry::drag(m_mousePos, m_oldFrame, delta, m_screenFrame));
}

void SRCropView::mouseReleaseEvent(QMouseEvent *event)
{
    m_mousePos = CropGeometry::None;
    updateCursor(event->position());
}

void SRCropView::updateCursor(const QPointF &at)
{
    using G = CropGeometry;
    switch (G::hitTest(m_cropFrame, at, moveBlockSize)) {
    case G::TopLeft:
    case G::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case G::TopRight:
    case G::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case G::Top:
    case G::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case G::Left:
    case G::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case G::None:
        // A press here draws a new rectangle.
        setCursor(Qt::CrossCursor);
        break;
    // Any other part hitTest answers, such as the move block, gets the arrow.
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}
