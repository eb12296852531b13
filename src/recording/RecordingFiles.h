#pragma once

#include <QDateTime>
#include <QString>

// The files a recording leaves: which reported file the program may take over, and the
// date-time name it gets. Plain functions; any thread.
namespace RecordingFiles {

// "yyyy-MM-dd HH-mm-ss": the name of a recording, in the user's time zone.
constexpr const char *DateFormat = "yyyy-MM-dd HH-mm-ss";

// Whether path is a regular file (a symbolic link is not) that lies inside folder, once both
// are resolved. A file elsewhere is never taken over, renamed or listed.
bool isTrustedRecording(const QString &path, const QString &folder, QString *error = nullptr);

// Renames the file to "<its folder>/<date>.<its extension>" (a take kept as Matroska stays
// one), or "<date>(1).mp4", "(2)"… when that name is taken: never over an existing file, even
// one that appears meanwhile. Answers the new path, or the old one (with the reason) when no
// rename was possible.
QString moveToDateTimeName(const QString &path, const QDateTime &when, QString *error = nullptr);

// Moves from to target, or to "<target's name>(1).<its extension>", "(2)"… when that name is
// taken: never over an existing file. Answers where it went, or empty with the reason.
QString moveToFreeName(const QString &from, const QString &target, QString *error = nullptr);

// Picks "<folder>/<date>.mp4" (or "(1)", "(2)"… when taken) for a recording and makes its
// empty hidden unfinished file (see unfinishedPath), so no other recording takes the name
// meanwhile and nothing shows under it until the take is whole. Answers the name, or empty
// with the reason.
QString reserveDateTimeName(const QString &folder, const QDateTime &when, QString *error = nullptr);

// Moves from to to unless something exists at to; false (errno kept) otherwise.
bool renameNoReplace(const QString &from, const QString &to);

// The recorder program's own name for a take it writes: "Capvane <yyyyMMdd-HHmmss-zzz>.mp4"
// (the program renames it to its date-time name once the take is handed over); ".mkv" for one
// kept as it was written.
constexpr const char *RecorderStampFormat = "yyyyMMdd-HHmmss-zzz";
QString recorderFileName(const QDateTime &when);
bool isRecorderFileName(const QString &fileName);

// Where a take is written while it runs: "<folder>/.<name without extension>.part.mkv", a
// hidden name, so no name a user sees holds a file until it is whole. Matroska stays playable
// when its writer is killed; at the stop it is made the take's MP4. Earlier runs left the same
// name without the dot: both are unfinished names.
QString unfinishedPath(const QString &path);
bool isUnfinishedName(const QString &fileName);
// A capture started ahead of its take (during the count-down) holds picture before the take:
// beside its unfinished file ("<part>.from") stands how many milliseconds after its first
// picture the take begins, so a take whose writer was killed is cut where a stopped one is.
QString takeStartPath(const QString &part);
void writeTakeStart(const QString &part, qint64 pictureAfterMs);
// 0 where nothing stands beside part (or what stands there is no count of milliseconds).
qint64 readTakeStart(const QString &part);
// Removes part and what stands beside it.
void removeUnfinished(const QString &part);
// Where an unfinished take is kept as it was written when it cannot be made an MP4 (the disk
// has no room for the rewrite): "<folder>/<name without extension>.mkv".
QString keptMatroskaPath(const QString &path);
// Makes every unfinished take in folder (its writer was killed) the MP4 it would have become,
// with ffmpeg, kept up to its first damage: the unfinished file goes once the MP4 is there.
// One a tool failed on stays for a later start (problems). One with nothing that plays is
// dealt with once: removed when nothing was recorded in it, else set aside as
// "<name>.damaged.mkv", which no start takes for a take. notes: what the user is told once of
// these and of takes kept only up to their damage. Answers the MP4s made. Blocks while ffmpeg
// runs; any thread.
QStringList finishUnfinishedTakes(const QString &folder, QStringList *problems = nullptr, QStringList *notes = nullptr);

// The region takes being written now, kept in the defaults under "RecordTakesInProgress" as an
// array of paths, so a take the program did not finish (it was killed) is found at the next
// start. A single path stored as plain text (as earlier runs did) is read as well.
void markTakeStarted(const QString &path);
void markTakeEnded(const QString &path);
QStringList takesInProgress();
void forgetTakesInProgress();

// Takes in folder that the program did not finish: plain, non-empty files named by the
// recorder, or left in progress, that no path of listed names. Oldest first.
QStringList unlistedTakes(const QString &folder, const QStringList &listed, const QStringList &inProgress);

// Why screen capture cannot run in this session (Wayland, no X display); empty when it can.
QString screenCaptureUnavailableReason();

} // namespace RecordingFiles
