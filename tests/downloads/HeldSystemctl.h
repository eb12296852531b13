#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

// A systemctl first on PATH (for this process and the programs it starts) that writes down its
// arguments and, until freed, waits for the test to open and close its pipe.
class HeldSystemctl
{
public:
    HeldSystemctl();
    ~HeldSystemctl();
    HeldSystemctl(const HeldSystemctl &) = delete;
    HeldSystemctl &operator=(const HeldSystemctl &) = delete;

    bool ok() const { return m_ok; }
    QStringList calls() const { return lines(QStringLiteral("calls")); }
    // The calls that ended by themselves (not killed while held).
    QStringList answered() const { return lines(QStringLiteral("answered")); }
    void clearCalls();
    void hold();
    // Later calls go through; the one waiting now is let go.
    bool free();
    // Whether a process of the stand-in still runs (the script or what it started).
    bool running() const;

private:
    QStringList lines(const QString &name) const;

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    bool m_ok = false;
};
