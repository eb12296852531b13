/*
 * Runs one conversion for a job reached over a named connection. start() connects to the job,
 * publishes its own connection for replies and pause/resume, announces it and asks for the encoder
 * parameters, with 15 s for the reply. beginConversion() builds ffmpeg's arguments, runs it into
 * an unfinished path and forwards progress from its standard output, while its standard error and
 * a 500 ms poll watch the output's folder. ffmpegFinished() renames the whole file into place.
 * Every end except the job going away passes through finish(), which m_ended lets run once and
 * which sends exactly one finished or stopped message.
 */
#include "tools/swiftcarry/SwiftcarryConverter.h"

#include "tools/swiftcarry/FfmpegRunner.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "tools/swiftcarry/ToolSignals.h"
#include "media/QVMediaFileInfo.h"
#include "platform/DiskRoom.h"
#include "platform/NamedConnection.h"
#include "platform/SafeFileReader.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace SwiftcarryProtocol;

SwiftcarryConverter::SwiftcarryConverter(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // The job has 15 s to answer the parameter request; without an answer the conversion ends as
    // stopped.
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(15000);
    connect(&m_replyTimer, &QTimer::timeout, this, [this]() {
        std::fprintf(stderr, "no encoder parameters from the job\n");
        finish(false);
    });
}

SwiftcarryConverter::~SwiftcarryConverter()
{
    // ffmpeg is killed and waited for, up to 2 s, so it is no longer writing the unfinished file
    // when that file is removed.
    if (m_ffmpeg && m_ffmpeg->state() != QProcess::NotRunning) {
        m_ffmpeg->kill();
        m_ffmpeg->waitForFinished(2000);
    }
    discardUnfinished();
}

// The path is unregistered from ToolSignals before the file is removed; a second call finds the
// path empty and removes nothing.
void SwiftcarryConverter::discardUnfinished()
{
    ToolSignals::setUnfinishedFile(QString());
    if (!m_unfinished.isEmpty())
        QFile::remove(m_unfinished);
    m_unfinished.clear();
}

bool SwiftcarryConverter::start()
{
    QString error;
    m_job = NamedConnection::connectTo(m_options.connectionName, 5000, &error);
    if (!m_job) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // The job went away: nobody wants the output any more.
    connect(m_job.get(), &NamedConnection::connectionDidDie, this, [this]() {
        if (m_ffmpeg) {
            m_ffmpeg->kill();
            m_ffmpeg->waitForFinished(2000);
        }
        discardUnfinished();
        m_ended = true;
        emit done(1);
    });
    // The job learns this name in MediaConvertWillStart and sends its parameter reply and
    // pause/resume messages there.
    const QString rootName = m_options.connectionName + QStringLiteral("-SwiftcarryMediaConvert");
    m_root = NamedConnection::publish(
        rootName, [this](const QString &m, const QByteArray &o) { onRootMessage(m, o); }, &error);
    if (!m_root) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        // The job was reached but nothing can answer it, so it is told of the stop rather than
        // left waiting.
        m_job->sendMessage(QLatin1String(MediaConvertDidStoped), {});
        return false;
    }
    m_job->sendMessage(QLatin1String(MediaConvertWillStart), archiveString(rootName));
    // The parameters are asked for only once the reply connection exists, so the reply has
    // somewhere to arrive.
    m_job->sendMessage(QLatin1String(EncodeParamsRequest), {});
    m_replyTimer.start();
    return true;
}

void SwiftcarryConverter::onRootMessage(const QString &message, const QByteArray &object)
{
    if (message == QLatin1String(EncodeParamsReply)) {
        // A second reply, or one after a timeout or a refused block has ended things, is ignored.
        if (m_ffmpeg || m_ended)
            return;
        m_replyTimer.stop();
        beginConversion(unarchiveDictionary(object).value(QStringLiteral("encodeParams")).toByteArray());
    } else if (message == QLatin1String(Pause)) {
        pauseFfmpeg();
    } else if (message == QLatin1String(Resume)) {
        resumeFfmpeg();
    }
}

void SwiftcarryConverter::beginConversion(const QByteArray &data)
{
    IM_EncodeParamEx block;
    if (!EncodeParamData::fromData(data, &block)) {
        std::fprintf(stderr, "encoder parameters of %lld bytes refused\n", qlonglong(data.size()));
        finish(false);
        return;
    }
    // ffmpeg would be handed only the name: subtitles that cannot be read (gone, not a regular
    // file, no permission) end the conversion here instead of leaving the output without them.
    if (!m_options.subtitle.isEmpty()) {
        QFile subtitle(m_options.subtitle);
        QString why;
        if (!SafeFileReader::open(subtitle, &why)) {
            std::fprintf(stderr, "subtitles %s cannot be read: %s\n", qPrintable(m_options.subtitle),
                         qPrintable(why.isEmpty() ? QStringLiteral("no file") : why));
            finish(false);
            return;
        }
    }
    const QVMediaFileInfo source(m_options.inFile);
    QString error;
    // Written aside and renamed once whole: a conversion cut short (the program quits, the
    // machine stops) never leaves a file under the finished name.
    const QString unfinished = SwiftcarryProtocol::unfinishedOutputPath(m_options.outFile);
    const QStringList args = FfmpegCommand::conversionArguments(block, source, m_options.inFile, m_options.subtitle,
                                                                unfinished, m_options.lossless, &error);
    if (args.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        finish(false);
        return;
    }
    // Set only after the arguments were built, so the earlier failures leave nothing to discard.
    m_unfinished = unfinished;
    ToolSignals::setUnfinishedFile(m_unfinished);
    // Seconds to µs, e.g. 90.5 s gives 90500000; a duration of 0 or less turns off the progress
    // reports in readProgress.
    m_durationUs = source.duration() * 1e6;
    m_ffmpeg = FfmpegRunner::create(this);
    m_ffmpeg->setArguments(args);
    m_ffmpeg->setProcessChannelMode(QProcess::SeparateChannels);
    // Progress reports come on standard output; standard error is echoed to this program's own and
    // scanned for a full disk.
    m_ffmpeg->setReadChannel(QProcess::StandardOutput);
    connect(m_ffmpeg, &QProcess::readyReadStandardOutput, this, &SwiftcarryConverter::readProgress);
    connect(m_ffmpeg, &QProcess::readyReadStandardError, this,
            [this]() {
                const QByteArray text = m_ffmpeg->readAllStandardError();
                std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
                watchOutput(text);
            });
    // Only a failed start ends the conversion here; a crash after starting reaches ffmpegFinished
    // through finished.
    connect(m_ffmpeg, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finish(false);
    });
    connect(m_ffmpeg, &QProcess::finished, this, &SwiftcarryConverter::ffmpegFinished);
    std::fprintf(stderr, "Executable %s With Params:%s\n", qPrintable(m_ffmpeg->program()),
                 qPrintable(args.join(QLatin1Char(' '))));
    // A pause that arrived before ffmpeg was running is applied as soon as it starts.
    connect(m_ffmpeg, &QProcess::started, this, [this]() {
        if (m_pauseWanted) {
            m_pauseWanted = false;
            pauseFfmpeg();
        }
    });
    // Started just before ffmpeg so elapsed time covers the whole run; paused time is taken off in
    // readProgress.
    m_clock.start();
    m_ffmpeg->start();
    // Polled with no text every 500 ms, so a removed folder or a full disk is noticed even while
    // ffmpeg prints nothing.
    connect(&m_outputWatch, &QTimer::timeout, this, [this]() { watchOutput({}); });
    m_outputWatch.start(500);
}

void SwiftcarryConverter::watchOutput(const QByteArray &errorText)
{
    if (m_ended)
        return;
    // ffmpeg goes on encoding after a write fails and says so only at its end.
    if (errorText.contains("No space left on device"))
        m_noRoom = true;
    // Remembering that the file was seen lets outputGone tell a file removed during the write from
    // one ffmpeg has not created yet.
    if (!m_unfinished.isEmpty() && QFileInfo::exists(m_unfinished))
        m_outputSeen = true;
    if (m_noRoom || outputGone())
        endForOutput(outputProblem());
}

bool SwiftcarryConverter::outputGone() const
{
    if (m_unfinished.isEmpty())
        return false;
    // Gone means seen once and now missing, or a parent folder that is no longer a directory,
    // which counts even before the file appeared.
    return (m_outputSeen && !QFileInfo::exists(m_unfinished)) || !QFileInfo(QFileInfo(m_unfinished).absolutePath()).isDir();
}

void SwiftcarryConverter::endForOutput(const QString &reason)
{
    std::fprintf(stderr, "the output %s cannot be written: %s\n", qPrintable(m_unfinished), qPrintable(reason));
    if (m_ffmpeg) {
        // Disconnecting first keeps the kill's finished and errorOccurred signals from reaching
        // ffmpegFinished, so only this path ends the conversion.
        disconnect(m_ffmpeg, nullptr, this, nullptr);
        m_ffmpeg->kill();
        m_ffmpeg->waitForFinished(2000);
    }
    m_stopReason = reason;
    discardUnfinished();
    finish(false);
}

QString SwiftcarryConverter::outputProblem() const
{
    // Checked from the most specific cause down; an empty result leaves the stop message without a
    // reason.
    const QString folder = QFileInfo(m_options.outFile).absolutePath();
    // Written into a folder that is no longer where it was (removed, or its disk unmounted).
    if (outputGone())
        return QStringLiteral("The folder %1 went away while the file was written.").arg(folder);
    if (const QString why = DiskRoom::whyNotWritable(folder, true); !why.isEmpty())
        return why + QLatin1Char('.');
    if (m_noRoom)
        return QStringLiteral("The disk of the folder %1 is full.").arg(folder);
    const qint64 free = DiskRoom::freeBytesAt(folder);
    // A negative free count is taken as unknown and not blamed; under 64 KiB counts as full.
    if (free >= 0 && free < 64 * 1024)
        return QStringLiteral("The disk of the folder %1 is full.").arg(folder);
    return {};
}

void SwiftcarryConverter::readProgress()
{
    // Nothing is sent after the end, when feed returns false, or once the progress says ffmpeg has
    // ended.
    if (m_ended || !m_progress.feed(m_ffmpeg->readAllStandardOutput()) || m_progress.ended())
        return;
    if (m_durationUs <= 0)
        return;
    // e.g. 30 s written of 120 s gives 0.25, so 25 %; with 10000 ms active, remain is 10000 × 0.75
    // / 0.25 / 1000 = 30 s. The clamp keeps an out time past the duration at 100 %, which the cap
    // then lowers to 99.
    const double fraction = std::clamp(double(m_progress.outTimeUs()) / m_durationUs, 0.0, 1.0);
    // 100 is kept for the moment the output is complete.
    const int percent = std::min(99, int(fraction * 100.0));
    const double activeMs = double(m_clock.elapsed() - m_pausedMs);
    // Below 0.1 % done no estimate is made and 0 is sent, sparing a division by a tiny fraction.
    const qint64 remain = fraction > 0.001 ? qint64(std::llround(activeMs * (1.0 - fraction) / fraction / 1000.0)) : 0;
    QVariantMap progress;
    progress.insert(QLatin1String(DictionaryContent), QLatin1String(ConvertProgressContent));
    progress.insert(QStringLiteral("remain-time"), remain);
    progress.insert(QStringLiteral("progress"), percent);
    m_job->sendMessage(QLatin1String(MediaConvertDidProgressed), archiveDictionary(progress));
}

void SwiftcarryConverter::ffmpegFinished(int exitCode, QProcess::ExitStatus status)
{
    // The last report is read before the outcome is decided.
    readProgress();
    if (m_ended)
        return;
    const QFileInfo out(m_unfinished);
    // A clean exit is not enough: the unfinished file must also exist and hold at least one byte.
    bool ok = status == QProcess::NormalExit && exitCode == 0 && out.exists() && out.size() > 0;
    if (!ok) {
        std::fprintf(stderr, "ffmpeg ended with status %d, code %d\n", int(status), exitCode);
        // The reason is set only when the output's folder is to blame; otherwise the stop goes
        // without one.
        m_stopReason = outputProblem();
    }
    // Whole now: it takes the finished name (over an older file there, as ffmpeg would have).
    ToolSignals::setUnfinishedFile(QString());
    if (ok && std::rename(QFile::encodeName(m_unfinished).constData(), QFile::encodeName(m_options.outFile).constData()) != 0) {
        std::fprintf(stderr, "%s cannot be named %s: %s\n", qPrintable(m_unfinished), qPrintable(m_options.outFile), std::strerror(errno));
        ok = false;
    }
    // Clearing the path keeps the destructor's discard from touching anything after the rename.
    if (ok)
        m_unfinished.clear();
    else
        discardUnfinished();
    finish(ok);
}

void SwiftcarryConverter::finish(bool finished)
{
    if (m_ended)
        return;
    m_ended = true;
    m_replyTimer.stop();
    m_outputWatch.stop();
    // A failed conversion never leaves its unfinished file behind.
    if (!finished)
        discardUnfinished();
    // 100 % is sent only here, since readProgress stops at 99.
    if (finished) {
        QVariantMap progress;
        progress.insert(QLatin1String(DictionaryContent), QLatin1String(ConvertProgressContent));
        progress.insert(QStringLiteral("remain-time"), 0);
        progress.insert(QStringLiteral("progress"), 100);
        m_job->sendMessage(QLatin1String(MediaConvertDidProgressed), archiveDictionary(progress));
    }
    // A stop carries its reason when the output's folder is to blame.
    m_job->sendMessage(QLatin1String(finished ? MediaConvertDidFinished : MediaConvertDidStoped),
                       finished || m_stopReason.isEmpty() ? QByteArray() : archiveString(m_stopReason));
    drainAndClose(m_job.get());
    if (m_root)
        m_root->invalidate();
    // 0 when the output is complete, 1 for every stop.
    emit done(finished ? 0 : 1);
}

void SwiftcarryConverter::pauseFfmpeg()
{
    if (m_ended)
        return;
    if (!m_ffmpeg || m_ffmpeg->state() != QProcess::Running) {
        m_pauseWanted = true;  // applied as soon as ffmpeg runs
        return;
    }
    // Already paused: no second SIGSTOP or paused message, so the recorded pause start stays the
    // first one.
    if (m_pauseStartedMs >= 0)
        return;
    ::kill(pid_t(m_ffmpeg->processId()), SIGSTOP);
    m_pauseStartedMs = m_clock.elapsed();
    m_job->sendMessage(QLatin1String(MediaConvertDidPaused), {});
}

void SwiftcarryConverter::resumeFfmpeg()
{
    // Clears a pending pause even before ffmpeg runs, so a pause followed by a resume before the
    // start leaves it running.
    m_pauseWanted = false;
    if (!m_ffmpeg || m_ffmpeg->state() != QProcess::Running || m_pauseStartedMs < 0)
        return;
    ::kill(pid_t(m_ffmpeg->processId()), SIGCONT);
    // e.g. paused at 4000 ms and resumed at 7000 ms adds 3000 ms, which readProgress leaves out of
    // the active time.
    m_pausedMs += m_clock.elapsed() - m_pauseStartedMs;
    m_pauseStartedMs = -1;
}
