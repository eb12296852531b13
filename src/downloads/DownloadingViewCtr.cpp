/*
 * Runs the list of downloads in progress: it creates the task dispatcher on first use, starts
 * loading the stored queue in the constructor, and gets its delegate and task-observer callbacks.
 * Each task gets a DownloadNode, listed in m_downloadTaskNodeArray and found through m_nodeByTask,
 * and play-list members are also put under one group node per play-list identifier.
 * refreshDownloadingItem turns these into m_displayNodeArray, where a collapsed group shows its
 * first member only. layoutRowViews then places row controller widgets over the rows in sight of a
 * table whose cells are empty. Redraws, added rows and dock updates are spaced out by timers, and
 * inOneChange holds row removals and redraws until a batch of dispatcher calls ends. Menu bar and
 * context menu commands go through validateCommand and runCommand.
 */
#include "downloads/DownloadingViewCtr.h"

#include "controls/AppImages.h"
#include "controls/ControlSlices.h"
#include "controls/DownloadTableView.h"
#include "controls/MGHoverButton.h"
#include "controls/TableViews.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DockProgress.h"
#include "downloads/DownloadingActionViewCtrl.h"
#include "downloads/ListPageViews.h"
#include "downloads/MTDockIconContentView.h"
#include "downloads/MTDownloadingOptionsView.h"
#include "downloads/MediaOptionsWndCtrl.h"
#include "downloads/ReelgrabingUI.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/AppPaths.h"
#include "platform/MacOSXManager.h"
#include "platform/NotificationNames.h"
#include "reelgrab/kit/ReelgrabKit.h"
#include "platform/log/ScribletLogger.h"
#include "platform/DesktopNotification.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "reelgrab/NSStringHumanReadable.h"
#include "downloads/IntroduceViewCtrl.h"
#include "shell/BriskletBundle.h"
#include "shell/GolobFun.h"
#include "shell/UIManager.h"
#include "shell/MGMessageBox.h"
#include "shell/QuitCheckDialogboxController.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Looks up the localized text for the given English string.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

// Shared by every instance and never reset. It feeds only the log line in reelgrabTaskDidLoad.
int s_loadedTaskCount = 0;

// Why the list was not saved, to follow "could not be saved: ".
QString reasonText(const QString &why)
{
    // The first letter is lowercased so the reason reads mid-sentence: "Disk is full" becomes
    // "disk is full". An empty reason gives the stock text.
    return why.isEmpty() ? tr1("it could not be written") : why.first(1).toLower() + why.sliced(1);
}

// The table viewport's drop handling and re-layout on scroll and resize.
class ViewportFilter : public QObject
{
public:
    // Parented to the list controller, so the filter is deleted with it.
    ViewportFilter(DownloadingViewCtr *list, std::function<void()> relayout)
        : QObject(list), m_list(list), m_relayout(std::move(relayout))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any address, file or text is taken by the pointer, so one the queue refuses (another
        // scheme, a bare word, a file) reaches the page, which says why, instead of a silent
        // refusal.
        if (ListPageViews::handleAddressDrop(m_list, event))
            return true;
        // Events not used by the drop handling are passed on after this, so the viewport still
        // gets them.
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            m_relayout();
            break;
        case QEvent::Leave:
            m_list->hideActionView();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    DownloadingViewCtr *m_list;
    std::function<void()> m_relayout;
};

// The copy next to the program wins if it can be run. Next comes a search of the path. If both
// fail, the path next to the program is still returned, so the dispatcher always gets a path.
QString toolPath(const QString &name)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? beside : found;
}

} // namespace

DownloadingViewCtr::DownloadingViewCtr(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath.isEmpty() ? DataBaseManager::defaultManager().databasePath() : databasePath)
{
    m_optionsDialog = [this](const QString &url, const QString &browser) {
        // The dialog is modal and parented to the list's window once the view exists. Its choices
        // are read after it returns.
        MediaOptionsWndCtrl dialog(m_view ? m_view->window() : nullptr);
        DownloadContentRules::OptionsChoice choice;
        choice.result = dialog.showModalWithURL(url, browser);
        choice.resolution = dialog.getVideoResolution();
        choice.format = dialog.getVideoFormat();
        choice.subtitleCode = dialog.getSubtitleCode();
        return choice;
    };
    // Single-shot, so one pending display of added rows covers every task added before it fires.
    m_addedShowTimer.setSingleShot(true);
    connect(&m_addedShowTimer, &QTimer::timeout, this, &DownloadingViewCtr::showAddedRows);
    ScribletLogInfo(QStringLiteral("dbPath = %1").arg(m_databasePath));
    // The stored queue comes in from the event loop, in steps: a long one keeps the program
    // answering (a hand-off, a signal) while it loads.
    reelgrabDispatcher()->beginLoadingReelgrabTasks(m_databasePath);

    // Every observer registered below is removed in the destructor through removeObserver(this).
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Delete is acted on only when the notification names this table. Anything else gets a beep.
    center.addObserver(this, NotificationNames::DeleteNotification, [this](const Notification &n) {
        if (m_tableView && n.objectPointer() == m_tableView)
            clickDeleteMenuItem();
        else
            QApplication::beep();
    });
    center.addObserver(this, QStringLiteral("Noticication-Named-Preferences-Update"),
                       [this](const Notification &) { preferencesDidUpdate(); });
    center.addObserver(this, NotificationNames::FENNIXPROWillQuitNotification, [this](const Notification &) {
        // Turns still waiting are handed to the dispatcher first, so cancelAllTasks stores them
        // with the rest.
        addEveryTurnLeft();
        // A false result means the store failed, and the dispatcher's reason is reported outside
        // the window.
        if (m_reelgrabDispatcher && !m_reelgrabDispatcher->cancelAllTasks())
            tellListNotSaved(m_reelgrabDispatcher->storeFailure());
    });
    center.addObserver(this, NotificationNames::RefreshDownlodingDisplayData,
                       [this](const Notification &) { refreshDownloadingItem(); });
}

// Only m_unsavedText changes here. showStoreNote decides whether it is the note shown.
void DownloadingViewCtr::reelgrabTasksStoreDidFail(const QString &why)
{
    // Said where the list is, at once and without a box: the rows show what the user set, and
    // the next start would list what was stored before.
    m_unsavedText = tr1("The list of downloads could not be saved: %1. It is saved as soon as it can be.").arg(reasonText(why));
    showStoreNote();
    ScribletLogError(QStringLiteral("==>>download list not saved (told in the window: %1)").arg(m_unsavedText));
}

// Clearing the text lets a reserve or unread note, if set, take the label again.
void DownloadingViewCtr::reelgrabTasksStoreDidSucceed()
{
    m_unsavedText.clear();
    showStoreNote();
    ScribletLogInfo(QStringLiteral("==>>download list saved again (the window no longer says it is not)"));
}

void DownloadingViewCtr::reelgrabTasksStoreUsesReserve()
{
    // Saved, but the room kept for the list runs out: the user learns it before an edit is lost.
    m_reserveText = tr1("The disk is full: the list of downloads is saved in the room kept for it. Free some space on the disk.");
    showStoreNote();
    ScribletLogError(QStringLiteral("==>>download list saved in the room kept for it (told in the window: %1)").arg(m_reserveText));
}

void DownloadingViewCtr::reelgrabTasksStoreReserveRemade()
{
    m_reserveText.clear();
    showStoreNote();
    ScribletLogInfo(QStringLiteral("==>>room kept for the download list again (the window no longer says the disk is full)"));
}

void DownloadingViewCtr::reelgrabTasksStoredQueueUnread(const QString &why)
{
    // The rows stored before are not shown; the user learns they are kept, not lost.
    m_unreadText = tr1("The list of downloads could not be read: %1. Nothing is written over it; it is read again as "
                       "soon as it can be.")
                       .arg(reasonText(why));
    // The unread note takes precedence over both others in showStoreNote, so it shows even while a
    // save has failed.
    showStoreNote();
    ScribletLogError(QStringLiteral("==>>download list not read (told in the window: %1)").arg(m_unreadText));
}

void DownloadingViewCtr::reelgrabTasksStoredQueueRead()
{
    m_unreadText.clear();
    showStoreNote();
    ScribletLogInfo(QStringLiteral("==>>download list read (the window no longer says it is not)"));
}

void DownloadingViewCtr::showStoreNote()
{
    // Before loadView there is no label. The texts are kept, and loadView calls this method again
    // once the label exists.
    if (!m_unsavedLabel)
        return;
    // The unread text wins, then the unsaved text, then the reserve text. The label is hidden when
    // all three are empty.
    const QString note = !m_unreadText.isEmpty() ? m_unreadText : m_unsavedText.isEmpty() ? m_reserveText
                                                                                          : m_unsavedText;
    m_unsavedLabel->setText(note);
    m_unsavedLabel->setVisible(!note.isEmpty());
}

QString DownloadingViewCtr::unsavedListText() const { return m_unsavedText; }

// Used at quit, when the window may no longer be seen.
void DownloadingViewCtr::tellListNotSaved(const QString &why)
{
    // The same lowercasing as reasonText.
    const QString reason = why.isEmpty() ? tr1("it could not be written") : why.first(1).toLower() + why.sliced(1);
    const QString text = tr1("The list of downloads could not be saved: %1.").arg(reason);
    const QString note = tr1("The next start lists the downloads as they were when last saved.");
    // The program is ending: said where it outlives the program (standard error and the
    // desktop's notification), never in a box that would hold the quit for an answer.
    std::fprintf(stderr, "FennixPro: %s %s\n", qPrintable(text), qPrintable(note));
    std::fflush(stderr);
    // This waits for the desktop notification. Its result changes only the log line.
    const bool shown = DesktopNotification::notifyAndWait(tr1("Downloads not saved"), text + u' ' + note);
    ScribletLogError(QStringLiteral("==>>download list not saved (told: %1 %2)%3")
                         .arg(text, note, shown ? QString() : QStringLiteral(" (no desktop notification: standard error only)")));
}

DownloadingViewCtr::~DownloadingViewCtr()
{
    // Notifications and task callbacks are cut off first, so none reaches this object while it is
    // being taken apart.
    NotificationCenter::defaultCenter().removeObserver(this);
    for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray)) {
        if (auto task = node->reelgrabTask<QVReelgrabTask>()) {
            task->removeObserver(this);
            // The row controller observes the task too, and is unregistered along with this.
            if (auto row = node->downloadingItemViewCtr<DLoadingItemViewCtr>())
                task->removeObserver(row.get());
        }
    }
    if (m_reelgrabDispatcher) {
        // With the delegate cleared, the synchronize and release below call nothing back into this
        // half-destroyed object.
        m_reelgrabDispatcher->setDelegate(nullptr);
        // Stored when it is released below: once, not twice.
        m_reelgrabDispatcher->synchronize();
    }
    // The map holds plain task pointers. It is emptied before the dispatcher that owns the tasks
    // is released.
    m_nodeByTask.clear();
    // Rows own their views; take them off the viewport before the view goes.
    for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray))
        node->setDownloadViewCtrl(std::shared_ptr<DLoadingItemViewCtr>());
    m_reelgrabDispatcher.reset();
    // The view is deleted last, after the row controllers that own views on its viewport have been
    // let go. m_view is null when the view was never loaded or is already gone.
    delete m_view.data();
}

// Created on first use, which is the constructor's call to load the queue.
QVReelgrabTaskDispatcher *DownloadingViewCtr::reelgrabDispatcher()
{
    if (!m_reelgrabDispatcher) {
        QVariantMap creation;
        // The helper tools' paths are resolved by toolPath, so a copy shipped next to the program
        // comes before one on the path.
        creation.insert(QStringLiteral("download-swiftcarry"), toolPath(QStringLiteral("SwiftcarryCmd")));
        creation.insert(QStringLiteral("download-ffmpeg"), toolPath(QStringLiteral("ffmpeg")));
        // A helper waits ready, so a new download starts at once.
        creation.insert(QStringLiteral("download-spare-helper"), true);
        m_reelgrabDispatcher = ReelgrabKit().createReelgrabTaskDispatcherWithPreference(creation);
        m_reelgrabDispatcher->setDelegate(this);
        // By now m_reelgrabDispatcher is set, so the reelgrabDispatcher() call inside
        // preferencesDidUpdate returns it and does not make a second one.
        preferencesDidUpdate();
    }
    return m_reelgrabDispatcher.get();
}

void DownloadingViewCtr::setPlaylistFinishCounter(std::function<int(const QString &)> counter)
{
    m_playlistFinishCounter = std::move(counter);
}

void DownloadingViewCtr::preferencesDidUpdate()
{
    QVReelgrabTaskDispatcher *d = reelgrabDispatcher();
    UserDefaults &defaults = UserDefaults::standard();
    // Each user default is passed to the dispatcher under its own key. Resolution is read as an
    // integer and the switches as booleans.
    d->setObjectForPreferenceKey(defaults.objectForKey(QStringLiteral("numberOfDownload")),
                                 QStringLiteral("download-max-tasks"));
    d->setObjectForPreferenceKey(defaults.objectForKey(QStringLiteral("downloadedSavePath")),
                                 QStringLiteral("download-directory"));
    d->setObjectForPreferenceKey(defaults.integerForKey(QStringLiteral("DesiredVideoResolution")),
                                 QStringLiteral("download-desire-resolution-4-Youtube"));
    d->setObjectForPreferenceKey(defaults.boolForKey(QStringLiteral("AutoDownloadYouTubeCaptions")),
                                 QStringLiteral("download-subtitle-4-Youtube"));
    d->setObjectForPreferenceKey(defaults.boolForKey(QStringLiteral("isAutoResumeTask")),
                                 QStringLiteral("download-auto-resume"));
    d->setObjectForPreferenceKey(defaults.boolForKey(QStringLiteral("AutoDownloadSpeedup")),
                                 QStringLiteral("download-speedup"));
}

void DownloadingViewCtr::setTurboModeState(bool on)
{
    // This sets only the speed-up key. The next preferencesDidUpdate sets it back from
    // AutoDownloadSpeedup.
    reelgrabDispatcher()->setObjectForPreferenceKey(on, QStringLiteral("download-speedup"));
}

// Adding ---------------------------------------------------------------------------------------

void DownloadingViewCtr::addReelgrabTask(const QString &url, const QVariantMap &params)
{
    // The single address is added without offering the options dialog.
    addReelgrabTask(url, params, false);
}

bool DownloadingViewCtr::addReelgrabTask(const QString &url, const QVariantMap &params, bool isShowOptions)
{
    // Cleared before the add. reelgrabTaskCouldAdd sets it to true if the dispatcher asks to add
    // the task.
    m_isTaskAdd = false;
    ScribletLogInfo(QStringLiteral("addReelgrabTask URL: %1").arg(url));
    QVReelgrabTaskDispatcher *d = reelgrabDispatcher();
    // The dispatcher's content choice for the address is the input that the content rules decide
    // on.
    const int classification = d->userSelectedContentOfURL(url);
    const std::optional<QVariantMap> taskParams = DownloadContentRules::taskParams(
        classification, url, params, isShowOptions, DownloadContentRules::Settings::fromUserDefaults(), m_optionsDialog);
    // No parameters from the rules means no task, and the caller gets false.
    if (!taskParams)
        return false;
    return d->addReelgrabTask(url, *taskParams);
}

void DownloadingViewCtr::addReelgrabTasks(const QList<QVariantMap> &items, const QString &fromPage,
                                          const QVariantMap &params)
{
    QList<QVReelgrabTaskDispatcher::TaskRequest> requests;
    for (const QVariantMap &item : items) {
        // Play-list items of a browser request carry their checked address under "PageUrl".
        QString url = item.value(QStringLiteral("PageUrl")).toString();
        // Without "PageUrl" the address is taken from "url", then from "URL". Items with none of
        // these are skipped.
        if (url.isEmpty())
            url = item.value(QStringLiteral("url"), item.value(QStringLiteral("URL"))).toString();
        // Every item of the request shares the same params.
        if (!url.isEmpty())
            requests.append({url, params});
    }
    addReelgrabTasksInTurns(requests, fromPage);
}

void DownloadingViewCtr::addHandedPages(const QList<QPair<QString, QVariantMap>> &pages)
{
    // Each is decided as a single address of its own is (no options dialog on this road).
    m_isTaskAdd = false;
    QVReelgrabTaskDispatcher *d = reelgrabDispatcher();
    const DownloadContentRules::Settings settings = DownloadContentRules::Settings::fromUserDefaults();
    QList<QVReelgrabTaskDispatcher::TaskRequest> requests;
    for (const auto &[url, params] : pages) {
        ScribletLogInfo(QStringLiteral("addReelgrabTask URL: %1").arg(url));
        const std::optional<QVariantMap> taskParams =
            DownloadContentRules::taskParams(d->userSelectedContentOfURL(url), url, params, false, settings, m_optionsDialog);
        // Pages the rules refuse are dropped from the request without a message.
        if (!taskParams)
            continue;
        // Dots in the host become underscores for the statistics key: "a.b.c" is counted as
        // "a_b_c".
        const QString host = QUrl(url).host().replace(QLatin1Char('.'), QLatin1Char('_'));
        QVHPHelper::share().autoCreatedIncreaseDataCollect(QStringLiteral("Id_Downloadsites"), host);
        requests.append({url, *taskParams});
    }
    addReelgrabTasksInTurns(requests, QString());
}

void DownloadingViewCtr::addReelgrabTasksInTurns(const QList<QVReelgrabTaskDispatcher::TaskRequest> &requests,
                                                 const QString &fromPage)
{
    // A long play list goes to the queue a part a turn, so the window answers while it is taken;
    // pages that come meanwhile wait behind it, so the queue keeps the order they came in.
    m_turnsLeft.append({requests, fromPage});
    // Only a request that finds the queue empty starts the chain. Later ones are picked up by the
    // turns already scheduled.
    if (m_turnsLeft.size() == 1)
        addNextTurn();
}

void DownloadingViewCtr::addNextTurn()
{
    if (m_turnsLeft.isEmpty())
        return;
    TurnLeft &front = m_turnsLeft.first();
    // Suppose AddPerTurn were 50: a list of 120 requests would go as 50, 50 and 20, in three
    // event-loop turns.
    const QList<QVReelgrabTaskDispatcher::TaskRequest> turn = front.requests.mid(0, AddPerTurn);
    // The turn and its page are copied, because front refers into m_turnsLeft and is gone once
    // removeFirst runs.
    const QString fromPage = front.fromPage;
    front.requests.remove(0, turn.size());
    // The entry leaves the list before the dispatcher is called, so the list already shows what is
    // still to come.
    if (front.requests.isEmpty())
        m_turnsLeft.removeFirst();
    reelgrabDispatcher()->addReelgrabTasks(turn, fromPage);
    // A zero-delay timer lets the event loop run before the next part is added.
    if (!m_turnsLeft.isEmpty())
        QTimer::singleShot(0, this, &DownloadingViewCtr::addNextTurn);
}

void DownloadingViewCtr::addEveryTurnLeft()
{
    // The hand-off or the question was answered when the pages were taken: a quit between two
    // turns must not lose the rest.
    while (!m_turnsLeft.isEmpty()) {
        // Each remaining entry goes to the dispatcher in one call, not in parts, because there is
        // no later turn to wait for.
        const TurnLeft left = m_turnsLeft.takeFirst();
        reelgrabDispatcher()->addReelgrabTasks(left.requests, left.fromPage);
    }
}

void DownloadingViewCtr::setMenuTarget()
{
    auto *main = m_view ? qobject_cast<QMainWindow *>(m_view->window()) : nullptr;
    if (!main || !main->menuBar())
        return;
    const QList<QAction *> menus = main->menuBar()->actions();
    // The commands are wired up only if the third menu of the menu bar is titled with the
    // localized "Download". Otherwise the menu bar is left as it is.
    if (menus.size() < 3 || !menus[2]->menu() || menus[2]->menu()->title() != tr1("Download"))
        return;
    // Menu items are matched by their "tag" property. Tags missing from this map are left with
    // whatever they were connected to.
    static const QMap<int, QPair<Command, const char *>> byTag = {
        {2, {Command::Pause, "Pause"}},         {3, {Command::Resume, "Resume"}},
        {4, {Command::PauseAll, "Pause All"}},  {5, {Command::ResumeAll, "Resume All"}},
        {6, {Command::RetryAll, "Retry All"}},  {7, {Command::Delete, "Delete"}},
        {8, {Command::DeleteAll, "Delete All"}}};
    QMenu *menu = menus[2]->menu();
    for (QAction *item : menu->actions()) {
        const int tag = item->property("tag").toInt();
        if (!byTag.contains(tag))
            continue;
        const Command command = byTag.value(tag).first;
        item->setText(tr1(byTag.value(tag).second));
        // Old connections from the item to this are dropped, so calling this method again does not
        // run a command twice.
        item->disconnect(this);
        connect(item, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    // The same reset is done for the menu's aboutToShow, whose handler enables each tagged item
    // through validateCommand.
    disconnect(menu, &QMenu::aboutToShow, this, nullptr);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *item : menu->actions()) {
            const int tag = item->property("tag").toInt();
            if (byTag.contains(tag))
                item->setEnabled(validateCommand(byTag.value(tag).first));
        }
    });
}

bool DownloadingViewCtr::reelgrabTaskCouldAdd(QVReelgrabTask *)
{
    // Every proposed task is accepted, and the flag records that the last add reached the
    // dispatcher.
    m_isTaskAdd = true;
    return true;
}

bool DownloadingViewCtr::reelgrabTasksCouldAdd(const QList<QVReelgrabTask *> &)
{
    m_isTaskAdd = true;
    return true;
}

bool DownloadingViewCtr::isYouTubeTask(const QVReelgrabTask *task)
{
    return task && task->isSiteof(QStringLiteral("youtube"));
}

void DownloadingViewCtr::reelgrabTaskDidAdded(QVReelgrabTask *task)
{
    const QString host = QUrl(task->pageUrl()).host().replace(QLatin1Char('.'), QLatin1Char('_'));
    QVHPHelper::share().autoCreatedIncreaseDataCollect(QStringLiteral("Id_Downloadsites"), host);
    // The rows shift when one is added, so the action view is taken off whatever row it was on.
    hideActionView();
    addDownloadNodeWithTask(task);
    // The new row shows through the throttled display, not at once.
    showAddedRowsSoon();
    ScribletLogInfo(QStringLiteral("DownloadingViewCtr DownloadTask Added:%1").arg(task->pageUrl()));
}

void DownloadingViewCtr::showAddedRowsSoon()
{
    // One start's many addresses (or a long play list) arrive several to a turn: the list shows
    // them (and scrolls to them, which makes their rows) at most every AddedShowMs.
    if (m_addedShowTimer.isActive())
        return;
    // A list never shown counts as shown AddedShowMs ago, so it shows at once. Shown 100 ms ago,
    // it waits AddedShowMs minus 100 ms.
    const qint64 since = m_addedShown.isValid() ? m_addedShown.elapsed() : AddedShowMs;
    if (since >= AddedShowMs)
        showAddedRows();
    else
        m_addedShowTimer.start(int(AddedShowMs - since));
}

void DownloadingViewCtr::showAddedRows()
{
    // The timer is stopped because this can also be called directly, which makes a pending timeout
    // needless.
    m_addedShowTimer.stop();
    m_addedShown.start();
    updateUi();
    // New rows are appended, so scrolling to the bottom brings them into sight.
    if (m_tableView && m_model && m_model->rowCount() > 0)
        m_tableView->scrollToBottom();
}

void DownloadingViewCtr::reelgrabTasksDidAdd(const QList<QVReelgrabTask *> &tasks)
{
    // One hide and one throttled display cover the whole batch.
    hideActionView();
    for (QVReelgrabTask *task : tasks) {
        addDownloadNodeWithTask(task);
        ScribletLogInfo(QStringLiteral("DownloadingViewCtr DownloadTask Added:%1").arg(task->pageUrl()));
    }
    showAddedRowsSoon();
}

void DownloadingViewCtr::reelgrabTaskDidLoad(QVReelgrabTask *task)
{
    ++s_loadedTaskCount;
    ScribletLogInfo(QStringLiteral("QVReelgrabTask    count=%1").arg(s_loadedTaskCount));
    addDownloadNodeWithTask(task);
    // A long queue shows what has come in now and then, not only at its end. Its first rows show
    // once the load's first step is read: until then the list is empty, and a click on a row the
    // user expects there finds no row to open a menu for.
    if (!m_loadShown.isValid()) {
        m_loadShown.start();
        QMetaObject::invokeMethod(this, &DownloadingViewCtr::showLoadedRows, Qt::QueuedConnection);
    } else if (m_loadShown.hasExpired(LoadShowMs)) {
        showLoadedRows();
    }
}

void DownloadingViewCtr::showLoadedRows()
{
    // A display queued during the load can run after it ended. Then reelgrabTasksDidFinishLoading
    // has already shown everything, and this does nothing.
    if (!m_loadShown.isValid())
        return; // the load is over and has shown everything
    updateUi();
    // The clock counts from this display, so the next one is LoadShowMs after it.
    m_loadShown.restart();
}

void DownloadingViewCtr::reelgrabTasksDidFinishLoading()
{
    ScribletLogInfo(QStringLiteral("dbPath load Finish"));
    // Made invalid first, so any showLoadedRows still queued does nothing.
    m_loadShown.invalidate();
    // The queue puts what it read back in the order it was stored in: the rows follow it.
    if (m_reelgrabDispatcher) {
        QList<DownloadNode::Ptr> ordered;
        QSet<const DownloadNode *> placed;
        // The placed set keeps a node from being listed twice if its task comes up more than once.
        for (QVReelgrabTask *t : m_reelgrabDispatcher->tasks())
            if (const DownloadNode::Ptr node = nodeForTask(t); node && !placed.contains(node.get())) {
                placed.insert(node.get());
                ordered << node;
            }
        // Nodes whose task the dispatcher no longer lists keep their order at the end. With
        // dispatcher tasks [C, A] and nodes [A, B, C], the rows become [C, A, B].
        for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray))
            if (!placed.contains(node.get()))
                ordered << node;
        m_downloadTaskNodeArray = ordered;
    }
    updateUi();
}

void DownloadingViewCtr::addDownloadNodeWithTask(QVReelgrabTask *task)
{
    // A null task, or one that already has a node, adds nothing. This keeps the add callbacks from
    // doubling a row when both of them report the same task.
    if (!task || nodeForTask(task))
        return;
    // The queue owns the task; the node only points at it while the task is in the list.
    std::shared_ptr<QVReelgrabTask> data(task, [](QVReelgrabTask *) {});
    DownloadNode::Ptr node;
    if (task->playlistName().isEmpty()) {
        node = DownloadNode::create(data);
    } else {
        node = DownloadNode::create(data, task->playlistName(), task->playlistUUID());
        // The first group made for the identifier takes its members.
        DownloadNode::Ptr &group = m_playlistByID[task->playlistUUID()];
        if (!group) {
            group = DownloadNode::create(nullptr, task->playlistName(), task->playlistUUID());
            m_playlistNodeArray << group;
        }
        group->addChildrenNode(node);
    }
    // Play-list members go into the task list as well. refreshDownloadingItem decides which of
    // them become rows.
    m_downloadTaskNodeArray << node;
    m_nodeByTask.insert(task, node);
    // This pairs with the removeObserver calls in removeNodeOfTask and the destructor.
    task->addObserver(this);
}

DownloadNode::Ptr DownloadingViewCtr::nodeForTask(const QVReelgrabTask *task) const
{
    // An unknown task gives a null node.
    return m_nodeByTask.value(task);
}

void DownloadingViewCtr::removeNodeOfTask(QVReelgrabTask *task, bool soon)
{
    const DownloadNode::Ptr node = nodeForTask(task);
    if (node) {
        if (auto row = node->downloadingItemViewCtr<DLoadingItemViewCtr>()) {
            // The shared action view is taken off before the row controller goes, so it is not
            // deleted with the row.
            if (row->actionView())
                row->removeActionView();
            task->removeObserver(row.get());
        }
        task->removeObserver(this);
        if (const DownloadNode::Ptr group = node->parentNode())
            group->removeChildrenNode(node);
        // During a batch the node only gets a mark. inOneChange takes every marked node out of
        // both lists at once, after the batch.
        if (m_inOneChange) {
            m_leavingNodes.insert(node.get());
        } else {
            m_downloadTaskNodeArray.removeAll(node);
            m_displayNodeArray.removeAll(node);
        }
        // The map entry goes at once even during a batch, so a second callback for the same task
        // finds no node and only gets a UI update.
        m_nodeByTask.remove(task);
        if (auto row = node->downloadingItemViewCtr<DLoadingItemViewCtr>(); row && row->isViewLoaded()) {
            m_placedRowViews.removeAll(QPointer<QWidget>(row->view()));
            row->view()->hide();
        }
        // Releasing the row controller lets the row and its view go, and rowForNode would make a
        // new one.
        node->setDownloadViewCtrl(std::shared_ptr<DLoadingItemViewCtr>());
    }
    // Inside a batch inOneChange does the single update. Outside one, soon asks for the throttled
    // update.
    if (m_inOneChange)
        return;
    if (soon)
        updateUiSoon();
    else
        updateUi();
}

void DownloadingViewCtr::reelgrabTaskWillbeRemoved(QVReelgrabTask *task)
{
    removeNodeOfTask(task);
}

void DownloadingViewCtr::reelgrabTaskDidFinished(QVReelgrabTask *task)
{
    ScribletLogInfo(QStringLiteral("DownloadingViewCtr DownloadTask Finished:%1").arg(task->pageUrl()));
    // The delegate is told first, while the task still has its node in the list.
    if (m_delegate)
        m_delegate->reelgrabTaskDidFinished(task);
    // Its row is out of the list now; the rows left are laid out again with those finishing
    // close by, not once for each.
    removeNodeOfTask(task, true);
}

void DownloadingViewCtr::reelgrabTaskFinishedEarlier(QVReelgrabTask *task)
{
    // Never a row of this list: it goes straight to the library.
    if (m_delegate)
        m_delegate->reelgrabTaskFinishedEarlier(task);
}

void DownloadingViewCtr::reelgrabKitUpdateDidComplete2(const QString &info)
{
    ScribletLogInfo(QStringLiteral("reelgrabKit Did Complete Update:%1").arg(info));
    // The question and what its answer starts belong to the main thread (the tasks, the list,
    // the relaunch); a caller elsewhere waits until they are done.
    dispatch::sync_main([this] {
        const QRect parent = m_view ? m_view->window()->frameGeometry() : QRect();
        const int answer = MGMessageBox::question(tr1("Please relaunch to complete this update."), tr1("Update successfully!"),
                                                  tr1("Relaunch Now"), tr1("Cancel"), QImage(), parent);
        // Anything but the default button leaves the program running as it was.
        if (answer != MGMessageBox::DefaultButton)
            return;
        // A null list pauses every task before the program goes.
        reelgrabDispatcher()->pauseTasks(nullptr);
        const QStringList arguments = relaunchArguments(AppPaths::startedProgram(),
                                                        QCoreApplication::arguments().mid(1),
                                                        QCoreApplication::applicationPid());
        // When a relaunch handler is set, it gets the shell and its arguments in place of the
        // process start, and the program does not quit here.
        if (m_relaunchHandler) {
            m_relaunchHandler(QStringLiteral("/bin/sh"), arguments);
            return;
        }
        // No tool is copied anywhere: a shell waits for this process to end and starts the
        // program again from where it is installed.
        if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments))
            ScribletLogError(QStringLiteral("relaunch after the update could not be started"));
        // The quit is queued, so it runs after this lambda and the sync_main wait return.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

QStringList DownloadingViewCtr::relaunchArguments(const QString &program, const QStringList &arguments, qint64 pid)
{
    // Every value is a separate argument of the script, never part of its text.
    static const QString script =
        QStringLiteral("pid=\"$1\"; shift; while kill -0 \"$pid\" 2>/dev/null; do sleep 0.2; done; exec \"$@\"");
    // "fennix-relaunch" becomes $0, the pid $1, then the program and its arguments form "$@" after
    // the shift. With program "prog", arguments ["-x"] and pid 42, the shell checks process 42
    // every 0.2 s until it is gone, then runs prog -x in its place.
    QStringList argv{QStringLiteral("-c"), script, QStringLiteral("fennix-relaunch"), QString::number(pid), program};
    argv += arguments;
    return argv;
}

// Task observer -------------------------------------------------------------------------------

void DownloadingViewCtr::reelgrabDownloadDidReset(QVReelgrabTask *) { scheduleDockUpdate(); }
void DownloadingViewCtr::reelgrabSniffingDidStarted(QVReelgrabTask *) { scheduleDockUpdate(); }
void DownloadingViewCtr::reelgrabDownloadDidStarted(QVReelgrabTask *) { scheduleDockUpdate(); }
// With the view loaded (the button exists), a pause also refreshes the list so Resume All can be
// enabled.
void DownloadingViewCtr::reelgrabDownloadDidPaused(QVReelgrabTask *)
{
    scheduleDockUpdate();
    if (m_resumeAllButton)
        updateUiSoon();
}

void DownloadingViewCtr::countFailure(QVReelgrabTask *task, bool sniffing, const QVReelgrabError &error)
{
    scheduleDockUpdate();
    // A task waiting for disk space is neither logged as failed nor counted in the statistics.
    if (task->waitsForRoom()) {
        // Not a failure: it waits for its disk, and starts again by itself.
        ScribletLogInfo(QStringLiteral("Download of %1 waits for its disk: %2").arg(task->pageUrl(), error.reason()));
        updateUiSoon();
        return;
    }
    ScribletLogError(QStringLiteral("%1 of %2 failed: %3")
                         .arg(sniffing ? QStringLiteral("Analysis") : QStringLiteral("Download"), task->pageUrl(),
                              error.reason()));
    GolobFun::addDowbloadFailedLog(task->logFileID(), task->pageUrl());
    QVHPHelper &stats = QVHPHelper::share();
    // Tasks of that site are counted under their own keys, split by analysis or download and by
    // audio content. All other tasks count against the general success rate.
    if (isYouTubeTask(task)) {
        if (sniffing)
            stats.commIncreaseDataCollect(QStringLiteral("Id_YouTube"), QStringLiteral("Id_YouTube_AnalyzeFail"));
        else
            stats.commIncreaseDataCollect(QStringLiteral("Id_YouTube"), (task->downloadContent() & QVReelgrabContentAudio)
                                                                          ? QStringLiteral("Id_Audio_Failed")
                                                                          : QStringLiteral("Id_YouTube_DownloadFaile"));
    } else {
        stats.commIncreaseDataCollect(QStringLiteral("DownloadSuccessRate"), QStringLiteral("DownloadFailed"));
    }
    // Analysis failures are also counted by error code.
    if (sniffing)
        stats.autoCreatedIncreaseDataCollect(QStringLiteral("DownloadFailedReason"), QString::number(error.code()));
    updateUiSoon();
}

void DownloadingViewCtr::reelgrabSniffingDidFailed(QVReelgrabTask *task, const QVReelgrabError &error)
{
    countFailure(task, true, error);
}

void DownloadingViewCtr::reelgrabDownloadDidFailed(QVReelgrabTask *task, const QVReelgrabError &error)
{
    countFailure(task, false, error);
}

void DownloadingViewCtr::reelgrabDownloadDidFinished(QVReelgrabTask *task)
{
    // The row leaves through reelgrabTaskDidFinished. Here the list only asks for a throttled
    // refresh.
    updateUiSoon();
    QVHPHelper &stats = QVHPHelper::share();
    if (isYouTubeTask(task))
        stats.commIncreaseDataCollect(QStringLiteral("Id_YouTube"), (task->downloadContent() & QVReelgrabContentAudio)
                                                                      ? QStringLiteral("Id_Audio_Success")
                                                                      : QStringLiteral("Id_YouTube_Success"));
    else
        stats.commIncreaseDataCollect(QStringLiteral("DownloadSuccessRate"), QStringLiteral("DownloadSuccess"));
}

// State -----------------------------------------------------------------------------------------

bool DownloadingViewCtr::isAnyTaskDownloading() const
{
    // Paused tasks count as downloading here, but not for isAnyTaskRunning, which counts analysis
    // and downloading.
    for (const DownloadNode::Ptr &node : m_downloadTaskNodeArray)
        if (auto t = node->reelgrabTask<QVReelgrabTask>())
            if (t->downloadStatus() == QVReelgrabTaskStatusPaused || t->downloadStatus() == QVReelgrabTaskStatusDownloading)
                return true;
    return false;
}

bool DownloadingViewCtr::isAnyTaskRunning() const
{
    for (const DownloadNode::Ptr &node : m_downloadTaskNodeArray)
        if (auto t = node->reelgrabTask<QVReelgrabTask>())
            if (t->downloadStatus() == QVReelgrabTaskStatusSniffing || t->downloadStatus() == QVReelgrabTaskStatusDownloading)
                return true;
    return false;
}

QString DownloadingViewCtr::downloadingContextDescription() const
{
    qint64 downloaded = 0, total = 0, speed = 0;
    for (const DownloadNode::Ptr &node : m_downloadTaskNodeArray) {
        auto t = node->reelgrabTask<QVReelgrabTask>();
        // Only tasks that are downloading or paused add to the totals.
        if (!t || (t->downloadStatus() != QVReelgrabTaskStatusDownloading && t->downloadStatus() != QVReelgrabTaskStatusPaused))
            continue;
        downloaded += t->downloadedSize();
        total += t->mediaSize();
        speed += t->downloadSpeed();
    }
    const QString totalText = GolobFun::convertSizeToString(total);
    // No text is given when the formatted total equals the localized "0 MB", which also covers a
    // total too small to reach that text.
    if (totalText == tr1("0 MB"))
        return QString();
    QString text = tr1("Total: %@ of %@, %@");
    // Each "%@" is filled in turn, from the left, by downloaded size, total and speed: "Total: 12
    // MB of 40 MB, " followed by the speed text.
    for (const QString &a : {GolobFun::convertSizeToString(downloaded), totalText, GolobFun::speed(speed)}) {
        const int at = text.indexOf(QLatin1String("%@"));
        if (at >= 0)
            text.replace(at, 2, a);
    }
    return text;
}

// View ------------------------------------------------------------------------------------------

QWidget *DownloadingViewCtr::view()
{
    // The view is built on first request and kept while it exists.
    if (!m_view)
        loadView();
    return m_view;
}

void DownloadingViewCtr::loadView()
{
    auto *root = new QWidget;
    m_view = root;
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("DownloadingView"));

    m_tableView = new DownloadTableView(root);
    // One column and no rows. refreshDownloadingItem sets the row count, and the cells stay empty
    // under the row widgets.
    m_model = new QStandardItemModel(0, 1, m_tableView);
    m_tableView->setModel(m_model);
    ListPageViews::setupRowTable(m_tableView);
    QHeaderView *rows = m_tableView->verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(DLoadingItemViewCtr::RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Drops are taken on both the table and its viewport, whose filter handles them.
    m_tableView->setAcceptDrops(true);
    m_tableView->viewport()->setAcceptDrops(true);
    m_tableView->setIsShowMenuWithEmptyTable(false);
    layout->addWidget(m_tableView, 1);

    // The filter relayouts the rows and resizes the empty view on resize and on a layout request.
    auto *filter = new ViewportFilter(this, [this] {
        layoutRowViews();
        if (m_emptyView)
            m_emptyView->setGeometry(m_tableView->viewport()->rect());
    });
    m_tableView->viewport()->installEventFilter(filter);
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRowViews(); });
    // The row under the pointer gets the action view. A point below the last row gives row -1,
    // which hides it.
    connect(m_tableView, &DownloadTableView::mouseMoved, this,
            [this](const QPoint &p) { showActionViewForRow(m_tableView->rowAt(p.y())); });
    connect(m_tableView, &DownloadTableView::mouseExited, this, [this] { hideActionView(); });
    // A right click during a load acts on the rows read so far, shown or not yet.
    connect(m_tableView, &DownloadTableView::menuAboutToBeChosen, this, &DownloadingViewCtr::showLoadedRows);
    // Only rows in sight have views to mark; the others are marked when they are placed.
    connect(m_tableView, &DownloadTableView::selectionDidChangeNotification, this, [this] { layoutRowViews(); });

    // The empty list invites the user to install the browser extension when its bundle ships.
    m_introduceViewCtrl = new IntroduceViewCtrl(this);
    m_emptyView = BriskletBundle::installView(UIManager::sliceNamedInMain(QStringLiteral("installext")),
                                              m_introduceViewCtrl->view(), m_tableView->viewport());
    // With no extension view, a plain widget stands in, so later code can use m_emptyView without
    // a null check.
    if (!m_emptyView)
        m_emptyView = new QWidget(m_tableView->viewport());
    m_emptyView->setObjectName(QStringLiteral("DownloadingEmptyView"));
    m_emptyView->hide();

    // Bottom bar with the pause-all and resume-all buttons, right-aligned, 20 points from the
    // edge and 10 apart, each as large as its picture.
    auto *bottom = new MTDownloadingOptionsView(root);
    bottom->setObjectName(QStringLiteral("DownloadingBottomBar"));
    bottom->setFixedHeight(40);
    auto makeBottomButton = [bottom](const char *title, const char *picture) {
        auto *b = new MGHoverButton(bottom);
        b->setImageName(QStringLiteral("mainform"));
        b->setDrawMode(1);
        b->setNormalSliceName(QStringLiteral("mainform-56"));
        b->setHoverSliceName(QStringLiteral("mainform-57"));
        b->setDownSliceName(QStringLiteral("mainform-58"));
        b->setDisableSliceName(QStringLiteral("mainform-59"));
        b->setTitle(tr1(title));
        const QSizeF size = ControlSlices::pointSize(AppImages::named(QString::fromLatin1(picture)));
        // A picture with no size gives a 96 by 28 button.
        b->setFixedSize(size.isEmpty() ? QSize(96, 28) : size.toSize());
        return b;
    };
    m_pauseAllButton = makeBottomButton("Pause All", "pauseallbtn_normal");
    m_resumeAllButton = makeBottomButton("Resume All", "restartbtn_normal");
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(20, 6, 20, 6);
    m_unsavedLabel = new QLabel(bottom);
    m_unsavedLabel->setObjectName(QStringLiteral("DownloadingUnsavedLabel"));
    // Plain text keeps a store message from being read as markup.
    m_unsavedLabel->setTextFormat(Qt::PlainText);
    m_unsavedLabel->setWordWrap(true);
    m_unsavedLabel->setStyleSheet(QStringLiteral("color:#DC322F;"));
    // Shows any store note set before the label existed.
    showStoreNote();
    bottomLayout->addWidget(m_unsavedLabel, 1);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(m_pauseAllButton);
    bottomLayout->addSpacing(10);
    bottomLayout->addWidget(m_resumeAllButton);
    layout->addWidget(bottom);
    connect(m_pauseAllButton, &MGHoverButton::clicked, this, [this] { pauseAll(); });
    connect(m_resumeAllButton, &MGHoverButton::clicked, this, [this] { resumeAll(); });

    m_downloadingActionViewCtrl = new DownloadingActionViewCtrl(m_tableView->viewport());
    m_downloadingActionViewCtrl->hide();

    // Context menu.
    m_menutableView = new QMenu(root);
    // Each entry gives a localized title and the command it runs. m_menuActions keeps the actions
    // by command so they can be enabled before the menu shows.
    const QList<QPair<Command, const char *>> items = {
        {Command::Pause, "Pause"},           {Command::Resume, "Resume"},
        {Command::Delete, "Delete"},         {Command::DeleteAll, "Delete All"},
        {Command::Expand, "Expand Playlist"}, {Command::Collapse, "Collapse Playlist"},
        {Command::Priority, "Prior Download"}, {Command::CopyURL, "Copy URL"},
        {Command::GotoPage, "Go to Source Page"}};
    for (const auto &[command, title] : items) {
        QAction *a = m_menutableView->addAction(tr1(title));
        const Command c = command;
        connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
        m_menuActions.insert(command, a);
    }
    // Every item is enabled or disabled as the menu opens, from the selection at that moment.
    connect(m_menutableView, &QMenu::aboutToShow, this, [this] {
        for (auto it = m_menuActions.cbegin(); it != m_menuActions.cend(); ++it)
            it.value()->setEnabled(validateCommand(it.key()));
    });
    // The first refresh shows the rows already loaded, or the empty view.
    updateUi();
}

std::shared_ptr<DLoadingItemViewCtr> DownloadingViewCtr::rowForNode(const DownloadNode::Ptr &node)
{
    if (!node)
        return nullptr;
    // A controller is made the first time a row is needed. A group node without a task gets none,
    // and callers skip it.
    auto row = node->downloadingItemViewCtr<DLoadingItemViewCtr>();
    if (!row) {
        auto task = node->reelgrabTask<QVReelgrabTask>();
        if (!task)
            return nullptr;
        row = std::make_shared<DLoadingItemViewCtr>(node, task.get());
        // The row observes its task. removeNodeOfTask and the destructor unregister it.
        task->addObserver(row.get());
        node->setDownloadViewCtrl(row);
        row->setDelegate(this);
    }
    return row;
}

void DownloadingViewCtr::refreshDownloadingItem()
{
    // Before loadView there is nothing to refresh. The first refresh comes at the end of loadView.
    if (!m_view)
        return;
    // An empty list has no context menu, and the empty view covers the viewport in its place.
    m_tableView->setMenu(m_downloadTaskNodeArray.isEmpty() ? nullptr : m_menutableView);
    if (m_downloadTaskNodeArray.isEmpty()) {
        m_emptyView->setGeometry(m_tableView->viewport()->rect());
        m_emptyView->show();
        m_emptyView->raise();
    } else {
        m_emptyView->hide();
    }

    const QList<DownloadNode::Ptr> oldDisplay = m_displayNodeArray;
    m_displayNodeArray.clear();
    for (const DownloadNode::Ptr &group : std::as_const(m_playlistNodeArray)) {
        // Every group starts from all its children, in the order they joined. The first child
        // becomes the header row, and the others are plain members.
        group->setDisplayNodeArray(group->childrenNode());
        for (const DownloadNode::Ptr &child : group->childrenNode())
            child->setIsPlaylistNode(false);
        if (!group->childrenNode().isEmpty())
            group->childrenNode().constFirst()->setIsPlaylistNode(true);
    }
    // An expanded group's other members follow its first one.
    QHash<const DownloadNode *, QList<DownloadNode::Ptr>> membersAfter;
    for (const DownloadNode::Ptr &group : std::as_const(m_playlistNodeArray)) {
        QList<DownloadNode::Ptr> shown = group->displayNodeArray();
        if (shown.isEmpty())
            continue;
        // Afterwards a group's display array holds its members without the header.
        // tasksWithCollapsedMembers and clickDeleteMenuItem rely on this.
        const DownloadNode::Ptr first = shown.takeFirst();
        group->setDisplayNodeArray(shown);
        if (group->isExtend() && !shown.isEmpty())
            membersAfter.insert(first.get(), shown);
    }
    m_displayNodeArray.reserve(m_downloadTaskNodeArray.size());
    // Members other than headers are placed only through their header. With nodes [A, P1, B, P2,
    // P3], where P1 to P3 share a group, a collapsed group gives [A, P1, B] and an expanded one
    // [A, P1, P2, P3, B].
    for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray)) {
        if (node->parentNode() && !node->isPlaylistNode())
            continue;
        m_displayNodeArray << node;
        if (const auto it = membersAfter.constFind(node.get()); it != membersAfter.constEnd())
            m_displayNodeArray << it.value();
    }
    // Rows no longer shown leave the viewport.
    const QSet<const DownloadNode *> shownNow = [this] {
        QSet<const DownloadNode *> set;
        set.reserve(m_displayNodeArray.size());
        for (const DownloadNode::Ptr &node : std::as_const(m_displayNodeArray))
            set.insert(node.get());
        return set;
    }();
    // Views of nodes that dropped out, for example members of a group just collapsed, are hidden
    // here. layoutRowViews sees only the rows still shown.
    for (const DownloadNode::Ptr &node : oldDisplay)
        if (!shownNow.contains(node.get()))
            if (auto row = node->downloadingItemViewCtr<DLoadingItemViewCtr>(); row && row->isViewLoaded())
                row->view()->hide();

    // Rows get their controllers and views when they come in sight (layoutRowViews).
    m_model->setRowCount(int(m_displayNodeArray.size()));
    QList<int> tall;
    for (int i = 0; i < m_displayNodeArray.size(); ++i)
        if (m_displayNodeArray[i]->isPlaylistNode())
            tall << i;
    // Rows that were headers last time go back to RowHeight, and the new headers get
    // PlaylistRowHeight.
    ListPageViews::setRowHeights(m_tableView, m_tallRows, DLoadingItemViewCtr::RowHeight, tall,
                                 DLoadingItemViewCtr::PlaylistRowHeight);
    m_tallRows = tall;
    // Redisplay, because a row index may now show another node than before.
    layoutRowViews(true);
    if (m_delegate)
        m_delegate->downloadItemCountDidChanged();
}

void DownloadingViewCtr::displayRow(const DownloadNode::Ptr &node, DLoadingItemViewCtr &row)
{
    row.displayWithDownloadNode(node);
    if (node->isPlaylistNode()) {
        // Without a counter, a header row shows 0 finished.
        row.setFinishCount(m_playlistFinishCounter ? m_playlistFinishCounter(node->playlistID()) : 0);
        row.setDisplayWithPlaylistNode();
    }
}

void DownloadingViewCtr::layoutRowViews(bool redisplay)
{
    if (!m_tableView)
        return;
    // A clamped offset means the scroll bar's handler lays out again. A redisplay goes on anyway,
    // because that handler would not redisplay.
    if (ListPageViews::clampScrollOffset(m_tableView) && !redisplay)
        return; // laid out when the offset moved
    QWidget *viewport = m_tableView->viewport();
    const QList<QPointer<QWidget>> before = m_placedRowViews;
    m_placedRowViews.clear();
    const auto [first, last] =
        ListPageViews::rowsInSight(m_tableView, int(m_displayNodeArray.size()), DLoadingItemViewCtr::RowHeight);
    // selectedRows comes back sorted, which the binary_search below requires.
    const QList<int> selected = first <= last ? selectedRows() : QList<int>();
    for (int i = first; i <= last; ++i) {
        const DownloadNode::Ptr node = m_displayNodeArray[i];
        auto row = rowForNode(node);
        if (!row)
            continue;
        const bool fresh = !row->isViewLoaded();
        QWidget *v = row->view();
        // Rows already placed last time are only moved, and are not displayed again. New views,
        // rows just come into sight and a forced redisplay are displayed again.
        if (redisplay || fresh || !before.contains(v))
            displayRow(node, *row);
        if (v->parentWidget() != viewport)
            v->setParent(viewport);
        const QRect r = m_tableView->visualRect(m_model->index(i, 0));
        v->setGeometry(0, r.y(), viewport->width(), r.height());
        row->setSelected(std::binary_search(selected.cbegin(), selected.cend(), i));
        v->show();
        // Lowered under sibling widgets such as the empty view and the action view.
        v->lower();
        m_placedRowViews << v;
    }
    for (const QPointer<QWidget> &v : before)
        if (v && !m_placedRowViews.contains(v))
            v->hide();
    // The rows may have moved, so the row holding the action view lays it out again.
    if (m_downloadingActionViewCtrl && m_downloadingActionViewCtrl->isVisible())
        if (auto row = m_actionRow.lock(); row && row->actionView())
            row->resetActionView();
}

void DownloadingViewCtr::inOneChange(const std::function<void()> &work)
{
    // A nested call runs inside the outer batch, and the outer call does the clean-up.
    if (m_inOneChange) {
        work();
        return;
    }
    m_inOneChange = true;
    work();
    m_inOneChange = false;
    // Nodes marked by removeNodeOfTask during the batch leave both lists in one pass each, not
    // with one removal per task.
    if (!m_leavingNodes.isEmpty()) {
        const auto leaving = [this](const DownloadNode::Ptr &node) { return m_leavingNodes.contains(node.get()); };
        m_downloadTaskNodeArray.removeIf(leaving);
        m_displayNodeArray.removeIf(leaving);
        m_leavingNodes.clear();
    }
    // Any update asked for during the batch is covered by the single updateUi that follows.
    m_uiPending = false;
    updateUi();
}

void DownloadingViewCtr::updateUi()
{
    // During a batch the update is only noted, and inOneChange runs it afterwards.
    if (m_inOneChange) {
        m_uiPending = true;
        return;
    }
    // Clearing this turns a pending updateUiSoon timer into a no-op, since this update already
    // covers it.
    m_uiSoon = false;
    m_uiShown.start();
    refreshDownloadingItem();
    // Both buttons are made together in loadView, so the pause button alone is checked.
    if (m_pauseAllButton) {
        m_pauseAllButton->setEnabled(isPauseAllEnabled());
        m_resumeAllButton->setEnabled(isResumeAllEnabled());
    }
    scheduleDockUpdate();
}

void DownloadingViewCtr::updateUiSoon()
{
    // Each pass scans every row: once a turn, not once a task.
    if (m_uiSoon)
        return;
    m_uiSoon = true;
    // No earlier update counts as one UiIntervalMs ago, so the timer fires at once. Updated 30 ms
    // ago, it waits UiIntervalMs minus 30 ms, and never less than 0.
    const qint64 since = m_uiShown.isValid() ? m_uiShown.elapsed() : UiIntervalMs;
    QTimer::singleShot(int(qMax<qint64>(0, UiIntervalMs - since)), this, [this] {
        if (m_uiSoon)
            updateUi();
    });
}

void DownloadingViewCtr::showActionViewForRow(int row)
{
    if (!m_downloadingActionViewCtrl)
        return;
    if (row < 0 || row >= m_displayNodeArray.size()) {
        hideActionView();
        return;
    }
    auto item = m_displayNodeArray[row]->downloadingItemViewCtr<DLoadingItemViewCtr>();
    // Only rows that already have a controller, which placed rows have, get the action view.
    // Moving within the row holding it changes nothing.
    if (!item || item->actionView() == m_downloadingActionViewCtrl)
        return;
    hideActionView();
    item->addActionView(m_downloadingActionViewCtrl);
    // A weak pointer, so a row released meanwhile is not kept alive by the action view.
    m_actionRow = item;
}

void DownloadingViewCtr::hideActionView()
{
    if (auto row = m_actionRow.lock(); row && row->actionView())
        row->removeActionView();
    // Reset even when the row is gone, so a later hide does not look for it.
    m_actionRow.reset();
    if (m_downloadingActionViewCtrl)
        m_downloadingActionViewCtrl->hide();
}

// Dock -------------------------------------------------------------------------------------------

void DownloadingViewCtr::scheduleDockUpdate()
{
    // At most one dock update is pending. Calls in the meantime are covered by it.
    if (m_dockUpdatePending)
        return;
    m_dockUpdatePending = true;
    // No earlier dock update counts as one DockIntervalMs ago, so the update runs on the next
    // event-loop turn.
    const qint64 since = m_dockShown.isValid() ? m_dockShown.elapsed() : DockIntervalMs;
    QTimer::singleShot(int(qMax<qint64>(0, DockIntervalMs - since)), this, [this] {
        m_dockUpdatePending = false;
        m_dockShown.start();
        updateDockIconProgress();
    });
}

void DownloadingViewCtr::updateDockIconProgress()
{
    MTDockIconContentView *dock = MTDockIconContentView::shareDockIconContentView();
    QList<DockProgress::TaskState> states;
    for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray))
        if (auto t = node->reelgrabTask<QVReelgrabTask>())
            states << DockProgress::TaskState{t->downloadStatus(), t->downloadedSize(), t->mediaSize()};
    const DockProgress::Summary s = DockProgress::summarize(states);
    dock->setProgress(float(s.progress), s.count);
    // A failure count shows on the badge only when nothing is active.
    dock->setBadgeLabel(s.activeCount == 0 && s.failedCount > 0 ? QString::number(s.failedCount) : QString());
    dock->display();
    // Sleep is held off exactly while something downloads; an emptied list lets it sleep again.
    MacOSXManager::sharedManager().enabledPowersave(s.activeCount == 0);
    if (!states.isEmpty())
        ScribletLogInfo(QStringLiteral("End updateDockIconProgress"));
}

// Commands ---------------------------------------------------------------------------------------

QList<int> DownloadingViewCtr::selectedRows() const
{
    // Without a view no rows are selected.
    if (!m_tableView)
        return {};
    QList<int> rows = m_tableView->selectedRowList();
    std::sort(rows.begin(), rows.end());
    // Rows outside m_displayNodeArray are dropped, so callers can index it with these rows
    // directly.
    rows.removeIf([this](int r) { return r < 0 || r >= m_displayNodeArray.size(); });
    return rows;
}

void DownloadingViewCtr::selectRows(const QList<int> &rows)
{
    if (!m_tableView)
        return;
    QList<int> inList = rows;
    // Out-of-range rows are dropped before selecting, and selectOnly gets the rest.
    inList.removeIf([this](int r) { return r < 0 || r >= m_displayNodeArray.size(); });
    TableViews::selectOnly(m_tableView, inList);
}

QList<DownloadNode::Ptr> DownloadingViewCtr::selectedNodes() const
{
    QList<DownloadNode::Ptr> nodes;
    for (int r : selectedRows())
        nodes << m_displayNodeArray[r];
    return nodes;
}

bool DownloadingViewCtr::isButtonOn(const QVReelgrabTask *task, RowButton button)
{
    if (!task)
        return false;
    // Every button of a row starts hidden; a status outside the table leaves them so.
    const ReelgrabingUI::ButtonStates b = ReelgrabingUI::rowButtonsForStatus(task->downloadStatus());
    // A button state left unset counts as off.
    switch (button) {
    case RowButton::Pause:
        return b.pauseButton.value_or(false);
    case RowButton::Retry:
        return b.retryButton.value_or(false);
    case RowButton::Resume:
        return b.resumeButton.value_or(false);
    case RowButton::Stop:
        return b.stopButton.value_or(false);
    }
    return false;
}

bool DownloadingViewCtr::isPauseAllEnabled() const
{
    // From the statuses, as the rows' buttons show them: most rows have no view yet.
    for (const DownloadNode::Ptr &node : m_downloadTaskNodeArray)
        if (auto t = node->reelgrabTask<QVReelgrabTask>()) {
            // One task whose status would show an active pause or stop button is enough. An empty
            // list gives false.
            const ReelgrabingUI::ButtonStates b = ReelgrabingUI::rowButtonsForStatus(t->downloadStatus());
            // A row's stop button starts enabled (hidden), its pause button disabled.
            if (b.pauseButton.value_or(false) || b.stopButton.value_or(true))
                return true;
        }
    return false;
}

bool DownloadingViewCtr::isResumeAllEnabled() const
{
    for (const DownloadNode::Ptr &node : m_downloadTaskNodeArray)
        if (auto t = node->reelgrabTask<QVReelgrabTask>())
            if (t->downloadStatus() == QVReelgrabTaskStatusCancelled || t->downloadStatus() == QVReelgrabTaskStatusPaused)
                return true;
    return false;
}

bool DownloadingViewCtr::validateCommand(Command command) const
{
    // With a modal window open, or an empty list, every command is off.
    if (QApplication::activeModalWidget() || m_downloadTaskNodeArray.isEmpty())
        return false;
    // The view must be nested at least two widgets deep in the window before any command is on.
    if (!m_view || !m_view->parentWidget() || !m_view->parentWidget()->parentWidget())
        return false;
    const QList<DownloadNode::Ptr> selection = selectedNodes();
    auto anySelected = [&](auto pred) {
        for (const DownloadNode::Ptr &n : selection)
            if (pred(n))
                return true;
        return false;
    };
    auto statusOf = [](const DownloadNode::Ptr &n) {
        auto t = n->reelgrabTask<QVReelgrabTask>();
        // A node without a task reads as status -1, which matches none of the status checks below.
        return t ? t->downloadStatus() : -1;
    };
    switch (command) {
    // Always on here, because the empty list was ruled out above.
    case Command::DeleteAll:
        return true;
    case Command::Delete:
        return !selection.isEmpty();
    case Command::PauseAll:
        return isPauseAllEnabled();
    case Command::ResumeAll:
        return isResumeAllEnabled();
    // One failed task anywhere in the list is enough, whatever is selected.
    case Command::RetryAll:
        for (const DownloadNode::Ptr &n : m_downloadTaskNodeArray)
            if (ReelgrabingUI::isFailed(statusOf(n)))
                return true;
        return false;
    // Both need exactly one selected row, because they act on one address.
    case Command::CopyURL:
    case Command::GotoPage:
        return selection.size() == 1;
    case Command::Pause:
        return anySelected([&](const DownloadNode::Ptr &n) {
            const int s = statusOf(n);
            return s == 0 || s == 1 || s == 4 || s == 5;
        });
    case Command::Resume:
        return anySelected([&](const DownloadNode::Ptr &n) {
            const int s = statusOf(n);
            return s == 2 || s == 6;
        });
    // Only the header of a collapsed group can be expanded. Any member of an expanded group can
    // collapse it.
    case Command::Expand:
        return anySelected([](const DownloadNode::Ptr &n) {
            return n->isPlaylistNode() && n->parentNode() && !n->parentNode()->isExtend();
        });
    case Command::Collapse:
        return anySelected([](const DownloadNode::Ptr &n) { return n->parentNode() && n->parentNode()->isExtend(); });
    case Command::Priority:
        if (selection.isEmpty())
            return false;
        for (const DownloadNode::Ptr &n : selection) {
            const int s = statusOf(n);
            // Any selected row in a group, or with another status, turns Priority off for the
            // whole selection.
            if (n->parentNode() || (s != 0 && s != 4))
                return false;
        }
        return true;
    }
    return false;
}

void DownloadingViewCtr::runCommand(Command command)
{
    // Already sorted and in range, so m_displayNodeArray[r] is valid below.
    const QList<int> rows = selectedRows();
    switch (command) {
    case Command::Pause:
        for (int r : rows)
            if (auto row = rowForNode(m_displayNodeArray[r])) {
                // Stop is tried first. Pause is then checked against the status after the stop.
                if (isButtonOn(row->task(), RowButton::Stop))
                    row->clickStop();
                if (isButtonOn(row->task(), RowButton::Pause))
                    row->clickPause();
            }
        break;
    case Command::Resume:
        for (int r : rows)
            if (auto row = rowForNode(m_displayNodeArray[r])) {
                if (isButtonOn(row->task(), RowButton::Resume))
                    row->clickResume();
                // Retry follows only for a task that is still cancelled after the resume.
                if (row->task() && row->task()->downloadStatus() == QVReelgrabTaskStatusCancelled
                    && isButtonOn(row->task(), RowButton::Retry))
                    row->clickRetry();
            }
        break;
    case Command::PauseAll:
        pauseAll();
        break;
    case Command::ResumeAll:
        resumeAll();
        break;
    case Command::RetryAll:
        for (const DownloadNode::Ptr &n : std::as_const(m_downloadTaskNodeArray)) {
            // What a row's retry button does, without making rows for the whole queue.
            auto t = n->reelgrabTask<QVReelgrabTask>();
            // Cancelled tasks are left for Resume. This works from the tasks, so no row
            // controllers are made.
            if (t && t->downloadStatus() != QVReelgrabTaskStatusCancelled && isButtonOn(t.get(), RowButton::Retry))
                t->retry();
        }
        break;
    case Command::Delete:
        clickDeleteMenuItem();
        break;
    case Command::DeleteAll:
        clickDeleteAllMenuItem();
        break;
    case Command::CopyURL:
        if (rows.size() == 1)
            if (auto t = m_displayNodeArray[rows[0]]->reelgrabTask<QVReelgrabTask>())
                QApplication::clipboard()->setText(t->pageUrl());
        break;
    case Command::GotoPage:
        if (rows.size() == 1)
            if (auto t = m_displayNodeArray[rows[0]]->reelgrabTask<QVReelgrabTask>()) {
                // If the address does not parse strictly, it is tried again with percent escapes
                // added.
                QUrl url(t->pageUrl(), QUrl::StrictMode);
                if (!url.isValid())
                    url = QUrl(NSStringHumanReadable::stringByAddingPercentEscapes(t->pageUrl()), QUrl::StrictMode);
                const QString scheme = url.scheme().toLower();
                // Only web pages are opened; anything else stays shut.
                if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                    Workspace::openUrl(url);
            }
        break;
    case Command::Expand:
        for (int r : rows) {
            const DownloadNode::Ptr &n = m_displayNodeArray[r];
            // A collapsed group can also be expanded from any of its members that is selected, as
            // long as it has a play-list name.
            if (!n->playlistName().isEmpty() && n->parentNode() && !n->parentNode()->isExtend())
                n->parentNode()->setIsExtend(true);
        }
        // Only the rows are rebuilt. Buttons and dock do not change with grouping.
        refreshDownloadingItem();
        break;
    case Command::Collapse:
        for (int r : rows) {
            const DownloadNode::Ptr &n = m_displayNodeArray[r];
            if (n->parentNode() && n->parentNode()->isExtend())
                n->parentNode()->setIsExtend(false);
        }
        refreshDownloadingItem();
        break;
    case Command::Priority:
        clickPriorityMenuItem();
        break;
    }
}

void DownloadingViewCtr::pauseAll()
{
    // A null list pauses every task. Removals during the pause are held by inOneChange until it
    // ends.
    inOneChange([this] { reelgrabDispatcher()->pauseTasks(nullptr); });
    // Disabled at once. The next updateUi sets it from the new statuses.
    if (m_pauseAllButton)
        m_pauseAllButton->setEnabled(false);
}

void DownloadingViewCtr::resumeAll()
{
    inOneChange([this] { reelgrabDispatcher()->restartTasks(nullptr); });
}

namespace {
// Tasks in the order first met, each once.
class TaskList
{
public:
    // Null tasks and tasks already added are skipped, so order is that of first appearance.
    void add(QVReelgrabTask *task)
    {
        if (task && !m_seen.contains(task)) {
            m_seen.insert(task);
            m_tasks << task;
        }
    }
    const QList<QVReelgrabTask *> &tasks() const { return m_tasks; }

private:
    QList<QVReelgrabTask *> m_tasks;
    QSet<QVReelgrabTask *> m_seen;
};

QList<QVReelgrabTask *> tasksWithCollapsedMembers(const QList<DownloadNode::Ptr> &nodes)
{
    TaskList tasks;
    for (const DownloadNode::Ptr &node : nodes) {
        if (auto t = node->reelgrabTask<QVReelgrabTask>())
            tasks.add(t.get());
        const DownloadNode::Ptr group = node->parentNode();
        // A node of a collapsed group brings every member of its group along, so acting on a
        // collapsed header acts on the whole play list.
        if (group && !group->isExtend())
            for (const DownloadNode::Ptr &member : group->displayNodeArray())
                tasks.add(member->reelgrabTask<QVReelgrabTask>().get());
    }
    return tasks.tasks();
}
} // namespace

void DownloadingViewCtr::pauseDownloadArray(const QList<DownloadNode::Ptr> &nodes)
{
    const QList<QVReelgrabTask *> tasks = tasksWithCollapsedMembers(nodes);
    // A list with no tasks makes no dispatcher call and no batch.
    if (!tasks.isEmpty())
        inOneChange([this, &tasks] { reelgrabDispatcher()->pauseTasks(&tasks); });
}

void DownloadingViewCtr::resumeDownloadArray(const QList<DownloadNode::Ptr> &nodes)
{
    const QList<QVReelgrabTask *> tasks = tasksWithCollapsedMembers(nodes);
    if (!tasks.isEmpty())
        inOneChange([this, &tasks] { reelgrabDispatcher()->restartTasks(&tasks); });
}

void DownloadingViewCtr::downloadingTaskWillPausePlaylist(const DownloadNode::Ptr &node)
{
    if (node)
        pauseDownloadArray({node});
}

void DownloadingViewCtr::downloadingTaskWillResumePlaylist(const DownloadNode::Ptr &node)
{
    if (node)
        resumeDownloadArray({node});
}

bool DownloadingViewCtr::isProtected(const QVReelgrabTask *task)
{
    // The delete confirmation depends on these status codes.
    const int s = task->downloadStatus();
    return s == 1 || s == 4 || s == 5 || s == 6 || s == 8;
}

bool DownloadingViewCtr::confirmDeletion(int type) const
{
    QuitCheckDialogboxController dialog(m_view ? m_view->window() : nullptr);
    // Only the Confirmed answer lets a deletion go on.
    return dialog.runModalForType(type) == QuitCheckDialogboxController::Confirmed;
}

void DownloadingViewCtr::clickDeleteMenuItem()
{
    TaskList tasks;
    for (const DownloadNode::Ptr &node : selectedNodes()) {
        const DownloadNode::Ptr group = node->parentNode();
        // A selected header of a collapsed group brings its hidden members along, added before the
        // header's own task. Selecting a header of an expanded group removes that row alone.
        if (node->isPlaylistNode() && group && !group->isExtend())
            for (const DownloadNode::Ptr &member : group->displayNodeArray())
                tasks.add(member->reelgrabTask<QVReelgrabTask>().get());
        tasks.add(node->reelgrabTask<QVReelgrabTask>().get());
    }
    if (!tasks.tasks().isEmpty())
        deleteDownloadTask(tasks.tasks());
}

void DownloadingViewCtr::downloadingTaskWillDelete(const DownloadNode::Ptr &node)
{
    if (!node)
        return;
    QList<QVReelgrabTask *> tasks;
    const DownloadNode::Ptr group = node->parentNode();
    // A header row's delete removes every child of the group, whether it is expanded or not.
    if (node->isPlaylistNode() && group) {
        for (const DownloadNode::Ptr &member : group->childrenNode())
            if (auto t = member->reelgrabTask<QVReelgrabTask>())
                tasks << t.get();
    } else if (auto t = node->reelgrabTask<QVReelgrabTask>()) {
        tasks << t.get();
    }
    deleteDownloadTask(tasks);
}

void DownloadingViewCtr::deleteDownloadTask(const QList<QVReelgrabTask *> &tasks)
{
    if (tasks.isEmpty())
        return;
    // The question is asked only when the setting is on and at least one task has a protected
    // status.
    if (UserDefaults::standard().boolForKey(QStringLiteral("AlertWhenDeleteDownloading"))
        && std::any_of(tasks.begin(), tasks.end(), [](QVReelgrabTask *t) { return isProtected(t); })) {
        // The dialog type depends on how many rows are selected: 1 for more than one, else 0, even
        // when a row brings collapsed members with it.
        if (!confirmDeletion(selectedRows().size() > 1 ? 1 : 0))
            return;
    }
    hideActionView();
    removeTasks(&tasks);
}

void DownloadingViewCtr::removeTasks(const QList<QVReelgrabTask *> *tasks)
{
    // The rows are rebuilt once, not after each task that leaves.
    const qsizetype before = m_downloadTaskNodeArray.size();
    // The count in the log line is taken after the batch, when the marked nodes have been removed:
    // 10 before and 7 after logs "3, 7 left".
    inOneChange([this, tasks] { reelgrabDispatcher()->removeTasks(tasks); });
    // A removal the store cannot take yet is shown only in the window: the log keeps the count.
    ScribletLogInfo(QStringLiteral("download rows removed: %1, %2 left").arg(before - m_downloadTaskNodeArray.size()).arg(m_downloadTaskNodeArray.size()));
}

void DownloadingViewCtr::clickDeleteAllMenuItem()
{
    if (m_downloadTaskNodeArray.isEmpty())
        return;
    // Scans the whole list, because any task of any status may be among those deleted.
    bool anyProtected = false;
    for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray))
        if (auto t = node->reelgrabTask<QVReelgrabTask>(); t && isProtected(t.get()))
            anyProtected = true;
    if (UserDefaults::standard().boolForKey(QStringLiteral("AlertWhenDeleteAllDownloading")) && anyProtected
        && !confirmDeletion(2))
        return;
    hideActionView();
    // A null list tells the dispatcher to remove every task.
    removeTasks(nullptr);
}

void DownloadingViewCtr::clickPriorityMenuItem()
{
    QList<DownloadNode::Ptr> moved;
    for (const DownloadNode::Ptr &node : selectedNodes()) {
        auto t = node->reelgrabTask<QVReelgrabTask>();
        // Only queued or waiting tasks move. Others in the selection keep their place.
        if (t && (t->downloadStatus() == QVReelgrabTaskStatusQueued || t->downloadStatus() == QVReelgrabTaskStatusWaiting))
            moved << node;
    }
    if (moved.isEmpty())
        return;
    // The moved nodes come first in selection order, and the rest follow in their old order: with
    // [A, B, C, D] and C selected, the list becomes [C, A, B, D].
    QList<DownloadNode::Ptr> order = moved;
    QSet<const DownloadNode *> first;
    for (const DownloadNode::Ptr &node : std::as_const(moved))
        first.insert(node.get());
    for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray))
        if (!first.contains(node.get()))
            order << node;
    m_downloadTaskNodeArray = order;
    // The dispatcher gets the new order on the next event-loop turn, read from the list as it is
    // then.
    QTimer::singleShot(0, this, [this] {
        QList<QVReelgrabTask *> tasks;
        for (const DownloadNode::Ptr &node : std::as_const(m_downloadTaskNodeArray))
            if (auto t = node->reelgrabTask<QVReelgrabTask>())
                tasks << t.get();
        reelgrabDispatcher()->rearrange(tasks);
    });
    // Only the rows are rebuilt here. The dispatcher's order follows from the queued call.
    refreshDownloadingItem();
}

bool DownloadingViewCtr::acceptsDroppedAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
