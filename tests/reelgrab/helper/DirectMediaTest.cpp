// Whether an address is the media file itself: its type, its name and its first bytes.
#include "reelgrab/DirectMedia.h"
#include "reelgrab/MediaFormatCode.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Literals with embedded NUL bytes need an explicit size, because building a QByteArray from a
// bare const char* stops at the first NUL; every header below with a zero byte goes through this
// helper or states its length.
QByteArray bytes(const char *data, int size) { return QByteArray(data, size); }

// Transport-stream packets: the sync byte every 188 bytes.
QByteArray tsPackets(int packets, bool brokenRhythm = false)
{
    // The filler byte differs from the sync byte, so the only sync bytes are the ones written at
    // each packet start.
    QByteArray b(188 * packets, '\x11');
    for (int i = 0; i < packets; ++i)
        b[188 * i] = '\x47';
    // Breaking the rhythm overwrites the second packet's sync byte, so a single packet cannot be
    // broken; tsPackets(2, true) gives 376 bytes with the sync byte at 0 and 0x12 at 188.
    if (brokenRhythm && packets > 1)
        b[188] = '\x12';
    return b;
}

} // namespace

// Each row gives decide() a declared type, a head of first bytes, a suggested file name and the
// address, and fixes the media verdict, format code and extension it must return.
TEST(DirectMedia, TypeNameAndMagicTable)
{
    const QByteArray mp4 = bytes("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24);
    const QByteArray mov = bytes("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20);
    const QByteArray oldMov = bytes("\0\0\0\x08" "wide\0\0\0\x10" "mdat", 16);
    const QByteArray webm = bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87", 18);
    const QByteArray mkv = bytes("\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska", 20);
    const QByteArray id3 = bytes("ID3\x04\0\0\0\0\0\x21", 10);
    const QByteArray mp3Frame = bytes("\xFF\xFB\x90\x64\0\0", 6);
    const QByteArray ogg = bytes("OggS\0\x02\0\0\0\0", 10);
    const QByteArray flv = bytes("FLV\x01\x05\0\0\0\x09", 9);
    // No explicit size is needed since the text has no NUL; the leading bytes and whitespace check
    // that markup is still found when it is not at offset 0.
    const QByteArray html = "\xEF\xBB\xBF\n  <!DOCTYPE html><html><body>";
    const QByteArray noise = bytes("\x13\x37\xC0\xDE\x99\x01\x02\x03\x04\x05", 10);
    // An empty head means the file was read and held nothing, unlike a nullptr head, which means
    // it could not be read; with a media name the empty head still counts as media.
    const QByteArray empty;
    // A single packet is enough to be taken as TS, while a broken second sync byte makes the rows
    // expect no media at all.
    const QByteArray ts3 = tsPackets(3), ts1 = tsPackets(1), tsBroken = tsPackets(2, true);
    const QByteArray json = "{\"error\":1}", playlist = "#EXTM3U\n";
    struct Case
    {
        const char *name;
        const char *type;
        const char *suggested; // the file name the answer gives
        // When the suggested name is empty, the last path segment of the address gives the name,
        // and its query is ignored, as in the film.webm?sig=a.b row.
        const char *url;
        const QByteArray *head; // nullptr: the first bytes could not be read
        // The expected verdict; where it is false, both the format and the extension must come
        // back empty.
        bool media;
        const char *format;    // "" for 0
        const char *extension;
    } cases[] = {
        // What the bytes say wins for a type that says nothing.
        {"octet-stream MP4", "application/octet-stream", "object", "http://h/object", &mp4, true, "mp4 ", "mp4"},
        {"no type QuickTime", "", "object", "http://h/object", &mov, true, "mov ", "mov"},
        {"old QuickTime box", "", "object", "http://h/object", &oldMov, true, "mov ", "mov"},
        {"no type WebM", "", "clip", "http://h/clip", &webm, true, "webm", "webm"},
        {"octet-stream Matroska", "application/octet-stream", "x.bin", "http://h/x.bin", &mkv, true, "mkv ", "mkv"},
        {"no type MPEG-TS", "", "seg", "http://h/seg", &ts3, true, "ts  ", "ts"},
        {"a single TS packet", "", "seg", "http://h/seg", &ts1, true, "ts  ", "ts"},
        {"broken TS rhythm is not TS", "", "seg", "http://h/seg", &tsBroken, false, "", ""},
        {"octet-stream ID3", "application/octet-stream", "song", "http://h/song", &id3, true, "mp3 ", "mp3"},
        {"binary/octet-stream MP3 frame", "binary/octet-stream", "a", "http://h/a", &mp3Frame, true, "mp3 ", "mp3"},
        {"no type Ogg", "", "a", "http://h/a", &ogg, true, "ogg ", "ogg"},
        {"text/plain FLV", "text/plain", "a.flv", "http://h/a.flv", &flv, true, "flv ", "flv"},
        {"force-download MP4", "application/force-download", "a", "http://h/a", &mp4, true, "mp4 ", "mp4"},
        // Bytes that say nothing: the name decides.
        {"octet-stream, media name", "application/octet-stream", "film.mp4", "http://h/film.mp4", &noise, true, "mp4 ", "mp4"},
        {"no type, name in the path with a query", "", "", "http://h/v/film.webm?sig=a.b", &noise, true, "webm", "webm"},
        {"suggested name beats the path", "", "movie.mkv", "http://h/get?id=3", &noise, true, "mkv ", "mkv"},
        {"empty file with a media name", "", "clip.mp4", "http://h/clip.mp4", &empty, true, "mp4 ", "mp4"},
        {"octet-stream, other name", "application/octet-stream", "data.bin", "http://h/data.bin", &noise, false, "", ""},
        // A page is a page.
        {"markup behind a media name", "application/octet-stream", "film.mp4", "http://h/film.mp4", &html, false, "", ""},
        {"JSON behind a media name", "", "film.mp4", "http://h/film.mp4", &json, false, "", ""},
        {"playlist bytes", "", "x", "http://h/x", &playlist, false, "", ""},
        {"text/html with media bytes", "text/html", "film.mp4", "http://h/film.mp4", &mp4, false, "", ""},
        {"other type with media name", "application/json", "film.mp4", "http://h/film.mp4", &mp4, false, "", ""},
        {"neutral type, bytes unreadable", "application/octet-stream", "film.mp4", "http://h/film.mp4", nullptr, false, "", ""},
        // A media type is media; its format comes from the table alone.
        {"video/mp4", "video/mp4", "x", "http://h/x", nullptr, true, "mp4 ", ""},
        {"video type in capitals", "VIDEO/MP4", "x.mp4", "http://h/x.mp4", nullptr, true, "mp4 ", "mp4"},
        {"type with parameters", " Audio/MP4; codecs=\"mp4a.40.2\"", "x", "http://h/x", nullptr, true, "mp4a", ""},
        {"neutral type with parameters", "Application/Octet-Stream; charset=binary", "o", "http://h/o", &webm, true, "webm", "webm"},
        {"audio/mpeg", "audio/mpeg", "x", "http://h/x", nullptr, true, "mp3 ", ""},
        {"audio type not in the table", "audio/ogg", "talk.ogg", "http://h/talk.ogg", nullptr, true, "", "ogg"},
    };
    for (const Case &c : cases) {
        // The row name goes into every failure message of this iteration, so a failing row can be
        // told apart in a loop of thirty.
        SCOPED_TRACE(c.name);
        const DirectMedia::Verdict v = DirectMedia::decide(QString::fromLatin1(c.type), c.head,
                                                           QString::fromLatin1(c.suggested), QString::fromLatin1(c.url));
        EXPECT_EQ(v.media, c.media);
        // An empty expected format means code 0, and fromString is not called for it;
        // four-character strings such as "mp4 " are padded to the code's full width.
        const quint32 format = *c.format ? MediaFormatCode::fromString(QString::fromLatin1(c.format)) : 0;
        // Both codes are compared through toString, so a mismatch prints readable format names
        // instead of raw integers.
        EXPECT_EQ(MediaFormatCode::toString(v.format).toStdString(), MediaFormatCode::toString(format).toStdString());
        // A media type alone sets the format but not the extension, so "video/mp4" with the name
        // "x" expects "" here, while "x.mp4" expects "mp4".
        EXPECT_EQ(v.extension.toStdString(), c.extension);
    }
}

// What a downloaded file holds, by its first bytes alone: the brand of an ISO file, the
// document type of a Matroska header, the frame after an ID3 tag.
TEST(DirectMedia, ContainerByFirstBytes)
{
    // Each EBML size is written as 0x80 | length in one byte, which holds only for lengths under
    // 128; for "webm" the inner header is 6 + 1 + 4 = 11 bytes and the whole result is 4 + 1 + 11
    // = 16 bytes plus what follows.
    const auto ebml = [](const QByteArray &docType, const QByteArray &after) {
        QByteArray header = QByteArray("\x42\x86\x81\x01\x42\x82", 6) + char(0x80 | docType.size()) + docType;
        return QByteArray("\x1A\x45\xDF\xA3", 4) + char(0x80 | header.size()) + header + after;
    };
    // The tag's last size byte equals the count of zero bytes after the header, so the frame
    // begins right where the tag ends: at offset 15 here, and at offset 12 in id3Mp3.
    QByteArray id3Adts = QByteArray("ID3\x04\0\0\0\0\0\x05", 10) + QByteArray(5, '\0') + QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7);
    QByteArray id3Mp3 = QByteArray("ID3\x03\0\0\0\0\0\x02", 10) + QByteArray(2, '\0') + QByteArray("\xFF\xFB\x90\x64", 4);
    // A tag reaching past the head (a cover picture) followed by ADTS sound.
    QByteArray bigTag = QByteArray("ID3\x04\0\0\0\0\x10\0", 10) + QByteArray(2048, '\0') + QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7);
    // Each row's head is checked twice, once as bytes in memory and once written to a file, and
    // both readings must give the same extension.
    const struct
    {
        const char *name;
        QByteArray head;
        const char *extension; // "" when the bytes announce nothing
    } cases[] = {
        {"MP4 of an audio brand", QByteArray("\0\0\0\x1C"
                                             "ftypM4A \0\0\x02\0M4A isom",
                                             24),
         "m4a"},
        {"MP4 of a video brand", QByteArray("\0\0\0\x18"
                                            "ftypiso5\0\0\x02\0iso5dash",
                                            24),
         "mp4"},
        {"WebM by its document type", ebml("webm", {}), "webm"},
        {"Matroska even when WebM is named after its header", ebml("matroska", "\x18\x53\x80\x67 webm"), "mkv"},
        {"a header without a document type", ebml({}, {}).left(12), "mkv"},
        {"Ogg", QByteArray("OggS\0\x02", 6), "ogg"},
        {"ADTS sound", QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7), "aac"},
        {"MP3 frame", QByteArray("\xFF\xFB\x90\x64", 4), "mp3"},
        {"ID3 before MP3", id3Mp3, "mp3"},
        {"ID3 before ADTS is no MP3", id3Adts, "aac"},
        {"FLV", QByteArray("FLV\x01\x05\0\0\0\x09", 9), "flv"},
        {"nothing known", QByteArray("\x13\x37\xC0\xDE", 4), ""},
    };
    // The directory and the file inside it are removed when dir goes out of scope; one file name
    // is reused, and Truncate clears the previous row's bytes.
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DirectMedia::ofBytes(c.head).extension.toStdString(), c.extension);
        QFile file(dir.filePath(QStringLiteral("f")));
        // ASSERT ends the test here, since ofFile on a file that was not written would judge stale
        // or absent bytes.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.head);
        file.close();
        EXPECT_EQ(DirectMedia::ofFile(file.fileName()).extension.toStdString(), c.extension);
    }
    // bigTag is judged apart from the table, because its ofFile and ofBytes answers differ on
    // purpose.
    QFile file(dir.filePath(QStringLiteral("tagged")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bigTag);
    file.close();
    // Reading the file has to follow the tag past the first HeadBytes to reach the ADTS frame
    // behind it.
    EXPECT_EQ(DirectMedia::ofFile(file.fileName()).extension, QStringLiteral("aac"));
    // Given only the head, where the tag leaves no frame in sight, the answer falls back to mp3.
    EXPECT_EQ(DirectMedia::ofBytes(bigTag.left(DirectMedia::HeadBytes)).extension, QStringLiteral("mp3"));
}

// A downloaded file that is no media is refused by what its first bytes are; a head of a
// container, or of bytes no container of ours opens but that are no text, is not.
TEST(DirectMedia, WhatADownloadedFileHoldsInsteadOfMedia)
{
    // The head ends inside a letter of two bytes.
    const QByteArray longText = QByteArray(DirectMedia::HeadBytes - 1, 'a') + QByteArray::fromHex("c3a9") + "bc";
    const struct
    {
        const char *name;
        QByteArray bytes;
        // Chooses whether the refusal speaks of "the sound" or "the video"; it does not change
        // which bytes are refused.
        bool audio;
        const char *reason; // "" when it may be media
    } cases[] = {
        {"nothing", QByteArray(), false, "The server sent an empty file instead of the video"},
        {"a page", "<!DOCTYPE html><html></html>", false, "The server sent a web page instead of the video"},
        {"a page after a mark and blanks", "\xEF\xBB\xBF \r\n<html>", true, "The server sent a web page instead of the sound"},
        {"XML", "<?xml version=\"1.0\"?><Error>AccessDenied</Error>", false, "The server sent a web page instead of the video"},
        {"JSON", "{\"error\":403}", false, "The server sent text instead of the video"},
        {"text with accents", "Acc\xC3\xA8s refus\xC3\xA9\n", false, "The server sent text instead of the video"},
        {"text longer than the head, a letter cut at its end", longText, false, "The server sent text instead of the video"},
        {"an MP4 head", QByteArray("\0\0\0\x18"
                                   "ftypisom",
                                   12)
                            + QByteArray(2000, 'x'),
         false, ""},
        {"an MP3 frame, then text", QByteArray("\xFF\xFB\x90\x64", 4) + "text", true, ""},
        {"unknown binary", QByteArray("\x13\x37\xC0\xDE", 4) + QByteArray(100, 'a'), false, ""},
        {"text with a NUL", QByteArray("abc\0def", 7), false, ""},
        {"Latin-1 that is no UTF-8", "caf\xE9 ferm\xE9", false, ""},
    };
    // As in the previous test, one truncated file is rewritten for each row.
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QStringLiteral("f")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // An empty refusal means the bytes may be media, so binary content that no container
        // opens, or Latin-1 text that is not UTF-8, is let through.
        EXPECT_EQ(DirectMedia::refusalOfFile(file.fileName(), c.audio).toStdString(), c.reason);
    }
    // A file that does not exist gives no refusal at all, not the empty-file reason that a
    // zero-byte file gets.
    EXPECT_EQ(DirectMedia::refusalOfFile(dir.filePath(QStringLiteral("missing")), false).toStdString(), "");
}
