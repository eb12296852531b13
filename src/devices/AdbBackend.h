#pragma once

#include "devices/DeviceInfo.h"
#include "devices/IDeviceBackend.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <memory>

class QObject;
class QProcess;
class QTimer;
class StoreMobileDevice;

// Android phones with USB debugging, followed through `adb track-devices`: "device" is
// connected, "unauthorized" waits for the user's answer on the phone, "offline" and the rest
// are failures; a serial that leaves the list is removed. The watch restarts if adb exits.
// A connected phone is announced once its own properties are read; the reads run beside each
// other (a few at a time), never on the way of the watch or of the other phones.
class AdbBackend : public IDeviceBackend
{
public:
    static constexpr int MaxDevicesPerListing = 64;
    static constexpr int MaxParallelPropertyReads = 8;
    // How long one phone's property query may take before the phone is named by its serial.
    static constexpr int DefaultPropertyTimeoutMs = 5000;
    // How long the server this program starts may take to listen before its adb is left to
    // start one by itself (one that cannot run in the foreground ends at once instead). A busy
    // machine took over 10 s.
    static constexpr int ServerStartMs = 30000;
    static void setPropertyTimeoutMs(int ms);

    AdbBackend();
    ~AdbBackend() override;

    void start(Dexmoor &manager) override;
    void stop() override;
    QString name() const override { return QStringLiteral("adb"); }

    // Whether an adb server listens on its port ($ANDROID_ADB_SERVER_PORT, else 5037).
    static bool serverListens();

    // The blocks of a track-devices stream that are complete ("%04x" length, then
    // "serial\tstate\n" lines); each block is the whole list of that moment, of which the first
    // MaxDevicesPerListing are taken (the rest logged). Consumed bytes leave buffer.
    static QList<QHash<QString, QString>> takeDeviceLists(QByteArray &buffer);
    static int statusForState(const QString &state);
    // `getprop` output as name → value.
    static QHash<QString, QString> parseProperties(const QByteArray &output);
    // What a phone's properties say of it; without them it is named by its serial.
    static DeviceInfo::Fields infoFromProperties(const QString &serial, const QHash<QString, QString> &props);

    // On the manager's thread: the running property reads end now as if their time ran out
    // (tests, which wait for adb to hang rather than for a clock).
    void expirePropertyReads();

private:
    void startWatch();
    // The server this program needs runs as its own child, in the foreground: it dies with the
    // program whatever ends it, where one adb's watch started by itself (in a session of its
    // own) would outlive a killed program. The watch starts once it listens.
    void startServer(const QString &adb);
    // For an adb that runs no server in the foreground: its daemon, ended at the quit.
    void startDaemon();
    void serverSettled();
    void endServer();
    void applyList(const QHash<QString, QString> &states);
    void queueRead(const QString &serial);
    void startReads();
    void readEnded(const QString &serial, const QByteArray &output);
    void cancelRead(const QString &serial);
    void announce(const QString &serial, const DeviceInfo::Fields &info, int status);
    void checkAnswered(bool cannotLook = false);

    Dexmoor *m_manager = nullptr;
    QObject *m_context = nullptr;  // lives on the manager's thread
    QProcess *m_watch = nullptr;
    QProcess *m_server = nullptr;   // the adb server run as our child, when it is ours
    QTimer *m_serverWait = nullptr; // looks for it to listen, while it starts
    QElapsedTimer m_serverStarting;
    // Whether this adb runs a server in the foreground; else the program starts its daemon
    // (ended at an ordered quit only).
    bool m_serverInForeground = true;
    QByteArray m_buffer;
    bool m_stopping = false;
    // The daemon started for an adb without a foreground server: this program's to end when it
    // stops looking.
    bool m_daemonOurs = false;
    bool m_listed = false;            // a first listing arrived
    bool m_answered = false;          // …and every phone in it is announced
    QHash<QString, QString> m_states; // the latest listing: serial → state
    QHash<QString, std::shared_ptr<StoreMobileDevice>> m_devices;
    QHash<QString, QProcess *> m_reads; // property reads running, by serial
    QStringList m_readQueue;            // serials waiting for a read
};
