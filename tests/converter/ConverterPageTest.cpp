// The Convert page over a tool that never reports: rows, deletion, the pick of the next job,
// the menu, the hand-off from the library and the sheet's answers.
#include "ConverterFixtures.h"
#include "ConverterPageRig.h"
#include "RowTitleMenu.h"

#include "controls/DownloadTableView.h"
#include "controls/ElidedLabel.h"
#include "converter/CascadePanel.h"
#include "converter/ConvFromatController.h"
#include "converter/ConverterGlobal.h"
#include "converter/ConverterViewCtrl.h"
#include "converter/EncFormatMgr.h"
#include "converter/EncSettingViewCtl.h"
#include "converter/OneModeOutputNames.h"
#include "converter/OpenPanel.h"
#include "converter/TBVideoConvertTask.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/UserDefaults.h"
#include "shell/MGMessageBox.h"
#include "platform/Workspace.h"
#include "support/BoxesOnScreen.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "tools/swiftcarry/MediaFixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QLineEdit>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class ConverterPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sleeper = MediaFixtures::writeScript(dir.path(), QStringLiteral("sleeper.sh"), QStringLiteral("exec sleep 60"));
        tool = std::make_unique<ScopedTool>(sleeper);
        ASSERT_TRUE(rig.make());
        page->setSheetShower([this](ConvFromatController *) { ++sheets; });
        page->view()->resize(900, 600);
        page->view()->show();
    }
    void TearDown() override
    {
        DeleteModalWindowCtr::setRunHookForTesting(nullptr);
        page.reset();
    }
    // Files on disk imported as rows; the list shows them last first.
    QList<std::shared_ptr<DownloadedItem>> addRows(const QStringList &names)
    {
        QList<std::shared_ptr<DownloadedItem>> items;
        for (const QString &n : names) {
            const QString path = dir.filePath(n);
            if (!QFileInfo::exists(path))
                touch(path);
            auto item = std::make_shared<DownloadedItem>();
            item->setFilePath(path);
            items << item;
        }
        page->mediaLoaderDidEndLoadFiles(items);
        return items;
    }
    QVariantMap answer(int formatID)
    {
        IM_EncodeParamEx b = EncodeParamData::zeroed();
        b.presetDefaultsFlag = 1;
        ConvFromatController::fillBlockForPreset(*catalogue->formatItemForID(formatID), &b);
        return ConvFromatController::convertParam(catalogue->formatItemForID(formatID)->title(), formatID, b, false,
                                                  false, false);
    }
    std::shared_ptr<TBVideoConvertTask> jobOf(int row) const
    {
        return std::dynamic_pointer_cast<TBVideoConvertTask>(page->converlist()[row]->downloadItem()->converterItem());
    }
    quint32 statusOf(int row) const { return page->converlist()[row]->downloadItem()->taskStatus(); }

    ConverterPageRig rig;
    QTemporaryDir &dir = rig.dir;
    const QString &out = rig.out;
    std::unique_ptr<EncFormatMgr> &catalogue = rig.catalogue;
    std::unique_ptr<ThumbnailServerWraper> &thumbnails = rig.thumbnails;
    std::unique_ptr<ConverterViewCtrl> &page = rig.page;
    QString sleeper;
    std::unique_ptr<ScopedTool> tool;
    int sheets = 0;
};

} // namespace

TEST_F(ConverterPage, ConvertAllQueuesTopDownAndTheNextJobIsTheTopWaitingRow)
{
    EXPECT_TRUE(page->guideBox()->isVisible());
    EXPECT_EQ(page->stateText(), QString());
    addRows({"c.mp4", "b.mp4", "a.mp4"});
    ASSERT_EQ(page->converlist().size(), 3);
    EXPECT_EQ(page->converlist()[0]->downloadItem()->filePath(), dir.filePath("a.mp4")) << "a batch ends up reversed";
    EXPECT_EQ(page->selectedRows(), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(page->guideBox()->isVisible());
    EXPECT_EQ(page->stateText(), QStringLiteral("3 items"));

    page->convertAll();
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(page->pendingRows().size(), 3);
    page->paramWindowClose(1, answer(1));
    EXPECT_TRUE(page->pendingRows().isEmpty());
    // The top row converts; the others wait, and the pick is the top waiting row.
    EXPECT_EQ(jobOf(0)->taskStatus(), ConvertJob::Converting);
    EXPECT_EQ(jobOf(1)->taskStatus(), ConvertJob::Waiting);
    EXPECT_EQ(page->nextConvertTask().value(), jobOf(1));
    EXPECT_TRUE(page->isHasTask());
    for (int row = 0; row < 3; ++row) {
        const auto item = page->converlist()[row]->downloadItem();
        EXPECT_EQ(item->task2StateStr(), QStringLiteral("MP4 -> MP4"));
        EXPECT_TRUE(item->covertedFilePath().startsWith(out + QLatin1Char('/')));
        EXPECT_TRUE(OneModeOutputNames::isReserved(item->covertedFilePath()));
    }

    // Pausing the top row lets the next one run; stopping it frees its name.
    page->taskItemWillPause(page->converlist()[0]);
    EXPECT_EQ(statusOf(0), DownloadedItem::TaskPaused);
    EXPECT_EQ(jobOf(1)->taskStatus(), ConvertJob::Converting);
    const QString firstTarget = page->converlist()[0]->downloadItem()->covertedFilePath();
    page->taskItemWillDelete(page->converlist()[0]);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return statusOf(0) == DownloadedItem::TaskNone; }, 5000));
    EXPECT_FALSE(OneModeOutputNames::isReserved(firstTarget));
    EXPECT_EQ(page->nextConvertTask().value(), jobOf(2));

    // Convert All again offers only the rows that are not busy or done.
    page->convertAll();
    EXPECT_EQ(page->pendingRows(), QList<DownloadNode::Ptr>{page->converlist()[0]});
    page->paramWindowClose(0, {});
    EXPECT_EQ(statusOf(0), DownloadedItem::TaskNone) << "a cancelled sheet changes nothing";
}

// Delete asks once and then removes every chosen row, whatever its state; the source files
// stay. A cancelled question keeps every row.
TEST_F(ConverterPage, DeleteRemovesEveryChosenRowAfterItsQuestion)
{
    addRows({"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"});
    // Row i gets item status 5 - i (the batch is reversed: row 0 is "5.mp4").
    for (int row = 0; row < 6; ++row)
        page->converlist()[row]->downloadItem()->setTaskStatus(quint32(5 - row));
    int asked = 0;
    bool confirm = false;
    DeleteModalWindowCtr::setRunHookForTesting([&](DeleteModalWindowCtr *w) {
        ++asked;
        QTimer::singleShot(0, w, [w, confirm] { confirm ? w->deleteButtion() : w->cancelButton(); });
    });
    page->selectRows({0, 1, 2, 3, 4, 5});
    page->deleteItems();
    page->deleteAll();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(page->converlist().size(), 6) << "a cancelled question keeps every row";

    confirm = true;
    page->selectRows({1, 2, 3});
    page->deleteItems();
    QList<quint32> left;
    for (int row = 0; row < page->converlist().size(); ++row)
        left << statusOf(row);
    EXPECT_EQ(left, (QList<quint32>{5, 1, 0}));
    page->deleteAll();
    EXPECT_TRUE(page->converlist().isEmpty());
    EXPECT_EQ(asked, 4);
    for (const char *name : {"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(name)))) << "no source is touched: " << name;
}

// A running conversion is ended from the row's menu (Stop) and by the tool bar's trash after its
// question: the tool process goes, the partial output leaves the folder, and the next row runs.
TEST_F(ConverterPage, StopAndDeleteEndTheJobItsToolAndItsPartialOutput)
{
    addRows({"c.mp4", "b.mp4", "a.mp4"});
    page->convertAll();
    page->paramWindowClose(1, answer(1));
    const auto first = jobOf(0);
    ASSERT_EQ(first->taskStatus(), ConvertJob::Converting);
    const qint64 firstTool = first->toolProcessId();
    ASSERT_GT(firstTool, 0);
    const QString firstPartial = page->converlist()[0]->downloadItem()->covertedFilePath();
    touch(firstPartial); // what the tool wrote so far

    // Right click on the converting row: Stop is offered, and so is Delete.
    DownloadTableView *table = page->tableView();
    auto rightClick = [&](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
        QTest::mouseClick(table->viewport(), Qt::RightButton, {}, table->visualRect(table->model()->index(row, 0)).center());
        return page->contextMenu()->isVisible();
    };
    ASSERT_TRUE(rightClick(0));
    QAction *stop = page->menuItem(QStringLiteral("stopItems:"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(page->menuItem(QStringLiteral("deleteItems:"))->isEnabled());
    QTest::mouseClick(page->contextMenu(), Qt::LeftButton, {}, page->contextMenu()->actionGeometry(stop).center());
    EXPECT_EQ(first->taskStatus(), ConvertJob::StoppedByUser);
    EXPECT_EQ(MediaFixtures::processState(firstTool), 0) << "the tool process is gone";
    EXPECT_FALSE(QFileInfo::exists(firstPartial));
    EXPECT_EQ(statusOf(0), DownloadedItem::TaskNone);
    EXPECT_EQ(page->converlist().size(), 3) << "Stop keeps the row";
    const auto second = jobOf(1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return second->hasToolProcess(); }, 5000)) << "the next row runs";

    // The tool bar's trash on the converting row: asked once, then the job and the row go.
    const qint64 secondTool = second->toolProcessId();
    const QString secondPartial = page->converlist()[1]->downloadItem()->covertedFilePath();
    touch(secondPartial);
    int asked = 0;
    DeleteModalWindowCtr::setRunHookForTesting([&](DeleteModalWindowCtr *w) {
        ++asked;
        QTimer::singleShot(0, w, [w] { w->deleteButtion(); });
    });
    page->selectRows({1});
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(second->taskStatus(), ConvertJob::StoppedByUser);
    EXPECT_EQ(MediaFixtures::processState(secondTool), 0);
    EXPECT_FALSE(QFileInfo::exists(secondPartial));
    ASSERT_EQ(page->converlist().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.mp4"))) << "the source stays";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return jobOf(1) && jobOf(1)->hasToolProcess(); }, 5000));
    EXPECT_TRUE(page->isHasTask());
}

// "Open the output folder when the conversion is done." opens the folder once, when the last
// job of the batch has finished, and never when the box was left empty.
TEST_F(ConverterPage, OutputFolderOpensOnceTheLastJobOfABatchFinished)
{
    QStringList opened;
    Workspace::setHookForTesting([&](const QString &action, const QStringList &targets) {
        opened << action + QLatin1Char(' ') + targets.join(QLatin1Char(','));
        return true;
    });
    auto withBox = [&](bool showInFinder) {
        IM_EncodeParamEx b = EncodeParamData::zeroed();
        b.presetDefaultsFlag = 1;
        ConvFromatController::fillBlockForPreset(*catalogue->formatItemForID(1), &b);
        return ConvFromatController::convertParam(catalogue->formatItemForID(1)->title(), 1, b, false, showInFinder, false);
    };
    addRows({"b.mp4", "a.mp4"});
    page->convertAll();
    page->paramWindowClose(1, withBox(true));
    jobOf(0)->mediaConvertDidFinished();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_TRUE(opened.isEmpty()) << "the second job still waits";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return jobOf(1)->taskStatus() == ConvertJob::Converting; }, 5000));
    jobOf(1)->mediaConvertDidFinished();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(out).toString()});

    // Without the box nothing opens.
    opened.clear();
    addRows({"c.mp4"});
    page->selectRows({0});
    page->convertItems();
    page->paramWindowClose(1, withBox(false));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return jobOf(0)->taskStatus() == ConvertJob::Converting; }, 5000));
    jobOf(0)->mediaConvertDidFinished();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    Workspace::setHookForTesting(nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ConverterPage, MenuFollowsTheSelection)
{
    addRows({"done.mp4", "busy.mp4", "new.mp4"});
    page->converlist()[1]->downloadItem()->setTaskStatus(DownloadedItem::TaskRunning);
    page->converlist()[2]->downloadItem()->setTaskStatus(DownloadedItem::TaskFinished);
    const char *names[] = {"convertItems:", "deleteItems:", "transfer:", "showInFinder:", "playVideo:", "deleteAll:", "stopItems:"};
    const struct
    {
        QList<int> rows;
        QList<bool> enabled;
    } cases[] = {
        {{}, {false, false, false, true, false, true, false}},
        {{0}, {true, true, false, true, true, true, false}},
        {{1}, {false, true, false, false, true, true, true}},
        {{2}, {false, true, true, true, true, true, false}},
        {{0, 2}, {true, true, true, false, false, true, false}},
    };
    for (const auto &c : cases) {
        page->selectRows(c.rows);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(page->validateMenuItem(page->menuItem(QString::fromLatin1(names[i]))), c.enabled[i])
                << names[i] << " with " << c.rows.size() << " rows";
    }
}

TEST_F(ConverterPage, RightClickOnARowTitleShowsTheListMenu)
{
    addRows({"clip.mp4"});
    QApplication::processEvents();
    ASSERT_EQ(page->converlist().size(), 1);
    EXPECT_EQ(RowTitleMenu::rightClickTitle(page->tableView(),
                                            page->converlist().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>()),
              QString());
    // The page then closes with the pointer still over the row (TearDown).
}

TEST_F(ConverterPage, LibraryHandOffArrivesAsNewRowsWithoutMissingFiles)
{
    touch(dir.filePath("here.mp4"));
    auto here = std::make_shared<DownloadedItem>();
    here->setFilePath(dir.filePath("here.mp4"));
    here->setDownloadID(77);
    here->setTaskStatus(DownloadedItem::TaskFinished);
    auto gone = std::make_shared<DownloadedItem>();
    gone->setFilePath(dir.filePath("gone.mp4"));
    page->addConverterFiles({QVariant::fromValue(here), QVariant::fromValue(gone), QVariant(QStringLiteral("junk"))});
    ASSERT_EQ(page->converlist().size(), 1);
    const auto row = page->converlist()[0]->downloadItem();
    EXPECT_NE(row, here) << "the page keeps its own record";
    EXPECT_EQ(row->filePath(), here->filePath());
    EXPECT_EQ(row->taskStatus(), DownloadedItem::TaskNone);
}

// A block shorter than one encoder block starts nothing: no over-read, no busy row.
TEST_F(ConverterPage, ShortEncoderBlockStartsNothing)
{
    addRows({"x.mp4"});
    for (const QByteArray &bad : {QByteArray(70479, '\0'), QByteArray("abc"), QByteArray()}) {
        page->downloadedItemStartConverter(page->converlist()[0]);
        QVariantMap param = answer(1);
        param.insert(QStringLiteral("encParam"), bad);
        page->paramWindowClose(1, param);
        EXPECT_EQ(statusOf(0), DownloadedItem::TaskNone) << bad.size();
        EXPECT_TRUE(page->taskManager()->tasks().isEmpty());
    }
}

// Two clips of different sizes converted in one answer are fitted as if each were alone, and
// two sources with one base name get two targets.
TEST_F(ConverterPage, RowsAreFittedFromTheSheetsBlockEach)
{
    const QString small = MediaFixtures::makeClip(dir.path(), QStringLiteral("clip.mp4"), {1.0, QStringLiteral("320x240")});
    QDir().mkpath(dir.filePath("other"));
    const QString large = MediaFixtures::makeClip(dir.filePath("other"), QStringLiteral("clip.mov"), {1.0, QStringLiteral("640x360")});
    if (small.isEmpty() || large.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clips";
    auto item = [](const QString &path) {
        auto i = std::make_shared<DownloadedItem>();
        i->setFilePath(path);
        return i;
    };
    page->mediaLoaderDidEndLoadFiles({item(large), item(small)}); // rows: small, large
    page->convertAll();
    page->paramWindowClose(1, answer(1));
    const QByteArray bothLarge = jobOf(1)->encodeParams();
    const QString smallTarget = page->converlist()[0]->downloadItem()->covertedFilePath();
    const QString largeTarget = page->converlist()[1]->downloadItem()->covertedFilePath();
    EXPECT_NE(smallTarget, largeTarget);

    ConverterViewCtrl alone(thumbnails.get(), catalogue.get());
    alone.setSheetShower([](ConvFromatController *) {});
    alone.mediaLoaderDidEndLoadFiles({item(large)});
    alone.convertAll();
    alone.paramWindowClose(1, answer(1));
    const auto aloneJob = std::dynamic_pointer_cast<TBVideoConvertTask>(alone.converlist()[0]->downloadItem()->converterItem());
    IM_EncodeParamEx a = EncodeParamData::zeroed(), b = EncodeParamData::zeroed();
    ASSERT_TRUE(EncodeParamData::fromData(bothLarge, &a));
    ASSERT_TRUE(EncodeParamData::fromData(aloneJob->encodeParams(), &b));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.videoBitrate, b.videoBitrate);
    EXPECT_EQ(bothLarge, aloneJob->encodeParams()) << "the second row does not inherit the first row's fitting";
}

// Drops are taken only with a file the page converts; only such files are imported.
TEST_F(ConverterPage, DropsTakeOnlyConvertibleFiles)
{
    QStringList imported;
    page->setImporter([&](const QStringList &paths) { imported << paths; });
    for (const char *name : {"movie.MKV", "notes.txt", "song.mp3", "tune.m4p"})
        touch(dir.filePath(QString::fromLatin1(name)));
    QWidget *target = page->tableView()->viewport();
    auto mime = [&](const QStringList &names) {
        auto *m = new QMimeData;
        QList<QUrl> urls;
        for (const QString &n : names)
            urls << QUrl::fromLocalFile(dir.filePath(n));
        m->setUrls(urls);
        return m;
    };
    // Any file is taken in by the pointer (what the list cannot use is named at the drop); a
    // drag of text alone is not.
    const struct
    {
        QStringList names;
        bool accepted;
    } enters[] = {{{"notes.txt"}, true}, {{"tune.m4p"}, true}, {{"notes.txt", "song.mp3"}, true}, {{}, false}};
    for (const auto &c : enters) {
        std::unique_ptr<QMimeData> data(mime(c.names));
        if (c.names.isEmpty())
            data->setText(QStringLiteral("some words"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.names.join(",").toStdString();
    }
    std::unique_ptr<QMimeData> data(mime({"notes.txt", "song.mp3", "movie.MKV"}));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    MGMessageBox::setRunHookForTesting([](MGMessageBox *box) { QTimer::singleShot(0, box, [box] { box->done(1); }); });
    QApplication::sendEvent(target, &drop);
    TestEnvironment::waitFor([&] { return !imported.isEmpty(); }, 5000);
    MGMessageBox::setRunHookForTesting({});
    EXPECT_EQ(imported, QStringList{dir.filePath("song.mp3")}) << "extensions match exactly, as the tool lists them";
}

// Files of a type the page does not take, chosen in the panel or dropped on the list with
// others, are not left out without a word: the import's closing alert names them.
TEST_F(ConverterPage, FilesOfAnotherTypeAreNamedInTheAlertWhetherChosenOrDropped)
{
    for (const char *name : {"notes.txt", "movie.MKV", "song.mp3"})
        touch(dir.filePath(QString::fromLatin1(name)));
    const QStringList files{dir.filePath("notes.txt"), dir.filePath("movie.MKV"), dir.filePath("song.mp3")};
    const struct
    {
        const char *road;
        std::function<void()> import;
    } roads[] = {
        {"chosen",
         [&] {
             page->setFileChooser([&] { return files; });
             page->importFile();
         }},
        {"dropped",
         [&] {
             QMimeData data;
             QList<QUrl> urls;
             for (const QString &f : files)
                 urls << QUrl::fromLocalFile(f);
             data.setUrls(urls);
             QWidget *target = page->tableView()->viewport();
             QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(target, &enter);
             ASSERT_TRUE(enter.isAccepted());
             QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(target, &drop);
         }},
    };
    for (const auto &c : roads) {
        SCOPED_TRACE(c.road);
        QStringList imported;
        page->setImporter([&](const QStringList &paths) { imported << paths; });
        QStringList notes;
        MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
            notes << box->noteTextField()->text();
            QTimer::singleShot(0, box, [box] { box->done(1); });
        });
        c.import();
        TestEnvironment::waitFor([&] { return !notes.isEmpty(); }, 5000);
        MGMessageBox::setRunHookForTesting({});
        EXPECT_EQ(imported, QStringList{dir.filePath("song.mp3")});
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes.first(), QStringLiteral("Importing completed. 2 video(s) failed to import:\n"
                                                "notes.txt — not a media file the program can read\n"
                                                "movie.MKV — not a media file the program can read"));
    }
}

// What a user drops on the Convert page or the Transfer page is taken as they mean it or named
// with its reason in the box on the screen: a folder stands for the media files in it (its
// subfolders too; an empty or a FIFO one named), a folder without media, an empty file, a FIFO,
// an address of another place and a file of another type are each named with why.
TEST_F(ConverterPage, EachDroppedThingIsTakenOrNamedWithItsReasonOnTheScreen)
{
    QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("holiday/day two")));
    ASSERT_TRUE(d.mkpath(QStringLiteral("nothing here")));
    touch(dir.filePath("holiday/b clip.mp4"));
    touch(dir.filePath("holiday/day two/a clip.mp4"));
    touch(dir.filePath("holiday/readme.txt"));                                       // not offered as media: passed by
    QFile(dir.filePath("holiday/day two/k12 empty.mp4")).open(QIODevice::WriteOnly); // offered, and empty
    touch(dir.filePath("nothing here/list.txt"));
    QFile(dir.filePath("k12 empty clip.mp4")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp4")).constData(), 0600), 0);
    touch(dir.filePath("notes.txt"));
    touch(dir.filePath("song.mp3"));
    const QList<QUrl> urls{QUrl::fromLocalFile(dir.filePath("holiday")), QUrl::fromLocalFile(dir.filePath("nothing here")),
                           QUrl::fromLocalFile(dir.filePath("k12 empty clip.mp4")), QUrl::fromLocalFile(dir.filePath("pipe.mp4")),
                           QUrl::fromLocalFile(dir.filePath("notes.txt")), QUrl::fromLocalFile(dir.filePath("gone.mp4")),
                           QUrl(QStringLiteral("https://example.com/film.mp4")), QUrl::fromLocalFile(dir.filePath("song.mp3"))};
    QStringList imported;
    page->setImporter([&](const QStringList &paths) { imported << paths; });
    QWidget *target = page->tableView()->viewport();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    BoxesOnScreen boxes;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop ends before anything is said: a box inside it would hold the dragging program,
    // and a quit while it is up would leave the drag's exchange half done.
    EXPECT_TRUE(boxes.seen().isEmpty()) << "the box ran inside the drop";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxes.seen().isEmpty(); }, 5000));
    EXPECT_EQ(imported, (QStringList{dir.filePath("holiday/b clip.mp4"), dir.filePath("holiday/day two/a clip.mp4"),
                                     dir.filePath("song.mp3")}));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen().first().shown);
    EXPECT_EQ(boxes.seen().first().note, QStringLiteral("Importing completed. 7 video(s) failed to import:\n"
                                                        "k12 empty.mp4 — an empty file\n"
                                                        "nothing here — a folder with no media files in it\n"
                                                        "k12 empty clip.mp4 — an empty file\n"
                                                        "pipe.mp4 — not a file\n"
                                                        "notes.txt — not a media file the program can read\n"
                                                        "gone.mp4 — not found\n"
                                                        "https://example.com/film.mp4 — not a file on this computer"));
}

// The Smart Fit help, opened from its question mark, shows its title and text with glyphs the
// desktop has: a full-width question mark no font here draws is shown as a plain one.
TEST_F(ConverterPage, TheSmartFitHelpIsDrawnWithGlyphsTheDesktopHas)
{
    EncSettingViewCtl settings;
    settings.show();
    auto *what = settings.findChild<QAbstractButton *>(QStringLiteral("WhatIsSmartFit"));
    ASSERT_NE(what, nullptr);
    BoxesOnScreen boxes;
    what->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    const BoxesOnScreen::Seen &help = boxes.seen().first();
    EXPECT_TRUE(help.shown);
    EXPECT_EQ(help.missingGlyphs, QString()) << help.texts.join(u'|').toStdString();
    EXPECT_TRUE(help.title == QStringLiteral("What's Smart Fit？") || help.title == QStringLiteral("What's Smart Fit?"))
        << help.title.toStdString();
    EXPECT_EQ(help.message, QStringLiteral("Intelligently recognizes the input video's settings and preserves original quality.  "));
}

// The converter's delegate hears when files start being read into the list and when that
// ends, whether it loaded them or was cancelled.
TEST_F(ConverterPage, LoadingFilesIsToldToTheConvertersDelegate)
{
    struct Progress : TBVideoConverterDelegate
    {
        QStringList heard;
        void mediaItemsLoadProgressWillStart(int count) override { heard << QStringLiteral("start %1").arg(count); }
        void mediaItemLoadProgressDidEnd() override { heard << QStringLiteral("end"); }
    } progress;
    QStringList imported;
    page->setImporter([&](const QStringList &paths) { imported << paths; });
    touch(dir.filePath("a.mp4"));
    touch(dir.filePath("b.mp4"));
    // The page is its own queue's delegate; a stand-in takes its place to listen.
    page->taskManager()->setDelegate(&progress);
    page->importPaths({dir.filePath("a.mp4"), dir.filePath("b.mp4")});
    page->mediaLoaderDidEndLoadFiles({});
    page->importPaths({dir.filePath("a.mp4")});
    page->mediaLoaderDidCancel();
    page->taskManager()->setDelegate(page.get());
    EXPECT_EQ(progress.heard, (QStringList{"start 2", "end", "start 1", "end"}));

    page->importPaths({dir.filePath("b.mp4")});
    EXPECT_EQ(page->mediaItemsLoading(), 1);
    page->mediaLoaderDidEndLoadFiles({});
    EXPECT_EQ(page->mediaItemsLoading(), 0);
}

// Two sheets alive at once (Convert page, Download page) never select in each other.
TEST(CascadeSelections, StayInTheirOwnPanel)
{
    struct Rec : CascadePanelDelegate
    {
        void itemSelectedChange(int id) override { ids << id; }
        void showEncParamInfo(int) override {}
        void saveEncParamSetting(int) override {}
        QList<int> ids;
    } a, b;
    CascadePanel one(QSizeF(780, 470)), two(QSizeF(780, 470));
    one.setDelegate(&a);
    two.setDelegate(&b);
    for (CascadePanel *p : {&one, &two}) {
        p->addMenuItem(1, "General", "catVideo");
        p->addSubMenuItem(5, "MP4", "fmtMP4", "", 1);
        p->addSubMenuItem(6, "MKV", "fmtMKV", "", 1);
    }
    one.setSelSubItemID(6, 1);
    EXPECT_EQ(a.ids.constLast(), 6);
    EXPECT_TRUE(b.ids.isEmpty());
    EXPECT_EQ(two.getSelSubItemID(), 0);
}

// Subtitles to burn in go through the player's check first: what would hold ffmpeg for good
// (a FIFO, a link to a device, a file past the bounds) or cannot be read at all (a link to
// nothing, a chosen file that is gone, a folder, a file no one may read) starts no job, and the
// row says why in full; a sane file starts its job.
TEST_F(ConverterPage, SubtitlesAreCheckedBeforeAJobAndTheRowSaysWhy)
{
    QDir().mkpath(dir.filePath(QStringLiteral("subs")));
    const auto subs = [&](const QString &name) { return dir.filePath(QStringLiteral("subs/") + name); };
    ASSERT_EQ(::mkfifo(QFile::encodeName(subs(QStringLiteral("fifo.srt"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), subs(QStringLiteral("zero.srt"))));
    {
        QFile big(subs(QStringLiteral("one cue 50 MB.srt")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("1\n00:00:00,000 --> 00:00:09,000\n");
        ASSERT_TRUE(big.resize(50 * 1024 * 1024)); // sparse: told by its size alone
        QFile line(subs(QStringLiteral("long line.vtt")));
        ASSERT_TRUE(line.open(QIODevice::WriteOnly));
        line.write("WEBVTT\n\n00:00.000 --> 00:09.000\n" + QByteArray(1024 * 1024, 'x') + "\n");
        QFile sane(subs(QStringLiteral("sane.srt")));
        ASSERT_TRUE(sane.open(QIODevice::WriteOnly));
        sane.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n");
        QFile locked(subs(QStringLiteral("locked.srt")));
        ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
        locked.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n");
        ASSERT_TRUE(locked.setPermissions(QFileDevice::Permissions()));
    }
    ASSERT_TRUE(QFile::link(subs(QStringLiteral("nowhere.srt")), subs(QStringLiteral("dangling.srt"))));
    ASSERT_TRUE(QDir().mkpath(subs(QStringLiteral("folder.srt"))));
    // Root reads a file of mode 000 all the same: there the job starts.
    const bool lockedReadable = QFile(subs(QStringLiteral("locked.srt"))).open(QIODevice::ReadOnly);
    const struct
    {
        const char *subtitle;
        const char *why; // empty: the job starts
    } cases[] = {
        {"fifo.srt", "it is a FIFO, not a regular file"},
        {"zero.srt", "it is a link to a character device, not a regular file"},
        {"one cue 50 MB.srt", "the file is 50 MB, more than the 16 MB a subtitle file may have"},
        {"long line.vtt", "the subtitle at 00:00:00 holds more than 16 KB of text"},
        {"dangling.srt", "it is a link to nothing"},
        {"gone.srt", "the file does not exist"},
        {"folder.srt", "it is a folder, not a regular file"},
        {"locked.srt", lockedReadable ? "" : "the file cannot be read (Permission denied)"},
        {"sane.srt", ""},
    };
    for (const auto &c : cases) {
        const auto items = addRows({QStringLiteral("clip %1.mp4").arg(QString::fromLatin1(c.subtitle))});
        items.first()->setSubtitlePath(subs(QString::fromLatin1(c.subtitle)));
        page->convertAll();
        QVariantMap param = answer(1);
        param.insert(QStringLiteral("isMergeSubtitle"), true);
        page->paramWindowClose(1, param);
        const auto row = page->converlist().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        ASSERT_NE(row, nullptr);
        if (!*c.why) {
            EXPECT_NE(jobOf(0), nullptr) << c.subtitle;
            EXPECT_NE(statusOf(0), DownloadedItem::TaskFailed) << c.subtitle;
            continue;
        }
        EXPECT_EQ(jobOf(0), nullptr) << c.subtitle;
        EXPECT_EQ(statusOf(0), DownloadedItem::TaskFailed) << c.subtitle;
        const QString reason =
            QStringLiteral("Convert Failed: The subtitles \"%1\" cannot be burned in: %2.").arg(c.subtitle, c.why);
        EXPECT_EQ(row->taskResultText().toStdString(), reason.toStdString());
        // Too long for the row: elided, and whole in its tool tip.
        auto *label = row->view()->findChild<ElidedLabel *>(QStringLiteral("lblTaskResult"));
        ASSERT_NE(label, nullptr);
        if (label->isElided())
            EXPECT_EQ(label->toolTip(), reason);
        else
            EXPECT_EQ(label->shownText(), reason);
    }
    QDir().mkpath(QStringLiteral(CONVERTER_PAGE_GRAB_DIR));
    EXPECT_TRUE(page->view()->grab().save(QStringLiteral(CONVERTER_PAGE_GRAB_DIR "/subtitle-refusals.png")));
}

// A title or a job's state longer than the row ends in an ellipsis, whole in its tool tip; a
// short one shows as it is (the title's tip: its path).
TEST_F(ConverterPage, ARowShowsItsWholeTextsOrElidesThemWithATip)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page->view(), TestEnvironment::WindowWaitMs));
    const QString longTitle = QStringLiteral("Live at the Royal Albert Hall 1997 - the whole concert, remastered, with "
                                             "interviews, rehearsals and the encore nobody filmed before");
    const QString longFormat = QStringLiteral("MP4 -> HEVC Video 2160p with AAC 5.1 surround sound for large televisions");
    const struct
    {
        const char *name;
        QString title;
        bool running;
        int width; // of the page
        bool titleElided, stateElided;
    } cases[] = {
        {"short title", QStringLiteral("clip"), false, 900, false, false},
        {"long title", longTitle, false, 900, true, false},
        {"spaceless title", QStringLiteral("a_very_long_file_name_without_any_space_1920x1080_recorded_on_the_train_home"),
         false, 700, true, false},
        {"running, wide", QStringLiteral("clip"), true, 1200, false, false},
        {"running, long format", longTitle, true, 640, true, true},
    };
    for (const auto &c : cases) {
        page->view()->resize(c.width, 600);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->view()->width() == c.width; })) << c.name;
        const auto item = addRows({c.title + QStringLiteral(".mp4")}).first();
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        const auto row = page->converlist().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        ASSERT_TRUE(row && row->isViewLoaded()) << c.name;
        if (c.running) {
            item->setTaskStatus(DownloadedItem::TaskRunning);
            item->setTaskStateStr(QStringLiteral("Converting..."));
            item->setTask2StateStr(longFormat);
            row->displayViewCtroller(item);
        }
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_EQ(row->titleText(), c.title) << c.name;
        EXPECT_EQ(WindowTexts::wholeOrElidedProblem(row->titleLabel(), c.title, item->filePath()).toStdString(), "") << c.name;
        EXPECT_EQ(row->titleLabel()->isElided(), c.titleElided) << c.name;
        if (c.running) {
            auto *state = row->view()->findChild<ElidedLabel *>(QStringLiteral("lblStatus"));
            auto *second = row->view()->findChild<ElidedLabel *>(QStringLiteral("lbl2Status"));
            EXPECT_EQ(WindowTexts::wholeOrElidedProblem(state, QStringLiteral("Converting...")).toStdString(), "") << c.name;
            EXPECT_EQ(WindowTexts::wholeOrElidedProblem(second, longFormat).toStdString(), "") << c.name;
            EXPECT_EQ(second->isElided(), c.stateElided) << c.name << ": " << second->shownText().toStdString();
            EXPECT_GT(second->x(), state->geometry().right()) << c.name << ": the state texts overlap";
        }
        QDir().mkpath(QStringLiteral(CONVERTER_PAGE_GRAB_DIR));
        EXPECT_TRUE(page->view()->grab().save(
            QStringLiteral(CONVERTER_PAGE_GRAB_DIR "/row-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-').remove(','))));
    }
}

// The Load panel opens in the user's Videos folder, then where the files were last taken from,
// also after the page is made anew.
TEST_F(ConverterPage, TheLoadPanelOpensInVideosThenWhereFilesWereLastTaken)
{
    UserDefaults::standard().setString(QStringLiteral("ConvertLoadFolder"), QString());
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QDir().mkpath(videos);
    QDir().mkpath(dir.filePath(QStringLiteral("picked")));
    const QString clip = dir.filePath(QStringLiteral("picked/clip.mp4"));
    touch(clip);
    QStringList openedIn;
    QTimer poll;
    poll.setInterval(20);
    QPointer<OpenPanel> seen;
    QElapsedTimer seenFor;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *panel = qobject_cast<OpenPanel *>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible())
            return;
        if (panel != seen) {
            seen = panel;
            seenFor.start();
        }
        // A window manager places the panel after it shows: it is read once placed, or once
        // the manager has had ample time.
        const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
        if (!offscreen && !panel->screen()->availableGeometry().contains(panel->frameGeometry()) && seenFor.elapsed() < 20000)
            return;
        openedIn << QDir(panel->directory()).absolutePath();
        // Whole texts: every column as wide as its widest cell, the type chooser's title in its tip.
        if (auto *tree = panel->findChild<QTreeView *>(QStringLiteral("treeView"))) {
            for (int column = 0; column < tree->header()->count(); ++column)
                EXPECT_GE(tree->header()->sectionSize(column), static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(column)) << column;
        }
        // The chooser names the kind; every type shows whole on the line under it.
        EXPECT_EQ(panel->typePopUp()->currentText(), QStringLiteral("Media Files"));
        EXPECT_EQ(WindowTexts::comboWholeProblem(panel->typePopUp()).toStdString(), "");
        QStringList patterns;
        for (const QString &e : ConverterViewCtrl::supportedExtensions())
            patterns << QStringLiteral("*.") + e;
        EXPECT_EQ(WindowTexts::wrappedWholeProblem(panel->patternLine(), patterns.join(QLatin1Char(' '))).toStdString(), "");
        EXPECT_EQ(panel->typePopUp()->toolTip(), QStringLiteral("Media Files ") + patterns.join(QLatin1Char(';')));
        if (!offscreen) { // its screen is smaller than a panel
            EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->frameGeometry())) << "the panel is off the screen";
        }
        QDir().mkpath(QStringLiteral(CONVERTER_PAGE_GRAB_DIR));
        EXPECT_TRUE(panel->grab().save(QStringLiteral(CONVERTER_PAGE_GRAB_DIR "/load-panel-%1.png").arg(openedIn.size())));
        panel->selectFile(clip);
        // selectFile leaves the name field as it is while that field has the focus, which it
        // gets at some point after the panel shows: the name is put there as a user would type it.
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(clip);
        panel->accept();
        if (panel->isVisible()) {
            ADD_FAILURE() << "the panel did not take " << clip.toStdString();
            panel->reject();
        }
    });
    QStringList imported;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) // a new page, as after a restart
            page = std::make_unique<ConverterViewCtrl>(thumbnails.get(), catalogue.get());
        page->setImporter([&](const QStringList &paths) { imported << paths; });
        poll.start();
        page->importFile();
        poll.stop();
    }
    EXPECT_EQ(openedIn, (QStringList{QDir(videos).absolutePath(), QFileInfo(clip).absolutePath()}));
    EXPECT_EQ(imported, (QStringList{clip, clip}));
    EXPECT_NE(openedIn.value(0), QDir::currentPath());
}
