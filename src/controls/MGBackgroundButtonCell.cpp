/*
 * Draws a button from sheet slices: a background slice chosen by the enabled, hover and down
 * state, an icon, and a word-wrapped title. The layout from ControlGeometry is bottom-up and is
 * turned into Qt coordinates with the frame height. The title font and colour are built lazily on
 * first use and cached in their optionals.
 */
#include "controls/MGBackgroundButtonCell.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"
#include "controls/slices/SlicesManager.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

QString MGBackgroundButtonCell::currentBackgroundSliceName(bool enabled) const
{
    // The state order matters: disabled wins over everything, and hover wins over down. So a
    // pointer that is both over and down gets the hover slice.
    if (!enabled)
        return bgDisableSliceName;
    if (mouseOver)
        return bgHoverSliceName;
    if (mouseDown)
        return bgDownSliceName;
    return bgNormalSliceName;
}

QFont MGBackgroundButtonCell::titleFont()
{
    if (!m_titleFont) {
        // Helvetica is used when the font database has it; otherwise the general system font is
        // used. Either way the size is 18 pixels.
        QFont f = QFontDatabase::hasFamily(QStringLiteral("Helvetica")) ? QFont(QStringLiteral("Helvetica"))
                                                                         : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(18);
        m_titleFont = f;
    }
    return *m_titleFont;
}

QColor MGBackgroundButtonCell::textColor()
{
    if (!m_textColor)
        m_textColor = QColor(110, 110, 110);
    return *m_textColor;
}

QColor MGBackgroundButtonCell::currentTitleColor(bool enabled)
{
    // The title turns white over the hover and down backgrounds, but only while the button is
    // enabled.
    if (enabled && (mouseOver || mouseDown))
        return Qt::white;
    return textColor();
}

QString MGBackgroundButtonCell::backgroundSheet(const QString &slice) const
{
    // The alternate sheet is used only when it is named and the main sheet lacks this slice.
    if (!alterImageName.isEmpty() && !SlicesManager::defaultManager().hasSlice(slice, imageName))
        return alterImageName;
    return imageName;
}

void MGBackgroundButtonCell::drawWithFrame(QPainter *p, const QRectF &frame, QWidget *view)
{
    const bool enabled = view->isEnabled();
    const qreal h = frame.height();
    p->save();
    if (!enabled)
        p->setOpacity(0.5);
    const QString bg = currentBackgroundSliceName(enabled);
    // Any draw mode other than 0 or 1 is passed as 2.
    ControlSlices::drawSlice(p, frame, bg, backgroundSheet(bg), drawMode == 0 || drawMode == 1 ? drawMode : 2);

    const QString iconName = currentSliceNameWithSetTextColor(enabled);
    // The icon always comes from the main sheet, even when the background fell back to the
    // alternate one.
    const QImage icon = ControlSlices::image(iconName, imageName);
    const auto layout = ControlGeometry::backgroundButtonLayout(frame, iconSize, ControlSlices::pointSize(icon));
    if (!icon.isNull())
        p->drawImage(ControlGeometry::toQt(layout.iconRect, h), icon);

    if (!title.isEmpty()) {
        const QFont font = titleFont();
        const QFontMetricsF fm(font);
        const QRectF t = layout.textArea;
        // The title is measured word-wrapped within the text area's width, so long titles break
        // into several lines.
        const QRectF bounding = fm.boundingRect(QRectF(0, 0, t.width(), t.height()), Qt::TextWordWrap, title);
        QRectF r(t.x(), t.y() + (t.height() - bounding.height()) * 0.5, bounding.width(), bounding.height());
        // The rect snaps to whole pixels, with the origin floored and the size ceiled. For
        // example, a y of 3.4 and a height of 20.2 become 3 and 21.
        r = QRectF(std::floor(r.x()), std::floor(r.y()), std::ceil(r.width()), std::ceil(r.height()));
        p->setFont(font);
        p->setPen(currentTitleColor(enabled));
        PlainGlyphs::drawText(*p, ControlGeometry::toQt(r, h), Qt::AlignLeft | Qt::TextWordWrap, title);
    }
    p->restore();
}
