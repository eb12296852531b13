/*
 * A combo box painted as a three-part select bezel with its current text and a drawn chevron. The
 * widget's own images are used only when all three are set; otherwise shared images loaded once
 * for every instance serve, and if those are incomplete too, no bezel is drawn and the text lays
 * out over the whole widget. The title colour turns black while the list is open and white once it
 * closes.
 */
#include "controls/MTPopUpButtonCell.h"

#include "controls/AppImages.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"

#include <QPainter>

MTPopUpButtonCell::MTPopUpButtonCell(QWidget *parent) : QComboBox(parent) {}

MTPopUpButtonCell::ClassImages &MTPopUpButtonCell::classImages()
{
    // Loaded on the first call and shared by every instance from then on.
    static ClassImages images{AppImages::named(QStringLiteral("select_l")), AppImages::named(QStringLiteral("select_m")),
                              AppImages::named(QStringLiteral("select_r"))};
    return images;
}

bool MTPopUpButtonCell::ownImages() const
{
    return !m_leftImage.isNull() && !m_rightImage.isNull() && !m_middleImage.isNull();
}

QRectF MTPopUpButtonCell::bezelRect() const
{
    const ClassImages &c = classImages();
    const QImage &left = ownImages() ? m_leftImage : c.left;
    // When neither the own images nor the shared ones are complete, the empty rect tells
    // paintEvent to skip the bezel.
    if (!ownImages() && (c.left.isNull() || c.middle.isNull() || c.right.isNull()))
        return {};
    // The bezel spans the full width but takes its height from the left cap's point height, not
    // from the widget.
    return QRectF(0, 0, width(), ControlSlices::pointSize(left).height());
}

QRectF MTPopUpButtonCell::titleRectForBounds(const QRectF &b) const
{
    // For 120-wide bounds the title runs from 8 with width 82; a 16-point title image moves it to
    // 23 and trims it to 72.
    QRectF r = b.adjusted(8, 0, -30, 0);  // the right cap holds the chevron
    if (!m_titleImage.isNull()) {
        r.moveLeft(b.x() + ControlSlices::pointSize(m_titleImage).width() + 7.0);
        r.setWidth(r.width() - 10.0);
    }
    return r;
}

void MTPopUpButtonCell::setTitleAttribute(const QColor &color)
{
    m_titleColor = color;
    update();
}

void MTPopUpButtonCell::showPopup()
{
    // The colour is set before the list opens and after it closes, so the title shows black
    // exactly while the list is up.
    setTitleAttribute(Qt::black);
    QComboBox::showPopup();
}

void MTPopUpButtonCell::hidePopup()
{
    QComboBox::hidePopup();
    setTitleAttribute(Qt::white);
}

void MTPopUpButtonCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF bezel = bezelRect();
    if (!bezel.isEmpty()) {
        const ClassImages &c = classImages();
        if (ownImages())
            AppImages::drawThreePart(&p, bezel, m_leftImage, m_middleImage, m_rightImage, false);
        else
            AppImages::drawThreePart(&p, bezel, c.left, c.middle, c.right, false);
    }
    const QRectF area = bezel.isEmpty() ? QRectF(rect()) : bezel;
    QFont font = this->font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(m_titleColor);
    const QRectF title = titleRectForBounds(area);
    // The text is cut at the end to fit the title rect's width, measured with the 12-pixel font
    // just set.
    PlainGlyphs::drawText(p, title, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(currentText(), Qt::ElideRight, int(title.width())));
    // The open-list chevron in the right cap.
    const QPointF c(area.right() - 13, area.center().y());
    QPen pen(m_titleColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The three points form a downward V 7 points wide, centred 13 points in from the right edge
    // and drawn in the title colour.
    p.drawPolyline(QPolygonF{c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)});
}
