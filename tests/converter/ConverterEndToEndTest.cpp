// The Convert page with the real conversion tool: import through the sheet, convert with an
// MP4 and an MP3 preset, check the results with ffprobe, end every child at quit, and a picture
// of the page with a converting, a paused, a finished and a failed row.
#include "ConverterFixtures.h"
#include "ConverterPageRig.h"

#include "converter/CascadePanel.h"
#include "converter/ConvFromatController.h"
#include "controls/MGCheckButton.h"
#include "converter/ConverterViewCtrl.h"
#include "converter/EncFormatMgr.h"
#include "converter/EncSettingViewCtl.h"
#include "controls/DownloadTableView.h"
#include "converter/TBVideoConvertTask.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>

#include <unistd.h>

namespace {

// Each test gets a fresh page from the rig, shown in a real window. The references below reach the
// rig's folders and page. preset is read by the sheet answer each time a conversion shows the
// sheet.
class ConverterEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the rig cannot be made, the test stops before any sheet answer or window is set up.
        ASSERT_TRUE(rig.make());
        // The real sheet, answered as a user would: a preset, then OK.
        page->setSheetShower([this](ConvFromatController *sheet) {
            sheet->prepareForShowing();
            // The sub-item depends on the preset: 8 under preset 100, which names its output
            // _MP3.mp3 in the first test, and 1 under any other.
            sheet->formatControl()->setSelSubItemID(preset, preset == 100 ? 8 : 1);
            sheet->clickDone();
        });
        // The page lives in a shown window, so row geometry, mouse clicks and grabs act on
        // laid-out widgets.
        window.setCentralWidget(page->view());
        window.resize(960, 560);
        window.show();
    }
    // The page is dropped here, while the window holding its view still exists. Otherwise the
    // members' reverse destruction order would destroy the window first.
    void TearDown() override { page.reset(); }
    // Searches the list by source path, so tests stay right however the page orders its rows.
    // Returns -1 when the path is not listed.
    int rowOf(const QString &path) const
    {
        for (int i = 0; i < page->converlist().size(); ++i)
            if (page->converlist()[i]->downloadItem()->filePath() == path)
                return i;
        return -1;
    }
    // Gives nullptr for an unlisted path, so waits can poll it until an import lands.
    std::shared_ptr<DownloadedItem> itemOf(const QString &path) const
    {
        const int row = rowOf(path);
        return row < 0 ? nullptr : page->converlist()[row]->downloadItem();
    }
    // preset must be set before convertItems, because the sheet answer reads it when the sheet is
    // shown. Only the given path's row is selected, so only that row is converted.
    void convert(const QString &path, int formatID)
    {
        preset = formatID;
        page->selectRows({rowOf(path)});
        page->convertItems();
    }
    // A long MPEG-4 Part 2 film, which the H.264 preset re-encodes for a while; empty when
    // ffmpeg cannot make it.
    QString reencodedClip(double seconds, const QString &size) const
    {
        MediaFixtures::ClipSpec clip{seconds, size};
        // An mpeg4 source cannot be taken over by the H.264 preset, as the second test shows, so
        // the tool really encodes.
        clip.videoCodec = QStringLiteral("mpeg4");
        return MediaFixtures::makeClip(dir.path(), QStringLiteral("long.mp4"), clip);
    }
    // Lists direct children of this process whose /proc comm starts with SwiftcarryCmd. Zombies
    // are left out, so a tool that has exited but is not yet reaped counts as ended.
    QList<qint64> toolChildren() const
    {
        QList<qint64> tools;
        for (qint64 pid : MediaFixtures::childrenOf(QCoreApplication::applicationPid())) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("SwiftcarryCmd")
                && MediaFixtures::processState(pid) != 'Z')
                tools << pid;
        }
        return tools;
    }

    // What the tools still running were started for, to say which one outlived its job.
    std::string toolCommands() const
    {
        // Each cmdline is NUL-separated, so the NULs become spaces, giving one readable line per
        // tool still running.
        std::string text;
        for (qint64 pid : toolChildren()) {
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll().replace('\0', ' ').toStdString() + '\n';
        }
        return text;
    }

    ConverterPageRig rig;
    QTemporaryDir &dir = rig.dir;
    const QString &out = rig.out;
    std::unique_ptr<ConverterViewCtrl> &page = rig.page;
    // Preset 1 is the MP4 preset, the one every convert call in these tests passes except the MP3
    // one.
    int preset = 1;
    QMainWindow window;
};

// Takes the first stream of the given codec_type in ffprobe's map. Returns 0 when no such stream
// exists, which fails the bit-rate check rather than crashing.
double streamBitRate(const QVariantMap &probe, const QString &type)
{
    for (const QVariant &s : probe.value(QStringLiteral("streams")).toList())
        if (s.toMap().value(QStringLiteral("codec_type")).toString() == type)
            return s.toMap().value(QStringLiteral("bit_rate")).toDouble();
    return 0;
}

// Gives an empty array when the file cannot be read, so a vanished source compares unequal to its
// saved bytes.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the first video stream's width and height. An invalid QSize comes back when there is none.
QSize videoSize(const QVariantMap &probe)
{
    for (const QVariant &s : probe.value(QStringLiteral("streams")).toList())
        if (s.toMap().value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            return QSize(s.toMap().value(QStringLiteral("width")).toInt(), s.toMap().value(QStringLiteral("height")).toInt());
    return {};
}

} // namespace

TEST_F(ConverterEndToEnd, ImportTwoClipsAndConvertThemWithAnMp4AndAnMp3Preset)
{
    const QString alpha = MediaFixtures::makeClip(dir.path(), QStringLiteral("alpha.mp4"), {2.0, QStringLiteral("320x240")});
    const QString beta = MediaFixtures::makeClip(dir.path(), QStringLiteral("beta.mp4"), {2.0, QStringLiteral("480x360")});
    if (alpha.isEmpty() || beta.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clips";
    page->importPaths({alpha, beta});
    // Import is asynchronous, so the test waits for both rows before reading their metadata.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->converlist().size() == 2; }, 30000));
    EXPECT_EQ(itemOf(alpha)->videoWidth(), 320);

    // Two separate sheet answers, preset 1 then preset 100. convert sets preset before each sheet
    // is shown.
    convert(alpha, 1);
    convert(beta, 100);
    // ">= TaskFinished" also covers TaskFailed, so a failing job ends the wait early. The
    // EXPECT_EQs below then tell finished from failed.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            return itemOf(alpha)->taskStatus() >= DownloadedItem::TaskFinished
                   && itemOf(beta)->taskStatus() >= DownloadedItem::TaskFinished;
        },
        120000));
    EXPECT_EQ(itemOf(alpha)->taskStatus(), DownloadedItem::TaskFinished);
    EXPECT_EQ(itemOf(beta)->taskStatus(), DownloadedItem::TaskFinished);
    const QString mp4 = itemOf(alpha)->covertedFilePath();
    const QString mp3 = itemOf(beta)->covertedFilePath();
    EXPECT_EQ(QFileInfo(mp4).path(), out);
    EXPECT_EQ(QFileInfo(mp3).path(), out);
    EXPECT_EQ(QFileInfo(mp4).fileName(), QStringLiteral("alpha_320x240_MP4.mp4")) << "Smart Fit keeps the source's size";
    EXPECT_EQ(QFileInfo(mp3).fileName(), QStringLiteral("beta_MP3.mp3"));

    const QVariantMap videoProbe = MediaFixtures::probe(mp4);
    EXPECT_EQ(MediaFixtures::codecNames(videoProbe), (QStringList{"h264", "aac"}));
    // H.264/AAC into the MP4 preset at the source's size is taken over losslessly.
    EXPECT_NEAR(MediaFixtures::duration(videoProbe), 2.0, 0.3);
    const QVariantMap audioProbe = MediaFixtures::probe(mp3);
    EXPECT_EQ(MediaFixtures::codecNames(audioProbe), QStringList{"mp3"});
    // The MP3 bit rate must land within 10%, so 288000 to 352000 bit/s.
    EXPECT_NEAR(streamBitRate(audioProbe, QStringLiteral("audio")), 320000, 320000 * 0.1) << "the block's bit rate, in bit/s";
    // Once both rows are done, the page holds no task and every tool child has exited.
    EXPECT_FALSE(page->isHasTask());
    EXPECT_TRUE(toolChildren().isEmpty());
}

// Smart Fit off in the sheet and the MP4 preset at 1280x720: an H.264 source is taken over
// unchanged at its own size, and its output is named after that size; an MPEG-4 source is
// re-encoded to the preset's size and named after it.
TEST_F(ConverterEndToEnd, OutputIsNamedAfterTheSizeItReallyHas)
{
    // The settings' first showing would raise the modal Smart Fit tip; it counts as seen.
    UserDefaults::standard().setBool(QStringLiteral("SmartFitTipsPoped"), true);
    // Preset 1, sub-item 1, with resolution, frame rate and bit rate set by hand and saved. The
    // check confirms that saving cleared those three automatic bits.
    page->setSheetShower([](ConvFromatController *sheet) {
        sheet->prepareForShowing();
        sheet->formatControl()->setSelSubItemID(1, 1);
        sheet->showEncParamInfo(1);
        EncSettingViewCtl *settings = sheet->encSettingView();
        settings->selectVideoResolution(QStringLiteral("1280*720"));
        settings->selectVideoFrameRate(QStringLiteral("25 fps"));
        settings->selectVideoBitRate(QStringLiteral("1000 kbps"));
        sheet->saveEncParamSetting(1);
        EXPECT_EQ(sheet->workingBlock().smartFitMask & (IM_AutoResolution | IM_AutoFrameRate | IM_AutoVideoBitrate), 0u);
        sheet->clickDone();
    });
    const struct
    {
        const char *source, *codec;
        bool lossless;
        const char *output;
        QSize size;
    } cases[] = {
        {"copied.mp4", "libx264", true, "copied_640x480_MP4.mp4", {640, 480}},
        {"encoded.mp4", "mpeg4", false, "encoded_1280x720_MP4.mp4", {1280, 720}},
    };
    // Both cases share one page, so rows pile up. itemOf finds each case's row by its own path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        MediaFixtures::ClipSpec clipSpec{1.0, QStringLiteral("640x480")};
        clipSpec.videoCodec = QString::fromLatin1(c.codec);
        const QString clip = MediaFixtures::makeClip(dir.path(), QString::fromLatin1(c.source), clipSpec);
        if (clip.isEmpty())
            GTEST_SKIP() << "ffmpeg could not make the clip";
        page->importPaths({clip});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return itemOf(clip) != nullptr; }, 30000));
        convert(clip, 1);
        const auto item = itemOf(clip);
        const auto job = std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem());
        ASSERT_TRUE(job);
        // Whether the job takes the source over is decided when it is queued, so it is checked
        // before the job finishes.
        EXPECT_EQ(job->isLosslessConvert(), c.lossless);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return item->taskStatus() >= DownloadedItem::TaskFinished; }, 120000));
        ASSERT_EQ(item->taskStatus(), DownloadedItem::TaskFinished);
        const QString output = item->covertedFilePath();
        EXPECT_EQ(QFileInfo(output).fileName().toStdString(), c.output);
        // The job's target and the row's recorded output must be the same file.
        EXPECT_EQ(job->targetFilePath(), output);
        EXPECT_EQ(videoSize(MediaFixtures::probe(output)), c.size);
    }
    EXPECT_TRUE(toolChildren().isEmpty());
}

TEST_F(ConverterEndToEnd, QuittingEndsEveryConversionChild)
{
    const QString longClip = MediaFixtures::makeClip(dir.path(), QStringLiteral("long.mp4"), {20.0, QStringLiteral("640x480")});
    if (longClip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    page->importPaths({longClip});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->converlist().size() == 1; }, 30000));
    convert(longClip, 1);
    const auto job = std::dynamic_pointer_cast<TBVideoConvertTask>(itemOf(longClip)->converterItem());
    ASSERT_TRUE(job);
    // Quit is only meaningful once a tool child is really running. The job's process alone is not
    // enough until /proc shows it.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return job->hasToolProcess() && !toolChildren().isEmpty(); }, 20000));
    // Only the quit notification is posted, with no per-job stop. Every tool child must still end
    // within 10 s.
    NotificationCenter::defaultCenter().post(QStringLiteral("FENNIXPROWillQuitNotification"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return toolChildren().isEmpty(); }, 10000));
}

// Stop from the row's menu while the real tool converts: the tool and its ffmpeg are gone at
// once, and so is the partial output, which never stood under the finished name. A picture of
// the menu.
TEST_F(ConverterEndToEnd, StopFromTheRowMenuEndsTheToolItsFfmpegAndThePartialOutput)
{
    // A 60 s clip that really re-encodes keeps the tool busy long enough to be stopped midway.
    const QString longClip = reencodedClip(60.0, QStringLiteral("640x480"));
    if (longClip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    page->importPaths({longClip});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->converlist().size() == 1; }, 30000));
    convert(longClip, 1);
    const auto item = itemOf(longClip);
    const auto job = std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem());
    ASSERT_TRUE(job);
    // The finished name is known as soon as the job is queued. The partial output is written under
    // the unfinished name derived from it.
    const QString target = item->covertedFilePath();
    qint64 tool = 0;
    QList<qint64> grandchildren;
    // Each poll records the current tool and its children. The wait ends once ffmpeg runs under
    // the tool and has written bytes. tool and grandchildren keep the last poll's values for the
    // checks after Stop.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const QList<qint64> tools = toolChildren();
            tool = tools.isEmpty() ? 0 : tools.first();
            grandchildren = tool ? MediaFixtures::childrenOf(tool) : QList<qint64>();
            return !grandchildren.isEmpty() && QFileInfo(SwiftcarryProtocol::unfinishedOutputPath(target)).size() > 0;
        },
        30000))
        << "the tool's ffmpeg writes " << target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target)) << "nothing under the finished name while it converts";

    DownloadTableView *table = page->tableView();
    // A left click selects row 0 first, so the right click opens the menu for that selected row.
    const QPoint at = table->visualRect(table->model()->index(0, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, at);
    QMenu *menu = page->contextMenu();
    ASSERT_TRUE(menu->isVisible());
    QAction *stop = page->menuItem(QStringLiteral("stopItems:"));
    ASSERT_TRUE(stop && stop->isEnabled());
    // Marking Stop active only changes how the saved picture highlights it.
    menu->setActiveAction(stop);
    EXPECT_TRUE(menu->grab().save(QStringLiteral(CONVERT_GRAB_PATH).replace(".png", "-row-menu.png")));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(stop).center());

    // These are checked right after the click, with no wait. Stop has already ended the tool and
    // reset the row by the time it returns.
    EXPECT_EQ(job->taskStatus(), ConvertJob::StoppedByUser);
    EXPECT_EQ(item->taskStatus(), DownloadedItem::TaskNone);
    EXPECT_EQ(MediaFixtures::processState(tool), 0) << "the tool is gone when Stop returns";
    // The ffmpeg processes are the tool's children, not this process's. They may linger briefly as
    // zombies, so either gone or a zombie passes.
    for (qint64 ffmpeg : grandchildren)
        EXPECT_TRUE(TestEnvironment::waitFor([&] { const char st = MediaFixtures::processState(ffmpeg); return st == 0 || st == 'Z'; }, 5000))
            << "ffmpeg " << ffmpeg;
    EXPECT_FALSE(QFileInfo::exists(target)) << "the partial output left the folder";
    // The partial output went with the tool: nothing is left in the folder, hidden or not.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(toolChildren().isEmpty());
    EXPECT_FALSE(page->isHasTask());
}

// With "Open the output folder when the conversion is done." ticked in the sheet, the folder
// opens once, after the last of the batch's conversions.
TEST_F(ConverterEndToEnd, TickedBoxOpensTheOutputFolderAfterTheBatch)
{
    const QString alpha = MediaFixtures::makeClip(dir.path(), QStringLiteral("alpha.mp4"), {1.0, QStringLiteral("320x240")});
    const QString beta = MediaFixtures::makeClip(dir.path(), QStringLiteral("beta.mp4"), {1.0, QStringLiteral("320x240")});
    if (alpha.isEmpty() || beta.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clips";
    QStringList opened;
    // The hook records each open as "action targets" and reports success, so no folder really
    // opens.
    Workspace::setHookForTesting([&](const QString &action, const QStringList &targets) {
        opened << action + QLatin1Char(' ') + targets.join(QLatin1Char(','));
        return true;
    });
    page->setSheetShower([this](ConvFromatController *sheet) {
        sheet->prepareForShowing();
        sheet->formatControl()->setSelSubItemID(preset, 1);
        // The click ticks the open-folder box in the sheet before OK.
        QTest::mouseClick(sheet->openFolderBox(), Qt::LeftButton);
        sheet->clickDone();
    });
    page->importPaths({alpha, beta});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->converlist().size() == 2; }, 30000));
    // Both rows are converted by one convertItems call, so one sheet and one batch.
    page->selectRows({0, 1});
    page->convertItems();
    // The wait also needs an open, so the check below never runs before the batch's end has opened
    // anything.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            return itemOf(alpha)->taskStatus() == DownloadedItem::TaskFinished
                   && itemOf(beta)->taskStatus() == DownloadedItem::TaskFinished && !opened.isEmpty();
        },
        120000));
    // Drains posted events, so a second open queued after the first would show in opened.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    // The hook is removed before the check, so a failed expectation cannot leave it installed.
    Workspace::setHookForTesting(nullptr);
    // Exactly one entry, the output folder as a file URL, even though two conversions finished.
    EXPECT_EQ(opened, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(out).toString()});
}

// Subtitles are checked when a job is queued and again when it starts: jobs wait their turn,
// and a file that is gone by then is named on its row instead of the output going without it.
// The job before it burns its own subtitles in and finishes.
TEST_F(ConverterEndToEnd, SubtitlesGoneBeforeTheirJobStartsAreNamedOnTheRow)
{
    const QString alpha = MediaFixtures::makeClip(dir.path(), QStringLiteral("alpha.mp4"), {1.0, QStringLiteral("320x240")});
    const QString beta = MediaFixtures::makeClip(dir.path(), QStringLiteral("beta.mp4"), {1.0, QStringLiteral("320x240")});
    if (alpha.isEmpty() || beta.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clips";
    // Names with blanks check that the failure text quotes the file name as it is.
    const QString alphaSrt = dir.filePath(QStringLiteral("alpha subtitles.srt"));
    const QString betaSrt = dir.filePath(QStringLiteral("beta subtitles.srt"));
    for (const QString &srt : {alphaSrt, betaSrt})
        ASSERT_TRUE(TestEnvironment::writeFile(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello\n"));
    page->setSheetShower([this](ConvFromatController *sheet) {
        sheet->prepareForShowing();
        sheet->formatControl()->setSelSubItemID(preset, 1);
        // The click ticks the merge-subtitle box, so both jobs burn their subtitles in.
        QTest::mouseClick(sheet->mergeSubtitleBox(), Qt::LeftButton);
        sheet->clickDone();
    });
    page->importPaths({alpha, beta});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->converlist().size() == 2; }, 30000));
    // Subtitles are attached after import and before convertItems, so the queue-time check finds
    // both files.
    itemOf(alpha)->setSubtitlePath(alphaSrt);
    itemOf(beta)->setSubtitlePath(betaSrt);
    page->selectRows({rowOf(alpha), rowOf(beta)});
    page->convertItems();
    const auto first = std::dynamic_pointer_cast<TBVideoConvertTask>(itemOf(alpha)->converterItem());
    const auto second = std::dynamic_pointer_cast<TBVideoConvertTask>(itemOf(beta)->converterItem());
    ASSERT_TRUE(first && second) << "both passed the check when queued";
    // Jobs run one at a time, and whichever is Converting right after queueing is the one that
    // keeps its subtitles.
    const bool alphaFirst = first->taskStatus() == ConvertJob::Converting;
    const auto waiting = alphaFirst ? itemOf(beta) : itemOf(alpha);
    const auto converting = alphaFirst ? itemOf(alpha) : itemOf(beta);
    ASSERT_EQ(std::dynamic_pointer_cast<TBVideoConvertTask>(waiting->converterItem())->taskStatus(), ConvertJob::Waiting);
    // The waiting row's subtitles go; the converting row's stay.
    const QString gone = waiting->storedSubtitlePath();
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            return converting->taskStatus() >= DownloadedItem::TaskFinished && waiting->taskStatus() >= DownloadedItem::TaskFinished;
        },
        120000));
    EXPECT_EQ(converting->taskStatus(), DownloadedItem::TaskFinished);
    EXPECT_EQ(waiting->taskStatus(), DownloadedItem::TaskFailed);
    const auto row = page->converlist()[rowOf(waiting->filePath())]->downloadingItemViewCtr<DownloadedItemViewCtrl>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->taskResultText().toStdString(), QStringLiteral("Convert Failed: The subtitles \"%1\" cannot be burned in: "
                                                                  "the file does not exist.")
                                                       .arg(QFileInfo(gone).fileName())
                                                       .toStdString());
    // Only the converting row's output reaches the folder; the failed row leaves nothing there.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QFileInfo(converting->covertedFilePath()).fileName()});
    // A row says its end before its tool has exited: wait for that exit, not a fixed time.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return toolChildren().isEmpty(); }, 10000));
}

// The output folder's disk fills while the tool writes, takes no writes from the start, or the
// folder goes while the tool writes: the row names the folder and the reason in plain words,
// nothing is left in the folder, the source keeps its bytes, and once the disk is back the same
// row converts again.
TEST_F(ConverterEndToEnd, AnOutputFolderThatFillsTakesNoWritesOrGoesIsNamedOnTheRow)
{
    // Mounting the small disk this test uses needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    // A 30 s re-encoded film keeps the tool writing long enough to fill the disk or remove the
    // folder mid-write.
    const QString film = reencodedClip(30.0, QStringLiteral("640x480"));
    if (film.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    enum Trouble { Fills,
                   ReadOnly,
                   ReadOnlyUnmade,
                   Goes };
    struct Case
    {
        const char *name;
        Trouble trouble;
        const char *reason; // %1: the output folder
        bool convertAgain;  // once the disk is back (room made, or writable and the folder made anew)
    };
    const Case cases[] = {{"fills", Fills, "The disk of the folder %1 is full.", true},
                          {"read-only", ReadOnly, "The folder %1 cannot be written (Read-only file system).", false},
                          {"read-only, folder not made yet", ReadOnlyUnmade, "The folder %1 cannot be written (Read-only file system).", true},
                          {"goes", Goes, "The folder %1 went away while the file was written.", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The source is named after the trouble's number, so each case has its own file and row on
        // the shared page.
        const QString source = dir.filePath(QStringLiteral("%1.mp4").arg(int(c.trouble)));
        ASSERT_TRUE(QFile::copy(film, source));
        const QByteArray sourceBytes = bytesOf(source);
        const QString mount = dir.filePath(QStringLiteral("disk-%1").arg(int(c.trouble)));
        // Each case gets its own 64 MB disk mounted under the temporary folder.
        SmallDisk disk(mount, "64m");
        ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted";
        const QString folder = mount + QStringLiteral("/Converted");
        // Only ReadOnlyUnmade leaves the folder unmade. The short-circuit skips mkpath for it.
        ASSERT_TRUE(c.trouble == ReadOnlyUnmade || QDir().mkpath(folder));
        // The output folder is redirected through convertedPath, so the conversion writes onto the
        // small disk.
        UserDefaults::standard().setString(QStringLiteral("convertedPath"), folder);
        // The read-only cases turn the disk read-only before the job is queued, so the tool cannot
        // write from its first byte.
        if (c.trouble == ReadOnly || c.trouble == ReadOnlyUnmade) {
            ASSERT_TRUE(disk.setReadOnly(true));
        }
        page->importPaths({source});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return rowOf(source) >= 0; }, 30000));
        convert(source, 1);
        const auto item = itemOf(source);
        // Fills and Goes strike only once the tool has written to the unfinished output. The
        // failure then comes mid-write rather than at the start.
        if (c.trouble == Fills || c.trouble == Goes) {
            const QString unfinished = SwiftcarryProtocol::unfinishedOutputPath(item->covertedFilePath());
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo(unfinished).size() > 0; }, 60000)) << "the tool never wrote";
            if (c.trouble == Fills) {
                ASSERT_TRUE(disk.fill());
            } else {
                ASSERT_TRUE(QDir(folder).removeRecursively());
            }
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return item->taskStatus() >= DownloadedItem::TaskFinished; }, 180000));
        EXPECT_EQ(item->taskStatus(), DownloadedItem::TaskFailed);
        const auto row = page->converlist()[rowOf(source)]->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->taskResultText().toStdString(), (QStringLiteral("Convert Failed: ") + QString::fromUtf8(c.reason).arg(folder)).toStdString());
        // If a tool outlives its job, the message lists what each remaining tool was started for.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return toolChildren().isEmpty(); }, 60000)) << toolCommands();
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // A file named filler is left out of the count. Every other file, hidden ones included,
        // must be gone.
        left.removeAll(QStringLiteral("filler"));
        EXPECT_EQ(left, QStringList()) << "nothing half-written stays";
        EXPECT_TRUE(bytesOf(source) == sourceBytes) << "the source is untouched";

        // ReadOnly and Goes end after the failure checks. Only Fills and ReadOnlyUnmade convert
        // again.
        if (!c.convertAgain)
            continue;
        // The disk is back: the same row converts again, into the folder made anew if need be.
        if (c.trouble == Fills)
            disk.makeRoom();
        if (c.trouble == ReadOnly || c.trouble == ReadOnlyUnmade) {
            ASSERT_TRUE(disk.setReadOnly(false));
        }
        // The same row is converted again. item still points at it, so its status and output are
        // read directly.
        convert(source, 1);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return item->taskStatus() >= DownloadedItem::TaskFinished; }, 180000));
        EXPECT_EQ(item->taskStatus(), DownloadedItem::TaskFinished) << row->taskResultText().toStdString();
        // After the retry the folder holds exactly the finished output, with no leftover partial
        // or hidden file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(item->covertedFilePath()).fileName()});
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return toolChildren().isEmpty(); }, 60000)) << toolCommands();
    }
}

// Four rows, one in each state a user meets, drawn into a picture to look at.
TEST_F(ConverterEndToEnd, PictureOfThePageWithRowsInEveryState)
{
    // The script only runs sleep 60, and ScopedTool holds it for the test's length.
    const QString sleeper = MediaFixtures::writeScript(dir.path(), QStringLiteral("sleeper.sh"), QStringLiteral("exec sleep 60"));
    ScopedTool tool(sleeper);
    // Empty, the page shows its guide over the whole list, also after the window grew.
    window.resize(1100, 640);
    // Posted events are drained so the resize's layout is applied before the guide's geometry is
    // compared.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_TRUE(page->guideBox()->isVisible());
    EXPECT_EQ(page->guideBox()->geometry(), page->tableView()->geometry());
    EXPECT_TRUE(window.grab().toImage().save(QStringLiteral(CONVERT_GRAB_PATH).replace(".png", "-empty.png")));
    window.resize(960, 560);
    QList<std::shared_ptr<DownloadedItem>> items;
    const char *names[] = {"Failed clip.avi", "Finished clip.mkv", "Paused clip.mov", "Converting clip.mp4"};
    // Each row gets a 3 MiB file of 'x' bytes and hand-set metadata, so no media import or ffprobe
    // is needed.
    for (const char *name : names) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 * 1024 * 1024, 'x'));
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(path);
        item->setTime(95);
        // The size given is the file's byte count, 3145728.
        item->setVideoSize(f.size());
        item->setVideoWidth(1280);
        item->setVideoHeight(720);
        item->setResolution(720);
        items << item;
    }
    page->mediaLoaderDidEndLoadFiles(items); // rows: converting, paused, finished, failed
    // All four rows are queued. Only row 0 is then expected to be waiting, and it gets 42%
    // progress through its own job.
    page->convertAll();
    const auto rows = page->converlist();
    auto item = [&](int row) { return rows[row]->downloadItem(); };
    ASSERT_EQ(item(0)->taskStatus(), DownloadedItem::TaskWaiting);
    item(0)->convertTaskDidChangeProgress(*item(0)->converterItem(), 42);
    page->taskItemWillPause(rows[1]);
    // Rows 2 and 3 are stopped and allowed to settle at TaskNone. Their finished and failed states
    // are then set by hand.
    for (int row : {2, 3}) {
        page->stopTaskItemForDownloadedItem(rows[row], false);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return item(row)->taskStatus() == DownloadedItem::TaskNone; }, 5000));
    }
    item(2)->setTaskStatus(DownloadedItem::TaskFinished);
    item(2)->setPercent(100);
    item(2)->setCovertedFilePath(dir.filePath(QStringLiteral("Finished clip_1280x720_MP4.mp4")));
    item(2)->setTaskFinishStr(QStringLiteral("Converted"));
    // Each hand-set state is announced so the row's view picks it up before the grab.
    item(2)->sendTaskDidChangeState();
    item(3)->setTaskStatus(DownloadedItem::TaskFailed);
    item(3)->sendTaskDidChangeState();
    // Clearing the selection keeps any row from being drawn highlighted in the picture.
    page->selectRows({});
    page->refresh();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(CONVERT_GRAB_PATH)));
    // The status text counts all four rows, whatever their state.
    EXPECT_EQ(page->stateText(), QStringLiteral("4 items"));
}
