#include "platform/UserDefaults.h"

#include "platform/DiskRoom.h"
#include "platform/MainBundle.h"
#include "platform/SafeFileReader.h"
#include "platform/SafeSaveFile.h"
#include "platform/StoreProblems.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *instance = new UserDefaults();
    return *instance;
}

namespace {

constexpr qint64 MaxSettingsBytes = 64 * 1024 * 1024;

// Less room than this is a full disk: the settings file is written whole beside the old one.
constexpr qint64 FullDiskBytes = 64 * 1024;

// The settings library keeps its first write error for good, so a write that worked later is
// seen by the file it left: a new file (or the same one written again) under the name.
struct FileStamp
{
    ino_t inode = 0;
    off_t size = -1;
    qint64 modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp fileStamp(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// True when the file holds what no settings writer makes: NUL or invalid UTF-8 bytes, or a
// line that is neither blank, a comment, a [section] nor key=value. QSettings skips such parts
// silently and the next write would drop them for good.
bool looksDamaged(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return true;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) ? !line.endsWith(QLatin1Char(']')) : !line.contains(QLatin1Char('=')))
            return true;
    }
    return false;
}

// Keeps a damaged settings file aside before anything is written over it.
void keepDamagedAside(QSettings &settings)
{
    const QString path = settings.fileName();
    if (settings.format() != QSettings::IniFormat && settings.format() != QSettings::NativeFormat)
        return;
    const SafeFileReader::Result read = SafeFileReader::read(path, MaxSettingsBytes);
    if (read.status != SafeFileReader::Status::Ok || !looksDamaged(read.data))
        return;
    QString aside = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-%1").arg(n);
    if (QFile::copy(path, aside)) {
        qWarning("UserDefaults: %s is damaged; kept as %s, defaults apply", qPrintable(path), qPrintable(aside));
        StoreProblems::report(MainBundle::localizedString("The settings file \"%1\" is damaged: settings it does not hold "
                                                          "whole are back at their first values. The damaged file was kept as \"%2\".")
                                  .arg(path, aside));
    } else {
        qWarning("UserDefaults: %s is damaged and could not be kept aside", qPrintable(path));
        StoreProblems::report(MainBundle::localizedString("The settings file \"%1\" is damaged: settings it does not hold "
                                                          "whole are back at their first values.")
                                  .arg(path));
    }
}

// QSettings writes through a link at its name, into the link's target. A link there is replaced
// by a file of our own holding what the target held, when that reads as a file.
void replaceLink(const QString &path)
{
    if (!QFileInfo(path).isSymLink())
        return;
    const SafeFileReader::Result read = SafeFileReader::read(path, MaxSettingsBytes);
    if (!read.ok()) {
        // Nothing is read from such a target (a device, a FIFO, nothing at all): the user learns
        // why the settings start afresh.
        struct stat st = {};
        const QString what = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? SafeFileReader::describeMode(st.st_mode)
                                                                                   : QStringLiteral("nothing");
        qWarning("UserDefaults: %s is a link to %s that could not be read: %s", qPrintable(path), qPrintable(what),
                 qPrintable(read.error));
        StoreProblems::report(MainBundle::localizedString("The settings file \"%1\" is a link to %2, not to a file it can read: the "
                                                          "settings are at their first values.")
                                  .arg(path, what));
    }
    SafeSaveFile own(path);
    own.setOwnerOnly(true);
    const QByteArray kept = read.ok() ? read.data : QByteArray();
    if (own.open(QIODevice::WriteOnly) && own.write(kept) == kept.size() && own.commit())
        qWarning("UserDefaults: %s was a link; replaced by a file of its own", qPrintable(path));
    else
        qWarning("UserDefaults: %s is a link that could not be replaced: %s", qPrintable(path), qPrintable(own.errorString()));
}

// Settings hold the user's addresses (the Online page's sites): the file is the owner's alone
// from its first byte. The settings library writes a new file beside the old one with the old
// one's mode, so a file made 0600 before its first write stays so; an older one that others may
// read is tightened. A link or a file of another user is left to replaceLink and the library.
void makeOwnerOnly(const QString &path, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0
        && ::fchmod(fd, st.st_mode & S_IRWXU) != 0)
        qWarning("UserDefaults: %s could not be made private", qPrintable(path));
    ::close(fd);
}

// QSettings reads its files as it is made: a FIFO or a device under a settings name would
// block it for good. Such a name is moved aside (a rename never opens it) so a fresh file is
// written in its place.
const QString &clearedForSettings(const QString &path)
{
    replaceLink(path);
    if (SafeFileReader::isRegularOrMissing(path)) {
        makeOwnerOnly(path, false);
        return path;
    }
    const QString aside = path + QStringLiteral(".refused-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    struct stat st = {};
    const QString what = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? SafeFileReader::describeMode(st.st_mode)
                                                                               : QStringLiteral("a link to nothing");
    if (QFile::rename(path, aside)) {
        qWarning("UserDefaults: %s is not a regular file; moved to %s", qPrintable(path), qPrintable(aside));
        StoreProblems::report(MainBundle::localizedString("The settings file \"%1\" is %2, not a file: the settings are "
                                                          "at their first values. It was moved to \"%3\".")
                                  .arg(path, what, aside));
    } else {
        qWarning("UserDefaults: %s is not a regular file and could not be moved aside", qPrintable(path));
        StoreProblems::report(MainBundle::localizedString("The settings file \"%1\" is %2, not a file: the settings are "
                                                          "at their first values and are not kept.")
                                  .arg(path, what));
    }
    return path;
}

// The files QSettings() reads for this program: the organisation's and the application's.
QSettings *defaultSettings()
{
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    clearedForSettings(base + organization + QStringLiteral(".conf"));
    clearedForSettings(base + organization + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf"));
    return new QSettings();
}

} // namespace

UserDefaults::UserDefaults() : m_settings(defaultSettings())
{
    keepDamagedAside(*m_settings);
    watchDeferredSaves();
}

UserDefaults::UserDefaults(const QString &iniPath, QObject *parent)
    : QObject(parent), m_settings(new QSettings(clearedForSettings(iniPath), QSettings::IniFormat))
{
    keepDamagedAside(*m_settings);
    watchDeferredSaves();
}

UserDefaults::~UserDefaults()
{
    prepareWrite();
    m_settings->sync();
    delete m_settings;
}

// The settings library saves a change on its own a moment later (an UpdateRequest event to
// itself) and would follow a link planted at the file while the program runs; the link is
// replaced first, as before every explicit save.
void UserDefaults::watchDeferredSaves()
{
    if (m_settings->thread() == thread())
        m_settings->installEventFilter(this);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { synchronize(); });
}

bool UserDefaults::eventFilter(QObject *watched, QEvent *event)
{
    // Saved here rather than by the settings library, so a save that fails is seen and said.
    if (watched == m_settings && event->type() == QEvent::UpdateRequest) {
        synchronize();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void UserDefaults::prepareWrite()
{
    const QString path = m_settings->fileName();
    replaceLink(path);
    // The settings library makes the folder as the umask allows; ours is private (AppPaths).
    if (m_settings->format() == QSettings::IniFormat || m_settings->format() == QSettings::NativeFormat) {
        QDir().mkpath(QFileInfo(path).path());
        makeOwnerOnly(path, true);
    }
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_mutex);
    return m_registered;
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant v = m_settings->value(key);
    if (v.isValid())
        return v;
    return m_registered.value(key);
}

bool UserDefaults::hasUserValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return v.toString();
    default:
        return {};
    }
}

qint64 UserDefaults::toInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (d != d || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        return qint64(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = s.toDouble(&ok);
        if (ok && d == d && d < 9.2e18 && d > -9.2e18)
            return qint64(d);
        if (s.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1;
        return 0;
    }
    default:
        return v.canConvert<qint64>() ? v.toLongLong() : 0;
    }
}

bool UserDefaults::toBool(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return toInteger(v) != 0;
    }
    default:
        return toInteger(v) != 0;
    }
}

qint64 UserDefaults::integerForKey(const QString &key) const { return toInteger(objectForKey(key)); }

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

bool UserDefaults::boolForKey(const QString &key) const { return toBool(objectForKey(key)); }

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return {};
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const
{
    QStringList out;
    for (const QVariant &v : arrayForKey(key)) {
        if (v.typeId() != QMetaType::QString)
            return {};
        out.append(v.toString());
    }
    return out;
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!value.isValid())
            m_settings->remove(key);
        else
            m_settings->setValue(key, value);
        m_changed = true;
    }
    emit changed(key);
}

void UserDefaults::removeObjectForKey(const QString &key) { setObject(key, QVariant()); }

QStringList UserDefaults::userKeys() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->allKeys();
}

bool UserDefaults::synchronize() { return store(true); }

QString UserDefaults::storeAtQuit()
{
    store(false);
    return notStoredWhy();
}

void UserDefaults::setRetryIntervalForTesting(int ms)
{
    m_retry.setInterval(ms > 0 ? ms : RetryMs);
}

QString UserDefaults::notStoredWhy() const
{
    QMutexLocker lock(&m_mutex);
    return m_notStoredWhy;
}

bool UserDefaults::store(bool tell)
{
    QMutexLocker lock(&m_mutex);
    prepareWrite();
    const QString path = m_settings->fileName();
    const auto before = fileStamp(path);
    m_settings->sync();
    const bool stored = m_settings->status() == QSettings::NoError || (m_changed && before != fileStamp(path))
                        || (!m_changed && m_notStoredWhy.isEmpty());
    if (stored) {
        m_changed = false;
        if (!m_notStoredWhy.isEmpty())
            qInfo("UserDefaults: %s saved again", qPrintable(path));
        // A later failure is said again.
        if (!m_notStoredTold.isEmpty())
            StoreProblems::resolved(std::exchange(m_notStoredTold, {}));
        m_notStoredWhy.clear();
        QMetaObject::invokeMethod(&m_retry, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
        return true;
    }
    const bool first = m_notStoredWhy.isEmpty();
    m_notStoredWhy = whyNotStoredNow();
    if (first) {
        qWarning("UserDefaults: %s could not be saved: %s", qPrintable(path), qPrintable(m_notStoredWhy));
        if (tell) {
            m_notStoredTold = MainBundle::localizedString("The settings could not be saved to \"%1\": %2. What was changed "
                                                          "holds while Fennix Pro runs and is saved as soon as the disk takes it.")
                                  .arg(path, m_notStoredWhy);
            StoreProblems::report(m_notStoredTold);
        }
    }
    // Tried again on the timer's own thread; without an event loop (a quit) nothing waits.
    if (tell)
        QMetaObject::invokeMethod(&m_retry, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    return false;
}

QString UserDefaults::whyNotStoredNow() const
{
    const QString folder = QFileInfo(m_settings->fileName()).absolutePath();
    if (const QString why = DiskRoom::whyNotWritable(folder); !why.isEmpty())
        return why.first(1).toLower() + why.sliced(1);
    if (const qint64 free = DiskRoom::freeBytesAt(folder); free >= 0 && free < FullDiskBytes)
        return MainBundle::localizedString("the disk is full");
    return MainBundle::localizedString("the file could not be written");
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}
