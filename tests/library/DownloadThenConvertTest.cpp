/*
 * Drives the library page end to end: each test makes a clip, stores a "Download then Convert"
 * choice in the user defaults, hands a finished QVReelgrabTask to a DownloadedViewCtrl and polls
 * the returned DownloadedItem until its task settles. The checks then read the item, the files on
 * disk, the stream maps from MediaFixtures::probe and, through storedRows, the Downloaded table
 * read over a separate connection. Tests that need presets fill the global g_formatMgr first and
 * reset it at the end. Each test that turns the one-mode flag on removes it again, and the batch
 * test removes it up front, so no test inherits a conversion choice.
 */
#include "converter/ConverterGlobal.h"
#include "converter/EncFormatMgr.h"
#include "downloads/DataBaseManager.h"
#include "library/DownloadedViewCtrl.h"
#include "converter/OneModeOutputNames.h"
#include "converter/TBVideoConvertTask.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "reelgrab/QVReelgrabTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Rows of "Downloaded" as another program reads them: file path and status.
QList<QPair<QString, int>> storedRows(const QString &dbPath)
{
    // An empty list means either no rows or a database that could not be opened or queried; the
    // callers compare sizes, so both show up as a count mismatch.
    QList<QPair<QString, int>> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 usually hands back a connection even when it fails, so it is closed here
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return rows;
    }
    // The page keeps its own connection; waiting up to 10 seconds on its locks avoids an
    // SQLITE_BUSY step that would end the loop early and return too few rows.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT FilePath, Status FROM Downloaded", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                         sqlite3_column_int(st, 1)});
    // When prepare fails, st is still null and finalizing null does nothing, so this cleanup
    // serves both paths.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// A finished picture-only download handed to a library page, with "Download then Convert" on
// and encParam as the stored choice's encoder block.
struct PictureOnlyDownload
{
    // Members are destroyed in reverse order, so the folder holding the clip goes last, after the
    // item, task and page that refer to it.
    QTemporaryDir dir;
    QString clip;
    std::unique_ptr<DownloadedViewCtrl> page;
    // Its address is handed to the page, so it lives as a member rather than as a local of start.
    QVReelgrabTask task;
    std::shared_ptr<DownloadedItem> item;

    // ASSERT_* inside a void helper only leaves start, so each caller checks HasFatalFailure
    // before going on.
    void start(const QString &fileName, const QByteArray &encParam)
    {
        clip = dir.filePath(fileName);
        {
            QFile f(clip);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(TestEnvironment::noisyVideoClip()); // picture only
        }
        UserDefaults &defaults = UserDefaults::standard();
        // Only a format id and the given encoder block are stored; the tests vary the block to
        // pick the outcome.
        defaults.setObject(QStringLiteral("OneModeConvertSetingParam"),
                           QVariantMap{{QStringLiteral("formatID"), 100}, {QStringLiteral("encParam"), encParam}});
        defaults.setBool(QStringLiteral("values.DownAndConvertOneMode"), true);
        ASSERT_TRUE(DataBaseManager::defaultManager().loadDataBase());
        page = std::make_unique<DownloadedViewCtrl>();
        page->view();
        task.setTargetFileName(clip);
        // Handing over the task is what both lists the download and, with the flag on, starts its
        // conversion.
        item = page->addNodeByReelgrabTask(&task);
        ASSERT_TRUE(item);
    }
};

} // namespace

// A finished download joins the library and, with "Download then Convert" on and MP3 stored,
// is converted; the converted file takes its place in the list and in "Library.db".
TEST(DownloadThenConvert, FinishedDownloadIsConvertedAndReplaced)
{
    // The clip is made inside Downloads so the converted file and the opened folder can be
    // compared against that folder's path.
    QTemporaryDir dir;
    // A clip with sound, as a downloaded video has (made with ffmpeg's lavfi sources).
    QDir().mkpath(dir.filePath(QStringLiteral("Downloads")));
    const QString clip = MediaFixtures::makeClip(dir.filePath(QStringLiteral("Downloads")), QStringLiteral("noisy clip.mp4"),
                                                 {1.0, QStringLiteral("320x240"), true, true});
    // makeClip returns an empty path when the clip could not be made.
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg is needed";

    // The custom format file sits in the temporary folder, so user presets are neither read nor
    // written; g_formatMgr is reset at the end of the test.
    g_formatMgr = EncFormatMgr::initWithFile(MainBundle::pathForResource(QStringLiteral("Format"), QStringLiteral("std")),
                                             dir.filePath(QStringLiteral("CustomFormat.pro")));
    ASSERT_TRUE(g_formatMgr);
    const auto mp3 = g_formatMgr->defaultMp3Format();
    ASSERT_TRUE(mp3);

    UserDefaults &defaults = UserDefaults::standard();
    // The MP3 preset's id comes from the catalogue rather than a literal. isShowInFinder true is
    // what produces the single folder opening checked below.
    defaults.setObject(QStringLiteral("OneModeConvertSetingParam"),
                       QVariantMap{{QStringLiteral("FormatTitle"), QStringLiteral("MP3")},
                                   {QStringLiteral("formatID"), mp3->iD()},
                                   {QStringLiteral("encParam"), EncodeParamData::toData(MediaFixtures::mp3Target(128000))},
                                   {QStringLiteral("isExportToItunes"), false},
                                   {QStringLiteral("isShowInFinder"), true}});
    QStringList opened;
    // Instead of opening anything, the hook records each request as "action target1,target2" and
    // reports success.
    Workspace::setHookForTesting([&](const QString &action, const QStringList &targets) {
        opened << action + QLatin1Char(' ') + targets.join(QLatin1Char(','));
        return true;
    });
    // The flag is set only after the hook is in place, so an opening caused by the conversion
    // cannot escape the record.
    defaults.setBool(QStringLiteral("values.DownAndConvertOneMode"), true);

    DataBaseManager &db = DataBaseManager::defaultManager();
    ASSERT_TRUE(db.loadDataBase());
    auto page = std::make_unique<DownloadedViewCtrl>();
    page->view();

    QVReelgrabTask task;
    task.setTargetFileName(clip);
    task.setPageUrl(QStringLiteral("https://example.org/watch?v=1"));
    const auto item = page->addNodeByReelgrabTask(&task);
    ASSERT_TRUE(item);

    // Loaded, listed, stored, converted, replaced.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return item->taskStatus() >= DownloadedItem::TaskFinished; }, 120000));
    EXPECT_EQ(item->taskStatus(), quint32(DownloadedItem::TaskFinished));
    EXPECT_EQ(item->status(), DownloadedItem::StatusConverted);
    EXPECT_FALSE(page->isHasConvertingTask());
    // The converted file keeps the folder and base name and only changes the extension: "noisy
    // clip.mp4" becomes "noisy clip.mp3", with no size or title part.
    const QString converted = QFileInfo(clip).path() + QStringLiteral("/noisy clip.mp3");
    EXPECT_EQ(item->filePath(), converted);
    EXPECT_TRUE(QFileInfo::exists(converted));
    EXPECT_FALSE(QFileInfo::exists(clip)) << "the download went to the Trash";
    EXPECT_EQ(MediaFixtures::codecNames(MediaFixtures::probe(converted)), QStringList{QStringLiteral("mp3")});
    EXPECT_GT(item->time(), 0);
    // After the conversion, the name OneModeOutputNames would have made for this source must no
    // longer be held in reserve.
    EXPECT_FALSE(OneModeOutputNames::isReserved(QFileInfo(clip).path() + QStringLiteral("/noisy clip_MP3.mp3")));
    // "Open the output folder when the conversion is done." was ticked: the folder, once.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !opened.isEmpty(); }, 5000));
    // Letting queued events run before the hook is removed means a second, late opening would
    // still be recorded and fail the exact comparison below.
    EXPECT_TRUE(TestEnvironment::drainPostedEvents());
    Workspace::setHookForTesting(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(QFileInfo(clip).path()).toString()});

    // Replacement is in place: one node only, still holding the same item object.
    ASSERT_EQ(page->downloadedNodeArr().size(), 1);
    EXPECT_EQ(page->downloadedNodeArr().first()->downloadItem(), item);
    const auto rows = storedRows(db.databasePath());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().first, converted);
    // The single row names the converted file and holds status code 5.
    EXPECT_EQ(rows.first().second, 5);

    defaults.removeObjectForKey(QStringLiteral("values.DownAndConvertOneMode"));
    g_formatMgr.reset();
}

// The stored MP4 choice with Smart Fit off at 1280x720: an H.264 download is taken over
// unchanged at its own size and its output is named after that size; an MPEG-2 download (a codec
// the preset does not offer) is re-encoded to the stored size and named after it.
TEST(DownloadThenConvert, OutputIsNamedAfterTheSizeItReallyHas)
{
    QTemporaryDir dir;
    const QString downloads = dir.filePath(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    g_formatMgr = EncFormatMgr::initWithFile(MainBundle::pathForResource(QStringLiteral("Format"), QStringLiteral("std")),
                                             dir.filePath(QStringLiteral("CustomFormat.pro")));
    ASSERT_TRUE(g_formatMgr);
    const auto mp4 = g_formatMgr->defaultMp4Format();
    ASSERT_TRUE(mp4);
    // Smart Fit must be off, so the stored 1280x720 is the size a re-encode uses rather than a
    // limit fitted to the source.
    const IM_EncodeParamEx block = MediaFixtures::mp4Target(1280, 720, 1000000);
    ASSERT_EQ(block.smartFitMask, 0u);
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(QStringLiteral("OneModeConvertSetingParam"),
                       QVariantMap{{QStringLiteral("FormatTitle"), mp4->title()},
                                   {QStringLiteral("formatID"), mp4->iD()},
                                   {QStringLiteral("encParam"), EncodeParamData::toData(block)}});
    defaults.setBool(QStringLiteral("values.DownAndConvertOneMode"), true);
    ASSERT_TRUE(DataBaseManager::defaultManager().loadDataBase());
    auto page = std::make_unique<DownloadedViewCtrl>();
    page->view();

    // Each case names the download, the codec it is made with, whether the job should copy the
    // streams, the expected output name (%1 is the preset title) and the size probed afterwards.
    const struct
    {
        const char *download, *codec;
        bool lossless;
        QString output;
        QSize size;
    } cases[] = {
        {"copied.mp4", "libx264", true, QStringLiteral("copied_640x480_%1.mp4"), {640, 480}},
        {"encoded.mp4", "mpeg2video", false, QStringLiteral("encoded_1280x720_%1.mp4"), {1280, 720}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.download);
        // Both clips are 640x480 and differ only in codec. The copied H.264 clip keeps 640x480 and
        // becomes "copied_640x480_<title>.mp4"; the MPEG-2 clip is re-encoded and becomes
        // "encoded_1280x720_<title>.mp4".
        MediaFixtures::ClipSpec clipSpec{1.0, QStringLiteral("640x480")};
        clipSpec.videoCodec = QString::fromLatin1(c.codec);
        const QString clip = MediaFixtures::makeClip(downloads, QString::fromLatin1(c.download), clipSpec);
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg is needed";
        QVReelgrabTask task;
        task.setTargetFileName(clip);
        const auto item = page->addNodeByReelgrabTask(&task);
        ASSERT_TRUE(item);
        std::shared_ptr<TBVideoConvertTask> job;
        // The job appears on the item some time after the hand-off. The assignment inside the
        // lambda both waits for it and leaves the last cast result in job, which is null when the
        // type differs.
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] { return (job = std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem())) != nullptr; }, 60000));
        EXPECT_EQ(job->isLosslessConvert(), c.lossless);
        // The target name is fixed when the job is created, so it is checked before the job
        // finishes.
        EXPECT_EQ(QFileInfo(job->targetFilePath()).fileName().toStdString(), c.output.arg(mp4->title()).toStdString());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return item->taskStatus() >= DownloadedItem::TaskFinished; }, 120000));
        ASSERT_EQ(item->taskStatus(), quint32(DownloadedItem::TaskFinished));
        const QVariantMap probe = MediaFixtures::probe(item->filePath());
        QSize size;
        // The size comes from the last video stream in the probe; with none, size stays an invalid
        // QSize and the comparison fails.
        for (const QVariant &stream : probe.value(QStringLiteral("streams")).toList())
            if (stream.toMap().value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
                size = QSize(stream.toMap().value(QStringLiteral("width")).toInt(),
                             stream.toMap().value(QStringLiteral("height")).toInt());
        EXPECT_EQ(size, c.size);
    }
    defaults.removeObjectForKey(QStringLiteral("values.DownAndConvertOneMode"));
    g_formatMgr.reset();
}

// A conversion that cannot run (MP3 of a clip without sound) does not leave the item busy.
TEST(DownloadThenConvert, FailedConversionIsNoLongerBusy)
{
    PictureOnlyDownload d;
    d.start(QStringLiteral("silent.mp4"), EncodeParamData::toData(MediaFixtures::mp3Target(128000)));
    // start's failed assertions only returned from start, so this stops the test before it touches
    // a missing item.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto &item = d.item;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return item->taskStatus() == DownloadedItem::TaskFailed; }, 60000));
    EXPECT_EQ(item->status(), DownloadedItem::StatusPlain);
    EXPECT_FALSE(d.page->isHasConvertingTask());
    EXPECT_TRUE(QFileInfo::exists(d.clip));
    // A failed job must leave no converted path behind on the item.
    EXPECT_TRUE(item->covertedFilePath().isEmpty());
    UserDefaults::standard().removeObjectForKey(QStringLiteral("values.DownAndConvertOneMode"));
}

// A stored choice whose encoder block is cut short is refused: the download joins the library
// and is not left busy.
TEST(DownloadThenConvert, ShortStoredBlockLeavesThePlainDownload)
{
    PictureOnlyDownload d;
    // The encoder block is cut to its first 1000 bytes, a size the stored-choice check refuses, so
    // no conversion is ever created.
    d.start(QStringLiteral("short.mp4"), EncodeParamData::toData(MediaFixtures::mp3Target(128000)).left(1000));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto &item = d.item;
    // Nothing starts, so no task status changes. The wait is for the load queue to empty and for
    // the item to get a database id.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return d.page->loadQueue().isEmpty() && item->downloadID() > 0; }, 60000));
    EXPECT_EQ(item->status(), DownloadedItem::StatusPlain);
    EXPECT_FALSE(d.page->isHasConvertingTask());
    EXPECT_EQ(item->filePath(), d.clip);
    EXPECT_TRUE(QFileInfo::exists(d.clip));
    UserDefaults::standard().removeObjectForKey(QStringLiteral("values.DownAndConvertOneMode"));
}

// Finished downloads handed over close together, as a batch of small files finishes: each is
// listed and stored the moment it is handed over, and their media information is read in a run
// or two of the tool, not one run each.
TEST(LibraryHandOff, ABatchOfFinishedDownloadsIsListedAtOnceAndReadInFewRunsOfTheTool)
{
    // Removed first, so a flag left by another test cannot turn these hand-offs into conversions.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("values.DownAndConvertOneMode"));
    QTemporaryDir dir;
    const int count = 6;
    QStringList clips;
    for (int i = 0; i < count; ++i) {
        clips << MediaFixtures::makeClip(dir.path(), QStringLiteral("batch-%1.mp4").arg(i));
        ASSERT_FALSE(clips.last().isEmpty()) << "ffmpeg is needed";
    }
    ASSERT_TRUE(DataBaseManager::defaultManager().loadDataBase());
    const QString dbPath = DataBaseManager::defaultManager().databasePath();
    // The default database may already hold rows from earlier tests, so only its growth by count
    // is checked.
    const qsizetype storedBefore = storedRows(dbPath).size();
    DownloadedViewCtrl page;
    page.view();
    const int shownBefore = page.displayItemCount();
    QList<std::shared_ptr<DownloadedItem>> items;
    for (int i = 0; i < count; ++i) {
        QVReelgrabTask task;
        task.setTargetFileName(clips[i]);
        items << page.addNodeByReelgrabTask(&task);
        ASSERT_TRUE(items.last());
        // Both checks run right after each hand-off, before any media information has been read,
        // so the listing and storing must happen within the call itself.
        EXPECT_EQ(page.displayItemCount(), shownBefore + i + 1) << "not listed as it was handed over";
        EXPECT_GE(items.last()->downloadID(), 1) << "not stored as it was handed over";
    }
    EXPECT_EQ(storedRows(dbPath).size(), storedBefore + count);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page.loadQueue().isEmpty(); }, 60000));
    // Six files are read in at most two runs of the tool, which means the queued reads are
    // grouped.
    EXPECT_LE(page.mediaInfoRuns(), 2);
    for (const auto &item : std::as_const(items)) {
        SCOPED_TRACE(item->filePath().toStdString());
        EXPECT_GE(item->time(), 1);
        // Every batch clip is made with makeClip's default spec, which these checks expect to be
        // 320x240.
        EXPECT_EQ(item->videoWidth(), 320);
        EXPECT_EQ(item->videoHeight(), 240);
    }
}
