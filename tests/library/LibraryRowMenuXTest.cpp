// A right click on a library row's title, by real X input on a private X server with a window
// manager: the list's menu opens, not the title editor's own.
#include "LibraryStoreFixture.h"

#include "controls/DownloadTableView.h"
#include "controls/ElidedLabel.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/DownloadedViewCtrl.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LibraryRowMenuX : public LibraryStoreFixture
{
protected:
    // The prefix starts the name of this test's library folder.
    LibraryRowMenuX() : LibraryStoreFixture(QStringLiteral("libx-")) {}
    void TearDown() override
    {
        // The page was built over the fixture's database and thumbnail server, so it is dropped
        // before the base TearDown resets them.
        m_page.reset();
        LibraryStoreFixture::TearDown();
    }
    std::unique_ptr<DownloadedViewCtrl> m_page;
};

}

TEST_F(LibraryRowMenuX, RightClickOnTheTitleOpensTheListMenu)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    // Real X input needs a window manager to give windows the focus, so the page is shown only
    // once one is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";

    // One stored file gives one row, at index 0.
    ASSERT_NO_FATAL_FAILURE(storeFile(m_folder + QStringLiteral("/Mountain lake at dawn.mp4")));
    ASSERT_NO_FATAL_FAILURE(showActivePage(m_page));
    ASSERT_EQ(m_page->numberOfRowsInTableView(), 1);
    auto row = m_page->displayNodeArr().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>();
    ASSERT_TRUE(row && row->isViewLoaded());
    QWidget *title = row->titleLabel();
    ASSERT_TRUE(title && title->isVisible());

    QSignalSpy shown(m_page->tableView(), &DownloadTableView::contextMenuShown);
    // The click lands 12 pixels into the title, halfway down. For a title 20 pixels high that is
    // (12, 10) in the title's own coordinates, mapped to screen coordinates for the X server.
    x.rightClick(title->mapToGlobal(QPoint(12, title->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 10000)) << "the list's menu did not open";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 10000));
    QWidget *popup = QApplication::activePopupWidget();
    // The popup in front must be the menu the table's signal carried.
    EXPECT_EQ(popup, shown.first().first().value<QMenu *>());
    // qt_edit_menu is the object name Qt gives a line edit's standard context menu.
    EXPECT_NE(popup->objectName(), QStringLiteral("qt_edit_menu")) << "the title's own edit menu opened";
    // The right click also selects the row it landed on.
    EXPECT_EQ(m_page->tableView()->selectedRowList(), QList<int>{0});
    // The popup is closed so that none stays open once the page is destroyed.
    popup->close();
}
