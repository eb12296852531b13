#include "controls/ToolTipLabel.h"

#include <QStyle>
#include <QStyleHintReturnMask>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

ToolTipLabel::ToolTipLabel()
    : QLabel(nullptr, Qt::ToolTip | Qt::WindowTransparentForInput | Qt::BypassGraphicsProxyWidget)
{
    // Style sheets and tests know a tip by this name.
    setObjectName(QStringLiteral("qtooltip_label"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    ensurePolished();
    setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    setFrameStyle(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft);
    setIndent(1);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setWindowOpacity(style()->styleHint(QStyle::SH_ToolTipLabel_Opacity, nullptr, this) / 255.0);
}

QSize ToolTipLabel::sizeFor(const QString &richText, int maxWidth)
{
    setText(richText);
    // A pixel more each way than the label asks for, as the style's own tips take.
    const QSize natural = sizeHint() + QSize(1, 1);
    if (natural.width() <= maxWidth)
        return natural;
    // Narrower than the label's own choice: it wraps to the width it is given.
    const int width = std::max(1, maxWidth);
    return {width, heightAt(richText, width)};
}

int ToolTipLabel::heightAt(const QString &richText, int width)
{
    // Rooms of one width ask for the same text twice.
    if (text() == richText && width == m_measuredWidth)
        return m_measuredHeight;
    if (text() != richText)
        setText(richText);
    m_measuredWidth = width;
    m_measuredHeight = heightForWidth(width) + 1;
    return m_measuredHeight;
}

void ToolTipLabel::paintEvent(QPaintEvent *event)
{
    QStylePainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    painter.drawPrimitive(QStyle::PE_PanelTipLabel, frame);
    painter.end();
    QLabel::paintEvent(event);
}

void ToolTipLabel::resizeEvent(QResizeEvent *event)
{
    QStyleHintReturnMask mask;
    QStyleOption option;
    option.initFrom(this);
    if (style()->styleHint(QStyle::SH_ToolTip_Mask, &option, this, &mask))
        setMask(mask.region);
    QLabel::resizeEvent(event);
}
