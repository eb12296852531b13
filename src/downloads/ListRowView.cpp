#include "downloads/ListRowView.h"

#include <QPainter>

void ListRowView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ListRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A chosen row must stand out from the white ones at a glance (a tint alone near white does
    // not): a green tint and a green bar at its left edge.
    p.fillRect(rect(), m_selected ? QColor(221, 242, 228) : QColor(Qt::white));
    if (m_selected)
        p.fillRect(QRect(0, 0, 4, height()), QColor(32, 192, 91));
    p.fillRect(QRect(10, height() - 1, width() - 20, 1), QColor(230, 233, 236));
}

void ListRowView::resizeEvent(QResizeEvent *)
{
    if (m_onResize)
        m_onResize();
}
