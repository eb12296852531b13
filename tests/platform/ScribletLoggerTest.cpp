/*
 * Tests for the log writer, driven only through its public calls: each case builds a logger on a
 * path under the test home, logs, lets the logger go out of scope, then reads the file back as raw
 * bytes and checks it line by line. Together they expect that lines below the set level are
 * dropped and that a line break inside a message is written as a backslash and an n. They also
 * expect that lines from several threads never interleave, and that a name held by anything but a
 * regular file is neither written through nor waited on.
 */
#include "platform/log/ScribletLogger.h"

#include "support/SpecialFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

TEST(ScribletLogger, WritesLevelledLinesAndEscapesLineBreaks)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/logs/test.log");
    {
        // The logger lives only inside this block, so whatever it buffered has reached the file by
        // the time the file is read back below.
        ScribletLogger logger(path);
        logger.setLevel(ScribletLogger::Info);
        logger.log(ScribletLogger::Info, QStringLiteral("[QVAppDelegate startQVHelper] exception:x!"));
        // Debug is below the Info level set above, so this line must not appear; that is why
        // exactly two lines are expected.
        logger.log(ScribletLogger::Debug, QStringLiteral("hidden"));
        // Written as is, the newline would start a second line that reads like an ERROR entry of
        // its own; the expected text instead holds a literal backslash followed by n.
        logger.log(ScribletLogger::Error, QStringLiteral("title\nFORGED ERROR line"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // trimmed() drops the final newline so that split() yields no empty last element that would
    // throw off the count.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(" INFO [QVAppDelegate startQVHelper] exception:x!"));
    EXPECT_TRUE(lines[1].contains(" ERROR title\\nFORGED ERROR line"));
}

TEST(ScribletLogger, ConcurrentWritersKeepWholeLines)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/logs/threads.log");
    {
        ScribletLogger logger(path);
        std::vector<std::thread> threads;
        // Six threads times 300 lines each gives the 1800 lines expected below; the " end" suffix
        // on every message lets a torn or merged line be spotted.
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < 300; ++i)
                    logger.log(ScribletLogger::Info, QStringLiteral("thread %1 line %2 end").arg(t).arg(i));
            });
        for (auto &th : threads)
            th.join();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    EXPECT_EQ(lines.size(), 1800);
    // ASSERT stops at the first broken line, so one interleaving does not flood the output with
    // failures.
    for (const QByteArray &l : lines)
        ASSERT_TRUE(l.endsWith(" end")) << l.constData();
}

// Whatever stands at the log's name, logging never blocks and never writes elsewhere: a link
// (to a file, a device or nowhere) is replaced by the log, anything else but a regular file
// leaves it alone and the lines go to standard error.
TEST(ScribletLogger, ANameThatIsNoRegularFileNeitherHoldsItUpNorRedirectsIt)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/planted-logs");
    const QString target = folder + QStringLiteral("/someone-elses.txt");
    struct Case
    {
        QString name;
        std::function<bool(const QString &)> plant;
        bool replaced; // the log takes the name; else the lines go to standard error
    };
    QList<Case> cases;
    // Each kind from the support set becomes a case; only the two link kinds, to a device and to
    // nothing, are expected to be replaced by the log, and every other kind must stay as it was
    // with the lines sent to standard error.
    for (const SpecialFiles::Case &special : SpecialFiles::all())
        cases.append({QString::fromLatin1(special.name), [kind = special.kind](const QString &path) { return SpecialFiles::plant(kind, path); },
                      special.kind == SpecialFiles::Kind::DeviceLink || special.kind == SpecialFiles::Kind::DanglingLink});
    // A link to a regular file with known content; after the loop that file is checked to prove
    // nothing was written through the link.
    cases.append({QStringLiteral("link to a file"), [&target](const QString &path) {
                      QDir().mkpath(QFileInfo(path).absolutePath());
                      QFile f(target);
                      return f.open(QIODevice::WriteOnly) && f.write("kept\n") == 5 && QFile::link(target, path);
                  },
                  true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Lower-case letters are kept and every other character becomes a dash, so "link to a
        // file" gives the name "link-to-a-file.log".
        const QString path = folder + QStringLiteral("/") + QString(c.name).replace(QRegularExpression(QStringLiteral("[^a-z]")), QStringLiteral("-")) + QStringLiteral(".log");
        ASSERT_TRUE(c.plant(path));
        const QFileInfo before(path);
        // Standard error is captured around the logger's whole life so the lines it falls back to
        // can be inspected.
        testing::internal::CaptureStderr();
        // The callable holds the logger's construction, both writes and its destruction, so each
        // of them counts toward the promptness check.
        const bool prompt = SpecialFiles::returnsPromptly(
            [&path] {
                ScribletLogger logger(path);
                logger.log(ScribletLogger::Info, QStringLiteral("first line"));
                logger.log(ScribletLogger::Info, QStringLiteral("second line"));
            },
            {path});
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(prompt);
        const QFileInfo after(path);
        if (c.replaced) {
            EXPECT_TRUE(after.isFile() && !after.isSymLink());
            QFile log(path);
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QByteArray text = log.readAll();
            EXPECT_TRUE(text.contains("first line") && text.contains("second line")) << text.constData();
            // A replaced name takes the lines itself, so none of them should fall back to standard
            // error.
            EXPECT_EQ(err.find("first line"), std::string::npos);
        } else {
            // A planted directory stays a directory, and nothing planted turns into a regular
            // file.
            EXPECT_EQ(after.isDir(), before.isDir());
            EXPECT_FALSE(after.isFile());
            // Both the notice and the second line are looked for, so all of the output has to be
            // diverted, not just the opening of it.
            EXPECT_NE(err.find("is not used"), std::string::npos) << err;
            EXPECT_NE(err.find("second line"), std::string::npos) << err;
        }
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".nowhere"))) << "nothing written through a link";
    }
    // After every case the link's target still holds exactly the bytes it was planted with.
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept\n"));
}
