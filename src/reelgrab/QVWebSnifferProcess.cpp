#include "reelgrab/QVWebSnifferProcess.h"

#include "platform/ProcessTree.h"
#include "reelgrab/DirectMedia.h"
#include "reelgrab/Func.h"
#include "reelgrab/WebSnifferWire.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

// A dismissed child gets this long to leave after its input closes.
constexpr int DismissKillMs = 3000;

const QString PageTooLarge = QStringLiteral("page too large");

// Owned by the application object until taken; main thread.
QPointer<QVWebSnifferProcess> g_spare;

} // namespace

void QVWebSnifferProcess::startSpare(const QString &program)
{
    if (g_spare || !QCoreApplication::instance())
        return;
    auto *spare = new QVWebSnifferProcess(program);
    spare->setParent(QCoreApplication::instance());
    spare->warmUp();
    g_spare = spare;
}

std::unique_ptr<QVWebSnifferProcess> QVWebSnifferProcess::take(const QString &program)
{
    std::unique_ptr<QVWebSnifferProcess> spare(g_spare.data());
    g_spare = nullptr;
    if (spare)
        spare->setParent(nullptr);
    if (!spare || spare->m_program != program)
        return std::make_unique<QVWebSnifferProcess>(program);
    return spare;
}

void QVWebSnifferProcess::dropSpare()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const auto drop = []() {
        if (!g_spare)
            return;
        Func(FuncLogInfo, QStringLiteral("the page browser started ahead is not needed: it is ended"));
        delete g_spare.data();
    };
    if (QThread::currentThread() == app->thread())
        drop();
    else
        QMetaObject::invokeMethod(app, drop, Qt::QueuedConnection);
}

bool QVWebSnifferProcess::mayRunPage(const QString &pageUrl)
{
    const QUrl url(pageUrl);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    const QString path = url.path();
    static const QStringList Playlists{QStringLiteral(".m3u8"), QStringLiteral(".m3u"), QStringLiteral(".mpd"), QStringLiteral(".f4m")};
    const bool playlist = std::any_of(Playlists.begin(), Playlists.end(),
                                      [&path](const QString &ext) { return path.endsWith(ext, Qt::CaseInsensitive); });
    return !playlist && !DirectMedia::ofName(path).media;
}

QVWebSnifferProcess::QVWebSnifferProcess(const QString &program) : m_program(program)
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this,
            [this]() { broken(QStringLiteral("did not finish within %1 s").arg(m_seconds + GraceSeconds)); });
    m_memoryWatch.setInterval(MemoryCheckMs);
    connect(&m_memoryWatch, &QTimer::timeout, this, &QVWebSnifferProcess::checkMemory);
}

qint64 QVWebSnifferProcess::memoryLimit()
{
    bool ok = false;
    const qint64 mb = qEnvironmentVariable("REELGRAB_WEBSNIFFER_MEMORY_MB").toLongLong(&ok);
    return ok && mb > 0 ? mb << 20 : DefaultMemoryLimit;
}

QVWebSnifferProcess::~QVWebSnifferProcess()
{
    dismiss();
}

QString QVWebSnifferProcess::defaultProgram()
{
    // Never argv[0] or PATH: only the program installed beside this one.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(WebSnifferWire::ChildProgram));
}

void QVWebSnifferProcess::warmUp()
{
    if (m_process)
        return;
    ++m_run;
    startChild();
}

void QVWebSnifferProcess::load(const QString &pageUrl, const QString &userAgent)
{
    // A child started ahead and still waiting takes the request; any other is done with.
    if (!m_process || m_requested || m_process->state() == QProcess::NotRunning) {
        dismiss();
        ++m_run;
        if (!startChild())
            return; // failing to start already reported and dismissed it
    }
    m_requested = true;
    WebSnifferWire::Request request;
    request.pageUrl = pageUrl;
    request.userAgent = userAgent;
    request.seconds = m_seconds;
    request.bytesFolder = m_bytesFolder;
    m_process->write(WebSnifferWire::encodeRequest(request));
    m_watchdog.start((m_seconds + GraceSeconds) * 1000);
    // Watched from its page on: one started ahead waits on a blank page, which holds what it
    // holds, and looking at its processes ten times a second kept the idle helper busy.
    m_memoryWatch.start();
}

bool QVWebSnifferProcess::startChild()
{
    m_requested = false;
    m_buffer.clear();
    m_received = 0;
    m_elementsEvents = 0;
    Func(FuncLogInfo, QStringLiteral("start up the page browser"));
    auto *process = new QProcess;
    m_process = process;
    m_memoryLimit = memoryLimit();
    m_memoryPeak = 0;
    process->setProgram(m_program);
    // The watch below ends the whole tree above the limit; a burst between two looks still
    // stops at a per-process cap a little above it.
    process->setChildProcessModifier(ProcessTree::dataLimit(m_memoryLimit + m_memoryLimit / 2));
    // Standard output carries the records; the child's log lines go where ours go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process]() {
        if (process == m_process)
            readOutput();
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        readOutput();
        if (process != m_process)
            return;
        childEnded(status == QProcess::CrashExit ? QStringLiteral("was killed or crashed")
                                                 : QStringLiteral("ended early with status %1").arg(code));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process != m_process || error != QProcess::FailedToStart)
            return;
        broken(QStringLiteral("%1 could not be started: %2").arg(m_program, process->errorString()));
    });
    QPointer<QVWebSnifferProcess> self(this);
    process->start(QIODevice::ReadWrite);
    return self && process == m_process;
}

void QVWebSnifferProcess::checkMemory()
{
    if (!m_process || m_process->state() != QProcess::Running)
        return;
    const qint64 pid = m_process->processId();
    const qint64 used = ProcessTree::privateBytes(pid);
    m_memoryPeak = std::max(m_memoryPeak, used);
    if (used <= m_memoryLimit)
        return;
    ProcessTree::killAll(pid);
    broken(QStringLiteral("held %1 MB, above its limit of %2 MB").arg(used >> 20).arg(m_memoryLimit >> 20), PageTooLarge);
}

void QVWebSnifferProcess::stop()
{
    onResponse = nullptr;
    onNamed = nullptr;
    onTitle = nullptr;
    onIcon = nullptr;
    onLoadFailed = nullptr;
    onBroken = nullptr;
    onCookie = nullptr;
    onKeySystem = nullptr;
    onElements = nullptr;
    onQuiet = nullptr;
    onReady = nullptr;
    onWorkerBytes = nullptr;
    dismiss();
}

void QVWebSnifferProcess::readOutput()
{
    QPointer<QVWebSnifferProcess> self(this);
    QProcess *process = m_process;
    const QByteArray data = process->readAllStandardOutput();
    m_received += data.size();
    if (m_received > WebSnifferWire::MaxStreamBytes) {
        broken(QStringLiteral("wrote more than %1 bytes").arg(WebSnifferWire::MaxStreamBytes));
        return;
    }
    m_buffer += data;
    for (;;) {
        QCborMap record;
        QString error;
        const WebSnifferWire::Take take = WebSnifferWire::takeRecord(m_buffer, &record, &error);
        if (take == WebSnifferWire::Take::NeedMore)
            return;
        WebSnifferWire::Event event;
        if (take == WebSnifferWire::Take::Broken || !WebSnifferWire::decodeEvent(record, &event, &error)) {
            broken(QStringLiteral("wrote garbage (%1)").arg(error));
            return;
        }
        switch (event.kind) {
        case WebSnifferWire::Event::Response:
            if (event.named && onNamed)
                onNamed(event.url, event.mime, event.length, event.ext, event.head);
            else if (!event.named && onResponse)
                onResponse(event.url, event.mime, event.length, event.ext, event.head);
            break;
        case WebSnifferWire::Event::Title:
            if (onTitle)
                onTitle(event.text);
            break;
        case WebSnifferWire::Event::Icon:
            if (onIcon)
                onIcon(event.png);
            break;
        case WebSnifferWire::Event::LoadFailed:
            if (onLoadFailed)
                onLoadFailed(event.text);
            break;
        case WebSnifferWire::Event::Progress:
            if (onProgress)
                onProgress(int(event.length));
            break;
        case WebSnifferWire::Event::Settled:
            if (onSettled)
                onSettled();
            break;
        case WebSnifferWire::Event::Quiet:
            if (onQuiet)
                onQuiet(event.later);
            break;
        case WebSnifferWire::Event::WorkerBytes:
            if (onWorkerBytes)
                onWorkerBytes(event.url, event.path, event.mime, event.length, event.head, event.text);
            break;
        case WebSnifferWire::Event::Ready:
            // Said once, before its request: the log tells when a spare could take a page.
            Func(FuncLogInfo, QStringLiteral("the page browser is ready"));
            if (onReady)
                onReady();
            break;
        case WebSnifferWire::Event::Cookie:
            if (onCookie)
                onCookie(event.cookie, event.removed);
            break;
        case WebSnifferWire::Event::KeySystem:
            if (onKeySystem)
                onKeySystem(event.text);
            break;
        case WebSnifferWire::Event::Elements:
            if (++m_elementsEvents > WebSnifferWire::MaxElementsEvents) {
                broken(QStringLiteral("wrote more than %1 records of the page's media elements").arg(WebSnifferWire::MaxElementsEvents));
                return;
            }
            if (onElements)
                onElements(event.elements);
            break;
        }
        // A callback may have stopped or released the road.
        if (!self || m_process != process)
            return;
    }
}

void QVWebSnifferProcess::childEnded(const QString &why)
{
    // A child that died near its memory limit ran into the cap on its data: the page did it.
    broken(why, m_memoryPeak > m_memoryLimit / 4 * 3 ? PageTooLarge : QString());
}

void QVWebSnifferProcess::broken(const QString &why, const QString &reason)
{
    // A child that misbehaved gets no second chance to leave politely.
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
    dismiss();
    const QString text = QStringLiteral("the page sniffer %1").arg(why);
    Func(FuncLogError, text);
    // From the event loop: the callback releases this object, which must not happen inside
    // one of its own signals.
    QMetaObject::invokeMethod(
        this,
        [this, told = reason.isEmpty() ? text : reason, run = m_run]() {
            if (run == m_run && onBroken)
                onBroken(told);
        },
        Qt::QueuedConnection);
}

void QVWebSnifferProcess::dismiss()
{
    m_watchdog.stop();
    m_memoryWatch.stop();
    QProcess *process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // One never handed a page holds nothing of it (its profile is off the record), and while
    // its web engine starts it reads no input: a polite close would keep it, and the helper's
    // exit, seconds after a download its page's text decided.
    if (!m_requested)
        ProcessTree::killAll(process->processId());
    // Dismissed as the application object goes: no event loop is left to wait in.
    if (!QCoreApplication::instance()) {
        process->kill();
        return;
    }
    // Closing its input tells the child to leave; one that does not is killed, at the latest
    // when the application object goes (the process object is its child then).
    if (QCoreApplication::instance() && process->thread() == QCoreApplication::instance()->thread())
        process->setParent(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    QTimer::singleShot(DismissKillMs, process, [process]() { process->kill(); });
}
