// A favourite site's password in the desktop's Secret Service: a real gnome-keyring on a session
// bus of the test's own, its keyring under the test's home. The tile opens with its login after a
// restart, no file holds the password in the clear, and where no service answers (no bus, a bus
// without one) the answer is "not kept", given later and never holding the caller.
#include "downloads/NavSiteViewCtrl.h"
#include "downloads/OnlineViewCtrl.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "downloads/SiteNodeData.h"
#include "downloads/SiteViewCtrl.h"
#include "downloads/SitesNodeManager.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include "LoopbackServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// gnome-keyring's Secret Service on a private session bus, which becomes this process's session
// bus; its login keyring made (or opened) with a password given on its standard input.
class PrivateKeyring
{
public:
    ~PrivateKeyring()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(30000);
        }
    }
    // Empty when it runs; else why not.
    QString start()
    {
        for (const char *program : {"gnome-keyring-daemon", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QStringLiteral("not installed: ") + QString::fromLatin1(program);
        const QString bus = TestEnvironment::privateSessionBus();
        if (bus.isEmpty())
            return QStringLiteral("dbus-daemon did not start");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toLocal8Bit());
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
        if (!m_daemon.waitForStarted(30000))
            return QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
        m_daemon.write("keyring-of-the-test");
        m_daemon.closeWriteChannel();
        QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("keyring-watch"));
        const bool up = QTest::qWaitFor(
            [&] { return connection.interface() && connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
            60000);
        QDBusConnection::disconnectFromBus(QStringLiteral("keyring-watch"));
        return up ? QString() : QStringLiteral("the keyring did not take the Secret Service's name");
    }

private:
    QProcess m_daemon;
};

struct Answer
{
    bool given = false;
    bool found = false;
    QString secret;
};

Answer lookup(const QString &key)
{
    Answer a;
    SecretStore::lookup(key, nullptr, [&a](const QString &secret, bool found) {
        a.given = true;
        a.found = found;
        a.secret = secret;
    });
    EXPECT_FALSE(a.given) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.given; }, 60000)) << "no answer";
    return a;
}

std::optional<bool> store(const QString &key, const QString &secret)
{
    std::optional<bool> stored;
    SecretStore::store(key, QStringLiteral("test"), secret, nullptr, [&stored](bool ok) { stored = ok; });
    EXPECT_FALSE(stored.has_value()) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored.has_value(); }, 60000)) << "no answer";
    return stored;
}

// The store keeps a value under key: asked again until it says so (a removal or a store on its
// way is not waited for by its caller).
bool keeps(const QString &key, const QString &secret)
{
    return QTest::qWaitFor([&] { return lookup(key).secret == secret; }, 60000);
}

bool forgot(const QString &key)
{
    return QTest::qWaitFor([&] { return !lookup(key).found; }, 60000);
}

} // namespace

TEST(SecretStoreOnABus, KeepsFindsAndForgetsAPasswordUnderItsKey)
{
    PrivateKeyring keyring;
    const QString why = keyring.start();
    if (why.startsWith(QLatin1String("not installed: ")))
        GTEST_SKIP() << qPrintable(why);
    ASSERT_TRUE(why.isEmpty()) << qPrintable(why);

    const QString key = QStringLiteral("http://member@127.0.0.1:8080/members/");
    const QString first = QStringLiteral("PW-M4RK-first-q8");
    const QString second = QStringLiteral("PW-M4RK-second:@/ü");
    EXPECT_FALSE(lookup(key).found);
    EXPECT_EQ(store(key, first), true);
    EXPECT_TRUE(keeps(key, first));
    // Another key, the same address with another user, is another login.
    EXPECT_FALSE(lookup(QStringLiteral("http://other@127.0.0.1:8080/members/")).found);
    EXPECT_EQ(store(key, second), true);
    EXPECT_TRUE(keeps(key, second));
    SecretStore::remove(key);
    EXPECT_TRUE(forgot(key));
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), second.toUtf8()), QStringList());
}

TEST(SecretStoreOnABus, WithoutAServiceNothingIsKeptAndTheAnswerComesLater)
{
    const QString key = QStringLiteral("http://member@127.0.0.1:8080/");
    // The test's session bus address names a socket nothing listens on: no bus.
    EXPECT_FALSE(lookup(key).found);
    EXPECT_EQ(store(key, QStringLiteral("PW-M4RK-nobus")), false);
    // A bus where nobody holds the service's name.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const QString bus = TestEnvironment::privateSessionBus();
    ASSERT_FALSE(bus.isEmpty()) << "dbus-daemon did not start";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toLocal8Bit());
    EXPECT_FALSE(lookup(key).found);
    EXPECT_EQ(store(key, QStringLiteral("PW-M4RK-noservice")), false);
}

TEST(SiteLoginKeyring, ATilesLoginIsBackAfterARestartAndInNoFile)
{
    PrivateKeyring keyring;
    const QString why = keyring.start();
    if (why.startsWith(QLatin1String("not installed: ")))
        GTEST_SKIP() << qPrintable(why);
    ASSERT_TRUE(why.isEmpty()) << qPrintable(why);

    const QString password = QStringLiteral("PW-M4RK-restart-7k2v");
    LoopbackServer server;
    LoopbackServer::Resource members;
    members.contentType = "text/html; charset=utf-8";
    members.body = "<html><head><title>Members</title></head><body><p>Members only</p></body></html>";
    const std::string login = "Basic " + QByteArray("member:" + password.toUtf8()).toBase64().toStdString();
    members.requiredAuthorization = login;
    server.add("/members/index.html", members);
    const QString shown = QStringLiteral("http://member@127.0.0.1:%1/members/index.html").arg(server.port());
    const QString settings = QDir::homePath() + QStringLiteral("/.config/FennixPro-keyring/FennixPro.conf");

    // First run: the site is added with its login and the list saved.
    {
        UserDefaults defaults(settings);
        SitesNodeManager manager(defaults);
        manager.loadSiteNodes();
        const SiteNodePtr node = manager.siteNodes().first();
        node->setSiteURL(QStringLiteral("http://member:%1@127.0.0.1:%2/members/index.html").arg(password).arg(server.port()));
        node->setSiteTitle(QStringLiteral("Members"));
        node->setLoaded(true);
        ASSERT_TRUE(manager.saveSiteNodes());
        ASSERT_TRUE(keeps(shown, password)) << "the keyring did not get the password";
    }

    // The next run: the tile gets its password from the keyring and opens the site with it.
    UserDefaults defaults(settings);
    OnlineViewCtrl page(defaults);
    page.resize(1000, 640);
    page.show();
    SiteViewCtrl *tile = page.navSiteCtrl()->tileAt(0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->siteNode()->siteURL(), shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->siteNode()->hasPassword(); }, 60000)) << "the password did not come back";
    tile->pinViewClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webCtrl() && page.webCtrl()->curWebTitle() == QLatin1String("Members"); }, 60000))
        << "the site did not open with its login";
    const std::vector<std::string> sent = server.authorizationHeaders("/members/index.html");
    EXPECT_NE(std::find(sent.begin(), sent.end(), login), sent.end());
    // The keyring's own store is encrypted: no file under the home holds the password.
    EXPECT_EQ(TestEnvironment::filesHolding(TestEnvironment::home(), password.toUtf8()), QStringList());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("member@127.0.0.1"));

    // A deleted tile's login leaves the keyring.
    tile->delPinViewClick();
    EXPECT_TRUE(forgot(shown));
}
