#include "platform/X11WindowFrame.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t *connectionFor(const QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && window && window->handle() ? x11->connection() : nullptr;
}

} // namespace

QRect X11WindowFrame::frameRect(const QWindow *window)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return QRect();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The frame is the client's ancestor that is a child of the root.
    xcb_window_t top = xcb_window_t(window->winId());
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        if (parent == XCB_WINDOW_NONE)
            return QRect();
        if (parent == root)
            break;
        top = parent;
    }
    if (top == xcb_window_t(window->winId()))
        return QRect();
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    QRect frame;
    if (g)
        frame = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    const qreal ratio = window->devicePixelRatio();
    if (ratio > 0 && ratio != 1.0)
        frame = QRectF(QPointF(frame.topLeft()) / ratio, QSizeF(frame.size()) / ratio).toRect();
    return frame;
}

void X11WindowFrame::placeFrame(const QWindow *window, const QPoint &topLeft, const QSize &size)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return;
    static const QByteArray name = "_NET_MOVERESIZE_WINDOW";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = xcb_window_t(window->winId());
    m.type = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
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
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&m));
    xcb_flush(c);
}
