/*
 * Draws the application icon with a download badge — a disc with a progress pie and a count — and
 * pushes the result to the window icon and a taskbar launcher entry. One shared instance is
 * created lazily and held through a guarded pointer, so it is made again if ever destroyed.
 * setProgress repaints the widget, and setBadgeLabel only stores its label. display builds a key
 * from the progress in thousandths, the count and the label; only when that key changes does it
 * repaint, set the window icon from a 128 by 128 rendering and update the launcher. drawContent is
 * the one drawing routine, used both by the widget and by off-screen images.
 */
#include "downloads/MTDockIconContentView.h"

#include "controls/PlainGlyphs.h"
#include "shell/GolobFunDesktop.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

QPointer<MTDockIconContentView> MTDockIconContentView::s_shared;

MTDockIconContentView *MTDockIconContentView::shareDockIconContentView()
{
    // QPointer turns null once the view is deleted, so a destroyed shared view is made anew here.
    if (!s_shared)
        s_shared = new MTDockIconContentView(defaultIconImage(), 0, 0);
    return s_shared;
}

MTDockIconContentView::MTDockIconContentView(const QImage &image, float progress, int num, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_num(num)
    , m_logoImage(image)
{
    // The same size as the image display renders, so the widget and the icon match.
    resize(128, 128);
}

MTDockIconContentView::~MTDockIconContentView() = default;

QImage MTDockIconContentView::defaultIconImage()
{
    return GolobFunDesktop::applicationIconImage(256);
}

void MTDockIconContentView::setProgress(float progress, int num)
{
    m_progress = progress;
    m_num = num;
    update();
}

void MTDockIconContentView::drawContent(QPainter &p, const QSizeF &size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_logoImage.isNull())
        p.drawImage(QRectF(0, 0, w, h), m_logoImage);
    // A count of zero or less leaves the plain logo with no badge.
    if (m_num <= 0)
        return;
    // Widget coordinates grow downwards: y positions given from the bottom are mirrored.
    const QPointF centre(0.8 * w - 2, h - (0.2 * h + 2));
    const qreal radius = 0.2 * w;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.9, 0.9, 0.9));
    p.drawEllipse(centre, radius, radius);

    // Clamped so the pie never sweeps more than one full turn or runs backwards.
    const double progress = qBound(0.0, double(m_progress), 1.0);
    if (progress > 0) {
        QPainterPath pie;
        pie.moveTo(centre);
        // From twelve o'clock, clockwise by the progress (Qt angles are counter-clockwise).
        pie.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, -360 * progress);
        pie.closeSubpath();
        p.setBrush(QColor::fromRgbF(0.59, 0.85, 0.45));
        p.drawPath(pie);
    }

    QFont font = QApplication::font();
    font.setBold(true);
    // At w = 128: (51.2 - 30) / 2 + 2 = 12.6, so the number box runs from y = 87.4 to y = 115.4.
    qreal rectY = (0.4 * w - 30) / 2 + 2;
    font.setPixelSize(20);
    // Counts from 1000 up are shown as "999+" in a smaller font, set 4 pixels lower.
    const bool capped = m_num >= 1000;
    if (capped) {
        font.setPixelSize(16);
        rectY += 4;
    }
    p.setFont(font);
    p.setPen(Qt::black);
    const QRectF numberRect(0.6 * w - 2, h - rectY - 28, 0.4 * w, 28);
    if (!capped) {
        PlainGlyphs::drawText(p, numberRect, Qt::AlignCenter, QString::number(m_num));
    } else {
        // "999" with the "+" raised as a superscript: smaller, its baseline lifted.
        QFont superscript = font;
        // qRound(11.2) gives 11 pixels.
        superscript.setPixelSize(qRound(16 * 0.7));
        const QFontMetricsF digits(font), plus(superscript);
        const QString base = QStringLiteral("999");
        const qreal width = digits.horizontalAdvance(base) + plus.horizontalAdvance(QStringLiteral("+"));
        const qreal x = numberRect.center().x() - width / 2;
        // This baseline centres the digits vertically in the number box.
        const qreal baseline = numberRect.center().y() + (digits.ascent() - digits.descent()) / 2;
        PlainGlyphs::drawText(p, QPointF(x, baseline), base);
        p.setFont(superscript);
        PlainGlyphs::drawText(p, QPointF(x + digits.horizontalAdvance(base), baseline - digits.ascent() * SuperscriptRaise), QStringLiteral("+"));
    }

    // The ring's shadow: offset one point down, blurred by 2 (a few widening, fading strokes).
    const QRectF ringRect(0.6 * w - 3, h - 3 - (0.4 * w - 1), 0.4 * w, 0.4 * w - 1);
    p.setBrush(Qt::NoBrush);
    // From k = 2 to k = 0, the strokes go from 6 wide with alpha 28 to 2 wide with alpha 56:
    // widest and faintest first.
    for (int k = 2; k >= 0; --k) {
        p.setPen(QPen(QColor(0, 0, 0, 28 + 14 * (2 - k)), 2 + 2 * k));
        p.drawEllipse(ringRect.translated(0, 1));
    }
    p.setPen(QPen(QColor::fromRgbF(0.9, 0.9, 0.9), 2));
    p.drawEllipse(ringRect);
}

QImage MTDockIconContentView::renderImage(const QSize &size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawContent(p, QSizeF(size));
    return image;
}

void MTDockIconContentView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawContent(p, QSizeF(size()));
}

void MTDockIconContentView::display()
{
    // The bar is a few hundred pixels wide at most: a thousandth is finer than it can show.
    const QString shown = QStringLiteral("%1 %2 %3").arg(qRound(qBound(0.0f, m_progress, 1.0f) * 1000)).arg(m_num).arg(m_badgeLabel);
    if (shown == m_shown)
        return;
    m_shown = shown;
    update();
    // Window icons need a QApplication; under a bare QCoreApplication the cast returns null and
    // this step is skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(renderImage(QSize(128, 128)))));
    // While downloads run, the launcher shows progress and count; otherwise it gets the label as a
    // number, and a label that is not a number gives 0.
    if (m_num > 0)
        m_launcher.update(m_progress, true, m_num);
    else
        m_launcher.update(0, false, m_badgeLabel.toInt()); // the failed count, or nothing

}
