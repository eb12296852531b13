#pragma once

// A file window (Qt's own file dialog, run modally) as a user meets it on a private X server with
// a window manager (tests/support/run-under-x-wm.sh --screen WxH): found once it shows, checked
// against the work area once the manager has framed it, and driven by keys typed through the X
// server. What the window gave is read back from the program (a field, a stored setting, a file),
// never from pixels. Link xcb and xcb-xtest.
#include "shell/WindowsInWorkArea.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace FileWindowWalk {

constexpr uint32_t KeyEscape = 0xff1b, KeyReturn = 0xff0d;

// A name of the walks' table, without its extension: each is a case of its own.
struct Name
{
    const char *tag;
    QString base;
};

// A sign no desktop font here has (a full-width "？"), blanks inside, a leading dash (which a
// program handed the name as an argument would take for an option) and a long name (well under
// the 255 bytes a file name may hold, with its extension).
inline std::vector<Name> names()
{
    return {{"FullWidthSign", QStringLiteral("Harbour at noon\uff1f")},
            {"Blanks", QStringLiteral("Harbour  at  noon")},
            {"LeadingDash", QStringLiteral("-Harbour at noon")},
            {"LongName", QStringLiteral("Harbour at noon ") + QString(180, u'x')}};
}

inline std::string tagOf(const ::testing::TestParamInfo<Name> &info) { return info.param.tag; }

// Why the walk cannot run here; empty on an X server with a window manager, where windows are
// then kept inside the work area as the application keeps them from its start.
inline QString notOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("offscreen: no X server with a window manager");
    XFakeInput input;
    if (!input.ok() || !TestEnvironment::waitFor([&] { return input.hasWindowManager(); }, TestEnvironment::WindowWaitMs))
        return QStringLiteral("no window manager on the display");
    WindowsInWorkArea::install();
    return QString();
}

// Runs act, which opens a file window modally and returns once it is closed, and drive on that
// window once it shows; whether it showed. A window drive leaves open is a failure, closed then
// so that act returns.
inline bool whileShown(const std::function<void()> &act, const std::function<void(QFileDialog *)> &drive)
{
    bool driven = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *window = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (driven || !window || !window->isVisible())
            return;
        driven = true;
        poll.stop();
        drive(window);
        if (window->isVisible()) {
            ADD_FAILURE() << "the file window stayed open";
            window->reject();
        }
    });
    poll.start();
    act();
    return driven;
}

// What is wrong with where window stands as the X server shows it, once the manager has framed
// it: empty when the manager's frame lies inside the work area it publishes, with a title bar
// above the client area.
inline std::string fitProblem(QWidget *window)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t client = xcb_window_t(window->winId());
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    const auto problem = [&]() -> std::string {
        const QRect area = ScreenFrames::workArea(c), frame = ScreenFrames::frameRect(c, client),
                    inner = ScreenFrames::rootRect(c, client);
        if (frame == inner)
            return "not framed by the window manager";
        if (!area.contains(frame))
            return "frame " + text(frame) + " outside the work area " + text(area);
        if (inner.top() - frame.top() < 10)
            return "no title bar above the client area " + text(inner) + " in the frame " + text(frame);
        return std::string();
    };
    // The last reading is the one told: the manager may frame the window again (a new frame
    // starts at 1x1), so a second reading after the wait can catch a moment nobody sees.
    std::string found;
    TestEnvironment::waitFor([&] { return (found = problem()).empty(); }, 60000);
    xcb_disconnect(c);
    return found;
}

// Whether the X server sends keys to window (the manager has given it the focus).
inline bool hasKeys(XFakeInput &input, QWidget *window)
{
    return TestEnvironment::waitFor([&] { return input.focusWithin(xcb_window_t(window->winId())); }, 20000);
}

// Runs act's file window as whileShown does, drive given it once it fits its screen's work area
// (a failure otherwise) and has the keys.
inline bool whileFitted(XFakeInput &input, const std::function<void()> &act, const std::function<void(QFileDialog *)> &drive)
{
    return whileShown(act, [&](QFileDialog *window) {
        EXPECT_EQ(fitProblem(window), "");
        if (!hasKeys(input, window)) {
            ADD_FAILURE() << "the file window never had the keys";
            return;
        }
        drive(window);
    });
}

// Types text into window's name field with Return (Ctrl+A first takes what it held); false when
// the field never had the focus or the keyboard cannot type text.
inline bool typeName(XFakeInput &input, QWidget *window, const QString &text)
{
    const bool inField = TestEnvironment::waitFor(
        [&] {
            QWidget *focus = QApplication::focusWidget();
            return qobject_cast<QLineEdit *>(focus) && window->isAncestorOf(focus);
        },
        20000);
    if (!inField) {
        ADD_FAILURE() << "the name field never had the focus";
        return false;
    }
    input.controlChord(u'a');
    return input.type(text, true);
}

inline void key(XFakeInput &input, uint32_t keysym)
{
    input.pressKey(keysym);
    input.releaseKey(keysym);
}

// Whether window closed by the keys given.
inline bool closes(QWidget *window)
{
    return TestEnvironment::waitFor([&] { return !window->isVisible(); }, 20000);
}

} // namespace FileWindowWalk
