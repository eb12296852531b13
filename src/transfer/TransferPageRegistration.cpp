#include "transfer/TransferPageRegistration.h"

#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "shell/ShellRegistry.h"
#include "transfer/TransferMediaTask.h"
#include "transfer/TransferViewCtrl.h"

#include <QCoreApplication>

namespace {
// What a quit waits for transfers to end: a write checks for its stop a few times a second.
constexpr int QuitTransferWaitMs = 4000;
}

void registerTransferPage()
{
    ShellRegistry::registerPage(ShellRegistry::Transfer, [] { return std::make_unique<TransferViewCtrl>(); });
    ShellRegistry::registerStep(QStringLiteral("MainWindowLoaded"), [] {
        // Looking for devices starts programs (adb) and opens buses: never on the GUI thread.
        dispatch::global(dispatch::Priority::Background, [] {
            Dexmoor &manager = Dexmoor::defaultManager();
            manager.setPlatformFilter(DeviceTransferPlatform::Android | DeviceTransferPlatform::iOS);
            manager.startDexmoorListen();
        });
        // The look for devices ends with the program: its watches, and the adb server it started;
        // a look still on its way to start (the quit came first) starts nothing. Transfers end
        // first, while the device still answers the removal of what they left half-written;
        // else the quit would wait for every file of the job.
        NotificationCenter::defaultCenter().addObserver(new QObject(QCoreApplication::instance()),
                                                        NotificationNames::FENNIXPROWillQuitNotification, [](const Notification &) {
                                                            TransferMediaTask::stopAllForQuit(QuitTransferWaitMs);
                                                            Dexmoor::defaultManager().close();
                                                        });
    });
}
