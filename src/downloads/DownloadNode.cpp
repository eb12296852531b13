/*
 * Nodes of the download list tree. A group node keeps its children ordered by playlist index or by
 * a position callback, and children point back to it with weak references. Leaf values come from
 * the node's DownloadedItem, while playlist nodes add up or compare across the displayed siblings
 * of their parent. Task callbacks can arrive on any thread and are sent on to the row display on
 * the main thread.
 */
#include "downloads/DownloadNode.h"

#include "platform/Dispatch.h"

#include <QUrl>

#include <algorithm>
#include <limits>

DownloadNode::Ptr DownloadNode::create(Data data)
{
    Ptr node(new DownloadNode());
    node->m_data = std::move(data);
    return node;
}

DownloadNode::Ptr DownloadNode::create(Data data, const QString &playlistName, const QString &playlistID)
{
    Ptr node = create(std::move(data));
    // A playlist node with no object is marked as having children before any child is added.
    if (!node->m_data.m_object)
        node->m_hasChildren = true;
    node->m_playlistName = playlistName;
    node->m_playlistID = playlistID;
    return node;
}

DownloadNode::~DownloadNode() = default;

void DownloadNode::addChildrenNode(const Ptr &child)
{
    // The flag is set even when a null child is passed.
    m_hasChildren = true;
    if (!child)
        return;
    // The key is chosen by the newcomer's kind, as every child of one group is of one kind.
    // A child that lacks the key sorts first; equal keys keep their order.
    constexpr qint64 missing = std::numeric_limits<qint64>::min();
    // A newcomer with neither an item nor an object leaves the key empty and is appended.
    std::function<qint64(const Ptr &)> key;
    if (child->m_data.m_item) {
        key = [](const Ptr &n) { return n->m_data.m_item ? qint64(n->m_data.m_item->playlistIndex()) : missing; };
    } else if (child->m_data.m_object) {
        key = [](const Ptr &n) { return n->m_data.m_position ? n->m_data.m_position() : missing; };
    }
    if (key && !m_childrenNode.isEmpty()) {
        // The children are in order already (positions do not change once filed): the newcomer
        // goes where a stable sort of the whole array would put it, after every child whose key
        // is not greater. A play list of thousands is filed without sorting it each time.
        const qint64 at = key(child);
        // The fast path appends when the last key is not greater. With keys 1,3,5, a newcomer of 4
        // goes to upper_bound's index 2, giving 1,3,4,5. A second 3 lands after the existing 3.
        const auto place = key(m_childrenNode.constLast()) <= at
                               ? m_childrenNode.cend()
                               : std::upper_bound(m_childrenNode.cbegin(), m_childrenNode.cend(), at,
                                                  [&key](qint64 value, const Ptr &n) { return value < key(n); });
        m_childrenNode.insert(place - m_childrenNode.cbegin(), child);
    } else {
        m_childrenNode.append(child);
    }
    // The back link is weak, so parent and child do not keep each other alive. weak_from_this
    // needs the node to be owned by a shared pointer, which create provides.
    child->m_parentNode = weak_from_this();
}

void DownloadNode::removeChildrenNode(const Ptr &child)
{
    if (!child)
        return;
    // The link is cleared before removal, and every copy of the child is removed.
    child->m_parentNode.reset();
    m_childrenNode.removeAll(child);
}

void DownloadNode::onMainThread(std::function<void(DownloadNode &)> step)
{
    if (dispatch::isMainThread()) {
        step(*this);
        return;
    }
    // The node is captured weakly, so a node destroyed before the main thread runs skips the step.
    dispatch::async_main([self = weak_from_this(), step = std::move(step)] {
        if (const Ptr node = self.lock())
            step(*node);
    });
}

void DownloadNode::taskDidChangeState(DownloadedItem &)
{
    // The item is read when the step runs, not taken from the argument.
    onMainThread([](DownloadNode &node) {
        if (node.m_rowDisplay)
            node.m_rowDisplay->displayViewCtroller(node.downloadItem());
    });
}

void DownloadNode::taskDidChangeProgress(DownloadedItem &, qint32)
{
    onMainThread([](DownloadNode &node) {
        if (node.m_rowDisplay)
            node.m_rowDisplay->taskProgressChanged(node.downloadItem());
    });
}

QList<DownloadNode::Ptr> DownloadNode::displayedSiblings() const
{
    const Ptr parent = parentNode();
    // Returns a copy of the parent's displayed array, or an empty list for a node with no parent.
    return parent ? parent->m_displayNodeArray : QList<Ptr>();
}

QString DownloadNode::fileName() const
{
    const auto item = downloadItem();
    if (!item)
        return QString();
    if (m_isPlaylistNode)
        return m_playlistName + item->fileName();
    return item->fileName();
}

QString DownloadNode::filePath() const
{
    const auto item = downloadItem();
    return item ? item->filePath() : QString();
}

QString DownloadNode::pageURL() const
{
    const auto item = downloadItem();
    return item ? item->pageURL() : QString();
}

qint32 DownloadNode::downloadID() const
{
    const auto item = downloadItem();
    return item ? item->downloadID() : 0;
}

QString DownloadNode::fileSuffix() const
{
    const auto item = downloadItem();
    return item ? item->fileSuffix() : QString();
}

qint32 DownloadNode::resolution() const
{
    const auto item = downloadItem();
    return item ? item->resolution() : 0;
}

QString DownloadNode::hostURL() const
{
    const auto item = downloadItem();
    return item ? QUrl(item->pageURL()).host() : QString();
}

QDateTime DownloadNode::addDate() const
{
    const auto item = downloadItem();
    // Gives the earliest valid date among the node's own item and the items of its displayed
    // siblings; invalid dates are skipped.
    QDateTime earliest = item ? item->addDate() : QDateTime();
    if (!m_isPlaylistNode)
        return earliest;
    for (const Ptr &sibling : displayedSiblings()) {
        const auto other = sibling->downloadItem();
        if (!other || !other->addDate().isValid())
            continue;
        if (!earliest.isValid() || other->addDate() < earliest)
            earliest = other->addDate();
    }
    return earliest;
}

qint64 DownloadNode::time() const
{
    if (!m_isPlaylistNode) {
        const auto item = downloadItem();
        return item ? item->time() : 0;
    }
    // A playlist node's time is the sum over its displayed siblings only.
    qint64 sum = 0;
    for (const Ptr &sibling : displayedSiblings())
        if (const auto other = sibling->downloadItem())
            sum += other->time();
    return sum;
}

qint64 DownloadNode::videoSize() const
{
    // Any node with a playlist name, not only playlist nodes, sums its displayed siblings' sizes.
    if (m_playlistName.isEmpty()) {
        const auto item = downloadItem();
        return item ? item->videoSize() : 0;
    }
    qint64 sum = 0;
    for (const Ptr &sibling : displayedSiblings())
        if (const auto other = sibling->downloadItem())
            sum += other->videoSize();
    return sum;
}
