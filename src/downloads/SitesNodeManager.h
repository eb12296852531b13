#pragma once

#include <QMutex>
#include <QVariantList>

#include <memory>

class SiteNodeData;
class UserDefaults;

using SiteNodePtr = std::shared_ptr<SiteNodeData>;

// The twelve places of the favourites grid, stored as keyed archives under
// "NavSitesArrayKey"; on a first start they come from the default site list resource.
class SitesNodeManager
{
public:
    static constexpr int PlaceCount = 12;

    explicit SitesNodeManager(UserDefaults &defaults);

    // A site's password is never stored (SiteNodeData keeps it for the run): a stored list
    // that holds one, as an older version wrote it, is stored again without it at once.
    void loadSiteNodes();
    bool saveSiteNodes();
    // At start: loads and stores the list again when the stored one holds a password.
    void forgetStoredPasswords();
    QList<SiteNodePtr> siteNodes() const;

    // The "NavSiteArray" dictionaries of the default site list (resource named by the
    // Info.plist key "NavSiteResourceName", else "NavSitesDataPlist").
    static QVariantList defaultSiteList();
    // The cover picture of a default site: the slice of its title in the sheet "WebsiteCover",
    // else that sheet's "WebsiteCover-default".
    static QImage coverPicture(const QString &siteTitle);

private:
    UserDefaults &m_defaults;
    mutable QMutex m_lock;
    QList<SiteNodePtr> m_siteNodes;
};
