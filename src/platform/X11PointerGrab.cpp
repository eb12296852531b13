#include "platform/X11PointerGrab.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server's answer to a grab of every master pointer for window, with the events the
// toolkit asks for in its own grab: asked again by the client that holds it, the grab stays
// as it was; held by another, the answer says so. -1 where XInput 2 is not there to ask.
int grabStatus(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present)
        return -1;
    xcb_input_xi_query_device_reply_t *devices =
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
    if (!devices)
        return -1;
    const uint32_t mask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_MOTION
                          | XCB_INPUT_XI_EVENT_MASK_ENTER | XCB_INPUT_XI_EVENT_MASK_LEAVE | XCB_INPUT_XI_EVENT_MASK_TOUCH_BEGIN
                          | XCB_INPUT_XI_EVENT_MASK_TOUCH_UPDATE | XCB_INPUT_XI_EVENT_MASK_TOUCH_END;
    int status = -1;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_TYPE_MASTER_POINTER)
            continue;
        xcb_generic_error_t *error = nullptr;
        xcb_input_xi_grab_device_reply_t *reply = xcb_input_xi_grab_device_reply(
            c,
            xcb_input_xi_grab_device(c, window, XCB_CURRENT_TIME, XCB_CURSOR_NONE, it.data->deviceid, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                     XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &mask),
            &error);
        const int now = reply ? reply->status : -1;
        std::free(reply);
        std::free(error);
        // Held where any master pointer is held, as the toolkit counts it.
        if (now == XCB_GRAB_STATUS_SUCCESS || status < 0)
            status = now;
        if (status == XCB_GRAB_STATUS_SUCCESS)
            break;
    }
    std::free(devices);
    return status;
}

} // namespace

bool X11PointerGrab::hold(QWindow *window)
{
    if (!window || !window->setMouseGrabEnabled(true))
        return false;
    xcb_connection_t *c = connection();
    // The toolkit's core grab (its XInput 2 mouse turned off) reads its status itself.
    if (!c || !window->handle() || qEnvironmentVariableIsSet("QT_XCB_NO_XI2_MOUSE"))
        return true;
    const int status = grabStatus(c, xcb_window_t(window->winId()));
    if (status < 0 || status == XCB_GRAB_STATUS_SUCCESS)
        return true;
    window->setMouseGrabEnabled(false);
    return false;
}

void X11PointerGrab::release(QWindow *window)
{
    if (window)
        window->setMouseGrabEnabled(false);
}
