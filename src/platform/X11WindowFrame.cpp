#include "platform/X11WindowFrame.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

QRect X11WindowFrame::frameRect(const QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || !window || !window->handle())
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
