/*
 * The page for sending files to a phone: a toolbar, a body that shows either the connect view or
 * the transfer list, and a banner with a pop-up list of files waiting for a device. Device
 * insertions and removals come through a TransferDeviceListener registered with the manager, and
 * connect results come as notifications. The current device item is read and written under
 * m_itemLock. Device-driven page changes are posted to the main thread through
 * dispatch::async_main, with a QPointer so a page destroyed in the meantime is skipped. The view
 * is built lazily, and every page-changing method calls view() first so its widgets exist.
 */
#include "transfer/TransferViewCtrl.h"

#include "controls/ATPopupWindow.h"
#include "controls/DownloadTableView.h"
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "devices/DeviceInfo.h"
#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "devices/IMobileDevice.h"
#include "downloads/ListPageViews.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/log/ScribletLogger.h"
#include "shell/CommonFun.h"
#include "shell/MGMessageBox.h"
#include "shell/UIManager.h"
#include "shell/WKDataColleciton.h"
#include "transfer/ConnectManagerViewCtrl.h"
#include "transfer/QVMobileDeviceDataSource.h"
#include "transfer/QVMobileDeviceItem.h"
#include "transfer/TransTaskCell.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferDeviceListener.h"
#include "transfer/TransferManagerViewCtrl.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Returns the bundle's localised text for an English key; callers substitute the "%@" and "%d"
// placeholders themselves with replace().
QString tr1(const char *english) { return MainBundle::localizedString(english); }

const QColor TitleGreen(32, 192, 91);

// The process-wide device list, shared with other code; the page keeps its own current item and
// sets the shared one alongside it.
QVMobileDeviceDataSource &devices() { return QVMobileDeviceDataSource::share(); }

} // namespace

// A null manager falls back to the default one. The transfer-list controller is made at once,
// because addDownloadedItem and isHasTask use it even before the view is loaded.
TransferViewCtrl::TransferViewCtrl(Dexmoor *manager, ThumbnailServerWraper *thumbnails, const QString &waitListPath,
                                   QObject *parent)
    : QObject(parent)
    , m_manager(manager ? manager : &Dexmoor::defaultManager())
    , m_transferManagerViewCtrl(std::make_unique<TransferManagerViewCtrl>(thumbnails, waitListPath))
{
    // The listener's callbacks capture this as a raw pointer, which is why the destructor detaches
    // the listener before anything else.
    m_listener = std::make_shared<TransferDeviceListener>(
        [this](const std::shared_ptr<IMobileDevice> &d) { mobileDeviceInserted(d); },
        [this](const std::shared_ptr<IMobileDevice> &d) { mobileDeviceRemoved(d); });
    m_manager->addDeletegate(m_listener);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // MobileDeviceConnectSuccessed carries an Item in its object, and MobileDeviceDisConnected
    // carries the IMobileDevice itself.
    center.addObserver(this, QStringLiteral("MobileDeviceConnectSuccessed"),
                       [this](const Notification &n) { mobileDeviceConnectSuccessed(n); });
    center.addObserver(this, QStringLiteral("MobileDeviceDisConnected"),
                       [this](const Notification &n) { mobileDeviceDisConnected(n); });
}

TransferViewCtrl::~TransferViewCtrl()
{
    // No device call reaches this page from here on.
    m_listener->detach();
    m_manager->removeDelegate(m_listener.get());
    NotificationCenter::defaultCenter().removeObserver(this);
    // Closing the pop-up first takes m_arrowView out of it (parent set to none), so the hand
    // deletion below is its only owner.
    closeWaitTransferView();
    delete m_popupWindow.data();
    // m_arrowView is created without a parent and stays outside the widget tree between pop-ups,
    // so the page must delete it itself.
    delete m_arrowView;
    m_transferManagerViewCtrl.reset();
    m_connectManagerViewCtrl.reset();
    delete m_view.data();
}

TransferViewCtrl::Item TransferViewCtrl::curDeviceItem() const
{
    // The lock guards a copy of the item, taken or stored whole, because device callbacks and GUI
    // code both touch it.
    QMutexLocker lock(&m_itemLock);
    return m_curDeviceItem;
}

void TransferViewCtrl::setCurDeviceItem(const Item &item)
{
    QMutexLocker lock(&m_itemLock);
    m_curDeviceItem = item;
}

// ---------------------------------------------------------------------------------------------
// View

QWidget *TransferViewCtrl::view()
{
    // Built on first use; m_view is null until then, which isOnScreen and isHasTask treat as not
    // shown.
    if (!m_view)
        loadView();
    return m_view;
}

void TransferViewCtrl::loadView()
{
    auto *root = new QWidget;
    m_view = root;
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("TransferViewCtrl"));
    QWidget *bar = nullptr;
    // toolBar hands the bar widget back through the out parameter, and the bar is added to the
    // page before its buttons are made on it.
    QHBoxLayout *barLayout = ListPageViews::toolBar(root, QStringLiteral("TransferBar"), &bar);
    layout->addWidget(bar);
    m_addBtn = ListPageViews::toolButton(bar, tr1("Add"), QStringLiteral("mainform-484,mainform-485,mainform-486,mainform-487"),
                                         QStringLiteral("btnAdd"));
    m_deleteItemBtn = ListPageViews::toolButton(bar, tr1("Delete"),
                                                QStringLiteral("mainform-328,mainform-329,mainform-330,mainform-331"),
                                                QStringLiteral("btnDelete"));
    m_imgvDeviceIcon = new QLabel(bar);
    m_imgvDeviceIcon->setObjectName(QStringLiteral("imgvDeviceIcon"));
    m_lblDeviceTitle = new QLabel(bar);
    // A device's name is its owner's: text, never markup.
    m_lblDeviceTitle->setTextFormat(Qt::PlainText);
    m_lblDeviceTitle->setObjectName(QStringLiteral("lblDeviceTitle"));
    m_transferAllBtn = new MGHoverButton(bar);
    m_transferAllBtn->setObjectName(QStringLiteral("btnTransferAll"));
    m_transferAllBtn->setButtonDisplayType(1);
    m_transferAllBtn->setTitle(tr1("Transfer All"));
    m_transferAllBtn->setIconSliceName(QStringLiteral("mainform-709"));
    m_transferAllBtn->setHoverIconSliceName(QStringLiteral("mainform-709707"));
    m_transferAllBtn->setDownIconSliceName(QStringLiteral("mainform-709708"));
    m_transferAllBtn->setMinimumSize(120, 32);
    barLayout->addWidget(m_addBtn);
    barLayout->addWidget(m_deleteItemBtn);
    barLayout->addStretch(1);
    // The device icon and title sit between two equal stretches, so they stay centred between the
    // edit buttons and Transfer All.
    barLayout->addWidget(m_imgvDeviceIcon);
    barLayout->addSpacing(5);
    barLayout->addWidget(m_lblDeviceTitle);
    barLayout->addStretch(1);
    barLayout->addWidget(m_transferAllBtn);
    connect(m_addBtn, &MGHoverButton::clicked, this, [this] { importFile(); });
    connect(m_deleteItemBtn, &MGHoverButton::clicked, this, [this] { deleteItem(); });
    connect(m_transferAllBtn, &MGHoverButton::clicked, this, [this] { transferAll(); });

    // Holds the page's content views; placeInBody keeps only one of its direct children shown at a
    // time.
    m_boxBody = new QWidget(root);
    m_boxBody->setObjectName(QStringLiteral("boxBody"));
    auto *body = new QVBoxLayout(m_boxBody);
    body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_boxBody, 1);

    // The banner of files waiting for a device.
    m_waitTransferBox = new QWidget(root);
    m_waitTransferBox->setObjectName(QStringLiteral("waitTransferBox"));
    m_waitTransferBox->setFixedHeight(44);
    m_waitTransferBox->setStyleSheet(QStringLiteral("#waitTransferBox{background:#E7F7ED;border-top:1px solid #D2F0DD;}"));
    auto *banner = new QHBoxLayout(m_waitTransferBox);
    banner->setContentsMargins(16, 6, 16, 6);
    m_waitTransferIcon = new QLabel(m_waitTransferBox);
    m_waitTransferIcon->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-709"))));
    m_waitTransferText = new QLabel(m_waitTransferBox);
    m_waitTransferText->setObjectName(QStringLiteral("waitTransferText"));
    m_waitTransferBtn = new MGHoverButton(m_waitTransferBox);
    m_waitTransferBtn->setObjectName(QStringLiteral("waitTransferBtn"));
    m_waitTransferBtn->setButtonDisplayType(3);
    m_waitTransferBtn->setTitle(tr1("View"));
    m_waitTransferBtn->setMinimumSize(80, 28);
    banner->addWidget(m_waitTransferIcon);
    banner->addWidget(m_waitTransferText, 1);
    banner->addWidget(m_waitTransferBtn);
    layout->addWidget(m_waitTransferBox);
    // Hidden until attachWaitTransferView finds waiting files and no current device.
    m_waitTransferBox->hide();
    connect(m_waitTransferBtn, &MGHoverButton::clicked, this, [this] { showWaitTransferView(); });

    // The pop-up list of waiting files.
    m_arrowView = new QWidget;
    m_arrowView->setObjectName(QStringLiteral("waitTransferList"));
    m_arrowView->resize(360, 240);
    m_arrowView->setStyleSheet(QStringLiteral("#waitTransferList{background:#FFFFFF;border:1px solid #D5DAE0;border-radius:6px;}"));
    auto *popupLayout = new QVBoxLayout(m_arrowView);
    popupLayout->setContentsMargins(1, 6, 1, 6);
    m_tableView = new QTableView(m_arrowView);
    // A one-column model; each row carries a FileInfoItem under TransTaskCell::ObjectRole, which
    // the cell delegate draws.
    m_popupModel = new QStandardItemModel(0, 1, m_tableView);
    m_tableView->setModel(m_popupModel);
    m_tableView->setItemDelegate(new TransTaskCell(m_tableView));
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->setDefaultSectionSize(TransTaskCell::RowHeight);
    m_tableView->setShowGrid(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setMouseTracking(true);
    // Watching the viewport gives mouse moves over rows, which move the delete button to the
    // hovered row.
    m_tableView->viewport()->installEventFilter(this);
    popupLayout->addWidget(m_tableView);
    // A child of the viewport, so visualRect coordinates from placeDeleteButton can be used as
    // they are.
    m_deleteButton = new QPushButton(m_tableView->viewport());
    m_deleteButton->setObjectName(QStringLiteral("deleteWaitItem"));
    m_deleteButton->setFixedSize(18, 18);
    m_deleteButton->setFlat(true);
    m_deleteButton->setIconSize(QSize(16, 16));
    // A momentary change: the pressed picture while the button is held down.
    auto showSlice = [button = m_deleteButton](const QString &slice) {
        button->setProperty("slice", slice);
        button->setIcon(QIcon(QPixmap::fromImage(UIManager::sliceNamedInMain(slice))));
    };
    showSlice(QStringLiteral("mainform-453"));
    connect(m_deleteButton, &QPushButton::pressed, this, [showSlice] { showSlice(QStringLiteral("mainform-454")); });
    connect(m_deleteButton, &QPushButton::released, this, [showSlice] { showSlice(QStringLiteral("mainform-453")); });
    m_deleteButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    m_deleteButton->hide();
    // Deletes the waiting file whose row is focused (m_focusRowIndex).
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteTask(); });

    // The edit buttons stay hidden until a device is online (startShowView or
    // goToDeviceTranferView).
    showButtons(false);
}

QWidget *TransferViewCtrl::bodyContent() const
{
    // Returns null before the view is built or when every child is hidden; otherwise the first
    // shown direct child is the current content.
    if (!m_boxBody)
        return nullptr;
    for (QWidget *w : m_boxBody->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            return w;
    return nullptr;
}

void TransferViewCtrl::placeInBody(QWidget *content)
{
    // view() makes sure m_boxBody exists. The content is added to the layout only when it is
    // reparented, so repeated calls do not add it twice.
    view();
    for (QWidget *w : m_boxBody->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w != content)
            w->hide();
    if (content->parentWidget() != m_boxBody) {
        content->setParent(m_boxBody);
        m_boxBody->layout()->addWidget(content);
    }
    content->show();
}

void TransferViewCtrl::showButtons(bool show)
{
    // The buttons are null before loadView, so each is checked.
    for (MGHoverButton *b : {m_addBtn, m_deleteItemBtn, m_transferAllBtn})
        if (b)
            b->setVisible(show);
}

// False before the view is built or while it is hidden; device callbacks use this to skip page
// changes.
bool TransferViewCtrl::isOnScreen() const { return m_view && m_view->isVisible(); }

void TransferViewCtrl::setStateInfoLable(QLabel *label) { m_transferManagerViewCtrl->setStateInfoLable(label); }

void TransferViewCtrl::addDownloadedItem(const QVariantList &items)
{
    // The files are added first, so the banner counts them. The banner shows only when there is no
    // current item at all; with an offline item attachWaitTransferView hides it.
    m_transferManagerViewCtrl->addTransferItem(items);
    // Files handed over while no device is there show in the banner at once.
    if (!curDeviceItem() || !curDeviceItem()->isOnline())
        attachWaitTransferView(curDeviceItem());
}

void TransferViewCtrl::importFile() { m_transferManagerViewCtrl->importFile(); }
void TransferViewCtrl::deleteItem() { m_transferManagerViewCtrl->deleteItem(); }

void TransferViewCtrl::transferAll()
{
    m_transferManagerViewCtrl->transferAll();
    // Records the feature's use after the list has taken the request.
    WKDataColleciton::share().collectMainFeature(QStringLiteral("MainFeature_Transfer"));
}

bool TransferViewCtrl::isHasTask() const
{
    // The list is the page's content: its transfers count even while another tab is shown.
    return m_view && m_transferManagerViewCtrl->view()->parentWidget() == m_boxBody
           && !m_transferManagerViewCtrl->view()->isHidden() && m_transferManagerViewCtrl->hasTransferTask();
}

// ---------------------------------------------------------------------------------------------
// Page states

void TransferViewCtrl::startShowView()
{
    view();
    const Item item = curDeviceItem();
    // Online: show the list, switching content only when it is not already the list, then hand it
    // the item and refresh. Otherwise fall back to the connect flow.
    if (item && item->isOnline()) {
        if (bodyContent() != m_transferManagerViewCtrl->view())
            goToDeviceTranferView();
        showButtons(true);
        m_transferManagerViewCtrl->setDeviceItem(item);
        if (DownloadTableView *table = m_transferManagerViewCtrl->tableView())
            table->setFocus();
        m_transferManagerViewCtrl->refreshTransferTableView();
        m_waitTransferBox->hide();
        return;
    }
    setConnectDeviceView();
    showButtons(false);
    m_transferManagerViewCtrl->cleanStateInfo();
}

void TransferViewCtrl::setConnectDeviceView()
{
    // With a current item the connect view is restarted only when it is offline; an online item
    // leaves the page as it is.
    if (const Item item = curDeviceItem()) {
        if (!item->isOnline())
            goToConnectView(item);
        return;
    }
    // With no current item, the first connected device is taken. None, or an iPod, gives the
    // connect view without a device.
    const QList<Dexmoor::Device> present = m_manager->getConnectDevices();
    const Dexmoor::Device first = present.isEmpty() ? nullptr : present.first();
    if (!first || first->isiPod()) {
        goToConnectView(nullptr);
        return;
    }
    // Both the page's and the shared current item are set before the posted call, so it sees the
    // new device.
    const Item item = devices().addDeviceItem(first);
    setCurDeviceItem(item);
    devices().setCurDeviceItem(item);
    QPointer<TransferViewCtrl> self(this);
    // Posted to the main thread; QPointer skips it when the page has been destroyed by then.
    dispatch::async_main([self, item] {
        if (self)
            self->goToConnectView(item);
    });
}

void TransferViewCtrl::goToConnectView(const Item &item)
{
    view();
    // The connect controller is made on first need and then kept for the page's life.
    if (!m_connectManagerViewCtrl)
        m_connectManagerViewCtrl = std::make_shared<ConnectManagerViewCtrl>();
    showButtons(false);
    placeInBody(m_connectManagerViewCtrl->view());
    setConnectDeviceTitle(item ? item->mobileDevice().get() : nullptr);
    m_connectManagerViewCtrl->startConnectDevice(item);
    // The list is told the device is gone, and the banner is shown again when files wait and there
    // is no item.
    m_transferManagerViewCtrl->onDeviceDisConnect();
    m_transferManagerViewCtrl->cleanStateInfo();
    attachWaitTransferView(item);
}

void TransferViewCtrl::goToDeviceTranferView()
{
    view();
    // The pop-up hangs from the banner, which is hidden below, so it is closed first.
    closeWaitTransferView();
    placeInBody(m_transferManagerViewCtrl->view());
    showButtons(true);
    m_waitTransferBox->hide();
    m_transferManagerViewCtrl->setDeviceItem(curDeviceItem());
    m_transferManagerViewCtrl->startShowTransferView();
}

void TransferViewCtrl::silentConnectDevice(const Item &item)
{
    // Needs no view: only the connect controller is made, so a device can be connected while the
    // page is not built.
    if (!m_connectManagerViewCtrl)
        m_connectManagerViewCtrl = std::make_shared<ConnectManagerViewCtrl>();
    m_connectManagerViewCtrl->silentConnectDevice(item);
}

QString TransferViewCtrl::deviceTitle(IMobileDevice *device)
{
    // Example: an offline Android device with no display name gives "Android device"; online, the
    // same gives the localised "%@ is connected!" with "Android device" put in for "%@".
    if (!device)
        return {};
    QString name = device->deviceInfo() ? device->deviceInfo()->displayName() : QString();
    const quint32 platform = device->deviceInfo() ? device->deviceInfo()->OSPlatform() : 0;
    if (name.isEmpty())
        name = platform == DeviceTransferPlatform::Android ? tr1("Android device") : tr1("Mobile device");
    name = CommonFun::samsungToSamSung(name);
    return device->IsOnline() ? tr1("%@ is connected!").replace(QStringLiteral("%@"), name) : name;
}

void TransferViewCtrl::setConnectDeviceTitle(IMobileDevice *device)
{
    // A null device clears both the label and the icon.
    if (!device) {
        m_lblDeviceTitle->clear();
        m_imgvDeviceIcon->clear();
        return;
    }
    const QString title = deviceTitle(device);
    ScribletLogInfo(QStringLiteral("setDeviceListButtonTitle:%1").arg(title));
    QFont font = QApplication::font();
    font.setPointSize(14);
    m_lblDeviceTitle->setFont(font);
    QPalette palette = m_lblDeviceTitle->palette();
    palette.setColor(QPalette::WindowText, TitleGreen);
    m_lblDeviceTitle->setPalette(palette);
    // A phone's name is the user's own: a sign no desktop font has is shown in its plain form.
    const QString drawn = PlainGlyphs::drawable(title, font);
    m_lblDeviceTitle->setText(drawn);
    m_lblDeviceTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Width of the text within a 300 by 40 box plus 10, kept between 100 and 300: text 60 wide
    // gives 100, 250 gives 260, and anything wider than 290 gives 300.
    const int fitting = QFontMetrics(font).boundingRect(QRect(0, 0, 300, 40), Qt::AlignLeft, drawn).width();
    m_lblDeviceTitle->setFixedWidth(std::clamp(fitting + 10, 100, 300));
    m_imgvDeviceIcon->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-504"))));
}

// ---------------------------------------------------------------------------------------------
// Devices

void TransferViewCtrl::mobileDeviceInserted(const std::shared_ptr<IMobileDevice> &device)
{
    if (!device)
        return;
    const CollectedDevice collected = QVMobileDeviceItem::collectedDevice(*device);
    // Each insertion is recorded, including ones the page then ignores.
    WKDataColleciton::share().collectConnectInsertDevice(&collected);
    // One device at a time: any item already in the shared list means the new device is only
    // logged.
    if (devices().count() > 0) {
        ScribletLogInfo(QStringLiteral("mobileDeviceInserted only support one device"));
        return;
    }
    const Item item = devices().addDeviceItem(device);
    // An iPod stays in the list and keeps later devices out until it goes; a connection under
    // way finishes by itself. A device the system reports connected already still goes
    // through the flow, which loads what the list needs of it.
    if (device->isiPod() || device->connectionStatus() == DeviceConnectionStatus::Connecting)
        return;
    // The current item is set only for devices that go through the connect flow here.
    setCurDeviceItem(item);
    devices().setCurDeviceItem(item);
    QPointer<TransferViewCtrl> self(this);
    dispatch::async_main([self, item] {
        // Runs only when the page is still on screen and the item is still current when the posted
        // call runs; otherwise startShowView later starts the connect flow for it.
        if (self && self->isOnScreen() && self->curDeviceItem() == item)
            self->goToConnectView(item);
    });
}

void TransferViewCtrl::mobileDeviceRemoved(const std::shared_ptr<IMobileDevice> &device)
{
    // A device unknown to the list is ignored. A connection under way is cancelled before its item
    // is removed.
    const Item item = devices().findDevicesItem(device.get());
    if (!item)
        return;
    if (device->canCancelConnect())
        device->cancelConnect();
    devices().removeObject(item);
    // Checked before the current item is cleared, and passed by value to the posted call.
    const bool wasCurrent = curDeviceItem() == item;
    if (wasCurrent)
        setCurDeviceItem(nullptr);
    QPointer<TransferViewCtrl> self(this);
    dispatch::async_main([self, wasCurrent] {
        // Off screen too: the list must not go on counting rows of a device that left.
        if (self && wasCurrent && !self->curDeviceItem() && self->m_view)
            self->goToConnectView(nullptr);
    });
}

void TransferViewCtrl::mobileDeviceConnectSuccessed(const Notification &n)
{
    // A result for any item other than the current one is ignored.
    const Item item = n.object.value<Item>();
    if (!item || item != curDeviceItem())
        return;
    setConnectDeviceTitle(item->mobileDevice().get());
    goToDeviceTranferView();
}

void TransferViewCtrl::mobileDeviceDisConnected(const Notification &n)
{
    const auto device = n.object.value<std::shared_ptr<IMobileDevice>>();
    if (!device)
        return;
    const Item item = curDeviceItem();
    // Off screen there is no message: the device's item leaves the shared list, and the current
    // item is cleared if it was that device.
    if (!isOnScreen()) {
        devices().removeDeviceItem(device.get());
        if (item && item->mobileDevice() == device)
            setCurDeviceItem(nullptr);
        return;
    }
    // A device physically removed is left to mobileDeviceRemoved; a device other than the current
    // one is ignored.
    if (device->IsDeviceRemoved() || !item || item->mobileDevice() != device)
        return;
    QPointer<TransferViewCtrl> self(this);
    dispatch::async_main([self, device, item] {
        // One box at a time: none over another modal window.
        if (!self || QApplication::activeModalWidget() || self->m_messageShown || device->IsDeviceRemoved())
            return;
        // Set before the modal box runs its own event loop, so a second disconnect arriving
        // meanwhile returns at the check above.
        self->m_messageShown = true;
        // The page window's frame goes to the box; an empty rectangle when the page has no window.
        const QRect frame = self->m_view && self->m_view->window() ? self->m_view->window()->frameGeometry() : QRect();
        const int answer = MGMessageBox::messageWithNote(
            tr1("Your phone is disconnected. Please unlock your phone and re-connect it."), tr1("Warning"), QString(),
            tr1("OK"), QImage(), frame);
        // The page may have been destroyed while the modal box was open.
        if (!self)
            return;
        self->m_messageShown = false;
        // Only the default button stores the screen-off setting for the item and restarts the
        // connect flow.
        if (answer == MGMessageBox::DefaultButton) {
            item->settingDeviceScreenOffUserDefaults();
            self->goToConnectView(item);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Waiting files

QString TransferViewCtrl::waitingText(int count, const QString &language)
{
    // Only English with exactly one file uses the singular text. Every other count or language
    // uses the plural text, so count 3 gives "3 file(s) are waiting...".
    if (count == 1 && language == QLatin1String("en"))
        return tr1("%d file is waiting to transferred to your device.").replace(QStringLiteral("%d"), QStringLiteral("1"));
    return tr1("%d file(s) are waiting to transfer to your device.").replace(QStringLiteral("%d"), QString::number(count));
}

void TransferViewCtrl::updateVideoCountLabel()
{
    if (m_waitingTransferItem.isEmpty()) {
        m_waitTransferBox->hide();
        return;
    }
    const QStringList languages = QLocale().uiLanguages();
    // The first UI language cut at its first '-': "en-US" gives "en". With no languages the result
    // is empty, which selects the plural form.
    const QString language = languages.isEmpty() ? QString() : languages.first().section(QLatin1Char('-'), 0, 0);
    m_waitTransferText->setText(waitingText(int(m_waitingTransferItem.size()), language));
}

void TransferViewCtrl::attachWaitTransferView(const Item &item)
{
    view();
    // The waiting list is copied from the list controller on each call, so deletions made
    // elsewhere show here.
    m_waitingTransferItem = m_transferManagerViewCtrl->waitTransferItem();
    if (!m_waitingTransferItem.isEmpty() && !item) {
        reloadPopupTable();
        updateVideoCountLabel();
        m_waitTransferBox->show();
    } else {
        closeWaitTransferView();
        m_waitTransferBox->hide();
    }
}

void TransferViewCtrl::reloadPopupTable()
{
    // The whole model is rebuilt; a focused index past the new end is caught by placeDeleteButton.
    m_popupModel->setRowCount(0);
    for (const auto &item : std::as_const(m_waitingTransferItem)) {
        auto *row = new QStandardItem;
        row->setData(QVariant::fromValue(std::static_pointer_cast<FileInfoItem>(item)), TransTaskCell::ObjectRole);
        row->setToolTip(item->filePath());
        m_popupModel->appendRow(row);
    }
}

void TransferViewCtrl::showWaitTransferView()
{
    // One pop-up at a time: an earlier one is closed first, which also frees m_arrowView for the
    // new parent.
    closeWaitTransferView();
    m_popupWindow = new ATPopupWindow(m_view ? m_view->window() : nullptr);
    m_popupWindow->setObjectName(QStringLiteral("waitTransferPopup"));
    m_popupWindow->resize(m_arrowView->size());
    m_arrowView->setParent(m_popupWindow->contentView());
    auto *layout = new QVBoxLayout(m_popupWindow->contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_arrowView);
    m_arrowView->show();
    // Centred over the banner's button, its bottom on the button's top edge.
    const QPoint top = m_waitTransferBtn->mapToGlobal(QPoint(m_waitTransferBtn->width() / 2, 0));
    m_popupWindow->move(top.x() - m_arrowView->width() / 2, top.y() - m_arrowView->height());
    // These filters let eventFilter close the pop-up on deactivation or minimising;
    // closeWaitTransferView removes them.
    m_popupWindow->installEventFilter(this);
    if (m_view && m_view->window())
        m_view->window()->installEventFilter(this);
    reloadPopupTable();
    m_popupWindow->popup();
    m_popupWindow->activateWindow();
}

void TransferViewCtrl::closeWaitTransferView()
{
    if (!m_popupWindow)
        return;
    // m_popupWindow is cleared before the pop-up is hidden, so events raised by hiding it find no
    // pop-up in eventFilter. deleteLater allows the call to come from inside that pop-up's own
    // event.
    ATPopupWindow *popup = m_popupWindow;
    m_popupWindow = nullptr;
    popup->removeEventFilter(this);
    if (m_view && m_view->window())
        m_view->window()->removeEventFilter(this);
    // The list goes back to the page until the next pop-up.
    m_arrowView->hide();
    // Detached before the pop-up is deleted, so the list widget outlives it.
    m_arrowView->setParent(nullptr);
    m_deleteButton->hide();
    m_focusRowIndex = -1;
    popup->hide();
    popup->deleteLater();
}

void TransferViewCtrl::focusRow(int row)
{
    m_focusRowIndex = row;
    placeDeleteButton();
}

void TransferViewCtrl::placeDeleteButton()
{
    // An index outside the model hides the button. Otherwise it goes 20 from the cell's right
    // edge, centred for a 16-high icon: a cell at y 40 and 36 high gives y 50.
    if (m_focusRowIndex < 0 || m_focusRowIndex >= m_popupModel->rowCount()) {
        m_deleteButton->hide();
        return;
    }
    const QRect cell = m_tableView->visualRect(m_popupModel->index(m_focusRowIndex, 0));
    m_deleteButton->move(cell.x() + cell.width() - 20, cell.y() + (cell.height() - 16) / 2);
    m_deleteButton->show();
    m_deleteButton->raise();
}

void TransferViewCtrl::deleteTask()
{
    // Bounds are checked against the waiting list; the model rows mirror it one to one after
    // reloadPopupTable.
    if (m_focusRowIndex < 0 || m_focusRowIndex >= m_waitingTransferItem.size())
        return;
    const auto item = m_waitingTransferItem.takeAt(m_focusRowIndex);
    m_transferManagerViewCtrl->deleteWaitItem(item);
    reloadPopupTable();
    updateVideoCountLabel();
    // Example: with 3 files and row 2 deleted, 2 remain and focus moves to row 1. Deleting the
    // last file closes the pop-up.
    if (m_focusRowIndex >= m_waitingTransferItem.size()) {
        if (m_waitingTransferItem.isEmpty()) {
            m_deleteButton->hide();
            m_focusRowIndex = -1;
            closeWaitTransferView();
            return;
        }
        m_focusRowIndex = int(m_waitingTransferItem.size()) - 1;
    }
    placeDeleteButton();
}

bool TransferViewCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // The table's viewport still sends events while the table is being destroyed, when it is
    // only a QWidget: treat it as a table only while it still is one.
    const auto *table = m_tableView && watched->parent() == m_tableView
                            ? qobject_cast<const QTableView *>(watched->parent())
                            : nullptr;
    if (table && watched == table->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // rowAt gives -1 below the last row, which keeps the previous focus.
            const int row = table->rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y());
            if (row >= 0)
                focusRow(row);
        } else if (event->type() == QEvent::Leave) {
            m_deleteButton->hide();
        }
        // False lets the table still handle its own mouse events.
        return false;
    }
    const bool popup = m_popupWindow && watched == m_popupWindow;
    const bool pageWindow = m_view && watched == m_view->window();
    // The pop-up closes once it is no longer the active window, or when the page's window is
    // minimised.
    if ((popup && event->type() == QEvent::WindowDeactivate)
        || (pageWindow && event->type() == QEvent::WindowStateChange && m_view->window()->isMinimized()))
        closeWaitTransferView();
    // Events are always passed on, including the ones that closed the pop-up.
    return QObject::eventFilter(watched, event);
}
