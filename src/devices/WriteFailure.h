#pragma once

#include <QString>

// Why a write to a device failed, as far as its store can tell (IAsyncTask::writeFailure()).
struct WriteFailure
{
    enum Kind {
        Unknown,
        DeviceFull,  // bytesNeeded and bytesFree say by how much
        NameTooLong, // the device's file system takes no name that long
        DeviceGone,  // unplugged, or its volume is no longer mounted where it was found
    };
    Kind kind = Unknown;
    qint64 bytesNeeded = 0; // DeviceFull: the file's size
    qint64 bytesFree = 0;   // DeviceFull: free on the device after the attempt
    QString detail;         // the store's own words, for the log
};
