/*
 * Shows a list of download rows in a table whose model holds one empty cell per row, and places
 * each row controller's own widget on the table's viewport over the rows in sight. The row list
 * comes from the RowsSource callback and is read again on each use. Controllers come from the
 * RowFactory when one is given, and otherwise from the node itself. Scrolling, a viewport resize
 * or show, a selection change and reload all lead to layoutVisibleRows, which places the rows in
 * sight and hides the views it placed before. One action view follows the pointer from row to row.
 */
#include "downloads/DownloadedRowHost.h"

#include "controls/DownloadTableView.h"
#include "controls/TableViews.h"
#include "downloads/DownloadedActionViewCtrl.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "downloads/ListPageViews.h"
#include "platform/log/ScribletLogger.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>

namespace {

// One empty cell per row; the rows show the row controllers' views.
class RowsModel : public QAbstractTableModel
{
public:
    RowsModel(const DownloadedRowHost *host, QObject *parent)
        : QAbstractTableModel(parent)
        , m_host(host)
    {
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The count is asked of the host on every call, so the table sees a changed row list only
        // after reset() makes it ask again. A valid parent gets 0, which keeps the model flat.
        return parent.isValid() ? 0 : m_host->rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    // The cells carry no data, so the table draws nothing of its own under the row widgets.
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }
    // An empty begin/end pair is enough: the view drops its rows, its selection and its current
    // index, and then reads rowCount again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const DownloadedRowHost *m_host;
};

// Lays the visible rows out again whenever the viewport changes size.
class ViewportWatcher : public QObject
{
public:
    ViewportWatcher(QObject *parent, std::function<void()> onChange)
        : QObject(parent)
        , m_onChange(std::move(onChange))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both events are passed on to the base filter, so the viewport still handles them itself.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_onChange();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onChange;
};

} // namespace

// The host belongs to owner when one is given, and otherwise to the parent widget that also holds
// the table.
DownloadedRowHost::DownloadedRowHost(QWidget *parent, RowsSource rows, RowFactory rowFor, QObject *owner)
    : QObject(owner ? owner : parent)
    , m_rows(std::move(rows))
    , m_rowFor(std::move(rowFor))
{
    m_table = new DownloadTableView(parent);
    // The model is a child of the table, so it is destroyed with it. It reads rowCount back from
    // this host.
    m_model = new RowsModel(this, m_table);
    m_table->setModel(m_model);
    ListPageViews::setupRowTable(m_table);
    QHeaderView *header = m_table->verticalHeader();
    // A minimum of 1 lets the fixed row heights below go lower than the header's default minimum.
    header->setMinimumSectionSize(1);
    header->setDefaultSectionSize(DownloadedItemViewCtrl::RowHeight);
    header->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The watcher is parented to the host, so it is deleted with it and its lambda never outlives
    // this.
    m_table->viewport()->installEventFilter(new ViewportWatcher(this, [this] { layoutVisibleRows(); }));
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutVisibleRows(); });
    connect(m_table, &DownloadTableView::mouseMoved, this, [this](const QPoint &p) { mouseMoved(p); });
    connect(m_table, &DownloadTableView::mouseExited, this, [this] { mouseExited(); });
    // What opened a row stays in the log: a player that came up by itself is found by it.
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &at) {
        // The row number is logged counting from 1.
        ScribletLogInfo(QStringLiteral("row %1 opened by a double click").arg(at.row() + 1));
        emit rowDoubleClicked();
    });
    // Return on the chosen rows opens them as a double click does.
    connect(m_table, &DownloadTableView::returnPressed, this, [this] {
        // With no current index the row is -1, which is logged as row 0.
        ScribletLogInfo(QStringLiteral("row %1 opened by Return").arg(m_table->currentIndex().row() + 1));
        emit rowDoubleClicked();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        emit selectionChanged();
        // Laying out again is what passes the new selection to the row views, through setSelected.
        layoutVisibleRows();
    });

    // The action view is made hidden on the viewport. Later code checks it for null, and
    // showActionViewForItem makes it again if it is gone.
    m_actionView = new DownloadedActionViewCtrl(m_table->viewport());
    m_actionView->hide();
}

DownloadedRowHost::~DownloadedRowHost() = default;

int DownloadedRowHost::rowCount() const { return int(m_rows().size()); }

// The factory takes precedence over the node's own controller. A null node, or a factory that
// gives nothing, yields null, and callers skip that row.
std::shared_ptr<DownloadedItemViewCtrl> DownloadedRowHost::rowFor(const DownloadNode::Ptr &node) const
{
    if (!node)
        return nullptr;
    return m_rowFor ? m_rowFor(node) : node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
}

void DownloadedRowHost::reload()
{
    // Views of the old rows are hidden before the reset, so none stays on screen over a row that
    // now shows another node.
    detachRowViews();
    static_cast<RowsModel *>(m_model)->reset();
    // Sections keep their sizes across a reset: rows that were headers go back to the plain
    // height first.
    const QList<DownloadNode::Ptr> &nodes = m_rows();
    const int count = int(nodes.size());
    QList<int> tall;
    for (int i = 0; i < count; ++i)
        if (nodes[i]->isPlaylistNode())
            tall.append(i);
    // m_tallRows still holds the rows made tall by the last reload, so those go back to RowHeight
    // before the new header rows get PlaylistRowHeight.
    ListPageViews::setRowHeights(m_table, m_tallRows, DownloadedItemViewCtrl::RowHeight, tall,
                                 DownloadedItemViewCtrl::PlaylistRowHeight);
    m_tallRows = tall;
    layoutVisibleRows();
}

void DownloadedRowHost::detachRowViews()
{
    for (const QPointer<QWidget> &v : std::as_const(m_placedRowViews))
        if (v)
            v->hide();
    m_placedRowViews.clear();
}

void DownloadedRowHost::willDisplayRow(int row)
{
    const QList<DownloadNode::Ptr> &nodes = m_rows();
    // A row past the end can be asked for while the row list is shorter than the table's rows. It
    // is skipped.
    if (row < 0 || row >= nodes.size())
        return;
    const DownloadNode::Ptr &node = nodes[row];
    auto ctrl = rowFor(node);
    if (!ctrl)
        return;
    QWidget *viewport = m_table->viewport();
    // This is read before view() is called, so it tells whether the view existed before this call,
    // and the item is displayed only the first time.
    const bool fresh = !ctrl->isViewLoaded();
    QWidget *v = ctrl->view();
    if (v->parentWidget() != viewport)
        v->setParent(viewport);
    if (fresh)
        ctrl->displayViewCtroller(node->downloadItem());
    // Nodes without a playlist identifier keep whatever display they already had. Among the
    // others, header rows and member rows are drawn differently.
    if (!node->playlistID().isEmpty()) {
        if (node->isPlaylistNode())
            ctrl->displayWithPlaylistNode();
        else
            ctrl->displayViewNormalNode();
    }
    // The view fills the full viewport width at the row's own position and height, so tall header
    // rows get their whole height.
    v->setGeometry(0, m_table->rowViewportPosition(row), viewport->width(), m_table->rowHeight(row));
    v->show();
    // Lowering keeps the row views under the action view, which layoutVisibleRows raises
    // afterwards.
    v->lower();
    if (!m_placedRowViews.contains(v))
        m_placedRowViews.append(v);
}

void DownloadedRowHost::layoutVisibleRows()
{
    // A true result means the offset was clamped, so the scroll bar's valueChanged connection runs
    // this method again with the new offset.
    if (ListPageViews::clampScrollOffset(m_table))
        return; // laid out when the offset moved
    const QList<QPointer<QWidget>> before = m_placedRowViews;
    m_placedRowViews.clear();
    const QList<DownloadNode::Ptr> &nodes = m_rows();
    const auto [first, last] = ListPageViews::rowsInSight(m_table, int(nodes.size()), DownloadedItemViewCtrl::RowHeight);
    if (first <= last) {
        // The binary_search below expects these rows in ascending order.
        const QList<int> selected = selectedRows();
        for (int i = first; i <= last; ++i) {
            willDisplayRow(i);
            // Selection is set on the node's own controller, which may be absent for rows whose
            // view came from the factory.
            if (auto ctrl = nodes[i]->downloadingItemViewCtr<DownloadedItemViewCtrl>())
                ctrl->setSelected(std::binary_search(selected.cbegin(), selected.cend(), i));
        }
    }
    // Views placed last time and not placed now are hidden. A view already deleted reads as null
    // through QPointer and is skipped.
    for (const QPointer<QWidget> &v : before)
        if (v && !m_placedRowViews.contains(v))
            v->hide();
    if (m_actionView)
        m_actionView->raise();
}

void DownloadedRowHost::forgetRow(const DownloadNode::Ptr &node)
{
    if (!node)
        return;
    // When this row holds the shared action view, the view is taken off the row so it does not go
    // with the row.
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>()) {
        if (m_actionView && row->actionCtrl() == m_actionView)
            row->removeActionView();
        if (row->isViewLoaded()) {
            row->view()->hide();
            m_placedRowViews.removeAll(QPointer<QWidget>(row->view()));
        }
    }
}

QList<int> DownloadedRowHost::selectedRows() const
{
    return TableViews::selectedRows(m_table);
}

QList<DownloadNode::Ptr> DownloadedRowHost::selectedNodes() const
{
    const QList<DownloadNode::Ptr> &nodes = m_rows();
    QList<DownloadNode::Ptr> out;
    // Selected rows past the end of the row list are skipped, so the result can hold fewer nodes
    // than there are selected rows.
    for (int r : selectedRows())
        if (r < nodes.size())
            out << nodes[r];
    return out;
}

DownloadNode::Ptr DownloadedRowHost::selectedNode() const
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    return selected.isEmpty() ? nullptr : selected.first();
}

void DownloadedRowHost::selectRows(const QList<int> &rows)
{
    TableViews::selectOnly(m_table, rows);
}

void DownloadedRowHost::scrollToTop()
{
    m_table->verticalScrollBar()->setValue(0);
}

QRect DownloadedRowHost::rectForNode(const DownloadNode::Ptr &node) const
{
    // A node that is not in the list gives an empty rectangle.
    const int row = int(m_rows().indexOf(node));
    if (row < 0)
        return QRect();
    const QRect r = m_table->visualRect(m_model->index(row, 0));
    QWidget *viewport = m_table->viewport();
    // The row's rectangle is moved from viewport coordinates into those of the top-level window.
    return QRect(viewport->mapTo(viewport->window(), r.topLeft()), r.size());
}

void DownloadedRowHost::mouseMoved(const QPoint &viewportPoint)
{
    const QList<DownloadNode::Ptr> &nodes = m_rows();
    const int row = m_table->rowAt(viewportPoint.y());
    // A point between or below the rows is treated as the pointer leaving, so the action view does
    // not stay on the last row.
    if (row < 0 || row >= nodes.size()) {
        mouseExited();
        return;
    }
    showActionViewForItem(nodes[row], row);
}

void DownloadedRowHost::mouseExited()
{
    if (!m_actionView)
        return;
    // The first controller found holding the action view gives it up, and the search stops there.
    for (const DownloadNode::Ptr &node : m_rows())
        if (auto ctrl = node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
            ctrl && ctrl->actionCtrl() == m_actionView) {
            ctrl->removeActionView();
            break;
        }
    // The delegate is cleared, so the hidden view does not act for the row it left.
    m_actionView->setDelegate(nullptr);
    m_actionView->hide();
}

void DownloadedRowHost::showActionViewForItem(const DownloadNode::Ptr &node, int row)
{
    auto ctrl = rowFor(node);
    if (!ctrl)
        return;
    if (!m_actionView)
        m_actionView = new DownloadedActionViewCtrl(m_table->viewport());
    // A move within the same row changes nothing while the view is showing there.
    if (ctrl->actionCtrl() == m_actionView && m_actionView->isVisible())
        return;
    // Moving to another row first takes the view off whatever row held it.
    mouseExited();
    // The row is placed first, so its view exists and has its position before the action view is
    // added to it.
    willDisplayRow(row);
    ctrl->addActionView(m_actionView);
    m_actionView->show();
    m_actionView->raise();
}
