/*
 * Drives the scheduler options window against a real TimeSchedulerManager and UserDefaults kept in
 * a temporary folder. The systemctl runner is replaced by one that returns 0, and the clock is
 * fixed by the fixture. Each test ticks boxes and types times through the window's accessors, then
 * calls closeWindowWithCode(1) to save, and checks the manager's start and stop lists and the keys
 * written to the defaults. Reading back goes through setupFromDefaults and
 * hasSameTimeSchedulerOptions. Other tests check the radios' images and titles, the steppers and
 * formatter rules, closing and Escape with a hooked message box, and menu lookup by title.
 */
#include "controls/ControlSlices.h"
#include "controls/MGCheckButton.h"
#include "downloads/OnlineRegistration.h"
#include "downloads/TimeLabelFormatter.h"
#include "downloads/TimeSchedulerManager.h"
#include "downloads/TimeSchedulerOptionWinCtrl.h"
#include "platform/UserDefaults.h"
#include "shell/MGMessageBox.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Builds the defaults, then the manager, then the window, since the window is constructed over
// both and reads them in setupFromDefaults; the manager and the window both read the fixture's
// clock through lambdas that capture this, so assigning clock moves them together.
class OptionsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Installed before the manager is made, so each systemctl call it makes returns 0 without
        // running anything; TearDown clears it again.
        SystemdUserTimer::setDefaultRunnerForTesting([](const QString &, const QStringList &) { return 0; });
        defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("s.ini")));
        scheduler = std::make_unique<TimeSchedulerManager>(*defaults, [this] { return clock; });
        // Unit files go under the temporary folder rather than the user's own systemd folder.
        scheduler->launchAgent().setUnitFolder(m_dir.filePath(QStringLiteral("units")));
        scheduler->load();
        window = std::make_unique<TimeSchedulerOptionWinCtrl>(*defaults, *scheduler, [this] { return clock; });
        window->setupFromDefaults();
    }
    void TearDown() override
    {
        SystemdUserTimer::setDefaultRunnerForTesting({});
        // Only one test installs a hook, and its lambda captures that test's locals; clearing it
        // here keeps it from outliving the test.
        MGMessageBox::setRunHookForTesting({});
    }
    // Callers pass two-digit texts, so setTimes("10", "50", "10", "30") means start 10:50 and stop
    // 10:30.
    void setTimes(const char *startH, const char *startM, const char *stopH, const char *stopM)
    {
        window->startHour()->setText(QString::fromLatin1(startH));
        window->startMinute()->setText(QString::fromLatin1(startM));
        window->stopHour()->setText(QString::fromLatin1(stopH));
        window->stopMinute()->setText(QString::fromLatin1(stopM));
    }
    // The window reacts to a box change through checkButtonClick, so it is called by hand after
    // setState, as the unticking in DailyMondayAndFridayWithAStop also does.
    void tick(MGCheckButton *box)
    {
        box->setState(1);
        window->checkButtonClick();
    }

    QTemporaryDir m_dir;
    // At 09:00:10, a one-time start at 08:59 is already past while 10:50 lies later the same day.
    QDateTime clock = QDateTime(QDate(2031, 3, 3), QTime(9, 0, 10)); // a Monday
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TimeSchedulerManager> scheduler;
    std::unique_ptr<TimeSchedulerOptionWinCtrl> window;
};

TEST_F(OptionsFixture, RefusedSavesCloseSilently)
{
    // Start and stop at the same time.
    tick(window->startBox());
    // Start equal to stop is refused: the window still closes with result 1, but nothing is
    // scheduled and the start state key is never written.
    tick(window->stopBox());
    setTimes("10", "00", "10", "00");
    window->closeWindowWithCode(1);
    EXPECT_EQ(window->result(), 1);
    EXPECT_TRUE(scheduler->startList().isEmpty());
    EXPECT_FALSE(defaults->hasUserValue(QStringLiteral("TimeSchedulerStartDownloadState")));

    // A one-time start in the past.
    window->setupFromDefaults();
    tick(window->startBox());
    // Only a start this time, and 08:59 is before the clock's 09:00:10, so the one-time start lies
    // in the past and is refused too.
    window->stopBox()->setState(0);
    setTimes("08", "59", "00", "00");
    window->closeWindowWithCode(1);
    EXPECT_TRUE(scheduler->startList().isEmpty());
}

TEST_F(OptionsFixture, OnceScheduleWithItsStopOnTheRightDay)
{
    struct Case
    {
        // Minutes since midnight, e.g. 10 * 60 + 50 for 10:50; hasStart false means the stop
        // stands alone.
        int startMin;
        int stopMin;
        bool hasStart;
        QDateTime expected;
    };
    const QDate day(2031, 3, 3);
    // A stop after the start stays on its day (10:50 then 11:10); a stop before it moves to the
    // next day (10:30). Without a start the stop is weighed against the clock 09:00:10, so 08:00
    // is tomorrow and 18:00 is today.
    const Case cases[] = {
        {10 * 60 + 50, 11 * 60 + 10, true, QDateTime(day, QTime(11, 10))},
        {10 * 60 + 50, 10 * 60 + 30, true, QDateTime(day.addDays(1), QTime(10, 30))},
        {0, 8 * 60, false, QDateTime(day.addDays(1), QTime(8, 0))},  // no start: next 08:00
        {0, 18 * 60, false, QDateTime(day, QTime(18, 0))},           // no start: today's 18:00
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeSchedulerOptionWinCtrl::onceStopMoment(day, c.hasStart, c.startMin, c.stopMin, clock), c.expected);

    tick(window->startBox());
    tick(window->stopBox());
    setTimes("10", "50", "10", "30");
    window->closeWindowWithCode(1);
    // Start 10:50 with stop 10:30 is the second case above: the stop is saved on the next day.
    ASSERT_EQ(scheduler->startList().size(), 1);
    EXPECT_EQ(TimeSchedulerManager::onceMoment(scheduler->startList()[0].toMap()), QDateTime(day, QTime(10, 50)));
    ASSERT_EQ(scheduler->stopList().size(), 1);
    EXPECT_EQ(TimeSchedulerManager::onceMoment(scheduler->stopList()[0].toMap()), QDateTime(day.addDays(1), QTime(10, 30)));
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("TimeSchedulerStartDownloadState")));
    EXPECT_TRUE(defaults->objectForKey(QStringLiteral("TimeSchedulerOnceAtDate")).isValid());

    // The same settings again change nothing (and do not reschedule).
    window->setupFromDefaults();
    // A fresh read of the saved defaults matches the window's fields, so saving again would change
    // nothing.
    EXPECT_TRUE(window->hasSameTimeSchedulerOptions());
}

// "Once at:" and "Daily:" are the main sheet's radios; the weekday boxes show whole day names.
TEST_F(OptionsFixture, RadiosFromTheSheetAndWholeDayNames)
{
    // Both radios must carry the main sheet's on and off slices; QImage equality compares the
    // pixels.
    const QImage on = ControlSlices::image(QStringLiteral("mainform-413"));
    const QImage off = ControlSlices::image(QStringLiteral("mainform-353"));
    ASSERT_FALSE(on.isNull() || off.isNull());
    for (MGCheckButton *radio : {window->onceRadio(), window->dailyRadio()}) {
        EXPECT_EQ(radio->cell()->normalImageOnState, on) << qPrintable(radio->title());
        EXPECT_EQ(radio->cell()->normalImageOffState, off) << qPrintable(radio->title());
    }
    EXPECT_EQ(window->onceRadio()->title(), QStringLiteral("Once at:"));
    EXPECT_EQ(window->dailyRadio()->title(), QStringLiteral("Daily:"));
    window->show();
    // Sizes are only final after layout, so the window is shown and posted events drained before
    // widths are measured.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    const char *const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Weekday tags run from 1 for Monday to 7 for Sunday, hence days[tag - 1].
    for (int tag = 1; tag <= 7; ++tag) {
        MGCheckButton *box = window->weekdayBox(tag);
        EXPECT_EQ(box->title(), QString::fromLatin1(days[tag - 1]));
        // A box narrower than its title's horizontal advance would clip the day name.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->title())) << days[tag - 1] << " is cut";
    }
#ifdef ONLINE_SCREENS_DIR
    // Built only when a screenshot folder is configured; the saved image is an artifact, not a
    // check.
    QDir().mkpath(QStringLiteral(ONLINE_SCREENS_DIR));
    window->grab().save(QStringLiteral(ONLINE_SCREENS_DIR "/scheduler-options.png"));
#endif
}

TEST_F(OptionsFixture, DailyMondayAndFridayWithAStop)
{
    tick(window->startBox());
    window->dailyRadio()->setChecked(true);
    // radioButtonClick(true) follows setChecked so the window takes daily mode, which enables the
    // weekday boxes checked next.
    window->radioButtonClick(true);
    EXPECT_TRUE(window->weekdayBox(1)->isEnabled());
    window->weekdayBox(1)->setState(1);
    window->weekdayBox(5)->setState(1);
    tick(window->stopBox());
    setTimes("08", "00", "17", "30");
    window->closeWindowWithCode(1);
    // One start entry per ticked weekday in weekday order, Monday (1) then Friday (5), each at
    // 08:00; the stop gets one entry per ticked day as well.
    ASSERT_EQ(scheduler->startList().size(), 2);
    EXPECT_EQ(scheduler->startList()[0].toMap().value(QStringLiteral("Weekday")).toInt(), 1);
    EXPECT_EQ(scheduler->startList()[1].toMap().value(QStringLiteral("Weekday")).toInt(), 5);
    EXPECT_EQ(scheduler->startList()[1].toMap().value(QStringLiteral("Hour")).toInt(), 8);
    ASSERT_EQ(scheduler->stopList().size(), 2);
    EXPECT_EQ(scheduler->stopList()[0].toMap().value(QStringLiteral("Minute")).toInt(), 30);
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("TimeSchedulerDailyWeekDay")), (QVariantList{1, 5}));
    // In daily mode the ticked days are saved as an array and no once-at date is stored.
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("TimeSchedulerOnceAtDate")).isValid());

    // Read back into a fresh window: the same boxes are ticked.
    TimeSchedulerOptionWinCtrl again(*defaults, *scheduler, [this] { return clock; });
    // A second window over the same defaults and manager checks that the saved days read back.
    again.setupFromDefaults();
    EXPECT_TRUE(again.dailyRadio()->isChecked());
    EXPECT_EQ(again.selectDaily(), (QList<int>{1, 5}));
    EXPECT_TRUE(again.hasSameTimeSchedulerOptions());

    // Unticking the start clears the start schedule; the stop stays every selected day.
    again.startBox()->setState(0);
    // Unticking the start disables the weekday boxes; on save the start list empties and the stop,
    // now without a start, holds all seven days.
    again.checkButtonClick();
    EXPECT_FALSE(again.weekdayBox(1)->isEnabled());
    again.closeWindowWithCode(1);
    EXPECT_TRUE(scheduler->startList().isEmpty());
    EXPECT_EQ(scheduler->stopList().size(), 7);
}

TEST_F(OptionsFixture, StepperAndTypingRules)
{
    window->show();
    tick(window->startBox());
    window->startHour()->setText(QStringLiteral("23"));
    window->startHour()->setFocus();
    // timeSteperClick acts on the focused field, so each step waits up to 20 s for focus to
    // arrive.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->startHour()->hasFocus(); }, 20000));
    // Stepping up from 23 leaves 23: the hour stops at its maximum instead of wrapping to 00.
    window->timeSteperClick(true);
    EXPECT_EQ(window->startHour()->text(), QStringLiteral("23"));
    window->startMinute()->setText(QStringLiteral("00"));
    window->startMinute()->setFocus();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->startMinute()->hasFocus(); }, 20000));
    window->timeSteperClick(false);
    EXPECT_EQ(window->startMinute()->text(), QStringLiteral("00"));
    // Stepping down from 00 stays at 00, while stepping up gives 01 with its leading zero kept.
    window->timeSteperClick(true);
    EXPECT_EQ(window->startMinute()->text(), QStringLiteral("01"));

    TimeLabelFormatter hour;
    hour.setMaxIntValue(23);
    TimeLabelFormatter minute;
    minute.setMaxIntValue(59);
    // With maximum 23, empty text and one or two in-range digits pass; letters, three digits, 24,
    // a minus sign and a trailing space are refused.
    for (const char *bad : {"a", "123", "24", "-1", "1 "})
        EXPECT_FALSE(hour.isPartialStringValid(QString::fromLatin1(bad))) << bad;
    for (const char *good : {"", "0", "23", "07"})
        EXPECT_TRUE(hour.isPartialStringValid(QString::fromLatin1(good))) << good;
    EXPECT_TRUE(minute.isPartialStringValid(QStringLiteral("59")));
    EXPECT_FALSE(minute.isPartialStringValid(QStringLiteral("60")));
}

// The title strip's close button asks "Do you want to exit?" ("NO" keeps the window); Escape
// is the window's Cancel: it closes it with 0 and asks nothing.
TEST_F(OptionsFixture, CloseButtonAsksWhileEscapeCancelsAskingNothing)
{
    // Results handed to the hooked boxes in turn: 1 for the first close click, 2 for the second.
    QList<int> answers{1, 2};
    int asked = 0;
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        ++asked;
        const int a = answers.takeFirst();
        // done() is posted through a zero timer so the box finishes from its event loop rather
        // than inside the hook call.
        QTimer::singleShot(0, box, [box, a] { box->done(a); });
    });
    window->show();
    QTest::mouseClick(window->closeButton(), Qt::LeftButton); // "NO"
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->closeButton(), Qt::LeftButton); // "YES"
    EXPECT_FALSE(window->isVisible());
    // Closing through the title strip leaves the result at 0, the same as a cancel.
    EXPECT_EQ(window->result(), 0);
    EXPECT_EQ(asked, 2);

    window->show();
    // The start box click is a change that a save would keep; Escape must discard it without
    // asking.
    window->startBox()->click();
    window->startHour()->setFocus();
    QTest::keyClick(window->startHour(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), 0);
    EXPECT_EQ(asked, 2) << "Escape asked";
    EXPECT_FALSE(defaults->hasUserValue(QStringLiteral("TimeSchedulerStartDownloadState"))) << "Escape saved";
}

TEST_F(OptionsFixture, MenuCommandsReachTheDownloadMenu)
{
    QMenuBar bar;
    QMenu *download = bar.addMenu(QStringLiteral("&Download"));
    int resumed = 0;
    QObject::connect(download->addAction(QStringLiteral("Resume All")), &QAction::triggered, [&] { ++resumed; });
    // trigger looks the action up by its title in the bar's menus and fires it; an unknown title
    // or a null bar returns false.
    EXPECT_TRUE(SchedulerMenuCommands::trigger(&bar, QStringLiteral("Resume All")));
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(SchedulerMenuCommands::trigger(&bar, QStringLiteral("Pause All")));
    EXPECT_FALSE(SchedulerMenuCommands::trigger(nullptr, QStringLiteral("Resume All")));
}

TEST_F(OptionsFixture, OptionsWindowGrab)
{
    // Saves a screenshot with the start box ticked and fails if the file cannot be written.
    tick(window->startBox());
    window->show();
    const QString dir = QStringLiteral(ONLINE_SCREENS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/scheduler-options.png")));
}

} // namespace
