// The Online page's address bar with a login, by real X input on a private X server with a window
// manager, in the program's own main window beside the real Download page and its real helper:
// an address typed without a scheme, "user:password@host:port/path", loads the page behind its
// login, and the bar shows it without the password; Download puts that page, with the login, on
// the running list, and the helper fetches it with the login. After the quit no file but the queue's database holds the password, and the
// counters file keeps the site's host alone, for the user's eyes only.
#include "controls/MGHoverButton.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/DownloadViewCtrl.h"
#include "downloads/DownloadingViewCtr.h"
#include "downloads/OnlineRegistration.h"
#include "downloads/OnlineViewCtrl.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/PropertyList.h"
#include "reelgrab/QVReelgrabTask.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/ShellRegistry.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include "LoopbackServer.h"

#include <QApplication>
#include <QChildEvent>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The tasks a dispatcher takes, as they are taken: a task is made its child, and is looked at
// once the turn that made it is over (a task refused meanwhile is gone by then).
class AddedTasks : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(
                this,
                [this, child = QPointer<QObject>(static_cast<QChildEvent *>(event)->child())] {
                    if (auto *task = qobject_cast<QVReelgrabTask *>(child.data())) {
                        tasks << task;
                        pages << task->storedPageUrl();
                    }
                },
                Qt::QueuedConnection);
        return false;
    }
    QList<QPointer<QVReelgrabTask>> tasks;
    QStringList pages;
};

} // namespace

TEST(OnlinePageLoginX, TheAddressBarsLoginLoadsThePageAndGoesWithItsDownloadOnly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    XFakeInput x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";
    // The helpers' temporary files too are this test's, to be searched.
    const QString temp = TestEnvironment::home() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg missing";

    // 34 characters, as a generated password is.
    const std::string password = "PW-M4RK-online-abcdefghijklmnopqrs";
    const std::string authorization = "Basic " + QByteArray("user:" + QByteArray::fromStdString(password)).toBase64().toStdString();
    LoopbackServer server;
    LoopbackServer::Resource page;
    page.contentType = "text/html; charset=utf-8";
    // The whole page is a link to a second page of the site, so a click anywhere follows it.
    const std::string link = "<a href=\"" + server.url("/auth/second.html")
                             + "\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\">next</a>";
    page.body = "<html><head><title>Behind a login</title></head><body><video controls src=\"/auth/clip.mp4\"></video>" + link
                + "</body></html>";
    page.requiredAuthorization = authorization;
    server.add("/auth/page.html", page);
    page.body = "<html><head><title>Second</title></head><body><video controls src=\"/auth/clip2.mp4\"></video></body></html>";
    server.add("/auth/second.html", page);
    LoopbackServer::Resource media;
    media.contentType = "video/mp4";
    media.body = clip.toStdString();
    media.requiredAuthorization = authorization;
    server.add("/auth/clip.mp4", media);
    server.add("/auth/clip2.mp4", media);

    QVReelgrabTask::setHelperExecutable(QStringLiteral(REELGRAB_PROGRAM));
    QApplication::setQuitOnLastWindowClosed(false);
    registerDownloadPage();
    registerOnlinePage();
    AppDelegate::initializeClass();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->launch();
    MainWindowCtrl *ctrl = delegate->mainWindowCtrl();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl->window(), TestEnvironment::WindowWaitMs));
    auto *download = dynamic_cast<DownloadViewCtrl *>(ctrl->page(ShellRegistry::Download));
    ASSERT_NE(download, nullptr);
    ctrl->gotoOnlineView();
    auto *online = dynamic_cast<OnlineViewCtrl *>(ctrl->page(ShellRegistry::Online));
    ASSERT_NE(online, nullptr);
    QLineEdit *field = online->addressField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }, TestEnvironment::WindowWaitMs));

    // Typed as a user types it: no scheme, the login in front of the host, then Return.
    const QString typed = QStringLiteral("user:%1@127.0.0.1:%2/auth/page.html").arg(QString::fromStdString(password)).arg(server.port());
    x.click(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 30000)) << "the click did not reach the address bar";
    ASSERT_TRUE(x.type(typed, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->webCtrl() && online->webCtrl()->webView(); }, 30000)) << "nothing loaded";
    MGHoverButton *button = online->downloadButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 60000)) << "the page was not judged to hold media";
    const auto sentLogin = [&](const std::string &path) {
        const std::vector<std::string> sent = server.authorizationHeaders(path);
        return std::find(sent.begin(), sent.end(), authorization) != sent.end();
    };
    EXPECT_TRUE(sentLogin("/auth/page.html")) << "the page was not loaded with its login";
    // The bar shows the page's address without the password, and that address entered again
    // loads the page with its login.
    const QString shown = QStringLiteral("http://user@127.0.0.1:%1/auth/page.html").arg(server.port());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == shown; }, 30000)) << qPrintable(field->text());
    const size_t logins = server.authorizationHeaders("/auth/page.html").size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 30000));
    ASSERT_TRUE(x.type(QString(), true));
    // The engine may ask first without the login and again with it once the site asks for one.
    const auto loggedInAgain = [&] {
        const std::vector<std::string> sent = server.authorizationHeaders("/auth/page.html");
        return sent.size() > logins && std::find(sent.begin() + std::ptrdiff_t(logins), sent.end(), authorization) != sent.end();
    };
    ASSERT_TRUE(QTest::qWaitFor(loggedInAgain, 60000)) << "the address shown was not loaded again with its login";
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 60000)) << "the page was not judged to hold media again";
    EXPECT_EQ(field->text(), shown);

    // Every task the list takes from here on, even one that is done before a look at the list.
    QVReelgrabTaskDispatcher *dispatcher = download->downloadingList()->reelgrabDispatcher();
    AddedTasks added;
    dispatcher->installEventFilter(&added);
    x.click(button->mapToGlobal(button->rect().center()));
    const QString expected = QStringLiteral("http://user:%1@127.0.0.1:%2/auth/page.html").arg(QString::fromStdString(password)).arg(server.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.tasks.isEmpty(); }, 30000)) << "the Download button queued nothing";
    EXPECT_EQ(added.pages, QStringList{expected});

    // A link followed on the site, to an address without the login: the download still carries
    // it (it belongs to the scheme, host and port it was entered for).
    QWebEngineView *view = online->webCtrl()->webView();
    x.click(view->mapToGlobal(view->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->url().path() == QLatin1String("/auth/second.html"); }, 60000))
        << "the link was not followed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 60000)) << "the second page was not judged to hold media";
    x.click(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.tasks.size() > 1; }, 30000)) << "nothing queued for the second page";
    EXPECT_EQ(added.pages.value(1), QString(expected).replace(QStringLiteral("page.html"), QStringLiteral("second.html")));
    EXPECT_TRUE(sentLogin("/auth/second.html"));

    // The helper reads the pages and fetches their videos with the login.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sentLogin("/auth/clip.mp4") && sentLogin("/auth/clip2.mp4"); }, 120000))
        << "the helper did not fetch the videos with the login";
    // Finished (and handed to the library) or failed: the helper is done with the login.
    for (const QPointer<QVReelgrabTask> &task : std::as_const(added.tasks)) {
        const auto done = [&] {
            return !task || task->downloadStatus() == QVReelgrabTaskStatusFinished || task->downloadStatus() == QVReelgrabTaskStatusFailed;
        };
        EXPECT_TRUE(QTest::qWaitFor(done, 120000));
        EXPECT_TRUE(!task || task->downloadStatus() != QVReelgrabTaskStatusFailed) << "a download failed";
    }
    dispatcher->removeEventFilter(&added);

    dispatcher->cancelAllTasks();
    delegate->applicationWillTerminate();
    delegate.reset();
    QVReelgrabTask::setHelperExecutable(QString());

    const QString counters = QVHPHelper::defaultStorePath();
    const QVariantMap sites = PropertyList::readFile(counters).toMap().value(QStringLiteral("Online_EnterSite")).toMap();
    EXPECT_EQ(sites.keys(), QStringList{QStringLiteral("127.0.0.1")});
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(counters).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray mark = "M4RK-online";
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), mark, {QStringLiteral("Library.db")}), QStringList());
}
