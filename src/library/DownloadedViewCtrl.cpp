/*
 * Keeps the library page of finished downloads. The database manager's stored items are wrapped in
 * nodes, and play-list members are filed under group nodes. refreshDownloadedTableView turns the
 * search text, sort order and expand state into the list of displayed rows. Construction reads the
 * library, registers notification observers and, after a delay, walks every item to ask the
 * thumbnail service for missing pictures; the answers come back through getThumbnailPath. view()
 * builds the widgets lazily, and row controllers are made only as rows come into sight through
 * rowForNode. While the library cannot be read or stays read-only, a repeating timer retries and a
 * label above the list says why.
 */
#include "library/DownloadedViewCtrl.h"

#include "downloads/IntroduceViewCtrl.h"
#include "platform/NotificationNames.h"
#include "shell/BriskletBundle.h"
#include "shell/UIManager.h"

#include "controls/DownloadTableView.h"
#include "controls/MGSearchFieldCell.h"
#include "converter/TBConverterTaskManager.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadedActionViewCtrl.h"
#include "downloads/DownloadedRowHost.h"
#include "downloads/ListPageViews.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "library/ThumbnailCallback.h"
#include "library/ThumbnailServerWraper.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/log/ScribletLogger.h"
#include "platform/DiskRoom.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreProblems.h"
#include "reelgrab/QVReelgrabTask.h"
#include "shell/GolobFun.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Looks an English text up in the main bundle's localized strings; the menu titles, labels and
// reports here go through it, while log lines stay in English.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

// Delay in milliseconds between construction and the start of the pass over all items that asks
// for missing thumbnails (delayGetThumbnail).
constexpr int DelayGetThumbnailMs = 10000;
// Interval of the read-again timer. It is file-wide so setReadAgainIntervalForTesting can shorten
// it.
int s_readAgainMs = DownloadedViewCtrl::ReadAgainMs;

// An empty path counts as missing without touching the disk.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

// A null manager or thumbnail service falls back to the shared default. The library is read before
// any observer is registered, so the node list exists before a delete, play or refresh
// notification can reach this object.
DownloadedViewCtrl::DownloadedViewCtrl(DataBaseManager *manager, ThumbnailServerWraper *thumbnails, QObject *parent)
    : QObject(parent)
    , m_dataBase(manager ? manager : &DataBaseManager::defaultManager())
    , thumbnailServerWraper_(thumbnails ? thumbnails : &ThumbnailServerWraper::share())
    , _converterTaskManager(std::make_unique<TBConverterTaskManager>())
{
    ScribletLogInfo(QStringLiteral("Get Downloaded Item"));
    readLibrary();
    ScribletLogInfo(QStringLiteral("Finish Downloaded Item"));

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Observers are keyed by this object, and their lambdas capture this; the destructor removes
    // them all with removeObserver(this) before anything else.
    center.addObserver(this, NotificationNames::DeleteNotification,
                       [this](const Notification &n) { deleteItemWithKeyDown(n); });
    center.addObserver(this, NotificationNames::SpaceDownNotification,
                       [this](const Notification &n) { playVideoForNotification(n); });
    center.addObserver(this, NotificationNames::RefreshDownlodedDisplayData,
                       [this](const Notification &) { refreshDownloadedTableView(); });
    isCanConvertNext_ = true;
    isNetWorkLoader_ = false;

    // The receiver is kept in a shared pointer here and handed to the thumbnail service. Its
    // lambda forwards the thumbnail path, video path, id and type to getThumbnailPath.
    m_thumbnailReceiver = std::make_shared<ThumbnailCallback>(
        this, [this](const QString &thumb, const QString &video, qint64 id, int type) { getThumbnailPath(thumb, video, id, type); });
    thumbnailServerWraper_->setDownloadedDelegate(m_thumbnailReceiver);
    // With this as the context object, Qt drops the single shot if the controller is destroyed
    // first.
    QTimer::singleShot(DelayGetThumbnailMs, this, [this] { delayGetThumbnail(); });

    // Before loadView no widgets exist, so this only rebuilds the display list and reports the
    // count.
    refreshDownloadedTableView();
}

// Loads every stored item into nodes and returns true. On failure it records why, starts the retry
// timer and returns false. On a retry that succeeds, items already present are skipped, so
// finished downloads added while the library was unreadable are not doubled; the list is then
// redrawn and the count reported.
bool DownloadedViewCtrl::readLibrary()
{
    const auto items = m_dataBase->getAllDownloadedItems();
    if (!items) {
        // Said where the user looks for the downloads, and read again until it can be: a disk
        // that fills up gets room again while the program runs.
        // The library file writes beside itself even to be read: on a disk that takes no
        // writes that is the reason, not the file.
        const QString unwritable = DiskRoom::whyNotWritable(QFileInfo(m_dataBase->databasePath()).absolutePath());
        // A reason from the disk check wins over the database's own failure text. Both can be
        // empty, which leaves an empty reason in the message.
        const QString why = unwritable.isEmpty() ? m_dataBase->readFailureText() : unwritable;
        // An exact text comparison with the disk check's wording picks the "room on the disk"
        // retry sentence.
        const bool full = why == QLatin1String("The disk is full");
        // The reason's first character is lowered to fit mid-sentence, e.g. "Disk is locked" reads
        // "disk is locked". An empty reason is passed through unchanged, because first(1) needs at
        // least one character.
        const QString text = tr1("The library could not be read: %1. %2")
                                 .arg(why.isEmpty() ? why : why.first(1).toLower() + why.sliced(1),
                                      full                    ? tr1("It is read again as soon as there is room on the disk.")
                                      : !unwritable.isEmpty() ? tr1("It is read again as soon as the disk takes writes; nothing in it is changed meanwhile.")
                                                              : tr1("It is read again as soon as it can be."));
        // Logging and the window report happen only when the message changes, so retries that fail
        // the same way stay silent.
        if (text != m_unreadText) {
            ScribletLogError(QStringLiteral("==>>library could not be read: %1 (told: %2)").arg(m_dataBase->databasePath(), text));
            // Said in a window too: the page opens on the running list, not on this label.
            StoreProblems::report(text + QLatin1Char(' ') + tr1("The library file is \"%1\".").arg(m_dataBase->databasePath()));
        }
        m_unreadText = text;
        // The timer is restarted on each failure. While m_unreadText is set, its handler calls
        // readLibrary again.
        readAgainLater();
        showUnreadText();
        return false;
    }
    // A non-empty m_unreadText means an earlier call failed. This call is then a retry, and items
    // may already be in the node list.
    const bool again = !m_unreadText.isEmpty();
    m_unreadText.clear();
    if (m_readAgain)
        m_readAgain->stop();
    // Checked after every successful read. A read-only library also keeps the retry timer running
    // through tellReadOnly.
    tellReadOnly();
    // Read again: the items this run added meanwhile (finished downloads) are already here.
    _downloadedNodeArr.reserve(_downloadedNodeArr.size() + items->size());
    for (const auto &item : *items) {
        // A download id below zero is never matched by id, so only the file path decides for such
        // an item; the path is tested for every item.
        if (again && ((item->downloadID() >= 0 && findDownloadedNode(item->downloadID())) || findDownloadedItembyVideoPath(item->filePath())))
            continue;
        addDownloadNodeWithItem(item);
    }
    // The first read leaves drawing to the constructor's refresh. Only a retry redraws and reports
    // the count itself.
    if (again) {
        ScribletLogInfo(QStringLiteral("library read again: %1 items").arg(items->size()));
        showUnreadText();
        refreshDownloadedTableView();
        tellCountChanged();
    }
    return true;
}

// Does nothing before loadView creates the label. An unread reason takes precedence over a
// read-only one, and the label hides when both are empty.
void DownloadedViewCtrl::showUnreadText()
{
    if (!m_unreadLabel)
        return;
    const QString text = m_unreadText.isEmpty() ? m_readOnlyText : m_unreadText;
    m_unreadLabel->setText(text);
    m_unreadLabel->setVisible(!text.isEmpty());
}

// Compares the database's read-only state with the text shown last, logs and reports on any
// change, and keeps the retry timer running while the library stays read-only.
void DownloadedViewCtrl::tellReadOnly()
{
    // Asking whether it takes changes opens it for writing once it does.
    const QString why = m_dataBase->isReadOnly() && !m_dataBase->canWrite() ? m_dataBase->readOnlyText() : QString();
    if (why.isEmpty()) {
        // Only a change back from read-only is logged. A library that stays writable returns
        // quietly.
        if (!m_readOnlyText.isEmpty()) {
            ScribletLogInfo(QStringLiteral("library takes changes again: %1").arg(m_dataBase->databasePath()));
            m_readOnlyText.clear();
            showUnreadText();
        }
        // The timer is stopped only when no unread reason remains, since readLibrary still needs
        // it otherwise.
        if (m_readAgain && m_unreadText.isEmpty())
            m_readAgain->stop();
        return;
    }
    const QString text =
        tr1("%1. Its downloads are shown and can be played; nothing in it can be changed until it can be written.").arg(why);
    // As in readLibrary, only a changed message is logged and reported.
    if (text != m_readOnlyText) {
        ScribletLogError(QStringLiteral("==>>library is read-only: %1 (told: %2)").arg(m_dataBase->databasePath(), text));
        StoreProblems::report(text + QLatin1Char(' ') + tr1("The library file is \"%1\".").arg(m_dataBase->databasePath()));
    }
    m_readOnlyText = text;
    showUnreadText();
    // A running timer is not restarted, so repeated checks do not push the next try further out.
    if (!m_readAgain || !m_readAgain->isActive())
        readAgainLater();
}

// Creates the retry timer once, owned by this object, and (re)starts it. The timer repeats until
// readLibrary or tellReadOnly stops it. Each timeout picks its work by state: with no unread
// reason only the read-only check runs again, otherwise the whole read.
void DownloadedViewCtrl::readAgainLater()
{
    if (!m_readAgain) {
        m_readAgain = new QTimer(this);
        connect(m_readAgain, &QTimer::timeout, this, [this] {
            if (m_unreadText.isEmpty())
                tellReadOnly();
            else
                readLibrary();
        });
    }
    m_readAgain->start(s_readAgainMs);
}

// Applies to timers started afterwards; a running timer keeps its interval until restarted. A
// value that is not positive puts back ReadAgainMs.
void DownloadedViewCtrl::setReadAgainIntervalForTesting(int ms)
{
    s_readAgainMs = ms > 0 ? ms : ReadAgainMs;
}

// Observers go first, so no notification reaches a half-destroyed object. Then the loader's
// delegate and every row controller's delegate are cleared.
DownloadedViewCtrl::~DownloadedViewCtrl()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (_loaderController)
        _loaderController->setDelegate(nullptr);
    // Rows must not call back into a page that is going away.
    for (const DownloadNode::Ptr &node : std::as_const(_downloadedNodeArr))
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->setDelegate(nullptr);
    // The guarded pointers are tested before deletion, so a window or view already destroyed
    // elsewhere is not deleted again.
    if (mtPreviewPlayerWndCtr_)
        delete mtPreviewPlayerWndCtr_.data();
    // The view may sit inside the download page, which deletes it first.
    if (m_view)
        delete m_view.data();
}

// ---------------------------------------------------------------------------------------------
// View

QWidget *DownloadedViewCtrl::view()
{
    // Builds the widgets on first use; later calls return the same root.
    if (!m_view)
        loadView();
    return m_view;
}

// Lays out an optional search bar, the problem label and the table, then builds the context menu
// and fills the rows. The row host reads _displayNodeArr through the first lambda and gets
// controllers through rowForNode. The displayed order is therefore whatever
// refreshDownloadedTableView last built.
void DownloadedViewCtrl::loadView()
{
    auto *root = new QWidget;
    m_view = root;
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("DownloadedView"));

    // A host that binds no search field of its own gets one above the list.
    if (!searchFeild_) {
        auto *bar = new QWidget(root);
        bar->setObjectName(QStringLiteral("LibrarySearchBar"));
        bar->setFixedHeight(40);
        bar->setStyleSheet(QStringLiteral("#LibrarySearchBar{background:#F7F9FA;border-bottom:1px solid #E1E5E8;}"));
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(16, 6, 16, 6);
        barLayout->addStretch(1);
        auto *field = new MGSearchFieldCell(bar);
        field->setPlaceholderText(tr1("Search"));
        field->setFixedWidth(220);
        barLayout->addWidget(field);
        layout->addWidget(bar);
        setSearchFeild(field);
    }

    // While the library cannot be read or changed: why, above the list.
    m_unreadLabel = new QLabel(root);
    m_unreadLabel->setObjectName(QStringLiteral("LibraryUnreadable"));
    m_unreadLabel->setWordWrap(true);
    m_unreadLabel->setContentsMargins(16, 8, 16, 8);
    m_unreadLabel->setStyleSheet(QStringLiteral("#LibraryUnreadable{background:#FFF4E5;color:#8A4B00;border-bottom:1px solid #F0D9B5;}"));
    layout->addWidget(m_unreadLabel);
    // Shows any reason recorded before the view existed, such as a failed read in the constructor.
    showUnreadText();

    m_rows = new DownloadedRowHost(
        root, [this]() -> const QList<DownloadNode::Ptr> & { return _displayNodeArr; },
        [this](const DownloadNode::Ptr &node) { return rowForNode(node); }, this);
    _tableView = m_rows->tableView();
    _tableView->setIsShowMenuWithEmptyTable(true);
    _tableView->viewport()->setAcceptDrops(true);
    // Drag events on the viewport reach eventFilter, which offers them to ListPageViews.
    _tableView->viewport()->installEventFilter(this);
    layout->addWidget(_tableView, 1);
    // The page given the keyboard (its tab shown) hands it to the list.
    root->setFocusProxy(_tableView);
    // Double-clicks and selection changes arrive as the host's signals. A selection change redraws
    // the information pictures of the loaded rows.
    connect(m_rows, &DownloadedRowHost::rowDoubleClicked, this, [this] { doubleClick(); });
    connect(m_rows, &DownloadedRowHost::selectionChanged, this, [this] { changeVideoInfomationPicture(); });
    // The hover action bar belongs to the row host; this controller only keeps the pointer.
    _downloadedActionViewCtrl = m_rows->actionView();

    // The menu is handed to _tableView, so it is built only after the host has made the table.
    buildContextMenu();
    setMenuLocalized();
    refreshDownloadedTableView();
}

// Each action's object name is the selector-style string that menuItem looks up. Handlers that
// take a sender get the menu, which lets them tell a menu click from a direct call; playVideo, for
// one, counts a statistic only when the sender is not null.
void DownloadedViewCtrl::buildContextMenu()
{
    m_tableMenu = new QMenu(m_view);
    // Adds a localized action, names it, and connects its triggered signal to the moved-in
    // callable.
    auto add = [this](QMenu *menu, const char *title, const QString &name, std::function<void()> run) {
        QAction *a = menu->addAction(tr1(title));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    // Captured by value, so every handler below receives the menu itself as its sender.
    QObject *menuSender = m_tableMenu;
    add(m_tableMenu, "Play", QStringLiteral("playVideo:"), [this, menuSender] { playVideo(menuSender); });
    add(m_tableMenu, "Rename", QStringLiteral("renameTitle:"), [this, menuSender] { renameTitle(menuSender); });
    add(m_tableMenu, "Show in Folder", QStringLiteral("showInFinder:"), [this, menuSender] { showInFinder(menuSender); });
    m_tableMenu->addSeparator();
    add(m_tableMenu, "Add to Convert List", QStringLiteral("converterItem:"),
        [this, menuSender] { converterItem(menuSender); });
    add(m_tableMenu, "Add to Transfer List", QStringLiteral("transferItem:"),
        [this, menuSender] { transferItem(menuSender); });
    m_tableMenu->addSeparator();
    add(m_tableMenu, "Copy URL", QStringLiteral("copyURLAction:"), [this, menuSender] { copyURLAction(menuSender); });
    add(m_tableMenu, "Go to Source Page", QStringLiteral("goToSourcePage:"),
        [this, menuSender] { goToSourcePage(menuSender); });
    m_tableMenu->addSeparator();
    // Expand and collapse act on the selected node and take no sender.
    add(m_tableMenu, "Expand Playlist", QStringLiteral("clickExpandMenuItem:"), [this] { clickExpandMenuItem(); });
    add(m_tableMenu, "Collapse Playlist", QStringLiteral("clickCollapseMenuItem:"), [this] { clickCollapseMenuItem(); });
    m_tableMenu->addSeparator();

    // Sort by: five keys, then the two directions. Each item carries its stored code.
    m_sortMenu = new QMenu(tr1("Sort by"), m_tableMenu);
    m_sortMenu->setObjectName(QStringLiteral("SortByMenu"));
    _menuSortBy = m_tableMenu->addMenu(m_sortMenu);
    _menuSortBy->setObjectName(QStringLiteral("menuSortBy"));
    struct SortItem
    {
        const char *title;
        const char *name;
        // Member handler that receives the action that was clicked.
        void (DownloadedViewCtrl::*action)(QAction *);
    };
    const SortItem keys[] = {{"Name", "sortByName:", &DownloadedViewCtrl::sortByName},
                             {"Date", "sortByDate:", &DownloadedViewCtrl::sortByDate},
                             {"Length", "sortByLength:", &DownloadedViewCtrl::sortByLength},
                             {"Size", "sortBySize:", &DownloadedViewCtrl::sortBySize},
                             {"Site", "sortBySite:", &DownloadedViewCtrl::sortBySite}};
    // The stored sort sets the initial check marks: one key action and one of the two directions.
    const SortDescriptor stored = getSortDescriptor();
    // Must stay parallel to keys: index i pairs a title with the SortKey whose check mark it
    // shows.
    const SortKey keyOrder[] = {SortKey::Name, SortKey::Date, SortKey::Length, SortKey::Size, SortKey::Site};
    // 5 is the length of both arrays above.
    for (int i = 0; i < 5; ++i) {
        QAction *a = m_sortMenu->addAction(tr1(keys[i].title));
        a->setObjectName(QString::fromLatin1(keys[i].name));
        // The data keeps the English title while the visible text is localized.
        a->setData(QString::fromLatin1(keys[i].title));
        a->setCheckable(true);
        a->setChecked(stored.key == keyOrder[i]);
        const auto action = keys[i].action;
        // The member pointer is copied into the lambda, and the action is passed to its handler.
        connect(a, &QAction::triggered, this, [this, a, action] { (this->*action)(a); });
    }
    m_sortMenu->addSeparator();
    QAction *asc = m_sortMenu->addAction(tr1("Ascending"));
    asc->setObjectName(QStringLiteral("Ascending:"));
    asc->setData(QStringLiteral("Ascending"));
    asc->setCheckable(true);
    asc->setChecked(stored.ascending);
    connect(asc, &QAction::triggered, this, [this, asc] { Ascending(asc); });
    QAction *desc = m_sortMenu->addAction(tr1("Descending"));
    desc->setObjectName(QStringLiteral("Descending:"));
    desc->setData(QStringLiteral("Descending"));
    desc->setCheckable(true);
    desc->setChecked(!stored.ascending);
    connect(desc, &QAction::triggered, this, [this, desc] { Descending(desc); });

    m_tableMenu->addSeparator();
    add(m_tableMenu, "Delete", QStringLiteral("deleteItem:"), [this, menuSender] { deleteItem(menuSender); });
    add(m_tableMenu, "Delete All", QStringLiteral("deleteAll:"), [this, menuSender] { deleteAll(menuSender); });
    add(m_tableMenu, "Clear Invalid Files", QStringLiteral("collateFile:"),
        [this, menuSender] { collateFile(menuSender); });

    // menuWillOpen runs before each showing of the menu.
    connect(m_tableMenu, &QMenu::aboutToShow, this, [this] { menuWillOpen(m_tableMenu); });
    _tableView->setMenu(m_tableMenu);
}

// Finds an action by object name. It tries the Sort by submenu action first, then any QAction
// under the menu, including the sort actions owned by the submenu. It then scans the top-level and
// sort actions by name. Returns null before the menu is built or when nothing matches.
QAction *DownloadedViewCtrl::menuItem(const QString &actionName) const
{
    if (!m_tableMenu)
        return nullptr;
    if (_menuSortBy && _menuSortBy->objectName() == actionName)
        return _menuSortBy;
    if (auto *a = m_tableMenu->findChild<QAction *>(actionName))
        return a;
    for (QAction *a : m_tableMenu->actions())
        if (a->objectName() == actionName)
            return a;
    if (m_sortMenu)
        for (QAction *a : m_sortMenu->actions())
            if (a->objectName() == actionName)
                return a;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Items and nodes

std::shared_ptr<DownloadedItem> DownloadedViewCtrl::createDownloadItemWithTask(QVReelgrabTask *task)
{
    if (!task)
        return nullptr;
    auto item = std::make_shared<DownloadedItem>();
    // The stored name: asking for the target name of a task without one would reserve a file.
    const QString target = task->storedTargetFileName();
    if (!target.isNull())
        item->setFilePath(target);
    const QString page = task->pageUrl();
    if (!page.isNull())
        item->setPageURL(page);
    // The added date is taken now, in UTC, not from the task.
    item->setAddDate(QDateTime::currentDateTimeUtc());
    if (const QString subtitle = task->mediaSubtitle(); !subtitle.isNull())
        item->setSubtitlePath(subtitle);
    if (const QString icon = task->mediaIcon(); !icon.isNull())
        item->setWebIconPath(icon);
    // The qint32 maximum is the task's "no expected quality" value; the resolution is left unset
    // then.
    constexpr qint32 NotFound = std::numeric_limits<qint32>::max();
    if (task->expectMediaQuality() != NotFound)
        item->setResolution(task->expectMediaQuality());
    if (const QString thumbnail = task->mediaThumbnail(); !thumbnail.isNull())
        item->setThumbnailPath(thumbnail);
    if (const QString name = task->playlistName(); !name.isNull())
        item->setPlaylistName(name);
    if (const QString uid = task->playlistUUID(); !uid.isNull())
        item->setPlaylistUId(uid);
    // Index 0 leaves the item's playlist index untouched.
    if (task->indexInPlaylist() != 0)
        item->setPlaylistIndex(qint32(task->indexInPlaylist()));
    // The video path list always holds one entry, the stored target name, even when it is null.
    item->setVideoPaths(QStringList{target});
    return item;
}

// Unlike addDownloadNodeWithItem, this makes the row controller at once, appends the node at the
// end, and does not file it under a play-list group. A null playlist name gives a plain node; an
// empty but non-null one gives a node with play-list fields.
DownloadNode::Ptr DownloadedViewCtrl::createDownloadNodeWithTask(QVReelgrabTask *task)
{
    const auto item = createDownloadItemWithTask(task);
    if (!item)
        return nullptr;
    DownloadNode::Ptr node = item->playlistName().isNull()
                                 ? DownloadNode::create(item)
                                 : DownloadNode::create(item, item->playlistName(), item->playlistUId());
    rowForNode(node);
    _downloadedNodeArr.append(node);
    return node;
}

// Wraps an item in a node and adds it to the library list; a non-empty playlist name also files it
// under its group. isAddFront prepends, and into an empty list an append does the same.
DownloadNode::Ptr DownloadedViewCtrl::addDownloadNodeWithItem(const std::shared_ptr<DownloadedItem> &item,
                                                              bool isAddFront)
{
    if (!item)
        return nullptr;
    DownloadNode::Ptr node;
    if (!item->playlistName().isEmpty()) {
        node = DownloadNode::create(item, item->playlistName(), item->playlistUId());
        addPlaylistNode(node);
    } else {
        node = DownloadNode::create(item);
    }
    // The row controller is made when its row first shows (rowForNode); a library of many
    // thousand items would otherwise build as many controllers at start-up.
    if (isAddFront && !_downloadedNodeArr.isEmpty())
        _downloadedNodeArr.prepend(node);
    else
        _downloadedNodeArr.append(node);
    return node;
}

// Groups by playlistID. The first group with the same id takes the node; otherwise a group node
// without an item is made from the node's name and id. Groups keep the order in which their first
// member arrived.
void DownloadedViewCtrl::addPlaylistNode(const DownloadNode::Ptr &node)
{
    if (!node)
        return;
    for (const DownloadNode::Ptr &group : std::as_const(_playlistNodeArray)) {
        if (group->playlistID() == node->playlistID()) {
            group->addChildrenNode(node);
            return;
        }
    }
    DownloadNode::Ptr group = DownloadNode::create(nullptr, node->playlistName(), node->playlistID());
    _playlistNodeArray.append(group);
    group->addChildrenNode(node);
}

// Returns the node's row controller, creating one if the node has none; a node without an item,
// such as a group, gives null. Every call also runs the in-sight thumbnail request, which
// askThumbnailInSight limits to once per path.
std::shared_ptr<DownloadedItemViewCtrl> DownloadedViewCtrl::rowForNode(const DownloadNode::Ptr &node)
{
    if (!node || !node->downloadItem())
        return nullptr;
    // Asked for as its row comes into sight: the row's picture comes before those of the rows
    // out of sight, whatever the order of the pass over the whole library.
    askThumbnailInSight(*node->downloadItem());
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        return row;
    auto row = DownloadedItemViewCtrl::create(node, this, DownloadedItemViewCtrl::Library);
    // The row is filled from the item only when the controller has its title field.
    if (row->getTitleTxtField())
        row->displayViewCtroller(node->downloadItem());
    return row;
}

// Asks at most once per file path between refreshes, because refreshDownloadedTableView clears the
// set. Items with no path or download id 0 are skipped, as in the background pass, and true is
// passed where that pass passes false.
void DownloadedViewCtrl::askThumbnailInSight(const DownloadedItem &item)
{
    const QString path = item.filePath();
    if (path.isEmpty() || item.downloadID() == 0 || m_thumbnailsAskedInSight.contains(path))
        return;
    m_thumbnailsAskedInSight.insert(path);
    if (!fileExists(item.thumbnailPath()))
        thumbnailServerWraper_->DownloadedFileForThumbnail(path, item.downloadID(), true);
}

// Drops the node from both lists and from its group, and drops the group once it is empty. The row
// host forgets the row; without a host, a loaded row view is only hidden. The database is not
// touched.
void DownloadedViewCtrl::removeNode(const DownloadNode::Ptr &node)
{
    if (!node)
        return;
    _downloadedNodeArr.removeAll(node);
    _displayNodeArr.removeAll(node);
    if (const DownloadNode::Ptr parent = node->parentNode()) {
        parent->removeChildrenNode(node);
        if (parent->childrenNode().isEmpty())
            _playlistNodeArray.removeAll(parent);
    }
    if (m_rows)
        m_rows->forgetRow(node);
    else if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>(); row && row->isViewLoaded())
        row->view()->hide();
}

// Fewer than eight nodes go through removeNode one by one. A larger batch puts the node addresses
// in a set and filters each list in a single pass, instead of a linear removeAll per node and per
// list.
void DownloadedViewCtrl::removeNodes(const QList<DownloadNode::Ptr> &nodes)
{
    if (nodes.size() < 8) {
        for (const DownloadNode::Ptr &node : nodes)
            removeNode(node);
        return;
    }
    QSet<const DownloadNode *> gone;
    for (const DownloadNode::Ptr &node : nodes) {
        gone.insert(node.get());
        if (const DownloadNode::Ptr parent = node->parentNode())
            parent->removeChildrenNode(node);
        if (m_rows)
            m_rows->forgetRow(node);
        else if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>(); row && row->isViewLoaded())
            row->view()->hide();
    }
    const auto isGone = [&gone](const DownloadNode::Ptr &n) { return gone.contains(n.get()); };
    _downloadedNodeArr.removeIf(isGone);
    _displayNodeArr.removeIf(isGone);
    // Every empty group is dropped here, not only the groups of the removed nodes.
    _playlistNodeArray.removeIf([](const DownloadNode::Ptr &group) { return group->childrenNode().isEmpty(); });
}

// Counts all members of the matching group, shown or hidden by the search; 0 when no group has
// that id.
int DownloadedViewCtrl::getPlaylistCountByID(const QString &playlistID) const
{
    for (const DownloadNode::Ptr &group : _playlistNodeArray)
        if (group->playlistID() == playlistID)
            return int(group->childrenNode().size());
    return 0;
}

// Takes a finished task into the library. The item is made, given its file size if the file
// exists, recorded in the database, put first in the list and drawn. An existing file is queued in
// downloadedItemArr_ for loadNextDownloadFile. A missing one stops here, and the scheduled-task
// notification is posted when the queue is empty and no network load runs.
std::shared_ptr<DownloadedItem> DownloadedViewCtrl::addNodeByReelgrabTask(QVReelgrabTask *task)
{
    const auto item = createDownloadItemWithTask(task);
    if (!item)
        return nullptr;
    // The download is the library's the moment it is whole: recorded and shown at once (a file
    // gone already is shown as missing); its length and picture size follow once the conversion
    // tool has read them. Waiting for them left it in no list for seconds, and a batch of small
    // files for minutes.
    const bool exists = fileExists(item->filePath());
    if (exists)
        item->setVideoSize(QFileInfo(item->filePath()).size());
    m_dataBase->recordFinishedItem(item);
    addDownloadNodeWithItem(item, true);
    changeVideoInfomationPicture();
    detachRowViews();
    refreshDownloadedTableView();
    changeMediaListForPlayer();
    if (exists) {
        downloadedItemArr_.append(item);
        loadNextDownloadFile();
        return item;
    }
    // Nothing is left to load for it; with no load running the library's work has ended.
    if (downloadedItemArr_.isEmpty() && !isNetWorkLoader_)
        NotificationCenter::defaultCenter().post(NotificationNames::TimeForScheduledTask);
    return item;
}

// ---------------------------------------------------------------------------------------------
// Rows

QString DownloadedViewCtrl::getSearchStr() const
{
    // Null, not empty, when there is no field or only whitespace was typed, so the isEmpty tests
    // on the search cover both cases.
    if (!searchFeild_)
        return QString();
    const QString text = searchFeild_->text().trimmed();
    return text.isEmpty() ? QString() : text;
}

// An empty search returns the list unchanged. Otherwise file names are matched through
// m_searchFilter, which must already hold the search text; refreshDownloadedTableView sets it
// first.
QList<DownloadNode::Ptr> DownloadedViewCtrl::filterNodes(const QList<DownloadNode::Ptr> &nodes, const QString &search)
{
    if (search.isEmpty())
        return nodes;
    QList<DownloadNode::Ptr> kept;
    for (const DownloadNode::Ptr &node : nodes)
        if (m_searchFilter.matches(node->fileName()))
            kept.append(node);
    return kept;
}

// Rebuilds _displayNodeArr from the library list. It filters by the search, marks the first shown
// member of each group as its header, and keeps and sorts the non-members and headers. It then
// inserts the remaining shown members after each expanded header. _displayCount counts every shown
// item, collapsed members included, and the selection is restored by node identity.
void DownloadedViewCtrl::refreshDownloadedTableView()
{
    // 1. The empty library shows the (extension) install view instead of rows.
    if (!_downloadedNodeArr.isEmpty()) {
        if (_browserExtensionInstallView)
            _browserExtensionInstallView->hide();
    } else if (m_view) {
        createBrowserExtensionInstallView();
        if (_browserExtensionInstallView) {
            // The install view is laid over the table's geometry rather than taking its place in
            // the layout.
            _browserExtensionInstallView->setGeometry(_tableView->geometry());
            _browserExtensionInstallView->show();
            _browserExtensionInstallView->raise();
        }
    }

    // 2.-3. Candidates: every item node, or those the search lets through.
    const QList<DownloadNode::Ptr> selectedNodesBefore = selectedNodes();
    _displayNodeArr.clear();
    const QString search = getSearchStr();
    m_searchFilter.setSearchText(search);
    const QList<DownloadNode::Ptr> candidates = filterNodes(_downloadedNodeArr, search);

    // 4. Each play list's displayed members; the first of them heads it.
    for (const DownloadNode::Ptr &group : std::as_const(_playlistNodeArray)) {
        const QList<DownloadNode::Ptr> shown = filterNodes(group->childrenNode(), search);
        group->setDisplayNodeArray(shown);
        for (const DownloadNode::Ptr &child : group->childrenNode())
            child->setIsPlaylistNode(false);
        if (!shown.isEmpty())
            shown.constFirst()->setIsPlaylistNode(true);
    }

    // 5.-6. Ordinary rows and headers, sorted.
    _displayNodeArr.reserve(candidates.size());
    for (const DownloadNode::Ptr &node : candidates)
        if (!node->parentNode() || node->isPlaylistNode())
            _displayNodeArr.append(node);
    _displayCount = int(_displayNodeArr.size());
    // Only top-level rows and headers are sorted; members keep their order within the group.
    storeArrayWithDefault(_displayNodeArr);

    // 7. The other members count; an expanded list shows them under its header, in list order.
    QHash<const DownloadNode *, int> headerRow;
    for (const DownloadNode::Ptr &group : std::as_const(_playlistNodeArray)) {
        QList<DownloadNode::Ptr> shown = group->displayNodeArray();
        if (shown.isEmpty())
            continue;
        // Example: a group showing A, B and C keeps B and C as its displayNodeArray and adds 2 to
        // _displayCount, while A is already a row.
        const DownloadNode::Ptr header = shown.takeFirst();
        group->setDisplayNodeArray(shown);
        _displayCount += int(shown.size());
        // Only expanded groups with a member besides the header get rows inserted; the hash is
        // looked up by header address in the pass below.
        if (group->isExtend() && !shown.isEmpty())
            headerRow.insert(header.get(), 0);
    }
    if (!headerRow.isEmpty()) {
        // One pass instead of one insertion per play list.
        QList<DownloadNode::Ptr> rows;
        // The extra 16 slots take a few inserted members before the list has to grow.
        rows.reserve(_displayNodeArr.size() + 16);
        for (const DownloadNode::Ptr &node : std::as_const(_displayNodeArr)) {
            rows.append(node);
            if (headerRow.contains(node.get()))
                rows.append(node->parentNode()->displayNodeArray());
        }
        _displayNodeArr = rows;
    }

    // 8.-9. Rows are placed again when shown; reload and tell the host. The rows in sight now
    // ask for their pictures first again.
    m_thumbnailsAskedInSight.clear();
    detachRowViews();
    reloadTable();
    // The selection follows its nodes.
    if (m_rows && !selectedNodesBefore.isEmpty()) {
        QList<int> again;
        for (const DownloadNode::Ptr &node : std::as_const(selectedNodesBefore))
            if (const int at = int(_displayNodeArr.indexOf(node)); at >= 0)
                again << at;
        // Nodes no longer displayed drop out of the selection; the rest are found by their
        // position in the new list.
        selectRows(again);
    }
    tellCountChanged();
}

void DownloadedViewCtrl::reloadTable()
{
    if (m_rows)
        m_rows->reload();
}

void DownloadedViewCtrl::tellCountChanged()
{
    if (_delegate)
        _delegate->downloadedItemCountDidChange();
    if (m_countObserver)
        m_countObserver();
}

// Out-of-range rows get the ordinary height, and headers get PlaylistRowHeight.
int DownloadedViewCtrl::heightOfRow(int row) const
{
    if (row < 0 || row >= _displayNodeArr.size())
        return RowHeight;
    return _displayNodeArr[row]->isPlaylistNode() ? PlaylistRowHeight : RowHeight;
}

void DownloadedViewCtrl::detachRowViews()
{
    if (m_rows)
        m_rows->detachRowViews();
}

void DownloadedViewCtrl::willDisplayRow(int row)
{
    if (m_rows)
        m_rows->willDisplayRow(row);
}

void DownloadedViewCtrl::layoutVisibleRows()
{
    if (m_rows && m_view)
        m_rows->layoutVisibleRows();
}

QList<int> DownloadedViewCtrl::selectedRows() const
{
    return m_rows ? m_rows->selectedRows() : QList<int>();
}

QList<DownloadNode::Ptr> DownloadedViewCtrl::selectedNodes() const
{
    return m_rows ? m_rows->selectedNodes() : QList<DownloadNode::Ptr>();
}

DownloadNode::Ptr DownloadedViewCtrl::selectedNode() const
{
    return m_rows ? m_rows->selectedNode() : nullptr;
}

void DownloadedViewCtrl::selectRows(const QList<int> &rows)
{
    if (m_rows)
        m_rows->selectRows(rows);
}

// For the header of a collapsed group, this returns the node plus the group's other shown members,
// which sit behind that single row. For any other node, including the header of an expanded group,
// it returns the node alone.
QList<DownloadNode::Ptr> DownloadedViewCtrl::membersOfRow(const DownloadNode::Ptr &node) const
{
    QList<DownloadNode::Ptr> members;
    if (!node)
        return members;
    members << node;
    const DownloadNode::Ptr parent = node->parentNode();
    if (parent && node->isPlaylistNode() && !parent->isExtend())
        members << parent->displayNodeArray();
    return members;
}

// Changes nothing when no row is selected. Otherwise each loaded row is drawn highlighted or plain
// by whether its index is selected, and shows its video or the missing-file picture. binary_search
// needs selectedRows in ascending order.
void DownloadedViewCtrl::changeVideoInfomationPicture()
{
    const QList<int> selected = selectedRows();
    if (selected.isEmpty())
        return;
    for (int i = 0; i < _displayNodeArr.size(); ++i) {
        const DownloadNode::Ptr &node = _displayNodeArr[i];
        auto ctrl = node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        const auto item = node->downloadItem();
        if (!ctrl || !item || !ctrl->isViewLoaded())
            continue; // a row made later shows the current state itself
        if (std::binary_search(selected.cbegin(), selected.cend(), i))
            ctrl->setHightLightInformationPicture();
        else
            ctrl->setInfomationPicture();
        if (fileExists(item->filePath()))
            ctrl->setVideoSource();
        else
            ctrl->setLocalFileUnExistsPicture();
    }
}

// ---------------------------------------------------------------------------------------------
// Hover bar

void DownloadedViewCtrl::mouseMoved(const QPoint &viewportPoint)
{
    if (m_rows)
        m_rows->mouseMoved(viewportPoint);
}

void DownloadedViewCtrl::mouseExited()
{
    if (m_rows)
        m_rows->mouseExited();
}

void DownloadedViewCtrl::showActionViewForItem(const DownloadNode::Ptr &node, int row)
{
    if (m_rows)
        m_rows->showActionViewForItem(node, row);
}

// ---------------------------------------------------------------------------------------------
// Play lists

void DownloadedViewCtrl::clickExpandMenuItem()
{
    // Expands the selected node's group only when the node has a playlist name and the group is
    // collapsed; the list is refreshed either way.
    const DownloadNode::Ptr node = selectedNode();
    if (!node)
        return;
    const DownloadNode::Ptr parent = node->parentNode();
    if (!node->playlistName().isEmpty() && parent && !parent->isExtend())
        parent->setIsExtend(true);
    refreshDownloadedTableView();
}

void DownloadedViewCtrl::clickCollapseMenuItem()
{
    // Collapse has no playlist-name test: any selected member of an expanded group collapses it.
    const DownloadNode::Ptr node = selectedNode();
    if (!node)
        return;
    const DownloadNode::Ptr parent = node->parentNode();
    if (parent && parent->isExtend())
        parent->setIsExtend(false);
    refreshDownloadedTableView();
}

// ---------------------------------------------------------------------------------------------
// Playback

void DownloadedViewCtrl::playVideo(QObject *sender)
{
    // A non-null sender is a menu click and is counted under the right-menu play statistic;
    // double-click and the space notification pass null.
    if (sender)
        QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_Rmenu"), QStringLiteral("Id_Rmenu_Play"));
    if (const DownloadNode::Ptr node = selectedNode())
        playWillStart(node);
}

void DownloadedViewCtrl::doubleClick()
{
    if (!_displayNodeArr.isEmpty())
        playVideo(nullptr);
}

void DownloadedViewCtrl::playVideoForNotification(const Notification &n)
{
    // The space notification is shared; only one whose object is this table plays.
    if (!_tableView || n.objectPointer() != _tableView)
        return;
    if (!_displayNodeArr.isEmpty())
        playVideo(nullptr);
}

void DownloadedViewCtrl::playWillStart(const DownloadNode::Ptr &node)
{
    if (!node || !node->downloadItem())
        return;
    // Keyboard focus is taken off whatever holds it in the window before playback.
    if (m_view && m_view->window() && m_view->window()->focusWidget())
        m_view->window()->focusWidget()->clearFocus();
    // Playback starts only if the selection's files exist and the play item may be shown.
    if (checkSelectedFilesExist(node) && canShowMenuPlayBtn())
        startPlayVideo(node->downloadItem()->downloadID());
}

bool DownloadedViewCtrl::playItem(qint32 downloadID)
{
    // Returns false, without playing, for an unknown id or a missing file.
    const auto item = findDownloadedItem(downloadID);
    if (!item || !fileExists(item->filePath()))
        return false;
    startPlayVideo(downloadID);
    return true;
}

void DownloadedViewCtrl::startPlayVideo(qint32 downloadID)
{
    // The player gets the list of every playable displayed item plus the index of the chosen one.
    const QList<std::shared_ptr<DownloadedItem>> list = filterMergeDownloadItemForPlayMediaList();
    if (list.isEmpty())
        return;
    const auto item = findDownloadedItem(downloadID);
    // Example: with displayed rows A (file missing), B and C, the list is B, C, and choosing C
    // gives index 1.
    const int index = item ? int(list.indexOf(item)) : -1;
    if (index < 0 || index >= list.size())
        return;
    // An injected opener replaces the built-in player window.
    if (m_playerOpener) {
        m_playerOpener(list, index);
        return;
    }
    // The window is made once, parented to the page's window.
    if (!mtPreviewPlayerWndCtr_)
        mtPreviewPlayerWndCtr_ = new MTPreviewPlayerWndCtl(view() ? view()->window() : nullptr);
    mtPreviewPlayerWndCtr_->openMediaList(list, index);
}

// Displayed items with existing files, in display order. A collapsed group's header is followed by
// its hidden members, so they play in sequence after it.
QList<std::shared_ptr<DownloadedItem>> DownloadedViewCtrl::filterMergeDownloadItemForPlayMediaList() const
{
    QList<std::shared_ptr<DownloadedItem>> list;
    for (const DownloadNode::Ptr &node : _displayNodeArr) {
        const auto item = node->downloadItem();
        if (item && fileExists(item->filePath()))
            list << item;
        const DownloadNode::Ptr parent = node->parentNode();
        if (node->isPlaylistNode() && parent && !parent->isExtend())
            for (const DownloadNode::Ptr &member : parent->displayNodeArray())
                if (const auto other = member->downloadItem(); other && fileExists(other->filePath()))
                    list << other;
    }
    return list;
}

void DownloadedViewCtrl::setPlayMode(int mode)
{
    // Has effect only once the built-in player window exists.
    if (mtPreviewPlayerWndCtr_ && mtPreviewPlayerWndCtr_->mtPreviewPlayerViewCtl())
        mtPreviewPlayerWndCtr_->mtPreviewPlayerViewCtl()->setPlayMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Thumbnails

void DownloadedViewCtrl::delayGetThumbnail()
{
    // Each item costs a look at the disk or two: thousands are gone through a part at a time,
    // so the window answers in between.
    m_thumbnailPass = _downloadedNodeArr;
    // The pass works on a snapshot, so nodes added or removed meanwhile do not move its index.
    m_thumbnailPassAt = 0;
    thumbnailPassTurn();
}

// Works until ThumbnailPassTurnMs has passed, then queues the rest with a zero-delay timer so
// events run between turns. Items without a path, with download id 0 or with an existing thumbnail
// file are skipped. Finishing the last item ends the pass and releases the snapshot.
void DownloadedViewCtrl::thumbnailPassTurn()
{
    QElapsedTimer turn;
    turn.start();
    while (m_thumbnailPassAt < m_thumbnailPass.size()) {
        const auto item = m_thumbnailPass.at(m_thumbnailPassAt++)->downloadItem();
        if (item && !item->filePath().isEmpty() && item->downloadID() != 0 && !fileExists(item->thumbnailPath()))
            thumbnailServerWraper_->DownloadedFileForThumbnail(item->filePath(), item->downloadID(), false);
        // The second test avoids queueing an empty turn when the time runs out on the last item.
        if (turn.elapsed() >= ThumbnailPassTurnMs && m_thumbnailPassAt < m_thumbnailPass.size()) {
            QTimer::singleShot(0, this, [this] { thumbnailPassTurn(); });
            return;
        }
    }
    m_thumbnailPass.clear();
}

void DownloadedViewCtrl::getThumbnailPath(const QString &thumbnailPath, const QString &videoPath, qint64 videoID,
                                          int typeID)
{
    // Only answers of type 1 with a non-negative id are taken.
    if (videoID < 0 || typeID != 1)
        return;
    // The service makes one picture a file: every row of that file takes it.
    bool found = false;
    for (const DownloadNode::Ptr &node : std::as_const(_downloadedNodeArr)) {
        const auto item = node->downloadItem();
        // An item whose picture path is already this one is neither saved nor announced again.
        if (!item || item->filePath() != videoPath || item->thumbnailPath() == thumbnailPath)
            continue;
        found = true;
        item->setThumbnailPath(thumbnailPath);
        m_dataBase->updateDownloadedItem(*item);
        item->sendFileInfoItemDataChange();
    }
    // Logged only when no item has that path at all; a file whose items already had this picture
    // counts as known.
    if (!found && !findDownloadedItembyVideoPath(videoPath))
        ScribletLogInfo(QStringLiteral("thumbnailPath = %1,videoPath =  %2").arg(thumbnailPath, videoPath));
}

// ---------------------------------------------------------------------------------------------
// Look-ups

std::shared_ptr<DownloadedItem> DownloadedViewCtrl::findDownloadedItem(qint32 downloadID) const
{
    const DownloadNode::Ptr node = findDownloadedNode(downloadID);
    return node ? node->downloadItem() : nullptr;
}

DownloadNode::Ptr DownloadedViewCtrl::findDownloadedNode(qint32 downloadID) const
{
    // Linear search over the whole library; the first match wins, and null means none.
    for (const DownloadNode::Ptr &node : _downloadedNodeArr)
        if (const auto item = node->downloadItem(); item && item->downloadID() == downloadID)
            return node;
    return nullptr;
}

std::shared_ptr<DownloadedItem> DownloadedViewCtrl::findDownloadedItembyVideoPath(const QString &path) const
{
    for (const DownloadNode::Ptr &node : _downloadedNodeArr)
        if (const auto item = node->downloadItem(); item && item->filePath() == path)
            return item;
    return nullptr;
}

int DownloadedViewCtrl::findDownloadedItemIndex(qint32 downloadID) const
{
    // When the two lists are the same size the index is a display row; otherwise it is a position
    // in the library list. -1 means not found.
    const QList<DownloadNode::Ptr> &list =
        _displayNodeArr.size() == _downloadedNodeArr.size() ? _displayNodeArr : _downloadedNodeArr;
    for (int i = 0; i < list.size(); ++i)
        if (const auto item = list[i]->downloadItem(); item && item->downloadID() == downloadID)
            return i;
    return -1;
}

void DownloadedViewCtrl::downloadedItemNeedUpdate(const DownloadNode::Ptr &node)
{
    // Writes the node's item back to the database; group nodes without an item are ignored.
    if (node && node->downloadItem())
        m_dataBase->updateDownloadedItem(*node->downloadItem());
}

// ---------------------------------------------------------------------------------------------
// Pop-ups, empty page, window close, utilities

void DownloadedViewCtrl::popViewDidClickAtRow(int row, int type)
{
    // Type 0 picks a transfer: row 0 the downloaded file, any other row the converted one. Any
    // other type picks a location: row 0 shows it in the folder, any other row calls locateFile.
    if (type == 0) {
        if (row == 0)
            transferDownloadedFile(nullptr);
        else
            transferConvertedFile(nullptr);
    } else {
        if (row == 0)
            showInFinder(nullptr);
        else
            locateFile(nullptr);
    }
}

bool DownloadedViewCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // A page dropped on the library is queued rather than turned away; a file is named with
    // why the library does not take it.
    // Only drag events are looked at: others come while the table is taken apart.
    const QEvent::Type type = event->type();
    // Only drag events on the install view or the table viewport are offered to ListPageViews, and
    // they are consumed when it handles them.
    const bool drag = type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
    if (drag && (watched == _browserExtensionInstallView || (_tableView && watched == _tableView->viewport()))
        && ListPageViews::handleAddressDrop(this, event))
        return true;
    return QObject::eventFilter(watched, event);
}

void DownloadedViewCtrl::createBrowserExtensionInstallView()
{
    // Made once, and only after the table exists.
    if (_browserExtensionInstallView || !_tableView)
        return;
    // The extension install page with the introduction inside; a plain page without the bundle.
    _introduceViewCtrl = new IntroduceViewCtrl(this);
    // Its parent is the table's parent, so it can lie over the table.
    QWidget *empty = BriskletBundle::installView(UIManager::sliceNamedInMain(QStringLiteral("installext")),
                                                 _introduceViewCtrl->view(), _tableView->parentWidget());
    if (!empty)
        empty = new QWidget(_tableView->parentWidget());
    empty->setObjectName(QStringLiteral("LibraryEmptyView"));
    empty->setAutoFillBackground(true);
    empty->setContextMenuPolicy(Qt::NoContextMenu);
    empty->setAcceptDrops(true);
    // Drops on the empty page go through the same eventFilter as the table viewport.
    empty->installEventFilter(this);
    _browserExtensionInstallView = empty;
}

void DownloadedViewCtrl::saveStausWhenWindowClose()
{
    // Cleared first, so no further conversion is started while tasks are being stopped.
    isCanConvertNext_ = false;
    thumbnailServerWraper_->terminateThumbnailProc();
    for (const DownloadNode::Ptr &node : std::as_const(_downloadedNodeArr))
        stopTaskItemForDownloadedItem(node, true);
    _converterTaskManager->cancelCurrentTasks();
    if (mtPreviewPlayerWndCtr_)
        mtPreviewPlayerWndCtr_->close();
}

QVariantMap DownloadedViewCtrl::calcDownloadContext() const
{
    const QList<int> selected = selectedRows();
    qint64 size = 0;
    // With more than one row selected the size sums those rows; with one or none selected it sums
    // every displayed row. Indexes beyond the list are skipped.
    if (selected.size() > 1) {
        for (int r : selected)
            if (r < _displayNodeArr.size())
                size += _displayNodeArr[r]->videoSize();
    } else {
        for (const DownloadNode::Ptr &node : _displayNodeArr)
            size += node->videoSize();
    }
    // XSelect is the number of selected rows; VideoSize is the sum as formatted text.
    return {{QStringLiteral("XSelect"), int(selected.size())},
            {QStringLiteral("VideoSize"), GolobFun::convertSizeToString(size)}};
}

QRect DownloadedViewCtrl::rectForDownloadItem(const DownloadNode::Ptr &node) const
{
    // An empty rectangle before the view is built.
    return m_rows ? m_rows->rectForNode(node) : QRect();
}

void DownloadedViewCtrl::dledScrollRowToVisible(int rowHeight)
{
    const QList<int> selected = selectedRows();
    if (!_tableView || selected.isEmpty())
        return;
    // Puts the first selected row at the top when every row has the given height; taller header
    // rows above it shift the result.
    _tableView->verticalScrollBar()->setValue(selected.first() * rowHeight);
}

LibraryHandoff::Unrecorded DownloadedViewCtrl::settlePendingRecords()
{
    // An empty result without a database manager.
    if (!m_dataBase)
        return {};
    const DataBaseManager::Settled settled = m_dataBase->settlePendingRecords();
    // The manager's paths, kept and why fields are copied into the handoff type in that order.
    return {settled.paths, settled.kept, settled.why};
}
