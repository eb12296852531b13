/*
 * Paints a favourite tile and turns mouse input into two callbacks: action for a click on the tile
 * and delAction for a click on the delete button. Hover is tracked by m_isHighlight and the delete
 * button by m_delState (0, 1, 2). A press marks the button pressed only while the tile is hovered
 * and has a picture. A release fires delAction only if it ends on the button after such a press.
 * Painting draws the background slice in the chosen draw mode, then the picture and, while
 * hovered, the button.
 */
#include "downloads/SiteNodeView.h"

#include "controls/ControlSlices.h"
#include "controls/slices/SliceAssistant.h"
#include "shell/UIManager.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QString BackgroundSheet = QStringLiteral("Guidancemap");
}

SiteNodeView::SiteNodeView(QWidget *parent)
    : QWidget(parent)
{
    // The button at its picture's size, 4 from the left and 3 from the top.
    const QSizeF button = ControlSlices::pointSize(deleteImage(0));
    m_delRect = QRect(4, 3, qRound(button.width()), qRound(button.height()));
    // Mouse tracking delivers mouseMoveEvent without a pressed button, so the button's hover
    // picture follows the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QImage SiteNodeView::deleteImage(unsigned state)
{
    static const char *const names[] = {"mainform-691", "mainform-693", "mainform-695"};
    // A state above 2 takes the pressed picture rather than reading past the table.
    return UIManager::sliceNamedInMain(QString::fromLatin1(names[qMin(state, 2u)]));
}

QRect SiteNodeView::pictureRect() const
{
    // Placed from the bottom edge; widget coordinates grow downwards.
    return QRect(3, height() - 7 - 98, 149, 98);
}

QString SiteNodeView::backgroundSliceName() const
{
    if (m_image.isNull())
        return QStringLiteral("Guidancemap-15");
    return m_isHighlight ? QStringLiteral("Guidancemap-13") : QStringLiteral("Guidancemap-17");
}

void SiteNodeView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void SiteNodeView::setLoading(bool loading)
{
    m_isLoading = loading;
    update();
}

void SiteNodeView::paintEvent(QPaintEvent *)
{
    // Nothing at all is painted while loading; SiteViewCtrl covers this area with its own loading
    // label.
    if (m_isLoading)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString slice = backgroundSliceName();
    if (m_drawMode == DrawScaled)
        SliceAssistant::drawScaled(&p, QRectF(rect()), slice, BackgroundSheet);
    else if (m_drawMode == DrawThreePart)
        SliceAssistant::draw3PartImage(&p, QRectF(rect()), slice, BackgroundSheet);
    else
        SliceAssistant::draw9PartImage(&p, QRectF(rect()), slice, BackgroundSheet);
    // Without a picture only the background is drawn, so the delete button never shows on an empty
    // place.
    if (m_image.isNull())
        return;
    p.drawImage(QRectF(pictureRect()), m_image);
    if (m_isHighlight)
        p.drawImage(QRectF(m_delRect), deleteImage(m_delState));
}

void SiteNodeView::enterEvent(QEnterEvent *)
{
    m_isHighlight = true;
    m_delState = 0;
    update();
}

void SiteNodeView::leaveEvent(QEvent *)
{
    m_isHighlight = false;
    m_delState = 0;
    update();
}

void SiteNodeView::mouseMoveEvent(QMouseEvent *e)
{
    m_isHighlight = true;
    // A move during a press resets state 2 to 1 or 0, so a release after moving is taken as a tile
    // click rather than a delete.
    m_delState = m_delRect.contains(e->position().toPoint()) ? 1 : 0;
    update();
}

void SiteNodeView::mousePressEvent(QMouseEvent *e)
{
    // Pressed only when the button is visible, that is, hovered with a picture; a press anywhere
    // else clears the state.
    m_delState = m_isHighlight && !m_image.isNull() && m_delRect.contains(e->position().toPoint()) ? 2 : 0;
    update();
}

void SiteNodeView::mouseReleaseEvent(QMouseEvent *e)
{
    // A delete needs both the press and the release on the button. Pressing the button and
    // releasing over the picture clicks the tile instead.
    const bool onDelete = m_delState == 2 && m_delRect.contains(e->position().toPoint());
    m_delState = 0;
    if (onDelete) {
        if (delAction)
            delAction();
    } else if (rect().contains(e->position().toPoint())) {
        // The highlight is dropped before action runs, so the tile repaints unhovered.
        m_isHighlight = false;
        if (action)
            action();
    }
    update();
}
