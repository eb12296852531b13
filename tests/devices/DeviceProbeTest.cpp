// FennixDeviceProbe against the fake adb: a listing waits for the device watches' first answer
// (an adb server that takes seconds to start, many phones at once) and, when the wait is bounded
// out, names the watch that has not answered and fails. A push the program's end cuts short
// ends with it and leaves nothing under the finished name.

#include "AdbDeviceHarness.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <iostream>

#include <csignal>

namespace {

TEST(DeviceProbe, ListsWhatTheWatchesAnswerOrNamesTheOneThatDidNot)
{
    // Each row gives the number of fake phones, what goes into the fake adb's track-delay file,
    // the --wait argument, the expected exit code, and the expected last line of output.
    const struct
    {
        const char *name;
        int phones;
        int trackDelaySeconds; // before adb's first listing
        const char *waitSeconds;
        int exitCode;
        // In the last row a 3600 s delay against a 1 s wait makes the bound run out, so the
        // program is expected to exit with 3 and name adb.
        const char *lastLine; // nullptr: the phones, one a line
    } cases[] = {
        {"a phone behind a server that takes 4 s to start", 1, 4, "120", 0, nullptr},
        {"64 new phones behind a server that takes 4 s to start", 64, 4, "120", 0, nullptr},
        {"a server that never answers", 1, 3600, "1", 3, "No answer in 1 s from: adb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AdbDeviceHarness harness;
        // Each case builds a fresh harness, so the files written below never carry over between
        // rows.
        if (const QString why = harness.skipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QByteArray devices;
        QStringList serials;
        for (int i = 0; i < c.phones; ++i) {
            // Serials are P plus the index padded to three digits: i = 7 gives P007, and i = 63
            // gives P063.
            serials << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            // One "serial device" line per phone, in the order the serials were made.
            devices += serials.last().toUtf8() + " device\n";
        }
        QFile list(harness.root() + "/devices");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(devices);
        list.close();
        QFile delay(harness.root() + "/track-delay");
        ASSERT_TRUE(delay.open(QIODevice::WriteOnly));
        delay.write(QByteArray::number(c.trackDelaySeconds));
        delay.close();

        QProcess probe;
        // Standard error goes straight to the test's output, so only standard output is split into
        // lines below.
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer took;
        took.start();
        probe.start(QStringLiteral(DEVICE_PROBE_PATH), {QStringLiteral("--wait"), QString::fromLatin1(c.waitSeconds),
                                                        QStringLiteral("list")});
        // A 300000 ms bound sits well above the 120 s --wait, so a slow but working probe still
        // finishes here.
        ASSERT_TRUE(probe.waitForFinished(300000));
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Prints the time taken, so the cost of the 4 s server start shows up in the log.
        std::cout << c.name << ": " << took.elapsed() << " ms\n";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), c.exitCode) << lines.join('\n').toStdString();
        if (c.lastLine) {
            // lines.value returns an empty string when there is no output, so an empty result
            // fails the check without reading past the list.
            EXPECT_EQ(lines.value(lines.size() - 1), QString::fromLatin1(c.lastLine));
            // A failing row is checked only by its last line. The per-phone checks are skipped.
            continue;
        }
        for (const QString &serial : serials)
            EXPECT_EQ(lines.filter(QStringLiteral("\tserial %1\t").arg(serial)).size(), 1) << serial.toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("No devices found.")));
    }
}

// A quit by signal or a crash while adb pushes: the adb child ends with the program, the phone
// holds only the hidden part, and the next push removes that part and gives the name.
TEST(DeviceProbe, APushCutByTheProgramsEndEndsWithItAndLeavesNoFinishedName)
{
    const struct
    {
        const char *name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGKILL", SIGKILL}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AdbDeviceHarness harness;
        if (const QString why = harness.skipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        harness.setState(QStringLiteral("device"));
        // The name carries an apostrophe and spaces. The final check requires it to arrive on the
        // phone unchanged.
        const QString song = harness.root() + QStringLiteral("/it's a song.mp3");
        ASSERT_TRUE(TestEnvironment::writeFile(song, QByteArray(200000, 'm')));
        const QString music = harness.localFile(QStringLiteral("/storage/emulated/0/Music"));
        // Hidden is included so that a dot-named part file is counted alongside finished files.
        const auto names = [&] { return QDir(music).entryList(QDir::Files | QDir::Hidden | QDir::System); };
        const QString pushPid = harness.root() + QStringLiteral("/push.pid");
        const auto adbPid = [&] {
            QFile f(pushPid);
            // Yields 0 while push.pid is missing, which is how the wait below tells that adb has
            // not begun.
            return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLongLong()) : pid_t(0);
        };
        // The file exists only during the first push and is removed before the second one.
        ASSERT_TRUE(TestEnvironment::writeFile(harness.root() + QStringLiteral("/stall-push"), ""));

        QProcess cut;
        cut.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cut.start(QStringLiteral(DEVICE_PROBE_PATH), {QStringLiteral("--wait"), QStringLiteral("120"), QStringLiteral("push"), song});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return adbPid() > 0; }, 120000)) << "the push never began";
        const pid_t adb = adbPid();
        // The signal goes to the probe program, not to adb. SIGKILL gives the program no chance to
        // clean up, and adb must still end.
        ASSERT_EQ(::kill(pid_t(cut.processId()), c.signal), 0);
        ASSERT_TRUE(cut.waitForFinished(60000));
        // kill with signal 0 only checks that the process exists. A non-zero result means adb is
        // gone.
        EXPECT_TRUE(TestEnvironment::waitFor([adb] { return ::kill(adb, 0) != 0; }, 60000)) << "adb outlived the program";
        const QStringList left = names();
        // Exactly one entry may remain, and it must be the dot-named part, not the finished name.
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        EXPECT_TRUE(left.first().startsWith(QStringLiteral(".fennix-"))) << left.first().toStdString();

        QFile::remove(harness.root() + QStringLiteral("/stall-push"));
        QProcess next;
        next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        next.start(QStringLiteral(DEVICE_PROBE_PATH), {QStringLiteral("--wait"), QStringLiteral("120"), QStringLiteral("push"), song});
        ASSERT_TRUE(next.waitForFinished(300000));
        EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardOutput().toStdString();
        // Only the finished name is left, so the second push has also removed the earlier part.
        EXPECT_EQ(names(), QStringList{QStringLiteral("it's a song.mp3")});
        QFile pushed(music + QStringLiteral("/it's a song.mp3"));
        // Compares all 200000 bytes. If the file cannot be opened, an empty array stands in, and
        // the check fails.
        EXPECT_EQ(pushed.open(QIODevice::ReadOnly) ? pushed.readAll() : QByteArray(), QByteArray(200000, 'm'));
    }
}

} // namespace
