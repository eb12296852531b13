/*
 * Runs the output format dialog: a cascade panel of categories and presets, a settings view for
 * the chosen preset, three option boxes and Cancel/OK. The constructor fills the panel from the
 * format catalogue and a Recently Used category. Each showSheet rebuilds that category from stored
 * titles, restores the boxes and opens the dialog without blocking. itemSelectedChange and
 * saveEncParamSetting keep m_formatID, m_strFormatTitle and the encode block m_encodeParam
 * current. OK or Cancel then reaches finish at most once per showing, which closes the dialog and
 * hands the code and parameter map to the delegate and the handler.
 */
#include "converter/ConvFromatController.h"

#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "converter/ConverterGlobal.h"
#include "converter/EncFormatMgr.h"
#include "converter/EncSettingViewCtl.h"
#include "converter/FormatItem.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Looks the English text up as a key in the main bundle's localized strings.
QString tr1(const char *english) { return MainBundle::localizedString(english); }
// The recent list lives in the product settings as an array of titles; the other three keys are
// booleans in the user defaults.
const QString RecentKey = QStringLiteral("RecentUseFormat/VideoFormat");
const QString ItunesKey = QStringLiteral("isExportToItunes");
const QString MergeKey = QStringLiteral("isMergeSubtitle");
const QString TipsKey = QStringLiteral("SmartFitTipsPoped");
const QSize PanelSize(780, 470);

// Every controller starts with a zeroed encode block flagged to take preset defaults.
IM_EncodeParamEx freshBlock()
{
    IM_EncodeParamEx b = EncodeParamData::zeroed();
    b.presetDefaultsFlag = 1;
    return b;
}

} // namespace

// With no catalogue given, the global format manager is used. If that is absent too, the panel
// gets only Recently Used and every preset lookup fails.
ConvFromatController::ConvFromatController(EncFormatMgr *catalogue, QWidget *parent)
    : QDialog(parent)
    , m_catalogue(catalogue ? catalogue : g_formatMgr.get())
    , m_encodeParam(freshBlock())
{
    buildControls();
    fillCatalogue();
    addUseRecentUse();
}

ConvFromatController::~ConvFromatController() = default;

void ConvFromatController::buildControls()
{
    setObjectName(QStringLiteral("ConvFromatWindow"));
    setWindowTitle(tr1("Output Format"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 12);
    layout->setSpacing(6);
    m_formatControl = new CascadePanel(PanelSize, this);
    m_formatControl->setFixedSize(PanelSize);
    m_formatControl->setDelegate(this);
    layout->addWidget(m_formatControl);

    m_encSettingViewCtl = new EncSettingViewCtl;
    m_encSettingViewCtl->hide();
    m_formatControl->setEncSetView(m_encSettingViewCtl);

    const QColor grey(70, 70, 70);
    m_chkBtnOpenFolder = new MGCheckButton(this);
    m_chkBtnOpenFolder->setObjectName(QStringLiteral("chkBtnOpenFolder"));
    m_chkBtnOpenFolder->setTitle(tr1("Open the output folder when the conversion is done."));
    m_chkBtnIniTunes = new MGCheckButton(this);
    m_chkBtnIniTunes->setObjectName(QStringLiteral("chkBtnIniTunes"));
    m_chkBtnIniTunes->setTitle(tr1("Add the output video/audio file(s) to the music library."));
    m_chkBtnMergeSubtitle = new MGCheckButton(this);
    m_chkBtnMergeSubtitle->setObjectName(QStringLiteral("chkBtnMergeSubtitle"));
    m_chkBtnMergeSubtitle->setTitle(tr1("Merge the subtitle/CC to the output video."));
    for (MGCheckButton *box : {m_chkBtnOpenFolder, m_chkBtnIniTunes, m_chkBtnMergeSubtitle}) {
        box->setTextColor(grey);
        box->setMinimumHeight(20);
        layout->addWidget(box);
    }
    connect(m_chkBtnOpenFolder, &MGCheckButton::clicked, this, [this] { clickOpenFolerButton(); });
    connect(m_chkBtnIniTunes, &MGCheckButton::clicked, this, [this] { clickIniTunesButton(); });
    connect(m_chkBtnMergeSubtitle, &MGCheckButton::clicked, this, [this] { clickMergeSubtitleButton(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnCancel = new MGHoverButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setButtonDisplayType(MGHoverButton::DisplayDialog);
    m_btnCancel->setTitle(tr1("Cancel"));
    m_btnCancel->setMinimumSize(90, 30);
    m_btnOK = new MGHoverButton(this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setButtonDisplayType(MGHoverButton::DisplayDialog);
    m_btnOK->setTitle(tr1("OK"));
    m_btnOK->setMinimumSize(90, 30);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnOK);
    layout->addLayout(buttons);
    connect(m_btnOK, &MGHoverButton::clicked, this, [this] { clickDone(); });
    connect(m_btnCancel, &MGHoverButton::clicked, this, [this] { cancelButtonClick(); });
}

void ConvFromatController::fillCatalogue()
{
    // The recently used presets stand first; the sheet fills them on every showing.
    m_formatControl->addMenuItem(RecentCategoryID, tr1("Recently Used"), QStringLiteral("catRecent"));
    if (!m_catalogue)
        return;
    // Category IDs are strings, trimmed before conversion, so " 3" becomes 3 and a non-numeric ID
    // becomes 0. Category titles go through the bundle lookup, preset titles are added as they
    // stand, and null presets are skipped.
    for (const QVariantMap &category : m_catalogue->formatCategorys())
        m_formatControl->addMenuItem(category.value(QStringLiteral("id")).toString().trimmed().toInt(),
                                     tr1(category.value(QStringLiteral("title")).toString().toUtf8().constData()),
                                     category.value(QStringLiteral("pixId")).toString());
    for (const EncFormatMgr::Item &preset : m_catalogue->formatItems())
        if (preset)
            m_formatControl->addSubMenuItem(preset->iD(), preset->title(), preset->pixID(), sizeDescription(*preset),
                                            preset->categoryid());
}

// Audio-only presets get no size text; a 1280 by 720 preset gives "1280*720".
QString ConvFromatController::sizeDescription(const FormatItem &preset)
{
    if (!preset.enableVideoOutput())
        return QString();
    return QStringLiteral("%1*%2").arg(preset.width()).arg(preset.height());
}

// Fills the block from the preset's defaults and marks resolution, frame rate and video bitrate
// automatic; a preset rate of 2000 is stored as 2000000. A null block is ignored.
void ConvFromatController::fillBlockForPreset(const FormatItem &preset, IM_EncodeParamEx *block)
{
    if (!block)
        return;
    preset.getDefaultSettings(block);
    // Presets speak kbit/s; the blocks handed on carry bit/s.
    block->videoBitrate *= 1000;
    block->audioBitrate *= 1000;
    SetAutomaticOfEncParam(block, IM_AutoResolution, true);
    SetAutomaticOfEncParam(block, IM_AutoFrameRate, true);
    SetAutomaticOfEncParam(block, IM_AutoVideoBitrate, true);
}

// Packs the choice into the map given to the delegate and the handler, with the block serialized
// by EncodeParamData::toData.
QVariantMap ConvFromatController::convertParam(const QString &title, int formatID, const IM_EncodeParamEx &block,
                                               bool exportToItunes, bool showInFinder, bool mergeSubtitle)
{
    return QVariantMap{{QStringLiteral("FormatTitle"), title},
                       {QStringLiteral("formatID"), formatID},
                       {QStringLiteral("encParam"), EncodeParamData::toData(block)},
                       {QStringLiteral("isExportToItunes"), exportToItunes},
                       {QStringLiteral("isShowInFinder"), showInFinder},
                       {QStringLiteral("isMergeSubtitle"), mergeSubtitle}};
}

// Moves the chosen title to the front, dropping earlier copies, then cuts the list to
// MaxRecentFormats: choosing C from [A, B, C] gives [C, A, B]. An empty title leaves the list
// unchanged.
QStringList ConvFromatController::recentListAfterChoosing(QStringList recent, const QString &title)
{
    if (title.isEmpty())
        return recent;
    recent.removeAll(title);
    recent.prepend(title);
    while (recent.size() > MaxRecentFormats)
        recent.removeLast();
    return recent;
}

QStringList ConvFromatController::recentTitles() const
{
    if (!g_productSettings)
        return {};
    QStringList titles;
    // Entries that are not strings are dropped. With no product settings the list is empty and
    // storeRecentTitles writes nothing.
    for (const QVariant &v : g_productSettings->arrayValueForKey(RecentKey))
        if (v.typeId() == QMetaType::QString)
            titles << v.toString();
    return titles;
}

void ConvFromatController::storeRecentTitles(const QStringList &titles) const
{
    if (!g_productSettings)
        return;
    g_productSettings->setArrayValue(QVariant(titles), RecentKey);
    g_productSettings->syncPreferences();
}

// Clears Recently Used before refilling it in stored order, so repeated calls never duplicate
// entries.
void ConvFromatController::addUseRecentUse()
{
    m_formatControl->deleteAllSubItemInItem(RecentCategoryID);
    if (m_catalogue) {
        // Titles without a preset are skipped; the stored list keeps them.
        for (const QString &title : recentTitles())
            if (const auto preset = m_catalogue->formatItemForTitle(title))
                m_formatControl->addSubMenuItem(preset->iD(), preset->title(), preset->pixID(), sizeDescription(*preset),
                                                RecentCategoryID);
    }
    m_formatControl->updateView();
}

void ConvFromatController::prepareForShowing()
{
    // Resets the result and the finished guard so this showing can close again.
    m_resultCode = 0;
    m_finished = false;
    addUseRecentUse();
    m_formatControl->ShowParamInfoView();
    // Which selection calls run depends on whether Recently Used has entries; only that branch
    // moves the category strip to index 0.
    if (m_formatControl->getSubItemCountforParentID(RecentCategoryID) > 0) {
        m_formatControl->SelectedFirstItem();
        m_formatControl->SelectedFirstRecentItem();
        m_formatControl->moveToIndex(0);
    } else {
        m_formatControl->setSelectCategoryID(FirstCategoryID);
        m_formatControl->SelectedFirstItem();
    }
    // The open-folder box always starts unchecked. The other two are restored from the defaults
    // only when enabled, so a box disabled earlier, such as merge with no subtitle file, stays
    // cleared.
    m_isShowInFinder = false;
    m_chkBtnOpenFolder->setState(0);
    UserDefaults &defaults = UserDefaults::standard();
    if (m_chkBtnIniTunes->isEnabled()) {
        m_isImportToItunes = defaults.boolForKey(ItunesKey);
        m_chkBtnIniTunes->setState(m_isImportToItunes ? 1 : 0);
    }
    if (m_chkBtnMergeSubtitle->isEnabled()) {
        m_isMergeSubtitle = defaults.boolForKey(MergeKey);
        m_chkBtnMergeSubtitle->setState(m_isMergeSubtitle ? 1 : 0);
    }
    // OK stays disabled unless a non-negative format ID is held.
    m_btnOK->setEnabled(m_formatID >= 0);
}

void ConvFromatController::showSheet(QWidget *parent)
{
    // Moves the dialog under the parent's top-level window as a sheet if it is not there already.
    // open() returns at once, and the outcome arrives later through finish.
    if (parent && parent->window() != parentWidget())
        setParent(parent->window(), windowFlags() | Qt::Sheet);
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    prepareForShowing();
    open();
}

void ConvFromatController::showSheet(QWidget *parent, const QString &subtitlePath)
{
    // Merging is offered only when the subtitle file exists. This runs before showSheet, so
    // prepareForShowing sees the box disabled and leaves it cleared.
    const bool has = !subtitlePath.isEmpty() && QFileInfo::exists(subtitlePath);
    m_chkBtnMergeSubtitle->setEnabled(has);
    if (!has) {
        m_chkBtnMergeSubtitle->setState(0);
        m_isMergeSubtitle = false;
    }
    showSheet(parent);
}

void ConvFromatController::itemSelectedChange(int formatID)
{
    // The sign is dropped for the lookup, so -12 and 12 find the same preset, while m_formatID
    // takes the preset's own ID. An unknown ID leaves all state as it was.
    const auto preset = m_catalogue ? m_catalogue->formatItemForID(std::abs(formatID)) : nullptr;
    if (!preset)
        return;
    fillBlockForPreset(*preset, &m_encodeParam);
    m_formatID = preset->iD();
    m_strFormatTitle = preset->title();
    // A preset that can go to the music library restores the saved choice; any other disables the
    // box and clears both it and the flag.
    if (preset->canToITunes()) {
        m_isImportToItunes = UserDefaults::standard().boolForKey(ItunesKey);
        m_chkBtnIniTunes->setState(m_isImportToItunes ? 1 : 0);
        m_chkBtnIniTunes->setEnabled(true);
    } else {
        m_chkBtnIniTunes->setEnabled(false);
        m_chkBtnIniTunes->setState(0);
        m_isImportToItunes = false;
    }
    m_btnOK->setEnabled(true);
}

void ConvFromatController::showEncParamInfo(int formatID)
{
    const auto preset = m_catalogue ? m_catalogue->formatItemForID(std::abs(formatID)) : nullptr;
    if (!preset)
        return;
    m_encSettingViewCtl->show();
    m_encSettingViewCtl->setFormatImage(preset->pixID());
    // The second argument is false only for the audio category.
    m_encSettingViewCtl->setMediaLength(0, preset->categoryid() != AudioCategoryID);
    m_encSettingViewCtl->setFormatItem(preset, m_encodeParam,
                                       {{QStringLiteral("customVideoBitrate"), false},
                                        {QStringLiteral("customAudioBitrate"), false}});
    UserDefaults &defaults = UserDefaults::standard();
    // The smart-fit explanation opens once, half a second later, and the QPointer drops the call
    // if the view is gone by then. The flag is saved at once, so later showings skip it.
    if (!defaults.boolForKey(TipsKey)) {
        QPointer<EncSettingViewCtl> view(m_encSettingViewCtl);
        QTimer::singleShot(500, this, [view] {
            if (view)
                view->clickWhatIsSmartFit();
        });
        defaults.setBool(TipsKey, true);
        defaults.synchronize();
    }
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_ConvertOperation"),
                                                QStringLiteral("Id_ConvertOperation_Setting"));
}

void ConvFromatController::saveEncParamSetting(int formatID)
{
    // The settings view's OK runs first, so its edits are in the block read next. The panel's
    // resolution is updated only when video is not disabled.
    m_encSettingViewCtl->clickBtnOK();
    // The settings view keeps bit/s throughout: its block is taken as it is.
    m_encodeParam = m_encSettingViewCtl->encodeParam();
    if (m_encodeParam.videoDisabled == 0)
        m_formatControl->resetResolution(m_encodeParam.width, m_encodeParam.height, formatID);
    if (const auto preset = m_catalogue ? m_catalogue->formatItemForID(std::abs(formatID)) : nullptr) {
        m_formatID = preset->iD();
        m_strFormatTitle = preset->title();
    }
}

QVariantMap ConvFromatController::getConvertParam()
{
    // Reads the boxes' states at this moment, not the flags kept by the click handlers.
    m_isShowInFinder = m_chkBtnOpenFolder->state() != 0;
    m_isImportToItunes = m_chkBtnIniTunes->state() != 0;
    m_isMergeSubtitle = m_chkBtnMergeSubtitle->state() != 0;
    return convertParam(m_strFormatTitle, m_formatID, m_encodeParam, m_isImportToItunes, m_isShowInFinder,
                        m_isMergeSubtitle);
}

void ConvFromatController::clickDone()
{
    // Ignored once finished, or when no preset is chosen.
    if (m_finished || m_formatID < 0)
        return;
    g_bCustomVideoBitrate = false;
    g_bCustomAudioBitrate = false;
    // The recent list is stored before addUseRecentUse rebuilds the category, so the new choice
    // shows first next time.
    storeRecentTitles(recentListAfterChoosing(recentTitles(), m_strFormatTitle));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.synchronize();
    // Values edited in the open settings view are kept.
    m_formatControl->ShowParamInfoView();
    addUseRecentUse();
    const QVariantMap param = getConvertParam();
    // The music-library choice is saved only while the box is enabled, so a preset without that
    // option keeps the earlier saved choice.
    if (m_chkBtnIniTunes->isEnabled()) {
        defaults.setBool(ItunesKey, m_chkBtnIniTunes->state() != 0);
        defaults.synchronize();
    }
    m_resultCode = 1;
    finish(1, param);
}

void ConvFromatController::cancelButtonClick()
{
    if (m_finished)
        return;
    g_bCustomVideoBitrate = false;
    g_bCustomAudioBitrate = false;
    m_formatControl->ShowParamInfoView();
    m_resultCode = 0;
    finish(0, QVariantMap());
}

void ConvFromatController::reject()
{
    // Escape and the window's close button are a Cancel: the caller always hears the end.
    cancelButtonClick();
}

// m_finished is set first, so a click on OK or Cancel during the callbacks below returns early. A
// visible dialog is closed with done, and a hidden one only records the result. The delegate hears
// the end before the handler.
void ConvFromatController::finish(int code, const QVariantMap &param)
{
    m_finished = true;
    if (isVisible())
        done(code);
    else
        setResult(code);
    if (m_delegate)
        m_delegate->paramWindowClose(code, param);
    if (m_handler)
        m_handler(code, param);
}

void ConvFromatController::clickOpenFolerButton()
{
    // Mirrors the box into its flag and counts the use with the data-collection helper; the other
    // two option handlers work the same way.
    m_isShowInFinder = m_chkBtnOpenFolder->state() != 0;
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_ConvertOperation"),
                                                QStringLiteral("Id_ConvertOperation_OpenDir"));
}

void ConvFromatController::clickIniTunesButton()
{
    m_isImportToItunes = m_chkBtnIniTunes->state() != 0;
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_ConvertOperation"),
                                                QStringLiteral("Id_ConvertOperation_Exp2iTunes"));
}

void ConvFromatController::clickMergeSubtitleButton()
{
    m_isMergeSubtitle = m_chkBtnMergeSubtitle->state() != 0;
    QVHPHelper::share().commIncreaseDataCollect(QStringLiteral("Id_ConvertOperation"),
                                                QStringLiteral("Id_ConvertOperation_MergeC"));
}
