/*
 * Drives the transfer list page end to end through a shared rig that owns a temporary folder, a
 * thumbnail service, the path of the saved wait list and the page itself. Building the page again
 * over the same folder stands in for a restart, so tests can check what the saved list keeps
 * between runs. Other tests cover damaged or unusual list files, a save cut short by a size limit,
 * a device going away, the empty-list guide and item count, and which menu entries are enabled.
 * The rest feed files in by drag and drop or the Add panel, and check that long titles and failure
 * reasons are elided with a tool tip.
 */
#include "transfer/TransferManagerViewCtrl.h"

#include "controls/DownloadTableView.h"
#include "controls/ElidedLabel.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/Workspace.h"
#include "shell/MGMessageBox.h"
#include "platform/FilePanelFolder.h"
#include "shell/CommonFun.h"
#include "support/BoxesOnScreen.h"
#include "support/MessageCapture.h"
#include "support/SpecialFiles.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferFileItem.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// A list page over a wait list in a temporary folder, with a thumbnail service that starts no
// tool and media files to hand over.
struct ListRig
{
    // Members are built in the order they are declared, so the folder exists before the wait-list
    // path is taken from it. They are destroyed in reverse order, so the page goes before the
    // thumbnail service and the folder it uses.
    QTemporaryDir dir;
    ThumbnailServerWraper thumbnails{false};
    // The list sits in a subfolder that a fresh temporary folder does not have yet; tests that
    // write the file themselves must create that subfolder first.
    QString waitList = dir.filePath(QStringLiteral("support/WaitTransfer.plist"));
    std::unique_ptr<TransferManagerViewCtrl> page;

    // Calling this again is the restart: the new page is built and reads the list while the old
    // one still exists, and the old page is destroyed when the pointer is reassigned.
    void make() { page = std::make_unique<TransferManagerViewCtrl>(&thumbnails, waitList); }
    // Writes 64 bytes so the file is not empty, because the drop test reports empty files as
    // unusable. The path is returned even if the write fails.
    QString media(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(64, 'x'));
        return path;
    }
    // Wraps a file path in a shared DownloadedItem inside a QVariant, the form the page takes for
    // files handed over from downloads.
    static QVariant handed(const QString &path)
    {
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(path);
        return QVariant::fromValue(item);
    }
    // File names in the page's row order, which makes expected orders easy to compare.
    QStringList paths() const
    {
        QStringList out;
        for (const auto &row : page->rows())
            out << QFileInfo(row->filePath()).fileName();
        return out;
    }
};

// Adds four handed-over files, where the last was never created, then one imported file. It marks
// one row finished and one failed, saves, restarts, deletes a row and restarts again.
TEST(TransferList, WaitingRowsSurviveARestartButFinishedAndImportedOnesDoNot)
{
    ListRig rig;
    rig.make();
    rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("waiting.mp4")), ListRig::handed(rig.media("failed.mp3")),
                                           ListRig::handed(rig.media("done.mp4")),
                                           ListRig::handed(rig.dir.filePath("vanished.mp4"))});
    // The second argument marks this batch as imported files, not handed-over ones; that kind of
    // row is not a wait item.
    rig.page->addTransferItem({std::make_shared<FileInfoItem>([&] {
                                  FileInfoItem i;
                                  i.setFilePath(rig.media("imported.mkv"));
                                  return i;
                              }())},
                              true);
    // Newest first; the file that vanished before the hand-over is skipped.
    EXPECT_EQ(rig.paths(), (QStringList{"imported.mkv", "done.mp4", "failed.mp3", "waiting.mp4"}));
    const auto rows = rig.page->rows();
    // rows[0] is the imported file; rows[1] is done.mp4, the newest handed-over row.
    EXPECT_FALSE(rows[0]->isWaitItem());
    EXPECT_TRUE(rows[1]->isWaitItem());
    rows[1]->setTaskStatus(DownloadedItem::TaskFinished);
    rows[2]->setTaskStatus(DownloadedItem::TaskFailed);
    ASSERT_TRUE(rig.page->saveWaitTransferItem());
    // Only failed.mp3 and waiting.mp4 remain: the finished row and the imported row are left out
    // of the saved list.
    EXPECT_EQ(rig.page->waitTransferItem().size(), 2);

    // Restart: the new page rebuilds its rows from the file saved above.
    rig.make();
    EXPECT_EQ(rig.paths(), (QStringList{"failed.mp3", "waiting.mp4"}));
    for (const auto &row : rig.page->rows()) {
        EXPECT_TRUE(row->isWaitItem());
        EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskNone) << "nothing runs after a restart";
    }
    // Row identities stay distinct (thumbnail answers are matched by them).
    EXPECT_NE(rig.page->rows()[0]->fileID(), rig.page->rows()[1]->fileID());

    // No explicit save follows, yet the restart below no longer shows failed.mp3, so deleting a
    // wait item writes the list by itself.
    rig.page->deleteWaitItem(rig.page->rows()[0]);
    rig.make();
    EXPECT_EQ(rig.paths(), (QStringList{"waiting.mp4"}));
}

// A row whose file has gone asks whether to locate or remove it. Only Locate opens the folder:
// Cancel, and the question ended unanswered as a quit ends it, open nothing and keep the row.
TEST(TransferList, TheMissingFileQuestionOpensTheFolderOnlyForLocate)
{
    // Each case names the button that ends the question and whether the folder should be opened.
    const struct
    {
        const char *name;
        int button; // clicked; -1: ended unanswered
        bool opens;
    } cases[] = {{"Locate", MGMessageBox::DefaultButton, true},
                 {"Cancel", MGMessageBox::ThirdButton, false},
                 {"ended by a quit", -1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ListRig rig;
        rig.make();
        const QString path = rig.media("gone.mp4");
        // The file exists when it is handed over, so a row is created; it is removed only
        // afterwards.
        rig.page->addTransferItem(QVariantList{ListRig::handed(path)});
        ASSERT_EQ(rig.page->nodes().size(), 1);
        ASSERT_TRUE(QFile::remove(path));
        QStringList opened;
        // Records folder-open requests instead of carrying them out, so the test can tell whether
        // Locate asked for one.
        Workspace::setHookForTesting([&](const QString &action, const QStringList &targets) {
            opened << action + u' ' + targets.join(u',');
            return true;
        });
        // A zero-delay timer fires only once the question's own event loop is running; it ends the
        // visible box with the case's button, and -1 becomes Rejected.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<MGMessageBox *>(w); box && box->isVisible())
                    box->done(c.button < 0 ? QDialog::Rejected : c.button);
        });
        // The check reports false in every case, whatever the answer.
        EXPECT_FALSE(rig.page->checkSelectedFilesExist(rig.page->nodes().first()));
        // Clears the hook so later cases and tests do not record into a list that has gone out of
        // scope.
        Workspace::setHookForTesting({});
        EXPECT_EQ(!opened.isEmpty(), c.opens) << qPrintable(opened.join(u'|'));
        EXPECT_EQ(rig.page->nodes().size(), 1);
    }
}

TEST(TransferList, ADamagedWaitListIsKeptAsideAndTheListStartsEmpty)
{
    // Four malformed contents, one of them empty, each written over the list before the page is
    // built.
    const QByteArray damaged[] = {QByteArray("not an archive at all"), QByteArray("\xa1\x64$cla", 6), QByteArray(),
                                  QByteArray("\xbf\xbf\xbf\xbf\xbf\xbf\xbf\xbf", 8)};
    for (const QByteArray &bytes : damaged) {
        // The hex dump names the failing case, since some of the contents are not printable.
        SCOPED_TRACE(bytes.toHex().toStdString());
        ListRig rig;
        // The subfolder must exist before the list file can be written, because no page has been
        // made yet.
        QDir().mkpath(QFileInfo(rig.waitList).absolutePath());
        QFile f(rig.waitList);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        rig.make();
        EXPECT_TRUE(rig.page->rows().isEmpty());
        // The damaged file is moved aside under its own name plus a suffix, and exactly one such
        // copy must appear.
        const QStringList kept = QDir(QFileInfo(rig.waitList).absolutePath()).entryList({"WaitTransfer.plist.damaged-*"});
        ASSERT_EQ(kept.size(), 1);
        QFile aside(QFileInfo(rig.waitList).absolutePath() + "/" + kept.first());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes) << "kept as it was";
        // A later save writes a fresh list and leaves the kept copy alone.
        rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("a.mp4"))});
        EXPECT_TRUE(QFileInfo::exists(aside.fileName()));
        rig.make();
        EXPECT_EQ(rig.paths(), QStringList{"a.mp4"});
    }
}

TEST(TransferList, AWaitListThatIsNoFileIsRefusedAtOnceAndTheListStartsEmpty)
{
    // Each case plants something at the wait-list path that is not a regular list file.
    for (const SpecialFiles::Case &c : SpecialFiles::all()) {
        SCOPED_TRACE(c.name);
        ListRig rig;
        ASSERT_TRUE(SpecialFiles::plant(c.kind, rig.waitList));
        MessageCapture log;
        QString error;
        // Starts with one default row so that an empty result proves the read overwrote it.
        QList<TransferManagerViewCtrl::Row> rows{TransferManagerViewCtrl::Row{}};
        // Fails the test if the read blocks, for example on something that waits for a writer,
        // instead of returning promptly.
        ASSERT_TRUE(SpecialFiles::returnsPromptly([&] { rows = TransferManagerViewCtrl::readWaitList(rig.waitList, &error); },
                                                  {rig.waitList}));
        EXPECT_TRUE(rows.isEmpty());
        // A link to nowhere is no list at all, like a missing file.
        if (c.kind != SpecialFiles::Kind::DanglingLink) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.what))) << error.toStdString();
            // The refusal must also be logged with both the path and the reason.
            EXPECT_TRUE(log.has({rig.waitList, QString::fromLatin1(c.what)})) << log.messages().join('\n').toStdString();
        }
        // The page opens on it without waiting, with an empty list.
        rig.make();
        EXPECT_TRUE(rig.page->rows().isEmpty());
    }
}

TEST(TransferList, AnInterruptedSaveKeepsTheOldFile)
{
    ListRig rig;
    rig.make();
    // Adding the row saves the list, so the file read next holds one entry.
    rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("first.mp4"))});
    QFile saved(rig.waitList);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    // Writes past a few bytes fail, as on a full disk, even for root.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // A 16-byte cap on the size of any file this process writes, well below a list of twenty-one
    // entries.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QVariantList many;
    for (int i = 0; i < 20; ++i)
        many << ListRig::handed(rig.media(QStringLiteral("clip %1.mp4").arg(i)));
    // Any save this triggers also runs under the cap; the explicit save below is the one whose
    // result is checked.
    rig.page->addTransferItem(many);
    const bool ok = rig.page->saveWaitTransferItem();
    // The old limit comes back before any check, so a failing expectation cannot leave later tests
    // capped.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The failed save must leave the file exactly as it was, byte for byte.
    EXPECT_EQ(saved.readAll(), before);
    saved.close();
    rig.make();
    // After a restart only the first entry is back, so none of the twenty clips got into the list.
    EXPECT_EQ(rig.paths(), QStringList{"first.mp4"});
}

TEST(TransferList, DeviceGoneDropsRowsThatDoNotWaitAndResetsWaitingOnes)
{
    ListRig rig;
    rig.make();
    // Four handed-over rows that will end up new, running, finished and failed, plus one imported
    // row.
    rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("wait-new.mp4")), ListRig::handed(rig.media("wait-running.mp4")),
                                           ListRig::handed(rig.media("wait-done.mp4")), ListRig::handed(rig.media("wait-failed.mp4"))});
    auto imported = std::make_shared<FileInfoItem>();
    imported->setFilePath(rig.media("imported.mp4"));
    rig.page->addTransferItem({imported}, true);
    // Finds a row by file name; it returns an empty pointer when there is no match.
    auto byName = [&](const QString &name) {
        for (const auto &row : rig.page->rows())
            if (QFileInfo(row->filePath()).fileName() == name)
                return row;
        return std::shared_ptr<TransferDataItem>();
    };
    byName("wait-running.mp4")->setTaskStatus(DownloadedItem::TaskRunning);
    // A running row gets a transfer object of its own, which the disconnect has to drop.
    byName("wait-running.mp4")->setTransferItem(TransferFileItem::initWithVideoFilePath(byName("wait-running.mp4")->filePath()));
    byName("wait-done.mp4")->setTaskStatus(DownloadedItem::TaskFinished);
    byName("wait-failed.mp4")->setTaskStatus(DownloadedItem::TaskFailed);
    // The running row counts as a transfer in progress.
    EXPECT_TRUE(rig.page->hasTransferTask());

    rig.page->onDeviceDisConnect();
    // The finished row and the imported row are dropped; the failed, running and new rows stay, in
    // their earlier order.
    EXPECT_EQ(rig.paths(), (QStringList{"wait-failed.mp4", "wait-running.mp4", "wait-new.mp4"}));
    for (const auto &row : rig.page->rows()) {
        EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskNone);
        // Every row that is kept is reset: no status and no transfer object.
        EXPECT_FALSE(row->transferItem());
    }
    EXPECT_FALSE(rig.page->hasTransferTask());
}

TEST(TransferList, GuideAndCountFollowTheRows)
{
    ListRig rig;
    rig.make();
    QLabel status;
    // The page writes its item count into this label.
    rig.page->setStateInfoLable(&status);
    QWidget *view = rig.page->view();
    view->resize(700, 400);
    // Showing the view is needed for isVisible on the guide to reflect the page's own choice.
    view->show();
    rig.page->refreshTransferTableView();
    // With no rows, the guide is shown and the count is blank.
    EXPECT_TRUE(rig.page->guideView()->isVisible());
    EXPECT_EQ(status.text(), QString());
    rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("one.mp4"))});
    EXPECT_FALSE(rig.page->guideView()->isVisible());
    // The count follows the row count and uses this wording even for a single item.
    EXPECT_EQ(status.text(), "1 items");
    rig.page->cleanStateInfo();
    EXPECT_EQ(status.text(), QString());
}

TEST(TransferList, DroppedFilesAreAcceptedByExtensionInAnyCase)
{
    const struct
    {
        const char *path;
        bool accepted;
    } cases[] = {{"/a/clip.mp4", true}, {"/a/CLIP.MP4", true}, {"/a/Song.Flac", true}, {"/a/x.m4p", false},
                 {"/a/x.m4b", false},   {"/a/notes.txt", false}, {"/a/noext", false}};
    for (const auto &c : cases)
        EXPECT_EQ(TransferManagerViewCtrl::isSupportedPath(c.path), c.accepted) << c.path;
}

TEST(TransferList, MenuValidation)
{
    ListRig rig;
    rig.make();
    rig.page->view()->resize(700, 600);
    // Menu actions are looked up by these selector-style names, then checked one by one through
    // validateMenuItem.
    const QStringList names = {"transferSeleteItem:", "playVideo:", "locateFile:", "deleteItem:", "deleteAll:", "collateFile:"};
    auto enabled = [&] {
        QStringList on;
        for (const QString &n : names)
            if (rig.page->validateMenuItem(rig.page->menuItem(n)))
                on << n;
        return on;
    };
    EXPECT_EQ(enabled(), QStringList()) << "an empty list offers nothing";

    rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("c.mp4")), ListRig::handed(rig.media("b.mp4")),
                                           ListRig::handed(rig.media("a.mp4"))});
    // The three files were added as c, b, a and new rows go to the top, so the list reads a, b, c.
    const auto rows = rig.page->rows();  // a, b, c
    const struct
    {
        const char *what;
        QList<int> selected;
        // Changes one or more rows before the case's selection is applied.
        std::function<void()> setUp;
        QStringList expected;
    } cases[] = {
        {"no selection: only the list-wide entries", {}, [] {}, {"deleteAll:", "collateFile:"}},
        {"one fresh row: everything", {0}, [] {}, names},
        {"one sent row: no Transfer", {0}, [&] { rows[0]->setTaskStatus(DownloadedItem::TaskRunning); },
         {"playVideo:", "locateFile:", "deleteItem:", "deleteAll:", "collateFile:"}},
        {"one row whose file is being made: no Delete, no Delete All", {1}, [&] { rows[1]->setStatus(2); },
         {"transferSeleteItem:", "playVideo:", "locateFile:", "collateFile:"}},
        {"two fresh rows: no Show in File Manager", {1, 2}, [] {}, {"transferSeleteItem:", "playVideo:", "deleteItem:", "deleteAll:", "collateFile:"}},
        {"two rows, one sent: no Transfer, no Delete", {0, 2}, [&] { rows[0]->setTaskStatus(DownloadedItem::TaskFinished); },
         {"playVideo:", "deleteAll:", "collateFile:"}},
        {"another row's file being made blocks Delete All", {2}, [&] { rows[0]->setStatus(4); },
         {"transferSeleteItem:", "playVideo:", "locateFile:", "deleteItem:", "collateFile:"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the same rows, so every row is reset first to undo the previous case's
        // setup.
        for (const auto &row : rows) {
            row->setTaskStatus(DownloadedItem::TaskNone);
            row->setStatus(0);
        }
        c.setUp();
        // Selects rows by their index in the list.
        rig.page->selectRows(c.selected);
        EXPECT_EQ(enabled(), c.expected);
    }
}

TEST(TransferList, DroppedFilesGoToTheImportSheetAndWhatIsLeftIsNamedWithWhy)
{
    ListRig rig;
    rig.make();
    QWidget *view = rig.page->view();
    view->resize(600, 400);
    view->show();
    QStringList imported;
    // Collects the paths the drop hands on for import, in place of the real import sheet.
    rig.page->hooks().importPaths = [&](const QStringList &paths) { imported << paths; };
    // Drag events go to the table's viewport, the widget that receives drops.
    QWidget *target = rig.page->tableView()->viewport();

    auto drag = [&](const QStringList &names) {
        // The mime data outlives both events, which are delivered synchronously, and is deleted by
        // the test afterwards.
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &n : names)
            urls << QUrl::fromLocalFile(rig.dir.filePath(n));
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        const bool accepted = enter.isAccepted();
        // The drop is sent only if the enter event was accepted, as a real drag would behave.
        if (accepted) {
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
        }
        delete mime;
        return accepted;
    };
    // Creates media and non-media files, some nested inside a folder whose name has a space in it.
    for (const char *name : {"notes.txt", "cover.jpg", "CLIP.MP4", "song.Mp3", "shots/day one/b.mp4", "shots/a.mp4", "shots/readme.txt"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(rig.dir.filePath(QString::fromUtf8(name))).path()));
        rig.media(QString::fromUtf8(name));
    }
    // A zero-byte media file, reported as empty instead of being imported.
    QFile(rig.dir.filePath("empty.mp4")).open(QIODevice::WriteOnly);
    // Taken in by the pointer, what the list cannot use is named with why in the box on the
    // screen; a folder stands for its media files.
    const struct
    {
        QStringList names;
        QStringList imported;
        QString note; // the box's; empty: no box
    } cases[] = {
        {{"notes.txt", "cover.jpg"}, {}, QStringLiteral("Importing completed. 2 video(s) failed to import:\nnotes.txt — not a media file the program can read\n"
                                                        "cover.jpg — not a media file the program can read")},
        {{"CLIP.MP4", "notes.txt", "song.Mp3"}, {rig.dir.filePath("CLIP.MP4"), rig.dir.filePath("song.Mp3")}, QStringLiteral("Importing completed. 1 video(s) failed to import:\nnotes.txt — not a media file the program can read")},
        {{"shots", "empty.mp4"}, {rig.dir.filePath("shots/a.mp4"), rig.dir.filePath("shots/day one/b.mp4")}, QStringLiteral("Importing completed. 1 video(s) failed to import:\nempty.mp4 — an empty file")},
        {{"shots/a.mp4"}, {rig.dir.filePath("shots/a.mp4")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        imported.clear();
        BoxesOnScreen boxes;
        // The enter event is accepted even when nothing dropped can be used, so the refusal note
        // still shows.
        EXPECT_TRUE(drag(c.names));
        // What the drop took and what it refused are dealt with once the drop has ended.
        const qsizetype noted = c.note.isEmpty() ? 0 : 1;
        // Waits up to 5000 ms for both the imported paths and the box count to reach their
        // expected values.
        TestEnvironment::waitFor([&] { return imported == c.imported && boxes.seen().size() == noted; }, 5000);
        EXPECT_EQ(imported, c.imported);
        ASSERT_EQ(boxes.seen().size(), noted);
        if (!c.note.isEmpty()) {
            EXPECT_TRUE(boxes.seen().first().shown);
            EXPECT_EQ(boxes.seen().first().note, c.note);
        }
    }
}

// The Add panel's type chooser names the kind; the line under it lists every type the list
// accepts, whole, and names in capitals show too.
TEST(TransferAddPanel, TheChooserNamesTheKindAndEveryTypeShowsWhole)
{
    ListRig rig;
    rig.make();
    rig.media(QStringLiteral("CLIP.MP4"));
    rig.media(QStringLiteral("song.mp3"));
    rig.media(QStringLiteral("notes.txt"));
    // Makes the Add panel open in the temporary folder, with the given file as the remembered
    // choice.
    FilePanelFolder::remember(QStringLiteral("TransferAddFolder"), rig.dir.filePath(QStringLiteral("CLIP.MP4")));
    QWidget *view = rig.page->view();
    view->show();
    QStringList patterns;
    // The type line should list every supported audio and video type except the two the list
    // refuses.
    for (const QString &e : CommonFun::convertAudioSupportTypes() + CommonFun::convertVideoSupportTypes())
        if (e != QLatin1String("m4p") && e != QLatin1String("m4b"))
            patterns << QStringLiteral("*.") + e;
    bool looked = false;
    // importFile blocks while its modal panel is open, so a 20 ms timer does the checks from
    // inside the panel's event loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible())
            return;
        // The list is read in the background: wait for the folder's files.
        auto *tree = panel->findChild<QTreeView *>(QStringLiteral("treeView"));
        QStringList listed;
        for (int r = 0; tree && r < tree->model()->rowCount(tree->rootIndex()); ++r)
            listed << tree->model()->index(r, 0, tree->rootIndex()).data().toString();
        // The folder holds three files; once two are listed the filter has run and notes.txt is
        // hidden.
        if (listed.size() < 2)
            return;
        poll.stop();
        looked = true;
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("CLIP.MP4"), QStringLiteral("song.mp3")}));
        auto *chooser = panel->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (!chooser) {
            ADD_FAILURE() << "the panel has no type chooser";
            // Rejecting ends the modal panel so that importFile returns and the test can finish.
            panel->reject();
            return;
        }
        EXPECT_EQ(chooser->currentText(), QStringLiteral("Media Files"));
        EXPECT_EQ(WindowTexts::comboWholeProblem(chooser).toStdString(), "");
        EXPECT_EQ(WindowTexts::wrappedWholeProblem(panel->findChild<QLabel *>(QStringLiteral("filterPatterns")),
                                                   patterns.join(QLatin1Char(' ')))
                      .toStdString(),
                  "");
        // The offscreen platform's screen is smaller than the panel, so the on-screen check runs
        // only on a real display.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) { // its screen is smaller than a panel
            // The window manager places the panel after it shows.
            const QRect screen = panel->screen()->availableGeometry();
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return screen.contains(panel->frameGeometry()); }, 20000))
                << "the panel is off the screen: frame " << panel->frameGeometry().x() << ',' << panel->frameGeometry().y()
                << ' ' << panel->frameGeometry().width() << 'x' << panel->frameGeometry().height() << ", screen "
                << screen.x() << ',' << screen.y() << ' ' << screen.width() << 'x' << screen.height();
        }
        // Screenshots go to a folder set at build time; the folder is created first so the save
        // can succeed.
        QDir().mkpath(QStringLiteral(TRANSFER_LIST_GRAB_DIR));
        EXPECT_TRUE(panel->grab().save(QStringLiteral(TRANSFER_LIST_GRAB_DIR "/add-panel.png")));
        panel->reject();
    });
    poll.start();
    rig.page->importFile();
    // Stops the timer in case the panel closed before the checks ran.
    poll.stop();
    EXPECT_TRUE(looked) << "the Add panel never listed the folder";
}

} // namespace

// A title or a failure's reason longer than the row (the device-full sizes) ends in an
// ellipsis, whole in the tool tip; a short one shows as it is (the title's tip: its path).
TEST(TransferList, ARowShowsItsWholeTextsOrElidesThemWithATip)
{
    ListRig rig;
    rig.make();
    QWidget *view = rig.page->view();
    view->show();
    // Waits until the window is shown on screen, so that widths and elision are real.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, TestEnvironment::WindowWaitMs));
    rig.page->addTransferItem(QVariantList{ListRig::handed(rig.media("full.mp4"))});
    // The single row, with the item it shows and the row view that draws it.
    const auto node = rig.page->nodes().first();
    const auto item = node->downloadItem();
    const auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
    ASSERT_TRUE(item && row);
    const QString longTitle = QStringLiteral("Live at the Royal Albert Hall 1997 - the whole concert, remastered, with "
                                             "interviews, rehearsals and the encore nobody filmed before");
    const struct
    {
        const char *name;
        QString title;
        QString reason;
        int width; // of the page
        bool titleElided, reasonElided;
    } cases[] = {
        {"device full", QStringLiteral("full"),
         QStringLiteral("The device is full: this file needs 26.14 MB and 2.10 MB are free."), 700, false, true},
        {"short", QStringLiteral("full"), QStringLiteral("The device was disconnected."), 1000, false, false},
        {"long title", longTitle, QStringLiteral("The device was disconnected."), 1000, true, false},
        {"long title, narrow", longTitle, QStringLiteral("The device was disconnected."), 640, true, true},
        {"spaceless title", QStringLiteral("a_very_long_file_name_without_any_space_1920x1080_recorded_on_the_train_home"),
         QString(), 700, true, false},
    };
    // Each case resizes the page, waits for the new width, lets the layout settle, then shows a
    // failed transfer for a file named after the title.
    for (const auto &c : cases) {
        view->resize(c.width, 400);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return view->width() == c.width; })) << c.name;
        rig.page->refreshTransferTableView();
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        // The row's title comes from the file's base name, so a new file is made with the case's
        // title.
        item->setFilePath(rig.media(c.title + QStringLiteral(".mp4")));
        item->setTaskFinishStr(c.reason);
        // Only a failed row shows the reason line that this case measures.
        item->setTaskStatus(DownloadedItem::TaskFailed);
        row->displayViewCtroller(item);
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());

        EXPECT_EQ(row->titleText(), c.title) << c.name;
        auto *title = row->titleLabel();
        EXPECT_EQ(WindowTexts::wholeOrElidedProblem(title, c.title, item->filePath()).toStdString(), "") << c.name;
        EXPECT_EQ(title->isElided(), c.titleElided) << c.name << ": " << title->shownText().toStdString();
        // The title and the buttons on the right do not overlap.
        EXPECT_LE(title->geometry().right(), row->view()->width() - DownloadedActionViewCtrl::Width) << c.name;

        // With no reason the line is the bare sentence; otherwise a space and the reason follow
        // it.
        const QString whole =
            c.reason.isEmpty() ? QStringLiteral("Failed to transfer file.") : QStringLiteral("Failed to transfer file. ") + c.reason;
        EXPECT_EQ(row->taskResultText(), whole) << c.name;
        auto *reason = row->view()->findChild<ElidedLabel *>(QStringLiteral("lblTaskResult"));
        EXPECT_EQ(WindowTexts::wholeOrElidedProblem(reason, whole).toStdString(), "") << c.name;
        EXPECT_EQ(reason->isElided(), c.reasonElided) << c.name << ": " << reason->shownText().toStdString();
        // Only cases with an elided title are grabbed, and each is named by width (1000, 640,
        // 700), so no screenshot overwrites another.
        if (c.titleElided) {
            QDir().mkpath(QStringLiteral(TRANSFER_LIST_GRAB_DIR));
            EXPECT_TRUE(view->grab().save(QStringLiteral(TRANSFER_LIST_GRAB_DIR "/row-%1.png").arg(c.width)));
        }
    }
}
