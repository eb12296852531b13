#include "controls/QFileDialogWholeText.h"

#include "controls/PlainGlyphsComboFace.h"
#include "controls/PlainGlyphsDelegate.h"
#include "controls/PlainGlyphsLineEdit.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

namespace QFileDialogWholeText {

namespace {

// The places column greys a place that is gone by this role of its model.
constexpr int PlaceEnabledRole = Qt::UserRole + 2;

// The name field shows names in their drawn form: a field of that kind takes the dialog's own
// one's place. The dialog goes on reading and writing its own field (it writes a name chosen in
// the list only while that field is visible, so it stays shown, at no size) and both hold the
// real name; the keyboard focus given to it goes to the new field.
void showPlainNameField(QFileDialog *dialog)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    auto *own = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!grid || !own || grid->indexOf(own) < 0)
        return;
    auto *field = new PlainGlyphsLineEdit(dialog);
    field->setObjectName(QStringLiteral("plainFileNameEdit"));
    field->setRealText(own->text());
    delete grid->replaceWidget(own, field);
    own->setFixedSize(0, 0);
    // In the keyboard's order where the dialog's own one was (set before the proxy, which
    // would make this a no-op).
    QWidget::setTabOrder(own, field);
    own->setFocusPolicy(Qt::NoFocus);
    own->setFocusProxy(field);
    // Completions are offered under the field the user types in, and go into it.
    if (QCompleter *completer = own->completer()) {
        own->setCompleter(nullptr);
        field->setCompleter(completer);
    }
    QObject::connect(own, &QLineEdit::textChanged, field, &PlainGlyphsLineEdit::setRealText);
    QObject::connect(field, &PlainGlyphsLineEdit::realTextEdited, own, &QLineEdit::setText);
    QObject::connect(field, &QLineEdit::returnPressed, own, &QLineEdit::returnPressed);
    QObject::connect(field, &QLineEdit::editingFinished, own, &QLineEdit::editingFinished);
}

} // namespace

void showWholeTexts(QFileDialog *dialog)
{
    if (!dialog || !dialog->testOption(QFileDialog::DontUseNativeDialog))
        return;
    dialog->setViewMode(QFileDialog::Detail);
    // A name with a sign no font of the desktop has ("noon？.mp4") is drawn in its plain form,
    // not as a box; the name chosen is still the file's own.
    for (const char *name : {"treeView", "listView"})
        if (auto *view = dialog->findChild<QAbstractItemView *>(QLatin1String(name)))
            view->setItemDelegate(new PlainGlyphsDelegate(view));
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); edit && edit->completer()) {
        QAbstractItemView *popup = edit->completer()->popup(); // the names offered while typing
        popup->setItemDelegate(new PlainGlyphsDelegate(popup));
    }
    showPlainNameField(dialog);
    // The folder's path above the list, and the folders it offers (visited ones among them).
    if (auto *lookIn = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"))) {
        lookIn->setItemDelegate(new PlainGlyphsDelegate(lookIn));
        PlainGlyphsComboFace::install(lookIn);
    }
    dialog->resize(qMax(dialog->width(), 860), qMax(dialog->height(), 500));
    if (auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // Each column as wide as its widest text; a list wider than the dialog scrolls.
        QHeaderView *header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        tree->setTextElideMode(Qt::ElideNone);
    }
    auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    if (sidebar && splitter && splitter->count() == 2) {
        const int wanted = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth()
                           + sidebar->verticalScrollBar()->sizeHint().width() + 8;
        const int whole = qMax(splitter->width(), dialog->width() - 20);
        const int side = qMin(wanted, whole / 3);
        splitter->setSizes({side, whole - side});
        sidebar->setTextElideMode(Qt::ElideMiddle);
    }
    if (sidebar)
        sidebar->setItemDelegate(new PlainGlyphsDelegate(sidebar, PlaceEnabledRole));
}

QString patternsOf(const QString &filter)
{
    const qsizetype star = filter.indexOf(QLatin1Char('*'));
    if (star < 0)
        return QString();
    QString part = filter.mid(star);
    if (part.endsWith(QLatin1Char(')')))
        part.chop(1);
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return part.split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString unbrokenPatterns(const QString &patterns)
{
    // A line may break after the dot of "*.3gp": a word joiner keeps each pattern on one line.
    return QString(patterns).replace(QStringLiteral("*."), QStringLiteral("*.") + QChar(0x2060));
}

QString kindOf(const QString &filter)
{
    const qsizetype star = filter.indexOf(QLatin1Char('*'));
    QString kind = (star < 0 ? filter : filter.left(star)).trimmed();
    if (kind.endsWith(QLatin1Char('(')))
        kind = kind.chopped(1).trimmed();
    return kind.isEmpty() ? filter.trimmed() : kind;
}

QLabel *addPatternLine(QFileDialog *dialog, QWidget *chooser)
{
    auto *line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("filterPatterns"));
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
        // Under the chooser, in its column and those right of it.
        int column = 0, span = grid->columnCount();
        int row = 0, rowSpan = 0, columnSpan = 0;
        const int at = chooser ? grid->indexOf(chooser) : -1;
        if (at >= 0) {
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            span = grid->columnCount() - column;
        }
        grid->addWidget(line, grid->rowCount(), column, 1, span);
    }
    return line;
}

void showPatterns(QLabel *line, const QString &filter)
{
    line->setText(unbrokenPatterns(patternsOf(filter)));
    line->setVisible(!line->text().isEmpty());
}

void showWholeFilters(QFileDialog *dialog)
{
    if (!dialog || !dialog->testOption(QFileDialog::DontUseNativeDialog))
        return;
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (!combo)
        return;
    QLabel *line = addPatternLine(dialog, combo);
    // The chooser holds the filters in their order, shown by name only.
    auto show = [dialog, combo, line] { showPatterns(line, dialog->nameFilters().value(combo->currentIndex())); };
    QObject::connect(combo, &QComboBox::currentIndexChanged, line, show);
    show();
}

} // namespace QFileDialogWholeText
