/*
 * Drives MediaLoaderController, which reads media files through an external tool speaking over a
 * named connection and turns the tool's reports into DownloadedItem objects for a delegate.
 * SheetRecorder and LoaderRecorder capture what the loader shows (begin, progress text, end,
 * alert) and what it reports. The sheet and delegate are set before a run starts; results arrive
 * asynchronously, so each test waits on the recorders. ScopedTool swaps the tool for scripts that
 * exit, crash, hang or only record how they were started, and several tests connect to the loader
 * themselves to send the tool's protocol messages.
 */
#include "ConverterFixtures.h"
#include "converter/MediaLoaderController.h"
#include "downloads/DownloadedItem.h"
#include "tools/swiftcarry/MediaFixtures.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "platform/NamedConnection.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>

namespace {

// Counts sheet openings and closings and keeps every text shown, the opening text first and then
// each progress line, plus each alert's informative text.
class SheetRecorder : public MediaLoaderSheet
{
public:
    void beginSheet(QObject *, const QString &text) override
    {
        ++begun;
        texts << text;
    }
    void setProgressText(const QString &text) override { texts << text; }
    void setCancelEnabled(bool) override {}
    void endSheet() override { ++ended; }
    void showAlert(const QString &, const QString &informative) override { alerts << informative; }
    int begun = 0;
    int ended = 0;
    QStringList texts;
    QStringList alerts;
};

// Counts each kind of callback and keeps the last item list; lastID starts as the string "unset"
// so a test can tell the network callback stored an invalid QVariant in its place.
class LoaderRecorder : public MediaLoaderControllerDelegate
{
public:
    void mediaLoaderDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items) override
    {
        ++localCalls;
        result = items;
    }
    void mediaLoaderDidCancel() override { ++cancelCalls; }
    void networkDidEndLoadFiles(const QList<std::shared_ptr<DownloadedItem>> &items, const QVariant &id) override
    {
        ++networkCalls;
        result = items;
        lastID = id;
    }
    int localCalls = 0;
    int cancelCalls = 0;
    int networkCalls = 0;
    QList<std::shared_ptr<DownloadedItem>> result;
    QVariant lastID = QStringLiteral("unset");
};

class MediaLoaderTest : public ::testing::Test
{
protected:
    // The good clip and the corrupt file are made once for the whole suite and live until
    // TearDownTestSuite deletes the folder.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // A one-second 320x240 clip; the first test expects those numbers in the item.
        s_good = MediaFixtures::makeClip(s_dir->path(), QStringLiteral("good.mp4"), {1.0, QStringLiteral("320x240")});
        s_bad = MediaFixtures::makeCorrupt(s_dir->path(), QStringLiteral("bad.mp4"));
    }
    static void TearDownTestSuite() { delete s_dir; }
    static QTemporaryDir *s_dir;
    static QString s_good;
    static QString s_bad;
};
QTemporaryDir *MediaLoaderTest::s_dir = nullptr;
QString MediaLoaderTest::s_good;
QString MediaLoaderTest::s_bad;

} // namespace

TEST_F(MediaLoaderTest, GoodAndCorruptFileGiveOneItemAndOneAlert)
{
    ASSERT_FALSE(s_good.isEmpty());
    SheetRecorder sheet;
    LoaderRecorder delegate;
    // Observes the loader's lifetime without owning it.
    std::weak_ptr<MediaLoaderController> weak;
    {
        auto loader = std::make_shared<MediaLoaderController>();
        weak = loader;
        loader->setSheet(&sheet);
        loader->setDelegate(&delegate);
        // The only owning pointer leaves scope at the closing brace while the run is still going.
        loader->runModalForMainWindow(nullptr, {s_good, s_bad});
    }
    // The caller let go; the running loader keeps itself alive until its tool ends.
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.localCalls > 0; }, 20000));
    EXPECT_EQ(delegate.localCalls, 1);
    ASSERT_EQ(delegate.result.size(), 1);
    const auto &item = delegate.result.first();
    EXPECT_EQ(item->filePath(), s_good);
    // Duration 1 s, resolution 240 (the clip's height), width 320, and videoSize equal to the
    // file's size on disk.
    EXPECT_EQ(item->time(), 1);
    EXPECT_EQ(item->resolution(), 240);
    EXPECT_EQ(item->videoWidth(), 320);
    EXPECT_EQ(item->videoSize(), QFileInfo(s_good).size());
    EXPECT_TRUE(item->addDate().isValid());
    EXPECT_EQ(sheet.begun, 1);
    EXPECT_EQ(sheet.ended, 1);
    EXPECT_EQ(sheet.texts.first(), QStringLiteral("Importing file(s)..."));
    // Progress lines take the form "Importing files(i/n):" followed by CRLF and the file name.
    EXPECT_TRUE(sheet.texts.contains(QStringLiteral("Importing files(1/2):\r\ngood.mp4")));
    ASSERT_EQ(sheet.alerts.size(), 1);
    EXPECT_EQ(sheet.alerts.first(),
              QStringLiteral("Importing completed. 1 video(s) failed to import:\r\nbad.mp4 — not a media file the program can read"));
    // Once the tool has ended, the loader lets itself go and the weak pointer expires.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return weak.expired(); }, 20000));
}

TEST_F(MediaLoaderTest, NetworkModeHasNoSheetAndNoIdentifier)
{
    SheetRecorder sheet;
    LoaderRecorder delegate;
    auto loader = std::make_shared<MediaLoaderController>();
    loader->setSheet(&sheet);
    loader->setDelegate(&delegate);
    // Network mode is passed the identifier 77, yet the network callback must receive an invalid
    // QVariant, and the sheet is never opened.
    loader->loadMediaFiles({s_good}, QVariant(77));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.networkCalls > 0; }, 20000));
    EXPECT_EQ(delegate.result.size(), 1);
    EXPECT_FALSE(delegate.lastID.isValid());
    EXPECT_EQ(sheet.begun, 0);
    EXPECT_EQ(sheet.ended, 0);
    EXPECT_TRUE(sheet.alerts.isEmpty());
}

TEST_F(MediaLoaderTest, EmptyListDoesNothing)
{
    SheetRecorder sheet;
    LoaderRecorder delegate;
    auto loader = std::make_shared<MediaLoaderController>();
    loader->setSheet(&sheet);
    loader->setDelegate(&delegate);
    loader->runModalForMainWindow(nullptr, {});
    // Both entry points get an empty list; isLoading is false at once, and draining posted events
    // shows nothing queued later opens the sheet or calls the delegate.
    loader->loadMediaFiles({}, {});
    EXPECT_FALSE(loader->isLoading());
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_EQ(sheet.begun, 0);
    EXPECT_EQ(delegate.localCalls + delegate.networkCalls, 0);
}

// A tool that cannot start, or leaves without its reports, still ends the run: the sheet
// closes and the caller hears back.
TEST_F(MediaLoaderTest, MissingOrSilentToolEndsTheRun)
{
    QTemporaryDir scripts;
    const QString silent = MediaFixtures::writeScript(scripts.path(), QStringLiteral("silent.sh"), QStringLiteral("exit 3"));
    // The silent script exits with code 3 and the crashing one sends itself SIGKILL; together with
    // a path that does not exist, these are the three tools tried in turn.
    const QString crasher = MediaFixtures::writeScript(scripts.path(), QStringLiteral("crash.sh"), QStringLiteral("kill -9 $$"));
    for (const QString &tool : {scripts.filePath(QStringLiteral("absent")), silent, crasher}) {
        // Scoped per iteration, so each tool is in place only for its own run.
        ScopedTool scoped(tool);
        SheetRecorder sheet;
        LoaderRecorder delegate;
        auto loader = std::make_shared<MediaLoaderController>();
        loader->setSheet(&sheet);
        loader->setDelegate(&delegate);
        loader->runModalForMainWindow(nullptr, {s_good});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.localCalls > 0; }, 5000)) << tool.toStdString();
        EXPECT_TRUE(delegate.result.isEmpty());
        EXPECT_EQ(sheet.ended, 1);
        // The good file is not called "not media": the alert says what became of the tool.
        EXPECT_EQ(sheet.alerts.value(0).section(QStringLiteral("\r\n"), 1).toStdString(),
                  (QStringLiteral("good.mp4 — ")
                   + (tool == silent || tool == crasher ? QStringLiteral("the converter stopped unexpectedly before it could read it")
                                                        : QStringLiteral("the converter could not be started")))
                      .toStdString());
        EXPECT_FALSE(loader->isLoading());
    }
}

TEST_F(MediaLoaderTest, CancelEndsWithoutDelegateOrAlert)
{
    SheetRecorder sheet;
    LoaderRecorder delegate;
    auto loader = std::make_shared<MediaLoaderController>();
    loader->setSheet(&sheet);
    loader->setDelegate(&delegate);
    // Cancel is clicked straight after the run starts, with three files queued.
    loader->runModalForMainWindow(nullptr, {s_bad, s_bad, s_good});
    loader->cancelButtonClick();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !loader->isLoading(); }, 5000));
    // Reports the cancelled tool had queued have run by now, and changed nothing.
    ASSERT_TRUE(TestEnvironment::drainPostedEvents());
    EXPECT_TRUE(loader->isCancelled());
    EXPECT_EQ(sheet.ended, 1);
    EXPECT_TRUE(sheet.alerts.isEmpty());
    EXPECT_EQ(delegate.localCalls, 0);
    EXPECT_EQ(delegate.cancelCalls, 1) << "the owner hears that the load ended";
}

// A stand-in tool that only records its connection name, so the test can speak for it and send
// reports a real tool would not: odd sizes, other content, files nobody asked for, junk bytes.
TEST_F(MediaLoaderTest, ReportsAreCheckedBeforeTheyBecomeItems)
{
    using namespace SwiftcarryProtocol;
    QTemporaryDir scripts;
    const QString nameFile = scripts.filePath(QStringLiteral("name"));
    ScopedTool tool(MediaFixtures::writeScript(scripts.path(), QStringLiteral("standin.sh"),
                                               QStringLiteral("printf '%s' \"$1\" > '%1'\nexec sleep 60").arg(nameFile)));
    SheetRecorder sheet;
    LoaderRecorder delegate;
    auto loader = std::make_shared<MediaLoaderController>();
    loader->setSheet(&sheet);
    loader->setDelegate(&delegate);
    loader->loadMediaFilesFromLocal({s_good});
    QString name;
    // Polls the file until the name is written.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            QFile f(nameFile);
            name = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            return !name.isEmpty();
        },
        5000));
    // The test connects under that name and speaks for the tool.
    auto peer = NamedConnection::connectTo(name);
    ASSERT_TRUE(peer);
    // Builds the dictionary a tool sends for one file: content tag, path, a duration of 61
    // seconds, width and height, and file 1 of 1.
    auto report = [&](const QString &content, const QString &path, double w, double h) {
        QVariantMap m{{QStringLiteral("dictionary-content"), content},
                      {QStringLiteral("filePath"), path},
                      {QStringLiteral("duration"), 61},
                      {QStringLiteral("resolution"), QVariantMap{{QStringLiteral("width"), w}, {QStringLiteral("height"), h}}},
                      {QStringLiteral("fileIndex"), 1},
                      {QStringLiteral("filesCount"), 1}};
        peer->sendMessage(QLatin1String(MediaInfoDidLoad), archiveDictionary(m));
    };
    report(QStringLiteral("Swiftcarry-Convert-Progress"), s_good, 640, 480);  // other content
    report(QLatin1String(MediaInfoContent), QStringLiteral("/etc/passwd"), 640, 480);  // not asked for
    peer->sendMessage(QLatin1String(MediaInfoDidLoad), QByteArray("\xbf\xff\x00junk", 7));
    report(QLatin1String(MediaInfoContent), s_good, 1279.6, 719.9);
    report(QLatin1String(MediaInfoContent), s_good, 1e300, -1e300);  // absurd sizes read as 0
    peer->sendMessage(QLatin1String(MediaInfoDidEnd), {});
    // Of the five messages, only the two well-formed reports for the requested file become items.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return loader->mediaFiles().size() == 2; }, 5000));
    const auto &item = loader->mediaFiles().first();
    // 1279.6 by 719.9 is stored as width 1279 and height 719, with resolution 720 and time 61.
    EXPECT_EQ(item->videoWidth(), 1279);
    EXPECT_EQ(item->videoHeight(), 719);
    EXPECT_EQ(item->resolution(), 720);
    EXPECT_EQ(item->time(), 61);
    // The second item comes from the 1e300 by -1e300 report and has width 0.
    EXPECT_EQ(loader->mediaFiles().at(1)->videoWidth(), 0);
    // The stand-in is still running; the run ends when it goes.
    EXPECT_EQ(delegate.localCalls, 0);
    // The connection is dropped and the run cancelled so the sleeping script does not keep the
    // loader busy.
    peer.reset();
    loader->cancelButtonClick();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !loader->isLoading(); }, 5000));
}

namespace {

// Runs ffmpeg quietly with -y to overwrite; true only if it finishes within 60 s with a normal
// exit and code 0.
bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Returns the path only when every byte was written, otherwise an empty string, which callers
// treat as failure.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// Each file of an import is an item or named in the alert, once.
void expectEveryFileAccountedFor(const QStringList &files, const LoaderRecorder &delegate, const SheetRecorder &sheet)
{
    QStringList added;
    for (const auto &item : delegate.result)
        added << item->filePath();
    ASSERT_EQ(sheet.alerts.size(), 1);
    const QStringList alert = sheet.alerts.first().split(QStringLiteral("\r\n"));
    // Each line names a file and, after a dash, why it was not taken.
    QStringList named;
    for (const QString &line : alert.mid(1))
        named << line.section(QStringLiteral(" — "), 0, 0);
    EXPECT_EQ(alert.first(),
              QStringLiteral("Importing completed. %1 video(s) failed to import:").arg(files.size() - added.size()));
    for (const QString &f : files) {
        // Items are matched by full path and alert lines by file name; each file must appear
        // exactly once across both.
        const int asItem = int(added.count(f));
        const int asName = int(named.count(QFileInfo(f).fileName()));
        EXPECT_EQ(asItem + asName, 1) << f.toStdString() << " added " << asItem << " named " << asName;
    }
    EXPECT_EQ(added.size() + named.size(), files.size());
}

} // namespace

// A batch of hostile files made on the spot: a cut MP4, random bytes, a long silent Ogg, an empty
// file named only ".mp4", a Matroska file with a huge header, and a good clip.
TEST_F(MediaLoaderTest, EveryFileOfAHostileBatchIsAddedOrNamed)
{
    QTemporaryDir dir;
    const QString real = MediaFixtures::makeClip(dir.path(), QStringLiteral("real.mp4"), {3.0, QStringLiteral("320x240")});
    ASSERT_FALSE(real.isEmpty());
    QFile source(real);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The first third of the real clip, cut off mid-stream.
    const QString trunc = writeBytes(dir.filePath(QStringLiteral("trunc.mp4")), source.read(source.size() / 3));
    QByteArray noise(300000, '\0');
    // Fills 300000 bytes from each index by a fixed formula, so the bytes vary yet are the same on
    // every run.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const QString random = writeBytes(dir.filePath(QStringLiteral("random.mkv")), noise);
    const QString silent = dir.filePath(QStringLiteral("silent.ogg"));
    // An empty file whose whole name is ".mp4".
    const QString empty = writeBytes(dir.filePath(QStringLiteral(".mp4")), {});
    // 16 MiB of zeros, attached into hugehdr.mkv to give it a large header; it is not itself in
    // the batch.
    const QString blob = writeBytes(dir.filePath(QStringLiteral("blob.bin")), QByteArray(16 * 1024 * 1024, '\0'));
    const QString huge = dir.filePath(QStringLiteral("hugehdr.mkv"));
    // A 600-second mono Ogg of silence at 8000 Hz; if ffmpeg cannot make either file, the test is
    // skipped.
    if (!ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "600", "-c:a", "libvorbis", silent})
        || !ffmpeg({"-i", real, "-attach", blob, "-metadata:s:t", "mimetype=application/octet-stream", "-c", "copy", huge}))
        GTEST_SKIP() << "ffmpeg could not make the batch";
    const QStringList files{trunc, random, silent, empty, huge, real};
    for (const QString &f : files)
        ASSERT_FALSE(f.isEmpty());

    SheetRecorder sheet;
    LoaderRecorder delegate;
    auto loader = std::make_shared<MediaLoaderController>();
    loader->setSheet(&sheet);
    loader->setDelegate(&delegate);
    loader->runModalForMainWindow(nullptr, files);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.localCalls > 0; }, 60000));
    expectEveryFileAccountedFor(files, delegate, sheet);
    QStringList added;
    for (const auto &item : delegate.result)
        added << QFileInfo(item->filePath()).fileName();
    // Only the real clip and the silent Ogg must be added; each other file may be added or named,
    // as long as it is accounted for.
    EXPECT_TRUE(added.contains(QStringLiteral("real.mp4")));
    EXPECT_TRUE(added.contains(QStringLiteral("silent.ogg")));
}

// A tool that dies, or hangs, on the second of four files: that file is named, the files after
// it are read by a tool started anew, and the import ends with every file added or named. A
// stand-in records each start (connection name, arguments, process) and the test speaks for it.
TEST_F(MediaLoaderTest, AToolThatDiesOrHangsOnAFileNamesItAndTheRestGoToANewTool)
{
    using namespace SwiftcarryProtocol;
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "hangs" : "dies");
        QTemporaryDir dir;
        QStringList files;
        // Four one-byte files; the tool never reads them, since the test speaks for it.
        for (const char *name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
            files << writeBytes(dir.filePath(QString::fromLatin1(name)), "x");
        // Each start counts the existing run files, writes its pid and arguments to a temporary
        // file and renames that to runN, so a reader never sees a half-written record; then it
        // sleeps.
        ScopedTool tool(MediaFixtures::writeScript(
            dir.path(), QStringLiteral("standin.sh"),
            QStringLiteral("n=$(ls '%1' | grep -c '^run')\n"
                           "printf '%s\\n' \"$$\" \"$@\" > '%1/tmp'\n"
                           "mv '%1/tmp' \"%1/run$n\"\n"
                           "exec sleep 60")
                .arg(dir.filePath(QStringLiteral("runs")))));
        QDir().mkpath(dir.filePath(QStringLiteral("runs")));
        // Waits for runN to hold at least a pid and a connection name; the lines after them are
        // the files passed. Returns an empty list if it does not appear within 10 s.
        const auto startOf = [&](int run) {
            QStringList lines;
            const bool seen = TestEnvironment::waitFor(
                [&] {
                    QFile f(dir.filePath(QStringLiteral("runs/run%1").arg(run)));
                    lines = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                        : QStringList();
                    return lines.size() >= 2;
                },
                10000);
            return seen ? lines : QStringList();
        };
        // Sends one file's report: an "error" entry for a file the tool could not read, otherwise
        // a duration of 5.
        const auto report = [](NamedConnection &peer, const QString &path, int index, int count, bool error) {
            QVariantMap m{{QStringLiteral("dictionary-content"), QLatin1String(MediaInfoContent)},
                          {QStringLiteral("filePath"), path},
                          {QStringLiteral("fileIndex"), index},
                          {QStringLiteral("filesCount"), count}};
            if (error)
                m.insert(QStringLiteral("error"), QStringLiteral("cannot read"));
            else
                m.insert(QStringLiteral("duration"), 5);
            peer.sendMessage(QLatin1String(MediaInfoDidLoad), archiveDictionary(m));
        };

        SheetRecorder sheet;
        LoaderRecorder delegate;
        auto loader = std::make_shared<MediaLoaderController>();
        loader->setSheet(&sheet);
        loader->setDelegate(&delegate);
        loader->runModalForMainWindow(nullptr, files);

        const QStringList first = startOf(0);
        // The first tool is given all four files.
        ASSERT_EQ(first.mid(2), files);
        auto peer = NamedConnection::connectTo(first.at(1));
        ASSERT_TRUE(peer);
        peer->sendMessage(QLatin1String(MediaInfoWillStart), archiveStringList(files));
        report(*peer, files[0], 1, 4, false);
        if (hang) {
            // The short limit starts once the first file is in, so however slowly a busy
            // machine delivers that report the tool hangs on the second file; the tool after it
            // gets the usual limit the moment it is started.
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return sheet.texts.contains(QStringLiteral("Importing files(1/4):\r\na.mp4")); }, 10000));
            // The short limit is set only once a.mp4's progress line has shown, and the usual
            // limit is restored inside the wait as soon as a second tool has started.
            loader->setReportTimeoutMs(1000);
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    if (loader->toolRuns() < 2)
                        return false;
                    loader->setReportTimeoutMs(MediaLoaderController::ReportTimeoutMs);
                    return true;
                },
                20000));
        } else {
            ::kill(pid_t(first.at(0).toLongLong()), SIGKILL);
        }

        const QStringList second = startOf(1);
        // The new tool gets only c.mp4 and d.mp4; b.mp4, the file the first tool stopped on, is
        // not retried.
        ASSERT_EQ(second.mid(2), files.mid(2)) << "the files after the one the tool was on";
        auto peer2 = NamedConnection::connectTo(second.at(1));
        ASSERT_TRUE(peer2);
        peer2->sendMessage(QLatin1String(MediaInfoWillStart), archiveStringList(files.mid(2)));
        // The second tool counts 1 and 2 of 2, yet the sheet must show c.mp4 as 3/4, offset by the
        // two files before it.
        report(*peer2, files[2], 1, 2, false);
        report(*peer2, files[3], 2, 2, true);
        peer2->sendMessage(QLatin1String(MediaInfoDidEnd), {});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return sheet.ended == 1; }, 10000));
        EXPECT_TRUE(sheet.texts.contains(QStringLiteral("Importing files(3/4):\r\nc.mp4")));
        ::kill(pid_t(second.at(0).toLongLong()), SIGKILL);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.localCalls > 0; }, 10000));
        EXPECT_EQ(loader->toolRuns(), 2);
        expectEveryFileAccountedFor(files, delegate, sheet);
        // The file the tool stopped on is named with what became of the tool, not as a file
        // that is not media; the file the tool could not read is.
        EXPECT_EQ(sheet.alerts.value(0).toStdString(),
                  QStringLiteral("Importing completed. 2 video(s) failed to import:\r\nb.mp4 — %1\r\n"
                                 "d.mp4 — not a media file the program can read")
                      .arg(hang ? QStringLiteral("the converter stopped answering while reading it")
                                : QStringLiteral("the converter stopped unexpectedly while reading it"))
                      .toStdString());
        // In the hanging mode the first tool is still sleeping and is killed here.
        if (hang)
            ::kill(pid_t(first.at(0).toLongLong()), SIGKILL);
    }
}

// A tool that never begins on its files is not started again: every file is named.
TEST_F(MediaLoaderTest, AToolThatNeverBeginsIsStartedOnceAndEveryFileNamed)
{
    QTemporaryDir scripts;
    ScopedTool tool(MediaFixtures::writeScript(scripts.path(), QStringLiteral("crash.sh"), QStringLiteral("kill -9 $$")));
    SheetRecorder sheet;
    LoaderRecorder delegate;
    auto loader = std::make_shared<MediaLoaderController>();
    loader->setSheet(&sheet);
    loader->setDelegate(&delegate);
    const QStringList files{s_good, s_bad, s_good + QStringLiteral(".copy.mp4")};
    // The third list holds a path that does not exist; it is named "not found" first in the alert,
    // before the files the tool was given.
    loader->runModalForMainWindow(nullptr, files, {QStringLiteral("/home/u/notes.txt")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate.localCalls > 0; }, 10000));
    // The tool dies before any start message, so it is started only once and every file it was
    // given is named as stopped before it could be read.
    EXPECT_EQ(loader->toolRuns(), 1);
    EXPECT_TRUE(delegate.result.isEmpty());
    ASSERT_EQ(sheet.alerts.size(), 1);
    EXPECT_EQ(sheet.alerts.first().toStdString(),
              QStringLiteral("Importing completed. 4 video(s) failed to import:\r\nnotes.txt — not found\r\n"
                             "good.mp4 — the converter stopped unexpectedly before it could read it\r\n"
                             "bad.mp4 — the converter stopped unexpectedly before it could read it\r\n"
                             "good.mp4.copy.mp4 — the converter stopped unexpectedly before it could read it")
                  .toStdString());
}
