/*
 * Builds and drives the application's main window: a title strip, a dark page column holding a
 * tool bar with one item per page, a body box that shows one page view at a time, and an info
 * strip with the time-scheduler button and a state line. window() builds everything lazily through
 * loadWindow(), which runs windowDidLoad(), awakeFromNib() and layoutWindow() in that order, and
 * resize watchers keep the layout current afterwards. Pages are created on demand by ShellRegistry
 * and swapped into the body box by showPageView(), which tool bar clicks, notifications and URL
 * events all reach. Addresses handed in from outside are decoded, queued and passed to the
 * Download page's list in turns, and the after-tasks count-down can cancel open dialogs and close
 * the window so the application quits.
 */
#include "shell/MainWindowCtrl.h"

#include "controls/AddToTaskAnimationWnd.h"
#include "controls/BackgroundView.h"
#include "controls/ControlGeometry.h"
#include "controls/CustomBox.h"
#include "controls/MAAttachedWindow.h"
#include "controls/MGHoverButton.h"
#include "controls/QVToolBarItem.h"
#include "controls/ReadingOrderFocus.h"
#include "controls/QVUrlLabel.h"
#include "controls/WhiteBackgroundView.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/AddressMask.h"
#include "platform/NotificationNames.h"
#include "platform/log/ScribletLogger.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/AfterTasksAction.h"
#include "shell/CommonFun.h"
#include "shell/CommonFunDesktop.h"
#include "shell/MGMessageBox.h"
#include "shell/MainWindowPage.h"
#include "shell/ShellRegistry.h"
#include "shell/UIManager.h"
#include "shell/UIStyle.h"
#include "shell/URLEventDecoder.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Both tables are indexed by page tag in setupMainToolBar(), so their order must follow the tags
// and each needs at least ShellRegistry::PageCount entries.
const char *const PageLabels[] = {"Download", "Record", "Convert", "Transfer", "Online"};
const char *const PageSlices[] = {"mainform-111", "mainform-113", "mainform-109", "mainform-115", "mainform-117"};

// Calls a function whenever the watched widget is resized.
class ResizeWatcher : public QObject
{
public:
    // The watcher is parented to the watched widget, so Qt deletes it along with that widget and
    // it never filters events for a widget that is gone.
    ResizeWatcher(QWidget *watched, std::function<void()> fn) : QObject(watched), m_fn(std::move(fn))
    {
        watched->installEventFilter(this);
    }
    // A Show counts as well as a Resize, so the callback also runs when the widget first appears
    // at an unchanged size; returning false lets the event still reach the widget.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            m_fn();
        return false;
    }

private:
    std::function<void()> m_fn;
};

// Keeps only the part of the first UI language before its first hyphen, lowercased: "fr-CA" gives
// "fr" and "pt-BR" gives "pt"; with no UI languages at all the result is "en".
QString firstLocalization()
{
    const QStringList languages = QLocale().uiLanguages();
    return languages.isEmpty() ? QStringLiteral("en") : languages.first().section(QLatin1Char('-'), 0, 0).toLower();
}

// Ends every modal dialog and every sheet of the window as cancelled: a count-down must never
// confirm a question nobody answered.
void cancelModalWindows(QWidget *window)
{
    // Modal widgets are ended one at a time as activeModalWidget() reports them, since ending one
    // can leave another one active; the guard stops after 16 rounds so a widget that keeps coming
    // back cannot spin this loop forever.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        // A QDialog is rejected rather than closed, so a running exec() returns a rejected result
        // and its caller takes the cancel branch.
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        // When the widget ignored its close and is still the active modal one, hiding it takes it
        // off the modal stack, so the next round reaches another widget or none.
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    // Visible dialogs that are direct children of the window are rejected too, except one whose
    // object name is "TimingAlertWnd"; a null window skips this part.
    if (window) {
        for (QDialog *sheet : window->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
            if (sheet->isVisible() && sheet->objectName() != QLatin1String("TimingAlertWnd"))
                sheet->reject();
    }
}

} // namespace

// m_isaWak turns true only at the end of awakeFromNib(); m_isURLLanch is set by every URL path
// below.
MainWindowCtrl::MainWindowCtrl()
{
    // The URL events reach handleGetURLEvent() through the application's single-instance hand-off.
    m_isaWak = false;
    m_isURLLanch = false;
}

MainWindowCtrl::~MainWindowCtrl()
{
    // Observers go first, so no notification can reach a lambda holding this while the controller
    // is torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Page views live in the body box: the pages go first, then the window.
    for (auto &page : m_pages)
        page.reset();
    delete m_timeScheduleWindow.data();
    delete m_window.data();
}

// The first call builds the window through loadWindow(); later calls return the same window
// without building it again.
QMainWindow *MainWindowCtrl::window()
{
    if (!m_window)
        loadWindow();
    return m_window;
}

QWidget *MainWindowCtrl::bodyView() const
{
    return m_currentView;
}

// The widgets are created before windowDidLoad() and awakeFromNib() style and fill them, and
// layoutWindow() runs last so the first layout sees the logo label at its final size.
void MainWindowCtrl::loadWindow()
{
    m_window = new QMainWindow;
    m_window->setObjectName(QStringLiteral("MainWindow"));
    // The controller filters the window's own events, which is how eventFilter() below can refuse
    // a Close.
    m_window->installEventFilter(this);
    m_window->setWindowTitle(MainBundle::infoString(QStringLiteral("CFBundleDisplayName")));
    m_window->setMinimumSize(MinimumWidth, MinimumHeight);
    m_window->resize(1000, 640);
    // Tab and Shift+Tab go through the title strip, the page column, the page and the status
    // strip as they read, whichever page is in the body.
    ReadingOrderFocus::install(m_window);

    auto *content = new QWidget(m_window);
    content->setObjectName(QStringLiteral("contentView"));
    m_window->setCentralWidget(content);

    m_sideBar = new BackgroundView(content);
    m_sideBar->setObjectName(QStringLiteral("sideBar"));
    m_sideBar->setBackgroundColor(QColor(0x2b, 0x31, 0x36), false);

    m_titleBarView = new BackgroundView(content);
    m_titleBarView->setObjectName(QStringLiteral("titleBar"));
    m_titleBarView->setBackgroundColor(QColor(Qt::white), false);
    m_titleBarView->setBottomLineColor(QColor(218, 224, 228), false);
    m_titleBarView->setBoundsToMask(1);

    m_mainToolBar = new QVToolBar(m_sideBar);
    m_mainToolBar->setObjectName(QStringLiteral("mainToolBar"));

    m_bodyBox = new CustomBox(content);
    m_bodyBox->setObjectName(QStringLiteral("bodyBox"));
    m_infoBox = new CustomBox(content);
    m_infoBox->setObjectName(QStringLiteral("infoBox"));

    m_stateInfoLable = new QLabel(m_infoBox);
    m_stateInfoLable->setObjectName(QStringLiteral("stateInfoLable"));
    m_btnTimeScheduler = new MGHoverButton(m_infoBox);
    m_btnTimeScheduler->setObjectName(QStringLiteral("timeSchedulerButton"));
    m_lblTimeSchedulerMode = new QLabel(m_infoBox);

    m_logoImageview = new QLabel(m_titleBarView);
    m_logoLineview = new WhiteBackgroundView(m_sideBar);
    m_supportSites = new QVUrlLabel(m_titleBarView);
    m_supportSites->setObjectName(QStringLiteral("supportSites"));
    m_surveyBtn = new MGHoverButton(m_titleBarView);
    m_surveyBtn->setObjectName(QStringLiteral("surveyButton"));
    m_feedbackBtn = new MGHoverButton(m_titleBarView);
    m_feedbackBtn->setObjectName(QStringLiteral("feedbackButton"));

    // One watcher redoes the whole layout whenever the central widget is resized or shown; the
    // other keeps the current page view filling the body box whenever the body box alone changes
    // size.
    new ResizeWatcher(content, [this] { layoutWindow(); });
    new ResizeWatcher(m_bodyBox, [this] {
        if (m_currentView)
            m_currentView->setGeometry(m_bodyBox->rect());
    });

    // The order matters: windowDidLoad() styles the boxes, awakeFromNib() builds the tool bar and
    // shows the first page, and only then are the final geometries set.
    windowDidLoad();
    awakeFromNib();
    layoutWindow();
}

void MainWindowCtrl::windowDidLoad()
{
    m_bodyBox->setBackgroundColor(QColor(Qt::white));
    m_bodyBox->setBoundsToMask(8);
    m_infoBox->setBackgroundColor(QColor(Qt::white));
    m_infoBox->setBoundsToMask(8);
    m_infoBox->setTopLineColor(QColor(218, 224, 228));
}

// The tool bar is built before gotoDownloadView() so the first page can select its item, and the
// notification observers are added only after that first page is on screen.
void MainWindowCtrl::awakeFromNib()
{
    // Device listening joins through the registry's "MainWindowLoaded" steps (on a global queue
    // there), as does the scheduler, which must exist once the window has loaded.
    setupMainToolBar();
    layoutMainToolBarFrame();
    setupHoverButtonUI();
    setupTextFieldUI();
    // An action after all tasks armed before this start still acts: it is shown as armed.
    setupTimeSchedulerIcon(UserDefaults::standard().integerForKey(QStringLiteral("TimeSchedulerMode")));
    // Download is the first page shown; ensurePage() creates it here.
    gotoDownloadView();
    addObserverNotification();
    ShellRegistry::runSteps(QStringLiteral("MainWindowLoaded"));
    // The line under the logo: where the white strip meets the dark column.
    m_logoLineview->setBgColor(QColor(0x3a, 0x41, 0x47));
    // When the logo slice is missing the label stays empty; otherwise the label is sized to the
    // image so layoutWindow() can centre it vertically by its height.
    const QImage logo = UIManager::sliceNamedInMain(QStringLiteral("mainform-698-quen"));
    if (!logo.isNull()) {
        m_logoImageview->setPixmap(QPixmap::fromImage(logo));
        m_logoImageview->resize(logo.size());
    }
    // Marks the end of the window's first set-up.
    m_isaWak = true;
}

// Six languages get no spacing between page items and every other language gets 18 px; the check
// lowercases its input, so "DE" and "de" both give 0 while "en" gives 18.
int MainWindowCtrl::itemSpaceForLanguage(const QString &language)
{
    static const QStringList tight = {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("ja"),
                                      QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("it")};
    return tight.contains(language.toLower()) ? 0 : 18;
}

// The tag is the page index that toolBarItemChanged() reads back to pick the page; one slice image
// serves the normal, selected and alternate states, so only the tool bar's selection and hover
// colours mark the chosen item.
QVToolBarItem *MainWindowCtrl::toolBarItemWithIdentifier(const QString &label, const QString &slice, int tag)
{
    auto *item = new QVToolBarItem(label);
    item->setLabel(label);
    item->setImagePosition(5);
    item->setImageHorMargin(20);
    item->setLabelColor(Qt::white);
    item->setSelectedLabelColor(Qt::white);
    QFont f = QApplication::font();
    f.setPixelSize(12);
    item->setLabelFont(f);
    item->setSelectedFont(f);
    item->setClickHideNewOrHot(true);
    item->setTag(tag);
    // The slot is named by string: a click calls toolBarItemChanged() with this item as sender.
    item->setTarget(this, "toolBarItemChanged");
    const QImage image = UIManager::sliceNamedInMain(slice);
    item->setImage(image);
    item->setSelectedImage(image);
    item->setAlternateImage(image);
    item->setImageName(QStringLiteral("mainform"));
    return item;
}

// Items are added in tag order from 0 up to PageCount - 1 with localized labels, and making this
// the delegate is what sends toolBarShouldSelectItem() the tool bar's questions.
void MainWindowCtrl::setupMainToolBar()
{
    m_mainToolBar->setDrawSeparateLine(false);
    m_mainToolBar->setDirectionMode(0);
    m_mainToolBar->setIsShowTip(false);
    m_mainToolBar->setDelegate(this);
    m_mainToolBar->setSelectedColor(QColor(36, 140, 79));
    m_mainToolBar->setMouseOverColor(QColor(98, 217, 142));
    for (int tag = 0; tag < ShellRegistry::PageCount; ++tag) {
        const QString label = MainBundle::localizedString(PageLabels[tag]);
        m_mainToolBar->addItem(toolBarItemWithIdentifier(label, QString::fromLatin1(PageSlices[tag]), tag));
    }
}

// The spacing comes from the UI language; the item height set here is the full one, which
// layoutWindow() may lower on a short window.
void MainWindowCtrl::layoutMainToolBarFrame()
{
    m_mainToolBar->setItemSpace(itemSpaceForLanguage(firstLocalization()));
    m_mainToolBar->setItemSize(QSizeF(ToolBarWidth, ToolBarItemHeight));
}

// The scheduler face set here is the generic one, and awakeFromNib() replaces it right after with
// the face of the stored mode.
void MainWindowCtrl::setupHoverButtonUI()
{
    UIManager::setupHoverButtonThemeInMain(
        m_feedbackBtn, UIStyle::styleWithSliceToolTip(QStringLiteral("mainform-187,mainform-189,mainform-191,mainform-193"),
                                                      MainBundle::localizedString("Feedback")));
    UIManager::setupHoverButtonThemeInMain(
        m_btnTimeScheduler,
        UIStyle::styleWithSliceToolTip(QStringLiteral("mainform-523,mainform-525,mainform-527,mainform-529"),
                                       MainBundle::localizedString("Time Scheduler")));
    UIManager::setupHoverButtonThemeInTips(
        m_surveyBtn, UIStyle::styleWithSliceToolTip(QStringLiteral("tips01_,tips03_,tips05_,tips07_"),
                                                    MainBundle::localizedString("New Feature Request")));
    connect(m_feedbackBtn, &QAbstractButton::clicked, this, &MainWindowCtrl::clickFeedback);
    connect(m_surveyBtn, &QAbstractButton::clicked, this, &MainWindowCtrl::clickSurvery);
    // Without a survey address the light bulb would do nothing: it is greyed, as Help's item is.
    m_surveyBtn->setEnabled(!MainBundle::infoString(QStringLiteral("SurveyURL")).trimmed().isEmpty());
    connect(m_btnTimeScheduler, &QAbstractButton::clicked, this, &MainWindowCtrl::timeSchedulerClick);
    setupTimeSchedulerIcon(0);
}

// Picks the scheduler button's face and the mode label from a stored mode number.
void MainWindowCtrl::setupTimeSchedulerIcon(qint64 mode)
{
    struct Face
    {
        const char *slices;
        const char *tip;
    };
    static const Face faces[] = {
        {"mainform-564", "Do nothing"},
        {"mainform-565", "Shut Down"},
        {"mainform-566", "Suspend"},
        {"mainform-567", "Quit Fennix Pro"},
    };
    // Modes 1 to 4 pick a row of the table, so mode 3 uses its third row; 0, negative or larger
    // values fall back to the generic four-slice face. The range check runs on the full qint64, so
    // a huge stored value cannot wrap into range.
    const Face face = (mode >= 1 && mode <= 4) ? faces[mode - 1]
                                               : Face{"mainform-523,mainform-525,mainform-527,mainform-529", "Time Scheduler"};
    UIManager::setupHoverButtonThemeInMain(
        m_btnTimeScheduler,
        UIStyle::styleWithSliceToolTip(QString::fromLatin1(face.slices), MainBundle::localizedString(face.tip)));
    // The mode label shows a title only for modes 2 to 4; mode 1 and every out-of-range value
    // leave it empty, and int(mode) is taken only after the range check.
    m_lblTimeSchedulerMode->setText((mode >= 2 && mode <= 4) ? TimeSchedulerViewCtrl::titleForMode(int(mode)) : QString());
}

// The state line and the mode label share a 12 px font in different colours; a click on the sites
// link calls openSupportedSite() by name.
void MainWindowCtrl::setupTextFieldUI()
{
    m_stateInfoLable->setText(QString());
    QFont small = m_stateInfoLable->font();
    small.setPixelSize(12);
    m_stateInfoLable->setFont(small);
    m_stateInfoLable->setStyleSheet(QStringLiteral("color: #6b747c;"));
    m_lblTimeSchedulerMode->setFont(small);
    m_lblTimeSchedulerMode->setStyleSheet(QStringLiteral("color: #248c4f;"));
    m_lblTimeSchedulerMode->setText(QString());

    QFont linkFont = m_supportSites->font();
    linkFont.setPixelSize(13);
    m_supportSites->setFont(linkFont);
    m_supportSites->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_supportSites->setNormalForegroundColor(QColor(32, 192, 91));
    m_supportSites->setMoveOverForegroundColor(QColor(36, 140, 79));
    m_supportSites->setStringValue(MainBundle::localizedString("Supported Sites"));
    m_supportSites->setClickURLAction(this, "openSupportedSite");
    m_supportSites->resetAttributedString();
}

// Positions every part of the window from the central widget's size; the guard covers a call
// before the window exists.
void MainWindowCtrl::layoutWindow()
{
    if (!m_window)
        return;
    QWidget *content = m_window->centralWidget();
    const int W = content->width(), H = content->height();
    // The title strip runs across the whole window with the logo at its left; the page tool bar
    // is a dark column below it, the pages to its right.
    m_titleBarView->setGeometry(0, 0, W, TitleHeight);
    m_sideBar->setGeometry(0, TitleHeight, ToolBarWidth, H - TitleHeight);
    m_logoLineview->setGeometry(0, 0, ToolBarWidth, 1);
    // The page items keep their height while the column has room for it, and give some up when
    // the window is short.
    const int room = (H - TitleHeight - 12 - 8) / ShellRegistry::PageCount;
    const int itemHeight = std::clamp(room, int(MinToolBarItemHeight), int(ToolBarItemHeight));
    // The item size is set only when the height actually changes, so a resize that keeps the same
    // height leaves the tool bar's items alone.
    if (m_mainToolBar->itemSize().height() != itemHeight)
        m_mainToolBar->setItemSize(QSizeF(ToolBarWidth, itemHeight));
    m_mainToolBar->setGeometry(0, 12, ToolBarWidth, itemHeight * ShellRegistry::PageCount);
    const int tw = m_titleBarView->width();
    m_logoImageview->move(16, (TitleHeight - m_logoImageview->height()) / 2);
    // The title buttons are placed from the right edge: with a 1000 px title strip the feedback
    // button sits at x = 952, the survey button at 916 and the 140 px sites link at 760, all
    // centred vertically.
    m_feedbackBtn->setGeometry(tw - 20 - 28, (TitleHeight - 28) / 2, 28, 28);
    m_surveyBtn->setGeometry(tw - 20 - 28 - 8 - 28, (TitleHeight - 28) / 2, 28, 28);
    m_supportSites->setGeometry(tw - 20 - 28 - 8 - 28 - 16 - 140, (TitleHeight - 24) / 2, 140, 24);
    m_supportSites->resetAttributedString();
    m_bodyBox->setGeometry(ToolBarWidth, TitleHeight, W - ToolBarWidth, H - TitleHeight - InfoHeight);
    m_infoBox->setGeometry(ToolBarWidth, H - InfoHeight, W - ToolBarWidth, InfoHeight);
    m_btnTimeScheduler->setGeometry(12, 1, 28, 28);
    m_lblTimeSchedulerMode->setGeometry(44, 0, 160, InfoHeight);
    // The state line starts at x = 210 and leaves 20 px on the right, so its width is the info
    // strip's width minus 230, floored at 0 so a narrow strip never gives it a negative width.
    m_stateInfoLable->setGeometry(210, 0, std::max(0, m_infoBox->width() - 230), InfoHeight);
    if (m_currentView)
        m_currentView->setGeometry(m_bodyBox->rect());
    // The fly-in overlay, once created, always covers the whole window.
    if (m_addToTaskAnimationWnd)
        m_addToTaskAnimationWnd->setGeometry(m_window->rect());
}

// Each notification is forwarded to a member through a lambda that holds this; the destructor's
// removeObserver(this) is made under the same observer pointer.
void MainWindowCtrl::addObserverNotification()
{
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, NotificationNames::AddToConverterNotification, [this](const Notification &n) { addToConverterCtrl(n); });
    nc.addObserver(this, NotificationNames::AddToTransferNotification, [this](const Notification &n) { addToTransferCtrl(n); });
    nc.addObserver(this, NotificationNames::GotoRecordViewNotification, [this](const Notification &) { gotoRecordView(); });
    nc.addObserver(this, NotificationNames::AddToDownloadAminNotification, [this](const Notification &n) { addToDownloadingCtrl(n); });
    nc.addObserver(this, NotificationNames::OnlineDownloadedFinishNotification, [this](const Notification &n) { onelineDownloadedFinish(n); });
    nc.addObserver(this, NotificationNames::TimeForScheduledTask, [this](const Notification &) { showTimingWnd(); });
}

// ---- pages

MainWindowPage *MainWindowCtrl::page(int tag) const
{
    // An out-of-range tag gives null instead of indexing outside the array, and a page not created
    // yet also gives null, so callers check the result.
    return (tag >= 0 && tag < ShellRegistry::PageCount) ? m_pages[size_t(tag)].get() : nullptr;
}

MainWindowPage *MainWindowCtrl::currentPage() const
{
    return page(m_currentTag);
}

// Unlike page(), an out-of-range tag falls back to Download, and a page is created at most once
// and then kept in m_pages.
MainWindowPage *MainWindowCtrl::ensurePage(int tag)
{
    if (tag < 0 || tag >= ShellRegistry::PageCount)
        tag = ShellRegistry::Download;
    if (!m_pages[size_t(tag)])
        m_pages[size_t(tag)] = ShellRegistry::createPage(tag);
    return m_pages[size_t(tag)].get();
}

// Makes the page for a tag the one in the body box, creating it when needed.
void MainWindowCtrl::showPageView(int tag)
{
    MainWindowPage *p = ensurePage(tag);
    QWidget *view = p->view();
    // The view swap touches widgets, so it runs on the main thread; m_currentTag changes inside it
    // and therefore follows the swap, not the call.
    auto swap = [this, view, tag] {
        if (!m_bodyBox || !view)
            return;
        // Asking for the view already shown only updates the tag; otherwise the old view is
        // hidden, not deleted, so switching back later shows it again.
        if (view != m_currentView) {
            if (m_currentView)
                m_currentView->hide();
            view->setParent(m_bodyBox);
            view->setGeometry(m_bodyBox->rect());
            view->show();
            m_currentView = view;
        }
        m_currentTag = tag;
    };
    // From another thread the swap is posted, while the page set-up and the tool bar selection
    // below run at once, so for a moment the selected item can be ahead of the visible page.
    if (dispatch::isMainThread())
        swap();
    else
        dispatch::async_main(swap);
    // Only pages that answer page operations get the shared state label and a startShowView()
    // call.
    if (p->answersPageOperations()) {
        p->setStateInfoLable(m_stateInfoLable);
        p->startShowView();
    }
    m_mainToolBar->selectItemWithTag(tag);
}

void MainWindowCtrl::gotoDownloadView() { showPageView(ShellRegistry::Download); }
void MainWindowCtrl::gotoRecordView() { showPageView(ShellRegistry::Record); }
void MainWindowCtrl::gotoConverterView() { showPageView(ShellRegistry::Convert); }
void MainWindowCtrl::gotoTransferView() { showPageView(ShellRegistry::Transfer); }
void MainWindowCtrl::gotoOnlineView() { showPageView(ShellRegistry::Online); }

// Tags 1 to 4 pick their pages; 0 and any other value show Download.
void MainWindowCtrl::gotoPage(int tag)
{
    switch (tag) {
    case 1: gotoRecordView(); break;
    case 2: gotoConverterView(); break;
    case 3: gotoTransferView(); break;
    case 4: gotoOnlineView(); break;
    default: gotoDownloadView(); break;
    }
}

// Every item may be selected; the tool bar asks this delegate before it selects one.
bool MainWindowCtrl::toolBarShouldSelectItem(QVToolBar *, QVToolBarItem *)
{
    return true;
}

// A sender that is not a tool bar item counts as tag 0, Download.
void MainWindowCtrl::toolBarItemChanged(QObject *sender)
{
    auto *item = qobject_cast<QVToolBarItem *>(sender);
    const int tag = item ? item->tag() : 0;
    m_stateInfoLable->setText(QString());
    // The state label is detached from these pages before the switch, so a page left behind can no
    // longer write into it; showPageView() hands it back to the new page when that page answers
    // page operations.
    for (int t : {ShellRegistry::Download, ShellRegistry::Convert, ShellRegistry::Transfer, ShellRegistry::Record})
        if (MainWindowPage *p = page(t))
            p->setStateInfoLable(nullptr);
    gotoPage(tag);
    // The last chosen tag is kept for preference(), which passes it to the preferences window.
    m_curButtonType = tag;
}

// Reads m_currentTag, so it reflects the page that is actually in the body box.
bool MainWindowCtrl::isOnlineOnScreen() const
{
    return m_currentTag == ShellRegistry::Online;
}

// ---- notifications

QRectF MainWindowCtrl::rectFromString(const QString &text)
{
    // Parses a rectangle written as "{{x, y}, {w, h}}": "{{10, 20}, {32, 32}}" gives QRectF(10,
    // 20, 32, 32), with spaces allowed around each part.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*\\{\\s*\\{\\s*(-?[0-9.eE+-]+)\\s*,\\s*(-?[0-9.eE+-]+)\\s*\\}\\s*,\\s*\\{\\s*(-?[0-9.eE+-]+)\\s*,\\s*(-?[0-9.eE+-]+)\\s*\\}\\s*\\}\\s*$"));
    // Only the first 200 characters are matched, so a longer string either fails the end anchor or
    // matches only within that cut.
    const QRegularExpressionMatch m = re.match(text.left(200));
    if (!m.hasMatch())
        return {};
    bool ok[4];
    const double v[4] = {m.captured(1).toDouble(&ok[0]), m.captured(2).toDouble(&ok[1]), m.captured(3).toDouble(&ok[2]),
                         m.captured(4).toDouble(&ok[3])};
    for (int i = 0; i < 4; ++i)
        if (!ok[i] || !std::isfinite(v[i]) || std::abs(v[i]) > 1e6)
            return {};
    return QRectF(v[0], v[1], v[2], v[3]);
}

QRectF MainWindowCtrl::startRectFromUserInfo(const Notification &n) const
{
    // A QRectF value is used as it stands; anything else, a missing key included, goes through
    // rectFromString(), where an empty string does not match and so gives an empty rectangle.
    const QVariant v = n.userInfo.value(QStringLiteral("AminFrame"));
    if (v.canConvert<QRectF>() && v.typeId() == QMetaType::QRectF)
        return v.toRectF();
    return rectFromString(v.toString());
}

// The Convert page is created and the fly-in plays even when the payload is not a list; the files
// are handed on only for a QVariantList or QStringList payload and only when the page implements
// ConverterPageInterface.
void MainWindowCtrl::addToConverterCtrl(const Notification &n)
{
    MainWindowPage *p = ensurePage(ShellRegistry::Convert);
    startAddAmintion(startRectFromUserInfo(n), ShellRegistry::Convert);
    // toList() turns a QStringList into a list of string variants, so both payload types reach
    // addConverterFiles() in the same form.
    if (n.object.typeId() == QMetaType::QVariantList || n.object.typeId() == QMetaType::QStringList)
        if (auto *converter = dynamic_cast<ConverterPageInterface *>(p))
            converter->addConverterFiles(n.object.toList());
}

// Same path as addToConverterCtrl(), for the Transfer page and its TransferPageInterface.
void MainWindowCtrl::addToTransferCtrl(const Notification &n)
{
    MainWindowPage *p = ensurePage(ShellRegistry::Transfer);
    startAddAmintion(startRectFromUserInfo(n), ShellRegistry::Transfer);
    if (n.object.typeId() == QMetaType::QVariantList || n.object.typeId() == QMetaType::QStringList)
        if (auto *transfer = dynamic_cast<TransferPageInterface *>(p))
            transfer->addDownloadedItem(n.object.toList());
}

// Plays only the fly-in toward the Download item; this path neither creates nor changes a page.
void MainWindowCtrl::addToDownloadingCtrl(const Notification &n)
{
    startAddAmintion(startRectFromUserInfo(n), ShellRegistry::Download);
}

// page() never creates, so the fly-in plays only when the Download page already exists, implements
// DownloadPageInterface and its list reports that a task was added.
void MainWindowCtrl::onelineDownloadedFinish(const Notification &n)
{
    auto *download = dynamic_cast<DownloadPageInterface *>(page(ShellRegistry::Download));
    DownloadingListInterface *list = download ? download->downloadingViewCtr() : nullptr;
    if (list && list->isTaskAdd())
        startAddAmintion(startRectFromUserInfo(n), ShellRegistry::Download);
}

// ---- fly-in

QRectF MainWindowCtrl::animationTargetForTag(int tag) const
{
    // Returns the target of the fly-in in window coordinates: the icon frame of the tool bar item
    // for the tag.
    QVToolBarItem *item = m_mainToolBar ? m_mainToolBar->toolBarItemWithTag(tag) : nullptr;
    if (!item || !m_window) {
        // No item with the tag: the top left corner.
        return QRectF(0, 0, 0, 0);
    }
    QRectF ico = item->icoFrame();
    // The fallback frame is built in the same bottom-up form as icoFrame(), which toQt() flips
    // with the bar's height; its 40 px offset scales with the item height, so items shrunk to half
    // their full height get a 20 px offset.
    if (ico.isNull()) {
        // Not painted yet: the icon sits centred in the upper part of its item.
        const int index = int(m_mainToolBar->allBarItem().indexOf(item));
        const qreal itemHeight = m_mainToolBar->itemSize().height();
        ico = QRectF((ToolBarWidth - 32) / 2.0, m_mainToolBar->height() - (index + 1) * itemHeight + 40 * itemHeight / ToolBarItemHeight,
                     32, 32);
    }
    const QRectF inBar = ControlGeometry::toQt(ico, m_mainToolBar->height());
    // Mapping the tool bar's origin into the window puts the target in the same coordinates as the
    // overlay, which covers the window.
    const QPoint offset = m_mainToolBar->mapTo(m_window.data(), QPoint(0, 0));
    return inBar.translated(offset);
}

// The overlay is created once as a child of the window, and layoutWindow() keeps it sized to the
// window afterwards.
void MainWindowCtrl::startAddAmintion(const QRectF &startUp, int tag)
{
    if (!m_window)
        return;
    if (!m_addToTaskAnimationWnd) {
        m_addToTaskAnimationWnd = new AddToTaskAnimationWnd(m_window);
        m_addToTaskAnimationWnd->setObjectName(QStringLiteral("addToTaskAnimationWnd"));
    }
    const QRectF target = animationTargetForTag(tag);
    QRectF start;
    // isEmpty() is also true for a rectangle with a position but zero width or height, so such a
    // start begins at the window's centre with the target's size.
    if (startUp.isEmpty()) {
        start = QRectF(m_window->width() * 0.5, m_window->height() * 0.5, target.width(), target.height());
    } else {
        // "AminFrame" counts y from the window's bottom edge.
        start = ControlGeometry::toQt(startUp, m_window->height());
    }
    m_addToTaskAnimationWnd->animateImage(QImage(), start, target);
    // After the fly-in starts, the page's item is marked new or hot and the tool bar is redrawn to
    // show the mark.
    if (QVToolBarItem *item = m_mainToolBar->toolBarItemWithTag(tag))
        item->setNewOrHot(true);
    m_mainToolBar->display();
}

// ---- URL events

void MainWindowCtrl::handleGetURLEvent(const QString &url)
{
    // A single event outside a hand-off, so a plain address repeated within a second is dropped by
    // the repeat check in handleURLEvent().
    handleURLEvent(url, false);
}

// Zero or one address is handled at once as part of a hand-off; more are queued and worked off in
// turns by handOnSome().
void MainWindowCtrl::handleGetURLEvents(const QStringList &urls)
{
    // A browser's repeated click was taken once at the hand-off (URLHandOff).
    if (urls.size() <= 1) {
        for (const QString &url : urls)
            handleURLEvent(url, true);
        return;
    }
    ScribletLogInfo(QStringLiteral("[MainWindowCtrl handleGetURLEvents] %1 addresses in one hand-off").arg(urls.size()));
    // Appending keeps the arrival order across hand-offs that come while earlier ones are still
    // queued.
    m_handedAddresses += urls;
    handOnSome();
}

// Works off the queue one turn at a time and schedules the next turn while addresses remain.
void MainWindowCtrl::handOnSome()
{
    if (m_handingOn)
        return; // a question asked for one of them is open: the turn after it goes on
    m_handingOn = true;
    // A turn can open a modal question whose event loop may destroy the controller; the guarded
    // pointer tells whether members may still be touched afterwards.
    QPointer<MainWindowCtrl> self(this);
    handOnTurn();
    if (!self)
        return;
    m_handingOn = false;
    // Later turns go through a zero-delay timer, so the event loop runs between batches of at most
    // 100 addresses: 250 queued addresses take three turns of 100, 100 and 50.
    if (!m_handedAddresses.isEmpty())
        QTimer::singleShot(0, this, [this] { handOnSome(); });
}

// Drains the queue at once, turn after turn, stopping if the controller is destroyed or a turn is
// already running with a question open.
void MainWindowCtrl::finishHandingOn()
{
    // The quit stores the queue next: what a start was told was taken goes into it now.
    QPointer<MainWindowCtrl> self(this);
    while (self && !m_handingOn && !m_handedAddresses.isEmpty())
        handOnTurn();
}

void MainWindowCtrl::handOnTurn()
{
    // Plain addresses and the browser extension's single pages go to the list together, each
    // with what it asked for, as a play list's items do (one store for many); a play list or a
    // log line is an event of its own, in its place.
    constexpr int PerTurn = 100;
    QList<QPair<QString, QVariantMap>> pages;
    bool fromExtension = false;
    // Flushes the gathered pages: brings the Download page forward, keeps each address that
    // formatAddress() accepts, and hands the kept ones to the list in a single addHandedPages()
    // call; without a list every address is dropped.
    auto addPages = [&] {
        if (pages.isEmpty())
            return;
        DownloadPageInterface *download = showDownloadPage();
        DownloadingListInterface *list = download ? download->downloadingViewCtr() : nullptr;
        QList<QPair<QString, QVariantMap>> checked;
        for (const auto &[page, params] : std::as_const(pages)) {
            // The checks the hand-off answered by (URLEventDecoder::refusal).
            const QString address = list ? URLEventDecoder::formatAddress(page) : QString();
            if (!address.isEmpty())
                checked.append({address, params});
        }
        // The fly-in plays only when the batch held a browser-extension page and the Online page
        // is still in front, since showDownloadPage() leaves that page on screen.
        if (!checked.isEmpty()) {
            list->addHandedPages(checked);
            if (fromExtension && list->isTaskAdd() && isOnlineOnScreen())
                startAddAmintion(QRectF(), ShellRegistry::Download);
        }
        pages.clear();
        fromExtension = false;
    };
    QPointer<MainWindowCtrl> self(this);
    // Each pass removes one address from the head of the queue, so whatever is left when the turn
    // ends stays in order for the next turn.
    for (int n = 0; n < PerTurn && !m_handedAddresses.isEmpty(); ++n) {
        const QString url = m_handedAddresses.takeFirst();
        const URLEventDecoder::Request request = URLEventDecoder::decode(url);
        // Plain and single-page addresses are gathered for one flush instead of being added one by
        // one.
        if (request.kind == URLEventDecoder::Kind::Plain || request.kind == URLEventDecoder::Kind::SinglePage) {
            m_isURLLanch = true;
            if (request.kind == URLEventDecoder::Kind::SinglePage) {
                ScribletLogInfo(QStringLiteral("Decode scheme:%1").arg(URLEventDecoder::logText(request)));
                fromExtension = true;
            }
            // An address shorter than MinAddressLength is skipped without a log line.
            if (request.pageUrl.size() >= URLEventDecoder::MinAddressLength)
                pages.append({request.pageUrl, request.params});
            continue;
        }
        // Any other kind flushes the gathered pages first, so the pages that came before it reach
        // the list before it is handled.
        addPages();
        handleURLEvent(url, true);
        // handleURLEvent() may open a play-list question; if the controller was destroyed
        // meanwhile, the turn stops without touching its members.
        if (!self)
            return;
    }
    addPages();
}

// Shows, raises and activates the window, and returns the Download page's interface, or null when
// the page does not implement it.
DownloadPageInterface *MainWindowCtrl::showDownloadPage()
{
    m_isURLLanch = true;
    QMainWindow *w = window();
    w->show();
    w->raise();
    w->activateWindow();
    auto *download = dynamic_cast<DownloadPageInterface *>(ensurePage(ShellRegistry::Download));
    // While the Online page is in front it stays there and the addresses go to the list without a
    // switch; otherwise the Download page and its downloading view are shown.
    if (!isOnlineOnScreen()) {
        showPageView(ShellRegistry::Download);
        if (download)
            download->changeToDownloadingView();
    }
    return download;
}

// Handles one decoded address: a log line is only logged, a play list goes to downloadAll(), and
// anything else is added to the Download page's list.
void MainWindowCtrl::handleURLEvent(const QString &url, bool partOfOneHandOff)
{
    m_isURLLanch = true;
    const URLEventDecoder::Request request = URLEventDecoder::decode(url);
    if (request.kind == URLEventDecoder::Kind::JsLog) {
        // Masked before it is cut: a cut inside a login would hide its "@" from the mask.
        ScribletLogInfo(QStringLiteral("jsLog:%1").arg(AddressMask::masked(request.text).left(4096)));
        return;
    }
    if (request.kind == URLEventDecoder::Kind::SinglePage || request.kind == URLEventDecoder::Kind::Playlist)
        ScribletLogInfo(QStringLiteral("Decode scheme:%1").arg(URLEventDecoder::logText(request)));
    // A play list takes its own path, which shows the window without switching pages.
    if (request.kind == URLEventDecoder::Kind::Playlist) {
        downloadAll(request);
        return;
    }
    // The window is shown before the address is checked, so a too-short or unformattable address,
    // or a missing list, still brings the window forward but adds nothing.
    DownloadPageInterface *download = showDownloadPage();
    if (request.pageUrl.size() < URLEventDecoder::MinAddressLength || !download)
        return;
    const QString address = URLEventDecoder::formatAddress(request.pageUrl);
    if (address.isEmpty())
        return;
    DownloadingListInterface *list = download->downloadingViewCtr();
    if (!list)
        return;
    if (request.kind == URLEventDecoder::Kind::Plain) {
        // Every address is taken; only the same one again within a second is the same click.
        if (partOfOneHandOff || !m_plainRepeats.isRepeat(address))
            list->addReelgrabTask(address, QVariantMap());
        return;
    }
    // A single page from the extension carries its parameters and skips the repeat check.
    list->addReelgrabTask(address, request.params);
    if (list->isTaskAdd() && isOnlineOnScreen())
        startAddAmintion(QRectF(), ShellRegistry::Download);
}

// Builds the text of the play-list question from the number of items taken and the number the list
// named.
QString MainWindowCtrl::playlistQuestion(int taken, int named)
{
    // When no item was left out, one count fills the short form: 120 of 120 gives "Download 120
    // videos of this play list?".
    if (named <= taken)
        return MainBundle::localizedString("Download %d videos of this play list?").replace(QLatin1String("%d"), QString::number(taken));
    // The user is told what is left out, not only what is taken.
    QString text = MainBundle::localizedString("Download %d of the %d videos of this play list? The other %d are left out.");
    // Each pass fills the first "%d" still left, in the order taken, named, left out: 120 taken of
    // 150 named gives "Download 120 of the 150 videos of this play list? The other 30 are left
    // out."
    for (const int n : {taken, named, named - taken})
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(n));
    return text;
}

// Shows and raises the window but neither activates it nor switches pages, then adds the play list
// to the Download page's list.
void MainWindowCtrl::downloadAll(const URLEventDecoder::Request &request)
{
    QMainWindow *w = window();
    w->show();
    w->raise();
    auto *download = dynamic_cast<DownloadPageInterface *>(ensurePage(ShellRegistry::Download));
    DownloadingListInterface *list = download ? download->downloadingViewCtr() : nullptr;
    if (!list)
        return;
    const QString from = URLEventDecoder::formatAddress(request.pageUrl);
    // Without an item marker the play list's own address becomes a single task with its
    // parameters.
    if (!request.hasItemMarker) {
        if (!from.isEmpty())
            list->addReelgrabTask(from, request.params);
        return;
    }
    if (request.droppedItems > 0)
        ScribletLogInfo(QStringLiteral("[MainWindowCtrl downloadAll] %1 play-list item(s) refused").arg(request.droppedItems));
    // Up to MaxUnaskedPlaylistItems items are added without asking; above that the box shows the
    // masked source address, cut to 200 characters, as its title.
    if (request.items.size() > MaxUnaskedPlaylistItems) {
        const QString question = playlistQuestion(int(request.items.size()), request.namedItems);
        ScribletLogInfo(QStringLiteral("[MainWindowCtrl downloadAll] asks: %1").arg(question));
        const int answer = MGMessageBox::question(
            question,
            from.isEmpty() ? QString() : AddressMask::masked(from).left(200), MainBundle::localizedString("Download"),
            MainBundle::localizedString("Cancel"), QImage(), w->frameGeometry());
        // Anything but the default button declines, closing the box without a button (result 0)
        // included.
        if (answer != MGMessageBox::DefaultButton) {
            ScribletLogInfo(QStringLiteral("[MainWindowCtrl downloadAll] play list of %1 items declined").arg(request.items.size()));
            return;
        }
    }
    if (!request.items.isEmpty())
        list->addReelgrabTasks(request.items, from, request.params);
}

// ---- window actions

void MainWindowCtrl::pasteURL()
{
    // Switching first matters: showPageView() creates the Download page, while page() below only
    // looks it up.
    gotoDownloadView();
    if (auto *download = dynamic_cast<DownloadPageInterface *>(page(ShellRegistry::Download)))
        download->pasteUrl();
}

// Does nothing when the Download page or its list does not exist yet.
void MainWindowCtrl::resetDownloadingMenu()
{
    if (auto *download = dynamic_cast<DownloadPageInterface *>(page(ShellRegistry::Download)))
        if (DownloadingListInterface *list = download->downloadingViewCtr())
            list->setMenuTarget();
}

// True only when the Record page exists and reports a task.
bool MainWindowCtrl::isScreenRecording() const
{
    const MainWindowPage *record = page(ShellRegistry::Record);
    return record && record->isHasTask();
}

void MainWindowCtrl::preference()
{
    // The opener shows the Download tab when the Download page was the last one chosen.
    window()->setProperty("curButtonType", m_curButtonType);
    // When no Preferences window is registered, an information box is shown instead.
    if (!ShellRegistry::openWindow(QStringLiteral("Preferences"), window()))
        MGMessageBox::messageWithNote(MainBundle::localizedString("Preferences"), QString(),
                                      MainBundle::localizedString("Settings of downloads, conversion and the browser extension."),
                                      MainBundle::localizedString("OK"), QImage(), window()->frameGeometry());
}

void MainWindowCtrl::openAboutWindow()
{
    if (ShellRegistry::openWindow(QStringLiteral("About"), window()))
        return;
    MGMessageBox::messageWithNote(
        QStringLiteral("%1 %2").arg(MainBundle::infoString(QStringLiteral("CFBundleDisplayName")),
                                    MainBundle::infoString(QStringLiteral("CFBundleShortVersionString"))),
        MainBundle::localizedString("About"), MainBundle::infoString(QStringLiteral("NSHumanReadableCopyright")),
        MainBundle::localizedString("OK"), QImage(), window()->frameGeometry());
}

void MainWindowCtrl::openSupportedSite()
{
    // The click is counted before the sites window opens.
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("ClickSupportedSites"), QStringLiteral("QVUrlLabel"));
    ShellRegistry::openWindow(QStringLiteral("SupportedSites"), window());
}

void MainWindowCtrl::clickSurvery()
{
    CommonFunDesktop::openMainBundleURLForKey(QStringLiteral("SurveyURL"));
}

void MainWindowCtrl::clickFeedback()
{
    ShellRegistry::openWindow(QStringLiteral("Feedback"), window());
}

// Opens the time-scheduler pop-over above the scheduler button, building its controller and window
// on first use.
void MainWindowCtrl::timeSchedulerClick()
{
    QMainWindow *w = window();
    if (!m_timeScheduleViewCtrl)
    {
        m_timeScheduleViewCtrl = new TimeSchedulerViewCtrl();
        m_timeScheduleViewCtrl->setDelegate(this);
        m_timeScheduleViewCtrl->setOptionsOwner(w);
        // The options window is modal: the pop-over goes before it comes.
        connect(m_timeScheduleViewCtrl, &TimeSchedulerViewCtrl::optionsWillOpen, this, &MainWindowCtrl::hiddenTimeSchedulerWindow);
    }
    // The pop-over anchors 2 px right of the button's top-left corner in window coordinates;
    // without the button it anchors at the window's bottom-left.
    const QPointF point = m_btnTimeScheduler ? QPointF(m_btnTimeScheduler->mapTo(w, QPoint(2, 0))) : QPointF(2, w->height());
    if (!m_timeScheduleWindow) {
        // The window is created once and kept; later clicks only move it and bring it forward.
        m_timeScheduleWindow = MAAttachedWindow::create(m_timeScheduleViewCtrl, point, w, PopoverGeometry::AboveRight, 0);
        // When creation fails nothing shows, and the next click tries again because the pointer is
        // still null.
        if (!m_timeScheduleWindow)
            return;
        m_timeScheduleWindow->setObjectName(QStringLiteral("timeScheduleWindow"));
        m_timeScheduleWindow->setBackgroundColor(Qt::white);
        m_timeScheduleWindow->setBorderColor(QColor(0xd5, 0xdb, 0xdf));
        m_timeScheduleWindow->setBorderWidth(1);
        m_timeScheduleWindow->setCornerRadius(3);
        m_timeScheduleWindow->setArrowBaseWidth(0);
        m_timeScheduleWindow->setArrowHeight(0);
        m_timeScheduleWindow->setHasArrow(0);
        // Losing key focus hides the pop-over, so a click elsewhere closes it.
        connect(m_timeScheduleWindow, &MAAttachedWindow::didResignKey, this, &MainWindowCtrl::hiddenTimeSchedulerWindow);
    }
    m_timeScheduleWindow->setPoint(point, PopoverGeometry::AboveRight);
    m_timeScheduleWindow->makeKeyAndOrderFront();
}

// Hides the pop-over only when it exists and is visible.
void MainWindowCtrl::hiddenTimeSchedulerWindow()
{
    if (m_timeScheduleWindow && m_timeScheduleWindow->isVisible())
        m_timeScheduleWindow->orderOut();
}

// Re-reads the stored mode so the button face and mode label follow the new choice, then hides the
// pop-over.
void MainWindowCtrl::timeSchedulerValueDidChange(TimeSchedulerViewCtrl *)
{
    setupTimeSchedulerIcon(UserDefaults::standard().integerForKey(QStringLiteral("TimeSchedulerMode")));
    hiddenTimeSchedulerWindow();
}

// ---- after tasks

namespace {

// One flag per page in the fixed order Download, Transfer, Convert, Record; a flag is true only
// when that page exists, answers page operations and has a task.
QList<bool> busyPages(const MainWindowCtrl *ctrl)
{
    QList<bool> busy;
    for (int tag : {ShellRegistry::Download, ShellRegistry::Transfer, ShellRegistry::Convert, ShellRegistry::Record}) {
        const MainWindowPage *p = ctrl->page(tag);
        busy.append(p && p->answersPageOperations() && p->isHasTask());
    }
    return busy;
}

} // namespace

// True when any of the four pages is busy.
bool MainWindowCtrl::hasRunningTask() const
{
    return busyPages(this).contains(true);
}

bool MainWindowCtrl::eventFilter(QObject *watched, QEvent *e)
{
    // The kind first: while the window is being destroyed (its children leave it) it is no
    // longer a QMainWindow, and looking at m_window then is undefined.
    if (e->type() == QEvent::Close && watched == m_window && !m_quittingAfterTasks && m_closeGuard && !m_closeGuard()) {
        e->ignore();
        return true;
    }
    return QObject::eventFilter(watched, e);
}

// Starts the after-tasks count-down when AfterTasksAction agrees, given the busy pages and the
// stored mode.
void MainWindowCtrl::showTimingWnd()
{
    const QList<bool> busy = busyPages(this);
    const qint64 mode = UserDefaults::standard().integerForKey(QStringLiteral("TimeSchedulerMode"));
    // shouldCountDown() decides from the busy flags and the mode; when it declines nothing at all
    // is shown.
    if (!AfterTasksAction::shouldCountDown(busy, mode))
        return;
    QMainWindow *w = window();
    if (!m_timingAlertWnd)
    {
        m_timingAlertWnd = new TimingAlertWnd(w);
        m_timingAlertWnd->setDelegate(this);
    }
    cancelModalWindows(w);
    // A window left at zero opacity would come up invisible, so its opacity is restored before it
    // is shown.
    if (w->windowOpacity() == 0)
        w->setWindowOpacity(1);
    w->show();
    w->raise();
    w->activateWindow();
    // The alert is created once as a child of the window and counts down for CountDownSeconds with
    // the mode as its code.
    m_timingAlertWnd->countDownByCode(int(mode), AfterTasksAction::CountDownSeconds, w);
}

// Runs the after-tasks action for a code; the callback given to perform() quits the window.
void MainWindowCtrl::excuteTaskRightNowByCode(int code)
{
    AfterTasksAction::perform(code, [this] {
        cancelModalWindows(m_window);
        // The flag is set before close(), so eventFilter() does not refuse the Close this path
        // needs.
        m_quittingAfterTasks = true;
        if (m_window)
            m_window->close();
        emit quitRequested();
    });
}
