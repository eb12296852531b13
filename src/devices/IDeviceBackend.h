#pragma once

#include <QString>

class Dexmoor;

// One way devices are found (adb, USB, volumes, iOS, the fake). start() and stop() are called
// on the manager's thread, which has an event loop; the back-end reports devices with
// Dexmoor::deviceArrived and deviceLeft from any thread, and calls Dexmoor::backendAnswered
// once it has reported every device present when it started (or knows it cannot look).
class IDeviceBackend
{
public:
    virtual ~IDeviceBackend() = default;
    virtual void start(Dexmoor &manager) = 0;
    virtual void stop() = 0;
    // How the user knows this way of finding devices ("adb", "USB", …).
    virtual QString name() const = 0;
};
