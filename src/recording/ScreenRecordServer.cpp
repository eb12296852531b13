/*
 * Starts the recorder program for one recording at a time and relays what it reports.
 * launchScreenRecordClient opens a listening connection. When it listens, registerServerSuccess
 * starts the recorder with the address as its only argument and sends it the save folder. Once the
 * recorder has connected, a timer asks it regularly whether it is alive. Reports come in through
 * rmiInvoke and go to the delegate. A checked file ends the recorder quietly through
 * disConnection; every other end (a stop, a failed start, an exit, a lost connection, silence)
 * goes through stopServerProcess, which tears down and then tells the delegate why. m_state and
 * m_generation make late notifications and timers of an ended recorder do nothing.
 */
#include "recording/ScreenRecordServer.h"

#include "platform/NotificationCenter.h"
#include "platform/ProcessRegistry.h"
#include "platform/log/ScribletLogger.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenRecordServerDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

// The selectors the recorder may call; those ending in a colon carry one argument, typed "@" in
// clientProtocol.
const QString kStart = QStringLiteral("screenRecordIsStart");
const QString kFile = QStringLiteral("screenRecordGenerateFileSuccess:");
const QString kStopped = QStringLiteral("screenRecordIsStopped");
const QString kLive = QStringLiteral("setClientLive");
// Sent before the file by a recorder that kept its take as it was written (the disk filled).
const QString kKept = QStringLiteral("screenRecordFileWasKept:");

// Grace between the polite end and the hard one for a recorder that ignores it.
constexpr int KillAfterMs = 3000;

// Ends a recorder without blocking. Its signals are cut first, so its exit reaches no handler. It
// is then asked to terminate, killed if it still runs after KillAfterMs, and deleted once it has
// finished.
void endProcess(QProcess *process)
{
    if (!process)
        return;
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    QPointer<QProcess> guard(process);
    QTimer::singleShot(KillAfterMs, process, [guard] {
        if (guard && guard->state() != QProcess::NotRunning)
            guard->kill();
    });
}

} // namespace

ScreenRecordServer &ScreenRecordServer::sharedScreenRecordServer()
{
    static ScreenRecordServer *server = new ScreenRecordServer;  // lives as long as the process
    return *server;
}

ScreenRecordServer::ScreenRecordServer()
{
    m_screenRecordClientExecPath = QCoreApplication::applicationDirPath() + QStringLiteral("/Capvane");
    m_checkTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_checkTimer, &QTimer::timeout, this, &ScreenRecordServer::checkScreenRecord);
}

ScreenRecordServer::~ScreenRecordServer()
{
    m_delegate = nullptr;
    tearDown();
}

RmiProtocol ScreenRecordServer::serverProtocol()
{
    RmiProtocol p;
    // What the server may call on the recorder; of these, only the save-path call takes an
    // argument.
    p.required = {{QStringLiteral("getScreenRecordOutPutFileSavePath:"), QStringLiteral("@")},
                  {QStringLiteral("startScreenRecord"), QString()},
                  {QStringLiteral("stopScreenRecord"), QString()},
                  {QStringLiteral("askClientIsAlive"), QString()}};
    return p;
}

RmiProtocol ScreenRecordServer::clientProtocol()
{
    RmiProtocol p;
    p.required = {{kStart, QString()}, {kFile, QStringLiteral("@")}, {kStopped, QString()}, {kLive, QString()}};
    // Listed as optional, apart from the four required reports.
    p.optional = {{kKept, QStringLiteral("@")}};
    return p;
}

void ScreenRecordServer::setScreenRecordFileSaveFolder(const QString &folder)
{
    ScribletLogInfo(QStringLiteral("setScreenRecordFileSaveFolder Enter screenFileSaveFolder:%1").arg(folder));
    m_saveFolder = folder;
    // With no connection yet, the folder is only stored; registerServerSuccess sends it before the
    // recorder starts.
    if (m_connection)
        m_connection->forwardCall(QStringLiteral("getScreenRecordOutPutFileSavePath:"), {folder});
}

QString ScreenRecordServer::serverAddress() const
{
    return m_connection ? m_connection->serverAddress() : QString();
}

qint64 ScreenRecordServer::clientProcessId() const
{
    return m_task ? m_task->processId() : 0;
}

bool ScreenRecordServer::launchScreenRecordClient()
{
    if (m_state != Idle)
        return false;
    m_state = Listening;
    // A new generation turns any DeathGraceMs timer left by the previous recorder into a no-op.
    ++m_generation;
    m_deathLogged = false;
    m_timerNumbers = 0;
    // Liveness starts fresh, so the first check asks the recorder rather than counting it as
    // silent.
    m_isAlive = true;
    m_connection = std::make_unique<QVRmiConnection>(m_listenAddress, true);
    m_connection->setRemoteObjectProtocol(serverProtocol());
    m_connection->setTargetObject(this);
    m_connection->setPostsListeningNotification(true);
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    // Each observer is tied to this connection object, so an old connection's notifications do not
    // reach this recording; tearDown removes them all.
    QVRmiConnection *connection = m_connection.get();
    nc.addObserver(this, QString::fromLatin1(QVRmiConnection::DidStartListeningNotification),
                   [this](const Notification &) { registerServerSuccess(); }, connection);
    nc.addObserver(this, QString::fromLatin1(QVRmiConnection::DidFailListeningNotification),
                   [this](const Notification &) { stopServerProcess(QStringLiteral("The recorder's connection could not be opened.")); },
                   connection);
    // The liveness questions start once the recorder has connected: a recorder that a busy
    // machine keeps starting is waited for (its exit ends the wait).
    nc.addObserver(
        this, QString::fromLatin1(QVRmiConnection::DidFinishInitNotification),
        [this](const Notification &) {
            // The timer check keeps a repeated init notification from restarting the interval.
            if (m_state == Connected && !m_checkTimer.isActive()) {
                m_isAlive = true;
                m_timerNumbers = 0;
                m_checkTimer.start(m_checkIntervalMs);
            }
        },
        connection);
    nc.addObserver(this, QString::fromLatin1(QVRmiConnection::DidDieNotification),
                   [this](const Notification &) { remoteConnectionDidDie(); },
                   connection);
    m_connection->start();
    return true;
}

void ScreenRecordServer::registerServerSuccess()
{
    // A listening notification that arrives after a failure or a teardown is ignored.
    if (m_state != Listening || !m_connection)
        return;
    ScribletLogInfo(QStringLiteral("录屏服务器启动成功"));
    const QString address = m_connection->serverAddress();
    if (address.isEmpty()) {
        stopServerProcess(QStringLiteral("The recorder's connection has no address."));
        return;
    }
    QProcess *task = ProcessRegistry::shared().createProcess(this);
    task->setProgram(m_screenRecordClientExecPath);
    task->setArguments({address});
    task->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    task->setStandardOutputFile(QProcess::nullDevice());
    m_clientErrors.clear();
    connect(task, &QProcess::readyReadStandardError, this, [this, task] {
        m_clientErrors += task->readAllStandardError();
        // Bounds the buffer: past 16384 bytes it keeps only the last 8192, so the recorder's final
        // lines survive.
        if (m_clientErrors.size() > 16384)
            m_clientErrors = m_clientErrors.right(8192);
    });
    connect(task, &QProcess::errorOccurred, this, [this, task](QProcess::ProcessError error) {
        // Only a failed start of the current task ends the recording here; for its other errors,
        // finished does the work.
        if (error == QProcess::FailedToStart && task == m_task)
            stopServerProcess(QStringLiteral("The recorder could not be started: %1").arg(task->errorString()));
    });
    connect(task, &QProcess::finished, this, [this, task](int code, QProcess::ExitStatus status) {
        // Ignores the exit of a task that has been replaced, or one that comes after teardown.
        if (task != m_task || m_state == Idle)
            return;
        // The recorder's exit and its connection's end come in either order.
        logRecorderDeath();
        m_clientErrors += task->readAllStandardError();
        // A recorder that ends well reports its file or its stop before it goes: ending well
        // without either is a stop, never a failure.
        if (status == QProcess::NormalExit && code == 0) {
            stopServerProcess();
            return;
        }
        // The recorder's last word of its own says why, when it gave one: never what ffmpeg
        // or anything else wrote (that goes to the log).
        QString why;
        // Looks from the last line backward for the recorder's own prefix; mid(9) drops "Capvane:
        // ". For example, "x\nCapvane: disk full\nffmpeg: y" gives "disk full".
        const QList<QByteArray> lines = m_clientErrors.trimmed().split('\n');
        for (auto line = lines.crbegin(); line != lines.crend() && why.isEmpty(); ++line)
            if (line->startsWith("Capvane: "))
                why = QString::fromLocal8Bit(line->mid(9)).trimmed();
        ScribletLogInfo(QStringLiteral("the recorder ended (%1 %2); it said: %3")
                            .arg(status == QProcess::CrashExit ? QStringLiteral("signal") : QStringLiteral("code"))
                            .arg(code)
                            .arg(QString::fromLocal8Bit(m_clientErrors.right(4000))));
        // Its own plain words say what happened (nothing had begun, the disk is full …).
        QString reason = status == QProcess::CrashExit ? QStringLiteral("The recorder was ended by a signal before it saved a recording.")
                         : why.isEmpty()               ? QStringLiteral("The recorder ended before it saved a recording.")
                                                       : why;
        if (status == QProcess::CrashExit && !why.isEmpty())
            reason += QLatin1Char(' ') + why;
        stopServerProcess(reason);
    });
    // m_task is set before start(), so a FailedToStart raised during start() is recognised as this
    // task's.
    m_task = task;
    m_state = Connected;
    m_isAlive = true;
    // The folder goes first: the recorder saves nowhere else.
    if (!m_saveFolder.isEmpty())
        m_connection->forwardCall(QStringLiteral("getScreenRecordOutPutFileSavePath:"), {m_saveFolder});
    task->start();
}

void ScreenRecordServer::remoteConnectionDidDie()
{
    logRecorderDeath();
    const QString lost = QStringLiteral("The connection to the recorder was lost.");
    // With no live process, the loss is final at once.
    if (!m_task || m_task->state() == QProcess::NotRunning) {
        stopServerProcess(lost);
        return;
    }
    // A recorder that is ending closes its connection first; its exit says why, so give it a
    // moment before calling the loss.
    const quint64 generation = m_generation;
    QTimer::singleShot(DeathGraceMs, this, [this, generation, lost] {
        if (generation == m_generation)
            stopServerProcess(lost);
    });
}

void ScreenRecordServer::logRecorderDeath()
{
    // Both the exit and the connection's death call this; the flag, reset at each launch, keeps it
    // to one log line per recorder.
    if (m_deathLogged)
        return;
    m_deathLogged = true;
    ScribletLogInfo(QStringLiteral("录屏服务器挂了"));
}

void ScreenRecordServer::checkScreenRecord()
{
    if (m_state != Connected)
        return;
    // An answered question (setClientLive sets m_isAlive) leads to a new question. An unanswered
    // one is counted. With 3000 ms and 3 checks, the counts reach 1, 2 and 3 on the next three
    // ticks, and the recorder is stopped about 9 s after the last question it left unanswered.
    if (m_isAlive) {
        m_isAlive = false;
        m_timerNumbers = 0;
        ScribletLogInfo(QStringLiteral("%1 askClientIsAlive").arg(QLatin1String(__func__)));
        if (m_connection)
            m_connection->forwardCall(QStringLiteral("askClientIsAlive"), {});
        return;
    }
    if (++m_timerNumbers >= MaxUnansweredChecks) {
        ScribletLogInfo(QStringLiteral("screen record server: the recorder stopped answering"));
        stopServerProcess(QStringLiteral("The recorder stopped answering."));
    }
}

std::optional<QString> ScreenRecordServer::rmiMethodSignature(const QString &selector) const
{
    // Only the recorder's own selectors have a signature; any other selector gives nullopt.
    if (const auto m = clientProtocol().find(selector))
        return m->argumentTypes;
    return std::nullopt;
}

void ScreenRecordServer::rmiInvoke(const QString &selector, const QVariantList &arguments)
{
    // Reports that arrive while listening or after teardown are dropped.
    if (m_state != Connected)
        return;
    if (selector == kLive) {
        ScribletLogInfo(QStringLiteral("setClientLive Enter"));
        m_isAlive = true;
    } else if (selector == kStart) {
        ScribletLogInfo(QStringLiteral("screenRecordIsStart"));
        if (m_delegate)
            m_delegate->screenRecordIsStartNeedUpdateButtonState();
    } else if (selector == kKept) {
        if (m_delegate)
            m_delegate->screenRecordFileWasKept(arguments.value(0).toString().left(500));
    } else if (selector == kFile) {
        screenRecordGenerateFileSuccess(arguments.value(0).toString());
    } else if (selector == kStopped) {
        // An empty reason is how the delegate learns that the user stopped the recording.
        stopServerProcess();
    }
}

void ScreenRecordServer::screenRecordGenerateFileSuccess(const QString &path)
{
    ScribletLogInfo(QStringLiteral("screenRecordGenerateFileSuccess recordPath:%1").arg(path));
    QString error;
    // The reported path must pass the check against m_saveFolder; otherwise the check's error
    // becomes the reason the recording ends.
    if (!RecordingFiles::isTrustedRecording(path, m_saveFolder, &error)) {
        ScribletLogInfo(error);
        stopServerProcess(error);
        return;
    }
    ScreenRecordServerDelegate *delegate = m_delegate;
    // Torn down before the delegate hears of the file, so the server is already Idle and a new
    // launch could succeed from within that call.
    disConnection();
    if (delegate)
        delegate->screenRecordIsOverNeedAddFileToResource(path);
}

void ScreenRecordServer::tearDown()
{
    // Observers go first, so the invalidated connection's notifications reach nothing here;
    // clearing the target keeps late calls from reaching this object.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_checkTimer.stop();
    if (m_connection) {
        m_connection->setTargetObject(nullptr);
        m_connection->invalidate();
        // The transport's threads are joined away from the caller's stack, which may be one of
        // its own notifications.
        QVRmiConnection *old = m_connection.release();
        old->deleteLater();
    }
    QProcess *task = m_task;
    m_task = nullptr;
    endProcess(task);
    // Leaves the server Idle with its liveness reset, ready for launchScreenRecordClient.
    m_state = Idle;
    m_isAlive = true;
    m_timerNumbers = 0;
}

void ScreenRecordServer::stopScreenRecord()
{
    // Does nothing while the server is only listening, since no recorder is connected yet.
    if (m_state == Connected && m_connection)
        m_connection->forwardCall(QStringLiteral("stopScreenRecord"), {});
}

void ScreenRecordServer::disConnection()
{
    // Differs from stopServerProcess only in telling the delegate nothing.
    if (m_state == Idle)
        return;
    tearDown();
}

void ScreenRecordServer::stopServerProcess(const QString &reason)
{
    // The Idle check makes repeated ends harmless (exit, connection death, late timers): only the
    // first one reaches the delegate.
    if (m_state == Idle)
        return;
    if (!reason.isEmpty())
        ScribletLogInfo(QStringLiteral("screen record server stops: %1").arg(reason));
    tearDown();
    // Torn down first, so the delegate may start a new recording at once from this call.
    if (m_delegate)
        m_delegate->screenRecordIsStoppedNeedUpdateButtonState(reason);
}
