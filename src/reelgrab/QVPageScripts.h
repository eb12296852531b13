#pragma once

#include <QString>

// The scripts the page-loading road runs in its page, from resources/reelgrab (built in). Each
// answer is a whole script for QWebEnginePage::runJavaScript or a QWebEngineScript.
namespace QVPageScripts {

// Put into every frame of the page as its document is made: keeps the players, tells of media
// events and gives the readers below what each <video> and <audio> plays.
QString pageMedia();
// Put in before the page's own scripts: tells which key systems its player asks for.
QString keySystems();
// The addresses the live document names (ReadDocument in QVWebPageSniffer).
QString readDocument();
// The page's media elements in document order.
QString readElements();
// [what may still make, move or start a player, the media elements, the late waits still to
// run]; watch: whether to watch the late waits now pending.
QString readQuiet(bool watch);
// For a developer's log: what holds the page from being told quiet.
QString readHolding();
// Starts reading the page's own fetch of url into a slot under key, at most cap bytes.
QString workerBytesStart(const QString &url, const QString &key, qint64 cap);
// Takes what came into the slot under key since piece from, at most most bytes.
QString workerBytesTake(const QString &key, int from, int most);

// text as a script's string literal, whatever it holds.
QString literal(const QString &text);

} // namespace QVPageScripts
