#include "controls/TableViews.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QWidget>

#include <algorithm>

namespace TableViews {

bool windowHasSheet(const QWidget *widget)
{
    if (!widget)
        return false;
    const QWidget *window = widget->window();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w == window || !w->isVisible() || w->windowModality() != Qt::WindowModal)
            continue;
        const QWidget *parent = w->parentWidget();
        if (parent && parent->window() == window)
            return true;
    }
    return false;
}

bool applicationHasModalWindow() { return QApplication::activeModalWidget() != nullptr; }

QList<int> selectedRows(const QAbstractItemView *view)
{
    QList<int> rows;
    QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
    if (!selection || !view->model())
        return rows;
    // Read from the ranges: the model's own list of selected rows tests every row of every
    // range against every range, which a scattered selection of thousands makes take minutes.
    const int lastColumn = view->model()->columnCount(view->rootIndex()) - 1;
    for (const QItemSelectionRange &range : selection->selection()) {
        const bool wholeRows = range.left() == 0 && range.right() == lastColumn;
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (wholeRows || selection->isRowSelected(r, range.parent()))
                rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void selectOnly(QAbstractItemView *view, const QList<int> &rows)
{
    QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model || !view->selectionModel())
        return;
    const int count = model->rowCount(view->rootIndex());
    const int lastColumn = std::max(model->columnCount(view->rootIndex()) - 1, 0);
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // One range of whole rows per run of neighbouring rows, given as such: asked to widen
    // ranges to rows, the model merges each one into all before it.
    QItemSelection selection;
    for (qsizetype i = 0; i < sorted.size();) {
        const int first = sorted[i];
        int last = first;
        while (++i < sorted.size() && sorted[i] <= last + 1)
            last = sorted[i];
        const int top = std::max(first, 0);
        const int bottom = std::min(last, count - 1);
        if (top <= bottom)
            selection.select(model->index(top, 0, view->rootIndex()), model->index(bottom, lastColumn, view->rootIndex()));
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace TableViews
