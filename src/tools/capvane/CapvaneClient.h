#pragma once

#include "reelgrab/QVRmiConnection.h"

#include <QObject>
#include <QString>

// The recorder's side of the socket transport: connects to the application's endpoint,
// answers its liveness questions and carries the recorder's reports. Main thread.
class CapvaneClient : public QObject, public RmiTarget
{
    Q_OBJECT
public:
    explicit CapvaneClient(const QString &serverAddress, QObject *parent = nullptr);
    ~CapvaneClient() override;

    void start();
    // The folder the application asked to save into; empty until it said.
    QString saveFolder() const { return m_saveFolder; }
    // Why the connection failed when it knows (a refused runtime folder with its path and fault).
    QString failureReason() const { return m_connection.failureReason(); }
    // Whether the connection was ever up: a loss before that means the application was never
    // reached, which is a failure of the start, not a quit.
    bool wasConnected() const { return m_wasConnected; }
    QString serverAddress() const { return m_connection.serverAddress(); }

    void reportStart();
    void reportFile(const QString &path);
    // Before reportFile: the take was kept as it was written; notice says so in plain words.
    void reportKept(const QString &notice);
    void reportStopped();

    std::optional<QString> rmiMethodSignature(const QString &selector) const override;
    void rmiInvoke(const QString &selector, const QVariantList &arguments) override;

signals:
    void saveFolderReceived(const QString &folder);
    void startRequested();
    void stopRequested();
    // The application is gone: nobody would take the recording.
    void connectionLost();

private:
    QVRmiConnection m_connection;
    QString m_saveFolder;
    bool m_wasConnected = false;
};
