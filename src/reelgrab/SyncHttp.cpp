#include "reelgrab/SyncHttp.h"

#include "reelgrab/DirectMedia.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>

namespace {

class RefusingCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

struct Job
{
    QByteArray method;
    QUrl address;
    qint64 maxBytes = 0;
    QByteArray range;
    int timeoutMs = 0;
    SyncHttp::Response out;
    std::promise<SyncHttp::Response> done;
    bool answered = false; // touched on the network thread only

    void answer()
    {
        if (answered)
            return;
        answered = true;
        done.set_value(out);
    }
};

// Lives on the network thread and owns the access manager there.
class Worker : public QObject
{
public:
    ~Worker() override
    {
        // Callers still waiting are told instead of waiting for ever.
        for (const auto &job : m_pending) {
            job->out.error = QStringLiteral("the network thread has ended");
            job->answer();
        }
    }

    // Sets the manager up and has it make its connection thread (at its first request) ahead of
    // the first real one: a request that can go nowhere (port 0 of this machine) is refused at once.
    void prepare()
    {
        QNetworkRequest nowhere(QUrl(QStringLiteral("http://127.0.0.1:0/")));
        nowhere.setTransferTimeout(1000);
        QNetworkReply *reply = manager()->head(nowhere);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    void start(const std::shared_ptr<Job> &job)
    {
        QNetworkRequest request(job->address);
        request.setTransferTimeout(job->timeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        if (!job->range.isEmpty())
            request.setRawHeader("Range", job->range);
        // A HEAD sent as a custom verb would wait for the announced body on a kept-alive
        // connection; only head() tells the stack there is none.
        QNetworkReply *reply = job->method == "HEAD" ? manager()->head(request)
                                                     : manager()->sendCustomRequest(request, job->method);
        m_pending.insert(job);
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [job, reply]() {
            if (job->maxBytes <= 0 || job->out.truncated)
                return;
            job->out.body += reply->read(job->maxBytes + 1 - job->out.body.size());
            if (job->out.body.size() > job->maxBytes) {
                job->out.body.truncate(job->maxBytes);
                job->out.truncated = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, job, reply]() {
            finish(*job, reply);
            m_pending.erase(job);
            job->answer();
            reply->deleteLater();
        });
        deadline->start(job->timeoutMs);
    }

private:
    QNetworkAccessManager *manager()
    {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(this);
            m_manager->setCookieJar(new RefusingCookieJar(m_manager));
            m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        return m_manager;
    }

    static void finish(Job &job, QNetworkReply *reply)
    {
        SyncHttp::Response &out = job.out;
        if (job.maxBytes > 0 && !out.truncated)
            out.body += reply->read(qMax<qint64>(0, job.maxBytes - out.body.size()));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        out.ok = status.isValid();
        out.status = status.toInt();
        out.mimeType = DirectMedia::typeEssence(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        out.contentLength = length.isValid() ? length.toLongLong() : -1;
        out.suggestedFileName = SyncHttp::fileNameFromDisposition(reply->rawHeader("Content-Disposition"));
        if (out.suggestedFileName.isEmpty())
            out.suggestedFileName = reply->url().fileName();
        if (reply->error() != QNetworkReply::NoError)
            out.error = reply->errorString();
    }

    QNetworkAccessManager *m_manager = nullptr;
    std::set<std::shared_ptr<Job>> m_pending;
};

// A thread with a Worker and an event loop.
class Station
{
public:
    Station()
    {
        m_worker = new Worker;
        m_worker->moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("SyncHttp"));
        m_thread.start();
    }

    ~Station()
    {
        // The worker (and with it the access manager) goes on its own thread.
        QMetaObject::invokeMethod(m_worker, [w = m_worker]() {
            delete w;
            QThread::currentThread()->quit();
        });
        m_thread.wait();
    }

    bool isCurrentThread() const { return QThread::currentThread() == &m_thread; }

    template <typename F>
    void post(F fn)
    {
        QMetaObject::invokeMethod(m_worker, [w = m_worker, fn]() { fn(w); }, Qt::QueuedConnection);
    }

    // The process's station while an application object exists; ended with it.
    static Station *shared()
    {
        QMutexLocker lock(&s_mutex);
        if (!s_shared && QCoreApplication::instance()) {
            s_shared = new Station;
            qAddPostRoutine(&Station::endShared);
        }
        return s_shared;
    }

private:
    static void endShared()
    {
        Station *s = nullptr;
        {
            QMutexLocker lock(&s_mutex);
            std::swap(s, s_shared);
        }
        delete s;
    }

    QThread m_thread;
    Worker *m_worker = nullptr;
    static QMutex s_mutex;
    static Station *s_shared;
};

QMutex Station::s_mutex;
Station *Station::s_shared = nullptr;

std::shared_future<SyncHttp::Response> start(const QByteArray &method, const QString &url, qint64 maxBytes, int timeoutMs,
                                             bool wait, const QByteArray &range = {})
{
    auto job = std::make_shared<Job>();
    std::shared_future<SyncHttp::Response> answer = job->done.get_future().share();
    const QUrl address(url);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty()) {
        job->out.error = QStringLiteral("invalid address");
        job->answer();
        return answer;
    }
    job->method = method;
    job->address = address;
    job->maxBytes = maxBytes;
    job->range = range;
    job->timeoutMs = timeoutMs;
    Station *station = Station::shared();
    std::unique_ptr<Station> own;
    if (!station || station->isCurrentThread()) {
        own = std::make_unique<Station>();
        station = own.get();
        wait = true; // the station ends with this call
    }
    station->post([job](Worker *w) { w->start(job); });
    if (wait)
        answer.wait();
    return answer;
}

} // namespace

namespace SyncHttp {

void prepare()
{
    // Nothing waits here: a thread that is made while another thread opens a library (the
    // engine, at the helper's start) only starts once the loader lets it, and the manager's
    // set-up goes on beside the caller.
    if (Station *station = Station::shared())
        station->post([](Worker *w) { w->prepare(); });
}

Response head(const QString &url, int timeoutMs) { return start("HEAD", url, 0, timeoutMs, true).get(); }

std::shared_future<Response> startHead(const QString &url, int timeoutMs) { return start("HEAD", url, 0, timeoutMs, false); }

Response firstBytes(const QString &url, qint64 count, int timeoutMs)
{
    return start("GET", url, count, timeoutMs, true, "bytes=0-" + QByteArray::number(count - 1)).get();
}

Response get(const QString &url, qint64 maxBytes, int timeoutMs)
{
    return start("GET", url, maxBytes, timeoutMs, true).get();
}

QString fileNameFromDisposition(const QByteArray &header)
{
    // Read as browsers read it: the parameters split where no quote holds them; filename* (its
    // charset named, its bytes percent-escaped) first; else filename, a quoted string or a
    // token, whose raw bytes are UTF-8 where they are valid UTF-8 and Latin-1 otherwise, and
    // whose MIME encoded word (=?UTF-8?B?...?=) is decoded. The result is the server's name as
    // it meant it; what of it a file name may hold is the task's rule.
    QList<QPair<QByteArray, QByteArray>> parameters;
    // i: the ';' before the next parameter; a header without its type starts with one.
    qsizetype i = header.indexOf(';');
    const qsizetype firstEquals = header.indexOf('=');
    if (firstEquals >= 0 && (i < 0 || firstEquals < i))
        i = -1;
    else if (i < 0)
        i = header.size();
    while (i < header.size()) {
        ++i;
        const qsizetype equals = header.indexOf('=', i);
        const qsizetype semicolon = header.indexOf(';', i);
        if (equals < 0)
            break;
        if (semicolon >= 0 && semicolon < equals) {
            i = semicolon;
            continue;
        }
        const QByteArray name = header.mid(i, equals - i).trimmed().toLower();
        qsizetype at = equals + 1;
        while (at < header.size() && (header.at(at) == ' ' || header.at(at) == '\t'))
            ++at;
        QByteArray value;
        if (at < header.size() && header.at(at) == '"') {
            for (++at; at < header.size() && header.at(at) != '"'; ++at) {
                if (header.at(at) == '\\' && at + 1 < header.size())
                    ++at;
                value += header.at(at);
            }
            i = header.indexOf(';', at);
        } else {
            const qsizetype stop = header.indexOf(';', at);
            value = header.mid(at, stop < 0 ? -1 : stop - at).trimmed();
            i = stop;
        }
        if (i < 0)
            i = header.size();
        parameters.append({name, value});
    }
    const auto text = [](const QByteArray &bytes) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
    };
    for (const auto &[name, value] : std::as_const(parameters)) {
        if (name != "filename*")
            continue;
        const qsizetype first = value.indexOf('\'');
        const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
        if (second < 0)
            continue;
        const QByteArray charset = value.left(first).trimmed().toLower();
        const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
        if (charset == "utf-8") {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8.decode(bytes);
            if (!utf8.hasError() && !decoded.isEmpty())
                return decoded;
        } else if (charset == "iso-8859-1" || charset == "us-ascii") {
            if (!bytes.isEmpty())
                return QString::fromLatin1(bytes);
        }
    }
    for (const auto &[name, value] : std::as_const(parameters)) {
        if (name != "filename")
            continue;
        // One encoded word of the whole value, as mail clients write it.
        static const QRegularExpression word(QStringLiteral("^=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?=$"));
        const QRegularExpressionMatch m = word.match(QString::fromLatin1(value));
        if (m.hasMatch()) {
            QByteArray bytes = m.captured(3).toLatin1();
            if (m.captured(2).toUpper() == u'B') {
                bytes = QByteArray::fromBase64(bytes);
            } else {
                bytes.replace('_', ' ');
                bytes = QByteArray::fromPercentEncoding(bytes, '=');
            }
            const QString charset = m.captured(1).toLower();
            if (charset == QLatin1String("utf-8"))
                return text(bytes);
            if (charset == QLatin1String("iso-8859-1"))
                return QString::fromLatin1(bytes);
        }
        return text(value);
    }
    return {};
}

} // namespace SyncHttp
