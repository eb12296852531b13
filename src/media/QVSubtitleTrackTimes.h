#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

// When each cue of a subtitle track shows, read from the track's packets with libavformat
// without decoding anything, so the track can be judged before a player is asked to show it:
// the player reads its subtitles through the same library, so these are the times it shows.
// QtCore only; run it off the window's thread: the whole file is read.
class QVSubtitleTrackTimes
{
public:
    struct Cue
    {
        qint64 fromMs = 0, toMs = 0, bytes = 0;
    };
    struct Track
    {
        QList<Cue> cues;  // at most the limit given
        qint64 total = 0; // packets of the track, counted on past the limit
        bool text = true; // text the renderer lays out; false for pictures
        QString error;    // empty when the track was read whole
        // Cues at a place in the file the reader gave a cue before them (SubViewer text: the
        // reader gives every cue the place 0). The player takes the place as a cue's identity
        // and draws only the first cue of each place.
        qint64 repeatedPlaces = 0;
    };
    // A track inside a media file; ffIndex: the stream's index in the file. A packet without a
    // length shows until the next one starts (the end of the file for the last). The other
    // streams are skipped while the file is read.
    static Track read(const QString &path, int ffIndex, qint64 limit);
    // A subtitle file's bytes, its kind probed from them and its name as the player probes it;
    // its first subtitle stream. Nothing else is opened: a kind that would open other files
    // or addresses (playlists, concatenations) cannot be read. Set stop to give the reading up.
    static Track readFile(const QByteArray &bytes, const QString &name, qint64 limit, const std::atomic<bool> *stop = nullptr);
    // The same file as SubStation text, each cue an event of its own at the times above:
    // decoded by the decoder the player uses for its kind, so the text, breaks and styles are
    // the ones it would draw. Text that is not UTF-8 is read as Latin-1, as the player does
    // when it cannot tell. Empty, with error set, when the file cannot be read or decoded.
    static QByteArray subStationText(const QByteArray &bytes, const QString &name, QString *error,
                                     const std::atomic<bool> *stop = nullptr);
};
