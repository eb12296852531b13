#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on a loopback address (127.0.0.1 unless told) for the helper's tests:
// GET and HEAD, single byte ranges, one connection per request. Any page may fetch from it, with
// credentials and headers of its own too (the asking origin is allowed, preflights answered).
class TestHttpServer
{
public:
    // A connection that brings no whole request for this long is closed without an answer
    // (servers wait 5 to 75 s).
    static constexpr qint64 IdleConnectionMs = 30000;
    struct Resource
    {
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        QByteArray disposition; // Content-Disposition value, when set
        QByteArray location;    // Location value, when set (with a 3xx status: a redirect)
        int status = 200;
        int bytesPerSecond = 0; // 0: as fast as it goes
        int headStatus = 0;     // when set, HEAD is answered with this status alone (405: not allowed)
        QByteArray endless;     // after the body, sent again and again until the client hangs up
                                // (no length; at most 4 GB)
        int holdAfter = -1;     // when 0 or more: after so many bytes of the body nothing more is sent,
                                // the connection held open until the client hangs up
        QString sendRestOnceBegun; // with holdAfter: the rest is sent (and the answer ended) once
                                   // the answer of this path has sent its first bytes
        bool unsized = false;   // no length: the body (paced by bytesPerSecond), then the
                                // connection held open until the client hangs up (a live feed)
        QByteArray setCookie;   // Set-Cookie value, when set
        QByteArray needsCookie; // "name=value": without it in the Cookie header, 403
        // Headers a request must carry with exactly these values, else 403.
        QList<QPair<QByteArray, QByteArray>> needsHeaders;
        // A hotlink check: a Referer of a page of this origin ("http://host:port"), or this
        // Origin, else 403.
        QByteArray needsSite;
        // Good for so many requests of any method (0: any number); the later ones get 403.
        int uses = 0;
        // Refuses (403) a request that does not say what it was for (Sec-Fetch-Dest): only a
        // web browser's gets through.
        bool browserOnly = false;
        // A web browser's request is answered only after this long (ms): another overtakes it.
        int browserDelayMs = 0;
        // When set, a WebSocket: a GET asking to upgrade is sent each as a binary message,
        // and the socket then held open until the client hangs up (a live feed).
        QList<QByteArray> socketMessages;
    };

    // address: another loopback address is another host, with cookies of its own.
    explicit TestHttpServer(const char *address = "127.0.0.1");
    ~TestHttpServer();

    // path may carry a query: then only that query finds it.
    void add(const QString &path, const Resource &resource);
    void add(const QString &path, const QByteArray &body, const QByteArray &contentType);
    QString url(const QString &path) const;
    int gets(const QString &path);
    // Requests of path of any method, HEAD too: whether it was asked for at all.
    int requests(const QString &path);
    // The Range header of every GET of path, in order ("" for none).
    QList<QByteArray> ranges(const QString &path);
    // Body bytes of path handed to connections (at full speed), all GETs together: a client
    // that hung up may not have read the last 64 KiB step of each.
    qint64 served(const QString &path);
    // The Authorization header of every GET of path, in order ("" for none): the login sent.
    QList<QByteArray> authorizations(const QString &path);
    // The Cookie header of every request of any path, HEAD too, in order ("" for none).
    QList<QByteArray> cookies();
    // Answers of path held open (holdAfter) that the client hung up on.
    int hangUps(const QString &path);
    // Paths of the requests that said what they were for (Sec-Fetch-Dest), in order: a web
    // browser's, never the download engine's.
    QStringList browserRequests();
    // Every request, in the order they came, with its headers as sent.
    struct Seen
    {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status = 0;
        // The value of a header (any case of its name); "" where it was not sent.
        QByteArray header(const QByteArray &name) const;
        bool fromBrowser() const { return !header("Sec-Fetch-Dest").isEmpty(); }
    };
    QList<Seen> seen();

private:
    void acceptLoop();
    void serve(int fd);
    void holdUntilHangUp(int fd);
    // Notes that path's answer has sent its first bytes.
    void begin(const QString &path);
    // Waits until other's answer has begun; false when the client hung up or the server stops.
    bool waitUntilBegun(int fd, const QString &other);
    void serveSocket(int fd, const QByteArray &key, const QList<QByteArray> &messages);

    int m_listen = -1;
    int m_port = 0;
    QString m_address;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    QMutex m_mutex;
    QMap<QString, Resource> m_resources;
    QMap<QString, int> m_gets;
    QMap<QString, int> m_requests;
    QMap<QString, QList<QByteArray>> m_ranges;
    QMap<QString, qint64> m_served;
    QMap<QString, QList<QByteArray>> m_authorizations;
    QList<QByteArray> m_cookies;
    QMap<QString, int> m_hangUps;
    QStringList m_begun; // paths whose answers have sent their first bytes
    QStringList m_browserRequests;
    QList<Seen> m_seen;
    QMap<QString, int> m_uses;
    std::vector<std::thread> m_workers;
};
