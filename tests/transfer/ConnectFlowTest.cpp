/*
 * Drives the device-connect flow controller on screen with scripted phones and checks which view
 * it shows for each connection answer. Further tests check that Retry and the Android
 * authorisation path connect again, and that late results for a device no longer current change
 * nothing. FlowRig empties the shared device list, shows a fresh flow and records every success
 * notification, so each test starts clean and can count successes. Connection work runs on the
 * shared dispatch pool, so tests wait for it by polling or with waitGlobal and then spin the event
 * loop so queued results are delivered.
 */
#include "TransferPageFixtures.h"

#include "controls/MGHoverButton.h"
#include "controls/QVUrlLabel.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "shell/MGMessageBox.h"
#include "support/TestEnvironment.h"
#include "transfer/ConnectFailedViewCtrl.h"
#include "transfer/ConnectManagerViewCtrl.h"
#include "transfer/ConnectingViewCtrl.h"
#include "transfer/QVMobileDeviceDataSource.h"
#include "transfer/QVMobileDeviceItem.h"
#include "transfer/StartConnectViewCtrl.h"
#include "transfer/TransferHelpPage.h"
#include "transfer/USBDebugViewCtrl.h"

#include <QFile>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void clearDeviceList()
{
    // The data source is a process-wide singleton, so without this an earlier test's items would
    // still be in the list.
    for (const auto &item : QVMobileDeviceDataSource::share().allItems())
        QVMobileDeviceDataSource::share().removeObject(item);
}

// A flow on screen with a log of the success notifications it posts.
struct FlowRig
{
    FlowRig()
    {
        clearDeviceList();
        flow = std::make_shared<ConnectManagerViewCtrl>();
        flow->view()->resize(800, 560);
        flow->view()->show();
        // Each success notification carries the device item as its object, and it is appended to
        // successes for the tests to count and compare.
        NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("MobileDeviceConnectSuccessed"),
                                                        [this](const Notification &n) {
                                                            successes << n.object.value<std::shared_ptr<QVMobileDeviceItem>>();
                                                        });
    }
    std::shared_ptr<QVMobileDeviceItem> add(ScriptedPhone &phone)
    {
        return QVMobileDeviceDataSource::share().addDeviceItem(phone.device);
    }
    // Polls until the flow shows the failed view with the given type; returns false if the wait
    // runs out.
    bool showsFailed(int type)
    {
        return TestEnvironment::waitFor([&] {
            return flow->contentView() == flow->failedView() && flow->failedView()->type() == type;
        });
    }
    QObject owner;
    std::shared_ptr<ConnectManagerViewCtrl> flow;
    QList<std::shared_ptr<QVMobileDeviceItem>> successes;
};

TEST(ConnectFlow, NoDeviceShowsTheStartView)
{
    FlowRig rig;
    // With a null device the flow goes straight to the start view with its connect instructions.
    rig.flow->startConnectDevice(nullptr);
    EXPECT_EQ(rig.flow->contentView(), rig.flow->startView());
    QStringList texts;
    for (QLabel *l : rig.flow->startView()->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Connect your device with USB cable"));
    EXPECT_TRUE(texts.contains("Devices with Android 2.2 or later."));
}

TEST(ConnectFlow, StatusChoosesThePanel)
{
    // Each status answer picks a failed-panel type and text. The same WaitingForTrust answer gives
    // a different panel on iOS than on Android, and charge-only and failed both fall back to the
    // general panel. Each case gets a fresh rig and phone, so connect counts start from zero.
    const struct
    {
        const char *what;
        quint32 platform;
        int answer;
        int panel;
        const char *text;
    } cases[] = {
        {"asleep", DeviceTransferPlatform::Android, DeviceConnectionStatus::Asleep, ConnectFailedViewCtrl::Asleep,
         "Your device is asleep. Re-plug your device and try again."},
        {"passcode", DeviceTransferPlatform::iOS, DeviceConnectionStatus::WaitingForPasscode, ConnectFailedViewCtrl::IOSPasscode,
         "Enter your passcode on your iOS device."},
        {"trust on iOS", DeviceTransferPlatform::iOS, DeviceConnectionStatus::WaitingForTrust, ConnectFailedViewCtrl::IOSTrust,
         "Choose TRUST on your iDevice if there is a popup."},
        {"authorisation on Android", DeviceTransferPlatform::Android, DeviceConnectionStatus::WaitingForTrust,
         ConnectFailedViewCtrl::AndroidAuthorization,
         "Computer must be authorized before connecting to device. It has not been authorized yet."},
        {"charge only", DeviceTransferPlatform::Android, DeviceConnectionStatus::ChargeOnly, ConnectFailedViewCtrl::General,
         "Connection to your device failed!"},
        {"failed", DeviceTransferPlatform::iOS, DeviceConnectionStatus::Failed, ConnectFailedViewCtrl::General,
         "Connection to your device failed!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FlowRig rig;
        ScriptedPhone phone(c.platform);
        phone.answer = c.answer;
        rig.flow->startConnectDevice(rig.add(phone));
        // Right after startConnectDevice the connecting view is shown, because the answer only
        // arrives later from the pool.
        EXPECT_EQ(rig.flow->contentView(), rig.flow->connectingView());
        ASSERT_TRUE(rig.showsFailed(c.panel));
        // One start makes exactly one connect attempt; none of these panels retries on its own.
        EXPECT_EQ(phone.connects.load(), 1);
        QStringList texts;
        for (QLabel *l : rig.flow->failedView()->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(c.text)) << texts.join(" | ").toStdString();
        // The matching label must be visible on screen, not only present in the widget tree.
        for (QLabel *l : rig.flow->failedView()->findChildren<QLabel *>()) {
            if (l->text() == c.text) {
                EXPECT_TRUE(l->isVisible()) << "the panel is on screen";
            }
        }
        // The connecting animation must have stopped once a failure panel has replaced it.
        EXPECT_FALSE(rig.flow->connectingView()->isAnimating());
        EXPECT_TRUE(rig.successes.isEmpty());
    }
}

TEST(ConnectFlow, AndroidAuthorisationRetriesOnceTheUserAllows)
{
    FlowRig rig;
    ScriptedPhone phone;
    phone.answer = DeviceConnectionStatus::WaitingForTrust;
    const auto item = rig.add(phone);
    rig.flow->startConnectDevice(item);
    ASSERT_TRUE(rig.showsFailed(ConnectFailedViewCtrl::AndroidAuthorization));
    // The user taps Allow on the phone.
    phone.answer = DeviceConnectionStatus::Connected;
    phone.device->setConnectionStatus(DeviceConnectionStatus::Connected);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rig.successes.size() == 1; }));
    EXPECT_EQ(rig.successes.first(), item);
    EXPECT_EQ(phone.connects.load(), 2);
    // By the time the success has been seen, the item is already loaded.
    EXPECT_TRUE(item->isLoaded());
}

TEST(ConnectFlow, RetryConnectsAgain)
{
    FlowRig rig;
    ScriptedPhone phone(DeviceTransferPlatform::iOS);
    phone.answer = DeviceConnectionStatus::Failed;
    const auto item = rig.add(phone);
    rig.flow->startConnectDevice(item);
    ASSERT_TRUE(rig.showsFailed(ConnectFailedViewCtrl::General));
    phone.answer = DeviceConnectionStatus::Connected;
    // The general failure panel's action button reads Retry. A click must connect again and, with
    // the answer now Connected, post one success.
    ASSERT_TRUE(rig.flow->failedView()->actionButton());
    EXPECT_EQ(rig.flow->failedView()->actionButton()->title(), "Retry");
    QTest::mouseClick(rig.flow->failedView()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rig.successes.size() == 1; }));
    EXPECT_EQ(phone.connects.load(), 2);
}

TEST(ConnectFlow, AndroidWithoutDebuggingNeverConnectsAndGetsTheGuide)
{
    FlowRig rig;
    // A phone whose prepare check reports debugging off goes to the USB debugging guide at once.
    // After the pool has drained, no connect has been attempted.
    ScriptedPhone phone(DeviceTransferPlatform::Android, 0, DevicePrepareCheck::DebuggingOff);
    rig.flow->startConnectDevice(rig.add(phone));
    EXPECT_EQ(rig.flow->contentView(), rig.flow->usbDebugView());
    EXPECT_EQ(rig.flow->usbDebugView()->currentTab(), 0);
    dispatch::waitGlobal(2000);
    EXPECT_EQ(phone.connects.load(), 0);

    // The version buttons switch the tabs; the guide opens on the first again.
    USBDebugViewCtrl *guide = rig.flow->usbDebugView();
    // Buttons are clicked from the fourth down to the first. Each click selects the matching tab
    // and sets the selected property on that button only.
    for (int tag = 4; tag >= 1; --tag) {
        QTest::mouseClick(guide->versionButtons()[tag - 1], Qt::LeftButton);
        EXPECT_EQ(guide->currentTab(), tag - 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(guide->versionButtons()[i]->property("selected").toBool(), i == tag - 1);
    }
    // Leaving the guide on the third tab and then opening it again must reset it to the first tab.
    QTest::mouseClick(guide->versionButtons()[2], Qt::LeftButton);
    rig.flow->goToUSBDebugView();
    EXPECT_EQ(guide->currentTab(), 0);
    EXPECT_EQ(guide->helpLink()->text(), "What to do if my device can't be connected with Fennix Pro?");
}

TEST(ConnectFlow, AResultForADeviceNoLongerCurrentChangesNothing)
{
    FlowRig rig;
    ScriptedPhone first, second(DeviceTransferPlatform::Android, 0, DevicePrepareCheck::Ready, "Second");
    QSemaphore hold;
    // first's gate blocks its connect on the semaphore, which holds its Failed answer back until
    // the second device has been started and has shown its Asleep panel.
    first.gate = [&] { hold.acquire(); };
    first.answer = DeviceConnectionStatus::Failed;
    second.answer = DeviceConnectionStatus::Asleep;
    rig.flow->startConnectDevice(rig.add(first));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first.connects.load() == 1; }));
    // second is never added to the data source; an item is made for it directly.
    rig.flow->startConnectDevice(std::make_shared<QVMobileDeviceItem>(second.device));
    ASSERT_TRUE(rig.showsFailed(ConnectFailedViewCtrl::Asleep));
    // Releasing the gate lets first's Failed result arrive late. After the pool drains and queued
    // events run, the Asleep panel and the current device must be unchanged.
    hold.release();
    dispatch::waitGlobal(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.flow->failedView()->type(), ConnectFailedViewCtrl::Asleep);
    EXPECT_EQ(rig.flow->currentDevice(), second.device);

    // A success of the old device is not posted either.
    ScriptedPhone third;
    FlowRig other;
    QSemaphore holdThird;
    third.gate = [&] { holdThird.acquire(); };
    other.flow->startConnectDevice(other.add(third));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return third.connects.load() == 1; }));
    // Starting with a null device while third's connect is held makes third stale, so once it is
    // released its success must not be posted.
    other.flow->startConnectDevice(nullptr);
    holdThird.release();
    dispatch::waitGlobal(5000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.successes.isEmpty());
}

TEST(ConnectFlow, RemovalWhileLoadingAfterSuccessPostsNoSuccess)
{
    FlowRig rig;
    ScriptedPhone phone;
    const auto item = rig.add(phone);
    rig.flow->startConnectDevice(item);
    // Without spinning the event loop: the success may be queued, not delivered. The load
    // runs on the shared pool, so waiting for the pool waits for it.
    dispatch::waitGlobal(5000);
    ASSERT_TRUE(item->isLoaded());
    // Marking the device removed after the load, but before the event loop has run, must drop the
    // success that may still be queued.
    phone.device->markRemoved();
    dispatch::waitGlobal(5000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.successes.isEmpty());
}

TEST(ConnectFlow, ConnectingAnimationRunsOnlyWhileConnecting)
{
    ConnectingViewCtrl view;
    EXPECT_FALSE(view.isAnimating());
    view.startConnectAnimation();
    EXPECT_TRUE(view.isAnimating());
    // Ticking FrameCount times brings the frame counter back to 0 while ticks counts every tick;
    // frame names are zero-padded to two digits.
    for (int i = 0; i < ConnectingViewCtrl::FrameCount; ++i)
        view.tick();
    EXPECT_EQ(view.frameCounter(), 0) << "the frames go round";
    EXPECT_EQ(view.ticks(), ConnectingViewCtrl::FrameCount);
    view.stopConnectAnimation();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(ConnectingViewCtrl::frameName(7), "connecting-07");
}

TEST(ConnectFlow, ReportDevicesSaysComeSoon)
{
    QWidget window;
    window.resize(700, 500);
    auto *view = new ConnectingViewCtrl(&window);
    view->resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    MGHoverButton *report = view->reportDevicesButton();
    ASSERT_TRUE(report && report->isVisible());
    QString message, title, button;
    QPoint boxCentre;
    // The run hook records the box's texts and centre, then clicks yes on the next event-loop
    // turn, so the box closes without a user. The hook is cleared after the click so later boxes
    // run normally.
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        message = box->messageTextField()->text();
        title = box->titleText();
        button = box->yesButton()->title();
        boxCentre = box->frameGeometry().center();
        QTimer::singleShot(0, box, [box] { box->clickButton(box->yesButton()); });
    });
    QTest::mouseClick(report, Qt::LeftButton, Qt::NoModifier, report->rect().center());
    MGMessageBox::setRunHookForTesting({});
    EXPECT_EQ(message, QStringLiteral("Come Soon..."));
    EXPECT_EQ(title, QStringLiteral("Warnnig"));
    EXPECT_EQ(button, QStringLiteral("OK"));
    // The box must be centred on the window to within 2 pixels of Manhattan distance.
    EXPECT_LE((boxCentre - window.frameGeometry().center()).manhattanLength(), 2);
}

TEST(ConnectFlow, HelpLinksLeadToShippedPages)
{
    // Every help key has no web address and resolves to a local page that holds an h1. A key
    // outside the help folder gives no page.
    for (const char *key : {"UnConnectFAQURL", "FAQURL", "SupportURL"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(TransferHelpPage::webAddress(key).isEmpty());
        const QString page = TransferHelpPage::localPage(key);
        ASSERT_FALSE(page.isEmpty());
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("<h1>"));
    }
    EXPECT_TRUE(TransferHelpPage::localPage("LogName").isEmpty()) << "only pages of the help folder";
}

} // namespace
