/*
 * Draws a split button from three-part background slices and acts on mouse-down: a press inside
 * the pop-up part sends the pop-up action to its target and emits popupClicked(), a press
 * elsewhere emits clicked(false). initDefaultImages cuts four sheet slices into left, middle and
 * right parts, giving a flat list that currentBgImage reads three at a time from the index
 * ControlGeometry picks for the enabled, highlight and pressed flags. Enter and leave set or clear
 * the highlight flag and always clear the pressed one; release does nothing. The FocusRing press
 * keys click, and Down or Alt+Down sends the pop-up action.
 */
#include "controls/MGPopupButton.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/FocusRing.h"
#include "controls/PlainGlyphs.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Cuts a slice into left cap, middle and right part; each part is a copy.
QList<QImage> cropThreeParts(const QImage &img, qreal leftCap, qreal centre)
{
    // Widths come in points and are scaled by the image's ratio: a 12-point cap at ratio 2 takes
    // 24 pixels. When cap and centre leave no pixels for the right part, the slice yields no parts
    // at all.
    if (img.isNull())
        return {};
    const qreal ratio = img.devicePixelRatio();
    const int l = qRound(leftCap * ratio), c = qRound(centre * ratio);
    if (l + c >= img.width())
        return {};
    QList<QImage> parts = {img.copy(0, 0, l, img.height()), img.copy(l, 0, c, img.height()),
                           img.copy(l + c, 0, img.width() - l - c, img.height())};
    // Each part takes back the source ratio so that pointSize reports it in points, not pixels.
    for (QImage &part : parts)
        part.setDevicePixelRatio(ratio);
    return parts;
}
} // namespace

MGPopupButton::MGPopupButton(QWidget *parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
    initDefaultImages();
}

void MGPopupButton::initDefaultImages()
{
    m_isHighlight = false;
    m_isPressed = false;
    m_bgImages.clear();
    m_bgImages.reserve(15);
    m_icon = ControlSlices::image(QStringLiteral("mainform-120"));
    // Four slices of three parts each give twelve images when every slice loads; a slice that
    // fails adds nothing, shortening the list.
    for (const char *name : {"Guidancemap-107", "Guidancemap-109", "Guidancemap-111", "Guidancemap-113"})
        m_bgImages += cropThreeParts(ControlSlices::image(QLatin1String(name), QStringLiteral("Guidancemap")), 12, 1);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

QList<QImage> MGPopupButton::currentBgImage() const
{
    const int start = ControlGeometry::popupImageIndex(isEnabled(), m_isHighlight, m_isPressed);
    // A start index without a full triple behind it yields an empty list, and paintEvent then
    // draws nothing, not even the text.
    if (start + 3 > m_bgImages.size())
        return {};
    return m_bgImages.mid(start, 3);
}

QSize MGPopupButton::sizeHint() const
{
    // Text width plus 70 by a fixed 30: text 100 pixels wide gives 170 by 30.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 70, 30);
}

void MGPopupButton::paintEvent(QPaintEvent *)
{
    const QList<QImage> triple = currentBgImage();
    if (triple.size() != 3)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal h = height(), w = width();
    const QSizeF ls = ControlSlices::pointSize(triple[0]), ms = ControlSlices::pointSize(triple[1]),
                 rs = ControlSlices::pointSize(triple[2]);
    using ControlGeometry::toQt;
    p.drawImage(toQt(QRectF(0, 0, ls.width(), ls.height()), h), triple[0]);
    // The middle part stretches over whatever the two caps leave: a 120-wide button with 12-point
    // caps on both sides gets a 96-point middle.
    const qreal midW = w - rs.width() - ls.width();
    p.drawImage(toQt(QRectF(ls.width(), 0, midW, ms.height()), h), triple[1]);
    p.drawImage(toQt(QRectF(ls.width() + midW, 0, rs.width(), rs.height()), h), triple[2]);
    // Without an icon the text starts at 5; an icon 16 points wide sits at 10 and pushes the text
    // to 31.
    qreal x = 5;
    if (!m_icon.isNull()) {
        const QSizeF is = ControlSlices::pointSize(m_icon);
        p.drawImage(toQt(QRectF(10, (h - is.height()) * 0.5, is.width(), is.height()), h), m_icon);
        x = 10 + is.width() + 5;
    }
    if (!text().isEmpty()) {
        const QFontMetricsF fm(font());
        const QSizeF ts(fm.horizontalAdvance(text()), fm.height());
        p.setFont(font());
        p.setPen(m_textColor);
        PlainGlyphs::drawText(p, toQt(QRectF(x, (h - ts.height()) * 0.5, ts.width() + 1, ts.height()), h),
                              Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (FocusRing::shows(this))
        FocusRing::draw(p, QRectF(rect()), 5);
}

void MGPopupButton::keyPressEvent(QKeyEvent *e)
{
    if (!isEnabled()) {
        QAbstractButton::keyPressEvent(e);
        return;
    }
    // The press keys emit clicked(false) directly, with no pressed look, matching the mouse path
    // below.
    if (FocusRing::isPressKey(e)) {
        e->accept();
        emit clicked(false);
        return;
    }
    // The keypad flag is dropped so the keypad's Down arrow counts like the main one.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
        e->accept();
        sendPopup();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void MGPopupButton::sendPopup()
{
    const TargetAction popup(m_popTarget, m_popupAction.constData());
    // popupClicked() is emitted only when the target action reports itself set and has been sent.
    if (popup.isSet()) {
        popup.send(this);
        emit popupClicked();
    }
}

void MGPopupButton::enterEvent(QEnterEvent *e)
{
    if (isEnabled()) {
        m_isHighlight = true;
        m_isPressed = false;
        update();
    }
    QAbstractButton::enterEvent(e);
}

void MGPopupButton::leaveEvent(QEvent *e)
{
    if (isEnabled()) {
        m_isHighlight = false;
        m_isPressed = false;
        update();
    }
    QAbstractButton::leaveEvent(e);
}

void MGPopupButton::mousePressEvent(QMouseEvent *e)
{
    // The base press handler is never called, so QAbstractButton's down state and its pressed(),
    // released() and clicked() handling do not run from the mouse; the action is sent here
    // instead.
    if (!isEnabled() || e->button() != Qt::LeftButton)
        return;
    m_isPressed = true;
    m_isHighlight = false;
    // The pop-up part is worked out again on every press from the current size; popupRect()
    // returns the one from the last press.
    m_popupRect = ControlGeometry::toQt(ControlGeometry::popupPartRect(QRectF(rect())), height());
    update();
    if (m_popupRect.contains(e->position())) {
        sendPopup();
        return;
    }
    emit clicked(false);
}

void MGPopupButton::mouseReleaseEvent(QMouseEvent *e)
{
    // The action already went on mouse-down; the pressed look stays until the pointer moves out.
    e->accept();
}
