// The close button of the program's main window, pressed through the window manager on a
// private X server, while the library's player plays: it does what it does without the player.
// With a download running the window asks first; "Cancel" keeps both windows, "Quit" closes the
// main window and the player with it.
#include "LaunchedProgram.h"
#include "SilentReelgrab.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadViewCtrl.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadingViewCtr.h"
#include "downloads/LibraryHandoff.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "media/QVUltraPlayer.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/QuitCheckDialogboxController.h"
#include "shell/ShellRegistry.h"
#include "support/TestEnvironment.h"
#include "support/WindowManagerClose.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The library's player window, while one is shown.
MTPreviewPlayerWndCtl *shownPlayer()
{
    // Gives the first visible top-level player found, or nullptr.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *player = qobject_cast<MTPreviewPlayerWndCtl *>(w); player && player->isVisible())
            return player;
    return nullptr;
}

} // namespace

TEST(MainWindowCloseX, TheCloseButtonDoesWithThePlayerOpenWhatItDoesWithout)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    // An empty clip means it could not be made.
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    SilentReelgrab::use();
    QVUltraPlayer::setAudioOutput(QStringLiteral("null"));
    // On, so a close while a download runs goes through the quit question that the hook below
    // answers.
    UserDefaults::standard().setBool(QStringLiteral("isShowquitWhentaskRunning"), true);
    ASSERT_TRUE(DataBaseManager::defaultManager().loadDataBase());
    const QString film = TestEnvironment::home() + QStringLiteral("/Movies/film.mp4");
    ASSERT_TRUE(TestEnvironment::writeFile(film, clip));
    DownloadedItem item;
    item.setFilePath(film);
    // The id is needed later to play this one item from the library.
    const qint32 id = DataBaseManager::defaultManager().insertDownloadedItem(item);
    ASSERT_GE(id, 1);

    std::unique_ptr<AppDelegate> delegate = LaunchedProgram::launch();
    QMainWindow *main = delegate->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, TestEnvironment::WindowWaitMs));
    auto *page = dynamic_cast<DownloadViewCtrl *>(delegate->mainWindowCtrl()->page(ShellRegistry::Download));
    ASSERT_TRUE(page && page->library());
    // Waits until the library lists just the item inserted above.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->library()->displayItemCount() == 1; }, 30000));
    // A download that runs and never moves: the close asks first.
    DownloadingViewCtr *list = LaunchedProgram::runningList(*delegate);
    ASSERT_TRUE(list);
    delegate->openURLs({QStringLiteral("http://127.0.0.1:9/close-x")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate->mainWindowCtrl()->hasRunningTask(); }, 30000));

    int asked = 0;
    bool confirm = false;
    // Each question is counted, and it is answered on a later event loop turn. The answer depends
    // on confirm as it stands when that turn comes, not when the question was asked.
    QuitCheckDialogboxController::setRunHookForTesting([&](QuitCheckDialogboxController *d) {
        ++asked;
        EXPECT_EQ(d->windowType(), 5);
        QTimer::singleShot(0, d, [d, &confirm] { confirm ? d->clickQuit() : d->clickCancel(); });
    });
    // The window is shown again each round, since the first round's Quit hid it.
    for (const bool withPlayer : {false, true}) {
        SCOPED_TRACE(withPlayer ? "with the player" : "without the player");
        asked = 0;
        confirm = false;
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main, TestEnvironment::WindowWaitMs));
        if (withPlayer) {
            ASSERT_TRUE(page->library()->playItem(id));
            ASSERT_TRUE(TestEnvironment::waitFor([] { return shownPlayer() != nullptr; }, 10000));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shownPlayer(), TestEnvironment::WindowWaitMs));
            // The player is modal, yet the main window's close must still reach the quit question.
            EXPECT_TRUE(shownPlayer()->isModal());
        }
        ASSERT_TRUE(askWindowManagerToClose(uint32_t(main->winId())));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return asked == 1; }, 20000)) << "the close button did nothing";
        // Posted events are drained, so a close that came late after Cancel would show up in the
        // checks below.
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        EXPECT_TRUE(main->isVisible()) << "closed although the answer was Cancel";
        // Cancel leaves the player as it was: present in the player round, absent in the other.
        EXPECT_EQ(shownPlayer() != nullptr, withPlayer) << "the answer Cancel took the player";

        confirm = true;
        ASSERT_TRUE(askWindowManagerToClose(uint32_t(main->winId())));
        // On a timeout, the count of questions asked so far is printed.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !main->isVisible(); }, 20000)) << asked;
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(TestEnvironment::waitFor([] { return shownPlayer() == nullptr; }, 10000)) << "the player outlived the window";
    }
    // Cleared because the hook refers to this test's local counters, which end with the test.
    QuitCheckDialogboxController::setRunHookForTesting(nullptr);
    delegate->applicationWillTerminate();
    delegate.reset();
    SilentReelgrab::release();
}
