// Keys that answer a dialog in front of the preview player, by real X input on a private X
// server with a window manager: the dialog alone acts on the key. The player beside it (it blocks
// the main window, as when the main window's close asks whether to quit) neither closes nor
// pauses on the key's release, which comes once the dialog has gone and the player is in front.
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/PasteURLWndCtrl.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "media/QVUltraPlayer.h"
#include "shell/MGMessageBox.h"
#include "shell/QuitCheckDialogboxController.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"
#include "tools/swiftcarry/MediaFixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Where a key's press and its release were first delivered (the window of the widget that
// got it), by the application's own event delivery.
class KeyWatch : public QObject
{
public:
    explicit KeyWatch(int key) : m_key(key) { qApp->installEventFilter(this); }
    ~KeyWatch() override { qApp->removeEventFilter(this); }
    QString pressedIn, releasedIn; // the window's class
    bool pressed = false, released = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool press = event->type() == QEvent::KeyPress;
        if ((press || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == m_key && !key->isAutoRepeat()) {
                const QString window = QString::fromLatin1(static_cast<QWidget *>(watched)->window()->metaObject()->className());
                if (press && !pressed) {
                    pressed = true;
                    pressedIn = window;
                } else if (!press && !released) {
                    released = true;
                    releasedIn = window;
                }
            }
        }
        return false;
    }

private:
    int m_key;
};

// Steps run in order from whichever event loop turns (a modal dialog's own), each once its
// condition holds: the user's hand goes on while the dialog's run holds the test's stack.
class Steps : public QObject
{
public:
    struct Step
    {
        const char *what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Steps(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            while (m_next < m_steps.size() && m_steps[m_next].ready())
                m_steps[m_next++].act();
            if (m_next == m_steps.size())
                m_timer.stop();
        });
        m_timer.start(5);
    }
    bool done() const { return m_next == m_steps.size(); }
    const char *waitingFor() const { return done() ? "nothing" : m_steps[m_next].what; }

private:
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_timer;
};

std::shared_ptr<DownloadedItem> itemFor(const QString &path)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(path);
    return item;
}

// The dialog in front, by class: the one modal window that is not the player.
QWidget *dialogShown(const QWidget *player)
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != player && modal->isVisible() ? modal : nullptr;
}

} // namespace

TEST(PlayerKeysX, AKeyThatAnswersADialogActsOnThatDialogAlone)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "no window manager took the screen";
    QVUltraPlayer::setAudioOutput(QStringLiteral("null"));
    QTemporaryDir dir;
    MediaFixtures::ClipSpec wanted;
    wanted.seconds = 600; // plays on through every case
    wanted.size = QStringLiteral("160x90");
    const QString clip = MediaFixtures::makeClip(dir.path(), QStringLiteral("ten minutes.mp4"), wanted);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the clip";

    QWidget main;
    main.setWindowTitle(QStringLiteral("main window"));
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, TestEnvironment::WindowWaitMs));

    // The answers each dialog gives: Escape closes it (nothing confirmed), Return and Enter
    // answer its default, Space presses the button with the focus; where no button has it (the
    // message box, the paste window's address field) the dialog stays and is closed after.
    const struct
    {
        const char *name;
        std::function<int()> run;
        int escape, enter, space; // the answer for each key
    } dialogs[] = {
        {"the quit question",
         [&] {
             QuitCheckDialogboxController question(&main);
             return question.runModalForType(5);
         },
         QuitCheckDialogboxController::Cancelled, QuitCheckDialogboxController::Confirmed,
         QuitCheckDialogboxController::Cancelled},
        {"the message box",
         [&] {
             return MGMessageBox::question(QStringLiteral("Remove the finished downloads from the list?"),
                                           QStringLiteral("Fennix Pro"), QStringLiteral("YES"), QStringLiteral("NO"), QImage(),
                                           main.frameGeometry());
         },
         MGMessageBox::Closed, MGMessageBox::DefaultButton, MGMessageBox::Closed},
        {"the delete confirmation", [&] { return DeleteModalWindowCtr::showDeleteOneItemTip(main.frameGeometry()); },
         DeleteModalWindowCtr::Cancel, DeleteModalWindowCtr::Cancel, DeleteModalWindowCtr::Cancel},
        {"the paste window",
         [&] {
             PasteURLWndCtrl paste(&main);
             paste.setURL(QStringLiteral("https://example.com/watch?v=1"));
             return paste.showModal();
         },
         0, 1, 0},
    };
    const struct
    {
        const char *name;
        uint32_t keysym;
        int key;
    } keys[] = {
        {"Escape", 0xff1b, Qt::Key_Escape},
        {"Return", 0xff0d, Qt::Key_Return},
        {"Enter", 0xff8d, Qt::Key_Enter},
        {"Space", 0x20, Qt::Key_Space},
    };

    MTPreviewPlayerWndCtl player(&main);
    MTPreviewPlayerViewCtl *view = player.mtPreviewPlayerViewCtl();
    const auto playing = [&] { return view->mtPlayStatus() == MTPreviewPlayerViewCtl::Playing; };
    for (const auto &dialog : dialogs) {
        for (const auto &key : keys) {
            SCOPED_TRACE(std::string(dialog.name) + ", " + key.name);
            if (!player.isVisible()) {
                ASSERT_TRUE(player.openMediaList({itemFor(clip)}, 0));
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return playing(); }, 30000)) << view->mtPlayStatus();
            }
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return QApplication::activeWindow() == &player; }, TestEnvironment::WindowWaitMs))
                << "the player is not in front";

            KeyWatch watch(key.key);
            QPointer<QWidget> dialogWindow;
            QString dialogClass;
            // The press once the dialog is in front; the release once it went there and, where it
            // ended the dialog, the player is in front again: the hand leaves the key only then.
            Steps hand({
                {"the dialog in front",
                 [&] {
                     dialogWindow = dialogShown(&player);
                     if (dialogWindow)
                         dialogClass = QString::fromLatin1(dialogWindow->metaObject()->className());
                     return dialogWindow && QApplication::activeWindow() == dialogWindow;
                 },
                 [&] { ASSERT_TRUE(x.pressKey(key.keysym)); }},
                // The player comes in front while the finger still holds a key that ended the
                // dialog (the window manager gives it the focus in some runs, a click in others).
                {"the press delivered", [&] { return watch.pressed; },
                 [&] {
                     if (!dialogWindow || !dialogWindow->isVisible()) {
                         player.raise();
                         player.activateWindow();
                     }
                 }},
                // In front for the server too: a release sent while its focus is still on the gone
                // dialog's window goes nowhere.
                {"the player in front",
                 [&, asks = 0]() mutable {
                     if (dialogWindow && dialogWindow->isVisible())
                         return true;
                     if (QApplication::activeWindow() == &player && x.focusWithin(xcb_window_t(player.winId())))
                         return true;
                     if (++asks % 40 == 0) // the window manager may have given the focus elsewhere: ask again
                         player.activateWindow();
                     return false;
                 },
                 [&] { ASSERT_TRUE(x.releaseKey(key.keysym)); }},
                // A dialog still up after both (a key it does not take) is closed as by its close button.
                {"the release delivered", [&] { return watch.released; },
                 [&] {
                     if (dialogWindow && dialogWindow->isVisible())
                         dialogWindow->close();
                 }},
            });
            const int answer = dialog.run();
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return hand.done(); }, TestEnvironment::WindowWaitMs))
                << "waiting for " << hand.waitingFor() << "; pressed " << watch.pressed << " in " << qPrintable(watch.pressedIn)
                << ", the dialog " << (dialogWindow && dialogWindow->isVisible() ? "shown" : "gone") << ", in front "
                << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "nothing");
            ASSERT_TRUE(TestEnvironment::drainPostedEvents());
            EXPECT_EQ(watch.pressedIn, dialogClass) << "the press went elsewhere";
            EXPECT_EQ(answer, key.key == Qt::Key_Escape  ? dialog.escape
                              : key.key == Qt::Key_Space ? dialog.space
                                                         : dialog.enter);
            EXPECT_TRUE(player.isVisible()) << "the player closed on the release of the key that answered the dialog";
            EXPECT_TRUE(playing()) << "the player acted on the key: " << view->mtPlayStatus();
            EXPECT_TRUE(main.isVisible());
        }
    }
    player.close();
}
