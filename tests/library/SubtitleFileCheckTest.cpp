#include "library/SubtitleFileCheck.h"

#include "tools/swiftcarry/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace {

// Writes the file in pieces, so no test holds a whole hostile file in memory.
QString writeFile(const QTemporaryDir &dir, const QString &name, const std::function<void(QFile &)> &fill)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    fill(f);
    return path;
}

// The file's text again in UTF-16 with its byte order mark.
QString inUtf16(const QString &path, QStringConverter::Encoding encoding)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encode(text);
    f.seek(0);
    f.resize(0);
    f.write(bytes);
    return path;
}

// count pieces of text, made by piece(i), written a megabyte at a time.
void repeat(QFile &f, int count, const std::function<QByteArray(int)> &piece)
{
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += piece(i);
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}

void cues(QFile &f, int count, const QByteArray &text, bool vtt = false)
{
    if (vtt)
        f.write("WEBVTT\n\n");
    const char sep = vtt ? '.' : ',';
    repeat(f, count, [&](int i) {
        const int s = i % 3600;
        const QByteArray at = QString::asprintf("00:%02d:%02d%c", s / 60, s % 60, sep).toLatin1();
        return QByteArray::number(i + 1) + '\n' + at + "000 --> " + at + "500\n" + text + ' ' + QByteArray::number(i) + "\n\n";
    });
}

// count SubStation events after the header, each half a second long one after another, or all
// at once from the first second for hours.
void events(QFile &f, int count, bool atOnce)
{
    f.write("[Script Info]\nScriptType: v4.00+\n\n[Events]\n");
    f.write("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    repeat(f, count, [&](int i) {
        const int s = atOnce ? 1 : i % 3600;
        const QString end = atOnce ? QStringLiteral("9:00:00.00") : QString::asprintf("0:%02d:%02d.50", s / 60, s % 60);
        return QString::asprintf("Dialogue: 0,0:%02d:%02d.00,%s,Default,,0,0,0,,Event %d\n", s / 60, s % 60, qPrintable(end), i)
            .toLatin1();
    });
}

// count SubRip or WebVTT cues of one timing line, each its own (the reader takes cues alike in
// time and text as one).
void together(QFile &f, int count, const char *timing, const QByteArray &text)
{
    repeat(f, count, [&](int i) { return QByteArray::number(i + 1) + '\n' + timing + '\n' + text + ' ' + QByteArray::number(i) + "\n\n"; });
}

} // namespace

// Hostile files of every kind are refused with the reason in words; sane files of each format
// pass.
TEST(SubtitleFileCheck, HostileFilesAreRefusedWithTheirReasonAndSaneOnesPass)
{
    using V = SubtitleFileCheck::Verdict;
    QTemporaryDir dir;
    const QByteArray thousand(1000, 'x');
    struct Case
    {
        QString path;
        V verdict;
        QString words; // part of the reason
    };
    const QList<Case> cases = {
        // One cue of 50,000 lines of 1,000 characters (50 MB).
        {writeFile(dir, "one-cue-50MB.srt",
                   [&](QFile &f) {
                       f.write("1\n00:00:01,000 --> 00:00:09,000\n");
                       for (int i = 0; i < 50000; ++i)
                           f.write(thousand + '\n');
                   }),
         V::TooLarge, "the file is 47.7 MB, more than the 16 MB a subtitle file may have"},
        // The same shape under the size bound: one cue of a megabyte.
        {writeFile(dir, "one-cue-1MB.srt",
                   [&](QFile &f) {
                       f.write("1\n00:00:01,000 --> 00:00:09,000\n");
                       for (int i = 0; i < 1000; ++i)
                           f.write(thousand + '\n');
                   }),
         V::CueTooLong, "the subtitle at 00:00:01 holds more than 16 KB of text"},
        // A WebVTT cue of one line of a megabyte.
        {writeFile(dir, "long-line.vtt",
                   [&](QFile &f) {
                       f.write("WEBVTT\n\n00:00:01.000 --> 00:00:09.000\n");
                       f.write(QByteArray(1 << 20, 'y') + '\n');
                   }),
         V::CueTooLong, "the subtitle at 00:00:01 holds more than 16 KB of text"},
        // A million short cues.
        {writeFile(dir, "million.srt", [&](QFile &f) { cues(f, 1000000, "hi"); }), V::TooLarge, "more than the 16 MB"},
        // Many cues under the size bound.
        {writeFile(dir, "many.srt", [&](QFile &f) { cues(f, 120000, "a"); }), V::TooManyCues,
         "it holds more than 100000 subtitles"},
        {writeFile(dir, "many.ass",
                   [&](QFile &f) {
                       f.write("[Script Info]\n\n[Events]\n");
                       for (int i = 0; i < 100001; ++i)
                           f.write("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\n");
                   }),
         V::TooManyCues, "more than 100000 subtitles"},
        {dir.filePath("missing.srt"), V::Unreadable, "the file does not exist"},
        {writeFile(dir, "sane.srt", [&](QFile &f) { cues(f, 2000, "Two lines of\na normal subtitle"); }), V::Ok, {}},
        {writeFile(dir, "sane.vtt", [&](QFile &f) { cues(f, 2000, "A cue", true); }), V::Ok, {}},
        {writeFile(dir, "sane.ass",
                   [&](QFile &f) {
                       f.write("[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n");
                       // A drawing: long, but a line of a real file.
                       f.write("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\p1}" + QByteArray(8000, 'm') + "\r\n");
                       // A sign of many parts over the dialogue, each part an event of its own.
                       for (int i = 0; i < 3000; ++i)
                           f.write(QString::asprintf("Dialogue: 0,0:%02d:%02d.00,0:%02d:%02d.00,Default,,0,0,0,,Hello\r\n",
                                                     i / 60 % 60, i % 60, (i + 40) / 60 % 60, (i + 40) % 60)
                                       .toLatin1());
                   }),
         V::Ok,
         {}},
        // SubStation text is read as SubStation whatever the file's name.
        {writeFile(dir, "substation.srt", [&](QFile &f) { events(f, 100001, false); }), V::TooManyCues,
         "it holds more than 100000 subtitles"},
        {writeFile(dir, "bom-substation.vtt",
                   [&](QFile &f) {
                       f.write("\xEF\xBB\xBF");
                       events(f, 100001, false);
                   }),
         V::TooManyCues, "more than 100000 subtitles"},
        // UTF-16 text with its byte order mark, which the player reads too.
        {inUtf16(writeFile(dir, "utf16le.srt", [&](QFile &f) { together(f, 300, "00:00:00,000 --> 00:00:09,000", "A cue"); }),
                 QStringConverter::Utf16LE),
         V::TooManyAtOnce, "at 00:00:00 it shows more than 200 subtitles at once"},
        {inUtf16(writeFile(dir, "utf16be.ass", [&](QFile &f) { events(f, 100001, false); }), QStringConverter::Utf16BE),
         V::TooManyCues, "more than 100000 subtitles"},
        {inUtf16(writeFile(dir, "utf16.vtt", [&](QFile &f) { cues(f, 2000, "A cue", true); }), QStringConverter::Utf16LE),
         V::Ok,
         {}},
        // Every cue on screen for the whole video, in each kind the player reads.
        {writeFile(dir, "all-at-once.srt", [&](QFile &f) { together(f, 20000, "00:00:00,000 --> 02:00:00,000", "A cue"); }),
         V::TooManyAtOnce, "at 00:00:00 it shows more than 200 subtitles at once"},
        {writeFile(dir, "all-at-once.vtt",
                   [&](QFile &f) {
                       f.write("WEBVTT\n\n");
                       together(f, 40, "00:05.000 --> 00:06.000", "before");
                       together(f, 600, "01:00.000 --> 59:00.000 line:0", "A cue");
                   }),
         V::TooManyAtOnce, "at 00:01:00 it shows more than 200 subtitles at once"},
        {writeFile(dir, "all-at-once.ass", [&](QFile &f) { events(f, 5000, true); }), V::TooManyAtOnce,
         "at 00:00:01 it shows more than 200 subtitles at once"},
        // Events without the header the reader knows them by: not subtitles to the player.
        {writeFile(dir, "no-header.txt",
                   [&](QFile &f) {
                       repeat(f, 201, [](int) { return QByteArray("Dialogue: 0,0:00:01.00,9:00:00.00,Default,,0,0,0,,a\n"); });
                   }),
         V::Unreadable, "the player cannot read them ("},
        {writeFile(dir, "all-at-once.sub",
                   [&](QFile &f) {
                       f.write("{1}{1}25.000\n");
                       repeat(f, 201, [](int i) { return "{100}{90000}Hello " + QByteArray::number(i) + '\n'; });
                   }),
         V::TooManyAtOnce, "at 00:00:04 it shows more than 200 subtitles at once"},
        {writeFile(dir, "all-at-once.mpl", [&](QFile &f) {
             repeat(f, 201, [](int i) { return "[20][9000]Hello " + QByteArray::number(i) + '\n'; });
         }),
         V::TooManyAtOnce, "at 00:00:02 it shows more than 200 subtitles at once"},
        // The bound itself passes, and so do cues that end where the next ones start.
        {writeFile(dir, "crowded-within.srt", [&](QFile &f) {
             together(f, 200, "00:00:00,000 --> 00:00:10,000", "A cue");
             together(f, 200, "00:00:10,000 --> 00:00:20,000", "A cue");
         }),
         V::Ok,
         {}},
        // Few cues at once, but all their text together is more than a screen shows.
        {writeFile(dir, "heavy-moment.srt", [&](QFile &f) {
             f.write("1\n00:00:00,000 --> 00:00:03,000\nearlier\n\n");
             together(f, 8, "00:00:01,000 --> 00:00:09,000", QByteArray(10000, 'w'));
         }),
         V::MomentTooLong, "at 00:00:01 the subtitles shown at once hold more than 16 KB of text"},
        {writeFile(dir, "empty.srt", [](QFile &) {}), V::Unreadable, "the file is empty"},
        // The same crowd however its times are written: judged by their values, as the readers
        // take them (hours of ten digits, timing lines and events after blanks).
        {writeFile(dir, "ten-digit-hours.srt", [&](QFile &f) { together(f, 20000, "0000000000:00:00,500 --> 0000000000:01:55,000", "A cue"); }), V::TooManyAtOnce, "at 00:00:00 it shows more than 200 subtitles at once"},
        {writeFile(dir, "ten-digit-hours.vtt", [&](QFile &f) {
             f.write("WEBVTT\n\n");
             together(f, 20000, "0000000000:00:00.500 --> 0000000000:01:55.000", "A cue");
         }),
         V::TooManyAtOnce, "at 00:00:00 it shows more than 200 subtitles at once"},
        {writeFile(dir, "ten-digit-hours.ass", [&](QFile &f) {
             f.write("[Script Info]\n\n[Events]\n");
             repeat(f, 20000, [](int) { return QByteArray("Dialogue: 0,0000000000:00:00.50,0000000000:01:55.00,Default,,0,0,0,,a\n"); });
         }),
         V::TooManyAtOnce, "at 00:00:00 it shows more than 200 subtitles at once"},
        {writeFile(dir, "padded.ass", [&](QFile &f) {
             f.write("[Script Info]\n\n[Events]\n");
             repeat(f, 300, [](int) { return QByteArray(10, '\t') + "Dialogue: 0,0:00:01.00,0:01:55.00,Default,,0,0,0,,a\n"; });
         }),
         V::TooManyAtOnce, "at 00:00:01 it shows more than 200 subtitles at once"},
        // Hours of ten digits one after another are as many hours apart, never all at once.
        {writeFile(dir, "ten-digit-hours-in-turn.srt", [&](QFile &f) {
             repeat(f, 300, [](int i) {
                 const QByteArray hour = QString::asprintf("%010d", i).toLatin1();
                 return QByteArray::number(i + 1) + "\n" + hour + ":00:00,000 --> " + hour + ":00:01,000\nA cue\n\n";
             });
         }),
         V::Ok,
         {}},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.path.isEmpty());
        const SubtitleFileCheck::Result r = SubtitleFileCheck::check(c.path);
        EXPECT_EQ(r.verdict, c.verdict) << c.path.toStdString() << ": " << r.reason.toStdString();
        if (c.verdict == V::Ok) {
            EXPECT_TRUE(r.reason.isEmpty()) << r.reason.toStdString();
            continue;
        }
        const QString name = c.path.section(QLatin1Char('/'), -1);
        EXPECT_TRUE(r.reason.startsWith(QStringLiteral("The subtitles \"%1\" are not shown: ").arg(name)))
            << r.reason.toStdString();
        EXPECT_TRUE(r.reason.contains(c.words)) << r.reason.toStdString();
    }
}

// 20,000 cues on screen from half a second to almost two minutes, their timing lines written
// in forms the player's reader takes by its own rules: judged as that reader reads them. After
// an ordinary first cue the reader takes each form (it tells a SubRip file by its first cue):
// blanks inside the numbers, a sign, a vertical tab or 100 blanks make a crowd, while digits
// or blanks it does not know as such make the rest of the file one cue's text. A file whose
// first cue is written so is no SubRip file to it, unless it reads that cue too.
TEST(SubtitleFileCheck, CuesAreJudgedAsThePlayersReaderReadsThem)
{
    using V = SubtitleFileCheck::Verdict;
    QTemporaryDir dir;
    const QString crowd = QStringLiteral("at 00:00:00 it shows more than 200 subtitles at once");
    const QString oneCue = QStringLiteral("the subtitle at 00:00:00 holds more than 16 KB of text");
    const QString unread = QStringLiteral("the player cannot read them (Invalid data found when processing input)");
    const struct
    {
        const char *name;
        QByteArray timing;
        V afterOrdinary;
        QString afterOrdinaryWords;
        V alone;
        QString aloneWords;
    } forms[] = {
        {"blanks-in-numbers", "00: 00: 00,500 --> 00: 01: 55,000", V::TooManyAtOnce, crowd, V::TooManyAtOnce, crowd},
        {"signed", "+0:00:00,500 --> +0:01:55,000", V::TooManyAtOnce, crowd, V::Unreadable, unread},
        {"vertical-tab", "00:00:00,500 -->\v00:01:55,000", V::TooManyAtOnce, crowd, V::Unreadable, unread},
        {"padded", QByteArray(100, ' ') + "00:00:00,500 --> 00:01:55,000", V::TooManyAtOnce, crowd, V::Unreadable, unread},
        {"fullwidth-digits", "\uFF10\uFF10:\uFF10\uFF10:\uFF10\uFF10,\uFF15\uFF10\uFF10 --> \uFF10\uFF10:\uFF10\uFF11:\uFF15\uFF15,\uFF10\uFF10\uFF10",
         V::CueTooLong, oneCue, V::Unreadable, unread},
        {"no-break-spaces", QStringLiteral("00:00:00,500\u00A0-->\u00A000:01:55,000").toUtf8(), V::CueTooLong, oneCue, V::Unreadable, unread},
    };
    struct Case
    {
        QString path;
        V verdict;
        QString words;
    };
    QList<Case> cases;
    for (const auto &form : forms) {
        const QByteArray &timing = form.timing;
        cases.append({writeFile(dir, QStringLiteral("%1-after-an-ordinary-cue.srt").arg(QLatin1String(form.name)),
                                [&](QFile &f) {
                                    f.write("1\n00:00:00,000 --> 00:00:00,400\nAn ordinary cue\n\n");
                                    together(f, 19999, timing.constData(), "A cue");
                                }),
                      form.afterOrdinary, form.afterOrdinaryWords});
        cases.append({writeFile(dir, QStringLiteral("%1.srt").arg(QLatin1String(form.name)),
                                [&](QFile &f) { together(f, 20000, timing.constData(), "A cue"); }),
                      form.alone, form.aloneWords});
    }
    const QByteArray header = "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    // SubStation times with a colon before the hundredths.
    cases.append({writeFile(dir, QStringLiteral("colon-hundredths.ass"),
                            [&](QFile &f) {
                                f.write(header);
                                repeat(f, 20000, [](int i) { return "Dialogue: 0,0:00:00:50,0:01:55:00,Default,,0,0,0,,Event " + QByteArray::number(i) + '\n'; });
                            }),
                  V::TooManyAtOnce, crowd});
    // Events the demuxer leaves in the header (after blanks) are shown all the same.
    cases.append({writeFile(dir, QStringLiteral("events-in-the-header.ass"),
                            [&](QFile &f) {
                                f.write(header);
                                repeat(f, 20000, [](int) { return QByteArray("\t\tDialogue: 0,0:00:00.50,0:01:55.00,Default,,0,0,0,,a\n"); });
                            }),
                  V::TooManyAtOnce, crowd});
    // What is no subtitle file to the reader, whatever its name: a video, and a list that names
    // a crowd in another file (nothing it names is opened).
    {
        MediaFixtures::ClipSpec oneSecond;
        oneSecond.seconds = 1;
        const QString clip = MediaFixtures::makeClip(dir.path(), QStringLiteral("clip.mp4"), oneSecond);
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the clip";
        ASSERT_TRUE(QFile::copy(clip, dir.filePath(QStringLiteral("video.srt"))));
        cases.append({dir.filePath(QStringLiteral("video.srt")), V::Unreadable, QStringLiteral("with no subtitles)")});
    }
    writeFile(dir, QStringLiteral("crowd.srt"), [&](QFile &f) { together(f, 20000, "00:00:00,500 --> 00:01:55,000", "A cue"); });
    cases.append({writeFile(dir, QStringLiteral("list.srt"), [&](QFile &f) { f.write("ffconcat version 1.0\nfile crowd.srt\n"); }),
                  V::Unreadable, QStringLiteral("the player cannot read them (")});
    // Where the list's entry would be found, were it opened.
    const QString wasCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(wasCurrent); });
    for (const Case &c : cases) {
        ASSERT_FALSE(c.path.isEmpty());
        QByteArray judged;
        const SubtitleFileCheck::Result r = SubtitleFileCheck::check(c.path, &judged);
        EXPECT_EQ(r.verdict, c.verdict) << c.path.toStdString() << ": " << r.reason.toStdString();
        EXPECT_TRUE(r.reason.startsWith(QStringLiteral("The subtitles \"%1\" are not shown: ").arg(QFileInfo(c.path).fileName())))
            << r.reason.toStdString();
        EXPECT_TRUE(r.reason.contains(c.words)) << r.reason.toStdString();
        EXPECT_TRUE(judged.isEmpty()) << "refused bytes are handed on";
    }
}

// The bytes judged are the bytes handed on, read once.
TEST(SubtitleFileCheck, TheBytesJudgedAreHandedOn)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("ten.vtt"), [](QFile &f) { cues(f, 10, "A cue", true); });
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray judged;
    EXPECT_TRUE(SubtitleFileCheck::check(path, &judged).ok());
    EXPECT_EQ(judged, f.readAll());
}

// SubViewer's reader gives every cue the same place in the file, which the player takes as the
// cue's identity: the player is handed the same cues as SubStation events, one each, at their
// times and with their breaks, whatever the file's header, byte order mark, line ends or 8-bit
// text. A file whose cues have places of their own is handed on as it is.
TEST(SubtitleFileCheck, CuesThePlayerWouldTakeForOneAnotherAreHandedOnOneEach)
{
    const QByteArray information = "[INFORMATION]\n[TITLE]x\n[END INFORMATION]\n[SUBTITLE]\n";
    const QByteArray cues = "00:00:01.00,00:00:04.00\nFirst[br]cue\n\n00:00:05.00,00:00:07.50\nSecond cue\n\n"
                            "01:02:03.04,01:02:05.00\nLate cue\n\n";
    const QList<QByteArray> events = {"0:00:01.00,0:00:04.00,Default,,0,0,0,,First\\Ncue",
                                      "0:00:05.00,0:00:07.50,Default,,0,0,0,,Second cue",
                                      "1:02:03.04,1:02:05.00,Default,,0,0,0,,Late cue"};
    const struct
    {
        const char *name;
        QByteArray bytes;
        QList<QByteArray> events; // empty: handed on as they are
    } cases[] = {
        {"viewer.sub", information + cues, events},
        {"no information.sub", cues, events},
        {"marked crlf.sub", "\xEF\xBB\xBF" + QByteArray(information + cues).replace("\n", "\r\n"), events},
        {"latin1.sub", information + "00:00:01.00,00:00:02.00\nCaf\xE9\n\n00:00:03.00,00:00:04.00\nCr\xE8me\n", {"0:00:01.00,0:00:02.00,Default,,0,0,0,,Caf\xC3\xA9", "0:00:03.00,0:00:04.00,Default,,0,0,0,,Cr\xC3\xA8me"}},
        {"viewer one.sub", "******** START SCRIPT ********\n[00:00:01]\nFirst\n[00:00:04]\n\n[00:00:05]\nSecond\n[00:00:07]\n", {}},
        {"micro.sub", "{1}{1}25.000\n{25}{100}First|cue\n{125}{175}Second cue\n", {}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, QString::fromLatin1(c.name), [&](QFile &f) { f.write(c.bytes); });
        QByteArray judged;
        const SubtitleFileCheck::Result result = SubtitleFileCheck::check(path, &judged);
        ASSERT_TRUE(result.ok()) << qPrintable(result.reason);
        if (c.events.isEmpty()) {
            EXPECT_EQ(judged, c.bytes);
            continue;
        }
        ASSERT_TRUE(judged.startsWith("[Script Info]")) << judged.left(200).constData();
        QList<QByteArray> dialogues;
        for (const QByteArray &line : judged.split('\n'))
            if (line.startsWith("Dialogue: 0,"))
                dialogues << line.mid(int(qstrlen("Dialogue: 0,")));
        EXPECT_EQ(dialogues, c.events);
    }
}
// A track read elsewhere (a video's own) is held to the same bounds, named as the caller names it.
TEST(SubtitleFileCheck, ATrackOfCuesKeepsTheSameBounds)
{
    using V = SubtitleFileCheck::Verdict;
    using Cue = SubtitleFileCheck::Cue;
    const auto same = [](int n, Cue cue) { return QList<Cue>(n, cue); };
    QList<Cue> inTurn;
    for (int i = 0; i < 5000; ++i)
        inTurn.append({i * 1000, i * 1000 + 900, 40});
    const struct
    {
        const char *name;
        QList<Cue> cues;
        qint64 total;
        V verdict;
        QString words;
        bool text = true;
    } cases[] = {
        {"20,000 at once", same(20000, {500, 115000, 30}), 20000, V::TooManyAtOnce,
         QStringLiteral("at 00:00:00 it shows more than 200 subtitles at once")},
        {"more than may be, fewer read", same(10, {0, 1000, 10}), SubtitleFileCheck::MaxCues + 1, V::TooManyCues,
         QStringLiteral("it holds more than 100000 subtitles")},
        {"one cue of a megabyte", same(1, {61000, 62000, 1 << 20}), 1, V::CueTooLong,
         QStringLiteral("the subtitle at 00:01:01 holds more than 16 KB of text")},
        {"a heavy moment", same(4, {3000, 9000, 5000}), 4, V::MomentTooLong,
         QStringLiteral("at 00:00:03 the subtitles shown at once hold more than 16 KB of text")},
        {"one after another", inTurn, inTurn.size(), V::Ok, {}},
        {"as many at once as may be", same(int(SubtitleFileCheck::MaxCuesAtOnce), {0, 1000, 10}), 200, V::Ok, {}},
        // Pictures are drawn, not laid out: their size is no text.
        {"pictures of a megabyte", same(4, {3000, 9000, 1 << 20}), 4, V::Ok, {}, false},
        {"pictures crowding", same(201, {3000, 9000, 10}), 201, V::TooManyAtOnce,
         QStringLiteral("at 00:00:03 it shows more than 200 subtitles at once"), false},
    };
    for (const auto &c : cases) {
        const SubtitleFileCheck::Result r = SubtitleFileCheck::checkCues(QStringLiteral("clip.mkv, track 1"), c.cues, c.total, c.text);
        EXPECT_EQ(r.verdict, c.verdict) << c.name << ": " << r.reason.toStdString();
        if (c.verdict == V::Ok)
            continue;
        EXPECT_EQ(r.reason, QStringLiteral("The subtitles \"clip.mkv, track 1\" are not shown: %1.").arg(c.words)) << c.name;
    }
}

// A FIFO under a subtitle's name is refused at once instead of blocking the player.
TEST(SubtitleFileCheck, AFifoIsRefusedWithoutBlocking)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("movie.srt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const SubtitleFileCheck::Result r = SubtitleFileCheck::check(fifo);
    EXPECT_EQ(r.verdict, SubtitleFileCheck::Verdict::Unreadable);
    EXPECT_TRUE(r.reason.contains(QStringLiteral("a FIFO"))) << r.reason.toStdString();
}
