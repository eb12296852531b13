// A window of known colours for the region recorder's tests, as another program's window under
// the region: four quarters of even colours (KnownColours below) and, in the middle, a square
// that turns from red to yellow and back five times a second, so a take shows whether its
// frames are live. Arguments: x y width height, in root coordinates: a window the window
// manager keeps there, without a frame, below the windows mapped after it. Like a toolkit's
// window it has no background of its own and draws itself when exposed. Prints "shown <x> <y>"
// with where it is once it is on the screen.
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t Quarters[] = {0x00a000, 0x0000c8, 0xc8c8c8, 0x00a0a0};
constexpr uint32_t SquareOn = 0xdc0000, SquareOff = 0xe6e600;
constexpr int SquareSize = 80;

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    const auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    // Where the user put it (USPosition), at its size, and without the manager's frame.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 8; // USPosition, USSize, PSize
    hints[1] = uint32_t(x), hints[2] = uint32_t(y), hints[3] = uint32_t(w), hints[4] = uint32_t(h);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const uint32_t motif[5] = {2, 0, 0, 0, 0}; // decorations: none
    const xcb_atom_t motifHints = atom("_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32, 5, motif);
    const char title[] = "Known colours";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    bool on = false;
    const auto fill = [&](uint32_t colour, int rx, int ry, int rw, int rh) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{int16_t(rx), int16_t(ry), uint16_t(rw), uint16_t(rh)};
        xcb_poly_fill_rectangle(c, window, gc, 1, &r);
    };
    const auto square = [&] { fill(on ? SquareOn : SquareOff, w / 2 - SquareSize / 2, h / 2 - SquareSize / 2, SquareSize, SquareSize); };
    const auto paint = [&] {
        fill(Quarters[0], 0, 0, w / 2, h / 2);
        fill(Quarters[1], w / 2, 0, w - w / 2, h / 2);
        fill(Quarters[2], 0, h / 2, w / 2, h - h / 2);
        fill(Quarters[3], w / 2, h / 2, w - w / 2, h - h / 2);
        square();
    };
    xcb_map_window(c, window);
    xcb_flush(c);
    bool shown = false;
    for (;;) {
        bool exposed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            exposed = exposed || (event->response_type & 0x7f) == XCB_EXPOSE;
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 0;
        if (exposed)
            paint();
        if (exposed && !shown) {
            xcb_translate_coordinates_reply_t *at =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
            if (at) {
                std::printf("shown %d %d\n", at->dst_x, at->dst_y);
                std::fflush(stdout);
                shown = true;
            }
            std::free(at);
        }
        pollfd events{xcb_get_file_descriptor(c), POLLIN, 0};
        // The square's turn comes every 200 ms; an exposure is drawn at once. A window manager
        // still taking the screen may drop the request to map the window: it is asked again.
        if (poll(&events, 1, 200) == 0) {
            on = !on;
            square();
            if (!shown)
                xcb_map_window(c, window);
        }
        xcb_flush(c);
    }
}
