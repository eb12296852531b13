#pragma once

#include <QImage>

struct mpv_handle;
struct mpv_render_context;
class QWidget;

// The picture side of a QVUltraPlayer: a widget that owns the player's render context.
// attach() must succeed before a file is opened, since the player's video output needs the
// context when the first frame arrives; ready() tells when it has.
class QVUltraPlayerRender
{
public:
    virtual ~QVUltraPlayerRender() = default;
    virtual QWidget *widget() = 0;
    // Makes the render context for the core. Returns false when it cannot be made.
    virtual bool attach(mpv_handle *mpv) = 0;
    // Frees the render context; the core must still exist. Waits for the core.
    virtual void detach() = 0;
    // Gives the render context up without freeing it, for whoever frees it (and stops drawing);
    // nullptr when there is none or it cannot be freed elsewhere (OpenGL).
    virtual mpv_render_context *release() = 0;
    // The view may be destroyed before its core answers: it then leaves its render context
    // as it is instead of waiting.
    virtual void abandonOnDestroy() = 0;
    // The context exists (the OpenGL view makes it only once it has a GL context).
    virtual bool ready() const = 0;
    // Lets the render context serve requests that wait on the render thread (here the main thread).
    virtual void pump() = 0;
    // The last picture shown, at the widget's size; null when nothing was drawn yet.
    virtual QImage lastFrame() const = 0;
    // "sw" or "gl".
    virtual const char *kind() const = 0;
    // Frames drawn so far.
    virtual qint64 framesDrawn() const = 0;
};
