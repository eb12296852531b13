/*
 * Exercises the check button's choice of picture and its click cycle, then the switch control's
 * stored value, its binding to a user-defaults key, its delegate callbacks and its drag
 * thresholds. Each test builds its own widget, and the tests that send mouse input size and show
 * it first so that clicks at fixed points land on the box, the knob or the track. SwitchLog
 * collects the delegate's callbacks as strings so a test can compare their exact order.
 */
#include "WidgetTestSupport.h"

#include "controls/AFSwitchControl.h"
#include "controls/ControlSlices.h"
#include "controls/MGCheckButton.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace WidgetTest;

TEST(MGCheckBoxCell, PictureForLookAndState)
{
    MGCheckButton b;
    auto *cell = b.cell();
    // Builds the expected picture from the shared slice sheet by number, so each case compares
    // against the real art rather than a copied image.
    auto slice = [](int n) { return ControlSlices::image(QString("mainform-%1").arg(n)); };
    struct Case { bool enabled, over, down; int state; int slice; };
    // Each case sets the hover, press and state flags and names the slice it expects; for example,
    // enabled, not hovered, not pressed and state 1 must give mainform-243.
    const Case cases[] = {
        {true, false, false, 1, 243}, {true, false, false, 0, 178}, {true, false, false, -1, 287},
        {true, true, true, 1, 244},   {true, false, true, 0, 182},  {false, true, false, -1, 290},
        {false, false, false, 1, 246},
    };
    for (const Case &c : cases) {
        cell->mouseOver = c.over;
        cell->mouseDown = c.down;
        cell->setState(c.state);
        // Streaming the slice number names the failing case in the test output.
        EXPECT_EQ(cell->currentImage(c.enabled), slice(c.slice)) << c.slice;
    }
    // State 2 is outside the -1, 0 and 1 covered above, and the cell is expected to return a null
    // image for it.
    cell->setState(2);
    EXPECT_TRUE(cell->currentImage(true).isNull());
}

TEST(MGCheckButton, ClickTogglesAndSendsAction)
{
    MGCheckButton b;
    b.setTitle("Remember");
    b.resize(120, 20);
    b.show();
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    // The click lands near the left edge, on the box; two clicks go 1 then 0, and a mixed state of
    // -1 goes to 1, giving three clicked signals.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(b.state(), 1);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(b.state(), 0);
    b.setState(-1);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(b.state(), 1);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_FALSE(b.cell()->mouseDown);
    enter(&b);
    EXPECT_TRUE(b.cell()->mouseOver);
    leave(&b);
    EXPECT_FALSE(b.cell()->mouseOver);
}

TEST(MGCheckButton, GivenPicturesAreNeverChanged)
{
    // A deep copy is taken so that any in-place change the button makes to the caller's image
    // shows up in the comparison.
    QImage mine(16, 16, QImage::Format_ARGB32_Premultiplied);
    mine.fill(QColor(10, 20, 30));
    const QImage copy = mine.copy();
    MGCheckButton b;
    b.resize(100, 20);
    b.cell()->setNormalImageOffState(mine);
    b.setState(0);
    render(&b);
    EXPECT_EQ(mine, copy);
    EXPECT_EQ(b.cell()->normalImageOffState.size(), QSize(16, 16));
}

namespace {
struct SwitchLog
{
    QStringList calls;
    // With answerWill false, no will-change callback is set, so switching on is not held back; the
    // DelegateDecidesAboutSwitchingOn test shows that setting it stops a click from turning the
    // switch on by itself.
    AFSwitchControl::Delegate delegate(bool answerWill)
    {
        AFSwitchControl::Delegate d;
        if (answerWill)
            d.switchWillChangeStatus = [this](AFSwitchControl *) { calls << "will"; };
        // Logs the state as the control reports it at callback time, e.g. "did:1" after switching
        // on.
        d.switchChangedStatus = [this](AFSwitchControl *s) { calls << QString("did:%1").arg(s->state()); };
        return d;
    }
};
} // namespace

TEST(AFSwitchControl, UnboundValueLivesInTheControl)
{
    AFSwitchControl s;
    EXPECT_EQ(s.state(), 0);
    s.setState(1);
    EXPECT_EQ(s.state(), 1);
    EXPECT_FALSE(s.isBound());
}

TEST(AFSwitchControl, BoundToUserDefaultsKey)
{
    UserDefaults defaults(TestEnvironment::home() + "/switch.ini");
    defaults.registerDefaults({{"download-speedup", false}});
    AFSwitchControl s;
    s.resize(80, 25);
    s.show();
    // The key is registered as false before binding, so the bound switch starts at 0.
    s.bind(&defaults, "download-speedup");
    SwitchLog log;
    s.setDelegate(log.delegate(false));
    EXPECT_EQ(s.state(), 0);
    // Click right of the knob: on, written to the defaults.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(70, 12));
    EXPECT_EQ(s.state(), 1);
    EXPECT_TRUE(defaults.boolForKey("download-speedup"));
    EXPECT_EQ(log.calls, QStringList({"did:1"}));
    // A change made elsewhere moves the knob.
    defaults.setBool("download-speedup", false);
    EXPECT_EQ(s.state(), 0);
    // The state follows the defaults at once, but the knob's offset reaches 0 only later, so the
    // test polls for up to 20000 ms.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return s.offset() == 0; }, 20000));
}

TEST(AFSwitchControl, DelegateDecidesAboutSwitchingOn)
{
    AFSwitchControl s;
    s.resize(80, 25);
    s.show();
    SwitchLog log;
    s.setDelegate(log.delegate(true));
    // x = 70 is right of an off knob; with a will-change callback the click only asks, and the
    // state stays 0.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(70, 12));
    EXPECT_EQ(s.state(), 0);
    EXPECT_EQ(log.calls, QStringList({"will"}));
    // The delegate switches on through setState; switching off needs no question.
    s.setState(1);
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_EQ(s.state(), 0);
    // "did:1" comes from the setState call and "did:0" from the click, which switches off without
    // asking.
    EXPECT_EQ(log.calls, QStringList({"will", "did:1", "did:0"}));
}

TEST(AFSwitchControl, DragThresholds)
{
    struct Case { bool startOn; int dragTo; bool endOn; };
    // 80 x 25: knob 38 wide, travel 40; offset = (centre - 20) / 40.
    const Case cases[] = {
        {false, 29, false},  // a little under a quarter
        {false, 31, true},   // a quarter and more turns an off switch on
        {true, 48, false},   // under three quarters turns an on switch off
        {true, 52, true},
    };
    // Worked through the formula: 29 gives 0.225 and 31 gives 0.275 against the quarter, and 48
    // gives 0.7 and 52 gives 0.8 against three quarters.
    for (const Case &c : cases) {
        AFSwitchControl s;
        s.resize(80, 25);
        s.show();
        s.setState(c.startOn);
        // The offset is set to match the state so that the knob sits at the end the press aims at:
        // centre 20 for offset 0, and (60 - 20) / 40 = 1 for centre 60.
        s.setOffset(c.startOn);
        const int knobCentre = c.startOn ? 60 : 20;
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(knobCentre, 12));
        move(&s, QPointF(c.dragTo, 12), Qt::LeftButton);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(c.dragTo, 12));
        EXPECT_EQ(bool(s.state()), c.endOn) << c.startOn << " " << c.dragTo;
    }
    // A click on the knob without a drag toggles.
    AFSwitchControl s;
    s.resize(80, 25);
    s.show();
    // Press and release at the knob's centre with no movement, so no drag threshold applies and
    // the click toggles from 0 to 1.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(s.state(), 1);
}
