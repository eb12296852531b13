/*
 * Notes the log file's size when made, then texts() reads from that offset and drops each line's
 * first two space-separated fields.
 */
#include "support/LogLines.h"

#include "platform/log/ScribletLogger.h"

#include <QFile>
#include <QFileInfo>

LogLines::LogLines()
{
    ScribletLogger &log = ScribletLogger::defaultLogger();
    // Flushing first counts lines still buffered before the object was made as old ones.
    log.flush();
    m_start = QFileInfo(log.filePath()).size();
}

QStringList LogLines::texts() const
{
    ScribletLogger &log = ScribletLogger::defaultLogger();
    log.flush();
    QFile f(log.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A rotation in between starts the file again.
    if (f.size() >= m_start)
        f.seek(m_start);
    QStringList out;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        // "<time> <LEVEL> <text>"
        const QString line = QString::fromUtf8(raw);
        const int level = line.indexOf(QLatin1Char(' '));
        // For "12:00 INFO saved" the level is 5 and the text 10, giving "saved"; a line with fewer
        // than two spaces, such as the empty one after the last newline, is dropped.
        const int text = level < 0 ? -1 : line.indexOf(QLatin1Char(' '), level + 1);
        if (text > 0)
            out << line.mid(text + 1);
    }
    return out;
}

bool LogLines::has(const QString &line) const
{
    return texts().contains(line);
}
