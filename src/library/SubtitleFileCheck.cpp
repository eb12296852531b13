#include "library/SubtitleFileCheck.h"

#include "platform/MainBundle.h"
#include "platform/SafeFileReader.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

// One cue as the reader gave it: when it shows and how much text it brings; line is its place.
struct Shown
{
    qint64 from = 0, to = 0, bytes = 0, line = 0;
};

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
QString crowdedWhy(const Shown &cue, bool many)
{
    const QString when = MainBundle::localizedString("at %1").arg(clockText(cue.from));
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

SubtitleFileCheck::Result SubtitleFileCheck::check(const QString &path, QByteArray *judged, const std::atomic<bool> *stop)
{
    const QString name = QFileInfo(path).fileName();
    const auto refuse = [&](Verdict verdict, const QString &why) { return refusal(verdict, 0, why, name); };
    QFile file(path);
    QString error;
    SafeFileReader::Status status = SafeFileReader::Status::Failed;
    if (path.isEmpty() || !SafeFileReader::open(file, &error, SafeFileReader::Links::Follow, &status)) {
        // A FIFO would never end and a device never stops giving: named, never read.
        const QString kind = status == SafeFileReader::Status::Refused                     ? notRegularFile(path)
                             : status == SafeFileReader::Status::Missing || path.isEmpty() ? MainBundle::localizedString("the file does not exist")
                                                                                           : QString();
        return refuse(Verdict::Unreadable, !kind.isEmpty() ? kind
                                                           : MainBundle::localizedString("the file cannot be read (%1)")
                                                                 .arg(error.isEmpty() ? MainBundle::localizedString("no file") : error));
    }
    // Told by the size alone: nothing of an oversized file is read.
    if (file.size() > MaxFileBytes)
        return refuse(Verdict::TooLarge, MainBundle::localizedString("the file is %1, more than the %2 a subtitle file may have")
                                             .arg(sizeText(file.size()), sizeText(MaxFileBytes)));
    // Read once, with a bound: the bytes judged are the bytes the caller hands on.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(Verdict::Unreadable, MainBundle::localizedString("the file cannot be read (%1)").arg(file.errorString()));
    if (bytes.size() > MaxFileBytes)
        return refuse(Verdict::TooLarge, MainBundle::localizedString("the file is more than the %1 a subtitle file may have").arg(sizeText(MaxFileBytes)));
    if (bytes.isEmpty())
        return refuse(Verdict::Unreadable, MainBundle::localizedString("the file is empty"));
    const QVSubtitleTrackTimes::Track track = QVSubtitleTrackTimes::readFile(bytes, name, MaxCues + 1, stop);
    Result result = checkCues(name, track.cues, track.total, track.text);
    if (result.ok() && !track.error.isEmpty())
        result = refuse(Verdict::Unreadable, MainBundle::localizedString("the player cannot read them (%1)").arg(track.error));
    if (!result.ok() || !judged)
        return result;
    if (track.repeatedPlaces > 0) {
        // The player would draw the first of the cues that share a place in the file and drop
        // the rest: it gets them as SubStation text, one event each, decoded as it would decode
        // them.
        QString error;
        const QByteArray events = QVSubtitleTrackTimes::subStationText(bytes, name, &error, stop);
        if (events.isEmpty())
            return refuse(Verdict::Unreadable, MainBundle::localizedString("the player cannot read them (%1)").arg(error));
        *judged = events;
    } else {
        *judged = bytes;
    }
    return result;
}

SubtitleFileCheck::Result SubtitleFileCheck::checkCues(const QString &name, const QList<Cue> &cues, qint64 total, bool text)
{
    const auto refuse = [&](Verdict verdict, qint64 line, const QString &why) { return refusal(verdict, line, why, name); };
    if (total > MaxCues || cues.size() > MaxCues)
        return refuse(Verdict::TooManyCues, MaxCues + 1, MainBundle::localizedString("it holds more than %1 subtitles").arg(MaxCues));
    QList<Shown> shown;
    shown.reserve(cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const Cue &c = cues.at(i);
        // Pictures are drawn as they come, never laid out as text.
        const qint64 bytes = text ? c.bytes : 0;
        if (bytes > MaxCueBytes)
            return refuse(Verdict::CueTooLong, i + 1,
                          MainBundle::localizedString("the subtitle at %1 holds more than %2 of text")
                              .arg(clockText(c.fromMs), sizeText(MaxCueBytes)));
        shown.append({c.fromMs, c.toMs, bytes, i + 1});
    }
    bool many = false;
    if (const Shown *cue = crowdingCue(shown, &many))
        return refuse(many ? Verdict::TooManyAtOnce : Verdict::MomentTooLong, cue->line, crowdedWhy(*cue, many));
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
