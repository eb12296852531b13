/*
 * Hands each request the page's engine makes to the owning sniffer, always queued onto the owner's
 * thread: every one as activity, and only http or https ones of a type not skipped below as a
 * request to probe.
 */
#include "reelgrab/QVWebRequestWatcher.h"

#include "reelgrab/QVWebPageSniffer.h"

QVWebRequestWatcher::QVWebRequestWatcher(QVWebPageSniffer *owner) : m_owner(owner) {}

void QVWebRequestWatcher::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // Told before any type or scheme is looked at, so even an image or a font request keeps the
    // page from counting as idle.
    QMetaObject::invokeMethod(
        m_owner, [owner = m_owner]() { owner->activity(); }, Qt::QueuedConnection);
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return;
    default:
        break;
    }
    const QUrl url = info.requestUrl();
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // Requests may be reported off the page's thread; probe from the owner's.
    QMetaObject::invokeMethod(
        m_owner, [owner = m_owner, url]() { owner->requestSeen(url); }, Qt::QueuedConnection);
}
