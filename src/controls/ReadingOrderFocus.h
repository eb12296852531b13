#pragma once

#include <QList>
#include <QObject>

class QWidget;

// Tab and Shift+Tab in a window that asks for it go through its controls in reading order:
// line by line from the top, left to right within a line, whatever order the controls were made
// or moved into the window in (a page put into the main window's body comes last in the
// toolkit's own chain). Only controls the keyboard can reach count: shown, enabled, taking Tab;
// the controls inside a list's rows are reached through the list (its rows are chosen with the
// arrows), those of an empty list's page are not. A text editor that takes Tab itself, and a web
// page, keep it.
//
// The same filter marks every window whose focus moved by key (Tab, Shift+Tab) for the focus
// ring (FocusRing) and unmarks it when the pointer is pressed in it. Main thread.
class ReadingOrderFocus : public QObject
{
    Q_OBJECT
public:
    // Installs the one application filter (once) and lets window's Tab follow reading order.
    static void install(QWidget *window);

    // The controls of window the keyboard reaches, in reading order.
    static QList<QWidget *> order(const QWidget *window);
    // The control after (forward) or before from in that order, round the end; null for none.
    static QWidget *next(const QWidget *window, const QWidget *from, bool forward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
