#pragma once

#include <QObject>

// Keeps every window the application opens inside the work area of its screen, its frame and
// title bar reachable: a window is fitted as it is shown, and once more when the window manager
// has framed it (the frame's real size is known only then). A window the user moves afterwards
// stays where the user puts it.
class WindowsInWorkArea : public QObject
{
    Q_OBJECT
public:
    // Installs the one filter on the application; again does nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
