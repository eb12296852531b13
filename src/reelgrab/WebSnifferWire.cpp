/*
 * Encodes and decodes the records passed between the programs over a byte stream: each record is
 * one CBOR map behind a four-byte big-endian length. encodeRequest and encodeEvent fill a map and
 * hand it to frame. On the reading side, takeRecord cuts one framed map off the front of a buffer,
 * and decodeRequest or decodeEvent then checks it field by field. The decoders build a local value
 * and write the caller's object only after every check passes, so a refused record leaves it as it
 * was. Several limits are met on both sides: the encoder cuts lists and texts to the size the
 * decoder accepts.
 */
#include "reelgrab/WebSnifferWire.h"

#include "platform/AddressMask.h"
#include "reelgrab/QVReelgrabAdjuster.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDateTime>
#include <QStringList>
#include <QtEndian>

#include <climits>
#include <cmath>

namespace WebSnifferWire {

namespace {

// Key of the record's kind, written by encodeEvent and switched on by decodeEvent.
const QString kKind = QStringLiteral("kind");

// Copies the text at key into *out. A missing key is accepted only when required is false, and
// then *out keeps its value. A missing required key or any non-text value sets *error, when given,
// and fails.
bool textField(const QCborMap &record, const QString &key, QString *out, QString *error, bool required = true)
{
    const QCborValue value = record.value(key);
    if (value.isString()) {
        *out = value.toString();
        return true;
    }
    // QCborMap::value gives an undefined value for an absent key, which is how absence is told
    // from a wrong type.
    if (value.isUndefined() && !required)
        return true;
    if (error)
        *error = QStringLiteral("field \"%1\" is not text").arg(key);
    return false;
}

// Wire names of the element's boolean flags; their order must match the array in flagOf, because
// the same index names the same flag in both.
const QStringList ElementFlags = {QStringLiteral("audio"), QStringLiteral("paused"), QStringLiteral("autoplay"),
                                  QStringLiteral("ended"), QStringLiteral("failed"), QStringLiteral("keys")};

// Pointer to the element's flag at index, in ElementFlags order; callers pass only indexes below
// ElementFlags.size().
bool *flagOf(QVWebViewSniffing::MediaElement &element, int index)
{
    bool *const flags[] = {&element.audio, &element.paused, &element.autoplay, &element.ended, &element.failed, &element.keys};
    return flags[index];
}

QCborArray encodeElements(const QList<QVWebViewSniffing::MediaElement> &elements)
{
    QCborArray out;
    // Elements past MaxElements are dropped here, so the decoder, which refuses longer lists,
    // always gets one it takes. Each element is copied because flagOf needs a non-const reference.
    for (QVWebViewSniffing::MediaElement element : elements.mid(0, MaxElements)) {
        QCborMap m;
        // An address cut short would name another resource: one too long is unknown.
        m.insert(QStringLiteral("address"),
                 element.address.toUtf8().size() > MaxElementAddressBytes ? QString() : element.address);
        for (int i = 0; i < ElementFlags.size(); ++i)
            m.insert(ElementFlags[i], *flagOf(element, i));
        m.insert(QStringLiteral("readyState"), element.readyState);
        // A NaN or infinite time is sent as 0.0 because the decoder refuses non-finite times.
        m.insert(QStringLiteral("currentTime"), std::isfinite(element.currentTime) ? element.currentTime : 0.0);
        // together and live are written only when set; the decoder reads an absent together as 0
        // and an absent live as false.
        if (element.together > 0)
            m.insert(QStringLiteral("together"), element.together);
        if (element.live)
            m.insert(QStringLiteral("live"), true);
        out.append(m);
    }
    return out;
}

// Checks every element of the "elements" list and replaces *elements only if all of them pass; the
// first bad element ends the decode with a message naming its position.
bool decodeElements(const QCborMap &record, QList<QVWebViewSniffing::MediaElement> *elements, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QCborValue list = record.value(QStringLiteral("elements"));
    if (!list.isArray())
        return refuse(QStringLiteral("field \"elements\" is not a list"));
    const QCborArray array = list.toArray();
    // The count is checked before any element is read.
    if (array.size() > MaxElements)
        return refuse(QStringLiteral("%1 media elements in one record (at most %2)").arg(array.size()).arg(MaxElements));
    QList<QVWebViewSniffing::MediaElement> out;
    for (qsizetype n = 0; n < array.size(); ++n) {
        // Positions in messages count from 1, so the third element is reported as "media element
        // 3: ".
        const QString which = QStringLiteral("media element %1: ").arg(n + 1);
        if (!array.at(n).isMap())
            return refuse(which + QStringLiteral("not a map"));
        const QCborMap m = array.at(n).toMap();
        QVWebViewSniffing::MediaElement element;
        QString fieldError;
        if (!textField(m, QStringLiteral("address"), &element.address, &fieldError))
            return refuse(which + fieldError);
        if (element.address.toUtf8().size() > MaxElementAddressBytes)
            return refuse(which + QStringLiteral("an address longer than %1 bytes").arg(MaxElementAddressBytes));
        for (int i = 0; i < ElementFlags.size(); ++i) {
            const QCborValue flag = m.value(ElementFlags[i]);
            if (!flag.isBool())
                return refuse(which + QStringLiteral("field \"%1\" is not true or false").arg(ElementFlags[i]));
            *flagOf(element, i) = flag.toBool();
        }
        const QCborValue ready = m.value(QStringLiteral("readyState"));
        // Only whole numbers 0 through 4 are accepted; the check comes before the cast to int.
        if (!ready.isInteger() || ready.toInteger() < 0 || ready.toInteger() > 4)
            return refuse(which + QStringLiteral("field \"readyState\" is not a ready state"));
        element.readyState = int(ready.toInteger());
        const QCborValue time = m.value(QStringLiteral("currentTime"));
        // A whole-number time written as a CBOR integer is accepted too: 12 passes and is read as
        // 12.0. Negative and non-finite times are refused.
        if ((!time.isDouble() && !time.isInteger()) || !std::isfinite(time.toDouble()) || time.toDouble() < 0)
            return refuse(which + QStringLiteral("field \"currentTime\" is not a time"));
        element.currentTime = time.toDouble();
        // Absent: not started by the page.
        const QCborValue together = m.value(QStringLiteral("together"));
        // When absent, toInteger() of the undefined value gives 0. The 0..INT_MAX bound keeps the
        // following int cast from overflowing.
        if (!together.isUndefined() && (!together.isInteger() || together.toInteger() < 0 || together.toInteger() > INT_MAX))
            return refuse(which + QStringLiteral("field \"together\" is not a turn"));
        element.together = int(together.toInteger());
        // Absent: no capture.
        const QCborValue live = m.value(QStringLiteral("live"));
        // When absent, toBool() of the undefined value gives false.
        if (!live.isUndefined() && !live.isBool())
            return refuse(which + QStringLiteral("field \"live\" is not true or false"));
        element.live = live.toBool();
        out.append(element);
    }
    *elements = out;
    return true;
}

} // namespace

// Prefixes the CBOR body with its size as a big-endian qint32 that does not count the prefix
// itself. A 300-byte body gives 00 00 01 2C followed by the body. takeRecord reads the same
// prefix.
QByteArray frame(const QCborMap &record)
{
    const QByteArray body = record.toCborValue().toCbor();
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(body.size()), out.data());
    return out + body;
}

// bytes-folder is written only when set; decodeRequest reads it as optional, so an empty folder
// round-trips as absent.
QByteArray encodeRequest(const Request &request)
{
    QCborMap m;
    m.insert(QStringLiteral("url"), request.pageUrl);
    m.insert(QStringLiteral("agent"), request.userAgent);
    m.insert(QStringLiteral("seconds"), request.seconds);
    if (!request.bytesFolder.isEmpty())
        m.insert(QStringLiteral("bytes-folder"), request.bytesFolder);
    return frame(m);
}

// Writes only the fields of event.kind. Progress carries its percentage in event.length, and
// decodeEvent stores it back there.
QByteArray encodeEvent(const Event &event)
{
    QCborMap m;
    switch (event.kind) {
    case Event::Response:
        m.insert(kKind, QStringLiteral("response"));
        m.insert(QStringLiteral("url"), event.url);
        m.insert(QStringLiteral("mime"), event.mime);
        m.insert(QStringLiteral("length"), event.length);
        m.insert(QStringLiteral("ext"), event.ext);
        if (!event.head.isEmpty())
            m.insert(QStringLiteral("head"), event.head);
        if (event.named)
            m.insert(QStringLiteral("named"), true);
        break;
    case Event::Title:
        m.insert(kKind, QStringLiteral("title"));
        m.insert(QStringLiteral("text"), event.text);
        break;
    case Event::Icon:
        m.insert(kKind, QStringLiteral("icon"));
        m.insert(QStringLiteral("png"), event.png);
        break;
    case Event::LoadFailed:
        m.insert(kKind, QStringLiteral("load-failed"));
        m.insert(QStringLiteral("text"), event.text);
        break;
    case Event::Progress:
        m.insert(kKind, QStringLiteral("progress"));
        m.insert(QStringLiteral("percent"), event.length);
        break;
    case Event::Settled:
        m.insert(kKind, QStringLiteral("settled"));
        break;
    case Event::Quiet:
        m.insert(kKind, QStringLiteral("quiet"));
        if (event.later)
            m.insert(QStringLiteral("later"), true);
        break;
    case Event::Ready:
        m.insert(kKind, QStringLiteral("ready"));
        break;
    case Event::WorkerBytes:
        m.insert(kKind, QStringLiteral("worker-bytes"));
        m.insert(QStringLiteral("url"), event.url);
        m.insert(QStringLiteral("mime"), event.mime);
        m.insert(QStringLiteral("length"), event.length);
        // The head is cut to HeadBytes because decodeEvent refuses a longer worker-bytes head.
        m.insert(QStringLiteral("head"), event.head.left(HeadBytes));
        m.insert(QStringLiteral("path"), event.path);
        m.insert(QStringLiteral("text"), event.text);
        break;
    case Event::Cookie:
        m.insert(kKind, QStringLiteral("cookie"));
        m.insert(QStringLiteral("name"), event.cookie.name());
        m.insert(QStringLiteral("value"), event.cookie.value());
        m.insert(QStringLiteral("domain"), event.cookie.domain());
        m.insert(QStringLiteral("path"), event.cookie.path());
        m.insert(QStringLiteral("secure"), event.cookie.isSecure());
        // A session cookie is sent with expires 0; the decoder sets an expiration date only for
        // values above 0, so it comes back as a session cookie.
        m.insert(QStringLiteral("expires"),
                 event.cookie.isSessionCookie() ? qint64(0) : event.cookie.expirationDate().toSecsSinceEpoch());
        m.insert(QStringLiteral("removed"), event.removed);
        break;
    case Event::KeySystem:
        m.insert(kKind, QStringLiteral("key-system"));
        // The name is cut to the length decodeEvent accepts, so it is not refused whole.
        m.insert(QStringLiteral("text"), event.text.left(MaxKeySystemLength));
        break;
    case Event::Elements:
        m.insert(kKind, QStringLiteral("elements"));
        m.insert(QStringLiteral("elements"), encodeElements(event.elements));
        break;
    case Event::Carried: {
        m.insert(kKind, QStringLiteral("carried"));
        m.insert(QStringLiteral("url"), event.carried.url);
        m.insert(QStringLiteral("frame"), event.carried.frame);
        m.insert(QStringLiteral("policy"), event.carried.policy);
        QCborArray headers;
        // Headers past MaxCarriedHeaders are dropped; each one goes as a two-item array of name
        // and value.
        for (const auto &[name, value] : event.carried.headers.mid(0, MaxCarriedHeaders))
            headers.append(QCborArray{name, value});
        m.insert(QStringLiteral("headers"), headers);
        break;
    }
    }
    return frame(m);
}

// Call repeatedly while it returns Record. NeedMore leaves the buffer untouched, for instance with
// 10 bytes whose prefix announces 20. A Record removes its whole frame.
Take takeRecord(QByteArray &buffer, QCborMap *record, QString *error)
{
    if (buffer.size() < 4)
        return Take::NeedMore;
    const qint32 length = qFromBigEndian<qint32>(buffer.constData());
    // A negative or oversized prefix is refused before any waiting for its body, so a bad prefix
    // cannot make the buffer grow without end. The buffer is left untouched in this case.
    if (length < 0 || length > MaxRecordBytes) {
        if (error)
            *error = QStringLiteral("a record of %1 bytes (at most %2)").arg(length).arg(MaxRecordBytes);
        return Take::Broken;
    }
    if (buffer.size() - 4 < length)
        return Take::NeedMore;
    const QByteArray body = buffer.mid(4, length);
    // The frame is removed before parsing, so a body that then fails to parse is consumed along
    // with its prefix.
    buffer.remove(0, 4 + length);
    QCborStreamReader reader(body);
    const QCborValue value = QCborValue::fromCbor(reader);
    // The offset check refuses bytes left after the first CBOR item: a body holding two maps, or a
    // map plus stray bytes, is Broken.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != body.size() || !value.isMap()) {
        if (error)
            *error = QStringLiteral("a record that is not one CBOR map");
        return Take::Broken;
    }
    *record = value.toMap();
    return Take::Record;
}

// url must be text; agent and bytes-folder may be absent. seconds must be an integer from 1 to
// 86400 (24 × 3600).
bool decodeRequest(const QCborMap &record, Request *request, QString *error)
{
    Request r;
    if (!textField(record, QStringLiteral("url"), &r.pageUrl, error)
        || !textField(record, QStringLiteral("agent"), &r.userAgent, error, false))
        return false;
    const QCborValue seconds = record.value(QStringLiteral("seconds"));
    if (!seconds.isInteger() || seconds.toInteger() <= 0 || seconds.toInteger() > 24 * 3600) {
        if (error)
            *error = QStringLiteral("field \"seconds\" is not a time limit");
        return false;
    }
    r.seconds = int(seconds.toInteger());
    if (!textField(record, QStringLiteral("bytes-folder"), &r.bytesFolder, error, false))
        return false;
    *request = r;
    return true;
}

// Picks the branch by the kind text. Each branch checks only its own fields; unknown fields are
// ignored, and an unknown kind is refused.
bool decodeEvent(const QCborMap &record, Event *event, QString *error)
{
    QString kind;
    if (!textField(record, kKind, &kind, error))
        return false;
    Event e;
    if (kind == QLatin1String("response")) {
        e.kind = Event::Response;
        if (!textField(record, QStringLiteral("url"), &e.url, error) || !textField(record, QStringLiteral("mime"), &e.mime, error)
            || !textField(record, QStringLiteral("ext"), &e.ext, error, false))
            return false;
        const QCborValue length = record.value(QStringLiteral("length"));
        // -1 is accepted as a length and anything lower is refused; here the head, unlike in
        // worker-bytes, may be absent.
        if (!length.isInteger() || length.toInteger() < -1) {
            if (error)
                *error = QStringLiteral("field \"length\" is not a length");
            return false;
        }
        e.length = length.toInteger();
        const QCborValue head = record.value(QStringLiteral("head"));
        if (!head.isUndefined() && (!head.isByteArray() || head.toByteArray().size() > HeadBytes)) {
            if (error)
                *error = QStringLiteral("field \"head\" is not the first bytes of a response");
            return false;
        }
        e.head = head.toByteArray();
        const QCborValue named = record.value(QStringLiteral("named"));
        if (!named.isUndefined() && !named.isBool()) {
            if (error)
                *error = QStringLiteral("field \"named\" is not true or false");
            return false;
        }
        e.named = named.toBool();
        // textField accepts an empty string, so an empty address is refused here after the other
        // fields have been checked.
        if (e.url.isEmpty()) {
            if (error)
                *error = QStringLiteral("a response without an address");
            return false;
        }
    } else if (kind == QLatin1String("title") || kind == QLatin1String("load-failed")) {
        // Title and load-failed records have the same shape: one required text field.
        e.kind = kind == QLatin1String("title") ? Event::Title : Event::LoadFailed;
        if (!textField(record, QStringLiteral("text"), &e.text, error))
            return false;
    } else if (kind == QLatin1String("key-system")) {
        e.kind = Event::KeySystem;
        if (!textField(record, QStringLiteral("text"), &e.text, error))
            return false;
        if (e.text.size() > MaxKeySystemLength) {
            if (error)
                *error = QStringLiteral("a key system's name of %1 characters").arg(e.text.size());
            return false;
        }
    } else if (kind == QLatin1String("elements")) {
        e.kind = Event::Elements;
        if (!decodeElements(record, &e.elements, error))
            return false;
    } else if (kind == QLatin1String("progress")) {
        e.kind = Event::Progress;
        const QCborValue percent = record.value(QStringLiteral("percent"));
        // The percentage, 0 through 100, is kept in e.length, as the encoder sent it.
        if (!percent.isInteger() || percent.toInteger() < 0 || percent.toInteger() > 100) {
            if (error)
                *error = QStringLiteral("field \"percent\" is not a percentage");
            return false;
        }
        e.length = percent.toInteger();
    } else if (kind == QLatin1String("settled")) {
        e.kind = Event::Settled;
    } else if (kind == QLatin1String("quiet")) {
        e.kind = Event::Quiet;
        const QCborValue later = record.value(QStringLiteral("later"));
        if (!later.isUndefined() && !later.isBool()) {
            if (error)
                *error = QStringLiteral("field \"later\" is not a boolean");
            return false;
        }
        e.later = later.toBool();
    } else if (kind == QLatin1String("ready")) {
        e.kind = Event::Ready;
    } else if (kind == QLatin1String("worker-bytes")) {
        e.kind = Event::WorkerBytes;
        const QCborValue length = record.value(QStringLiteral("length"));
        const QCborValue head = record.value(QStringLiteral("head"));
        if (!textField(record, QStringLiteral("url"), &e.url, error) || !textField(record, QStringLiteral("mime"), &e.mime, error)
            || !textField(record, QStringLiteral("path"), &e.path, error) || !textField(record, QStringLiteral("text"), &e.text, error))
            return false;
        // Only a plain name: the file is read inside the folder the helper gave, nowhere else.
        if (e.url.isEmpty() || !length.isInteger() || length.toInteger() < 0 || !head.isByteArray()
            || head.toByteArray().size() > HeadBytes || e.path.contains(u'/') || e.path.startsWith(u'.')
            || e.path.contains(QChar(0))) {
            if (error)
                *error = QStringLiteral("a worker's bytes with a missing or mistyped field");
            return false;
        }
        e.length = length.toInteger();
        e.head = head.toByteArray();
    } else if (kind == QLatin1String("cookie")) {
        e.kind = Event::Cookie;
        const QCborValue name = record.value(QStringLiteral("name"));
        const QCborValue value = record.value(QStringLiteral("value"));
        const QCborValue expires = record.value(QStringLiteral("expires"));
        const QCborValue secure = record.value(QStringLiteral("secure"));
        const QCborValue removed = record.value(QStringLiteral("removed"));
        QString domain, path;
        // Name and value must be CBOR byte strings, domain and path text, expires a non-negative
        // integer, and secure and removed booleans.
        if (!name.isByteArray() || !value.isByteArray() || !textField(record, QStringLiteral("domain"), &domain, error)
            || !textField(record, QStringLiteral("path"), &path, error) || !expires.isInteger() || expires.toInteger() < 0
            || !secure.isBool() || !removed.isBool()) {
            // A message already set by textField for domain or path is kept rather than replaced
            // by this general one.
            if (error && error->isEmpty())
                *error = QStringLiteral("a cookie with a missing or mistyped field");
            return false;
        }
        e.cookie = QNetworkCookie(name.toByteArray(), value.toByteArray());
        e.cookie.setDomain(domain);
        e.cookie.setPath(path);
        e.cookie.setSecure(secure.toBool());
        // An expires of 0 leaves the cookie a session cookie.
        if (expires.toInteger() > 0)
            e.cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expires.toInteger(), Qt::UTC));
        e.removed = removed.toBool();
        // A field that would end a jar line early could hand the cookie to another host.
        if (!QVReelgrabAdjuster::fitsJarLine(e.cookie)) {
            if (error)
                *error = QStringLiteral("a cookie that cannot be carried");
            return false;
        }
    } else if (kind == QLatin1String("carried")) {
        e.kind = Event::Carried;
        QVWebViewSniffing::Carried &c = e.carried;
        const QCborValue headers = record.value(QStringLiteral("headers"));
        // Sets *error, when given, and fails, for the checks that follow.
        auto refuse = [error](const QString &why) {
            if (error)
                *error = why;
            return false;
        };
        if (!textField(record, QStringLiteral("url"), &c.url, error) || !textField(record, QStringLiteral("frame"), &c.frame, error)
            || !textField(record, QStringLiteral("policy"), &c.policy, error))
            return false;
        // The count is checked before any header is read.
        if (!headers.isArray() || headers.toArray().size() > MaxCarriedHeaders)
            return refuse(QStringLiteral("field \"headers\" is not a list of at most %1 headers").arg(MaxCarriedHeaders));
        // Lengths are measured in UTF-8 bytes, not characters.
        const auto tooLong = [](const QString &text) { return text.toUtf8().size() > MaxCarriedBytes; };
        if (tooLong(c.url) || tooLong(c.frame) || tooLong(c.policy))
            return refuse(QStringLiteral("a request's record longer than %1 bytes").arg(MaxCarriedBytes));
        for (const QCborValue &header : headers.toArray()) {
            // toArray() of a non-array gives an empty array; the isArray test in the condition
            // still refuses such a header.
            const QCborArray pair = header.toArray();
            // An empty header name is refused, while an empty value is accepted.
            if (!header.isArray() || pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString() || pair.at(0).toString().isEmpty()
                || tooLong(pair.at(0).toString()) || tooLong(pair.at(1).toString()))
                return refuse(QStringLiteral("a request's header that is not a name and a value"));
            c.headers.append({pair.at(0).toString(), pair.at(1).toString()});
        }
    } else if (kind == QLatin1String("icon")) {
        e.kind = Event::Icon;
        const QCborValue png = record.value(QStringLiteral("png"));
        if (!png.isByteArray()) {
            if (error)
                *error = QStringLiteral("field \"png\" is not bytes");
            return false;
        }
        e.png = png.toByteArray();
    } else {
        // The unknown kind is echoed after passing through AddressMask::masked and is cut to 40
        // characters.
        if (error)
            *error = QStringLiteral("a record of unknown kind \"%1\"").arg(AddressMask::masked(kind).left(40));
        return false;
    }
    *event = e;
    return true;
}

} // namespace WebSnifferWire
