#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

// What the region recorder and its capture tool Glintcap agree on. The recorder publishes a
// root under a name and starts the tool with that name as its one argument; the tool publishes
// a root of its own and announces its name with ScreenRecorderCtrDidStart. The recorder then
// sends the rectangle, the encoder block, the output file, and later start and stop.
namespace GlintcapProtocol {

// tool -> recorder; the object is the tool's root name (KeyedArchiver::archivedRootString).
inline constexpr const char *ScreenRecorderCtrDidStart = "screenRecorderCtrDidStart:";
// tool -> recorder: frames are being written; the object (archivedRootString) is the capture
// time of the file's first frame in ms since the epoch, where the take's clock starts.
inline constexpr const char *ScreenRecorderCtrDidCapture = "screenRecorderCtrDidCapture";
// tool -> recorder, before a take that was kept as it was written ends: the object
// (archivedRootString) says so in plain words. The file is then keptMatroskaPath() of the output
// file (RecordingFiles), and the reserved name stays empty.
inline constexpr const char *ScreenRecorderCtrDidKeep = "screenRecorderCtrDidKeep:";
// tool -> recorder, before a take ends saved under another name than the output file (that
// name was taken meanwhile): the object (archivedRootString) is the take's path.
inline constexpr const char *ScreenRecorderCtrDidSave = "screenRecorderCtrDidSave:";
// recorder -> tool
inline constexpr const char *SetCaptureRect = "setCaptureRect:";     // screen points, top-left origin
inline constexpr const char *SetEncodeParams = "setEncodeParams:";   // the raw encoder block
inline constexpr const char *SetOutputFile = "setOutputFile:";       // KeyedArchiver::archivedRootString
// Sent during the count-down: the tool starts taking frames now, so a busy machine's slow start
// of the capture is behind it when the take begins; what comes before the start is not the take.
// The object, when there is one (archivedRootString), is when the count-down is to end, in ms
// since the epoch.
inline constexpr const char *PrepareCapture = "prepareCapture";
// The take begins. The object, when there is one (archivedRootString), is that moment in ms
// since the epoch (the end of the count-down): the file starts there, or at the first frame
// when the capture began later. Without one it begins when the message arrives.
inline constexpr const char *StartCapture = "startCapture";
// The object, when there is one (archivedRootString), is the stop moment in ms since the
// epoch: the file ends there. Without one the tool ends it when the message arrives.
inline constexpr const char *StopCapture = "stopCapture";

// Exit codes of the tool.
enum ExitCode {
    Recorded = 0,
    Failed = 1,
    Usage = 2,
    NothingRecorded = 3, // stopped (or left) before the take began
    NoRoom = 4,          // the disk of the output file is full: nothing was recorded
};

// The tool's lines on standard error: "Glintcap: <plain words>", which the recorder may show
// (the last one says why a take failed), and "Glintcap (details): …" (what ffmpeg said), for
// the log alone.
inline constexpr const char *SayPrefix = "Glintcap: ";
inline constexpr const char *DetailsPrefix = "Glintcap (details): ";

// "<bundle id>:<pid><seconds>": the recorder's name for one recording.
QString connectionName(qint64 processId, double seconds);
// The name under which the tool publishes its root.
QString toolRootName(const QString &connectionName);

QByteArray archiveRect(const QRectF &rect);
// A null rectangle for anything that is not four finite numbers with a positive size.
QRectF unarchiveRect(const QByteArray &data);

} // namespace GlintcapProtocol
