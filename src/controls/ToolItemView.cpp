/*
 * Draws a tool box tile with an optional favicon, a title and a subtitle. A single click inside
 * the click area becomes sendClickAction. Mouse events keep three flags: entered, pressed and
 * double-click. The flags pick the background slice, and drawBackground uses the entered flag for
 * a hover outline. Each setter and event calls update, so paintEvent redraws from the current
 * state. layoutFor places the icon and text from the widget size alone. startFadeInAnimation fades
 * the tile in through an opacity effect that is made on first use.
 */
#include "controls/ToolItemView.h"

#include "controls/PlainGlyphs.h"
#include "controls/slices/SliceAssistant.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <cmath>

namespace {
// Layout constants in pixels: the icon's left edge, the gap between the icon and the text, and the
// space kept free at the right.
constexpr qreal iconLeft = 18;
constexpr qreal iconGap = 10;
constexpr qreal rightMargin = 18;
} // namespace

ToolItemView::ToolItemView(QWidget *parent)
    : ActionView(parent)
{
    setMouseTracking(true);
}

ToolItemView::ToolItemView(const QRect &frame, QWidget *parent)
    : ToolItemView(parent)
{
    setGeometry(frame);
    // The click area is in widget coordinates with the frame's size; resizeEvent later resets it
    // to the full bounds.
    m_clickRect = QRect(QPoint(0, 0), frame.size());
}

ToolItemView::~ToolItemView() = default;

void ToolItemView::setFavicon(const QImage &image)
{
    m_favicon = image;
    update();
}

void ToolItemView::setTitle(const Text &title)
{
    m_title = title;
    update();
}

void ToolItemView::setSubTitle(const Text &subTitle)
{
    m_subTitle = subTitle;
    update();
}

void ToolItemView::resizeEvent(QResizeEvent *event)
{
    // The click area is the bounds; a tile laid out after it was made follows its new size.
    m_clickRect = rect();
    ActionView::resizeEvent(event);
}

void ToolItemView::stopAnimation()
{
    // Only a running animation is stopped. Before the first fade m_animation is null and nothing
    // happens.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
}

void ToolItemView::startFadeInAnimation()
{
    // The effect and the animation are made once and then reused. Both are parented to the tile,
    // so they go with it.
    if (!m_animation) {
        auto *effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        m_animation = new QPropertyAnimation(effect, "opacity", this);
        m_animation->setDuration(400);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
    }
    // Stopping first means a fade already in progress restarts from opacity 0.
    m_animation->stop();
    m_animation->start();
}

void ToolItemView::enterEvent(QEnterEvent *)
{
    m_isEntered = true;
    // Entering clears any press left over from before the pointer went out.
    m_isPressed = false;
    update();
}

void ToolItemView::leaveEvent(QEvent *)
{
    stopAnimation();
    m_isEntered = false;
    m_isPressed = false;
    update();
}

void ToolItemView::mousePressEvent(QMouseEvent *)
{
    stopAnimation();
    m_isDoubleClick = false;
    // Pressed and entered are never both set, so curBackgroundImage shows the pressed slice
    // instead of the hover one.
    m_isPressed = true;
    m_isEntered = false;
    update();
}

void ToolItemView::mouseDoubleClickEvent(QMouseEvent *)
{
    // Qt delivers this after the second press of a double click. The flag makes the release that
    // follows skip the action, so only the first release of the pair sends it.
    m_isDoubleClick = true;
    m_isPressed = true;
    m_isEntered = false;
    update();
}

void ToolItemView::mouseReleaseEvent(QMouseEvent *event)
{
    // Every release clears the pressed look, so a disabled tile or a double click never
    // leaves it stuck; only a single click on an enabled tile sends the action.
    const bool doubleClick = std::exchange(m_isDoubleClick, false);
    m_isPressed = false;
    m_isEntered = false;
    update();
    if (!isEnabled() || doubleClick)
        return;
    // The release point must lie in m_clickRect, so dragging out of the tile before releasing
    // cancels the click.
    if (m_clickRect.contains(event->position().toPoint()))
        sendClickAction();
}

QString ToolItemView::curBackgroundImage() const
{
    // Entered is tested first, though the event handlers never leave both flags set.
    if (m_isEntered)
        return QStringLiteral("toolbox-199_");
    if (m_isPressed)
        return QStringLiteral("toolbox-197_");
    // An empty name tells paintEvent to draw no slice while the tile is at rest.
    return {};
}

void ToolItemView::drawBackground(QPainter *painter)
{
    if (!m_isEntered)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::white);
    // The half-pixel inset keeps the antialiased one-pixel outline fully inside the widget; the
    // corners have an 18 px radius.
    painter->drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter->restore();
}

QSizeF ToolItemView::calcTextSize(const Text &text, int width)
{
    const QSizeF one = QFontMetricsF(text.font).size(Qt::TextSingleLine, text.string);
    // The single-line size is returned as is when the text is empty, when it fits, or when the
    // width leaves no room to wrap.
    if (text.isEmpty() || one.width() <= width || width <= 0)
        return one;
    // The number of extra lines is estimated from the overflow, and 10 px is added as slack. For
    // example, 300 px of text in a 124 px width gives floor(2.42) = 2 extra lines, so the height
    // is three line heights plus 10.
    const qreal extraLines = std::floor(one.width() / width);
    return QSizeF(width, one.height() + extraLines * one.height() + 10);
}

ToolItemView::Layout ToolItemView::layoutFor(const QSizeF &b, const QSizeF &iconSize, const Text &title,
                                             const Text &subTitle)
{
    Layout l;
    qreal textX = 0;
    if (!iconSize.isEmpty()) {
        // Centred a little above the middle, as the text pair is.
        l.icon = QRectF(QPointF(iconLeft, (b.height() - 10 - iconSize.height()) / 2), iconSize);
        textX = iconLeft + iconSize.width() + iconGap;
    }
    const int textWidth = int(b.width() - textX - rightMargin);
    // Worked example for a 260x72 tile with a 32x32 icon: icon y = (72-10-32)/2 = 15, textX = 60,
    // textWidth = 182, mid = 46. The title's bottom and the subtitle's top therefore meet at y =
    // 26.
    const qreal mid = (b.height() + 20) / 2;  // distance of the title's base from the bottom

    QSizeF t = calcTextSize(title, textWidth);
    // A title estimated taller than 40 px is cut to 20 px, which is under two lines for most
    // fonts, so paintEvent draws it elided on one line.
    if (t.height() > 40)
        t.setHeight(20);
    l.title = QRectF(textX, b.height() - mid - t.height(), t.width(), t.height());
    const QSizeF s = calcTextSize(subTitle, textWidth);
    l.subTitle = QRectF(textX, b.height() - mid, s.width(), s.height());
    return l;
}

void ToolItemView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString slice = curBackgroundImage();
    if (!slice.isEmpty())
        SliceAssistant::draw3PartImage(&p, QRectF(rect()), slice, QStringLiteral("ToolboxSlice"));
    // A null favicon passes an empty size, so layoutFor starts the text at x = 0 instead of after
    // an icon slot.
    const Layout l = layoutFor(QSizeF(size()), m_favicon.isNull() ? QSizeF() : QSizeF(m_favicon.size()), m_title,
                               m_subTitle);
    if (!m_favicon.isNull())
        p.drawImage(l.icon, m_favicon);
    auto drawText = [&p](const QRectF &r, const Text &t) {
        if (t.isEmpty())
            return;
        p.save();
        // The clip keeps wrapped or long text inside its layout box, so the title cannot spill
        // into the subtitle.
        p.setClipRect(r);
        p.setFont(t.font);
        p.setPen(t.color);
        const QFontMetricsF fm(t.font);
        if (r.height() < 2 * fm.height()) {
            // A box cut to one line ends the text with an ellipsis rather than half a line.
            PlainGlyphs::drawText(p, r, Qt::AlignLeft | Qt::AlignTop, fm.elidedText(t.string, Qt::ElideRight, r.width()));
        } else {
            PlainGlyphs::drawText(p, r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t.string);
        }
        p.restore();
    };
    drawText(l.title, m_title);
    drawText(l.subTitle, m_subTitle);
}
