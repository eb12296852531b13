#pragma once

#include <QString>

// Looks at an external subtitle file before it reaches the player. The player's subtitle
// renderer holds the whole file and lays out a cue's text in one piece: a file of tens of
// megabytes, a cue of thousands of lines or one line of a megabyte takes gigabytes or minutes
// on the main thread. Such files are refused with a reason the user can read. QtCore only.
class SubtitleFileCheck
{
public:
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxLineBytes = 16 * 1024;
    // The text of one cue of a SubRip or WebVTT file (the lines after its timing line).
    static constexpr qint64 MaxCueBytes = 16 * 1024;
    static constexpr qint64 MaxCues = 100000;

    enum class Verdict {
        Ok,
        Unreadable,  // missing, not a regular file, or a read error
        TooLarge,    // the file is larger than MaxFileBytes
        LineTooLong, // a line is longer than MaxLineBytes
        CueTooLong,  // a cue's text is longer than MaxCueBytes
        TooManyCues, // more than MaxCues cues
    };
    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        qint64 line = 0; // 1-based: the line too long, the cue's timing line, or where the count passed
        QString reason;  // for the user: which file and which bound; empty when Ok
        QString why;     // the bound or the kind of file alone, for callers that name the file their way
        bool ok() const { return verdict == Verdict::Ok; }
    };

    static Result check(const QString &path);
    // The same bounds before subtitles are burned into a conversion (ffmpeg holds and lays out
    // the file the same way): the reason for the row, or empty when the file may go.
    static QString conversionRefusal(const QString &path);
};
