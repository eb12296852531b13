/*
 * Tells repeats by a list of recent addresses with their times, pruned before each check.
 */
#include "shell/URLRepeatFilter.h"

#include "platform/Dispatch.h"

bool URLRepeatFilter::isRepeat(const QString &address, qint64 atMs)
{
    const qint64 now = atMs >= 0 ? atMs : dispatch::Clock::current().nowMs();
    // With a 1000 ms interval, an entry exactly 1000 ms old is dropped, so it is no repeat.
    m_recent.removeIf([&](const QPair<QString, qint64> &seen) { return now - seen.second >= m_intervalMs; });
    for (const auto &seen : std::as_const(m_recent))
        if (seen.first == address)
            return true;
    m_recent.append({address, now});
    return false;
}
