#pragma once

#include <QByteArray>
#include <QString>

// Whether an address is a media file itself, from what its answer, its name and its first
// bytes say. Storage servers send media as "application/octet-stream" or with no type at all,
// so the type alone would send such a file to the page sniffer, which finds nothing in it.
class DirectMedia
{
public:
    // Enough to see a transport stream's packet rhythm and a Matroska document type.
    static constexpr int HeadBytes = 1024;

    struct Verdict
    {
        bool media = false;
        quint32 format = 0;  // four-character code; 0 when nothing says which
        QString extension;   // the file's extension when the bytes or the name tell it; else empty
    };

    // A type as compared everywhere: without parameters (before any ';' or blank), trimmed,
    // lower-cased. "Video/MP4; codecs=avc1" and "video/mp4 profiles='cmfc'" are "video/mp4".
    static QString typeEssence(const QString &type);
    // Media type of a direct download by its MIME type's essence; 0 when not in the table.
    static quint32 formatForMime(const QString &mime);
    // A type that names video or sound.
    static bool isMediaType(const QString &mime);
    // A type that says nothing about the content: only the bytes or the name can tell.
    static bool isNeutralType(const QString &mime);
    // The format the first bytes of a file announce; 0 when they announce none.
    static Verdict ofBytes(const QByteArray &head);
    // The same for a downloaded file: what it holds, whatever its name says.
    static Verdict ofFile(const QString &path);
    // Bytes an ID3v2 tag at the head takes, header and footer included; 0 when there is none.
    static qsizetype id3TagSize(const QByteArray &head);
    // Markup, a playlist or JSON: something the page sniffer reads.
    static bool bytesArePage(const QByteArray &head);
    // Why a downloaded file is not the media it was fetched as, for the user: it is empty, or its
    // first bytes are a web page, data or plain text and no container. Empty when it may be
    // media: a head no container of ours opens but that is no text stays the server's word.
    // audio: the download is of the sound alone.
    static QString refusalOfFile(const QString &path, bool audio);
    // By the extension of a file name or an address's path; not media when it is not one of ours.
    static Verdict ofName(const QString &nameOrPath);
    // The whole decision. First bytes that open a page or playlist make it a page whatever the
    // type says; else a media type is media (format from the table); a neutral type is decided
    // by the first bytes, then by the name; any other type is a page.
    // head: the first bytes, fetched for a neutral or media type; without them a neutral type is a page.
    static Verdict decide(const QString &mime, const QByteArray *head, const QString &suggestedName, const QString &url);
};
