#pragma once

// Input through the X server itself (XTest), as a user's mouse gives it: the display's own
// connection ($DISPLAY), and whether a window manager runs on it. Link xcb and xcb-xtest.
#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

class XFakeInput
{
public:
    XFakeInput() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XFakeInput() { xcb_disconnect(m_c); }
    XFakeInput(const XFakeInput &) = delete;
    XFakeInput &operator=(const XFakeInput &) = delete;

    bool ok() const { return m_root != 0; }

    bool hasWindowManager() const
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 1, sizeof name - 1, name), nullptr);
        if (!atom)
            return false;
        const xcb_atom_t check = atom->atom;
        std::free(atom);
        if (check == XCB_ATOM_NONE)
            return false;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool present = reply && xcb_get_property_value_length(reply) == 4;
        std::free(reply);
        return present;
    }

    // The pointer moved to global, as a user's hand moves it.
    void move(const QPoint &global)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(global.x()), int16_t(global.y()), 0);
        xcb_flush(m_c);
    }
    // The pointer brought in from the screen's corner to rest at global, moving a pixel there as
    // a hand does (a tip shows once the pointer rests on a widget that moved under it).
    void restAt(const QPoint &global)
    {
        move(QPoint(0, 0));
        move(global);
        move(global + QPoint(1, 0));
    }
    void rightClick(const QPoint &global)
    {
        press(3, global);
        release(3);
    }
    // A press and its release as separate steps: a user's finger holds the button a while.
    void press(int button, const QPoint &global)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(global.x()), int16_t(global.y()), 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }
    void release(int button)
    {
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};
