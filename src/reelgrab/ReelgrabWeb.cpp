#include "reelgrab/ReelgrabWeb.h"

#include "reelgrab/Func.h"
#include "reelgrab/QVWebPageSniffer.h"
#include "reelgrab/WebSnifferWire.h"
#include "platform/WebEngineSandbox.h"

#include <QApplication>
#include <QCborMap>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ReelgrabWeb {

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

int runSnifferChild(int argc, char **argv)
{
    // Never outlive the helper that asked.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        return 1;
    ::signal(SIGPIPE, SIG_IGN);
    // Standard output carries only records: whatever a library prints goes to standard error.
    const int records = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (records < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;

    // Never a window, never a taskbar entry: the page renders off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WebEngineSandbox::disableForRoot();
    // The page is never shown, and the engine slows what it takes for a background tab: its
    // timers to once a second, its renderer's priority, and a video without sound paused as it
    // starts. The page runs as a user's tab in front would.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool sandboxOff = !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? QByteArray() : flags + ' ') + BackgroundFlags
                                              + (sandboxOff ? QByteArray(" ") + OneProcessFlags : QByteArray()));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Silence before anything can play.
    initAudioFunc();
    // Widgets: the page's off-screen view is one.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ReelgrabWebSniffer"));
    QApplication::setOrganizationDomain(QStringLiteral("com.Halvorn.ReelgrabKit"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The browser engine starts now, while the helper may still be reading the page's text:
    // the request finds it ready.
    std::unique_ptr<QVWebPageSniffer> sniffer = std::make_unique<QVWebPageSniffer>();
    bool requested = false;
    // Said once the browser idles on a blank page: whoever keeps this child spare can tell
    // when a page handed to it no longer waits for any start.
    sniffer->onReady = [records]() {
        WebSnifferWire::Event e;
        e.kind = WebSnifferWire::Event::Ready;
        if (!writeAll(records, WebSnifferWire::encodeEvent(e)))
            QCoreApplication::exit(0);
    };
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &app, []() { QCoreApplication::exit(0); });
    auto send = [records](const WebSnifferWire::Event &event) {
        if (!writeAll(records, WebSnifferWire::encodeEvent(event)))
            QCoreApplication::exit(0); // nobody listens any more
    };

    QByteArray input;
    // Before the loop runs, leaving is returning: exit() would be lost.
    bool looping = false;
    std::optional<int> leftEarly;
    const auto leave = [&looping, &leftEarly](int status) {
        if (!looping)
            leftEarly = status;
        QCoreApplication::exit(status);
    };
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    const auto readInput = [&]() {
        char chunk[16384];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // The helper closed our input (or died): leave.
            notifier.setEnabled(false);
            leave(0);
            return;
        }
        if (requested)
            return; // one request per run; the rest is ignored
        input.append(chunk, n);
        QCborMap record;
        QString error;
        const WebSnifferWire::Take take = WebSnifferWire::takeRecord(input, &record, &error);
        if (take == WebSnifferWire::Take::NeedMore)
            return;
        WebSnifferWire::Request request;
        if (take == WebSnifferWire::Take::Broken || !WebSnifferWire::decodeRequest(record, &request, &error)) {
            Func(FuncLogError, QStringLiteral("ReelgrabWebSniffer: a bad request (%1)").arg(error));
            leave(2);
            return;
        }
        requested = true;
        using Event = WebSnifferWire::Event;
        // What the page fetched, or (named) what its document names and it has not fetched.
        auto responses = [send](bool named) {
            return [send, named](const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head) {
                send(Event{.kind = Event::Response, .url = url, .mime = mime, .length = length, .ext = ext, .head = head, .named = named});
            };
        };
        sniffer->onResponse = responses(false);
        sniffer->onNamed = responses(true);
        sniffer->onTitle = [send](const QString &title) { send(Event{.kind = Event::Title, .text = title}); };
        sniffer->onIcon = [send](const QByteArray &png) { send(Event{.kind = Event::Icon, .png = png}); };
        sniffer->onLoadFailed = [send](const QString &description) { send(Event{.kind = Event::LoadFailed, .text = description}); };
        sniffer->onProgress = [send](int percent) { send(Event{.kind = Event::Progress, .length = std::clamp(percent, 0, 100)}); };
        sniffer->onCookie = [send](const QNetworkCookie &cookie, bool removed) {
            send(Event{.kind = Event::Cookie, .cookie = cookie, .removed = removed});
        };
        sniffer->onKeySystem = [send](const QString &keySystem) { send(Event{.kind = Event::KeySystem, .text = keySystem}); };
        sniffer->onElements = [send](const QList<QVWebViewSniffing::MediaElement> &elements) {
            send(Event{.kind = Event::Elements, .elements = elements});
        };
        sniffer->onSettled = [send]() { send(Event{.kind = Event::Settled}); };
        sniffer->onQuiet = [send](bool later) { send(Event{.kind = Event::Quiet, .later = later}); };
        limit.start(request.seconds * 1000);
        // Only a folder that is there and the helper's: never one a request names at random.
        const QFileInfo folder(request.bytesFolder);
        if (!request.bytesFolder.isEmpty() && folder.isAbsolute() && folder.isDir() && !folder.isSymLink() && folder.isWritable())
            sniffer->setBytesFolder(request.bytesFolder);
        sniffer->onWorkerBytes = [send](const QString &url, const QString &name, const QString &mime, qint64 length,
                                        const QByteArray &head, const QString &why) {
            send(Event{.kind = Event::WorkerBytes, .url = url, .mime = mime, .length = length, .text = why, .head = head, .path = name});
        };
        sniffer->load(request.pageUrl, request.userAgent);
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, readInput);
    // A page asked for while this child started (a run that found no spare browser) is loaded
    // straight away: a blank page shown first would only make it wait.
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    if (::poll(&waiting, 1, 0) > 0)
        readInput();
    if (!requested && !leftEarly)
        sniffer->warmUp();
    looping = true;
    const int status = leftEarly ? *leftEarly : app.exec();
    notifier.setEnabled(false);
    sniffer->stop();
    sniffer.reset();
    ::close(records);
    return status;
}

int initAudioFunc()
{
    Func(FuncLogInfo, QStringLiteral("audio of loaded pages is muted"));
    return 0;
}

} // namespace ReelgrabWeb
