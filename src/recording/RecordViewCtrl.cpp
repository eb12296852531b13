/*
 * Runs the Record page: the list of recordings kept in a store, shown through a table that is
 * filtered by the search field and sorted by a key and order held in user defaults, with a tool
 * bar and a context menu that act on the selected rows. _recordlist holds every node and
 * _displaylist is rebuilt from it by refreshRecordTableView; row indexes always refer to
 * _displaylist, so a change to the list needs a refresh before rows are selected. A take starts
 * through ScreenRecordCtrl, which answers with cropWillClose or recordDidEnd, and a finished file
 * is imported, added at the top and saved at once. On construction the stored list is loaded, then
 * takes left unfinished in the record folder are recovered, partly on a worker thread whose result
 * comes back on the main thread.
 */
#include "recording/RecordViewCtrl.h"

#include "controls/DownloadTableView.h"
#include "controls/MGHoverButton.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedRowHost.h"
#include "downloads/ListPageViews.h"
#include "downloads/MediaLoaderWnd.h"
#include "library/LibraryRename.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "library/ThumbnailCallback.h"
#include "library/ThumbnailServerWraper.h"
#include "media/QVMediaFileInfo.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/StoreProblems.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/log/ScribletLogger.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenRecordCtrl.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "shell/WKDataColleciton.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The English text is itself the lookup key, so every stored sort title and order is a localized
// string, and sortDescriptor compares against tr1 output.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

// An empty path counts as missing, and so does a folder at the path: only a regular file passes.
bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Keys in the user defaults; their values are localized titles such as tr1("Date") or
// tr1("Descending"), not enum values.
const QString kSortKey = QStringLiteral("RecordSortByKey");
const QString kSortOrder = QStringLiteral("RecordSortByOrder");

// Binds a sort key to its menu title and to the object name of its menu action, which is how
// menuItem and the menu's aboutToShow find the action again.
struct SortTitle
{
    RecordViewCtrl::SortKey key;
    const char *title;
    const char *action;
};
// Site has no entry here: it has no menu item and is reached only when the stored title already
// names it.
const SortTitle kSortTitles[] = {
    {RecordViewCtrl::SortKey::Name, "Name", "sortByName:"},
    {RecordViewCtrl::SortKey::Date, "Date", "sortByDate:"},
    {RecordViewCtrl::SortKey::Length, "Length", "sortByLength:"},
    {RecordViewCtrl::SortKey::Size, "Size", "sortBySize:"},
};

// Empty unless set for testing; when set, listUnfinishedTakes hands found takes to it in place of
// a media loader, for every instance that reaches that point.
RecordViewCtrl::TakeReader g_takeReader;

// Hands the loader's answer to a function.
class LoaderAnswer : public MediaLoaderControllerDelegate
{
public:
    // The function is called with the loader's items each time the loader reports the end of
    // loading.
    explicit LoaderAnswer(RecordViewCtrl::ItemsDone done)
        : m_done(std::move(done))
    {
    }
    void mediaLoaderDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items) override { m_done(items); }

private:
    RecordViewCtrl::ItemsDone m_done;
};

} // namespace

// Replaces the reader for every instance from then on; an empty reader brings back the media
// loader.
void RecordViewCtrl::setTakeReaderForTesting(TakeReader reader) { g_takeReader = std::move(reader); }

// With no thumbnail server given, the shared one is used; the list is loaded before recovery
// starts because recovery compares the files in the folder with the paths already listed.
RecordViewCtrl::RecordViewCtrl(const QString &storePath, ThumbnailServerWraper *thumbnails, ScreenRecordServer *server, QObject *parent)
    : QObject(parent)
    , m_store(storePath)
    , m_server(server)
    , _thumbnailServerWraper(thumbnails ? thumbnails : &ThumbnailServerWraper::share())
{
    // Kept as a member so the receiver lives as long as this controller; it routes each thumbnail
    // back to getThumbnailPath.
    m_thumbnailReceiver = std::make_shared<ThumbnailCallback>(
        this, [this](const QString &thumb, const QString &video, qint64 id, int type) { getThumbnailPath(thumb, video, id, type); });
    _thumbnailServerWraper->setRecodeDelegate(m_thumbnailReceiver);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A delete key press anywhere arrives here; deleteItemWithKeyDown decides whether it was meant
    // for this page's table.
    center.addObserver(this, NotificationNames::DeleteNotification, [this](const Notification &n) { deleteItemWithKeyDown(n); });
    // Space over the list is taken and left alone.
    center.addObserver(this, NotificationNames::SpaceDownNotification, [](const Notification &) {});
    // At a quit a running take is asked to finish, and its file is listed without the import
    // window (see recordDidEnd).
    center.addObserver(this, NotificationNames::FENNIXPROWillQuitNotification, [this](const Notification &) { finishRecordingForQuit(); });
    loadList();
    recoverUnfinishedTakes();
}

// Delegates are cleared first so a loader, the record controller or a row that outlives this
// object cannot call back into it; the views are deleted last, and only when Qt has not already
// destroyed them.
RecordViewCtrl::~RecordViewCtrl()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_loader)
        m_loader->setDelegate(nullptr);
    if (m_recoveryLoader)
        m_recoveryLoader->setDelegate(nullptr);
    if (_screenRecordCtrl)
        _screenRecordCtrl->setDelegate(nullptr);
    for (const DownloadNode::Ptr &node : std::as_const(_recordlist))
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->setDelegate(nullptr);
    if (_player)
        delete _player.data();
    _displaylist.clear();
    _recordlist.clear();
    if (m_view)
        delete m_view.data();
}

// An empty stored path falls back to the default folder, so a cleared setting behaves as no
// setting.
QString RecordViewCtrl::recordFolder()
{
    const QString stored = UserDefaults::standard().stringForKey(QStringLiteral("recordPath"));
    return stored.isEmpty() ? AppPaths::recordFolder() : stored;
}

QString RecordViewCtrl::thumbnailFolder() { return AppPaths::productSupport() + QStringLiteral("/Thumbnail"); }

// ---------------------------------------------------------------------------------------------
// View

QWidget *RecordViewCtrl::view()
{
    // Made on first use, when the page is first shown.
    if (m_view.isNull())
        loadView();
    // Null never comes back here: loadView sets m_view before anything else.
    return m_view.data();
}

// m_view is set before buildMenu, which parents the context menu to it; setRecordButtonBusy then
// applies a busy state that may have been set while the buttons did not exist yet.
void RecordViewCtrl::loadView()
{
    QWidget *root = new QWidget;
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("RecordViewCtrl"));
    m_view = root;

    QWidget *bar = nullptr;
    QHBoxLayout *barLayout = ListPageViews::toolBar(root, QStringLiteral("RecordBar"), &bar);
    _btnRecord = new MGHoverButton(bar);
    _btnRecord->setObjectName(QStringLiteral("btnRecord"));
    _btnRecord->setButtonDisplayType(1);
    _btnRecord->setTitle(tr1("Record"));
    _btnRecord->setIconSliceName(QStringLiteral("mainform-171"));
    _btnRecord->cell()->setIconTitleSpace(6);
    _btnRecord->setTextColor(QColor(32, 192, 91));
    _btnRecord->setMinimumSize(110, 32);
    // Each entry names the member to fill, the tooltip key, four icon slice names, the object name
    // and the method a click runs.
    const struct
    {
        MGHoverButton **button;
        const char *tip, *slices, *name;
        void (RecordViewCtrl::*run)();
    } tools[] = {
        {&_btnDelete, "Delete", "mainform-328,mainform-329,mainform-330,mainform-331", "btnDelete", &RecordViewCtrl::deleteItem},
        {&_btnOpenFolder, "Open in File Manager", "mainform-445,mainform-446,mainform-447,mainform-448", "btnOpenFolder", &RecordViewCtrl::openFolder},
        {&_btnConvert, "Convert", "mainform-712,mainform-714,mainform-716,mainform-718", "btnConvert", &RecordViewCtrl::ConvertItems},
        {&_btnTransfer, "Transfer", "mainform-728,mainform-729,mainform-730,mainform-731", "btnTransfer", &RecordViewCtrl::transferItem},
    };
    // The arrow beside Record opens its menu: the region recording.
    _btnRecordArrow = new MGHoverButton(bar);
    _btnRecordArrow->setObjectName(QStringLiteral("btnRecordArrow"));
    _btnRecordArrow->setButtonDisplayType(1);
    // The title is a small down-pointing triangle drawn as text.
    _btnRecordArrow->setTitle(QStringLiteral("\u25BE"));
    _btnRecordArrow->setTextColor(QColor(32, 192, 91));
    _btnRecordArrow->setToolTip(tr1("More ways to record"));
    _btnRecordArrow->setFixedSize(24, 32);
    _recordMenu = new QMenu(root);
    _recordMenu->setObjectName(QStringLiteral("recordMenu"));
    // The object name ends in a colon, as every named menu action here does.
    QAction *region = _recordMenu->addAction(tr1("Record a region\u2026"));
    region->setObjectName(QStringLiteral("RecordRegion:"));
    connect(region, &QAction::triggered, this, [this] { RecordRegion(); });
    connect(_btnRecordArrow, &MGHoverButton::clicked, this, [this] { showRecordMenu(); });
    barLayout->addWidget(_btnRecord);
    barLayout->addWidget(_btnRecordArrow);
    barLayout->addSpacing(8);
    for (const auto &t : tools) {
        *t.button = ListPageViews::toolButton(bar, tr1(t.tip), QString::fromLatin1(t.slices), QString::fromLatin1(t.name));
        barLayout->addWidget(*t.button);
        // The member pointer is captured by value, so each button keeps its own method after the
        // loop ends.
        connect(*t.button, &MGHoverButton::clicked, this, [this, run = t.run] { (this->*run)(); });
    }
    _searchField = new QLineEdit(bar);
    _searchField->setObjectName(QStringLiteral("searchField"));
    _searchField->setPlaceholderText(tr1("Search"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setFixedWidth(200);
    barLayout->addStretch(1);
    barLayout->addWidget(_searchField);
    layout->addWidget(bar);
    connect(_btnRecord, &MGHoverButton::clicked, this, [this] { Record(); });
    connect(_searchField, &QLineEdit::textChanged, this, [this] { refreshRecordTableView(); });

    // The table shows the displayed list: filtered and sorted.
    auto shown = [this]() -> const QList<DownloadNode::Ptr> & { return _displaylist; };
    auto rowFor = [this](const DownloadNode::Ptr &node) { return rowForNode(node); };
    m_rows = new DownloadedRowHost(root, shown, rowFor, this);
    connect(m_rows, &DownloadedRowHost::rowDoubleClicked, this, [this] { playVideo(); });
    layout->addWidget(m_rows->tableView(), 1);
    // An empty table shows no menu; refreshRecordTableView attaches _menu once the list holds
    // something.
    m_rows->tableView()->setIsShowMenuWithEmptyTable(false);

    // The two-step guide shown while there is no recording.
    _guideBox = ListPageViews::guideBox(root, QStringLiteral("RecordGuide"), tr1("Two Steps to Record Videos"),
                                        {{QStringLiteral("record1"), tr1("Step 1: Click \"Record\" button")},
                                         {QStringLiteral("record2"), tr1("Step 2: Click \"REC\" to start recording")}});
    layout->addWidget(_guideBox, 1);
    // The menu must exist before the refresh below, which attaches it to the table.
    buildMenu();
    setRecordButtonBusy(m_recordBusy);
    refreshRecordTableView();
}

// The context menu; each action is found later by its object name, not by a kept pointer.
void RecordViewCtrl::buildMenu()
{
    _menu = new QMenu(m_view);
    // Wraps a method so the menu entry calls it on this controller.
    auto entry = [this](const char *title, const char *name, void (RecordViewCtrl::*run)()) {
        return ListPageViews::MenuEntry{tr1(title), QString::fromLatin1(name), [this, run] { (this->*run)(); }};
    };
    ListPageViews::addActions(_menu, {entry("Play", "playVideo:", &RecordViewCtrl::playVideo),
                                      entry("Rename", "rename:", &RecordViewCtrl::rename),
                                      entry("Show in File Manager", "fileLocation:", &RecordViewCtrl::fileLocation),
                                      entry("Add to Convert List", "ConvertItems:", &RecordViewCtrl::ConvertItems),
                                      entry("Add to Transfer List", "transferItem:", &RecordViewCtrl::transferItem),
                                      entry("Delete", "deleteItem:", &RecordViewCtrl::deleteItem),
                                      entry("Delete All", "DeleteAll:", &RecordViewCtrl::DeleteAll),
                                      entry("Clear invalid Files", "clearInvalidFile:", &RecordViewCtrl::clearInvalidFile)});
    _menu->addSeparator();
    _menuSortBy = _menu->addMenu(tr1("Apply Sort Field"));
    _menuSortBy->menuAction()->setObjectName(QStringLiteral("menuSortBy"));
    for (const SortTitle &s : kSortTitles) {
        QAction *a = _menuSortBy->addAction(tr1(s.title));
        a->setObjectName(QString::fromLatin1(s.action));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, key = s.key] { sortBy(key); });
    }
    _menuSortBy->addSeparator();
    for (bool ascending : {true, false}) {
        QAction *a = _menuSortBy->addAction(tr1(ascending ? "Ascending" : "Descending"));
        a->setObjectName(QString::fromLatin1(ascending ? "sortByAscending:" : "sortByDescending:"));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, ascending] { sortByOrder(ascending); });
    }
    // Enabled states and check marks are worked out each time the menu opens, from the selection
    // and the stored sort at that moment.
    connect(_menu, &QMenu::aboutToShow, this, [this] {
        const auto [key, ascending] = sortDescriptor();
        for (QAction *a : _menu->actions())
            a->setEnabled(validateMenuItem(a));
        for (const SortTitle &s : kSortTitles)
            if (QAction *a = menuItem(QString::fromLatin1(s.action)))
                a->setChecked(s.key == key);
        // These two actions were added above, so the lookup finds them.
        menuItem(QStringLiteral("sortByAscending:"))->setChecked(ascending);
        menuItem(QStringLiteral("sortByDescending:"))->setChecked(!ascending);
        // Opening the menu ends a name being edited.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    });
}

QAction *RecordViewCtrl::menuItem(const QString &actionName) const
{
    return ListPageViews::actionNamed(_menu, actionName);
}

DownloadTableView *RecordViewCtrl::tableView() const { return m_rows ? m_rows->tableView() : nullptr; }

// Gets the row controller for a node of the Library kind from ListPageViews; addItem calls it and
// drops the result.
std::shared_ptr<DownloadedItemViewCtrl> RecordViewCtrl::rowForNode(const DownloadNode::Ptr &node)
{
    return ListPageViews::rowOf(node, this, DownloadedItemViewCtrl::Library);
}

// The assignment sits in the condition: a null label stops all later label updates, a real one is
// filled at once.
void RecordViewCtrl::setStateInfoLable(QLabel *label)
{
    if ((_stateInfoLable = label))
        updateState();
}

void RecordViewCtrl::startShowView()
{
    refreshRecordTableView();
    if (m_rows)
        m_rows->tableView()->setFocus();
}

QString RecordViewCtrl::stateText() const
{
    // A pending notice takes the place of the item count, e.g. "3 items" gives way to a
    // damaged-list notice.
    return m_loadNotice.isEmpty() ? ListPageViews::itemCountText(_displaylist.size()) : m_loadNotice;
}

// Each addNotice raises the generation, so a timer started for an older notice finds it changed
// and leaves the line alone. Example: notice A starts a timer; B is added before it fires, the
// next updateState shows "A B" and starts a second timer; A's timer returns early and B's clears
// both. With no label set no timer starts and the notice waits.
void RecordViewCtrl::updateState()
{
    if (!_stateInfoLable)
        return;
    _stateInfoLable->setText(stateText());
    // A notice is said once: it holds the line a while, then the count is back for good.
    if (m_loadNotice.isEmpty() || m_noticeShown)
        return;
    m_noticeShown = true;
    QTimer::singleShot(m_noticeMs, this, [this, generation = m_noticeGeneration] {
        if (generation != m_noticeGeneration)
            return; // a later notice holds the line for its own while
        m_loadNotice.clear();
        m_noticeShown = false;
        // Hidden page: the notice is already cleared, so the next updateState shows the count.
        if (_stateInfoLable && m_view && m_view->isVisible())
            updateState();
    });
}

// An empty rectangle when there is no view; message boxes use it to place themselves.
QRect RecordViewCtrl::windowFrame() const
{
    return m_view && m_view->window() ? m_view->window()->frameGeometry() : QRect();
}

// A messenger set from outside takes the message instead of a modal box.
void RecordViewCtrl::tell(const QString &message)
{
    if (m_messenger)
        m_messenger(message);
    else
        MGMessageBox::warning(message, QString(), QString(), tr1("OK"), QImage(), windowFrame());
}

// ---------------------------------------------------------------------------------------------
// The list

std::pair<RecordViewCtrl::SortKey, bool> RecordViewCtrl::sortDescriptor()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = defaults.stringForKey(kSortKey);
    for (const SortTitle &s : kSortTitles)
        if (key == tr1(s.title))
            return {s.key, defaults.stringForKey(kSortOrder) == tr1("Ascending")};
    if (key == tr1("Site"))
        return {SortKey::Site, defaults.stringForKey(kSortOrder) == tr1("Ascending")};
    defaults.setString(kSortKey, tr1("Date"));
    defaults.setString(kSortOrder, tr1("Descending"));
    return {SortKey::Date, false};
}

// Row views are detached before _displaylist is rebuilt, then the list is filtered by file name,
// sorted, and the table reloaded from it.
void RecordViewCtrl::refreshRecordTableView()
{
    if (m_rows)
        m_rows->detachRowViews();
    m_filter.setSearchText(_searchField ? _searchField->text() : QString());
    _displaylist.clear();
    for (const DownloadNode::Ptr &node : std::as_const(_recordlist))
        if (!m_filter.isActive() || m_filter.matches(node->fileName()))
            _displaylist.append(node);
    const auto [key, ascending] = sortDescriptor();
    // Equal values (every item loaded from the file has no add date) keep the list's order.
    auto compare = [key](const DownloadNode::Ptr &a, const DownloadNode::Ptr &b) -> int {
        switch (key) {
        case SortKey::Name:
            return QString::localeAwareCompare(a->fileName(), b->fileName());
        case SortKey::Date: {
            const QDateTime x = a->addDate(), y = b->addDate();
            if (!x.isValid() || !y.isValid())
                return 0;
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case SortKey::Length:
            return a->time() < b->time() ? -1 : (b->time() < a->time() ? 1 : 0);
        case SortKey::Size:
            return a->videoSize() < b->videoSize() ? -1 : (b->videoSize() < a->videoSize() ? 1 : 0);
        case SortKey::Site:
            return QString::compare(a->hostURL(), b->hostURL());
        }
        return 0;
    };
    // Descending flips the test rather than the result, so equal items keep the list's order in
    // both directions.
    std::stable_sort(_displaylist.begin(), _displaylist.end(), [&](const DownloadNode::Ptr &a, const DownloadNode::Ptr &b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    if (m_rows) {
        m_rows->reload();
        // The guide stands for an empty list, not for a search without matches.
        const bool empty = _recordlist.isEmpty();
        m_rows->tableView()->setVisible(!empty);
        m_rows->tableView()->setMenu(empty ? nullptr : _menu);
        _guideBox->setVisible(empty);
    }
    updateState();
}

// New recordings go to the top, stored ones keep file order; the id is set before the row is made
// and before the thumbnail request, which sends it with the path.
DownloadNode::Ptr RecordViewCtrl::addItem(const std::shared_ptr<DownloadedItem> &item, bool atTop, bool thumbnail)
{
    auto node = DownloadNode::create(item);
    // Identifiers stored in the file are not trusted: each item gets its own for this run.
    item->setDownloadID(m_nextItemID++);
    if (atTop)
        _recordlist.prepend(node);
    else
        _recordlist.append(node);
    rowForNode(node);
    if (thumbnail)
        requestThumbnail(item);
    return node;
}

// Asks only when no thumbnail file exists yet and the video does; the answer arrives later in
// getThumbnailPath.
void RecordViewCtrl::requestThumbnail(const std::shared_ptr<DownloadedItem> &item)
{
    if (!fileExists(item->thumbnailPath()) && fileExists(item->filePath()))
        _thumbnailServerWraper->DownloadedFileForThumbnail(item->filePath(), item->downloadID(), true);
}

// Whatever items could be read are listed even from a damaged store; the notice counts them and
// names the kept-aside copy when there is one.
void RecordViewCtrl::loadList()
{
    const RecordListStore::LoadResult loaded = m_store.load();
    for (const auto &item : loaded.items)
        addItem(item, false);
    if (loaded.damaged) {
        m_loadNotice = loaded.keptAsidePath.isEmpty()
                           ? tr1("The record list is damaged; %1 recording(s) could be read.").replace(QStringLiteral("%1"), QString::number(loaded.items.size()))
                           : tr1("The record list was damaged; %1 recording(s) could be read. The damaged file was kept as \"%2\".")
                                 .replace(QStringLiteral("%1"), QString::number(loaded.items.size()))
                                 .replace(QStringLiteral("%2"), loaded.keptAsidePath);
        // The log keeps the store's own error, which the user does not see.
        ScribletLogInfo(m_loadNotice + QStringLiteral(" (") + loaded.error + QLatin1Char(')'));
        StoreProblems::report(m_loadNotice);
    }
    refreshRecordTableView();
}

// The set of takes in progress is taken before anything else, so takes started later are never
// marked ended here.
void RecordViewCtrl::recoverUnfinishedTakes()
{
    // A take the program did not finish (it was killed while recording) was left as the
    // recorder's unfinished file, or completed by the recorder under its own name or the name
    // reserved for it, but never listed. Unfinished files are made MP4s first, away from the
    // main thread (a long take takes a while to rewrite).
    const QString folder = recordFolder();
    // Takes started after this point (a region take during a long rewrite) are not this
    // recovery's to forget.
    m_takesAtStart = RecordingFiles::takesInProgress();
    bool unfinished = false;
    // Hidden files are listed too, so every unfinished name is seen; one is enough to need the
    // worker thread.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        unfinished = unfinished || RecordingFiles::isUnfinishedName(name);
    // Nothing to rewrite: the unlisted-take search runs at once on this thread.
    if (!unfinished) {
        listUnfinishedTakes({}, {}, {});
        return;
    }
    QPointer<RecordViewCtrl> self(this);
    // The worker only carries the QPointer; it is tested on the main thread, where the controller
    // may already be gone.
    QThread *finisher = QThread::create([self, folder] {
        QStringList problems, notes;
        const QStringList made = RecordingFiles::finishUnfinishedTakes(folder, &problems, &notes);
        // Queued to the application object, so the lambda runs on the main thread, after the
        // worker's work is done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, made, problems, notes] {
                if (self)
                    self->listUnfinishedTakes(made, problems, notes);
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself once it finishes; nothing else holds it.
    connect(finisher, &QThread::finished, finisher, &QObject::deleteLater);
    finisher->start();
}

// Problems and notes become notices; the list is refreshed only when there are any, so the label
// shows them.
void RecordViewCtrl::listUnfinishedTakes(const QStringList &made, const QStringList &problems, const QStringList &notes)
{
    // What cannot be made a recording now stays where it is, for the user to look at, and is
    // named with its reason; what was dealt with for good (kept only up to its damage, removed
    // or set aside) is said this once.
    for (const QString &problem : problems) {
        ScribletLogInfo(problem);
        addNotice(tr1("A recording that was not finished could not be kept: %1").replace(QStringLiteral("%1"), problem));
    }
    for (const QString &note : notes) {
        ScribletLogInfo(QStringLiteral("said on the Record page: %1").arg(note));
        addNotice(note);
    }
    if (!problems.isEmpty() || !notes.isEmpty())
        refreshRecordTableView();
    QStringList listed;
    for (const DownloadNode::Ptr &node : std::as_const(_recordlist))
        if (const auto item = node->downloadItem())
            listed << item->filePath();
    // Files the worker made are passed along with the takes in progress at start; the search works
    // from those paths.
    const QStringList found = RecordingFiles::unlistedTakes(recordFolder(), listed, m_takesAtStart + made);
    // Nothing unlisted: the takes known at start are marked ended and recovery is over.
    if (found.isEmpty()) {
        forgetTakesAtStart();
        recoveryEnded();
        return;
    }
    ScribletLogInfo(QStringLiteral("unfinished recordings found: %1").arg(found.join(QStringLiteral(", "))));
    QPointer<RecordViewCtrl> self(this);
    // Either reader calls this; the QPointer lets an answer that comes after the controller is
    // gone do nothing.
    ItemsDone done = [self, found](const QList<std::shared_ptr<DownloadedItem>> &items) {
        if (self)
            self->takesRecovered(found, items);
    };
    if (g_takeReader) {
        g_takeReader(found, std::move(done));
        return;
    }
    // The loader is given a raw pointer to the delegate, so the delegate is kept as a member for
    // as long as the loader may answer.
    m_recoveryDelegate = std::make_unique<LoaderAnswer>(std::move(done));
    m_recoveryLoader = std::make_shared<MediaLoaderController>();
    m_recoveryLoader->setDelegate(m_recoveryDelegate.get());
    m_recoveryLoader->loadMediaFilesFromLocal(found);
}

// A second answer after recovery ended is ignored, so takes are never added twice.
void RecordViewCtrl::takesRecovered(const QStringList &paths, const QList<std::shared_ptr<DownloadedItem>> &items)
{
    if (m_recoveryDone)
        return;
    QSet<QString> read;
    int added = 0;
    for (const auto &item : items) {
        if (!item)
            continue;
        // Only items that came back are counted as read; a path with no item is logged below and
        // left in the folder.
        read.insert(item->filePath());
        // Dated by the file, so the list sorts it where it was recorded.
        item->setAddDate(QFileInfo(item->filePath()).lastModified());
        addItem(item, true);
        ++added;
    }
    // A file that cannot be read stays where it is, for the user to look at.
    for (const QString &path : paths)
        if (!read.contains(path))
            ScribletLogInfo(QStringLiteral("unfinished recording \"%1\" could not be read; it was left in place").arg(path));
    // The list is saved only when something was added.
    if (added > 0) {
        saveList();
        addNotice(added == 1 ? tr1("A recording that was not finished was found and added to the list.")
                             : tr1("%1 recordings that were not finished were found and added to the list.")
                                   .replace(QStringLiteral("%1"), QString::number(added)));
    }
    forgetTakesAtStart();
    refreshRecordTableView();
    recoveryEnded();
}

// From here on takesRecovered refuses any late answer.
void RecordViewCtrl::recoveryEnded()
{
    m_recoveryDone = true;
    ScribletLogInfo(QStringLiteral("the look for unfinished recordings ended: %1 listed").arg(_recordlist.size()));
}

// Notices build up with a space between them; the shown flag and generation are reset so the next
// updateState shows the whole line and starts a fresh timer. The label itself is not touched here.
void RecordViewCtrl::addNotice(const QString &notice)
{
    m_loadNotice = m_loadNotice.isEmpty() ? notice : m_loadNotice + QLatin1Char(' ') + notice;
    m_noticeShown = false;
    ++m_noticeGeneration;
}

// Each take in progress at start is marked ended, then the set is emptied so it is marked once.
void RecordViewCtrl::forgetTakesAtStart()
{
    for (const QString &take : std::as_const(m_takesAtStart))
        RecordingFiles::markTakeEnded(take);
    m_takesAtStart.clear();
}

// Saves _recordlist in its own order, not the sorted and filtered display; a failure is logged and
// reported to the caller.
bool RecordViewCtrl::saveList()
{
    QList<std::shared_ptr<DownloadedItem>> items;
    for (const DownloadNode::Ptr &node : std::as_const(_recordlist))
        items << node->downloadItem();
    QString error;
    if (!m_store.save(items, &error)) {
        ScribletLogInfo(QStringLiteral("RecordData not saved: %1").arg(error));
        return false;
    }
    return true;
}

QList<int> RecordViewCtrl::selectedRows() const { return m_rows ? m_rows->selectedRows() : QList<int>(); }

// Row numbers index _displaylist; a row out of its range is skipped.
QList<DownloadNode::Ptr> RecordViewCtrl::selectedNodes() const
{
    QList<DownloadNode::Ptr> nodes;
    for (int row : selectedRows())
        if (row >= 0 && row < _displaylist.size())
            nodes << _displaylist[row];
    return nodes;
}

void RecordViewCtrl::selectRows(const QList<int> &rows)
{
    if (m_rows)
        m_rows->selectRows(rows);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void RecordViewCtrl::rememberSelection()
{
    beforeSortSelectSet_.clear();
    for (const DownloadNode::Ptr &node : selectedNodes())
        beforeSortSelectSet_.insert(node->filePath());
}

// After the refresh each row whose path was selected before is selected again in its new place.
void RecordViewCtrl::finishSort()
{
    refreshRecordTableView();
    QList<int> rows;
    for (int i = 0; i < _displaylist.size(); ++i)
        if (beforeSortSelectSet_.contains(_displaylist[i]->filePath()))
            rows << i;
    selectRows(rows);
}

// Stores the localized title of the key; a key with no entry in the table, Site, stores nothing.
void RecordViewCtrl::sortBy(SortKey key)
{
    rememberSelection();
    for (const SortTitle &s : kSortTitles)
        if (s.key == key)
            UserDefaults::standard().setString(kSortKey, tr1(s.title));
    finishSort();
}

void RecordViewCtrl::sortByOrder(bool ascending)
{
    rememberSelection();
    UserDefaults::standard().setString(kSortOrder, tr1(ascending ? "Ascending" : "Descending"));
    finishSort();
}

// Actions are known by object name; sort actions and any other name stay enabled. Convert and
// Transfer need at least one selected file that still exists.
bool RecordViewCtrl::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    const QString name = item->objectName();
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    if (name == QLatin1String("fileLocation:") || name == QLatin1String("rename:"))
        return selected.size() == 1;
    if (name == QLatin1String("playVideo:") || name == QLatin1String("deleteItem:"))
        return !selected.isEmpty();
    if (name == QLatin1String("DeleteAll:") || name == QLatin1String("clearInvalidFile:"))
        return !_displaylist.isEmpty();
    if (name == QLatin1String("ConvertItems:") || name == QLatin1String("transferItem:"))
        return std::any_of(selected.begin(), selected.end(), [](const DownloadNode::Ptr &n) { return fileExists(n->filePath()); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Recording

void RecordViewCtrl::setRecordButtonBusy(bool busy)
{
    // The flag is kept even without buttons, so loadView can apply it later.
    m_recordBusy = busy;
    if (_btnRecord) {
        _btnRecord->setEnabled(!busy);
        // The Record icon changes while busy, and the arrow is disabled too, so no second take can
        // start from the menu.
        _btnRecord->setIconSliceName(QString::fromLatin1(busy ? "mainform-778" : "mainform-171"));
        _btnRecord->update();
    }
    if (_btnRecordArrow)
        _btnRecordArrow->setEnabled(!busy);
}

void RecordViewCtrl::Record() { startRecording(false); }

void RecordViewCtrl::RecordRegion() { startRecording(true); }

// The menu opens under the Record button's bottom-left corner, not under the arrow.
void RecordViewCtrl::showRecordMenu()
{
    if (m_recordBusy || !_recordMenu || !_btnRecord)
        return;
    _recordMenu->popup(_btnRecord->mapToGlobal(QPoint(0, _btnRecord->height())));
}

// The old controller's delegate is cleared before it is replaced, so it cannot call back; busy is
// set before the window opens.
void RecordViewCtrl::startRecording(bool region)
{
    if (m_recordBusy)
        return;
    if (_screenRecordCtrl)
        _screenRecordCtrl->setDelegate(nullptr);
    _screenRecordCtrl = std::make_unique<ScreenRecordCtrl>(this, m_server);
    setRecordButtonBusy(true);
    WKDataColleciton::share().collectMainFeature(QStringLiteral("MainFeature_Record"));
    if (region)
        _screenRecordCtrl->showRegionRecordWnd(recordFolder());
    else
        _screenRecordCtrl->showScreenRecordWnd(recordFolder());
}

// The recording window closed without a take: the buttons come back and the take counts as
// cancelled.
void RecordViewCtrl::cropWillClose(ScreenRecordCtrl *)
{
    setRecordButtonBusy(false);
    WKDataColleciton::share().collectRecordComplete(false);
    WKDataColleciton::share().collectRecordState(QStringLiteral("Cancel"));
}

// Runs once; a quit with no take running only sets the flag.
void RecordViewCtrl::finishRecordingForQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    if (_screenRecordCtrl && m_recordBusy)
        _screenRecordCtrl->finishForQuit(QuitWaitMs);
}

// An unreadable file is marked as started so the next start finds and lists it.
void RecordViewCtrl::keepTakeAtQuit(const QString &path)
{
    // No import window at a quit: the file is read here and listed as the import lists it.
    const QVMediaFileInfo info(path);
    if (!info.isValid()) {
        // The next start reads it again and lists it then.
        RecordingFiles::markTakeStarted(path);
        ScribletLogInfo(QStringLiteral("recording saved at the quit: %1 (not read now: %2; it is listed at the next start)")
                            .arg(path, info.errorString()));
        return;
    }
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(path);
    // The duration is rounded to the nearest whole unit.
    item->setTime(qint64(std::llround(info.duration())));
    if (const QVStreamInfo *video = info.firstVideo()) {
        item->setVideoWidth(video->width());
        item->setVideoHeight(video->height());
        // The resolution is built from text in the form width*height, e.g. "1920*1080".
        item->setResolution(DownloadedItem::covertStringToResolution(QStringLiteral("%1*%2").arg(video->width()).arg(video->height())));
    }
    item->setVideoSize(QFileInfo(path).size());
    item->setAddDate(QDateTime::currentDateTime());
    // No thumbnail tool is started while the program ends its tools.
    addItem(item, true, false);
    // Listed for good only once saved; otherwise it is marked as started so the next start lists
    // it.
    if (saveList()) {
        ScribletLogInfo(QStringLiteral("recording saved at the quit and listed: %1").arg(path));
        return;
    }
    RecordingFiles::markTakeStarted(path);
    ScribletLogInfo(QStringLiteral("recording saved at the quit: %1 (the list could not be saved; it is listed at the next start)").arg(path));
}

// While quitting the buttons are left alone and busy is cleared directly; otherwise the take is
// imported by a hook when one is set, or by a loader window that answers in
// mediaLoaderDidEndLoadFiles.
void RecordViewCtrl::recordDidEnd(ScreenRecordCtrl *, const QString &outFile)
{
    if (m_quitting) {
        m_recordBusy = false;
        WKDataColleciton::share().collectRecordComplete(true);
        keepTakeAtQuit(outFile);
        return;
    }
    setRecordButtonBusy(false);
    if (_searchField)
        _searchField->clear();
    WKDataColleciton::share().collectRecordComplete(true);
    if (m_importer) {
        m_importer({outFile});
        return;
    }
    // A previous loader may still run: it is cut off so only the latest answers.
    if (m_loader)
        m_loader->setDelegate(nullptr);
    m_loader = MediaLoaderWnd::importFiles(m_view ? m_view->window() : nullptr, {outFile}, this);
}

// The notice is shown at once by updateState below, not after a refresh.
void RecordViewCtrl::recordFolderNotShown(ScreenRecordCtrl *, const QString &folder, const QString &why)
{
    // The user looks at the page for the take that just ended: its folder is said there, with
    // why it did not open, at once.
    addNotice(tr1("Saved to \"%1\" (the folder was not shown: %2).")
                  .replace(QStringLiteral("%1"), QDir::toNativeSeparators(folder))
                  .replace(QStringLiteral("%2"), why));
    ScribletLogInfo(QStringLiteral("said on the Record page: %1").arg(m_loadNotice));
    updateState();
}

// Only the first item counts; an empty answer or a null first item is recorded as a failed take.
void RecordViewCtrl::mediaLoaderDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items)
{
    if (items.isEmpty() || !items.first()) {
        WKDataColleciton::share().collectRecordState(QStringLiteral("Failed"));
        return;
    }
    WKDataColleciton::share().collectRecordState(QStringLiteral("Success"));
    // The search is cleared so the new row is in the displayed list and can be selected.
    if (_searchField)
        _searchField->clear();
    const auto item = items.first();
    if (!item->addDate().isValid())
        item->setAddDate(QDateTime::currentDateTime());
    const DownloadNode::Ptr node = addItem(item, true);
    // Saved now: a crash before the thumbnail arrives must not lose the recording.
    if (saveList())
        RecordingFiles::markTakeEnded(item->filePath());
    refreshRecordTableView();
    // Looked up after the refresh, as the new node's row depends on the sort.
    const int row = int(_displaylist.indexOf(node));
    if (row >= 0 && m_rows) {
        selectRows({row});
        if (DownloadTableView *table = m_rows->tableView())
            table->scrollTo(table->model()->index(row, 0));
    }
    WKDataColleciton::share().collectRecordTime(int(item->time()));
    WKDataColleciton::share().collectRecordScreenSize(item->resolution());
}

// Matched by video path; only the first listed item with that path gets the picture, and the list
// is saved.
void RecordViewCtrl::getThumbnailPath(const QString &thumbnailPath, const QString &videoPath, qint64, int)
{
    for (const DownloadNode::Ptr &node : std::as_const(_recordlist)) {
        const auto item = node->downloadItem();
        if (!item || item->filePath() != videoPath)
            continue;
        // Copied, not moved: the other lists may have been handed the same picture.
        const QString folder = thumbnailFolder();
        AppPaths::ensureFolder(folder);
        QString target = folder + QLatin1Char('/') + QFileInfo(thumbnailPath).fileName();
        if (QFileInfo(target).absoluteFilePath() != QFileInfo(thumbnailPath).absoluteFilePath()) {
            // QFile::copy does not overwrite, so an old file at the target is removed first; when
            // copying fails the item keeps the picture's original path.
            QFile::remove(target);
            if (!QFile::copy(thumbnailPath, target))
                target = thumbnailPath;
        }
        item->setThumbnailPath(target);
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->displayViewCtroller(item);
        saveList();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Rows and their files

bool RecordViewCtrl::checkSelectedFilesExist(const std::shared_ptr<DownloadedItem> &item)
{
    if (item && fileExists(item->filePath()))
        return true;
    // A missing file in a selection of several is refused without a word.
    if (!item || selectedRows().size() > 1)
        return false;
    const QString question = tr1("The video could not be used because the original file could not be found. \nWould you like to locate it or remove it from the list?");
    const int answer = MGMessageBox::question(question, QString(), item->fileName(), tr1("Locate"), tr1("Remove"), tr1("Cancel"), QImage(), windowFrame());
    if (answer == MGMessageBox::ThirdButton)
        return false;
    // Remove drops the item's node from the list, saves and refreshes.
    if (answer == MGMessageBox::OtherButton) {
        for (const DownloadNode::Ptr &node : std::as_const(_recordlist))
            if (node->downloadItem() == item) {
                removeNode(node);
                break;
            }
        saveList();
        refreshRecordTableView();
        return false;
    }
    // Only Locate opens the folder: a question ended unanswered (a quit) opens nothing.
    if (answer == MGMessageBox::DefaultButton)
        FileManagerRequest::openFolder(QFileInfo(item->filePath()).absolutePath());
    return false;
}

void RecordViewCtrl::fileLocation()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    if (selected.isEmpty() || !checkSelectedFilesExist(selected.first()->downloadItem()))
        return;
    // Shows the file itself selected, while openFolder opens the whole record folder, creating it
    // first when absent.
    FileManagerRequest::showFiles({selected.first()->filePath()});
}

void RecordViewCtrl::openFolder()
{
    const QString folder = recordFolder();
    AppPaths::ensureFolder(folder);
    FileManagerRequest::openFolder(folder);
}

void RecordViewCtrl::playVideo()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    if (!selected.isEmpty())
        playWillStart(selected.first());
}

// The player gets the whole displayed list with the node's index; a node not found gives index 0.
void RecordViewCtrl::playWillStart(const DownloadNode::Ptr &node)
{
    QList<std::shared_ptr<DownloadedItem>> items;
    for (const DownloadNode::Ptr &n : std::as_const(_displaylist))
        items << n->downloadItem();
    const int index = qMax(0, int(_displaylist.indexOf(node)));
    if (!node || !checkSelectedFilesExist(node->downloadItem()))
        return;
    if (m_playerOpener)
        return m_playerOpener(items, index);
    // One player at a time: the last one opened is replaced.
    delete _player.data();
    _player = new MTPreviewPlayerWndCtl(view() ? view()->window() : nullptr);
    _player->openMediaList(items, index);
}

// ---------------------------------------------------------------------------------------------
// Deleting

void RecordViewCtrl::removeNode(const DownloadNode::Ptr &node)
{
    // The row host forgets the node before it leaves both lists.
    if (m_rows)
        m_rows->forgetRow(node);
    _recordlist.removeAll(node);
    _displaylist.removeAll(node);
}

// Only the delete-with-files answer touches files, and only those that exist; otherwise nodes are
// just removed from the list. A trasher set from outside takes the place of the system Trash.
void RecordViewCtrl::deleteNodes(const QList<DownloadNode::Ptr> &nodes, int answer)
{
    QStringList kept;
    for (const DownloadNode::Ptr &node : nodes) {
        const QString path = node->filePath();
        if (answer == DeleteModalWindowCtr::DeleteWithFiles && QFileInfo::exists(path)) {
            QString error;
            const bool trashed = m_trasher ? m_trasher(path, &error) : Trash::moveToTrash(path, nullptr, &error);
            if (!trashed) {
                // The file stays, and so does its row: the user can try again.
                ScribletLogInfo(QStringLiteral("move %1 to trash failed!!! %2").arg(path, error));
                kept << QFileInfo(path).fileName();
                continue;
            }
        }
        removeNode(node);
    }
    if (!kept.isEmpty())
        tell(tr1("These files could not be moved to the Trash and stay in the list:") + QLatin1Char('\n') + kept.join(QLatin1Char('\n')));
}

// After deleting, the selection goes to the smallest deleted row, clamped to the last row.
// Example: rows 3 and 5 of 6 deleted leaves 4 rows, so row min(3, 3) = 3 is selected.
void RecordViewCtrl::deleteItem()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const int answer = DeleteModalWindowCtr::showDeleteItemsTip(windowFrame());
    if (answer == DeleteModalWindowCtr::Cancel)
        return;
    const int first = *std::min_element(rows.begin(), rows.end());
    deleteNodes(selectedNodes(), answer);
    refreshRecordTableView();
    saveList();
    if (!_displaylist.isEmpty())
        selectRows({qMin(first, int(_displaylist.size()) - 1)});
}

// Acts on every recording, including those the search hides.
void RecordViewCtrl::DeleteAll()
{
    if (_recordlist.isEmpty())
        return;
    const int answer = DeleteModalWindowCtr::showDeleteAllItemsTip(windowFrame());
    if (answer == DeleteModalWindowCtr::Cancel)
        return;
    deleteNodes(_recordlist, answer);
    refreshRecordTableView();
    saveList();
}

// A row's own delete button selects that row first, then goes through the same confirmation as the
// tool bar.
void RecordViewCtrl::downloadedItemWillDelete(const DownloadNode::Ptr &node)
{
    const int row = int(_displaylist.indexOf(node));
    if (row < 0)
        return;
    selectRows({row});
    deleteItem();
}

// Only a key press from this page's table deletes; while the page is shown any other beeps.
void RecordViewCtrl::deleteItemWithKeyDown(const Notification &n)
{
    if (m_rows && n.objectPointer() == m_rows->tableView())
        deleteItem();
    else if (m_view && m_view->isVisible())
        QApplication::beep();
}

// Cancel is the default button and Collate the other; only Collate goes on.
void RecordViewCtrl::clearInvalidFile()
{
    const int answer = MGMessageBox::question(tr1("Collating will clear all unavailable tracks that the original files could not be found."),
                                              QString(), tr1("Cancel"), tr1("Collate"), QImage(), windowFrame());
    if (answer != MGMessageBox::OtherButton)
        return;
    // Walks backwards so a removal does not shift rows not yet visited.
    for (int i = int(_recordlist.size()) - 1; i >= 0; --i)
        if (!fileExists(_recordlist[i]->filePath()))
            removeNode(_recordlist[i]);
    saveList();
    refreshRecordTableView();
}

// ---------------------------------------------------------------------------------------------
// Renaming

void RecordViewCtrl::rename()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    // Only one selected recording whose file exists can be renamed; editing then happens in its
    // row.
    if (selected.size() != 1 || !checkSelectedFilesExist(selected.first()->downloadItem()))
        return;
    if (auto row = rowForNode(selected.first()))
        row->beginTitleEditing();
}

// A name counts as taken when another listed item already has that path; the item's own old path
// does not count.
void RecordViewCtrl::changeDidEnd(const DownloadNode::Ptr &node, const QString &title)
{
    const auto item = node ? node->downloadItem() : nullptr;
    if (!item)
        return;
    const QString oldPath = item->filePath();
    const LibraryRename::Result result = LibraryRename::renameFile(oldPath, item->fileSuffix(), title, [this, &oldPath](const QString &path) {
        for (const DownloadNode::Ptr &n : std::as_const(_recordlist))
            if (n->filePath() == path && path != oldPath)
                return true;
        return false;
    });
    if (result.outcome == LibraryRename::Outcome::Renamed) {
        item->setFilePath(result.newPath);
        saveList();
    } else if (result.outcome == LibraryRename::Outcome::InvalidName || result.outcome == LibraryRename::Outcome::NameTaken) {
        MGMessageBox::warning(LibraryRename::warningText(result), LibraryRename::warningTitle(result), QString(), tr1("OK"), QImage(), windowFrame());
    } else if (result.outcome == LibraryRename::Outcome::MoveFailed) {
        ScribletLogInfo(QStringLiteral("rename of %1 failed: %2").arg(oldPath, result.error));
    }
    // The row is redrawn in every outcome, so a refused name shows the item's current name again.
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        row->displayViewCtroller(item);
    refreshRecordTableView();
}

// ---------------------------------------------------------------------------------------------
// Hand-offs

void RecordViewCtrl::handOff(const QList<std::shared_ptr<DownloadedItem>> &items, bool toConverter)
{
    if (items.isEmpty())
        return;
    QVariantList list;
    for (const auto &item : items)
        list << QVariant::fromValue(item);
    if (toConverter)
        WKDataColleciton::share().collectConvertSourceFrom(QStringLiteral("Record"));
    else
        WKDataColleciton::share().collectTransferSourceFrom(QStringLiteral("Record"));
    NotificationCenter::defaultCenter().post(toConverter ? NotificationNames::AddToConverterNotification : NotificationNames::AddToTransferNotification,
                                             list);
}

void RecordViewCtrl::ConvertItems()
{
    QList<std::shared_ptr<DownloadedItem>> items;
    for (const DownloadNode::Ptr &node : selectedNodes())
        items << node->downloadItem();
    handOff(items, true);
}

void RecordViewCtrl::transferItem()
{
    QList<std::shared_ptr<DownloadedItem>> items;
    for (const DownloadNode::Ptr &node : selectedNodes())
        items << node->downloadItem();
    handOff(items, false);
}

void RecordViewCtrl::downloadedItemAddToConverter(const DownloadNode::Ptr &node)
{
    if (node && node->downloadItem())
        handOff({node->downloadItem()}, true);
}

void RecordViewCtrl::downloadedItemAddToTransfer(const DownloadNode::Ptr &node)
{
    if (node && node->downloadItem())
        handOff({node->downloadItem()}, false);
}
