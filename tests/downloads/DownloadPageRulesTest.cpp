// Address rules, the paste guard, content decisions, row texts and button matrices, the
// taskbar progress, the options dialog's helpers and its cache.
#include "controls/ElidedLabel.h"
#include "downloads/DockProgress.h"
#include "downloads/DownloadContentRules.h"
#include "downloads/DownloadURLRules.h"
#include "downloads/MTDockIconContentView.h"
#include "shell/GolobFunDesktop.h"
#include "downloads/MediaOptionsWndCtrl.h"
#include "downloads/PasteClickGuard.h"
#include "downloads/PasteURLWndCtrl.h"
#include "downloads/ReelgrabingUI.h"
#include "downloads/TurboAminWindowCtrl.h"
#include "downloads/VideoInfosCache.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// formatMutiURL -------------------------------------------------------------------------------------

TEST(DownloadURLRules, FormatMutiURLTable)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"http://a.com/x", "http://a.com/x"},
        {"HTTPS://A.com/x", "HTTPS://A.com/x"},
        {"WWW.youtube.com/watch?v=1", "http://WWW.youtube.com/watch?v=1"},
        {"http://a.com/1\nhttp://b.com/2", "http://a.com/1"},
        {"ftp://a.com/file", ""},
        {"http:/", ""},
        {"http://", "http://"},
        {"", ""},
        {"www", ""},
        {"javascript:alert(1)", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DownloadURLRules::formatMutiURL(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DownloadURLRules, PasteRoadTable)
{
    struct Case { const char *clipboard; const char *queued; };
    const Case cases[] = {
        {"  WWW.youtube.com/watch?v=abc  \n", "http://WWW.youtube.com/watch?v=abc"},
        {"https://a.com/one\nhttps://b.com/two", "https://a.com/one"},
        {"https://a.com/a b#frag", "https://a.com/a%20b#frag"},
        {"https://a.com/%E4%BD%A0", "https://a.com/%E4%BD%A0"},
        {"https://a.com/\xe4\xbd\xa0", "https://a.com/%E4%BD%A0"},
        {"http://a", ""},        // 8 characters
        {"http://ab", "http://ab"}, // 9 characters
        {"ftp://files.example.com/x", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(document.cookie)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"http://", ""},
        {"https://", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DownloadURLRules::pastedAddress(QString::fromUtf8(c.clipboard)), QString::fromUtf8(c.queued))
            << c.clipboard;
}

TEST(DownloadURLRules, DropRoadKeepsTheAddressUnescapedAndRefusesOtherSchemes)
{
    EXPECT_EQ(DownloadURLRules::droppedAddress(QStringLiteral("https://a.com/a b")), QStringLiteral("https://a.com/a b"));
    EXPECT_EQ(DownloadURLRules::droppedAddress(QStringLiteral("http://a")), QString());
    EXPECT_EQ(DownloadURLRules::droppedAddress(QStringLiteral("ftp://a.com/x")), QString());
    EXPECT_EQ(DownloadURLRules::droppedAddress(QStringLiteral("file:///home/u/x.mp4")), QString());
    EXPECT_EQ(DownloadURLRules::droppedAddress(QStringLiteral("www.a.com/v")), QStringLiteral("http://www.a.com/v"));
}

// A text file dropped where addresses are queued gives the addresses of its lines, each once in
// its order, whatever breaks the lines and whatever encoding marks the file; a line of another
// kind of address (or one too long) is named by file and line, a line of other words passed by.
// A file that is not text, too large, empty or not a file gives none, with why; a FIFO is never
// opened (the read would wait for a writer).
TEST(DownloadURLRules, ADroppedFileIsReadAsAListOfAddresses)
{
    // Each case's file is written into this folder under its own name, so the reasons that quote
    // the file name can be checked word for word.
    const QString folder = TestEnvironment::home() + QStringLiteral("/address-files");
    QDir().mkpath(folder);
    // The prefix is 27 characters, so this line is 9,027 characters long, which is the figure the
    // others.txt case expects in its refusal.
    const QString longAddress = QStringLiteral("https://videos.example.com/") + QString(9000, u'x');
    // FF FE is the little-endian UTF-16 byte order mark. The text's 16-bit units are appended as
    // they lie in memory, two bytes per unit, with CRLF line ends.
    QByteArray utf16 = QByteArray("\xff\xfe");
    const QString utf16Text = QStringLiteral("https://videos.example.com/wide-1\r\nhttps://videos.example.com/wide-2\r\n");
    utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    // addresses lists the addresses taken, in file order. notTaken names each refused address line
    // as "file, line N — reason". why is empty when at least one address is taken, and otherwise
    // gives the reason the whole file was refused.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QStringList addresses;
        QStringList notTaken;
        QString why;
    } cases[] = {
        {"three.txt", "https://videos.example.com/1\nhttps://videos.example.com/2\nhttps://videos.example.com/3\n", {QStringLiteral("https://videos.example.com/1"), QStringLiteral("https://videos.example.com/2"), QStringLiteral("https://videos.example.com/3")}, {}, {}},
        {"notes.txt", "My films\r\n\r\n  www.example.com/watch?v=a  \r\nhttps://videos.example.com/a b\u2028https://videos.example.com/1\nhttps://videos.example.com/1\n", {QStringLiteral("http://www.example.com/watch?v=a"), QStringLiteral("https://videos.example.com/a%20b"), QStringLiteral("https://videos.example.com/1")}, {}, {}},
        {"others.txt", ("ftp://files.example.com/v.mp4\nhttps://videos.example.com/ok\n" + longAddress + "\nfile:///etc/passwd\n").toUtf8(), {QStringLiteral("https://videos.example.com/ok")}, {QStringLiteral("others.txt, line 1 \u2014 not the address of a web page"), QStringLiteral("others.txt, line 3 \u2014 it is 9,027 characters long; an address may be at most 8,192"), QStringLiteral("others.txt, line 4 \u2014 not the address of a web page")}, {}},
        {"wide.txt", utf16, {QStringLiteral("https://videos.example.com/wide-1"), QStringLiteral("https://videos.example.com/wide-2")}, {}, {}},
        {"only-ftp.txt", "ftp://files.example.com/v.mp4\n", {}, {QStringLiteral("only-ftp.txt, line 1 \u2014 not the address of a web page")}, QStringLiteral("a list with no address of a web page in it")},
        {"prose.txt", "a shopping list\nmilk\n", {}, {}, QStringLiteral("a file on this computer, not the address of a web page")},
        {"picture.txt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDRhttps://videos.example.com/x", 44), {}, {}, QStringLiteral("a file on this computer, not the address of a web page")},
        {"latin1.txt", "https://videos.example.com/caf\xe9\n", {}, {}, QStringLiteral("a file on this computer, not the address of a web page")},
        {"huge.txt", QByteArray(1024 * 1024 + 1, 'a').replace(0, 8, "https://"), {}, {}, QStringLiteral("a file of 1.0 MB; a list of addresses is read up to 1 MB")},
        {"empty.txt", QByteArray(), {}, {}, QStringLiteral("an empty file")},
        {"live.m3u8", "#EXTM3U\nhttps://videos.example.com/a.ts\n", {}, {}, QStringLiteral("a playlist saved on this computer, not the address of a web page")},
    };
    // In notes.txt a prose line and a blank line are passed over, a U+2028 separator splits a
    // line, and the repeated address is kept once. latin1.txt is refused whole because its one
    // non-ASCII byte is not valid UTF-8. live.m3u8 is refused for its kind, even though it holds
    // an address.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u'/' + QString::fromLatin1(c.name);
        // ASSERT stops the loop here, so a case whose file could not be written is never read.
        ASSERT_TRUE(TestEnvironment::writeFile(path, c.bytes));
        const DownloadURLRules::AddressFile read = DownloadURLRules::readAddressFile(path);
        EXPECT_EQ(read.addresses, c.addresses);
        EXPECT_EQ(read.notTaken, c.notTaken);
        EXPECT_EQ(read.why, c.why);
        // droppedFileReason must give the same reason that readAddressFile puts in why, for every
        // case.
        EXPECT_EQ(DownloadURLRules::droppedFileReason(path), c.why);
    }
    const QString fifo = folder + QStringLiteral("/pipe.txt");
    // mkfifo fails if the path already exists, so this ASSERT also stops the test when a pipe is
    // left over at this name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(DownloadURLRules::readAddressFile(fifo).why, QStringLiteral("not a file"));
    // A folder and a missing path each get their own reason, distinct from a FIFO's "not a file".
    EXPECT_EQ(DownloadURLRules::readAddressFile(folder).why, QStringLiteral("a folder, not the address of a web page"));
    EXPECT_EQ(DownloadURLRules::readAddressFile(folder + QStringLiteral("/gone.txt")).why, QStringLiteral("not found"));
}

TEST(PasteURLWindow, AcceptsOnlyWebAddressesOfNineCharactersOrMore)
{
    PasteURLWndCtrl window;
    // An ftp address shows the invalid label and leaves the result at 0.
    window.setURL(QStringLiteral("ftp://x.com/a"));
    window.clickDownload();
    EXPECT_TRUE(window.isInvalidLabelShown());
    EXPECT_EQ(window.result(), 0);
    // A www address is accepted like the paste rules accept it, and the window's result becomes 1.
    window.setURL(QStringLiteral("www.a.com/v"));
    window.clickDownload();
    EXPECT_EQ(window.result(), 1);
}

// Paste guard ------------------------------------------------------------------------------------------

struct ManualClock : dispatch::Clock
{
    // The time in milliseconds, set directly by the test. Nothing advances it on its own.
    qint64 now = 0;
    qint64 nowMs() const override { return now; }
};

TEST(PasteClickGuard, DropsClicksWithin800msOfTheLastAcceptedOne)
{
    ManualClock clock;
    // The fake clock is installed for all code that reads dispatch::Clock, so it is removed at the
    // end of the test. Otherwise code run afterwards would read a frozen time.
    dispatch::Clock::setForTesting(&clock);
    struct Step { qint64 at; bool accepted; };
    // Relative to the last accepted click: 500 ms is dropped, 800 ms accepted.
    const Step steps[] = {{10'000, true}, {10'500, false}, {10'800, true}, {11'599, false}, {11'600, true}};
    PasteClickGuard guard;
    for (const Step &s : steps) {
        clock.now = s.at;
        EXPECT_EQ(guard.accept(), s.accepted) << s.at;
    }
    // The tick counter wraps at 32 bits; the unsigned difference still measures the gap.
    clock.now = 0xFFFFFF00LL;
    // A fresh guard has no earlier click, so its first click is accepted whatever the clock reads.
    PasteClickGuard wrapping;
    EXPECT_TRUE(wrapping.accept());
    clock.now = 0x100000000LL + 0x100; // 512 ms later, past the wrap
    EXPECT_FALSE(wrapping.accept());
    // The gap is measured from 0xFFFFFF00, the last accepted click, because the click at 512 ms
    // was dropped. The difference is 0x500, which is 1280 ms.
    clock.now = 0x100000000LL + 0x400; // 1280 ms later
    EXPECT_TRUE(wrapping.accept());
    dispatch::Clock::setForTesting(nullptr);
}

// Content decisions --------------------------------------------------------------------------------------

TEST(DownloadContentRules, ContentsTable)
{
    using DownloadContentRules::OptionsChoice;
    using DownloadContentRules::Settings;
    // The YouTube address is needed for the dialog to open. The other address never opens it, even
    // with options asked.
    const QString yt = QStringLiteral("https://www.youtube.com/watch?v=abc");
    const QString other = QStringLiteral("https://videos.example.com/v/1");
    Settings none;
    Settings autoAudio;
    // autoAudio turns on automatic audio with French captions. convert adds download-then-convert
    // mode, and convertNoCaptions drops the captions again.
    autoAudio.youTubeAutoDownloadMode = true;
    autoAudio.desiredFormatIsAudio = true;
    autoAudio.autoDownloadCaptions = true;
    autoAudio.defaultSubtitleCode = QStringLiteral("fr");
    Settings convert = autoAudio;
    convert.downAndConvertOneMode = true;
    Settings convertNoCaptions = convert;
    convertNoCaptions.autoDownloadCaptions = false;

    struct Case
    {
        const char *name;
        int classification;
        QString url;
        QVariantMap params;
        bool options;
        Settings settings;
        // Both fields are optional: no dialog means opening it fails the case, and no expected map
        // means taskParams must refuse.
        std::optional<OptionsChoice> dialog; // nothing: the dialog must not open
        std::optional<QVariantMap> expected;
    };
    // The first field is 1 in every chosen row and 0 in the cancelled one. The audio row carries
    // quality 0 and the mp3 format.
    const OptionsChoice video720{1, 720, QStringLiteral("mp4v"), QStringLiteral("en")};
    const OptionsChoice video720NoSubs{1, 720, QStringLiteral("mp4v"), QString()};
    const OptionsChoice audio{1, 0, QStringLiteral("mp3"), QString()};
    const OptionsChoice cancelled{0, 0, {}, {}};
    // The Contents values add up in these rows: play list 16 with the caller's 4 gives 20, and 2
    // with a subtitle code gives 10. Auto audio gives 4 and drops its French captions.
    // Classification 0 refuses without asking. The youtu.be short link opens the dialog too.
    const Case cases[] = {
        {"non-YouTube page with options", 2, other, {}, true, none, std::nullopt, QVariantMap{{"Contents", 2}}},
        {"caller contents kept", 2, other, {{"Contents", 4}}, false, none, std::nullopt, QVariantMap{{"Contents", 4}}},
        {"YouTube without options", 2, yt, {}, false, none, std::nullopt, QVariantMap{{"Contents", 2}}},
        {"play list with audio", 16, yt, {{"Contents", 4}}, true, none, std::nullopt, QVariantMap{{"Contents", 20}}},
        {"play list plain", 16, yt, {}, true, none, std::nullopt, QVariantMap{{"Contents", 16}}},
        {"refused", 0, other, {}, true, none, std::nullopt, std::nullopt},
        {"auto audio, no subtitles", 2, yt, {}, true, autoAudio, std::nullopt, QVariantMap{{"Contents", 4}}},
        {"download then convert with captions", 2, yt, {}, true, convert, std::nullopt,
         QVariantMap{{"Contents", 10}, {"SubtitleCode", "fr"}}},
        {"download then convert without captions", 2, yt, {}, true, convertNoCaptions, std::nullopt,
         QVariantMap{{"Contents", 2}}},
        {"dialog video with subtitles", 2, yt, {}, true, none, video720,
         QVariantMap{{"Contents", 10}, {"Quality", 720}, {"Format", "mp4v"}, {"SubtitleCode", "en"}}},
        {"dialog video, subtitles off", 2, yt, {}, true, none, video720NoSubs,
         QVariantMap{{"Contents", 2}, {"Quality", 720}, {"Format", "mp4v"}}},
        {"dialog audio", 2, yt, {}, true, none, audio, QVariantMap{{"Contents", 4}}},
        {"dialog cancelled", 2, yt, {}, true, none, cancelled, std::nullopt},
        {"short link is YouTube", 2, QStringLiteral("https://youtu.be/abc"), {}, true, none, cancelled, std::nullopt},
    };
    for (const Case &c : cases) {
        bool opened = false;
        // The lambda records whether the dialog was asked for and returns the case's choice. When
        // a case forbids the dialog, value_or still returns a default, so the opened check below
        // reports the call instead of the test crashing.
        auto dialog = [&](const QString &, const QString &) {
            opened = true;
            return c.dialog.value_or(OptionsChoice{});
        };
        const auto got = DownloadContentRules::taskParams(c.classification, c.url, c.params, c.options, c.settings, dialog);
        EXPECT_EQ(opened, c.dialog.has_value()) << c.name;
        // ASSERT here keeps the dereferences of got and expected below from running when either
        // one is empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->value("Contents").toInt(), c.expected->value("Contents").toInt()) << c.name;
        // Checking contains as well as value catches a key that is present in only one map, even
        // when its text would compare equal.
        for (const char *key : {"Quality", "Format", "SubtitleCode"}) {
            EXPECT_EQ(got->contains(key), c.expected->contains(key)) << c.name << " " << key;
            EXPECT_EQ(got->value(key).toString(), c.expected->value(key).toString()) << c.name << " " << key;
        }
    }
}

// Row texts and button matrices ---------------------------------------------------------------------------

TEST(ReelgrabingUI, ButtonMatricesOfRowAndActionView)
{
    using B = ReelgrabingUI::ButtonStates;
    // U stands for "no state given". Only status 10 uses it, and there the action view still fixes
    // retry to off.
    const std::optional<bool> Y = true, N = false, U = std::nullopt;
    // delete, pause, retry, resume, stop
    const B row[] = {{Y, Y, N, N, Y}, {Y, Y, N, N, Y}, {Y, N, N, Y, N}, {Y, N, Y, N, N}, {Y, Y, N, N, N},
                     {Y, Y, N, N, N}, {Y, N, N, Y, N}, {Y, N, Y, N, N}, {N, N, N, N, N}, {N, N, N, N, N},
                     {U, U, U, U, U}};
    const B action[] = {{Y, N, N, N, Y}, {Y, N, N, N, Y}, {Y, N, Y, N, N}, {Y, N, N, N, N}, {Y, Y, N, N, N},
                        {Y, Y, N, N, N}, {Y, N, N, Y, N}, {Y, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, N},
                        {U, U, N, U, U}};
    // The loop runs over statuses 0 to 10 inclusive, matching the eleven rows of each table.
    for (int status = 0; status <= 10; ++status) {
        EXPECT_EQ(ReelgrabingUI::rowButtonsForStatus(status), row[status]) << "row, status " << status;
        EXPECT_EQ(ReelgrabingUI::actionButtonsForStatus(status), action[status]) << "action, status " << status;
    }
}

TEST(ReelgrabingUI, SizesTimesAndPercents)
{
    // A finished task (100 of 100) and a zero speed both give empty text, so no time is shown and
    // nothing is divided by zero.
    EXPECT_EQ(ReelgrabingUI::remainTimeWithSpeed(100, 100, 10), QString());
    EXPECT_EQ(ReelgrabingUI::remainTimeWithSpeed(0, 100, 0), QString());
    EXPECT_FALSE(ReelgrabingUI::remainTimeWithSpeed(0, 100'000, 1000).isEmpty());
    // 1,500 bytes show as 1.5 KB and 2,000,000 as 2.0 MB, so the units are powers of 1000.
    EXPECT_EQ(ReelgrabingUI::downloadedSizeOfMediaSize(1'500, 2'000'000), QStringLiteral("1.5 KB of 2.0 MB"));
    // A total of 0 gives 0 rather than a division result, and 500 of 200 is capped at 100.
    EXPECT_EQ(ReelgrabingUI::percentOf(50, 0), 0.0);
    EXPECT_EQ(ReelgrabingUI::percentOf(50, 200), 25.0);
    EXPECT_EQ(ReelgrabingUI::percentOf(500, 200), 100.0);
    for (int s : {0, 1, 4, 5})
        EXPECT_TRUE(ReelgrabingUI::isRuning(s)) << s;
    for (int s : {2, 3, 6, 7, 8, 9})
        EXPECT_FALSE(ReelgrabingUI::isRuning(s)) << s;
}

// Taskbar progress ----------------------------------------------------------------------------------------

TEST(DockProgress, SummaryTable)
{
    using DockProgress::Summary;
    using DockProgress::TaskState;
    // A TaskState is status, done and total. A Summary is progress, count, failedCount and
    // activeCount.
    struct Case { const char *name; QList<TaskState> tasks; Summary expected; };
    // Progress is the mean of done/total over active tasks, with a total of 0 counting as 0. (0 +
    // 50/100) / 2 gives 0.25, and 25 and 75 percent give 0.5. Statuses 3 and 7 count as failed
    // here.
    const Case cases[] = {
        {"empty", {}, {0.0, 0, 0, 0}},
        {"25 and 75 percent", {{5, 25, 100}, {5, 75, 100}}, {0.5, 2, 0, 2}},
        {"one failed", {{7, 10, 100}}, {0.0, 0, 1, 0}},
        {"unknown size counts as not started", {{5, 1000, 0}, {6, 50, 100}}, {0.25, 2, 0, 2}},
        {"finished and waiting count for nothing but the total", {{9, 0, 0}, {4, 0, 0}, {0, 0, 0}}, {0.0, 3, 0, 1}},
        {"failed beside active", {{3, 0, 0}, {5, 100, 100}}, {1.0, 2, 1, 1}},
    };
    for (const Case &c : cases) {
        const Summary s = DockProgress::summarize(c.tasks);
        // The empty list has no active task to divide by. It must still give 0, not NaN.
        EXPECT_FALSE(std::isnan(s.progress)) << c.name;
        EXPECT_DOUBLE_EQ(s.progress, c.expected.progress) << c.name;
        EXPECT_EQ(s.count, c.expected.count) << c.name;
        EXPECT_EQ(s.failedCount, c.expected.failedCount) << c.name;
        EXPECT_EQ(s.activeCount, c.expected.activeCount) << c.name;
    }
}

TEST(MTDockIconContentView, DrawsTheBareIconWithoutCountAndTheQuarterPieAtOneQuarter)
{
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 0, 200));
    // The arguments here are a progress of 0.9 and a count of 0. With no count the image comes
    // back unchanged, which the pixel-for-pixel comparison checks.
    MTDockIconContentView view(icon, 0.9f, 0);
    EXPECT_EQ(view.renderImage(QSize(128, 128)), icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    view.setProgress(0.25f, 2);
    const QImage drawn = view.renderImage(QSize(128, 128));
    // Disc centre (0.8 W - 2, H - 0.2 H - 2), radius 0.2 W: a point up-right of the centre is in
    // the pie (twelve to three o'clock), one down-left is the grey disc.
    const QPointF c(0.8 * 128 - 2, 128 - (0.2 * 128 + 2));
    const QColor green = drawn.pixelColor(QPoint(int(c.x() + 12), int(c.y() - 12)));
    const QColor grey = drawn.pixelColor(QPoint(int(c.x() - 12), int(c.y() + 12)));
    EXPECT_NEAR(green.redF(), 0.59, 0.02);
    EXPECT_NEAR(green.greenF(), 0.85, 0.02);
    EXPECT_NEAR(grey.redF(), 0.9, 0.02);
    EXPECT_NEAR(grey.blueF(), 0.9, 0.02);
}

// The tile is the application's own icon; from 1000 downloads "999+" has its "+" raised, and
// the ring stands over its shadow, which falls below it.
TEST(MTDockIconContentView, TheAppsIconARaisedPlusAndTheRingsShadow)
{
    // The default tile must be the same image as the application icon at 256 pixels.
    const QImage own = MTDockIconContentView::defaultIconImage();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own, GolobFunDesktop::applicationIconImage(256));

    // A transparent tile means the only dark pixels found come from the drawn number.
    QImage clear(128, 128, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // Rows of dark ink in the number's place, per column group from the left.
    const auto ink = [&](int count) {
        MTDockIconContentView view(clear, 0, count);
        const QImage drawn = view.renderImage(QSize(128, 128));
        QList<QPair<int, int>> columns; // x, lowest dark row
        for (int x = 70; x < 128; ++x) {
            int lowest = -1;
            for (int y = 70; y < 128; ++y) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() < 90 && c.green() < 90 && c.blue() < 90)
                    lowest = y;
            }
            if (lowest >= 0)
                columns.append({x, lowest});
        }
        return columns;
    };
    const auto capped = ink(1000);
    ASSERT_FALSE(capped.isEmpty());
    // The last run of inked columns is the "+": its foot stands above the digits' baseline.
    int split = capped.size() - 1;
    while (split > 0 && capped[split - 1].first == capped[split].first - 1)
        --split;
    ASSERT_GT(split, 0) << "no gap between the digits and the +";
    // A larger y is lower on the image, so each foot is the largest lowest row within its group.
    int digitsFoot = 0, plusFoot = 0;
    for (int i = 0; i < capped.size(); ++i) {
        int &foot = i < split ? digitsFoot : plusFoot;
        foot = std::max(foot, capped[i].second);
    }
    EXPECT_LE(plusFoot, digitsFoot - 3) << "the + is not raised";

    // The shadow falls one point down: ink below the ring's foot, none as far above its top.
    MTDockIconContentView view(clear, 0.5f, 3);
    const QImage drawn = view.renderImage(QSize(128, 128));
    // The ring's box is x 73.8, y 74.8, width 51.2 and height 50.2, so its bottom is at 125. The
    // probes read rows 127 and 71.
    const QRectF ring(0.6 * 128 - 3, 128 - 3 - (0.4 * 128 - 1), 0.4 * 128, 0.4 * 128 - 1);
    const int x = int(ring.center().x());
    EXPECT_GT(drawn.pixelColor(x, int(ring.bottom()) + 2).alpha(), 0) << "no shadow under the ring";
    EXPECT_EQ(drawn.pixelColor(x, int(ring.top()) - 3).alpha(), 0);
}

TEST(TurboAminWindow, TurnOnOnlyAfterTheLastFrameAndClosingAnswersZero)
{
    TurboAminWindowCtrl window;
    // While the animation runs, Turn On is disabled, and a click on it leaves the result at 0.
    window.startAnimation(QRect());
    EXPECT_FALSE(window.isTurnOnEnabled());
    window.clickTurbo();
    EXPECT_EQ(window.result(), 0);
    // Stepping through every frame from FirstFrame to LastFrame is not enough. Only the step after
    // the last frame enables the button and stops the animation.
    for (int i = TurboAminWindowCtrl::FirstFrame; i <= TurboAminWindowCtrl::LastFrame; ++i)
        window.updateConnectingImage();
    EXPECT_FALSE(window.isTurnOnEnabled());
    window.updateConnectingImage();
    EXPECT_TRUE(window.isTurnOnEnabled());
    EXPECT_FALSE(window.isAnimating());
    window.clickTurbo();
    EXPECT_EQ(window.result(), 1);

    TurboAminWindowCtrl closing;
    // showTurboWindow blocks until the window closes. The timer rejects it after 100 ms, and the
    // rejection must come back as 0.
    QTimer::singleShot(100, &closing, [&] { closing.reject(); });
    EXPECT_EQ(closing.showTurboWindow(QRect()), 0);
}

// Options dialog -------------------------------------------------------------------------------------------

TEST(MediaOptions, PreselectionNearest720WithTheEarlierRowOnATie)
{
    struct Case { QStringList rows; int expected; };
    // For 1080 and 480, the 480 row is nearer to 720 (240 against 360), so row 1 is chosen. For
    // 1080 and 360 both are 360 away, so the tie goes to row 0. An empty list and a single row
    // both give 0.
    const Case cases[] = {{{"1080", "720", "480"}, 1}, {{"1080", "480"}, 1}, {{"1080", "360"}, 0}, {{}, 0}, {{"240"}, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(MediaOptionsWndCtrl::preselectedResolutionRow(c.rows), c.expected) << c.rows.join(',').toStdString();
}

TEST(MediaOptions, SniffResultKeepsTheFirstFormatOfAQualityAndSortsHighestFirst)
{
    QVOnlineVideoInfo info;
    info.setMediaTitle(QStringLiteral("Clip"));
    info.setDuration(100);
    // Two entries share quality 720 with different format codes, and one entry has quality 0.
    info.setMediaInfos({{0x6d703476, 720}, {0x77656264, 720}, {0x6d703476, 1080}, {0x77656264, 0}, {0x33677020, 480}});
    const QVariantMap result = MediaOptionsWndCtrl::resultFromSniff(info);
    // The result keys qualities as text and keeps the format code of the first 720 entry.
    EXPECT_EQ(result.value("720").toLongLong(), 0x6d703476);
    // The resolution list is sorted highest first and has no entry for quality 0.
    EXPECT_EQ(MediaOptionsWndCtrl::resolutionArrayFrom(result), (QStringList{"1080", "720", "480"}));
    EXPECT_EQ(MediaOptionsWndCtrl::formatName(0x6d703476), QStringLiteral("mp4v"));
    EXPECT_EQ(MediaOptionsWndCtrl::formatName(0x33677020), QStringLiteral("3gp"));
    EXPECT_EQ(MediaOptionsWndCtrl::displayFormatName(QStringLiteral("mp4v")), QStringLiteral("MP4"));
    EXPECT_EQ(MediaOptionsWndCtrl::audioSizeText(320, 100), QStringLiteral("3.9MB"));
    QVOnlineVideoInfo empty;
    empty.setMediaTitle(QStringLiteral("No media"));
    // Info that has a title but no media entries gives an empty result.
    EXPECT_TRUE(MediaOptionsWndCtrl::resultFromSniff(empty).isEmpty());
}

// 1080 and 720 share one format code. The default subtitle codes put "en" first, which the dialog
// test expects to be preselected.
QVOnlineVideoInfo sampleInfo(const QString &title, QStringList codes = {QStringLiteral("en"), QStringLiteral("fr")})
{
    QVOnlineVideoInfo info;
    info.setMediaTitle(title);
    info.setDuration(100);
    info.setMediaInfos({{0x6d703476, 1080}, {0x6d703476, 720}, {0x77656264, 480}});
    info.setSubtitleCodes(codes);
    return info;
}

TEST(MediaOptions, DialogPreselectsAnswersTheChoiceAndUsesTheCacheTheSecondTime)
{
    // Both dialogs use the same cache path and the same address, which is what lets the second
    // opening hit the cache.
    const QString cache = TestEnvironment::home() + QStringLiteral("/VideoInfos-dialog.plist");
    int sniffs = 0;
    auto open = [&](const QString &title) {
        auto dialog = std::make_unique<MediaOptionsWndCtrl>();
        dialog->setCachePath(cache);
        // The sniffer keeps sniffs by reference so the test can count its calls, and takes title
        // by value, since the lambda outlives this scope.
        dialog->setSniffer([&sniffs, title](const QString &, const QString &) {
            ++sniffs;
            return sampleInfo(title);
        });
        // The estimator is fixed, so size columns come out the same on each run.
        dialog->setSizeEstimator([](qint32 lines, qint64 s) { return qint64(lines) * s * 1000; });
        dialog->startLoading(QStringLiteral("https://www.youtube.com/watch?v=x"), QString());
        // Loading finishes later, so the test polls isLoaded for up to 5 seconds.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return dialog->isLoaded(); }, 5000));
        return dialog;
    };
    auto first = open(QStringLiteral("First"));
    // The rows are 1080, 720 and 480, so row 1 is the one nearest 720.
    EXPECT_EQ(first->tableViewCheckIndex(), 1); // 720
    EXPECT_EQ(first->getVideoResolution(), 720);
    EXPECT_EQ(first->getVideoFormat(), QStringLiteral("mp4v"));
    EXPECT_EQ(first->getSubtitleCode(), QStringLiteral("en"));
    first->setSubtitleWanted(false);
    EXPECT_EQ(first->getSubtitleCode(), QString()) << "subtitles off asks for none";
    // Choosing an audio row sets the resolution to -1 and the format to mp3, and clears the video
    // check index to -1.
    first->chooseAudioRow(0);
    EXPECT_EQ(first->getVideoResolution(), -1);
    EXPECT_EQ(first->getVideoFormat(), QStringLiteral("mp3"));
    EXPECT_EQ(first->tableViewCheckIndex(), -1);
    EXPECT_EQ(first->audioTable()->item(0, 3)->text(), QStringLiteral("3.9MB"));

    auto second = open(QStringLiteral("Second"));
    EXPECT_EQ(sniffs, 1) << "the second opening is served from the cache";
    // The second dialog's sniffer would have given "Second". It shows "First", the cached entry
    // stored by the first dialog.
    EXPECT_EQ(second->snifferVideo().value(VideoInfosCache::TitleKey).toString(), QStringLiteral("First"));
}

// A page's title of one long word with a tag: shown as text, ending in "…" with the whole
// title as tip, and the window stays as wide as it was, inside the screen.
TEST(MediaOptions, ALongTitleWithATagEndsInAnEllipsisInsideTheWindow)
{
    // The tag is followed by one 240-letter word with no space, so the label cannot wrap it and
    // must elide it.
    const QString title = QStringLiteral("<b>") + QStringLiteral("Abcdefghijklmnopqrstuvwx").repeated(10);
    MediaOptionsWndCtrl dialog;
    dialog.setCachePath(TestEnvironment::home() + QStringLiteral("/VideoInfos-title.plist"));
    dialog.setSniffer([title](const QString &, const QString &) { return sampleInfo(title); });
    dialog.setSizeEstimator([](qint32 lines, qint64 s) { return qint64(lines) * s * 1000; });
    // The window is shown before its width is read, so the width compared later is the laid-out
    // one.
    dialog.show();
    const int width = dialog.width();
    dialog.startLoading(QStringLiteral("https://www.youtube.com/watch?v=long"), QString());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return dialog.isLoaded(); }, 5000));
    // Draining posted events lets any layout work queued after loading run before the label and
    // widths are checked.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    auto *label = dialog.findChild<ElidedLabel *>();
    ASSERT_TRUE(label);
    // An empty problem string means the label shows the title either whole or elided, as the check
    // requires.
    EXPECT_EQ(WindowTexts::wholeOrElidedProblem(label, title).toStdString(), "");
    EXPECT_TRUE(label->isElided());
    EXPECT_EQ(WindowTexts::drawnText(label), label->shownText());
    EXPECT_EQ(dialog.width(), width);
    EXPECT_LE(dialog.frameGeometry().width(), dialog.screen()->availableGeometry().width());
    dialog.closeWindowWithCode(0);
}

TEST(MediaOptions, FailedSniffClosesWithMinusOneAndALateSniffDoesNotTouchAClosedDialog)
{
    MediaOptionsWndCtrl failing;
    failing.setCachePath(TestEnvironment::home() + QStringLiteral("/VideoInfos-fail.plist"));
    // The sniffer returns empty info, which counts as a failed sniff.
    failing.setSniffer([](const QString &, const QString &) { return QVOnlineVideoInfo(); });
    // 99 is a value that loadFinished is not expected to send, so the wait below ends only when
    // the signal has fired.
    int code = 99;
    QObject::connect(&failing, &MediaOptionsWndCtrl::loadFinished, [&](int c) { code = c; });
    failing.startLoading(QStringLiteral("https://www.youtube.com/watch?v=bad"), QString());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return code != 99; }, 5000));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(failing.result(), -1);

    std::atomic<bool> release{false};
    auto late = std::make_unique<MediaOptionsWndCtrl>();
    late->setCachePath(TestEnvironment::home() + QStringLiteral("/VideoInfos-late.plist"));
    // The sniffer blocks until release is set, holding the sniff open past the dialog's close and
    // destruction.
    late->setSniffer([&](const QString &, const QString &) {
        release.wait(false);
        return sampleInfo(QStringLiteral("Late"));
    });
    late->startLoading(QStringLiteral("https://www.youtube.com/watch?v=late"), QString());
    // The dialog is closed and destroyed while its sniff is still waiting.
    late->closeWindowWithCode(0);
    late.reset();
    release = true;
    release.notify_all();
    // The sniff is released, background work gets up to 5 s to finish, and queued events are
    // delivered. The test passes if none of this touches the destroyed dialog.
    dispatch::waitGlobal(5000);
    QCoreApplication::processEvents();
    SUCCEED();
}

// The cache holds the user's address history: by default it lives in the user's own private
// cache folder (0700, ours), never at a fixed name in the shared temporary folder.
TEST(VideoInfosCache, TheDefaultFileLivesInThePrivateCacheFolder)
{
    // This follows the XDG base directory rule: use XDG_CACHE_HOME when it is set, otherwise
    // ~/.cache.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString shared = QDir::tempPath() + QStringLiteral("/VideoInfos.plist");
    // The shared name may already exist from other runs, so the test checks that its existence is
    // unchanged rather than that it is absent.
    const bool sharedBefore = QFileInfo::exists(shared);
    VideoInfosCache cache;
    EXPECT_EQ(cache.path(), QDir::cleanPath(base + QStringLiteral("/fennixpro/VideoInfos.plist")));
    EXPECT_TRUE(cache.storeEntry(QStringLiteral("https://private.example/watch"),
                                 MediaOptionsWndCtrl::resultFromSniff(sampleInfo(QStringLiteral("Private")))));
    EXPECT_TRUE(QFileInfo(cache.path()).isFile());
    struct stat st{};
    // lstat does not follow links, so a symbolic link in place of the folder fails the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(cache.path()).absolutePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(QFileInfo::exists(shared), sharedBefore) << "nothing is written at the shared name";
}

TEST(VideoInfosCache, EntriesAreNeverReplacedAndBrokenFilesReadAsEmpty)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/VideoInfos-cache.plist");
    // An explicit path keeps this test's file apart from the default location.
    VideoInfosCache cache(path);
    const QVariantMap first = MediaOptionsWndCtrl::resultFromSniff(sampleInfo(QStringLiteral("A")));
    const QVariantMap second = MediaOptionsWndCtrl::resultFromSniff(sampleInfo(QStringLiteral("B")));
    EXPECT_TRUE(cache.storeEntry(QStringLiteral("u1"), first));
    // A second store under the same key is refused, and the first entry stays.
    EXPECT_FALSE(cache.storeEntry(QStringLiteral("u1"), second));
    EXPECT_EQ(cache.entryForURL(QStringLiteral("u1")).value(VideoInfosCache::TitleKey).toString(), QStringLiteral("A"));
    EXPECT_TRUE(cache.entryForURL(QStringLiteral("other")).isEmpty());

    struct Broken { const char *name; QByteArray bytes; };
    // The cases are a non-XML file, a non-dictionary root, an entry that is not a dictionary, an
    // entry with a title but no qualities, and a quality whose value is text.
    const Broken broken[] = {
        {"not xml", QByteArrayLiteral("\x00\x01garbage")},
        {"array root", PropertyList::toXml(QVariantList{1, 2})},
        {"entry not a dictionary", PropertyList::toXml(QVariantMap{{"u1", QStringLiteral("x")}})},
        {"entry without media", PropertyList::toXml(QVariantMap{{"u1", QVariantMap{{"MediaURLMediaTitle", "T"}}}})},
        {"format as text", PropertyList::toXml(QVariantMap{{"u1", QVariantMap{{"MediaURLMediaTitle", "T"}, {"720", "mp4v"}}}})},
    };
    for (const Broken &b : broken) {
        QFile f(path);
        // Truncate empties the file first, so the bytes of an earlier, longer case do not remain
        // after the new ones.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b.bytes);
        f.close();
        EXPECT_TRUE(cache.entryForURL(QStringLiteral("u1")).isEmpty()) << b.name;
    }
    // A malformed entry is no entry: a good result may take its place.
    EXPECT_TRUE(cache.storeEntry(QStringLiteral("u1"), first));
    // The good entry stored over the malformed one reads back with its title "A".
    EXPECT_EQ(cache.entryForURL(QStringLiteral("u1")).value(VideoInfosCache::TitleKey).toString(), QStringLiteral("A"));
}

} // namespace
