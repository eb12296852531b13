#include "controls/PlainGlyphsDelegate.h"

#include "controls/PlainGlyphs.h"

void PlainGlyphsDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = PlainGlyphs::drawable(option->text, option->font);
}
