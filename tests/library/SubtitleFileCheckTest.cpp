#include "library/SubtitleFileCheck.h"

#include <QFile>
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

void cues(QFile &f, int count, const QByteArray &text, bool vtt = false)
{
    if (vtt)
        f.write("WEBVTT\n\n");
    const char sep = vtt ? '.' : ',';
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        const int s = i % 3600;
        const QByteArray at = QString::asprintf("00:%02d:%02d%c", s / 60, s % 60, sep).toLatin1();
        chunk += QByteArray::number(i + 1) + '\n' + at + "000 --> " + at + "500\n" + text + "\n\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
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
         V::CueTooLong, "the subtitle starting at line 2 holds more than 16 KB of text"},
        // A WebVTT cue of one line of a megabyte.
        {writeFile(dir, "long-line.vtt",
                   [&](QFile &f) {
                       f.write("WEBVTT\n\n00:00:01.000 --> 00:00:09.000\n");
                       f.write(QByteArray(1 << 20, 'y') + '\n');
                   }),
         V::LineTooLong, "line 4 is longer than 16 KB"},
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
                       for (int i = 0; i < 3000; ++i)
                           f.write("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\r\n");
                   }),
         V::Ok,
         {}},
        {writeFile(dir, "empty.srt", [](QFile &) {}), V::Ok, {}},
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
