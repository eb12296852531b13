// A long stored queue comes back in steps from the event loop: a hand-off from a second
// instance and SIGTERM are answered before its last row is in, only the rows in sight get
// views, and a quit in the middle of the load keeps every stored row. A whole queue failing at
// once costs the list one pass over its rows, not one a task.
#include "SilentReelgrab.h"
#include "StoredQueue.h"

#include "controls/DownloadTableView.h"
#include "controls/MGHoverButton.h"
#include "downloads/DLoadingItemViewCtr.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadingViewCtr.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UnixSignalQuit.h"
#include "platform/UserDefaults.h"
#include "reelgrab/QVReelgrabTask.h"
#include "shell/URLHandOff.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <csignal>
#include <thread>

namespace {

constexpr int Rows = 8000;

// The stored queue's identifiers, in order.
QList<qint64> storedIds(const QString &path)
{
    QList<qint64> ids;
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT DownloadID FROM Downloading ORDER BY DownloadID", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            ids << sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ids;
}

class QueueLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SilentReelgrab::use();
        static int n = 0;
        DataBaseManager library(TestEnvironment::home() + QStringLiteral("/queue-%1").arg(++n));
        ASSERT_TRUE(library.loadDataBase());
        m_path = library.databasePath();
        ASSERT_TRUE(StoredQueue::storePaused(m_path, Rows));
    }
    void TearDown() override { SilentReelgrab::release(); }

    QString m_path;
};

TEST_F(QueueLoad, AHandOffAndSigtermAreAnsweredBeforeTheLastRowIsIn)
{
    std::unique_ptr<DownloadingViewCtr> list;
    int loadedAtSignal = -1, loadedAtHandOff = -1;
    UnixSignalQuit signalQuit([&] { loadedAtSignal = list ? list->tasksCount() : -1; });
    const QString name = QStringLiteral("queue-load-%1").arg(QCoreApplication::applicationPid());
    URLHandOff server(name);
    ASSERT_TRUE(server.listen([&](const QStringList &) { loadedAtHandOff = list ? list->tasksCount() : -1; }));

    list = std::make_unique<DownloadingViewCtr>(m_path);
    list->view()->resize(1000, 600);
    list->view()->show();
    // The load has begun and given the event loop back.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->tasksCount() > 0; }));
    ASSERT_LT(list->tasksCount(), Rows);
    ::raise(SIGTERM);
    std::atomic<bool> sent = false, handed = false;
    std::thread second([&] {
        handed = URLHandOff(name).sendToRunningInstance({QStringLiteral("https://videos.example.com/more")});
        sent = true;
    });
    const bool answered = TestEnvironment::waitFor([&] { return loadedAtSignal >= 0 && loadedAtHandOff >= 0 && sent; });
    second.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(handed);
    EXPECT_LT(loadedAtSignal, Rows) << "SIGTERM waited for the whole queue";
    EXPECT_LT(loadedAtHandOff, Rows) << "the hand-off waited for the whole queue";

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 60000));
    ASSERT_EQ(list->tasksCount(), Rows);
    // Every task has its node; the two play lists hold their members in position order.
    ASSERT_EQ(list->playlistNodes().size(), 2);
    for (const DownloadNode::Ptr &group : list->playlistNodes()) {
        const QList<DownloadNode::Ptr> &members = group->childrenNode();
        EXPECT_GT(members.size(), 800);
        for (qsizetype i = 1; i < members.size(); ++i)
            EXPECT_LE(members[i - 1]->reelgrabTask<QVReelgrabTask>()->indexInPlaylist(),
                      members[i]->reelgrabTask<QVReelgrabTask>()->indexInPlaylist());
    }
    for (QVReelgrabTask *t : list->reelgrabDispatcher()->tasks())
        ASSERT_EQ(list->nodeForTask(t)->reelgrabTask<QVReelgrabTask>().get(), t);
    // Row views only for the rows in sight, not for thousands.
    int views = 0;
    for (const DownloadNode::Ptr &node : list->taskNodes())
        if (auto row = node->downloadingItemViewCtr<DLoadingItemViewCtr>(); row && row->isViewLoaded())
            ++views;
    EXPECT_GT(views, 0);
    EXPECT_LE(views, list->tableView()->viewport()->height() / DLoadingItemViewCtr::RowHeight + 2);
    list.reset();
}

TEST_F(QueueLoad, AQuitInTheMiddleOfTheLoadKeepsEveryStoredRow)
{
    auto list = std::make_unique<DownloadingViewCtr>(m_path);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->tasksCount() > 0; }));
    ASSERT_LT(list->tasksCount(), Rows);
    // The quit road: every helper stopped, the queue stored, the list gone.
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    list.reset();
    const QList<qint64> ids = storedIds(m_path);
    ASSERT_EQ(ids.size(), Rows);
    EXPECT_EQ(ids.first(), 1);
    EXPECT_EQ(ids.last(), Rows);

    // The next start brings all of them back.
    list = std::make_unique<DownloadingViewCtr>(m_path);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->tasksCount() == Rows; }, 60000));
    list.reset();
    EXPECT_EQ(storedIds(m_path).size(), Rows);
}

// Delete All and Pause All given while the queue still loads reach the rows not read yet too:
// deleted rows never come back, and with resuming at start on, later rows come in paused.
TEST_F(QueueLoad, DeleteAllAndPauseAllDuringTheLoadReachTheRowsNotYetRead)
{
    UserDefaults::standard().setBool(QStringLiteral("isAutoResumeTask"), true);
    {
        auto list = std::make_unique<DownloadingViewCtr>(m_path);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->tasksCount() > 0; }));
        ASSERT_TRUE(list->reelgrabDispatcher()->isLoadingTasks());
        list->reelgrabDispatcher()->pauseTasks(nullptr);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 60000));
        ASSERT_EQ(list->tasksCount(), Rows);
        int notPaused = 0;
        for (QVReelgrabTask *t : list->reelgrabDispatcher()->tasks())
            notPaused += t->downloadStatus() != QVReelgrabTaskStatusPaused;
        EXPECT_EQ(notPaused, 0);
    }
    UserDefaults::standard().setBool(QStringLiteral("isAutoResumeTask"), false);

    auto list = std::make_unique<DownloadingViewCtr>(m_path);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->tasksCount() > 0; }));
    ASSERT_TRUE(list->reelgrabDispatcher()->isLoadingTasks());
    list->reelgrabDispatcher()->removeTasks(nullptr);
    EXPECT_FALSE(list->reelgrabDispatcher()->isLoadingTasks());
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_EQ(list->tasksCount(), 0);
    list.reset();
    EXPECT_EQ(storedIds(m_path).size(), 0);
}

// With no helper program every resumed task fails to launch. The list's whole-row work (rows,
// buttons) follows once a turn of the event loop, not once per failure, which made the wait grow
// with the square of the queue; and the failures come in slices, the list showing them between.
TEST_F(QueueLoad, AWholeQueueFailingToLaunchRebuildsTheListOnceATurn)
{
    struct Passes : DownloadingViewCtrDelegate
    {
        std::function<void()> seen;
        int count = 0;
        void downloadItemCountDidChanged() override
        {
            ++count;
            seen();
        }
    } passes;
    QVReelgrabTask::setHelperExecutable(TestEnvironment::home() + QStringLiteral("/no-such-dir/Reelgrab"));
    QWidget window; // the menus' commands are for a list inside a window
    auto *holder = new QWidget(&window);
    auto list = std::make_unique<DownloadingViewCtr>(m_path);
    list->view()->setParent(holder);
    list->view()->resize(1000, 600);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 60000));
    ASSERT_EQ(list->tasksCount(), Rows);
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_TRUE(list->resumeAllButton()->isEnabled());
    EXPECT_FALSE(list->validateCommand(DownloadingViewCtr::Command::RetryAll));

    const auto failed = [&] {
        int n = 0;
        for (QVReelgrabTask *t : list->reelgrabDispatcher()->tasks())
            n += t->downloadStatus() == QVReelgrabTaskStatusFailed;
        return n;
    };
    bool shownMidway = false;
    passes.seen = [&] {
        const int n = failed();
        shownMidway = shownMidway || (n > 0 && n < Rows);
    };
    list->setDelegate(&passes);
    list->resumeAll();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return failed() == Rows; }, 120000)) << failed() << " failed";
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_LT(passes.count, Rows / 100) << "the list was rebuilt for each failed task";
    EXPECT_TRUE(shownMidway) << "the whole queue failed in one turn of the event loop";
    // After the last turn the list shows the failures: nothing to resume, everything to retry.
    EXPECT_FALSE(list->resumeAllButton()->isEnabled());
    EXPECT_TRUE(list->validateCommand(DownloadingViewCtr::Command::RetryAll));
    list->setDelegate(nullptr);
    list.reset();
}

} // namespace
