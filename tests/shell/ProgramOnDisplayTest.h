#pragma once

// A test of the FennixPro program on a private X server with openbox: the display, input as the X
// server gives it (XTEST) and a connection that reads what the screen shows, made before each
// case and ended after it; the case skips itself where no X server or openbox runs.
#include "recording/EndChildProcess.h"
#include "recording/PrivateXServer.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include "ProgramOnDisplay.h"

#include <QImage>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

class ProgramOnDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = startDisplay(m_x, m_wm); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x->display().toUtf8());
        m_input = std::make_unique<XFakeInput>();
        qputenv("DISPLAY", hadDisplay);
        m_c = xcb_connect(qPrintable(m_x->display()), nullptr);
        ASSERT_TRUE(m_input->ok() && !xcb_connection_has_error(m_c));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->hasWindowManager(); }, TestEnvironment::WindowWaitMs))
            << "openbox never took the screen";
    }
    // The program (m_app) first, then the input, the connection, openbox and the X server.
    void TearDown() override
    {
        m_app.reset();
        m_input.reset();
        if (m_c)
            xcb_disconnect(m_c);
        if (m_wm.state() != QProcess::NotRunning)
            endChildProcess(m_wm);
        m_x.reset();
    }

    // The client area of the window of that title on the screen; empty while it is not shown.
    QRect windowNamed(const QString &title)
    {
        const xcb_window_t w = ScreenFrames::clientNamed(m_c, title);
        return w == XCB_WINDOW_NONE ? QRect() : ScreenFrames::rootRect(m_c, w);
    }
    QRect mainWindow() { return windowNamed(QStringLiteral("Fennix Pro")); }
    // A rectangle of the screen as a picture; null when the server gives none.
    QImage grab(const QRect &r)
    {
        QImage out;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, ScreenFrames::rootOf(m_c), int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
            nullptr);
        if (image && xcb_get_image_data_length(image) >= r.width() * r.height() * 4)
            out = QImage(xcb_get_image_data(image), r.width(), r.height(), QImage::Format_RGB32).copy();
        std::free(image);
        return out;
    }

    std::unique_ptr<PrivateXServer> m_x;
    QProcess m_wm;
    std::unique_ptr<XFakeInput> m_input;
    xcb_connection_t *m_c = nullptr;
    std::unique_ptr<Program> m_app;
};
