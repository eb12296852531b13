/*
 * A single menu row painted by hand: a white background, or light blue when selected, an optional
 * icon at x = 10, and a title cut at the right to fit. A press toggles the selection and, if the
 * row is enabled, sends the stored target and selector action with the row as sender.
 */
#include "controls/MenuItemView.h"

#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {
QFont titleFont()
{
    QFont f;
    f.setPixelSize(11);
    return f;
}
} // namespace

MenuItemView::MenuItemView(QWidget *parent) : QWidget(parent) {}

MenuItemView::~MenuItemView()
{
    m_target = nullptr;
    m_selector.clear();
}

QRectF MenuItemView::titleRect() const
{
    const QFontMetricsF fm(titleFont());
    const QRectF measured = fm.boundingRect(QRectF(0, 0, 200, 26), Qt::TextSingleLine, m_title);
    // With an icon, the title starts 6 px after it (an icon 16 wide gives x = 10 + 16 + 6 = 32);
    // without one, it starts at 16. The width is capped at what is left of the row, and the text
    // is centred vertically by its measured height.
    const qreal x = m_icon.isNull() ? 16.0 : 10.0 + ControlSlices::pointSize(m_icon).width() + 6.0;
    return QRectF(x, (height() - measured.height()) / 2, std::min<qreal>(measured.width(), width() - x),
                  measured.height());
}

void MenuItemView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor ink = Qt::black;
    // m_bgColor is recomputed on every paint from the enabled and selected state; a disabled row
    // ignores its selection and uses grey text.
    if (m_isEnable)
        m_bgColor = m_isSelected ? QColor::fromRgbF(221 / 255.0f, 237 / 255.0f, 252 / 255.0f) : QColor(Qt::white);
    else {
        m_bgColor = Qt::white;
        ink = Qt::gray;
    }
    p.fillRect(rect(), m_bgColor);
    if (!m_icon.isNull()) {
        const QSizeF s = ControlSlices::pointSize(m_icon);
        ControlSlices::drawImageAt(&p, QPointF(10.0, (height() - s.height()) / 2), m_icon);
    }
    if (m_title.isEmpty())
        return;
    p.setFont(titleFont());
    p.setPen(ink);
    const QRectF r = titleRect();
    PlainGlyphs::drawText(p, r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, r.width()));
}

void MenuItemView::mousePressEvent(QMouseEvent *e)
{
    // The selection flips even on a disabled row, but only an enabled row sends its action;
    // update() repaints the row in its new state.
    m_isSelected = !m_isSelected;
    if (m_isEnable)
        TargetAction(m_target, m_selector.constData()).send(this);
    QWidget::mousePressEvent(e);
    update();
}
