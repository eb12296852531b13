#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The desktop: open addresses and files, reveal files in the file manager (Trash.h moves to
// the Trash).
class Workspace
{
public:
    static bool openUrl(const QUrl &url);
    static bool openFile(const QString &path);
    // Selects the files in the file manager (org.freedesktop.FileManager1.ShowItems), or opens
    // their folder when no file manager takes the request (or it leaves the bus without
    // answering). Never waits for the manager's answer: false only when there is nothing to
    // show or the test hook refuses.
    static bool revealInFileManager(const QStringList &paths);
    // Opens the folder with the desktop's program for folders (FolderOpener), never a browser:
    // false when there is none to run or the test hook refuses.
    static bool openFolder(const QString &path);
    // The same for a user's request, where silence would leave the user waiting: unopened
    // is called (on this thread, maybe later) with the folder and why no program could show
    // it: no file manager takes the request (none on the bus, or it answers with an error) and
    // the desktop has no program for folders (FolderOpener), said at once, or that program
    // cannot start or fails. A manager that has the request and has not answered has taken it
    // (it may be slow, and the window never waits for it) as long as it stays on the bus; one
    // that leaves without answering has shown nothing.
    // settled runs once the request has its verdict (taken, the folder program started, or
    // before unopened), so the window can show the request is under way until then.
    enum class NotOpened {
        NoProgram,     // the desktop has no program for folders
        ProgramFailed, // it could not be started, or ended with a failure
        Refused,       // not a folder, nothing there to show, or the test hook said no
    };
    using Unopened = std::function<void(const QString &folder, NotOpened why)>;
    using Settled = std::function<void()>;
    static void openFolder(const QString &path, Unopened unopened, Settled settled = {});
    static void revealInFileManager(const QStringList &paths, Unopened unopened, Settled settled = {});

    // Tests replace the desktop: every open/reveal request goes to the hook instead.
    using Hook = std::function<bool(const QString &action, const QStringList &targets)>;
    static void setHookForTesting(Hook hook);
};
