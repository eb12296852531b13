#include "reelgrab/QVPageProbes.h"

#include "reelgrab/Func.h"
#include "reelgrab/QVPageCookieJar.h"
#include "reelgrab/QVReelgrabAdjuster.h"
#include "reelgrab/WebSnifferWire.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QPointer>

QVPageProbes::QVPageProbes() : m_network(std::make_unique<QNetworkAccessManager>())
{
    m_cookieJar = new QVPageCookieJar(m_network.get());
    m_network->setCookieJar(m_cookieJar);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QVPageProbes::~QVPageProbes() = default;

void QVPageProbes::reset(const QString &userAgent)
{
    m_userAgent = userAgent;
    m_probed.clear();
    m_probeOrder.clear();
    m_fetchedHeads.clear();
    m_lists.clear();
    m_refused.clear();
    m_namedOnly.clear();
    m_namedProbes = 0;
    m_running = 0;
    m_requestsTold = 0;
    m_sinceStart.start();
}

void QVPageProbes::activity()
{
    if (onActivity)
        onActivity();
}

QNetworkReply *QVPageProbes::head(const QUrl &url)
{
    return m_network->head(probeRequest(url));
}

QString QVPageProbes::fetchedWithHead(const FedHead &fed, const QSet<QString> &others) const
{
    // Too few bytes to tell one response from another (an empty box) name none.
    if (fed.head.size() < MinHeadMatch)
        return {};
    // Many responses open alike (the same muxer's first box): of those, the whole response of
    // that length (a file fed whole), else the one the first piece was whole (a stream's
    // first piece), else the first in the page's order. What another element plays by its
    // address is taken last: its bytes went to that element.
    const std::shared_ptr<Probe> *whole = nullptr, *firstPiece = nullptr, *inOrder = nullptr, *another = nullptr;
    const QList<std::shared_ptr<Probe>> all = m_fetchedHeads + m_probeOrder;
    for (const std::shared_ptr<Probe> &probe : all) {
        if (probe->named || !probe->done || !probe->answered || !probe->head.startsWith(fed.head))
            continue;
        if (others.contains(probe->url) || others.contains(m_lists.streamOf(probe->url))) {
            if (!another)
                another = &probe;
            continue;
        }
        if (probe->length == fed.length && !whole)
            whole = &probe;
        else if (fed.first > 0 && probe->length == fed.first && !firstPiece)
            firstPiece = &probe;
        else if (!inOrder)
            inOrder = &probe;
    }
    for (const std::shared_ptr<Probe> *pick : {whole, firstPiece, inOrder, another})
        if (pick)
            return m_lists.streamOf((*pick)->url);
    return {};
}

void QVPageProbes::documentNames(const QStringList &urls)
{
    for (const QString &text : urls) {
        if (m_namedProbes >= MaxNamedProbes)
            return;
        const QUrl url = QUrl(text, QUrl::StrictMode).adjusted(QUrl::RemoveFragment);
        if (!url.isValid() || url.host().isEmpty()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            continue;
        const QString key = url.toString();
        if (m_probed.contains(key))
            continue;
        Func(FuncLogInfo, QStringLiteral("the page names %1 and has not fetched it").arg(key));
        m_probed.insert(key);
        m_namedOnly.insert(key);
        ++m_namedProbes;
        auto probe = std::make_shared<Probe>();
        probe->url = key;
        probe->named = true;
        startProbe(probe, url);
    }
}

QNetworkRequest QVPageProbes::probeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(HeadTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", m_userAgent.toUtf8());
    return request;
}

void QVPageProbes::requestSeen(const QUrl &url)
{
    const QString key = url.toString();
    if (FuncDebugWanted() && m_requestsTold < MaxProbes) {
        ++m_requestsTold;
        Func(FuncLogDebug, QStringLiteral("page run +%1 ms: asks for %2").arg(m_sinceStart.elapsed()).arg(key));
    }
    // Named by the document first and now asked for by the page: its own response after all.
    const bool namedBefore = m_namedOnly.remove(key);
    if ((m_probed.contains(key) && !namedBefore) || m_probed.size() - m_namedProbes >= MaxProbes)
        return;
    m_probed.insert(key);
    auto probe = std::make_shared<Probe>();
    probe->url = key;
    startProbe(probe, url);
}

void QVPageProbes::cookieChanged(const QNetworkCookie &cookie, bool removed)
{
    // What the helper cannot carry the probes do not carry either: both read the same stream.
    if (!QVReelgrabAdjuster::fitsJarLine(cookie) || m_cookieEvents >= WebSnifferWire::MaxCookieEvents)
        return;
    ++m_cookieEvents;
    ++m_cookieChanges;
    if (removed)
        m_cookieJar->drop(cookie);
    else
        m_cookieJar->take(cookie);
    if (onCookie)
        onCookie(cookie, removed);
    if (removed)
        return;
    // The engine tells of a cookie a little after the page set it: what the page's script asked
    // for meanwhile was refused for want of it.
    const QList<std::shared_ptr<Probe>> waiting = std::exchange(m_refused, {});
    for (const std::shared_ptr<Probe> &probe : waiting)
        askAgain(probe);
}

void QVPageProbes::askAgain(const std::shared_ptr<Probe> &refused)
{
    Func(FuncLogInfo, QStringLiteral("asking again, with the page's newer cookies, for %1").arg(refused->url));
    auto probe = std::make_shared<Probe>();
    probe->url = refused->url;
    probe->attempts = refused->attempts + 1;
    probe->named = refused->named;
    startProbe(probe, QUrl(probe->url));
}

void QVPageProbes::startProbe(const std::shared_ptr<Probe> &probe, const QUrl &url)
{
    probe->cookiesAtStart = m_cookieChanges;
    m_probeOrder.append(probe);
    QNetworkReply *reply = m_network->head(probeRequest(url));
    ++m_running;
    QPointer<QVPageProbes> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, probe]() {
        reply->deleteLater();
        if (!self)
            return;
        if (!probe->named)
            self->activity();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status / 100 != 2) {
            // Some servers refuse HEAD (signed addresses, 405): the first bytes answer instead.
            if (status >= 400 && status != 404 && status != 410)
                self->peek(probe, reply->url());
            else
                self->probeDone(probe);
            return;
        }
        probe->answered = true;
        probe->mime = reply->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        probe->length = length.isValid() ? length.toLongLong() : -1;
        probe->ext = QFileInfo(reply->url().path()).suffix();
        if (probe->length == 0) {
            self->probeDone(probe);
            return;
        }
        // A playlist is known by its first line whatever type it is served as, and the pieces
        // of a stream by their first bytes: read them.
        self->peek(probe, reply->url());
    });
}

void QVPageProbes::peek(const std::shared_ptr<Probe> &probe, const QUrl &url)
{
    QNetworkRequest request = probeRequest(url);
    request.setRawHeader("Range", QByteArrayLiteral("bytes=0-") + QByteArray::number(WebSnifferWire::HeadBytes - 1));
    QNetworkReply *reply = m_network->get(request);
    QPointer<QVPageProbes> self(this);
    auto take = [reply, probe]() {
        const qsizetype room = WebSnifferWire::HeadBytes - probe->head.size();
        if (room > 0)
            probe->head += reply->read(room);
        return probe->head.size() >= WebSnifferWire::HeadBytes;
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, take]() {
        // A server that ignores the range would send the whole piece: enough is enough.
        if (take())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [self, reply, probe, take]() {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status / 100 == 2) {
            take();
            if (!probe->answered) {
                probe->answered = true;
                probe->mime = reply->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed();
                // "bytes 0-1023/5000000" of a range, else the whole answer's length.
                const QByteArray range = reply->rawHeader("Content-Range");
                bool known = false;
                const qint64 total = range.mid(range.lastIndexOf('/') + 1).toLongLong(&known);
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                probe->length = status == 206 ? (known ? total : -1) : (length.isValid() ? length.toLongLong() : -1);
                probe->ext = QFileInfo(reply->url().path()).suffix();
            }
        } else {
            probe->head.clear();
            probe->refused = status == 401 || status == 403;
        }
        if (!self)
            return;
        // A list longer than its first bytes is read whole for the pieces it names.
        if (ListedStreams::looksLikeList(probe->head) && !probe->named) {
            if (probe->head.size() >= WebSnifferWire::HeadBytes && probe->length != probe->head.size()) {
                self->readList(probe, reply->url());
                return;
            }
            self->m_lists.note(probe->url, probe->head);
        }
        self->probeDone(probe);
    });
}

void QVPageProbes::readList(const std::shared_ptr<Probe> &probe, const QUrl &url)
{
    QNetworkReply *reply = m_network->get(probeRequest(url));
    auto text = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, text]() {
        *text += reply->readAll();
        // A list this long is no list a player reads: what came is enough.
        if (text->size() > MaxListBytes)
            reply->abort();
    });
    QPointer<QVPageProbes> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, probe, text]() {
        reply->deleteLater();
        *text += reply->readAll();
        if (!self)
            return;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2)
            self->m_lists.note(probe->url, text->left(MaxListBytes));
        else
            self->m_lists.note(probe->url, probe->head);
        self->probeDone(probe);
    });
}

void QVPageProbes::probeDone(const std::shared_ptr<Probe> &probe)
{
    --m_running;
    probe->done = true;
    if (!probe->named)
        activity();
    if (probe->refused && probe->attempts < MaxAttempts) {
        if (m_cookieChanges != probe->cookiesAtStart)
            askAgain(probe); // a cookie came while it was on its way
        else
            m_refused.append(probe);
    }
    reportInOrder();
}

void QVPageProbes::reportInOrder()
{
    while (!m_probeOrder.isEmpty() && m_probeOrder.first()->done) {
        const std::shared_ptr<Probe> probe = m_probeOrder.takeFirst();
        if (!probe->answered)
            continue;
        if (!probe->named)
            m_fetchedHeads.append(probe);
        if (!probe->named && onResponse)
            onResponse(probe->url, probe->mime, probe->length, probe->ext, probe->head);
        else if (probe->named && m_namedOnly.contains(probe->url) && onNamed)
            onNamed(probe->url, probe->mime, probe->length, probe->ext, probe->head);
    }
}
