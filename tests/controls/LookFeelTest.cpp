/*
 * Checks that theme strings become styles with the right slice for each button state, that
 * UIManager copies those styles onto hover buttons, and that every named picture the pages use
 * loads from its sheet at the expected size. UIStyle factories turn a comma list or a name list
 * into per-state slices plus optional text, tip and colour. The UIManager setup calls then put the
 * slices, the sheet name, the title, the tip and the colour onto an MGHoverButton. Picture checks
 * run each name through its own loader and compare sizes with ControlSlices::pointSize.
 */
#include "controls/AppImages.h"
#include "controls/ControlSlices.h"
#include "controls/MGCheckBoxCell.h"
#include "controls/MGHoverButton.h"
#include "controls/slices/SlicesManager.h"
#include "shell/GolobFunDesktop.h"
#include "shell/UIManager.h"
#include "shell/UIStyle.h"

#include <gtest/gtest.h>

#include <functional>

TEST(UIStyle, ThemeStringTrimmingAndFallbacks)
{
    // Spaces around each name are trimmed, and with only two names the down and disabled states
    // fall back to the first (normal) slice.
    auto two = UIStyle::styleWithSlice("  mainform-476 ,  mainform-477  ");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->normalSlice(), "mainform-476");
    EXPECT_EQ(two->hoverSlice(), "mainform-477");
    EXPECT_EQ(two->downSlice(), "mainform-476");
    EXPECT_EQ(two->disableSlice(), "mainform-476");
    EXPECT_EQ(two->drawMode(), 0);

    // Four names fill normal, hover, down and disabled in that order; the extra arguments become
    // the string value and the tool tip.
    auto four = UIStyle::styleWithSlice("mainform-476,mainform-477,mainform-478,mainform-479", "Go", "Tip");
    EXPECT_EQ(four->disableSlice(), "mainform-479");
    EXPECT_EQ(four->stringValue(), "Go");
    EXPECT_EQ(four->toolTip(), "Tip");

    // A null theme string gives no style at all, while an empty name array still gives a style
    // whose four slices are null.
    EXPECT_EQ(UIStyle::styleWithSlice(QString()), nullptr);
    auto empty = UIStyle::styleWithSliceArray({});
    EXPECT_TRUE(empty->normalSlice().isNull());
    EXPECT_TRUE(empty->hoverSlice().isNull());
    EXPECT_TRUE(empty->downSlice().isNull());
    EXPECT_TRUE(empty->disableSlice().isNull());

    auto coloured = UIStyle::styleWithSliceTextColor("a,b", QColor(1, 2, 3));
    EXPECT_EQ(coloured->textColor(), QColor(1, 2, 3));
    auto named = UIStyle::styleWithSliceNames({"x", "y"});
    EXPECT_EQ(named->sliceArray(), QStringList({"x", "y"}));
}

TEST(UIManager, ThemeAppliesSlicesSheetTitleAndColour)
{
    MGHoverButton b;
    b.setTitle("Keep me");
    b.setToolTip("old tip");
    // The Main variant sets the button's sheet to "mainform"; the Tips variant below sets "tips".
    UIManager::setupHoverButtonThemeInMain(&b, UIStyle::styleWithSliceTextColor("mainform-761, mainform-762", Qt::red));
    EXPECT_EQ(b.normalSliceName(), "mainform-761");
    EXPECT_EQ(b.hoverSliceName(), "mainform-762");
    EXPECT_EQ(b.downSliceName(), "mainform-761");
    EXPECT_EQ(b.disableSliceName(), "mainform-761");
    EXPECT_EQ(b.imageName(), "mainform");
    EXPECT_EQ(b.drawMode(), 0);
    EXPECT_EQ(b.title(), "Keep me");  // the style has no title
    EXPECT_EQ(b.toolTip(), "old tip");
    // The style's text colour lands on the cell's normal colour.
    EXPECT_EQ(b.cell()->normalColor, QColor(Qt::red));

    // A style that carries a title and a tip replaces both on the button.
    UIManager::setupHoverButtonThemeInTips(&b, UIStyle::styleWithSlice("tips01_,tips03_", "Survey", "New Feature Request"));
    EXPECT_EQ(b.imageName(), "tips");
    EXPECT_EQ(b.title(), "Survey");
    EXPECT_EQ(b.toolTip(), "New Feature Request");
    // The theme-string form sets an empty tool tip.
    UIManager::setupHoverButtonThemeInMain(&b, QString("mainform-769,mainform-770,mainform-771,mainform-772"));
    EXPECT_EQ(b.toolTip(), "");
    EXPECT_EQ(b.disableSliceName(), "mainform-772");
    // Nothing happens for a missing button or style.
    UIManager::setupHoverButtonThemeInMain(nullptr, UIStyle::styleWithSlice("a"));
    // A null style leaves the button as the theme string above set it, which the next check
    // confirms.
    UIManager::setupHoverButtonThemeInMain(&b, std::shared_ptr<UIStyle>());
    EXPECT_EQ(b.normalSliceName(), "mainform-769");
}

TEST(UIManager, LooksUpSlicesInEverySheet)
{
    // The list and its order are compared exactly, so registering another sheet means updating
    // this expectation.
    EXPECT_EQ(UIManager::registeredSheets(),
              QStringList({"mainform", "Guidancemap", "Instructions", "Animation", "WebsiteCover", "tips",
                           "AddConverterAnimate", "AddTransferAnimate"}));
    EXPECT_FALSE(UIManager::sliceNamedInMain("mainform-73").isNull());
    EXPECT_FALSE(UIManager::sliceNamedInGuideMap("Guidancemap-125").isNull());
    EXPECT_FALSE(UIManager::sliceNamedInstructions("Instructions-13").isNull());
    EXPECT_FALSE(UIManager::sliceNamedInAnimation("id1-02002_").isNull());
    EXPECT_FALSE(UIManager::sliceNamedInToolbox("toolbox-150_").isNull());  // found on first use
    EXPECT_FALSE(UIManager::sliceNamedInDevice("device-195_").isNull());
    EXPECT_FALSE(UIManager::sliceNamed("mainform-86_", "MainSlice").isNull());
    // A slice number the sheet lacks gives a null image rather than a fallback.
    EXPECT_TRUE(UIManager::sliceNamedInMain("mainform-99999").isNull());
    EXPECT_TRUE(UIManager::sliceNamedInAnimation5("anything").isNull());
    EXPECT_TRUE(SlicesManager::defaultManager().sheetNames().contains("mainform"));
}

// Every picture the pages ask for by name loads from its sheet at its size: a missing slice
// would leave a blank where the page draws it.
TEST(NamedPictures, EachLoadsFromItsSheetAtItsSize)
{
    // Each case pairs a slice name with the loader that must find it and its expected size in
    // points.
    struct Case
    {
        QString name;
        std::function<QImage(const QString &)> load;
        QSizeF size;
    };
    const auto app = [](const QString &n) { return AppImages::named(n); };
    const auto main = [](const QString &n) { return ControlSlices::image(n); };
    const auto guide = [](const QString &n) { return UIManager::sliceNamedInGuideMap(n); };
    const auto cover = [](const QString &n) { return UIManager::sliceNamedInWebsiteCover(n); };
    QList<Case> cases = {
        {QStringLiteral("whatsnew_select_true"), app, {12, 12}},
        {QStringLiteral("whatsnew_select_false"), app, {12, 12}},
        {QStringLiteral("youtubesite"), app, {16, 16}},
        {QStringLiteral("Guidancemap-17"), guide, {149, 98}},
        {QStringLiteral("Guidancemap-13"), guide, {149, 98}},
        {QStringLiteral("Guidancemap-15"), guide, {149, 98}},
        {QStringLiteral("mainform-691"), main, {20, 20}},
        {QStringLiteral("mainform-693"), main, {20, 20}},
        {QStringLiteral("mainform-695"), main, {20, 20}},
        {QStringLiteral("WebsiteCover-default"), cover, {149, 98}},
        // The application's own icon, as installed and as the windows and the tile show it.
        {QStringLiteral("fennixpro"), [](const QString &) { return GolobFunDesktop::applicationIconImage(64); }, {64, 64}},
    };
    // The radio pictures, listed as on/off pairs, are all 16 × 16 slices of the main sheet.
    for (int n : {413, 353, 414, 354, 415, 356, 416, 358})
        cases.append({QStringLiteral("mainform-%1").arg(n), main, {16, 16}});
    // Each site of the default list has a cover of its own in the sheet.
    const QStringList sites = {QStringLiteral("YouTube"), QStringLiteral("Vimeo"), QStringLiteral("Dailymotion"),
                               QStringLiteral("Facebook"), QStringLiteral("Instagram"), QStringLiteral("SoundCloud"),
                               QStringLiteral("Twitch"), QStringLiteral("Bilibili")};
    for (const QString &site : sites)
        cases.append({site, cover, {149, 98}});

    for (const Case &c : cases) {
        const QImage picture = c.load(c.name);
        ASSERT_FALSE(picture.isNull()) << qPrintable(c.name);
        EXPECT_EQ(ControlSlices::pointSize(picture), c.size) << qPrintable(c.name);
    }
    // Each site's cover must differ from the default cover, so a site silently falling back to the
    // default fails here.
    const QImage fallback = UIManager::sliceNamedInWebsiteCover(QStringLiteral("WebsiteCover-default"));
    for (const QString &site : sites)
        EXPECT_NE(UIManager::sliceNamedInWebsiteCover(site), fallback) << qPrintable(site) << " shows the default cover";

    // The radio look is the main sheet's pictures: on 413/414/415/416, off 353/354/356/358.
    MGCheckBoxCell radio;
    radio.initRadioImages();
    // These eight pointers line up by index with the slice numbers below, and the loop runs over
    // all eight.
    const QImage *looks[] = {&radio.normalImageOnState, &radio.hoverImageOnState, &radio.alterImageOnState, &radio.disableImageOnState,
                             &radio.normalImageOffState, &radio.hoverImageOffState, &radio.alterImageOffState,
                             &radio.disableImageOffState};
    const int slices[] = {413, 414, 415, 416, 353, 354, 356, 358};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(*looks[i], ControlSlices::image(QStringLiteral("mainform-%1").arg(slices[i]))) << slices[i];
}
