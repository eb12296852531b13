#pragma once

#include <QString>
#include <QStringList>

// What the user asks of the file manager ("Open in File Manager", "Show in Folder"). When no
// program could show the folder, the user is told so and where the folder is, instead of
// nothing happening.
class FileManagerRequest
{
public:
    // Selects the files in the file manager, or opens their folder.
    static void showFiles(const QStringList &paths);
    static void openFolder(const QString &path);
    // The same where the program opens the folder by itself (at a take's or a conversion's
    // end): nobody waits on it, so no program to show it is logged, no box and no busy pointer.
    static void showFilesUnasked(const QStringList &paths);
    static void openFolderUnasked(const QString &path);
    static void tellNotOpened(const QString &folder);
};
