/*
 * One conversion job, run by an external tool process launched with the job's file paths and
 * talked to by named messages. start publishes the job's connection name and launches the tool;
 * the tool's messages arrive in onToolMessage, and when it announces a converter name a second
 * connection is opened, through which pause, resume and the encode-parameter reply are sent. A
 * timer ends the tool when neither the percent nor the output size grows for m_stallBoundMs. Every
 * end goes through endWithStatus or stopOnMainThread, which tell the delegate and run the
 * completion block.
 */
#include "converter/TBVideoConvertTask.h"

#include "converter/TBMultiMediaItem.h"
#include "downloads/TBVideoConvertTaskDelegate.h"
#include "library/SubtitleFileCheck.h"
#include "platform/log/ScribletLogger.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "tools/swiftcarry/SwiftcarryToolRun.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NamedConnection.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

using namespace SwiftcarryProtocol;

TBVideoConvertTask::TBVideoConvertTask() = default;

TBVideoConvertTask::~TBVideoConvertTask() { terminate(); }

QString TBVideoConvertTask::connectionName() const { return convertConnectionName(m_taskID); }

QStringList TBVideoConvertTask::toolArguments() const
{
    // The first argument is the connection name: start publishes it and launches the tool with the
    // rest, e.g. -inFile src -outFile out -lossless 0, with -subtitle path between them when the
    // target has a subtitle.
    QStringList args{connectionName(), QStringLiteral("-inFile"), sourceFilePath()};
    const QString subtitle = m_targetItem ? m_targetItem->subtitlePath() : QString();
    if (!subtitle.isEmpty())
        args << QStringLiteral("-subtitle") << subtitle;
    args << QStringLiteral("-outFile") << targetFilePath() << QStringLiteral("-lossless")
         << QString::number(m_losslessConvert ? 1 : 0);
    return args;
}

bool TBVideoConvertTask::hasToolProcess() const { return m_task && m_task->isRunning(); }

// 0 when no tool run exists.
qint64 TBVideoConvertTask::toolProcessId() const { return m_task ? m_task->processId() : 0; }

bool TBVideoConvertTask::start()
{
    ScribletLogInfo(QStringLiteral("TBVideoConvertTask start:%1 (%2 -> %3)")
                        .arg(m_taskID)
                        .arg(sourceFilePath(), targetFilePath()));
    terminate();  // a restart never leaves an older tool behind
    // The subtitles were checked when the job was queued; jobs wait their turn, and a file
    // gone or changed since would leave the output without them.
    if (const QString refusal = subtitleRefusal(); !refusal.isEmpty()) {
        ScribletLogError(QStringLiteral("TBVideoConvertTask %1 not started: %2").arg(m_taskID).arg(refusal));
        m_failureReason = refusal;
        endWithStatus(StoppedByFailure);
        return false;
    }
    m_task = new SwiftcarryToolRun(this);
    connect(m_task, &SwiftcarryToolRun::messageReceived, this, &TBVideoConvertTask::onToolMessage);
    connect(m_task, &SwiftcarryToolRun::toolEnded, this, &TBVideoConvertTask::swiftcarryProcessDidEnd);
    QString error;
    const QStringList args = toolArguments();
    // Publishing comes first, so launch is never tried when the connection name cannot be
    // published.
    if (!m_task->publish(connectionName(), &error) || !m_task->launch(args.mid(1), &error)) {
        ScribletLogError(QStringLiteral("TBVideoConvertTask %1 cannot start the tool: %2").arg(m_taskID).arg(error));
        // Drops the half-made run before the failure is reported.
        terminate();
        m_failureReason = MainBundle::localizedString("The conversion tool could not be started.");
        // A start failure still ends the job: the delegate hears it finished and the completion
        // block runs, so the queue can move on.
        endWithStatus(StoppedByFailure);
        return false;
    }
    m_failureReason.clear();
    m_taskStatus = Converting;
    watchForProgress();
    if (auto d = m_delegate.lock())
        d->convertTaskDidStarted(*this);
    return true;
}

void TBVideoConvertTask::pause()
{
    // Status changes even when no converter connection exists yet; then only the stall watch stops
    // and the tool is not told.
    m_taskStatus = Paused;
    if (m_stallTimer)
        m_stallTimer->stop();
    if (m_swiftcarryConverter)
        m_swiftcarryConverter->sendMessage(QLatin1String(Pause), {});
}

void TBVideoConvertTask::resume()
{
    if (m_swiftcarryConverter)
        m_swiftcarryConverter->sendMessage(QLatin1String(Resume), {});
    m_taskStatus = Converting;
    // The stall watch restarts only when a tool run exists; the delegate hears a start again
    // either way.
    if (m_task)
        watchForProgress();
    if (auto d = m_delegate.lock())
        d->convertTaskDidStarted(*this);
}

void TBVideoConvertTask::watchForProgress()
{
    if (!m_stallTimer) {
        m_stallTimer = new QTimer(this);
        connect(m_stallTimer, &QTimer::timeout, this, &TBVideoConvertTask::checkForStall);
    }
    // A few looks within the bound, none more often than needed.
    m_stallTimer->start(qBound(10, m_stallBoundMs / 4, 5000));
    // The baseline is reset so time spent paused is not counted as a stall.
    m_sinceProgress.start();
    m_stallPercent = m_percent;
    m_stallSize = outputSizeSoFar();
}

void TBVideoConvertTask::checkForStall()
{
    if (m_taskStatus != Converting || !m_task) {
        m_stallTimer->stop();
        return;
    }
    // Progress is a higher percent or a growing output: a long encode can sit on one percent
    // while it writes.
    const qint64 size = outputSizeSoFar();
    if (m_percent > m_stallPercent || size > m_stallSize) {
        m_stallPercent = m_percent;
        m_stallSize = size;
        m_sinceProgress.start();
        return;
    }
    if (m_sinceProgress.elapsed() < m_stallBoundMs)
        return;
    // Elapsed time rounded to whole seconds; below a minute the message says at least 1 second,
    // above it rounds to minutes: 150 s reads as 3 minutes, 89 s as 1.
    const qint64 seconds = (m_sinceProgress.elapsed() + 500) / 1000;
    ScribletLogError(QStringLiteral("TBVideoConvertTask %1: no progress for %2 ms at %3%, ended")
                         .arg(m_taskID)
                         .arg(m_sinceProgress.elapsed())
                         .arg(m_percent));
    m_stallTimer->stop();
    terminate();
    m_failureReason = seconds >= 60 ? MainBundle::localizedString("The conversion made no progress for %1 minutes and was ended.")
                                          .arg((seconds + 30) / 60)
                                    : MainBundle::localizedString("The conversion made no progress for %1 seconds and was ended.").arg(qMax<qint64>(1, seconds));
    endWithStatus(StoppedByFailure);
}

void TBVideoConvertTask::stop()
{
    // Needs the task to be owned by a shared_ptr; the captured pointer keeps the job alive until
    // the main thread runs the stop.
    if (!dispatch::isMainThread()) {
        auto self = shared_from_this();
        dispatch::async_main([self]() { self->stopOnMainThread(); });
        return;
    }
    stopOnMainThread();
}

void TBVideoConvertTask::stopOnMainThread()
{
    // Every stop ends the job, delegate or not, so its queue moves on.
    auto keep = weak_from_this().lock();
    // The tool (and the ffmpeg it runs) is gone first: the item then moves the partial output
    // away, and nothing writes it again behind its back.
    endTool(StopWaitMs);
    m_taskStatus = StoppedByUser;
    if (auto d = m_delegate.lock())
        d->convertTaskDidFinished(*this);
    // keep is empty when no shared_ptr owns the job, and then the completion block is not run.
    if (m_taskCompletedBlcok && keep)
        m_taskCompletedBlcok(keep);
}

void TBVideoConvertTask::terminate() { endTool(0); }

void TBVideoConvertTask::endTool(int waitMs)
{
    if (m_stallTimer)
        m_stallTimer->stop();
    if (m_task) {
        // Disconnecting first keeps the tool's own end signal from reaching
        // swiftcarryProcessDidEnd and reporting a second end.
        disconnect(m_task, nullptr, this, nullptr);
        if (waitMs > 0)
            m_task->endAndWait(waitMs);
        else
            m_task->end();
        m_task->setParent(nullptr);
        m_task->deleteLater();
        m_task = nullptr;
    }
    if (m_swiftcarryConverter) {
        m_swiftcarryConverter->invalidate();
        // The connection gives up ownership and is deleted later, not within the call that may be
        // handling its message.
        m_swiftcarryConverter.release()->deleteLater();
    }
}

void TBVideoConvertTask::onToolMessage(const QString &message, const QByteArray &object)
{
    // Messages not named here are ignored.
    if (message == QLatin1String(MediaConvertDidProgressed))
        mediaConvertDidProgressed(unarchiveDictionary(object));
    else if (message == QLatin1String(MediaConvertDidProgressedWith)) {
        const QVariantMap args = unarchiveDictionary(object);
        mediaConvertDidProgressedWith(args.value(QStringLiteral("remainTime")).toUInt(),
                                      args.value(QStringLiteral("pecent")).toInt());
    } else if (message == QLatin1String(MediaConvertWillStart))
        mediaConvertWillStart(unarchiveString(object));
    else if (message == QLatin1String(EncodeParamsRequest))
        replyEncodeParams();
    else if (message == QLatin1String(MediaConvertDidFinished))
        mediaConvertDidFinished();
    else if (message == QLatin1String(MediaConvertDidStoped)) {
        // The tool names a folder that could not take the output (full, read-only, gone).
        if (const QString reason = object.isEmpty() ? QString() : unarchiveString(object); !reason.isEmpty())
            m_failureReason = reason;
        mediaConvertDidStoped();
    } else if (message == QLatin1String(MediaConvertDidPaused))
        mediaConvertDidPaused();
}

void TBVideoConvertTask::replyEncodeParams()
{
    // Before the tool has announced its converter there is nowhere to reply, and the request goes
    // unanswered.
    if (!m_swiftcarryConverter)
        return;
    QVariantMap values;
    values.insert(QStringLiteral("encodeParams"), m_encodeParams);
    values.insert(QStringLiteral("isLosslessConvert"), m_losslessConvert);
    values.insert(QStringLiteral("taskID"), m_taskID);
    values.insert(QStringLiteral("sourceItem"), sourceFilePath());
    values.insert(QStringLiteral("targetItem"), targetFilePath());
    values.insert(QStringLiteral("export2iTunesWhenFinish"), m_export2iTunesWhenFinish);
    m_swiftcarryConverter->sendMessage(QLatin1String(EncodeParamsReply), archiveDictionary(values));
}

void TBVideoConvertTask::mediaConvertWillStart(const QString &converterName)
{
    if (converterName.isEmpty())
        return;
    QString error;
    // Waits up to 2000 ms; on failure only a log line follows, and later pause, resume and
    // parameter replies are not sent.
    m_swiftcarryConverter = NamedConnection::connectTo(converterName, 2000, &error);
    if (!m_swiftcarryConverter)
        ScribletLogError(QStringLiteral("TBVideoConvertTask %1: no converter %2: %3").arg(m_taskID).arg(converterName, error));
}

void TBVideoConvertTask::mediaConvertDidProgressed(const QVariantMap &progress)
{
    // Progress arriving after a pause or an end is dropped, so a stopped row keeps its last
    // percent.
    if (m_taskStatus != Converting)
        return;
    // Only dictionaries tagged as convert progress are read.
    if (progress.value(QLatin1String(DictionaryContent)).toString() != QLatin1String(ConvertProgressContent))
        return;
    mediaConvertDidProgressedWith(quint32(progress.value(QStringLiteral("remain-time")).toULongLong()),
                                  progress.value(QStringLiteral("progress")).toInt());
}

void TBVideoConvertTask::mediaConvertDidProgressedWith(quint32 remainTime, qint32 percent)
{
    if (m_taskStatus != Converting)
        return;
    m_remainTime = remainTime;
    m_percent = percent;
    if (auto d = m_delegate.lock())
        d->convertTaskDidChangeProgress(*this, m_percent);
}

void TBVideoConvertTask::mediaConvertDidFinished() { endWithStatus(Finished); }

void TBVideoConvertTask::mediaConvertDidStoped()
{
    // The tool refuses subtitles it cannot open; the row names them rather than the tool.
    if (const QString refusal = subtitleRefusal(); !refusal.isEmpty())
        m_failureReason = refusal;
    endWithStatus(StoppedByFailure);
}

QString TBVideoConvertTask::subtitleRefusal() const
{
    const QString subtitle = m_targetItem ? m_targetItem->subtitlePath() : QString();
    return subtitle.isEmpty() ? QString() : SubtitleFileCheck::conversionRefusal(subtitle);
}

void TBVideoConvertTask::endWithStatus(qint32 status)
{
    // Holds the job alive while the delegate and block run, even if either drops the queue's
    // reference.
    auto keep = weak_from_this().lock();
    m_taskStatus = status;
    // The row ends on the tool's report; the tool itself is not left to linger.
    if (m_task)
        m_task->endUnlessGoneWithin(ToolLeaveGraceMs);
    if (auto d = m_delegate.lock())
        d->convertTaskDidFinished(*this);
    if (m_taskCompletedBlcok) {
        // The block is moved out and cleared before it runs, so an end reported again does not run
        // it twice.
        Completion block = std::move(m_taskCompletedBlcok);  // runs at most once
        m_taskCompletedBlcok = nullptr;
        if (keep)
            block(keep);
    }
}

void TBVideoConvertTask::swiftcarryProcessDidEnd(bool bySignal, int exitCode)
{
    // Signals from a tool run other than the current one are ignored.
    if (sender() != m_task)
        return;
    // Read before terminate, so a tool that exits after its finish or stop report adds nothing.
    const bool final = m_taskStatus == Finished || m_taskStatus == StoppedByUser || m_taskStatus == StoppedByFailure;
    terminate();
    // An exit by signal always goes through mediaConvertDidStoped; the system-ended reason is set
    // only if the job had not already ended.
    if (bySignal) {
        if (!final)
            m_failureReason = MainBundle::localizedString("The conversion tool was ended by the system.");
        mediaConvertDidStoped();
    } else if (!final) {
        // The tool left without its end report: the output cannot be trusted.
        ScribletLogError(QStringLiteral("TBVideoConvertTask %1: tool exited (%2) without a report").arg(m_taskID).arg(exitCode));
        m_failureReason = MainBundle::localizedString("The conversion tool ended without finishing the file.");
        mediaConvertDidStoped();
    }
}

QString TBVideoConvertTask::sourceFilePath() const { return m_sourceItem ? m_sourceItem->filePath() : QString(); }

QString TBVideoConvertTask::targetFilePath() const { return m_targetItem ? m_targetItem->filePath() : QString(); }

double TBVideoConvertTask::targetResolution() const { return m_targetItem ? m_targetItem->nearlyResolution() : 0; }

qint64 TBVideoConvertTask::outputSizeSoFar() const
{
    if (targetFilePath().isEmpty())
        return 0;
    // The tool writes aside until the output is whole.
    const QFileInfo unfinished(SwiftcarryProtocol::unfinishedOutputPath(targetFilePath()));
    // The larger of the final file and the file written aside counts, so growth shows in either.
    return std::max(targetFileSize(), unfinished.exists() ? unfinished.size() : 0);
}

qint64 TBVideoConvertTask::targetFileSize() const
{
    const QFileInfo info(targetFilePath());
    return info.exists() ? info.size() : 0;
}
