#pragma once

#include <QString>
#include <QStringList>

// How page addresses that the user pastes or drops are cleaned before they become downloads.
namespace DownloadURLRules {

// The first line of the text, without the blanks and unseen marks around it, when it starts
// with "http://" or "https://" (any case), or "http://" put before one that starts with
// "www."; empty otherwise.
QString formatMutiURL(const QString &text);
// Percent-escapes as UTF-8; characters legal in an address and "#" stay as they are.
QString escapedURL(const QString &address);
// Whether an address may be handed to the download queue: http or https with a host.
bool isDownloadableAddress(const QString &address);
// The paste road (the pasteboard's text, or what the paste window was given): cleaned,
// escaped, at least 9 characters and a downloadable address; empty when refused.
QString pastedAddress(const QString &pasteboardText);
// The drop road: cleaned without escaping, more than 8 characters, downloadable; empty when refused.
QString droppedAddress(const QString &text);

// Why the paste road takes no address from that text, in plain words; empty when it does, or
// when the text holds nothing but blanks.
QString pasteRefusal(const QString &pasteboardText);

// A count as the program's texts write it: "9,999".
QString countText(qint64 count);
// How many lines after the first of a pasted or dropped text hold an address of their own:
// what a paste, which takes the first address only, leaves out.
int otherAddressLines(const QString &text);
// Why the queue will not take an address, in plain words ("It is 65,536 characters long; an
// address may be at most 8,192."); empty when it will.
QString refusalReason(const QString &address);

// Why a file dropped where addresses are queued is not taken, in plain words: a folder, an
// empty file, a playlist saved on this computer, not a file (a socket, a FIFO), not found, too
// large or not text; the list downloads from the address of a web page. Empty for a file of
// addresses (readAddressFile), which is taken.
QString droppedFileReason(const QString &path);
// The local files of a dropped text (its "file:" lines, as paths) taken out of it: the rest
// keeps its other lines in their order.
QStringList takeLocalFiles(QString &text);

// A text file of page addresses a user dropped (saved from a browser or typed, one a line).
constexpr qint64 MaxAddressFileBytes = 1024 * 1024;
// As many addresses as one start of the program takes.
constexpr int MaxAddressesPerDrop = 1000;
struct AddressFile
{
    QStringList addresses; // the downloadable ones, in the file's order, each once
    QStringList notTaken;  // "name, line N — why" for a line that names an address the queue refuses
    QString why;           // why the file gives no address at all (droppedFileReason's words)
};
// Reads a dropped file as a list of addresses (UTF-8, or UTF-16 with its byte-order mark):
// blank lines and lines of other text (a title, a note) are passed by. A folder, an empty file,
// a playlist, a file larger than MaxAddressFileBytes or one that is not text gives none, with why.
AddressFile readAddressFile(const QString &path);

constexpr int MinimumAddressLength = 9;

} // namespace DownloadURLRules
