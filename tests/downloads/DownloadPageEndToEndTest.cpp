// The Download page with real helper processes downloading from a loopback server: paste, rows
// with progress, pause and resume, the hand-off to the library, failures, deletes, and a picture.
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "downloads/DLoadingItemViewCtr.h"
#include "controls/ShowTipMessage.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DatabaseLibraryHandoff.h"
#include "downloads/DownloadViewCtrl.h"
#include "downloads/DownloadedItem.h"
#include "downloads/store/LibrarySchema.h"
#include "feedback/FeedBackSendJob.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "platform/log/ScribletLogger.h"
#include "shell/FailedDownloadLog.h"
#include "shell/GolobFun.h"
#include "shell/QuitCheckDialogboxController.h"
#include "shell/UIManager.h"
#include "shell/URLEventDecoder.h"

#include "LoopbackServer.h"
#include "support/AwayDisk.h"
#include "support/NotificationServer.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sqlite3.h>

namespace {
bool shown(const MGHoverButton *b) { return b && !b->isHidden() && b->isEnabled(); }

QByteArray makeClip() { return TestEnvironment::noisyVideoClip(); }

// Paste clicks less than 800 ms apart are dropped; the test's clock moves on a second a paste.
struct SteppingClock : dispatch::Clock
{
    mutable qint64 now = 1'000'000;
    qint64 nowMs() const override { return now += 1000; }
};

class DownloadPageEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QVReelgrabTask::setHelperExecutable(QStringLiteral(REELGRAB_PROGRAM));
        dispatch::Clock::setForTesting(&clock);
        m_clip = makeClip();
        ASSERT_GT(m_clip.size(), 500000);
        static int n = 0;
        ++n;
        m_folder = TestEnvironment::home() + QStringLiteral("/Movies/page-%1").arg(n);
        QDir().mkpath(m_folder);
        UserDefaults &d = UserDefaults::standard();
        d.setString(QStringLiteral("downloadedSavePath"), m_folder);
        d.setInteger(QStringLiteral("numberOfDownload"), 2);
        d.setBool(QStringLiteral("isAutoResumeTask"), true);
        d.setBool(QStringLiteral("AlertWhenDeleteDownloading"), true);
        m_db = std::make_unique<DataBaseManager>(TestEnvironment::home() + QStringLiteral("/library-%1").arg(n));
        m_databaseFile = m_db->databasePath();
        auto library = std::make_unique<DatabaseLibraryHandoff>(m_db.get());
        m_library = library.get();
        page = std::make_unique<DownloadViewCtrl>(std::move(library), m_db->databasePath());
        window.setCentralWidget(page->view());
        status = new QLabel(&window);
        window.statusBar();
        page->setStateInfoLable(status);
        window.resize(1100, 640);
        window.show();
    }
    void TearDown() override
    {
        QuitCheckDialogboxController::setRunHookForTesting(nullptr);
        if (page)
            page->downloadingList()->reelgrabDispatcher()->cancelAllTasks();
        page.reset();
        dispatch::Clock::setForTesting(nullptr);
        QVReelgrabTask::setHelperExecutable(QString());
    }
    void serve(const std::string &path, int64_t bytesPerSecond, int status = 200, bool ranges = true)
    {
        LoopbackServer::Resource r;
        r.ranges = ranges;
        r.body = status == 200 ? std::string(m_clip.constData(), size_t(m_clip.size())) : std::string("not here");
        r.contentType = status == 200 ? "video/mp4" : "text/plain";
        r.bytesPerSecond = bytesPerSecond;
        r.status = status;
        m_server.add(path, r);
    }
    QString url(const std::string &path) { return QString::fromStdString(m_server.url(path)); }
    void paste(const QString &text)
    {
        QApplication::clipboard()->setText(text);
        page->pasteUrl();
    }
    // A download of path finished while another program holds the library file's lock (other,
    // held until the caller lets it go): the file the library could not record.
    void finishWhileTheLibraryIsLocked(const std::string &path, sqlite3 **other, QString *file)
    {
        serve(path, 0);
        m_server.gate(path, m_clip.size() - 4096);
        ASSERT_TRUE(m_db->getAllDownloadedItems().has_value()); // open before the lock
        paste(url(path));
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] { return sqlNumber("SELECT COUNT(*) FROM Downloading WHERE Size > 0 AND Status = 5") == 1; }, 60000));
        ASSERT_EQ(sqlite3_open(QFile::encodeName(m_databaseFile).constData(), other), SQLITE_OK);
        sqlite3_busy_timeout(*other, 10000);
        ASSERT_EQ(sqlite3_exec(*other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        m_server.release(path);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !page->pendingRecordTold().isEmpty(); }, 60000));
        *file = page->pendingRecordTold();
    }
    DownloadingViewCtr &list() { return *page->downloadingList(); }
    QVReelgrabTask *taskOf(const QString &address)
    {
        for (QVReelgrabTask *t : list().reelgrabDispatcher()->tasks())
            if (t->storedPageUrl() == address)
                return t;
        return nullptr;
    }
    std::shared_ptr<DLoadingItemViewCtr> rowOf(QVReelgrabTask *t) { return list().rowForNode(list().nodeForTask(t)); }
    static bool downloading(QVReelgrabTask *t) { return t && t->downloadStatus() == 5 && t->downloadedSize() > 100000; }
    // One statement on the library file, beside the application's own connection (if any). The
    // page stores its queue at any time: wait for its write lock as the application waits for ours.
    bool sql(const char *statement)
    {
        sqlite3 *db = nullptr;
        const bool ok = sqlite3_open(QFile::encodeName(m_databaseFile).constData(), &db) == SQLITE_OK
                        && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
                        && sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
    qint64 sqlNumber(const char *query)
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        qint64 value = -1;
        if (sqlite3_open(QFile::encodeName(m_databaseFile).constData(), &db) == SQLITE_OK
            && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
            && sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }
    // Held just before its end until the queue has noted it and its size, the download then
    // finishes while neither the library's record nor the queue's row can be written (their
    // inserts fail as on a full disk). Its file, whole at its name.
    QString finishWhileTheDiskFills(const std::string &path)
    {
        serve(path, 0);
        m_server.gate(path, m_clip.size() - 4096);
        const QString address = url(path);
        const int before = m_library->displayItemCount();
        paste(address);
        if (!taskOf(address))
            return {};
        const QByteArray noted = "SELECT COUNT(*) FROM Downloading WHERE Size > 0 AND Status = 5 AND PageURL = '"
                                 + address.toUtf8() + "'";
        if (!TestEnvironment::waitFor([&] { return sqlNumber(noted.constData()) == 1; }, 60000)
            || !sql("CREATE TRIGGER fullLibrary BEFORE INSERT ON Downloaded BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
            || !sql("CREATE TRIGGER fullQueue BEFORE INSERT ON Downloading BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"))
            return {};
        m_server.release(path);
        if (!TestEnvironment::waitFor([&] { return m_library->displayItemCount() == before + 1; }, 60000))
            return {};
        return m_library->items().last()->filePath();
    }
    // The quit; roomForTheRecord false: not even the small file of kept records can be written.
    void quit(bool roomForTheRecord)
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = old;
        full.rlim_cur = 16;
        if (!roomForTheRecord)
            ::setrlimit(RLIMIT_FSIZE, &full);
        NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
        m_unrecordedAtQuit = page->unrecordedToldAtQuit();
        m_keptAtQuit = page->unrecordedKeptAtQuit();
        page->downloadingList()->reelgrabDispatcher()->cancelAllTasks();
        page.reset();
        m_library = nullptr;
    }
    // The next start, on the same library; returns once the queue is read.
    bool startAgain()
    {
        const QString folder = m_db->workSpaceDir();
        m_db.reset();
        m_db = std::make_unique<DataBaseManager>(folder);
        m_db->setRetryIntervalForTesting(200);
        auto library = std::make_unique<DatabaseLibraryHandoff>(m_db.get());
        m_library = library.get();
        page = std::make_unique<DownloadViewCtrl>(std::move(library), m_db->databasePath());
        window.setCentralWidget(page->view());
        return TestEnvironment::waitFor([&] { return !list().reelgrabDispatcher()->isLoadingTasks(); }, 60000);
    }
    void expectIdentical(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(f.readAll() == m_clip) << path.toStdString();
    }

    SteppingClock clock;
    QStringList m_unrecordedAtQuit; // what the last quit() told
    bool m_keptAtQuit = false;
    LoopbackServer m_server;
    QByteArray m_clip;
    QString m_folder;
    std::unique_ptr<DataBaseManager> m_db;
    QString m_databaseFile;
    DatabaseLibraryHandoff *m_library = nullptr;
    QMainWindow window;
    QLabel *status = nullptr;
    std::unique_ptr<DownloadViewCtrl> page;
};

TEST_F(DownloadPageEndToEnd, PastedAddressShowsProgressPausesResumesFinishesAndReachesTheLibrary)
{
    serve("/paste.mp4", 250000);
    const QString address = url("/paste.mp4");
    paste(QStringLiteral("  ") + address + QStringLiteral("\nsecond line"));
    ASSERT_EQ(list().tasksCount(), 1);
    EXPECT_EQ(status->text(), QStringLiteral("1 items"));
    QVReelgrabTask *task = taskOf(address);
    ASSERT_TRUE(task);
    auto row = rowOf(task);
    ASSERT_TRUE(row);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return downloading(task) && row->progressValue() > 0; }, 60000));
    EXPECT_TRUE(row->statusText().contains(QLatin1String(" of "))) << row->statusText().toStdString();
    EXPECT_TRUE(row->isPercentVisible());

    row->clickPause();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return task->downloadStatus() == QVReelgrabTaskStatusPaused; }, 20000));
    EXPECT_TRUE(row->statusText().endsWith(QLatin1String(" - paused"))) << row->statusText().toStdString();
    EXPECT_TRUE(list().isResumeAllEnabled());
    row->clickResume();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_library->displayItemCount() == 1; }, 120000));
    EXPECT_EQ(list().tasksCount(), 0);
    const auto stored = m_db->getAllDownloadedItems();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first()->pageURL(), address);
    expectIdentical(stored->first()->filePath());
    EXPECT_TRUE(stored->first()->filePath().startsWith(m_folder + QLatin1Char('/')));
}

// A download that finishes while the library cannot write its record (a full disk) stays
// finished in the library, the user is told, and once there is room again and the application
// starts anew the file is in the library table.
TEST_F(DownloadPageEndToEnd, ADownloadFinishedOnAFullDiskReachesTheLibraryAfterARestart)
{
    serve("/full.mp4", 0);
    ASSERT_TRUE(sql("CREATE TRIGGER full BEFORE INSERT ON Downloaded BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    paste(url("/full.mp4"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_library->displayItemCount() == 1; }, 60000));
    const QString file = m_library->items().first()->filePath();
    expectIdentical(file);
    EXPECT_EQ(m_db->pendingRecordCount(), 1);
    EXPECT_EQ(page->pendingRecordTold(), file);
    EXPECT_TRUE(m_db->getAllDownloadedItems()->isEmpty());

    // Quit without room: tried once more, still refused, and the user is told which file.
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    EXPECT_EQ(page->unrecordedToldAtQuit(), QStringList{file});
    // Room again; start anew.
    page->downloadingList()->reelgrabDispatcher()->cancelAllTasks();
    page.reset();
    const QString folder = m_db->workSpaceDir();
    m_db.reset();
    ASSERT_TRUE(sql("DROP TRIGGER full"));
    m_db = std::make_unique<DataBaseManager>(folder);
    const auto stored = m_db->getAllDownloadedItems();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first()->filePath(), file);
    EXPECT_EQ(stored->first()->videoSize(), m_clip.size());
    EXPECT_EQ(stored->first()->pageURL(), url("/full.mp4"));
}

// The disk fills as a download finishes: neither the library's record, nor the queue's row, nor
// the record kept for the next start can be written. The quit promises nothing it could not
// write, and the next start, with room again, lists the file without asking the server again.
TEST_F(DownloadPageEndToEnd, ADiskThatFillsAtTheFinishListsTheFileAtTheNextStartWithoutARequest)
{
    const std::string path = "/fills.mp4";
    const QString file = finishWhileTheDiskFills(path);
    ASSERT_FALSE(file.isEmpty());
    expectIdentical(file);
    EXPECT_EQ(sqlNumber("SELECT Status FROM Downloading"), 5) << "the row still says Downloading";

    // Quit on a disk with no room even for the small record file: nothing is promised.
    quit(false);
    EXPECT_EQ(m_unrecordedAtQuit, QStringList{file});
    EXPECT_FALSE(m_keptAtQuit);
    const QFileInfo kept(m_db->pendingRecordsPath());
    EXPECT_TRUE(!kept.exists() || kept.size() > 0) << "no empty record file in place of a record";

    ASSERT_TRUE(sql("DROP TRIGGER fullLibrary"));
    ASSERT_TRUE(sql("DROP TRIGGER fullQueue"));
    const int requests = m_server.requests(path);

    // Room again; start anew.
    ASSERT_TRUE(startAgain());
    EXPECT_EQ(list().tasksCount(), 0) << "nothing to download again";
    EXPECT_EQ(m_server.requests(path), requests);
    const auto stored = m_db->getAllDownloadedItems();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first()->filePath(), file);
    EXPECT_EQ(stored->first()->pageURL(), url(path));
    EXPECT_EQ(sqlNumber("SELECT COUNT(*) FROM Downloading"), 0);
}

// The disk is still full at the next start, whether or not the quit could note the file for it:
// the finished file is not fetched again. It is in the library at once, the user is told its
// record waits, and the record is written in the same session once there is room.
TEST_F(DownloadPageEndToEnd, AFileFinishedOnAFullDiskIsNotFetchedAgainWhileTheDiskStaysFull)
{
    const struct
    {
        const char *path;
        bool roomForTheRecord;
    } cases[] = {{"/still-full-noted.mp4", true}, {"/still-full-unnoted.mp4", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString file = finishWhileTheDiskFills(c.path);
        ASSERT_FALSE(file.isEmpty());
        quit(c.roomForTheRecord);
        EXPECT_EQ(m_unrecordedAtQuit, QStringList{file});
        EXPECT_EQ(m_keptAtQuit, c.roomForTheRecord);
        const int requests = m_server.requests(c.path);

        // Still full: neither the queue's row nor the library's record can be written.
        ASSERT_TRUE(startAgain());
        EXPECT_EQ(list().tasksCount(), 0) << "nothing to download again";
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_library->displayItemCount() == 1; }, 20000));
        EXPECT_EQ(m_library->items().first()->filePath(), file);
        EXPECT_EQ(page->pendingRecordTold(), file);
        EXPECT_EQ(m_db->pendingRecordCount(), 1);
        expectIdentical(file);

        // Room again: the record is written by the retry, the queue lets its row go.
        ASSERT_TRUE(sql("DROP TRIGGER fullLibrary"));
        ASSERT_TRUE(sql("DROP TRIGGER fullQueue"));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_db->pendingRecordCount() == 0; }, 20000));
        const QByteArray recorded = "SELECT COUNT(*) FROM Downloaded WHERE FilePath = '" + file.toUtf8() + "'";
        EXPECT_EQ(sqlNumber(recorded.constData()), 1);
        ASSERT_TRUE(list().reelgrabDispatcher()->storeNow());
        EXPECT_EQ(sqlNumber("SELECT COUNT(*) FROM Downloading"), 0);
        EXPECT_EQ(m_server.requests(c.path), requests) << "the file was never asked for again";

        // Nothing is left for the next start either.
        quit(true);
        EXPECT_TRUE(m_unrecordedAtQuit.isEmpty());
        ASSERT_TRUE(startAgain());
        EXPECT_EQ(list().tasksCount(), 0);
        EXPECT_EQ(sqlNumber(recorded.constData()), 1);
        EXPECT_EQ(m_server.requests(c.path), requests);
    }
}

// The library file is locked by another program as a download finishes and at quit, on a disk
// with room: the user is told of the lock, not of a full disk.
TEST_F(DownloadPageEndToEnd, ALockedLibraryIsToldAsALockNotAsAFullDisk)
{
    sqlite3 *other = nullptr;
    QString file;
    ASSERT_NO_FATAL_FAILURE(finishWhileTheLibraryIsLocked("/locked.mp4", &other, &file));
    const QString lock = QStringLiteral("The library file is locked by another program");
    EXPECT_EQ(page->pendingRecordText(), lock + QStringLiteral(": \"%1\" is downloaded but not yet saved in the library.\n"
                                                               "It is saved as soon as the library can be written again.")
                                                    .arg(QFileInfo(file).fileName()));
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    EXPECT_EQ(page->unrecordedTextAtQuit(),
              lock + QStringLiteral(": these downloads are not in the library yet; the next start adds them:\n") + file);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

namespace {

// The page with the desktop's session bus its own: the bus is chosen once a process, so before
// the page is made.
class DownloadPageWithNotices : public DownloadPageEndToEnd
{
protected:
    void SetUp() override
    {
        const QString bus = TestEnvironment::privateSessionBus();
        if (bus.isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toUtf8());
        notices = std::make_unique<NotificationServer>(bus);
        ASSERT_TRUE(notices->ok());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the session bus was chosen before the test";
        DownloadPageEndToEnd::SetUp();
    }
    std::unique_ptr<NotificationServer> notices;
};

} // namespace

// A download left out of the library at quit, named with a sign no desktop font has (a
// full-width "？"): the desktop's notice names its file in the plain form it can draw, and the
// terminal keeps the real path.
TEST_F(DownloadPageWithNotices, ADownloadLeftOutOfTheLibraryIsNoticedInGlyphsTheDesktopHas)
{
    const QString sign = QStringLiteral("\uff1f");
    if (PlainGlyphs::missing(sign, QGuiApplication::font()).isEmpty())
        GTEST_SKIP() << "the desktop's fonts draw the full-width sign";
    sqlite3 *other = nullptr;
    QString file;
    ASSERT_NO_FATAL_FAILURE(finishWhileTheLibraryIsLocked("/noon%EF%BC%9F.mp4", &other, &file));
    ASSERT_TRUE(QFileInfo(file).fileName().contains(sign)) << file.toStdString();
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(page->unrecordedTextAtQuit().endsWith(file)) << page->unrecordedTextAtQuit().toStdString();
    const QString plainFile = QString(file).replace(sign, QStringLiteral("?"));
    // The list of downloads, locked as well, has a notice of its own.
    const QStringList shown = notices->shown().filter(QStringLiteral("Downloads not in the library"));
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("Downloads not in the library: The library file is locked by another program: these "
                                         "downloads are not in the library yet; the next start adds them:\n")
                          + plainFile})
        << shown.join(u'|').toStdString();
}

TEST_F(DownloadPageEndToEnd, ThreePastedPagesRunTwoAtATimeAndAllFinish)
{
    for (const char *p : {"/one.mp4", "/two.mp4", "/three.mp4"})
        serve(p, 1500000);
    for (const char *p : {"/one.mp4", "/two.mp4", "/three.mp4"})
        paste(url(p));
    ASSERT_EQ(list().tasksCount(), 3);
    int most = 0;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        int helpers = 0;
        for (QVReelgrabTask *t : list().reelgrabDispatcher()->tasks())
            helpers += t->hasHelperProcess();
        most = qMax(most, helpers);
        return m_library->displayItemCount() == 3;
    }, 180000));
    EXPECT_LE(most, 2);
    for (const auto &item : m_library->items())
        expectIdentical(item->filePath());
}

TEST_F(DownloadPageEndToEnd, AFailedPageShowsItsFailureText)
{
    serve("/missing.mp4", 0, 404);
    paste(url("/missing.mp4"));
    QVReelgrabTask *task = taskOf(url("/missing.mp4"));
    ASSERT_TRUE(task);
    auto row = rowOf(task);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return task->downloadStatus() == 3 || task->downloadStatus() == 7; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(row->statusText(), QStringLiteral("Failed to download. Click to record it."));
    EXPECT_TRUE(row->isStatusClickable());
    EXPECT_TRUE(shown(row->retryButton()));
    EXPECT_EQ(m_library->displayItemCount(), 0);
}

// A password in the address and cookies handed over with a page are a login: the failed
// download that used them leaves no value in any file the run wrote (logs of the application and
// the helper, the failed-download log, the saved feedback report unpacked) nor in the row the
// user sees (its picture travels in the report); only the queue's own database may keep them to
// resume.
TEST_F(DownloadPageEndToEnd, CookiesOfAFailedDownloadLeaveNoValueInAnyFile)
{
    const QByteArray mark = "MARKED-c00kie-VALUE-7f3a";
    const QByteArray password = "pw-M4RK-9c1e";
    const QByteArray marks[] = {mark, "7f3a-part", password, "cq-M4RK", "cg-M4RK"};
    struct Case
    {
        const char *name;
        std::string path;
        QString cookies;
        bool login = false;   // the address carries "alice:<password>@"
        bool handOff = false; // arrives as the browser extension's request
        QByteArray sent;      // what the server sees of the cookies
        bool www = false;     // written without a scheme, "www.alice:<password>@host/…"
    };
    const Case cases[] = {
        {"header text", "/cookie-header.mp4", QStringLiteral("sessF=") + QString::fromLatin1(mark) + QStringLiteral("; other=") + QString::fromLatin1(mark) + QStringLiteral("2"), false, false, mark},
        {"jar line", "/cookie-jar.mp4", QStringLiteral("127.0.0.1\tFALSE\t/\tFALSE\t0\tsessA\t") + QString::fromLatin1(mark), false, false, mark},
        {"password in a pasted address", "/login-paste.mp4", QString(), true, false, {}},
        {"password and cookies handed over", "/login-handoff.mp4", QStringLiteral("sessP=") + QString::fromLatin1(mark), true, true, mark},
        {"password in a www. address handed over", "/login-www-handoff.mp4", QString(), true, true, {}, true},
        {"password in a pasted www. address", "/login-www-paste.mp4", QString(), true, false, {}, true},
        {"cookie value holding the item separator", "/cookie-item.mp4",
         QStringLiteral("sessQ=7f3a-part-QV-ITEM-cq-M4RK; k=v"), false, true, "7f3a-part"},
        {"cookie value holding the pair separator", "/cookie-pair.mp4",
         QStringLiteral("sessG=7f3a-part-QV-GUES-cg-M4RK=x; k=v"), false, true, "7f3a-part"},
    };
    QStringList addresses;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer::Resource refused;
        refused.body = "not yours";
        refused.contentType = "text/plain";
        refused.status = 403;
        m_server.add(c.path, refused);
        QString address = url(c.path);
        if (c.login)
            address.replace(QStringLiteral("://"), QStringLiteral("://alice:") + QString::fromLatin1(password) + QLatin1Char('@'));
        if (c.www)
            address.replace(QStringLiteral("http://"), QStringLiteral("www."));
        // The queue takes a "www." address as http.
        const QString queued = c.www ? QStringLiteral("http://") + address : address;
        if (c.handOff) {
            // The road of the main window: decoded, logged, handed to the list.
            QByteArray request = "pageUrl=" + address.toUtf8() + "-QV-GUES-resolution=720";
            if (!c.cookies.isEmpty())
                request += "-QV-GUES-cookies=" + c.cookies.toUtf8();
            const auto decoded = URLEventDecoder::decode(QStringLiteral("pelqa://") + QString::fromLatin1(request.toBase64()));
            ScribletLogInfo(QStringLiteral("Decode scheme:%1").arg(URLEventDecoder::logText(decoded)));
            list().addReelgrabTask(URLEventDecoder::formatAddress(decoded.pageUrl), decoded.params);
        } else if (c.cookies.isEmpty()) {
            paste(address);
        } else {
            list().addReelgrabTask(address, QVariantMap{{QStringLiteral("Cookies"), c.cookies}});
        }
        addresses << queued;
        QVReelgrabTask *task = taskOf(queued);
        ASSERT_TRUE(task);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return task->downloadStatus() == 3 || task->downloadStatus() == 7; }, 60000));
        // The login did go out: what is checked below is what the run kept of it.
        bool sent = c.sent.isEmpty();
        for (const std::string &header : m_server.cookieHeaders(c.path))
            sent = sent || QByteArray::fromStdString(header).contains(c.sent);
        EXPECT_TRUE(sent);
        if (c.login) {
            const QByteArray user = c.www ? "www.alice:" : "alice:";
            const QByteArray login = "Basic " + (user + password).toBase64();
            bool loggedIn = false;
            for (const std::string &header : m_server.authorizationHeaders(c.path))
                loggedIn = loggedIn || QByteArray::fromStdString(header) == login;
            EXPECT_TRUE(loggedIn);
        }
        const QString failedLog = FailedDownloadLog::shared().filePath();
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                QFile f(failedLog);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains(url(c.path).mid(int(strlen("http://"))).toUtf8());
            },
            20000));
        // The row, and so a picture of the window, shows the address without its password.
        QCoreApplication::processEvents();
        auto row = rowOf(task);
        ASSERT_TRUE(row);
        QStringList texts{row->statusText(), row->titleText()};
        for (const QWidget *w : row->view()->findChildren<QWidget *>()) {
            texts << w->toolTip();
            if (const auto *label = qobject_cast<const QLabel *>(w))
                texts << label->text();
        }
        for (const QByteArray &m : marks) {
            EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QString::fromLatin1(m))) << m.toStdString();
        }
        if (c.login) {
            EXPECT_TRUE(row->titleText().contains(QStringLiteral("alice:***@"))) << row->titleText().toStdString();
        }
    }

    // The report the feedback window saves: the logs, the failed addresses and the row's picture.
    ScribletLogger::defaultLogger().flush();
    FeedBackConfig config;
    config.productLogPaths = {ScribletLogger::defaultLogger().filePath(), FailedDownloadLog::shared().filePath()};
    config.failedURLs = GolobFun::getLastFailedURLS();
    EXPECT_TRUE(config.failedURLs.contains(QStringLiteral("alice:***@"))) << config.failedURLs.toStdString();
    FeedBackForm form;
    {
        QBuffer jpeg(&form.screenshotJpeg);
        jpeg.open(QIODevice::WriteOnly);
        window.grab().toImage().save(&jpeg, "JPG", 60);
    }
    FeedBackSendJob job(config, form);
    ASSERT_EQ(job.run(), FeedBackSendJob::Result::NotConfigured);
    const QString unpacked = TestEnvironment::home() + QStringLiteral("/unpacked-report");
    QDir().mkpath(unpacked);
    {
        QFile report(unpacked + QStringLiteral(".tar.gz"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(job.reportArchive());
    }
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), unpacked + QStringLiteral(".tar.gz"), QStringLiteral("-C"), unpacked});
    ASSERT_TRUE(tar.waitForFinished(60000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    QFile message(unpacked + QStringLiteral("/Message.txt"));
    ASSERT_TRUE(message.open(QIODevice::ReadOnly));
    EXPECT_TRUE(message.readAll().contains("alice:***@"));

    const QString queue = QFileInfo(m_db->databasePath()).fileName();
    QStringList holding;
    int looked = 0;
    QDirIterator it(TestEnvironment::home(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(queue))
            continue; // the queue's database (and its journal) keeps them to resume
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++looked;
        const QByteArray bytes = f.readAll();
        for (const QByteArray &m : marks) {
            if (bytes.contains(m))
                holding << path + QStringLiteral(": ") + QString::fromLatin1(m);
        }
    }
    EXPECT_GT(looked, 5);
    EXPECT_TRUE(holding.isEmpty()) << holding.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DownloadPageEndToEnd, DeletingARunningTaskAsksFirstAndEndsItsHelper)
{
    serve("/delete.mp4", 200000);
    paste(url("/delete.mp4"));
    QVReelgrabTask *task = taskOf(url("/delete.mp4"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return downloading(task); }, 60000));
    const qint64 pid = task->helperProcessId();
    ASSERT_GT(pid, 0);
    int asked = 0;
    QuitCheckDialogboxController::setRunHookForTesting([&](QuitCheckDialogboxController *d) {
        ++asked;
        QTimer::singleShot(0, d, [d] { d->clickCancel(); });
    });
    list().downloadingTaskWillDelete(list().nodeForTask(task));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(list().tasksCount(), 1) << "cancelled: the task stays";
    QuitCheckDialogboxController::setRunHookForTesting([&](QuitCheckDialogboxController *d) {
        ++asked;
        QTimer::singleShot(0, d, [d] { d->clickQuit(); });
    });
    list().downloadingTaskWillDelete(list().nodeForTask(task));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(list().tasksCount(), 0);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 20000)) << "the helper ended";
}

TEST_F(DownloadPageEndToEnd, PictureOfThePageWithThreeTasks)
{
    UserDefaults::standard().setInteger(QStringLiteral("numberOfDownload"), 3);
    page->downloadingList()->preferencesDidUpdate();
    // Without ranges the engine keeps to one connection, so the running row is still running
    // when the failed one has failed (its page is loaded first).
    serve("/Running-clip.mp4", 120000, 200, false);
    serve("/Paused-clip.mp4", 120000);
    serve("/gone.mp4", 0, 404);
    const QString running = url("/Running-clip.mp4");
    const QString paused = url("/Paused-clip.mp4");
    paste(running);
    paste(paused);
    paste(url("/gone.mp4"));
    QVReelgrabTask *a = taskOf(running);
    QVReelgrabTask *b = taskOf(paused);
    QVReelgrabTask *c = taskOf(url("/gone.mp4"));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return downloading(a) && downloading(b); }, 60000));
    rowOf(b)->clickPause();
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return b->downloadStatus() == 6 && (c->downloadStatus() == 3 || c->downloadStatus() == 7) && downloading(a);
    }, 60000));
    // One more progress report for the running row, so its text is a live one.
    const QString before = rowOf(a)->statusText();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return rowOf(a)->statusText() != before; }, 60000));
    window.statusBar()->addWidget(status);
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QStringLiteral(PAGE_GRAB_PATH)));
}

// A Library.db found damaged at start: the page tells the user once, in the window, what was
// saved; the salvaged queue is in the list. The next start finds a sound file and says nothing.
TEST(DownloadPageDamagedLibrary, TheSalvageIsToldOnceInThePage)
{
    QVReelgrabTask::setHelperExecutable(QStringLiteral(REELGRAB_PROGRAM));
    UserDefaults::standard().setBool(QStringLiteral("isAutoResumeTask"), false);
    const QString folder = TestEnvironment::home() + QStringLiteral("/damaged-library");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Library.db");
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        ASSERT_TRUE(LibrarySchema::migrate(db));
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 1; i <= 3; ++i)
            sqlite3_exec(db, QStringLiteral("INSERT INTO Downloading(DownloadID,PageURL,Status) VALUES(%1,'http://127.0.0.1:9/q%1',6)")
                                 .arg(i).toUtf8().constData(), nullptr, nullptr, nullptr);
        for (int i = 1; i <= 300; ++i)
            sqlite3_exec(db, QStringLiteral("INSERT INTO Downloaded(DownloadID,FilePath,AddDate) VALUES(%1,'/v/%2','2026')")
                                 .arg(100 + i).arg(QString(1200, u'n')).toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QFile file(path);
        ASSERT_TRUE(file.resize(file.size() * 2 / 3));
    }
    LibrarySchema::takeSalvages();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ShowTipMessage::share().closeTipWindow();
        ShowTipMessage::share().tipTextField()->clear();
        DataBaseManager db(folder);
        DownloadViewCtrl page(std::make_unique<DatabaseLibraryHandoff>(&db), db.databasePath());
        QMainWindow window;
        window.setCentralWidget(page.view());
        window.resize(1100, 640);
        window.show();
        page.startShowView();
        QLabel *tip = ShowTipMessage::share().tipTextField();
        if (start == 1) {
            // The stored queue comes in from the event loop.
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return page.downloadingList()->tasksCount() == 3; }));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return tip->isVisible(); }, 20000)) << tip->text().toStdString();
            EXPECT_TRUE(tip->text().startsWith(QStringLiteral("The library file was damaged. 3 waiting downloads and ")))
                << tip->text().toStdString();
            EXPECT_TRUE(tip->text().contains(QStringLiteral("Library.db.damaged-")));
            EXPECT_TRUE(tip->window()->grab().toImage().save(TestEnvironment::home() + QStringLiteral("/damaged-library-tip.png")));
        } else {
            ASSERT_TRUE(TestEnvironment::drainPostedEvents());
            EXPECT_FALSE(tip->isVisible());
            EXPECT_TRUE(tip->text().isEmpty());
        }
        ShowTipMessage::share().closeTipWindow();
        page.downloadingList()->reelgrabDispatcher()->cancelAllTasks();
    }
    QVReelgrabTask::setHelperExecutable(QString());
}

// The library tab's head: Delete shows a delete picture, not the folder of "Show in Folder" nor
// the output-folder picture of the Convert page.
TEST(DownloadPageLibraryHead, DeleteShowsADeletePictureNotAFolder)
{
    QVReelgrabTask::setHelperExecutable(QStringLiteral(REELGRAB_PROGRAM));
    UserDefaults::standard().setBool(QStringLiteral("isAutoResumeTask"), false);
    const QString folder = TestEnvironment::home() + QStringLiteral("/head-library");
    QDir().mkpath(folder);
    DataBaseManager db(folder);
    DownloadViewCtrl page(std::make_unique<DatabaseLibraryHandoff>(&db), db.databasePath());
    QMainWindow window;
    window.setCentralWidget(page.view());
    window.resize(1100, 640);
    window.show();
    MGHoverButton *del = page.deleteItemButton();
    MGHoverButton *show = page.openItemPathButton();
    ASSERT_TRUE(del && show);
    EXPECT_EQ(del->toolTip(), QStringLiteral("Delete"));
    const QImage deletePicture = UIManager::sliceNamedInMain(del->normalSliceName());
    ASSERT_FALSE(deletePicture.isNull());
    EXPECT_NE(deletePicture, UIManager::sliceNamedInMain(show->normalSliceName()));
    EXPECT_NE(deletePicture, UIManager::sliceNamedInMain(QStringLiteral("mainform-445")));
    EXPECT_NE(del->grab().toImage(), show->grab().toImage());
    QVReelgrabTask::setHelperExecutable(QString());
}

// The disk that holds the download folder goes away under downloads (`umount -l`: the folder
// shows an empty folder in its place) and comes back later. Each row waits and says so with
// the folder and why, is stored waiting (never failed) also over a restart, writes nothing in
// the folder that stands in for the disk, and starts again by itself once a disk is mounted
// there again: the same disk (what it holds is kept, not fetched again) or another file system.
struct AwayForm
{
    const char *name;
    AwayDisk::Kind kind;
    int files;        // single-file downloads
    bool stream;      // and an HLS stream
    bool inside;      // the download folder is a folder on the disk, not where it is mounted
    bool replaced;    // the mount point is removed and made again, empty, while the disk is away
    bool restart;     // the program ends while its rows wait, and starts again
    bool anotherDisk; // another (empty) file system comes back in its place
};

void PrintTo(const AwayForm &form, std::ostream *out) { *out << form.name; }

class DownloadFolderAway : public DownloadPageEndToEnd, public ::testing::WithParamInterface<AwayForm>
{
protected:
    // An HLS stream of a few pieces, each sent at bytesPerSecond; its playlist's address.
    QString serveStream(const QString &name, int64_t bytesPerSecond, QStringList *pieces)
    {
        const QString made = TestEnvironment::home() + u'/' + name + QStringLiteral("-source");
        QDir().mkpath(made);
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=3:size=320x240:rate=25,noise=alls=60:allf=t"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
                  QStringLiteral("12"), QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                  QStringLiteral("0.5"), QStringLiteral("-hls_list_size"), QStringLiteral("0"), QStringLiteral("-hls_segment_filename"),
                  made + QStringLiteral("/seg%d.ts"), made + QStringLiteral("/list.m3u8")});
        if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
            return {};
        const std::string base = "/" + name.toStdString() + "/";
        QFile list(made + QStringLiteral("/list.m3u8"));
        if (!list.open(QIODevice::ReadOnly))
            return {};
        LoopbackServer::Resource playlist;
        playlist.body = list.readAll().toStdString();
        playlist.contentType = "application/vnd.apple.mpegurl";
        m_server.add(base + "list.m3u8", playlist);
        for (int i = 0; QFileInfo::exists(made + QStringLiteral("/seg%1.ts").arg(i)); ++i) {
            QFile piece(made + QStringLiteral("/seg%1.ts").arg(i));
            if (!piece.open(QIODevice::ReadOnly))
                return {};
            LoopbackServer::Resource r;
            r.body = piece.readAll().toStdString();
            r.contentType = "video/mp2t";
            r.bytesPerSecond = bytesPerSecond;
            const std::string path = base + "seg" + std::to_string(i) + ".ts";
            m_server.add(path, r);
            *pieces << QString::fromStdString(path);
        }
        return url(base + "list.m3u8");
    }
    // Every file and folder in folder, hidden ones too.
    static QStringList everythingIn(const QString &folder)
    {
        QStringList found;
        for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        return found;
    }
    // The stored row of address: its Status, and its record read back.
    std::pair<qint64, std::unique_ptr<QVReelgrabTask>> storedRow(const QString &address)
    {
        const QByteArray where = "PageURL = '" + address.toUtf8() + "'";
        qint64 status = sqlNumber(("SELECT Status FROM Downloading WHERE " + where).constData());
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        std::unique_ptr<QVReelgrabTask> task;
        if (sqlite3_open_v2(QFile::encodeName(m_databaseFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
            && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
            && sqlite3_prepare_v2(db, ("SELECT ResumeData FROM Downloading WHERE " + where).constData(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            task = QVReelgrabTask::taskWithArchive(
                QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return {status, std::move(task)};
    }
};

TEST_P(DownloadFolderAway, IsWaitedOutStoredWaitingAndStartsAgainOnceADiskIsBack)
{
    const AwayForm &form = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "a disk of the test's own needs root";
    const QString mountPoint = form.inside ? QFileInfo(m_folder).absolutePath() + QStringLiteral("/away-disk") : m_folder;
    const QString folder = form.inside ? mountPoint + QStringLiteral("/Videos") : m_folder;
    AwayDisk disk(mountPoint, form.kind);
    ASSERT_TRUE(disk.mounted()) << qPrintable(disk.reason());
    // A disk of 64 MB is all reserve to the engine: its helpers may fill it.
    const ScopedVariable reserve("CORVIDASH_DISK_RESERVE", "0");
    const ScopedVariable openReserve("CORVIDASH_OPEN_RESERVE", "0");
    ASSERT_TRUE(QDir().mkpath(folder));
    UserDefaults::standard().setString(QStringLiteral("downloadedSavePath"), folder);
    UserDefaults::standard().setInteger(QStringLiteral("numberOfDownload"), form.files + int(form.stream));
    // The helper waiting ready was started before the disk: one that sees it takes its place.
    list().reelgrabDispatcher()->setObjectForPreferenceKey(false, QStringLiteral("download-spare-helper"));
    list().preferencesDidUpdate();
    list().reelgrabDispatcher()->setObjectForPreferenceKey(true, QStringLiteral("download-spare-helper"));
    list().reelgrabDispatcher()->setRoomCheckIntervalForTesting(100);

    // Each download held a third of the way, so the disk goes away under all of them.
    QStringList addresses, files, pieces;
    for (int i = 0; i < form.files; ++i) {
        const std::string path = "/away-" + std::to_string(i) + ".mp4";
        serve(path, 600000);
        m_server.gate(path, m_clip.size() / 3);
        files << QString::fromStdString(path);
        addresses << url(path);
    }
    if (form.stream) {
        const QString address = serveStream(QStringLiteral("away-stream"), 300000, &pieces);
        ASSERT_FALSE(address.isEmpty()) << "no stream made";
        m_server.gate(pieces.at(1).toStdString(), 1);
        addresses << address;
    }
    for (const QString &address : std::as_const(addresses))
        paste(address);
    ASSERT_EQ(list().tasksCount(), addresses.size());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            for (const QString &f : std::as_const(files))
                if (m_server.bodyBytesSent(f.toStdString()) < m_clip.size() / 3)
                    return false;
            return pieces.isEmpty() || m_server.requests(pieces.at(1).toStdString()) > 0;
        },
        60000))
        << "the downloads never came a third of the way";

    ASSERT_TRUE(disk.leave());
    if (form.replaced) {
        ASSERT_TRUE(QDir(mountPoint).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(mountPoint));
    }
    for (const QString &f : std::as_const(files))
        m_server.release(f.toStdString());
    if (form.stream)
        m_server.release(pieces.at(1).toStdString());

    const QString waitingText = QStringLiteral("Waiting for the disk to take writes again. The download starts again by itself.");
    const auto waitsAndSaysSo = [&](const QString &address) {
        QVReelgrabTask *task = taskOf(address);
        if (!task || !task->waitsForWrites() || !task->failureReason().contains(folder))
            return false;
        QCoreApplication::processEvents();
        auto row = rowOf(task);
        return row && row->statusText() == waitingText && row->failureReasonText().contains(folder);
    };
    const auto storedWaiting = [&](const QString &address) {
        const auto [status, task] = storedRow(address);
        return status == QVReelgrabTaskStatusWaiting && task && task->waitsForRoom() && task->waitsForWrites()
               && task->failureReason().contains(folder);
    };
    const auto everyRowWaits = [&] {
        for (const QString &address : std::as_const(addresses))
            if (!waitsAndSaysSo(address) || !storedWaiting(address))
                return false;
        return true;
    };
    const auto told = [&] {
        QString text;
        for (const QString &address : std::as_const(addresses)) {
            const auto [status, stored] = storedRow(address);
            QVReelgrabTask *task = taskOf(address);
            text += address + QStringLiteral(": stored ") + QString::number(status) + QStringLiteral(", ")
                    + (task ? QString::number(task->downloadStatus()) + u' ' + task->failureReason() : QStringLiteral("no task"));
            if (task && rowOf(task))
                text += QStringLiteral(" | row: ") + rowOf(task)->statusText() + QStringLiteral(" | ") + rowOf(task)->failureReasonText();
            text += u'\n';
        }
        return text.toStdString();
    };
    ASSERT_TRUE(TestEnvironment::waitFor(everyRowWaits, 60000)) << told();
    const auto sentBefore = [&] {
        QList<int> n;
        for (const QString &f : std::as_const(files) + pieces)
            n << m_server.requests(f.toStdString());
        return n;
    };
    const QList<int> requestsWhileAway = sentBefore();
    if (form.restart) {
        quit(true);
        for (const QString &address : std::as_const(addresses))
            EXPECT_TRUE(storedWaiting(address)) << told();
        ASSERT_TRUE(startAgain());
        ASSERT_EQ(list().tasksCount(), addresses.size());
        list().reelgrabDispatcher()->setRoomCheckIntervalForTesting(100);
        ASSERT_TRUE(TestEnvironment::waitFor(everyRowWaits, 60000)) << told();
    }
    // Still away: nothing asked of the server, nothing written where the disk was.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_EQ(sentBefore(), requestsWhileAway) << "fetched while the disk is away";
    EXPECT_EQ(everythingIn(mountPoint), QStringList()) << "written in the folder that stands in for the disk";

    ASSERT_TRUE(form.anotherDisk ? disk.comeBackAs(AwayDisk::Kind::Tmpfs) : disk.comeBack()) << qPrintable(disk.reason());
    if (form.anotherDisk || form.inside) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_library->displayItemCount() == addresses.size(); }, 120000)) << told();
    for (const auto &item : m_library->items()) {
        EXPECT_TRUE(item->filePath().startsWith(folder + u'/')) << qPrintable(item->filePath());
        if (item->filePath().endsWith(QLatin1String(".mp4")) && !item->pageURL().endsWith(QLatin1String(".m3u8")))
            expectIdentical(item->filePath());
        else
            EXPECT_GE(QFileInfo(item->filePath()).size(), 10000) << qPrintable(item->filePath());
    }
    ASSERT_TRUE(list().reelgrabDispatcher()->storeNow());
    EXPECT_EQ(sqlNumber("SELECT COUNT(*) FROM Downloading"), 0);
    // What the same disk kept is not fetched again (only what was on its way, sent and not yet
    // read: loopback's socket buffers and the engine's write buffer hold some hundreds of KB on a
    // busy machine), nor are the stream's pieces (in the work folder, or received and held).
    if (!form.anotherDisk && form.kind != AwayDisk::Kind::Tmpfs) {
        for (const QString &f : std::as_const(files))
            EXPECT_LT(m_server.bytesSentAgain(f.toStdString()), m_clip.size() / 2) << qPrintable(f);
    }
    for (const QString &p : std::as_const(pieces))
        EXPECT_EQ(m_server.requests(p.toStdString()), 1) << qPrintable(p);
}

const AwayForm awayForms[] = {
    {"TmpfsUnderAFile", AwayDisk::Kind::Tmpfs, 1, false, false, false, false, false},
    {"LoopUnderThreeFilesTheSameDiskBack", AwayDisk::Kind::Loop, 3, false, false, false, false, false},
    {"LoopUnderAStreamAndAFileBackAsAnotherFileSystem", AwayDisk::Kind::Loop, 1, true, false, false, false, true},
    {"BindMountGoneReplacedByAnEmptyFolderOverARestart", AwayDisk::Kind::Bind, 1, false, false, true, true, false},
    {"TmpfsHoldingTheFolderUnderAStreamOverARestart", AwayDisk::Kind::Tmpfs, 0, true, true, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Forms, DownloadFolderAway, ::testing::ValuesIn(awayForms),
                         [](const ::testing::TestParamInfo<AwayForm> &info) { return std::string(info.param.name); });

} // namespace
