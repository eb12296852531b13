/*
 * Keeps the favourites grid's twelve places. The list is decoded from keyed archives in the
 * settings, or built from the default site list resource when none decodes, then padded with empty
 * places, sorted by place index and kept behind a mutex. Passwords go to the secret store keyed by
 * the site address. The store answers later and reaches entries and the kept-password table only
 * through weak pointers, so an answer is dropped once either is gone.
 */
#include "downloads/SitesNodeManager.h"

#include "downloads/SiteNodeData.h"
#include "platform/log/ScribletLogger.h"
#include "platform/MainBundle.h"
#include "platform/PropertyList.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "shell/UIManager.h"

#include <QImage>

#include <algorithm>

namespace {
const QString ArrayKey = QStringLiteral("NavSitesArrayKey");
}

SitesNodeManager::SitesNodeManager(UserDefaults &defaults)
    : m_defaults(defaults)
{
}

// A missing resource gives an empty list. A read error is logged and still falls through, so a
// root that is not a dictionary also gives an empty list.
QVariantList SitesNodeManager::defaultSiteList()
{
    QString name = MainBundle::infoString(QStringLiteral("NavSiteResourceName"));
    if (name.isEmpty())
        name = QStringLiteral("NavSitesDataPlist");
    const QString path = MainBundle::pathForResource(name, QStringLiteral("plist"));
    if (path.isEmpty())
        return {};
    QString error;
    const QVariant root = PropertyList::readFile(path, &error);
    if (!error.isEmpty())
        ScribletLogError(QStringLiteral("default site list unreadable: %1").arg(error));
    return root.toMap().value(QStringLiteral("NavSiteArray")).toList();
}

QImage SitesNodeManager::coverPicture(const QString &siteTitle)
{
    if (siteTitle.isEmpty())
        return {};
    // A default site whose cover the sheet lacks still gets the sheet's own picture, never a
    // letter: letters are for the user's own sites.
    const QImage cover = UIManager::sliceNamedInWebsiteCover(siteTitle);
    return cover.isNull() ? UIManager::sliceNamedInWebsiteCover(QStringLiteral("WebsiteCover-default")) : cover;
}

// Stored entries past the twelfth, and those that fail to decode, are skipped. The default list is
// read only when not one stored entry decodes.
void SitesNodeManager::loadSiteNodes()
{
    QList<SiteNodePtr> nodes;
    const QVariantList stored = m_defaults.arrayForKey(ArrayKey);
    // An older version stored a site's password with its address: read, it stays in memory only.
    bool storedPassword = false;
    for (const QVariant &v : stored) {
        if (nodes.size() >= PlaceCount)
            break;
        auto node = std::make_shared<SiteNodeData>();
        if (KeyedUnarchiver::unarchive(v.toByteArray(), *node)) {
            storedPassword |= node->hasPassword();
            nodes << node;
        }
    }
    if (nodes.isEmpty()) {
        for (const QVariant &v : defaultSiteList()) {
            if (nodes.size() >= PlaceCount)
                break;
            const QVariantMap site = v.toMap();
            auto node = std::make_shared<SiteNodeData>();
            // An out-of-range SiteIndex is clamped, so 15 lands on place 11.
            node->setSiteIndex(std::clamp(site.value(QStringLiteral("SiteIndex")).toInt(), 0, PlaceCount - 1));
            node->setSiteTitle(site.value(QStringLiteral("SiteTitle")).toString());
            node->setSiteURL(site.value(QStringLiteral("SiteURL")).toString());
            node->setLoaded(true);
            node->setSiteLogo(coverPicture(node->siteTitle()));
            nodes << node;
        }
    }
    // Fill up to twelve with empty places on the indexes not taken.
    QList<bool> taken(PlaceCount, false);
    for (const SiteNodePtr &n : nodes)
        taken[n->siteIndex()] = true;
    // Free indexes are filled in ascending order until twelve nodes exist. For example, nodes on 0
    // and 5 get empty places 1 to 4 and 6 to 11. If two nodes share an index, the highest free
    // index gets no place.
    for (int i = 0; i < PlaceCount && nodes.size() < PlaceCount; ++i) {
        if (taken[i])
            continue;
        auto node = std::make_shared<SiteNodeData>();
        node->setSiteIndex(i);
        nodes << node;
    }
    // The stable sort keeps the archive order of nodes that share an index.
    std::stable_sort(nodes.begin(), nodes.end(), [](const SiteNodePtr &a, const SiteNodePtr &b) { return a->siteIndex() < b->siteIndex(); });
    {
        QMutexLocker lock(&m_lock);
        m_siteNodes = nodes;
    }
    // The list is published first because saveSiteNodes archives the published list.
    if (storedPassword && !saveSiteNodes())
        ScribletLogError(QStringLiteral("the site list could not be stored again without its passwords"));
    askSecretStore(nodes);
}

void SitesNodeManager::askSecretStore(const QList<SiteNodePtr> &nodes)
{
    // Only entries with a user name and no password are looked up, with the address as the store
    // key.
    for (const SiteNodePtr &node : nodes) {
        if (!node->hasUserName() || node->hasPassword())
            continue;
        const QString key = node->siteURL();
        std::weak_ptr<SiteNodeData> entry = node;
        std::weak_ptr<QHash<QString, QString>> kept = m_kept;
        SecretStore::lookup(key, nullptr, [entry, kept, key](const QString &password, bool found) {
            const SiteNodePtr node = entry.lock();
            const auto known = kept.lock();
            // The tile may have been given another address, or a password, meanwhile.
            if (!found || !node || !known || node->siteURL() != key || node->hasPassword())
                return;
            node->setPassword(password);
            // Recording the password as kept stops the next save from handing the same value back
            // to the store.
            known->insert(key, password);
        });
    }
}

void SitesNodeManager::keepPasswords(const QList<SiteNodePtr> &nodes)
{
    // Of two sites on one address, the later one's password wins.
    QHash<QString, QString> wanted;
    for (const SiteNodePtr &node : nodes)
        if (node->hasPassword())
            wanted.insert(node->siteURL(), node->password());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (m_kept->contains(it.key()) && m_kept->value(it.key()) == it.value())
            continue;
        // The password is recorded before the store answers, so a second save meanwhile does not
        // store it twice. A failed store removes it again, so a later save retries.
        m_kept->insert(it.key(), it.value());
        std::weak_ptr<QHash<QString, QString>> kept = m_kept;
        const QString key = it.key();
        SecretStore::store(key, QStringLiteral("FennixPro site login: %1").arg(key), it.value(), nullptr, [kept, key](bool stored) {
            if (stored)
                return;
            ScribletLogInfo(QStringLiteral("no secret store keeps the login of %1: it lasts for this run").arg(key));
            if (const auto known = kept.lock())
                known->remove(key);
        });
    }
    // keys() is a copy, so entries can be removed while looping. Passwords of sites gone or
    // cleared leave the store.
    for (const QString &key : m_kept->keys()) {
        if (wanted.contains(key))
            continue;
        m_kept->remove(key);
        SecretStore::remove(key);
    }
}

void SitesNodeManager::forgetStoredPasswords()
{
    // The first stored entry holding a password is enough, because loadSiteNodes reloads and
    // rewrites the whole list. Without one, nothing is loaded here.
    for (const QVariant &v : m_defaults.arrayForKey(ArrayKey)) {
        SiteNodeData node;
        if (KeyedUnarchiver::unarchive(v.toByteArray(), node) && node.hasPassword()) {
            loadSiteNodes();
            return;
        }
    }
}

bool SitesNodeManager::saveSiteNodes()
{
    QVariantList archived;
    {
        QMutexLocker lock(&m_lock);
        for (const SiteNodePtr &n : m_siteNodes)
            archived << KeyedArchiver::archivedDataWithRootObject(*n);
    }
    m_defaults.setObject(ArrayKey, archived);
    // This call comes after the lock is released, since siteNodes takes the same mutex again.
    keepPasswords(siteNodes());
    // The result reports only the settings flush; the store's answers come later.
    return m_defaults.synchronize();
}

QList<SiteNodePtr> SitesNodeManager::siteNodes() const
{
    QMutexLocker lock(&m_lock);
    return m_siteNodes;
}
