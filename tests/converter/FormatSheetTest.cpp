// The output-format sheet and its encoder settings: the dictionary it hands on, the units of
// its bit rates, the recent list and the settings view's rules.
#include "PresetFixtures.h"

#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "converter/CascadePanel.h"
#include "converter/ConvFromatController.h"
#include "converter/ConverterGlobal.h"
#include "converter/EncFormatMgr.h"
#include "converter/EncSettingViewCtl.h"
#include "converter/SubParamView.h"
#include "converter/VCPopUpButton.h"
#include "library/OneModeConvertSetting.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {


// Records every paramWindowClose call in arrival order as (code, dictionary), so a test can count
// the answers the sheet gave and read the dictionary each one handed on.
struct Answers : ConvFromatControllerDelegate
{
    void paramWindowClose(int code, const QVariantMap &param) override { list.append({code, param}); }
    QList<QPair<int, QVariantMap>> list;
};

// Each test gets its own temporary folder holding the preset catalogue, and a fresh
// product-settings object whose recent-format list starts empty.
class FormatSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString file = PresetFixtures::write(dir.path(), QStringLiteral("Format.std"), PresetFixtures::sheetCatalogue());
        // The custom-format file is also placed in the temporary folder, so building the catalogue
        // writes nothing outside it.
        catalogue = EncFormatMgr::initWithFile(file, dir.filePath(QStringLiteral("CustomFormat.pro")));
        ASSERT_TRUE(catalogue);
        // Replaced for each test and reset in TearDown, so a recent list stored by one test cannot
        // steer the next test's first showing.
        g_productSettings = std::make_unique<MacPreferences>();
        // An empty recent list makes the first showing fall back to category 1, which
        // RecentListRules checks.
        g_productSettings->setArrayValue(QVariant(QStringList()), QStringLiteral("RecentUseFormat/VideoFormat"));
        UserDefaults::standard().setBool(QStringLiteral("SmartFitTipsPoped"), true);
        // Set before any sheet exists; the last check of
        // DictionaryPerPresetSurvivesTheSettingsFile expects this true value to survive every
        // case.
        UserDefaults::standard().setBool(QStringLiteral("isExportToItunes"), true);
    }
    void TearDown() override { g_productSettings.reset(); }
    // Reads the stored recent list back as strings, in stored order, so comparisons also check its
    // order.
    QStringList recent() const
    {
        QStringList out;
        for (const QVariant &v : g_productSettings->arrayValueForKey(QStringLiteral("RecentUseFormat/VideoFormat")))
            out << v.toString();
        return out;
    }
    // Starts from a zeroed block and EXPECTs the decode to succeed, so an undecodable "encParam"
    // fails the test but still yields a block to compare.
    static IM_EncodeParamEx blockOf(const QVariantMap &param)
    {
        IM_EncodeParamEx b = EncodeParamData::zeroed();
        EXPECT_TRUE(EncodeParamData::fromData(param.value(QStringLiteral("encParam")).toByteArray(), &b));
        return b;
    }
    // Declared before catalogue, so the manager is destroyed before the folder holding its files
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<EncFormatMgr> catalogue;
};

} // namespace

// Each preset's dictionary as the library and the Convert page read it back, also after a trip
// through the settings file.
TEST_F(FormatSheet, DictionaryPerPresetSurvivesTheSettingsFile)
{
    // Each case selects a preset by id and category; itunes is whether the iTunes box is enabled
    // for it, and video false marks an audio-only preset whose video bit rate is not checked.
    const struct
    {
        int id, category;
        const char *title;
        bool itunes, video;
        quint32 videoBps, audioBps;
    } cases[] = {
        {1, 1, "MP4", true, true, 1'500'000, 128'000},
        {7, 1, "MKV (Matroska)", false, true, 4'000'000, 192'000},
        {100, 8, "MP3", false, false, 0, 320'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // A new sheet and recorder for each case keep answers from one case out of the next case's
        // count.
        ConvFromatController sheet(catalogue.get());
        Answers answers;
        sheet.setDelegate(&answers);
        sheet.prepareForShowing();
        sheet.formatControl()->setSelSubItemID(c.id, c.category);
        EXPECT_EQ(sheet.iTunesBox()->isEnabled(), c.itunes);
        // Ticking the open-folder box is what the read-back later shows as isShowInFinder true.
        sheet.openFolderBox()->setState(1);
        sheet.clickDone();
        sheet.clickDone(); // a second Done is not a second answer
        ASSERT_EQ(answers.list.size(), 1);
        EXPECT_EQ(answers.list[0].first, 1);
        const QVariantMap param = answers.list[0].second;

        // The dictionary is written, flushed to the file, then read through a second UserDefaults
        // on the same file, so the checks see what came back from disk.
        UserDefaults::standard().setObject(QStringLiteral("OneModeConvertSetingParam"), param);
        ASSERT_TRUE(UserDefaults::standard().synchronize());
        UserDefaults reader(UserDefaults::standard().filePath());
        QString error;
        const auto read = OneModeConvertSetting::readStored(reader, &error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(read->formatID, c.id);
        EXPECT_EQ(read->formatTitle, QString::fromUtf8(c.title));
        EXPECT_EQ(read->isExportToItunes, c.itunes);
        EXPECT_TRUE(read->isShowInFinder);
        const QVariantMap stored = reader.dictionaryForKey(QStringLiteral("OneModeConvertSetingParam"));
        // Types are checked as well as values: formatID must come back as an Int and each flag as
        // a Bool.
        EXPECT_EQ(stored.value("formatID").typeId(), QMetaType::Int);
        for (const char *flag : {"isExportToItunes", "isShowInFinder", "isMergeSubtitle"})
            EXPECT_EQ(stored.value(flag).typeId(), QMetaType::Bool) << flag;
        const IM_EncodeParamEx b = read->block();
        // videoDisabled is zero exactly when the preset has video; in the MP3 case it must be
        // non-zero.
        EXPECT_EQ(b.videoDisabled == 0, c.video);
        if (c.video) {
            EXPECT_EQ(b.videoBitrate, c.videoBps);
        }
        EXPECT_EQ(b.audioBitrate, c.audioBps);
        // The settings view is never opened in this test, so each block keeps the preset's
        // defaults and carries the flag.
        EXPECT_EQ(b.presetDefaultsFlag, 1);
    }
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("isExportToItunes")))
        << "Done with a locked iTunes box leaves the stored choice alone";
}

TEST_F(FormatSheet, RecentListRules)
{
    // Each row gives the list before, the title chosen and the list expected. Row 2 moves an
    // existing title to the front without repeating it; row 3 starts from ten titles, so "New"
    // goes first and "J" drops off, keeping ten; row 4's empty title changes nothing.
    const struct
    {
        QStringList before;
        const char *title;
        QStringList after;
    } table[] = {
        {{}, "MP4", {"MP4"}},
        {{"MP3", "MP4", "MKV"}, "MP4", {"MP4", "MP3", "MKV"}},
        {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, "New", {"New", "A", "B", "C", "D", "E", "F", "G", "H", "I"}},
        {{"MP3"}, "", {"MP3"}},
    };
    // The list rule is static and is checked here without a sheet.
    for (const auto &c : table)
        EXPECT_EQ(ConvFromatController::recentListAfterChoosing(c.before, QString::fromUtf8(c.title)), c.after) << c.title;

    // No recent presets: category 1 with its first preset. Then the last choice leads.
    ConvFromatController sheet(catalogue.get());
    Answers answers;
    sheet.setDelegate(&answers);
    // Both buttons have the dialog look (display type 1).
    for (MGHoverButton *b : {sheet.okButton(), sheet.cancelButton()})
        EXPECT_EQ(b->normalSliceName(), QStringLiteral("mainform-40")) << b->title().toStdString();
    sheet.prepareForShowing();
    // With no recent entries, category 1 is selected together with its first preset, id 1.
    EXPECT_EQ(sheet.formatControl()->menuData().selItem()->iID, 1);
    EXPECT_EQ(sheet.selectedFormatID(), 1);
    sheet.formatControl()->setSelSubItemID(100, 8);
    sheet.clickDone();
    // One Done with MP3 (id 100, category 8) leaves MP3 as the only recent title.
    EXPECT_EQ(recent(), QStringList{"MP3"});
    sheet.prepareForShowing();
    // On the next showing the recent category leads and MP3 is the selected preset.
    EXPECT_EQ(sheet.formatControl()->menuData().selItem()->iID, CascadePanel::RecentCategoryID);
    EXPECT_EQ(sheet.selectedFormatID(), 100);
    // Cancel answers 0 without a dictionary and leaves the list alone; so does Escape.
    sheet.formatControl()->setSelSubItemID(7, 1);
    // Cancel and the Escape path (reject) each add an answer, so the list holds three: Done,
    // Cancel, Escape.
    sheet.cancelButtonClick();
    sheet.prepareForShowing();
    sheet.reject();
    ASSERT_EQ(answers.list.size(), 3);
    EXPECT_EQ(answers.list[1].first, 0);
    EXPECT_TRUE(answers.list[1].second.isEmpty());
    EXPECT_EQ(answers.list[2].first, 0);
    EXPECT_EQ(recent(), QStringList{"MP3"});
    // Titles without a preset are skipped in the sheet and kept in the list.
    g_productSettings->setArrayValue(QVariant(QStringList{"Gone", "MKV (Matroska)"}), QStringLiteral("RecentUseFormat/VideoFormat"));
    sheet.prepareForShowing();
    // "Gone" matches no preset, so the recent category holds one item, and the selection falls to
    // the first kept title, MKV with id 7.
    EXPECT_EQ(sheet.formatControl()->getSubItemCountforParentID(CascadePanel::RecentCategoryID), 1);
    EXPECT_EQ(sheet.selectedFormatID(), 7);
}

// Bit rates stay in bit/s on both sides of the settings view; only a value picked in kbps is
// converted, once.
TEST_F(FormatSheet, BitRateUnits)
{
    // Picks are the strings the pop-ups show; expected values are in bit/s. For example, "1000
    // kbps" must come back as 1'000'000, converted once, with no further multiplication by 1000.
    const struct
    {
        const char *name;
        bool open;
        const char *pickVideo, *pickAudio;
        quint32 video, audio;
    } cases[] = {
        {"settings never opened", false, nullptr, nullptr, 1'500'000, 128'000},
        {"opened, nothing picked", true, nullptr, nullptr, 1'500'000, 128'000},
        {"video picked", true, "1000 kbps", nullptr, 1'000'000, 128'000},
        {"audio picked", true, nullptr, "192 kbps", 1'500'000, 192'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConvFromatController sheet(catalogue.get());
        Answers answers;
        sheet.setDelegate(&answers);
        sheet.prepareForShowing();
        sheet.formatControl()->setSelSubItemID(1, 1);
        if (c.open) {
            // Opens the settings view for preset 1; saveEncParamSetting then writes the view's
            // values into that preset's block before Done encodes it.
            sheet.showEncParamInfo(1);
            EncSettingViewCtl *view = sheet.encSettingView();
            if (c.pickVideo)
                view->selectVideoBitRate(QString::fromUtf8(c.pickVideo));
            if (c.pickAudio)
                view->selectAudioBitRate(QString::fromUtf8(c.pickAudio));
            sheet.saveEncParamSetting(1);
        }
        sheet.clickDone();
        ASSERT_EQ(answers.list.size(), 1);
        const IM_EncodeParamEx b = blockOf(answers.list[0].second);
        EXPECT_EQ(b.videoBitrate, c.video);
        EXPECT_EQ(b.audioBitrate, c.audio);
        // A picked video bit rate no longer follows the source.
        EXPECT_EQ((b.smartFitMask & IM_AutoVideoBitrate) != 0, c.pickVideo == nullptr);
    }
}

// The view is driven directly, without a sheet, using the block fillBlockForPreset builds for a
// preset.
TEST_F(FormatSheet, SettingsViewRules)
{
    EncSettingViewCtl view;
    const auto mp4 = catalogue->formatItemForID(1);
    IM_EncodeParamEx block = EncodeParamData::zeroed();
    ConvFromatController::fillBlockForPreset(*mp4, &block);
    view.setFormatItem(mp4, block);
    // Shown so that isVisible reflects which of the encoder label and box the view chose.
    view.show();
    // One video encoder: a read-only label in place of the box; MKV offers two.
    EXPECT_TRUE(view.videoEncoderLabel()->isVisible());
    EXPECT_FALSE(view.videoEncoderBox()->isVisible());
    EXPECT_EQ(view.resolutionPopUp()->currentText(), QStringLiteral("Smart Fit"));
    EXPECT_EQ(view.audioBitRatePopUp()->currentText(), QStringLiteral("128 kbps"));

    // The audio bit rate's pick reports its own change type, so the rule that follows a
    // sample-rate change keeps it.
    view.selectAudioBitRate(QStringLiteral("128 kbps"));
    EXPECT_EQ(view.formatItem()->changeItemType(), FormatItem::ChangeAudioBitrate);
    // A sample-rate change followed by the same bit-rate pick; after refreshView the block must
    // still hold 128000.
    view.selectAudioSampleRate(QStringLiteral("48000 Hz"));
    view.selectAudioBitRate(QStringLiteral("128 kbps"));
    view.refreshView();
    EXPECT_EQ(view.encodeParam().audioBitrate, 128'000u) << "the rule's default 192 does not replace the pick";

    const auto mkv = catalogue->formatItemForID(7);
    block = EncodeParamData::zeroed();
    ConvFromatController::fillBlockForPreset(*mkv, &block);
    // The same view is filled again with MKV; the label and box must swap visibility.
    view.setFormatItem(mkv, block);
    EXPECT_FALSE(view.videoEncoderLabel()->isVisible());
    EXPECT_TRUE(view.videoEncoderBox()->isVisible());
    EXPECT_EQ(view.encodeParam().channels, 6u) << "a single channel count becomes the block's";

    // Audio only: the video group is off and the block has no video codec.
    const auto mp3 = catalogue->formatItemForID(100);
    block = EncodeParamData::zeroed();
    ConvFromatController::fillBlockForPreset(*mp3, &block);
    view.setMediaLength(0, false);
    // MP3 has no video, so the resolution pop-up is disabled, videoFourCC stays 0, and validateEnc
    // still accepts the block.
    view.setFormatItem(mp3, block);
    EXPECT_FALSE(view.resolutionPopUp()->isEnabled());
    EXPECT_EQ(view.encodeParam().videoFourCC, 0u);
    EXPECT_TRUE(view.validateEnc());
}

// The encoder settings of every shipped preset, in the sheet as the program shows it, at its
// smallest and a wider size: each caption stands whole beside its field, none under another.
TEST_F(FormatSheet, EveryCaptionOfTheSettingsStandsWholeBesideItsField)
{
    // The shipped catalogue from SHIPPED_PRESETS is read, with its custom-format file kept in the
    // temporary folder.
    auto shipped = EncFormatMgr::initWithFile(QStringLiteral(SHIPPED_PRESETS), dir.filePath(QStringLiteral("Shipped.pro")));
    ASSERT_TRUE(shipped);
    ASSERT_FALSE(shipped->formatItems().isEmpty());
    ConvFromatController sheet(shipped.get());
    sheet.prepareForShowing();
    sheet.show();
    // The settings slide in as the format's Settings button opens them; another format's are
    // then filled into the same view.
    const EncFormatMgr::Item first = shipped->formatItems().first();
    sheet.formatControl()->setSelSubItemID(first->iD(), first->categoryid());
    // Opening the first preset's info slides the settings panel in; the wait ends once the panel
    // is open and has reached x == 0.
    sheet.formatControl()->getSelectedFormatInfo(first->iD());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return sheet.formatControl()->isParamViewOpen() && sheet.formatControl()->paramView()->x() == 0; }));
    EncSettingViewCtl *view = sheet.encSettingView();
    // Two widths are checked: the sheet's minimum size and 300 by 120 pixels larger.
    const QSize sizes[] = {sheet.minimumSizeHint(), sheet.minimumSizeHint() + QSize(300, 120)};
    for (const QSize &size : sizes) {
        sheet.resize(size);
        for (const EncFormatMgr::Item &preset : shipped->formatItems()) {
            SCOPED_TRACE(preset->title().toStdString());
            // Every shipped preset is filled into the same view in turn, at each size.
            sheet.showEncParamInfo(preset->iD());
            ASSERT_TRUE(view->isVisible());
            QCoreApplication::processEvents();
            // A picture of the sheet is saved only for the first preset at each size, named by
            // width.
            if (preset == shipped->formatItems().first()) {
                QDir().mkpath(QStringLiteral(CONVERTER_PAGE_GRAB_DIR));
                sheet.grab().save(QStringLiteral(CONVERTER_PAGE_GRAB_DIR "/format-settings-%1.png").arg(size.width()));
            }
            const QRect room = view->rect();
            // Less room than the settings need squeezes every caption and field alike.
            EXPECT_LE(view->minimumSizeHint().width(), room.width()) << "the settings need more room than they have";
            QList<QWidget *> fields;
            // Fields are visible drop-downs and visible labels, except labels whose parent is the
            // view itself.
            for (QWidget *w : view->findChildren<QWidget *>())
                if (w->isVisible() && (qobject_cast<QComboBox *>(w) || (qobject_cast<QLabel *>(w) && w->parent() != view)))
                    fields << w;
            for (QWidget *a : fields) {
                // Each field's rectangle is mapped into the view's coordinates, so fields inside
                // group boxes compare with the view and with each other.
                const QRect at(a->mapTo(view, QPoint(0, 0)), a->size());
                const std::string name = (qobject_cast<QLabel *>(a) ? qobject_cast<QLabel *>(a)->text() : QStringLiteral("a drop-down")).toStdString();
                EXPECT_TRUE(room.contains(at)) << name << " reaches out of the settings";
                // Only labels without word wrap must be as wide as their text's advance; wrapping
                // labels may break onto more lines.
                if (auto *label = qobject_cast<QLabel *>(a); label && !label->wordWrap()) {
                    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name << " is cut";
                }
                for (QWidget *b : fields) {
                    // Pairs where one widget contains the other are skipped, since a child always
                    // lies inside its parent.
                    if (a != b && !a->isAncestorOf(b) && !b->isAncestorOf(a)) {
                        EXPECT_FALSE(at.intersects(QRect(b->mapTo(view, QPoint(0, 0)), b->size()))) << name << " lies under another field";
                    }
                }
            }
        }
    }
}
