// The library page's item actions: context menu, rename, delete, missing files, addresses,
// reveal and the hand-offs to the Convert and Transfer pages.
#include "library/DownloadedViewCtrl.h"

#include "library/LibraryItemStatistics.h"

#include "controls/DownloadTableView.h"
#include "controls/MTArrowPopView.h"
#include "controls/PlainText.h"
#include "controls/SuggestionWindow.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "library/LibraryDelete.h"
#include "library/LibraryItemStatistics.h"
#include "library/LibraryMenuRules.h"
#include "library/LibraryProgressWindow.h"
#include "library/LibraryRename.h"
#include "library/LibraryTrashJob.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/log/ScribletLogger.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "shell/WKDataColleciton.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Looks up the translation of an English source string through the main bundle. The English text
// itself is the key, so callers must pass the exact English wording.
QString loc(const char *english)
{
    return MainBundle::localizedString(english);
}

// Records one usage event under a group and key. Callers pass ASCII literals, which are converted
// with fromLatin1 before being handed to QVHPHelper's shared instance.
void count(const char *group, const char *key)
{
    QVHPHelper::share().commIncreaseDataCollect(QString::fromLatin1(group), QString::fromLatin1(key));
}

// An empty path counts as missing without touching the file system, so an item with no stored path
// is treated as a lost file everywhere this helper is used.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

using Action = LibraryMenuRules::Action;

// Maps a menu action's objectName, which keeps the selector-style name with its trailing colon, to
// the rule engine's action. Any name not in the table, including an empty one, becomes
// Action::Other.
Action actionFor(const QString &name)
{
    // Built once on first call and then shared. The keys must match the objectName values set on
    // the menu's actions exactly, colon included, or the item falls through to Other.
    static const QHash<QString, Action> actions = {
        {QStringLiteral("showInFinder:"), Action::ShowInFinder},
        {QStringLiteral("renameTitle:"), Action::Rename},
        {QStringLiteral("playVideo:"), Action::Play},
        {QStringLiteral("deleteItem:"), Action::Delete},
        {QStringLiteral("deleteAll:"), Action::DeleteAll},
        {QStringLiteral("collateFile:"), Action::CollateFile},
        {QStringLiteral("clickExpandMenuItem:"), Action::ExpandPlaylist},
        {QStringLiteral("clickCollapseMenuItem:"), Action::CollapsePlaylist},
        {QStringLiteral("copyURLAction:"), Action::CopyURL},
        {QStringLiteral("goToSourcePage:"), Action::GoToSourcePage},
        {QStringLiteral("converterItem:"), Action::AddToConvert},
        {QStringLiteral("transferItem:"), Action::AddToTransfer},
    };
    return actions.value(name, Action::Other);
}

} // namespace

// Returns an empty rectangle when the view or its window is gone. Message boxes and pop-ups
// receive this frame to place themselves relative to the page.
QRect DownloadedViewCtrl::pageWindowFrame() const
{
    return m_view && m_view->window() ? m_view->window()->frameGeometry() : QRect();
}

// ---- Menu ------------------------------------------------------------------------------------

void DownloadedViewCtrl::setMenuLocalized()
{
    // With no table menu there is nothing to title, and the sort menu is left untouched as well.
    if (!m_tableMenu)
        return;
    // Pairs each action's objectName with its English title. The title goes through loc, so the
    // translation catalogue must be keyed by these exact strings.
    static const struct
    {
        const char *name;
        const char *title;
    } titles[] = {{"showInFinder:", "Show in Folder"},         {"renameTitle:", "Rename"},
                  {"playVideo:", "Play"},                      {"deleteItem:", "Delete"},
                  {"deleteAll:", "Delete All"},                {"collateFile:", "Clear Invalid Files"},
                  {"clickExpandMenuItem:", "Expand Playlist"}, {"clickCollapseMenuItem:", "Collapse Playlist"},
                  {"copyURLAction:", "Copy URL"},              {"goToSourcePage:", "Go to Source Page"},
                  {"converterItem:", "Add to Convert List"},   {"transferItem:", "Add to Transfer List"}};
    // Actions that menuItem cannot find are skipped, so a menu built without some entries still
    // has the rest localized.
    for (const auto &t : titles)
        if (QAction *a = menuItem(QString::fromLatin1(t.name)))
            a->setText(loc(t.title));
    if (_menuSortBy)
        _menuSortBy->setText(loc("Sort by"));
    if (m_sortMenu) {
        m_sortMenu->setTitle(loc("Sort by"));
        // Sort entries keep their English code in data(), and the title is rebuilt from that code
        // every time. Calling this twice therefore never feeds already translated text back into
        // loc. Entries with no code keep their text.
        for (QAction *a : m_sortMenu->actions())
            if (!a->data().toString().isEmpty())
                a->setText(loc(a->data().toString().toUtf8().constData()));
    }
}

bool DownloadedViewCtrl::validateMenuItem(QAction *item)
{
    // Builds the selection snapshot from the displayed nodes, the selected rows and whether Play
    // can be shown. Code that checks many items should build the snapshot once and use the
    // overload instead.
    const LibraryMenuRules::Selection s{_displayNodeArr, selectedRows(), canShowMenuPlayBtn()};
    return validateMenuItem(item, s);
}

bool DownloadedViewCtrl::validateMenuItem(QAction *item, const LibraryMenuRules::Selection &selection)
{
    if (!item)
        return false;
    const Action action = actionFor(item->objectName());
    // With more than one selected row, the Play title is reset to its plain translated form. Only
    // the text changes; whether the item is enabled still comes from LibraryMenuRules.
    if (action == Action::Play && selection.selected.size() > 1)
        item->setText(loc("Play"));
    return LibraryMenuRules::isEnabled(action, selection);
}

void DownloadedViewCtrl::menuWillOpen(QMenu *menu)
{
    if (menu) {
        // The transfer entry is added before the loop below, so it is validated along with the
        // other items.
        if (_delegate && _delegate->answersTransferFileByItems())
            addTransferMenu();
        // The selection is read once: every item asks the same question of it.
        const LibraryMenuRules::Selection s{_displayNodeArr, selectedRows(), canShowMenuPlayBtn()};
        for (QAction *a : menu->actions())
            if (a != _menuSortBy && !a->isSeparator())
                a->setEnabled(validateMenuItem(a, s));
        if (m_sortMenu) {
            // Sort items carry their stored English code; the titles may be translated.
            const auto sortItems = m_sortMenu->actions();
            const bool anyOn = std::any_of(sortItems.begin(), sortItems.end(), [](QAction *a) { return a->isChecked(); });
            // Saved defaults apply only when nothing is ticked. An item is ticked when its code
            // equals either the stored key or the stored order, so one key item and one order item
            // can both end up ticked.
            if (!anyOn) {
                const UserDefaults &d = UserDefaults::standard();
                const QString key = d.stringForKey(QStringLiteral("SortByKey"));
                const QString order = d.stringForKey(QStringLiteral("SortByOrder"));
                for (QAction *a : sortItems) {
                    const QString code = a->data().toString();
                    // Items without a code are skipped, so an unset default can never tick them.
                    if (!code.isEmpty() && (code == key || code == order))
                        a->setChecked(true);
                }
            }
        }
    }
    // Whatever widget holds focus loses it each time this runs, even when menu is null.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

// ---- Missing files ---------------------------------------------------------------------------

bool DownloadedViewCtrl::checkSelectedFilesExist(const DownloadNode::Ptr &node)
{
    // Returns true only when the node's file is on disk. For a single missing file it asks whether
    // to locate or remove it. Every path through that dialog returns false, so callers act only on
    // files that were present from the start.
    const auto item = node ? node->downloadItem() : nullptr;
    if (!item)
        return false;
    if (fileExists(item->filePath()))
        return true;
    // With several rows selected no dialog is shown, so a batch action skips missing files instead
    // of asking once per item.
    if (selectedRows().size() > 1)
        return false;
    const int answer = MGMessageBox::question(
        loc("The video could not be used because the original file could not be found. ") + QLatin1Char('\n')
            + loc("Would you like to locate it or remove it from the list?"),
        QString(), item->fileName(), loc("Locate"), loc("Remove"), loc("Cancel"), QImage(), pageWindowFrame());
    // OtherButton is Remove, the second of the Locate, Remove and Cancel buttons.
    if (answer == MGMessageBox::OtherButton) {
        if (!libraryTakesChanges(loc("It was not removed from the list.")))
            return false;
        // The database row goes first. If that write fails, the node stays in the list, so the
        // view never drops an item that is still stored.
        if (!m_dataBase->deleteDownloadedItem(*item)) {
            tellRefused(loc("It was not removed from the list."));
            return false;
        }
        // After removal the preview picture, table, player list and count are refreshed in that
        // order. False is still returned because the item no longer exists.
        removeNode(node);
        changeVideoInfomationPicture();
        refreshDownloadedTableView();
        changeMediaListForPlayer();
        tellCountChanged();
        return false;
    }
    // Only Locate opens the folder: a question ended unanswered (a quit) opens nothing.
    if (answer != MGMessageBox::DefaultButton)
        return false;
    // The containing folder is opened rather than the file, because the file itself is missing.
    FileManagerRequest::showFiles({QFileInfo(item->filePath()).path()});
    return false;
}

// ---- Rename ----------------------------------------------------------------------------------

bool DownloadedViewCtrl::isRightFileName(const QString &text)
{
    // A pass-through to LibraryRename; the controller adds no checks of its own.
    return LibraryRename::isRightFileName(text);
}

QString DownloadedViewCtrl::rightFileNameLength(const QString &text)
{
    // A pass-through to LibraryRename; the text is returned exactly as LibraryRename produces it.
    return LibraryRename::rightFileNameLength(text);
}

void DownloadedViewCtrl::renameTitle(QObject *)
{
    // Both counters are recorded before any check, so a rename that is refused or abandoned still
    // counts.
    count("Id_Rmenu", "Id_Rmenu_Rename");
    count("Id_DownloadedVideo", "Id_DownloadedVideo_Rename");
    const auto node = selectedNode();
    // Editing starts only when the file exists and the library can take a write. No file is
    // renamed here; renaming is done by changeDidEnd.
    if (!node || !checkSelectedFilesExist(node) || !libraryTakesChanges(loc("The file was not renamed.")))
        return;
    if (const auto row = rowForNode(node))
        row->beginTitleEditing();
}

void DownloadedViewCtrl::changeDidEnd(const DownloadNode::Ptr &node, const QString &title)
{
    // The node is null-checked separately for the item and for the row, so restore can still
    // redraw a row whose item is gone.
    const auto item = node ? node->downloadItem() : nullptr;
    const auto row = node ? rowForNode(node) : nullptr;
    // Every exit runs restore. It redraws the row from the item, puts the title field back to
    // read-only and reloads the table, so a refused or failed rename still shows the stored name.
    auto restore = [&] {
        if (row) {
            row->displayViewCtroller(item);
            if (QLineEdit *field = row->getTitleTxtField())
                field->setReadOnly(true);
        }
        refreshDownloadedTableView();
    };
    // A missing item, or one that LibraryDelete reports as busy, is left unrenamed.
    if (!item || LibraryDelete::isBusy(*item)) {
        restore();
        return;
    }
    // Asked before the file is touched: a file renamed under a row that cannot follow is lost
    // to the library.
    if (!libraryTakesChanges(loc("The file was not renamed."))) {
        restore();
        return;
    }
    DataBaseManager &db = *m_dataBase;
    // The callback answers whether a path is already stored in the database. LibraryRename
    // receives it as a predicate to check candidate paths against.
    const auto result = LibraryRename::renameFile(item->filePath(), item->fileSuffix(), title,
                                                  [&db](const QString &path) { return db.isTheFileInDataBase(path); });
    switch (result.outcome) {
    case LibraryRename::Outcome::Renamed: {
        // The old path is kept so the file can be renamed back if the database refuses the new
        // one.
        const QString before = item->filePath();
        item->setFilePath(result.newPath);
        // A successful write ends here. The code below handles a refused write: the disk name is
        // restored. If even that fails, the item keeps the new path and the mismatch is only
        // logged.
        if (m_dataBase->updateDownloadedItem(*item))
            break;
        // The row keeps naming the file: its name goes back.
        if (QFile::rename(result.newPath, before))
            item->setFilePath(before);
        else
            ScribletLogError(QStringLiteral("==>>%1 renamed but its row could not follow, nor the name go back").arg(result.newPath));
        tellRefused(loc("The file was not renamed."));
        break;
    }
    // A blank title or an unchanged one is not an error, so nothing is shown.
    case LibraryRename::Outcome::Blank:
    case LibraryRename::Outcome::Unchanged:
        break;
    // Any other outcome is a failure. Its text and title come from LibraryRename, with
    // result.error as the detail.
    default:
        MGMessageBox::warning(LibraryRename::warningText(result), LibraryRename::warningTitle(result), result.error,
                              loc("OK"), QImage(), pageWindowFrame());
        break;
    }
    restore();
}

// ---- Delete ----------------------------------------------------------------------------------

void DownloadedViewCtrl::deleteItem(QObject *sender)
{
    // deleteItemWithKeyDown passes null, so only deletes started from the menu are counted.
    if (sender)
        count("Id_Rmenu", "Id_Rmenu_Delete");
    if (_displayNodeArr.isEmpty())
        return;
    QList<int> rows = selectedRows();
    // Rows are sorted highest first and out-of-range indexes are dropped. Example: selected rows
    // 2, 7 and 4 become 7, 4, 2; with five displayed rows, 7 is skipped, leaving the nodes at 4
    // and 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QList<DownloadNode::Ptr> nodes;
    for (int row : rows)
        if (row >= 0 && row < _displayNodeArr.size())
            nodes.append(_displayNodeArr.at(row));
    deleteItemArray(nodes);
}

void DownloadedViewCtrl::deleteAll(QObject *)
{
    count("Id_Rmenu", "Id_Rmenu_DeleteAll");
    if (_displayNodeArr.isEmpty())
        return;
    // "Delete All" is refused while any item is busy.
    if (std::any_of(_displayNodeArr.begin(), _displayNodeArr.end(), [](const DownloadNode::Ptr &n) {
            return n->downloadItem() && LibraryDelete::isBusy(*n->downloadItem());
        })) {
        QApplication::beep();
        return;
    }
    // A copy is passed, so the argument stays fixed even if the displayed list changes during
    // deletion.
    deleteItemArray(QList<DownloadNode::Ptr>(_displayNodeArr));
}

void DownloadedViewCtrl::deleteItemWithKeyDown(const Notification &n)
{
    // The key notification is honoured only when it came from this table view. From anywhere else,
    // or with any selected item busy, it only beeps.
    if (n.objectPointer() != static_cast<QObject *>(_tableView)) {
        QApplication::beep();
        return;
    }
    for (const auto &node : selectedNodes()) {
        if (node->downloadItem() && LibraryDelete::isBusy(*node->downloadItem())) {
            QApplication::beep();
            return;
        }
    }
    deleteItem(nullptr);
}

void DownloadedViewCtrl::downloadedItemWillDelete(const DownloadNode::Ptr &node)
{
    // A displayed node is selected first so the view marks the item being deleted. A node that is
    // not displayed is still deleted.
    const int row = int(_displayNodeArr.indexOf(node));
    if (row >= 0)
        selectRows({row});
    deleteItemArray({node});
}

void DownloadedViewCtrl::deleteItemArray(const QList<DownloadNode::Ptr> &nodes)
{
    if (nodes.isEmpty())
        return;
    // Nothing is asked or deleted for an empty list or when the database cannot take a write.
    if (!libraryTakesChanges(loc("Nothing was deleted.")))
        return;
    // Any answer other than Cancel is handed to takeRows unchanged.
    const int answer = DeleteModalWindowCtr::showDeleteItemsTip(pageWindowFrame());
    if (answer == DeleteModalWindowCtr::Cancel)
        return;
    // The rows go in one write and the list changes once; the files go to the Trash away from
    // the window, with progress shown.
    const auto report = LibraryDelete::takeRows(nodes, answer, *m_dataBase, _downloadedNodeArr);
    // Only the nodes the database actually removed leave the list. Nodes in notRemoved stay, along
    // with their files, and the warning reports how many.
    removeNodes(report.removed);
    refreshDownloadedTableView();
    tellCountChanged();
    ScribletLogInfo(QStringLiteral("library delete: %1 rows taken out, %2 files to the Trash")
                        .arg(report.removed.size())
                        .arg(report.toTrash.size()));
    if (!report.notRemoved.isEmpty())
        MGMessageBox::warning(loc("%1 of the items were not deleted; they and their files are left as they are.")
                                  .arg(report.notRemoved.size()),
                              loc("The library cannot be changed"), report.why + QLatin1Char('.'), loc("OK"), QImage(),
                              pageWindowFrame());
    // Trashing starts only after the list and count have been updated.
    if (!report.toTrash.isEmpty())
        trashInTurn(report.toTrash);
}

void DownloadedViewCtrl::trashInTurn(const QStringList &paths)
{
    // The job is parented to this controller and deleted once it finishes. The progress window is
    // stored on the job as a dynamic property, so the lambdas below can find it whether or not it
    // was ever created.
    auto *job = new LibraryTrashJob(paths, this);
    // Returns null until showWindow has run, so the progress and finish handlers also work when no
    // window was shown.
    const auto window = [job] { return qobject_cast<LibraryProgressWindow *>(job->property("window").value<QObject *>()); };
    // The window's stop request calls job->stop. The count picks the message: 1 gives the singular
    // text, and 12 gives "Moving 12 files to the Trash…".
    const auto showWindow = [this, job, count = int(paths.size())] {
        auto *w = new LibraryProgressWindow(loc("Moving to the Trash"),
                                            count == 1 ? loc("Moving 1 file to the Trash…") : loc("Moving %1 files to the Trash…").arg(count),
                                            count, m_view ? m_view->window() : nullptr);
        connect(w, &LibraryProgressWindow::stopAsked, job, &LibraryTrashJob::stop);
        w->adjustSize();
        w->setFrameOriginWithParentRect(pageWindowFrame());
        w->show();
        job->setProperty("window", QVariant::fromValue<QObject *>(w));
        ScribletLogInfo(QStringLiteral("library delete: progress shown for %1 files").arg(count));
    };
    // Many files show their progress at once; a few only when they take a while.
    if (paths.size() >= ProgressAtOnceFiles)
        showWindow();
    else
        QTimer::singleShot(ProgressAfterMs, job, [job, showWindow] {
            // The timer's context is the job, so it never fires after the job is gone. If the job
            // finished within ProgressAfterMs, isRunning is false and no window appears.
            if (job->isRunning())
                showWindow();
        });
    connect(job, &LibraryTrashJob::progressed, this, [window](int done, int) {
        if (LibraryProgressWindow *w = window())
            w->setDone(done);
    });
    // On finish the window is hidden and deleted, the job is scheduled for deletion, and any files
    // that stayed behind are listed in one warning.
    connect(job, &LibraryTrashJob::finished, this, [this, job, window] {
        if (LibraryProgressWindow *w = window()) {
            w->hide();
            w->deleteLater();
        }
        const QStringList kept = job->keptFiles();
        job->deleteLater();
        ScribletLogInfo(QStringLiteral("library delete: files moved to the Trash, %1 kept").arg(kept.size()));
        if (!kept.isEmpty())
            MGMessageBox::warning(LibraryDelete::keptFilesText(kept), loc("Move to Trash failed"), QString(), loc("OK"), QImage(),
                                  pageWindowFrame());
    });
    // The handlers are connected before start, so no progress or finish signal is missed.
    job->start();
}

bool DownloadedViewCtrl::libraryTakesChanges(const QString &refused)
{
    // Asked before the user is: a question answered on a full disk would only be refused.
    if (m_dataBase->canTakeEdit())
        return true;
    // The refused text names what did not happen, and tellRefused adds the database's reason.
    tellRefused(refused);
    return false;
}

void DownloadedViewCtrl::tellRefused(const QString &refused)
{
    // The database's failure text, with a full stop added, becomes the message detail. The same
    // pair is logged so the refusal can be traced.
    const QString why = m_dataBase->writeFailureText() + QLatin1Char('.');
    ScribletLogError(QStringLiteral("==>>library change refused (told: %1 %2)").arg(refused, why));
    MGMessageBox::warning(refused, loc("The library cannot be changed"), why, loc("OK"), QImage(), pageWindowFrame());
}

bool DownloadedViewCtrl::deleteFileToTrash(const QString &path)
{
    // A pass-through to DownloadedItem; its result is returned unchanged.
    return DownloadedItem::deleteFileToTrash(path);
}

QStringList DownloadedViewCtrl::deleteAllVideoSegment(const QStringList &segmentPaths)
{
    // A pass-through to LibraryDelete; the returned list comes straight from it.
    return LibraryDelete::deleteAllVideoSegment(segmentPaths);
}

bool DownloadedViewCtrl::isConverting() const
{
    // Checks every downloaded node, not only the displayed ones, so a busy item hidden from the
    // current view still counts.
    return std::any_of(_downloadedNodeArr.begin(), _downloadedNodeArr.end(), [](const DownloadNode::Ptr &n) {
        return n->downloadItem() && LibraryDelete::isBusy(*n->downloadItem());
    });
}

QString DownloadedViewCtrl::modifyImportFileName(const QString &path)
{
    // Replaces characters that are not allowed in file names with spaces, cuts the base name to
    // LibraryRename::MaxNameLength and renames the file on disk. Example: "a:b?.mp4" becomes "a b
    // .mp4".
    const QFileInfo info(path);
    QString name = info.completeBaseName();
    for (QChar c : QStringLiteral("*|:\\\"<>?/"))
        name.replace(c, QLatin1Char(' '));
    name = name.left(LibraryRename::MaxNameLength);
    const QString target = info.path() + QLatin1Char('/') + name + QLatin1Char('.') + info.suffix();
    // An unchanged name returns at once, with no rename attempted.
    if (target == path)
        return path;
    // An existing file at the target is never overwritten. On a clash or a failed rename the
    // original path is returned and the problem is logged.
    if (QFileInfo::exists(target) || !QFile::rename(path, target)) {
        ScribletLogError(QStringLiteral("cannot give %1 the name %2").arg(path, target));
        return path;
    }
    return target;
}

// ---- Clear invalid files ---------------------------------------------------------------------

void DownloadedViewCtrl::collateFile(QObject *)
{
    count("Id_Rmenu", "Id_Rmenu_CollateFiles");
    // Cancel is the first button and Collate the second, so OtherButton means Collate.
    const int answer = MGMessageBox::question(
        loc("Collating will clear all unavailable tracks that the original files could not be found."), QString(),
        loc("Cancel"), loc("Collate"), QImage(), pageWindowFrame());
    if (answer != MGMessageBox::OtherButton || !libraryTakesChanges(loc("Nothing was cleared.")))
        return;
    QList<DownloadNode::Ptr> gone;
    int lastPosition = -1;
    // Walks every downloaded node, skipping items whose file exists or that are busy. A refused
    // database write stops the walk: rows already deleted stay deleted, and the rest are
    // untouched.
    for (int i = 0; i < _downloadedNodeArr.size(); ++i) {
        const auto item = _downloadedNodeArr.at(i)->downloadItem();
        if (!item || fileExists(item->filePath()) || LibraryDelete::isBusy(*item))
            continue;
        if (!m_dataBase->deleteDownloadedItem(*item)) {
            tellRefused(loc("Nothing more was cleared."));
            break;
        }
        gone.append(_downloadedNodeArr.at(i));
        // Holds the index of the last item removed, so the selection can be moved when the
        // removals reach past the end of the shortened list.
        lastPosition = i;
    }
    if (gone.isEmpty())
        return;
    // Nodes leave the view only after the walk, so the indexes used inside the loop stay valid.
    for (const auto &node : gone)
        removeNode(node);
    refreshDownloadedTableView();
    // Example: with 10 rows, removing the items at 8 and 9 leaves 8 rows and a last position of 9,
    // so row 7, now the last, is selected.
    if (lastPosition >= numberOfRowsInTableView() && numberOfRowsInTableView() > 0)
        selectRows({numberOfRowsInTableView() - 1});
    changeMediaListForPlayer();
    tellCountChanged();
}

// ---- Single-item commands --------------------------------------------------------------------

void DownloadedViewCtrl::copyURLAction(QObject *)
{
    count("Id_Rmenu", "Id_Rmenu_CopyURL");
    const auto node = selectedNode();
    // Copies the stored page address as text. With no selection, or no item, the clipboard is left
    // alone.
    if (node && node->downloadItem())
        QGuiApplication::clipboard()->setText(node->downloadItem()->pageURL());
}

void DownloadedViewCtrl::goToSourcePage(QObject *)
{
    count("Id_Rmenu", "Id_Rmenu_GotoSourcePage");
    const auto node = selectedNode();
    if (!node || !node->downloadItem())
        return;
    const QString page = node->downloadItem()->pageURL();
    // An empty result means sourcePageUrl rejected the stored address.
    const auto url = LibraryMenuRules::sourcePageUrl(page);
    if (!url) {
        // Only web pages are opened: a stored file: or script address never reaches the desktop.
        ScribletLogError(QStringLiteral("-->>gotoSourcePage refused:%1").arg(page));
        return;
    }
    ScribletLogInfo(QStringLiteral("-->>gotoSourcePage:%1").arg(url->toString()));
    Workspace::openUrl(*url);
}

void DownloadedViewCtrl::showInFinder(QObject *)
{
    const auto node = selectedNode();
    if (!node)
        return;
    // The file is revealed only if it exists; otherwise checkSelectedFilesExist has already
    // offered Locate or Remove. The counters are recorded either way.
    if (checkSelectedFilesExist(node))
        FileManagerRequest::showFiles({node->downloadItem()->filePath()});
    count("Id_Rmenu", "Id_Rmenu_ShowinFinder");
    count("Id_DownloadedVideo", "Id_DownloadedVideo_FileLocated");
}

void DownloadedViewCtrl::locateFile(QObject *)
{
    const auto node = selectedNode();
    if (!node || !node->downloadItem())
        return;
    const QString path = node->downloadItem()->filePath();
    // Unlike showInFinder, a missing file here only brings up a warning and offers neither locate
    // nor remove.
    if (fileExists(path))
        FileManagerRequest::showFiles({path});
    else
        MGMessageBox::warning(loc("The video could not be found."), QString(), QString(), loc("OK"), QImage(),
                              pageWindowFrame());
    count("Id_Rmenu", "Id_Rmenu_LocateConvertedFile");
}

// ---- Hand-offs -------------------------------------------------------------------------------

QList<std::shared_ptr<DownloadedItem>> DownloadedViewCtrl::handOffItems(const QList<DownloadNode::Ptr> &rows) const
{
    // Expands each row into its members through membersOfRow and drops items still waiting or
    // running. Duplicates are removed by shared pointer, so an item reached through two rows is
    // sent once.
    QList<std::shared_ptr<DownloadedItem>> items;
    for (const auto &row : rows)
        for (const auto &member : membersOfRow(row)) {
            const auto item = member->downloadItem();
            if (item && item->taskStatus() != DownloadedItem::TaskWaiting && item->taskStatus() != DownloadedItem::TaskRunning
                && !items.contains(item))
                items.append(item);
        }
    return items;
}

void DownloadedViewCtrl::postHandOff(QLatin1String name, const QList<DownloadNode::Ptr> &rows, const QVariantMap &userInfo)
{
    const auto items = handOffItems(rows);
    // Only the converter notification counts as a convert source; every other name counts as a
    // transfer source.
    if (name == NotificationNames::AddToConverterNotification)
        WKDataColleciton::share().collectConvertSourceFrom(QStringLiteral("Downloaded"));
    else
        WKDataColleciton::share().collectTransferSourceFrom(QStringLiteral("Downloaded"));
    // The receiving pages take an array; each entry holds the shared item.
    QVariantList list;
    for (const auto &item : items)
        list.append(QVariant::fromValue(item));
    // userInfo carries optional extra data, such as the frame from animationInfo. Menu hand-offs
    // pass an empty map.
    NotificationCenter::defaultCenter().post(name, list, userInfo);
}

void DownloadedViewCtrl::converterItem(QObject *)
{
    postHandOff(NotificationNames::AddToConverterNotification, selectedNodes(), {});
}

void DownloadedViewCtrl::transferItem(QObject *)
{
    postHandOff(NotificationNames::AddToTransferNotification, selectedNodes(), {});
}

namespace {

QVariantMap animationInfo(const std::shared_ptr<DownloadedItemViewCtrl> &row)
{
    // A null row yields a zero rectangle. The frame is written as text; a frame at 10,20 sized 300
    // by 40 gives "{{10, 20}, {300, 40}}".
    const QRect r = row ? row->getAminStartFrame() : QRect();
    return {{QStringLiteral("AminFrame"),
             QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())}};
}

} // namespace

void DownloadedViewCtrl::downloadedItemAddToConverter(const DownloadNode::Ptr &node)
{
    postHandOff(NotificationNames::AddToConverterNotification, {node},
                animationInfo(node ? node->downloadingItemViewCtr<DownloadedItemViewCtrl>() : nullptr));
}

void DownloadedViewCtrl::downloadedItemAddToTransfer(const DownloadNode::Ptr &node)
{
    postHandOff(NotificationNames::AddToTransferNotification, {node},
                animationInfo(node ? node->downloadingItemViewCtr<DownloadedItemViewCtrl>() : nullptr));
}

void DownloadedViewCtrl::transferDownloadedFile(QObject *)
{
    // Each selected node is checked on its own, so with several selected, missing files are
    // skipped without a dialog. The false here, against true in transferConvertedFile, marks the
    // downloaded file rather than the converted one.
    if (!_delegate || !_delegate->answersTransferFileByItems())
        return;
    QList<std::shared_ptr<DownloadedItem>> items;
    for (const auto &node : selectedNodes())
        if (checkSelectedFilesExist(node))
            items.append(node->downloadItem());
    if (!items.isEmpty())
        _delegate->transferFileByItems(items, false);
}

void DownloadedViewCtrl::transferConvertedFile(QObject *)
{
    const auto node = selectedNode();
    const auto item = node ? node->downloadItem() : nullptr;
    // Only items in the converted state qualify, and only the converted file's existence is
    // checked.
    if (!item || item->status() != DownloadedItem::StatusConverted)
        return;
    if (!fileExists(item->covertedFilePath())) {
        MGMessageBox::warning(loc("The video could not be found."), QString(), QString(), loc("OK"), QImage(),
                              pageWindowFrame());
        return;
    }
    if (_delegate && _delegate->answersTransferFileByItems())
        _delegate->transferFileByItems({item}, true);
}

// ---- Device transfer menu and arrow pop-ups ---------------------------------------------------

namespace {
// Marks the transfer entry so the next menu opening can find and replace it. No other action on
// this menu may carry the same tag value.
constexpr int TransferMenuTag = 5000;
}

void DownloadedViewCtrl::addTransferMenu()
{
    const auto node = selectedNode();
    if (!m_tableMenu || !node || !node->downloadItem())
        return;
    const QList<QAction *> actions = m_tableMenu->actions();
    // Only the first action is checked, because the entry is always inserted at the front. The old
    // entry is removed and deleted later, so each opening builds the title and shape afresh.
    if (!actions.isEmpty() && actions.first()->property("tag").toInt() == TransferMenuTag) {
        QAction *old = actions.first();
        m_tableMenu->removeAction(old);
        old->deleteLater();
    }
    const QString device = _delegate ? _delegate->deviceName() : QString();
    // The device name "mobile" gets its own translated title. Any other name replaces the %@
    // placeholder after passing through PlainText::asTitle.
    const QString title = device == QLatin1String("mobile")
                              ? loc("Transfer to mobile")
                              : loc("Transfer to %@").replace(QLatin1String("%@"), PlainText::asTitle(device));
    const auto item = node->downloadItem();
    // The menu is read again after the removal, so the new entry goes before whatever is now
    // first. If nothing is left, a null position appends it.
    QAction *first = actions.isEmpty() ? nullptr : m_tableMenu->actions().value(0);
    QAction *transfer = nullptr;
    // A submenu offering both files appears only for a single selected, converted item with both
    // paths set. Otherwise one action transfers the downloaded file.
    if (selectedRows().size() == 1 && !item->filePath().isEmpty() && !item->covertedFilePath().isEmpty()
        && item->status() == DownloadedItem::StatusConverted) {
        auto *sub = new QMenu(title, m_tableMenu);
        QAction *downloaded = sub->addAction(loc("Transfer downloaded file"));
        downloaded->setObjectName(QStringLiteral("transferDownloadedFile:"));
        connect(downloaded, &QAction::triggered, this, [this, sub] { transferDownloadedFile(sub); });
        QAction *converted = sub->addAction(loc("Transfer converted file"));
        converted->setObjectName(QStringLiteral("transferConvertedFile:"));
        connect(converted, &QAction::triggered, this, [this, sub] { transferConvertedFile(sub); });
        transfer = sub->menuAction();
    } else {
        transfer = new QAction(title, m_tableMenu);
        transfer->setObjectName(QStringLiteral("transferDownloadedFile:"));
        connect(transfer, &QAction::triggered, this, [this, transfer] { transferDownloadedFile(transfer); });
    }
    // The tag goes on the submenu's menu action or the plain action, whichever is the entry the
    // menu's action list holds.
    transfer->setProperty("tag", TransferMenuTag);
    m_tableMenu->insertAction(first, transfer);
}

void DownloadedViewCtrl::showArrowPopUp(const DownloadNode::Ptr &node, int type)
{
    if (!node)
        return;
    // Any pop-up still open is ended first, so only one is shown at a time.
    if (m_popUpWindow)
        m_popUpWindow->endFakeMenu();
    // Type 1 is the show-file pop-up and any other value the transfer pop-up. The type is given to
    // the view and comes back with each click.
    const bool file = type == 1;
    auto *pop = new MTArrowPopView(QStringLiteral("findlist_t"), QStringLiteral("findlist_m"), QStringLiteral("findlist_b"),
                                   true);
    pop->addOneRowString(loc(file ? "Show downloaded file" : "Transfer downloaded file"));
    pop->addOneRowString(loc(file ? "Show converted file" : "Transfer converted file"));
    pop->setType(type);
    // Each kind has its own width; the shift of 130 or 137 used below is half of 260 or 274.
    const QSize size(file ? 260 : 274, 80);
    pop->setFixedSize(size);
    auto *window = new SuggestionWindow(m_view ? m_view->window() : nullptr);
    // The window frees itself, and the pop view it parents, when it closes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(size);
    pop->setParent(window);
    pop->move(0, 0);
    // A click ends the pop-up before the row is handled, so the pop-up is gone whatever
    // popViewDidClickAtRow does.
    connect(pop, &MTArrowPopView::didClickAtRow, this, [this, window](MTArrowPopView *, int row, int clickedType) {
        window->endFakeMenu();
        popViewDidClickAtRow(row, clickedType);
    });
    m_popUpWindow = window;

    // Under the page's button, or under the row when the page has none.
    QWidget *anchor = file ? _showFileButton.data() : _btnTransferFile.data();
    QPoint origin;
    int half = 0;
    if (anchor) {
        origin = anchor->mapToGlobal(QPoint(0, anchor->height()));
        half = anchor->width() / 2;
    } else if (const auto row = rowForNode(node); row && row->isViewLoaded() && row->view()->isVisible()) {
        QWidget *v = row->view();
        origin = v->mapToGlobal(QPoint(v->width() - size.width(), v->height()));
    } else if (m_view) {
        // The last resort is the page's top-left corner.
        origin = m_view->mapToGlobal(QPoint(0, 0));
    }
    // With an anchor button, the window is centred under it. Example: a 40-wide show-file button
    // gives half 20 and shift 110, placing the 260-wide window's centre at the button's centre.
    // Without a button, no shift is applied.
    const int shift = (file ? 130 : 137) - half;
    window->move(anchor ? origin.x() - shift : origin.x(), origin.y());
    window->beginFakeMenu();
}

void DownloadedViewCtrl::showFileMenuForItem(const DownloadNode::Ptr &node)
{
    showArrowPopUp(node, 1);
}

void DownloadedViewCtrl::showTransferMenuForItem(const DownloadNode::Ptr &node)
{
    showArrowPopUp(node, 0);
}

namespace {
// The row a row's button stands for, or -1.
int rowOfSender(const QWidget *sender, int rows)
{
    if (!sender)
        return -1;
    bool ok = false;
    // The button's tag property holds its row. A missing, non-numeric or out-of-range tag gives
    // -1; for example, tag 3 with 3 rows is rejected because rows run from 0 to 2.
    const int row = sender->property("tag").toInt(&ok);
    return ok && row >= 0 && row < rows ? row : -1;
}
} // namespace

void DownloadedViewCtrl::clickShowFileButton(QWidget *sender)
{
    const int row = rowOfSender(sender, numberOfRowsInTableView());
    if (row < 0)
        return;
    sender->setFocus();
    selectRows({row});
    const QString tip = _showFileButton ? _showFileButton->toolTip() : QString();
    // A tooltip of fewer than two characters opens the pop-up offering both files. A longer
    // tooltip reveals the downloaded file directly.
    if (tip.size() < 2)
        showFileMenuForItem(_displayNodeArr.at(row));
    else
        showInFinder(sender);
}

void DownloadedViewCtrl::transferButtonDidClicked(QWidget *sender)
{
    const int row = rowOfSender(sender, numberOfRowsInTableView());
    if (row < 0)
        return;
    selectRows({row});
    const QString tip = _btnTransferFile ? _btnTransferFile->toolTip() : QString();
    // A tooltip of fewer than two characters opens the transfer pop-up. A longer one transfers the
    // downloaded file at once.
    if (tip.size() < 2)
        showTransferMenuForItem(_displayNodeArr.at(row));
    else
        transferDownloadedFile(sender);
}

void DownloadedViewCtrl::cancelDidEndDelete(QWidget *window)
{
    if (!window)
        return;
    // A dialog is finished as Rejected, so anything waiting on its result sees a cancel. Any other
    // widget is only hidden.
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->done(QDialog::Rejected);
    window->hide();
}

void DownloadedViewCtrl::halvornHelper(const DownloadedItem &item)
{
    // The tables are read once: they are resources of the program and never change.
    static const LibraryItemStatistics statistics;
    // Passes the item and the shared QVHPHelper to the single statistics object, which is built on
    // first use.
    statistics.collect(item, QVHPHelper::share());
}
