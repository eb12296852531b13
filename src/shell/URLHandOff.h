#pragma once

#include "platform/FileLock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class NamedConnection;

// One running instance per user. The first instance listens on a per-user local socket; a
// later "FennixPro URL…" process hands its addresses over and exits, and the first instance
// treats them as opened URLs. The addresses of one start are one hand-off (one message), never
// a run of separate events.
class URLHandOff : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *DefaultName = "FennixPro-url-events";
    static constexpr const char *MessageName = "GURL";
    // Several addresses of one start: a CBOR array of texts.
    static constexpr const char *ListMessageName = "GURLS";
    static constexpr int MaxURLBytes = 4 * 1024 * 1024;
    // One hand-off takes at most this many addresses, together at most MaxListBytes; the rest
    // are left out and said to be.
    static constexpr int MaxURLsPerHandOff = 1000;
    static constexpr int MaxListBytes = 8 * 1024 * 1024;
    // Hand-offs are short: a few peers at once, each done within seconds.
    static constexpr int MaxClients = 16;
    static constexpr int IdleMs = 5000;

    // Called once a hand-off with all of its addresses, in order.
    using Handler = std::function<void(const QStringList &urls)>;

    explicit URLHandOff(const QString &name = QString::fromLatin1(DefaultName), QObject *parent = nullptr);
    ~URLHandOff() override;

    // Becomes the listening instance; false (with *error) when another live instance runs. The
    // instance lock decides, not the socket: a first instance whose listener is down for a
    // moment still keeps a second one from starting.
    bool listen(Handler handler, QString *error = nullptr);
    bool isListening() const;
    // Hands urls to the listening instance as one hand-off; false when none answers. What
    // bounded() leaves out is not sent: *leftOut counts it.
    bool sendToRunningInstance(const QStringList &urls, QString *error = nullptr, int *leftOut = nullptr) const;

    // The addresses one hand-off takes: the first ones in order up to MaxURLsPerHandOff and
    // MaxListBytes, none above MaxURLBytes. *leftOut: how many were not taken.
    static QStringList bounded(const QStringList &urls, int *leftOut);
    // "12 of 1012 addresses were left out: …", for the user; empty when none was.
    static QString leftOutMessage(int leftOut, qsizetype handed);

private:
    QString m_name;
    bool lockInstance(QString *error);

    std::unique_ptr<NamedConnection> m_server;
    FileLock m_lock;
};
