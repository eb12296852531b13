/*
 * Binds one engine object from a dynamically loaded download library to a Qt owner. Each engine
 * entry point is looked up by name on every call, and a missing one makes that call do nothing or
 * report failure. Setters pass text to the engine, download() runs the engine's blocking start on
 * a background queue, and pause() and cancel() stop it. Engine events arrive on the engine's
 * thread through ReelgrabCallback, are copied, and are queued to this object's thread, where
 * handleEvent turns them into delegate calls. A shared Runner, held by every queued task, orders
 * runs after pending stops, and its generation discards runs and events of a paused, cancelled or
 * destroyed download.
 */
#include "reelgrab/QVReelgraber.h"

#include "engine/Corvidash.h"
#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/Dispatch.h"
#include "reelgrab/EngineLibrary.h"
#include "reelgrab/Func.h"
#include "reelgrab/QVReelgrabAdjuster.h"

#include <QFileInfo>
#include <QPointer>

#include <condition_variable>
#include <mutex>

// State shared through a shared_ptr between the binding and its background tasks, so it outlives
// the binding while a queued run or stop still holds a copy.
struct QVReelgraber::Runner
{
    std::mutex runMutex; // held for the whole of VantrelStart
    // Guards pendingStops; stopsDone is notified after each background stop decrements it, and a
    // starting run waits on it until the count is zero.
    std::mutex stateMutex;
    std::condition_variable stopsDone;
    int pendingStops = 0;
    // Bumped by pause, cancel and the destructor; a run or queued event that captured an older
    // value is dropped.
    std::atomic<quint64> generation{0};
};

namespace {

using CreateFn = void *(*)();
using ReleaseFn = void (*)(void *);
using SetTextFn = void (*)(void *, const char *);
using SetCallbackFn = void (*)(void *, CorvidashCallback, void *);
using StartFn = int (*)(void *, int, int);
using HandleFn = void (*)(void *);
using ErrorTextFn = const char *(*)(void *);

} // namespace

// Plain C entry the engine calls; a null event or context is ignored, otherwise the context set by
// attachCallback is taken back as the binding.
extern "C" void ReelgrabCallback(const CorvidashEvent *event, void *context)
{
    if (event && context)
        static_cast<QVReelgraber *>(context)->engineEvent(*event);
}

QVReelgraber::QVReelgraber(void *libHandle, QObject *parent)
    : QObject(parent), m_libHandle(libHandle), m_runner(std::make_shared<Runner>())
{
    // Without VantrelCreate, m_engine stays null, and isUsable, download and pause then refuse to
    // act.
    if (auto create = EngineLibrary::symbol<CreateFn>(m_libHandle, "VantrelCreate"))
        m_engine = create();
}

QVReelgraber::~QVReelgraber()
{
    // Bumped first so any event already queued to this object fails its generation check.
    m_runner->generation++;
    if (m_engine) {
        // Detached before the stop so the engine no longer calls into a binding that is being
        // destroyed.
        detachCallback();
        if (auto stop = EngineLibrary::symbol<HandleFn>(m_libHandle, "VantrelStop"))
            stop(m_engine);
        // Wait until no run is inside the engine before its object goes away.
        std::lock_guard run(m_runner->runMutex);
        // Reached only once runMutex is held, so a background start on this engine has returned
        // before the object is released.
        if (auto release = EngineLibrary::symbol<ReleaseFn>(m_libHandle, "VantrelRelease"))
            release(m_engine);
    }
}

// The same checks download makes before it queues a run.
bool QVReelgraber::isUsable() const
{
    return m_engine && EngineLibrary::symbol<SetCallbackFn>(m_libHandle, "VantrelSetCallback")
        && EngineLibrary::symbol<StartFn>(m_libHandle, "VantrelStart");
}

void QVReelgraber::setDownloadUrl(const QString &url)
{
    if (url.isEmpty()) {
        Func(FuncLogWarning, QStringLiteral("Downloader faile to set url as %1").arg(url));
        return;
    }
    // Passed as UTF-8; the temporary byte array, and so the pointer, lives only until the end of
    // this statement.
    if (auto set = EngineLibrary::symbol<SetTextFn>(m_libHandle, "VantrelSetUrl"))
        set(m_engine, url.toUtf8().constData());
    Func(FuncLogInfo, QStringLiteral("Downloader set url as %1").arg(url));
}

void QVReelgraber::setSavePath(const QString &path)
{
    if (path.isEmpty()) {
        Func(FuncLogWarning, QStringLiteral("Downloader faile to set path as %1").arg(path));
        return;
    }
    // Kept even when the engine lacks the setter, because didStart creates the folder from it and
    // the log lines show it.
    m_filePath = path;
    if (auto set = EngineLibrary::symbol<SetTextFn>(m_libHandle, "VantrelSetSavePath"))
        set(m_engine, QFile::encodeName(path).constData());
    Func(FuncLogInfo, QStringLiteral("Downloader set path as :%1").arg(path));
}

void QVReelgraber::setUserAgent(const QString &userAgent)
{
    if (auto set = EngineLibrary::symbol<SetTextFn>(m_libHandle, "VantrelSetUserAgent"))
        set(m_engine, userAgent.toUtf8().constData());
    Func(FuncLogInfo, QStringLiteral("Downloader setUserAgent:%1").arg(userAgent));
}

void QVReelgraber::setCookies(const QString &cookies)
{
    if (auto set = EngineLibrary::symbol<SetTextFn>(m_libHandle, "VantrelSetCookie"))
        set(m_engine, cookies.toUtf8().constData());
    // Names only: the log goes into failure reports, and a value is a login.
    Func(FuncLogInfo, QStringLiteral("Downloader SetCookie:%1").arg(QVReelgrabAdjuster::cookieNames(cookies)));
}

void QVReelgraber::setPlaylist(const QByteArray &playlist)
{
    // With the setter present, an empty array is passed through too; without it, only a non-empty
    // playlist is worth a warning.
    auto set = EngineLibrary::symbol<SetTextFn>(m_libHandle, "VantrelSetPlaylist");
    if (set)
        set(m_engine, playlist.constData());
    else if (!playlist.isEmpty())
        Func(FuncLogWarning, QStringLiteral("the download engine cannot take a playlist: its address is fetched"));
}

void QVReelgraber::attachCallback()
{
    // The binding itself is the context, so ReelgrabCallback routes each event back to this
    // object.
    if (auto set = EngineLibrary::symbol<SetCallbackFn>(m_libHandle, "VantrelSetCallback"))
        set(m_engine, &ReelgrabCallback, this);
}

void QVReelgraber::detachCallback()
{
    // A null callback and context end engine events to this binding.
    if (auto set = EngineLibrary::symbol<SetCallbackFn>(m_libHandle, "VantrelSetCallback"))
        set(m_engine, nullptr, nullptr);
}

bool QVReelgraber::download(bool turbo, bool resume)
{
    auto start = EngineLibrary::symbol<StartFn>(m_libHandle, "VantrelStart");
    if (!m_engine || !start || !EngineLibrary::symbol<SetCallbackFn>(m_libHandle, "VantrelSetCallback"))
        return false;
    attachCallback();
    // Identifies this run: if pause, cancel or destruction bumps the generation before the task
    // starts, the task returns without calling start.
    const quint64 generation = m_runner->generation.load();
    std::shared_ptr<Runner> runner = m_runner;
    void *engine = m_engine;
    QPointer<QVReelgraber> self(this);
    // The task uses this only while it holds runMutex, and the destructor bumps the generation and
    // then takes runMutex before releasing the engine, so the binding still exists during start
    // and the error report after it.
    dispatch::global(dispatch::Priority::Default, [runner, engine, start, generation, self, turbo, resume, this]() {
        {
            // A pause's stop must be through before the next run, or it would end that run.
            std::unique_lock state(runner->stateMutex);
            runner->stopsDone.wait(state, [&] { return runner->pendingStops == 0; });
        }
        // Held for the whole start, so runs never overlap and the destructor waits for the engine
        // call to return.
        std::lock_guard run(runner->runMutex);
        if (runner->generation.load() != generation)
            return; // paused or destroyed before the run began
        // Set again here: a stop that met no run is forgotten once a callback is set after it.
        attachCallback();
        // Blocks this background thread until the run ends; resume and turbo go to the engine as 1
        // or 0.
        const int result = start(engine, resume ? 1 : 0, turbo ? 1 : 0);
        // A negative result is reported only while the run is still current; a zero or positive
        // result adds nothing here.
        if (result < 0 && runner->generation.load() == generation) {
            // Misuse answers come without an event; without one the task would wait for ever.
            CorvidashEvent event{CORVIDASH_EVENT_ERROR, result, 0, 0};
            engineEvent(event);
        }
    });
    return true;
}

void QVReelgraber::pause()
{
    auto stop = EngineLibrary::symbol<HandleFn>(m_libHandle, "VantrelStop");
    if (!m_engine || !stop || !EngineLibrary::symbol<SetCallbackFn>(m_libHandle, "VantrelSetCallback"))
        return;
    // Drops a run that has not started yet and every event already queued from the current one.
    m_runner->generation++;
    detachCallback();
    // downloadWillPause is called at once on the caller's thread; downloadDidPaused follows from
    // the main queue after the stop has returned.
    if (m_delegate)
        m_delegate->downloadWillPause(this);
    {
        // Counted before the stop is queued, so a download() issued right after pause waits for
        // this stop instead of having it end the new run.
        std::lock_guard state(m_runner->stateMutex);
        m_runner->pendingStops++;
    }
    std::shared_ptr<Runner> runner = m_runner;
    void *engine = m_engine;
    QPointer<QVReelgraber> self(this);
    // Only the Runner, the engine pointer and a QPointer are captured, so the stop still completes
    // and decrements the count if the binding is destroyed meanwhile.
    dispatch::global(dispatch::Priority::Default, [runner, engine, stop, self]() {
        stop(engine);
        {
            std::lock_guard state(runner->stateMutex);
            runner->pendingStops--;
        }
        runner->stopsDone.notify_all();
        // The QPointer check skips the delegate when the binding was destroyed while the stop ran.
        dispatch::async_main([self]() {
            if (self && self->m_delegate)
                self->m_delegate->downloadDidPaused(self);
        });
    });
}

void QVReelgraber::cancel()
{
    auto stop = EngineLibrary::symbol<HandleFn>(m_libHandle, "VantrelStop");
    // Unlike pause, the stop runs synchronously and temp files are deleted at once;
    // downloadDidCancel is called even when the engine is unusable.
    if (m_engine && stop && EngineLibrary::symbol<SetCallbackFn>(m_libHandle, "VantrelSetCallback")) {
        m_runner->generation++;
        detachCallback();
        stop(m_engine);
        deleteTempFile();
    }
    if (m_delegate)
        m_delegate->downloadDidCancel(this);
}

void QVReelgraber::deleteTempFile()
{
    if (auto del = EngineLibrary::symbol<HandleFn>(m_libHandle, "VantrelDeleteTempFiles"))
        del(m_engine);
}

// Log text for engine result codes; any code not listed gives the unknown-error text.
QString QVReelgraber::errorText(qint64 code)
{
    switch (code) {
    case 3: return QStringLiteral("Invalid video url");
    case 6: return QStringLiteral("Can't resolve host");
    case 7: return QStringLiteral("Can't connect to server");
    case 9: return QStringLiteral("Access denied");
    case 18: return QStringLiteral("File transfer was shorter or larger than expected");
    case 26: return QStringLiteral("Can't write to disk");
    case 28: return QStringLiteral("Download time out");
    case 56: return QStringLiteral("No data from peer");
    case 1001: return QStringLiteral("Upsupported protocol");
    case 1002: return QStringLiteral("Faile To Init");
    case 1003: return QStringLiteral("Mal Format Url");
    case 1004: return QStringLiteral("Couldn't connect to server");
    case 1005: return QStringLiteral("Operation timeout");
    case 1006: return QStringLiteral("File error");
    case 2000: return QStringLiteral("Memory Error");
    default: return QStringLiteral("Unknow Error");
    }
}

void QVReelgraber::engineEvent(const CorvidashEvent &event)
{
    // Tagged with the generation current at arrival; if pause or cancel bumps it before the queued
    // call runs, the event is dropped there.
    const quint64 generation = m_runner->generation.load();
    const int type = event.type;
    const qint64 code = event.code;
    const qint64 downloaded = event.downloaded;
    const qint64 total = event.total;
    // The engine's sentence for a failure is only valid during its event.
    QString reason;
    // Fetched for an error event or a finish with a non-zero code, then passed through AddressMask
    // and cut to 500 characters.
    if (type == CORVIDASH_EVENT_ERROR || (type == CORVIDASH_EVENT_FINISHED && code != 0))
        if (auto text = EngineLibrary::symbol<ErrorTextFn>(m_libHandle, "VantrelGetErrorText"))
            if (const char *sentence = text(m_engine))
                reason = AddressMask::masked(QString::fromUtf8(sentence)).left(500);
    // So is its notice of a run that goes on; an engine without one tells none.
    QString notice;
    if (type == CORVIDASH_EVENT_PROGRESS)
        if (auto text = EngineLibrary::symbol<ErrorTextFn>(m_libHandle, "VantrelGetNoticeText"))
            if (const char *sentence = text(m_engine))
                notice = AddressMask::masked(QString::fromUtf8(sentence)).left(500);
    QPointer<QVReelgraber> self(this);
    std::shared_ptr<Runner> runner = m_runner;
    // Every field is copied into the lambda, so nothing queued points into the engine's event or
    // its text.
    QMetaObject::invokeMethod(
        this,
        [self, runner, generation, type, code, downloaded, total, reason, notice]() {
            if (!self || runner->generation.load() != generation)
                return;
            self->handleEvent(type, code, downloaded, total, reason, notice);
        },
        Qt::QueuedConnection);
}

void QVReelgraber::handleEvent(int type, qint64 code, qint64 downloaded, qint64 total, const QString &reason,
                               const QString &notice)
{
    switch (type) {
    case CORVIDASH_EVENT_ERROR:
        didFail(QVReelgrabError::reelgrab(code, reason));
        return;
    case CORVIDASH_EVENT_STARTED:
        m_notice.clear();
        didStart();
        return;
    case CORVIDASH_EVENT_PROGRESS: {
        // A progress event with an UnknownTotal total changes no state and reaches no delegate.
        if (total == UnknownTotal)
            return;
        m_downloadedBytes = downloaded;
        m_notice = notice;
        // The speed travels in the code field as an unsigned 32-bit value.
        const qint64 speed = qint64(quint32(qint32(code)));
        if (m_delegate)
            m_delegate->downloadDidProcessing(this, speed, downloaded, total);
        return;
    }
    case CORVIDASH_EVENT_FINISHED:
        if (code != 0) {
            didFail(QVReelgrabError::reelgrab(code, reason));
            return;
        }
        // The larger of the two becomes the byte count, e.g. downloaded 900 and total 1000 give
        // 1000; when both are zero the last progress value is kept.
        if (const qint64 bytes = std::max(downloaded, total))
            m_downloadedBytes = bytes;
        didComplete();
        return;
    default:
        Func(FuncLogWarning, QStringLiteral("Downlond Unknow Callback.............You got it!!Ha....Ha......."));
        // An unrecognised event type is reported as a failure rather than ignored.
        didFail(QVReelgrabError::reelgrab(QVReelgrabError::UnknownEngineEvent));
        return;
    }
}

void QVReelgraber::didStart()
{
    Func(FuncLogInfo, QStringLiteral("Downloader now Connecting to server, file will save at %1").arg(m_filePath));
    // The parent folder of the save path is ensured when the engine reports its start; with no
    // path set nothing is created.
    if (!m_filePath.isEmpty())
        AppPaths::ensureFolder(QFileInfo(m_filePath).absolutePath());
    if (m_delegate)
        m_delegate->downloadDidStarted(this);
}

void QVReelgraber::didComplete()
{
    Func(FuncLogInfo, QStringLiteral("Download Did Completed, filePath:%1").arg(m_filePath));
    if (m_delegate)
        m_delegate->downloadDidCompleted(this);
}

void QVReelgraber::didFail(const QVReelgrabError &error)
{
    // Logs the code with its errorText line, then the error's own description when it has one.
    Func(FuncLogError, QStringLiteral("Download Did Failed(%1), Since %2, filePath:%3")
                           .arg(error.code())
                           .arg(errorText(error.code()), m_filePath));
    if (!error.localizedDescription().isEmpty())
        Func(FuncLogError, QStringLiteral("Download failed: %1").arg(error.localizedDescription()));
    if (m_delegate)
        m_delegate->downloadDidFailed(this, error);
}
