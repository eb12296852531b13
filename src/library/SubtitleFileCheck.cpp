#include "library/SubtitleFileCheck.h"

#include "platform/MainBundle.h"
#include "platform/SafeFileReader.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

SubtitleFileCheck::Result SubtitleFileCheck::check(const QString &path)
{
    Result result;
    QFile file(path);
    QString error;
    if (path.isEmpty() || !SafeFileReader::open(file, &error)) {
        result.reason = refused(path, MainBundle::localizedString("the file cannot be read (%1)")
                                          .arg(error.isEmpty() ? MainBundle::localizedString("no file") : error));
        return result;
    }
    const auto refuse = [&](Verdict verdict, qint64 line, const QString &why) {
        result.verdict = verdict;
        result.line = line;
        result.reason = refused(path, why);
        return false;
    };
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
            result.reason = refused(path, MainBundle::localizedString("the file cannot be read (%1)").arg(file.errorString()));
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
