/*
 * Builds and runs the downloads page: a head with the paste button and two tabs, each tab with its
 * own tool bar, over a stacked body that holds the downloading list's view and the library's page.
 * Addresses arrive from the clipboard (pasteUrl and downloadMP3 through downloadWithType), from
 * drops on the page, or from the DragURLToMainApp notification (dragURLtoApp). DownloadURLRules
 * checks them before they go to the downloading list, and refusals or left-out lines are told in a
 * warning box. Finished downloads are handed to the library handoff, and records it could not
 * write are reported at quit. The widgets are built lazily by loadView on the first view() or
 * switchDispalyContent call. Turbo mode and download-then-convert mode live in UserDefaults and
 * are mirrored on their buttons.
 */
#include "downloads/DownloadViewCtrl.h"

#include "downloads/DownloadFinishedNotice.h"
#include "downloads/DownloadedItem.h"

#include "controls/AFSwitchControl.h"
#include "controls/DownloadTableView.h"
#include "controls/EditMenu.h"
#include "controls/EditMenuItem.h"
#include "controls/ElidedLabel.h"
#include "controls/MGHoverButton.h"
#include "controls/MGPopupButton.h"
#include "controls/MGSearchFieldCell.h"
#include "controls/PlainGlyphs.h"
#include "controls/ShowTipMessage.h"
#include "downloads/DatabaseLibraryHandoff.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/DownloadURLRules.h"
#include "downloads/ListPageViews.h"
#include "downloads/PasteURLWndCtrl.h"
#include "downloads/TurboAminWindowCtrl.h"
#include "downloads/store/LibrarySchema.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/AddressMask.h"
#include "platform/DesktopNotification.h"
#include "platform/DroppedFiles.h"
#include "platform/NotificationNames.h"
#include "platform/log/ScribletLogger.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "shell/GolobFun.h"
#include "shell/MGMessageBox.h"
#include "shell/UIManager.h"
#include "shell/WKDataColleciton.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// Every user-visible text in this file goes through here, with the English wording as the lookup
// key.
QString tr1(const char *english) { return MainBundle::localizedString(english); }
// Turns slice numbers into theme slice names; for example {256, 257} gives "mainform-256" and
// "mainform-257". makeToolButton joins them with commas into one theme string.
QStringList mainSlices(std::initializer_list<int> numbers)
{
    QStringList s;
    for (int n : numbers)
        s << QStringLiteral("mainform-%1").arg(n);
    return s;
}
// UserDefaults key of the download-then-convert flag: the switch is bound to it,
// setDownConvertMode writes it, and the label code reads it.
const QString DCKey = QStringLiteral("values.DownAndConvertOneMode");
// The desktop answers a notification within 3 s, or it is taken as not shown.
constexpr int NoticeWaitMs = 4000;
} // namespace

// When no handoff is passed, a DatabaseLibraryHandoff is made. The downloading list is opened on
// databasePath, and three notifications are observed: drags from elsewhere, library records left
// pending, and quit.
DownloadViewCtrl::DownloadViewCtrl(std::unique_ptr<LibraryHandoff> library, const QString &databasePath,
                                   QObject *parent)
    : QObject(parent)
    , m_library(library ? std::move(library) : std::make_unique<DatabaseLibraryHandoff>())
    , m_downloadingViewCtr(std::make_unique<DownloadingViewCtr>(databasePath))
{
    // The destructor sets the delegate back to nullptr before the list is destroyed.
    m_downloadingViewCtr->setDelegate(this);
    // The list asks the library how many items a playlist id has. The lambda captures this, which
    // is sound because this object owns the list.
    m_downloadingViewCtr->setPlaylistFinishCounter(
        [this](const QString &id) { return m_library->getPlaylistCountByID(id); });
    // The notification's object may be mime data, a QUrl or a string; dragURLtoApp reads all
    // three.
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::DragURLToMainApp,
                                                    [this](const Notification &n) { dragURLtoApp(n.object); });
    // The path is the object; the reason and whether the disk was full come from the "why" and
    // "full" keys of userInfo.
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::LibraryRecordPending,
                                                    [this](const Notification &n) {
                                                        tellOfPendingRecord(n.object.toString(),
                                                                            n.userInfo.value(QStringLiteral("why")).toString(),
                                                                            n.userInfo.value(QStringLiteral("full")).toBool());
                                                    });
    // settleAtQuit may hold the quit for up to NoticeWaitMs while the desktop takes its notice.
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::FENNIXPROWillQuitNotification,
                                                    [this](const Notification &) { settleAtQuit(); });
}

// Teardown order matters. Observers go first, so no notification reaches a half-destroyed object.
// The menu and the sheet are deleted through their pointers' data(), and deleting a null pointer
// does nothing, so ones never made are fine. The page's root goes last and takes every child
// widget with it.
DownloadViewCtrl::~DownloadViewCtrl()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    delete m_pasteListMenu.data();
    delete m_sheetWidget.data();
    m_downloadingViewCtr->setDelegate(nullptr);
    m_finishedNotice.reset();
    // The list's view sits inside the page's; the list takes its rows off it first.
    m_downloadingViewCtr.reset();
    delete m_view.data();
}

// Builds the page on first use; later calls return the same widget.
QWidget *DownloadViewCtrl::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

// A 32x32 hover button themed with the slice names joined by commas, for example
// "mainform-256,mainform-257,mainform-258,mainform-259".
MGHoverButton *DownloadViewCtrl::makeToolButton(QWidget *parent, const QString &tip, const QStringList &slices)
{
    auto *b = new MGHoverButton(parent);
    UIManager::setupHoverButtonThemeInMain(b, slices.join(QLatin1Char(',')));
    b->setToolTip(tip);
    b->setFixedSize(32, 32);
    return b;
}

// m_view is set before anything else. That way the switchDispalyContent call at the end, which
// builds the view when m_view is null, does not build it a second time.
void DownloadViewCtrl::loadView()
{
    auto *root = new QWidget;
    m_view = root;
    // ListPageViews supplies the shared white page layout; the head and the body are added to it
    // in that order.
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("DownloadViewCtrl"));

    // Head: the two tabs, then the tool bar of the tab shown.
    auto *head = new QWidget(root);
    head->setFixedHeight(56);
    head->setObjectName(QStringLiteral("DownloadHead"));
    head->setStyleSheet(QStringLiteral("#DownloadHead{background:#FFFFFF;border-bottom:1px solid #E1E5E8;}"));
    auto *headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(16, 8, 16, 8);
    headLayout->setSpacing(8);
    // The paste button's arrow part opens the "Download MP3" menu.
    m_psateUrlBtn = new MGPopupButton(head);
    m_psateUrlBtn->setText(tr1("Paste URL"));
    // The button is wider under a Japanese locale: 146 px instead of 130.
    m_psateUrlBtn->setFixedSize(QLocale().name().startsWith(QLatin1String("ja")) ? 146 : 130, 30);
    m_psateUrlBtn->setPopTarget(this);
    // The popup action is named by a string, so it has to keep matching the clickPopupButton
    // method's name.
    m_psateUrlBtn->setPopupAction("clickPopupButton");
    m_psateUrlBtn->setToolTip(tr1("Paste URL"));
    headLayout->addWidget(m_psateUrlBtn);
    headLayout->addSpacing(12);
    m_downloadingBtn = new MGHoverButton(head);
    m_downloadingBtn->setTitle(tr1("Downloading"));
    m_downloadingBtn->setMinimumSize(110, 36);
    m_downloadedBtn = new MGHoverButton(head);
    m_downloadedBtn->setTitle(tr1("Downloaded"));
    m_downloadedBtn->setMinimumSize(110, 36);
    headLayout->addWidget(m_downloadingBtn);
    headLayout->addWidget(m_downloadedBtn);
    headLayout->addStretch(1);

    // Tool bar of the downloading tab. Only one of the two head boxes is visible at a time.
    m_downloadingHeadBox = new QWidget(head);
    auto *runLayout = new QHBoxLayout(m_downloadingHeadBox);
    runLayout->setContentsMargins(0, 0, 0, 0);
    m_turboTaskBtn = new MGHoverButton(m_downloadingHeadBox);
    // Only the size is set here; reSetTurboBtn gives the button its pictures and its state from
    // the stored flag.
    m_turboTaskBtn->setFixedSize(32, 32);
    // Pause all shows the pause picture; the bin slices are delete all's.
    m_startAllTaskBtn = makeToolButton(m_downloadingHeadBox, tr1("Resume All"), mainSlices({256, 257, 258, 259}));
    m_pauseAllTaskBtn = makeToolButton(m_downloadingHeadBox, tr1("Pause All"), mainSlices({761, 762, 763, 764}));
    m_deleteTaskBtn = makeToolButton(m_downloadingHeadBox, tr1("Delete All"), mainSlices({328, 329, 330, 331}));
    // The switch is bound to DCKey and given its delegate further down, once all the head widgets
    // exist.
    m_oneConverterSwitchControl = new AFSwitchControl(m_downloadingHeadBox);
    m_oneConverterSwitchControl->setFixedSize(75, 23);
    // On a narrow window (800x600) the label gives way to the buttons: cut with "…", whole in
    // its tip, never clipped mid-word.
    m_lblConverted = new ElidedLabel(m_downloadingHeadBox);
    m_lblConverted->setObjectName(QStringLiteral("DownloadThenConvertLabel"));
    runLayout->addWidget(m_lblConverted);
    runLayout->addWidget(m_oneConverterSwitchControl);
    runLayout->addSpacing(12);
    runLayout->addWidget(m_turboTaskBtn);
    runLayout->addWidget(m_startAllTaskBtn);
    runLayout->addWidget(m_pauseAllTaskBtn);
    runLayout->addWidget(m_deleteTaskBtn);
    headLayout->addWidget(m_downloadingHeadBox);

    m_downloadedHeadBox = new QWidget(head);
    auto *libLayout = new QHBoxLayout(m_downloadedHeadBox);
    libLayout->setContentsMargins(0, 0, 0, 0);
    // The search field filters the library by file name; the library is handed it before it
    // makes its view, so it shows no field of its own.
    m_searchField = new MGSearchFieldCell(m_downloadedHeadBox);
    m_searchField->setPlaceholderText(tr1("Search"));
    m_searchField->setFixedSize(200, 28);
    libLayout->addWidget(m_searchField);
    libLayout->addSpacing(8);
    m_library->setSearchFeild(m_searchField);
    m_openItemPathBtn = makeToolButton(m_downloadedHeadBox, tr1("Show in Folder"), mainSlices({441, 442, 443, 444}));
    m_converterItemBtn = makeToolButton(m_downloadedHeadBox, tr1("Add to Convert List"), mainSlices({332, 333, 334, 335}));
    m_transferItemBtn = makeToolButton(m_downloadedHeadBox, tr1("Add to Transfer List"), mainSlices({728, 729, 730, 731}));
    // The library's own delete picture (its rows' action bar), not the output-folder slices.
    m_deleteItemBtn = makeToolButton(m_downloadedHeadBox, tr1("Delete"), mainSlices({577, 578, 579, 580}));
    libLayout->addWidget(m_openItemPathBtn);
    libLayout->addWidget(m_converterItemBtn);
    libLayout->addWidget(m_transferItemBtn);
    libLayout->addWidget(m_deleteItemBtn);
    // Starts hidden to match the stack's first page. switchDispalyContent changes the boxes'
    // visibility only when the page actually changes, so a first call with tab 0 leaves them as
    // they are set here.
    m_downloadedHeadBox->hide();
    headLayout->addWidget(m_downloadedHeadBox);
    layout->addWidget(head);

    // Page 0 is the downloading list and page 1 the library; the tab numbers used throughout the
    // class are indexes into this stack.
    m_bodyBox = new QStackedWidget(root);
    m_bodyBox->addWidget(m_downloadingViewCtr->view());
    // The library tab shows the library's own page when it has one, else a plain view with the
    // count. The count label is kept either way: the status text is made from it.
    m_libraryPlaceholder = new QWidget(m_bodyBox);
    auto *libBody = new QVBoxLayout(m_libraryPlaceholder);
    libBody->setContentsMargins(0, 0, 0, 0);
    m_libraryCountLabel = new QLabel(m_libraryPlaceholder);
    m_libraryCountLabel->setAlignment(Qt::AlignCenter);
    m_libraryCountLabel->setStyleSheet(QStringLiteral("color:#9A9A9A;font-size:14px;"));
    libBody->addWidget(m_libraryCountLabel);
    // When the library has no page of its own, no count observer is set, and the count label is
    // refreshed only by startShowView.
    if (QWidget *libraryPage = m_library->view()) {
        m_libraryCountLabel->hide();
        libBody->addWidget(libraryPage, 1);
        m_libraryPlaceholder->setFocusProxy(libraryPage);
        // Runs when the library's item count changes. It sets the count label, and the status
        // label only while the library tab is current; the status is empty when there are no
        // items.
        m_library->setItemCountObserver([this] {
            if (!m_libraryCountLabel)
                return;
            const int count = m_library->displayItemCount();
            // The "%d" placeholder is replaced literally rather than through arg(); a count of 12
            // gives "12 items".
            m_libraryCountLabel->setText(tr1("%d items").replace(QLatin1String("%d"), QString::number(count)));
            if (m_stateInfoLable && currentTab() == 1)
                m_stateInfoLable->setText(count > 0 ? m_libraryCountLabel->text() : QString());
        });
    }
    m_bodyBox->addWidget(m_libraryPlaceholder);
    layout->addWidget(m_bodyBox, 1);

    connect(m_psateUrlBtn, &MGPopupButton::clicked, this, &DownloadViewCtrl::pasteUrl);
    connect(m_downloadingBtn, &MGHoverButton::clicked, this, [this] { switchDispalyContent(0); });
    connect(m_downloadedBtn, &MGHoverButton::clicked, this, [this] { switchDispalyContent(1); });
    connect(m_startAllTaskBtn, &MGHoverButton::clicked, this, [this] { m_downloadingViewCtr->resumeAll(); });
    connect(m_pauseAllTaskBtn, &MGHoverButton::clicked, this, [this] { m_downloadingViewCtr->pauseAll(); });
    connect(m_deleteTaskBtn, &MGHoverButton::clicked, this, [this] { m_downloadingViewCtr->clickDeleteAllMenuItem(); });
    connect(m_turboTaskBtn, &MGHoverButton::clicked, this, &DownloadViewCtrl::clickSpeedUp);
    connect(m_openItemPathBtn, &MGHoverButton::clicked, this, &DownloadViewCtrl::openItem);
    connect(m_converterItemBtn, &MGHoverButton::clicked, this, &DownloadViewCtrl::converterItem);
    connect(m_transferItemBtn, &MGHoverButton::clicked, this, &DownloadViewCtrl::transferItem);
    connect(m_deleteItemBtn, &MGHoverButton::clicked, this, &DownloadViewCtrl::deleteItem);

    UserDefaults &defaults = UserDefaults::standard();
    // The switch reads and writes DCKey in the standard defaults through this binding.
    m_oneConverterSwitchControl->bind(&defaults, DCKey);
    // Turning the switch on first opens the format sheet (switchWillChangeStatus). Once the change
    // is made, the new on/off state goes to switchChangedStatus.
    AFSwitchControl::Delegate delegate;
    delegate.switchWillChangeStatus = [this](AFSwitchControl *) { switchWillChangeStatus(); };
    delegate.switchChangedStatus = [this](AFSwitchControl *s) { switchChangedStatus(s->state() != 0); };
    m_oneConverterSwitchControl->setDelegate(delegate);
    // The stored flag is passed on to GolobFun under the name "DownAndConvertOneMode" here, and
    // again by setDownConvertMode on each change.
    GolobFun::setInfoValue(defaults.boolForKey(DCKey), QStringLiteral("DownAndConvertOneMode"));
    updateDownConvertLabel();
    reSetTurboBtn();

    // An address or a file dropped anywhere on the page (its head, the bars beside the lists)
    // is taken or named with why, as on the lists themselves.
    root->setAcceptDrops(true);
    // eventFilter routes the root's drag and drop events to the shared address-drop handler.
    root->installEventFilter(this);

    // The page opens on the library when nothing is queued and the library has items, and on the
    // downloading list otherwise.
    const bool showLibrary = m_downloadingViewCtr->tasksCount() == 0 && m_library->displayItemCount() > 0;
    switchDispalyContent(showLibrary ? 1 : 0);
}

// Only the root widget's drag-enter, drag-move and drop events go to handleAddressDrop, and its
// result decides whether the event is consumed. Every other event passes on unchanged.
bool DownloadViewCtrl::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_view && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop))
        return ListPageViews::handleAddressDrop(this, event);
    return QObject::eventFilter(watched, event);
}

// Fills the new label at once. downloadItemCountDidChanged writes to it only while the page is
// visible on tab 0.
void DownloadViewCtrl::setStateInfoLable(QLabel *label)
{
    m_stateInfoLable = label;
    downloadItemCountDidChanged();
}

// Does nothing before the page is built. On the library tab it focuses the library's page, through
// the focus proxy set in loadView, and refreshes the counts. On the downloading tab it focuses the
// table and refreshes the rows.
void DownloadViewCtrl::startShowView()
{
    if (!m_view)
        return;
    tellOfSalvagedLibrary();
    if (m_bodyBox->currentIndex() == 1) {
        m_libraryPlaceholder->setFocus();
        // The count is refreshed here as well, because without a library page no observer keeps it
        // current.
        m_libraryCountLabel->setText(tr1("%d items").replace(QLatin1String("%d"), QString::number(m_library->displayItemCount())));
        if (m_stateInfoLable)
            m_stateInfoLable->setText(m_library->displayItemCount() > 0 ? m_libraryCountLabel->text() : QString());
    } else {
        if (m_downloadingViewCtr->tableView())
            m_downloadingViewCtr->tableView()->setFocus();
        m_downloadingViewCtr->refreshDownloadingItem();
    }
}

// Shows one tip for all pending salvages using only the last one's numbers: with two salvages
// taken, only the second's row counts and file name are shown.
void DownloadViewCtrl::tellOfSalvagedLibrary()
{
    // Each salvage is told once, by the first page shown after it; the file is sound afterwards.
    const QList<LibrarySchema::Salvage> salvages = LibrarySchema::takeSalvages();
    if (salvages.isEmpty())
        return;
    const LibrarySchema::Salvage &last = salvages.last();
    const QString text = tr1("The library file was damaged. %1 waiting downloads and %2 finished items were saved;\n"
                             "the damaged file is kept as %3.")
                             .arg(last.queueRows)
                             .arg(last.libraryRows)
                             .arg(QFileInfo(last.asidePath).fileName());
    // Hangs below the page's tool bar, where the lists it speaks of begin.
    QWidget *window = m_view->window();
    // The tip is anchored horizontally centred on the page, 40 px below its top, in the window's
    // coordinates.
    ShowTipMessage::share().showTipWithString(text, QPointF(m_view->mapTo(window, QPoint(m_view->width() / 2, 40))), window);
}

// The path and the notice text are stored whether or not the page exists; the tip is shown only
// once the page has been built.
void DownloadViewCtrl::tellOfPendingRecord(const QString &filePath, const QString &why, bool full)
{
    m_pendingRecordTold = filePath;
    m_pendingRecordText = pendingRecordNotice(filePath, why, full);
    if (!m_view)
        return;
    const QString text = m_pendingRecordText;
    QWidget *window = m_view->window();
    ShowTipMessage::share().showTipWithString(text, QPointF(m_view->mapTo(window, QPoint(m_view->width() / 2, 40))), window);
}

// With an empty reason, full set, and a path ending in "song.mp3", the result is: The library file
// could not be written: "song.mp3" is downloaded but not yet saved in the library, then a newline,
// then "It is saved as soon as there is room again."
QString DownloadViewCtrl::pendingRecordNotice(const QString &filePath, const QString &why, bool full)
{
    return tr1("%1: \"%2\" is downloaded but not yet saved in the library.\n%3")
        .arg(why.isEmpty() ? tr1("The library file could not be written") : why, QFileInfo(filePath).fileName(),
             full ? tr1("It is saved as soon as there is room again.")
                  : tr1("It is saved as soon as the library can be written again."));
}

// Asks the library to settle its pending records, and stays silent when every record was written.
// The kept flag chooses between the wording that promises the next start and the one that only
// says the files remain.
void DownloadViewCtrl::settleAtQuit()
{
    const LibraryHandoff::Unrecorded unrecorded = m_library->settlePendingRecords();
    const QStringList &paths = unrecorded.paths;
    if (paths.isEmpty())
        return;
    // The paths, the kept flag and the final text are stored in fields before the notice is shown.
    m_unrecordedToldAtQuit = paths;
    m_unrecordedKeptAtQuit = unrecorded.kept;
    // The next start is promised only what was written for it; the cause is the write's own.
    const QString why = unrecorded.why.isEmpty() ? tr1("The library file could not be written") : unrecorded.why;
    const QString text =
        (unrecorded.kept
             ? tr1("%1: these downloads are not in the library yet; the next start adds them:\n%2")
             : tr1("%1: these downloads are not in the library, and they could not be noted for the next start. "
                   "Their files are kept:\n%2"))
            .arg(why, paths.join(QLatin1Char('\n')));
    m_unrecordedTextAtQuit = text;
    // Told whatever ended the program, a signal too: on its terminal and on the desktop, and
    // the quit waits a moment for the notification to be taken.
    std::fprintf(stderr, "FennixPro: %s\n", qPrintable(text));
    // The desktop draws the notice with the program's fonts: a path's sign they lack would be a
    // box there, so it gets its plain form; the terminal keeps the real path.
    DesktopNotification notice;
    // A local event loop holds the quit until the desktop answers or NoticeWaitMs passes. The
    // answered flag covers a callback that runs inside notify itself, in which case the loop is
    // never entered.
    QEventLoop wait;
    bool answered = false;
    notice.notify(tr1("Downloads not in the library"), PlainGlyphs::drawable(text, QGuiApplication::font()), {}, [&](bool) {
        answered = true;
        wait.quit();
    });
    if (!answered) {
        QTimer::singleShot(NoticeWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

bool DownloadViewCtrl::isHasTask() const
{
    // A conversion the library still runs keeps a scheduled shut-down waiting as well.
    return m_downloadingViewCtr->isAnyTaskRunning() || m_library->hasConvertingTask();
}

// The four library tool buttons forward to the handoff with a null item argument.
void DownloadViewCtrl::deleteItem()
{
    m_library->deleteItem(nullptr);
}

void DownloadViewCtrl::openItem()
{
    m_library->showInFinder(nullptr);
}

void DownloadViewCtrl::converterItem()
{
    m_library->converterItem(nullptr);
}

void DownloadViewCtrl::transferItem()
{
    m_library->transferItem(nullptr);
}

// Thin wrapper, so callers of the controller can use the same first-address rule as
// DownloadURLRules.
QString DownloadViewCtrl::formatMutiURL(const QString &text)
{
    return DownloadURLRules::formatMutiURL(text);
}

// Builds the view if needed. The pressed tab is themed with slice 138 in all four states, the
// other tab's slices are cleared, and the text is green for the current tab and grey for the
// other. startShowView runs on every call, even when the tab does not change.
void DownloadViewCtrl::switchDispalyContent(int tab)
{
    if (!m_view)
        loadView();
    const QString pressed = QStringLiteral("mainform-138,mainform-138,mainform-138,mainform-138");
    UIManager::setupHoverButtonThemeInMain(tab == 0 ? m_downloadingBtn : m_downloadedBtn, pressed);
    MGHoverButton *other = tab == 0 ? m_downloadedBtn : m_downloadingBtn;
    other->setNormalSliceName(QString());
    other->setHoverSliceName(QString());
    other->setDownSliceName(QString());
    other->setDisableSliceName(QString());
    other->update();
    m_downloadingBtn->setTextColor(tab == 0 ? QColor(32, 192, 91) : QColor(90, 100, 110));
    m_downloadedBtn->setTextColor(tab == 1 ? QColor(32, 192, 91) : QColor(90, 100, 110));
    if (m_bodyBox->currentIndex() != tab) {
        m_bodyBox->setCurrentIndex(tab);
        m_downloadingHeadBox->setVisible(tab == 0);
        m_downloadedHeadBox->setVisible(tab == 1);
    }
    startShowView();
}

// Reports 0, the downloading tab, before the page has been built.
int DownloadViewCtrl::currentTab() const
{
    return m_bodyBox ? m_bodyBox->currentIndex() : 0;
}

void DownloadViewCtrl::changeToDownloadingView()
{
    switchDispalyContent(0);
}

// Returns at once when the paste guard refuses the press. Type 2 is the plain paste; downloadMP3
// uses type 4.
void DownloadViewCtrl::pasteUrl()
{
    if (!m_pasteGuard.accept())
        return;
    downloadWithType(2);
    WKDataColleciton::share().collectMainFeature(QStringLiteral("MainFeature_PasteURL"));
}

void DownloadViewCtrl::downloadMP3()
{
    if (!m_pasteGuard.accept())
        return;
    downloadWithType(4);
}

// Switches to the downloading tab, then reads the clipboard through pastedAddress. If that gives
// nothing, a modal paste window asks for an address, naming the refusal when pasteRefusal has one.
// A blank clipboard has no refusal words, so nothing is logged. Cancelling the window ends the
// paste. The address then has to pass refusalReason before it is queued. For example, text of two
// lines that each hold an address queues the first one and reports one address left out.
void DownloadViewCtrl::downloadWithType(int type)
{
    changeToDownloadingView();
    QString text = QApplication::clipboard()->text();
    QString address = DownloadURLRules::pastedAddress(text);
    if (address.isEmpty()) {
        PasteURLWndCtrl window(m_view ? m_view->window() : nullptr);
        // The window says why the copied text was not used, instead of only asking again.
        if (const QString why = DownloadURLRules::pasteRefusal(text); !why.isEmpty()) {
            // Logs the text's length and at most its first 200 characters, masked.
            ScribletLogError(QStringLiteral("copied text refused (%1 characters): %2").arg(text.size()).arg(AddressMask::masked(text.left(200))));
            window.setRefusal(why);
        }
        if (window.showModal() != 1)
            return;
        // Typed or pasted into the window: read as the pasteboard's text is.
        text = window.getURL();
        address = DownloadURLRules::pastedAddress(text);
        if (address.isEmpty()) {
            ScribletLogError(QStringLiteral("pasted address refused: %1").arg(AddressMask::masked(text)));
            tellNotTaken(tr1("The address was not taken."),
                         tr1("It is not the address of a web page (http or https with a site's name)."));
            return;
        }
    }
    // The queue's own refusals are said here, where the user pasted, with their reason.
    if (const QString why = DownloadURLRules::refusalReason(address); !why.isEmpty()) {
        ScribletLogError(QStringLiteral("pasted address refused (%1 characters): %2").arg(address.size()).arg(why));
        tellNotTaken(tr1("The pasted address was not taken."), why);
        return;
    }
    // Type 4 passes a "Contents" value of 4 with false as the last argument; every other type
    // passes an empty map with true.
    const bool added = type == 4 ? m_downloadingViewCtr->addReelgrabTask(address, QVariantMap{{QStringLiteral("Contents"), 4}}, false)
                                 : m_downloadingViewCtr->addReelgrabTask(address, QVariantMap(), true);
    // The left-out note appears only when the list actually took the address.
    if (added)
        tellLeftOut(DownloadURLRules::otherAddressLines(text));
}

// Opens a warning box with the page window's frame, or an empty rectangle when the page has not
// been built.
void DownloadViewCtrl::tellNotTaken(const QString &message, const QString &why)
{
    MGMessageBox::warning(message, QString(), why, tr1("OK"), QImage(), m_view ? m_view->window()->frameGeometry() : QRect());
}

// Silent when no other address and no file was left out. Named lines are used when given;
// otherwise filesNotTaken works out a reason for each file. With others at 3, the note reads "3
// more addresses were left out" and the title "The first address was taken.".
void DownloadViewCtrl::tellLeftOut(int others, const QStringList &files, const QStringList &named)
{
    if (others <= 0 && files.isEmpty())
        return;
    ScribletLogInfo(QStringLiteral("a paste or drop of %1 addresses: the first taken").arg(others + 1));
    QStringList note;
    if (others > 0)
        note << (others == 1 ? tr1("1 more address was left out: a paste or a drop takes one address at a time.")
                             : tr1("%1 more addresses were left out: a paste or a drop takes one address at a time.")
                                   .arg(DownloadURLRules::countText(others)));
    if (!files.isEmpty())
        note << tr1("Not taken:") << (named.isEmpty() ? filesNotTaken(files) : named.join(u'\n'));
    tellNotTaken(others > 0 ? tr1("The first address was taken.") : tr1("The address was taken."), note.join(u'\n'));
}

// Gets each file's reason from droppedFileReason, lets DroppedFiles shape the lines, logs each
// line, and returns them joined by newlines.
QString DownloadViewCtrl::filesNotTaken(const QStringList &files)
{
    QHash<QString, QString> reasons;
    for (const QString &path : files)
        reasons.insert(path, DownloadURLRules::droppedFileReason(path));
    const QStringList lines = DroppedFiles::refusalLines(files, reasons);
    for (const QString &line : lines)
        ScribletLogError(QStringLiteral("dropped file refused: %1").arg(line));
    return lines.join(u'\n');
}

// Mime data gives its URLs one per line, a QUrl gives its string form, and anything else is read
// as a string.
void DownloadViewCtrl::dragURLtoApp(const QVariant &object)
{
    QString text;
    if (const auto *mime = qobject_cast<const QMimeData *>(object.value<QObject *>())) {
        QStringList lines;
        for (const QUrl &u : mime->urls())
            lines << u.toString();
        text = lines.join(u'\n');
    } else if (object.typeId() == QMetaType::QUrl) {
        text = object.toUrl().toString();
    } else {
        text = object.toString();
    }
    // Files dropped with or without addresses: a text file of addresses gives its addresses, the
    // others are named with why, and an address among them still goes on.
    const QStringList files = DownloadURLRules::takeLocalFiles(text);
    FromFiles listed = addressesOfFiles(files);
    // Starts with a newline so it can be appended straight after a refusal reason.
    const QString filesNote = listed.notTaken.isEmpty() ? QString() : u'\n' + tr1("Not taken:") + u'\n' + listed.notTaken.join(u'\n');
    const int others = DownloadURLRules::otherAddressLines(text);
    const QString address = DownloadURLRules::formatMutiURL(text);
    ScribletLogInfo(QStringLiteral("dragURL URL = %1").arg(address));
    // A drop made only of files: if none gave an address, their reasons are shown; otherwise their
    // addresses are queued and the leftovers reported.
    if (text.trimmed().isEmpty() && !files.isEmpty()) {
        if (listed.addresses.isEmpty()) {
            tellNotTaken(files.size() == 1 ? tr1("The dropped file was not taken.") : tr1("The dropped files were not taken."),
                         listed.notTaken.join(u'\n'));
            return;
        }
        queueDropped(listed.addresses);
        tellTakenFromFiles(int(listed.addresses.size()), listed.leftOut, listed.notTaken);
        return;
    }
    // Neither an address nor a file could be read from the drop.
    if (text.trimmed().isEmpty()) {
        ScribletLogError(QStringLiteral("dropped address refused: nothing could be read from the drop"));
        tellNotTaken(tr1("The dropped address was not taken."),
                     tr1("Nothing could be read from it: the program it was dragged from did not give it."));
        return;
    }
    // Dropped addresses go on as they are, unless the queue could not read them (blanks and
    // other characters an address may not hold): those are escaped rather than refused.
    const QString queued = DownloadURLRules::droppedAddress(text).isEmpty() ? QString()
                           : QUrl(address, QUrl::StrictMode).isValid()      ? address
                                                                            : DownloadURLRules::escapedURL(address);
    QString why = queued.isEmpty() ? tr1("It is not the address of a web page (http or https with a site's name).")
                                   : DownloadURLRules::refusalReason(queued);
    if (!why.isEmpty()) {
        ScribletLogError(queued.isEmpty() ? QStringLiteral("dropped address refused: %1").arg(AddressMask::masked(text.left(200)))
                                          : QStringLiteral("dropped address refused (%1 characters): %2").arg(queued.size()).arg(why));
        if (listed.addresses.isEmpty()) {
            tellNotTaken(tr1("The dropped address was not taken."), why + filesNote);
            return;
        }
        // The files' addresses still go; the dropped one is named with them.
        queueDropped(listed.addresses);
        // The reason's first letter is lowercased to follow the dash. For example, "It is 65,536
        // characters long..." becomes "the dropped address — it is 65,536 characters long...".
        listed.notTaken.prepend(tr1("the dropped address \u2014 %1").arg(why.first(1).toLower() + why.sliced(1)));
        tellTakenFromFiles(int(listed.addresses.size()), listed.leftOut, listed.notTaken);
        return;
    }
    // No file gave an address: the dropped one goes alone, and the files' refusal lines, if any,
    // are passed as the named reasons.
    if (listed.addresses.isEmpty()) {
        queueDropped({queued});
        tellLeftOut(others, files, listed.notTaken);
        return;
    }
    // The dropped address first, then the files' in their order.
    listed.addresses.removeAll(queued);
    listed.addresses.prepend(queued);
    // Adding the dropped address can go past the cap again. If the files gave 1,000, the total
    // becomes 1,001, so leftOut grows by 1 and the last file address is cut.
    if (listed.addresses.size() > DownloadURLRules::MaxAddressesPerDrop) {
        listed.leftOut += int(listed.addresses.size()) - DownloadURLRules::MaxAddressesPerDrop;
        listed.addresses.resize(DownloadURLRules::MaxAddressesPerDrop);
    }
    queueDropped(listed.addresses);
    tellTakenFromFiles(int(listed.addresses.size()), listed.leftOut, listed.notTaken, others);
}

// Each file is read as a list of addresses, and addresses are merged across files in order, each
// kept once. Files that give none are collected with their reasons. In notTaken, the whole-file
// refusal lines come before the refused lines inside files.
DownloadViewCtrl::FromFiles DownloadViewCtrl::addressesOfFiles(const QStringList &files)
{
    FromFiles out;
    QStringList refused;
    QHash<QString, QString> reasons;
    for (const QString &path : files) {
        const DownloadURLRules::AddressFile read = DownloadURLRules::readAddressFile(path);
        for (const QString &line : read.notTaken)
            ScribletLogError(QStringLiteral("dropped list's line refused: %1").arg(line));
        if (read.addresses.isEmpty()) {
            refused << path;
            reasons.insert(path, read.why);
            out.notTaken << read.notTaken;
            continue;
        }
        ScribletLogInfo(QStringLiteral("dropped list of %1 addresses: %2").arg(read.addresses.size()).arg(path));
        for (const QString &address : read.addresses)
            if (!out.addresses.contains(address))
                out.addresses << address;
        out.notTaken << read.notTaken;
    }
    if (!refused.isEmpty()) {
        const QStringList lines = DroppedFiles::refusalLines(refused, reasons);
        for (const QString &line : lines)
            ScribletLogError(QStringLiteral("dropped file refused: %1").arg(line));
        out.notTaken = lines + out.notTaken;
    }
    // As many as one start of the program takes; the rest are counted.
    if (out.addresses.size() > DownloadURLRules::MaxAddressesPerDrop) {
        out.leftOut = int(out.addresses.size()) - DownloadURLRules::MaxAddressesPerDrop;
        out.addresses.resize(DownloadURLRules::MaxAddressesPerDrop);
    }
    return out;
}

// A single address goes through addReelgrabTask with false; several go together through
// addHandedPages, each with empty options. One drag is counted per call.
void DownloadViewCtrl::queueDropped(const QStringList &addresses)
{
    if (addresses.size() == 1) {
        m_downloadingViewCtr->addReelgrabTask(addresses.first(), QVariantMap(), false);
    } else {
        QList<QPair<QString, QVariantMap>> pages;
        pages.reserve(addresses.size());
        for (const QString &address : addresses)
            pages.append({address, QVariantMap()});
        m_downloadingViewCtr->addHandedPages(pages);
    }
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_Download"), QStringLiteral("Id_Download_Drag"));
    // Dropped on the library: the new rows are shown where they were queued.
    if (m_view && m_view->isVisible() && currentTab() != 0)
        changeToDownloadingView();
}

// Silent when nothing was left out or refused and no other lines were dropped. For example, 1,000
// taken with 250 left out gives the title "1,000 addresses were taken." and the note "250 more
// addresses were left out: a drop takes at most 1,000 addresses at a time."
void DownloadViewCtrl::tellTakenFromFiles(int taken, int leftOut, const QStringList &notTaken, int othersDropped)
{
    if (leftOut <= 0 && notTaken.isEmpty() && othersDropped <= 0)
        return;
    QStringList note;
    if (othersDropped > 0)
        note << (othersDropped == 1 ? tr1("1 more address was left out: a paste or a drop takes one address at a time.")
                                    : tr1("%1 more addresses were left out: a paste or a drop takes one address at a time.")
                                          .arg(DownloadURLRules::countText(othersDropped)));
    if (leftOut > 0)
        note << (leftOut == 1 ? tr1("1 more address was left out: a drop takes at most %1 addresses at a time.")
                                    .arg(DownloadURLRules::countText(DownloadURLRules::MaxAddressesPerDrop))
                              : tr1("%1 more addresses were left out: a drop takes at most %2 addresses at a time.")
                                    .arg(DownloadURLRules::countText(leftOut),
                                         DownloadURLRules::countText(DownloadURLRules::MaxAddressesPerDrop)));
    if (!notTaken.isEmpty())
        note << tr1("Not taken:") << notTaken;
    tellNotTaken(taken == 1 ? tr1("The address was taken.") : tr1("%1 addresses were taken.").arg(DownloadURLRules::countText(taken)),
                 note.join(u'\n'));
}

// The library records the task and returns its item, or null. The finished notice is made on the
// first finish, with the page as its parent.
void DownloadViewCtrl::reelgrabTaskDidFinished(QVReelgrabTask *task)
{
    // The library tells the scheduler once its own work on the download has ended.
    const std::shared_ptr<DownloadedItem> item = m_library->addNodeByReelgrabTask(task);
    downloadItemCountDidChanged();
    if (item) {
        if (!m_finishedNotice)
            m_finishedNotice = std::make_unique<DownloadFinishedNotice>(m_view);
        const qint32 id = item->downloadID();
        const QString path = item->filePath();
        // The id and path are captured by value, so the notice's action does not depend on the
        // item staying alive. If the library cannot play the item, the file is opened with the
        // desktop's own handler.
        m_finishedNotice->downloadDidFinish(task->mediaTitle(), path, [this, id, path] {
            if (!m_library->playItem(id))
                Workspace::openFile(path);
        });
    }
}

// Unlike reelgrabTaskDidFinished, the returned item is not used and no finished notice is shown.
void DownloadViewCtrl::reelgrabTaskFinishedEarlier(QVReelgrabTask *task)
{
    // Told when it finished: the library takes it without a second notice, and keeps its
    // record until it can be written.
    m_library->addNodeByReelgrabTask(task);
    downloadItemCountDidChanged();
}

// Writes the status only while the page is visible on the downloading tab; a count of 0 clears it,
// and 3 gives "3 items".
void DownloadViewCtrl::downloadItemCountDidChanged()
{
    if (!m_stateInfoLable || !m_view || !m_view->isVisible() || currentTab() != 0)
        return;
    const int count = m_downloadingViewCtr->tasksCount();
    m_stateInfoLable->setText(count >= 1 ? tr1("%d items").replace(QLatin1String("%d"), QString::number(count))
                                         : QString());
}

// With the stored AutoDownloadSpeedup flag on, the normal picture is the same slice 261 used for
// hover, and the button's state is 1; with it off, the normal slice is 260 and the state 0.
void DownloadViewCtrl::reSetTurboBtn()
{
    if (!m_turboTaskBtn)
        return;
    const bool on = UserDefaults::standard().boolForKey(QStringLiteral("AutoDownloadSpeedup"));
    m_turboTaskBtn->setDrawMode(0);
    m_turboTaskBtn->setImageName(QStringLiteral("mainform"));
    m_turboTaskBtn->setNormalSliceName(on ? QStringLiteral("mainform-261") : QStringLiteral("mainform-260"));
    m_turboTaskBtn->setHoverSliceName(QStringLiteral("mainform-261"));
    m_turboTaskBtn->setDownSliceName(QStringLiteral("mainform-262"));
    m_turboTaskBtn->setDisableSliceName(QStringLiteral("mainform-263"));
    m_turboTaskBtn->setState(on ? 1 : 0);
    m_turboTaskBtn->setToolTip(tr1("Turbo Mode: 3X faster downloading speed"));
    m_turboTaskBtn->update();
}

// Turning turbo on needs an answer of 1, either from the m_turboAnswer hook or from the turbo
// window, which is made once. Turning it off asks nothing. The flag is then flipped and
// synchronised, handed to the list, counted, and redrawn on the button before the rows are
// refreshed.
void DownloadViewCtrl::clickSpeedUp()
{
    WKDataColleciton::share().collectMainFeature(QStringLiteral("MainFeature_TurboMode"));
    UserDefaults &defaults = UserDefaults::standard();
    const bool on = defaults.boolForKey(QStringLiteral("AutoDownloadSpeedup"));
    if (!on) {
        int answer = 0;
        if (m_turboAnswer) {
            answer = m_turboAnswer();
        } else {
            if (!m_turboWinCtrl)
                m_turboWinCtrl = new TurboAminWindowCtrl(m_view ? m_view->window() : nullptr);
            const QRect around = m_view ? m_view->window()->frameGeometry() : QRect();
            answer = m_turboWinCtrl->showTurboWindow(around);
        }
        if (answer != 1)
            return;
    }
    defaults.setBool(QStringLiteral("AutoDownloadSpeedup"), !on);
    defaults.synchronize();
    m_downloadingViewCtr->setTurboModeState(!on);
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_Turbomode"), !on ? QStringLiteral("Id_Turbomode_Open")
                                                                                   : QStringLiteral("Id_Turbomode_Close"));
    reSetTurboBtn();
    m_downloadingViewCtr->refreshDownloadingItem();
}

// Writes the flag, passes it to GolobFun, synchronises and relabels. The switch is not touched
// here.
void DownloadViewCtrl::setDownConvertMode(bool on)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(DCKey, on);
    GolobFun::setInfoValue(on, QStringLiteral("DownAndConvertOneMode"));
    defaults.synchronize();
    updateDownConvertLabel();
}

// Black text while the mode is on, grey while it is off; downConvertLabelText supplies the words.
void DownloadViewCtrl::updateDownConvertLabel()
{
    if (!m_lblConverted)
        return;
    const bool on = UserDefaults::standard().boolForKey(DCKey);
    m_lblConverted->setText(downConvertLabelText());
    m_lblConverted->setStyleSheet(on ? QStringLiteral("color:black;") : QStringLiteral("color:#A0A0A0;"));
}

// The format sheet is made once and reused, closing through paramWindowClose. If makeFormatSheet
// returns null, nothing is shown and the switch gets no stored format.
void DownloadViewCtrl::switchWillChangeStatus()
{
    // Switching on always asks for the output format first: the mode is never on without a
    // stored conversion for the library to run.
    if (m_oneConverterSwitchControl && m_oneConverterSwitchControl->state() != 0)
        return;
    if (!m_sheetWidget) {
        m_directFromatCtl = makeFormatSheet(m_view ? m_view->window() : nullptr);
        if (!m_directFromatCtl)
            return;
        m_sheetWidget = m_directFromatCtl->sheetWidget();
        m_directFromatCtl->setIsOneMode(true);
        m_directFromatCtl->setCloseHandler([this](int code, const QVariantMap &param) { paramWindowClose(code, param); });
    }
    m_directFromatCtl->showSheet(m_view);
}

// A code of 0 or empty parameters means the sheet was dismissed, so nothing is stored and the mode
// stays as it was.
void DownloadViewCtrl::paramWindowClose(int code, const QVariantMap &param)
{
    if (code == 0 || param.isEmpty())
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(QStringLiteral("OneModeConvertSetingParam"), param);
    setDownConvertMode(true);
    // The switch follows the stored value; it reports the change itself.
    if (m_oneConverterSwitchControl && m_oneConverterSwitchControl->state() == 0)
        m_oneConverterSwitchControl->setState(1);
    else
        switchChangedStatus(true);
    const QString title = param.value(QStringLiteral("FormatTitle")).toString();
    // The format title is counted in the form formatStatisticsValue gives it.
    if (!title.isEmpty())
        QVHPHelper::share().autoCreatedIncreaseDataCollect(QStringLiteral("Id_DC_Format"), formatStatisticsValue(title));
}

// Switching on only relabels and counts, because paramWindowClose has already stored the flag;
// switching off writes false itself.
void DownloadViewCtrl::switchChangedStatus(bool on)
{
    if (on) {
        updateDownConvertLabel();
        QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_DC"), QStringLiteral("Id_DC_ON"));
        return;
    }
    setDownConvertMode(false);
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_DC"), QStringLiteral("Id_DC_OFF"));
}

// Only the first comma, dash and parenthesis are each replaced, while every space is. For example,
// "MP3 - High (320)" becomes "wMP3___High__320_".
QString DownloadViewCtrl::formatStatisticsValue(const QString &title)
{
    QString value = title;
    for (const QChar c : {QLatin1Char(','), QLatin1Char('-'), QLatin1Char('('), QLatin1Char(')')}) {
        const qsizetype at = value.indexOf(c);
        if (at >= 0)
            value[at] = QLatin1Char('_');
    }
    value.prepend(QLatin1Char('w'));
    value.replace(QLatin1Char(' '), QLatin1Char('_'));
    return value;
}

// Each click discards the previous menu later and builds a new one, as wide as the button and 38
// px tall. Its one item calls downloadMP3 by name, and it opens at the button's lower-left corner
// in screen coordinates.
void DownloadViewCtrl::clickPopupButton()
{
    if (!m_psateUrlBtn)
        return;
    if (m_pasteListMenu)
        m_pasteListMenu->deleteLater();
    m_pasteListMenu = new EditMenu(QSizeF(m_psateUrlBtn->width(), 38), false);
    m_pasteListMenu->setKnobWidth(0);
    if (EditMenuItem *item = m_pasteListMenu->addItemWithTitle(tr1("Download MP3"), this, "downloadMP3"))
        item->setIsSelected(true);
    m_pasteListMenu->popUpAtPoint(m_psateUrlBtn->mapToGlobal(QPoint(0, m_psateUrlBtn->height())));
}

// The format title is put in only when the mode is on and a title is stored; a title of "MP3"
// gives "Download then Convert to MP3".
QString DownloadViewCtrl::downConvertLabelText() const
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString title =
        defaults.dictionaryForKey(QStringLiteral("OneModeConvertSetingParam")).value(QStringLiteral("FormatTitle")).toString();
    if (defaults.boolForKey(DCKey) && !title.isEmpty())
        return tr1("Download then Convert to %@").replace(QLatin1String("%@"), title);
    return tr1("Download then Convert");
}
