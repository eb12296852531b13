/*
 * A table cell delegate that draws an 18-point image with an elided title beside it, or a group
 * title when the cell has no image. Every image passes through at18(), whether it comes from a
 * setter or from the model. When the row is highlighted, the highlight picture is taken from the
 * model first, then from setHighlightImage, and then the normal image is used.
 */
#include "controls/ImageAndTextCell.h"

#include "controls/PlainGlyphs.h"
#include "controls/TableGeometry.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace {
QImage at18(const QImage &image)
{
    if (image.isNull())
        return {};
    const qreal ratio = image.devicePixelRatio();
    // Scaling by the device pixel ratio keeps the image 18 by 18 logical points. For example, a
    // ratio of 2 gives 36 by 36 pixels.
    QImage out = image.scaled(QSize(18, 18) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(ratio);
    return out;
}
} // namespace

ImageAndTextCell::ImageAndTextCell(QObject *parent) : TableCellDelegate(parent) {}

void ImageAndTextCell::setImage(const QImage &image) { m_image = at18(image); }

void ImageAndTextCell::setHighlightImage(const QImage &image) { m_highlightImage = at18(image); }

void ImageAndTextCell::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRectF frame = option.rect;
    const bool highlighted = isHighlighted(option);
    p->save();
    if (highlighted) {
        p->fillRect(TableGeometry::imageAndTextHighlightRect(frame), highlightColor());
        // For cell type 1, the leftmost 14 pixels of a highlighted row are painted white over the
        // highlight.
        if (m_cellType == 1)
            p->fillRect(QRectF(0, frame.y(), 14, frame.height()), Qt::white);
    }
    const QString title = text(index);
    const QFont f = font(option, index);
    // m_image is passed to decorationImage, so the model's image is the one looked up first.
    const QImage image = at18(decorationImage(index, m_image));
    const QImage highlight = at18(imageFrom(index.data(TableCellRoles::HighlightImageRole)));
    if (!image.isNull()) {
        const TableGeometry::ImageTextLayout l = TableGeometry::imageAndTextLayout(frame, pointSize(image), m_cellType);
        const QImage shown = highlighted ? (highlight.isNull() ? m_highlightImage : highlight) : image;
        // If both highlight sources are null, the normal image is drawn even while highlighted.
        p->drawImage(l.image, shown.isNull() ? image : shown);
        p->setFont(f);
        p->setPen(highlighted ? QColor(Qt::white) : QColor(38, 38, 38));
        const QString elided = QFontMetricsF(f).elidedText(title, Qt::ElideRight, l.text.width());
        PlainGlyphs::drawText(*p, l.text, Qt::AlignLeft | Qt::AlignTop, elided);
    } else if (isGroupCell(image, title)) {
        const QFontMetricsF fm(f);
        const QRectF group = TableGeometry::imageAndTextGroupFrame(frame, fm.height());
        p->setFont(f);
        p->setPen(highlighted ? QColor(Qt::white) : textColor(option, index));
        // The group title is inset 2 pixels on each side, so it is elided to the frame width minus
        // 4.
        PlainGlyphs::drawText(*p, group.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                              fm.elidedText(title, Qt::ElideRight, group.width() - 4));
    }
    p->restore();
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const QImage image = decorationImage(index, m_image);
    // Adds room for the 18-point image plus a 3-pixel gap. For example, an image adds 21 to the
    // width, and no image adds 3.
    return base + QSize((image.isNull() ? 0 : 18) + 3, 0);
}
