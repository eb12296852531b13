#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A sound server that takes every connection and never answers, on a socket of its own, until
// the test lets the held connections go (closed: the client's session fails at once). It runs
// on a thread of its own, so it takes connections while the test's thread is busy.
class HoldingSoundServer
{
public:
    explicit HoldingSoundServer(const QString &socketPath);
    ~HoldingSoundServer();
    HoldingSoundServer(const HoldingSoundServer &) = delete;
    HoldingSoundServer &operator=(const HoldingSoundServer &) = delete;

    bool isListening() const { return m_listen >= 0; }
    // "unix:<path>", for PULSE_SERVER.
    QString serverString() const { return QStringLiteral("unix:") + m_path; }
    // Connections taken and still open on the client's side.
    int held() const { return m_held.load(); }
    // Closes the connections held now; later ones are held again.
    void letGo();
    // Every letGo() has been carried out.
    bool hasLetGo() const { return m_asked.load() == m_done.load(); }

private:
    void run();

    QString m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_held{0};
    std::atomic<bool> m_ending{false};
    std::atomic<int> m_asked{0};
    std::atomic<int> m_done{0};
    std::thread m_thread;
};
