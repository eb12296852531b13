#include "shell/URLEventDecoder.h"

#include "platform/AddressBlanks.h"
#include "platform/AddressMask.h"
#include "shell/GolobFun.h"
#include "shell/NSDataAdditions.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

const QLatin1String JsLogPrefix("jsLog://");
const QLatin1String PelqaPrefix("pelqa://");
// Splits one "key=value" pair from the next in the decoded request.
const QLatin1String PairSeparator("-QV-GUES-");
// Splits one play-list item from the next; each item is itself a run of pairs.
const QLatin1String ItemSeparator("-QV-ITEM-");
// Matched without regard to case anywhere in the decoded text; everything after it is the play
// list.
const QLatin1String PlaylistMarker("resolution=playlist-QV-GUES-");

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// True when each "%" has two hex digits after it. "a%2Fb" passes; "100%" and "%G1" fail, so
// parseURL() leaves such text undecoded.
bool hasOnlyValidEscapes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return false;
    }
    return true;
}

// Accepts the Base64 alphabet, the "=" padding and blanks, which decide whether a following line
// continues a wrapped request.
bool isBase64Only(QStringView line)
{
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/'
              || u == u'=' || AddressBlanks::isBlank(c.unicode())))
            return false;
    }
    return true;
}

// Strict UTF-8: invalid bytes give no text at all.
QString strictUtf8(const QByteArray &bytes, bool *ok)
{
    // Stateless, so each call starts fresh; hasError() reports any invalid sequence in the bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return *ok ? text : QString();
}

// Escapes what may not stand in an address; reserved characters, "#" and existing "%XX"
// escapes stay as they are.
QString escapeAddress(const QString &text)
{
    static const QByteArray keep = QByteArrayLiteral("!*'();:@&=+$,/?#[]~-._");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // An existing escape such as "%41" is copied as it is. A lone "%" is escaped to "%25", a
        // blank to "%20", and "é" to "%C3%A9".
        if (c == QLatin1Char('%') && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out.append(c);
            continue;
        }
        out.append(QString::fromLatin1(QUrl::toPercentEncoding(QString(c), keep)));
    }
    return out;
}

// An address longer than any page's is refused on every road, before it is stored or shaped.
QString boundedAddress(const QString &address)
{
    // An address exactly MaxAddressLength long is kept; one character more gives an empty string.
    return address.size() > URLEventDecoder::MaxAddressLength ? QString() : address;
}

// The item's own lower-case fields stay, with "null" values made empty, and capitalized ones are
// added. "Title" is percent-decoded and trimmed, and "Duration" is turned into a number of seconds
// by GolobFun. "PageUrl" is copied raw for decodePlaylist() to check.
QVariantMap playlistItem(const QString &itemText)
{
    QVariantMap item = URLEventDecoder::parseURLToDictionary(itemText, true);
    item.insert(QStringLiteral("Title"),
                URLEventDecoder::parseURL(item.value(QStringLiteral("title")).toString().trimmed()).trimmed());
    item.insert(QStringLiteral("Duration"),
                qint64(GolobFun::convertStringToTime(item.value(QStringLiteral("duration")).toString())));
    item.insert(QStringLiteral("PageUrl"), item.value(QStringLiteral("pageUrl")).toString());
    return item;
}

// text starts just after the play-list marker. Every play list sets Contents to 16. Without an
// item separator, the whole text is pairs naming the page; with one, the part before the first
// separator names the page and each later segment is an item.
void decodePlaylist(const QString &text, URLEventDecoder::Request &r)
{
    r.kind = URLEventDecoder::Kind::Playlist;
    r.params.insert(QStringLiteral("Contents"), 16);
    const qsizetype first = text.indexOf(ItemSeparator);
    r.hasItemMarker = first >= 0;
    if (!r.hasItemMarker) {
        r.pageUrl = boundedAddress(URLEventDecoder::parseURLToDictionary(text, true).value(QStringLiteral("pageUrl")).toString());
        return;
    }
    r.pageUrl = boundedAddress(
        URLEventDecoder::parseURLToDictionary(text.left(first), true).value(QStringLiteral("pageUrl")).toString());
    qsizetype from = first + ItemSeparator.size();
    // The "<=" lets a trailing empty segment count too. "h-QV-ITEM-a-QV-ITEM-" names two items,
    // and the empty second one is dropped because it has no address.
    while (from <= text.size()) {
        qsizetype next = text.indexOf(ItemSeparator, from);
        const QString part = text.mid(from, next < 0 ? -1 : next - from);
        ++r.namedItems;
        // Items past MaxPlaylistItems are counted as dropped without being parsed, which bounds
        // the work on a huge list.
        if (r.items.size() >= URLEventDecoder::MaxPlaylistItems) {
            ++r.droppedItems;
        } else {
            QVariantMap item = playlistItem(part);
            // An item's address passes the same checks as any single address.
            const QString address = URLEventDecoder::formatAddress(item.value(QStringLiteral("PageUrl")).toString());
            if (address.isEmpty()) {
                ++r.droppedItems;
            } else {
                item.insert(QStringLiteral("PageUrl"), address);
                r.items.append(item);
            }
        }
        if (next < 0)
            break;
        from = next + ItemSeparator.size();
    }
}

// The number at the start of a text ("720p" -> 720), saturating; 0 when there is none.
qint64 leadingInteger(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        ++i;
    qint64 value = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80; ++i) {
        // The guard ensures value * 10 + 9 still fits. A longer number saturates to the largest
        // qint64, or the smallest for a leading "-".
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + (t[i].unicode() - u'0');
    }
    // "-5x" gives -5, "abc" gives 0, and non-ASCII digits end the number.
    return negative ? -value : value;
}

} // namespace

// Each part is split at its first "=", so "a=1-QV-GUES-b=x=y" gives a "1" and b "x=y". Parts
// without "=" are skipped, and a repeated key keeps its last value.
QVariantMap URLEventDecoder::parseURLToDictionary(const QString &pairs, bool nullAsEmpty)
{
    QVariantMap dict;
    qsizetype from = 0;
    while (from <= pairs.size()) {
        const qsizetype next = pairs.indexOf(PairSeparator, from);
        const QString part = pairs.mid(from, next < 0 ? -1 : next - from);
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            QString value = part.mid(eq + 1);
            if (nullAsEmpty && value == QLatin1String("null"))
                value.clear();
            dict.insert(part.left(eq), value);
        }
        if (next < 0)
            break;
        from = next + PairSeparator.size();
    }
    return dict;
}

// Percent-decoding runs only when every escape is valid; otherwise the text goes on unchanged. The
// bytes are read as strict UTF-8, so "caf%C3%A9" gives "café". Failing that, they are read as
// Latin-1, one character per byte, so "%E9" gives "é".
QString URLEventDecoder::parseURL(const QString &text)
{
    QString resolved = text;
    if (hasOnlyValidEscapes(text)) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
        bool ok = false;
        const QString utf8 = strictUtf8(bytes, &ok);
        resolved = ok ? utf8 : QString::fromLatin1(bytes);
    }
    return GolobFun::replacePercentString(resolved);
}

QList<URLEventDecoder::Part> URLEventDecoder::parts(const QString &text)
{
    // Blanks inside an address are its own (escaped later); before another scheme or "www."
    // they part two addresses.
    static const QRegularExpression nextAddress(QStringLiteral("\\s+(?=[A-Za-z][A-Za-z0-9+.-]*://|www\\.)"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::UseUnicodePropertiesOption);
    QList<Part> out;
    const QStringList lines = text.split(AddressBlanks::lineBreak());
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Blanks before the line's first address part nothing: a paste gives them.
        for (const QString &piece : AddressBlanks::trimmed(lines.at(n)).split(nextAddress)) {
            const QString trimmed = AddressBlanks::trimmed(piece);
            // Empty pieces are dropped except as the first entry, so the list always holds at
            // least one part and its first entry is the first address, or empty.
            if (out.isEmpty() || !trimmed.isEmpty())
                out.append({trimmed, int(n + 1)});
        }
    }
    return out;
}

QString URLEventDecoder::formatAddress(const QString &text)
{
    QString line = parts(text.left(MaxAddressLength + 1)).value(0).text;
    if (line.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        line.prepend(QLatin1String("http://"));
    else if (!line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
             && !line.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {};
    const QString escaped = escapeAddress(line);
    if (escaped.size() < MinAddressLength || escaped.size() > MaxAddressLength)
        return {};
    const QUrl url(escaped, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return escaped;
}

// An empty result means the request has nothing to refuse, as with empty input, log markers and
// accepted requests.
QString URLEventDecoder::refusal(const Request &request)
{
    // Why formatAddress() refuses an address, in the order it checks.
    const auto addressRefusal = [](const QString &raw) -> QString {
        // Length is checked first, because formatAddress() would refuse an overlong address
        // without saying why.
        if (raw.size() > MaxAddressLength)
            return QStringLiteral("it is longer than %1 characters").arg(MaxAddressLength);
        if (!formatAddress(raw).isEmpty())
            return {};
        const QString line = parts(raw).value(0).text;
        const QRegularExpressionMatch scheme = QRegularExpression(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://")).match(line);
        if (scheme.hasMatch() && !line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            && !line.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return QStringLiteral("FennixPro downloads web pages (http://, https:// or www. addresses), not %1 addresses")
                .arg(scheme.captured(1).toLower());
        if (!scheme.hasMatch() && !line.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            return QStringLiteral("it is no web address: it does not start with http://, https:// or www.");
        return QStringLiteral("it is no valid web address (it names no host, or holds characters an address may not)");
    };
    // The page a request of the extension names, before the bound cut it.
    const auto namedPage = [&request] {
        // An empty pageUrl may be one that boundedAddress() cut, so the decoded pairs are read
        // again to recover the raw page and report its length.
        return request.pageUrl.isEmpty() ? parseURLToDictionary(request.decoded, false).value(QStringLiteral("pageUrl")).toString()
                                         : request.pageUrl;
    };
    switch (request.kind) {
    case Kind::Empty:
    case Kind::JsLog:
        return {};
    case Kind::Plain:
        return addressRefusal(request.text);
    case Kind::SinglePage:
    case Kind::Playlist: {
        if (request.decoded.isEmpty())
            return QStringLiteral("the browser extension's request could not be read");
        // A play list with items is refused only when none of its items survived; namedItems gives
        // the count the user sent.
        if (request.kind == Kind::Playlist && request.hasItemMarker) {
            if (request.items.isEmpty())
                return QStringLiteral("none of the %1 items of its play list is a web address FennixPro can download")
                    .arg(request.namedItems);
            return {};
        }
        const QString page = namedPage();
        if (page.isEmpty())
            return QStringLiteral("the browser extension's request names no page");
        if (const QString why = addressRefusal(page); !why.isEmpty())
            return (request.kind == Kind::Playlist ? QStringLiteral("the play list it names cannot be downloaded: ")
                                                   : QStringLiteral("the page it names cannot be downloaded: "))
                   + why;
        return {};
    }
    }
    return {};
}

// Walks the decoded text, stopping at whichever separator comes next, and names each known field
// once. Unknown names are only counted. The result reads, for example, "fields pageUrl, cookies
// and 1 other; page " followed by the masked page.
QString URLEventDecoder::logText(const Request &request)
{
    // Only names this format defines are written: a part a cookie value split off may have any
    // name, which is the value's own text.
    static const QLatin1StringView known[] = {QLatin1StringView("pageUrl"), QLatin1StringView("resolution"),
                                              QLatin1StringView("cookies"), QLatin1StringView("browser"),
                                              QLatin1StringView("title"), QLatin1StringView("duration")};
    QStringList named;
    int others = 0;
    const QString &text = request.decoded;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype pair = text.indexOf(PairSeparator, from);
        const qsizetype item = text.indexOf(ItemSeparator, from);
        // next is the nearer of the two separators, or -1 when neither follows.
        const qsizetype next = pair < 0 ? item : item < 0 ? pair
                                                          : qMin(pair, item);
        const QStringView part = QStringView(text).mid(from, next < 0 ? -1 : next - from);
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            const QStringView key = part.left(eq);
            const auto *name = std::find_if(std::begin(known), std::end(known), [&key](QLatin1StringView k) { return key == k; });
            if (name == std::end(known))
                ++others;
            else if (!named.contains(*name))
                named.append(*name);
        }
        if (next < 0)
            break;
        // The step past the separator uses the length of the one actually found.
        from = next + (next == pair ? PairSeparator.size() : ItemSeparator.size());
    }
    // items plus droppedItems counts every item the list named, kept or not.
    QString out = request.kind == Kind::Playlist
                      ? QStringLiteral("play list of %1 items, fields ").arg(request.items.size() + request.droppedItems)
                      : QStringLiteral("fields ");
    out += named.isEmpty() ? QStringLiteral("none") : named.join(QStringLiteral(", "));
    if (others > 0)
        out += QStringLiteral(" and %1 other").arg(others);
    out += QStringLiteral("; page ");
    out += request.pageUrl.isEmpty() ? QStringLiteral("none") : AddressMask::masked(request.pageUrl);
    return out;
}

URLEventDecoder::Request URLEventDecoder::decode(const QString &eventString)
{
    Request r;
    // The cut bounds every later step, the Base64 decoding included.
    r.text = eventString.left(MaxEventLength);
    // The log marker counts anywhere in the text, ahead of every other check.
    if (r.text.contains(JsLogPrefix)) {
        r.kind = Kind::JsLog;
        return r;
    }
    // A request of the extension is the whole address; "pelqa://" inside another address (in
    // its query, say) is part of that address, not a request any page could smuggle in. Blanks
    // around it are a paste's, and it ends with its Base64: a later line of other text, or a
    // further address after it, is no part of it (the decoder would skip its other characters
    // and take its letters in).
    const QStringList lines = r.text.split(AddressBlanks::lineBreak());
    // Only the first address of the first line can be a request.
    QString line = parts(lines.first()).value(0).text;
    if (!line.startsWith(PelqaPrefix, Qt::CaseInsensitive)) {
        // A blank argument (a launcher that passed an empty field) asks for nothing.
        r.kind = r.text.trimmed().isEmpty() ? Kind::Empty : Kind::Plain;
        r.pageUrl = boundedAddress(r.text);
        return r;
    }
    // Lines that hold nothing but Base64 continue it (a wrapped text), up to its padding.
    while (r.requestLines < lines.size() && !line.contains(QLatin1Char('=')) && isBase64Only(lines.at(r.requestLines)))
        line += lines.at(r.requestLines++);
    // Base64 never grows when decoded, so the cut above bounds the decoded text too.
    bool ok = false;
    // Bad Base64 or invalid UTF-8 leaves decoded empty, which refusal() reports as an unreadable
    // request.
    r.decoded = strictUtf8(NSDataAdditions::initWithBase64EncodedString(line.mid(PelqaPrefix.size())), &ok);
    const qsizetype marker = r.decoded.indexOf(PlaylistMarker, 0, Qt::CaseInsensitive);
    // An empty decoded text falls through to a single page whose pairs are all missing.
    if (!r.decoded.isEmpty() && marker >= 0) {
        decodePlaylist(r.decoded.mid(marker + PlaylistMarker.size()), r);
        return r;
    }
    r.kind = Kind::SinglePage;
    const QVariantMap pairs = parseURLToDictionary(r.decoded, false);
    r.pageUrl = boundedAddress(pairs.value(QStringLiteral("pageUrl")).toString());
    if (pairs.contains(QStringLiteral("cookies")))
        r.params.insert(QStringLiteral("Cookies"), pairs.value(QStringLiteral("cookies")));
    if (pairs.contains(QStringLiteral("browser")))
        r.params.insert(QStringLiteral("Browser"), pairs.value(QStringLiteral("browser")));
    if (pairs.contains(QStringLiteral("resolution"))) {
        const QString resolution = pairs.value(QStringLiteral("resolution")).toString();
        // Only an exact "MP3" sets Contents. Any other resolution becomes a Quality number, so
        // "1080p" gives 1080 and "best" gives 0.
        if (resolution == QLatin1String("MP3"))
            r.params.insert(QStringLiteral("Contents"), 4);
        else
            r.params.insert(QStringLiteral("Quality"), leadingInteger(resolution));
    }
    return r;
}
