/*
 * Keeps, for one page run, what its requests carried: the top page's referrer policy, the frame
 * and policy that asked for each address, and the headers sent to each host. engineText writes
 * these as tab-separated lines, "referrer, frame, policy" and "header, host, name, value". start
 * sets the page and clears the records, and should come before note. Every collection is capped,
 * and fields that could break a line are refused.
 */
#include "reelgrab/PageRequests.h"

#include <QUrl>

#include <algorithm>

namespace {

// A field the engine's tab-separated lines can hold: no tab, line break or other control.
bool fitsLine(const QString &text)
{
    // Rejects controls below 0x20 and DEL, so a tab or line break cannot shift fields or split
    // lines.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString lineOf(const QStringList &fields)
{
    return fields.join(u'\t') + u'\n';
}

} // namespace

void PageRequests::start(const QString &pageUrl)
{
    m_page = pageUrl;
    m_pagePolicy.clear();
    m_askedFrom.clear();
    m_hosts.clear();
}

void PageRequests::note(const QVWebViewSniffing::Carried &carried)
{
    if (!fitsLine(carried.frame) || !fitsLine(carried.policy))
        return;
    if (carried.url.isEmpty()) {
        // A record without an address describes a document. Only the top page (its own frame, or
        // an unnamed one) sets the page policy.
        if (carried.frame == m_page || carried.frame.isEmpty())
            m_pagePolicy = carried.policy;
        return;
    }
    const QUrl url(carried.url);
    const QString host = url.host().toLower();
    // Invalid or hostless addresses, such as data:, are skipped.
    if (!url.isValid() || host.isEmpty() || !fitsLine(carried.url))
        return;
    // An address already recorded is updated even at the cap; a new one needs room below
    // MaxAddresses.
    if (!carried.frame.isEmpty() && (m_askedFrom.contains(carried.url) || m_askedFrom.size() < MaxAddresses))
        m_askedFrom.insert(carried.url, {carried.frame, carried.policy});
    if (carried.headers.isEmpty() || (!m_hosts.contains(host) && m_hosts.size() >= MaxHosts))
        return;
    // Existing headers are merged by lower-case name. "X-Token" replaces "x-token" and keeps the
    // latest spelling.
    QMap<QString, QPair<QString, QString>> headers = m_hosts.value(host);
    for (const auto &[name, value] : carried.headers) {
        const QString key = name.toLower();
        if (name.isEmpty() || !fitsLine(name) || !fitsLine(value) || name.contains(u' ') || name.contains(u':')
            || (!headers.contains(key) && headers.size() >= MaxPerHost))
            continue;
        headers.insert(key, {name, value});
    }
    if (!headers.isEmpty())
        m_hosts.insert(host, headers);
}

QString PageRequests::engineText(const QString &address) const
{
    QString out;
    // The fragment is dropped to match the recorded key. An empty or unrecorded address falls back
    // to the page itself.
    const Document asked = m_askedFrom.value(address.section(u'#', 0, 0));
    const QString frame = !asked.frame.isEmpty() ? asked.frame : m_page;
    // The frame and its policy are always taken from the same source, never mixed.
    const QString policy = !asked.frame.isEmpty() ? asked.policy : m_pagePolicy;
    if (!frame.isEmpty())
        out += lineOf({QStringLiteral("referrer"), frame, policy});
    // Every host's headers are written whatever the address. QMap orders them by host and then by
    // name.
    for (auto host = m_hosts.begin(); host != m_hosts.end(); ++host)
        for (const auto &[name, value] : host.value())
            out += lineOf({QStringLiteral("header"), host.key(), name, value});
    return out;
}

QStringList PageRequests::namesFor(const QString &host) const
{
    QStringList names;
    for (const auto &[name, value] : m_hosts.value(host.toLower()))
        names.append(name);
    return names;
}
