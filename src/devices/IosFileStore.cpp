/*
 * Gives an iOS app's file-sharing area as a DeviceFileStore over libimobiledevice. connect() opens
 * the device and a paired lockdown session, pairing first when the device has no record for this
 * host. openSharingArea() then asks the house_arrest service to vend an app's documents and builds
 * the AFC client that every file call uses. The four handles live in the object and are freed
 * together by closeLocked(). Every method that touches them holds m_lock, and the Locked helpers
 * expect it held. push() streams a local file into a hidden name under /Documents and renames it
 * once complete.
 */
#include "devices/IosFileStore.h"

#include "devices/DeviceTypes.h"
#include "platform/SafeFileReader.h"

#include <QFile>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

#include <cstdlib>

namespace {

// Client label passed to every lockdown session this store opens.
const char *const Label = "FennixPro";

// Reads one lockdown value by key from the default domain. An error, a missing value or a
// non-string node all give an empty QString. Both the C string and the plist node are freed here.
QString stringValue(lockdownd_client_t client, const char *key)
{
    plist_t node = nullptr;
    if (lockdownd_get_value(client, nullptr, key, &node) != LOCKDOWN_E_SUCCESS || !node)
        return QString();
    char *text = nullptr;
    if (plist_get_node_type(node) == PLIST_STRING)
        plist_get_string_val(node, &text);
    const QString value = text ? QString::fromUtf8(text) : QString();
    free(text);
    plist_free(node);
    return value;
}

// Reads an AFC device-info value, which arrives as decimal text, and parses it. A failed query
// gives -1. Text that does not parse gives 0, because QByteArray::toLongLong returns 0 on failure.
qint64 afcNumber(afc_client_t afc, const char *key)
{
    char *value = nullptr;
    if (afc_get_device_info_key(afc, key, &value) != AFC_E_SUCCESS || !value)
        return -1;
    const qint64 n = QByteArray(value).toLongLong();
    free(value);
    return n;
}

} // namespace

IosFileStore::IosFileStore(const QString &udid)
    : m_udid(udid)
{
}

// Taking the lock makes destruction wait for any call still running on another thread before the
// handles are freed.
IosFileStore::~IosFileStore()
{
    QMutexLocker lock(&m_lock);
    closeLocked();
}

// Frees the handles in reverse order of creation and resets each pointer, so a later connect() or
// a second close frees nothing twice. Caller holds m_lock.
void IosFileStore::closeLocked()
{
    if (m_afc)
        afc_client_free(m_afc);
    if (m_houseArrest)
        house_arrest_client_free(m_houseArrest);
    if (m_lockdown)
        lockdownd_client_free(m_lockdown);
    if (m_device)
        idevice_free(m_device);
    m_afc = nullptr;
    m_houseArrest = nullptr;
    m_lockdown = nullptr;
    m_device = nullptr;
}

// Maps a lockdown error to a connection status. A passcode lock waits for the passcode. The
// pending dialog, a denial and every pair-record error wait for trust. Anything else fails.
int IosFileStore::statusForLockdownError(int error)
{
    switch (error) {
    case LOCKDOWN_E_SUCCESS: return DeviceConnectionStatus::Connected;
    case LOCKDOWN_E_PASSWORD_PROTECTED: return DeviceConnectionStatus::WaitingForPasscode;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
    case LOCKDOWN_E_USER_DENIED_PAIRING:
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_MISSING_PAIR_RECORD:
    case LOCKDOWN_E_INVALID_PAIR_RECORD: return DeviceConnectionStatus::WaitingForTrust;
    default: return DeviceConnectionStatus::Failed;
    }
}

// Reconnects from scratch. Any earlier session, the sharing area included, is dropped first, so
// openSharingArea() must be called again after each connect().
int IosFileStore::connect(QString *name, QString *version, QString *model)
{
    QMutexLocker lock(&m_lock);
    closeLocked();
    const QByteArray udid = m_udid.toUtf8();
    // Only usbmux lookup is asked for, so the device is found by its udid through the usbmux
    // daemon.
    if (idevice_new_with_options(&m_device, udid.constData(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS)
        return DeviceConnectionStatus::Failed;
    // With a valid pair record the handshake alone yields a trusted session.
    lockdownd_error_t rc = lockdownd_client_new_with_handshake(m_device, &m_lockdown, Label);
    if (rc == LOCKDOWN_E_INVALID_HOST_ID || rc == LOCKDOWN_E_MISSING_PAIR_RECORD || rc == LOCKDOWN_E_INVALID_PAIR_RECORD) {
        // Not paired yet: ask; the device shows "Trust This Computer?".
        lockdownd_client_t plain = nullptr;
        // Pairing needs a session opened without the handshake, since the handshake itself fails
        // without a record. That session is freed once pairing answers, and the handshake is
        // retried only if pairing succeeded.
        if (lockdownd_client_new(m_device, &plain, Label) == LOCKDOWN_E_SUCCESS) {
            // While the user has not answered the dialog, the error returned here reaches
            // statusForLockdownError and becomes WaitingForTrust.
            rc = lockdownd_pair(plain, nullptr);
            lockdownd_client_free(plain);
            if (rc == LOCKDOWN_E_SUCCESS)
                rc = lockdownd_client_new_with_handshake(m_device, &m_lockdown, Label);
        }
    }
    // Any remaining error closes the device handle as well, leaving the store fully closed.
    if (rc != LOCKDOWN_E_SUCCESS) {
        m_lockdown = nullptr;
        closeLocked();
        return statusForLockdownError(rc);
    }
    // Each out-pointer is optional. A key the device does not give leaves an empty string.
    if (name)
        *name = stringValue(m_lockdown, "DeviceName");
    if (version)
        *version = stringValue(m_lockdown, "ProductVersion");
    if (model)
        *model = stringValue(m_lockdown, "ProductType");
    return DeviceConnectionStatus::Connected;
}

// Without a lockdown session this fails. With an AFC client already open it succeeds without
// asking the device again.
bool IosFileStore::openSharingArea(const QString &appId)
{
    QMutexLocker lock(&m_lock);
    if (!m_lockdown || m_afc)
        return m_afc != nullptr;
    lockdownd_service_descriptor_t service = nullptr;
    // house_arrest is the lockdown service that exposes one app's area. Its descriptor is only
    // needed to build the client and is freed right after.
    if (lockdownd_start_service(m_lockdown, "com.apple.mobile.house_arrest", &service) != LOCKDOWN_E_SUCCESS)
        return false;
    const house_arrest_error_t made = house_arrest_client_new(m_device, service, &m_houseArrest);
    lockdownd_service_descriptor_free(service);
    if (made != HOUSE_ARREST_E_SUCCESS)
        return false;
    const QByteArray app = appId.toUtf8();
    plist_t result = nullptr;
    // The device answers VendDocuments with a plist dictionary. A send error, a read error or no
    // answer all count as failure.
    bool ok = house_arrest_send_command(m_houseArrest, "VendDocuments", app.constData()) == HOUSE_ARREST_E_SUCCESS
        && house_arrest_get_result(m_houseArrest, &result) == HOUSE_ARREST_E_SUCCESS && result;
    if (ok && plist_dict_get_item(result, "Error"))
        ok = false;  // the app is not installed or shares no files
    if (result)
        plist_free(result);
    // The AFC client is built on the house_arrest connection, so from here on file calls reach
    // that app's area.
    if (ok && afc_client_new_from_house_arrest_client(m_houseArrest, &m_afc) != AFC_E_SUCCESS) {
        m_afc = nullptr;
        ok = false;
    }
    return ok;
}

bool IosFileStore::hasSharingArea() const
{
    QMutexLocker lock(&m_lock);
    return m_afc != nullptr;
}

// The same medium fills both the memory and the card slot. Used bytes are total minus free, with
// free capped at total: total 64000 and free 70000 give used 0 rather than a negative number. A
// failed or non-positive total, or a failed free, gives no snapshot.
std::optional<DeviceStorageInfos::Snapshot> IosFileStore::readStorages()
{
    QMutexLocker lock(&m_lock);
    if (!m_afc)
        return std::nullopt;
    const qint64 total = afcNumber(m_afc, "FSTotalBytes");
    const qint64 free = afcNumber(m_afc, "FSFreeBytes");
    if (total <= 0 || free < 0)
        return std::nullopt;
    StorageMedium medium{total, total - std::min(free, total), documentsRoot(), true};
    DeviceStorageInfos::Snapshot snapshot;
    snapshot.memory = medium;
    snapshot.card = medium;
    return snapshot;
}

// Caller holds m_lock. AFC answers a flat, NULL-terminated array of key and value strings, and
// only size and file type are read from it. For example, {"st_size","4096","st_ifmt","S_IFDIR"}
// gives length 0 and isDirectory true, because a directory's size is zeroed. Any error, an unsafe
// path or no AFC client gives nullopt, which callers take as nothing there.
std::optional<RemoteFileInfo> IosFileStore::statLocked(const QString &path)
{
    if (!m_afc || !isSafePath(path))
        return std::nullopt;
    char **info = nullptr;
    const QByteArray p = path.toUtf8();
    if (afc_get_file_info(m_afc, p.constData(), &info) != AFC_E_SUCCESS || !info)
        return std::nullopt;
    RemoteFileInfo out{path, 0, false};
    for (char **kv = info; kv[0] && kv[1]; kv += 2) {
        const QByteArray key(kv[0]);
        if (key == "st_size")
            out.length = QByteArray(kv[1]).toLongLong();
        else if (key == "st_ifmt")
            out.isDirectory = QByteArray(kv[1]) == "S_IFDIR";
    }
    afc_dictionary_free(info);
    if (out.isDirectory)
        out.length = 0;
    return out;
}

// Caller holds m_lock. Lists folder and deletes every entry isDeadLeftOver accepts. A failed
// listing or removal is passed over silently.
void IosFileStore::removeLeftOversLocked(const QString &folder)
{
    char **names = nullptr;
    if (!m_afc || afc_read_directory(m_afc, folder.toUtf8().constData(), &names) != AFC_E_SUCCESS || !names)
        return;
    for (char **name = names; *name; ++name) {
        const QString entry = QString::fromUtf8(*name);
        if (isDeadLeftOver(entry))
            afc_remove_path(m_afc, joinPath(folder, entry).toUtf8().constData());
    }
    afc_dictionary_free(names);
}

std::optional<RemoteFileInfo> IosFileStore::stat(const QString &path)
{
    QMutexLocker lock(&m_lock);
    return statLocked(path);
}

// The folder must be the sharing root or below it and must pass isSafePath. Every refusal and
// every AFC error gives the same message through error.
bool IosFileStore::makePath(const QString &folder, QString *error)
{
    QMutexLocker lock(&m_lock);
    // Only inside the sharing area; AFC makes the parents itself.
    const bool inside = folder == documentsRoot() || folder.startsWith(documentsRoot() + QLatin1Char('/'));
    if (!m_afc || !isSafePath(folder) || !inside
        || afc_make_directory(m_afc, folder.toUtf8().constData()) != AFC_E_SUCCESS) {
        if (error)
            *error = QStringLiteral("cannot make %1 on the device").arg(folder);
        return false;
    }
    return true;
}

// A write can start only once a sharing area is open. Connection state is not checked here.
bool IosFileStore::canStartWrite()
{
    return hasSharingArea();
}

// Copies only as a new file. A path outside /Documents (the root itself included), an existing
// target or a missing AFC client is refused, and the reason goes into failure. The lock is held
// for the whole copy, so other calls on this store wait until it ends.
std::optional<int> IosFileStore::push(const QString &localPath, const QString &path, const Progress &progress,
                                      const Cancelled &cancelled, WriteFailure *failure)
{
    const auto failed = [&](const QString &why) {
        if (failure)
            failure->detail = why;
        return std::optional<int>(AsyncTaskResult::Failed);
    };
    if (!isSafePath(path) || !path.startsWith(documentsRoot() + QLatin1Char('/')))
        return failed(QStringLiteral("%1 is outside the sharing area").arg(path));
    QFile in(localPath);
    // The local file is opened before the lock is taken, so a bad source fails without touching
    // the device.
    if (!SafeFileReader::open(in))
        return failed(in.errorString());
    QMutexLocker lock(&m_lock);
    if (!m_afc)
        return failed(QStringLiteral("no sharing area on the device"));
    // Stale hidden copies in the target folder are swept first, under the same lock.
    removeLeftOversLocked(parentPath(path));
    // A new file only, as on the other stores: what stands under the name is never written over.
    if (statLocked(path))
        return failed(QStringLiteral("%1 already exists").arg(path));
    // Written under a hidden name of its own and given its name once whole: a copy cut short
    // never stands under the finished name.
    const QByteArray unfinished = joinPath(parentPath(path), unfinishedName()).toUtf8();
    uint64_t handle = 0;
    // The hidden file sits in the target's own folder, so the final rename stays within one
    // directory.
    if (afc_file_open(m_afc, unfinished.constData(), AFC_FOPEN_WRONLY, &handle) != AFC_E_SUCCESS)
        return failed(QStringLiteral("cannot open %1 on the device").arg(path));
    const qint64 size = in.size();
    qint64 sent = 0;
    bool ok = true;
    while (ok) {
        // Cancellation is polled once per chunk, before each read.
        if (cancelled()) {
            ok = false;
            break;
        }
        const QByteArray chunk = in.read(ChunkBytes);
        // An empty read is taken as the end of the file.
        if (chunk.isEmpty())
            break;
        uint32_t offset = 0;
        // AFC may accept less than asked, so the rest of the chunk is resent from offset. A
        // zero-byte write counts as failure, which keeps this loop from spinning.
        while (ok && offset < uint32_t(chunk.size())) {
            uint32_t written = 0;
            ok = afc_file_write(m_afc, handle, chunk.constData() + offset, uint32_t(chunk.size()) - offset, &written) == AFC_E_SUCCESS
                && written > 0;
            offset += written;
        }
        sent += chunk.size();
        // Every chunk is reported, a repeated percent too: a sign of life for the stall watch.
        // 100 waits for the name.
        if (ok)
            progress(size > 0 ? int(std::min<qint64>(99, sent * 100 / size)) : 99);
    }
    // The handle is closed whatever happened, and a cancel that arrives during the last write
    // still fails the copy.
    ok = afc_file_close(m_afc, handle) == AFC_E_SUCCESS && ok && !cancelled();
    // AFC's rename replaces what stands under the name: the look just made stands for a check
    // it cannot make.
    ok = ok && !statLocked(path) && afc_rename_path(m_afc, unfinished.constData(), path.toUtf8().constData()) == AFC_E_SUCCESS;
    if (!ok) {
        // The hidden copy is removed on every failure after the open, so no partial file remains.
        afc_remove_path(m_afc, unfinished.constData());
        return failed(QStringLiteral("the write to %1 failed").arg(path));
    }
    progress(100);
    return AsyncTaskResult::Done;
}
