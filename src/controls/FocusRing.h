#pragma once

#include <QColor>
#include <QRectF>

class QKeyEvent;
class QPainter;
class QWidget;

// The ring a control draws while it has the keyboard: shown once the keys moved the focus in its
// window (Tab, the arrows of a list), gone again after a click there, as a desktop shows where
// the keys act without marking every button the pointer pressed.
namespace FocusRing {

// The ring's colour, one for every control (a check on the screen finds the ring by it); on a
// dark or coloured ground a light line inside it keeps it apart.
inline const QColor Color(24, 120, 220);
inline const QColor LightColor(255, 255, 255);
constexpr qreal Width = 2.0;

// Whether w has the keyboard and its window's focus last moved by key.
bool shows(const QWidget *w);
// The ring just inside r (2 px wide on whole pixels, rounded by radius); onDark adds the light
// line inside it.
void draw(QPainter &p, const QRectF &r, qreal radius = 4, bool onDark = false);
// Marks w's window as moved by key (or by the pointer, keyed false) and repaints the widget
// that has its focus, so the ring comes or goes at once; that widget is also sent an event of
// keyedChangeType() (a control that draws its ring apart from its own paint hears of it so).
void setKeyed(QWidget *w, bool keyed);
int keyedChangeType();
// Space, Return or Enter with no modifier and not repeated: the keys that press a control.
bool isPressKey(const QKeyEvent *event);

} // namespace FocusRing
