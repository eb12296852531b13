#pragma once

#include <QStyledItemDelegate>

// Rows of a view the style draws (a file window's list of names) with glyphs the desktop has:
// only the drawn text changes, the model's text (the real file name) stays as it is.
class PlainGlyphsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
