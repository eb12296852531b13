#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <memory>

class ControlTimer;
class GlobalHotKey;
class NamedConnection;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QWidget;
class ScreenRecordWndCtrDelegate;
class SRCaptureView;
class SRCropView;
class TimeLabel;
class X11ScreenDamage;

// The region recorder: a clear window over the main screen in which the user sets the
// rectangle, may switch to full screen and set a "Stop at" time, and presses Record. The
// capture tool Glintcap starts at once and begins taking frames during the count-down from 5
// (whose last number waits for them); the take, from the count-down's end, goes into a name
// reserved in the recordings folder, while the window shows the elapsed time. The Stop button,
// Shift+Ctrl+2 (X11) or the "Stop at" time end the take (during the count-down, with nothing
// recorded, which the delegate is told); the delegate hears of the file only once the tool has
// finished writing it. Main thread.
class ScreenRecordWndCtr : public QObject
{
    Q_OBJECT
public:
    enum class Phase { Cropping, CountingDown, Recording, Stopping, Closed };

    // Milliseconds to wait for the tool to finish the file after the stop before it is killed,
    // and one more for each ToolStopBytesPerMs already written (the tool rewrites the file to
    // put its index first and its tracks' starts together).
    static constexpr int ToolStopWaitMs = 15000;
    // Milliseconds the count-down's last number waits at most for the capture to begin, and the
    // take at most for the screen under the count-down to be drawn again once it is gone.
    static constexpr int CountDownHoldMs = 10000;
    static constexpr int RedrawWaitMs = 300;
    static constexpr qint64 ToolStopBytesPerMs = 10 * 1024;
    static int toolStopWaitMs(qint64 writtenBytes);

    explicit ScreenRecordWndCtr(const QString &recordFolder, ScreenRecordWndCtrDelegate *delegate, QObject *parent = nullptr);
    ~ScreenRecordWndCtr() override;

    void setDelegate(ScreenRecordWndCtrDelegate *delegate) { m_delegate = delegate; }
    QWidget *window();
    void showWindow();

    // Actions.
    void clickRecord();
    void stopRecord();
    void clickFullScreen();
    void clickStopAt();
    void close();
    // The tool's announcement of its root.
    void screenRecorderCtrDidStart(const QString &toolName);
    // The tool's report that frames are being written, with the capture time of the file's
    // first frame (ms since the epoch; -1: now): the elapsed time runs from there.
    void screenRecorderCtrDidCapture(qint64 firstFrameEpochMs = -1);

    Phase phase() const { return m_phase; }
    bool isRecording() const { return m_isRecording; }
    bool isFullScreen() const { return m_isFullScreen; }
    int countDownSecond() const { return m_countDownSecond; }
    qint64 recordedSecond() const { return m_recordedSecond; }
    qint64 recordSetTime() const;
    // The take's file: the name reserved at Record, or the Matroska beside it when the tool
    // kept the take as it was written (the disk filled).
    QString outputFile() const { return m_outputFile; }
    // Plain words for the user with a take that was kept as it was written; empty otherwise.
    QString keptNotice() const { return m_keptNotice; }
    QString elapsedText() const;
    // The crop rectangle in global screen points.
    QRectF captureRect() const;
    // Why the stop key is not there (Wayland, no X, taken); empty while it is registered.
    QString hotKeyUnavailableReason() const { return m_hotKeyReason; }
    // What the tool wrote to its standard error.
    QString toolOutput() const { return QString::fromLocal8Bit(m_toolOutput); }
    // Milliseconds from the file's first frame to now or to the stop; -1 before the tool
    // reported it.
    qint64 capturedMs() const;
    // Without a compositor the window is cut down to what it draws (an X shape); this is that
    // region, in window coordinates. Empty while the window is whole (a compositor shows it
    // see-through).
    QRegion shapeRegion() const { return m_shapeRegion; }
    bool isShaped() const { return m_shaped; }
    // Whether the overlay holds the pointer: while the rectangle is set on a shaped window, so
    // a press anywhere on the screen draws or moves it rather than reaching the windows below.
    bool isPointerGrabbed() const { return m_pointerGrabbed; }

    SRCropView *cropView() const { return m_cropView; }
    SRCaptureView *captureView() const { return m_captureView; }
    QAbstractButton *recordButton() const { return m_btnRecord; }
    QAbstractButton *closeButton() const { return m_btnClose; }
    QAbstractButton *fullScreenButton() const { return m_btnFullScreen; }
    QAbstractButton *stopButton() const { return m_btnStopRec; }
    QCheckBox *stopAtCheck() const { return m_chkStopAt; }
    TimeLabel *stopAtTime() const { return m_stopAtTime; }
    GlobalHotKey *stopKey() const { return m_stopRecordKey.get(); }

    // Where the tool is; default Glintcap beside this program.
    static void setToolProgramForTesting(const QString &program);
    static QString toolProgram();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The window is closed and the delegate told; the controller may go.
    void finished();

private:
    void windowDidLoad();
    void countTimer();
    void endCountDown();
    void beginTake();
    void recordTimer();
    void launchTool();
    void sendToTool(const char *message, const QByteArray &object = {});
    void toolEnded();
    void finishStop();
    qint64 stopProgress() const;
    void stopWaitEnded();
    void endWith(bool recorded, const QString &reason);
    void updateFullScreenButton();
    void updateShape();
    void updatePointerGrab();

    ScreenRecordWndCtrDelegate *m_delegate = nullptr;
    QString m_recordFolder;
    QPointer<QWidget> m_window;
    SRCropView *m_cropView = nullptr;
    SRCaptureView *m_captureView = nullptr;
    QAbstractButton *m_btnClose = nullptr;
    QAbstractButton *m_btnRecord = nullptr;
    QAbstractButton *m_btnFullScreen = nullptr;
    QAbstractButton *m_btnStopRec = nullptr;
    QCheckBox *m_chkStopAt = nullptr;
    TimeLabel *m_stopAtTime = nullptr;
    QLabel *m_lblRecodedTime = nullptr;
    QWidget *m_cropBar = nullptr;
    QWidget *m_captureBar = nullptr;

    int m_countDownSecond = 0;
    qint64 m_recordedSecond = 0;
    std::unique_ptr<ControlTimer> m_countDownTimer;
    std::unique_ptr<ControlTimer> m_recordTimer;
    std::unique_ptr<ControlTimer> m_stopWaitTimer;
    QPointer<QProcess> m_recordTask;
    QByteArray m_toolOutput;
    // What the tool had written (file and words) at the last look after the stop: one still
    // writing is working, not hung, however busy the machine.
    qint64 m_stopProgress = -1;
    bool m_toolTimedOut = false;
    std::unique_ptr<NamedConnection> m_connection;
    std::unique_ptr<NamedConnection> m_recorderDelegate;
    std::unique_ptr<GlobalHotKey> m_stopRecordKey;
    QString m_hotKeyReason;
    QString m_outputFile;
    QString m_savedFile; // where the tool saved the take, when not under m_outputFile
    QString m_keptNotice;
    Phase m_phase = Phase::Cropping;
    bool m_isRecording = false;
    bool m_isFullScreen = false;
    bool m_startDue = false;
    bool m_stopWasRecording = false;
    bool m_toolNeverReached = false;
    QRectF m_restoreFrame;
    QRegion m_shapeRegion;
    bool m_shaped = false;
    bool m_pointerGrabbed = false;
    bool m_grabRetryPending = false;
    bool m_grabMissLogged = false;
    qint64 m_captureStartMs = -1;  // where the take's clock starts, ms since the epoch
    qint64 m_firstFrameMs = -1;    // the tool's first frame, ms since the epoch
    qint64 m_takeStartMs = -1;     // the count-down's end, ms since the epoch
    qint64 m_countDownEndsMs = -1; // when it is to end, as it starts
    bool m_stoppedCountingDown = false;
    bool m_countDownHeld = false;  // the last number waits for the capture
    bool m_awaitingRedraw = false; // the screen under the count-down is to be drawn again
    X11ScreenDamage *m_screenDamage = nullptr;
    qint64 m_capturedAtStopMs = -1;
    qint64 m_stopMs = -1; // ms since the epoch
};
