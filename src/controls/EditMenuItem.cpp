/*
 * Builds the rows of a popup edit menu: create() makes a titled row bound to a target and action,
 * and separator() makes a thin disabled row. Neither kind takes mouse events itself, so its hover
 * state changes only through mouseEntered() and mouseExited(), and a press reaches the action only
 * through sendTargetAction(). Painting picks the fill and ink from the hover and enabled flags,
 * draws the check picture when the row is selected, and then draws the title as one elided line.
 */
#include "controls/EditMenuItem.h"

#include "controls/ColorHex.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"
#include "controls/PopoverGeometry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

namespace {
QFont systemFont(qreal size)
{
    QFont f;
    f.setPixelSize(int(size));
    return f;
}
} // namespace

EditMenuItem::EditMenuItem(QWidget *parent) : QWidget(parent)
{
    // The row itself never sees the pointer, so whatever holds the rows must report hover and call
    // sendTargetAction().
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

EditMenuItem *EditMenuItem::create(const QString &title, QObject *target, const char *action)
{
    // Only a null title is refused; an empty one still makes a row, which paints no text.
    if (title.isNull())
        return nullptr;
    auto *item = new EditMenuItem;
    item->m_title = title;
    item->m_action = TargetAction(target, action);
    // The width is measured with an 11-pixel font inside a 200 by 25 box with word wrap, while the
    // title is drawn at 13 pixels; the drawn line is elided to the row, so a wider rendering is
    // cut off rather than overflowing.
    const qreal w = QFontMetricsF(systemFont(11)).boundingRect(QRectF(0, 0, 200, 25), Qt::TextWordWrap, title).width();
    item->m_titleRect = QRectF(8.5, -1.0, w, 25.0);
    // Adds 8.5 on each side and rounds up. For example, w = 40.3 gives ceil(57.3) = 58 pixels.
    item->resize(int(std::ceil(w + 17.0)), 30);
    item->m_titleFont = systemFont(13);
    item->m_titleColor = QColor::fromRgbF(87 / 255.0f, 87 / 255.0f, 87 / 255.0f, 1.0f);
    return item;
}

EditMenuItem *EditMenuItem::separator()
{
    auto *item = new EditMenuItem;
    // A separator is disabled, so paintEvent takes the disabled branch for its fill and returns
    // before drawing any text.
    item->resize(57, 1);
    item->m_bSeparator = true;
    item->m_isEnable = false;
    return item;
}

void EditMenuItem::setTitleFont(const QFont &font, const QColor &color)
{
    m_titleFont = font;
    m_titleColor = color;
    update();
}

void EditMenuItem::mouseEntered()
{
    m_bMouseIn = true;
    update();
}

void EditMenuItem::mouseExited()
{
    m_bMouseIn = false;
    update();
}

bool EditMenuItem::sendTargetAction()
{
    // A disabled row, which includes every separator, sends nothing and reports false.
    if (!m_isEnable)
        return false;
    return m_action.send(this);
}

void EditMenuItem::resizeEvent(QResizeEvent *e)
{
    // Only a widening updates the title width. The first resize, made in create(), has an old
    // width of -1, so it leaves the measured width alone.
    if (e->size().width() > e->oldSize().width() && e->oldSize().width() >= 0)
        m_titleRect.setWidth(e->size().width() - 17.0);
    QWidget::resizeEvent(e);
}

void EditMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover shows only on an enabled row that is not a separator.
    const bool hovered = m_isEnable && m_bMouseIn && !m_bSeparator;
    QColor bg = Qt::white, ink = m_titleColor;
    if (hovered) {
        bg = QColor::fromRgbF(0.18f, 0.76f, 0.38f);
        ink = Qt::white;
    } else if (!m_isEnable) {
        bg = m_bSeparator ? ColorHex::colorWithHexString(QStringLiteral("#e6ecf2")) : QColor(Qt::white);
        ink = ColorHex::colorWithHexString(QStringLiteral("#ccd5de"));
    }
    p.fillRect(rect(), bg);
    QImage check = m_selectImage.isNull() ? ControlSlices::image(QStringLiteral("Guidancemap-125"), QStringLiteral("Guidancemap"))
                                          : m_selectImage;
    if (m_isSelected) {
        QImage shown = check;
        if (hovered)
            shown = m_hightlightSelectImage.isNull()
                        ? ControlSlices::image(QStringLiteral("Guidancemap-127"), QStringLiteral("Guidancemap"))
                        : m_hightlightSelectImage;
        const QSizeF s = ControlSlices::pointSize(shown);
        ControlSlices::drawImageAt(&p, QPointF(8.5, (height() - s.height()) / 2), shown);
    }
    // The title always starts after the check picture's width plus 13.5, even when the row is
    // unselected, so titles in a menu line up whether or not they are checked.
    m_titleRect.moveLeft(ControlSlices::pointSize(check).width() + 8.5 + 5.0);
    if (m_title.isEmpty() || m_bSeparator)
        return;
    p.setFont(m_titleFont);
    p.setPen(ink);
    const QRectF r = PopoverGeometry::upToQt(m_titleRect, height());
    const QFontMetricsF fm(m_titleFont);
    // One line, cut off at the end when it does not fit; centred on the row.
    const QRectF line(r.x(), (height() - fm.height()) / 2, std::max<qreal>(0, width() - r.x() - 4), fm.height());
    PlainGlyphs::drawText(p, line, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_title, Qt::ElideRight, line.width()));
}
