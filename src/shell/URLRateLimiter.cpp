/*
 * Accepts a call only once the interval has passed since the last acceptance, and keeps the one
 * before so takeBack can undo the latest.
 */
#include "shell/URLRateLimiter.h"

#include "platform/Dispatch.h"

bool URLRateLimiter::tryAccept()
{
    const qint64 now = dispatch::Clock::current().nowMs();
    if (m_hasAccepted && now - m_lastAcceptedMs < m_intervalMs)
        return false;
    m_previousMs = m_lastAcceptedMs;
    m_hadPrevious = m_hasAccepted;
    m_hasAccepted = true;
    m_lastAcceptedMs = now;
    return true;
}

void URLRateLimiter::takeBack(qint64 acceptedMs)
{
    // A later acceptance has replaced acceptedMs, so undoing it would drop that newer one.
    if (!m_hasAccepted || m_lastAcceptedMs != acceptedMs)
        return;
    m_lastAcceptedMs = m_previousMs;
    m_hasAccepted = m_hadPrevious;
    m_hadPrevious = false;
}
