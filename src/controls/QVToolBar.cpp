/*
 * A bar of hand-painted QVToolBarItem buttons that it owns and deletes. Each paint measures the
 * items, lays them out through TableGeometry and caches their frames in y-up coordinates; mouse
 * points are flipped the same way before hit-testing those frames. A press and release on the same
 * item activates it: a delegate may veto, then the item is selected and its target action sent.
 * Arrow, Home and End keys move a keyboard index shown by a focus ring, and Space or Return
 * activate it. Hovering marks an item and shows its label as a tool tip.
 */
#include "controls/QVToolBar.h"

#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/FocusRing.h"
#include "controls/PlainGlyphs.h"
#include "controls/QVToolBarItem.h"
#include "controls/slices/SliceAssistant.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <climits>

using namespace TableGeometry;

namespace {
// Fill of the dot badge on an item that is new or hot but has no hot image.
const QColor BadgeRed(255, 81, 78);

// Both sides must be zero: a zero m_itemSize means each item is measured from its own contents;
// any other size is used for every item and labels are elided to it.
bool isZero(const QSizeF &s) { return s.width() == 0 && s.height() == 0; }
} // namespace

QVToolBar::QVToolBar(QWidget *parent) : QWidget(parent)
{
    m_backgroundGradient.setColorAt(0, QColor::fromRgbF(0.33, 0.33, 0.33));
    m_backgroundGradient.setColorAt(1, QColor::fromRgbF(0.40, 0.40, 0.40));
    // Tracking delivers moves with no button held, which hover marks and tips depend on.
    setMouseTracking(true);
    // Reached by Tab; a click chooses a page without taking the keyboard from it.
    setFocusPolicy(Qt::TabFocus);
}

// Items are owned by the bar and deleted with it.
QVToolBar::~QVToolBar() { qDeleteAll(m_items); }

void QVToolBar::addItem(QVToolBarItem *item)
{
    if (!item || m_items.contains(item))
        return;
    // With its parent cleared the item's only owner is the bar; a null or already added item is
    // ignored.
    item->setParent(nullptr);
    m_items.append(item);
}

void QVToolBar::selectItemWithItemIdentifier(const QString &identifier)
{
    // Bar type 1 ignores selection, and asking for the selected identifier again does nothing. A
    // disabled match leaves the selection as it was but still lays the bar out.
    if (m_barType == 1 || (m_selectedItem && m_selectedItem->itemIdentifier() == identifier))
        return;
    QVToolBarItem *found = toolBarItemWithIdentifier(identifier);
    if (!found)
        return;
    if (found->isEnabled()) {
        if (m_selectedItem)
            m_selectedItem->setSelected(false);
        found->setSelected(true);
        m_selectedItem = found;
    }
    layoutToolBar();
}

// Unlike the identifier form, a missing or disabled tag returns without a relayout, and choosing
// the selected item again still relayouts.
void QVToolBar::selectItemWithTag(int tag)
{
    if (m_barType == 1)
        return;
    QVToolBarItem *found = toolBarItemWithTag(tag);
    if (!found || !found->isEnabled())
        return;
    if (m_selectedItem && m_selectedItem != found)
        m_selectedItem->setSelected(false);
    found->setSelected(true);
    m_selectedItem = found;
    layoutToolBar();
}

QVToolBarItem *QVToolBar::toolBarItemWithIdentifier(const QString &identifier) const
{
    for (QVToolBarItem *item : m_items)
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

QVToolBarItem *QVToolBar::toolBarItemWithTag(int tag) const
{
    for (QVToolBarItem *item : m_items)
        if (item->tag() == tag)
            return item;
    return nullptr;
}

// Frames come from the last paint: before the first paint or after removeAllBarItem the result is
// an empty rectangle.
QRectF QVToolBar::getItemFrame(const QVToolBarItem *item) const
{
    const int index = m_items.indexOf(const_cast<QVToolBarItem *>(item));
    if (index < 0 || index >= m_frames.size())
        return {};
    return m_frames.at(index);
}

// Reads each item's own flag, not m_selectedItem, so an item selected directly on itself is found
// too.
QVToolBarItem *QVToolBar::selectedItem() const
{
    for (QVToolBarItem *item : m_items)
        if (item->isSelected())
            return item;
    return nullptr;
}

void QVToolBar::removeAllBarItem()
{
    m_selectedItem = nullptr;
    qDeleteAll(m_items);
    m_items.clear();
    m_frames.clear();
    // The show count goes back to 100; paintEvent lowers it to the number of items.
    m_showItemCount = 100;
    m_hoverIndex = NotFound;
}

void QVToolBar::layoutToolBar()
{
    // Mode 0 takes the widget's width. Mode 1 sums width plus spacing over the visible items among
    // the first m_showItemCount: three visible items 60 wide with spacing 4 give 3 × 64 = 192. Any
    // other mode gives 0.
    if (m_directionMode == 0) {
        m_maxWitdh = width();
    } else {
        int sum = 0;
        if (m_directionMode == 1) {
            const int count = std::min<int>(m_showItemCount, m_items.size());
            for (int i = 0; i < count; ++i) {
                const QVToolBarItem *item = m_items.at(i);
                if (!item->isVisabled())
                    continue;
                const qreal w = isZero(m_itemSize) ? itemSizeForToolBarItem(item).width() : m_itemSize.width();
                sum += int(w) + m_itemSpace;
            }
        }
        m_maxWitdh = sum;
        m_maxHeight = height();
    }
    update();
}

void QVToolBar::resetUnselect()
{
    if (!m_selectedItem)
        return;
    m_selectedItem->setSelected(false);
    m_selectedItem = nullptr;
    update();
}

void QVToolBar::resetUnMouseOver()
{
    if (m_hoverIndex == NotFound)
        return;
    if (m_hoverIndex >= 0 && m_hoverIndex < m_items.size())
        m_items.at(m_hoverIndex)->setMouseOver(false);
    m_hoverIndex = NotFound;
    update();
}

QFont QVToolBar::labelFontFor(const QVToolBarItem *item) const
{
    return item->isSelected() ? item->selectedFont() : item->labelFont();
}

qreal QVToolBar::heightForStringDrawing(const QString &text, const QFont &font, qreal width)
{
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(font);
    // INT_MAX leaves the height unbounded, so the result is the full height of the text wrapped at
    // width.
    return fm.boundingRect(QRectF(0, 0, width, INT_MAX), Qt::TextWordWrap, text).height();
}

QSizeF QVToolBar::labelSizeForItem(const QVToolBarItem *item) const
{
    // Mode 1 measures one line in the font of the item's current state; other modes wrap at the
    // bar's width less 4, always in the normal label font.
    if (m_directionMode == 1) {
        const QFontMetricsF fm(labelFontFor(item));
        return QSizeF(fm.horizontalAdvance(item->label()), item->label().isEmpty() ? 0 : fm.height());
    }
    const qreal w = width() - 4;
    return QSizeF(w, heightForStringDrawing(item->label(), item->labelFont(), w));
}

QSizeF QVToolBar::itemSizeForToolBarItem(const QVToolBarItem *item) const
{
    ToolBarItemMeasure m;
    m.imagePosition = item->imagePosition();
    m.margin = item->imageHorMargin();
    m.label = labelSizeForItem(item);
    m.image = ControlSlices::pointSize(item->image());
    // The measured image size is the normal image's, but whether a state image exists depends on
    // the selected one when the item is selected.
    const QImage s = item->isSelected() ? item->selectedImage() : item->image();
    m.hasStateImage = !s.isNull();
    return toolBarItemSize(m, QSizeF(size()), m_directionMode);
}

QRectF QVToolBar::itemFrameAtIndex(int index) const
{
    QList<QSizeF> sizes;
    // Every item's size is passed, hidden ones included, and toolBarFrameAtIndex picks the frame
    // from them.
    for (const QVToolBarItem *item : m_items)
        sizes.append(itemSizeForToolBarItem(item));
    return toolBarFrameAtIndex(sizes, index, m_directionMode);
}

int QVToolBar::indexAt(const QPointF &widgetPoint)
{
    if (m_items.isEmpty())
        return NotFound;
    // y is flipped into the y-up space of m_frames; moves and releases overwrite m_mouseDownPoint
    // as well.
    m_mouseDownPoint = QPointF(widgetPoint.x(), height() - widgetPoint.y());
    return toolBarHitIndex(m_frames, m_mouseDownPoint, m_showItemCount);
}

void QVToolBar::paintEvent(QPaintEvent *)
{
    // Clamping keeps the loop below inside the list.
    if (m_showItemCount > m_items.size())
        m_showItemCount = int(m_items.size());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_backgroundColor)
        p.fillRect(rect(), *m_backgroundColor);
    QList<ToolBarPassItem> pass;
    for (int i = 0; i < m_showItemCount; ++i) {
        const QVToolBarItem *item = m_items.at(i);
        ToolBarPassItem entry;
        entry.visible = item->isVisabled();
        // Hidden items keep an entry with an empty size so frame indexes stay equal to item
        // indexes.
        if (entry.visible)
            entry.size = isZero(m_itemSize) ? itemSizeForToolBarItem(item) : m_itemSize;
        pass.append(entry);
    }
    // Frames are rebuilt on each paint and cached for hit tests, tips and getItemFrame; an event
    // before the first paint sees no frames.
    m_frames = toolBarFrames(pass, m_showItemCount, m_directionMode, height(), m_itemMoveUpPix, m_itemSpace);
    for (int i = 0; i < m_frames.size(); ++i)
        if (pass.at(i).visible)
            drawItem(&p, m_items.at(i), m_frames.at(i));
    // The ring needs FocusRing's consent and a key index on a visible laid-out item; it is inset 3
    // px with a 4 px radius.
    if (FocusRing::shows(this) && m_keyIndex >= 0 && m_keyIndex < m_frames.size() && pass.at(m_keyIndex).visible) {
        // The bar is dark and its chosen item coloured: the ring has its light line.
        const QRectF item = ControlGeometry::toQt(m_frames.at(m_keyIndex), height());
        FocusRing::draw(p, item.adjusted(3, 3, -3, -3), 4, true);
    }
}

void QVToolBar::drawStateSlice(QPainter *p, const QVToolBarItem *item, const QString &slice, const QRectF &r,
                               int mode)
{
    if (slice.isEmpty())
        return;
    // Mode 1 stretches a three-part slice, mode 2 a nine-part one, and any other value scales the
    // slice whole; an empty name draws nothing.
    if (mode == 1)
        SliceAssistant::draw3PartImage(p, r, slice, item->imageName());
    else if (mode == 2)
        SliceAssistant::draw9PartImage(p, r, slice, item->imageName());
    else
        SliceAssistant::drawScaled(p, r, slice, item->imageName());
}

void QVToolBar::drawItem(QPainter *p, QVToolBarItem *item, const QRectF &R)
{
    // R is in y-up bar coordinates; each part is turned into Qt coordinates with the bar's height.
    const qreal H = height();
    const QImage C = item->currentImage();
    const QImage I = item->image();
    const QSizeF L = labelSizeForItem(item);
    const int pos = item->imagePosition();
    const bool hasImage = !I.isNull();
    const ToolBarItemLayout layout =
        toolBarItemLayout(pos, R, L, !item->label().isEmpty(), item->imageHorMargin(), ControlSlices::pointSize(C),
                          ControlSlices::pointSize(I), hasImage, item->isNewOrHot());
    const QRectF qtItem = ControlGeometry::toQt(R, H);
    // Disabled items draw at half strength, as every disabled control does.
    p->save();
    if (!item->isEnabled())
        p->setOpacity(0.5);

    if (layout.stateBackground) {
        // Selected items use the down slice and hovered ones the hover slice; when that slice has
        // no image the state's colour fills instead, and with neither nothing is drawn.
        const QString slice = item->isSelected() ? item->downSliceName() : item->isMouseOver() ? item->hoverSliceName() : QString();
        const std::optional<QColor> fill = item->isSelected() ? m_selectedColor : item->isMouseOver() ? m_mouseOverColor : std::nullopt;
        if (!slice.isEmpty() && ControlSlices::image(slice, item->imageName()).isNull() == false)
            SliceAssistant::draw3PartImage(p, qtItem, slice, item->imageName());
        else if (fill)
            p->fillRect(qtItem, *fill);
    }
    if (layout.sliceFillsItem)
        drawStateSlice(p, item, item->currentSliceName(), qtItem, item->drawMode());
    if (!layout.image.isNull()) {
        QImage picture = C;
        // Above-label items draw the hot image when new or hot and it exists, else the normal
        // image, instead of the current one, and the image's frame is recorded on the item.
        if (pos == ImageAbove)
            picture = item->isNewOrHot() && !item->hotImage().isNull() ? item->hotImage() : I;
        p->drawImage(ControlGeometry::toQt(layout.image, H), picture);
        if (pos == ImageAbove)
            item->setIcoFrame(layout.image);
    }
    if (!layout.label.isNull()) {
        p->setFont(labelFontFor(item));
        p->setPen(item->isSelected() ? item->selectedLabelColor() : item->labelColor());
        const QRectF lr = ControlGeometry::toQt(layout.label, H);
        // Labels are elided only when a fixed item size is set; otherwise the whole label is
        // drawn, wrapping when centred.
        const bool truncate = !isZero(m_itemSize);
        QString text = item->label();
        if (truncate)
            text = QFontMetricsF(p->font()).elidedText(text, Qt::ElideRight, lr.width());
        // Layouts 0 and 2 draw one line at a point; the others draw into the rectangle from its top.
        const int flags = (pos == NoImage || pos == ImageLeft) ? int(Qt::AlignLeft | Qt::AlignTop)
                                                                 : int(Qt::AlignHCenter | Qt::AlignTop) |
                                                                       (truncate ? 0 : int(Qt::TextWordWrap));
        PlainGlyphs::drawText(*p, lr, flags, text);
    }
    if (item->isNewOrHot() && item->hotImage().isNull()) {
        // The dot is placed from the layout's anchor and drawn as a circle, its corner radius half
        // its size.
        const QRectF dot = ControlGeometry::toQt(toolBarRedDot(R, layout.anchor), H);
        p->setPen(Qt::NoPen);
        p->setBrush(BadgeRed);
        p->drawRoundedRect(dot, dot.width() / 2, dot.height() / 2);
    }
    p->restore();
}

void QVToolBar::mousePressEvent(QMouseEvent *event)
{
    // The index is kept so a release can be matched to it; only enabled, unselected items take the
    // pressed look.
    m_mouseDownIndex = indexAt(event->position());
    if (m_mouseDownIndex != NotFound) {
        QVToolBarItem *item = m_items.at(m_mouseDownIndex);
        if (item->isEnabled() && !item->isSelected())
            item->setMouseDown(true);
    }
    QWidget::mousePressEvent(event);
    repaint();
}

void QVToolBar::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position());
    // A press that ends elsewhere leaves no item looking pressed.
    for (QVToolBarItem *item : std::as_const(m_items))
        item->setMouseDown(false);
    // Activation needs the release over the same item as the press.
    if (index == NotFound || index != m_mouseDownIndex) {
        repaint();
        QWidget::mouseReleaseEvent(event);
        return;
    }
    repaint();
    closeTip();
    // Activation runs the delegate and the target action, which may delete the bar; the base
    // handler runs only if it survives.
    QPointer<QVToolBar> guard(this);
    activateItem(index);
    if (guard)
        QWidget::mouseReleaseEvent(event);
}

void QVToolBar::activateItem(int index)
{
    // Out-of-range, disabled or already selected items do nothing; a delegate refusal stops before
    // any change, and a click clears the new or hot mark only on items set to hide it so.
    if (index < 0 || index >= m_items.size())
        return;
    QVToolBarItem *item = m_items.at(index);
    if (!item->isEnabled() || item->isSelected())
        return;
    if (m_delegate && !m_delegate->toolBarShouldSelectItem(this, item))
        return;
    if (item->isNewOrHot() && item->isClickHideNewOrHot()) {
        item->setNewOrHot(false);
        repaint();
    }
    selectItemWithItemIdentifier(item->itemIdentifier());
    item->targetAction().send(item);
}

int QVToolBar::keyItemFrom(int from, int step) const
{
    const int count = int(qMin<qsizetype>(m_items.size(), m_showItemCount));
    // Steps from from by step to the first enabled, visible item among those shown; none found
    // returns from. Home passes -1 and 1 to get the first such item, End passes count and -1 to
    // get the last.
    for (int i = from + step; i >= 0 && i < count; i += step)
        if (m_items.at(i)->isEnabled() && m_items.at(i)->isVisabled())
            return i;
    return from;
}

void QVToolBar::keyPressEvent(QKeyEvent *event)
{
    const int count = int(qMin<qsizetype>(m_items.size(), m_showItemCount));
    if (m_keyIndex < 0 || m_keyIndex >= count)
        m_keyIndex = m_selectedItem ? int(m_items.indexOf(m_selectedItem.data())) : 0;
    const int key = event->key();
    // Any modifier but the keypad one hands the key to the base handler, so shortcuts reach the
    // parents.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        m_keyIndex = keyItemFrom(m_keyIndex, -1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        m_keyIndex = keyItemFrom(m_keyIndex, 1);
        break;
    case Qt::Key_Home:
        m_keyIndex = keyItemFrom(-1, 1);
        break;
    case Qt::Key_End:
        m_keyIndex = keyItemFrom(count, -1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Holding the key activates once, not on each repeat.
        if (!event->isAutoRepeat())
            activateItem(m_keyIndex);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    update();
}

void QVToolBar::focusInEvent(QFocusEvent *event)
{
    // Focus starts at the selected item, else at the first enabled, visible one.
    m_keyIndex = m_selectedItem ? int(m_items.indexOf(m_selectedItem.data())) : keyItemFrom(-1, 1);
    QWidget::focusInEvent(event);
}

void QVToolBar::mouseMoveEvent(QMouseEvent *event)
{
    // While moves are disabled, the base handler is skipped too.
    if (m_isDisableMouseMove)
        return;
    const int index = indexAt(event->position());
    if (index == NotFound) {
        if (m_isShowTip)
            closeTip();
        resetUnMouseOver();
    } else if (index != m_hoverIndex) {
        QVToolBarItem *item = m_items.at(index);
        if (m_isShowTip && item->isEnabled())
            showTip(index);
        if (m_hoverIndex != NotFound && m_hoverIndex >= 0 && m_hoverIndex < m_items.size())
            m_items.at(m_hoverIndex)->setMouseOver(false);
        // A disabled item clears the previous hover mark but takes none itself, and the event goes
        // no further.
        if (!item->isEnabled())
            return;
        m_hoverIndex = index;
        item->setMouseOver(true);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void QVToolBar::enterEvent(QEnterEvent *event)
{
    // Only the index is reset here; items' hover flags are cleared by leaveEvent.
    m_hoverIndex = NotFound;
    QWidget::enterEvent(event);
}

void QVToolBar::leaveEvent(QEvent *event)
{
    // Leaving clears every pressed look, the tip and the hover mark.
    for (QVToolBarItem *item : std::as_const(m_items))
        item->setMouseDown(false);
    closeTip();
    QWidget::leaveEvent(event);
    resetUnMouseOver();
}

void QVToolBar::showTip(int index)
{
    const QString label = m_items.at(index)->label();
    // An item with no label hides any tip instead of showing an empty one.
    if (label.isEmpty()) {
        closeTip();
        return;
    }
    const QRectF f = m_frames.value(index);
    // Mid-x of the item, 16 points below its top edge (y-up), in widget coordinates.
    const QPointF upPoint(f.center().x(), f.y() + f.height() - 16);
    // Back to y-down widget coordinates before mapping to global for QToolTip.
    const QPoint widgetPoint(int(upPoint.x()), int(height() - upPoint.y()));
    QToolTip::showText(mapToGlobal(widgetPoint), label, this);
}

void QVToolBar::closeTip() { QToolTip::hideText(); }
