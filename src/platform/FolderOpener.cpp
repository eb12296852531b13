/*
 * Finds the desktop entry that opens folders by reading XDG files directly. It looks first at the
 * mimeapps.list files in priority order, then at the *.desktop files under the applications
 * folders. group() is the one parser: it reads one [section] of an ini-style file through
 * SafeFileReader, with a size cap. usableEntry() turns a section into an Entry only when it is a
 * visible application whose programs are installed. commandFor() then turns the Entry's Exec
 * words, split by splitExec(), into arguments for a given folder.
 */
#include "platform/FolderOpener.h"

#include "platform/SafeFileReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString FolderType = QStringLiteral("inode/directory");
// MaxEntryBytes caps each file read. MaxEntries caps the *.desktop names that find() gathers
// across all folders together.
constexpr qint64 MaxEntryBytes = 1024 * 1024;
constexpr int MaxEntries = 5000;

// An unset variable falls back to the given list, and relative entries are dropped.
QStringList dirsOf(const char *variable, const QString &fallback)
{
    QStringList out;
    for (const QString &d : qEnvironmentVariable(variable, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            out << QDir::cleanPath(d);
    return out;
}

// A relative or empty value gives way to the home folder plus under, for example $HOME plus
// "/.config".
QString home(const char *variable, const QString &under)
{
    const QString set = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(set) ? QDir::cleanPath(set) : QDir::homePath() + under;
}

// The "applications" folders, the user's first.
QStringList applicationFolders()
{
    // The user's folder comes first, so entryFile() finds the user's entry before a system one
    // with the same id.
    QStringList out{home("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications")};
    for (const QString &d : dirsOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        out << d + QStringLiteral("/applications");
    return out;
}

// mimeapps.list files, most important first.
QStringList mimeappsFiles()
{
    QStringList out;
    const QString config = home("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    // XDG_CURRENT_DESKTOP may name several desktops, as in "a:b". Each one gets its own lowercased
    // "a-mimeapps.list", placed ahead of the plain file in the same folder.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList configs{config};
    configs << dirsOf("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString &d : std::as_const(configs)) {
        for (const QString &desktop : desktops)
            out << d + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        out << d + QStringLiteral("/mimeapps.list");
    }
    for (const QString &d : applicationFolders())
        out << d + QStringLiteral("/mimeapps.list");
    return out;
}

// The keys of one group of a desktop or list file.
QMap<QString, QString> group(const QString &path, const QString &name)
{
    QMap<QString, QString> keys;
    // A file that cannot be read gives an empty map, which callers read as keys that are missing.
    const SafeFileReader::Result read = SafeFileReader::read(path, MaxEntryBytes);
    if (!read.ok())
        return keys;
    // in starts false, so lines before any header are skipped. For a repeated key, the first value
    // wins. Lines starting with "#" and lines with nothing before "=" are skipped.
    bool in = false;
    for (const QString &raw : QString::fromUtf8(read.data).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Any later header with another name ends the group. If the same name appears again,
        // reading resumes there.
        if (line.startsWith(QLatin1Char('['))) {
            in = line == QLatin1Char('[') + name + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (in && eq > 0 && !line.startsWith(QLatin1Char('#')) && !keys.contains(line.left(eq).trimmed()))
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

bool installed(const QString &program)
{
    if (program.isEmpty())
        return false;
    // An absolute program must be an executable regular file; a bare name is looked up on PATH.
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable() && QFileInfo(program).isFile();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The entry at path, when it is an application that can run here.
std::optional<FolderOpener::Entry> usableEntry(const QString &id, const QString &path)
{
    const QMap<QString, QString> keys = group(path, QStringLiteral("Desktop Entry"));
    // An entry with Hidden=true counts as removed.
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    if (keys.contains(QStringLiteral("TryExec")) && !installed(keys.value(QStringLiteral("TryExec"))))
        return std::nullopt;
    // Both TryExec and the first word of Exec must resolve, so an entry whose program is gone is
    // passed by.
    const QStringList exec = FolderOpener::splitExec(keys.value(QStringLiteral("Exec")));
    if (exec.isEmpty() || !installed(exec.first()))
        return std::nullopt;
    return FolderOpener::Entry{id, path, keys.value(QStringLiteral("Name")), exec};
}

// The file of a desktop entry id ("a-b.desktop" may be "a/b.desktop"), the first folder first.
QString entryFile(const QString &id)
{
    for (const QString &folder : applicationFolders()) {
        const QString plain = folder + QLatin1Char('/') + id;
        if (QFileInfo(plain).isFile())
            return plain;
        QString nested = id;
        // Each dash in turn becomes a slash, and earlier ones stay slashes: "a-b-c.desktop" tries
        // "a/b-c.desktop", then "a/b/c.desktop".
        for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash >= 0; dash = nested.indexOf(QLatin1Char('-'), dash + 1)) {
            nested[dash] = QLatin1Char('/');
            if (QFileInfo(folder + QLatin1Char('/') + nested).isFile())
                return folder + QLatin1Char('/') + nested;
        }
    }
    return {};
}

} // namespace

// Quotes group words and are removed. Inside quotes, a backslash keeps the next character as it
// is; outside, a backslash is ordinary. any records that the word had a quote, so "" yields an
// empty word rather than nothing. For example, app --x "a b" "" gives app, --x, "a b" and an empty
// word.
QStringList FolderOpener::splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c.isSpace()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    // A line with an open quote is refused whole rather than guessed at.
    if (quoted)
        return {};
    if (any || !word.isEmpty())
        words << word;
    return words;
}

std::optional<FolderOpener::Entry> FolderOpener::find()
{
    // The default the user or the desktop chose, where its program is installed.
    for (const QString &list : mimeappsFiles()) {
        // A default may list several ids separated by ";", and the first usable one wins. A later
        // list file is read only when no id in the earlier ones gave an entry.
        for (const QString &id : group(list, QStringLiteral("Default Applications")).value(FolderType).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString file = entryFile(id.trimmed());
            if (!file.isEmpty())
                if (auto entry = usableEntry(id.trimmed(), file))
                    return entry;
        }
    }
    // Else the first entry that says it opens folders.
    int seen = 0;
    for (const QString &folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        // seen runs across all folders, so at most MaxEntries files are gathered in total. Sorting
        // fixes the order within each folder.
        while (it.hasNext() && seen++ < MaxEntries)
            files << it.next();
        files.sort();
        for (const QString &file : std::as_const(files)) {
            const QStringList types = group(file, QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
            if (!types.contains(FolderType))
                continue;
            // The id is the path under the folder with slashes turned into dashes, the reverse of
            // entryFile()'s lookup.
            const QString id = QDir(folder).relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (auto entry = usableEntry(id, file))
                return entry;
        }
    }
    return std::nullopt;
}

QStringList FolderOpener::commandFor(const Entry &entry, const QString &folder)
{
    QStringList out;
    bool given = false;
    for (const QString &word : entry.exec) {
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            out << folder;
            given = true;
            continue;
        }
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            // FullyEncoded percent-encodes spaces and other characters, so the address stays one
            // argument and one valid URI.
            out << QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
            given = true;
            continue;
        }
        if (word == QLatin1String("%i"))
            continue;
        QString filled;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A lone "%" at the end of a word is kept as it is.
            if (word.at(i) != QLatin1Char('%') || i + 1 >= word.size()) {
                filled += word.at(i);
                continue;
            }
            const QChar code = word.at(++i);
            if (code == QLatin1Char('%'))
                filled += QLatin1Char('%');
            else if (code == QLatin1Char('c'))
                filled += entry.name;
            else if (code == QLatin1Char('k'))
                filled += entry.path;
            // Other codes (deprecated ones too) stand for nothing here.
        }
        if (!filled.isEmpty())
            out << filled;
    }
    // An Exec with no file or address code still gets the folder, as its last argument.
    if (!given)
        out << folder;
    return out;
}
