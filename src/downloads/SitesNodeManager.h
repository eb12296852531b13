#pragma once

#include <QHash>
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

    // A site's password is never stored in the settings: the desktop's secret store keeps it
    // where one answers (asked for each site with a user after the load; the answer comes
    // later), else it lives for the run only. A stored list that holds one, as an older version
    // wrote it, is stored again without it at once.
    void loadSiteNodes();
    // Writes the list and hands the sites' passwords to the secret store (forgetting those of
    // sites gone).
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
    // The secret store's answers go to the entries of this list only, as long as it lives.
    void askSecretStore(const QList<SiteNodePtr> &nodes);
    void keepPasswords(const QList<SiteNodePtr> &nodes);

    UserDefaults &m_defaults;
    // What the secret store holds for this list, as far as this run knows: key (the address with
    // its user) to password. Shared with the store's answers, which may outlive the manager.
    std::shared_ptr<QHash<QString, QString>> m_kept = std::make_shared<QHash<QString, QString>>();
    mutable QMutex m_lock;
    QList<SiteNodePtr> m_siteNodes;
};
