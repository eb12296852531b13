/*
 * Moves Tab and Shift+Tab focus through a window's controls line by line, and keeps each window's
 * keyed mark for the focus ring. install sets up one application filter and tags the windows that
 * opt in. On each Tab the filter asks next for a target, and next rebuilds the whole order from
 * order, so a control that is hidden, disabled or newly added counts at once.
 */
#include "controls/ReadingOrderFocus.h"

#include "controls/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>

namespace {

// Set to true by install; the filter reorders Tab only in windows that carry it.
const char ReadingOrder[] = "fennixReadingOrderFocus";

// Inside a list's rows (the rows' own buttons), or inside a web page.
bool insideRowsOrPage(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (p->inherits("QWebEngineView"))
            return true;
        const auto *view = qobject_cast<const QAbstractItemView *>(p->parentWidget());
        // Only the viewport of an item view whose model has rows hides its widgets; with zero rows
        // they stay reachable.
        if (view && p == view->viewport() && view->model() && view->model()->rowCount() > 0)
            return true;
    }
    return false;
}

bool reachable(const QWidget *w, const QWidget *window)
{
    // A widget with a focus proxy is skipped, so only its proxy can be listed.
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
           && w->window() == window && !insideRowsOrPage(w, window);
}

// A widget that keeps Tab for itself while it has the keyboard.
bool keepsTab(const QWidget *w)
{
    if (const auto *edit = qobject_cast<const QTextEdit *>(w))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->inherits("QWebEngineView"))
            return true;
    return false;
}

} // namespace

void ReadingOrderFocus::install(QWidget *window)
{
    // The filter is made once, is parented to the application, and is not made before an
    // application object exists.
    static QPointer<ReadingOrderFocus> filter;
    if (!filter && qApp) {
        filter = new ReadingOrderFocus(qApp);
        qApp->installEventFilter(filter);
    }
    if (window)
        window->setProperty(ReadingOrder, true);
}

QList<QWidget *> ReadingOrderFocus::order(const QWidget *window)
{
    struct Entry
    {
        QWidget *w;
        QRect r;
    };
    QList<Entry> entries;
    if (!window)
        return {};
    for (QWidget *w : window->findChildren<QWidget *>())
        if (reachable(w, window))
            entries.append({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.r.top() != b.r.top() ? a.r.top() < b.r.top() : a.r.left() < b.r.left();
    });
    // Lines: a control whose top lies within the line's height (the lowest control's of the line,
    // so a tall column beside a row of buttons never takes in what stands below them) joins it.
    struct Line
    {
        int top;
        int height;
        QList<Entry> entries;
    };
    QList<Line> lines;
    for (const Entry &e : std::as_const(entries)) {
        if (!lines.isEmpty()) {
            Line &last = lines.last();
            // Example: a 200-high column and a 20-high button, both at top 10, start one line
            // whose height shrinks to 20; a control at top 25 joins it, and one at top 30 starts a
            // new line.
            if (e.r.top() < last.top + last.height) {
                last.entries.append(e);
                last.height = std::min(last.height, e.r.height());
                continue;
            }
        }
        // A zero-height control still opens a line one unit high, so controls at its top can join
        // it.
        lines.append({e.r.top(), std::max(1, e.r.height()), {e}});
    }
    QList<QWidget *> out;
    for (Line &line : lines) {
        std::stable_sort(line.entries.begin(), line.entries.end(), [](const Entry &a, const Entry &b) { return a.r.left() < b.r.left(); });
        for (const Entry &e : std::as_const(line.entries))
            out.append(e.w);
    }
    return out;
}

QWidget *ReadingOrderFocus::next(const QWidget *window, const QWidget *from, bool forward)
{
    const QList<QWidget *> controls = order(window);
    if (controls.isEmpty())
        return nullptr;
    // The control that has the keyboard, or holds the widget that has it.
    qsizetype at = -1;
    // Climbs from the focused widget, so focus inside a composite control still finds that
    // control.
    for (const QWidget *w = from; w && at < 0; w = w->parentWidget()) {
        at = controls.indexOf(const_cast<QWidget *>(w));
        if (w == window)
            break;
    }
    if (at < 0)
        return forward ? controls.first() : controls.last();
    const qsizetype n = controls.size();
    // Adding n - 1 steps back one without going negative: with five controls, going backward from
    // index 0 gives (0 + 4) % 5 = 4, the last.
    return controls.at((at + (forward ? 1 : n - 1)) % n);
}

bool ReadingOrderFocus::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    QWidget *window = w->window();
    if (type == QEvent::MouseButtonPress) {
        // A press unmarks its window for the focus ring and still goes on to the widget.
        FocusRing::setKeyed(window, false);
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Keys come to the widget with the keyboard first; the filter sees them there once.
    if (w != QApplication::focusWidget() && QApplication::focusWidget())
        return false;
    // Every window is marked on Tab, even one that did not ask for reading order.
    FocusRing::setKeyed(window, true);
    if (!window->property(ReadingOrder).toBool() || keepsTab(w))
        return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    // Returning true keeps the toolkit from moving focus a second time.
    if (QWidget *to = next(window, QApplication::focusWidget(), forward)) {
        to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}
