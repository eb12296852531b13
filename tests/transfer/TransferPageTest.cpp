/*
 * Drives the Transfer page directly, without the main window. PageRig builds a TransferViewCtrl on
 * its own device manager with the scripted fake back-end, and ScriptedPhone devices are plugged in
 * and pulled out to move the page between its connection flow and its transfer list. The tests
 * check titles, which devices are taken up, the waiting banner and its pop-up list, how names and
 * tips are drawn, whether a task counts as running, and message boxes on disconnection. The device
 * data source is a shared singleton, so each rig empties it first. The drawing tests read pixels
 * from grabs, and the tip test moves the real pointer on a private X server.
 */
#include "TransferPageFixtures.h"

#include "controls/ATPopupWindow.h"
#include "controls/PlainGlyphs.h"
#include "controls/PlainToolTips.h"
#include "controls/MGHoverButton.h"
#include "devices/Dexmoor.h"
#include "downloads/DownloadedItem.h"
#include "downloads/FileInfoItem.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/NotificationCenter.h"
#include "shell/MGMessageBox.h"
#include "shell/UIManager.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "support/XFakeInput.h"
#include "transfer/ConnectManagerViewCtrl.h"
#include "transfer/QVMobileDeviceDataSource.h"
#include "transfer/StartConnectViewCtrl.h"
#include "transfer/QVMobileDeviceItem.h"
#include "transfer/TransTaskCell.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferManagerViewCtrl.h"
#include "transfer/TransferViewCtrl.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A Transfer page on its own device manager with the scripted fake back-end.
struct PageRig
{
    // The shared device data source is emptied first, so items left by an earlier test do not
    // count. The back-end is added before listening starts, and the page is shown and started so
    // that it opens on its connection flow.
    PageRig()
    {
        for (const auto &item : QVMobileDeviceDataSource::share().allItems())
            QVMobileDeviceDataSource::share().removeObject(item);
        manager.addBackend(backend);
        manager.startDexmoorListen();
        page = std::make_unique<TransferViewCtrl>(&manager, &thumbnails, dir.filePath("WaitTransfer.plist"));
        page->view()->resize(900, 600);
        page->view()->show();
        page->startShowView();
    }
    // The page, which holds pointers to the manager and thumbnail server, is released before the
    // manager stops listening. The members are then destroyed in reverse order of declaration.
    ~PageRig()
    {
        page.reset();
        manager.stopListen();
    }
    // Writes 2048 bytes to a file of that name in the rig's folder and wraps its path the way the
    // library hands files over. The item is returned even if the file could not be written.
    QVariant handed(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(2048, 'm'));
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(path);
        return QVariant::fromValue(item);
    }
    // The waiting list of files of those names handed over with no device, opened from its
    // banner as a user opens it; null when it did not open with a row for each.
    QTableView *openWaitingList(const QStringList &names)
    {
        // Every step that fails returns null, so the caller checks the result with a single
        // assertion.
        QVariantList items;
        for (const QString &name : names)
            items << handed(name);
        page->addDownloadedItem(items);
        if (!page->waitBanner()->isVisible())
            return nullptr;
        QTest::mouseClick(page->waitBannerButton(), Qt::LeftButton);
        if (!page->popupWindow() || !TestEnvironment::waitFor([&] { return !page->popupWindow()->isBouncing(); })
            || !QTest::qWaitForWindowExposed(page->popupWindow()))
            return nullptr;
        // Tips show only over an active window: on a busy machine the manager activates it late,
        // and a pointer that rests before that shows none.
        if (!TestEnvironment::waitFor([&] { return page->popupWindow()->isActiveWindow(); }, 30000))
            return nullptr;
        QTableView *table = page->popupTable();
        // A row count other than one per name means the list did not take every file, so null is
        // returned.
        if (table->model()->rowCount() != names.size())
            return nullptr;
        page->focusRow(-1);
        // The table is returned only after posted events have been handled, so the caller grabs a
        // settled list.
        return TestEnvironment::drainPostedEvents() ? table : nullptr;
    }
    // Waits with the default timeout until the body shows the transfer list.
    bool showsList()
    {
        return TestEnvironment::waitFor([&] { return page->bodyContent() == page->transferList()->view(); });
    }
    bool showsFlow()
    {
        // The flow can be absent, so it is checked before its view is compared.
        return TestEnvironment::waitFor([&] { return page->connectionFlow() && page->bodyContent() == page->connectionFlow()->view(); });
    }

    // The folder is declared first, so it is destroyed last and the handed-over files outlive the
    // page.
    QTemporaryDir dir;
    ThumbnailServerWraper thumbnails{false};
    Dexmoor manager;
    std::shared_ptr<FakeDeviceBackend> backend = std::make_shared<FakeDeviceBackend>();
    std::unique_ptr<TransferViewCtrl> page;
};

TEST(TransferPage, APluggedPhoneConnectsAndTheListShows)
{
    PageRig rig;
    ASSERT_TRUE(rig.showsFlow());
    EXPECT_FALSE(rig.page->addButton()->isVisible());
    ScriptedPhone phone(DeviceTransferPlatform::Android, 0, DevicePrepareCheck::Ready, "samsung SM-G990");
    rig.backend->plug(phone.device);
    ASSERT_TRUE(rig.showsList());
    // The phone's connector ran exactly once.
    EXPECT_EQ(phone.connects.load(), 1);
    // The title starts the device's name with a capital letter: "samsung" becomes "Samsung".
    EXPECT_EQ(rig.page->titleLabel()->text(), "Samsung SM-G990 is connected!");
    EXPECT_TRUE(rig.page->addButton()->isVisible());
    EXPECT_TRUE(rig.page->transferAllButton()->isVisible());
    // The title and buttons sit above the list, not under it.
    QWidget *view = rig.page->view();
    // The title's bottom edge, mapped into the page's view, must not fall below the top of the
    // body.
    EXPECT_LE(rig.page->titleLabel()->mapTo(view, QPoint(0, rig.page->titleLabel()->height())).y(),
              rig.page->bodyContent()->mapTo(view, QPoint(0, 0)).y());
    EXPECT_FALSE(rig.page->waitBanner()->isVisible());
    // The list and the page refer to the same current device item.
    EXPECT_EQ(rig.page->transferList()->deviceItem(), rig.page->curDeviceItem());

    // Pulled out: back to the start view, the title cleared.
    rig.backend->pull(phone.device);
    // After the phone is pulled out, the page returns to its connection flow and has no current
    // device.
    ASSERT_TRUE(rig.showsFlow());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return rig.page->titleLabel()->text().isEmpty(); }));
    EXPECT_FALSE(rig.page->curDeviceItem());
}

// A phone the user named with a sign no desktop font has: its title draws the plain sign,
// not a box, and is not cut.
TEST(TransferPage, APhonesOwnNameIsTitledWithGlyphsTheDesktopHas)
{
    PageRig rig;
    // The name uses a full-width apostrophe and a full-width question mark. The test is skipped
    // when the desktop's font draws both.
    ScriptedPhone phone(DeviceTransferPlatform::Android, 0, DevicePrepareCheck::Ready, QStringLiteral("Anna\uff07s phone\uff1f"));
    rig.backend->plug(phone.device);
    ASSERT_TRUE(rig.showsList());
    QLabel *title = rig.page->titleLabel();
    if (PlainGlyphs::missing(QStringLiteral("\uff07\uff1f"), title->font()).isEmpty())
        GTEST_SKIP() << "the desktop's fonts draw the full-width signs";
    EXPECT_EQ(title->text().toStdString(), "Anna's phone? is connected!");
    // The replaced title must fit inside the label's contents, not be cut.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
}

// A device that arrives already reported as connected is still loaded and shown.
TEST(TransferPage, APhoneTheSystemReportsConnectedIsStillLoadedAndShown)
{
    PageRig rig;
    ScriptedPhone phone(DeviceTransferPlatform::Android, DeviceConnectionStatus::Connected);
    rig.backend->plug(phone.device);
    ASSERT_TRUE(rig.showsList());
    EXPECT_TRUE(rig.page->curDeviceItem()->isLoaded());
}

TEST(TransferPage, ASecondDeviceIsIgnoredUntilThePageIsShownAgain)
{
    PageRig rig;
    ScriptedPhone first, second(DeviceTransferPlatform::Android, 0, DevicePrepareCheck::Ready, "Second");
    rig.backend->plug(first.device);
    ASSERT_TRUE(rig.showsList());
    rig.backend->plug(second.device);
    // The manager sees both devices, but the page keeps the first. The second's connector never
    // runs, and the data source holds one item.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rig.manager.getConnectDevices().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(second.connects.load(), 0);
    EXPECT_EQ(QVMobileDeviceDataSource::share().count(), 1);

    rig.backend->pull(first.device);
    ASSERT_TRUE(rig.showsFlow());
    EXPECT_EQ(second.connects.load(), 0) << "taken up only when the page is shown next";
    // Showing the page again is what takes up the second device.
    rig.page->startShowView();
    ASSERT_TRUE(rig.showsList());
    EXPECT_EQ(rig.page->curDeviceItem()->mobileDevice(), second.device);
}

TEST(TransferPage, AnIPodKeepsLaterDevicesOut)
{
    PageRig rig;
    ScriptedPhone iPod(DeviceTransferPlatform::iOS, 0, DevicePrepareCheck::Ready, "iPod", true), phone;
    rig.backend->plug(iPod.device);
    // The iPod's item reaches the data source, but neither device is connected. The page has no
    // current device and stays on the start view.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QVMobileDeviceDataSource::share().count() == 1; }));
    rig.backend->plug(phone.device);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rig.manager.getConnectDevices().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(phone.connects.load(), 0);
    EXPECT_EQ(iPod.connects.load(), 0);
    EXPECT_FALSE(rig.page->curDeviceItem());
    EXPECT_EQ(rig.page->connectionFlow()->contentView(), static_cast<QWidget *>(rig.page->connectionFlow()->startView()));
}

TEST(TransferPage, WaitingBannerAndItsPopupList)
{
    // Only a count of 1 in English gets the singular sentence. A count of 1 in "de", and 3 in
    // English, both get the "file(s)" sentence.
    EXPECT_EQ(TransferViewCtrl::waitingText(1, "en"), "1 file is waiting to transferred to your device.");
    EXPECT_EQ(TransferViewCtrl::waitingText(1, "de"), "1 file(s) are waiting to transfer to your device.");
    EXPECT_EQ(TransferViewCtrl::waitingText(3, "en"), "3 file(s) are waiting to transfer to your device.");

    PageRig rig;
    EXPECT_FALSE(rig.page->waitBanner()->isVisible());
    rig.page->addDownloadedItem({rig.handed("one.mp4"), rig.handed("two.mp3")});
    ASSERT_TRUE(rig.page->waitBanner()->isVisible());
    EXPECT_TRUE(rig.page->waitBannerText()->text().startsWith("2 file"));

    QTest::mouseClick(rig.page->waitBannerButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.page->popupWindow());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !rig.page->popupWindow()->isBouncing(); }));
    EXPECT_EQ(rig.page->popupTable()->model()->rowCount(), 2);
    rig.page->focusRow(1);
    QPushButton *del = rig.page->popupDeleteButton();
    ASSERT_TRUE(del->isVisible());
    // Held down, the button shows its pressed picture; let go, the normal one again.
    auto shows = [del](const char *slice) {
        const QImage expected =
            QIcon(QPixmap::fromImage(UIManager::sliceNamedInMain(QString::fromLatin1(slice)))).pixmap(del->iconSize()).toImage();
        return del->property("slice").toString() == QLatin1String(slice) && !expected.isNull()
               && del->icon().pixmap(del->iconSize()).toImage() == expected;
    };
    EXPECT_TRUE(shows("mainform-453"));
    QTest::mousePress(del, Qt::LeftButton);
    EXPECT_TRUE(shows("mainform-454"));
    EXPECT_EQ(rig.page->popupTable()->model()->rowCount(), 2) << "a press alone deletes nothing";
    QTest::mouseRelease(del, Qt::LeftButton);
    EXPECT_TRUE(shows("mainform-453"));
    EXPECT_EQ(rig.page->popupTable()->model()->rowCount(), 1);
    // After the second row is deleted, the focus moves to the one row left, at index 0.
    EXPECT_EQ(rig.page->focusRowIndex(), 0) << "the focus moves to the last row";
    EXPECT_TRUE(rig.page->waitBannerText()->text().startsWith("1 file"));
    ASSERT_TRUE(rig.page->popupWindow());
    // Deleting the last row closes the pop-up, hides the banner and empties the list's waiting
    // items.
    QTest::mouseClick(rig.page->popupDeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.page->popupWindow()) << "the last deletion closes the pop-up";
    EXPECT_FALSE(rig.page->waitBanner()->isVisible());
    EXPECT_TRUE(rig.page->transferList()->waitTransferItem().isEmpty());
}

// The waiting list as a user meets it (View, no device): a name of 240 letters is drawn with
// "…" inside its row, never cut at the list's edge, and the row's tip is the whole path, shown
// as text (a tag in it too) inside the screen.
TEST(TransferPage, TheWaitingListElidesALongNameAndTipsTheWholePath)
{
    // Tips and window activation need an X server with a window manager, so the test is skipped on
    // other platforms.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    // Drives the real pointer, so tips appear the way a resting mouse brings them up.
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";
    // As the application does when it starts.
    PlainToolTips::install();

    // The names are a long name of mixed letters, one of wide letters, one that starts with a
    // "<b>" tag, and one short name that fits whole.
    const QStringList names = {QStringLiteral("Abcdefghijklmnopqrstuvwx").repeated(10) + QStringLiteral(".mp4"),
                               QStringLiteral("W").repeated(240) + QStringLiteral(".mp4"),
                               QStringLiteral("<b>") + QStringLiteral("m").repeated(236) + QStringLiteral(".mp4"),
                               QStringLiteral("short clip.mp4")};
    PageRig rig;
    rig.page->view()->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.page->view()->window()));
    QTableView *table = rig.openWaitingList(names);
    ASSERT_TRUE(table) << "the waiting list did not open";
    // The grab can be larger than the viewport in logical pixels, so the pixel lookups below scale
    // their coordinates by the ratio of the grab's size to the viewport's.
    const QImage drawn = table->viewport()->grab().toImage();
    const QString grabs = QStringLiteral(TRANSFER_LIST_GRAB_DIR);
    QDir().mkpath(grabs);
    EXPECT_TRUE(rig.page->popupWindow()->grab().save(grabs + QStringLiteral("/waiting-list.png")));
    for (int row = 0; row < names.size(); ++row) {
        const QModelIndex index = table->model()->index(row, 0);
        const auto object = index.data(TransTaskCell::ObjectRole).value<std::shared_ptr<FileInfoItem>>();
        ASSERT_TRUE(object);
        const QString path = object->filePath();
        const QString whole = QFileInfo(path).fileName();
        SCOPED_TRACE(whole.toStdString());
        // Each row's item holds the full path of the file in the rig's folder.
        EXPECT_TRUE(names.contains(whole) && path == rig.dir.filePath(whole));
        const QRect cell = table->visualRect(index);
        EXPECT_TRUE(table->viewport()->rect().contains(cell)) << "the row runs past the list";
        // The name as the row draws it: whole or with "…", and its letters end well before the
        // row's edge (a name cut there would run up to it).
        const QString name = TransTaskCell::displayName(path, cell.width());
        EXPECT_TRUE(name == whole || name.contains(QChar(0x2026))) << name.toStdString();
        int inkRight = -1;
        // Scans from 35 px into the row to its right edge, keeping the rightmost dark pixel (gray
        // below 128). This must be past that 35 px and end more than 20 px before the edge.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int px = cell.left() + 35; px <= cell.right(); ++px)
                if (qGray(drawn.pixel(px * drawn.width() / table->viewport()->width(), y * drawn.height() / table->viewport()->height())) < 128)
                    inkRight = std::max(inkRight, px);
        EXPECT_GT(inkRight, cell.left() + 35) << "no name drawn";
        EXPECT_LT(inkRight, cell.right() - 20) << "the name runs to the row's edge";

        // The last tip gone first (a tip shown again is the same window), then the pointer
        // rests on the row until its tip shows: the whole path, as text.
        ASSERT_TRUE(WindowTexts::hideTip());
        // The pointer rests at the centre of the row until its tip shows, for up to 15 s.
        x.restAt(table->viewport()->mapToGlobal(cell.center()));
        ASSERT_TRUE(QTest::qWaitFor([] { return WindowTexts::shownTip() != nullptr; }, 15000)) << "no tip showed";
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        // An empty answer means the tip showed the whole path, as text, inside the screen.
        EXPECT_EQ(WindowTexts::tipProblem(path).toStdString(), "");
        if (whole == names.first()) {
            EXPECT_TRUE(WindowTexts::shownTip()->screen()->grabWindow(0).save(grabs + QStringLiteral("/waiting-list-tip.png")));
        }
    }
    EXPECT_TRUE(WindowTexts::hideTip());
}

// The waiting list draws its names itself: a name with a character no desktop font has (a
// full-width "？") is drawn as its plain form ("?") would be, pixel for pixel, never as a box.
TEST(TransferPage, TheWaitingListDrawsANameWithGlyphsTheDesktopHas)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    const QString lacking = QStringLiteral("Harbour at noon\uff1f.mp4");
    const QString plain = QStringLiteral("Harbour at noon?.mp4");
    // The test is skipped when the name's font can draw the full-width question mark.
    if (PlainGlyphs::missing(lacking, TransTaskCell::nameFont()).isEmpty())
        GTEST_SKIP() << "the desktop here draws full-width forms";
    PageRig rig;
    QTableView *table = rig.openWaitingList({lacking, plain});
    ASSERT_TRUE(table) << "the waiting list did not open";
    const QImage drawn = table->viewport()->grab().toImage();
    QDir().mkpath(QStringLiteral(TRANSFER_LIST_GRAB_DIR));
    EXPECT_TRUE(drawn.save(QStringLiteral(TRANSFER_LIST_GRAB_DIR "/waiting-list-glyphs.png")));
    // The name's ink in each row, as dark pixels from where the name begins.
    const auto ink = [&](const QString &name) {
        QImage mask;
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            const auto object = index.data(TransTaskCell::ObjectRole).value<std::shared_ptr<FileInfoItem>>();
            if (!object || QFileInfo(object->filePath()).fileName() != name)
                continue;
            const qreal scale = qreal(drawn.width()) / table->viewport()->width();
            const QRect cell = table->visualRect(index);
            const QRect area(QPoint(int((cell.left() + 35) * scale), int(cell.top() * scale)),
                             QPoint(int(cell.right() * scale), int(cell.bottom() * scale)));
            mask = QImage(area.size(), QImage::Format_Mono);
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    mask.setPixel(x, y, qGray(drawn.pixel(area.left() + x, area.top() + y)) < 128 ? 1 : 0);
        }
        return mask;
    };
    const QImage lackingInk = ink(lacking), plainInk = ink(plain);
    ASSERT_FALSE(lackingInk.isNull());
    ASSERT_FALSE(plainInk.isNull());
    // The plain name's mask must have some ink, or an empty pair of masks would compare equal.
    EXPECT_NE(plainInk, QImage(plainInk.size(), QImage::Format_Mono)) << "no name drawn";
    // The two names differ only in their last sign, so equal masks mean the full-width sign was
    // drawn exactly as "?".
    EXPECT_EQ(lackingInk, plainInk) << "the name is not drawn in its plain form";
}

TEST(TransferPage, HasTaskOnlyWhileTheListIsTheContent)
{
    PageRig rig;
    rig.page->addDownloadedItem({rig.handed("busy.mp4")});
    rig.page->transferList()->rows().first()->setTaskStatus(DownloadedItem::TaskRunning);
    // A running row does not count while the connection flow is the body.
    EXPECT_FALSE(rig.page->isHasTask()) << "the connection flow shows";

    ScriptedPhone phone;
    rig.backend->plug(phone.device);
    ASSERT_TRUE(rig.showsList());
    ASSERT_FALSE(rig.page->transferList()->rows().isEmpty());
    rig.page->transferList()->rows().first()->setTaskStatus(DownloadedItem::TaskRunning);
    EXPECT_TRUE(rig.page->isHasTask());
    // Another tab is selected: the scheduled shut-down still waits for the transfer.
    rig.page->view()->hide();
    EXPECT_TRUE(rig.page->isHasTask());
    rig.page->transferList()->rows().first()->setTaskStatus(DownloadedItem::TaskFinished);
    // Once the row has finished, the page reports no task, even while hidden.
    EXPECT_FALSE(rig.page->isHasTask());
}

TEST(TransferPage, ADisconnectionUnderAModalWindowShowsNoBox)
{
    PageRig rig;
    ScriptedPhone phone;
    rig.backend->plug(phone.device);
    ASSERT_TRUE(rig.showsList());
    int boxes = 0;
    // Each box is counted and closed on the next turn of the event loop, so none blocks the test.
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        ++boxes;
        QTimer::singleShot(0, box, [box] { box->done(0); });
    });
    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(TestEnvironment::waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    // The disconnection is posted while a modal dialog is active. After two event passes, no box
    // has been shown.
    NotificationCenter::defaultCenter().post(QStringLiteral("MobileDeviceDisConnected"), QVariant::fromValue(std::static_pointer_cast<IMobileDevice>(phone.device)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, 0);
    modal.hide();
    ASSERT_TRUE(TestEnvironment::waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    // The same notification with no modal window up shows exactly one box.
    NotificationCenter::defaultCenter().post(QStringLiteral("MobileDeviceDisConnected"), QVariant::fromValue(std::static_pointer_cast<IMobileDevice>(phone.device)));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return boxes == 1; }));
    // The hook is cleared so later tests run real message boxes.
    MGMessageBox::setRunHookForTesting({});
}

} // namespace
