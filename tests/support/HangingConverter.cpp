/*
 * Writes a shell script into the test's home that, while a mark file exists, appends its pid to a
 * list file and sleeps for an hour, and otherwise execs the real tool with its arguments.
 * setHanging creates or removes the mark, and hungPids reads the list back.
 */
#include "support/HangingConverter.h"

#include "support/TestEnvironment.h"

#include <QFile>

HangingConverter::HangingConverter(const QString &realTool)
    : m_path(TestEnvironment::home() + QStringLiteral("/hanging-converter")),
      m_mark(TestEnvironment::home() + QStringLiteral("/converter-hangs")),
      m_pids(TestEnvironment::home() + QStringLiteral("/converter-pids"))
{
    QFile script(m_path);
    if (!script.open(QIODevice::WriteOnly))
        return;
    // exec: the pid noted is the one the program started and must end.
    const QString text = QStringLiteral("#!/bin/sh\nif [ -e '%1' ]; then echo $$ >> '%2'; exec sleep 3600; fi\nexec '%3' \"$@\"\n")
                             .arg(m_mark, m_pids, realTool);
    // m_ok is true only when the text was written, flushed and made executable by its owner.
    m_ok = script.write(text.toUtf8()) > 0 && script.flush()
           && script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool HangingConverter::setHanging(bool hanging)
{
    // A mark that is already absent counts as success.
    if (!hanging)
        return !QFile::exists(m_mark) || QFile::remove(m_mark);
    // The old pid list goes when hanging starts, so hungPids tells only the runs from then on.
    QFile::remove(m_pids);
    QFile mark(m_mark);
    return mark.open(QIODevice::WriteOnly);
}

QList<qint64> HangingConverter::hungPids() const
{
    QList<qint64> pids;
    QFile f(m_pids);
    if (!f.open(QIODevice::ReadOnly))
        return pids;
    // For "12\n34" the text is cut to "12\n", which gives 12 only; the empty piece left by the
    // split reads as 0 and is skipped.
    const QByteArray text = f.readAll();
    // Whole lines only: a run may be writing its own.
    for (const QByteArray &line : text.left(text.lastIndexOf('\n') + 1).split('\n'))
        if (const qint64 pid = line.trimmed().toLongLong(); pid > 0)
            pids << pid;
    return pids;
}
