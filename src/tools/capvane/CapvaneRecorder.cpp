#include "tools/capvane/CapvaneRecorder.h"

#include "platform/AppPaths.h"
#include "recording/AudioCaptureDevice.h"
#include "recording/RecordingFiles.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Time for the last report to leave before the program ends.
constexpr int QuitDelayMs = 1000;
// How long an automatic recording waits for the application's folder before using its own.
constexpr int FolderWaitMs = 3000;

} // namespace

CapvaneRecorder::CapvaneRecorder(const QString &serverAddress, QObject *parent)
    : QObject(parent), m_client(serverAddress)
{
    m_autoSeconds = qMax(0, qEnvironmentVariableIntValue(AutoSecondsVariable));
    connect(&m_window, &CapvaneWindow::recClicked, this, &CapvaneRecorder::beginRecording);
    connect(&m_window, &CapvaneWindow::stopClicked, this, [this] { stopRecording(); });
    connect(&m_window, &CapvaneWindow::closeRequested, this, [this] {
        if (m_capture.isRunning())
            stopRecording();
        else if (m_window.state() != CapvaneWindow::Saving)
            cancel();
    });
    connect(&m_client, &CapvaneClient::startRequested, this, &CapvaneRecorder::beginRecording);
    connect(&m_client, &CapvaneClient::stopRequested, this, [this] {
        // The application asks when it quits: a take is finished and reported, and a recorder
        // that records nothing says it stopped.
        if (m_capture.isRunning() || m_preparing)
            stopRecording();
        else if (m_window.state() != CapvaneWindow::Saving && !m_quitting)
            cancel();
    });
    connect(&m_client, &CapvaneClient::connectionLost, this, [this] {
        const QString why = m_client.failureReason();
        // Never reached, the application cannot have asked for anything: the start failed, and
        // whoever started this program learns it from the code and the line.
        const bool never = !m_client.wasConnected();
        if (never)
            m_exitCode = 1;
        std::fprintf(stderr, "Capvane: %s%s%s\n",
                     never ? qPrintable(QStringLiteral("the application's connection at %1 never came up").arg(m_client.serverAddress()))
                           : "the application's connection is gone",
                     why.isEmpty() ? "" : ": ", qPrintable(why));
        abandon();
    });
    connect(&m_capture, &ScreenCapture::started, this, [this](qint64 firstFrameEpochMs) {
        std::fprintf(stderr, "Capvane: first frame at %lld ms since the epoch, %lld ms after REC\n", static_cast<long long>(firstFrameEpochMs),
                     static_cast<long long>(firstFrameEpochMs - m_recEpochMs));
        m_client.reportStart();
        // The clock starts with the file's first frame, however late ffmpeg said so.
        m_window.startClock(firstFrameEpochMs);
        m_window.setState(CapvaneWindow::Recording);
        if (m_autoSeconds > 0) {
            const qint64 end = firstFrameEpochMs + qint64(m_autoSeconds) * 1000;
            QTimer::singleShot(std::max<qint64>(0, end - QDateTime::currentMSecsSinceEpoch()), this, [this, end] { stopRecording(end); });
        }
    });
    connect(&m_capture, &ScreenCapture::finished, this, &CapvaneRecorder::captureFinished);
}

void CapvaneRecorder::run()
{
    m_client.start();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window.adjustSize();
        m_window.move(area.right() - m_window.width() - 40, area.top() + 40);
    }
    m_window.show();
    // The application hides its own window while the recorder runs: the keyboard comes here, so
    // Escape reaches the recorder rather than nothing.
    m_window.raise();
    m_window.activateWindow();
    const QString unavailable = RecordingFiles::screenCaptureUnavailableReason();
    if (!unavailable.isEmpty()) {
        fail(unavailable);
        return;
    }
    if (m_autoSeconds > 0) {
        connect(&m_client, &CapvaneClient::saveFolderReceived, this, &CapvaneRecorder::beginRecording);
        QTimer::singleShot(FolderWaitMs, this, &CapvaneRecorder::beginRecording);
    }
}

void CapvaneRecorder::abandon()
{
    if (m_quitting)
        return;
    // Nobody would take the file: finish it where it is (ended at this moment) and end.
    m_quitting = true;
    if (m_capture.isRunning())
        stopRecording();
    else if (!m_preparing)
        quitSoon(0);
}

void CapvaneRecorder::beginRecording()
{
    if (m_begun || m_quitting)
        return;
    m_begun = true;
    m_recEpochMs = QDateTime::currentMSecsSinceEpoch();
    const QString unavailable = RecordingFiles::screenCaptureUnavailableReason();
    if (!unavailable.isEmpty()) {
        fail(unavailable);
        return;
    }
    QString folder = m_client.saveFolder();
    if (folder.isEmpty())
        folder = AppPaths::recordFolder();
    if (!AppPaths::ensureFolder(folder)) {
        fail(QStringLiteral("The folder \"%1\" cannot be made.").arg(folder));
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        fail(QStringLiteral("No screen to record."));
        return;
    }
    ScreenCapture::Options options;
    options.display = qEnvironmentVariable("DISPLAY");
    options.screenSize = screen->virtualSize() * screen->devicePixelRatio();
    options.outputPath = folder + QLatin1Char('/') + RecordingFiles::recorderFileName(QDateTime::currentDateTime());
    m_window.setState(CapvaneWindow::Starting);
    // The sound server and ffmpeg are asked away from the main thread: a busy machine may keep
    // them for seconds, and the application's liveness questions are answered meanwhile.
    m_preparing = true;
    QPointer<CapvaneRecorder> self(this);
    QThread *prepare = QThread::create([self, options]() mutable {
        QString reason;
        options.audioSource = AudioCaptureDevice().launchAudioDeviceWithClassName(&reason);
        ScreenCapture::videoEncoder();
        QMetaObject::invokeMethod(
            qApp, [self, options, reason] {
                if (self)
                    self->startCapture(options, reason);
            },
            Qt::QueuedConnection);
    });
    connect(prepare, &QThread::finished, prepare, &QObject::deleteLater);
    prepare->start();
}

void CapvaneRecorder::startCapture(const ScreenCapture::Options &options, const QString &noSoundReason)
{
    m_preparing = false;
    if (m_quitting) {
        quitSoon(0);
        return;
    }
    if (m_stopWanted) {
        cancel();
        return;
    }
    if (options.audioSource.isEmpty())
        std::fprintf(stderr, "Capvane: recording without sound: %s\n", qPrintable(noSoundReason));
    std::fprintf(stderr, "Capvane: recording %dx%d of %s%s into %s\n", options.screenSize.width(), options.screenSize.height(),
                 qPrintable(options.display), options.audioSource.isEmpty() ? "" : qPrintable(QStringLiteral(" with ") + options.audioSource),
                 qPrintable(options.outputPath));
    QString reason;
    if (!m_capture.start(options, &reason))
        fail(reason);
}

void CapvaneRecorder::stopRecording(qint64 atEpochMs)
{
    if (m_preparing) {
        m_stopWanted = true;
        return;
    }
    if (!m_capture.isRunning() || m_window.state() == CapvaneWindow::Saving)
        return;
    const qint64 at = atEpochMs < 0 ? QDateTime::currentMSecsSinceEpoch() : atEpochMs;
    // The file ends where the clock stops.
    m_window.stopClock(at);
    m_window.setState(CapvaneWindow::Saving);
    std::fprintf(stderr, "Capvane: stopped with the clock at %lld ms\n", static_cast<long long>(m_window.recordedMs()));
    m_capture.stop(at);
}

void CapvaneRecorder::captureFinished(bool ok, const QString &path, const QString &error)
{
    // What ffmpeg said is for the log, never for a window: the application shows only the
    // lines that start "Capvane: ".
    for (const QString &line : m_capture.details().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stderr, "Capvane (details): %s\n", qPrintable(line));
    if (!ok) {
        fail(error);
        return;
    }
    std::fprintf(stderr, "Capvane: saved %s\n", qPrintable(path));
    if (!m_capture.keptNotice().isEmpty())
        m_client.reportKept(m_capture.keptNotice());
    // Reported even when this program ends (a signal to the session's processes reaches the
    // application too, which takes the file while it quits); a connection that is gone takes
    // nothing, and the next start finds the file.
    m_client.reportFile(path);
    if (m_quitting) {
        quitSoon(0);
        return;
    }
    m_window.setState(CapvaneWindow::Saving, tr("Saved."));
    // The application ends the recorder once it has the file; end anyway should it not.
    QTimer::singleShot(10000, this, [this] { quitSoon(0); });
}

void CapvaneRecorder::cancel()
{
    m_client.reportStopped();
    quitSoon(0);
}

void CapvaneRecorder::fail(const QString &reason)
{
    std::fprintf(stderr, "Capvane: %s\n", qPrintable(reason));
    m_window.setState(CapvaneWindow::Failed, reason);
    // Ending with a failure code (not a stop report) lets the application tell the user why:
    // it shows the last line written to standard error.
    quitSoon(1);
}

void CapvaneRecorder::quitSoon(int exitCode)
{
    m_quitting = true;
    // A failure said earlier is not undone by an orderly end after it.
    const int code = exitCode != 0 ? exitCode : m_exitCode;
    QTimer::singleShot(QuitDelayMs, this, [this, code] { emit finished(code); });
}
