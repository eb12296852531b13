#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

class XFakeInput;

// A pixel's colour as 0xRRGGBB.
using Rgb = uint32_t;
constexpr Rgb rgb(int r, int g, int b) { return Rgb(r) << 16 | Rgb(g) << 8 | Rgb(b); }
// Whether two colours differ by at most tolerance in each channel.
bool nearRgb(Rgb a, Rgb b, int tolerance);

// The main window's own colours and sizes: the dark page column under the white title strip,
// its tab items, the green the tab of the page on show is filled with and the green of the
// Record button's label.
constexpr Rgb ColumnLine = rgb(0x3a, 0x41, 0x47), Column = rgb(0x2b, 0x31, 0x36), TabSelected = rgb(0x24, 0x8c, 0x4f),
              RecordGreen = rgb(0x20, 0xc0, 0x5b);
constexpr int ColumnWidth = 122, TabsTop = 12, TabHeight = 94, RecordTab = 1;

// The program's windows as the X server shows them to a user: where the main window's client
// area is and what colour a pixel of the screen has, read from the server, never assumed.
class ProgramOnScreen
{
public:
    explicit ProgramOnScreen(const QString &display);
    ~ProgramOnScreen();
    ProgramOnScreen(const ProgramOnScreen &) = delete;
    ProgramOnScreen &operator=(const ProgramOnScreen &) = delete;

    // The main window's client area origin in root coordinates; empty while no such window is
    // mapped and viewable (a minimized one is not).
    std::optional<QPoint> mainWindowOrigin();

    // The windows of process pid the window manager lists and shows, in its order, in root
    // coordinates (client areas).
    struct Window
    {
        xcb_window_t id;
        QRect rect;
    };
    QList<Window> windowsOf(qint64 pid);

    // The shown window of process pid titled so (or "title — Fennix Pro"); 0 while none is.
    xcb_window_t named(qint64 pid, const QString &title);
    bool shows(qint64 pid, const QString &title) { return named(pid, title) != 0; }

    // The colours of a rectangle of the screen, row by row; empty when it cannot be read.
    QList<Rgb> pixels(const QRect &r);
    Rgb pixel(const QPoint &at);

    // The bounding box of the pixels within area whose colour is close to colour; empty when
    // fewer than a handful are.
    QRect pixelsOf(const QRect &area, Rgb colour);

    // A page of the main window's column (0 Download, 1 Record, 2 Convert …) clicked through the
    // X server until the screen shows it chosen: once the window shows its column, and again
    // while the tab does not show chosen (clicking a chosen tab does nothing more). Gives the
    // main window's origin and its page column's top; false with *why when never.
    bool showPage(XFakeInput &input, int page, QPoint &origin, int &columnTop, QString *why);

private:
    xcb_atom_t atom(const char *name);

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};
