/*
 * Drives MediaLoaderWnd::importFiles against a real main window, using one playable clip and one
 * corrupt file made in a temporary folder. Receiver stands in for the delegate and records each
 * end-of-load report with its paths. AlertCatcher hooks every message box, keeps its note text and
 * closes it later from the event loop, so no test blocks on a box. The tests check the sheet while
 * loading and the single failure note, cancelling by button or Escape with no report, and an empty
 * import with no sheet.
 */
#include "controls/MTThreePartButton.h"
#include "downloads/DownloadedItem.h"
#include "downloads/MediaLoaderWnd.h"
#include "shell/MGMessageBox.h"
#include "support/TestEnvironment.h"
#include "tools/swiftcarry/MediaFixtures.h"

#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class Receiver : public MediaLoaderControllerDelegate
{
public:
    void mediaLoaderDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items) override
    {
        // Each report adds one, so a test can tell a single report from several; paths gather
        // across all calls.
        ++calls;
        for (const auto &i : items)
            paths << i->filePath();
    }
    int calls = 0;
    QStringList paths;
};

struct AlertCatcher
{
    AlertCatcher()
    {
        MGMessageBox::setRunHookForTesting([this](MGMessageBox *box) {
            notes << box->noteTextField()->text();
            // done(1) is queued to a later turn of the event loop rather than called inside the
            // hook itself.
            QTimer::singleShot(0, box, [box] { box->done(1); });
        });
    }
    // Clears the static hook so boxes opened after this catcher ends run normally.
    ~AlertCatcher() { MGMessageBox::setRunHookForTesting({}); }
    QStringList notes;
};

class MediaLoaderWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        good = MediaFixtures::makeClip(dir.path(), QStringLiteral("good.mp4"), {1.0, QStringLiteral("320x240")});
        bad = MediaFixtures::makeCorrupt(dir.path(), QStringLiteral("bad.mp4"));
        // Every test imports the good clip, so an empty path from the maker skips the test instead
        // of failing it.
        if (good.isEmpty())
            GTEST_SKIP() << "ffmpeg could not make a clip";
        window.resize(800, 500);
        window.show();
    }
    // The sheet goes with deleteLater(); outside a running event loop those wait to be sent.
    MediaLoaderWnd *sheetOf() const
    {
        // Without this flush, a sheet already scheduled for deletion would still be found by
        // findChild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<MediaLoaderWnd *>();
    }

    QTemporaryDir dir;
    QString good, bad;
    QMainWindow window;
};

} // namespace

TEST_F(MediaLoaderWndTest, SheetShowsWhileLoadingThenNamesTheUnreadableFile)
{
    AlertCatcher alerts;
    Receiver receiver;
    // Only a weak pointer is kept, so the final check can see the loader freed without the
    // caller's help.
    std::weak_ptr<MediaLoaderController> weak = MediaLoaderWnd::importFiles(&window, {good, bad}, &receiver);
    MediaLoaderWnd *sheet = sheetOf();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isSpinning());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->progressText(), QStringLiteral("Importing file(s)..."));
    EXPECT_EQ(sheet->cancelButton()->title(), QStringLiteral("Cancel"));

    // Waits up to 20 s for the first report; only the readable clip may be in it.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return receiver.calls > 0; }, 20000));
    EXPECT_EQ(receiver.paths, QStringList{good});
    ASSERT_EQ(alerts.notes.size(), 1);
    EXPECT_EQ(alerts.notes.first(), QStringLiteral("Importing completed. 1 video(s) failed to import:\nbad.mp4 — not a media file the program can read"));
    // The caller kept nothing: loader and sheet go away once the tool has ended.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return weak.expired() && !sheetOf(); }, 5000));
}

// Its Cancel button, and Escape on the sheet, cancel the import: the sheet does not go alone
// while the import runs on unseen.
TEST_F(MediaLoaderWndTest, CancelOrEscapeClosesTheSheetAndTellsNobody)
{
    // Both ways share one body, each under its own trace name, with a fresh catcher and receiver
    // per pass.
    const struct
    {
        const char *name;
        std::function<void(MediaLoaderWnd *)> cancel;
    } ways[] = {
        {"Cancel", [](MediaLoaderWnd *sheet) { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }},
        {"Escape", [](MediaLoaderWnd *sheet) { QTest::keyClick(sheet, Qt::Key_Escape); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        AlertCatcher alerts;
        Receiver receiver;
        auto loader = MediaLoaderWnd::importFiles(&window, {good, bad}, &receiver);
        MediaLoaderWnd *sheet = window.findChild<MediaLoaderWnd *>();
        ASSERT_NE(sheet, nullptr);
        way.cancel(sheet);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !sheet->isVisible(); }, 5000));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return loader->isCancelled(); }, 5000));
        EXPECT_FALSE(loader->isLoading());
        EXPECT_FALSE(sheet->cancelButton()->isEnabled());
        // Drops the test's only strong reference, so the sheet's removal then depends on the tool
        // ending.
        loader.reset();
        // The sheet goes once the tool has ended: whatever it still reported has been heard.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !sheetOf(); }, 5000));
        EXPECT_EQ(receiver.calls, 0);
        EXPECT_TRUE(alerts.notes.isEmpty());
    }
}

TEST_F(MediaLoaderWndTest, NothingToImportShowsNothing)
{
    Receiver receiver;
    // An empty list still returns a loader, which must not be loading; any sheet must be gone
    // within the wait.
    auto loader = MediaLoaderWnd::importFiles(&window, {}, &receiver);
    EXPECT_FALSE(loader->isLoading());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !sheetOf(); }, 20000));
    EXPECT_EQ(receiver.calls, 0);
}
