#pragma once

#include <QMutex>
#include <QObject>
#include <QTimer>
#include <QVariant>

class QSettings;

// The user's settings. Values live in an INI file under $XDG_CONFIG_HOME; registered
// defaults live in memory only and answer for keys the user never set. Safe from any thread;
// `changed` is emitted on the thread that made the change.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's defaults (QSettings' default organisation/application file).
    static UserDefaults &standard();

    // A separate store, e.g. a preferences domain or a test file.
    explicit UserDefaults(const QString &iniPath, QObject *parent = nullptr);
    ~UserDefaults() override;

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    QVariant objectForKey(const QString &key) const;
    bool hasUserValue(const QString &key) const;
    QString stringForKey(const QString &key) const;
    // Text "12" reads as 12, true as 1, 2.7 as 2; anything else as 0.
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // "YES", "yes", "true", "1" and non-zero numbers read as true.
    bool boolForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const;

    void setObject(const QString &key, const QVariant &value);
    void setInteger(const QString &key, qint64 value) { setObject(key, value); }
    void setBool(const QString &key, bool value) { setObject(key, value); }
    void setString(const QString &key, const QString &value) { setObject(key, value); }
    void setDouble(const QString &key, double value) { setObject(key, value); }
    void removeObjectForKey(const QString &key);
    QStringList userKeys() const;
    // Writes what changed now; false while the file cannot take it (a full or read-only disk).
    // The first failure after a save that worked is reported (StoreProblems) with why; what
    // changed holds in memory and is written again every RetryMs until the file takes it.
    bool synchronize();
    // At a quit: writes once more and answers why what changed could not be stored, or empty
    // when it was. Reports nothing (no box may hold a quit).
    QString storeAtQuit();
    // Why the last write failed ("the disk is full", ...); empty while everything is stored.
    QString notStoredWhy() const;
    QString filePath() const;
    static constexpr int RetryMs = 2000;
    void setRetryIntervalForTesting(int ms);

    static qint64 toInteger(const QVariant &v);
    static bool toBool(const QVariant &v);

signals:
    void changed(const QString &key);

protected:
    // Sees the settings library's own deferred save before it writes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserDefaults();
    void watchDeferredSaves();
    // Before every write of the file: no link at its name, and the file the owner's alone.
    void prepareWrite();
    // One write; reports its first failure when tell is set.
    bool store(bool tell);
    QString whyNotStoredNow() const;
    mutable QMutex m_mutex;
    QSettings *m_settings;
    QVariantMap m_registered;
    bool m_changed = false;  // a change the file may not hold yet
    QString m_notStoredWhy;  // why the last write failed; empty once one worked
    QString m_notStoredTold; // what the user was told of it
    QTimer m_retry;
};
