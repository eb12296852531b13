#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRegion>

class QWindow;

// Tells when an area of the X screen has been drawn again, through the DAMAGE extension on the
// root window, which reports whatever any client draws (or the server paints for it). Without a
// compositor, the windows under a see-through window that cuts itself down must draw what it
// uncovers themselves, and until they do the screen keeps what it showed there before (or the
// background the server gives them); with one, the compositor draws the screen again. Off X, or
// without the extension, nothing is watched. Main thread.
class X11ScreenDamage : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11ScreenDamage(QObject *parent = nullptr);
    ~X11ScreenDamage() override;

    // Starts watching area (root coordinates, device pixels) from now on: drawing done before
    // this call does not count. With uncovering (the window about to cut itself down off the
    // area; only the part of it the window covers now is watched), drawing counts once the
    // cut is on the screen (where a window manager framed the
    // window, once the manager has cut its frame down too), and only what the windows under
    // it draw themselves after it: the bare desktop and the backgrounds the server paints as
    // it uncovers them are there at once. False, watching nothing, off X or without the
    // extension, or for an empty area (or nothing of it covered).
    bool watch(const QRegion &area, QWindow *uncovering = nullptr);
    void stop();
    bool isWatching() const { return m_damage != 0; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Every part of the area watched has been drawn since watch() (and the cut).
    void drawn();

private:
    void take(const QRegion &drawnNow);

    uint32_t m_damage = 0;
    uint8_t m_damageEvent = 0;
    uint8_t m_shapeEvent = 0;
    // The request after which drawing counts (sequence numbers of this program's connection).
    uint16_t m_since = 0;
    // The top-level window whose cut is awaited (the manager's frame, or the window itself);
    // 0 once it is on the screen, or without one.
    uint32_t m_top = 0;
    uint32_t m_selected = 0; // whose shape changes this program asked to hear
    bool m_afterCut = false; // drawing counts only after the cut's moment
    uint32_t m_cutTime = 0;  // the server's time of the cut (ms)
    QRegion m_area;
    QRegion m_windows; // the part of the area other windows show
    QRegion m_left;
};
