#include "converter/OpenPanel.h"

#include "controls/PlainGlyphs.h"
#include "controls/QFileDialogWholeText.h"
#include "platform/AppPaths.h"
#include "platform/DroppedFiles.h"
#include "platform/MainBundle.h"
#include "platform/log/ScribletLogger.h"
#include "shell/MGMessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QImage>
#include <QSortFilterProxyModel>
#include <QFileSystemModel>

namespace {

QString patternPart(const QString &title)
{
    const qsizetype star = title.indexOf(QLatin1Char('*'));
    return star < 0 ? QString() : title.mid(star);
}

bool isVideoTs(const QString &path)
{
    return QFileInfo(path).completeBaseName().toUpper() == QLatin1String("VIDEO_TS")
           || QFileInfo(path).baseName().toUpper() == QLatin1String("VIDEO_TS");
}

// Hides what the chosen type refuses; folders stay so the user can walk into them.
class TypeFilter : public QSortFilterProxyModel
{
public:
    explicit TypeFilter(const OpenPanel *panel)
        : m_panel(panel)
    {
    }
    QString title;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        auto *fs = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!fs)
            return true;
        const QModelIndex index = fs->index(row, 0, parent);
        return OpenPanel::shouldShowFilename(fs->filePath(index), title, fs->isDir(index));
    }

private:
    const OpenPanel *m_panel;
};

// The one file beside a name typed that does not exist whose name the list draws as typed
// ("noon?.mp4" for "noon？.mp4"): the user typed the name the window showed. Empty otherwise.
QString fileDrawnAs(const QString &typed, const QFont &font)
{
    const QFileInfo info(typed);
    if (info.exists() || info.fileName().isEmpty())
        return QString();
    const QDir folder = info.absoluteDir();
    QString found;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (PlainGlyphs::drawable(name, font) != info.fileName())
            continue;
        if (!found.isEmpty())
            return QString(); // two files drawn alike: which one is not for us to guess
        found = folder.filePath(name);
    }
    return found;
}

} // namespace

OpenPanel *OpenPanel::openPanel(QWidget *parent) { return new OpenPanel(parent); }

OpenPanel::OpenPanel(QWidget *parent)
    : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true); // the chooser row lives in Qt's own dialog
    setFileMode(QFileDialog::ExistingFiles);
    const QString load = MainBundle::localizedString("Load");
    setWindowTitle(load);
    setLabelText(QFileDialog::Accept, load);
    setLabelText(QFileDialog::FileName, load);
    setProxyModel(new TypeFilter(this));

    m_view = new QWidget(this);
    m_view->setMinimumSize(300, 25);
    m_popBtnFileTypes = new QComboBox(m_view);
    // A chooser title lists every pattern, wider than a screen: the chooser names the kind and
    // the line under it shows the kind's patterns whole.
    m_popBtnFileTypes->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_popBtnFileTypes->setMinimumWidth(300);
    auto *row = new QHBoxLayout(m_view);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_popBtnFileTypes);
    row->addStretch(1);
    m_view->hide();
    connect(m_popBtnFileTypes, &QComboBox::activated, this, &OpenPanel::clickPopBtnType);
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(m_view, grid->rowCount(), 0, 1, grid->columnCount());
    // The dialog's own chooser has no filter here and would only say "All Files" above ours.
    for (const char *name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto *own = findChild<QWidget *>(QLatin1String(name)))
            own->hide();
    m_patterns = QFileDialogWholeText::addPatternLine(this, m_view);
    m_patterns->hide();
    connect(m_popBtnFileTypes, &QComboBox::currentIndexChanged, this, [this] {
        m_popBtnFileTypes->setToolTip(chosenTitle());
        QFileDialogWholeText::showPatterns(m_patterns, chosenTitle());
    });
    connect(this, &QFileDialog::currentChanged, this, [this] { applyFilter(); });
    QFileDialogWholeText::showWholeTexts(this);
}

void OpenPanel::setTypes(const QStringList &types)
{
    m_popBtnFileTypes->clear();
    if (!types.isEmpty()) {
        for (const QString &title : types)
            m_popBtnFileTypes->addItem(QFileDialogWholeText::kindOf(title), title);
        m_popBtnFileTypes->setCurrentIndex(0);
        m_view->show();
    } else {
        m_view->hide();
    }
    applyFilter();
}

QString OpenPanel::chosenTitle() const
{
    return m_popBtnFileTypes->count() ? m_popBtnFileTypes->currentData().toString() : QString();
}

QStringList OpenPanel::allowedFileTypes() const { return extensionsOfTitle(chosenTitle()); }

QStringList OpenPanel::extensionsOfTitle(const QString &title)
{
    const QString part = patternPart(title);
    if (part.isEmpty() || part.trimmed() == QLatin1String("*.*"))
        return {};
    QStringList out;
    for (QString e : part.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        e.remove(QStringLiteral("*."));
        e.remove(QLatin1Char(')'));
        e = e.trimmed().toLower();
        if (!e.isEmpty())
            out << e;
    }
    return out;
}

bool OpenPanel::shouldShowFilename(const QString &path, const QString &chosenTitle, bool isFolder)
{
    if (isFolder)
        return true;
    if (isVideoTs(path))
        return false;
    if (chosenTitle.isEmpty() || patternPart(chosenTitle).trimmed().startsWith(QLatin1String("*.*")))
        return true;
    const QStringList allowed = extensionsOfTitle(chosenTitle);
    return allowed.contains(QFileInfo(path).suffix().toLower());
}

bool OpenPanel::canConfirm(const QStringList &selected, const QString &chosenTitle)
{
    if (selected.isEmpty())
        return false;
    for (const QString &p : selected) {
        const QFileInfo fi(p);
        if (!fi.isFile() || !shouldShowFilename(p, chosenTitle, false))
            return false;
    }
    return true;
}

void OpenPanel::clickPopBtnType(int) { applyFilter(); }

void OpenPanel::accept()
{
    QStringList selected = selectedFiles();
    bool redrawn = false;
    for (QString &path : selected) {
        if (const QString real = fileDrawnAs(path, font()); !real.isEmpty()) {
            path = real;
            redrawn = true;
        }
    }
    const bool oneFolder = selected.size() == 1 && QFileInfo(selected.first()).isDir();
    if (oneFolder || canConfirm(selected, chosenTitle())) {
        // The dialog's own name field holds the real names: what it hands on are those files.
        auto *own = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (redrawn && own) {
            QStringList quoted;
            for (const QString &path : std::as_const(selected))
                quoted << QLatin1Char('"') + path + QLatin1Char('"');
            own->setText(selected.size() == 1 ? selected.first() : quoted.join(QLatin1Char(' ')));
        }
        QFileDialog::accept();
        return;
    }
    // Refused files are named with their reasons, never passed over in silence.
    QStringList refused;
    for (const QString &path : std::as_const(selected))
        if (!canConfirm({path}, chosenTitle()))
            refused << path;
    if (refused.isEmpty())
        return; // nothing chosen yet: the confirm button is not pressable either
    // One Return reaches the dialog twice (its name field's signal, then its default button):
    // the refusal is said once a key press.
    if (m_refusalSaid)
        return;
    const QStringList lines = DroppedFiles::refusalLines(refused);
    for (const QString &line : lines)
        ScribletLogInfo(QStringLiteral("open panel refused: %1").arg(line));
    MGMessageBox::warning(MainBundle::localizedString("These files cannot be loaded:"), windowTitle(), lines.join(QLatin1Char('\n')),
                          MainBundle::localizedString("OK"), QImage(), frameGeometry());
    m_refusalSaid = true;
    QTimer::singleShot(0, this, [this]() { m_refusalSaid = false; });
}

void OpenPanel::applyFilter()
{
    if (auto *filter = dynamic_cast<TypeFilter *>(proxyModel())) {
        if (filter->title != chosenTitle()) {
            filter->title = chosenTitle();
            filter->invalidate();
        }
    }
}

int OpenPanel::runModalForDirectory(const QString &folder, const QString &file, const QStringList &types)
{
    setDirectory(folder.isEmpty() ? AppPaths::movies() : folder);
    if (!file.isEmpty())
        selectFile(file);
    setTypes(types);
    return exec();
}

void OpenPanel::beginSheetForDirectory(const QString &folder, const QString &file, const QStringList &types,
                                       QWidget *window, std::function<void(int)> didEnd)
{
    setDirectory(folder.isEmpty() ? AppPaths::movies() : folder);
    if (!file.isEmpty())
        selectFile(file);
    setTypes(types);
    if (window && window != parentWidget())
        setParent(window, windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_didEnd = std::move(didEnd);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (auto done = std::exchange(m_didEnd, {}))
            done(result);
    }, Qt::SingleShotConnection);
    open();
}
