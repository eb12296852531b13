#pragma once

#include <QList>
#include <QString>

// When each cue of a subtitle track inside a media file shows, read from the track's packets
// without decoding anything, so the track can be judged before a player is asked to show it.
// The other streams are skipped while the file is read. QtCore only; run it off the window's
// thread: the whole file is read.
class QVSubtitleTrackTimes
{
public:
    struct Cue
    {
        qint64 fromMs = 0, toMs = 0, bytes = 0;
    };
    struct Track
    {
        QList<Cue> cues; // at most the limit given
        qint64 total = 0; // packets of the track, counted on past the limit
        QString error;    // empty when the file was read
    };
    // ffIndex: the stream's index in the file. A packet without a length shows until the next
    // one starts (the end of the file for the last).
    static Track read(const QString &path, int ffIndex, qint64 limit);
};
