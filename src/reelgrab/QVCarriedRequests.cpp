/*
 * Reads the page script's JSON records of what requests carried and turns each into a Carried.
 * Oversized fields are dropped, and anything already told is filtered out. The set m_told holds
 * tab-joined keys, one per document triple and one per host header. A record with something new
 * passes its headers to the probes, keyed by host, and the whole record to onCarried. reset starts
 * a new page, and m_records counts the records passed on.
 */
#include "reelgrab/QVCarriedRequests.h"

#include "reelgrab/QVPageProbes.h"
#include "reelgrab/WebSnifferWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

void QVCarriedRequests::reset(const QString &pageUrl)
{
    m_page = pageUrl;
    m_told.clear();
    m_records = 0;
    if (m_probes)
        m_probes->setReferrer(pageUrl, QString());
}

void QVCarriedRequests::noted(const QString &record)
{
    // A bound on the raw text before parsing; the fields themselves are measured later in UTF-8
    // bytes.
    if (m_records >= WebSnifferWire::MaxCarriedEvents || record.size() > WebSnifferWire::MaxCarriedBytes * 4)
        return;
    const QJsonObject o = QJsonDocument::fromJson(record.toUtf8()).object();
    const auto tooLong = [](const QString &text) { return text.toUtf8().size() > WebSnifferWire::MaxCarriedBytes; };
    // The policy is trimmed and lower-cased, so " Origin" and "origin" give the same dedupe key.
    QVWebViewSniffing::Carried c{o.value(QLatin1String("url")).toString(), o.value(QLatin1String("frame")).toString(), o.value(QLatin1String("policy")).toString().trimmed().toLower(), {}};
    if (tooLong(c.url) || tooLong(c.frame) || tooLong(c.policy))
        return;
    // The page's own document: its policy is what the probes' Referer follows.
    if (c.url.isEmpty()) {
        // Only the top document sets the probes' referrer policy; frames do not.
        if (c.frame == m_page && m_probes)
            m_probes->setReferrer(m_page, c.policy);
    }
    // An empty address gives an empty host, and its headers then never reach the probes.
    const QString host = QUrl(c.url).host().toLower();
    bool more = !m_told.contains(QStringLiteral("document\t%1\t%2\t%3").arg(c.url, c.frame, c.policy));
    for (const QJsonValue &pair : o.value(QLatin1String("headers")).toArray()) {
        const QJsonArray p = pair.toArray();
        const QString name = p.at(0).toString(), value = p.at(1).toString();
        if (p.size() != 2 || name.isEmpty() || tooLong(name) || tooLong(value) || c.headers.size() >= WebSnifferWire::MaxCarriedHeaders)
            continue;
        c.headers.append({name, value});
        // The header key lower-cases the name but keeps the value exact, so a changed value counts
        // as new.
        more = more || !m_told.contains(QStringLiteral("header\t%1\t%2\t%3").arg(host, name.toLower(), value));
    }
    // A record that adds nothing is not counted against MaxCarriedEvents.
    if (!more)
        return;
    m_told.insert(QStringLiteral("document\t%1\t%2\t%3").arg(c.url, c.frame, c.policy));
    for (const auto &[name, value] : c.headers)
        m_told.insert(QStringLiteral("header\t%1\t%2\t%3").arg(host, name.toLower(), value));
    if (m_probes && !host.isEmpty() && !c.headers.isEmpty())
        m_probes->carry(host, c.headers);
    ++m_records;
    if (onCarried)
        onCarried(c);
}
