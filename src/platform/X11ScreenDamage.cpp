#include "platform/X11ScreenDamage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window a window manager framed window in: its top-level ancestor under the root; window
// itself when nothing framed it.
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_window_t at = window;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
        if (!tree)
            return window;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_NONE)
            return at;
        at = parent;
    }
    return window;
}

// What of the screen (root coordinates) a top-level window shows, by its bounding shape.
QRegion shownBy(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_shape_get_rectangles_reply_t *shape =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    QRegion shown;
    if (geometry && shape) {
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(shape);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape); ++i)
            shown += QRect(geometry->x + r[i].x, geometry->y + r[i].y, r[i].width, r[i].height);
    }
    std::free(geometry);
    std::free(shape);
    return shown;
}

// Where the root's viewable top-level windows other than except lie (root coordinates).
QRegion windowsBut(xcb_connection_t *c, xcb_window_t root, xcb_window_t except)
{
    QRegion windows;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == except)
            continue;
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        std::free(a);
        if (!shown)
            continue;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (g)
            windows += QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        std::free(g);
    }
    std::free(tree);
    return windows;
}

// Whether the event came after the request with sequence since: sequence numbers run on in 16
// bits, and a later one is at most half their range on.
bool after(uint16_t sequence, uint16_t since) { return int16_t(uint16_t(sequence - since)) >= 0; }

} // namespace

X11ScreenDamage::X11ScreenDamage(QObject *parent) : QObject(parent) {}

X11ScreenDamage::~X11ScreenDamage() { stop(); }

bool X11ScreenDamage::watch(const QRegion &area, QWindow *uncovering)
{
    stop();
    xcb_connection_t *c = connection();
    if (!c || area.isEmpty())
        return false;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present)
        return false;
    // The extension answers only once its version has been asked.
    xcb_damage_query_version_reply_t *version = xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr);
    if (!version)
        return false;
    std::free(version);
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_top = m_selected = 0;
    m_afterCut = false;
    m_area = m_left = area;
    if (uncovering) {
        const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
        if (shape && shape->present) {
            m_shapeEvent = shape->first_event + XCB_SHAPE_NOTIFY;
            m_top = topLevelOf(c, xcb_window_t(uncovering->winId()));
            // Only what the window covers now is uncovered: the rest of the area holds still.
            m_area = m_left = area.intersected(shownBy(c, m_top));
            if (m_area.isEmpty()) {
                m_top = 0;
                return false;
            }
            m_selected = m_top;
            xcb_shape_select_input(c, m_top, 1);
            m_windows = windowsBut(c, root, m_top).intersected(m_area);
        }
    }
    m_damage = xcb_generate_id(c);
    // Each drawing reported as it is done: what the new object reports of the screen as it
    // stood comes before the mark.
    xcb_damage_create(c, m_damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    m_since = uint16_t(xcb_get_input_focus(c).sequence);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void X11ScreenDamage::stop()
{
    if (m_damage == 0)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t *c = connection()) {
        xcb_damage_destroy(c, m_damage);
        if (m_selected != 0)
            xcb_shape_select_input(c, m_selected, 0);
        xcb_flush(c);
    }
    m_damage = 0;
    m_top = m_selected = 0;
    m_left = m_area = m_windows = QRegion();
}

void X11ScreenDamage::take(const QRegion &drawnNow)
{
    m_left -= drawnNow;
    if (!m_left.isEmpty())
        return;
    stop();
    emit drawn();
}

bool X11ScreenDamage::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_damage == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (m_top != 0 && type == m_shapeEvent) {
        const auto *shaped = reinterpret_cast<const xcb_shape_notify_event_t *>(event);
        // The cut is on the screen once the top-level window no longer shows the area (a change
        // the manager was late with, made before, may come first). The server painted the
        // bare desktop and the windows' backgrounds there as it did it; the windows draw the
        // rest themselves after it.
        if (shaped->affected_window == m_top && shaped->shape_kind == XCB_SHAPE_SK_BOUNDING && after(shaped->sequence, m_since)) {
            xcb_connection_t *c = connection();
            if (c && !shownBy(c, m_top).intersects(m_area)) {
                m_top = 0;
                m_afterCut = true;
                m_cutTime = shaped->server_time;
                m_left = m_windows;
                take(QRegion());
            }
        }
        return false;
    }
    if (type != m_damageEvent)
        return false;
    const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
    if (notify->damage != m_damage)
        return false;
    // Server times are milliseconds running on in 32 bits.
    const bool afterCut = !m_afterCut || int32_t(notify->timestamp - m_cutTime) > 0;
    if (m_top == 0 && after(notify->sequence, m_since) && afterCut)
        take(QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height));
    return true;
}
