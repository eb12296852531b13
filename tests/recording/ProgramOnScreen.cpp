/*
 * Reads what the X server shows over an xcb connection opened in the constructor and closed in the
 * destructor. Window lists come from the root's _NET_CLIENT_LIST, titles from _NET_WM_NAME and
 * owners from _NET_WM_PID, with geometry and root positions asked per window. Screen colours come
 * from GetImage on the root. pixels() feeds pixel(), pixelsOf() and showPage(), windowsOf() feeds
 * named(), and mainWindowOrigin() feeds showPage(). Every reply is freed with std::free, and a
 * null reply counts as absent.
 */
#include "recording/ProgramOnScreen.h"

#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include <cstdlib>
#include <cstring>

namespace {

// Asks for up to 4096 32-bit units of the property. The reply length is in bytes and is divided by
// sizeof(T): three window ids are 12 bytes, giving 3 entries. A null reply gives an empty list.
template <class T>
QList<T> property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    QList<T> out;
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr);
    if (r) {
        const T *v = static_cast<const T *>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / int(sizeof(T));
        for (int i = 0; i < n; ++i)
            out << v[i];
    }
    std::free(r);
    return out;
}

} // namespace

bool nearRgb(Rgb a, Rgb b, int tolerance)
{
    // Compares red, green and blue bytes one at a time; 0x102030 against 0x122030 with tolerance 8
    // passes, since a difference equal to the tolerance is allowed.
    for (const int shift : {16, 8, 0})
        if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > tolerance)
            return false;
    return true;
}

ProgramOnScreen::ProgramOnScreen(const QString &display) : m_c(xcb_connect(qPrintable(display), nullptr))
{
    // m_root stays 0 when the connection failed; the first screen's root is used otherwise.
    if (!xcb_connection_has_error(m_c))
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

ProgramOnScreen::~ProgramOnScreen() { xcb_disconnect(m_c); }

// Returns the first window in client-list order whose title starts with the program's name and
// that is viewable and at least 780 wide. Its client-area corner (0,0) is translated into root
// coordinates.
std::optional<QPoint> ProgramOnScreen::mainWindowOrigin()
{
    const xcb_atom_t list = atom("_NET_CLIENT_LIST"), name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    for (const xcb_window_t w : property<xcb_window_t>(m_c, m_root, list, XCB_ATOM_WINDOW)) {
        const QList<char> title = property<char>(m_c, w, name, utf8);
        // Its title is the program's name; its other windows' end with it.
        if (!QByteArray(title.constData(), title.size()).startsWith("Fennix Pro"))
            continue;
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        // The main window is the wide one; at 800x600 it is nearly the screen's width.
        const bool main = viewable && g && g->width >= 780;
        std::free(g);
        if (!main)
            continue;
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        // A window whose position cannot be read is skipped, not reported.
        if (!t)
            continue;
        const QPoint at(t->dst_x, t->dst_y);
        std::free(t);
        return at;
    }
    return std::nullopt;
}

QList<ProgramOnScreen::Window> ProgramOnScreen::windowsOf(qint64 pid)
{
    QList<Window> out;
    const xcb_atom_t list = atom("_NET_CLIENT_LIST"), owner = atom("_NET_WM_PID");
    for (const xcb_window_t w : property<xcb_window_t>(m_c, m_root, list, XCB_ATOM_WINDOW)) {
        const QList<uint32_t> pids = property<uint32_t>(m_c, w, owner, XCB_ATOM_CARDINAL);
        // Only the first _NET_WM_PID value is compared, against pid cut to 32 bits.
        if (pids.isEmpty() || pids.first() != uint32_t(pid))
            continue;
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        // Windows missing any of the three replies, or not viewable, are left out.
        if (viewable && g && t)
            out << Window{w, QRect(t->dst_x, t->dst_y, g->width, g->height)};
        std::free(g);
        std::free(t);
    }
    return out;
}

xcb_window_t ProgramOnScreen::named(qint64 pid, const QString &title)
{
    const xcb_atom_t name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    for (const Window &w : windowsOf(pid)) {
        const QList<char> text = property<char>(m_c, w.id, name, utf8);
        const QString shown = QString::fromUtf8(text.constData(), text.size());
        // The first window in windowsOf() order whose title is exactly title, or title followed by
        // the em-dash suffix, wins.
        if (shown == title || shown == title + QStringLiteral(" \u2014 Fennix Pro"))
            return w.id;
    }
    return 0;
}

QList<Rgb> ProgramOnScreen::pixels(const QRect &r)
{
    QList<Rgb> out;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
        nullptr);
    // Requires depth 24 and four bytes per pixel with no row padding; a 2x1 rectangle needs at
    // least 8 bytes. Bytes are read as blue, green, red per pixel, and anything else gives an
    // empty list.
    if (image && image->depth == 24 && xcb_get_image_data_length(image) >= r.width() * r.height() * 4) {
        const uint8_t *p = xcb_get_image_data(image);
        out.reserve(qsizetype(r.width()) * r.height());
        for (int i = 0; i < r.width() * r.height(); ++i)
            out << rgb(p[i * 4 + 2], p[i * 4 + 1], p[i * 4]);
    }
    std::free(image);
    return out;
}

Rgb ProgramOnScreen::pixel(const QPoint &at)
{
    const QList<Rgb> one = pixels(QRect(at, QSize(1, 1)));
    // An unreadable pixel reads as 0, the same as black.
    return one.isEmpty() ? 0 : one.first();
}

QRect ProgramOnScreen::pixelsOf(const QRect &area, Rgb colour)
{
    const QList<Rgb> seen = pixels(area);
    QRect box;
    int count = 0;
    for (int i = 0; i < seen.size(); ++i) {
        if (!nearRgb(seen.at(i), colour, 8))
            continue;
        // Index i maps back to area coordinates row by row: with width 10, i = 23 is x + 3, y + 2.
        box |= QRect(area.x() + i % area.width(), area.y() + i / area.width(), 1, 1);
        ++count;
    }
    // Fewer than 8 matching pixels, including an unreadable area, give a null rectangle.
    return count >= 8 ? box : QRect();
}

bool ProgramOnScreen::showPage(XFakeInput &input, int page, QPoint &origin, int &columnTop, QString *why)
{
    // Reset to -1 so the scan below runs. Once a row is found, the loop stops and the wait ends.
    columnTop = -1;
    // Placed, painted, and the page column under the title strip, wherever the menu bar ends.
    const bool shown = TestEnvironment::waitFor(
        [&] {
            const std::optional<QPoint> at = mainWindowOrigin();
            if (!at)
                return false;
            origin = *at;
            // A 1x200 column two pixels in from the client area's left edge. The first row exactly
            // ColumnLine or Column becomes columnTop in root coordinates.
            const QList<Rgb> column = pixels(QRect(origin + QPoint(2, 0), QSize(1, 200)));
            for (int y = 0; y < column.size() && columnTop < 0; ++y)
                if (column[y] == ColumnLine || column[y] == Column)
                    columnTop = origin.y() + y;
            return columnTop >= 0;
        },
        60000);
    if (!shown) {
        *why = QStringLiteral("the main window never showed its page column");
        return false;
    }
    // For page 1 with columnTop 100, the tab spans y 206 to 299 and x origin to origin + 121; its
    // corner probe is at y 209.
    const QRect tab(origin.x(), columnTop + TabsTop + page * TabHeight, ColumnWidth, TabHeight);
    const QPoint corner = tab.topLeft() + QPoint(3, 3);
    const bool chosen = TestEnvironment::waitFor(
        [&] {
            if (pixel(corner) == TabSelected)
                return true;
            // A click is sent only while the corner is not yet green. Each click gets up to 5 s to
            // show, and clicks repeat within the 60 s.
            input.click(tab.center());
            return TestEnvironment::waitFor([&] { return pixel(corner) == TabSelected; }, 5000);
        },
        60000);
    if (!chosen)
        *why = QStringLiteral("the tab of page %1 never showed as chosen").arg(page);
    return chosen;
}

xcb_atom_t ProgramOnScreen::atom(const char *name)
{
    // only_if_exists is 0, so a missing atom is created; a failed reply gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}
