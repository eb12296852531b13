// The output-format chooser's geometry and selection, and the converter's small controls.
#include "converter/CascadePanel.h"
#include "converter/CategoryPanel.h"
#include "converter/EncValueValidator.h"
#include "converter/FormatPanel.h"
#include "converter/MyFloatFormatter.h"
#include "converter/MyFrameRateFormatter.h"
#include "converter/MyIntegerFormatter.h"
#include "converter/MyResolutionFormatter.h"
#include "converter/OpenPanel.h"
#include "converter/SubFormatView.h"
#include "converter/UrlLabel.h"
#include "converter/VCPopUpButton.h"
#include "platform/Workspace.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Collects every id the panel passes to each delegate callback, in call order, so a test can
// compare the exact sequence of announcements, openings and saves.
struct Recorder : CascadePanelDelegate
{
    void itemSelectedChange(int id) override { announced << id; }
    void showEncParamInfo(int id) override { opened << id; }
    void saveEncParamSetting(int id) override { saved << id; }
    QList<int> announced, opened, saved;
};

} // namespace

// The strip is 780 points wide and holds seven boxes of 108 by 125 points; per the expectations,
// five of them fit in view.
TEST(CategoryStrip, SevenCategoriesFiveInSight)
{
    const CategoryPanel::Metrics m = CategoryPanel::metricsFor(780, {108, 125});
    EXPECT_EQ(m.maxBoxCount, 5);
    EXPECT_EQ(m.widthDis, 54);
    const struct
    {
        int offset;
        bool left, right;
    } arrows[] = {{0, false, true}, {-1, true, true}, {-2, true, false}};
    for (const auto &c : arrows) {
        const auto [left, right] = CategoryPanel::arrowsVisible(7, c.offset, m.maxBoxCount);
        EXPECT_EQ(left, c.left) << c.offset;
        EXPECT_EQ(right, c.right) << c.offset;
    }
    // Five boxes of 108 points 20 apart, centred; the others off to either side.
    const QList<QRectF> boxes = CategoryPanel::boxFrames(7, -1, m, 780);
    EXPECT_EQ(boxes[0].x(), -128);
    EXPECT_EQ(boxes[1].x(), 16 + 10 + 54);
    EXPECT_EQ(boxes[5].x(), 80 + 4 * 128);
    EXPECT_EQ(boxes[6].x(), 780 + 12);
    EXPECT_EQ(boxes[1].size(), QSizeF(108, 125));
    const qreal left = boxes[1].x(), right = 780 - (boxes[5].x() + 108);
    EXPECT_NEAR(left, right, 20) << "the row stands near the middle";
}

TEST(FormatGrid, RowsGrowDownwardsAndOpenAtTheTop)
{
    const QSizeF tile(130, 165);
    EXPECT_EQ(FormatPanel::columnsFor(749, tile), 5);
    const struct
    {
        int n;
        qreal height;
        QList<QPointF> some; // (index, y) pairs as x = index
    } cases[] = {
        {3, 341, {{0, 175}, {2, 175}}},              // one row: the top visible slot
        {10, 341, {{0, 175}, {5, 10}}},              // two rows fit
        {12, 506, {{0, 340}, {5, 175}, {10, 10}}},   // three rows: one more row of height
    };
    for (const auto &c : cases) {
        // Each row is 165 high. The first row keeps the larger y, and later rows step down by 165.
        // With 12 tiles in 5 columns there are three rows, so the first row sits at 10+2*165=340
        // and the panel grows by one row, from 341 to 506. One or two rows keep the visible
        // height, and a single row still uses the upper slot at 175.
        const FormatPanel::Grid g = FormatPanel::gridFor(c.n, 5, 341, tile);
        ASSERT_EQ(g.tiles.size(), c.n);
        EXPECT_EQ(g.panelHeight, c.height) << c.n;
        for (const QPointF &p : c.some)
            EXPECT_EQ(g.tiles[int(p.x())].y(), p.y()) << c.n << " tile " << p.x();
        // Tile 1 sits 135 to the right of the first column, in every case.
        EXPECT_EQ(g.tiles[1].x(), 40 + 135);
    }
}

TEST(FormatTile, TitleCutAndPictureSize)
{
    // A fake measure of 10 points per character, so a 130-point tile fits 13 characters.
    auto width = [](const QString &t) { return qreal(t.size() * 10); };
    // Titles that fit stay whole, and longer ones are cut to their first word ("H.264" stops
    // before the comma). A word too long to cut is shown whole, as with the 20-character last
    // case.
    const QPair<const char *, const char *> titles[] = {
        {"MP4", "MP4"},
        {"H.264, MP4 HD Video", "H.264"},
        {"MKV Matroska Video", "MKV"},
        {"Supercalifragilistic", "Supercalifragilistic"},
    };
    for (const auto &[title, shown] : titles)
        EXPECT_EQ(SubFormatView::shownTitle(QString::fromUtf8(title), 130, width), QString::fromUtf8(shown));
    // Without the flag, the picture is an 84.8-point square centred across: x=(130-84.8)/2=22.6.
    // With the flag it is 106 square, or for aspect 2 it is 110 wide and 110/2=55 high. In all
    // three the top stays at 49.
    EXPECT_EQ(SubFormatView::pictureFrame({130, 165}, 1.0, false), QRectF((130 - 84.8) / 2, 49, 84.8, 84.8));
    EXPECT_EQ(SubFormatView::pictureFrame({130, 165}, 1.0, true), QRectF(12, 49, 106, 106));
    EXPECT_EQ(SubFormatView::pictureFrame({130, 165}, 2.0, true), QRectF(10, 49, 110, 55));
    // The inner rect keeps 13 points at each side (130-26=104), 16 at the top and 165-16-132=17 at
    // the bottom.
    EXPECT_EQ(SubFormatView::innerRect({130, 165}), QRectF(13, 16, 104, 132));
}

// The fixture sets up three categories: Recently Used (100), General (1) and Audio (8). Presets 1
// to 3 go under 1 and presets 30 and 31 under 8, and the last argument of addSubMenuItem is the
// parent id.
class Cascade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = std::make_unique<CascadePanel>(QSizeF(780, 470));
        panel->setDelegate(&rec);
        panel->addMenuItem(100, "Recently Used", "catRecent");
        panel->addMenuItem(1, "General", "catVideo");
        panel->addMenuItem(8, "Audio", "catAudio");
        for (int id : {1, 2, 3})
            panel->addSubMenuItem(id, QStringLiteral("Video %1").arg(id), "fmtMP4", "1280*720", 1);
        for (int id : {30, 31})
            panel->addSubMenuItem(id, QStringLiteral("Audio %1").arg(id), "audMP3", "", 8);
        panel->updateView();
        panel->show();
    }
    // The recorder is declared before the panel, so it is destroyed after it; the panel holds a
    // pointer to it as its delegate.
    Recorder rec;
    std::unique_ptr<CascadePanel> panel;
};

TEST_F(Cascade, EveryCategoryChangeAnnouncesTheCurrentPresetAgain)
{
    panel->SelectedFirstItem();
    // Selecting the first item announces 0 before the first preset 1.
    EXPECT_EQ(rec.announced, (QList<int>{0, 1})) << "the old identifier first";
    EXPECT_FALSE(panel->SelectedFirstRecentItem()) << "no recent presets yet";
    rec.announced.clear();
    // Switching category re-sends the current preset id. The new grid shows the two audio presets,
    // with no tile marked selected.
    panel->setSelectCategoryID(8);
    EXPECT_EQ(rec.announced, QList<int>{1}) << "announced although Audio does not hold it";
    ASSERT_EQ(panel->formatPanel()->tiles().size(), 2);
    EXPECT_FALSE(panel->formatPanel()->tiles()[0]->isSelected());
    // A recent preset shown under two categories: the tiles bearing it follow the selection.
    panel->addSubMenuItem(31, "Audio 31", "audMP3", "", 100);
    EXPECT_TRUE(panel->SelectedFirstRecentItem());
    EXPECT_EQ(panel->getSelSubItemID(), 31);
    EXPECT_EQ(panel->getSubItemCountforParentID(100), 1);
    EXPECT_EQ(panel->getSubItemCountforParentID(55), 0);
    QTest::mouseClick(panel->formatPanel()->tiles()[0], Qt::LeftButton);
    EXPECT_EQ(rec.announced.constLast(), 31) << "clicking the selected tile announces nothing new";
}

TEST_F(Cascade, SettingsViewSlidesInAndBackWithoutChangingTheGrid)
{
    panel->SelectedFirstItem();
    // The grid's home frame is taken before the slide so it can be compared after returning.
    const QRectF home = panel->oldFormatViewRect();
    panel->ShowParamInfoView();
    EXPECT_TRUE(rec.saved.isEmpty()) << "closing a closed view sends nothing";

    SubFormatView *tile = panel->formatPanel()->tiles()[1];
    // The settings button on tile 1 (preset 2) sends showEncParamInfo(2), selects preset 2 and
    // disables the category strip. The return button shows only once the slide animation ends, so
    // the test waits up to 3000 ms.
    tile->doFormatParam();
    EXPECT_EQ(rec.opened, QList<int>{2});
    EXPECT_EQ(rec.announced.constLast(), 2) << "the settings button selects its tile";
    EXPECT_FALSE(panel->returnButton()->isVisible()) << "the return button waits for the slide";
    EXPECT_FALSE(panel->categoryPanel()->isEnable());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->returnButton()->isVisible(); }, 3000));
    EXPECT_FALSE(panel->categoryPanel()->forwardButton()->isEnabled());

    // A click on the strip is ignored while the settings show.
    const CMMenuItem *before = panel->menuData().selItem();
    // Entry 2 is Audio, the third item added. The click point is its box centre across and the
    // strip's middle down.
    const QRectF audioBox = panel->menuData().menuItemArray()[2]->frame;
    QTest::mouseClick(panel->categoryPanel(), Qt::LeftButton, {},
                      QPoint(int(audioBox.center().x()), panel->categoryPanel()->height() / 2));
    EXPECT_EQ(panel->menuData().selItem(), before);

    // Returning sends exactly one save for the preset whose settings were open. It hides the
    // button, re-enables the strip and puts the grid back at its home frame.
    QTest::mouseClick(panel->returnButton(), Qt::LeftButton);
    EXPECT_EQ(rec.saved, QList<int>{2});
    EXPECT_FALSE(panel->returnButton()->isVisible());
    EXPECT_TRUE(panel->categoryPanel()->isEnable());
    EXPECT_EQ(panel->oldFormatViewRect(), home);
    // The new resolution goes to the tile of preset 2, is stored as "640*360" text and marks that
    // tile changed.
    panel->resetResolution(640, 360, 2);
    EXPECT_EQ(panel->formatPanel()->tileForID(2)->mtNewResolution(), QStringLiteral("640*360"));
    EXPECT_TRUE(panel->formatPanel()->tileForID(2)->resChanged());
}

TEST(OpenPanelFilter, ChooserTitleTable)
{
    // The extensions are read from the parentheses, split on ';' and matched without regard to
    // case. A title of "*.*" admits any file except VIDEO_TS.IFO. Folders are always listed, and a
    // null title lists every file.
    const QString mixed = QStringLiteral("Video Files (*.mp4;*.MOV)");
    const QString all = QStringLiteral("All Files *.*");
    const struct
    {
        const char *path;
        QString title;
        bool folder, shown;
    } cases[] = {
        {"/m/a.mov", mixed, false, true},
        {"/m/a.MP4", mixed, false, true},
        {"/m/a.Mov", mixed, false, true},
        {"/m/a.mkv", mixed, false, false},
        {"/m/noext", mixed, false, false},
        {"/m/a.mkv", all, false, true},
        {"/m/VIDEO_TS.IFO", all, false, false},
        {"/m/video_ts.vob", mixed, false, false},
        {"/m/VIDEO_TS", mixed, true, true},
        {"/m/sub", mixed, true, true},
        {"/m/a.mkv", QString(), false, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenPanel::shouldShowFilename(QString::fromUtf8(c.path), c.title, c.folder), c.shown)
            << c.path << " / " << c.title.toStdString();
    // The extensions come out lowercased ("MOV" becomes "mov"), and the wildcard title yields
    // none.
    EXPECT_EQ(OpenPanel::extensionsOfTitle(mixed), (QStringList{"mp4", "mov"}));
    EXPECT_TRUE(OpenPanel::extensionsOfTitle(all).isEmpty());

    // Confirming needs a non-empty selection of files only. One folder, even one named like a
    // matching file, refuses the whole selection.
    QTemporaryDir dir;
    QFile(dir.filePath("a.mp4")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("folder.mp4");
    EXPECT_TRUE(OpenPanel::canConfirm({dir.filePath("a.mp4")}, mixed));
    EXPECT_FALSE(OpenPanel::canConfirm({dir.filePath("folder.mp4")}, mixed)) << "a folder is never confirmed";
    EXPECT_FALSE(OpenPanel::canConfirm({dir.filePath("a.mp4"), dir.filePath("folder.mp4")}, mixed));
    EXPECT_FALSE(OpenPanel::canConfirm({}, mixed));

    // The chooser names each kind; the line under it and the filter follow the chosen title.
    OpenPanel panel;
    // The popup shows only the kind before the patterns. The line beneath shows the patterns
    // space-separated in their written case, with U+2060 word joiners stripped before comparison,
    // and it is hidden when a title has none.
    panel.setTypes({mixed, all, QStringLiteral("Subtitles")});
    const struct
    {
        QString kind, patterns;
        QStringList allowed;
    } choices[] = {
        {QStringLiteral("Video Files"), QStringLiteral("*.mp4 *.MOV"), {"mp4", "mov"}},
        {QStringLiteral("All Files"), QStringLiteral("*.*"), {}},
        {QStringLiteral("Subtitles"), QString(), {}},
    };
    for (int i = 0; i < 3; ++i) {
        panel.typePopUp()->setCurrentIndex(i);
        // The handler is also called directly, so the pattern line and filter update without a
        // user click.
        panel.clickPopBtnType(i);
        EXPECT_EQ(panel.typePopUp()->currentText(), choices[i].kind) << i;
        EXPECT_EQ(panel.patternLine()->text().remove(QChar(0x2060)), choices[i].patterns) << i;
        EXPECT_EQ(panel.patternLine()->isVisibleTo(&panel), !choices[i].patterns.isEmpty()) << i;
        EXPECT_EQ(panel.allowedFileTypes(), choices[i].allowed) << i;
    }
}

TEST(LinkLabel, OpensOnlyWebAddresses)
{
    const struct
    {
        const char *url, *text, *opened;
    } cases[] = {
        {"https://example.org/help", "Help", "https://example.org/help"},
        {"", "http://example.org/page", "http://example.org/page"},
        {"", " HTTPS://Example.org ", "https://example.org"},
        {"file:///etc/passwd", "x", nullptr},
        {"", "javascript:alert(1)", nullptr},
        {"", "/usr/bin/xterm", nullptr},
        {"", "smb://host/share", nullptr},
        {"", "https://", nullptr},
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        const QUrl u = UrlLabel::addressToOpen(QString::fromUtf8(c.url), QString::fromUtf8(c.text));
        if (c.opened)
            EXPECT_EQ(u.toString(), QString::fromUtf8(c.opened)) << c.text;
        else
            EXPECT_TRUE(u.isEmpty()) << c.url << c.text;
    }
    // A click inside opens through the desktop; a click on a refused text opens nothing.
    QStringList opened;
    // The hook replaces the desktop open call and records the targets, returning true as success.
    // It is cleared at the end so later code reaches the real path.
    Workspace::setHookForTesting([&](const QString &, const QStringList &targets) {
        opened << targets;
        return true;
    });
    UrlLabel label;
    label.resize(120, 20);
    label.setText(QStringLiteral("https://example.org/guide"));
    // The point (5, 5) lies inside the 120 by 20 label.
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    label.setText(QStringLiteral("file:///etc/passwd"));
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    Workspace::setHookForTesting({});
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/guide")});
}

TEST(ConverterPopUp, BezelPictures)
{
    // The second flag switches the three names from the N to the P suffix, and the first flag does
    // the same in the last case. The third flag swaps only the right cap for PullDownRight.
    EXPECT_EQ(VCPopUpButton::bezelImageNames(false, false, false),
              (QStringList{"VCPopupBtnLeftN", "VCPopupBtnFillN", "VCPopupBtnRightN"}));
    EXPECT_EQ(VCPopUpButton::bezelImageNames(false, false, true),
              (QStringList{"VCPopupBtnLeftN", "VCPopupBtnFillN", "PullDownRightN"}));
    EXPECT_EQ(VCPopUpButton::bezelImageNames(false, true, false),
              (QStringList{"VCPopupBtnLeftP", "VCPopupBtnFillP", "VCPopupBtnRightP"}))
        << "pressed pictures at rest";
    EXPECT_EQ(VCPopUpButton::bezelImageNames(true, false, true),
              (QStringList{"VCPopupBtnLeftP", "VCPopupBtnFillP", "PullDownRightP"}));
}

TEST(ConverterPopUp, PictureAndTitleGeometry)
{
    using P = VCPopUpButton::ImagePosition;
    const QRect bounds(0, 0, 180, 24); // interior 6..161, the picture 16 x 16 centred at y 4
    const struct
    {
        P position;
        Qt::Alignment alignment;
        QRect image, title;
    } cases[] = {
        {P::ImageLeft, Qt::AlignLeft, QRect(5, 4, 16, 16), QRect(27, -1, 143, 24)},
        {P::ImageRight, Qt::AlignLeft, QRect(149, 4, 16, 16), QRect(6, -1, 143, 24)},
        {P::ImageRight, Qt::AlignRight, QRect(149, 4, 16, 16), QRect(3, -1, 143, 24)},
        {P::ImageOnly, Qt::AlignLeft, QRect(80, 4, 16, 16), QRect(6, -1, 162, 24)},
        {P::ImageOverlaps, Qt::AlignLeft, QRect(80, 4, 16, 16), QRect(6, -1, 162, 24)},
        {P::ImageAbove, Qt::AlignLeft, QRect(80, 4, 16, 16), QRect(6, -1, 162, 24)},
        {P::NoImage, Qt::AlignLeft, QRect(), QRect(6, -1, 162, 24)},
    };
    // With the image on the left, the title starts 6 after it (5+16+6=27). With it on the right,
    // the title ends at the image's x of 149, and right alignment moves the title 3 further left.
    // Every other mode gives the title the full 162-wide interior, and NoImage gives a null image
    // rect.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.position));
        EXPECT_EQ(VCPopUpButton::imageRectForBounds(bounds, QSize(16, 16), c.position), c.image);
        EXPECT_EQ(VCPopUpButton::titleRectForBounds(bounds, QSize(16, 16), c.position, c.alignment), c.title);
    }
    // A picture named NSActionTemplate is drawn 10 by 10 whatever its size; any other keeps its
    // own size.
    EXPECT_EQ(VCPopUpButton::drawnImageSize(QSize(32, 32), QStringLiteral("NSActionTemplate")), QSize(10, 10));
    EXPECT_EQ(VCPopUpButton::drawnImageSize(QSize(32, 32), QStringLiteral("other")), QSize(32, 32));
}

TEST(ConverterPopUp, DrawsItsPictureUnscaledAndTheActionPictureAtTenPoints)
{
    // Renders the button and returns the bounding box of pure red pixels, null when there are
    // none. This works only while the bezel itself draws no pure red.
    auto pictureBox = [](VCPopUpButton &b) {
        QImage shot = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == QColor(Qt::red))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    QImage red(12, 12, QImage::Format_ARGB32);
    red.fill(Qt::red);
    VCPopUpButton b;
    b.resize(180, 24);
    b.addItem(QStringLiteral("Actions"));
    EXPECT_TRUE(pictureBox(b).isNull()) << "no picture, none drawn";
    b.setImage(red);
    // The 12 by 12 picture lands exactly on the computed left-side rect, so it is not scaled.
    EXPECT_EQ(pictureBox(b), VCPopUpButton::imageRectForBounds(b.rect(), QSize(12, 12), VCPopUpButton::ImagePosition::ImageLeft));
    b.setImage(red.scaled(32, 32), QStringLiteral("NSActionTemplate"));
    EXPECT_EQ(pictureBox(b).size(), QSize(10, 10));
    // This position hides the picture even though one is still set.
    b.setImagePosition(VCPopUpButton::ImagePosition::NoImage);
    EXPECT_TRUE(pictureBox(b).isNull());
    EXPECT_FALSE(VCPopUpButton::actionTemplateImage().isNull());
}

TEST(EncoderValues, FormattersTypingAndValues)
{
    MyIntegerFormatter integer;
    MyFloatFormatter decimal;
    MyResolutionFormatter resolution;
    MyFrameRateFormatter frameRate;
    const struct
    {
        const NumberFieldFormatter *formatter;
        const char *text;
        bool typeable;
        // Typeable is what isPartialStringValid must answer, and a null value means getObjectValue
        // refuses the text.
        QVariant value; // null: refused
    } cases[] = {
        {&integer, "128", true, QVariant(qlonglong(128))},
        {&integer, "", true, {}},
        {&integer, "0", true, {}},
        {&integer, "12a", false, {}},
        {&integer, "-5", false, {}},
        {&integer, "99999999999999999999", true, {}}, // too large: refused, not wrapped
        {&decimal, "29.97", true, QVariant(29.97)},
        {&decimal, "25.", true, QVariant(25.0)},
        {&decimal, "0.5", true, {}},
        {&decimal, ".5", true, {}},
        {&decimal, "1.2.3", false, {}},
        {&decimal, "1,5", false, {}},
        {&resolution, "1920*1080", true, QVariant(QStringLiteral("1920*1080"))},
        {&resolution, "1280*", true, QVariant(QStringLiteral("1280*"))},
        {&resolution, "0*720", true, {}},
        {&resolution, "*720", true, {}},
        {&resolution, "1920*1080*2", false, {}},
        {&resolution, "1920x1080", false, {}},
        {&frameRate, "29.97 fps", true, QVariant(QStringLiteral("29.97 fps"))},
        {&frameRate, "30", true, QVariant(QStringLiteral("30"))},
        {&frameRate, "29.9.7", false, QVariant(QStringLiteral("29.9.7"))},
        {&frameRate, "30 fp", false, QVariant(QStringLiteral("30 fp"))},
        {&frameRate, "-5 fps", false, {}},
        {&frameRate, "-3x", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(c.formatter->isPartialStringValid(text), c.typeable);
        // The value is seeded with a stale string to show that a refusal overwrites it with null
        // instead of leaving it. getObjectValue reports true in every case.
        QVariant value(QStringLiteral("stale"));
        EXPECT_TRUE(c.formatter->getObjectValue(&value, text));
        EXPECT_EQ(value, c.value);
        // A null value formats back to an empty string, and any other value formats to its own
        // text.
        EXPECT_EQ(c.formatter->stringForObjectValue(value), c.value.isNull() ? QString() : c.value.toString());
        int pos = 0;
        // validate combines both answers: Invalid when the text cannot be typed, Intermediate when
        // it can but yields no value, and Acceptable otherwise. For example, "0" for the integer
        // formatter is Intermediate. Frame-rate texts such as "29.9.7" still keep a value yet are
        // Invalid.
        const QValidator::State want = !c.typeable        ? QValidator::Invalid
                                       : c.value.isNull() ? QValidator::Intermediate
                                                          : QValidator::Acceptable;
        EXPECT_EQ(c.formatter->validate(text, pos), want);
    }
}

TEST(EncoderValues, ValidatorTable)
{
    const struct
    {
        EncValueValidator::Kind kind;
        const char *text;
        QValidator::State state;
    } cases[] = {
        {EncValueValidator::Resolution, "1920*1080", QValidator::Acceptable},
        {EncValueValidator::Resolution, "16*16", QValidator::Acceptable},
        {EncValueValidator::Resolution, "1921*1080", QValidator::Intermediate},
        {EncValueValidator::Resolution, "2048*1080", QValidator::Intermediate},
        {EncValueValidator::Resolution, "12*12", QValidator::Intermediate},
        {EncValueValidator::Resolution, "1920x1080", QValidator::Invalid},
        {EncValueValidator::Resolution, "1920**1080", QValidator::Invalid},
        {EncValueValidator::Resolution, "-8*8", QValidator::Invalid},
        {EncValueValidator::FrameRate, "30", QValidator::Acceptable},
        {EncValueValidator::FrameRate, "100", QValidator::Acceptable},
        {EncValueValidator::FrameRate, "101", QValidator::Intermediate},
        {EncValueValidator::FrameRate, "0", QValidator::Intermediate},
        {EncValueValidator::FrameRate, "29.97", QValidator::Invalid},
        {EncValueValidator::FrameRate, "Keep original frame rate", QValidator::Acceptable},
        {EncValueValidator::FrameRate, "Keep orig", QValidator::Intermediate},
        {EncValueValidator::Bitrate, "64", QValidator::Acceptable},
        {EncValueValidator::Bitrate, "128000", QValidator::Acceptable},
        {EncValueValidator::Bitrate, "63", QValidator::Intermediate},
        {EncValueValidator::Bitrate, "99999999999999999999", QValidator::Intermediate},
        {EncValueValidator::Bitrate, "1500k", QValidator::Invalid},
    };
    for (const auto &c : cases) {
        // Text of the right shape but out of range, such as 1921*1080, 12*12, 0 or 101 fps, 63 or
        // an overflowing bitrate, is Intermediate so it stays editable. Wrong separators, a sign,
        // a decimal frame rate or a unit suffix make the text Invalid. A frame-rate prefix of the
        // keep-original phrase is Intermediate.
        EncValueValidator v(c.kind);
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        EXPECT_EQ(v.validate(text, pos), c.state) << c.text;
    }
}
