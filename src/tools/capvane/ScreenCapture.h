#pragma once

#include "platform/FileLock.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// One screen recording by the ffmpeg program: the X screen or an area of it (x11grab) and, when a
// sound source is given, the system sound from it (pulse). While it runs, ffmpeg writes Matroska
// next to the output (unfinishedPath), which stays playable to about the last second should
// everything be killed. The take's clock starts at the capture time of the file's first frame;
// stop() ends the file at a given moment: ffmpeg runs on until it has written the frames
// captured up to then, and the finished MP4 is cut to exactly that span. finished() comes only
// once the MP4 is complete. Main thread.
class ScreenCapture : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString display;      // X display, e.g. ":0"
        QSize screenSize;     // pixels grabbed; made even (the encoder needs even sizes)
        QPoint origin;        // top-left pixel of the grabbed area on the screen
        QSize outputSize;     // pixels written, scaled from the grab; empty: as grabbed
        int videoKbps = 0;    // 0: constant quality instead of a bit rate
        int audioBitRate = 0; // bit/s; 0: 128 kbit/s
        QString audioSource;  // a PulseAudio source (the output's monitor); empty: video only
        QString outputPath;
        int frameRate = 25;
    };

    // How long after the stop moment ffmpeg may take to write what it captured up to then
    // before it is told to end regardless (a stalled encoder).
    static constexpr int CatchUpLimitMs = 20000;

    explicit ScreenCapture(QObject *parent = nullptr);
    ~ScreenCapture() override;

    static QSize evenSize(const QSize &size);
    // ffmpeg's arguments for the options.
    static QStringList arguments(const Options &options, const QString &videoEncoder);
    // libx264 where this ffmpeg has it, else its own MPEG-4 encoder. Asks ffmpeg once; any thread.
    static QString videoEncoder();
    // The capture time (µs since the epoch) of the frame in one of ffmpeg's frame report
    // lines, whose times count in units of num/den seconds; -1 for any other line.
    static qint64 frameTimeOfLine(const QByteArray &line, qint64 num = 1, qint64 den = 1000000);
    // The unit of the frame reports' times, from their configuration line; false for any
    // other line.
    static bool timeBaseOfLine(const QByteArray &line, qint64 *num, qint64 *den);

    bool start(const Options &options, QString *error = nullptr);
    // Ends the take at endEpochMs (ms since the epoch; -1: now).
    void stop(qint64 endEpochMs = -1);
    bool isRunning() const;
    QString outputPath() const { return m_options.outputPath; }
    // Capture time of the file's first frame, ms since the epoch; -1 before it.
    qint64 firstFrameEpochMs() const { return m_firstFrameUs < 0 ? -1 : m_firstFrameUs / 1000; }

    // The ffmpeg program to run; tests point it at a fake.
    static void setProgramForTesting(const QString &program);

signals:
    // The file's first frame was captured at firstFrameEpochMs: the take's clock starts there.
    void started(qint64 firstFrameEpochMs);
    // ok: the file is complete and not empty; else error says why.
    void finished(bool ok, const QString &path, const QString &error);

private:
    void readOutput();
    void quitNow();
    void captureEnded(int code, bool normalExit);
    void finishFile(double videoStart);
    void report(bool ok, const QString &error);
    QString ffmpegSaid() const;

    // Held on the unfinished file while it is written and finished, so a start of the
    // application meanwhile leaves it alone.
    FileLock m_partLock;
    QPointer<QProcess> m_process;
    QPointer<QProcess> m_finisher;
    QTimer *m_catchUp = nullptr;
    Options m_options;
    QByteArray m_log;
    QByteArray m_pending;
    qint64 m_timeBaseNum = 1;
    qint64 m_timeBaseDen = 1000000;
    qint64 m_firstFrameUs = -1;
    qint64 m_lastFrameUs = -1;
    qint64 m_stopAtUs = -1;
    bool m_quitSent = false;
};
