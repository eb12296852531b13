// A long action on a library of 5,000 downloads, by real X input on a private X server with a
// window manager: 998 rows found by a search, chosen with a click and Ctrl+A and deleted with
// their files by the Delete key. The progress shows in a window of its own while the files go,
// and the library's window answers another program throughout (asked over the X server); the
// store and the Trash are read back.
#include "LibraryStoreFixture.h"

#include "controls/DownloadTableView.h"
#include "controls/MGCheckButton.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "library/DownloadedViewCtrl.h"
#include "library/LibraryProgressWindow.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"
#include "support/XFakeInput.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t KeyDelete = 0xffff;

class LibraryLongActionsX : public LibraryStoreFixture
{
protected:
    LibraryLongActionsX() : LibraryStoreFixture(QStringLiteral("long-")) {}
    void TearDown() override
    {
        DeleteModalWindowCtr::setRunHookForTesting(nullptr);
        m_page.reset();
        LibraryStoreFixture::TearDown();
    }
    std::unique_ptr<DownloadedViewCtrl> m_page;
};

} // namespace

TEST_F(LibraryLongActionsX, DeletingAThousandRowsWithTheirFilesShowsProgressAndTheWindowAnswers)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";

    constexpr int Count = 5000, Chosen = 998;
    for (int i = 1; i <= Count; ++i) {
        const QString path = QStringLiteral("%1/%2 %3.mp4").arg(m_folder, i <= Chosen ? QStringLiteral("Harbour walk") : QStringLiteral("Mountain trip")).arg(i);
        ASSERT_TRUE(TestEnvironment::writeFile(path, QByteArray(1024, 'v')));
        DownloadedItem item;
        item.setFilePath(path);
        item.setPageURL(QStringLiteral("https://videos.example.com/watch?v=%1").arg(i));
        item.setAddDate(QDateTime::currentDateTimeUtc());
        ASSERT_GE(m_db->insertDownloadedItem(item), 1);
    }
    ASSERT_NO_FATAL_FAILURE(showActivePage(m_page));
    ASSERT_EQ(m_page->numberOfRowsInTableView(), Count);
    m_page->searchFeild()->setText(QStringLiteral("Harbour walk"));
    QApplication::processEvents();
    ASSERT_EQ(m_page->numberOfRowsInTableView(), Chosen);

    // A click on the first row, Ctrl+A: every row the search shows.
    DownloadTableView *table = m_page->tableView();
    x.click(table->viewport()->mapToGlobal(QPoint(300, 30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->selectedRowList() == QList<int>{0}; }, 10000));
    ASSERT_TRUE(x.controlChord(u'a'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->selectedRowList().size() == Chosen; }, 10000))
        << "Ctrl+A chose " << table->selectedRowList().size() << " rows";

    // Delete asks; the answer takes the files too.
    bool asked = false;
    DeleteModalWindowCtr::setRunHookForTesting([&](DeleteModalWindowCtr *w) {
        asked = true;
        // Answered once the question's own loop runs.
        QTimer::singleShot(0, w, [w] {
            w->checkButton()->setState(1);
            w->deleteButtion();
        });
    });
    QApplication::clipboard()->setText(QStringLiteral("library"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    x.pressKey(KeyDelete);
    x.releaseKey(KeyDelete);
    bool progressShown = false;
    int progressSeen = 0;
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    const auto harbourFilesLeft = [&] { return QDir(m_folder).entryList({QStringLiteral("Harbour walk*")}, QDir::Files).size(); };
    const auto progressVisible = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<LibraryProgressWindow *>(w) && w->isVisible(); });
    };
    QElapsedTimer took;
    took.start();
    const WindowPing::Answers answers = ping.askWhile([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<LibraryProgressWindow *>(w); progress && progress->isVisible()) {
                progressShown = true;
                progressSeen = std::max(progressSeen, progress->bar()->value());
            }
        return (!asked || harbourFilesLeft() > 0 || progressVisible()) && took.elapsed() < 120000;
    });
    std::printf("delete of %d rows with their files: %lld ms; the window answered %d times, the longest work %lld ms\n", Chosen,
                qlonglong(took.elapsed()), answers.count, answers.longestWorkMs);
    EXPECT_TRUE(asked) << "Delete asked nothing";
    EXPECT_TRUE(answers.allCame) << "the window does not answer";
    EXPECT_LT(answers.longestWorkMs, 500 * TestEnvironment::Slowdown) << "the window worked half a second without answering";
    EXPECT_TRUE(progressShown) << "no progress shown";
    EXPECT_GT(progressSeen, 0);

    // The store and the disk: the chosen rows and files went, the others stayed.
    const auto stored = m_db->getAllDownloadedItems();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), Count - Chosen);
    EXPECT_TRUE(std::all_of(stored->begin(), stored->end(), [](const auto &i) { return i->filePath().contains(QLatin1String("Mountain trip")); }));
    EXPECT_EQ(harbourFilesLeft(), 0);
    EXPECT_EQ(QDir(m_folder).entryList({QStringLiteral("Mountain trip*")}, QDir::Files).size(), Count - Chosen);
    EXPECT_EQ(QDir(trash).entryList({QStringLiteral("Harbour walk*")}, QDir::Files).size(), Chosen);
    EXPECT_EQ(m_page->numberOfRowsInTableView(), 0);
}
