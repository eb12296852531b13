#pragma once

#include <QString>

// Where a file panel opens: the folder the user took a file from (or saved one to) last time
// in that panel, or else the user's own folder for that kind of file — never the program's
// working directory. QtCore only.
class FilePanelFolder
{
public:
    enum class Kind {
        Videos,
        Music,
        Documents,
    };

    // The remembered folder under key when it still exists, else the user's folder for kind
    // (the XDG user directory), else the home folder.
    static QString folderFor(const QString &key, Kind kind);
    // Remembers the folder of chosen (a file, or a folder) under key.
    static void remember(const QString &key, const QString &chosen);
    // The user's folder for kind when it exists, else the home folder.
    static QString userFolder(Kind kind);
};
