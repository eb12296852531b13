/*
 * Resource counters for a page load. Identifiers are the running count taken before it is
 * incremented. Finished and failed loads each bump their own count. clearResourceCount zeroes all
 * three.
 */
#include "downloads/WebViewDelegate.h"

#include "platform/log/ScribletLogger.h"

int WebViewDelegate::identifierForInitialRequest()
{
    // Post-increment: the first request gets 0, the next 1.
    return m_resourceCount++;
}

void WebViewDelegate::didFinishLoading(const QString &address)
{
    ScribletLogInfo(QStringLiteral("Loaded:%1").arg(address));
    ++m_resourceCompletedCount;
}

void WebViewDelegate::didFailLoading(const QString &address, const QString &reason)
{
    ++m_resourceFailedCount;
    ScribletLogError(QStringLiteral("Load failed:%1 %2 (resources:%3 failed:%4 completed:%5)")
                         .arg(address, reason)
                         .arg(m_resourceCount)
                         .arg(m_resourceFailedCount)
                         .arg(m_resourceCompletedCount));
}

void WebViewDelegate::clearResourceCount()
{
    m_resourceCount = 0;
    m_resourceFailedCount = 0;
    m_resourceCompletedCount = 0;
}
