// The running row's answers to every task callback, and the list's menus, play-list deletes and
// priority moves over a real queue whose helpers say nothing.
#include "SilentReelgrab.h"

#include "controls/AppImages.h"
#include "controls/DownloadTableView.h"
#include "controls/ElidedLabel.h"
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "controls/QVUrlLabel.h"
#include "downloads/DLoadingItemViewCtr.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DatabaseLibraryHandoff.h"
#include "downloads/DownloadViewCtrl.h"
#include "downloads/PasteURLWndCtrl.h"
#include "platform/Dispatch.h"
#include "downloads/DownloadingViewCtr.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "platform/log/ScribletLogger.h"
#include "reelgrab/QVSniffingMediaSegment.h"
#include "shell/MGMessageBox.h"
#include "shell/QuitCheckDialogboxController.h"
#include "support/BoxesOnScreen.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

void setSizes(QVReelgrabTask &task, qint64 downloaded, qint64 size, qint64 speed = 0)
{
    QVSniffingMediaSegment s;
    s.setBytes(size);
    s.setDownloadedBytes(downloaded);
    s.setDownloadSpeed(speed);
    task.setSegments({s});
}

struct RowFixture
{
    QVReelgrabTask task;
    DownloadNode::Ptr node;
    std::shared_ptr<DLoadingItemViewCtr> row;
    explicit RowFixture(const QString &url)
    {
        task.setPageUrl(url);
        node = DownloadNode::create(std::shared_ptr<QVReelgrabTask>(&task, [](QVReelgrabTask *) {}));
        row = std::make_shared<DLoadingItemViewCtr>(node, &task);
        row->view()->resize(900, 81);
    }
    // The row alone in a window of the narrowest page's width, drawn.
    bool shownIn(QWidget &window)
    {
        window.resize(900, 120);
        row->view()->setParent(&window);
        row->view()->resize(900, DLoadingItemViewCtr::RowHeight);
        window.show();
        return QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs);
    }
};

bool shown(const MGHoverButton *b) { return b && !b->isHidden() && b->isEnabled(); }

TEST(RunningRow, CallbackTable)
{
    RowFixture f(QStringLiteral("https://videos.example.com/v/1"));
    DLoadingItemViewCtr &row = *f.row;
    const QColor grey(154, 154, 154);
    struct Case
    {
        const char *name;
        int status;
        qint64 downloaded, size;
        std::function<void()> call;
        QString text;          // empty: the status text is hidden
        bool red;
        bool progress, indeterminate, percent;
        double value;
        bool pause, retry, resume, stop;
    };
    QVReelgrabTask &t = f.task;
    const Case cases[] = {
        {"reset, queued", 0, 0, 0, [&] { row.reelgrabDownloadDidReset(&t); }, "Waiting for download...", false, true, false, false, 0, true, false, false, true},
        {"reset, waiting with size", 4, 50, 200, [&] { row.reelgrabDownloadDidReset(&t); }, "Waiting for analysis...", false, true, false, true, 25, true, false, false, true},
        {"sniffing started", 1, 0, 0, [&] { row.reelgrabSniffingDidStarted(&t); }, "Analyzing...", false, true, true, false, 0, true, false, false, true},
        {"sniffing progress", 1, 0, 0, [&] { row.reelgrabSniffingInProgress(&t, 40); }, "Analyzing...", false, true, false, true, 40, true, false, false, true},
        {"sniffing cancelled", 2, 0, 0, [&] { row.reelgrabSniffingDidCanceled(&t); }, "Paused", false, false, false, false, 40, false, false, true, false},
        {"sniffing completed", 4, 0, 0, [&] { row.reelgrabSniffingDidCompleted(&t); }, "Waiting for download...", false, true, false, true, 0, true, false, false, false},
        {"download started, size unknown", 5, 0, 0, [&] { row.reelgrabDownloadDidStarted(&t); }, "Waiting for download...", false, true, true, true, 0, true, false, false, false},
        {"downloading, no speed", 5, 750'000, 3'000'000, [&] { row.reelgrabDownloadingWithSpeed(&t, 0); }, "750.0 KB of 3.0 MB - 0 KB/s", false, true, false, true, 25, true, false, false, false},
        {"downloading", 5, 1'500'000, 3'000'000, [&] { row.reelgrabDownloadingWithSpeed(&t, 100'000); }, "1.5 MB of 3.0 MB - 100 KB/s, 15 seconds remaining", false, true, false, true, 50, true, false, false, false},
        {"paused", 6, 1'500'000, 3'000'000, [&] { row.reelgrabDownloadDidPaused(&t); }, "1.5 MB of 3.0 MB - paused", false, true, false, true, 50, false, false, true, false},
        {"failed", 7, 0, 0, [&] { row.reelgrabDownloadDidFailed(&t, QVReelgrabError::reelgrab(0)); }, "Failed to download. Click to record it.", true, false, false, false, 50, false, true, false, false},
        {"completed", 8, 2'000'000, 2'000'000, [&] { row.reelgrabDownloadDidCompleted(&t); }, "", false, true, true, false, 50, false, false, false, false},
        {"finished", 9, 2'000'000, 2'000'000, [&] { row.reelgrabDownloadDidFinished(&t); }, "", false, false, false, false, 50, false, false, false, false},
    };
    for (const Case &c : cases) {
        t.setDownloadStatus(c.status);
        setSizes(t, c.downloaded, c.size);
        c.call();
        const QString expected = c.text;
        // Texts that carry a speed or a time are checked by their fixed parts.
        if (expected.contains(QLatin1String("KB/s"))) {
            EXPECT_TRUE(row.statusText().startsWith(expected.section(QLatin1String(" - "), 0, 0) + QLatin1String(" - ")))
                << c.name << ": " << row.statusText().toStdString();
            EXPECT_EQ(row.statusText().contains(QLatin1String("remaining")), expected.contains(QLatin1String("remaining"))) << c.name;
        } else {
            EXPECT_EQ(row.statusText(), expected) << c.name;
        }
        if (!expected.isEmpty()) {
            EXPECT_EQ(row.statusColor() == grey, !c.red) << c.name;
        }
        EXPECT_EQ(row.isProgressVisible(), c.progress) << c.name;
        if (c.progress) {
            EXPECT_EQ(row.isProgressIndeterminate(), c.indeterminate) << c.name;
        }
        EXPECT_EQ(row.isPercentVisible(), c.percent) << c.name;
        if (c.progress && !c.indeterminate) {
            EXPECT_DOUBLE_EQ(row.progressValue(), c.value) << c.name;
        }
        EXPECT_EQ(shown(row.pauseButton()), c.pause) << c.name;
        EXPECT_EQ(shown(row.retryButton()), c.retry) << c.name;
        EXPECT_EQ(shown(row.resumeButton()), c.resume) << c.name;
        EXPECT_EQ(shown(row.stopButton()), c.stop) << c.name;
        EXPECT_FALSE(shown(row.deleteButton())) << c.name << ": deleting goes through the action view";
    }
    EXPECT_EQ(row.percentText(), QStringLiteral("50.00%"));
}

TEST(RunningRow, AYouTubeRowShowsTheYouTubeIcon)
{
    const QImage youtube = AppImages::named(QStringLiteral("youtubesite")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(youtube.isNull());
    const struct
    {
        const char *page;
        bool youtube;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc", true},
        {"https://videos.example.com/v/1", false},
    };
    for (const auto &c : cases) {
        RowFixture f(QString::fromLatin1(c.page));
        const QImage icon = f.row->siteIcon().convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(icon.isNull()) << c.page;
        EXPECT_EQ(icon == youtube, c.youtube) << c.page;
    }
}

TEST(RunningRow, SniffingFailureTextDependsOnTheSite)
{
    RowFixture yt(QStringLiteral("https://www.youtube.com/watch?v=abc"));
    yt.task.setDownloadStatus(3);
    yt.row->reelgrabSniffingDidFailed(&yt.task, QVReelgrabError::reelgrab(3));
    EXPECT_EQ(yt.row->statusText(), QStringLiteral("Failed to download. Play the video on your broswer and try again."));
    EXPECT_EQ(yt.row->statusLink(), yt.task.pageUrl());
    EXPECT_TRUE(yt.row->isStatusClickable());
    EXPECT_EQ(yt.task.browser(), QStringLiteral("safari"));

    RowFixture other(QStringLiteral("https://videos.example.com/v/2"));
    other.task.setDownloadStatus(3);
    other.row->reelgrabSniffingDidFailed(&other.task, QVReelgrabError::reelgrab(3));
    EXPECT_EQ(other.row->statusText(), QStringLiteral("Failed to download. Click to record it."));
    EXPECT_TRUE(other.row->statusLink().isEmpty());
    bool recordShown = false;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("GotoRecordViewNotification"),
                                                    [&](const Notification &) { recordShown = true; });
    other.row->goToRecodView();
    EXPECT_TRUE(recordShown);
}

// Each failure keeps its reason beside the row's own text: under it and as its tool tip, also
// when the row is shown again later; any later step takes it away.
TEST(RunningRow, StartRecordSaysComingSoonOverTheWindow)
{
    RowFixture f(QStringLiteral("https://videos.example.com/v/2"));
    QWidget window;
    window.resize(900, 400);
    window.move(120, 80);
    f.row->view()->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    MGHoverButton *record = f.row->startRecordButton();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isHidden()) << "no status of the row shows the record button";

    QString message, button;
    QPoint boxCentre;
    int boxes = 0;
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        ++boxes;
        message = box->messageTextField()->text();
        button = box->yesButton()->title();
        boxCentre = box->frameGeometry().center();
        QTimer::singleShot(0, box, [box] { box->clickButton(box->yesButton()); });
    });
    record->show();
    record->setEnabled(true);
    QTest::mouseClick(record, Qt::LeftButton, Qt::NoModifier, record->rect().center());
    MGMessageBox::setRunHookForTesting({});
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(message, QStringLiteral("Coming soon !"));
    EXPECT_EQ(button, QStringLiteral("OK"));
    EXPECT_LE((boxCentre - window.frameGeometry().center()).manhattanLength(), 2);
}

TEST(RunningRow, FailureShowsItsReason)
{
    struct Case
    {
        const char *name;
        bool sniffing;
        QVReelgrabError error;
        QString status, reason;
    };
    const Case cases[] = {
        {"no media", true, QVReelgrabError::reelgrab(QVReelgrabError::NoMediaFound), QStringLiteral("Failed to download. Click to record it."),
         QStringLiteral("No video found on this page")},
        {"server unreachable", true, QVReelgrabError::reelgrab(7, QStringLiteral("Could not connect to 127.0.0.1")),
         QStringLiteral("Failed to download. Click to record it."), QStringLiteral("Could not connect to 127.0.0.1")},
        {"media gone", false, QVReelgrabError::reelgrab(3, QStringLiteral("The server answered 404")),
         QStringLiteral("Failed to download. Click to record it."), QStringLiteral("The server answered 404")},
        {"disk full, engine without sentences", false, QVReelgrabError::reelgrab(26),
         QStringLiteral("Failed to download. Click to record it."), QStringLiteral("Disk full")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowFixture f(QStringLiteral("https://videos.example.com/v/9"));
        f.task.setDownloadStatus(c.sniffing ? 3 : 7);
        f.task.setFailureReason(c.error.reason());
        if (c.sniffing)
            f.row->reelgrabSniffingDidFailed(&f.task, c.error);
        else
            f.row->reelgrabDownloadDidFailed(&f.task, c.error);
        EXPECT_EQ(f.row->statusText(), c.status);
        EXPECT_EQ(f.row->failureReasonText(), c.reason);
        EXPECT_EQ(f.row->statusToolTip(), c.reason);
        // Shown again (the list rebuilds its rows) the reason comes from the task.
        f.row->displayWithReelgrabTask(&f.task);
        EXPECT_EQ(f.row->failureReasonText(), c.reason);
        f.task.setDownloadStatus(0);
        f.row->reelgrabDownloadDidReset(&f.task);
        EXPECT_TRUE(f.row->failureReasonText().isEmpty());
        EXPECT_TRUE(f.row->statusToolTip().isEmpty());
    }
}

// A failure's reason is read whole on a row of the narrowest window (880 px), up to the row's own
// buttons; one longer than the row ends in "…" and is whole in its tool tip. None is cut without
// a sign.
// A page's title and a server's reason are what they said: a tag in them is drawn as its
// letters in every text of the row.
TEST(RunningRow, APagesTitleAndAReasonWithTagsAreDrawnAsText)
{
    RowFixture f(QStringLiteral("https://videos.example.com/v/5"));
    f.task.setMediaTitle(QStringLiteral("<b>Loud</b> &amp; <i>clear</i>"));
    QWidget window;
    ASSERT_TRUE(f.shownIn(window));
    const QString reason = QStringLiteral("<h1>403</h1> Forbidden");
    f.task.setDownloadStatus(7);
    f.task.setFailureReason(reason);
    f.row->reelgrabDownloadDidFailed(&f.task, QVReelgrabError::reelgrab(26, reason));
    f.row->view()->resize(901, DLoadingItemViewCtr::RowHeight);
    QStringList drawn;
    for (QLabel *label : f.row->view()->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        drawn << WindowTexts::drawnText(label);
        // Only the row's own counts are rich text, and they escape what they quote.
        if (label->textFormat() != Qt::RichText) {
            EXPECT_EQ(WindowTexts::drawnText(label).toStdString(), label->text().toStdString());
        }
    }
    EXPECT_TRUE(drawn.contains(QStringLiteral("<b>Loud</b> &amp; <i>clear</i>"))) << drawn.join(u'|').toStdString();
    EXPECT_TRUE(drawn.contains(reason)) << drawn.join(u'|').toStdString();
}

// A page's title may hold a sign no font of the desktop draws (a full-width "？"): the row's
// title shows its plain form instead of a box.
TEST(RunningRow, APagesTitleIsDrawnWithGlyphsTheDesktopHas)
{
    const QString title = QStringLiteral("Harbour at noon\uff1f Ｌｉｖｅ");
    RowFixture f(QStringLiteral("https://videos.example.com/v/6"));
    f.task.setMediaTitle(title);
    QWidget window;
    ASSERT_TRUE(f.shownIn(window));
    f.row->view()->resize(901, DLoadingItemViewCtr::RowHeight);
    const QLabel *shownTitle = nullptr;
    for (const QLabel *label : f.row->view()->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text().contains(QStringLiteral("Harbour at noon")))
            shownTitle = label;
    }
    ASSERT_NE(shownTitle, nullptr);
    if (PlainGlyphs::missing(title, shownTitle->font()).isEmpty())
        GTEST_SKIP() << "the desktop's fonts draw every sign of the title";
    EXPECT_TRUE(PlainGlyphs::missing(shownTitle->text(), shownTitle->font()).isEmpty()) << shownTitle->text().toStdString();
}

TEST(RunningRow, AFailureReasonIsWholeOrElidedWithATip)
{
    const QString reserve = QStringLiteral("Not enough free space: this download needs 57.2 MB and 256 MB is kept free");
    const QString remux = QStringLiteral("The video could not be saved as MP4: Could not find tag for codec pcm_s16be in "
                                         "stream #1, codec not currently supported in container");
    const struct
    {
        const char *name;
        QString reason;
        int width; // of the row
        bool elided;
    } cases[] = {
        {"reserve refusal", reserve, 880, false},
        {"reserve refusal, narrow window", reserve, 560, true},
        {"remux failure", remux, 880, true},
        {"short reason, narrow window", QStringLiteral("The server answered 404"), 560, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowFixture f(QStringLiteral("https://videos.example.com/v/3"));
        QWidget window;
        window.resize(c.width, 120);
        f.row->view()->setParent(&window);
        f.row->view()->resize(c.width, DLoadingItemViewCtr::RowHeight);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
        f.task.setDownloadStatus(7);
        f.task.setFailureReason(c.reason);
        f.row->reelgrabDownloadDidFailed(&f.task, QVReelgrabError::reelgrab(26, c.reason));
        EXPECT_EQ(f.row->failureReasonText(), c.reason);
        auto *label = f.row->view()->findChild<ElidedLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->isElided(), c.elided) << label->shownText().toStdString() << " at " << label->width() << " px";
        if (c.elided) {
            EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("…"))) << label->shownText().toStdString();
            EXPECT_EQ(label->toolTip(), c.reason);
        } else {
            EXPECT_EQ(label->shownText(), c.reason);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(c.reason), label->contentsRect().width());
        }
        EXPECT_EQ(f.row->statusToolTip(), c.reason);
        // Clear of the retry button the row offers.
        ASSERT_TRUE(shown(f.row->retryButton()));
        EXPECT_LT(label->geometry().right(), f.row->retryButton()->geometry().left());
    }
    // The row's own failure texts fit beside the hover bar on a row of the narrowest window.
    for (const char *page : {"https://www.youtube.com/watch?v=abc", "https://videos.example.com/v/4"}) {
        SCOPED_TRACE(page);
        RowFixture f(QString::fromLatin1(page));
        QWidget window;
        f.row->view()->setParent(&window);
        f.row->view()->resize(880, DLoadingItemViewCtr::RowHeight);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
        f.task.setDownloadStatus(3);
        f.row->reelgrabSniffingDidFailed(&f.task, QVReelgrabError::reelgrab(3));
        auto *status = f.row->view()->findChild<QVUrlLabel *>();
        ASSERT_NE(status, nullptr);
        EXPECT_LE(status->fontMetrics().horizontalAdvance(f.row->statusText()), status->contentsRect().width())
            << f.row->statusText().toStdString();
    }
}

// The list over a real queue ---------------------------------------------------------------------------------

class RunningList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SilentReelgrab::use();
        UserDefaults &d = UserDefaults::standard();
        d.setString(QStringLiteral("downloadedSavePath"), TestEnvironment::home() + QStringLiteral("/Movies"));
        d.setBool(QStringLiteral("AlertWhenDeleteDownloading"), true);
        d.setBool(QStringLiteral("AlertWhenDeleteAllDownloading"), true);
        QDir().mkpath(TestEnvironment::home() + QStringLiteral("/Movies"));
        static int n = 0;
        databasePath = TestEnvironment::home() + QStringLiteral("/list-%1.db").arg(++n);
        list = std::make_unique<DownloadingViewCtr>(databasePath);
        window.setCentralWidget(new QWidget);
        auto *holder = new QWidget(window.centralWidget());
        list->view()->setParent(holder);
        window.resize(1000, 600);
        holder->resize(1000, 600);
        list->view()->resize(1000, 600);
        window.show();
    }
    void TearDown() override
    {
        QuitCheckDialogboxController::setRunHookForTesting(nullptr);
        list->reelgrabDispatcher()->cancelAllTasks();
        list.reset();
        SilentReelgrab::release();
    }
    QVReelgrabTask *add(const QString &url, const QString &playlist = QString(), int index = 0)
    {
        QVariantMap params;
        EXPECT_TRUE(list->addReelgrabTask(url, params, false));
        QVReelgrabTask *t = list->reelgrabDispatcher()->tasks().constLast();
        if (!playlist.isEmpty()) {
            // Play-list members come from the queue with their play list set; the list files them
            // under a group when they arrive, so these are filed again as the queue would.
            list->reelgrabTaskWillbeRemoved(t);
            t->setPlaylistName(playlist);
            t->setPlaylistUUID(QStringLiteral("uuid-") + playlist);
            t->setIndexInPlaylist(index);
            list->reelgrabTaskDidLoad(t);
            list->updateUi();
        }
        return t;
    }
    int rowOf(QVReelgrabTask *t) const { return int(list->displayNodes().indexOf(list->nodeForTask(t))); }

    QMainWindow window;
    QString databasePath;
    std::unique_ptr<DownloadingViewCtr> list;
};

TEST_F(RunningList, MenuValidationFollowsTheSelectionAndStatuses)
{
    using C = DownloadingViewCtr::Command;
    QVReelgrabTask *a = add(QStringLiteral("https://videos.example.com/a"));
    QVReelgrabTask *b = add(QStringLiteral("https://videos.example.com/b"));
    a->setDownloadStatus(5);
    b->setDownloadStatus(0);
    list->updateUi();
    list->selectRows({});
    for (C c : {C::Pause, C::Resume, C::Expand, C::Collapse, C::Priority, C::Delete, C::CopyURL})
        EXPECT_FALSE(list->validateCommand(c)) << int(c) << " with nothing selected";
    EXPECT_TRUE(list->validateCommand(C::DeleteAll));

    struct Case { QList<int> rows; int statusA, statusB; C command; bool enabled; };
    const Case cases[] = {
        {{0}, 5, 0, C::Pause, true},       {{0}, 6, 0, C::Pause, false},   {{0}, 6, 0, C::Resume, true},
        {{0}, 2, 0, C::Resume, true},      {{1}, 5, 0, C::Priority, true}, {{0, 1}, 5, 0, C::Priority, false},
        {{1}, 5, 4, C::Priority, true},    {{0, 1}, 5, 0, C::CopyURL, false}, {{1}, 5, 0, C::CopyURL, true},
        {{0}, 7, 0, C::RetryAll, true},    {{0}, 5, 0, C::RetryAll, false}, {{0}, 3, 2, C::ResumeAll, true},
        {{0}, 5, 0, C::Expand, false},
    };
    for (const Case &c : cases) {
        a->setDownloadStatus(c.statusA);
        b->setDownloadStatus(c.statusB);
        list->selectRows(c.rows);
        EXPECT_EQ(list->validateCommand(c.command), c.enabled)
            << int(c.command) << " rows " << c.rows.size() << " a=" << c.statusA << " b=" << c.statusB;
    }
    // A modal window disables every item.
    QDialog modal(&window);
    modal.setModal(true);
    modal.show();
    list->selectRows({0});
    a->setDownloadStatus(5);
    EXPECT_FALSE(list->validateCommand(C::Pause));
    modal.hide();
}

// A play list's name is what its page said: drawn as text, and a long one ends in "…" with the
// whole name as its tip.
TEST_F(RunningList, APlayListsNameIsTextWholeOrElidedWithATip)
{
    const QString name = QStringLiteral("<b>") + QStringLiteral("Abcdefghijklmnopqrstuvwx").repeated(10);
    add(QStringLiteral("https://videos.example.com/p1"), name, 1);
    add(QStringLiteral("https://videos.example.com/p2"), name, 2);
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    ElidedLabel *shown = nullptr;
    for (ElidedLabel *label : list->view()->findChildren<ElidedLabel *>())
        if (label->isVisible() && label->text() == name)
            shown = label;
    ASSERT_TRUE(shown) << "no play-list name is shown";
    EXPECT_EQ(WindowTexts::wholeOrElidedProblem(shown, name).toStdString(), "");
    EXPECT_TRUE(shown->isElided());
    EXPECT_EQ(WindowTexts::drawnText(shown), shown->shownText());
}

TEST_F(RunningList, PlaylistRowsDeleteAndPriority)
{
    QVReelgrabTask *single = add(QStringLiteral("https://videos.example.com/single"));
    QVReelgrabTask *m1 = add(QStringLiteral("https://videos.example.com/p1"), QStringLiteral("P"), 1);
    QVReelgrabTask *m2 = add(QStringLiteral("https://videos.example.com/p2"), QStringLiteral("P"), 2);
    QVReelgrabTask *m3 = add(QStringLiteral("https://videos.example.com/p3"), QStringLiteral("P"), 3);
    QVReelgrabTask *w1 = add(QStringLiteral("https://videos.example.com/w1"));
    QVReelgrabTask *w2 = add(QStringLiteral("https://videos.example.com/w2"));
    for (QVReelgrabTask *t : {m1, m2, m3, w1, w2})
        t->setDownloadStatus(0);
    single->setDownloadStatus(5);
    list->updateUi();
    ASSERT_EQ(list->playlistNodes().size(), 1);
    // Collapsed: one row for the play list, its first member.
    EXPECT_EQ(list->displayNodes().size(), 4);
    EXPECT_TRUE(list->nodeForTask(m1)->isPlaylistNode());
    EXPECT_EQ(rowOf(m2), -1);

    list->selectRows({rowOf(m1)});
    EXPECT_TRUE(list->validateCommand(DownloadingViewCtr::Command::Expand));
    list->runCommand(DownloadingViewCtr::Command::Expand);
    EXPECT_EQ(list->displayNodes().size(), 6);
    EXPECT_EQ(rowOf(m2), rowOf(m1) + 1);
    EXPECT_EQ(rowOf(m3), rowOf(m1) + 2);
    list->selectRows({rowOf(m2)});
    list->runCommand(DownloadingViewCtr::Command::Collapse);
    EXPECT_EQ(list->displayNodes().size(), 4);

    // Priority: the waiting task of the selection moves to the front, the downloading one stays.
    list->selectRows({rowOf(w2), rowOf(single)});
    list->clickPriorityMenuItem();
    EXPECT_EQ(list->taskNodes().first(), list->nodeForTask(w2));
    EXPECT_EQ(list->taskNodes().at(1), list->nodeForTask(single));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->reelgrabDispatcher()->tasks().first() == w2; }, 20000));

    // Deleting the collapsed play list's row asks first (a member is protected) and removes every member.
    m2->setDownloadStatus(4);
    int asked = 0;
    QuitCheckDialogboxController::setRunHookForTesting([&](QuitCheckDialogboxController *d) {
        ++asked;
        QTimer::singleShot(0, d, [d] { d->clickQuit(); });
    });
    list->selectRows({rowOf(m1)});
    list->clickDeleteMenuItem();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(list->nodeForTask(m1));
    EXPECT_FALSE(list->nodeForTask(m2));
    EXPECT_FALSE(list->nodeForTask(m3));
    EXPECT_EQ(list->tasksCount(), 3);
    EXPECT_EQ(list->displayNodes().size(), 3);

    // Only failed and cancelled tasks: nothing is asked.
    w1->setDownloadStatus(7);
    list->selectRows({rowOf(w1)});
    list->clickDeleteMenuItem();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(list->nodeForTask(w1));

    // The answer "cancel" keeps the task.
    QuitCheckDialogboxController::setRunHookForTesting([&](QuitCheckDialogboxController *d) {
        ++asked;
        QTimer::singleShot(0, d, [d] { d->clickCancel(); });
    });
    list->selectRows({rowOf(single)});
    list->clickDeleteMenuItem();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(list->nodeForTask(single));
}

TEST_F(RunningList, DeleteKeyOfAnotherTableBeepsAndDropsTakeOnlyWebAddresses)
{
    add(QStringLiteral("https://videos.example.com/k"));
    DownloadTableView other;
    NotificationCenter::defaultCenter().post(QStringLiteral("DeleteNotification"), QVariant::fromValue<QObject *>(&other));
    EXPECT_EQ(list->tasksCount(), 1);
    EXPECT_TRUE(DownloadingViewCtr::acceptsDroppedAddress(QStringLiteral("https://a.com/v")));
    EXPECT_FALSE(DownloadingViewCtr::acceptsDroppedAddress(QStringLiteral("ftp://a.com/v")));
    EXPECT_FALSE(DownloadingViewCtr::acceptsDroppedAddress(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(DownloadingViewCtr::acceptsDroppedAddress(QStringLiteral("javascript:alert(1)")));
}

} // namespace

// The page's paste and drop roads over the same silent queue ---------------------------------------------

class PageRoads : public ::testing::Test
{
protected:
    struct StepClock : dispatch::Clock
    {
        mutable qint64 now = 5'000'000;
        qint64 nowMs() const override { return now += 1000; }
    };
    void SetUp() override
    {
        SilentReelgrab::use();
        dispatch::Clock::setForTesting(&clock);
        UserDefaults::standard().setBool(QStringLiteral("YouTubeAutoDownloadMode"), false);
        static int n = 0;
        const QString folder = TestEnvironment::home() + QStringLiteral("/roads-%1").arg(++n);
        QDir().mkpath(folder);
        db = std::make_unique<DataBaseManager>(folder);
        page = std::make_unique<DownloadViewCtrl>(std::make_unique<DatabaseLibraryHandoff>(db.get()), db->databasePath());
        page->downloadingList()->setOptionsDialog([this](const QString &url, const QString &) {
            dialogUrls << url;
            return DownloadContentRules::OptionsChoice{0, 0, {}, {}};
        });
        page->view()->resize(1000, 600);
    }
    void TearDown() override
    {
        PasteURLWndCtrl::setRunHookForTesting(nullptr);
        page->downloadingList()->reelgrabDispatcher()->cancelAllTasks();
        page.reset();
        dispatch::Clock::setForTesting(nullptr);
        SilentReelgrab::release();
    }
    QStringList queued() const
    {
        QStringList urls;
        for (QVReelgrabTask *t : page->downloadingList()->reelgrabDispatcher()->tasks())
            urls << t->storedPageUrl();
        return urls;
    }
    QVReelgrabTask *last() const { return page->downloadingList()->reelgrabDispatcher()->tasks().constLast(); }

    StepClock clock;
    std::unique_ptr<DataBaseManager> db;
    std::unique_ptr<DownloadViewCtrl> page;
    QStringList dialogUrls;
};

TEST_F(PageRoads, PasteMp3WindowDialogAndDrop)
{
    QClipboard *clipboard = QApplication::clipboard();
    // A YouTube page may ask the options dialog; cancelling it adds nothing.
    clipboard->setText(QStringLiteral("WWW.youtube.com/watch?v=abc\nnext line"));
    page->pasteUrl();
    EXPECT_EQ(dialogUrls, QStringList{QStringLiteral("http://WWW.youtube.com/watch?v=abc")});
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(page->downloadingList()->isTaskAdd());

    // "Download MP3" never asks and queues audio only.
    page->downloadMP3();
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(last()->downloadContent(), 4);
    EXPECT_EQ(dialogUrls.size(), 1);

    // Another scheme opens the paste window; its address is queued, cleaned and escaped.
    clipboard->setText(QStringLiteral("ftp://files.example.com/v"));
    int windows = 0;
    PasteURLWndCtrl::setRunHookForTesting([&](PasteURLWndCtrl *w) {
        ++windows;
        w->setURL(QStringLiteral("www.example.com/a b"));
        w->clickDownload();
    });
    page->pasteUrl();
    EXPECT_EQ(windows, 1);
    ASSERT_EQ(queued().size(), 2);
    EXPECT_EQ(queued().constLast(), QStringLiteral("http://www.example.com/a%20b"));

    // A closed paste window adds nothing; a second click within 800 ms is dropped.
    PasteURLWndCtrl::setRunHookForTesting([&](PasteURLWndCtrl *) { ++windows; });
    page->pasteUrl();
    EXPECT_EQ(windows, 2);
    clock.now -= 500; // the next click comes 500 ms after the last accepted one
    page->pasteUrl();
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(queued().size(), 2);

    // Drops: taken when long enough and on the web (blanks escaped for the queue), refused
    // otherwise, and said so.
    {
        BoxesOnScreen boxes;
        for (const QString &drop : {QStringLiteral("http://a"), QStringLiteral("javascript:alert(1)"),
                                    QStringLiteral("file:///etc/passwd")})
            NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), drop);
        EXPECT_EQ(queued().size(), 2);
        EXPECT_EQ(boxes.seen().size(), 3);
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), QStringLiteral("https://videos.example.com/a b"));
    ASSERT_EQ(queued().size(), 3);
    EXPECT_EQ(queued().constLast(), QStringLiteral("https://videos.example.com/a%20b"));
    NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), QStringLiteral("https://videos.example.com/%7Eb"));
    EXPECT_EQ(queued().constLast(), QStringLiteral("https://videos.example.com/%7Eb")) << "a readable address goes on unchanged";
    EXPECT_EQ(page->downloadingList()->tasksCount(), 4);
    // A dropped login with a blank, or digits and a raw "#", in its password: queued with its
    // login (the queue resumes with it), in no log or other file.
    for (const QString &drop : {QStringLiteral("https://u:my PW-M4RK-drop@videos.example.com/c"),
                                QStringLiteral("https://u:2024#PW-M4RK-drop@videos.example.com/d")})
        NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), drop);
    ASSERT_EQ(queued().size(), 6);
    EXPECT_EQ(queued().constLast(), QStringLiteral("https://u:2024#PW-M4RK-drop@videos.example.com/d"));
    ScribletLogger::defaultLogger().flush();
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), "M4RK-drop", {QStringLiteral("Library.db")}).join(u' ').toStdString(), "");
}

// What a paste leaves around an address (white space of every kind, the marks that travel
// unseen with copied text) is dropped on every road an address enters the page by, as the
// program's start and the helper drop it; the address itself arrives whole.
TEST_F(PageRoads, BlanksAndUnseenMarksAroundAnAddressGoOnEveryRoad)
{
    const QString marks[] = {
        QStringLiteral(" \t"),
        QStringLiteral("\u00a0"),
        QStringLiteral("\u3000"),
        QStringLiteral("\u200b"),
        QStringLiteral("\ufeff"),
        QStringLiteral("\u2060"),
        QStringLiteral("\u200e"),
        QStringLiteral("\u00ad"),
        QStringLiteral("\u180e"),
        QStringLiteral("\ufe0f"),
        QString::fromUcs4(U"\U000e0020"),
        QStringLiteral("\u200b\u00a0\u200d"),
    };
    QClipboard *clipboard = QApplication::clipboard();
    const std::pair<const char *, std::function<void(const QString &)>> roads[] = {
        {"pasted", [&](const QString &text) {
             clipboard->setText(text);
             page->pasteUrl();
         }},
        {"typed into the paste window", [&](const QString &text) {
             clipboard->setText(QStringLiteral("not an address"));
             PasteURLWndCtrl::setRunHookForTesting([&](PasteURLWndCtrl *w) {
                 w->setURL(text);
                 w->clickDownload();
             });
             page->pasteUrl();
             PasteURLWndCtrl::setRunHookForTesting(nullptr);
         }},
        {"dropped", [&](const QString &text) { NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), text); }},
    };
    int n = 0;
    for (const auto &[road, enter] : roads) {
        for (const QString &mark : marks) {
            const QString address = QStringLiteral("https://videos.example.com/blank-%1").arg(++n);
            SCOPED_TRACE(QStringLiteral("%1, U+%2").arg(QLatin1String(road)).arg(mark.at(0).unicode(), 4, 16, QLatin1Char('0')).toStdString());
            enter(mark + address + mark);
            ASSERT_FALSE(queued().isEmpty());
            EXPECT_EQ(queued().constLast(), address);
        }
        // A pasted list: its first line, whatever breaks it and whatever marks end it; the
        // address it leaves out is said.
        for (const char16_t *rest : {u"\u200b\r\nhttps://videos.example.com/next", u"\ufeff\u2028https://videos.example.com/next",
                                     u"\u00a0\rwww.example.com/next"}) {
            const QString address = QStringLiteral("https://videos.example.com/first-%1").arg(++n);
            SCOPED_TRACE(QStringLiteral("%1, a list").arg(QLatin1String(road)).toStdString());
            BoxesOnScreen boxes;
            enter(QStringLiteral("\u200b") + address + QString::fromUtf16(rest));
            EXPECT_EQ(queued().constLast(), address);
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen().first().note, QStringLiteral("1 more address was left out: a paste or a drop takes one address at a time."));
        }
    }
    EXPECT_TRUE(dialogUrls.isEmpty());
}

// What a paste or a drop does not take is said on the screen with why: an address too long for
// the queue adds nothing and says its length and the bound; of a list of ten thousand pasted
// addresses, or of three dropped together, the first is taken and the others are counted.
TEST_F(PageRoads, APasteOrDropSaysWhatItLeftOutAndWhy)
{
    QClipboard *clipboard = QApplication::clipboard();
    const QString huge = QStringLiteral("https://videos.example.com/watch?v=") + QString(65536 - 35, u'a');
    QStringList list;
    for (int i = 0; i < 10000; ++i)
        list << QStringLiteral("https://videos.example.com/list-%1").arg(i);
    QMimeData three;
    three.setUrls({QUrl(QStringLiteral("https://videos.example.com/drop-1")), QUrl(QStringLiteral("https://videos.example.com/drop-2")),
                   QUrl(QStringLiteral("https://videos.example.com/drop-3"))});
    const struct
    {
        const char *name;
        std::function<void()> enter;
        QString taken; // the address queued; empty: none
        QString message, note;
    } cases[] = {
        {"a pasted address of 64 KB", [&] { clipboard->setText(huge); page->pasteUrl(); }, {}, QStringLiteral("The pasted address was not taken."), QStringLiteral("It is 65,536 characters long; an address may be at most 8,192.")},
        {"a dropped address of 64 KB",
         [&] { NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), huge); },
         {},
         QStringLiteral("The dropped address was not taken."),
         QStringLiteral("It is 65,536 characters long; an address may be at most 8,192.")},
        {"10,000 pasted addresses", [&] { clipboard->setText(list.join(u'\n')); page->pasteUrl(); }, list.first(),
         QStringLiteral("The first address was taken."),
         QStringLiteral("9,999 more addresses were left out: a paste or a drop takes one address at a time.")},
        {"3 dropped addresses",
         [&] { NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), QVariant::fromValue<QObject *>(&three)); },
         QStringLiteral("https://videos.example.com/drop-1"), QStringLiteral("The first address was taken."),
         QStringLiteral("2 more addresses were left out: a paste or a drop takes one address at a time.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = queued().size();
        clock.now += 1000;
        BoxesOnScreen boxes;
        c.enter();
        EXPECT_EQ(queued().size(), before + (c.taken.isEmpty() ? 0 : 1));
        if (!c.taken.isEmpty() && queued().size() > before) {
            EXPECT_EQ(queued().constLast(), c.taken);
        }
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_TRUE(boxes.seen().first().shown);
        EXPECT_EQ(boxes.seen().first().message, c.message);
        EXPECT_EQ(boxes.seen().first().note, c.note);
    }
}

// Text files of addresses dropped on the page give their addresses: each queued in its order (a
// file and an address dropped together: the address first), at most as many as a start takes,
// the rest counted; a line of another kind of address named. Nothing is said when all was taken.
TEST_F(PageRoads, DroppedFilesOfAddressesQueueEachAndSayWhatWasLeftOut)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/dropped-lists");
    QDir().mkpath(folder);
    QByteArray many;
    QStringList manyAddresses;
    for (int i = 1; i <= 1500; ++i) {
        manyAddresses << QStringLiteral("https://videos.example.com/many-%1").arg(i);
        many += manyAddresses.constLast().toUtf8() + (i == 1 ? "\nftp://files.example.com/v.mp4\n" : "\n");
    }
    ASSERT_TRUE(TestEnvironment::writeFile(folder + QStringLiteral("/many.txt"), many));
    ASSERT_TRUE(TestEnvironment::writeFile(folder + QStringLiteral("/two.txt"),
                                           "https://videos.example.com/two-1\r\nhttps://videos.example.com/two-2\r\n"));
    const auto drop = [](const QList<QUrl> &urls) {
        QMimeData mime;
        mime.setUrls(urls);
        NotificationCenter::defaultCenter().post(QStringLiteral("DragURLToMainApp"), QVariant::fromValue<QObject *>(&mime));
    };
    const QUrl manyFile = QUrl::fromLocalFile(folder + QStringLiteral("/many.txt")), twoFile = QUrl::fromLocalFile(folder + QStringLiteral("/two.txt"));
    const struct
    {
        const char *name;
        QList<QUrl> urls;
        QStringList taken;
        QString message, note; // empty: no box
    } cases[] = {
        {"a file of two", {twoFile}, {QStringLiteral("https://videos.example.com/two-1"), QStringLiteral("https://videos.example.com/two-2")}, {}, {}},
        {"a file of 1,500 with an ftp line", {manyFile}, manyAddresses.mid(0, 1000), QStringLiteral("1,000 addresses were taken."), QStringLiteral("500 more addresses were left out: a drop takes at most 1,000 addresses at a time.\nNot taken:\n"
                                                                                                                                                   "many.txt, line 2 \u2014 not the address of a web page")},
        {"an address and a file", {QUrl(QStringLiteral("https://videos.example.com/dropped")), twoFile}, {QStringLiteral("https://videos.example.com/dropped"), QStringLiteral("https://videos.example.com/two-1"), QStringLiteral("https://videos.example.com/two-2")}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = queued().size();
        BoxesOnScreen boxes;
        drop(c.urls);
        // Queued a part at a time: the window answers meanwhile.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return queued().size() >= before + c.taken.size(); }, 60000));
        EXPECT_EQ(queued().mid(before), c.taken);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.seen().isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen().first().message, c.message);
        EXPECT_EQ(boxes.seen().first().note, c.note);
    }
}

// An address of another kind (ftp, file, javascript, a bare word) dragged onto the running list
// is taken by the pointer and refused in a box with why, as a paste is; a drag of addresses on
// the web queues the first and counts the others. The drag ends before the box asks anything.
TEST_F(PageRoads, AnAddressDraggedOntoTheListIsTakenOrRefusedWithWhy)
{
    const QString notWeb = QStringLiteral("It is not the address of a web page (http or https with a site's name).");
    const auto urls = [](std::initializer_list<const char *> list) {
        auto *mime = new QMimeData;
        QList<QUrl> out;
        for (const char *u : list)
            out << QUrl(QString::fromUtf8(u));
        mime->setUrls(out);
        return mime;
    };
    const auto text = [](const char *t) {
        auto *mime = new QMimeData;
        mime->setText(QString::fromUtf8(t));
        return mime;
    };
    const struct
    {
        const char *name;
        QMimeData *mime;
        QString taken; // the address queued; empty: none
        QString message, note;
    } cases[] = {
        {"ftp", urls({"ftp://files.example.com/v.mp4"}), {}, QStringLiteral("The dropped address was not taken."), notWeb},
        {"a local file", urls({"file:///etc/passwd"}), {}, QStringLiteral("The dropped file was not taken."), QStringLiteral("passwd \u2014 a file on this computer, not the address of a web page")},
        {"a file, then an address, then a file",
         urls({"file:///etc/passwd", "https://videos.example.com/drag-mix", "file:///nowhere/gone.mp4"}),
         QStringLiteral("https://videos.example.com/drag-mix"), QStringLiteral("The address was taken."),
         QStringLiteral("Not taken:\npasswd \u2014 a file on this computer, not the address of a web page\ngone.mp4 \u2014 not found")},
        {"a file and ftp", urls({"file:///etc/passwd", "ftp://files.example.com/v.mp4"}), {}, QStringLiteral("The dropped address was not taken."), notWeb + QStringLiteral("\nNot taken:\npasswd \u2014 a file on this computer, not the address of a web page")},
        {"javascript as text", text("javascript:alert(1)"), {}, QStringLiteral("The dropped address was not taken."), notWeb},
        {"a bare word", text("holiday"), {}, QStringLiteral("The dropped address was not taken."), notWeb},
        {"two on the web", urls({"https://videos.example.com/drag-1", "https://videos.example.com/drag-2"}),
         QStringLiteral("https://videos.example.com/drag-1"), QStringLiteral("The first address was taken."),
         QStringLiteral("1 more address was left out: a paste or a drop takes one address at a time.")},
    };
    QWidget *target = page->downloadingList()->tableView()->viewport();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> mime(c.mime);
        const qsizetype before = queued().size();
        BoxesOnScreen boxes;
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "refused by the pointer alone";
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_TRUE(boxes.seen().isEmpty()) << "a box asked while the drag was still under way";
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxes.seen().isEmpty(); }, 30000)) << "nothing said";
        EXPECT_EQ(boxes.seen().size(), 1);
        EXPECT_TRUE(boxes.seen().first().shown);
        EXPECT_EQ(boxes.seen().first().message, c.message);
        EXPECT_EQ(boxes.seen().first().note, c.note);
        EXPECT_EQ(queued().size(), before + (c.taken.isEmpty() ? 0 : 1));
        if (!c.taken.isEmpty() && queued().size() > before) {
            EXPECT_EQ(queued().constLast(), c.taken);
        }
    }
}

// On the page of an 800x600 screen the "Download then Convert" label beside its switch gives
// way to the buttons: what is drawn fits its room, ends in "…" when cut, and the whole text is
// its tip; never a word clipped in the middle.
TEST_F(PageRoads, TheDownloadThenConvertLabelFitsANarrowPage)
{
    auto *label = page->view()->findChild<ElidedLabel *>(QStringLiteral("DownloadThenConvertLabel"));
    ASSERT_NE(label, nullptr);
    page->changeToDownloadingView();
    QWidget *window = page->view()->window();
    window->show();
    for (const int width : {1000, 678}) {
        SCOPED_TRACE(width);
        // As the main window's page column leaves it, whatever the page would ask for.
        window->setFixedSize(width, 500);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->width() == width; }, 10000));
        ASSERT_TRUE(label->isVisibleTo(window));
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Download then Convert"))) << label->text().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->contentsRect().width())
            << label->shownText().toStdString();
        if (label->isElided()) {
            EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("…"))) << label->shownText().toStdString();
            EXPECT_EQ(label->toolTip(), label->text());
        } else {
            EXPECT_EQ(label->shownText(), label->text());
        }
    }
}

// A long play list is taken a part a turn: every item arrives, once and in its order, with the
// play list's contents, and the rows show all of them.
TEST_F(RunningList, ALongPlayListIsTakenWholeAndInOrder)
{
    constexpr int Items = 1234;
    QList<QVariantMap> items;
    for (int i = 0; i < Items; ++i)
        items << QVariantMap{{QStringLiteral("PageUrl"), QStringLiteral("https://videos.example.com/p%1").arg(i)}};
    list->reelgrabDispatcher()->pauseTasks(nullptr);
    list->addReelgrabTasks(items, QStringLiteral("https://videos.example.com/list"), {{QStringLiteral("Contents"), 16}});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->tasksCount() >= Items; }, 60000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->displayNodes().size() == Items; }, 60000));
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    const QList<QVReelgrabTask *> tasks = list->reelgrabDispatcher()->tasks();
    ASSERT_EQ(tasks.size(), Items);
    for (int i = 0; i < Items; ++i) {
        EXPECT_EQ(tasks[i]->pageUrl(), QStringLiteral("https://videos.example.com/p%1").arg(i));
        EXPECT_EQ(tasks[i]->downloadContent() & 16, 16);
    }
}

// A quit between the turns of long play lists (each taken whole when the question was answered),
// and of the pages handed off behind them, lists every one of them at the next start, in the
// order they came.
TEST_F(RunningList, AQuitBetweenTheTurnsOfALongPlayListKeepsEveryItem)
{
    constexpr int Items = 1000;
    QStringList want;
    const auto items = [&](const QString &name) {
        QList<QVariantMap> out;
        for (int i = 0; i < Items; ++i) {
            const QString page = QStringLiteral("https://videos.example.com/%1/%2").arg(name).arg(i);
            out << QVariantMap{{QStringLiteral("PageUrl"), page}};
            want << page;
        }
        return out;
    };
    list->reelgrabDispatcher()->pauseTasks(nullptr);
    list->addReelgrabTasks(items(QStringLiteral("one")), QStringLiteral("https://videos.example.com/one"), {{QStringLiteral("Contents"), 16}});
    list->addReelgrabTasks(items(QStringLiteral("two")), QStringLiteral("https://videos.example.com/two"), {{QStringLiteral("Contents"), 16}});
    list->addHandedPages({{QStringLiteral("https://videos.example.com/handed"), {}}});
    want << QStringLiteral("https://videos.example.com/handed");
    ASSERT_LT(list->tasksCount(), 2 * Items) << "the lists went to the queue in one turn: nothing to cut";

    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    list.reset();
    list = std::make_unique<DownloadingViewCtr>(databasePath);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 60000));
    QStringList listed;
    for (QVReelgrabTask *t : list->reelgrabDispatcher()->tasks())
        listed << t->pageUrl();
    EXPECT_EQ(listed.size(), want.size());
    for (qsizetype i = 0; i < std::min(listed.size(), want.size()); ++i)
        ASSERT_EQ(listed[i], want[i]) << "row " << i;
}

TEST_F(RunningList, FollowsChangedPreferencesAfterTheWindowSaysSo)
{
    QVReelgrabTaskDispatcher *dispatcher = list->reelgrabDispatcher();
    EXPECT_EQ(dispatcher->maxRunningTasks(), 1);
    UserDefaults::standard().setInteger(QStringLiteral("numberOfDownload"), 4);
    UserDefaults::standard().setBool(QStringLiteral("AutoDownloadSpeedup"), true);
    EXPECT_EQ(dispatcher->maxRunningTasks(), 1);  // nothing changes before the notification
    NotificationCenter::defaultCenter().post(QStringLiteral("Noticication-Named-Preferences-Update"));
    EXPECT_EQ(dispatcher->maxRunningTasks(), 4);
    EXPECT_TRUE(UserDefaults::toBool(dispatcher->preference(QStringLiteral("download-speedup"))));
    UserDefaults::standard().setInteger(QStringLiteral("numberOfDownload"), 1);
    UserDefaults::standard().setBool(QStringLiteral("AutoDownloadSpeedup"), false);
}

// What the user did to the rows (the menu's Pause on a row under way and on one still waiting
// its turn, which stops it; a play list's pause; a move to the front) is what the next start
// lists after the program's quit, with and without resuming at the start: each row in its
// place and state, none lost, none started that the user held.
TEST_F(RunningList, RowsPausedStoppedOrMovedAreListedSoAfterTheQuit)
{
    for (const bool autoResume : {true, false}) {
        SCOPED_TRACE(autoResume ? "resuming at the start" : "not resuming at the start");
        UserDefaults::standard().setBool(QStringLiteral("isAutoResumeTask"), autoResume);
        QVReelgrabTask *running = add(QStringLiteral("https://videos.example.com/running"));
        QVReelgrabTask *stopped = add(QStringLiteral("https://videos.example.com/stopped"));
        QVReelgrabTask *held = add(QStringLiteral("https://videos.example.com/held"));
        QVReelgrabTask *waiting = add(QStringLiteral("https://videos.example.com/waiting"));
        QVReelgrabTask *moved = add(QStringLiteral("https://videos.example.com/moved"));
        QVReelgrabTask *resumed = add(QStringLiteral("https://videos.example.com/resumed"));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return running->hasHelperProcess(); }, 20000));
        list->updateUi();
        list->selectRows({rowOf(stopped)});
        ASSERT_TRUE(list->validateCommand(DownloadingViewCtr::Command::Pause));
        list->runCommand(DownloadingViewCtr::Command::Pause);
        EXPECT_EQ(stopped->downloadStatus(), QVReelgrabTaskStatusCancelled);
        list->pauseDownloadArray({list->nodeForTask(held)});
        EXPECT_EQ(held->downloadStatus(), QVReelgrabTaskStatusPaused);
        // Paused, then resumed: it waits its turn again, as one never paused does.
        list->pauseDownloadArray({list->nodeForTask(resumed)});
        list->resumeDownloadArray({list->nodeForTask(resumed)});
        EXPECT_EQ(resumed->downloadStatus(), QVReelgrabTaskStatusWaiting);
        list->selectRows({rowOf(moved)});
        list->clickPriorityMenuItem();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->reelgrabDispatcher()->tasks().first() == moved; }, 20000));

        // The quit, as the menu, the window's close and a signal each make it.
        NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
        const QStringList pages{moved->pageUrl(), running->pageUrl(), stopped->pageUrl(),
                                held->pageUrl(), waiting->pageUrl(), resumed->pageUrl()};
        list.reset();
        list = std::make_unique<DownloadingViewCtr>(databasePath);
        list->view()->setParent(window.centralWidget());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 20000));
        QStringList listed;
        QList<qint32> states;
        for (const DownloadNode::Ptr &node : list->taskNodes())
            if (auto t = node->reelgrabTask<QVReelgrabTask>()) {
                listed << t->pageUrl();
                states << t->downloadStatus();
            }
        EXPECT_EQ(listed, pages);
        // Resuming, the row moved to the front waits its turn first and may have started by now.
        if (autoResume && !states.isEmpty() && states[0] == QVReelgrabTaskStatusSniffing)
            states[0] = QVReelgrabTaskStatusQueued;
        const QList<qint32> want{autoResume ? QVReelgrabTaskStatusQueued : QVReelgrabTaskStatusPaused,
                                 autoResume ? QVReelgrabTaskStatusWaiting : QVReelgrabTaskStatusPaused,
                                 QVReelgrabTaskStatusCancelled, QVReelgrabTaskStatusPaused,
                                 autoResume ? QVReelgrabTaskStatusQueued : QVReelgrabTaskStatusPaused,
                                 // Resumed by the user, yet not yet done: an unfinished download,
                                 // which the start resumes only when told to.
                                 autoResume ? QVReelgrabTaskStatusWaiting : QVReelgrabTaskStatusPaused};
        EXPECT_EQ(states, want);
        list->reelgrabDispatcher()->removeTasks(nullptr);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !list->reelgrabDispatcher()->hasStoreDue(); }, 20000));
    }
}
