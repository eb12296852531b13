/*
 * Tests a channel between processes over a named local socket. publish binds a name to a Root
 * callback that gets each message's name and payload. connectTo reaches that name, and sendMessage
 * sends one length-prefixed frame per call. Calls arrive through the event loop, so each test
 * collects them in Received and waits on their count with TestEnvironment::waitFor. The cases
 * cover order and large payloads, sends from another thread, one owner per name, stale files,
 * socket paths and the folder's mode, notice of a peer's death, malformed frames, runtime folders
 * too long for a socket address, and listening again after descriptors run out.
 */
#include "platform/NamedConnection.h"

#include "support/DescriptorsUsedUp.h"
#include "support/TestEnvironment.h"

#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Records each call the server's Root receives, in arrival order.
struct Received
{
    QList<QPair<QString, QByteArray>> calls;
    NamedConnection::Root root()
    {
        // The callback captures this, so the Received must outlive the server it is given to.
        // Every test declares it before the server for that reason.
        return [this](const QString &m, const QByteArray &o) { calls.append({m, o}); };
    }
};
} // namespace

TEST(NamedConnection, CallsReachThePublishedRootInOrder)
{
    Received got;
    QString error;
    auto server = NamedConnection::publish(QStringLiteral("RGK-1234"), got.root(), &error);
    ASSERT_TRUE(server) << error.toStdString();
    auto client = NamedConnection::connectTo(QStringLiteral("RGK-1234"), 2000, &error);
    ASSERT_TRUE(client) << error.toStdString();
    // A 3 MiB payload cannot arrive in one read. Only its size is compared.
    const QByteArray big(3 * 1024 * 1024, 'x');
    EXPECT_TRUE(client->sendMessage(QStringLiteral("RGKMessage-Process-Launched"), QByteArray("RGK-1234-s")));
    EXPECT_TRUE(client->sendMessage(QStringLiteral("RGKMessage-Download-Progress"), big));
    EXPECT_TRUE(client->sendMessage(QStringLiteral("RGKMessage-Download-Finished"), QByteArray()));
    // Calls are delivered asynchronously, so the test waits until all three have arrived before it
    // checks order.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return got.calls.size() == 3; }));
    EXPECT_EQ(got.calls[0].first, QStringLiteral("RGKMessage-Process-Launched"));
    EXPECT_EQ(got.calls[0].second, QByteArray("RGK-1234-s"));
    EXPECT_EQ(got.calls[1].second.size(), big.size());
    EXPECT_EQ(got.calls[2].first, QStringLiteral("RGKMessage-Download-Finished"));
}

TEST(NamedConnection, CallsFromOtherThreadsAreQueued)
{
    Received got;
    auto server = NamedConnection::publish(QStringLiteral("threads"), got.root());
    auto client = NamedConnection::connectTo(QStringLiteral("threads"));
    ASSERT_TRUE(server && client);
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            client->sendMessage(QStringLiteral("m%1").arg(i), {});
    });
    // All 100 sends finish before the main thread runs its event loop. m99 being last then shows
    // the queued calls kept their order.
    worker.join();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return got.calls.size() == 100; }));
    EXPECT_EQ(got.calls[99].first, QStringLiteral("m99"));
}

TEST(NamedConnection, ANameIsTakenOnceButAStaleSocketIsReplaced)
{
    Received got;
    auto first = NamedConnection::publish(QStringLiteral("taken"), got.root());
    ASSERT_TRUE(first);
    QString error;
    // A live name cannot be published twice, and the refusal comes with a reason.
    EXPECT_FALSE(NamedConnection::publish(QStringLiteral("taken"), got.root(), &error));
    EXPECT_FALSE(error.isEmpty());
    first.reset();
    // A file left at the path by a dead process does not block the name.
    const QString path = NamedConnection::socketPathForName(QStringLiteral("stale"));
    // A plain file at the socket path stands in for one a dead process left. publish must replace
    // it rather than report the name taken.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(NamedConnection::publish(QStringLiteral("stale"), got.root(), &error)) << error.toStdString();
    // With no publisher, connectTo gives up within its 200 ms and returns nothing.
    EXPECT_FALSE(NamedConnection::connectTo(QStringLiteral("nobody-home"), 200));
}

TEST(NamedConnection, NamesNeverEscapeThePrivateFolder)
{
    // An empty name, a climbing name, a slash and a newline are all refused before any socket is
    // made.
    for (const QString &bad : {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\nb")})
        EXPECT_FALSE(NamedConnection::publish(bad, {})) << bad.toStdString();
    // A name with leading dots, a space, a non-ASCII letter and 300 more characters still maps to
    // a path under the runtime folder's own subfolder. It stays under the 108 bytes a Unix socket
    // address holds.
    const QString odd = NamedConnection::socketPathForName(QStringLiteral("..hidden name ü") + QString(300, QLatin1Char('z')));
    ASSERT_FALSE(odd.isEmpty());
    EXPECT_TRUE(odd.startsWith(TestEnvironment::runtimeDir() + QStringLiteral("/fennixpro/n-")));
    EXPECT_LT(odd.toUtf8().size(), 108);
    auto server = NamedConnection::publish(QStringLiteral("mode"), {});
    ASSERT_TRUE(server);
    struct stat st;
    ASSERT_EQ(::stat((TestEnvironment::runtimeDir() + QStringLiteral("/fennixpro")).toLocal8Bit().constData(), &st), 0);
    // The folder holding the sockets is private to the user, 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NamedConnection, PeerDeathIsNoticedAtOnce)
{
    Received got;
    auto server = NamedConnection::publish(QStringLiteral("dies"), got.root());
    auto client = NamedConnection::connectTo(QStringLiteral("dies"));
    ASSERT_TRUE(server && client);
    QSignalSpy clientSaw(client.get(), &NamedConnection::connectionDidDie);
    server.reset();
    // Dropping the server must reach the client's connectionDidDie without any send from the
    // client. After that the client is invalid and refuses to send.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return clientSaw.count() == 1; }, 20000));
    EXPECT_FALSE(client->isValid());
    EXPECT_FALSE(client->sendMessage(QStringLiteral("late"), {}));

    auto server2 = NamedConnection::publish(QStringLiteral("dies2"), got.root());
    auto client2 = NamedConnection::connectTo(QStringLiteral("dies2"));
    ASSERT_TRUE(server2 && client2);
    QSignalSpy serverSaw(server2.get(), &NamedConnection::connectionDidDie);
    // A message through shows the server has taken the client before it goes.
    got.calls.clear();
    // Waiting for this message to arrive proves the server has accepted the client. Otherwise the
    // client could go before the server ever knew of it, and no death would be seen.
    ASSERT_TRUE(client2->sendMessage(QStringLiteral("hello"), {}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !got.calls.isEmpty(); }, 5000));
    client2.reset();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return serverSaw.count() == 1; }, 20000));
}

TEST(NamedConnection, HostileFramesCloseTheConnectionAndInvokeNothing)
{
    Received got;
    auto server = NamedConnection::publish(QStringLiteral("hostile"), got.root());
    ASSERT_TRUE(server);
    // The 4-byte big-endian length is given apart from the payload, so a frame can declare a
    // length its payload does not have.
    auto frameWith = [](const QByteArray &payload, qint32 declared) {
        QByteArray f(4, '\0');
        qToBigEndian<qint32>(declared, f.data());
        return f + payload;
    };
    QCborMap other;
    other.insert(QStringLiteral("sel"), QStringLiteral("terminate"));
    other.insert(QStringLiteral("name"), QStringLiteral("x"));
    const QByteArray otherPayload = other.toCborValue().toCbor();
    // The cases are a negative length, one past MaxFrameSize, a well-formed CBOR map the server
    // still refuses, and bytes that are not CBOR at all.
    const QByteArray cases[] = {
        frameWith({}, -1),
        frameWith({}, NamedConnection::MaxFrameSize + 1),
        frameWith(otherPayload, qint32(otherPayload.size())),
        frameWith("garbage!", 8),
    };
    for (const QByteArray &bytes : cases) {
        QLocalSocket raw;
        raw.connectToServer(NamedConnection::socketPathForName(QStringLiteral("hostile")));
        ASSERT_TRUE(raw.waitForConnected(1000));
        raw.write(bytes);
        // A valid frame follows the bad one. If the server kept reading instead of closing,
        // "after" would reach got.calls and the check at 348 would fail.
        raw.write(NamedConnection::encodeFrame(QStringLiteral("after"), {}));
        raw.flush();
        // Each bad frame must make the server close this connection.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 20000));
    }
    EXPECT_TRUE(got.calls.isEmpty());
}

// A socket address holds 107 bytes: under a runtime folder too long for that, a name still
// connects, through a short private folder in /tmp, and no path it uses is longer.
TEST(NamedConnection, ARuntimeFolderOfAnyLengthStillConnects)
{
    const QByteArray had = qgetenv("XDG_RUNTIME_DIR");
    // An 80-character runtime folder leaves too little of the 108-byte address for the socket
    // path.
    const QString longFolder = TestEnvironment::privateFolderOfLength(80);
    ASSERT_EQ(longFolder.size(), 80);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longFolder));
    // The short folder is keyed by the effective user id, so each user gets a folder of their own
    // in /tmp.
    const QString shortFolder = QStringLiteral("/tmp/fennixpro-%1").arg(::geteuid());
    // A helper's name as the queue makes it: time and identifier, 64 characters.
    const QString helper = QStringLiteral("RGK-2026-12-13 10:11:12.345-0F8FAD5B-D9CB-469F-A165-70867728950E");
    for (const QString &name : {helper, QStringLiteral("short"), QString(60, QLatin1Char('p'))}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = NamedConnection::socketPathForName(name);
        // At most 107 bytes, so the path plus its terminating NUL fits the address.
        EXPECT_LE(QFile::encodeName(path).size(), 107);
        EXPECT_TRUE(path.startsWith(shortFolder + QLatin1Char('/'))) << path.toStdString();
        Received got;
        QString error;
        auto server = NamedConnection::publish(name, got.root(), &error);
        ASSERT_TRUE(server) << error.toStdString();
        auto client = NamedConnection::connectTo(name, 2000, &error);
        ASSERT_TRUE(client) << error.toStdString();
        EXPECT_TRUE(client->sendMessage(QStringLiteral("RGKMessage-Process-Launched"), name.toUtf8()));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return got.calls.size() == 1; }));
        EXPECT_EQ(got.calls[0].second, name.toUtf8());
    }
    const QString own = QFileInfo(NamedConnection::socketPathForName(QStringLiteral("short"))).path();
    // lstat checks the levels themselves, so a link in their place would fail S_ISDIR. Both the
    // /tmp level and the per-home level must be folders, 0700 and ours.
    for (const QString &level : {shortFolder, own}) {
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(level).constData(), &st), 0) << level.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    // Another runtime folder as long (another home's) has a short folder of its own: a name
    // published under the one is not reached from the other, not even with the same name.
    Received got;
    auto server = NamedConnection::publish(QStringLiteral("one-per-home"), got.root());
    ASSERT_TRUE(server);
    // One character longer, so it is a different runtime folder that also needs the short route.
    const QString otherFolder = TestEnvironment::privateFolderOfLength(81);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherFolder));
    const QString other = QFileInfo(NamedConnection::socketPathForName(QStringLiteral("short"))).path();
    EXPECT_NE(other, own);
    EXPECT_TRUE(other.startsWith(shortFolder + QLatin1Char('/'))) << other.toStdString();
    QString error;
    // The same name under another home must not reach this server, even though both homes share
    // the /tmp level.
    EXPECT_EQ(NamedConnection::connectTo(QStringLiteral("one-per-home"), 500, &error), nullptr) << "reached the other home's";
    auto second = NamedConnection::publish(QStringLiteral("one-per-home"), got.root(), &error);
    EXPECT_TRUE(second) << error.toStdString();
    second.reset();
    server.reset();
    // rmdir removes only empty folders, so this clears the two per-home levels once the servers
    // have gone and their sockets with them.
    for (const QString &folder : {own, other})
        ::rmdir(QFile::encodeName(folder).constData());
    qputenv("XDG_RUNTIME_DIR", had);
}

// A publisher's server stops when an accept finds no descriptor left. It must listen again once
// descriptors are back, and an idle publisher must run no timer to notice that.
TEST(NamedConnection, AnIdlePublisherRunsNoTimerAndListensAgainAfterAStop)
{
    Received got;
    auto server = NamedConnection::publish(QStringLiteral("relisten"), got.root());
    ASSERT_TRUE(server);
    // A timer child would mean the idle publisher polls instead of waiting on events.
    EXPECT_TRUE(server->findChildren<QTimer *>().isEmpty()) << "an idle publisher wakes on a timer";
    const QByteArray path = QFile::encodeName(NamedConnection::socketPathForName(QStringLiteral("relisten")));
    // The address is built by hand, and the socket is made before descriptors run out. The connect
    // below then needs no new descriptor.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);

    // Use up every descriptor (under a lowered limit), then connect: the server's accept fails.
    DescriptorsUsedUp usedUp(4096);
    ASSERT_TRUE(usedUp.ok());
    // The kernel completes the connect into the listen backlog even though the server cannot
    // accept it.
    const bool connected = ::connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // The stopped server closes its socket, and with it the connection it could not take.
    const bool stopped = connected && TestEnvironment::waitFor([&] {
                             // A zero-timeout poll. Hangup, error or readable on the peer shows
                             // that the server closed its listening socket and dropped the pending
                             // connection.
                             pollfd p{peer, POLLIN, 0};
                             return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLIN));
                         });
    // Descriptors are given back and the peer closed before any ASSERT can return from the test
    // early.
    usedUp.giveBack();
    ::close(peer);
    ASSERT_TRUE(connected) << std::strerror(errno);
    ASSERT_TRUE(stopped) << "the accept without a descriptor never stopped the server";

    // The socket file coming back shows the publisher is listening again. The check at 442 shows
    // it did so with no timer.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(QFile::decodeName(path)); }))
        << "the publisher never listened again";
    auto client = NamedConnection::connectTo(QStringLiteral("relisten"), 2000);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->sendMessage(QStringLiteral("again"), {}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return got.calls.size() == 1; }));
    EXPECT_TRUE(server->findChildren<QTimer *>().isEmpty());
}
