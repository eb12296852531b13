#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

DesktopNotification::DesktopNotification(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QString(), QString::fromLatin1(Path), QString::fromLatin1(Service), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString(), QString::fromLatin1(Path), QString::fromLatin1(Service), QStringLiteral("NotificationClosed"),
                  this, SLOT(onClosed(uint, uint)));
}

void DesktopNotification::notify(const QString &summary, const QString &body, const Actions &actions,
                                 std::function<void(bool)> delivered)
{
    if (!m_bus.isConnected()) {
        if (delivered)
            delivered(false);
        return;
    }
    QStringList flat;
    for (const auto &[key, title] : actions)
        flat << key << title;
    const QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                            QString::fromLatin1(Service), QStringLiteral("GetCapabilities"));
    QElapsedTimer since;
    since.start();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, AnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, flat, delivered, since](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                QStringList capabilities;
                if (reply.isError()) {
                    // Nobody there, or a server that does not answer: the notice would not show.
                    const QDBusError::ErrorType error = reply.error().type();
                    if (error == QDBusError::ServiceUnknown || error == QDBusError::NoReply || error == QDBusError::Timeout
                        || error == QDBusError::TimedOut || error == QDBusError::Disconnected) {
                        if (delivered)
                            delivered(false);
                        return;
                    }
                    // A server that cannot tell may read markup: a title then must not become it.
                    capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
                } else {
                    capabilities = reply.value();
                }
                const int left = int(std::max<qint64>(1, AnswerMs - since.elapsed()));
                send(summary, body, capabilities, flat, left, delivered);
            });
}

bool DesktopNotification::notifyAndWait(const QString &summary, const QString &body)
{
    DesktopNotification notice;
    QEventLoop loop;
    bool answered = false;
    bool shown = false;
    notice.notify(summary, body, {}, [&](bool delivered) {
        answered = true;
        shown = delivered;
        loop.quit();
    });
    if (!answered) {
        QTimer::singleShot(AnswerMs + 500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return shown;
}

void DesktopNotification::send(const QString &summary, const QString &body, const QStringList &capabilities,
                               const QStringList &actions, int timeoutMs, std::function<void(bool)> delivered)
{
    QString shownSummary = summary;
    QString shownBody = body;
    if (!capabilities.contains(QLatin1String("body"))) {
        // The summary is plain text everywhere; the body would not be seen at all.
        if (!body.isEmpty())
            shownSummary = summary.isEmpty() ? body : summary + QStringLiteral(": ") + body;
        shownBody.clear();
    } else if (capabilities.contains(QLatin1String("body-markup"))) {
        // Read as markup: the title of a web page must show as typed.
        shownBody = body.toHtmlEscaped();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Service), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << uint(0) << QStringLiteral("video-x-generic") << shownSummary << shownBody
         << actions << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("FennixPro")}} << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, delivered](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const bool ok = !reply.isError();
        if (ok)
            m_ids.insert(reply.value());
        if (delivered)
            delivered(ok);
    });
}

void DesktopNotification::onActionInvoked(uint id, const QString &key)
{
    if (m_ids.contains(id))
        emit actionInvoked(key);
}

void DesktopNotification::onClosed(uint id, uint)
{
    m_ids.remove(id);
}
