/*
 * Tells whether fetched bytes, a downloaded file, a name or a MIME type mark a media file, and
 * which container it is. decide combines the others: it rejects a head that bytesArePage takes for
 * a page and trusts a media type through formatForMime. For a neutral type it falls through
 * ofBytes, then ofName on the suggested name, then ofName on the URL's path. ofBytes matches
 * signatures in a fixed order and steps over an ID3 tag by recursion; ofFile does the same from
 * disk, and refusalOfFile builds on ofFile. Every function is static and keeps no state beyond its
 * constant tables.
 */
#include "reelgrab/DirectMedia.h"

#include "reelgrab/MediaFormatCode.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// True only when the head is long enough to hold all length bytes at offset, so a short head never
// matches and is never read past its end.
bool at(const QByteArray &b, qsizetype offset, const char *magic, qsizetype length)
{
    return b.size() >= offset + length && std::memcmp(b.constData() + offset, magic, size_t(length)) == 0;
}

// Reads the byte unsigned, so shifts and mask tests see 0..255 rather than a negative char.
quint8 byte(const QByteArray &b, qsizetype i) { return quint8(b.at(i)); }

// The array reference makes code exactly four characters plus the terminator at compile time.
DirectMedia::Verdict media(const char (&code)[5], const char *extension)
{
    return {true, MediaFormatCode::make(code), QString::fromLatin1(extension)};
}

// Sync byte 0x47 at the start of every 188-byte packet the head holds.
bool transportStream(const QByteArray &b)
{
    // Fewer bytes than one packet show no rhythm, so they are refused.
    if (b.size() < 188)
        return false;
    // Checks offsets 0, 188, 376 and so on: a full 1024-byte head gives six sync bytes, and the
    // partial last packet is judged by its first byte alone.
    for (qsizetype i = 0; i < b.size(); i += 188)
        if (byte(b, i) != 0x47)
            return false;
    return true;
}

// An MPEG audio frame header: eleven set sync bits, a version, a layer and a bit rate that exist.
bool mpegAudioFrame(const QByteArray &b)
{
    if (b.size() < 4 || byte(b, 0) != 0xFF || (byte(b, 1) & 0xE0) != 0xE0)
        return false;
    // version and layer are two-bit fields of byte 1; rate is the top four bits of byte 2.
    const int version = (byte(b, 1) >> 3) & 3, layer = (byte(b, 1) >> 1) & 3, rate = byte(b, 2) >> 4;
    // Refuses version 1, layer 0, rate indexes 0 and 15, and a value of 3 in the two bits above
    // the lowest two of byte 2.
    return version != 1 && layer != 0 && rate != 0 && rate != 15 && ((byte(b, 2) >> 2) & 3) != 3;
}

bool adtsFrame(const QByteArray &b)
{
    // The mask keeps twelve sync bits plus the two layer bits, which must be zero, so no header
    // passes both this test and mpegAudioFrame; the four-bit index in byte 2 must be below 13.
    return b.size() >= 7 && byte(b, 0) == 0xFF && (byte(b, 1) & 0xF6) == 0xF0 && ((byte(b, 2) >> 2) & 0xF) < 13;
}

// The DocType of a Matroska file's EBML header ("webm", "matroska"); empty when the head does
// not hold it.
QByteArray matroskaDocType(const QByteArray &b)
{
    // Element sizes are variable-length integers: the first set bit gives the length.
    const auto vint = [&](qsizetype &i, quint64 &value) {
        // Returns false rather than reading past the head; i is left unchanged on any failure.
        if (i >= b.size())
            return false;
        const quint8 first = byte(b, i);
        int length = 1;
        // Counts leading zero bits to find the length: a first byte of 0x81 gives 1, and 0x42
        // gives 2.
        while (length <= 8 && !(first & (0x80 >> (length - 1))))
            ++length;
        // A zero first byte (no set bit in eight) or a number running past the head is refused.
        if (length > 8 || i + length > b.size())
            return false;
        // The marker bit is masked off: 0x81 yields 1; 0x42 followed by 0x86 yields 0x02, then
        // 0x0286.
        value = first & (0xFF >> length);
        for (int k = 1; k < length; ++k)
            value = (value << 8) | byte(b, i + k);
        i += length;
        return true;
    };
    // Skips the four signature bytes that ofBytes has already matched; the header's size follows
    // them.
    qsizetype i = 4;
    quint64 headerSize = 0;
    if (!vint(i, headerSize))
        return {};
    // The walk stops at the header's end, the head's end or 4096 bytes, whichever comes first, so
    // a huge declared size cannot send it off the buffer.
    const qsizetype end = std::min<qsizetype>(b.size(), i + qsizetype(std::min<quint64>(headerSize, 4096)));
    while (i + 2 < end) {
        // Every element of the header has a two-byte ID.
        const quint16 id = quint16((byte(b, i) << 8) | byte(b, i + 1));
        i += 2;
        quint64 size = 0;
        // A size reaching past the end means a cut-off or foreign header, and the search gives up.
        if (!vint(i, size) || size > quint64(end - i))
            return {};
        // Lower-cased so that ofBytes can compare it with "webm" whatever case the file uses.
        if (id == 0x4282)
            return b.mid(i, qsizetype(size)).toLower();
        // Any other header element is skipped whole by its size.
        i += qsizetype(size);
    }
    return {};
}

} // namespace

qsizetype DirectMedia::id3TagSize(const QByteArray &b)
{
    if (!at(b, 0, "ID3", 3) || b.size() < 10)
        return 0;
    // A synchsafe size: seven bits a byte; a footer of ten more bytes when its flag is set.
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i) {
        // A byte with its top bit set is not synchsafe, so the tag is taken as absent rather than
        // sized wrongly.
        if (byte(b, i) & 0x80)
            return 0;
        // Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the tag takes 267 bytes, or
        // 277 with the footer flag in byte 5.
        size = (size << 7) | byte(b, i);
    }
    return 10 + size + ((byte(b, 5) & 0x10) ? 10 : 0);
}

DirectMedia::Verdict DirectMedia::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // When the ID3 tag is as long as this head or longer, ofBytes would see only tag bytes, so the
    // file is read again from the tag's end, and that head decides when it shows media.
    const QByteArray head = file.read(HeadBytes);
    // A tag with a cover picture reaches past the head: the first frame after it decides.
    if (const qsizetype tag = id3TagSize(head); tag >= head.size() && file.seek(tag))
        if (const Verdict next = ofBytes(file.read(HeadBytes)); next.media)
            return next;
    // This is also the fallback when the bytes after a long tag show nothing: a head opening with
    // a tag still gives mp3.
    return ofBytes(head);
}

QString DirectMedia::typeEssence(const QString &type)
{
    const QString t = type.trimmed();
    qsizetype end = 0;
    // The essence ends at the first ';' or blank; an empty or blank type gives an empty string.
    while (end < t.size() && t.at(end) != u';' && !t.at(end).isSpace())
        ++end;
    return t.left(end).toLower();
}

bool DirectMedia::isNeutralType(const QString &mime)
{
    const QString m = typeEssence(mime);
    // The empty string is in the list, so a missing type counts as neutral and is left to the
    // bytes.
    for (const char *neutral : {"", "application/octet-stream", "binary/octet-stream", "application/x-octet-stream",
                                "application/binary", "application/unknown", "application/force-download",
                                "application/download", "application/x-download", "text/plain"})
        if (m == QLatin1String(neutral))
            return true;
    return false;
}

DirectMedia::Verdict DirectMedia::ofBytes(const QByteArray &b)
{
    // A box named ftyp at offset 4: the brand at offset 8 picks the container, and any other brand
    // is taken as MP4.
    if (at(b, 4, "ftyp", 4)) {
        if (at(b, 8, "qt  ", 4))
            return media("mov ", "mov");
        if (at(b, 8, "M4A ", 4) || at(b, 8, "M4B ", 4))
            return media("mp4a", "m4a");
        if (at(b, 8, "3g", 2))
            return media("3gp ", "3gp");
        return media("mp4 ", "mp4");
    }
    // Older QuickTime files open with another top-level box.
    const quint32 boxSize = b.size() >= 4 ? (quint32(byte(b, 0)) << 24) | (byte(b, 1) << 16) | (byte(b, 2) << 8) | byte(b, 3) : 0;
    // Besides the box name, the size must be 1 or at least 8, so bytes that only happen to spell
    // one of these names with a size of 0 or 2 to 7 are not taken as QuickTime.
    for (const char *box : {"moov", "mdat", "wide", "free", "skip"})
        if (at(b, 4, box, 4) && (boxSize == 1 || boxSize >= 8))
            return media("mov ", "mov");
    if (at(b, 0, "\x1A\x45\xDF\xA3", 4))
        return matroskaDocType(b) == "webm" ? media("webm", "webm") : media("mkv ", "mkv");
    if (at(b, 0, "FLV\x01", 4))
        return media("flv ", "flv");
    if (at(b, 0, "OggS", 4))
        return media("ogg ", "ogg");
    if (at(b, 0, "fLaC", 4))
        return media("flac", "flac");
    if (at(b, 0, "RIFF", 4) && at(b, 8, "AVI ", 4))
        return media("avi ", "avi");
    if (at(b, 0, "RIFF", 4) && at(b, 8, "WAVE", 4))
        return media("wav ", "wav");
    if (at(b, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8))
        return media("wmv ", "wmv");
    if (at(b, 0, "\x00\x00\x01\xBA", 4))
        return media("mpeg", "mpg");
    // Tested after the fixed signatures because it rests only on the sync-byte rhythm.
    if (transportStream(b))
        return media("ts  ", "ts");
    if (at(b, 0, "ID3", 3)) {
        // The tag says nothing of the sound after it: that frame does, when the head reaches it.
        const qsizetype after = id3TagSize(b);
        // A result of 0 means an unreadable tag size; one at or beyond the head's end means the
        // frame is not in these bytes.
        if (after > 0 && after < b.size()) {
            const Verdict next = ofBytes(b.mid(after));
            if (next.media)
                return next;
        }
        return media("mp3 ", "mp3");
    }
    // MPEG audio and ADTS both begin with 0xFF and differ in the layer bits.
    if (mpegAudioFrame(b))
        return media("mp3 ", "mp3");
    if (adtsFrame(b))
        return media("aac ", "aac");
    // The default verdict: not media, format 0, no extension.
    return {};
}

bool DirectMedia::bytesArePage(const QByteArray &b)
{
    // A UTF-8 byte-order mark and the leading blanks are skipped, so the first real character
    // decides.
    qsizetype i = at(b, 0, "\xEF\xBB\xBF", 3) ? 3 : 0;
    while (i < b.size() && QByteArrayView(" \t\r\n").contains(b.at(i)))
        ++i;
    // An empty or all-blank head is no page.
    if (i >= b.size())
        return false;
    const char c = b.at(i);
    return c == '<' || c == '{' || c == '[' || b.mid(i, 7) == "#EXTM3U";
}

QString DirectMedia::refusalOfFile(const QString &path, bool audio)
{
    QFile file(path);
    // A file that cannot be opened gets no sentence.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(HeadBytes);
    const QString what = audio ? QStringLiteral("the sound") : QStringLiteral("the video");
    if (head.isEmpty())
        return QStringLiteral("The server sent an empty file instead of %1").arg(what);
    // Tested after the empty case, so an empty file gets its own sentence; media anywhere ofFile
    // finds it leaves the download standing.
    if (ofFile(path).media)
        return {};
    qsizetype i = at(head, 0, "\xEF\xBB\xBF", 3) ? 3 : 0;
    while (i < head.size() && QByteArrayView(" \t\r\n").contains(head.at(i)))
        ++i;
    // Only '<' is called a web page here; a head opening with '{' or '[' goes on to the text test.
    if (i < head.size() && head.at(i) == '<')
        return QStringLiteral("The server sent a web page instead of %1").arg(what);
    // Text: every byte printable or a line's blank, and the whole valid UTF-8 (a head cut in
    // the middle of a character is text still).
    const bool printable = std::all_of(head.begin(), head.end(), [](char c) {
        const quint8 b = quint8(c);
        // Bytes from 0x80 up pass, and the decode below judges them; a NUL or other control byte
        // makes the head data rather than text.
        return b >= 0x20 ? b != 0x7F : (b == '\t' || b == '\n' || b == '\r' || b == '\f');
    });
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // A full head may end inside a multi-byte character, which a stateless decoder reports as an
    // error; dropping three bytes removes any such tail, since a UTF-8 character is at most four
    // bytes. A short head is the whole file and is decoded whole.
    const QString decoded = utf8.decode(head.size() < HeadBytes ? head : head.left(head.size() - 3));
    if (printable && !decoded.isNull() && !utf8.hasError())
        return QStringLiteral("The server sent text instead of %1").arg(what);
    return {};
}

DirectMedia::Verdict DirectMedia::ofName(const QString &nameOrPath)
{
    // Only the last path segment counts: "a.b/clip.MP4" gives "mp4", and a segment without a dot
    // gives an empty suffix and no match.
    const QString ext = QFileInfo(nameOrPath.section(u'/', -1)).suffix().toLower();
    static const struct
    {
        const char *extension;
        const char *code;
    } names[] = {{"mp4", "mp4 "},  {"m4v", "mp4 "}, {"m4a", "mp4a"}, {"mov", "mov "}, {"flv", "flv "},
                 {"webm", "webm"}, {"mkv", "mkv "}, {"avi", "avi "}, {"mpeg", "mpeg"}, {"mpg", "mpeg"},
                 {"mp3", "mp3 "},  {"wav", "wav "}, {"ts", "ts  "},  {"3gp", "3gp "}, {"ogg", "ogg "},
                 {"ogv", "ogg "},  {"oga", "ogg "}, {"aac", "aac "}, {"wmv", "wmv "}, {"opus", "ogg "},
                 {"flac", "flac"}};
    // The name's own extension is returned with the code, e.g. "m4v" with the MP4 code.
    for (const auto &n : names)
        if (ext == QLatin1String(n.extension))
            return {true, MediaFormatCode::fromString(QString::fromLatin1(n.code)), ext};
    return {};
}

quint32 DirectMedia::formatForMime(const QString &mime)
{
    static const QHash<QString, const char *> table{
        {QStringLiteral("video/flv"), "flv "},           {QStringLiteral("video/x-flv"), "flv "},
        {QStringLiteral("binary/octet-stream"), "mp4 "}, {QStringLiteral("video/mp4"), "mp4 "},
        {QStringLiteral("audio/mpeg"), "mp3 "},          {QStringLiteral("audio/x-mpeg"), "mp3 "},
        {QStringLiteral("application/x-octet-stream"), "mp3 "}, {QStringLiteral("application/octet-stream"), "mp4 "},
        {QStringLiteral("video/"), "flv "},              {QStringLiteral("text/plain"), "flv "},
        {QStringLiteral("video/x-msvideo"), "avi "},     {QStringLiteral("audio/x-wav"), "wav "},
        {QStringLiteral("video/mpeg"), "mpeg"},          {QStringLiteral("video/quicktime"), "mov "},
        {QStringLiteral("flv-application/octet-stream"), "flv "},
        {QStringLiteral("application/x-rhapsodycontent"), "mp3 "}, {QStringLiteral("audio/mp4"), "mp4a"}};
    // An exact lookup on the essence: parameters are dropped, but the key "video/" matches only
    // that literal type.
    const auto it = table.constFind(typeEssence(mime));
    return it == table.constEnd() ? 0 : MediaFormatCode::fromString(QString::fromLatin1(*it));
}

bool DirectMedia::isMediaType(const QString &mime)
{
    const QString m = typeEssence(mime);
    // "video" may stand anywhere in the type, while sound needs the "audio/" prefix.
    return m.contains(QLatin1String("video")) || m.startsWith(QLatin1String("audio/"));
}

DirectMedia::Verdict DirectMedia::decide(const QString &mime, const QByteArray *head, const QString &suggestedName,
                                         const QString &url)
{
    // A playlist or manifest is what it holds, whatever type it is sent with.
    if (head && bytesArePage(*head))
        return {};
    // The format is 0 for a media type missing from the table, and the extension comes only from
    // the suggested name.
    if (isMediaType(mime)) // the format is the table's alone: the type is what the server vouches for
        return {true, formatForMime(mime), ofName(suggestedName).extension};
    // A type that is neither media nor neutral is a page, and so is a neutral type whose head was
    // not fetched.
    if (!isNeutralType(mime) || !head)
        return {};
    // Bytes come before names: a file named .mp4 whose head shows WebM is WebM.
    if (const Verdict v = ofBytes(*head); v.media)
        return v;
    if (const Verdict v = ofName(suggestedName); v.media)
        return v;
    // Last comes the address's path without its query.
    return ofName(QUrl(url).path());
}
