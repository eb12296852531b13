#include "library/SubtitleFileCheck.h"

#include "platform/MainBundle.h"
#include "platform/SafeFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

// How a player reads the file, told by its first line that is not blank, as the players' own
// probes tell it: SubStation text starts with its "[Script Info]" section whatever the name.
enum class Layout {
    Undecided,
    SubStation, // one "Dialogue:" line per cue
    Other,      // SubRip, WebVTT (a timing line, the cue's text, a blank line), one-line kinds
};

// One cue: when it shows (in its kind's unit) and how much text it brings.
struct Shown
{
    qint64 from = 0, to = 0, bytes = 0, line = 0;
};

// The cues of one kind. A file may hold lines of several kinds; each is judged on its own, as
// each kind's reader would take them.
struct Kind
{
    QList<Shown> shown;
    qint64 count = 0;
    bool milliseconds = true; // else frames
};

// A number as the readers take it: by its value, however many digits or leading zeros it is
// written with. A value past any time a video has stays at that bound rather than wrapping.
qint64 number(const QByteArray &text, qsizetype &i, int maxDigits = -1)
{
    constexpr qint64 Saturated = qint64(1) << 40;
    qint64 value = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (maxDigits >= 0 && digits == maxDigits)
            continue; // digits past what the reader takes
        ++digits;
        value = qMin(Saturated, value * 10 + (text[i] - '0'));
    }
    return digits ? value : -1;
}

// "01:02:03,456", "02:03.456", "1:02:03.45" from text[i]: hours, minutes and seconds by colons,
// then the fraction as a whole number of fractionMs (its first three digits for milliseconds,
// two for hundredths), as the readers take it. In milliseconds, -1 when there is no time.
qint64 timeAt(const QByteArray &text, qsizetype &i, qint64 fractionMs)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qint64 groups[3] = {};
    int n = 0;
    for (;;) {
        const qint64 v = number(text, i);
        if (v < 0)
            return -1;
        groups[n++] = v;
        if (n < 3 && i < text.size() && text[i] == ':') {
            ++i;
            continue;
        }
        break;
    }
    if (n < 2)
        return -1;
    const qint64 seconds = n == 3 ? (groups[0] * 60 + groups[1]) * 60 + groups[2] : groups[0] * 60 + groups[1];
    qint64 fraction = 0;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        fraction = qMax<qint64>(0, number(text, i, fractionMs == 1 ? 3 : 2));
    }
    return seconds * 1000 + fraction * fractionMs;
}

// A SubRip or WebVTT timing line: "00:00:01,000 --> 00:00:02,000".
bool blockTimes(const QByteArray &head, Shown &cue)
{
    const qsizetype arrow = head.indexOf("-->");
    qsizetype i = 0;
    cue.from = timeAt(head.left(arrow), i, 1);
    i = arrow + 3;
    cue.to = timeAt(head, i, 1);
    return cue.from >= 0 && cue.to >= 0;
}

// "Dialogue: 0,0:00:01.00,0:00:02.00,…": the start and end are the second and third fields.
bool eventTimes(const QByteArray &head, Shown &cue)
{
    qsizetype i = head.indexOf(',');
    if (i < 0)
        return false;
    ++i;
    cue.from = timeAt(head, i, 10);
    if (cue.from < 0 || i >= head.size() || head[i] != ',')
        return false;
    ++i;
    cue.to = timeAt(head, i, 10);
    return cue.to >= 0;
}

// "{10}{250}text" (frames) or "[10][250]text" (tenths of a second).
bool pairTimes(const QByteArray &head, char open, char close, Shown &cue)
{
    qsizetype i = 0;
    const auto next = [&](char c) { return i < head.size() && head[i++] == c; };
    return next(open) && (cue.from = number(head, i)) >= 0 && next(close) && next(open) && (cue.to = number(head, i)) >= 0
           && next(close);
}

QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The first cue that makes one moment show more than MaxCuesAtOnce cues or MaxMomentBytes of
// text; nullptr when none does.
const Shown *crowdingCue(const QList<Shown> &shown, bool *tooMany)
{
    struct Edge
    {
        qint64 at;
        int step; // -1 a cue goes, +1 a cue comes: at one moment the ones that go go first
        const Shown *cue;
    };
    std::vector<Edge> edges;
    edges.reserve(size_t(shown.size()) * 2);
    for (const Shown &cue : shown) {
        if (cue.to <= cue.from)
            continue; // never on screen
        edges.push_back({cue.from, 1, &cue});
        edges.push_back({cue.to, -1, &cue});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) {
        if (a.at != b.at)
            return a.at < b.at;
        return a.step != b.step ? a.step < b.step : a.cue->line < b.cue->line;
    });
    qint64 cues = 0, bytes = 0;
    for (const Edge &e : edges) {
        cues += e.step;
        bytes += e.step * e.cue->bytes;
        if (e.step < 0)
            continue;
        *tooMany = cues > SubtitleFileCheck::MaxCuesAtOnce;
        if (*tooMany || bytes > SubtitleFileCheck::MaxMomentBytes)
            return e.cue;
    }
    return nullptr;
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

QString refusedName(const QString &name, const QString &why)
{
    return MainBundle::localizedString("The subtitles \"%1\" are not shown: %2.").arg(name, why);
}

SubtitleFileCheck::Result refusal(SubtitleFileCheck::Verdict verdict, qint64 line, const QString &why, const QString &name)
{
    SubtitleFileCheck::Result result;
    result.verdict = verdict;
    result.line = line;
    result.why = why;
    result.reason = refusedName(name, why);
    return result;
}

// The verdict on a moment that shows too much, in words.
QString crowdedWhy(const Shown &cue, bool many, bool milliseconds, qint64 fromMs)
{
    const QString when = milliseconds ? MainBundle::localizedString("at %1").arg(clockText(fromMs))
                                      : MainBundle::localizedString("at frame %1").arg(cue.from);
    if (many)
        return MainBundle::localizedString("%1 it shows more than %2 subtitles at once").arg(when).arg(SubtitleFileCheck::MaxCuesAtOnce);
    return MainBundle::localizedString("%1 the subtitles shown at once hold more than %2 of text")
        .arg(when, sizeText(SubtitleFileCheck::MaxMomentBytes));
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
        result = refusal(verdict, line, why, QFileInfo(path).fileName());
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

    Layout layout = Layout::Undecided;
    qint64 lineNo = 1, lineBytes = 0;
    // SubRip and WebVTT blocks, SubStation events, MicroDVD lines (frames), MPL2 lines (tenths
    // of a second), and other lines that are not blank (a kind this check does not read: each
    // may be a cue).
    Kind blocks, events, frames, tenths, others;
    frames.milliseconds = false;
    qint64 othersPassedAt = 0;
    // The open block's text and its timing line; its place in blocks.shown, or -1.
    qint64 cueBytes = 0, cueLine = 0;
    qsizetype cueShown = -1;
    bool inCue = false;
    // The line from its first character that is not blank: the readers skip the blanks before a
    // timing line or an event, and a time may be written with any number of digits.
    QByteArray head;
    constexpr qint64 HeadBytes = MaxLineBytes;

    const auto tooMany = [&]() {
        return refuse(Verdict::TooManyCues, lineNo, MainBundle::localizedString("it holds more than %1 subtitles").arg(MaxCues));
    };
    // A cue of kind, shown when times says (when it says).
    const auto add = [&](Kind &kind, bool timed, Shown cue) -> bool {
        if (++kind.count > MaxCues)
            return tooMany();
        if (timed) {
            cue.line = lineNo;
            kind.shown.append(cue);
        }
        return true;
    };

    const auto endLine = [&]() -> bool {
        QByteArray trimmed = head.trimmed();
        if (layout == Layout::Undecided && lineNo == 1 && trimmed.startsWith("\xEF\xBB\xBF"))
            trimmed = trimmed.mid(3).trimmed();
        if (layout == Layout::Undecided && !trimmed.isEmpty())
            layout = trimmed.toLower().startsWith("[script info]") ? Layout::SubStation : Layout::Other;
        Shown cue;
        cue.bytes = lineBytes;
        if (layout == Layout::SubStation) {
            if (trimmed.startsWith("Dialogue:") && !add(events, eventTimes(trimmed, cue), cue))
                return false;
        } else if (lineBytes == 0 || trimmed.isEmpty()) {
            inCue = false;
        } else if (!inCue && head.contains("-->")) {
            inCue = true;
            cueBytes = 0;
            cueLine = lineNo;
            cue.bytes = 0;
            const bool timed = blockTimes(trimmed, cue);
            cueShown = timed ? blocks.shown.size() : -1;
            if (!add(blocks, timed, cue))
                return false;
        } else if (inCue) {
            cueBytes += lineBytes;
            if (cueShown >= 0)
                blocks.shown[cueShown].bytes = cueBytes;
            if (cueBytes > MaxCueBytes)
                return refuse(Verdict::CueTooLong, cueLine,
                              MainBundle::localizedString("the subtitle starting at line %1 holds more than %2 of text")
                                  .arg(cueLine)
                                  .arg(sizeText(MaxCueBytes)));
        } else if (trimmed.startsWith("Dialogue:")) {
            if (!add(events, eventTimes(trimmed, cue), cue))
                return false;
        } else if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
            const bool braces = trimmed.startsWith('{');
            const bool timed = pairTimes(trimmed, braces ? '{' : '[', braces ? '}' : ']', cue);
            if (!timed) {
                if (++others.count > MaxCues && othersPassedAt == 0)
                    othersPassedAt = lineNo;
            } else if (!add(braces ? frames : tenths, true, cue)) {
                return false;
            }
        } else if (++others.count > MaxCues && othersPassedAt == 0) {
            othersPassedAt = lineNo;
        }
        ++lineNo;
        lineBytes = 0;
        head.clear();
        return true;
    };

    // false once the text read so far is refused.
    const auto take = [&](const char *bytes, qint64 n) -> bool {
        for (qint64 i = 0; i < n; ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                if (!endLine())
                    return false;
                continue;
            }
            if (c == '\r')
                continue;
            if (++lineBytes > MaxLineBytes)
                return refuse(Verdict::LineTooLong, lineNo,
                              MainBundle::localizedString("line %1 is longer than %2").arg(lineNo).arg(sizeText(MaxLineBytes)));
            if (head.size() < HeadBytes && !(head.isEmpty() && (c == ' ' || c == '\t')))
                head.append(c);
        }
        return true;
    };
    const auto unreadable = [&] {
        refuse(Verdict::Unreadable, 0, MainBundle::localizedString("the file cannot be read (%1)").arg(file.errorString()));
    };
    // The player's readers take UTF-16 text that starts with its byte order mark as well; it is
    // judged as the text it stands for.
    const QByteArray mark = file.peek(2);
    if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
        const QByteArray raw = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            unreadable();
            return result;
        }
        QStringDecoder decode(mark == "\xFF\xFE" ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QByteArray text = QString(decode(raw.mid(2))).toUtf8();
        if (!take(text.constData(), text.size()))
            return result;
    } else {
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = file.read(buffer, sizeof buffer);
            if (n < 0) {
                unreadable();
                return result;
            }
            if (n == 0)
                break;
            if (!take(buffer, n))
                return result;
        }
    }
    if ((lineBytes > 0 || !head.isEmpty()) && !endLine())
        return result;
    // Lines of no kind read here count as cues only in a file that holds none of a known kind.
    if (blocks.count + events.count + frames.count + tenths.count == 0 && othersPassedAt > 0) {
        lineNo = othersPassedAt;
        tooMany();
        return result;
    }
    for (Kind *kind : {&blocks, &events, &tenths, &frames}) {
        bool many = false;
        const Shown *cue = crowdingCue(kind->shown, &many);
        if (!cue)
            continue;
        const qint64 fromMs = kind == &tenths ? cue->from * 100 : cue->from;
        refuse(many ? Verdict::TooManyAtOnce : Verdict::MomentTooLong, cue->line, crowdedWhy(*cue, many, kind->milliseconds, fromMs));
        return result;
    }
    result.verdict = Verdict::Ok;
    return result;
}

SubtitleFileCheck::Result SubtitleFileCheck::checkCues(const QString &name, const QList<Cue> &cues, qint64 total)
{
    const auto refuse = [&](Verdict verdict, qint64 line, const QString &why) { return refusal(verdict, line, why, name); };
    if (total > MaxCues || cues.size() > MaxCues)
        return refuse(Verdict::TooManyCues, MaxCues + 1, MainBundle::localizedString("it holds more than %1 subtitles").arg(MaxCues));
    QList<Shown> shown;
    shown.reserve(cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const Cue &c = cues.at(i);
        if (c.bytes > MaxCueBytes)
            return refuse(Verdict::CueTooLong, i + 1,
                          MainBundle::localizedString("the subtitle at %1 holds more than %2 of text")
                              .arg(clockText(c.fromMs), sizeText(MaxCueBytes)));
        shown.append({c.fromMs, c.toMs, c.bytes, i + 1});
    }
    bool many = false;
    if (const Shown *cue = crowdingCue(shown, &many))
        return refuse(many ? Verdict::TooManyAtOnce : Verdict::MomentTooLong, cue->line, crowdedWhy(*cue, many, true, cue->from));
    Result ok;
    ok.verdict = Verdict::Ok;
    return ok;
}

QString SubtitleFileCheck::conversionRefusal(const QString &path)
{
    const Result checked = check(path);
    if (checked.ok())
        return {};
    return MainBundle::localizedString("The subtitles \"%1\" cannot be burned in: %2.").arg(QFileInfo(path).fileName(), checked.why);
}
