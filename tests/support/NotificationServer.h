#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariant>

// Stands in for the desktop's notification server on a bus of the test's own, answering from a
// thread of its own: the test's thread blocks while it waits for the program to end.
class NotificationServer : public QDBusVirtualObject
{
public:
    explicit NotificationServer(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("notification-server")))
    {
        moveToThread(&m_thread);
        m_thread.start();
        m_ok = m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
               && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationServer() override
    {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(m_bus.name());
        m_thread.quit();
        m_thread.wait();
    }
    bool ok() const { return m_ok; }
    // Every notice shown so far, "summary: body" each.
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("GetCapabilities"))
            return connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
        if (message.member() != QLatin1String("Notify") || message.arguments().size() < 5)
            return false;
        {
            QMutexLocker lock(&m_mutex);
            m_shown << message.arguments().at(3).toString() + QStringLiteral(": ") + message.arguments().at(4).toString();
        }
        return connection.send(message.createReply(QVariant::fromValue(uint(7))));
    }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    mutable QMutex m_mutex;
    QStringList m_shown;
    bool m_ok = false;
};
