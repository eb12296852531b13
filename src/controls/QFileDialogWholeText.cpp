#include "controls/QFileDialogWholeText.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

namespace QFileDialogWholeText {

void showWholeTexts(QFileDialog *dialog)
{
    if (!dialog || !dialog->testOption(QFileDialog::DontUseNativeDialog))
        return;
    dialog->setViewMode(QFileDialog::Detail);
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
}

} // namespace QFileDialogWholeText
