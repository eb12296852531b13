/*
 * Checks the hover button family: how display-type presets set slices, font and colours, how
 * hover, press, keyboard and disabled states pick slices and text colours, and sticky locking and
 * half-opacity drawing. Further tests cover the background button's sheet and state rules, the
 * pop-up button's two parts, the image cell's press-inside rule, the animation timing helpers, the
 * pull-down menu's placement, and the converter button's delegate calls. Tests that need the
 * pointer send enter and leave through the helpers in WidgetTestSupport. The small QObject
 * receivers have slots that count the calls the controls send them by name.
 */
#include "WidgetTestSupport.h"

#include "controls/ConverterButton.h"
#include "controls/MGAnimationButton.h"
#include "controls/MGBackgroundButton.h"
#include "controls/MGHoverButton.h"
#include "controls/MGPopupButton.h"
#include "controls/MGPullDownButtonCell.h"
#include "controls/TGImageCell.h"
#include "controls/ControlSlices.h"
#include "controls/FocusRing.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace WidgetTest;

TEST(MGHoverButton, DisplayTypesSetSlicesFontAndColours)
{
    const QColor green(32, 192, 91), black(0, 0, 0), white(255, 255, 255);
    struct Case { int type; int first; int px; QColor normal, hover, disabled; };
    // Each preset uses four consecutive slices starting at the first: for type 1 these are normal
    // 40, hover 41, down 42 and disabled 43.
    const Case cases[] = {
        {1, 40, 12, black, green, QColor(197, 197, 197)},
        {2, 67, 14, black, green, QColor(197, 197, 197)},
        {3, 56, 12, green, green, QColor(186, 186, 186)},
        {4, 89, 12, white, white, QColor(186, 186, 186)},
        {5, 62, 14, white, white, QColor(186, 186, 186)},
    };
    for (const Case &c : cases) {
        MGHoverButton b;
        b.setButtonDisplayType(c.type);
        auto *cell = b.cell();
        EXPECT_EQ(cell->drawMode, 1);
        EXPECT_EQ(cell->imageName, "mainform");
        EXPECT_EQ(cell->normalSliceName, QString("mainform-%1").arg(c.first));
        EXPECT_EQ(cell->hoverSliceName, QString("mainform-%1").arg(c.first + 1));
        EXPECT_EQ(cell->downSliceName, QString("mainform-%1").arg(c.first + 2));
        EXPECT_EQ(cell->disableSliceName, QString("mainform-%1").arg(c.first + 3));
        EXPECT_EQ(b.font().pixelSize(), c.px);
        EXPECT_EQ(cell->normalColor, c.normal);
        EXPECT_EQ(cell->overTextColor, c.hover);
        EXPECT_EQ(cell->downTextColor, c.hover);
        EXPECT_EQ(cell->disableColor, c.disabled);
        // Every slice of the preset exists in our art.
        for (int k = 0; k < 4; ++k)
            EXPECT_FALSE(ControlSlices::image(QString("mainform-%1").arg(c.first + k)).isNull());
    }
}

TEST(MGHoverButton, TypeZeroKeepsSlicesAndResetsSheetAndMode)
{
    MGHoverButton b;
    b.setNormalSliceName("tips01_");
    b.setImageName("tips");
    b.setDrawMode(0);
    // Zero, an unknown 7 and a negative type are all treated alike: the slice name the caller set
    // is kept, while the sheet goes back to mainform and the draw mode to 1.
    for (int type : {0, 7, -1}) {
        b.setButtonDisplayType(type);
        EXPECT_EQ(b.normalSliceName(), "tips01_");
        EXPECT_EQ(b.imageName(), "mainform");
        EXPECT_EQ(b.drawMode(), 1);
    }
}

TEST(MGHoverButton, ClickHoverAndPressLooks)
{
    MGHoverButton b;
    b.setButtonDisplayType(1);
    b.setTitle("OK");
    b.resize(100, 28);
    b.show();
    QSignalSpy clicked(&b, &QAbstractButton::clicked);

    enter(&b);
    EXPECT_TRUE(b.cell()->mouseOver);
    // Passing true means enabled; with type 1, hover selects slice 41 and switches the text to the
    // preset's green.
    EXPECT_EQ(b.cell()->currentSliceNameWithSetTextColor(true), "mainform-41");
    EXPECT_EQ(b.textColor(), QColor(32, 192, 91));

    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(50, 14));
    EXPECT_TRUE(b.cell()->mouseDown);
    // A press clears the hover flag, so the down slice 42 is chosen rather than the hover slice.
    EXPECT_FALSE(b.cell()->mouseOver);
    EXPECT_EQ(b.cell()->currentSliceNameWithSetTextColor(true), "mainform-42");
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(50, 14));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(b.cell()->mouseDown);
    // After the release neither flag is set, so the normal slice 40 and black text return.
    EXPECT_EQ(b.cell()->currentSliceNameWithSetTextColor(true), "mainform-40");
    EXPECT_EQ(b.textColor(), QColor(0, 0, 0));

    // Disabled: ignores the pointer, shows the disabled slice and colour.
    b.setEnabled(false);
    // While disabled, enter leaves the hover flag clear and a click emits nothing; false selects
    // slice 43 and the grey 197.
    enter(&b);
    EXPECT_FALSE(b.cell()->mouseOver);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(b.cell()->currentSliceNameWithSetTextColor(false), "mainform-43");
    EXPECT_EQ(b.textColor(), QColor(197, 197, 197));
}

// From the keyboard: Space presses the button that has the focus; Return presses it only once
// the keys brought the focus there (the ring shows), so a button a window merely focused (a
// count-down only Escape answers) lets Return pass.
TEST(MGHoverButton, SpacePressesAndReturnOnlyWithTheRing)
{
    QWidget window;
    auto *b = new MGHoverButton(&window);
    b->setButtonDisplayType(1);
    b->setTitle("OK");
    b->resize(100, 28);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    QSignalSpy clicked(b, &QAbstractButton::clicked);

    // Without the ring, Return must not press the button, but Space still clicks it.
    FocusRing::setKeyed(b, false);
    // A press from the keys shows the button down at once and clicks a moment later.
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_FALSE(b->isDown()) << "Return pressed a button without the ring";
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);

    FocusRing::setKeyed(b, true);
    ASSERT_TRUE(FocusRing::shows(b));
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_TRUE(b->isDown());
    // A Return with the ring shows the button down at once; the click comes later, so the test
    // waits for up to 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 2; }, 5000));
    EXPECT_EQ(clicked.count(), 2);
}

TEST(MGHoverButton, StickyButtonStaysPressedUntilReleasedByOwner)
{
    MGHoverButton b;
    b.setButtonDisplayType(3);
    // Display type 3 starts at slice 56, so a locked press shows 58 and release by the owner
    // returns to 56.
    b.setButtonType(1);
    b.resize(100, 28);
    b.show();
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(b.lockButtonState());
    EXPECT_TRUE(b.cell()->mouseDown);
    enter(&b);  // hover does nothing while locked
    EXPECT_FALSE(b.cell()->mouseOver);
    EXPECT_EQ(b.cell()->currentSliceNameWithSetTextColor(true), "mainform-58");
    // Only the owner's unlock clears the pressed look; the click itself left mouseDown set.
    b.setLockButtonState(false);
    EXPECT_FALSE(b.cell()->mouseDown);
    EXPECT_EQ(b.cell()->currentSliceNameWithSetTextColor(true), "mainform-56");
}

TEST(MGHoverButton, DisabledDrawsAtHalfOpacity)
{
    MGHoverButton b;
    b.resize(40, 20);
    b.setBgColor(QColor(0, 0, 0));
    const QImage enabled = render(&b);
    b.setEnabled(false);
    const QImage disabled = render(&b);
    // On a black background the enabled pixel is fully opaque, and the disabled one is expected
    // near half alpha (128, within 2).
    EXPECT_EQ(qAlpha(enabled.pixel(20, 10)), 255);
    EXPECT_NEAR(qAlpha(disabled.pixel(20, 10)), 128, 2);
}

TEST(MGHoverButton, MissingSliceDrawsNothingAndEmptyTitleIsNeverRecoloured)
{
    MGHoverButton b;
    b.resize(40, 20);
    b.setNormalSliceName("mainform-no-such");
    const QImage img = render(&b);
    // An unknown slice name leaves the centre pixel fully transparent.
    EXPECT_EQ(qAlpha(img.pixel(20, 10)), 0);
    b.setTextColor(Qt::red);
    // With no title set, a new text colour is ignored, and textColor stays the palette's
    // ButtonText.
    EXPECT_EQ(b.textColor(), b.palette().color(QPalette::ButtonText));
}

TEST(MGBackgroundButton, BackgroundFromSecondSheetAndStateRules)
{
    MGBackgroundButton b;
    EXPECT_EQ(b.drawMode(), 2);
    EXPECT_EQ(b.iconSize(), QSizeF(80, 100));
    auto *cell = b.backgroundCell();
    b.setImageName("Guidancemap");
    b.setAlterImageName("mainform");
    // The sheet is chosen from the slice name's prefix: a Guidancemap slice uses the image name
    // and a mainform slice uses the alternate name.
    EXPECT_EQ(cell->backgroundSheet("Guidancemap-17"), "Guidancemap");
    EXPECT_EQ(cell->backgroundSheet("mainform-379"), "mainform");
    b.setBgNormalSliceName("n");
    b.setBgHoverSliceName("h");
    b.setBgDownSliceName("d");
    b.setBgDisableSliceName("x");
    cell->mouseOver = true;
    cell->mouseDown = true;
    // With both flags set, an enabled cell picks the hover slice; a disabled one picks the disable
    // slice whatever the flags.
    EXPECT_EQ(cell->currentBackgroundSliceName(true), "h");
    EXPECT_EQ(cell->currentBackgroundSliceName(false), "x");
    EXPECT_EQ(cell->currentTitleColor(true), QColor(Qt::white));
    cell->mouseOver = cell->mouseDown = false;
    EXPECT_EQ(cell->currentTitleColor(true), QColor(110, 110, 110));
}

// Counts each time the pop-up button delivers its pop-up action, which is named "pastePopup"
// below.
class PopupReceiver : public QObject
{
    Q_OBJECT
public:
    int pops = 0;
public slots:
    void pastePopup(QObject *) { ++pops; }
};

TEST(MGPopupButton, RightPartSendsPopupActionOnPress)
{
    MGPopupButton b;
    b.resize(140, 30);
    b.show();
    EXPECT_EQ(b.bgImages().size(), 12);
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    // No pop-up target yet: the right part only redraws.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(130, 15));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(b.isPressed());
    PopupReceiver r;
    b.setPopTarget(&r);
    b.setPopupAction("pastePopup");
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(130, 15));
    EXPECT_EQ(r.pops, 1);
    EXPECT_EQ(clicked.count(), 0);
    // The left part sends the button's own action at once, on mouse-down.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(r.pops, 1);
    // The pop-up part is the rightmost 30 px at full height: 140 - 30 = 110.
    EXPECT_EQ(b.popupRect(), QRectF(110, 0, 30, 30));
}

class ImageClickReceiver : public QObject
{
    Q_OBJECT
public:
    int clicks = 0;
public slots:
    void imageClicked() { ++clicks; }
};

TEST(TGImageCell, PressedInsideFiresOnReleaseAnywhere)
{
    TGImageCell cell;
    cell.resize(60, 60);
    cell.setImage(ControlSlices::image("mainform-504"));
    cell.show();
    ImageClickReceiver r;
    cell.setTarget(&r, "imageClicked");
    // A press inside the picture arms the cell; the release at (2, 2) fires anyway.
    QTest::mousePress(&cell, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(cell.mouseDown());
    QTest::mouseRelease(&cell, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(r.clicks, 1);
    // Pressed outside the picture: nothing.
    QTest::mousePress(&cell, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(&cell, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(r.clicks, 1);
}

TEST(MGAnimationButton, LoopHidesUnderPointerAndBreathingIsCutByTheLoop)
{
    MGAnimationButton b;
    b.setAnimationType(1);
    b.resize(40, 40);
    b.startAnimation();
    EXPECT_TRUE(b.isAnimating());
    EXPECT_TRUE(b.layerShown());
    // While the loop runs, hover hides the animated layer and leave shows it again.
    enter(&b);
    EXPECT_FALSE(b.layerShown());
    leave(&b);
    EXPECT_TRUE(b.layerShown());
    b.stopAnimation();
    EXPECT_FALSE(b.isAnimating());
    // A quarter of a 1 s period gives a quarter turn, so one full turn of 2π takes one period.
    EXPECT_NEAR(MGAnimationButton::rotationAt(0.25, 1.0), M_PI / 2, 1e-9);
    // Mid-loop the breathing is at full opacity.
    EXPECT_NEAR(MGAnimationButton::breathingOpacityAt(0.5, 1.0), 1.0, 1e-9);
    // With a 1 s loop the one-second fade-out is only half done when the loop ends.
    EXPECT_NEAR(MGAnimationButton::breathingOpacityAt(1.0, 1.0), 0.5, 1e-9);
}

TEST(MGPullDownButtonCell, PressOpensItsMenuUnderTheButton)
{
    MGPullDownButtonCell b;
    b.resize(170, 28);
    b.show();
    QMenu menu;
    menu.addAction("Pixel 8");
    b.setMenu(&menu);
    EXPECT_EQ(b.currentIconSliceName(), "device-186184_");
    QPoint shownAt(-1, -1);
    bool wasDown = false;
    // The zero-delay timer runs once the press has opened the menu; it records where the menu
    // appeared and whether the button was down, then closes the menu so that mousePress returns.
    QTimer::singleShot(0, [&] {
        shownAt = menu.pos();
        wasDown = b.isDown();
        EXPECT_EQ(b.currentIconSliceName(), "device-186190_");
        EXPECT_EQ(b.currentArrowSliceName(), "device-202205_");
        menu.close();
    });
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_TRUE(wasDown);
    // The menu opens at the button's left edge, 32 px below its top, which is 4 px below a 28 px
    // tall button.
    EXPECT_EQ(shownAt, b.mapToGlobal(QPoint(0, 32)));
    EXPECT_FALSE(b.isDown());
    // With the arrow hidden, the resting icon changes from 186184 to 186190.
    b.showArrow = false;
    EXPECT_EQ(b.currentIconSliceName(), "device-186190_");
    b.setDefultIconStyle(2);
    EXPECT_EQ(b.currentIconSliceName(), "device-186191_");
}

#include "HoverButtonTest.moc"

TEST(ConverterButton, TellsItsDelegateWhenThePointerEntersAndLeaves)
{
    // Records each callback's name with the button's object name, so the order and the button are
    // both checked.
    struct Recorder : ConverterButtonDelegate
    {
        void converterBtnHadChangedStatus(ConverterButton *b) override { events << QStringLiteral("enter") << b->objectName(); }
        void convertedBtnWillRestore(ConverterButton *b) override { events << QStringLiteral("leave") << b->objectName(); }
        QStringList events;
    } rec;
    ConverterButton button;
    button.setObjectName(QStringLiteral("row7"));
    button.resize(80, 24);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    // Sent before any delegate is set, so nothing is recorded.
    QApplication::sendEvent(&button, &enter); // no delegate yet: nothing to tell
    button.setDelegate(&rec);
    QApplication::sendEvent(&button, &enter);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(rec.events, (QStringList{"enter", "row7", "leave", "row7"}));
    // A new button reports its conversion as not finished until it is set.
    EXPECT_FALSE(button.isConvertFinished());
    button.setIsConvertFinished(true);
    EXPECT_TRUE(button.isConvertFinished());
}
