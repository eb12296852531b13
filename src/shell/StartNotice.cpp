/*
 * Reports start-up problems twice, once on standard error and once in a desktop notification, so a
 * start from a terminal and one from a browser both see them. tell() writes the lines first, then
 * sends one notification whose text body() builds. Wait::ForAnswer blocks until the desktop
 * answers; Wait::No sends it without waiting and cleans up in the callback.
 */
#include "shell/StartNotice.h"

#include "platform/DesktopNotification.h"
#include "platform/MainBundle.h"
#include "platform/log/ScribletLogger.h"

#include <QCoreApplication>

#include <cstdio>

void StartNotice::tell(const QString &summary, const QStringList &lines, Wait wait)
{
    if (lines.isEmpty())
        return;
    for (const QString &line : lines)
        std::fprintf(stderr, "FennixPro: %s\n", qPrintable(line));
    std::fflush(stderr);
    const QString text = body(lines);
    if (wait == Wait::ForAnswer) {
        if (!DesktopNotification::notifyAndWait(summary, text))
            ScribletLogInfo(QStringLiteral("[StartNotice] no desktop notification: standard error only"));
        return;
    }
    // The application object owns the notifier, and the answer callback deletes it with
    // deleteLater() once it has run.
    auto *notice = new DesktopNotification(QDBusConnection::sessionBus(), QCoreApplication::instance());
    notice->notify(summary, text, {}, [notice](bool delivered) {
        if (!delivered)
            ScribletLogInfo(QStringLiteral("[StartNotice] no desktop notification: standard error only"));
        notice->deleteLater();
    });
}

QString StartNotice::body(const QStringList &lines)
{
    // Seven lines, for example, give the first five as they are and a sixth saying two more were
    // not shown.
    QStringList shown = lines.mid(0, MaxLinesShown);
    if (lines.size() > MaxLinesShown)
        shown << MainBundle::localizedString("… and %1 more (each is named on standard error).").arg(lines.size() - MaxLinesShown);
    return shown.join(u'\n');
}
