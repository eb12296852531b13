/*
 * A format tile that shows a picture and a title, enlarges its picture and shows a parameter
 * button while the pointer is over it, and paints a selected background once chosen. Frames are
 * worked out with a y-up origin by the static helpers and turned into Qt's y-down rects through
 * ControlGeometry::toQt with the view's height. A press or the parameter button selects the tile
 * and reports its id and rect to the delegate. Tiles keep each other exclusive through the
 * selection notification, which each one hears with the chosen format id.
 */
#include "converter/SubFormatView.h"

#include "controls/ControlGeometry.h"
#include "controls/PlainGlyphs.h"
#include "converter/ImageManager.h"
#include "platform/NotificationCenter.h"
#include "shell/UIManager.h"

#include <QEnterEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {

QImage mainWndImage(const QString &name)
{
    // Without an image manager every slice is a null image, so the icon and picture fall back to
    // their empty and default sizes.
    return g_imageMgr ? g_imageMgr->imageWithSliceId(name, QStringLiteral("MainWnd")) : QImage();
}

// A slice's size in points: pixels divided by its device pixel ratio, so a 2x image of 144x44
// pixels counts as 72x22.
QSizeF pointSize(const QImage &img) { return img.isNull() ? QSizeF() : QSizeF(img.size()) / img.devicePixelRatio(); }

} // namespace

// A 10% inset on every side, truncated to whole units: a 150x120 tile gives (15, 12, 120, 96).
QRectF SubFormatView::innerRect(const QSizeF &tile)
{
    return QRectF(std::trunc(tile.width() * 0.1), std::trunc(tile.height() * 0.1), std::trunc(tile.width() * 0.8),
                  std::trunc(tile.height() * 0.8));
}

// q is the picture's width over its height; portrait and square pictures are fitted to the height
// left under the 59-unit band, wide ones to the width less 20. With tile 150x120, not enlarged: q
// 1.5 gives w 104, h about 69.3, x 23; q 0.5 gives h 48.8, w 24.4, x 62.8. y 49 is the picture's
// bottom in y-up terms.
QRectF SubFormatView::pictureFrame(const QSizeF &tile, qreal q, bool enlarged)
{
    const qreal factor = enlarged ? 1.0 : 0.8;
    qreal w, h;
    if (q <= 1) {
        h = (tile.height() - 59) * factor;
        w = q * h;
    } else {
        w = (tile.width() - 20) * factor;
        h = w / q;
    }
    return QRectF((tile.width() - w) / 2, 49, w, h);
}

// Only a title too wide for the tile is shortened, to its part before the first comma, else before
// the first space: "MP4, H.264" becomes "MP4". A title with neither stays whole even if it
// overflows.
QString SubFormatView::shownTitle(const QString &title, qreal tileWidth,
                                  const std::function<qreal(const QString &)> &width)
{
    if (width(title) <= tileWidth)
        return title;
    qsizetype cut = title.indexOf(QLatin1Char(','));
    if (cut < 0)
        cut = title.indexOf(QLatin1Char(' '));
    return cut < 0 ? title : title.left(cut);
}

SubFormatView::SubFormatView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SubFormatView"));
    setAttribute(Qt::WA_Hover);
    setWindowOpacity(0.8);
    m_btnFormatParam = new QToolButton(this);
    m_btnFormatParam->setObjectName(QStringLiteral("FormatParamButton"));
    m_btnFormatParam->setAutoRaise(true);
    m_btnFormatParam->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(mainWndImage(QStringLiteral("btnParamInfo"))), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(mainWndImage(QStringLiteral("btnParamInfo_Down"))), QIcon::Active);
    m_btnFormatParam->setIcon(icon);
    const QSizeF bs = pointSize(mainWndImage(QStringLiteral("btnParamInfo")));
    // A missing slice leaves the button at 72x22 so it can still be placed and clicked.
    m_btnFormatParam->setIconSize(bs.isEmpty() ? QSize(72, 22) : bs.toSize());
    m_btnFormatParam->resize(m_btnFormatParam->iconSize());
    // The button only appears while the pointer is over the tile.
    m_btnFormatParam->hide();
    connect(m_btnFormatParam, &QToolButton::clicked, this, [this] { doFormatParam(); });
}

SubFormatView::~SubFormatView() = default;

void SubFormatView::observeSelections(NotificationCenter &center)
{
    // The notification's object is read as the chosen format id; every tile hears it and keeps or
    // drops its own selection.
    center.addObserver(this, QStringLiteral("SelectedItemNotification"),
                       [this](const Notification &n) { notifyItemSelectedChange(n.object.toInt()); });
}

void SubFormatView::setImagePath(const QString &name)
{
    m_imagePath = name;
    m_picture = g_imageMgr ? g_imageMgr->imageWithSliceId(name, QStringLiteral("formatIcons")) : QImage();
    // Keeps the current hover enlargement so a new picture does not shrink under the pointer.
    placePicture(m_hovered);
}

void SubFormatView::setViewFrame(const QRect &frame)
{
    setGeometry(frame);
    // The inner rect is what select reports while the tile is not hovered.
    m_oldViewRect = innerRect(frame.size());
    placePicture(false);
}

void SubFormatView::placePicture(bool enlarged)
{
    const QSizeF s = pointSize(m_picture);
    const qreal q = s.isEmpty() ? 1.0 : s.width() / s.height();
    m_pictureRect = ControlGeometry::toQt(pictureFrame(size(), q, enlarged), height());
    update();
}

QRectF SubFormatView::pictureRect() const { return m_pictureRect; }

QString SubFormatView::drawnTitle() const
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(12);
    const QFontMetricsF fm(f);
    return shownTitle(m_title, width(), [&fm](const QString &t) { return fm.horizontalAdvance(t); });
}

void SubFormatView::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    // While hovered the whole tile is the rect the delegate hears on selection.
    m_oldViewRect = rect();
    placePicture(true);
    const QSize bs = m_btnFormatParam->size();
    // y 12 from the bottom edge.
    m_btnFormatParam->move((width() - bs.width()) / 2, height() - 12 - bs.height());
    m_btnFormatParam->show();
    m_btnFormatParam->raise();
}

void SubFormatView::leaveEvent(QEvent *)
{
    m_hovered = false;
    m_btnFormatParam->hide();
    m_oldViewRect = innerRect(size());
    placePicture(false);
}

void SubFormatView::mousePressEvent(QMouseEvent *)
{
    // A second press on a selected tile does not notify the delegate again.
    if (!m_selected)
        select();
}

void SubFormatView::select()
{
    m_selected = true;
    if (m_delegate)
        m_delegate->seletedSubFormatView(m_id, m_oldViewRect);
    update();
}

void SubFormatView::doFormatParam()
{
    // Collapses the hover state first, so the button hides and the rect reported by select is the
    // inner one.
    leaveEvent(nullptr);
    if (!m_selected)
        select();
    if (m_delegate)
        m_delegate->seletedFormatParamInfo(m_id);
    update();
}

void SubFormatView::notifyItemSelectedChange(int formatID)
{
    if (formatID == m_id && !m_selected) {
        m_selected = true;
        update();
    } else if (formatID != m_id && m_selected) {
        // Deselection also clears the resolution-changed flag; a tile only repaints when its state
        // actually flips.
        m_selected = false;
        m_resChanged = false;
        update();
    }
}

void SubFormatView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_selected) {
        const QImage sel = UIManager::sliceNamedInMain(QStringLiteral("mainform-379"));
        if (!sel.isNull())
            p.drawImage(QRectF(rect()), sel);
        else
            p.fillRect(rect(), QColor(0xE6, 0xF7, 0xEC));
    }
    if (!m_picture.isNull())
        p.drawImage(m_pictureRect, m_picture);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(12);
    f.setBold(m_hovered);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // Hovered titles show whole and bold; drawnTitle measures with the same plain 12-pixel font
    // used here when not hovered.
    const QString title = m_hovered ? m_title : drawnTitle();
    const qreal tw = fm.horizontalAdvance(title);
    // y = 48 − title height from the bottom edge, in the tile's y-up terms.
    const QRectF up((width() - tw) / 2, 48 - fm.height(), tw, fm.height());
    p.setPen(m_hovered ? QColor(Qt::black) : QColor(65, 65, 65));
    PlainGlyphs::drawText(p, ControlGeometry::toQt(up, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}
