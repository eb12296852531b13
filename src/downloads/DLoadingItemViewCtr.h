/*
 * Declares the controller for one row of the running-downloads list, which observes a
 * QVReelgrabTask through the QVReelgrabTaskObserver callbacks and reflects each callback in the
 * row's status text, progress, images and buttons. Button presses arrive through the click
 * methods, and the delegate interface names what the row asks of its list: deleting the task and
 * pausing or resuming a playlist. The node is held only weakly, and the view and the action
 * controller are held through QPointer, so each of them may disappear while the controller lives
 * on. The status, progress and text getters expose what the row currently shows without reading
 * its widgets.
 */
#pragma once

#include "downloads/DownloadNode.h"
#include "downloads/DownloadingActionViewCtrl.h"
#include "reelgrab/QVReelgrabTask.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>

class DownloadingActionViewCtrl;
// Only pointers to these types appear below, so forward declarations are enough and their headers
// stay out of every file that includes this one.
class ElidedLabel;
class MGHoverButton;
class MGProgressIndicator;
class MTImageView;
class QLabel;
class QVUrlLabel;
class QWidget;

// What a running row asks of its list.
class DLoadingItemViewCtrDelegate
{
public:
    // The virtual destructor lets a list delete its delegate through this base pointer.
    virtual ~DLoadingItemViewCtrDelegate() = default;
    virtual void downloadingTaskWillDelete(const DownloadNode::Ptr &node) = 0;
    virtual void downloadingTaskWillPausePlaylist(const DownloadNode::Ptr &node) = 0;
    virtual void downloadingTaskWillResumePlaylist(const DownloadNode::Ptr &node) = 0;
};

// One row of the running-downloads list: follows its task as an observer and redraws the state
// text, progress, thumbnail and buttons. The controller lives with its node; its view is made on
// first use and may be taken away by the table's viewport (the controller then makes a new one).
class DLoadingItemViewCtr : public QObject, public QVReelgrabTaskObserver
{
    Q_OBJECT
public:
    // The node is stored only as a std::weak_ptr (m_downloadNode), so the controller never keeps a
    // finished or removed node alive.
    DLoadingItemViewCtr(const DownloadNode::Ptr &node, QVReelgrabTask *task);
    ~DLoadingItemViewCtr() override;

    QWidget *view();
    // A QPointer turns null when its widget is destroyed, so this reports false once the viewport
    // has deleted the view, even though the controller never released it.
    bool isViewLoaded() const { return !m_view.isNull(); }

    // The delegate is stored as a plain pointer and never deleted here. It must outlive the
    // controller or be replaced with nullptr first.
    void setDelegate(DLoadingItemViewCtrDelegate *delegate) { m_delegate = delegate; }
    QVReelgrabTask *task() const { return m_downloadTask; }
    // lock() returns an empty pointer once the last owner has released the node, so every caller
    // must check the result.
    DownloadNode::Ptr downloadNode() const { return m_downloadNode.lock(); }
    int finishCount() const { return m_finishCount; }
    void setFinishCount(int count) { m_finishCount = count; }

    void displayWithDownloadNode(const DownloadNode::Ptr &node);
    void setDisplayWithPlaylistNode();
    void setPlaylistInfo();
    bool isHaveRuningTask() const;
    void displayWithReelgrabTask(QVReelgrabTask *task);
    void setButtonStateWithTaskState(int status);
    void setShowTurbroIco();
    void setSelected(bool selected);

    void addActionView(DownloadingActionViewCtrl *action);
    void removeActionView();
    void resetActionView();
    // m_actionCtrl is a QPointer, so this returns null after the action controller has been
    // destroyed elsewhere.
    DownloadingActionViewCtrl *actionView() const { return m_actionCtrl; }

    // Button actions.
    void clickDelete();
    void clickPause();
    void clickRetry();
    void clickResume();
    void clickStop();
    void clickPlaylistPause();
    void clickPlaylistResume();
    void clickDisclosure();
    // Recording a running download is not offered yet: says so in a box over the window.
    void clickStartRecord();
    // Q_INVOKABLE lets this be called through the meta-object system, for example queued with
    // QMetaObject::invokeMethod.
    Q_INVOKABLE void goToRecodView();

    // What the row shows (read by the list and by tests).
    QString statusText() const;
    QImage siteIcon() const;
    // Why the task failed, under the status text; empty while hidden.
    QString failureReasonText() const;
    QString statusToolTip() const;
    QColor statusColor() const;
    bool isStatusClickable() const;
    QString statusLink() const;
    bool isProgressVisible() const;
    bool isProgressIndeterminate() const;
    double progressValue() const;
    bool isPercentVisible() const;
    QString percentText() const;
    QString titleText() const;
    QString playlistInfoText() const;
    MGHoverButton *pauseButton() const { return m_pauseButton; }
    MGHoverButton *retryButton() const { return m_retryButton; }
    MGHoverButton *resumeButton() const { return m_resumeButton; }
    MGHoverButton *stopButton() const { return m_stopButton; }
    MGHoverButton *deleteButton() const { return m_deleteButton; }
    MGHoverButton *startRecordButton() const { return m_startRecordButton; }
    MGProgressIndicator *progressIndicator() const { return m_progressIndicator; }

    // QVReelgrabTaskObserver
    void reelgrabSniffingDidStarted(QVReelgrabTask *task) override;
    void reelgrabSniffingInProgress(QVReelgrabTask *task, double progress) override;
    void reelgrabSniffingDidCompleted(QVReelgrabTask *task) override;
    void reelgrabSniffingDidFailed(QVReelgrabTask *task, const QVReelgrabError &error) override;
    void reelgrabSniffingDidCanceled(QVReelgrabTask *task) override;
    void reelgrabDownloadDidStarted(QVReelgrabTask *task) override;
    void reelgrabDownloadingWithSpeed(QVReelgrabTask *task, qint64 bytesPerSecond) override;
    void reelgrabDownloadWillPause(QVReelgrabTask *task) override;
    void reelgrabDownloadDidPaused(QVReelgrabTask *task) override;
    void reelgrabDownloadDidReset(QVReelgrabTask *task) override;
    void reelgrabDownloadDidCompleted(QVReelgrabTask *task) override;
    void reelgrabDownloadDidFinished(QVReelgrabTask *task) override;
    void reelgrabDownloadDidFailed(QVReelgrabTask *task, const QVReelgrabError &error) override;

    // Fixed heights the list uses for rows: a playlist row (117) is 36 taller than a plain row
    // (81).
    static constexpr int RowHeight = 81;
    static constexpr int PlaylistRowHeight = 117;

private:
    void loadView();
    void redrawCommon();
    void updateImagesByReelgrabTask();
    // With no colour given, the status text is drawn in the grey 154,154,154.
    void setStatus(const QString &text, const QColor &color = QColor(154, 154, 154));
    void setFailureStatus(const QString &text, const QString &link);
    void showProgress(bool indeterminate, double value, bool percent);
    void hideProgress();
    void stopIndeterminate();
    void updatePercent();
    void showFailureReason(const QString &reason);
    void hideWarning();
    void layoutRow();
    QList<QVReelgrabTask *> playlistMemberTasks() const;

    QVReelgrabTask *m_downloadTask = nullptr;
    // Weak so the controller's lifetime does not extend the node's; downloadNode() locks it on
    // each read.
    std::weak_ptr<DownloadNode> m_downloadNode;
    DLoadingItemViewCtrDelegate *m_delegate = nullptr;
    // Guarded so that actionView() never returns a dangling pointer after the action view has been
    // deleted.
    QPointer<DownloadingActionViewCtrl> m_actionCtrl;
    int m_finishCount = 0;
    bool m_isSupportTurbo = false;
    bool m_isDefautThum = true;
    bool m_isDefautIcon = true;
    bool m_playlistHeader = false;
    bool m_selected = false;
    QString m_thumbnailPath;
    QString m_webIconPath;
    QString m_noteTold; // the download's note last written to the log

    // Only this pointer is told when the view is destroyed. The plain widget pointers below are
    // not cleared, so isViewLoaded() is the check to make before using any of them.
    QPointer<QWidget> m_view;
    MTImageView *m_thumbnailView = nullptr;
    QLabel *m_webIconView = nullptr;
    QLabel *m_subtitleView = nullptr;
    QLabel *m_titleField = nullptr;
    QVUrlLabel *m_downloadStatusField = nullptr;
    QLabel *m_progressField = nullptr;
    ElidedLabel *m_warningField = nullptr;
    QLabel *m_resolutionTextField = nullptr;
    QLabel *m_turbroIco = nullptr;
    MGHoverButton *m_deleteButton = nullptr;
    MGHoverButton *m_pauseButton = nullptr;
    MGHoverButton *m_retryButton = nullptr;
    MGHoverButton *m_resumeButton = nullptr;
    MGHoverButton *m_stopButton = nullptr;
    // No status shows it: the row's button tables never list it.
    MGHoverButton *m_startRecordButton = nullptr;
    MGProgressIndicator *m_progressIndicator = nullptr;
    QWidget *m_playlistbox = nullptr;
    ElidedLabel *m_playlistNameTxtField = nullptr;
    MGHoverButton *m_disclosureButton = nullptr;
    QLabel *m_taskInfoField = nullptr;
    ElidedLabel *m_secondTitleField = nullptr;
    QLabel *m_playlistCountLable = nullptr;
    MGHoverButton *m_pausePlaylistButton = nullptr;
    MGHoverButton *m_resumePlaylistButton = nullptr;
    MGHoverButton *m_retryPlaylistButton = nullptr;
    QWidget *m_bottomLine = nullptr;
};
