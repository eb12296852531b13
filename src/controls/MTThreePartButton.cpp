/*
 * A button whose background is a head, body and tail image laid out across its size and stored as
 * one image, with its title drawn over that image through PlainGlyphs. The setters compose the
 * pieces at the button's size at the time of the call, so the button should be sized before its
 * images are set. While the button is held down, paintEvent shows the alternate image if one was
 * set.
 */
#include "controls/MTThreePartButton.h"

#include "controls/AppImages.h"
#include "controls/PlainGlyphs.h"
#include "controls/PopoverGeometry.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

MTThreePartButton::MTThreePartButton(QWidget *parent) : QAbstractButton(parent)
{
    m_textFont.setPixelSize(13);
}

void MTThreePartButton::setTitle(const QString &title)
{
    setText(title);
    update();
}

QImage MTThreePartButton::compose(const QImage &head, const QImage &body, const QImage &tail) const
{
    // The buffer is sized in device pixels (a 100×30 button at ratio 2 gives 200×60) but carries
    // the ratio, so drawing it at logical (0,0) covers exactly the widget; the transparent fill
    // keeps any gaps between the pieces see-through.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage img(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    AppImages::drawThreePart(&p, QRectF(0, 0, width(), height()), head, body, tail, m_bVertical);
    return img;
}

void MTThreePartButton::setHeadImg(const QImage &head, const QImage &body, const QImage &tail)
{
    m_normalImg = compose(head, body, tail);
    update();
}

void MTThreePartButton::setAlterHead(const QImage &head, const QImage &body, const QImage &tail)
{
    m_alternateImg = compose(head, body, tail);
    update();
}

void MTThreePartButton::scaleToFitTitle(const QString &title, int orientation, int gap)
{
    // Only a button that already has a title is resized: the new title is measured in the button's
    // font, and PopoverGeometry derives the new frame from the current geometry and that width,
    // with orientation and gap passed through unchanged.
    if (text().isEmpty())
        return;
    const qreal w = QFontMetricsF(m_textFont).horizontalAdvance(title);
    const QRectF f = PopoverGeometry::threePartFitFrame(QRectF(geometry()), w, orientation, gap);
    setGeometry(f.toRect());
    setTitle(title);
}

void MTThreePartButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A pressed button with no alternate image falls back to the normal one.
    const QImage &img = isDown() && !m_alternateImg.isNull() ? m_alternateImg : m_normalImg;
    if (!img.isNull())
        p.drawImage(QPointF(0, 0), img);
    if (text().isEmpty())
        return;
    p.setFont(m_textFont);
    const QRectF r(rect());
    const QRectF textRect = QFontMetricsF(m_textFont).boundingRect(r, m_textAlignment | Qt::AlignVCenter, text());
    if (m_backColor.alpha() > 0)
        p.fillRect(textRect, m_backColor);
    // A disabled button draws in the fore colour at alpha 128 of 255.
    p.setPen(isEnabled() ? m_foreColor : QColor(m_foreColor.red(), m_foreColor.green(), m_foreColor.blue(), 128));
    PlainGlyphs::drawText(p, r, int(m_textAlignment | Qt::AlignVCenter), text());
}
