/*
 * Feeds media files one at a time to a helper tool process for thumbnails and hands each finished
 * picture to the weak receivers registered for its kind. A request passes
 * setMediaFilePathForThumbnail's filters (missing file, given up, cached answer, in flight,
 * already waiting), then either waits in m_arrThumbnail or goes out at once over m_proxy through
 * connectThumbnailProcessToStart. Each send starts the answer timer, whose time-out retries the
 * current request until MaxTries and then restarts the tool through establishConnection. The
 * tool's messages come in through onToolMessage: a connect message opens m_proxy and resends an
 * unsent request, a capture message posts deliver, which caches the answer, tells receivers and
 * takes the next waiting file.
 */
#include "library/ThumbnailServerWraper.h"

#include "platform/NotificationNames.h"
#include "platform/log/ScribletLogger.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "tools/swiftcarry/SwiftcarryToolRun.h"
#include "platform/Dispatch.h"
#include "platform/NamedConnection.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using namespace SwiftcarryProtocol;

namespace {
// An empty path is refused without touching the file system; directories and missing paths count
// as absent.
bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }
} // namespace

ThumbnailServerWraper &ThumbnailServerWraper::share()
{
    // Created on the first call and never destroyed, so posted callbacks and observers can keep
    // using it until the process ends.
    static ThumbnailServerWraper *instance = new ThumbnailServerWraper(true);
    return *instance;
}

ThumbnailServerWraper::ThumbnailServerWraper(bool startTool)
    : m_toolPath(toolPath())
{
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &ThumbnailServerWraper::establishConnection);
    // The application's quit notice ends the tool and drops two of the receivers before the
    // process goes away.
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::FENNIXPROWillQuitNotification,
                                                    [this](const Notification &) { terminateThumbnailProc(); });
    // Without the tool, requests are not sent; establishConnection then first runs when the
    // current request's third try times out.
    if (startTool)
        establishConnection();
}

ThumbnailServerWraper::~ThumbnailServerWraper()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    stopThumbnailTimer();
    stopProcess();
}

bool ThumbnailServerWraper::hasTool() const { return m_task && m_task->isRunning(); }

qint64 ThumbnailServerWraper::toolProcessId() const { return m_task ? m_task->processId() : 0; }

void ThumbnailServerWraper::establishConnection()
{
    // The old tool and connection are released first, which also clears the busy and sent flags,
    // so the new tool starts from an idle state.
    stopProcess();
    const QString name = uniqueConnectionName(ThumbnailService);
    m_task = new SwiftcarryToolRun(this);
    connect(m_task, &SwiftcarryToolRun::messageReceived, this, &ThumbnailServerWraper::onToolMessage);
    connect(m_task, &SwiftcarryToolRun::toolEnded, this, &ThumbnailServerWraper::analystIsDie);
    QString error;
    if (!m_task->publish(name, &error)) {
        ScribletLogError(QStringLiteral("thumbnail service cannot register %1: %2").arg(name, error));
    } else {
        ScribletLogInfo(QStringLiteral("main process for thumbnail sever name = %1").arg(name));
        // Idle until the tool connects: a request started now fails to send, keeps m_currentSent
        // false and is resent by thumbnailDidConnected.
        m_blThumbnailing = false;
        ++m_launchCount;
        if (!m_task->launch({}, &error))
            ScribletLogError(QStringLiteral("thumbnail tool cannot start: %1").arg(error));
    }
    if (m_arrThumbnail.isEmpty())
        return;
    Request &first = m_arrThumbnail.first();
    // A restart gives the head of the queue a fresh first try, so its count toward MaxTries begins
    // again.
    first.videoTime = 1;
    if (fileExists(first.videoPath)) {
        // takeFirstWaiting removes the path from m_waitingPaths too, keeping that set equal to the
        // queue's paths.
        m_thumbnaliingDic = takeFirstWaiting();
        ScribletLogInfo(QStringLiteral("==>>restart to thumbnail: %1, count:%2")
                            .arg(m_thumbnaliingDic->videoPath)
                            .arg(m_arrThumbnail.size()));
        connectThumbnailProcessToStart(*m_thumbnaliingDic);
    }
}

void ThumbnailServerWraper::DownloadedFileForThumbnail(const QString &path, qint64 videoID, bool priority)
{
    setMediaFilePathForThumbnail(path, videoID, priority, 1);
}

void ThumbnailServerWraper::DownloadingFileForThumbnail(const QString &path, qint64 videoID, bool priority)
{
    setMediaFilePathForThumbnail(path, videoID, priority, 0);
}

void ThumbnailServerWraper::setMediaFilePathForThumbnail(const QString &path, qint64 videoID, bool priority, int typeID)
{
    if (!fileExists(path))
        return;
    // Rows share files: each file is asked for once. Nothing is logged here, as rows come by
    // the hundred thousand.
    if (m_failedPaths.contains(path))
        return;
    // A cached thumbnail is reused only while its picture still exists; once it is deleted, the
    // entry is dropped and the file is asked for anew.
    if (const auto done = m_answered.constFind(path); done != m_answered.constEnd()) {
        if (fileExists(*done)) {
            answerFromEarlier(path, videoID, typeID);
            return;
        }
        m_answered.erase(done);
    }
    // The file in flight is not asked for twice; its one answer reaches every receiver of its
    // kind.
    if (m_thumbnaliingDic && m_thumbnaliingDic->videoPath == path)
        return;
    Request request{videoID, path, typeID, 0};
    // A file already waiting is not queued again; a priority request only moves it to the front
    // with its first videoID and typeID, e.g. [A, B, C] with C again becomes [C, A, B].
    if (m_waitingPaths.contains(path)) {
        if (priority) {
            const auto at = std::find_if(m_arrThumbnail.begin(), m_arrThumbnail.end(),
                                         [&path](const Request &r) { return r.videoPath == path; });
            if (at != m_arrThumbnail.end() && at != m_arrThumbnail.begin()) {
                request = *at;
                m_arrThumbnail.erase(at);
                m_arrThumbnail.prepend(request);
            }
        }
        return;
    }
    // While a request is out, new ones wait; otherwise this one goes out at once as its first try.
    if (m_blThumbnailing) {
        enqueue(request, priority);
        return;
    }
    request.videoTime = 1;
    m_thumbnaliingDic = request;
    connectThumbnailProcessToStart(*m_thumbnaliingDic);
}

void ThumbnailServerWraper::connectThumbnailProcessToStart(const Request &request)
{
    // The timer starts even when the send fails, so an unsent request is retried on time-out and
    // that try counts toward MaxTries.
    m_blThumbnailing = true;
    m_currentSent = false;
    if (m_proxy && m_proxy->isValid()) {
        m_currentSent = m_proxy->sendMessage(QLatin1String(ThumbnailWithFiles), archiveStringList({request.videoPath}));
        if (m_currentSent)
            ++m_requestsSent;
    }
    if (!m_currentSent)
        m_blThumbnailing = false;
    startThumbnailTimer();
}

void ThumbnailServerWraper::startThumbnailTimer()
{
    // A running timer is kept with its earlier deadline, so at most one time-out is pending.
    if (m_tThumbnailtimeOut)
        return;
    m_isTimeout = false;
    m_tThumbnailtimeOut = new QTimer(this);
    connect(m_tThumbnailtimeOut, &QTimer::timeout, this, &ThumbnailServerWraper::doThumbnailtimeOut);
    m_tThumbnailtimeOut->start(m_timeoutMs);
}

void ThumbnailServerWraper::stopThumbnailTimer()
{
    if (!m_tThumbnailtimeOut)
        return;
    m_tThumbnailtimeOut->stop();
    // Deleted later because this runs from the timer's own timeout signal through
    // doThumbnailtimeOut.
    m_tThumbnailtimeOut->deleteLater();
    m_tThumbnailtimeOut = nullptr;
}

void ThumbnailServerWraper::doThumbnailtimeOut()
{
    m_blThumbnailing = false;
    stopThumbnailTimer();
    m_isTimeout = true;
    // A time-out retries the current request rather than moving on.
    selectVideoToThumbnail(false);
    ScribletLogInfo(QStringLiteral("doThumbnailtimeOut"));
}

void ThumbnailServerWraper::selectVideoToThumbnail(bool next)
{
    if (next) {
        // Moving on: waiting files deleted since they were queued are dropped without a try.
        m_thumbnaliingDic.reset();
        while (!m_arrThumbnail.isEmpty()) {
            Request candidate = takeFirstWaiting();
            if (!fileExists(candidate.videoPath))
                continue;  // gone while it waited
            candidate.videoTime = 1;
            m_thumbnaliingDic = candidate;
            connectThumbnailProcessToStart(*m_thumbnaliingDic);
            return;
        }
        return;
    }
    // Again: also when nothing else waits, or the current request would never be answered.
    if (!m_thumbnaliingDic)
        return;
    // With MaxTries 3, tries 1, 2 and 3 are sent; the third time-out gives the file up and
    // restarts the tool.
    if (m_thumbnaliingDic->videoTime >= MaxTries) {
        ScribletLogError(QStringLiteral("no thumbnail of %1 after %2 tries; restarting the tool")
                             .arg(m_thumbnaliingDic->videoPath)
                             .arg(m_thumbnaliingDic->videoTime));
        // Its other rows, and this row again, would only restart the tool once more.
        m_failedPaths.insert(m_thumbnaliingDic->videoPath);
        m_thumbnaliingDic.reset();
        establishConnection();
        return;
    }
    ++m_thumbnaliingDic->videoTime;
    ScribletLogInfo(QStringLiteral("==>> starting Thumbnail try time = %1").arg(m_thumbnaliingDic->videoTime));
    // A file deleted during its tries is skipped for the next waiting one.
    if (fileExists(m_thumbnaliingDic->videoPath))
        connectThumbnailProcessToStart(*m_thumbnaliingDic);
    else
        selectVideoToThumbnail(true);
}

void ThumbnailServerWraper::onToolMessage(const QString &message, const QByteArray &object)
{
    if (message == QLatin1String(ThumbnailDidConnected)) {
        thumbnailDidConnected(unarchiveString(object));
    } else if (message == QLatin1String(ThumbnailDidCaptured)) {
        const QVariantMap answer = unarchiveDictionary(object);
        thumbnailDidCapturedTo(answer.value(QStringLiteral("thumbnailPath")).toString(),
                               answer.value(QStringLiteral("filePath")).toString());
    } else if (message == QLatin1String(SetClientLive)) {
        setClientLive();
    }
}

void ThumbnailServerWraper::thumbnailDidConnected(const QString &capturerName)
{
    ScribletLogInfo(QStringLiteral("thumbnail child process sever name = %1").arg(capturerName));
    QString error;
    // The tool names its own endpoint in the connect message; a failed connection leaves m_proxy
    // empty and requests keep timing out until a restart.
    m_proxy = NamedConnection::connectTo(capturerName, 2000, &error);
    if (!m_proxy) {
        ScribletLogError(QStringLiteral("no thumbnail capturer %1: %2").arg(capturerName, error));
        return;
    }
    // A request made before the tool was ready goes out now rather than after a time-out.
    if (m_thumbnaliingDic && !m_currentSent && fileExists(m_thumbnaliingDic->videoPath)) {
        stopThumbnailTimer();
        connectThumbnailProcessToStart(*m_thumbnaliingDic);
    }
}

void ThumbnailServerWraper::thumbnailDidCapturedTo(const QString &thumbnailPath, const QString &videoPath)
{
    // The capture is handled later from the main loop; the guard drops it if the service was
    // destroyed meanwhile.
    QPointer<ThumbnailServerWraper> self(this);
    dispatch::async_main([self, thumbnailPath, videoPath]() {
        if (self)
            self->deliver(thumbnailPath, videoPath);
    });
}

void ThumbnailServerWraper::deliver(const QString &thumbnailPath, const QString &videoPath)
{
    stopThumbnailTimer();
    m_blThumbnailing = false;
    // An answer whose picture is missing counts as a failed try and is retried as after a
    // time-out.
    if (!fileExists(thumbnailPath)) {
        selectVideoToThumbnail(false);
        return;
    }
    if (m_thumbnaliingDic) {
        // The cache is keyed by the requested path, while receivers get the path the tool
        // reported.
        m_answered.insert(m_thumbnaliingDic->videoPath, thumbnailPath);
        tellReceivers(thumbnailPath, videoPath, m_thumbnaliingDic->videoID, m_thumbnaliingDic->typeID);
    }
    selectVideoToThumbnail(true);
}

void ThumbnailServerWraper::tellReceivers(const QString &thumbnailPath, const QString &videoPath, qint64 videoID,
                                          int typeID)
{
    // Answers of kind 0 go only to the downloading list, kind 1 to the four other lists; any other
    // kind reaches nobody.
    if (typeID == 0) {
        if (auto r = m_downloadingDelegate.lock())
            r->getThumbnailPath(thumbnailPath, videoPath, videoID, 0);
    } else if (typeID == 1) {
        for (const auto &weak : {m_downloadedDelegate, m_recordDelegate, m_converterDelegate, m_transferDelegate})
            if (auto r = weak.lock())
                r->getThumbnailPath(thumbnailPath, videoPath, videoID, 1);
    }
}

void ThumbnailServerWraper::answerFromEarlier(const QString &path, qint64 videoID, int typeID)
{
    // Later, as a tool answer would come: the asking list may be walking its rows. One answer a
    // file is enough, since every list picks its rows by path.
    if (m_earlierAnswersPending.contains(path))
        return;
    // Many rows of one file asked for within one turn of the loop get one posted answer, carrying
    // the first caller's videoID and typeID.
    m_earlierAnswersPending.insert(path);
    QPointer<ThumbnailServerWraper> self(this);
    dispatch::async_main([self, path, videoID, typeID]() {
        if (!self)
            return;
        self->m_earlierAnswersPending.remove(path);
        // Looked up again when it runs, so an answer deleted or replaced meanwhile is not sent
        // stale.
        const QString thumbnail = self->m_answered.value(path);
        if (fileExists(thumbnail))
            self->tellReceivers(thumbnail, path, videoID, typeID);
    });
}

void ThumbnailServerWraper::enqueue(const Request &request, bool priority)
{
    if (priority)
        m_arrThumbnail.prepend(request);
    else
        m_arrThumbnail.append(request);
    m_waitingPaths.insert(request.videoPath);
}

ThumbnailServerWraper::Request ThumbnailServerWraper::takeFirstWaiting()
{
    Request first = m_arrThumbnail.takeFirst();
    m_waitingPaths.remove(first.videoPath);
    return first;
}

int ThumbnailServerWraper::videoPathForID(const QString &path) const
{
    // Only the head of the queue is consulted; any other path gives -1, and the videoID is
    // narrowed to int.
    if (m_arrThumbnail.isEmpty() || m_arrThumbnail.first().videoPath != path)
        return -1;
    return int(m_arrThumbnail.first().videoID);
}

int ThumbnailServerWraper::videoPathForTypeID(const QString &path) const
{
    if (m_arrThumbnail.isEmpty() || m_arrThumbnail.first().videoPath != path)
        return -1;
    return m_arrThumbnail.first().typeID;
}

void ThumbnailServerWraper::analystIsDie(bool bySignal, int exitCode)
{
    // End signals of a tool already replaced or stopped are ignored.
    if (sender() != m_task)
        return;
    disconnect(m_task, nullptr, this, nullptr);
    // Only a tool killed by a signal is restarted, after m_restartDelayMs; a normal exit leaves
    // the service without a tool.
    if (bySignal) {
        ScribletLogError(QStringLiteral("-->>ThumbnailConsole exit unnormally."));
        stopProcess();
        m_restartTimer.start(m_restartDelayMs);
    } else {
        ScribletLogInfo(QStringLiteral("-->>ThumbnailConsole exit normally. (%1)").arg(exitCode));
    }
}

void ThumbnailServerWraper::stopProcess()
{
    m_blThumbnailing = false;
    m_currentSent = false;
    m_restartTimer.stop();
    if (m_task) {
        disconnect(m_task, nullptr, this, nullptr);
        m_task->end();
        m_task->deleteLater();
        m_task = nullptr;
    }
    if (m_proxy) {
        m_proxy->invalidate();
        // release hands the connection to the event loop for deletion, so m_proxy is empty at once
        // while the object may still be on the stack of a call.
        m_proxy.release()->deleteLater();
    }
}

void ThumbnailServerWraper::terminateThumbnailProc()
{
    if (!m_task)
        return;
    // Only when a tool runs: the two download lists stop receiving answers, the other receivers
    // stay registered.
    m_downloadedDelegate.reset();
    m_downloadingDelegate.reset();
    stopProcess();
}
