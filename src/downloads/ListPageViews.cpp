/*
 * Shared building blocks for list pages of download rows: a white page with a margin-free layout,
 * a toolbar with icon buttons, a guide shown over an empty list, and setup for the row table. It
 * also keeps the table's scroll offset and row heights in order and routes drag-and-drop events.
 * droppableRows installs the given filter on the table and its viewport, and filterListEvent is
 * written to be called from that filter. answerDrag answers drag enter and move events at once,
 * while the work of a drop is deferred through a zero-delay timer tied to a context object. The
 * drop's work therefore runs only after the drag exchange has ended, and not at all once the
 * context is gone.
 */
#include "downloads/ListPageViews.h"

#include "controls/MGHoverButton.h"
#include "controls/DownloadTableView.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "downloads/DownloadedRowHost.h"
#include "platform/DroppedFiles.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "shell/CommonFun.h"
#include "platform/MainBundle.h"
#include "shell/UIManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace ListPageViews {

QVBoxLayout *whitePageLayout(QWidget *root, const QString &objectName)
{
    root->setObjectName(objectName);
    // Without auto-fill, the palette's Window colour is never painted and the page would show
    // whatever lies behind it.
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    root->setPalette(pal);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void setupRowTable(QTableView *table)
{
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // The horizontal header is hidden, but its last-section stretch still applies, so the single
    // column always spans the viewport and row widgets take its full width.
    table->horizontalHeader()->setStretchLastSection(true);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows can have different heights (see setRowHeights), and per-pixel scrolling moves by pixels
    // instead of jumping a whole row at a time.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tracking delivers mouse moves without a button pressed, so rows can react to hovering.
    table->setMouseTracking(true);
}

bool clampScrollOffset(QTableView *table)
{
    QScrollBar *bar = table->verticalScrollBar();
    QHeaderView *header = table->verticalHeader();
    // end is the furthest offset that still fills the viewport with rows. For example, rows 400
    // high in all and a viewport 300 high give end = 100; rows shorter than the viewport give 0.
    const int end = qMax(0, header->length() - table->viewport()->height());
    const int before = bar->value();
    // Lowering the maximum makes QScrollBar pull its value down to the new maximum and emit
    // valueChanged; that change is what the return value reports.
    if (bar->maximum() > end)
        bar->setMaximum(end);
    // A header offset still past the end is set to the bar's now clamped value, so the drawn rows
    // and the bar agree.
    if (header->offset() > end)
        header->setOffset(bar->value());
    // Only a change of the bar's value counts; lowering the maximum alone returns false.
    return bar->value() != before;
}

std::pair<int, int> rowsInSight(const QTableView *table, int count, int minRowHeight)
{
    // An empty range: a loop from first to last runs zero times.
    if (count <= 0)
        return {0, -1};
    const int height = table->viewport()->height();
    int first = table->rowAt(0);
    int last = table->rowAt(height - 1);
    // rowAt answers -1 where no row lies at that height; counting then starts from row 0.
    if (first < 0)
        first = 0;
    // When the bottom edge lies below the last row, the list ends inside the viewport and its last
    // row is in sight.
    if (last < 0)
        last = count - 1;
    // Never more rows than the viewport can hold, whatever the table answered.
    last = qMin(last, first + height / qMax(minRowHeight, 1) + 1);
    // With a viewport 300 high, minRowHeight 60 and first row 10, the cap above is 10 + 300/60 + 1
    // = 16; with count 12 the pair becomes {10, 11}. A minRowHeight of zero or less counts as 1,
    // so there is no division by zero.
    return {first, qMin(last, count - 1)};
}

void setRowHeights(QTableView *table, const QList<int> &resetRows, int normalHeight, const QList<int> &tallRows,
                   int tallHeight)
{
    // A header that shows its updates places every section again after each single resize.
    QHeaderView *header = table->verticalHeader();
    // The caller's setting is restored afterwards, so a header the caller had already frozen stays
    // frozen.
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    const int count = header->count();
    // Rows at or past the header's count are skipped, so stale row numbers after a shrink do no
    // harm.
    for (int row : resetRows)
        if (row < count)
            header->resizeSection(row, normalHeight);
    // tallRows come second, so a row listed in both lists ends up tallHeight.
    for (int row : tallRows)
        if (row < count)
            header->resizeSection(row, tallHeight);
    header->setUpdatesEnabled(updates);
}

QHBoxLayout *toolBar(QWidget *root, const QString &objectName, QWidget **bar)
{
    auto *w = new QWidget(root);
    w->setObjectName(objectName);
    w->setFixedHeight(56);
    // The selector names the bar's own object, so the white background and bottom border apply to
    // the bar and not to the buttons placed in it.
    w->setStyleSheet(QStringLiteral("#%1{background:#FFFFFF;border-bottom:1px solid #E1E5E8;}").arg(objectName));
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    // bar may be null when the caller only needs the layout.
    if (bar)
        *bar = w;
    return layout;
}

MGHoverButton *toolButton(QWidget *bar, const QString &toolTip, const QString &slices, const QString &objectName)
{
    // The button is parented to bar but not added to any layout; the caller places it.
    auto *b = new MGHoverButton(bar);
    b->setObjectName(objectName);
    UIManager::setupHoverButtonThemeInMain(b, slices);
    b->setDrawMode(0);
    b->setToolTip(toolTip);
    b->setFixedSize(32, 32);
    return b;
}

QWidget *guideBox(QWidget *root, const QString &objectName, const QString &title, const QList<QPair<QString, QString>> &steps)
{
    auto *box = new QWidget(root);
    box->setObjectName(objectName);
    box->setAutoFillBackground(true);
    auto *guide = new QVBoxLayout(box);
    guide->setContentsMargins(40, 30, 40, 30);
    auto *heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("lblTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size:18px;color:#1F2933;"));
    // The stretches 1 above and 2 below place the content above centre. With 90 spare pixels, for
    // example, 30 go above and 60 below.
    guide->addStretch(1);
    guide->addWidget(heading);
    auto *row = new QHBoxLayout;
    // Each step becomes its own column of picture over text, placed side by side. With no steps,
    // only the title shows.
    for (const auto &[slice, text] : steps) {
        auto *column = new QVBoxLayout;
        auto *img = new QLabel(box);
        img->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInGuideMap(slice)));
        img->setAlignment(Qt::AlignCenter);
        auto *step = new QLabel(text, box);
        step->setAlignment(Qt::AlignCenter);
        step->setStyleSheet(QStringLiteral("color:#5F6B7A;font-size:13px;"));
        column->addWidget(img);
        column->addWidget(step);
        row->addLayout(column);
    }
    guide->addLayout(row);
    guide->addStretch(2);
    return box;
}

std::shared_ptr<DownloadedItemViewCtrl> rowOf(const DownloadNode::Ptr &node, DownloadedItemViewCtrlDelegate *page, quint32 displayType)
{
    // A missing node or a node without a download item gets no row at all.
    if (!node || !node->downloadItem())
        return nullptr;
    // A controller already on the node is reused as it is; page and displayType take effect only
    // when the controller is first created.
    if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
        return row;
    return DownloadedItemViewCtrl::create(node, page, displayType);
}

void addActions(QMenu *menu, const QList<MenuEntry> &entries)
{
    for (const MenuEntry &e : entries) {
        QAction *a = menu->addAction(e.title);
        a->setObjectName(e.objectName);
        // The menu is the connection's context, so the connection ends with the menu, and each
        // entry's run is stored in its own connection.
        QObject::connect(a, &QAction::triggered, menu, e.run);
    }
}

QString itemCountText(qsizetype count)
{
    // Zero or a negative count gives an empty string, not "0 items".
    if (count <= 0)
        return QString();
    // The placeholder is replaced after translation, so each language keeps "%d" wherever its word
    // order needs it. For example, a count of 3 yields "3 items".
    return MainBundle::localizedString("%d items").replace(QStringLiteral("%d"), QString::number(count));
}

QAction *actionNamed(const QMenu *menu, const QString &objectName)
{
    if (!menu)
        return nullptr;
    // The search is depth first: each action is checked before its submenu, and the first match in
    // that order is returned. A plain action's null menu ends the recursion at the null check.
    for (QAction *a : menu->actions()) {
        if (a->objectName() == objectName)
            return a;
        if (QAction *inner = actionNamed(a->menu(), objectName))
            return inner;
    }
    return nullptr;
}

void acceptAsCopy(QDropEvent *event)
{
    // A copy whatever the source proposes: a file manager that proposes a move would take the
    // dropped file away from where the user keeps it.
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // A source that offers no copy keeps whatever action it proposed.
        event->acceptProposedAction();
    }
}

bool answerDrag(QEvent *event, const std::function<bool(const QMimeData *mime)> &takes)
{
    // Drop events are left to the caller, as is every other event type.
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove)
        return false;
    // Drag enter and drag move events are both QDropEvent subclasses, so this cast holds for the
    // two types let through above.
    auto *drag = static_cast<QDropEvent *>(event);
    if (takes(drag->mimeData()))
        acceptAsCopy(drag);
    else
        drag->ignore();
    // True even when the drag was turned away, so the caller's filter stops the event there.
    return true;
}

namespace {

QString droppedText(const QMimeData *mime)
{
    if (!mime)
        return QString();
    // Addresses or files win over text: each one becomes a line of its own. A null mime gives an
    // empty string.
    if (mime->hasUrls() && !mime->urls().isEmpty()) {
        QStringList lines;
        for (const QUrl &url : mime->urls())
            lines << url.toString();
        return lines.join(u'\n');
    }
    return mime->hasText() ? mime->text() : QString();
}

} // namespace

bool handleAddressDrop(QObject *context, QEvent *event)
{
    // The pointer shows acceptance only while no modal window runs and the dragged content has
    // some non-blank text.
    if (answerDrag(event, [](const QMimeData *mime) { return !QApplication::activeModalWidget() && !droppedText(mime).trimmed().isEmpty(); }))
        return true;
    if (event->type() != QEvent::Drop)
        return false;
    auto *e = static_cast<QDropEvent *>(event);
    const QString text = droppedText(e->mimeData());
    // Taken by the pointer, then nothing to read at the drop (the program it came from gave
    // nothing, or ended): the page says so instead of a drop that does nothing.
    const bool offered = e->mimeData() && (e->mimeData()->hasUrls() || e->mimeData()->hasText());
    // The modal check is repeated because a modal window may have opened during the drag.
    if (QApplication::activeModalWidget() || !offered) {
        e->ignore();
        return true;
    }
    acceptAsCopy(e);
    // What the page says of it may wait for the user; the program the drag came from must not
    // wait with it.
    QTimer::singleShot(0, context, [text] { NotificationCenter::defaultCenter().post(NotificationNames::DragURLToMainApp, text); });
    return true;
}

bool handleFileDrop(QObject *context, QEvent *event, const std::function<bool(const QString &path)> &accepts,
                    const std::function<void(const QStringList &paths, const QStringList &refused)> &dropped)
{
    // Any file or address is taken in: what the list cannot use is named with its reason at the
    // drop, never turned away in silence by the pointer alone.
    if (answerDrag(event, [](const QMimeData *mime) {
            // Unlike address drops, only drags that carry addresses or files are taken; plain text
            // is turned away.
            return !QApplication::activeModalWidget() && mime && mime->hasUrls() && !mime->urls().isEmpty();
        }))
        return true;
    if (event->type() != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList local;
    QStringList elsewhere;
    if (drop->mimeData())
        for (const QUrl &u : drop->mimeData()->urls())
            (u.isLocalFile() ? local : elsewhere) << (u.isLocalFile() ? u.toLocalFile() : u.toString());
    acceptAsCopy(drop);
    // After the drop has ended: the box that names what was refused waits for the user (or a
    // quit), and the drag's own exchange must not run on under it, nor the program dragged from
    // wait with it.
    QTimer::singleShot(0, context, [local, elsewhere, accepts, dropped] {
        DroppedFiles::Taken taken = DroppedFiles::take(local, accepts);
        // The refused list is the local paths take turned down, followed by every non-local
        // address.
        dropped(taken.files, taken.refused + elsewhere);
    });
    return true;
}

QStringList importExtensions()
{
    QStringList types = CommonFun::convertAudioSupportTypes() + CommonFun::convertVideoSupportTypes();
    types.removeAll(QStringLiteral("m4p"));
    types.removeAll(QStringLiteral("m4b"));
    return types;
}

void detachRows(const QList<DownloadNode::Ptr> &nodes)
{
    // Each node must be non-null; nodes without a row controller are passed over.
    for (const DownloadNode::Ptr &node : nodes)
        if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
            row->setDelegate(nullptr);
}

void reloadWithGuide(DownloadedRowHost *rows, QWidget *guide, QMenu *menu, bool empty)
{
    // guide must be non-null whenever rows is given.
    if (!rows)
        return;
    rows->reload();
    DownloadTableView *table = rows->tableView();
    if (empty) {
        // Geometry is in parent coordinates, so this covers the table exactly only when the guide
        // and the table share a parent.
        guide->setGeometry(table->geometry());
        guide->show();
        // The guide is raised above the table in stacking order, otherwise the table would paint
        // over it.
        guide->raise();
        // While the guide covers the list, right-clicks bring up no menu.
        table->setMenu(nullptr);
    } else {
        guide->hide();
        table->setMenu(menu);
    }
}

void applyThumbnail(const QList<DownloadNode::Ptr> &nodes, const QString &thumbnailPath, const QString &videoPath)
{
    // One picture a file: every row of that file takes it.
    for (const DownloadNode::Ptr &node : nodes) {
        const auto item = node->downloadItem();
        // The match is on the exact path string; items of other files are left untouched.
        if (item && item->filePath() == videoPath) {
            item->setThumbnailPath(thumbnailPath);
            // Nodes without a row controller get the new thumbnail path, but nothing is redrawn.
            if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>())
                row->displayViewCtroller(item);
        }
    }
}

bool isOwnDeleteKey(const Notification &n, const DownloadedRowHost *rows, const QWidget *view)
{
    // The notification counts as this page's only when its object is this page's table; a null
    // rows never matches.
    if (rows && n.objectPointer() == rows->tableView())
        return true;
    // A null or hidden view stays silent.
    if (view && view->isVisible())
        QApplication::beep();
    return false;
}

bool filterListEvent(QObject *watched, QEvent *event, DownloadedRowHost *rows, QWidget *guide,
                     const std::function<bool(const QString &path)> &accepts,
                     const std::function<void(const QStringList &paths, const QStringList &refused)> &dropped)
{
    if (!rows)
        return false;
    if (watched == guide)
        return handleFileDrop(watched, event, accepts, dropped);
    QWidget *table = rows->tableView();
    if (watched == table) {
        // The event still goes on to the table (false is returned), while the guide follows the
        // table's new frame.
        if (guide && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            guide->setGeometry(table->geometry());
        return false;
    }
    // The list's viewport still sends events while the list is being destroyed, when it is
    // only a QWidget: ask it for its viewport only while it is still a scroll area.
    if (watched->parent() != table)
        return false;
    // Reached only for direct children of the table, so the viewport check below cannot match
    // anything else.
    const auto *area = qobject_cast<const QAbstractScrollArea *>(table);
    if (!area || watched != area->viewport())
        return false;
    return handleFileDrop(watched, event, accepts, dropped);
}

DownloadedRowHost *droppableRows(QWidget *root, QVBoxLayout *layout, const QList<DownloadNode::Ptr> &nodes,
                                 std::function<std::shared_ptr<DownloadedItemViewCtrl>(const DownloadNode::Ptr &)> rowFor,
                                 QObject *filter)
{
    auto *rows = new DownloadedRowHost(
        root, [&nodes]() -> const QList<DownloadNode::Ptr> & { return nodes; }, std::move(rowFor), filter);
    DownloadTableView *table = rows->tableView();
    table->setIsShowMenuWithEmptyTable(true);
    table->setAcceptDrops(true);
    // A scroll area receives drags on its viewport, so the viewport must accept drops too, not
    // only the table.
    table->viewport()->setAcceptDrops(true);
    // Drops arrive through the viewport filter, while the table filter sees its resizes and moves.
    table->viewport()->installEventFilter(filter);
    table->installEventFilter(filter); // the guide follows the list's size
    layout->addWidget(table, 1);
    return rows;
}

} // namespace ListPageViews
