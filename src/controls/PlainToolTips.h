#pragma once

#include <QObject>

class QScreen;
class QSize;

// Every tool tip shows its text as text: a widget's tip and an item view's (Qt::ToolTipRole)
// are what a user or a page gave (a title, a path), never markup, and a tip of one long word
// wraps inside the screen instead of running off it. A tip is never taller or wider than its
// screen: a text too long for it is cut, ending in "…" and its length. One filter on the
// application shows every tip of every window so; widgets keep their tips as given (toolTip()
// is the text).
class PlainToolTips : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the running application, once; nothing without a GUI application.
    static void install();
    static bool isInstalled();
    // The rich text a tip of text is shown as, wrapping within screen and cut to fit in it
    // (nullptr: the primary).
    static QString tipText(const QString &text, const QScreen *screen);
    // The size the tip of rich text takes on the screen.
    static QSize tipSize(const QString &richText);
    // How a text cut to its first part reads: the part, "…" and the whole text's length.
    static QString cutText(const QString &part, qsizetype wholeLength);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
