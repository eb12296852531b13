// A desktop notification as the server on the other end can show it: a stand-in notification
// server on a private session bus that reads markup or not, shows a body or not, cannot tell,
// or takes the question and never answers.
#include "platform/DesktopNotification.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

class FakeNotificationServer : public QDBusVirtualObject
{
public:
    enum class Asked { Answers,
                       CannotTell,
                       NeverAnswers };
    struct Shown
    {
        QString summary, body;
    };

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String(DesktopNotification::Service))
            return false;
        if (message.member() == QLatin1String("GetCapabilities")) {
            ++questions;
            if (asked == Asked::Answers)
                connection.send(message.createReply(QVariant(capabilities)));
            else if (asked == Asked::CannotTell)
                connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            // NeverAnswers: the call is taken and left.
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            const QVariantList args = message.arguments();
            shown.append({args.value(3).toString(), args.value(4).toString()});
            connection.send(message.createReply(QVariant::fromValue(uint(shown.size()))));
            return true;
        }
        return false;
    }

    Asked asked = Asked::Answers;
    QStringList capabilities;
    int questions = 0;
    QList<Shown> shown;
};

class DesktopNotificationBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString address = TestEnvironment::privateSessionBus();
        if (address.isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start";
        const QString n = QString::number(++serial);
        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("notice-server") + n));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("notice-client") + n));
        ASSERT_TRUE(server->isConnected() && client->isConnected());
        ASSERT_TRUE(server->registerVirtualObject(QString::fromLatin1(DesktopNotification::Path), &fake));
        ASSERT_TRUE(server->registerService(QString::fromLatin1(DesktopNotification::Service)));
    }
    void TearDown() override
    {
        if (server) {
            server->unregisterService(QString::fromLatin1(DesktopNotification::Service));
            QDBusConnection::disconnectFromBus(server->name());
        }
        if (client)
            QDBusConnection::disconnectFromBus(client->name());
    }
    // Whether the server took it, once it is answered.
    std::optional<bool> notify(DesktopNotification &notice, const QString &body)
    {
        std::optional<bool> delivered;
        notice.notify(QStringLiteral("Download completed"), body, {}, [&](bool ok) { delivered = ok; });
        if (!TestEnvironment::waitFor([&] { return delivered.has_value(); }, 15000))
            return std::nullopt;
        return delivered;
    }

    static inline int serial = 0;
    std::unique_ptr<QDBusConnection> server, client;
    FakeNotificationServer fake;
};

} // namespace

// The body is escaped markup only for a server that reads markup; one that reads text gets the
// title as typed, one without a body gets it in its summary, one that cannot tell gets it
// escaped (it may read markup). The server is asked again for each notice, so a server whose
// answer changed is followed.
TEST_F(DesktopNotificationBus, TheBodyIsWhatTheServerReads)
{
    using Asked = FakeNotificationServer::Asked;
    const QStringList markup = {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    const QStringList text = {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("persistence")};
    const QStringList noBody = {QStringLiteral("actions")};
    const struct
    {
        const char *name;
        Asked asked;
        QStringList capabilities;
        QString title;
        QString summary, body;
    } cases[] = {
        {"markup, a tag", Asked::Answers, markup, QStringLiteral("<h1>BIG</h1>"), QStringLiteral("Download completed"),
         QStringLiteral("&lt;h1&gt;BIG&lt;/h1&gt;")},
        {"text, a tag", Asked::Answers, text, QStringLiteral("<h1>BIG</h1>"), QStringLiteral("Download completed"),
         QStringLiteral("<h1>BIG</h1>")},
        {"markup, an entity", Asked::Answers, markup, QStringLiteral("&lt;b&gt;"), QStringLiteral("Download completed"),
         QStringLiteral("&amp;lt;b&amp;gt;")},
        {"text, an entity", Asked::Answers, text, QStringLiteral("&lt;b&gt;"), QStringLiteral("Download completed"),
         QStringLiteral("&lt;b&gt;")},
        {"text, quotes and lines", Asked::Answers, text, QStringLiteral("\"Cats\" & 'dogs'\n<i>2</i>"),
         QStringLiteral("Download completed"), QStringLiteral("\"Cats\" & 'dogs'\n<i>2</i>")},
        {"no body", Asked::Answers, noBody, QStringLiteral("<b>Song</b> & more"),
         QStringLiteral("Download completed: <b>Song</b> & more"), QString()},
        {"nothing at all", Asked::Answers, {}, QStringLiteral("Song"), QStringLiteral("Download completed: Song"), QString()},
        {"cannot tell", Asked::CannotTell, {}, QStringLiteral("<b>Song</b>"), QStringLiteral("Download completed"), QStringLiteral("&lt;b&gt;Song&lt;/b&gt;")},
    };
    DesktopNotification notice(*client);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.asked = c.asked;
        fake.capabilities = c.capabilities;
        const int questions = fake.questions;
        const qsizetype before = fake.shown.size();
        EXPECT_EQ(notify(notice, c.title), std::optional<bool>(true));
        EXPECT_EQ(fake.questions, questions + 1);
        ASSERT_EQ(fake.shown.size(), before + 1);
        EXPECT_EQ(fake.shown.last().summary, c.summary);
        EXPECT_EQ(fake.shown.last().body, c.body);
    }
}

// A server that takes the question and never answers has the notice undelivered within the
// bound, so the caller says it itself; nothing reaches that server afterwards.
TEST_F(DesktopNotificationBus, AServerThatNeverAnswersIsNoServer)
{
    fake.asked = FakeNotificationServer::Asked::NeverAnswers;
    DesktopNotification notice(*client);
    EXPECT_EQ(notify(notice, QStringLiteral("Song")), std::optional<bool>(false));
    EXPECT_EQ(fake.questions, 1);
    EXPECT_TRUE(fake.shown.isEmpty());

    // Once it answers again, the next notice is shown.
    fake.asked = FakeNotificationServer::Asked::Answers;
    fake.capabilities = {QStringLiteral("body")};
    EXPECT_EQ(notify(notice, QStringLiteral("<b>Song</b>")), std::optional<bool>(true));
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown.first().body, QStringLiteral("<b>Song</b>"));
}

// Without a server or a bus, the caller hears so.
TEST_F(DesktopNotificationBus, NoServerNoBus)
{
    server->unregisterService(QString::fromLatin1(DesktopNotification::Service));
    DesktopNotification notice(*client);
    EXPECT_EQ(notify(notice, QStringLiteral("Song")), std::optional<bool>(false));
    DesktopNotification unconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(notify(unconnected, QStringLiteral("Song")), std::optional<bool>(false));
    EXPECT_EQ(fake.questions, 0);
}
