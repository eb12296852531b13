#pragma once

#include <QList>
#include <QString>

// A stand-in for the conversion tool, to give the program as FENNIX_SWIFTCARRY: while set to
// hang it never answers (so a sheet waiting on it stays up) and notes its pid; otherwise it runs
// the real tool. Written into the test's home.
class HangingConverter
{
public:
    // realTool: the conversion tool it runs while not hanging.
    explicit HangingConverter(const QString &realTool);

    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    // Whether the runs from now on hang; true when done.
    bool setHanging(bool hanging);
    // The pids of the runs that hung, in their order.
    QList<qint64> hungPids() const;

private:
    QString m_path;
    QString m_mark;
    QString m_pids;
    bool m_ok = false;
};
