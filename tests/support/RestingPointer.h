#pragma once

// A pointer resting as a hand rests it, moving a pixel or two, and the tip judged by the events
// the application has had, never by time: the motions delivered, then the application asking
// for the tip again. Link xcb and xcb-xtest (XFakeInput).
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "support/XFakeInput.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

namespace RestingPointer {

// What the application was given: the pointer's last motion, and how often it asked for a tip
// since. Filters installed last see events first, so this sees a tip asked for even when the
// tip filter takes it.
class Events : public QObject
{
public:
    Events() { QCoreApplication::instance()->installEventFilter(this); }
    ~Events() override { QCoreApplication::instance()->removeEventFilter(this); }
    QPoint lastMove;
    QString lastMovedOver; // the class of the widget the last motion went to
    int asksSinceMove = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove) {
            lastMove = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            lastMovedOver = QString::fromLatin1(watched->metaObject()->className());
            asksSinceMove = 0;
        } else if (event->type() == QEvent::ToolTip) {
            ++asksSinceMove;
        }
        return false;
    }
};

// Moves the pointer through points (none where it is now) and returns once the application has
// had the last motion and asked for the tip there, and its posted events are done. Empty when
// so; otherwise what did not come.
inline QString moveAndSettle(XFakeInput &x, const QList<QPoint> &points)
{
    Events events;
    for (const QPoint &point : points)
        x.move(point);
    if (!QTest::qWaitFor([&] { return events.lastMove == points.last() && events.asksSinceMove > 0; }, 30000))
        return QStringLiteral("the pointer moved to %1,%2; the last motion the application had was to %3,%4 (over a "
                              "%6), and it asked for a tip %5 times since")
            .arg(points.last().x())
            .arg(points.last().y())
            .arg(events.lastMove.x())
            .arg(events.lastMove.y())
            .arg(events.asksSinceMove)
            .arg(events.lastMovedOver);
    return TestEnvironment::drainPostedEvents() ? QString() : QStringLiteral("posted events kept coming");
}

// What is wrong with where the tip shown stands for the pointer at pointer: none shown, running
// off its screen or under the pointer. Empty when nothing is.
inline QString placeProblem(const QPoint &pointer)
{
    const QLabel *tip = WindowTexts::shownTip();
    if (!tip)
        return QStringLiteral("no tip is shown");
    const QRect frame = tip->frameGeometry();
    const QRect screen = tip->screen()->geometry();
    const QString where = QStringLiteral("%1x%2 at %3,%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y());
    if (!screen.contains(frame))
        return QStringLiteral("the tip %1 runs off the screen %2x%3").arg(where).arg(screen.width()).arg(screen.height());
    if (frame.contains(pointer))
        return QStringLiteral("the tip %1 is under the pointer at %2,%3").arg(where).arg(pointer.x()).arg(pointer.y());
    return QString();
}

// Hides the last tip, brings the pointer to rest at at as a hand does and judges the tip that
// shows: beside the pointer inside its screen as it comes, and still so once the pointer has
// moved a pixel or two and the application has asked for the tip again (the pointer ends at
// at + (4, 0)). Empty when so; otherwise what is wrong.
inline QString restOn(XFakeInput &x, const QPoint &at)
{
    if (!WindowTexts::hideTip())
        return QStringLiteral("the last tip stayed");
    x.restAt(at);
    if (!QTest::qWaitFor([] { return WindowTexts::shownTip() != nullptr; }, 15000))
        return QStringLiteral("no tip showed");
    if (!TestEnvironment::drainPostedEvents())
        return QStringLiteral("posted events kept coming");
    if (const QString problem = placeProblem(at + QPoint(1, 0)); !problem.isEmpty())
        return QStringLiteral("as it showed, ") + problem;
    if (const QString problem = moveAndSettle(x, {at + QPoint(3, 0), at + QPoint(2, 1), at + QPoint(4, 0)}); !problem.isEmpty())
        return problem;
    if (const QString problem = placeProblem(at + QPoint(4, 0)); !problem.isEmpty())
        return QStringLiteral("once the pointer rested, ") + problem;
    return QString();
}

} // namespace RestingPointer
