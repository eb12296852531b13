#pragma once

#include <QPointer>
#include <QTableView>

#include <QMenu>

// The table of the running-downloads, library, converter, record and transfer lists. It has no
// cell spacing and draws no selection of its own (the rows' delegates show it), hands the
// pointer's movements over it to its owner, selects the clicked row before its context menu
// (optionally also on an empty table), moves the selection with the arrow keys (Shift widens it;
// Home, End and the page keys go further), selects every row on Ctrl+A, and posts
// "DeleteNotification" (Backspace, Delete) and "SpaceDownNotification" (Space) with itself as
// object on the default notification centre; Return is returnPressed(). Tab leaves the table. A
// click on a button inside a row leaves the keyboard with the table. While the keys moved the
// focus to it, a ring marks the row they act on (the whole list when it has none).
class DownloadTableView : public QTableView
{
    Q_OBJECT
public:
    explicit DownloadTableView(QWidget *parent = nullptr);
    ~DownloadTableView() override;

    bool isShowMenuWithEmptyTable() const { return m_showMenuWithEmptyTable; }
    void setIsShowMenuWithEmptyTable(bool on) { m_showMenuWithEmptyTable = on; }
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }

    // Applies the selection rules for a context click at a viewport point and answers the menu
    // to show, or null when none is shown.
    QMenu *menuForEvent(const QPoint &viewportPoint);
    QList<int> selectedRowList() const;

signals:
    void mouseEntered(const QPoint &viewportPoint);
    void mouseMoved(const QPoint &viewportPoint);
    void mouseExited();
    void selectionDidChangeNotification();
    // Before a context click picks its row: the owner brings the rows up to date.
    void menuAboutToBeChosen();
    void contextMenuShown(QMenu *menu);
    void returnPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Moves the selection to row (a widening one keeps its anchor) and shows it.
    void moveTo(int row, bool widen);
    void placeFocusRing();

    bool m_showMenuWithEmptyTable = false;
    QWidget *m_focusRing = nullptr;
    int m_anchor = -1; // where a widened selection began
    QMetaObject::Connection m_focusWatch;
    QPointer<QMenu> m_menu;
};
