/*
 * Sorts the paths a user hands over into media files that are taken and paths that are refused,
 * then turns the refused ones into short lines a window can show. take() cleans each path and
 * walks a folder's tree twice. The first walk finds readable files that accepts() takes; the
 * second finds the unreadable ones the first walk cannot list. Each walk stops after
 * MaxFolderEntries names. refusalLines() names each refused path through shownName() and gives it
 * a reason, either from the caller's known map or from refusalReason(), which works it out from
 * the file itself.
 */
#include "platform/DroppedFiles.h"

#include "platform/MainBundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace DroppedFiles {

namespace {

// Every reason below passes through here, so each text is looked up by its English wording.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

bool usable(const QFileInfo &info)
{
    // The file is opened to know it is readable: permissions alone miss an ACL or a mount.
    if (!info.isFile() || info.size() <= 0)
        return false;
    // The QFile closes when it leaves scope, so the test leaves nothing open.
    QFile f(info.absoluteFilePath());
    return f.open(QIODevice::ReadOnly);
}

} // namespace

// The given paths keep their order. Files found inside one folder come out sorted. Duplicates are
// not removed.
Taken take(const QStringList &paths, const std::function<bool(const QString &path)> &accepts)
{
    Taken taken;
    for (const QString &given : paths) {
        // cleanPath folds "a//b/./c/" into "a/b/c". Without the trailing slash,
        // QFileInfo(p).fileName() in refusalLines finds the last name instead of an empty one.
        const QString path = QDir::cleanPath(given);
        const QFileInfo info(path);
        // Anything that is not a folder is judged on its own: a file, a missing path, a FIFO or an
        // address. Because && stops at the first false, accepts() is asked only about regular
        // files, and usable() runs only after accepts() agrees.
        if (!info.isDir()) {
            (info.isFile() && accepts(path) && usable(info) ? taken.files : taken.refused) << path;
            continue;
        }
        QStringList media;
        QStringList unusable;
        // QDir::Hidden is not in the filter, so dot files are passed by. QDir::Readable keeps
        // unreadable files out of this listing altogether.
        QDirIterator it(path, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // seen counts every listed name, accepted or not. The cap therefore bounds the work, not
        // the number of media found.
        for (int seen = 0; seen < MaxFolderEntries && it.hasNext(); ++seen) {
            const QString file = it.next();
            if (!accepts(file))
                continue;
            (usable(it.fileInfo()) ? media : unusable) << file;
        }
        // Files not readable at all are left out by the listing above: they are named too.
        QDirIterator closed(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // This second walk only adds files that are unreadable, which the first walk never listed,
        // so no file is named twice.
        for (int seen = 0; seen < MaxFolderEntries && closed.hasNext(); ++seen) {
            const QString file = closed.next();
            if (!closed.fileInfo().isReadable() && accepts(file))
                unusable << file;
        }
        // Sorting gives the same order whatever order the file system lists in.
        media.sort();
        unusable.sort();
        taken.files << media;
        taken.refused << unusable;
        // A folder that yields neither a taken file nor a named one is refused as a whole, and
        // refusalReason() then gives the folder reason.
        if (media.isEmpty() && unusable.isEmpty())
            taken.refused << path;
    }
    return taken;
}

// The checks run from what the path is to what the file holds, and the first that fails is the
// reason shown. For example, a FIFO gets "not a file" before any size check. A readable regular
// file with some bytes falls through to the last line.
QString refusalReason(const QString &path)
{
    // An address is caught before QFileInfo, which would only call it not found.
    if (path.contains(QLatin1String("://")))
        return tr1("not a file on this computer");
    const QFileInfo info(path);
    if (info.isDir())
        return tr1("a folder with no media files in it");
    // exists() follows links, so a link whose target is gone is not there, while isSymLink() still
    // sees the link itself.
    if (!info.exists())
        return info.isSymLink() ? tr1("a link to nothing") : tr1("not found");
    if (!info.isFile())
        return tr1("not a file");
    if (info.size() == 0)
        return tr1("an empty file");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return tr1("not readable");
    return tr1("not a media file the program can read");
}

// Each character maps to exactly one character. The shown name therefore keeps its length plus the
// three direction characters added when it is wrapped, which reserve() makes room for.
QString shownName(const QString &name)
{
    QString shown;
    shown.reserve(name.size() + 3);
    bool rightToLeft = false;
    for (const QChar c : name) {
        // Control characters and line or paragraph separators would break the line the name sits
        // in.
        const bool control = c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        // Marks, embeddings, overrides and isolates of its own would outlast the name.
        const QChar::Direction d = c.direction();
        // U+200F and U+061C are the right-to-left and Arabic letter marks. Their direction class
        // is an ordinary right-to-left one, so only their code catches them.
        const bool mark = d == QChar::DirLRE || d == QChar::DirRLE || d == QChar::DirLRO || d == QChar::DirRLO || d == QChar::DirPDF
                          || d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI || d == QChar::DirPDI || c == QChar(0x200F)
                          || c == QChar(0x061C);
        // d is taken before any replacement, so a replaced U+200F still makes the name right to
        // left.
        rightToLeft = rightToLeft || d == QChar::DirR || d == QChar::DirAL;
        shown += control || mark ? QLatin1Char('?') : c;
    }
    // A right-to-left name is kept apart from the words after it, and the line still starts
    // left to right.
    if (rightToLeft)
        shown = QString(QChar(0x200E)) + QChar(0x2068) + shown + QChar(0x2069);
    return shown;
}

// For 15 paths with MaxNamed at 12, the first 12 get a line each and a 13th line reads "…and 3
// more". With 12 or fewer paths, no extra line is added.
QStringList refusalLines(const QStringList &paths, const QHash<QString, QString> &known)
{
    QStringList lines;
    // qMin keeps first() within the list's size. An address is shown whole; a local path shows
    // only its file name.
    for (const QString &p : paths.first(qMin<qsizetype>(paths.size(), MaxNamed)))
        lines << QStringLiteral("%1 — %2").arg(shownName(p.contains(QLatin1String("://")) ? p : QFileInfo(p).fileName()),
                                               known.value(p, refusalReason(p)));
    if (paths.size() > MaxNamed)
        lines << tr1("…and %1 more").arg(paths.size() - MaxNamed);
    return lines;
}

} // namespace DroppedFiles
