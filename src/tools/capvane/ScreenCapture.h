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
// a capture started ahead of its take (takeStartsLater) is cut to the moment beginTakeAt()
// gives, so a slow start of ffmpeg on a busy machine costs the take nothing. stop() ends the
// file at a given moment: ffmpeg runs on until it has written the frames captured up to then
// (also when none had been reported yet), and the finished MP4 is cut to exactly that span.
// finished() comes only once the take is complete.
// The unfinished file keeps room reserved on its disk ahead of what is written: when the disk
// fills, the take is ended in order into that room, and kept as the Matroska it is when there
// is no room to make it an MP4 (keptNotice() says so). Main thread.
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
        // The capture starts ahead of its take, which begins at beginTakeAt(), about
        // takeStartsInS seconds after the capture does: the encoder starts every picture afresh
        // (a key frame) until KeyFramesPastS seconds after that, and one every KeyFrameStepS
        // seconds up to KeyFramesAheadS, so the file can be cut at the take's first frame.
        bool takeStartsLater = false;
        double takeStartsInS = 0;
    };

    static constexpr double KeyFramesPastS = 2;
    static constexpr double KeyFrameStepS = 0.16;
    static constexpr int KeyFramesAheadS = 12;

    // How long after the stop moment ffmpeg may take to write what it captured up to then
    // before it is told to end regardless (a stalled encoder).
    static constexpr int CatchUpLimitMs = 20000;
    // Room kept reserved on the disk beyond the unfinished file's end (bytes): what ffmpeg
    // writes after the disk filled (the last frames and the index) goes there.
    static constexpr qint64 ReservedRoomBytes = 8 * 1024 * 1024;

    // How a take ended.
    enum class Ending { Running,
                        Recorded,
                        NothingBegan,
                        NoRoom,
                        Failed };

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
    // The plain words for an ending without a file; empty for the others.
    static QString endingReason(Ending ending);
    // Where the finished take starts in the unfinished file (s, the file's own times): at the
    // first key frame at or after fromS, from ffprobe's "pts_time,flags" lines of its picture's
    // packets in order; -1 when none comes before endS (ffprobe's lines end first, or the take
    // ended before one).
    static double takeStartIn(const QByteArray &packets, double fromS, double endS);
    // How far (µs) past a take's start, at takeFromUs, its first frame is looked for in a file
    // whose times count from the frame grabbed at firstFrameUs, at frameRate a second.
    static qint64 frameStampSlackUs(qint64 takeFromUs, qint64 firstFrameUs, int frameRate);

    bool start(const Options &options, QString *error = nullptr);
    // The take of a capture started ahead begins at startEpochMs (ms since the epoch), or at the
    // first frame captured after it.
    void beginTakeAt(qint64 startEpochMs);
    // Ends the take at endEpochMs (ms since the epoch; -1: now). Before the take of a capture
    // started ahead has begun, nothing is kept.
    void stop(qint64 endEpochMs = -1);
    bool isRunning() const;
    QString outputPath() const { return m_options.outputPath; }
    // Capture time of the file's first frame, ms since the epoch; -1 before it.
    qint64 firstFrameEpochMs() const { return m_firstFrameUs < 0 ? -1 : m_firstFrameUs / 1000; }
    Ending ending() const { return m_ending; }
    // Said with a take that was kept as it was written (the disk filled); empty otherwise.
    QString keptNotice() const { return m_keptNotice; }
    // What ffmpeg said last (a few lines), for the log: never for a window.
    QString details() const;

    // The ffmpeg program to run; tests point it at a fake.
    static void setProgramForTesting(const QString &program);

signals:
    // The first frame was captured at firstFrameEpochMs: the take's clock starts there, or,
    // for a capture started ahead, where its take begins if that is later.
    void started(qint64 firstFrameEpochMs);
    // ok: the file at path is complete and not empty; else error says why in plain words.
    void finished(bool ok, const QString &path, const QString &error);

private:
    void readOutput();
    void quitNow();
    void captureEnded(int code, bool normalExit);
    // Where the take starts (µs since the epoch): the later of the first frame and the take's
    // start; -1 until a frame of the take was taken.
    qint64 takeFromUs() const;
    void noteTakeStart();
    // Makes the MP4 of the unfinished file from takeStart (s, the file's own times) for seconds
    // (-1: to its end).
    void finishFile(double takeStart, double seconds = -1);
    void keepAsWritten(const QString &why);
    // Keeps ReservedRoomBytes reserved past the file's end; ends the take in order when the
    // disk has no more.
    void checkRoom();
    bool reserveRoom();
    void releaseRoom();
    void report(Ending ending, const QString &path, const QString &error);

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
    // When the take begins (µs since the epoch): 0 at the first frame, -1 not known yet (a
    // capture started ahead).
    qint64 m_takeStartUs = 0;
    bool m_quitSent = false;
    // Written through to reserve room (fallocate); -1 when the disk cannot reserve, then its
    // free space is watched instead.
    int m_roomFd = -1;
    bool m_canReserve = false;
    qint64 m_reservedEnd = 0;
    qint64 m_lastRoomCheckMs = 0;
    bool m_outOfRoom = false;
    // The disk turned read-only under the take (a failing disk): nothing more can be written there.
    bool m_noWrites = false;
    Ending m_ending = Ending::Running;
    QString m_keptNotice;
};
