// The addresses other programs open the application with, and how they reach the running one.
#include "platform/AppPaths.h"
#include "platform/Dispatch.h"
#include "platform/FileLock.h"
#include "platform/NamedConnection.h"
#include "shell/DesktopEntry.h"
#include "shell/URLEventDecoder.h"
#include "shell/URLHandOff.h"
#include "shell/URLRepeatFilter.h"
#include "support/DescriptorsUsedUp.h"
#include "support/TestEnvironment.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using Kind = URLEventDecoder::Kind;

namespace {

QString pelqa(const QByteArray &text)
{
    return QStringLiteral("pelqa://") + QString::fromLatin1(text.toBase64());
}

class FakeClock : public dispatch::Clock
{
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1'000'000;
};

} // namespace

TEST(URLEventDecoder, ClassificationOrder)
{
    const struct
    {
        QString text;
        Kind kind;
    } cases[] = {
        {QStringLiteral("jsLog://pelqa://aGVsbG8="), Kind::JsLog},
        {QStringLiteral("pelqa://x jsLog://y"), Kind::JsLog},
        {pelqa("pageUrl=http://a.example.com/v"), Kind::SinglePage},
        {pelqa("RESOLUTION=PLAYLIST-QV-GUES-pageUrl=http://a.example.com/p"), Kind::Playlist},
        {QStringLiteral("http://www.example.com/watch"), Kind::Plain},
        // A request is the whole address, never a piece of another one.
        {QStringLiteral("http://a.example.com/?") + pelqa("pageUrl=http://b.example.com/v"), Kind::Plain},
        // Blanks around it are a paste's, and a later line is no part of it.
        {QStringLiteral(" \u00a0pelqa://") + QString::fromLatin1(QByteArray("pageUrl=http://b.example.com/v").toBase64()), Kind::SinglePage},
        {pelqa("pageUrl=http://b.example.com/v") + QStringLiteral("\r\nhttp://c.example.com/w"), Kind::SinglePage},
        {QStringLiteral("x pelqa://") + QString::fromLatin1(QByteArray("pageUrl=http://b.example.com/v").toBase64()), Kind::Plain},
        {QStringLiteral("PELQA://") + QString::fromLatin1(QByteArray("pageUrl=http://b.example.com/v").toBase64()), Kind::SinglePage},
        {QString(), Kind::Empty},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(URLEventDecoder::decode(c.text).kind, c.kind);
    }
}

TEST(URLEventDecoder, SinglePageParameters)
{
    const struct
    {
        QByteArray text;
        const char *pageUrl;
        QVariantMap params;
    } cases[] = {
        {"pageUrl=http://v.example.com/a-QV-GUES-resolution=MP3-QV-GUES-title=x", "http://v.example.com/a",
         {{"Contents", 4}}},
        {"resolution=720-QV-GUES-pageUrl=http://v.example.com/b-QV-GUES-cookies=a=1; b=2-QV-GUES-browser=Firefox",
         "http://v.example.com/b",
         {{"Quality", 720}, {"Cookies", "a=1; b=2"}, {"Browser", "Firefox"}}},
        {"pageUrl=http://v.example.com/c-QV-GUES-resolution=1080p", "http://v.example.com/c", {{"Quality", 1080}}},
        {"pageUrl=http://first.example.com-QV-GUES-noequals-QV-GUES-pageUrl=http://later.example.com",
         "http://later.example.com",
         {}},
        {"pageUrl=-QV-GUES-cookies=", "", {{"Cookies", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.constData());
        const URLEventDecoder::Request r = URLEventDecoder::decode(pelqa(c.text));
        EXPECT_EQ(r.kind, Kind::SinglePage);
        EXPECT_EQ(r.pageUrl, QString::fromLatin1(c.pageUrl));
        EXPECT_EQ(r.params.keys(), c.params.keys());
        for (auto it = c.params.cbegin(); it != c.params.cend(); ++it)
            EXPECT_EQ(r.params.value(it.key()).toString(), it.value().toString()) << qPrintable(it.key());
    }
}

TEST(URLEventDecoder, PlaylistItems)
{
    const QByteArray text =
        "title=list-QV-GUES-resolution=playlist-QV-GUES-pageUrl=http://v.example.com/list"
        "-QV-ITEM-title=%20First%20one%0A-QV-GUES-duration=1:02:03-QV-GUES-pageUrl=http://v.example.com/1"
        "-QV-ITEM-title=null-QV-GUES-duration=null-QV-GUES-pageUrl=http://v.example.com/2"
        "-QV-ITEM-title=bad-QV-GUES-duration=5-QV-GUES-pageUrl=javascript:alert(1)"
        "-QV-ITEM-title=short-QV-GUES-pageUrl=http://x";
    const URLEventDecoder::Request r = URLEventDecoder::decode(pelqa(text));
    ASSERT_EQ(r.kind, Kind::Playlist);
    EXPECT_EQ(r.pageUrl, QStringLiteral("http://v.example.com/list"));
    EXPECT_EQ(r.params.value(QStringLiteral("Contents")).toInt(), 16);
    ASSERT_EQ(r.items.size(), 2);
    EXPECT_EQ(r.droppedItems, 2);  // a script address and one too short
    EXPECT_EQ(r.items[0].value(QStringLiteral("Title")).toString(), QStringLiteral("First one"));
    EXPECT_EQ(r.items[0].value(QStringLiteral("Duration")).toLongLong(), 3723);
    EXPECT_EQ(r.items[0].value(QStringLiteral("PageUrl")).toString(), QStringLiteral("http://v.example.com/1"));
    EXPECT_EQ(r.items[1].value(QStringLiteral("Title")).toString(), QString());
    EXPECT_EQ(r.items[1].value(QStringLiteral("title")).toString(), QString());
    EXPECT_EQ(r.items[1].value(QStringLiteral("Duration")).toLongLong(), 0);

    // A header without items is one task for the list's own page.
    const URLEventDecoder::Request header =
        URLEventDecoder::decode(pelqa("resolution=playlist-QV-GUES-pageUrl=http://v.example.com/only"));
    EXPECT_FALSE(header.hasItemMarker);
    EXPECT_TRUE(header.items.isEmpty());
    EXPECT_EQ(header.pageUrl, QStringLiteral("http://v.example.com/only"));
}

TEST(URLEventDecoder, BrokenInputGivesNothing)
{
    // Invalid UTF-8 after decoding: the text is empty, no pairs, no address.
    const URLEventDecoder::Request badUtf8 = URLEventDecoder::decode(pelqa("pageUrl=http://a.example.com/\xff\xfe"));
    EXPECT_TRUE(badUtf8.decoded.isEmpty());
    EXPECT_TRUE(badUtf8.pageUrl.isEmpty());
    // Characters outside the Base64 alphabet are skipped; only garbage decodes to nothing.
    EXPECT_TRUE(URLEventDecoder::decode(QStringLiteral("pelqa://!!!***")).pageUrl.isEmpty());
    const URLEventDecoder::Request spaced = URLEventDecoder::decode(
        QStringLiteral("pelqa://") + QString::fromLatin1(QByteArray("pageUrl=http://a.example.com/v").toBase64()).insert(4, QStringLiteral(" \n")));
    EXPECT_EQ(spaced.pageUrl, QStringLiteral("http://a.example.com/v"));

    // Sizes are bounded: a huge event is cut, and so is a huge play list.
    const QString huge = QStringLiteral("pelqa://") + QString(URLEventDecoder::MaxEventLength * 2, QLatin1Char('Q'));
    const URLEventDecoder::Request cut = URLEventDecoder::decode(huge);
    EXPECT_LE(cut.text.size(), URLEventDecoder::MaxEventLength);
    EXPECT_LE(cut.decoded.size(), URLEventDecoder::MaxEventLength);
    QByteArray list = "resolution=playlist-QV-GUES-pageUrl=http://v.example.com/l";
    for (int i = 0; i < URLEventDecoder::MaxPlaylistItems + 10; ++i)
        list += "-QV-ITEM-pageUrl=http://v.example.com/" + QByteArray::number(i);
    const URLEventDecoder::Request many = URLEventDecoder::decode(pelqa(list));
    EXPECT_EQ(many.items.size(), URLEventDecoder::MaxPlaylistItems);
    EXPECT_EQ(many.droppedItems, 10);
    EXPECT_EQ(many.namedItems, URLEventDecoder::MaxPlaylistItems + 10);
}

TEST(URLEventDecoder, OverlongAddressesAreRefusedOnEveryRoad)
{
    const QByteArray huge = "http://a.example.com/" + QByteArray(4 * 1024 * 1024 - 64, 'a');
    const QByteArray fits = "http://a.example.com/" + QByteArray(URLEventDecoder::MaxAddressLength - 21, 'a');
    const struct
    {
        const char *name;
        QString event;
        QString expected;
    } cases[] = {
        {"plain", QString::fromLatin1(huge), QString()},
        {"single page", pelqa("pageUrl=" + huge + "-QV-GUES-resolution=720"), QString()},
        {"play list head", pelqa("resolution=playlist-QV-GUES-pageUrl=" + huge + "-QV-ITEM-pageUrl=http://v.example.com/1"),
         QString()},
        {"play list without items", pelqa("resolution=playlist-QV-GUES-pageUrl=" + huge), QString()},
        {"plain at the bound", QString::fromLatin1(fits), QString::fromLatin1(fits)},
        {"single page at the bound", pelqa("pageUrl=" + fits), QString::fromLatin1(fits)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(URLEventDecoder::decode(c.event).pageUrl, c.expected);
    }
    const URLEventDecoder::Request items =
        URLEventDecoder::decode(pelqa("resolution=playlist-QV-GUES-pageUrl=http://v.example.com/l-QV-ITEM-pageUrl=" + huge));
    EXPECT_TRUE(items.items.isEmpty());
    EXPECT_EQ(items.droppedItems, 1);
}

TEST(URLEventDecoder, AddressChecks)
{
    const struct
    {
        const char *text;
        const char *expected;  // "" refused
    } cases[] = {
        {"http://www.example.com/watch?v=1", "http://www.example.com/watch?v=1"},
        {"HTTPS://Example.com/a#frag", "HTTPS://Example.com/a#frag"},
        {"www.example.com/x", "http://www.example.com/x"},
        {"http://example.com/a b\nsecond line", "http://example.com/a%20b"},
        {"http://example.com/%E4%BD%A0", "http://example.com/%E4%BD%A0"},
        {"http://example.com/100%", "http://example.com/100%25"},
        {"ftp://example.com/file", ""},
        {"javascript:alert(1)", ""},
        {"http://a", ""},
        {"http://", ""},
        {"example.com/no-scheme", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URLEventDecoder::formatAddress(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(URLEventDecoder::formatAddress(QStringLiteral("http://example.com/")
                                               + QString(URLEventDecoder::MaxAddressLength, QLatin1Char('a')))
                    .isEmpty());
    EXPECT_EQ(URLEventDecoder::parseURL(QStringLiteral("caf%C3%A9%20bar")), QStringLiteral("café bar"));
    EXPECT_EQ(URLEventDecoder::parseURL(QStringLiteral("caf%E9")), QStringLiteral("café"));
    EXPECT_EQ(URLEventDecoder::parseURL(QStringLiteral("100%zz")), QStringLiteral("100%zz"));
}

// An argument is split where a paste's lines end, whatever ends them, and where a second
// address follows on the same line; blanks inside one address stay its own.
TEST(URLEventDecoder, AnArgumentsPartsAreItsLinesAndTheAddressesOnThem)
{
    using Parts = QList<std::pair<QString, int>>;
    const struct
    {
        QString text;
        Parts expected;
    } cases[] = {
        {QStringLiteral("http://h/a b.mp4"), {{QStringLiteral("http://h/a b.mp4"), 1}}},
        {QStringLiteral("http://h/a.mp4 http://h/b.mp4"), {{QStringLiteral("http://h/a.mp4"), 1}, {QStringLiteral("http://h/b.mp4"), 1}}},
        {QStringLiteral("http://h/a\tWWW.h/b  \u00a0Ftp://h/c"),
         {{QStringLiteral("http://h/a"), 1}, {QStringLiteral("WWW.h/b"), 1}, {QStringLiteral("Ftp://h/c"), 1}}},
        {QStringLiteral("http://h/a?q=x www"), {{QStringLiteral("http://h/a?q=x www"), 1}}},
        {QStringLiteral("http://h/a\u000bhttp://h/b\u000cc\u0085d\u2028e\u2029f"),
         {{QStringLiteral("http://h/a"), 1}, {QStringLiteral("http://h/b"), 2}, {QStringLiteral("c"), 3}, {QStringLiteral("d"), 4}, {QStringLiteral("e"), 5}, {QStringLiteral("f"), 6}}},
        {QStringLiteral("\r\n\r\nhttp://h/b\r\n"), {{QString(), 1}, {QStringLiteral("http://h/b"), 3}}},
        // Blanks a paste leaves around an address, of any kind, part nothing.
        {QStringLiteral(" http://h/a.mp4"), {{QStringLiteral("http://h/a.mp4"), 1}}},
        {QStringLiteral("\u00a0\u3000\u200b\ufeff\t www.h/a.mp4 \u2003\u200b"), {{QStringLiteral("www.h/a.mp4"), 1}}},
        {QStringLiteral("  http://h/a http://h/b"), {{QStringLiteral("http://h/a"), 1}, {QStringLiteral("http://h/b"), 1}}},
        {QStringLiteral("http://h/a\n \u2002http://h/b"), {{QStringLiteral("http://h/a"), 1}, {QStringLiteral("http://h/b"), 2}}},
        {QString(), {{QString(), 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Parts got;
        for (const URLEventDecoder::Part &p : URLEventDecoder::parts(c.text))
            got.append({p.text, p.line});
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(URLEventDecoder::formatAddress(QStringLiteral("http://h.example/a.mp4 http://h.example/b.mp4")),
              QStringLiteral("http://h.example/a.mp4"));
    EXPECT_EQ(URLEventDecoder::formatAddress(QStringLiteral("http://h.example/a.mp4\u2028http://h.example/b.mp4")),
              QStringLiteral("http://h.example/a.mp4"));
    EXPECT_EQ(URLEventDecoder::formatAddress(QStringLiteral("\u00a0 http://h.example/a.mp4\u3000")), QStringLiteral("http://h.example/a.mp4"));
    // Unseen marks of every kind around an address (bidi marks and isolates, a word joiner, a
    // soft hyphen, a tag) go; one inside it is its own and reaches the fetcher escaped.
    const QString tag = QString::fromUcs4(U"\U000E0020", 1);
    EXPECT_EQ(URLEventDecoder::formatAddress(QStringLiteral("\u200e\u2066\u2060\u00ad") + tag + QStringLiteral("http://h.example/a.mp4\u2069\u202c\u200f")),
              QStringLiteral("http://h.example/a.mp4"));
    EXPECT_EQ(URLEventDecoder::formatAddress(QStringLiteral("\u200bhttp://h.example/a\u200bb.mp4\u200b")),
              QStringLiteral("http://h.example/a%E2%80%8Bb.mp4"));
}

// What a start does not take of its arguments: a plain argument's later lines and further
// addresses, a request of the extension's later lines (its first line is its Base64 whole), never
// a log line's.
TEST(URLHandOff, TheLinesOfAnArgumentAStartDoesNotTake)
{
    // No padding: letters after it would decode into it.
    const QString request = pelqa("pageUrl=http://a.example.com/v-QV-GUES-resolution=720-QV-GUES-x=12");
    const auto line = [](int n) {
        return QStringLiteral("it is line %1 of an argument, and a start takes only an argument's first line as its address (give "
                              "each address as an argument of its own)")
            .arg(n);
    };
    const QString sameLine = QStringLiteral("it follows another address in the same argument, and a start takes only an "
                                            "argument's first address (give each address as an argument of its own)");
    const struct
    {
        QString argument;
        QList<URLHandOff::Refusal> untaken;
    } cases[] = {
        {QStringLiteral(" http://h.example/a.mp4 \t"), {}},
        {QStringLiteral("\u00a0http://h.example/a.mp4\nhttp://h.example/b.mp4"), {{QStringLiteral("http://h.example/b.mp4"), line(2)}}},
        {request, {}},
        {QStringLiteral(" ") + request + QStringLiteral("\r\n"), {}},
        {request + QStringLiteral("\nsecond.mp4"), {{QStringLiteral("second.mp4"), line(2)}}},
        // Base64 wrapped over lines is the request's own, up to its padding.
        {request.left(20) + QStringLiteral("\n") + request.mid(20, 12) + QStringLiteral(" \r\n") + request.mid(32), {}},
        {pelqa("pageUrl=http://a.example.com/v1") + QStringLiteral("\nQUJD"), {{QStringLiteral("QUJD"), line(2)}}},
        {request + QStringLiteral("\u2028\u2028www.h.example/b http://h.example/c"),
         {{QStringLiteral("www.h.example/b"), line(3)}, {QStringLiteral("http://h.example/c"), line(3)}}},
        {request + QStringLiteral(" http://h.example/e"), {{QStringLiteral("http://h.example/e"), sameLine}}},
        {QStringLiteral("jsLog://one\ntwo"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(URLHandOff::untakenLines({c.argument}), c.untaken);
    }
    // The request itself is read whole, and nothing of a later line gets into it.
    for (const QString &argument : {request + QStringLiteral("\nsecond.mp4"), request.left(20) + QStringLiteral("\n") + request.mid(20),
                                    request + QStringLiteral("\twww.h.example/e")}) {
        const URLEventDecoder::Request r = URLEventDecoder::decode(argument);
        EXPECT_EQ(r.pageUrl, QStringLiteral("http://a.example.com/v"));
        EXPECT_EQ(r.params.value(QStringLiteral("Quality")).toLongLong(), 720);
    }
}

// Every request that can queue nothing says why, in words for the user; a request that can, or
// that asks for no download, has no refusal.
TEST(URLEventDecoder, ARequestThatCanQueueNothingSaysWhy)
{
    const QString overlong = QStringLiteral("http://example.com/") + QString(URLEventDecoder::MaxAddressLength, u'a');
    const struct
    {
        QString text;
        const char *reason; // "" taken
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:9/a"), ""},
        {QStringLiteral("HTTPS://Example.com/a b"), ""},
        {QStringLiteral("www.example.com/x"), ""},
        {QString(), ""},
        {QStringLiteral("  \t "), ""},
        {QStringLiteral("jsLog://anything"), ""},
        {pelqa("pageUrl=http://v.example.com/a"), ""},
        {pelqa("resolution=playlist-QV-GUES-pageUrl=ftp://x/l-QV-ITEM-pageUrl=ftp://x/1-QV-ITEM-pageUrl=http://x.example.com/2"), ""},
        {QStringLiteral("FTP://127.0.0.1/x.mp4"), "FennixPro downloads web pages (http://, https:// or www. addresses), not ftp addresses"},
        {QStringLiteral("rtmp://127.0.0.1/live/x"), "FennixPro downloads web pages (http://, https:// or www. addresses), not rtmp addresses"},
        {QStringLiteral("sftp://u:pw@127.0.0.1/x"), "FennixPro downloads web pages (http://, https:// or www. addresses), not sftp addresses"},
        {QStringLiteral("file:///home/u/x.mp4"), "FennixPro downloads web pages (http://, https:// or www. addresses), not file addresses"},
        {QStringLiteral("javascript:alert(1)"), "it is no web address: it does not start with http://, https:// or www."},
        {QStringLiteral("user:pw@127.0.0.1:8080/auth/page.html"), "it is no web address: it does not start with http://, https:// or www."},
        {QStringLiteral("http://"), "it is no valid web address (it names no host, or holds characters an address may not)"},
        {overlong, "it is longer than 8192 characters"},
        {pelqa("pageUrl=rtmp://127.0.0.1/live/x-QV-GUES-resolution=720"),
         "the page it names cannot be downloaded: FennixPro downloads web pages (http://, https:// or www. addresses), not rtmp addresses"},
        {pelqa(QByteArray("pageUrl=") + overlong.toUtf8()), "the page it names cannot be downloaded: it is longer than 8192 characters"},
        {pelqa("resolution=720"), "the browser extension's request names no page"},
        {QStringLiteral("pelqa://%%%"), "the browser extension's request could not be read"},
        {pelqa("resolution=playlist-QV-GUES-pageUrl=http://x.example.com/l-QV-ITEM-pageUrl=ftp://x/1-QV-ITEM-title=two"),
         "none of the 2 items of its play list is a web address FennixPro can download"},
        {pelqa("resolution=playlist-QV-GUES-pageUrl=ftp://x/l"),
         "the play list it names cannot be downloaded: FennixPro downloads web pages (http://, https:// or www. addresses), not ftp addresses"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.text.left(120)));
        EXPECT_EQ(URLEventDecoder::refusal(URLEventDecoder::decode(c.text)), QString::fromUtf8(c.reason));
    }
}

// The log keeps field names and the page's address, its password masked: no value, nor any part
// of a cookie value that holds the separators themselves.
TEST(URLEventDecoder, LogTextNamesFieldsAndThePageOnly)
{
    const struct
    {
        const char *decoded;
        const char *logged;
    } cases[] = {
        {"pageUrl=http://a.example.com/v-QV-GUES-cookies=SID=MARK1; x=1-QV-GUES-browser=Chrome-QV-GUES-resolution=720",
         "fields pageUrl, cookies, browser, resolution; page http://a.example.com/v"},
        {"pageUrl=http://a.example.com/v-QV-GUES-cookies=abcdefgh-QV-ITEM-MARK2; k=v",
         "fields pageUrl, cookies and 1 other; page http://a.example.com/v"},
        {"pageUrl=http://a.example.com/v-QV-GUES-cookies=abcdefgh-QV-GUES-MARK3=MARK4; k=v",
         "fields pageUrl, cookies and 1 other; page http://a.example.com/v"},
        {"pageUrl=http://alice:MARK5@a.example.com/v-QV-GUES-cookies=", "fields pageUrl, cookies; page http://alice:***@a.example.com/v"},
        {"pageUrl=www.gus:MARK9@a.example.com/v-QV-GUES-resolution=720", "fields pageUrl, resolution; page www.gus:***@a.example.com/v"},
        {"pageUrl=WWW.MARK10@a.example.com/v", "fields pageUrl; page ***@a.example.com/v"},
        {"pageUrl=http://alice:my MARK11@a.example.com/v", "fields pageUrl; page http://alice:***@a.example.com/v"},
        {"pageUrl=http://alice:2024#MARK12@a.example.com/v", "fields pageUrl; page http://alice:***@a.example.com/v"},
        {"cookies=MARK6", "fields cookies; page none"},
        {"resolution=playlist-QV-GUES-pageUrl=http://u:MARK7@a.example.com/list-QV-ITEM-title=one-QV-GUES-pageUrl=http://a.example.com/1"
         "-QV-ITEM-title=two-QV-GUES-cookies=MARK8-QV-ITEM-x-QV-GUES-pageUrl=http://a.example.com/2",
         "play list of 3 items, fields resolution, pageUrl, title, cookies; page http://u:***@a.example.com/list"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decoded);
        const QString logged = URLEventDecoder::logText(URLEventDecoder::decode(pelqa(QByteArray(c.decoded))));
        EXPECT_EQ(logged, QString::fromLatin1(c.logged));
        EXPECT_FALSE(logged.contains(QLatin1String("MARK")));
    }
}

// Only the same address again within a second of the one let through is a repeat (a browser's
// double click); any other address is let through however close it comes.
TEST(URLRepeatFilter, OnlyTheSameAddressWithinASecondIsARepeat)
{
    FakeClock clock;
    dispatch::Clock::setForTesting(&clock);
    URLRepeatFilter filter;
    const QString a = QStringLiteral("http://127.0.0.1:9/a");
    const QString b = QStringLiteral("http://127.0.0.1:9/b");
    const struct
    {
        qint64 atMs;
        const QString &address;
        bool repeat;
    } steps[] = {{0, a, false}, {0, b, false}, {10, b, true}, {500, a, true}, {999, a, true}, {1000, a, false}, {1500, a, true}, {1500, b, false}, {2000, a, false}, {2999, a, true}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.atMs);
        clock.now = 1'000'000 + step.atMs;
        EXPECT_EQ(filter.isRepeat(step.address), step.repeat) << step.address.toStdString();
    }
    dispatch::Clock::setForTesting(nullptr);
}

namespace {

struct Sent
{
    bool handed = false;
    int dropped = -1;
    QString error;
    QList<URLHandOff::Refusal> refused;
};

// A later start is another process: it sends from its own thread and waits for the answer there,
// while this thread's event loop lets the listener read and answer.
Sent sendFromAnotherStart(const QString &name, const QStringList &urls, int answerMs = URLHandOff::AnswerMs)
{
    Sent sent;
    std::atomic<bool> done = false;
    std::thread start([&] {
        sent.handed = URLHandOff(name).sendToRunningInstance(urls, &sent.error, nullptr, &sent.dropped, answerMs, &sent.refused);
        done = true;
    });
    const bool returned = TestEnvironment::waitFor([&] { return done.load(); }, answerMs + 30000);
    start.join();
    EXPECT_TRUE(returned);
    return sent;
}

} // namespace

TEST(URLHandOff, SecondInstanceHandsItsAddressesOver)
{
    URLHandOff first(QStringLiteral("handoff-test"));
    QStringList received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received += urls; }));

    URLHandOff second(QStringLiteral("handoff-test"));
    QString error;
    EXPECT_FALSE(second.listen([](const QStringList &) {}, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString page = pelqa("pageUrl=http://v.example.com/handed");
    ASSERT_TRUE(sendFromAnotherStart(QStringLiteral("handoff-test"), {page, QString()}).handed);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{page, QString()}));

    URLHandOff nobody(QStringLiteral("handoff-nobody"));
    EXPECT_FALSE(nobody.sendToRunningInstance({QStringLiteral("http://example.com/x")}));
}

// The running instance answers each start with how many of its addresses it took: every plain
// address of separate starts, however close they come; the same one again within a second (a
// browser's double click) is answered taken and arrives once. An address it cannot download
// (FTP, RTMP) is named back with its reason, alone or beside others; an instance that never
// answers leaves the start without a confirmation.
TEST(URLHandOff, EachStartIsToldWhetherItsAddressesWereTaken)
{
    FakeClock clock;
    dispatch::Clock::setForTesting(&clock);
    const QString name = QStringLiteral("handoff-answer");
    URLHandOff first(name);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received.append(urls); }));
    const QString page = QStringLiteral("pelqa://") + QString::fromLatin1(QByteArray("pageUrl=http://v.example.com/a").toBase64());
    const QString ftp = QStringLiteral("FTP://alice:PW-M4RK@127.0.0.1/x.mp4");
    const QString rtmp = QStringLiteral("rtmp://127.0.0.1/live/x");
    const QString notFtp = QStringLiteral("FennixPro downloads web pages (http://, https:// or www. addresses), not ftp addresses");
    const QString notRtmp = QStringLiteral("FennixPro downloads web pages (http://, https:// or www. addresses), not rtmp addresses");
    const struct
    {
        const char *name;
        qint64 atMs;
        QStringList urls;
        bool arrives;
        QList<URLHandOff::Refusal> refused = {};
    } cases[] = {
        {"a plain address", 0, {QStringLiteral("http://127.0.0.1:9/one")}, true},
        {"an FTP address", 100, {ftp}, false, {{ftp, notFtp}}},
        {"an RTMP address", 200, {rtmp}, false, {{rtmp, notRtmp}}},
        {"both beside a plain address", 300, {ftp, QStringLiteral("http://127.0.0.1:9/beside"), rtmp}, true, {{ftp, notFtp}, {rtmp, notRtmp}}},
        {"another start's plain address within the second", 500, {QStringLiteral("http://127.0.0.1:9/two")}, true},
        {"the first address again within the second", 600, {QStringLiteral("http://127.0.0.1:9/one")}, false},
        {"a page handed over within the second", 600, {page}, true},
        {"several plain addresses of one start within the second", 700, {QStringLiteral("http://127.0.0.1:9/three"), QStringLiteral("http://127.0.0.1:9/four")}, true},
        {"just bringing the window forward", 800, {QString()}, true},
        {"an FTP address a second after the first", 1000, {ftp}, false, {{ftp, notFtp}}},
        {"a plain address right after it", 1001, {QStringLiteral("http://127.0.0.1:9/five")}, true},
        {"and another just after it", 1002, {QStringLiteral("http://127.0.0.1:9/six")}, true},
        {"the first address a second after it came", 1002, {QStringLiteral("http://127.0.0.1:9/one")}, true},
    };
    QList<QStringList> taken;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.now = 1'000'000 + c.atMs;
        const Sent sent = sendFromAnotherStart(name, c.urls);
        EXPECT_TRUE(sent.handed) << sent.error.toStdString();
        EXPECT_EQ(sent.dropped, 0);
        EXPECT_EQ(sent.refused, c.refused);
        QStringList kept = c.urls;
        for (const URLHandOff::Refusal &r : c.refused)
            kept.removeOne(r.url);
        if (c.arrives) {
            taken.append(kept);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return received.size() == taken.size(); }));
        }
    }
    dispatch::Clock::setForTesting(nullptr);
    // What was taken arrives in order, each hand-off whole; a repeated click once.
    EXPECT_EQ(received, taken);
    EXPECT_FALSE(URLHandOff::droppedMessage(1).isEmpty());
    EXPECT_TRUE(URLHandOff::droppedMessage(0).isEmpty());

    // An instance that takes the call but never answers (as one from before answers were given):
    // nothing says the address arrived, so the start does not report it handed over.
    QStringList heard;
    std::unique_ptr<NamedConnection> silent = NamedConnection::publish(
        QStringLiteral("handoff-silent"), [&heard](const QString &, const QByteArray &object) { heard << QString::fromUtf8(object); });
    ASSERT_TRUE(silent);
    const Sent unanswered = sendFromAnotherStart(QStringLiteral("handoff-silent"), {QStringLiteral("http://127.0.0.1:9/seven")}, 500);
    EXPECT_FALSE(unanswered.handed);
    EXPECT_TRUE(unanswered.error.contains(QStringLiteral("did not confirm"))) << unanswered.error.toStdString();
    EXPECT_EQ(heard, QStringList{QStringLiteral("http://127.0.0.1:9/seven")});
}

// Starts that come while the window is busy (here: its thread does not turn at all) are answered
// at once, and each answer holds afterwards: every one is taken and arrives, in order, once the
// window turns again. The exit status of a start follows its answer (0 taken, 1 unanswered).
TEST(URLHandOff, StartsDuringAFreezeAreAnsweredAndTheAnswerHolds)
{
    FakeClock clock;
    dispatch::Clock::setForTesting(&clock);
    const QString name = QStringLiteral("handoff-freeze");
    URLHandOff first(name);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received.append(urls); }));
    const QString page = pelqa("pageUrl=http://v.example.com/frozen");
    const struct
    {
        const char *name;
        qint64 atMs;
        QStringList urls;
        int exitStatus;
    } cases[] = {
        {"a plain address", 0, {QStringLiteral("http://127.0.0.1:9/f1")}, 0},
        {"another plain address within the second", 300, {QStringLiteral("http://127.0.0.1:9/f2")}, 0},
        {"a page of the extension", 400, {page}, 0},
        {"three addresses of one start", 500, {QStringLiteral("http://127.0.0.1:9/f3"), QStringLiteral("http://127.0.0.1:9/f4"), QStringLiteral("http://127.0.0.1:9/f5")}, 0},
        {"a plain address a second later", 1000, {QStringLiteral("http://127.0.0.1:9/f6")}, 0},
        {"and one right after it", 1200, {QStringLiteral("http://127.0.0.1:9/f7")}, 0},
    };
    struct Result
    {
        bool handed = false;
        int dropped = -1;
        QString error;
    };
    std::vector<Result> results(std::size(cases));
    // The starts run one after another while this thread, the window's, waits for them without
    // turning its event loop: nothing here can answer them.
    std::thread starts([&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            clock.now = 1'000'000 + cases[i].atMs;
            Result &r = results[i];
            r.handed = URLHandOff(name).sendToRunningInstance(cases[i].urls, &r.error, nullptr, &r.dropped);
        }
    });
    starts.join();
    QList<QStringList> taken;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Result &r = results[i];
        const int exitStatus = !r.handed ? 1 : r.dropped > 0 ? 2
                                                             : 0;
        EXPECT_EQ(exitStatus, cases[i].exitStatus) << r.error.toStdString();
        if (exitStatus == 0)
            taken.append(cases[i].urls);
    }
    EXPECT_TRUE(received.isEmpty()) << "handed on only through the window's own turn";
    dispatch::Clock::setForTesting(nullptr);
    // A later start after the thaw: once it arrives, everything before it has.
    const QStringList marker{QStringLiteral("http://127.0.0.1:9/after-the-freeze"), QStringLiteral("http://127.0.0.1:9/m2")};
    ASSERT_TRUE(sendFromAnotherStart(name, marker).handed);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !received.isEmpty() && received.last() == marker; }));
    taken.append(marker);
    EXPECT_EQ(received, taken);
}

// A peer of the hand-off as a start is, one step at a time: it sends, reads the answer and
// then confirms it or not; each step answers whether it went through.
class RawStart
{
public:
    explicit RawStart(const QString &name) : m_c(NamedConnection::connectTo(name, 3000)) {}
    bool send(const QString &url)
    {
        return m_c && m_c->sendMessage(QString::fromLatin1(URLHandOff::MessageName), url.toUtf8()) && m_c->waitForSent(3000);
    }
    // The answer's name, empty when none came.
    QString answer(int ms = 10000)
    {
        QString message;
        return m_c && m_c->waitForReply(ms, &message, &m_object) ? message : QString();
    }
    // What the last answer carried.
    QByteArray object() const { return m_object; }
    bool confirm() { return m_c && m_c->sendWhole(QString::fromLatin1(URLHandOff::ConfirmMessageName), {}, 3000); }

private:
    std::unique_ptr<NamedConnection> m_c;
    QByteArray m_object;
};

// Runs step on a thread of its own (a start is another process) while this thread's event loop
// turns; its result once it is done.
template <typename Step>
auto onAnotherThread(Step step)
{
    decltype(step()) result{};
    std::atomic<bool> done = false;
    std::thread t([&] {
        result = step();
        done = true;
    });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }, 60000));
    t.join();
    return result;
}

// Hand-offs go on in the order their starts were answered, whatever order the confirmations
// come in: one answered later and confirmed first waits for the earlier one to confirm, or to
// go without confirming.
TEST(URLHandOff, HandOffsGoOnInTheOrderTheirStartsWereAnswered)
{
    const QString name = QStringLiteral("handoff-order");
    URLHandOff first(name);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received.append(urls); }));
    const struct
    {
        const char *name;
        bool earlierConfirms;
    } cases[] = {{"the earlier one confirms last", true}, {"the earlier one goes without confirming", false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        const QString earlier = pelqa("pageUrl=http://127.0.0.1:9/earlier-" + QByteArray::number(++n));
        const QString later = pelqa("pageUrl=http://127.0.0.1:9/later-" + QByteArray::number(n));
        // The listener answers on a thread of its own: each step may block this one.
        auto earlierStart = std::make_unique<RawStart>(name);
        ASSERT_TRUE(earlierStart->send(earlier));
        ASSERT_EQ(earlierStart->answer(), QLatin1String(URLHandOff::TakenMessageName));
        RawStart laterStart(name);
        ASSERT_TRUE(laterStart.send(later));
        ASSERT_EQ(laterStart.answer(), QLatin1String(URLHandOff::TakenMessageName));
        ASSERT_TRUE(laterStart.confirm());
        if (c.earlierConfirms)
            ASSERT_TRUE(earlierStart->confirm());
        else
            earlierStart.reset();
        const QList<QStringList> expected = c.earlierConfirms ? QList<QStringList>{{earlier}, {later}} : QList<QStringList>{{later}};
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return received.size() >= expected.size(); }));
        EXPECT_EQ(received, expected);
    }
}

// A start's addresses are taken once it confirms the answer it heard, never before and never
// without: one that stopped waiting (left, or confirms after the listener closed its connection)
// has nothing queued. From the quit on, starts are refused with the reason; what was confirmed
// before and not handed on yet is given to the quit.
TEST(URLHandOff, AHandOffIsTakenOnlyOnceItsStartConfirmsAndNeverDuringTheQuit)
{
    const QString name = QStringLiteral("handoff-confirm");
    URLHandOff first(name);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received.append(urls); }));
    const struct
    {
        const char *name;
        const char *url;
        bool confirms;
    } cases[] = {
        {"answered and confirmed", "http://127.0.0.1:9/confirmed", true},
        {"answered, the start leaves without confirming", "http://127.0.0.1:9/left", false},
    };
    // Each case is its own page.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = pelqa(QByteArray("pageUrl=") + c.url);
        const bool told = onAnotherThread([&] {
            RawStart start(name);
            const bool heard = start.send(url) && start.answer() == QLatin1String(URLHandOff::TakenMessageName);
            return heard && (!c.confirms || start.confirm());
        });
        EXPECT_TRUE(told);
    }
    // A start that sent and left before any answer.
    onAnotherThread([&] {
        RawStart start(name);
        return start.send(pelqa("pageUrl=http://127.0.0.1:9/gone-before-the-answer"));
    });
    // A start stopped between hearing the answer and confirming it (a suspend mid-hand-off): the
    // listener closes the idle connection, and the confirmation sent once it runs again fails.
    // System calls only, on this thread: nothing here notices the close before the write.
    const int suspended = [&] {
        const QByteArray path = QFile::encodeName(NamedConnection::socketPathForName(name));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        const QByteArray request = NamedConnection::encodeFrame(QString::fromLatin1(URLHandOff::MessageName),
                                                                pelqa("pageUrl=http://127.0.0.1:9/confirms-after-a-suspend").toUtf8());
        char answer[256];
        pollfd readable{fd, POLLIN, 0};
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()
            || ::poll(&readable, 1, 10000) != 1 || ::read(fd, answer, sizeof answer) <= 0
            || !QByteArray(answer, sizeof answer).contains(URLHandOff::TakenMessageName)) {
            ::close(fd);
            return 1;
        }
        pollfd closed{fd, POLLRDHUP, 0};
        if (::poll(&closed, 1, URLHandOff::IdleMs + 30000) != 1) {
            ::close(fd);
            return 2;
        }
        const QByteArray confirm = NamedConnection::encodeFrame(QString::fromLatin1(URLHandOff::ConfirmMessageName), {});
        const bool through = ::send(fd, confirm.constData(), size_t(confirm.size()), MSG_NOSIGNAL) == confirm.size();
        ::close(fd);
        return through ? 3 : 0;
    }();
    EXPECT_EQ(suspended, 0) << "1: not answered, 2: never closed, 3: a late confirmation went through";
    const QStringList marker{QStringLiteral("http://127.0.0.1:9/m1"), QStringLiteral("http://127.0.0.1:9/m2")};
    ASSERT_TRUE(sendFromAnotherStart(name, marker).handed);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !received.isEmpty() && received.last() == marker; }));
    EXPECT_EQ(received, (QList<QStringList>{{pelqa("pageUrl=http://127.0.0.1:9/confirmed")}, marker}));

    // The quit: one start answered but not confirmed yet, one confirmed while the window did not
    // turn (so not handed on). The one that confirms after the quit began is told it failed.
    received.clear();
    RawStart late(name);
    RawStart early(name);
    const QString lateUrl = pelqa("pageUrl=http://127.0.0.1:9/confirms-too-late");
    const QString earlyUrl = pelqa("pageUrl=http://127.0.0.1:9/confirmed-before-the-quit");
    // This thread does not turn its event loop meanwhile: the listener's own thread answers.
    ASSERT_TRUE(late.send(lateUrl));
    ASSERT_EQ(late.answer(), QLatin1String(URLHandOff::TakenMessageName));
    ASSERT_TRUE(early.send(earlyUrl));
    ASSERT_EQ(early.answer(), QLatin1String(URLHandOff::TakenMessageName));
    ASSERT_TRUE(early.confirm());
    // The confirmation has reached the listener once beginQuit settles every connection.
    const QList<QStringList> lastOnes = first.beginQuit();
    EXPECT_EQ(lastOnes, QList<QStringList>{{earlyUrl}});
    EXPECT_FALSE(late.confirm()) << "a confirmation after the quit began went through";
    Sent refused = sendFromAnotherStart(name, {QStringLiteral("http://127.0.0.1:9/during-the-quit")});
    EXPECT_FALSE(refused.handed);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("quitting"))) << refused.error.toStdString();
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(first.beginQuit().isEmpty());
}

// What a start says of an address it could not hand over: the address with its password
// masked before a long one is cut, and the reason. The count alone stays the answer when nothing
// is refused, as starts of every version read it.
TEST(URLHandOff, ARefusedAddressIsToldMaskedAndAPlainCountAnswersOtherwise)
{
    const QString name = QStringLiteral("handoff-refused");
    URLHandOff first(name);
    ASSERT_TRUE(first.listen([](const QStringList &) {}));
    const QString ftp = QStringLiteral("FTP://alice:PW-M4RK@127.0.0.1/x.mp4");
    const QString notFtp = QStringLiteral("FennixPro downloads web pages (http://, https:// or www. addresses), not ftp addresses");
    // What the start says: the address with its password masked, and the reason.
    const QString told = URLHandOff::refusedMessage({ftp, notFtp});
    EXPECT_EQ(told, QStringLiteral("FTP://alice:***@127.0.0.1/x.mp4 was not taken: ") + notFtp);
    // A long address is masked before it is cut, so no part of its password is told.
    const QString longUser = QStringLiteral("ftp://") + QString(4000, u'u') + QStringLiteral(":PW-M4RK@127.0.0.1/x");
    EXPECT_FALSE(URLHandOff::refusedMessage({longUser, notFtp}).contains(QStringLiteral("PW-")));
    const QString token = QStringLiteral("ftp://TOKEN-") + QString(4000, u't') + QStringLiteral("@127.0.0.1/x");
    EXPECT_FALSE(URLHandOff::refusedMessage({token, notFtp}).contains(QStringLiteral("TOKEN")));
    // A request of the extension is Base64: told by its page, masked, never as it came.
    const QString request = pelqa("pageUrl=rtmp://u:PW-M4RK@127.0.0.1/live/x-QV-GUES-resolution=720");
    EXPECT_EQ(URLHandOff::refusedMessage({request, QStringLiteral("why")}),
              QStringLiteral("the browser extension's request for rtmp://u:***@127.0.0.1/live/x was not taken: why"));
    EXPECT_EQ(URLHandOff::refusedMessage({pelqa("resolution=720"), QStringLiteral("why")}),
              QStringLiteral("a request of the browser extension was not taken: why"));

    // The answer a start of every version reads when nothing is refused: the count alone.
    const QByteArray answer = onAnotherThread([&] {
        RawStart start(name);
        return start.send(pelqa("pageUrl=http://127.0.0.1:9/count-alone")) && !start.answer().isEmpty() ? start.object()
                                                                                                        : QByteArray();
    });
    EXPECT_TRUE(QCborValue::fromCbor(answer).isInteger()) << answer.toHex().toStdString();
    // And when something is: the count with each refused address's place and reason.
    const QByteArray refused = onAnotherThread([&] {
        RawStart start(name);
        return start.send(ftp) && !start.answer().isEmpty() ? start.object() : QByteArray();
    });
    const QCborMap map = QCborValue::fromCbor(refused).toMap();
    EXPECT_EQ(map.value(QStringLiteral("taken")).toInteger(-1), 0);
    const QCborArray list = map.value(QStringLiteral("refused")).toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).toMap().value(QStringLiteral("index")).toInteger(-1), 0);
    EXPECT_EQ(list.at(0).toMap().value(QStringLiteral("reason")).toString(), notFtp);
}

// The addresses of one start arrive as one hand-off, all of them up to the bound, in order;
// what the bound leaves out is counted and said, never dropped in silence.
TEST(URLHandOff, TheAddressesOfOneStartArriveTogetherUpToTheBound)
{
    URLHandOff first(QStringLiteral("handoff-batch"));
    QList<QStringList> handOffs;
    ASSERT_TRUE(first.listen([&handOffs](const QStringList &urls) { handOffs.append(urls); }));
    const auto many = [](int n, int bytes = 0) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("http://127.0.0.1:9/v%1").arg(i, 5, 10, QLatin1Char('0')) + QString(bytes, u'x');
        return out;
    };
    // Pages of the extension carrying long cookies: what one hand-off can hold in bytes.
    const auto pages = [](int n, int bytes) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << pelqa(QStringLiteral("pageUrl=http://127.0.0.1:9/p%1-QV-GUES-cookies=").arg(i, 5, 10, QLatin1Char('0')).toUtf8()
                         + QByteArray(bytes, 'c'));
        return out;
    };
    const QString huge = QStringLiteral("http://127.0.0.1:9/") + QString(URLHandOff::MaxURLBytes, u'h');
    const struct
    {
        const char *name;
        QStringList handed;
        int arrive; // -1: as many as fit in MaxListBytes
        int leftOut;
    } cases[] = {
        {"twenty plain addresses", many(20), 20, 0},
        {"a thousand", many(1000), 1000, 0},
        {"ten thousand", many(10000), 1000, 9000},
        {"one too large among three", QStringList{QStringLiteral("http://127.0.0.1:9/a"), huge, QStringLiteral("http://127.0.0.1:9/b")}, 2, 1},
        {"more bytes than one hand-off takes", pages(600, 20000), -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        handOffs.clear();
        int leftOut = -1;
        // The later start is another process: its blocking send must not stall this listener.
        std::atomic<int> sent{-1};
        std::thread later([&] {
            URLHandOff start(QStringLiteral("handoff-batch"));
            sent = start.sendToRunningInstance(c.handed, nullptr, &leftOut) ? 1 : 0;
        });
        const bool came = TestEnvironment::waitFor([&] { return !handOffs.isEmpty() && sent >= 0; }, 30000);
        later.join();
        ASSERT_EQ(sent, 1);
        ASSERT_TRUE(came);
        ASSERT_EQ(handOffs.size(), 1) << "one start, one hand-off";
        const qsizetype arrived = handOffs.first().size();
        EXPECT_EQ(arrived + leftOut, c.handed.size());
        if (c.arrive >= 0) {
            EXPECT_EQ(leftOut, c.leftOut);
            EXPECT_EQ(arrived, c.arrive);
        } else {
            const qsizetype each = c.handed.first().size();
            EXPECT_LE(arrived * each, URLHandOff::MaxListBytes);
            EXPECT_GT(arrived * (each + 64), URLHandOff::MaxListBytes);
        }
        EXPECT_EQ(handOffs.first().first(), c.handed.first());
        EXPECT_FALSE(handOffs.first().contains(huge));
        const QString told = URLHandOff::leftOutMessage(leftOut, c.handed.size());
        EXPECT_EQ(told.isEmpty(), leftOut == 0);
        if (leftOut > 0) {
            EXPECT_TRUE(told.startsWith(QStringLiteral("%1 of %2 addresses were left out").arg(leftOut).arg(c.handed.size())))
                << told.toStdString();
        }
    }
}

namespace {

QByteArray socketPath(const QString &name) { return QFile::encodeName(NamedConnection::socketPathForName(name)); }

// A raw connection to the hand-off socket that never says anything (system calls only: it also
// runs in a forked child).
int idleConnection(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool handOff(const QString &name, const QString &url, QStringList &received)
{
    const qsizetype before = received.size();
    return sendFromAnotherStart(name, {url}).handed
           && TestEnvironment::waitFor([&] { return received.size() > before && received.last() == url; }, 10000);
}

} // namespace

TEST(URLHandOff, ThousandsOfIdlePeersLeaveHandOffWorking)
{
    URLHandOff first(QStringLiteral("handoff-crowd"));
    QStringList received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received += urls; }));

    // 1,100 silent connections from another process, more than a process's descriptors.
    const QByteArray path = socketPath(QStringLiteral("handoff-crowd"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t crowd = ::fork();
    ASSERT_GE(crowd, 0);
    if (crowd == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        int made = 0;
        for (int i = 0; i < 1100; ++i)
            made += idleConnection(path) >= 0;
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], &made, sizeof made);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    int made = 0;
    // The listener keeps accepting while the crowd connects.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        pollfd p{ready[0], POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && ::read(ready[0], &made, sizeof made) == sizeof made;
    }, 60000));
    ::close(ready[0]);
    EXPECT_GT(made, 100);
    EXPECT_TRUE(handOff(QStringLiteral("handoff-crowd"), QStringLiteral("http://example.com/after-crowd"), received));
    ::kill(crowd, SIGKILL);
    ::waitpid(crowd, nullptr, 0);
    EXPECT_TRUE(first.isListening());
}

TEST(URLHandOff, ListenerComesBackAfterAFailedAcceptAndNoSecondInstanceStarts)
{
    URLHandOff first(QStringLiteral("handoff-emfile"));
    QStringList received;
    ASSERT_TRUE(first.listen([&received](const QStringList &urls) { received += urls; }));

    // Use up every descriptor but the one a peer takes to knock: the accept fails. (The listener
    // has a thread of its own, so the peer knocks only once nothing is left.)
    const QByteArray path = socketPath(QStringLiteral("handoff-emfile"));
    DescriptorsUsedUp usedUp(2048);
    ASSERT_TRUE(usedUp.ok());
    usedUp.freeOne();
    const int peer = idleConnection(path);
    ASSERT_GE(peer, 0) << std::strerror(errno);
    const bool stopped = TestEnvironment::waitFor([&] { return !first.isListening(); }, 10000);
    usedUp.giveBack();
    ::close(peer);
    ASSERT_TRUE(stopped);

    // While it is down, a second instance must not start beside it.
    URLHandOff second(QStringLiteral("handoff-emfile"));
    QString error;
    EXPECT_FALSE(second.listen([](const QStringList &) {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another instance"))) << error.toStdString();

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first.isListening(); }, 10000));
    EXPECT_TRUE(handOff(QStringLiteral("handoff-emfile"), QStringLiteral("http://example.com/back"), received));
}

TEST(DesktopEntry, RegistersThePelqaScheme)
{
    const struct
    {
        const char *before;
        const char *after;
    } cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/pelqa=FennixPro.desktop\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\n",
         "[Default Applications]\nx-scheme-handler/pelqa=FennixPro.desktop\ntext/html=firefox.desktop\n"},
        {"[Added Associations]\na=b\n[Default Applications]\nx-scheme-handler/pelqa=other.desktop\n[X]\ny=z\n",
         "[Added Associations]\na=b\n[Default Applications]\nx-scheme-handler/pelqa=FennixPro.desktop\n[X]\ny=z\n"},
        {"[Added Associations]\na=b\n", "[Added Associations]\na=b\n\n[Default Applications]\nx-scheme-handler/pelqa=FennixPro.desktop\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(DesktopEntry::withSchemeDefault(QString::fromLatin1(c.before)), QString::fromLatin1(c.after));
    }
    EXPECT_TRUE(DesktopEntry::entryText(QStringLiteral("/opt/fx/FennixPro")).contains(QStringLiteral("\nExec=/opt/fx/FennixPro %u\n")));
    EXPECT_TRUE(DesktopEntry::entryText(QStringLiteral("/my apps/$x/FennixPro"))
                    .contains(QStringLiteral("\nExec=\"/my apps/\\\\$x/FennixPro\" %u\n")));
    EXPECT_TRUE(DesktopEntry::entryText(QStringLiteral("/my\\apps/FennixPro"))
                    .contains(QStringLiteral("\nExec=\"/my\\\\\\\\apps/FennixPro\" %u\n")));
    EXPECT_FALSE(DesktopEntry::entryText(QStringLiteral("/a\nExec=evil")).contains(QStringLiteral("\nExec=evil")));

    ASSERT_TRUE(DesktopEntry::install(QStringLiteral("/opt/fx/FennixPro")));
    EXPECT_TRUE(DesktopEntry::entryPath().startsWith(TestEnvironment::home()));
    QFile mime(DesktopEntry::mimeAppsPath());
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mime.readAll().contains("x-scheme-handler/pelqa=FennixPro.desktop"));
    QFile entry(DesktopEntry::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("MimeType=x-scheme-handler/pelqa;"));
}

// A start that finds the instance lock held while its holder does not listen (it is between its
// lock and its listener, or ending) waits for it: it hands over once the holder listens, takes
// the holder's place once the lock is let go, and gives up after its wait when neither comes.
TEST(URLHandOff, AStartWaitsForTheLockHoldersListenerOrTakesItsPlace)
{
    enum Holder {
        Listens,
        LetsGo,
        StaysSilent,
    };
    const struct
    {
        const char *name;
        Holder holder;
        bool listensItself;
    } cases[] = {{"listens", Listens, false}, {"lets go", LetsGo, true}, {"stays silent", StaysSilent, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("handoff-holder-%1").arg(int(c.holder));
        FileLock lock;
        ASSERT_EQ(lock.tryLock(AppPaths::runtimeFolder() + u'/' + name + QStringLiteral(".lock"), FileLock::Open::Create),
                  FileLock::Result::Locked);
        std::atomic<bool> done = false;
        // The holder acts a moment after the start began; the outcome is the same if it is first.
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (c.holder == LetsGo) {
                lock.unlock();
                return;
            }
            if (c.holder != Listens)
                return;
            // A bare listener at the name's socket: what the start finds of a holder that listens.
            const QByteArray path = QFile::encodeName(NamedConnection::socketPathForName(name));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            EXPECT_EQ(::listen(fd, 8), 0);
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
            ::unlink(path.constData());
        });
        URLHandOff start(name);
        bool waited = false;
        QString error;
        const int waitMs = c.holder == StaysSilent ? 1000 : 60000;
        const bool listening = start.listenOnceTheHolderLetsGo([](const QStringList &) {}, waitMs, &waited, &error);
        done = true;
        holder.join();
        EXPECT_EQ(listening, c.listensItself) << qPrintable(error);
        EXPECT_EQ(start.isListening(), c.listensItself);
        if (c.holder == StaysSilent) {
            EXPECT_TRUE(waited);
        }
    }
}
