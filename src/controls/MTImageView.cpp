/*
 * Shows a picture as a rounded thumbnail of fixed size, with an optional mark for child nodes, and
 * can report the pointer coming and going. setImage keeps the source and a rounded copy made at
 * the screen's ratio; paintEvent remakes the copy when the device it paints on has a different
 * ratio. Rounded copies go through a small shared cache keyed by the image's cacheKey and the
 * ratio. The enter and exit signals fire only after addTrackingArea has been called.
 */
#include "controls/MTImageView.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/TableGeometry.h"
#include "controls/slices/SlicesManager.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

MTImageView::MTImageView(QWidget *parent) : QWidget(parent) {}

void MTImageView::addTrackingArea()
{
    // Calling this again does nothing; tracking, once on, is never switched off here.
    if (m_tracking)
        return;
    m_tracking = true;
    setMouseTracking(true);
}

QImage MTImageView::roundedThumbnail(const QImage &image, qreal dpr)
{
    const QSizeF size = TableGeometry::ThumbnailSize;
    // The pixel size is ThumbnailSize times the ratio; the ratio set on the image keeps its point
    // size equal to ThumbnailSize.
    QImage out((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    p.setClipPath(clip);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    // A null or empty image leaves just the white rounded card.
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        // Fill the frame, cutting the longer side in the middle.
        const qreal target = size.width() / size.height();
        QRectF source(image.rect());
        // For a square frame (target 1), a 200 by 100 image keeps x 50 to 150 at full height; a
        // 100 by 200 image keeps y 50 to 150 at full width.
        if (source.width() / source.height() > target)
            source = QRectF((source.width() - source.height() * target) / 2, 0, source.height() * target, source.height());
        else
            source = QRectF(0, (source.height() - source.width() / target) / 2, source.width(), source.width() / target);
        p.drawImage(QRectF(QPointF(0, 0), size), image, source);
    }
    return out;
}

namespace {

// Rows made by the hundred mostly show the same few pictures (the placeholders): each is drawn
// rounded once. Widgets live on the main thread only.
QImage cachedRoundedThumbnail(const QImage &image, qreal dpr)
{
    constexpr int MaxKept = 64;
    static QHash<QPair<qint64, int>, QImage> kept;
    // The ratio is kept in hundredths, so 1.25 becomes 125 and ratios equal to two decimals share
    // an entry.
    const QPair<qint64, int> key(image.cacheKey(), int(dpr * 100));
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return it.value();
    // Once 64 entries exist the whole cache is emptied before the new one is stored, not just one
    // entry.
    if (kept.size() >= MaxKept)
        kept.clear();
    const QImage rounded = MTImageView::roundedThumbnail(image, dpr);
    kept.insert(key, rounded);
    return rounded;
}

} // namespace

void MTImageView::setImage(const QImage &image)
{
    m_source = image;
    m_drawImage =
        image.isNull() ? QImage() : cachedRoundedThumbnail(image, std::max<qreal>(1, SlicesManager::screenDevicePixelRatio()));
    update();
}

void MTImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal H = height();
    const qreal dpr = p.device()->devicePixelRatioF();
    // Moving to a screen with another ratio makes the copy again from the kept source, so it stays
    // sharp there.
    if (!m_source.isNull() && m_drawImage.devicePixelRatio() != dpr)
        m_drawImage = cachedRoundedThumbnail(m_source, dpr);
    if (!m_drawImage.isNull())
        p.drawImage(ControlGeometry::toQt(QRectF(QPointF(0, 0), ControlSlices::pointSize(m_drawImage)), H), m_drawImage);
    // Child nodes get the mark slice placed by TableGeometry on top of the thumbnail.
    if (m_isChildrenNode) {
        const QImage mark = SlicesManager::defaultManager().sliceNamed(QStringLiteral("mainform-134"), QStringLiteral("mainform"),
                                                                       p.device()->devicePixelRatioF());
        if (!mark.isNull())
            p.drawImage(ControlGeometry::toQt(TableGeometry::childMarkRect(QSizeF(size()), ControlSlices::pointSize(mark)), H),
                        mark);
    }
}

void MTImageView::enterEvent(QEnterEvent *event)
{
    if (m_tracking)
        emit mtImageViewMouseEntered();
    QWidget::enterEvent(event);
}

void MTImageView::leaveEvent(QEvent *event)
{
    if (m_tracking)
        emit mtImageViewMouseExited();
    QWidget::leaveEvent(event);
}

void MTImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_tracking) {
        // Every move inside emits entered again, not only the first, so listeners see repeats.
        if (rect().contains(event->position().toPoint()))
            emit mtImageViewMouseEntered();
        else
            emit mtImageViewMouseExited();
    }
    QWidget::mouseMoveEvent(event);
}
