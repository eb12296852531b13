#pragma once

#include "reelgrab/QVReelgrabTask.h"

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class DiskReserve;

// Told of the queue's life, always on the main thread. Answers default to yes.
class QVReelgrabTaskDispatcherDelegate
{
public:
    virtual ~QVReelgrabTaskDispatcherDelegate() = default;
    virtual bool isPlaylistCouldAnalyst(const QString &url, const QVariantMap &params) { return true; }
    virtual bool reelgrabTaskCouldAdd(QVReelgrabTask *task) { return true; }
    virtual void reelgrabTaskDidAdded(QVReelgrabTask *task) {}
    virtual bool reelgrabTasksCouldAdd(const QList<QVReelgrabTask *> &tasks) { return true; }
    // Optional: nothing means "not implemented", and reelgrabTasksCouldAdd answers instead.
    virtual std::optional<bool> reelgrabTasksCouldAddFrom(const QList<QVReelgrabTask *> &tasks, const QString &from)
    {
        return std::nullopt;
    }
    virtual void reelgrabTasksDidAdd(const QList<QVReelgrabTask *> &tasks) {}
    virtual bool reelgrabTaskCouldLoad(QVReelgrabTask *task) { return true; }
    virtual void reelgrabTaskDidLoad(QVReelgrabTask *task) {}
    // Every stored task has been handed over (after the last reelgrabTaskDidLoad).
    virtual void reelgrabTasksDidFinishLoading() {}
    virtual void reelgrabTaskWillbeRemoved(QVReelgrabTask *task) {}
    virtual void reelgrabTaskDidFinished(QVReelgrabTask *task) {}
    // A stored task whose download finished in an earlier run but is not in the library yet (its
    // record could not be written then): it is not downloaded again; the queue keeps it as
    // finished until the library holds its file.
    virtual void reelgrabTaskFinishedEarlier(QVReelgrabTask *task) {}
    virtual void reelgrabKitUpdateDidComplete2(const QString &info) {}
    // A store of the queue wrote nothing (why: a sentence for the user), or, after such a
    // failure, a store wrote the queue as it stands: the window says at once that what it shows
    // is not what the next start lists, and says no more once it is.
    // Each new edit a store could not take is told again, not only the first.
    virtual void reelgrabTasksStoreDidFail(const QString &why) {}
    virtual void reelgrabTasksStoreDidSucceed() {}
    // The disk filled and the queue is now stored in the room kept for it (told once a time it
    // is given back), and that room is kept again once the disk has room.
    // The stored queue could not be read at a start or after (why: the reader's words): told
    // once until it is read; nothing is stored over it meanwhile. Then it is read again.
    virtual void reelgrabTasksStoredQueueUnread(const QString &why) {}
    virtual void reelgrabTasksStoredQueueRead() {}
    virtual void reelgrabTasksStoreUsesReserve() {}
    virtual void reelgrabTasksStoreReserveRemade() {}
};

// The queue of download tasks: runs at most "download-max-tasks" helpers at once, starts the next
// waiting task whenever one leaves the running set, stores unfinished tasks in the "Downloading"
// table of the library database and brings them back at the next start.
class QVReelgrabTaskDispatcher : public QObject, public QVReelgrabTaskDispatchProtocol
{
    Q_OBJECT
public:
    // Content classes of an address.
    enum : int { ContentRefused = 0, ContentOrdinaryPage = 2, ContentAddAtOnce = 16 };
    // Longer addresses are refused whatever road brought them (the URL-event decoder's bound):
    // one would be stored in Library.db and reshaped on every row update.
    static constexpr int MaxAddressLength = 8192;

    explicit QVReelgrabTaskDispatcher(const QVariantMap &preference, QObject *parent = nullptr);
    ~QVReelgrabTaskDispatcher() override;

    void setDelegate(QVReelgrabTaskDispatcherDelegate *delegate) { m_delegate = delegate; }
    void setObjectForPreferenceKey(const QVariant &value, const QString &key);
    QVariant preference(const QString &key) const { return m_preferences.value(key); }
    int maxRunningTasks() const;

    // Brings the stored queue back before it returns.
    bool loadReelgrabTasksCompatibleDatabase(const QString &path);
    // The same in steps from the event loop (at most LoadStepRows rows or about LoadStepMs at
    // a time), so the program keeps answering while a long queue comes in. Rows not read yet
    // stay in the file through every write of the queue, also when the load is cut short
    // (cancelAllTasks, the end of the queue).
    bool beginLoadingReelgrabTasks(const QString &path);
    bool isLoadingTasks() const { return bool(m_load); }
    // The stored queue could not be read (a disk too full or failing for SQLite to read it): it
    // is read again after LoadAgainMs (twice as long after each failure, up to MaxLoadAgainMs)
    // and before every store, and nothing is stored over it until it is, so its rows (finished
    // downloads among them) are never replaced by a queue that does not hold them.
    bool isStoredQueueUnread() const { return m_unread; }
    static constexpr int LoadAgainMs = 5000;
    static constexpr int MaxLoadAgainMs = 60000;
    void setLoadAgainIntervalForTesting(int ms);
    // A change of the queue not written to the file yet (its store is due or under way).
    bool hasStoreDue() const { return m_storeTimer.isActive() || m_storeRetryTimer.isActive() || m_storing; }
    // A store is being copied or written.
    bool isStoring() const { return bool(m_storing); }
    // A store commits, lets go of the file's write lock and then syncs what it wrote to the
    // disk; hook runs between the two, on the store's thread.
    static void setBeforeLogSyncForTesting(std::function<void()> hook);
    static constexpr int LoadStepRows = 256;
    static constexpr int LoadStepMs = 10;
    // Launches that fail at once (no helper program) in one turn of the event loop at most.
    static constexpr int LaunchFailuresPerTurn = 1000;
    int userSelectedContentOfURL(const QString &url) const;
    bool addReelgrabTask(const QString &url, const QVariantMap &params);
    bool addReelgrabTasks(const QStringList &urls, const QString &from, const QVariantMap &params);
    // Pages each with parameters of its own (one start's addresses from the browser extension
    // and plain ones), added with one store as a play list's items are.
    using TaskRequest = QPair<QString, QVariantMap>;
    bool addReelgrabTasks(const QList<TaskRequest> &requests, const QString &from);
    // nullptr: every task.
    void pauseTasks(const QList<QVReelgrabTask *> *tasks);
    void restartTasks(const QList<QVReelgrabTask *> *tasks);
    void removeTasks(const QList<QVReelgrabTask *> *tasks);
    void rearrange(const QList<QVReelgrabTask *> &order);
    // Ends every helper and writes the queue: false when it could not be written
    // (storeFailure() says why); the file then keeps the queue as it was last written.
    bool cancelAllTasks();

    QList<QVReelgrabTask *> tasks() const;
    int runningTaskCount() const;
    // Writes the queue now (synchronize() coalesces writes that come in a burst). A write that
    // fails (a full disk) is tried again after StoreRetryMs.
    bool storeNow();
    // Why the last storeNow() wrote nothing, as a sentence for the user; empty after a store.
    QString storeFailure() const { return m_storeFailure; }
    static constexpr int StoreRetryMs = 30000;
    // Room kept beside the file for stores on a full disk: given back when a store finds no
    // room, made again (looked for every ReserveCheckMs) once the disk has room for it and as
    // much again. Empty before a file is named.
    QString reservePath() const;
    static constexpr int ReserveCheckMs = 2000;
    // The store a change brings: the rows are copied here in steps of at most StoreStepMs and
    // written on a thread of the store's own, so a long queue keeps the window answering.
    static constexpr qint64 StoreStepMs = 20;
    // Finished tasks whose file the library table does not hold yet (its record could not be
    // written): each stays in the queue table as a finished row, which the next start moves
    // across (LibrarySchema::moveFinishedQueueRows), until a write of the queue finds the file
    // in the library, or finds its row taken away (the library takes it when it records the
    // file).
    int unrecordedFinishedCount() const { return int(m_finished.size()); }

    // QVReelgrabTaskDispatchProtocol
    void attachNextTask() override;
    // A change is stored StoreDelayMs after it (progress comes in bursts); what the user sets is
    // stored at once (storeSoon).
    void synchronize() override;
    void storeSoon() override;
    static constexpr int StoreDelayMs = 500;
    void reelgrabTaskDidFinished(QVReelgrabTask *task) override;
    void removeReelgrabTask(QVReelgrabTask *task) override;
    // Watches the disk the task failed on (the fuller of its download folder's and the work
    // folder's) every RoomCheckMs, and starts the task again once RoomGrowthBytes more are free
    // than when it failed; a task that fails for room again waits again, from the new level.
    // A folder of the task's that takes no file at all (read-only, refused, gone) is watched the
    // same way until it takes one; a task about to start on such a folder waits so too, and is
    // never failed for it.
    void reelgrabTaskNeedsRoom(QVReelgrabTask *task) override;
    static constexpr int RoomCheckMs = 2000;
    static constexpr qint64 RoomGrowthBytes = 1024 * 1024;
    void setRoomCheckIntervalForTesting(int ms);
    int tasksWaitingForRoom() const { return int(m_roomWaits.size()); }
    QVReelgrabSpareHelper *takeSpareHelper(const QString &executable, const QStringList &arguments,
                                           const QString &pageUrl) override;

    // With "download-spare-helper" on, helpers are kept started, connected and waiting, and the
    // next task to run takes one (then another is started): one while nothing waits to run, and
    // while tasks wait as many as may run at once, so a batch of small files never waits for a
    // helper's start. A spare has a page browser started only for a task whose page is to be
    // run, and while nothing waits only within IdleBrowserMs of the last page asked for (or of
    // the queue's start): an idle program keeps no browser.
    bool hasReadySpareHelper() const;
    // The first ready spare's, else the first's; 0 for none.
    qint64 spareHelperProcessId() const;
    int spareHelperCount() const;
    // Of the spares, those with a page browser.
    int spareHelpersWithPageBrowser() const;
    static constexpr int IdleBrowserMs = 60000;
    void setIdleBrowserForTesting(int ms);

private:
    void scheduleSpareHelper(int delayMs);
    // Starts and ends spares until there are as many of each kind as the queue wants.
    void balanceSpares();
    void startSpareHelper(bool pageBrowser);
    void endSpareHelpers();
    bool keepsSpareHelper() const;
    // id 0: a new identifier.
    QVReelgrabTask *makeTask(const QString &url, const QVariantMap &params, qint64 id = 0);
    void enqueue(QVReelgrabTask *task);
    void drop(QVReelgrabTask *task);
    void scheduleRun();
    void runWaitingTasks();
    bool isRunning(QVReelgrabTask *task) const;
    void writeClientPreferences() const;
    qint64 nextTaskId();
    // Makes sure count identifiers are reserved (one write for all of them).
    void reserveTaskIds(int count);
    bool isQueued(const QVReelgrabTask *task) const;
    bool openStoredQueue(const QString &path);
    // Reads and hands over up to maxRows stored rows; false once every row is read.
    bool loadStep(int maxRows, qint64 maxMs);
    void endLoading();
    void placeLoadedTasks(const QList<QPair<QPointer<QVReelgrabTask>, qint64>> &placed);
    bool m_rearrangedWhileLoading = false;
    void loadFailed(const QString &why);
    // Reads what is still unread of the stored queue; true once all of it is read.
    bool loadAgain();

    QVReelgrabTaskDispatcherDelegate *m_delegate = nullptr;
    QVariantMap m_preferences;
    QList<QVReelgrabTask *> m_tasks;  // queue order; owned (children)
    QSet<QVReelgrabTask *> m_resumed; // waiting or queued tasks whose live helper was told to go on
    QList<QVReelgrabTask *> m_finished;      // finished, not seen in the library yet; owned (children)
    QSet<QVReelgrabTask *> m_finishedStored; // those whose finished row was written
    QString m_databasePath;
    QString m_storeFailure;
    QTimer m_runTimer;
    QTimer m_storeTimer;
    QTimer m_storeRetryTimer;
    qint64 m_lastTaskId = 0;
    // Identifiers reserved in the file and not handed out yet: m_idsFrom up to m_idsTo.
    qint64 m_idsFrom = 1;
    qint64 m_idsTo = 0;
    // While addReelgrabTasks runs: the default folder, looked up once for all its tasks.
    QString m_bulkFolder;
    // While removeTasks runs: the tasks it took out, left in m_tasks until its end.
    QSet<QVReelgrabTask *> *m_leaving = nullptr;
    // Tasks taken out, freed a batch a turn: Delete All over thousands would hold the window.
    QList<QPointer<QVReelgrabTask>> m_released;
    QTimer m_releaseTimer;
    void releaseBatch();
    struct Loading;
    std::unique_ptr<Loading> m_load;
    struct Snapshot;
    struct StoreResult;
    void storeInSteps();
    void copyStep();
    bool snapshotStep(Snapshot &snapshot, qint64 maxMs);
    void startSnapshot(Snapshot &snapshot);
    void applyStore(const Snapshot &snapshot, const StoreResult &result);
    // Tells the delegate a store's outcome when it differs from the last one told.
    // newEdit: a store that held an edit the user (or a task) just made, said each time.
    void tellStored(bool stored, const QString &why, bool newEdit = false);
    bool m_toldNotStored = false;
    // An edit was made since the last store began.
    bool m_editDue = false;
    static void write(const QString &path, DiskReserve *reserve, const Snapshot &snapshot, StoreResult *result);
    void keepReserve();
    std::shared_ptr<DiskReserve> m_reserve;
    bool m_reserveGiven = false; // given back for a store, not made again yet
    QTimer m_reserveTimer;
    QString m_toldWhy;
    void waitForStoreThread();
    // The store being copied (m_storeThread not running) or written (running); its result.
    std::unique_ptr<Snapshot> m_storing;
    std::unique_ptr<StoreResult> m_stored;
    std::thread m_storeThread;
    bool m_storeAgain = false;
    // Stored rows with m_unreadAfter < DownloadID <= m_unreadUpTo have not been read yet.
    qint64 m_unreadAfter = 0;
    qint64 m_unreadUpTo = 0;
    // Pause All during a load: rows read after it come in paused.
    bool m_pauseUnread = false;
    QTimer m_loadTimer;
    bool m_unread = false;
    QTimer m_loadAgainTimer;
    int m_loadAgainMs = LoadAgainMs;
    // While a queue that could not be read is read again: identifiers this run gave its own
    // tasks meanwhile (taken from nothing, they may be stored rows' too).
    QSet<qint64> m_idsOfThisRun;
    struct RoomWait
    {
        QPointer<QVReelgrabTask> task;
        QString folder;   // on the disk that lacked room
        qint64 freeBytes; // free there when the task failed
        bool writes = false; // waits for the folder to take writes, not for room
    };
    void watchForWrites(QVReelgrabTask *task, const QString &folder);
    QList<RoomWait> m_roomWaits;
    QTimer m_roomTimer;
    void checkRoom();
    QList<QPointer<QVReelgrabSpareHelper>> m_spares;
    QTimer m_spareTimer;
    int m_spareFailures = 0;
    // Running while a page browser is worth keeping in the spare though nothing waits.
    QTimer m_browserLinger;
};
