#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Files a user hands to a list (dropped, or chosen in a panel): a folder stands for the media
// files in it, and each file that is not taken has a reason a user can read. QtCore only.
namespace DroppedFiles {

struct Taken
{
    QStringList files;   // regular, readable, non-empty files `accepts` takes, in the order given
    QStringList refused; // what was handed over and not taken; refusalReason() says why
};

// A folder is looked through (its subfolders too, at most MaxFolderEntries names, hidden ones
// left out) for the files `accepts` takes; files of other types inside a folder were not handed
// over as media and are passed by, while a folder that holds none is refused.
constexpr int MaxFolderEntries = 20000;
Taken take(const QStringList &paths, const std::function<bool(const QString &path)> &accepts);

// Why a path handed over is not taken, in plain words: "a folder with no media files in it",
// "an empty file", "not readable", "not found", "not a file" (a FIFO, a device), "not a file
// on this computer" (an address of another place), else "not a
// media file the program can read" (a type the list does not take, or media its tool could not
// read; the log keeps the tool's words).
QString refusalReason(const QString &path);

// A file's name as a line of a window shows it: a line break or another control character as
// "?", as file managers show them, as are direction marks and overrides; a right-to-left name is
// kept apart from the words around it, so the line's reason is not turned round with it.
QString shownName(const QString &name);

// One line for each path, "name — reason" (the name as shownName gives it), at most MaxNamed; the rest as "…and N more". A
// path in `known` has that reason (what became of it, which the file itself cannot tell).
constexpr int MaxNamed = 12;
QStringList refusalLines(const QStringList &paths, const QHash<QString, QString> &known = {});

} // namespace DroppedFiles
