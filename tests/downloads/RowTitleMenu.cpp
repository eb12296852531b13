/*
 * Right-clicks a download row's title and returns what went wrong as text. An empty string means
 * the list's own context menu opened exactly once and is the active pop-up. Each early check
 * returns its own message.
 */
#include "RowTitleMenu.h"

#include "controls/DownloadTableView.h"
#include "controls/ElidedLabel.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace RowTitleMenu {

QString rightClickTitle(DownloadTableView *table, const std::shared_ptr<DownloadedItemViewCtrl> &row)
{
    if (!row || !row->isViewLoaded())
        return QStringLiteral("the row has no view");
    QWidget *title = row->titleLabel();
    if (!title || !title->isVisible())
        return QStringLiteral("the row's title is not shown");
    QWidget *window = title->window();
    if (!QTest::qWaitForWindowExposed(window, TestEnvironment::WindowWaitMs))
        return QStringLiteral("the window was never shown");
    QSignalSpy shown(table, &DownloadTableView::contextMenuShown);
    // The click goes through the window's handle at a point 10 px into the title and half its
    // height down, so it reaches the title the way a real click on the window does.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      title->mapTo(window, QPoint(10, title->height() / 2)));
    QApplication::processEvents();
    QWidget *popup = QApplication::activePopupWidget();
    QString problem;
    if (popup && popup->objectName() == QLatin1String("qt_edit_menu"))
        problem = QStringLiteral("the title's own edit menu opened");
    else if (shown.count() != 1)
        problem = QStringLiteral("the list's menu opened %1 times").arg(shown.count());
    else if (popup != shown.first().first().value<QMenu *>())
        problem = QStringLiteral("the list's menu is not the open pop-up");
    // Whatever pop-up opened is closed and its events processed, so no menu is left open for the
    // next call.
    if (popup)
        popup->close();
    QApplication::processEvents();
    return problem;
}

} // namespace RowTitleMenu
