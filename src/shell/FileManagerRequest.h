#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QStringList>

#include <functional>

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
    // end): nobody waits on it, so no box and no busy pointer. Why no program could show it is
    // logged, and handed to notShown (the folder, the reason in words) where the caller has a
    // place to say it.
    using NotShown = std::function<void(const QString &folder, const QString &why)>;
    static void showFilesUnasked(const QStringList &paths, NotShown notShown = {});
    static void openFolderUnasked(const QString &path);
    static void tellNotOpened(const QString &folder);
    // Why no program could show a folder, in the user's words.
    static QString whyNotOpened(Workspace::NotOpened why);
};
