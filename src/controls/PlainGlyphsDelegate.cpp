/*
 * An item delegate that changes only what is painted: display text goes through
 * PlainGlyphs::drawable, an optional role greys rows out, and string cells are edited in a
 * PlainGlyphsLineEdit that reads and writes the model's real text rather than its drawn form.
 */
#include "controls/PlainGlyphsDelegate.h"

#include "controls/PlainGlyphs.h"
#include "controls/PlainGlyphsLineEdit.h"

PlainGlyphsDelegate::PlainGlyphsDelegate(QObject *parent, int enabledRole) : QStyledItemDelegate(parent), m_enabledRole(enabledRole) {}

void PlainGlyphsDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only items with display text are changed, and the check uses the item's own font, so it
    // matches what is painted.
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = PlainGlyphs::drawable(option->text, option->font);
    if (m_enabledRole >= 0) {
        // A missing value leaves the row enabled; only a valid value that converts to false clears
        // State_Enabled.
        if (const QVariant enabled = index.data(m_enabledRole); enabled.isValid() && !enabled.toBool())
            option->state &= ~QStyle::State_Enabled;
    }
}

QWidget *PlainGlyphsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Edit data that is not a string keeps the default editor, and setEditorData and setModelData
    // fall back to the base class for those editors too.
    if (index.data(Qt::EditRole).typeId() != QMetaType::QString)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *edit = new PlainGlyphsLineEdit(parent);
    edit->setFrame(false);
    return edit;
}

void PlainGlyphsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<PlainGlyphsLineEdit *>(editor))
        edit->setRealText(index.data(Qt::EditRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void PlainGlyphsDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // realText(), not the displayed text, goes into the model, so a name shown with plain glyphs
    // is saved in its original form.
    if (auto *edit = qobject_cast<PlainGlyphsLineEdit *>(editor))
        model->setData(index, edit->realText(), Qt::EditRole);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}
