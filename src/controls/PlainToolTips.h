#pragma once

#include <QObject>

class QScreen;

// Every tool tip shows its text as text: a widget's tip and an item view's (Qt::ToolTipRole)
// are what a user or a page gave (a title, a path), never markup, and a tip of one long word
// wraps inside the screen instead of running off it. One filter on the application shows every
// tip of every window so; widgets keep their tips as given (toolTip() is the text).
class PlainToolTips : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the running application, once; nothing without a GUI application.
    static void install();
    static bool isInstalled();
    // The rich text a tip of text is shown as, wrapping within screen (nullptr: the primary).
    static QString tipText(const QString &text, const QScreen *screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
