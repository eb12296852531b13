// The subtitle window as a user meets it, on a private X server with a window manager: a name
// typed with Return is taken only when the player can read it as subtitles; any other file is
// named in a box with why, and the window stays for another choice.
#include "converter/EncodeOpenPanel.h"

#include "support/BoxesOnScreen.h"
#include "support/FileWindowWalk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace FileWindowWalk;

TEST(SubtitlePanelWalk, ATypedFileIsTakenOnlyAsSubtitlesTheRestNamedWithWhy)
{
    if (const QString why = notOnScreen(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << name;
    };
    write("film.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    write("empty.srt", {});
    write("picture.srt", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(200, '\0'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.srt")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.srt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.srt")));
    ASSERT_TRUE(QFile::link(path("gone.srt"), path("dangling.srt")));

    const struct
    {
        const char *name;
        QString said; // empty: taken
    } cases[] = {
        {"empty.srt", QStringLiteral("empty.srt \u2014 an empty file")},
        {"picture.srt", QStringLiteral("picture.srt \u2014 not a subtitle file the player can read")},
        {"pipe.srt", QStringLiteral("pipe.srt \u2014 not a file")},
        {"zero.srt", QStringLiteral("zero.srt \u2014 not a file")},
        {"dangling.srt", QStringLiteral("dangling.srt \u2014 a link to nothing")},
        {"film.srt", QString()},
    };
    XFakeInput input;
    BoxesOnScreen boxes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EncodeOpenPanel panel;
        int result = -1;
        panel.beginSheetForDirectory(dir.path(), QString(), {}, nullptr, [&](int r) { result = r; });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isVisible(); }, 20000));
        // Where it stands is the same for each name: looked at once.
        if (&c == cases) {
            EXPECT_EQ(fitProblem(&panel), "");
        }
        ASSERT_TRUE(hasKeys(input, &panel)) << "the window never had the keys";
        const qsizetype seen = boxes.seen().size();
        ASSERT_TRUE(typeName(input, &panel, QLatin1String(c.name)));
        if (c.said.isEmpty()) {
            EXPECT_TRUE(closes(&panel)) << "Return did not take the subtitles";
            EXPECT_EQ(result, int(QDialog::Accepted));
            EXPECT_EQ(panel.selectedFiles(), QStringList{path(c.name)});
            EXPECT_EQ(boxes.seen().size(), seen) << qPrintable(boxes.seen().value(seen).note);
            continue;
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return boxes.seen().size() > seen; }, 20000)) << "the refusal was not said";
        TestEnvironment::drainPostedEvents();
        EXPECT_EQ(boxes.seen().size(), seen + 1) << "said more than once for one Return";
        const BoxesOnScreen::Seen &box = boxes.seen().at(seen);
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.message, QStringLiteral("This file cannot be loaded as subtitles:"));
        EXPECT_EQ(box.note, c.said);
        EXPECT_EQ(box.missingGlyphs, QString());
        EXPECT_TRUE(panel.isVisible()) << "the window went without subtitles";
        EXPECT_EQ(result, -1);
        // The keys come back to it once the manager has closed the box.
        EXPECT_TRUE(hasKeys(input, &panel));
        key(input, KeyEscape);
        EXPECT_TRUE(closes(&panel));
        EXPECT_EQ(result, int(QDialog::Rejected));
    }

    // A folder opens, as in every file window: nothing is taken and nothing is said.
    EncodeOpenPanel panel;
    panel.beginSheetForDirectory(dir.path(), QString(), {}, nullptr);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isVisible(); }, 20000));
    ASSERT_TRUE(hasKeys(input, &panel));
    const qsizetype seen = boxes.seen().size();
    ASSERT_TRUE(typeName(input, &panel, QStringLiteral("folder.srt")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.directory().absolutePath() == path("folder.srt"); }, 20000));
    TestEnvironment::drainPostedEvents();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(boxes.seen().size(), seen);
    key(input, KeyEscape);
    EXPECT_TRUE(closes(&panel));
}
