/*
 * Hears the window manager's WM_DELETE_WINDOW client message for one window through a native event
 * filter and hands it to onClose later. The constructor resolves both atoms and installs the
 * filter only when each resolves; the destructor removes it. The filter never consumes the event.
 */
#include "platform/WindowCloseRequest.h"

#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Waits for the server's reply; a failed request gives XCB_ATOM_NONE, and freeing a null reply
// does nothing.
xcb_atom_t internedAtom(xcb_connection_t *c, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

WindowCloseRequest::WindowCloseRequest(QWindow *window, std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_window(window), m_onClose(std::move(onClose))
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || !window)
        return;
    m_protocols = internedAtom(c, QByteArrayLiteral("WM_PROTOCOLS"));
    m_deleteWindow = internedAtom(c, QByteArrayLiteral("WM_DELETE_WINDOW"));
    if (m_protocols != XCB_ATOM_NONE && m_deleteWindow != XCB_ATOM_NONE)
        qGuiApp->installNativeEventFilter(this);
}

WindowCloseRequest::~WindowCloseRequest()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool WindowCloseRequest::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event sent by another client, as the window manager sends this one;
    // masking it lets such events match.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow
        || client->window != xcb_window_t(m_window->winId()))
        return false;
    // Qt goes on with the request as before (and drops it while the window is blocked).
    QTimer::singleShot(0, this, [this] {
        // Queued with this as context: it runs from the event loop, and not at all once this
        // object is gone.
        if (m_onClose)
            m_onClose();
    });
    // False keeps the event going on to Qt's own handling.
    return false;
}
