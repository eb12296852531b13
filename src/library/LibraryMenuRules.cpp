/*
 * Decides whether each command of the library's context menu is enabled for a Selection. Selected
 * indexes become rows, with out-of-range indexes dropped. Each action then checks those rows for
 * busy items, collapsed play lists, missing files or page addresses. The hand-off answer is
 * computed once and cached in the Selection. sourcePageUrl decides both whether Go to Source Page
 * is enabled and the link it opens.
 */
#include "library/LibraryMenuRules.h"

#include "library/LibraryDelete.h"

#include <QFileInfo>

namespace LibraryMenuRules {

namespace {

DownloadNode::Ptr rowAt(const Selection &s, int index)
{
    // An index outside the table gives null, so a stale selection drops out instead of reading
    // past the list.
    return index >= 0 && index < s.rows.size() ? s.rows.at(index) : nullptr;
}

QList<DownloadNode::Ptr> selectedRows(const Selection &s)
{
    QList<DownloadNode::Ptr> rows;
    for (int index : s.selected)
        if (auto row = rowAt(s, index))
            rows.append(row);
    return rows;
}

bool busy(const DownloadNode::Ptr &node)
{
    const auto item = node ? node->downloadItem() : nullptr;
    return item && LibraryDelete::isBusy(*item);
}

bool canHandOff(const DownloadNode::Ptr &node)
{
    const auto item = node ? node->downloadItem() : nullptr;
    // The file must exist on disk, and the item's task must be neither waiting nor running.
    if (!item || item->filePath().isEmpty() || !QFileInfo::exists(item->filePath()))
        return false;
    return item->taskStatus() != DownloadedItem::TaskWaiting && item->taskStatus() != DownloadedItem::TaskRunning;
}

} // namespace

bool isEnabled(Action action, const Selection &s)
{
    // With an empty table every command, Other included, is disabled.
    if (s.rows.isEmpty())
        return false;
    const QList<DownloadNode::Ptr> rows = selectedRows(s);

    // Commands on one row need exactly that row.
    switch (action) {
    case Action::Rename:
    case Action::CopyURL:
    case Action::GoToSourcePage:
    case Action::ShowInFinder: {
        if (rows.size() != 1)
            return false;
        const auto row = rows.first();
        const auto item = row->downloadItem();
        if (!item)
            return false;
        if (action == Action::Rename) {
            const auto parent = row->parentNode();
            // A busy item cannot be renamed, nor can one member of a collapsed play list on its
            // own.
            if (busy(row) || (row->isPlaylistNode() && parent && !parent->isExtend()))
                return false;
        }
        if (action == Action::GoToSourcePage)
            return sourcePageUrl(item->pageURL()).has_value();
        if (action == Action::CopyURL)
            return !item->pageURL().isEmpty();
        return true;
    }
    case Action::Play:
        // Several rows play only when the player's own rule allows it.
        return !rows.isEmpty() && (rows.size() == 1 || s.canPlay);
    case Action::Delete:
        return !rows.isEmpty() && std::none_of(rows.begin(), rows.end(), busy);
    case Action::DeleteAll:
        // Looks at every row of the table, not the selection, so it is enabled even with nothing
        // selected.
        return std::none_of(s.rows.begin(), s.rows.end(), busy);
    case Action::ExpandPlaylist:
    case Action::CollapsePlaylist: {
        // Collapse is offered when some selected row's parent is expanded, and Expand when some
        // selected row's parent is collapsed.
        const bool wantExpanded = action == Action::CollapsePlaylist;
        return std::any_of(rows.begin(), rows.end(), [wantExpanded](const DownloadNode::Ptr &row) {
            const auto parent = row->parentNode();
            return parent && parent->isExtend() == wantExpanded;
        });
    }
    case Action::AddToConvert:
    case Action::AddToTransfer:
        // The first hand-off item to ask fills the cache, and the second reuses it. A Selection
        // must therefore be built anew whenever the rows or the selection change.
        if (!s.anyCanHandOff)
            s.anyCanHandOff = std::any_of(rows.begin(), rows.end(), canHandOff);
        return *s.anyCanHandOff;
    case Action::CollateFile:
    case Action::Other:
        return true;
    }
    return true;
}

std::optional<QUrl> sourcePageUrl(const QString &pageURL)
{
    const QString text = pageURL.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl::fromEncoded(QUrl::toPercentEncoding(text, "%:/?#[]@!$&'()*+,;="), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace LibraryMenuRules
