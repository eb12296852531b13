// A long tip on a private X server with a window manager, as a user's pointer meets it: the
// pointer brought onto the tip passes through it to the widget beneath, and the tip steps aside
// instead of closing; the tip goes once the pointer leaves its widget or a button is pressed.
#include "controls/PlainToolTips.h"
#include "support/RestingPointer.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "support/XFakeInput.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ToolTipX, ATipStepsAsideFromThePointerAndGoesWhenThePointerLeaves)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";
    PlainToolTips::install();

    // A widget with a long tip over the whole screen but a strip at its foot without one.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(screen);
    auto *withTip = new QLabel(QStringLiteral("title"), &window);
    withTip->setGeometry(0, 0, screen.width(), screen.height() - 60);
    withTip->setToolTip(QStringLiteral("Live at the Hall, ").repeated(300));
    auto *withoutTip = new QLabel(&window);
    withoutTip->setGeometry(0, screen.height() - 60, screen.width(), 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestEnvironment::WindowWaitMs));
    const QRect tipArea(withTip->mapToGlobal(QPoint(0, 0)), withTip->size());

    const QPoint at = tipArea.center();
    ASSERT_EQ(RestingPointer::restOn(x, at).toStdString(), "");
    const QRect before = WindowTexts::shownTip()->frameGeometry();
    const QPoint onto = (before & tipArea).center();
    ASSERT_TRUE(tipArea.contains(onto));
    ASSERT_EQ(RestingPointer::moveAndSettle(x, {onto}).toStdString(), "");
    EXPECT_EQ(RestingPointer::placeProblem(onto).toStdString(), "");
    ASSERT_TRUE(WindowTexts::shownTip());
    EXPECT_NE(WindowTexts::shownTip()->frameGeometry(), before);

    // Onto the strip without a tip, across the tip if it lies there: the tip goes.
    x.move(withoutTip->mapToGlobal(withoutTip->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([] { return WindowTexts::shownTip() == nullptr; }, 15000)) << "the tip stayed";

    // A press goes to the widget beneath and the tip goes.
    ASSERT_EQ(RestingPointer::restOn(x, at).toStdString(), "");
    x.click(at + QPoint(4, 0));
    EXPECT_TRUE(QTest::qWaitFor([] { return WindowTexts::shownTip() == nullptr; }, 15000)) << "the tip stayed";
}
