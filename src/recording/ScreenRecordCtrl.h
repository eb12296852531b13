#pragma once

#include "recording/ScreenRecordServerDelegate.h"
#include "recording/ScreenRecordWndCtrDelegate.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ScreenRecordCtrlDelegate;
class ScreenRecordServer;
class ScreenRecordWndCtr;
class QWidget;

// One recording as the Record page sees it: it offers the virtual sound card when the system
// sound cannot be captured, puts the main window away, has the recorder server start the
// recorder and, at the end, gives the file its date-time name and hands it to the page, or
// tells the page that nothing was recorded (and the user why, when something failed). Every
// end brings the main window back. A region recording takes the same road through the region
// recorder, whose file already has its date-time name; it leaves the main window where it is,
// so the region is set over the screen as the user sees it. Main thread.
class ScreenRecordCtrl : public QObject, public ScreenRecordServerDelegate, public ScreenRecordWndCtrDelegate
{
    Q_OBJECT
public:
    // server null: the shared one.
    explicit ScreenRecordCtrl(ScreenRecordCtrlDelegate *delegate, ScreenRecordServer *server = nullptr, QObject *parent = nullptr);
    ~ScreenRecordCtrl() override;

    ScreenRecordCtrlDelegate *delegate() const { return m_delegate; }
    void setDelegate(ScreenRecordCtrlDelegate *delegate) { m_delegate = delegate; }

    // Starts a recording into the folder (made when missing).
    void showScreenRecordWnd(const QString &recordFolder);
    // Starts a region recording into the folder: the region recorder's window.
    void showRegionRecordWnd(const QString &recordFolder);
    ScreenRecordWndCtr *regionRecorder() const;

    // ScreenRecordWndCtrDelegate (and the ends of the recorder server's road)
    void recordDidStop() override;
    void cropWndWillClose(const QString &reason = QString()) override;
    bool recordWillStart() override;
    bool isRecording() const { return m_recording; }
    QString recordOutputFile() const { return m_recordOutputFile; }

    // The program quits: a running take is stopped and handed over as the user's stop would
    // hand it (named, then given to the delegate), within waitMs; a take still being finished
    // then is left, under its hidden name, for the next start; a recorder that records nothing
    // is let go. Nothing is asked or shown from here on: what the user must learn goes to
    // standard error, the desktop's notification and the log.
    // Returns once the recording has ended, one way or the other.
    void finishForQuit(int waitMs);

signals:
    // The recording ended: with a file (recordDidEnd) or without (cropWillClose).
    void ended();

public:
    // ScreenRecordServerDelegate
    void screenRecordIsStartNeedUpdateButtonState() override;
    void screenRecordIsOverNeedAddFileToResource(const QString &path) override;
    void screenRecordFileWasKept(const QString &notice) override;
    void screenRecordIsStoppedNeedUpdateButtonState(const QString &reason) override;

    // Where the user is told things; tests look instead. Default: the message boxes.
    using Notifier = std::function<void(const QString &message)>;
    static void setFailureNotifierForTesting(Notifier notifier);
    // The virtual-sound-card question; tests answer it. Default: the question box.
    using Asker = std::function<bool()>;
    static void setInstallAskerForTesting(Asker asker);

private:
    // The checks and the sound card offer before either road, then ready() unless it ended
    // already. The sound server is asked off this thread (one that does not answer would hold
    // the window for its time-outs); ready() comes later, and never after this object is gone.
    void prepareRecording(const QString &recordFolder, bool putMainWindowAway, std::function<void()> ready);
    void offerSoundCard(std::function<void()> ready);
    void installSoundCard(std::function<void()> ready);
    void finishPreparing(const std::function<void()> &ready);
    void restoreMainWindow();
    void tellUser(const QString &message);

    ScreenRecordCtrlDelegate *m_delegate = nullptr;
    ScreenRecordServer *m_server = nullptr;
    QPointer<QWidget> m_mainWnd;
    QPointer<ScreenRecordWndCtr> m_regionWnd;
    QString m_recordOutputFile;
    // Where the take goes and when it was asked for: a quit that cannot wait for the file
    // looks there for what was written.
    QString m_recordFolder;
    QDateTime m_preparedAt;
    // Said to the user once a take cut short (the disk filled) is handed over.
    QString m_keptNotice;
    bool m_putMainWindowAway = true;
    bool m_recording = false;
    bool m_ended = false;
    bool m_quitting = false;
};
