/*
 * Routes the user's file-manager requests to Workspace and decides how a failure reaches the user.
 * The asked forms show a busy pointer from working() and report failure in a warning box through
 * tellNotOpened. The unasked forms only log the reason; showFilesUnasked also passes the reason,
 * in words, to an optional callback. whyNotOpened turns Workspace's NotOpened values into
 * localized text for both the log line and the callback.
 */
#include "shell/FileManagerRequest.h"

#include "platform/MainBundle.h"
#include "platform/Workspace.h"
#include "platform/log/ScribletLogger.h"
#include "shell/MGMessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// The pointer says the request is under way (a file manager may take seconds to answer) until
// it has its verdict.
Workspace::Settled working()
{
    // Without a GUI application there is no cursor to change, so an empty Settled is returned and
    // no override is pushed.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // The returned callable may run more than once. The shared flag lets only the first call pop
    // the override, which keeps it balanced with the single setOverrideCursor above.
    auto once = std::make_shared<bool>(false);
    return [once] {
        if (std::exchange(*once, true))
            return;
        QGuiApplication::restoreOverrideCursor();
    };
}

void logNotOpened(const QString &folder) { ScribletLogInfo(QStringLiteral("no program could open the folder %1").arg(folder)); }

void logWhyNotOpened(const QString &folder, Workspace::NotOpened why)
{
    ScribletLogInfo(QStringLiteral("no program could open the folder %1 (%2)").arg(folder, FileManagerRequest::whyNotOpened(why)));
}

// The reason is dropped here: the box says only that the folder could not be opened, and where it
// is.
void tellWhyNotOpened(const QString &folder, Workspace::NotOpened) { FileManagerRequest::tellNotOpened(folder); }

} // namespace

void FileManagerRequest::showFiles(const QStringList &paths)
{
    Workspace::revealInFileManager(paths, &tellWhyNotOpened, working());
}

void FileManagerRequest::openFolder(const QString &path)
{
    Workspace::openFolder(path, &tellWhyNotOpened, working());
}

void FileManagerRequest::showFilesUnasked(const QStringList &paths, NotShown notShown)
{
    // notShown is moved into the lambda, so it lives as long as Workspace keeps the callback.
    Workspace::revealInFileManager(paths, [notShown = std::move(notShown)](const QString &folder, Workspace::NotOpened why) {
        logWhyNotOpened(folder, why);
        if (notShown)
            notShown(folder, whyNotOpened(why));
    });
}

void FileManagerRequest::openFolderUnasked(const QString &path) { Workspace::openFolder(path, &logWhyNotOpened); }

QString FileManagerRequest::whyNotOpened(Workspace::NotOpened why)
{
    // Refused gets no text of its own; it falls through to the general wording below.
    switch (why) {
    case Workspace::NotOpened::NoProgram:
        return MainBundle::localizedString("no program to open folders is installed");
    case Workspace::NotOpened::ProgramFailed:
        return MainBundle::localizedString("the program for folders could not open it");
    case Workspace::NotOpened::Refused:
        break;
    }
    return MainBundle::localizedString("it could not be shown");
}

void FileManagerRequest::tellNotOpened(const QString &folder)
{
    logNotOpened(folder);
    // The folder in full: the user can go there another way.
    const QWidget *over = QApplication::activeWindow();
    // The box is placed over the active window's frame; with no active window an empty rect is
    // passed.
    MGMessageBox::warning(MainBundle::localizedString("No program could open the folder."), QString(),
                          QDir::toNativeSeparators(folder), MainBundle::localizedString("OK"), QImage(),
                          over ? over->frameGeometry() : QRect());
}
