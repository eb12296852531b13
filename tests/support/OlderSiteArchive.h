#pragma once

#include "platform/KeyedArchiver.h"

#include <QString>

// A favourite site of the Online page as an older version archived it: the address whole, its
// password in it, as stored under "NavSitesArrayKey".
inline QByteArray olderSiteArchive(const QString &url)
{
    class OlderSiteNode : public KeyedArchivable
    {
    public:
        explicit OlderSiteNode(const QString &url) : m_url(url) {}
        QString archiveClassName() const override { return QStringLiteral("SiteNodeData"); }
        void encodeWithCoder(KeyedArchiver &coder) const override
        {
            coder.encodeString(QStringLiteral("_siteTitle"), QStringLiteral("Behind a login"));
            coder.encodeString(QStringLiteral("_siteURL"), m_url);
            coder.encodeBool(QStringLiteral("_isLoaded"), true);
            coder.encodeInt64(QStringLiteral("_siteIndex"), 0);
        }
        void initWithCoder(KeyedUnarchiver &) override {}

    private:
        QString m_url;
    };
    return KeyedArchiver::archivedDataWithRootObject(OlderSiteNode(url));
}
