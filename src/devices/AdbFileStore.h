#pragma once

#include "devices/DeviceFileStore.h"

#include <QMutex>
#include <QStringList>

// An Android phone's storage over adb. Text for the phone's shell quotes every path with
// AdbHelper::shellQuote; file copies go through `adb push`, whose paths never meet a shell, to
// a hidden name renamed once the copy is whole.
class AdbFileStore : public DeviceFileStore
{
public:
    explicit AdbFileStore(const QString &serialNumber);

    QString serialNumber() const { return m_serial; }

    std::optional<DeviceStorageInfos::Snapshot> readStorages() override;
    std::optional<RemoteFileInfo> stat(const QString &path) override;
    bool makePath(const QString &folder, QString *error) override;
    std::optional<int> push(const QString &localPath, const QString &path, const Progress &progress,
                            const Cancelled &cancelled, WriteFailure *failure) override;
    void mediaScan(const QString &path) override;

    // The built-in storage every current phone shows to adb.
    static QString builtInRoot() { return QStringLiteral("/storage/emulated/0"); }
    // One `df -k` data line: 1K-blocks, used and available as a medium (used = total − free).
    static std::optional<StorageMedium> parseDfLine(const QString &output, const QString &root);

private:
    std::optional<StorageMedium> readMedium(const QString &root);
    // Removes the hidden copies in folder whose process is gone, and this process's parts a
    // phone that went away kept.
    void removeLeftOvers(const QString &folder);
    void removeFile(const QString &path);
    // Renames the whole copy to path unless something took that name meanwhile.
    bool giveFinishedName(const QString &unfinished, const QString &path);
    QString m_serial;
    QMutex m_lock;
    // Parts of this process's pushes the phone did not let us remove (it went away).
    QStringList m_unremoved;
};
