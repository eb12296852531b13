// The Transfer page as the user reaches it in the running application: the main window's
// Transfer tab, a phone plugged in, files handed over by the library's notification, Transfer
// All, the real conversion tool for what the phone cannot play. Once on the scripted fake
// devices, once through the fake adb program on PATH with the application's own device manager.
#include "AdbDeviceHarness.h"
#include "TransferPageFixtures.h"

#include "controls/MGHoverButton.h"
#include "devices/Dexmoor.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/NotificationCenter.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/ShellRegistry.h"
#include "support/TestEnvironment.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "transfer/ConnectManagerViewCtrl.h"
#include "transfer/QVMobileDeviceDataSource.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferManagerViewCtrl.h"
#include "transfer/TransferPageRegistration.h"
#include "transfer/TransferViewCtrl.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Opening the file for writing creates it with zero bytes, and it is closed when `f` goes out of
// scope. The result is the empty file that the end-to-end run expects to fail.
QString emptyFile(const QString &dir, const QString &name)
{
    QFile f(dir + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly);
    return f.fileName();
}

// Hands files over the way the library's "Add to Transfer List" does.
void handOver(const QStringList &paths)
{
    // Each path becomes a DownloadedItem, and all of them go in a single post, so the page
    // receives them as one list.
    QVariantList items;
    for (const QString &path : paths) {
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(path);
        items << QVariant::fromValue(item);
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("AddToTransferNotification"), items);
}

// Returns the first row whose file name matches, or null when none does. The callers assert on the
// result.
std::shared_ptr<TransferDataItem> rowNamed(TransferViewCtrl *page, const QString &name)
{
    for (const auto &row : page->transferList()->rows())
        if (QFileInfo(row->filePath()).fileName() == name)
            return row;
    return nullptr;
}

// Boots the real application delegate and keeps the main window's controller. Closing the last
// window must not quit the application while a test still runs.
struct App
{
    App()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        AppDelegate::initializeClass();
        delegate = std::make_unique<AppDelegate>();
        delegate->launch();
        ctrl = delegate->mainWindowCtrl();
    }
    // The cast gives null if the page registered for the Transfer tab is not a TransferViewCtrl.
    // The tests assert on that.
    TransferViewCtrl *page() const { return dynamic_cast<TransferViewCtrl *>(ctrl->page(ShellRegistry::Transfer)); }
    std::unique_ptr<AppDelegate> delegate;
    MainWindowCtrl *ctrl = nullptr;
};

TEST(TransferPageEndToEnd, FakePhoneTakesHandedOverFilesAndWaitingRowsComeBack)
{
    // The .avi goes through the real conversion tool, so the test is skipped when ffmpeg cannot be
    // found on PATH.
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir media;
    const QString avi = MediaFixtures::makeClip(media.path(), "holiday clip.avi", {1.0, "320x240"});
    const QString mp4 = MediaFixtures::makeClip(media.path(), "ready.mp4", {1.0, "320x240"});
    const QString empty = emptyFile(media.path(), "empty.mp4");
    ASSERT_FALSE(avi.isEmpty());
    ASSERT_FALSE(mp4.isEmpty());

    // The test's own device manager gets the scripted back-end and starts listening before the
    // page exists, so plugged devices reach it.
    Dexmoor manager;
    auto backend = std::make_shared<FakeDeviceBackend>();
    manager.addBackend(backend);
    manager.startDexmoorListen();
    ThumbnailServerWraper thumbnails(false);
    const QString waitList = media.filePath("WaitTransfer.plist");
    // The page factory is registered before App is built, so the main window creates this page
    // with the test's manager, thumbnail server and wait-list file.
    ShellRegistry::registerPage(ShellRegistry::Transfer,
                                [&] { return std::make_unique<TransferViewCtrl>(&manager, &thumbnails, waitList); });
    App app;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.ctrl->window(), TestEnvironment::WindowWaitMs));
    app.ctrl->gotoPage(ShellRegistry::Transfer);
    TransferViewCtrl *page = app.page();
    ASSERT_TRUE(page);
    // With no device plugged in, the page body shows the connection flow.
    EXPECT_EQ(page->bodyContent(), page->connectionFlow()->view());

    // Handed over while no phone is there: they wait, and the banner says so.
    handOver({avi, mp4, empty});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->transferList()->rows().size() == 3; }));
    EXPECT_TRUE(page->waitBanner()->isVisible());
    EXPECT_TRUE(page->waitBannerText()->text().startsWith("3 file"));

    ScriptedPhone phone;
    backend->plug(phone.device);
    // Plugging the phone must switch the body to the transfer list within 10 s. The waiting banner
    // hides and Transfer All appears.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->bodyContent() == page->transferList()->view(); }, 10000));
    EXPECT_FALSE(page->waitBanner()->isVisible());
    EXPECT_TRUE(page->transferAllButton()->isVisible());

    QTest::mouseClick(page->transferAllButton(), Qt::LeftButton);
    // The click starts the task at once. The 240 s wait that follows covers the real conversion
    // and the writes.
    EXPECT_TRUE(page->isHasTask());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !page->isHasTask(); }, 240000));

    const auto converted = rowNamed(page, "holiday clip.avi");
    const auto ready = rowNamed(page, "ready.mp4");
    const auto failed = rowNamed(page, "empty.mp4");
    ASSERT_TRUE(converted && ready && failed);
    EXPECT_EQ(converted->taskStatus(), DownloadedItem::TaskFinished);
    EXPECT_EQ(ready->taskStatus(), DownloadedItem::TaskFinished);
    EXPECT_EQ(failed->taskStatus(), DownloadedItem::TaskFailed);
    const QString video = QStringLiteral("/storage/emulated/0/Video/");
    EXPECT_TRUE(QFileInfo(phone.local(video + "holiday clip.mp4")).isFile()) << "converted, then written";
    // ready.mp4 needs no conversion, so it arrives with exactly its source's size.
    EXPECT_EQ(QFileInfo(phone.local(video + "ready.mp4")).size(), QFileInfo(mp4).size());
    // The empty file's row failed and nothing was written under its name.
    EXPECT_FALSE(QFileInfo::exists(phone.local(video + "empty.mp4")));
    // The converted clip is probed, and its container format must name mp4.
    EXPECT_TRUE(MediaFixtures::probe(phone.local(video + "holiday clip.mp4")).value("format").toMap().value("format_name").toString().contains("mp4"));

    // The rows show how it went; the failed one says why.
    DownloadNode::Ptr failedNode;
    // Looks for the list node that holds the failed row, so its cell can be filled and its text
    // read.
    for (const auto &node : page->transferList()->nodes())
        if (node->downloadItem() == failed)
            failedNode = node;
    ASSERT_TRUE(failedNode);
    const auto failedRow = failedNode->downloadingItemViewCtr<DownloadedItemViewCtrl>();
    ASSERT_TRUE(failedRow);
    // The cell's view is built before it is filled from the failed row, and its result text is
    // read afterwards.
    failedRow->view();
    failedRow->displayViewCtroller(failed);
    EXPECT_EQ(failedRow->taskResultText(), "Failed to transfer file. The file is empty.");

    // A rebuilt page reads back the row that still waits (the failed one), not the done ones.
    // Each finished waiting row saves the list once its news reach the main thread.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return TransferManagerViewCtrl::readWaitList(waitList).size() == 1; }));
    // The Transfer tab is left before a second page is built on the same wait-list file.
    app.ctrl->gotoPage(ShellRegistry::Download);
    // The rebuilt page reads the wait-list file when it is constructed, so only the still-waiting
    // empty.mp4 comes back.
    TransferViewCtrl rebuilt(&manager, &thumbnails, waitList);
    QStringList names;
    for (const auto &row : rebuilt.transferList()->rows())
        names << QFileInfo(row->filePath()).fileName();
    EXPECT_EQ(names, QStringList{"empty.mp4"});
    backend->pull(phone.device);
    manager.stopListen();
}

TEST(TransferPageEndToEnd, ThroughFakeAdbTheFileArrivesOnThePhone)
{
    AdbDeviceHarness adb;
    // The harness gives a reason when the fake adb cannot be set up; the test is then skipped with
    // that reason.
    if (!adb.skipReason().isEmpty())
        GTEST_SKIP() << adb.skipReason().toStdString();
    QTemporaryDir media;
    const QString song = media.filePath("song.mp3");
    {
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 's'));
    }
    // The application as shipped: its page and its device manager, started once the window
    // has loaded, with only the fake adb program to find.
    qputenv("FENNIX_DEMO_DEVICES", "");
    // Unlike the first test, the shipped page registration is used, with the application's default
    // device manager.
    registerTransferPage();
    App app;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.ctrl->window(), TestEnvironment::WindowWaitMs));
    app.ctrl->gotoPage(ShellRegistry::Transfer);
    TransferViewCtrl *page = app.page();
    ASSERT_TRUE(page);
    // The default manager starts listening only once the window has loaded, so the phone is
    // plugged in only after that.
    ASSERT_TRUE(TestEnvironment::waitFor([] { return Dexmoor::defaultManager().isListening(); }, 10000));
    adb.plug();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->bodyContent() == page->transferList()->view(); }, 20000));
    EXPECT_TRUE(page->titleLabel()->text().endsWith("is connected!"));

    handOver({song});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->transferList()->rows().size() == 1; }));
    QTest::mouseClick(page->transferAllButton(), Qt::LeftButton);
    const auto row = page->transferList()->rows().first();
    // The wait ends on either outcome, so a failed transfer prints its text in the check below
    // instead of timing out.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return row->taskStatus() == DownloadedItem::TaskFinished
                                                      || row->taskStatus() == DownloadedItem::TaskFailed; },
                                         60000));
    EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskFinished) << row->taskFinishStr().toStdString();
    // The harness maps the phone's path to the file that the fake adb wrote locally.
    const QString arrived = adb.localFile(QStringLiteral("/storage/emulated/0/Music/song.mp3"));
    ASSERT_TRUE(QFileInfo(arrived).isFile());
    EXPECT_EQ(QFileInfo(arrived).size(), 4096);
    Dexmoor::defaultManager().stopListen();
}

} // namespace
