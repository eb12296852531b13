/*
 * Holds the pictures and state of a drawn check box or radio button. Default pictures come from
 * main-sheet slices, and currentImage() picks one by look and state. When no picture exists for
 * that look and state, drawWithFrame() falls back to the platform style's check box; otherwise it
 * draws the picture and a one-line title.
 */
#include "controls/MGCheckBoxCell.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

MGCheckBoxCell::MGCheckBoxCell()
{
    initDefaultImages();
}

void MGCheckBoxCell::initDefaultImages()
{
    // Each list gives the slice numbers in look order: normal, hover, pressed and disabled.
    setMainSheetImages({243, 244, 245, 246}, {178, 180, 182, 184}, Looks{287, 288, 289, 290});
    // The pointer flags are reset along with the pictures, so the box starts in the normal look.
    mouseOver = false;
    mouseDown = false;
}

void MGCheckBoxCell::initRadioImages()
{
    // With no mixed list, the mixed pictures stay as they were.
    setMainSheetImages({413, 414, 415, 416}, {353, 354, 356, 358}, std::nullopt);
}

void MGCheckBoxCell::setMainSheetImages(const Looks &on, const Looks &off, const std::optional<Looks> &mixed)
{
    // The three pointer arrays follow the same look order as Looks, so index look fills the
    // matching member from on[look], off[look] and (*mixed)[look].
    QImage *const onImages[] = {&normalImageOnState, &hoverImageOnState, &alterImageOnState, &disableImageOnState};
    QImage *const offImages[] = {&normalImageOffState, &hoverImageOffState, &alterImageOffState, &disableImageOffState};
    QImage *const mixImages[] = {&normalImageMixState, &hoverImageMixState, &alterImageMixState, &disableImageMixState};
    auto slice = [](int n) { return ControlSlices::image(QStringLiteral("mainform-%1").arg(n)); };
    for (int look = 0; look < 4; ++look) {
        *onImages[look] = slice(on[look]);
        *offImages[look] = slice(off[look]);
        if (mixed)
            *mixImages[look] = slice((*mixed)[look]);
    }
}

QImage MGCheckBoxCell::currentImage(bool enabled) const
{
    // The rows are indexed by look, in the same order as setMainSheetImages, and the columns by
    // state: on, off, mixed.
    const QImage *group[4][3] = {
        {&normalImageOnState, &normalImageOffState, &normalImageMixState},
        {&hoverImageOnState, &hoverImageOffState, &hoverImageMixState},
        {&alterImageOnState, &alterImageOffState, &alterImageMixState},
        {&disableImageOnState, &disableImageOffState, &disableImageMixState},
    };
    // checkBoxLook must return a value from 0 to 3, because it indexes the four rows directly.
    const int look = ControlGeometry::checkBoxLook(enabled, mouseOver, mouseDown);
    switch (m_state) {
    case 1: return *group[look][0];
    case 0: return *group[look][1];
    case -1: return *group[look][2];
    // Any state other than 1, 0 or -1 gets a null image, which sends drawing to the platform check
    // box.
    default: return {};
    }
}

void MGCheckBoxCell::drawWithFrame(QPainter *p, const QRectF &frame, QWidget *view, const QColor &textColor)
{
    const QImage image = currentImage(view->isEnabled());
    if (image.isNull()) {
        // No picture for this look: the platform's own check box.
        QStyleOptionButton opt;
        opt.initFrom(view);
        opt.rect = frame.toRect();
        opt.text = m_title;
        // The cell state maps to the style's on, partial and off flags.
        opt.state |= m_state == 1 ? QStyle::State_On : m_state == -1 ? QStyle::State_NoChange : QStyle::State_Off;
        view->style()->drawControl(QStyle::CE_CheckBox, &opt, p, view);
        return;
    }
    if (backgroundColor)
        p->fillRect(frame, *backgroundColor);
    const qreal h = frame.height();
    // The layout rules are written bottom-up; the frame starts at the view's origin.
    const QRectF upFrame(frame.x(), 0, frame.width(), h);
    const auto layout = ControlGeometry::checkBoxLayout(upFrame, ControlSlices::pointSize(image));
    ControlSlices::drawImageAt(p, ControlGeometry::toQt(layout.imageRect, h).topLeft(), image);
    if (m_title.isEmpty())
        return;
    const QFontMetricsF fm(view->font());
    // The title is measured as one line: its advance by the font height.
    const QSizeF bounding(fm.horizontalAdvance(m_title), fm.height());
    const QRectF titleRect = ControlGeometry::toQt(ControlGeometry::checkBoxTitleRect(layout.titleArea, bounding), h);
    p->setFont(view->font());
    p->setPen(textColor);
    PlainGlyphs::drawText(*p, titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}
