#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;
class ToolTipLabel;

// Every tool tip shows its text as text: a widget's tip and an item view's (Qt::ToolTipRole)
// are what a user or a page gave (a title, a path), never markup, and a tip of one long word
// wraps instead of running off the screen. A tip stands beside the pointer, never under it, in
// the room there: a text too long for that room is cut, ending in "…" and its length. It stays
// while the pointer rests on its widget (or its item's rectangle) and goes when the pointer
// leaves, a button, wheel or key is pressed, or its time is up. One filter on the application
// shows every tip of every window so; widgets keep their tips as given (toolTip() is the text).
class PlainToolTips : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the running application, once; nothing without a GUI application.
    static void install();
    static bool isInstalled();

    struct Placement
    {
        QString richText; // the text as the tip shows it, cut where it must be
        QRect frame;      // global px
    };
    // Where the tip of text stands with the pointer's hot spot at pointer on a screen whose room
    // for windows is screen (global px).
    static Placement place(const QString &text, const QPoint &pointer, const QRect &screen);
    // How a text cut to its first part reads: the part, "…" and the whole text's length.
    static QString cutText(const QString &part, qsizetype wholeLength);

    // Shows text as widget's tip for the pointer at pointer (global); it stays while the pointer
    // is in area (widget px; empty: the whole widget). msecDisplayTime <= 0: by the text's length.
    static void showTip(const QPoint &pointer, const QString &text, QWidget *widget, const QRect &area = QRect(),
                        int msecDisplayTime = -1);
    static void hideTip();
    // The tip on the screen now; nullptr when none is shown.
    static QLabel *shownTip();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    void show(const QPoint &pointer, const QString &text, QWidget *widget, const QRect &area, int msecDisplayTime);
    void hide();
    bool isShown() const;
    bool showFor(QWidget *widget, const QPoint &pointer);
    void followPointer(QWidget *widget, const QPoint &global);

    QPointer<ToolTipLabel> m_label;
    QPointer<QWidget> m_widget;
    QString m_text;
    QRect m_area;
    int m_displayTime = -1;
    QTimer m_expiry;
};
