/*
 * Runs the convert page: a list of rows (_converlist), each a DownloadNode over a DownloadedItem,
 * shown through a row host with a toolbar, a guide over the empty list and a context menu. Files
 * arrive from the Add panel, from drops on the list or guide, or from another page. They pass
 * through a media loader and come back in mediaLoaderDidEndLoadFiles as new rows at the top. A
 * convert request collects eligible rows into _tmpConvList and opens the format sheet; its close
 * callback decodes the encoder block, and convertRow fits it for each row, names the output and
 * queues a job on the task manager. Job ends reach conversionDidEnd through the output-name
 * watcher, and the optional function members, when set, replace the file panel, loader, sheet and
 * player.
 */
#include "converter/ConverterViewCtrl.h"

#include "controls/DownloadTableView.h"
#include "controls/MGHoverButton.h"
#include "converter/ConverterGlobal.h"
#include "converter/EncFormatMgr.h"
#include "converter/IM_MediaItemExtended.h"
#include "converter/OneModeOutputNames.h"
#include "converter/OpenPanel.h"
#include "converter/OutputNameWatcher.h"
#include "converter/TBMultiMediaItem.h"
#include "converter/TBVideoConvertTask.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedRowHost.h"
#include "downloads/FileInfoItem.h"
#include "downloads/ListPageViews.h"
#include "downloads/MediaLoaderWnd.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "library/SubtitleFileCheck.h"
#include "library/ThumbnailCallback.h"
#include "library/ThumbnailServerWraper.h"
#include "media/QVMediaFileInfo.h"
#include "platform/AppPaths.h"
#include "platform/DiskRoom.h"
#include "platform/DroppedFiles.h"
#include "platform/FilePanelFolder.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "platform/log/ScribletLogger.h"
#include "shell/CommonFun.h"
#include "shell/CommonFunDesktop.h"
#include "shell/FileManagerRequest.h"
#include "shell/UIManager.h"
#include "shell/WKDataColleciton.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The Load panel opens where the user last took files from.
const QString LoadFolderKey = QStringLiteral("ConvertLoadFolder");

// Looks up the localized text for an English key in the main bundle.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

// An empty path counts as missing without touching the disk.
bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo::exists(path); }

// False for a null node or a node without an item, so callers need no null checks of their own.
bool statusIn(const DownloadNode::Ptr &node, std::initializer_list<quint32> states)
{
    const auto item = node ? node->downloadItem() : nullptr;
    return item && std::find(states.begin(), states.end(), item->taskStatus()) != states.end();
}

// Queued, converting or paused: a job stands behind the row.
bool isBusy(const DownloadNode::Ptr &node)
{
    return statusIn(node, {DownloadedItem::TaskWaiting, DownloadedItem::TaskRunning, DownloadedItem::TaskPaused});
}

} // namespace

// A null thumbnail server falls back to the shared one; the output-name watcher reports each job's
// end to conversionDidEnd.
ConverterViewCtrl::ConverterViewCtrl(ThumbnailServerWraper *thumbnails, EncFormatMgr *catalogue, QObject *parent)
    : QObject(parent), _supportConverExt(supportedExtensions()), _taskManager(std::make_unique<TBConverterTaskManager>()), _thumbnailServerWraper(thumbnails ? thumbnails : &ThumbnailServerWraper::share()), m_catalogue(catalogue), m_names(std::make_shared<OutputNameWatcher>(
                                                                                                                                                                                                                                          [this](DownloadedItem &item, quint32 taskStatus) { conversionDidEnd(item, taskStatus); }))
{
    // From here until the destructor, the task manager reports to this controller.
    _taskManager->setDelegate(this);
    // Finished thumbnails come back through getThumbnailPath.
    m_thumbnailReceiver = std::make_shared<ThumbnailCallback>(
        this, [this](const QString &thumb, const QString &video, qint64 id, int type) { getThumbnailPath(thumb, video, id, type); });
    _thumbnailServerWraper->setConverterDelegate(m_thumbnailReceiver);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationNames::DeleteNotification,
                       [this](const Notification &n) { deleteItemWithKeyDown(n); });
    // Space over the list is taken and left alone.
    center.addObserver(this, NotificationNames::SpaceDownNotification, [](const Notification &) {});
}

// Teardown order matters: observers and the loader's and task manager's links to this controller
// are cut first, so nothing calls back into a half-destroyed object.
ConverterViewCtrl::~ConverterViewCtrl()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_loader)
        m_loader->setDelegate(nullptr);
    ListPageViews::detachRows(_converlist);
    // Cleared before cancelling, so the cancellations do not report back to this controller.
    _taskManager->setDelegate(nullptr);
    _taskManager->cancelCurrentTasks();
    m_names->releaseAll();
    _tmpConvList.clear();
    // Player and format sheet are held through guarded pointers and are deleted only if still
    // alive.
    if (_player)
        delete _player.data();
    if (_formatWndCtrl)
        delete _formatWndCtrl.data();
    {
        // A row's view going down under the pointer makes the table hear the pointer leave;
        // its row host must then walk an empty list, not the one being destroyed.
        const QList<DownloadNode::Ptr> rows = std::exchange(_converlist, {});
    }
    // The view goes last, after the rows that drew into it are released.
    if (m_view)
        delete m_view.data();
}

QStringList ConverterViewCtrl::supportedExtensions()
{
    return ListPageViews::importExtensions();
}

bool ConverterViewCtrl::isSupportedPath(const QString &path)
{
    // QStringList::contains compares case-sensitively here, so a suffix matches only when spelled
    // as importExtensions lists it.
    return supportedExtensions().contains(QFileInfo(path).suffix());
}

QString ConverterViewCtrl::convertedFolder()
{
    // A stored convertedPath wins; otherwise the Converted folder under the Movies folder is
    // returned, whether or not it exists yet.
    const QString stored = UserDefaults::standard().stringForKey(QStringLiteral("convertedPath"));
    if (!stored.isEmpty())
        return stored;
    return QDir(AppPaths::movies()).filePath(QStringLiteral("iQuenmark Orrisca Studio Videos/Converted"));
}

// ---------------------------------------------------------------------------------------------
// View

QWidget *ConverterViewCtrl::view()
{
    // Built on first request and kept; later calls return the same widget.
    if (!m_view)
        loadView();
    return m_view;
}

void ConverterViewCtrl::loadView()
{
    auto *root = new QWidget;
    m_view = root;
    QVBoxLayout *layout = ListPageViews::whitePageLayout(root, QStringLiteral("ConverterViewCtrl"));

    auto *bar = new QWidget(root);
    bar->setObjectName(QStringLiteral("ConverterBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral("#ConverterBar{background:#FFFFFF;border-bottom:1px solid #E1E5E8;}"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 8);
    barLayout->setSpacing(8);
    // Each icon button gets four slice names, which UIManager applies as its hover theme, a fixed
    // 32 by 32 size and a localized tooltip.
    auto toolButton = [bar](const char *tip, const QString &slices, const char *name) {
        auto *b = new MGHoverButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        UIManager::setupHoverButtonThemeInMain(b, slices);
        b->setDrawMode(0);
        b->setToolTip(tr1(tip));
        b->setFixedSize(32, 32);
        return b;
    };
    _btnAdd = toolButton("Add", QStringLiteral("mainform-484,mainform-485,mainform-486,mainform-487"), "btnAdd");
    _btnDelete = toolButton("Delete", QStringLiteral("mainform-328,mainform-329,mainform-330,mainform-331"), "btnDelete");
    _btnOpenFolder = toolButton("Show in File Manager", QStringLiteral("mainform-445,mainform-446,mainform-447,mainform-448"),
                                "btnOpenFolder");
    _btnConvertAll = new MGHoverButton(bar);
    _btnConvertAll->setObjectName(QStringLiteral("btnConvertAll"));
    _btnConvertAll->setButtonDisplayType(1);
    _btnConvertAll->setTitle(tr1("Convert All"));
    _btnConvertAll->setIconSliceName(QStringLiteral("mainform-706"));
    _btnConvertAll->setHoverIconSliceName(QStringLiteral("mainform-706721"));
    _btnConvertAll->setDownIconSliceName(QStringLiteral("mainform-706722"));
    _btnConvertAll->setMinimumSize(120, 32);
    barLayout->addWidget(_btnAdd);
    barLayout->addWidget(_btnDelete);
    barLayout->addWidget(_btnOpenFolder);
    barLayout->addStretch(1);
    barLayout->addWidget(_btnConvertAll);
    layout->addWidget(bar);
    connect(_btnAdd, &MGHoverButton::clicked, this, [this] { importFile(); });
    connect(_btnDelete, &MGHoverButton::clicked, this, [this] { deleteItems(); });
    connect(_btnOpenFolder, &MGHoverButton::clicked, this, [this] { openOutputFolder(); });
    connect(_btnConvertAll, &MGHoverButton::clicked, this, [this] { convertAll(); });

    // The row host shows _converlist and asks rowForNode for each row's view; a double click plays
    // the first selected row.
    m_rows = ListPageViews::droppableRows(root, layout, _converlist, [this](const DownloadNode::Ptr &node) { return rowForNode(node); },
                                          this);
    connect(m_rows, &DownloadedRowHost::rowDoubleClicked, this, [this] { playVideo(); });

    // The guide shown over an empty list: two ways to convert.
    _guideBox = new QWidget(root);
    _guideBox->setObjectName(QStringLiteral("ConverterGuide"));
    _guideBox->setAutoFillBackground(true);
    // The guide accepts drops itself and routes them through eventFilter, so files dropped on an
    // empty page still import.
    _guideBox->setAcceptDrops(true);
    _guideBox->installEventFilter(this);
    auto *guide = new QVBoxLayout(_guideBox);
    guide->setContentsMargins(40, 30, 40, 30);
    auto *title = new QLabel(tr1("Two Ways to Convert Videos"), _guideBox);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:18px;color:#1F2933;"));
    guide->addStretch(1);
    guide->addWidget(title);
    auto *steps = new QHBoxLayout;
    const QPair<const char *, const char *> parts[] = {{"convert1", "Click 'Add' or drag and drop to add files"},
                                                       {"x4e11x5973x513fx7ae5", "Convert downloaded/recorded files"}};
    for (const auto &[slice, text] : parts) {
        auto *column = new QVBoxLayout;
        auto *img = new QLabel(_guideBox);
        img->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInGuideMap(QString::fromLatin1(slice))));
        img->setAlignment(Qt::AlignCenter);
        auto *step = new QLabel(tr1(text), _guideBox);
        step->setAlignment(Qt::AlignCenter);
        step->setStyleSheet(QStringLiteral("color:#5F6B7A;font-size:13px;"));
        column->addWidget(img);
        column->addWidget(step);
        steps->addLayout(column);
    }
    guide->addLayout(steps);
    guide->addStretch(2);

    // The menu and guide must exist before refresh, which switches between guide and list
    // depending on whether the list is empty.
    buildMenu();
    refresh();
}

void ConverterViewCtrl::buildMenu()
{
    // Each action's object name is the key that validateMenuItem and menuItem look it up by.
    _menu = new QMenu(m_view);
    const struct
    {
        const char *title, *name;
        void (ConverterViewCtrl::*run)();
    } items[] = {
        {"Converter", "convertItems:", &ConverterViewCtrl::convertItems},
        {"Stop", "stopItems:", &ConverterViewCtrl::stopItems},
        {"Play", "playVideo:", &ConverterViewCtrl::playVideo},
        {"Show in File Manager", "showInFinder:", &ConverterViewCtrl::showInFinder},
        {"Add to Transfer List", "transfer:", &ConverterViewCtrl::transfer},
        {"Delete", "deleteItems:", &ConverterViewCtrl::deleteItems},
        {"Delete All", "deleteAll:", &ConverterViewCtrl::deleteAll},
    };
    for (const auto &i : items) {
        QAction *a = _menu->addAction(tr1(i.title));
        a->setObjectName(QString::fromLatin1(i.name));
        // The member pointer is captured per action, so each entry calls its own handler on this
        // controller.
        connect(a, &QAction::triggered, this, [this, run = i.run] { (this->*run)(); });
    }
    // Enabled states are recomputed from the current selection each time the menu opens, not kept
    // up to date in between.
    connect(_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : _menu->actions())
            a->setEnabled(validateMenuItem(a));
    });
}

// Null when the menu has not been built yet or when no action has that name.
QAction *ConverterViewCtrl::menuItem(const QString &actionName) const
{
    if (!_menu)
        return nullptr;
    for (QAction *a : _menu->actions())
        if (a->objectName() == actionName)
            return a;
    return nullptr;
}

DownloadTableView *ConverterViewCtrl::tableView() const { return m_rows ? m_rows->tableView() : nullptr; }

std::shared_ptr<DownloadedItemViewCtrl> ConverterViewCtrl::rowForNode(const DownloadNode::Ptr &node)
{
    // An existing row view on the node is reused, and otherwise a converter-style one is created,
    // so repeated calls do not duplicate rows.
    if (!node || !node->downloadItem())
        return nullptr;
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        return row;
    return DownloadedItemViewCtrl::create(node, this, DownloadedItemViewCtrl::Converter);
}

void ConverterViewCtrl::refresh()
{
    ListPageViews::reloadWithGuide(m_rows, _guideBox, _menu, _converlist.isEmpty());
    updateState();
}

void ConverterViewCtrl::updateState()
{
    if (_stateInfoLable)
        _stateInfoLable->setText(stateText());
}

QString ConverterViewCtrl::stateText() const
{
    if (_converlist.isEmpty())
        return QString();
    // The localized text keeps a %d placeholder that is replaced by the row count; for a list of
    // three rows, %d becomes 3.
    return tr1("%d items").replace(QStringLiteral("%d"), QString::number(_converlist.size()));
}

void ConverterViewCtrl::setStateInfoLable(QLabel *label)
{
    _stateInfoLable = label;
    updateState();
}

void ConverterViewCtrl::startShowView()
{
    if (DownloadTableView *table = tableView())
        table->setFocus();
    refresh();
}

bool ConverterViewCtrl::isHasTask() const
{
    // True while any row is waiting, running or paused.
    return std::any_of(_converlist.begin(), _converlist.end(), isBusy);
}

QList<int> ConverterViewCtrl::selectedRows() const { return m_rows ? m_rows->selectedRows() : QList<int>(); }

QList<DownloadNode::Ptr> ConverterViewCtrl::selectedNodes() const
{
    return m_rows ? m_rows->selectedNodes() : QList<DownloadNode::Ptr>();
}

void ConverterViewCtrl::selectRows(const QList<int> &rows)
{
    if (m_rows)
        m_rows->selectRows(rows);
}

// ---------------------------------------------------------------------------------------------
// Adding files

void ConverterViewCtrl::importFile()
{
    QStringList paths;
    // When set, m_fileChooser supplies the paths and no panel opens.
    if (m_fileChooser) {
        paths = m_fileChooser();
    } else {
        OpenPanel panel(m_view ? m_view->window() : nullptr);
        QStringList patterns;
        for (const QString &e : std::as_const(_supportConverExt))
            patterns << QStringLiteral("*.") + e;
        // The panel opens in the folder remembered for this page and filters by each supported
        // extension, joined with semicolons.
        if (panel.runModalForDirectory(FilePanelFolder::folderFor(LoadFolderKey, FilePanelFolder::Kind::Videos),
                                       QString(),
                                       {tr1("Media Files") + QLatin1Char(' ') + patterns.join(QLatin1Char(';'))})
            != QDialog::Accepted)
            return;
        paths = panel.selectedFiles();
        // The folder of the first chosen file is remembered for the next time.
        if (!paths.isEmpty())
            FilePanelFolder::remember(LoadFolderKey, paths.constFirst());
    }
    // A name typed into the panel may be of any type, a folder or an empty file: it is named
    // with its reason in the closing alert; a folder stands for the media files in it.
    DroppedFiles::Taken taken = DroppedFiles::take(paths, [](const QString &p) { return isSupportedPath(p); });
    paths = taken.files;
    const QStringList refused = taken.refused;
    // Nothing accepted and nothing refused: no loader and no alert.
    if (paths.isEmpty() && refused.isEmpty())
        return;
    if (!paths.isEmpty()) {
        WKDataColleciton::share().collectConvertSourceFrom(QStringLiteral("Add"));
        // Statistics use the suffix of the last path only.
        WKDataColleciton::share().collectConvertAddFormat(QFileInfo(paths.constLast()).suffix());
    }
    importPaths(paths, refused);
}

void ConverterViewCtrl::importPaths(const QStringList &paths, const QStringList &refused)
{
    QWidget *window = m_view ? m_view->window() : nullptr;
    // The load-progress notice goes through the task manager's delegate, which the constructor set
    // to this controller.
    if (!paths.isEmpty()) {
        if (TBVideoConverterDelegate *d = _taskManager->delegate())
            d->mediaItemsLoadProgressWillStart(int(paths.size()));
    }
    // With m_importer set, accepted paths go to it instead of a loader; refused paths alone still
    // get the loader's alert, passed with an empty list of files.
    if (paths.isEmpty() || m_importer) {
        if (m_importer && !paths.isEmpty())
            m_importer(paths);
        // No loader for these files: the refused ones are named on their own.
        if (!refused.isEmpty())
            MediaLoaderWnd::importFiles(window, {}, this, refused);
        return;
    }
    // A new import replaces the previous loader, whose delegate is cleared first so its late
    // results no longer land here.
    if (m_loader)
        m_loader->setDelegate(nullptr);
    m_loader = MediaLoaderWnd::importFiles(window, paths, this, refused);
}

bool ConverterViewCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // ListPageViews handles drags and drops over the rows and the guide, keeping only supported
    // files; any event it does not take goes on to QObject.
    if (ListPageViews::filterListEvent(
            watched, event, m_rows, _guideBox, [](const QString &path) { return isSupportedPath(path); },
            [this](const QStringList &paths, const QStringList &refused) { importPaths(paths, refused); }))
        return true;
    return QObject::eventFilter(watched, event);
}

void ConverterViewCtrl::addConverterFiles(const QVariantList &items)
{
    QList<std::shared_ptr<DownloadedItem>> made;
    for (const QVariant &v : items) {
        const auto item = v.value<std::shared_ptr<DownloadedItem>>();
        if (!item || !fileExists(item->filePath()))
            continue; // gone since the other page listed it
        // Only the file information is copied into a new item, so the row here has its own status
        // and delegates, apart from the other page's item.
        made << std::make_shared<DownloadedItem>(static_cast<const FileInfoItem &>(*item));
    }
    mediaLoaderDidEndLoadFiles(made);
}

void ConverterViewCtrl::mediaLoaderDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items)
{
    QStringList added;
    for (const auto &item : items) {
        if (!item)
            continue;
        added << QFileInfo(item->filePath()).fileName();
        auto node = DownloadNode::create(item);
        // Each item is put in front, so a batch ends up reversed at the top: A, B, C loaded give
        // C, B, A as rows 0 to 2.
        _converlist.prepend(node);
        // IDs come from a counter that only grows; the thumbnail request below passes this ID with
        // the file path.
        item->setDownloadID(m_nextItemID++);
        rowForNode(node);
        // Thumbnails are requested only for items whose thumbnail file is missing.
        if (!fileExists(item->thumbnailPath()))
            _thumbnailServerWraper->DownloadedFileForThumbnail(item->filePath(), item->downloadID(), true);
    }
    if (!added.isEmpty())
        ScribletLogInfo(QStringLiteral("convert list: added %1").arg(added.join(QStringLiteral(", "))));
    refresh();
    if (m_rows && !items.isEmpty()) {
        QList<int> fresh;
        // The new rows are the first items.size() indexes because they were prepended; three files
        // loaded into a list of five select rows 0, 1 and 2 of eight.
        for (int i = 0; i < items.size() && i < _converlist.size(); ++i)
            fresh << i;
        m_rows->selectRows(fresh);
        m_rows->scrollToTop();
    }
    // Ends the progress begun in importPaths, even when no file was added.
    if (TBVideoConverterDelegate *d = _taskManager->delegate())
        d->mediaItemLoadProgressDidEnd();
}

void ConverterViewCtrl::mediaLoaderDidCancel()
{
    if (TBVideoConverterDelegate *d = _taskManager->delegate())
        d->mediaItemLoadProgressDidEnd();
}

void ConverterViewCtrl::mediaItemsLoadProgressWillStart(int count)
{
    m_mediaItemsLoading = count;
}

void ConverterViewCtrl::mediaItemLoadProgressDidEnd()
{
    m_mediaItemsLoading = 0;
}

void ConverterViewCtrl::getThumbnailPath(const QString &thumbnailPath, const QString &videoPath, qint64, int)
{
    // Matched to rows by video path; the ID and type are not used.
    ListPageViews::applyThumbnail(_converlist, thumbnailPath, videoPath);
}

// ---------------------------------------------------------------------------------------------
// Converting

ConvFromatController *ConverterViewCtrl::formatSheet()
{
    // Created once and reused; as its delegate, this controller receives paramWindowClose.
    if (!_formatWndCtrl) {
        _formatWndCtrl = new ConvFromatController(m_catalogue, m_view ? m_view->window() : nullptr);
        _formatWndCtrl->setDelegate(this);
    }
    return _formatWndCtrl;
}

void ConverterViewCtrl::showSheet()
{
    ConvFromatController *sheet = formatSheet();
    // When set, m_sheetShower shows the sheet instead of the call on the sheet itself.
    if (m_sheetShower)
        m_sheetShower(sheet);
    else
        sheet->showSheet(m_view ? m_view->window() : nullptr);
}

void ConverterViewCtrl::convertAll()
{
    if (_converlist.isEmpty())
        return;
    _tmpConvList.clear();
    // Only idle and failed rows are collected; waiting, running, paused and finished rows keep
    // their state.
    for (const DownloadNode::Ptr &node : std::as_const(_converlist))
        if (statusIn(node, {DownloadedItem::TaskNone, DownloadedItem::TaskFailed}))
            _tmpConvList << node;
    WKDataColleciton::share().collectMainFeature(QStringLiteral("MainFeature_Convert"));
    showSheet();
}

void ConverterViewCtrl::convertItems()
{
    _tmpConvList.clear();
    for (const DownloadNode::Ptr &node : selectedNodes())
        if (statusIn(node, {DownloadedItem::TaskNone, DownloadedItem::TaskFailed}))
            _tmpConvList << node;
    showSheet();
}

void ConverterViewCtrl::downloadedItemStartConverter(const DownloadNode::Ptr &node)
{
    if (!node)
        return;
    // A single row started from its own button replaces any earlier pending set.
    _tmpConvList = {node};
    showSheet();
}

void ConverterViewCtrl::paramWindowClose(int resultCode, const QVariantMap &param)
{
    // The pending set is emptied whatever the result; a result code of 0 means the sheet was
    // dismissed and nothing starts.
    const QList<DownloadNode::Ptr> pending = std::exchange(_tmpConvList, {});
    if (resultCode == 0)
        return;
    IM_EncodeParamEx sheetBlock = EncodeParamData::zeroed();
    const QByteArray data = param.value(QStringLiteral("encParam")).toByteArray();
    // A short block starts nothing: no row turns busy for a job that cannot be described.
    if (param.value(QStringLiteral("encParam")).typeId() != QMetaType::QByteArray
        || data.size() < qsizetype(sizeof(IM_EncodeParamEx))
        || !EncodeParamData::fromData(data.left(sizeof(IM_EncodeParamEx)), &sheetBlock)) {
        ScribletLogError(QStringLiteral("convert parameters refused: an encoder block of %1 bytes").arg(data.size()));
        return;
    }
    // The list, not the pending set, is walked, so rows removed while the sheet was open are
    // skipped and jobs queue in list order.
    for (const DownloadNode::Ptr &node : std::as_const(_converlist))
        if (pending.contains(node))
            convertRow(node, sheetBlock, param);
    refresh();
}

bool ConverterViewCtrl::convertRow(const DownloadNode::Ptr &node, const IM_EncodeParamEx &sheetBlock,
                                   const QVariantMap &param)
{
    const auto item = node->downloadItem();
    if (!item)
        return false;
    // The media item is built from the file's first program when the file parses, and from an
    // empty item otherwise; it then takes the sheet's block, format ID and smart-fit mask.
    const int formatID = param.value(QStringLiteral("formatID")).toInt();
    // Every row starts from the sheet's block: one row's fitting never leaks into the next.
    const QVMediaFileInfo info(item->filePath());
    IM_MediaItemExtended media(info.isValid() && info.programInfoAtIndex(0)
                                   ? IM_MediaItem::initMediaItemWithProgramInfo(info.programInfoAtIndex(0), info)
                                   : IM_MediaItem());
    if (m_catalogue)
        media.setFormatCatalogue(m_catalogue);
    media.setEncodeParam(sheetBlock);
    media.setFormatId(formatID);
    media.setEncAutoFlag(sheetBlock.smartFitMask);
    // The block is fitted to the source only when the file could be read.
    if (info.isValid())
        media.autoAdjustEncodeParam(sheetBlock.smartFitMask);
    // This fitted block describes the target item; the job's own block is read again after the
    // subtitle and lossless steps.
    const IM_EncodeParamEx fitted = media.encodeParam();

    // Subtitles that would hold ffmpeg for good (a FIFO, a device, a hostile file) are named on
    // the row before any job starts.
    const bool mergeSubtitle = param.value(QStringLiteral("isMergeSubtitle")).toBool();
    const QString subtitle = mergeSubtitle ? item->chosenSubtitlePath() : QString();
    const QString refusal = !subtitle.isEmpty() ? SubtitleFileCheck::conversionRefusal(subtitle) : QString();
    // A refused subtitle fails the row at once, with the reason as its finish text, and no job is
    // queued.
    if (!refusal.isEmpty()) {
        ScribletLogError(QStringLiteral("conversion of %1 not started: %2").arg(item->filePath(), refusal));
        item->setTaskFinishStr(refusal);
        item->setTaskStatus(DownloadedItem::TaskFailed);
        item->sendTaskDidChangeState();
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->displayViewCtroller(item);
        return false;
    }
    item->setConvertParam(param);
    const QString title = param.value(QStringLiteral("FormatTitle")).toString();
    // The row's second state line reads source suffix to format title; a .mkv file with title MP4
    // gives MKV -> MP4.
    const QString state = QStringLiteral("%1 -> %2").arg(item->fileSuffix().toUpper(), title);
    WKDataColleciton::share().collectConvertSourceAimsFormat(state);
    item->setTask2StateStr(state);
    item->setIsAddToItunes(param.value(QStringLiteral("isExportToItunes")).toBool());
    item->setIsOpenConvertedFile(param.value(QStringLiteral("isShowInFinder")).toBool());
    // Output path and progress are cleared, so a row converted again does not show the earlier
    // result.
    item->setCovertedFilePath(QString());
    item->setPercent(0);

    // The subtitle choice and the lossless check come before the name: a source taken over
    // unchanged keeps its own frame size, and the name says the size the output has.
    if (!subtitle.isEmpty())
        media.addExternalSubtitle(subtitle, true);
    const bool lossless = info.isValid() && media.isMediaItemLossless();
    const IM_EncodeParamEx jobBlock = media.encodeParam();
    const QString targetPath = targetFilePathWith(item->filePath(), media.outputFrameSize(jobBlock, lossless), formatID);
    // An empty name means the converted folder could not be used; the row fails with the disk's
    // reason, or with a generic sentence naming the folder.
    if (targetPath.isEmpty()) {
        ScribletLogError(QStringLiteral("no output name for %1 in %2").arg(item->filePath(), convertedFolder()));
        // The folder could not be made: the row says where and why.
        const QString why = DiskRoom::whyNotWritable(convertedFolder());
        item->setTaskFinishStr(why.isEmpty() ? QStringLiteral("The folder %1 could not be made.").arg(convertedFolder()) : why + QLatin1Char('.'));
        item->setTaskStatus(DownloadedItem::TaskFailed);
        item->sendTaskDidChangeState();
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->displayViewCtroller(item);
        return false;
    }
    auto target = std::make_shared<TBMultiMediaItem>();
    // The target item carries the fitted block and the output path, while the job receives
    // jobBlock, which may differ after the subtitle and lossless steps.
    target->fillFromEncodeParam(fitted);
    target->setSmartFixFlag(fitted.smartFitMask);
    target->setFourCC(fitted.containerFourCC);
    target->setFilePath(targetPath);
    target->setSubtitlePath(subtitle);
    const auto job = _taskManager->addConvertTaskWithFile(item->filePath(), target);
    job->setLosslessConvert(lossless);
    ScribletLogInfo(QStringLiteral("[ %>_<% ] LossLessConvert Enabled:%1").arg(lossless ? "YES" : "NO"));
    job->setEncodeParams(EncodeParamData::toData(jobBlock));
    item->setCovertedFilePath(targetPath);
    ScribletLogInfo(QStringLiteral("Encode Param Description: %1").arg(EncodeParamDescription(&fitted, 4)));

    // The watcher and the node both listen to the item, so the row redraws and conversionDidEnd
    // hears when the job ends.
    m_names->watch(item, targetPath);
    item->setConverterItem(job);
    item->addDelegate(node);
    item->addDelegate(m_names);
    _taskManager->runNextTask();
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        row->displayViewCtroller(item);
    return true;
}

QString ConverterViewCtrl::targetFilePathWith(const QString &sourcePath, const QSizeF &size, int formatID)
{
    OneModeOutputNames names(m_catalogue);
    return names.targetFilePathWith(sourcePath, size, formatID, convertedFolder());
}

std::optional<std::shared_ptr<TBVideoConvertTask>> ConverterViewCtrl::nextConvertTask()
{
    // Walks the list top down, so rows loaded later, which sit higher, are picked first; with none
    // waiting, the result holds a null pointer rather than being empty.
    for (const DownloadNode::Ptr &node : std::as_const(_converlist)) {
        const auto item = node->downloadItem();
        const auto job = item ? std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem()) : nullptr;
        if (job && job->taskStatus() == ConvertJob::Waiting)
            return job;
    }
    return std::shared_ptr<TBVideoConvertTask>();
}

// "Open the output folder when the conversion is done.": once the last job of the page has
// ended, the folder opens when a job that asked for it finished.
void ConverterViewCtrl::conversionDidEnd(DownloadedItem &item, quint32 taskStatus)
{
    // A finished job that asked to open its folder records that folder; a later such job
    // overwrites it.
    if (taskStatus == DownloadedItem::TaskFinished && item.isOpenConvertedFile() && !item.covertedFilePath().isEmpty())
        m_folderToOpen = QFileInfo(item.covertedFilePath()).absolutePath();
    // The folder waits while any row is still busy. With two jobs, where the first finishes with
    // the option set and the second is still running, the folder opens only when the second ends,
    // whatever its outcome.
    if (m_folderToOpen.isEmpty() || isHasTask())
        return;
    // After the job's end report has been handled.
    QTimer::singleShot(0, this, [this, folder = std::exchange(m_folderToOpen, QString())] { FileManagerRequest::openFolderUnasked(folder); });
}

// ---------------------------------------------------------------------------------------------
// Row controls

void ConverterViewCtrl::taskItemWillPause(const DownloadNode::Ptr &node)
{
    const auto item = node ? node->downloadItem() : nullptr;
    const auto job = item ? std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem()) : nullptr;
    if (!job)
        return;
    // The row shows paused before the manager acts; sendTaskDidChangeState then tells the item's
    // delegates.
    item->setTaskStatus(DownloadedItem::TaskPaused);
    _taskManager->pauseConvertTaskWith(job->taskID());
    item->sendTaskDidChangeState();
}

void ConverterViewCtrl::taskItemWillResume(const DownloadNode::Ptr &node)
{
    const auto item = node ? node->downloadItem() : nullptr;
    const auto job = item ? std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem()) : nullptr;
    if (!job)
        return;
    // Mirrors pausing: status first, then the manager, then the delegates.
    item->setTaskStatus(DownloadedItem::TaskRunning);
    _taskManager->resumeConvertTaskWith(job->taskID());
    item->sendTaskDidChangeState();
}

void ConverterViewCtrl::taskItemWillDelete(const DownloadNode::Ptr &node)
{
    // The row's cancel button: the conversion stops (the row stays in the list).
    stopTaskItemForDownloadedItem(node, false);
}

void ConverterViewCtrl::stopTaskItemForDownloadedItem(const DownloadNode::Ptr &node, bool isQuitApp)
{
    const auto item = node ? node->downloadItem() : nullptr;
    if (!item)
        return;
    // A failed row is reset to idle: its partial output goes to the trash and its output path is
    // cleared, and its view is not redrawn when the app is quitting. Busy rows ask their job to
    // stop, and idle and finished rows are left as they are.
    switch (item->taskStatus()) {
    case DownloadedItem::TaskFailed:
        item->setStatus(DownloadedItem::StatusPlain);
        DownloadedItem::deleteFileToTrash(item->covertedFilePath());
        item->setCovertedFilePath(QString());
        item->setTaskStatus(DownloadedItem::TaskNone);
        if (!isQuitApp) {
            item->setPercent(0);
            if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
                row->displayViewCtroller(item);
        }
        break;
    case DownloadedItem::TaskWaiting:
    case DownloadedItem::TaskRunning:
    case DownloadedItem::TaskPaused:
        if (const auto job = std::dynamic_pointer_cast<TBVideoConvertTask>(item->converterItem()))
            job->stop();
        break;
    default:
        break;
    }
}

void ConverterViewCtrl::downloadedItemWillDelete(const DownloadNode::Ptr &node)
{
    if (!node)
        return;
    // Removing the row also stops its job if it is busy.
    removeRows({node});
    refresh();
}

void ConverterViewCtrl::stopItems()
{
    // Only busy rows among the selection are stopped, and the list is redrawn once afterwards.
    for (const DownloadNode::Ptr &node : selectedNodes())
        if (isBusy(node))
            stopTaskItemForDownloadedItem(node, false);
    refresh();
}

void ConverterViewCtrl::downloadedItemAddToTransfer(const DownloadNode::Ptr &node)
{
    if (!node || !node->downloadItem())
        return;
    WKDataColleciton::share().collectTransferSourceFrom(QStringLiteral("Convert"));
    // Posts the item whatever its status; the menu's transfer action sends only finished rows.
    NotificationCenter::defaultCenter().post(NotificationNames::AddToTransferNotification,
                                             QVariantList{QVariant::fromValue(node->downloadItem())});
}

void ConverterViewCtrl::playWillStart(const DownloadNode::Ptr &node)
{
    QList<std::shared_ptr<DownloadedItem>> items;
    // The whole list goes to the player with the row's index, so it can step to neighbouring rows.
    for (const DownloadNode::Ptr &n : std::as_const(_converlist))
        items << n->downloadItem();
    const int index = int(_converlist.indexOf(node));
    if (index >= 0)
        openPlayer(items, index);
}

void ConverterViewCtrl::playVideo()
{
    const QList<int> rows = selectedRows();
    // Only the first selected row plays.
    if (!rows.isEmpty() && rows.first() < _converlist.size())
        playWillStart(_converlist[rows.first()]);
}

void ConverterViewCtrl::openPlayer(const QList<std::shared_ptr<DownloadedItem>> &items, int index)
{
    if (m_playerOpener) {
        m_playerOpener(items, index);
        return;
    }
    // A new player replaces any previous one.
    if (_player)
        delete _player.data();
    _player = new MTPreviewPlayerWndCtl(view() ? view()->window() : nullptr);
    _player->openMediaList(items, index);
}

// ---------------------------------------------------------------------------------------------
// Deleting rows (no file is touched but a stopped job's partial output)

void ConverterViewCtrl::removeRows(const QList<DownloadNode::Ptr> &rows)
{
    for (const DownloadNode::Ptr &node : rows) {
        // A row that goes takes its job along: the tool ends and the partial output goes away.
        if (isBusy(node))
            stopTaskItemForDownloadedItem(node, false);
        if (m_rows)
            m_rows->forgetRow(node);
        // Removing the row from _tmpConvList too keeps an open format sheet from converting a
        // deleted row.
        _converlist.removeAll(node);
        _tmpConvList.removeAll(node);
    }
}

void ConverterViewCtrl::deleteItems()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    if (selected.isEmpty())
        return;
    const QRect parent = m_view && m_view->window() ? m_view->window()->frameGeometry() : QRect();
    // A result of 0 from the confirmation means cancel.
    if (DeleteModalWindowCtr::showDeleteItemsTipHiddenCheck(parent) == 0)
        return;
    removeRows(selected);
    refresh();
}

void ConverterViewCtrl::deleteAll()
{
    if (_converlist.isEmpty())
        return;
    const QRect parent = m_view && m_view->window() ? m_view->window()->frameGeometry() : QRect();
    if (DeleteModalWindowCtr::showDeleteAllItemsTipHiddenCheck(parent) == 0)
        return;
    // Copied first because removeRows removes from _converlist while walking its argument.
    const QList<DownloadNode::Ptr> all = _converlist;
    removeRows(all);
    refresh();
}

void ConverterViewCtrl::deleteItemWithKeyDown(const Notification &n)
{
    // Deletes only when ListPageViews decides the key press belongs to this page's list.
    if (ListPageViews::isOwnDeleteKey(n, m_rows, m_view))
        deleteItems();
}

// ---------------------------------------------------------------------------------------------
// Other actions

void ConverterViewCtrl::openOutputFolder()
{
    const QString folder = convertedFolder();
    // Created first, so the folder can be opened before any conversion has run.
    QDir().mkpath(folder);
    FileManagerRequest::openFolder(folder);
}

void ConverterViewCtrl::showInFinder()
{
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    // With no selection this opens the output folder; with a selection, a finished first row shows
    // its converted file and any other row shows its source.
    if (selected.isEmpty()) {
        openOutputFolder();
        return;
    }
    const auto item = selected.first()->downloadItem();
    if (!item)
        return;
    FileManagerRequest::showFiles(
        {item->taskStatus() == DownloadedItem::TaskFinished ? item->covertedFilePath() : item->filePath()});
}

void ConverterViewCtrl::transfer()
{
    QVariantList items;
    for (const DownloadNode::Ptr &node : selectedNodes())
        if (statusIn(node, {DownloadedItem::TaskFinished}))
            items << QVariant::fromValue(node->downloadItem());
    WKDataColleciton::share().collectTransferSourceFrom(QStringLiteral("Convert"));
    NotificationCenter::defaultCenter().post(NotificationNames::AddToTransferNotification, items);
}

bool ConverterViewCtrl::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    // Enabled only for: convert with an idle or failed row selected, stop with a busy row, delete
    // with any selection, transfer with a finished row, show with at most one row and none
    // running, play with exactly one row, and delete all with a non-empty list; any other action
    // stays enabled.
    const QString name = item->objectName();
    const QList<DownloadNode::Ptr> selected = selectedNodes();
    auto any = [&](std::initializer_list<quint32> states) {
        return std::any_of(selected.begin(), selected.end(), [&](const DownloadNode::Ptr &n) { return statusIn(n, states); });
    };
    if (name == QLatin1String("convertItems:"))
        return any({DownloadedItem::TaskNone, DownloadedItem::TaskFailed});
    if (name == QLatin1String("stopItems:"))
        return std::any_of(selected.begin(), selected.end(), isBusy);
    if (name == QLatin1String("deleteItems:"))
        return !selected.isEmpty(); // a busy row is stopped first
    if (name == QLatin1String("transfer:"))
        return any({DownloadedItem::TaskFinished});
    if (name == QLatin1String("showInFinder:"))
        return selected.size() < 2 && !any({DownloadedItem::TaskRunning});
    if (name == QLatin1String("playVideo:"))
        return selected.size() == 1; // playback needs a row to start from
    if (name == QLatin1String("deleteAll:"))
        return !_converlist.isEmpty();
    return true;
}
