/*
 * Writes the application's log lines to one file under a mutex, opening it lazily on the first
 * line that passes the level and falling back to standard error when the file can't be opened.
 * defaultLogger builds one shared instance on first use, and the three free functions at the end
 * go through it. Each log() call filters by level, rotates the file once it has grown past
 * MaxFileSize, then writes one masked, single-line record and flushes it.
 */
#include "platform/log/ScribletLogger.h"

#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "platform/SafeAppendFile.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QThread>

#include <cstdio>
#include <unistd.h>

ScribletLogger &ScribletLogger::defaultLogger()
{
    // Built once, on the first call (a function-local static is initialized only once, even across
    // threads), and never deleted, so it is not destroyed at exit with other statics.
    static ScribletLogger *logger = [] {
        QString name = MainBundle::infoString(QStringLiteral("LogName"));
        // The name becomes a file name: keep it plain.
        name.remove(QLatin1Char('/'));
        // A name starting with a dot would be a hidden file; an empty one, or one left empty once
        // slashes are removed, falls back to the default name.
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            name = QStringLiteral("FennixPro");
        return new ScribletLogger(QDir(AppPaths::logFolder()).filePath(name + QStringLiteral(".log")));
    }();
    return *logger;
}

ScribletLogger::ScribletLogger(const QString &filePath) : m_path(filePath)
{
    // Set to any value, even empty, this variable turns on debug lines.
    if (qEnvironmentVariableIsSet("FENNIX_DEBUG_LOG"))
        m_level = Debug;
}

ScribletLogger::~ScribletLogger()
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
}

void ScribletLogger::setLevel(Level level)
{
    QMutexLocker lock(&m_mutex);
    m_level = level;
}

ScribletLogger::Level ScribletLogger::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

QString ScribletLogger::filePath() const { return m_path; }

// Called with m_mutex held. It returns at once when the file is open or the log has gone to
// standard error, so calling it before every line costs little.
void ScribletLogger::openLocked()
{
    if (m_file.isOpen() || m_toStandardError)
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString why;
    // A link planted at the log is replaced, so the lines never land in its target.
    const int fd = SafeAppendFile::open(QFile::encodeName(m_path), SafeAppendFile::Link::Replace, &why);
    if (fd >= 0 && m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return;
    if (fd >= 0) {
        ::close(fd);
        why = m_file.errorString();
    }
    // Refused for the whole run: the lines go to standard error, said once.
    m_toStandardError = true;
    std::fprintf(stderr, "the log %s is not used (%s): log lines go to standard error\n", qPrintable(m_path),
                 qPrintable(why));
}

void ScribletLogger::log(Level level, const QString &text)
{
    static const char *const names[] = {"ERROR", "INFO", "DEBUG"};
    QMutexLocker lock(&m_mutex);
    // Lower values are more severe: with the default Info, Error and Info lines pass and Debug
    // lines (2 > 1) are dropped.
    if (level > m_level)
        return;
    openLocked();
    if (!m_file.isOpen() && !m_toStandardError)
        return;
    // The current file becomes the path with ".1" added, replacing any older one, and a fresh file
    // is opened at the path, so at most one older file survives.
    if (m_file.isOpen() && m_file.size() > MaxFileSize) {
        m_file.close();
        const QString old = m_path + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(m_path, old);
        openLocked();
    }
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    line += QLatin1Char(' ');
    // qBound keeps a Level cast from an out-of-range integer inside the names table.
    line += QLatin1String(names[qBound(0, int(level), 2)]);
    line += QLatin1Char(' ');
    // One record per line: embedded line breaks would let a logged page title forge entries.
    // The log travels with feedback mail and crash reports: no address keeps its password.
    QString body = AddressMask::masked(text);
    // A line break in "a⏎b" is written as the two characters backslash and n, keeping the record
    // on one line.
    body.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    line += body;
    line += QLatin1Char('\n');
    if (!m_file.isOpen()) {
        std::fputs(line.toUtf8().constData(), stderr);
        return;
    }
    // Flushed at once, so a line already logged is on disk even if the process ends right after.
    m_file.write(line.toUtf8());
    m_file.flush();
}

void ScribletLogger::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.flush();
}

void ScribletLogInfo(const QString &text) { ScribletLogger::defaultLogger().log(ScribletLogger::Info, text); }
void ScribletLogError(const QString &text) { ScribletLogger::defaultLogger().log(ScribletLogger::Error, text); }
void ScribletLogDebug(const QString &text) { ScribletLogger::defaultLogger().log(ScribletLogger::Debug, text); }
