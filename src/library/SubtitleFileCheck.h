#pragma once

#include "media/QVSubtitleTrackTimes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

// Looks at a subtitle file before it reaches the player, as the player reads it: libavformat
// probes its kind from its bytes and name and reads its cues' times and sizes, as the player
// does before showing them (a second reading of our own would see other times). The player's
// subtitle renderer holds the whole file, lays out a cue's text in one piece and, for every
// picture, lays out all the cues shown at that moment together (on the main thread, in a time
// that grows with the square of their number): a file of tens of megabytes, a cue of a
// megabyte or thousands of cues on screen at once take gigabytes, or seconds for each picture.
// Such files, and files the reader cannot read, are refused with a reason the user can read.
// QtCore only; run it off the window's thread.
class SubtitleFileCheck
{
public:
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    // The text of one cue: about what a screen can show.
    static constexpr qint64 MaxCueBytes = 16 * 1024;
    static constexpr qint64 MaxCues = 100000;
    // Cues on screen at one moment, and their text together: the renderer lays all of them
    // out again for every picture (16 KB took about 70 ms a picture on a busy machine). A
    // moment may hold as much text as the largest cue.
    static constexpr qint64 MaxCuesAtOnce = 200;
    static constexpr qint64 MaxMomentBytes = 16 * 1024;

    enum class Verdict {
        Ok,
        Unreadable,    // missing, not a regular file, empty, a read error, or the player's reader cannot read it
        TooLarge,      // the file is larger than MaxFileBytes
        CueTooLong,    // a cue's text is longer than MaxCueBytes
        TooManyCues,   // more than MaxCues cues
        TooManyAtOnce, // more than MaxCuesAtOnce cues on screen at one moment
        MomentTooLong, // the cues of one moment hold more than MaxMomentBytes of text
    };
    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        // 1-based, in the order the reader gives them: the cue too long, where the count
        // passed, or the cue that made one moment too full.
        qint64 line = 0;
        QString reason; // for the user: which file and which bound; empty when Ok
        QString why;    // the bound or the kind of file alone, for callers that name the file their way
        bool ok() const { return verdict == Verdict::Ok; }
    };

    // judged, when given, receives the bytes that were judged (only when they pass): hand the
    // player those, and a file changed since cannot slip past. Cues the player would take for
    // one another (SubViewer's) come as SubStation text of the same cues, which it draws each. Setting stop gives a check
    // nobody waits for any more up (its result is then of no use).
    static Result check(const QString &path, QByteArray *judged = nullptr, const std::atomic<bool> *stop = nullptr);

    // One cue of a track, in milliseconds.
    using Cue = QVSubtitleTrackTimes::Cue;
    // The bounds on a track's cues: name is how the user knows it; total counts the cues the
    // track holds when fewer were read; a track of pictures has no text to bound.
    static Result checkCues(const QString &name, const QList<Cue> &cues, qint64 total, bool text = true);
    // The same bounds before subtitles are burned into a conversion (ffmpeg reads, holds and
    // lays out the file the same way): the reason for the row, or empty when the file may go.
    static QString conversionRefusal(const QString &path);
};
