/*
 * Holds the automatic-check setting and interval, drives a repeating QTimer from them, and on each
 * tick fetches the appcast feed, finds its highest sparkle:version and compares it with the
 * bundle's CFBundleVersion. The feed is resolved once in sharedUpdater through configuredFeedURL;
 * an empty feed disables both the schedule and the checks. Results leave only as the updateFound,
 * noUpdateFound or checkFailed signals.
 */
#include "outside/updater/SUUpdater.h"

#include "platform/log/ScribletLogger.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <cmath>

SUUpdater &SUUpdater::sharedUpdater()
{
    static SUUpdater *instance = new SUUpdater(configuredFeedURL());
    return *instance;
}

namespace {
bool isFeed(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
} // namespace

QUrl SUUpdater::configuredFeedURL()
{
    // A feed the user's settings name comes first, as with the bundle's updater: a beta feed,
    // or a mirror on the local network.
    for (const QString &given : {UserDefaults::standard().stringForKey(QStringLiteral("SUFeedURL")),
                                 MainBundle::infoString(QStringLiteral("SUFeedURL"))}) {
        // The first valid http or https address wins; a settings value that is blank or has
        // another scheme falls through to the bundle's.
        const QUrl url(given.trimmed());
        if (isFeed(url))
            return url;
    }
    return QUrl();
}

SUUpdater::SUUpdater(const QUrl &feedUrl, QObject *parent) : QObject(parent)
{
    if (isFeed(feedUrl))
        m_feed = feedUrl;
    // Only reschedule starts the timer, so a new updater checks nothing until one of the setters
    // runs.
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &SUUpdater::checkForUpdatesInBackground);
}

void SUUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    m_automatic = on;
    reschedule();
}

void SUUpdater::setUpdateCheckInterval(double seconds)
{
    m_interval = seconds;
    reschedule();
}

void SUUpdater::reschedule()
{
    m_timer.stop();
    if (!m_automatic || m_feed.isEmpty())
        return;
    // NaN and infinities take DefaultInterval; an interval of 600 is raised to 3600, and the timer
    // gets 3,600,000 ms.
    double seconds = std::isfinite(m_interval) ? m_interval : DefaultInterval;
    if (seconds < MinimumInterval)
        seconds = MinimumInterval;
    // QTimer takes an int of milliseconds: a month is the longest wait it is given.
    const double capped = std::min(seconds, 30.0 * 86400);
    m_timer.start(int(capped * 1000));
}

void SUUpdater::checkForUpdatesInBackground()
{
    // m_checking keeps one fetch in flight; a tick during a slow fetch is skipped.
    if (m_feed.isEmpty() || m_checking)
        return;
    m_checking = true;
    auto *manager = new QNetworkAccessManager(this);
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = manager->get(request);
    // A feed larger than MaxFeedBytes is aborted mid-download, which finishes the reply with an
    // error and reports checkFailed.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, manager] {
        m_checking = false;
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(MaxFeedBytes) : QByteArray();
        const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
        manager->deleteLater();
        if (!error.isEmpty()) {
            ScribletLogInfo(QStringLiteral("[SUUpdater] appcast check failed:%1").arg(error));
            emit checkFailed(error);
            return;
        }
        const QString newest = newestVersionInAppcast(body);
        const QString mine = MainBundle::infoString(QStringLiteral("CFBundleVersion"));
        // An empty newest, from an unparsable or versionless feed, reports no update.
        if (!newest.isEmpty() && compareVersions(newest, mine) > 0)
            emit updateFound(newest);
        else
            emit noUpdateFound();
    });
}

QString SUUpdater::newestVersionInAppcast(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString newest;
    auto consider = [&newest](const QString &v) {
        const QString t = v.trimmed().left(64);
        // Kept when greater by compareVersions, so "1.10" beats "1.9" although it sorts lower as
        // text.
        if (!t.isEmpty() && (newest.isEmpty() || compareVersions(t, newest) > 0))
            newest = t;
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.qualifiedName();
        if (name == QLatin1String("enclosure")) {
            for (const QXmlStreamAttribute &a : reader.attributes())
                if (a.qualifiedName() == QLatin1String("sparkle:version"))
                    consider(a.value().toString());
        } else if (name == QLatin1String("sparkle:version")) {
            consider(reader.readElementText());
        }
    }
    // A parse error discards any versions already seen.
    if (reader.hasError())
        return {};
    return newest;
}

int SUUpdater::compareVersions(const QString &a, const QString &b)
{
    const int c = QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b));
    // Folds QVersionNumber's signed result into exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
