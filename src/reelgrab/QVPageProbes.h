#pragma once

#include "reelgrab/ListedStreams.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkCookie;
class QNetworkReply;
class QNetworkRequest;
class QUrl;
class QVPageCookieJar;

// What the page fetched, and what its document names and it has not fetched: every request of
// the page for something that may be media is asked for its type and length with HEAD (its
// first bytes where HEAD is refused), carrying the cookies the page's browser engine holds,
// and told in the order the page asked. A list is read whole for the pieces it names.
class QVPageProbes : public QObject
{
    Q_OBJECT
public:
    static constexpr int HeadTimeoutMs = 5000;
    static constexpr int MaxProbes = 200;     // a page cannot keep us probing for ever
    static constexpr int MaxNamedProbes = 32; // of addresses the document names and the page did not fetch
    // A probe refused for want of a cookie is asked again once the page has one more.
    static constexpr int MaxAttempts = 3;
    static constexpr qint64 MaxListBytes = 8 * 1048576;

    // What the bytes a media element's source was given by a road the page's script does not
    // see are known by: their first bytes, how many came in the first piece and in all.
    struct FedHead
    {
        QByteArray head;
        qint64 first = -1; // bytes of the first piece; -1 unknown
        qint64 length = -1;
    };

    QVPageProbes();
    ~QVPageProbes() override;

    // A new page: nothing of the last is probed or told any more; probes go as userAgent.
    void reset(const QString &userAgent);
    // The page asked for url.
    void requestSeen(const QUrl &url);
    // The live document names these and the page may not have fetched them.
    void documentNames(const QStringList &urls);
    // The page's browser engine took or dropped a cookie.
    void cookieChanged(const QNetworkCookie &cookie, bool removed);
    // Probes waiting for their answers.
    int running() const { return m_running; }
    // The stream of the response the browser fetched that brought fed: the list naming the
    // piece, else the response. others: what other elements play by address, which the bytes
    // of this one are not where another response fits as well.
    QString fetchedWithHead(const FedHead &fed, const QSet<QString> &others) const;
    static constexpr qsizetype MinHeadMatch = 16;
    // A HEAD request of url as the probes ask, with the page's cookies.
    QNetworkReply *head(const QUrl &url);

    // An answer of the page's own: any keeps the page from being seen as idle.
    std::function<void()> onActivity;
    // What the page fetched, or (onNamed) what its document names and it has not fetched.
    std::function<void(const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head)>
        onResponse;
    std::function<void(const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head)>
        onNamed;
    // A cookie the probes now carry (or dropped).
    std::function<void(const QNetworkCookie &cookie, bool removed)> onCookie;

private:
    struct Probe
    {
        QString url;
        QString mime;
        qint64 length = -1;
        QString ext;
        QByteArray head;
        bool done = false;
        bool answered = false;  // a 2xx answer: worth reporting
        bool refused = false;   // 401 or 403: the page may not have had its cookie yet
        int cookiesAtStart = 0; // m_cookieChanges when it was sent
        int attempts = 1;
        bool named = false; // named by the document, not fetched by the page
    };
    QNetworkRequest probeRequest(const QUrl &url) const;
    void startProbe(const std::shared_ptr<Probe> &probe, const QUrl &url);
    void askAgain(const std::shared_ptr<Probe> &probe);
    void peek(const std::shared_ptr<Probe> &probe, const QUrl &url);
    // Reads the whole of a list whose first bytes were read, for the pieces it names.
    void readList(const std::shared_ptr<Probe> &probe, const QUrl &url);
    void probeDone(const std::shared_ptr<Probe> &probe);
    void reportInOrder();
    void activity();

    std::unique_ptr<QNetworkAccessManager> m_network;
    QVPageCookieJar *m_cookieJar = nullptr; // owned by m_network
    QString m_userAgent;
    QElapsedTimer m_sinceStart; // the load's start: where the debug lines count from
    int m_requestsTold = 0;
    int m_running = 0;
    int m_cookieChanges = 0;
    int m_cookieEvents = 0;
    QSet<QString> m_probed;
    QSet<QString> m_namedOnly; // probed as named; the page has not asked for them itself
    int m_namedProbes = 0;
    QList<std::shared_ptr<Probe>> m_refused; // waiting for a cookie, in the order the page asked
    // In the order the page asked: a player asks for its playlist before the pieces it lists,
    // and the pieces are told apart by what came before them.
    QList<std::shared_ptr<Probe>> m_probeOrder;
    // The page's responses told so far, in its order (at most MaxProbes).
    QList<std::shared_ptr<Probe>> m_fetchedHeads;
    // The playlists and manifests among them, and what they name.
    ListedStreams m_lists;
};
