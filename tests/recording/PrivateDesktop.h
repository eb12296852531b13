#pragma once

#include "recording/PrivateXServer.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A desktop of the test's own: an X server of the given screen ("WxHxD"), a plain window
// manager (openbox) and, when asked, a compositing manager (xcompmgr). ready() is false, with
// reason(), when a part is missing; without a window manager the desktop goes on (and says so
// on standard output), as a region overlay does not depend on one.
class PrivateDesktop
{
public:
    explicit PrivateDesktop(bool compositor, const QString &screen = QStringLiteral("640x480x24"));
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    bool ready() const { return m_ready; }
    QString reason() const { return m_reason; }
    QString display() const { return m_x->display(); }

    // Whether some client owns the selection on the display.
    static bool selectionOwned(const QString &display, const QByteArray &name);
    static bool canConnect(const QString &display);

private:
    bool start(QProcess &p, const QString &name, const QStringList &args, const QByteArray &selection);

    std::unique_ptr<PrivateXServer> m_x;
    QTemporaryDir m_home;
    QProcess m_wm;
    QProcess m_compositor;
    bool m_ready = false;
    bool m_hasWindowManager = false;
    QString m_reason;
};
