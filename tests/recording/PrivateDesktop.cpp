/*
 * Builds a private X desktop for tests: starts a PrivateXServer, waits until it takes clients,
 * then starts openbox and, if asked, xcompmgr. Each child counts as up only once it owns its
 * manager selection (WM_S0, _NET_WM_CM_S0). Up to three servers are tried. If the window manager
 * never comes up but a server runs, the desktop goes on without it. Children get HOME and XDG
 * directories inside a temporary directory. Any failure leaves its cause in m_reason.
 */
#include "recording/PrivateDesktop.h"

#include "recording/EndChildProcess.h"
#include "support/TestEnvironment.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

bool PrivateDesktop::selectionOwned(const QString &display, const QByteArray &name)
{
    // A short connection of its own, closed before returning, so the check can be polled again and
    // again.
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        if (auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr)) {
            if (auto *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)) {
                owned = owner->owner != XCB_NONE;
                std::free(owner);
            }
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return owned;
}

bool PrivateDesktop::canConnect(const QString &display)
{
    // xcb_connect returns a connection object even on failure, with the error flagged on it, so it
    // is disconnected either way.
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

PrivateDesktop::PrivateDesktop(bool compositor, const QString &screen)
{
    // Under load a new server's display number is now and then still answered by one going
    // away: such a desktop is given up and another one made.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
        // Children of an earlier attempt are ended before their server is replaced.
        endChildProcess(m_compositor);
        endChildProcess(m_wm);
        m_x = std::make_unique<PrivateXServer>(screen);
        if (!m_x->isRunning()) {
            m_reason = m_x->reason();
            // A server that does not start at all ends every attempt.
            return;
        }
        if (!TestEnvironment::waitFor([&] { return canConnect(m_x->display()); }, 15000)) {
            m_reason = QStringLiteral("the X server %1 takes no clients").arg(m_x->display());
            continue;
        }
        m_hasWindowManager = start(m_wm, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, "WM_S0");
        // The compositor is started only once the window manager is up, and only when asked for.
        m_ready = m_hasWindowManager && (!compositor || start(m_compositor, QStringLiteral("xcompmgr"), {}, "_NET_WM_CM_S0"));
    }
    // Reached after three failed attempts; a server that runs but lacks only its window manager is
    // still used.
    if (!m_ready && !m_hasWindowManager && m_x && m_x->isRunning()) {
        std::printf("going on without a window manager: %s\n", qPrintable(m_reason));
        m_ready = !compositor || start(m_compositor, QStringLiteral("xcompmgr"), {}, "_NET_WM_CM_S0");
    }
}

PrivateDesktop::~PrivateDesktop()
{
    endChildProcess(m_compositor);
    endChildProcess(m_wm);
}

bool PrivateDesktop::start(QProcess &p, const QString &name, const QStringList &args, const QByteArray &selection)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        m_reason = QStringLiteral("no %1 program on PATH").arg(name);
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_x->display());
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Now and then, under load, a new server turns the first clients away for a moment: a
    // client that ended is started again until it holds its selection.
    QString said;
    bool started = false;
    const bool up = TestEnvironment::waitFor(
        [&] {
            if (p.state() == QProcess::NotRunning) {
                // A child that has ended leaves up to 300 characters of its output for the failure
                // reason.
                if (started)
                    said = QString::fromLocal8Bit(p.readAll()).left(300);
                started = true;
                p.start(program, args);
                return false;
            }
            // A running child is up only once it owns its selection.
            return selectionOwned(m_x->display(), selection);
        },
        20000);
    if (up)
        return true;
    // A child still starting after 20 seconds is ended here.
    endChildProcess(p);
    m_reason = QStringLiteral("%1 did not come up on %2: %3").arg(name, m_x->display(), said);
    return false;
}
