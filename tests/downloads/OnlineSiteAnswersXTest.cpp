// What the Online page does with a site's own answers, by real X input on a private X server with a
// window manager, in the program's own main window: a site that wants a login (401) asks the user
// for it in a dialog and gets it once, never an empty one, and only that host gets it; a login
// given for a tile's site becomes the tile's; an error the site sent a page with shows that page,
// and our sentence stands only where it sent none. A tile's picture is taken without any window
// appearing on the screen.
#include "controls/MGHoverButton.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/NavSiteViewCtrl.h"
#include "downloads/OnlineErrorPage.h"
#include "downloads/OnlineRegistration.h"
#include "downloads/OnlineViewCtrl.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "downloads/SiteLoginDialog.h"
#include "downloads/SiteNodeData.h"
#include "downloads/SiteNodeView.h"
#include "downloads/SiteViewCtrl.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/ShellRegistry.h"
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
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const QString User = QStringLiteral("member");
const QString Password = QStringLiteral("PW-M4RK-asked-9x7q");

std::string basic(const QString &user, const QString &password)
{
    return "Basic " + QByteArray((user + QLatin1Char(':') + password).toUtf8()).toBase64().toStdString();
}

// A login whose user name is empty, as the engine sends one nobody filled in.
bool emptyLogin(const std::string &header)
{
    if (header.rfind("Basic ", 0) != 0)
        return false;
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(header.substr(6)));
    return decoded.startsWith(':');
}

// Every window the X server maps on the screen while this watches: top-level windows and the
// window manager's frames are the root's children.
class MappedWindows
{
public:
    MappedWindows() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~MappedWindows() { xcb_disconnect(m_c); }
    MappedWindows(const MappedWindows &) = delete;
    MappedWindows &operator=(const MappedWindows &) = delete;

    bool ok() const { return m_root != 0; }
    // The sizes of the windows mapped since the last call. A round trip first: every request
    // our program sent before this call has been handled by the server when it returns.
    QList<QSize> drain()
    {
        roundTrip();
        QList<QSize> out;
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & ~0x80) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, map->window), nullptr);
                out << (g ? QSize(g->width, g->height) : QSize());
                std::free(g);
            }
            std::free(e);
        }
        return out;
    }

private:
    void roundTrip()
    {
        QGuiApplication::sync();
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};

class OnlineSiteAnswersX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";
        QApplication::setQuitOnLastWindowClosed(false);
        registerDownloadPage();
        registerOnlinePage();
        AppDelegate::initializeClass();
        delegate = std::make_unique<AppDelegate>();
        delegate->launch();
        ctrl = delegate->mainWindowCtrl();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl->window(), TestEnvironment::WindowWaitMs));
        ctrl->gotoOnlineView();
        online = dynamic_cast<OnlineViewCtrl *>(ctrl->page(ShellRegistry::Online));
        ASSERT_NE(online, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return online->addressField()->isVisible(); }, TestEnvironment::WindowWaitMs));
        x.move(QPoint(0, 0));
    }
    void TearDown() override
    {
        if (delegate) {
            delegate->applicationWillTerminate();
            delegate.reset();
        }
    }

    // Types the address into the bar and presses Return, as a user does.
    bool typeAddress(const QString &address) { return typeAddressInto(x, online->addressField(), address); }

    // The first empty tile of the grid.
    SiteViewCtrl *emptyTile() const
    {
        for (SiteViewCtrl *t : online->navSiteCtrl()->tiles())
            if (!t->siteNode()->hasAddress())
                return t;
        return nullptr;
    }

    QString viewText()
    {
        QString text = QStringLiteral("\x01unread");
        online->webCtrl()->webView()->page()->toPlainText([&](const QString &t) { text = t; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return text != QStringLiteral("\x01unread"); }, 30000));
        return text;
    }

    // Whether the view shows anything but white, as its picture is painted on the screen.
    bool viewPaints()
    {
        QWebEngineView *view = online->webCtrl()->webView();
        return QTest::qWaitFor(
            [&] {
                const QImage shot = view->grab().toImage();
                for (int y = 0; y < shot.height(); y += 2)
                    for (int x = 0; x < shot.width(); x += 2)
                        if (shot.pixelColor(x, y).lightness() < 128)
                            return true;
                return false;
            },
            30000);
    }

    // The window as the user sees it, kept to look at.
    void keepPicture(const QString &name)
    {
        for (const QString &folder : {QDir::homePath() + QStringLiteral("/screens"), QStringLiteral(ONLINE_SCREENS_DIR)}) {
            QDir().mkpath(folder);
            EXPECT_TRUE(ctrl->window()->grab().save(folder + QStringLiteral("/site-answers-%1.png").arg(name)));
        }
    }

    XFakeInput x;
    std::unique_ptr<AppDelegate> delegate;
    MainWindowCtrl *ctrl = nullptr;
    OnlineViewCtrl *online = nullptr;
};

// Answers the login dialog the next time it opens, by X input: with the login, or Cancel.
class LoginAnswer
{
public:
    LoginAnswer(XFakeInput &x, bool logIn) : m_x(x), m_logIn(logIn)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start(50);
    }
    // Times the dialog opened, and what it asked the first time.
    int opened = 0;
    QString question;
    QString userOffered;
    QString trouble;

private:
    void answer()
    {
        auto *dialog = qobject_cast<SiteLoginDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_answered)
            return;
        m_answered = dialog;
        if (++opened == 1) {
            question = dialog->question();
            userOffered = dialog->userField()->text();
        }
        // Clicked once the window manager has put it up and given it the focus, as a user sees it.
        if (!QTest::qWaitForWindowActive(dialog, 30000)) {
            trouble = QStringLiteral("the dialog did not become the active window");
            return dialog->reject();
        }
        if (!m_logIn) {
            m_x.click(dialog->cancelBtn()->mapToGlobal(dialog->cancelBtn()->rect().center()));
            // A click lost on the way would leave the page waiting on the dialog for ever.
            if (!QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 30000)) {
                trouble = QStringLiteral("Cancel did not close the dialog");
                dialog->reject();
            }
            return;
        }
        for (auto [field, text] : {std::pair{dialog->userField(), User}, std::pair{dialog->passwordField(), Password}}) {
            // The window manager may still be placing the dialog when the first click comes: a
            // user whose click missed clicks again.
            bool focused = false;
            for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
                if (attempt > 0)
                    dialog->activateWindow();
                if (!QTest::qWaitForWindowActive(dialog, 30000))
                    break;
                m_x.click(field->mapToGlobal(field->rect().center()));
                focused = QTest::qWaitFor([&, field = field] { return field->hasFocus(); }, 10000);
            }
            if (!focused) {
                trouble = QStringLiteral("a field of the dialog took no focus");
                return dialog->reject();
            }
            field->clear();
            m_x.type(text);
            if (!QTest::qWaitFor([&, field = field, text = text] { return field->text() == text; }, 30000)) {
                trouble = QStringLiteral("a field of the dialog holds ") + field->text();
                return dialog->reject();
            }
        }
        m_x.click(dialog->logInBtn()->mapToGlobal(dialog->logInBtn()->rect().center()));
    }

    XFakeInput &m_x;
    bool m_logIn;
    QTimer m_poll;
    QPointer<SiteLoginDialog> m_answered;
};

} // namespace

TEST_F(OnlineSiteAnswersX, ASiteThatWantsALoginAsksForItOnceAndOnlyThatHostGetsIt)
{
    LoopbackServer server;
    LoopbackServer::Resource members;
    members.contentType = "text/html; charset=utf-8";
    members.body = "<html><head><title>Members</title></head><body><p>Members only</p></body></html>";
    members.requiredAuthorization = basic(User, Password);
    server.add("/members/index.html", members);
    // Another host with the same realm and the same login wanted.
    LoopbackServer other("127.0.0.2");
    LoopbackServer::Resource staff = members;
    staff.challengeBody = "<html><head><title>Staff</title></head><body><h1>Staff only: ask at the desk</h1></body></html>";
    staff.challengeType = "text/html; charset=utf-8";
    other.add("/staff/index.html", staff);

    // A tile for the site, its address without a login: its picture is of the site's 401 page
    // (the picture asks no one); a click opens it.
    SiteViewCtrl *tile = emptyTile();
    ASSERT_NE(tile, nullptr);
    const QString site = QString::fromStdString(server.url("/members/index.html"));
    tile->siteNode()->setSiteURL(site);
    tile->siteNode()->setSiteTitle(QStringLiteral("Members"));
    tile->finishEdit(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->siteNode()->isLoaded(); }, 60000)) << "the tile's picture was not taken";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the picture asked for a login";

    auto answer = std::make_unique<LoginAnswer>(x, true);
    x.click(tile->siteView()->mapToGlobal(tile->siteView()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->webCtrl() && online->webCtrl()->curWebTitle() == QLatin1String("Members"); }, 60000))
        << "the site did not open with the login typed; dialogs: " << answer->opened << " " << qPrintable(answer->trouble)
        << " title " << qPrintable(online->webCtrl() ? online->webCtrl()->curWebTitle() : QString()) << " sent "
        << server.authorizationHeaders("/members/index.html").size();
    EXPECT_EQ(answer->opened, 1);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    EXPECT_TRUE(answer->question.contains(host)) << qPrintable(answer->question);
    EXPECT_TRUE(answer->question.contains(QLatin1String("loopback"))) << qPrintable(answer->question);
    // What went out: no login at first, then the one typed; never an empty one.
    const std::vector<std::string> sent = server.authorizationHeaders("/members/index.html");
    EXPECT_LE(sent.size(), 4u) << "requests: " << sent.size();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), emptyLogin), 0);
    for (const std::string &h : sent)
        EXPECT_TRUE(h.empty() || h == basic(User, Password)) << h;
    EXPECT_NE(std::find(sent.begin(), sent.end(), basic(User, Password)), sent.end());
    // The login became the tile's: the address keeps the user, the password stays out of the
    // settings.
    EXPECT_EQ(tile->siteNode()->siteURL(), QStringLiteral("http://%1@%2/members/index.html").arg(User, host));
    EXPECT_EQ(tile->siteNode()->loginURL(), QStringLiteral("http://%1:%2@%3/members/index.html").arg(User, Password, host));
    UserDefaults::standard().synchronize();
    EXPECT_EQ(TestEnvironment::filesHolding(QFileInfo(UserDefaults::standard().filePath()).path(), Password.toUtf8()), QStringList());
    keepPicture(QStringLiteral("logged-in"));

    // Another host asks for itself; it never gets this login. Cancel shows its own 401 page.
    answer.reset();
    LoginAnswer cancel(x, false);
    QSignalSpy judged(online->webCtrl(), &OnlineWebViewCtrl::failureJudged);
    ASSERT_TRUE(typeAddress(QString::fromStdString(other.url("/staff/index.html"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !judged.isEmpty(); }, 60000))
        << "dialogs: " << cancel.opened << " " << qPrintable(cancel.trouble) << " requests " << other.requests("/staff/index.html")
        << " view " << qPrintable(online->webCtrl()->webView()->url().toString()) << " field " << qPrintable(online->addressField()->text())
        << " title " << qPrintable(online->webCtrl()->curWebTitle());
    EXPECT_EQ(cancel.opened, 1);
    EXPECT_TRUE(cancel.question.contains(QStringLiteral("127.0.0.2:%1").arg(other.port()))) << qPrintable(cancel.question);
    EXPECT_TRUE(cancel.userOffered.isEmpty()) << qPrintable(cancel.userOffered);
    for (const std::string &h : other.authorizationHeaders("/staff/index.html"))
        EXPECT_EQ(h, "");
    EXPECT_EQ(judged.first().first().toBool(), false) << "our sentence hid the site's page";
    EXPECT_FALSE(online->webCtrl()->errorPage()->isVisible());
    EXPECT_TRUE(viewText().contains(QLatin1String("Staff only: ask at the desk")));
    EXPECT_TRUE(viewPaints()) << "the site's page is not on the screen";
    keepPicture(QStringLiteral("cancelled"));
}

TEST_F(OnlineSiteAnswersX, AnErrorWithAPageShowsThePageAndOurSentenceOnlyWhereNoneCame)
{
    LoopbackServer server;
    // A first page that loads: the browser then stays on failures.
    LoopbackServer::Resource fine;
    fine.contentType = "text/html; charset=utf-8";
    fine.body = "<html><head><title>Fine</title></head><body><p>Fine</p></body></html>";
    server.add("/fine.html", fine);
    const auto answer = [](int status, const std::string &body) {
        LoopbackServer::Resource r;
        r.status = status;
        r.contentType = "text/html; charset=utf-8";
        r.body = body;
        return r;
    };
    server.add("/broken.html", answer(500, "<html><body><h1>Our shop is closed for repairs until Monday</h1></body></html>"));
    server.add("/silent.html", answer(500, ""));
    server.add("/gone.html", answer(404, "<html><head><title>Nothing here</title></head><body><p>This shelf is empty</p></body></html>"));
    server.add("/blank.html", answer(503, "<html><body>   </body></html>"));
    LoopbackServer::Resource bare = fine;
    bare.requiredAuthorization = basic(User, Password);
    bare.challengeBody = "";
    server.add("/bare.html", bare);

    ASSERT_TRUE(typeAddress(QString::fromStdString(server.url("/fine.html"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->webCtrl() && online->webCtrl()->curWebTitle() == QLatin1String("Fine"); }, 60000));
    LoginAnswer cancel(x, false);

    const struct
    {
        const char *path;
        const char *siteText; // what the view shows of the site's page; null where it sent none
        const char *ourSentence;
    } cases[] = {
        {"/broken.html", "Our shop is closed for repairs until Monday", nullptr},
        {"/gone.html", "This shelf is empty", nullptr},
        {"/silent.html", nullptr, "The site answered with the error 500 and sent no page."},
        {"/blank.html", nullptr, "The site answered with the error 503 and sent no page."},
        {"/bare.html", nullptr, "The site asks for a login"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        QSignalSpy judged(online->webCtrl(), &OnlineWebViewCtrl::failureJudged);
        ASSERT_TRUE(typeAddress(QString::fromStdString(server.url(c.path))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !judged.isEmpty(); }, 60000)) << "the failed page was not judged";
        OnlineErrorPage *error = online->webCtrl()->errorPage();
        QWebEngineView *view = online->webCtrl()->webView();
        if (c.siteText) {
            EXPECT_FALSE(judged.first().first().toBool());
            EXPECT_FALSE(error->isVisible()) << qPrintable(error->shownText());
            EXPECT_TRUE(viewText().contains(QLatin1String(c.siteText))) << qPrintable(viewText());
            EXPECT_TRUE(viewPaints()) << "the site's page is not on the screen";
            EXPECT_EQ(QApplication::widgetAt(view->mapToGlobal(view->rect().center()))->window(), ctrl->window());
            EXPECT_NE(QApplication::widgetAt(view->mapToGlobal(view->rect().center())), error);
        } else {
            EXPECT_TRUE(judged.first().first().toBool());
            EXPECT_TRUE(error->isVisible());
            EXPECT_TRUE(error->shownText().contains(QLatin1String(c.ourSentence))) << qPrintable(error->shownText());
            EXPECT_EQ(QApplication::widgetAt(view->mapToGlobal(view->rect().center())), error);
        }
        keepPicture(QString::fromLatin1(c.path + 1).section(QLatin1Char('.'), 0, 0));
    }
    EXPECT_EQ(cancel.opened, 1) << "the login dialog of /bare.html";
}

TEST_F(OnlineSiteAnswersX, ATilesPictureIsTakenWithoutAWindowOnTheScreen)
{
    MappedWindows mapped;
    ASSERT_TRUE(mapped.ok());
    LoopbackServer server;
    LoopbackServer::Resource red;
    red.contentType = "text/html; charset=utf-8";
    red.body = "<html><head><title>Red</title></head><body style=\"margin:0;background:#d02020\"><h1>Red</h1></body></html>";
    server.add("/red.html", red);

    SiteViewCtrl *tile = emptyTile();
    ASSERT_NE(tile, nullptr);
    mapped.drain();
    tile->siteNode()->setSiteURL(QString::fromStdString(server.url("/red.html")));
    tile->siteNode()->setSiteTitle(QStringLiteral("Red"));
    tile->finishEdit(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->siteNode()->isLoaded(); }, 60000)) << "the tile's picture was not taken";
    EXPECT_EQ(server.requests("/red.html"), 1);
    EXPECT_EQ(mapped.drain(), QList<QSize>()) << "windows were put on the screen while the picture was taken";
    // The picture is of the page: red at its middle.
    const QColor middle = tile->siteNode()->siteLogo().pixelColor(75, 60);
    EXPECT_GT(middle.red(), 180) << qPrintable(middle.name());
    EXPECT_LT(middle.green(), 80) << qPrintable(middle.name());

    // The watch sees a window that is shown.
    QWidget shown;
    shown.resize(300, 200);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown, TestEnvironment::WindowWaitMs));
    EXPECT_FALSE(mapped.drain().isEmpty());
}
