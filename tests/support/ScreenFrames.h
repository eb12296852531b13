#pragma once

// Where a window stands as the X server and its window manager show it to a user: the client
// area and the manager's frame around it in root coordinates, and the work area the manager
// publishes. Header-only; link xcb.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace ScreenFrames {

inline xcb_atom_t atomNamed(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A property's values as items of T (window ids, cardinals, the bytes of a name).
template <class T>
QList<T> values(xcb_connection_t *c, xcb_window_t w, const char *name, xcb_atom_t type)
{
    QList<T> out;
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atomNamed(c, name), type, 0, 4096), nullptr);
    if (r) {
        const T *v = static_cast<const T *>(xcb_get_property_value(r));
        out = QList<T>(v, v + xcb_get_property_value_length(r) / int(sizeof(T)));
    }
    std::free(r);
    return out;
}

inline xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A window's rectangle, its border included, in root coordinates; empty when it is gone.
inline QRect rootRect(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, rootOf(c), 0, 0), nullptr);
    QRect r;
    if (g && t)
        r = QRect(t->dst_x - g->border_width, t->dst_y - g->border_width, g->width + 2 * g->border_width,
                  g->height + 2 * g->border_width);
    std::free(g);
    std::free(t);
    return r;
}

// The manager's frame around a client: its ancestor that is a child of the root (the client
// itself when nothing framed it).
inline QRect frameRect(xcb_connection_t *c, xcb_window_t client)
{
    xcb_window_t top = client;
    for (;;) {
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        const xcb_window_t parent = t ? t->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(t);
        if (parent == XCB_WINDOW_NONE || parent == rootOf(c))
            break;
        top = parent;
    }
    return rootRect(c, top);
}

// The work area of the first desktop (_NET_WORKAREA); empty when the manager gives none.
inline QRect workArea(xcb_connection_t *c)
{
    const QList<uint32_t> v = values<uint32_t>(c, rootOf(c), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    return v.size() >= 4 ? QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])) : QRect();
}

// The client the window manager lists (_NET_CLIENT_LIST) whose title is title, or whose title
// starts with it and the program's name the desktop adds ("Paste URL — Fennix Pro"); none when
// none is shown.
inline xcb_window_t clientNamed(xcb_connection_t *c, const QString &title)
{
    for (const xcb_window_t w : values<xcb_window_t>(c, rootOf(c), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const QList<char> name = values<char>(c, w, "_NET_WM_NAME", atomNamed(c, "UTF8_STRING"));
        const QString shown = QString::fromUtf8(name.constData(), name.size());
        if (shown == title || shown.startsWith(title + QStringLiteral(" \u2014 ")))
            return w;
    }
    return XCB_WINDOW_NONE;
}

// The windows shown that no manager frames (menus, tips, overlays), in stacking order.
inline QList<xcb_window_t> unframedWindows(xcb_connection_t *c)
{
    QList<xcb_window_t> out;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootOf(c)), nullptr);
    const int count = tree ? xcb_query_tree_children_length(tree) : 0;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_query_tree_children(tree)[i];
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
            out << w;
        std::free(a);
    }
    std::free(tree);
    return out;
}

// Whether a menu shows: a window of a program's toolkit (it has a class) that the manager does
// not frame and that is no tooltip (one over the button that opened the menu is such a window
// too). A menu says it is one where its toolkit marks it so; Qt 6.4 leaves its own typed normal.
inline bool menuShown(xcb_connection_t *c)
{
    const xcb_atom_t menuTypes[] = {atomNamed(c, "_NET_WM_WINDOW_TYPE_POPUP_MENU"), atomNamed(c, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"),
                                    atomNamed(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
    const xcb_atom_t tooltip = atomNamed(c, "_NET_WM_WINDOW_TYPE_TOOLTIP");
    const QList<xcb_window_t> unframed = unframedWindows(c);
    return std::any_of(unframed.begin(), unframed.end(), [&](xcb_window_t w) {
        if (values<char>(c, w, "WM_CLASS", XCB_ATOM_STRING).isEmpty())
            return false;
        const QList<xcb_atom_t> types = values<xcb_atom_t>(c, w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        return !types.contains(tooltip) && std::any_of(std::begin(menuTypes), std::end(menuTypes), [&](xcb_atom_t t) { return types.contains(t); });
    });
}

// The windows shown that no manager frames, each as "class type x,y wxh", for a test to say
// what stood on the screen when a menu or an overlay did not come.
inline QStringList unframedShown(xcb_connection_t *c)
{
    QStringList out;
    for (const xcb_window_t w : unframedWindows(c)) {
        const QList<char> klass = values<char>(c, w, "WM_CLASS", XCB_ATOM_STRING);
        QStringList types;
        for (const xcb_atom_t t : values<xcb_atom_t>(c, w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)) {
            xcb_get_atom_name_reply_t *n = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, t), nullptr);
            if (n)
                types << QString::fromLatin1(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n));
            std::free(n);
        }
        const QRect r = rootRect(c, w);
        out << QStringLiteral("%1 %2 %3,%4 %5x%6")
                   .arg(QString::fromLatin1(klass.constData(), int(qstrnlen(klass.constData(), size_t(klass.size())))),
                        types.join(QLatin1Char('+')))
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height());
    }
    return out;
}

} // namespace ScreenFrames
