#include "controls/DownloadTableView.h"

#include "controls/FocusRing.h"
#include "controls/TableCellDelegate.h"
#include "controls/TableGeometry.h"
#include "controls/TableViews.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

// The ring over the rows (they are widgets of their own, drawn over the table's cells).
class RowFocusRing : public QWidget
{
public:
    explicit RowFocusRing(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FocusRing::draw(p, QRectF(rect()), 3);
    }
};

} // namespace

DownloadTableView::DownloadTableView(QWidget *parent) : QTableView(parent)
{
    // Tab goes on to the next control; the rows are chosen with the arrows.
    setTabKeyNavigation(false);
    m_focusRing = new RowFocusRing(viewport());
    // A click on a button inside a row gives the keyboard to the list, not to the button, so the
    // list's keys (Ctrl+A, Delete, the arrows) act on the rows after it. A row's text field being
    // edited keeps it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now != this && qobject_cast<QAbstractButton *>(now) && viewport()->isAncestorOf(now) && model()
            && model()->rowCount() > 0)
            setFocus(Qt::MouseFocusReason);
        placeFocusRing();
    });
    setShowGrid(false);
    setItemDelegate(new TableCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    // Fixed row heights keep long lists cheap to lay out and scroll.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->hide();
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, Qt::transparent);
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
    setPalette(pal);
}

// The focus moves while the widget's parts go, after this class is gone: no word of it then.
DownloadTableView::~DownloadTableView() { disconnect(m_focusWatch); }

QList<int> DownloadTableView::selectedRowList() const { return TableViews::selectedRows(this); }

QMenu *DownloadTableView::menuForEvent(const QPoint &viewportPoint)
{
    // The owner may still hold rows it has not shown (a long load shows them now and then).
    emit menuAboutToBeChosen();
    const int rows = model() ? model()->rowCount() : 0;
    const int row = rowAt(viewportPoint.y());
    if (!TableGeometry::listTableShowsMenu(m_showMenuWithEmptyTable, rows, row, TableViews::windowHasSheet(this)))
        return nullptr;
    const TableGeometry::MenuSelection result = TableGeometry::contextMenuSelection(selectedRowList(), row, rows);
    if (result.postSelectionChanged) {
        NotificationCenter::defaultCenter().post(NotificationNames::NSTableViewSelectionDidChangeNotification,
                                                 QVariant::fromValue<QObject *>(this));
        emit selectionDidChangeNotification();
    } else if (result.selection != selectedRowList()) {
        TableViews::selectOnly(this, result.selection);
    }
    return m_menu;
}

void DownloadTableView::mousePressEvent(QMouseEvent *event)
{
    // The right button acts on release; its press must not reset a multiple selection.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DownloadTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const QPoint pos = event->position().toPoint();
        if (QMenu *menu = menuForEvent(pos)) {
            menu->popup(viewport()->mapToGlobal(pos));
            emit contextMenuShown(menu);
        }
    }
    QTableView::mouseReleaseEvent(event);
}

void DownloadTableView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse)
        return;  // the right button's release shows the menu
    const QPoint pos = currentIndex().isValid() ? visualRect(currentIndex()).center() : QPoint(0, 0);
    if (QMenu *menu = menuForEvent(pos)) {
        menu->popup(viewport()->mapToGlobal(pos));
        emit contextMenuShown(menu);
    }
}

void DownloadTableView::keyPressEvent(QKeyEvent *event)
{
    if (TableViews::applicationHasModalWindow() || TableViews::windowHasSheet(this)) {
        event->accept();
        return;
    }
    auto &center = NotificationCenter::defaultCenter();
    const QVariant self = QVariant::fromValue<QObject *>(this);
    const int rows = model() ? model()->rowCount() : 0;
    const QList<int> selected = selectedRowList();
    // The row the keys act from: the current one while it is chosen, else the last chosen (a
    // selection the owner made itself, as after a sort).
    const int current = selected.isEmpty()                                                    ? -1
                        : currentIndex().isValid() && selected.contains(currentIndex().row()) ? currentIndex().row()
                                                                                              : selected.last();
    const bool widen = event->modifiers() & Qt::ShiftModifier;
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        if (rows > 0 && selectionMode() != QAbstractItemView::SingleSelection) {
            selectAll();
            // A row to act on stays the current one.
            if (!currentIndex().isValid())
                selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
        }
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        center.post(NotificationNames::DeleteNotification, self);
        return;
    case Qt::Key_Space:
        center.post(NotificationNames::SpaceDownNotification, self);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!selected.isEmpty())
            emit returnPressed();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int target = TableGeometry::arrowKeyTarget(current, event->key() == Qt::Key_Down ? 1 : -1, rows);
        if (target >= 0)
            moveTo(target, widen);
        return;
    }
    case Qt::Key_Home:
        if (rows > 0)
            moveTo(0, widen);
        return;
    case Qt::Key_End:
        if (rows > 0)
            moveTo(rows - 1, widen);
        return;
    case Qt::Key_PageUp:
        if (rows > 0)
            moveTo(qMax(0, current - page), widen);
        return;
    case Qt::Key_PageDown:
        if (rows > 0)
            moveTo(qMin(rows - 1, qMax(current, 0) + page), widen);
        return;
    default:
        // Others are not the list's: Escape, shortcuts and the like go on to the window.
        event->ignore();
        return;
    }
}

void DownloadTableView::moveTo(int row, bool widen)
{
    // The keys now move through the rows: the ring shows the one they act on.
    FocusRing::setKeyed(this, true);
    const QModelIndex index = model()->index(row, 0);
    const QList<int> selected = selectedRowList();
    if (widen && !selected.isEmpty()) {
        if (m_anchor < 0 || !selected.contains(m_anchor))
            m_anchor = currentIndex().isValid() ? currentIndex().row() : selected.first();
        const QItemSelection range(model()->index(qMin(m_anchor, row), 0), model()->index(qMax(m_anchor, row), 0));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selectionModel()->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        m_anchor = row;
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    scrollTo(index);
}

bool DownloadTableView::event(QEvent *event)
{
    if (event->type() == FocusRing::keyedChangeType())
        placeFocusRing();
    return QTableView::event(event);
}

void DownloadTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    placeFocusRing();
}

void DownloadTableView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    placeFocusRing();
}

void DownloadTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    placeFocusRing();
}

void DownloadTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // The owners mark the rows in sight from here, whatever changed the selection (a click,
    // the keys, Ctrl+A).
    emit selectionDidChangeNotification();
    placeFocusRing();
}

void DownloadTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    placeFocusRing();
}

void DownloadTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFocusRing();
}

void DownloadTableView::placeFocusRing()
{
    if (!m_focusRing)
        return;
    if (!FocusRing::shows(this)) {
        m_focusRing->hide();
        return;
    }
    const int rows = model() ? model()->rowCount() : 0;
    QModelIndex at = currentIndex();
    if (!at.isValid() || at.row() >= rows || selectedRowList().isEmpty())
        at = QModelIndex();
    const QRect r = at.isValid() ? visualRect(at).intersected(viewport()->rect()) : viewport()->rect();
    if (r.isEmpty()) {
        m_focusRing->hide();
        return;
    }
    m_focusRing->setGeometry(r);
    m_focusRing->show();
    m_focusRing->raise();
    m_focusRing->update();
}

void DownloadTableView::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->position().toPoint());
    QTableView::mouseMoveEvent(event);
}

bool DownloadTableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Enter)
        emit mouseEntered(static_cast<QEnterEvent *>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
        emit mouseExited();
    return QTableView::viewportEvent(event);
}
