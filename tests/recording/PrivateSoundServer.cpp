/*
 * Runs a pulseaudio process of its own whose state stays in a temporary folder. The constructor
 * writes a startup script that loads one null sink per given name and then a unix native-protocol
 * socket in that folder. It starts the process with HOME and the XDG folders pointed there, and
 * waits until the socket takes a connection or the process ends, setting m_running or m_reason.
 * stop() and resume() send SIGSTOP and SIGCONT and track this in m_stopped, and the destructor
 * resumes before ending the child.
 */
#include "recording/PrivateSoundServer.h"

#include "recording/EndChildProcess.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// True only when a stream connect to the unix socket at path succeeds; a file that exists but has
// no listener gives false.
bool takesConnections(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // Rejecting names that fill sun_path keeps at least one zero byte from the value-initialized
    // address as the path's terminator.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool taken = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return taken;
}

} // namespace

PrivateSoundServer::PrivateSoundServer(const QStringList &sinkNames)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid()) {
        m_reason = QStringLiteral("no pulseaudio program on PATH");
        return;
    }
    QFile script(m_dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly)) {
        m_reason = QStringLiteral("cannot write the server script");
        return;
    }
    // Each name is put into the script as it stands; an empty list loads no sinks.
    for (const QString &sink : sinkNames)
        script.write(QStringLiteral("load-module module-null-sink sink_name=%1\n").arg(sink).toLocal8Bit());
    // The socket comes last: once it exists, the sinks are there.
    script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
                     .arg(m_dir.filePath(QStringLiteral("native")))
                     .toLocal8Bit());
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server's own state (cookie, runtime files) stays in the temporary folder.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    // The child gets no session bus address to reach.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(env);
    // Merged channels let readAll() below pick up the server's log, which goes to stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                              QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script.fileName()});
    if (!m_process.waitForStarted(60000)) {
        m_reason = QStringLiteral("pulseaudio did not start: %1").arg(m_process.errorString());
        return;
    }
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    // The socket's name comes a moment before the server listens on it: up once it takes a
    // connection, which on a machine with every core busy can take many seconds.
    TestEnvironment::waitFor(
        [&] {
            // m_running is recomputed on every poll, so it is true only if the last check saw a
            // running process with a socket that took a connection.
            m_running = m_process.state() == QProcess::Running && QFileInfo(socket).exists() && takesConnections(socket);
            // A process that has exited ends the wait early instead of running out the 60 s.
            return m_running || m_process.state() != QProcess::Running;
        },
        60000);
    if (!m_running)
        m_reason = QStringLiteral("pulseaudio did not come up: %1").arg(QString::fromLocal8Bit(m_process.readAll()).left(500));
}

PrivateSoundServer::~PrivateSoundServer()
{
    // A stopped process would take its end only once it runs again.
    resume();
    endChildProcess(m_process);
}

bool PrivateSoundServer::stop()
{
    // m_stopped is set only when the signal was actually sent, so resume() acts only on a process
    // this object stopped.
    if (!m_running || m_process.processId() <= 0 || ::kill(pid_t(m_process.processId()), SIGSTOP) != 0)
        return false;
    m_stopped = true;
    return true;
}

bool PrivateSoundServer::resume()
{
    if (!m_stopped || m_process.processId() <= 0)
        return false;
    // Cleared before signalling, so even when kill fails a second resume() returns false.
    m_stopped = false;
    return ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

QString PrivateSoundServer::serverString() const
{
    // The same path the script gave module-native-protocol-unix.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}
