#include "reelgrab/QVReelgrabPostProcessor.h"

#include "platform/AddressMask.h"
#include "platform/DiskRoom.h"
#include "platform/FileLock.h"
#include "platform/PartFileName.h"
#include "platform/PrivateFolder.h"
#include "platform/ProcessRegistry.h"
#include "platform/SafeSaveFile.h"
#include "reelgrab/DirectMedia.h"
#include "reelgrab/Func.h"
#include "reelgrab/GUID.h"
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/MediaRemuxer.h"
#include "reelgrab/WholePieceRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// A tool that has not ended by then is taken to hang: it is stopped and the step fails.
// How soon a running tool sees a stop, in ms.
constexpr int StopCheckMs = 100;
constexpr qint64 ToolTimeoutMs = 6LL * 60 * 60 * 1000;
// Free bytes below which a tool's failed write is taken as a full disk: a write that stopped for
// want of room leaves less than a few blocks.
constexpr qint64 LowRoomBytes = 1024 * 1024;
// Set once the helper is told to stop: a tool still joining is ended, and none starts after.
std::atomic<bool> stopping{false};

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

} // namespace

QVReelgrabPostProcessor::Result QVReelgrabPostProcessor::run(const Job &job)
{
    QVReelgrabPostProcessor p(job);
    p.process();
    return p.m_result;
}

bool QVReelgrabPostProcessor::hasFfmpeg() const
{
    return !m_job.ffmpegPath.isEmpty() && QFileInfo(m_job.ffmpegPath).isFile();
}

bool QVReelgrabPostProcessor::hasSwiftcarry() const
{
    return !m_job.swiftcarryPath.isEmpty() && QFileInfo(m_job.swiftcarryPath).isFile();
}

QString QVReelgrabPostProcessor::temporaryOutput(const QString &output) const
{
    // Hidden, named by the task, and keeping the extension the tool picks its format by.
    return PartFileName::forTarget(output, m_job.guid.isEmpty() ? QStringLiteral("work") : m_job.guid);
}

FileLock QVReelgrabPostProcessor::holdOutput(const QString &temp)
{
    QFile::remove(temp);
    FileLock lock;
    lock.createHeld(temp);
    return lock;
}

bool QVReelgrabPostProcessor::isLeftOverOutputName(const QString &fileName, QString *taskId)
{
    static const QRegularExpression form(QStringLiteral("^\\..*\\.([0-9A-Fa-f-]{36})\\.part\\.[^./]*$"));
    const QRegularExpressionMatch match = form.match(fileName);
    if (taskId)
        *taskId = match.captured(1);
    return match.hasMatch() && isGUID(match.captured(1));
}

QStringList QVReelgrabPostProcessor::removeLeftOverOutputs(const QString &folder, const QStringList &listedIds)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QString id;
        // An empty one is a download's reserved name, which its next run goes on under.
        if (file.isSymLink() || !isLeftOverOutputName(file.fileName(), &id) || file.size() == 0
            || listedIds.contains(id, Qt::CaseInsensitive))
            continue;
        // Ours: a plain file of this user that no live writer holds.
        if (FileLock::removeIfUnheld(file.absoluteFilePath()))
            removed << file.absoluteFilePath();
    }
    return removed;
}

bool QVReelgrabPostProcessor::runTool(const QString &program, const QStringList &before, const QString &output,
                                      const QStringList &after)
{
    const QString temp = temporaryOutput(output);
    const FileLock writing = holdOutput(temp);
    const QStringList args = QStringList(before) << temp << after;
    m_result.runs.append(QStringList(program) << args);
    Func(FuncLogInfo, QStringLiteral("Executable %1 With Params:%2").arg(program, args.join(QStringLiteral(", "))));
    if (stopping) {
        Func(FuncLogInfo, QStringLiteral("%1 not started: the helper stops").arg(QFileInfo(program).fileName()));
        return false;
    }
    QProcess process;
    // A helper ended while its tool runs (the program quit, or was killed) takes the tool along.
    ProcessRegistry::setDieWithParent(&process);
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    bool ok = process.waitForStarted(10000);
    bool full = false;
    if (ok) {
        // Read as it comes so a talkative tool never blocks on a full pipe.
        QElapsedTimer clock;
        clock.start();
        while (!process.waitForFinished(StopCheckMs)) {
            if (process.state() == QProcess::NotRunning)
                break;
            // Its output stays hidden and goes; the pieces stay for the next run to join.
            if (stopping) {
                Func(FuncLogInfo, QStringLiteral("%1 ended: the helper stops").arg(QFileInfo(program).fileName()));
                process.kill();
                process.waitForFinished(5000);
                break;
            }
            if (clock.elapsed() > ToolTimeoutMs) {
                Func(FuncLogError, QStringLiteral("%1 still runs after %2 s, stopped")
                                       .arg(QFileInfo(program).fileName())
                                       .arg(ToolTimeoutMs / 1000));
                process.kill();
                process.waitForFinished(5000);
                break;
            }
        }
        const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
        m_toolSaid = out;
        if (!out.isEmpty())
            Func(FuncLogInfo, QStringLiteral("convertMessageDidReceived %1").arg(AddressMask::masked(QString::fromUtf8(out)).right(4096)));
        ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        // ffmpeg ends with 0 when only its last writes found no room, leaving a cut file that
        // looks like a result: a disk left (next to) full, or the tool saying so, fails the run.
        // Measured while the tool's output still takes its room.
        full = lacksRoom(temp) || out.contains("No space left on device");
        if (ok && full) {
            Func(FuncLogError, QStringLiteral("%1 ran out of room").arg(QFileInfo(program).fileName()));
            ok = false;
        }
    }
    if (ok && fileSize(temp) >= MinOutputBytes) {
        if (publish(temp, output))
            return true;
    }
    Func(FuncLogError, QStringLiteral("%1 failed (exit %2, output %3 bytes)")
                           .arg(QFileInfo(program).fileName())
                           .arg(process.exitCode())
                           .arg(fileSize(temp)));
    if (full) {
        m_result.noRoom = true;
        if (m_result.reason.isEmpty())
            m_result.reason = QStringLiteral("The disk has no room for %1").arg(QFileInfo(output).fileName());
    }
    QFile::remove(temp);
    return false;
}

void QVReelgrabPostProcessor::stopTools()
{
    stopping = true;
}

bool QVReelgrabPostProcessor::lacksRoom(const QString &path)
{
    const qint64 free = DiskRoom::freeBytesAt(QFileInfo(path).absolutePath());
    return free >= 0 && free < LowRoomBytes;
}

bool QVReelgrabPostProcessor::extractAudio(const QString &input, const QString &output)
{
    if (hasFfmpeg()) {
        m_toolSaid.clear();
        if (runTool(m_job.ffmpegPath,
                    {QStringLiteral("-i"), input, QStringLiteral("-f"), QStringLiteral("mp3"), QStringLiteral("-vn"),
                     QStringLiteral("-ab"), QStringLiteral("320000"), QStringLiteral("-y")},
                    output))
            return true;
        // A picture without sound: the user asked for what the video does not have.
        if (m_toolSaid.contains("does not contain any stream") && m_result.reason.isEmpty())
            m_result.reason = QStringLiteral("This video has no sound: there is nothing to save as sound alone");
        return false;
    }
    if (hasSwiftcarry())
        return runTool(m_job.swiftcarryPath,
                       {QStringLiteral("Swiftcarry-AudioExtract"), QStringLiteral("-inFile"), input,
                        QStringLiteral("-outFile")},
                       output);
    Func(FuncLogError, QStringLiteral("Coun't Find FFMpeg In %1 or Swiftcarry In %2").arg(m_job.ffmpegPath, m_job.swiftcarryPath));
    return false;
}

// ffmpeg reads the packets of fragmented MP4 pieces without durations, and a copy then ends the
// sound track where its last packet starts: that packet is lost. Each packet without one is
// given the time to the next, the last the duration of the one before (as the helper's own
// remuxer does).
static const QStringList SoundDurations{
    QStringLiteral("-bsf:a"),
    QStringLiteral("setts=duration=if(DURATION\\,DURATION\\,if(eq(NEXT_DTS\\,NOPTS)\\,PREV_OUTDURATION\\,NEXT_DTS-DTS))")};

bool QVReelgrabPostProcessor::runJoin(const QStringList &inputs, const QString &output)
{
    if (runTool(m_job.ffmpegPath, QStringList(inputs) << SoundDurations << QStringLiteral("-y"), output))
        return true;
    // An ffmpeg without that filter still joins, as before.
    return m_toolSaid.contains("setts") && runTool(m_job.ffmpegPath, QStringList(inputs) << QStringLiteral("-y"), output);
}

static bool isSplitAudioVideo(const QList<QVSniffingMediaSegment> &segments)
{
    return segments.size() == 2 && segments[0].mediaFormat() != segments[1].mediaFormat()
        && (segments[0].mediaFormat() == MediaFormatCode::MP4Audio || segments[1].mediaFormat() == MediaFormatCode::MP4Audio);
}

// Picture and sound each in several pieces (a manifest of several periods): each kind is
// joined in order, then the two play together.
static bool isPiecewiseAudioVideo(const QList<QVSniffingMediaSegment> &segments)
{
    const auto sound = std::count_if(segments.begin(), segments.end(),
                                     [](const QVSniffingMediaSegment &s) { return s.mediaFormat() == MediaFormatCode::MP4Audio; });
    return segments.size() > 2 && sound > 0 && sound < segments.size();
}

QStringList QVReelgrabPostProcessor::splitAtInitSections(const QString &path)
{
    // Top-level boxes of an ISO file: a stream whose initialization changes (HLS with a new
    // EXT-X-MAP after a discontinuity) carries a second ftyp/moov after its first fragments.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    QList<qint64> starts{0};
    bool fragments = false;
    qint64 at = 0;
    while (at + 8 <= size) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        const auto be = [&](int from, int bytes) {
            quint64 v = 0;
            for (int i = 0; i < bytes; ++i)
                v = (v << 8) | quint8(head.at(from + i));
            return v;
        };
        quint64 boxSize = be(0, 4);
        const QByteArray type = head.mid(4, 4);
        if (boxSize == 1 && head.size() == 16)
            boxSize = be(8, 8);
        else if (boxSize == 0)
            boxSize = quint64(size - at);
        if (boxSize < 8 || boxSize > quint64(size - at))
            return {}; // not a file of boxes: nothing to split
        if ((type == "ftyp" || type == "moov") && fragments) {
            starts << at;
            fragments = false;
        } else if (type == "moof" || type == "mdat") {
            fragments = true;
        }
        at += qint64(boxSize);
    }
    if (starts.size() < 2)
        return {};
    QStringList parts;
    starts << size;
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        const QString part = QStringLiteral("%1.part%2.mp4").arg(path).arg(i);
        QFile out(part);
        file.seek(starts[i]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.read(starts[i + 1] - starts[i])) != starts[i + 1] - starts[i])
            return {};
        parts << part;
    }
    return parts;
}

bool QVReelgrabPostProcessor::concatenate(const QStringList &parts, const QString &output)
{
    const QString list = concatListPath(m_job.guid);
    bool ok = writeConcatList(list, parts);
    if (ok)
        ok = runTool(m_job.ffmpegPath,
                     {QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                      QStringLiteral("-i"), list, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-y")},
                     output);
    if (!list.isEmpty())
        PrivateFolder::removeFile(QFileInfo(list).absolutePath(), list);
    return ok;
}

bool QVReelgrabPostProcessor::writeConcatList(const QString &list, const QStringList &paths)
{
    SafeSaveFile file(list);
    return !list.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(concatList(paths).toUtf8()) >= 0 && file.commit();
}

bool QVReelgrabPostProcessor::joinPieces(const QString &target)
{
    QStringList pictures, sounds;
    for (const auto &s : m_job.segments)
        (s.mediaFormat() == MediaFormatCode::MP4Audio ? sounds : pictures) << s.savePath();
    if (!hasFfmpeg()) {
        Func(FuncLogError, QStringLiteral("Coun't Find FFMpeg In %1").arg(m_job.ffmpegPath));
        m_result.reason = QStringLiteral("Joining the picture and sound of this video needs ffmpeg");
        return false;
    }
    const QString pictureList = concatListPath(m_job.guid);
    const QString soundList = pictureList.isEmpty() ? QString() : pictureList.chopped(4) + QStringLiteral("-sound.lst");
    bool ok = writeConcatList(pictureList, pictures) && writeConcatList(soundList, sounds);
    const QStringList concat{QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                             QStringLiteral("-i")};
    if (ok)
        ok = runJoin(QStringList(concat) << pictureList << concat << soundList << QStringLiteral("-map") << QStringLiteral("0")
                                         << QStringLiteral("-map") << QStringLiteral("1") << QStringLiteral("-c")
                                         << QStringLiteral("copy"),
                     target);
    for (const QString &list : {pictureList, soundList})
        if (!list.isEmpty())
            PrivateFolder::removeFile(QFileInfo(list).absolutePath(), list);
    return ok;
}

bool QVReelgrabPostProcessor::combineUsingSwiftcarry(const QString &output)
{
    if (!hasSwiftcarry()) {
        Func(FuncLogError, QStringLiteral("Coun't Find Swiftcarry In %1").arg(m_job.swiftcarryPath));
        return false;
    }
    const auto &segs = m_job.segments;
    QStringList args{QStringLiteral("Swiftcarry-MediaCombine")};
    if (isSplitAudioVideo(segs)) {
        const bool firstIsAudio = segs[0].mediaFormat() == MediaFormatCode::MP4Audio;
        args << QStringLiteral("-aFiles") << (firstIsAudio ? segs[0] : segs[1]).savePath() << QStringLiteral("-vFiles")
             << (firstIsAudio ? segs[1] : segs[0]).savePath();
    } else {
        args << QStringLiteral("-vFiles");
        for (const auto &s : segs)
            args << s.savePath();
    }
    args << QStringLiteral("-outFile");
    return runTool(m_job.swiftcarryPath, args, output);
}

QString QVReelgrabPostProcessor::concatList(const QStringList &paths)
{
    QString text;
    for (QString path : paths) {
        // Inside single quotes the concat demuxer knows no escapes: close, escaped quote, reopen.
        path.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        text += QStringLiteral("file '%1'\n").arg(path);
    }
    return text;
}

QString QVReelgrabPostProcessor::concatListPath(const QString &guid)
{
    // In the private list folder, never the shared temporary one; a name that is not an
    // identifier could climb out of it.
    const QString folder = PrivateFolder::cache(QStringLiteral("ReelgrabKit/Lists"));
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("%1.lst").arg(isGUID(guid) ? guid : QStringLiteral("segments")));
}

bool QVReelgrabPostProcessor::refuseProtected(const QString &path, bool ours)
{
    const QString sentence = m_job.protectionOf ? m_job.protectionOf(path) : QString();
    if (sentence.isEmpty())
        return false;
    Func(FuncLogError, QStringLiteral("%1 is protected: %2").arg(path, sentence));
    m_result.reason = sentence;
    m_result.isProtected = true;
    if (ours) {
        // The reserved name is emptied, never removed here: the failure removes an empty one.
        if (QFileInfo(path) == QFileInfo(m_job.target))
            QFile::resize(path, 0);
        else
            QFile::remove(path);
    }
    return true;
}

void QVReelgrabPostProcessor::process()
{
    const auto &segs = m_job.segments;
    const bool audioOnly = m_job.downloadContent & 4;
    const QString target = m_job.target;
    bool ok = true;

    // Each downloaded stream is judged by its own boxes before anything is made of it: a copy
    // or a join may drop the boxes that say its samples are encrypted and keep the samples.
    QStringList inputs;
    if (segs.size() == 1)
        inputs << (m_job.currentSegmentPath.isEmpty() ? segs[0].savePath() : m_job.currentSegmentPath);
    else
        for (const auto &s : segs)
            inputs << s.savePath();
    // The engine's own file: written under the target, or under the name reserved hidden for it.
    const QString reserved = m_job.targetReserved ? target : temporaryOutput(target);
    const auto isOwn = [&](const QString &path) { return QFileInfo(path) == QFileInfo(target) || QFileInfo(path) == QFileInfo(reserved); };
    for (const QString &input : std::as_const(inputs))
        if (refuseProtected(input, isOwn(input)))
            return;

    QString finalPath = target;
    bool enginesOwnFile = false;
    if (segs.size() == 1) {
        QString segment = m_job.currentSegmentPath.isEmpty() ? segs[0].savePath() : m_job.currentSegmentPath;
        // An error page, a reply of data or nothing at all is no download: it never takes a name,
        // and a next run fetches it again rather than taking it for a whole piece.
        if (const QString why = DirectMedia::refusalOfFile(segment, audioOnly); !why.isEmpty()) {
            Func(FuncLogError, QStringLiteral("%1 refused: %2").arg(segment, why));
            m_result.reason = why;
            ::unlink(QFile::encodeName(segment).constData());
            QFile::remove(WholePieceRecord::pathFor(segment));
            return;
        }
        // What the file holds decides, not the address's ending or the answer's type it was
        // classed by; a file whose bytes say nothing keeps its class.
        const DirectMedia::Verdict held = DirectMedia::ofFile(segment);
        const quint32 format = held.media ? held.format : segs[0].mediaFormat();
        const bool own = isOwn(segment);
        const bool hiddenOwn = own && QFileInfo(segment) != QFileInfo(target);
        const bool extract = audioOnly && format != MediaFormatCode::MP3;
        const bool copy = !extract && !audioOnly
                          && (format == MediaFormatCode::TS || (segs[0].mediaFormat() == MediaFormatCode::TS && !own));
        // A tool writes through the reserved name: the engine's file there stands aside first.
        const QString aside = segment + QStringLiteral(".cvpart");
        if (hiddenOwn && (extract || copy)) {
            if (::rename(QFile::encodeName(segment).constData(), QFile::encodeName(aside).constData()) != 0)
                return;
            segment = aside;
        }
        if (extract) {
            ok = extractAudio(segment, target);
        } else if (audioOnly && !own) {
            ok = moveInto(segment, target); // already MP3: no tool touches its sound
        } else if (copy) {
            ok = copyStream(segment, target, finalPath);
        } else if (hiddenOwn) {
            // Whole: it takes the visible name, under the extension its bytes say.
            const QString shown = held.media && !nameFits(held.extension, QFileInfo(target).suffix())
                                      ? QFileInfo(target).dir().filePath(QFileInfo(target).completeBaseName() + u'.' + held.extension)
                                      : target;
            enginesOwnFile = true;
            ok = publish(segment, shown);
            finalPath = m_movedTo.value(shown, shown);
        } else {
            enginesOwnFile = own;
            if (own && held.media && !nameFits(held.extension, QFileInfo(target).suffix()))
                renameToHeld(target, held.extension, finalPath);
        }
        if (segment == aside) {
            if (ok)
                QFile::remove(aside);
            else
                ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(reserved).constData());
        }
    } else if (isSplitAudioVideo(segs)) {
        const bool firstIsAudio = segs[0].mediaFormat() == MediaFormatCode::MP4Audio;
        const QString audio = (firstIsAudio ? segs[0] : segs[1]).savePath();
        const QString video = (firstIsAudio ? segs[1] : segs[0]).savePath();
        if (hasFfmpeg())
            ok = runJoin({QStringLiteral("-i"), audio, QStringLiteral("-i"), video, QStringLiteral("-acodec"), QStringLiteral("copy"),
                          QStringLiteral("-vcodec"), QStringLiteral("copy")},
                         target);
        else if (hasSwiftcarry() || !MediaRemuxer::available())
            ok = combineUsingSwiftcarry(target);
        else
            ok = copyStreams({video, audio}, target, finalPath);
    } else if (isPiecewiseAudioVideo(segs) && !audioOnly) {
        ok = joinPieces(target);
    } else if (segs.size() >= 2) {
        QString output = target;
        if (audioOnly) {
            const QFileInfo first(segs[0].savePath());
            output = first.dir().filePath(QFileInfo(target).completeBaseName() + u'.' + first.suffix());
        }
        if (hasFfmpeg()) {
            QStringList paths;
            for (const auto &s : segs)
                paths << s.savePath();
            ok = concatenate(paths, output);
        } else {
            ok = combineUsingSwiftcarry(output);
        }
        if (ok && audioOnly) {
            ok = DirectMedia::ofFile(output).format == MediaFormatCode::MP3 ? moveInto(output, target)
                                                                            : extractAudio(output, target);
            QFile::remove(output);
        }
    }

    finalPath = m_movedTo.value(finalPath, finalPath);
    // The placeholder that reserved the name hidden goes once a file took the visible name.
    if (ok && !m_job.targetReserved && finalPath != reserved && fileSize(reserved) == 0)
        QFile::remove(reserved);
    // What a tool made is judged too: it may hold a protected stream its inputs hid.
    if (ok && !enginesOwnFile && refuseProtected(finalPath, true))
        return;
    const qint64 size = fileSize(finalPath);
    const bool wholeEngineFile = enginesOwnFile && size > 0 && size == m_job.engineBytes;
    if (ok && (size >= MinOutputBytes || wholeEngineFile)) {
        setWhereFrom(finalPath, m_job.pageUrl);
        m_result.ok = true;
        m_result.path = finalPath;
    }
}

bool QVReelgrabPostProcessor::copyStream(const QString &input, const QString &target, QString &finalPath)
{
    const QStringList parts = splitAtInitSections(input);
    if (parts.isEmpty())
        return copyStreams({input}, target, finalPath);
    // Each initialization's part plays after the one before; ffmpeg carries a picture's new
    // parameters into its key frames.
    bool ok = false;
    if (hasFfmpeg()) {
        ok = concatenate(parts, target);
        finalPath = target;
    } else {
        m_result.reason = QStringLiteral("Joining the parts of this stream needs ffmpeg");
    }
    for (const QString &part : parts)
        QFile::remove(part);
    return ok;
}

bool QVReelgrabPostProcessor::copyStreams(const QStringList &inputs, const QString &target, QString &finalPath)
{
    const QString temp = temporaryOutput(target);
    const FileLock writing = holdOutput(temp);
    const MediaRemuxer::Result copied = MediaRemuxer::remux(inputs, temp);
    if (!copied.message.isEmpty())
        Func(copied.ok ? FuncLogInfo : FuncLogError, QStringLiteral("copy streams of %1: %2").arg(inputs.join(u','), copied.message));
    QString destination = target;
    if (copied.ok && copied.container != QFileInfo(target).suffix()) {
        // MP4 cannot hold one of the streams: the file keeps it under the name of a container
        // that can, and the reserved name goes.
        destination = m_job.targetReserved ? freeName(target, copied.container)
                                           : QFileInfo(target).dir().filePath(QFileInfo(target).completeBaseName() + u'.' + copied.container);
        if (!destination.isEmpty() && m_job.targetReserved && fileSize(target) == 0)
            QFile::remove(target);
    }
    if (copied.ok && fileSize(temp) >= MinOutputBytes && !destination.isEmpty() && publish(temp, destination)) {
        finalPath = m_movedTo.value(destination, destination);
        return true;
    }
    QFile::remove(temp);
    const QString why = copied.message.isEmpty() ? QStringLiteral("the copy left no file") : copied.message;
    m_result.reason = QStringLiteral("The video could not be saved as %1: %2").arg(QFileInfo(target).suffix().toUpper(), why);
    m_result.noRoom = copied.noRoom;
    if (inputs.size() != 1)
        return false;
    // The download is still the user's, as the stream it came in, beside the reserved name.
    // Named by what its bytes hold: an HLS list of fragmented MP4 pieces is no transport stream.
    const DirectMedia::Verdict held = DirectMedia::ofFile(inputs.first());
    const QString extension = held.media ? held.extension : MediaFormatCode::extName(MediaFormatCode::TS);
    // Bytes the target's own container holds go to the reserved name itself.
    if (!m_job.targetReserved)
        destination = QFileInfo(target).dir().filePath(QFileInfo(target).completeBaseName() + u'.' + extension);
    else
        destination = extension == QFileInfo(target).suffix() ? target : freeName(target, extension);
    if (destination.isEmpty())
        return false;
    const bool placed = m_job.targetReserved
                            ? ::rename(QFile::encodeName(inputs.first()).constData(), QFile::encodeName(destination).constData()) == 0
                            : publish(inputs.first(), destination);
    if (!placed) {
        // The stream lies on another disk (the work folder's) and stays there for the next try;
        // the name reserved for it goes, so no empty file looks like a download.
        if (m_job.targetReserved && destination != target && fileSize(destination) == 0)
            QFile::remove(destination);
        return false;
    }
    destination = m_movedTo.value(destination, destination);
    Func(FuncLogInfo, QStringLiteral("kept the stream as %1").arg(destination));
    if (m_job.targetReserved && fileSize(target) == 0)
        QFile::remove(target);
    // The download is whole as the stream it came in: that is the finished file, and it enters
    // the library, whatever kept it from the target's container (a disk without room for a
    // second copy, a stream neither container holds); the log says why.
    if (!copied.noContainer)
        Func(FuncLogInfo, QStringLiteral("%1: the stream is the finished file %2").arg(m_result.reason, destination));
    finalPath = destination;
    m_result.reason.clear();
    m_result.noRoom = false;
    return true;
}

bool QVReelgrabPostProcessor::nameFits(const QString &held, const QString &suffix)
{
    const QString name = suffix.toLower();
    if (name == held)
        return true;
    // Names that say the same container, or a wider one that holds it.
    static const QList<QStringList> kin{
        {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("m4a"), QStringLiteral("mov"), QStringLiteral("3gp")},
        {QStringLiteral("ogg"), QStringLiteral("ogv"), QStringLiteral("oga"), QStringLiteral("opus")},
        {QStringLiteral("mkv"), QStringLiteral("mka")},
        {QStringLiteral("mpg"), QStringLiteral("mpeg")},
    };
    for (const QStringList &names : kin)
        if (names.contains(held) && names.contains(name))
            return true;
    // WebM is Matroska: a Matroska name says no more than it holds.
    return held == QLatin1String("webm") && kin[2].contains(name);
}

void QVReelgrabPostProcessor::renameToHeld(const QString &target, const QString &extension, QString &finalPath)
{
    const QString destination = freeName(target, extension);
    if (destination.isEmpty()
        || ::rename(QFile::encodeName(target).constData(), QFile::encodeName(destination).constData()) != 0) {
        // The download is whole; only its name is off.
        if (!destination.isEmpty())
            QFile::remove(destination);
        Func(FuncLogError, QStringLiteral("%1 holds %2 but could not be renamed").arg(target, extension));
        return;
    }
    Func(FuncLogInfo, QStringLiteral("%1 holds %2: saved as %3").arg(QFileInfo(target).fileName(), extension, destination));
    finalPath = destination;
}

bool QVReelgrabPostProcessor::publish(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    // rename(2) replaces the placeholder that reserved the name in one step.
    if (m_job.targetReserved)
        return ::rename(source.constData(), QFile::encodeName(to).constData()) == 0;
    const auto placeNoReplace = [&source](const QString &path) {
        return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(path).constData(), RENAME_NOREPLACE) == 0;
    };
    if (placeNoReplace(to))
        return true;
    if (errno == EINVAL && !QFileInfo::exists(to) && !QFileInfo(to).isSymLink()) // no no-replace form here
        return ::rename(source.constData(), QFile::encodeName(to).constData()) == 0;
    const QFileInfo info(to);
    for (int n = 1; errno == EEXIST && n < 100000; ++n) {
        const QString candidate =
            info.dir().filePath(QStringLiteral("%1 %2.%3").arg(info.completeBaseName(), QString::number(n), info.suffix()));
        if (placeNoReplace(candidate)) {
            Func(FuncLogInfo, QStringLiteral("%1 was taken meanwhile: saved as %2").arg(info.fileName(), candidate));
            m_movedTo.insert(to, candidate);
            return true;
        }
    }
    return false;
}

bool QVReelgrabPostProcessor::moveInto(const QString &from, const QString &to)
{
    if (m_job.targetReserved ? ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
                             : publish(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copied through a temporary name, so the target is never half a file.
    const QString temp = temporaryOutput(to);
    QFile::remove(temp);
    const bool ok = QFile::copy(from, temp) && publish(temp, to);
    if (!ok)
        QFile::remove(temp);
    return ok;
}

QString QVReelgrabPostProcessor::freeName(const QString &target, const QString &extension)
{
    const QFileInfo info(target);
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = info.dir().filePath(
            n == 0 ? QStringLiteral("%1.%2").arg(info.completeBaseName(), extension)
                   : QStringLiteral("%1 %2.%3").arg(info.completeBaseName(), QString::number(n), extension));
        // Reserved the way the target was: created here, never an existing file of the user.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void QVReelgrabPostProcessor::setWhereFrom(const QString &path, const QString &pageUrl)
{
    if (pageUrl.isEmpty())
        return;
    const QByteArray value = pageUrl.toUtf8();
    // XATTR_CREATE: an origin the file already carries stays.
    ::setxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", value.constData(), size_t(value.size()),
               XATTR_CREATE);
}
