/*
 * Holds one hover button's looks and mouse state and paints it: the owning widget sets mouseOver
 * and mouseDown, then drawWithFrame chooses the slice and title colour for that state and paints
 * background, slice, optional red badge, icon and title, in that order. Choosing the slice also
 * stores that state's title colour, so drawTitle has to run after the choice, as drawWithFrame
 * does.
 */
#include "controls/MGHoverButtonCell.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

QString MGHoverButtonCell::currentSliceNameWithSetTextColor(bool enabled)
{
    // The four slices and four colours go to ControlGeometry together with the flags; the colour
    // it returns becomes the title colour.
    ControlGeometry::HoverCellLooks looks{normalSliceName, hoverSliceName, downSliceName, disableSliceName,
                                          normalColor, overTextColor, downTextColor, disableColor};
    const auto choice = ControlGeometry::hoverCellChoice(looks, enabled, mouseOver, mouseDown);
    changeTextColor(choice.titleColor);
    return choice.slice;
}

void MGHoverButtonCell::changeTextColor(const std::optional<QColor> &color)
{
    // Ignored while the title is empty or the colour is unset, so an earlier titleColor survives a
    // state that brings no colour of its own.
    if (title.isEmpty() || !color)
        return;
    titleColor = color;
}

QString MGHoverButtonCell::currentIconSliceName(bool enabled) const
{
    return ControlGeometry::hoverIconChoice(iconSliceName, hoverIconSliceName, downIconSliceName, enabled,
                                            mouseOver, mouseDown);
}

void MGHoverButtonCell::drawWithFrame(QPainter *p, const QRectF &frame, QWidget *view)
{
    const bool enabled = view->isEnabled();
    const QString slice = currentSliceNameWithSetTextColor(enabled);
    p->save();
    // Disabled buttons are drawn at half opacity; save and restore keep this, and the badge's
    // brush and antialiasing, from reaching the widget's later focus-ring drawing.
    if (!enabled)
        p->setOpacity(0.5);
    if (bgColor)
        p->fillRect(frame, *bgColor);
    ControlSlices::drawHoverSlice(p, frame, slice, imageName, drawMode);
    if (drawRedOval) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 81, 78));
        p->drawRoundedRect(ControlGeometry::redOvalRect(frame, true), 3.5, 3.5);
    }
    drawTitle(p, frame, view);
    p->restore();
}

void MGHoverButtonCell::drawTitle(QPainter *p, const QRectF &frame, QWidget *view)
{
    // textDrawRect, when set, replaces the frame for both icon and title layout.
    const QRectF r = textDrawRect.value_or(frame);
    const QFontMetricsF fm(view->font());
    // An empty title takes no width but still the font's full height in the layout.
    const QSizeF ts(title.isEmpty() ? 0 : fm.horizontalAdvance(title), fm.height());
    const QString iconName = currentIconSliceName(view->isEnabled());
    const QImage icon = ControlSlices::image(iconName, imageName);
    const auto layout = ControlGeometry::hoverTitleLayout(r, ts, ControlSlices::pointSize(icon), !icon.isNull(),
                                                          iconTitleSpace);
    if (!icon.isNull())
        ControlSlices::drawImageAt(p, layout.iconRect.topLeft(), icon);
    if (title.isEmpty())
        return;
    p->setFont(view->font());
    p->setPen(titleColor.value_or(view->palette().color(QPalette::ButtonText)));
    // A title that fits is drawn on one line from the top left of its rect; otherwise it is
    // centred and word-wrapped.
    if (layout.titleFits)
        PlainGlyphs::drawText(*p, layout.titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    else
        PlainGlyphs::drawText(*p, layout.titleRect, Qt::AlignCenter | Qt::TextWordWrap, title);
}
