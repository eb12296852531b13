#include "devices/AdbFileStore.h"

#include "devices/AdbHelper.h"
#include "devices/DeviceTypes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

AdbFileStore::AdbFileStore(const QString &serialNumber)
    : m_serial(serialNumber)
{
}

std::optional<StorageMedium> AdbFileStore::parseDfLine(const QString &output, const QString &root)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(space);
        if (fields.size() < 4)
            continue;
        bool okTotal = false, okFree = false;
        const qint64 totalK = fields[1].toLongLong(&okTotal);
        const qint64 freeK = fields[3].toLongLong(&okFree);
        if (!okTotal || !okFree || totalK <= 0)
            continue;
        StorageMedium medium;
        medium.total = totalK * 1024;
        medium.used = medium.total - std::min(freeK, totalK) * 1024;
        medium.StoreMediumrootPath = root;
        return medium;
    }
    return std::nullopt;
}

std::optional<StorageMedium> AdbFileStore::readMedium(const QString &root)
{
    const auto result = AdbHelper::shell(m_serial, QStringLiteral("df -k ") + AdbHelper::shellQuote(root));
    if (!result.ok())
        return std::nullopt;
    return parseDfLine(QString::fromUtf8(result.output), root);
}

std::optional<DeviceStorageInfos::Snapshot> AdbFileStore::readStorages()
{
    DeviceStorageInfos::Snapshot snapshot;
    snapshot.card = readMedium(builtInRoot());
    if (!snapshot.card)
        return std::nullopt;
    snapshot.memory = snapshot.card;
    // Removable cards show as /storage/XXXX-XXXX beside "emulated" and "self".
    const auto list = AdbHelper::shell(m_serial, QStringLiteral("ls /storage"));
    static const QRegularExpression volumeName(QStringLiteral("^[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}$"));
    for (const QString &entry : QString::fromUtf8(list.output).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!volumeName.match(entry).hasMatch())
            continue;
        if (auto card = readMedium(QStringLiteral("/storage/") + entry)) {
            snapshot.externalCard = card;
            break;
        }
    }
    return snapshot;
}

std::optional<RemoteFileInfo> AdbFileStore::stat(const QString &path)
{
    if (!isSafePath(path))
        return std::nullopt;
    const auto result = AdbHelper::shell(m_serial, QStringLiteral("stat -c '%s %F' ") + AdbHelper::shellQuote(path));
    // Old phones end every shell command with 0: the output decides.
    static const QRegularExpression line(QStringLiteral("^(\\d+) (.+)$"));
    const auto match = line.match(QString::fromUtf8(result.output).trimmed());
    if (!result.started || !match.hasMatch())
        return std::nullopt;
    const bool directory = match.captured(2) == QLatin1String("directory");
    return RemoteFileInfo{path, directory ? 0 : match.captured(1).toLongLong(), directory};
}

bool AdbFileStore::makePath(const QString &folder, QString *error)
{
    if (!isSafePath(folder)) {
        if (error)
            *error = QStringLiteral("unsafe path");
        return false;
    }
    const auto result = AdbHelper::shell(m_serial, QStringLiteral("mkdir -p ") + AdbHelper::shellQuote(folder));
    const auto made = stat(folder);
    if (!made || !made->isDirectory) {
        if (error)
            *error = QString::fromUtf8(result.error + result.output).trimmed();
        return false;
    }
    return true;
}

void AdbFileStore::removeLeftOvers(const QString &folder)
{
    QStringList unremoved;
    {
        QMutexLocker lock(&m_lock);
        unremoved.swap(m_unremoved);
    }
    for (const QString &part : std::as_const(unremoved)) {
        removeFile(part);
        if (stat(part).has_value()) {
            QMutexLocker lock(&m_lock);
            m_unremoved.append(part);
        }
    }
    const auto listing = AdbHelper::shell(m_serial, QStringLiteral("ls -a ") + AdbHelper::shellQuote(folder));
    if (!listing.ok())
        return;
    // Our names hold no blanks, so a name with one is never taken for one of ours.
    static const QRegularExpression lines(QStringLiteral("[\r\n]+"));
    for (const QString &name : QString::fromUtf8(listing.output).split(lines, Qt::SkipEmptyParts)) {
        if (isDeadLeftOver(name))
            removeFile(joinPath(folder, name));
    }
}

void AdbFileStore::removeFile(const QString &path)
{
    AdbHelper::shell(m_serial, QStringLiteral("rm -f ") + AdbHelper::shellQuote(path));
}

std::optional<int> AdbFileStore::push(const QString &localPath, const QString &path, const Progress &progress,
                                      const Cancelled &cancelled, WriteFailure *failure)
{
    const QString adb = AdbHelper::adbProgram();
    const qint64 size = QFileInfo(localPath).size();
    const auto failed = [&](const QString &why) {
        if (failure)
            failure->detail = why;
        return std::optional<int>(AsyncTaskResult::Failed);
    };
    if (adb.isEmpty() || !isSafePath(path) || !QFileInfo(localPath).isFile())
        return failed(QStringLiteral("cannot push %1").arg(localPath));
    const QString folder = parentPath(path);
    removeLeftOvers(folder);
    // A new file only, as on the other stores: what stands under the name is never pushed over.
    if (stat(path))
        return failed(QStringLiteral("%1 already exists").arg(path));
    // Pushed under a hidden name of its own and given its name once whole: a push cut short
    // never stands under the finished name.
    const QString unfinished = joinPath(folder, unfinishedName());
    QProcess process;
    // A push must not outlive the program (a quit, a signal, a crash): the rename that gives the
    // name would never come, and adb would go on sending a file nobody waits for.
    AdbHelper::prepareClient(process);
    process.setProgram(adb);
    // The device path travels over adb's file protocol, not through a shell: no quoting.
    process.setArguments({QStringLiteral("-s"), m_serial, QStringLiteral("push"), localPath, unfinished});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(10000))
        return failed(QStringLiteral("adb did not start: %1").arg(process.errorString()));
    // adb creates the file before it reports anything: whatever ends the push removes it.
    const auto abandon = [&](std::optional<int> result) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
        removeFile(unfinished);
        // A phone pulled out takes no removal: the next push tries again (the part is this
        // living process's, which the look for dead copies leaves alone).
        if (stat(unfinished).has_value()
            || AdbHelper::run({QStringLiteral("get-state")}, m_serial).output.trimmed() != QByteArrayLiteral("device")) {
            QMutexLocker lock(&m_lock);
            m_unremoved.append(unfinished);
        }
        return result;
    };
    static const QRegularExpression percentLine(QStringLiteral("\\[\\s*(\\d+)%\\]"));
    QByteArray pending;
    QByteArray transcript;
    bool sawPercent = false;
    int last = -1;
    qint64 grown = 0; // bytes on the phone at the last look
    QElapsedTimer sincePoll;
    sincePoll.start();
    while (true) {
        const bool finished = process.waitForFinished(300);
        const QByteArray chunk = process.readAll();
        pending += chunk;
        transcript += chunk;
        // Progress lines end with "\r" on a terminal and "\n" elsewhere.
        qsizetype cut;
        while ((cut = std::max(pending.indexOf('\n'), pending.indexOf('\r'))) >= 0) {
            const QString line = QString::fromUtf8(pending.left(cut));
            pending.remove(0, cut + 1);
            const auto match = percentLine.match(line);
            if (match.hasMatch()) {
                // Every line is reported, a repeated percent too: it shows the phone still takes data.
                sawPercent = true;
                last = std::max(last, std::min(match.captured(1).toInt(), 99));
                progress(last);
            }
        }
        if (finished)
            break;
        if (cancelled())
            return abandon(failed(QStringLiteral("the copy was stopped")));
        // adb prints no progress when its output is not a terminal: watch the file grow.
        if (!sawPercent && size > 0 && sincePoll.elapsed() >= 1000) {
            sincePoll.restart();
            if (auto info = stat(unfinished); info && info->length > grown) {
                grown = info->length;
                last = std::max(last, int(std::min<qint64>(99, info->length * 100 / size)));
                progress(last);
            }
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const auto result = abandon(failed(QString::fromUtf8(transcript).trimmed()));
        if (failure) {
            // adb passes on the phone's own error text.
            if (failure->detail.contains(QLatin1String("No space left on device"))) {
                failure->kind = WriteFailure::DeviceFull;
                failure->bytesNeeded = size;
                failure->bytesFree = -1;
            } else if (failure->detail.contains(QLatin1String("File name too long"))) {
                failure->kind = WriteFailure::NameTooLong;
            }
        }
        return result;
    }
    if (cancelled())
        return abandon(failed(QStringLiteral("the copy was stopped")));
    if (!giveFinishedName(unfinished, path))
        return abandon(failed(QStringLiteral("%1 appeared on the phone during the copy; the copy was not put over it").arg(path)));
    progress(100);
    return AsyncTaskResult::Done;
}

bool AdbFileStore::giveFinishedName(const QString &unfinished, const QString &path)
{
    // Never over a file that took the name meanwhile. Old phones' mv has no -n and every
    // shell command there ends with 0: what stands where afterwards decides.
    AdbHelper::shell(m_serial, QStringLiteral("mv -n ") + AdbHelper::shellQuote(unfinished) + QLatin1Char(' ') + AdbHelper::shellQuote(path));
    const bool left = stat(unfinished).has_value();
    if (!left)
        return stat(path).has_value();
    if (stat(path))
        return false;
    // A mv without -n: the look just made stands for the check it could not make.
    AdbHelper::shell(m_serial, QStringLiteral("mv ") + AdbHelper::shellQuote(unfinished) + QLatin1Char(' ') + AdbHelper::shellQuote(path));
    return !stat(unfinished) && stat(path);
}

void AdbFileStore::mediaScan(const QString &path)
{
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    AdbHelper::shell(m_serial, QStringLiteral("am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d ")
                                   + AdbHelper::shellQuote(uri));
}
