#include "media/QVUltraPlayer.h"

#include "platform/log/ScribletLogger.h"
#include "media/QVUltraPlayerDelegate.h"
#include "media/QVUltraPlayerSoftwareView.h"
#ifdef FENNIX_VEXLUME_PLAYER_GL
#include "media/QVUltraPlayerGLView.h"
#include <QOffscreenSurface>
#include <QOpenGLContext>
#endif

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <QTimer>

#include <clocale>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <cmath>
#include <malloc.h>
#include <map>
#include <string>
#include <utility>

namespace {
QString g_audioOutput;

enum ObservedProperty : quint64 {
    PropPause = 1,
    PropTimePos = 2,
    PropEofReached = 3,
    PropSid = 4,
    PropSubVisibility = 5,
    PropSubText = 6,
    PropDuration = 7,
    PropDWidth = 8,
    PropDHeight = 9,
    PropTrackList = 10,
};

// Replies of the reads made when a file has loaded (the open handler runs after the last), of the
// reads that ask whether the core answers, and of the track list read after a subtitle file.
constexpr quint64 OpenReplyBase = quint64(1) << 41;
constexpr quint64 HeartbeatReply = quint64(1) << 42;

// Bytes the player reads from memory, by their address: a subtitle file once judged is handed
// over as the bytes judged, so a file changed on disk since cannot slip past. An open stream
// keeps its bytes after the address is forgotten.
constexpr const char *HeldProtocol = "fennixheld";
std::mutex g_heldMutex;
std::map<std::string, std::shared_ptr<const QByteArray>> g_held;
quint64 g_heldSerial = 0;

struct HeldStream
{
    std::shared_ptr<const QByteArray> bytes;
    int64_t at = 0;
};

int openHeld(void *, char *uri, mpv_stream_cb_info *info)
{
    std::shared_ptr<const QByteArray> bytes;
    {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        const auto it = g_held.find(uri);
        if (it == g_held.end())
            return MPV_ERROR_LOADING_FAILED;
        bytes = it->second;
    }
    info->cookie = new HeldStream{std::move(bytes), 0};
    info->read_fn = [](void *cookie, char *buf, uint64_t nbytes) -> int64_t {
        auto *s = static_cast<HeldStream *>(cookie);
        const int64_t n = std::min<int64_t>(int64_t(std::min<uint64_t>(nbytes, INT64_MAX)), s->bytes->size() - s->at);
        if (n <= 0)
            return 0;
        std::memcpy(buf, s->bytes->constData() + s->at, size_t(n));
        s->at += n;
        return n;
    };
    info->seek_fn = [](void *cookie, int64_t offset) -> int64_t {
        auto *s = static_cast<HeldStream *>(cookie);
        if (offset < 0 || offset > s->bytes->size())
            return MPV_ERROR_GENERIC;
        s->at = offset;
        return offset;
    };
    info->size_fn = [](void *cookie) -> int64_t { return static_cast<HeldStream *>(cookie)->bytes->size(); };
    info->close_fn = [](void *cookie) { delete static_cast<HeldStream *>(cookie); };
    return 0;
}

void forgetHeld(const QStringList &addresses)
{
    std::lock_guard<std::mutex> lock(g_heldMutex);
    for (const QString &a : addresses)
        g_held.erase(a.toStdString());
}

// Players whose core is being ended off the window's thread (or given up on): a quit waits a
// little for them and then leaves without them.
std::atomic<int> g_endingPlayers{0};
std::mutex g_endingMutex;
std::condition_variable g_endingDone;

void endingFinished()
{
    {
        std::lock_guard<std::mutex> lock(g_endingMutex);
        --g_endingPlayers;
    }
    g_endingDone.notify_all();
}

// Frees what a player leaves behind on a thread of its own: the core may be held for as long as
// whatever it waits for (a sound server that never answers) and nobody waits for it here.
void endOffThread(mpv_handle *mpv, mpv_render_context *ctx)
{
    std::thread([mpv, ctx] {
        if (ctx)
            mpv_render_context_free(ctx);
        if (mpv)
            mpv_terminate_destroy(mpv);
        // The core's threads free in arenas of their own, which the C library keeps unless told:
        // what a large file held goes back to the system when its player closes.
        malloc_trim(0);
        endingFinished();
    }).detach();
}

// The OpenGL picture's render context can only be freed on this thread with its GL context,
// and freeing it waits for the core: it is freed once the core has answered a command sent now,
// which tells it no longer waits for anything. A core that never answers is left as it is.
class EndWhenAnswered : public QObject
{
public:
    EndWhenAnswered(mpv_handle *mpv, QVUltraPlayerRender *render, QWidget *view) : m_mpv(mpv), m_render(render), m_view(view)
    {
        view->hide();
        render->abandonOnDestroy();
        mpv_set_wakeup_callback(
            mpv,
            [](void *ctx) {
                auto *self = static_cast<EndWhenAnswered *>(ctx);
                if (!self->m_pending.exchange(true))
                    QMetaObject::invokeMethod(self, [self] { self->drain(); }, Qt::QueuedConnection);
            },
            this);
        // Nothing but the answer is wanted any more: a playing core would keep the queue full.
        for (quint64 id = PropPause; id <= PropTrackList; ++id)
            mpv_unobserve_property(mpv, id);
        mpv_request_log_messages(mpv, "no");
        const char *args[] = {"stop", nullptr};
        mpv_command_async(mpv, 1, args);
    }

private:
    void drain()
    {
        m_pending = false;
        // A drain the core's wakeup queued while the last one ran comes after the core was
        // handed over to be destroyed: its handle must not be read again.
        if (m_finished)
            return;
        // A bounded share of the queue at a time: the window's other work goes on between.
        for (int taken = 0;; ++taken) {
            if (taken == 200) {
                QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
                return;
            }
            mpv_event *event = mpv_wait_event(m_mpv, 0);
            if (!event || event->event_id == MPV_EVENT_NONE)
                return;
            if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->reply_userdata == 1)
                break;
            // A core that has shut down answers nothing any more, and holds nothing either; its
            // queue then tells the shutdown on every read and never runs dry.
            if (event->event_id == MPV_EVENT_SHUTDOWN)
                break;
        }
        m_finished = true;
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        if (m_view) {
            m_render->detach();
            delete m_view.data();
            endOffThread(m_mpv, nullptr);
        } else {
            // The view went with its window first and left its render context behind: the
            // core must then never be destroyed.
            ScribletLogError(QStringLiteral("player: a core lost its picture before it answered; it stays until the program ends"));
            endingFinished();
        }
        deleteLater();
    }

    mpv_handle *m_mpv;
    QVUltraPlayerRender *m_render;
    QPointer<QWidget> m_view;
    std::atomic<bool> m_pending{false};
    bool m_finished = false;
};
} // namespace

QString QVSubtitleStyle::colorOption(int rgb, int alpha)
{
    if (rgb == 1)
        rgb = 0;  // the subtitle window keeps black as 1
    rgb &= 0xFFFFFF;
    return QStringLiteral("#%1%2").arg(alpha & 0xFF, 2, 16, QLatin1Char('0')).arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

QVUltraPlayer::QVUltraPlayer(QObject *parent)
    : QObject(parent)
    , m_alive(std::make_shared<std::atomic<bool>>(true))
{
}

QVUltraPlayer::~QVUltraPlayer()
{
    *m_alive = false;
    teardown();
}

void QVUltraPlayer::setAudioOutput(const QString &ao)
{
    g_audioOutput = ao;
}

QString QVUltraPlayer::renderKind()
{
    const QByteArray forced = qgetenv("FENNIX_PLAYER_RENDER");
    if (forced == "sw" || forced == "gl")
        return QString::fromLatin1(forced);
#ifdef FENNIX_VEXLUME_PLAYER_GL
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform == QLatin1String("vnc"))
        return QStringLiteral("sw");
    static const bool glWorks = [] {
        QOpenGLContext ctx;
        if (!ctx.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(ctx.format());
        surface.create();
        return ctx.makeCurrent(&surface);
    }();
    return glWorks ? QStringLiteral("gl") : QStringLiteral("sw");
#else
    return QStringLiteral("sw");
#endif
}

bool QVUltraPlayer::open(const QString &path, int program, int playType, int sourceType, OpenHandler handle)
{
    teardown();
    m_path = path;
    m_openHandler = std::move(handle);
    m_loaded = m_started = m_ended = m_loadIssued = m_seeking = false;
    m_lastProgress = -1;
    m_timePos = m_duration = 0;
    m_dwidth = m_dheight = 0;
    m_paused = true;
    m_tracks.clear();
    m_openReadsPending = false;
    m_heartbeatOut = false;
    m_stall = Stall::None;
    m_openingAudio = m_soundOpen = m_soundStands = false;
    if (path.isEmpty())
        return false;

    // libmpv parses numbers with the C locale; Qt may have changed LC_NUMERIC.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        ScribletLogError(QStringLiteral("player: mpv_create failed"));
        return false;
    }
    const QString ao = !g_audioOutput.isEmpty() ? g_audioOutput : QString::fromLocal8Bit(qgetenv("FENNIX_PLAYER_AO"));
    const std::pair<const char *, QString> options[] = {
        {"config", QStringLiteral("no")},
        {"terminal", QStringLiteral("no")},
        {"msg-level", QStringLiteral("all=error")},
        {"load-scripts", QStringLiteral("no")},
        {"ytdl", QStringLiteral("no")},
        {"osc", QStringLiteral("no")},
        {"osd-level", QStringLiteral("0")},
        {"input-default-bindings", QStringLiteral("no")},
        {"input-vo-keyboard", QStringLiteral("no")},
        {"vo", QStringLiteral("libmpv")},
        {"hwdec", QStringLiteral("no")},
        {"pause", QStringLiteral("yes")},
        {"idle", QStringLiteral("yes")},
        // The last frame stays on screen at the end instead of a black picture; the end is
        // told by "eof-reached".
        {"keep-open", QStringLiteral("yes")},
        {"sub-auto", QStringLiteral("no")},
        // No subtitle track shows by itself: the owner chooses one once it has been judged.
        {"sid", QStringLiteral("no")},
        {"audio-display", QStringLiteral("no")},
        {"screenshot-format", QStringLiteral("png")},
    };
    for (const auto &[name, value] : options)
        mpv_set_option_string(m_mpv, name, value.toUtf8().constData());
    if (!ao.isEmpty())
        mpv_set_option_string(m_mpv, "ao", ao.toUtf8().constData());
    if (mpv_initialize(m_mpv) < 0) {
        ScribletLogError(QStringLiteral("player: mpv_initialize failed"));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return false;
    }
    if (mpv_stream_cb_add_ro(m_mpv, HeldProtocol, nullptr, openHeld) < 0)
        ScribletLogError(QStringLiteral("player: the player cannot read from memory"));
    mpv_observe_property(m_mpv, PropPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, PropTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, PropEofReached, "eof-reached", MPV_FORMAT_FLAG);
    // Kept as told: reading them would wait for the core, which may be busy for a second
    // taking in a large subtitle file.
    mpv_observe_property(m_mpv, PropSid, "sid", MPV_FORMAT_STRING);
    mpv_observe_property(m_mpv, PropSubVisibility, "sub-visibility", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, PropSubText, "sub-text", MPV_FORMAT_STRING);
    // Everything the window shows is kept as told: a read would wait for the core, which may be
    // held for as long as a sound server or a large subtitle file holds it.
    mpv_observe_property(m_mpv, PropDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, PropDWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, PropDHeight, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, PropTrackList, "track-list", MPV_FORMAT_NODE);
    // What the core is busy with when it stops answering: opening the sound output is told here.
    mpv_request_log_messages(m_mpv, "v");
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *ctx) {
            auto *self = static_cast<QVUltraPlayer *>(ctx);
            if (!self->m_wakeupPending.exchange(true))
                QMetaObject::invokeMethod(self, "drainEvents", Qt::QueuedConnection);
        },
        this);

#ifdef FENNIX_VEXLUME_PLAYER_GL
    if (renderKind() == QLatin1String("gl")) {
        auto *gl = new QVUltraPlayerGLView;
        m_render = gl;
        // The GL context exists only once the view is shown, and a file loaded before it fails
        // in the video output (which ends the file with an error): the file is loaded when the
        // picture side is ready. A view that is not shown once control is back in the event
        // loop will not be soon: the software path takes it then.
        connect(gl, &QVUltraPlayerGLView::becameReady, this, [this] {
            if (m_mpv && m_loaded) {
                setPropertyLater("vid", QStringLiteral("no"));
                setPropertyLater("vid", QStringLiteral("auto"));
            }
            loadWhenReady();
        });
        QTimer::singleShot(0, this, [this] {
            if (m_mpv && !m_loadIssued && m_view && !m_view->isVisible())
                fallBackToSoftware(QStringLiteral("the picture is not shown"));
        });
        connect(gl, &QVUltraPlayerGLView::contextFailed, this, [this] {
            // Not inside the view's own GL set-up: the view is replaced here.
            QTimer::singleShot(0, this, [this] { fallBackToSoftware(QStringLiteral("the OpenGL render context could not be made")); });
        });
        // Software GL, remote desktops and virtual machines may give a context that never
        // shows a picture: the software path takes over when playing shows none.
        m_renderWatch = new QTimer(this);
        m_renderWatch->setInterval(RenderStallMs / 3);
        connect(m_renderWatch, &QTimer::timeout, this, &QVUltraPlayer::watchRender);
        m_watchedFrames = -1;
        m_stalledMs = 0;
        m_renderWatch->start();
    }
#endif
    // Asked often, so that the last answer is never far behind the moment the core falls silent.
    m_answerWatch = new QTimer(this);
    m_answerWatch->setInterval(AnswerBoundMs / 12);
    m_lastAnswer.start();
    m_clockMoved.start();
    connect(m_answerWatch, &QTimer::timeout, this, &QVUltraPlayer::watchAnswers);
    m_answerWatch->start();
    if (!m_render)
        m_render = new QVUltraPlayerSoftwareView;
    m_view = m_render->widget();
    m_view->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!m_render->attach(m_mpv)) {
        ScribletLogError(QStringLiteral("player: the %1 render context could not be made").arg(m_render->kind()));
        teardown();
        return false;
    }
    if (m_render->ready())
        loadWhenReady();
    Q_UNUSED(program);
    Q_UNUSED(playType);
    Q_UNUSED(sourceType);
    return true;
}

void QVUltraPlayer::loadWhenReady()
{
    if (!m_mpv || m_loadIssued || !m_render || !m_render->ready())
        return;
    m_loadIssued = true;
    const QByteArray file = m_path.toUtf8();
    const char *args[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_command_async(m_mpv, 0, args);
}

QWidget *QVUltraPlayer::playView()
{
    return m_view;
}

void QVUltraPlayer::drainEvents()
{
    m_wakeupPending = false;
    const auto alive = m_alive;
    while (*alive && m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            // Told on every read from now on: the queue never runs dry.
            ScribletLogError(QStringLiteral("player: the player of %1 shut down").arg(m_path));
            break;
        }
        const mpv_event copy = *event;
        handleEvent(copy);
    }
}

void QVUltraPlayer::handleEvent(const mpv_event &event)
{
    const auto alive = m_alive;
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED: {
        m_loaded = true;
        setPropertyLater("volume", QString::number(m_volume));
        m_announceWhenOpen = false;
        if (m_reloading) {
            m_reloading = false;
            if (m_playWhenLoaded)
                setPropertyLater("pause", QStringLiteral("no"));
            // Changes of "pause" while the file was reloading were not told, and the core
            // keeps its pause state across files: no change may come to tell it now.
            m_announceWhenOpen = m_playWhenLoaded || !m_paused;
            m_playWhenLoaded = false;
        }
        // What the open handler reads, asked for now and answered in order: the handler runs
        // with the last answer, never waiting for the core.
        m_openReadsPending = true;
        const std::pair<const char *, mpv_format> reads[] = {{"duration", MPV_FORMAT_DOUBLE},
                                                             {"dwidth", MPV_FORMAT_INT64},
                                                             {"dheight", MPV_FORMAT_INT64},
                                                             {"track-list", MPV_FORMAT_NODE}};
        quint64 n = 0;
        for (const auto &[name, format] : reads)
            mpv_get_property_async(m_mpv, OpenReplyBase + ++n, name, format);
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto *prop = static_cast<mpv_event_property *>(event.data);
        if (event.reply_userdata == HeartbeatReply) {
            answered();
        } else if (event.reply_userdata > OpenReplyBase && event.reply_userdata <= OpenReplyBase + 4) {
            if (prop && event.error >= 0)
                takeProperty(prop->name, *prop);
            if (event.reply_userdata == OpenReplyBase + 4 && m_openReadsPending) {
                m_openReadsPending = false;
                finishOpen();
            }
        } else if (event.reply_userdata && event.reply_userdata == m_subtitleReply) {
            if (prop && event.error >= 0)
                takeProperty(prop->name, *prop);
            subtitleTrackKnown();
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<mpv_event_log_message *>(event.data);
        if (!msg || !msg->prefix || !msg->text)
            break;
        const QLatin1String prefix(msg->prefix);
        const QByteArray text(msg->text);
        if (prefix == QLatin1String("ao") && text.startsWith("Trying audio driver")) {
            m_openingAudio = true;
        } else if (prefix == QLatin1String("cplayer") && (text.startsWith("AO: ") || text.startsWith("Could not open/initialize audio device") || text.startsWith("Audio: no audio"))) {
            m_openingAudio = false;
            // The null output has no device that could stop answering.
            m_soundOpen = text.startsWith("AO: ") && !text.startsWith("AO: [null]");
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<mpv_event_property *>(event.data);
        if (prop)
            takeProperty(prop->name, *prop);
        if (!prop || !m_loaded || !prop->data)
            break;
        if (event.reply_userdata == PropPause && prop->format == MPV_FORMAT_FLAG) {
            const bool paused = *static_cast<int *>(prop->data) != 0;
            if (!paused && !m_started) {
                m_started = true;
                if (m_delegate)
                    m_delegate->mediaPlayDidStarted();
            } else if (!paused) {
                if (m_delegate)
                    m_delegate->mediaPlayDidResume();
            } else if (m_started && !m_ended) {
                if (m_delegate)
                    m_delegate->mediaPlayDidPause();
            }
        } else if (event.reply_userdata == PropEofReached && prop->format == MPV_FORMAT_FLAG) {
            // Told before the core pauses on the last frame, so that pause is not told.
            if (*static_cast<int *>(prop->data) != 0 && !m_ended) {
                m_ended = true;
                if (m_delegate)
                    m_delegate->mediaPlayDidEnd();
            }
        } else if (event.reply_userdata == PropTimePos && prop->format == MPV_FORMAT_DOUBLE) {
            const double pos = *static_cast<double *>(prop->data);
            if (pos != m_lastProgress) {
                m_lastProgress = pos;
                if (m_delegate)
                    m_delegate->mediaPlayDidProgress(pos);
            }
        }
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_seeking) {
            m_seeking = false;
            if (m_delegate)
                m_delegate->mediaPlayDidFinishSeek(currentTime());
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        if (!end)
            break;
        if (end->reason == MPV_END_FILE_REASON_EOF && m_loaded) {
            if (m_ended)
                break;
            m_ended = true;
            if (m_delegate)
                m_delegate->mediaPlayDidEnd();
        } else if (end->reason == MPV_END_FILE_REASON_ERROR && m_render && m_view &&
                   QLatin1String(m_render->kind()) == QLatin1String("gl")) {
            // The OpenGL output could not take the picture (no context in time, software GL
            // that cannot draw): the same file again through the software path.
            fallBackToSoftware(QStringLiteral("the OpenGL output failed: %1").arg(QString::fromUtf8(mpv_error_string(end->error))));
            if (m_render && QLatin1String(m_render->kind()) == QLatin1String("sw")) {
                m_playWhenLoaded = !isPaused();
                m_reloading = true;
                m_loaded = m_ended = m_loadIssued = m_seeking = false;
                loadWhenReady();
            }
        } else if (end->reason == MPV_END_FILE_REASON_ERROR ||
                   (end->reason == MPV_END_FILE_REASON_EOF && !m_loaded)) {
            // A file that never loaded cannot have ended: it failed.
            m_ended = true;
            m_openHandler = nullptr;
            const QString why = end->reason == MPV_END_FILE_REASON_ERROR
                                    ? QString::fromUtf8(mpv_error_string(end->error))
                                    : QStringLiteral("nothing playable in the file");
            ScribletLogError(QStringLiteral("player: cannot play %1: %2").arg(m_path, why));
            if (m_delegate)
                m_delegate->mediaPlayDidError(why);
        } else if (end->reason == MPV_END_FILE_REASON_STOP && m_loaded) {
            if (m_delegate)
                m_delegate->mediaPlayDidStoped();
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata && event.reply_userdata == m_screenshotReply)
            m_screenshotResult = event.error < 0 ? event.error : 0;
        else if (event.reply_userdata && event.reply_userdata == m_subtitleReply)
            subtitleDidLoad(event.error);
        break;
    default:
        break;
    }
}

void QVUltraPlayer::setPropertyLater(const char *name, const QString &value)
{
    if (!m_mpv)
        return;
    // The core copies the value before this returns.
    const QByteArray text = value.toUtf8();
    const char *data = text.constData();
    mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_STRING, &data);
}

void QVUltraPlayer::takeProperty(const char *name, const mpv_event_property &prop)
{
    if (!name)
        return;
    const QByteArray n(name);
    const bool has = prop.data && prop.format != MPV_FORMAT_NONE;
    if (n == "duration") {
        const double d = has && prop.format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(prop.data) : 0;
        m_duration = std::isfinite(d) && d > 0 ? d : 0;
    } else if (n == "dwidth" || n == "dheight") {
        const qint64 v = has && prop.format == MPV_FORMAT_INT64 ? *static_cast<int64_t *>(prop.data) : 0;
        qint64 &kept = n == "dwidth" ? m_dwidth : m_dheight;
        const bool changed = kept != v;
        kept = v;
        if (changed && m_dwidth > 0 && m_dheight > 0 && m_delegate)
            m_delegate->mediaVideoSizeDidChange();
    } else if (n == "pause") {
        if (has && prop.format == MPV_FORMAT_FLAG)
            m_paused = *static_cast<int *>(prop.data) != 0;
    } else if (n == "time-pos") {
        const double t = has && prop.format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(prop.data) : 0;
        if (std::isfinite(t)) {
            // Only a clock that goes on moves: a core held by its sound output may set it back
            // a little as it stops.
            const bool on = t > m_timePos;
            m_timePos = t;
            if (on) {
                m_clockMoved.start();
                judgeLiveness();
            }
        }
    } else if (n == "sid" || n == "sub-text") {
        const QString value = has && prop.format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char **>(prop.data)) : QString();
        (n == "sid" ? m_sid : m_subText) = value;
    } else if (n == "sub-visibility") {
        m_subVisible = has && prop.format == MPV_FORMAT_FLAG && *static_cast<int *>(prop.data) != 0;
    } else if (n == "track-list") {
        m_tracks.clear();
        const auto *list = has && prop.format == MPV_FORMAT_NODE ? static_cast<mpv_node *>(prop.data) : nullptr;
        if (!list || list->format != MPV_FORMAT_NODE_ARRAY || !list->u.list)
            return;
        for (int i = 0; i < list->u.list->num; ++i) {
            const mpv_node &node = list->u.list->values[i];
            if (node.format != MPV_FORMAT_NODE_MAP || !node.u.list)
                continue;
            Track track;
            for (int k = 0; k < node.u.list->num; ++k) {
                const char *key = node.u.list->keys[k];
                const mpv_node &v = node.u.list->values[k];
                const auto text = [&] { return v.format == MPV_FORMAT_STRING ? QString::fromUtf8(v.u.string) : QString(); };
                const auto flag = [&] { return v.format == MPV_FORMAT_FLAG && v.u.flag; };
                const auto integer = [&] { return v.format == MPV_FORMAT_INT64 ? qint64(v.u.int64) : qint64(-1); };
                if (!std::strcmp(key, "id"))
                    track.id = integer();
                else if (!std::strcmp(key, "type"))
                    track.type = text();
                else if (!std::strcmp(key, "albumart"))
                    track.albumArt = flag();
                else if (!std::strcmp(key, "external"))
                    track.external = flag();
                else if (!std::strcmp(key, "external-filename"))
                    track.externalFile = text();
                else if (!std::strcmp(key, "ff-index"))
                    track.ffIndex = int(integer());
                else if (!std::strcmp(key, "selected"))
                    track.selected = flag();
                else if (!std::strcmp(key, "title"))
                    track.title = text();
                else if (!std::strcmp(key, "lang"))
                    track.lang = text();
                else if (!std::strcmp(key, "demux-w"))
                    track.demuxWidth = integer();
                else if (!std::strcmp(key, "demux-h"))
                    track.demuxHeight = integer();
            }
            m_tracks.append(track);
        }
    }
}

void QVUltraPlayer::finishOpen()
{
    const auto alive = m_alive;
    if (m_delegate)
        m_delegate->mediaInfoDidLoaded();
    if (*alive && m_openHandler) {
        OpenHandler handler = std::move(m_openHandler);
        m_openHandler = nullptr;
        handler();
    }
    if (*alive && m_announceWhenOpen && !m_started && m_mpv) {
        m_started = true;
        if (m_delegate)
            m_delegate->mediaPlayDidStarted();
    }
}

void QVUltraPlayer::watchAnswers()
{
    if (!m_mpv)
        return;
    if (!m_heartbeatOut) {
        // Any read waits its turn behind whatever holds the core.
        m_heartbeatOut = true;
        m_heartbeatSent.start();
        mpv_get_property_async(m_mpv, HeartbeatReply, "pause", MPV_FORMAT_FLAG);
    }
    // The clock is only missed while it should move: it counts from when it should.
    if (!m_loaded || !m_started || m_paused || m_ended || m_seeking || m_reloading)
        m_clockMoved.start();
    judgeLiveness();
}

void QVUltraPlayer::answered()
{
    m_heartbeatOut = false;
    m_lastAnswer.start();
    judgeLiveness();
}

void QVUltraPlayer::judgeLiveness()
{
    if (!m_mpv)
        return;
    // Silence counts from the core's last answer, not from a question asked later. A core may
    // still answer for seconds while its sound output takes nothing (a sound server stopped
    // where it stands holds the clock at once, and the core only once its buffers are full):
    // a clock that stands while playing, with the sound output open, is the sound device too.
    const bool silent = m_lastAnswer.elapsed() >= AnswerBoundMs;
    const bool clockStands = m_clockMoved.elapsed() >= AnswerBoundMs;
    if (clockStands && m_soundOpen)
        m_soundStands = true;
    // Whatever step finds a stopped sound server held (the open, a play, a resume, a seek, each
    // of which waits on the sound output), the stall is the sound device's while that output is
    // open or being opened: one answer, not one for each road to it.
    const bool soundInUse = m_openingAudio || m_soundOpen || m_soundStands;
    Stall now = Stall::None;
    if (silent || (clockStands && m_soundStands))
        now = soundInUse ? Stall::SoundDevice : Stall::Core;
    if (now == m_stall)
        return;
    // Told again when what it waits for becomes known later.
    m_stall = now;
    if (now == Stall::None) {
        m_soundStands = false;
        ScribletLogInfo(QStringLiteral("player: the player of %1 answers again").arg(m_path));
        if (m_delegate)
            m_delegate->mediaPlayDidAnswerAgain();
        return;
    }
    ScribletLogError(QStringLiteral("player: %1 from the player of %2 (%3)")
                         .arg(silent ? QStringLiteral("no answer for %1 ms").arg(m_lastAnswer.elapsed())
                                     : QStringLiteral("the clock has stood for %1 ms").arg(m_clockMoved.elapsed()),
                              m_path,
                              now == Stall::SoundDevice ? (m_openingAudio ? QStringLiteral("opening the sound output")
                                                                          : QStringLiteral("the sound output takes nothing"))
                                                        : QStringLiteral("busy")));
    if (m_delegate)
        m_delegate->mediaPlayDidStopAnswering(now == Stall::SoundDevice);
}

QList<QVUltraPlayer::Track> QVUltraPlayer::subtitleTracks() const
{
    QList<Track> out;
    for (const Track &t : m_tracks)
        if (t.type == QLatin1String("sub"))
            out.append(t);
    return out;
}

void QVUltraPlayer::selectSubtitleTrack(qint64 id)
{
    if (!m_mpv)
        return;
    forgetSubtitleLoad();
    setPropertyLater("sid", id > 0 ? QString::number(id) : QStringLiteral("no"));
    if (id > 0) {
        setPropertyLater("sub-visibility", QStringLiteral("yes"));
        applySubtitleStyle();
    }
}

double QVUltraPlayer::duration() const
{
    return m_mpv ? m_duration : 0;
}

QSizeF QVUltraPlayer::resolution() const
{
    if (!m_mpv)
        return {};
    // The display size (aspect applied) once the decoder runs, else what the file declares.
    if (m_dwidth > 0 && m_dheight > 0)
        return QSizeF(double(m_dwidth), double(m_dheight));
    for (const Track &t : m_tracks)
        if (t.type == QLatin1String("video") && t.selected && t.demuxWidth > 0 && t.demuxHeight > 0)
            return QSizeF(double(t.demuxWidth), double(t.demuxHeight));
    return QSizeF(0, 0);
}

double QVUltraPlayer::currentTime() const
{
    return m_mpv ? m_timePos : 0;
}

bool QVUltraPlayer::isPaused() const
{
    return m_paused;
}

void QVUltraPlayer::play()
{
    if (m_mpv && m_reloading)
        m_playWhenLoaded = true;
    if (m_mpv && m_loaded && !m_ended)
        setPropertyLater("pause", QStringLiteral("no"));
}

void QVUltraPlayer::pause()
{
    if (m_mpv && m_loaded && !m_ended)
        setPropertyLater("pause", QStringLiteral("yes"));
}

void QVUltraPlayer::resume()
{
    play();
}

void QVUltraPlayer::seek(double seconds)
{
    if (!m_mpv || !m_loaded || m_ended || !std::isfinite(seconds))
        return;
    if (seconds < 0)
        seconds = 0;
    m_seeking = true;
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char *args[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpv_command_async(m_mpv, 0, args);
}

void QVUltraPlayer::step(bool forward)
{
    if (!m_mpv || !m_loaded || m_ended)
        return;
    const char *args[] = {forward ? "frame-step" : "frame-back-step", nullptr};
    mpv_command_async(m_mpv, 0, args);
}

void QVUltraPlayer::setVolume(int volume)
{
    m_volume = qBound(0, volume, 100);
    if (m_mpv && m_loaded)
        setPropertyLater("volume", QString::number(m_volume));
}

int QVUltraPlayer::volume() const
{
    return m_volume;
}

void QVUltraPlayer::setSubtitleStream(int stream, const QString &file)
{
    if (!m_mpv)
        return;
    // Any choice makes a file still being read stale.
    forgetSubtitleLoad();
    if (stream >= 0) {
        setPropertyLater("sid", QString::number(stream + 1));
        setPropertyLater("sub-visibility", QStringLiteral("yes"));
        return;
    }
    if (file.isEmpty()) {
        setPropertyLater("sid", QStringLiteral("no"));
        return;
    }
    // The core reads and parses the whole file before the command ends, seconds for a large
    // one: it runs asynchronously, and the track is chosen when its reply comes ("auto" adds
    // it without showing it, so a stale file that ends late never replaces a newer one).
    const QByteArray path = file.toUtf8();
    const char *args[] = {"sub-add", path.constData(), "auto", nullptr};
    const quint64 reply = SubtitleReplyBase + m_nextReply++;
    if (mpv_command_async(m_mpv, reply, args) < 0) {
        ScribletLogError(QStringLiteral("player: cannot load subtitle %1").arg(file));
        return;
    }
    m_subtitleReply = reply;
    m_subtitleFile = file;
}

void QVUltraPlayer::setSubtitleBytes(const QByteArray &bytes, const QString &name)
{
    if (!m_mpv)
        return;
    // The name ends the address: its extension is probed as a file's would be, and the user
    // knows the subtitles by it.
    QString address;
    {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        address = QStringLiteral("%1://%2/%3").arg(QLatin1String(HeldProtocol)).arg(++g_heldSerial).arg(name);
        g_held[address.toStdString()] = std::make_shared<const QByteArray>(bytes);
    }
    m_heldAddresses << address;
    setSubtitleStream(-1, address);
}

void QVUltraPlayer::forgetSubtitleLoad()
{
    if (m_mpv && m_subtitleReply)
        mpv_abort_async_command(m_mpv, m_subtitleReply);
    m_subtitleReply = 0;
    m_subtitleFile.clear();
}

bool QVUltraPlayer::isLoadingSubtitle() const
{
    return m_subtitleReply != 0;
}

void QVUltraPlayer::subtitleDidLoad(int error)
{
    if (error < 0) {
        const QString file = std::exchange(m_subtitleFile, QString());
        m_subtitleReply = 0;
        const QString why = QString::fromUtf8(mpv_error_string(error));
        ScribletLogError(QStringLiteral("player: cannot load subtitle %1: %2").arg(file, why));
        if (m_delegate)
            m_delegate->mediaPlayDidRefuseSubtitle(file, why);
        return;
    }
    // The newest track from that file is chosen once the track list is known; read without
    // waiting, under the same reply number, so a newer choice still makes it stale.
    mpv_get_property_async(m_mpv, m_subtitleReply, "track-list", MPV_FORMAT_NODE);
}

void QVUltraPlayer::subtitleTrackKnown()
{
    const QString file = std::exchange(m_subtitleFile, QString());
    m_subtitleReply = 0;
    // The newest track from that file: an earlier load of the same file may stand before it.
    qint64 id = -1;
    for (const Track &t : std::as_const(m_tracks))
        if (t.type == QLatin1String("sub") && t.externalFile == file && t.id > id)
            id = t.id;
    if (id < 0) {
        ScribletLogError(QStringLiteral("player: subtitle %1 loaded but not found among the tracks").arg(file));
        if (m_delegate)
            m_delegate->mediaPlayDidRefuseSubtitle(file, QStringLiteral("not found among the tracks"));
        return;
    }
    // Choosing the track makes the core take in all of its cues, for up to a second with a
    // large file: nothing here waits for that.
    setPropertyLater("sid", QString::number(id));
    setPropertyLater("sub-visibility", QStringLiteral("yes"));
    applySubtitleStyle();
    if (m_delegate)
        m_delegate->mediaPlayDidLoadSubtitle();
}

bool QVUltraPlayer::subtitleVisible() const
{
    return m_mpv && !m_sid.isEmpty() && m_sid != QLatin1String("no") && m_subVisible;
}

QString QVUltraPlayer::subtitleText() const
{
    return subtitleVisible() ? m_subText : QString();
}

void QVUltraPlayer::setExternalSubtltleStyle(const QVSubtitleStyle &style)
{
    m_subtitleStyle = style;
    applySubtitleStyle();
}

void QVUltraPlayer::applySubtitleStyle()
{
    if (!m_mpv)
        return;
    // The style belongs to files loaded from outside, whose own styling is plain text.
    if (!m_subtitleStyle.fontName().isEmpty())
        setPropertyLater("sub-font", m_subtitleStyle.fontName());
    if (m_subtitleStyle.fontSize() > 0)
        setPropertyLater("sub-font-size", QString::number(m_subtitleStyle.fontSize()));
    setPropertyLater("sub-color", QVSubtitleStyle::colorOption(m_subtitleStyle.textColor()));
    if (m_subtitleStyle.hasBackColor())
        setPropertyLater("sub-back-color", QVSubtitleStyle::colorOption(m_subtitleStyle.backColor(), 0xC0));
    else
        setPropertyLater("sub-back-color", QStringLiteral("#00000000"));
}

bool QVUltraPlayer::captureImage2File(const QString &path)
{
    if (!m_mpv || !m_loaded || path.isEmpty())
        return false;
    const auto alive = m_alive;
    const QByteArray file = path.toUtf8();
    const char *args[] = {"screenshot-to-file", file.constData(), "video", nullptr};
    m_screenshotReply = m_nextReply++ + 1000;
    m_screenshotResult = 1;
    // The core may need the render side (this thread) while it takes the picture, so the
    // command runs asynchronously and the event loop keeps turning until the reply.
    if (mpv_command_async(m_mpv, m_screenshotReply, args) < 0)
        return false;
    QEventLoop loop;
    QTimer poll;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!*alive || m_screenshotResult != 1) {
            loop.quit();
            return;
        }
        if (m_view)
            m_render->pump();
        drainEvents();
    });
    connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    giveUp.start(5000);
    loop.exec();
    if (!*alive)
        return false;
    const bool ok = m_screenshotResult == 0 && QFileInfo(path).size() > 0;
    m_screenshotReply = 0;
    if (ok)
        return true;
    // Fall back on the picture on screen.
    const QString why = QStringLiteral("player: screenshot of %1 failed (%2); saving the picture on screen")
                            .arg(m_path)
                            .arg(m_screenshotResult);
    ScribletLogError(why);
    qWarning("%s", qPrintable(why));
    if (m_view) {
        const QImage frame = m_render->lastFrame();
        if (!frame.isNull())
            return frame.save(path, "PNG");
    }
    return false;
}

QImage QVUltraPlayer::currentPicture() const
{
    return m_view && m_render ? m_render->lastFrame() : QImage();
}

qint64 QVUltraPlayer::framesDrawn() const
{
    return m_view ? m_render->framesDrawn() : 0;
}

void QVUltraPlayer::stop()
{
    if (!m_mpv)
        return;
    const char *args[] = {"stop", nullptr};
    mpv_command_async(m_mpv, 0, args);
}

void QVUltraPlayer::close()
{
    teardown();
}

QString QVUltraPlayer::currentRenderKind() const
{
    return m_view && m_render ? QString::fromLatin1(m_render->kind()) : QString();
}

void QVUltraPlayer::watchRender()
{
    if (!m_mpv || !m_view || !m_render || QLatin1String(m_render->kind()) != QLatin1String("gl"))
        return;
    if (!m_loadIssued) {
        // Shown, but no GL context came (a window never exposed, a driver that hangs).
        m_stalledMs += m_renderWatch ? m_renderWatch->interval() : RenderStallMs;
        if (m_stalledMs >= 2 * RenderStallMs)
            fallBackToSoftware(QStringLiteral("no OpenGL context after %1 ms").arg(m_stalledMs));
        return;
    }
    if (!m_loaded || m_ended)
        return;
    const qint64 frames = m_render->framesDrawn();
    // A core that does not answer draws no pictures whatever the path, and giving the path up
    // would wait for it.
    if (m_stall != Stall::None || (m_heartbeatOut && m_heartbeatSent.elapsed() > m_renderWatch->interval())) {
        m_watchedFrames = frames;
        m_stalledMs = 0;
        return;
    }
    // Only playing video counts: paused, audio-only or seeking shows no new pictures anyway.
    // The file's own video tracks: a video output that failed for want of a picture path
    // deselects the track, which must not pass for an audio-only file.
    bool hasVideo = false;
    for (const Track &t : std::as_const(m_tracks))
        hasVideo = hasVideo || (t.type == QLatin1String("video") && !t.albumArt);
    if (isPaused() || !hasVideo || m_seeking || frames != m_watchedFrames) {
        m_watchedFrames = frames;
        m_stalledMs = 0;
        return;
    }
    m_stalledMs += m_renderWatch ? m_renderWatch->interval() : RenderStallMs;
    if (m_stalledMs >= RenderStallMs)
        fallBackToSoftware(QStringLiteral("no picture from the OpenGL path for %1 ms").arg(m_stalledMs));
}

void QVUltraPlayer::fallBackToSoftware(const QString &why)
{
    if (!m_mpv || !m_view || !m_render || QLatin1String(m_render->kind()) == QLatin1String("sw"))
        return;
    ScribletLogInfo(QStringLiteral("player: %1; drawing in software").arg(why));
    if (m_renderWatch)
        m_renderWatch->stop();
    QPointer<QWidget> old = m_view;
    // The video output lets go of the render context before it is freed.
    setPropertyLater("vid", QStringLiteral("no"));
    m_render->detach();
    auto *sw = new QVUltraPlayerSoftwareView;
    if (!sw->attach(m_mpv)) {
        delete sw;
        ScribletLogError(QStringLiteral("player: the software render context could not be made either"));
        m_render = nullptr;
        m_view = nullptr;
        delete old.data();
        m_ended = true;
        if (m_delegate)
            m_delegate->mediaPlayDidError(QStringLiteral("no way to show the picture on this display"));
        return;
    }
    m_render = sw;
    m_view = sw;
    sw->setAttribute(Qt::WA_DeleteOnClose, false);
    if (old) {
        // The new view takes the old one's place, size and stacking.
        if (QWidget *parent = old->parentWidget()) {
            sw->setParent(parent);
            if (parent->layout())
                parent->layout()->replaceWidget(old, sw);
            sw->setGeometry(old->geometry());
            sw->stackUnder(old);
            if (old->isVisible())
                sw->show();
        }
        old->hide();
        old->deleteLater();
    }
    setPropertyLater("vid", QStringLiteral("auto"));
    emit playViewChanged(sw);
    loadWhenReady();
}

void QVUltraPlayer::teardown()
{
    m_openHandler = nullptr;
    for (QTimer **timer : {&m_renderWatch, &m_answerWatch}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    // A file still being read is given up rather than waited for.
    forgetSubtitleLoad();
    forgetHeld(std::exchange(m_heldAddresses, {}));
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        // Ending the core waits for whatever holds it, so it ends off this thread.
        ++g_endingPlayers;
        if (m_view && m_render && !std::strcmp(m_render->kind(), "gl")) {
            new EndWhenAnswered(m_mpv, m_render, m_view);
        } else {
            mpv_render_context *ctx = m_view && m_render ? m_render->release() : nullptr;
            delete m_view.data();
            endOffThread(m_mpv, ctx);
        }
    } else if (m_view) {
        // The view may already be gone with the window it was placed in; it freed its context then.
        m_render->detach();
        delete m_view.data();
    }
    m_render = nullptr;
    m_view = nullptr;
    m_mpv = nullptr;
    m_loaded = false;
    m_openReadsPending = false;
    m_heartbeatOut = false;
    m_stall = Stall::None;
    m_sid.clear();
    m_subText.clear();
    m_subVisible = false;
}

bool QVUltraPlayer::waitForEndings(int ms)
{
    std::unique_lock<std::mutex> lock(g_endingMutex);
    return g_endingDone.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_endingPlayers.load() <= 0; });
}
