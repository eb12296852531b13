#include "tools/capvane/ScreenCapture.h"

#include "platform/ProcessRegistry.h"
#include "recording/MatroskaTake.h"
#include "recording/RecordingFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString g_program = QStringLiteral("ffmpeg");

// A stop that ffmpeg does not honour within this time is forced.
constexpr int StopGraceMs = 15000;
// ffmpeg ends once it has written frames this far past the stop moment, so the sound, which it
// writes alongside, reaches the stop as well (µs).
constexpr qint64 StopMarginUs = 200000;

QString ffprobeProgram()
{
    const QFileInfo ffmpeg(QStandardPaths::findExecutable(g_program));
    const QString ffprobe = ffmpeg.exists() ? ffmpeg.absolutePath() + QStringLiteral("/ffprobe") : QString();
    return !ffprobe.isEmpty() && QFileInfo(ffprobe).isExecutable() ? ffprobe : QString();
}

qint64 nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// How often the room on the disk is looked at while frames come (ms).
constexpr qint64 RoomCheckMs = 250;
// Free bytes below which the disk counts as full beside the room reserved.
constexpr qint64 MinFreeBytes = 1024 * 1024;

// Bytes a user may still write in the folder; -1 when unknown.
qint64 freeBytes(const QString &folder)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// Whether the folder's disk takes no writes (a failing disk the kernel turned read-only).
bool takesNoWrites(const QString &folder)
{
    struct statvfs fs;
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

} // namespace

ScreenCapture::ScreenCapture(QObject *parent)
    : QObject(parent), m_catchUp(new QTimer(this))
{
    m_catchUp->setSingleShot(true);
    connect(m_catchUp, &QTimer::timeout, this, &ScreenCapture::quitNow);
}

ScreenCapture::~ScreenCapture()
{
    // What was reserved and not written goes back to the disk.
    releaseRoom();
    if (m_process) {
        QObject::disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            // What was written stays playable in the unfinished file, for the next start to finish.
            m_process->write("q");
            if (!m_process->waitForFinished(5000))
                m_process->kill();
        }
    }
    if (m_finisher) {
        QObject::disconnect(m_finisher, nullptr, this, nullptr);
        m_finisher->waitForFinished(60000);
    }
}

void ScreenCapture::setProgramForTesting(const QString &program) { g_program = program; }

QSize ScreenCapture::evenSize(const QSize &size)
{
    return QSize(qMax(2, size.width() & ~1), qMax(2, size.height() & ~1));
}

QString ScreenCapture::videoEncoder()
{
    static const QString encoder = [] {
        QProcess p;
        p.start(g_program, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
        p.waitForFinished(30000);
        return p.readAllStandardOutput().contains(" libx264 ") ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
    }();
    return encoder;
}

qint64 ScreenCapture::frameTimeOfLine(const QByteArray &line, qint64 num, qint64 den)
{
    // "[Parsed_showinfo_0 @ 0x…] [info] n:  12 pts:1797052047190986 pts_time:1.79705e+09 …": the
    // seconds are rounded, the count in the time base is exact.
    if (!line.contains("Parsed_showinfo") || !line.contains("] n:") || num <= 0 || den <= 0)
        return -1;
    const qsizetype at = line.indexOf(" pts:");
    if (at < 0)
        return -1;
    qsizetype from = at + 5;
    while (from < line.size() && line.at(from) == ' ')
        ++from;
    qsizetype end = from;
    while (end < line.size() && line.at(end) != ' ')
        ++end;
    bool ok = false;
    const qint64 pts = line.mid(from, end - from).toLongLong(&ok);
    if (!ok || pts <= 0)
        return -1;
    const long double us = static_cast<long double>(pts) * num * 1e6L / den;
    // Wall-clock times only (the sources stamp their frames so): anything else is not a capture time.
    if (us < 1e15L || us > 1e17L)
        return -1;
    return qint64(us + 0.5L);
}

QString ScreenCapture::endingReason(Ending ending)
{
    switch (ending) {
    case Ending::NothingBegan:
        return QStringLiteral("The recording was stopped before it had begun: nothing was recorded.");
    case Ending::NoRoom:
        return QStringLiteral("The disk of the recordings folder is full: nothing was recorded.");
    case Ending::Failed:
        return QStringLiteral("The screen could not be recorded.");
    case Ending::Running:
    case Ending::Recorded:
        break;
    }
    return QString();
}

bool ScreenCapture::timeBaseOfLine(const QByteArray &line, qint64 *num, qint64 *den)
{
    const QByteArray key = "config in time_base: ";
    const qsizetype at = line.indexOf(key);
    if (!line.contains("Parsed_showinfo") || at < 0)
        return false;
    const QByteArray value = line.mid(at + key.size()).split(',').value(0).trimmed();
    const QList<QByteArray> parts = value.split('/');
    bool okNum = false, okDen = false;
    const qint64 n = parts.value(0).toLongLong(&okNum), d = parts.value(1).toLongLong(&okDen);
    if (parts.size() != 2 || !okNum || !okDen || n <= 0 || d <= 0)
        return false;
    *num = n;
    *den = d;
    return true;
}

QStringList ScreenCapture::arguments(const Options &o, const QString &videoEncoder)
{
    const QSize size = evenSize(o.screenSize);
    const bool sound = !o.audioSource.isEmpty();
    // Each frame is reported (showinfo, at the info level) with its capture time: the first
    // starts the take's clock, and the stop waits until the stop moment's frames are written.
    QStringList a{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-loglevel"), QStringLiteral("level+info"),
                  QStringLiteral("-y")};
    // Both sources stamp their packets with the wall clock; kept as they are (and shifted
    // together to zero when written), sound and picture stay in step however long each
    // source took to open, and the frame reports carry the moment each frame was taken. Each
    // source is opened without probing ahead, so the take starts soon.
    a << QStringLiteral("-copyts");
    const QStringList quickOpen{QStringLiteral("-probesize"), QStringLiteral("32"), QStringLiteral("-analyzeduration"), QStringLiteral("0")};
    // The sound source opens first, so it is there when the first frame is taken. Small
    // fragments: with the server's default the sound comes in seconds-long blocks, and the
    // last one is lost when the recording stops.
    if (sound)
        a << QStringLiteral("-thread_queue_size") << QStringLiteral("1024") << quickOpen << QStringLiteral("-f") << QStringLiteral("pulse")
          << QStringLiteral("-fragment_size") << QStringLiteral("4096") << QStringLiteral("-i") << o.audioSource;
    a << QStringLiteral("-thread_queue_size") << QStringLiteral("512") << quickOpen << QStringLiteral("-f") << QStringLiteral("x11grab")
      << QStringLiteral("-draw_mouse") << QStringLiteral("1") << QStringLiteral("-framerate") << QString::number(o.frameRate)
      << QStringLiteral("-video_size") << QStringLiteral("%1x%2").arg(size.width()).arg(size.height()) << QStringLiteral("-i")
      << QStringLiteral("%1+%2,%3").arg(o.display).arg(o.origin.x()).arg(o.origin.y());
    a << QStringLiteral("-map") << (sound ? QStringLiteral("1:v:0") : QStringLiteral("0:v:0"));
    if (sound)
        a << QStringLiteral("-map") << QStringLiteral("0:a:0");
    const QSize out = o.outputSize.isEmpty() ? size : evenSize(o.outputSize);
    QString filters = QStringLiteral("showinfo=checksum=0");
    if (out != size)
        filters += QStringLiteral(",scale=%1:%2").arg(out.width()).arg(out.height());
    a << QStringLiteral("-vf") << filters;
    a << QStringLiteral("-c:v") << videoEncoder;
    // No frames held back in the encoder: what was on the screen when Stop came is in the
    // file, and the picture ends with the sound.
    if (videoEncoder == QLatin1String("libx264"))
        a << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-tune") << QStringLiteral("zerolatency");
    if (o.videoKbps > 0)
        a << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(o.videoKbps);
    else if (videoEncoder == QLatin1String("libx264"))
        a << QStringLiteral("-crf") << QStringLiteral("23");
    else
        a << QStringLiteral("-q:v") << QStringLiteral("4");
    a << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // Each frame at the moment it was taken: the container would otherwise have a steady rate
    // kept by repeating a frame under a later moment when the next came late (a busy machine),
    // and a take cut at a moment could begin with a picture from before it. A late frame and the
    // next can fall in the same frame time: one of them goes, as two pictures at one moment
    // would leave a file that does not play through.
    a << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
    // The take of a capture started ahead begins at a moment not known exactly: key frames
    // while it may begin let the file start at its first frame, and not on an earlier one (the
    // picture before the take is the count-down). The encoder's times count from its first
    // frame; a busy machine's sparse frames make a step between key frames too coarse around
    // the expected moment.
    if (o.takeStartsLater)
        a << QStringLiteral("-force_key_frames")
          << QStringLiteral("expr:lt(t,%1)+lt(t,%2)*if(isnan(prev_forced_t),1,gte(t-prev_forced_t,%3))")
                 .arg(std::max(0.0, o.takeStartsInS) + KeyFramesPastS, 0, 'f', 3)
                 .arg(KeyFramesAheadS)
                 .arg(KeyFrameStepS);
    if (sound)
        a << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
          << (o.audioBitRate > 0 ? QString::number(o.audioBitRate) : QStringLiteral("128k"));
    a << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero");
    // Matroska needs no index at the end, and short clusters written through at once keep all
    // but the last half second should the recorder and ffmpeg be killed.
    // The file is made (with its reserved room) before ffmpeg opens it: not cut back to nothing.
    a << QStringLiteral("-flush_packets") << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("matroska")
      << QStringLiteral("-cluster_time_limit") << QStringLiteral("500") << QStringLiteral("-truncate") << QStringLiteral("0")
      << RecordingFiles::unfinishedPath(o.outputPath);
    return a;
}

bool ScreenCapture::isRunning() const
{
    return (m_process && m_process->state() != QProcess::NotRunning) || m_finisher;
}

bool ScreenCapture::start(const Options &options, QString *error)
{
    if (isRunning()) {
        if (error)
            *error = QStringLiteral("A recording is already running.");
        return false;
    }
    releaseRoom();
    if (options.display.isEmpty() || options.outputPath.isEmpty() || options.screenSize.isEmpty()) {
        if (error)
            *error = QStringLiteral("No screen to record.");
        return false;
    }
    m_options = options;
    m_log.clear();
    m_pending.clear();
    m_firstFrameUs = m_lastFrameUs = m_stopAtUs = -1;
    m_takeStartUs = options.takeStartsLater ? -1 : 0;
    m_timeBaseNum = 1;
    m_timeBaseDen = 1000000;
    m_quitSent = false;
    m_outOfRoom = false;
    m_ending = Ending::Running;
    m_keptNotice.clear();
    m_lastRoomCheckMs = 0;
    // ffmpeg -y writes through whatever stands at the name (a link left there): it goes first,
    // and the file ffmpeg writes into is made (and locked) here.
    const QString part = RecordingFiles::unfinishedPath(options.outputPath);
    RecordingFiles::removeUnfinished(part);
    QString lockError;
    if (m_partLock.tryLock(part, FileLock::Open::Create, &lockError) != FileLock::Result::Locked) {
        if (error)
            *error = QStringLiteral("\"%1\" cannot be written: %2").arg(part, lockError);
        return false;
    }
    m_roomFd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    m_canReserve = m_roomFd >= 0;
    m_reservedEnd = 0;
    if (!reserveRoom()) {
        releaseRoom();
        RecordingFiles::removeUnfinished(part);
        m_partLock.unlock();
        m_ending = Ending::NoRoom;
        if (error)
            *error = endingReason(Ending::NoRoom);
        return false;
    }
    QProcess *p = ProcessRegistry::shared().createProcess(this);
    m_process = p;
    p->setProgram(g_program);
    p->setArguments(arguments(options, videoEncoder()));
    p->setProcessChannelMode(QProcess::MergedChannels);
    connect(p, &QProcess::readyRead, this, &ScreenCapture::readOutput);
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
        readOutput();
        p->deleteLater();
        captureEnded(code, status == QProcess::NormalExit);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        p->deleteLater();
        m_log += QStringLiteral("ffmpeg could not be started: %1\n").arg(p->errorString()).toLocal8Bit();
        RecordingFiles::removeUnfinished(RecordingFiles::unfinishedPath(m_options.outputPath));
        report(Ending::Failed, m_options.outputPath, endingReason(Ending::Failed));
    });
    p->start();
    return true;
}

void ScreenCapture::readOutput()
{
    if (!m_process)
        return;
    m_pending += m_process->readAll();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (timeBaseOfLine(line, &m_timeBaseNum, &m_timeBaseDen))
            continue;
        const qint64 frameUs = frameTimeOfLine(line, m_timeBaseNum, m_timeBaseDen);
        if (frameUs < 0) {
            if (!line.trimmed().isEmpty())
                m_log += line + '\n';
            continue;
        }
        m_lastFrameUs = std::max(m_lastFrameUs, frameUs);
        if (m_firstFrameUs < 0) {
            m_firstFrameUs = frameUs;
            noteTakeStart();
            emit started(firstFrameEpochMs());
        }
        if (m_stopAtUs >= 0 && m_lastFrameUs >= m_stopAtUs + StopMarginUs)
            quitNow();
    }
    if (m_log.size() > 64 * 1024)
        m_log = m_log.right(16 * 1024);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastRoomCheckMs >= RoomCheckMs) {
        m_lastRoomCheckMs = now;
        checkRoom();
    }
}

bool ScreenCapture::reserveRoom()
{
    struct stat st;
    if (m_roomFd < 0 || ::fstat(m_roomFd, &st) != 0) {
        m_canReserve = false;
    } else if (m_canReserve) {
        const qint64 size = st.st_size;
        if (m_reservedEnd - size < ReservedRoomBytes / 2) {
            if (::fallocate(m_roomFd, FALLOC_FL_KEEP_SIZE, size, ReservedRoomBytes) == 0)
                m_reservedEnd = size + ReservedRoomBytes;
            else if (errno == EOPNOTSUPP || errno == ENOSYS)
                m_canReserve = false;
            else {
                m_noWrites = errno == EROFS;
                return false;
            }
        }
    }
    // Something else took the rest of the disk: what is reserved is all there is left. A disk
    // that cannot reserve (some network and FUSE disks) keeps the room free instead.
    const qint64 free = freeBytes(QFileInfo(m_options.outputPath).absolutePath());
    return free < 0 || free >= (m_canReserve ? MinFreeBytes : ReservedRoomBytes);
}

void ScreenCapture::releaseRoom()
{
    if (m_roomFd < 0)
        return;
    struct stat st;
    if (m_canReserve && ::fstat(m_roomFd, &st) == 0 && m_reservedEnd > st.st_size)
        ::fallocate(m_roomFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size, m_reservedEnd - st.st_size);
    ::close(m_roomFd);
    m_roomFd = -1;
    m_reservedEnd = 0;
}

void ScreenCapture::checkRoom()
{
    if (m_outOfRoom || m_quitSent || !m_process || m_process->state() == QProcess::NotRunning || reserveRoom())
        return;
    // The disk is full: the take ends here, in order, into the room still reserved.
    m_outOfRoom = true;
    m_log += m_noWrites ? "the disk of the recording takes no writes: the take ends here\n" : "the disk of the recording is full: the take ends here\n";
    if (m_stopAtUs < 0)
        stop();
}

void ScreenCapture::beginTakeAt(qint64 startEpochMs)
{
    if (m_takeStartUs < 0 && startEpochMs > 0 && m_stopAtUs < 0) {
        m_takeStartUs = startEpochMs * 1000;
        noteTakeStart();
    }
}

void ScreenCapture::noteTakeStart()
{
    // Killed from here on, the take is still cut at its start by the next start of the program.
    // Once stopped, the finish cuts it (and what it leaves needs no note).
    if (m_options.takeStartsLater && m_takeStartUs > 0 && m_firstFrameUs >= 0 && m_stopAtUs < 0 && m_ending == Ending::Running)
        RecordingFiles::writeTakeStart(RecordingFiles::unfinishedPath(m_options.outputPath),
                                       std::max<qint64>(0, m_takeStartUs - m_firstFrameUs) / 1000);
}

// How far past a take's start its first frame is looked for. The file keeps each frame at a
// tick of the frame rate, not at the moment it was grabbed: a frame's time there is up to about
// half a tick off, and so is the first frame's, that the times count from. A frame grabbed
// just before the start (the count-down still on the screen) could otherwise be stamped at or
// after it and be the take's first. Nothing to skip, nothing to allow for.
qint64 ScreenCapture::frameStampSlackUs(qint64 takeFromUs, qint64 firstFrameUs, int frameRate)
{
    if (takeFromUs <= firstFrameUs || firstFrameUs < 0)
        return 0;
    return qint64(1.2e6 / std::max(1, frameRate));
}

qint64 ScreenCapture::takeFromUs() const
{
    if (m_takeStartUs < 0 || m_firstFrameUs < 0 || m_lastFrameUs < m_takeStartUs)
        return -1;
    return std::max(m_firstFrameUs, m_takeStartUs);
}

void ScreenCapture::stop(qint64 endEpochMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning || m_stopAtUs >= 0)
        return;
    m_stopAtUs = endEpochMs < 0 ? nowUs() : endEpochMs * 1000;
    // Stopped before its take began: nothing of what was taken ahead is kept.
    if (m_takeStartUs < 0) {
        quitNow();
        return;
    }
    // The stop moment's frames are already in: end now. Otherwise ffmpeg writes on what it took
    // up to the stop (a busy machine leaves it behind the screen, and a take stopped before the
    // first frame was told keeps those it had taken).
    if (m_lastFrameUs >= m_stopAtUs + StopMarginUs)
        quitNow();
    else
        m_catchUp->start(CatchUpLimitMs);
}

void ScreenCapture::quitNow()
{
    m_catchUp->stop();
    if (m_quitSent || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_quitSent = true;
    m_process->write("q");
    QPointer<QProcess> p = m_process;
    QTimer::singleShot(StopGraceMs, this, [p] {
        if (p && p->state() != QProcess::NotRunning)
            p->terminate();
    });
}

QString ScreenCapture::details() const
{
    const QStringList lines = QString::fromLocal8Bit(m_log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join(QLatin1Char('\n'));
}

void ScreenCapture::captureEnded(int code, bool normalExit)
{
    m_catchUp->stop();
    const QString part = RecordingFiles::unfinishedPath(m_options.outputPath);
    const QFileInfo file(part);
    m_log += QStringLiteral("ffmpeg ended (code %1)\n").arg(normalExit ? code : -1).toLocal8Bit();
    // Stopped before the first frame of the take was taken: nothing had begun. ffmpeg ending by
    // itself without a frame could not record the screen. Either way the words are plain; what
    // ffmpeg said is for the log (details()).
    const qint64 takeFrom = takeFromUs();
    if (takeFrom < 0 || (m_stopAtUs >= 0 && m_stopAtUs <= takeFrom) || !file.isFile() || file.size() == 0) {
        releaseRoom();
        RecordingFiles::removeUnfinished(part);
        // Stopped, or ended by the disk, before a take started ahead had begun.
        const bool stopped = (m_stopAtUs >= 0 || (m_takeStartUs < 0 && m_firstFrameUs >= 0)) && !m_outOfRoom;
        const Ending ending = stopped ? Ending::NothingBegan : m_outOfRoom && !m_noWrites ? Ending::NoRoom
                                                                                          : Ending::Failed;
        // The disk stopped before a picture reached it: that is why, not the screen.
        const bool noWrites = !stopped && (m_noWrites || takesNoWrites(file.absolutePath()));
        report(ending, m_options.outputPath,
               noWrites ? QStringLiteral("The disk of the recordings folder stopped taking writes before any of the recording reached it: "
                                         "nothing was recorded.")
                        : endingReason(ending));
        return;
    }
    // The disk filled: there is no room to rewrite the take as an MP4, and it is whole as it is.
    if (m_outOfRoom) {
        keepAsWritten(QStringLiteral("the disk filled"));
        return;
    }
    // Where the take starts in the unfinished file: the picture's packets up to a little past
    // it, the first of them at the first frame.
    const double skippedS = double(takeFrom - m_firstFrameUs + frameStampSlackUs(takeFrom, m_firstFrameUs, m_options.frameRate)) / 1e6;
    // Without ffprobe's word the picture is taken to start the file.
    const double takeSeconds = m_stopAtUs > takeFrom ? double(m_stopAtUs - takeFrom) / 1e6 : -1;
    const QString ffprobe = ffprobeProgram();
    if (ffprobe.isEmpty()) {
        finishFile(skippedS, takeSeconds);
        return;
    }
    auto *probe = ProcessRegistry::shared().createProcess(this);
    m_finisher = probe;
    connect(probe, &QProcess::finished, this, [this, probe, skippedS, takeSeconds](int exitCode, QProcess::ExitStatus status) {
        probe->deleteLater();
        const QByteArray packets = probe->readAllStandardOutput();
        bool ok = false;
        const double videoStart = packets.left(packets.indexOf(',')).toDouble(&ok);
        if (status != QProcess::NormalExit || exitCode != 0 || !ok || videoStart < 0) {
            finishFile(skippedS, takeSeconds);
            return;
        }
        const double from = videoStart + skippedS;
        const double end = m_stopAtUs > m_firstFrameUs ? videoStart + double(m_stopAtUs - m_firstFrameUs) / 1e6 : 1e300;
        double start = takeStartIn(packets, from, end);
        if (start < 0 && m_options.takeStartsLater) {
            // No key frame of the take before its stop: a take that short has not begun.
            if (end - from < 1.0) {
                releaseRoom();
                RecordingFiles::removeUnfinished(RecordingFiles::unfinishedPath(m_options.outputPath));
                report(Ending::NothingBegan, m_options.outputPath, endingReason(Ending::NothingBegan));
                return;
            }
            // The encoder gave none where asked: the MP4 starts at the take's moment, on the
            // frames before it, which its players do not show.
            start = from;
        }
        finishFile(start < 0 ? videoStart : start, end < 1e300 ? end - std::max(start, videoStart) : -1);
    });
    connect(probe, &QProcess::errorOccurred, this, [this, probe, skippedS, takeSeconds](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        probe->deleteLater();
        finishFile(skippedS, takeSeconds);
    });
    probe->start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                           QStringLiteral("-read_intervals"), QStringLiteral("%+%1").arg(skippedS + 3, 0, 'f', 3),
                           QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,flags"), QStringLiteral("-of"),
                           QStringLiteral("csv=p=0"), part});
}

double ScreenCapture::takeStartIn(const QByteArray &packets, double fromS, double endS)
{
    // The file keeps whole milliseconds: a frame taken at the very moment reads a little before.
    constexpr double Rounding = 0.0015;
    for (const QByteArray &line : packets.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        bool ok = false;
        const double pts = fields.value(0).toDouble(&ok);
        if (!ok || fields.size() < 2)
            continue;
        if (pts >= endS)
            return -1;
        if (pts >= fromS - Rounding && fields.at(1).startsWith('K'))
            return pts;
    }
    return -1;
}

void ScreenCapture::finishFile(double takeStart, double seconds)
{
    const QString part = RecordingFiles::unfinishedPath(m_options.outputPath);
    const QFileInfo out(m_options.outputPath);
    const QString finished = out.absolutePath() + QStringLiteral("/.") + out.completeBaseName() + QStringLiteral(".finish.mp4");
    QFile::remove(finished);
    // From the take's first frame to the stop moment: what the clock showed. Sound taken before
    // it is left out (and pictures, of a capture started ahead); a take that ended without a
    // stop keeps all it has.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    if (takeStart > 0)
        args << QStringLiteral("-ss") << QString::number(takeStart, 'f', 6);
    args << QStringLiteral("-i") << part << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c") << QStringLiteral("copy");
    if (seconds > 0)
        args << QStringLiteral("-t") << QString::number(seconds, 'f', 6);
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4") << finished;
    auto *remux = ProcessRegistry::shared().createProcess(this);
    m_finisher = remux;
    remux->setProcessChannelMode(QProcess::MergedChannels);
    connect(remux, &QProcess::finished, this, [this, remux, part, finished](int code, QProcess::ExitStatus status) {
        remux->deleteLater();
        const QByteArray said = remux->readAll().trimmed();
        // Never over a file that took the name meanwhile: the take goes to the next free name.
        const QString saved = status == QProcess::NormalExit && code == 0 && QFileInfo(finished).size() > 0
                                  ? RecordingFiles::moveToFreeName(finished, m_options.outputPath)
                                  : QString();
        if (saved.isEmpty()) {
            QFile::remove(finished);
            // Most often a disk with no room for the rewrite: the take is kept as it was written.
            m_log += "the take could not be made an MP4: " + said.right(300) + '\n';
            keepAsWritten(QStringLiteral("it could not be made an MP4"));
            return;
        }
        releaseRoom();
        RecordingFiles::removeUnfinished(part);
        report(Ending::Recorded, saved, QString());
    });
    connect(remux, &QProcess::errorOccurred, this, [this, remux](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        remux->deleteLater();
        m_log += QStringLiteral("ffmpeg could not be started: %1\n").arg(remux->errorString()).toLocal8Bit();
        keepAsWritten(QStringLiteral("it could not be made an MP4"));
    });
    remux->start(g_program, args);
}

void ScreenCapture::keepAsWritten(const QString &why)
{
    releaseRoom();
    const QString part = RecordingFiles::unfinishedPath(m_options.outputPath);
    const QString kept = RecordingFiles::keptMatroskaPath(m_options.outputPath);
    // The sound opens before the first frame is taken (and a capture started ahead takes
    // pictures before its take); a finished take is cut to its first picture, and one kept as
    // written starts there too (written in place: the disk may be full).
    QString notDropped;
    const qint64 takeFrom = takeFromUs();
    const qint64 pictureAfterMs = takeFrom > m_firstFrameUs && m_firstFrameUs >= 0
                                      ? (takeFrom - m_firstFrameUs + frameStampSlackUs(takeFrom, m_firstFrameUs, m_options.frameRate)) / 1000
                                      : 0;
    if (!MatroskaTake::dropBeforePicture(part, pictureAfterMs, &notDropped))
        m_log += QStringLiteral("what came before the take's first frame stays in it: %1\n").arg(notDropped).toLocal8Bit();
    // Cut once: the file that stays is the take itself, whatever its name.
    QFile::remove(RecordingFiles::takeStartPath(part));
    if (!RecordingFiles::renameNoReplace(part, kept)) {
        // The unfinished file stays under its hidden name: the next start makes it a recording.
        const int error = errno;
        m_log += QStringLiteral("\"%1\" could not be kept as \"%2\": %3\n").arg(part, kept, QString::fromLocal8Bit(std::strerror(error))).toLocal8Bit();
        // Read-only: no name can be given to it now, and nowhere else holds it; it is not lost.
        if (m_noWrites || error == EROFS)
            report(Ending::Failed, m_options.outputPath,
                   QStringLiteral("The disk of the recordings folder takes no writes: the recording up to that moment is kept there as it "
                                  "was written, under a hidden name, and is listed at the next start once the disk takes writes again."));
        else
            report(Ending::Failed, m_options.outputPath, QStringLiteral("The recording could not be saved: the disk of the recordings folder takes no more."));
        return;
    }
    m_log += QStringLiteral("kept as written (%1): %2\n").arg(why, kept).toLocal8Bit();
    const qint64 free = freeBytes(QFileInfo(kept).absolutePath());
    if (m_outOfRoom)
        m_keptNotice = QStringLiteral("The disk of the recordings folder filled up: the recording stopped there and was kept up to that moment.");
    else if (free >= 0 && free < QFileInfo(kept).size())
        m_keptNotice = QStringLiteral("The recording was kept as it was written (Matroska): the disk of the recordings folder has no room to finish it as an MP4.");
    else
        m_keptNotice = QStringLiteral("The recording was kept as it was written (Matroska): it could not be finished as an MP4.");
    report(Ending::Recorded, kept, QString());
}

void ScreenCapture::report(Ending ending, const QString &path, const QString &error)
{
    m_finisher = nullptr;
    m_ending = ending;
    releaseRoom();
    m_partLock.unlock();
    emit finished(ending == Ending::Recorded, path, error);
}
