/*
 * Keeps an application's preferences as one in-memory map. The map is loaded from a property-list
 * file named after the app identifier in the preferences folder, and written back only when
 * something changed. A key is either a plain name or one "group/name" pair, where the group is a
 * nested dictionary; keys with more slashes are ignored on write and read as invalid. Typed
 * setters filter by the value's stored type before calling setPreferencesValue, and typed getters
 * convert the value or fall back to zero or empty. Each accepted write marks the map dirty, and
 * syncPreferences flushes it, at once when auto-sync is on or when the caller asks.
 */
#include "converter/MacPreferences.h"

#include "platform/log/ScribletLogger.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>

namespace {

// Turns an identifier into a file name. Every character other than a letter, digit, dot, dash or
// underscore becomes '_', so "a/b c" becomes "a_b_c". A result that would be empty or name the
// current or parent folder ("." or "..") becomes "domain".
QString safeDomainName(const QString &appID)
{
    QString name = appID;
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
            c = u'_';
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("domain");
    return name;
}

// These tests go by the QVariant's stored type, not by whether it could convert, so a numeric
// string is text and never a number.
bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }
bool isArray(const QVariant &v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }
bool isDictionary(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap; }

} // namespace

// An empty appID falls back to the bundle identifier, and the user and host domain names are
// fixed.
MacPreferences::MacPreferences(const QString &appID)
    : m_strAppID(appID.isEmpty() ? MainBundle::infoString(QStringLiteral("CFBundleIdentifier")) : appID)
    , m_strUserDomin(QStringLiteral("CurrentUser"))
    , m_strHostDomin(QStringLiteral("AnyHost"))
{
    // When the bundle has no identifier either, a fixed identifier keeps the file name from being
    // empty.
    if (m_strAppID.isEmpty())
        m_strAppID = QStringLiteral("com.fennixpro.FennixPro");
    m_filePath = QDir(AppPaths::preferencesFolderPath()).filePath(safeDomainName(m_strAppID) + QStringLiteral(".plist"));
    QString error;
    const QVariant stored = PropertyList::readFile(m_filePath, &error);
    // A read error is logged but does not stop construction: the map starts from whatever readFile
    // returned, and toMap gives an empty map for any value that is not a map.
    if (!error.isEmpty())
        ScribletLogError(QStringLiteral("preferences %1 were damaged and set aside: %2").arg(m_filePath, error));
    m_values = stored.toMap();
}

// Bool counts as a number, so setNumber accepts true and false and boolValueForKey reads them;
// numeric strings do not count.
bool MacPreferences::isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool MacPreferences::syncPreferences()
{
    // With nothing changed this returns true without touching the file. A failed write keeps the
    // map dirty, so the next sync, or the next auto-synced change, tries again.
    if (!m_dirty)
        return true;
    // Other local users read nothing of it: a private folder, a file for the owner alone.
    AppPaths::preferencesFolder();
    QString error;
    if (!PropertyList::writeFile(m_filePath, m_values, &error)) {
        ScribletLogError(QStringLiteral("cannot write preferences %1: %2").arg(m_filePath, error));
        return false;
    }
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_dirty = false;
    return true;
}

void MacPreferences::setPreferencesValue(const QVariant &value, const QString &key)
{
    // Invalid or null values and empty keys are dropped without marking the map dirty, so setting
    // a null value cannot clear a key.
    if (!value.isValid() || value.isNull() || key.isEmpty())
        return;
    // For "video/width" the value goes into the dictionary under "video". That dictionary is
    // created when the key is missing or holds a non-dictionary, which it then replaces. A key
    // with two or more slashes changes nothing.
    const QStringList parts = key.split(QLatin1Char('/'));
    if (parts.size() == 1) {
        m_values.insert(key, value);
    } else if (parts.size() == 2) {
        const QVariant current = m_values.value(parts[0]);
        QVariantMap group = isDictionary(current) ? current.toMap() : QVariantMap();
        group.insert(parts[1], value);
        // QVariantMap is a value type, so the changed copy must be stored back under the group
        // key.
        m_values.insert(parts[0], group);
    } else {
        return;
    }
    m_dirty = true;
    if (m_bAutoSync)
        syncPreferences();
}

void MacPreferences::setNumber(const QVariant &value, const QString &key)
{
    if (isNumber(value))
        setPreferencesValue(value, key);
}

void MacPreferences::setStringValue(const QVariant &value, const QString &key)
{
    if (isText(value))
        setPreferencesValue(value, key);
}

void MacPreferences::setArrayValue(const QVariant &value, const QString &key)
{
    if (isArray(value))
        setPreferencesValue(value, key);
}

void MacPreferences::setDictionaryValue(const QVariant &value, const QString &key)
{
    if (isDictionary(value))
        setPreferencesValue(value, key);
}

QVariant MacPreferences::preferencesValueForKey(const QString &key) const
{
    if (key.isEmpty())
        return {};
    const QStringList parts = key.split(QLatin1Char('/'));
    // Uses the same key rules as the setter: "a/b" reads b from dictionary a, and any other shape,
    // or a group that is not a dictionary, yields an invalid QVariant.
    if (parts.size() == 1)
        return m_values.value(key);
    if (parts.size() == 2) {
        const QVariant group = m_values.value(parts[0]);
        if (!isDictionary(group))
            return {};
        return group.toMap().value(parts[1]);
    }
    return {};
}

qint64 MacPreferences::intValueForKey(const QString &key) const
{
    const QVariant v = preferencesValueForKey(key);
    if (isNumber(v))
        return v.typeId() == QMetaType::Double ? qint64(v.toDouble()) : v.toLongLong();
    if (isText(v)) {
        // Leading integer of the text, as a number reader would take it.
        const QString t = v.toString().trimmed();
        // Trimmed " -12abc" becomes "-12abc", and the scan stops at 'a' to return -12. Text
        // without leading digits gives 0.
        qsizetype end = 0;
        if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
            ++end;
        while (end < t.size() && t[end].isDigit())
            ++end;
        return t.left(end).toLongLong();
    }
    return 0;
}

double MacPreferences::doubleValueForKey(const QString &key) const
{
    const QVariant v = preferencesValueForKey(key);
    if (isNumber(v))
        return v.toDouble();
    if (isText(v))
        return v.toString().trimmed().toDouble();
    return 0.0;
}

bool MacPreferences::boolValueForKey(const QString &key) const
{
    const QVariant v = preferencesValueForKey(key);
    // Only stored numbers count, so a stored "1" or "YES" string reads as false.
    return isNumber(v) && v.toDouble() != 0;
}

QString MacPreferences::stringValueForKey(const QString &key) const
{
    const QVariant v = preferencesValueForKey(key);
    // Each of these getters returns an empty value when the stored type differs, without
    // converting.
    return isText(v) ? v.toString() : QString();
}

QVariantList MacPreferences::arrayValueForKey(const QString &key) const
{
    const QVariant v = preferencesValueForKey(key);
    return isArray(v) ? v.toList() : QVariantList();
}

QVariantMap MacPreferences::dictionaryValueForKey(const QString &key) const
{
    const QVariant v = preferencesValueForKey(key);
    return isDictionary(v) ? v.toMap() : QVariantMap();
}
