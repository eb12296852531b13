#pragma once

#include "reelgrab/QVMediaSniffer.h"

#include <QHash>
#include <QMap>
#include <QString>

// What a run of a page showed its requests carried, kept for the engine's requests of the same
// stream: for each address, the document that asked and its referrer policy (whose Referer the
// request carried), and for each host the headers the page's scripts sent it (a player's token,
// a login, the Origin of a request across origins). As the engine takes it
// (VantrelSetRequestHeaders): a Referer from the document that asked for the address in hand
// (the page itself where no record names one), the headers to the hosts they went to, and to no
// other.
class PageRequests
{
public:
    static constexpr int MaxAddresses = 1024;
    static constexpr int MaxHosts = 64;
    static constexpr int MaxPerHost = 32;

    // Forgets every record; pageUrl is the page's own document.
    void start(const QString &pageUrl);
    void note(const QVWebViewSniffing::Carried &carried);
    // The engine's text for the requests of the stream at address ("": the page's own).
    QString engineText(const QString &address = QString()) const;
    // The header names sent to host, for the log (never their values).
    QStringList namesFor(const QString &host) const;

private:
    struct Document
    {
        QString frame;
        QString policy;
    };
    QString m_page;
    QString m_pagePolicy;
    QHash<QString, Document> m_askedFrom;                          // address -> the document that asked
    QMap<QString, QMap<QString, QPair<QString, QString>>> m_hosts; // host -> lower-case name -> (name, value)
};
