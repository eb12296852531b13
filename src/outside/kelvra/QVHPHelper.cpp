/*
 * Counts usage events as (group, value) pairs in a mutex-guarded map, merges counts kept on disk
 * at start, writes them back at stop, and posts them as JSON to a configured endpoint. Every text
 * passes through countedText before it becomes a key, so addresses collapse to their host and
 * logins to the mask. startHelper loads the store, increase adds events, directUploadData sends a
 * snapshot and subtracts only what the endpoint accepted, and saveLocked writes or deletes the
 * file while the lock is held.
 */
#include "outside/kelvra/QVHPHelper.h"

#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "platform/PropertyList.h"
#include "platform/log/ScribletLogger.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

namespace {

// A counter counts kinds of things, never whose: an address is counted by its host alone (a file
// by its scheme), no text keeps a login, and it is cut only once it is masked. The host is read
// from the masked address: where a password holds a raw "#", "/" or "@", what a parser takes for
// the host is part of the password.
QString countedText(const QString &text)
{
    // Trimming before masking means the comparison on the next line sees only what the mask
    // changed; any change means the text held a login.
    const QString trimmed = AddressMask::masked(text.trimmed());
    const bool login = trimmed != text.trimmed();
    const bool schemed = trimmed.contains(QLatin1String("://"));
    if (schemed || login || trimmed.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        const QUrl url(schemed ? trimmed : QStringLiteral("http://") + trimmed);
        if (url.isValid() && !url.host().isEmpty())
            return url.host().left(QVHPHelper::MaxTextLength);
        if (url.isValid() && !url.scheme().isEmpty() && !trimmed.contains(QLatin1Char(' ')))
            return url.scheme().toLower().left(QVHPHelper::MaxTextLength);
        // No reading finds the host: the user part alone is not counted either.
        if (login)
            return AddressMask::Masked.toString();
    }
    // Plain text keeps its surrounding blanks here, since it is masked from the untrimmed original
    // rather than from trimmed.
    return AddressMask::masked(text).left(QVHPHelper::MaxTextLength);
}

// Whether others than the owner may read or write the file at path.
bool readableByOthers(const QString &path)
{
    struct stat st = {};
    // lstat fails for a missing file, so a store not yet written never forces a rewrite; any group
    // or other permission bit counts.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

} // namespace

QVHPHelper &QVHPHelper::share()
{
    // C++ runs this lambda once, on the first call; the client is never deleted, so the returned
    // reference stays valid until the process ends.
    static QVHPHelper *instance = [] {
        auto *helper = new QVHPHelper(defaultStorePath());
        const QString endpoint = MainBundle::infoString(QStringLiteral("StatisticsEndpoint")).trimmed();
        if (!endpoint.isEmpty())
            helper->setEndpoint(QUrl(endpoint));
        return helper;
    }();
    return *instance;
}

QVHPHelper::QVHPHelper(const QString &storePath, QObject *parent) : QObject(parent), m_storePath(storePath) {}

QVHPHelper::~QVHPHelper() = default;

QString QVHPHelper::defaultStorePath()
{
    return AppPaths::productSupport() + QStringLiteral("/Kelvra/Counters.plist");
}

void QVHPHelper::setDataCollectPID(const QString &pid)
{
    QMutexLocker lock(&m_mutex);
    m_pid = pid.left(MaxTextLength);
}

QString QVHPHelper::dataCollectPID() const
{
    QMutexLocker lock(&m_mutex);
    return m_pid;
}

void QVHPHelper::startHelper()
{
    QMutexLocker lock(&m_mutex);
    if (m_running)
        return;
    m_running = true;
    if (m_storePath.isEmpty())
        return;
    // Counts kept from an earlier run join those counted since this start. An older version kept
    // whole addresses, logins included, in a file others could read: such a file is written
    // again at once, as counters are kept now.
    const QVariantMap stored = PropertyList::readFile(m_storePath).toMap();
    // rewrite starts true for a store with group or other permissions, and becomes true when any
    // stored key changes under countedText.
    bool rewrite = readableByOthers(m_storePath);
    for (auto g = stored.cbegin(); g != stored.cend(); ++g) {
        const QString group = countedText(g.key());
        rewrite = rewrite || group != g.key();
        // A group not yet known is dropped, with all its values, once MaxGroups exist; groups
        // already counted since the start still take their stored counts.
        if (!m_counters.contains(group) && m_counters.size() >= MaxGroups)
            continue;
        QVariantMap values = m_counters.value(group).toMap();
        const QVariantMap storedValues = g.value().toMap();
        for (auto v = storedValues.cbegin(); v != storedValues.cend(); ++v) {
            const QString value = countedText(v.key());
            rewrite = rewrite || value != v.key();
            if (!values.contains(value) && values.size() >= MaxValuesPerGroup)
                continue;
            const qint64 n = v.value().toLongLong();
            // Zero, negative and non-numeric stored counts (toLongLong gives 0) are skipped.
            if (n > 0)
                values.insert(value, values.value(value).toLongLong() + n);
        }
        m_counters.insert(group, values);
    }
    if (rewrite && !saveLocked())
        ScribletLogError(QStringLiteral("[QVHPHelper startHelper] the counters could not be written again without "
                                        "addresses"));
}

void QVHPHelper::commIncreaseDataCollect(const QString &group, const QString &value)
{
    increase(group, value);
}

void QVHPHelper::autoCreatedIncreaseDataCollect(const QString &group, const QString &value)
{
    increase(group, value);
}

void QVHPHelper::increase(const QString &group, const QString &value)
{
    // An event without a group or a value has nothing to count.
    if (group.isEmpty() || value.isNull())
        return;
    const QString g = countedText(group);
    const QString v = countedText(value);
    QMutexLocker lock(&m_mutex);
    // Past the caps the event is dropped silently: after 512 groups, and after 512 values within
    // one group.
    if (!m_counters.contains(g) && m_counters.size() >= MaxGroups)
        return;
    QVariantMap values = m_counters.value(g).toMap();
    if (!values.contains(v) && values.size() >= MaxValuesPerGroup)
        return;
    values.insert(v, values.value(v).toLongLong() + 1);
    m_counters.insert(g, values);
}

bool QVHPHelper::directUploadData()
{
    QUrl endpoint;
    QVariantMap sent;
    QString pid;
    {
        QMutexLocker lock(&m_mutex);
        endpoint = m_endpoint;
        // The snapshot lets the network wait run without the lock, so increase keeps counting
        // meanwhile; this copy is what gets subtracted afterwards.
        sent = m_counters;
        pid = m_pid;
    }
    if (!endpoint.isValid() || endpoint.isEmpty()
        || (endpoint.scheme() != QLatin1String("https") && endpoint.scheme() != QLatin1String("http")))
        return false;
    if (sent.isEmpty())
        return true;

    QJsonObject body;
    body.insert(QStringLiteral("pid"), pid);
    body.insert(QStringLiteral("client"), clientIdentity());
    body.insert(QStringLiteral("version"), MainBundle::infoString(QStringLiteral("CFBundleShortVersionString")));
    body.insert(QStringLiteral("counters"), QJsonObject::fromVariantMap(sent));

    // Its own manager and loop: this runs at shut-down, possibly with no main loop left.
    QNetworkAccessManager manager;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(UploadTimeoutMs);
    QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The extra 500 ms lets the transfer timeout fire first; this timer only ends the loop if the
    // reply never finishes.
    QTimer::singleShot(UploadTimeoutMs + 500, &loop, &QEventLoop::quit);
    // A reply already finished would not emit finished again, so the loop is entered only while it
    // is still pending.
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Success needs a finished reply, no network error and a 2xx status; a missing status reads as
    // 0 and fails.
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    if (!ok) {
        ScribletLogInfo(QStringLiteral("[QVHPHelper directUploadData] upload failed:%1").arg(reply->errorString()));
        return false;
    }
    // Forget exactly what was sent; events counted meanwhile stay.
    QMutexLocker lock(&m_mutex);
    for (auto g = sent.cbegin(); g != sent.cend(); ++g) {
        QVariantMap values = m_counters.value(g.key()).toMap();
        const QVariantMap sentValues = g.value().toMap();
        for (auto v = sentValues.cbegin(); v != sentValues.cend(); ++v) {
            // Example: 3 sent while 2 more arrived gives 5 - 3 = 2 kept; if nothing arrived, 3 - 3
            // = 0 removes the value, and a group left empty is removed too.
            const qint64 left = values.value(v.key()).toLongLong() - v.value().toLongLong();
            if (left > 0)
                values.insert(v.key(), left);
            else
                values.remove(v.key());
        }
        if (values.isEmpty())
            m_counters.remove(g.key());
        else
            m_counters.insert(g.key(), values);
    }
    saveLocked();
    return true;
}

void QVHPHelper::stopHelper()
{
    QMutexLocker lock(&m_mutex);
    // increase does not check m_running, so events after this still count in memory until the next
    // save.
    saveLocked();
    m_running = false;
}

bool QVHPHelper::saveLocked() const
{
    if (m_storePath.isEmpty())
        return true;
    // An empty map deletes the store rather than writing an empty file, so after a full upload
    // nothing is left on disk.
    if (m_counters.isEmpty()) {
        QFile::remove(m_storePath);
        return true;
    }
    if (!AppPaths::ensureFolder(QFileInfo(m_storePath).absolutePath()))
        return false;
    // The store is written for its owner only; startHelper rewrites any store it finds with group
    // or other bits set.
    return PropertyList::writeFile(m_storePath, m_counters, nullptr, PropertyList::Readers::OwnerOnly);
}

bool QVHPHelper::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_running;
}

QVariantMap QVHPHelper::counters() const
{
    QMutexLocker lock(&m_mutex);
    return m_counters;
}

qint64 QVHPHelper::count(const QString &group, const QString &value) const
{
    QMutexLocker lock(&m_mutex);
    // Keys are looked up as given, not through countedText, so a caller must pass the counted
    // form: "h.example", not the full address.
    return m_counters.value(group).toMap().value(value).toLongLong();
}

QUrl QVHPHelper::endpoint() const
{
    QMutexLocker lock(&m_mutex);
    return m_endpoint;
}

void QVHPHelper::setEndpoint(const QUrl &endpoint)
{
    QMutexLocker lock(&m_mutex);
    m_endpoint = endpoint;
}

QString QVHPHelper::clientIdentity()
{
    // The host name is used when the platform gives no machine id; the fixed prefix salts the
    // hash, and the result is 64 lowercase hex digits.
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("Kelvra client identity/"));
    hash.addData(id);
    return QString::fromLatin1(hash.result().toHex());
}
