#include "converter/EncodeOpenPanel.h"

#include "controls/QFileDialogWholeText.h"
#include "converter/ConverterGlobal.h"
#include "converter/IM_MediaItemExtended.h"
#include "library/SubtitleFileCheck.h"
#include "platform/DroppedFiles.h"
#include "platform/log/ScribletLogger.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "shell/MGMessageBox.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTimer>

namespace {

const char *const kLastSubtitleFolder = "EncodeOpenPanel/LastSubtitleFolder";

} // namespace

EncodeOpenPanel *EncodeOpenPanel::encodeOpenPanel()
{
    static EncodeOpenPanel *panel = new EncodeOpenPanel;
    return panel;
}

EncodeOpenPanel::EncodeOpenPanel(QWidget *parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);  // the accessory row lives in Qt's own dialog
    setOption(QFileDialog::DontResolveSymlinks, true);
    setFileMode(QFileDialog::ExistingFile);
    const QString title = MainBundle::localizedString("Load Subtitle");
    setWindowTitle(title);
    setLabelText(QFileDialog::Accept, title);
    setLabelText(QFileDialog::FileName, title);

    m_accessoryView = new QWidget(this);
    m_accessoryView->setFixedSize(350, 25);
    m_caption = new QLabel(MainBundle::localizedString("Encoding:"), m_accessoryView);
    m_caption->setGeometry(0, 0, 100, 22);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_popBtnEncodeList = new QComboBox(m_accessoryView);
    m_popBtnEncodeList->setGeometry(100, 0, 250, 25);
    connect(m_popBtnEncodeList, &QComboBox::activated, this, &EncodeOpenPanel::clickSubtitleEncodingPopBtn);
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(m_accessoryView, grid->rowCount(), 0, 1, grid->columnCount());
    QFileDialogWholeText::showWholeTexts(this);
}

QString EncodeOpenPanel::startFolder()
{
    if (g_productSettings) {
        const QString remembered = g_productSettings->stringValueForKey(QLatin1String(kLastSubtitleFolder));
        if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
            return remembered;
    }
    return AppPaths::movies();
}

void EncodeOpenPanel::beginSheetForDirectory(const QString &folder, const QString &file, const QStringList &types,
                                             QWidget *window, std::function<void(int)> didEnd)
{
    if (m_popBtnEncodeList->count() == 0) {
        m_popBtnEncodeList->addItems(IM_MediaItemExtended::externalSubtitleFontCodePagesArrayDescriptionExtend());
        m_popBtnEncodeList->setCurrentIndex(
            int(IM_MediaItemExtended::externalSubtitleFontCodePagesArrayExtend().indexOf(g_strDefaultSubtitleEncoding)));
    }
    setDirectory(folder.isEmpty() ? startFolder() : folder);
    if (!file.isEmpty())
        selectFile(file);
    const QStringList extensions = types.isEmpty() ? IM_MediaItem::arrayOfSupportedExternalSubtitleExtensions() : types;
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    setNameFilter(MainBundle::localizedString("Subtitles") + QStringLiteral(" (") + patterns.join(u' ') + QLatin1Char(')'));
    if (window) {
        setParent(window, windowFlags() | Qt::Sheet);
        setWindowModality(Qt::WindowModal);
    }
    m_didEnd = std::move(didEnd);
    disconnect(this, &QDialog::finished, nullptr, nullptr);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_didEnd)
            m_didEnd(result);
    });
    open();
}

QString EncodeOpenPanel::selectedEncoding() const
{
    const QStringList codes = IM_MediaItemExtended::externalSubtitleFontCodePagesArrayExtend();
    const int index = m_popBtnEncodeList->currentIndex();
    return index >= 0 && index < codes.size() ? codes[index] : QStringLiteral("UTF-8");
}

void EncodeOpenPanel::accept()
{
    const QStringList chosen = selectedFiles();
    const QString path = chosen.isEmpty() ? QString() : chosen.first();
    // A folder opens and a name that is not there gets the window's own word; a link to nothing
    // is there, and named below.
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir() || (!info.exists() && !info.isSymLink())) {
        QFileDialog::accept();
        return;
    }
    // A file the player could not show is named with why, never taken in silence.
    if (const QString why = refusal(path); !why.isEmpty()) {
        // One Return reaches the dialog twice (its name field's signal, then its default
        // button): the refusal is said once a key press.
        if (m_refusalSaid)
            return;
        const QString line = DroppedFiles::shownName(QFileInfo(path).fileName()) + QStringLiteral(" — ") + why;
        MGMessageBox::warning(MainBundle::localizedString("This file cannot be loaded as subtitles:"), windowTitle(), line,
                              MainBundle::localizedString("OK"), QImage(), frameGeometry());
        m_refusalSaid = true;
        QTimer::singleShot(0, this, [this]() { m_refusalSaid = false; });
        return;
    }
    if (m_encodeDelegate) {
        if (g_productSettings)
            g_productSettings->setStringValue(QFileInfo(path).absolutePath(), QLatin1String(kLastSubtitleFolder));
        const QString code = selectedEncoding();
        if (code.isEmpty() || !m_encodeDelegate->shouldLoadSubtitleWithPath(path, code)) {
            ScribletLogInfo(QStringLiteral("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX   Should not load the subtitle."));
            return;  // the panel stays open
        }
    }
    QFileDialog::accept();
}

QString EncodeOpenPanel::refusal(const QString &path)
{
    // Named by what it is before anything is read: a FIFO would never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0 || !info.isReadable())
        return DroppedFiles::refusalReason(path);
    // Read whole, up to the bound a subtitle file may have: the pointer says the window works.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const SubtitleFileCheck::Result checked = SubtitleFileCheck::check(path);
    QGuiApplication::restoreOverrideCursor();
    if (checked.ok())
        return QString();
    ScribletLogInfo(QStringLiteral("subtitle file %1 refused: %2").arg(path, checked.why));
    // The reader's own words stay in the log; the box says what the file is not.
    if (checked.verdict == SubtitleFileCheck::Verdict::Unreadable)
        return MainBundle::localizedString("not a subtitle file the player can read");
    return checked.why;
}
