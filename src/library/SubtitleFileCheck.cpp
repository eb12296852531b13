#include "library/SubtitleFileCheck.h"

#include "platform/MainBundle.h"
#include "platform/SafeFileReader.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

enum class Layout {
    Blocks, // SubRip, WebVTT: a timing line, the cue's text, a blank line
    Events, // SubStation: one "Dialogue:" line per cue
    Lines,  // MicroDVD and others: one line per cue
};

Layout layoutOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("srt") || suffix == QLatin1String("vtt"))
        return Layout::Blocks;
    if (suffix == QLatin1String("ass") || suffix == QLatin1String("ssa"))
        return Layout::Events;
    return Layout::Lines;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024) {
        QString mb = QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
        if (mb.endsWith(QLatin1String(".0")))
            mb.chop(2);
        return QStringLiteral("%1 MB").arg(mb);
    }
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

QString refused(const QString &path, const QString &why)
{
    return MainBundle::localizedString("The subtitles \"%1\" are not shown: %2.").arg(QFileInfo(path).fileName(), why);
}

// What stands at a name that is not a regular file, in words: "a FIFO", "a link to a character
// device".
QString notRegularFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat named = {}, target = {};
    if (::lstat(native.constData(), &named) != 0)
        return {};
    if (S_ISLNK(named.st_mode)) {
        if (::stat(native.constData(), &target) != 0)
            return MainBundle::localizedString("it is a link to nothing");
        return MainBundle::localizedString("it is a link to %1, not a regular file").arg(SafeFileReader::describeMode(target.st_mode));
    }
    return MainBundle::localizedString("it is %1, not a regular file").arg(SafeFileReader::describeMode(named.st_mode));
}

} // namespace

SubtitleFileCheck::Result SubtitleFileCheck::check(const QString &path)
{
    Result result;
    QFile file(path);
    QString error;
    SafeFileReader::Status status = SafeFileReader::Status::Failed;
    const auto refuse = [&](Verdict verdict, qint64 line, const QString &why) {
        result.verdict = verdict;
        result.line = line;
        result.why = why;
        result.reason = refused(path, why);
        return false;
    };
    if (path.isEmpty() || !SafeFileReader::open(file, &error, SafeFileReader::Links::Follow, &status)) {
        // A FIFO would never end and a device never stops giving: named, never read.
        const QString kind = status == SafeFileReader::Status::Refused                     ? notRegularFile(path)
                             : status == SafeFileReader::Status::Missing || path.isEmpty() ? MainBundle::localizedString("the file does not exist")
                                                                                           : QString();
        refuse(Verdict::Unreadable, 0,
               !kind.isEmpty() ? kind
                               : MainBundle::localizedString("the file cannot be read (%1)")
                                     .arg(error.isEmpty() ? MainBundle::localizedString("no file") : error));
        return result;
    }
    // Told by the size alone: nothing of an oversized file is read.
    if (file.size() > MaxFileBytes) {
        refuse(Verdict::TooLarge, 0,
               MainBundle::localizedString("the file is %1, more than the %2 a subtitle file may have")
                   .arg(sizeText(file.size()), sizeText(MaxFileBytes)));
        return result;
    }

    const Layout layout = layoutOf(path);
    qint64 lineNo = 1, lineBytes = 0;
    // Cues so far; the open cue's text and its timing line.
    qint64 cues = 0, cueBytes = 0, cueLine = 0;
    bool inCue = false;
    // Only a line's head is kept: enough to tell a timing line or an event.
    QByteArray head;
    constexpr int HeadBytes = 64;

    const auto endLine = [&]() -> bool {
        const QByteArray trimmed = head.trimmed();
        if (layout == Layout::Blocks) {
            if (lineBytes == 0 || trimmed.isEmpty()) {
                inCue = false;
            } else if (!inCue && head.contains("-->")) {
                inCue = true;
                cueBytes = 0;
                cueLine = lineNo;
                ++cues;
            } else if (inCue) {
                cueBytes += lineBytes;
                if (cueBytes > MaxCueBytes)
                    return refuse(Verdict::CueTooLong, cueLine,
                                  MainBundle::localizedString("the subtitle starting at line %1 holds more than %2 of text")
                                      .arg(cueLine)
                                      .arg(sizeText(MaxCueBytes)));
            }
        } else if (layout == Layout::Events) {
            if (trimmed.startsWith("Dialogue:"))
                ++cues;
        } else if (!trimmed.isEmpty()) {
            ++cues;
        }
        if (cues > MaxCues)
            return refuse(Verdict::TooManyCues, lineNo,
                          MainBundle::localizedString("it holds more than %1 subtitles").arg(MaxCues));
        ++lineNo;
        lineBytes = 0;
        head.clear();
        return true;
    };

    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            refuse(Verdict::Unreadable, 0, MainBundle::localizedString("the file cannot be read (%1)").arg(file.errorString()));
            return result;
        }
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (!endLine())
                    return result;
                continue;
            }
            if (c == '\r')
                continue;
            if (++lineBytes > MaxLineBytes) {
                refuse(Verdict::LineTooLong, lineNo,
                       MainBundle::localizedString("line %1 is longer than %2").arg(lineNo).arg(sizeText(MaxLineBytes)));
                return result;
            }
            if (head.size() < HeadBytes)
                head.append(c);
        }
    }
    if ((lineBytes > 0 || !head.isEmpty()) && !endLine())
        return result;
    result.verdict = Verdict::Ok;
    return result;
}

QString SubtitleFileCheck::conversionRefusal(const QString &path)
{
    const Result checked = check(path);
    if (checked.ok())
        return {};
    return MainBundle::localizedString("The subtitles \"%1\" cannot be burned in: %2.").arg(QFileInfo(path).fileName(), checked.why);
}
