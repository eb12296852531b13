#include "recording/ScreenRecordCtrl.h"

#include "platform/AppPaths.h"
#include "platform/DesktopNotification.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/log/ScribletLogger.h"
#include "recording/AudioCaptureDevice.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenRecordCtrlDelegate.h"
#include "recording/ScreenRecordServer.h"
#include "recording/ScreenRecordWndCtr.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "shell/WKDataColleciton.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace {

ScreenRecordCtrl::Notifier g_notifier;
ScreenRecordCtrl::Asker g_asker;

QString tr1(const char *english) { return MainBundle::localizedString(english); }

QWidget *applicationMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return QApplication::activeWindow();
}

QRect frameOf(QWidget *w) { return w ? w->frameGeometry() : QRect(); }

// Whether folder holds a take written since the moment given, under the recorder's hidden
// unfinished name or its own: the next start makes it a recording and lists it.
bool holdsTakeSince(const QString &folder, const QDateTime &since)
{
    if (folder.isEmpty())
        return false;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const bool take = RecordingFiles::isUnfinishedName(file.fileName()) || RecordingFiles::isRecorderFileName(file.fileName());
        if (take && !file.isSymLink() && file.size() > 0 && file.lastModified() >= since)
            return true;
    }
    return false;
}

} // namespace

void ScreenRecordCtrl::setFailureNotifierForTesting(Notifier notifier) { g_notifier = std::move(notifier); }

void ScreenRecordCtrl::setInstallAskerForTesting(Asker asker) { g_asker = std::move(asker); }

ScreenRecordCtrl::ScreenRecordCtrl(ScreenRecordCtrlDelegate *delegate, ScreenRecordServer *server, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_server(server ? server : &ScreenRecordServer::sharedScreenRecordServer())
{
}

ScreenRecordCtrl::~ScreenRecordCtrl()
{
    if (m_regionWnd)
        m_regionWnd->setDelegate(nullptr);
    if (m_server->delegate() == this)
        m_server->setDelegate(nullptr);
}

void ScreenRecordCtrl::tellUser(const QString &message)
{
    // A quit has nobody to answer a box (a signal's least of all): said where it outlives the
    // program, standard error and the desktop's notification.
    if (m_quitting) {
        std::fprintf(stderr, "FennixPro: %s\n", qPrintable(message));
        std::fflush(stderr);
        // Tests that look instead of the desktop post nothing to it.
        const bool shown = !g_notifier && DesktopNotification::notifyAndWait(tr1("Record"), message);
        ScribletLogInfo(QStringLiteral("said at the quit: %1%2").arg(message, shown ? QString() : QStringLiteral(" (standard error only)")));
        return;
    }
    if (g_notifier) {
        g_notifier(message);
        return;
    }
    MGMessageBox::warning(message, tr1("Record"), QString(), tr1("OK"), QImage(), frameOf(m_mainWnd ? m_mainWnd.data() : applicationMainWindow()));
}

void ScreenRecordCtrl::showScreenRecordWnd(const QString &recordFolder)
{
    prepareRecording(recordFolder, true, [this, recordFolder] {
        m_server->setDelegate(this);
        m_server->setScreenRecordFileSaveFolder(recordFolder);
        if (!m_server->launchScreenRecordClient()) {
            // A recorder of an earlier recording still runs; this one never started.
            m_server->setDelegate(nullptr);
            cropWndWillClose(tr1("A recording is already running."));
        }
    });
}

void ScreenRecordCtrl::showRegionRecordWnd(const QString &recordFolder)
{
    // The region is set over the screen as the user sees it, this program's window included: put
    // away, it would leave the desktop behind it (on a bare one, nothing but black) to be set
    // over and recorded.
    prepareRecording(recordFolder, false, [this, recordFolder] {
        if (m_regionWnd)
            delete m_regionWnd.data();
        m_regionWnd = new ScreenRecordWndCtr(recordFolder, this, this);
        connect(m_regionWnd, &ScreenRecordWndCtr::finished, m_regionWnd, &QObject::deleteLater);
        m_regionWnd->showWindow();
    });
}

ScreenRecordWndCtr *ScreenRecordCtrl::regionRecorder() const { return m_regionWnd.data(); }

void ScreenRecordCtrl::prepareRecording(const QString &recordFolder, bool putMainWindowAway, std::function<void()> ready)
{
    m_ended = false;
    m_putMainWindowAway = putMainWindowAway;
    m_recordOutputFile.clear();
    m_recordFolder = recordFolder;
    // A second early: file times may be kept to whole seconds.
    m_preparedAt = QDateTime::currentDateTime().addSecs(-1);
    // Without an X11 session there is nothing to record: say so plainly and end.
    const QString unavailable = RecordingFiles::screenCaptureUnavailableReason();
    if (!unavailable.isEmpty()) {
        cropWndWillClose(unavailable);
        return;
    }
    if (!AppPaths::ensureFolder(recordFolder)) {
        cropWndWillClose(tr1("The recordings folder \"%1\" cannot be made.").replace(QStringLiteral("%1"), recordFolder));
        return;
    }
    dispatch::global_then_main<bool>(
        this, [] { return AudioCaptureDevice().isInstallAudioDeviceWithClassName(); },
        [this, ready = std::move(ready)](bool installed) {
            if (installed)
                finishPreparing(ready);
            else
                offerSoundCard(ready);
        });
}

void ScreenRecordCtrl::offerSoundCard(std::function<void()> ready)
{
    const bool install = g_asker ? g_asker()
                                 : MGMessageBox::question(tr1("To record the sound, it is requested to install the Virtual Sound Card."),
                                                          tr1("Install Virtual Sound Card"), tr1("Install"), tr1("Cancel"), QImage(),
                                                          frameOf(applicationMainWindow()))
                                       == MGMessageBox::DefaultButton;
    if (install)
        installSoundCard(std::move(ready));
    else
        finishPreparing(ready);
}

void ScreenRecordCtrl::installSoundCard(std::function<void()> ready)
{
    using Outcome = std::pair<bool, QString>;
    dispatch::global_then_main<Outcome>(
        this,
        [] {
            const AudioCaptureDevice device;
            QString error;
            const bool ok = device.installAudioDevice2(QString::fromLatin1(AudioCaptureDevice::DriverName), &error);
            if (ok)
                device.launchAudioDeviceWithClassName();
            return Outcome{ok, error};
        },
        [this, ready = std::move(ready)](const Outcome &outcome) {
            const auto &[ok, error] = outcome;
            QWidget *main = applicationMainWindow();
            if (!ok)
                WKDataColleciton::share().collectRecordAudioCardFailedReason(error);
            if (g_notifier)
                g_notifier(ok ? tr1("Install successed!") : tr1("Install failed!") + QLatin1Char(' ') + error);
            else if (ok)
                MGMessageBox::messageWithNote(tr1("Install successed!"), QString(), QString(), tr1("OK"), QImage(), frameOf(main));
            else
                MGMessageBox::warning(tr1("Install failed!"), QString(), error, tr1("OK"), QImage(), frameOf(main));
            ScribletLogInfo(QStringLiteral("installErrormsg:%1").arg(error));
            WKDataColleciton::share().collectRecordAudioCardState(ok);
            finishPreparing(ready);
        });
}

void ScreenRecordCtrl::finishPreparing(const std::function<void()> &ready)
{
    // Ended meanwhile (the page let this recording go).
    if (m_ended)
        return;
    m_mainWnd = applicationMainWindow();
    if (m_mainWnd && m_putMainWindowAway)
        m_mainWnd->showMinimized();
    ready();
}

bool ScreenRecordCtrl::recordWillStart()
{
    m_recording = true;
    return true;
}

void ScreenRecordCtrl::screenRecordIsStartNeedUpdateButtonState()
{
    ScribletLogInfo(QStringLiteral("screenRecordIsStartNeedUpdateButtonState Enter"));
    m_recording = true;
}

void ScreenRecordCtrl::screenRecordIsOverNeedAddFileToResource(const QString &path)
{
    ScribletLogInfo(QStringLiteral("screenRecordIsOverNeedAddFileToResource recordPath:%1").arg(path));
    m_recordOutputFile = path;
    // The server has already let the recorder go; the rest happens after this report.
    QMetaObject::invokeMethod(this, &ScreenRecordCtrl::recordDidStop, Qt::QueuedConnection);
}

void ScreenRecordCtrl::screenRecordFileWasKept(const QString &notice) { m_keptNotice = notice; }

void ScreenRecordCtrl::screenRecordIsStoppedNeedUpdateButtonState(const QString &reason)
{
    ScribletLogInfo(QStringLiteral("%1 _recordOutputFile:%2").arg(QLatin1String(__func__), m_recordOutputFile));
    if (m_recordOutputFile.isEmpty())
        cropWndWillClose(reason);
}

void ScreenRecordCtrl::recordDidStop()
{
    // The region recorder's file was given its date-time name before the take.
    const bool named = m_regionWnd != nullptr;
    if (named) {
        m_recordOutputFile = m_regionWnd->outputFile();
        m_keptNotice = m_regionWnd->keptNotice();
    }
    if (m_ended || m_recordOutputFile.isEmpty())
        return;
    m_ended = true;
    QString error;
    const QString finalPath = named ? m_recordOutputFile
                                    : RecordingFiles::moveToDateTimeName(m_recordOutputFile, QDateTime::currentDateTime(), &error);
    if (!error.isEmpty())
        ScribletLogInfo(QStringLiteral("recording keeps its name: %1").arg(error));
    // Shown under the name it keeps, once the rename is done; a quit opens nothing. The main
    // window comes back either way: a quit keeps the state it ends in for the next start.
    if (!m_quitting) {
        // Nobody asked, so no box: where the folder cannot be shown the page says where the
        // take went, and why.
        QPointer<ScreenRecordCtrl> self(this);
        FileManagerRequest::showFilesUnasked({finalPath}, [self](const QString &folder, const QString &why) {
            if (self && self->m_delegate)
                self->m_delegate->recordFolderNotShown(self, folder, why);
        });
    }
    restoreMainWindow();
    m_recording = false;
    m_recordOutputFile.clear();
    if (m_server->delegate() == this)
        m_server->setDelegate(nullptr);
    if (m_delegate)
        m_delegate->recordDidEnd(this, finalPath);
    // A take cut short by a full disk is in the list; the user learns why it ends early.
    const QString notice = std::exchange(m_keptNotice, QString());
    if (!notice.isEmpty()) {
        ScribletLogInfo(QStringLiteral("recording kept as written: %1 (%2)").arg(notice, finalPath));
        tellUser(notice);
    }
    emit ended();
}

void ScreenRecordCtrl::cropWndWillClose(const QString &reason)
{
    if (m_ended)
        return;
    m_ended = true;
    m_recording = false;
    restoreMainWindow();
    if (m_server->delegate() == this)
        m_server->setDelegate(nullptr);
    if (!reason.isEmpty()) {
        ScribletLogInfo(QStringLiteral("recording ended without a file: %1").arg(reason));
        tellUser(reason);
    }
    if (m_delegate)
        m_delegate->cropWillClose(this);
    emit ended();
}

void ScreenRecordCtrl::finishForQuit(int waitMs)
{
    m_quitting = true;
    if (m_ended)
        return;
    ScribletLogInfo(QStringLiteral("the program quits during a recording: it is stopped and kept"));
    QEventLoop wait;
    connect(this, &ScreenRecordCtrl::ended, &wait, &QEventLoop::quit);
    const bool ours = m_server->delegate() == this;
    if (m_regionWnd) {
        if (m_regionWnd->isRecording())
            m_regionWnd->stopRecord();
        else
            m_regionWnd->close();
    } else if (ours && m_server->state() == ScreenRecordServer::Connected) {
        // The recorder stops its take and reports the file (or, recording nothing, its stop).
        m_server->stopScreenRecord();
    } else if (ours && m_server->state() != ScreenRecordServer::Idle) {
        m_server->stopServerProcess();
    } else if (m_recordOutputFile.isEmpty()) {
        cropWndWillClose(); // still preparing: nothing was recorded
    }
    // Otherwise the file has been reported and its naming is queued.
    if (!m_ended) {
        QTimer::singleShot(waitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (m_ended)
        return;
    if (!m_recordOutputFile.isEmpty()) {
        recordDidStop();
        return;
    }
    // A busy machine can take longer to finish the file than a quit waits. The recorder is
    // ended with the program; what it wrote stays under its hidden name, which the Record page
    // makes a recording and lists as it opens at the next start.
    if (holdsTakeSince(m_recordFolder, m_preparedAt)) {
        if (m_server->delegate() == this) {
            m_server->setDelegate(nullptr);
            m_server->stopServerProcess();
        }
        const QString kept = tr1("The recording was still being finished when Fennix Pro quit: it is kept in \"%1\" and listed on the Record page at the next start.")
                                 .replace(QStringLiteral("%1"), m_recordFolder);
        ScribletLogInfo(QStringLiteral("recording left for the next start: %1").arg(kept));
        tellUser(kept);
        cropWndWillClose();
        return;
    }
    const QString reason = QStringLiteral("The recorder did not hand over its recording within %1 s of the quit.").arg(waitMs / 1000);
    if (m_server->delegate() == this)
        m_server->stopServerProcess(reason);
    cropWndWillClose(reason);
}

void ScreenRecordCtrl::restoreMainWindow()
{
    if (!m_mainWnd || !m_mainWnd->isMinimized())
        return;
    m_mainWnd->showNormal();
    m_mainWnd->raise();
    m_mainWnd->activateWindow();
}
