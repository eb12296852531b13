#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// A desktop notification through the freedesktop Notifications service on the session bus,
// with action buttons. Whether a server took it is answered asynchronously, so the caller can
// show its own message instead when nobody did. The body is text: the server is asked what it
// reads each time (another server may have taken the name since), and gets the text escaped
// only when it reads markup, in its summary when it shows no body.
class DesktopNotification : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    // Action key and its button title.
    using Actions = QList<QPair<QString, QString>>;

    explicit DesktopNotification(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    static constexpr int AnswerMs = 3000;

    // delivered(true) once a server accepted it, delivered(false) when there is no bus or no
    // server, or it refused (within AnswerMs for both calls together).
    void notify(const QString &summary, const QString &body, const Actions &actions,
                std::function<void(bool delivered)> delivered);
    // For the program's last moments: sent, and its answer awaited (within AnswerMs) in a loop
    // of its own, so the notice outlives the program; true when a server took it.
    static bool notifyAndWait(const QString &summary, const QString &body);

signals:
    // A button of one of our notifications was pressed.
    void actionInvoked(const QString &key);

private slots:
    void onActionInvoked(uint id, const QString &key);
    void onClosed(uint id, uint reason);

private:
    void send(const QString &summary, const QString &body, const QStringList &capabilities, const QStringList &actions,
              int timeoutMs, std::function<void(bool)> delivered);

    QDBusConnection m_bus;
    QSet<uint> m_ids;
};
