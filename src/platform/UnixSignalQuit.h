#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout's) end the application the way its Quit command does:
// the signal handler only writes a byte to a pipe; the main loop then calls the quit function.
class UnixSignalQuit : public QObject
{
    Q_OBJECT
public:
    // Takes the signals from this moment to the process's end (the program's first line): one
    // that comes before there is anything to quit waits until an instance reads it. Signals
    // held (by the launcher, while this program loaded) are let through to it.
    static void catchEarly();

    explicit UnixSignalQuit(std::function<void()> quit, QObject *parent = nullptr);
    ~UnixSignalQuit() override;
    int lastSignal() const { return m_lastSignal; }
    // "SIGTERM", "SIGINT", "SIGHUP" for the log.
    static QString nameOf(int signo);

private:
    static bool install();
    static void onSignal(int signo);
    void readSignal();

    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
    int m_lastSignal = 0;
    bool m_restores = false;
};
