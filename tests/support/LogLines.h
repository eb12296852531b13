#pragma once

#include <QString>
#include <QStringList>

// The lines the application's log file gained since this object was made, without their time
// and level: what a test reads after a trigger.
class LogLines
{
public:
    LogLines();
    // The texts logged since, oldest first.
    QStringList texts() const;
    // True when a text logged since equals line.
    bool has(const QString &line) const;

private:
    qint64 m_start = 0;
};
