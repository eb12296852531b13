#include "devices/AdbBackend.h"

#include "devices/AdbFileStore.h"
#include "devices/AdbHelper.h"
#include "devices/DeviceTypes.h"
#include "devices/Dexmoor.h"
#include "devices/StoreMobileDevice.h"

#include <QDebug>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int RestartDelayMs = 2000;
// One getprop per arriving phone; a phone that does not answer in time is named by its serial.
std::atomic<int> g_propertyTimeoutMs{AdbBackend::DefaultPropertyTimeoutMs};
}

void AdbBackend::setPropertyTimeoutMs(int ms)
{
    g_propertyTimeoutMs = ms;
}

bool AdbBackend::serverListens()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ANDROID_ADB_SERVER_PORT", &ok);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(ok && port > 0 && port < 65536 ? port : 5037));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

AdbBackend::AdbBackend() = default;

AdbBackend::~AdbBackend() = default;

int AdbBackend::statusForState(const QString &state)
{
    if (state == QLatin1String("device"))
        return DeviceConnectionStatus::Connected;
    if (state == QLatin1String("unauthorized") || state == QLatin1String("authorizing"))
        return DeviceConnectionStatus::WaitingForTrust;
    if (state == QLatin1String("connecting"))
        return DeviceConnectionStatus::Connecting;
    return DeviceConnectionStatus::Failed;
}

QList<QHash<QString, QString>> AdbBackend::takeDeviceLists(QByteArray &buffer)
{
    QList<QHash<QString, QString>> lists;
    while (buffer.size() >= 4) {
        bool ok = false;
        const int length = buffer.left(4).toInt(&ok, 16);
        if (!ok || length < 0) {
            buffer.clear();  // not a track-devices stream; drop it rather than misread it
            break;
        }
        if (buffer.size() < 4 + length)
            break;
        QHash<QString, QString> states;
        qsizetype listed = 0;
        for (const QByteArray &line : buffer.mid(4, length).split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (tab <= 0)
                continue;
            // Each phone costs a getprop: a listing of thousands is not a desk of phones.
            if (states.size() < MaxDevicesPerListing)
                states.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)).trimmed());
            ++listed;
        }
        if (listed > MaxDevicesPerListing)
            qWarning("adb listed %lld devices; only the first %d are taken", qlonglong(listed), MaxDevicesPerListing);
        buffer.remove(0, 4 + length);
        lists.append(states);
    }
    return lists;
}

QHash<QString, QString> AdbBackend::parseProperties(const QByteArray &output)
{
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]: \\[(.*)\\]$"));
    QHash<QString, QString> properties;
    for (const QByteArray &raw : output.split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw).trimmed());
        if (match.hasMatch())
            properties.insert(match.captured(1), match.captured(2));
    }
    return properties;
}

DeviceInfo::Fields AdbBackend::infoFromProperties(const QString &serial, const QHash<QString, QString> &props)
{
    DeviceInfo::Fields info;
    info.serialNumber = serial;
    info.OSPlatform = DeviceTransferPlatform::Android;
    info.OSVersion = props.value(QStringLiteral("ro.build.version.release"));
    info.brand = props.value(QStringLiteral("ro.product.brand"));
    info.model = props.value(QStringLiteral("ro.product.model"));
    info.displayName = props.value(QStringLiteral("ro.product.marketname"), info.model);
    if (info.displayName.isEmpty())
        info.displayName = serial;
    return info;
}

void AdbBackend::start(Dexmoor &manager)
{
    m_manager = &manager;
    m_stopping = false;
    m_listed = m_answered = false;
    m_serverInForeground = true;
    m_context = new QObject;
    startWatch();
}

void AdbBackend::startWatch()
{
    if (m_stopping)
        return;
    const QString adb = AdbHelper::adbProgram();
    if (adb.isEmpty()) {
        checkAnswered(true); // no adb installed: Android phones are seen only by the USB watch
        return;
    }
    if (m_serverWait)
        return; // the watch starts once our server listens
    // Looked at each time the watch starts: a server that ran before this program (another
    // program's, the user's) may have ended since, and no client of ours starts one.
    const bool oursRuns = m_server && m_server->state() != QProcess::NotRunning;
    if (!oursRuns && !AdbHelper::serverIsElsewhere() && !serverListens()) {
        if (m_serverInForeground) {
            startServer(adb);
            return;
        }
        startDaemon();
    }
    if (m_watch)
        m_watch->deleteLater();
    m_buffer.clear();
    // Tied to our life: quitting must not leave the watch behind. (Not registered: it lives on
    // the device thread, and the registry ends its processes from the main thread.)
    m_watch = new QProcess;
    AdbHelper::prepareClient(*m_watch);
    m_watch->setProgram(adb);
    m_watch->setArguments({QStringLiteral("track-devices")});
    QObject::connect(m_watch, &QProcess::readyReadStandardOutput, m_watch, [this] {
        m_buffer += m_watch->readAllStandardOutput();
        for (const auto &list : takeDeviceLists(m_buffer))
            applyList(list);
    });
    QObject::connect(m_watch, &QProcess::errorOccurred, m_watch, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qWarning().noquote() << QStringLiteral("adb could not be started: %1").arg(m_watch->errorString());
        checkAnswered(true);
    });
    QObject::connect(m_watch, &QProcess::finished, m_watch, [this] {
        if (!m_stopping)
            QTimer::singleShot(RestartDelayMs, m_context, [this] { startWatch(); });
    });
    m_watch->start();
}

void AdbBackend::startServer(const QString &adb)
{
    endServer();
    m_server = new QProcess;
    // The thread that starts it lives until stop(): its end (or the program's) ends the server.
    AdbHelper::prepareServer(*m_server);
    m_server->setProgram(adb);
    m_server->setArguments({QStringLiteral("nodaemon"), QStringLiteral("server")});
    m_server->setStandardInputFile(QProcess::nullDevice());
    m_server->setStandardOutputFile(QProcess::nullDevice());
    m_server->setStandardErrorFile(QProcess::nullDevice());
    const auto ended = [this] {
        if (!m_serverWait)
            return; // ended after it listened: the watch's restart looks again
        // An adb that runs no server in the foreground (or one that found its port taken):
        // the watch uses the one that listens now, which is not ours, or the daemon started
        // for it.
        qInfo().noquote() << QStringLiteral("adb ran no server in the foreground (%1)").arg(m_server->errorString());
        m_serverInForeground = serverListens();
        serverSettled();
    };
    QObject::connect(m_server, &QProcess::finished, m_server, ended);
    QObject::connect(m_server, &QProcess::errorOccurred, m_server, [ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
    // Its listening is told to nobody: looked for every 50 ms, and every second once it has
    // taken ServerStartMs (a busy machine). It stays this program's server meanwhile: one
    // started some other way would outlive a killed program.
    m_serverWait = new QTimer(m_context);
    m_serverWait->setInterval(50);
    QObject::connect(m_serverWait, &QTimer::timeout, m_serverWait, [this] {
        if (serverListens()) {
            serverSettled();
            return;
        }
        if (m_serverStarting.elapsed() < ServerStartMs || m_serverWait->interval() > 50)
            return;
        qWarning("the adb server did not listen within %d ms; still waiting for it", ServerStartMs);
        m_serverWait->setInterval(1000);
    });
    m_serverStarting.start();
    m_serverWait->start();
    m_server->start();
}

void AdbBackend::startDaemon()
{
    // Only an adb that runs no server in the foreground comes here: its daemon is this
    // program's to end at the quit (a killed program leaves it; no other adb does that).
    QProcess daemon;
    AdbHelper::prepareServer(daemon);
    daemon.setProgram(AdbHelper::adbProgram());
    daemon.setArguments({QStringLiteral("start-server")});
    daemon.setStandardInputFile(QProcess::nullDevice());
    daemon.start();
    if (daemon.waitForStarted(10000) && !daemon.waitForFinished(ServerStartMs))
        daemon.kill();
    m_daemonOurs = true;
}

void AdbBackend::serverSettled()
{
    if (m_serverWait) {
        m_serverWait->stop();
        m_serverWait->deleteLater();
        m_serverWait = nullptr;
    }
    startWatch();
}

void AdbBackend::endServer()
{
    if (!m_server)
        return;
    QProcess *server = m_server;
    m_server = nullptr;
    server->disconnect(); // an end asked for here is no news
    if (server->state() != QProcess::NotRunning) {
        server->terminate();
        if (!server->waitForFinished(3000)) {
            server->kill();
            server->waitForFinished(2000);
        }
    }
    server->deleteLater();
}

void AdbBackend::stop()
{
    m_stopping = true;
    if (m_serverWait) {
        delete m_serverWait;
        m_serverWait = nullptr;
    }
    if (m_watch) {
        m_watch->kill();
        m_watch->waitForFinished(3000);
        delete m_watch;
        m_watch = nullptr;
    }
    m_readQueue.clear();
    for (const QString &serial : m_reads.keys())
        cancelRead(serial);
    // The server this program started does not outlive the program; one the user (or another
    // program) had running stays.
    if (m_daemonOurs || (m_server && m_server->state() != QProcess::NotRunning)) {
        m_daemonOurs = false;
        const AdbHelper::Result ended = AdbHelper::run({QStringLiteral("kill-server")}, QString(), 5000);
        qInfo().noquote() << QStringLiteral("the adb server this program started was ended (%1)")
                                 .arg(ended.ok() ? QStringLiteral("done") : QStringLiteral("adb answered %1").arg(ended.exitCode));
    }
    endServer();
    delete m_context;
    m_context = nullptr;
    m_devices.clear();
    m_states.clear();
    m_manager = nullptr;
}

void AdbBackend::applyList(const QHash<QString, QString> &states)
{
    m_states = states;
    m_listed = true;
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (states.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->markRemoved();
        if (m_manager)
            m_manager->deviceLeft(it.value());
        it = m_devices.erase(it);
    }
    m_readQueue.removeIf([&](const QString &serial) { return !states.contains(serial); });
    for (const QString &serial : m_reads.keys()) {
        if (!states.contains(serial))
            cancelRead(serial);
    }
    for (auto it = states.begin(); it != states.end(); ++it) {
        const QString serial = it.key();
        const int status = statusForState(it.value());
        const auto known = m_devices.value(serial);
        if (m_reads.contains(serial) || m_readQueue.contains(serial)) {
            // The read's end applies the latest state; a phone that drops out says so now.
            if (known && status != DeviceConnectionStatus::Connected)
                known->setConnectionStatus(status);
            continue;
        }
        if (status == DeviceConnectionStatus::Connected && (!known || known->connectionStatus() != status)) {
            queueRead(serial);
        } else if (known) {
            known->setConnectionStatus(status);
        } else {
            DeviceInfo::Fields info = infoFromProperties(serial, {});
            announce(serial, info, status);
        }
    }
    startReads();
    checkAnswered();
}

void AdbBackend::queueRead(const QString &serial)
{
    m_readQueue.append(serial);
}

void AdbBackend::startReads()
{
    const QString adb = AdbHelper::adbProgram();
    while (!m_stopping && m_reads.size() < MaxParallelPropertyReads && !m_readQueue.isEmpty()) {
        const QString serial = m_readQueue.takeFirst();
        if (adb.isEmpty()) {
            readEnded(serial, {});
            continue;
        }
        auto *read = new QProcess;
        AdbHelper::prepareClient(*read);
        read->setProgram(adb);
        read->setArguments({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("getprop")});
        read->setStandardInputFile(QProcess::nullDevice());
        m_reads.insert(serial, read);
        QObject::connect(read, &QProcess::finished, read, [this, serial, read] {
            if (m_reads.value(serial) == read)
                readEnded(serial, read->readAllStandardOutput());
        });
        QObject::connect(read, &QProcess::errorOccurred, read, [this, serial, read](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && m_reads.value(serial) == read)
                readEnded(serial, {});
        });
        // A phone that does not answer in time is named by its serial.
        QTimer::singleShot(g_propertyTimeoutMs.load(), read, [this, serial, read] {
            if (m_reads.value(serial) == read) {
                qWarning().noquote() << QStringLiteral("adb: %1 did not answer its properties in time").arg(serial);
                readEnded(serial, {});
            }
        });
        read->start();
    }
}

void AdbBackend::expirePropertyReads()
{
    for (const QString &serial : m_reads.keys())
        readEnded(serial, {});
}

void AdbBackend::cancelRead(const QString &serial)
{
    QProcess *read = m_reads.take(serial);
    if (!read)
        return;
    read->disconnect();
    read->kill();
    read->waitForFinished(1000);
    read->deleteLater();
}

void AdbBackend::readEnded(const QString &serial, const QByteArray &output)
{
    cancelRead(serial); // ends its adb when it still runs (out of time)
    if (m_stopping || !m_states.contains(serial))
        return;
    const DeviceInfo::Fields info = infoFromProperties(serial, parseProperties(output));
    const int status = statusForState(m_states.value(serial));
    if (const auto known = m_devices.value(serial)) {
        known->setInfo(info);
        known->setConnectionStatus(status);
    } else {
        announce(serial, info, status);
    }
    startReads();
    checkAnswered();
}

void AdbBackend::announce(const QString &serial, const DeviceInfo::Fields &info, int status)
{
    if (!m_manager)
        return;
    StoreMobileDevice::Setup setup;
    setup.info = info;
    setup.store = std::make_shared<AdbFileStore>(serial);
    setup.musicFolder = AdbFileStore::builtInRoot() + QStringLiteral("/Music");
    setup.videoFolder = AdbFileStore::builtInRoot() + QStringLiteral("/Video");
    setup.extCardWritable = true;
    setup.connectionStatus = status;
    setup.connector = [serial] {
        const auto result = AdbHelper::run({QStringLiteral("get-state")}, serial, 10000);
        return result.ok() ? statusForState(QString::fromUtf8(result.output).trimmed())
                           : DeviceConnectionStatus::Failed;
    };
    auto device = std::make_shared<StoreMobileDevice>(setup);
    m_devices.insert(serial, device);
    m_manager->deviceArrived(device);
}

void AdbBackend::checkAnswered(bool cannotLook)
{
    if (m_answered || !m_manager)
        return;
    // Without adb, or with one that cannot start, there is nothing to wait for; else the first
    // listing counts once every phone in it is announced.
    if (cannotLook || (m_listed && m_reads.isEmpty() && m_readQueue.isEmpty())) {
        m_answered = true;
        m_manager->backendAnswered(*this);
    }
}
