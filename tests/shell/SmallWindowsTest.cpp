/*
 * Tests for the application's small windows: the about box, the supported-sites viewer, the
 * welcome carousel, the offer window and the alert box. Several tests replace shared process state
 * before building a window, and later put it back: the bundle's info dictionary, the workspace
 * open hook and the alert run hook. A test that builds a window after installing a change checks
 * that the window picked up the changed values, so the change must come first. Hooks capture
 * locals by reference, so each is cleared before those locals go out of scope.
 */
#include "controls/MGHoverButton.h"
#include "controls/QVUrlLabel.h"
#include "platform/MainBundle.h"
#include "platform/Workspace.h"
#include "shell/AboutWindowCtrl.h"
#include "shell/MGMessageBox.h"
#include "shell/MTSupportedSitesDefaultWndCtr.h"
#include "shell/PreferenceWndCtr.h"
#include "platform/UserDefaults.h"
#include "shell/VsWndCtr.h"
#include "shell/WelcomeWindowCtrl.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTcpServer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The web engine's sandbox cannot run as root in CI containers; the variable must be set
// before the engine starts (the test environment's list may not carry it through).
const bool sandboxOff = qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

TEST(SmallWindows, AboutShowsTheBundleValues)
{
    // Copies the current dictionary so the test can change a few keys and restore the whole map at
    // the end.
    QVariantMap info = MainBundle::infoDictionary();
    const QVariantMap saved = info;
    info.insert(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Fennix Pro"));
    info.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("1001"));
    info.insert(QStringLiteral("NSHumanReadableCopyright"), QStringLiteral("Copyright test"));
    info.insert(QStringLiteral("HomePageURL"), QStringLiteral("http://127.0.0.1:9/home"));
    // Installed before the window is built, so the window is expected to read these values when it
    // is constructed.
    MainBundle::setInfoDictionaryForTesting(info);
    AboutWindowCtrl about;
    EXPECT_EQ(about.displayName()->text(), QStringLiteral("Fennix Pro"));
    EXPECT_EQ(about.displayVersion()->text(), QStringLiteral("Version: 1001"));
    EXPECT_EQ(about.copyright()->text(), QStringLiteral("Copyright test"));
    EXPECT_EQ(about.homePage()->url(), QStringLiteral("http://127.0.0.1:9/home"));
    // A link with an address can be clicked; one without is greyed, never a dead link.
    EXPECT_TRUE(about.homePage()->isEnabled() && about.homePage()->enableClick());
    // The product-page check only means something when no product address is configured, so the
    // test stops here otherwise.
    ASSERT_TRUE(saved.value(QStringLiteral("ProductPageURL")).toString().isEmpty()) << "this build names no product page";
    EXPECT_FALSE(about.productPage()->isEnabled() || about.productPage()->enableClick());
    // The greyed link must look different, not just refuse clicks, so its colour is compared with
    // the live link's.
    EXPECT_NE(about.productPage()->currentTextColor(), about.homePage()->currentTextColor());
    about.show();
    // The table's texts, not its keys.
    EXPECT_EQ(WindowTexts::bareKeys(&about), QStringList());
    EXPECT_TRUE(WindowTexts::visibleTexts(&about).contains(QStringLiteral("Product Overview")));
    // WINDOWS_SCREENS_DIR comes from the build; mkpath creates any missing parent folders before
    // the screenshot is saved.
    const QString dir = QStringLiteral(WINDOWS_SCREENS_DIR);
    QDir().mkpath(dir);
    about.grab().save(dir + QStringLiteral("/about.png"));
    // Puts back the original dictionary so later tests see the real bundle values.
    MainBundle::setInfoDictionaryForTesting(saved);
}

TEST(SmallWindows, NoWindowShowsABareStringTableKey)
{
    // A key without an entry, or of a table that does not exist, is shown as given.
    EXPECT_EQ(MainBundle::localizedString(QStringLiteral("Homepage"), QStringLiteral("AboutWindowCtrl")), QStringLiteral("Homepage"));
    EXPECT_EQ(MainBundle::localizedString(QStringLiteral("learnmore"), QStringLiteral("../Info")), QStringLiteral("learnmore"));
    EXPECT_TRUE(MainBundle::stringTableKeys().contains(QStringLiteral("learnmore")));
    // setupDefaultWidget is called so the preferences window has its default page before its texts
    // are checked.
    PreferenceWndCtr preferences(UserDefaults::standard());
    preferences.setupDefaultWidget();
    WelcomeWindowCtrl welcome;
    AboutWindowCtrl about;
    // Each window is shown only while it is checked, and the object name labels any failure.
    for (QWidget *w : std::initializer_list<QWidget *>{&preferences, &welcome, &about}) {
        w->show();
        EXPECT_EQ(WindowTexts::bareKeys(w), QStringList()) << w->objectName().toStdString();
        w->hide();
    }
}

TEST(SmallWindows, SupportedSitesHeadline)
{
    // A headline with 100+ must carry no bold styling at all, while the 10,000+ headline gets its
    // count wrapped in a bold, coloured span.
    EXPECT_FALSE(MTSupportedSitesDefaultWndCtr::headlineHtml(QStringLiteral("100+ Websites Supported")).contains(QLatin1String("bold")));
    const QString marked = MTSupportedSitesDefaultWndCtr::headlineHtml(QStringLiteral("10,000+ Websites <Supported>"));
    EXPECT_TRUE(marked.contains(QLatin1String("font-weight:bold; color:#71acdd;\">10,000+</span>")));
    // Angle brackets from the headline text are escaped as entities rather than passed through as
    // markup.
    EXPECT_TRUE(marked.contains(QLatin1String("&lt;Supported&gt;")));
}

TEST(SmallWindows, SupportedSitesLoadsOnlyItsOwnPage)
{
    // The server only reserves a real local port, so the lookalike address points at something
    // that exists on this machine.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QStringList opened;
    // The hook records every address the window asks the workspace to open and reports success, so
    // nothing is really launched.
    Workspace::setHookForTesting([&](const QString &, const QStringList &targets) {
        opened << targets;
        return true;
    });
    MTSupportedSitesDefaultWndCtr window;
    window.show();
    const QUrl own = MTSupportedSitesDefaultWndCtr::siteListURL();
    ASSERT_TRUE(own.isValid());
    // The page title is the sign that the window's own list has finished loading; up to 30000 ms
    // is allowed for the web engine.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.webView()->title() == QLatin1String("Supported Sites"); }, 30000));

    // A remote address that merely contains the page's name is not our page.
    const QString lookalike = QStringLiteral("http://127.0.0.1:%1/MTSupportedSites.html").arg(server.serverPort());
    // Only the file name matches here; the window must reject it by more than that name.
    EXPECT_FALSE(MTSupportedSitesDefaultWndCtr::isOwnPage(QUrl(lookalike)));
    EXPECT_TRUE(MTSupportedSitesDefaultWndCtr::isOwnPage(own));
    // Navigation is started from inside the page, the way a link on it would start it.
    window.webView()->page()->runJavaScript(QStringLiteral("location.href = '%1';").arg(lookalike));
    // The test expects the lookalike address to be handed to the workspace hook rather than loaded
    // in the view.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened.value(0), lookalike);
    // The page answers from where it is: still our own list.
    QString href;
    // runJavaScript answers asynchronously, so the callback fills href and the wait below polls
    // for it.
    window.webView()->page()->runJavaScript(QStringLiteral("location.href"), [&](const QVariant &v) { href = v.toString(); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !href.isEmpty(); }, 10000));
    EXPECT_EQ(QUrl(href), own);
    // Both the page's own location and the view's URL must still be the window's list.
    EXPECT_EQ(window.webView()->url(), own);
    // Clears the hook before opened, which it captures, goes out of scope.
    Workspace::setHookForTesting({});
}

TEST(SmallWindows, WhatsNewCarouselFollowsThePicturesThatShip)
{
    // Builds a solid 574 by 367 picture so the carousel can be fed any number of pages.
    auto picture = [](QColor c) {
        QImage i(574, 367, QImage::Format_RGB32);
        i.fill(c);
        return i;
    };
    {
        WelcomeWindowCtrl two({picture(Qt::red), picture(Qt::blue)});
        // Two pictures side by side: 2 × 574 = 1148.
        EXPECT_EQ(two.pictureView()->width(), 1148);
        int shown = 0;
        for (QPushButton *b : two.pageButtons())
            shown += b->isVisibleTo(&two) ? 1 : 0;
        EXPECT_EQ(shown, 2);
        // The page buttons are the sheet's pictures: the current page's "selected" one.
        const auto looks = [&] {
            QList<bool> selected;
            for (QPushButton *b : two.pageButtons().mid(0, 2)) {
                // The icon is drawn at 12 by 12 and both sides are converted to ARGB32, so
                // differing image formats cannot spoil the comparison.
                const QImage drawn = b->icon().pixmap(12, 12).toImage().convertToFormat(QImage::Format_ARGB32);
                const auto as = [](const QImage &i) { return i.convertToFormat(QImage::Format_ARGB32); };
                EXPECT_TRUE(drawn == as(WelcomeWindowCtrl::pageButtonImage(true)) || drawn == as(WelcomeWindowCtrl::pageButtonImage(false)));
                selected << (drawn == as(WelcomeWindowCtrl::pageButtonImage(true)));
            }
            return selected;
        };
        // If the two images were equal, the selected/unselected check below could not tell the
        // pages apart.
        EXPECT_NE(WelcomeWindowCtrl::pageButtonImage(true), WelcomeWindowCtrl::pageButtonImage(false));
        EXPECT_EQ(looks(), QList<bool>({true, false}));
        EXPECT_FALSE(two.previousButton()->isVisibleTo(&two));
        two.gotoNext();
        EXPECT_EQ(looks(), QList<bool>({false, true}));
        // Pages count from 1: after one step from the first page the index is 2.
        EXPECT_EQ(two.index(), 2);
        EXPECT_TRUE(two.previousButton()->isVisibleTo(&two));
        EXPECT_FALSE(two.nextButton()->isVisibleTo(&two));
        // Stepping past the last page leaves the index where it is.
        two.gotoNext(); // no page 3
        EXPECT_EQ(two.index(), 2);
        two.gotoPrevious();
        EXPECT_EQ(two.index(), 1);
    }
    // With a single picture, no page button is visible.
    WelcomeWindowCtrl one({picture(Qt::green)});
    for (QPushButton *b : one.pageButtons())
        EXPECT_FALSE(b->isVisibleTo(&one));
}

TEST(SmallWindows, OfferButtonsOpenTheirAddresses)
{
    QVariantMap info = MainBundle::infoDictionary();
    const QVariantMap saved = info;
    // Both offer addresses are set so each button's opened address can be told apart.
    info.insert(QStringLiteral("CouponBuyURL"), QStringLiteral("http://127.0.0.1:9/buy"));
    info.insert(QStringLiteral("CouponDownloadURL"), QStringLiteral("http://127.0.0.1:9/try"));
    MainBundle::setInfoDictionaryForTesting(info);
    QStringList opened;
    Workspace::setHookForTesting([&](const QString &, const QStringList &targets) {
        opened << targets;
        return true;
    });
    {
        // The inner scope destroys this window before the second one is built.
        VsWndCtr offer;
        offer.clickBuy();
        // The test expects a result of 1 after clicking buy.
        EXPECT_EQ(offer.result(), 1);
    }
    VsWndCtr offer;
    offer.clickTry();
    // Addresses are recorded in click order, buy first and then try.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("http://127.0.0.1:9/buy"), QStringLiteral("http://127.0.0.1:9/try")}));
    Workspace::setHookForTesting({});
    MainBundle::setInfoDictionaryForTesting(saved);
}

} // namespace

// Every alert shows its whole text: a list of names longer than the box, a path without a
// place to break, names longer than the screen is wide, a long message. The box grows to fit,
// but not past the screen; nothing runs past its edges or under its buttons.
TEST(SmallWindows, AlertsGrowToShowTheirWholeText)
{
    const QString longPath = QStringLiteral("/home/someone/Videos/iQuenmark Orrisca Studio Videos/Converted/"
                                            "a_very_long_file_name_without_any_space_at_all_1920x1080_MP4_Video.mp4");
    const QString longNames = QStringLiteral("/media/someone/Archive_of_everything_recorded_on_the_old_laptop_between_2009_and_2016_"
                                             "sorted_by_year_and_then_by_month/Holiday_in_the_mountains_with_the_whole_family_and_the_"
                                             "dog_second_week_rainy_days_included/GoPro_HERO5_Black_GH010042_the_long_descent_on_the_"
                                             "ridge_at_sunset_uncut_original_4K_60fps.mp4");
    // 400 x's plus ".mp4" give a 404-character word with no place to break.
    const QString oneLongWord = QStringLiteral("x").repeated(400) + QStringLiteral(".mp4");
    // name labels failures and gives the screenshot its file name; message and note fill the box's
    // two text fields.
    const struct
    {
        const char *name;
        QString message;
        QString note;
    } cases[] = {
        {"import names", QStringLiteral("Import"),
         QStringLiteral("Importing completed. 5 video(s) failed to import:\nnotes one.txt\nmovie two.MKV\n"
                        "third name.avi\nfourth.doc\nfifth.pdf")},
        {"long path", QStringLiteral("No program could open the folder."), longPath},
        {"names wider than the screen", QStringLiteral("No program could open the folder."), longNames},
        {"one word wider than the screen", QStringLiteral("The file could not be read:"), oneLongWord},
        {"path in the message", QStringLiteral("The file %1 could not be found.").arg(longNames), QStringLiteral("clip.mp4")},
        // A name is what the user or the page gave: a tag in it is shown as text.
        {"folder with a tag and a long word", QStringLiteral("No program could open the folder."),
         QStringLiteral("/home/someone/Videos/<b>") + QStringLiteral("Abcdefghijklmnopqrstuvwx").repeated(10)},
        {"tags in the message", QStringLiteral("The file <b>clip</b> &amp; <i>more</i>.mp4 could not be found."),
         QStringLiteral("<p>clip.mp4")},
        {"long message",
         QStringLiteral("The video could not be used because the original file could not be found. Would you like "
                        "to locate it or remove it from the list? It may have been moved or renamed, or the disk "
                        "that held it may not be connected."),
         QStringLiteral("clip.mp4")},
    };
    // Each case installs a fresh hook, because the hook captures this case's data.
    for (const auto &c : cases) {
        bool looked = false;
        // The hook runs while warning is in progress; looked proves it ran at all.
        MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
            looked = true;
            // Available geometry is the screen area the box may use, so its width is checked
            // against that.
            const QRect room = box->screen()->availableGeometry();
            EXPECT_LE(box->width(), room.width()) << c.name;
            for (QLabel *label : {box->messageTextField(), box->noteTextField()}) {
                const QRect r = label->geometry();
                // Each label is compared with the text it was given: the message field with the
                // message, the note field with the note.
                const QString whole = label == box->messageTextField() ? c.message : c.note;
                // Breaks a long name gets are invisible: the text drawn is the same.
                EXPECT_EQ(WindowTexts::drawnText(label), whole) << c.name;
                // The label must be at least as tall as its own text needs at its width, so no
                // line is cut off at the bottom.
                EXPECT_GE(r.height(), label->heightForWidth(r.width())) << c.name << ": " << label->text().toStdString();
                // Laid out as the label lays it out, no line is wider than the label.
                QTextLayout layout(label->text(), label->font());
                // Word wrap at the label's width means a word that cannot be broken, like the
                // 404-character one, would produce a line wider than the label.
                QTextOption wrap;
                wrap.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(wrap);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(r.width());
                    EXPECT_LE(line.naturalTextWidth(), r.width())
                        << c.name << ": " << label->text().mid(line.textStart(), line.textLength()).toStdString();
                }
                layout.endLayout();
                // The label must lie wholly inside the box.
                EXPECT_TRUE(box->rect().contains(r)) << c.name;
                // The label's bottom edge must sit above the yes button, so text never runs under
                // it.
                EXPECT_LT(r.bottom(), box->yesButton()->geometry().top()) << c.name;
            }
            // Queued with a zero delay, so it runs once the event loop turns while the box is up,
            // after the layout checks above.
            QTimer::singleShot(0, box, [box, &c] {
                // The message copied is the message, without the breaks a long name got.
                QLabel *message = box->messageTextField();
                // Selects the whole message text so the copy takes all of it.
                message->setSelection(0, int(message->text().size()));
                QTest::keySequence(message, QKeySequence::Copy);
                EXPECT_TRUE(TestEnvironment::waitFor([&] { return QGuiApplication::clipboard()->text() == c.message; }))
                    << c.name << ": " << QGuiApplication::clipboard()->text().toStdString();
                // As shown, frame and all, the box is on the screen, once the window manager has
                // placed it.
                EXPECT_TRUE(TestEnvironment::waitFor(
                    [box] { return box->screen()->availableGeometry().contains(box->frameGeometry()); }, 20000))
                    << c.name << ": " << box->frameGeometry().x() << "," << box->frameGeometry().y() << " "
                    << box->frameGeometry().width() << "x" << box->frameGeometry().height();
                const QString dir = QStringLiteral(WINDOWS_SCREENS_DIR);
                QDir().mkpath(dir);
                // The case name with spaces turned to dashes names the file, so "long path" is
                // saved as alert-long-path.png.
                EXPECT_TRUE(box->grab().save(dir + QStringLiteral("/alert-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-'))));
                // Closes the box through its yes button so warning can return and the next case
                // can start.
                box->clickButton(box->yesButton());
            });
        });
        // No title, icon or position is given, so only the message and note shape the box.
        MGMessageBox::warning(c.message, QString(), c.note, QStringLiteral("OK"), QImage(), QRect());
        EXPECT_TRUE(looked) << c.name;
    }
    // Removes the hook so later alerts run without these checks.
    MGMessageBox::setRunHookForTesting(nullptr);
}
