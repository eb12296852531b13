#pragma once

#include "reelgrab/QVMediaSniffer.h"

#include <QSet>
#include <QString>

#include <functional>

class QVPageProbes;

// What the page's requests carried, as the page script tells it (reelgrab-carried records),
// read and passed on: to the probes (the headers each host was sent, the page's referrer policy)
// and, once each, to whoever downloads the page's stream (onCarried). A record that adds
// nothing to what was told is not told again.
class QVCarriedRequests
{
public:
    explicit QVCarriedRequests(QVPageProbes *probes) : m_probes(probes) {}

    // A new page at pageUrl: nothing of the last counts.
    void reset(const QString &pageUrl);
    // One record as the page script wrote it (JSON); a malformed one is left out.
    void noted(const QString &record);

    std::function<void(const QVWebViewSniffing::Carried &carried)> onCarried;

private:
    QVPageProbes *m_probes;
    QString m_page;
    QSet<QString> m_told; // what was told already: a document for an address, a header for a host
    int m_records = 0;
};
