// The finished-media row, its hover action bar and the delete window: what each shows and
// whom each tells, by item state and list type.
#include "controls/FNClickTextField.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "controls/MTImageView.h"
#include "controls/PlainGlyphs.h"
#include "downloads/ConvertJob.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedActionViewCtrl.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Mode = DownloadedActionViewCtrl::DisplayMode;

// True only for a non-null widget whose own hidden flag is clear; isHidden ignores the parents, so
// this works for rows and bars that are never put on screen.
bool shown(const QWidget *w) { return w && !w->isHidden(); }

// Creates or overwrites a small file under the test home and returns its full path, so a row built
// on that path finds its local file present.
QString existingFile(const QString &name)
{
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    QFile f(path);
    // WriteOnly truncates, so calling this twice with the same name leaves the same five-byte
    // file.
    f.open(QIODevice::WriteOnly);
    f.write("media");
    return path;
}

// Builds an item with fixed data that later expectations rely on: download ID 7, 125 seconds of
// play time, 3 MiB of video and 720 lines of resolution; only the path and task status vary.
std::shared_ptr<DownloadedItem> makeItem(const QString &path, quint32 taskStatus = DownloadedItem::TaskNone)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(path);
    item->setDownloadID(7);
    // 125 seconds is 2 minutes 5 seconds, which is why the rows are expected to show "02:05".
    item->setTime(125);
    // 3 * 1024 * 1024 = 3145728 bytes.
    item->setVideoSize(3 * 1024 * 1024);
    item->setResolution(720);
    item->setTaskStatus(taskStatus);
    return item;
}

// Records every message a list page can hear.
struct Recorder : DownloadedItemViewCtrlDelegate
{
    // Names in the order they arrive; tests compare the whole list, so both an extra call and a
    // wrong order fail.
    QStringList calls;
    // The node of the latest call only; tests check it equals the row's own node.
    DownloadNode::Ptr lastNode;
    QString lastTitle;
    // Every override funnels through here, so each delegate message adds exactly one name.
    void note(const char *what, const DownloadNode::Ptr &node)
    {
        calls << QString::fromLatin1(what);
        lastNode = node;
    }
    void downloadedItemWillDelete(const DownloadNode::Ptr &n) override { note("delete", n); }
    void downloadedItemAddToConverter(const DownloadNode::Ptr &n) override { note("addToConverter", n); }
    void downloadedItemAddToTransfer(const DownloadNode::Ptr &n) override { note("addToTransfer", n); }
    void downloadedItemStartConverter(const DownloadNode::Ptr &n) override { note("startConverter", n); }
    void downloadedItemStartTransfer(const DownloadNode::Ptr &n) override { note("startTransfer", n); }
    void taskItemWillPause(const DownloadNode::Ptr &n) override { note("pause", n); }
    void taskItemWillResume(const DownloadNode::Ptr &n) override { note("resume", n); }
    void taskItemWillDelete(const DownloadNode::Ptr &n) override { note("cancel", n); }
    void playWillStart(const DownloadNode::Ptr &n) override { note("play", n); }
    // Renaming is the one message with data beyond the node; the new title is kept for the rename
    // checks.
    void changeDidEnd(const DownloadNode::Ptr &n, const QString &title) override
    {
        note("rename", n);
        lastTitle = title;
    }
};

// A convert job whose only live answer is the status a test sets; every other query returns an
// empty or zero value, so the playlist header can be judged on job states alone.
struct FakeJob : ConvertJob
{
    // Starts as Waiting; Playlist::giveJob overwrites it before the job is attached.
    qint32 status = Waiting;
    void setDelegate(std::weak_ptr<TBVideoConvertTaskDelegate>) override {}
    qint32 taskStatus() const override { return status; }
    qint64 remainTime() const override { return 0; }
    QString sourceFilePath() const override { return {}; }
    QString targetFilePath() const override { return {}; }
    double targetResolution() const override { return 0; }
    qint64 targetFileSize() const override { return 0; }
};

// Builds a node from the item and a row controller from the node, then lays the row out once, so
// every test starts from a displayed row.
struct Row
{
    std::shared_ptr<DownloadedItem> item;
    DownloadNode::Ptr node;
    std::shared_ptr<DownloadedItemViewCtrl> row;
    Row(std::shared_ptr<DownloadedItem> it, quint32 type, DownloadedItemViewCtrlDelegate *delegate = nullptr,
        bool needCancel = true)
        : item(std::move(it))
    {
        // The controller is created from the node, not the item, so the row reaches its item
        // through the node.
        node = DownloadNode::create(item);
        row = DownloadedItemViewCtrl::create(node, delegate, type);
        // Set before the first display, because the case tables read the cancel button right after
        // construction with no later redisplay.
        row->setIsTaskNeedCancle(needCancel);
        // The row is sized to 900 pixels wide before it is displayed, so the first layout uses the
        // final width; the bar's x of 630 and the fly-in start are derived from this 900.
        row->view()->resize(900, DownloadedItemViewCtrl::RowHeight);
        row->displayViewCtroller(item);
    }
};

// One case per list type and item state: type 1 rows are named library, 3 converter and 4
// transfer, and the type 2 case expects the same face as type 1; status 0 is plain, 1 waiting, 2
// running, 3 paused, 4 done and 5 failed.
TEST(DownloadedRow, FaceAndButtonsByStateAndType)
{
    const QString present = existingFile(QStringLiteral("clip.mp4"));
    // Never created, so rows on this path must show their local file as missing.
    const QString gone = QDir(TestEnvironment::home()).filePath(QStringLiteral("gone.mp4"));
    // Both colours are compared through name(), the #rrggbb form, so only 8 bits per channel
    // count.
    const QColor grey = QColor::fromRgbF(0.604f, 0.604f, 0.604f);
    const QColor red(220, 50, 47);
    struct Case
    {
        const char *name;
        quint32 type;
        quint32 status;
        bool exists;
        bool needCancel;
        bool taskFace;
        bool start, pause, cancel;
        QString result; // empty: no result line
        QColor resultColor;
        QString state;  // task face state text
        Mode bar;
    };
    // start, pause and cancel are the row's own buttons; bar is the mode the attached action bar
    // must be left in.
    const Case cases[] = {
        {"library plain", 1, 0, true, true, false, false, false, false, "", {}, "", Mode::ModeDownloaded},
        {"library converted", 1, 4, true, true, false, false, false, false, "Converter successfully", grey, "", Mode::ModeDownloaded},
        {"library convert failed", 1, 5, true, true, false, false, false, false, "Convert Failed", red, "", Mode::ModeOnlyDelete},
        {"library file gone", 1, 0, false, true, false, false, false, false, "", {}, "", Mode::ModeOnlyDelete},
        {"library type 2 as 1", 2, 5, true, true, false, false, false, false, "Convert Failed", red, "", Mode::ModeOnlyDelete},
        {"library waiting", 1, 1, true, true, true, false, false, true, "", {}, "Waiting for convert...", Mode::ModeConvertering},
        {"library converting", 1, 2, true, true, true, false, false, true, "", {}, "Converting 40%", Mode::ModeConvertering},
        {"library paused", 1, 3, true, true, true, false, false, true, "", {}, "Paused", Mode::ModeConvertering},
        {"converter plain", 3, 0, true, true, false, true, false, false, "", {}, "", Mode::ModeConverter},
        {"converter finished", 3, 4, true, true, false, false, false, false, "Converter successfully", grey, "", Mode::ModeConverterFinish},
        {"converter failed offers start again", 3, 5, true, true, false, true, false, false, "Convert Failed", red, "", Mode::ModeConverter},
        {"converter failed, source gone", 3, 5, false, true, false, false, false, false, "Convert Failed", red, "", Mode::ModeOnlyDelete},
        {"converter waiting", 3, 1, true, true, true, false, true, false, "", {}, "Waiting for convert...", Mode::ModeConvertering},
        {"converter paused", 3, 3, true, true, true, false, true, false, "", {}, "Paused", Mode::ModeConvertering},
        {"transfer plain", 4, 0, true, true, false, true, false, false, "", {}, "", Mode::ModeConverter},
        {"transfer done", 4, 4, true, true, false, false, false, false, "Transfer successfully", grey, "", Mode::ModeConverter},
        {"transfer failed", 4, 5, true, true, false, false, false, false, "Failed to transfer file.", red, "", Mode::ModeConverter},
        {"transfer waiting", 4, 1, true, true, true, false, false, true, "", {}, "Waiting for transfer...", Mode::ModeConvertering},
        {"transfer waiting, no cancel", 4, 1, true, false, true, false, false, false, "", {}, "Waiting for transfer...", Mode::ModeConvertering},
        {"transfer running", 4, 2, true, true, true, false, false, false, "", {}, "Converting 40%", Mode::ModeConvertering},
    };
    // One bar serves every case; each case attaches and detaches it, so the mode read below must
    // come from that case's addActionView.
    DownloadedActionViewCtrl bar;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every item gets 40 percent and the state text "Converting 40%", so a running row shows
        // that text while waiting and paused rows are expected to replace it with their own.
        auto item = makeItem(c.exists ? present : gone, c.status);
        item->setPercent(40);
        item->setTaskStateStr(QStringLiteral("Converting 40%"));
        // The converted path ends in .mp3; only a finished converter row is expected to take its
        // file type from it.
        item->setCovertedFilePath(QStringLiteral("/out/clip.mp3"));
        Row r(item, c.type, nullptr, c.needCancel);
        r.row->addActionView(&bar);
        DownloadedItemViewCtrl &row = *r.row;
        EXPECT_EQ(row.isShowingTaskFace(), c.taskFace);
        EXPECT_EQ(shown(row.satrtTaskButton()), c.start);
        EXPECT_EQ(shown(row.pauseButton()), c.pause);
        EXPECT_EQ(shown(row.cancelButton()), c.cancel);
        EXPECT_EQ(row.taskResultText(), c.result);
        // Cases with no result line leave resultColor default, which is invalid, so the colour is
        // skipped there.
        if (c.resultColor.isValid()) {
            EXPECT_EQ(row.taskResultColor().name(), c.resultColor.name());
        }
        // The state line exists only on the task face, so it is checked only there.
        if (c.taskFace) {
            EXPECT_EQ(row.stateText(), c.state);
        }
        EXPECT_EQ(row.isLocalFileShownMissing(), !c.exists);
        EXPECT_EQ(bar.displayMode(), c.bar);
        // The controller's own mode choice must agree with what it put on the bar.
        EXPECT_EQ(row.actionModeForItem(item), c.bar);
        // The title is the file's base name without extension, present or not.
        EXPECT_EQ(row.titleText(), c.exists ? QStringLiteral("clip") : QStringLiteral("gone"));
        // A converter row that converted shows the converted file's type.
        EXPECT_EQ(row.fileTypeText(), c.type == 3 && c.status == 4 ? QStringLiteral("MP3") : QStringLiteral("MP4"));
        // Detached before the Row goes out of scope so the shared bar is free for the next case.
        r.row->removeActionView();
    }
}

// Covers the information line and the task line: resolution with a "p" suffix and hidden at 0, the
// second state line shown only from two characters, and the percent clamped to 0 through 100, with
// waiting always starting at 0%.
TEST(DownloadedRow, InformationAndTaskTexts)
{
    const QString present = existingFile(QStringLiteral("texts.mp4"));
    struct Case
    {
        const char *name;
        qint32 resolution;
        quint32 status;
        qint32 percent;
        QString second;
        QString expectResolution; // empty: hidden
        QString expectPercent;
        QString expectSecond;
    };
    const Case cases[] = {
        {"resolution shown", 1080, 0, 0, "", "1080p", "", ""},
        {"resolution 0 hidden", 0, 0, 0, "", "", "", ""},
        {"one-character second line hidden", 720, 2, 30, "x", "720p", "30%", ""},
        {"two-character second line shown", 720, 2, 30, "ab", "720p", "30%", "ab"},
        {"waiting starts at nothing", 720, 1, 70, "", "720p", "0%", ""},
        {"percent above 100 is capped", 720, 2, 250, "", "720p", "100%", ""},
        {"negative percent is 0", 720, 3, -5, "", "720p", "0%", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = makeItem(present, c.status);
        item->setResolution(c.resolution);
        item->setPercent(c.percent);
        item->setTask2StateStr(c.second);
        Row r(item, 1);
        EXPECT_EQ(r.row->resolutionText(), c.expectResolution);
        EXPECT_EQ(r.row->isResolutionVisible(), !c.expectResolution.isEmpty());
        // makeItem's 125 seconds, as minutes and seconds.
        EXPECT_EQ(r.row->timeText(), QStringLiteral("02:05"));
        // Cases with no expected percent skip both the text and the bar value.
        if (!c.expectPercent.isEmpty()) {
            EXPECT_EQ(r.row->percentText(), c.expectPercent);
            // The bar value is the number before the percent sign: "30%".chopped(1) is "30", read
            // as 30.0.
            EXPECT_EQ(r.row->progressValue(), c.expectPercent.chopped(1).toDouble());
        }
        EXPECT_EQ(r.row->secondStateText(), c.expectSecond);
    }
}

// A running converter row must follow progress reported from another thread, show each report's
// text in full, and switch back to its information face when the job ends.
TEST(DownloadedRow, ProgressFollowsTheItemAcrossThreads)
{
    const QString present = existingFile(QStringLiteral("progress.mp4"));
    auto item = makeItem(present, DownloadedItem::TaskRunning);
    Row r(item, 3);
    // Registers the row's node with the item, so the item's progress and state reports reach this
    // row.
    item->addDelegate(r.node);
    item->setPercent(55);
    item->setTaskStateStr(QStringLiteral("Converting..."));
    // The report is sent from a worker thread; the lambda holds item by reference, which stays
    // valid because the thread is joined before item goes away.
    QThread *worker = QThread::create([&] { item->sendTaskProgressChanged(55); });
    worker->start();
    worker->wait();
    delete worker;
    // Waits instead of checking at once, so the row may take the update after the worker is gone
    // and apply it on the main thread.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return r.row->percentText() == QStringLiteral("55%"); }));
    EXPECT_EQ(r.row->stateText(), QStringLiteral("Converting..."));

    // Each report's text is shown whole, however much longer than the one before.
    r.row->view()->resize(900, DownloadedItemViewCtrl::RowHeight);
    // Shown at full width so the labels get real geometry to compare against the text width.
    r.row->view()->show();
    // Three texts of different lengths, one after another, so a label sized for an earlier text
    // would be too narrow for a longer one.
    for (const QString &text : {QStringLiteral("1 hour remaining"), QStringLiteral("18.0 minutes remaining"),
                                QStringLiteral("31 seconds remaining")}) {
        item->setTaskStateStr(text);
        item->sendTaskProgressChanged(56);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return r.row->stateText() == text; })) << qPrintable(text);
        // Looks for the label showing exactly this text; if several match, the last one found is
        // checked.
        QLabel *label = nullptr;
        for (QLabel *l : r.row->view()->findChildren<QLabel *>())
            if (l->text() == text)
                label = l;
        ASSERT_NE(label, nullptr);
        // The label must be at least as wide as the text's advance in its own font, or part of the
        // text would be clipped.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text)) << qPrintable(text) << " is cut";
    }

    // updateProgress without a state text says the job waits.
    item->setTaskStateStr(QString());
    // Called directly rather than through the item, with an empty state string, to reach the row's
    // fallback text.
    r.row->updateProgress(item);
    EXPECT_EQ(r.row->stateText(), QStringLiteral("Waiting for convert..."));

    // The job ends: the state change brings the information face back.
    item->setTaskStatus(DownloadedItem::TaskFinished);
    // The status is changed first, so the state report carries TaskFinished and the row picks its
    // result line from it.
    item->sendTaskDidChangeState();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !r.row->isShowingTaskFace(); }));
    EXPECT_EQ(r.row->taskResultText(), QStringLiteral("Converter successfully"));
}

// The thumbnail comes from the item's picture file when that loads; with no file, a file that
// cannot be read, or an audio item, a default picture stands in, and in every case some image is
// shown.
TEST(DownloadedRow, ThumbnailFromFileAndBrokenFiles)
{
    const QString present = existingFile(QStringLiteral("thumb.mp4"));
    const QString good = QDir(TestEnvironment::home()).filePath(QStringLiteral("good.png"));
    // A 320 by 180 solid red picture saved as PNG, which must load.
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(good));
    const QString broken = QDir(TestEnvironment::home()).filePath(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A PNG signature and a header claiming 100000 x 100000 pixels, then nothing.
        f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000"));
    }
    struct Case
    {
        const char *name;
        QString file, thumbnail;
        bool defaultPicture;
    };
    // The audio case has a readable thumbnail and is still expected to show the default picture.
    const Case cases[] = {
        {"thumbnail file loaded", present, good, false},
        {"no thumbnail file", present, "", true},
        {"truncated huge picture", present, broken, true},
        {"audio file shows the audio picture", existingFile(QStringLiteral("song.mp3")), good, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = makeItem(c.file);
        item->setThumbnailPath(c.thumbnail);
        Row r(item, 1);
        EXPECT_EQ(r.row->isDefaultThumbnail(), c.defaultPicture);
        // Even the default picture must be a real image, never a null one.
        EXPECT_FALSE(r.row->thumbnailImage().isNull());
    }

    // A thumbnail that arrives later is picked up when the item says its data changed.
    auto item = makeItem(present);
    Row r(item, 1);
    ASSERT_TRUE(r.row->isDefaultThumbnail());
    item->setThumbnailPath(good);
    // Checked right after, with no waiting, so this notice must update the row on the calling
    // thread.
    item->sendFileInfoItemDataChange();
    EXPECT_FALSE(r.row->isDefaultThumbnail());
}

// Each button on the row and on its attached bar must send one named message, with the row's node,
// to the list page, and some presses must also set the bar's mode.
TEST(DownloadedRow, ButtonsTellTheDelegate)
{
    const QString present = existingFile(QStringLiteral("tell.mp4"));
    struct Case
    {
        const char *name;
        quint32 type;
        quint32 status;
        std::function<void(DownloadedItemViewCtrl &, DownloadedActionViewCtrl &)> act;
        QStringList calls;
        // Empty means the bar's mode after the press is not checked.
        std::optional<Mode> barAfter;
    };
    // Presses 5 pixels in from the top left, inside the button.
    auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); };
    const Case cases[] = {
        {"bar delete", 1, 0, [&](auto &, auto &bar) { click(bar.deleteButton()); }, {"delete"}, {}},
        {"bar convert", 1, 0, [&](auto &, auto &bar) { click(bar.converterButton()); }, {"addToConverter"}, {}},
        {"bar transfer", 1, 0, [&](auto &, auto &bar) { click(bar.transferButton()); }, {"addToTransfer"}, {}},
        {"bar pause and stop are not the row's", 1, 0,
         [&](auto &, auto &bar) {
             // Pause and stop are made visible only for these presses and hidden again; the empty
             // call list shows the row ignores them.
             bar.setTaskButtonsVisible(true);
             click(bar.pauseButton());
             click(bar.deleteConverterButton());
             bar.setTaskButtonsVisible(false);
         },
         {}, {}},
        {"converter start", 3, 0, [&](auto &row, auto &) { click(row.satrtTaskButton()); }, {"startConverter"}, Mode::ModeConverter},
        {"transfer start", 4, 0, [&](auto &row, auto &) { click(row.satrtTaskButton()); }, {"startTransfer"}, Mode::ModeConverter},
        {"pause then resume", 3, 2,
         [&](auto &row, auto &) {
             // The same button sends pause and then resume, so it toggles with each press.
             click(row.pauseButton());
             click(row.pauseButton());
         },
         {"pause", "resume"}, {}},
        {"resume first when paused", 3, 3, [&](auto &row, auto &) { click(row.pauseButton()); }, {"resume"}, {}},
        {"cancel on a library row", 1, 2, [&](auto &row, auto &) { click(row.cancelButton()); }, {"cancel"}, Mode::ModeDownloaded},
        {"cancel on a transfer row", 4, 1, [&](auto &row, auto &) { click(row.cancelButton()); }, {"cancel"}, Mode::ModeOnlyDelete},
        {"play from the thumbnail", 1, 0,
         [&](auto &row, auto &) {
             // Hovering over the picture is what brings the play button out; if the ASSERT fails
             // it leaves only this lambda, and the empty call list then fails the case.
             row.mtImageViewMouseEntered();
             ASSERT_TRUE(row.isPlayButtonVisible());
             click(row.playButton());
         },
         {"play"}, {}},
        {"rename ends with Return", 1, 0,
         [&](auto &row, auto &) {
             row.beginTitleEditing();
             row.getTitleTxtField()->setText(QStringLiteral("new name"));
             // Return ends the edit and sends the typed title to the delegate.
             QTest::keyClick(row.getTitleTxtField(), Qt::Key_Return);
         },
         {"rename"}, {}},
        {"rename given up with Escape", 1, 0,
         [&](auto &row, auto &) {
             row.beginTitleEditing();
             row.getTitleTxtField()->setText(QStringLiteral("never"));
             QTest::keyClick(row.getTitleTxtField(), Qt::Key_Escape);
             // Escape sends nothing and puts back the title from the file name.
             EXPECT_EQ(row.titleText(), QStringLiteral("tell"));
         },
         {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder, row, window and bar per case, so no calls or modes carry over.
        Recorder rec;
        Row r(makeItem(present, c.status), c.type, &rec);
        QWidget window;
        // 81 pixels tall, the row height the bar geometry elsewhere is checked against.
        window.resize(900, 81);
        r.row->view()->setParent(&window);
        window.show();
        DownloadedActionViewCtrl bar;
        r.row->addActionView(&bar);
        c.act(*r.row, bar);
        EXPECT_EQ(rec.calls, c.calls);
        if (!c.calls.isEmpty()) {
            // Every message must carry the row's own node.
            EXPECT_EQ(rec.lastNode, r.node);
        }
        if (c.barAfter) {
            EXPECT_EQ(bar.displayMode(), *c.barAfter);
        }
        if (c.calls.contains(QStringLiteral("rename"))) {
            EXPECT_EQ(rec.lastTitle, QStringLiteral("new name"));
        }
        r.row->removeActionView();
        // The window is destroyed before r and would delete its child widgets, so the row's view
        // is taken out first.
        r.row->view()->setParent(nullptr);
    }
}

// A name with a sign no desktop font has ("？"): the rename field shows its plain form, and what
// the user keeps of the name stays real, so the rename reaches the file under its real name.
TEST(DownloadedRow, ARenameShowsPlainSignsAndKeepsTheRealName)
{
    // The fullwidth question mark, U+FF1F, as also shown in the comment above.
    const QString sign = QStringLiteral("\uff1f");
    const QString path = existingFile(QStringLiteral("Harbour at noon") + sign + QStringLiteral(".mp4"));
    Recorder rec;
    Row r(makeItem(path), 1, &rec);
    QWidget window;
    window.resize(900, 81);
    r.row->view()->setParent(&window);
    window.show();
    // The title as the row shows it when not editing, with the real sign.
    const QString real = r.row->titleText();
    ASSERT_TRUE(real.contains(sign)) << real.toStdString();
    const struct
    {
        const char *name;
        Qt::Key key;
        QString title; // what the list page is told, or empty
    } cases[] = {
        {"Return after typing at the end", Qt::Key_Return, real + QStringLiteral(" 2")},
        {"Escape gives the typing up", Qt::Key_Escape, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec.calls.clear();
        rec.lastTitle.clear();
        r.row->beginTitleEditing();
        QLineEdit *field = r.row->getTitleTxtField();
        // The plain form is checked only when the field's font lacks the sign; with a font that
        // has it, only the name handed on is checked.
        if (!PlainGlyphs::missing(sign, field->font()).isEmpty()) {
            EXPECT_FALSE(field->text().contains(sign)) << field->text().toStdString();
            EXPECT_TRUE(field->text().contains(QStringLiteral("noon?"))) << field->text().toStdString();
        }
        // Moves to the end first, so " 2" is added after the whole name.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral(" 2"));
        QTest::keyClick(field, c.key);
        // The recorder is cleared above, so an empty title here means no rename was sent.
        EXPECT_EQ(rec.lastTitle, c.title);
        EXPECT_EQ(r.row->titleText(), c.title.isEmpty() ? real : c.title);
        // Redisplays from the unchanged item, so the Escape case starts again from the real title.
        r.row->displayViewCtroller(r.item);
    }
    // The window dies before r, so the view is taken out of it first.
    r.row->view()->setParent(nullptr);
}

// The play button comes up on hovering over the picture for idle library rows and for transfer
// rows even while they run, not while a job converts or waits, and leaving the picture always
// hides it.
TEST(DownloadedRow, PlayButtonOnlyWhereItMayShow)
{
    const QString present = existingFile(QStringLiteral("hover.mp4"));
    struct Case
    {
        const char *name;
        quint32 type, status;
        bool play;
    };
    const Case cases[] = {
        {"library plain", 1, 0, true},
        {"library converting", 1, 2, false},
        {"converter waiting", 3, 1, false},
        {"transfer always", 4, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Row r(makeItem(present, c.status), c.type);
        r.row->mtImageViewMouseEntered();
        EXPECT_EQ(r.row->isPlayButtonVisible(), c.play);
        r.row->mtImageViewMouseExited();
        // Leaving the picture hides the button in every case, including where it never appeared.
        EXPECT_FALSE(r.row->isPlayButtonVisible());
    }
}

// An attached bar is moved into the row's view with the row as its delegate; when the row goes,
// the bar must drop the delegate and go back to the widget it came from, even if the last
// reference to the row is released on another thread.
TEST(DownloadedRow, ARowThatGoesLetsTheBarGo)
{
    const QString present = existingFile(QStringLiteral("bye.mp4"));
    QWidget list;
    // The bar's home widget; the list owns it, and through it the bar, so the bar outlives every
    // row.
    auto *barHome = new QWidget(&list);
    DownloadedActionViewCtrl &bar = *new DownloadedActionViewCtrl(barHome);
    {
        Recorder rec;
        Row r(makeItem(present), 1, &rec);
        r.row->addActionView(&bar);
        EXPECT_EQ(bar.delegate(), r.row.get());
        EXPECT_EQ(bar.parentWidget(), r.row->view());
        // Right-aligned and full height: x is 900 - 270 = 630, width 270, height 81.
        EXPECT_EQ(bar.geometry(), QRect(900 - 270, 0, 270, 81));
    }
    // The bar survives its row, calls nobody and is back with the list.
    EXPECT_EQ(bar.delegate(), nullptr);
    EXPECT_EQ(bar.parentWidget(), barHome);
    // With no delegate left, the delete press has nobody to tell.
    bar.clickDelete();

    // The last owner may let go on another thread (an item callback holding the row): the
    // widgets are still handled on the main thread.
    Row r(makeItem(present), 1);
    r.row->addActionView(&bar);
    // Watches the row's view without keeping it alive, so its deletion can be observed.
    QPointer<QWidget> rowView = r.row->view();
    std::shared_ptr<DownloadedItemViewCtrl> last = std::move(r.row);
    // The node's reference is cleared too, so last holds the only reference and its reset on the
    // worker ends the row.
    r.node->setDownloadViewCtrl(std::shared_ptr<DownloadedItemViewCtrl>());
    QThread *worker = QThread::create([&last] { last.reset(); });
    worker->start();
    worker->wait();
    delete worker;
    // Right after the worker ends, the bar has already lost its delegate.
    EXPECT_EQ(bar.delegate(), nullptr);
    // The view goes away later, through the main thread's event loop, which is why this waits.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return rowView.isNull(); }));
    EXPECT_EQ(bar.parentWidget(), barHome);
}

// Play-list header -----------------------------------------------------------------------------

struct Playlist
{
    // A group node with no item of its own, holding the name and ID that the members share.
    DownloadNode::Ptr group;
    QList<DownloadNode::Ptr> members;
    QList<std::shared_ptr<DownloadedItem>> items;
    QList<std::shared_ptr<FakeJob>> jobs;
    // Makes count members on the same file, each with its index, and marks the first as the header
    // row.
    Playlist(int count, const QString &file)
    {
        group = DownloadNode::create(nullptr, QStringLiteral("Road trip"), QStringLiteral("PL1"));
        for (int i = 0; i < count; ++i) {
            auto item = makeItem(file);
            item->setPlaylistIndex(i);
            item->setPlaylistName(QStringLiteral("Road trip"));
            auto node = DownloadNode::create(item, QStringLiteral("Road trip"), QStringLiteral("PL1"));
            group->addChildrenNode(node);
            items << item;
            members << node;
        }
        members.first()->setIsPlaylistNode(true);
    }
    // Attaches a fake job in the given state to member i; jobs keeps each fake alive as long as
    // the Playlist.
    void giveJob(int i, qint32 status)
    {
        auto job = std::make_shared<FakeJob>();
        job->status = status;
        items[i]->setConverterItem(job);
        jobs << job;
    }
};

// The header row shows the group name, the member count, a summary of the members' job states and
// a running animation, wherever the header itself is in the display list.
TEST(DownloadedRowHeader, CountAndSummary)
{
    const QString present = existingFile(QStringLiteral("member.mp4"));
    struct Case
    {
        const char *name;
        bool headerInDisplayList;
        // Job states are applied by position; -1 leaves that member without a job.
        QList<qint32> jobStates; // one per member from the first; -1 no job
        QString count;
        QString summary; // empty: hidden
        bool animation;
    };
    // Cases with a Converting or Waiting job expect the animation, and cases without one,
    // including paused and failed only, do not; with no jobs the summary is hidden.
    const Case cases[] = {
        {"no jobs, header listed", true, {-1, -1, -1}, "3", "", false},
        {"no jobs, header not listed", false, {-1, -1, -1}, "3", "", false},
        {"two running", true, {ConvertJob::Converting, ConvertJob::Waiting, -1}, "3", "Total: 2Tasks", true},
        {"running and failed", false, {ConvertJob::Converting, ConvertJob::StoppedByFailure, -1}, "3",
         "Total: 1Tasks Failed: 1Tasks", true},
        {"only failed", true, {ConvertJob::StoppedByFailure, ConvertJob::Finished, ConvertJob::StoppedByFailure}, "3",
         "Total: 3Tasks  Failed: 2Tasks", false},
        {"paused counts as other, nothing runs", true, {ConvertJob::Paused, ConvertJob::StoppedByFailure, -1}, "3",
         "Total: 0Tasks Failed: 1Tasks", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Playlist pl(3, present);
        for (int i = 0; i < c.jobStates.size(); ++i)
            if (c.jobStates[i] >= 0)
                pl.giveJob(i, c.jobStates[i]);
        // With or without the header in the display list, the count stays 3, so it counts the
        // group's members, not the listed rows.
        pl.group->setDisplayNodeArray(c.headerInDisplayList ? pl.members : pl.members.mid(1));
        // The row is built on the first member, the one marked as the header.
        auto row = DownloadedItemViewCtrl::create(pl.members.first(), nullptr, 1);
        row->view()->resize(900, DownloadedItemViewCtrl::PlaylistRowHeight);
        row->displayViewCtroller(pl.items.first());
        EXPECT_TRUE(row->isDisplayParentNode());
        EXPECT_EQ(row->rowHeight(), DownloadedItemViewCtrl::PlaylistRowHeight);
        EXPECT_EQ(row->playlistNameText(), QStringLiteral("Road trip"));
        EXPECT_EQ(row->playlistCountText(), c.count);
        EXPECT_EQ(row->playlistSummaryText(), c.summary);
        EXPECT_EQ(row->isPlaylistSummaryVisible(), !c.summary.isEmpty());
        EXPECT_EQ(row->isPlaylistAnimationVisible(), c.animation);
    }
}

// Pressing the disclosure button expands the group and pressing the name collapses it; each change
// posts one refresh notice, swaps the header picture between a large frame and the small marked
// one, and moves the bar.
TEST(DownloadedRowHeader, ExpandAndCollapse)
{
    const QString present = existingFile(QStringLiteral("expand.mp4"));
    Playlist pl(3, present);
    pl.group->setDisplayNodeArray(pl.members);
    Recorder rec;
    auto header = DownloadedItemViewCtrl::create(pl.members.first(), &rec, 1);
    auto child = DownloadedItemViewCtrl::create(pl.members[1], &rec, 1);
    header->view()->resize(900, DownloadedItemViewCtrl::PlaylistRowHeight);
    child->view()->resize(900, DownloadedItemViewCtrl::RowHeight);
    header->view()->show();
    header->displayViewCtroller(pl.items[0]);
    child->displayViewCtroller(pl.items[1]);
    // A member below the header is an ordinary row with the normal height.
    EXPECT_FALSE(child->isDisplayParentNode());
    EXPECT_EQ(child->rowHeight(), DownloadedItemViewCtrl::RowHeight);

    int refreshes = 0;
    QObject receiver;
    // Counts refresh notices, so each change of the expand state can be matched to exactly one
    // notice.
    NotificationCenter::defaultCenter().addObserver(&receiver, QStringLiteral("RefreshDownlodedDisplayData"),
                                                    [&](const Notification &) { ++refreshes; });
    DownloadedActionViewCtrl bar;
    // The bar is attached to the header, so its geometry follows the header's layout.
    header->addActionView(&bar);

    struct Step
    {
        const char *name;
        std::function<void()> act;
        bool extended;
        QRect headerThumb;
        bool headerThumbChild;
        QRect bar;
        Mode barMode;
    };
    // Collapsed, the bar spans the full 117 pixels; expanded, it starts 36 down and is 81 tall,
    // ending at the same 117, and the picture shrinks from 126 by 70 to 110 by 60.
    const Step steps[] = {
        {"collapsed at first", [] {}, false, QRect(28, 36 + 5, 126, 70), false, QRect(630, 0, 270, 117), Mode::ModeDownloaded},
        {"disclosure expands", [&] { QTest::mouseClick(header->disclosureButton(), Qt::LeftButton); }, true,
         QRect(44, 36 + 10, 110, 60), true, QRect(630, 36, 270, 81), Mode::ModeDownloaded},
        {"name click collapses", [&] { QTest::mouseClick(header->playlistNameTxtField(), Qt::LeftButton); }, false,
         QRect(28, 36 + 5, 126, 70), false, QRect(630, 0, 270, 117), Mode::ModeDownloaded},
    };
    int expectedRefreshes = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const bool before = pl.group->isExtend();
        s.act();
        // A notice is expected only when the state really changed, so a press that left the state
        // alone must send none.
        if (before != pl.group->isExtend())
            ++expectedRefreshes;
        EXPECT_EQ(pl.group->isExtend(), s.extended);
        EXPECT_EQ(refreshes, expectedRefreshes);
        EXPECT_EQ(header->picture()->geometry(), s.headerThumb);
        EXPECT_EQ(header->picture()->isChildrenNode(), s.headerThumbChild);
        EXPECT_EQ(bar.geometry(), s.bar);
        EXPECT_EQ(bar.displayMode(), s.barMode);
    }
    // Members below the header always draw the small marked thumbnail.
    EXPECT_EQ(child->picture()->geometry(), QRect(44, 10, 110, 60));
    EXPECT_TRUE(child->picture()->isChildrenNode());
    // Removed before the receiver goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(&receiver);

    // A header whose node left its group lays out as a plain row again.
    pl.members.first()->setIsPlaylistNode(false);
    // The header flag is cleared and the node removed from the group before redisplaying, so the
    // row is built from the new state.
    pl.group->removeChildrenNode(pl.members.first());
    header->displayViewCtroller(pl.items[0]);
    EXPECT_FALSE(header->isDisplayParentNode());
    EXPECT_EQ(header->rowHeight(), DownloadedItemViewCtrl::RowHeight);
    EXPECT_EQ(header->playlistCountText(), QString());
}

// The fly-in start is reported in the coordinates of the row's window, not of the row.
TEST(DownloadedRow, FlyInStartInWindowCoordinates)
{
    const QString present = existingFile(QStringLiteral("fly.mp4"));
    Row r(makeItem(present), 1);
    QWidget window;
    window.resize(1000, 300);
    r.row->view()->setParent(&window);
    r.row->view()->setGeometry(50, 100, 900, 81);
    // The row starts at (50, 100) in the window; the 40 by 40 frame is 210 in from its right edge,
    // x = 50 + 900 - 210 = 740, and vertically centred on a 50-pixel band, y = 100 + (81 - 50) / 2
    // = 115.
    EXPECT_EQ(r.row->getAminStartFrame(), QRect(50 + 900 - 210, 100 + (81 - 50) / 2, 40, 40));
    // The window dies before r, so the view leaves it first.
    r.row->view()->setParent(nullptr);
}

// Action bar ----------------------------------------------------------------------------------

struct CodeRecorder : DownloadedActionDelegate
{
    // Every code in the order sent.
    QList<int> codes;
    void downloadedActionChangedWithType(int type) override { codes << type; }
};

// Each display mode decides which of delete, convert and transfer are shown, and no mode touches
// pause or stop; every mode is run with those two hidden and with them shown.
TEST(DownloadedActionBar, ModesShowTheirButtons)
{
    struct Case
    {
        const char *name;
        std::function<void(DownloadedActionViewCtrl &)> mode;
        Mode expected;
        bool del, convert, transfer;
    };
    const Case cases[] = {
        {"downloaded", &DownloadedActionViewCtrl::displayWithDownloaed, Mode::ModeDownloaded, true, true, true},
        {"only delete", &DownloadedActionViewCtrl::displayWithOnlyDelete, Mode::ModeOnlyDelete, true, false, false},
        {"converter", &DownloadedActionViewCtrl::displayWithConverter, Mode::ModeConverter, true, false, false},
        {"converter finish", &DownloadedActionViewCtrl::displayWithConverterFinish, Mode::ModeConverterFinish, true, false, true},
        {"convertering", &DownloadedActionViewCtrl::displayWithConvertering, Mode::ModeConvertering, false, false, false},
    };
    // Both passes are needed to show the modes leave pause and stop as they were set.
    for (bool taskButtons : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (taskButtons ? " with task buttons" : ""));
            DownloadedActionViewCtrl bar;
            bar.setTaskButtonsVisible(taskButtons);
            c.mode(bar);
            EXPECT_EQ(bar.displayMode(), c.expected);
            EXPECT_EQ(shown(bar.deleteButton()), c.del);
            EXPECT_EQ(shown(bar.converterButton()), c.convert);
            EXPECT_EQ(shown(bar.transferButton()), c.transfer);
            // The modes leave pause and stop alone.
            EXPECT_EQ(shown(bar.pauseButton()), taskButtons);
            EXPECT_EQ(shown(bar.deleteConverterButton()), taskButtons);
        }
    }
}

// Each press on the bar sends one code to its delegate: 1 delete, 2 convert, 3 transfer, 6 stop, 5
// pause and 4 resume; the pause button toggles between 5 and 4, a double click counts as one
// press, and isPauseButtonPausing tracks which code the next press sends.
TEST(DownloadedActionBar, PressesSendTheirCodes)
{
    auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); };
    // What a widget hears of a double click: press, release, double-click press, release.
    auto doubleClick = [&](QWidget *w) {
        click(w);
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
    };
    struct Case
    {
        const char *name;
        std::function<void(DownloadedActionViewCtrl &)> act;
        QList<int> codes;
        bool pausingAfter;
    };
    const Case cases[] = {
        {"delete", [&](auto &b) { click(b.deleteButton()); }, {1}, true},
        {"convert", [&](auto &b) { click(b.converterButton()); }, {2}, true},
        {"transfer", [&](auto &b) { click(b.transferButton()); }, {3}, true},
        {"stop", [&](auto &b) { click(b.deleteConverterButton()); }, {6}, true},
        {"pause, then the same button resumes", [&](auto &b) { click(b.pauseButton()); click(b.pauseButton()); }, {5, 4}, true},
        {"pause once", [&](auto &b) { click(b.pauseButton()); }, {5}, false},
        {"double click sends one code", [&](auto &b) { doubleClick(b.pauseButton()); }, {5}, false},
        {"double click leaves nothing behind", [&](auto &b) {
             doubleClick(b.pauseButton());
             // Lets any events the double click left queued run before the next click, so the
             // click that follows must still send resume, not a second pause.
             QCoreApplication::processEvents();
             click(b.pauseButton());
         }, {5, 4}, true},
        {"owner sets resume", [&](auto &b) { b.setStartAction(); click(b.pauseButton()); }, {4}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        DownloadedActionViewCtrl bar(&window);
        CodeRecorder rec;
        bar.setDelegate(&rec);
        bar.displayWithDownloaed();
        bar.setTaskButtonsVisible(true);
        // Shown, so the clicks reach visible buttons.
        window.show();
        c.act(bar);
        EXPECT_EQ(rec.codes, c.codes);
        EXPECT_EQ(bar.isPauseButtonPausing(), c.pausingAfter);
    }

    // Without a delegate, pause still flips the button.
    DownloadedActionViewCtrl bar;
    bar.setTaskButtonsVisible(true);
    const QString pauseSlice = bar.pauseButton()->normalSliceName();
    // Only one pause, so the button must change even though no delegate hears it.
    bar.pauseConverter();
    EXPECT_FALSE(bar.isPauseButtonPausing());
    EXPECT_NE(bar.pauseButton()->normalSliceName(), pauseSlice);
    // The image slice name the button switches to.
    EXPECT_EQ(bar.pauseButton()->normalSliceName(), QStringLiteral("mainform-769"));
}

// Delete window -------------------------------------------------------------------------------

struct HookReset
{
    // Clears the hook when the test ends, even after a failed ASSERT, so later questions run their
    // real modal loop.
    ~HookReset() { DeleteModalWindowCtr::setRunHookForTesting(nullptr); }
};

// Answers the next question by acting on the window once its modal loop runs.
void answerWith(std::function<void(DeleteModalWindowCtr *)> act)
{
    // The hook runs as the question's window starts; act is posted with the window as context, so
    // it runs only once the event loop of the blocking modal call processes events, and not at all
    // if the window is gone.
    DeleteModalWindowCtr::setRunHookForTesting([act](DeleteModalWindowCtr *w) {
        QTimer::singleShot(0, w, [w, act] { act(w); });
    });
}

// A question returns 0 for cancel, Escape, the close button or Return, 1 for delete, and 2 for
// delete with the box ticked; a hidden box never yields 2, and the box starts unticked each time.
TEST(DeleteWindow, ThreeAnswers)
{
    HookReset reset;
    auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8)); };
    struct Case
    {
        const char *name;
        std::function<int()> ask;
        std::function<void(DeleteModalWindowCtr *)> act;
        int answer;
        bool checkShown;
        QString question;
    };
    const QString some = QStringLiteral("Are you sure you want to delete the item(s) from the list?");
    const QString all = QStringLiteral("Are you sure you want to delete all\nof the items from the list?");
    // answer is the value returned by the ask call; checkShown and question are read from the
    // window before act runs.
    const Case cases[] = {
        {"cancel", [] { return DeleteModalWindowCtr::showDeleteItemsTip(); },
         [&](auto *w) { click(w->cancelButtonControl()); }, 0, true, some},
        {"delete", [] { return DeleteModalWindowCtr::showDeleteItemsTip(); },
         [&](auto *w) { click(w->deleteButtonControl()); }, 1, true, some},
        {"delete with the files", [] { return DeleteModalWindowCtr::showDeleteOneItemTip(); },
         [&](auto *w) { click(w->checkButton()); click(w->deleteButtonControl()); }, 2, true, some},
        {"all, with the files", [] { return DeleteModalWindowCtr::showDeleteAllItemsTip(); },
         [&](auto *w) { click(w->checkButton()); click(w->deleteButtonControl()); }, 2, true, all},
        {"ticked then untouched box starts off", [] { return DeleteModalWindowCtr::showDeleteItemsTip(); },
         [&](auto *w) {
             // Earlier cases ticked the box on the same shared window; here it must be unticked at
             // the start.
             EXPECT_EQ(w->checkButton()->state(), 0);
             click(w->deleteButtonControl());
         }, 1, true, some},
        {"hidden box never deletes files", [] { return DeleteModalWindowCtr::showDeleteItemsTipHiddenCheck(); },
         [&](auto *w) {
             // The box is ticked in code while hidden, and the answer must still be 1.
             w->checkButton()->setState(1);
             click(w->deleteButtonControl());
         }, 1, false, some},
        {"all without box", [] { return DeleteModalWindowCtr::showDeleteAllItemsTipHiddenCheck(); },
         [&](auto *w) { click(w->deleteButtonControl()); }, 1, false, all},
        {"Escape is cancel", [] { return DeleteModalWindowCtr::showDeleteItemsTip(); },
         [&](auto *w) { click(w->checkButton()); QTest::keyClick(w, Qt::Key_Escape); }, 0, true, some},
        {"the close button is cancel", [] { return DeleteModalWindowCtr::showDeleteItemsTip(); },
         [&](auto *w) { click(w->checkButton()); w->closeButton()->click(); }, 0, true, some},
        {"Return answers Cancel, which has the focus", [] { return DeleteModalWindowCtr::showDeleteItemsTip(); },
         [&](auto *w) { QTest::keyClick(w, Qt::Key_Return); }, 0, true, some},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool acted = false;
        bool checkShown = false;
        QString question;
        // A new hook per case, capturing this case's locals by reference; the ask call below
        // blocks until act closes the window.
        answerWith([&](DeleteModalWindowCtr *w) {
            acted = true;
            checkShown = !w->checkButton()->isHidden();
            question = w->lblTip()->text();
            c.act(w);
        });
        // The answer comes back only after act has run inside the modal loop.
        EXPECT_EQ(c.ask(), c.answer);
        EXPECT_TRUE(acted);
        EXPECT_EQ(checkShown, c.checkShown);
        EXPECT_EQ(question, c.question);
        // After any answer the shared window is no longer visible.
        EXPECT_FALSE(DeleteModalWindowCtr::shareDeleteModalWindowCtr()->isVisible());
    }
}

// The window's origin centres it on the parent rectangle using integer halves, and a null
// rectangle centres it on the primary screen's available area.
TEST(DeleteWindow, Position)
{
    struct Case
    {
        QRect parent;
        QSize window;
        QPoint origin;
    };
    // 100 + (801 - 400) / 2 = 300, as the 200 of the first row; 50 + (600 - 170) / 2 = 265.
    const Case cases[] = {
        {QRect(100, 50, 801, 600), QSize(400, 170), QPoint(100 + 200, 50 + 215)},
        {QRect(0, 0, 440, 170), QSize(440, 170), QPoint(0, 0)},
        // A parent smaller than the window: the halves are cut towards zero.
        {QRect(10, 10, 301, 101), QSize(440, 170), QPoint(10 - 69, 10 - 34)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeleteModalWindowCtr::originForParentRect(c.parent, c.window), c.origin);

    DeleteModalWindowCtr *w = DeleteModalWindowCtr::shareDeleteModalWindowCtr();
    w->setFrameOriginWithParentRect(QRect(100, 50, 801, 600));
    // Placing the window with a rectangle moves it to the origin computed for its current size.
    EXPECT_EQ(w->pos(), DeleteModalWindowCtr::originForParentRect(QRect(100, 50, 801, 600), w->size()));
    // The zero rectangle centres the window on the screen.
    w->setFrameOriginWithParentRect(QRect());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->pos(), DeleteModalWindowCtr::originForParentRect(screen, w->size()));
    // The shared window is one instance; asking again returns the same pointer.
    EXPECT_EQ(DeleteModalWindowCtr::shareDeleteModalWindowCtr(), w);
}

// Pictures ------------------------------------------------------------------------------------

#ifdef ROW_GRAB_DIR
TEST(DownloadedRowPictures, GrabFacesHeaderAndDeleteWindow)
{
    // Compiled only when ROW_GRAB_DIR is defined; it writes PNG pictures of rows, the header and
    // the delete window there, and checks only that each one saves.
    QDir().mkpath(QStringLiteral(ROW_GRAB_DIR));
    const QString present = existingFile(QStringLiteral("Sunset over the bay - 4K.mp4"));
    const QString thumb = QDir(TestEnvironment::home()).filePath(QStringLiteral("sunset.png"));
    {
        QImage picture(320, 180, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 0, 180);
        g.setColorAt(0, QColor(255, 170, 90));
        g.setColorAt(1, QColor(60, 80, 160));
        p.fillRect(picture.rect(), g);
        p.setBrush(QColor(255, 230, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(160, 120), 40, 40);
        p.end();
        picture.save(thumb);
    }
    // Shows the widget, lets pending layout and painting run, saves the grab and hides it again.
    auto grab = [](QWidget *w, const QString &name) {
        w->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(QStringLiteral(ROW_GRAB_DIR)).filePath(name)));
        w->hide();
    };

    auto info = makeItem(present, DownloadedItem::TaskFinished);
    info->setThumbnailPath(thumb);
    Row infoRow(info, 1);
    grab(infoRow.row->view(), QStringLiteral("row-information.png"));

    auto running = makeItem(present, DownloadedItem::TaskRunning);
    running->setThumbnailPath(thumb);
    running->setPercent(42);
    running->setTaskStateStr(QStringLiteral("Converting... 00:01:12 remaining"));
    Row taskRow(running, 3);
    grab(taskRow.row->view(), QStringLiteral("row-task.png"));
    // A later, longer report is shown whole.
    running->setTaskStateStr(QStringLiteral("18.0 minutes remaining"));
    // Called directly with the item, then grabbed, to picture a longer report after a shorter one.
    taskRow.row->taskProgressChanged(running);
    grab(taskRow.row->view(), QStringLiteral("row-task-longer-text.png"));

    // A Convert row whose start button the pointer crossed: its picture only, no title over it.
    Row convertRow(makeItem(present), 3);
    // Enter then leave on the start button, the same pair the last test sends.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(convertRow.row->satrtTaskButton(), &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(convertRow.row->satrtTaskButton(), &leave);
    grab(convertRow.row->view(), QStringLiteral("row-convert-after-hover.png"));

    Row missing(makeItem(QDir(TestEnvironment::home()).filePath(QStringLiteral("moved away.mkv")),
                         DownloadedItem::TaskFailed), 1);
    DownloadedActionViewCtrl bar;
    // Attached for the grab, then detached so the Row can go.
    missing.row->addActionView(&bar);
    grab(missing.row->view(), QStringLiteral("row-missing-with-bar.png"));
    missing.row->removeActionView();

    Playlist pl(3, present);
    pl.items[0]->setThumbnailPath(thumb);
    pl.giveJob(1, ConvertJob::Converting);
    pl.giveJob(2, ConvertJob::StoppedByFailure);
    pl.group->setDisplayNodeArray(pl.members);
    auto header = DownloadedItemViewCtrl::create(pl.members.first(), nullptr, 1);
    header->view()->resize(900, DownloadedItemViewCtrl::PlaylistRowHeight);
    header->displayViewCtroller(pl.items[0]);
    DownloadedActionViewCtrl headerBar;
    header->addActionView(&headerBar);
    grab(header->view(), QStringLiteral("row-playlist-header.png"));
    header->removeActionView();

    // Expanded: the header and a member below it, the member hovered.
    pl.group->setIsExtend(true);
    header->displayViewCtroller(pl.items[0]);
    grab(header->view(), QStringLiteral("row-playlist-header-expanded.png"));
    auto member = DownloadedItemViewCtrl::create(pl.members[1], nullptr, 1);
    pl.items[1]->setTaskStatus(DownloadedItem::TaskNone);
    pl.items[1]->setThumbnailPath(thumb);
    member->view()->resize(900, DownloadedItemViewCtrl::RowHeight);
    member->displayViewCtroller(pl.items[1]);
    member->mtImageViewMouseEntered();
    grab(member->view(), QStringLiteral("row-playlist-member-hovered.png"));

    Row converterRow(makeItem(present), 3);
    grab(converterRow.row->view(), QStringLiteral("row-converter-ready.png"));
    Row transferRow(makeItem(present, DownloadedItem::TaskFailed), 4);
    DownloadedActionViewCtrl transferBar;
    transferRow.row->addActionView(&transferBar);
    grab(transferRow.row->view(), QStringLiteral("row-transfer-failed-with-bar.png"));
    transferRow.row->removeActionView();

    DeleteModalWindowCtr *w = DeleteModalWindowCtr::shareDeleteModalWindowCtr();
    // Grabs the shared window twice, with the box shown for selected items and hidden for all
    // items.
    w->setDisplayType(DeleteModalWindowCtr::SelectedItems);
    w->setCheckHidden(false);
    grab(w, QStringLiteral("delete-window.png"));
    w->setDisplayType(DeleteModalWindowCtr::AllItems);
    w->setCheckHidden(true);
    grab(w, QStringLiteral("delete-window-all.png"));
}
#endif

} // namespace

// The start button is a Convert button: the pointer over it shows "Convert", and leaving it
// lets the list page restore the button for that item and takes the title away again.
TEST(DownloadedRow, ConvertButtonAsksThePageToRestoreIt)
{
    // A Recorder that also keeps each ID and button it is asked to restore.
    struct Restorer : Recorder
    {
        void convertedButtonWillChange(qint32 id, QAbstractButton *button) override
        {
            restored << id;
            lastButton = button;
        }
        QList<qint32> restored;
        QAbstractButton *lastButton = nullptr;
    } rec;
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(existingFile(QStringLiteral("convert-me.mp4")));
    item->setDownloadID(31);
    // The start button of a Converter row must be a ConverterButton, or the cast below yields null
    // and the ASSERT stops the test.
    Row r(item, DownloadedItemViewCtrl::Converter, &rec);
    auto *button = qobject_cast<ConverterButton *>(r.row->satrtTaskButton());
    ASSERT_TRUE(button);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Sends enter and leave events directly, so no window or real pointer is needed.
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->title(), QStringLiteral("Convert"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // Exactly one restore request, for this item's ID 31.
    EXPECT_EQ(rec.restored, QList<qint32>{31});
    EXPECT_EQ(rec.lastButton, button);
    // After leave, the hover title must be gone, leaving the button's picture alone.
    EXPECT_TRUE(button->title().isEmpty()) << "the hover's title stays over the button's picture";
}
