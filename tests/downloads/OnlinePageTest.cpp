#include "controls/ControlSlices.h"
#include "controls/ElidedLabel.h"
#include "controls/MGHoverButton.h"
#include "downloads/AddNewSiteWinCtrl.h"
#include "downloads/NavSiteViewCtrl.h"
#include "downloads/OnlineErrorPage.h"
#include "downloads/OnlineViewCtrl.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "downloads/SiteLoginDialog.h"
#include "downloads/SiteNodeData.h"
#include "downloads/SiteNodeView.h"
#include "downloads/SiteViewCtrl.h"
#include "downloads/SitesNodeManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/LogLines.h"
#include "support/OlderSiteArchive.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QEnterEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <sys/stat.h>

namespace {

// The web engine's sandbox cannot run as root in CI containers; the variable must be set
// before the engine starts (the test environment's list may not carry it through).
const bool sandboxOff = qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

// Serves fixed pages from 127.0.0.1; "/hang" never answers.
class LoopbackPages : public QObject
{
public:
    LoopbackPages()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                m_held << s;
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    QMap<QString, QByteArray> pages;

private:
    void answer(QTcpSocket *s)
    {
        const QByteArray request = s->readAll();
        const QByteArray path = request.split(' ').value(1);
        if (path == "/hang")
            return;
        const bool known = pages.contains(QString::fromLatin1(path));
        const QByteArray body = known ? pages.value(QString::fromLatin1(path)) : QByteArray("<html><body>missing</body></html>");
        s->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                 QByteArray("Content-Type: text/html\r\nConnection: close\r\nContent-Length: ") + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
};

class OnlineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("online.ini")));
        server.pages.insert(QStringLiteral("/watch/clip-page.html"),
                            "<html><head><title>Clip</title></head><body><video src=\"/clip.mp4\"></video></body></html>");
        server.pages.insert(QStringLiteral("/reading/plain-page.html"),
                            "<html><head><title>Plain</title></head><body><p>Just text here.</p></body></html>");
        server.pages.insert(QStringLiteral("/popup/opener-page.html"),
                            "<html><head><title>Opener</title></head><body>"
                            "<a id=\"l\" href=\"/reading/plain-page.html\" target=\"_blank\">next</a></body></html>");
    }
    std::unique_ptr<OnlineViewCtrl> makePage()
    {
        auto page = std::make_unique<OnlineViewCtrl>(*defaults);
        page->resize(1000, 640);
        page->show();
        return page;
    }
    bool loadAndWait(OnlineViewCtrl &page, const QString &address, bool *media)
    {
        page.addressField()->setText(address);
        if (!page.addressEntered())
            return false;
        // Only answers given after the load finished count: earlier ones belong to the title
        // or to the page before.
        bool finished = false;
        int answers = 0;
        QObject guard;
        QObject::connect(page.webCtrl()->webView(), &QWebEngineView::loadFinished, &guard, [&] { finished = true; });
        QObject::connect(&page, &OnlineViewCtrl::mediaCheckDone, &guard, [&](bool m) {
            if (finished) {
                ++answers;
                *media = m;
            }
        });
        const bool done = TestEnvironment::waitFor([&] { return answers > 0; }, 60000);
        if (!done)
            ADD_FAILURE() << "no media answer after loading " << address.toStdString() << " (finished " << finished << ")";
        return done;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> defaults;
    LoopbackPages server;
};

TEST_F(OnlineFixture, PageWithVideoShowsTheDownloadButtonAndSendsItsAddress)
{
    auto page = makePage();
    EXPECT_EQ(page->curOnlinePage(), int(OnlineViewCtrl::NavSiteFace));
    EXPECT_FALSE(page->downloadButton()->isVisible());

    bool media = false;
    ASSERT_TRUE(loadAndWait(*page, server.url(QStringLiteral("/watch/clip-page.html")), &media));
    EXPECT_EQ(page->curOnlinePage(), int(OnlineViewCtrl::BrowserFace));
    EXPECT_TRUE(media);
    EXPECT_TRUE(page->downloadButton()->isVisible());
    EXPECT_TRUE(page->freshButton()->isEnabled());

    // Our own script is in the page, in the application's world, and came from no network.
    QString scriptType;
    page->webCtrl()->webView()->page()->runJavaScript(QStringLiteral("typeof window.__fennixMediaCount"),
                                                      QWebEngineScript::ApplicationWorld,
                                                      [&](const QVariant &v) { scriptType = v.toString(); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !scriptType.isEmpty(); }, 10000));
    EXPECT_EQ(scriptType, QStringLiteral("function"));
    QString pageWorld;
    page->webCtrl()->webView()->page()->runJavaScript(QStringLiteral("typeof window.__fennixMediaCount"),
                                                      [&](const QVariant &v) { pageWorld = v.toString(); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !pageWorld.isEmpty(); }, 10000));
    EXPECT_EQ(pageWorld, QStringLiteral("undefined"));

    QObject observer;
    QStringList order;
    QString address;
    QString frame;
    auto &nc = NotificationCenter::defaultCenter();
    nc.addObserver(&observer, QStringLiteral("DragURLToMainApp"), [&](const Notification &n) {
        order << n.name;
        address = n.object.toString();
    });
    nc.addObserver(&observer, QStringLiteral("OnlineDownloadedFinishNotification"), [&](const Notification &n) {
        order << n.name;
        frame = n.userInfo.value(QStringLiteral("AminFrame")).toString();
    });
    page->downloadButton()->click();
    EXPECT_EQ(order, (QStringList{QStringLiteral("DragURLToMainApp"), QStringLiteral("OnlineDownloadedFinishNotification")}));
    EXPECT_EQ(address, server.url(QStringLiteral("/watch/clip-page.html")));
    EXPECT_TRUE(frame.endsWith(QLatin1String("{40, 40}}"))) << frame.toStdString();

}

// A tile draws its picture 149 by 98 at 3 from the left and 7 from the bottom over the sheet's
// background, and while hovered the delete button at its picture's size over the corner.
TEST(SiteTile, DrawsThePictureAndTheDeleteButtonInTheirPlaces)
{
    SiteNodeView tile;
    tile.resize(155, 110);
    EXPECT_EQ(tile.pictureRect(), QRect(3, 110 - 7 - 98, 149, 98));
    EXPECT_EQ(tile.delRect(), QRect(QPoint(4, 3), ControlSlices::pointSize(SiteNodeView::deleteImage(0)).toSize()));
    EXPECT_EQ(tile.delRect().size(), QSize(20, 20));
    EXPECT_EQ(tile.backgroundSliceName(), QStringLiteral("Guidancemap-15"));

    QImage cover(149, 98, QImage::Format_RGB32);
    cover.fill(Qt::red);
    tile.setImage(cover);
    EXPECT_EQ(tile.backgroundSliceName(), QStringLiteral("Guidancemap-17"));
    const auto redShare = [&](const QImage &shot, const QRect &area) {
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                red += shot.pixelColor(x, y) == QColor(Qt::red);
        return double(red) / (area.width() * area.height());
    };
    const QRect corner = tile.delRect().intersected(tile.pictureRect());
    ASSERT_FALSE(corner.isEmpty());
    QImage shot = tile.grab().toImage();
    EXPECT_EQ(redShare(shot, tile.pictureRect()), 1.0);
    EXPECT_EQ(redShare(shot, QRect(0, 0, 3, 110)), 0.0) << "the picture stays in its place";

    QEnterEvent enter(QPointF(60, 60), QPointF(60, 60), QPointF(60, 60));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_EQ(tile.backgroundSliceName(), QStringLiteral("Guidancemap-13"));
    shot = tile.grab().toImage();
    EXPECT_LT(redShare(shot, corner), 0.5) << "the delete button covers the corner";
    EXPECT_EQ(redShare(shot, tile.pictureRect().adjusted(30, 30, 0, 0)), 1.0);
}

// What the log says of the built-in browser's loads: trigger and line.
TEST_F(OnlineFixture, LoadsAndFailuresAreLoggedWithTheResourceCounters)
{
    // A loopback port nobody listens on: the load fails at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/gone.html").arg(closed.serverPort());
    closed.close();
    const struct
    {
        const char *trigger;
        QString address;
        QRegularExpression line;
    } cases[] = {
        {"a page that loads", server.url(QStringLiteral("/reading/plain-page.html")),
         QRegularExpression(QStringLiteral("^Loaded:") + QRegularExpression::escape(server.url(QStringLiteral("/reading/plain-page.html"))) + QStringLiteral("$"))},
        // A pasted address keeps the blanks and unseen marks around it: the bar reads without them.
        {"a page typed with marks around it", QStringLiteral("\u200b\u00a0") + server.url(QStringLiteral("/reading/plain-page.html")) + QStringLiteral("\ufeff "),
         QRegularExpression(QStringLiteral("^Loaded:") + QRegularExpression::escape(server.url(QStringLiteral("/reading/plain-page.html"))) + QStringLiteral("$"))},
        {"a page that cannot load", refused,
         QRegularExpression(QStringLiteral("^Load failed:") + QRegularExpression::escape(refused) + QStringLiteral(" .+ \\(resources:\\d+ failed:1 completed:0\\)$"))},
    };
    auto page = makePage();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        const LogLines log;
        page->addressField()->setText(c.address);
        ASSERT_TRUE(page->addressEntered());
        const auto logged = [&] {
            for (const QString &text : log.texts())
                if (c.line.match(text).hasMatch())
                    return true;
            return false;
        };
        EXPECT_TRUE(TestEnvironment::waitFor(logged, 60000)) << qPrintable(log.texts().join(QLatin1Char('\n')));
    }
}

TEST_F(OnlineFixture, PageWithoutMediaAndFrontPagesShowNoButton)
{
    auto page = makePage();
    bool media = true;
    ASSERT_TRUE(loadAndWait(*page, server.url(QStringLiteral("/reading/plain-page.html")), &media));
    EXPECT_FALSE(media);
    EXPECT_FALSE(page->downloadButton()->isVisible());

    // A front page never offers the button, whatever its HTML holds.
    server.pages.insert(QStringLiteral("/"), "<html><head><title>Front</title></head><body><video></video></body></html>");
    media = true;
    ASSERT_TRUE(loadAndWait(*page, server.url(QStringLiteral("/")), &media));
    EXPECT_FALSE(media);
    // An invalid address stays in the field and loads nothing.
    page->addressField()->setText(QStringLiteral("not an address"));
    EXPECT_FALSE(page->addressEntered());
}

TEST_F(OnlineFixture, NewWindowsOpenInTheSameViewAndHomeDropsTheHistory)
{
    auto page = makePage();
    bool media = false;
    ASSERT_TRUE(loadAndWait(*page, server.url(QStringLiteral("/popup/opener-page.html")), &media));
    QWebEngineView *view = page->webCtrl()->webView();
    view->page()->runJavaScript(QStringLiteral("window.open('/reading/plain-page.html', '_blank');"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page->webCtrl()->curWebTitle() == QLatin1String("Plain"); }, 30000));
    EXPECT_EQ(page->webCtrl()->webView(), view);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return page->backButton()->isEnabled(); }, 5000));

    page->homeClick();
    EXPECT_EQ(page->curOnlinePage(), int(OnlineViewCtrl::NavSiteFace));
    EXPECT_EQ(page->webCtrl()->webView(), nullptr);
    EXPECT_FALSE(page->backButton()->isEnabled());
    EXPECT_TRUE(page->addressField()->text().isEmpty());
}

TEST_F(OnlineFixture, ClosingThePageWhileAMediaCheckIsPendingIsSafe)
{
    // The web page answers pending checks while it is destroyed: the answer must find the
    // Online page whole (no button freed yet) and say "no media".
    auto page = makePage();
    bool media = false;
    ASSERT_TRUE(loadAndWait(*page, server.url(QStringLiteral("/watch/clip-page.html")), &media));
    QPointer<MGHoverButton> button(page->downloadButton());
    int answers = 0;
    bool answer = true;
    bool buttonStood = false;
    page->hasVideoHTMLTag([&](bool m) {
        ++answers;
        answer = m;
        buttonStood = !button.isNull();
    });
    page.reset();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(buttonStood) << "the answer came after the page's buttons were freed";
}

// A page the engine does not load is explained by the program's own page: the address without
// its password, as the bar shows it, and the cause in words; the engine's error page, which
// printed the address whole and blamed the site, is never shown. A page that loads hides it.
TEST_F(OnlineFixture, AFailedPageIsExplainedWithoutItsPassword)
{
    const QString mark = QStringLiteral("PW-M4RK-failed");
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // A port nothing listens on; the X test of the program meets a refused certificate and a
    // port browsers never open.
    const QString shown = QStringLiteral("http://user@127.0.0.1:%1/gone.html").arg(port);
    auto page = makePage();
    page->addressField()->setText(QStringLiteral("http://user:%1@127.0.0.1:%2/gone.html").arg(mark).arg(port));
    ASSERT_TRUE(page->addressEntered());
    OnlineErrorPage *error = page->webCtrl()->errorPage();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return error->isVisible(); }, 60000)) << "no page said why";
    EXPECT_TRUE(error->shownText().contains(shown)) << qPrintable(error->shownText());
    EXPECT_TRUE(error->shownText().contains(QStringLiteral("The site refused the connection"))) << qPrintable(error->shownText());
    EXPECT_FALSE(error->text().contains(mark) || error->shownText().contains(mark));
    EXPECT_EQ(error->geometry(), page->webCtrl()->rect());
    // What the web view holds says nothing of it either.
    QString viewText = QStringLiteral("unread");
    page->webCtrl()->webView()->page()->toPlainText([&](const QString &t) { viewText = t; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return viewText != QLatin1String("unread"); }, 30000));
    EXPECT_FALSE(viewText.contains(mark)) << qPrintable(viewText);
    EXPECT_FALSE(page->addressField()->text().contains(mark));
    bool media = true;
    ASSERT_TRUE(loadAndWait(*page, server.url(QStringLiteral("/reading/plain-page.html")), &media));
    EXPECT_FALSE(page->webCtrl()->errorPage()->isVisible());
}

// Each cause the engine gives, in the words the page says it with.
TEST(OnlineErrorPage, SaysTheCauseTheEngineGives)
{
    const QUrl url(QStringLiteral("https://user:secret@host.example:8443/x"));
    const struct
    {
        QWebEngineLoadingInfo::ErrorDomain domain;
        int code;
        const char *said;
    } cases[] = {
        {QWebEngineLoadingInfo::CertificateErrorDomain, -202, "certificate was refused: it is not signed by an authority this computer trusts"},
        {QWebEngineLoadingInfo::CertificateErrorDomain, -201, "certificate was refused: it has expired or is not valid yet"},
        {QWebEngineLoadingInfo::CertificateErrorDomain, -200, "certificate was refused: it was made out for another site's name"},
        {QWebEngineLoadingInfo::CertificateErrorDomain, -213, "certificate was refused: The engine's own words"},
        // The engine files an unsafe port among the "HTTP" errors by its number's range.
        {QWebEngineLoadingInfo::HttpErrorDomain, -312, "names port 8443, which web pages are never opened on"},
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -312, "names port 8443, which web pages are never opened on"},
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -102, "refused the connection: nothing answers at host.example:8443"},
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -105, "name host.example could not be found"},
        {QWebEngineLoadingInfo::DnsErrorDomain, -137, "name host.example could not be found"},
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -118, "did not answer in time"},
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -301, "no address a web page can be opened from"},
        {QWebEngineLoadingInfo::HttpErrorDomain, 500, "answered with the error 500"},
        {QWebEngineLoadingInfo::HttpStatusCodeDomain, 401, "asks for a login, and it was not given one it takes"},
        {QWebEngineLoadingInfo::InternalErrorDomain, 404, "answered with the error 404"},
        {QWebEngineLoadingInfo::InternalErrorDomain, -999, "could not be loaded (error -999)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        const QString said = OnlineErrorPage::cause(c.domain, c.code, url, QStringLiteral("The engine's own words"));
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << qPrintable(said);
        EXPECT_FALSE(said.contains(QLatin1String("temporarily down")));
    }
    EXPECT_EQ(OnlineErrorPage::shownAddress(url), QStringLiteral("https://user@host.example:8443/x"));
    // Another address with a login, standing in the path.
    EXPECT_EQ(OnlineErrorPage::shownAddress(QUrl(QStringLiteral("http://h.example/fine.htmlhttps://user:secret@k.example/p"))),
              QStringLiteral("http://h.example/fine.htmlhttps://user:***@k.example/p"));
    EXPECT_EQ(OnlineErrorPage::shownAddress(QUrl(QStringLiteral("http://user:Raw#pw@host/x"))).contains(QLatin1String("pw")), false);
}

// A login the site asked for takes the place of the tile's own, as the browser reads addresses:
// the user and password come back whole, whatever they hold, and the stored address keeps the
// user alone.
TEST(SiteNodeData, ALoginGivenLaterIsTheOneTheAddressCarries)
{
    const struct
    {
        const char *address;
        const char *user;
        const char *password;
        const char *stored;
    } cases[] = {
        {"http://127.0.0.1:8080/members/", "member", "PW-M4RK", "http://member@127.0.0.1:8080/members/"},
        {"http://old@host.example/x?y=1", "new", "PW-M4RK", "http://new@host.example/x?y=1"},
        {"https://old:PW-OLD@host.example/", "new", "PW-M4RK", "https://new@host.example/"},
        {"http://host.example/", "a@b:c/d", "PW-M4RK:@/#?%ü", "http://a%40b%3Ac%2Fd@host.example/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        SiteNodeData node;
        node.setSiteURL(QString::fromUtf8(c.address));
        node.setLogin(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        EXPECT_EQ(node.siteURL(), QString::fromUtf8(c.stored));
        const QUrl opened(OnlineWebViewCtrl::browserURL(node.loginURL()));
        ASSERT_TRUE(opened.isValid()) << qPrintable(opened.errorString());
        EXPECT_EQ(opened.userName(QUrl::FullyDecoded), QString::fromUtf8(c.user));
        EXPECT_EQ(opened.password(QUrl::FullyDecoded), QString::fromUtf8(c.password));
        EXPECT_EQ(opened.host(), QUrl(QString::fromUtf8(c.address)).host());
        EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(node).contains("PW-M4RK"));
    }
    // An address without a user takes no password from the store.
    SiteNodeData bare;
    bare.setSiteURL(QStringLiteral("http://host.example/"));
    bare.setPassword(QStringLiteral("PW-M4RK"));
    EXPECT_FALSE(bare.hasPassword());
}

TEST_F(OnlineFixture, FavouritesPadToTwelveAndKeepTheirOrderAcrossARestart)
{
    {
        NavSiteViewCtrl grid(*defaults);
        grid.resize(900, 560);
        grid.showNavSiteView();
        ASSERT_EQ(grid.tiles().size(), 12);
        // The shipped list has eight sites; places 8 to 11 are empty "Add New" tiles.
        for (int i = 0; i < 12; ++i) {
            SiteViewCtrl *tile = grid.tileAt(i);
            ASSERT_NE(tile, nullptr) << i;
            EXPECT_EQ(tile->siteNode()->hasAddress(), i < 8) << i;
            EXPECT_EQ(tile->geometry(), grid.calcPinSiteViewRect(i));
        }
        EXPECT_EQ(grid.tileAt(9)->titleText(), QStringLiteral("Add New"));
        // Deleting place 2 moves 3..11 one back and puts the emptied tile last.
        const QString third = grid.tileAt(3)->siteNode()->siteTitle();
        SiteViewCtrl *removed = grid.tileAt(2);
        removed->delPinViewClick();
        EXPECT_EQ(removed->siteNode()->siteIndex(), 11);
        EXPECT_EQ(grid.tileAt(2)->siteNode()->siteTitle(), third);
    }
    NavSiteViewCtrl again(*defaults);
    again.resize(900, 560);
    again.showNavSiteView();
    QStringList titles;
    for (int i = 0; i < 12; ++i)
        titles << again.tileAt(i)->siteNode()->siteTitle();
    EXPECT_EQ(titles.mid(0, 7), (QStringList{QStringLiteral("YouTube"), QStringLiteral("Vimeo"), QStringLiteral("Facebook"),
                                            QStringLiteral("Instagram"), QStringLiteral("SoundCloud"), QStringLiteral("Twitch"),
                                            QStringLiteral("Bilibili")}));
    EXPECT_FALSE(again.tileAt(11)->siteNode()->hasAddress());

    // A stored list of fifteen keeps the first twelve; a broken archive is skipped.
    QVariantList stored;
    for (int i = 0; i < 15; ++i) {
        SiteNodeData n;
        n.setSiteIndex(i % 12);
        n.setSiteTitle(QStringLiteral("s%1").arg(i));
        stored << KeyedArchiver::archivedDataWithRootObject(n);
    }
    stored.insert(1, QByteArray("\xff\x00garbage", 9));
    defaults->setObject(QStringLiteral("NavSitesArrayKey"), stored);
    SitesNodeManager manager(*defaults);
    manager.loadSiteNodes();
    EXPECT_EQ(manager.siteNodes().size(), 12);
}

TEST_F(OnlineFixture, TileWhosePageNeverLoadsGetsAPlaceholderAndBecomesClickable)
{
    SiteViewCtrl::setLoadTimeoutForTesting(1500);
    SiteViewCtrl tile;
    auto node = std::make_shared<SiteNodeData>();
    node->setSiteIndex(8);
    node->setSiteURL(server.url(QStringLiteral("/hang")));
    node->setSiteTitle(QStringLiteral("Stuck"));
    int changes = 0;
    SiteNodePtr clicked;
    tile.siteNodeDidChange = [&](const SiteNodePtr &) { ++changes; };
    tile.siteNodeDidClick = [&](const SiteNodePtr &n) { clicked = n; };
    tile.setSiteNode(node);
    EXPECT_TRUE(tile.isLoading());
    tile.pinViewClick();
    EXPECT_EQ(clicked, nullptr); // not yet loaded: the click is ignored
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return node->isLoaded(); }, 10000));
    EXPECT_FALSE(tile.isLoading());
    EXPECT_FALSE(node->siteLogo().isNull());
    EXPECT_EQ(changes, 1);
    tile.pinViewClick();
    EXPECT_EQ(clicked, node);
    SiteViewCtrl::setLoadTimeoutForTesting(0);
}

// A site's title is what the user or the page gave: a tag in it is text, and a long one ends in
// "…" inside the tile with the whole title as its tip.
TEST_F(OnlineFixture, ATilesTitleIsTextWholeOrElidedWithATip)
{
    for (const QString &title : {QStringLiteral("<b>Clips</b>"),
                                 QStringLiteral("<b>Live</b> concerts of the whole summer, every stage and every encore")}) {
        SCOPED_TRACE(title.toStdString());
        SiteViewCtrl tile;
        auto node = std::make_shared<SiteNodeData>();
        node->setSiteIndex(8);
        node->setSiteURL(server.url(QStringLiteral("/hang")));
        node->setSiteTitle(title);
        tile.setSiteNode(node);
        tile.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile, TestEnvironment::WindowWaitMs));
        auto *label = tile.findChild<ElidedLabel *>();
        ASSERT_TRUE(label);
        EXPECT_EQ(tile.titleText(), title);
        EXPECT_EQ(WindowTexts::wholeOrElidedProblem(label, title).toStdString(), "");
        EXPECT_EQ(WindowTexts::drawnText(label), label->shownText());
    }
}

// A site added with a login keeps its address without the password, in memory and on disk: the
// password is kept for this run only, to open the site. The settings file is the owner's alone
// from its first byte, and a list an older version stored with a password is stored again
// without it.
TEST_F(OnlineFixture, ASitesPasswordIsNeverStored)
{
    const QString mark = QStringLiteral("PW-M4RK-tile");
    const QString settings = defaults->filePath();
    const auto fileHolds = [&](const QString &text) {
        QFile f(settings);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    };
    const auto mode = [&] {
        return QFileInfo(settings).permissions()
               & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    };
    const auto inode = [&] {
        struct stat st = {};
        return ::stat(QFile::encodeName(settings).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const struct
    {
        const char *typed;
        const char *shown;
        const char *login;
    } cases[] = {
        {"http://user:%1@127.0.0.1:8080/page", "http://user@127.0.0.1:8080/page", "http://user:%1@127.0.0.1:8080/page"},
        {"https://a%40b:p%40%1@host.example/x?y=1", "https://a%40b@host.example/x?y=1", "https://a%40b:p%40%1@host.example/x?y=1"},
        {"http://token@host.example/", "http://token@host.example/", "http://token@host.example/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto node = std::make_shared<SiteNodeData>();
        AddNewSiteWinCtrl dialog(node);
        dialog.urlField()->setText(QString::fromLatin1(c.typed).arg(mark));
        dialog.okButton();
        ASSERT_EQ(dialog.result(), 1);
        EXPECT_EQ(node->siteURL(), QString::fromLatin1(c.shown));
        EXPECT_EQ(node->loginURL(), QString::fromLatin1(c.login).arg(mark));
        EXPECT_FALSE(node->description().contains(mark));
        EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(*node).contains(mark.toUtf8()));
        defaults->setObject(QStringLiteral("NavSitesArrayKey"), QVariantList{KeyedArchiver::archivedDataWithRootObject(*node)});
        ASSERT_TRUE(defaults->synchronize());
        EXPECT_FALSE(fileHolds(mark));
        EXPECT_EQ(mode(), QFileDevice::Permissions()) << "the settings file is readable by others";
    }

    // An older version's list, in a file others could read: stored again without the password
    // and the owner's alone; the site still opens with its login in this run.
    const QString older = QStringLiteral("http://user:%1@127.0.0.1:8080/page").arg(mark);
    defaults->setObject(QStringLiteral("NavSitesArrayKey"), QVariantList{olderSiteArchive(older)});
    ASSERT_TRUE(defaults->synchronize());
    ASSERT_TRUE(QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(fileHolds(mark));
    defaults.reset();
    defaults = std::make_unique<UserDefaults>(settings);
    EXPECT_EQ(mode(), QFileDevice::Permissions());
    SitesNodeManager manager(*defaults);
    manager.forgetStoredPasswords();
    EXPECT_FALSE(fileHolds(mark));
    ASSERT_FALSE(manager.siteNodes().isEmpty());
    EXPECT_EQ(manager.siteNodes().first()->siteURL(), QStringLiteral("http://user@127.0.0.1:8080/page"));
    EXPECT_EQ(manager.siteNodes().first()->loginURL(), older);
    // Nothing to forget: the file is left as it is.
    const ino_t written = inode();
    SitesNodeManager(*defaults).forgetStoredPasswords();
    EXPECT_EQ(inode(), written);
}

TEST_F(OnlineFixture, AddDialogNormalisesTheAddressAndRefusesBadOnes)
{
    struct Case
    {
        const char *typed;
        const char *title;
        bool accepted;
        const char *url;
        const char *finalTitle;
    };
    const Case cases[] = {
        {"www.example.com", "", true, "http://www.example.com/", "example"},
        {"https://vimeo.com/channels", "My Vimeo", true, "https://vimeo.com/channels", "My Vimeo"},
        {"http://example.com/watch?v=abc", "", true, "http://example.com/watch?v=abc", "example"},
        {"not an address", "x", false, "", "Add New"},
        {"", "x", false, "", "Add New"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto node = std::make_shared<SiteNodeData>();
        AddNewSiteWinCtrl dialog(node);
        dialog.urlField()->setText(QString::fromLatin1(c.typed));
        dialog.titleField()->setText(QString::fromLatin1(c.title));
        dialog.okButton();
        EXPECT_EQ(dialog.result(), c.accepted ? 1 : 0);
        EXPECT_EQ(node->siteURL(), QString::fromLatin1(c.url));
        EXPECT_EQ(node->siteTitle(), QString::fromLatin1(c.finalTitle));
    }
}

} // namespace

// A site names its realm at any length. The login question shows a sentence whole on its lines,
// the window as tall as they need, and a word wider than the window broken over lines; a realm
// of a screenful is cut with "…" and the window still fits an 800x600 screen.
TEST(SiteLogin, TheQuestionShowsTheRealmWholeOrCutAndTheWindowFitsASmallScreen)
{
    const QString sentence = QStringLiteral("The harbour office keeps its recordings for members: sign in with the name and the password "
                                            "the office gave you when you joined; members who have lost them ask at the desk by the "
                                            "ferry steps, which is open every weekday from nine until five");
    const QString screenful = QStringLiteral("members only ").repeated(200).trimmed();
    const QString oneWord = QStringLiteral("HarbourOfficeMembersRecordings").repeated(7);
    const struct
    {
        const char *name;
        QString realm;
        bool whole;
    } cases[] = {{"short", QStringLiteral("loopback"), true}, {"sentence", sentence, true}, {"one word", oneWord, true}, {"screenful", screenful, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SiteLoginDialog dialog(QUrl(QStringLiteral("http://127.0.0.1:8080/members")), c.realm, QString());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto *question = dialog.findChild<QLabel *>(QStringLiteral("loginQuestion"));
        ASSERT_TRUE(question);
        EXPECT_EQ(WindowTexts::wrappedWholeProblem(question, dialog.question()).toStdString(), "");
        EXPECT_EQ(dialog.question().contains(c.realm), c.whole);
        if (!c.whole) {
            EXPECT_TRUE(dialog.question().contains(c.realm.left(SiteLoginDialog::RealmShown) + QStringLiteral("\u2026")));
        }
        // The fields and buttons below it keep their room.
        EXPECT_LE(question->geometry().bottom(), dialog.userField()->geometry().top());
        EXPECT_LE(dialog.frameGeometry().height(), 560);
        dialog.reject();
    }
}
