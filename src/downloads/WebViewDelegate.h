#pragma once

#include <QString>

// The browser's resource counters: each resource the page asks for gets the running count as
// its identifier; finished and failed resources are counted and logged. The counters start
// again with each main-frame load and after its failure.
class WebViewDelegate
{
public:
    // The identifier of a new resource: the count before it.
    int identifierForInitialRequest();
    // Logs "Loaded:<address>" and counts a completion.
    void didFinishLoading(const QString &address);
    // Counts a failure and logs it with the address, the reason and the three counters.
    void didFailLoading(const QString &address, const QString &reason);
    void clearResourceCount();

    int resourceCount() const { return m_resourceCount; }
    int resourceFailedCount() const { return m_resourceFailedCount; }
    int resourceCompletedCount() const { return m_resourceCompletedCount; }

private:
    int m_resourceCount = 0;
    int m_resourceFailedCount = 0;
    int m_resourceCompletedCount = 0;
};
