#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

// The Reelgrab program run standalone (`Reelgrab -u`) by the end-to-end tests, with the files
// and media those tests make and judge.
namespace StandaloneRun {

struct RunResult
{
    int code = -1;
    QString out, err;
};

QByteArray readAll(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
// Where the helper keeps its work folders and lists: the private cache of this test's user.
QString helperWork();
// The helper's temporary folder: private to this test process, so what a run leaves there
// can be checked.
QString helperTemp();
// A preferences file that gives the page-loading road webSeconds.
QString writePrefs(int webSeconds);

// A whole HTML page of that title and body.
QByteArray htmlPage(const QString &title, const QString &body);

QString ffmpeg();
// Runs ffmpeg with args; true when it made what it was asked for.
bool makeMedia(const QStringList &args);
// ffprobe's answer for entries of file, one line a stream or section.
QString probe(const QString &file, const QString &entries);
// Packet sizes and digests of one kind of stream ("v" or "a"), in order: equal lists mean
// the streams are identical whatever container holds them.
// decoded: digests of the decoded frames instead, for a stream whose packets a container
// re-frames (H.264 from MPEG-TS into MP4 loses its start codes, not a picture).
QStringList packets(const QStringList &files, const QString &kind, bool decoded = false);
// The frequency of a file's sound in Hz, by its zero crossings.
double tone(const QString &file);
// What is left in a folder, recursively, as relative paths.
QStringList contents(const QString &folder);

void startReelgrab(QProcess &p, const QString &url, int webSeconds, const QString &program = QStringLiteral(REELGRAB_PROGRAM),
                   const QStringList &more = {});
RunResult runReelgrab(const QString &url, int webSeconds = 20, int timeoutMs = 90000,
                      const QString &program = QStringLiteral(REELGRAB_PROGRAM), const QStringList &more = {});

} // namespace StandaloneRun
