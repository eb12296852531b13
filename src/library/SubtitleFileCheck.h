#pragma once

#include <QList>
#include <QString>

// Looks at an external subtitle file before it reaches the player. The player's subtitle
// renderer holds the whole file, lays out a cue's text in one piece and, for every picture, lays
// out all the cues shown at that moment together (on the main thread, in a time that grows with
// the square of their number): a file of tens of megabytes, a cue of thousands of lines, one
// line of a megabyte or thousands of cues on screen at once take gigabytes, or seconds for each
// picture. Such files are refused with a reason the user can read. The file's kind is told by
// what it holds, never by its name: a player reads SubStation text named ".srt" as SubStation.
// QtCore only.
class SubtitleFileCheck
{
public:
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxLineBytes = 16 * 1024;
    // The text of one cue of a SubRip or WebVTT file (the lines after its timing line).
    static constexpr qint64 MaxCueBytes = 16 * 1024;
    static constexpr qint64 MaxCues = 100000;
    // Cues on screen at one moment, and their text together: the renderer lays all of them
    // out again for every picture (16 KB took about 70 ms a picture on a busy machine). A
    // moment may hold as much text as the largest cue.
    static constexpr qint64 MaxCuesAtOnce = 200;
    static constexpr qint64 MaxMomentBytes = 16 * 1024;

    enum class Verdict {
        Ok,
        Unreadable,    // missing, not a regular file, or a read error
        TooLarge,      // the file is larger than MaxFileBytes
        LineTooLong,   // a line is longer than MaxLineBytes
        CueTooLong,    // a cue's text is longer than MaxCueBytes
        TooManyCues,   // more than MaxCues cues
        TooManyAtOnce, // more than MaxCuesAtOnce cues on screen at one moment
        MomentTooLong, // the cues of one moment hold more than MaxMomentBytes of text
    };
    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        // 1-based: the line too long, the cue's timing line, where the count passed, or the cue
        // that made one moment too full.
        qint64 line = 0;
        QString reason;  // for the user: which file and which bound; empty when Ok
        QString why;     // the bound or the kind of file alone, for callers that name the file their way
        bool ok() const { return verdict == Verdict::Ok; }
    };

    static Result check(const QString &path);

    // One cue of a track read elsewhere (a video's own subtitle track), in milliseconds.
    struct Cue
    {
        qint64 fromMs = 0, toMs = 0, bytes = 0;
    };
    // The same bounds on such a track: name is how the user knows it; total counts the cues
    // the track holds when fewer were read.
    static Result checkCues(const QString &name, const QList<Cue> &cues, qint64 total);
    // The same bounds before subtitles are burned into a conversion (ffmpeg holds and lays out
    // the file the same way): the reason for the row, or empty when the file may go.
    static QString conversionRefusal(const QString &path);
};
