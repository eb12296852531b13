#pragma once

#include "tools/capvane/CapvaneClient.h"
#include "tools/capvane/CapvaneWindow.h"
#include "tools/capvane/ScreenCapture.h"

#include <QObject>

// The recorder program: its window, its connection to the application and the capture. The
// application learns of a file only once it is complete; a recording that cannot start or
// fails is reported as a stop, and the program ends.
class CapvaneRecorder : public QObject
{
    Q_OBJECT
public:
    // Seconds after which a recording stops by itself, from CAPVANE_AUTO_SECONDS; 0: the user
    // presses REC and Stop.
    static constexpr const char *AutoSecondsVariable = "CAPVANE_AUTO_SECONDS";

    explicit CapvaneRecorder(const QString &serverAddress, QObject *parent = nullptr);

    void run();
    // The application is gone or ends this program (its connection ended, or this program was
    // sent SIGTERM): a running take is finished where it is and reported (an application that
    // still listens takes it; otherwise the next start lists it), and the program ends.
    void abandon();
    CapvaneWindow *window() { return &m_window; }

signals:
    void finished(int exitCode);

private:
    void beginRecording();
    void startCapture(const ScreenCapture::Options &options, const QString &noSoundReason);
    // Stops with the clock at atEpochMs (ms since the epoch; -1: now).
    void stopRecording(qint64 atEpochMs = -1);
    void captureFinished(bool ok, const QString &path, const QString &error);
    void cancel();
    void fail(const QString &reason);
    void quitSoon(int exitCode);

    CapvaneClient m_client;
    ScreenCapture m_capture;
    CapvaneWindow m_window;
    qint64 m_recEpochMs = 0;
    int m_autoSeconds = 0;
    bool m_begun = false;
    bool m_preparing = false;
    bool m_stopWanted = false;
    bool m_quitting = false;
    // The code an orderly end gives: not 0 once the application was never reached.
    int m_exitCode = 0;
};
