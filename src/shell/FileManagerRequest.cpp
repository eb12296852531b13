#include "shell/FileManagerRequest.h"

#include "platform/MainBundle.h"
#include "platform/Workspace.h"
#include "platform/log/ScribletLogger.h"
#include "shell/MGMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

void FileManagerRequest::showFiles(const QStringList &paths)
{
    Workspace::revealInFileManager(paths, &FileManagerRequest::tellNotOpened);
}

void FileManagerRequest::openFolder(const QString &path)
{
    Workspace::openFolder(path, &FileManagerRequest::tellNotOpened);
}

void FileManagerRequest::tellNotOpened(const QString &folder)
{
    ScribletLogInfo(QStringLiteral("no program could open the folder %1").arg(folder));
    // The folder in full: the user can go there another way.
    const QWidget *over = QApplication::activeWindow();
    MGMessageBox::warning(MainBundle::localizedString("No program could open the folder."), QString(),
                          QDir::toNativeSeparators(folder), MainBundle::localizedString("OK"), QImage(),
                          over ? over->frameGeometry() : QRect());
}
