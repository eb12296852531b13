#pragma once

#include "reelgrab/QVMediaSniffer.h"

#include <QByteArray>
#include <QCborMap>
#include <QNetworkCookie>
#include <QString>

// Records between Reelgrab and its page-loading child (ReelgrabWebSniffer): each one is a
// 4-byte big-endian length followed by that many bytes of a CBOR map. The request goes to the
// child's standard input, the findings come back on its standard output.
namespace WebSnifferWire {

// One record; anything longer is a broken stream, never an allocation.
inline constexpr qint32 MaxRecordBytes = 1024 * 1024;
// Everything one run may write; a child that talks on and on is stopped.
inline constexpr qint64 MaxStreamBytes = 32 * 1024 * 1024;

// The child's program name, installed next to Reelgrab.
inline constexpr const char *ChildProgram = "ReelgrabWebSniffer";

struct Request
{
    QString pageUrl;
    QString userAgent;
    int seconds = 0; // the child ends itself after this long
    // A private folder of the helper's where the child may leave the bytes a page's service
    // worker answered its first player with; "" where none is given.
    QString bytesFolder = QString();
};

// What the child reports, in the order it happens.
struct Event
{
    // Progress: the page's own load progress in percent (in length). Settled: the page has
    // loaded and its network has been quiet for a while; nothing more is likely to come.
    // Cookie: the page's browser engine took or dropped a cookie; the addresses reported after
    // it were read with it. KeySystem: the page's player asked for a key system (Encrypted
    // Media Extensions), named in text: what it plays is protected. Elements: the document's
    // media elements in document order, with what each plays and whether it plays. Quiet: the
    // page has made its players (the Elements record before it tells what they do); later: short
    // waits a feeding player's file set are still to run, and a Quiet record follows once they
    // have (with the Elements record of the order they leave before it). Ready:
    // before any request, the browser has started and shown a blank page; it idles until asked.
    // WorkerBytes: the first player's address is answered by the page's service worker and not
    // by the server, or names what the page made itself (a blob: address): the bytes the page
    // gave are in a file of the request's folder (path), or could not be had (text says why);
    // told before the Quiet or Settled record.
    enum Kind { Response,
                Title,
                Icon,
                LoadFailed,
                Progress,
                Settled,
                Cookie,
                KeySystem,
                Elements,
                Quiet,
                Ready,
                WorkerBytes };
    Kind kind = Response;
    QString url = {};     // Response, WorkerBytes
    QString mime = {};    // Response, WorkerBytes
    qint64 length = -1;   // Response, WorkerBytes: bytes, -1 when unknown; Progress: percent
    QString ext = {};     // Response
    QString text = {};    // Title, LoadFailed, KeySystem; WorkerBytes: why they could not be had
    QByteArray png = {};  // Icon
    QByteArray head = {}; // Response, WorkerBytes: its first bytes (at most HeadBytes), when they were read
    QString path = QString(); // WorkerBytes: the file, a plain name inside the request's folder
    bool named = false;   // Response: an address the live document names that the page has not fetched
    QNetworkCookie cookie = QNetworkCookie(); // Cookie
    bool removed = false;                     // Cookie: dropped rather than taken
    bool later = false;                       // Quiet: told again once the page's late waits have run
    QList<QVWebViewSniffing::MediaElement> elements = {}; // Elements
};

// Cookie records one run may write: a page that sets cookies in a loop cannot flood the helper.
// Only cookies the engine's jar can hold travel (QVReelgrabAdjuster::fitsJarLine).
inline constexpr int MaxCookieEvents = 1000;

// Key-system records one run may write, and the longest name one carries.
inline constexpr int MaxKeySystemEvents = 16;
inline constexpr int MaxKeySystemLength = 200;

// Media elements one Elements record carries (the first in document order; the rest are
// left out), the longest address one names in UTF-8 bytes (a longer one travels as "": it is
// unknown), and the Elements records one run may write.
inline constexpr int MaxElements = 64;
inline constexpr int MaxElementAddressBytes = 8 * 1024;
inline constexpr int MaxElementsEvents = 256;

// How much of a response's start is read and passed on: enough for a playlist's first line or
// a manifest's root element behind an XML declaration and comments.
inline constexpr int HeadBytes = 1024;

QByteArray frame(const QCborMap &record);
QByteArray encodeRequest(const Request &request);
QByteArray encodeEvent(const Event &event);

// The outcome of looking at the front of a buffer.
enum class Take { NeedMore, Record, Broken };

// Takes one whole record off the front of buffer into *record. Broken (with *error) for a length
// that is negative or above MaxRecordBytes, or bytes that are not one CBOR map.
Take takeRecord(QByteArray &buffer, QCborMap *record, QString *error);

// Reads a record as a request or an event; false (with *error) when a field is missing or of
// the wrong type, or the kind is unknown.
bool decodeRequest(const QCborMap &record, Request *request, QString *error);
bool decodeEvent(const QCborMap &record, Event *event, QString *error);

} // namespace WebSnifferWire
