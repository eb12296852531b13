#include "platform/Workspace.h"

#include "platform/DefaultBrowser.h"
#include "platform/FolderOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>

#include <memory>
#include <utility>

namespace {

const QString ManagerService = QStringLiteral("org.freedesktop.FileManager1");

QMutex g_hookMutex;
Workspace::Hook g_hook;

bool callHook(const QString &action, const QStringList &targets, bool *handled)
{
    QMutexLocker lock(&g_hookMutex);
    *handled = bool(g_hook);
    return g_hook ? g_hook(action, targets) : false;
}

bool openWithDesktop(const QUrl &url)
{
    // QDesktopServices needs a GUI application; helpers and tools fall back to xdg-open.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(url);
    return DefaultBrowser::openUrl(url);
}

// What became of a request to the file manager.
enum class Asked {
    Taken,   // the manager got it (answered, or is still on the bus and has not answered yet)
    Refused, // the test hook said no
    NoOne,   // no manager on the bus, it could not do it, or it left without answering: open
             // the folder instead
};

// The files selected in the file manager (org.freedesktop.FileManager1.ShowItems). Never waits
// on this thread: a manager may take seconds to answer, or never do. done runs on this thread,
// at once for the test hook and once the bus has its verdict otherwise.
void revealByFileManager(const QStringList &paths, const std::function<void(Asked)> &done)
{
    QStringList uris;
    for (const QString &p : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath()).toString());
    bool handled = false;
    const bool r = callHook(QStringLiteral("reveal"), uris, &handled);
    if (handled) {
        done(r ? Asked::Taken : Asked::Refused);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(Asked::NoOne);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        ManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // A manager that leaves the bus with the request unanswered has shown nothing: the owner of
    // the name is watched from before the call, and asked for again should no answer come.
    auto *owner = new QDBusServiceWatcher(ManagerService, bus, QDBusServiceWatcher::WatchForUnregistration | QDBusServiceWatcher::WatchForOwnerChange, QCoreApplication::instance());
    const auto left = std::make_shared<bool>(false);
    QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, owner, [left](const QString &, const QString &oldOwner, const QString &) {
        if (!oldOwner.isEmpty())
            *left = true;
    });
    QObject::connect(owner, &QDBusServiceWatcher::serviceUnregistered, owner, [left] { *left = true; });
    // Parented to the application: a request still out when the window closes ends with it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, owner, left, bus, done] {
        watcher->deleteLater();
        owner->deleteLater();
        if (!watcher->isError()) {
            done(Asked::Taken);
            return;
        }
        const QDBusError::ErrorType error = watcher->error().type();
        const bool unanswered = error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut;
        if (!unanswered || *left) {
            done(Asked::NoOne);
            return;
        }
        // No answer in time (a slow manager, which may well be carrying it out), or a manager
        // that left without one: the bus releases a leaving manager's name before it answers
        // for it, so whether the name still has an owner tells the two apart.
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << ManagerService;
        auto *check = new QDBusPendingCallWatcher(bus.asyncCall(ask), QCoreApplication::instance());
        QObject::connect(check, &QDBusPendingCallWatcher::finished, check, [check, done] {
            check->deleteLater();
            const QDBusMessage reply = check->reply();
            const bool owned = !check->isError() && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
            done(owned ? Asked::Taken : Asked::NoOne);
        });
    });
}

QStringList existingOf(const QStringList &paths)
{
    QStringList existing;
    for (const QString &p : paths)
        if (QFileInfo::exists(p))
            existing << p;
    return existing;
}

} // namespace

void Workspace::setHookForTesting(Hook hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_hook = std::move(hook);
}

bool Workspace::openUrl(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    bool handled = false;
    const bool r = callHook(QStringLiteral("open"), {url.toString()}, &handled);
    if (handled)
        return r;
    return openWithDesktop(url);
}

bool Workspace::openFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool Workspace::openFolder(const QString &path)
{
    // Through the desktop's folder program alone: xdg-open, without one, starts a browser for
    // the folder. Unopened at once (nothing to run, or the hook's no) is the false returned;
    // a program that fails later is only logged, as nobody asked and waits.
    enum class Verdict { Pending,
                         UnopenedAtOnce,
                         Returned };
    const auto verdict = std::make_shared<Verdict>(Verdict::Pending);
    openFolder(path, [verdict](const QString &folder, NotOpened) {
        if (*verdict == Verdict::Pending)
            *verdict = Verdict::UnopenedAtOnce;
        qInfo("no program could open the folder %s", qUtf8Printable(folder));
    });
    return std::exchange(*verdict, Verdict::Returned) != Verdict::UnopenedAtOnce;
}

void Workspace::openFolder(const QString &path, Unopened unopened, Settled settled)
{
    const QString folder = QFileInfo(path).absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(folder);
    // Settled before the user is told, so nothing shows "working" over what is told.
    const auto notOpened = [folder, unopened, settled](NotOpened why) {
        if (settled)
            settled();
        if (unopened)
            unopened(folder, why);
    };
    bool handled = false;
    const bool hooked = QFileInfo(path).isDir() && callHook(QStringLiteral("open"), {url.toString()}, &handled);
    if (handled || !QFileInfo(path).isDir()) {
        if (hooked) {
            if (settled)
                settled();
        } else {
            notOpened(NotOpened::Refused);
        }
        return;
    }
    // The desktop's folder program is looked for first: without one the user hears so at once,
    // where xdg-open would try browser after browser for many seconds.
    const std::optional<FolderOpener::Entry> opener = FolderOpener::find();
    if (!opener) {
        notOpened(NotOpened::NoProgram);
        return;
    }
    // Its exit status says whether it could (a started file manager may keep running: no
    // answer then is no failure). No parent: one still open when the program quits is not
    // ended with it.
    const QStringList command = FolderOpener::commandFor(*opener, folder);
    auto *run = new QProcess;
    run->setStandardOutputFile(QProcess::nullDevice());
    run->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(run, &QProcess::started, run, [settled] {
        if (settled)
            settled();
    });
    QObject::connect(run, &QProcess::finished, run, [run, folder, unopened](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && unopened)
            unopened(folder, NotOpened::ProgramFailed);
        run->deleteLater();
    });
    QObject::connect(run, &QProcess::errorOccurred, run, [run, notOpened](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        notOpened(NotOpened::ProgramFailed);
        run->deleteLater();
    });
    run->start(command.first(), command.mid(1));
}

void Workspace::revealInFileManager(const QStringList &paths, Unopened unopened, Settled settled)
{
    const QStringList existing = existingOf(paths);
    if (existing.isEmpty()) {
        if (settled)
            settled();
        if (unopened && !paths.isEmpty())
            unopened(QFileInfo(paths.first()).absolutePath(), NotOpened::Refused);
        return;
    }
    const QString folder = QFileInfo(existing.first()).absolutePath();
    revealByFileManager(existing, [folder, unopened, settled](Asked asked) {
        if (asked == Asked::NoOne) {
            openFolder(folder, unopened, settled);
            return;
        }
        if (settled)
            settled();
        if (asked == Asked::Refused && unopened)
            unopened(folder, NotOpened::Refused);
    });
}

bool Workspace::revealInFileManager(const QStringList &paths)
{
    const QStringList existing = existingOf(paths);
    if (existing.isEmpty())
        return false;
    // The bus answers later, when this call has long returned: only the hook's answer is read here.
    const auto refused = std::make_shared<bool>(false);
    const QString folder = QFileInfo(existing.first()).absolutePath();
    revealByFileManager(existing, [folder, refused](Asked asked) {
        if (asked == Asked::Refused)
            *refused = true;
        else if (asked == Asked::NoOne)
            openFolder(folder);
    });
    return !*refused;
}
