#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program the desktop opens folders with, found before anything is started: a desktop entry
// for "inode/directory" whose program is installed — the default that mimeapps.list names, else
// the first entry that lists the type (the XDG folders' order). Without one, asking xdg-open or a
// browser only keeps the user waiting for nothing. QtCore only.
class FolderOpener
{
public:
    struct Entry
    {
        QString id;   // "org.example.Files.desktop"
        QString path; // the desktop entry file
        QString name;
        QStringList exec; // Exec split into words, field codes still in them
    };
    static std::optional<Entry> find();
    // Exec's words with its field codes filled for folder; the folder is added at the end when
    // Exec names no file or address.
    static QStringList commandFor(const Entry &entry, const QString &folder);
    // Exec split as the desktop entry rules quote it; empty when a quote is left open.
    static QStringList splitExec(const QString &exec);
};
