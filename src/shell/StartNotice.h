#pragma once

#include <QString>
#include <QStringList>

// What a start of the program could not do with the addresses it was given, told where the
// user meets it: on standard error for a terminal, and in the desktop's notifications, as a
// browser's hand-off (a click on a link) shows no standard error to anyone.
class StartNotice
{
public:
    enum class Wait {
        // The start ends right after: the notice is sent and its answer awaited (a few seconds
        // at most), so it outlives the process.
        ForAnswer,
        // The start goes on as the program: sent without waiting, answered in its event loop.
        No,
    };
    // Each line on standard error ("FennixPro: <line>"), then one notification of them all under
    // summary; nothing when lines is empty.
    static void tell(const QString &summary, const QStringList &lines, Wait wait);
    // The notification's text: the first lines as they are, the rest counted.
    static QString body(const QStringList &lines);
    static constexpr int MaxLinesShown = 5;
};
