/*
 * Replaces the painting of a combo box that is not editable: the style draws the frame, arrow and
 * icon, and the label is the current text passed through PlainGlyphs::drawable and cut in the
 * middle to fit the edit field.
 */
#include "controls/PlainGlyphsComboFace.h"

#include "controls/PlainGlyphs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

void PlainGlyphsComboFace::install(QComboBox *combo)
{
    // Editable combos are left alone; the filter is parented to the combo, so it is deleted with
    // it.
    if (combo && !combo->isEditable())
        combo->installEventFilter(new PlainGlyphsComboFace(combo));
}

bool PlainGlyphsComboFace::eventFilter(QObject *watched, QEvent *event)
{
    auto *combo = qobject_cast<QComboBox *>(watched);
    // Returning true on Paint suppresses the combo's own painting; any other event, or a combo
    // made editable later, passes through.
    if (!combo || event->type() != QEvent::Paint || combo->isEditable())
        return false;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    option.iconSize = combo->iconSize();
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    // State_On is set while the popup is open, so the style draws the box as pressed.
    if (combo->view() && combo->view()->isVisible())
        option.state |= QStyle::State_On;
    const QRect edit = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The room for text is the edit field minus the icon and a 4 px gap (a 120 px field with a 16
    // px icon leaves 100).
    const int room = edit.width() - (option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4);
    option.currentText = option.fontMetrics.elidedText(PlainGlyphs::drawable(combo->currentText(), combo->font()), Qt::ElideMiddle, room);
    QStylePainter painter(combo);
    painter.setPen(combo->palette().color(QPalette::Text));
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    return true;
}
