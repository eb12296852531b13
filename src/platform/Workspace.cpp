#include "platform/Workspace.h"

#include "platform/DefaultBrowser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace {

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

// The files selected in the file manager (org.freedesktop.FileManager1.ShowItems): the answer
// of the test hook or true when the manager took them; nothing when no manager answers.
std::optional<bool> revealByFileManager(const QStringList &paths)
{
    QStringList uris;
    for (const QString &p : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath()).toString());
    bool handled = false;
    const bool r = callHook(QStringLiteral("reveal"), uris, &handled);
    if (handled)
        return r;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return std::nullopt;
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
    if (!QFileInfo(path).isDir())
        return false;
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void Workspace::openFolder(const QString &path, Unopened unopened)
{
    const QString folder = QFileInfo(path).absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(folder);
    bool handled = false;
    const bool hooked = QFileInfo(path).isDir() && callHook(QStringLiteral("open"), {url.toString()}, &handled);
    if (handled || !QFileInfo(path).isDir()) {
        if (!hooked && unopened)
            unopened(folder);
        return;
    }
    // xdg-open says by its exit status whether it found a program (a started program may keep
    // it running: no answer then is no failure). Without it, the platform's own way.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!openWithDesktop(url) && unopened)
            unopened(folder);
        return;
    }
    // No parent: a file manager still open when the program quits is not ended with it.
    auto *run = new QProcess;
    run->setStandardOutputFile(QProcess::nullDevice());
    run->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(run, &QProcess::finished, run, [run, folder, unopened](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && unopened)
            unopened(folder);
        run->deleteLater();
    });
    QObject::connect(run, &QProcess::errorOccurred, run, [run, folder, unopened](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (unopened)
            unopened(folder);
        run->deleteLater();
    });
    run->start(xdgOpen, {url.toString()});
}

void Workspace::revealInFileManager(const QStringList &paths, Unopened unopened)
{
    QStringList existing;
    for (const QString &p : paths)
        if (QFileInfo::exists(p))
            existing << p;
    if (existing.isEmpty()) {
        if (unopened && !paths.isEmpty())
            unopened(QFileInfo(paths.first()).absolutePath());
        return;
    }
    if (const std::optional<bool> taken = revealByFileManager(existing)) {
        if (!*taken && unopened)
            unopened(QFileInfo(existing.first()).absolutePath());
        return;
    }
    openFolder(QFileInfo(existing.first()).absolutePath(), std::move(unopened));
}

bool Workspace::revealInFileManager(const QStringList &paths)
{
    QStringList existing;
    for (const QString &p : paths)
        if (QFileInfo::exists(p))
            existing << p;
    if (existing.isEmpty())
        return false;
    if (const std::optional<bool> taken = revealByFileManager(existing))
        return *taken;
    return openFolder(QFileInfo(existing.first()).absolutePath());
}
