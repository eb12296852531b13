// The Record page over its own list file, a thumbnail service without a tool and, for the
// recording itself, the stand-in recorder.
#include "HoldingSoundServer.h"
#include "RowTitleMenu.h"

#include "controls/DownloadTableView.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/ListPageViews.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "recording/AudioCaptureDevice.h"
#include "recording/RecordListStore.h"
#include "recording/RecordViewCtrl.h"
#include "recording/ScreenRecordCtrl.h"
#include "recording/ScreenRecordServer.h"
#include "recording/ScreenRecordWndCtr.h"
#include "controls/ManualControlTimers.h"
#include "shell/MGMessageBox.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

void touch(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class RecordPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        display = qgetenv("DISPLAY");
        folder = dir.filePath(QStringLiteral("Record"));
        QDir().mkpath(folder);
        storePath = dir.filePath(QStringLiteral("support/RecordData.data"));
        UserDefaults::standard().setString(QStringLiteral("recordPath"), folder);
        UserDefaults::standard().setString(QStringLiteral("RecordSortByKey"), QStringLiteral("Date"));
        UserDefaults::standard().setString(QStringLiteral("RecordSortByOrder"), QStringLiteral("Descending"));
        thumbnails = std::make_unique<ThumbnailServerWraper>(false);
        // A finished recording is shown in the file manager: caught here.
        Workspace::setHookForTesting([this](const QString &action, const QStringList &targets) {
            if (action == QLatin1String("reveal"))
                revealed << targets;
            return true;
        });
        makePage();
    }
    void TearDown() override
    {
        // Cases that stand in for a display name one; the next case talks to the real one.
        qputenv("DISPLAY", display);
        Workspace::setHookForTesting(nullptr);
        DeleteModalWindowCtr::setRunHookForTesting(nullptr);
        MGMessageBox::setRunHookForTesting(nullptr);
        ScreenRecordCtrl::setFailureNotifierForTesting(nullptr);
        ScreenRecordCtrl::setInstallAskerForTesting(nullptr);
        page.reset();
    }
    void makePage()
    {
        page.reset();
        page = std::make_unique<RecordViewCtrl>(storePath, thumbnails.get(), &server);
        page->setMessenger([this](const QString &m) { messages << m; });
        page->setImporter([this](const QStringList &paths) { imported << paths; import(paths); });
        page->view()->resize(900, 600);
        page->view()->show();
    }
    // What the media loader would give for a recording.
    void import(const QStringList &paths)
    {
        QList<std::shared_ptr<DownloadedItem>> items;
        for (const QString &p : paths) {
            auto item = std::make_shared<DownloadedItem>();
            item->setFilePath(p);
            item->setTime(3);
            item->setVideoSize(QFileInfo(p).size());
            item->setResolution(1080);
            items << item;
        }
        page->mediaLoaderDidEndLoadFiles(items);
    }
    // Recordings made one after another (the last is the newest).
    void record(const QStringList &names)
    {
        for (const QString &n : names) {
            touch(folder + QLatin1Char('/') + n);
            import({folder + QLatin1Char('/') + n});
        }
    }
    // The page in a window as the main window holds it, with a status line below it.
    void showInWindow(QWidget &window, QLabel **status)
    {
        window.resize(900, 640);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(page->view());
        *status = new QLabel(&window);
        layout->addWidget(*status);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (const auto &node : page->displayList())
            names << node->fileName();
        return names;
    }
    QStringList storedPaths() const
    {
        QStringList paths;
        for (const auto &item : RecordListStore(storePath).load().items)
            paths << item->filePath();
        return paths;
    }

    QTemporaryDir dir;
    QByteArray display;
    QString folder;
    QString storePath;
    std::unique_ptr<ThumbnailServerWraper> thumbnails;
    ScreenRecordServer server;
    std::unique_ptr<RecordViewCtrl> page;
    QStringList messages;
    QStringList imported;
    QStringList revealed; // addresses shown in the file manager
};

TEST_F(RecordPage, ImportedRecordingIsStoredAtOnceAndTheListSurvivesARestart)
{
    EXPECT_TRUE(page->guideBox()->isVisible());
    record({"a.mp4", "b.mp4", "c.mp4"});
    EXPECT_FALSE(page->guideBox()->isVisible());
    EXPECT_EQ(shownNames(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(page->selectedRows(), QList<int>{0});
    // Written at the import, before any thumbnail came: a crash now loses nothing.
    EXPECT_EQ(storedPaths(), (QStringList{folder + "/c.mp4", folder + "/b.mp4", folder + "/a.mp4"}));

    // After a restart nothing has an add date: Date order is the stored order, newest first.
    makePage();
    EXPECT_EQ(shownNames(), (QStringList{"c", "b", "a"}));
    QSet<qint32> ids;
    for (const auto &node : page->recordList())
        ids.insert(node->downloadItem()->downloadID());
    EXPECT_EQ(ids.size(), 3) << "each item gets its own identifier for the run";
}

TEST_F(RecordPage, DamagedListIsKeptAsideAndSaidSo)
{
    record({"one.mp4", "two.mp4"});
    QFile f(storePath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    f.resize(whole.size() - 5);
    f.close();

    makePage();
    EXPECT_EQ(shownNames(), QStringList{"two"}) << "what could be read before the damage";
    EXPECT_TRUE(page->loadNotice().contains(QLatin1String("damaged"))) << page->loadNotice().toStdString();
    const QStringList aside = QDir(QFileInfo(storePath).absolutePath()).entryList({QStringLiteral("RecordData.data.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    record({"three.mp4"});
    QFile kept(QFileInfo(storePath).absolutePath() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), whole.left(whole.size() - 5)) << "the next save left the damaged file alone";
}

TEST_F(RecordPage, SearchIsALiteralCaseAndAccentFreeMatch)
{
    record({"it's a test.mp4", "back\\slash.mp4", "Café.mp4", "plain.mp4"});
    const struct
    {
        const char *text;
        QStringList shown;
    } cases[] = {
        {"'", {"it's a test"}},
        {"\\", {"back\\slash"}},
        {"cafe", {"Café"}},
        {"PLAIN", {"plain"}},
        {"   ", {"plain", "Café", "back\\slash", "it's a test"}},
        {"nothing like it", {}},
    };
    for (const auto &c : cases) {
        page->searchField()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(shownNames(), c.shown) << c.text;
    }
    // No match shows an empty table, not the guide.
    EXPECT_FALSE(page->guideBox()->isVisible());
}

TEST_F(RecordPage, SortingKeepsTheSelectionAndABadKeyFallsBackToNewestFirst)
{
    record({"b.mp4", "c.mp4", "a.mp4"});
    page->recordList()[0]->downloadItem()->setVideoSize(10);  // a
    page->recordList()[1]->downloadItem()->setVideoSize(30);  // c
    page->recordList()[2]->downloadItem()->setVideoSize(20);  // b
    page->selectRows({0, 2});  // a and b
    page->sortBy(RecordViewCtrl::SortKey::Name);
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("RecordSortByKey")), QStringLiteral("Name"));
    EXPECT_EQ(shownNames(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(page->selectedRows(), (QList<int>{1, 2}));
    page->sortByOrder(true);
    EXPECT_EQ(shownNames(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(page->selectedRows(), (QList<int>{0, 1}));
    page->sortBy(RecordViewCtrl::SortKey::Size);
    EXPECT_EQ(shownNames(), (QStringList{"a", "b", "c"}));

    UserDefaults::standard().setString(QStringLiteral("RecordSortByKey"), QStringLiteral("Colour"));
    UserDefaults::standard().setString(QStringLiteral("RecordSortByOrder"), QStringLiteral("Ascending"));
    page->refreshRecordTableView();
    EXPECT_EQ(shownNames(), (QStringList{"a", "c", "b"})) << "newest first";
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("RecordSortByKey")), QStringLiteral("Date"));
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("RecordSortByOrder")), QStringLiteral("Descending"));
}

TEST_F(RecordPage, DeleteMovesFilesToTheTrashAndKeepsTheRowOfAFileThatStays)
{
    record({"keep.mp4", "stuck.mp4", "gone.mp4", "other.mp4"});
    page->setTrasher([](const QString &path, QString *error) {
        if (path.endsWith(QLatin1String("stuck.mp4"))) {
            *error = QStringLiteral("read-only file system");
            return false;
        }
        return QFile::remove(path);
    });
    DeleteModalWindowCtr::setRunHookForTesting([](DeleteModalWindowCtr *w) {
        QTimer::singleShot(0, w, [w] {
            w->checkButton()->setState(1);
            w->deleteButtion();
        });
    });
    page->selectRows({1, 2});  // gone, stuck
    page->deleteItem();
    EXPECT_EQ(shownNames(), (QStringList{"other", "stuck", "keep"}));
    EXPECT_FALSE(QFile::exists(folder + "/gone.mp4"));
    EXPECT_TRUE(QFile::exists(folder + "/stuck.mp4"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QLatin1String("stuck.mp4")));
    EXPECT_EQ(page->selectedRows(), QList<int>{1});
    EXPECT_EQ(storedPaths().size(), 3);

    // Without the box ticked only the rows go; the real Trash takes files of the last row.
    DeleteModalWindowCtr::setRunHookForTesting([](DeleteModalWindowCtr *w) { QTimer::singleShot(0, w, [w] { w->deleteButtion(); }); });
    page->selectRows({0});
    page->deleteItem();
    EXPECT_TRUE(QFile::exists(folder + "/other.mp4"));
    EXPECT_EQ(shownNames(), (QStringList{"stuck", "keep"}));
    page->setTrasher(nullptr);
    DeleteModalWindowCtr::setRunHookForTesting([](DeleteModalWindowCtr *w) {
        QTimer::singleShot(0, w, [w] {
            w->checkButton()->setState(1);
            w->deleteButtion();
        });
    });
    page->selectRows({1});
    page->deleteItem();
    EXPECT_FALSE(QFile::exists(folder + "/keep.mp4"));
    EXPECT_EQ(shownNames(), QStringList{"stuck"});
    EXPECT_EQ(page->selectedRows(), QList<int>{0}) << "the new last row";
}

TEST_F(RecordPage, RightClickOnARowTitleShowsTheListMenu)
{
    record({"take.mp4"});
    QApplication::processEvents();
    ASSERT_EQ(page->displayList().size(), 1);
    EXPECT_EQ(RowTitleMenu::rightClickTitle(page->tableView(),
                                            page->displayList().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>()),
              QString());
}

TEST_F(RecordPage, RenameFollowsTheLibrarysRules)
{
    record({"first.mp4", "second.mp4"});
    QStringList warnings;
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        warnings << box->messageTextField()->text();
        QTimer::singleShot(0, box, [box] { box->orderOutAndStopModal(); });
    });
    const auto second = page->recordList()[0];
    page->changeDidEnd(second, QStringLiteral("renamed"));
    EXPECT_EQ(second->filePath(), folder + "/renamed.mp4");
    EXPECT_TRUE(QFile::exists(folder + "/renamed.mp4"));
    EXPECT_TRUE(storedPaths().contains(folder + "/renamed.mp4"));

    const struct
    {
        const char *name;
        const char *warning;  // part of the box's text; empty: no box
    } cases[] = {
        {"first", "already exists"},
        {"bad:name", "cannot contain"},
        {"   ", ""},
    };
    for (const auto &c : cases) {
        warnings.clear();
        page->changeDidEnd(second, QString::fromLatin1(c.name));
        EXPECT_EQ(second->filePath(), folder + "/renamed.mp4") << c.name;
        if (*c.warning)
            EXPECT_TRUE(!warnings.isEmpty() && warnings.first().contains(QLatin1String(c.warning))) << c.name;
        else
            EXPECT_TRUE(warnings.isEmpty()) << c.name;
    }
    // Longer than 200 characters: cut to 200.
    page->changeDidEnd(second, QString(250, QLatin1Char('n')));
    EXPECT_EQ(QFileInfo(second->filePath()).completeBaseName().size(), 200);
}

TEST_F(RecordPage, ThumbnailIsCopiedSoOtherListsKeepTheirs)
{
    record({"clip.mp4"});
    const QString made = dir.filePath(QStringLiteral("made-by-the-service.png"));
    touch(made, "png");
    page->getThumbnailPath(made, folder + "/clip.mp4", 0, 1);
    const QString stored = page->recordList().first()->downloadItem()->thumbnailPath();
    EXPECT_TRUE(stored.startsWith(RecordViewCtrl::thumbnailFolder())) << stored.toStdString();
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_TRUE(QFile::exists(made)) << "the Convert and Transfer lists were handed the same file";
    EXPECT_EQ(RecordListStore(storePath).load().items.first()->thumbnailPath(), stored);
    // An answer for a file that is not listed changes nothing.
    page->getThumbnailPath(made, folder + "/other.mp4", 0, 1);
    EXPECT_EQ(page->recordList().first()->downloadItem()->thumbnailPath(), stored);
}

TEST_F(RecordPage, HandOffsCarryExactlyTheSelectedRecordings)
{
    record({"a.mp4", "b.mp4", "c.mp4"});
    QList<QVariantList> converter, transfer;
    QObject watcher;
    NotificationCenter::defaultCenter().addObserver(&watcher, QStringLiteral("AddToConverterNotification"),
                                                    [&](const Notification &n) { converter << n.object.toList(); });
    NotificationCenter::defaultCenter().addObserver(&watcher, QStringLiteral("AddToTransferNotification"),
                                                    [&](const Notification &n) { transfer << n.object.toList(); });
    page->searchField()->setText(QStringLiteral("a"));
    page->selectRows({0});
    page->ConvertItems();
    ASSERT_EQ(converter.size(), 1);
    ASSERT_EQ(converter.first().size(), 1);
    EXPECT_EQ(converter.first().first().value<std::shared_ptr<DownloadedItem>>()->fileName(), QStringLiteral("a"));
    page->downloadedItemAddToTransfer(page->displayList().first());
    ASSERT_EQ(transfer.size(), 1);
    EXPECT_TRUE(page->validateMenuItem(page->menuItem(QStringLiteral("ConvertItems:"))));
    QFile::remove(folder + "/a.mp4");
    EXPECT_FALSE(page->validateMenuItem(page->menuItem(QStringLiteral("ConvertItems:")))) << "its file is gone";
}

// Record with the stand-in recorder: the button is busy (and the scheduler waits) until the
// recording is back, which lands at the top under its date-time name.
TEST_F(RecordPage, RecordButtonWaitsForTheRecordingWhichArrivesUnderItsDateTimeName)
{
    qputenv("DISPLAY", ":98");
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("FAKE_RECORDER_MODE", "report");
    qputenv("FAKE_RECORDER_ARGS", dir.filePath(QStringLiteral("args")).toLocal8Bit());
    server.setScreenRecordClientExecPath(QStringLiteral(FAKE_RECORDER_PROGRAM));
    int asked = 0;
    ScreenRecordCtrl::setInstallAskerForTesting([&] { ++asked; return false; });
    record({"older.mp4"});

    std::optional<LogLines> log(std::in_place);
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    EXPECT_TRUE(page->isHasTask());
    EXPECT_FALSE(page->recordButton()->isEnabled());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !imported.isEmpty(); }, 10000));
    EXPECT_FALSE(page->isHasTask());
    EXPECT_TRUE(page->recordButton()->isEnabled());
    const QString name = QFileInfo(imported.first()).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d(\\(\\d+\\))?\\.mp4$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(QFileInfo(imported.first()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(page->displayList().first()->filePath(), imported.first());
    EXPECT_EQ(page->selectedRows(), QList<int>{0});
    EXPECT_LE(asked, 1);
    // Revealed under the name it keeps, after the rename.
    EXPECT_EQ(revealed, QStringList{QUrl::fromLocalFile(imported.first()).toString()});
    EXPECT_TRUE(log->has(QStringLiteral("screenRecordIsStartNeedUpdateButtonState Enter")))
        << qPrintable(log->texts().join(u'\n'));

    // A recorder that fails ends the same way: Record is enabled again and the user is told.
    QStringList told;
    ScreenRecordCtrl::setFailureNotifierForTesting([&](const QString &m) { told << m; });
    qputenv("FAKE_RECORDER_MODE", "exit");
    log.emplace();
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }, 10000));
    // Stopped without a file: the log says so in the controller's words.
    EXPECT_TRUE(log->has(QStringLiteral("screenRecordIsStoppedNeedUpdateButtonState _recordOutputFile:")))
        << qPrintable(log->texts().join(u'\n'));
    EXPECT_FALSE(page->isHasTask());
    EXPECT_TRUE(page->recordButton()->isEnabled());
    EXPECT_EQ(imported.size(), 1);

    // On Wayland nothing starts, and the user reads why.
    told.clear();
    qputenv("XDG_SESSION_TYPE", "wayland");
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QLatin1String("X11 session")));
    EXPECT_FALSE(page->isHasTask());
    qputenv("XDG_SESSION_TYPE", "x11");
}

// The Record button's arrow offers "Record a region…": the overlay opens, Record counts down,
// Stop ends the take once the tool has written it, and the take joins the list under its
// reserved date-time name.
TEST_F(RecordPage, RecordARegionFromTheArrowMenuJoinsTheList)
{
    qputenv("DISPLAY", ":98");
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    const QString toolLog = dir.filePath(QStringLiteral("tool.log"));
    qputenv("FAKE_GLINTCAP_LOG", toolLog.toLocal8Bit());
    ScreenRecordWndCtr::setToolProgramForTesting(QStringLiteral(FAKE_GLINTCAP_PROGRAM));
    ScreenRecordCtrl::setInstallAskerForTesting([] { return false; });
    ManualControlTimers timers;
    record({"older.mp4"});

    QTest::mouseClick(page->recordArrowButton(), Qt::LeftButton);
    QMenu *menu = page->recordMenu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    QAction *region = menu->actions().first();
    EXPECT_EQ(region->text(), QStringLiteral("Record a region\u2026"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(region).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(page->isHasTask());
    EXPECT_FALSE(page->recordButton()->isEnabled());
    EXPECT_FALSE(page->recordArrowButton()->isEnabled());
    // It opens once the sound server has been asked.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->screenRecordCtrl()->regionRecorder() != nullptr; }, 10000));
    ScreenRecordWndCtr *overlay = page->screenRecordCtrl()->regionRecorder();
    ASSERT_TRUE(overlay->window()->isVisible());

    QTest::mouseClick(overlay->recordButton(), Qt::LeftButton);
    // The numbers count down by hand; the last one waits for the tool's first frame.
    while (overlay->phase() == ScreenRecordWndCtr::Phase::CountingDown) {
        if (timers.elapse(1000) != 1) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return overlay->phase() != ScreenRecordWndCtr::Phase::CountingDown; }, 30000));
        }
    }
    auto heard = [&] {
        QFile f(toolLog);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return heard().contains("startCapture"); }, 15000));
    const QString file = overlay->outputFile();
    QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !imported.isEmpty(); }, 15000));
    EXPECT_EQ(imported, QStringList{file});
    EXPECT_EQ(page->displayList().first()->filePath(), file);
    EXPECT_EQ(page->displayList().size(), 2);
    EXPECT_FALSE(page->isHasTask());
    EXPECT_TRUE(page->recordArrowButton()->isEnabled());
    ScreenRecordWndCtr::setToolProgramForTesting(QString());
    qunsetenv("FAKE_GLINTCAP_LOG");
}

} // namespace

// A notice of the load (a damaged list, or a take found unfinished and added) is said once in
// the status line, then the item count is back and stays back.
TEST_F(RecordPage, ALoadNoticeIsSaidOnceThenTheItemCountReturns)
{
    RecordViewCtrl::setTakeReaderForTesting([](const QStringList &paths, RecordViewCtrl::ItemsDone done) {
        QList<std::shared_ptr<DownloadedItem>> items;
        for (const QString &p : paths) {
            auto item = std::make_shared<DownloadedItem>();
            item->setFilePath(p);
            items << item;
        }
        done(items);
    });
    const struct
    {
        const char *name;
        bool damage;   // the list file loses its end
        bool leftTake; // a take of the recorder not in the list
        const char *notice;
    } cases[] = {
        {"recovered take", false, true, "A recording that was not finished was found and added to the list."},
        {"damaged list", true, false, "The record list was damaged; 1 recording(s) could be read."},
    };
    for (const auto &c : cases) {
        page.reset();
        QFile::remove(storePath);
        for (const QString &n : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + n);
        makePage();
        record({"one.mp4", "two.mp4"});
        if (c.damage) {
            QFile f(storePath);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(f.size() - 5));
        }
        if (c.leftTake)
            touch(folder + QStringLiteral("/Capvane 20260101-101010-000.mp4"));
        page.reset();
        page = std::make_unique<RecordViewCtrl>(storePath, thumbnails.get(), &server);
        page->setNoticeMs(50);
        QWidget window;
        QLabel *status = nullptr;
        ASSERT_NO_FATAL_FAILURE(showInWindow(window, &status));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->recoveryDone(); }, 10000)) << c.name;
        page->setStateInfoLable(status);
        page->startShowView();
        EXPECT_TRUE(status->text().startsWith(QString::fromLatin1(c.notice))) << c.name << ": " << status->text().toStdString();
        const QString count = ListPageViews::itemCountText(page->displayList().size());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return status->text() == count; }, 10000))
            << c.name << ": " << status->text().toStdString();
        // Showing the page again, or a change of the list, brings the count, not the notice.
        page->startShowView();
        EXPECT_EQ(status->text(), count) << c.name;
        page->view()->setParent(nullptr);
    }
    RecordViewCtrl::setTakeReaderForTesting(nullptr);
}

// "Open in File Manager" and "Show in Finder" with no program that opens folders: the user is
// told so and where the folder is. No program for folders on the desktop, or one that fails, is
// told; one that opens the folder is not.
TEST_F(RecordPage, AFolderNoProgramCouldOpenIsNamed)
{
    Workspace::setHookForTesting(nullptr);
    const QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("opened"));
    QStringList told;
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        told << box->messageTextField()->text() + QLatin1Char('|') + box->noteTextField()->text();
        QTimer::singleShot(0, box, [box] {
            QDir().mkpath(QStringLiteral(RECORD_SCREENS_DIR));
            EXPECT_TRUE(box->grab().save(QStringLiteral(RECORD_SCREENS_DIR "/folder-not-opened.png")));
            box->clickButton(box->yesButton());
        });
    });
    // The desktop's program for folders: a desktop entry of the folder type.
    const QString entry = bin.filePath(QStringLiteral("applications/files.desktop"));
    const auto stub = [&](const char *body) {
        QFile f(bin.filePath(QStringLiteral("files")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\necho \"$1\" > '") + QFile::encodeName(marker) + "'\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(TestEnvironment::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec="
                                                          + QFile::encodeName(bin.filePath(QStringLiteral("files"))) + " %u\n"));
    };
    // Ends when the stub has run and its end has been taken (it is gone from the process table).
    const auto stubGone = [&] {
        if (!QFile::exists(marker))
            return false;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
            if (QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid)); f.open(QIODevice::ReadOnly) && f.readAll().contains(QFile::encodeName(bin.path())))
                return false;
        return TestEnvironment::drainPostedEvents();
    };
    record({"one.mp4"});
    const QString said = QStringLiteral("No program could open the folder.|") + QDir::toNativeSeparators(folder);
    const struct
    {
        const char *name;
        const char *xdgOpen; // the folder program's end; nullptr: the desktop has none
        bool told;
    } cases[] = {
        {"no program for folders", nullptr, true},
        {"the folder program fails", "exit 3", true},
        {"the folder program opens it", "exit 0", false},
    };
    for (const auto &c : cases) {
        for (const bool reveal : {false, true}) {
            QFile::remove(entry);
            QFile::remove(marker);
            if (c.xdgOpen)
                stub(c.xdgOpen);
            qputenv("XDG_DATA_DIRS", QFile::encodeName(bin.path()));
            told.clear();
            if (reveal) {
                page->selectRows({0});
                page->fileLocation();
            } else {
                page->openFolder();
            }
            if (c.told) {
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }, 10000)) << c.name;
                EXPECT_EQ(told, QStringList{said}) << c.name;
            } else {
                ASSERT_TRUE(TestEnvironment::waitFor(stubGone, 10000)) << c.name;
                EXPECT_TRUE(told.isEmpty()) << c.name << ": " << told.join(QLatin1Char(' ')).toStdString();
            }
            if (c.xdgOpen) {
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(marker); }, 10000));
                QFile m(marker);
                ASSERT_TRUE(m.open(QIODevice::ReadOnly));
                EXPECT_EQ(m.readAll().trimmed(), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toUtf8()) << c.name;
            }
            qputenv("XDG_DATA_DIRS", oldDataDirs);
        }
    }
}

// A take's end shows the take in its folder by itself. Where nothing can show the folder (no
// program for folders on the desktop, or one that fails), the page's status line says where
// the take was saved and why the folder did not open, as the take arrives, and no box asks
// anything; where the folder program opens it, the line shows the list as usual.
TEST_F(RecordPage, ATakesFolderNothingCouldShowIsSaidInTheStatusLine)
{
    Workspace::setHookForTesting(nullptr);
    qputenv("DISPLAY", ":98");
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("FAKE_RECORDER_MODE", "report");
    server.setScreenRecordClientExecPath(QStringLiteral(FAKE_RECORDER_PROGRAM));
    ScreenRecordCtrl::setInstallAskerForTesting([] { return false; });
    QStringList boxes;
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        boxes << box->messageTextField()->text();
        QTimer::singleShot(0, box, [box] { box->clickButton(box->yesButton()); });
    });
    const QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    QTemporaryDir desktop;
    const QString program = desktop.filePath(QStringLiteral("files")), marker = desktop.filePath(QStringLiteral("opened"));
    page->setNoticeMs(60000);
    QWidget window;
    QLabel *status = nullptr;
    ASSERT_NO_FATAL_FAILURE(showInWindow(window, &status));
    page->setStateInfoLable(status);
    const struct
    {
        const char *name;
        const char *end; // the folder program's end; nullptr: the desktop has none
        const char *why; // what the line says; nullptr: nothing
    } cases[] = {
        // First: a notice said holds the line a while, and the ones after it join it.
        {"the folder program opens it", "exit 0", nullptr},
        {"no program for folders", nullptr, "no program to open folders is installed"},
        {"the folder program fails", "exit 3", "the program for folders could not open it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(desktop.filePath(QStringLiteral("applications/files.desktop")));
        QFile::remove(marker);
        if (c.end) {
            ASSERT_TRUE(TestEnvironment::writeFile(program, QByteArray("#!/bin/sh\necho \"$1\" > '") + QFile::encodeName(marker) + "'\n" + c.end + "\n"));
            QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            ASSERT_TRUE(TestEnvironment::writeFile(desktop.filePath(QStringLiteral("applications/files.desktop")),
                                                   "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec="
                                                       + QFile::encodeName(program) + " %u\n"));
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(desktop.path()));
        imported.clear();
        QTest::mouseClick(page->recordButton(), Qt::LeftButton);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !imported.isEmpty(); }, 20000));
        const QString expected = QStringLiteral("Saved to \"%1\" (the folder was not shown: %2).").arg(QDir::toNativeSeparators(folder), QLatin1String(c.why ? c.why : ""));
        if (c.why) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return status->text().contains(expected); }, 20000)) << status->text().toStdString();
            EXPECT_TRUE(status->isVisible());
            // Showing the page again keeps it there while it holds the line.
            page->startShowView();
            EXPECT_TRUE(status->text().contains(expected)) << status->text().toStdString();
        } else {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(marker) && TestEnvironment::drainPostedEvents(); }, 20000));
            EXPECT_FALSE(status->text().contains(QLatin1String("Saved to"))) << status->text().toStdString();
        }
        if (c.end) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(marker); }, 20000));
            QFile m(marker);
            ASSERT_TRUE(m.open(QIODevice::ReadOnly));
            EXPECT_EQ(m.readAll().trimmed(), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toUtf8());
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        qputenv("XDG_DATA_DIRS", oldDataDirs);
    }
    page->view()->setParent(nullptr);
}

// Record while the sound server takes every connection and answers nothing: the window answers
// another X client while the server is asked, whether the sound card is then declined or
// installed, and the recording goes on once the server's answer (a closed connection) comes.
TEST_F(RecordPage, ASoundServerThatHoldsNeverHoldsTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    HoldingSoundServer sound(dir.filePath(QStringLiteral("pulse-native")));
    ASSERT_TRUE(sound.isListening());
    const QByteArray oldServer = qgetenv("PULSE_SERVER");
    const QByteArray oldSession = qgetenv("XDG_SESSION_TYPE");
    qputenv("PULSE_SERVER", sound.serverString().toLocal8Bit());
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("FAKE_RECORDER_MODE", "report");
    qputenv("FAKE_RECORDER_ARGS", dir.filePath(QStringLiteral("args")).toLocal8Bit());
    server.setScreenRecordClientExecPath(QStringLiteral(FAKE_RECORDER_PROGRAM));
    // No sound server program to start: the install fails and says so.
    AudioCaptureDevice::setSoundServerProgramForTesting(QStringLiteral("no-such-sound-server"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());

    const struct
    {
        const char *name;
        bool install;
    } cases[] = {{"declined", false}, {"install asked for", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        QStringList told;
        ScreenRecordCtrl::setInstallAskerForTesting([&] { ++asked; return c.install; });
        ScreenRecordCtrl::setFailureNotifierForTesting([&](const QString &m) { told << m; });
        imported.clear();

        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(page->recordButton(), Qt::LeftButton);
        std::printf("%s: Record returned after %lld ms\n", c.name, qlonglong(clicked.elapsed()));
        EXPECT_FALSE(page->recordButton()->isEnabled());

        // Each connection the server holds: the window answers meanwhile, then it is let go.
        int holds = 0;
        while (imported.isEmpty()) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return sound.held() > 0 || !imported.isEmpty(); }, 30000));
            if (sound.held() == 0)
                break;
            QElapsedTimer round;
            round.start();
            ping.send();
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 30000)) << "the window does not answer";
            std::printf("%s: the window answered in %lld ms while the sound server held\n", c.name, qlonglong(round.elapsed()));
            EXPECT_GT(sound.held(), 0) << "the connection was given up before the window answered";
            ++holds;
            sound.letGo();
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return sound.hasLetGo(); }, 30000));
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !imported.isEmpty(); }, 30000));
        EXPECT_GE(holds, c.install ? 2 : 1);
        EXPECT_EQ(asked, 1);
        if (c.install) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().startsWith(QLatin1String("Install failed! "))) << told.first().toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->recordButton()->isEnabled(); }, 30000));
    }

    // The page goes while the server is asked: nothing follows its answer.
    int asked = 0;
    ScreenRecordCtrl::setInstallAskerForTesting([&] { ++asked; return false; });
    imported.clear();
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return sound.held() > 0; }, 30000));
    page.reset();
    sound.letGo();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return sound.hasLetGo(); }, 30000));
    dispatch::waitGlobal();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(imported.isEmpty());
    AudioCaptureDevice::setSoundServerProgramForTesting(QString());
    qputenv("PULSE_SERVER", oldServer);
    qputenv("XDG_SESSION_TYPE", oldSession);
}
