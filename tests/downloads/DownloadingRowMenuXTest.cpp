// Right clicks on rows of the running list while a long stored queue loads, by real X input on a
// private X server with a window manager: each opens the row's menu, early in the load as later.
#include "LaunchedProgram.h"
#include "SilentReelgrab.h"
#include "StoredQueue.h"

#include "controls/DownloadTableView.h"
#include "downloads/DLoadingItemViewCtr.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadingViewCtr.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(DownloadingRowMenuX, RightClicksDuringTheLoadOfALongQueueOpenTheRowsMenu)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";

    constexpr int Rows = 100000;
    SilentReelgrab::use();
    DataBaseManager &library = DataBaseManager::defaultManager();
    ASSERT_TRUE(library.loadDataBase());
    ASSERT_TRUE(StoredQueue::storePaused(library.databasePath(), Rows));

    // The program's own window, its Download page loading the stored queue.
    std::unique_ptr<AppDelegate> delegate = LaunchedProgram::launch();
    DownloadingViewCtr *list = LaunchedProgram::shownRunningList(*delegate, TestEnvironment::WindowWaitMs);
    ASSERT_TRUE(list);
    DownloadTableView *table = list->tableView();
    QSignalSpy shown(table, &DownloadTableView::contextMenuShown);

    // A click where the first row comes, as early as a user can give it: the button goes down
    // while the list may still be empty and comes up as soon as the load has read its first
    // rows. The list shows them at once, and the click acts on what has been read.
    x.press(3, table->viewport()->mapToGlobal(QPoint(table->viewport()->width() / 4, DLoadingItemViewCtr::RowHeight / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->tasksCount() > 0; }, 60000));
    const int loadedAtFirst = list->tasksCount();
    const int shownAtFirst = table->model()->rowCount();
    x.release(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1 && QApplication::activePopupWidget() == list->contextMenu(); }, 10000))
        << "no menu for a click on the first row with " << loadedAtFirst << " of " << Rows << " rows loaded, "
        << shownAtFirst << " shown";
    EXPECT_EQ(table->selectedRowList(), QList<int>{0});
    QApplication::activePopupWidget()->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() > 8; }, 60000));
    int clicks = 1, opened = 1, openedInLoad = 0;
    // The longest the window went without a turn of its event loop since the last click.
    QElapsedTimer sinceTurn, sinceClick;
    qint64 longestStall = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestStall = qMax(longestStall, sinceTurn.restart());
    });
    sinceTurn.start();
    turns.start(10);
    qint64 slowestMenu = 0;
    // Clicks one after another on the first rows, as long as the load goes on (at most 20).
    for (int i = 0; i < 20 && list->reelgrabDispatcher()->isLoadingTasks(); ++i) {
        SCOPED_TRACE(i);
        // A menu that came late for the click before is closed as a user would close it.
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
        // The next click goes once the X server has seen the closed menu let go of the pointer:
        // sent before, it would go to the menu's grab, not to the row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !x.pointerHeld(); }, 10000)) << "the closed menu still holds the pointer";
        // A row wholly in sight.
        int inSight = 0;
        while (inSight < 6 && table->viewport()->rect().contains(table->visualRect(table->model()->index(inSight, 0))))
            ++inSight;
        ASSERT_GT(inSight, 0);
        const int row = i % inSight;
        const QRect r = table->visualRect(table->model()->index(row, 0));
        // Across the row: its title, its middle, its state and its buttons.
        static const int across[] = {8, 25, 50, 75, 92};
        const QPoint at(table->viewport()->width() * across[i % 5] / 100, r.center().y());
        const int loadedBefore = list->tasksCount();
        const qsizetype menusBefore = shown.count();
        // The button is held while the load takes a step or two, as a finger holds it.
        x.press(3, table->viewport()->mapToGlobal(at));
        (void)QTest::qWaitFor([&] { return list->tasksCount() >= loadedBefore + 500 || !list->reelgrabDispatcher()->isLoadingTasks(); }, 10000);
        x.release(3);
        ++clicks;
        longestStall = 0;
        sinceClick.start();
        // Each click is judged by a menu of its own.
        const bool open = QTest::qWaitFor(
            [&] { return shown.count() > menusBefore && QApplication::activePopupWidget() == list->contextMenu(); }, 10000);
        slowestMenu = qMax(slowestMenu, sinceClick.elapsed());
        EXPECT_TRUE(open) << "no menu for a click at " << at.x() << "," << at.y() << " with " << loadedBefore << " of " << Rows
                          << " rows loaded; the window went " << longestStall << " ms at most without a turn";
        if (!open)
            continue;
        // It stays open while the load goes on, until the user chooses.
        const int loadedAtMenu = list->tasksCount();
        (void)QTest::qWaitFor([&] { return list->tasksCount() >= loadedAtMenu + 1000 || !list->reelgrabDispatcher()->isLoadingTasks(); }, 10000);
        EXPECT_EQ(QApplication::activePopupWidget(), list->contextMenu())
            << "the menu closed by itself with " << list->tasksCount() << " rows loaded (opened at " << loadedAtMenu << ")";
        if (QApplication::activePopupWidget() != list->contextMenu())
            continue;
        ++opened;
        openedInLoad += list->reelgrabDispatcher()->isLoadingTasks() ? 1 : 0;
        EXPECT_EQ(table->selectedRowList(), QList<int>{row});
        QApplication::activePopupWidget()->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000));
    }
    std::printf("%d of %d right clicks opened the menu, %d of them during the load; the slowest after %lld ms\n", opened,
                clicks, openedInLoad, qlonglong(slowestMenu));
    EXPECT_EQ(opened, clicks);
    EXPECT_GT(clicks, 0) << "the load was over before the first click";
    delegate->applicationWillTerminate();
    delegate.reset();
    SilentReelgrab::release();
}
