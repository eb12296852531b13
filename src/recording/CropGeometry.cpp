/*
 * Pure geometry for a screen-recording crop rectangle, plus the encoder settings that follow from
 * its size. hitTest maps a pointer to a resize handle or to an area that moves the whole
 * rectangle; drag and drawn turn pointer movement into a new rectangle kept on the screen and no
 * smaller than minimumSize, or the screen where that is smaller. captureBarRect places the control
 * bar beside the crop, and pixelSize, videoBitRateKbps and encodeBlock turn the crop's size into
 * the frame size and bitrates handed to the encoder. No state is kept between calls.
 */
#include "recording/CropGeometry.h"

#include "media/IM_EncodeParamEx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Half-open on both axes, so neighbouring parts never both hold a point.
bool holds(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

QRectF CropGeometry::initialRect(const QRectF &screen)
{
    // Example: a 1440×900 screen at the origin is narrower than 1680, so it gets 640×360 placed at
    // (150, 390), since 900 − 150 − 360 = 390.
    const QSizeF size = screen.width() < 1680 ? QSizeF(640, 360) : QSizeF(854, 480);
    return QRectF(QPointF(screen.left() + 150, screen.bottom() - 150 - size.height()), size);
}

CropGeometry::Part CropGeometry::hitTest(const QRectF &c, const QPointF &p, const QSizeF &moveBlock)
{
    const qreal h = handleSize, half = handleSize / 2;
    const qreal x = c.x(), top = c.top(), bottom = c.bottom(), w = c.width(), ht = c.height();
    // Handles straddle the edges, half in and half out: corners are handleSize squares centred on
    // each corner, and edge strips fill the span between them. Because the strips begin half a
    // handle in, the eight never overlap, and all are tested before the move areas, so a handle
    // wins wherever it lies over the bar or the centre block.
    const std::array<std::pair<Part, QRectF>, 8> handles{{
        {TopLeft, {x - half, top - half, h, h}},
        {Top, {x + half, top - half, w - h, h}},
        {TopRight, {x + w - half, top - half, h, h}},
        {Left, {x - half, top + half, h, ht - h}},
        {Right, {x + w - half, top + half, h, ht - h}},
        {BottomLeft, {x - half, bottom - half, h, h}},
        {Bottom, {x + half, bottom - half, w - h, h}},
        {BottomRight, {x + w - half, bottom - half, h, h}},
    }};
    for (const auto &[part, r] : handles)
        if (holds(r, p))
            return part;
    // The bar strip at the top-left inside corner and a moveBlock-sized block at the centre both
    // move the whole rectangle; anywhere else, inside or out, gives None.
    if (holds(QRectF(x, top, barWidth, barHeight), p))
        return Whole;
    QRectF block(QPointF(), moveBlock);
    block.moveCenter(c.center());
    if (holds(block, p))
        return Whole;
    return None;
}

QRectF CropGeometry::drag(Part part, const QRectF &r, const QPointF &d, const QRectF &screen)
{
    const qreal minW = std::min(minimumSize.width(), screen.width());
    const qreal minH = std::min(minimumSize.height(), screen.height());
    qreal left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    switch (part) {
    case None:
        return r;
    case Whole: {
        // A move keeps the size, cut down to the screen's if larger, and clamps the corner so the
        // rectangle stays wholly on the screen. Example: on a screen from 0 to 1920 wide, a
        // 640-wide rectangle at left 1200 dragged by +200 stops at 1280.
        const qreal w = std::min(r.width(), screen.width()), h = std::min(r.height(), screen.height());
        left = std::clamp(r.left() + d.x(), screen.left(), screen.right() - w);
        top = std::clamp(r.top() + d.y(), screen.top(), screen.bottom() - h);
        return QRectF(left, top, w, h);
    }
    default:
        break;
    }
    const bool movesLeft = part == TopLeft || part == Left || part == BottomLeft;
    const bool movesRight = part == TopRight || part == Right || part == BottomRight;
    const bool movesTop = part == TopLeft || part == Top || part == TopRight;
    const bool movesBottom = part == BottomLeft || part == Bottom || part == BottomRight;
    // Each moving edge stops at the screen edge and at minW or minH from the opposite edge; max
    // and min keep each clamp's lower bound at or below its upper bound when the opposite edge
    // sits nearer the screen edge than the minimum. Example with minW 100: right edge at 700, left
    // edge at 500 dragged by +250 stops at 600.
    if (movesLeft)
        left = std::clamp(r.left() + d.x(), screen.left(), std::max(screen.left(), right - minW));
    if (movesRight)
        right = std::clamp(r.right() + d.x(), std::min(screen.right(), left + minW), screen.right());
    if (movesTop)
        top = std::clamp(r.top() + d.y(), screen.top(), std::max(screen.top(), bottom - minH));
    if (movesBottom)
        bottom = std::clamp(r.bottom() + d.y(), std::min(screen.bottom(), top + minH), screen.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Example: 641×361 becomes 640×360, and 1×1 becomes 2×2.
QSize CropGeometry::evenSize(const QSize &p)
{
    // Down, not up, so the grab never reaches past the rectangle; never below 2.
    return QSize(std::max(2, p.width() & ~1), std::max(2, p.height() & ~1));
}

QRectF CropGeometry::drawn(const QPointF &from, const QPointF &to, const QRectF &screen)
{
    const qreal minW = std::min(minimumSize.width(), screen.width());
    const qreal minH = std::min(minimumSize.height(), screen.height());
    // The press and current points are clamped onto the screen first; the size is their distance
    // raised to the minimum, and when dragging up or left the rectangle grows back from the press
    // point.
    const QPointF a(std::clamp(from.x(), screen.left(), screen.right()), std::clamp(from.y(), screen.top(), screen.bottom()));
    const QPointF b(std::clamp(to.x(), screen.left(), screen.right()), std::clamp(to.y(), screen.top(), screen.bottom()));
    const qreal w = std::max(std::abs(b.x() - a.x()), minW);
    const qreal h = std::max(std::abs(b.y() - a.y()), minH);
    // The corner is clamped so a minimum-size rectangle near an edge slides inward rather than off
    // the screen. Example with minW 100: press (500, 500), current (480, 700) gives width 100, x
    // 400, y 500, height 200.
    const qreal x = std::clamp(b.x() >= a.x() ? a.x() : a.x() - w, screen.left(), screen.right() - w);
    const qreal y = std::clamp(b.y() >= a.y() ? a.y() : a.y() - h, screen.top(), screen.bottom() - h);
    return QRectF(x, y, w, h);
}

QRectF CropGeometry::captureBarRect(const QRectF &crop, const QSizeF &bar, const QRectF &screen)
{
    // Off the region where there is room, so the bar is not recorded; on the screen always, so
    // its Stop can be pressed.
    constexpr qreal gap = 2;
    const qreal x = std::clamp(crop.left(), screen.left(), std::max(screen.left(), screen.right() - bar.width()));
    // Above the crop with a 2-unit gap if that fits; otherwise below it if the bar fits under,
    // else over the crop's top, pulled down to the screen's top. Example: crop top 10 and bar
    // height 40 give y −32, above the screen, so the bar goes below the crop. x follows the crop's
    // left edge, held so the bar's right end stays on the screen.
    qreal y = crop.top() - gap - bar.height();
    if (y < screen.top())
        y = crop.bottom() + gap + bar.height() <= screen.bottom() ? crop.bottom() + gap : std::max(crop.top(), screen.top());
    return QRectF(QPointF(x, y), bar);
}

QSize CropGeometry::pixelSize(const QSizeF &points, qreal scale)
{
    // A scale that is not above 0, NaN or infinite counts as 1.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    qint64 w = qint64(points.width() * scale);
    qint64 h = qint64(points.height() * scale);
    if (w > maxPixelWidth || h > maxPixelHeight) {
        // Whole-number arithmetic, so the limiting side lands exactly and the other side does
        // not lose a pixel to rounding.
        if (w * maxPixelHeight >= h * maxPixelWidth) {
            h = h * maxPixelWidth / w;
            w = maxPixelWidth;
        } else {
            w = w * maxPixelHeight / h;
            h = maxPixelHeight;
        }
    }
    // evenSize then rounds each side down to even, so an odd side loses one pixel.
    return evenSize(QSize(int(w), int(h)));
}

int CropGeometry::videoBitRateKbps(const QSize &pixels)
{
    static constexpr std::array<qint64, 5> counts{76800, 307200, 345600, 921600, 2073600};
    static constexpr std::array<int, 5> rates{512000, 1500000, 2500000, 5000000, 10000000};
    const qint64 area = qint64(pixels.width()) * pixels.height();
    std::size_t best = 0;
    // Picks the rate whose pixel count lies nearest the frame's area; the strict < lets the lower
    // index win a tie. Example: 640×360 is 230400 pixels, 76800 from 307200 and further from every
    // other count, so the result is 1500000 / 1000 = 1500.
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (std::llabs(counts[i] - area) < std::llabs(counts[best] - area))
            best = i;
    return rates[best] / 1000;
}

IM_EncodeParamEx CropGeometry::encodeBlock(const QSize &pixels)
{
    IM_EncodeParamEx block;
    // Zeroed so every field not set below starts at zero; videoBitrate takes the value
    // videoBitRateKbps returns, 1500 for a 640×360 frame.
    std::memset(&block, 0, sizeof block);
    block.width = pixels.width();
    block.height = pixels.height();
    block.frameRate = 24;
    block.videoBitrate = uint32_t(videoBitRateKbps(pixels));
    block.sampleRate = 44100;
    block.channels = 2;
    block.audioBitrate = 128000;
    block.audioBitsPerSample = 16;
    return block;
}
