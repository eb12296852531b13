#pragma once

#include "platform/FileLock.h"
#include "reelgrab/QVSniffingMediaSegment.h"

#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Turns the downloaded segment files of a task into its one target file: audio extraction,
// audio+video join or concatenation, through "ffmpeg" or SwiftcarryCmd. Runs on a worker
// thread; touches only the task's target, its own temporary names and its work folder.
class QVReelgrabPostProcessor
{
public:
    static constexpr qint64 MinOutputBytes = 1024;

    struct Job
    {
        QList<QVSniffingMediaSegment> segments; // each with its save path
        qint32 downloadContent = 2;
        QString target;
        // The target's name holds our empty placeholder, which the finished file replaces.
        // Otherwise the name was reserved hidden beside it: a file found there is another's.
        bool targetReserved = true;
        QString pageUrl;
        QString guid;               // names the concatenation list and temporary outputs
        QString currentSegmentPath; // the segment the engine finished last
        QString ffmpegPath;         // empty or missing file: not present
        QString swiftcarryPath;
        // Bytes the engine reported for a finished single segment; -1 when unknown. A file the
        // engine wrote straight into the target, whole, is the download however small it is.
        qint64 engineBytes = -1;
        // What a downloaded file's own boxes say of protection: the sentence for the user when
        // it is protected, else empty. Unset: nothing is judged.
        std::function<QString(const QString &path)> protectionOf;
    };

    struct Result
    {
        bool ok = false;            // the target exists with at least MinOutputBytes, or is the engine's whole file
        QString path;               // the file written: target, or a name with another extension
        QList<QStringList> runs;    // program followed by its arguments, for each tool run
        QString reason;             // when not ok and known: why, as a sentence for the user
        bool isProtected = false;   // a stream or the file made is protected (DRM); nothing of it is kept
        // Not ok because the disk had no room for the file: the download is whole, and the same
        // work succeeds once there is room.
        bool noRoom = false;
    };

    static Result run(const Job &job);
    // The helper stops: a tool running ends at once and its output is not named; none starts
    // after. A copy made in the helper itself runs to its end (it cannot be cut).
    static void stopTools();

    // The concatenation list text: one "file '<path>'" line per path, quoted for the concat demuxer.
    static QString concatList(const QStringList &paths);
    static QString concatListPath(const QString &guid);
    // Whether a file name has the form of a join's unfinished output: ".<name>.<task id>.part.<ext>".
    // With taskId, the task id it holds.
    static bool isLeftOverOutputName(const QString &fileName, QString *taskId = nullptr);
    // Removes from folder the unfinished join outputs whose writer is gone (a helper killed
    // beyond its own clean-up); one a live run still writes stays, as does an empty one (the
    // hidden placeholder that reserves a download's name), one named by a task of listedIds (a
    // listed download's own: its next run names or joins it), and every other file.
    // Answers the paths removed.
    static QStringList removeLeftOverOutputs(const QString &folder, const QStringList &listedIds = {});
    // "Where from" of a finished file (the xdg origin attribute), set only when it has none.
    static void setWhereFrom(const QString &path, const QString &pageUrl);

private:
    Job m_job;
    Result m_result;
    QByteArray m_toolSaid; // what the last tool wrote to its outputs
    QHash<QString, QString> m_movedTo; // a finished file's name, when another file had taken it

    explicit QVReelgrabPostProcessor(const Job &job) : m_job(job) {}
    void process();
    // True when the file at path is protected: the result says so, and a file of ours that
    // holds it (the target the engine wrote, a file a tool made) is emptied or removed.
    bool refuseProtected(const QString &path, bool ours);
    bool hasFfmpeg() const;
    // Gives a whole file its visible name, replacing no file that is not our placeholder: one
    // that took the name meanwhile stays, and the file takes the next free name.
    bool publish(const QString &from, const QString &to);
    bool hasSwiftcarry() const;
    // ffmpeg joining picture and sound (inputs and copy options), every sound packet kept.
    bool runJoin(const QStringList &inputs, const QString &output);
    // Runs a tool writing output through a temporary name; true when it exited 0 and left
    // at least MinOutputBytes, which then replace output.
    bool runTool(const QString &program, const QStringList &argsBeforeOutput, const QString &output,
                 const QStringList &argsAfterOutput = {});
    bool extractAudio(const QString &input, const QString &output);
    bool combineUsingSwiftcarry(const QString &output);
    // Joins picture pieces and sound pieces, each kind in order, into target.
    bool joinPieces(const QString &target);
    static bool writeConcatList(const QString &list, const QStringList &paths);
    // Joins paths in order into output with ffmpeg's concat demuxer.
    bool concatenate(const QStringList &paths, const QString &output);
    // A downloaded ISO stream whose initialization changes part way, cut into one file per
    // initialization beside it; empty when it has one (or is no ISO file).
    static QStringList splitAtInitSections(const QString &path);
    // copyStreams for one downloaded stream, cut where its initialization changes.
    bool copyStream(const QString &input, const QString &target, QString &finalPath);
    // Copies the streams of inputs into target's container without re-encoding; finalPath
    // becomes the file written (a Matroska name when MP4 cannot hold a stream). When no file
    // can be made, one input is kept under a ".ts" name and is the finished file.
    bool copyStreams(const QStringList &inputs, const QString &target, QString &finalPath);
    // Whether a file holding that container (by its bytes' extension) may keep a name ending so.
    static bool nameFits(const QString &held, const QString &suffix);
    // Moves the finished target to a free name with the extension of what it holds.
    static void renameToHeld(const QString &target, const QString &extension, QString &finalPath);
    // Puts a finished file at to (replacing the placeholder there), across file systems too.
    bool moveInto(const QString &from, const QString &to);
    // A new empty file beside target with that extension, named like target; empty on failure.
    static QString freeName(const QString &target, const QString &extension);
    QString temporaryOutput(const QString &output) const;
    // Creates the temporary output afresh and locks it for as long as the answer stays open
    // (not held when it cannot): the lock tells a later clean-up that its writer is alive.
    static FileLock holdOutput(const QString &temp);
    // Whether the file system holding path has (next to) no room left for a user's file.
    static bool lacksRoom(const QString &path);
};
