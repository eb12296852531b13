#include "tools/capvane/ScreenCapture.h"

#include "platform/ProcessRegistry.h"
#include "recording/RecordingFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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

} // namespace

ScreenCapture::ScreenCapture(QObject *parent)
    : QObject(parent), m_catchUp(new QTimer(this))
{
    m_catchUp->setSingleShot(true);
    connect(m_catchUp, &QTimer::timeout, this, &ScreenCapture::quitNow);
}

ScreenCapture::~ScreenCapture()
{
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
    if (sound)
        a << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
          << (o.audioBitRate > 0 ? QString::number(o.audioBitRate) : QStringLiteral("128k"));
    a << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero");
    // Matroska needs no index at the end, and short clusters written through at once keep all
    // but the last half second should the recorder and ffmpeg be killed.
    a << QStringLiteral("-flush_packets") << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("matroska")
      << QStringLiteral("-cluster_time_limit") << QStringLiteral("500") << RecordingFiles::unfinishedPath(o.outputPath);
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
    if (options.display.isEmpty() || options.outputPath.isEmpty() || options.screenSize.isEmpty()) {
        if (error)
            *error = QStringLiteral("No screen to record.");
        return false;
    }
    m_options = options;
    m_log.clear();
    m_pending.clear();
    m_firstFrameUs = m_lastFrameUs = m_stopAtUs = -1;
    m_timeBaseNum = 1;
    m_timeBaseDen = 1000000;
    m_quitSent = false;
    // ffmpeg -y writes through whatever stands at the name (a link left there): it goes first,
    // and the file ffmpeg writes into is made (and locked) here.
    const QString part = RecordingFiles::unfinishedPath(options.outputPath);
    QFile::remove(part);
    QString lockError;
    if (m_partLock.tryLock(part, FileLock::Open::Create, &lockError) != FileLock::Result::Locked) {
        if (error)
            *error = QStringLiteral("\"%1\" cannot be written: %2").arg(part, lockError);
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
        report(false, QStringLiteral("ffmpeg could not be started: %1").arg(p->errorString()));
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
            emit started(firstFrameEpochMs());
        }
        if (m_stopAtUs >= 0 && m_lastFrameUs >= m_stopAtUs + StopMarginUs)
            quitNow();
    }
    if (m_log.size() > 64 * 1024)
        m_log = m_log.right(16 * 1024);
}

void ScreenCapture::stop(qint64 endEpochMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning || m_stopAtUs >= 0)
        return;
    m_stopAtUs = endEpochMs < 0 ? nowUs() : endEpochMs * 1000;
    // Nothing written yet, or the stop moment's frames are already in: end now. Otherwise ffmpeg
    // writes on what it took up to the stop (a busy machine leaves it behind the screen).
    if (m_firstFrameUs < 0 || m_lastFrameUs >= m_stopAtUs + StopMarginUs)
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

QString ScreenCapture::ffmpegSaid() const
{
    QStringList errors;
    QStringList all;
    for (const QByteArray &raw : m_log.split('\n')) {
        QString line = QString::fromLocal8Bit(raw.trimmed());
        if (line.isEmpty())
            continue;
        const bool bad = line.contains(QLatin1String("[error] ")) || line.contains(QLatin1String("[fatal] "))
                         || line.contains(QLatin1String("[panic] "));
        line.remove(QRegularExpression(QStringLiteral("\\[(info|warning|error|fatal|panic|verbose)\\] ")));
        (bad ? errors : all) << line;
    }
    return (errors.isEmpty() ? all.mid(std::max<qsizetype>(0, all.size() - 3)) : errors).join(QLatin1Char(' ')).right(500);
}

void ScreenCapture::captureEnded(int code, bool normalExit)
{
    m_catchUp->stop();
    const QString part = RecordingFiles::unfinishedPath(m_options.outputPath);
    const QFileInfo file(part);
    // ffmpeg ended without a word of its own: whatever it wrote is still a take.
    if (!file.isFile() || file.size() == 0 || m_firstFrameUs < 0) {
        QFile::remove(part);
        report(false, QStringLiteral("ffmpeg ended (code %1): %2").arg(normalExit ? code : -1).arg(ffmpegSaid()));
        return;
    }
    if (m_stopAtUs >= 0 && m_stopAtUs <= m_firstFrameUs) {
        QFile::remove(part);
        report(false, QStringLiteral("The recording was stopped before its first frame."));
        return;
    }
    // Where the picture starts in the unfinished file: the take starts there.
    const QString ffprobe = ffprobeProgram();
    if (ffprobe.isEmpty()) {
        finishFile(0);
        return;
    }
    auto *probe = ProcessRegistry::shared().createProcess(this);
    m_finisher = probe;
    connect(probe, &QProcess::finished, this, [this, probe](int exitCode, QProcess::ExitStatus status) {
        probe->deleteLater();
        bool ok = false;
        const double start = probe->readAllStandardOutput().trimmed().split('\n').value(0).toDouble(&ok);
        finishFile(status == QProcess::NormalExit && exitCode == 0 && ok && start > 0 ? start : 0);
    });
    connect(probe, &QProcess::errorOccurred, this, [this, probe](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        probe->deleteLater();
        finishFile(0);
    });
    probe->start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                           QStringLiteral("-show_entries"), QStringLiteral("stream=start_time"), QStringLiteral("-of"),
                           QStringLiteral("csv=p=0"), part});
}

void ScreenCapture::finishFile(double videoStart)
{
    const QString part = RecordingFiles::unfinishedPath(m_options.outputPath);
    const QFileInfo out(m_options.outputPath);
    const QString finished = out.absolutePath() + QStringLiteral("/.") + out.completeBaseName() + QStringLiteral(".finish.mp4");
    QFile::remove(finished);
    // From the first frame to the stop moment: what the clock showed. Sound taken before the
    // first frame is left out; a take that ended without a stop keeps all it has.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    if (videoStart > 0)
        args << QStringLiteral("-ss") << QString::number(videoStart, 'f', 6);
    args << QStringLiteral("-i") << part << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c") << QStringLiteral("copy");
    if (m_stopAtUs > m_firstFrameUs && m_firstFrameUs >= 0)
        args << QStringLiteral("-t") << QString::number(double(m_stopAtUs - m_firstFrameUs) / 1e6, 'f', 6);
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4") << finished;
    auto *remux = ProcessRegistry::shared().createProcess(this);
    m_finisher = remux;
    remux->setProcessChannelMode(QProcess::MergedChannels);
    connect(remux, &QProcess::finished, this, [this, remux, part, finished](int code, QProcess::ExitStatus status) {
        remux->deleteLater();
        const QByteArray said = remux->readAll().trimmed();
        const bool done = status == QProcess::NormalExit && code == 0 && QFileInfo(finished).size() > 0
                          && std::rename(QFile::encodeName(finished).constData(), QFile::encodeName(m_options.outputPath).constData()) == 0;
        if (!done) {
            QFile::remove(finished);
            // The unfinished file stays: the next start makes it a recording.
            report(false, QStringLiteral("The recording could not be finished: %1").arg(QString::fromLocal8Bit(said.right(300))));
            return;
        }
        QFile::remove(part);
        report(true, QString());
    });
    connect(remux, &QProcess::errorOccurred, this, [this, remux](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        remux->deleteLater();
        report(false, QStringLiteral("ffmpeg could not be started: %1").arg(remux->errorString()));
    });
    remux->start(g_program, args);
}

void ScreenCapture::report(bool ok, const QString &error)
{
    m_finisher = nullptr;
    m_partLock.unlock();
    emit finished(ok, m_options.outputPath, error);
}
