/*
 * Picks the folder a file panel opens in. The first choice is a folder remembered under a key in
 * UserDefaults, if it is still an absolute, existing folder. Otherwise it is the standard folder
 * for the kind, and failing that, home. remember() stores the folder of whatever was chosen, so
 * folderFor() reads back a folder rather than a file.
 */
#include "platform/FilePanelFolder.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FilePanelFolder::userFolder(Kind kind)
{
    // Any kind other than Videos or Music uses the documents location.
    const QStandardPaths::StandardLocation location = kind == Kind::Videos  ? QStandardPaths::MoviesLocation
                                                      : kind == Kind::Music ? QStandardPaths::MusicLocation
                                                                            : QStandardPaths::DocumentsLocation;
    QString path = QStandardPaths::writableLocation(location);
    // Without a user-dirs entry Qt may answer the home folder itself: the usual name then.
    if (path.isEmpty() || QDir(path) == QDir::home())
        path = QDir::home().filePath(kind == Kind::Videos  ? QStringLiteral("Videos")
                                     : kind == Kind::Music ? QStringLiteral("Music")
                                                           : QStringLiteral("Documents"));
    // A usual name that does not exist yet falls back to home.
    return QFileInfo(path).isDir() ? path : QDir::homePath();
}

QString FilePanelFolder::folderFor(const QString &key, Kind kind)
{
    const QString last = UserDefaults::standard().stringForKey(key);
    // A folder since removed (a device taken away) gives way to the user's own.
    if (!last.isEmpty() && QFileInfo(last).isAbsolute() && QFileInfo(last).isDir())
        return last;
    return userFolder(kind);
}

void FilePanelFolder::remember(const QString &key, const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // A file gives its folder and a folder gives itself, both as absolute paths.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    UserDefaults::standard().setString(key, folder);
}
