#pragma once

// The FennixPro program itself, started by a test on a display of its own (a private X server
// with a window manager), and what another program there sees of it. For tests that define
// FENNIXPRO_PATH.
#include "platform/AppPaths.h"
#include "recording/EndChildProcess.h"
#include "recording/PrivateXServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

// openbox on the display, as a user's desktop has a window manager; empty once it runs, else
// why the test cannot run here.
inline QString startWindowManager(const QString &display, QProcess &wm)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return QStringLiteral("no openbox on PATH");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    wm.setProcessEnvironment(env);
    wm.start(openbox, {QStringLiteral("--sm-disable")});
    return wm.waitForStarted(60000) ? QString() : QStringLiteral("openbox did not start");
}

// A private X server with openbox on it, as a user's desktop is; empty once both run, else why
// the test cannot run here.
inline QString startDisplay(std::unique_ptr<PrivateXServer> &x, QProcess &wm)
{
    x = std::make_unique<PrivateXServer>();
    if (!x->isRunning())
        return x->reason();
    return startWindowManager(x->display(), wm);
}

// The program's log as it stands.
inline QString logText()
{
    QFile f(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The mapped windows the window manager holds (_NET_CLIENT_LIST) that stand in front of another
// (WM_TRANSIENT_FOR), as a message box does, or (transient false) those that stand alone.
inline int mappedClientWindows(const QString &display, bool transient)
{
    xcb_connection_t *c = xcb_connect(qPrintable(display), nullptr);
    int count = 0;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char *name = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_get_property_reply_t *list =
            a ? xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr) : nullptr;
        const auto *windows = list ? static_cast<const xcb_window_t *>(xcb_get_property_value(list)) : nullptr;
        for (int i = 0; list && i < xcb_get_property_value_length(list) / 4; ++i) {
            xcb_get_property_reply_t *owner = xcb_get_property_reply(
                c, xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
            xcb_get_window_attributes_reply_t *attr =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr);
            if (owner && (xcb_get_property_value_length(owner) == 4) == transient && attr
                && attr->map_state == XCB_MAP_STATE_VIEWABLE)
                ++count;
            std::free(owner);
            std::free(attr);
        }
        std::free(list);
        std::free(a);
    }
    xcb_disconnect(c);
    return count;
}

// The program's dialogs as the X server has them: mapped windows of its that stand in front of
// another, as a message box does.
inline int shownDialogs(const QString &display)
{
    return mappedClientWindows(display, true);
}

// The program on the test's display with its window manager, its data in dataHome.
class Program
{
public:
    Program(const QString &display, const QString &dataHome)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    }
    ~Program()
    {
        if (m_app.state() != QProcess::NotRunning)
            endChildProcess(m_app);
    }
    // Starts it with a fresh log; true once it has finished launching.
    bool start(const QStringList &arguments = {})
    {
        return launch(arguments)
               && TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("application Did FinishLaunching")); }, 60000);
    }
    // Starts it with a fresh log; true once the process runs.
    bool launch(const QStringList &arguments = {})
    {
        QFile::remove(AppPaths::logFolder() + QStringLiteral("/FennixPro.log"));
        m_app.setProcessEnvironment(m_env);
        m_app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // The queue's own lines go to standard error: kept in a file, read while it runs.
        m_app.setStandardErrorFile(errorFile());
        m_app.start(QStringLiteral(FENNIXPRO_PATH), arguments);
        return m_app.waitForStarted(60000);
    }
    int exitCode() const { return m_app.exitCode(); }
    // Started next as the leader of a process group of its own, as a shell's job is: a signal to
    // the group (a terminal's Ctrl+C) reaches it and every process it starts.
    void leadItsOwnGroup()
    {
        m_app.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    // The signal to its whole group, as a terminal's Ctrl+C (SIGINT) or hang-up (SIGHUP) sends
    // it; true once it has ended by itself.
    bool quitGroup(int signo)
    {
        ::kill(-pid_t(m_app.processId()), signo);
        return waitForEnd();
    }
    void setEnvironment(const QString &name, const QString &value) { m_env.insert(name, value); }
    const QProcessEnvironment &environment() const { return m_env; }
    // A second start with address, which hands it to this one and ends; true once it has.
    bool handOff(const QString &address)
    {
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(QStringLiteral(FENNIXPRO_PATH), {address});
        return second.waitForFinished(60000) && second.exitStatus() == QProcess::NormalExit;
    }
    // SIGTERM by default, as a session's end sends it; true once it has ended by itself.
    bool quit(int signo = SIGTERM)
    {
        ::kill(pid_t(m_app.processId()), signo);
        return waitForEnd();
    }
    qint64 processId() const { return m_app.processId(); }
    static QString errorFile() { return TestEnvironment::home() + QStringLiteral("/program-stderr.log"); }
    // What the run started last wrote to standard error.
    static QString errorText()
    {
        QFile f(errorFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // True once it has ended by itself.
    bool waitForEnd() { return m_app.waitForFinished(120000) && m_app.exitStatus() == QProcess::NormalExit; }

private:
    QProcessEnvironment m_env;
    QProcess m_app;
};
