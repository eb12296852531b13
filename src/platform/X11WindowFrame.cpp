/*
 * Reads and moves the window manager's frame around a toolkit window by asking the X server
 * directly over the toolkit's XCB connection, and reports frame changes back to callers. frameOf
 * climbs the window tree to the root's child, which frameRect measures and frameMargins compares
 * with the client's own geometry; both turn the server's device pixels into the toolkit's units
 * through scaled(). placeFrame goes the other way, turning device-independent units into device
 * pixels for a move-and-resize client message sent to the root. onFrameChange installs a native
 * event filter that watches property and reparent events and queues the callback on a given
 * context.
 */
#include "platform/X11WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Null unless the application runs on X and the window already has a platform window, so the
// callers below only call winId() on windows that have a native window already.
xcb_connection_t *connectionFor(const QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && window && window->handle() ? x11->connection() : nullptr;
}

// The frame extents set on a window of the application: the window, once the toolkit's own
// handling of the change is done.
class FrameChangeFilter : public QAbstractNativeEventFilter
{
public:
    // context picks the thread the callback runs on and how long calls go on: once it is destroyed
    // the QPointer empties and the filter passes every event through untouched.
    FrameChangeFilter(QObject *context, std::function<void(QWindow *)> changed)
        : m_context(context), m_changed(std::move(changed))
    {
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_context)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        xcb_window_t changed = XCB_WINDOW_NONE;
        // The top bit of response_type marks events that another client sent, so it is masked off
        // to match those and the server's own alike.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            // A property change on any window arrives here; only the frame-extents atom counts.
            // The atom is interned on the first property event, and if interning fails it is tried
            // again on the next one.
            if (property->atom != extentsAtom())
                return false;
            changed = property->window;
            break;
        }
        case XCB_REPARENT_NOTIFY:
            // Framed anew (or let go) by a window manager.
            changed = reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window;
            break;
        default:
            return false;
        }
        // Queued rather than called here: native filters run before the toolkit handles the event,
        // so posting to context's thread lets the toolkit take in the new extents or parent first.
        // The id is matched against top-level windows only when the posted call runs, so a window
        // destroyed meanwhile, or one not of this application, calls nothing.
        QMetaObject::invokeMethod(
            m_context,
            [this, changed] {
                for (QWindow *w : QGuiApplication::topLevelWindows())
                    if (w->handle() && xcb_window_t(w->winId()) == changed)
                        m_changed(w);
            },
            Qt::QueuedConnection);
        // False leaves the event to the toolkit as well.
        return false;
    }

private:
    xcb_atom_t extentsAtom()
    {
        if (m_atom == XCB_ATOM_NONE) {
            auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            xcb_connection_t *c = x11 ? x11->connection() : nullptr;
            static const QByteArray name = "_NET_FRAME_EXTENTS";
            xcb_intern_atom_reply_t *a =
                c ? xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr) : nullptr;
            m_atom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(a);
        }
        return m_atom;
    }
    QPointer<QObject> m_context;
    std::function<void(QWindow *)> m_changed;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
};

} // namespace

void X11WindowFrame::onFrameChange(QObject *context, std::function<void(QWindow *window)> changed)
{
    // Off X nothing is installed, and changed is never called.
    if (!qGuiApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return;
    // Lives as long as the application: the filter asks for its context before each call.
    qGuiApp->installNativeEventFilter(new FrameChangeFilter(context, std::move(changed)));
}

namespace {

// The frame (the client's ancestor that is a child of the root), or none for an unframed window.
xcb_window_t frameOf(xcb_connection_t *c, xcb_window_t client)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t top = client;
    // Walks up parent by parent until the parent is the root. For a client C reparented into frame
    // F under root R, C's parent is F and F's parent is R, so F is returned. A client directly
    // under the root stops at once with top equal to client and counts as unframed.
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        // A failed query, such as for a window already gone, reads as no parent and gives no
        // frame.
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        if (parent == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        if (parent == root)
            break;
        top = parent;
    }
    return top == client ? xcb_window_t(XCB_WINDOW_NONE) : top;
}

QRect scaled(const QRect &r, const QWindow *window)
{
    // Divides device pixels by the window's ratio; a ratio of 1, or one not above 0, leaves the
    // rectangle as it is. Example: ratio 2 turns (100, 40, 800, 600) into (50, 20, 400, 300).
    const qreal ratio = window->devicePixelRatio();
    if (ratio > 0 && ratio != 1.0)
        return QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio).toRect();
    return r;
}

} // namespace

QRect X11WindowFrame::frameRect(const QWindow *window)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return QRect();
    // The frame is a child of the root, so its x and y are already screen coordinates; its border
    // counts on both sides to give the outer size.
    const xcb_window_t top = frameOf(c, xcb_window_t(window->winId()));
    if (top == XCB_WINDOW_NONE)
        return QRect();
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    QRect frame;
    if (g)
        frame = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return scaled(frame, window);
}

QMargins X11WindowFrame::frameMargins(const QWindow *window)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return QMargins();
    const xcb_window_t client = xcb_window_t(window->winId());
    // The frame and the window are read while the server serves nobody else, and the window's
    // place is taken within its frame: a window manager moving or resizing the frame meanwhile
    // would otherwise show its move as borders that changed.
    xcb_grab_server(c);
    const xcb_window_t top = frameOf(c, client);
    // With no frame the grab is undone and flushed before returning, since leaving it held would
    // stop the server from serving any other client.
    if (top == XCB_WINDOW_NONE) {
        xcb_ungrab_server(c);
        xcb_flush(c);
        return QMargins();
    }
    // The three requests are sent while the grab is still held, so the server answers them before
    // it serves anyone else; their replies are read only after the ungrab, which keeps the grab
    // from being held over three round trips.
    const auto frameCookie = xcb_get_geometry(c, top);
    const auto clientCookie = xcb_get_geometry(c, client);
    const auto placeCookie = xcb_translate_coordinates(c, client, top, 0, 0);
    xcb_ungrab_server(c);
    xcb_flush(c);
    xcb_get_geometry_reply_t *f = xcb_get_geometry_reply(c, frameCookie, nullptr);
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, clientCookie, nullptr);
    xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(c, placeCookie, nullptr);
    QRect frame, inside;
    if (f && g && t) {
        // The frame's outer corner is the origin; the window's place is inside the frame's border.
        frame = QRect(0, 0, f->width + 2 * f->border_width, f->height + 2 * f->border_width);
        inside = QRect(t->dst_x + f->border_width, t->dst_y + f->border_width, g->width, g->height);
    }
    std::free(f);
    std::free(g);
    std::free(t);
    // An empty rectangle means a reply failed or a window has no size; the margins are null then.
    if (frame.isEmpty() || inside.isEmpty())
        return QMargins();
    frame = scaled(frame, window);
    inside = scaled(inside, window);
    // Each side is the gap between the outer frame and the window inside it. Example: a borderless
    // frame of 800×630 holding an 800×600 window placed at (0, 30) gives margins 0, 30, 0, 0.
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

void X11WindowFrame::placeFrame(const QWindow *window, const QPoint &topLeft, const QSize &size)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return;
    // The atom is interned on every call, each time a round trip to the server.
    static const QByteArray name = "_NET_MOVERESIZE_WINDOW";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    // Zeroed so the fields not set below go out as zero.
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = xcb_window_t(window->winId());
    m.type = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    // The inverse of scaled(): the caller's device-independent place and size are multiplied by
    // the ratio, so ratio 1.5 turns (100, 200) into (150, 300).
    const qreal ratio = window->devicePixelRatio();
    const QPoint at = (QPointF(topLeft) * ratio).toPoint();
    const QSize extent = (QSizeF(size) * ratio).toSize();
    // North-west gravity (the frame's corner), place and size given, from an application (source 1).
    m.data.data32[0] = 1u | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12);
    m.data.data32[1] = uint32_t(at.x());
    m.data.data32[2] = uint32_t(at.y());
    m.data.data32[3] = uint32_t(extent.width());
    m.data.data32[4] = uint32_t(extent.height());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Sent to the root window, where a window manager hears such requests through substructure
    // redirect; the window named in the message is the client, not its frame.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&m));
    xcb_flush(c);
}
