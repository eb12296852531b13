// FennixDeviceProbe: what the device layer sees on this machine, for checks by hand with real
// phones, tablets and car devices.
//   FennixDeviceProbe list        every device found: name, kind, free space, status
//   FennixDeviceProbe push FILE   sends FILE to the first connected device, with progress
// Both first wait for every device watch to answer (--wait SECONDS bounds that wait); a watch
// that has not answered in time is named and the probe exits with 3.

#include "devices/DeviceInfo.h"
#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "devices/IMobileDevice.h"
#include "platform/Dispatch.h"
#include "transfer/QVMobileDeviceItem.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferFileItem.h"
#include "transfer/TransferMediaTask.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <cstdio>

namespace {

// A starting adb server takes seconds, more on a busy machine.
constexpr int DefaultWaitSeconds = 30;
// Exit code used when the bound timer fires before every device watch has answered; the timeout
// lambda in main sets rc to it.
constexpr int NoAnswer = 3;

// Flushes after each line, so progress lines appear as they come even when standard output is a
// pipe.
void out(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Platforms without a name here print by number: a value of 7 prints as "platform 7".
QString platformName(quint32 platform)
{
    switch (platform) {
    case DeviceTransferPlatform::Android: return QStringLiteral("Android");
    case DeviceTransferPlatform::iOS: return QStringLiteral("iOS");
    case DeviceTransferPlatform::Car: return QStringLiteral("car device");
    default: return QStringLiteral("platform %1").arg(platform);
    }
}

// The prepare check comes before the connection status: a device that is not Ready gets the USB
// debugging hint whatever its status is.
QString statusName(const IMobileDevice &device)
{
    if (device.connectPrepareCheck() != DevicePrepareCheck::Ready)
        return QStringLiteral("USB debugging is off: turn it on in the phone's developer options");
    switch (device.connectionStatus()) {
    case DeviceConnectionStatus::Connected: return QStringLiteral("connected");
    case DeviceConnectionStatus::Connecting: return QStringLiteral("connecting");
    case DeviceConnectionStatus::WaitingForTrust: return QStringLiteral("waiting for the user to allow this computer");
    case DeviceConnectionStatus::WaitingForPasscode: return QStringLiteral("locked with a passcode");
    case DeviceConnectionStatus::Asleep: return QStringLiteral("asleep");
    case DeviceConnectionStatus::ChargeOnly: return QStringLiteral("charging only");
    default: return QStringLiteral("failed (status %1)").arg(device.connectionStatus());
    }
}

// The C locale keeps the output the same whatever the user's locale is; one decimal in 1024-based
// units, so 1536 gives "1.5 KB".
QString bytes(qint64 n)
{
    return QLocale::c().formattedDataSize(n, 1, QLocale::DataSizeTraditionalFormat);
}

// Returns 0 even when no device is found; free space is asked only of online devices, and the
// others show "-".
int list(const QList<std::shared_ptr<IMobileDevice>> &devices)
{
    if (devices.isEmpty()) {
        out(QStringLiteral("No devices found."));
        return 0;
    }
    for (const auto &device : devices) {
        auto item = std::make_shared<QVMobileDeviceItem>(device);
        const QString free = device->IsOnline() ? bytes(item->getFreeSpaceSize()) : QStringLiteral("-");
        out(QStringLiteral("%1\t%2 %3\tserial %4\tfree %5\t%6")
                .arg(item->deviceName(), platformName(item->platform()), device->deviceInfo()->OSVersion(),
                     item->serialNumber(), free, statusName(*device)));
    }
    return 0;
}

// Prints a line only when the percent changes; m_last starts at -1, so the first report is printed
// even when it is 0.
class ProgressPrinter : public TransferItemDelegate
{
public:
    void transferItemProgress(TransferFileItem &, int percent) override
    {
        if (percent != m_last)
            out(QStringLiteral("%1%").arg(m_last = percent));
    }

private:
    int m_last = -1;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("FennixPro"));
    QStringList args = app.arguments().mid(1);
    int waitSeconds = DefaultWaitSeconds;
    // --wait may stand anywhere, and its value is the next argument; both are removed so the rest
    // parse by position: "list --wait 5" leaves ["list"] with 5 seconds. A missing value reads as
    // empty, fails toInt and exits with 2.
    if (const qsizetype at = args.indexOf(QLatin1String("--wait")); at >= 0) {
        bool ok = false;
        waitSeconds = args.value(at + 1).toInt(&ok);
        if (!ok || waitSeconds < 1) {
            std::fputs("--wait takes a number of seconds\n", stderr);
            return 2;
        }
        args.remove(at, 2);
    }
    // Push needs exactly "push FILE"; otherwise only "list" alone is accepted.
    const bool push = args.value(0) == QLatin1String("push") && args.size() == 2;
    if (!push && (args.value(0) != QLatin1String("list") || args.size() != 1)) {
        std::fputs("usage: FennixDeviceProbe [--wait SECONDS] list | push FILE\n", stderr);
        return 2;
    }
    if (push && !QFileInfo(args[1]).isFile()) {
        std::fprintf(stderr, "no file at %s\n", qPrintable(args[1]));
        return 2;
    }
    Dexmoor &manager = Dexmoor::defaultManager();
    manager.setPlatformFilter(DeviceTransferPlatform::Android | DeviceTransferPlatform::iOS);
    manager.startDexmoorListen();

    // rc, job and the captured locals live in main's frame, which outlasts app.exec(), so the
    // lambdas' reference captures stay valid while the loop runs.
    int rc = 0;
    auto printer = std::make_shared<ProgressPrinter>();
    std::shared_ptr<TransferMediaTask> job;
    QTimer bound;
    bound.setSingleShot(true);
    // A single-shot timer: after it fires, isActive() is false, so a later allAnswered returns at
    // once.
    QObject::connect(&bound, &QTimer::timeout, &app, [&] {
        list(manager.getConnectDevices());
        out(QStringLiteral("No answer in %1 s from: %2").arg(waitSeconds).arg(manager.unansweredBackends().join(QStringLiteral(", "))));
        rc = NoAnswer;
        app.quit();
    });
    bound.start(waitSeconds * 1000);
    const auto allAnswered = [&] {
        if (!bound.isActive())
            return; // too late: the bound has spoken
        // Stopping the bound keeps it from firing in the middle of a long push.
        bound.stop();
        const auto devices = manager.getConnectDevices();
        if (!push) {
            rc = list(devices);
            app.quit();
            return;
        }
        std::shared_ptr<IMobileDevice> target;
        // The target is the first online device in the order the manager lists them.
        for (const auto &device : devices) {
            if (device->IsOnline()) {
                target = device;
                break;
            }
        }
        if (!target) {
            list(devices);
            out(QStringLiteral("No connected device to push to."));
            rc = 1;
            app.quit();
            return;
        }
        out(QStringLiteral("Pushing to %1 …").arg(target->deviceInfo()->displayName()));
        // Held in the outer shared_ptr so the task outlives this lambda until the loop ends.
        job = std::make_shared<TransferMediaTask>();
        job->setDestDevice(target);
        job->addWithFile(QFileInfo(args[1]).absoluteFilePath());
        const auto item = job->items().value(0);
        item->addDelegate(printer);
        // The completion may arrive off the main thread; the result is read and printed on it
        // through async_main. Capturing item by value keeps the item alive until then.
        job->setConverterCompleted([&, item](const std::shared_ptr<TransferMediaTask> &) {
            dispatch::async_main([&, item] {
                const bool ok = item->itemStatus() == TransferFileItem::StatusDone;
                // Shows the written destination, or the source path when none is set; a failure
                // prefers failureReasonText and falls back to errorText when that is empty.
                out(ok ? QStringLiteral("Done: %1").arg(item->writeDestFilePath().isEmpty() ? item->filePath() : item->writeDestFilePath())
                       : QStringLiteral("Failed (status %1): %2")
                             .arg(item->itemStatus())
                             .arg(TransferDataItem::failureReasonText(*item).isEmpty()
                                      ? item->errorText()
                                      : TransferDataItem::failureReasonText(*item)));
                rc = ok ? 0 : 1;
                app.quit();
            });
        });
        job->start();
    };
    // Queued onto the application's thread, so allAnswered runs inside the event loop even when
    // every watch answers before exec starts.
    manager.whenAllAnswered([&app, &allAnswered] { QMetaObject::invokeMethod(&app, allAnswered, Qt::QueuedConnection); });
    app.exec();
    // Listening stops only after the loop has ended, whichever path called quit.
    manager.stopListen();
    return rc;
}
