// The tip of a running row's title in the program's own window, on a private X server with a
// window manager, at the screen size the test is run with: the pointer rests on the title as a
// user's does, and the tip that shows is judged by what it draws and where. A title too long for
// the tip's room is cut in it, ending in "…" and its length; a tip that fits reads it whole;
// either way the tip stands inside the screen beside the pointer, never under it, and stays
// while the pointer rests.
#include "LaunchedProgram.h"
#include "SilentReelgrab.h"
#include "StoredQueue.h"

#include "controls/DownloadTableView.h"
#include "downloads/DLoadingItemViewCtr.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadNode.h"
#include "downloads/DownloadingViewCtr.h"
#include "shell/AppDelegate.h"
#include "support/RestingPointer.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "support/XFakeInput.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString grabPath(const QString &name)
{
    const QString dir = QStringLiteral(ROW_TIP_GRAB_DIR);
    QDir().mkpath(dir);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(screen.width()).arg(screen.height());
}

} // namespace

TEST(RunningRowTipX, ATitleTooLongForTheScreenIsCutInItsTip)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";

    const struct
    {
        const char *name;
        QString title;
        int cutBelow; // the tip is cut on a screen less tall than this (px), whole on others
    } cases[] = {
        {"a tag", QStringLiteral("<h1>BIG</h1> & &lt;b&gt; live"), 0},
        {"5000 letters, one word", QStringLiteral("Abcdefghij").repeated(500), 800},
        {"5000 letters in words", QStringLiteral("<b>Live at the Hall, ").repeated(250), 800},
        {"a thousand lines", QStringLiteral("line\n").repeated(1000), 10000},
        // 5000 code units, 2500 letters as a reader counts them.
        {"accented letters", QStringLiteral("e\u0301").repeated(2500), 400},
        {"200000 letters", QStringLiteral("Wm").repeated(100000), 10000},
        {"right to left", QStringLiteral("שלום עולם ").repeated(500), 800},
        // 5000 letters of two marks each.
        {"combining marks", QStringLiteral("a\u0308\u0323").repeated(5000), 800},
        // A note, a family of five code points and a space: 5100 letters.
        {"emoji", QStringLiteral("\U0001F3B5\U0001F468\u200D\U0001F469\u200D\U0001F467 ").repeated(1700), 800},
    };
    QStringList titles;
    for (const auto &c : cases)
        titles << c.title;
    // Rows after the last case let each case's row scroll to the list's top, which is on the
    // screen even where the window is taller than the screen.
    for (int i = 0; i < 6; ++i)
        titles << QStringLiteral("After %1").arg(i);

    SilentReelgrab::use();
    DataBaseManager &library = DataBaseManager::defaultManager();
    ASSERT_TRUE(library.loadDataBase());
    ASSERT_TRUE(StoredQueue::storePaused(library.databasePath(), titles));
    std::unique_ptr<AppDelegate> delegate = LaunchedProgram::launch();
    DownloadingViewCtr *list = LaunchedProgram::shownRunningList(*delegate, TestEnvironment::WindowWaitMs);
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->displayNodes().size() == titles.size(); }, 60000));
    DownloadTableView *table = list->tableView();

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int row = -1;
        for (int i = 0; i < list->displayNodes().size(); ++i)
            if (list->displayNodes()[i]->reelgrabTask() && list->displayNodes()[i]->reelgrabTask()->mediaTitle() == c.title)
                row = i;
        ASSERT_GE(row, 0);
        table->scrollTo(table->model()->index(row, 0), QAbstractItemView::PositionAtTop);
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        auto controller = list->displayNodes()[row]->downloadingItemViewCtr<DLoadingItemViewCtr>();
        ASSERT_TRUE(controller && controller->view());
        QLabel *title = nullptr;
        for (QLabel *label : controller->view()->findChildren<QLabel *>())
            if (label->toolTip() == c.title)
                title = label;
        ASSERT_TRUE(title && title->isVisible());
        const QPoint at = title->mapToGlobal(QPoint(std::min(40, title->width() / 2), title->height() / 2));
        ASSERT_TRUE(title->screen()->geometry().contains(at));

        ASSERT_EQ(RestingPointer::restOn(x, at).toStdString(), "");
        QLabel *tip = WindowTexts::shownTip();
        ASSERT_TRUE(tip);
        // The pointer brought onto the tip (it lets the pointer through): the tip steps aside.
        const QRect under = tip->frameGeometry() & QRect(title->mapToGlobal(QPoint(0, 0)), title->size());
        if (!under.isEmpty()) {
            ASSERT_EQ(RestingPointer::moveAndSettle(x, {under.center()}).toStdString(), "");
            EXPECT_EQ(RestingPointer::placeProblem(under.center()).toStdString(), "");
            tip = WindowTexts::shownTip();
            ASSERT_TRUE(tip);
        }
        const QRect screen = tip->screen()->geometry();
        std::printf("%s: tip %dx%d at %d,%d on %dx%d\n", c.name, tip->width(), tip->height(), tip->x(), tip->y(),
                    screen.width(), screen.height());
        EXPECT_TRUE(tip->screen()->grabWindow(0).save(grabPath(QString::fromLatin1(c.name).replace(u' ', u'-'))));
        const QString drawn = WindowTexts::drawnText(tip);
        // The title's start as typed, "…" and how long the whole title is.
        const QString ending = QStringLiteral("… (%1 characters)").arg(WindowTexts::letterCount(c.title));
        const bool cut = drawn.endsWith(ending) && drawn != c.title;
        if (screen.height() < c.cutBelow) {
            EXPECT_TRUE(cut) << drawn.right(60).toStdString();
        }
        if (!cut) {
            EXPECT_EQ(WindowTexts::tipProblem(c.title).toStdString(), "");
            continue;
        }
        const QString part = drawn.chopped(ending.size());
        EXPECT_TRUE(c.title.startsWith(part)) << part.left(60).toStdString();
        // Cut to what the screen holds, not to a few letters.
        EXPECT_GE(tip->frameGeometry().height(), screen.height() / 2);
        EXPECT_EQ(WindowTexts::tipProblem(drawn).toStdString(), "");
    }
    EXPECT_TRUE(WindowTexts::hideTip());
}
