/*
 * Helpers that run the Reelgrab program as a child process for end-to-end tests and judge what it
 * leaves behind. Before each run they write a preferences file and make a private temporary folder
 * under the test home, then start the program with both and collect its exit code and output.
 * Media are made and measured with ffmpeg and ffprobe, found on the executable search path.
 * packets compares streams by per-packet digests, tone estimates a pitch from zero crossings, and
 * contents lists what is left in a folder. Each call to an outside tool blocks until it ends or
 * its timeout runs out.
 */
#include "StandaloneRun.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace StandaloneRun {

// A missing or unreadable file gives an empty array, just as an empty file does.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString helperWork() { return TestEnvironment::home() + QStringLiteral("/.cache/fennixpro/ReelgrabKit"); }

// Parent folders are made first, so a path deep inside a fresh test home can be written at once.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Empty when no ffmpeg is found on the search path.
QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// -y lets ffmpeg overwrite an output that already exists, and only errors are logged. A run counts
// as failed if it goes past 60 seconds or exits with a nonzero code.
bool makeMedia(const QStringList &args)
{
    QProcess p;
    p.start(ffmpeg(), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                  QStringLiteral("-y")}
                          + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// title and body go in as given, without escaping, so body may carry markup of its own.
QByteArray htmlPage(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head><body>%2</body></html>").arg(title, body).toUtf8();
}

// csv=p=0 drops the section names, so only the bare values are left, comma-separated with one line
// per section. Surrounding whitespace is trimmed from the whole answer.
QString probe(const QString &file, const QString &entries)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), entries, QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The folder is made on every call, so callers can use the path without checking first.
QString helperTemp()
{
    const QString path = TestEnvironment::home() + QStringLiteral("/helper-tmp");
    QDir().mkpath(path);
    return path;
}

// webSeconds is written as the integer under download-webview-seconds. For example, 20 gives
// <integer>20</integer>.
QString writePrefs(int webSeconds)
{
    const QString prefs = TestEnvironment::home() + QStringLiteral("/standalone.plist");
    writeFile(prefs, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>download-webview-seconds</key><integer>%1</integer></dict></plist>\n")
                         .arg(webSeconds)
                         .toUtf8());
    return prefs;
}

// TMPDIR is set to helperTemp, so tests can find the temporary files the child leaves. The rest of
// the environment is inherited. The call returns as soon as the process starts, and the caller
// must wait for it.
void startReelgrab(QProcess &p, const QString &url, int webSeconds, const QString &program, const QStringList &more)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), helperTemp());
    p.setProcessEnvironment(env);
    p.start(program, QStringList{QStringLiteral("-u"), url, QStringLiteral("-p"), writePrefs(webSeconds)} + more);
}

// A run that outlasts timeoutMs is killed and then waited for. A killed or crashed run reports
// code -1, but any output it wrote is still returned. Standard output is trimmed; standard error
// is kept as it is.
RunResult runReelgrab(const QString &url, int webSeconds, int timeoutMs, const QString &program, const QStringList &more)
{
    QProcess p;
    startReelgrab(p, url, webSeconds, program, more);
    RunResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// framemd5 prints comment lines starting with '#' and data lines with six comma-separated fields.
// The fifth and sixth fields, size and digest, are joined with a space. The lines of all files are
// chained in the order the files are given, so two lists compare whole streams.
QStringList packets(const QStringList &files, const QString &kind, bool decoded)
{
    QStringList out;
    for (const QString &file : files) {
        QProcess p;
        QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-map"),
                         QStringLiteral("0:") + kind};
        if (!decoded)
            args << QStringLiteral("-c") << QStringLiteral("copy");
        p.start(ffmpeg(), args << QStringLiteral("-f") << QStringLiteral("framemd5") << QStringLiteral("-"));
        p.waitForFinished(60000);
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            const QStringList fields = line.split(u',');
            if (!line.startsWith(u'#') && fields.size() >= 6)
                out << fields[4].trimmed() + u' ' + fields[5].trimmed();
        }
    }
    return out;
}

// The sound is decoded to mono 16-bit samples at 8000 Hz. A pure tone crosses zero twice per
// cycle, so frequency = crossings / 2 / seconds. For example, one second of a 440 Hz tone is 8000
// samples with about 880 sign changes, and 880 / 2 / 1 gives 440. No samples gives 0.
double tone(const QString &file)
{
    QProcess p;
    p.start(ffmpeg(), {"-v", "error", "-i", file, "-map", "0:a", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
    p.waitForFinished(60000);
    const QByteArray pcm = p.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return count ? crossings / 2.0 / (count / 8000.0) : 0;
}

// Hidden entries and folders are listed too, so an empty leftover folder still shows up. Sorting
// makes the result comparable with an expected list.
QStringList contents(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace StandaloneRun
