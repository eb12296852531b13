/*
 * Takes library rows out of the database and the node tree, and sends their files to the Trash.
 * takeRows gathers the nodes each row stands for, skips busy items, removes the rest in one
 * database call, then unlinks the removed nodes and answers their file paths. deleteRows runs
 * takeRows and trashes those paths at once on the calling thread. The remaining helpers trash one
 * item's files or a list of segment files, and turn the kept paths into a message.
 */
#include "library/LibraryDelete.h"

#include "downloads/DataBaseManager.h"
#include "platform/MainBundle.h"

#include <QFileInfo>
#include <QSet>

namespace LibraryDelete {

bool isBusy(const DownloadedItem &item)
{
    return item.status() == DownloadedItem::StatusMarkedForConvert;
}

QList<DownloadNode::Ptr> rowMembers(const DownloadNode::Ptr &row)
{
    // A null row gives an empty list; otherwise the row comes first, followed by the other nodes
    // its parent displays, but only when that parent is collapsed.
    QList<DownloadNode::Ptr> members;
    if (!row)
        return members;
    members.append(row);
    const auto parent = row->parentNode();
    if (parent && !parent->isExtend())
        for (const auto &member : parent->displayNodeArray())
            if (member && member != row)
                members.append(member);
    return members;
}

void trashItemFiles(const DownloadedItem &item, QStringList *kept)
{
    // The subtitle goes before the media file. An empty or missing path is skipped and not listed
    // as kept; kept may be null.
    for (const QString &path : {item.subtitlePath(), item.filePath()}) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        if (!DownloadedItem::deleteFileToTrash(path) && kept)
            kept->append(path);
    }
}

Report takeRows(const QList<DownloadNode::Ptr> &rows, int answer, DataBaseManager &db,
                QList<DownloadNode::Ptr> &libraryNodes)
{
    Report report;
    // Cancel, or any value other than the two delete answers, gives an empty report with nothing
    // touched.
    if (answer != Delete && answer != DeleteWithFiles)
        return report;
    // A node reached twice is handled once, for example when it is selected itself and is also a
    // member of a selected collapsed header.
    QSet<const DownloadNode *> done;
    QList<DownloadNode::Ptr> taken;
    QList<const DownloadedItem *> items;
    for (const auto &row : rows) {
        for (const auto &node : rowMembers(row)) {
            if (!node || done.contains(node.get()))
                continue;
            done.insert(node.get());
            const auto item = node->downloadItem();
            // A node without an item is neither taken nor counted as busy.
            if (!item)
                continue;
            if (isBusy(*item)) {
                ++report.skippedBusy;
                continue;
            }
            taken.append(node);
            items.append(item.get());
        }
    }
    if (taken.isEmpty())
        return report;
    QList<const DownloadedItem *> invalid;
    // If the write fails as a whole, every taken node is reported as not removed with the store's
    // failure text, and no node or file is touched.
    if (!db.deleteDownloadedItems(items, &invalid)) {
        report.notRemoved = taken;
        report.why = db.writeFailureText();
        return report;
    }
    QSet<const DownloadNode *> gone;
    for (const auto &node : std::as_const(taken)) {
        // Items the store lists as invalid stay in the tree, and their files stay too.
        if (invalid.contains(node->downloadItem().get())) {
            report.notRemoved.append(node);
            continue;
        }
        gone.insert(node.get());
        report.removed.append(node);
        // Paths are collected only for removed nodes, subtitle then media file, in taking order.
        if (answer == DeleteWithFiles)
            for (const QString &path : {node->downloadItem()->subtitlePath(), node->downloadItem()->filePath()})
                if (!path.isEmpty())
                    report.toTrash.append(path);
        if (const auto parent = node->parentNode()) {
            parent->removeChildrenNode(node);
            QList<DownloadNode::Ptr> shown = parent->displayNodeArray();
            shown.removeAll(node);
            parent->setDisplayNodeArray(shown);
        }
    }
    // One pass over libraryNodes, checked against the set of removed nodes.
    libraryNodes.removeIf([&gone](const DownloadNode::Ptr &n) { return gone.contains(n.get()); });
    return report;
}

Report deleteRows(const QList<DownloadNode::Ptr> &rows, int answer, DataBaseManager &db,
                  QList<DownloadNode::Ptr> &libraryNodes)
{
    Report report = takeRows(rows, answer, db, libraryNodes);
    for (const QString &path : std::as_const(report.toTrash))
        if (QFileInfo::exists(path) && !DownloadedItem::deleteFileToTrash(path))
            report.keptFiles.append(path);
    // Emptied so that the caller does not move the same files a second time.
    report.toTrash.clear();
    return report;
}

QStringList deleteAllVideoSegment(const QStringList &segmentPaths)
{
    QStringList kept;
    for (const QString &path : segmentPaths) {
        const QFileInfo info(path);
        // Only the download's own files: a folder named in the list is never taken whole.
        if (path.isEmpty() || !info.exists() || info.isDir())
            continue;
        if (!DownloadedItem::deleteFileToTrash(path))
            kept.append(path);
    }
    return kept;
}

QString keptFilesText(const QStringList &kept)
{
    if (kept.isEmpty())
        return {};
    return MainBundle::localizedString("These files could not be moved to the Trash and were left where they are:")
           + QLatin1Char('\n') + kept.join(QLatin1Char('\n'));
}

} // namespace LibraryDelete
