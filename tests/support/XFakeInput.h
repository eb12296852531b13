#pragma once

// Input through the X server itself (XTest), as a user's mouse gives it: the display's own
// connection ($DISPLAY), and whether a window manager runs on it. Link xcb and xcb-xtest.
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"

#include <QPoint>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

class XFakeInput
{
public:
    XFakeInput() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XFakeInput() { xcb_disconnect(m_c); }
    // The input's own connection, for a look at the screen as the input sees it.
    xcb_connection_t *connection() const { return m_c; }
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

    void click(const QPoint &global)
    {
        press(1, global);
        release(1);
    }
    // Types text, then Return when asked, as keys of the server's own keyboard map (a character
    // on a key's second level with Shift held); a character no key gives (a full-width "？") is
    // put on a spare key first, as a user's input method gives it. False when that cannot be.
    bool type(const QString &text, bool thenReturn = false)
    {
        for (const QChar ch : text) {
            const uint32_t keysym = ch.unicode() < 0x100 ? ch.unicode() : 0x1000000u | ch.unicode();
            Key key = keyFor(keysym);
            if (key.code == 0)
                key = spareKeyFor(keysym);
            if (key.code == 0)
                return false;
            stroke(key);
        }
        if (thenReturn) {
            const Key enter = keyFor(0xff0d); // XK_Return
            if (enter.code == 0)
                return false;
            stroke(enter);
        }
        return true;
    }

    // A letter typed with Control held (Ctrl+Q), as a user's keyboard gives it; false when the
    // server's keyboard map has no key for it.
    bool controlChord(QChar letter)
    {
        const Key key = keyFor(letter.toLower().unicode());
        const Key control = keyFor(0xffe3); // XK_Control_L
        if (key.code == 0 || control.code == 0)
            return false;
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, control.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, control.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
        return true;
    }

    // A key's press and its release as separate steps, by keysym (XK_Escape 0xff1b …): a
    // user's finger holds the key while windows come and go; false when no key gives it.
    bool pressKey(uint32_t keysym) { return fakeKey(XCB_KEY_PRESS, keysym); }
    bool releaseKey(uint32_t keysym) { return fakeKey(XCB_KEY_RELEASE, keysym); }

    // Whether a client holds the pointer (an open menu does), asked by trying to take it: once
    // this says no, the server has handled every grab and release sent before the question.
    bool pointerHeld()
    {
        xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(
            m_c,
            xcb_grab_pointer(m_c, 0, m_root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool taken = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (taken) {
            xcb_ungrab_pointer(m_c, XCB_CURRENT_TIME);
            xcb_flush(m_c);
        }
        return !taken;
    }

    // Down and Return on the menu that drops from a click at `at`: its first item. The keys go
    // only once a menu shows: on a busy machine it is drawn well after the click and keys before
    // it are lost. A pointer held without a menu is the window an item opens, on its way, which
    // the keys would reach and a click be lost on; a menu already shown is not clicked again (the
    // click would close it). The menu takes the pointer as it maps, and a look at the grab just
    // then takes it first and leaves the menu without it for good: the grab is not looked at
    // while the menu comes, and the toolkit gives its open menu the keys with or without it.
    // False, nothing typed, where that window is on its way or no menu came: the caller looks
    // again and asks again.
    bool pickFirstMenuItem(const QPoint &at)
    {
        const auto menuShows = [&] { return ScreenFrames::menuShown(m_c); };
        if (!menuShows()) {
            if (pointerHeld())
                return false;
            click(at);
            if (!TestEnvironment::waitFor(menuShows, 10000))
                return false;
        }
        // The menu's own grab, a moment after it maps, unless a look above took the pointer then.
        TestEnvironment::waitFor([&] { return pointerHeld(); }, 3000);
        for (const uint32_t keysym : {0xff54u, 0xff0du}) { // Down, Return
            pressKey(keysym);
            releaseKey(keysym);
        }
        return true;
    }

    // Whether the server's keyboard focus is on window or a window inside it: where the server
    // sends the next key, whatever the toolkit already believes is in front.
    bool focusWithin(xcb_window_t window)
    {
        xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        xcb_window_t at = focus ? focus->focus : XCB_NONE;
        std::free(focus);
        while (at != XCB_NONE && at != m_root && at != XCB_INPUT_FOCUS_POINTER_ROOT) {
            if (at == window)
                return true;
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
            at = tree ? tree->parent : XCB_NONE;
            std::free(tree);
        }
        return false;
    }

private:
    struct Key
    {
        uint8_t code = 0;
        bool shifted = false;
    };
    // The server's keyboard map: per keysyms for each code from first on.
    struct Mapping
    {
        uint8_t first = 0;
        int per = 0;
        std::vector<xcb_keysym_t> syms;
        int count() const { return per ? int(syms.size()) / per : 0; }
    };
    Mapping mapping()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        Mapping m;
        m.first = setup->min_keycode;
        const int count = setup->max_keycode - m.first + 1;
        xcb_get_keyboard_mapping_reply_t *map =
            xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, m.first, uint8_t(count)), nullptr);
        if (map) {
            m.per = map->keysyms_per_keycode;
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
            m.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        }
        std::free(map);
        return m;
    }
    Key keyFor(uint32_t keysym)
    {
        const Mapping m = mapping();
        Key found;
        for (int k = 0; k < m.count() && found.code == 0; ++k)
            for (int level = 0; level < std::min(m.per, 2) && found.code == 0; ++level)
                if (m.syms[size_t(k * m.per + level)] == keysym)
                    found = {uint8_t(m.first + k), level == 1};
        if (found.code != 0 && found.shifted)
            m_shift = m_shift ? m_shift : keyFor(0xffe1).code; // XK_Shift_L
        return found;
    }
    // A key with no symbol on it, given keysym on all its levels.
    Key spareKeyFor(uint32_t keysym)
    {
        const Mapping m = mapping();
        uint8_t spare = 0;
        // From the top: the low codes are the keyboard's own keys.
        for (int k = m.count() - 1; k >= 0 && spare == 0; --k)
            if (std::all_of(m.syms.begin() + k * m.per, m.syms.begin() + (k + 1) * m.per, [](xcb_keysym_t s) { return s == 0; }))
                spare = uint8_t(m.first + k);
        if (spare == 0)
            return {};
        const std::vector<xcb_keysym_t> given(size_t(m.per), keysym);
        xcb_change_keyboard_mapping(m_c, 1, spare, uint8_t(m.per), given.data());
        xcb_flush(m_c);
        return keyFor(keysym);
    }
    bool fakeKey(uint8_t type, uint32_t keysym)
    {
        const Key key = keyFor(keysym);
        if (key.code == 0)
            return false;
        xcb_test_fake_input(m_c, type, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
        return true;
    }
    void stroke(const Key &key)
    {
        if (key.shifted)
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, m_shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (key.shifted)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, m_shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    uint8_t m_shift = 0;
};
