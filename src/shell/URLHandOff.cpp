#include "shell/URLHandOff.h"

#include "platform/AppPaths.h"
#include "platform/FileLock.h"
#include "platform/NamedConnection.h"
#include "platform/log/ScribletLogger.h"
#include "shell/URLEventDecoder.h"

#include <QCborArray>
#include <QCborValue>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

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
    const QString folder = AppPaths::runtimeFolder();
    if (folder.isEmpty() || !NamedConnection::isValidName(m_name)) {
        if (error)
            *error = QStringLiteral("no private runtime folder for %1").arg(m_name);
        return false;
    }
    QString why;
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
    // Handed on from this thread's event loop, never from inside the socket's read: the handler
    // may ask the user (a long play list) while peers come and go and the program quits.
    auto deliver = [this, handler](const QStringList &urls) {
        QMetaObject::invokeMethod(
            this, [handler, urls]() { handler(urls); }, Qt::QueuedConnection);
    };
    // On the listener's thread: decided at receipt (the rule is cheap) and answered at once,
    // however busy the window is. Only what the start was told it took is handed on.
    auto receive = [this, handler, deliver](const QString &message, const QByteArray &object) {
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
        if (!handler) {
            urls.clear();
        } else if (!admit(urls)) {
            ScribletLogInfo(QStringLiteral("[URLHandOff] a plain address within a second of the last one was dropped"));
            urls.clear();
        }
        const bool told =
            m_server && m_server->replyToCaller(QString::fromLatin1(TakenMessageName), QCborValue(qint64(urls.size())).toCbor());
        if (urls.isEmpty())
            return;
        if (!told) {
            // Its start heard no answer and says the addresses were not taken: they are not.
            ScribletLogInfo(QStringLiteral("[URLHandOff] a start left before it was answered; its %1 address(es) were not taken")
                                .arg(urls.size()));
            return;
        }
        deliver(urls);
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

bool URLHandOff::isListening() const
{
    if (!m_thread)
        return false;
    bool valid = false;
    QMetaObject::invokeMethod(
        m_serverContext, [this, &valid]() { valid = m_server && m_server->isValid(); }, Qt::BlockingQueuedConnection);
    return valid;
}

bool URLHandOff::admit(const QStringList &urls)
{
    if (urls.size() != 1 || urls.first().isEmpty() || URLEventDecoder::decode(urls.first()).kind != URLEventDecoder::Kind::Plain)
        return true;
    QMutexLocker lock(&m_admitLock);
    return m_plainAddresses.tryAccept();
}

QStringList URLHandOff::bounded(const QStringList &urls, int *leftOut)
{
    QStringList taken;
    qint64 bytes = 0;
    for (const QString &url : urls) {
        // Each text with a little room for its CBOR header.
        const qint64 size = url.toUtf8().size() + 16;
        if (taken.size() >= MaxURLsPerHandOff || size > MaxURLBytes || bytes + size > MaxListBytes)
            continue;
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
    return QStringLiteral("%1 address(es) were not taken: the running FennixPro takes one plain address a second "
                          "from separate starts; hand several addresses to one start (FennixPro URL1 URL2 …)")
        .arg(dropped);
}

bool URLHandOff::sendToRunningInstance(const QStringList &urls, QString *error, int *leftOut, int *dropped,
                                       int answerMs) const
{
    if (dropped)
        *dropped = 0;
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
    const bool answered = client->waitForReply(answerMs, &answer, &count) && answer == QLatin1String(TakenMessageName);
    client->invalidate();
    const QCborValue number = QCborValue::fromCbor(count);
    if (!answered || !number.isInteger()) {
        if (error)
            *error = QStringLiteral("the running FennixPro did not confirm within %1 s that it took the addresses")
                         .arg(answerMs / 1000.0);
        return false;
    }
    if (dropped)
        *dropped = int(std::clamp<qint64>(taken.size() - number.toInteger(), 0, taken.size()));
    return true;
}
