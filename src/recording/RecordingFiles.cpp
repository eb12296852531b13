#include "recording/RecordingFiles.h"

#include "platform/FileLock.h"
#include "platform/FileRename.h"
#include "platform/UserDefaults.h"
#include "recording/MatroskaTake.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordingFiles {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// "<folder>/<stem>.<suffix>", then "<stem>(1).<suffix>", "(2)"…
QString dateTimeCandidate(const QString &folder, const QString &stem, int n, const QString &suffix = QStringLiteral("mp4"))
{
    return n == 0 ? QStringLiteral("%1/%2.%3").arg(folder, stem, suffix) : QStringLiteral("%1/%2(%3).%4").arg(folder, stem).arg(n).arg(suffix);
}

constexpr int MaxCandidates = 1000;

constexpr const char *UnfinishedSuffix = ".part.mkv";

const QString kTakesInProgress = QStringLiteral("RecordTakesInProgress");

void storeTakesInProgress(const QStringList &takes)
{
    if (takes.isEmpty()) {
        UserDefaults::standard().removeObjectForKey(kTakesInProgress);
    } else {
        // A list of variants stays a list in the settings file even with one path in it (a
        // string list of one is written as plain text).
        QVariantList list;
        for (const QString &take : takes)
            list << take;
        UserDefaults::standard().setObject(kTakesInProgress, list);
    }
    // Written through at once: the point is to outlive a program that is killed.
    UserDefaults::standard().synchronize();
}

QString canonicalOrAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A take whose decoder still stumbles at its end is cut back a cluster at a time, this often.
constexpr int MaxCutsBack = 4;
// A take whose clusters all matched their writer's check is known whole to its cut: only its
// end, where it was cut, is decoded (s). One without that check is decoded through.
constexpr double CheckedTailSeconds = 30;
constexpr int ToolWaitMs = 60 * 60 * 1000;

// Runs a tool to its end: true when it ended well; said holds what it wrote.
bool runTool(const QString &program, const QStringList &arguments, QByteArray *said)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(ToolWaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *said = p.readAll().trimmed();
    return ok;
}

// Whether a decoder reads the file through without a word (its last tailSeconds only, when
// given); else what it said. seconds: the file's length, when the prober could tell.
bool decodesCleanly(const QString &ffmpeg, const QString &file, double tailSeconds, QString *said, double *seconds)
{
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error")};
    const QString ffprobe = QFileInfo(ffmpeg).absolutePath() + QStringLiteral("/ffprobe");
    QByteArray output;
    bool ok = false;
    *seconds = -1;
    if (QFileInfo(ffprobe).isExecutable()
        && runTool(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file},
                   &output)) {
        const double length = output.toDouble(&ok);
        if (ok)
            *seconds = length;
        // Seeking lands on the key frame before, so the decoder starts clean.
        if (ok && tailSeconds > 0 && length > tailSeconds)
            arguments << QStringLiteral("-ss") << QString::number(length - tailSeconds, 'f', 3);
    }
    arguments << QStringLiteral("-i") << file << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-f") << QStringLiteral("null")
              << QStringLiteral("-");
    ok = runTool(ffmpeg, arguments, &output) && output.isEmpty();
    if (!ok)
        *said = output.isEmpty() ? QStringLiteral("the decoder failed") : QString::fromLocal8Bit(output.right(300));
    return ok;
}

// "m:ss", or "h:mm:ss" from an hour.
QString clockText(double seconds)
{
    const qint64 s = qint64(std::max(0.0, seconds));
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// What became of an unfinished take that could not be made whole.
enum class Unmade {
    Retry,   // a tool failed (no room for the rewrite, no ffmpeg): a later start tries again
    Damaged, // nothing of it plays
};

// Makes the unfinished take at part the MP4 finishing from as much of it as is whole: to its
// end when all of it is, else to its last whole cluster, or a few clusters before should a
// decoder still stumble at that end. False with the reason when nothing of it can be kept;
// whole says what its structure held, seconds how long the MP4 is.
bool finishTake(const QString &ffmpeg, const QString &part, const QString &finishing, const MatroskaTake::Whole &whole, QString *why,
                Unmade *unmade, double *seconds)
{
    *unmade = Unmade::Damaged;
    // It starts with its picture, as a finished take does (at its take's start where it was
    // captured ahead); a disk that takes no writes keeps the sound before it.
    MatroskaTake::dropBeforePicture(part, readTakeStart(part));
    // -1: the file as it is.
    QList<qint64> cuts;
    if (whole.toTheEnd)
        cuts << -1;
    for (qsizetype i = whole.clusterEnds.size() - 1; i >= 0 && cuts.size() <= MaxCutsBack; --i)
        if (!whole.toTheEnd || whole.clusterEnds.at(i) < whole.bytes)
            cuts << whole.clusterEnds.at(i);
    bool decoded = false;
    for (const qint64 cut : std::as_const(cuts)) {
        // What lies past the cut is never read: a read of a byte range of the file.
        const QString input = cut < 0 ? part : QStringLiteral("subfile,,start,0,end,%1,,:file:%2").arg(cut).arg(part);
        QFile::remove(finishing);
        QByteArray said;
        if (!runTool(ffmpeg,
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-i"), input, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                      QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mp4"), finishing},
                     &said)
            || QFileInfo(finishing).size() == 0) {
            *why = said.isEmpty() ? QStringLiteral("it could not be rewritten") : QString::fromLocal8Bit(said.right(300));
            continue;
        }
        decoded = true;
        if (decodesCleanly(ffmpeg, finishing, whole.checked ? CheckedTailSeconds : 0, why, seconds))
            return true;
    }
    // Never rewritten at all: the tool, not the take, failed.
    if (!decoded)
        *unmade = Unmade::Retry;
    return false;
}

} // namespace

QString recorderFileName(const QDateTime &when)
{
    return QStringLiteral("Capvane %1.mp4").arg(when.toString(QLatin1String(RecorderStampFormat)));
}

bool isRecorderFileName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^Capvane \\d{8}-\\d{6}-\\d{3}\\.(mp4|mkv)$"));
    return pattern.match(fileName).hasMatch();
}

QString unfinishedPath(const QString &path)
{
    const QFileInfo file(path);
    return file.absolutePath() + QStringLiteral("/.") + file.completeBaseName() + QLatin1String(UnfinishedSuffix);
}

QString takeStartPath(const QString &part) { return part + QStringLiteral(".from"); }

void writeTakeStart(const QString &part, qint64 pictureAfterMs)
{
    QFile file(takeStartPath(part));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(qMax<qint64>(0, pictureAfterMs)));
}

qint64 readTakeStart(const QString &part)
{
    QFile file(takeStartPath(part));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 ms = file.read(32).trimmed().toLongLong(&ok);
    return ok && ms > 0 ? ms : 0;
}

void removeUnfinished(const QString &part)
{
    QFile::remove(part);
    QFile::remove(takeStartPath(part));
}

QString keptMatroskaPath(const QString &path)
{
    const QFileInfo file(path);
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".mkv");
}

bool isUnfinishedName(const QString &fileName)
{
    return fileName.size() > qsizetype(std::strlen(UnfinishedSuffix)) && fileName.endsWith(QLatin1String(UnfinishedSuffix));
}

QStringList finishUnfinishedTakes(const QString &folder, QStringList *problems, QStringList *notes)
{
    QStringList made;
    const QDir dir(folder);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const auto note = [notes](const QString &text) {
        if (notes)
            *notes << text;
    };
    for (const QFileInfo &part : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed)) {
        if (part.isSymLink() || !part.isFile() || !isUnfinishedName(part.fileName()))
            continue;
        QString base = part.fileName().chopped(qsizetype(std::strlen(UnfinishedSuffix)));
        if (base.startsWith(QLatin1Char('.')))
            base.remove(0, 1);
        if (base.isEmpty())
            continue;
        const QString take = part.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".mp4");
        const QFileInfo takeFile(take);
        if (takeFile.isSymLink() || (takeFile.exists() && !takeFile.isFile()))
            continue;
        // A recorder that still writes (or finishes) it holds its lock.
        FileLock lock;
        if (lock.tryLock(part.absoluteFilePath(), FileLock::Open::Existing) != FileLock::Result::Locked)
            continue;
        // Killed between the finished MP4's rename and the clean-up (the MP4 is whole), or
        // before anything was written.
        if (takeFile.size() > 0 || part.size() == 0) {
            removeUnfinished(part.absoluteFilePath());
            continue;
        }
        const QString finishing = part.absolutePath() + QStringLiteral("/.") + base + QStringLiteral(".finish.mp4");
        const MatroskaTake::Whole whole = MatroskaTake::wholePart(part.absoluteFilePath());
        QString why;
        Unmade unmade = Unmade::Retry;
        double seconds = -1;
        if (whole.bytes == 0) {
            why = whole.reason;
            unmade = Unmade::Damaged;
        } else if (ffmpeg.isEmpty()) {
            why = QStringLiteral("no ffmpeg");
        } else if (!finishTake(ffmpeg, part.absoluteFilePath(), finishing, whole, &why, &unmade, &seconds)) {
            QFile::remove(finishing);
        } else if (std::rename(QFile::encodeName(finishing).constData(), QFile::encodeName(take).constData()) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            unmade = Unmade::Retry;
        }
        if (!why.isEmpty()) {
            QFile::remove(finishing);
            if (unmade == Unmade::Retry) {
                if (problems)
                    *problems << QStringLiteral("\"%1\" could not be made a recording: %2").arg(part.absoluteFilePath(), why);
                continue;
            }
            // Nothing of it plays: dealt with once, so the next start finds nothing to say.
            // Nothing recorded is nothing lost; what holds bytes goes aside, under a name no
            // start takes for a take.
            if (whole.nothingRecorded && QFile::remove(part.absoluteFilePath())) {
                removeUnfinished(part.absoluteFilePath());
                note(QStringLiteral("A recording that was not finished held nothing recorded (%1); its file \"%2\" was removed.")
                         .arg(why, part.absoluteFilePath()));
                continue;
            }
            QString error;
            const QString aside = moveToFreeName(part.absoluteFilePath(), part.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".damaged.mkv"), &error);
            if (aside.isEmpty()) {
                if (problems)
                    *problems << QStringLiteral("\"%1\" could not be made a recording: %2 (%3)").arg(part.absoluteFilePath(), why, error);
                continue;
            }
            removeUnfinished(part.absoluteFilePath());
            note(QStringLiteral("A recording that was not finished holds nothing that plays (%1); it was set aside as \"%2\".").arg(why, aside));
            continue;
        }
        removeUnfinished(part.absoluteFilePath());
        made << take;
        if (whole.lostToMs >= 0)
            note(QStringLiteral("A recording that was not finished was damaged after %1: \"%2\" keeps what came before, the rest (to about %3) "
                                "could not be kept.")
                     .arg(clockText(seconds >= 0 ? seconds : double(whole.keptMs) / 1000), take, clockText(double(whole.lostToMs) / 1000)));
    }
    return made;
}

void markTakeStarted(const QString &path)
{
    QStringList takes = takesInProgress();
    if (!takes.contains(path)) {
        takes << path;
        storeTakesInProgress(takes);
    }
}

void markTakeEnded(const QString &path)
{
    QStringList takes = takesInProgress();
    if (takes.removeAll(path) > 0)
        storeTakesInProgress(takes);
}

QStringList takesInProgress()
{
    const QVariant stored = UserDefaults::standard().objectForKey(kTakesInProgress);
    // A list of one string comes back from the settings file as that string.
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().isEmpty() ? QStringList() : QStringList{stored.toString()};
    return UserDefaults::standard().stringArrayForKey(kTakesInProgress);
}

void forgetTakesInProgress() { UserDefaults::standard().removeObjectForKey(kTakesInProgress); }

QStringList unlistedTakes(const QString &folder, const QStringList &listed, const QStringList &inProgress)
{
    QSet<QString> known;
    for (const QString &path : listed)
        known.insert(canonicalOrAbsolute(path));
    QSet<QString> pending;
    for (const QString &path : inProgress)
        pending.insert(canonicalOrAbsolute(path));
    QFileInfoList found;
    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed)) {
        // A link could lead anywhere: only the folder's own files are taken.
        if (file.isSymLink() || !file.isFile() || file.size() == 0)
            continue;
        const QString path = canonicalOrAbsolute(file.filePath());
        if (known.contains(path))
            continue;
        if (isRecorderFileName(file.fileName()) || pending.contains(path))
            found << file;
    }
    QStringList paths;
    for (const QFileInfo &file : std::as_const(found))
        paths << file.absoluteFilePath();
    return paths;
}

bool isTrustedRecording(const QString &path, const QString &folder, QString *error)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isAbsolute()) {
        setError(error, QStringLiteral("The recorder reported no usable file: \"%1\"").arg(path));
        return false;
    }
    if (file.isSymLink() || !file.exists() || !file.isFile()) {
        setError(error, QStringLiteral("The recorder's file is not a plain file: \"%1\"").arg(path));
        return false;
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + QLatin1Char('/'))) {
        setError(error, QStringLiteral("The recorder's file \"%1\" is outside the recordings folder \"%2\".").arg(path, folder));
        return false;
    }
    return true;
}

bool renameNoReplace(const QString &from, const QString &to)
{
    return FileRename::withoutReplacing(QFile::encodeName(from), QFile::encodeName(to));
}

QString moveToDateTimeName(const QString &path, const QDateTime &when, QString *error)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QString stem = when.toString(QLatin1String(DateFormat));
    const QString suffix = file.suffix().compare(QLatin1String("mkv"), Qt::CaseInsensitive) == 0 ? QStringLiteral("mkv") : QStringLiteral("mp4");
    if (QFileInfo(path).absoluteFilePath() == dateTimeCandidate(folder, stem, 0, suffix))
        return path;
    const QString moved = moveToFreeName(path, dateTimeCandidate(folder, stem, 0, suffix), error);
    return moved.isEmpty() ? path : moved;
}

QString moveToFreeName(const QString &from, const QString &target, QString *error)
{
    const QFileInfo info(target);
    for (int n = 0; n < MaxCandidates; ++n) {
        const QString candidate = dateTimeCandidate(info.absolutePath(), info.completeBaseName(), n, info.suffix());
        if (renameNoReplace(from, candidate))
            return candidate;
        if (errno != EEXIST) {
            setError(error, QStringLiteral("\"%1\" could not be renamed: %2").arg(from, QString::fromLocal8Bit(std::strerror(errno))));
            return {};
        }
    }
    setError(error, QStringLiteral("No free name for \"%1\".").arg(from));
    return {};
}

QString reserveDateTimeName(const QString &folder, const QDateTime &when, QString *error)
{
    const QString stem = when.toString(QLatin1String(DateFormat));
    const QString dir = QFileInfo(folder).absoluteFilePath();
    for (int n = 0; n < MaxCandidates; ++n) {
        const QString candidate = dateTimeCandidate(dir, stem, n);
        // The name is free when nothing stands there (a link neither); it is held by the take's
        // hidden unfinished file, so nothing shows under it until the take is whole.
        struct stat st;
        if (::lstat(QFile::encodeName(candidate).constData(), &st) == 0)
            continue;
        const QString part = unfinishedPath(candidate);
        const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            setError(error, QStringLiteral("\"%1\" could not be made: %2").arg(part, QString::fromLocal8Bit(std::strerror(errno))));
            return {};
        }
    }
    setError(error, QStringLiteral("No free name in \"%1\".").arg(folder));
    return {};
}

QString screenCaptureUnavailableReason()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("Screen recording needs an X11 session. This desktop runs Wayland, where the screen cannot be captured; log in with an X11 (Xorg) session to record.");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("Screen recording needs an X11 session, and no X display is available.");
    return QString();
}

} // namespace RecordingFiles
