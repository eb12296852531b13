// The application menu's "Uninstall Virtual Sound Card" while the sound server takes every
// connection and answers nothing, on a private X server with a window manager: the window
// answers another X client while the server is asked (when the menu opens, and when the item
// is chosen), and the item follows the answer once it comes.
#include "HoldingSoundServer.h"
#include "platform/Dispatch.h"
#include "recording/RecordPageRegistration.h"
#include "shell/AppDelegate.h"
#include "shell/MGMessageBox.h"
#include "shell/MainWindowCtrl.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(SoundCardMenuX, ASoundServerThatHoldsNeverHoldsTheMenu)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    QTemporaryDir dir;
    HoldingSoundServer sound(dir.filePath(QStringLiteral("pulse-native")));
    ASSERT_TRUE(sound.isListening());
    qputenv("PULSE_SERVER", sound.serverString().toLocal8Bit());

    QApplication::setQuitOnLastWindowClosed(false);
    registerRecordPage();
    AppDelegate::initializeClass();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->launch();
    QMainWindow *window = delegate->mainWindowCtrl()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestEnvironment::WindowWaitMs));
    QMenu *appMenu = window->menuBar()->actions().value(0)->menu();
    ASSERT_NE(appMenu, nullptr);
    QAction *item = delegate->uninstallSoundCardItem();
    ASSERT_NE(item, nullptr);
    QStringList shown;
    MGMessageBox::setRunHookForTesting([&shown](MGMessageBox *box) {
        shown << box->messageTextField()->text();
        QTimer::singleShot(0, box, [box] { box->done(MGMessageBox::DefaultButton); });
    });

    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    // The server holds what is asked: the window answers meanwhile; then it is let go.
    const auto heldWhileTheWindowAnswers = [&](const char *what) {
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return sound.held() > 0; }, 30000)) << what << ": the server was not asked";
        QElapsedTimer round;
        round.start();
        ping.send();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 30000)) << what << ": the window does not answer";
        std::printf("%s: the window answered in %lld ms while the sound server held\n", what, qlonglong(round.elapsed()));
        EXPECT_GT(sound.held(), 0) << what << ": the connection was given up before the window answered";
        sound.letGo();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return sound.hasLetGo(); }, 30000));
    };

    // The menu opens at once; the item is greyed once the server's answer (nothing loaded) is in.
    item->setEnabled(true);
    QElapsedTimer opened;
    opened.start();
    appMenu->popup(window->mapToGlobal(QPoint(10, 10)));
    std::printf("the menu opened after %lld ms\n", qlonglong(opened.elapsed()));
    ASSERT_NO_FATAL_FAILURE(heldWhileTheWindowAnswers("menu"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !item->isEnabled(); }, 30000));
    appMenu->hide();

    // Chosen while the sound card went meanwhile: asked again, nothing is said.
    QElapsedTimer chosen;
    chosen.start();
    delegate->uninstallSoundCard();
    std::printf("the item returned after %lld ms\n", qlonglong(chosen.elapsed()));
    ASSERT_NO_FATAL_FAILURE(heldWhileTheWindowAnswers("item"));
    dispatch::waitGlobal();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();

    MGMessageBox::setRunHookForTesting({});
    delegate->applicationWillTerminate();
    delegate.reset();
    AppDelegate::setAudioDriverHooks({}, {});
    qunsetenv("PULSE_SERVER");
}
