// The page-loading road as Reelgrab runs it: records from a child program, and what the sniffer
// makes of a child that reports, dies, hangs or talks nonsense. The children here are small
// scripts; the real browser child is run end to end by the helper's standalone tests.
#include "platform/ProcessTree.h"
#include "reelgrab/PngConverter.h"
#include "reelgrab/QVMediaSniffer.h"
#include "reelgrab/QVReelgrabAdjuster.h"
#include "reelgrab/QVWebSnifferProcess.h"
#include "reelgrab/WebSnifferWire.h"
#include "support/TestEnvironment.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <poll.h>
#include <optional>

namespace {

// Writes a bare four-byte big-endian length header, so tests can put lengths in front of bodies
// that no encoder would produce, such as -1 or one above the record cap. For example, 5 becomes
// the bytes 00 00 00 05.
QByteArray lengthPrefix(qint32 length)
{
    // Left uninitialized because qToBigEndian fills all four bytes on the next line.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<qint32>(length, out.data());
    return out;
}

// named: an address the page's document names and the page has not fetched.
QByteArray responseRecord(const QString &url, qint64 length, bool named = false)
{
    // The mime type and extension are fixed, so only the address, the length and the named flag
    // vary between callers. The tests use the length to choose whether the sniffer keeps the
    // media: 1000 bytes against twice MinMediaBytes.
    WebSnifferWire::Event e;
    e.kind = WebSnifferWire::Event::Response;
    e.url = url;
    e.mime = QStringLiteral("video/webm");
    e.length = length;
    e.ext = QStringLiteral("webm");
    e.named = named;
    return WebSnifferWire::encodeEvent(e);
}

// --- records ---

TEST(WebSnifferWire, TakeRecordTable)
{
    // good is a complete framed title record. array and mapBody are bare CBOR bodies that the
    // cases below put behind hand-made length headers.
    QCborMap map;
    map.insert(QStringLiteral("kind"), QStringLiteral("title"));
    map.insert(QStringLiteral("text"), QStringLiteral("A page"));
    const QByteArray good = WebSnifferWire::frame(map);
    const QByteArray array = QCborValue(QCborArray{1, 2}).toCbor();
    const QByteArray mapBody = map.toCborValue().toCbor();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        WebSnifferWire::Take expected;
        qsizetype leftAfter; // bytes still in the buffer afterwards (for Record and NeedMore)
    };
    // leftAfter is -1 for the Broken cases because the buffer is not checked once a record is
    // refused.
    const Case cases[] = {
        {"empty", {}, WebSnifferWire::Take::NeedMore, 0},
        {"three length bytes", good.left(3), WebSnifferWire::Take::NeedMore, 3},
        {"body cut short", good.left(good.size() - 1), WebSnifferWire::Take::NeedMore, good.size() - 1},
        {"one record and the start of the next", good + good.left(2), WebSnifferWire::Take::Record, 2},
        {"negative length", lengthPrefix(-1) + mapBody, WebSnifferWire::Take::Broken, -1},
        {"length above the cap", lengthPrefix(WebSnifferWire::MaxRecordBytes + 1), WebSnifferWire::Take::Broken, -1},
        {"an array, not a map", lengthPrefix(qint32(array.size())) + array, WebSnifferWire::Take::Broken, -1},
        {"a map with trailing bytes", lengthPrefix(qint32(mapBody.size() + 1)) + mapBody + '\0', WebSnifferWire::Take::Broken, -1},
        {"text that is no CBOR", lengthPrefix(5) + "hello", WebSnifferWire::Take::Broken, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer = c.bytes;
        QCborMap record;
        QString error;
        // takeRecord edits buffer in place, which is why each case works on its own copy of the
        // bytes.
        const WebSnifferWire::Take take = WebSnifferWire::takeRecord(buffer, &record, &error);
        EXPECT_EQ(take, c.expected);
        // A refusal must always carry a reason. The leftover size is compared only when a record
        // was taken or more bytes are awaited.
        if (take == WebSnifferWire::Take::Broken)
            EXPECT_FALSE(error.isEmpty());
        else
            EXPECT_EQ(buffer.size(), c.leftAfter);
        if (take == WebSnifferWire::Take::Record) {
            EXPECT_EQ(record, map);
        }
    }
}

using FieldChanges = std::initializer_list<std::pair<const char *, QCborValue>>;

// A record with some fields changed (undefined: left out).
QCborMap withChanges(QCborMap m, FieldChanges changes)
{
    for (const auto &[key, value] : changes) {
        // A default-constructed QCborValue is undefined, so a change such as {"domain",
        // QCborValue()} drops the field instead of setting it to a null value.
        if (value.isUndefined())
            m.remove(QString::fromLatin1(key));
        else
            m.insert(QString::fromLatin1(key), value);
    }
    return m;
}

// A cookie record as the child writes it, with some fields changed.
QCborMap cookieRecord(FieldChanges changes)
{
    // In the defaults, name and value are byte strings while domain and path are text. Several of
    // the refused cases below change only a field's type, for example a value given as text.
    return withChanges({{QStringLiteral("kind"), QStringLiteral("cookie")}, {QStringLiteral("name"), QByteArray("sig")}, {QStringLiteral("value"), QByteArray("ok")}, {QStringLiteral("domain"), QStringLiteral("127.0.0.1")}, {QStringLiteral("path"), QStringLiteral("/")}, {QStringLiteral("secure"), false}, {QStringLiteral("expires"), 0}, {QStringLiteral("removed"), false}},
                       changes);
}

// The record of what a page's service worker gave, as the child writes it, with some fields changed.
QCborMap workerRecord(FieldChanges changes)
{
    // The path is a bare file name with no folder, which is the only form the reader accepts; the
    // refused cases try a parent folder, a full path and "..".
    return withChanges({{QStringLiteral("kind"), QStringLiteral("worker-bytes")}, {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/made/v.mp4")}, {QStringLiteral("mime"), QStringLiteral("video/mp4")}, {QStringLiteral("length"), 20}, {QStringLiteral("head"), QByteArray("ftyp")}, {QStringLiteral("path"), QStringLiteral("worker-bytes-1")}, {QStringLiteral("text"), QString()}},
                       changes);
}

// Each event kind is encoded, framed, taken back out of the buffer and decoded, and every field is
// compared. A value lost in either direction therefore shows up as a mismatch on that field.
TEST(WebSnifferWire, EventsRoundTripAndBadFieldsAreRefused)
{
    WebSnifferWire::Event response;
    response.kind = WebSnifferWire::Event::Response;
    response.url = QStringLiteral("http://127.0.0.1:9/v.webm");
    response.mime = QStringLiteral("video/webm");
    // Five billion is above 2^32 (4294967296), so the length has to travel as a 64-bit integer to
    // come back equal.
    response.length = 5'000'000'000LL; // beyond 32 bits
    response.ext = QStringLiteral("webm");
    // The explicit size keeps the two trailing zero bytes, which the char-pointer constructor
    // alone would stop at. This checks that head is carried as bytes, not as a C string.
    response.head = QByteArray("\x1a\x45\xdf\xa3\0\0", 6);
    // An address the document names, not one the page fetched.
    WebSnifferWire::Event named = response;
    named.url = QStringLiteral("http://127.0.0.1:9/not-fetched.webm");
    named.named = true;
    WebSnifferWire::Event icon;
    icon.kind = WebSnifferWire::Event::Icon;
    icon.png = QByteArray("\x89PNG\r\n\x1a\n", 8);
    WebSnifferWire::Event failed;
    failed.kind = WebSnifferWire::Event::LoadFailed;
    failed.text = QStringLiteral("the page did not load");
    WebSnifferWire::Event progress;
    progress.kind = WebSnifferWire::Event::Progress;
    progress.length = 40;
    WebSnifferWire::Event settled;
    settled.kind = WebSnifferWire::Event::Settled;
    WebSnifferWire::Event quiet;
    quiet.kind = WebSnifferWire::Event::Quiet;
    // Told before a feeding player's short waits have run: another record follows.
    WebSnifferWire::Event quietForNow = quiet;
    quietForNow.later = true;
    WebSnifferWire::Event ready;
    ready.kind = WebSnifferWire::Event::Ready;
    WebSnifferWire::Event cookie;
    cookie.kind = WebSnifferWire::Event::Cookie;
    cookie.cookie = QNetworkCookie("sig", "a=b c");
    cookie.cookie.setDomain(QStringLiteral(".example.com"));
    cookie.cookie.setPath(QStringLiteral("/v"));
    cookie.cookie.setSecure(true);
    // 4000000000 seconds is above 2^31 - 1 (2147483647), so the expiry has to survive outside a
    // signed 32-bit range.
    cookie.cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(4000000000, Qt::UTC));
    WebSnifferWire::Event dropped;
    dropped.kind = WebSnifferWire::Event::Cookie;
    // An empty value with removed set stands for a cookie the page deleted. It must round-trip
    // with removed still true.
    dropped.cookie = QNetworkCookie("sig", "");
    dropped.cookie.setDomain(QStringLiteral("127.0.0.1"));
    dropped.cookie.setPath(QStringLiteral("/"));
    dropped.removed = true;
    WebSnifferWire::Event keySystem;
    keySystem.kind = WebSnifferWire::Event::KeySystem;
    keySystem.text = QStringLiteral("com.widevine.alpha");
    // What a page's service worker gave, in a file of the helper's folder, or why it could not.
    WebSnifferWire::Event workerBytes;
    workerBytes.kind = WebSnifferWire::Event::WorkerBytes;
    workerBytes.url = QStringLiteral("http://127.0.0.1:9/made/v.mp4");
    workerBytes.mime = QStringLiteral("video/mp4");
    workerBytes.length = 5'000'000'000LL;
    // Twelve bytes with leading zeros, given with an explicit size so that the zeros are kept.
    workerBytes.head = QByteArray("\0\0\0\x20"
                                  "ftypisom",
                                  12);
    workerBytes.path = QStringLiteral("worker-bytes-1");
    WebSnifferWire::Event workerRefused = workerBytes;
    // The refusal form keeps the address and mime type but has no file, a zero length and a reason
    // in text. It must decode just as the success form does.
    workerRefused.path.clear();
    workerRefused.length = 0;
    workerRefused.text = QStringLiteral("it answered 410");
    for (const WebSnifferWire::Event &e :
         {response, named, icon, failed, progress, settled, quiet, quietForNow, ready, cookie, dropped, keySystem, workerBytes, workerRefused}) {
        QByteArray buffer = WebSnifferWire::encodeEvent(e);
        QCborMap record;
        // nullptr is passed for the error where the test expects success and has no use for a
        // message.
        ASSERT_EQ(WebSnifferWire::takeRecord(buffer, &record, nullptr), WebSnifferWire::Take::Record);
        WebSnifferWire::Event back;
        QString error;
        ASSERT_TRUE(WebSnifferWire::decodeEvent(record, &back, &error)) << error.toStdString();
        EXPECT_EQ(back.kind, e.kind);
        EXPECT_EQ(back.url, e.url);
        EXPECT_EQ(back.length, e.length);
        EXPECT_EQ(back.png, e.png);
        EXPECT_EQ(back.text, e.text);
        EXPECT_EQ(back.head, e.head);
        EXPECT_EQ(back.cookie, e.cookie);
        EXPECT_EQ(back.removed, e.removed);
        EXPECT_EQ(back.named, e.named);
        EXPECT_EQ(back.later, e.later);
        EXPECT_EQ(back.path, e.path);
        EXPECT_EQ(back.mime, e.mime);
    }

    // Builds raw records by hand, without encodeEvent, so a field can be given any CBOR type or
    // value the encoder would never write.
    auto map = [](std::initializer_list<std::pair<const char *, QCborValue>> fields) {
        QCborMap m;
        for (const auto &[k, v] : fields)
            m.insert(QString::fromLatin1(k), v);
        return m;
    };
    // Every record here must be refused, and always with a non-empty reason.
    const struct
    {
        const char *name;
        QCborMap record;
    } bad[] = {
        {"no kind", map({{"text", QStringLiteral("x")}})},
        {"unknown kind", map({{"kind", QStringLiteral("launch-missiles")}})},
        {"response without address", map({{"kind", QStringLiteral("response")}, {"url", QString()}, {"mime", QStringLiteral("video/mp4")}, {"length", 5}})},
        {"length as text", map({{"kind", QStringLiteral("response")}, {"url", QStringLiteral("http://a/b")}, {"mime", QStringLiteral("video/mp4")}, {"length", QStringLiteral("5")}})},
        {"length below -1", map({{"kind", QStringLiteral("response")}, {"url", QStringLiteral("http://a/b")}, {"mime", QStringLiteral("video/mp4")}, {"length", -7}})},
        {"first bytes as text", map({{"kind", QStringLiteral("response")}, {"url", QStringLiteral("http://a/b")}, {"mime", QStringLiteral("video/mp4")}, {"length", 5}, {"head", QStringLiteral("#EXTM3U")}})},
        {"more first bytes than are read", map({{"kind", QStringLiteral("response")}, {"url", QStringLiteral("http://a/b")}, {"mime", QStringLiteral("video/mp4")}, {"length", 5}, {"head", QByteArray(WebSnifferWire::HeadBytes + 1, 'x')}})},
        {"quiet's later as a number", map({{"kind", QStringLiteral("quiet")}, {"later", 1}})},
        {"named as a number", map({{"kind", QStringLiteral("response")}, {"url", QStringLiteral("http://a/b")}, {"mime", QStringLiteral("video/mp4")}, {"length", 5}, {"named", 1}})},
        {"icon as text", map({{"kind", QStringLiteral("icon")}, {"png", QStringLiteral("png")}})},
        {"title as number", map({{"kind", QStringLiteral("title")}, {"text", 3}})},
        {"progress above 100", map({{"kind", QStringLiteral("progress")}, {"percent", 101}})},
        {"progress as text", map({{"kind", QStringLiteral("progress")}, {"percent", QStringLiteral("40")}})},
        {"cookie without a domain", cookieRecord({{"domain", QCborValue()}})},
        {"cookie value as text", cookieRecord({{"value", QStringLiteral("ok")}})},
        {"cookie expiry before 1970", cookieRecord({{"expires", -5}})},
        {"cookie removal as a number", cookieRecord({{"removed", 1}})},
        // A field that would end a jar line early: a made-up cookie for another host.
        {"cookie value with another host's line", cookieRecord({{"value", QByteArray("ok\nother.test\tFALSE\t/\tFALSE\t0\tsig\tok")}})},
        {"cookie name with a tab", cookieRecord({{"name", QByteArray("s\tg")}})},
        {"cookie domain with a space", cookieRecord({{"domain", QStringLiteral("127.0.0.1 other.test")}})},
        {"cookie path that is no path", cookieRecord({{"path", QStringLiteral("v")}})},
        {"cookie beyond a browser's bound", cookieRecord({{"value", QByteArray(QVReelgrabAdjuster::MaxCookieBytes, 'v')}})},
        // The helper reads the file inside its own folder only: a name that leaves it is no name.
        {"worker's bytes in another folder", workerRecord({{"path", QStringLiteral("../../home/u/.ssh/id_rsa")}})},
        {"worker's bytes at a full path", workerRecord({{"path", QStringLiteral("/etc/passwd")}})},
        {"worker's bytes in a hidden name", workerRecord({{"path", QStringLiteral("..")}})},
        {"worker's bytes without an address", workerRecord({{"url", QString()}})},
        {"worker's bytes of a negative length", workerRecord({{"length", -1}})},
        {"worker's bytes without first bytes", workerRecord({{"head", QCborValue()}})},
        {"key system as bytes", map({{"kind", QStringLiteral("key-system")}, {"text", QByteArray("com.widevine.alpha")}})},
        {"key system past its bound", map({{"kind", QStringLiteral("key-system")}, {"text", QString(WebSnifferWire::MaxKeySystemLength + 1, u'x')}})},
    };
    // Each refusal is checked separately, so one accepted record is reported under its own case
    // name.
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        WebSnifferWire::Event e;
        QString error;
        EXPECT_FALSE(WebSnifferWire::decodeEvent(c.record, &e, &error));
        EXPECT_FALSE(error.isEmpty());
    }

    // The request carries the page address, the agent and a run length of 120 seconds. bytesFolder
    // is left empty first, to show that an empty folder comes back empty, and is then set to show
    // it survives.
    WebSnifferWire::Request request{QStringLiteral("http://127.0.0.1/p"), QStringLiteral("agent"), 120};
    QByteArray buffer = WebSnifferWire::encodeRequest(request);
    QCborMap record;
    ASSERT_EQ(WebSnifferWire::takeRecord(buffer, &record, nullptr), WebSnifferWire::Take::Record);
    WebSnifferWire::Request back;
    ASSERT_TRUE(WebSnifferWire::decodeRequest(record, &back, nullptr));
    EXPECT_EQ(back.pageUrl, request.pageUrl);
    EXPECT_EQ(back.seconds, 120);
    EXPECT_TRUE(back.bytesFolder.isEmpty());
    request.bytesFolder = QStringLiteral("/tmp/reelgrab-page-x");
    buffer = WebSnifferWire::encodeRequest(request);
    ASSERT_EQ(WebSnifferWire::takeRecord(buffer, &record, nullptr), WebSnifferWire::Take::Record);
    ASSERT_TRUE(WebSnifferWire::decodeRequest(record, &back, nullptr));
    EXPECT_EQ(back.bytesFolder, request.bytesFolder);
    // The record just taken is reused with seconds set to 0, so a run of zero seconds is the only
    // thing that differs, and it alone must be refused.
    record.insert(QStringLiteral("seconds"), 0);
    EXPECT_FALSE(WebSnifferWire::decodeRequest(record, &back, nullptr));
}

// Media element records: what each element plays and does, in order, within their bounds.
TEST(WebSnifferWire, MediaElementsRoundTripWithinTheirBounds)
{
    using Element = QVWebViewSniffing::MediaElement;
    auto elementsEvent = [](const QList<Element> &elements) {
        WebSnifferWire::Event e;
        e.kind = WebSnifferWire::Event::Elements;
        e.elements = elements;
        return e;
    };
    // Failures are recorded with EXPECT, which does not stop the test, and the decoded list is
    // still returned. The caller's size check then reports the mismatch.
    auto roundTrip = [](const WebSnifferWire::Event &e) {
        QByteArray buffer = WebSnifferWire::encodeEvent(e);
        QCborMap record;
        WebSnifferWire::Event back;
        QString error;
        EXPECT_EQ(WebSnifferWire::takeRecord(buffer, &record, nullptr), WebSnifferWire::Take::Record);
        EXPECT_TRUE(WebSnifferWire::decodeEvent(record, &back, &error)) << error.toStdString();
        EXPECT_EQ(back.kind, WebSnifferWire::Event::Elements);
        return back.elements;
    };
    // Compares the elements field by field, with plain equality even on currentTime.
    auto same = [](const Element &a, const Element &b) {
        return a.address == b.address && a.audio == b.audio && a.paused == b.paused && a.autoplay == b.autoplay
               && a.ended == b.ended && a.failed == b.failed && a.keys == b.keys && a.readyState == b.readyState
               && a.currentTime == b.currentTime && a.live == b.live;
    };
    // The values are listed in the order Element declares its fields. 12.625 is 12 + 5/8, which is
    // exact in binary, so the exact comparison of currentTime holds after the round trip.
    Element playing{QStringLiteral("http://127.0.0.1:9/two/list.m3u8"), false, false, true, false, false, true, 4, 12.625};
    // The address holds a non-ASCII letter, so it has to pass through UTF-8 intact.
    Element sound{QStringLiteral("http://127.0.0.1:9/s\u00e4nd.mp3"), true, true, false, true, true, false, 1, 0};
    // Left default-constructed, with no address, which is how an element of unknown source is
    // written.
    Element unknown; // a blob: of no known player's
    Element capture; // a live capture the page made: no address
    capture.paused = false;
    capture.live = true;
    const QList<Element> three{playing, sound, unknown, capture};
    const QList<Element> back = roundTrip(elementsEvent(three));
    ASSERT_EQ(back.size(), three.size());
    for (int i = 0; i < three.size(); ++i)
        EXPECT_TRUE(same(back[i], three[i])) << i;
    // An empty list is still a valid Elements event and comes back empty, not refused.
    EXPECT_TRUE(roundTrip(elementsEvent({})).isEmpty());

    // Bounds the writer keeps: the first MaxElements in their order; an address too long to
    // carry whole is unknown, never cut (its length counted in UTF-8 bytes).
    QList<Element> many;
    // The loop uses <=, so it writes MaxElements + 1 elements, one over the bound. With the
    // reader's "65 media elements" reason below, the bound is 64, so 65 are written and 64 come
    // back.
    for (int i = 0; i <= WebSnifferWire::MaxElements; ++i)
        many.append(Element{QStringLiteral("http://127.0.0.1:9/%1.webm").arg(i)});
    const QList<Element> kept = roundTrip(elementsEvent(many));
    ASSERT_EQ(kept.size(), WebSnifferWire::MaxElements);
    // The last element kept is the one at index MaxElements - 1, showing the writer drops elements
    // from the end and keeps the earlier order.
    EXPECT_EQ(kept.last().address, many[WebSnifferWire::MaxElements - 1].address);
    // base is ASCII, 19 characters and 19 bytes, so "at the bound" totals exactly
    // MaxElementAddressBytes bytes and "a byte beyond" is one more. In the third case each U+00E4
    // takes two UTF-8 bytes: half the bound in letters gives 19 + MaxElementAddressBytes bytes,
    // over the bound although shorter in characters.
    const QString base = QStringLiteral("http://127.0.0.1:9/");
    const struct
    {
        const char *name;
        QString address;
        bool carried;
    } lengths[] = {
        {"at the bound", base + QString(WebSnifferWire::MaxElementAddressBytes - base.size(), u'a'), true},
        {"a byte beyond", base + QString(WebSnifferWire::MaxElementAddressBytes - base.size() + 1, u'a'), false},
        {"short in letters, long in bytes", base + QString(WebSnifferWire::MaxElementAddressBytes / 2, QChar(0xe4)), false},
    };
    for (const auto &c : lengths) {
        SCOPED_TRACE(c.name);
        const QList<Element> one = roundTrip(elementsEvent({Element{c.address}}));
        ASSERT_EQ(one.size(), 1);
        // An address that is too long is not refused by the writer. It arrives empty while the
        // element itself is kept, so the list keeps its size.
        EXPECT_EQ(one[0].address, c.carried ? c.address : QString());
    }

    // What a reader refuses, each with its reason.
    QByteArray goodBytes = WebSnifferWire::encodeEvent(elementsEvent({playing}));
    QCborMap good;
    ASSERT_EQ(WebSnifferWire::takeRecord(goodBytes, &good, nullptr), WebSnifferWire::Take::Record);
    const QCborMap element = good.value(QStringLiteral("elements")).toArray().at(0).toMap();
    // Copies the template element, changes or removes one field (undefined removes it), and puts
    // the result as the only element of a copy of the good record.
    auto with = [&](const char *field, const QCborValue &value) {
        QCborMap m = element;
        if (value.isUndefined())
            m.remove(QString::fromLatin1(field));
        else
            m.insert(QString::fromLatin1(field), value);
        QCborMap r = good;
        r.insert(QStringLiteral("elements"), QCborArray{m});
        return r;
    };
    // MaxElements + 1 copies are written straight into the map, skipping the writer's trimming, so
    // the reader has to refuse the record itself.
    QCborArray tooMany;
    for (int i = 0; i <= WebSnifferWire::MaxElements; ++i)
        tooMany.append(element);
    QCborMap overfull = good;
    overfull.insert(QStringLiteral("elements"), tooMany);
    QCborMap notAList = good;
    notAList.insert(QStringLiteral("elements"), element);
    QCborMap missing = good;
    missing.remove(QStringLiteral("elements"));
    QCborMap notAMap = good;
    notAMap.insert(QStringLiteral("elements"), QCborArray{QStringLiteral("http://a/b")});
    // The reader is stricter than the writer: an over-long address that the writer would empty is
    // refused here. Each refusal's message must name the field or the bound that failed.
    const struct
    {
        const char *name;
        QCborMap record;
        const char *reason;
    } bad[] = {
        {"no list", missing, "\"elements\""},
        {"a map where the list goes", notAList, "\"elements\""},
        {"more elements than a record carries", overfull, "65 media elements"},
        {"an element that is text", notAMap, "not a map"},
        {"no address", with("address", QCborValue()), "\"address\""},
        {"an address as bytes", with("address", QByteArray("http://a/b")), "\"address\""},
        {"an address too long", with("address", base + QString(WebSnifferWire::MaxElementAddressBytes, u'a')), "longer than"},
        {"paused as a number", with("paused", 1), "\"paused\""},
        {"no audio flag", with("audio", QCborValue()), "\"audio\""},
        {"keys as text", with("keys", QStringLiteral("true")), "\"keys\""},
        {"a ready state beyond 4", with("readyState", 5), "\"readyState\""},
        {"a ready state as a fraction", with("readyState", 2.5), "\"readyState\""},
        {"a time before the start", with("currentTime", -1.0), "\"currentTime\""},
        {"a time that is no number", with("currentTime", qQNaN()), "\"currentTime\""},
        {"a time as text", with("currentTime", QStringLiteral("3")), "\"currentTime\""},
        {"live as text", with("live", QStringLiteral("yes")), "\"live\""},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        WebSnifferWire::Event e;
        QString error;
        EXPECT_FALSE(WebSnifferWire::decodeEvent(c.record, &e, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    }
}

// --- the sniffer with a child program ---

struct Outcome : QVMediaSnifferDelegate
{
    // Each outcome field is written by its own delegate callback. done() is true once either
    // failed or completed is set, and the waiting loop checks only that.
    std::optional<QVReelgrabError> failed;
    std::optional<QVMediaSniffingResult> completed;
    int progressReports = 0;
    QList<float> progress;
    // Stays -1 until run() copies in the sniffer's sniffedTime after the wait.
    float sniffedAtEnd = -1;
    bool sniffingCouldSniffByWebView() override { return true; }
    // Keeps every report in order, so a test can compare the exact sequence of progress values.
    void sniffingInProgress(QVMediaSniffer *, float p) override
    {
        ++progressReports;
        progress << p;
    }
    void sniffingDidFailed(QVMediaSniffer *, const QVReelgrabError &e) override { failed = e; }
    void sniffingDidCompleted(QVMediaSniffer *, const QVMediaSniffingResult &r) override { completed = r; }
    bool done() const { return failed || completed; }
};

class WebSnifferChild : public ::testing::Test
{
protected:
    // The web view factory is static, so it is reset after each test; otherwise a later test would
    // still start this test's script.
    void TearDown() override { QVMediaSniffer::setWebViewFactory(nullptr); }

    // A child program made of a shell script; records.bin beside it holds prepared records.
    QString child(const QString &name, const QByteArray &body, const QByteArray &records = {})
    {
        // Each child gets its own folder under the test home, named after the case. records.bin is
        // written even when empty, because many scripts cat it.
        const QString dir = TestEnvironment::home() + QStringLiteral("/children/") + name;
        QDir().mkpath(dir);
        QFile r(dir + QStringLiteral("/records.bin"));
        EXPECT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(records);
        r.close();
        const QString path = dir + QStringLiteral("/child.sh");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script first changes into its own folder, so relative names such as records.bin,
        // pid, wrote and go all resolve beside it.
        f.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body + "\n");
        f.close();
        // Only the owner may execute the script, which is enough to start it as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // meanwhile: called as the run is waited on, between passes of the event loop.
    Outcome run(const QString &program, float budget = 30, const std::function<void()> &meanwhile = {})
    {
        // The factory captures program by value and makes each web view a QVWebSnifferProcess
        // running that script.
        QVMediaSniffer::setWebViewFactory([program]() { return std::make_unique<QVWebSnifferProcess>(program); });
        QVMediaSniffer sniffer(nullptr);
        Outcome outcome;
        sniffer.setDelegate(&outcome);
        sniffer.setWebViewBudget(budget);
        // Nothing serves this address. It is only carried to the child in its request, and the
        // scripted children never fetch it.
        sniffer.sniffingPageUrlUsingWebViewSniffer(QStringLiteral("http://127.0.0.1:9/page.html"), {}, {});
        // meanwhile runs on every check of the wait, before done() is tested. The wait gives up
        // after 60 seconds with a test failure.
        EXPECT_TRUE(TestEnvironment::waitFor(
            [&] {
                if (meanwhile)
                    meanwhile();
                return outcome.done();
            },
            60000));
        outcome.sniffedAtEnd = sniffer.sniffedTime();
        return outcome;
    }
};

// Every case must end as a NoMediaFound failure in the Reelgrab domain whose description contains
// the expected fragment. Scripts that sleep 30 stay alive, so the failure comes from what they
// wrote, not from their exit.
TEST_F(WebSnifferChild, BrokenChildrenFailTheSniffClearly)
{
    const struct
    {
        const char *name;
        QByteArray script;
        QByteArray records;
        const char *expected;
    } cases[] = {
        {"garbage", "printf 'Hello, this is not a record at all'\nsleep 30", {}, "wrote garbage"},
        {"huge length", "cat records.bin\nsleep 30", lengthPrefix(0x7fffffff), "wrote garbage"},
        {"unknown record", "cat records.bin\nsleep 30",
         WebSnifferWire::frame(QCborMap{{QStringLiteral("kind"), QStringLiteral("shell")}}), "unknown kind"},
        {"endless talker", "while :; do cat records.bin; done",
         // titles without end: the stream cap stops it. Forty a file, so that the cap comes after
         // a few programs started, well within the budget on a busy machine.
         WebSnifferWire::encodeEvent({WebSnifferWire::Event::Title, {}, {}, -1, {}, QString(300000, u't'), {}, {}}).repeated(40),
         "wrote more than"},
        {"exits", "exit 3", {}, "ended early with status 3"},
        {"killed", "kill -9 $$", {}, "was killed or crashed"},
        {"cookie for another host", "cat records.bin\nsleep 30",
         WebSnifferWire::frame(cookieRecord({{"value", QByteArray("ok\nother.test\tFALSE\t/\tFALSE\t0\tsig\tok")}})),
         "a cookie that cannot be carried"},
        {"small media then death", "cat records.bin\nexit 1", responseRecord(QStringLiteral("http://127.0.0.1:9/ad.webm"), 1000), "ended early with status 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(child(QString::fromLatin1(c.name), c.script, c.records));
        ASSERT_TRUE(outcome.failed.has_value());
        EXPECT_EQ(outcome.failed->domain(), QString::fromLatin1(QVReelgrabError::Domain));
        EXPECT_EQ(outcome.failed->code(), QVReelgrabError::NoMediaFound);
        EXPECT_TRUE(outcome.failed->localizedDescription().contains(QString::fromLatin1(c.expected)))
            << outcome.failed->localizedDescription().toStdString();
    }
}

// A page that has loaded and gone quiet ends the road at once, whatever time is left; the
// progress shown is the page's own.
TEST_F(WebSnifferChild, ASettledPageEndsTheRoad)
{
    // Progress records carry a percent in length. 40 and 100 are reported as 0.4 and 1.0, after
    // the 0.0 reported when the road starts.
    WebSnifferWire::Event loading, loaded, settled;
    loading.kind = loaded.kind = WebSnifferWire::Event::Progress;
    loading.length = 40;
    loaded.length = 100;
    settled.kind = WebSnifferWire::Event::Settled;
    const QByteArray records =
        WebSnifferWire::encodeEvent(loading) + WebSnifferWire::encodeEvent(loaded) + WebSnifferWire::encodeEvent(settled);
    // The child sleeps 60 seconds after writing, so only the Settled record, not its exit, can end
    // the road early.
    const Outcome outcome = run(child(QStringLiteral("settles"), "cat records.bin\nsleep 60", records), QVMediaSniffer::MaxBudget);
    // Nothing was found, so a settled page ends as a failure, but an early one.
    ASSERT_TRUE(outcome.failed.has_value());
    EXPECT_EQ(outcome.progress, (QList<float>{0.0f, 0.4f, 1.0f}));
    // Ended by the page, not by the cap: most of the budget was never spent.
    EXPECT_LT(outcome.sniffedAtEnd, QVMediaSniffer::MaxBudget / 2);
}

// Media the page's document names reach the sniffer apart from what the page fetched: taken
// when the page fetched none, left when it fetched one.
TEST_F(WebSnifferChild, NamedMediaAreTakenOnlyWhenThePageFetchedNone)
{
    WebSnifferWire::Event settled;
    settled.kind = WebSnifferWire::Event::Settled;
    const QString fetched = QStringLiteral("http://127.0.0.1:9/fetched.webm");
    const QString named = QStringLiteral("http://127.0.0.1:9/named.webm");
    // Both addresses are twice MinMediaBytes, so size never decides between them and only the
    // named flag does.
    const qint64 big = 2 * QVMediaSniffer::MinMediaBytes;
    const struct
    {
        const char *name;
        QByteArray records;
        QString found;
    } cases[] = {
        {"named only", responseRecord(named, big, true), named},
        {"named and fetched", responseRecord(named, big, true) + responseRecord(fetched, big), fetched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // exec replaces the shell with sleep, so stopping the child leaves no separate sleep
        // process behind.
        const Outcome outcome = run(child(QString::fromLatin1(c.name), "cat records.bin\nexec sleep 60",
                                          c.records + WebSnifferWire::encodeEvent(settled)),
                                    QVMediaSniffer::MaxBudget);
        ASSERT_TRUE(outcome.completed.has_value());
        const QList<QVSniffingMedia> medias = outcome.completed->candidateMedias();
        ASSERT_EQ(medias.size(), 1);
        // value(0) returns a default segment when the list is empty, so a missing segment fails
        // the comparison instead of crashing.
        EXPECT_EQ(medias[0].segments().value(0).url(), c.found);
    }
}

// A process that has ended but was not collected yet (its parent was killed first).
bool isZombie(qint64 pid)
{
    // An unreadable stat file means the process is already gone, so it counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state follows the last ')', because the command name in parentheses may itself contain
    // ')' or spaces. For "123 (sh) Z", close is 7 and mid(9, 1) is "Z".
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// A page that grows without end: the child and what it started are ended at the memory limit,
// and the sniff fails with the reason the user reads. The memory is held by a grandchild, as a
// web engine's renderer holds it, and grows at a pace the watch follows.
TEST_F(WebSnifferChild, APageTooLargeForTheLimitEndsTheWholeTree)
{
    // The limit is lowered to 48 MB for this run only and unset right after run() returns.
    qputenv("REELGRAB_WEBSNIFFER_MEMORY_MB", "48");
    // The shell writes its own pid, then starts a background pipeline. Up to 600 chunks of 1 MiB
    // go to tail -n 1, spaced at least 10 ms apart. Zeros have no newline, so tail must keep the
    // whole input as one line, and the memory grows in the grandchild. $! is the pipeline's last
    // process, tail, saved as grower. 48 steps pass the limit, while 600 steps take at least six
    // seconds, so the growth outlasts the watch.
    const QByteArray grow = "echo $$ > pid\n"
                            "i=0; while [ $i -lt 600 ]; do head -c 1048576 /dev/zero; sleep 0.01; i=$((i+1)); done"
                            " | tail -n 1 > /dev/null & echo $! > grower\n"
                            "wait\nsleep 30";
    const QString program = child(QStringLiteral("grows"), grow);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = run(program);
    qunsetenv("REELGRAB_WEBSNIFFER_MEMORY_MB");
    ASSERT_TRUE(outcome.failed.has_value());
    EXPECT_EQ(outcome.failed->reason(), QStringLiteral("page too large"));
    // The default budget is 30 seconds, so ending well before 20 shows the memory limit ended the
    // run.
    EXPECT_LT(clock.elapsed(), 20000) << "ended at the limit, not by the budget";
    // Nothing of the tree is left: the child and the process holding the memory are gone.
    const QString dir = QFileInfo(program).absolutePath();
    for (const QString &name : {QStringLiteral("pid"), QStringLiteral("grower")}) {
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const qint64 pid = f.readAll().trimmed().toLongLong();
        ASSERT_GT(pid, 0);
        // kill with signal 0 fails once no such process exists. A zombie left by a killed parent
        // also counts as ended.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return ::kill(pid_t(pid), 0) != 0 || isZombie(pid); }, 5000))
            << name.toStdString();
    }
}

// The records of a page's media elements reach the road's caller as they come; a child that
// writes more than a run may is stopped as broken.
TEST_F(WebSnifferChild, MediaElementRecordsAreToldUpToTheirBound)
{
    // Every Elements record carries the same single element, so each call of onElements can check
    // the same address.
    WebSnifferWire::Event elements;
    elements.kind = WebSnifferWire::Event::Elements;
    elements.elements = {QVWebViewSniffing::MediaElement{QStringLiteral("http://127.0.0.1:9/first.webm")}};
    WebSnifferWire::Event settled;
    settled.kind = WebSnifferWire::Event::Settled;
    QByteArray atBound;
    // Writes exactly MaxElementsEvents records. The broken reason checked below, "more than 256
    // records", puts that bound at 256.
    for (int i = 0; i < WebSnifferWire::MaxElementsEvents; ++i)
        atBound += WebSnifferWire::encodeEvent(elements);
    const struct
    {
        const char *name;
        QByteArray records;
        int told;
        bool broken;
    } cases[] = {
        {"as many as a run may write", atBound + WebSnifferWire::encodeEvent(settled), WebSnifferWire::MaxElementsEvents, false},
        {"one more", atBound + WebSnifferWire::encodeEvent(elements) + WebSnifferWire::encodeEvent(settled),
         WebSnifferWire::MaxElementsEvents, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The process is driven directly, with no sniffer in between, so its callbacks are
        // observed as they are called. The case name becomes the folder name, with spaces turned
        // into dashes.
        QVWebSnifferProcess process(child(QString::fromLatin1(c.name).replace(u' ', u'-'), "cat records.bin\nexec sleep 60", c.records));
        int told = 0;
        bool settledSeen = false;
        std::optional<QString> broken;
        process.onElements = [&](const QList<QVWebViewSniffing::MediaElement> &list) {
            ++told;
            EXPECT_EQ(list.value(0).address, QStringLiteral("http://127.0.0.1:9/first.webm"));
        };
        process.onSettled = [&]() { settledSeen = true; };
        process.onBroken = [&](const QString &why) { broken = why; };
        process.load(QStringLiteral("http://127.0.0.1:9/page.html"), {});
        // The wait ends on whichever comes first, Settled or a break. Then the counts are checked,
        // and stop() ends the child before the next case.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return settledSeen || broken; }, 30000));
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(broken.has_value(), c.broken);
        if (broken) {
            EXPECT_TRUE(broken->contains(QStringLiteral("more than 256 records"))) << broken->toStdString();
        }
        process.stop();
    }
}

TEST_F(WebSnifferChild, MissingProgramFailsWithItsPath)
{
    // No file exists at this path. The description must name the path and say the program could
    // not be started.
    const QString missing = TestEnvironment::home() + QStringLiteral("/nowhere/ReelgrabWebSniffer");
    const Outcome outcome = run(missing);
    ASSERT_TRUE(outcome.failed.has_value());
    EXPECT_TRUE(outcome.failed->localizedDescription().contains(missing));
    EXPECT_TRUE(outcome.failed->localizedDescription().contains(QStringLiteral("could not be started")));
}

TEST_F(WebSnifferChild, MediaFoundBeforeTheChildDiesIsKept)
{
    WebSnifferWire::Event title;
    title.kind = WebSnifferWire::Event::Title;
    title.text = QStringLiteral("Late video");
    // The response address carries a query. The kept segment's address is compared below without
    // "?a=1&b=2".
    const QByteArray records = WebSnifferWire::encodeEvent(title)
        + responseRecord(QStringLiteral("http://127.0.0.1:9/big.webm?a=1&b=2"), 3 * 1024 * 1024);
    // Written in two pieces, the second only once this side has read the first, so a record
    // arrives split however busy the machine is.
    const QByteArray script = "head -c 7 records.bin\ntouch wrote\n"
                              "i=0; while [ ! -e go ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                              "tail -c +8 records.bin\nexit 0";
    const QString program = child(QStringLiteral("finder"), script, records);
    const QString dir = QFileInfo(program).absolutePath();
    bool released = false;
    // Once wrote exists, a single pass of the event loop reads the seven bytes, and only then is
    // go created. released makes sure this happens only once.
    const Outcome outcome = run(program, 30, [&] {
        if (released || !QFile::exists(dir + QStringLiteral("/wrote")))
            return;
        // The first piece sits in the pipe: one pass of the event loop reads it.
        QCoreApplication::processEvents();
        released = TestEnvironment::writeFile(dir + QStringLiteral("/go"), {});
    });
    EXPECT_TRUE(released) << "the child never wrote its first piece";
    // The child exits 0 after its second piece, and the response it wrote is kept in the result
    // together with the title.
    ASSERT_TRUE(outcome.completed.has_value());
    ASSERT_EQ(outcome.completed->candidateMedias().size(), 1);
    EXPECT_EQ(outcome.completed->candidateMedias()[0].segments()[0].url(), QStringLiteral("http://127.0.0.1:9/big.webm"));
    EXPECT_EQ(outcome.completed->mediaTitle(), QStringLiteral("Late video"));
}

TEST_F(WebSnifferChild, RequestArrivesOnInputAndClosingInputEndsTheChild)
{
    // The child echoes its request into a file and then waits for its input to close; a child
    // that ignores the close is killed after the budget ends the road.
    const QString polite = child(QStringLiteral("polite"), "echo $$ > pid\ncat > request.bin\necho closed > done");
    const QString stubborn = child(QStringLiteral("stubborn"), "echo $$ > pid\ntrap '' TERM HUP PIPE\nwhile :; do sleep 1; done");
    for (const QString &program : {polite, stubborn}) {
        SCOPED_TRACE(program.toStdString());
        const QString dir = QFileInfo(program).absolutePath();
        // A one-second budget ends the road with nothing found, for both children alike.
        const Outcome outcome = run(program, 1);
        ASSERT_TRUE(outcome.failed.has_value()); // the budget ran out with nothing found
        EXPECT_GT(outcome.progressReports, 0);
        QFile pidFile(dir + QStringLiteral("/pid"));
        // The pid file may not be written yet when the run ends, so the test waits up to five
        // seconds for a non-empty one.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return pidFile.exists() && pidFile.size() > 0; }, 5000));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return ::kill(pid, 0) != 0; }, 15000)) << "the child still runs";
        if (program == polite) {
            EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/done")));
            QFile request(dir + QStringLiteral("/request.bin"));
            ASSERT_TRUE(request.open(QIODevice::ReadOnly));
            QByteArray bytes = request.readAll();
            QCborMap record;
            // The bytes polite saved must be exactly one framed request record, carrying the page
            // address run() passed and a run length of at least the one-second budget.
            ASSERT_EQ(WebSnifferWire::takeRecord(bytes, &record, nullptr), WebSnifferWire::Take::Record);
            WebSnifferWire::Request r;
            ASSERT_TRUE(WebSnifferWire::decodeRequest(record, &r, nullptr));
            EXPECT_EQ(r.pageUrl, QStringLiteral("http://127.0.0.1:9/page.html"));
            EXPECT_GE(r.seconds, 1);
        }
    }
}

// A child started ahead and never handed a page holds nothing of one: let go, it ends at once,
// even one that reads no input while its browser starts, with no timer of this side's loop
// (the helper's exit would otherwise wait for it).
TEST_F(WebSnifferChild, AChildNeverHandedAPageEndsAsItIsLetGo)
{
    // This child also ignores TERM, HUP and PIPE, and it reads no input, so ending it cannot rely
    // on it noticing its input close.
    const QString busy = child(QStringLiteral("busy-starting"), "echo $$ > pid\ntrap '' TERM HUP PIPE\nwhile :; do sleep 1; done");
    QFile pidFile(QFileInfo(busy).absolutePath() + QStringLiteral("/pid"));
    pid_t pid = 0;
    {
        QVWebSnifferProcess process(busy);
        process.warmUp();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return pidFile.exists() && pidFile.size() > 0; }, 30000));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        pid = pid_t(pidFile.readAll().trimmed().toInt());
        ASSERT_GT(pid, 0);
    }
    // No events run here: only what the letting go itself did can end it.
    QDeadlineTimer limit(15000);
    // poll with no descriptors only sleeps for 20 ms, so no Qt timer or event runs while the test
    // waits up to 15 seconds.
    while (!ProcessTree::ended(pid) && !limit.hasExpired())
        ::poll(nullptr, 0, 20);
    EXPECT_TRUE(ProcessTree::ended(pid)) << "the unused child still runs";
}

// A child started ahead waits, maybe for minutes, on a blank page: nothing wakes to look at its
// memory until it is handed a page (ten looks a second kept an idle spare helper busy).
TEST_F(WebSnifferChild, AChildStartedAheadIsWatchedOnlyOnceItHasItsPage)
{
    const QString waiting = child(QStringLiteral("waiting"), "echo $$ > pid\nsleep 60");
    QFile pidFile(QFileInfo(waiting).absolutePath() + QStringLiteral("/pid"));
    QVWebSnifferProcess process(waiting);
    process.warmUp();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return pidFile.exists() && pidFile.size() > 0; }, 30000));
    // After warmUp the child runs but has no page, so nothing watches its memory yet. load turns
    // the watch on and stop turns it off again.
    EXPECT_FALSE(process.watchesMemory());
    process.load(QStringLiteral("http://127.0.0.1:9/page.html"), QString());
    EXPECT_TRUE(process.watchesMemory());
    process.stop();
    EXPECT_FALSE(process.watchesMemory());
}

// --- images for icons and thumbnails ---

QByteArray bmp(qint32 width, qint32 height)
{
    // 24-bit BMP; pixel rows padded to four bytes.
    const qint32 row = (width * 3 + 3) / 4 * 4;
    const qint64 pixels = qint64(row) * height;
    // Only images under 4096 bytes of pixels get pixel bytes. Larger ones, such as 100000 by
    // 100000, are a bare header claiming far more data than follows.
    const bool tiny = pixels < 4096;
    QByteArray out;
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    out.append("BM");
    // 54 is the 14-byte file header plus the 40-byte info header. The quint32 casts keep only the
    // low 32 bits of a size too large for the field.
    u32(quint32(54 + pixels));
    u32(0);
    u32(54);
    u32(40);
    u32(quint32(width));
    u32(quint32(height));
    // One plane, 24 bits per pixel, and 0 for no compression; next come the size of the pixel
    // data, two resolution fields and two zero colour counts.
    u16(1);
    u16(24);
    u32(0);
    u32(quint32(pixels));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    if (tiny)
        out.append(QByteArray(pixels, '\x7f'));
    return out;
}

TEST(PngConverter, ImagesBecomePngAndBadBytesNothing)
{
    // An empty module path means the image module was not found beside the tests, so every check
    // below would be meaningless.
    ASSERT_FALSE(PngConverter::modulePath().isEmpty()) << "the image module is not built beside the tests";
    const QByteArray png = PngConverter::pngOf(bmp(3, 2));
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } bad[] = {
        {"empty", {}},
        {"text", "this is not an image"},
        {"a header claiming 100000 by 100000", bmp(100000, 100000)},
        {"a header cut short", bmp(3, 2).left(20)},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        // Empty, non-image, oversized or truncated input all produce an empty result instead of a
        // PNG.
        EXPECT_TRUE(PngConverter::pngOf(c.bytes).isEmpty());
    }
    // The sniffer writes through it; bytes that are no image leave no file.
    QVMediaSniffer::setImageEncoder(&PngConverter::pngOf);
    const QString path = TestEnvironment::home() + QStringLiteral("/icons/site.png");
    EXPECT_TRUE(QVMediaSniffer::writePng(bmp(3, 2), path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("\x89PNG"));
    // writePng returns false for bytes that are not an image, and no file is left at the path.
    EXPECT_FALSE(QVMediaSniffer::writePng("no image", TestEnvironment::home() + QStringLiteral("/icons/other.png")));
    EXPECT_FALSE(QFile::exists(TestEnvironment::home() + QStringLiteral("/icons/other.png")));
    QVMediaSniffer::setImageEncoder(nullptr);
}

} // namespace
