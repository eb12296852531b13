/*
 * Draws mpv's OpenGL output straight into this widget's framebuffer. attach() keeps the core
 * handle and makes the render context at once when the widget already has a valid GL context;
 * otherwise initializeGL() makes it on first show, and becameReady or contextFailed tells which
 * way it went. The core's update callback, on any thread, queues one onUpdate() on the main
 * thread, which asks the context whether a new frame exists and schedules a repaint; paintGL()
 * then renders and counts the frame. detach() frees the context; an abandoned view only unhooks
 * the callback.
 */
#include "media/QVUltraPlayerGLView.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QOpenGLContext>

namespace {
// Resolves GL function names for mpv through whichever context is current, or gives null when none
// is; createContext() makes the widget's context current around creation for this reason.
void *procAddress(void *, const char *name)
{
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void *>(gl->getProcAddress(QByteArray(name))) : nullptr;
}
} // namespace

QVUltraPlayerGLView::QVUltraPlayerGLView(QWidget *parent)
    : QOpenGLWidget(parent)
{
}

QVUltraPlayerGLView::~QVUltraPlayerGLView()
{
    if (m_abandon && m_ctx) {
        // Freeing would wait for a core that may never answer: it is left as it is.
        mpv_render_context_set_update_callback(m_ctx, nullptr, nullptr);
        m_ctx = nullptr;
    }
    detach();
}

bool QVUltraPlayerGLView::attach(mpv_handle *mpv)
{
    m_mpv = mpv;
    // true here does not mean the context exists: ready() stays false until initializeGL() has
    // made it.
    if (context() && context()->isValid())
        return createContext();
    return true;  // made in initializeGL()
}

bool QVUltraPlayerGLView::createContext()
{
    // Repeated calls keep an existing context and report success; without a core handle nothing is
    // made and false is returned.
    if (m_ctx || !m_mpv)
        return m_ctx != nullptr;
    makeCurrent();
    mpv_opengl_init_params gl{&procAddress, nullptr};
    // No advanced control: with it the core may wait for this (the main) thread to serve the
    // render context, and the player's own property calls from this thread would then never
    // return.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const bool ok = mpv_render_context_create(&m_ctx, m_mpv, params) >= 0;
    doneCurrent();
    if (!ok) {
        m_ctx = nullptr;
        emit contextFailed();
        return false;
    }
    mpv_render_context_set_update_callback(m_ctx, &QVUltraPlayerGLView::updateCallback, this);
    emit becameReady();
    return true;
}

void QVUltraPlayerGLView::detach()
{
    if (m_ctx) {
        // The render context frees its GL objects on free, so the widget's GL context must be
        // current.
        makeCurrent();
        mpv_render_context_set_update_callback(m_ctx, nullptr, nullptr);
        mpv_render_context_free(m_ctx);
        doneCurrent();
        m_ctx = nullptr;
    }
    m_mpv = nullptr;
}

void QVUltraPlayerGLView::initializeGL()
{
    if (!context() || !context()->isValid()) {
        emit contextFailed();
        return;
    }
    createContext();
}

void QVUltraPlayerGLView::updateCallback(void *ctx)
{
    auto *self = static_cast<QVUltraPlayerGLView *>(ctx);
    // Runs on the core's thread, so it only flips the atomic and posts: of many callbacks before
    // the next onUpdate(), just the first queues a call.
    if (!self->m_updatePending.exchange(true))
        QMetaObject::invokeMethod(self, "onUpdate", Qt::QueuedConnection);
}

void QVUltraPlayerGLView::pump()
{
    onUpdate();
}

void QVUltraPlayerGLView::onUpdate()
{
    // Cleared before the update call, so a callback arriving meanwhile queues another call instead
    // of being lost.
    m_updatePending = false;
    if (!m_ctx)
        return;
    makeCurrent();
    const uint64_t flags = mpv_render_context_update(m_ctx);
    doneCurrent();
    if (flags & MPV_RENDER_UPDATE_FRAME)
        update();
}

void QVUltraPlayerGLView::paintGL()
{
    if (!m_ctx)
        return;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: a 640x360 widget at ratio 2 renders 1280x720.
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), 0};
    int flip = 1;
    // Painting happens on the GUI thread, which must not sleep until the frame's display time.
    int noBlock = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noBlock},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_ctx, params) >= 0)
        ++m_frames;
}

QImage QVUltraPlayerGLView::lastFrame() const
{
    // grabFramebuffer() is not const; it gives the picture at the widget's size.
    return const_cast<QVUltraPlayerGLView *>(this)->grabFramebuffer();
}
