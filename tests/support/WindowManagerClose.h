#pragma once

// What the close button of a window's title bar (or Alt+F4) does: the window manager is asked
// to close the window (_NET_CLOSE_WINDOW) and asks the window in turn (WM_DELETE_WINDOW), as
// with every real close. Header-only; link xcb. Uses DISPLAY.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline bool askWindowManagerToClose(uint32_t window)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    bool sent = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_CLOSE_WINDOW";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (atom) {
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = window;
            e.type = atom->atom;
            e.data.data32[0] = XCB_CURRENT_TIME;
            e.data.data32[1] = 2; // from a pager: carried out at once
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&e));
            // A round trip: the request has reached the server before the connection goes.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            sent = true;
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return sent;
}
