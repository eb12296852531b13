/*
 * Drives the transfer page: a list of rows, each a TransferDataItem wrapped in a DownloadNode. The
 * user fills it from the Add dialog, by drag and drop or from other pages, and sends rows to the
 * connected device as TransferMediaTask jobs run by the page's own task manager. Rows that did not
 * come from the media loader are wait rows; they are read from a keyed-archive file at
 * construction and saved after adds from other pages, deletes and each finished transfer, with
 * file access under one process-wide lock. The table-dependent calls act only once loadView has
 * built the view, and deleting takes rows off the list without touching files or running
 * transfers.
 */
#include "transfer/TransferManagerViewCtrl.h"

#include "controls/DownloadTableView.h"
#include "controls/QFileDialogWholeText.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedRowHost.h"
#include "downloads/FileInfoItem.h"
#include "downloads/ListPageViews.h"
#include "downloads/MediaLoaderWnd.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "library/ThumbnailCallback.h"
#include "library/ThumbnailServerWraper.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/AppPaths.h"
#include "platform/DroppedFiles.h"
#include "platform/FilePanelFolder.h"
#include "platform/KeyedArchiver.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PropertyList.h"
#include "platform/SafeFileReader.h"
#include "platform/log/ScribletLogger.h"
#include "shell/CommonFun.h"
#include "shell/CommonFunDesktop.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "shell/WKDataColleciton.h"
#include "devices/DeviceTypes.h"
#include "transfer/QVMobileDeviceItem.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferFileItem.h"
#include "transfer/TransferMediaTask.h"
#include "transfer/TransferTaskManager.h"

#include <QAction>
#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
#include <QVBoxLayout>

namespace {

// The Add panel opens where the user last took files from.
const QString AddFolderKey = QStringLiteral("TransferAddFolder");

// Looks the English text up in the bundle's localized strings.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

// An empty path is never an existing file, and a directory does not count.
bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The wait list is read and written under one process-wide lock.
QMutex &waitListLock()
{
    // Function-local static: built on first use and shared by every controller, so two pages
    // cannot write the file at once.
    static QMutex lock;
    return lock;
}

// The archive's top object must carry this class name and hold its rows under this key; entries of
// any class other than RowClass are skipped on read.
const QString ListClass = QStringLiteral("NSArray");
const QString ItemsKey = QStringLiteral("NS.objects");
const QString RowClass = QStringLiteral("TransferDataItem");

// Null for a null node or for a node whose item is not a TransferDataItem.
std::shared_ptr<TransferDataItem> rowOf(const DownloadNode::Ptr &node)
{
    return node ? std::dynamic_pointer_cast<TransferDataItem>(node->downloadItem()) : nullptr;
}

// True only when the node has an item whose task status is one of the given states; a null node or
// item gives false.
bool taskIn(const DownloadNode::Ptr &node, std::initializer_list<quint32> states)
{
    const auto item = node ? node->downloadItem() : nullptr;
    return item && std::find(states.begin(), states.end(), item->taskStatus()) != states.end();
}

// Library states during which the row's file is still being made.
bool fileBusy(const DownloadNode::Ptr &node)
{
    const auto item = node ? node->downloadItem() : nullptr;
    const qint32 s = item ? item->status() : 0;
    return s == 1 || s == 2 || s == 4;
}

// Hands out numbers that tell live rows apart (thumbnail answers are matched by them).
qint32 nextRowIdentity()
{
    // Starts at 1 and is shared by every controller in the process, so no two rows get the same
    // number in one run.
    static std::atomic<qint32> next{1};
    return next++;
}

} // namespace

// A null thumbnail server falls back to the shared one, and an empty wait-list path to the default
// file.
TransferManagerViewCtrl::TransferManagerViewCtrl(ThumbnailServerWraper *thumbnails, const QString &waitListPath,
                                                 QObject *parent)
    : QObject(parent)
    , m_supportedExtensions(ListPageViews::importExtensions())
    , m_thumbnails(thumbnails ? thumbnails : &ThumbnailServerWraper::share())
    , m_taskManager(std::make_shared<TransferTaskManager>())
    , m_waitListPath(waitListPath.isEmpty() ? defaultWaitListPath() : waitListPath)
{
    // The receiver forwards thumbnail answers to getThumbnailPath and is kept in a member for the
    // controller's lifetime.
    m_thumbnailReceiver = std::make_shared<ThumbnailCallback>(
        this, [this](const QString &thumb, const QString &video, qint64 id, int type) { getThumbnailPath(thumb, video, id, type); });
    m_thumbnails->setTransferDelegate(m_thumbnailReceiver);
    // Wait rows are loaded before any view exists, so m_nodes is filled when loadView builds the
    // table.
    loadWaitTransferItem();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A waiting row was written to the device: it leaves the wait list.
    center.addObserver(this, QStringLiteral("FennixTransferDataItemTaskFinish"), [this](const Notification &) {
        saveWaitTransferItem();
    });
    center.addObserver(this, NotificationNames::DeleteNotification, [this](const Notification &n) { deleteItemWithKeyDown(n); });
    // Space over the list is taken and left alone.
    center.addObserver(this, NotificationNames::SpaceDownNotification, [](const Notification &) {});
}

TransferManagerViewCtrl::~TransferManagerViewCtrl()
{
    // Observers go first so no notification reaches a controller that is being destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    ListPageViews::detachRows(m_nodes);
    // Clearing the loader's delegate stops it calling back into this object after it is gone.
    if (m_loader)
        m_loader->setDelegate(nullptr);
    // data() is null when the player or view was never made, and deleting a null pointer does
    // nothing.
    delete m_player.data();
    delete m_view.data();
}

// The suffix is lower-cased before the lookup, so the case of the file name does not matter; a
// name with no suffix is looked up as an empty suffix.
bool TransferManagerViewCtrl::isSupportedPath(const QString &path)
{
    return ListPageViews::importExtensions().contains(QFileInfo(path).suffix().toLower());
}

// ---------------------------------------------------------------------------------------------
// The wait list

QString TransferManagerViewCtrl::defaultWaitListPath()
{
    return QDir(AppPaths::productSupport()).filePath(QStringLiteral("WaitTransfer.plist"));
}

// A missing file is no error and gives an empty list. A refused open, an oversize file, bad CBOR
// or the wrong shape discards every row, moves the file aside and reports why.
QList<TransferManagerViewCtrl::Row> TransferManagerViewCtrl::readWaitList(const QString &path, QString *error)
{
    QList<Row> rows;
    QFile file(path);
    if (!file.exists())
        return rows;
    QString why;
    if (QString refused; !SafeFileReader::open(file, &refused)) {
        why = refused;
    } else if (file.size() > KeyedUnarchiver::MaxArchiveSize) {
        why = QStringLiteral("the file is too large");
    } else {
        QCborValue root;
        if (!KeyedUnarchiver::parseCbor(file.readAll(), root, &why)) {
            // why is set
        } else if (!root.isMap() || root.toMap().value(QStringLiteral("$class")).toString() != ListClass
                   || !root.toMap().value(ItemsKey).isArray()) {
            why = QStringLiteral("not a list of transfer rows");
        } else {
            // Within a good list, non-map entries, other classes and rows with no file path are
            // skipped, so one bad entry does not lose the rest.
            for (const QCborValue &v : root.toMap().value(ItemsKey).toArray()) {
                if (!v.isMap())
                    continue;
                KeyedUnarchiver child(v.toMap());
                if (child.className() != RowClass)
                    continue;
                auto row = std::make_shared<TransferDataItem>();
                row->initWithCoder(child);
                if (!row->filePath().isEmpty())
                    rows << row;
            }
        }
    }
    // Closed before the file may be moved aside below.
    file.close();
    if (!why.isEmpty()) {
        // What is left of the file is kept for the user; the list starts empty.
        const QString aside = PropertyList::moveAside(path);
        rows.clear();
        // Example: a shape failure becomes "not a list of transfer rows (kept as <new path>)".
        why = QStringLiteral("%1 (kept as %2)").arg(why, aside);
        if (error)
            *error = why;
    }
    return rows;
}

bool TransferManagerViewCtrl::writeWaitList(const QString &path, const QList<Row> &rows, QString *error)
{
    KeyedArchiver archiver(ListClass);
    // Rows are encoded under the class and key that readWaitList checks.
    archiver.encodeObjectList(ItemsKey, rows);
    // The folder is created first, so saving works when it does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return PropertyList::writeData(path, archiver.archivedData(), error);
}

void TransferManagerViewCtrl::loadWaitTransferItem()
{
    QList<Row> rows;
    {
        // Only the file read is under the lock; rows join the list after it is released.
        QMutexLocker lock(&waitListLock());
        QString error;
        rows = readWaitList(m_waitListPath, &error);
        if (!error.isEmpty())
            ScribletLogError(QStringLiteral("load wait transfer Item exception:%1").arg(error));
    }
    // Replaces the list: any rows present before are dropped.
    m_nodes.clear();
    for (const Row &row : std::as_const(rows)) {
        // Each loaded row is marked as a wait row and given a fresh identity from this run's
        // counter.
        row->setIsWaitItem(true);
        row->setFileID(nextRowIdentity());
        // Appended at the bottom in file order, so the list keeps the saved order.
        appendRow(row, false);
    }
}

bool TransferManagerViewCtrl::saveWaitTransferItem()
{
    QList<Row> waiting;
    // Only unfinished wait rows are written, so imported rows and finished transfers drop out of
    // the file.
    for (const DownloadNode::Ptr &node : std::as_const(m_nodes))
        if (const Row row = rowOf(node); row && row->isWaitItem() && row->taskStatus() != DownloadedItem::TaskFinished)
            waiting << row;
    // Rows are gathered without the lock; only the file write is guarded.
    QMutexLocker lock(&waitListLock());
    QString error;
    const bool ok = writeWaitList(m_waitListPath, waiting, &error);
    ScribletLogInfo(QStringLiteral("saveTransferTask success : %1").arg(ok ? 1 : 0));
    if (!ok)
        ScribletLogError(QStringLiteral("save wait transfer Item exception:%1").arg(error));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// View

void TransferManagerViewCtrl::loadView()
{
    auto *root = new QWidget;
    m_view = root;
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("TransferManagerViewCtrl"));
    // The table reads rows from m_nodes through rowForNode, which makes each row's view on demand.
    m_rows = ListPageViews::droppableRows(root, layout, m_nodes, [this](const DownloadNode::Ptr &node) { return rowForNode(node); },
                                          this);
    connect(m_rows, &DownloadedRowHost::rowDoubleClicked, this, [this] { playVideo(); });

    m_guideView = ListPageViews::guideBox(root, QStringLiteral("TransferGuide"), tr1("Two Ways to Transfer Files"),
                                          {{QStringLiteral("transfer1"), tr1("Click 'Add' or drag and drop to add files")},
                                           {QStringLiteral("transfer2"), tr1("Transfer the downloaded/recorded files")}});
    // The guide also takes drops; eventFilter handles them.
    m_guideView->setAcceptDrops(true);
    m_guideView->installEventFilter(this);
    buildMenu();
    // Shows the table or the guide, depending on whether m_nodes is empty.
    refreshTransferTableView();
}

void TransferManagerViewCtrl::buildMenu()
{
    m_menu = new QMenu(m_view);
    // The object names given here are what validateMenuItem and menuItem match on.
    ListPageViews::addActions(m_menu, {
                                          {tr1("Transfer"), QStringLiteral("transferSeleteItem:"), [this] { transferSeleteItem(); }},
                                          {tr1("Play"), QStringLiteral("playVideo:"), [this] { playVideo(); }},
                                          {tr1("Show in File Manager"), QStringLiteral("locateFile:"), [this] { locateFile(); }},
                                          {tr1("Delete"), QStringLiteral("deleteItem:"), [this] { deleteItem(); }},
                                          {tr1("Delete All"), QStringLiteral("deleteAll:"), [this] { deleteAll(); }},
                                          {tr1("Clear Invalid Files"), QStringLiteral("collateFile:"), [this] { collateFile(); }},
                                      });
    // Enabled states are recomputed each time the menu opens, from the current selection.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : m_menu->actions())
            a->setEnabled(validateMenuItem(a));
    });
}

QAction *TransferManagerViewCtrl::menuItem(const QString &actionName) const
{
    return m_menu ? ListPageViews::actionNamed(m_menu, actionName) : nullptr;
}

DownloadTableView *TransferManagerViewCtrl::tableView() const { return m_rows ? m_rows->tableView() : nullptr; }

std::shared_ptr<DownloadedItemViewCtrl> TransferManagerViewCtrl::rowForNode(const DownloadNode::Ptr &node)
{
    // A node without an item gets no view.
    if (!node || !node->downloadItem())
        return nullptr;
    // An existing view is reused, so calls from appendRow and from the table do not make a second
    // one.
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        return row;
    auto row = DownloadedItemViewCtrl::create(node, this, DownloadedItemViewCtrl::Transfer);
    // Cancel is offered except when the device is iOS.
    row->setIsTaskNeedCancle(!m_isIOS);
    return row;
}

QList<TransferManagerViewCtrl::Row> TransferManagerViewCtrl::rows() const
{
    QList<Row> out;
    for (const DownloadNode::Ptr &node : m_nodes)
        if (Row row = rowOf(node))
            out << row;
    return out;
}

void TransferManagerViewCtrl::refreshTransferTableView()
{
    ListPageViews::reloadWithGuide(m_rows, m_guideView, m_menu, m_nodes.isEmpty());
    setStateInfo();
}

QString TransferManagerViewCtrl::stateText() const { return ListPageViews::itemCountText(m_nodes.size()); }

void TransferManagerViewCtrl::setStateInfo()
{
    if (m_stateInfoLable)
        m_stateInfoLable->setText(stateText());
}

void TransferManagerViewCtrl::cleanStateInfo()
{
    if (m_stateInfoLable)
        m_stateInfoLable->setText(QString());
}

void TransferManagerViewCtrl::setStateInfoLable(QLabel *label) { m_stateInfoLable = label; }

void TransferManagerViewCtrl::startShowTransferView()
{
    // The iOS flag is read again from the current device and pushed into every existing row view,
    // so rows made before a device change follow it too.
    m_isIOS = m_deviceItem && m_deviceItem->platform() == DeviceTransferPlatform::iOS;
    for (const DownloadNode::Ptr &node : std::as_const(m_nodes))
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->setIsTaskNeedCancle(!m_isIOS);
    refreshTransferTableView();
}

QList<int> TransferManagerViewCtrl::selectedRows() const { return m_rows ? m_rows->selectedRows() : QList<int>(); }

QList<DownloadNode::Ptr> TransferManagerViewCtrl::selectedNodes() const
{
    return m_rows ? m_rows->selectedNodes() : QList<DownloadNode::Ptr>();
}

void TransferManagerViewCtrl::selectRows(const QList<int> &rows)
{
    if (m_rows)
        m_rows->selectRows(rows);
}

QRect TransferManagerViewCtrl::parentFrame() const
{
    // An empty rect when there is no view or window; the dialogs below place themselves by it.
    return m_view && m_view->window() ? m_view->window()->frameGeometry() : QRect();
}

// ---------------------------------------------------------------------------------------------
// Adding rows

DownloadNode::Ptr TransferManagerViewCtrl::appendRow(const Row &item, bool atTop)
{
    // User additions go on top; loaded wait rows go at the bottom.
    auto node = DownloadNode::create(item);
    if (atTop)
        m_nodes.prepend(node);
    else
        m_nodes.append(node);
    // Makes the row view now, before the table asks for it.
    rowForNode(node);
    askThumbnail(item);
    return node;
}

void TransferManagerViewCtrl::askThumbnail(const Row &item)
{
    // A thumbnail is requested only when the row has none on disk; the answer later reaches
    // getThumbnailPath.
    if (!fileExists(item->thumbnailPath()))
        m_thumbnails->DownloadedFileForThumbnail(item->filePath(), item->fileID(), true);
}

void TransferManagerViewCtrl::addTransferItem(const QVariantList &items)
{
    QList<std::shared_ptr<FileInfoItem>> infos;
    // Rows from other pages come in four forms; each becomes a new FileInfoItem built from the
    // source's fileInfoCopy(). Variants of any other type are skipped.
    for (const QVariant &v : items) {
        if (auto item = v.value<std::shared_ptr<DownloadedItem>>())
            infos << std::make_shared<FileInfoItem>(item->fileInfoCopy());
        else if (auto row = v.value<std::shared_ptr<TransferDataItem>>())
            infos << std::make_shared<FileInfoItem>(row->fileInfoCopy());
        else if (auto info = v.value<std::shared_ptr<FileInfoItem>>())
            infos << std::make_shared<FileInfoItem>(info->fileInfoCopy());
        else if (v.canConvert<FileInfoItem>())
            infos << std::make_shared<FileInfoItem>(v.value<FileInfoItem>());
    }
    // Added as wait rows (isImport false), then saved so they are loaded again at the next start.
    addTransferItem(infos, false);
    saveWaitTransferItem();
}

void TransferManagerViewCtrl::addTransferItem(const QList<std::shared_ptr<FileInfoItem>> &items, bool isImport)
{
    QStringList added;
    for (const auto &info : items) {
        if (!info || !fileExists(info->filePath()))
            continue;  // gone since the other page listed it
        added << QFileInfo(info->filePath()).fileName();
        WKDataColleciton::share().collectTransferSourceFormat(info->fileExt());
        auto row = std::make_shared<TransferDataItem>(*info);
        // Rows from other pages are wait rows; files the loader imported are listed but not saved.
        row->setIsWaitItem(!isImport);
        row->setFileID(nextRowIdentity());
        // Each row is prepended, so a batch lands on top in reverse order: adding a, b, c shows c,
        // b, a.
        appendRow(row, true);
    }
    if (!added.isEmpty())
        ScribletLogInfo(QStringLiteral("transfer list: added %1").arg(added.join(QStringLiteral(", "))));
    refreshTransferTableView();
}

void TransferManagerViewCtrl::mediaLoaderDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items)
{
    QList<std::shared_ptr<FileInfoItem>> infos;
    for (const auto &item : items)
        if (item)
            infos << std::make_shared<FileInfoItem>(item->fileInfoCopy());
    // Loader results are imports: listed but kept out of the wait list.
    addTransferItem(infos, true);
}

void TransferManagerViewCtrl::importFile()
{
    QStringList paths;
    // A hook replaces the dialog entirely, including remembering the folder.
    if (m_hooks.chooseFiles) {
        paths = m_hooks.chooseFiles();
    } else {
        QStringList patterns;
        for (const QString &e : std::as_const(m_supportedExtensions))
            patterns << QStringLiteral("*.") + e; // the dialog matches names in any case
        // Files only, several at once, no folders.
        QFileDialog panel(m_view ? m_view->window() : nullptr, tr1("Add"),
                          FilePanelFolder::folderFor(AddFolderKey, FilePanelFolder::Kind::Videos),
                          tr1("Media Files") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
        panel.setOption(QFileDialog::DontUseNativeDialog, true);
        panel.setFileMode(QFileDialog::ExistingFiles);
        QFileDialogWholeText::showWholeTexts(&panel);
        QFileDialogWholeText::showWholeFilters(&panel);
        if (panel.exec() == QDialog::Accepted)
            paths = panel.selectedFiles();
        // The folder of the first chosen file is remembered; a cancelled dialog remembers nothing.
        if (!paths.isEmpty())
            FilePanelFolder::remember(AddFolderKey, paths.constFirst());
    }
    // A name typed into the dialog may be of any type, a folder or an empty file: it is named
    // with its reason in the closing alert; a folder stands for the media files in it.
    DroppedFiles::Taken taken = DroppedFiles::take(paths, [](const QString &p) { return isSupportedPath(p); });
    // Only accepted files go on; refused names are passed along for the closing alert.
    paths = taken.files;
    const QStringList refused = taken.refused;
    // Nothing chosen and nothing refused ends quietly.
    if (paths.isEmpty() && refused.isEmpty())
        return;
    if (!paths.isEmpty())
        WKDataColleciton::share().collectTransferSourceFrom(QStringLiteral("Add"));
    importPaths(paths, refused);
}

void TransferManagerViewCtrl::importPaths(const QStringList &paths, const QStringList &refused)
{
    // With no accepted files the loader window is still shown when some names were refused, so the
    // user sees why; that window is not kept as m_loader.
    if (paths.isEmpty()) {
        if (!refused.isEmpty())
            MediaLoaderWnd::importFiles(m_view ? m_view->window() : nullptr, paths, this, refused);
        return;
    }
    // A hook takes the accepted paths in place of the loader.
    if (m_hooks.importPaths) {
        m_hooks.importPaths(paths);
        // No loader for the taken files: the refused ones are named on their own.
        if (!refused.isEmpty())
            MediaLoaderWnd::importFiles(m_view ? m_view->window() : nullptr, {}, this, refused);
        return;
    }
    // A previous loader is cut off before the new one replaces it, so its late results do not
    // reach this list.
    if (m_loader)
        m_loader->setDelegate(nullptr);
    m_loader = MediaLoaderWnd::importFiles(m_view ? m_view->window() : nullptr, paths, this, refused);
}

bool TransferManagerViewCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // Drops on the table or guide go through importPaths, the same path the Add dialog uses.
    if (ListPageViews::filterListEvent(
            watched, event, m_rows, m_guideView, [](const QString &path) { return isSupportedPath(path); },
            [this](const QStringList &paths, const QStringList &refused) { importPaths(paths, refused); }))
        return true;
    return QObject::eventFilter(watched, event);
}

void TransferManagerViewCtrl::getThumbnailPath(const QString &thumbnailPath, const QString &videoPath, qint64, int)
{
    // Only the two paths are passed on; the id and type are not used.
    ListPageViews::applyThumbnail(m_nodes, thumbnailPath, videoPath);
}

// ---------------------------------------------------------------------------------------------
// Sending to the device

void TransferManagerViewCtrl::transferItemToDevices(const QList<DownloadNode::Ptr> &nodes)
{
    const auto device = m_deviceItem ? m_deviceItem->mobileDevice() : nullptr;
    // Without a connected device nothing happens, and rows keep their state.
    if (!device) {
        ScribletLogInfo(QStringLiteral("transfer asked without a connected device"));
        return;
    }
    QList<Row> rows;
    for (const DownloadNode::Ptr &node : nodes) {
        const Row row = rowOf(node);
        if (!row || row->transferItem())
            continue;  // sent already: a row goes once per transfer item
        // The node is registered as the row's delegate before the row is set to waiting and its
        // view redrawn.
        row->addDelegate(node);
        row->setTaskStatus(DownloadedItem::TaskWaiting);
        if (auto view = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            view->displayViewCtroller(row);
        rows << row;
    }
    // All taken rows go into one job for this device, which the task manager queues and starts at
    // once.
    auto job = std::make_shared<TransferMediaTask>();
    job->setDestDevice(device);
    job->addWithTransferItemArray(rows);
    m_taskManager->addItem(job);
    m_taskManager->startTask(job);
    refreshTransferTableView();
}

void TransferManagerViewCtrl::transferAll()
{
    if (!m_nodes.isEmpty())
        transferItemToDevices(m_nodes);
}

void TransferManagerViewCtrl::transferSeleteItem()
{
    QList<DownloadNode::Ptr> nodes;
    QList<int> rows = selectedRows();
    // Sorted so rows reach the job in list order, whatever order they were selected in; indexes
    // outside the list are skipped.
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        if (r >= 0 && r < m_nodes.size())
            nodes << m_nodes[r];
    if (!nodes.isEmpty())
        transferItemToDevices(nodes);
}

void TransferManagerViewCtrl::downloadedItemStartTransfer(const DownloadNode::Ptr &node)
{
    if (node)
        transferItemToDevices({node});
}

void TransferManagerViewCtrl::taskItemWillDelete(const DownloadNode::Ptr &node)
{
    const Row row = rowOf(node);
    if (!row)
        return;
    // Stops the item's transfer, then puts the row back to not sent, with no transfer item, so it
    // can be sent again.
    if (const auto item = row->transferItem())
        item->stopTransfer();
    row->setTaskStatus(DownloadedItem::TaskNone);
    row->setTransferItem(nullptr);
    if (auto view = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        view->displayViewCtroller(row);
}

bool TransferManagerViewCtrl::hasTransferTask() const
{
    return std::any_of(m_nodes.begin(), m_nodes.end(), [](const DownloadNode::Ptr &n) {
        // Waiting, running or paused rows count; finished and never-sent rows do not.
        return taskIn(n, {DownloadedItem::TaskWaiting, DownloadedItem::TaskRunning, DownloadedItem::TaskPaused});
    });
}

void TransferManagerViewCtrl::onDeviceDisConnect()
{
    QList<DownloadNode::Ptr> gone;
    for (const DownloadNode::Ptr &node : std::as_const(m_nodes)) {
        const Row row = rowOf(node);
        if (!row)
            continue;
        // Imported rows and finished ones leave the list; unfinished wait rows stay and are reset
        // to not sent, so they can go to the next device.
        if (!row->isWaitItem() || row->taskStatus() == DownloadedItem::TaskFinished) {
            gone << node;
        } else if (row->taskStatus() != DownloadedItem::TaskNone) {
            row->setTaskStatus(DownloadedItem::TaskNone);
            row->setTransferItem(nullptr);
            if (auto view = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
                view->displayViewCtroller(row);
        }
    }
    removeNodes(gone);
    // The table is refreshed only when the view has been built.
    if (m_rows)
        refreshTransferTableView();
}

QList<TransferManagerViewCtrl::Row> TransferManagerViewCtrl::waitTransferItem() const
{
    QList<Row> out;
    // Same filter as saveWaitTransferItem, so this returns what the file holds after the next
    // save.
    for (const DownloadNode::Ptr &node : m_nodes)
        if (const Row row = rowOf(node); row && row->isWaitItem() && row->taskStatus() != DownloadedItem::TaskFinished)
            out << row;
    return out;
}

void TransferManagerViewCtrl::deleteWaitItem(const Row &item)
{
    // Removes the first node holding this row, if any; the wait list is saved either way.
    for (const DownloadNode::Ptr &node : std::as_const(m_nodes))
        if (rowOf(node) == item) {
            removeNodes({node});
            break;
        }
    saveWaitTransferItem();
    if (m_rows)
        refreshTransferTableView();
}

// ---------------------------------------------------------------------------------------------
// Deleting (no file is touched; a transfer under way goes on)

void TransferManagerViewCtrl::removeNodes(const QList<DownloadNode::Ptr> &nodes)
{
    for (const DownloadNode::Ptr &node : nodes) {
        // The table forgets the row before it leaves m_nodes.
        if (m_rows)
            m_rows->forgetRow(node);
        // removeAll drops every occurrence of the node.
        m_nodes.removeAll(node);
    }
}

void TransferManagerViewCtrl::deleteItem()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    if (selected.isEmpty())
        return;
    // An answer of 0 leaves the list as it is.
    if (DeleteModalWindowCtr::showDeleteItemsTipHiddenCheck(parentFrame()) == 0)
        return;
    removeNodes(selected);
    // Saved after removing, so deleted wait rows are not loaded again at the next start.
    saveWaitTransferItem();
    refreshTransferTableView();
}

void TransferManagerViewCtrl::deleteAll()
{
    if (m_nodes.isEmpty())
        return;
    // Asks once for the whole list; an answer of 0 cancels.
    if (DeleteModalWindowCtr::showDeleteAllItemsTipHiddenCheck(parentFrame()) == 0)
        return;
    removeNodes(m_nodes);
    saveWaitTransferItem();
    refreshTransferTableView();
}

void TransferManagerViewCtrl::deleteItemWithKeyDown(const Notification &n)
{
    // Acts only on a delete key meant for this page's list.
    if (ListPageViews::isOwnDeleteKey(n, m_rows, m_view))
        deleteItem();
}

void TransferManagerViewCtrl::downloadedItemWillDelete(const DownloadNode::Ptr &node)
{
    const int index = int(m_nodes.indexOf(node));
    if (index < 0)
        return;
    // The row is selected first because deleteItem works on the selection; the confirmation is
    // still asked.
    selectRows({index});
    deleteItem();
}

void TransferManagerViewCtrl::collateFile()
{
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_Rmenu"), QStringLiteral("Id_Rmenu_CollateFiles"));
    const int answer = MGMessageBox::question(
        tr1("Collating will clear all unavailable tracks that the original files could not be found."),
        tr1("Clear Invalid Files"), tr1("Cancel"), tr1("Collate"), QImage(), parentFrame());
    // Only the Collate button (OtherButton) goes on.
    if (answer != MGMessageBox::OtherButton)
        return;
    QList<DownloadNode::Ptr> gone;
    // Every row whose path no longer names a regular file is removed, sent or not.
    for (const DownloadNode::Ptr &node : std::as_const(m_nodes))
        if (const auto item = node->downloadItem(); item && !fileExists(item->filePath()))
            gone << node;
    removeNodes(gone);
    refreshTransferTableView();
}

bool TransferManagerViewCtrl::checkSelectedFilesExist(const DownloadNode::Ptr &node)
{
    const auto item = node ? node->downloadItem() : nullptr;
    if (!item)
        return false;
    if (fileExists(item->filePath()))
        return true;
    // The question is asked only with at most one row selected; with several the call just returns
    // false.
    if (selectedRows().size() < 2) {
        const int answer = MGMessageBox::question(
            tr1("The video could not be used because the original file could not be found. \nWould you like to locate it or remove it from the list?"),
            QString(), QFileInfo(item->filePath()).fileName(), tr1("Locate"), tr1("Remove"), tr1("Cancel"), QImage(),
            parentFrame());
        // Remove takes only this row off the list.
        if (answer == MGMessageBox::OtherButton) {
            removeNodes({node});
            refreshTransferTableView();
        } else if (answer == MGMessageBox::DefaultButton) {
            // Only Locate opens the folder: a question ended unanswered (a quit) opens nothing.
            FileManagerRequest::openFolder(QFileInfo(item->filePath()).absolutePath());
        }
    }
    // False whenever the file is missing, whatever the answer, so callers do not go on.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Play and reveal

void TransferManagerViewCtrl::playWillStart(const DownloadNode::Ptr &node)
{
    const int index = int(m_nodes.indexOf(node));
    // Unknown nodes and missing files stop here; a missing file may first have asked the user.
    if (index < 0 || !checkSelectedFilesExist(node))
        return;
    QList<std::shared_ptr<DownloadedItem>> items;
    // Every node's item is passed, with this row's index as the starting point.
    for (const DownloadNode::Ptr &n : std::as_const(m_nodes))
        items << n->downloadItem();
    if (m_hooks.openPlayer) {
        m_hooks.openPlayer(items, index);
        return;
    }
    // The player window is made once and reused.
    if (!m_player)
        m_player = new MTPreviewPlayerWndCtl(view() ? view()->window() : nullptr);
    m_player->openMediaList(items, index);
}

void TransferManagerViewCtrl::playVideo()
{
    const QList<int> rows = selectedRows();
    // Only the first selected row is played.
    if (!rows.isEmpty() && rows.first() < m_nodes.size())
        playWillStart(m_nodes[rows.first()]);
}

void TransferManagerViewCtrl::locateFile()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    if (selected.isEmpty())
        return;
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_Rmenu"), QStringLiteral("Id_Rmenu_LocateConvertedFile"));
    // Only the first selected row is revealed, and only when its file still exists.
    if (checkSelectedFilesExist(selected.first()))
        FileManagerRequest::showFiles({selected.first()->downloadItem()->filePath()});
}

bool TransferManagerViewCtrl::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    const QString name = item->objectName();
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    const bool anyFileBusy = std::any_of(m_nodes.begin(), m_nodes.end(), fileBusy);
    // Delete All is off while any row's file is still being made, whatever the selection.
    if (name == QLatin1String("deleteAll:") && anyFileBusy)
        return false;
    // With one row or none selected, everything is off on an empty list, and with none selected
    // only the list-wide actions are on.
    if (selected.size() < 2) {
        if (m_nodes.isEmpty())
            return false;
        const bool rowSpecific = name == QLatin1String("transferSeleteItem:") || name == QLatin1String("playVideo:")
                                 || name == QLatin1String("locateFile:") || name == QLatin1String("deleteItem:");
        if (selected.isEmpty())
            return !rowSpecific;
        const DownloadNode::Ptr &row = selected.first();
        if (name == QLatin1String("transferSeleteItem:"))
            return taskIn(row, {DownloadedItem::TaskNone});
        if (name == QLatin1String("deleteItem:") || name == QLatin1String("deleteAll:"))
            return !fileBusy(row);
        return true;
    }
    // With several rows selected, Delete and Transfer need every row unsent, Locate is off and the
    // rest are on. Example: three rows selected, one waiting, turns Delete and Transfer off.
    const bool anySent = std::any_of(selected.begin(), selected.end(),
                                     [](const DownloadNode::Ptr &n) { return !taskIn(n, {DownloadedItem::TaskNone}); });
    if (name == QLatin1String("deleteItem:") || name == QLatin1String("transferSeleteItem:"))
        return !anySent;
    if (name == QLatin1String("locateFile:"))
        return false;
    return true;
}
