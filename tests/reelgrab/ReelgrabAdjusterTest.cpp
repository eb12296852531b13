/*
 * Checks how the adjuster rewrites what a grab needs before it starts: the page address, the
 * cookie text, the user agent and the rank of each media format code. Most tests loop over a local
 * table of inputs and expected outputs and print the input on a mismatch, so a failing row names
 * itself. The cookie tests swap a lookup function into the process-wide cookie store and set it
 * back to null at both ends, because that store is shared by every test in the binary. Cookie text
 * is checked in three shapes: plain name=value pairs, tab-separated jar lines, and QNetworkCookie
 * objects turned into jar lines.
 */
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/QVReelgrabAdjuster.h"

#include <QDateTime>
#include <QNetworkCookie>

#include <gtest/gtest.h>

TEST(QVReelgrabAdjuster, PageUrl)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"https://vimeo.com/123", "https://vimeo.com/123?autoplay=1"},
        {"https://vimeo.com/123?x=1", "https://vimeo.com/123?x=1?autoplay=1"}, // appended as it stands
        {"https://my.mail.ru/mail/u/video/1.html", "https://my.mail.ru/mail/u/video/1.html?autoplay=1"},
        {"https://youtu.be/dQw4w9WgXcQ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
        {"https://youtu.be/dQw4w9WgXcQ?t=10", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10"},
        {"https://www.youtu.be/dQw4w9WgXcQ", "https://www.youtu.be/dQw4w9WgXcQ"}, // host must match exactly
        {"http://127.0.0.1/a b", "http://127.0.0.1/a%20b"},
        {"http://127.0.0.1/a%20b", "http://127.0.0.1/a%20b"}, // never "%2520"
        {"http://127.0.0.1/p#frag", "http://127.0.0.1/p#frag"},
        {"not a url vimeo.com", "not%20a%20url%20vimeo.com?autoplay=1"},
        {"http://[broken vimeo.com", "http://[broken%20vimeo.com?autoplay=1"},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QString once = QVReelgrabAdjuster::adjustPageUrl(QString::fromUtf8(c.in));
        EXPECT_EQ(once, QString::fromUtf8(c.out)) << c.in;
    }
    // Escaping an address that is already escaped changes nothing.
    const QString escaped = QStringLiteral("http://127.0.0.1/%E4%B8%AD?q=%20x");
    // Applying the adjuster twice must give the same result as applying it once. The wide
    // character and the space are escaped on the first pass, and the second pass leaves the
    // existing %XX triplets alone instead of turning each '%' into %25.
    EXPECT_EQ(QVReelgrabAdjuster::adjustPageUrl(escaped), escaped);
    EXPECT_EQ(QVReelgrabAdjuster::adjustPageUrl(QVReelgrabAdjuster::adjustPageUrl(QStringLiteral("http://h/\u4e2d x"))),
              QStringLiteral("http://h/%E4%B8%AD%20x"));
}

// A null cookie argument means none were given. For the first listed site, family_filter=off; is
// appended straight after whatever was given, with no separator added, and the host is compared
// regardless of case. For the second site the cookies are replaced by an empty string. Any other
// host, or a page that does not parse, gets the input back unchanged.
TEST(QVReelgrabAdjuster, Cookies)
{
    // With the store cleared, a null cookie argument has nothing to fall back on, so the nullptr
    // rows show only what the adjuster adds by itself.
    QVReelgrabAdjuster::setCookieStore(nullptr);
    const struct
    {
        const char *cookies; // nullptr: none given
        const char *page;
        const char *out;
    } cases[] = {
        {nullptr, "https://www.dailymotion.com/video/x", "family_filter=off;"},
        {"a=1", "https://www.dailymotion.com/video/x", "a=1family_filter=off;"},
        {"a=1", "https://WWW.DAILYMOTION.COM/video/x", "a=1family_filter=off;"},
        {"a=1", "https://www.pornhub.com/view", ""},
        {"a=1", "https://127.0.0.1/x", "a=1"},
        {nullptr, "https://127.0.0.1/x", ""},
        {"a=1", "http://[bad", "a=1"}, // page not a URL: unchanged
    };
    for (const auto &c : cases) {
        // An absent value reaches the adjuster as a null QString, not an empty one.
        const QString out = QVReelgrabAdjuster::adjustCookies(c.cookies ? QString::fromLatin1(c.cookies) : QString(),
                                                              QString::fromLatin1(c.page));
        EXPECT_EQ(out, QString::fromLatin1(c.out)) << c.page;
        // Even when nothing is kept or added, the result must be an empty string, never a null
        // one.
        EXPECT_FALSE(out.isNull());
    }

    // Empty cookies come from the store, for the page's URL.
    QUrl asked;
    // The lambda records the URL it was asked for, so the check below can require that the store
    // was queried with the page address as given. Its answer ends in a space, and the filter pair
    // is appended after that space.
    QVReelgrabAdjuster::setCookieStore([&asked](const QUrl &url) {
        asked = url;
        return QStringLiteral("sid=9; ");
    });
    EXPECT_EQ(QVReelgrabAdjuster::adjustCookies(QString(), QStringLiteral("https://www.dailymotion.com/v")),
              QStringLiteral("sid=9; family_filter=off;"));
    EXPECT_EQ(asked, QUrl(QStringLiteral("https://www.dailymotion.com/v")));
    // Cookies the caller gives are returned as they are; the store's sid=9 does not appear in the
    // result.
    EXPECT_EQ(QVReelgrabAdjuster::adjustCookies(QStringLiteral("own=1"), QStringLiteral("https://127.0.0.1/")),
              QStringLiteral("own=1"));
    // Set back so that later tests in the same process start with no store installed.
    QVReelgrabAdjuster::setCookieStore(nullptr);
}

// Each plain pair becomes one line for the page's host. The fields are the lower-cased host, FALSE
// for sub-domains, the path /, FALSE for secure, expiry 0, then the name and the value. Spaces
// around '=' are trimmed, and items with no '=' or no name are dropped, so "sid=1; two = 2;junk;
// =x" yields exactly the lines for sid and two.
TEST(QVReelgrabAdjuster, PlainCookiesAreScopedToThePageHost)
{
    // A ready-made jar line for a domain and its sub-domains, secure, with a fixed expiry. Rows
    // that already hold jar lines must pass them through byte for byte.
    const QString jar = QStringLiteral(".example.com\tTRUE\t/\tTRUE\t4000000000\ta\t1\n");
    // A Domain attribute counts only when it equals the page host or is a parent of it on a dot
    // boundary, and is more than a single label; the line then gets a leading dot and TRUE. Any
    // other Domain is dropped, and the pair is scoped to the page host. Path and Secure fill the
    // third and fourth fields, and HttpOnly leaves no trace.
    const struct
    {
        const char *name;
        QString cookies, pageUrl, expected;
    } cases[] = {
        {"plain pairs", QStringLiteral("sid=1; two = 2;junk; =x"), QStringLiteral("http://Page.Example/p"),
         QStringLiteral("page.example\tFALSE\t/\tFALSE\t0\tsid\t1\npage.example\tFALSE\t/\tFALSE\t0\ttwo\t2\n")},
        {"jar lines kept", jar, QStringLiteral("http://other.example/"), jar},
        {"jar then an appended plain pair", jar + QStringLiteral("family_filter=off;"), QStringLiteral("https://127.0.0.1/v"),
         jar + QStringLiteral("127.0.0.1\tFALSE\t/\tFALSE\t0\tfamily_filter\toff\n")},
        {"no page host: plain text goes nowhere", QStringLiteral("sid=1"), QStringLiteral("not a url"), QString()},
        {"a Domain above the page's host reaches its sub-domains",
         QStringLiteral("sid=1; Domain=.Example.com; Path=/v; Secure; HttpOnly"), QStringLiteral("http://www.example.com/p"),
         QStringLiteral(".example.com\tTRUE\t/v\tTRUE\t0\tsid\t1\n")},
        {"the page's own host as Domain", QStringLiteral("sid=1; domain=www.example.com"),
         QStringLiteral("http://www.example.com/p"), QStringLiteral(".www.example.com\tTRUE\t/\tFALSE\t0\tsid\t1\n")},
        {"another host's Domain is ignored", QStringLiteral("sid=1; Domain=other.test"), QStringLiteral("http://www.example.com/"),
         QStringLiteral("www.example.com\tFALSE\t/\tFALSE\t0\tsid\t1\n")},
        {"a Domain that only ends alike is another host", QStringLiteral("sid=1; Domain=ample.com"),
         QStringLiteral("http://www.example.com/"), QStringLiteral("www.example.com\tFALSE\t/\tFALSE\t0\tsid\t1\n")},
        {"a bare top-level Domain is refused", QStringLiteral("sid=1; Domain=com"), QStringLiteral("http://www.example.com/"),
         QStringLiteral("www.example.com\tFALSE\t/\tFALSE\t0\tsid\t1\n")},
        {"empty", QString(), QStringLiteral("http://a/"), QString()},
    };
    // The third row has the shape the adjuster produces for a jar: the filter pair appended after
    // the jar's last newline. It must still be split off and scoped to the page's host, here
    // 127.0.0.1.
    for (const auto &c : cases)
        EXPECT_EQ(QVReelgrabAdjuster::scopeCookies(c.cookies, c.pageUrl), c.expected) << c.name;
}

// A page's cookies keep their own scope as jar lines; one that would end a field or the line
// early (and so make up a cookie for another host) is left out, the others still go.
TEST(QVReelgrabAdjuster, BrowserCookiesBecomeJarLinesOfTheirOwnScope)
{
    // No expiry is set, so each cookie built here is a session cookie and its jar line carries 0
    // in the expiry field.
    const auto cookie = [](const QByteArray &name, const QByteArray &value, const QString &domain, const QString &path = QStringLiteral("/")) {
        QNetworkCookie c(name, value);
        c.setDomain(domain);
        c.setPath(path);
        return c;
    };
    // The domain is given in mixed case. Its jar line lower-cases it and marks sub-domains TRUE,
    // the same form scopeCookies writes.
    QNetworkCookie lasting = cookie("id", "7", QStringLiteral(".Example.com"), QStringLiteral("/v"));
    lasting.setSecure(true);
    // The expiry is written as whole seconds since the epoch in UTC, in the fifth field of the
    // line.
    lasting.setExpirationDate(QDateTime::fromSecsSinceEpoch(4000000000, Qt::UTC));
    // Expected line for the first row and for the neighbour placed before every row in the loop.
    // Its value holds '=' and still fits. The rows below show what does not fit: line breaks,
    // tabs, ';', no domain, a path without a leading '/', bytes that are not UTF-8, and a value of
    // MaxCookieBytes bytes.
    const QString kept = QStringLiteral("127.0.0.1\tFALSE\t/\tFALSE\t0\tsig\tok=1\n");
    const struct
    {
        const char *name;
        QNetworkCookie cookie;
        QString expected;
    } cases[] = {
        {"host only", cookie("sig", "ok=1", QStringLiteral("127.0.0.1")), kept},
        {"a domain and its sub-domains, secure, lasting", lasting,
         QStringLiteral(".example.com\tTRUE\t/v\tTRUE\t4000000000\tid\t7\n")},
        {"no path is the root", cookie("a", "b", QStringLiteral("h.test"), QString()), QStringLiteral("h.test\tFALSE\t/\tFALSE\t0\ta\tb\n")},
        {"UTF-8 value", cookie("n", "gr\xc3\xbc\xc3\x9f", QStringLiteral("h.test")), QStringLiteral("h.test\tFALSE\t/\tFALSE\t0\tn\tgr\u00fc\u00df\n")},
        {"a line break and another host's line in the value",
         cookie("sig", "x\nother.test\tFALSE\t/\tFALSE\t0\tsig\tstolen", QStringLiteral("127.0.0.1")), QString()},
        {"a tab in the name", cookie("s\tg", "1", QStringLiteral("127.0.0.1")), QString()},
        {"a tab in the domain", cookie("sig", "1", QStringLiteral("a.test\tTRUE")), QString()},
        {"a separator in the value", cookie("sig", "1; Domain=other.test", QStringLiteral("127.0.0.1")), QString()},
        {"no domain", cookie("sig", "1", QString()), QString()},
        {"a path that is no path", cookie("sig", "1", QStringLiteral("127.0.0.1"), QStringLiteral("v")), QString()},
        {"bytes that are not UTF-8", cookie("sig", "\xff\xfe", QStringLiteral("127.0.0.1")), QString()},
        {"beyond a browser's bound", cookie("sig", QByteArray(QVReelgrabAdjuster::MaxCookieBytes, 'v'), QStringLiteral("127.0.0.1")), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A row fits exactly when it has an expected line, so the same table drives both the
        // per-cookie test and the list conversion.
        EXPECT_EQ(QVReelgrabAdjuster::fitsJarLine(c.cookie), !c.expected.isEmpty());
        // Between two that fit, so a bad one cannot take its neighbours with it.
        const QNetworkCookie first = cookie("sig", "ok=1", QStringLiteral("127.0.0.1"));
        const QNetworkCookie last = cookie("z", "9", QStringLiteral("h.test"));
        // The list conversion must emit the good cookies on both sides of a rejected one. Its
        // output is the lines of the cookies that fit, joined in input order.
        EXPECT_EQ(QVReelgrabAdjuster::cookieJarLines({first, c.cookie, last}),
                  kept + c.expected + QStringLiteral("h.test\tFALSE\t/\tFALSE\t0\tz\t9\n"));
    }
    // What a log may say of them: names only.
    EXPECT_EQ(QVReelgrabAdjuster::cookieNames(QVReelgrabAdjuster::cookieJarLines({cookie("sig", "s3cr3t", QStringLiteral("127.0.0.1"))})),
              QStringLiteral("1 cookie(s) named sig"));
}

// A null or empty agent, with or without a page, falls back to DefaultUserAgent; any non-empty
// agent comes back unchanged.
TEST(QVReelgrabAdjuster, UserAgent)
{
    const QString fallback = QString::fromLatin1(QVReelgrabAdjuster::DefaultUserAgent);
    EXPECT_EQ(QVReelgrabAdjuster::adjustUserAgent(QString(), QStringLiteral("http://x")), fallback);
    EXPECT_EQ(QVReelgrabAdjuster::adjustUserAgent(QStringLiteral(""), QString()), fallback);
    EXPECT_EQ(QVReelgrabAdjuster::adjustUserAgent(QStringLiteral("Mine/1"), QStringLiteral("http://x")),
              QStringLiteral("Mine/1"));
    // Pins part of the fallback text, so any edit to DefaultUserAgent shows up here.
    EXPECT_TRUE(fallback.contains(QStringLiteral("Version/6.0.2 Safari/536.26.17")));
}

// Codes are four characters padded with spaces and read by fromString. The first six codes in the
// table rank 9 down to 4, mp3 and mp4a rank 3 and 2, and everything else ranks 1. The match is
// case-sensitive, so "MP4 " ranks as unknown.
TEST(QVReelgrabAdjuster, FormatPriority)
{
    using namespace MediaFormatCode;
    const struct
    {
        const char *code;
        int priority;
    } cases[] = {{"mp4 ", 9}, {"mp4v", 8}, {"flv ", 7}, {"3gp ", 6}, {"webm", 5}, {"ts  ", 4},
                 {"mp3 ", 3}, {"mp4a", 2}, {"nil ", 1}, {"rev5", 1}, {"MP4 ", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(QVReelgrabAdjuster::mediaFormatPriority(fromString(QString::fromLatin1(c.code))), c.priority) << c.code;
}
