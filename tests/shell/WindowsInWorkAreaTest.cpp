// Windows the window manager places, as the X server shows them on a private X server with openbox
// at the size the test entry gives: however large a window asks to be, its frame ends inside the
// work area with its title bar; a place the user drags it to afterwards is left alone.
#include "shell/WindowsInWorkArea.h"
#include "platform/X11WindowFrame.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

struct OnX
{
    QRect frame, client, area;
};

// A second client's reading of w: the manager's frame, the client area and the work area.
class XReader
{
public:
    XReader() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~XReader() { xcb_disconnect(m_c); }
    XReader(const XReader &) = delete;
    XReader &operator=(const XReader &) = delete;
    OnX read(const QWidget *w)
    {
        const auto id = xcb_window_t(w->winId());
        return {ScreenFrames::frameRect(m_c, id), ScreenFrames::rootRect(m_c, id), ScreenFrames::workArea(m_c)};
    }

    QRect area() { return ScreenFrames::workArea(m_c); }
    // Asks the manager to move w's frame to topLeft on the user's behalf.
    void moveAsUser(const QWidget *w, const QPoint &topLeft)
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = xcb_window_t(w->winId());
        m.type = ScreenFrames::atomNamed(m_c, "_NET_MOVERESIZE_WINDOW");
        // North-west gravity (the frame's corner), x and y given, from a pager (source 2).
        m.data.data32[0] = 1u | (1u << 8) | (1u << 9) | (2u << 12);
        m.data.data32[1] = uint32_t(topLeft.x());
        m.data.data32[2] = uint32_t(topLeft.y());
        xcb_send_event(m_c, 0, ScreenFrames::rootOf(m_c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&m));
        xcb_flush(m_c);
    }
    // The title the manager shows for w: it is set once the manager has handled what w asked before.
    QString visibleName(const QWidget *w)
    {
        const QList<char> v = ScreenFrames::values<char>(m_c, xcb_window_t(w->winId()), "_NET_WM_VISIBLE_NAME",
                                                         ScreenFrames::atomNamed(m_c, "UTF8_STRING"));
        return QString::fromUtf8(v.constData(), v.size());
    }

private:
    xcb_connection_t *m_c;
};

class WindowsInWorkAreaOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "offscreen: no X server with a window manager";
        ASSERT_TRUE(input.ok());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return input.hasWindowManager(); }, 20000)) << "no window manager";
        WindowsInWorkArea::install();
    }

    // Shown as the program shows a window it leaves to the manager to place; true once the
    // frame lies inside the work area with a title bar above the client.
    bool shownInside(QWidget *w, OnX *seen, const QSize &sizeOnceShown = QSize())
    {
        w->show();
        if (sizeOnceShown.isValid())
            w->resize(sizeOnceShown);
        if (!QTest::qWaitForWindowExposed(w, TestEnvironment::WindowWaitMs))
            return false;
        return TestEnvironment::waitFor(
            [&] {
                *seen = x.read(w);
                return seen->frame != seen->client && !seen->area.isEmpty() && seen->area.contains(seen->frame)
                       && seen->client.top() - seen->frame.top() >= 10;
            },
            20000);
    }

    XFakeInput input;
    XReader x;
};

} // namespace

// Wider than the work area, as wide as it, a border's width narrower, or larger both ways: a
// window shrunk to the whole width can be put by the manager with its frame a border's width over
// the left edge; a plain window, a dialog, a modal dialog over a window and a window the toolkit
// put at the edge, each several times.
TEST_F(WindowsInWorkAreaOnX, AWindowTheManagerPlacesEndsWithItsFrameInsideTheWorkArea)
{
    const QRect area = x.area();
    ASSERT_FALSE(area.isEmpty());
    const struct
    {
        const char *name;
        QSize size;
    } cases[] = {
        {"wider than the work area", QSize(area.width() + 200, area.height() / 2)},
        {"as wide as the work area", QSize(area.width(), area.height() / 2)},
        {"a border narrower", QSize(area.width() - 1, area.height() / 2)},
        {"larger both ways", area.size() + QSize(300, 300)},
    };
    // A modal dialog over a window is centred on that window by the manager: on one as wide as
    // the work area, a frame wider than it goes past both edges.
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.resize(area.size() - QSize(0, 100));
    OnX ownerSeen;
    ASSERT_TRUE(shownInside(&owner, &ownerSeen)) << "owner: frame " << text(ownerSeen.frame);
    const char *kinds[] = {"window", "dialog", "modal dialog over a window", "window the toolkit put at the edge",
                           "window that takes its size once shown"};
    for (const auto &c : cases) {
        for (int kind = 0; kind < 5; ++kind) {
            for (int round = 0; round < 3; ++round) {
                std::unique_ptr<QWidget> w;
                if (kind == 0) {
                    w = std::make_unique<QWidget>();
                } else {
                    w = std::make_unique<QDialog>(kind == 2 ? &owner : nullptr);
                    w->setWindowModality(kind == 2 ? Qt::ApplicationModal : Qt::NonModal);
                }
                w->setWindowTitle(QString::fromLatin1(c.name));
                w->resize(c.size);
                if (kind == 3) {
                    // As the toolkit centres a dialog on its owner, kept on the screen: its
                    // client at the work area's edge, yet a place nobody chose.
                    w->move(area.topLeft() + QPoint(0, 40));
                    w->setAttribute(Qt::WA_Moved, false);
                }
                OnX seen;
                EXPECT_TRUE(shownInside(w.get(), &seen, kind == 4 ? c.size : QSize()))
                    << c.name << ", " << kinds[kind] << ": frame " << text(seen.frame) << ", client "
                    << text(seen.client) << ", work area " << text(seen.area);
            }
        }
    }
}

// Once placed, the window is the user's: moved partly past the left edge, it stays there.
TEST_F(WindowsInWorkAreaOnX, AWindowTheUserMovesPastTheEdgeStaysThere)
{
    const QRect area = x.area();
    QWidget w;
    w.setWindowTitle(QStringLiteral("dragged"));
    w.resize(area.width() + 200, area.height() / 2);
    OnX placed;
    ASSERT_TRUE(shownInside(&w, &placed)) << "frame " << text(placed.frame) << ", work area " << text(placed.area);
    // As a pager or the user's hand asks it of the manager (source 2), not as the program would.
    x.moveAsUser(&w, placed.frame.topLeft() - QPoint(150, 0));
    OnX moved;
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            moved = x.read(&w);
            return moved.frame.left() < area.left() - 100;
        },
        20000))
        << "the manager did not move the frame " << text(moved.frame);
    // Once the program has had the news of the move, a title set reaches the manager after
    // anything the program asked in answer to it.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return w.frameGeometry().left() < area.left() - 100; }, 20000));
    TestEnvironment::drainPostedEvents();
    w.setWindowTitle(QStringLiteral("dragged and let go"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return x.visibleName(&w) == w.windowTitle(); }, 20000));
    EXPECT_LT(x.read(&w).frame.left(), area.left() - 100) << "pulled back to " << text(x.read(&w).frame);
}

// The borders as the program reads them while the manager moves the frame (the user dragging it):
// a read that took the frame before a move and the window after it saw borders that changed, and
// a drag right after was pulled back inside as if the window had been framed anew.
TEST_F(WindowsInWorkAreaOnX, TheBordersReadWhileTheManagerMovesTheFrameStayTheBorders)
{
    const QRect area = x.area();
    QWidget w;
    w.setWindowTitle(QStringLiteral("moving"));
    w.resize(area.width() / 2, area.height() / 2);
    OnX placed;
    ASSERT_TRUE(shownInside(&w, &placed)) << "frame " << text(placed.frame);
    const QMargins borders = X11WindowFrame::frameMargins(w.windowHandle());
    ASSERT_FALSE(borders.isNull());
    const QPoint places[] = {area.topLeft() + QPoint(10, 10), area.topLeft() + QPoint(area.width() / 3, 40)};
    int moved = 0;
    for (int i = 0; i < 400; ++i) {
        x.moveAsUser(&w, places[i % 2]);
        const QMargins read = X11WindowFrame::frameMargins(w.windowHandle());
        ASSERT_EQ(read, borders) << "read " << i << ": " << read.left() << " " << read.top() << " " << read.right()
                                 << " " << read.bottom() << ", the frame at " << text(X11WindowFrame::frameRect(w.windowHandle()));
        const QPoint at = X11WindowFrame::frameRect(w.windowHandle()).topLeft();
        moved += at == places[0] || at == places[1];
    }
    // The reads met the moves, not a frame standing still.
    EXPECT_GT(moved, 0);
}
