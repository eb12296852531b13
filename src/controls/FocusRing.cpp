/*
 * Helpers that let controls show a keyboard focus ring only after keys moved the focus. The window
 * attribute set by setKeyed() is the shared state that shows() reads when a control paints.
 */
#include "controls/FocusRing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace FocusRing {

bool shows(const QWidget *w)
{
    return w && w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void draw(QPainter &p, const QRectF &r, qreal radius, bool onDark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1.0);
    p.setBrush(Qt::NoBrush);
    // On whole pixels the ring's straight sides are drawn in its own colour, unblended.
    const QRectF whole = QRectF(r.toAlignedRect());
    const qreal inset = Width / 2;
    p.setPen(QPen(Color, Width));
    p.drawRoundedRect(whole.adjusted(inset, inset, -inset, -inset), radius, radius);
    if (onDark) {
        p.setPen(QPen(LightColor, 1));
        // The inset of Width + 0.5 centres the 1-pixel light line on the pixel just inside the
        // ring, and its radius shrinks to match without going below 0.
        p.drawRoundedRect(whole.adjusted(Width + 0.5, Width + 0.5, -Width - 0.5, -Width - 0.5), qMax(0.0, radius - Width),
                          qMax(0.0, radius - Width));
    }
    p.restore();
}

void setKeyed(QWidget *w, bool keyed)
{
    if (!w)
        return;
    QWidget *window = w->window();
    // Returning early when nothing changed avoids a repaint and a duplicate event.
    if (window->testAttribute(Qt::WA_KeyboardFocusChange) == keyed)
        return;
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyed);
    if (QWidget *focus = window->focusWidget()) {
        focus->update();
        QEvent changed{QEvent::Type(keyedChangeType())};
        QCoreApplication::sendEvent(focus, &changed);
    }
}

bool isPressKey(const QKeyEvent *event)
{
    const int key = event->key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat();
}

int keyedChangeType()
{
    // The type is registered once, on the first call, and the same number is returned from then
    // on.
    static const int type = QEvent::registerEventType();
    return type;
}

} // namespace FocusRing
