/*
 * Builds gallery pages that capture the table-related controls in chosen states: tool bars, custom
 * table views, a download list painted by its own delegate, single cell delegates, header cells,
 * thumbnails, badges and scroll bars. Each page function makes fresh widgets and sets their state
 * either directly or through synthetic mouse events in a callback passed to GalleryBook::shoot.
 * Each function then closes its card with finishCard. tablePages stores the pixel ratio in
 * galleryRatio before any page runs, because glyphImage reads it for every slice lookup. The row
 * delegate's cached thumbnails keep whatever ratio was current at their first paint.
 */
#include "controls/CTBadge.h"
#include "controls/ControlSlices.h"
#include "controls/CustomizeScroller.h"
#include "controls/DownloadTableView.h"
#include "controls/ImageAndTextCell.h"
#include "controls/LinkTextFieldCell.h"
#include "controls/MGCustomScroller.h"
#include "controls/MTImageView.h"
#include "controls/MiddleTextAndInstallImageCell.h"
#include "controls/MiddleTextFieldCell.h"
#include "controls/PlainGlyphs.h"
#include "controls/QVCustomTableItemBottomLineView.h"
#include "controls/QVCustomTableLineView.h"
#include "controls/QVCustomTableSingleLineView.h"
#include "controls/QVCustomTableView.h"
#include "controls/QVTableHeaderView.h"
#include "controls/QVTableViewHeaderCell.h"
#include "controls/QVTableViewLineCell.h"
#include "controls/QVTableViewTokenCell.h"
#include "controls/QVToolBar.h"
#include "controls/QVToolBarItem.h"
#include "controls/TableViewCheckCell.h"
#include "controls/gallery/GalleryBook.h"
#include "controls/slices/SlicesManager.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

// Builds a left-button mouse event at the widget-local point p and delivers it synchronously with
// sendEvent. A release reports NoButton as the held-buttons state, since the button is no longer
// down; press and move report LeftButton as held.
void mouse(QWidget *w, QEvent::Type type, const QPointF &p)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Shared green used for the tool bar background, the selected tab label, and the green badge.
const QColor Accent(32, 192, 91);
const QColor Ink(31, 41, 51);
const QColor Muted(95, 107, 122);
// Sheet name passed as the second argument of glyphImage for the table art, and set as the image
// name on the tool bar items.
const QString Art = QStringLiteral("TableArt");

// Pictures at the gallery's pixel ratio, so rows and thumbnails stay sharp.
qreal galleryRatio = 2;

// Looks the slice up by name in the given sheet of the default SlicesManager, always at the
// current galleryRatio.
QImage glyphImage(const QString &slice, const QString &sheet = QStringLiteral("mainform"))
{
    return SlicesManager::defaultManager().sliceNamed(slice, sheet, galleryRatio);
}

// ------------------------------------------------------------------ tool bar

QVToolBar *pageBar()
{
    // Each call makes a new five-item bar, so state set for one shot never leaks into another.
    // Items get tags 0 to 4 in the order of names, so tag 3 is Transfer and tag 4 is Online.
    // names, icons and the loop bound of 5 must stay the same length.
    auto *bar = new QVToolBar;
    bar->setBackgroundColor(Accent);
    bar->setItemSize(QSizeF(100, 80));
    const char *names[] = {"Download", "Record", "Convert", "Transfer", "Online"};
    const int icons[] = {111, 113, 109, 115, 117};
    QFont label = QApplication::font();
    label.setPixelSize(12);
    // The bold copy is the font used for a selected item's label.
    QFont bold = label;
    bold.setBold(true);
    for (int i = 0; i < 5; ++i) {
        auto *item = new QVToolBarItem(QString::fromLatin1(names[i]));
        item->setLabel(QString::fromLatin1(names[i]));
        item->setTag(i);
        item->setImagePosition(5);
        item->setImageHorMargin(10);
        // icons[i] picks the slice "mainform-<n>" for the item of the same index in names.
        item->setImage(glyphImage(QStringLiteral("mainform-%1").arg(icons[i])));
        item->setImageName(Art);
        item->setHoverSliceName(QStringLiteral("toolbar-item-hover"));
        item->setDownSliceName(QStringLiteral("toolbar-item-selected"));
        item->setLabelColor(QColor(255, 255, 255, 215));
        item->setLabelFont(label);
        item->setSelectedFont(bold);
        bar->addItem(item);
    }
    return bar;
}

void toolBars(GalleryBook &book)
{
    const QString c = QStringLiteral("QVToolBar");
    // Width is one 100-wide item. Height is five items of 80 plus 20: 5 × 80 + 20 = 420.
    const QSize size(100, 5 * 80 + 20);
    // Every item in one state.
    const QStringList states = {QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("pressed"),
                                QStringLiteral("selected"), QStringLiteral("new"), QStringLiteral("disabled")};
    // Every state gets its own fresh bar. "normal" matches none of the branches below, so its
    // items keep their defaults.
    for (const QString &state : states) {
        QVToolBar *bar = pageBar();
        for (QVToolBarItem *item : bar->allBarItem()) {
            if (state == QLatin1String("hover"))
                item->setMouseOver(true);
            else if (state == QLatin1String("pressed"))
                item->setMouseDown(true), item->setMouseOver(true);
            else if (state == QLatin1String("selected"))
                item->setSelected(true);
            else if (state == QLatin1String("new"))
                item->setNewOrHot(true);
            else if (state == QLatin1String("disabled"))
                item->setEnabled(false);
        }
        book.shoot(c, state, bar, size);
    }
    // The main window's bar as it is used: Download selected, the pointer over Convert, a new
    // mark on Transfer and Online switched off; driven by real events.
    QVToolBar *bar = pageBar();
    // Per pageBar's tag order, tag 3 is Transfer and tag 4 is Online, matching the comment above.
    bar->toolBarItemWithTag(3)->setNewOrHot(true);
    bar->toolBarItemWithTag(4)->setEnabled(false);
    // The callback first repaints, then sends a press and release at y 40, which falls inside the
    // first 80-high item (Download). It then sends an enter and a move at y 200, inside the third
    // item, which spans 160 to 240 (Convert).
    book.shoot(c, QStringLiteral("in-use"), bar, size, [](QWidget *w) {
        auto *b = static_cast<QVToolBar *>(w);
        b->repaint();
        mouse(b, QEvent::MouseButtonPress, QPointF(50, 40));
        mouse(b, QEvent::MouseButtonRelease, QPointF(50, 40));
        const QPointF p(50, 200);
        // The enter event is sent before the move, in the order a real pointer would produce.
        QEnterEvent enter(p, p, b->mapToGlobal(p));
        QApplication::sendEvent(b, &enter);
        QMouseEvent move(QEvent::MouseMove, p, b->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &move);
    });
    // A row of text items: image left of the label.
    auto *row = new QVToolBar;
    row->setDirectionMode(1);
    row->setItemSpace(4);
    row->setBackgroundColor(QColor(244, 246, 248));
    for (int i = 0; i < 3; ++i) {
        auto *item = new QVToolBarItem(QStringLiteral("tab%1").arg(i));
        // The label is picked by index from a three-entry list, so the loop count of 3 must match
        // it.
        item->setLabel(QStringList{QStringLiteral("Downloading"), QStringLiteral("Finished"), QStringLiteral("Record")}[i]);
        item->setImagePosition(4);
        item->setImageName(QStringLiteral("mainform"));
        item->setDrawMode(1);
        item->setNormalSliceName(QStringLiteral("mainform-476"));
        item->setHoverSliceName(QStringLiteral("mainform-477"));
        item->setDownSliceName(QStringLiteral("mainform-56"));
        item->setLabelColor(Ink);
        item->setSelectedLabelColor(Accent);
        row->addItem(item);
    }
    row->selectItemWithTag(0);
    row->toolBarItemWithTag(0)->setTag(0);
    row->selectItemWithItemIdentifier(QStringLiteral("tab0"));
    // The second tab is shown hovered next to the selected first one.
    row->toolBarItemWithIdentifier(QStringLiteral("tab1"))->setMouseOver(true);
    book.shoot(c, QStringLiteral("row-image-below"), row, QSize(340, 32));
    // Called once, after all shots of the tool bar card.
    book.finishCard(c);
}

// ------------------------------------------------------------------ tables


QStandardItemModel *downloadsModel(QObject *parent)
{
    // Starts with no rows and five columns. The model is parented to the table, so it is destroyed
    // along with the table.
    auto *model = new QStandardItemModel(0, 5, parent);
    model->setHorizontalHeaderLabels({QStringLiteral(""), QStringLiteral("Name"), QStringLiteral("Format"),
                                      QStringLiteral("Size"), QStringLiteral("Status")});
    // A progress above 100 marks a finished row. The rows use 101 for that, and 0 to 99 for ones
    // still running.
    struct Row { const char *name; const char *format; const char *size; int progress; bool checked; };
    const Row rows[] = {
        {"Mountain lake at dawn", "MP4", "212.4 MB", 101, true},
        {"City lights time-lapse", "MKV", "1.2 GB", 64, false},
        {"Interview, part 2", "MP3", "18.9 MB", 0, true},
        {"Cooking class: bread", "WEBM", "96.0 MB", 101, false},
        {"Road trip playlist", "M4A", "7.1 MB", 23, false},
        {"Keynote 2026", "MOV", "640.2 MB", 101, false},
    };
    for (const Row &r : rows) {
        auto *check = new QStandardItem;
        check->setCheckable(true);
        check->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
        auto *name = new QStandardItem(QString::fromUtf8(r.name));
        // Every name cell carries the same site glyph in DecorationRole.
        name->setData(glyphImage(QStringLiteral("table-site"), Art), Qt::DecorationRole);
        auto *format = new QStandardItem(QString::fromLatin1(r.format));
        auto *size = new QStandardItem(QString::fromLatin1(r.size));
        size->setData(int(Qt::AlignHCenter), Qt::TextAlignmentRole);
        size->setForeground(Muted);
        // A progress above 100 reads "Done", otherwise "<n> %". For example, 64 gives "64 %" and
        // 101 gives "Done"; exactly 100 would still read "100 %".
        auto *status = new QStandardItem(r.progress > 100 ? QStringLiteral("Done") : QStringLiteral("%1 %").arg(r.progress));
        // The raw number is kept in ProgressRole so the status delegate can draw from it, separate
        // from the display text.
        status->setData(r.progress, TableCellRoles::ProgressRole);
        status->setForeground(Muted);
        model->appendRow({check, name, format, size, status});
    }
    // Stores a column identifier in ColumnIdentifierRole for each header. "name" is the identifier
    // that dressTable passes to setHeaderTextMarginLeft.
    for (int c = 0; c < 5; ++c)
        model->setHeaderData(c, Qt::Horizontal, QStringList{"check", "name", "format", "size", "status"}[c],
                             TableCellRoles::ColumnIdentifierRole);
    return model;
}

// Expects a model with the five columns from downloadsModel. Columns 0 to 4 get the check, name,
// token, size and status delegates, all parented to the table. Sections 0 to 3 are set to 40, 250,
// 90 and 100 wide, and the last section stretches to fill the rest.
void dressTable(QVCustomTableView *table, QStandardItemModel *model)
{
    // The model goes in first because the section resizes and per-column delegates below refer to
    // header sections, which only exist once a model supplies the columns.
    table->setModel(model);
    table->awakeFromNib();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    // Rows are 40 high. customTables sizes its shots from this same 40.
    table->verticalHeader()->setDefaultSectionSize(40);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setHeaderNeedDrawDivider(false);
    table->setHeaderNeedDrawTopLine(false);
    table->setHeaderTextColor(Muted);
    table->setHeaderTextMarginLeft(6, QStringLiteral("name"));
    table->setItemDelegateForColumn(0, new TableViewCheckCell(table));
    auto *name = new MiddleTextAndImageCell(table);
    name->setDirect(1);
    table->setItemDelegateForColumn(1, name);
    table->setItemDelegateForColumn(2, new QVTableViewTokenCell(table));
    auto *size = new MiddleTextFieldCell(table);
    table->setItemDelegateForColumn(3, size);
    auto *status = new MiddleTextAndInstallImageCell(table);
    status->setImage(glyphImage(QStringLiteral("table-install"), Art));
    status->setInstallImage(glyphImage(QStringLiteral("table-install"), Art));
    table->setItemDelegateForColumn(4, status);
    table->horizontalHeader()->resizeSection(0, 40);
    table->horizontalHeader()->resizeSection(1, 250);
    table->horizontalHeader()->resizeSection(2, 90);
    table->horizontalHeader()->resizeSection(3, 100);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator is shown ascending on the Name column.
    table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
}

void selectRows(QTableView *table, const QList<int> &rows)
{
    // Each index selects its whole row and adds to the current selection, so several calls
    // accumulate.
    for (int r : rows)
        table->selectionModel()->select(table->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void customTables(GalleryBook &book)
{
    const QString c = QStringLiteral("QVCustomTableView");
    // 26 + 6 × 40 + 20 = 286: six rows of 40, matching the six rows in downloadsModel and the
    // section size set in dressTable.
    const QSize size(620, 26 + 6 * 40 + 20);
    {
        auto *table = new QVCustomTableView;
        dressTable(table, downloadsModel(table));
        book.shoot(c, QStringLiteral("populated"), table, size);
    }
    {
        auto *table = new QVCustomTableView;
        dressTable(table, downloadsModel(table));
        selectRows(table, {1, 2});
        // Marks row 4, "Road trip playlist", as the playing row.
        table->setPlayIndex(4);
        book.shoot(c, QStringLiteral("selected-and-playing"), table, size, [](QWidget *w) {
            auto *t = static_cast<QVCustomTableView *>(w);
            // Sent to the viewport with no button held, so the table receives it as plain hover
            // movement.
            QMouseEvent move(QEvent::MouseMove, QPointF(300, 26 + 5 * 40 + 20), QPointF(), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(t->viewport(), &move);
        });
    }
    {
        auto *table = new QVCustomTableView;
        auto *model = downloadsModel(table);
        // Rows are removed before dressTable, so the table gets its header, columns and delegates
        // but no data, which is the case the empty-row image is set for.
        model->removeRows(0, model->rowCount());
        dressTable(table, model);
        table->setEmptyRowImage(glyphImage(QStringLiteral("downlaod1"), QStringLiteral("Guidancemap")));
        book.shoot(c, QStringLiteral("empty"), table, size);
    }
    {
        auto *table = new QVCustomTableLineView;
        dressTable(table, downloadsModel(table));
        // dressTable switches alternating colours on, so this call has to come after it to take
        // effect.
        table->setAlternatingRowColors(false);
        table->setDrawLine(true);
        book.shoot(c, QStringLiteral("line-view-odd-rows"), table, size);
    }
    {
        auto *table = new QVCustomTableSingleLineView;
        dressTable(table, downloadsModel(table));
        table->setAlternatingRowColors(false);
        // The single row selected is index 3, "Cooking class: bread".
        selectRows(table, {3});
        book.shoot(c, QStringLiteral("single-line-view"), table, size);
    }
    {
        auto *table = new QVCustomTableItemBottomLineView;
        dressTable(table, downloadsModel(table));
        table->setAlternatingRowColors(false);
        // This overrides dressTable's divider setting, and the gradient below fills the header.
        table->setHeaderNeedDrawDivider(true);
        QLinearGradient g;
        g.setColorAt(0, QColor(250, 251, 252));
        g.setColorAt(1, QColor(236, 239, 242));
        table->setHeaderBackgroundGradient(g);
        book.shoot(c, QStringLiteral("bottom-line-view-gradient-header"), table, size);
    }
    book.finishCard(c);
}

// A row of the running-downloads list, painted by a delegate: thumbnail, title, progress.
class DownloadRowDelegate : public TableCellDelegate
{
public:
    using TableCellDelegate::TableCellDelegate;
    // Paints the whole row in layers. First the background (green tint when highlighted, grey on
    // hover, white otherwise) and a 1-pixel bottom rule. Then a 126×70 thumbnail centred
    // vertically 14 in from the left, the title, a rounded progress bar, and a status line to the
    // right of the bar.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRectF r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, isHighlighted(option) ? QColor(231, 247, 237) : (option.state & QStyle::State_MouseOver) ? QColor(247, 249, 250) : QColor(Qt::white));
        p->fillRect(QRectF(r.x(), r.bottom() - 1, r.width(), 1), QColor(230, 234, 238));
        // Static, so both thumbnails are built once at the first paint using galleryRatio as it is
        // then. Rows alternate between them by parity.
        static const QImage thumbs[] = {MTImageView::roundedThumbnail(glyphImage(QStringLiteral("mainform-595")), galleryRatio),
                                        MTImageView::roundedThumbnail(glyphImage(QStringLiteral("mainform-663")), galleryRatio)};
        const QImage &thumb = thumbs[index.row() % 2];
        // The thumbnail is centred vertically. With rows of 84, it sits (84 − 70) / 2 = 7 below
        // the row's top.
        const QRectF tr(r.x() + 14, r.y() + (r.height() - 70) / 2, 126, 70);
        p->drawImage(tr, thumb);
        // Only the third row (index 2) gets the 16×16 mark, placed 4 points inside the thumbnail's
        // bottom-right corner.
        if (index.row() == 2) {
            const QImage mark = glyphImage(QStringLiteral("mainform-134"));
            p->drawImage(QRectF(tr.right() - 20, tr.bottom() - 20, 16, 16), mark);
        }
        QFont f = option.font;
        f.setPixelSize(14);
        p->setFont(f);
        p->setPen(QColor(31, 41, 51));
        PlainGlyphs::drawText(*p, QRectF(tr.right() + 16, r.y() + 18, r.width() - 320, 20), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data().toString());
        const int progress = index.data(TableCellRoles::ProgressRole).toInt();
        // The bar starts 16 right of the thumbnail. On a 620-wide row it is 620 − 330 = 290 long
        // and 6 high.
        const QRectF bar(tr.right() + 16, r.y() + 50, r.width() - 330, 6);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(230, 234, 238));
        p->drawRoundedRect(bar, 3, 3);
        p->setBrush(QColor(32, 192, 91));
        // The fill width is the bar width times progress / 100. For example, 64 on a 290-wide bar
        // gives 185.6.
        p->drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * progress / 100.0, bar.height())), 3, 3);
        f.setPixelSize(12);
        p->setFont(f);
        p->setPen(QColor(95, 107, 122));
        PlainGlyphs::drawText(*p, QRectF(bar.right() + 12, r.y() + 40, 120, 24), Qt::AlignLeft | Qt::AlignVCenter,
                              progress >= 100 ? QStringLiteral("Finished") : QStringLiteral("%1 %  ·  2.4 MB/s").arg(progress));
        p->restore();
    }
};

void downloadTables(GalleryBook &book)
{
    const QString c = QStringLiteral("DownloadTableView");
    auto *table = new DownloadTableView;
    // A single-column model parented to the table. The delegate paints every part of the row from
    // that one column.
    auto *model = new QStandardItemModel(0, 1, table);
    const char *titles[] = {"Mountain lake at dawn", "City lights time-lapse", "Road trip playlist — track 3",
                            "Interview, part 2", "Keynote 2026"};
    // Progress values run parallel to titles by index, and the loop bound of 5 must match both
    // arrays.
    const int progress[] = {100, 64, 23, 87, 5};
    for (int i = 0; i < 5; ++i) {
        auto *item = new QStandardItem(QString::fromUtf8(titles[i]));
        item->setData(progress[i], TableCellRoles::ProgressRole);
        model->appendRow(item);
    }
    table->setModel(model);
    table->setItemDelegate(new DownloadRowDelegate(table));
    table->verticalHeader()->setDefaultSectionSize(84);
    table->horizontalHeader()->setStretchLastSection(true);
    // QAbstractScrollArea takes ownership of the scroller it is given.
    table->setVerticalScrollBar(new MGCustomScroller(Qt::Vertical));
    selectRows(table, {1});
    // Five rows of 84 need 420, but the shot is 4 × 84 = 336 high, so the list overflows and the
    // custom scroll bar has something to show.
    book.shoot(c, QStringLiteral("populated"), table, QSize(620, 4 * 84));
    book.finishCard(c);
}

// ------------------------------------------------------------------ header, cells, badges

// Paints one delegate per state, side by side.
class CellStrip : public QWidget
{
public:
    // The delegate is reparented to the strip, so it is destroyed with it. The items become rows
    // of the strip's own model, which owns them. The selected list is indexed by row.
    CellStrip(QStyledItemDelegate *cell, QList<QStandardItem *> items, QList<bool> selected, const QSize &cellSize)
        : m_cell(cell), m_selected(std::move(selected)), m_size(cellSize)
    {
        m_cell->setParent(this);
        for (QStandardItem *item : items)
            m_model.appendRow(item);
    }
    // The given row is painted without State_Enabled. The default of -1 leaves every row enabled.
    void setDisabledRow(int row) { m_disabled = row; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        for (int i = 0; i < m_model.rowCount(); ++i) {
            QStyleOptionViewItem option;
            // Cells are laid out left to right with a 12-point gap. For a width of 160 they start
            // at x 0, 172 and 344, which is why the shots are sized 3 × 172.
            option.rect = QRect(QPoint(i * (m_size.width() + 12), 0), m_size);
            option.state = i == m_disabled ? QStyle::State_None : QStyle::State_Enabled;
            // value() returns false for indices past the end, so an empty selected list means
            // nothing is selected.
            if (m_selected.value(i))
                option.state |= QStyle::State_Selected;
            option.font = font();
            option.palette = palette();
            p.save();
            // The clip keeps each delegate inside its own cell. Unselected cells get a pale ground
            // first, while selected ones are left to the delegate.
            p.setClipRect(option.rect);
            if (!m_selected.value(i))
                p.fillRect(option.rect, QColor(250, 251, 252));
            m_cell->paint(&p, option, m_model.index(i, 0));
            p.restore();
        }
    }

private:
    QStyledItemDelegate *m_cell;
    QStandardItemModel m_model;
    QList<bool> m_selected;
    QSize m_size;
    int m_disabled = -1;
};

// Makes a checkable item with only a check state, the data TableViewCheckCell draws.
QStandardItem *checked(bool on)
{
    auto *item = new QStandardItem;
    item->setCheckable(true);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Makes an item with display text plus ProgressRole, the same pairing the status column uses.
QStandardItem *withProgress(const QString &text, int progress)
{
    auto *item = new QStandardItem(text);
    item->setData(progress, TableCellRoles::ProgressRole);
    return item;
}

void cells(GalleryBook &book)
{
    const QString c = QStringLiteral("TableCells");
    const QImage site = glyphImage(QStringLiteral("table-site"), Art);
    {
        auto *cell = new ImageAndTextCell;
        cell->setImage(glyphImage(QStringLiteral("mainform-145")));
        cell->setHighlightImage(glyphImage(QStringLiteral("mainform-145")));
        // Three cells: plain, selected (the second one), and a third whose DecorationRole holds a
        // null image.
        book.shoot(c, QStringLiteral("ImageAndTextCell-normal-selected-group"),
                   new CellStrip(cell, {new QStandardItem(QStringLiteral("Downloads")), new QStandardItem(QStringLiteral("Converted")),
                                        [] { auto *g = new QStandardItem(QStringLiteral("PLAYLISTS")); g->setData(QImage(), Qt::DecorationRole); return g; }()},
                                 {false, true, false}, QSize(160, 40)),
                   QSize(3 * 172, 40));
    }
    {
        auto *cell = new MiddleTextAndInstallImageCell;
        cell->setImage(site);
        cell->setInstallImage(glyphImage(QStringLiteral("table-install"), Art));
        // Each item gets its progress plus the install glyph as decoration. The values 0, 40, 100
        // and 101 cover the start, the middle, exactly 100 and the above-100 finished case.
        auto mk = [&](const QString &t, int p) {
            QStandardItem *item = withProgress(t, p);
            item->setData(glyphImage(QStringLiteral("table-install"), Art), Qt::DecorationRole);
            return item;
        };
        book.shoot(c, QStringLiteral("InstallImageCell-pie-0-40-100-101"),
                   new CellStrip(cell, {mk("Starting", 0), mk("Installing", 40), mk("Finishing", 100), mk("Installed", 101)},
                                 {}, QSize(150, 44)),
                   QSize(4 * 162, 44));
    }
    {
        auto *cell = new MiddleTextAndImageCell;
        cell->setImage(site);
        auto *after = new MiddleTextAndImageCell;
        after->setImage(site);
        // Same image as cell, but a different setDirect value, shot separately so the two layouts
        // can be compared.
        after->setDirect(0);
        book.shoot(c, QStringLiteral("MiddleTextAndImageCell-before"),
                   new CellStrip(cell, {new QStandardItem(QStringLiteral("youtube.com")), new QStandardItem(QStringLiteral("vimeo.com"))},
                                 {false, true}, QSize(160, 36)),
                   QSize(2 * 172, 36));
        book.shoot(c, QStringLiteral("MiddleTextAndImageCell-after"),
                   new CellStrip(after, {new QStandardItem(QStringLiteral("youtube.com"))}, {}, QSize(160, 36)), QSize(160, 36));
    }
    {
        auto *cell = new QVTableViewTokenCell;
        auto *centred = new QStandardItem(QStringLiteral("MP4"));
        centred->setData(int(Qt::AlignHCenter), Qt::TextAlignmentRole);
        book.shoot(c, QStringLiteral("TokenCell-short-long-selected"),
                   new CellStrip(cell, {new QStandardItem(QStringLiteral("TS")), new QStandardItem(QStringLiteral("1080p H.264")),
                                        new QStandardItem(QStringLiteral("WEBM"))},
                                 {false, false, true}, QSize(110, 30)),
                   QSize(3 * 122, 30));
    }
    {
        auto *cell = new TableViewCheckCell;
        // Four 40-wide cells alternating on and off. setDisabledRow(2) below turns the third one,
        // a checked item, into the disabled case.
        auto *strip = new CellStrip(cell, {checked(true), checked(false), checked(true), checked(false)}, {}, QSize(40, 30));
        strip->setDisabledRow(2);
        book.shoot(c, QStringLiteral("TableViewCheckCell-on-off-disabled"), strip, QSize(4 * 52, 30));
    }
    {
        auto *cell = new QVTableViewLineCell;
        // An alpha of 90 out of 255 makes the line's fill translucent over the pale cell ground.
        cell->setBackgroundColor(QColor(32, 192, 91, 90));
        book.shoot(c, QStringLiteral("QVTableViewLineCell-translucent"),
                   new CellStrip(cell, {new QStandardItem}, {}, QSize(200, 20)), QSize(200, 20));
    }
    {
        auto *cell = new MiddleTextFieldCell;
        cell->setPlaceholder(QStringLiteral("No title"));
        auto *centred = new QStandardItem(QStringLiteral("Centred"));
        centred->setData(int(Qt::AlignHCenter), Qt::TextAlignmentRole);
        book.shoot(c, QStringLiteral("MiddleTextFieldCell-left-centred-placeholder"),
                   new CellStrip(cell, {new QStandardItem(QStringLiteral("Left aligned")), centred, new QStandardItem}, {},
                                 QSize(140, 36)),
                   QSize(3 * 152, 36));
    }
    {
        auto *cell = new LinkTextFieldCell;
        // Every item carries the same LinkRole target. A default-constructed QColor is invalid, so
        // the third item keeps no foreground of its own.
        auto link = [](const QString &t, const QColor &color) {
            auto *item = new QStandardItem(t);
            item->setData(QStringLiteral("https://example.invalid/faq"), TableCellRoles::LinkRole);
            if (color.isValid())
                item->setForeground(color);
            return item;
        };
        book.shoot(c, QStringLiteral("LinkTextFieldCell-link-pressed-selected"),
                   new CellStrip(cell, {link(QStringLiteral("Read the FAQ"), QColor(32, 192, 91)), link(QStringLiteral("Read the FAQ"), Qt::red),
                                        link(QStringLiteral("Read the FAQ"), QColor())},
                                 {false, false, true}, QSize(140, 30)),
                   QSize(3 * 152, 30));
    }
    book.finishCard(c);
}

// Draws header cells side by side at equal widths. For example, three cells in 420 get 140 each,
// and two get 210. Membership in the highlighted list picks the highlight flag per cell, and a
// sorted index of -1 draws no sort indicator.
class HeaderStrip : public QWidget
{
public:
    explicit HeaderStrip(QList<QVTableViewHeaderCell> cells, QList<int> highlighted = {}, int sorted = -1, bool ascending = true)
        : m_cells(std::move(cells)), m_highlighted(std::move(highlighted)), m_sorted(sorted), m_ascending(ascending)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const qreal w = qreal(width()) / m_cells.size();
        for (int i = 0; i < m_cells.size(); ++i) {
            const QRectF r(i * w, 0, w, height());
            // Each cell draws its own background and text first; the sort indicator is then drawn
            // on top of the one sorted cell.
            m_cells[i].draw(&p, r, m_highlighted.contains(i));
            if (i == m_sorted)
                m_cells[i].drawSortIndicator(&p, r, m_ascending);
        }
    }

private:
    QList<QVTableViewHeaderCell> m_cells;
    QList<int> m_highlighted;
    int m_sorted;
    bool m_ascending;
};

void headers(GalleryBook &book)
{
    const QString c = QStringLiteral("QVTableViewHeaderCell");
    // The grey page colour applies to this card's shots only. It is set back to white before
    // finishCard, so later pages are not affected.
    book.setPageColor(QColor(226, 231, 236));
    // Turning on the divider also gives the cell the light vertical gradient, so "divider" shots
    // always show both together.
    auto cell = [](const QString &t, bool divider, bool top) {
        QVTableViewHeaderCell h(t);
        h.setDrawDivider(divider);
        h.setDrawTopLine(top);
        h.setHeadTextColor(QColor(95, 107, 122));
        if (divider) {
            QLinearGradient g;
            g.setColorAt(0, QColor(250, 251, 252));
            g.setColorAt(1, QColor(236, 239, 242));
            h.setBackgroundGradient(g);
        }
        return h;
    };
    book.shoot(c, QStringLiteral("flat"), new HeaderStrip({cell("Name", false, false), cell("Size", false, false), cell("Status", false, false)}),
               QSize(420, 26));
    book.shoot(c, QStringLiteral("flat-top-line-sorted-ascending"),
               new HeaderStrip({cell("Name", false, true), cell("Size", false, true), cell("Status", false, true)}, {}, 0, true),
               QSize(420, 26));
    book.shoot(c, QStringLiteral("divider-gradient-sorted-descending"),
               new HeaderStrip({cell("Name", true, true), cell("Size", true, true), cell("Status", true, true)}, {}, 1, false),
               QSize(420, 26));
    book.shoot(c, QStringLiteral("divider-highlighted"),
               new HeaderStrip({cell("Name", true, true), cell("Size", true, true), cell("Status", true, true)}, {1}), QSize(420, 26));
    // Header cells are values, so these copies are changed after cell() returns without affecting
    // the strips shot above.
    QVTableViewHeaderCell margin = cell("Name, margin 20", false, false);
    margin.setHeadTextMarginLeft(20);
    QVTableViewHeaderCell image = cell("", false, false);
    image.setHeadImage(glyphImage(QStringLiteral("mainform-461")));
    book.shoot(c, QStringLiteral("margin-and-image"), new HeaderStrip({margin, image}), QSize(420, 26));
    book.setPageColor(Qt::white);
    book.finishCard(c);
}

class ImageShow : public QWidget
{
public:
    // Holds one image and a background fill, which defaults to transparent.
    explicit ImageShow(QImage image, const QColor &back = Qt::transparent) : m_image(std::move(image)), m_back(back) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_back);
        const QSizeF s = ControlSlices::pointSize(m_image);
        // The image is centred at its point size from ControlSlices::pointSize, not its pixel
        // size, so high-ratio art draws at its logical size.
        p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
    }

private:
    QImage m_image;
    QColor m_back;
};

void thumbnailsAndBadges(GalleryBook &book, qreal ratio)
{
    // 126×70 is the same thumbnail size that DownloadRowDelegate uses.
    const QString t = QStringLiteral("MTImageView");
    auto *thumb = new MTImageView;
    thumb->setImage(glyphImage(QStringLiteral("mainform-595")));
    book.shoot(t, QStringLiteral("thumbnail"), thumb, QSize(126, 70));
    auto *child = new MTImageView;
    child->setImage(glyphImage(QStringLiteral("mainform-663")));
    child->setIsChildrenNode(true);
    book.shoot(t, QStringLiteral("playlist-member"), child, QSize(126, 70));
    book.finishCard(t);

    const QString c = QStringLiteral("CTBadge");
    // One default badge renders every small label, from one digit up to six.
    CTBadge badge;
    for (const char *label : {"7", "42", "123", "1234", "12345", "123456"})
        book.shoot(c, QStringLiteral("small-%1").arg(QLatin1String(label)),
                   new ImageShow(badge.badgeOfSize(CTBadge::SmallSize, QString::fromLatin1(label), ratio)), QSize(60, 30));
    book.shoot(c, QStringLiteral("large-infinity"), new ImageShow(badge.badgeOfSize(CTBadge::LargeSize, CTBadge::stringForValue(100000), ratio)),
               QSize(80, 56));
    book.shoot(c, QStringLiteral("large-green-99"),
               new ImageShow(CTBadge::badgeWithColor(Accent, Qt::white).badgeOfSize(CTBadge::LargeSize, QStringLiteral("99"), ratio)),
               QSize(80, 56));
    // The drag picture of three rows.
    auto *table = new QVCustomTableView;
    // The provider ignores the row list and always returns the same fixed image. It is 260×44
    // points drawn at a fixed ratio of 2, so 520×88 pixels, independent of galleryRatio.
    table->setDragImageProvider([](const QList<int> &) {
        QImage img(QSize(260, 44) * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(213, 218, 224));
        p.setBrush(Qt::white);
        // Half-point offsets put the 1-point antialiased stroke on pixel centres.
        p.drawRoundedRect(QRectF(0.5, 12.5, 240, 31), 6, 6);
        p.setPen(QColor(31, 41, 51));
        PlainGlyphs::drawText(p, QRectF(12, 12, 220, 32), Qt::AlignVCenter, QStringLiteral("Mountain lake at dawn"));
        return img;
    });
    // The image is taken as a value before the table is deleted, so the shot no longer depends on
    // the table.
    const QImage drag = table->dragImageForRows({0, 1, 2});
    delete table;
    book.shoot(c, QStringLiteral("drag-image-three-rows"), new ImageShow(drag), QSize(270, 50));
    book.finishCard(c);
}

void scrollers(GalleryBook &book)
{
    const QString c = QStringLiteral("MGCustomScroller");
    // Each call gives a new scroller over 0 to 100, with a page of 30 and the value 30.
    auto make = [](Qt::Orientation o) {
        auto *s = new MGCustomScroller(o);
        s->setRange(0, 100);
        s->setPageStep(30);
        s->setValue(30);
        return s;
    };
    book.shoot(c, QStringLiteral("vertical"), make(Qt::Vertical), QSize(14, 160));
    book.shoot(c, QStringLiteral("vertical-increment-pressed"), make(Qt::Vertical), QSize(14, 160), [](QWidget *w) {
        // A press only, with no release, at 7 points from the bottom of the 160-high bar, so the
        // end button stays pressed in the shot.
        mouse(w, QEvent::MouseButtonPress, QPointF(7, 153));
    });
    book.shoot(c, QStringLiteral("horizontal"), make(Qt::Horizontal), QSize(220, 14));
    book.shoot(c, QStringLiteral("horizontal-decrement-pressed"), make(Qt::Horizontal), QSize(220, 14), [](QWidget *w) {
        // Pressed 7 points into the start of the 220-wide horizontal bar, the decrement end.
        mouse(w, QEvent::MouseButtonPress, QPointF(7, 7));
    });
    // The variant whose pictures the owner gives: here the same art, track in three parts.
    auto *custom = new CustomizeScroller(Qt::Vertical);
    // The art is fetched at galleryRatio, so the custom variant shares the stock scroller's pixel
    // density.
    const MGCustomScroller::Images &art = MGCustomScroller::sharedImages(Qt::Vertical, galleryRatio);
    CustomizeScroller::Images images;
    images.increase = art.nincrease;
    images.increaseHighlight = art.nincreaseHighlight;
    images.decrease = art.ndecrease;
    images.decreaseHighlight = art.ndecreaseHighlight;
    // This variant's knob middle starts 10 points in: its start cap is 10 high.
    QImage cap(QSize(14, 10) * galleryRatio, QImage::Format_ARGB32_Premultiplied);
    cap.setDevicePixelRatio(galleryRatio);
    cap.fill(Qt::transparent);
    {
        QPainter p(&cap);
        // The stock knob start is squeezed into the top 6 points, and the knob middle fills the
        // remaining 4, making up the 10-point cap.
        p.drawImage(QRectF(0, 0, 14, 6), art.knobLeft);
        p.drawImage(QRectF(0, 6, 14, 4), art.knobMid);
    }
    images.knobLeft = cap;
    images.knobMid = art.knobMid;
    images.knobRight = art.knobRight;
    // One background picture serves as all three track parts.
    images.bgLeft = images.bgMid = images.bgRight = art.background;
    custom->setImages(images);
    custom->setRange(0, 100);
    custom->setPageStep(40);
    // Page 40 at value 60 gives a larger knob further down than the stock shots, which use page 30
    // at value 30.
    custom->setValue(60);
    book.shoot(c, QStringLiteral("CustomizeScroller-vertical"), custom, QSize(14, 160));
    book.finishCard(c);
}

} // namespace

// Gallery pages of the table controls.
void tablePages(GalleryBook &book, qreal ratio)
{
    // Must come before any page function, since each of them reads galleryRatio through
    // glyphImage. The badges also get the ratio passed directly.
    galleryRatio = ratio;
    toolBars(book);
    customTables(book);
    downloadTables(book);
    cells(book);
    headers(book);
    thumbnailsAndBadges(book, ratio);
    scrollers(book);
}
