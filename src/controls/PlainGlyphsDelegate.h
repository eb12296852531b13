#pragma once

#include <QStyledItemDelegate>

// Rows of a view the style draws (a file window's list of names, its places, its "Look in"
// list) with glyphs the desktop has: only the drawn text changes, the model's text (the real
// file name) stays as it is, and a name edited in place is edited in its real form.
class PlainGlyphsDelegate : public QStyledItemDelegate
{
public:
    // enabledRole: a role whose false greys the row (a place that is gone); -1 for none.
    explicit PlainGlyphsDelegate(QObject *parent, int enabledRole = -1);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_enabledRole;
};
