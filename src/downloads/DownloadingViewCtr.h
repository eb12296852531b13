#pragma once

#include "downloads/DLoadingItemViewCtr.h"
#include "downloads/DownloadContentRules.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"
#include "shell/MainWindowPage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class DownloadTableView;
class DownloadingActionViewCtrl;
class MGHoverButton;
class QAction;
class QMenu;
class QStandardItemModel;
class QWidget;

// What the running list tells the download page.
class DownloadingViewCtrDelegate
{
public:
    virtual ~DownloadingViewCtrDelegate() = default;
    virtual void reelgrabTaskDidFinished(QVReelgrabTask *task) {}
    // Finished in an earlier run and not in the library yet (see the queue's delegate).
    virtual void reelgrabTaskFinishedEarlier(QVReelgrabTask *task) {}
    virtual void downloadItemCountDidChanged() {}
};

// The "Downloading" tab: the only place that talks to the download-task queue. It creates the
// queue once, keeps it supplied with the download preferences, decides what each new download
// asks for, and shows every task as a row of a node tree (play lists under a group node).
class DownloadingViewCtr : public QObject,
                           public QVReelgrabTaskDispatcherDelegate,
                           public QVReelgrabTaskObserver,
                           public DownloadingListInterface,
                           public DLoadingItemViewCtrDelegate
{
    Q_OBJECT
public:
    // Menu and command actions, as the menus and their validation know them.
    enum class Command {
        Pause, Resume, PauseAll, ResumeAll, RetryAll, Delete, DeleteAll, CopyURL, GotoPage, Expand, Collapse,
        Priority
    };

    // databasePath empty: "Library.db" of the product's support folder.
    explicit DownloadingViewCtr(const QString &databasePath = QString(), QObject *parent = nullptr);
    ~DownloadingViewCtr() override;

    QWidget *view();
    DownloadTableView *tableView() const { return m_tableView; }
    QVReelgrabTaskDispatcher *reelgrabDispatcher();

    void setDelegate(DownloadingViewCtrDelegate *delegate) { m_delegate = delegate; }
    // Counts finished members of a play list (the library); 0 when unset.
    void setPlaylistFinishCounter(std::function<int(const QString &playlistID)> counter);

    void preferencesDidUpdate();
    void setTurboModeState(bool on);
    bool addReelgrabTask(const QString &url, const QVariantMap &params, bool isShowOptions);
    bool isTaskAdd() const override { return m_isTaskAdd; }
    int tasksCount() const { return int(m_downloadTaskNodeArray.size()); }
    bool isAnyTaskDownloading() const;
    bool isAnyTaskRunning() const;
    QString downloadingContextDescription() const;

    // DownloadingListInterface
    void addReelgrabTask(const QString &url, const QVariantMap &params) override;
    void addReelgrabTasks(const QList<QVariantMap> &items, const QString &fromPage, const QVariantMap &params) override;
    void addHandedPages(const QList<QPair<QString, QVariantMap>> &pages) override;
    // Points the items of the main menu's "Download" menu (third, items by their "tag" property)
    // at this list; nothing when the menu bar has no such menu.
    void setMenuTarget() override;

    // The options dialog used on the paste road (tests put their own answer here).
    void setOptionsDialog(DownloadContentRules::OptionsDialog dialog) { m_optionsDialog = std::move(dialog); }

    // Rows and commands.
    void refreshDownloadingItem();
    void updateUi();
    // updateUi once the event loop's turn is over: a task's callback asks for it, and one turn can
    // change thousands of tasks (a queue whose helper program is missing fails whole). At most once
    // every UiIntervalMs: a batch of small files finishes many a second.
    void updateUiSoon();
    static constexpr qint64 UiIntervalMs = 100;
    // Runs work over many tasks with one rebuild of the rows at its end.
    void inOneChange(const std::function<void()> &work);
    void showAddedRowsSoon();
    void showAddedRows();
    // While the stored queue loads: the rows read so far, in the list.
    void showLoadedRows();
    static constexpr int AddPerTurn = 500;
    void addReelgrabTasksInTurns(const QList<QVReelgrabTaskDispatcher::TaskRequest> &requests, const QString &fromPage);
    void addNextTurn();
    // The quit's: every page not yet given its turn goes to the queue before it is stored.
    void addEveryTurnLeft();
    void updateDockIconProgress();
    bool validateCommand(Command command) const;
    void runCommand(Command command);
    void pauseAll();
    void resumeAll();
    void pauseDownloadArray(const QList<DownloadNode::Ptr> &nodes);
    void resumeDownloadArray(const QList<DownloadNode::Ptr> &nodes);
    void deleteDownloadTask(const QList<QVReelgrabTask *> &tasks);
    void clickDeleteMenuItem();
    void clickDeleteAllMenuItem();
    void clickPriorityMenuItem();
    bool isPauseAllEnabled() const;
    bool isResumeAllEnabled() const;
    // Whether a drop carrying this address is taken.
    static bool acceptsDroppedAddress(const QString &address);
    void showActionViewForRow(int row);
    void hideActionView();

    const QList<DownloadNode::Ptr> &taskNodes() const { return m_downloadTaskNodeArray; }
    const QList<DownloadNode::Ptr> &displayNodes() const { return m_displayNodeArray; }
    const QList<DownloadNode::Ptr> &playlistNodes() const { return m_playlistNodeArray; }
    DownloadNode::Ptr nodeForTask(const QVReelgrabTask *task) const;
    std::shared_ptr<DLoadingItemViewCtr> rowForNode(const DownloadNode::Ptr &node);
    QList<int> selectedRows() const;
    void selectRows(const QList<int> &rows);
    QMenu *contextMenu() const { return m_menutableView; }
    MGHoverButton *pauseAllButton() const { return m_pauseAllButton; }
    MGHoverButton *resumeAllButton() const { return m_resumeAllButton; }
    DownloadingActionViewCtrl *actionView() const { return m_downloadingActionViewCtrl; }

    // QVReelgrabTaskDispatcherDelegate
    bool isPlaylistCouldAnalyst(const QString &url, const QVariantMap &params) override { return true; }
    bool reelgrabTaskCouldAdd(QVReelgrabTask *task) override;
    void reelgrabTaskDidAdded(QVReelgrabTask *task) override;
    bool reelgrabTasksCouldAdd(const QList<QVReelgrabTask *> &tasks) override;
    void reelgrabTasksDidAdd(const QList<QVReelgrabTask *> &tasks) override;
    bool reelgrabTaskCouldLoad(QVReelgrabTask *task) override { return true; }
    void reelgrabTaskDidLoad(QVReelgrabTask *task) override;
    void reelgrabTasksDidFinishLoading() override;
    void reelgrabTaskWillbeRemoved(QVReelgrabTask *task) override;
    void reelgrabTaskDidFinished(QVReelgrabTask *task) override;
    void reelgrabTaskFinishedEarlier(QVReelgrabTask *task) override;
    void reelgrabKitUpdateDidComplete2(const QString &info) override;
    void reelgrabTasksStoreDidFail(const QString &why) override;
    void reelgrabTasksStoreDidSucceed() override;
    void reelgrabTasksStoreUsesReserve() override;
    void reelgrabTasksStoreReserveRemade() override;
    void reelgrabTasksStoredQueueUnread(const QString &why) override;
    void reelgrabTasksStoredQueueRead() override;
    // What the bottom bar says of a list the disk did not take; empty while it took it.
    QString unsavedListText() const;

    // QVReelgrabTaskObserver
    void reelgrabDownloadDidReset(QVReelgrabTask *task) override;
    void reelgrabSniffingDidStarted(QVReelgrabTask *task) override;
    void reelgrabDownloadDidStarted(QVReelgrabTask *task) override;
    void reelgrabDownloadDidPaused(QVReelgrabTask *task) override;
    void reelgrabSniffingDidFailed(QVReelgrabTask *task, const QVReelgrabError &error) override;
    void reelgrabDownloadDidFailed(QVReelgrabTask *task, const QVReelgrabError &error) override;
    void reelgrabDownloadDidFinished(QVReelgrabTask *task) override;

    // DLoadingItemViewCtrDelegate
    void downloadingTaskWillDelete(const DownloadNode::Ptr &node) override;
    void downloadingTaskWillPausePlaylist(const DownloadNode::Ptr &node) override;
    void downloadingTaskWillResumePlaylist(const DownloadNode::Ptr &node) override;

    // After a helper update: how the program is started again once this process has ended
    // (program and its arguments); tests put their own here, the default starts it and quits.
    void setRelaunchHandler(std::function<void(const QString &, const QStringList &)> handler)
    {
        m_relaunchHandler = std::move(handler);
    }
    // Arguments of /bin/sh that wait for process pid to end, then run program with arguments.
    static QStringList relaunchArguments(const QString &program, const QStringList &arguments, qint64 pid);

    // "Contents" bit mask of a task on the YouTube site test of the statistics.
    static bool isYouTubeTask(const QVReelgrabTask *task);

private:
    void loadView();
    // At the quit, a list the disk could not take is said before the program ends.
    void tellListNotSaved(const QString &why);
    void addDownloadNodeWithTask(QVReelgrabTask *task);
    // soon: the rows are laid out again with updateUiSoon, not at once.
    void removeNodeOfTask(QVReelgrabTask *task, bool soon = false);
    // nullptr: every task.
    void removeTasks(const QList<QVReelgrabTask *> *tasks);
    // Places the views of the rows in sight (made on first use) and hides the others; with
    // redisplay every placed row shows its node again (after a rebuild of the rows).
    void layoutRowViews(bool redisplay = false);
    void displayRow(const DownloadNode::Ptr &node, DLoadingItemViewCtr &row);
    void scheduleDockUpdate();
    void countFailure(QVReelgrabTask *task, bool sniffing, const QVReelgrabError &error);
    QList<DownloadNode::Ptr> selectedNodes() const;
    static bool isProtected(const QVReelgrabTask *task);
    bool confirmDeletion(int type) const;
    enum class RowButton { Pause,
                           Retry,
                           Resume,
                           Stop };
    // Whether the task's row shows the button, by the task's status.
    static bool isButtonOn(const QVReelgrabTask *task, RowButton button);

    QString m_databasePath;
    std::unique_ptr<QVReelgrabTaskDispatcher> m_reelgrabDispatcher;
    DownloadingViewCtrDelegate *m_delegate = nullptr;
    std::function<int(const QString &)> m_playlistFinishCounter;
    DownloadContentRules::OptionsDialog m_optionsDialog;
    std::function<void(const QString &, const QStringList &)> m_relaunchHandler;
    QList<DownloadNode::Ptr> m_downloadTaskNodeArray;
    QList<DownloadNode::Ptr> m_displayNodeArray;
    QList<DownloadNode::Ptr> m_playlistNodeArray;
    // Look-ups of the two arrays above: a queue of thousands is filed in one pass.
    QHash<const QVReelgrabTask *, DownloadNode::Ptr> m_nodeByTask;
    QHash<QString, DownloadNode::Ptr> m_playlistByID;
    bool m_isTaskAdd = false;
    // Pages taken (a play list, a hand-off) still waiting their turn to reach the queue, in the
    // order they came; each with the page it came from.
    struct TurnLeft
    {
        QList<QVReelgrabTaskDispatcher::TaskRequest> requests;
        QString fromPage;
    };
    QList<TurnLeft> m_turnsLeft;
    bool m_dockUpdatePending = false;
    // The taskbar's progress is drawn at most every DockIntervalMs: every download reports its
    // progress several times a second, and each drawing sends the window's icon to the desktop.
    static constexpr qint64 DockIntervalMs = 250;
    QElapsedTimer m_dockShown;
    // Inside a command over many tasks: the rows are rebuilt once at its end, and leaving nodes
    // are taken out of the arrays together then.
    bool m_inOneChange = false;
    bool m_uiPending = false;
    bool m_uiSoon = false;
    QElapsedTimer m_uiShown;
    // Added tasks are shown at most this often (ms); those in between wait for the timer.
    static constexpr qint64 AddedShowMs = 250;
    QElapsedTimer m_addedShown;
    QTimer m_addedShowTimer;
    QSet<const DownloadNode *> m_leavingNodes;
    // While the stored queue loads: since the rows were last rebuilt.
    QElapsedTimer m_loadShown;
    static constexpr qint64 LoadShowMs = 500;

    QPointer<QWidget> m_view;
    DownloadTableView *m_tableView = nullptr;
    QStandardItemModel *m_model = nullptr;
    QWidget *m_emptyView = nullptr;
    class IntroduceViewCtrl *m_introduceViewCtrl = nullptr;
    MGHoverButton *m_pauseAllButton = nullptr;
    MGHoverButton *m_resumeAllButton = nullptr;
    class QLabel *m_unsavedLabel = nullptr;
    QString m_unsavedText;
    QString m_unreadText; // the stored list could not be read
    // The list is saved in the room kept for it on a full disk; shown while nothing is unsaved.
    QString m_reserveText;
    void showStoreNote();
    QPointer<DownloadingActionViewCtrl> m_downloadingActionViewCtrl;
    QMenu *m_menutableView = nullptr;
    QMap<Command, QAction *> m_menuActions;
    QList<QPointer<QWidget>> m_placedRowViews;      // row views laid out in the viewport now
    QList<int> m_tallRows;                          // rows sized as play-list headers
    std::weak_ptr<DLoadingItemViewCtr> m_actionRow; // the row the action view sits in
};
