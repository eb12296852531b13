/*
 * A button that paints its own bezel, icon, arrow and elided title and opens its menu on left
 * mouse-down. The menu runs with exec(), so mousePressEvent blocks until the menu closes, and
 * during that time isDown() is true and the highlight slices, arrow and icon show.
 * menuAboutToOpen() is emitted before exec, so connected code runs before the menu appears. Icon
 * slices come from the cell's imageName sheet, while the arrow and the background slices come from
 * the DeviceSlice sheet.
 */
#include "controls/MGPullDownButtonCell.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/PlainGlyphs.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

MGPullDownButtonCell::MGPullDownButtonCell(QWidget *parent) : QAbstractButton(parent)
{
    // Style 1 is the default icon pair; setDefultIconStyle can change it later.
    setDefultIconStyle(1);
}

void MGPullDownButtonCell::setDefultIconStyle(int style)
{
    // Styles 2 and 0 have their own pairs; any other value, including the constructor's 1, picks
    // the third pair.
    if (style == 2) {
        normalIconSliceName = QStringLiteral("device-186185_");
        highlightIconSliceName = QStringLiteral("device-186191_");
    } else if (style == 0) {
        normalIconSliceName = QStringLiteral("device-186_");
        highlightIconSliceName = QStringLiteral("device-186189_");
    } else {
        normalIconSliceName = QStringLiteral("device-186184_");
        highlightIconSliceName = QStringLiteral("device-186190_");
    }
    update();
}

QString MGPullDownButtonCell::currentIconSliceName() const
{
    // While pressed the highlight icon always shows; when not pressed it also stands in whenever
    // the arrow is hidden.
    if (isDown())
        return highlightIconSliceName;
    return showArrow ? normalIconSliceName : highlightIconSliceName;
}

QString MGPullDownButtonCell::currentArrowSliceName() const
{
    return isDown() ? highlightArrowSliceName : normalArrowSliceName;
}

QPoint MGPullDownButtonCell::menuPosition() const
{
    // The frame's lower-left corner, 4 points lower.
    return mapToGlobal(QPoint(0, height() + 4));
}

QSize MGPullDownButtonCell::sizeHint() const
{
    // Text width plus 60 by a fixed 28: text 80 pixels wide gives 140 by 28.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 60, 28);
}

void MGPullDownButtonCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF f(rect());
    const QString bg = isDown() ? highlightBGImageSliceName : normalBGImageSliceName;
    // With no background slice for the current state, the platform style draws an ordinary
    // push-button bevel instead.
    if (bg.isEmpty()) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    } else {
        // Any drawMode other than 0 or 1 is passed on as 2.
        ControlSlices::drawSlice(&p, f, bg, QStringLiteral("DeviceSlice"), drawMode == 0 || drawMode == 1 ? drawMode : 2);
    }
    const QImage icon = ControlSlices::image(currentIconSliceName(), imageName);
    const QImage arrow = ControlSlices::image(currentArrowSliceName(), QStringLiteral("DeviceSlice"));
    const auto layout = ControlGeometry::pullDownLayout(f, ControlSlices::pointSize(icon),
                                                        ControlSlices::pointSize(arrow), showArrow);
    if (!icon.isNull())
        p.drawImage(layout.iconRect, icon);
    if (showArrow && !arrow.isNull())
        p.drawImage(layout.arrowRect, arrow);
    if (!text().isEmpty()) {
        const QFontMetricsF fm(font());
        p.setPen(palette().color(QPalette::ButtonText));
        // The title is shortened in the middle to the layout's title width, keeping both its start
        // and its end visible.
        PlainGlyphs::drawText(p, layout.titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                              fm.elidedText(text(), Qt::ElideMiddle, layout.titleRect.width()));
    }
}

void MGPullDownButtonCell::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    // The base press handler is not called, so no clicked() follows; setDown(false) runs only
    // after exec returns, and with no menu set the pressed look lasts just this call.
    setDown(true);
    update();
    emit menuAboutToOpen();
    if (m_menu)
        m_menu->exec(menuPosition());
    setDown(false);
    update();
}
