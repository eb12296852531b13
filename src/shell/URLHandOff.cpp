#include "shell/URLHandOff.h"

#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/Dispatch.h"
#include "platform/FileLock.h"
#include "platform/NamedConnection.h"
#include "platform/ProcessTree.h"
#include "platform/log/ScribletLogger.h"
#include "shell/URLEventDecoder.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace {

// When the start of a hand-off began: its process's start. A browser's two clicks are told by
// their own times, however long each start then takes to come here (a busy machine takes
// seconds). A peer in this very process (none but a test's) is timed by the clock.
qint64 clickedAtMs(qint64 pid)
{
    if (pid > 0 && pid != ::getpid())
        if (const qint64 started = ProcessTree::startedAtMs(pid); started >= 0)
            return started;
    return dispatch::Clock::current().nowMs();
}

QString quittingMessage()
{
    return QStringLiteral("the running FennixPro is quitting and did not take the addresses; start FennixPro again once it "
                          "has quit");
}

} // namespace

URLHandOff::URLHandOff(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

URLHandOff::~URLHandOff()
{
    stopListening();
}

void URLHandOff::stopListening()
{
    if (!m_thread)
        return;
    // The connection and its sockets belong to the listener's thread: they go there.
    QMetaObject::invokeMethod(
        m_serverContext, [this]() { m_server.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_serverContext;
    m_serverContext = nullptr;
    m_thread.reset();
}

bool URLHandOff::lockInstance(QString *error)
{
    if (m_lock.isLocked())
        return true;
    if (!NamedConnection::isValidName(m_name)) {
        if (error)
            *error = QStringLiteral("invalid instance name \"%1\"").arg(m_name);
        return false;
    }
    QString why;
    const QString folder = AppPaths::runtimeFolder(&why);
    if (folder.isEmpty()) {
        m_refusedFolder = why;
        if (error)
            *error = why;
        return false;
    }
    const FileLock::Result result = m_lock.tryLock(folder + QLatin1Char('/') + m_name + QStringLiteral(".lock"), FileLock::Open::Create, &why);
    if (result != FileLock::Result::Locked) {
        if (error)
            *error = result == FileLock::Result::Busy ? QStringLiteral("another instance is running (%1)").arg(m_name) : why;
        return false;
    }
    // Held until this process ends; the kernel lets it go with a crashed process too.
    return true;
}

bool URLHandOff::listen(Handler handler, QString *error)
{
    if (m_thread)
        return isListening();
    if (!lockInstance(error))
        return false;
    m_handler = std::move(handler);
    // On the listener's thread: decided at receipt (the rule is cheap) and answered at once,
    // however busy the window is. What the start confirms is handed on, from this thread's event
    // loop and never from inside the socket's read: the handler may ask the user (a long play
    // list) while peers come and go and the program quits.
    auto receive = [this](const QString &message, const QByteArray &object) {
        QObject *conversation = m_server ? m_server->callerContext() : nullptr;
        if (!conversation)
            return;
        if (message == QLatin1String(ConfirmMessageName)) {
            const auto offer = m_offerOf.constFind(conversation);
            if (offer == m_offerOf.constEnd())
                return;
            if (const auto answered = m_offers.find(*offer); answered != m_offers.end())
                answered->second.confirmed = true;
            settleOffers();
            return;
        }
        QStringList urls;
        if (message == QLatin1String(MessageName)) {
            if (object.size() <= MaxURLBytes)
                urls << QString::fromUtf8(object);
        } else if (message == QLatin1String(ListMessageName) && object.size() <= MaxListBytes) {
            for (const QCborValue &value : QCborValue::fromCbor(object).toArray())
                if (value.isString())
                    urls << value.toString();
            // A peer that did not bound its list itself is bounded here.
            int leftOut = 0;
            urls = bounded(urls, &leftOut);
            if (leftOut > 0)
                ScribletLogError(QStringLiteral("[URLHandOff] %1").arg(leftOutMessage(leftOut, urls.size() + leftOut)));
        } else {
            return;
        }
        {
            QMutexLocker lock(&m_deliverLock);
            if (m_quitting) {
                lock.unlock();
                ScribletLogInfo(QStringLiteral("[URLHandOff] a start during the quit was refused"));
                m_server->replyToCaller(QString::fromLatin1(RefusedMessageName), QCborValue(quittingMessage()).toCbor());
                return;
            }
        }
        // An address that can queue nothing is named back with its reason, never taken: the
        // start is answered by what the queue will hold.
        QCborArray refused;
        if (m_handler) {
            QStringList downloadable;
            for (qsizetype i = 0; i < urls.size(); ++i) {
                const QString why = URLEventDecoder::refusal(URLEventDecoder::decode(urls[i]));
                if (why.isEmpty()) {
                    downloadable << urls[i];
                    continue;
                }
                refused.append(QCborMap{{QStringLiteral("index"), qint64(i)}, {QStringLiteral("reason"), why}});
                ScribletLogInfo(QStringLiteral("[URLHandOff] %1").arg(refusedMessage({urls[i], why})));
            }
            urls = downloadable;
        }
        if (!m_handler)
            urls.clear();
        // Kept in the order of the answers until its start confirms; a connection that goes
        // without confirming took nothing. A later call on the same connection stands for it.
        if (!urls.isEmpty()) {
            const auto earlier = m_offerOf.constFind(conversation);
            const bool watched = earlier != m_offerOf.constEnd();
            if (watched)
                m_offers.erase(*earlier);
            Offer offer;
            offer.urls = urls;
            offer.clickedAtMs = clickedAtMs(m_server->callerPid());
            m_offers.emplace(m_nextOffer, offer);
            m_offerOf.insert(conversation, m_nextOffer++);
            if (!watched)
                connect(conversation, &QObject::destroyed, m_serverContext, [this, conversation]() {
                    const quint64 order = m_offerOf.take(conversation);
                    const auto left = m_offers.find(order);
                    if (left == m_offers.end() || left->second.confirmed)
                        return;
                    ScribletLogInfo(QStringLiteral("[URLHandOff] a start did not confirm its answer; its %1 address(es) were not "
                                                   "taken")
                                        .arg(left->second.urls.size()));
                    m_offers.erase(left);
                    // The hand-offs answered after it wait for it no longer.
                    settleOffers();
                });
        }
        // The plain count whenever nothing was refused, as starts of every version read it.
        const QCborValue answer = refused.isEmpty() ? QCborValue(qint64(urls.size()))
                                                    : QCborValue(QCborMap{{QStringLiteral("taken"), qint64(urls.size())},
                                                                          {QStringLiteral("refused"), refused}});
        m_server->replyToCaller(QString::fromLatin1(TakenMessageName), answer.toCbor());
    };
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("URLHandOff"));
    m_serverContext = new QObject;
    m_serverContext->moveToThread(m_thread.get());
    m_thread->start();
    QString published;
    QMetaObject::invokeMethod(
        m_serverContext,
        [this, receive, &published]() {
            m_server = NamedConnection::publish(m_name, receive, &published);
            if (m_server)
                m_server->setClientLimits(MaxClients, IdleMs);
        },
        Qt::BlockingQueuedConnection);
    if (!m_server) {
        if (error)
            *error = published;
        stopListening();
        return false;
    }
    return true;
}

bool URLHandOff::listenOnceTheHolderLetsGo(const Handler &handler, int waitMs, bool *waited, QString *error)
{
    bool hadToWait = false;
    QElapsedTimer since;
    since.start();
    for (;;) {
        if (listen(handler, error))
            break;
        if (!m_refusedFolder.isEmpty())
            break;
        QString why;
        if (std::unique_ptr<NamedConnection> probe = NamedConnection::connectTo(m_name, 1000, &why)) {
            probe->invalidate();
            break;
        }
        if (since.elapsed() >= waitMs)
            break;
        if (!hadToWait)
            ScribletLogInfo(QStringLiteral("[URLHandOff] the running instance does not listen yet: waiting for it"));
        hadToWait = true;
        // The holder is between its lock and its listener, or on its way out: a moment either way.
        QThread::msleep(50);
    }
    if (waited)
        *waited = hadToWait;
    return m_thread != nullptr;
}

void URLHandOff::settleOffers()
{
    bool any = false;
    while (!m_offers.empty() && m_offers.begin()->second.confirmed) {
        Offer offer = std::move(m_offers.begin()->second);
        m_offers.erase(m_offers.begin());
        if (isRepeatedClick(offer.urls, offer.clickedAtMs)) {
            ScribletLogInfo(QStringLiteral("[URLHandOff] the same address again within a second: taken once"));
            continue;
        }
        QMutexLocker lock(&m_deliverLock);
        m_delivered.append(offer.urls);
        any = true;
    }
    if (any)
        QMetaObject::invokeMethod(
            this, [this]() { handOnDelivered(); }, Qt::QueuedConnection);
}

void URLHandOff::handOnDelivered()
{
    QList<QStringList> delivered;
    {
        QMutexLocker lock(&m_deliverLock);
        delivered.swap(m_delivered);
    }
    for (const QStringList &urls : std::as_const(delivered))
        if (m_handler)
            m_handler(urls);
}

QList<QStringList> URLHandOff::beginQuit()
{
    {
        QMutexLocker lock(&m_deliverLock);
        m_quitting = true;
    }
    // Every start answered before now confirms now or never: its connection is closed once
    // what it sent was read, and a confirmation after that fails on its side.
    if (m_thread)
        QMetaObject::invokeMethod(
            m_serverContext, [this]() {
                if (m_server)
                    m_server->closeClients();
                // What was confirmed now goes on; what was not never can be.
                for (auto it = m_offers.begin(); it != m_offers.end();)
                    it = it->second.confirmed ? std::next(it) : m_offers.erase(it);
                settleOffers();
            },
            Qt::BlockingQueuedConnection);
    QMutexLocker lock(&m_deliverLock);
    QList<QStringList> delivered;
    delivered.swap(m_delivered);
    return delivered;
}

bool URLHandOff::isListening() const
{
    if (!m_thread)
        return false;
    bool valid = false;
    QMetaObject::invokeMethod(
        m_serverContext, [this, &valid]() { valid = m_server && m_server->isValid(); }, Qt::BlockingQueuedConnection);
    return valid;
}

bool URLHandOff::isRepeatedClick(const QStringList &urls, qint64 atMs)
{
    if (urls.size() != 1 || urls.first().isEmpty() || URLEventDecoder::decode(urls.first()).kind != URLEventDecoder::Kind::Plain)
        return false;
    QMutexLocker lock(&m_repeatLock);
    return m_repeats.isRepeat(urls.first(), atMs);
}

void URLHandOff::noteOwnStart(const QStringList &urls)
{
    isRepeatedClick(urls, ProcessTree::startedAtMs(::getpid()));
}

QStringList URLHandOff::bounded(const QStringList &urls, int *leftOut, QList<Refusal> *named)
{
    QStringList taken;
    qint64 bytes = 0;
    if (named)
        named->clear();
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString &url = urls[i];
        // Each text with a little room for its CBOR header.
        const qint64 size = url.toUtf8().size() + 16;
        QString why;
        if (taken.size() >= MaxURLsPerHandOff)
            why = QStringLiteral("one start hands over at most %1 addresses, and the %1 before it were taken").arg(MaxURLsPerHandOff);
        else if (size > MaxURLBytes)
            why = QStringLiteral("it is longer than the %1 MB one address may be").arg(MaxURLBytes >> 20);
        else if (bytes + size > MaxListBytes)
            why = QStringLiteral("the addresses before it fill the %1 MB one start hands over").arg(MaxListBytes >> 20);
        if (!why.isEmpty()) {
            if (named)
                named->append({url, why});
            continue;
        }
        bytes += size;
        taken << url;
    }
    if (leftOut)
        *leftOut = int(urls.size() - taken.size());
    return taken;
}

QString URLHandOff::leftOutMessage(int leftOut, qsizetype handed)
{
    if (leftOut <= 0)
        return {};
    return QStringLiteral("%1 of %2 addresses were left out: one hand-off takes the first %3 (each at most %4 MB, "
                          "%5 MB together)")
        .arg(leftOut)
        .arg(handed)
        .arg(MaxURLsPerHandOff)
        .arg(MaxURLBytes >> 20)
        .arg(MaxListBytes >> 20);
}

QString URLHandOff::droppedMessage(int dropped)
{
    if (dropped <= 0)
        return {};
    // Only a running instance of an older version drops addresses of separate starts.
    return QStringLiteral("%1 address(es) were not taken: the running FennixPro takes one plain address a second "
                          "from separate starts; hand several addresses to one start (FennixPro URL1 URL2 …)")
        .arg(dropped);
}

QList<URLHandOff::Refusal> URLHandOff::refusals(const QStringList &urls)
{
    QList<Refusal> out;
    for (const QString &url : urls)
        if (const QString why = URLEventDecoder::refusal(URLEventDecoder::decode(url)); !why.isEmpty())
            out.append({url, why});
    return out;
}

QList<URLHandOff::Refusal> URLHandOff::untakenLines(const QStringList &urls)
{
    QList<Refusal> out;
    for (const QString &url : urls) {
        const URLEventDecoder::Request request = URLEventDecoder::decode(url);
        if (request.kind == URLEventDecoder::Kind::JsLog || request.kind == URLEventDecoder::Kind::Empty)
            continue;
        // A request of the extension is its Base64 whole, over the lines it takes.
        const QList<URLEventDecoder::Part> parts = URLEventDecoder::parts(url.left(URLEventDecoder::MaxEventLength));
        for (qsizetype n = 1; n < parts.size(); ++n)
            if (parts[n].line == 1 || parts[n].line > request.requestLines)
                out.append({parts[n].text, parts[n].line == 1
                                               ? QStringLiteral("it follows another address in the same argument, and a start takes "
                                                                "only an argument's first address (give each address as an argument "
                                                                "of its own)")
                                               : QStringLiteral("it is line %1 of an argument, and a start takes only an argument's "
                                                                "first line as its address (give each address as an argument of its "
                                                                "own)")
                                                     .arg(parts[n].line)});
    }
    return out;
}

QString URLHandOff::refusedMessage(const Refusal &refusal)
{
    // A request of the extension is Base64, which no mask reads: it is told by the page it names.
    const URLEventDecoder::Request request = URLEventDecoder::decode(refusal.url);
    const bool extension = request.kind == URLEventDecoder::Kind::SinglePage || request.kind == URLEventDecoder::Kind::Playlist;
    // Masked before it is cut: a cut must never leave a password the mask no longer knows.
    constexpr int MaxShown = 300;
    QString shown = !extension                  ? AddressMask::masked(refusal.url)
                    : request.pageUrl.isEmpty() ? QStringLiteral("a request of the browser extension")
                                                : QStringLiteral("the browser extension's request for %1").arg(AddressMask::masked(request.pageUrl));
    if (shown.size() > MaxShown)
        shown = shown.left(MaxShown) + QChar(0x2026);
    return QStringLiteral("%1 was not taken: %2").arg(shown, refusal.reason);
}

bool URLHandOff::sendToRunningInstance(const QStringList &urls, QString *error, int *leftOut, int *dropped,
                                       int answerMs, QList<Refusal> *refused) const
{
    if (dropped)
        *dropped = 0;
    if (refused)
        refused->clear();
    const QStringList taken = bounded(urls, leftOut);
    std::unique_ptr<NamedConnection> client = NamedConnection::connectTo(m_name, 3000, error);
    if (!client)
        return false;
    bool ok;
    if (taken.size() == 1) {
        ok = client->sendMessage(QString::fromLatin1(MessageName), taken.first().toUtf8());
    } else if (taken.isEmpty()) {
        ok = true;
    } else {
        QCborArray list;
        for (const QString &url : taken)
            list.append(url);
        ok = client->sendMessage(QString::fromLatin1(ListMessageName), list.toCborValue().toCbor());
    }
    // A long list takes several writes: all of it must be out before the connection closes.
    ok = ok && client->waitForSent(30000);
    if (!ok) {
        if (error)
            *error = QStringLiteral("the running instance did not take the addresses");
        client->invalidate();
        return false;
    }
    if (taken.isEmpty()) {
        client->invalidate();
        return true;
    }
    QString answer;
    QByteArray count;
    const bool answered = client->waitForReply(answerMs, &answer, &count);
    if (answered && answer == QLatin1String(RefusedMessageName)) {
        client->invalidate();
        if (error)
            *error = QCborValue::fromCbor(count).toString(QStringLiteral("the running FennixPro refused the addresses"));
        return false;
    }
    QCborValue number = QCborValue::fromCbor(count);
    QList<Refusal> refusedHere;
    if (number.isMap()) {
        // Each address of this hand-off at most once, whatever the answer repeats.
        QList<bool> named(taken.size(), false);
        for (const QCborValue &item : number.toMap().value(QStringLiteral("refused")).toArray()) {
            const qint64 index = item.toMap().value(QStringLiteral("index")).toInteger(-1);
            if (index >= 0 && index < taken.size() && !named[index]) {
                named[index] = true;
                refusedHere.append({taken.at(index), item.toMap().value(QStringLiteral("reason")).toString()});
            }
        }
        number = number.toMap().value(QStringLiteral("taken"));
    }
    if (!answered || answer != QLatin1String(TakenMessageName) || !number.isInteger()) {
        client->invalidate();
        if (error)
            *error = QStringLiteral("the running FennixPro did not confirm within %1 s that it took the addresses")
                         .arg(answerMs / 1000.0);
        return false;
    }
    const qint64 took = std::clamp<qint64>(number.toInteger(), 0, taken.size() - refusedHere.size());
    // The answer heard is confirmed; only then does the running instance take the addresses. A
    // confirmation it can no longer read (it closed the connection meanwhile) fails here.
    if (took > 0 && !client->sendWhole(QString::fromLatin1(ConfirmMessageName), QByteArray(), 3000)) {
        client->invalidate();
        if (error)
            *error = QStringLiteral("the running FennixPro closed the hand-off before this start confirmed it; the addresses "
                                    "were not taken");
        return false;
    }
    client->invalidate();
    if (dropped)
        *dropped = int(taken.size() - refusedHere.size() - took);
    if (refused)
        *refused = refusedHere;
    return true;
}
