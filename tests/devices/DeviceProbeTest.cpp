// FennixDeviceProbe against the fake adb: a listing waits for the device watches' first answer
// (an adb server that takes seconds to start, many phones at once) and, when the wait is bounded
// out, names the watch that has not answered and fails.

#include "AdbDeviceHarness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <iostream>

namespace {

TEST(DeviceProbe, ListsWhatTheWatchesAnswerOrNamesTheOneThatDidNot)
{
    const struct
    {
        const char *name;
        int phones;
        int trackDelaySeconds; // before adb's first listing
        const char *waitSeconds;
        int exitCode;
        const char *lastLine; // nullptr: the phones, one a line
    } cases[] = {
        {"a phone behind a server that takes 4 s to start", 1, 4, "120", 0, nullptr},
        {"64 new phones behind a server that takes 4 s to start", 64, 4, "120", 0, nullptr},
        {"a server that never answers", 1, 3600, "1", 3, "No answer in 1 s from: adb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AdbDeviceHarness harness;
        if (const QString why = harness.skipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QByteArray devices;
        QStringList serials;
        for (int i = 0; i < c.phones; ++i) {
            serials << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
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
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer took;
        took.start();
        probe.start(QStringLiteral(DEVICE_PROBE_PATH), {QStringLiteral("--wait"), QString::fromLatin1(c.waitSeconds),
                                                        QStringLiteral("list")});
        ASSERT_TRUE(probe.waitForFinished(300000));
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        std::cout << c.name << ": " << took.elapsed() << " ms\n";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), c.exitCode) << lines.join('\n').toStdString();
        if (c.lastLine) {
            EXPECT_EQ(lines.value(lines.size() - 1), QString::fromLatin1(c.lastLine));
            continue;
        }
        for (const QString &serial : serials)
            EXPECT_EQ(lines.filter(QStringLiteral("\tserial %1\t").arg(serial)).size(), 1) << serial.toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("No devices found.")));
    }
}

} // namespace
