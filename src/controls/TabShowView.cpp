/*
 * Paints a tab header. A three-part background slice is stretched across the whole widget, then an
 * optional icon and a caption are drawn in rectangles that ControlGeometry::tabHeaderLayout
 * computes from the widget bounds, icon size and caption size. setup runs from the constructor and
 * loads the icon. It also fixes the left and right values that the layout receives on every paint.
 */
#include "controls/TabShowView.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"
#include "controls/slices/SliceAssistant.h"

#include <QFontMetricsF>
#include <QPainter>

TabShowView::TabShowView(QWidget *parent) : QWidget(parent)
{
    setup();
}

void TabShowView::setup()
{
    m_icon = ControlSlices::image(QStringLiteral("toolbox-123_"), QStringLiteral("ToolboxSlice"));
    m_left = 28;
    m_right = 35;
}

void TabShowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF b(rect());
    SliceAssistant::draw3PartImage(&p, b, QStringLiteral("toolbox-150_"), QStringLiteral("ToolboxSlice"));
    const QFontMetricsF fm(font());
    // The caption's unwrapped width and the height of one line. From these the layout sizes
    // captionRect and decides whether twoLines is set.
    const QSizeF caption(fm.horizontalAdvance(m_caption), fm.height());
    const auto layout = ControlGeometry::tabHeaderLayout(b, ControlSlices::pointSize(m_icon), !m_icon.isNull(), m_left,
                                                         m_right, caption);
    if (!m_icon.isNull())
        p.drawImage(ControlGeometry::toQt(layout.iconRect, height()), m_icon);
    // A caption width of zero or less means the layout left no room for text, so painting ends
    // after the icon.
    if (m_caption.isEmpty() || layout.captionRect.width() <= 0)
        return;
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    PlainGlyphs::drawText(p, ControlGeometry::toQt(layout.captionRect, height()),
                          Qt::AlignLeft | Qt::AlignVCenter | (layout.twoLines ? Qt::TextWordWrap : Qt::TextSingleLine),
                          m_caption);
}
