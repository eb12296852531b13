#include "reelgrab/QVReelgrabService.h"

#include "engine/Corvidash.h"
#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/DefaultBrowser.h"
#include "platform/Dispatch.h"
#include "platform/FileLock.h"
#include "platform/PartFileName.h"
#include "platform/PrivateFolder.h"
#include "platform/PropertyList.h"
#include "platform/SafeFileReader.h"
#include "reelgrab/DirectMedia.h"
#include "reelgrab/EngineLibrary.h"
#include "reelgrab/EngineProbe.h"
#include "reelgrab/Func.h"
#include "reelgrab/GUID.h"
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/QVReelgrabAdjuster.h"
#include "reelgrab/QVWebSnifferProcess.h"
#include "reelgrab/RGKMessage.h"
#include "reelgrab/SyncHttp.h"
#include "reelgrab/WholePieceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <utility>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using LogInitFn = int (*)(const char *);
using LogLevelFn = void (*)(int);
using LogFreeFn = void (*)();
using CookiesFn = const char *(*)(const char *, const char *);

const QString kYouTube = QStringLiteral("youtube.com");
const QString kYouTubeShort = QStringLiteral("youtu.be");

// Engine code for a helper that has no engine to run: "Faile To Init".
constexpr qint64 EngineInitFailed = 1002;
// Engine code for a segment without a place to be written: "File error".
constexpr qint64 EngineFileError = 1006;

} // namespace

QVReelgrabService::QVReelgrabService(const QString &libPath, const QString &logFileID, QObject *parent)
    : QObject(parent), m_libPath(libPath), m_logFileID(logFileID)
{
    // The engine and the ~30 libraries it links take longer to open than anything else at the
    // start; the connection, the client's first messages and the first request go on meanwhile.
    QPointer<QVReelgrabService> self(this);
    m_libraryLoad = EngineLibrary::openInBackground(libPath, [self]() {
        // Engine runs go to the shared pool: its first thread is made now, beside the main
        // thread's work, instead of when the download starts.
        dispatch::global(dispatch::Priority::Low, []() {});
        dispatch::async_main([self]() {
            if (self)
                self->prepareEngine();
        });
    });
}

void QVReelgrabService::prepareEngine()
{
    if (!libHandle())
        return;
    reelgraber();
    if (!m_defaultBrowser)
        m_defaultBrowser = DefaultBrowser::desktopEntry();
}

void *QVReelgrabService::libHandle()
{
    if (m_libraryReady)
        return m_libHandle;
    const EngineLibrary::Load load = m_libraryLoad.get();
    m_libraryReady = true;
    m_libHandle = load.handle;
    Func(FuncLogInfo, QStringLiteral("initWithLibPath _libHandle:%1").arg(quintptr(m_libHandle), 0, 16));
    if (!m_libHandle) {
        Func(FuncLogError, QStringLiteral("Reelgrab could not open the engine library %1: %2").arg(m_libPath, load.error));
        return nullptr;
    }
    auto logInit = EngineLibrary::symbol<LogInitFn>(m_libHandle, "ALogInit");
    auto logLevel = EngineLibrary::symbol<LogLevelFn>(m_libHandle, "ALogSetLevel");
    fLogDFunc = EngineLibrary::symbol<LogDFunction>(m_libHandle, "LogD");
    if (logInit && logLevel) {
        const QString folder = AppPaths::reelgrabKitLogs();
        AppPaths::ensureFolder(folder);
        const QString id = m_logFileID.isEmpty() ? QStringLiteral("standalone") : QFileInfo(m_logFileID).fileName();
        logInit(QFile::encodeName(QDir(folder).filePath(QStringLiteral("%1-%2.log").arg(id, QStringLiteral("core")))).constData());
        logLevel(FuncDebugWanted() ? FuncLogDebug : FuncLogInfo);
    }
    Func(FuncLogInfo, QStringLiteral("ReelgrabService(%1) Load Library From %2 Successed.").arg(::getpid()).arg(m_libPath));
    return m_libHandle;
}

bool QVReelgrabService::isLibraryLoaded()
{
    return libHandle() != nullptr;
}

QVReelgrabService::~QVReelgrabService()
{
    unlockTarget();
    if (m_mediaSniffer) {
        // A sniff still running on the pool (the helper told to end meanwhile) is stopped and
        // waited for: its thread reads the sniffer until it returns.
        m_mediaSniffer->setDelegate(nullptr);
        std::unique_lock lock(m_sniffs->mutex);
        if (m_sniffs->count > 0) {
            m_mediaSniffer->cancel();
            if (!m_sniffs->ended.wait_for(lock, std::chrono::seconds(10), [this] { return m_sniffs->count == 0; })) {
                Func(FuncLogError, QStringLiteral("the page sniff did not stop: its sniffer is left to the exit"));
                (void)m_mediaSniffer.release();
            }
        }
    }
    m_mediaSniffer.reset();
    m_reelgraber.reset();
    if (m_libHandle) {
        fLogDFunc = nullptr;
        if (auto logFree = EngineLibrary::symbol<LogFreeFn>(m_libHandle, "ALogFree"))
            logFree();
        // The engine may still hold threads of its own; keep its code mapped until exit.
    }
}

QVariantMap QVReelgrabService::preferences() const
{
    // Asked for at every segment and step: read the file again only when it is another file or
    // has been written since (an atomic replace gives a new inode).
    PreferencesCache &cache = m_preferencesCache;
    struct stat st{};
    if (m_preferencesFilePath.isEmpty() || ::stat(QFile::encodeName(m_preferencesFilePath).constData(), &st) != 0
        || !S_ISREG(st.st_mode)) {
        cache = {};
        return {};
    }
    QByteArray stamp;
    for (const qint64 v : {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                           qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)})
        stamp.append(reinterpret_cast<const char *>(&v), sizeof v);
    if (cache.path == m_preferencesFilePath && cache.stamp == stamp)
        return cache.values;
    // File times are coarse (a few milliseconds): two writes of the same length close together
    // can leave the same stamp. A file written within the last second is read each time.
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = now.tv_sec - st.st_mtim.tv_sec > 1 && now.tv_sec - st.st_ctim.tv_sec > 1;
    cache.path = m_preferencesFilePath;
    cache.stamp = settled ? stamp : QByteArray();
    cache.values = PropertyList::readFile(m_preferencesFilePath, nullptr, PropertyList::OnDamage::Keep).toMap();
    return cache.values;
}

QString QVReelgrabService::toolPath(const char *key, const char *fallbackProgram) const
{
    const QString path = preferences().value(QString::fromLatin1(key)).toString();
    if (!path.isEmpty() || !fallbackProgram)
        return path;
    return QStandardPaths::findExecutable(QString::fromLatin1(fallbackProgram));
}

void QVReelgrabService::send(const char *name, const QByteArray &object)
{
    if (m_delegate)
        m_delegate->sendMessage(QString::fromLatin1(name), object);
}

QVReelgraber *QVReelgrabService::reelgraber()
{
    if (!m_reelgraber) {
        m_reelgraber = std::make_unique<QVReelgraber>(libHandle());
        m_reelgraber->setDelegate(this);
    }
    return m_reelgraber.get();
}

QVMediaSniffer *QVReelgrabService::mediaSniffer()
{
    if (!m_mediaSniffer) {
        m_mediaSniffer = std::make_unique<QVMediaSniffer>(libHandle());
        m_mediaSniffer->setDelegate(this);
    }
    const QVariant budget = preferences().value(QStringLiteral("download-webview-seconds"));
    if (budget.isValid())
        m_mediaSniffer->setWebViewBudget(budget.toFloat());
    return m_mediaSniffer.get();
}

QVSniffingMediaSegment *QVReelgrabService::currentSegment()
{
    return m_downloadTask ? m_downloadTask->segmentAt(m_downloadingSegment) : nullptr;
}

void QVReelgrabService::sendMessage(const QString &name, const QByteArray &object)
{
    if (name == QLatin1String(RGKMessage::ReelgrabPreferences)) {
        if (const auto path = RGKMessage::stringFromArchive(object))
            m_preferencesFilePath = *path;
    } else if (name == QLatin1String(RGKMessage::AttachDownloadTask)) {
        QString error;
        std::unique_ptr<QVReelgrabTask> task = QVReelgrabTask::taskWithArchive(object, &error);
        Func(FuncLogInfo, QStringLiteral("receive log%1").arg(task ? task->guid() : error));
        if (!task)
            return;
        Func(FuncLogInfo, QStringLiteral("in task"));
        m_retrySpeedOff = false;
        m_retryClearTmpDir = false;
        m_retryCount = RetryCount;
        m_timeOutsLeft = RetryCount;
        m_furthestBytes.clear();
        attachDownloadTask(std::move(task));
    } else if (name == QLatin1String(RGKMessage::PauseDownloadTask)) {
        pauseDownloadTask();
    } else if (name == QLatin1String(RGKMessage::ResumeDownloadTask)) {
        resumeDownloadTask();
    } else {
        Func(FuncLogError, QStringLiteral("Unknow Message Named \"%1\" Reviceive").arg(name));
    }
}

quint32 QVReelgrabService::formatForDirectMime(const QString &mime)
{
    return DirectMedia::formatForMime(mime);
}

QPair<QString, QString> QVReelgrabService::suggestedNameParts(const QString &suggested)
{
    // A server may suggest "../../x" or "a/b.sh": only the last component counts, and only a
    // media extension survives.
    QString name = suggested;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    name.remove(QChar(0));
    const QFileInfo info(name);
    QString ext = info.suffix().toLower();
    QString base = info.completeBaseName();
    if (!DirectMedia::ofName(name).media) {
        ext.clear();
        base = name;
    }
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        base.clear();
    return {base, ext};
}

void QVReelgrabService::attachDownloadTask(std::unique_ptr<QVReelgrabTask> task)
{
    if (!task) {
        Func(FuncLogError, QStringLiteral("attach DownloadTask faile without any task."));
        return;
    }
    m_downloadTask = std::move(task);
    QVReelgrabTask *t = m_downloadTask.get();
    if (!libHandle() || !reelgraber()->isUsable()) {
        // Nothing could ever download this task: say so instead of waiting for ever.
        Func(FuncLogError, QStringLiteral("dylib handle is nil"));
        finalFailure(QVReelgrabError::reelgrab(EngineInitFailed,
                                               QStringLiteral("The download engine %1 could not be loaded.").arg(m_libPath)));
        return;
    }
    if (!t->segments().isEmpty()) {
        if (t->cookies().isEmpty())
            t->setCookies(getCookies());
        QList<QVSniffingMediaSegment> segments = t->segments();
        for (auto &s : segments)
            // A piece whose file is gone (or was never written) is fetched again.
            if (s.downloadStatus() != QVReelgrabTaskStatusCompleted || QFileInfo(s.savePath()).size() <= 0)
                s.setDownloadStatus(QVReelgrabTaskStatusWaiting);
        t->setSegments(segments);
        t->synchronizeSubtitle();
        if (!downloadNextSegments()) {
            // Every piece was fetched by an earlier run, whose copy or join found no room.
            Func(FuncLogInfo, QStringLiteral("every piece of %1 is here: only joined again").arg(t->pageUrl()));
            t->setDownloadStatus(QVReelgrabTaskStatusCompleted);
            send(RGKMessage::DownloadCompleted);
            startPostProcessing();
        }
        return;
    }
    // Cookies handed over with the page (by the browser extension or an address) belong to its
    // host: they stay, after what the browser's store gives, so a name in both keeps the value
    // that came with the page.
    const QString handedOver = QVReelgrabAdjuster::scopeCookies(t->cookies(), t->pageUrl());
    t->setCookies(QVReelgrabAdjuster::scopeCookies(getCookies(), t->pageUrl()) + handedOver);
    // A task without segments starts with a probe of its address, asked of the engine's own
    // client on this thread; an engine without one leaves it to the network thread.
    QElapsedTimer probeClock;
    probeClock.start();
    const std::optional<SyncHttp::Response> engineProbe = EngineProbe::head(m_libHandle, t->pageUrl(), probeTimeoutMs());
    SyncHttp::Response probe = engineProbe ? *engineProbe : SyncHttp::head(t->pageUrl(), probeTimeoutMs());
    const auto answered = [](const SyncHttp::Response &r) { return r.ok && r.status / 100 == 2; };
    QString mime = answered(probe) ? probe.mimeType : QString();
    std::optional<QByteArray> head;
    // A media type on an address that names no media file may be a playlist's ("audio/mpegurl").
    const bool mediaUnnamed = DirectMedia::isMediaType(mime) && !DirectMedia::ofName(probe.suggestedFileName).media
                              && !DirectMedia::ofName(QUrl(t->pageUrl()).path()).media;
    if (DirectMedia::isNeutralType(mime) || mediaUnnamed) {
        // The type says nothing or may be wrong: the first bytes and the name decide. A server
        // that refuses HEAD is described by this answer instead.
        // Both probes share one time-out: a silent server is not waited for twice.
        const int left = probeTimeoutMs() - int(probeClock.elapsed());
        SyncHttp::Response first;
        if (left > 0) {
            const auto fromEngine = EngineProbe::firstBytes(m_libHandle, t->pageUrl(), DirectMedia::HeadBytes, left);
            first = fromEngine ? *fromEngine : SyncHttp::firstBytes(t->pageUrl(), DirectMedia::HeadBytes, left);
        }
        if (answered(first)) {
            if (!answered(probe)) {
                probe = first;
                probe.contentLength = first.status == 206 ? -1 : first.contentLength;
                mime = first.mimeType;
            }
            head = first.body;
        }
    }
    const DirectMedia::Verdict verdict =
        DirectMedia::decide(mime, head ? &*head : nullptr, probe.suggestedFileName, t->pageUrl());
    if (verdict.media) {
        // A page browser started with the helper will not be needed.
        QVWebSnifferProcess::dropSpare();
        t->setDownloadStatus(QVReelgrabTaskStatusDownloading);
        const auto [base, ext] = suggestedNameParts(probe.suggestedFileName);
        const quint32 format = verdict.format;
        QString extension = ext;
        if (extension.isEmpty())
            extension = !verdict.extension.isEmpty() ? verdict.extension
                        : format                     ? MediaFormatCode::extName(format)
                                                     : QStringLiteral("mp4");
        t->setMediaTitle(base);
        // The sound alone is saved as MP3 whatever the file's own name says.
        if (t->downloadContent() & QVReelgrabContentAudio && !(t->downloadContent() & QVReelgrabContentVideo))
            extension = QStringLiteral("mp3");
        t->setMediaExtName(extension);
        QVSniffingMediaSegment segment;
        segment.setUrl(t->pageUrl());
        segment.setBytes(probe.contentLength);
        segment.setMediaFormat(format);
        t->setSegments({segment});
        adoptResumableTarget();
        lockTarget(t->reservedFileName(t->targetFileName())); // made by choosing the name
        if (!downloadNextSegments()) {
            t->setDownloadStatus(QVReelgrabTaskStatusCompleted);
            send(RGKMessage::DownloadCompleted, RGKMessage::archiveSegments(t->segments()));
            startPostProcessing();
        }
        return;
    }
    QVMediaSniffer *sniffer = mediaSniffer();
    const QString pageUrl = t->pageUrl();
    const QString cookies = t->cookies();
    const QString userAgent = t->userAgent();
    {
        const std::lock_guard lock(m_sniffs->mutex);
        ++m_sniffs->count;
    }
    dispatch::global(dispatch::Priority::High, [sniffs = m_sniffs, sniffer, pageUrl, cookies, userAgent]() {
        sniffer->sniffingPageUrl(pageUrl, cookies, userAgent);
        const std::lock_guard lock(sniffs->mutex);
        --sniffs->count;
        sniffs->ended.notify_all();
    });
}

QString QVReelgrabService::getCookies()
{
    if (!libHandle()) {
        Func(FuncLogError, QStringLiteral("dylib handle is nil"));
        return {};
    }
    if (!m_downloadTask)
        return {};
    QStringList browsers{QStringLiteral("chrome"), QStringLiteral("firefox"), QStringLiteral("safari")};
    const QString browser = m_downloadTask->browser();
    if (!browser.isEmpty()) {
        browsers.prepend(browser);
        Func(FuncLogInfo, QStringLiteral("insert plugin browser:%1 to get cookies").arg(browser));
    } else {
        // Looked up once per helper; a retry asks again for the cookies, not for the browser.
        if (!m_defaultBrowser)
            m_defaultBrowser = DefaultBrowser::desktopEntry();
        const QString front = QVMediaSniffer::cookieSource(*m_defaultBrowser);
        browsers.prepend(front);
        Func(FuncLogInfo, QStringLiteral("insert default browser %1 to get cookies!").arg(front));
    }
    QString cookies;
    if (auto get = EngineLibrary::symbol<CookiesFn>(m_libHandle, "GetWebBrowserCookies")) {
        const QByteArray page = m_downloadTask->pageUrl().toUtf8();
        for (const QString &name : browsers) {
            const char *text = get(name.toUtf8().constData(), page.constData());
            cookies = text ? QString::fromUtf8(text) : QString();
            if (cookies.startsWith(QStringLiteral("fennix_exception:"))) {
                Func(FuncLogError, QStringLiteral("Get Cookies exception: %1").arg(cookies));
                cookies.clear();
            }
            if (cookies.size() >= 2) {
                Func(FuncLogInfo, QStringLiteral("get cookies from %1").arg(name));
                break;
            }
        }
    }
    const QString page = m_downloadTask->pageUrl();
    cookies = QVReelgrabAdjuster::adjustCookies(cookies, page);
    if ((page.contains(kYouTube) || page.contains(kYouTubeShort)) && cookies.size() > YouTubeCookieLimit) {
        Func(FuncLogInfo, QStringLiteral("youtube cookies length %1,  clear it").arg(cookies.size()));
        cookies.clear();
    }
    return cookies;
}

bool QVReelgrabService::isTurboTask() const
{
    return preferences().value(QStringLiteral("download-speedup")).toBool() && m_downloadTask
        && m_downloadTask->isSiteof(QStringLiteral("youtube"));
}

bool QVReelgrabService::downloadNextSegments()
{
    if (!m_downloadTask)
        return false;
    QVReelgrabTask *t = m_downloadTask.get();
    qsizetype index = -1;
    for (qsizetype i = 0; i < t->segments().size(); ++i)
        if (t->segments()[i].downloadStatus() != QVReelgrabTaskStatusCompleted) {
            index = i;
            break;
        }
    if (index < 0)
        return false;
    const QString savePath = t->savePath4Segment(index);
    if (savePath.isEmpty()) {
        finalFailure(QVReelgrabError::reelgrab(EngineFileError, QStringLiteral("No place to write the download.")));
        return true;
    }
    t->segmentAt(index)->setSavePath(savePath);
    if (const QString made = m_mediaSniffer ? m_mediaSniffer->takeWorkerFile(t->segments()[index].url()) : QString(); !made.isEmpty()) {
        // What the page's service worker made is here already: the server has no copy of it.
        QFile::remove(savePath);
        if (!QFile::rename(made, savePath)) {
            QFile::remove(made);
            finalFailure(QVReelgrabError::reelgrab(EngineFileError, QStringLiteral("The video could not be written to %1.").arg(savePath)));
            return true;
        }
        Func(FuncLogInfo, QStringLiteral("%1 holds what the page's service worker made").arg(savePath));
        const qint64 size = QFileInfo(savePath).size();
        t->segmentAt(index)->setBytes(size);
        t->segmentAt(index)->setDownloadedBytes(size);
        t->segmentAt(index)->setDownloadStatus(QVReelgrabTaskStatusCompleted);
        return downloadNextSegments();
    }
    if (isWholeEngineFile(t->segments()[index])) {
        // The engine had it whole when its run was killed, before the file took its name.
        Func(FuncLogInfo, QStringLiteral("%1 is whole: not fetched again").arg(savePath));
        if (t->segments()[index].bytes() <= 0)
            t->segmentAt(index)->setBytes(QFileInfo(savePath).size());
        t->segmentAt(index)->setDownloadedBytes(t->segments()[index].bytes());
        t->segmentAt(index)->setDownloadStatus(QVReelgrabTaskStatusCompleted);
        return downloadNextSegments();
    }
    const QVSniffingMediaSegment &segment = t->segments()[index];
    QVReelgraber *binding = reelgraber();
    // A stream found by loading the page is refused without the cookies the page set; they go
    // last, as the newer of two with one name, and each only to the hosts it was set for.
    const QString pageCookies = m_mediaSniffer ? m_mediaSniffer->webPageCookies() : QString();
    binding->setCookies(QVReelgrabAdjuster::scopeCookies(t->cookies(), t->pageUrl()) + pageCookies);
    binding->setUserAgent(t->userAgent());
    // A playlist the page's service worker made is read in place of the server's answer. One
    // the page's script made (a blob: address) has no server's address: its pieces are found
    // from the page's.
    const QByteArray made = m_mediaSniffer ? m_mediaSniffer->workerPlaylist(segment.url()) : QByteArray();
    const bool pageMade = !made.isEmpty() && segment.url().startsWith(QLatin1String("blob:"), Qt::CaseInsensitive);
    binding->setDownloadUrl(pageMade ? t->pageUrl() : segment.url());
    binding->setPlaylist(made);
    binding->setSavePath(savePath);
    const bool turbo = isTurboTask() && !m_retrySpeedOff;
    Func(FuncLogInfo, QStringLiteral("download with speedup:%1, resume:%2").arg(int(turbo)).arg(int(m_bResume)));
    m_downloadingSegment = index;
    m_attemptBytes = 0;
    if (!binding->download(turbo, m_bResume))
        finalFailure(QVReelgrabError::reelgrab(EngineInitFailed, QStringLiteral("The download engine cannot run.")));
    return true;
}

void QVReelgrabService::pauseDownloadTask()
{
    if (m_downloadTask && m_downloadTask->downloadStatus() == QVReelgrabTaskStatusDownloading && !m_postProcessing)
        reelgraber()->pause();
}

void QVReelgrabService::resumeDownloadTask()
{
    if (!m_downloadTask || m_downloadTask->downloadStatus() != QVReelgrabTaskStatusPaused)
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusDownloading);
    downloadNextSegments();
}

// --- sniffer events ---

void QVReelgrabService::sniffingDidStarted(QVMediaSniffer *)
{
    if (!m_downloadTask)
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusSniffing);
    send(RGKMessage::SniffingStarted);
}

void QVReelgrabService::sniffingInProgress(QVMediaSniffer *, float progress)
{
    if (m_downloadTask && m_downloadTask->downloadStatus() == QVReelgrabTaskStatusSniffing)
        send(RGKMessage::SniffingSniffing, RGKMessage::archiveNumber(progress));
}

void QVReelgrabService::sniffingDidCompleted(QVMediaSniffer *, const QVMediaSniffingResult &result)
{
    if (!m_downloadTask)
        return;
    QVReelgrabTask *t = m_downloadTask.get();
    Func(FuncLogInfo, QStringLiteral("Sniffing Did Completed With Result:%1").arg(result.description()));
    QVWebSnifferProcess::dropSpare();
    t->setSniffingResult(result);
    if (t->segments().isEmpty()) {
        t->setDownloadStatus(QVReelgrabTaskStatusSniffingFailed);
        // Sound is there but no picture: say how to have it rather than that nothing was found.
        const bool soundOnly = (t->downloadContent() & QVReelgrabContentVideo) && !result.candidateMedias().isEmpty()
                               && std::all_of(result.candidateMedias().begin(), result.candidateMedias().end(),
                                              [](const QVSniffingMedia &m) { return m.mediaFormat() == MediaFormatCode::MP4Audio; });
        send(RGKMessage::SniffingFailed,
             RGKMessage::archiveError(QVReelgrabError::reelgrab(
                 QVReelgrabError::NoMediaFound,
                 soundOnly ? QStringLiteral("This page plays sound alone, no video: download it as audio only") : QString())));
        return;
    }
    t->setDownloadStatus(QVReelgrabTaskStatusDownloading);
    adoptResumableTarget();
    t->synchronizeSubtitle();
    lockTarget(t->reservedFileName(t->targetFileName())); // made by choosing the name
    send(RGKMessage::SniffingCompleted, t->archivedData());
    if (downloadNextSegments())
        return;
    // Every piece was in hand already (what a page's service worker made).
    t->setDownloadStatus(QVReelgrabTaskStatusCompleted);
    send(RGKMessage::DownloadCompleted, RGKMessage::archiveSegments(t->segments()));
    startPostProcessing();
}

void QVReelgrabService::sniffingDidFailed(QVMediaSniffer *, const QVReelgrabError &error)
{
    if (!m_downloadTask || m_downloadTask->downloadStatus() == QVReelgrabTaskStatusSniffingFailed)
        return; // a late page error after the failure was already told
    if (m_downloadTask->downloadStatus() != QVReelgrabTaskStatusSniffing
        && m_downloadTask->downloadStatus() != QVReelgrabTaskStatusQueued)
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusSniffingFailed);
    QVWebSnifferProcess::dropSpare();
    const QVReelgrabError e = error.isNull() ? QVReelgrabError::reelgrab(QVReelgrabError::NoMediaFound) : error;
    Func(FuncLogError, QStringLiteral("sniffing %1 failed: %2").arg(m_downloadTask->pageUrl(), e.reason()));
    send(RGKMessage::SniffingFailed, RGKMessage::archiveError(e));
}

void QVReelgrabService::sniffingDidCanceled(QVMediaSniffer *)
{
    if (m_downloadTask)
        m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusCancelled);
}

// --- engine events ---

void QVReelgrabService::downloadDidStarted(QVReelgraber *)
{
    if (!m_downloadTask)
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusDownloading);
    if (auto *s = currentSegment())
        s->setDownloadStatus(QVReelgrabTaskStatusDownloading);
    send(RGKMessage::DownloadStarted, m_downloadTask->archivedData());
}

void QVReelgrabService::downloadDidProcessing(QVReelgraber *, qint64 speed, qint64 downloadSize, qint64 totalSize)
{
    if (!m_downloadTask || m_downloadTask->downloadStatus() != QVReelgrabTaskStatusDownloading)
        return;
    if (stopsForAwayFolder(true))
        return;
    m_attemptBytes = std::max(m_attemptBytes, downloadSize);
    if (downloadSize > m_furthestBytes.value(m_downloadingSegment) + ProgressResetsRetries)
        m_retryCount = RetryCount;
    m_bResume = true;
    if (auto *s = currentSegment()) {
        s->setDownloadedBytes(downloadSize);
        s->setDownloadSpeed(speed);
        // The row says why its count went back to the start, for as long as the run goes on.
        if (const QString notice = reelgraber()->notice(); !notice.isEmpty() && notice != s->note()) {
            Func(FuncLogWarning, notice);
            s->setNote(notice);
        }
        if (totalSize != 2147483647)
            s->setBytes(totalSize);
    }
    send(RGKMessage::DownloadDownloading, RGKMessage::archiveSegments(m_downloadTask->segments()));
}

void QVReelgrabService::downloadDidCompleted(QVReelgraber *)
{
    if (!m_downloadTask)
        return;
    if (auto *s = currentSegment()) {
        s->setDownloadStatus(QVReelgrabTaskStatusCompleted);
        s->setDownloadSpeed(0);
        // A piece the file is made from later: the engine's state is gone with its finish.
        const QFileInfo piece(s->savePath());
        if (piece.absolutePath() == QFileInfo(m_downloadTask->workFolder()).absoluteFilePath()
            && !WholePieceRecord::write(piece.filePath(), s->url(), piece.size()))
            Func(FuncLogError, QStringLiteral("no record kept of the whole %1").arg(piece.filePath()));
    }
    if (downloadNextSegments())
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusCompleted);
    // With the pieces as they stand, so a run killed before the file takes its name is only
    // named at the next start, not fetched again.
    send(RGKMessage::DownloadCompleted, RGKMessage::archiveSegments(m_downloadTask->segments()));
    if (stopsForAwayFolder(false))
        return;
    startPostProcessing();
}

bool QVReelgrabService::stopsForAwayFolder(bool engineRunning)
{
    if (!m_awayFolder.isEmpty())
        return true;
    if (!m_targetLock.isLocked() || m_targetLock.isWhereItWas())
        return false;
    const QString folder = QFileInfo(m_targetLock.path()).absolutePath();
    // Pieces written in the work folder go on coming: only their copy waits for the folder.
    if (engineRunning) {
        const auto *s = currentSegment();
        if (!s || QFileInfo(s->savePath()).absolutePath() != folder)
            return false;
    }
    m_awayFolder = QStringLiteral("The folder %1 went away under the download").arg(folder);
    Func(FuncLogError, QStringLiteral("%1 (removed, or its disk unmounted): the download stops there").arg(m_awayFolder));
    if (engineRunning) {
        reelgraber()->pause();
        return true;
    }
    finalFailure(QVReelgrabError::reelgrab(CORVIDASH_FILE_ERROR, std::exchange(m_awayFolder, QString())));
    return true;
}

bool QVReelgrabService::isWholeEngineFile(const QVSniffingMediaSegment &segment)
{
    // The engine writes beside the name (".cvpart", its state in ".cvctl") and renames the
    // file into it only whole; a tool's work on it puts the engine's file back beside it.
    // A run that knew no size of it (the same command again) has the record the finish left.
    const QString path = segment.savePath();
    const QFileInfo file(path);
    const qint64 bytes = segment.bytes() > 0 ? segment.bytes() : WholePieceRecord::wholeBytes(path, segment.url());
    return bytes > 0 && !path.isEmpty() && file.isFile() && !file.isSymLink() && file.size() == bytes
           && !QFileInfo::exists(path + QStringLiteral(".cvctl")) && !QFileInfo::exists(path + QStringLiteral(".cvpart"));
}

void QVReelgrabService::startPostProcessing()
{
    // A test's hold at the moment between the engine's finish and the file's naming.
    if (qEnvironmentVariableIsSet("REELGRAB_STOP_BEFORE_NAMING"))
        ::raise(SIGSTOP);
    QVReelgrabTask *t = m_downloadTask.get();
    QVReelgrabPostProcessor::Job job;
    job.segments = t->segments();
    job.downloadContent = t->downloadContent();
    job.target = t->targetFileName();
    // A run of an older version left its engine writing under the visible name it reserved.
    job.targetReserved = !t->reservesHidden()
                         || (job.segments.size() == 1 && QFileInfo(job.segments.first().savePath()) == QFileInfo(job.target));
    job.pageUrl = t->pageUrl();
    job.guid = t->guid();
    if (const auto *s = currentSegment())
        job.currentSegmentPath = s->savePath();
    job.ffmpegPath = toolPath("download-ffmpeg", "ffmpeg");
    job.swiftcarryPath = toolPath("download-swiftcarry", nullptr);
    job.protectionOf = [handle = m_libHandle](const QString &path) { return EngineProbe::protectionOf(handle, path); };
    const qsizetype count = job.segments.size();
    if (count == 1)
        job.engineBytes = reelgraber()->downloadedBytes();
    m_postProcessing = true;
    QPointer<QVReelgrabService> self(this);
    // The tools may run for minutes: off the main thread, the result handed back to it.
    dispatch::global(dispatch::Priority::Default, [self, job, count]() {
        const QVReelgrabPostProcessor::Result result = QVReelgrabPostProcessor::run(job);
        dispatch::async_main([self, result, count]() {
            if (self)
                self->postProcessingDone(result, count);
        });
    });
}

bool QVReelgrabService::stopAfterPostProcessing(std::function<void(bool finished)> stopped)
{
    if (!m_postProcessing)
        return false;
    m_stoppedAfterPostProcessing = std::move(stopped);
    QVReelgrabPostProcessor::stopTools();
    return true;
}

void QVReelgrabService::postProcessingDone(const QVReelgrabPostProcessor::Result &result, qsizetype segmentCount)
{
    m_postProcessing = false;
    if (const auto stopped = std::exchange(m_stoppedAfterPostProcessing, nullptr)) {
        // Told to stop meanwhile: a file that took its name is the finished download, told as
        // such with its pieces gone; else the pieces stay for the next run, with no retry.
        if (result.ok && !result.isProtected) {
            if (segmentCount > 1 || QFileInfo::exists(m_downloadTask->workFolder()))
                clearWorkFolder();
            send(RGKMessage::DownloadFinished, RGKMessage::archiveString(result.path));
        } else {
            send(RGKMessage::DownloadDownloading, RGKMessage::archiveSegments(m_downloadTask->segments()));
        }
        stopped(result.ok && !result.isProtected);
        return;
    }
    if (result.isProtected) {
        // No retry makes a protected stream clear.
        finalFailure(QVReelgrabError::reelgrab(CORVIDASH_PROTECTED, result.reason));
        return;
    }
    if (result.ok) {
        // Pieces, and a single stream copied into the target's container, are done with.
        if (segmentCount > 1 || QFileInfo::exists(m_downloadTask->workFolder()))
            clearWorkFolder();
        send(RGKMessage::DownloadFinished, RGKMessage::archiveString(result.path));
        return;
    }
    // Wanting room is the disk's failure, told as a full disk: the download is kept and the
    // task is tried again once there is room.
    const QVReelgrabError error = QVReelgrabError::reelgrab(
        result.noRoom ? CORVIDASH_WRITE_FAILED : qint64(QVReelgrabError::OutputMissingOrTooSmall), result.reason);
    // Every piece is here: a task that waits for its disk (no room, or a folder that takes no
    // file) keeps them, and its next run only copies or joins them.
    send(RGKMessage::DownloadDownloading, RGKMessage::archiveSegments(m_downloadTask->segments()));
    if (segmentCount < 2) {
        discardEmptyFiles();
        send(RGKMessage::DownloadFailed, RGKMessage::archiveError(error));
    }
    else
        handleFailure(error, true);
}

void QVReelgrabService::adoptResumableTarget()
{
    QVReelgrabTask *t = m_downloadTask.get();
    if (!t->storedTargetFileName().isEmpty() || t->targetFilePath().isEmpty())
        return;
    // An earlier run that was killed left its reserved (empty) name, with the engine's state
    // beside it or in that run's work folder: continue there instead of starting a second copy.
    const QString candidate = QDir(t->targetFilePath()).filePath(QStringLiteral("%1.%2").arg(t->mediaFileName(), t->mediaExtName()));
    const QFileInfo info(candidate);
    // A single stream the engine wrote under this task's own hidden name (a run with the same
    // task id, killed): its state lies beside that name, whoever took the visible one since.
    const QString own = t->reservedFileName(candidate);
    if (own != candidate && QFileInfo(own + QStringLiteral(".cvctl")).isFile()) {
        // The placeholder went with the run that failed: made again, it carries the lock.
        const int fd = ::open(QFile::encodeName(own).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    // Or the engine's whole file, renamed into the hidden name just before the run was killed.
    const bool ownWhole = QFileInfo(own).size() > 0 && !QFileInfo::exists(own + QStringLiteral(".cvpart"));
    if (own != candidate && (QFileInfo(own + QStringLiteral(".cvctl")).isFile() || ownWhole) && QFileInfo(own).isFile()
        && !QFileInfo(own).isSymLink() && lockTarget(own)) {
        Func(FuncLogInfo, QStringLiteral("continue the download kept in %1").arg(own));
        t->setTargetFileName(candidate);
        return;
    }
    const bool hiddenLeft = !QDir(t->targetFilePath())
                                 .entryList({QStringLiteral(".%1.*.part.%2").arg(info.completeBaseName(), info.suffix())},
                                            QDir::Files | QDir::Hidden | QDir::System)
                                 .isEmpty();
    if (!info.exists() && t->reservesHidden()) {
        // The name reserved hidden, by the killed run's task id: its work folder.
        const QString folder = hiddenLeft ? resumableWorkFolder(info.completeBaseName()) : QString();
        const QString id = QFileInfo(folder).fileName();
        const QString hidden = PartFileName::forTarget(candidate, id);
        if (folder.isEmpty() || !QFileInfo(hidden).isFile() || QFileInfo(hidden).isSymLink() || !lockTarget(hidden))
            return;
        Func(FuncLogInfo, QStringLiteral("continue the download kept in %1").arg(folder));
        t->setGuid(id);
        t->setTargetFileName(candidate);
        return;
    }
    if (!info.isFile() || info.size() != 0)
        return;
    // A run that is still alive holds its name: leave it alone and reserve a name of our own.
    if (!lockTarget(candidate)) {
        Func(FuncLogInfo, QStringLiteral("%1 is being downloaded by another helper").arg(candidate));
        return;
    }
    if (QFileInfo::exists(candidate + QStringLiteral(".cvctl"))) {
        t->setTargetFileName(candidate);
        return;
    }
    const QString folder = resumableWorkFolder(info.completeBaseName());
    if (folder.isEmpty()) {
        unlockTarget();
        return;
    }
    Func(FuncLogInfo, QStringLiteral("continue the download kept in %1").arg(folder));
    t->setGuid(QFileInfo(folder).fileName());
    t->setTargetFileName(candidate);
}

bool QVReelgrabService::lockTarget(const QString &path)
{
    if (m_targetLock.isLocked())
        return true;
    // The lock sits on the reserved file itself: nothing extra on disk, and a killed helper's
    // lock is gone with it.
    QString error;
    switch (m_targetLock.tryLock(path, FileLock::Open::Existing, &error)) {
    case FileLock::Result::Locked:
    case FileLock::Result::Missing: // nothing there to take over
        return true;
    case FileLock::Result::Busy:
        return false;
    case FileLock::Result::Failed:
        break;
    }
    Func(FuncLogError, error);
    return true;
}

void QVReelgrabService::unlockTarget()
{
    m_targetLock.unlock();
}

QString QVReelgrabService::resumableWorkFolder(const QString &baseName) const
{
    // A work folder is taken over only when it is named like a task's and the engine's state
    // in it is for one of this task's addresses under this task's file name. The engine's state
    // keeps an address without its login; one an older version wrote keeps it whole: both are
    // matched without the login.
    QStringList urls;
    for (const auto &s : m_downloadTask->segments())
        urls << AddressMask::withoutUserInfo(s.url());
    const QString rootPath = QVReelgrabTask::workRoot();
    if (rootPath.isEmpty())
        return {};
    const QDir root(rootPath);
    for (const QFileInfo &dir : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isGUID(dir.fileName()) || dir.isSymLink())
            continue;
        for (const QFileInfo &ctl : QDir(dir.filePath()).entryInfoList({QStringLiteral("*.cvctl")}, QDir::Files)) {
            if (!ctl.fileName().startsWith(baseName) || ctl.size() > 64 * 1024)
                continue;
            QFile file(ctl.filePath());
            if (!SafeFileReader::open(file))
                continue;
            for (const QByteArray &line : file.readAll().split('\n'))
                if (line.startsWith("url ") && urls.contains(AddressMask::withoutUserInfo(QString::fromUtf8(line.mid(4)))))
                    return dir.filePath();
        }
    }
    return {};
}

void QVReelgrabService::clearWorkFolder()
{
    // Only the task's own folder, named by its identifier in the private work root; a link
    // found there is removed as a link, never followed.
    if (!m_downloadTask || !isGUID(m_downloadTask->guid()))
        return;
    const QString root = QVReelgrabTask::workRoot();
    QString error;
    if (!root.isEmpty() && !PrivateFolder::removeTree(root, m_downloadTask->workFolder(), &error))
        Func(FuncLogError, QStringLiteral("work folder not cleared: %1").arg(error));
}

void QVReelgrabService::downloadDidFailed(QVReelgraber *, const QVReelgrabError &error)
{
    handleFailure(error, false);
}

void QVReelgrabService::handleFailure(const QVReelgrabError &error, bool fromPostProcessing)
{
    if (!m_downloadTask)
        return;
    // Only the service's own post-processing failure takes this road; an engine code that
    // happens to be 4 is an ordinary engine failure.
    if (fromPostProcessing && error.code() == QVReelgrabError::OutputMissingOrTooSmall) {
        if (isTurboTask() && !m_retryClearTmpDir) {
            m_retrySpeedOff = true;
            m_retryClearTmpDir = true;
            m_bResume = false;
            Func(FuncLogError, QStringLiteral("downloadDidFailed with Combine InvalidMedia, retry download with single thread."));
            clearWorkFolder();
            QList<QVSniffingMediaSegment> segments = m_downloadTask->segments();
            for (auto &s : segments)
                s.setDownloadStatus(QVReelgrabTaskStatusWaiting);
            m_downloadTask->setSegments(segments);
            attachDownloadTask(std::move(m_downloadTask));
            return;
        }
        finalFailure(error);
        return;
    }
    // What the next attempt must pass to count as progress.
    qint64 &furthest = m_furthestBytes[m_downloadingSegment];
    furthest = std::max(furthest, m_attemptBytes);
    // Failures that another attempt cannot mend end the task at once: a full disk (retrying
    // would only fill it again up to its reserve), a refusal or missing media, a bad address.
    static const QList<qint64> lasting{CORVIDASH_INVALID_URL, CORVIDASH_ACCESS_DENIED,
                                       CORVIDASH_WRITE_FAILED, CORVIDASH_UNSUPPORTED_PROTOCOL,
                                       CORVIDASH_MALFORMED_URL, CORVIDASH_FILE_ERROR,
                                       CORVIDASH_LIVE_STREAM, CORVIDASH_PROTECTED, CORVIDASH_FILE_CHANGED};
    if (error.domain() == QLatin1String(QVReelgrabError::Domain) && lasting.contains(error.code())) {
        finalFailure(error);
        return;
    }
    if (error.domain() == QLatin1String(QVReelgrabError::Domain) && error.code() == CORVIDASH_TIMED_OUT && --m_timeOutsLeft <= 0) {
        finalFailure(error);
        return;
    }
    --m_retryCount;
    if (m_retryCount > 0) {
        Func(FuncLogError, QStringLiteral("downloadDidFailed, retry download"));
        retryLater();
        return;
    }
    if (isTurboTask() && !m_retrySpeedOff) {
        m_retryCount = RetryCount;
        m_bResume = false;
        m_retrySpeedOff = true;
        Func(FuncLogError, QStringLiteral("downloadDidFailed, SpeedOff retry download"));
        retryLater();
        return;
    }
    finalFailure(error);
}

void QVReelgrabService::retryLater()
{
    int base = RetryDelayMs;
    bool ok = false;
    if (const int set = qEnvironmentVariableIntValue("REELGRAB_RETRY_DELAY_MS", &ok); ok && set >= 0)
        base = set;
    // 1 s before the second attempt, 2 s before the third: a server that is briefly gone gets
    // time to come back, and a run of failures costs seconds, not a storm of requests. Time-outs
    // count alike, however much each attempt got.
    const int delay = base << std::clamp(RetryCount - 1 - std::min(m_retryCount, m_timeOutsLeft), 0, 4);
    QPointer<QVReelgrabService> self(this);
    QTimer::singleShot(delay, this, [self]() {
        if (self && self->m_downloadTask)
            self->attachDownloadTask(std::move(self->m_downloadTask));
    });
}

int QVReelgrabService::probeTimeoutMs()
{
    bool ok = false;
    const int stall = qEnvironmentVariableIntValue("CORVIDASH_STALL_SECONDS", &ok);
    return ok && stall > 0 ? std::min(ProbeTimeoutMs, stall * 1000) : ProbeTimeoutMs;
}

void QVReelgrabService::discardEmptyFiles()
{
    QVReelgrabTask *t = m_downloadTask.get();
    if (!t)
        return;
    // Nothing under the user's name may look like a download that is not there: the reserved
    // empty target goes, and so do engine part files that hold no byte to resume from.
    QStringList paths{t->reservedFileName(t->storedTargetFileName())};
    for (const auto &seg : t->segments())
        paths << seg.savePath();
    for (const QString &path : std::as_const(paths)) {
        if (path.isEmpty())
            continue;
        const QFileInfo part(path + QStringLiteral(".cvpart"));
        if (part.isFile() && !part.isSymLink() && part.size() == 0) {
            QFile::remove(part.filePath());
            QFile::remove(path + QStringLiteral(".cvctl"));
        }
        const QFileInfo file(path);
        // A retry resumes from the part files beside the name, which the task keeps.
        if (file.isFile() && !file.isSymLink() && file.size() == 0)
            QFile::remove(path);
    }
}

void QVReelgrabService::finalFailure(const QVReelgrabError &error)
{
    QVReelgrabTask *t = m_downloadTask.get();
    // A protected stream is never worth resuming: what an earlier part (a clear picture before
    // its protected sound) left goes with it.
    if (error.domain() == QLatin1String(QVReelgrabError::Domain) && error.code() == CORVIDASH_PROTECTED)
        clearWorkFolder();
    discardEmptyFiles();
    Func(FuncLogError, QStringLiteral("download of %1 failed: %2").arg(t->pageUrl(), error.reason()));
    t->setDownloadStatus(QVReelgrabTaskStatusFailed);
    if (auto *s = currentSegment()) {
        s->setDownloadStatus(QVReelgrabTaskStatusFailed);
        s->setDownloadSpeed(0);
    }
    removeEmptyPlaceholder();
    t->setSniffingResult(QVMediaSniffingResult());
    t->setSegments({});
    m_downloadingSegment = -1;
    send(RGKMessage::DownloadFailed, RGKMessage::archiveError(error));
}

void QVReelgrabService::removeEmptyPlaceholder()
{
    // The empty file that reserved the name goes with a failed download, unless resume data
    // (beside it or in the work folder) still needs the name for the next run.
    const QString target = m_downloadTask->reservedFileName(m_downloadTask->targetFileName());
    if (target.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(target);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return;
    // Control data, or partial bytes, are worth keeping; an empty partial file is not.
    const QFileInfo part(target + QStringLiteral(".cvpart"));
    if (QFileInfo::exists(target + QStringLiteral(".cvctl")) || (part.exists() && (part.isSymLink() || part.size() > 0)))
        return;
    const QString work = m_downloadTask->workFolder();
    if (!work.isEmpty() && !QDir(work).entryList({QStringLiteral("*.cvctl")}, QDir::Files).isEmpty())
        return;
    if (part.exists())
        ::unlink(QFile::encodeName(part.filePath()).constData());
    if (::unlink(native.constData()) == 0)
        Func(FuncLogInfo, QStringLiteral("removed the empty %1 of the failed download").arg(target));
    unlockTarget();
}

void QVReelgrabService::downloadWillPause(QVReelgraber *)
{
    // A stop for a folder that went away is no pause: the task fails once the engine stopped.
    if (!m_downloadTask || !m_awayFolder.isEmpty())
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusPaused);
    if (auto *s = currentSegment()) {
        s->setDownloadStatus(QVReelgrabTaskStatusPaused);
        s->setDownloadSpeed(0);
    }
    send(RGKMessage::DownloadWillPause);
}

void QVReelgrabService::downloadDidPaused(QVReelgraber *)
{
    if (!m_downloadTask)
        return;
    if (!m_awayFolder.isEmpty()) {
        finalFailure(QVReelgrabError::reelgrab(CORVIDASH_FILE_ERROR, std::exchange(m_awayFolder, QString())));
        return;
    }
    // A resume may already have come in; then the task is downloading again.
    if (m_downloadTask->downloadStatus() == QVReelgrabTaskStatusPaused)
        if (auto *s = currentSegment()) {
            s->setDownloadStatus(QVReelgrabTaskStatusPaused);
            s->setDownloadSpeed(0);
        }
    send(RGKMessage::DownloadPaused);
}

void QVReelgrabService::downloadDidCancel(QVReelgraber *)
{
    if (!m_downloadTask)
        return;
    m_downloadTask->setDownloadStatus(QVReelgrabTaskStatusFailed);
    if (auto *s = currentSegment()) {
        s->setDownloadStatus(QVReelgrabTaskStatusFailed);
        s->setDownloadSpeed(0);
    }
}
