// The Online page with logins, by real X input on a private X server with a window manager, in
// the program's own main window. A favourite site added in "Add New" with a login opens with it,
// and the settings keep its address without the password, for the user's eyes only. An address
// typed with a login whose page the web engine refuses (a certificate it does not trust, a port
// browsers never open) is explained without the password, by its cause: neither the page nor the
// picture of the window a feedback report takes holds the password, and after the quit no byte
// under the home or the runtime folder does.
#include "controls/MGHoverButton.h"
#include "downloads/AddNewSiteWinCtrl.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/NavSiteViewCtrl.h"
#include "downloads/OnlineErrorPage.h"
#include "downloads/OnlineRegistration.h"
#include "downloads/OnlineViewCtrl.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "downloads/SiteNodeData.h"
#include "downloads/SiteNodeView.h"
#include "downloads/SiteViewCtrl.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/ShellRegistry.h"
#include "support/HttpsStub.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include "AddressBarTyping.h"
#include "LoopbackServer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(OnlinePagePrivacyX, NoPasswordInASitesTileAnErrorPageOrAFile)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    TestCertificates certificates;
    if (!certificates.ok())
        GTEST_SKIP() << qPrintable(certificates.why());
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";

    const QString password = QStringLiteral("PW-M4RK-errorpage-abcdefghijklmno");
    // A site whose certificate the engine does not trust (a private authority signed it).
    HttpsStub https(certificates);
    ASSERT_TRUE(https.listen());
    https.setResponse(QStringLiteral("/secret.html"), "<html><title>Secret</title><body>never shown</body></html>", "text/html");
    // A page that loads, first: a first page that fails would go to the maker's home page.
    LoopbackServer server;
    LoopbackServer::Resource plain;
    plain.contentType = "text/html; charset=utf-8";
    plain.body = "<html><head><title>Fine</title></head><body><p>Fine</p></body></html>";
    server.add("/fine.html", plain);
    // A site behind a login, for a favourite.
    const std::string authorization = "Basic " + QByteArray("user:" + password.toUtf8()).toBase64().toStdString();
    LoopbackServer::Resource guarded = plain;
    guarded.body = "<html><head><title>Members</title></head><body><p>Members only</p></body></html>";
    guarded.requiredAuthorization = authorization;
    server.add("/members/index.html", guarded);
    const auto sentLogin = [&] {
        const std::vector<std::string> sent = server.authorizationHeaders("/members/index.html");
        return std::find(sent.begin(), sent.end(), authorization) != sent.end();
    };

    QApplication::setQuitOnLastWindowClosed(false);
    registerDownloadPage();
    registerOnlinePage();
    AppDelegate::initializeClass();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->launch();
    MainWindowCtrl *ctrl = delegate->mainWindowCtrl();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl->window(), TestEnvironment::WindowWaitMs));
    ctrl->gotoOnlineView();
    auto *online = dynamic_cast<OnlineViewCtrl *>(ctrl->page(ShellRegistry::Online));
    ASSERT_NE(online, nullptr);
    QLineEdit *field = online->addressField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }, TestEnvironment::WindowWaitMs));

    // "Add New" on the first empty tile: the dialog is modal, so it is filled from a timer that
    // runs in its own loop, by X input as a user fills it.
    NavSiteViewCtrl *grid = online->navSiteCtrl();
    ASSERT_NE(grid, nullptr);
    SiteViewCtrl *tile = nullptr;
    for (SiteViewCtrl *t : grid->tiles())
        if (!tile && !t->siteNode()->hasAddress())
            tile = t;
    ASSERT_NE(tile, nullptr) << "no empty tile";
    const QString typedSite = QStringLiteral("http://user:%1@127.0.0.1:%2/members/index.html").arg(password).arg(server.port());
    bool filled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<AddNewSiteWinCtrl *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        // Keys go where the window manager gives them: typed once it has made the dialog active.
        if (!QTest::qWaitForWindowActive(dialog, 30000))
            return dialog->reject();
        QLineEdit *url = dialog->urlField();
        x.click(url->mapToGlobal(url->rect().center()));
        if (!QTest::qWaitFor([&] { return url->hasFocus(); }, 30000))
            return dialog->reject();
        // Typed again where a busy desktop lost some of the keys.
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            url->selectAll();
            x.type(typedSite);
            typed = QTest::qWaitFor([&] { return url->text() == typedSite && dialog->okBtn()->isEnabled(); }, 15000);
        }
        if (!typed)
            return dialog->reject();
        filled = true;
        // Return in the field answers OK: a click where the button stood may miss once the
        // window manager placed the window again.
        x.pressKey(0xff0d);
        x.releaseKey(0xff0d);
    });
    poll.start(50);
    x.click(tile->siteView()->mapToGlobal(tile->siteView()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->siteNode()->hasAddress(); }, 60000)) << "the dialog did not add the site";
    EXPECT_TRUE(filled);
    const QString shownSite = QStringLiteral("http://user@127.0.0.1:%1/members/index.html").arg(server.port());
    EXPECT_EQ(tile->siteNode()->siteURL(), shownSite);
    // Its picture is taken of the page behind the login; then the list is stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->siteNode()->isLoaded(); }, 60000)) << "the tile's picture was not taken";
    EXPECT_TRUE(sentLogin()) << "the tile's page was not fetched with its login";
    const QString settings = UserDefaults::standard().filePath();
    UserDefaults::standard().synchronize();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TestEnvironment::filesHolding(QFileInfo(settings).path(), password.toUtf8()), QStringList());
    // A click opens the site with its login, the bar showing it without the password.
    const size_t fetched = server.authorizationHeaders("/members/index.html").size();
    x.click(tile->siteView()->mapToGlobal(tile->siteView()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->webCtrl() && online->webCtrl()->curWebTitle() == QLatin1String("Members"); }, 60000))
        << "the site did not open with its login";
    EXPECT_GT(server.authorizationHeaders("/members/index.html").size(), fetched);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == shownSite; }, 30000)) << qPrintable(field->text());
    const auto typeAddress = [&](const QString &address) { return typeAddressInto(x, field, address); };
    ASSERT_TRUE(typeAddress(QString::fromStdString(server.url("/fine.html")))) << "the field holds: " << qPrintable(field->text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->webCtrl() && online->webCtrl()->curWebTitle() == QLatin1String("Fine"); }, 60000));

    const struct
    {
        const char *name;
        QString typed;
        QString shown;
        QString cause;
    } cases[] = {
        {"a certificate the engine does not trust", QStringLiteral("https://user:%1@localhost:%2/secret.html").arg(password).arg(https.port()),
         QStringLiteral("https://user@localhost:%1/secret.html").arg(https.port()), QStringLiteral("The site's certificate was refused")},
        {"a port browsers never open", QStringLiteral("http://user:%1@127.0.0.1:25/mail").arg(password),
         QStringLiteral("http://user@127.0.0.1:25/mail"), QStringLiteral("port 25, which web pages are never opened on")},
    };
    const QString screens = QDir::homePath() + QStringLiteral("/screens");
    QDir().mkpath(screens);
    int shot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(typeAddress(c.typed)) << "the field holds: " << qPrintable(field->text());
        OnlineErrorPage *error = online->webCtrl()->errorPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible() && error->shownText().contains(c.shown); }, 60000))
            << "no page said why: " << qPrintable(error->shownText()) << " field: " << qPrintable(field->text())
            << " view: " << qPrintable(online->webCtrl()->webView()->url().toString(QUrl::RemovePassword));
        EXPECT_TRUE(error->shownText().contains(c.shown)) << qPrintable(error->shownText());
        EXPECT_TRUE(error->shownText().contains(c.cause)) << qPrintable(error->shownText());
        EXPECT_FALSE(error->shownText().contains(QLatin1String("temporarily down")));
        // What the window shows: the error page on top, the engine's page under it blank.
        QWebEngineView *view = online->webCtrl()->webView();
        EXPECT_EQ(QApplication::widgetAt(view->mapToGlobal(view->rect().center())), error);
        QString viewText = QStringLiteral("unread");
        view->page()->toPlainText([&](const QString &t) { viewText = t; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewText != QLatin1String("unread"); }, 30000));
        EXPECT_FALSE(viewText.contains(password)) << qPrintable(viewText);
        for (const QString &shown : {error->text(), field->text(), ctrl->window()->windowTitle()})
            EXPECT_FALSE(shown.contains(password)) << qPrintable(shown);
        // The picture a feedback report would attach, kept to look at.
        EXPECT_TRUE(ctrl->window()->grab().save(screens + QStringLiteral("/error-page-%1.png").arg(++shot)));
    }
    EXPECT_TRUE(https.requests().isEmpty()) << "a page was served past a refused certificate";

    // A page that loads puts the browser back.
    ASSERT_TRUE(typeAddress(QString::fromStdString(server.url("/fine.html")))) << "the field holds: " << qPrintable(field->text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !online->webCtrl()->errorPage()->isVisible(); }, 60000));

    delegate->applicationWillTerminate();
    delegate.reset();
    // The runtime folder is under the home here.
    ASSERT_TRUE(TestEnvironment::runtimeDir().startsWith(TestEnvironment::home()));
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), password.toUtf8()), QStringList());
}
