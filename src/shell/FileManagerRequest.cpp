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
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    auto once = std::make_shared<bool>(false);
    return [once] {
        if (std::exchange(*once, true))
            return;
        QGuiApplication::restoreOverrideCursor();
    };
}

void logNotOpened(const QString &folder) { ScribletLogInfo(QStringLiteral("no program could open the folder %1").arg(folder)); }

} // namespace

void FileManagerRequest::showFiles(const QStringList &paths)
{
    Workspace::revealInFileManager(paths, &FileManagerRequest::tellNotOpened, working());
}

void FileManagerRequest::openFolder(const QString &path)
{
    Workspace::openFolder(path, &FileManagerRequest::tellNotOpened, working());
}

void FileManagerRequest::showFilesUnasked(const QStringList &paths) { Workspace::revealInFileManager(paths, &logNotOpened); }

void FileManagerRequest::openFolderUnasked(const QString &path) { Workspace::openFolder(path, &logNotOpened); }

void FileManagerRequest::tellNotOpened(const QString &folder)
{
    logNotOpened(folder);
    // The folder in full: the user can go there another way.
    const QWidget *over = QApplication::activeWindow();
    MGMessageBox::warning(MainBundle::localizedString("No program could open the folder."), QString(),
                          QDir::toNativeSeparators(folder), MainBundle::localizedString("OK"), QImage(),
                          over ? over->frameGeometry() : QRect());
}
